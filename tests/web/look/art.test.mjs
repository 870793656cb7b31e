// The committed art: sizes, cutouts and the landmarks the page layout rests on. Images are
// decoded by Chromium (WebP) or in node (the grey light map, to read its exact bytes).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, REPO_ROOT, startServer } from '../support/browser.mjs';
import { decodePng, inspectImage, isCream, isJewel, isNavy, luminance } from './look-support.mjs';

const ASSETS = join(REPO_ROOT, 'orlune/web/assets');
const asset = (name) => `/orlune/web/assets/${name}`;

let server;
let browser;
let page;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(server.url + '/tests/web/look/fixtures/blank.html');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const RASTER = [
  ['chassis.webp', 1536, 1024],
  ['window-off.webp', 404, 260],
  ['drawer.webp', 2094, 628],
  ['rail.webp', 1476, 194],
  ['button.webp', 552, 570],
  ['knob-albedo.webp', 400, 400],
  ['drawstop.webp', 684, 706],
  ['lamp-off.webp', 499, 511],
  ['lamp-on.webp', 502, 510],
  ['slide-frame.webp', 1352, 458],
  ['slide-thumb.webp', 430, 328],
];

describe('every raster art file', () => {
  for (const [name, w, h] of RASTER) {
    test(`${name} is ${w} × ${h} with a transparent surround`, async () => {
      const info = await inspectImage(page, asset(name), { border: true });
      assert.deepEqual([info.w, info.h], [w, h]);
      assert.equal(info.borderMax, 0, 'the outermost rows and columns are fully transparent');
      assert.ok(info.bounds.x1 > info.bounds.x0 && info.bounds.y1 > info.bounds.y0, 'has opaque art');
    });
  }
});

describe('chassis', () => {
  const PANELS = [[234, 407], [411, 583], [598, 771], [774, 947], [964, 1128], [1132, 1303]];

  test('opaque pixels occupy exactly columns 131 to 1404 and rows 12 to 981', async () => {
    const { bounds } = await inspectImage(page, asset('chassis.webp'));
    assert.deepEqual(bounds, { x0: 131, x1: 1404, y0: 12, y1: 981 });
  });

  test('the six knob panels are cream from y 538 to 777 across their width', async () => {
    const points = [];
    for (const [a, b] of PANELS) {
      const c = Math.round((a + b) / 2);
      for (const y of [540, 574, 684, 775]) points.push([c, y]);
      points.push([a + 6, 600], [b - 6, 760]);
    }
    const { px } = await inspectImage(page, asset('chassis.webp'), { points });
    px.forEach((p, i) => assert.ok(isCream(p), `cream at ${points[i]}: ${p}`));
  });

  test('gilt colonnettes, not cream, stand between the panel pairs and at the ends', async () => {
    const points = [[590, 650], [955, 650], [228, 650], [1309, 650]];
    const { px } = await inspectImage(page, asset('chassis.webp'), { points });
    px.forEach((p, i) => assert.ok(!isCream(p) && p[3] === 255, `gilt at ${points[i]}: ${p}`));
  });

  test('the crest band is cream from y 30 to 97 on the axis', async () => {
    const points = [[769, 31], [769, 54], [769, 77], [769, 96], [700, 60], [838, 60]];
    const { px } = await inspectImage(page, asset('chassis.webp'), { points });
    px.forEach((p, i) => assert.ok(isCream(p), `cream at ${points[i]}: ${p}`));
  });

  test('stained glass fills the arch centred at (767.5, 323.5), radius 193, down to y 372', async () => {
    const inside = [];
    for (let k = 0; k < 8; k++) {
      const t = (Math.PI * (k + 0.5)) / 8;
      inside.push([Math.round(767.5 - 184 * Math.cos(t)), Math.round(323.5 - 184 * Math.sin(t))]);
    }
    inside.push([767, 282], [600, 340], [935, 340], [767, 230], [580, 365], [955, 365]);
    const { px } = await inspectImage(page, asset('chassis.webp'), { points: inside });
    // Lead cames cross the glass, so a sample may land on one; most land on jewel panes.
    px.forEach((p, i) => assert.ok(p[3] === 255 && !isCream(p), `glass at ${inside[i]}: ${p}`));
    const sat = px.filter(isJewel).length;
    assert.ok(sat >= inside.length * 0.7, `most glass samples are jewel-coloured (${sat}/${inside.length})`);
  });

  test('the door face is cream from x 640 to 912 and y 798 to 920, framed in gilt', async () => {
    const face = [[776, 859], [646, 804], [906, 804], [646, 914], [906, 914], [700, 859], [850, 859]];
    const frame = [[634, 859], [918, 859], [776, 792], [776, 926]];
    const { px } = await inspectImage(page, asset('chassis.webp'), { points: [...face, ...frame] });
    px.slice(0, face.length).forEach((p, i) => assert.ok(isCream(p), `cream at ${face[i]}: ${p}`));
    px.slice(face.length).forEach((p, i) => assert.ok(!isCream(p), `frame at ${frame[i]}: ${p}`));
  });

  test('the feet end at y 971; below them only the soft ground shadow', async () => {
    const feet = [181, 452, 1083, 1354];
    const points = [...feet.map((x) => [x, 968]), ...feet.map((x) => [x, 974]), ...feet.map((x) => [x, 981])];
    const { px } = await inspectImage(page, asset('chassis.webp'), { points });
    px.slice(0, 4).forEach((p, i) => assert.equal(p[3], 255, `foot at ${points[i]}`));
    px.slice(4).forEach((p, i) => {
      assert.ok(p[3] < 255 && luminance(p) < 60, `shadow only at ${points[i + 4]}: ${p}`);
    });
    const { bounds } = await inspectImage(page, asset('chassis.webp'), { level: 254 });
    assert.ok(bounds.y1 <= 971, `fully opaque rows end at ${bounds.y1}`);
  });

  test('window-off covers exactly the glass at body (566, 120)', async () => {
    // Chassis point (x, y) is window-off point (x - 566, y - 120).
    const inGlass = [[767, 282], [600, 340], [935, 340], [740, 165], [640, 250]];
    const outside = [[570, 124], [960, 124], [566 + 2, 378], [700, 378]];
    const off = await inspectImage(page, asset('window-off.webp'), {
      points: [...inGlass, ...outside].map(([x, y]) => [x - 566, y - 120]),
    });
    const lit = await inspectImage(page, asset('chassis.webp'), { points: inGlass });
    inGlass.forEach((pt, i) => {
      const p = off.px[i];
      assert.equal(p[3], 255, `unlit glass opaque at ${pt}`);
      assert.ok(luminance(p) < luminance(lit.px[i]) * 0.5, `unlit glass darker at ${pt}: ${p} vs ${lit.px[i]}`);
    });
    outside.forEach((pt, i) => assert.equal(off.px[inGlass.length + i][3], 0, `transparent outside the arch at ${pt}`));
  });
});

describe('drawer', () => {
  const TOP = [[89, 477], [501, 878], [902, 1438], [1463, 2001]];
  const BOTTOM = [[92, 977], [1001, 1556], [1580, 2003]];

  test('cream fields lie at the stated rows and columns', async () => {
    const points = [];
    for (const [rows, [y0, y1]] of [[TOP, [102, 278]], [BOTTOM, [369, 561]]]) {
      for (const [a, b] of rows) {
        points.push([Math.round((a + b) / 2), Math.round((y0 + y1) / 2)], [a + 8, y0 + 8], [b - 8, y1 - 8]);
      }
    }
    const { px } = await inspectImage(page, asset('drawer.webp'), { points });
    px.forEach((p, i) => assert.ok(isCream(p), `cream at ${points[i]}: ${p}`));
  });

  test('gilt divides the fields and a navy band runs above each row', async () => {
    const gaps = [[489, 190], [890, 190], [1450, 190], [989, 465], [1568, 465]];
    const bands = [[283, 67], [1047, 67], [1732, 67], [534, 335], [1278, 335], [1791, 335]];
    const { px } = await inspectImage(page, asset('drawer.webp'), { points: [...gaps, ...bands] });
    px.slice(0, gaps.length).forEach((p, i) => assert.ok(!isCream(p), `not cream at ${gaps[i]}: ${p}`));
    px.slice(gaps.length).forEach((p, i) => assert.ok(isNavy(p), `navy band at ${bands[i]}: ${p}`));
  });
});

describe('rail and button', () => {
  test('the rail has its dark glass, cream button fields, opaque top at row 5, mirrored on 736.5', async () => {
    const glass = [[736, 123], [460, 123], [1012, 123], [736, 100], [736, 148]];
    const fields = [[306, 123], [1169, 123], [196, 100], [416, 147], [1059, 100], [1280, 147]];
    const info = await inspectImage(page, asset('rail.webp'), { points: [...glass, ...fields] });
    info.px.slice(0, glass.length).forEach((p, i) => assert.ok(luminance(p) < 60 && p[3] === 255, `glass at ${glass[i]}: ${p}`));
    info.px.slice(glass.length).forEach((p, i) => assert.ok(isCream(p), `field at ${fields[i]}: ${p}`));
    assert.equal(info.bounds.y0, 5);
    assert.ok(Math.abs((info.bounds.x0 + info.bounds.x1 + 1) / 2 - 736.5) <= 1, `axis ${JSON.stringify(info.bounds)}`);
  });

  test('the button body is 493 across, centred on (276.5, 284), its cap ivory', async () => {
    const info = await inspectImage(page, asset('button.webp'), { level: 127, points: [[276, 284], [230, 240]] });
    const { x0, x1, y0, y1 } = info.bounds;
    assert.ok(Math.abs(x1 + 1 - x0 - 493) <= 2, `width ${x1 + 1 - x0}`);
    assert.ok(Math.abs((x0 + x1 + 1) / 2 - 276.5) <= 1 && Math.abs((y0 + y1 + 1) / 2 - 284) <= 1, JSON.stringify(info.bounds));
    info.px.forEach((p) => assert.ok(luminance(p) > 150 && Math.max(...p.slice(0, 3)) - Math.min(...p.slice(0, 3)) < 70, `ivory ${p}`));
  });
});

describe('switch art bodies and anchors', () => {
  const CASES = [
    // name, anchor x, anchor y, body width; the body is centred on the anchor
    ['drawstop.webp', 341, 352.5, 624],
    ['lamp-off.webp', 250, 256.5, 442],
    ['lamp-on.webp', 250.5, 254.5, 443],
    ['slide-frame.webp', 703.5, 228, 1293],
    ['slide-thumb.webp', 213.5, 163.5, 371],
  ];
  for (const [name, ax, ay, body] of CASES) {
    test(`${name}: body ${body} wide centred on (${ax}, ${ay})`, async () => {
      const { bounds } = await inspectImage(page, asset(name), { level: 127 });
      const w = bounds.x1 + 1 - bounds.x0;
      assert.ok(Math.abs(w - body) <= 3, `body width ${w}`);
      assert.ok(Math.abs((bounds.x0 + bounds.x1 + 1) / 2 - ax) <= 1.5, `x centre of ${JSON.stringify(bounds)}`);
      assert.ok(Math.abs((bounds.y0 + bounds.y1 + 1) / 2 - ay) <= 1.5, `y centre of ${JSON.stringify(bounds)}`);
    });
  }

  test('the slide frame has a dark slot 889 long on its midline', async () => {
    const inSlot = [[703, 228], [703 - 430, 228], [703 + 430, 228]];
    const beyond = [[703 - 470, 228], [703 + 470, 228]];
    const { px } = await inspectImage(page, asset('slide-frame.webp'), { points: [...inSlot, ...beyond] });
    px.slice(0, 3).forEach((p, i) => assert.ok(luminance(p) < 50, `slot at ${inSlot[i]}: ${p}`));
    px.slice(3).forEach((p, i) => assert.ok(luminance(p) > 90, `plate beyond the slot at ${beyond[i]}: ${p}`));
  });
});

describe('knob art pair', () => {
  test('the scallop tips span 0.9847 of the square', async () => {
    const { bounds } = await inspectImage(page, asset('knob-albedo.webp'), { level: 127 });
    const span = 0.9847 * 400;
    assert.ok(Math.abs(bounds.x1 + 1 - bounds.x0 - span) <= 2, `x span ${JSON.stringify(bounds)}`);
    assert.ok(Math.abs(bounds.y1 + 1 - bounds.y0 - span) <= 2, `y span ${JSON.stringify(bounds)}`);
    assert.ok(Math.abs((bounds.x0 + bounds.x1 + 1) / 2 - 200) <= 1 && Math.abs((bounds.y0 + bounds.y1 + 1) / 2 - 200) <= 1);
  });

  test('the light map is 8-bit grey, 100 around the knob, spanning 44 (shade) to 172 (highlight)', () => {
    const png = decodePng(readFileSync(join(ASSETS, 'knob-light.png')));
    assert.deepEqual([png.width, png.height, png.colorType, png.channels], [400, 400, 0, 1]);
    let min = 255, max = 0, outside = 0;
    for (let y = 0; y < 400; y++) {
      for (let x = 0; x < 400; x++) {
        const v = png.data[y * 400 + x];
        min = Math.min(min, v);
        max = Math.max(max, v);
        if (Math.hypot(x + 0.5 - 200, y + 0.5 - 200) > 199 && v !== 100) outside++;
      }
    }
    assert.equal(outside, 0, 'gain 1.00 all around the knob');
    assert.deepEqual([min, max], [44, 172], 'darkest shade and brightest highlight');
    // Light from the upper left: the shoulder is brighter up-left than down-right.
    const at = (x, y) => png.data[y * 400 + x];
    const d = Math.round(172 / Math.SQRT2);
    assert.ok(at(200 - d, 200 - d) > at(200 + d, 200 + d) + 20, `${at(200 - d, 200 - d)} vs ${at(200 + d, 200 + d)}`);
    assert.ok(Math.abs(at(200, 200) - 100) <= 8, `cap centre ${at(200, 200)}`);
  });
});

describe('brand art', () => {
  const CASES = [
    ['brand-mark.svg', '0 0 2048 1913'],
    ['brand-wordmark.svg', '0 0 1042.6 154'],
  ];
  for (const [name, box] of CASES) {
    test(`${name} has view box ${box} and only navy ink`, async () => {
      const text = readFileSync(join(ASSETS, name), 'utf8');
      assert.equal(/viewBox="([^"]+)"/.exec(text)[1], box);
      const colours = [...text.matchAll(/(?:fill|stroke|stop-color|color)="([^"]+)"/g)].map((m) => m[1].toLowerCase());
      assert.ok(colours.length > 0);
      assert.deepEqual([...new Set(colours)], ['#1d2a63']);
      assert.ok(!/<(image|text|style|script)\b/.test(text), 'plain shapes only');
    });
  }

  test('the wordmark capitals are 154 / 2.2 tall with their tops at 0.6 capital heights', async () => {
    const b = await page.evaluate(async () => {
      const img = new Image();
      img.src = '/orlune/web/assets/brand-wordmark.svg';
      await img.decode();
      // Four pixels per view-box unit.
      const w = Math.round(1042.6 * 4), h = 154 * 4;
      const ctx = new OffscreenCanvas(w, h).getContext('2d');
      ctx.drawImage(img, 0, 0, w, h);
      const d = ctx.getImageData(0, 0, w, h).data;
      let x0 = w, x1 = -1;
      const rows = new Array(h).fill(0);
      for (let i = 3; i < d.length; i += 4) {
        if (d[i] > 127) {
          const x = ((i - 3) / 4) % w, y = Math.floor((i - 3) / 4 / w);
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); rows[y]++;
        }
      }
      // The capital lines: rows where the flat letters (E, K, D) put ink, not the few rows
      // of the round letters' overshoot or the V's points.
      const full = Math.max(...rows) * 0.35;
      const y0 = rows.findIndex((n) => n >= full);
      const y1 = rows.length - 1 - [...rows].reverse().findIndex((n) => n >= full);
      return { x0: x0 / 4, x1: (x1 + 1) / 4, y0: y0 / 4, y1: (y1 + 1) / 4 };
    });
    const cap = 154 / 2.2;
    assert.ok(Math.abs(b.y1 - b.y0 - cap) <= 1, `cap height ${b.y1 - b.y0}`);
    assert.ok(Math.abs(b.y0 - 0.6 * cap) <= 1, `cap top ${b.y0}`);
    assert.ok(b.x0 <= 1 && b.x1 >= 1041.5, `ink spans the width ${JSON.stringify(b)}`);
  });

  test('the mark renders navy with its ink centroid near (0.599, 0.455) of its box', async () => {
    const r = await page.evaluate(async () => {
      const img = new Image();
      img.src = '/orlune/web/assets/brand-mark.svg';
      await img.decode();
      const c = new OffscreenCanvas(512, 478);
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0, 512, 478);
      const d = ctx.getImageData(0, 0, 512, 478).data;
      let sum = 0, sx = 0, sy = 0, rgb = [0, 0, 0], n = 0;
      for (let i = 0; i < d.length; i += 4) {
        const a = d[i + 3] / 255;
        sum += a;
        sx += a * (((i / 4) % 512) + 0.5);
        sy += a * (Math.floor(i / 4 / 512) + 0.5);
        if (d[i + 3] === 255) { rgb = rgb.map((v, k) => v + d[i + k]); n++; }
      }
      return { cx: sx / sum / 512, cy: sy / sum / 478, rgb: rgb.map((v) => Math.round(v / n)), n };
    });
    assert.ok(r.n > 1000);
    assert.deepEqual(r.rgb, [0x1d, 0x2a, 0x63]);
    assert.ok(Math.abs(r.cx - 0.599) < 0.01, `centroid x ${r.cx}`);
    assert.ok(Math.abs(r.cy - 0.455) < 0.01, `centroid y ${r.cy}`);
  });
});
