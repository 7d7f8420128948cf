#pragma once
// The filter side panel the CAD stand and island lists share: a box for the type tree, and
// state and user filters that apply while their buttons are down.
#include <functional>
#include <initializer_list>

class QAction;
class QGroupBox;
class QObject;
class QString;
class QWidget;
class TDBLookupComboBox;
class TGrpListTreeForm;
struct TGrpTreeSetup;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

namespace cad {

struct CadFilterPanelKind {
    const char* typeTitle;       // the type tree's box
    const char* objectPrefix;    // "Stand" or "Island": the controls' names
    const char* stateCategory;   // the states' category in TYPES
};

struct CadFilterPanel {
    QGroupBox* typeBox = nullptr;
    TDBLookupComboBox* stateCombo = nullptr;
    TDBLookupComboBox* userCombo = nullptr;
};

// Fills side (a side panel with a vertical layout); the combo boxes write StateId and
// MasterUserId of filter. A change of TypeId, or of a filter whose button is down, calls
// apply; every change calls changed first.
CadFilterPanel MakeCadFilterPanel(QWidget* side, const CadFilterPanelKind& kind, QAction* stateAction,
                                  QAction* userAction, int period, data::MemDataSet* filter, QObject* context,
                                  std::function<void()> changed, std::function<void()> apply);

// The type tree of a stand or island list in box: the types of category in the period with
// their counts (countColumn of sql), under the tree's leading parameters (setup's names and
// values given) and those of the list query's listParams that are set. Choosing a node asks
// for its type, -1 for the all-rows node (a type whose TP_VALUE_INTEGER is -1), through
// setType, when currentType differs.
struct CadTypeTreeKind {
    const char* category;      // TYPES.TP_CATEGORY
    const char* countColumn;   // the "#" column
    const char* editTable;     // the table and column "Змінити" changes
    const char* editColumn;
};
TGrpListTreeForm* MakeCadTypeTree(QWidget* box, const CadTypeTreeKind& kind, TGrpTreeSetup& setup, int period,
                                  db::Query* list, std::initializer_list<const char*> listParams, int initialType,
                                  const core::SettingsList* settings, std::function<int()> currentType,
                                  std::function<void(int)> setType);

} // namespace cad
