// The page's parameter table (params.js, a classic script) read as the browser reads it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';

const source = readFileSync(new URL('../../../orlune/web/params.js', import.meta.url), 'utf8');
const context = {};
runInNewContext(source, context);
const { sliders, toggles, combos } = JSON.parse(JSON.stringify(context.VESK_PARAMS));

const PROCESSOR_ORDER = [
  'room_size', 'room_decay', 'room_damp', 'room_predelay', 'hall_size', 'hall_decay', 'hall_damp',
  'hall_predelay', 'blend', 'routing', 'diffusion', 'motion', 'lowcut', 'bassmult', 'treblemult',
  'bassxover', 'treblexover', 'width', 'mix', 'output', 'motion_rate', 'drift', 'duck', 'duck_threshold',
  'duck_release', 'freeze', 'bypass',
];

test('the table lists the 27 parameters in the processor order, each in its section', () => {
  const ids = [...Object.keys(sliders), ...Object.keys(toggles), ...Object.keys(combos)];
  assert.equal(ids.length, 27);
  assert.deepEqual(PROCESSOR_ORDER.filter((id) => id in sliders), Object.keys(sliders));
  assert.deepEqual(Object.keys(toggles), ['freeze', 'bypass']);
  assert.deepEqual(combos, { routing: { name: 'Routing', choices: ['Parallel', 'Series'], def: 0 } });
  for (const [id, s] of Object.entries(sliders)) {
    assert.ok(s.start < s.end && s.def >= s.start && s.def <= s.end, id);
    assert.ok(s.skew > 0 && typeof s.name === 'string' && s.name && typeof s.label === 'string', id);
    assert.equal(s.log, undefined, `${id}: Hz sliders take the log taper by their unit`);
  }
});

test('centre-set skews put their centre value at mid travel', () => {
  for (const [id, centre] of [['motion_rate', 1], ['drift', 4], ['duck_release', 300]]) {
    const { start, end, skew } = sliders[id];
    const mid = ((centre - start) / (end - start)) ** skew;
    assert.ok(Math.abs(mid - 0.5) < 1e-6, `${id}: centre at ${mid}`);
  }
});
