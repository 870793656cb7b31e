// The real page at rest (index.html, its own scripts, the browser simulation) in Chromium: "levels"
// events that bring nothing the page shows leave it idle (no animation frame, no change to the
// document, no running animation); what does move is drawn, and nothing else is touched.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './face-support.mjs';

const WATCH_MS = 1000;

// Runs before the page's scripts: counts the animation frames the page asks for.
function frameCounter() {
  window.IDLE = { frames: 0 };
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (fn) => {
    window.IDLE.frames += 1;
    return request(fn);
  };
}

let env;
before(async () => { env = await setup(); });
after(async () => { await env?.close(); });

async function openSettled(query) {
  const page = await env.open({ query, init: frameCounter });
  await page.evaluate(() => document.fonts.ready);
  // Start-up work (late images, label fitting) ends on its own: wait for 300 ms without a frame or
  // a document change; a page that never gets there fails here.
  await page.evaluate((quietMs) => new Promise((resolve, reject) => {
    const start = performance.now();
    let last = start;
    let frames = window.IDLE.frames;
    const observer = new MutationObserver(() => { last = performance.now(); });
    observer.observe(document.documentElement, { subtree: true, attributes: true, childList: true, characterData: true });
    const poll = setInterval(() => {
      const now = performance.now();
      if (window.IDLE.frames !== frames) [frames, last] = [window.IDLE.frames, now];
      if (now - last < quietMs && now - start < 10000) return;
      clearInterval(poll);
      observer.disconnect();
      if (now - last >= quietMs) resolve();
      else reject(new Error('the page never came to rest'));
    }, 50);
  }), 300);
  await page.evaluate(() => {
    window.IDLE.levels = 0;
    window.__JUCE__.backend.addEventListener('levels', (payload) => {
      window.IDLE.levels += 1;
      window.IDLE.last = payload;
    });
  });
  await page.waitForFunction(() => window.IDLE.last !== undefined);
  return page;
}

/** Runs `act` in the page, then records for WATCH_MS: frames asked for, "levels" events, document
    changes (as "element-label attribute" or "element-label childList"), and animations running. */
async function watch(page, act = () => {}) {
  await page.evaluate((actText) => {
    const w = window.IDLE;
    w.frames = 0;
    w.levels = 0;
    w.changes = [];
    const name = (node) => {
      const e = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
      return e?.getAttribute('aria-label') || e?.className || e?.tagName || '?';
    };
    w.observer = new MutationObserver((records) => {
      for (const r of records) w.changes.push(`${name(r.target)} ${r.attributeName ?? r.type}`);
    });
    w.observer.observe(document.documentElement, { subtree: true, attributes: true, childList: true, characterData: true });
    (0, eval)(actText)();
  }, `(${act})`);
  await page.waitForTimeout(WATCH_MS);
  return page.evaluate(() => {
    const w = window.IDLE;
    w.observer.disconnect();
    return { frames: w.frames, levels: w.levels, changes: w.changes, running: document.getAnimations().length };
  });
}

describe('at rest', () => {
  // "still" repeats the same levels; without it the made-up meter levels move, which this page,
  // drawing no meters, does not show either.
  for (const [what, query] of [['unchanged levels', '?still'], ['moving meter levels', '']]) {
    test(`with ${what} the page asks for no frame and changes nothing`, async () => {
      const page = await openSettled(query);
      const seen = await watch(page);
      assert.ok(seen.levels >= 15, `only ${seen.levels} levels events arrived`);
      assert.deepEqual({ frames: seen.frames, changes: seen.changes, running: seen.running },
        { frames: 0, changes: [], running: 0 });
      assert.deepEqual(page.errors, []);
    });
  }
});

describe('what moves is drawn', () => {
  test('an undo state that moves redraws its button and nothing else, without a frame', async () => {
    const page = await openSettled('?still');
    // Redo possible for one event; the simulation's next one says no again.
    const seen = await watch(page, () => {
      const last = window.IDLE.last;
      window.__JUCE__.backend.emitByBackend('levels', JSON.stringify({ ...last, canRedo: !last.canRedo }));
    });
    assert.deepEqual(seen.changes, ['Redo disabled', 'Redo disabled']);
    assert.equal(seen.frames, 0);
    assert.deepEqual(page.errors, []);
  });

  test('a knob the processor moves is redrawn in the next frame, then the page rests again', async () => {
    const page = await openSettled('?still');
    const pictures = () => page.evaluate(() => Array.from(document.querySelectorAll('canvas.lit'), (c) => c.toDataURL()));
    const before = await pictures();
    const moved = await watch(page, () => {
      import('./vesk/vesk.js').then((m) => m.param('room_size').set(0.9));
    });
    assert.ok(moved.frames >= 1, 'no frame was asked for');
    assert.ok(moved.changes.length > 0, 'nothing in the document changed');
    const after = await pictures();
    assert.equal(after.filter((p, i) => p !== before[i]).length, 1, 'one knob turns');

    const rest = await watch(page);
    assert.deepEqual({ frames: rest.frames, changes: rest.changes }, { frames: 0, changes: [] });
    assert.deepEqual(page.errors, []);
  });
});
