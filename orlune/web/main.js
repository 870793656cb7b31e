// Orlune's face: the organ cabinet with six knobs, the Power window, the crest, the ADVANCED door
// and the drawer of secondary controls behind it, and the page's start-up.
//
// Geometry is in stage px. Everything inside #body (#controls and the drawer) is placed in body
// coordinates: x as on the stage, y measured from the body's top, which lies OFF below the stage top.
import {
  stage, stageScale, setStageHeight, param, knob, toggle, tip, valueEntry, ready, log, loadUiState, saveUiState,
  formatValue, pointerKeepsNoFocus,
} from './vesk/vesk.js';
import { litRotor } from './vesk/vesk-lit.js';
import { buildTopbar } from './topbar.js';

const CX = 769; // the unit's mirror axis
const OFF = 148; // body offset below the stage top
const W = 1536;
const H_CLOSED = 1130; // chassis art's opaque bottom (art y 982) + OFF
const H_OPEN = 1502; // about the drawer art's opaque bottom
const BOX = { left: 131, right: 1404, top: 8 }; // unit plus top rail

// Drawer art to body coordinates: scaled by SD, centred on CX, its top at DY.
const SD = 0.6;
const DY = 980;
const TRAY = { w: 2094, h: 628 };
const DRAWER_HIDE_PX = -(TRAY.h * SD + 24); // tray height + 24 px, upward behind the organ
const DRAWER_MS = 280;

const ORGAN_D = 136;
const ORGAN_KNOB_Y = 684;
const ORGAN_LABEL = { y: 574, fs: 25, w: 150, ls: 0.08 };
const ORGAN_ENTRY = { w: 160, h: 64 };
const DK = 56; // drawer knob diameter
const LFS = 15; // drawer label size
const LW = 98; // drawer label fit width
const DRAWER_LS = 0.06;
const INK_CLEAR_PX = 1; // least room between a label's ink and the edge of its fit width
const ENTRY_H_DRAWER = 24;

// The knob art's scallop tips span this fraction of its square; the brushed cap is 297/386 of
// the tip radius.
const ART_SPAN = 0.9847;
const CAP_RATIO = 297 / 386;

const HELP = {
  room_size: 'Room Size: how big the small, close room is',
  room_decay: 'Room Decay: how long the room rings',
  hall_size: 'Hall Size: how big the large hall is',
  hall_decay: 'Hall Decay: how long the hall rings',
  blend: 'Blend: the balance between the Room and the Hall',
  mix: 'Mix: how much reverb against the dry sound',
  room_damp: "Room Damping: how fast the room's highs die away",
  room_predelay: 'Room Pre-Delay: a gap before the room starts',
  hall_damp: "Hall Damping: how fast the hall's highs die away",
  hall_predelay: 'Hall Pre-Delay: a gap before the hall starts, to keep the dry sound clear',
  motion: 'Motion Depth: slow movement in the tail, like air in a real space. Removes metallic ringing',
  motion_rate: 'Motion Rate: how fast the tail moves',
  drift: 'Pitch Drift: the most the movement may bend the pitch, in cents',
  diffusion: 'Diffusion: low is grainy and echoey, high is smooth and dense',
  width: 'Width: from mono to the full stereo spread',
  routing: 'Routing: Parallel runs the Room and Hall side by side. Series feeds the Room into the Hall',
  lowcut: "Low Cut: shortens the tail's lowest lows, so it doesn't boom",
  bassmult: 'Bass: how long the lows ring compared with the mids',
  bassxover: 'Bass Freq: where the lows end (the Bass crossover)',
  treblemult: 'Treble: how long the highs ring compared with the mids',
  treblexover: 'Treble Freq: where the highs begin (the Treble crossover)',
  duck: 'Duck Amount: pushes the reverb down while you play, so it blooms in the gaps',
  duck_threshold: 'Duck Threshold: how loud the input must be before the reverb ducks',
  duck_release: 'Duck Release: how fast the reverb comes back',
  output: 'Output Gain: level after the reverb',
  freeze: 'Freeze: holds the tail forever. New sound stops entering',
};

const POWER_HELP = 'Power: switch the reverb on or off (bypass). The window goes dark when it is off';
const DOOR_HELP = 'Advanced: damping, pre-delay, motion, space, tone, ducking, output and freeze';

const ORGAN_KNOBS = [
  { id: 'room_size', text: 'Room\nSize', x: 320.5 },
  { id: 'room_decay', text: 'Room\nDecay', x: 497 },
  { id: 'hall_size', text: 'Hall\nSize', x: 684.5 },
  { id: 'hall_decay', text: 'Hall\nDecay', x: 860.5 },
  { id: 'blend', text: 'Blend', x: 1046, ends: ['Room', 'Hall'] },
  { id: 'mix', text: 'Mix', x: 1217.5, ends: ['Dry', 'Wet'] },
];

// Drawer rows in art y: the field's top and its band's centre. Labels sit 15 and knobs 63 (top)
// or 66 (bottom) body px under the field top.
const ROWS = {
  top: { field: 102, band: 67, knob: 63 },
  bottom: { field: 369, band: 335.5, knob: 66 },
};

const DRAWER_KNOBS = [
  { id: 'room_damp', text: 'Damping', row: 'top', ax: 186 },
  { id: 'room_predelay', text: 'Pre-Delay', row: 'top', ax: 380 },
  { id: 'hall_damp', text: 'Damping', row: 'top', ax: 595 },
  { id: 'hall_predelay', text: 'Pre-Delay', row: 'top', ax: 784 },
  { id: 'motion', text: 'Depth', row: 'top', ax: 991 },
  { id: 'motion_rate', text: 'Rate', row: 'top', ax: 1170 },
  { id: 'drift', text: 'Drift', row: 'top', ax: 1349 },
  { id: 'diffusion', text: 'Diffusion', row: 'top', ax: 1608 },
  { id: 'lowcut', text: 'Low Cut', row: 'bottom', ax: 180.5 },
  { id: 'bassmult', text: 'Bass', row: 'bottom', ax: 357.5 },
  { id: 'bassxover', text: 'Bass Freq', row: 'bottom', ax: 534.5 },
  { id: 'treblemult', text: 'Treble', row: 'bottom', ax: 711.5 },
  { id: 'treblexover', text: 'Treble Freq', row: 'bottom', ax: 888.5 },
  { id: 'duck', text: 'Amount', row: 'bottom', ax: 1093 },
  { id: 'duck_threshold', text: 'Threshold', row: 'bottom', ax: 1278.5 },
  { id: 'duck_release', text: 'Release', row: 'bottom', ax: 1464 },
  { id: 'width', text: 'Width', row: 'bottom', ax: 1640, lw: 80 },
  { id: 'output', text: 'Gain', row: 'bottom', ax: 1772, lw: 80 },
];

const BANDS = [
  { text: 'Room', row: 'top', ax: 283 },
  { text: 'Hall', row: 'top', ax: 689.5 },
  { text: 'Motion', row: 'top', ax: 1170 },
  { text: 'Space', row: 'top', ax: 1732 },
  { text: 'Tone', row: 'bottom', ax: 534.5 },
  { text: 'Duck', row: 'bottom', ax: 1278.5 },
  { text: 'Output', row: 'bottom', ax: 1791.5 },
];

// Switch art: cutout size, anchor point and the width of the visible body (cutout px).
const SWITCH_ART = {
  'slide-frame': { w: 1352, h: 458, ax: 703.5, ay: 228, body: 1293, slot: 889 },
  'slide-thumb': { w: 430, h: 328, ax: 213.5, ay: 163.5, body: 371 },
  drawstop: { w: 684, h: 706, ax: 341, ay: 352.5, body: 624 },
  'lamp-off': { w: 499, h: 511, ax: 250, ay: 256.5, body: 442 },
  'lamp-on': { w: 502, h: 510, ax: 250.5, ay: 254.5, body: 443 },
};

// The alignment overlay checks the controls against the axis they are placed on, and finds the
// unit's own mirror axes in these rows of the chassis art.
window.VESK_ALIGN = { axes: [CX], art: [{ sel: '.chassis', bands: [[520, 780], [780, 930]] }] };

const artX = (x) => CX + (x - TRAY.w / 2) * SD;
const artY = (y) => DY + y * SD;
const px = (v) => `${+v.toFixed(4)}px`;

function place(el, left, top, w, h) {
  el.style.left = px(left);
  el.style.top = px(top);
  if (w !== undefined) el.style.width = px(w);
  if (h !== undefined) el.style.height = px(h);
}

function element(parent, tag, cls) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  parent.appendChild(el);
  return el;
}

function anchor(el, cx, cy) {
  el.dataset.cx = String(+cx.toFixed(4));
  el.dataset.cy = String(+cy.toFixed(4));
}

// ---------------------------------------------------------------------------------------------
// Value texts

const MINUS = '\u2212';

/** The page's value text for parameter object `p` ("70 : 30", "1.25 s", "−6.0 dB" ...). */
function fmt(p) {
  const v = p.value();
  if (p.id === 'blend') {
    const h = Math.round(v * 100);
    if (h <= 0) return 'All Room';
    if (h >= 100) return 'All Hall';
    return `${100 - h} : ${h}`;
  }
  switch (p.props.label) {
    case 's':
      return `${v.toFixed(v < 10 ? 2 : 1)} s`;
    case 'ms':
      return `${Math.round(v)} ms`;
    case 'x':
      return `${v.toFixed(2)}×`;
    case 'cents':
      return `${v.toFixed(1)} ct`;
    case 'dB': {
      // The sign follows the printed digits, so nothing rounding to 0.0 carries one.
      const digits = Math.abs(v).toFixed(1);
      const sign = digits === '0.0' ? '' : v > 0 ? '+' : MINUS;
      return `${sign}${digits} dB`;
    }
    default:
      return formatValue(p);
  }
}

// ---------------------------------------------------------------------------------------------
// Printed labels

const labels = [];

const escapeText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');

// Drawn bounds of single glyphs by font and character, [left, right] of the glyph's origin in
// px; measured afresh once the fonts have loaded.
const glyphInk = new Map();
let inkContext = null;

function glyphExtent(font, ch) {
  const key = `${font}\u0000${ch}`;
  let extent = glyphInk.get(key);
  if (!extent) {
    inkContext ||= document.createElement('canvas').getContext('2d');
    inkContext.font = font;
    const m = inkContext.measureText(ch);
    extent = [m.actualBoundingBoxLeft, m.actualBoundingBoxRight];
    glyphInk.set(key, extent);
  }
  return extent;
}

// How far the label's ink reaches from its centre, in stage px, on its wider side: every glyph's
// drawn bounds (tails and overhangs too, such as Cinzel's long Q tail) where the layout put it.
function inkReach(el) {
  const k = stageScale();
  const cs = getComputedStyle(el);
  const font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
  const box = el.getBoundingClientRect();
  const centre = (box.left + box.right) / 2;
  const range = document.createRange();
  let reach = 0;
  for (const node of el.childNodes) {
    if (node.nodeType !== Node.TEXT_NODE) continue;
    for (let i = 0; i < node.data.length; i++) {
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const origin = (range.getBoundingClientRect().left - centre) / k;
      const [left, right] = glyphExtent(font, node.data[i]);
      reach = Math.max(reach, left - origin, origin + right);
    }
  }
  return reach;
}

// The width a label needs in stage px: its box, or its ink with INK_CLEAR_PX to spare on each
// side when the ink reaches further than the box.
function neededWidth(el) {
  return Math.max(el.getBoundingClientRect().width / stageScale(), 2 * (inkReach(el) + INK_CLEAR_PX));
}

// Tracking closes up first, in 0.01 em steps down to 0; only then does the size come down.
function fitLabel(rec) {
  const { el, fs, w } = rec;
  el.innerHTML = rec.text.split('\n').map(escapeText).join('<br>');
  el.classList.toggle('live', rec.live);
  el.style.fontSize = `${fs}px`;
  let hundredths = Math.max(0, Math.round(rec.ls * 100));
  for (;;) {
    const ls = `${hundredths / 100}em`;
    el.style.letterSpacing = ls;
    el.style.paddingLeft = ls;
    if (hundredths === 0 || neededWidth(el) <= w) break;
    hundredths -= 1;
  }
  const width = neededWidth(el);
  if (width > w) el.style.fontSize = `${(fs * w / width).toFixed(2)}px`;
}

/**
 * A printed label centred on (cx, cy) in `parent`; a "\n" starts a second line. `fit` gives the
 * font size `fs` (px), the width `w` it must fit in and the starting letter spacing `ls` (em).
 * Returns its record for `showLabel`.
 */
function label(parent, text, cx, cy, { fs, w, ls = 0.08 }) {
  const el = element(parent, 'div', 'label');
  place(el, cx, cy);
  const rec = { el, fs, w, ls, name: text, text, live: false };
  labels.push(rec);
  fitLabel(rec);
  return rec;
}

/** Shows `text` on a label, crimson while `live`, and fits it again. */
function showLabel(rec, text, live) {
  if (rec.text === text && rec.live === live) return;
  rec.text = text;
  rec.live = live;
  fitLabel(rec);
}

function refitLabels() {
  glyphInk.clear();
  for (const rec of labels) fitLabel(rec);
}

// ---------------------------------------------------------------------------------------------
// Knobs

const rotors = [];
const SVG_NS = 'http://www.w3.org/2000/svg';

function tickScale(parent, cx, cy, d) {
  const r0 = d / 2 + 0.045 * d;
  const r1 = d / 2 + 0.09 * d;
  const side = 2 * r1 + 8;
  const c = side / 2;
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'ticks');
  svg.setAttribute('width', String(side));
  svg.setAttribute('height', String(side));
  svg.setAttribute('viewBox', `0 0 ${side} ${side}`);
  place(svg, cx - c, cy - c);
  // The ticks leave a gap at the bottom: their ink is not centred on the knob, the square is.
  anchor(svg, cx, cy);
  for (let i = 0; i <= 10; i++) {
    const a = ((-135 + 27 * i) * Math.PI) / 180;
    const end = i % 5 === 0;
    const r = end ? r0 - 1.5 : r0;
    const line = document.createElementNS(SVG_NS, 'line');
    if (end) line.setAttribute('class', 'end');
    const at = (radius) => [c + radius * Math.sin(a), c - radius * Math.cos(a)].map((v) => String(+v.toFixed(4)));
    const [x1, y1] = at(r);
    const [x2, y2] = at(r1);
    line.setAttribute('x1', x1);
    line.setAttribute('y1', y1);
    line.setAttribute('x2', x2);
    line.setAttribute('y2', y2);
    svg.appendChild(line);
  }
  parent.appendChild(svg);
  return svg;
}

function pointerLayer(parent, cx, cy, d) {
  const rot = element(parent, 'div', 'rot');
  place(rot, cx - d / 2, cy - d / 2, d, d);
  const c = (d / 2) * CAP_RATIO;
  const bw = Math.max(2.4, 0.05 * (d / 2));
  const bar = element(rot, 'div', 'pointer');
  place(bar, (d - bw) / 2, d / 2 - 0.94 * c, bw, 0.6 * c);
  return rot;
}

/**
 * The whole knob of `id` centred on (cx, cy) with diameter d: tick scale, lit art, pointer and hit
 * area, with a live readout on `labelRec`, its help bubble and typed entry over the label.
 * Options: `ticks` (default true), `lw` × `lh` the entry's hit area.
 */
function makeKnob(parent, id, cx, cy, d, labelRec, { ticks = true, lw = 160, lh = 64 } = {}) {
  if (ticks) tickScale(parent, cx, cy, d);
  let angle = -135;
  let rotor = null;
  const pending = litRotor(parent, 'assets/knob', { cx, cy, size: d / ART_SPAN, cls: 'knob-img' });
  rotors.push(pending);
  pending.then(
    (r) => {
      rotor = r;
      r.set(angle);
    },
    (e) => log('lit knob failed: ' + (e && e.message !== undefined ? e.message : e)),
  );
  const rot = pointerLayer(parent, cx, cy, d);

  const hit = element(parent, 'div', 'knob');
  place(hit, cx - (d + 10) / 2, cy - (d + 10) / 2, d + 10, d + 10);

  // Live while hovered, keyboard-focused or in a drag or wheel gesture.
  const state = { hover: false, focus: false, active: false };
  let p = null;
  const refresh = () => {
    if (!p) return;
    const live = state.hover || state.focus || state.active;
    showLabel(labelRec, live ? fmt(p) : labelRec.name, live);
  };

  p = knob(hit, id, {
    draw: (n) => {
      angle = -135 + 270 * n;
      rot.style.transform = `rotate(${+angle.toFixed(3)}deg)`;
      if (rotor) rotor.set(angle);
      refresh();
    },
    onActive: (on) => {
      state.active = on;
      refresh();
    },
    text: fmt,
  });
  hit.addEventListener('pointerenter', () => {
    state.hover = true;
    refresh();
  });
  hit.addEventListener('pointerleave', () => {
    state.hover = false;
    refresh();
  });
  hit.addEventListener('focus', () => {
    state.focus = hit.matches(':focus-visible');
    refresh();
  });
  // A key on a knob focused by a click makes it keyboard-focused from then on.
  hit.addEventListener('keydown', () => {
    state.focus = true;
    refresh();
  });
  hit.addEventListener('blur', () => {
    state.focus = false;
    refresh();
  });
  tip(hit, HELP[id] || '', { side: 'below' });

  const lx = parseFloat(labelRec.el.style.left);
  const ly = parseFloat(labelRec.el.style.top);
  valueEntry(parent, labelRec.el, id, { cx: lx, cy: ly, w: lw, h: lh, help: HELP[id], text: fmt });
  return p;
}

// ---------------------------------------------------------------------------------------------
// Organ

const refs = {};

function artImage(parent, src, cls, alt = '') {
  const img = element(parent, 'img', cls);
  img.src = src;
  img.alt = alt;
  img.draggable = false;
  return img;
}

function buildCrest(controls) {
  const capH = 11;
  const capTop = 77;
  const ws = capH / (154 / 2.2);
  const ww = 1042.6 * ws;
  const wordmark = artImage(controls, 'assets/brand-wordmark.svg', 'part print wordmark', 'Veskwood');
  place(wordmark, CX - ww / 2, capTop - 0.6 * capH, ww, 154 * ws);

  // The mark's ink centroid lies at 0.599 of its width: shift it left so it reads centred.
  const mh = 28;
  const mw = (mh * 2048) / 1913;
  const markY = (38 + (capTop - 6)) / 2;
  const mark = artImage(controls, 'assets/brand-mark.svg', 'part print mark');
  place(mark, CX - mw / 2 - 0.75 * (0.599 - 0.5) * mw, markY - 0.455 * mh, mw, mh);
  anchor(mark, CX, markY);
}

function buildPower(controls) {
  const hit = element(controls, 'div', 'hit window-hit');
  place(hit, 767.5 - 384 / 2, 252 - 240 / 2, 384, 240);
  toggle(hit, 'bypass', {
    label: 'Power',
    invert: true,
    draw: (bypassed) => document.body.classList.toggle('bypassed', bypassed),
  });
  tip(hit, POWER_HELP);
}

function buildDoor(controls) {
  const shade = element(controls, 'div', 'door-shade');
  place(shade, 776 - 272 / 2, 859 - 122 / 2, 272, 122);
  const door = element(controls, 'button', 'hit door-hit');
  door.type = 'button';
  place(door, 772 - 300 / 2, 859 - 128 / 2, 300, 128);
  const lettering = element(controls, 'div', 'door-label');
  place(lettering, 772, 859);
  lettering.textContent = 'Advanced';
  door.setAttribute('aria-label', 'Advanced');
  door.setAttribute('aria-expanded', 'false');

  const press = (on) => {
    lettering.classList.toggle('pressed', on);
    shade.classList.toggle('pressed', on);
  };
  door.addEventListener('pointerdown', (e) => {
    if (e.button === 0) press(true);
  });
  for (const type of ['pointerup', 'pointercancel']) door.addEventListener(type, () => press(false));
  door.addEventListener('pointerenter', () => lettering.classList.add('hover'));
  door.addEventListener('pointerleave', () => {
    press(false);
    lettering.classList.remove('hover');
  });
  pointerKeepsNoFocus(door);
  door.addEventListener('click', () => setDrawer(!drawer.open));
  tip(door, DOOR_HELP);
  refs.door = door;
  refs.doorLabel = lettering;
}

function buildOrgan(controls) {
  buildCrest(controls);
  for (const k of ORGAN_KNOBS) {
    const rec = label(controls, k.text, k.x, ORGAN_LABEL.y, ORGAN_LABEL);
    makeKnob(controls, k.id, k.x, ORGAN_KNOB_Y, ORGAN_D, rec, { lw: ORGAN_ENTRY.w, lh: ORGAN_ENTRY.h });
    if (k.ends) {
      // 98 × 0.5 to each side and 98 × 0.86 below the knob's centre.
      k.ends.forEach((text, i) => {
        const legend = element(controls, 'div', 'legend on end-legend');
        legend.textContent = text;
        place(legend, k.x + (i ? 49 : -49), ORGAN_KNOB_Y + 98 * 0.86);
      });
    }
  }
  buildPower(controls);
  buildDoor(controls);
}

// ---------------------------------------------------------------------------------------------
// Drawer

const rowLabelY = (row) => artY(ROWS[row].field) + 15;
const rowKnobY = (row) => artY(ROWS[row].field) + ROWS[row].knob;

/** Places switch art `name` so its anchor lands on (cx, cy) with a visible body `bodyW` wide. */
function placeSwitchArt(parent, name, cls, cx, cy, bodyW) {
  const a = SWITCH_ART[name];
  const s = bodyW / a.body;
  const img = artImage(parent, `assets/${name}.webp`, `part ${cls}`);
  place(img, cx - a.ax * s, cy - a.ay * s, a.w * s, a.h * s);
  anchor(img, cx, cy);
  return img;
}

function buildRouting(tray) {
  const cx = artX(1835);
  const cy = rowKnobY('top') - 5;
  const frameW = 126;
  label(tray, 'Routing', cx, rowLabelY('top'), { fs: LFS, w: 120, ls: DRAWER_LS });
  placeSwitchArt(tray, 'slide-frame', 'slide-img', cx, cy, frameW);
  const slot = (SWITCH_ART['slide-frame'].slot * frameW) / SWITCH_ART['slide-frame'].body;
  const thumbW = slot / 2;
  const travel = (slot - thumbW) / 2 - 1;
  const thumb = placeSwitchArt(tray, 'slide-thumb', 'thumb-img', cx, cy, thumbW);

  const legends = ['Parallel', 'Series'].map((text, i) => {
    const el = element(tray, 'div', `legend slide-legend ${i ? 'series' : 'parallel'}`);
    el.textContent = text;
    place(el, i ? cx + frameW / 2 - 2 : cx - frameW / 2 + 2, cy + 27);
    return el;
  });

  const hit = element(tray, 'div', 'hit routing-hit');
  place(hit, cx - 130 / 2, cy + 10 - 62 / 2, 130, 62);
  hit.tabIndex = 0;
  hit.setAttribute('role', 'switch');
  hit.setAttribute('aria-label', 'Routing');
  const p = param('routing');
  const index = () => (Math.round(p.value()) ? 1 : 0);
  p.onChange(() => {
    const i = index();
    const dx = i ? travel : -travel;
    thumb.style.transform = `translateX(${px(dx)})`;
    thumb.dataset.cx = String(+(cx + dx).toFixed(4));
    legends.forEach((el, k) => el.classList.toggle('on', k === i));
    hit.setAttribute('aria-checked', String(i === 1));
    hit.setAttribute('aria-valuetext', i ? 'Series' : 'Parallel');
  });
  pointerKeepsNoFocus(hit);
  hit.addEventListener('click', () => p.set(1 - index()));
  hit.addEventListener('keydown', (e) => {
    const to = { ArrowRight: 1, ArrowLeft: 0, ' ': 1 - index(), Enter: 1 - index() }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    if (to !== index()) p.set(to);
  });
  tip(hit, HELP.routing);
}

function buildFreeze(tray) {
  const x = artX(1905);
  const y = rowKnobY('bottom');
  const rec = label(tray, 'Freeze', x + 8, rowLabelY('bottom'), { fs: LFS, w: 84, ls: DRAWER_LS });
  const stop = placeSwitchArt(tray, 'drawstop', 'stop-img', x - 14, y, 50);
  placeSwitchArt(tray, 'lamp-off', 'lamp-img', x + 32, y, 27);
  const lampOn = placeSwitchArt(tray, 'lamp-on', 'lamp-img lamp-on', x + 32, y, 27);
  const hit = element(tray, 'div', 'hit freeze-hit');
  place(hit, x + 6 - 100 / 2, y - 62 / 2, 100, 62);
  toggle(hit, 'freeze', {
    label: 'Freeze',
    draw: (frozen) => {
      stop.classList.toggle('out', frozen);
      lampOn.classList.toggle('on', frozen);
      showLabel(rec, rec.name, frozen);
    },
  });
  tip(hit, HELP.freeze);
}

function buildDrawer(tray) {
  for (const b of BANDS) {
    const el = element(tray, 'div', 'band');
    el.textContent = b.text;
    place(el, artX(b.ax), artY(ROWS[b.row].band));
  }
  for (const k of DRAWER_KNOBS) {
    const x = artX(k.ax);
    const w = k.lw || LW;
    const rec = label(tray, k.text, x, rowLabelY(k.row), { fs: LFS, w, ls: DRAWER_LS });
    makeKnob(tray, k.id, x, rowKnobY(k.row), DK, rec, { lw: w, lh: ENTRY_H_DRAWER });
  }
  buildRouting(tray);
  buildFreeze(tray);
}

function placeTray() {
  const img = document.querySelector('#drawer .tray');
  place(img, CX - (TRAY.w * SD) / 2, DY, TRAY.w * SD, TRAY.h * SD);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing the drawer

// `seq` counts calls, so a delayed step can tell that the state moved on (even back) meanwhile.
const drawer = { open: false, seq: 0 };
let ui = {};

/** Opens or closes the ADVANCED drawer; the stage grows before it slides out, shrinks after. */
function setDrawer(open, animate = true) {
  const seq = ++drawer.seq;
  drawer.open = open;
  ui.drawer = open;
  saveUiState(ui);
  const body = document.body;
  body.classList.toggle('no-anim', !animate);
  if (refs.door) {
    const lettering = open ? 'Close' : 'Advanced';
    refs.door.setAttribute('aria-expanded', String(open));
    refs.door.setAttribute('aria-label', lettering);
    refs.doorLabel.textContent = lettering;
  }
  if (open) {
    setStageHeight(H_OPEN);
    body.classList.add('drawer-out');
    if (!animate) {
      body.classList.add('drawer-open');
      return;
    }
    // Two frames: the drawer is laid out at its hidden offset before it starts to slide.
    requestAnimationFrame(() => requestAnimationFrame(() => {
      if (drawer.seq === seq) body.classList.add('drawer-open');
    }));
  } else {
    body.classList.remove('drawer-open');
    const hide = () => {
      if (drawer.seq !== seq) return;
      body.classList.remove('drawer-out');
      setStageHeight(H_CLOSED);
    };
    if (animate) setTimeout(hide, DRAWER_MS);
    else hide();
  }
}

// ---------------------------------------------------------------------------------------------
// Start-up

function build() {
  buildOrgan(document.getElementById('controls'));
  buildDrawer(document.getElementById('tray-controls'));
  document.fonts.ready.then(refitLabels);
  document.fonts.addEventListener('loadingdone', refitLabels);
}

async function main() {
  stage(document.getElementById('stage'), W, H_CLOSED, BOX);
  const root = document.documentElement.style;
  root.setProperty('--off', `${OFF}px`);
  root.setProperty('--drawer-hide', px(DRAWER_HIDE_PX));
  placeTray();
  await ready;
  build();
  ui = await loadUiState();
  setDrawer(ui.drawer === true, false);

  let presets = null;
  try {
    presets = await buildTopbar(document.getElementById('topbar'), { cx: CX, ui });
  } catch (e) {
    // The face works without its rail; the failure is the log's to show.
    log('error: top rail: ' + (e && e.message !== undefined ? e.message : e));
  }

  await document.fonts.ready;
  const images = Array.from(document.images);
  await Promise.all(images.map((img) => img.decode().catch(() => {})));
  const lit = await Promise.allSettled(rotors);
  const loaded = images.filter((img) => img.naturalWidth > 0).length;
  const working = lit.filter((r) => r.status === 'fulfilled').length;
  const model = presets?.model;
  log(
    `ready ${window.innerWidth}x${window.innerHeight} dpr=${window.devicePixelRatio}` +
      ` images=${loaded}/${images.length} lit=${working}/${lit.length}` +
      ` font=${document.fonts.check('700 20px Cinzel')}` +
      ` presets=${model?.factory?.length ?? 0}+${model?.user?.length ?? 0}`,
  );
  document.body.classList.add('loaded');
}

main();
