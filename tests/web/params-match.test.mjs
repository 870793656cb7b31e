// The page's parameter table (params.js) against what the processor itself reports, so the two
// cannot drift apart. Needs the C++ build (tools/build.sh), which the test command runs first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { runInNewContext } from 'node:vm';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = fileURLToPath(new URL('../..', import.meta.url)).replace(/\/$/, '');

const DUMP = `${REPO_ROOT}/build/tests/frame/orlune_param_dump`;

test('params.js mirrors the processor entry for entry', { skip: !existsSync(DUMP) && 'build first: tools/build.sh' }, () => {
  const processor = JSON.parse(execFileSync(DUMP, { encoding: 'utf8' }));
  const context = {};
  runInNewContext(readFileSync(`${REPO_ROOT}/orlune/web/params.js`, 'utf8'), context);
  const page = JSON.parse(JSON.stringify(context.VESK_PARAMS));

  const pageOrder = [...Object.keys(page.sliders), ...Object.keys(page.combos), ...Object.keys(page.toggles)];
  assert.deepEqual([...pageOrder].sort(), processor.map((p) => p.id).sort());

  for (const p of processor) {
    const entry = page[`${p.kind}s`]?.[p.id] ?? (p.kind === 'combo' ? page.combos[p.id] : undefined);
    assert.ok(entry, `${p.id} is a ${p.kind} on the page`);
    assert.equal(entry.name, p.name, p.id);
    if (p.kind === 'slider') {
      assert.equal(entry.label, p.label, p.id);
      assert.ok(Math.abs(entry.start - p.start) < 1e-6 && Math.abs(entry.end - p.end) < 1e-6, `${p.id} range`);
      if (p.label !== 'Hz') assert.ok(Math.abs(entry.skew - p.skew) < 1e-6, `${p.id} skew ${entry.skew} vs ${p.skew}`);
      assert.ok(Math.abs(entry.def - p.default) <= 1e-6 * Math.max(1, Math.abs(p.default)), `${p.id} default`);
    } else if (p.kind === 'combo') {
      assert.deepEqual(entry.choices, p.choices, p.id);
      assert.equal(entry.def, p.default, p.id);
    } else {
      assert.equal(Boolean(entry.def), p.default > 0.5, p.id);
    }
  }
});
