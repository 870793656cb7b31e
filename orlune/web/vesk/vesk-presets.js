// The page's view of presets, A/B compare and undo. Draws nothing: every change of `model` is
// reported to `onChange(model)`.
//
//   const presets = presetModel({ onChange: drawRail, ab: uiState.ab });
//   await presets.ready;
//   presets.step(+1); presets.toggleAB(); presets.save('My Hall');
//
// `model`: factory, user, current {kind, name}, keep, version, edited, canUndo, canRedo,
// ab {side, A, B}. Values travel in preset form: sliders as real values to 4 decimals, toggles as
// booleans, choices by their text.
import { param, native, levels } from './vesk.js';

const isObject = (o) => !!o && typeof o === 'object' && !Array.isArray(o);

const other = (side) => (side === 'A' ? 'B' : 'A');

// Numbers match within 0.001 up to magnitude 1 and within 0.1 % above, so the processor's own
// rounding of echoed values does not read as an edit.
function sameValue(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) <= 0.001 * Math.max(1, Math.abs(a), Math.abs(b));
  return a === b;
}

function presetFormValue(p) {
  if (p.kind === 'toggle') return p.value();
  if (p.kind === 'choice') {
    const text = (p.props.choices || [])[p.value()];
    return text === undefined ? '' : text;
  }
  return Math.round(p.value() * 10000) / 10000;
}

function initialAB(stored) {
  if (!isObject(stored) || !stored.side) return { side: 'A', A: null, B: null };
  return {
    side: stored.side === 'B' ? 'B' : 'A',
    A: isObject(stored.A) ? stored.A : null,
    B: isObject(stored.B) ? stored.B : null,
  };
}

/**
 * Creates the preset model. `onChange(model)` runs after every change; `ab` is a stored A/B state
 * (used when it has a `side`). Returns { model, values, list, ready, refresh, load, step, save,
 * remove, reveal, reset, toggleAB, copyAB, undo, redo }.
 */
export function presetModel({ onChange = () => {}, ab } = {}) {
  const model = {
    factory: [],
    user: [],
    current: { kind: 'factory', name: 'Default' },
    keep: ['bypass'],
    version: '',
    edited: false,
    canUndo: false,
    canRedo: false,
    ab: initialAB(ab),
  };
  const init = window.__JUCE__?.initialisationData || {};
  const listed = (key) => (Array.isArray(init[key]) ? init[key] : []);
  const allIds = [...listed('__juce__sliders'), ...listed('__juce__toggles'), ...listed('__juce__comboBoxes')];
  let ids = [];
  let lastSerial;
  let checkScheduled = false;

  const changed = () => onChange(model);
  const updateIds = () => {
    ids = allIds.filter((id) => !model.keep.includes(id));
  };
  updateIds();

  const values = () => Object.fromEntries(ids.map((id) => [id, presetFormValue(param(id))]));
  const withoutKept = (v) => Object.fromEntries(Object.entries(v).filter(([id]) => !model.keep.includes(id)));

  const check = () => {
    checkScheduled = false;
    const { kind, name } = model.current;
    const pool = kind === 'user' ? model.user : kind === 'factory' ? model.factory : [];
    const preset = pool.find((entry) => entry.name === name);
    const now = values();
    model.edited = !!preset && isObject(preset.values) && ids.some((id) => id in preset.values && !sameValue(preset.values[id], now[id]));
    changed();
  };
  const scheduleCheck = () => {
    if (checkScheduled) return;
    checkScheduled = true;
    requestAnimationFrame(check);
  };

  const take = (list) => {
    if (!isObject(list)) return list;
    const entries = (a) => (Array.isArray(a) ? a.filter(isObject) : []);
    model.factory = entries(list.factory).map((e) => ({ ...e, category: e.category ?? '' }));
    model.user = entries(list.user);
    if (isObject(list.current)) model.current = { kind: String(list.current.kind), name: String(list.current.name) };
    model.version = typeof list.version === 'string' ? list.version : '';
    if (Array.isArray(list.keep)) model.keep = list.keep.map(String);
    updateIds();
    scheduleCheck();
    return list;
  };

  const refresh = () => native.presets().then(take);
  const load = (kind, name) => native.loadPreset(kind, name).then(take);
  const list = () => [
    ...model.factory.map((e) => ({ ...e, kind: 'factory' })),
    ...model.user.map((e) => ({ ...e, kind: 'user' })),
  ];

  levels((event) => {
    if (!isObject(event)) return;
    const canUndo = !!event.canUndo;
    const canRedo = !!event.canRedo;
    if (canUndo !== model.canUndo || canRedo !== model.canRedo) {
      model.canUndo = canUndo;
      model.canRedo = canRedo;
      changed();
    }
    if (event.preset !== undefined && event.preset !== lastSerial) {
      if (lastSerial !== undefined) refresh();
      lastSerial = event.preset;
    }
  });

  const ready = refresh().then(() => {
    for (const id of allIds) param(id).onChange(scheduleCheck);
  });

  return {
    model,
    values,
    list,
    ready,
    refresh,
    load,
    step(d) {
      const all = list();
      if (!all.length) return Promise.resolve();
      const at = all.findIndex((e) => e.kind === model.current.kind && e.name === model.current.name);
      const target = at < 0 ? 0 : (((at + d) % all.length) + all.length) % all.length;
      return load(all[target].kind, all[target].name);
    },
    save: (name) => native.savePreset(name).then((l) => (isObject(take(l)) && typeof l.saved === 'string' ? l.saved : '')),
    remove: (name) => native.deletePreset(name).then(take),
    reveal: () => native.revealPresets(),
    reset: () => load('factory', model.factory.length ? model.factory[0].name : 'Default'),
    toggleAB() {
      const side = model.ab.side;
      const now = values();
      model.ab[side] = now;
      const stored = model.ab[other(side)];
      const sent = stored ? native.applyValues(withoutKept(stored)) : Promise.resolve();
      if (!stored) model.ab[other(side)] = { ...now };
      model.ab.side = other(side);
      changed();
      return sent;
    },
    copyAB() {
      model.ab[other(model.ab.side)] = values();
      changed();
    },
    undo: () => native.undo(),
    redo: () => native.redo(),
  };
}
