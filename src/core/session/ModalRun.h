#pragma once
// Modal windows other than messages are shown through here. Tests install a runner that
// works the dialog and answers in its place, so nothing waits on a modal dialog.
#include <functional>

class QDialog;

namespace core {

using ModalRunner = std::function<int(QDialog& dialog)>;

// Shows the dialog modally and returns its result (the runner's answer under a test).
int execModal(QDialog& dialog);
// An empty function restores the real modal loop.
void setModalRunner(ModalRunner runner);

} // namespace core
