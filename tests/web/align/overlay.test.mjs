// The alignment overlay (vesk-align.js) on a fixture stage whose findings are known exactly, its
// keys and redraws, and on the real page under the "align" switch.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT, launchBrowser, startServer } from '../support/browser.mjs';

const FIXTURE = '/tests/web/align/fixtures/stage.html';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** The fixture stage with the overlay imported; `loaded` also lets the overlay start. */
async function openFixture({ loaded = true } = {}) {
  const page = await browser.newPage();
  page.logs = [];
  page.on('console', (m) => page.logs.push(m.text()));
  await page.goto(server.url + FIXTURE);
  await page.waitForFunction(() => window.fixtureReady === true);
  if (loaded) {
    await page.evaluate(() => document.body.classList.add('loaded'));
    await page.waitForFunction(() => document.querySelector('#stage > svg.vesk-align'));
  }
  return page;
}

async function done(page) {
  assert.deepEqual(page.errors, []);
  await page.close();
}

const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} is not within ${tol} of ${b}`);

describe('analysis', () => {
  test('the report lists the fixture\'s axes, offsets, pairs, columns, near misses and rhythm', async () => {
    const page = await openFixture();
    const report = await page.evaluate(() => window.veskAlign.report());
    const capX1 = '  ✗ cap | cap about art 0-49: x +1.0, y 0.0';
    const ring = '  ✓ ring | ring about art 0-49: x 0.0, y 0.0';
    const capGaps = '  4× cap column gaps 60.0 60.0 63.0';
    assert.equal(report, [
      'AXES',
      '  stage                      x=400.0',
      '  art 0-49                   x=320.0 (mirror error 0.00)',
      '  art 50-99                  x=321.0 (mirror error 0.00)',
      '  axis 700                   x=700.0',
      'ON-AXIS PARTS OFF CENTRE',
      '  dot is +1.0 px from art 0-49 (320.0)',
      'MIRROR PAIRS (x error = right distance - left distance, y error = right.cy - left.cy)',
      capX1, capX1, capX1, capX1,
      ring, ring, ring,
      '  ✗ label "L" | label "R" about art 0-49: x +1.5, y +1.0',
      '  ✓ gem | gem about axis 700: x +0.4, y 0.0',
      'MIRRORED COLUMNS (3+ parts sharing a centre x)',
      '  ✗ x=200.0 (5) | x=441.0 (4) about art 0-49: +1.0',
      '  ✓ x=260.0 (3) | x=380.0 (3) about art 0-49: 0.0',
      'NEAR MISSES (1-8 px apart)',
      '  centre y label "L" (540.0) | label "R" (541.0): +1.0',
      '  centre x pin (560.0) | pin (563.0): +3.0',
      '  centre y tag (100.0) | tag (106.0): +6.0',
      'UNEVEN RHYTHM',
      capGaps, capGaps,
      '  4× stud row gaps 40.0 40.0 42.0',
    ].join('\n'));
    await done(page);
  });

  test('parts are measured in stage px: ink bounds, SVG drawing, anchors; skipped parts are left out', async () => {
    const page = await openFixture();
    const { parts } = await page.evaluate(() => window.veskAlign.data());
    const byName = (name) => parts.filter((p) => p.name === name);
    const cases = [
      // name, kind, box [x0, y0, x1, y1], centre [cx, cy]
      ['spot-on', 'spot', [560, 408, 600, 472], [580, 440]], // opaque pixels of a 40 × 40 cutout at 2×
      ['ticks', 'ticks', [610, 510, 650, 530], [630, 520]], // the line's bounds, not the 100 px svg
      ['lit', 'lit', [485, 650, 515, 680], [502, 667]], // anchor (502, 567) in a layer 100 px down
      ['veil', 'veil', [27.5, 27.5, 32.5, 32.5], [30, 30]], // transparent, still a part
      ['label "L"', 'label', [120, 530, 180, 550], [150, 540]],
    ];
    for (const [name, kind, box, centre] of cases) {
      const found = byName(name);
      assert.equal(found.length, 1, `one part named ${name}`);
      const [p] = found;
      assert.equal(p.kind, kind, name);
      [p.box.x0, p.box.y0, p.box.x1, p.box.y1].forEach((v, i) => near(v, box[i], 0.05, `${name} box[${i}]`));
      near(p.cx, centre[0], 0.05, `${name} cx`);
      near(p.cy, centre[1], 0.05, `${name} cy`);
    }
    // The hit area, the hidden stud, the stud past the stage's edge, the part outside its layer
    // and the skipped art image are not parts; the visible studs are.
    assert.deepEqual(byName('hit'), []);
    assert.deepEqual(byName('lost'), []);
    assert.deepEqual(byName('image'), []);
    assert.deepEqual(byName('stud').map((p) => p.cx), [100, 140, 180, 222]);
    await done(page);
  });

  test('art that is missing or not loaded, broken images and parts without size are reported', async () => {
    const page = await openFixture();
    const report = await page.evaluate(async () => {
      const stage = document.getElementById('stage');
      const add = (html) => stage.insertAdjacentHTML('beforeend', html);
      add('<img class="part" src="/missing/broken.webp" alt="" style="position:absolute;left:40px;top:700px;width:30px;height:30px">');
      add('<div class="part flat" style="position:absolute;left:60px;top:740px;width:20px;height:0"></div>');
      await new Promise((ok) => stage.lastElementChild.previousElementSibling.addEventListener('error', ok, { once: true }));
      window.VESK_ALIGN = { ...window.VESK_ALIGN, art: [...window.VESK_ALIGN.art, { sel: '.chassis' }] };
      window.veskAlign.draw();
      return window.veskAlign.report();
    });
    const lines = report.split('\n');
    assert.deepEqual(lines.slice(0, 4), [
      'NOT MEASURED',
      '  art .chassis: no such image on the page, so no mirror axis from it',
      '  broken: the image has not loaded, measured by its box',
      '  part: no size, left out',
    ]);
    assert.ok(lines.includes('  art 0-49                   x=320.0 (mirror error 0.00)'), 'the other art is still measured');
    await done(page);
  });

  test('axes: the page\'s own axes first, then art bands and the stage centre, each checked once', async () => {
    const cases = [
      // VESK_ALIGN (null keeps the fixture's), expected [label, x, checked]
      [null, [['stage', 400, false], ['art 0-49', 320, true], ['art 50-99', 321, false], ['axis 700', 700, true]]],
      [{ axes: [400.5, 650] }, [['stage', 400, false], ['axis 400.5', 400.5, true], ['axis 650', 650, true]]],
      [{ art: [{ sel: '.art', bands: [[50, 99]] }], skip: ['.art'] }, [['stage', 400, false], ['art 50-99', 321, true]]],
      // An art axis measured within 1 px of the page's axis leaves the page's axis checked.
      [{ art: [{ sel: '.art', bands: [[0, 49], [50, 99]] }], axes: [320.5], skip: ['.art'] },
        [['stage', 400, false], ['art 0-49', 320, false], ['art 50-99', 321, false], ['axis 320.5', 320.5, true]]],
    ];
    const page = await openFixture();
    for (const [config, expected] of cases) {
      const axes = await page.evaluate((c) => {
        if (c) window.VESK_ALIGN = c;
        window.veskAlign.draw();
        return window.veskAlign.data().axes;
      }, config);
      assert.deepEqual(axes.map((a) => [a.label, a.x, a.checked]), expected, JSON.stringify(config));
    }
    await done(page);
  });
});

describe('names', () => {
  test('art takes the name of the control it belongs to, in the report and on the picture', async () => {
    const page = await openFixture();
    const { names, tags } = await page.evaluate(() => {
      const stage = document.getElementById('stage');
      const add = (html) => stage.insertAdjacentHTML('beforeend', html);
      // A labelled button holding a cap and an icon; a labelled knob over its art (anchored at the
      // knob's centre), ticks larger than the knob, and a switch over a small piece of art; a
      // plain hit area and a labelled control far smaller than the art under it name nothing.
      add(`<button aria-label="Undo" style="position:absolute;left:640px;top:180px;width:40px;height:40px;padding:0;border:0">
        <img class="cap" src="spot-on.png" alt="" style="position:absolute;left:0;top:0;width:40px;height:40px">
        <svg viewBox="0 0 10 10" style="position:absolute;left:10px;top:10px;width:20px;height:20px"><path d="M2 2h6v6" stroke="#000"/></svg>
      </button>`);
      add('<div role="slider" aria-label="Mix" style="position:absolute;left:40px;top:640px;width:60px;height:60px"></div>');
      add('<canvas class="lit" width="4" height="4" data-cx="70" data-cy="670" style="position:absolute;left:44px;top:644px;width:52px;height:52px"></canvas>');
      add('<svg class="ticks" width="80" height="80" style="position:absolute;left:30px;top:630px"><circle cx="40" cy="40" r="38" fill="none" stroke="#000"/></svg>');
      add('<div role="switch" aria-label="Freeze" style="position:absolute;left:700px;top:200px;width:60px;height:40px"></div>');
      add('<div class="stop part" style="position:absolute;left:720px;top:210px;width:20px;height:20px"></div>');
      add('<div role="button" aria-label="Tiny" style="position:absolute;left:148px;top:702px;width:4px;height:4px"></div>');
      add('<div class="plate part" style="position:absolute;left:100px;top:660px;width:100px;height:90px"></div>');
      window.veskAlign.draw();
      return {
        names: window.veskAlign.data().parts.map((p) => p.name),
        tags: [...document.querySelectorAll('svg.vesk-align text.part-name')].map((t) => t.textContent),
      };
    });
    for (const name of ['Undo spot-on', 'Undo icon', 'Mix lit', 'Mix ticks', 'Freeze stop', 'plate', 'label "L"', 'cap']) {
      assert.ok(names.includes(name), `a part named ${name} in ${JSON.stringify(names)}`);
    }
    assert.deepEqual(tags.slice().sort(), names.slice().sort(), 'every part is named on the picture');
    await done(page);
  });
});

describe('lifecycle and keys', () => {
  test('waits for the loaded page, then redraws after a class change in the stage', async () => {
    const page = await openFixture({ loaded: false });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => document.querySelector('svg.vesk-align')), null, 'nothing before "loaded"');
    await page.evaluate(() => document.body.classList.add('loaded'));
    await page.waitForFunction(() => document.querySelector('#stage > svg.vesk-align'));
    const pins = () => page.evaluate(() => window.veskAlign.data().parts.filter((p) => p.name === 'pin').length);
    assert.equal(await pins(), 2);
    await page.evaluate(() => document.querySelector('.pin').classList.add('hidden'));
    await page.waitForFunction(() => window.veskAlign.data().parts.filter((p) => p.name === 'pin').length === 1);
    assert.doesNotMatch(await page.evaluate(() => window.veskAlign.report()), /centre x pin/);
    await done(page);
  });

  test('G toggles the drawing and R prints the report, except while typing in a text field', async () => {
    const page = await openFixture();
    const shown = () => page.evaluate(() => document.querySelector('svg.vesk-align').style.display !== 'none');
    const printed = () => page.logs.filter((t) => t.startsWith('AXES\n')).length;
    const cases = [
      // key, focus the text field first, drawing shown after, reports printed after
      ['G', false, false, 0],
      ['g', false, true, 0],
      ['R', false, true, 1],
      ['r', false, true, 2],
      ['g', true, true, 2],
      ['R', true, true, 2],
      ['g', false, false, 2],
    ];
    for (const [key, inField, expectShown, expectPrinted] of cases) {
      if (inField) await page.focus('#field');
      else await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press(key);
      // Console messages arrive asynchronously; a round trip through the page lets them land.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      assert.equal(await shown(), expectShown, `${key} shown`);
      assert.equal(printed(), expectPrinted, `${key} printed`);
    }
    assert.equal(await page.inputValue('#field'), 'gR', 'the field got its keys');
    await done(page);
  });
});

describe('real page', () => {
  test('index.html?align loads the overlay, which finds the chassis axis near 769 in both bands', async (t) => {
    if (!existsSync(join(REPO_ROOT, 'orlune/web/main.js'))) {
      t.skip('the page script main.js does not exist yet');
      return;
    }
    // A window smaller than the stage, so stage px and window px differ.
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1000, height: 800 });
    await page.goto(server.url + '/orlune/web/index.html?align&still');
    await page.waitForFunction(() => window.veskAlign && document.querySelector('#stage > svg.vesk-align'),
      null, { timeout: 30000 });
    const { axes, parts } = await page.evaluate(() => window.veskAlign.data());
    const art = axes.filter((a) => a.kind === 'art');
    assert.deepEqual(art.map((a) => a.label), ['chassis 520-780', 'chassis 780-930']);
    for (const a of art) near(a.x, 769, 5, a.label);
    // The six organ knobs' rotors, by their anchors: panel centres at body y 684 (stage 832).
    const organ = parts.filter((p) => p.kind === 'lit' && Math.abs(p.cy - 832) < 1);
    assert.deepEqual(organ.map((p) => p.cx), [320.5, 497, 684.5, 860.5, 1046, 1217.5]);
    // Each named by its knob, the rail's caps and icons by their buttons.
    assert.deepEqual(organ.map((p) => p.name),
      ['Room Size lit', 'Room Decay lit', 'Hall Size lit', 'Hall Decay lit', 'Room/Hall Blend lit', 'Mix lit']);
    const rail = parts.filter((p) => p.cy < 150 && (p.kind === 'button.webp' || p.kind === 'svg')).map((p) => p.name);
    assert.deepEqual(rail.filter((n) => n.endsWith(' button')).sort(), ['A/B compare', 'Copy to the other slot', 'Menu',
      'Redo', 'Save preset', 'Undo'].map((n) => `${n} button`).sort());
    assert.ok(rail.includes('Undo icon') && rail.includes('Menu icon') && rail.includes('Previous preset icon'), rail.join(', '));
    // The page's own axis is checked: the rail's buttons stand symmetric about it.
    const given = axes.find((a) => a.kind === 'given');
    assert.deepEqual([given.label, given.x, given.checked], ['axis 769', 769, true]);
    const report = await page.evaluate(() => window.veskAlign.report());
    for (const pair of ['Undo button | Menu button', 'Redo button | Save preset button', 'A/B compare button | Copy to the other slot button']) {
      assert.ok(report.includes(`  ✓ ${pair} about axis 769: x 0.0, y 0.0`), `${pair} in\n${report}`);
    }
    await done(page);
  });
});
