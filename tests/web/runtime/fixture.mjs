// Opens the runtime fixture page (backed by the browser simulation) and waits for the runtime.
import { launchBrowser, startServer } from '../support/browser.mjs';

export const FIXTURE = '/tests/web/runtime/fixture.html';

/** Starts the server and one browser for a test file; returns {open, close}. */
export async function setup(options) {
  const server = await startServer();
  const browser = await launchBrowser(options);
  return {
    /**
     * A page on the fixture (`query` like "?still") once its modules have run and, unless
     * `waitReady` is false, the runtime's `ready` has resolved; `before(page)` runs first.
     */
    async open(query = '', before, { waitReady = true } = {}) {
      const page = await browser.newPage();
      page.logs = [];
      page.on('console', (m) => page.logs.push(m.text()));
      if (before) await before(page);
      await page.goto(server.url + FIXTURE + query);
      await page.waitForFunction(() => window.fixtureLoaded === true);
      if (waitReady) await page.evaluate(() => window.vesk.ready);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/** Waits until every known parameter relay has reported its properties. */
export async function waitKnown(page, ids) {
  await page.waitForFunction((list) => list.every((id) => window.vesk.param(id).known), ids);
}
