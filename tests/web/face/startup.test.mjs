// Start-up of the real page: the "ready" line, every parameter's control, what a missing knob
// art, image or font leaves behind, label fitting under other lettering, and screenshots of the
// whole face for review.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ARTIFACTS, OFF, VIEW_CLOSED, VIEW_OPEN, fitReport, paramValue, relayEvents, setup } from './face-support.mjs';

const READY = /^\[veskLog\] ready (\d+)x(\d+) dpr=1 images=(\d+)\/(\d+) lit=(\d+)\/(\d+) font=(true|false) presets=(\d+)\+(\d+)$/;

let env;

before(async () => {
  env = await setup();
});

after(async () => {
  await env.close();
});

function readyLine(page) {
  const lines = page.logs.filter((l) => l.startsWith('[veskLog] ready '));
  assert.equal(lines.length, 1, page.logs.join('\n'));
  const m = READY.exec(lines[0]);
  assert.ok(m, lines[0]);
  const [, w, h, loaded, images, lit, rotors, font, factory, user] = m;
  return { w: +w, h: +h, loaded: +loaded, images: +images, lit: +lit, rotors: +rotors, font, presets: `${factory}+${user}` };
}

const veskErrors = (page) => page.logs.filter((l) => l.startsWith('[veskLog] error'));

// Turns the Mix knob by a drag and reports its value before and after, and its label while held.
async function dragMix(page) {
  const before = await paramValue(page, 'mix');
  const r = await page.locator('.knob[aria-label="Mix"]').boundingBox();
  const c = { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  await page.mouse.move(c.x + 40, c.y, { steps: 2 });
  const label = await page.evaluate(() => document.querySelector('.knob[aria-label="Mix"]')
    .previousElementSibling.previousElementSibling.previousElementSibling.previousElementSibling.textContent);
  await page.mouse.up();
  await page.mouse.move(5, 5);
  return { before, after: await paramValue(page, 'mix'), label };
}

describe('start-up', () => {
  test('logs one "ready" line and fades in, with a control for each of the 27 parameters', async () => {
    const page = await env.open();
    const r = readyLine(page);
    const images = await page.evaluate(() => document.images.length);
    assert.deepEqual(r, {
      w: VIEW_CLOSED.width, h: VIEW_CLOSED.height, loaded: images, images, lit: 24, rotors: 24, font: 'true', presets: '25+0',
    });
    assert.deepEqual(veskErrors(page), []);
    await page.waitForFunction(() => getComputedStyle(document.body).opacity === '1');

    const controls = await page.evaluate(() => {
      const P = window.VESK_PARAMS;
      const named = (sel, name) => document.querySelectorAll(`${sel}[aria-label="${name}"]`).length;
      return {
        sliders: Object.entries(P.sliders).filter(([, s]) => named('.knob', s.name) !== 1).map(([id]) => id),
        knobs: document.querySelectorAll('.knob').length,
        switches: [named('.window-hit', 'Power'), named('.freeze-hit', 'Freeze'), named('.routing-hit', 'Routing')],
        ids: [...Object.keys(P.sliders), ...Object.keys(P.toggles), ...Object.keys(P.combos)].length,
      };
    });
    assert.deepEqual(controls, { sliders: [], knobs: 24, switches: [1, 1, 1], ids: 27 });
    // The start-up itself changes no parameter.
    const edits = await page.evaluate(() => window.SENT.filter((s) => s.id !== '__juce__invoke'
      && s.payload?.eventType !== 'requestInitialUpdate').length);
    assert.equal(edits, 0);
    assert.deepEqual(page.errors, []);
  });
});

describe('missing art and fonts, wide lettering', () => {
  test('without the knob art each knob logs its failure and still turns', async () => {
    const page = await env.open({ routes: { 'knob-albedo.webp': (route) => route.fulfill({ status: 404, body: 'gone' }) } });
    const failures = page.logs.filter((l) => l.startsWith('[veskLog] lit knob failed: '));
    assert.equal(failures.length, 24);
    assert.equal(failures[0], '[veskLog] lit knob failed: vesk-lit: cannot load assets/knob-albedo.webp');
    const r = readyLine(page);
    assert.deepEqual([r.lit, r.rotors, r.loaded === r.images], [0, 24, true]);
    const mark = (await relayEvents(page, 'mix')).length;
    const drag = await dragMix(page);
    assert.ok(drag.after > drag.before + 0.1, `mix ${drag.before} → ${drag.after}`);
    assert.match(drag.label, /^\d+%$/);
    assert.equal((await relayEvents(page, 'mix'))[mark], 'sliderDragStarted');
    const pointer = await page.evaluate(() => document.querySelector('.knob[aria-label="Mix"]').previousElementSibling.style.transform);
    assert.notEqual(pointer, '');
    assert.deepEqual(page.errors, []);
  });

  test('a missing or broken image is left out of the count; the face still works', async () => {
    const page = await env.open({
      ui: { drawer: true },
      routes: {
        'chassis.webp': (route) => route.fulfill({ status: 404, body: 'gone' }),
        'drawstop.webp': (route) => route.fulfill({ body: 'RIFF\0\0\0\0WEBPjunk', contentType: 'image/webp' }),
      },
    });
    const r = readyLine(page);
    assert.equal(r.loaded, r.images - 2);
    assert.equal(r.lit, 24);
    await page.click('.window-hit');
    assert.equal(await paramValue(page, 'bypass'), true);
    await page.click('.freeze-hit');
    assert.equal(await paramValue(page, 'freeze'), true);
    assert.deepEqual(page.errors, []);
  });

  test('without the fonts the face loads and its labels fit the fallback face', async () => {
    const page = await env.open({ routes: { '.woff2': (route) => route.fulfill({ status: 404, body: 'gone' }) } });
    assert.equal(readyLine(page).font, 'false');
    const report = await fitReport(page);
    assert.equal(report.length, 26);
    for (const r of report) {
      assert.deepEqual(r.got, r.expect, r.name);
      assert.ok(r.width <= r.w + 0.01, `${r.name} is ${r.width} wide, more than ${r.w}`);
    }
    assert.deepEqual(page.errors, []);
  });

  test('lettering too wide even without tracking loses its tracking first, then its size', async () => {
    // Wider lettering in the drawer: word spaces of 2 em, so a smaller size fits in proportion.
    const WIDE = '\n#tray-controls .label { word-spacing: 2em; }\n';
    const page = await env.open({
      routes: {
        'style.css': async (route) => {
          const res = await route.fetch();
          await route.fulfill({ response: res, body: (await res.text()) + WIDE });
        },
      },
    });
    const report = await fitReport(page);
    const shrunk = report.filter((r) => r.got[2] < r.fs).map((r) => r.name).sort();
    assert.deepEqual(shrunk, ['Bass Freq', 'Low Cut', 'Treble Freq']);
    for (const r of report) {
      assert.deepEqual(r.got, r.expect, r.name);
      assert.ok(r.width <= r.w + 0.1, `${r.name} is ${r.width} wide, more than ${r.w}`);
    }
    assert.deepEqual(page.errors, []);
  });
});

describe('label ink', () => {
  // Fit widths by label (organ labels 150, drawer labels 98 unless named) and the cream field
  // each row of labels is printed on, in body y.
  const WIDTHS = { Width: 80, Gain: 80, Routing: 120, Freeze: 84 };
  const FIELDS = [[538, 777], [980 + 102 * 0.6, 980 + 278 * 0.6], [980 + 369 * 0.6, 980 + 561 * 0.6]];

  // Every label alone on black, in white without its emboss: the lit pixels are its ink.
  async function inkBoxes(page) {
    const labels = await page.evaluate((off) => {
      const st = document.getElementById('stage');
      const s = st.getBoundingClientRect();
      const k = s.width / st.offsetWidth;
      return [...document.querySelectorAll('#body .label')].filter((el) => el.checkVisibility({ visibilityProperty: true }))
        .map((el, i) => {
          el.dataset.ink = String(i);
          const cx = parseFloat(el.style.left);
          const cy = parseFloat(el.style.top);
          return { i, name: el.textContent, drawer: !!el.closest('#tray-controls'), cx, cy, k, left: s.left, top: s.top + off * k };
        });
    }, OFF);
    await page.addStyleTag({ content: `
      #stage *, #stage { visibility: hidden !important; }
      #stage .label.ink-probe { visibility: visible !important; color: #fff !important; text-shadow: none !important; }
      html, body, #stage { background: #000 !important; }` });
    const out = [];
    for (const l of labels) {
      await page.evaluate((i) => {
        document.querySelectorAll('.ink-probe').forEach((el) => el.classList.remove('ink-probe'));
        document.querySelector(`[data-ink="${i}"]`).classList.add('ink-probe');
      }, l.i);
      // A window around the label, clear of everything but its own lettering.
      const clip = { x: Math.floor(l.left + (l.cx - 100) * l.k), y: Math.floor(l.top + (l.cy - 40) * l.k), width: Math.ceil(200 * l.k), height: Math.ceil(80 * l.k) };
      const png = await page.screenshot({ clip });
      const ink = await page.evaluate(async (b64) => {
        const bmp = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
        const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
        ctx.drawImage(bmp, 0, 0);
        const px = ctx.getImageData(0, 0, bmp.width, bmp.height).data;
        let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
        for (let y = 0; y < bmp.height; y++) {
          for (let x = 0; x < bmp.width; x++) {
            const i = (y * bmp.width + x) * 4;
            if (Math.max(px[i], px[i + 1], px[i + 2]) > 24) {
              x0 = Math.min(x0, x); x1 = Math.max(x1, x + 1); y0 = Math.min(y0, y); y1 = Math.max(y1, y + 1);
            }
          }
        }
        return { x0, y0, x1, y1 };
      }, png.toString('base64'));
      // Back to body coordinates.
      const bx = (x) => (clip.x + x - l.left) / l.k;
      const by = (y) => (clip.y + y - l.top) / l.k;
      out.push({ ...l, ink: [bx(ink.x0), by(ink.y0), bx(ink.x1), by(ink.y1)] });
    }
    return out;
  }

  for (const drawer of [false, true]) {
    test(`every label's ink lies inside its frame, drawer ${drawer ? 'open' : 'closed'}`, async () => {
      const page = await env.open({ ui: { drawer }, viewport: drawer ? VIEW_OPEN : VIEW_CLOSED });
      const labels = await inkBoxes(page);
      assert.equal(labels.length, drawer ? 26 : 6);
      const faults = [];
      for (const { name, drawer: inDrawer, cx, cy, ink } of labels) {
        const half = (inDrawer ? WIDTHS[name] ?? 98 : 150) / 2;
        const [top, bottom] = FIELDS.find(([t, b]) => t < cy && cy < b);
        const [x0, y0, x1, y1] = ink;
        if (!(x0 >= cx - half && x1 <= cx + half && y0 > top && y1 < bottom)) {
          faults.push(`${name}: ink ${ink.map((v) => v.toFixed(1))} outside ${cx - half}..${cx + half} × ${top.toFixed(1)}..${bottom.toFixed(1)}`);
        }
      }
      assert.deepEqual(faults, []);
      assert.deepEqual(page.errors, []);
    });
  }
});

/** Mean RGB at stage points (body coordinates) in a screenshot taken at scale 1. */
async function colours(page, png, points) {
  return page.evaluate(async ({ b64, points }) => {
    const bmp = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
    const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
    ctx.drawImage(bmp, 0, 0);
    return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3)));
  }, { b64: png.toString('base64'), points });
}

describe('screenshots', () => {
  // The view rectangle starts at stage (86, −37): body point (x, y) is window (x − 86, y + OFF + 37).
  const at = ([x, y]) => [Math.round(x - 86), Math.round(y + OFF + 37)];
  const isBackdrop = ([r, g, b]) => Math.abs(r - 22) + Math.abs(g - 22) + Math.abs(b - 24) < 8;
  const isBrass = ([r, , b]) => r - b > 60 && r > 110;
  const isCream = ([r, g, b]) => r > 185 && g > 170 && b > 120 && r - b >= 12 && r - b < 90;
  // Just off each organ knob's centre (clear of the pointer), and two drawer fields.
  const KNOBS = [320.5, 497, 684.5, 860.5, 1046, 1217.5].map((x) => [x + 30, 684 + 30]);
  const FIELDS = [[769 + (300 - 1047) * 0.6, 980 + 150 * 0.6], [769 + (1300 - 1047) * 0.6, 980 + 530 * 0.6]];

  test('the whole face, drawer closed and open', async () => {
    const closed = await env.open();
    await closed.waitForFunction(() => getComputedStyle(document.body).opacity === '1');
    const a = await closed.screenshot({ path: join(ARTIFACTS, 'face-closed.png') });
    const below = await colours(closed, a, [[300, 1195], [1060, 1200]]);
    assert.ok(below.every(isBackdrop), `below the feet: ${JSON.stringify(below)}`);
    (await colours(closed, a, KNOBS.map(at))).forEach((c, i) => assert.ok(isBrass(c), `knob ${i}: ${c}`));

    const open = await env.open({ ui: { drawer: true }, viewport: VIEW_OPEN });
    await open.waitForFunction(() => getComputedStyle(document.body).opacity === '1');
    const b = await open.screenshot({ path: join(ARTIFACTS, 'face-open.png') });
    (await colours(open, b, KNOBS.map(at))).forEach((c, i) => assert.ok(isBrass(c), `knob ${i}: ${c}`));
    (await colours(open, b, FIELDS.map(at))).forEach((c, i) => assert.ok(isCream(c), `drawer field ${i}: ${c}`));
    assert.deepEqual([...closed.errors, ...open.errors], []);
  });
});
