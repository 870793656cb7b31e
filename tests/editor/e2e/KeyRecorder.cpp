/*
 * Records the key events that reach a watched window, acting as a second X client on one display
 * connection that is opened in the constructor and shared by every call. watch selects key input
 * on a window and forgets earlier events. keys drains the pending event queue into the recorded
 * list. frame wraps a client in a new frame window whose key events are recorded too and flagged
 * as sent to the frame. If the display failed to open, each method does nothing or returns 0.
 */
#include "KeyRecorder.h"

#include <X11/Xlib.h>

// XOpenDisplay with nullptr uses the DISPLAY environment variable; the result may be null, which
// ok() reports and each method checks.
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
    // Drains events still queued for the previous window before switching, so they are matched
    // against the old ids and then dropped by the clear below.
    keys();
    window = topLevelWindow;
    XSelectInput (display, window, KeyPressMask | KeyReleaseMask);
    // Waits until the server has applied the selection, so keys sent right after watch returns are
    // not missed.
    XSync (display, False);
    recorded.clear();
}

const std::vector<KeyRecorder::Key>& KeyRecorder::keys()
{
    // Reads only events that have already arrived and never blocks waiting for new ones.
    while (display != nullptr && XPending (display) > 0)
    {
        XEvent event {};
        XNextEvent (display, &event);
        const auto at = event.xkey.window;
        // Events for other windows are read and discarded; frameWindow is 0 until frame is called,
        // so the at != 0 test keeps zero-window events from counting as frame events.
        if ((event.type == KeyPress || event.type == KeyRelease) && (at == window || (at == frameWindow && at != 0)))
            recorded.push_back ({ event.type == KeyPress, event.xkey.keycode, event.xkey.state, event.xkey.send_event != 0, at != window });
    }
    return recorded;
}

unsigned long KeyRecorder::frame (unsigned long client)
{
    if (display == nullptr)
        return 0;
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, client, &attributes);
    const auto root = DefaultRootWindow (display);
    // The frame is 20 px taller than the client, which is reparented 20 px down, leaving a strip
    // above it like a title bar.
    frameWindow = XCreateSimpleWindow (display, root, attributes.x, attributes.y, (unsigned) attributes.width,
                                                  (unsigned) attributes.height + 20, 0, 0, 0);
    XMapWindow (display, frameWindow);
    XReparentWindow (display, client, frameWindow, 0, 20);
    // WM_STATE holds two 32-bit items, state and icon window, and Xlib takes format-32 data as an
    // array of long.
    const long state[2] = { 1 /* NormalState */, 0 };
    const auto wmState = XInternAtom (display, "WM_STATE", False);
    XChangeProperty (display, client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);
    XSelectInput (display, frameWindow, KeyPressMask | KeyReleaseMask);
    XSync (display, False);
    return frameWindow;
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
                   + (k.sent ? " sent" : "") + (k.toFrame ? " to the frame" : ""));
    return lines.joinIntoString (", ");
}
