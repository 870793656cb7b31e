// The page document and the stylesheet's shared rules in Chromium: structure, variables, font
// faces, layering, pointer rules, the bypassed state, the help bubble and value entry look, and
// what happens when images or fonts fail. The page's scripts are stubbed out, so only the
// document and the stylesheet are under test.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, startServer } from '../support/browser.mjs';
import { ARTIFACTS } from './look-support.mjs';

const PAGE = '/orlune/web/index.html';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser({ viewport: { width: 1536, height: 1400 } });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/**
 * Opens the page with its scripts replaced by empty ones; `routes` maps a path ending to a
 * handler for failure cases. Returns the page with the stage sized as the runtime would.
 */
let current;

async function openPage(routes = {}) {
  // One page at a time: a page left in the background gets no frames, so no transitions.
  await current?.close();
  const page = await browser.newPage();
  current = page;
  await page.route(/\/(main|params|vesk-dev)\.js$/, (route) =>
    route.fulfill({ body: '', contentType: 'text/javascript' }));
  for (const [ending, handler] of Object.entries(routes)) {
    await page.route((url) => url.pathname.endsWith(ending), handler);
  }
  await page.goto(server.url + PAGE);
  await page.evaluate(() => {
    const stage = document.getElementById('stage');
    stage.style.width = '1536px';
    stage.style.height = '1502px';
    document.documentElement.style.setProperty('--off', '148px');
    // The drawer open, as the page shows a drawer stored open (no slide).
    document.body.classList.add('no-anim', 'drawer-out', 'drawer-open');
  });
  return page;
}

describe('document', () => {
  test('head and body hold the stated elements in order', async () => {
    const page = await openPage();
    const doc = await page.evaluate(async () => {
      const text = await (await fetch('index.html')).text();
      const d = new DOMParser().parseFromString(text, 'text/html');
      const desc = (el) => {
        const a = (n) => el.getAttribute(n);
        switch (el.tagName) {
          case 'META': return a('charset') ? `meta charset=${a('charset')}` : `meta ${a('name')}=${a('content')}`;
          case 'TITLE': return `title ${el.textContent}`;
          case 'LINK': return `link ${a('rel')} ${a('href')}`;
          case 'SCRIPT': return `script ${a('type') ?? 'classic'} ${a('src')}`;
          case 'IMG': return `img.${el.className} ${a('src')} alt="${a('alt')}" draggable=${a('draggable')}`;
          default: return `${el.tagName.toLowerCase()}#${el.id}${a('aria-label') ? ` "${a('aria-label')}"` : ''}`;
        }
      };
      const kids = (sel) => Array.from(d.querySelector(sel).children, desc);
      return {
        head: kids('head'),
        body: kids('body'),
        stage: kids('#stage'),
        body2: kids('#body'),
        drawer: kids('#drawer'),
        empty: ['#topbar', '#controls', '#tray-controls'].map((s) => d.querySelector(s).children.length),
      };
    });
    assert.deepEqual(doc, {
      head: [
        'meta charset=utf-8',
        'meta viewport=width=device-width, initial-scale=1',
        'title Orlune',
        'link stylesheet style.css',
        'script classic params.js',
        'script classic vesk/vesk-dev.js',
      ],
      body: ['div#stage', 'script module main.js'],
      stage: ['div#topbar', 'div#body'],
      body2: [
        'section#drawer "Advanced controls"',
        'img.chassis assets/chassis.webp alt="" draggable=false',
        'img.window-off assets/window-off.webp alt="" draggable=false',
        'div#controls',
      ],
      drawer: ['img.tray assets/drawer.webp alt="" draggable=false', 'div#tray-controls'],
      empty: [0, 0, 0],
    });
    const name = await page.getByRole('region', { name: 'Advanced controls' }).count();
    assert.equal(name, 1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('stylesheet variables are set on the root element', async () => {
    const page = await openPage();
    const vars = await page.evaluate(() => {
      const cs = getComputedStyle(document.documentElement);
      return Object.fromEntries(['--bg', '--navy', '--navy-dim', '--gold', '--cream', '--crimson', '--ease', '--serif', '--text']
        .map((v) => [v, cs.getPropertyValue(v).trim()]));
    });
    assert.deepEqual(vars, {
      '--bg': 'rgb(22, 22, 24)',
      '--navy': '#1d2a63',
      '--navy-dim': 'rgba(29, 42, 99, .38)',
      '--gold': '#e8c877',
      '--cream': '#f4ead2',
      '--crimson': '#a3182f',
      '--ease': 'cubic-bezier(.2, .8, .2, 1)',
      '--serif': '"Cinzel", Georgia, serif',
      '--text': '"EB Garamond", Georgia, serif',
    });
    await page.close();
  });

  test('both font faces load from fonts/ with their weight ranges and blocking display', async () => {
    const page = await openPage();
    const faces = await page.evaluate(async () => {
      await Promise.all([document.fonts.load('700 20px Cinzel'), document.fonts.load('500 18px "EB Garamond"')]);
      await document.fonts.ready;
      return {
        faces: Array.from(document.fonts, (f) => ({ family: f.family, weight: f.weight, style: f.style, display: f.display, status: f.status })),
        cinzel900: document.fonts.check('900 20px Cinzel'),
        garamond800: document.fonts.check('800 20px "EB Garamond"'),
      };
    });
    assert.deepEqual(faces, {
      faces: [
        { family: 'Cinzel', weight: '400 900', style: 'normal', display: 'block', status: 'loaded' },
        { family: 'EB Garamond', weight: '400 800', style: 'normal', display: 'block', status: 'loaded' },
      ],
      cinzel900: true,
      garamond800: true,
    });
    await page.close();
  });
});

describe('layers and pointer', () => {
  test('the body fades in on "loaded"; layers stack drawer, art, controls, rail', async () => {
    const page = await openPage();
    const read = () => page.evaluate(() => {
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      const box = (sel) => {
        const s = cs(sel);
        return [s.position, s.left, s.top, s.width, s.height, s.zIndex].join(' ');
      };
      return {
        opacity: cs('body').opacity,
        transition: cs('body').transition,
        stage: [cs('#stage').position, cs('#stage').overflow, cs('#stage').transformOrigin, cs('#stage').backgroundColor].join(' '),
        topbar: box('#topbar'),
        body: box('#body'),
        drawer: box('#drawer'),
        tray: box('#tray-controls'),
        controls: box('#controls'),
        chassis: box('.chassis'),
        windowOff: box('.window-off'),
        html: [cs('html').backgroundColor, cs('html').overflow, cs('body').margin, cs('body').userSelect, cs('body').fontFamily].join(' | '),
        sizing: cs('#controls').boxSizing,
      };
    });
    const before = await read();
    assert.equal(before.opacity, '0');
    assert.equal(before.transition, 'opacity 0.16s ease-out');
    await page.evaluate(() => document.body.classList.add('loaded'));
    await page.waitForFunction(() => getComputedStyle(document.body).opacity === '1');
    const s = await read();
    assert.deepEqual({ ...s, opacity: undefined, transition: undefined }, {
      opacity: undefined,
      transition: undefined,
      stage: 'absolute hidden 0px 0px rgb(22, 22, 24)',
      topbar: 'absolute 0px 0px 1536px 170px 10',
      body: 'absolute 0px 148px 1536px 1400px auto',
      drawer: 'absolute 0px 0px 1536px 1400px 1',
      tray: 'absolute 0px 0px 1536px 1400px auto',
      controls: 'absolute 0px 0px 1536px 1024px 3',
      chassis: 'absolute 0px 0px 1536px 1024px 2',
      windowOff: 'absolute 566px 120px 404px 260px 2',
      html: 'rgb(22, 22, 24) | hidden | 0px | none | "EB Garamond", Georgia, serif',
      sizing: 'border-box',
    });
    await page.close();
  });

  test('printed lettering and art ignore the pointer; hit areas receive it', async () => {
    const page = await openPage();
    await page.evaluate(() => {
      const put = (parent, tag, cls, x, y, w, h, extra = {}) => {
        const el = document.createElement(tag);
        el.className = cls;
        Object.assign(el.style, { position: 'absolute', left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` }, extra);
        document.querySelector(parent).appendChild(el);
        return el;
      };
      window.CLICKS = [];
      // A knob: its hit area under the lit art, the ticks and the label.
      const knob = put('#controls', 'div', 'knob', 250, 610, 146, 146);
      knob.id = 'room-size';
      knob.addEventListener('click', () => window.CLICKS.push('room-size'));
      put('#controls', 'canvas', 'lit knob-img', 251, 614, 138, 138);
      put('#controls', 'div', 'ticks', 240, 600, 168, 168);
      put('#controls', 'div', 'rot', 250, 610, 146, 146);
      const label = put('#controls', 'div', 'label', 320, 660, 0, 0, { width: 'auto', height: 'auto' });
      label.textContent = 'ROOM SIZE';
      // Printed brand art and a drawer switch image over another hit area.
      const hit = put('#tray-controls', 'div', 'hit', 600, 1100, 130, 62);
      hit.id = 'routing';
      hit.addEventListener('click', () => window.CLICKS.push('routing'));
      put('#tray-controls', 'img', 'part slide-img', 600, 1100, 130, 44);
      put('#tray-controls', 'div', 'legend', 600, 1120, 60, 20).textContent = 'Parallel';
      put('#tray-controls', 'div', 'band', 600, 1090, 130, 20).textContent = 'Space';
      put('#controls', 'img', 'part print', 700, 60, 30, 28);
      const door = put('#controls', 'button', 'hit door-hit', 622, 795, 300, 128);
      door.addEventListener('click', () => window.CLICKS.push('door'));
      put('#controls', 'div', 'door-shade', 640, 798, 272, 122);
      put('#controls', 'div', 'door-label', 700, 850, 150, 24).textContent = 'ADVANCED';
    });
    const hitAt = (x, y) => page.evaluate(([x, y]) => {
      const el = document.elementFromPoint(x, y);
      return el.id || el.className || el.tagName;
    }, [x, y]);
    const OFF = 148;
    assert.equal(await hitAt(320, OFF + 660), 'room-size', 'through label, ticks, lit art and pointer layer');
    assert.equal(await hitAt(323, OFF + 618), 'room-size', 'through the tick scale');
    const under = await hitAt(245, OFF + 700);
    assert.ok(['stage', 'body'].includes(under), `the drawer tray is art too (got ${under})`);
    assert.equal(await hitAt(640, OFF + 1110), 'routing', 'through the slide art');
    assert.equal(await hitAt(620, OFF + 1128), 'routing', 'through a legend');
    assert.equal(await hitAt(772, OFF + 859), 'hit door-hit', 'through the door lettering and shade');
    const bare = await hitAt(1000, OFF + 400);
    assert.ok(['stage', 'body'].includes(bare), `art never takes the pointer (got ${bare})`);
    await page.evaluate(() => document.body.classList.add('loaded'));
    await page.mouse.click(320, OFF + 660);
    await page.mouse.click(620, OFF + 1128);
    await page.mouse.click(772, OFF + 859);
    assert.deepEqual(await page.evaluate(() => window.CLICKS), ['room-size', 'routing', 'door']);
    const cursors = await page.evaluate(() => ['.knob', '.hit', '#routing'].map((s) => {
      const cs = getComputedStyle(document.querySelector(s));
      return [cs.cursor, cs.borderRadius, cs.touchAction, cs.zIndex].join(' ');
    }));
    assert.deepEqual(cursors, ['ns-resize 50% none 2', 'pointer 16px auto 2', 'pointer 16px auto 2']);
    await page.close();
  });

  test('keyboard focus draws the cream ring inside the crimson one', async () => {
    const page = await openPage();
    await page.evaluate(() => {
      const knob = document.createElement('div');
      knob.className = 'knob';
      knob.tabIndex = 0;
      document.getElementById('controls').appendChild(knob);
    });
    await page.keyboard.press('Tab');
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement).boxShadow);
    assert.equal(ring, 'rgb(244, 234, 210) 0px 0px 0px 3px, rgb(163, 24, 47) 0px 0px 0px 6px');
    await page.close();
  });
});

describe('printed lettering and the bypassed state', () => {
  test('label, band and legend typography', async () => {
    const page = await openPage();
    const s = await page.evaluate(async () => {
      await document.fonts.load('700 20px Cinzel');
      const add = (cls, text) => {
        const el = document.createElement('div');
        el.className = cls;
        el.textContent = text;
        document.getElementById('controls').appendChild(el);
        return getComputedStyle(el);
      };
      const pick = (cs) => ({
        font: `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`, color: cs.color, spacing: cs.letterSpacing,
        pad: cs.paddingLeft, align: cs.textAlign, shadow: cs.textShadow, lh: cs.lineHeight,
      });
      const label = add('label', 'Mix');
      label.fontSize;
      const live = add('label live', '70 : 30');
      return {
        label: { ...pick(label), transform: label.transform, numerals: label.fontVariantNumeric, ws: label.whiteSpace },
        live: live.color,
        band: pick(add('band', 'Room')),
        legend: pick(add('legend', 'Dry')),
        legendOn: add('legend on', 'Wet').color,
        print: add('print', '').filter,
      };
    });
    assert.equal(s.label.font.replace(/ \d+px/, ''), '700 Cinzel, Georgia, serif');
    assert.equal(s.label.color, 'rgb(29, 42, 99)');
    assert.equal(s.label.shadow, 'rgba(255, 250, 235, 0.7) 0px 1px 0px');
    assert.equal(s.label.numerals, 'lining-nums tabular-nums');
    assert.equal(s.label.align, 'center');
    assert.equal(s.live, 'rgb(163, 24, 47)');
    assert.deepEqual(s.band, {
      font: '700 16px Cinzel, Georgia, serif', color: 'rgb(232, 200, 119)', spacing: '3.84px', pad: '3.84px',
      align: 'center', shadow: 'rgba(0, 0, 0, 0.55) 0px 1px 0px, rgba(255, 240, 200, 0.18) 0px -1px 0px', lh: 'normal',
    });
    assert.equal(s.legend.font, '700 13px Cinzel, Georgia, serif');
    assert.equal(s.legend.spacing, '0.78px');
    assert.equal(s.legend.color, 'rgba(29, 42, 99, 0.38)');
    assert.equal(s.legendOn, 'rgb(29, 42, 99)');
    assert.equal(s.print, 'drop-shadow(rgba(255, 250, 235, 0.7) 0px 1px 0px)');
    await page.close();
  });

  test('"bypassed" dims labels and ticks and shows the unlit window', async () => {
    const page = await openPage();
    await page.evaluate(() => {
      for (const cls of ['label', 'ticks']) {
        const el = document.createElement('div');
        el.className = cls;
        el.textContent = cls;
        document.getElementById('controls').appendChild(el);
      }
      document.body.classList.add('loaded');
    });
    const read = () => page.evaluate(() => ['.label', '.ticks', '.window-off']
      .map((s) => getComputedStyle(document.querySelector(s)).opacity));
    assert.deepEqual(await read(), ['1', '1', '0']);
    const transitions = await page.evaluate(() => ['.label', '.window-off']
      .map((s) => getComputedStyle(document.querySelector(s)).transition));
    assert.deepEqual(transitions, ['opacity 0.16s', 'opacity 0.22s ease-out']);
    // Wait for the end of the transitions (a loaded machine may take longer than their time).
    const settled = (want) => page.waitForFunction((want) => ['.label', '.ticks', '.window-off']
      .map((s) => getComputedStyle(document.querySelector(s)).opacity).join() === want, want.join());
    await page.evaluate(() => document.body.classList.add('bypassed'));
    await settled(['0.62', '0.62', '1']);
    assert.deepEqual(await read(), ['0.62', '0.62', '1']);
    await page.screenshot({ path: join(ARTIFACTS, 'page-bypassed.png') });
    await page.evaluate(() => document.body.classList.remove('bypassed'));
    await settled(['1', '1', '0']);
    await page.close();
  });
});

describe('help bubble and value entry look', () => {
  test('the help bubble sits centred above its point, fades in with "show", ignores the pointer', async () => {
    const page = await openPage();
    const r = await page.evaluate(async () => {
      await document.fonts.load('500 18px "EB Garamond"');
      const tip = document.createElement('div');
      tip.className = 'vesk-tip';
      tip.textContent = 'Room Size: how big the small, close room is';
      Object.assign(tip.style, { left: '1500px', top: '400px' });
      document.getElementById('stage').appendChild(tip);
      const cs = getComputedStyle(tip);
      const m = () => new DOMMatrix(getComputedStyle(tip).transform);
      const out = {
        look: [cs.position, cs.zIndex, cs.maxWidth, cs.padding, cs.backgroundColor, cs.color,
          `${cs.fontWeight} ${cs.fontSize}/${cs.lineHeight} ${cs.fontFamily}`, cs.borderRadius,
          cs.border, cs.boxShadow, cs.pointerEvents, cs.opacity].join(' | '),
        above: [m().e / parseFloat(cs.width), m().f / parseFloat(cs.height)],
        oneLine: tip.offsetHeight < 50,
      };
      tip.classList.add('below');
      out.below = [m().e / parseFloat(cs.width), m().f];
      tip.classList.add('show');
      await new Promise((ok) => setTimeout(ok, 300));
      out.shown = cs.opacity;
      return out;
    });
    assert.equal(r.look, [
      'absolute', '30', '380px', '8px 14px 9px', 'rgb(18, 25, 53)', 'rgb(244, 234, 210)',
      '500 18px/23.4px "EB Garamond", Georgia, serif', '10px', '1px solid rgba(232, 200, 119, 0.45)',
      'rgba(0, 0, 0, 0.55) 0px 10px 24px 0px', 'none', '0',
    ].join(' | '));
    assert.ok(Math.abs(r.above[0] + 0.5) < 1e-3 && Math.abs(r.above[1] + 1) < 1e-3, `above ${r.above}`);
    assert.ok(Math.abs(r.below[0] + 0.5) < 1e-3 && r.below[1] === 0, `below ${r.below}`);
    assert.ok(r.oneLine, 'near the right edge the bubble keeps its width instead of wrapping');
    assert.equal(r.shown, '1');
    await page.close();
  });

  test('the value entry is a crimson-on-ivory field over the controls, selectable', async () => {
    const page = await openPage();
    const r = await page.evaluate(() => {
      const add = (parent) => {
        const f = document.createElement('input');
        f.className = 'value-entry';
        f.value = '1.25 s';
        document.querySelector(parent).appendChild(f);
        return getComputedStyle(f);
      };
      const cs = add('#controls');
      const hit = document.createElement('div');
      hit.className = 'label-hit';
      document.getElementById('controls').appendChild(hit);
      const hs = getComputedStyle(hit);
      return {
        look: [cs.position, cs.zIndex, cs.borderStyle, cs.outlineStyle, cs.padding, cs.textAlign, cs.backgroundColor,
          cs.color, cs.caretColor, cs.borderRadius, `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`, cs.boxShadow,
          cs.userSelect].join(' | '),
        drawer: add('#tray-controls').fontSize,
        hit: [hs.position, hs.cursor, hs.zIndex].join(' '),
      };
    });
    assert.equal(r.look, [
      'absolute', '5', 'none', 'none', '0px', 'center', 'rgb(251, 245, 230)', 'rgb(163, 24, 47)', 'rgb(163, 24, 47)',
      '8px', '700 22px Cinzel, Georgia, serif',
      'rgba(163, 24, 47, 0.55) 0px 0px 0px 1.5px inset, rgba(40, 25, 5, 0.25) 0px 2px 6px 0px', 'text',
    ].join(' | '));
    assert.equal(r.drawer, '15px');
    assert.equal(r.hit, 'absolute text 2');
    await page.close();
  });
});

describe('bad input', () => {
  test('a missing or undecodable image leaves the rest of the page working', async () => {
    const page = await openPage({
      'chassis.webp': (route) => route.fulfill({ status: 404, body: 'gone' }),
      'drawer.webp': (route) => route.fulfill({ body: 'RIFF\0\0\0\0WEBPjunk', contentType: 'image/webp' }),
    });
    const r = await page.evaluate(async () => {
      const imgs = Array.from(document.images);
      await Promise.all(imgs.map((i) => i.decode().catch(() => {})));
      await document.fonts.load('700 20px Cinzel');
      return {
        loaded: imgs.map((i) => `${i.className}:${i.naturalWidth}`),
        font: document.fonts.check('700 20px Cinzel'),
        controls: getComputedStyle(document.getElementById('controls')).zIndex,
      };
    });
    assert.deepEqual(r, { loaded: ['tray:0', 'chassis:0', 'window-off:404'], font: true, controls: '3' });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('fonts that fail to load fall back without breaking layout', async () => {
    const page = await openPage({ '.woff2': (route) => route.fulfill({ status: 404, body: 'gone' }) });
    const r = await page.evaluate(async () => {
      const label = document.createElement('div');
      label.className = 'label';
      label.style.fontSize = '25px';
      label.style.left = '320px';
      label.style.top = '574px';
      label.innerHTML = 'Room<br>Size';
      document.getElementById('controls').appendChild(label);
      // Only the lettering on the backdrop: the art would count as ink.
      for (const img of document.images) img.style.display = 'none';
      document.body.classList.add('loaded');
      await document.fonts.load('700 25px Cinzel').catch(() => {});
      // No text here is set in the text face (the tray image is out of flow), so ask for it.
      await document.fonts.load('500 18px "EB Garamond"').catch(() => {});
      await document.fonts.ready;
      return {
        status: Array.from(document.fonts, (f) => f.status),
        box: [label.offsetWidth > 40, label.offsetHeight > 50 && label.offsetHeight < 70],
      };
    });
    assert.deepEqual(r, { status: ['error', 'error'], box: [true, true] });
    // The fallback face shows: the label has ink.
    const shot = await page.locator('.label').screenshot();
    assert.ok(await hasInk(page, shot), 'the label is visible in the fallback face');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('while a font is still loading its lettering stays invisible, then appears', async () => {
    let release;
    const held = new Promise((ok) => { release = ok; });
    const page = await openPage({
      'cinzel.woff2': async (route) => {
        await held;
        await route.continue();
      },
    });
    await page.evaluate(() => {
      const label = document.createElement('div');
      label.className = 'label';
      label.style.cssText = 'font-size: 25px; left: 320px; top: 574px';
      label.textContent = 'Decay';
      document.getElementById('controls').appendChild(label);
      for (const img of document.images) img.style.display = 'none';
      document.body.classList.add('loaded');
    });
    await page.waitForTimeout(400);
    // Screenshots through the protocol: the test harness's own would wait for the fonts.
    const cdp = await page.context().newCDPSession(page);
    const grab = async () => {
      const clip = await page.evaluate(() => {
        const r = document.querySelector('.label').getBoundingClientRect();
        return { x: r.x - 4, y: r.y - 4, width: r.width + 8, height: r.height + 8, scale: 1 };
      });
      return Buffer.from((await cdp.send('Page.captureScreenshot', { format: 'png', clip })).data, 'base64');
    };
    assert.ok(!(await hasInk(page, await grab())), 'no fallback lettering during the block period');
    release();
    await page.evaluate(() => document.fonts.load('700 25px Cinzel'));
    let shown = false;
    for (let i = 0; i < 50 && !shown; i++) {
      shown = await hasInk(page, await grab());
      if (!shown) await page.waitForTimeout(100);
    }
    assert.ok(shown, 'lettering appears once the face has loaded');
    await page.close();
  });
});

describe('a font that never arrives', () => {
  test('keeps its lettering hidden for the block period, then falls back', async () => {
    const page = await openPage({ 'cinzel.woff2': () => {} }); // never answered
    const started = Date.now();
    await page.evaluate(() => {
      const label = document.createElement('div');
      label.className = 'label';
      label.style.cssText = 'font-size: 25px; left: 320px; top: 574px';
      label.textContent = 'Blend';
      document.getElementById('controls').appendChild(label);
      for (const img of document.images) img.style.display = 'none';
      document.body.classList.add('loaded');
    });
    const cdp = await page.context().newCDPSession(page);
    const grab = async () => {
      const clip = await page.evaluate(() => {
        const r = document.querySelector('.label').getBoundingClientRect();
        return { x: r.x - 4, y: r.y - 4, width: r.width + 8, height: r.height + 8, scale: 1 };
      });
      return Buffer.from((await cdp.send('Page.captureScreenshot', { format: 'png', clip })).data, 'base64');
    };
    assert.ok(!(await hasInk(page, await grab())), 'hidden at first');
    let shownAt = 0;
    while (!shownAt && Date.now() - started < 10000) {
      await page.waitForTimeout(200);
      if (await hasInk(page, await grab())) shownAt = Date.now() - started;
    }
    assert.ok(shownAt > 1500, `the fallback shows after the block period (${shownAt} ms)`);
    const width = await page.evaluate(() => document.querySelector('.label').offsetWidth);
    assert.ok(width > 40, `laid out in the fallback face (${width} px)`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

/** Whether a PNG screenshot has navy ink on the page backdrop. */
async function hasInk(page, png) {
  return page.evaluate(async (b64) => {
    const blob = await (await fetch('data:image/png;base64,' + b64)).blob();
    const bmp = await createImageBitmap(blob);
    const ctx = new OffscreenCanvas(bmp.width, bmp.height).getContext('2d');
    ctx.drawImage(bmp, 0, 0);
    const d = ctx.getImageData(0, 0, bmp.width, bmp.height).data;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - 22) + Math.abs(d[i + 1] - 22) + Math.abs(d[i + 2] - 24) > 30) return true;
    }
    return false;
  }, png.toString('base64'));
}
