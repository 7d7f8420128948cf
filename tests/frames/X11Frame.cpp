/*
 * Asks the X server about a window by its id, and plays the window system's part towards the
 * program that owns it. Each function in the header opens a connection of its own and closes it
 * before returning, so nothing is kept between calls and the ids must come from the same server.
 * Two helpers do the measuring: one climbs from a window to its outermost ancestor below the root,
 * the other turns a window into a rectangle on the screen. The waiting function depends on the
 * window manager answering a request about a throwaway window.
 */
#include "X11Frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>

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
        // Only the parent matters here, but Xlib allocates the list of children at each step and
        // leaves it to the caller to free.
        if (children) XFree(children);
        // The parent is 0 when w is the root itself. With root > A > B > w the climb goes w, B, A
        // and stops at A, with framed set at the first step.
        if (!parent || parent == root) break;
        w = parent;
        if (framed) *framed = true;
    }
    return w;
}

// Where w stands on the screen and how big it is, its border counted in or not.
bool rectOnScreen(Display* display, Window w, bool withBorder, ScreenRect& rect)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, w, &a)) return false;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a place relative to the parent, which for a framed window is the frame,
    // so the origin is translated to the root.
    XTranslateCoordinates(display, w, a.root, 0, 0, &x, &y, &child);
    const int b = withBorder ? a.border_width : 0;
    // The translated origin lies inside the border. With a border of 2, an origin of 10,30 and a
    // size of 100x50 this gives 8,28 and 104x54.
    rect = {x - b, y - b, a.width + 2 * b, a.height + 2 * b};
    return true;
}

} // namespace

bool FrameOfWindow(unsigned long id, ScreenRect& frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const bool known = rectOnScreen(display, outermost(display, Window(id), nullptr), true, frame);
    XCloseDisplay(display);
    return known;
}

bool PlaceOfWindow(unsigned long id, ScreenRect& place)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const bool known = rectOnScreen(display, Window(id), false, place);
    XCloseDisplay(display);
    return known;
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
    // A missing property still returns Success, with type None and no items, so the type and the
    // count are checked too.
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
    // Waits until the server has handled the deletion, so that a connection opened afterwards
    // finds the property gone.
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
    // In a ConfigureNotify sent by a client the place is counted from the root, not from the
    // frame.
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

bool WindowManagerCaughtUp()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // A window of the test's own, never shown, whose frame extents the window manager is asked
    // for: it sets them on the window once it comes to the request.
    const Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    // Chosen as the window is created, before the request goes out, so the answer cannot slip by
    // unseen.
    attributes.event_mask = PropertyChangeMask;
    const Window probe =
        XCreateWindow(display, root, -10, -10, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // Sent to the root with these masks, the event reaches the window manager, which listens there
    // for them.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        // Events already read into Xlib's queue do not wake poll, so the queue is emptied before
        // each wait.
        while (!answered && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            answered = event.type == PropertyNotify && event.xproperty.window == probe && event.xproperty.atom == extents;
        }
        if (answered) break;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        // Waits 50 milliseconds at most, so the deadline is looked at again even when the
        // connection stays silent.
        poll(&connection, 1, 50);
    }
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return answered;
}

unsigned long MarkWindow(unsigned long id)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const Atom mark = XInternAtom(display, "_VEDARII_TEST_MARK", False);
    // Each change is told, the same value again too.
    const long value = 1;
    // Xlib takes items of format 32 as longs, even where a long has 64 bits.
    XChangeProperty(display, Window(id), mark, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display, False);
    XCloseDisplay(display);
    // Atoms are the same for all connections to a server, so the caller can compare this one with
    // events arriving on another.
    return mark;
}

} // namespace testsupport
