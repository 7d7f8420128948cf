#include "X11Frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testsupport {

namespace {

// The window whose parent is the root: the frame of a framed window, else the window.
Window outermost(Display* display, Window w, bool* framed)
{
    if (framed) *framed = false;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (!parent || parent == root) break;
        w = parent;
        if (framed) *framed = true;
    }
    return w;
}

} // namespace

bool FrameOfWindow(unsigned long id, ScreenRect& frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window w = outermost(display, Window(id), nullptr);
    XWindowAttributes a{};
    const bool known = XGetWindowAttributes(display, w, &a) != 0;
    int x = 0, y = 0;
    Window child = 0;
    if (known) XTranslateCoordinates(display, w, a.root, 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    if (!known) return false;
    frame = {x - a.border_width, y - a.border_width, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
    return true;
}

bool FramedByWindowManager(unsigned long id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool framed = false;
    outermost(display, Window(id), &framed);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const bool told = XGetWindowProperty(display, Window(id), extents, 0, 4, False, XA_CARDINAL, &type, &format,
                                         &items, &left, &data) == Success &&
                      type == XA_CARDINAL && items == 4;
    if (data) XFree(data);
    XCloseDisplay(display);
    return framed && told;
}

void ForgetFrameExtents(unsigned long id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XDeleteProperty(display, Window(id), XInternAtom(display, "_NET_FRAME_EXTENTS", False));
    XSync(display, False);
    XCloseDisplay(display);
}

void ReportWindowAt(unsigned long id, const ScreenRect& at)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = display;
    event.xconfigure.event = Window(id);
    event.xconfigure.window = Window(id);
    event.xconfigure.x = at.x;
    event.xconfigure.y = at.y;
    event.xconfigure.width = at.width;
    event.xconfigure.height = at.height;
    event.xconfigure.above = None;
    event.xconfigure.override_redirect = False;
    // No event mask: to the program that made the window only, not to the window manager.
    XSendEvent(display, Window(id), False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

} // namespace testsupport
