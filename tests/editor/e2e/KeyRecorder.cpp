#include "KeyRecorder.h"

#include <X11/Xlib.h>

KeyRecorder::KeyRecorder() : display (XOpenDisplay (nullptr)) {}

KeyRecorder::~KeyRecorder()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void KeyRecorder::watch (unsigned long topLevelWindow)
{
    if (display == nullptr)
        return;
    keys();
    window = topLevelWindow;
    XSelectInput (display, window, KeyPressMask | KeyReleaseMask);
    XSync (display, False);
    recorded.clear();
}

const std::vector<KeyRecorder::Key>& KeyRecorder::keys()
{
    while (display != nullptr && XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);
        if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.window == window)
            recorded.push_back ({ event.type == KeyPress, event.xkey.keycode, event.xkey.state, event.xkey.send_event != 0 });
    }
    return recorded;
}

unsigned int KeyRecorder::keycodeOf (unsigned long keysym) const
{
    return display != nullptr ? XKeysymToKeycode (display, keysym) : 0;
}

juce::String KeyRecorder::describe (const std::vector<Key>& keys)
{
    juce::StringArray lines;
    for (const auto& k : keys)
        lines.add (juce::String (k.press ? "press " : "release ") + juce::String (k.keycode) + " " + juce::String (k.state)
                   + (k.sent ? " sent" : ""));
    return lines.joinIntoString (", ");
}
