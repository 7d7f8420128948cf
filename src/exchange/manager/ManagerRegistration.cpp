#include "exchange/manager/ManagerRegistration.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "exchange/manager/DatabaseManager.h"
#include "core/session/Messages.h"
#include "core/startup/FormGate.h"
#include "exchange/manager/VedServiceForm.h"
#include "platform/Error.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <memory>
#include <optional>

namespace exchange {

namespace {
// The start-up check of every start: the manager's start and its pass of due tasks, with
// no window made (the window of a check that goes through would close unseen). What it
// does is shown on the splash. Empty when the start did not go through: the window then
// opens and runs its start once more.
std::optional<bool> RunStartCheckWithoutWindow()
{
    DatabaseManager manager;
    manager.SetMode(DatabaseManager::StartCheckMode);
    if (TFormGate* gate = TFormGate::current()) {
        QPointer<TFormGate> shown(gate);
        QObject::connect(&manager, &DatabaseManager::progressStarted, gate,
                         [shown](const QString& caption, int minimum, int maximum) {
                             if (!shown) return;
                             if (!caption.isEmpty()) shown->LabelStatus()->setText(caption);
                             shown->ProgressBar1()->setRange(minimum, maximum);
                             shown->ProgressBar1()->setValue(minimum);
                         });
        QObject::connect(&manager, &DatabaseManager::progressChanged, gate, [shown](int position) {
            if (shown) shown->ProgressBar1()->setValue(position);
        });
        QObject::connect(&manager, &DatabaseManager::progressStopped, gate, [shown] {
            if (shown) shown->ProgressBar1()->setValue(shown->ProgressBar1()->minimum());
        });
    }
    if (!manager.StartManager() || !manager.StartClosesWindow()) return std::nullopt;
    // Outside the tray program the due tasks run once when the manager starts.
    if (!manager.TerminateRequested()) {
        try {
            manager.RunDueTasks();
        } catch (const AbortError&) {
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        }
    }
    try {
        manager.SaveFiles();
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
    return manager.StartResult() == QDialog::Accepted;
}
} // namespace

void RegisterDatabaseManager()
{
    core::RegisterServiceManager(
        [](int mode) {
            if (mode == DatabaseManager::StartCheckMode)
                if (const std::optional<bool> checked = RunStartCheckWithoutWindow()) return *checked;
            auto form = std::make_unique<TVedServiceForm>(mode, QApplication::activeWindow());
            return core::execModal(*form) == QDialog::Accepted;
        },
        true);
}

bool CreateInitialDatabases(const QString& folder)
{
    DatabaseManager manager;
    manager.SetFirstArgument(QStringLiteral("/silent"));  // the databases come from here, not the wizard
    manager.LoadFiles();
    if (!manager.InitDefaults()) return false;
    const bool made = manager.CreateInitialDatabases(folder);
    manager.SaveFiles();
    return made;
}

} // namespace exchange
