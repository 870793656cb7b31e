// The rail's help bubbles write "Undo  (⌘Z)" and "Redo  (⇧⌘Z)" in the text face. EB Garamond has
// neither ⌘ nor ⇧, so the browser's font fallback must draw them: a real glyph from a system font,
// not the text face's empty box (what a private-use code point that no font has gets).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, startServer } from '../support/browser.mjs';
import { ARTIFACTS, decodePng } from './look-support.mjs';

const SAMPLES = { cmd: '\u2318', shift: '\u21e7', tofu: '\ue000', letter: 'Z' };
// A fixed box per glyph, large enough for any of them at the bubble's 18 px.
const BOX = { width: 26, height: 26 };

let server;
let browser;
let page;
let cdp;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(server.url + '/tests/web/look/fixtures/blank.html');
  await page.evaluate(async (samples) => {
    const link = Object.assign(document.createElement('link'), { rel: 'stylesheet', href: '/orlune/web/style.css' });
    const loaded = new Promise((ok, fail) => {
      link.onload = ok;
      link.onerror = () => fail(new Error('style.css did not load'));
    });
    document.head.append(link);
    await loaded;
    document.head.insertAdjacentHTML('beforeend', '<style>* { transition: none !important; }</style>');
    document.body.classList.add('loaded');
    // One bubble per glyph, each glyph alone at the same spot of its own box.
    let left = 40;
    for (const [id, text] of Object.entries(samples)) {
      const tip = document.createElement('div');
      tip.className = 'vesk-tip show below';
      tip.style.cssText = `left: ${left}px; top: 20px;`;
      const span = document.createElement('span');
      span.id = id;
      span.textContent = text;
      tip.append(span);
      document.body.append(tip);
      left += 80;
    }
    for (const [i, text] of ['Undo  (\u2318Z)', 'Redo  (\u21e7\u2318Z)'].entries()) {
      const tip = document.createElement('div');
      tip.className = 'vesk-tip show below';
      tip.style.cssText = `left: 150px; top: ${100 + i * 60}px;`;
      tip.textContent = text;
      document.body.append(tip);
    }
    await document.fonts.load('500 18px "EB Garamond"');
    await document.fonts.ready;
  }, SAMPLES);
  cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
});

after(async () => {
  await browser?.close();
  await server?.close();
});

/** The fonts Chromium used for the element's text, and its ink: a bright-pixel mask of the box. */
async function glyph(id) {
  const { root } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `#${id}` });
  const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
  const box = await page.locator(`#${id}`).boundingBox();
  const png = decodePng(await page.screenshot({ clip: { x: Math.floor(box.x), y: Math.floor(box.y), ...BOX } }));
  // Cream text on the bubble's navy: ink is where red rises well above the background's 18.
  const mask = [];
  for (let i = 0; i < png.width * png.height; i++) mask.push(png.data[i * png.channels] > 90);
  return { fonts, width: box.width, mask, ink: mask.filter(Boolean).length };
}

describe('help bubble symbols', () => {
  test('text around the symbols is drawn in EB Garamond', async () => {
    const { fonts, ink } = await glyph('letter');
    assert.deepEqual(fonts.map((f) => f.familyName), ['EB Garamond']);
    assert.ok(ink > 10, `ink ${ink}`);
  });

  for (const id of ['cmd', 'shift']) {
    test(`${SAMPLES[id]} is a real glyph from a fallback font, not the text face's empty box`, async () => {
      const tofu = await glyph('tofu');
      const g = await glyph(id);
      const families = g.fonts.map((f) => f.familyName);
      assert.equal(g.fonts.length, 1, JSON.stringify(g.fonts));
      assert.ok(!g.fonts[0].isCustomFont && g.fonts[0].glyphCount === 1, `drawn by ${JSON.stringify(g.fonts)}`);
      assert.ok(g.ink > 10, `ink ${g.ink}`);
      const differing = g.mask.filter((v, i) => v !== tofu.mask[i]).length;
      assert.ok(differing > 20, `${families} draws it like the missing-glyph box (${differing} pixels differ)`);
      assert.ok(Math.abs(g.width - tofu.width) > 1 || Math.abs(g.ink - tofu.ink) > 10,
        `width ${g.width} / ink ${g.ink} against the box's ${tofu.width} / ${tofu.ink}`);
    });
  }

  test('the private-use reference really is the missing-glyph box of the text face', async () => {
    const { fonts, ink } = await glyph('tofu');
    assert.deepEqual(fonts.map((f) => f.familyName), ['EB Garamond']);
    assert.ok(ink > 0, 'the box is drawn');
    await page.screenshot({ path: join(ARTIFACTS, 'tip-glyphs.png'), clip: { x: 0, y: 0, width: 560, height: 220 } });
  });
});
