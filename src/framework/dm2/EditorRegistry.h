#pragma once
// The editors of the subsystems above the framework, by form class ("TFirmForm",
// "TSchetForm"). Lists, cards and the shared viewers open an editor by its class or by
// the table of a row; each subsystem registers its editors at start-up, so the framework
// never names a class it cannot see. An opener that is not registered opens nothing, and
// the actions that would call it stay disabled (HasEditor).
#include <QString>
#include <QStringList>
#include <functional>

namespace core { class SettingsList; }
namespace db { class Query; }

namespace framework {

// Creates the editor, opens the record (key 0: a new one) with the caller's list dataset
// (may be null; the editor refreshes it after a save) and runs it modally. Returns the
// modal result.
using EditorOpener = std::function<int(db::Query* listDataSet, int key, const core::SettingsList& settings)>;

// table: the table whose rows the editor opens (empty when none is its own); a later
// registration of a class replaces the earlier one.
void RegisterEditor(const QString& formClass, const QString& table, EditorOpener opener);
void UnregisterEditor(const QString& formClass);
bool HasEditor(const QString& formClass);
// Every registered editor class, sorted.
QStringList RegisteredEditors();
// The editor class of a table's rows; empty when none is registered.
QString EditorOfTable(const QString& table);

// Runs the editor; 0 (and nothing shown) when the class is not registered.
int OpenEditor(const QString& formClass, db::Query* listDataSet, int key, const core::SettingsList& settings);
int OpenEditorOfTable(const QString& table, db::Query* listDataSet, int key, const core::SettingsList& settings);

} // namespace framework
