#pragma once
// Where the window manager put the frame of a window, asked of the X server itself, and what
// the window system tells the program of a window, told by the test. Kept apart from Qt's
// headers: Xlib's macros would clash with them.
namespace testsupport {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The frame around the X window id (the window itself when nothing frames it); false when
// the server cannot be asked.
bool FrameOfWindow(unsigned long id, ScreenRect& frame);

// Where the X window id itself stands on the screen and how big it is, as the X server has
// it; false when the server cannot be asked.
bool PlaceOfWindow(unsigned long id, ScreenRect& place);

// Whether the window manager has framed the X window id: put it inside a frame of its own and
// told the extents of that frame on it.
bool FramedByWindowManager(unsigned long id);
// Takes back the extents of the frame told on the X window id, as before the window manager
// tells them: the window system then measures the frame around the window itself.
void ForgetFrameExtents(unsigned long id);
// Tells the program owning the X window id that the window stands at `at` (inside its frame),
// as a window manager tells it.
void ReportWindowAt(unsigned long id, const ScreenRect& at);

// Waits until the window manager has handled all that the window system told it before the
// call: it answers a request of the test's own after them. False when no answer comes within
// five seconds or the server cannot be asked.
bool WindowManagerCaughtUp();
// Changes a property of the test's own on the X window id: the program owning the window is
// told of the change after all that the window system told it before. The property's atom; 0
// when the server cannot be asked.
unsigned long MarkWindow(unsigned long id);

} // namespace testsupport
