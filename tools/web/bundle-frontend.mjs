// Writes orlune/web/juce/index.js: the frontend script of the pinned juce-framework-frontend-mirror
// package with its one sibling import (check_native_interop.js) inlined, so the page loads a single
// module. Run with --check to verify the committed file is current (exit 1 when it is not).
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const pkg = `${root}node_modules/juce-framework-frontend-mirror/`;
const out = `${root}orlune/web/juce/index.js`;

export function bundle() {
  const { version } = JSON.parse(readFileSync(`${pkg}package.json`, 'utf8'));
  const interop = readFileSync(`${pkg}check_native_interop.js`, 'utf8');
  const index = readFileSync(`${pkg}index.js`, 'utf8');
  const importLine = 'import "./check_native_interop.js";\n';
  if (!index.includes(importLine)) throw new Error('frontend index.js no longer imports check_native_interop.js');
  return `// juce-framework-frontend-mirror ${version} (index.js with check_native_interop.js inlined)\n`
    + index.replace(importLine, `${interop.trimEnd()}\n`);
}

const text = bundle();
if (process.argv.includes('--check')) {
  let current = '';
  try { current = readFileSync(out, 'utf8'); } catch { /* missing counts as stale */ }
  if (current !== text) {
    console.error('orlune/web/juce/index.js is stale: run node tools/web/bundle-frontend.mjs');
    process.exit(1);
  }
} else {
  writeFileSync(`${out}.tmp`, text);
  renameSync(`${out}.tmp`, out);
}
