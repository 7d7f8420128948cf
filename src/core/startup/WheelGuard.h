#pragma once
// The mouse wheel over a drop-down list or a number box that the user is not working in
// scrolls the page that holds it, as over any other control: a settings page or an editor
// rolled past its boxes keeps every value it shows. A box with the focus takes the wheel
// as before, and the wheel alone no longer gives a box the focus.
class QApplication;

namespace core {

// Installs the guard on the application once; later calls change nothing.
void InstallWheelGuard(QApplication& app);

} // namespace core
