#pragma once

#include "PageKey.h"

namespace vesk::web
{
/** The X keycode of a physical key named by its web key code ("KeyS", "Space", "F5"), or 0 for a
    code outside the table. X servers on Linux number keys as the kernel does plus 8 (the evdev
    keymap), so the host reads the same keycode it would have had from the keyboard. */
unsigned int x11KeyCode (const juce::String& code);

/** The X modifier state of a key event: the modifiers held before it, as X reports them (a
    modifier's own press does not carry its mask yet; its release still does). */
unsigned int x11KeyState (const PageKey& key);
} // namespace vesk::web
