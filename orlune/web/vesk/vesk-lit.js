// Lit rotors: a knob photograph that really turns while its lighting stays with the room.
//
// The art comes as a pair beside base path b: b + "-albedo.webp" (the material as flat colour,
// with alpha) and b + "-light.png" (grey gain map, byte = gain × 100). Each frame the colour
// image is turned by the angle and multiplied, pixel by pixel, by the gain map, which does not
// turn. Usage:
//
//   const { el, set } = await litRotor(parent, 'assets/knob', { cx, cy, size, cls, density });
//   set(45);   // degrees, clockwise on screen; redrawn once in the next animation frame
//
// Both images of a pair load once per page; rotors of the same canvas size share the scaled
// pixels, and a redraw allocates nothing.

const MAX_CANVAS = 512;

/** base path -> promise of { albedo, light } images. */
const sources = new Map();
/** base + "@" + N -> { A: RGBA bytes of the colour image at N × N, G: N × N gains }. */
const scaled = new Map();

function loadImage(path) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('vesk-lit: cannot load ' + path));
    img.src = path;
  });
}

function loadPair(base) {
  let pair = sources.get(base);
  if (!pair) {
    // Both load at once; when both fail, the colour image is the one reported, whichever
    // failure the browser gets to first.
    pair = Promise.allSettled([loadImage(base + '-albedo.webp'), loadImage(base + '-light.png')])
      .then(([albedo, light]) => {
        for (const r of [albedo, light]) if (r.status === 'rejected') throw r.reason;
        return { albedo: albedo.value, light: light.value };
      });
    sources.set(base, pair);
  }
  return pair;
}

function readPixels(img, n) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = n;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(img, 0, 0, n, n);
  return ctx.getImageData(0, 0, n, n).data;
}

function scaledPixels(base, n, pair) {
  const key = base + '@' + n;
  let px = scaled.get(key);
  if (!px) {
    const A = readPixels(pair.albedo, n);
    const light = readPixels(pair.light, n);
    const G = new Float32Array(n * n);
    for (let i = 0; i < n * n; i++) G[i] = light[i * 4] * 0.01;
    px = { A, G };
    scaled.set(key, px);
  }
  return px;
}

// Turns the colour image by `deg` about the canvas centre, multiplies red, green and blue by the
// fixed gain at each output pixel, and writes the result to the canvas.
function render(r, deg) {
  const { n, A, G, out } = r;
  const c = (n - 1) / 2;
  const t = (-deg * Math.PI) / 180;
  const co = Math.cos(t);
  const si = Math.sin(t);
  const last = n - 1;
  let o = 0;
  for (let y = 0; y < n; y++) {
    let sx = c + (0 - c) * co - (y - c) * si;
    let sy = c + (0 - c) * si + (y - c) * co;
    for (let x = 0; x < n; x++, o += 4, sx += co, sy += si) {
      const x0 = Math.floor(sx);
      const y0 = Math.floor(sy);
      if (x0 < 0 || y0 < 0 || x0 >= last || y0 >= last) {
        out[o] = out[o + 1] = out[o + 2] = out[o + 3] = 0;
        continue;
      }
      const fx = sx - x0;
      const fy = sy - y0;
      const w00 = (1 - fx) * (1 - fy);
      const w10 = fx * (1 - fy);
      const w01 = (1 - fx) * fy;
      const w11 = fx * fy;
      const i00 = (y0 * n + x0) * 4;
      const i10 = i00 + 4;
      const i01 = i00 + n * 4;
      const i11 = i01 + 4;
      const g = G[o >> 2];
      out[o] = (A[i00] * w00 + A[i10] * w10 + A[i01] * w01 + A[i11] * w11) * g;
      out[o + 1] = (A[i00 + 1] * w00 + A[i10 + 1] * w10 + A[i01 + 1] * w01 + A[i11 + 1] * w11) * g;
      out[o + 2] = (A[i00 + 2] * w00 + A[i10 + 2] * w10 + A[i01 + 2] * w01 + A[i11 + 2] * w11) * g;
      out[o + 3] = A[i00 + 3] * w00 + A[i10 + 3] * w10 + A[i01 + 3] * w01 + A[i11 + 3] * w11;
    }
  }
  r.ctx.putImageData(r.image, 0, 0);
  r.drawn = deg;
}

/**
 * Creates a lit rotor in `parent`, centred on (cx, cy) parent px and `size` px across, drawn
 * on a canvas of min(512, ceil(size × density)) pixels. The canvas is appended at once; the
 * promise resolves to { el, set(deg) } once the art pair has loaded and the rotor is drawn at
 * 0°, or rejects with "vesk-lit: cannot load <path>" (the empty canvas stays in place).
 */
export async function litRotor(parent, base, { cx, cy, size, cls = '', density = 2 }) {
  const n = Math.min(MAX_CANVAS, Math.ceil(size * density));
  const el = document.createElement('canvas');
  el.width = el.height = n;
  el.className = cls ? 'lit ' + cls : 'lit';
  Object.assign(el.style, {
    position: 'absolute',
    left: cx - size / 2 + 'px',
    top: cy - size / 2 + 'px',
    width: size + 'px',
    height: size + 'px',
    pointerEvents: 'none',
  });
  el.dataset.cx = String(cx);
  el.dataset.cy = String(cy);
  parent.appendChild(el);

  const pair = await loadPair(base);
  const { A, G } = scaledPixels(base, n, pair);
  const ctx = el.getContext('2d');
  const out = new Uint8ClampedArray(n * n * 4);
  const r = { n, A, G, out, ctx, image: new ImageData(out, n, n), angle: 0, drawn: null, queued: false };
  render(r, 0);

  const frame = () => {
    r.queued = false;
    if (r.angle !== r.drawn) render(r, r.angle);
  };
  const set = (deg) => {
    r.angle = deg;
    if (!r.queued) {
      r.queued = true;
      requestAnimationFrame(frame);
    }
  };
  return { el, set };
}
