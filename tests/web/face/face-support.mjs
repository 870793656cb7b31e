// Opens the real page (index.html with its own scripts and the browser simulation) and records
// what it sends to the backend: native calls and relay events, each with its time.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startServer, REPO_ROOT } from '../support/browser.mjs';

export const PAGE = '/orlune/web/index.html';
export const UI_KEY = 'vesk-ui-' + PAGE;
export const USER_KEY = 'vesk-user-presets-' + PAGE;
export const OFF = 148;
export const VIEW_CLOSED = { width: 1363, height: 1212 };
export const VIEW_OPEN = { width: 1363, height: 1584 };
export const ARTIFACTS = join(REPO_ROOT, 'test-artifacts', 'face');
mkdirSync(ARTIFACTS, { recursive: true });

// Runs before any page script on every load: wraps the simulated backend's emitEvent as soon as
// vesk-dev.js installs it. Local storage is cleared and seeded once per page (tab), so a reload
// keeps what the page stored.
function recorder(seed) {
  if (!sessionStorage.getItem('face-test-tab')) {
    sessionStorage.setItem('face-test-tab', '1');
    localStorage.clear();
    for (const [key, text] of Object.entries(seed)) localStorage.setItem(key, text);
  }
  window.SENT = [];
  let juce;
  Object.defineProperty(window, '__JUCE__', {
    configurable: true,
    get: () => juce,
    set(v) {
      juce = v;
      const emit = v.backend.emitEvent;
      v.backend.emitEvent = (id, payload) => {
        window.SENT.push({ t: performance.now(), id, payload: JSON.parse(JSON.stringify(payload ?? null)) });
        return emit(id, payload);
      };
    },
  });
}

/** Starts the server and one browser for a test file; returns {open, close}. */
export async function setup(options = {}) {
  const server = await startServer();
  const browser = await launchBrowser({ viewport: VIEW_CLOSED, ...options });
  let current = null;
  let clockInstalled = false;
  return {
    /**
     * The page once the body has class "loaded". `ui` is the stored page state (object, or null
     * for none); `seed` maps further local storage keys to texts (storage is cleared first);
     * `routes` maps a path ending to a request handler; `waitLoaded` false returns at once after
     * navigation; `clock` installs the controllable clock (running) before load;
     * `init` is a further script to run before the page's own; `viewport` overrides the browser's.
     */
    async open({ ui = null, seed = {}, routes = {}, waitLoaded = true, query = '', clock = false, init = null, viewport = null } = {}) {
      // One page at a time: a page left in the background gets no animation frames.
      await current?.close();
      const page = await browser.newPage();
      current = page;
      if (viewport) await page.setViewportSize(viewport);
      page.logs = [];
      page.on('console', (m) => page.logs.push(m.text()));
      for (const [ending, handler] of Object.entries(routes)) {
        await page.route((url) => url.pathname.endsWith(ending), handler);
      }
      await page.addInitScript(recorder, { ...seed, ...(ui === null ? {} : { [UI_KEY]: JSON.stringify(ui) }) });
      if (init) await page.addInitScript(init);
      // The clock belongs to the browser context: install it once, and undo an earlier page's pause.
      if (clock && !clockInstalled) await page.clock.install();
      else if (clockInstalled) await page.clock.resume();
      clockInstalled ||= clock;
      await page.goto(server.url + PAGE + query);
      if (waitLoaded) await page.waitForFunction(() => document.body.classList.contains('loaded'), null, { timeout: 20000 });
      return page;
    },
    async close() {
      await current?.close();
      await browser.close();
      await server.close();
    },
  };
}

/** Native calls of `name` sent so far: [{t, params}]. */
export function nativeCalls(page, name) {
  return page.evaluate((n) => window.SENT
    .filter((s) => s.id === '__juce__invoke' && s.payload.name === n)
    .map((s) => ({ t: s.t, params: s.payload.params })), name);
}

/** Relay events sent for parameter `id` (event types in order). */
export function relayEvents(page, id) {
  return page.evaluate((i) => window.SENT
    .filter((s) => ['__juce__slider', '__juce__toggle', '__juce__comboBox'].some((k) => s.id === k + i))
    .map((s) => s.payload.eventType), id);
}

/** A parameter's real value through the page's own runtime module. */
export function paramValue(page, id) {
  return page.evaluate(async (i) => (await import('./vesk/vesk.js')).param(i).value(), id);
}

/** Sets a parameter as the processor would (relay echo), through the runtime module. */
export function setParam(page, id, v) {
  return page.evaluate(async ([i, x]) => (await import('./vesk/vesk.js')).param(i).set(x), [id, v]);
}

// Fit data of the page's labels by shown name: [font size, width, starting spacing]; the others
// are organ or drawer knob labels.
const FIT = {
  organ: [25, 150, 0.08], drawer: [15, 98, 0.06],
  Width: [15, 80, 0.06], Gain: [15, 80, 0.06], Routing: [15, 120, 0.06], Freeze: [15, 84, 0.06],
};

/**
 * For every printed label: its spacing, balancing padding and size as shown (`got`), what its fit
 * data call for (`expect`: the largest spacing in 0.01 em steps at which both its box and its ink
 * fit, the ink with 1 px to spare on each side, measured on a hidden copy; else spacing 0 and the
 * size scaled to the width), what the box alone would call for (`byBox`), and its width against `w`.
 * Ink is each glyph's drawn bounds (canvas `measureText`) at the glyph's place in the layout.
 */
export function fitReport(page) {
  return page.evaluate((fits) => {
    const st = document.getElementById('stage');
    const k = st.getBoundingClientRect().width / st.offsetWidth;
    const ctx = document.createElement('canvas').getContext('2d');
    const inkWidth = (el) => {
      const cs = getComputedStyle(el);
      ctx.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const box = el.getBoundingClientRect();
      const centre = (box.left + box.right) / 2;
      const range = document.createRange();
      let reach = 0;
      for (const node of el.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        for (let i = 0; i < node.data.length; i++) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const origin = (range.getBoundingClientRect().left - centre) / k;
          const m = ctx.measureText(node.data[i]);
          reach = Math.max(reach, m.actualBoundingBoxLeft - origin, origin + m.actualBoundingBoxRight);
        }
      }
      return 2 * (reach + 1);
    };
    return Array.from(document.querySelectorAll('#body .label'), (el) => {
      const name = el.innerHTML.replace('<br>', '\n');
      const [fs, w, ls0] = fits[name] || (el.closest('#controls') ? fits.organ : fits.drawer);
      const copy = el.cloneNode(true);
      copy.style.visibility = 'hidden';
      el.parentNode.appendChild(copy);
      const fit = (needed) => {
        copy.style.fontSize = `${fs}px`;
        let ls = -1;
        for (let h = Math.round(ls0 * 100); h >= 0 && ls < 0; h--) {
          copy.style.letterSpacing = copy.style.paddingLeft = `${h / 100}em`;
          if (needed() <= w) ls = h / 100;
        }
        const size = ls < 0 ? +((fs * w) / needed()).toFixed(2) : fs;
        return [Math.max(ls, 0), Math.max(ls, 0), size];
      };
      const boxWidth = () => copy.getBoundingClientRect().width / k;
      const byBox = fit(boxWidth);
      const expect = fit(() => Math.max(boxWidth(), inkWidth(copy)));
      copy.remove();
      return {
        name,
        fs,
        got: [parseFloat(el.style.letterSpacing) || 0, parseFloat(el.style.paddingLeft) || 0, parseFloat(el.style.fontSize)],
        expect,
        byBox,
        width: el.getBoundingClientRect().width / k,
        w,
      };
    });
  }, FIT);
}

export const near = (a, b, tol, what = '') => {
  if (!(Math.abs(a - b) <= tol)) throw new Error(`${what} ${a} is not ${b} ± ${tol}`);
};
