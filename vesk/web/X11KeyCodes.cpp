/*
 * Turns a web page's key `code` names into X11 keycodes, and a page key's modifier flags into an
 * X11 event state mask. Names go first to the kernel's key numbers: letters, digits and function
 * keys by rule, and all other keys through a table. That number plus 8 is the X keycode, and 0
 * means no key.
 */
#include "X11KeyCodes.h"

#include <X11/X.h>

#include <string_view>

namespace vesk::web
{
namespace
{
constexpr unsigned int evdevOffset = 8; // X keycode = the kernel's key number + 8

struct NamedKey
{
    std::string_view code;
    unsigned int evdev;
};

// Kernel key numbers (linux/input-event-codes.h) of the keys a web page names by code, apart from
// letters, digits and function keys, which follow below by rule.
constexpr NamedKey namedKeys[] = {
    { "Escape", 1 }, { "Minus", 12 }, { "Equal", 13 }, { "Backspace", 14 }, { "Tab", 15 },
    { "BracketLeft", 26 }, { "BracketRight", 27 }, { "Enter", 28 }, { "ControlLeft", 29 },
    { "Semicolon", 39 }, { "Quote", 40 }, { "Backquote", 41 }, { "ShiftLeft", 42 }, { "Backslash", 43 },
    { "Comma", 51 }, { "Period", 52 }, { "Slash", 53 }, { "ShiftRight", 54 }, { "NumpadMultiply", 55 },
    { "AltLeft", 56 }, { "Space", 57 }, { "CapsLock", 58 }, { "NumLock", 69 }, { "ScrollLock", 70 },
    { "Numpad7", 71 }, { "Numpad8", 72 }, { "Numpad9", 73 }, { "NumpadSubtract", 74 }, { "Numpad4", 75 },
    { "Numpad5", 76 }, { "Numpad6", 77 }, { "NumpadAdd", 78 }, { "Numpad1", 79 }, { "Numpad2", 80 },
    { "Numpad3", 81 }, { "Numpad0", 82 }, { "NumpadDecimal", 83 }, { "IntlBackslash", 86 }, { "IntlRo", 89 },
    { "Convert", 92 }, { "KanaMode", 93 }, { "NonConvert", 94 }, { "NumpadEnter", 96 }, { "ControlRight", 97 },
    { "NumpadDivide", 98 }, { "PrintScreen", 99 }, { "AltRight", 100 }, { "Home", 102 }, { "ArrowUp", 103 },
    { "PageUp", 104 }, { "ArrowLeft", 105 }, { "ArrowRight", 106 }, { "End", 107 }, { "ArrowDown", 108 },
    { "PageDown", 109 }, { "Insert", 110 }, { "Delete", 111 }, { "AudioVolumeMute", 113 },
    { "AudioVolumeDown", 114 }, { "AudioVolumeUp", 115 }, { "NumpadEqual", 117 }, { "Pause", 119 },
    { "NumpadComma", 121 }, { "Lang1", 122 }, { "Lang2", 123 }, { "IntlYen", 124 }, { "MetaLeft", 125 },
    { "MetaRight", 126 }, { "ContextMenu", 127 }, { "MediaTrackNext", 163 }, { "MediaPlayPause", 164 },
    { "MediaTrackPrevious", 165 }, { "MediaStop", 166 },
};

// Letters A to Z, in the kernel's numbering (the keyboard's rows, not the alphabet).
constexpr unsigned int letterKeys[26] = { 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44 };

unsigned int evdevKey (const juce::String& code)
{
    // The std::string keeps the UTF-8 text alive for as long as the view below reads it.
    const auto text = code.toStdString();
    const std::string_view name (text);
    if (name.size() == 4 && name.substr (0, 3) == "Key" && name[3] >= 'A' && name[3] <= 'Z')
        return letterKeys[name[3] - 'A'];
    if (name.size() == 6 && name.substr (0, 5) == "Digit" && name[5] >= '0' && name[5] <= '9')
        return name[5] == '0' ? 11u : (unsigned int) (name[5] - '1') + 2u;
    // Takes only "F" followed by one or two digits, so names such as "Fn" fall through to the
    // table. In the kernel's numbering, F1 to F10 give 59 to 68, F11 and F12 give 87 and 88, and
    // F13 to F24 give 183 to 194. F0 and F25 to F99 give 0.
    if ((name.size() == 2 || name.size() == 3) && name[0] == 'F' && code.substring (1).containsOnly ("0123456789"))
    {
        const auto n = code.substring (1).getIntValue();
        if (n >= 1 && n <= 10)
            return 58u + (unsigned int) n;
        if (n == 11 || n == 12)
            return 76u + (unsigned int) n;
        if (n >= 13 && n <= 24)
            return 170u + (unsigned int) n;
        return 0;
    }
    for (const auto& k : namedKeys)
        if (k.code == name)
            return k.evdev;
    // An unknown name, or an empty one, gives 0.
    return 0;
}

/** The mask a modifier key itself sets, by the key's value (so AltRight as AltGraph gives Mod5). */
unsigned int ownMask (const PageKey& key)
{
    if (key.key == "Shift")
        return ShiftMask;
    if (key.key == "Control")
        return ControlMask;
    if (key.key == "Alt")
        return Mod1Mask;
    if (key.key == "Meta" || key.key == "Super" || key.key == "OS")
        return Mod4Mask;
    if (key.key == "AltGraph")
        return Mod5Mask;
    return 0;
}
} // namespace

unsigned int x11KeyCode (const juce::String& code)
{
    const auto evdev = evdevKey (code);
    // Keeps 0 as "no key" instead of turning it into 8.
    return evdev == 0 ? 0 : evdev + evdevOffset;
}

unsigned int x11KeyState (const PageKey& key)
{
    unsigned int state = 0;
    state |= key.shift ? ShiftMask : 0u;
    state |= key.caps ? LockMask : 0u;
    state |= key.ctrl ? ControlMask : 0u;
    state |= key.alt ? Mod1Mask : 0u;
    state |= key.num ? Mod2Mask : 0u;
    state |= key.meta ? Mod4Mask : 0u;
    state |= key.altGraph ? Mod5Mask : 0u;
    const auto own = ownMask (key);
    // X reports the state as it was just before the event. A modifier's own bit is therefore
    // cleared when it is pressed and set when it is released. For example, a Shift press with
    // `shift` set gives no ShiftMask, while its release gives ShiftMask even when `shift` is
    // clear. Keys that are not modifiers have no own bit, so their state is the flags alone.
    return key.down ? state & ~own : state | own;
}
} // namespace vesk::web
