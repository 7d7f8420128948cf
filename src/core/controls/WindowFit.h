#pragma once
// Windows that fit the screen they open on. Every dialog and separate window opens centred
// over its owner (over the screen without one) and wholly inside the work area of the
// screen, title bar included. A window whose controls need more room than the screen has
// keeps its row of buttons at the bottom and scrolls the rest, so the buttons stay visible
// however small the window is made. Where a window stood is never taken from the settings:
// the form state writes it and does not read it back.
#include <QMargins>
#include <QRect>

class QObject;
class QWidget;

namespace core {

// The frame the window system draws around window, as far as it is known: the window's
// own once shown, else its owner's, else that of any window shown; none before the first
// framed window.
QMargins WindowFrameMargins(const QWidget* window);

// Moves everything of window's vertical layout but its last row, the row of buttons, into
// a scroll area. False (nothing changed) when the window has no such layout; true when
// its content scrolls (now or from before).
bool ScrollWindowContent(QWidget* window);
// The scroll area that holds window's content; null when its content does not scroll.
QWidget* WindowContentScroll(const QWidget* window);

// The width window needs for its whole caption in the title bar the window system draws
// (the caption in bold beside the icon and the buttons); 0 without a caption.
int WindowTitleWidth(const QWidget* window);
// Widens window to show its whole caption, within the work area of its screen.
void FitWindowToTitle(QWidget* window);

// Fits window into area, a screen's work area, given the frame around it: when its
// controls need more room than the area has, its content scrolls (ScrollWindowContent);
// its size stays within the area; a window that code has not placed is centred over its
// owner (over area without one); then it is moved inside the area, its frame with it.
void FitWindowIntoArea(QWidget* window, const QRect& area, const QMargins& frame);
// The same with the work area of the screen of window's owner (or of its own screen)
// and WindowFrameMargins.
void FitWindowToScreen(QWidget* window);

// Fits every separate window of the program (dialogs, tool and plain windows; not popup
// menus, tool tips, the splash or a maximized window) as it is shown. One instance serves
// the program; it stops when destroyed.
class WindowFitter {
public:
    WindowFitter();
    ~WindowFitter();
    WindowFitter(const WindowFitter&) = delete;
    WindowFitter& operator=(const WindowFitter&) = delete;

private:
    QObject* m_filter;
};

} // namespace core
