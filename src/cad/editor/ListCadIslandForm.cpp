/*
 * Shows the islands of one plan in a list window, with actions on single rows and on groups of
 * rows. OpenList settles the plan and the period first, because the filter panel, the type tree
 * and the query parameters depend on them. The chosen type, state and user live in a one-row data
 * set, and BeforeOpenQuery turns that row and the two filter buttons into query parameters.
 * AfterOpen builds the type tree and then marks it loaded; until that mark is set ApplyFilters
 * does nothing.
 */
#include "cad/editor/ListCadIslandForm.h"

#include "cad/editor/CadListFilters.h"
#include "cad/editor/CadPrintExportForm.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "directories/common/DataSetEdit.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cad {

namespace {

// A row comes in by its own key, whatever the filters say, or by its plan together with all three
// filters. Each filter is a pair of parameters: with FILTER_FCI_STATE = -1 its condition holds for
// every row, with 0 the row must match :CI_STATE. TYPES is joined twice, for the captions of type
// and state, and CAD_FONT twice, for the two text styles. The key at the end of the sort order
// keeps islands of the same name in a fixed order.
const char kIslandListSql[] =
    "SELECT CI.*, CL.*, CT.*, CH.*, U.U_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS CI_STATETP_SNAME, "
    "CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_ISLAND CI  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=CI.CI_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON (CL.CL_KEY_ID=CI.CI_LAYOUT_ID)  LEFT JOIN CAD_TEMPLATE "
    "CT ON (CT.CT_KEY_ID=CI.CI_TEMPLATE_ID)  LEFT JOIN CAD_FONT CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT JOIN "
    "CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN CAD_HATCH CH ON (CH.CH_KEY_ID=CI.CI_HATCH_ID)  LEFT "
    "JOIN TYPES TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  WHERE "
    "(CI_KEY_ID=:CI_KEY_ID) or (( CI_LAYOUT_ID=:CL_KEY_ID)  AND ((ci.CI_TYPE=:CI_TYPE) OR (:FILTER_FCI_TYPE = -1))  "
    "AND ((ci.CI_STATE=:CI_STATE) OR (:FILTER_FCI_STATE = -1))  AND ((ci.CI_MASTER_USER=:CI_MASTER_USER) OR "
    "(:FILTER_FCI_MASTER_USER = -1)) ) ORDER BY CI_SNAME COLLATE WIN1251_UA, CI_KEY_ID";

// The inner count runs once for each type row and looks at the plan alone, so the state and user
// filters do not change the numbers in the tree. The type row with TP_VALUE_INTEGER = -1 counts
// the islands of every type.
const char kIslandTypeSql[] =
    "SELECT TP.* , (SELECT COUNT(CI.CI_KEY_ID) FROM CAD_ISLAND CI  WHERE ( (CI.CI_LAYOUT_ID=:CL_KEY_ID)  AND "
    "((CI.CI_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  ) ) AS TP_ISLAND_TYPE_N FROM TYPES TP  WHERE "
    "(TP.TP_KEY_ID=:TP_KEY_ID)  OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER BY "
    "TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

using directories::ListActionDef;
using namespace core;

// The name in the first column ties an entry to its handler: the constructor compares names, and
// an entry it does not know gets an empty handler.
const ListActionDef kIslandActions[] = {
    {"SelectIslandAction", "ВИБРАТИ", "Вибрати острів", nullptr, akSelect},
    {"NewIslandAction", "Новий острів", "Створити новий острів", "Ctrl+N", akNew},
    {"EditIslandAction", "Відкрити острів", "Відкрити вибраний острів для зміни", "Ctrl+O", akEdit},
    {"DeleteIslandAction", "Стерти острів", "Стерти вибраний острів", "Ctrl+Del", akDelete},
    {"PrintIslandAction", "Друк острову", "Надрукувати острів", "Ctrl+P", akPrint},
    {"FindIslandAction", "Розширений пошук", "Розширений пошук острову", "Ctrl+F", akFind},
    {"RefreshIslandAction", "Обновити", "Обновити з сервера таблицю островів", "Ctrl+R", akRefresh},
    {"ShowHistoryIslandAction", "Історія", "Показати історію змін острову", "Ctrl+H", akEdit},
    {"FTypeIslandAction", "По типу", "Фільтр по вибраному типу острову", nullptr, akFilter},
    {"FStateIslandAction", "По стану", "Фільтр по стану острову", nullptr, akFilter},
    {"FMasterUserIslandAction", "По кор.", "Фільтр по користувачу, відповідальному за острів", nullptr, akFilter},
    {"ExportIslandAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E", akExport},
};

// The group submenu "Виконати".
const ListActionDef kIslandGroupActions[] = {
    {"GSelectAllIslandAction", "Вибрати всі", nullptr, "Ctrl+A", akGroupChange},
    {"GTypeIslandAction", "Змінити тип", "Встановити один тип для вибраних островів", nullptr, akGroupChange},
    {"GStateIslandAction", "Змінити стан", "Встановити один стан для вибраних островів", nullptr, akGroupChange},
    {"GMasterUserIslandAction", "Змінити користувача", "Встановити одного користувача для вибраних островів", nullptr,
     akGroupChange},
};

// The selected keys as a list of integers, nothing else.
QString IslandKeyList(const QString& keys)
{
    // Each part is read as an int and written out again, so "5, 7,x,5" becomes "5,7": the blank
    // goes, "x" is no number and the second 5 is a duplicate. Input without a number gives an
    // empty string, on which GroupChange stops.
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = part.trimmed().toInt(&ok);
        if (ok && !out.contains(QString::number(k))) out << QString::number(k);
    }
    return out.join(QLatin1Char(','));
}

} // namespace

TListCadIslandForm::TListCadIslandForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListCadIslandForm"), QStringLiteral("CAD_ISLAND"), QStringLiteral("CI_KEY_ID"),
                         parent)
{
    setObjectName(QStringLiteral("ListCadIslandForm"));
    setWindowTitle(QStringLiteral("CAD острови"));
    // The form is the parent, so Qt deletes the data set with it.
    m_filter = new data::MemDataSet(this);
    m_filter->setObjectName(QStringLiteral("FilterCDS"));
    m_filter->setFieldDefs({{QStringLiteral("TypeId"), data::FieldKind::Integer},
                            {QStringLiteral("StateId"), data::FieldKind::Integer},
                            {QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    m_filter->createDataSet();
    // The three filter values live in this one row; it is posted at once, so that FilterValue and
    // SetFilterValue have a row to work on.
    m_filter->append();
    m_filter->post();
    SetListSql(QString::fromLatin1(kIslandListSql), QStringLiteral("CadIslandDS"));
    // Field, caption and width. CI_TYPETP_SNAME and CI_STATETP_SNAME are the aliases that
    // kIslandListSql gives to the captions joined from TYPES.
    SetColumns({{"CI_SNAME", "Назва", 140},
                {"CI_TYPETP_SNAME", "Тип", 100},
                {"CI_STATETP_SNAME", "Стан", 100},
                {"CI_AREA", "Площа", 60},
                {"CL_SNAME", "Схема", 100},
                {"CT_SNAME", "Шаблон", 100},
                {"CH_SNAME", "Штриховка", 100},
                {"CI_USERNAME", "Змінив", 70},
                {"CI_CHNG_DDATE", "Змінено", 130},
                {"CI_CRT_DDATE", "Створено", 130}});
    for (const ListActionDef& def : kIslandActions) {
        // The empty handler stands until one of the branches below replaces it; extra stays unset
        // for actions that need no further condition.
        std::function<void()> run = [] {};
        std::function<bool()> extra;
        if (qstrcmp(def.name, "SelectIslandAction") == 0) run = [this] { SelectCurrent(); };
        else if (qstrcmp(def.name, "NewIslandAction") == 0)
            run = [this] {
                // A new island needs a plan to belong to, so without one the editor is not opened.
                if (!m_plan || !D2 || !TD2::CheckMyFirmReady(Settings())) return;
                core::SettingsList s = Settings();
                // The plan key goes into a local list of settings, so the settings of the window
                // itself stay as they were.
                s.setValue(QStringLiteral("CL_KEY_ID"), QString::number(m_plan));
                framework::OpenEditor(QStringLiteral("TCadIslandForm"), ListQuery(), 0, s);
            };
        else if (qstrcmp(def.name, "EditIslandAction") == 0)
            run = [this] {
                // Key 0 is what the "new" action passes to the same editor, so without a current
                // row nothing may be opened here.
                if (const int key = CurrentKey())
                    framework::OpenEditor(QStringLiteral("TCadIslandForm"), ListQuery(), key, Settings());
            };
        else if (qstrcmp(def.name, "DeleteIslandAction") == 0)
            run = [this] {
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CI_KEY_ID"));
                if (!keys.isEmpty() && D2) D2->DeleteCadIslands(keys, ListQuery(), Settings());
            };
        else if (qstrcmp(def.name, "FindIslandAction") == 0)
            run = [this] {
                if (D2) D2->ShowAdvancedSearch(QStringLiteral("CAD_ISLAND"), ListQuery(), Panel(), Settings());
            };
        else if (qstrcmp(def.name, "RefreshIslandAction") == 0) run = [this] { RefreshList(); };
        else if (qstrcmp(def.name, "ShowHistoryIslandAction") == 0)
            run = [this] {
                if (const int key = CurrentKey(); key && D2) D2->ShowDocHistory(QStringLiteral("CAD_ISLAND"), key, Settings());
            };
        else if (qstrcmp(def.name, "ExportIslandAction") == 0) run = [this] { ExportList(); };
        else if (QByteArray(def.name).startsWith("F") && QByteArray(def.name).endsWith("IslandAction") &&
                 qstrcmp(def.name, "FindIslandAction") != 0)
            run = [this] { ApplyFilters(); };
        // The filter actions are available once a value is chosen. The all-rows node -1 passes
        // this test too, though BeforeOpenQuery does not filter by it.
        if (qstrcmp(def.name, "FTypeIslandAction") == 0)
            extra = [this] { return FilterValue(QStringLiteral("TypeId")) != 0; };
        if (qstrcmp(def.name, "FStateIslandAction") == 0)
            extra = [this] { return FilterValue(QStringLiteral("StateId")) != 0; };
        if (qstrcmp(def.name, "FMasterUserIslandAction") == 0)
            extra = [this] { return FilterValue(QStringLiteral("MasterUserId")) != 0; };
        else if (qstrcmp(def.name, "PrintIslandAction") == 0)
            run = [this] {
                // Printing works on the selected rows, one or many. The table name goes along with
                // the keys because the same chooser also serves the stands.
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CI_KEY_ID"));
                if (keys.isEmpty()) return;
                TCadPrintExportForm chooser(this);
                chooser.OpenChooser(keys, Settings(), QStringLiteral("CAD_ISLAND"));
                core::execModal(chooser);
            };
        QAction* a = AddAction(def, run, extra);
        // Only these two filters have an on and off state, which BeforeOpenQuery reads. The type
        // needs none: it filters as soon as a type is chosen in the tree.
        if (qstrcmp(def.name, "FStateIslandAction") == 0 || qstrcmp(def.name, "FMasterUserIslandAction") == 0)
            a->setCheckable(true);
        // The select action is handed to the base form and starts out hidden.
        if (qstrcmp(def.name, "SelectIslandAction") == 0) {
            SetSelectAction(a);
            a->setVisible(false);
        }
    }
    auto* group = new QMenu(QStringLiteral("Виконати"), this);
    group->setObjectName(QStringLiteral("GroupMenu"));
    for (const ListActionDef& def : kIslandGroupActions) {
        // The last branch takes whatever is not named before it, so a new entry in
        // kIslandGroupActions needs a branch of its own or it would change the responsible user.
        std::function<void()> run;
        if (qstrcmp(def.name, "GSelectAllIslandAction") == 0) run = [this] { Panel()->SelectAllRows(); };
        else if (qstrcmp(def.name, "GTypeIslandAction") == 0) run = [this] { GroupChange(QStringLiteral("CI_TYPE")); };
        else if (qstrcmp(def.name, "GStateIslandAction") == 0) run = [this] { GroupChange(QStringLiteral("CI_STATE")); };
        else run = [this] { GroupChange(QStringLiteral("CI_MASTER_USER")); };
        group->addAction(AddSubAction(def, run));
    }
    // The selection may have changed since the last update, so the actions are brought up to date
    // just before the submenu shows.
    connect(group, &QMenu::aboutToShow, this, &TListCadIslandForm::UpdateActions);
    PopupMenu()->addMenu(group);
    WindowMenu()->addMenu(group);
    // This has to follow the loop above, which creates the action that is looked up here.
    SetEditAction(FindAction("EditIslandAction"));
}

// Gives 0 for "nothing chosen", both when there is no row and when the value does not convert to a
// number.
int TListCadIslandForm::FilterValue(const QString& field) const
{
    return m_filter->isEmpty() ? 0 : m_filter->value(field).toInt();
}

// Writes one filter value and posts the row at once. An unchanged value returns early, so setting
// the same type again causes no edit.
void TListCadIslandForm::SetFilterValue(const QString& field, const QVariant& value)
{
    if (m_filter->value(field) == value) return;
    directories::EditRow(*m_filter);
    m_filter->setValue(field, value);
    m_filter->post();
}

QList<QObject*> TListCadIslandForm::StateComponents() const
{
    // The filter row and the two checkable buttons: together they are what BeforeOpenQuery reads
    // besides the plan.
    return {m_filter, FindAction("FStateIslandAction"), FindAction("FMasterUserIslandAction")};
}

void TListCadIslandForm::ApplyFilters()
{
    // While the window is still being built the filter values may already change; reloading waits
    // until AfterOpen has set the mark.
    if (!m_treeLoaded || !ListQuery()) return;
    // The parameters are set before the reload, so that it runs with the new filters. The actions
    // follow last, since their conditions read the same values.
    BeforeOpenQuery(*ListQuery());
    RefreshList();
    UpdateActions();
}

// Sets one column to one value for all selected islands. The user is picked from a query, the type
// or state from a category of TYPES within the period of the window.
void TListCadIslandForm::GroupChange(const QString& column)
{
    const QString keys = IslandKeyList(Panel()->GetSelectedKeys(QStringLiteral("CI_KEY_ID")));
    if (keys.isEmpty() || !D2) return;
    // The value of the current row goes along as the present one, also when the selected rows
    // differ.
    const QString current = ListQuery()->field(column).asString();
    bool changed = false;
    if (column == QLatin1String("CI_MASTER_USER")) {
        // Users whose group is empty or 0 are offered. The query must stay alive during the call
        // below, which gets a bare pointer to it.
        auto users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                     "U_SNAME COLLATE WIN1251_UA"));
        users->open();
        changed = D2->GroupChangeParam(QStringLiteral("CAD_ISLAND"), QStringLiteral("CI_KEY_ID"), keys, column, current,
                                       core::FieldCaption(column), 0, users.get(), QString(), QString(),
                                       QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    } else {
        // The category follows the column: CI_TYPE takes "CadIslandType", CI_STATE takes
        // "CadIslandState".
        changed = D2->GroupChangeParam(
            QStringLiteral("CAD_ISLAND"), QStringLiteral("CI_KEY_ID"), keys, column, current, core::FieldCaption(column), 1,
            nullptr, column == QLatin1String("CI_TYPE") ? QStringLiteral("CadIslandType") : QStringLiteral("CadIslandState"),
            QString::number(m_period), QString(), QString());
    }
    // Without a change the list keeps its rows and is not read again.
    if (changed) RefreshList();
}

// Builds the side panel and keeps its controls: BuildTypeTree fills the type box, OpenList sets
// the user. It runs before the list opens, so the last callback tests for an open query and stays
// quiet until then.
void TListCadIslandForm::CreateFilterPanel()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр островів"));
    const CadFilterPanel panel = MakeCadFilterPanel(
        side, {"Тип острову", "Island", "CadIslandState"}, FindAction("FStateIslandAction"),
        FindAction("FMasterUserIslandAction"), m_period, m_filter, this,
        [this] { UpdateActions(); },
        [this] {
            if (ListQuery() && ListQuery()->isOpen()) ApplyFilters();
        });
    m_typeBox = panel.typeBox;
    m_stateCombo = panel.stateCombo;
    m_userCombo = panel.userCombo;
}

// The mark comes after the tree, so that a type set while the tree is first built does not reload
// the list.
void TListCadIslandForm::AfterOpen()
{
    BuildTypeTree();
    m_treeLoaded = true;
}

void TListCadIslandForm::BuildTypeTree()
{
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kIslandTypeSql);
    setup.paramNames = {QStringLiteral("CL_KEY_ID")};
    // The plan is given directly as the parameter of the counts, so no list query is passed on to
    // the tree below.
    setup.paramValues = {QString::number(m_plan)};
    m_typeTree = MakeCadTypeTree(
        m_typeBox, {"CadIslandType", "TP_ISLAND_TYPE_N", "CAD_ISLAND", "CI_TYPE"}, setup, m_period, nullptr, {},
        FilterValue(QStringLiteral("TypeId")), &Settings(), [this] { return FilterValue(QStringLiteral("TypeId")); },
        [this](int type) { SetFilterValue(QStringLiteral("TypeId"), type); });
}

// Searches the children of the form by object name and gives null when there is none.
QAction* TListCadIslandForm::FindAction(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// Fills the parameters of kIslandListSql from the current choice. With state 5 and its button
// down, FILTER_FCI_STATE becomes 0 and CI_STATE 5; with the button up the first becomes -1 and
// CI_STATE keeps its old value, which then has no effect.
void TListCadIslandForm::BeforeOpenQuery(db::Query& query)
{
    // The list keeps to its plan for the whole life of the window. A type other than the
    // all-rows node filters at once; a state or user while its button is down.
    if (query.hasParam(QStringLiteral("CL_KEY_ID"))) query.setParam(QStringLiteral("CL_KEY_ID"), m_plan);
    // Each parameter is set only where the query has it, so SQL without these names passes through
    // unchanged.
    const auto filter = [&](const char* column, bool on, int value) {
        const QString name = QString::fromLatin1(column);
        if (query.hasParam(QStringLiteral("FILTER_F") + name))
            query.setParam(QStringLiteral("FILTER_F") + name, on ? 0 : -1);
        if (on && query.hasParam(name)) query.setParam(name, value);
    };
    const int type = FilterValue(QStringLiteral("TypeId"));
    const int state = FilterValue(QStringLiteral("StateId"));
    const int user = FilterValue(QStringLiteral("MasterUserId"));
    QAction* fState = FindAction("FStateIslandAction");
    QAction* fUser = FindAction("FMasterUserIslandAction");
    filter("CI_TYPE", type != 0 && type != -1, type);
    filter("CI_STATE", fState && fState->isChecked() && state != 0, state);
    filter("CI_MASTER_USER", fUser && fUser->isChecked() && user != 0, user);
}

// Hides the OpenList of the base form, which it calls once plan, period and filter panel are
// ready. The user filter comes after that call, as it may reload an open list.
void TListCadIslandForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                  const QStringList& paramValues, const QStringList& presetNames,
                                  const QStringList& presetValues, const core::SettingsList& settings)
{
    m_plan = 0;
    // The presets are searched first and the first positive key wins. The index is checked against
    // the values as well, since the two lists may differ in length.
    for (const auto& [names, values] : {std::pair{&presetNames, &presetValues}, std::pair{&paramNames, &paramValues}}) {
        const int at = names->indexOf(QStringLiteral("CL_KEY_ID"));
        if (at >= 0 && at < values->size() && values->at(at).trimmed().toInt() > 0) {
            m_plan = values->at(at).trimmed().toInt();
            break;
        }
    }
    if (!m_plan) throw VedError(QStringLiteral("Не переданий параметр - код плану!"));
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    // Here a later entry wins over an earlier one, the reverse of the plan: a preset PD_KEY_ID of
    // 10 gives way to a TP_PERIOD_ID of 12 in the parameters. Without a positive entry the period
    // of the settings stays.
    for (const auto& [names, values] : {std::pair{&presetNames, &presetValues}, std::pair{&paramNames, &paramValues}})
        for (const char* name : {"PD_KEY_ID", "TP_PERIOD_ID"}) {
            const int at = names->indexOf(QLatin1String(name));
            if (at >= 0 && at < values->size() && values->at(at).trimmed().toInt() > 0)
                m_period = values->at(at).trimmed().toInt();
        }
    // The panel takes the period as an argument, so it can be built only now.
    CreateFilterPanel();
    // Shown as a window of its own (from the stand list), it carries its menu in a bar of its own.
    if (!qobject_cast<QMdiSubWindow*>(parentWidget()) && !findChild<QMenuBar*>()) {
        auto* bar = new QMenuBar(this);
        bar->setObjectName(QStringLiteral("IslandMenuBar"));
        bar->setNativeMenuBar(false);
        bar->addMenu(WindowMenu());
        layout()->setMenuBar(bar);
        // Room for the filters beside the name, type, state and area of the islands.
        resize(qMax(width(), 960), qMax(height(), 560));
    }
    // Opened without an identifier, the filters are kept under the window's own name.
    TDirectoryListForm::OpenList(ident.isEmpty() ? QStringLiteral("CAD острови") : ident,
                                 caption.isEmpty() ? QStringLiteral("CAD острови") : caption, paramNames, paramValues,
                                 presetNames, presetValues, settings);
    TD1::ApplyUserFilter(m_userCombo, findChild<QToolButton*>(QStringLiteral("IslandFilterMasterUserSB")), Settings());
    // A value still being edited is posted before the filters are read.
    if (m_filter->state() != data::MemDataSet::State::Browse) m_filter->post();
    // The list is already open at this point; with the user button down it is read again under
    // that filter.
    if (FindAction("FMasterUserIslandAction")->isChecked()) ApplyFilters();
}

} // namespace cad
