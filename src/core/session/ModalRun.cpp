#include "core/session/ModalRun.h"

#include <QDialog>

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
    if (const ModalRunner& runner = modalRunInstalledRunner()) return runner(dialog);
    return dialog.exec();
}

void setModalRunner(ModalRunner runner) { modalRunInstalledRunner() = std::move(runner); }

} // namespace core
