#include "core/session/Messages.h"
#include "core/session/ServiceTool.h"
#include "core/startup/Progress.h"
#include "exchange/manager/InitialDatabases.h"

#include <QFileInfo>

namespace exchange {

void RegisterDatabaseManager()
{
    core::RegisterServiceManager([](int mode) {
        switch (mode) {
        case 2: {
            // First run: the databases are made where the manager proposes them.
            QString error;
            bool created = false;
            {
                // Seconds of work before any window: the splash tells how far it got.
                core::StartupProgress progress;
                created = CreateInitialDatabases(DefaultDatabaseFolder(), &error, &progress);
            }
            if (created) return true;
            core::messageDlg(QStringLiteral("Неможливо створити бази даних.") +
                                 (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error),
                             core::MsgKind::Error, core::mbOK);
            return false;
        }
        case 3:
            return QFileInfo::exists(DatabaseListFile());
        default:
            return false;
        }
    });
}

} // namespace exchange
