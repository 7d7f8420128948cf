#pragma once
// Where the window manager put the frame of a window, asked of the X server itself. Kept
// apart from Qt's headers: Xlib's macros would clash with them.
namespace testsupport {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The frame around the X window id (the window itself when nothing frames it); false when
// the server cannot be asked.
bool FrameOfWindow(unsigned long id, ScreenRect& frame);

} // namespace testsupport
