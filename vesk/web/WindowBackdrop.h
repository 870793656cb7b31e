#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk::web
{
/** Makes `colour` the background of the native window that holds the editor, so the window system
    fills it the moment the window appears, before the framework's first paint: a busy host can take
    a few frames to paint a new window, which would otherwise show black. X11 only (the window's own
    attribute, set through a connection of ours); elsewhere it does nothing. */
#if JUCE_LINUX || JUCE_BSD
void setWindowBackdrop (void* nativeWindow, juce::Colour colour);
#else
inline void setWindowBackdrop (void*, juce::Colour) {}
#endif
} // namespace vesk::web
