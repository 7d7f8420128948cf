#pragma once
// The editors of the period's set-up lists (CAD text styles, hatches, stand templates,
// export sets, plans, stand templates and hatches, counterparty-history rules). Their
// lists create an editor, open a record (0: a new one), initialise a new record for the
// period, or empty the keys of a copy on every row of its datasets, and show it. The
// subsystems that own the editors register them at start-up; until then the list's
// "Новий", "Відкрити" and "Копія" stay disabled.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace framework {

class SetupEditor {
public:
    virtual ~SetupEditor() = default;
    // Loads the record of key (0: none) over the caller's list dataset (may be null; a
    // save refreshes it).
    virtual void Open(db::Query* listDataSet, int key, const core::SettingsList& settings) = 0;
    // A new record's defaults: the master table ("PERIOD" for the stand editors, empty
    // for the others) and the period.
    virtual void InitNew(const QString& masterTable, int period) = 0;
    // The edit session's datasets, the main one first.
    virtual QList<data::MemDataSet*> DataSets() const = 0;
    // Shown modally; the modal result.
    virtual int ShowModal() = 0;
};
using SetupEditorFactory = std::function<std::unique_ptr<SetupEditor>(QWidget* parent)>;

// Registers the editor under its form class; the class's plain opener (open the key and
// show it) is registered with it in the editor registry for table.
void RegisterSetupEditor(const QString& formClass, const QString& table, SetupEditorFactory factory);
void UnregisterSetupEditor(const QString& formClass);
bool HasSetupEditor(const QString& formClass);
// Null when the class is not registered.
std::unique_ptr<SetupEditor> CreateSetupEditor(const QString& formClass, QWidget* parent);

} // namespace framework
