// The assembled face: chassis with knobs drawn by lit rotors at several angles, the open drawer,
// the rail and the switches, screenshotted for review into test-artifacts/look/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, startServer } from '../support/browser.mjs';
import { ARTIFACTS, luminance } from './look-support.mjs';

const OFF = 148;

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser({ viewport: { width: 1536, height: 1502 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function assemble(query = '') {
  const page = await browser.newPage();
  await page.goto(server.url + '/tests/web/look/fixtures/assembled.html' + query);
  const summary = await page.evaluate(() => window.ASSEMBLED);
  await page.waitForFunction(() => getComputedStyle(document.body).opacity === '1');
  await page.waitForTimeout(300);
  return { page, summary };
}

/** Mean RGB of a screenshot region, and the RGB at points, read in the page. */
async function sample(page, png, { points = [], box = null }) {
  return page.evaluate(async ({ b64, points, box }) => {
    const bmp = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
    ctx.drawImage(bmp, 0, 0);
    const px = points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
    let mean = null;
    if (box) {
      const d = ctx.getImageData(box[0], box[1], box[2], box[3]).data;
      const s = [0, 0, 0];
      for (let i = 0; i < d.length; i += 4) for (let k = 0; k < 3; k++) s[k] += d[i + k];
      mean = s.map((v) => v / (d.length / 4));
    }
    return { px, mean };
  }, { b64: png.toString('base64'), points, box });
}

const GLASS = [640, OFF + 180, 260, 150];
const KNOBS = [320.5, 497, 684.5, 860.5, 1046, 1217.5].map((x) => [Math.round(x + 30), OFF + 684 - 30]);

describe('assembled art', () => {
  test('every image decodes and every knob is drawn by its lit rotor', async () => {
    const { page, summary } = await assemble();
    assert.deepEqual(summary, { images: '17/17', rotors: '24/24', errors: [] });
    const shot = await page.screenshot({ path: join(ARTIFACTS, 'assembled.png') });
    await page.screenshot({ path: join(ARTIFACTS, 'assembled-organ.png'), clip: { x: 120, y: 0, width: 1300, height: OFF + 990 } });
    await page.screenshot({ path: join(ARTIFACTS, 'assembled-drawer.png'), clip: { x: 130, y: OFF + 960, width: 1280, height: 400 } });
    const { px } = await sample(page, shot, { points: KNOBS });
    // Brass over the cream panels: warm, mid-bright, clearly more red than blue.
    px.forEach((p, i) => assert.ok(p[0] - p[2] > 60 && p[0] > 110, `brass knob ${i} at ${KNOBS[i]}: ${p}`));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('bypassed, the window goes dark and the lettering dims', async () => {
    const { page } = await assemble();
    const a = await sample(page, await page.screenshot(), { box: GLASS });
    await page.evaluate(() => document.body.classList.add('bypassed'));
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.window-off')).opacity === '1');
    const shot = await page.screenshot({ path: join(ARTIFACTS, 'assembled-bypassed.png') });
    const b = await sample(page, shot, { box: GLASS });
    assert.ok(luminance(b.mean) < luminance(a.mean) * 0.5, `glass ${luminance(a.mean)} → ${luminance(b.mean)}`);
    await page.close();
  });

  test('a knob whose art is missing stays empty while the rest of the face works', async () => {
    const { page, summary } = await assemble('?broken=1');
    assert.deepEqual(summary, {
      images: '17/17', rotors: '23/24', errors: ['vesk-lit: cannot load /missing/knob-albedo.webp'],
    });
    const shot = await page.screenshot({ path: join(ARTIFACTS, 'assembled-broken-knob.png') });
    const { px } = await sample(page, shot, { points: KNOBS });
    px.forEach((p, i) => {
      const brass = p[0] - p[2] > 60 && p[0] > 110;
      assert.equal(brass, i !== 2, `knob ${i}: ${p}`);
    });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
