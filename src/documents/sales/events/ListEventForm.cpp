/*
 * Shows the documents that meet a chosen kind of event, with a tree of kinds and a filter box on
 * the left and the list on the right. The filter values live in a one-row memory data set; the
 * tool buttons decide which of them count. A change of kind or of a pressed filter reaches the
 * data set's change handler, which picks the document table if needed and rebuilds the query and
 * the grid. The actions work on the current or selected rows of that grid and take their rights
 * from the document table in force. OpenList has to run before the window is of use, as it makes
 * the actions, the tree and the query.
 */
#include "documents/sales/events/ListEventForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/act/ListActForm.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/contract/ListDogForm.h"
#include "documents/sales/events/EventRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/offer/ListOfferForm.h"
#include "documents/sales/project/PlainDocLayout.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

// The columns of the document lists of the event tables.
QList<SalesListColumn> eventColumns(const QString& table)
{
    if (table == QLatin1String("DOG")) return TListDogForm::ContractColumns();
    if (table == QLatin1String("SCHET")) return TListSchetForm::InvoiceColumns();
    if (table == QLatin1String("OFFER")) return TListOfferForm::OfferColumns();
    if (table == QLatin1String("ACT")) return TListActForm::ActColumns();
    // Waybills take their columns from here, as does a table name that matches none of the tests
    // above.
    return {{"R_ACTIVE", "А", 10},
            {"R_DDATE", "Дата", 60},
            {"R_NUMBER", "Номер", 60},
            {"F_SNAME", "Фірма", 140},
            {"R_TOTAL", "Сума", 80},
            {"R_TYPETP_SNAME", "Тип", 60},
            {"R_STATETP_SNAME", "Стан", 60},
            {"R_ORDER_TEXT", "Замовлення", 200},
            {"R_STATUS", "Статус", 60},
            {"R_DOG_N", "Підлеглі - кількість (#)|Дог.", 50},
            {"R_SCHET_N", "Підлеглі - кількість (#)|Рах.", 50},
            {"R_NALOG_N", "Підлеглі - кількість (#)|Под.", 50},
            {"R_VYPISKA_N", "Підлеглі - кількість (#)|Вип.", 50},
            {"R_VOZVRATC_N", "Підлеглі - кількість (#)|Пов.", 50},
            {"U_SNAME", "Відповідальний К", 100},
            {"R_USERNAME", "Змінив", 70},
            {"R_CHNG_DDATE", "Змінено", 130},
            {"R_CRT_DDATE", "Створено", 130}};
}

QString eventCategory(const QString& table, const char* what)
{
    static const QHash<QString, QString> words{{QStringLiteral("DOG"), QStringLiteral("Dog")},
                                               {QStringLiteral("SCHET"), QStringLiteral("Schet")},
                                               {QStringLiteral("RASHOD"), QStringLiteral("Rashod")},
                                               {QStringLiteral("OFFER"), QStringLiteral("Offer")}};
    // The category is the table's word plus the given ending, so DOG with \"Type\" gives
    // \"DogType\". ACT has no word and yields an empty string, which AttachDocFilters takes as the
    // sign to disable the edit.
    const QString w = words.value(table);
    return w.isEmpty() ? QString() : w + QString::fromLatin1(what);
}

} // namespace

// State shared by the methods. The table follows the event kind through ChooseTable, while the
// query object is made once in OpenList and reopened by each BuildQuery; the panel and its host
// are replaced every time.
struct TListEventForm::Private {
    core::SettingsList settings;
    QString ident;
    QStringList paramNames, paramValues;
    data::MemDataSet filter;
    db::Query* query = nullptr;
    TDocListGridForm* panel = nullptr;
    TGrpListTreeForm* tree = nullptr;
    QWidget* treeHost = nullptr;
    QGroupBox* listBox = nullptr;
    QWidget* listHost = nullptr;
    QFormLayout* filterForm = nullptr;
    TDBEdit* dateEdit = nullptr;
    TDBLookupComboBox* myFirmBox = nullptr;
    TDBLookupComboBox* userBox = nullptr;
    QLineEdit* typeEdit = nullptr;
    QLineEdit* stateEdit = nullptr;
    QWidget* typeShown = nullptr;    // the edit or the tree in its row
    QWidget* stateShown = nullptr;
    QToolButton* dateButton = nullptr;
    QToolButton* myFirmButton = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* stateButton = nullptr;
    QToolButton* userButton = nullptr;
    QMenu* popup = nullptr;
    QMenu* menu = nullptr;
    QList<QAction*> actions;
    QString table;
    // Set at the end of OpenList. Until then the tree's scroll callback is ignored and SaveState
    // has nothing to write.
    bool opened = false;
    // True while ChooseTable clears the type and state, so that the change handler does not run a
    // query halfway through the switch.
    bool building = false;
    // Closing and destruction both call SaveState; this lets only the first one write.
    bool stateSaved = false;
};

TListEventForm::TListEventForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("ListEventForm"));
    setWindowTitle(QStringLiteral("Події"));
    auto* layout = new QHBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    d->treeHost = new QWidget(left);
    d->treeHost->setObjectName(QStringLiteral("EventTreeHost"));
    new QVBoxLayout(d->treeHost);
    leftLayout->addWidget(d->treeHost, 1);
    auto* filterBox = new QGroupBox(QStringLiteral("Фільтр"), left);
    filterBox->setObjectName(QStringLiteral("EventFilterGB"));
    d->filterForm = new QFormLayout(filterBox);
    leftLayout->addWidget(filterBox);
    // The button comes in by reference to a pointer, so the new button lands in the matching field
    // of the private state. Field and button sit in a nested row layout, which matters when
    // AttachDocFilters swaps the field later.
    const auto row = [this, filterBox](QWidget* field, QToolButton*& button, const QString& name) {
        button = new QToolButton(filterBox);
        button->setObjectName(name);
        auto* r = new QHBoxLayout;
        r->addWidget(field, 1);
        r->addWidget(button);
        d->filterForm->addRow(r);
    };
    d->dateEdit = new TDBEdit(filterBox);
    d->dateEdit->setObjectName(QStringLiteral("EventDateDBEdit"));
    row(d->dateEdit, d->dateButton, QStringLiteral("FDateBtn"));
    d->myFirmBox = new TDBLookupComboBox(filterBox);
    d->myFirmBox->setObjectName(QStringLiteral("EventMyFirmCB"));
    row(d->myFirmBox, d->myFirmButton, QStringLiteral("FMyFirmBtn"));
    d->typeEdit = new QLineEdit(filterBox);
    d->typeEdit->setObjectName(QStringLiteral("DocTypeDBEdit"));
    row(d->typeEdit, d->typeButton, QStringLiteral("FDocTypeBtn"));
    d->stateEdit = new QLineEdit(filterBox);
    d->stateEdit->setObjectName(QStringLiteral("DocStateDBEdit"));
    row(d->stateEdit, d->stateButton, QStringLiteral("FDocStateBtn"));
    d->userBox = new TDBLookupComboBox(filterBox);
    d->userBox->setObjectName(QStringLiteral("DocMasterUserCB"));
    row(d->userBox, d->userButton, QStringLiteral("FDocMasterUserBtn"));
    d->listBox = new QGroupBox(splitter);
    d->listBox->setObjectName(QStringLiteral("EventGB"));
    d->listBox->setFlat(true);
    new QVBoxLayout(d->listBox);
    splitter->addWidget(left);
    splitter->addWidget(d->listBox);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 700});

    d->filter.setObjectName(QStringLiteral("FilterCDS"));
    // These names are the contract between the editors, the change handler and BuildQuery: a field
    // renamed here has to be renamed in each of them, because they look it up by text.
    d->filter.setFieldDefs({data::FieldDef{QStringLiteral("EventTypeId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("EventMyFirmId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("EventDate1"), data::FieldKind::DateTime},
                            data::FieldDef{QStringLiteral("DocTypeId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("DocStateId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("DocMasterUserId"), data::FieldKind::Integer}});
    d->filter.createDataSet();
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("EventPopupMenu"));
    d->menu = new QMenu(QStringLiteral("Події"), this);
    d->menu->setObjectName(QStringLiteral("EventMainMenu"));
    setProperty("mergedMenu", QVariant::fromValue<QObject*>(d->menu));
    // Both menus refresh the actions just before they appear, so their state fits the selection of
    // that moment.
    connect(d->popup, &QMenu::aboutToShow, this, &TListEventForm::UpdateActions);
    connect(d->menu, &QMenu::aboutToShow, this, &TListEventForm::UpdateActions);
}

TListEventForm::~TListEventForm() { SaveState(); }

data::MemDataSet* TListEventForm::FilterCDS() const { return &d->filter; }
db::Query* TListEventForm::ListQuery() const { return d->query; }
TDocListGridForm* TListEventForm::Panel() const { return d->panel; }
QString TListEventForm::CurrentTable() const { return d->table; }
void TListEventForm::UpdateActions() { core::UpdateActions(d->actions); }

// Returns null for an unknown name. The menu loop in CreateActions passes the result on without a
// test, so its names have to match those given to add.
QAction* TListEventForm::FindAction(const QString& name) const
{
    for (QAction* a : d->actions)
        if (a->objectName() == name) return a;
    return nullptr;
}

void TListEventForm::CreateActions()
{
    using namespace core;
    // The panel is null until the first query is built, hence the zero.
    const auto selected = [this] { return d->panel ? d->panel->SelectedCount() : 0; };
    const auto add = [this, selected](const char* name, const char* caption, const char* shortcut, unsigned kinds,
                                      std::function<void()> run, std::function<bool()> extra = {}) {
        auto* a = core::NewWindowAction(this, name, caption, nullptr, shortcut);
        addAction(a);
        core::SetActionUpdate(a, [this, kinds, selected, extra = std::move(extra)] {
            // Two conditions have to hold: the right for this kind of action on the current
            // document table with the present selection count, then the action's own test if it
            // has one. With no table chosen the action is off, so the tests behind it can rely on
            // a table.
            if (d->table.isEmpty() || !D1->CheckActionRight(d->table, selected(), kinds)) return false;
            return !extra || extra();
        });
        core::SetActionExecute(a, [this, run = std::move(run)] {
            run();
            UpdateActions();
        });
        d->actions << a;
        return a;
    };
    const auto hasRow = [this] { return d->query && d->query->isOpen() && !d->query->isEmpty(); };
    add("EditEventAction", "Відкрити документ", "Ctrl+O", akEdit,
        [this] {
            // The key column depends on the event kind, for example D_KEY_ID for contracts and
            // OF_KEY_ID for offers. It is checked against the open query before the field is read,
            // so an unknown kind or a missing column ends the action quietly.
            const events::EventKind* k = events::EventKindOf(d->filter.asInteger(QStringLiteral("EventTypeId")));
            const QString keyColumn = k ? QString::fromLatin1(k->keyColumn) : QString();
            if (keyColumn.isEmpty() || d->query->fieldIndex(keyColumn) < 0) return;
            const int key = d->query->field(keyColumn).asInteger();
            framework::OpenEditorOfTable(d->table, d->query, key, d->settings);
        },
        [this, hasRow] { return hasRow() && !framework::EditorOfTable(d->table).isEmpty(); });
    add("FirmEventAction", "Картка фірми", "Ctrl+K", akOpen,
        [this] { D2->OpenFirmCard(d->query->field(QStringLiteral("F_KEY_ID")).asString(), d->settings); },
        [hasRow] {
            // The common check in add covers only the document table, so the right to open FIRM is
            // asked for here as well.
            return hasRow() && framework::HasEditor(QStringLiteral("TFirmForm")) &&
                   D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen);
        });
    add("PrintEventAction", "Друк картки фірми", "Ctrl+P", akOpen, [this] { PrintFirmCards(); },
        [hasRow] { return hasRow() && TD1::HasPrintDialog(); });
    add("RefreshEventAction", "Обновити запит", "Ctrl+R", akRefresh, [this] { BuildQuery(); });
    add("MessageEventAction", "До розсилки", "Ctrl+M", akOpen,
        [this] {
            const events::EventKind* k = events::EventKindOf(d->filter.asInteger(QStringLiteral("EventTypeId")));
            if (!k) return;
            const QString p = QString::fromLatin1(k->prefix);
            // Firm, number and date columns are made from the prefix of the kind: S_ gives S_F_ID,
            // S_NUMBER and S_DDATE. The caption of the selected tree node goes along as the first
            // argument.
            D2->AddToMailing(d->tree ? d->tree->SelectedName() : QString(), d->table, QString::fromLatin1(k->keyColumn),
                             d->panel->GetSelectedKeys(QString::fromLatin1(k->keyColumn)), p + QStringLiteral("F_ID"),
                             p + QStringLiteral("NUMBER"), p + QStringLiteral("DDATE"), d->settings);
        },
        [hasRow] { return hasRow() && TD2::CanPickMailing(); });
    add("GSelectAllEventAction", "Вибрати всі", "Ctrl+A", akOpen, [this] {
        if (d->panel) d->panel->SelectAllRows();
    });
    add("ExportEventAction", "Експорт списку", "Ctrl+E", akExport,
        [this] { D1->ExportListGrid(d->panel, d->table, d->settings); }, [] { return TD1::HasExportDialog(); });
    const auto filterAction = [&](const char* name, const char* caption, QToolButton* button,
                                  std::function<bool()> chosen) {
        // The filter's action reruns the query, and its own test asks for a value in the filter
        // field. As the button's default action it also drives the button's checked state, which
        // is what BuildQuery reads.
        QAction* a = add(name, caption, nullptr, akFilter, [this] { BuildQuery(); }, std::move(chosen));
        a->setCheckable(true);
        button->setDefaultAction(a);
    };
    add("FTypeEventAction", "Тип", nullptr, akFilter,
        [this] {
            // The table has to be settled first, because BuildQuery takes its columns and the type
            // and state filters from what ChooseTable leaves behind.
            ChooseTable(d->filter.asInteger(QStringLiteral("EventTypeId")));
            BuildQuery();
        },
        [this] { return d->filter.asInteger(QStringLiteral("EventTypeId")) != 0; });
    filterAction("FDateEventAction", "Термін", d->dateButton, [this] { return !d->filter.isNull(QStringLiteral("EventDate1")); });
    filterAction("FMyFirmEventAction", "НФ", d->myFirmButton,
                 [this] { return d->filter.asInteger(QStringLiteral("EventMyFirmId")) != 0; });
    filterAction("FDocTypeEventAction", "По типу", d->typeButton,
                 [this] { return d->filter.asInteger(QStringLiteral("DocTypeId")) != 0; });
    filterAction("FDocStateEventAction", "По стану", d->stateButton,
                 [this] { return d->filter.asInteger(QStringLiteral("DocStateId")) != 0; });
    filterAction("FDocMasterUserEventAction", "По кор.", d->userButton,
                 [this] { return d->filter.asInteger(QStringLiteral("DocMasterUserId")) != 0; });
    // The popup and the main menu share the same action objects, so one update serves both.
    for (QMenu* m : {d->popup, d->menu}) {
        for (const char* n : {"EditEventAction", "FirmEventAction", "-", "PrintEventAction", "RefreshEventAction", "-",
                              "MessageEventAction", "GSelectAllEventAction", "ExportEventAction"}) {
            if (QLatin1String(n) == QLatin1String("-")) m->addSeparator();
            else m->addAction(FindAction(QString::fromLatin1(n)));
        }
    }
}

void TListEventForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                              const QStringList& paramValues, const QStringList&, const QStringList&,
                              const core::SettingsList& settings)
{
    d->settings = settings;
    d->ident = ident;
    d->paramNames = paramNames;
    d->paramValues = paramValues;
    setWindowTitle(caption);
    // The actions come before the restore: setDefaultAction copies the action's unchecked state to
    // its button and would wipe a restored one. They are made only once, so a repeated call adds
    // no second set.
    if (d->actions.isEmpty()) CreateActions();
    D1->RestoreFormState(ident, {this, &d->filter, d->dateButton, d->myFirmButton, d->typeButton, d->stateButton,
                                 d->userButton});
    // The filter is to hold a single row. A restored row is edited; only an empty data set gets a
    // new one.
    if (d->filter.isEmpty()) d->filter.append();
    else d->filter.edit();
    // The restored state is carried from the buttons to their actions. A tool button takes its
    // checked state again whenever its default action changes, so without this step the next
    // change would release a restored button.
    for (QToolButton* b : {d->dateButton, d->myFirmButton, d->typeButton, d->stateButton, d->userButton})
        if (b->defaultAction()) b->defaultAction()->setChecked(b->isChecked());
    // The own firms, the users and the date.
    auto firms = D1->NewQuery();
    firms->setSql(QStringLiteral("SELECT M_KEY_ID, M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:P ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID"));
    // Only the own firms of the current period are offered, the same period BuildQuery falls back
    // on when no firm is chosen.
    firms->setParam(QStringLiteral("P"), d->settings.value(QStringLiteral("PD_KEY_ID")).toInt());
    firms->open();
    d->myFirmBox->SetListTable(QStringLiteral("MY_FIRM"));
    d->myFirmBox->LoadList(*firms, QStringLiteral("M_KEY_ID"), QStringLiteral("M_SNAME"));
    d->myFirmBox->SetDataField(QStringLiteral("EventMyFirmId"));
    d->myFirmBox->SetDataSource(&d->filter);
    LoadUserBox(*d->userBox);
    d->userBox->SetDataField(QStringLiteral("DocMasterUserId"));
    d->userBox->SetDataSource(&d->filter);
    d->dateEdit->SetDataField(QStringLiteral("EventDate1"));
    d->dateEdit->SetDataSource(&d->filter);
    OnClick(d->dateEdit, [this] { D1->PickDateIntoField(d->filter, QStringLiteral("EventDate1")); });
    TD1::ApplyUserFilter(d->userBox, d->userButton, d->settings);

    // The tree of event kinds: its node's value is the kind's code.
    d->tree = new TGrpListTreeForm(this);
    TGrpTreeSetup setup;
    // The statement takes the node given by TP_KEY_ID and the nodes of the category that belong to
    // the user or the period, leaving out those whose value is -1. Its parameters are the names
    // and values handed to OpenList.
    setup.sql = QStringLiteral(
        "SELECT TP.* FROM TYPES TP WHERE ((TP.TP_KEY_ID=:TP_KEY_ID) OR ((TP.TP_CATEGORY=:TP_CATEGORY) AND "
        "(TP.TP_VALUE_INTEGER<>-1) AND ((TP.TP_USER_ID=:TP_USER_ID) OR (TP.TP_PERIOD_ID=:TP_PERIOD_ID)))) "
        "ORDER BY TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");
    setup.paramNames = paramNames;
    setup.paramValues = paramValues;
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.onScrollColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.settings = &d->settings;
    setup.onScroll = [this](const QString& code) {
        // A selection reported while the tree is being filled is dropped, since the query and the
        // change handler do not exist yet. Afterwards each scroll passes its code to SetEventType.
        if (d->opened) SetEventType(code.toInt());
    };
    d->tree->SetupGroupTree(d->treeHost, setup);
    d->tree->SetEditContext(QStringLiteral("EventType"), QStringLiteral("Тип договору"), QString(), QString(),
                            d->settings.value(QStringLiteral("PD_KEY_ID")));
    // Defaults.
    if (d->filter.asInteger(QStringLiteral("EventTypeId")) == 0 && d->tree->HasSelection())
        d->filter.setValue(QStringLiteral("EventTypeId"), d->tree->SelectedText().toInt());
    // The defaults fill only what the restored state left empty: the kind from the selected node,
    // the date from today and the firm from the settings. The own firm counts in the query only
    // while its button is pressed.
    if (d->filter.isNull(QStringLiteral("EventDate1")))
        d->filter.setValue(QStringLiteral("EventDate1"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    if (d->filter.asInteger(QStringLiteral("EventMyFirmId")) == 0)
        d->filter.setValue(QStringLiteral("EventMyFirmId"), d->settings.value(QStringLiteral("M_KEY_ID")).toInt());
    d->filter.post();
    d->query = D1->CreateQuery(this, QStringLiteral("EventDS"));
    // The table is chosen before the handler below is connected, so none of the changes made while
    // opening runs a query; the BuildQuery at the end does it once.
    ChooseTable(d->filter.asInteger(QStringLiteral("EventTypeId")));
    connect(&d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (d->building) return;
        // A value whose button is up does not take part in the query, so changing it needs no
        // rebuild. Entering a date with the date button released, for instance, only refreshes the
        // actions.
        const auto down = [](QToolButton* b) { return b->isChecked(); };
        if (field == QLatin1String("EventTypeId")) {
            ChooseTable(d->filter.asInteger(field));
            BuildQuery();
        } else if ((field == QLatin1String("EventDate1") && down(d->dateButton)) ||
                   (field == QLatin1String("EventMyFirmId") && down(d->myFirmButton)) ||
                   (field == QLatin1String("DocTypeId") && down(d->typeButton)) ||
                   (field == QLatin1String("DocStateId") && down(d->stateButton)) ||
                   (field == QLatin1String("DocMasterUserId") && down(d->userButton))) {
            BuildQuery();
        }
        UpdateActions();
    });
    d->opened = true;
    BuildQuery();
    UpdateActions();
}

// Only stores the code. The change handler connected in OpenList sees the field and then chooses
// the table and rebuilds the list, so a caller need not do either.
void TListEventForm::SetEventType(int code)
{
    if (d->filter.state() == data::MemDataSet::State::Browse) d->filter.edit();
    d->filter.setValue(QStringLiteral("EventTypeId"), code);
    d->filter.post();
}

void TListEventForm::ChooseTable(int code)
{
    const events::EventKind* kind = events::EventKindOf(code);
    if (!kind) return;   // another code keeps the table chosen before
    const QString table = QString::fromLatin1(kind->table);
    // Types and states belong to one table's categories, so they are cleared when the table
    // changes. Going from -2201 to -2202 stays within DOG and keeps the entered values; going on
    // to -2205 moves to SCHET and empties them.
    if (table != d->table) {
        d->building = true;
        if (d->filter.state() == data::MemDataSet::State::Browse) d->filter.edit();
        d->filter.setValue(QStringLiteral("DocTypeId"), QVariant());
        d->filter.setValue(QStringLiteral("DocStateId"), QVariant());
        d->filter.post();
        d->building = false;
        // AttachDocFilters reads the table to find its categories, so the new name has to be in
        // place before the call.
        d->table = table;
        AttachDocFilters();
    }
    // The document filters are released for every known code, even when the table stays the same.
    // The date and own firm buttons keep their state, as those filters apply to all the kinds.
    for (QToolButton* b : {d->typeButton, d->stateButton, d->userButton})
        if (b->defaultAction()) b->defaultAction()->setChecked(false);
}

void TListEventForm::AttachDocFilters()
{
    // Fresh edits for the categories of the table (acts have none). The tree of the table
    // before takes the edit's place in the row, so it is the one the fresh edit replaces.
    const auto replace = [this](QLineEdit*& edit, QWidget*& shown, const char* what, const char* field) {
        QWidget* box = edit->parentWidget();
        auto* fresh = new QLineEdit(box);
        fresh->setObjectName(edit->objectName());
        QWidget* old = shown ? shown : edit;
        // replaceWidget searches nested layouts too, so it finds the field inside its row of the
        // form. It hands back the layout item of the old widget, which the caller has to delete;
        // the widget itself is not deleted by that.
        if (QLayout* l = box->layout()) delete l->replaceWidget(old, fresh);
        // With a tree in the row there are two widgets to remove, the tree and the edit behind it.
        // Without one, old and edit are the same object, and the test prevents a double delete.
        if (old != edit) delete old;
        delete edit;
        edit = fresh;
        shown = fresh;
        // Shown now: the tree that replaces it takes over its visibility.
        fresh->setVisible(true);
        const QString category = eventCategory(d->table, what);
        edit->setEnabled(!category.isEmpty());
        if (!category.isEmpty())
            shown = D1->AttachTypeComboTree(edit, &d->filter, QString::fromLatin1(field), category,
                                            d->settings.value(QStringLiteral("PD_KEY_ID")));
    };
    replace(d->typeEdit, d->typeShown, "Type", "DocTypeId");
    replace(d->stateEdit, d->stateShown, "State", "DocStateId");
}

// Reads the filter row and the pressed buttons, reopens the query and puts a new grid over it.
// Without a query or a table it does nothing, so it may be called early.
void TListEventForm::BuildQuery()
{
    if (!d->query || d->table.isEmpty()) return;
    const int code = d->filter.asInteger(QStringLiteral("EventTypeId"));
    events::EventFilter f;
    // With "Термін" released the event is today, whatever date is entered.
    f.eventDate = d->dateButton->isChecked() && !d->filter.isNull(QStringLiteral("EventDate1"))
                      ? d->filter.value(QStringLiteral("EventDate1")).toDateTime().date()
                      : QDate::currentDate();
    f.periodKey = d->settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    // Left at 0 while the button is up, which makes the rules use the whole period. The type,
    // state and user below work alike: 0 means no restriction.
    if (d->myFirmButton->isChecked()) f.myFirmKey = d->filter.asInteger(QStringLiteral("EventMyFirmId"));
    f.startDate = core::ShortDateFromText(d->settings.value(QStringLiteral("Інтерфейс: початкова дата відображення")));
    if (d->typeButton->isChecked()) f.docType = d->filter.asInteger(QStringLiteral("DocTypeId"));
    if (d->stateButton->isChecked()) f.docState = d->filter.asInteger(QStringLiteral("DocStateId"));
    if (d->userButton->isChecked()) f.masterUser = d->filter.asInteger(QStringLiteral("DocMasterUserId"));
    events::EventQuery q;
    // A code of none of the ten kinds leaves the list as it stands.
    if (!events::BuildEventQuery(code, f, q)) return;
    // The same query object is reopened, so pointers to it held elsewhere stay good. Values and
    // names go over as the rules paired them.
    D1->OpenQuerySqlVar(*d->query, q.sql, true, {}, {}, 0, QString(), q.values, q.names);
    QStringList fields, captions;
    TIntArr widths;
    for (const SalesListColumn& c : eventColumns(d->table)) {
        fields << QString::fromLatin1(c.field);
        captions << QString::fromUtf8(c.caption);
        widths << c.width;
    }
    // Columns differ from table to table, so the grid is built anew. The old panel goes before the
    // host widget it was set up in, and its signal connections vanish with it, which is why the
    // new panel is connected again below.
    delete d->panel;
    delete d->listHost;
    d->listHost = new QWidget(d->listBox);
    d->listBox->layout()->addWidget(d->listHost);
    d->panel = new TDocListGridForm(this);
    // Cutting the six characters of KEY_ID leaves the prefix: D_KEY_ID gives D_ and OF_KEY_ID
    // gives OF_, so the active column becomes D_ACTIVE or OF_ACTIVE.
    const QString p = q.keyColumn.left(q.keyColumn.size() - 6);
    d->panel->SetupListGrid(d->listHost, fields, captions, widths, d->popup, d->query, nullptr, nullptr, d->table,
                            q.keyColumn, p + QStringLiteral("ACTIVE"), true, QString(), true, &d->settings);
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TListEventForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TListEventForm::UpdateActions);
    UpdateActions();
}

// Prints the firms of the selected documents, not the documents themselves. With no keys it
// returns before the statement is made, since an empty IN list is not valid SQL.
void TListEventForm::PrintFirmCards()
{
    const QString keys = d->panel->GetSelectedKeys(QStringLiteral("F_KEY_ID"));
    if (keys.isEmpty()) return;
    QString sql = QStringLiteral("SELECT F.*, U.*, TP.* FROM FIRM_VIEW F LEFT JOIN USERS U ON (U.U_KEY_ID=F.F_MASTER_USER) "
                                 "LEFT JOIN TYPES TP ON (TP.TP_VALUE_INTEGER=F.F_TYPE) WHERE F.F_KEY_ID IN (FIRMF_KEY_ID) "
                                 "ORDER BY F_SNAME COLLATE WIN1251_UA, F_KEY_ID");
    // FIRMF_KEY_ID is a mark in the text, not a parameter, because one parameter cannot stand for
    // a list of keys. The keys pass through RequireKeyList before they become part of the
    // statement. A firm shared by several selected documents is not repeated by IN.
    sql.replace(QStringLiteral("FIRMF_KEY_ID"), RequireKeyList(keys));
    D1->PrintDocument(QStringLiteral("FIRM"), sql, core::TableCaption(QStringLiteral("FIRM")), QStringLiteral("F_KEY_ID"),
                      d->query->field(QStringLiteral("F_KEY_ID")).asInteger(), d->settings, QString(), false, true,
                      QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_MAIN_CONTACT, "
                                     "FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID"));
}

// Writes the same set of objects that OpenList restores, so the two lists have to be changed
// together. A window that was never opened has no identifier to save under and is skipped.
void TListEventForm::SaveState()
{
    if (d->stateSaved || !d->opened || !D1) return;
    // Set before the attempt, so a save that failed while closing is not tried again by the
    // destructor.
    d->stateSaved = true;
    try {
        D1->SaveFormState(d->ident, {this, &d->filter, d->dateButton, d->myFirmButton, d->typeButton, d->stateButton,
                                     d->userButton});
    } catch (const std::exception&) {
        // The window goes either way.
    }
}

void TListEventForm::closeEvent(QCloseEvent* event)
{
    SaveState();
    event->accept();
}

} // namespace sales
