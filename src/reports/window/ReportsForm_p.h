/*
 * Holds the working state of the reports window in one private structure, so that source files
 * which each build a family of reports can use the same controls, queries and saved settings. A
 * builder reads the filter choices from the record in ri and from the controls, turns them into a
 * statement, and sends the rows to a workbook or a template. Pointers start null and are filled
 * while the window is set up, so code that runs earlier must test them. Private is a nested type
 * of TReportsForm, so ReportsForm.h has to be included before this header.
 */
#pragma once
// What the parts of the reports window share.
#include "core/settings/SettingsList.h"
#include "platform/Error.h"

#include <QHash>
#include <QString>
#include <climits>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class QWidget;
class TClientDS;
class TDBEdit;
class TDBLookupComboBox;
class TDocListGridForm;
class TGrpListTreeForm;
class TPropertiesForm;
class TRyDBComboTreeView;
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace reports {
class TCategoryButtons;
class TRadioGroup;
}

namespace reportswin {

// A family tab: its sheet name (also its menu key), caption and "Звіт" action.
struct FamilySheet {
    const char* name;
    const char* caption;
    const char* action;
};
// The bound is part of the declared type, so a new family tab means changing the 14 here and in
// the definition together.
extern const FamilySheet kFamilySheets[14];

// A date of the window that is no date: the builder stops with its own message.
class DateRangeError : public VedError {
public:
    using VedError::VedError;
};

// The default text of a saved setting (context gives the current period); empty when the
// setting has none.
QString DefaultSettingOf(const QString& name, const core::SettingsList& context);

} // namespace reportswin

struct TReportsForm::Private {
    const core::SettingsList* context = nullptr;
    core::SettingsList emptyContext;
    db::Query* listDataSet = nullptr;
    core::SettingsList settings;
    TClientDS* session = nullptr;
    // Its current record carries the filter choices, among them DocType, DocState, DocMasterUser,
    // TovarKind, ShablonId and PeriodId. A writer calls edit() when the set is in the Browse
    // state, sets the values and then calls post().
    data::MemDataSet* ri = nullptr;

    db::Query* periodFilter = nullptr;
    db::Query* myFirms = nullptr;
    db::Query* docTypes = nullptr;
    db::Query* docStates = nullptr;
    db::Query* tovarKinds = nullptr;
    db::Query* reportTypes = nullptr;
    db::Query* templates = nullptr;
    db::Query* users = nullptr;
    db::Query* ownFirmLookup = nullptr;

    QWidget* menuPanel = nullptr;
    TPropertiesForm* menu = nullptr;
    TDBEdit* sname = nullptr;
    TDBEdit* lname = nullptr;
    QLineEdit* typeEdit = nullptr;
    TRyDBComboTreeView* typeCombo = nullptr;
    TDBLookupComboBox* periodCB = nullptr;
    QGroupBox* myFirmGB = nullptr;
    QWidget* myFirmHost = nullptr;
    TDocListGridForm* myFirmGrid = nullptr;
    QGroupBox* docMainGB = nullptr;
    // Its text is turned back into a table name by core::TableByCaption, so the items have to be
    // captions as core::TableCaption gives them.
    QComboBox* mainDocCB = nullptr;
    QGroupBox* docSlaveGB = nullptr;
    QComboBox* slaveDocCB = nullptr;
    QCheckBox* slaveDocAllCB = nullptr;
    QGroupBox* docTypeFilterGB = nullptr;
    QLineEdit* docTypeEdit = nullptr;
    QLineEdit* docStateEdit = nullptr;
    TRyDBComboTreeView* docTypeCombo = nullptr;
    TRyDBComboTreeView* docStateCombo = nullptr;
    // A button that is up multiplies its key by 0, which the statements take as no filter; the key
    // itself stays in ri.
    QToolButton* docTypeSB = nullptr;
    QToolButton* docStateSB = nullptr;
    QToolButton* docUserSB = nullptr;
    TDBLookupComboBox* docUserCB = nullptr;
    // Index 1 takes the goods of the orders placed for a document's lines; index 0 takes the
    // document's own goods lines.
    reports::TRadioGroup* docTovarSourceRG = nullptr;
    QGroupBox* dateGB = nullptr;
    QComboBox* dateCB = nullptr;
    QLineEdit* date1 = nullptr;
    QLineEdit* date2 = nullptr;
    QTabWidget* pcMain = nullptr;
    // Keyed by sheet name, such as TSTovar; familyActions uses the same names for the actions.
    QHash<QString, QWidget*> sheets;
    QHash<QString, QAction*> familyActions;
    reports::TRadioGroup* companyReportGB = nullptr;
    QGroupBox* firmSearchGB = nullptr;
    TDBLookupComboBox* firmsLookupCB = nullptr;
    QCheckBox* useShablonCB = nullptr;
    TDBLookupComboBox* shablonCB = nullptr;
    reports::TCategoryButtons* presets = nullptr;
    QHash<QString, QAction*> presetActions;

    QLineEdit* tovarGrpEdit = nullptr;
    QLineEdit* tovarCatEdit = nullptr;
    QLineEdit* oplataGrpCatEdit = nullptr;
    TRyDBComboTreeView* tovarGrpCombo = nullptr;
    TRyDBComboTreeView* tovarCatCombo = nullptr;
    TRyDBComboTreeView* oplataGrpCatCombo = nullptr;
    TDBLookupComboBox* tovarKindCB = nullptr;
    QComboBox* oplataLevelCB = nullptr;
    QComboBox* dogLevelCB = nullptr;
    QComboBox* schetLevelCB = nullptr;
    QComboBox* dogAddFieldCB = nullptr;
    QComboBox* schetAddFieldCB = nullptr;
    QComboBox* rashodAddFieldCB = nullptr;
    // The forms list uses the index of the chosen item as a position in its table of sort columns,
    // so the items must keep that table's order. The roll combos below are read by their text
    // instead.
    QComboBox* formaSortCB = nullptr;
    QComboBox* rollPeriodCB = nullptr;
    QComboBox* rollOrderCB = nullptr;
    QGroupBox* rollTypeGB = nullptr;
    // Can still be null when a roll configuration is edited, so it is tested before the tree is
    // refreshed.
    TGrpListTreeForm* rollTree = nullptr;
    reports::TRadioGroup* pdraftTypeRG = nullptr;
    reports::TRadioGroup* pdraftPrintedRG = nullptr;
    reports::TRadioGroup* nalogVersionGB = nullptr;
    QCheckBox* reestrNalogAdditCB = nullptr;

    QAction* showReport = nullptr;
    QAction* saveReport = nullptr;
    QAction* cancelReport = nullptr;
    QAction* editShablon = nullptr;
    QAction* selectAllMyFirm = nullptr;
    QAction* searchFirm = nullptr;
    QAction* helpReport = nullptr;
    QAction* helpSelected = nullptr;
    QAction* editRollConfig = nullptr;

    // The texts of the report variables.
    QString title, reportType, reportName, usersText, userName;
    bool hasOrders = false;
    // While this is set, a change of the goods method does not lay out the filter panels.
    bool restoring = false;
    bool closing = false;
    bool engineHooked = false;
    bool scrollHandlerInstalled = false;
    int openedPeriod = INT_MIN;
    int groupTreesPeriod = INT_MIN;
    // The settings of the families this version does not build, as read, for saving again.
    QHash<QString, QString> kept;
    // What the preset put into the date edits.
    QString date1Preset, date2Preset;
};
