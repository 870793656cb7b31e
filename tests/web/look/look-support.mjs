// Helpers for the look tests: a tiny PNG codec (8-bit grey and RGBA, no interlace) for exact
// bytes in node, and in-page image analysis through canvas pixel access.
import { deflateSync, inflateSync } from 'node:zlib';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT } from '../support/browser.mjs';

export const ARTIFACTS = join(REPO_ROOT, 'test-artifacts', 'look');
mkdirSync(ARTIFACTS, { recursive: true });

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** Encodes w × h pixels (channels 1 = grey, 4 = RGBA) as a PNG buffer. */
export function encodePng(w, h, channels, pixels) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = channels === 1 ? 0 : 6;
  const raw = Buffer.alloc(h * (1 + w * channels));
  for (let y = 0; y < h; y++) {
    raw[y * (1 + w * channels)] = 0;
    for (let i = 0; i < w * channels; i++) raw[y * (1 + w * channels) + 1 + i] = pixels[y * w * channels + i];
  }
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Decodes an 8-bit, non-interlaced PNG; returns {width, height, colorType, channels, data}. */
export function decodePng(buf) {
  let pos = 8;
  let width = 0, height = 0, colorType = 0, depth = 0, interlace = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      depth = data[8];
      colorType = data[9];
      interlace = data[12];
    } else if (type === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  if (depth !== 8 || interlace) throw new Error('unsupported PNG');
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colorType];
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const data = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? data[y * stride + x - channels] : 0;
      const b = y > 0 ? data[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? data[(y - 1) * stride + x - channels] : 0;
      let p;
      if (f === 0) p = 0;
      else if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else {
        const q = a + b - c;
        const pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      data[y * stride + x] = (v + p) & 0xff;
    }
  }
  return { width, height, colorType, channels, data };
}

/**
 * Decodes `url` in the page (no colour conversion, straight alpha) and answers questions about
 * it there, so megapixel images never cross to node. Returns {w, h, bounds(level), px: [...]}:
 * bounds are the first and last columns and rows whose alpha exceeds `level`; px the RGBA of
 * the requested [x, y] points.
 */
export async function inspectImage(page, url, { points = [], level = 0, border = false } = {}) {
  return page.evaluate(async ({ url, points, level, border }) => {
    const blob = await (await fetch(url)).blob();
    const bmp = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const w = bmp.width, h = bmp.height;
    const canvas = new OffscreenCanvas(w, h);
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    ctx.drawImage(bmp, 0, 0);
    const d = ctx.getImageData(0, 0, w, h).data;
    let x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (d[(y * w + x) * 4 + 3] > level) {
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
        }
      }
    }
    let borderMax = 0;
    if (border) {
      for (let x = 0; x < w; x++) borderMax = Math.max(borderMax, d[x * 4 + 3], d[((h - 1) * w + x) * 4 + 3]);
      for (let y = 0; y < h; y++) borderMax = Math.max(borderMax, d[y * w * 4 + 3], d[(y * w + w - 1) * 4 + 3]);
    }
    const px = points.map(([x, y]) => Array.from(d.subarray((y * w + x) * 4, (y * w + x) * 4 + 4)));
    return { w, h, bounds: { x0, x1, y0, y1 }, borderMax, px };
  }, { url, points, level, border });
}

/** Cream enamel (panels, fields, door face): light, warm, not saturated (soft shading allowed). */
export function isCream([r, g, b, a]) {
  return a === 255 && r > 185 && g > 170 && b > 120 && r - b >= 12 && r - b < 90;
}

/** Navy enamel: dark and blue. */
export function isNavy([r, g, b, a]) {
  return a === 255 && b > r + 15 && b < 160 && r < 80;
}

/** Jewel glass: saturated colour. */
export function isJewel([r, g, b, a]) {
  return a === 255 && Math.max(r, g, b) - Math.min(r, g, b) > 60;
}

export function luminance([r, g, b]) {
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Waits n animation frames in the page. */
export async function frames(page, n = 2) {
  await page.evaluate((n) => new Promise((ok) => {
    const step = (k) => (k ? requestAnimationFrame(() => step(k - 1)) : ok());
    step(n);
  }), n);
}
