#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Watches a top-level window, as a second client of the X server, for the key events it is sent
    or receives: what a host listening on its window would see. */
class KeyRecorder
{
public:
    struct Key
    {
        bool press = false;
        unsigned int keycode = 0, state = 0;
        bool sent = false; ///< came through XSendEvent rather than from the keyboard
        bool toFrame = false; ///< went to the frame around the watched window, not to it
    };

    KeyRecorder();
    ~KeyRecorder();

    bool ok() const noexcept { return display != nullptr; }

    /** Starts watching `topLevelWindow` (an X window id), forgetting what was recorded. */
    void watch (unsigned long topLevelWindow);
    /** Reads what has arrived and returns everything recorded since the last `clear`. */
    const std::vector<Key>& keys();
    void clear() { recorded.clear(); }

    /** Does to `window` what a window manager does to a client's window: puts it in a frame window
        of its own and marks it as a client (WM_STATE). Returns the frame. */
    unsigned long frame (unsigned long window);

    /** The keyboard's keycode of an X key symbol. */
    unsigned int keycodeOf (unsigned long keysym) const;

    /** "press 65 0 sent" style lines, for messages. */
    static juce::String describe (const std::vector<Key>& keys);

private:
    struct _XDisplay* display = nullptr;
    unsigned long window = 0, frameWindow = 0;
    std::vector<Key> recorded;
};
