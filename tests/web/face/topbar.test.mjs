// The top rail on the real page (index.html, its own scripts, the browser simulation) in Chromium:
// its placement on the rail art, the preset list, the menu and window sizes, saving in place,
// stepping, A/B and undo state, and how its popovers open and close.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_ROOT } from '../support/browser.mjs';
import {
  UI_KEY, USER_KEY, calls, openedPopover, popoverState, pressStage, reload, setup, stageBox, storedUi,
} from './rail-support.mjs';

const FACTORY = JSON.parse(readFileSync(join(REPO_ROOT, 'orlune/web/presets.json'), 'utf8')).presets;
const NAVY = 'rgb(29, 42, 99)';
const CRIMSON = 'rgb(163, 24, 47)';
const EMPTY_LINE = 'Nothing saved yet. Press Save to keep a sound.';
const BUTTON = (label) => `.tb-btn[aria-label="${label}"]`;

let env;
before(async () => { env = await setup(); });
after(async () => { await env?.close(); });

async function done(page) {
  assert.deepEqual(page.errors, []);
}

const text = (page, selector) => page.locator(selector).textContent();
const waitTitle = (page, name) => page.waitForFunction((n) => document.querySelector('#topbar .title').textContent === n, name);
const near = (got, want, label, tolerance = 0.05) =>
  assert.ok(Math.abs(got - want) <= tolerance, `${label}: ${got} is not ${want}`);

describe('placement', () => {
  test('the rail, its buttons, the display and the popovers sit on the art numbers (stage px)', async () => {
    const page = await env.open();
    const rail = await stageBox(page, '#topbar .rail');
    for (const [key, want] of Object.entries({ x: 179.8, y: 4, w: 1180.8, h: 155.2 })) near(rail[key], want, `rail ${key}`);

    const buttons = [['Undo', 365], ['Redo', 423], ['A/B compare', 481], ['Copy to the other slot', 1057], ['Save preset', 1115], ['Menu', 1173]];
    for (const [label, x] of buttons) {
      const box = await stageBox(page, BUTTON(label));
      // Layout keeps 1/64 px.
      near(box.w, 49.27, `${label} width`, 0.02);
      near(box.h, 50.87, `${label} height`, 0.02);
      near(box.y, 77.45, `${label} top`, 0.02);
      // The symbol box is centred on the cap centre: the button x on the face midline.
      const ink = await stageBox(page, `${BUTTON(label)} .ink`);
      near(ink.cx, x, `${label} symbol x`);
      near(ink.cy, 102.8, `${label} symbol y`);
    }

    const display = await stageBox(page, '#topbar .display');
    near(display.x, 533.4, 'display left');
    near(display.x + display.w, 1004.6, 'display right');
    near(display.y, 76.8, 'display top');
    near(display.y + display.h, 128.8, 'display bottom');

    await page.click('.display .name');
    await openedPopover(page, '.preset-list');
    const list = await stageBox(page, '.preset-list');
    near(list.y, 142.8, 'list top');
    near(list.cx, 769, 'list centre');
    near(list.w, 880, 'list width');

    await page.click(BUTTON('Menu'));
    await openedPopover(page, '.pop.menu');
    const menu = await stageBox(page, '.pop.menu');
    near(menu.y, 142.8, 'menu top');
    near(menu.x + menu.w, 1195, 'menu right edge');
    near(menu.w, 270, 'menu width');
    await done(page);
  });
});

describe('preset list', () => {
  test('shows uncategorised presets on top, categories in first-appearance order, and the user section', async () => {
    const page = await env.open();
    await page.click('.display .name');
    const shown = await page.evaluate(() => {
      const list = document.querySelector('.preset-list');
      const names = (root) => [...root.querySelectorAll('.item')].map((b) => b.textContent);
      return {
        role: list.getAttribute('role'),
        top: names(list.querySelector('.row-top')),
        columns: [...list.querySelectorAll('.grid > *')].map((c) => [c.querySelector('.heading').textContent, ...names(c)]),
        user: [...list.querySelector('.user').children].map((c) => c.textContent),
        empty: list.querySelector('.user .empty')?.textContent,
        current: [...list.querySelectorAll('.item.on')].map((b) => [b.textContent, b.getAttribute('aria-selected')]),
        unselected: [...list.querySelectorAll('.item:not(.on)')].every((b) => b.getAttribute('aria-selected') === 'false'),
      };
    });
    const columns = [];
    for (const p of FACTORY.filter((p) => p.category)) {
      let column = columns.find((c) => c[0] === p.category);
      if (!column) columns.push((column = [p.category]));
      column.push(p.name);
    }
    assert.deepEqual(shown, {
      role: 'listbox',
      top: FACTORY.filter((p) => !p.category).map((p) => p.name),
      columns,
      user: ['Your presets', EMPTY_LINE],
      empty: EMPTY_LINE,
      current: [[FACTORY[0].name, 'true']],
      unselected: true,
    });

    const pick = columns[3][2];
    await page.click(`.preset-list .item:text-is("${pick}")`);
    assert.equal((await popoverState(page)).list, false);
    await waitTitle(page, pick);
    assert.equal(await text(page, '.display .cat'), columns[3][0]);
    assert.deepEqual(await calls(page, 'loadPreset'), [['factory', pick]]);
    await page.click('.display .name');
    assert.deepEqual(await page.locator('.preset-list .item.on').allTextContents(), [pick]);
    await done(page);
  });
});

describe('menu', () => {
  test('offers sizes, reset, delete for a user preset only, the presets folder and the about line', async () => {
    const user = [{ name: 'Night Nave', category: 'User', values: { mix: 0.4 } }];
    const page = await env.open({ seed: { [USER_KEY]: JSON.stringify(user) } });
    const menuShows = async () => {
      await page.click(BUTTON('Menu'));
      return page.evaluate(() => {
        const menu = document.querySelector('.pop.menu');
        return {
          heading: menu.querySelector('.heading').textContent,
          chips: [...menu.querySelectorAll('.chip')].map((c) => c.textContent + (c.classList.contains('on') ? '*' : '')),
          items: [...menu.querySelectorAll('.item')].map((b) => b.textContent + (b.classList.contains('danger') ? ' (danger)' : '')),
          about: [menu.querySelector('.about').firstChild.textContent, menu.querySelector('.about .maker').textContent],
        };
      });
    };
    const factoryMenu = {
      heading: 'Window size',
      chips: ['75%', '100%*', '125%', '150%'],
      items: ['Reset to Default', 'Show presets folder'],
      about: ['Orlune v0.1.0', 'Veskwood'],
    };
    assert.deepEqual(await menuShows(), factoryMenu);
    await page.click('.pop.menu .item:text-is("Show presets folder")');
    assert.equal((await popoverState(page)).menu, false);
    assert.deepEqual(await calls(page, 'revealPresets'), [[]]);

    await page.click('.display .name');
    await page.click('.preset-list .item:text-is("Night Nave")');
    await waitTitle(page, 'Night Nave');
    assert.equal(await text(page, '.display .cat'), 'User');
    assert.deepEqual((await menuShows()).items, ['Reset to Default', 'Delete “Night Nave” (danger)', 'Show presets folder']);
    await page.click('.pop.menu .item.danger');
    assert.equal((await popoverState(page)).menu, false);
    await waitTitle(page, FACTORY[0].name);
    assert.deepEqual(await calls(page, 'deletePreset'), [['Night Nave']]);
    assert.deepEqual(await menuShows(), factoryMenu);
    await page.click('.display .name');
    assert.equal(await text(page, '.preset-list .empty'), EMPTY_LINE);
    await page.click('.preset-list .item:text-is("Crypt")');
    await waitTitle(page, 'Crypt');
    await page.click(BUTTON('Menu'));
    await page.click('.pop.menu .item:text-is("Reset to Default")');
    await waitTitle(page, FACTORY[0].name);
    assert.deepEqual((await calls(page, 'loadPreset')).at(-1), ['factory', FACTORY[0].name]);
    await done(page);
  });

  test('each window size asks the editor for its width, stays chosen and returns at the next start', async () => {
    const page = await env.open();
    assert.deepEqual(await calls(page, 'setWindowWidth'), [], 'no size is asked for at a first start');
    const rows = [[0.75, 648, '75%'], [1.5, 1296, '150%'], [1.25, 1080, '125%'], [1, 864, '100%']];
    for (const [factor, width, chip] of rows) {
      const before = (await calls(page, 'setWindowWidth')).length;
      await page.click(BUTTON('Menu'));
      await page.click(`.pop.menu .chip:text-is("${chip}")`);
      assert.deepEqual((await calls(page, 'setWindowWidth')).slice(before), [[width]], chip);
      assert.equal((await popoverState(page)).menu, true, `${chip}: the menu stays open`);
      assert.deepEqual(await page.locator('.pop.menu .chip.on').allTextContents(), [chip]);
      assert.equal((await storedUi(page)).size, factor);

      await reload(page);
      // At 100 % the host's own size stands.
      assert.deepEqual(await calls(page, 'setWindowWidth'), factor === 1 ? [] : [[width]], `${chip} after a restart`);
      await page.click(BUTTON('Menu'));
      assert.deepEqual(await page.locator('.pop.menu .chip.on').allTextContents(), [chip]);
      await page.keyboard.press('Escape');
    }
    await done(page);
  });
});

describe('saving', () => {
  test('Enter saves a named preset, empty names send nothing, Escape and blur end the field', async () => {
    const page = await env.open();
    const field = page.locator('.display .save-name');
    const state = () => page.evaluate(() => ({
      saving: document.querySelector('.display').classList.contains('saving'),
      focused: document.activeElement === document.querySelector('.display .save-name'),
    }));
    const startSaving = async () => {
      await page.click(BUTTON('Save preset'));
      assert.deepEqual(await state(), { saving: true, focused: true });
    };

    await startSaving();
    assert.equal(await field.inputValue(), '', 'a factory preset leaves the field empty');
    assert.equal(await field.getAttribute('placeholder'), 'Name your preset');
    for (const blank of ['', '   ']) {
      await field.fill(blank);
      await field.press('Enter');
      assert.deepEqual(await state(), { saving: true, focused: true }, `Enter on "${blank}"`);
    }
    assert.deepEqual(await calls(page, 'savePreset'), []);

    await field.fill('  Evening Hall  ');
    await field.press('Enter');
    assert.deepEqual(await state(), { saving: false, focused: false });
    await waitTitle(page, 'Evening Hall');
    assert.deepEqual(await calls(page, 'savePreset'), [['Evening Hall']]);
    await page.waitForSelector(`${BUTTON('Save preset')} .ink.flash`);
    assert.equal(await text(page, '.display .cat'), 'User');

    await startSaving();
    assert.deepEqual(await field.evaluate((f) => [f.value, f.selectionStart, f.selectionEnd]), ['Evening Hall', 0, 12]);
    await field.press('Escape');
    assert.deepEqual(await state(), { saving: false, focused: false });

    await startSaving();
    await pressStage(page, 160, 700);
    await page.waitForFunction(() => !document.querySelector('.display').classList.contains('saving'));
    assert.deepEqual(await calls(page, 'savePreset'), [['Evening Hall']], 'ending without Enter saves nothing');
    await done(page);
  });

  test('odd names are capped, saved as cleaned, and shown as text', async () => {
    const page = await env.open();
    const long = 'Hall '.repeat(40);
    // [typed, sent, saved]: the field takes at most 64 characters; the simulation strips
    // \ / : * ? " < > | as the processor does.
    const rows = [
      [`R&amp;B <i>"Loft"</i> / 2`, `R&amp;B <i>"Loft"</i> / 2`, 'R&amp;B iLofti  2'],
      [`Bob's \\Vault\\`, `Bob's \\Vault\\`, `Bob's Vault`],
      [long, long.slice(0, 64).trim(), long.slice(0, 64).trim()],
    ];
    for (const [typed, sent, saved] of rows) {
      await page.click(BUTTON('Save preset'));
      await page.keyboard.insertText(typed);
      assert.equal((await page.locator('.display .save-name').inputValue()).length, Math.min(typed.length, 64));
      await page.keyboard.press('Enter');
      await waitTitle(page, saved);
      assert.deepEqual((await calls(page, 'savePreset')).at(-1), [sent]);
      const shown = await page.evaluate(() => {
        const title = document.querySelector('.display .title');
        return { elements: title.children.length, label: document.querySelector('.display .name').getAttribute('aria-label') };
      });
      assert.deepEqual(shown, { elements: 0, label: `Preset: ${saved}` });
      await page.click(BUTTON('Menu'));
      assert.equal(await text(page, '.pop.menu .item.danger'), `Delete “${saved}”`);
      await page.click('.display .name');
      assert.deepEqual(await page.locator('.preset-list .item.on').evaluateAll((els) => els.map((b) => [b.textContent, b.children.length])), [[saved, 0]]);
      await page.keyboard.press('Escape');
    }
    await done(page);
  });
});

describe('stepping', () => {
  test('the arrows and the wheel over the name step through the list, one step per 40 of wheel', async () => {
    const page = await env.open();
    const names = FACTORY.map((p) => p.name);
    const wheel = (deltas) => page.evaluate((list) => list.map((deltaY) => {
      const e = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
      document.querySelector('.display .name').dispatchEvent(e);
      return e.defaultPrevented;
    }), deltas);
    // [action, steps from the previous row]
    const rows = [
      ['wheel', [120], 1],
      ['wheel', [40, 40, 40], 3],
      ['wheel', [-120], -1],
      ['wheel', [20, 10], 0],
      ['wheel', [10], 1],
      ['wheel', [-25, -25], -1],
      ['next', null, 1],
      ['prev', null, -1],
      ['prev', null, -1],
    ];
    let at = 0;
    let loads = 0;
    for (const [action, deltas, steps] of rows) {
      if (action === 'wheel') assert.ok((await wheel(deltas)).every(Boolean), 'wheel scrolling is prevented');
      else await page.click(`.display .arrow.${action}`);
      at += steps;
      loads += Math.abs(steps);
      await page.waitForFunction((n) => window.SENT.filter((s) => s.payload?.name === 'loadPreset').length >= n, loads);
      await waitTitle(page, names[at]);
      assert.equal((await calls(page, 'loadPreset')).length, loads, `${action} ${deltas ?? ''}`);
    }
    // Back past the first factory preset wraps to the end of the list; quick clicks each count.
    assert.equal(at, 2);
    for (let k = 0; k < 3; k++) await page.click('.display .arrow.prev');
    await waitTitle(page, names.at(-1));
    await done(page);
  });
});

describe('compare and undo', () => {
  test('Undo and Redo follow the levels flags; A/B and Copy show the side in their symbols', async () => {
    const page = await env.open();
    const disabled = () => page.evaluate(() => ['Undo', 'Redo'].map((l) => document.querySelector(`.tb-btn[aria-label="${l}"]`).disabled));
    const waitDisabled = (want) => page.waitForFunction((w) =>
      ['Undo', 'Redo'].map((l) => document.querySelector(`.tb-btn[aria-label="${l}"]`).disabled).join() === w.join(), want);
    assert.deepEqual(await disabled(), [true, true]);
    await page.evaluate(async () => (await import('/orlune/web/vesk/vesk.js')).param('mix').set(0.61));
    await waitDisabled([false, true]);
    await page.evaluate(async () => (await import('/orlune/web/vesk/vesk.js')).native.undo());
    await waitDisabled([true, false]);
    await page.click(BUTTON('Redo'));
    await waitDisabled([false, true]);
    assert.deepEqual(await calls(page, 'redo'), [[]]);

    const symbols = () => page.evaluate(() => {
      const ab = document.querySelector('.tb-btn[aria-label="A/B compare"]');
      const copy = document.querySelector('.tb-btn[aria-label="Copy to the other slot"] .ink');
      const arrow = copy.querySelector('.copy-arrow');
      return {
        letter: ab.querySelector('.ink').textContent,
        b: ab.classList.contains('b'),
        colour: getComputedStyle(ab.querySelector('.ink')).color,
        copy: copy.textContent,
        arrow: [arrow.textContent, getComputedStyle(arrow).color],
      };
    });
    // Colours are read once the flash animation has ended.
    const settled = () => page.evaluate(() =>
      Promise.all(document.querySelector('.tb-btn[aria-label="A/B compare"] .ink').getAnimations().map((a) => a.finished)));
    assert.deepEqual(await symbols(), { letter: 'A', b: false, colour: NAVY, copy: 'A›B', arrow: ['›', CRIMSON] });
    await page.click(BUTTON('A/B compare'));
    await settled();
    assert.deepEqual(await symbols(), { letter: 'B', b: true, colour: CRIMSON, copy: 'B›A', arrow: ['›', CRIMSON] });
    await page.waitForFunction((key) => JSON.parse(localStorage.getItem(key) || '{}').ab?.side === 'B', UI_KEY);
    await page.click(BUTTON('Copy to the other slot'));
    assert.ok(await page.locator(`${BUTTON('Copy to the other slot')} .ink.flash`).count());

    // The side and its slots come back with the page state.
    await reload(page);
    assert.deepEqual(await symbols(), { letter: 'B', b: true, colour: CRIMSON, copy: 'B›A', arrow: ['›', CRIMSON] });
    const ui = await storedUi(page);
    assert.equal(ui.ab.A.mix, 0.61);
    await done(page);
  });
});

describe('popovers', () => {
  test('Escape and a press outside close them, and opening one closes the other', async () => {
    const page = await env.open();
    const closed = { list: false, menu: false, listExpanded: false, menuExpanded: false };
    const listOpen = { list: true, menu: false, listExpanded: true, menuExpanded: false };
    const menuOpen = { list: false, menu: true, listExpanded: false, menuExpanded: true };
    const openList = () => page.click('.display .name');
    const openMenu = () => page.click(BUTTON('Menu'));
    // [opening steps, closing step]
    const rows = [
      [[openList], () => page.keyboard.press('Escape'), listOpen],
      [[openMenu], () => page.keyboard.press('Escape'), menuOpen],
      [[openList], () => pressStage(page, 160, 700), listOpen],
      [[openMenu], () => pressStage(page, 150, 60), menuOpen],
      [[openList], openList, listOpen],
      [[openMenu], openMenu, menuOpen],
      [[openList, openMenu], () => page.keyboard.press('Escape'), menuOpen],
      [[openMenu, openList], () => page.keyboard.press('Escape'), listOpen],
    ];
    for (const [opening, closing, open] of rows) {
      for (const step of opening) await step();
      assert.deepEqual(await popoverState(page), open);
      await page.waitForSelector(open.list ? '.preset-list.open' : '.pop.menu.open');
      await closing();
      assert.deepEqual(await popoverState(page), closed);
      assert.equal(await page.locator('.pop.open').count(), 0);
    }

    // Inside a popover a press changes nothing.
    await openMenu();
    await page.click('.pop.menu .heading');
    assert.deepEqual(await popoverState(page), menuOpen);
    await done(page);
  });

  test('keys typed in the name field stay there and never reach the undo keys', async () => {
    const page = await env.open();
    await page.evaluate(async () => (await import('/orlune/web/vesk/vesk.js')).param('mix').set(0.7));
    await page.click(BUTTON('Save preset'));
    await page.keyboard.type('zZ');
    for (const chord of ['Control+z', 'Control+Shift+Z', 'Meta+z']) await page.keyboard.press(chord);
    const seen = await page.evaluate(() => {
      const keys = [];
      const listen = (e) => keys.push(e.key);
      window.addEventListener('keydown', listen);
      document.querySelector('.display .save-name').dispatchEvent(new KeyboardEvent('keydown', { key: 'q', bubbles: true }));
      window.removeEventListener('keydown', listen);
      return keys;
    });
    assert.deepEqual(seen, []);
    assert.deepEqual([await calls(page, 'undo'), await calls(page, 'redo')], [[], []]);
    await page.keyboard.press('Escape');
    // Outside the field the same keys do undo.
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => window.SENT.some((s) => s.payload?.name === 'undo'));
    await done(page);
  });
});

describe('shortcut texts', () => {
  // Before any page script: JUCE's platform list as the plug-in would give it, set on the
  // simulated backend the moment it is installed.
  const juce = (list) => `(() => {
    const d = Object.getOwnPropertyDescriptor(window, '__JUCE__');
    Object.defineProperty(window, '__JUCE__', { configurable: true, get: d.get, set(v) {
      v.initialisationData.__juce__platform = ${JSON.stringify(list)};
      d.set(v);
    } });
  })();`;
  // The browser's own platform, as both of its interfaces report it.
  const browser = (platform, uaPlatform) => `
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => ${JSON.stringify(platform)} });
    Object.defineProperty(Navigator.prototype, 'userAgentData', { get: () => ({ platform: ${JSON.stringify(uaPlatform)} }) });`;
  const CTRL = ['Undo  (Ctrl+Z)', 'Redo  (Ctrl+Shift+Z)'];
  const APPLE = ['Undo  (⌘Z)', 'Redo  (⇧⌘Z)'];
  // [what, init script, help texts of Undo and Redo]
  const CASES = [
    ['plug-in on Linux', juce(['linux']) + browser('MacIntel', 'macOS'), CTRL],
    ['plug-in on Windows', juce(['windows']), CTRL],
    ['plug-in on macOS', juce(['macos']) + browser('Linux x86_64', 'Linux'), APPLE],
    ['browser on a Mac', browser('MacIntel', 'macOS'), APPLE],
    ['browser on Linux', browser('Linux x86_64', 'Linux'), CTRL],
    ['browser on Windows', browser('Win32', 'Windows'), CTRL],
  ];

  for (const [what, init, want] of CASES) {
    test(`${what}: the rail's undo help reads ${want.join(' / ')}`, async () => {
      const page = await env.open({ init });
      const helps = [];
      for (const label of ['Undo', 'Redo']) {
        await page.mouse.move(5, 5);
        await page.hover(BUTTON(label));
        await page.waitForFunction(() => document.querySelector('.vesk-tip.show'));
        helps.push(await text(page, '.vesk-tip'));
        await page.mouse.move(5, 5);
        await page.waitForFunction(() => !document.querySelector('.vesk-tip.show'));
      }
      assert.deepEqual(helps, want);
      await done(page);
    });
  }
});
