#pragma once

#include <X11/Xlib.h>

namespace vesk::web
{
/** Routes X errors (a window that went while we looked) to a handler that ignores them for the life
    of the object; the default handler would end the host. Syncs the connection before it goes, so
    every error of ours arrives while ignored. */
class X11QuietErrors
{
public:
    explicit X11QuietErrors (Display* d) : display (d), previous (XSetErrorHandler (ignore)) {}
    ~X11QuietErrors()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
    }

    X11QuietErrors (const X11QuietErrors&) = delete;
    X11QuietErrors& operator= (const X11QuietErrors&) = delete;

private:
    static int ignore (Display*, XErrorEvent*) { return 0; }

    Display* display;
    XErrorHandler previous;
};
} // namespace vesk::web
