// Lit rotors in Chromium: placement, the colour × gain rendering, turning under a fixed light,
// coalesced redraws, canvas sizes and load failures.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServer } from '../support/browser.mjs';
import { encodePng, frames } from './look-support.mjs';

const KNOB = '/orlune/web/assets/knob';
const MARKER = '/fixture-art/marker';
const M = 64;

// Synthetic pair, 64 × 64: colour red (120, 0, 0) on the top half and blue (0, 0, 120) on the
// bottom; light 150 on the upper-left quadrant, 50 on the lower-right, 100 elsewhere.
function markerPair() {
  const albedo = new Uint8Array(M * M * 4);
  const light = new Uint8Array(M * M);
  for (let y = 0; y < M; y++) {
    for (let x = 0; x < M; x++) {
      const i = y * M + x;
      albedo.set(y < M / 2 ? [120, 0, 0, 255] : [0, 0, 120, 255], i * 4);
      light[i] = x < M / 2 && y < M / 2 ? 150 : x >= M / 2 && y >= M / 2 ? 50 : 100;
    }
  }
  return { albedo: encodePng(M, M, 4, albedo), light: encodePng(M, M, 1, light) };
}

let server;
let browser;
let page;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const pair = markerPair();
  await browser.context.route('**/fixture-art/**', (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === MARKER + '-albedo.webp') return route.fulfill({ body: pair.albedo, contentType: 'image/png' });
    if (path === MARKER + '-light.png') return route.fulfill({ body: pair.light, contentType: 'image/png' });
    if (path === '/fixture-art/broken-albedo.webp') return route.fulfill({ body: pair.albedo, contentType: 'image/png' });
    if (path === '/fixture-art/broken-light.png') return route.fulfill({ body: 'not an image', contentType: 'image/png' });
    return route.fulfill({ status: 404, body: 'not found' });
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

beforeEach(async () => {
  await page?.close();
  page = await browser.newPage();
  await page.goto(server.url + '/tests/web/look/fixtures/lit.html');
  await page.waitForFunction(() => window.litLoaded === true);
});

/** Creates a rotor in #host; returns its index in window.ROTORS. */
async function rotor(base, opts) {
  return page.evaluate(async ({ base, opts }) => {
    window.ROTORS ??= [];
    const r = await window.litRotor(document.getElementById('host'), base, opts);
    window.ROTORS.push(r);
    return window.ROTORS.length - 1;
  }, { base, opts });
}

/** RGBA of canvas pixels [x, y] of rotor k. */
async function pixels(k, points) {
  return page.evaluate(({ k, points }) => {
    const c = window.ROTORS[k].el;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    return points.map(([x, y]) => Array.from(d.subarray((y * c.width + x) * 4, (y * c.width + x) * 4 + 4)));
  }, { k, points });
}

const redraws = (k) => page.evaluate((k) => window.PUTS.get(window.ROTORS[k].el) || 0, k);

describe('litRotor', () => {
  test('appends its canvas at once, before the art loads, placed and classed as asked', async () => {
    const r = await page.evaluate((base) => {
      const host = document.getElementById('host');
      const pending = window.litRotor(host, base, { cx: 320.5, cy: 684, size: 136 / 0.9847, cls: 'knob-img' });
      const c = host.lastElementChild;
      const seen = {
        tag: c.tagName, cls: c.className, w: c.width, h: c.height,
        left: c.style.left, top: c.style.top, width: c.style.width, height: c.style.height,
        pointer: getComputedStyle(c).pointerEvents, position: getComputedStyle(c).position,
        cx: c.dataset.cx, cy: c.dataset.cy,
      };
      return pending.then((res) => ({ ...seen, same: res.el === c }));
    }, KNOB);
    const size = 136 / 0.9847;
    const box = { left: 320.5 - size / 2, top: 684 - size / 2, width: size, height: size };
    for (const [key, want] of Object.entries(box)) {
      assert.ok(Math.abs(parseFloat(r[key]) - want) < 0.001, `${key} ${r[key]}, want ${want}`);
      delete r[key];
    }
    assert.deepEqual(r, {
      tag: 'CANVAS', cls: 'lit knob-img', w: 277, h: 277,
      pointer: 'none', position: 'absolute', cx: '320.5', cy: '684', same: true,
    });
  });

  test('canvas size is min(512, ceil(size × density))', async () => {
    const cases = [
      [{ size: 300 }, 512],
      [{ size: 300, density: 1 }, 300],
      [{ size: 56 / 0.9847 }, 114],
      [{ size: 136 / 0.9847, density: 1.5 }, 208],
    ];
    for (const [opts, n] of cases) {
      const k = await rotor(MARKER, { cx: 100, cy: 100, ...opts });
      const w = await page.evaluate((k) => [window.ROTORS[k].el.width, window.ROTORS[k].el.height], k);
      assert.deepEqual(w, [n, n], JSON.stringify(opts));
    }
  });

  test('at 0° the canvas equals the colour image times the gain map', async () => {
    const size = 136 / 0.9847;
    const k = await rotor(KNOB, { cx: 200, cy: 200, size });
    const r = await page.evaluate(async ({ k, base }) => {
      const c = window.ROTORS[k].el;
      const n = c.width;
      const read = async (src) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
        ctx.canvas.width = ctx.canvas.height = n;
        ctx.imageSmoothingQuality = 'high';
        ctx.drawImage(img, 0, 0, n, n);
        return ctx.getImageData(0, 0, n, n).data;
      };
      const A = await read(base + '-albedo.webp');
      const L = await read(base + '-light.png');
      const out = c.getContext('2d').getImageData(0, 0, n, n).data;
      let checked = 0, worst = 0, lastEdge = 0;
      for (let y = 0; y < n - 1; y += 3) {
        for (let x = 0; x < n - 1; x += 3) {
          const i = (y * n + x) * 4;
          worst = Math.max(worst, Math.abs(out[i + 3] - A[i + 3]));
          if (A[i + 3] !== 255) continue;
          for (let ch = 0; ch < 3; ch++) {
            const want = Math.min(255, A[i + ch] * L[i] * 0.01);
            worst = Math.max(worst, Math.abs(out[i + ch] - want));
          }
          checked++;
        }
      }
      // The sampler needs a right and lower neighbour: the last column and row are empty.
      for (let t = 0; t < n; t++) {
        lastEdge = Math.max(lastEdge, out[(t * n + n - 1) * 4 + 3], out[((n - 1) * n + t) * 4 + 3]);
      }
      return { checked, worst, lastEdge };
    }, { k, base: KNOB });
    assert.ok(r.checked > 2000, `checked ${r.checked} opaque pixels`);
    assert.ok(r.worst <= 1, `largest difference ${r.worst}`);
    assert.equal(r.lastEdge, 0);
  });

  test('at 90° the colour image turns clockwise while the highlight stays upper left', async () => {
    const k = await rotor(MARKER, { cx: 100, cy: 100, size: 32 });
    const at = [[16, 16], [48, 16], [16, 48], [48, 48]]; // UL, UR, LL, LR
    assert.deepEqual(await pixels(k, at), [
      [180, 0, 0, 255], [120, 0, 0, 255], [0, 0, 120, 255], [0, 0, 60, 255],
    ]);
    await page.evaluate((k) => window.ROTORS[k].set(90), k);
    await frames(page);
    // The top (red) now faces right; the gain map has not moved.
    assert.deepEqual(await pixels(k, at), [
      [0, 0, 180, 255], [120, 0, 0, 255], [0, 0, 120, 255], [60, 0, 0, 255],
    ]);
  });

  test('setting the same angle again does not redraw', async () => {
    const k = await rotor(MARKER, { cx: 100, cy: 100, size: 32 });
    assert.equal(await redraws(k), 1, 'drawn once at creation');
    await page.evaluate((k) => window.ROTORS[k].set(0), k);
    await frames(page);
    assert.equal(await redraws(k), 1, '0° is what is shown');
    await page.evaluate((k) => window.ROTORS[k].set(30), k);
    await frames(page);
    assert.equal(await redraws(k), 2);
    await page.evaluate((k) => window.ROTORS[k].set(30), k);
    await frames(page, 3);
    assert.equal(await redraws(k), 2);
  });

  test('ten sets within one frame draw once, at the last angle', async () => {
    const a = await rotor(KNOB, { cx: 100, cy: 100, size: 100 });
    const b = await rotor(KNOB, { cx: 300, cy: 100, size: 100 });
    await page.evaluate(([a, b]) => {
      for (let i = 1; i <= 10; i++) window.ROTORS[a].set(i * 13);
      window.ROTORS[b].set(130);
    }, [a, b]);
    await frames(page, 3);
    assert.equal(await redraws(a), 2);
    const same = await page.evaluate(([a, b]) => {
      const data = (k) => {
        const c = window.ROTORS[k].el;
        return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      };
      const da = data(a), db = data(b);
      return da.length === db.length && da.every((v, i) => v === db[i]);
    }, [a, b]);
    assert.ok(same, 'the drawing equals a rotor set once to 130°');
  });

  test('a missing or undecodable image rejects with its path and leaves an empty canvas', async () => {
    const cases = [
      ['/fixture-art/missing', '/fixture-art/missing-albedo.webp'],
      ['/fixture-art/broken', '/fixture-art/broken-light.png'],
    ];
    for (const [base, path] of cases) {
      const r = await page.evaluate(async (base) => {
        const host = document.getElementById('host');
        const before = host.children.length;
        try {
          await window.litRotor(host, base, { cx: 50, cy: 50, size: 40 });
          return { ok: true };
        } catch (e) {
          const c = host.lastElementChild;
          const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          return {
            ok: false, message: e.message, added: host.children.length - before,
            inPlace: c.tagName === 'CANVAS' && c.isConnected, empty: d.every((v) => v === 0),
          };
        }
      }, base);
      assert.deepEqual(r, { ok: false, message: 'vesk-lit: cannot load ' + path, added: 1, inPlace: true, empty: true });
    }
    // The page keeps working: a good rotor still draws after the failures.
    const k = await rotor(MARKER, { cx: 100, cy: 100, size: 32 });
    assert.deepEqual(await pixels(k, [[16, 16]]), [[180, 0, 0, 255]]);
    assert.deepEqual(page.errors, []);
  });
});
