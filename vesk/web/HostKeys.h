#pragma once

#include "PageKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk::web
{
/** Hands the keys the page did not use to the host, as if the editor had not had the focus: to the
    top-level window of the host's window that holds the editor (on X11 a KeyPress or KeyRelease
    sent to the host's client window, on Windows a key message posted to the root window). Message
    thread only. */
class HostKeys
{
public:
    HostKeys();
    ~HostKeys();

    /** Sends `key` to the host window above `editorPart`'s window; false when there is no such
        window, no display, or no way to name the key there. */
    bool deliver (juce::Component& editorPart, const PageKey& key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HostKeys)
};
} // namespace vesk::web
