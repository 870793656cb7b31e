// Keys the page does not use go back to the host ("__vesk__key" events to the backend), once each,
// presses and releases paired; the keys the page uses stay with it. Real key events in Chromium.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, waitKnown } from './fixture.mjs';

let env;
let page;

async function buildPage() {
  await page.evaluate(() => {
    const v = window.vesk;
    const stageEl = document.getElementById('stage');
    v.stage(stageEl, 1000, 800);
    const add = (tag, id, left, top) => {
      const el = document.createElement(tag);
      el.id = id;
      el.className = 'hit';
      Object.assign(el.style, { left: `${left}px`, top: `${top}px`, width: '80px', height: '80px' });
      stageEl.appendChild(el);
      return el;
    };
    v.knob(add('div', 'mix-knob', 100, 100), 'mix', { draw: () => {} });
    v.toggle(add('div', 'power', 300, 100), 'bypass', { draw: () => {}, label: 'Power', invert: true });
    const door = add('button', 'door', 500, 100);
    window.doorClicks = 0;
    door.addEventListener('click', () => { window.doorClicks += 1; });
    v.pointerKeepsNoFocus(door);
    const label = add('div', 'predelay-label', 100, 400);
    v.valueEntry(stageEl, label, 'room_predelay', { cx: 140, cy: 440, w: 160, h: 64 });
    add('input', 'plain-field', 500, 400);
  });
}

// The keys handed back since the last reset, as "keydown Space" lines, with the modifiers held.
const handedBack = () => page.evaluate(() => window.sent.filter((s) => s.id === '__vesk__key').map((s) => {
  const p = s.payload;
  const mods = ['ctrl', 'shift', 'alt', 'meta'].filter((m) => p[m]).join('+');
  return `${p.type} ${p.code}${mods ? ' ' + mods : ''}`;
}));
const calls = (name) => page.evaluate((n) => window.sent.filter((s) => s.id === '__juce__invoke' && s.payload.name === n).length, name);
const bypass = () => page.evaluate(() => window.vesk.param('bypass').value());
const mix = () => page.evaluate(() => window.vesk.param('mix').norm());
const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || '');

// The simulated backend names no platform; a plug-in's does, and only there do keys go back.
const asPlugin = (on) => page.evaluate((p) => { window.__JUCE__.initialisationData.__juce__platform = p ? ['linux'] : []; }, on);

before(async () => {
  env = await setup({ viewport: { width: 1000, height: 800 } });
  page = await env.open();
  await waitKnown(page, ['mix', 'bypass', 'room_predelay']);
  await buildPage();
  await asPlugin(true);
});
after(async () => {
  assert.deepEqual(page.errors, []);
  await env.close();
});
beforeEach(async () => {
  await page.click('#power'); // leaves nothing focused, as after a click anywhere on the face
  await page.click('#power');
  await page.evaluate(() => { window.sent.length = 0; });
});

describe('keys the page does not use', () => {
  test('go to the host after a click on Power, which Space does not flip', async () => {
    const cases = [
      ['Space', ['keydown Space', 'keyup Space']],
      ['Control+s', ['keydown ControlLeft ctrl', 'keydown KeyS ctrl', 'keyup KeyS ctrl', 'keyup ControlLeft']],
      ['F5', ['keydown F5', 'keyup F5']],
      ['Alt+j', ['keydown AltLeft alt', 'keydown KeyJ alt', 'keyup KeyJ alt', 'keyup AltLeft']],
      ['Shift+F10', ['keydown ShiftLeft shift', 'keydown F10 shift', 'keyup F10 shift', 'keyup ShiftLeft']],
      ['b', ['keydown KeyB', 'keyup KeyB']],
      ['ArrowLeft', ['keydown ArrowLeft', 'keyup ArrowLeft']],
      ['Control+y', ['keydown ControlLeft ctrl', 'keydown KeyY ctrl', 'keyup KeyY ctrl', 'keyup ControlLeft']],
    ];
    const before = await bypass();
    for (const [key, expected] of cases) {
      await page.evaluate(() => { window.sent.length = 0; });
      await page.keyboard.press(key);
      assert.deepEqual(await handedBack(), expected, key);
    }
    assert.equal(await bypass(), before);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    assert.equal(await calls('undo'), 0);
  });

  test('a held key repeats to the host and is released once', async () => {
    await page.keyboard.down('Space');
    await page.keyboard.down('Space'); // auto-repeat
    await page.keyboard.up('Space');
    const events = await page.evaluate(() => window.sent.filter((s) => s.id === '__vesk__key').map((s) => [s.payload.type, s.payload.repeat]));
    assert.deepEqual(events, [['keydown', false], ['keydown', true], ['keyup', false]]);
  });

  test('carry the key, its code, its key code and every modifier the host needs', async () => {
    await page.keyboard.press('Control+Shift+KeyS');
    const sent = await page.evaluate(() => window.sent.filter((s) => s.id === '__vesk__key' && s.payload.code === 'KeyS'));
    assert.deepEqual(sent[0].payload, {
      type: 'keydown', key: 'S', code: 'KeyS', keyCode: 83, repeat: false,
      shift: true, ctrl: true, alt: false, meta: false, altGraph: false, caps: false, num: false,
    });
  });
});

describe('keys the page uses stay with it', () => {
  test('undo, Tab and Escape', async () => {
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+Shift+Z');
    assert.deepEqual([await calls('undo'), await calls('redo')], [1, 1]);
    await page.keyboard.press('Tab'); // on from the Power switch, where the click left the focus point
    assert.equal(await focused(), 'door');
    await page.keyboard.press('Escape');
    // Only the bare modifiers went: the host sees Ctrl and Shift pressed and released, no Z, Tab or Escape.
    const keys = (await handedBack()).map((line) => line.split(' ')[1]);
    assert.deepEqual([...new Set(keys)].sort(), ['ControlLeft', 'ShiftLeft']);
  });

  test('a focused knob keeps its arrows and the slider keys', async () => {
    await page.focus('#mix-knob');
    const start = await mix();
    for (const key of ['ArrowUp', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Enter']) await page.keyboard.press(key);
    assert.ok(Math.abs((await mix()) - (start + 0.04)) < 1e-6);
    assert.deepEqual(await handedBack(), []);
    await page.keyboard.press('Space'); // not a knob key
    assert.deepEqual(await handedBack(), ['keydown Space', 'keyup Space']);
  });

  test('Space on a switch reached by Tab toggles it; on a focused button it clicks', async () => {
    await page.focus('#mix-knob');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'power');
    const before = await bypass();
    await page.keyboard.press('Space');
    assert.equal(await bypass(), !before);
    await page.keyboard.press('Space');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'door');
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.doorClicks), 2);
    assert.deepEqual(await handedBack(), []);
  });

  test('while a text field is open every key is the page\'s', async () => {
    for (const open of [() => page.dblclick('.label-hit'), () => page.focus('#plain-field')]) {
      await open();
      for (const key of ['4', 'Space', 'Control+s', 'F5', 'Alt+j', 'ArrowLeft', 'Control+z', 'Escape']) await page.keyboard.press(key);
    }
    assert.deepEqual(await handedBack(), []);
  });

  test('the press that commits a value entry keeps its release', async () => {
    await page.dblclick('.label-hit');
    await page.keyboard.type('12');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.querySelector('.value-entry')), null);
    assert.deepEqual(await handedBack(), []);
  });
});

describe('in a browser', () => {
  test('keys stay with the browser: nothing is handed back or taken from it', async () => {
    const spaceTaken = async () => {
      await page.evaluate(() => {
        window.downs = [];
        window.addEventListener('keydown', (e) => window.downs.push(e), { once: true });
      });
      await page.keyboard.press('Space');
      return page.evaluate(() => window.downs.map((e) => e.defaultPrevented)); // read once dispatch is over
    };
    await asPlugin(false);
    assert.deepEqual(await spaceTaken(), [false]);
    assert.deepEqual(await handedBack(), []);
    await asPlugin(true);
    assert.deepEqual(await spaceTaken(), [true]);
    assert.deepEqual(await handedBack(), ['keydown Space', 'keyup Space']);
  });
});

describe('odd key events', () => {
  test('a page handler that throws neither stops nor doubles the hand-back', async () => {
    await page.evaluate(() => {
      window.throwOnKey = (e) => { if (e.code === 'KeyT') throw new Error('page key handler'); };
      window.addEventListener('keydown', window.throwOnKey);
      document.body.addEventListener('keydown', window.throwOnKey);
    });
    const errors = page.errors.length;
    await page.keyboard.press('t');
    await page.keyboard.press('Space');
    await page.evaluate(() => {
      window.removeEventListener('keydown', window.throwOnKey);
      document.body.removeEventListener('keydown', window.throwOnKey);
    });
    assert.deepEqual(await handedBack(), ['keydown KeyT', 'keyup KeyT', 'keydown Space', 'keyup Space']);
    assert.equal(page.errors.length, errors + 2);
    page.errors.splice(errors);
  });

  test('an event with no key goes nowhere; a release whose press the page never saw goes to the host', async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp' });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: ' ', code: 'Space', windowsVirtualKeyCode: 32 });
    await cdp.detach();
    assert.deepEqual(await handedBack(), ['keyup Space']);
  });

  test('a burst of 1,000 key events is handed back once each, in order', async () => {
    const cdp = await page.context().newCDPSession(page);
    const codes = ['KeyA', 'KeyB', 'KeyC', 'Space'];
    const sends = [];
    for (let i = 0; i < 500; i += 1) {
      const code = codes[i % codes.length];
      const key = code === 'Space' ? ' ' : code.slice(3).toLowerCase();
      const vk = code === 'Space' ? 32 : code.charCodeAt(3);
      sends.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, windowsVirtualKeyCode: vk }));
      sends.push(cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, windowsVirtualKeyCode: vk }));
    }
    await Promise.all(sends);
    await cdp.detach();
    const lines = await handedBack();
    assert.equal(lines.length, 1000);
    lines.forEach((line, i) => assert.equal(line, `${i % 2 ? 'keyup' : 'keydown'} ${codes[(i >> 1) % codes.length]}`));
  });
});
