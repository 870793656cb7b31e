/*
 * Sends keys the page did not use to the host's top-level X11 window through a display connection
 * of its own. The connection opens lazily on the first delivery, and the WM_STATE atom is fetched
 * with it. Each delivery walks up from the editor's window to find the target, then sends a
 * synthetic key event there.
 */
#include "HostKeys.h"

#include "X11KeyCodes.h"
#include "X11QuietErrors.h"

#include <X11/Xlib.h>

namespace vesk::web
{
namespace
{
constexpr int maxWindowDepth = 64; // far more than any host nests its windows
} // namespace

struct HostKeys::Impl
{
    ~Impl()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool open()
    {
        // A failed open is remembered, so later deliveries return false at once instead of
        // retrying the connection.
        if (display == nullptr && ! openFailed)
        {
            display = XOpenDisplay (nullptr);
            openFailed = display == nullptr;
            if (display != nullptr)
                wmState = XInternAtom (display, "WM_STATE", False);
        }
        return display != nullptr;
    }

    bool hasWmState (Window w)
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A zero-length read only asks whether the property exists: a type of None means the
        // window has no WM_STATE.
        const auto status = XGetWindowProperty (display, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &items, &after, &data);
        if (data != nullptr)
            XFree (data);
        return status == Success && type != None;
    }

    /** The host's window for `start`: the topmost ancestor a window manager marked as a client
        (WM_STATE), else the ancestor just below the root (no window manager). 0 when `start` is gone. */
    Window topLevelOf (Window start)
    {
        Window w = start, top = 0, client = 0;
        for (int depth = 0; depth < maxWindowDepth; ++depth)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            // XQueryTree fails when the window no longer exists, and the walk then reports 0.
            if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            // The walk keeps overwriting client as it climbs, so the topmost marked ancestor wins
            // over any lower one.
            if (hasWmState (w))
                client = w;
            top = w;
            // The walk stops at the child of the root, which becomes the fallback when no window
            // manager marks anything.
            if (parent == 0 || parent == root)
                break;
            w = parent;
        }
        return client != 0 ? client : top;
    }

    Display* display = nullptr;
    bool openFailed = false;
    Atom wmState = None;
};

HostKeys::HostKeys() : impl (std::make_unique<Impl>()) {}
HostKeys::~HostKeys() = default;

bool HostKeys::deliver (juce::Component& editorPart, const PageKey& key)
{
    auto* peer = editorPart.getPeer();
    const auto keycode = x11KeyCode (key.code);
    if (peer == nullptr || keycode == 0 || ! impl->open())
        return false;

    auto* display = impl->display;
    const X11QuietErrors quiet (display);
    const auto target = impl->topLevelOf ((Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    if (target == 0)
        return false;

    XKeyEvent event {};
    event.type = key.down ? KeyPress : KeyRelease;
    event.display = display;
    event.window = target;
    event.root = DefaultRootWindow (display);
    event.subwindow = None;
    // The event is sent with no target subwindow and the server's current time rather than a real
    // timestamp.
    event.time = CurrentTime;
    event.same_screen = True;
    event.state = x11KeyState (key);
    event.keycode = keycode;
    // The event does not propagate, and is sent only to clients that selected key press or release
    // on the target.
    return XSendEvent (display, target, False, key.down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*> (&event)) != 0;
}
} // namespace vesk::web
