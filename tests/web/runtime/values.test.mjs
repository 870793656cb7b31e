// Parameter binding, tapers, value texts and typed values of the page runtime, on the fixture page
// backed by the browser simulation.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, waitKnown } from './fixture.mjs';

let env;
let page;
before(async () => {
  env = await setup();
  page = await env.open();
  await waitKnown(page, ['bassxover', 'mix', 'room_predelay', 'hall_decay', 'output', 'freeze', 'routing']);
});
after(async () => {
  assert.deepEqual(page.errors, []);
  await env.close();
});

// A stand-in parameter object: formatValue and parseValue read only kind, value() and props.
const fake = (label, start, end, v = 0) => ({ kind: 'slider', label, start, end, v });

async function formatAll(rows) {
  return page.evaluate((list) => list.map(({ kind, label, start, end, v, choices }) =>
    window.vesk.formatValue({ kind, value: () => v, props: { label, start, end, choices } })), rows);
}

async function parseAll(rows) {
  return page.evaluate((list) => list.map(([p, text]) =>
    window.vesk.parseValue({ kind: p.kind, props: { label: p.label, start: p.start, end: p.end } }, text)), rows);
}

describe('value texts', () => {
  test('formatValue follows the unit rules', async () => {
    const rows = [
      [fake('%', 0, 1, 0.3), '30%'],
      [fake('%', 0, 1, 0.005), '1%'],
      [fake('%', 0, 100, 42.4), '42%'],
      [fake('Hz', 80, 1200, 309.84), '310 Hz'],
      [fake('Hz', 1000, 12000, 3500), '3.50 kHz'],
      [fake('Hz', 1000, 12000, 1000), '1.00 kHz'],
      [fake('Hz', 1000, 12000, 12000), '12.0 kHz'],
      [fake('Hz', 1000, 12000, 10000), '10.0 kHz'],
      [fake('dB', -24, 12, 6), '+6.0 dB'],
      [fake('dB', -24, 12, 0.06), '+0.1 dB'],
      [fake('dB', -24, 12, 0.05), '0.1 dB'],
      [fake('dB', -24, 12, 0), '0.0 dB'],
      [fake('dB', -24, 12, -6), '-6.0 dB'],
      [fake('s', 0.2, 20, 1.1270494), '1.1'],
      [{ kind: 'toggle', v: true }, 'On'],
      [{ kind: 'toggle', v: false }, 'Off'],
      [{ kind: 'choice', v: 1, choices: ['Parallel', 'Series'] }, 'Series'],
      [{ kind: 'choice', v: 0, choices: [] }, ''],
    ];
    assert.deepEqual(await formatAll(rows.map((r) => r[0])), rows.map((r) => r[1]));
  });

  test('parseValue reads typed values in the control unit', async () => {
    const hz = fake('Hz', 1000, 12000);
    const ms = fake('ms', 0, 250);
    const longMs = fake('ms', 20, 5000);
    const sec = fake('s', 0.2, 20);
    const pct = fake('%', 0, 1);
    const realPct = fake('%', 0, 200);
    const db = fake('dB', -24, 12);
    const plain = fake('x', 0.25, 4);
    const rows = [
      [hz, '3.5k', 3500],
      [hz, '3.5 kHz', 3500],
      [hz, '2500hz', 2500],
      [hz, '50k', 12000],
      [longMs, '1.2 s', 1200],
      [ms, '2k', 250],
      [sec, '300 ms', 0.3],
      [sec, '  4.5 S ', 4.5],
      [pct, '40%', 0.4],
      [pct, '40', 0.4],
      [pct, '150', 1],
      [realPct, '40', 40],
      [db, '\u22126 dB', -6],
      [db, '-6 dB', -6],
      [db, '+3', 3],
      [plain, '1,5', 1.5],
      [plain, '1,5×', 1.5],
      [plain, '.5', 0.5],
      [plain, '5.', null],
      [plain, '1e3', null],
      [plain, '2E-1', null],
      [plain, 'abc', null],
      [plain, '', null],
      [plain, '-', null],
      [plain, '1,5,0', null],
      [plain, '3 apples', null],
    ];
    const got = await parseAll(rows.map(([p, text]) => [p, text]));
    rows.forEach(([, text, want], i) => {
      if (want === null) assert.equal(got[i], null, `"${text}"`);
      else assert.ok(Math.abs(got[i] - want) < 1e-9, `"${text}" gave ${got[i]}, want ${want}`);
    });
  });
});

describe('parameters', () => {
  test('kinds and properties come from the relays', async () => {
    const got = await page.evaluate(() => ['mix', 'freeze', 'routing', 'room_decay'].map((id) => {
      const p = window.vesk.param(id);
      return [p.kind, p.known, p.props.name, p.format(), p === window.vesk.param(id)];
    }));
    assert.deepEqual(got, [
      ['slider', true, 'Mix', '30%', true],
      ['toggle', true, 'Freeze', 'Off', true],
      ['choice', true, 'Routing', 'Parallel', true],
      ['slider', true, 'Room Decay', '1.1', true],
    ]);
  });

  test('tapers: log on Hz, power on skewed ranges, each mirrored by the defaults', async () => {
    const got = await page.evaluate(() => {
      const v = window.vesk;
      const bass = v.param('bassxover');
      bass.setNorm(0.5);
      const sentValue = window.sent.filter((s) => s.id === '__juce__sliderbassxover').pop().payload.value;
      const pre = v.param('room_predelay');
      pre.set(62.5);
      const norms = ['room_predelay', 'hall_decay', 'motion_rate', 'drift', 'duck_release', 'treblexover', 'output']
        .map((id) => [v.param(id).norm(), v.param(id).defaultNorm()]);
      return { bass: bass.value(), sentValue, preNorm: pre.norm(), preValue: pre.value(), norms };
    });
    assert.ok(Math.abs(got.bass - 309.839) < 0.01, `log taper gave ${got.bass}`);
    assert.ok(Math.abs(got.sentValue - 309.839) < 0.01);
    assert.ok(Math.abs(got.preNorm - 0.5) < 1e-9, 'skew 0.5: a quarter of the range sits at the middle');
    assert.ok(Math.abs(got.preValue - 62.5) < 1e-9);
    // room_predelay was just moved; the others still sit at their defaults.
    const [, ...atDefault] = got.norms;
    for (const [n, def] of atDefault) assert.ok(Math.abs(n - def) < 1e-6, `${n} vs ${def}`);
    assert.ok(Math.abs(got.norms[0][1] - 0.1414214) < 1e-6, 'room_predelay default position');
    assert.ok(Math.abs(got.norms[3][1] - 0.5) < 1e-5, 'drift default sits at the centre');
  });

  test('set() calls the subscribers once, before any relay event', async () => {
    const got = await page.evaluate(() => {
      const p = window.vesk.param('mix');
      const calls = [];
      const off = p.onChange((q) => calls.push(q.value()));
      p.set(0.6);
      const synchronous = calls.slice();
      off();
      p.set(0.3);
      return { synchronous, after: calls };
    });
    assert.deepEqual(got.synchronous, [0.3, 0.6]);
    assert.deepEqual(got.after, [0.3, 0.6]);
  });

  test('toggles and choices map control positions', async () => {
    const got = await page.evaluate(() => {
      const f = window.vesk.param('freeze');
      const r = window.vesk.param('routing');
      const out = [];
      f.setNorm(0.5); out.push(f.value());
      f.setNorm(0.49); out.push(f.value());
      r.setNorm(0.7); out.push(r.value(), r.norm(), r.format());
      r.set(5); out.push(r.value());
      r.set(0); out.push(r.value());
      return out;
    });
    assert.deepEqual(got, [true, false, 1, 1, 'Series', 1, 0]);
  });

  test('an id the relays do not list stays an unknown slider that moves its relay', async () => {
    const got = await page.evaluate(async () => {
      const el = document.createElement('div');
      document.body.appendChild(el);
      const draws = [];
      const p = window.vesk.knob(el, 'no_such_param', { draw: (n) => draws.push(n) });
      p.setNorm(0.25);
      await new Promise((r) => setTimeout(r, 50));
      return { kind: p.kind, known: p.known, draws, label: el.getAttribute('aria-label'),
        valuenow: el.getAttribute('aria-valuenow'), value: p.value(), defaultNorm: p.defaultNorm() };
    });
    assert.deepEqual(got, { kind: 'slider', known: false, draws: [], label: null, valuenow: null, value: 0.25, defaultNorm: 0 });
  });
});

describe('bad input and failures', () => {
  test('page state: unreadable or missing text reads as {}, saved objects come back whole', async () => {
    const got = await page.evaluate(async () => {
      const v = window.vesk;
      const out = [];
      for (const text of ['', 'not json', '[1,2]', 'null', '42']) {
        await v.native.setUiState(text);
        out.push(await v.loadUiState());
      }
      v.saveUiState({ drawer: true, size: 1.25, other: 'kept' });
      out.push(await v.loadUiState());
      return out;
    });
    assert.deepEqual(got, [{}, {}, {}, {}, {}, { drawer: true, size: 1.25, other: 'kept' }]);
  });

  test('unknown native functions complete with no result', async () => {
    const got = await page.evaluate(async () => {
      const { getNativeFunction } = await import('/orlune/web/juce/index.js');
      const r = await getNativeFunction('noSuchFunction')(1, 2);
      return r === undefined;
    });
    assert.equal(got, true);
  });

  test('script errors and throwing callbacks are logged through veskLog and the page goes on', async () => {
    const p2 = await env.open();
    await p2.evaluate(() => {
      setTimeout(() => { throw new Error('boom in a timer'); }, 0);
      const p = window.vesk.param('mix');
      p.onChange(() => { throw new Error('boom in a subscriber'); });
      p.set(0.5);
    });
    const veskLogs = () => p2.logs.filter((l) => l.startsWith('[veskLog]'));
    const both = () => ['boom in a timer', 'boom in a subscriber'].every((m) => veskLogs().some((l) => l.includes(m)));
    for (let waited = 0; !both() && waited < 5000; waited += 20) await new Promise((r) => setTimeout(r, 20));
    const logged = veskLogs();
    assert.ok(logged.some((l) => /\[veskLog\] error: .*boom in a timer at .*:\d+/.test(l)), logged.join('\n'));
    assert.ok(logged.some((l) => l.includes('error: boom in a subscriber')), logged.join('\n'));
    assert.equal(await p2.evaluate(() => window.vesk.param('mix').value()), 0.5);
    assert.equal(p2.errors.length, 1, 'only the timer error escapes to the page');
    await p2.close();
  });

  test('missing defaults read as control position 0', async () => {
    const p3 = await env.open('', (pg) => pg.addInitScript(() => {
      // Wraps the simulated backend as it is installed, so "defaults" answers with no map.
      let juce;
      Object.defineProperty(window, '__JUCE__', {
        configurable: true,
        get: () => juce,
        set(value) {
          juce = value;
          const emit = value.backend.emitEvent;
          value.backend.emitEvent = function (id, payload) {
            if (id === '__juce__invoke' && payload.name === 'defaults') {
              return value.backend.emitByBackend('__juce__complete', { promiseId: payload.resultId, result: null });
            }
            return emit.apply(this, arguments);
          };
        },
      });
    }));
    // The fixture's recorder wraps emitEvent after this script; defaults answered null.
    const got = await p3.evaluate(() => ['mix', 'output', 'freeze'].map((id) => window.vesk.param(id).defaultNorm()));
    assert.deepEqual(got, [0, 0, 0]);
    await p3.close();
  });
});
