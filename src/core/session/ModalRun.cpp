#include "core/session/ModalRun.h"

#include <QDialog>
#include <QPointer>

namespace {
core::ModalRunner& modalRunInstalledRunner()
{
    static core::ModalRunner runner;
    return runner;
}
} // namespace

namespace core {

int execModal(QDialog& dialog)
{
    // A copy: the runner may install another while it runs.
    const ModalRunner runner = modalRunInstalledRunner();
    if (!runner) return dialog.exec();
    // The runner's answer ends the run as the modal loop's end does: the dialog is no
    // longer shown, and one made to be deleted on closing is deleted here (the loop
    // takes that attribute off while it runs, so that closing does not delete the
    // dialog under the caller).
    const bool deleteOnClose = dialog.testAttribute(Qt::WA_DeleteOnClose);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<QDialog> guard = &dialog;
    const int result = runner(dialog);
    if (!guard) return result;
    if (dialog.isVisible()) dialog.hide();
    if (deleteOnClose) delete guard.data();
    return result;
}

void setModalRunner(ModalRunner runner) { modalRunInstalledRunner() = std::move(runner); }

} // namespace core
