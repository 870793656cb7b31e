// The top rail shared by the maker's pages: preset display (arrows, category, name, edited lamp,
// preset list), undo and redo, A/B compare and copy, save in place, and a menu (window size,
// reset, delete, presets folder, about). It runs the preset model and draws it; every colour and
// the whole look live in the page's stylesheet.
//
//   const presets = await buildTopbar(document.getElementById('topbar'), {
//     cx: 769, ui, name: 'Orlune', rail: { src, w, h, ax, top, scale, face, glass: [x0, y0, x1, y1] },
//     button: { src, w, h, ax, ay, body, size }, groups: { inner, pitch }, baseWidth: 864,
//   });
//
// Rail numbers are in rail-art cutout px except `top` (stage px) and `scale`; button numbers in
// button-art cutout px except `size` (stage px). Everything placed here is in stage px.
import { native, pointerKeepsNoFocus, saveUiState, tip } from './vesk.js';
import { presetModel } from './vesk-presets.js';

const SIZES = [0.75, 1, 1.25, 1.5];
const BUTTON_SIZE_PX = 44;
const DEFAULT_GROUPS = { inner: 408, pitch: 62 };
const DEFAULT_BASE_WIDTH_PX = 864;
const POPOVER_GAP_PX = 14;
const MENU_EDGE_PX = 22;
const SYMBOL_PX = 20;
const NAME_MAX_CHARS = 64;
const WHEEL_STEP_DELTA = 40;
const UI_SAVE_DELAY_MS = 300;

const ICONS = {
  undo: ['M9 14 4 9l5-5', 'M4 9h10.5a5.5 5.5 0 0 1 0 11H11'],
  redo: ['m15 14 5-5-5-5', 'M20 9H9.5a5.5 5.5 0 0 0 0 11H13'],
  save: ['M12 4v11', 'm7 10 5 5 5-5', 'M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3'],
  menu: ['M5 7h14', 'M5 12h14', 'M5 17h14'],
  left: ['m15 18-6-6 6-6'],
  right: ['m9 18 6-6-6-6'],
};

const SVG_NS = 'http://www.w3.org/2000/svg';
const other = (side) => (side === 'A' ? 'B' : 'A');

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function icon(name) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  for (const d of ICONS[name]) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.appendChild(path);
  }
  return svg;
}

function place(node, left, top, width, height) {
  Object.assign(node.style, { position: 'absolute', left: `${left}px`, top: `${top}px` });
  if (width !== undefined) node.style.width = `${width}px`;
  if (height !== undefined) node.style.height = `${height}px`;
}

function glassBox(glass) {
  return Array.isArray(glass) ? glass : [glass.x0, glass.y0, glass.x1, glass.y1];
}

/** A size factor the rail offers, or null for anything else (a page state from elsewhere). */
function knownSize(size) {
  return SIZES.includes(size) ? size : null;
}

// Apple systems write shortcuts with ⌘, the others with Ctrl. JUCE names the platform in its
// initialisation data ("windows", "linux", "macos", "ios" ...); the browser simulation leaves that
// list empty (a name there would send resource requests to the plug-in's address), so the
// browser's own platform stands in.
function appleKeys() {
  const given = window.__JUCE__?.initialisationData?.__juce__platform;
  if (Array.isArray(given) && given.length) return ['macos', 'ios'].includes(String(given[0]).toLowerCase());
  const browser = navigator.userAgentData?.platform || navigator.platform || '';
  return /mac|iphone|ipad|ipod/i.test(browser);
}

/** The undo (or, with `shift`, redo) shortcut as the platform writes it: ⌘Z, ⇧⌘Z or Ctrl+Z, Ctrl+Shift+Z. */
function undoShortcut(shift) {
  if (appleKeys()) return shift ? '⇧⌘Z' : '⌘Z';
  return shift ? 'Ctrl+Shift+Z' : 'Ctrl+Z';
}

// Restarting a CSS animation needs the class removed and a style flush before it is added again.
function flash(button) {
  const ink = button.querySelector('.ink');
  ink.classList.remove('flash');
  void ink.offsetWidth;
  ink.classList.add('flash');
}

/** What a part shows now: `changed(key, value)` remembers the value and says whether it moved. */
function shownState() {
  const shown = {};
  return (key, value) => {
    if (shown[key] === value) return false;
    shown[key] = value;
    return true;
  };
}

/** Stage positions (px) of the rail's landmarks, worked out from the axis, the art and the spacing. */
function railGeometry(cx, rail, buttonArt, groups) {
  const railX = (rx) => cx + (rx - rail.ax) * rail.scale;
  const railY = (ry) => rail.top + ry * rail.scale;
  const [gx0, gy0, gx1, gy1] = glassBox(rail.glass);
  return {
    railX,
    railY,
    faceY: railY(rail.face),
    popTop: railY(gy1) + POPOVER_GAP_PX,
    glass: { left: railX(gx0), top: railY(gy0), width: railX(gx1) - railX(gx0), height: railY(gy1) - railY(gy0) },
    buttonX: (side, k) => cx + side * groups.inner + (k - 1) * groups.pitch,
    buttonScale: (buttonArt.size ?? BUTTON_SIZE_PX) / buttonArt.body,
  };
}

function railImage(rail, at) {
  const img = el('img', 'rail');
  Object.assign(img, { src: rail.src, alt: '', draggable: false });
  place(img, at.railX(0), at.railY(0), rail.w * rail.scale, rail.h * rail.scale);
  return img;
}

const inkOf = (button) => button.querySelector('.ink');

/**
 * A rail button with its cap centred on (x, face midline) and an empty symbol box (class "ink").
 * `help` is the bubble's text, or a function giving it when the bubble opens. A click goes no
 * further than the button.
 */
function railButton(art, at, x, label, help, onClick) {
  const s = at.buttonScale;
  const b = el('button', 'tb-btn');
  b.type = 'button';
  b.setAttribute('aria-label', label);
  place(b, x - art.ax * s, at.faceY - art.ay * s, art.w * s, art.h * s);
  const cap = el('img', 'cap');
  Object.assign(cap, { src: art.src, alt: '', draggable: false });
  const ink = el('span', 'ink');
  place(ink, art.ax * s - SYMBOL_PX / 2, art.ay * s - SYMBOL_PX / 2);
  b.append(cap, ink);
  tip(b, help);
  pointerKeepsNoFocus(b);
  b.addEventListener('click', (e) => {
    e.stopPropagation();
    onClick();
  });
  return b;
}

function iconButton(art, at, x, label, help, iconName, onClick) {
  const b = railButton(art, at, x, label, help, onClick);
  inkOf(b).appendChild(icon(iconName));
  return b;
}

/** Undo and Redo, left of the axis; `update` disables each while the model has no such step. */
function historyButtons(art, at, live) {
  const undo = iconButton(art, at, at.buttonX(-1, 0), 'Undo', `Undo  (${undoShortcut(false)})`, 'undo', () => live.presets.undo());
  const redo = iconButton(art, at, at.buttonX(-1, 1), 'Redo', `Redo  (${undoShortcut(true)})`, 'redo', () => live.presets.redo());
  const changed = shownState();
  function update(m) {
    if (changed('undo', !m.canUndo)) undo.disabled = !m.canUndo;
    if (changed('redo', !m.canRedo)) redo.disabled = !m.canRedo;
  }
  return { undo, redo, update };
}

/** A/B and Copy, either side of the display; `update` prints the current side on both. */
function compareButtons(art, at, live) {
  const side = () => live.presets.model.ab.side;
  const abTip = () => {
    const now = side();
    return `Compare: now on ${now}. Click to switch to ${other(now)}`;
  };
  const ab = railButton(art, at, at.buttonX(-1, 2), 'A/B compare', abTip, () => {
    live.presets.toggleAB();
    flash(ab);
  });
  const copy = railButton(art, at, at.buttonX(1, 0), 'Copy to the other slot', () => `Copy this sound into ${other(side())}`, () => {
    live.presets.copyAB();
    flash(copy);
  });
  inkOf(copy).classList.add('copy');
  const changed = shownState();
  function update(m) {
    const now = m.ab.side;
    if (!changed('side', now)) return;
    ab.classList.toggle('b', now === 'B');
    inkOf(ab).textContent = now;
    inkOf(copy).replaceChildren(now, el('span', 'copy-arrow', '›'), other(now));
  }
  return { ab, copy, update };
}

function menuButton(art, at, onClick) {
  const b = iconButton(art, at, at.buttonX(1, 2), 'Menu', 'Menu', 'menu', onClick);
  b.setAttribute('aria-haspopup', 'menu');
  b.setAttribute('aria-expanded', 'false');
  return b;
}

function arrowButton(className, iconName, label) {
  const b = el('button', className);
  b.type = 'button';
  b.setAttribute('aria-label', label);
  b.appendChild(icon(iconName));
  tip(b, label);
  pointerKeepsNoFocus(b);
  return b;
}

/** The name button: category, title and edited lamp; `update` draws the current preset. */
function nameButton(live) {
  const b = el('button', 'name');
  b.type = 'button';
  b.setAttribute('aria-haspopup', 'listbox');
  b.setAttribute('aria-expanded', 'false');
  const cat = el('span', 'cat');
  const title = el('span', 'title');
  const lamp = el('span', 'lamp');
  tip(lamp, () => (live.presets?.model.edited ? 'Edited' : ''));
  b.append(cat, title, lamp);

  const changed = shownState();
  function update(m) {
    const { kind, name } = m.current;
    const preset = kind === 'factory' ? m.factory.find((p) => p.name === name) : null;
    const category = kind === 'user' ? 'User' : preset?.category || '';
    if (changed('category', category)) {
      cat.textContent = category;
      cat.hidden = !category;
    }
    if (changed('name', name)) title.textContent = name;
    lamp.classList.toggle('on', m.edited);
    const label = `Preset: ${name}${m.edited ? ' (edited)' : ''}`;
    if (changed('label', label)) b.setAttribute('aria-label', label);
  }
  return { element: b, update };
}

function nameField() {
  const field = el('input', 'save-name');
  Object.assign(field, { type: 'text', maxLength: NAME_MAX_CHARS, spellcheck: false, placeholder: 'Name your preset' });
  field.autocomplete = 'off';
  field.setAttribute('aria-label', 'Preset name');
  return field;
}

// Steps run one after another so that quick wheel turns or clicks each move one preset: a step
// counts from the current preset, which changes only when the previous load has answered.
function presetStepper(live) {
  let stepping = Promise.resolve();
  return (d) => {
    stepping = stepping.then(() => live.presets.step(d)).catch(() => {});
  };
}

/** Wheel deltas over `target` add up; every WHEEL_STEP_DELTA of them steps once (down is forward). */
function stepOnWheel(target, step) {
  let wheelSum = 0;
  target.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      wheelSum += e.deltaY;
      if (Math.abs(wheelSum) >= WHEEL_STEP_DELTA) {
        const d = Math.sign(wheelSum);
        wheelSum = 0;
        step(d);
      }
    },
    { passive: false },
  );
}

/**
 * The display over the glass: previous arrow, name button, next arrow, and the name field that
 * saving shows in their place. The arrows and the wheel over the name step through the presets.
 */
function presetDisplay(at, live) {
  const display = el('div', 'display');
  place(display, at.glass.left, at.glass.top, at.glass.width, at.glass.height);
  const prev = arrowButton('arrow prev', 'left', 'Previous preset');
  const next = arrowButton('arrow next', 'right', 'Next preset');
  const name = nameButton(live);
  const field = nameField();
  display.append(prev, name.element, next, field);

  const step = presetStepper(live);
  prev.addEventListener('click', () => step(-1));
  next.addEventListener('click', () => step(1));
  stepOnWheel(name.element, step);
  return { element: display, name: name.element, field, update: name.update };
}

function popover(className, role, label, x, y) {
  const pop = el('div', className);
  pop.setAttribute('role', role);
  if (label) pop.setAttribute('aria-label', label);
  place(pop, x, y);
  pop.hidden = true;
  return pop;
}

function menuItem(className, text, onClick, role = 'menuitem') {
  const b = el('button', className, text);
  b.type = 'button';
  b.setAttribute('role', role);
  b.addEventListener('click', onClick);
  return b;
}

function rule() {
  const r = el('div', 'rule');
  r.setAttribute('role', 'separator');
  return r;
}

/**
 * The preset list: uncategorised factory presets on top, a column per category, then the user's
 * presets. Picking an item loads it and calls `done`. `update` fills the list again while it is
 * open and what it shows has moved.
 */
function presetList(live, x, y, done) {
  const list = popover('pop preset-list', 'listbox', 'Presets', x, y);

  function item(entry) {
    const { current } = live.presets.model;
    const on = entry.kind === current.kind && entry.name === current.name;
    const b = menuItem(on ? 'item on' : 'item', entry.name, () => {
      live.presets.load(entry.kind, entry.name);
      done();
    }, 'option');
    b.setAttribute('aria-selected', String(on));
    return b;
  }

  function fill() {
    const { factory, user } = live.presets.model;
    const top = el('div', 'row-top');
    const grid = el('div', 'grid');
    const columns = new Map();
    for (const preset of factory) {
      const entry = item({ ...preset, kind: 'factory' });
      if (!preset.category) {
        top.appendChild(entry);
        continue;
      }
      if (!columns.has(preset.category)) {
        const column = el('div', 'col');
        column.appendChild(el('div', 'heading', preset.category));
        columns.set(preset.category, column);
        grid.appendChild(column);
      }
      columns.get(preset.category).appendChild(entry);
    }
    const userSection = el('div', 'user');
    const userItems = el('div', 'user-items');
    userSection.append(el('div', 'heading', 'Your presets'), userItems);
    if (user.length) for (const preset of user) userItems.appendChild(item({ ...preset, kind: 'user' }));
    else userItems.appendChild(el('div', 'empty', 'Nothing saved yet. Press Save to keep a sound.'));
    list.replaceChildren(top, grid, userSection);
  }

  // The entries hang on the lists and the current preset, which only a taken list replaces.
  const changed = shownState();
  function update(m) {
    const listed = [changed('factory', m.factory), changed('user', m.user), changed('current', m.current)].some(Boolean);
    if (listed && !list.hidden) fill();
  }
  return { element: list, fill, update };
}

function setWindowSize(ui, baseWidth, factor) {
  ui.size = factor;
  saveUiState(ui);
  native.setWindowWidth(Math.round(baseWidth * factor)).catch(() => {});
}

/**
 * The menu: window size chips, reset, delete (a user preset only), presets folder, and the about
 * line. An entry that acts calls `done`; a chip leaves the menu open.
 */
function railMenu(live, { x, y, ui, baseWidth, pluginName, done }) {
  const menu = popover('pop menu', 'menu', null, x, y);

  function sizeChips() {
    const size = knownSize(ui.size) ?? 1;
    const chips = el('div', 'chips');
    for (const factor of SIZES) {
      const chip = menuItem(factor === size ? 'chip on' : 'chip', `${Math.round(factor * 100)}%`, () => {
        setWindowSize(ui, baseWidth, factor);
        fill();
      }, 'menuitemradio');
      chip.setAttribute('aria-checked', String(factor === size));
      chips.appendChild(chip);
    }
    return chips;
  }

  function fill() {
    const { current, version } = live.presets.model;
    const entries = [el('div', 'heading', 'Window size'), sizeChips(), rule()];
    entries.push(menuItem('item', 'Reset to Default', () => {
      live.presets.reset();
      done();
    }));
    if (current.kind === 'user') {
      const doomed = current.name;
      entries.push(menuItem('item danger', `Delete “${doomed}”`, () => {
        live.presets.remove(doomed);
        done();
      }));
    }
    entries.push(menuItem('item', 'Show presets folder', () => {
      live.presets.reveal();
      done();
    }));
    const about = el('div', 'about', version ? `${pluginName} v${version}` : pluginName);
    about.appendChild(el('span', 'maker', 'Veskwood'));
    entries.push(rule(), about);
    menu.replaceChildren(...entries);
  }
  return { element: menu, fill };
}

/**
 * Opens and closes popovers, each given with its opener and filler; opening one closes all first.
 * A pointer press outside the popovers, the rail buttons and the display closes them, as does Escape.
 */
function popoverSwitch(entries) {
  function close() {
    for (const { pop, opener } of entries) {
      pop.hidden = true;
      pop.classList.remove('open');
      opener.setAttribute('aria-expanded', 'false');
    }
  }

  function toggle(pop) {
    const wasOpen = !pop.hidden;
    close();
    if (wasOpen) return;
    const { opener, fill } = entries.find((entry) => entry.pop === pop);
    fill();
    pop.hidden = false;
    opener.setAttribute('aria-expanded', 'true');
    requestAnimationFrame(() => {
      if (!pop.hidden) pop.classList.add('open');
    });
  }

  function closeOnOutside() {
    document.addEventListener('pointerdown', (e) => {
      if (e.target.closest?.('.pop, .tb-btn, .display')) return;
      close();
    });
    window.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') close();
    });
  }
  return { close, toggle, closeOnOutside };
}

/**
 * Saving a preset in place of the name: `start` shows the field in the display; Enter saves under
 * the trimmed name (an empty one does nothing), Escape or leaving the field ends. `before` runs
 * first on start, `saved` when a save comes back with a name.
 */
function saveInPlace(display, field, live, { before, saved }) {
  let saving = false;

  function start() {
    before();
    const { current } = live.presets.model;
    field.value = current.kind === 'user' ? current.name : '';
    saving = true;
    display.classList.add('saving');
    field.focus();
    field.select();
  }

  function end() {
    if (!saving) return;
    saving = false;
    display.classList.remove('saving');
    if (document.activeElement === field) field.blur();
  }

  for (const type of ['keyup', 'keypress']) field.addEventListener(type, (e) => e.stopPropagation());
  field.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Escape') {
      e.preventDefault();
      end();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const name = field.value.trim();
      if (!name) return;
      end();
      live.presets.save(name).then((ok) => {
        if (ok) saved();
      });
    }
  });
  // The field may take the focus straight back (Save pressed while saving): end only if it has not.
  field.addEventListener('blur', () => {
    setTimeout(() => {
      if (document.activeElement !== field) end();
    }, 0);
  });
  return { start };
}

/** Copies the model's A/B state into `ui.ab` and saves the page state a moment after the last change. */
function abKeeper(ui) {
  let timer = null;
  const changed = shownState();
  return (m) => {
    const { side } = m.ab;
    const ab = { side, A: m.ab.A ? { ...m.ab.A } : null, B: m.ab.B ? { ...m.ab.B } : null };
    if (!changed('ab', JSON.stringify(ab))) return;
    ui.ab = ab;
    clearTimeout(timer);
    timer = setTimeout(() => saveUiState(ui), UI_SAVE_DELAY_MS);
  };
}

/**
 * Builds the rail in `root` and runs the preset model; resolves to the model once the first preset
 * list has arrived (and, when the page state holds a window size other than 100 %, after asking
 * the editor for it). Options: `cx` mirror axis (stage px), `ui` page-state object (keys `size`
 * and `ab` are the rail's), `name` for the about line, `rail`, `button`, `groups`, `baseWidth`.
 */
export async function buildTopbar(root, options) {
  const { cx, ui = {}, name: pluginName = '', rail, button: buttonArt } = options;
  const groups = { ...DEFAULT_GROUPS, ...options.groups };
  const baseWidth = options.baseWidth ?? DEFAULT_BASE_WIDTH_PX;
  const at = railGeometry(cx, rail, buttonArt, groups);
  // The parts reach the preset model through this once it runs.
  const live = { presets: null };

  const history = historyButtons(buttonArt, at, live);
  const compare = compareButtons(buttonArt, at, live);
  const saveBtn = iconButton(buttonArt, at, at.buttonX(1, 1), 'Save preset', 'Save as a preset', 'save', () => saving.start());
  const menuBtn = menuButton(buttonArt, at, () => popovers.toggle(menu.element));
  const display = presetDisplay(at, live);
  const list = presetList(live, cx, at.popTop, () => popovers.close());
  const menu = railMenu(live, { x: at.buttonX(1, 2) + MENU_EDGE_PX, y: at.popTop, ui, baseWidth, pluginName, done: () => popovers.close() });
  root.append(railImage(rail, at), history.undo, history.redo, compare.ab, compare.copy, saveBtn, menuBtn);
  root.append(display.element, list.element, menu.element);

  const popovers = popoverSwitch([
    { pop: list.element, opener: display.name, fill: list.fill },
    { pop: menu.element, opener: menuBtn, fill: menu.fill },
  ]);
  display.name.addEventListener('click', () => popovers.toggle(list.element));
  popovers.closeOnOutside();
  const saving = saveInPlace(display.element, display.field, live, { before: popovers.close, saved: () => flash(saveBtn) });
  const keepAB = abKeeper(ui);

  function draw(m) {
    display.update(m);
    history.update(m);
    compare.update(m);
    keepAB(m);
    list.update(m);
  }

  live.presets = presetModel({ onChange: draw, ab: ui.ab });
  draw(live.presets.model);
  await live.presets.ready;
  const size = knownSize(ui.size);
  if (size !== null && size !== 1) await native.setWindowWidth(Math.round(baseWidth * size)).catch(() => {});
  return live.presets;
}
