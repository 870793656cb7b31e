// Keys on Orlune's face: after a click on Power the host gets Space and its shortcuts (handed back
// as "__vesk__key" events) and Power stays as it is; the rail's name field and popovers keep theirs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { setup } from './face-support.mjs';

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const handedBack = (page) => page.evaluate(() => window.SENT.filter((s) => s.id === '__vesk__key')
  .map((s) => `${s.payload.type} ${s.payload.code}`));
const clearSent = (page) => page.evaluate(() => { window.SENT.length = 0; });

test('after a click on Power, Space and Ctrl+S go to the host and Power stays; the rail keeps its keys', async () => {
  const page = await env.open();
  // As inside a plug-in, whose backend names its platform (the simulation's names none).
  await page.evaluate(() => { window.__JUCE__.initialisationData.__juce__platform = ['linux']; });
  await page.click('.window-hit');
  const power = () => page.evaluate(() => document.querySelector('.window-hit').getAttribute('aria-checked'));
  const afterClick = await power();
  await clearSent(page);
  await page.keyboard.press('Space');
  await page.keyboard.press('Control+s');
  assert.equal(await power(), afterClick);
  assert.deepEqual(await handedBack(page),
    ['keydown Space', 'keyup Space', 'keydown ControlLeft', 'keydown KeyS', 'keyup KeyS', 'keyup ControlLeft']);
  assert.equal(await page.evaluate(() => window.SENT.filter((s) => s.id.startsWith('__juce__toggle')).length), 0);

  // Naming a preset: every key is the field's, Escape ends it.
  await clearSent(page);
  await page.click('[aria-label="Save preset"]');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'save-name');
  for (const key of ['a', 'Space', 'F5', 'Control+s', 'ArrowLeft', 'Escape']) await page.keyboard.press(key);
  assert.equal(await page.evaluate(() => document.querySelector('.display').classList.contains('saving')), false);

  // The preset list closes on Escape, which stays with the page.
  await page.click('.display .name');
  await page.waitForFunction(() => !document.querySelector('.preset-list').hidden);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.querySelector('.preset-list').hidden), true);
  assert.deepEqual(await handedBack(page), []);
  assert.deepEqual(page.errors, []);
});
