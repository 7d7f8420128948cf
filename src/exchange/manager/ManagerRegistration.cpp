#include "exchange/manager/ManagerRegistration.h"
#include "core/session/ModalRun.h"
#include "core/session/ServiceTool.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/VedServiceForm.h"

#include <QApplication>
#include <memory>

namespace exchange {

void RegisterDatabaseManager()
{
    core::RegisterServiceManager(
        [](int mode) {
            auto form = std::make_unique<TVedServiceForm>(mode, QApplication::activeWindow());
            if (mode == DatabaseManager::StartCheckMode) {
                // Checked without a window; shown only when the start did not go through,
                // and then the window's own start runs once more.
                if (form->StartManager() && form->StartClosesWindow()) {
                    form->done(form->StartResult());
                    return form->StartResult() == QDialog::Accepted;
                }
            }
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
