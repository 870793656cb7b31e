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
  const railX = (rx) => cx + (rx - rail.ax) * rail.scale;
  const railY = (ry) => rail.top + ry * rail.scale;
  const [gx0, gy0, gx1, gy1] = glassBox(rail.glass);
  const faceY = railY(rail.face);
  const popTop = railY(gy1) + POPOVER_GAP_PX;

  // ---- rail art and buttons

  const railImg = el('img', 'rail');
  Object.assign(railImg, { src: rail.src, alt: '', draggable: false });
  place(railImg, railX(0), railY(0), rail.w * rail.scale, rail.h * rail.scale);
  root.appendChild(railImg);

  const s = (buttonArt.size ?? BUTTON_SIZE_PX) / buttonArt.body;
  const buttonX = (side, k) => cx + side * groups.inner + (k - 1) * groups.pitch;

  function railButton(x, label, help, onClick) {
    const b = el('button', 'tb-btn');
    b.type = 'button';
    b.setAttribute('aria-label', label);
    place(b, x - buttonArt.ax * s, faceY - buttonArt.ay * s, buttonArt.w * s, buttonArt.h * s);
    const cap = el('img', 'cap');
    Object.assign(cap, { src: buttonArt.src, alt: '', draggable: false });
    const ink = el('span', 'ink');
    place(ink, buttonArt.ax * s - SYMBOL_PX / 2, buttonArt.ay * s - SYMBOL_PX / 2);
    b.append(cap, ink);
    tip(b, help);
    pointerKeepsNoFocus(b);
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      onClick();
    });
    root.appendChild(b);
    return b;
  }

  let presets = null;
  const model = () => presets.model;
  const abTip = () => {
    const side = model().ab.side;
    return `Compare: now on ${side}. Click to switch to ${other(side)}`;
  };

  const undoBtn = railButton(buttonX(-1, 0), 'Undo', `Undo  (${undoShortcut(false)})`, () => presets.undo());
  const redoBtn = railButton(buttonX(-1, 1), 'Redo', `Redo  (${undoShortcut(true)})`, () => presets.redo());
  const abBtn = railButton(buttonX(-1, 2), 'A/B compare', abTip, () => {
    presets.toggleAB();
    flash(abBtn);
  });
  const copyBtn = railButton(buttonX(1, 0), 'Copy to the other slot', () => `Copy this sound into ${other(model().ab.side)}`, () => {
    presets.copyAB();
    flash(copyBtn);
  });
  const saveBtn = railButton(buttonX(1, 1), 'Save preset', 'Save as a preset', () => startSaving());
  const menuBtn = railButton(buttonX(1, 2), 'Menu', 'Menu', () => togglePopover(menu));
  undoBtn.querySelector('.ink').appendChild(icon('undo'));
  redoBtn.querySelector('.ink').appendChild(icon('redo'));
  saveBtn.querySelector('.ink').appendChild(icon('save'));
  menuBtn.querySelector('.ink').appendChild(icon('menu'));
  copyBtn.querySelector('.ink').classList.add('copy');
  menuBtn.setAttribute('aria-haspopup', 'menu');
  menuBtn.setAttribute('aria-expanded', 'false');

  // ---- display

  const display = el('div', 'display');
  place(display, railX(gx0), railY(gy0), railX(gx1) - railX(gx0), railY(gy1) - railY(gy0));

  function arrow(className, iconName, label) {
    const b = el('button', className);
    b.type = 'button';
    b.setAttribute('aria-label', label);
    b.appendChild(icon(iconName));
    tip(b, label);
    pointerKeepsNoFocus(b);
    return b;
  }
  const prevBtn = arrow('arrow prev', 'left', 'Previous preset');
  const nextBtn = arrow('arrow next', 'right', 'Next preset');
  const nameBtn = el('button', 'name');
  nameBtn.type = 'button';
  nameBtn.setAttribute('aria-haspopup', 'listbox');
  nameBtn.setAttribute('aria-expanded', 'false');
  const cat = el('span', 'cat');
  const title = el('span', 'title');
  const lamp = el('span', 'lamp');
  tip(lamp, () => (presets?.model.edited ? 'Edited' : ''));
  nameBtn.append(cat, title, lamp);

  const field = el('input', 'save-name');
  Object.assign(field, { type: 'text', maxLength: NAME_MAX_CHARS, spellcheck: false, placeholder: 'Name your preset' });
  field.autocomplete = 'off';
  field.setAttribute('aria-label', 'Preset name');
  display.append(prevBtn, nameBtn, nextBtn, field);
  root.appendChild(display);

  // Steps run one after another so that quick wheel turns or clicks each move one preset: a step
  // counts from the current preset, which changes only when the previous load has answered.
  let stepping = Promise.resolve();
  const step = (d) => {
    stepping = stepping.then(() => presets.step(d)).catch(() => {});
  };
  prevBtn.addEventListener('click', () => step(-1));
  nextBtn.addEventListener('click', () => step(1));

  let wheelSum = 0;
  nameBtn.addEventListener(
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

  // ---- popovers

  const list = el('div', 'pop preset-list');
  list.setAttribute('role', 'listbox');
  list.setAttribute('aria-label', 'Presets');
  place(list, cx, popTop);
  const menu = el('div', 'pop menu');
  menu.setAttribute('role', 'menu');
  place(menu, buttonX(1, 2) + MENU_EDGE_PX, popTop);
  list.hidden = true;
  menu.hidden = true;
  root.append(list, menu);
  const openerOf = (pop) => (pop === list ? nameBtn : menuBtn);
  const fillerOf = (pop) => (pop === list ? fillList : fillMenu);

  function closePopovers() {
    for (const pop of [list, menu]) {
      pop.hidden = true;
      pop.classList.remove('open');
      openerOf(pop).setAttribute('aria-expanded', 'false');
    }
  }

  function togglePopover(pop) {
    const wasOpen = !pop.hidden;
    closePopovers();
    if (wasOpen) return;
    fillerOf(pop)();
    pop.hidden = false;
    openerOf(pop).setAttribute('aria-expanded', 'true');
    requestAnimationFrame(() => {
      if (!pop.hidden) pop.classList.add('open');
    });
  }

  nameBtn.addEventListener('click', () => togglePopover(list));

  document.addEventListener('pointerdown', (e) => {
    if (e.target.closest?.('.pop, .tb-btn, .display')) return;
    closePopovers();
  });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') closePopovers();
  });

  function menuItem(className, text, onClick, role = 'menuitem') {
    const b = el('button', className, text);
    b.type = 'button';
    b.setAttribute('role', role);
    b.addEventListener('click', onClick);
    return b;
  }

  function presetItem(entry) {
    const { current } = model();
    const on = entry.kind === current.kind && entry.name === current.name;
    const b = menuItem(on ? 'item on' : 'item', entry.name, () => {
      presets.load(entry.kind, entry.name);
      closePopovers();
    }, 'option');
    b.setAttribute('aria-selected', String(on));
    return b;
  }

  function fillList() {
    const { factory, user } = model();
    const top = el('div', 'row-top');
    const grid = el('div', 'grid');
    const columns = new Map();
    for (const preset of factory) {
      const item = presetItem({ ...preset, kind: 'factory' });
      if (!preset.category) {
        top.appendChild(item);
        continue;
      }
      if (!columns.has(preset.category)) {
        const column = el('div', 'col');
        column.appendChild(el('div', 'heading', preset.category));
        columns.set(preset.category, column);
        grid.appendChild(column);
      }
      columns.get(preset.category).appendChild(item);
    }
    const userSection = el('div', 'user');
    const userItems = el('div', 'user-items');
    userSection.append(el('div', 'heading', 'Your presets'), userItems);
    if (user.length) for (const preset of user) userItems.appendChild(presetItem({ ...preset, kind: 'user' }));
    else userItems.appendChild(el('div', 'empty', 'Nothing saved yet. Press Save to keep a sound.'));
    list.replaceChildren(top, grid, userSection);
  }

  function setSize(factor) {
    ui.size = factor;
    saveUiState(ui);
    native.setWindowWidth(Math.round(baseWidth * factor)).catch(() => {});
  }

  function fillMenu() {
    const { current, version } = model();
    const size = knownSize(ui.size) ?? 1;
    const chips = el('div', 'chips');
    for (const factor of SIZES) {
      const chip = menuItem(factor === size ? 'chip on' : 'chip', `${Math.round(factor * 100)}%`, () => {
        setSize(factor);
        fillMenu();
      }, 'menuitemradio');
      chip.setAttribute('aria-checked', String(factor === size));
      chips.appendChild(chip);
    }
    const rule = () => {
      const r = el('div', 'rule');
      r.setAttribute('role', 'separator');
      return r;
    };
    const entries = [el('div', 'heading', 'Window size'), chips, rule()];
    entries.push(menuItem('item', 'Reset to Default', () => {
      presets.reset();
      closePopovers();
    }));
    if (current.kind === 'user') {
      const doomed = current.name;
      entries.push(menuItem('item danger', `Delete “${doomed}”`, () => {
        presets.remove(doomed);
        closePopovers();
      }));
    }
    entries.push(menuItem('item', 'Show presets folder', () => {
      presets.reveal();
      closePopovers();
    }));
    const about = el('div', 'about', version ? `${pluginName} v${version}` : pluginName);
    about.appendChild(el('span', 'maker', 'Veskwood'));
    entries.push(rule(), about);
    menu.replaceChildren(...entries);
  }

  // ---- saving a preset in place of the name

  let saving = false;

  function startSaving() {
    closePopovers();
    const { current } = model();
    field.value = current.kind === 'user' ? current.name : '';
    saving = true;
    display.classList.add('saving');
    field.focus();
    field.select();
  }

  function endSaving() {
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
      endSaving();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      const name = field.value.trim();
      if (!name) return;
      endSaving();
      presets.save(name).then((saved) => {
        if (saved) flash(saveBtn);
      });
    }
  });
  // The field may take the focus straight back (Save pressed while saving): end only if it has not.
  field.addEventListener('blur', () => {
    setTimeout(() => {
      if (document.activeElement !== field) endSaving();
    }, 0);
  });

  // ---- drawing

  let uiSaveTimer = null;
  // What the rail shows now. A draw writes only what differs from it, so that the model's frequent
  // calls (every undo-state change, every checked edit) touch nothing that has not moved.
  const shown = {};
  const changed = (key, value) => {
    if (shown[key] === value) return false;
    shown[key] = value;
    return true;
  };

  function draw(m) {
    const { kind, name } = m.current;
    const preset = kind === 'factory' ? m.factory.find((p) => p.name === name) : null;
    const category = kind === 'user' ? 'User' : preset?.category || '';
    if (changed('category', category)) {
      cat.textContent = category;
      cat.hidden = !category;
    }
    if (changed('name', name)) title.textContent = name;
    lamp.classList.toggle('on', m.edited);
    if (changed('label', `Preset: ${name}${m.edited ? ' (edited)' : ''}`)) nameBtn.setAttribute('aria-label', shown.label);
    if (changed('undo', !m.canUndo)) undoBtn.disabled = shown.undo;
    if (changed('redo', !m.canRedo)) redoBtn.disabled = shown.redo;

    const side = m.ab.side;
    if (changed('side', side)) {
      abBtn.classList.toggle('b', side === 'B');
      abBtn.querySelector('.ink').textContent = side;
      copyBtn.querySelector('.ink').replaceChildren(side, el('span', 'copy-arrow', '›'), other(side));
    }

    const ab = { side, A: m.ab.A ? { ...m.ab.A } : null, B: m.ab.B ? { ...m.ab.B } : null };
    if (changed('ab', JSON.stringify(ab))) {
      ui.ab = ab;
      clearTimeout(uiSaveTimer);
      uiSaveTimer = setTimeout(() => saveUiState(ui), UI_SAVE_DELAY_MS);
    }

    // The list's entries hang on the lists and the current preset, which only a taken list replaces.
    const listed = [changed('factory', m.factory), changed('user', m.user), changed('current', m.current)].some(Boolean);
    if (listed && !list.hidden) fillList();
  }

  presets = presetModel({ onChange: draw, ab: ui.ab });
  draw(presets.model);
  await presets.ready;
  const size = knownSize(ui.size);
  if (size !== null && size !== 1) await native.setWindowWidth(Math.round(baseWidth * size)).catch(() => {});
  return presets;
}
