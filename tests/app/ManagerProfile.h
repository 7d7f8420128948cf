#pragma once
// The database manager's files as its first start leaves them, with one database profile: the
// setup of the tests that start the program or the manager against a database of their own.
#include "exchange/manager/DatabaseManager.h"
#include "platform/data/MemDataSet.h"

#include <QString>

namespace testsupport {

struct ManagerProfile {
    QString name = QStringLiteral("Основна база");
    QString alias = QStringLiteral("DIR_URIV5");
    QString database;
    QString ini;   // the profile's task settings; none when empty
    QString argument = QStringLiteral("/silent");
};

// False when the manager's defaults could not be made.
inline bool WriteManagerProfile(const ManagerProfile& profile)
{
    exchange::DatabaseManager m;
    m.SetFirstArgument(profile.argument);
    m.LoadFiles();
    if (!m.InitDefaults()) return false;
    m.DBCDS().append();
    m.DBCDS().setValue(QStringLiteral("Name"), profile.name);
    m.DBCDS().setValue(QStringLiteral("AliasFB"), profile.alias);
    m.DBCDS().setValue(QStringLiteral("Path"), profile.database);
    if (!profile.ini.isEmpty()) m.DBCDS().setValue(QStringLiteral("Ini"), profile.ini);
    m.DBCDS().post();
    m.SaveFiles();
    return true;
}

} // namespace testsupport
