#pragma once

#include "PageKey.h"

#include <cstdint>
#include <optional>

namespace vesk::web
{
/** A key message as Windows would have sent it to the focused window for the key. */
struct WindowsKeyMessage
{
    unsigned int message = 0; ///< WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    std::uintptr_t wParam = 0; ///< the virtual key
    std::intptr_t lParam = 0;  ///< repeat count 1, scan code, extended, context (Alt), previous state, transition
};

/** The message for a key the page did not use, with `scanCode` the keyboard's scan code of its
    virtual key; nothing when the key has no virtual key (0) or one outside 1..254. Alt held
    (without Ctrl, which makes it AltGr), the Alt key itself and F10 give the system messages, as
    they do from the keyboard. Plain C++: the rule is checked on every platform. */
std::optional<WindowsKeyMessage> windowsKeyMessage (const PageKey& key, unsigned int scanCode);
} // namespace vesk::web
