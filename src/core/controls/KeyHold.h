#pragma once
// A key held down repeats. When its first press opened a window, the repeats would reach
// that window and act there too (Enter on a menu row opens the list, and its repeat the
// editor of the list's first row): they go nowhere until the key is let go. A press after
// the key was let go goes on as it came, however soon it follows.
class QKeyEvent;

namespace core {

// From this press on, the repeats of its key reach no window until it is let go (or
// pressed anew).
void SwallowRepeatsOf(const QKeyEvent& press);

} // namespace core
