// Whether a window manager runs on the X display, asked apart from the rest
// of the layer: Xlib's names clash with the Win32 ones.
#include "internal/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The window a _NET_SUPPORTING_WM_CHECK property names, or None.
Window CheckedWindow(Display* display, Window window, Atom check)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data)
    {
        if (type == XA_WINDOW && format == 32 && count == 1)
            named = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return named;
}
} // namespace

bool X11WindowManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // A window manager that has gone leaves its property naming a window
    // that no longer exists; asking about that window must not end the game.
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    bool runs = false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None)
    {
        const Window wm = CheckedWindow(display, DefaultRootWindow(display), check);
        runs = wm != None && CheckedWindow(display, wm, check) == wm;
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return runs;
}
