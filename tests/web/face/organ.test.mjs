// The organ face on the real page: knob geometry, label fitting, live readouts, value texts,
// typed entry on every knob, help bubbles and the Power window.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { OFF, VIEW_OPEN, fitReport, near, paramValue, relayEvents, setParam, setup } from './face-support.mjs';

let env;
let page;

before(async () => {
  env = await setup({ viewport: VIEW_OPEN });
  // Drawer stored open, so the drawer's controls can be measured and typed into too.
  // The clock runs; tests that time something pause it and resume it afterwards.
  page = await env.open({ ui: { drawer: true }, clock: true });
});

after(async () => {
  assert.deepEqual(page.errors, []);
  await env.close();
});

const NAMES = {
  room_size: 'Room Size', room_decay: 'Room Decay', hall_size: 'Hall Size', hall_decay: 'Hall Decay',
  blend: 'Room/Hall Blend', mix: 'Mix', room_damp: 'Room Damping', room_predelay: 'Room Pre-Delay',
  hall_damp: 'Hall Damping', hall_predelay: 'Hall Pre-Delay', motion: 'Motion', motion_rate: 'Motion Rate',
  drift: 'Pitch Drift', diffusion: 'Diffusion', lowcut: 'Tail Low Cut', bassmult: 'Bass Multiply',
  bassxover: 'Bass Crossover', treblemult: 'Treble Multiply', treblexover: 'Treble Crossover', duck: 'Duck',
  duck_threshold: 'Duck Threshold', duck_release: 'Duck Release', width: 'Width', output: 'Output',
};
// Layout places boxes on a 1/64 px grid: measured positions carry up to that much.
const TOL = 0.02;
const knobSel = (id) => `.knob[aria-label="${NAMES[id]}"]`;

// Box of an element in body coordinates (stage px, y from the body's top).
function boxes(selectors) {
  return page.evaluate(([sels, off]) => {
    const st = document.getElementById('stage');
    const s = st.getBoundingClientRect();
    const k = s.width / st.offsetWidth;
    return sels.map((sel) => {
      const el = typeof sel === 'string' ? document.querySelector(sel) : sel;
      const r = el.getBoundingClientRect();
      const x = (r.left - s.left) / k;
      const y = (r.top - s.top) / k - off;
      return { x, y, w: r.width / k, h: r.height / k, cx: x + r.width / k / 2, cy: y + r.height / k / 2 };
    });
  }, [selectors, OFF]);
}

describe('geometry', () => {
  // [id, centre x, centre y, diameter] in body coordinates.
  const KNOBS = [
    ['room_size', 320.5, 684, 136], ['room_decay', 497, 684, 136], ['hall_size', 684.5, 684, 136],
    ['hall_decay', 860.5, 684, 136], ['blend', 1046, 684, 136], ['mix', 1217.5, 684, 136],
    ['room_damp', 252.4, 1104.2, 56], ['diffusion', 1105.6, 1104.2, 56], ['lowcut', 249.1, 1267.4, 56],
    ['treblexover', 673.9, 1267.4, 56], ['width', 1124.8, 1267.4, 56], ['output', 1204.0, 1267.4, 56],
  ];

  test('every knob: hit square, lit art, ticks and pointer measure as designed', async () => {
    await setParam(page, 'mix', 0.5);
    await setParam(page, 'room_damp', 0.5);
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.rot')).some((r) => r.style.transform === 'rotate(0deg)'));
    for (const [id, cx, cy, d] of KNOBS) {
      const m = await page.evaluate(([sel, off]) => {
        const st = document.getElementById('stage');
        const s = st.getBoundingClientRect();
        const k = s.width / st.offsetWidth;
        const bodyBox = (el) => {
          const r = el.getBoundingClientRect();
          return { x: (r.left - s.left) / k, y: (r.top - s.top) / k - off, w: r.width / k, h: r.height / k };
        };
        const hit = document.querySelector(sel);
        // The knob's parts come before its hit area: ticks, lit art, pointer layer.
        const rot = hit.previousElementSibling;
        const lit = rot.previousElementSibling;
        const ticks = lit.previousElementSibling;
        const hb = bodyBox(hit);
        const c = { x: hb.x + hb.w / 2, y: hb.y + hb.h / 2 };
        const tb = bodyBox(ticks);
        const lines = Array.from(ticks.querySelectorAll('line'), (l) => {
          const at = (a, b) => [tb.x + +l.getAttribute(a) - c.x, tb.y + +l.getAttribute(b) - c.y];
          const [p, q] = [at('x1', 'y1'), at('x2', 'y2')];
          return { end: l.classList.contains('end'), r0: Math.hypot(...p), r1: Math.hypot(...q), deg: (Math.atan2(q[0], -q[1]) * 180) / Math.PI };
        });
        return {
          hit: hb, c, classes: [ticks.getAttribute('class'), lit.className, rot.className],
          lit: bodyBox(lit), litPixels: lit.width, lines,
          pointer: rot.style.transform === 'rotate(0deg)' ? bodyBox(rot.firstElementChild) : null,
        };
      }, [knobSel(id), OFF]);
      const what = `${id}:`;
      near(m.c.x, cx, TOL, `${what} centre x`);
      near(m.c.y, cy, TOL, `${what} centre y`);
      near(m.hit.w, d + 10, TOL, `${what} hit`);
      near(m.hit.h, d + 10, TOL, `${what} hit`);
      assert.deepEqual(m.classes, ['ticks', 'lit knob-img', 'rot']);
      near(m.lit.w, d / 0.9847, TOL, `${what} art size`);
      near(m.lit.x + m.lit.w / 2, cx, TOL, `${what} art centre`);
      assert.equal(m.litPixels, Math.ceil((d / 0.9847) * 2));
      const r0 = d / 2 + 0.045 * d;
      const r1 = d / 2 + 0.09 * d;
      assert.equal(m.lines.length, 11);
      m.lines.forEach((l, i) => {
        assert.equal(l.end, i % 5 === 0, `${what} end tick ${i}`);
        near(l.r0, l.end ? r0 - 1.5 : r0, 0.02, `${what} tick ${i} inner`);
        near(l.r1, r1, 0.02, `${what} tick ${i} outer`);
        near(l.deg, -135 + 27 * i, 0.05, `${what} tick ${i} angle`);
      });
      if (m.pointer) {
        // A small box snapped inside a snapped layer: two grid steps.
        const c = (d / 2) * (297 / 386);
        near(cy - (m.pointer.y + m.pointer.h), 0.34 * c, 2 * TOL, `${what} pointer inner`);
        near(cy - m.pointer.y, 0.94 * c, 2 * TOL, `${what} pointer outer`);
        near(m.pointer.w, Math.max(2.4, 0.05 * (d / 2)), 2 * TOL, `${what} pointer width`);
        near(m.pointer.x + m.pointer.w / 2, cx, 2 * TOL, `${what} pointer centre`);
      }
    }
    // The two measured at angle 0 carry the stated figures.
    const ptr = await page.evaluate(() => Array.from(document.querySelectorAll('.rot'))
      .filter((r) => r.style.transform === 'rotate(0deg)').map((r) => {
        const b = r.firstElementChild;
        return [r.offsetWidth, parseFloat(b.style.top), parseFloat(b.style.height), parseFloat(b.style.width)];
      }));
    // [diameter, pointer from, to, width] in stage px.
    const FIGURES = { 136: [17.79, 49.18, 3.4], 56: [7.32, 20.25, 2.4] };
    assert.deepEqual(new Set(ptr.map(([d]) => d)), new Set([136, 56]));
    for (const [d, top, h, w] of ptr) {
      const [from, to, width] = FIGURES[d];
      near(d / 2 - top - h, from, 0.006, `d ${d} pointer from`);
      near(d / 2 - top, to, 0.006, `d ${d} pointer to`);
      assert.equal(w, width);
    }
  });

  test('controls, lettering and art stand on the landmarks', async () => {
    // [selector, centre x, centre y, width, height] in body coordinates; null skips a size.
    const PARTS = [
      ['.window-hit', 767.5, 252, 384, 240],
      ['.door-hit', 772, 859, 300, 128],
      ['.door-shade', 776, 859, 272, 122],
      ['.door-label', 772, 859, null, null],
      ['.wordmark', 769, 70.4 + 12.1, 163.84, 24.2],
      ['.tray', 769, 980 + 188.4, 1256.4, 376.8],
      ['.routing-hit', 1241.8, 1109.2, 130, 62],
      ['.freeze-hit', 1289.8, 1267.4, 100, 62],
      ['.slide-img', 1241.8 + (1352 / 2 - 703.5) * (126 / 1293), 1099.2 + (458 / 2 - 228) * (126 / 1293), 131.75, 44.63],
      ['.stop-img', 1269.8 + (684 / 2 - 341) * (50 / 624), 1267.4 + (706 / 2 - 352.5) * (50 / 624), 684 * 50 / 624, 706 * 50 / 624],
    ];
    const got = await boxes(PARTS.map((p) => p[0]));
    PARTS.forEach(([sel, cx, cy, w, h], i) => {
      near(got[i].cx, cx, TOL, `${sel} x`);
      near(got[i].cy, cy, TOL, `${sel} y`);
      if (w !== null) near(got[i].w, w, TOL, `${sel} width`);
      if (h !== null) near(got[i].h, h, TOL, `${sel} height`);
    });
    // The routing legends stand inside the frame's ends, 27 px under the slide's centre.
    const [parallel, series] = await boxes(['.slide-legend.parallel', '.slide-legend.series']);
    near(parallel.x, 1180.8, TOL, 'Parallel left edge');
    near(series.x + series.w, 1302.8, TOL, 'Series right edge');
    near(parallel.cy, 1126.2, 0.05, 'Parallel y');
    near(series.cy, 1126.2, 0.05, 'Series y');

    const mark = await page.evaluate(() => {
      const m = document.querySelector('.mark');
      return [parseFloat(m.style.left), parseFloat(m.style.top), parseFloat(m.style.width), parseFloat(m.style.height), m.dataset.cx, m.dataset.cy];
    });
    const mw = (28 * 2048) / 1913;
    near(mark[0], 769 - mw / 2 - 0.75 * 0.099 * mw, 1e-3, 'mark left');
    near(mark[1] + 0.455 * 28, 54.5, 1e-3, 'mark at y 54.5');
    near(mark[2], 29.98, 0.01, 'mark width');
    assert.deepEqual(mark.slice(3), [28, '769', '54.5']);

    // Printed text: [text, class, centre x, centre y].
    const TEXT = [
      ['Room\nSize', 'label', 320.5, 574], ['Mix', 'label', 1217.5, 574], ['Damping', 'label', 252.4, 1056.2],
      ['Diffusion', 'label', 1105.6, 1056.2], ['Low Cut', 'label', 249.1, 1216.4], ['Gain', 'label', 1204, 1216.4],
      ['Routing', 'label', 1241.8, 1056.2], ['Freeze', 'label', 1291.8, 1216.4],
      ['Room', 'legend', 997, 768.28], ['Hall', 'legend', 1095, 768.28], ['Dry', 'legend', 1168.5, 768.28], ['Wet', 'legend', 1266.5, 768.28],
      ['Room', 'band', 310.6, 1020.2], ['Hall', 'band', 554.5, 1020.2], ['Motion', 'band', 842.8, 1020.2],
      ['Space', 'band', 1180, 1020.2], ['Tone', 'band', 461.5, 1181.3], ['Duck', 'band', 907.9, 1181.3],
      ['Output', 'band', 1215.7, 1181.3],
    ];
    const centres = await page.evaluate(([list, off]) => {
      const st = document.getElementById('stage');
      const s = st.getBoundingClientRect();
      const k = s.width / st.offsetWidth;
      return list.map(([text, cls]) => {
        const el = Array.from(document.querySelectorAll('#body .' + cls))
          .find((e) => e.innerHTML.replace('<br>', '\n') === text && !e.dataset.seen);
        if (!el) return null;
        el.dataset.seen = '1';
        const r = el.getBoundingClientRect();
        return [(r.left + r.width / 2 - s.left) / k, (r.top + r.height / 2 - s.top) / k - off];
      });
    }, [TEXT, OFF]);
    await page.evaluate(() => document.querySelectorAll('[data-seen]').forEach((e) => delete e.dataset.seen));
    TEXT.forEach(([text, cls, x, y], i) => {
      assert.ok(centres[i], `${cls} "${text}" exists`);
      near(centres[i][0], x, 0.05, `${cls} "${text}" x`);
      near(centres[i][1], y, 0.05, `${cls} "${text}" y`);
    });
  });
});

// The printed label of a knob: the element just before its tick scale.
const labelOf = (id) => page.evaluate((sel) => {
  const el = document.querySelector(sel).previousElementSibling.previousElementSibling.previousElementSibling.previousElementSibling;
  return { text: el.innerHTML.replace('<br>', '\n'), live: el.classList.contains('live'), color: getComputedStyle(el).color };
}, knobSel(id));

async function centreOf(selector) {
  const r = await page.locator(selector).boundingBox();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
}

const AWAY = { x: 5, y: 5 };

describe('labels', () => {
  test('every label fits its width: tracking closes up in 0.01 em steps before the size shrinks', async () => {
    await page.mouse.move(AWAY.x, AWAY.y);
    const report = await fitReport(page);
    assert.equal(report.length, 26);
    for (const r of report) {
      assert.deepEqual(r.got, r.expect, `${r.name}`);
      assert.ok(r.width <= r.w + 0.01, `${r.name} is ${r.width} wide, more than ${r.w}`);
    }
    // With the real face at least one drawer label has to close up its tracking.
    assert.ok(report.some((r) => r.got[0] < 0.06 && r.w === 98), 'some label lost tracking');
    // Only the labels whose Q tail overhangs their box fit otherwise than by their box.
    const byInk = report.filter((r) => r.got.join() !== r.byBox.join()).map((r) => r.name).sort();
    assert.deepEqual(byInk, ['Bass Freq', 'Treble Freq']);
  });
});

describe('live readouts', () => {
  test('hover, keyboard focus, drag and wheel show the value in crimson; then the name returns', async () => {
    await setParam(page, 'mix', 0.3);
    const c = await centreOf(knobSel('mix'));
    await page.mouse.move(c.x, c.y);
    assert.deepEqual(await labelOf('mix'), { text: '30%', live: true, color: 'rgb(163, 24, 47)' });
    await page.mouse.move(AWAY.x, AWAY.y);
    assert.deepEqual(await labelOf('mix'), { text: 'Mix', live: false, color: 'rgb(29, 42, 99)' });

    // Keyboard: Tab from Blend onto Mix, step it, Tab away.
    await page.focus(knobSel('blend'));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Mix');
    assert.deepEqual((await labelOf('mix')).text, '30%');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await labelOf('mix'), { text: '32%', live: true, color: 'rgb(163, 24, 47)' });
    await page.keyboard.press('Tab');
    assert.equal((await labelOf('mix')).text, 'Mix');

    // Drag: live from press to release; released away from the knob the name returns.
    await setParam(page, 'mix', 0.3);
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x + 300, c.y, { steps: 4 });
    const scale = await page.evaluate(() => { const s = document.getElementById('stage'); return s.getBoundingClientRect().width / s.offsetWidth; });
    near(await paramValue(page, 'mix'), Math.min(1, 0.3 + 300 / scale / 320), 1e-6, 'dragged');
    assert.deepEqual(await labelOf('mix'), { text: '100%', live: true, color: 'rgb(163, 24, 47)' });
    await page.mouse.up();
    assert.equal((await labelOf('mix')).text, 'Mix');
    // Released over the knob it stays live until the pointer leaves.
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x - 10, c.y, { steps: 2 });
    await page.mouse.up();
    assert.equal((await labelOf('mix')).live, true);
    await page.mouse.move(AWAY.x, AWAY.y);
    assert.equal((await labelOf('mix')).live, false);

    // Wheel: the gesture keeps it live after the pointer leaves, until 350 ms after the last event.
    await setParam(page, 'mix', 0.3);
    await page.mouse.move(c.x, c.y);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.mouse.wheel(0, -100);
    await page.mouse.move(AWAY.x, AWAY.y);
    assert.deepEqual(await labelOf('mix'), { text: '31%', live: true, color: 'rgb(163, 24, 47)' });
    await page.clock.runFor(349);
    assert.equal((await labelOf('mix')).live, true);
    await page.clock.runFor(1);
    assert.deepEqual(await labelOf('mix'), { text: 'Mix', live: false, color: 'rgb(29, 42, 99)' });
    await page.clock.resume();
  });
});

describe('value texts', () => {
  // [id, value, text] as the knob reports it (its accessible value text and its live label).
  const TEXTS = [
    ['blend', 0.3, '70 : 30'], ['blend', 0, 'All Room'], ['blend', 0.004, 'All Room'], ['blend', 1, 'All Hall'],
    ['blend', 0.996, 'All Hall'], ['blend', 0.5, '50 : 50'],
    ['output', -0.04, '0.0 dB'], ['output', 0.04, '0.0 dB'], ['output', -6, '\u22126.0 dB'], ['output', 1.5, '+1.5 dB'],
    ['output', -0.05, '\u22120.1 dB'], ['duck_threshold', -30, '\u221230.0 dB'],
    ['treblexover', 3500, '3.50 kHz'], ['treblexover', 12000, '12.0 kHz'], ['bassxover', 400, '400 Hz'],
    ['room_decay', 1.25, '1.25 s'], ['hall_decay', 12, '12.0 s'], ['room_predelay', 12.4, '12 ms'],
    ['duck_release', 300, '300 ms'], ['bassmult', 1.3, '1.30\u00d7'], ['motion_rate', 2, '2.00\u00d7'],
    ['drift', 4, '4.0 ct'], ['mix', 0.3, '30%'], ['room_size', 0.455, '46%'],
  ];

  test('each unit reads in the page\'s own format', async () => {
    for (const [id, v, text] of TEXTS) {
      await setParam(page, id, v);
      const got = await page.getAttribute(knobSel(id), 'aria-valuetext');
      assert.equal(got, text, `${id} at ${v}`);
    }
    await setParam(page, 'output', -6);
    const c = await centreOf(knobSel('output'));
    await page.mouse.move(c.x, c.y);
    assert.equal((await labelOf('output')).text, '\u22126.0 dB');
    await page.mouse.move(AWAY.x, AWAY.y);
  });
});

describe('typed entry', () => {
  // [id, typed text, value it sets, unreadable text]
  const ENTRIES = [
    ['room_size', '45', 0.45, 'abc'], ['room_decay', '2.5 s', 2.5, '1e1'], ['hall_size', '80%', 0.8, '5.'],
    ['hall_decay', '12', 12, ''], ['blend', '30', 0.3, '70 : 30'], ['mix', '25,5', 0.255, 'half'],
    ['room_damp', '60%', 0.6, '6 0'], ['room_predelay', '0.1 s', 100, 'ms'], ['hall_damp', '35', 0.35, '--3'],
    ['hall_predelay', '120 ms', 120, '120 mm'], ['motion', '70', 0.7, 'x'], ['motion_rate', '2.5\u00d7', 2.5, '2.5 xx'],
    ['drift', '7 ct', 7, 'seven'], ['diffusion', '90', 0.9, '.'], ['lowcut', '20%', 0.2, '%'],
    ['bassmult', '1.5', 1.5, '1.5.0'], ['bassxover', '250 Hz', 250, '250 Hzz'], ['treblemult', '0.8x', 0.8, '0.8 y'],
    ['treblexover', '3.5k', 3500, '3.5 m'], ['duck', '40', 0.4, 'lots'], ['duck_threshold', '\u221240 dB', -40, '-40 dBs'],
    ['duck_release', '0.5 s', 500, '1/2 s'], ['width', '50', 0.5, 'wide'], ['output', '+30 dB', 12, '+'],
  ];

  async function openEntry(id) {
    await page.dblclick(`${knobSel(id)} + .label-hit`);
    await page.waitForSelector('.value-entry');
    return page.evaluate((sel) => {
      const f = document.querySelector('.value-entry');
      const label = document.querySelector(sel).previousElementSibling.previousElementSibling.previousElementSibling.previousElementSibling;
      return { value: f.value, focused: document.activeElement === f, hidden: getComputedStyle(label).visibility };
    }, knobSel(id));
  }
  const sentFor = async (id, from) => (await relayEvents(page, id)).slice(from);

  test('the field shows its selected text in the page\'s crimson wash, not the system\'s blue', async () => {
    await openEntry('room_size');
    const png = await page.screenshot({ clip: await page.locator('.value-entry').boundingBox() });
    const counts = await page.evaluate(async (b64) => {
      const bmp = await createImageBitmap(await (await fetch('data:image/png;base64,' + b64)).blob());
      const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
      ctx.drawImage(bmp, 0, 0);
      const px = ctx.getImageData(0, 0, bmp.width, bmp.height).data;
      // The wash: crimson at .22 over the field's ivory.
      const wash = [0.78 * 251 + 0.22 * 163, 0.78 * 245 + 0.22 * 24, 0.78 * 230 + 0.22 * 47];
      let blue = 0;
      let washed = 0;
      for (let i = 0; i < px.length; i += 4) {
        if (px[i + 2] - px[i] > 40) blue += 1;
        if (wash.every((c, k) => Math.abs(px[i + k] - c) <= 6)) washed += 1;
      }
      return { blue, washed, all: px.length / 4 };
    }, png.toString('base64'));
    await page.keyboard.press('Escape');
    assert.equal(counts.blue, 0);
    assert.ok(counts.washed > counts.all / 8, `${counts.washed} of ${counts.all} pixels in the wash`);
  });

  test('a typed value sets each knob in one gesture; unreadable text and Escape change nothing', async () => {
    assert.equal(ENTRIES.length, 24);
    for (const [id, typed, expected, bad] of ENTRIES) {
      const start = (await relayEvents(page, id)).length;
      const shown = await page.getAttribute(knobSel(id), 'aria-valuetext');
      assert.deepEqual(await openEntry(id), { value: shown, focused: true, hidden: 'hidden' }, id);
      await page.fill('.value-entry', typed);
      await page.press('.value-entry', 'Enter');
      assert.equal(await page.locator('.value-entry').count(), 0, `${id}: field closes`);
      near(await paramValue(page, id), expected, 1e-6 * Math.max(1, Math.abs(expected)), `${id} typed "${typed}"`);
      assert.deepEqual(await sentFor(id, start), ['sliderDragStarted', 'valueChanged', 'sliderDragEnded'], id);

      const before = await paramValue(page, id);
      const mark = (await relayEvents(page, id)).length;
      await openEntry(id);
      await page.fill('.value-entry', bad);
      await page.press('.value-entry', 'Enter');
      await openEntry(id);
      await page.fill('.value-entry', typed === '45' ? '10' : '45');
      await page.press('.value-entry', 'Escape');
      assert.equal(await page.locator('.value-entry').count(), 0);
      assert.equal(await paramValue(page, id), before, `${id}: "${bad}" and Escape change nothing`);
      assert.deepEqual(await sentFor(id, mark), [], id);
      const labelShown = await page.evaluate((sel) => getComputedStyle(document.querySelector(sel)
        .previousElementSibling.previousElementSibling.previousElementSibling.previousElementSibling).visibility, knobSel(id));
      assert.equal(labelShown, 'visible');
    }
  });

  test('committing the blend\'s own ratio text changes nothing; leaving the field commits', async () => {
    for (const [v, text] of [[0, 'All Room'], [1, 'All Hall'], [0.3, '70 : 30']]) {
      await setParam(page, 'blend', v);
      const mark = (await relayEvents(page, 'blend')).length;
      assert.equal((await openEntry('blend')).value, text);
      await page.press('.value-entry', 'Enter');
      assert.equal(await paramValue(page, 'blend'), v);
      assert.deepEqual(await sentFor('blend', mark), []);
    }
    await openEntry('mix');
    await page.fill('.value-entry', '55');
    await page.mouse.click(AWAY.x, AWAY.y);
    assert.equal(await page.locator('.value-entry').count(), 0);
    near(await paramValue(page, 'mix'), 0.55, 1e-9, 'committed on blur');
  });
});

describe('help bubbles', () => {
  const HINT = '  \u00b7  Double-click the name to type a value';
  // [element, text, opens below]
  const TIPS = [
    [knobSel('mix'), 'Mix: how much reverb against the dry sound', true],
    [`${knobSel('mix')} + .label-hit`, `Mix: how much reverb against the dry sound${HINT}`, false],
    [`${knobSel('hall_predelay')} + .label-hit`, `Hall Pre-Delay: a gap before the hall starts, to keep the dry sound clear${HINT}`, false],
    [knobSel('drift'), 'Pitch Drift: the most the movement may bend the pitch, in cents', true],
    ['.window-hit', 'Power: switch the reverb on or off (bypass). The window goes dark when it is off', false],
    ['.door-hit', 'Advanced: damping, pre-delay, motion, space, tone, ducking, output and freeze', false],
    ['.routing-hit', 'Routing: Parallel runs the Room and Hall side by side. Series feeds the Room into the Hall', false],
    ['.freeze-hit', 'Freeze: holds the tail forever. New sound stops entering', false],
  ];

  test('knobs, labels, the window, the door and the switches explain themselves', async () => {
    await page.mouse.move(AWAY.x, AWAY.y);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    for (const [sel, text, below] of TIPS) {
      const c = await centreOf(sel);
      await page.mouse.move(c.x, c.y);
      await page.clock.runFor(700);
      const tip = await page.evaluate(() => {
        const t = document.querySelector('.vesk-tip');
        return { text: t.textContent, show: t.classList.contains('show'), below: t.classList.contains('below') };
      });
      assert.deepEqual(tip, { text, show: true, below }, sel);
      await page.mouse.move(AWAY.x, AWAY.y);
    }
    await page.clock.resume();
  });
});

describe('look', () => {
  // [selector, property, computed value]: the rules whose cascade could go wrong (drawer overrides,
  // the window's arch over the shared hit radius, the door button's reset).
  const LOOK = [
    ['.window-hit', 'borderRadius', '190px 190px 8px 8px'],
    ['#controls .ticks line:not(.end)', 'strokeWidth', '2.6px'],
    ['#controls .ticks line:not(.end)', 'opacity', '0.55'],
    ['#controls .ticks line.end', 'strokeWidth', '3px'],
    ['#controls .ticks line.end', 'opacity', '0.85'],
    ['#tray-controls .ticks line:not(.end)', 'strokeWidth', '1.8px'],
    ['#tray-controls .ticks line.end', 'strokeWidth', '2.2px'],
    ['#controls .knob-img', 'filter', 'drop-shadow(rgba(40, 25, 5, 0.5) 0px 7px 6px) drop-shadow(rgba(40, 25, 5, 0.35) 0px 2px 2px)'],
    ['#tray-controls .knob-img', 'filter', 'drop-shadow(rgba(40, 25, 5, 0.5) 0px 4px 4px) drop-shadow(rgba(40, 25, 5, 0.3) 0px 1px 1px)'],
    ['.pointer', 'backgroundImage', 'linear-gradient(90deg, rgb(14, 22, 56), rgb(35, 51, 111) 50%, rgb(18, 27, 69))'],
    ['.door-hit', 'backgroundColor', 'rgba(0, 0, 0, 0)'],
    ['.door-hit', 'borderStyle', 'none'],
    ['.door-label', 'font', '700 21px Cinzel, Georgia, serif'],
    ['.door-label', 'letterSpacing', '3.36px'],
    ['.door-label', 'paddingLeft', '3.36px'],
    ['.door-label', 'zIndex', '3'],
    ['.end-legend', 'fontSize', '12.5px'],
    ['.end-legend', 'color', 'rgb(29, 42, 99)'],
    ['.tray', 'filter', 'drop-shadow(rgba(0, 0, 0, 0.6) 0px 10px 14px)'],
  ];

  test('computed styles of the organ and drawer parts', async () => {
    const got = await page.evaluate((rows) => rows.map(([sel, prop]) => getComputedStyle(document.querySelector(sel))[prop]), LOOK);
    LOOK.forEach(([sel, prop, value], i) => assert.equal(got[i], value, `${sel} ${prop}`));
  });
});

describe('Power window', () => {
  test('switches bypass: unchecked while bypassed, dark glass, dimmed printing; a second click restores', async () => {
    const read = () => page.evaluate(() => {
      const hit = document.querySelector('.window-hit');
      return {
        role: hit.getAttribute('role'),
        name: hit.getAttribute('aria-label'),
        checked: hit.getAttribute('aria-checked'),
        bypassed: document.body.classList.contains('bypassed'),
      };
    });
    assert.deepEqual(await read(), { role: 'switch', name: 'Power', checked: 'true', bypassed: false });
    await page.click('.window-hit');
    assert.deepEqual(await read(), { role: 'switch', name: 'Power', checked: 'false', bypassed: true });
    assert.equal(await paramValue(page, 'bypass'), true);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.window-off')).opacity === '1'
      && getComputedStyle(document.querySelector('.label')).opacity === '0.62');
    await page.click('.window-hit');
    assert.deepEqual(await read(), { role: 'switch', name: 'Power', checked: 'true', bypassed: false });
    assert.equal(await paramValue(page, 'bypass'), false);
    // The host's bypass is the same parameter.
    await setParam(page, 'bypass', true);
    assert.deepEqual((await read()).bypassed, true);
    await page.focus('.window-hit');
    await page.keyboard.press(' ');
    assert.deepEqual(await read(), { role: 'switch', name: 'Power', checked: 'true', bypassed: false });
  });
});
