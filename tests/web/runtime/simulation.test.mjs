// The simulated plug-in backend (vesk-dev.js): relays, undo history, presets, page state and levels.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { FIXTURE, setup } from './fixture.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const fresh = (query = '', extra) => env.open(query, async (pg) => {
  await pg.addInitScript(() => { if (!sessionStorage.getItem('keep-storage')) localStorage.clear(); });
  if (extra) await extra(pg);
});

async function done(page) {
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Next "levels" payload seen by the page.
const nextLevels = (page) => page.evaluate(() => new Promise((resolve) => {
  const off = window.vesk.levels((e) => { off(); resolve(e); });
}));
const value = (page, id) => page.evaluate((i) => window.vesk.param(i).value(), id);
const call = (page, name, ...args) => page.evaluate(([n, a]) => window.vesk.native[n](...a), [name, args]);
const near = (a, b, tol = 1e-9) => assert.ok(Math.abs(a - b) <= tol, `${a} is not ${b}`);

describe('undo history', () => {
  test('a drag is one undo step however many values it sends', async () => {
    const page = await fresh();
    await page.evaluate(() => {
      const p = window.vesk.param('mix');
      p.begin();
      for (let i = 1; i <= 20; i++) p.set(0.3 + i * 0.02);
      p.end();
    });
    const afterDrag = await nextLevels(page);
    assert.deepEqual([afterDrag.canUndo, afterDrag.canRedo], [true, false]);
    near(await value(page, 'mix'), 0.7);
    await call(page, 'undo');
    await page.waitForFunction(() => Math.abs(window.vesk.param('mix').value() - 0.3) < 1e-9);
    const afterUndo = await nextLevels(page);
    assert.deepEqual([afterUndo.canUndo, afterUndo.canRedo], [false, true]);
    await call(page, 'redo');
    await page.waitForFunction(() => Math.abs(window.vesk.param('mix').value() - 0.7) < 1e-9);
    await done(page);
  });

  test('every gesture is one step, also a press that changes nothing; a new step clears redo', async () => {
    const page = await fresh();
    const flags = async () => { const l = await nextLevels(page); return [l.canUndo, l.canRedo]; };
    await page.evaluate(() => {
      const p = window.vesk.param('mix');
      p.begin(); p.set(0.5); p.end();
      window.vesk.param('freeze').set(true);
      window.vesk.param('routing').set(1);
    });
    await call(page, 'undo');
    await page.waitForFunction(() => window.vesk.param('routing').value() === 0);
    assert.deepEqual(await flags(), [true, true]);
    // A knob pressed and let go without moving.
    await page.evaluate(() => { const p = window.vesk.param('mix'); p.begin(); p.end(); });
    assert.deepEqual(await flags(), [true, false], 'the press is a step and clears redo');
    await page.evaluate(() => window.vesk.param('width').set(0.5));
    // Back through width, the press (nothing to restore), freeze and the mix drag.
    await call(page, 'undo');
    await page.waitForFunction(() => window.vesk.param('width').value() === 1);
    await call(page, 'undo');
    assert.deepEqual(await flags(), [true, true]);
    assert.deepEqual(await page.evaluate(() => [window.vesk.param('freeze').value(), window.vesk.param('mix').value()]), [true, 0.5]);
    await call(page, 'undo');
    await page.waitForFunction(() => !window.vesk.param('freeze').value());
    await call(page, 'undo');
    await page.waitForFunction(() => Math.abs(window.vesk.param('mix').value() - 0.3) < 1e-9);
    assert.equal((await nextLevels(page)).canUndo, false, 'four steps: mix drag, freeze, press, width');
    assert.equal(await value(page, 'routing'), 0);
    await done(page);
  });
});

describe('relays and functions', () => {
  test('relays report the table entries and the defaults as control positions', async () => {
    const page = await fresh();
    await page.waitForFunction(() => ['room_decay', 'routing', 'bypass'].every((id) => window.vesk.param(id).known));
    const props = await page.evaluate(() => [window.vesk.param('room_decay').props, window.vesk.param('routing').props, window.vesk.param('bypass').props]);
    assert.deepEqual(props, [
      { start: 0.2, end: 20, skew: 0.4, label: 's', name: 'Room Decay', numSteps: 2147483647, interval: 0, parameterIndex: -1 },
      { name: 'Routing', parameterIndex: -1, choices: ['Parallel', 'Series'] },
      { name: 'Bypass', parameterIndex: -1 },
    ]);
    const defaults = await call(page, 'defaults');
    assert.equal(Object.keys(defaults).length, 27);
    const expected = {
      bypass: 0, freeze: 0, routing: 0, mix: 0.3, output: 2 / 3, room_decay: 0.2938834, hall_decay: 0.5288363,
      room_predelay: 0.1414214, hall_predelay: 0.3464102, bassxover: 0.5943161, treblexover: 0.5041489,
      motion_rate: 0.5, drift: 0.5, duck_release: 0.5,
    };
    for (const [id, want] of Object.entries(expected)) near(defaults[id], want, 2e-6);
    await done(page);
  });

  test('unknown functions complete with no result; other relay forms are ignored', async () => {
    const page = await fresh();
    const got = await page.evaluate(async () => {
      const backend = window.__JUCE__.backend;
      backend.emitEvent('__juce__knobmix', { eventType: 'valueChanged', value: 0.9 });
      backend.emitEvent('__juce__slidernot_a_param', { eventType: 'valueChanged', value: 0.9 });
      backend.emitEvent('__juce__slidermix', { eventType: 'valueChanged', value: 'junk' });
      const result = await new Promise((resolve) => {
        backend.addEventListener('__juce__complete', (e) => { if (e.promiseId === 'x') resolve(e); });
        backend.emitEvent('__juce__invoke', { name: 'noSuch', params: [], resultId: 'x' });
      });
      const fresh = await window.vesk.native.presets();
      return { result, mixState: fresh.factory[0].values.mix, applied: await window.vesk.native.applyValues('junk') };
    });
    assert.deepEqual(got, { result: { promiseId: 'x', result: undefined }, mixState: 0.3, applied: undefined });
    assert.equal((await nextLevels(page)).canUndo, false);
    await done(page);
  });

  test('loadPreset resets the parameters it does not name; applyValues does not', async () => {
    const page = await fresh();
    const serial0 = (await nextLevels(page)).preset;
    await page.evaluate(() => {
      window.vesk.param('hall_size').set(0.1);
      window.vesk.param('freeze').set(true);
      window.vesk.param('bypass').set(true);
    });
    const list = await call(page, 'loadPreset', 'factory', 'Small');
    assert.deepEqual(list.current, { kind: 'factory', name: 'Small' });
    const state = () => page.evaluate(() => ['room_size', 'mix', 'routing', 'hall_size', 'freeze', 'bypass'].map((id) => window.vesk.param(id).value()));
    assert.deepEqual(await state(), [0.25, 0.2, 1, 0.75, false, true]);
    assert.equal((await nextLevels(page)).preset, serial0 + 1);

    await page.evaluate(() => { window.vesk.param('hall_size').set(0.1); window.vesk.param('mix').set(0.9); });
    await call(page, 'applyValues', { room_size: 0.5, mix: '0.2', routing: 'Parallel', bypass: false, no_such: 1, freeze: 'true' });
    assert.deepEqual(await state(), [0.5, 0.2, 0, 0.1, true, true]);
    await call(page, 'undo');
    await page.waitForFunction(() => window.vesk.param('mix').value() === 0.9);

    const missing = await call(page, 'loadPreset', 'factory', 'Nope');
    assert.deepEqual(missing.current, { kind: 'factory', name: 'Small' });
    assert.equal((await nextLevels(page)).preset, serial0 + 1);
    await done(page);
  });

  test('savePreset cleans the name, replaces, stores and reports "saved"', async () => {
    const page = await fresh();
    const saved = [];
    for (const name of ['  a\\b/c:d*e?f"g<h>i|j  ', ' \\/:*?"<>| ', 'x'.repeat(70) + ' tail', 'abcdefghij']) {
      const list = await call(page, 'savePreset', name);
      saved.push([list.saved, list.current.name, list.user.length]);
    }
    assert.deepEqual(saved, [
      ['abcdefghij', 'abcdefghij', 1],
      ['', 'abcdefghij', 1],
      ['x'.repeat(64), 'x'.repeat(64), 2],
      ['abcdefghij', 'abcdefghij', 2],
    ]);
    const stored = await page.evaluate((path) => JSON.parse(localStorage.getItem('vesk-user-presets-' + path)), new URL(FIXTURE, 'http://x').pathname);
    assert.deepEqual(stored.map((p) => [p.name, p.category, Object.keys(p.values).length, 'bypass' in p.values]), [
      ['abcdefghij', 'User', 26, false],
      ['x'.repeat(64), 'User', 26, false],
    ]);
    const afterDelete = await call(page, 'deletePreset', 'abcdefghij');
    assert.deepEqual([afterDelete.user.length, afterDelete.current], [1, { kind: 'factory', name: 'Default' }]);
    await done(page);
  });

  test('page state lives in local storage per page path', async () => {
    const page = await fresh();
    await call(page, 'setUiState', '{"drawer":true}');
    await page.evaluate(() => sessionStorage.setItem('keep-storage', '1'));
    await page.reload();
    await page.waitForFunction(() => window.fixtureLoaded === true);
    assert.deepEqual(await page.evaluate(() => window.vesk.loadUiState()), { drawer: true });
    await page.evaluate(() => sessionStorage.clear());
    await done(page);
  });
});

describe('environment', () => {
  test('with "still" the levels are constant: in 0.11, out 1.14 × in', async () => {
    const page = await fresh('?still');
    for (let i = 0; i < 3; i++) {
      const e = await nextLevels(page);
      assert.equal(e.in, 0.11);
      near(e.out, 0.11 * 1.14, 1e-12);
    }
    await done(page);
  });

  test('moving levels stay in range with out = 1.14 × in', async () => {
    const page = await fresh();
    for (let i = 0; i < 3; i++) {
      const e = await nextLevels(page);
      assert.ok(e.in >= 0 && e.in < 0.2, String(e.in));
      near(e.out, Math.min(1.2, e.in * 1.14), 1e-12);
    }
    await done(page);
  });

  test('storage that cannot be used is ignored', async () => {
    const page = await env.open('', (pg) => pg.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new Error('storage denied'); } });
    }));
    const got = await page.evaluate(async () => {
      const n = window.vesk.native;
      await n.setUiState('{"size":1.5}');
      const saved = await n.savePreset('Kept');
      return { ui: await n.getUiState(), state: await window.vesk.loadUiState(), saved: saved.saved, user: saved.user.length };
    });
    assert.deepEqual(got, { ui: '{"size":1.5}', state: { size: 1.5 }, saved: 'Kept', user: 0 });
    await done(page);
  });

  test('without presets.json the factory list stays empty', async () => {
    const page = await fresh('', (pg) => pg.route('**/presets.json', (r) => r.abort()));
    const list = await call(page, 'presets');
    assert.deepEqual([list.factory, list.current], [[], { kind: 'factory', name: 'Default' }]);
    // Nothing to load by that name either: the parameters stay where they are.
    await page.evaluate(() => window.vesk.param('mix').set(0.61));
    const after = await call(page, 'loadPreset', 'factory', 'Default');
    assert.deepEqual(after.factory, []);
    assert.equal(await value(page, 'mix'), 0.61);
    await done(page);
  });

  test('inside the plug-in the simulation installs nothing', async () => {
    // No backend answers here, so the runtime's `ready` never resolves.
    const page = await env.open('', (pg) => pg.addInitScript(() => {
      window.__JUCE__ = { marker: 'native', postMessage() {} };
    }), { waitReady: false });
    const got = await page.evaluate(() => ({ marker: window.__JUCE__.marker, functions: window.__JUCE__.initialisationData.__juce__functions.length }));
    assert.deepEqual(got, { marker: 'native', functions: 0 });
    await done(page);
  });
});
