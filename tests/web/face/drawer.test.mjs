// The ADVANCED door and drawer on the real page: the stage size it asks for, its timing under
// quick clicks, the stored state at start-up, the routing slide and the freeze drawstop.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { nativeCalls, paramValue, relayEvents, setParam, setup } from './face-support.mjs';

const CLOSED = [1363, 1212];
const TALL = [1363, 1584];

let env;

before(async () => {
  env = await setup();
});

after(async () => {
  await env.close();
});

const sizes = async (page, from = 0) => (await nativeCalls(page, 'setStageSize')).slice(from);
const now = (page) => page.evaluate(() => performance.now());

function drawerState(page) {
  return page.evaluate(() => {
    const b = document.body.classList;
    const door = document.querySelector('.door-hit');
    return {
      out: b.contains('drawer-out'),
      open: b.contains('drawer-open'),
      noAnim: b.contains('no-anim'),
      expanded: door.getAttribute('aria-expanded'),
      lettering: document.querySelector('.door-label').textContent,
      height: document.getElementById('stage').style.height,
    };
  });
}

async function clickDoor(page) {
  await page.click('.door-hit');
  return now(page);
}

describe('door', () => {
  test('opens at once on a tall stage, slides after two frames, and shrinks 280 ms after closing', async () => {
    const page = await env.open({ clock: true });
    assert.deepEqual((await sizes(page)).map((c) => c.params), [CLOSED, CLOSED]);
    assert.deepEqual(await drawerState(page), {
      out: false, open: false, noAnim: true, expanded: 'false', lettering: 'Advanced', height: '1175px',
    });

    // Hover and press show on the lettering and the shade.
    const door = await page.locator('.door-hit').boundingBox();
    await page.mouse.move(door.x + door.width / 2, door.y + door.height / 2);
    await page.mouse.down();
    const look = await page.evaluate(() => ({
      label: document.querySelector('.door-label').className,
      shade: document.querySelector('.door-shade').className,
    }));
    assert.deepEqual(look, { label: 'door-label hover pressed', shade: 'door-shade pressed' });
    await page.mouse.up();
    await page.mouse.move(5, 5);
    assert.equal(await page.evaluate(() => document.querySelector('.door-label').className), 'door-label');
    // That press was a click: close again and start from the closed drawer.
    await page.waitForFunction(() => document.body.classList.contains('drawer-open'));
    await page.click('.door-hit');
    await page.waitForFunction(() => !document.body.classList.contains('drawer-out'));

    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    const mark = (await sizes(page)).length;
    const opened = await clickDoor(page);
    assert.deepEqual(await drawerState(page), {
      out: true, open: false, noAnim: false, expanded: 'true', lettering: 'Close', height: '1547px',
    });
    assert.deepEqual(await sizes(page, mark), [{ t: opened, params: TALL }]);
    const saved = (await nativeCalls(page, 'setUiState')).pop();
    assert.equal(JSON.parse(saved.params[0]).drawer, true);
    await page.clock.runFor(40);
    assert.equal((await drawerState(page)).open, true);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('drawer')).visibility === 'visible');

    await page.clock.runFor(500);
    const closed = await clickDoor(page);
    assert.deepEqual(await drawerState(page), {
      out: true, open: false, noAnim: false, expanded: 'false', lettering: 'Advanced', height: '1547px',
    });
    assert.equal(JSON.parse((await nativeCalls(page, 'setUiState')).pop().params[0]).drawer, false);
    await page.clock.runFor(279);
    assert.equal((await sizes(page, mark)).length, 1);
    assert.equal((await drawerState(page)).out, true);
    await page.clock.runFor(1);
    assert.deepEqual(await sizes(page, mark + 1), [{ t: closed + 280, params: CLOSED }]);
    assert.deepEqual(await drawerState(page), {
      out: false, open: false, noAnim: false, expanded: 'false', lettering: 'Advanced', height: '1175px',
    });
    assert.deepEqual(page.errors, []);
  });

  // Click sequences [start open, gaps between clicks in ms, ends open]; a closing end shrinks the
  // stage once, 280 ms after the last click; an opening end never shrinks it.
  const SEQUENCES = [
    ['two quick clicks', false, [0, 100], false],
    ['three quick clicks', false, [0, 60, 60], true],
    ['close, open, close', true, [0, 100, 100], false],
    ['open and close within one frame', false, [0, 0], false],
  ];

  for (const [name, startOpen, gaps, endsOpen] of SEQUENCES) {
    test(`${name}: stage size and drawer state agree`, async () => {
      const page = await env.open({ clock: true, ui: { drawer: startOpen } });
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
      const mark = (await sizes(page)).length;
      let last = 0;
      for (const [i, gap] of gaps.entries()) {
        if (gap) await page.clock.runFor(gap);
        last = await clickDoor(page);
        const s = await drawerState(page);
        // Every click takes effect at once: opening shows the tall stage, closing starts the slide up.
        const opening = startOpen ? i % 2 === 1 : i % 2 === 0;
        assert.equal(s.open && !opening, false, `${name}: click ${i + 1} starts closing at once`);
        assert.equal(s.height, '1547px');
        assert.equal(s.expanded, String(opening));
      }
      if (endsOpen) {
        await page.clock.runFor(1000);
        assert.deepEqual(await drawerState(page), {
          out: true, open: true, noAnim: false, expanded: 'true', lettering: 'Close', height: '1547px',
        });
        const calls = await sizes(page, mark);
        assert.deepEqual(calls.at(-1).params, TALL);
        assert.ok(calls.every((c) => c.params[1] === TALL[1]), `${name}: never shrinks`);
        await page.waitForFunction(() => getComputedStyle(document.getElementById('drawer')).visibility === 'visible');
      } else {
        await page.clock.runFor(279);
        assert.ok((await sizes(page, mark)).every((c) => c.params[1] === TALL[1]), `${name}: not yet shrunk`);
        assert.equal((await drawerState(page)).out, true);
        await page.clock.runFor(1);
        const shrinks = (await sizes(page, mark)).filter((c) => c.params[1] === CLOSED[1]);
        assert.deepEqual(shrinks, [{ t: last + 280, params: CLOSED }]);
        await page.clock.runFor(1000);
        assert.deepEqual(await drawerState(page), {
          out: false, open: false, noAnim: false, expanded: 'false', lettering: 'Advanced', height: '1175px',
        });
        assert.equal((await sizes(page, mark)).filter((c) => c.params[1] === CLOSED[1]).length, 1);
      }
      assert.deepEqual(page.errors, []);
    });
  }

  test('a drawer stored open is open at start-up without the slide, and the tall size is asked at once', async () => {
    const page = await env.open({ ui: { drawer: true } });
    const at = await page.evaluate(() => {
      const d = getComputedStyle(document.getElementById('drawer'));
      return { transform: d.transform, transition: d.transitionDuration, visibility: d.visibility };
    });
    assert.deepEqual(at, { transform: 'matrix(1, 0, 0, 1, 0, 0)', transition: '0s', visibility: 'visible' });
    assert.deepEqual(await drawerState(page), {
      out: true, open: true, noAnim: true, expanded: 'true', lettering: 'Close', height: '1547px',
    });
    // The first size comes from making the stage; the stored drawer makes it tall before anything shows.
    const calls = await sizes(page);
    assert.deepEqual(calls.map((c) => c.params), [CLOSED, TALL]);
    const readyAt = await page.evaluate(() => window.SENT.find((s) => s.payload?.name === 'veskLog'
      && String(s.payload.params[0]).startsWith('ready ')).t);
    assert.ok(calls[1].t < readyAt);

    // The next click animates again.
    await page.click('.door-hit');
    assert.equal((await drawerState(page)).noAnim, false);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('drawer')).transitionDuration), '0.28s');
    assert.deepEqual(page.errors, []);
  });
});

describe('door name', () => {
  test('the door button is named by its lettering: "Advanced" while closed, "Close" while open', async () => {
    const page = await env.open();
    const door = (name) => page.getByRole('button', { name, exact: true });
    for (const expected of ['Advanced', 'Close', 'Advanced']) {
      assert.equal(await page.locator('.door-label').textContent(), expected);
      assert.equal(await door(expected).count(), 1, `a button named ${expected}`);
      assert.equal(await door(expected === 'Close' ? 'Advanced' : 'Close').count(), 0);
      await page.click('.door-hit');
    }
    assert.deepEqual(page.errors, []);
  });
});

describe('routing slide', () => {
  test('clicks flip it; arrows pick a side; Space and Enter flip; legends and thumb follow', async () => {
    const page = await env.open({ ui: { drawer: true } });
    const read = () => page.evaluate(() => {
      const hit = document.querySelector('.routing-hit');
      return {
        checked: hit.getAttribute('aria-checked'),
        text: hit.getAttribute('aria-valuetext'),
        on: Array.from(document.querySelectorAll('.slide-legend.on'), (el) => el.textContent),
        thumb: document.querySelector('.thumb-img').style.transform,
      };
    });
    const PARALLEL = { checked: 'false', text: 'Parallel', on: ['Parallel'], thumb: 'translateX(-20.6578px)' };
    const SERIES = { checked: 'true', text: 'Series', on: ['Series'], thumb: 'translateX(20.6578px)' };
    assert.deepEqual(await read(), PARALLEL);
    assert.equal(await page.getAttribute('.routing-hit', 'role'), 'switch');
    assert.equal(await page.getAttribute('.routing-hit', 'aria-label'), 'Routing');

    // [action, expected state, whether the parameter is set]
    const STEPS = [
      ['click', SERIES, true], ['click', PARALLEL, true], ['ArrowRight', SERIES, true], ['ArrowRight', SERIES, false],
      ['ArrowLeft', PARALLEL, true], ['ArrowLeft', PARALLEL, false], [' ', SERIES, true], ['Enter', PARALLEL, true],
    ];
    for (const [action, expected, sets] of STEPS) {
      const mark = (await relayEvents(page, 'routing')).length;
      if (action === 'click') await page.click('.routing-hit');
      else await page.press('.routing-hit', action);
      assert.deepEqual(await read(), expected, `after ${action}`);
      assert.equal(await paramValue(page, 'routing'), expected === SERIES ? 1 : 0);
      assert.equal((await relayEvents(page, 'routing')).length - mark, sets ? 1 : 0, `${action} sends`);
    }
    // The processor's change (a preset, undo) moves it too.
    await setParam(page, 'routing', 1);
    assert.deepEqual(await read(), SERIES);
    assert.deepEqual(page.errors, []);
  });
});

describe('freeze drawstop', () => {
  const read = (page) => page.evaluate(() => {
    const label = Array.from(document.querySelectorAll('#tray-controls .label')).find((el) => el.textContent === 'Freeze');
    return {
      stop: document.querySelector('.stop-img').classList.contains('out'),
      lamp: document.querySelector('.lamp-on').classList.contains('on'),
      live: label.classList.contains('live'),
      color: getComputedStyle(label).color,
      checked: document.querySelector('.freeze-hit').getAttribute('aria-checked'),
    };
  });
  const FROZEN = { stop: true, lamp: true, live: true, color: 'rgb(163, 24, 47)', checked: 'true' };
  const THAWED = { stop: false, lamp: false, live: false, color: 'rgb(29, 42, 99)', checked: 'false' };

  test('a click pulls the stop out, lights the lamp and turns the label crimson; another pushes it in', async () => {
    const page = await env.open({ ui: { drawer: true } });
    assert.deepEqual(await read(page), THAWED);
    assert.equal(await page.getAttribute('.freeze-hit', 'aria-label'), 'Freeze');
    await page.click('.freeze-hit');
    assert.deepEqual(await read(page), FROZEN);
    assert.equal(await paramValue(page, 'freeze'), true);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.stop-img')).transform === 'matrix(1.07, 0, 0, 1.07, 0, 0)'
      && getComputedStyle(document.querySelector('.lamp-on')).opacity === '1');
    await page.click('.freeze-hit');
    assert.deepEqual(await read(page), THAWED);
    await page.press('.freeze-hit', 'Enter');
    assert.deepEqual(await read(page), FROZEN);
    assert.deepEqual(page.errors, []);
  });

  test('opened with freeze on and late fonts: still frozen, crimson and live after the refit', async () => {
    let release;
    const held = new Promise((ok) => { release = ok; });
    const page = await env.open({
      ui: { drawer: true },
      waitLoaded: false,
      // The processor already holds freeze on: the simulation starts from that value.
      init: () => {
        let table;
        Object.defineProperty(window, 'VESK_PARAMS', {
          configurable: true,
          get: () => table,
          set(v) {
            v.toggles.freeze.def = true;
            table = v;
          },
        });
      },
      routes: { 'cinzel.woff2': async (route) => { await held; await route.continue(); } },
    });
    await page.waitForFunction(() => document.querySelectorAll('#body .label').length === 26
      && document.querySelector('.freeze-hit')?.getAttribute('aria-checked') === 'true');
    // Hover a drawer knob so its label shows a live value across the refit.
    const knob = await page.locator('.knob[aria-label="Bass Crossover"]').boundingBox();
    await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2);
    const fits = () => page.evaluate(() => Array.from(document.querySelectorAll('#body .label'),
      (el) => [el.innerHTML, el.className, el.style.letterSpacing, el.style.fontSize].join(' | ')));
    const early = await fits();
    assert.equal(await page.evaluate(() => document.body.classList.contains('loaded')), false);
    release();
    await page.waitForFunction(() => document.body.classList.contains('loaded'));
    await page.evaluate(() => document.fonts.ready);
    const late = await fits();
    assert.deepEqual(await read(page), FROZEN);
    assert.ok(late.includes('Freeze | label live | 0.06em | 15px'), late.join('\n'));
    assert.ok(late.includes('400 Hz | label live | 0.06em | 15px'), late.join('\n'));
    // The fallback face is wider: the refit gave back spacing or size somewhere.
    assert.notDeepEqual(late, early);
    assert.deepEqual(page.errors, []);
  });
});

describe('switches and the keyboard', () => {
  // [switch, its parameter, the value after one flip from the default]
  const SWITCHES = [['.window-hit', 'bypass', true], ['.freeze-hit', 'freeze', true], ['.routing-hit', 'routing', 1]];
  const focused = (page) => page.evaluate(() => {
    const el = document.activeElement;
    return el === document.body ? 'BODY' : `${el?.tagName}.${el?.className}`;
  });

  test('a pointer click leaves no switch focused, so Space flips nothing afterwards', async () => {
    const page = await env.open({ ui: { drawer: true } });
    for (const [sel, id, flipped] of SWITCHES) {
      await page.click(sel);
      assert.equal(await paramValue(page, id), flipped, `${sel} clicked`);
      assert.equal(await focused(page), 'BODY', `${sel} clicked`);
      await page.keyboard.press(' ');
      assert.equal(await paramValue(page, id), flipped, `${sel}: Space after the click`);
    }
    // A switch focused from the keyboard loses the focus to a click on another one.
    await page.focus('.window-hit');
    await page.click('.freeze-hit');
    assert.equal(await focused(page), 'BODY');
    await page.keyboard.press(' ');
    assert.deepEqual([await paramValue(page, 'bypass'), await paramValue(page, 'freeze')], [true, false]);
    // Pressed, dragged off and released elsewhere: no click, and still no focus.
    const box = await page.locator('.freeze-hit').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    await page.keyboard.press(' ');
    assert.equal(await paramValue(page, 'freeze'), false);
    assert.deepEqual(page.errors, []);
  });

  test('the door, the rail buttons and the preset arrows keep no focus after a click either', async () => {
    const page = await env.open();
    // [control, the element showing what a click on it changes, and its attribute (else its text)]
    const CONTROLS = [
      ['.door-hit', '.door-hit', 'aria-expanded'],
      ['.tb-btn[aria-label="A/B compare"]', '.tb-btn[aria-label="A/B compare"] .ink', null],
      ['.display .arrow.next', '#topbar .title', null],
    ];
    const shown = ([s, a]) => {
      const el = document.querySelector(s);
      return a ? el.getAttribute(a) : el.textContent;
    };
    for (const [sel, where, attr] of CONTROLS) {
      const read = () => page.evaluate(shown, [where, attr]);
      const before = await read();
      await page.click(sel);
      await page.waitForFunction(([s, a, b]) => {
        const el = document.querySelector(s);
        return (a ? el.getAttribute(a) : el.textContent) !== b;
      }, [where, attr, before]);
      const after = await read();
      assert.equal(await focused(page), 'BODY', `${sel} clicked`);
      await page.keyboard.press(' ');
      await page.waitForTimeout(300);
      assert.equal(await read(), after, `${sel}: Space after the click`);
    }
    assert.deepEqual(page.errors, []);
  });

  test('Tab reaches every switch, and Space flips it each time', async () => {
    const page = await env.open({ ui: { drawer: true } });
    for (const [sel, id, flipped] of SWITCHES) {
      const before = await paramValue(page, id);
      await page.mouse.click(5, 5);
      let reached = false;
      for (let i = 0; i < 80 && !reached; i++) {
        await page.keyboard.press('Tab');
        reached = await page.evaluate((s) => document.activeElement === document.querySelector(s), sel);
      }
      assert.ok(reached, `Tab reaches ${sel}`);
      await page.keyboard.press(' ');
      assert.equal(await paramValue(page, id), flipped, `${sel}: first Space`);
      await page.keyboard.press(' ');
      assert.equal(await paramValue(page, id), before, `${sel}: second Space`);
      assert.ok(await page.evaluate((s) => document.querySelector(s).matches(':focus-visible'), sel), `${sel} shows its focus ring`);
    }
    assert.deepEqual(page.errors, []);
  });
});
