// Alignment and symmetry overlay for a page's stage: a development aid, imported only on the
// "align" URL switch. Everything is measured in stage px. It finds the art's own mirror axes from
// the pixels of the images the page names in VESK_ALIGN, measures the visible box of every part,
// and finds near misses, mirror pairs and their errors, parts close to an axis but off it,
// mirrored columns, and rows or columns of like parts with uneven gaps.
//
//   window.veskAlign.draw()    measure, analyse and draw
//   window.veskAlign.report()  the findings as plain text
//   window.veskAlign.data()    { axes, parts } as plain objects
//   window.veskAlign.toggle()  show or hide the drawing
//   keys: G toggles, R prints the report (not while typing in a text field)

const NEAR = [0.75, 8]; // near-miss window, stage px: more than the first, at most the second
const SIZE_TOL = 0.2; // mirror twins: width and height within this share of the larger
const AXIS_ZONE = 12; // px: a centre this close to an axis is on it
const MIRROR_SCORE_MAX = 40; // px: hypot(ex, ey) limit for a mirror pair
const NEAR_OTHER_MIN = 4; // px: a near miss in x needs the centres at least this far apart in y
const AXIS_DUP = 1; // px: an axis this close to a checked one is not checked again
const COLUMN_JOIN = 2; // px from a column's running mean x
const COLUMN_MIN = 3;
const COLUMN_PAIR_MAX = 30; // px of mirror error
const RHYTHM_CELL = 6; // px: rows and columns of like parts are bucketed by round(c / cell)
const RHYTHM_SPLIT = 1.6; // a gap above this multiple of the group's smallest starts a new run
const RHYTHM_TOL = 1.5; // px: largest minus smallest gap of an even run
const OPAQUE_ALPHA = 40; // a pixel with alpha above this is ink
const AXIS_ROWS = 120; // about this many rows are sampled per band
const AXIS_STEP = 3; // every third column pair is compared
const NAME_TEXT_MAX = 24;
const NAME_TAG_PX = 9; // the parts' names on the picture
const OWNER_SIZE_MAX = 1.5; // art belongs to a control at most this much smaller, in width and height
const POLL_MS = 100;
const REDRAW_MS = 300;
const GRID = 16;
const GRID_MAJOR = 64;
const LAYER_CLASS = 'vesk-align';
const SVG_NS = 'http://www.w3.org/2000/svg';

// Images, printed lettering and the printed-part classes of the maker's pages.
const PART_SELECTOR = 'img, canvas, svg, .label, .legend, .band, .print, .part, .door-label, .ticks';
const SKIP_SELECTORS = [
  '.hit', '.knob', '.rot', '.pointer', '.chassis', '.tray', '.' + LAYER_CLASS,
  '#body', '#drawer', '#controls', '#tray-controls', 'script', 'style',
];
// Controls whose names the parts of art under or inside them take.
const CONTROL_SELECTOR = '[aria-label]:is([role], button)';
const KIND_ENDING = /^(.*?)(?:-(?:on|off|up|down|left|right|centre))?-?\.[^.]*$/;
const TEXT_INPUTS = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number', '']);

const COLOURS = {
  stage: '#00e5ff',
  art: '#ffd400',
  given: '#c77dff',
  miss: '#ff2d55',
  good: '#3dff7a',
  grid: '0, 229, 255',
};

const opaqueCache = new Map(); // image source → natural opaque bounds, or null
const axisCache = new Map(); // image source + band → { axis, error } in natural px

const state = { shown: true, analysis: null, layer: null, timer: 0 };

// ---------------------------------------------------------------------------------------------
// Numbers and text

const round2 = (v) => Math.round(v * 100) / 100;
const num = (v) => (Math.round(v * 10) / 10 || 0).toFixed(1);

function signed(v) {
  const r = Math.round(v * 10) / 10;
  if (r === 0) return '0.0';
  return (r > 0 ? '+' : '') + r.toFixed(1);
}

function validSelector(sel) {
  if (typeof sel !== 'string' || !sel) return false;
  try {
    document.createDocumentFragment().querySelector(sel);
    return true;
  } catch {
    console.warn('[vesk-align] ignoring the selector', sel);
    return false;
  }
}

function config() {
  const page = window.VESK_ALIGN || {};
  const list = (v) => (Array.isArray(v) ? v : []);
  return {
    art: list(page.art).filter((a) => a && validSelector(a.sel)),
    axes: list(page.axes),
    skip: list(page.skip).filter(validSelector),
  };
}

// ---------------------------------------------------------------------------------------------
// Stage geometry

function stageFrame() {
  const el = document.getElementById('stage');
  if (!el) return null;
  const r = el.getBoundingClientRect();
  const k = el.offsetWidth > 0 && r.width > 0 ? r.width / el.offsetWidth : 1;
  return { el, left: r.left, top: r.top, k, w: el.offsetWidth, h: el.offsetHeight };
}

function toStage(frame, rect) {
  const { left, top, k } = frame;
  return {
    x0: (rect.left - left) / k,
    y0: (rect.top - top) / k,
    x1: (rect.right - left) / k,
    y1: (rect.bottom - top) / k,
  };
}

// ---------------------------------------------------------------------------------------------
// Image pixels

function imageSource(img) {
  return img.currentSrc || img.src || '';
}

function imagePixels(img, y0 = 0, rows = img.naturalHeight) {
  const w = img.naturalWidth;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = rows;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(img, 0, y0, w, rows, 0, 0, w, rows);
  return ctx.getImageData(0, 0, w, rows).data;
}

/** The smallest rectangle of natural pixels with alpha above OPAQUE_ALPHA (x1, y1 exclusive). */
function opaqueBounds(img) {
  const src = imageSource(img);
  if (opaqueCache.has(src)) return opaqueCache.get(src);
  let bounds = null;
  try {
    const w = img.naturalWidth;
    const h = img.naturalHeight;
    const px = imagePixels(img);
    let x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (let y = 0; y < h; y++) {
      for (let x = 0, i = y * w * 4 + 3; x < w; x++, i += 4) {
        if (px[i] > OPAQUE_ALPHA) {
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          y1 = y;
        }
      }
    }
    if (x1 >= 0) bounds = { x0, y0, x1: x1 + 1, y1: y1 + 1, w, h };
  } catch {
    bounds = null; // unreadable (cross-origin) pixels: the rendered box stands
  }
  opaqueCache.set(src, bounds);
  return bounds;
}

/**
 * The mirror axis of rows y0..y1 (inclusive) of an image, in natural px from its left edge:
 * the axis from 0.4 w to 0.6 w in half-pixel steps whose mirrored luminances differ least.
 */
function bandAxis(img, y0, y1) {
  const key = `${imageSource(img)}|${y0}|${y1}`;
  if (axisCache.has(key)) return axisCache.get(key);
  const w = img.naturalWidth;
  const first = Math.max(0, Math.min(img.naturalHeight - 1, y0));
  const last = Math.max(first, Math.min(img.naturalHeight - 1, y1));
  const rows = last - first + 1;
  const px = imagePixels(img, first, rows);
  const step = Math.max(1, Math.floor(rows / AXIS_ROWS));
  const lum = [];
  for (let r = 0; r < rows; r += step) {
    const row = new Float32Array(w);
    for (let x = 0, i = r * w * 4; x < w; x++, i += 4) {
      row[x] = 0.3 * px[i] + 0.59 * px[i + 1] + 0.11 * px[i + 2];
    }
    lum.push(row);
  }
  let best = { axis: w / 2, error: Infinity };
  for (let a2 = Math.round(0.8 * w); a2 <= Math.round(1.2 * w); a2++) {
    const half = Math.floor(Math.min(a2 / 2, w - a2 / 2)) - 2;
    const l0 = Math.floor((a2 - 1) / 2) + 1; // left = l0 - i
    const r0 = Math.ceil((a2 + 1) / 2) - 1; // right = r0 + i
    const n = Math.max(0, Math.ceil((half - 1) / AXIS_STEP)) * lum.length;
    let sum = 0;
    for (const row of lum) {
      for (let i = 1; i < half; i += AXIS_STEP) sum += Math.abs(row[l0 - i] - row[r0 + i]);
    }
    const error = n ? sum / n : Infinity;
    if (error < best.error) best = { axis: a2 / 2, error };
  }
  axisCache.set(key, best);
  return best;
}

// ---------------------------------------------------------------------------------------------
// Axes

function measureAxes(frame, cfg, notes) {
  const axes = [{ x: frame.w / 2, label: 'stage', kind: 'stage' }];
  for (const art of cfg.art) {
    const img = frame.el.querySelector(art.sel);
    if (!img) {
      notes.push(`art ${art.sel}: no such image on the page, so no mirror axis from it`);
      continue;
    }
    if (!img.complete || !img.naturalWidth) {
      notes.push(`art ${art.sel}: the image has not loaded, so no mirror axis from it`);
      continue;
    }
    const r = toStage(frame, img.getBoundingClientRect());
    const sx = (r.x1 - r.x0) / img.naturalWidth;
    const sy = (r.y1 - r.y0) / img.naturalHeight;
    const given = Array.isArray(art.bands)
      ? art.bands.filter((b) => Array.isArray(b) && Number.isFinite(b[0]) && Number.isFinite(b[1]))
      : [];
    const bands = given.length ? given : [[0, img.naturalHeight - 1]];
    const name = String(art.sel).replace(/^\./, '');
    for (const [y0, y1] of bands) {
      let found;
      try {
        found = bandAxis(img, y0, y1);
      } catch (e) {
        notes.push(`art ${art.sel}: its pixels cannot be read, so no mirror axis from it`);
        break;
      }
      axes.push({
        x: r.x0 + found.axis * sx,
        label: `${name} ${y0}-${y1}`,
        kind: 'art',
        error: found.error,
        y0: r.y0 + y0 * sy,
        y1: r.y0 + (y1 + 1) * sy,
      });
    }
  }
  for (const x of cfg.axes) {
    if (Number.isFinite(Number(x))) axes.push({ x: Number(x), label: `axis ${x}`, kind: 'given' });
  }
  // The page's own axes come first: the controls are placed on them, and an art axis measured
  // within AXIS_DUP of one is drawn and reported but not checked again.
  const checked = [];
  const precedence = { given: 0, art: 1, stage: 2 };
  for (const axis of [...axes].sort((a, b) => precedence[a.kind] - precedence[b.kind])) {
    const wanted = axis.kind !== 'stage' || cfg.art.length === 0;
    axis.checked = wanted && !checked.some((c) => Math.abs(c.x - axis.x) <= AXIS_DUP);
    if (axis.checked) checked.push(axis);
  }
  return axes;
}

// ---------------------------------------------------------------------------------------------
// Parts

function elementText(el) {
  const text = (el instanceof HTMLElement ? el.innerText : el.textContent) || '';
  return text.replace(/\s+/g, ' ').trim();
}

function fileName(img) {
  try {
    const url = new URL(imageSource(img), location.href);
    if (url.protocol === 'data:' || url.protocol === 'blob:') return 'image';
    const path = decodeURIComponent(url.pathname);
    return path.slice(path.lastIndexOf('/') + 1) || 'image';
  } catch {
    return 'image';
  }
}

function partNameAndKind(el) {
  if (el instanceof HTMLImageElement) {
    const file = fileName(el);
    const m = KIND_ENDING.exec(file);
    const ending = m && m[1] !== file.replace(/\.[^.]*$/, '');
    return { name: file.replace(/\.[^.]*$/, ''), kind: ending ? m[1] : file };
  }
  const tag = (el.classList && el.classList[0]) || el.tagName.toLowerCase();
  const text = elementText(el);
  const name = text && text.length < NAME_TEXT_MAX ? `${tag} "${text}"` : tag;
  // An SVG drawing without a class of its own is a control's icon.
  return { name: el instanceof SVGSVGElement && !el.classList.length ? 'icon' : name, kind: tag, text: !!text };
}

// The page's labelled controls (knobs, switches, buttons), each with its box in stage px.
function controlsOf(frame) {
  return [...frame.el.querySelectorAll(CONTROL_SELECTOR)]
    .filter((el) => !el.closest('.' + LAYER_CLASS) && isVisible(el))
    .map((el) => ({ el, label: el.getAttribute('aria-label').trim(), ...toStage(frame, el.getBoundingClientRect()) }))
    .filter((c) => c.label);
}

// The control a part of art belongs to: the control holding it (a rail button's cap and icon), else
// the smallest control whose box holds the part's centre and is not much smaller than the part (a
// knob's art and ticks, a switch's art; not the rail behind the preset display).
function ownerOf(part, controls) {
  const holder = controls.find((c) => c.el.contains(part.el));
  if (holder) return holder.label;
  let best = null;
  for (const c of controls) {
    if (part.cx < c.x0 || part.cx > c.x1 || part.cy < c.y0 || part.cy > c.y1) continue;
    if (part.w > OWNER_SIZE_MAX * (c.x1 - c.x0) || part.h > OWNER_SIZE_MAX * (c.y1 - c.y0)) continue;
    const area = (c.x1 - c.x0) * (c.y1 - c.y0);
    if (!best || area < best.area) best = { label: c.label, area };
  }
  return best ? best.label : '';
}

function isVisible(el) {
  if (typeof el.checkVisibility === 'function') {
    return el.checkVisibility({ checkOpacity: false, checkVisibilityCSS: true, visibilityProperty: true });
  }
  return el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
}

function svgBox(frame, svg) {
  const b = svg.getBBox();
  const m = svg.getScreenCTM();
  if (!m) return null;
  const xs = [];
  const ys = [];
  for (const [x, y] of [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height], [b.x + b.width, b.y + b.height]]) {
    xs.push(m.a * x + m.c * y + m.e);
    ys.push(m.b * x + m.d * y + m.f);
  }
  return toStage(frame, {
    left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys),
  });
}

function imageBox(img, box) {
  if (!img.complete || !img.naturalWidth || getComputedStyle(img).transform !== 'none') return box;
  const ob = opaqueBounds(img);
  if (!ob) return box;
  const sx = (box.x1 - box.x0) / ob.w;
  const sy = (box.y1 - box.y0) / ob.h;
  return {
    x0: box.x0 + ob.x0 * sx, y0: box.y0 + ob.y0 * sy, x1: box.x0 + ob.x1 * sx, y1: box.y0 + ob.y1 * sy,
  };
}

// Anchors are recorded in the frame the page placed the element in: its offset parent.
function anchorCentre(frame, el) {
  const ax = parseFloat(el.dataset ? el.dataset.cx : NaN);
  const ay = parseFloat(el.dataset ? el.dataset.cy : NaN);
  if (!Number.isFinite(ax) || !Number.isFinite(ay)) return null;
  let host = el instanceof HTMLElement ? el.offsetParent : el.parentElement;
  if (!host || !frame.el.contains(host)) host = frame.el;
  if (host === frame.el) return { cx: ax, cy: ay };
  const r = toStage(frame, host.getBoundingClientRect());
  return { cx: r.x0 + host.clientLeft + ax, cy: r.y0 + host.clientTop + ay };
}

// The box of the layer a part lives in, or null for parts placed on the stage itself. The
// drawer slides out from behind the organ, so its box starts no higher than the organ's bottom.
function containerBox(frame, el) {
  const host = el.closest('#tray-controls, #drawer, #controls, #body');
  if (!host || !frame.el.contains(host)) return null;
  const box = toStage(frame, host.getBoundingClientRect());
  if (host.id === 'drawer' || host.id === 'tray-controls') {
    const body = document.getElementById('body');
    const organ = document.getElementById('controls') || body;
    if (body && organ) {
      const bodyTop = toStage(frame, body.getBoundingClientRect()).y0;
      box.y0 = Math.max(box.y0, bodyTop + organ.offsetHeight);
    }
  }
  return box;
}

function collectParts(frame, cfg, notes) {
  const skip = SKIP_SELECTORS.concat(cfg.skip).join(', ');
  const parts = [];
  for (const el of frame.el.querySelectorAll(PART_SELECTOR)) {
    if (el.closest('.' + LAYER_CLASS)) continue;
    if (el instanceof SVGElement && el.ownerSVGElement) continue; // only SVG roots
    if (el.matches(skip) || !isVisible(el)) continue;
    const rect = el.getBoundingClientRect();
    if (rect.width <= 1 || rect.height <= 1) {
      notes.push(`${partNameAndKind(el).name}: no size, left out`);
      continue;
    }
    if (el instanceof HTMLImageElement && el.complete && !el.naturalWidth) {
      notes.push(`${partNameAndKind(el).name}: the image has not loaded, measured by its box`);
    }
    let box = toStage(frame, rect);
    if (el instanceof HTMLImageElement) box = imageBox(el, box);
    else if (el instanceof SVGSVGElement) box = svgBox(frame, el) || box;
    const c = containerBox(frame, el);
    if (c && (box.x1 <= c.x0 || box.x0 >= c.x1 || box.y1 <= c.y0 || box.y0 >= c.y1)) continue;
    if (box.x0 >= frame.w || box.y0 >= frame.h) continue;
    const centre = anchorCentre(frame, el) || { cx: (box.x0 + box.x1) / 2, cy: (box.y0 + box.y1) / 2 };
    parts.push({
      el, ...partNameAndKind(el), ...box, w: box.x1 - box.x0, h: box.y1 - box.y0, ...centre,
    });
  }
  // Lettering names itself; art takes the name of the control it belongs to ("Mix lit", "Undo icon").
  const controls = controlsOf(frame);
  for (const part of parts) {
    const owner = part.text ? '' : ownerOf(part, controls);
    if (owner) part.name = `${owner} ${part.name}`;
    delete part.text;
  }
  return parts;
}

// ---------------------------------------------------------------------------------------------
// Analysis

const contains = (a, b) => a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1;
const inNear = (d) => Math.abs(d) > NEAR[0] && Math.abs(d) <= NEAR[1];
const twins = (a, b) => Math.abs(a.w - b.w) <= SIZE_TOL * Math.max(a.w, b.w)
  && Math.abs(a.h - b.h) <= SIZE_TOL * Math.max(a.h, b.h);

function nearMisses(parts) {
  const found = [];
  for (let i = 0; i < parts.length; i++) {
    for (let j = i + 1; j < parts.length; j++) {
      const a = parts[i];
      const b = parts[j];
      if (contains(a, b) || contains(b, a)) continue;
      const dx = b.cx - a.cx;
      const dy = b.cy - a.cy;
      if (inNear(dx) && Math.abs(dy) > NEAR_OTHER_MIN) found.push({ dir: 'x', a, b, d: dx });
      if (inNear(dy) && Math.abs(dx) > NEAR_OTHER_MIN) found.push({ dir: 'y', a, b, d: dy });
    }
  }
  return found;
}

function mirrorAbout(axis, parts) {
  const onAxis = [];
  const pairs = [];
  const left = [];
  const right = [];
  for (const p of parts) {
    const off = p.cx - axis.x;
    if (Math.abs(off) <= AXIS_ZONE) {
      if (Math.abs(off) > NEAR[0]) onAxis.push({ part: p, axis, off });
    } else (off < 0 ? left : right).push(p);
  }
  const taken = new Set();
  for (const l of left) {
    let best = null;
    for (const r of right) {
      if (taken.has(r) || !twins(l, r)) continue;
      const ex = (r.cx - axis.x) - (axis.x - l.cx);
      const ey = r.cy - l.cy;
      const score = Math.hypot(ex, ey);
      if (score < MIRROR_SCORE_MAX && (!best || score < best.score)) best = { left: l, right: r, ex, ey, score };
    }
    if (!best) continue;
    taken.add(best.right);
    const good = Math.abs(best.ex) <= NEAR[0] && Math.abs(best.ey) <= NEAR[0];
    pairs.push({ left: best.left, right: best.right, axis, ex: best.ex, ey: best.ey, good });
  }
  return { onAxis, pairs };
}

function columnsOf(parts) {
  const columns = [];
  for (const p of [...parts].sort((a, b) => a.cx - b.cx)) {
    const last = columns[columns.length - 1];
    if (last && Math.abs(p.cx - last.x) <= COLUMN_JOIN) {
      last.parts.push(p);
      last.x += (p.cx - last.x) / last.parts.length;
    } else {
      columns.push({ x: p.cx, parts: [p] });
    }
  }
  return columns.filter((c) => c.parts.length >= COLUMN_MIN);
}

function mirroredColumns(axis, columns) {
  const found = [];
  const rights = columns.filter((c) => c.x > axis.x + AXIS_ZONE);
  for (const l of columns.filter((c) => c.x < axis.x - AXIS_ZONE)) {
    let best = null;
    for (const r of rights) {
      const ex = (r.x - axis.x) - (axis.x - l.x);
      if (Math.abs(ex) < COLUMN_PAIR_MAX && (!best || Math.abs(ex) < Math.abs(best.ex))) best = { r, ex };
    }
    if (best) found.push({ left: l, right: best.r, axis, ex: best.ex, good: Math.abs(best.ex) <= NEAR[0] });
  }
  return found;
}

function unevenRhythm(parts) {
  const found = [];
  for (const [line, key, along] of [['column', 'cx', 'cy'], ['row', 'cy', 'cx']]) {
    const groups = new Map();
    for (const p of parts) {
      const id = `${p.kind}\u0000${Math.round(p[key] / RHYTHM_CELL)}`;
      if (!groups.has(id)) groups.set(id, []);
      groups.get(id).push(p);
    }
    for (const group of groups.values()) {
      if (group.length < 3) continue;
      group.sort((a, b) => a[along] - b[along]);
      const gaps = group.slice(1).map((p, i) => p[along] - group[i][along]);
      const limit = RHYTHM_SPLIT * Math.min(...gaps);
      let run = [];
      const close = () => {
        if (run.length >= 2 && Math.max(...run) - Math.min(...run) > RHYTHM_TOL) {
          found.push({ kind: group[0].kind, line, gaps: run });
        }
        run = [];
      };
      for (const g of gaps) {
        if (g > limit) close();
        else run.push(g);
      }
      close();
    }
  }
  return found;
}

function analyse() {
  const frame = stageFrame();
  if (!frame) return { frame: null, notes: [], axes: [], parts: [], onAxis: [], pairs: [], columns: [], misses: [], rhythm: [] };
  const cfg = config();
  const notes = [];
  const axes = measureAxes(frame, cfg, notes);
  const parts = collectParts(frame, cfg, notes);
  const columns = columnsOf(parts);
  const result = { frame, notes, axes, parts, onAxis: [], pairs: [], columns: [], misses: nearMisses(parts), rhythm: unevenRhythm(parts) };
  for (const axis of axes.filter((a) => a.checked)) {
    const { onAxis, pairs } = mirrorAbout(axis, parts);
    result.onAxis.push(...onAxis);
    result.pairs.push(...pairs);
    result.columns.push(...mirroredColumns(axis, columns));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Drawing

function svgEl(tag, attrs = {}, text) {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  if (text !== undefined) el.textContent = text;
  return el;
}

const lettering = (x, y, text, fill) => svgEl('text', {
  x, y, fill, stroke: '#000', 'stroke-width': 3, 'paint-order': 'stroke', 'stroke-linejoin': 'round',
}, text);

// A part's name on the picture: small, at the top left inside its box.
const nameTag = (x, y, text) => svgEl('text', {
  x, y, fill: 'rgba(255, 255, 255, .85)', stroke: '#000', 'stroke-width': 2.5, 'paint-order': 'stroke',
  'stroke-linejoin': 'round', 'font-size': NAME_TAG_PX, class: 'part-name',
}, text);

function ensureLayer(frame) {
  let layer = state.layer;
  if (!layer || layer.parentNode !== frame.el) {
    layer = svgEl('svg', { class: LAYER_CLASS, 'aria-hidden': 'true' });
    Object.assign(layer.style, {
      position: 'absolute', left: '0', top: '0', zIndex: '2147483647', pointerEvents: 'none',
      overflow: 'visible', font: '11px monospace',
    });
    frame.el.appendChild(layer);
    state.layer = layer;
  }
  layer.setAttribute('width', frame.w);
  layer.setAttribute('height', frame.h);
  layer.setAttribute('viewBox', `0 0 ${frame.w} ${frame.h}`);
  return layer;
}

function gridPath(w, h, every, skip) {
  let d = '';
  for (let x = every; x < w; x += every) if (!skip || x % skip) d += `M${x} 0V${h}`;
  for (let y = every; y < h; y += every) if (!skip || y % skip) d += `M0 ${y}H${w}`;
  return d;
}

function render(a) {
  const { frame } = a;
  const layer = ensureLayer(frame);
  layer.style.display = state.shown ? '' : 'none';
  if (!state.shown) return;
  const { w, h } = frame;
  const out = [
    svgEl('path', { d: gridPath(w, h, GRID, GRID_MAJOR), stroke: `rgba(${COLOURS.grid}, .10)`, 'stroke-width': 1 }),
    svgEl('path', { d: gridPath(w, h, GRID_MAJOR, 0), stroke: `rgba(${COLOURS.grid}, .28)`, 'stroke-width': 1 }),
  ];
  for (const axis of a.axes) {
    const colour = COLOURS[axis.kind];
    const y0 = axis.kind === 'art' ? axis.y0 : 0;
    const y1 = axis.kind === 'art' ? axis.y1 : h;
    out.push(svgEl('line', {
      x1: axis.x, y1: y0, x2: axis.x, y2: y1, stroke: colour, 'stroke-width': 1,
      ...(axis.kind === 'stage' ? { 'stroke-dasharray': '6 4' } : {}),
    }));
    out.push(lettering(axis.x + 4, y0 + 12, `${axis.label} x=${num(axis.x)}`, colour));
  }
  for (const p of a.parts) {
    out.push(svgEl('rect', {
      x: p.x0, y: p.y0, width: p.w, height: p.h, fill: 'none',
      stroke: 'rgba(255, 255, 255, .55)', 'stroke-width': 1, 'stroke-dasharray': '3 3',
    }));
    out.push(svgEl('path', { d: `M${p.cx - 5} ${p.cy}h10M${p.cx} ${p.cy - 5}v10`, stroke: '#fff', 'stroke-width': 1 }));
    out.push(nameTag(p.x0 + 2, p.y0 + 9, p.name));
  }
  for (const m of a.misses) {
    out.push(svgEl('line', { x1: m.a.cx, y1: m.a.cy, x2: m.b.cx, y2: m.b.cy, stroke: COLOURS.miss, 'stroke-width': 1.5 }));
    out.push(lettering((m.a.cx + m.b.cx) / 2 + 4, (m.a.cy + m.b.cy) / 2 - 4, `${m.dir} ${signed(m.d)}`, COLOURS.miss));
  }
  for (const pr of a.pairs) {
    const x = 2 * pr.axis.x - pr.right.cx;
    const colour = pr.good ? COLOURS.good : COLOURS.miss;
    out.push(svgEl('circle', { cx: x, cy: pr.right.cy, r: 4, fill: 'none', stroke: colour, 'stroke-width': 1.5 }));
    if (!pr.good) out.push(lettering(x + 6, pr.right.cy - 6, `mirror x ${signed(pr.ex)} y ${signed(pr.ey)}`, colour));
  }
  for (const o of a.onAxis) {
    out.push(lettering(o.part.cx + 6, o.part.cy + 14, `axis ${signed(o.off)}`, COLOURS[o.axis.kind]));
  }
  layer.replaceChildren(...out);
}

// ---------------------------------------------------------------------------------------------
// Report and data

function reportText(a) {
  const lines = [];
  const section = (title, items) => {
    lines.push(title);
    if (!items.length) lines.push('  none');
    for (const item of items) lines.push('  ' + item);
  };
  const mark = (good) => (good ? '✓' : '✗');
  if (a.notes.length) section('NOT MEASURED', a.notes);
  section('AXES', a.axes.map((x) => `${x.label.padEnd(26)} x=${num(x.x)}`
    + (x.kind === 'art' ? ` (mirror error ${x.error.toFixed(2)})` : '')));
  section('ON-AXIS PARTS OFF CENTRE', a.onAxis.map((o) =>
    `${o.part.name} is ${signed(o.off)} px from ${o.axis.label} (${num(o.axis.x)})`));
  section('MIRROR PAIRS (x error = right distance - left distance, y error = right.cy - left.cy)',
    a.pairs.map((p) => `${mark(p.good)} ${p.left.name} | ${p.right.name} about ${p.axis.label}: `
      + `x ${signed(p.ex)}, y ${signed(p.ey)}`));
  section('MIRRORED COLUMNS (3+ parts sharing a centre x)', a.columns.map((c) =>
    `${mark(c.good)} x=${num(c.left.x)} (${c.left.parts.length}) | x=${num(c.right.x)} (${c.right.parts.length})`
    + ` about ${c.axis.label}: ${signed(c.ex)}`));
  section('NEAR MISSES (1-8 px apart)', a.misses.map((m) => {
    const c = m.dir === 'x' ? 'cx' : 'cy';
    return `centre ${m.dir} ${m.a.name} (${num(m.a[c])}) | ${m.b.name} (${num(m.b[c])}): ${signed(m.d)}`;
  }));
  section('UNEVEN RHYTHM', a.rhythm.map((r) =>
    `${r.gaps.length + 1}× ${r.kind} ${r.line} gaps ${r.gaps.map(num).join(' ')}`));
  return lines.join('\n');
}

function draw() {
  state.analysis = analyse();
  if (state.analysis.frame) render(state.analysis);
}

function current() {
  if (!state.analysis) draw();
  return state.analysis;
}

function report() {
  const a = current();
  return a.frame ? reportText(a) : 'vesk-align: the page has no #stage element';
}

function data() {
  const a = current();
  return {
    axes: a.axes.map((x) => ({
      x: round2(x.x), label: x.label, kind: x.kind, checked: x.checked,
      ...(x.kind === 'art' ? { error: round2(x.error), y0: round2(x.y0), y1: round2(x.y1) } : {}),
    })),
    parts: a.parts.map((p) => ({
      name: p.name,
      kind: p.kind,
      box: { x0: round2(p.x0), y0: round2(p.y0), x1: round2(p.x1), y1: round2(p.y1) },
      cx: round2(p.cx),
      cy: round2(p.cy),
    })),
  };
}

function toggle() {
  state.shown = !state.shown;
  draw();
}

// ---------------------------------------------------------------------------------------------
// Start-up, redraws and keys

function scheduleDraw() {
  clearTimeout(state.timer);
  state.timer = setTimeout(draw, REDRAW_MS);
}

function watch() {
  draw();
  window.addEventListener('resize', scheduleDraw);
  const stageEl = document.getElementById('stage');
  if (stageEl) {
    const outside = (el) => !(el && el.closest && el.closest('.' + LAYER_CLASS));
    new MutationObserver((records) => {
      if (records.some((r) => outside(r.target))) scheduleDraw();
    }).observe(stageEl, { subtree: true, attributes: true, attributeFilter: ['src', 'class'] });
    // A slide that outlasts the redraw delay on a busy machine is measured again where it stops.
    stageEl.addEventListener('transitionend', (e) => { if (outside(e.target)) scheduleDraw(); });
  }
  new MutationObserver(scheduleDraw).observe(document.body, { attributes: true, attributeFilter: ['class'] });
}

function waitForPage() {
  if (document.body && document.body.classList.contains('loaded')) watch();
  else setTimeout(waitForPage, POLL_MS);
}

function isTextField(el) {
  if (!el) return false;
  if (el.isContentEditable || el.tagName === 'TEXTAREA') return true;
  return el.tagName === 'INPUT' && TEXT_INPUTS.has((el.getAttribute('type') || '').toLowerCase());
}

window.addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.metaKey || e.altKey || isTextField(document.activeElement)) return;
  if (e.key === 'g' || e.key === 'G') toggle();
  else if (e.key === 'r' || e.key === 'R') console.log(report());
});

window.veskAlign = { draw, report, data, toggle };
waitForPage();
