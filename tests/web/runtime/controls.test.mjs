// Stage fitting and the input behaviour of knobs, switches, choices, help bubbles, undo keys and
// typed value entry, driven by real pointer, wheel and key events in Chromium.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup, waitKnown } from './fixture.mjs';

const BOX = { left: 131, right: 1404, top: 8 };
const VIEW_W = 1363;
const VIEW_H = 1212;

let env;
let page;

// Builds the stage (drawer closed) and a few bound controls; records draws and gestures.
async function buildPage() {
  await page.evaluate((box) => {
    const v = window.vesk;
    const stageEl = document.getElementById('stage');
    v.stage(stageEl, 1536, 1130, box);
    const add = (id, left, top, size = 100) => {
      const el = document.createElement('div');
      el.id = id;
      el.className = 'hit';
      Object.assign(el.style, { left: `${left}px`, top: `${top}px`, width: `${size}px`, height: `${size}px` });
      stageEl.appendChild(el);
      return el;
    };
    window.drawn = { knob: [], power: [], routing: [], active: [] };
    v.knob(add('mix-knob', 400, 500), 'mix', {
      draw: (n) => window.drawn.knob.push(n),
      onActive: (on) => window.drawn.active.push(on),
    });
    v.toggle(add('power', 700, 500), 'bypass', { draw: (on) => window.drawn.power.push(on), label: 'Power', invert: true });
    v.toggle(add('freeze-stop', 850, 500), 'freeze', { draw: () => {} });
    v.choice([add('parallel', 400, 700, 50), add('series', 500, 700, 50)], 'routing', { draw: (i) => window.drawn.routing.push(i) });
    v.tip(add('top-tip', 600, 100, 40), 'near the top');
    v.tip(add('low-tip', 600, 800, 40), () => 'further down', { delay: 300 });
    v.tip(add('empty-tip', 700, 800, 40), '');
    const label = document.createElement('div');
    label.id = 'predelay-label';
    label.textContent = 'Pre-Delay';
    Object.assign(label.style, { position: 'absolute', left: '900px', top: '700px' });
    stageEl.appendChild(label);
    v.valueEntry(stageEl, label, 'room_predelay', { cx: 950, cy: 712, w: 160, h: 64, help: 'Room Pre-Delay: a gap' });
    const text = document.createElement('input');
    text.id = 'plain-field';
    Object.assign(text.style, { position: 'absolute', left: '1100px', top: '900px' });
    stageEl.appendChild(text);
  }, BOX);
}

const center = async (selector) => {
  const r = await page.locator(selector).boundingBox();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
};
const value = (id) => page.evaluate((i) => window.vesk.param(i).value(), id);
const setValue = (id, v) => page.evaluate(([i, x]) => window.vesk.param(i).set(x), [id, v]);
const sentCount = (id, type) => page.evaluate(([i, t]) => window.sent.filter((s) => s.id === i && s.payload?.eventType === t).length, [id, type]);
const calls = (name) => page.evaluate((n) => window.sent.filter((s) => s.id === '__juce__invoke' && s.payload.name === n).length, name);
// Resizes the window and waits until the stage has refitted to it.
async function resize(width, height) {
  const changes = await page.evaluate(([w, h]) => {
    if (window.innerWidth === w && window.innerHeight === h) return false;
    // Registered after the stage's own listener, so it runs once the stage has refitted.
    window.refitted = new Promise((r) => window.addEventListener('resize', r, { once: true }));
    return true;
  }, [width, height]);
  await page.setViewportSize({ width, height });
  if (changes) await page.evaluate(() => window.refitted);
  assert.equal(await page.evaluate(() => window.vesk.stageScale()), Math.min(width / VIEW_W, height / VIEW_H));
}
const near = (a, b, tol = 1e-9) => assert.ok(Math.abs(a - b) <= tol, `${a} is not ${b}`);

before(async () => {
  env = await setup({ viewport: { width: VIEW_W, height: VIEW_H } });
  page = await env.open('', (pg) => pg.clock.install());
  await waitKnown(page, ['mix', 'bypass', 'freeze', 'routing', 'room_predelay']);
  await buildPage();
});
after(async () => {
  assert.deepEqual(page.errors, []);
  await env.close();
});
beforeEach(async () => {
  await resize(VIEW_W, VIEW_H);
  await page.evaluate(() => { window.sent.length = 0; });
});

describe('stage', () => {
  test('fits the content box with a 3.5 % margin and reports the view size', async () => {
    await page.evaluate(() => window.vesk.stage(document.getElementById('stage'), 1536, 1130, { left: 131, right: 1404, top: 8 }));
    const sizes = await page.evaluate(() => window.sent.filter((s) => s.payload?.name === 'setStageSize').map((s) => s.payload.params));
    assert.deepEqual(sizes, [[1363, 1212]]);
    const exact = await page.evaluate(() => {
      const r = document.getElementById('stage').getBoundingClientRect();
      return { scale: window.vesk.stageScale(), boxLeft: r.left + 131, boxTop: r.top + 8 };
    });
    assert.deepEqual(exact, { scale: 1, boxLeft: 45, boxTop: 45 });

    await resize(1600, VIEW_H);
    const wide = await page.evaluate(() => {
      const r = document.getElementById('stage').getBoundingClientRect();
      return { scale: window.vesk.stageScale(), boxLeft: r.left + 131, boxTop: r.top + 8, boxRight: r.left + 1404 };
    });
    assert.deepEqual(wide, { scale: 1, boxLeft: 45 + 118.5, boxTop: 45, boxRight: 1600 - 45 - 118.5 });

    const opened = await page.evaluate(async () => {
      await window.vesk.setStageHeight(1502);
      const size = window.sent.filter((s) => s.payload?.name === 'setStageSize').pop().payload.params;
      const height = document.getElementById('stage').style.height;
      await window.vesk.setStageHeight(1130);
      return { size, height };
    });
    assert.deepEqual(opened, { size: [1363, 1584], height: '1547px' });
  });
});

describe('knob', () => {
  test('a 320 stage px drag sweeps the range; overshoot re-anchors; one gesture', async () => {
    await setValue('mix', 0);
    await page.evaluate(() => { window.sent.length = 0; window.drawn.active.length = 0; });
    const c = await center('#mix-knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    assert.equal(await page.evaluate(() => document.getElementById('mix-knob').className), 'hit hover active');
    await page.mouse.move(c.x + 160, c.y, { steps: 4 });
    near(await value('mix'), 0.5);
    await page.mouse.move(c.x + 320, c.y, { steps: 4 });
    near(await value('mix'), 1);
    await page.mouse.move(c.x + 420, c.y, { steps: 4 });
    near(await value('mix'), 1);
    await page.mouse.move(c.x + 388, c.y);
    near(await value('mix'), 0.9);
    await page.mouse.move(c.x + 388, c.y + 64);
    near(await value('mix'), 0.7, 1e-9);
    await page.mouse.up();
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragStarted'), 1);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragEnded'), 1);
    assert.ok(await sentCount('__juce__slidermix', 'valueChanged') > 5);
    assert.deepEqual(await page.evaluate(() => window.drawn.active), [true, false]);
    assert.equal(await page.evaluate(() => document.getElementById('mix-knob').classList.contains('active')), false);
    const aria = await page.evaluate(() => ['aria-label', 'aria-valuenow', 'aria-valuetext', 'role', 'tabindex']
      .map((a) => document.getElementById('mix-knob').getAttribute(a)));
    assert.deepEqual(aria, ['Mix', '70', '70%', 'slider', '0']);
  });

  test('upward travel raises, Shift is fine mode, other buttons are ignored', async () => {
    await setValue('mix', 0);
    const c = await center('#mix-knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x, c.y - 80, { steps: 2 });
    near(await value('mix'), 0.25);
    await page.keyboard.down('Shift');
    await page.mouse.move(c.x, c.y - 160, { steps: 2 });
    near(await value('mix'), 0.1);
    await page.keyboard.up('Shift');
    await page.mouse.up();

    await setValue('mix', 0.5);
    await page.evaluate(() => { window.sent.length = 0; });
    await page.mouse.move(c.x, c.y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(c.x + 100, c.y);
    await page.mouse.up({ button: 'right' });
    near(await value('mix'), 0.5);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragStarted'), 0);
  });

  test('at half window size 160 window px sweep the whole range', async () => {
    await resize(682, 606);
    assert.equal(await page.evaluate(() => window.vesk.stageScale()), 0.5);
    await setValue('mix', 0);
    const c = await center('#mix-knob');
    await page.mouse.move(c.x, c.y);
    await page.mouse.down();
    await page.mouse.move(c.x + 80, c.y, { steps: 3 });
    near(await value('mix'), 0.5);
    await page.mouse.move(c.x + 160, c.y, { steps: 3 });
    near(await value('mix'), 1);
    await page.mouse.up();
  });

  test('a wheel burst is one gesture closed 350 ms after the last event', async () => {
    await setValue('mix', 0.5);
    const c = await center('#mix-knob');
    await page.mouse.move(c.x, c.y);
    await page.evaluate(() => { window.sent.length = 0; window.drawn.active.length = 0; });
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -120);
    await page.mouse.wheel(0, 40);
    near(await value('mix'), 0.5 + 4 * 0.012);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -500);
    await page.keyboard.up('Shift');
    near(await value('mix'), 0.5 + 4 * 0.012 + 0.002);
    await page.clock.runFor(349);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragEnded'), 0);
    await page.mouse.wheel(0, -120);
    await page.clock.runFor(349);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragEnded'), 0);
    await page.clock.runFor(2);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragStarted'), 1);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragEnded'), 1);
    assert.deepEqual(await page.evaluate(() => window.drawn.active), [true, false]);
    await page.clock.resume();
  });

  test('arrow keys step 0.02 (0.002 with Shift), each press one gesture', async () => {
    await setValue('mix', 0.5);
    await page.focus('#mix-knob');
    await page.evaluate(() => { window.sent.length = 0; });
    for (const key of ['ArrowUp', 'ArrowRight', 'ArrowRight', 'ArrowDown', 'Shift+ArrowUp', 'Shift+ArrowLeft', 'Shift+ArrowLeft', 'a']) {
      await page.keyboard.press(key);
    }
    near(await value('mix'), 0.5 + 0.04 - 0.002, 1e-9);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragStarted'), 7);
    assert.equal(await sentCount('__juce__slidermix', 'sliderDragEnded'), 7);
  });

  test('double-click returns to the default in one undo step', async () => {
    await page.evaluate(() => { const p = window.vesk.param('mix'); p.begin(); p.set(0.8); p.end(); });
    await page.mouse.dblclick(...Object.values(await center('#mix-knob')));
    near(await value('mix'), 0.3);
    await page.evaluate(() => window.vesk.native.undo());
    await page.waitForFunction(() => Math.abs(window.vesk.param('mix').value() - 0.8) < 1e-9);
  });
});

describe('switches and choices', () => {
  test('a Power switch reads checked while bypass is off and flips by click, Space and Enter', async () => {
    const state = () => page.evaluate(() => {
      const el = document.getElementById('power');
      return [window.vesk.param('bypass').value(), el.getAttribute('aria-checked'), el.getAttribute('aria-label'), el.getAttribute('role')];
    });
    assert.deepEqual(await state(), [false, 'true', 'Power', 'switch']);
    await page.click('#power');
    assert.deepEqual(await state(), [true, 'false', 'Power', 'switch']);
    await page.focus('#power');
    await page.keyboard.press('Space');
    assert.deepEqual(await state(), [false, 'true', 'Power', 'switch']);
    await page.keyboard.press('Enter');
    assert.deepEqual(await state(), [true, 'false', 'Power', 'switch']);
    await page.keyboard.press('Enter');
    assert.equal(await sentCount('__juce__togglebypass', 'sliderDragStarted'), 0);
    assert.equal(await page.evaluate(() => window.drawn.power.at(-1)), false);
    assert.deepEqual(await page.evaluate(() => {
      const el = document.getElementById('freeze-stop');
      return [el.getAttribute('aria-checked'), el.getAttribute('aria-label')];
    }), ['false', 'Freeze']);
  });

  test('choice elements carry radio state and set their index', async () => {
    const state = () => page.evaluate(() => [
      window.vesk.param('routing').value(),
      document.getElementById('parallel').getAttribute('aria-checked'),
      document.getElementById('series').getAttribute('aria-checked'),
      window.drawn.routing.at(-1),
    ]);
    assert.deepEqual(await state(), [0, 'true', 'false', 0]);
    await page.click('#series');
    assert.deepEqual(await state(), [1, 'false', 'true', 1]);
    await page.focus('#parallel');
    await page.keyboard.press('Enter');
    assert.deepEqual(await state(), [0, 'true', 'false', 0]);
    assert.equal(await page.getAttribute('#series', 'role'), 'radio');
  });
});

describe('help bubble', () => {
  const bubble = () => page.evaluate(() => {
    const b = document.querySelector('.vesk-tip');
    return b && { text: b.textContent, show: b.classList.contains('show'), below: b.classList.contains('below'),
      left: b.style.left, top: b.style.top, role: b.getAttribute('role'), parent: b.parentElement.id };
  });

  test('opens after its delay, below near the stage top, above elsewhere, and hides on press', async () => {
    await page.mouse.move(5, 5);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.mouse.move(...Object.values(await center('#top-tip')));
    await page.clock.runFor(699);
    assert.ok(!(await bubble())?.show);
    await page.clock.runFor(2);
    assert.deepEqual(await bubble(), { text: 'near the top', show: true, below: true, left: '620px', top: '150px', role: 'tooltip', parent: 'stage' });

    await page.mouse.move(...Object.values(await center('#low-tip')));
    assert.equal((await bubble()).show, false);
    await page.clock.runFor(301);
    assert.deepEqual(await bubble(), { text: 'further down', show: true, below: false, left: '620px', top: '790px', role: 'tooltip', parent: 'stage' });
    await page.mouse.down();
    assert.equal((await bubble()).show, false);
    await page.mouse.up();

    await page.mouse.move(...Object.values(await center('#empty-tip')));
    await page.clock.runFor(800);
    assert.equal((await bubble()).show, false);

    await page.mouse.move(...Object.values(await center('#low-tip')));
    await page.mouse.move(5, 5);
    await page.clock.runFor(800);
    assert.equal((await bubble()).show, false);
    await page.clock.resume();
  });

  test('places in stage px at half window size', async () => {
    await resize(682, 606);
    await page.mouse.move(5, 5);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.mouse.move(...Object.values(await center('#low-tip')));
    await page.clock.runFor(301);
    const b = await bubble();
    assert.deepEqual([b.left, b.top, b.below], ['620px', '790px', false]);
    await page.mouse.move(5, 5);
    await page.clock.resume();
  });
});

describe('undo keys', () => {
  test('Ctrl/Cmd+Z undoes, with Shift redoes, except in text fields', async () => {
    await page.focus('#mix-knob');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Meta+z');
    await page.keyboard.press('Control+Shift+Z');
    await page.keyboard.press('Control+y');
    assert.deepEqual([await calls('undo'), await calls('redo')], [2, 1]);
    await page.focus('#plain-field');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+Shift+Z');
    assert.deepEqual([await calls('undo'), await calls('redo')], [2, 1]);
  });
});

describe('value entry', () => {
  const field = () => page.evaluate(() => {
    const f = document.querySelector('.value-entry');
    return f && { value: f.value, focused: document.activeElement === f, label: f.getAttribute('aria-label'),
      spellcheck: f.spellcheck, width: f.style.width, height: f.style.height, left: f.style.left, top: f.style.top,
      selected: f.selectionStart === 0 && f.selectionEnd === f.value.length,
      labelHidden: document.getElementById('predelay-label').style.visibility === 'hidden' };
  });
  const open = async () => page.dblclick('.label-hit');
  const gestures = () => sentCount('__juce__sliderroom_predelay', 'sliderDragStarted');

  test('double-click opens a focused field over the label; Enter commits as one gesture', async () => {
    await setValue('room_predelay', 5);
    await open();
    assert.deepEqual(await field(), { value: '5.0', focused: true, label: 'Room Pre-Delay value', spellcheck: false,
      width: '160px', height: '40px', left: '870px', top: '692px', selected: true, labelHidden: true });
    await page.keyboard.type('0.1 s');
    await page.keyboard.press('Enter');
    assert.equal(await field(), null);
    near(await value('room_predelay'), 100, 1e-9);
    assert.equal(await gestures(), 1);
    assert.equal(await page.evaluate(() => document.getElementById('predelay-label').style.visibility), '');
  });

  test('Escape and unreadable text change nothing; keys stay in the field', async () => {
    await setValue('room_predelay', 5);
    await open();
    await page.keyboard.type('40');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Escape');
    assert.equal(await field(), null);
    await open();
    await page.keyboard.type('forty');
    await page.keyboard.press('Enter');
    await open();
    await page.keyboard.press('Delete');
    await page.keyboard.press('Enter');
    assert.equal(await field(), null);
    near(await value('room_predelay'), 5);
    assert.equal(await gestures(), 0);
    assert.equal(await calls('undo'), 0);
  });

  test('losing the focus commits once', async () => {
    await setValue('room_predelay', 5);
    await open();
    await page.keyboard.type('1,5');
    await page.click('#plain-field');
    assert.equal(await field(), null);
    near(await value('room_predelay'), 1.5, 1e-9);
    assert.equal(await gestures(), 1);
  });

  test('the label area bubble adds the typing hint', async () => {
    await page.mouse.move(5, 5);
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.mouse.move(...Object.values(await center('.label-hit')));
    await page.clock.runFor(701);
    assert.equal(await page.evaluate(() => document.querySelector('.vesk-tip').textContent),
      'Room Pre-Delay: a gap  ·  Double-click the name to type a value');
    await page.mouse.move(5, 5);
    await page.clock.resume();
  });
});
