#include "X11Frame.h"

#include <X11/Xlib.h>

namespace testsupport {

bool FrameOfWindow(unsigned long id, ScreenRect& frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // The frame is the ancestor that is a child of the root window.
    Window w = Window(id);
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (!parent || parent == root) break;
        w = parent;
    }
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

} // namespace testsupport
