#pragma once
// What the whole application looks like, whatever window shows it: the program's own icon
// on every window, numbers with a decimal comma, Qt's own dialogs (files, printing,
// colours, the MDI window menu) in Ukrainian with dates as the program writes them, and
// the mouse wheel scrolling past the boxes the user is not working in (WheelGuard.h).
class QApplication;
class QString;

namespace core {

// Installs the looks on the application once; later calls change nothing. Qt's Ukrainian
// catalogue comes from Qt's translations folder; the few texts it lacks are the program's.
void ApplyProgramLooks(QApplication& app);
// The name of the desktop's style under the program's looks ("fusion"), for a style of
// one's own of the same kind.
QString DesktopStyleName();

} // namespace core
