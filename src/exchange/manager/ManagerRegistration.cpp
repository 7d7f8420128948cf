#include "core/session/Messages.h"
#include "core/session/ServiceTool.h"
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
            if (CreateInitialDatabases(DefaultDatabaseFolder(), &error)) return true;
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
