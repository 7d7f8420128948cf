#pragma once
// Private state of the database manager, shared by its implementation files.
#include "exchange/manager/DatabaseManager.h"
#include "platform/data/MemDataSet.h"

#include <QString>

namespace exchange {

struct DatabaseManager::Private {
    int mode = DatabaseManager::TrayMode;
    bool busy = false;
    bool task = false;
    bool scriptError = false;
    bool embedded = true;
    QString firstArgument;
    bool startCloses = false;
    int startResult = 0;
    bool terminate = false;
    data::MemDataSet server;
    data::MemDataSet databases;
    data::MemDataSet log;
    // A file is written back only when it was read whole or made here: one that did not
    // load stays as it was found (set aside), whatever the manager does meanwhile.
    bool serverReady = false;
    bool databasesReady = false;
    bool logReady = false;
    // Each file as this manager last read or wrote it: another process changed it when it
    // holds other bytes now.
    QByteArray serverBytes;
    QByteArray databasesBytes;
    QByteArray logBytes;
    int filesLockDepth = 0;   // the files' lock is this manager's already
    std::function<QDateTime()> clock;
    std::function<void(int)> restoreStepHook;
    std::function<bool(const DatabaseManager::TaskCall&)> taskRoutines[DatabaseManager::TaskCount];
    // the server (ManagerServer.cpp): which branch runs it, and its state at the last refresh
    bool systemd = false;
    bool serverInstalled = false;
    bool serverRunning = false;
    bool portFollowed = false;   // the running server's port taken into the profiles
    qint64 serverPid = 0;        // the running server's process, as first seen running
    int confirmedUsers = 0;      // the attachments ConfirmServerUsers counted (-1: unknown)
    // progress
    int progressMin = 0;
    int progressMax = 0;
    int progressStepSize = 1;
    qint64 progressPosition = 0;
    int progressDepth = 0;
};

// Opens the three datasets empty, with their fields (ManagerFiles.cpp).
void managerOpenDataSets(DatabaseManager::Private& d);

// One task setting of the first profile of alias: set (the row posted, the current row
// kept) and read (ManagerTasks.cpp).
void managerSetIniValue(data::MemDataSet& list, const QString& alias, const QString& name, const QString& value);
QString managerIniValue(const data::MemDataSet& list, const QString& alias, const QString& name);

// Texts in single quotes, as the manager quotes names in its log and messages.
inline QString managerQuoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace exchange
