// This page's top rail: the shared rail with Orlune's rail art, button art and spacing.
import { buildTopbar as buildSharedTopbar } from './vesk/vesk-topbar.js';

const RAIL = {
  src: 'assets/rail.webp', w: 1476, h: 194, ax: 736.5, top: 4, scale: 0.8, face: 123.5,
  glass: [442, 91, 1031, 156],
};
const BUTTON = { src: 'assets/button.webp', w: 552, h: 570, ax: 276.5, ay: 284, body: 493, size: 44 };
const GROUPS = { inner: 346, pitch: 58 };

/** Builds the rail in `root` about the axis `cx` (stage px); resolves to the preset model. */
export function buildTopbar(root, { cx, ui }) {
  return buildSharedTopbar(root, { cx, ui, name: 'Orlune', rail: RAIL, button: BUTTON, groups: GROUPS, baseWidth: 864 });
}
