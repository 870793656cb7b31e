// Opens the real page (index.html with its own scripts and the browser simulation) for the top
// rail tests, records every native call the page makes from its first script on, and measures
// elements in stage px.
import { setup as setupFace, UI_KEY } from './face-support.mjs';

export { PAGE, UI_KEY, USER_KEY } from './face-support.mjs';

/** Starts the server and one browser for a test file; returns {open, close}. */
export async function setup() {
  const face = await setupFace();
  return {
    /** A fresh page on index.html once the rail shows the current preset; `seed` and `init` as for the face. */
    async open({ seed = {}, init = null } = {}) {
      const page = await face.open({ seed, init });
      await loaded(page);
      return page;
    },
    close: face.close,
  };
}

/** Waits for the page's start-up to finish and the rail to show the current preset. */
export async function loaded(page) {
  await page.waitForSelector('body.loaded', { state: 'attached' });
  await page.waitForFunction(() => document.querySelector('#topbar .title')?.textContent);
}

/** Reloads the page (keeping its storage) and waits for the start-up again. */
export async function reload(page) {
  await page.reload();
  await loaded(page);
}

/** The native calls of function `name` since the page (re)loaded, as lists of parameters. */
export function calls(page, name) {
  return page.evaluate((n) => window.SENT
    .filter((s) => s.id === '__juce__invoke' && s.payload.name === n)
    .map((s) => s.payload.params), name);
}

/** The page state as the simulation stored it (null when none). */
export function storedUi(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key) || 'null'), UI_KEY);
}

/** The border box of the first element matching `selector`, in stage px: {x, y, w, h, cx, cy}. */
export function stageBox(page, selector) {
  return page.evaluate((sel) => {
    const stage = document.getElementById('stage').getBoundingClientRect();
    const scale = stage.width / 1536;
    const r = document.querySelector(sel).getBoundingClientRect();
    const x = (r.left - stage.left) / scale;
    const y = (r.top - stage.top) / scale;
    return { x, y, w: r.width / scale, h: r.height / scale, cx: x + r.width / scale / 2, cy: y + r.height / scale / 2 };
  }, selector);
}

/** Presses and releases the primary button at stage point (x, y). */
export async function pressStage(page, x, y) {
  const at = await page.evaluate(([sx, sy]) => {
    const stage = document.getElementById('stage').getBoundingClientRect();
    const scale = stage.width / 1536;
    return { x: stage.left + sx * scale, y: stage.top + sy * scale };
  }, [x, y]);
  await page.mouse.click(at.x, at.y);
}

/** Waits until the popover `selector` is shown and its opening transition has finished. */
export async function openedPopover(page, selector) {
  await page.waitForSelector(`${selector}.open`);
  await page.evaluate((sel) => Promise.all(document.querySelector(sel).getAnimations().map((a) => a.finished)), selector);
}

/** Which popovers are shown: {list, menu}, each with its opener's aria-expanded. */
export function popoverState(page) {
  return page.evaluate(() => {
    const shown = (sel) => !document.querySelector(sel).hidden;
    return {
      list: shown('.preset-list'),
      menu: shown('.pop.menu'),
      listExpanded: document.querySelector('.display .name').getAttribute('aria-expanded') === 'true',
      menuExpanded: document.querySelector('.tb-btn[aria-label="Menu"]').getAttribute('aria-expanded') === 'true',
    };
  });
}
