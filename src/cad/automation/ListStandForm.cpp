/*
 * Shows a filterable list of stands beside a panel with type, state and user filters and a grid of
 * the period's schemes. The constructor binds each entry of an action table to a lambda and makes
 * a one-record dataset for the filter choices; OpenList then builds the side panel and opens the
 * stand list through the base class. A filter choice goes into that dataset, whose change signal
 * leads to ApplyFilter, then BeforeOpenQuery, which turns the choices into query parameters. Group
 * operations take the selected rows as a comma-separated key list, cleaned to integers before it
 * is joined into SQL. Deleting is the longest path: schemes are locked, their drawings edited in a
 * CAD driver and stored again, and only then are the stand records removed.
 */
#include "cad/automation/ListStandForm.h"
#include "cad/editor/CadListFilters.h"

#include "cad/automation/StandGUpdateForm.h"
#include "cad/automation/StandPrintForm.h"

#include "cad/editor/CadLayoutData.h"
#include "core/data/ConstUnit.h"
#include "core/data/StandOutline.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "core/controls/DBControls.h"
#include "platform/data/MemDataSet.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace cad {

namespace {

// Each optional filter is a pair: a value parameter and a FILTER_F switch, where -1 makes the
// clause true for every row. The stand whose key equals :SC_KEY_ID comes through whatever the
// filters, date or deleted flag say, since that test is OR-ed outside the rest. MY_FIRM and PERIOD
// are inner joins, so a stand without them is not listed. The project is joined through TBL_SLAVE,
// so a stand linked to two projects gives two rows.
const char kStandListSql[] =
    "SELECT SC.*, ST.*, SL.*, HCH.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME, TP1.TP_SNAME AS SC_TYPETP_SNAME, TP2.TP_SNAME AS "
    "SC_STATETP_SNAME FROM STAND SC  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=SC.SC_F_ID)  INNER JOIN MY_FIRM MF ON "
    "(MF.M_KEY_ID=SC.SC_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON "
    "(U.U_KEY_ID=SC.SC_MASTER_USER)  LEFT JOIN STAND_LAYOUT SL ON (SL.SL_KEY_ID=SC.SC_LAYOUT_ID)  LEFT JOIN "
    "STAND_TEMPLATE ST ON (ST.ST_KEY_ID=SC.SC_TEMPLATE_ID)  LEFT JOIN STAND_HATCH HCH ON "
    "(HCH.HCH_KEY_ID=SC.SC_HATCH_ID)  LEFT JOIN TYPES TP1 ON (TP1.TP_KEY_ID=SC.SC_TYPE)  LEFT JOIN TYPES TP2 ON "
    "(TP2.TP_KEY_ID=SC.SC_STATE)  LEFT JOIN TBL_SLAVE TSP ON (TSP.TS_SLAVE_ID=SC.SC_KEY_ID AND "
    "TSP.TS_MASTER_TABLE='PROEKT' AND TSP.TS_SLAVE_TABLE='STAND' AND SC.SC_IS_DELETED=0)  LEFT JOIN PROEKT PK ON "
    "(PK.PK_KEY_ID = TSP.TS_MASTER_ID)  WHERE ( (SC.SC_KEY_ID=:SC_KEY_ID) OR ((((SC.SC_MF_ID=:M_KEY_ID) AND "
    "(SC.SC_DDATE>=:SC_DDATE)) OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (SC.SC_DDATE>=:SC_DDATE))  OR (SC.SC_KEY_ID IN "
    "(SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND "
    "TS.TS_SLAVE_TABLE='STAND'))  OR (SC.SC_F_ID=:F_KEY_ID))  AND ((SC.SC_TYPE=:SC_TYPE) OR (:FILTER_FSC_TYPE = -1))  "
    "AND ((SC.SC_STATE=:SC_STATE) OR (:FILTER_FSC_STATE = -1))  AND ((SC.SC_MASTER_USER=:SC_MASTER_USER) OR "
    "(:FILTER_FSC_MASTER_USER = -1))  AND (SC.SC_IS_DELETED=0)) )  ORDER BY SC_SNAME COLLATE WIN1251_UA, SC_KEY_ID DESC ";

// A scheme belongs to its master through either SL_MASTER_ID or SL_MASTER2_ID, with the same
// master table for both. OpenList gives both parameters the period key, so a scheme tied to the
// period in either way is listed.
const char kStandLayoutListSql[] =
    "SELECT * FROM STAND_LAYOUT WHERE (SL_KEY_ID=:SL_KEY_ID) or (( SL_MASTER_ID=:SL_MASTER_ID and "
    "SL_MASTER_TABLE=:SL_MASTER_TABLE) or ( SL_MASTER2_ID=:SL_MASTER2_ID and SL_MASTER_TABLE=:SL_MASTER_TABLE))  "
    "ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID DESC ";

// The stand types of the period with the count of the listed stands of each; the all-rows
// type (value -1) counts them all.
const char kStandTypeSql[] =
    "SELECT TP.* , (SELECT COUNT(SC.SC_KEY_ID) FROM STAND SC  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=SC.SC_MF_ID)  "
    "WHERE ( ((SC.SC_MF_ID=:M_KEY_ID) AND (SC.SC_DDATE>=:SC_DDATE))  OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND "
    "(SC.SC_DDATE>=:SC_DDATE))  OR (SC.SC_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID "
    "AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='STAND'))  OR (SC.SC_F_ID=:F_KEY_ID))  AND "
    "((SC.SC_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  AND (SC.SC_IS_DELETED=0))  AS TP_STAND_TYPE_N FROM TYPES TP "
    " WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER BY "
    "TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

using directories::ListActionDef;
using namespace core;

// The first column ties an entry to its branch in the constructor, which compares the names as
// text. A new entry needs a branch there too, or its action does nothing. The same names are used
// by FindAction, so renaming one means changing the table, the branch and those lookups together.
const ListActionDef kStandListActions[] = {
    {"SelectStandAction", "ВИБРАТИ", "Вибрати стенд", nullptr, akSelect},
    {"NewStandAction", "Новий стенд", "Створити новий стенд", "Ctrl+N", akNew},
    {"EditStandAction", "Відкрити стенд", "Відкрити вибраний стенд для зміни", "Ctrl+O", akEdit},
    {"DeleteStandAction", "Стерти стенд", "Стерти вибраний стенд", "Ctrl+Del", akDelete},
    {"PrintStandAction", "Друк стенду", "Надрукувати стенд", "Ctrl+P", akPrint},
    {"FindStandAction", "Розширений пошук", "Розширений пошук стенду", "Ctrl+F", akFind},
    {"FirmStandAction", "Картка фірми", "Відкрити картку фірми для даного стенду", "Ctrl+K", akEdit},
    {"RefreshStandAction", "Обновити", "Обновити з сервера таблицю стендів", "Ctrl+R", akRefresh},
    {"MessageStandAction", "Відправити по e-mail", "Відправити вибраний документ по e-mail", "Ctrl+M", akEdit},
    {"ShowHistoryStandAction", "Історія", "Показати історію змін стенду", "Ctrl+H", akEdit},
    {"ExportStandAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E", akExport},
    {"FTypeStandAction", "По типу", "Фільтр по вибраному типу проекту", nullptr, akFilter},
    {"FStateStandAction", "По стану", "Фільтр по стану проекту", nullptr, akFilter},
    {"FMasterUserStandAction", "По кор.", "Фільтр по користувачу, відповідальному за проект", nullptr, akFilter},
    {"GSelectAllStandAction", "Вибрати всі", nullptr, "Ctrl+A", akGroupChange},
    {"GTypeStandAction", "Змінити тип", "Встановити один тип для вибраних стендів", nullptr, akGroupChange},
    {"GStateStandAction", "Змінити стан", "Встановити один стан для вибраних стендів", nullptr, akGroupChange},
    {"GMasterUserStandAction", "Змінити користувача", "Встановити одного користувача для вибраних стендів", nullptr,
     akGroupChange},
    {"GSetAttribStandAction", "Обновити атрибути / штрих.", "Виконати оновлення атрибутів в схемах або заштрихувати",
     nullptr, akGroupChange},
    {"GSetNumberStandAction", "Обновити номери стендів", "Обновити номер для вибраних стендів", nullptr, akGroupChange},
    {"GSetProektNumberAction", "Встановити номер проекту", "Встановити номер головного проекту згідно стенду", nullptr,
     akGroupChange},
    {"GMessageStandAction", "До розсилки", "Вибрані документи включити до розсилки", nullptr, akGroupChange},
};

// Only integers reach SQL: "12, 7,x" is "12,7".
QList<int> standKeyList(const QString& keys)
{
    // Repeated keys are dropped and the first occurrence keeps its place: "7,3,7" gives 7, 3. Zero
    // and negative numbers are kept, as they are valid integers. Text without any number gives an
    // empty list, which the group operations treat as nothing to do.
    QList<int> out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = part.trimmed().toInt(&ok);
        // The ok flag is what tells a real 0 from a part that failed to convert, since toInt
        // returns 0 for both.
        if (ok && !out.contains(k)) out << k;
    }
    return out;
}

// An empty list gives an empty string, and "IN ()" is not valid SQL, so the callers that build a
// query test their list for emptiness first.
QString joinKeys(const QList<int>& keys)
{
    QStringList parts;
    for (int k : keys) parts << QString::number(k);
    return parts.join(QLatin1Char(','));
}

// Compares the characters, not the pointers: equal literals need not share an address.
bool actionNamed(const char* a, const char* b) { return qstrcmp(a, b) == 0; }

} // namespace

// Sets up what does not depend on the period: query text, columns, actions and the filter record.
// The period and the side panel come later in OpenList, so the lambdas made here reach members
// through this and read them only when they run.
TListStandForm::TListStandForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListStandForm"), QStringLiteral("STAND"), QStringLiteral("SC_KEY_ID"), parent)
{
    setObjectName(QStringLiteral("ListStandForm"));
    setWindowTitle(QStringLiteral("Стенди"));
    SetListSql(QString::fromLatin1(kStandListSql), QStringLiteral("StandDS"));
    // Each entry is a query field, its title and its width. The names must be ones the list query
    // returns, including the aliases SC_TYPETP_SNAME and SC_STATETP_SNAME it gives to the two
    // joins of TYPES.
    SetColumns({{"SC_ACTIVE", "А", 10},
                {"SC_DDATE", "Дата", 60},
                {"SC_NUMBER", "Номер", 60},
                {"F_SNAME", "Фірма", 140},
                {"SC_TYPETP_SNAME", "Тип", 100},
                {"SC_STATETP_SNAME", "Стан", 100},
                {"SC_SNAME", "Стенд", 100},
                {"SC_AREA", "Площа", 60},
                {"SL_SNAME", "Схема", 100},
                {"ST_SNAME", "Шаблон", 100},
                {"HCH_SNAME", "Штриховка", 100},
                {"U_SNAME", "Відповідальний К", 100},
                {"G_SNAME", "Ф-групи", 120},
                {"DICC_COUNTRY_UKR", "Ф-країна", 120},
                {"SC_USERNAME", "Змінив", 70},
                {"SC_CHNG_DDATE", "Змінено", 130},
                {"SC_CRT_DDATE", "Створено", 130}});
    // Copied by value into the lambdas that use it, as it goes out of scope with the constructor.
    // It looks the field up at the time of the call, so an action sees the row current when it is
    // run, not the one current when it was made.
    const auto field = [this](const char* name) { return ListQuery()->field(QLatin1String(name)); };
    for (const ListActionDef& def : kStandListActions) {
        // Both start afresh for each table entry. The run default is an empty function, so calling
        // it is harmless, while extra stays unset unless a branch has a further condition for
        // enabling the action.
        std::function<void()> run = [] {};
        std::function<bool()> extra;
        const char* n = def.name;
        if (actionNamed(n, "SelectStandAction")) {
            run = [this] { SelectCurrent(); };
        } else if (actionNamed(n, "RefreshStandAction")) {
            run = [this] { RefreshList(); };
        } else if (actionNamed(n, "ExportStandAction")) {
            run = [this] { ExportList(); };
        } else if (actionNamed(n, "GSelectAllStandAction")) {
            run = [this] { Panel()->SelectAllRows(); };
        } else if (actionNamed(n, "DeleteStandAction")) {
            // The selection is read at the moment of the click and passed on as text; DeleteStands
            // parses it again itself and so can be called with any key list.
            run = [this] { DeleteStands(SelectedStandKeys()); };
        } else if (actionNamed(n, "FindStandAction")) {
            run = [this] { D2->ShowAdvancedSearch(QStringLiteral("STAND"), ListQuery(), Panel(), Settings()); };
            extra = [] { return TD2::HasAdvancedSearch(); };
        } else if (actionNamed(n, "FirmStandAction")) {
            run = [this, field] { D2->OpenFirmCard(field("SC_F_ID").asString(), Settings()); };
            // The firm card needs both the editor registered under this name and the user's right
            // to open firms; without either the action is not offered.
            extra = [] {
                return framework::HasEditor(QStringLiteral("TFirmForm")) &&
                       D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen);
            };
        } else if (actionNamed(n, "MessageStandAction")) {
            run = [this, field] {
                D2->SendDocsByEmail(QStringLiteral("STAND"), CurrentKey(), field("SC_F_ID").asInteger(), false,
                                    Settings());
            };
        } else if (actionNamed(n, "ShowHistoryStandAction")) {
            run = [this] {
                if (CurrentKey()) D2->ShowDocHistory(QStringLiteral("STAND"), CurrentKey(), Settings());
            };
        } else if (actionNamed(n, "GTypeStandAction") || actionNamed(n, "GStateStandAction")) {
            // One branch serves two actions. The flag is captured by value because both it and the
            // table entry's loop variable are gone by the time the action runs.
            const bool type = actionNamed(n, "GTypeStandAction");
            run = [this, type] {
                const QString column = type ? QStringLiteral("SC_TYPE") : QStringLiteral("SC_STATE");
                // The list is read again only when the group change reports true. The current
                // row's value is passed along with the selected keys, and m_period is read here at
                // run time because OpenList sets it after the constructor.
                if (D2->GroupChangeParam(QStringLiteral("STAND"), QStringLiteral("SC_KEY_ID"), SelectedStandKeys(),
                                         column, ListQuery()->field(column).asString(),
                                         type ? QStringLiteral("Тип") : QStringLiteral("Стан"), 1, nullptr,
                                         type ? QStringLiteral("StandType") : QStringLiteral("StandState"),
                                         QString::number(m_period), QString(), QString()))
                    RefreshList();
            };
        } else if (actionNamed(n, "GMasterUserStandAction")) {
            run = [this] {
                if (D2->GroupChangeParam(QStringLiteral("STAND"), QStringLiteral("SC_KEY_ID"), SelectedStandKeys(),
                                         QStringLiteral("SC_MASTER_USER"),
                                         ListQuery()->field(QStringLiteral("SC_MASTER_USER")).asString(),
                                         QStringLiteral("Відповідальний"), 0, nullptr, QString(), QString(),
                                         QString(), QString()))
                    RefreshList();
            };
        } else if (actionNamed(n, "GSetNumberStandAction")) {
            run = [this] { SetStandNumbers(SelectedStandKeys()); };
        } else if (actionNamed(n, "GSetProektNumberAction")) {
            run = [this] { SetProjectNumbers(SelectedStandKeys()); };
            extra = [] {
                return D1->HasEditRight(QStringLiteral("PROEKT")) && D1->HasWriteRight(QStringLiteral("PROEKT"));
            };
        } else if (actionNamed(n, "GMessageStandAction")) {
            run = [this] {
                D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(QStringLiteral("STAND")) +
                                     core::ShortDateText(QDate::currentDate()),
                                 QStringLiteral("STAND"), QStringLiteral("SC_KEY_ID"), SelectedStandKeys(),
                                 QStringLiteral("SC_F_ID"), QStringLiteral("SC_SNAME"), QStringLiteral("SC_DDATE"),
                                 Settings());
            };
            extra = [] { return TD2::CanPickMailing(); };
        } else if (actionNamed(n, "NewStandAction")) {
            run = [this] {
                // The editor opens with key 0, there being no record yet. The refresh below is
                // outside the condition, so it happens even when the firm check fails and no
                // editor is opened.
                if (TD2::CheckMyFirmReady(Settings())) framework::OpenEditor(QStringLiteral("TStandForm"), ListQuery(), 0, Settings());
                RefreshList();
            };
        } else if (actionNamed(n, "EditStandAction")) {
            run = [this] {
                // The key is kept before the editor opens and handed to the refresh, so both work
                // on the same stand even if the list's current row moves meanwhile. With no
                // current row the editor is skipped.
                const int key = CurrentKey();
                if (key) D2->EditStand(ListQuery(), key, Settings());
                RefreshList(key);
            };
        } else if (actionNamed(n, "PrintStandAction")) {
            run = [this] {
                const QString keys = SelectedStandKeys();
                // The plans are printed for a list of stands, so an empty selection ends here
                // before a dialog is made.
                if (keys.isEmpty()) return;
                TStandPrintForm dialog(this);
                dialog.Setup(keys, Settings());
                core::execModal(dialog);
            };
        } else if (actionNamed(n, "GSetAttribStandAction")) {
            run = [this] { OpenGroupUpdate(); };
        } else if (actionNamed(n, "FTypeStandAction")) {
            run = [this] { ApplyFilter(); };
            // The null test covers the time before the filter record exists, since it is created
            // after this loop. A type of -1, the all-rows node, also counts as chosen here,
            // although BeforeOpenQuery does not filter by it.
            extra = [this] { return m_filter && m_filter->asInteger(QStringLiteral("TypeId")) != 0; };
        } else if (actionNamed(n, "FStateStandAction") || actionNamed(n, "FMasterUserStandAction")) {
            // This string hides the outer field lambda inside the branch. It is captured by value,
            // so each of the two actions watches its own column of the filter record.
            const QString field = actionNamed(n, "FStateStandAction") ? QStringLiteral("StateId") : QStringLiteral("MasterUserId");
            run = [this] { ApplyFilter(); };
            extra = [this, field] { return m_filter && m_filter->asInteger(field) != 0; };
        }
        QAction* a = AddAction(def, run, extra);
        // The plans are printed for every chosen stand, not only for one.
        if (actionNamed(n, "PrintStandAction"))
            core::SetActionRight(
                a, QStringLiteral("STAND"), akPrint, [] { return 1; },
                [this]() -> const db::Query* { return ListQuery(); },
                [this] { return Panel() && Panel()->SelectedCount() > 0; });
        // The type filter follows the tree's node; the state and user filters are buttons.
        if (n[0] == 'F' && !actionNamed(n, "FTypeStandAction")) a->setCheckable(true);
        // The choosing action starts hidden and is handed to the base class, which gets the
        // pointer through SetSelectAction.
        if (actionNamed(n, "SelectStandAction")) {
            SetSelectAction(a);
            a->setVisible(false);
        }
    }
    // Has to follow the loop, as FindAction can only find actions that were already added.
    SetEditAction(FindAction("EditStandAction"));
    // The filter choices live in a dataset so that the lookup controls can bind to them like to a
    // table. It must have exactly one record, which is why one is appended and posted at once:
    // everything else here edits or reads that current record. A column reading as 0 means that
    // nothing is chosen.
    m_filter = std::make_unique<data::MemDataSet>();
    m_filter->setFieldDefs({data::FieldDef{QStringLiteral("TypeId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("StateId"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    m_filter->createDataSet();
    m_filter->append();
    m_filter->post();
}

// The panel works over m_layouts, so it is deleted here, in the destructor body, while the members
// and the other child objects still exist. Deleting a child takes it off its parent's list, so it
// is not deleted twice. If OpenList was not called the pointer must still be null, which delete
// accepts.
TListStandForm::~TListStandForm() { delete m_layoutPanel; }

// Searches all descendants by object name, so it finds scheme actions as well as stand actions.
// The result is null for an unknown name, and the callers here do not test for it.
QAction* TListStandForm::FindAction(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// The key comes from the query's current record, which the scheme grid moves. 0 stands for no
// scheme at all: the query not yet made, closed or empty. The scheme actions use that 0 to disable
// themselves.
int TListStandForm::CurrentLayoutKey() const
{
    if (!m_layouts || !m_layouts->isOpen() || m_layouts->isEmpty()) return 0;
    return m_layouts->field(QStringLiteral("SL_KEY_ID")).asInteger();
}

// Passing the panel's text through the parser and back removes blanks, duplicates and anything
// that is not an integer. Without a panel or a selection the result is an empty string.
QString TListStandForm::SelectedStandKeys() const
{
    return joinKeys(standKeyList(Panel() ? Panel()->GetSelectedKeys(QStringLiteral("SC_KEY_ID")) : QString()));
}

// The list is refreshed after the dialog whatever its result, and the key current at that moment
// is passed on to the refresh.
void TListStandForm::OpenGroupUpdate()
{
    TStandGUpdateForm form(this);
    form.Setup(SelectedStandKeys(), ListQuery(), Settings());
    core::execModal(form);
    RefreshList(CurrentKey());
}

// Sets the parameters first and then has the list read again. Until the type tree is built
// m_treeLoaded stops it, so choices written while the window is being set up do not requery a list
// that is not open yet.
void TListStandForm::ApplyFilter()
{
    if (!m_treeLoaded || !ListQuery()) return;
    BeforeOpenQuery(*ListQuery());
    RefreshList();
}

// Translates the filter record into parameters. With TypeId 12 the switch FILTER_FSC_TYPE becomes
// 0 and SC_TYPE becomes 12, so the SQL keeps only type 12. With TypeId -1 or 0 the switch becomes
// -1, the clause holds for every row, and SC_TYPE is set to null.
void TListStandForm::BeforeOpenQuery(db::Query& query)
{
    // A type other than the all-rows node filters at once; the state and user filters apply
    // while their buttons are down.
    const auto set = [&query](const QString& column, bool on, const QVariant& value) {
        // The switch name is the prefix joined to the column name, so "SC_STATE" gives
        // "FILTER_FSC_STATE". The SQL text has to keep to this pattern, because a name that does
        // not match is skipped silently by the hasParam tests.
        const QString sw = QStringLiteral("FILTER_F") + column;
        if (query.hasParam(sw)) query.setParam(sw, on ? 0 : -1);
        if (query.hasParam(column)) {
            if (on) query.setParam(column, value);
            else query.setParamNull(column);
        }
    };
    const int type = m_filter->asInteger(QStringLiteral("TypeId"));
    set(QStringLiteral("SC_TYPE"), type != 0 && type != -1, type);
    // A pressed button alone is not enough: while the chosen value is 0 the filter stays off, so
    // the list is not narrowed to a state with key 0. The same holds for the user below.
    const bool state = m_stateButton && m_stateButton->isChecked() && m_filter->asInteger(QStringLiteral("StateId"));
    const bool user = m_userButton && m_userButton->isChecked() && m_filter->asInteger(QStringLiteral("MasterUserId"));
    set(QStringLiteral("SC_STATE"), state, state ? m_filter->value(QStringLiteral("StateId")) : QVariant());
    set(QStringLiteral("SC_MASTER_USER"), user, user ? m_filter->value(QStringLiteral("MasterUserId")) : QVariant());
}

// Builds the side panel, then opens the list. AfterOpen needs m_period and m_typeBox, and
// BeforeOpenQuery reads the two filter buttons, so all of these are set before the base class is
// called at the end. Keep that order when adding controls.
void TListStandForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                              const QStringList& paramValues, const QStringList& presetNames,
                              const QStringList& presetValues, const core::SettingsList& settings)
{
    // Comes first because the state choices, the type tree and the scheme query are all limited by
    // it. A missing or non-numeric value turns into 0.
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();

    QWidget* side = CreateSidePanel(QStringLiteral("Схеми"));
    // The filter of the stands above the schemes.
    auto* filterBox = new QGroupBox(QStringLiteral("Фільтр стендів"), side);
    filterBox->setObjectName(QStringLiteral("StandFilterGB"));
    auto* fl = new QVBoxLayout(filterBox);
    // Only an empty host for now. The tree is put into it by BuildTypeTree once the list is open,
    // as the tree takes its parameters from the list query.
    m_typeBox = new QWidget(filterBox);
    m_typeBox->setObjectName(QStringLiteral("StandTypeTreeHost"));
    m_typeBox->setLayout(new QVBoxLayout);
    m_typeBox->layout()->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_typeBox, 1);
    auto* stateRow = new QHBoxLayout;
    m_stateEdit = new QLineEdit(filterBox);
    m_stateEdit->setObjectName(QStringLiteral("StateDBEdit"));
    m_stateButton = new QToolButton(filterBox);
    m_stateButton->setObjectName(QStringLiteral("FStateBtn"));
    // With a default action the button follows the action's checked state, so the isChecked tests
    // elsewhere work whether the user presses the button or triggers the action in another way.
    m_stateButton->setDefaultAction(FindAction("FStateStandAction"));
    // Set after the default action, because setDefaultAction copies the action's own tool tip over
    // the button's.
    m_stateButton->setToolTip(QStringLiteral("Фільтр по стану стенду"));
    stateRow->addWidget(m_stateEdit, 1);
    stateRow->addWidget(m_stateButton);
    fl->addLayout(stateRow);
    auto* userRow = new QHBoxLayout;
    m_userBox = new TDBLookupComboBox(filterBox);
    m_userBox->setObjectName(QStringLiteral("MasterUserCB"));
    m_userBox->setToolTip(QStringLiteral("Відповідальний користувач"));
    m_userButton = new QToolButton(filterBox);
    m_userButton->setObjectName(QStringLiteral("FMasterUserBtn"));
    m_userButton->setDefaultAction(FindAction("FMasterUserStandAction"));
    m_userButton->setToolTip(QStringLiteral("Фільтр по користувачу, відповідальному за стенд"));
    userRow->addWidget(m_userBox, 1);
    userRow->addWidget(m_userButton);
    fl->addLayout(userRow);
    // The filter goes above what the side panel already holds. Only a box layout can insert at a
    // position, so with another kind of layout the box is simply added.
    if (auto* sideLayout = qobject_cast<QVBoxLayout*>(side->layout())) sideLayout->insertWidget(0, filterBox);
    else side->layout()->addWidget(filterBox);
    // Binds the state field to the StateId column of the filter record, offering the states of
    // this period.
    D1->AttachTypeComboTree(m_stateEdit, m_filter.get(), QStringLiteral("StateId"), QStringLiteral("StandState"),
                            QString::number(m_period));
    {
        // The users are read once when the window opens, so users added later appear only in a
        // newly opened window. The block ends the query's life as soon as the combo box has loaded
        // its list.
        auto users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                     "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
        users->open();
        m_userBox->SetListTable(QStringLiteral("USERS"));
        m_userBox->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    }
    m_userBox->SetDataField(QStringLiteral("MasterUserId"));
    m_userBox->SetDataSource(m_filter.get());
    // The signal names the changed column. Anything other than TypeId and StateId is taken for the
    // user, so a fourth filter column would need its own test here. Signals that arrive during the
    // set-up below are harmless, since ApplyFilter returns until the tree is loaded.
    connect(m_filter.get(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // The type requeries at once; a state or user only while its button is down.
        if (field.compare(QLatin1String("TypeId"), Qt::CaseInsensitive) == 0) {
            ApplyFilter();
            UpdateActions();
            return;
        }
        const bool state = field.compare(QLatin1String("StateId"), Qt::CaseInsensitive) == 0;
        // With the button up the new value is only stored; it takes effect when the button is
        // pressed, as its action runs ApplyFilter. The actions are updated in either case, because
        // the button is enabled only while a value is chosen.
        QToolButton* button = state ? m_stateButton : m_userButton;
        if (button && button->isChecked()) ApplyFilter();
        UpdateActions();
    });
    auto* bar = new QToolBar(side);
    bar->setObjectName(QStringLiteral("LayoutToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    side->layout()->addWidget(bar);
    auto* gridHost = new QWidget(side);
    gridHost->setObjectName(QStringLiteral("LayoutGridHost"));
    gridHost->setLayout(new QVBoxLayout);
    gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    side->layout()->addWidget(gridHost);

    const QString layout = QStringLiteral("STAND_LAYOUT");
    auto* layoutMenu = new QMenu(QStringLiteral("Схеми"), this);
    layoutMenu->setObjectName(QStringLiteral("LayoutMenu"));
    // Puts a new action in three places: on the window, so that its shortcut works; in the scheme
    // menu, from which the bar and the popup are filled; and in m_layoutActions, which is updated
    // whenever the current scheme changes. It captures by reference and so must not outlive this
    // method.
    const auto layoutAction = [&](const char* name, const QString& text, const QString& shortcut,
                                  std::function<void()> run, std::function<bool()> enabled) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty()) a->setShortcut(QKeySequence(shortcut));
        // The shortcut works while the window or any of its children has the focus, so the scheme
        // keys can also be used from the stand list.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        layoutMenu->addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        core::SetActionExecute(a, std::move(run));
        m_layoutActions << a;
        return a;
    };
    const auto hasLayout = [this] { return CurrentLayoutKey() != 0; };
    // This one is kept in a variable because the scheme grid's set-up below takes it as well.
    QAction* open = layoutAction(
        "EditStandLayoutAction", QStringLiteral("Відкрити схему"), QStringLiteral("Ctrl+Alt+O"),
        [this] {
            const int key = CurrentLayoutKey();
            // Reads the schemes again before opening, since another user may have deleted this
            // one. If the key cannot be found the current row is a different scheme, and the test
            // below gives a message rather than open the wrong drawing.
            RefreshLayouts(key);
            if (CurrentLayoutKey() != key) {
                core::messageDlg(QStringLiteral("Помилка. Закрийте вікно і спробуйте ще раз."), core::MsgKind::Error,
                                 core::mbOK);
                return;
            }
            D2->EditStandLayout(m_layouts, key, true, Settings());
            RefreshLayouts(key);
        },
        [layout, hasLayout] { return D1->HasEditRight(layout) && hasLayout(); });
    layoutAction("SaveStandLayoutAction", QStringLiteral("Записати на диск"), QStringLiteral("Ctrl+Alt+S"),
                 [this] { SaveLayoutToDisk(); },
                 [layout, hasLayout] { return D1->HasEditRight(layout) && D1->HasWriteRight(layout) && hasLayout(); });
    layoutAction("UnlockStandLayoutAction", QStringLiteral("Розблокувати"), QString(),
                 [this] {
                     // The key is taken before the call so that the grid returns to the same
                     // scheme once its lock state has been read again.
                     const int key = CurrentLayoutKey();
                     D2->UnlockStandLayout(key, Settings());
                     RefreshLayouts(key);
                 },
                 [layout, hasLayout] { return D1->HasEditRight(layout) && hasLayout(); });
    layoutAction("RefreshStandLayoutAction", QStringLiteral("Обновити"), QStringLiteral("Ctrl+Alt+R"),
                 [this] { RefreshLayouts(); }, [layout] { return D1->HasReadRight(layout); });
    // The bar, the menu and the popup share the same action objects, so enabling or disabling one
    // shows in all three.
    bar->addActions(layoutMenu->actions());
    // The window's menus: "Стенди" (the stand actions) and "Схеми" (the scheme actions).
    WindowMenu()->setTitle(QStringLiteral("Стенди"));
    setProperty("mergedMenus", QVariantList{QVariant::fromValue<QObject*>(WindowMenu()),
                                            QVariant::fromValue<QObject*>(layoutMenu)});

    // All three parameters must be set before the query opens. The period key serves for both
    // master columns.
    m_layouts = D1->CreateQuery(this, QStringLiteral("StandLayoutDS"));
    m_layouts->setSql(QString::fromLatin1(kStandLayoutListSql));
    m_layouts->setParam(QStringLiteral("SL_MASTER_TABLE"), QStringLiteral("PERIOD"));
    m_layouts->setParam(QStringLiteral("SL_MASTER_ID"), m_period);
    m_layouts->setParam(QStringLiteral("SL_MASTER2_ID"), m_period);
    m_layouts->open();
    m_layoutPanel = new TDocListGridForm(this);
    m_layoutPanel->setObjectName(QStringLiteral("LayoutPanel"));
    auto* popup = new QMenu(this);
    popup->addActions(layoutMenu->actions());
    // The fields, titles and widths are parallel lists of ten, so a column has to be added at the
    // same place in each. The first two columns must stay the name and the file, as the width
    // calculation below counts on them.
    m_layoutPanel->SetupListGrid(
        gridHost,
        {QStringLiteral("SL_SNAME"), QStringLiteral("SL_FILENAME"), QStringLiteral("SL_SCALE_VALUE"),
         QStringLiteral("SL_DISPLAY_VALUE"), QStringLiteral("SL_PRINT_PAGE"), QStringLiteral("SL_BMP_PAGE"),
         QStringLiteral("SL_HISTORY"), QStringLiteral("SL_USERNAME"), QStringLiteral("SL_CHNG_DDATE"),
         QStringLiteral("SL_CRT_DDATE")},
        {QStringLiteral("Назва"), QStringLiteral("Файл"), QStringLiteral("Масштаб"), QStringLiteral("Екран"),
         QStringLiteral("Ст. друк"), QStringLiteral("Ст. зображення"), QStringLiteral("Історія"),
         QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")},
        {150, 150, 80, 80, 100, 100, 60, 70, 130, 130}, popup, m_layouts, open, nullptr, layout,
        QStringLiteral("SL_KEY_ID"), QString(), false, QString(), true, &Settings());
    // The scheme actions are already on the side panel's own bar, so the grid's bar is hidden if
    // it has one.
    if (auto* cool = m_layoutPanel->findChild<QWidget*>(QStringLiteral("CoolBar"))) cool->setVisible(false);
    connect(m_layoutPanel, &TDocListGridForm::currentRowChanged, this, [this] { core::UpdateActions(m_layoutActions); });
    // The side opens wide enough for the whole bar of the scheme actions and the schemes'
    // name and file columns, their texts whole.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("Splitter1"))) {
        // Takes the wider of the bar and the columns, then adds margins. For example, with a bar
        // of 300, two columns of 150, a frame of 1 and a scroll bar of 17, the columns need 319;
        // margins of 9 on both sides and the 8 spare pixels make it 345. The side is given at
        // least 220.
        int need = bar->sizeHint().width();
        if (QTableView* grid = m_layoutPanel->Grid()) {
            int columns = grid->columnWidth(0) + grid->columnWidth(1) + 2 * grid->frameWidth() +
                          grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
            // isHidden is asked rather than isVisible, because before the window is shown every
            // child reports itself as not visible.
            if (!grid->verticalHeader()->isHidden()) columns += grid->verticalHeader()->sizeHint().width();
            need = std::max(need, columns);
        }
        const QMargins inside = side->contentsMargins() + side->layout()->contentsMargins();
        need += inside.left() + inside.right() + 8;
        // Before the window is shown the splitter keeps these as its proportions, the side's
        // share fixed (the list takes what the window grows by).
        splitter->setSizes({std::max(need, 220), 600});
    }
    // Opens the stand list now that the side panel is complete. The scheme actions are updated
    // once more afterwards, with the whole window in place.
    TDirectoryListForm::OpenList(ident, caption, paramNames, paramValues, presetNames, presetValues, settings);
    core::UpdateActions(m_layoutActions);
}

// The tree is built from the opened list query, and the flag is raised only after that. In the
// reverse order, a type set while the tree is being built would already requery the list.
void TListStandForm::AfterOpen()
{
    BuildTypeTree();
    m_treeLoaded = true;
}

// The counts beside the types use the same scope as the list, through the five parameter names
// shared by both queries. The state and user filters are not part of the count query, so pressing
// those buttons does not change the numbers in the tree.
void TListStandForm::BuildTypeTree()
{
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kStandTypeSql);
    m_typeTree = MakeCadTypeTree(
        m_typeBox, {"StandType", "TP_STAND_TYPE_N", "STAND", "SC_TYPE"}, setup, m_period, ListQuery(),
        {"M_KEY_ID", "M_PERIOD_ID", "PK_KEY_ID", "F_KEY_ID", "SC_DDATE"}, m_filter->asInteger(QStringLiteral("TypeId")),
        &Settings(), [this] { return m_filter->asInteger(QStringLiteral("TypeId")); },
        [this](int type) {
            // Choosing a node only writes the filter record. The dataset's change signal then does
            // the requery, so the tree does not call ApplyFilter itself.
            m_filter->edit();
            m_filter->setValue(QStringLiteral("TypeId"), type);
            m_filter->post();
        });
}

// A key of 0 means staying on the current scheme. That key has to be read before close, since
// CurrentLayoutKey gives 0 for a closed query. A scheme that is no longer there is not reported
// here; a caller that cares compares CurrentLayoutKey with its key afterwards, as the opening
// action does.
void TListStandForm::RefreshLayouts(int key)
{
    if (!m_layouts) return;
    if (!key) key = CurrentLayoutKey();
    m_layouts->close();
    m_layouts->open();
    if (m_layoutPanel) {
        m_layoutPanel->DataSetChanged();
        if (key) m_layoutPanel->LocateRecord(QStringLiteral("SL_KEY_ID"), key);
    }
    core::UpdateActions(m_layoutActions);
}

// Writes the stored drawing of the current scheme to a file the user picks. The suggested name is
// the scheme's own file name in the folder GetSpecialFolder(0) returns.
void TListStandForm::SaveLayoutToDisk()
{
    const int key = CurrentLayoutKey();
    if (!key) return;
    const QString name = PlainDrawingName(m_layouts->field(QStringLiteral("SL_FILENAME")).asString());
    // The last dot counts: "plan.v2.dwg" gives the extension ".dwg" and the file filter "(*.dwg)".
    // A name without a dot gives "(*)", which lets any file through.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    const QString target = ChooseLayoutFile(QStringLiteral("Вкажіть файл для збереження"),
                                            QStringLiteral("Файл (*") + ext + QStringLiteral(")"),
                                            core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
    // An empty name means that no file was chosen, so nothing is read or written.
    if (target.isEmpty()) return;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    // Tested before the target is removed, so a scheme without a drawing leaves an existing file
    // of that name untouched.
    if (q->isEmpty() || q->field(0).isNull()) throw VedError(QStringLiteral("Файл відсутній!"));
    QFile::remove(target);
    TD2::SaveBlobFieldToFile(*q, QStringLiteral("SL_FILE"), target);
}

// Works in stages: group the active stands by scheme, ask the user, lock all the schemes, erase
// the blocks, store the drawings, then delete the records. Stands that are not active skip the
// drawing work. False means that nothing was deleted because the list was empty, the user
// declined, the CAD program did not start or a lock was refused. True can still come with some
// stands left, which are named in a message.
bool TListStandForm::DeleteStands(const QString& keys)
{
    const QList<int> all = standKeyList(keys);
    if (all.isEmpty() || !D2) return false;
    // The active stands by scheme: their blocks are erased first.
    struct Placed {
        // The key decides about deletion, the handle finds the block in the drawing, and the name
        // is only for the message about failures.
        int key;
        QString handle, name;
    };
    struct Scheme {
        QString fileName;
        bool history = false;
        QList<Placed> stands;
    };
    // Keyed by scheme so that each drawing is opened and stored once, however many of its stands
    // are deleted. The map is ordered, so the locks are taken in ascending key order.
    std::map<int, Scheme> schemes;
    {
        auto q = D1->NewQuery();
        // Only active stands, marked by -1, are selected. The outer join keeps a stand whose
        // scheme record is gone, with an empty file name.
        q->setSql(QStringLiteral("SELECT SC.SC_KEY_ID, SC.SC_LAYOUT_ID, SC.SC_BLOCKREF_HANDLE, SC.SC_SNAME, "
                                 "SC.SC_NUMBER, SL.SL_FILENAME, SL.SL_HISTORY FROM STAND SC LEFT JOIN STAND_LAYOUT SL "
                                 "ON (SL.SL_KEY_ID=SC.SC_LAYOUT_ID) WHERE SC.SC_KEY_ID IN (") +
                  joinKeys(all) + QStringLiteral(") AND SC.SC_ACTIVE=-1 ORDER BY SC.SC_LAYOUT_ID, SC.SC_KEY_ID"));
        q->open();
        for (q->first(); !q->eof(); q->next()) {
            // The first stand of a scheme creates the entry; later ones write the same file name
            // and history flag over it and add themselves to the list.
            Scheme& s = schemes[q->field(QStringLiteral("SC_LAYOUT_ID")).asInteger()];
            s.fileName = q->field(QStringLiteral("SL_FILENAME")).asString();
            s.history = q->field(QStringLiteral("SL_HISTORY")).asInteger() == -1;
            const QString name = q->field(QStringLiteral("SC_SNAME")).asString().trimmed();
            // A blank name is replaced by the number, so that a stand numbered 15 appears in the
            // message as "№15".
            s.stands << Placed{q->field(QStringLiteral("SC_KEY_ID")).asInteger(),
                               q->field(QStringLiteral("SC_BLOCKREF_HANDLE")).asString(),
                               name.isEmpty() ? QStringLiteral("№") + q->field(QStringLiteral("SC_NUMBER")).asString()
                                              : name};
        }
    }
    if (!schemes.empty() &&
        core::messageDlg(QStringLiteral("Вибрані стенди є активними і розміщені у схеми Autocad. Програма спочатку "
                                        "видалить стенди зі схеми. \r\nПродовжити"),
                         core::MsgKind::Information, core::mbYesNo) != core::mrYes)
        return false;

    // Keys in failed are held back from deletion. Stands that are not active do not get into it,
    // so they are deleted even if every drawing fails.
    QList<int> failed;
    QStringList failedNames;
    QList<int> locked;
    bool aborted = false;
    try {
        // Declared inside the try block so that the driver is gone before the locks are released,
        // both on the normal path and when an exception is thrown.
        std::unique_ptr<TACad> acad;
        QStringList errors;
        if (!schemes.empty()) {
            const QString setting = QStringLiteral("Програми: Cad - версія");
            // The setting chooses the CAD engine, with a fixed default when it is absent. No
            // scheme is locked yet, so the return below on a failed start has nothing to undo.
            const QString engine =
                Settings().contains(setting) ? Settings().value(setting) : QStringLiteral("Autodesk Autocad 2006");
            acad = TCad::Create(engine);
            if (!acad) {
                core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму '") + engine + QLatin1Char('\''),
                                 core::MsgKind::Error, core::mbOK);
                return false;
            }
            // Messages from the driver are gathered and shown together after the last drawing, so
            // the loop is not stopped by a dialog for each error.
            acad->OnError = [&errors](const QString& text) { errors << text.trimmed(); };
            for (const auto& [layoutKey, scheme] : schemes) {
                Q_UNUSED(scheme);
                // Every lock is taken before the first drawing is opened. If one is refused
                // nothing has been changed yet, and the locks already taken are released at the
                // end.
                if (!D2->LockStandLayout(layoutKey, Settings())) {
                    aborted = true;
                    break;
                }
                locked << layoutKey;
            }
        }
        if (!aborted) {
            // Progress is counted in stands placed in schemes, not in all the selected ones. Each
            // of them makes one step below, whether it was erased or not.
            int total = 0;
            for (const auto& [k, s] : schemes) total += int(s.stands.size());
            core::ProgressStart(total);
            const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
            QDir().mkpath(folder);
            for (const auto& [layoutKey, scheme] : schemes) {
                QList<int> erased;
                // The drawing is edited as a file in the program's temporary folder. The name is
                // reduced by PlainDrawingName, and an earlier copy is removed before the stored
                // one is written.
                const QString file = folder + QLatin1Char('/') + PlainDrawingName(scheme.fileName);
                auto blob = D1->NewQuery();
                blob->setSql(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
                blob->setParam(QStringLiteral("K"), layoutKey);
                blob->open();
                // Stays false when the scheme has no stored drawing or the driver cannot open it.
                // All stands of the scheme then count as failed and keep their records.
                bool opened = false;
                if (!blob->isEmpty() && !blob->field(0).isNull()) {
                    QFile::remove(file);
                    TD2::SaveBlobFieldToFile(*blob, QStringLiteral("SL_FILE"), file);
                    opened = acad->OpenDrawing(file);
                }
                blob.reset();
                for (const Placed& stand : scheme.stands) {
                    // A stand without a handle cannot be found in the drawing and counts as
                    // failed. The order of the tests matters: the driver is asked only with a
                    // drawing open and a handle known.
                    if (opened && !stand.handle.isEmpty() && acad->EraseBlockReference(stand.handle)) erased << stand.key;
                    else {
                        failed << stand.key;
                        failedNames << stand.name;
                    }
                    core::ProgressStep();
                }
                if (!opened) continue;
                // A scheme none of whose stands was erased is not stored again.
                if (erased.isEmpty()) {
                    // Closes without saving, so the stored scheme and its history stay as they
                    // were.
                    acad->CloseDrawing(false, QString());
                    continue;
                }
                // If the drawing could not be saved, the stored scheme still contains the blocks.
                // Their stands are therefore moved to failed, or their records would be deleted
                // while the scheme still shows them.
                if (!acad->CloseDrawing(true, file)) {
                    for (const Placed& stand : scheme.stands)
                        if (erased.contains(stand.key)) {
                            failed << stand.key;
                            failedNames << stand.name;
                        }
                    continue;
                }
                try {
                    // The edited file goes back into the scheme record before the stands are
                    // deleted, so a scheme does not lose its stands' records first. The scheme's
                    // own history flag is passed on with the reason text.
                    D2->SaveStandLayoutFile(file, layoutKey, QStringLiteral("Видалення стендів"), scheme.history,
                                            nullptr, Settings());
                } catch (...) {
                    for (const Placed& stand : scheme.stands)
                        if (erased.contains(stand.key)) {
                            failed << stand.key;
                            failedNames << stand.name;
                        }
                    throw;
                }
            }
            core::ProgressStop();
            if (!errors.isEmpty())
                core::messageDlg(errors.join(QStringLiteral("\r\n")), core::MsgKind::Error, core::mbOK);
            // Everything selected except the failures: from 4, 5 and 6 with 5 failed, the keys
            // "4,6" are deleted. With nothing left the call is skipped.
            QList<int> remove;
            for (int k : all)
                if (!failed.contains(k)) remove << k;
            if (!remove.isEmpty())
                D2->DeleteToBin(nullptr, QStringLiteral("STAND"), true, true, Settings(), joinKeys(remove),
                                QStringLiteral("SC_KEY_ID"));
        }
    } catch (...) {
        core::ProgressStop();
        // Releases the schemes that were locked before the exception and passes it on. The list is
        // refreshed as well, since some of the work may already have been done.
        for (int k : locked) D2->UnlockStandLayout(k, Settings());
        RefreshList();
        throw;
    }
    // Only the schemes locked here are released.
    for (int k : locked) D2->UnlockStandLayout(k, Settings());
    // Also reached after a refused lock, so the return for that case comes only once the other
    // schemes are unlocked.
    RefreshList();
    if (aborted) return false;
    if (!failedNames.isEmpty())
        core::messageDlg(QStringLiteral("Не вдалося стерти зі схеми, тому не видалено стенди: ") +
                             failedNames.join(QStringLiteral(", ")),
                         core::MsgKind::Error, core::mbOK);
    return true;
}

// Looks up the numbers for all the stands first and writes them afterwards in one RunWrite call,
// so the searching is over before the writing begins. False means an empty key list or a failed
// write; in both cases the list is not refreshed.
bool TListStandForm::SetStandNumbers(const QString& keys)
{
    const QList<int> all = standKeyList(keys);
    if (all.isEmpty()) return false;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral(" select S.*, SL.*, ST.ST_SCALE_VALUE from STAND S  left join STAND_LAYOUT SL on "
                             "SL.SL_KEY_ID=S.SC_LAYOUT_ID  left join STAND_TEMPLATE ST on ST.ST_KEY_ID=S.SC_TEMPLATE_ID "
                             "where S.SC_KEY_ID in (") +
              joinKeys(all) + QStringLiteral(")"));
    q->open();
    struct Named {
        int key;
        QString name;
    };
    QList<Named> names;
    for (q->first(); !q->eof(); q->next()) {
        QString text;
        // Searched inside the stand as the scheme draws it (StandForm: TakeStandNumber).
        const double layoutScale = q->field(QStringLiteral("SL_SCALE_VALUE")).asVariant().toDouble();
        const double templateScale = q->field(QStringLiteral("ST_SCALE_VALUE")).asVariant().toDouble();
        // Converts the outline from template scale to scheme scale. A scheme scale of 100 and a
        // template scale of 50 give 2.0, so the outline is doubled. A missing, zero or negative
        // scale on either side gives 1.0, which leaves the outline alone and avoids dividing by
        // zero.
        const double factor = layoutScale > 0 && templateScale > 0 ? layoutScale / templateScale : 1.0;
        // The result comes back through text, with ", " as the separator. The block's insertion
        // point is passed with Y before X, so take care not to swap the two when changing this
        // call.
        D1->FindStandNumbers(q->field(QStringLiteral("SC_LAYOUT_ID")).asInteger(),
                             core::ScaledOutline(q->field(QStringLiteral("SC_VERTEX")).asString(), factor), text,
                             Settings(), QStringLiteral(", "),
                             q->field(QStringLiteral("SL_NUM_FORMAT")).asString(),
                             q->field(QStringLiteral("SC_BLOCKREF_Y")).asVariant().toDouble(),
                             q->field(QStringLiteral("SC_BLOCKREF_X")).asVariant().toDouble());
        names << Named{q->field(QStringLiteral("SC_KEY_ID")).asInteger(), text};
    }
    q.reset();
    core::ProgressStart(int(names.size()));
    try {
        // A failure is rolled back and told (RunWrite).
        D1->RunWrite([&] {
            auto w = D1->NewWriteQuery();
            // One statement serves all the stands; only its two parameters change from one
            // execution to the next.
            w->setSql(QStringLiteral("UPDATE STAND SET SC_SNAME=:N WHERE SC_KEY_ID=:K"));
            for (const Named& n : names) {
                w->setParam(QStringLiteral("N"), n.name);
                w->setParam(QStringLiteral("K"), n.key);
                w->exec();
                core::ProgressStep();
            }
        });
    } catch (const std::exception&) {
        // The progress display is closed on this path too, since the exception skips the steps
        // that remained.
        core::ProgressStop();
        return false;
    }
    core::ProgressStop();
    RefreshList();
    return true;
}

// Copies each stand's name into the number of every project linked to it; stands without a project
// drop out of the join. A project linked to several of the stands is written once for each, in key
// order, so the last one stays: stand 5 "A1" and stand 9 "B2" leave "B2". The list is not
// refreshed, as none of its columns shows a project field.
bool TListStandForm::SetProjectNumbers(const QString& keys)
{
    const QList<int> all = standKeyList(keys);
    if (all.isEmpty()) return false;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT S.SC_SNAME, TS.TS_MASTER_ID FROM STAND S JOIN TBL_SLAVE TS ON "
                             "(TS.TS_SLAVE_ID=S.SC_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='STAND') "
                             "WHERE S.SC_KEY_ID IN (") +
              joinKeys(all) + QStringLiteral(") ORDER BY S.SC_KEY_ID"));
    q->open();
    // Pairs of project key and new number. The number is the stand's name cut to its first 30
    // characters; a shorter name is taken whole.
    QList<std::pair<int, QString>> numbers;
    for (q->first(); !q->eof(); q->next())
        numbers << std::pair{q->field(1).asInteger(), q->field(0).asString().left(30)};
    q.reset();
    core::ProgressStart(int(numbers.size()));
    try {
        // All the projects are updated within one RunWrite call. If it throws, the progress
        // display is closed and false is returned.
        D1->RunWrite([&] {
            auto w = D1->NewWriteQuery();
            w->setSql(QStringLiteral("UPDATE PROEKT SET PK_NUMBER=:N WHERE PK_KEY_ID=:K"));
            for (const auto& [project, number] : numbers) {
                w->setParam(QStringLiteral("N"), number);
                w->setParam(QStringLiteral("K"), project);
                w->exec();
                core::ProgressStep();
            }
        });
    } catch (const std::exception&) {
        core::ProgressStop();
        return false;
    }
    core::ProgressStop();
    return true;
}

// Makes the window available to the list registry under its class name. This has to run before
// anything asks the registry for "TListStandForm".
void RegisterStandList()
{
    framework::RegisterListWindow(QStringLiteral("TListStandForm"), framework::ListWindowOf<TListStandForm>());
}

} // namespace cad
