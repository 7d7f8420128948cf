#pragma once
// The filter side panel the CAD stand and island lists share: a box for the type tree, and
// state and user filters that apply while their buttons are down.
#include <functional>

class QAction;
class QGroupBox;
class QObject;
class QString;
class QWidget;
class TDBLookupComboBox;
namespace data { class MemDataSet; }

namespace cad {

struct CadFilterPanelSpec {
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
CadFilterPanel MakeCadFilterPanel(QWidget* side, const CadFilterPanelSpec& spec, QAction* stateAction,
                                  QAction* userAction, int period, data::MemDataSet* filter, QObject* context,
                                  std::function<void()> changed, std::function<void()> apply);

} // namespace cad
