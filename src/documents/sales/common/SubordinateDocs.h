#pragma once
// Documents made on the basis of another one (a waybill, act or tax invoice from an
// invoice; a bank statement entry or a cash receipt order, which belong to the purchase,
// cash and bank documents). Whoever builds the new document's editor registers its
// builder here by master and subordinate table; until then the lists' actions that would
// make it stay disabled.
#include <QString>
#include <functional>

namespace core { class SettingsList; }
namespace db { class Query; }

namespace sales {

// Makes the subordinate of the master document key and shows its editor; the list of the
// master (may be null) is re-read afterwards.
using SubordinateBuilder =
    std::function<void(db::Query* masterList, int masterKey, const core::SettingsList& settings)>;

void RegisterSubordinateBuilder(const QString& masterTable, const QString& slaveTable, SubordinateBuilder builder);
void UnregisterSubordinateBuilder(const QString& masterTable, const QString& slaveTable);
bool HasSubordinateBuilder(const QString& masterTable, const QString& slaveTable);
// Runs the builder; nothing when none is registered.
void BuildSubordinate(const QString& masterTable, const QString& slaveTable, db::Query* masterList, int masterKey,
                      const core::SettingsList& settings);

} // namespace sales
