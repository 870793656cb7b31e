#include "WindowsKeys.h"

namespace vesk::web
{
namespace
{
// Windows' own numbers, so this builds and is checked without its headers.
constexpr unsigned int wmKeyDown = 0x0100, wmKeyUp = 0x0101, wmSysKeyDown = 0x0104, wmSysKeyUp = 0x0105;
constexpr int vkMenu = 0x12, vkF10 = 0x79;

/** Keys of the keyboard's extended set: the second Ctrl and Alt, the navigation block, the
    keypad's Enter and divide, the Windows and menu keys. */
bool isExtended (const juce::String& code)
{
    static const juce::StringArray extended { "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End",
                                              "PageUp", "PageDown", "Insert", "Delete", "NumpadEnter", "NumpadDivide",
                                              "ControlRight", "AltRight", "MetaLeft", "MetaRight", "ContextMenu",
                                              "NumLock", "PrintScreen" };
    return extended.contains (code);
}
} // namespace

std::optional<WindowsKeyMessage> windowsKeyMessage (const PageKey& key, unsigned int scanCode)
{
    if (key.keyCode < 1 || key.keyCode > 254)
        return std::nullopt;

    const bool system = (key.alt && ! key.ctrl) || key.keyCode == vkMenu || key.keyCode == vkF10;
    WindowsKeyMessage m;
    m.message = key.down ? (system ? wmSysKeyDown : wmKeyDown) : (system ? wmSysKeyUp : wmKeyUp);
    m.wParam = (std::uintptr_t) key.keyCode;

    std::uint32_t bits = 1u;                       // repeat count
    bits |= (scanCode & 0xffu) << 16;              // scan code
    bits |= isExtended (key.code) ? 1u << 24 : 0u; // extended key
    bits |= key.alt && ! key.ctrl ? 1u << 29 : 0u; // context code: Alt held
    bits |= ! key.down || key.repeat ? 1u << 30 : 0u; // the key was down before
    bits |= ! key.down ? 1u << 31 : 0u;            // transition: released
    m.lParam = (std::intptr_t) bits; // the 32 bits as the keyboard's messages carry them, zero-extended
    return m;
}
} // namespace vesk::web
