/*
 * Keeps one process-wide table of builder functions, keyed by the master and subordinate table
 * names joined with '>'. Registering, removing, asking and running all go through the same key
 * function, so a pair is found only under the exact spelling and order it was registered with.
 */
#include "documents/sales/common/SubordinateDocs.h"

#include <QHash>

namespace sales {

namespace {
QHash<QString, SubordinateBuilder>& subordinateBuilders()
{
    // Constructed on the first call, so a registration made during static initialisation of
    // another source file still finds a ready table.
    static QHash<QString, SubordinateBuilder> builders;
    return builders;
}
QString subordinateKey(const QString& masterTable, const QString& slaveTable)
{
    return masterTable + QLatin1Char('>') + slaveTable;
}
} // namespace

void RegisterSubordinateBuilder(const QString& masterTable, const QString& slaveTable, SubordinateBuilder builder)
{
    subordinateBuilders().insert(subordinateKey(masterTable, slaveTable), std::move(builder));
}

void UnregisterSubordinateBuilder(const QString& masterTable, const QString& slaveTable)
{
    subordinateBuilders().remove(subordinateKey(masterTable, slaveTable));
}

bool HasSubordinateBuilder(const QString& masterTable, const QString& slaveTable)
{
    return subordinateBuilders().contains(subordinateKey(masterTable, slaveTable));
}

void BuildSubordinate(const QString& masterTable, const QString& slaveTable, db::Query* masterList, int masterKey,
                      const core::SettingsList& settings)
{
    // A copy: the builder may register builders itself.
    const SubordinateBuilder builder = subordinateBuilders().value(subordinateKey(masterTable, slaveTable));
    // An unregistered pair gives an empty std::function, and calling that would throw.
    if (builder) builder(masterList, masterKey, settings);
}

} // namespace sales
