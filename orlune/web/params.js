// The processor's parameters as the page knows them, entry for entry in the processor's order:
// sliders { start, end, skew, label, name, def (real units) }, toggles { name, def },
// combos { name, choices, def (index) }. Read by the browser simulation (vesk-dev.js) and by the
// runtime's taper choice. Written by tools/params (orlune-params-js) from orlune/ParameterTable.h:
// change the table, not this file.
var VESK_PARAMS = {
  sliders: {
    room_size: { start: 0, end: 1, skew: 1, label: '%', name: 'Room Size', def: 0.3 },
    room_decay: { start: 0.2, end: 20, skew: 0.4, label: 's', name: 'Room Decay', def: 1.1270494 },
    room_damp: { start: 0, end: 1, skew: 1, label: '%', name: 'Room Damping', def: 0.5 },
    room_predelay: { start: 0, end: 250, skew: 0.5, label: 'ms', name: 'Room Pre-Delay', def: 5 },
    hall_size: { start: 0, end: 1, skew: 1, label: '%', name: 'Hall Size', def: 0.75 },
    hall_decay: { start: 0.2, end: 20, skew: 0.4, label: 's', name: 'Hall Decay', def: 4.2268763 },
    hall_damp: { start: 0, end: 1, skew: 1, label: '%', name: 'Hall Damping', def: 0.5 },
    hall_predelay: { start: 0, end: 250, skew: 0.5, label: 'ms', name: 'Hall Pre-Delay', def: 30 },
    blend: { start: 0, end: 1, skew: 1, label: '%', name: 'Room/Hall Blend', def: 0.5 },
    diffusion: { start: 0, end: 1, skew: 1, label: '%', name: 'Diffusion', def: 0.7 },
    motion: { start: 0, end: 1, skew: 1, label: '%', name: 'Motion', def: 0.3 },
    lowcut: { start: 0, end: 1, skew: 1, label: '%', name: 'Tail Low Cut', def: 0.1 },
    bassmult: { start: 0.25, end: 4, skew: 1, label: 'x', name: 'Bass Multiply', def: 1.3 },
    treblemult: { start: 0.1, end: 2, skew: 1, label: 'x', name: 'Treble Multiply', def: 0.5 },
    bassxover: { start: 80, end: 1200, skew: 1, label: 'Hz', name: 'Bass Crossover', def: 400 },
    treblexover: { start: 1000, end: 12000, skew: 1, label: 'Hz', name: 'Treble Crossover', def: 3500 },
    width: { start: 0, end: 1, skew: 1, label: '%', name: 'Width', def: 1 },
    mix: { start: 0, end: 1, skew: 1, label: '%', name: 'Mix', def: 0.3 },
    output: { start: -24, end: 12, skew: 1, label: 'dB', name: 'Output', def: 0 },
    motion_rate: { start: 0.25, end: 4, skew: 0.4306765, label: 'x', name: 'Motion Rate', def: 1 },
    drift: { start: 0.5, end: 20, skew: 0.4035436, label: 'cents', name: 'Pitch Drift', def: 4 },
    duck: { start: 0, end: 1, skew: 1, label: '%', name: 'Duck', def: 0 },
    duck_threshold: { start: -60, end: 0, skew: 1, label: 'dB', name: 'Duck Threshold', def: -30 },
    duck_release: { start: 20, end: 2000, skew: 0.3543584, label: 'ms', name: 'Duck Release', def: 300 },
  },
  toggles: {
    freeze: { name: 'Freeze', def: false },
    bypass: { name: 'Bypass', def: false },
  },
  combos: {
    routing: { name: 'Routing', choices: ['Parallel', 'Series'], def: 0 },
  },
};
