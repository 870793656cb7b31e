// The page's preset, A/B and undo model against the simulated backend and the fixture presets
// (Default; Small: room_size 0.25, mix 0.2, Series; Long: hall_decay 4.5, mix 0.3, output -1.5, freeze).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './fixture.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

// A fresh page (empty storage) with a model in window.pm; onChange calls counted in window.changes.
async function openModel(options = {}) {
  const page = await env.open('', (pg) => pg.addInitScript(() => localStorage.clear()));
  await page.evaluate(async (opts) => {
    window.changes = 0;
    window.pm = window.presetModel({ ...opts, onChange: () => { window.changes++; } });
    await window.pm.ready;
  }, options);
  return page;
}

async function done(page) {
  assert.deepEqual(page.errors, []);
  await page.close();
}

const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const edited = async (page) => { await nextFrames(page); return page.evaluate(() => window.pm.model.edited); };
const setParam = (page, id, v) => page.evaluate(([i, x]) => window.vesk.param(i).set(x), [id, v]);
const invokes = (page, name) => page.evaluate((n) => window.sent.filter((s) => s.id === '__juce__invoke' && s.payload.name === n).length, name);

describe('preset list', () => {
  test('the first list arrives complete, without kept ids', async () => {
    const page = await openModel();
    const got = await page.evaluate(() => {
      const m = window.pm.model;
      return {
        names: window.pm.list().map((e) => `${e.kind}:${e.name}:${e.category}`),
        current: m.current, keep: m.keep, version: m.version, edited: m.edited,
        members: m.factory.map((e) => Object.keys(e.values).length),
        hasBypass: m.factory.some((e) => 'bypass' in e.values),
        small: [m.factory[1].values.room_size, m.factory[1].values.routing, m.factory[1].values.hall_decay],
        values: Object.keys(window.pm.values()).length,
      };
    });
    assert.deepEqual(got, {
      names: ['factory:Default:', 'factory:Small:Drums', 'factory:Long:Vocals'],
      current: { kind: 'factory', name: 'Default' }, keep: ['bypass'], version: '0.1.0', edited: false,
      members: [26, 26, 26], hasBypass: false, small: [0.25, 'Series', 4.2269], values: 26,
    });
    await done(page);
  });

  test('the edited check tolerates the processor rounding and ignores bypass', async () => {
    const page = await openModel();
    await page.evaluate(() => window.pm.load('factory', 'Long'));
    const rows = [
      ['mix', 0.3, false],
      ['mix', 0.3005, false],
      ['mix', 0.2995, false],
      ['mix', 0.302, true],
      ['mix', 0.298, true],
      ['mix', 0.3, false],
      ['hall_decay', 4.503, false],
      ['hall_decay', 4.497, false],
      ['hall_decay', 4.51, true],
      ['hall_decay', 4.5, false],
      ['bypass', true, false],
      ['freeze', false, true],
      ['freeze', true, false],
      ['routing', 1, true],
      ['routing', 0, false],
    ];
    for (const [id, v, want] of rows) {
      await setParam(page, id, v);
      assert.equal(await edited(page), want, `${id} = ${v}`);
    }
    const checks = await page.evaluate(async () => {
      const before = window.changes;
      for (const [id, v] of [['mix', 0.5], ['output', 3], ['width', 0.2], ['freeze', false]]) window.vesk.param(id).set(v);
      await new Promise((r) => requestAnimationFrame(r));
      return window.changes - before;
    });
    assert.equal(checks, 1, 'one check per frame');
    await done(page);
  });

  test('stepping wraps across the factory and user lists', async () => {
    const page = await openModel();
    const got = await page.evaluate(async () => {
      const pm = window.pm;
      const at = () => `${pm.model.current.kind}:${pm.model.current.name}`;
      const out = [];
      out.push(await pm.save('U1'), await pm.save('U2'));
      out.push(at());
      await pm.step(1); out.push(at());
      await pm.step(-1); out.push(at());
      await pm.step(-1); out.push(at());
      await pm.step(1); await pm.step(1); out.push(at());
      await pm.load('factory', 'Small');
      await pm.step(-1); out.push(at());
      return out;
    });
    assert.deepEqual(got, ['U1', 'U2', 'user:U2', 'factory:Default', 'user:U2', 'user:U1', 'factory:Default', 'factory:Default']);
    await done(page);
  });

  test('a current preset in neither list reads as not edited and steps to the first entry', async () => {
    const page = await openModel();
    const got = await page.evaluate(async () => {
      const pm = window.pm;
      await pm.save('Gone');
      window.vesk.param('mix').set(0.9);
      localStorage.clear();
      await pm.refresh();
      const current = pm.model.current.name;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const editedNow = pm.model.edited;
      await pm.step(-1);
      return [current, pm.model.user.length, editedNow, pm.model.current.name];
    });
    assert.deepEqual(got, ['Gone', 0, false, 'Default']);
    await done(page);
  });

  test('save, remove and reset take the returned lists', async () => {
    const page = await openModel();
    const got = await page.evaluate(async () => {
      const pm = window.pm;
      const out = [];
      await pm.load('factory', 'Long');
      out.push(await pm.save('  My/Hall? '), await pm.save(' :*?<>| '), pm.model.current.name);
      await pm.remove('MyHall');
      out.push(pm.model.user.length, pm.model.current.name);
      await pm.load('factory', 'Small');
      await pm.reset();
      out.push(pm.model.current.name, window.vesk.param('mix').value());
      return out;
    });
    assert.deepEqual(got, ['MyHall', '', 'MyHall', 0, 'Default', 'Default', 0.3]);
    await done(page);
  });

  test('a call that returns no list leaves the model as it was', async () => {
    const page = await openModel();
    const got = await page.evaluate(async () => {
      const backend = window.__JUCE__.backend;
      const emit = backend.emitEvent;
      backend.emitEvent = function (id, payload) {
        if (id === '__juce__invoke' && payload.name === 'loadPreset') {
          return backend.emitByBackend('__juce__complete', { promiseId: payload.resultId, result: null });
        }
        return emit.apply(this, arguments);
      };
      await window.pm.load('factory', 'Small');
      const m = window.pm.model;
      return [m.factory.length, m.current.name, m.version];
    });
    assert.deepEqual(got, [3, 'Default', '0.1.0']);
    await done(page);
  });
});

describe('A/B compare', () => {
  test('the first switch copies; switching back and forth recalls each sound', async () => {
    const page = await openModel();
    const mix = () => page.evaluate(() => window.vesk.param('mix').value());
    await setParam(page, 'mix', 0.4);
    await setParam(page, 'bypass', true);
    await page.evaluate(() => { window.sent.length = 0; return window.pm.toggleAB(); });
    assert.equal(await invokes(page, 'applyValues'), 0, 'the first visit to B changes nothing');
    const first = await page.evaluate(() => window.pm.model.ab);
    assert.equal(first.side, 'B');
    assert.deepEqual(first.A, first.B);
    assert.equal(first.A.mix, 0.4);
    assert.equal('bypass' in first.A, false);

    await setParam(page, 'mix', 0.6);
    await page.evaluate(() => window.pm.toggleAB());
    await page.waitForFunction(() => window.vesk.param('mix').value() === 0.4);
    await page.evaluate(() => window.pm.toggleAB());
    await page.waitForFunction(() => window.vesk.param('mix').value() === 0.6);
    const sentValues = await page.evaluate(() => window.sent.filter((s) => s.payload?.name === 'applyValues').map((s) => s.payload.params[0]));
    assert.equal(sentValues.length, 2);
    assert.ok(sentValues.every((v) => Object.keys(v).length === 26 && !('bypass' in v)));
    assert.equal(await page.evaluate(() => window.vesk.param('bypass').value()), true, 'bypass is left alone');

    await page.evaluate(() => window.pm.copyAB());
    const copied = await page.evaluate(() => window.pm.model.ab);
    assert.deepEqual([copied.side, copied.A.mix, copied.B.mix], ['B', 0.6, 0.6]);
    assert.equal(await mix(), 0.6);
    await done(page);
  });

  test('a stored A/B state is used only when it has a side', async () => {
    const page = await env.open();
    const got = await page.evaluate(() => [
      window.presetModel({ ab: { side: 'B', A: { mix: 0.1 }, B: null } }).model.ab,
      window.presetModel({ ab: { A: { mix: 0.1 } } }).model.ab,
      window.presetModel({ ab: 'junk' }).model.ab,
    ]);
    assert.deepEqual(got, [
      { side: 'B', A: { mix: 0.1 }, B: null },
      { side: 'A', A: null, B: null },
      { side: 'A', A: null, B: null },
    ]);
    await done(page);
  });
});

describe('levels', () => {
  test('undo and redo flags follow the events', async () => {
    const page = await openModel();
    const flags = () => page.evaluate(() => [window.pm.model.canUndo, window.pm.model.canRedo]);
    assert.deepEqual(await flags(), [false, false]);
    await page.evaluate(() => { const p = window.vesk.param('mix'); p.begin(); p.set(0.7); p.end(); });
    await page.waitForFunction(() => window.pm.model.canUndo);
    assert.deepEqual(await flags(), [true, false]);
    await page.evaluate(() => window.pm.undo());
    await page.waitForFunction(() => window.pm.model.canRedo);
    assert.deepEqual(await flags(), [false, true]);
    await page.evaluate(() => window.pm.redo());
    await page.waitForFunction(() => !window.pm.model.canRedo);
    assert.deepEqual(await flags(), [true, false]);
    await done(page);
  });

  test('a new preset serial triggers one list fetch', async () => {
    const page = await openModel();
    await page.waitForTimeout(80);
    const before = await invokes(page, 'presets');
    assert.equal(before, 1, 'the first serial only sets the baseline');
    // A load from elsewhere (the host's program list): the model is not told directly.
    await page.evaluate(() => window.vesk.native.loadPreset('factory', 'Small'));
    await page.waitForFunction(() => window.pm.model.current.name === 'Small');
    await page.waitForTimeout(150);
    assert.equal(await invokes(page, 'presets'), 2);
    await done(page);
  });
});
