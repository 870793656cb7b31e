/*
 * Posts a key the page did not use to the root ancestor of the editor's native window; the Windows
 * side keeps no state, so Impl stays empty.
 */
#include "HostKeys.h"

#include "WindowsKeys.h"

#include <windows.h>

namespace vesk::web
{
struct HostKeys::Impl
{
};

HostKeys::HostKeys() : impl (std::make_unique<Impl>()) {}
HostKeys::~HostKeys() = default;

bool HostKeys::deliver (juce::Component& editorPart, const PageKey& key)
{
    auto* peer = editorPart.getPeer();
    auto* window = peer != nullptr ? static_cast<HWND> (peer->getNativeHandle()) : nullptr;
    auto* root = window != nullptr ? GetAncestor (window, GA_ROOT) : nullptr;
    if (root == nullptr)
        return false;
    // The scan code comes from the virtual key; no message for the key, or a failed post, returns
    // false.
    const auto message = windowsKeyMessage (key, MapVirtualKeyW ((UINT) key.keyCode, MAPVK_VK_TO_VSC));
    return message.has_value() && PostMessageW (root, message->message, (WPARAM) message->wParam, (LPARAM) message->lParam) != 0;
}
} // namespace vesk::web
