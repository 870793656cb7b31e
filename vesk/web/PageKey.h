#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk::web
{
/** The event id under which the page hands back a key it did not use (the page's runtime sends
    it from its key listeners), for the editor to pass on to the host's window. */
constexpr const char* pageKeyEventId = "__vesk__key";

/** A key press or release the page did not use, as the page's key event described it. */
struct PageKey
{
    bool down = true;    ///< a press ("keydown"), else a release ("keyup")
    bool repeat = false; ///< a press repeated by holding the key
    juce::String key;    ///< the key's value ("s", " ", "Control", "F5")
    juce::String code;   ///< the physical key ("KeyS", "Space", "ControlLeft", "F5")
    int keyCode = 0;     ///< the legacy key code, a Windows virtual key (83 for S, 32 for Space)
    bool shift = false, ctrl = false, alt = false, meta = false, altGraph = false, caps = false, num = false;
};

/** The key a "__vesk__key" payload describes, or nothing when the payload is anything but an object
    with known fields only, a "type" of "keydown" or "keyup", short key texts (a code of letters and
    digits), a key code of 0 to 255, true or false for the flags, and a code or a key code to name
    the key by. The page is outside input: nothing else gets through. */
std::optional<PageKey> readPageKey (const juce::var& payload);
} // namespace vesk::web
