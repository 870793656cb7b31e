// Help bubbles at every window size the menu offers: each control's bubble lies wholly inside the
// window, clear of its edges, and still points at its control (spans its centre, 10 stage px
// above or below it).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { VIEW_CLOSED, VIEW_OPEN, setup } from './face-support.mjs';

const EDGE_PX = 12; // stage px
const GAP_PX = 10; // stage px

let env;

before(async () => {
  env = await setup();
});

after(async () => {
  await env.close();
});

// Every control with a help bubble: the rail's buttons and arrows, the organ's knobs, label hit
// areas, Power window and door, and with the drawer open its knobs, labels and switches.
const CONTROLS = '.tb-btn, .display .arrow, #controls .knob, #controls .label-hit, #controls .hit';
const DRAWER_CONTROLS = '#tray-controls .knob, #tray-controls .label-hit, #tray-controls .hit';

// [size factor, drawer open]
const CASES = [0.75, 1, 1.25, 1.5].flatMap((f) => [[f, false], [f, true]]);

describe('help bubbles inside the window', () => {
  for (const [factor, drawer] of CASES) {
    test(`${factor * 100} % window, drawer ${drawer ? 'open' : 'closed'}`, async () => {
      const view = drawer ? VIEW_OPEN : VIEW_CLOSED;
      const width = Math.round(864 * factor);
      const viewport = { width, height: Math.round((width * view.height) / view.width) };
      const page = await env.open({ ui: { drawer }, viewport, clock: true });
      const probes = await page.evaluate((sel) => {
        const els = [...document.querySelectorAll(sel)];
        els.forEach((el, i) => { el.dataset.probe = String(i); });
        return els.length;
      }, drawer ? `${CONTROLS}, ${DRAWER_CONTROLS}` : CONTROLS);
      const scale = await page.evaluate(() => {
        const st = document.getElementById('stage');
        return st.getBoundingClientRect().width / st.offsetWidth;
      });
      await page.mouse.move(1, 1);
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);

      const faults = [];
      let shown = 0;
      for (let i = 0; i < probes; i++) {
        const control = await page.locator(`[data-probe="${i}"]`).boundingBox();
        await page.mouse.move(control.x + control.width / 2, control.y + control.height / 2);
        await page.clock.runFor(701);
        const b = await page.evaluate(() => {
          const t = document.querySelector('.vesk-tip');
          const r = t.getBoundingClientRect();
          return {
            text: t.textContent, show: t.classList.contains('show'), below: t.classList.contains('below'),
            left: r.left, right: r.right, top: r.top, bottom: r.bottom,
          };
        });
        await page.mouse.move(1, 1);
        if (!b.show) continue;
        shown += 1;
        const margin = EDGE_PX * scale - 0.5;
        const cx = control.x + control.width / 2;
        const gap = b.below ? b.top - (control.y + control.height) : control.y - b.bottom;
        const where = `"${b.text.slice(0, 24)}…" [${b.left.toFixed(1)}, ${b.right.toFixed(1)}] × [${b.top.toFixed(1)}, ${b.bottom.toFixed(1)}]`;
        if (b.left < margin || b.right > viewport.width - margin || b.top < 0 || b.bottom > viewport.height) {
          faults.push(`${where} leaves the ${viewport.width} × ${viewport.height} window`);
        }
        if (!(b.left <= cx && cx <= b.right)) faults.push(`${where} no longer spans its control's centre ${cx.toFixed(1)}`);
        if (Math.abs(gap - GAP_PX * scale) > 1) faults.push(`${where} stands ${gap.toFixed(1)} px from its control`);
      }
      await page.clock.resume();
      assert.deepEqual(faults, []);
      // Every control here has help text: a bubble that never showed would pass the checks above.
      assert.equal(shown, probes);
      assert.deepEqual(page.errors, []);
    });
  }
});
