// Shared page runtime: the stage, parameter objects over JUCE's relay states, value texts, native
// calls, page state, the "levels" event, and the input behaviour of knobs, switches, choices, help
// bubbles, undo keys and typed value entry; keys the page does not use go back to the host.
// Nothing here draws: controls call the page's `draw`.
//
//   import { stage, ready, param, knob, toggle, tip } from './vesk/vesk.js';
//   stage(document.getElementById('stage'), 1536, 1130, { left: 131, right: 1404, top: 8 });
//   await ready;
//   knob(el, 'mix', { draw: (n) => paint(n), onActive: (on) => showLive(on) });
//
// All geometry is in stage px; `stageScale()` turns it into window px.
import { getNativeFunction, getSliderState, getToggleState, getComboBoxState } from '../juce/index.js';

export const FRAME_MARGIN = 0.035;

const NATIVE_NAMES = [
  'defaults', 'undo', 'redo', 'getUiState', 'setUiState', 'setStageSize', 'setWindowWidth', 'veskLog',
  'presets', 'loadPreset', 'savePreset', 'deletePreset', 'revealPresets', 'applyValues',
];

const FULL_SWEEP_PX = 320;
const FINE_SWEEP_PX = 1600;
const WHEEL_STEP = 0.012;
const WHEEL_FINE_STEP = 0.002;
const WHEEL_GESTURE_MS = 350;
const KEY_STEP = 0.02;
const KEY_FINE_STEP = 0.002;
const TIP_BELOW_TOP_PX = 160;
const TIP_GAP_PX = 10;
const TIP_EDGE_PX = 12; // least room between a help bubble and the window's edge
const ENTRY_HINT = '  ·  Double-click the name to type a value';

/** min(hi, max(lo, v)). */
export function clamp(v, lo = 0, hi = 1) {
  return Math.min(hi, Math.max(lo, v));
}

/** One promise-returning callable per native function of the editor, e.g. `native.presets()`. */
export const native = Object.fromEntries(NATIVE_NAMES.map((name) => [name, getNativeFunction(name)]));

/** Sends `message` (turned into text) to the processor's page log. */
export function log(message) {
  try {
    native.veskLog(String(message)).catch(() => {});
  } catch {
    // logging must never throw into the caller
  }
}

const errorText = (e) => (e && e.message !== undefined ? e.message : String(e));

function reportError(e) {
  log('error: ' + errorText(e));
}

// Page callbacks run isolated: one that throws is logged and the others still run.
function safely(fn, ...args) {
  try {
    return fn(...args);
  } catch (e) {
    reportError(e);
    return undefined;
  }
}

window.addEventListener('error', (e) => log(`error: ${e.message} at ${e.filename}:${e.lineno}`));
window.addEventListener('unhandledrejection', (e) => log('error: unhandled rejection: ' + errorText(e.reason)));

let defaultsMap = {};

/** Resolves once the processor's defaults (control positions by id) have arrived. */
export const ready = native.defaults().then(
  (map) => {
    defaultsMap = map && typeof map === 'object' ? map : {};
  },
  () => {
    defaultsMap = {};
  },
);

// ---------------------------------------------------------------------------------------------
// Stage

const stageState = { el: null, w: 1536, h: 1024, scale: 1, box: null, pad: 0 };

function viewRect() {
  const { w, h, box, pad } = stageState;
  if (!box) return { x: 0, y: 0, w, h };
  const x = box.left - pad;
  const y = box.top - pad;
  return { x, y, w: box.right - box.left + 2 * pad, h: h + pad - y };
}

function fitStage() {
  const el = stageState.el;
  if (!el) return;
  const view = viewRect();
  const innerW = window.innerWidth;
  const innerH = window.innerHeight;
  const scale = Math.min(innerW / view.w, innerH / view.h);
  stageState.scale = scale > 0 && Number.isFinite(scale) ? scale : 1;
  const s = stageState.scale;
  const ox = (innerW - view.w * s) / 2 - view.x * s;
  const oy = (innerH - view.h * s) / 2 - view.y * s;
  el.style.transformOrigin = '0 0';
  el.style.width = `${stageState.w}px`;
  el.style.height = `${stageState.h + stageState.pad}px`;
  el.style.transform = `translate(${ox}px, ${oy}px) scale(${s})`;
}

function reportStageSize() {
  const view = viewRect();
  return native.setStageSize(view.w, view.h);
}

/** The current stage-to-window factor. */
export function stageScale() {
  return stageState.scale;
}

/**
 * Makes `el` the page's stage, `w` × `h` stage px, and keeps it fitted to the window.
 * `contentBox` ({left, right, top} in stage px) is shown with a FRAME_MARGIN margin all round and
 * its view size is reported to the editor with "setStageSize".
 */
export function stage(el, w, h, contentBox) {
  const first = !stageState.el;
  stageState.el = el;
  stageState.w = w;
  stageState.h = h;
  stageState.box = contentBox || null;
  stageState.pad = contentBox ? Math.round(FRAME_MARGIN * (contentBox.right - contentBox.left)) : 0;
  if (first) window.addEventListener('resize', fitStage);
  fitStage();
  if (contentBox) reportStageSize();
}

/** Moves the content's bottom edge to `h` stage px, refits and reports the view size (a promise). */
export function setStageHeight(h) {
  stageState.h = h;
  fitStage();
  return reportStageSize();
}

// ---------------------------------------------------------------------------------------------
// Parameters

const params = new Map();

const initialisationList = (key) => {
  const list = window.__JUCE__?.initialisationData?.[key];
  return Array.isArray(list) ? list : [];
};

const finiteOr = (v, fallback) => (Number.isFinite(v) ? v : fallback);

function usesLogTaper(p) {
  const { start, label } = p.props;
  const entry = globalThis.VESK_PARAMS?.sliders?.[p.id];
  return start > 0 && (label === 'Hz' || entry?.log === true);
}

function sliderRange(p) {
  const props = p.props;
  return {
    start: Number(props.start) || 0,
    end: Number(props.end) || 0,
    skew: Number(props.skew) > 0 ? Number(props.skew) : 1,
  };
}

function choiceSpan(p) {
  const choices = p.props.choices;
  return Math.max(1, (Array.isArray(choices) ? choices.length : 0) - 1);
}

function sliderNorm(p, v) {
  const { start, end, skew } = sliderRange(p);
  if (end === start) return 0;
  if (usesLogTaper(p)) return clamp(finiteOr(Math.log(v / start) / Math.log(end / start), 0));
  return clamp(finiteOr(clamp((v - start) / (end - start)) ** skew, 0));
}

function sliderValue(p, n) {
  const { start, end, skew } = sliderRange(p);
  if (usesLogTaper(p)) return start * (end / start) ** n;
  return start + (end - start) * n ** (1 / skew);
}

/**
 * The parameter object for `id` (one per id): `value()`, `set(v)`, `norm()`, `setNorm(n)`,
 * `begin()`/`end()` around a gesture, `onChange(fn)` (runs fn(p) at once; returns unsubscribe),
 * `defaultNorm()`, `format()`, and `kind`, `props`, `known`, `state`.
 */
export function param(id) {
  if (params.has(id)) return params.get(id);
  const kind = initialisationList('__juce__toggles').includes(id)
    ? 'toggle'
    : initialisationList('__juce__comboBoxes').includes(id)
      ? 'choice'
      : 'slider';
  const state = kind === 'toggle' ? getToggleState(id) : kind === 'choice' ? getComboBoxState(id) : getSliderState(id);
  const subscribers = new Set();
  const notify = () => {
    for (const fn of [...subscribers]) safely(fn, p);
  };

  const p = {
    id,
    kind,
    state,
    known: false,
    get props() {
      return state.properties || {};
    },
    onChange(fn) {
      subscribers.add(fn);
      safely(fn, p);
      return () => subscribers.delete(fn);
    },
    value() {
      if (kind === 'toggle') return !!state.getValue();
      if (kind === 'choice') return clamp(Math.round(finiteOr(Number(state.value) * choiceSpan(p), 0)), 0, choiceSpan(p)) || 0;
      return finiteOr(Number(state.getScaledValue()), 0);
    },
    norm() {
      if (kind === 'toggle') return p.value() ? 1 : 0;
      if (kind === 'choice') return p.value() / choiceSpan(p);
      return sliderNorm(p, p.value());
    },
    setNorm(n) {
      n = Number(n);
      if (!Number.isFinite(n)) return;
      n = clamp(n);
      if (kind === 'toggle') return p.set(n >= 0.5);
      if (kind === 'choice') return p.set(Math.round(n * choiceSpan(p)));
      const { start, end, skew } = sliderRange(p);
      const v = sliderValue(p, n);
      state.setNormalisedValue(end === start ? 0 : clamp((v - start) / (end - start)) ** skew);
      notify();
    },
    set(v) {
      if (kind === 'toggle') {
        state.setValue(!!v);
        notify();
      } else if (kind === 'choice') {
        const index = clamp(Math.round(Number(v)) || 0, 0, choiceSpan(p));
        state.setChoiceIndex(index);
        notify();
      } else {
        const n = Number(v);
        if (Number.isFinite(n)) p.setNorm(sliderNorm(p, n));
      }
    },
    begin() {
      if (kind === 'slider') state.sliderDragStarted();
    },
    end() {
      if (kind === 'slider') state.sliderDragEnded();
    },
    defaultNorm() {
      return clamp(finiteOr(Number(defaultsMap[id]), 0));
    },
    format() {
      return formatValue(p);
    },
  };

  params.set(id, p);
  state.valueChangedEvent.addListener(notify);
  state.propertiesChangedEvent.addListener(() => {
    if (p.props.name) p.known = true;
    notify();
  });
  if (p.props.name) p.known = true;
  return p;
}

/** The parameter's value as text ("30%", "3.50 kHz", "+1.5 dB", "On", "Series" ...). */
export function formatValue(p) {
  if (p.kind === 'toggle') return p.value() ? 'On' : 'Off';
  if (p.kind === 'choice') {
    const text = (p.props.choices || [])[p.value()];
    return text === undefined ? '' : String(text);
  }
  const v = p.value();
  const unit = p.props.label;
  if (unit === '%') return `${Math.round(p.props.end <= 1 ? v * 100 : v)}%`;
  if (unit === 'Hz') {
    if (v >= 1000) return `${(v / 1000).toFixed(v >= 10000 ? 1 : 2)} kHz`;
    return `${Math.round(v)} Hz`;
  }
  if (unit === 'dB') return `${v > 0.05 ? '+' : ''}${v.toFixed(1)} dB`;
  return v.toFixed(1);
}

const TYPED_VALUE = /^([-+]?\d*\.?\d+)\s*(khz|k|hz|db|%|ms|s|x|×|ct|cents)?$/;

/**
 * Typed text to a real value for `p` (clamped to a slider's range), or null when unreadable.
 * Understands a decimal comma, either minus sign, "k", "s"/"ms" across time units, and plain
 * numbers or "%" on 0..1 percentage controls (40 and 40% both give 0.4).
 */
export function parseValue(p, text) {
  const normal = String(text ?? '').trim().toLowerCase().replace(/\u2212/g, '-').replace(',', '.');
  const match = TYPED_VALUE.exec(normal);
  if (!match) return null;
  let v = parseFloat(match[1]);
  const typed = match[2];
  const unit = p.props.label;
  if (typed === 'k' || typed === 'khz') v *= 1000;
  else if (typed === 's' && unit === 'ms') v *= 1000;
  else if (typed === 'ms' && unit === 's') v /= 1000;
  if (unit === '%' && p.props.end <= 1) v /= 100;
  if (!Number.isFinite(v)) return null;
  if (p.kind === 'slider') {
    const { start, end } = sliderRange(p);
    v = clamp(v, Math.min(start, end), Math.max(start, end));
  }
  return v;
}

// ---------------------------------------------------------------------------------------------
// Events and page state

/** Subscribes fn(payload) to the editor's "levels" event (~30 Hz); returns unsubscribe. */
export function levels(fn) {
  let active = true;
  const handle = window.__JUCE__.backend.addEventListener('levels', (payload) => {
    if (active) safely(fn, payload);
  });
  return () => {
    active = false;
    safely(() => window.__JUCE__.backend.removeEventListener(handle));
  };
}

/** The page-state object saved with the project ({} when there is none or it is unreadable). */
export function loadUiState() {
  return native.getUiState().then(
    (text) => {
      try {
        const o = JSON.parse(text);
        return o && typeof o === 'object' && !Array.isArray(o) ? o : {};
      } catch {
        return {};
      }
    },
    () => ({}),
  );
}

/** Stores the whole page-state object `o` with the project (not awaited). */
export function saveUiState(o) {
  safely(() => native.setUiState(JSON.stringify(o)).catch(() => {}));
}

// ---------------------------------------------------------------------------------------------
// Controls

/**
 * Binds `el` as a rotary control of `id`: drag (320 stage px per sweep, Shift fine), wheel, arrow
 * keys, double-click to the default; each edit one gesture. `draw(n)` paints position n;
 * `onActive(on)` brackets drags and wheel bursts; `text(p)` gives the accessible value text.
 */
export function knob(el, id, { draw, onActive, text } = {}) {
  const p = param(id);
  el.tabIndex = 0;
  el.setAttribute('role', 'slider');
  el.setAttribute('aria-valuemin', '0');
  el.setAttribute('aria-valuemax', '100');

  p.onChange(() => {
    if (!p.known) return;
    const n = p.norm();
    if (draw) draw(n);
    el.setAttribute('aria-label', String(p.props.name));
    el.setAttribute('aria-valuenow', String(Math.round(n * 100)));
    el.setAttribute('aria-valuetext', text ? text(p) : p.format());
  });

  let drag = null;
  let wheelTimer = null;
  const setActive = (on) => {
    el.classList.toggle('active', on);
    if (onActive) safely(onActive, on);
  };
  const oneGesture = (n) => {
    p.begin();
    p.setNorm(n);
    p.end();
  };

  el.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || drag) return;
    safely(() => el.setPointerCapture(e.pointerId));
    drag = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, n: p.norm() };
    p.begin();
    setActive(true);
    e.preventDefault();
  });
  el.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const travel = (e.clientX - drag.x - (e.clientY - drag.y)) / stageScale();
    const raw = drag.n + travel / (e.shiftKey ? FINE_SWEEP_PX : FULL_SWEEP_PX);
    p.setNorm(raw);
    if (raw < 0 || raw > 1) drag = { ...drag, x: e.clientX, y: e.clientY, n: clamp(raw) };
  });
  const release = (e) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    drag = null;
    p.end();
    setActive(false);
  };
  el.addEventListener('pointerup', release);
  el.addEventListener('pointercancel', release);
  el.addEventListener('lostpointercapture', release);

  el.addEventListener('dblclick', () => oneGesture(p.defaultNorm()));

  el.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      if (drag) return;
      if (wheelTimer === null) {
        p.begin();
        setActive(true);
      } else {
        clearTimeout(wheelTimer);
      }
      const step = e.shiftKey ? WHEEL_FINE_STEP : WHEEL_STEP;
      if (e.deltaY) p.setNorm(p.norm() - Math.sign(e.deltaY) * step);
      wheelTimer = setTimeout(() => {
        wheelTimer = null;
        p.end();
        setActive(false);
      }, WHEEL_GESTURE_MS);
    },
    { passive: false },
  );

  el.addEventListener('keydown', (e) => {
    const direction = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
    if (!direction) return;
    e.preventDefault();
    oneGesture(p.norm() + direction * (e.shiftKey ? KEY_FINE_STEP : KEY_STEP));
  });

  el.addEventListener('pointerenter', () => el.classList.add('hover'));
  el.addEventListener('pointerleave', () => el.classList.remove('hover'));
  return p;
}

const isActivationKey = (e) => e.key === ' ' || e.key === 'Enter';

/**
 * A press of `el` with the pointer neither focuses it nor leaves the focus where it was, so a
 * later Space (the host's play key) flips no switch. Tab still reaches `el` for the keyboard.
 */
export function pointerKeepsNoFocus(el) {
  el.addEventListener('mousedown', (e) => {
    e.preventDefault();
    const held = document.activeElement;
    if (held && held !== document.body && typeof held.blur === 'function') held.blur();
  });
}

/**
 * Binds `el` as an on/off switch of `id`: click, Space or Enter flips it; a click leaves nothing
 * focused. `draw(on)` paints; `label` names it for assistive tech; `invert` reads it as checked
 * while the parameter is off.
 */
export function toggle(el, id, { draw, label, invert = false } = {}) {
  const p = param(id);
  el.tabIndex = 0;
  el.setAttribute('role', 'switch');
  p.onChange(() => {
    if (p.kind !== 'toggle' && !p.known) return;
    const on = !!p.value();
    if (draw) draw(on);
    el.setAttribute('aria-checked', String(invert ? !on : on));
    const name = label || p.props.name;
    if (name) el.setAttribute('aria-label', String(name));
  });
  const flip = () => p.set(!p.value());
  pointerKeepsNoFocus(el);
  el.addEventListener('click', flip);
  el.addEventListener('keydown', (e) => {
    if (!isActivationKey(e)) return;
    e.preventDefault();
    flip();
  });
  return p;
}

/** Binds one element per option of choice `id` (radio role); `draw(index)` paints the selection. */
export function choice(els, id, { draw } = {}) {
  const p = param(id);
  const list = [...els];
  list.forEach((el, index) => {
    el.tabIndex = 0;
    el.setAttribute('role', 'radio');
    el.addEventListener('click', () => p.set(index));
    el.addEventListener('keydown', (e) => {
      if (!isActivationKey(e)) return;
      e.preventDefault();
      p.set(index);
    });
  });
  p.onChange(() => {
    const index = p.value();
    list.forEach((el, i) => el.setAttribute('aria-checked', String(i === index)));
    if (draw) draw(index);
  });
  return p;
}

let tipBubble = null;
let tipTimer = null;

function bubble() {
  if (!tipBubble) {
    tipBubble = document.createElement('div');
    tipBubble.className = 'vesk-tip';
    tipBubble.setAttribute('role', 'tooltip');
    (stageState.el || document.body).appendChild(tipBubble);
  }
  return tipBubble;
}

function hideTip() {
  clearTimeout(tipTimer);
  tipTimer = null;
  if (tipBubble) tipBubble.classList.remove('show');
}

// The bubble's centre x (stage px) moved as little as needed to keep a bubble `width` wide inside
// the part of the stage the window shows, TIP_EDGE_PX from its edges; it still spans `x`
// unless the bubble is wider than the window.
function insideWindow(x, width, originLeft, scale) {
  const first = Math.max(0, -originLeft / scale);
  const last = (window.innerWidth - originLeft) / scale;
  const end = stageState.el ? Math.min(stageState.w, last) : last;
  const lo = first + TIP_EDGE_PX + width / 2;
  const hi = end - TIP_EDGE_PX - width / 2;
  return lo > hi ? (first + end) / 2 : clamp(x, lo, hi);
}

function showTip(el, text, side) {
  const content = typeof text === 'function' ? text() : text;
  if (!content) return;
  const b = bubble();
  b.textContent = String(content);
  const r = el.getBoundingClientRect();
  const origin = stageState.el ? stageState.el.getBoundingClientRect() : { left: 0, top: 0 };
  const scale = stageState.el ? stageScale() : 1;
  const left = (r.left - origin.left) / scale;
  const top = (r.top - origin.top) / scale;
  const bottom = (r.bottom - origin.top) / scale;
  const below = side === 'below' || (side === 'auto' && top < TIP_BELOW_TOP_PX);
  b.style.left = `${insideWindow(left + r.width / scale / 2, b.offsetWidth, origin.left, scale)}px`;
  b.style.top = `${below ? bottom + TIP_GAP_PX : top - TIP_GAP_PX}px`;
  b.classList.toggle('below', below);
  b.classList.add('show');
}

/**
 * Shows a help bubble for `el` after the pointer rests on it `delay` ms (default 700). `text` is a
 * string or a function returning one (empty shows nothing); `side` "auto" opens below elements
 * near the stage top, "below" always below.
 */
export function tip(el, text, { delay = 700, side = 'auto' } = {}) {
  el.addEventListener('pointerenter', (e) => {
    if (e.buttons) return;
    clearTimeout(tipTimer);
    tipTimer = setTimeout(() => {
      tipTimer = null;
      safely(showTip, el, text, side);
    }, delay);
  });
  for (const type of ['pointerleave', 'pointerdown', 'wheel']) el.addEventListener(type, hideTip, { passive: true });
}

/**
 * Typed value entry over a knob's printed label: a transparent hit area (class "label-hit") of
 * `w` × `h` stage px centred on (cx, cy) in `parent`; a double-click opens a text field (class
 * "value-entry") holding `text(p)` (default `format()`); Enter or blur commits through
 * `parseValue` as one gesture, Escape cancels. `help` is the bubble text before the typing hint.
 * Returns the hit area.
 */
export function valueEntry(parent, labelEl, id, { cx, cy, w, h, help, text, side = 'auto' }) {
  const p = param(id);
  const hit = document.createElement('div');
  hit.className = 'label-hit';
  Object.assign(hit.style, {
    position: 'absolute',
    left: `${cx - w / 2}px`,
    top: `${cy - h / 2}px`,
    width: `${w}px`,
    height: `${h}px`,
  });
  parent.appendChild(hit);
  tip(hit, () => (help || p.props.name || '') + ENTRY_HINT, { side });

  hit.addEventListener('dblclick', () => {
    hideTip();
    const fieldW = Math.max(w, 90);
    const fieldH = Math.min(h, 40);
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'value-entry';
    field.spellcheck = false;
    field.setAttribute('aria-label', `${p.props.name || id} value`);
    field.value = text ? text(p) : p.format();
    Object.assign(field.style, {
      position: 'absolute',
      left: `${cx - fieldW / 2}px`,
      top: `${cy - fieldH / 2}px`,
      width: `${fieldW}px`,
      height: `${fieldH}px`,
    });
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      if (commit) {
        const v = parseValue(p, field.value);
        if (v !== null) {
          p.begin();
          p.set(v);
          p.end();
        }
      }
      field.remove();
      if (labelEl) labelEl.style.visibility = '';
    };
    for (const type of ['keyup', 'keypress']) field.addEventListener(type, (e) => e.stopPropagation());
    field.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') {
        e.preventDefault();
        finish(true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        finish(false);
      }
    });
    field.addEventListener('blur', () => finish(true));
    if (labelEl) labelEl.style.visibility = 'hidden';
    parent.appendChild(field);
    field.focus();
    field.select();
  });
  return hit;
}

// Ctrl/Cmd+Z undoes, with Shift redoes; text fields keep their own undo.
function isTextField(target) {
  return !!target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName));
}

window.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || (e.key !== 'z' && e.key !== 'Z')) return;
  if (isTextField(e.target)) return;
  e.preventDefault();
  (e.shiftKey ? native.redo : native.undo)().catch(() => {});
});

// ---------------------------------------------------------------------------------------------
// Keys the page does not use go back to the host, as if the editor had no focus: Space for its
// transport, its Ctrl/Alt shortcuts, function keys. Native code delivers them to the host's window.

const HOST_KEY_EVENT = '__vesk__key';
const SLIDER_KEYS = new Set(['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Enter']);
const BUTTON_ROLES = new Set(['button', 'menuitem', 'option', 'link', 'switch', 'radio', 'checkbox', 'tab']);

// Keys pressed while the page kept them: their releases stay with the page too.
const keptKeys = new Set();
let pendingVerdict = null;

const keyName = (e) => e.code || e.key || '';
// Only inside a plug-in (its backend names a platform): in a browser, reload and the other
// browser keys stay the browser's.
const inPlugin = () => initialisationList('__juce__platform').length > 0;

function isButtonLike(target) {
  if (!target || target === document.body) return false;
  return ['BUTTON', 'A', 'SUMMARY'].includes(target.tagName) || BUTTON_ROLES.has(target.getAttribute?.('role'));
}

// Whether the page used a key that reached the window: a handler took it, or it is one of the
// keys the page's focus, popovers, buttons or knobs answer by default.
function pageUsesKey(e) {
  if (e.defaultPrevented || e.isComposing || e.keyCode === 229) return true;
  if (e.key === 'Tab' || e.key === 'Escape' || isTextField(e.target)) return true;
  if (e.ctrlKey || e.altKey || e.metaKey) return false;
  if ((e.key === ' ' || e.key === 'Enter') && isButtonLike(e.target)) return true;
  return SLIDER_KEYS.has(e.key) && e.target?.getAttribute?.('role') === 'slider';
}

function handBack(e) {
  const backend = window.__JUCE__?.backend;
  if (!backend || typeof backend.emitEvent !== 'function') return;
  backend.emitEvent(HOST_KEY_EVENT, {
    type: e.type,
    key: e.key,
    code: e.code,
    keyCode: e.keyCode,
    repeat: e.repeat,
    shift: e.shiftKey,
    ctrl: e.ctrlKey,
    alt: e.altKey,
    meta: e.metaKey,
    altGraph: e.getModifierState('AltGraph'),
    caps: e.getModifierState('CapsLock'),
    num: e.getModifierState('NumLock'),
  });
}

function decide(e) {
  if (pageUsesKey(e)) return;
  keptKeys.delete(keyName(e));
  e.preventDefault(); // the host acts on it; the page's engine must not (no scrolling, no clicks)
  safely(handBack, e);
}

window.addEventListener('keydown', (e) => {
  if (!e.isTrusted || !keyName(e) || !inPlugin()) return;
  keptKeys.add(keyName(e)); // until the page is seen not to use it
  // Added now, this runs after every other window listener of this key: the page has had its say.
  // A key stopped on its way (a text field's) never arrives and stays kept.
  if (pendingVerdict) window.removeEventListener('keydown', pendingVerdict);
  pendingVerdict = (late) => {
    pendingVerdict = null;
    if (late === e) safely(decide, e);
  };
  window.addEventListener('keydown', pendingVerdict, { once: true });
}, true);

// A release follows its press: kept with it, else handed back, also when the press came before
// the page had the focus (the host saw that one).
window.addEventListener('keyup', (e) => {
  if (!e.isTrusted || !keyName(e) || !inPlugin()) return;
  if (keptKeys.delete(keyName(e))) return;
  safely(handBack, e);
}, true);

window.addEventListener('blur', () => keptKeys.clear());
