/*
 * Shows CAD stands in a list window, next to a grid of plans and a filter panel. The constructor
 * creates the stand actions, while OpenList adds the plan and island actions, opens the plan query
 * for the period and only then lets the base form open the stands. Two current rows steer the
 * actions: the stand row through CurrentStandKey and the plan row through CurrentPlanKey, both 0
 * when there is none. The filter values sit in a one-row data set that BeforeOpenQuery translates
 * into parameters. Changes reach the list through ApplyFilters, which waits until AfterOpen has
 * built the type tree.
 */
#include "cad/editor/ListCadStandForm.h"

#include "cad/editor/ListCadIslandForm.h"

#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadListFilters.h"
#include "cad/editor/CadPrintExportForm.h"
#include "core/session/ModalRun.h"
#include "core/data/TableDict.h"
#include "core/settings/ShortDate.h"
#include "core/startup/Progress.h"
#include <QDate>
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "directories/common/DataSetEdit.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QToolButton>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

namespace cad {

namespace {

// Four ways lead into the list: the stand's own key, its plan, its island, or the wide branch by
// own firm, period, project or client F_KEY_ID. The three filters and CS_IS_DELETED=0 belong to
// the wide branch alone. The date bounds the firm and the period but not the project or F_KEY_ID.
// MY_FIRM and PERIOD are inner joins, so a stand without either does not appear, while the other
// joins leave their columns empty.
const char kStandListSql[] =
    "SELECT CS.*, CT.*, CL.*, CH.*, CI.*, F.*, MF.*, PD.*, PK.*, U.U_SNAME, TP1.TP_SNAME AS CS_TYPETP_SNAME, "
    "TP2.TP_SNAME AS CS_STATETP_SNAME, TP3.TP_SNAME AS CI_TYPETP_SNAME, TP4.TP_SNAME AS CI_STATETP_SNAME, "
    "CFM.CF_SNAME AS CT_FONTSTYLEMTEXT, CFA.CF_SNAME AS CT_FONTSTYLEATT FROM CAD_STAND CS  LEFT JOIN FIRM_VIEW F ON "
    "(F.F_KEY_ID=CS.CS_F_ID)  INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=CS.CS_MF_ID)  INNER JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=CS.CS_MASTER_USER)  LEFT JOIN CAD_LAYOUT CL ON "
    "(CL.CL_KEY_ID=CS.CS_LAYOUT_ID)  LEFT JOIN CAD_TEMPLATE CT ON (CT.CT_KEY_ID=CS.CS_TEMPLATE_ID)  LEFT JOIN CAD_FONT "
    "CFM ON (CFM.CF_KEY_ID=CT.CT_MTEXT_STYLE)  LEFT JOIN CAD_FONT CFA ON (CFA.CF_KEY_ID=CT.CT_ATT_STYLE)  LEFT JOIN "
    "CAD_HATCH CH ON (CH.CH_KEY_ID=CS.CS_HATCH_ID)  LEFT JOIN CAD_ISLAND CI ON (CI.CI_KEY_ID=CS.CS_ISLAND_ID)  LEFT "
    "JOIN TYPES TP1 ON (TP1.TP_KEY_ID=CS.CS_TYPE)  LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=CS.CS_STATE)  LEFT JOIN TYPES "
    "TP3 ON (TP3.TP_KEY_ID=CI.CI_TYPE)  LEFT JOIN TYPES TP4 ON (TP4.TP_KEY_ID=CI.CI_STATE)  LEFT JOIN TBL_SLAVE TSP ON "
    "(TSP.TS_SLAVE_ID=CS.CS_KEY_ID AND TSP.TS_MASTER_TABLE='PROEKT' AND TSP.TS_SLAVE_TABLE='CAD_STAND' AND "
    "CS.CS_IS_DELETED=0)  LEFT JOIN PROEKT PK ON (PK.PK_KEY_ID = TSP.TS_MASTER_ID)  WHERE ( (CS.CS_KEY_ID=:CS_KEY_ID)  "
    "OR (CS.CS_LAYOUT_ID=:CL_KEY_ID) OR (CS.CS_ISLAND_ID=:CI_KEY_ID)OR ((((CS.CS_MF_ID=:M_KEY_ID) AND "
    "(CS.CS_DDATE>=:CS_DDATE)) OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (CS.CS_DDATE>=:CS_DDATE))  OR (CS.CS_KEY_ID IN "
    "(SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND "
    "TS.TS_SLAVE_TABLE='CAD_STAND'))  OR (CS.CS_F_ID=:F_KEY_ID))  AND ((CS.CS_TYPE=:CS_TYPE) OR (:FILTER_FCS_TYPE = "
    "-1))  AND ((CS.CS_STATE=:CS_STATE) OR (:FILTER_FCS_STATE = -1))  AND ((CS.CS_MASTER_USER=:CS_MASTER_USER) OR "
    "(:FILTER_FCS_MASTER_USER = -1))  AND (CS.CS_IS_DELETED=0)) )  ORDER BY CS_NUMBER, CS_KEY_ID DESC ";

// A plan can belong to up to three periods; one parameter is compared with all three columns.
// OpenList sets that period, and the newest key comes first among plans of the same name.
const char kPlanSql[] = "SELECT * FROM CAD_LAYOUT WHERE (CL_KEY_ID=:CL_KEY_ID) or (CL_PERIOD_ID=:CL_PERIOD_ID) or "
                        "(CL_PERIOD_ID2=:CL_PERIOD_ID) or (CL_PERIOD_ID3=:CL_PERIOD_ID)  ORDER BY CL_SNAME COLLATE WIN1251_UA, "
                        "CL_KEY_ID DESC ";

// The count repeats the wide branch of kStandListSql without the state and user filters, so a
// number in the tree can be higher than the rows on show while one of these is on. The type row
// with TP_VALUE_INTEGER = -1 counts all types. A change to the wide branch has to be made in both
// texts, or tree and list drift apart.
const char kStandTypeSql[] =
    "SELECT TP.* , (SELECT COUNT(SC.CS_KEY_ID) FROM CAD_STAND SC  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=SC.CS_MF_ID)  "
    "WHERE ( ((SC.CS_MF_ID=:M_KEY_ID) AND (SC.CS_DDATE>=:CS_DDATE))  OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND "
    "(SC.CS_DDATE>=:CS_DDATE))  OR (SC.CS_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID "
    "AND TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='CAD_STAND'))  OR (SC.CS_F_ID=:F_KEY_ID))  AND "
    "((SC.CS_TYPE=TP.TP_KEY_ID) or (TP.TP_VALUE_INTEGER=-1))  AND (SC.CS_IS_DELETED=0))  AS TP_STAND_TYPE_N FROM TYPES TP "
    " WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER BY "
    "TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";


using directories::ListActionDef;
using namespace core;

// The names matter here: the constructor picks handler and condition by them, and BuildGroupMenu
// finds the entries with a leading G by name and moves them into the submenu.
const ListActionDef kStandActions[] = {
    {"SelectStandAction", "ВИБРАТИ", "Вибрати стенд", nullptr, akSelect},
    {"NewStandAction", "Новий стенд", "Створити новий стенд", "Ctrl+N", akNew},
    {"EditStandAction", "Відкрити стенд", "Відкрити вибраний стенд для зміни", "Ctrl+O", akEdit},
    {"DeleteStandAction", "Стерти стенд", "Стерти вибраний стенд", "Ctrl+Del", akDelete},
    {"ShowLayoutStandAction", "Показати схему", "Відкрити план і показати стенд", nullptr, akEdit},
    {"PrintStandAction", "Друк стенду", "Надрукувати стенд", "Ctrl+P", akPrint},
    {"MessageStandAction", "Відправити по e-mail", "Відправити вибраний документ по e-mail", "Ctrl+M", akEdit},
    {"FindStandAction", "Розширений пошук", "Розширений пошук стенду", "Ctrl+F", akFind},
    {"FirmStandAction", "Картка фірми", "Відкрити картку фірми для даного стенду", "Ctrl+K", akEdit},
    {"RefreshStandAction", "Обновити", "Обновити з сервера таблицю стендів", "Ctrl+R", akRefresh},
    {"ShowHistoryStandAction", "Історія", "Показати історію змін стенду", "Ctrl+H", akEdit},
    {"FTypeStandAction", "По типу", "Фільтр по вибраному типу проекту", nullptr, akFilter},
    {"FStateStandAction", "По стану", "Фільтр по стану проекту", nullptr, akFilter},
    {"FMasterUserStandAction", "По кор.", "Фільтр по користувачу, відповідальному за проект", nullptr, akFilter},
    {"ExportStandAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E", akExport},
    {"GSelectAllStandAction", "Вибрати всі", nullptr, "Ctrl+A", akGroupChange},
    {"GTypeStandAction", "Змінити тип", "Встановити один тип для вибраних стендів", nullptr, akGroupChange},
    {"GStateStandAction", "Змінити стан", "Встановити один стан для вибраних стендів", nullptr, akGroupChange},
    {"GMasterUserStandAction", "Змінити користувача", "Встановити одного користувача для вибраних стендів", nullptr,
     akGroupChange},
    {"GSetNumberStandAction", "Обновити номери стендів", "Обновити номер для вибраних стендів", nullptr, akGroupChange},
    {"GSetProektNumberAction", "Встановити номер проекту", "Встановити номер головного проекту згідно стенду", nullptr,
     akGroupChange},
    {"GMessageStandAction", "До розсилки", "Вибрані документи включити до розсилки", nullptr, akGroupChange},
};

// Every stand action but "Обновити номери стендів", which has nothing to do for CAD stands.
bool worksWithoutStandEditor(const char* name)
{
    // A new entry of kStandActions has to be named here too: otherwise the constructor gives it a
    // condition that returns false, unless a later test there replaces it.
    for (const char* n : {"SelectStandAction", "RefreshStandAction", "ExportStandAction", "GSelectAllStandAction",
                          "ShowLayoutStandAction", "FTypeStandAction", "FStateStandAction", "FMasterUserStandAction",
                          "NewStandAction", "EditStandAction", "DeleteStandAction", "FirmStandAction",
                          "PrintStandAction", "GMessageStandAction", "GSetProektNumberAction", "MessageStandAction",
                          "FindStandAction", "ShowHistoryStandAction", "GTypeStandAction", "GStateStandAction",
                          "GMasterUserStandAction"})
        if (qstrcmp(n, name) == 0) return true;
    return false;
}

// The selected keys as a list of integers, nothing else.
QString IntegerKeys(const QString& keys)
{
    // "12, 7,abc,12" becomes "12,7": a part that is no int, or too large for one, is dropped, and
    // a repeated key is kept once. SetProjectNumbers puts the result into SQL text, which is why
    // each key is written anew from its number.
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int k = part.trimmed().toInt(&ok);
        if (ok && !out.contains(QString::number(k))) out << QString::number(k);
    }
    return out.join(QLatin1Char(','));
}

} // namespace

// Sets up everything that does not depend on the period or the parameters: the filter row, the
// SQL, the columns and the stand actions. The plan grid and the panels wait for OpenList.
TListCadStandForm::TListCadStandForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListCadStandForm"), QStringLiteral("CAD_STAND"), QStringLiteral("CS_KEY_ID"),
                         parent)
{
    setObjectName(QStringLiteral("ListCadStandForm"));
    setWindowTitle(QStringLiteral("CAD Стенди"));
    // The data set is a child of the form and goes with it.
    m_filter = new data::MemDataSet(this);
    m_filter->setObjectName(QStringLiteral("FilterCDS"));
    m_filter->setFieldDefs({{QStringLiteral("TypeId"), data::FieldKind::Integer},
                            {QStringLiteral("StateId"), data::FieldKind::Integer},
                            {QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    m_filter->createDataSet();
    // One row holds the current choice of type, state and user, and it is there from the start.
    m_filter->append();
    m_filter->post();
    SetListSql(QString::fromLatin1(kStandListSql), QStringLiteral("CadStandDS"));
    // Field, caption and width. The captions of type and state come from the two joins of TYPES,
    // and U_SNAME is the user in CS_MASTER_USER, whereas CS_USERNAME is a column of the stand
    // itself.
    SetColumns({{"CS_ACTIVE", "А", 10},
                {"CS_DDATE", "Дата", 60},
                {"CS_NUMBER", "Номер", 60},
                {"F_SNAME", "Фірма", 140},
                {"CS_TYPETP_SNAME", "Тип", 100},
                {"CS_STATETP_SNAME", "Стан", 100},
                {"CS_AREA", "Площа", 60},
                {"CL_SNAME", "Схема", 100},
                {"CT_SNAME", "Шаблон", 100},
                {"CH_SNAME", "Штриховка", 100},
                {"U_SNAME", "Відповідальний К", 100},
                {"G_SNAME", "Ф-групи", 120},
                {"DICC_COUNTRY_UKR", "Ф-країна", 120},
                {"CS_USERNAME", "Змінив", 70},
                {"CS_CHNG_DDATE", "Змінено", 130},
                {"CS_CRT_DDATE", "Створено", 130}});
    // Each entry gets a handler, then an extra condition, then its special settings. In the chain
    // of names the test for a leading F takes the three filter actions; the entry left over,
    // GSetNumberStandAction, ends with an empty handler.
    for (const ListActionDef& def : kStandActions) {
        const bool works = worksWithoutStandEditor(def.name);
        std::function<void()> run;
        if (qstrcmp(def.name, "SelectStandAction") == 0) run = [this] { SelectCurrent(); };
        else if (qstrcmp(def.name, "RefreshStandAction") == 0) run = [this] { RefreshList(); };
        else if (qstrcmp(def.name, "ExportStandAction") == 0) run = [this] { ExportList(); };
        else if (qstrcmp(def.name, "GSelectAllStandAction") == 0) run = [this] { Panel()->SelectAllRows(); };
        else if (qstrcmp(def.name, "ShowLayoutStandAction") == 0) run = [this] { ShowStandOnPlan(); };
        else if (qstrcmp(def.name, "NewStandAction") == 0)
            run = [this] {
                // Key 0 asks the editor for a new stand.
                framework::OpenEditor(QStringLiteral("TCadStandForm"), ListQuery(), 0, Settings());
            };
        else if (qstrcmp(def.name, "EditStandAction") == 0)
            run = [this] {
                // Without a current stand nothing opens, since key 0 would mean a new one.
                if (const int key = CurrentStandKey())
                    framework::OpenEditor(QStringLiteral("TCadStandForm"), ListQuery(), key, Settings());
            };
        else if (qstrcmp(def.name, "DeleteStandAction") == 0)
            run = [this] {
                // Takes all selected rows, not just the current one.
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CS_KEY_ID"));
                if (!keys.isEmpty() && D2)
                    D2->DeleteToBin(ListQuery(), QStringLiteral("CAD_STAND"), true, false, Settings(), keys,
                                    QStringLiteral("CS_KEY_ID"));
            };
        else if (qstrcmp(def.name, "PrintStandAction") == 0)
            run = [this] {
                // The chooser is a local object with this form as its parent; it is destroyed when
                // the handler ends, after the modal run.
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CS_KEY_ID"));
                if (keys.isEmpty()) return;
                TCadPrintExportForm chooser(this);
                chooser.OpenChooser(keys, Settings());
                core::execModal(chooser);
            };
        else if (qstrcmp(def.name, "GMessageStandAction") == 0)
            run = [this] {
                const QString keys = Panel()->GetSelectedKeys(QStringLiteral("CS_KEY_ID"));
                // An empty selection or an absent D2 ends here, before a mailing is named.
                if (keys.isEmpty() || !D2) return;
                // The mailing is named after the table caption and today's date. The column names
                // tell where the key, the firm, the number and the date of each stand are found.
                D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(QStringLiteral("CAD_STAND")) +
                                     core::ShortDateText(QDate::currentDate()),
                                 QStringLiteral("CAD_STAND"), QStringLiteral("CS_KEY_ID"), keys, QStringLiteral("CS_F_ID"),
                                 QStringLiteral("CS_NUMBER"), QStringLiteral("CS_DDATE"), Settings());
            };
        else if (qstrcmp(def.name, "GSetProektNumberAction") == 0)
            run = [this] {
                // SetProjectNumbers raises again after a failed write, and that raise ends here.
                try {
                    SetProjectNumbers(Panel()->GetSelectedKeys(QStringLiteral("CS_KEY_ID")));
                } catch (const std::exception&) {
                    // Already shown by the write.
                }
            };
        else if (qstrcmp(def.name, "GTypeStandAction") == 0 || qstrcmp(def.name, "GStateStandAction") == 0 ||
                 qstrcmp(def.name, "GMasterUserStandAction") == 0)
            run = [this, name = QByteArray(def.name)] {
                // The name was captured as a QByteArray, so these comparisons look at the text;
                // with a plain char pointer they would compare addresses.
                const bool user = name == "GMasterUserStandAction";
                const bool type = name == "GTypeStandAction";
                // One handler serves three actions: GTypeStandAction changes CS_TYPE,
                // GStateStandAction CS_STATE and GMasterUserStandAction CS_MASTER_USER.
                const QString column = user ? QStringLiteral("CS_MASTER_USER")
                                            : type ? QStringLiteral("CS_TYPE") : QStringLiteral("CS_STATE");
                const QString keys = IntegerKeys(Panel()->GetSelectedKeys(QStringLiteral("CS_KEY_ID")));
                if (keys.isEmpty() || !D2) return;
                // The query is created in each case but opened only for the user change. It is
                // declared out here because it has to outlive the call that gets its pointer.
                auto users = D1->NewQuery();
                if (user) {
                    users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR "
                                                 "U_GRP_ID=0 ORDER BY U_SNAME COLLATE WIN1251_UA"));
                    users->open();
                }
                // For a user the choice comes from the open query, by its key and name columns;
                // for a type or state it comes from a category of TYPES within the period. The
                // value of the current row goes along as the present one.
                const bool changed =
                    user ? D2->GroupChangeParam(QStringLiteral("CAD_STAND"), QStringLiteral("CS_KEY_ID"), keys, column,
                                                ListQuery()->field(column).asString(), core::FieldCaption(column), 0,
                                                users.get(), QString(), QString(), QStringLiteral("U_KEY_ID"),
                                                QStringLiteral("U_SNAME"))
                         : D2->GroupChangeParam(QStringLiteral("CAD_STAND"), QStringLiteral("CS_KEY_ID"), keys, column,
                                                ListQuery()->field(column).asString(), core::FieldCaption(column), 1,
                                                nullptr,
                                                type ? QStringLiteral("CadStandType") : QStringLiteral("CadStandState"),
                                                QString::number(m_period), QString(), QString());
                if (changed) RefreshList();
            };
        else if (qstrcmp(def.name, "MessageStandAction") == 0)
            run = [this] {
                // A key other than 0 also proves that the query is open and has a row, so the firm
                // can be read from it in the same call.
                if (const int key = CurrentStandKey(); key && D2)
                    D2->SendDocsByEmail(QStringLiteral("CAD_STAND"), key,
                                        ListQuery()->field(QStringLiteral("CS_F_ID")).asInteger(), false, Settings());
            };
        else if (qstrcmp(def.name, "FindStandAction") == 0)
            run = [this] {
                if (D2) D2->ShowAdvancedSearch(QStringLiteral("CAD_STAND"), ListQuery(), Panel(), Settings());
            };
        else if (qstrcmp(def.name, "ShowHistoryStandAction") == 0)
            run = [this] {
                if (const int key = CurrentStandKey(); key && D2) D2->ShowDocHistory(QStringLiteral("CAD_STAND"), key, Settings());
            };
        else if (qstrcmp(def.name, "FirmStandAction") == 0)
            run = [this] {
                // The key is tested only for there being a current row; what is opened is the firm
                // of that row.
                if (CurrentStandKey() && D2)
                    D2->OpenFirmCard(ListQuery()->field(QStringLiteral("CS_F_ID")).asString(), Settings());
            };
        else if (QByteArray(def.name).startsWith("F") && QByteArray(def.name).endsWith("StandAction") &&
                 qstrcmp(def.name, "FindStandAction") != 0 && qstrcmp(def.name, "FirmStandAction") != 0)
            run = [this] { ApplyFilters(); };
        else run = [] {};
        // An unset extra means that no condition is added to the right named in the table.
        std::function<bool()> extra;
        if (!works) extra = [] { return false; };
        // This action writes to PROEKT, so the rights on that table count here and not just the
        // group right on the stands.
        if (qstrcmp(def.name, "GSetProektNumberAction") == 0)
            extra = [] { return D1->HasEditRight(QStringLiteral("PROEKT")) && D1->HasWriteRight(QStringLiteral("PROEKT")); };
        if (qstrcmp(def.name, "GMessageStandAction") == 0) extra = [] { return TD2::CanPickMailing(); };
        // The filter actions wait for a value. A type of -1, the all-rows node, passes as well,
        // though BeforeOpenQuery then leaves the type open.
        if (qstrcmp(def.name, "FTypeStandAction") == 0) extra = [this] { return FilterValue(QStringLiteral("TypeId")) != 0; };
        if (qstrcmp(def.name, "FStateStandAction") == 0) extra = [this] { return FilterValue(QStringLiteral("StateId")) != 0; };
        if (qstrcmp(def.name, "FMasterUserStandAction") == 0)
            extra = [this] { return FilterValue(QStringLiteral("MasterUserId")) != 0; };
        // The plan chosen in the plan grid, with the stand of the current row.
        if (qstrcmp(def.name, "ShowLayoutStandAction") == 0)
            extra = [this] { return D1->HasReadRight(QStringLiteral("CAD_STAND")) && CurrentPlanKey() && CurrentStandKey(); };
        QAction* a = AddAction(def, run, extra);
        // The chooser makes the files of every chosen stand: the print right, on one row or many.
        if (qstrcmp(def.name, "PrintStandAction") == 0)
            core::SetActionRight(
                a, QStringLiteral("CAD_STAND"), akPrint, [] { return 1; },
                [this]() -> const db::Query* { return ListQuery(); },
                [this] { return Panel() && Panel()->SelectedCount() > 0; });
        if (qstrcmp(def.name, "GSetNumberStandAction") == 0) {
            // CAD stands take their numbers in their editor; this entry has nothing to do.
            const QString none = QStringLiteral("Для CAD стендів обновлення номерів не виконує жодної дії");
            a->setToolTip(none);
            a->setStatusTip(none);
        }
        // The checked state of these two buttons is part of the filter: BeforeOpenQuery ignores a
        // chosen state or user while its button is up.
        if (qstrcmp(def.name, "FStateStandAction") == 0 || qstrcmp(def.name, "FMasterUserStandAction") == 0)
            a->setCheckable(true);
        // Handed to the base form for choosing a stand, and hidden at first.
        if (qstrcmp(def.name, "SelectStandAction") == 0) {
            SetSelectAction(a);
            a->setVisible(false);
        }
    }
    // The action exists only after the loop, so the lookup has to stay below it.
    SetEditAction(FindAction("EditStandAction"));
}

// The panel goes before the other children: a destructor body runs ahead of the child deletion in
// QObject, so the plan query it shows is still there. Deleting a child takes it off its parent's
// list, and it is not deleted twice.
TListCadStandForm::~TListCadStandForm() { delete m_planPanel; }

// Finds plan and island actions as well as stand actions, since all of them are children of the
// form. An unknown name gives null.
QAction* TListCadStandForm::FindAction(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name));
}

// Gives 0 without a query, with a closed one or with an empty list, and callers treat 0 as "no
// stand".
int TListCadStandForm::CurrentStandKey() const
{
    db::Query* q = ListQuery();
    return q && q->isOpen() && !q->isEmpty() ? q->field(QStringLiteral("CS_KEY_ID")).asInteger() : 0;
}

// The plan is the one chosen in the plan grid, not the one stored with the stand. The stand key
// may be 0, in which case the plan opens as ViewPlan opens it.
void TListCadStandForm::ShowStandOnPlan()
{
    const int plan = CurrentPlanKey();
    if (!plan) return;
    ShowCadStandPlan(plan, m_period, CurrentStandKey());
}

// Settings for an island editor that has no list behind it: the plan key is added to a copy, so
// the settings of this window do not change with each plan.
core::SettingsList TListCadStandForm::IslandSettings(int plan) const
{
    core::SettingsList s = Settings();
    s.setValue(QStringLiteral("CL_KEY_ID"), QString::number(plan));
    return s;
}

// The null test is needed because the actions exist from the constructor on, while the plan query
// is made in OpenList.
int TListCadStandForm::CurrentPlanKey() const
{
    if (!m_plans || !m_plans->isOpen() || m_plans->isEmpty()) return 0;
    return m_plans->field(QStringLiteral("CL_KEY_ID")).asInteger();
}

// An absent row or a value that is no number reads as 0, "nothing chosen".
int TListCadStandForm::FilterValue(const QString& field) const
{
    return m_filter->isEmpty() ? 0 : m_filter->value(field).toInt();
}

// The early return spares an edit and a post when the value is the same; otherwise the row is
// posted at once, so that readers see the new value.
void TListCadStandForm::SetFilterValue(const QString& field, const QVariant& value)
{
    if (m_filter->value(field) == value) return;
    directories::EditRow(*m_filter);
    m_filter->setValue(field, value);
    m_filter->post();
}

QList<QObject*> TListCadStandForm::StateComponents() const
{
    // The filter row alone would not restore the view: a state or user filters only together with
    // its button.
    return {m_filter, FindAction("FStateStandAction"), FindAction("FMasterUserStandAction")};
}

// Sets the filter parameters of kStandListSql. Type 12 gives FILTER_FCS_TYPE = 0 and CS_TYPE = 12,
// so only that type passes; type -1 or 0 gives FILTER_FCS_TYPE = -1, which lets every type
// through.
void TListCadStandForm::BeforeOpenQuery(db::Query& query)
{
    // A type other than the all-rows node filters at once; a state or user while its button
    // is down.
    const auto set = [&query](const QString& name, const QVariant& value) {
        // SQL that lacks a parameter is left alone.
        if (query.hasParam(name)) query.setParam(name, value);
    };
    // When a filter is off its value parameter is not touched, because -1 in the switch already
    // makes the condition true.
    const auto filter = [&](const char* column, bool on, int value) {
        const QString name = QString::fromLatin1(column);
        set(QStringLiteral("FILTER_F") + name, on ? 0 : -1);
        if (on) set(name, value);
    };
    const int type = FilterValue(QStringLiteral("TypeId"));
    const int state = FilterValue(QStringLiteral("StateId"));
    const int user = FilterValue(QStringLiteral("MasterUserId"));
    QAction* fState = FindAction("FStateStandAction");
    QAction* fUser = FindAction("FMasterUserStandAction");
    filter("CS_TYPE", type != 0 && type != -1, type);
    filter("CS_STATE", fState && fState->isChecked() && state != 0, state);
    filter("CS_MASTER_USER", fUser && fUser->isChecked() && user != 0, user);
}

void TListCadStandForm::ApplyFilters()
{
    // Callbacks of the filter panel can come before the tree is there; a reload at that moment
    // would run in the middle of opening.
    if (!m_treeLoaded || !ListQuery()) return;
    // Parameters first, then the reload that uses them, then the actions whose conditions depend
    // on the new choice.
    BeforeOpenQuery(*ListQuery());
    RefreshList();
    UpdateActions();
}

// Needs m_period and the two filter actions, and has to run before the base form opens the list,
// because AfterOpen builds the tree inside the type box made here.
void TListCadStandForm::CreateFilterPanel()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр стендів"));
    const CadFilterPanel panel = MakeCadFilterPanel(
        side, {"Тип стенду", "Stand", "CadStandState"}, FindAction("FStateStandAction"),
        FindAction("FMasterUserStandAction"), m_period, m_filter, this,
        [this] { UpdateActions(); },
        [this] {
            // The panel is built while the list is still closed, so a change at that time only
            // leaves its value in the filter row.
            if (ListQuery() && ListQuery()->isOpen()) ApplyFilters();
        });
    m_typeBox = panel.typeBox;
    m_stateCombo = panel.stateCombo;
    m_userCombo = panel.userCombo;
}

// The mark is set after the tree, which keeps the first building of the tree from reloading the
// list.
void TListCadStandForm::AfterOpen()
{
    BuildTypeTree();
    m_treeLoaded = true;
}

// The list query is passed along with five parameter names, the same five that kStandTypeSql uses
// to narrow its count. The counts thus follow the firm, period, project, client and date of the
// list.
void TListCadStandForm::BuildTypeTree()
{
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kStandTypeSql);
    m_typeTree = MakeCadTypeTree(
        m_typeBox, {"CadStandType", "TP_STAND_TYPE_N", "CAD_STAND", "CS_TYPE"}, setup, m_period, ListQuery(),
        {"M_KEY_ID", "M_PERIOD_ID", "PK_KEY_ID", "F_KEY_ID", "CS_DDATE"}, FilterValue(QStringLiteral("TypeId")),
        &Settings(), [this] { return FilterValue(QStringLiteral("TypeId")); },
        [this](int type) { SetFilterValue(QStringLiteral("TypeId"), type); });
}

// The order of the steps matters: the period is settled first, then come the plan actions, the
// plan query and its grid, then the filter panel, then the stands through the base form. The user
// filter comes last, because it works on the finished panel and may reload the open list.
void TListCadStandForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                 const QStringList& paramValues, const QStringList& presetNames,
                                 const QStringList& presetValues, const core::SettingsList& settings)
{
    // The settings give the period, and a parameter M_PERIOD_ID other than 0 takes its place.
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    const int at = paramNames.indexOf(QStringLiteral("M_PERIOD_ID"));
    if (at >= 0 && at < paramValues.size() && paramValues.at(at).toInt()) m_period = paramValues.at(at).toInt();

    QWidget* side = CreateSidePanel(QStringLiteral("Плани"));
    // The plan and island buttons in two columns: in one row the narrow panel would hide
    // the island actions behind an overflow arrow.
    auto* bar = new QWidget(side);
    bar->setObjectName(QStringLiteral("PlanToolBar"));
    auto* barGrid = new QGridLayout(bar);
    barGrid->setContentsMargins(0, 0, 0, 0);
    barGrid->setSpacing(2);
    side->layout()->addWidget(bar);
    // Collects the actions for the buttons; the buttons are made further down, when the final
    // order is known.
    QList<QAction*> barActions;
    auto* gridHost = new QWidget(side);
    gridHost->setObjectName(QStringLiteral("PlanGridHost"));
    gridHost->setLayout(new QVBoxLayout);
    gridHost->layout()->setContentsMargins(0, 0, 0, 0);
    side->layout()->addWidget(gridHost);

    // The plan actions, by the rights on the plans and a plan being there.
    const QString layout = QStringLiteral("CAD_LAYOUT");
    auto* planMenu = new QMenu(QStringLiteral("Плани"), this);
    planMenu->setObjectName(QStringLiteral("PlanMenu"));
    // Makes one plan action with its shortcuts, condition and handler, and enters it in the menu
    // and in m_planActions, the list that is updated whenever the plan row changes.
    const auto planAction = [&](const char* name, const QString& caption, const QString& hint,
                                const QList<QKeySequence>& keys, std::function<void()> run,
                                std::function<bool()> enabled) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        a->setShortcuts(keys);
        // Works while the focus is in this window or one of its children. The keys also differ
        // from those of the stand actions: Ctrl+O opens a stand, Ctrl+Alt+O a plan.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Qt answers a shortcut only for an action that belongs to a widget, so the form gets it
        // as well as the menu.
        addAction(a);
        planMenu->addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        core::SetActionExecute(a, std::move(run));
        m_planActions << a;
        return a;
    };
    const auto hasPlan = [this] { return CurrentPlanKey() != 0; };
    QAction* open = planAction(
        "EditCadLayoutAction", QStringLiteral("Відкрити"), QStringLiteral("Відкрити вибраний план"),
        {QKeySequence(QStringLiteral("Ctrl+Alt+O"))},
        [this] {
            // The key is taken before the editor opens and is used again afterwards, to return to
            // the same plan once the rows have been read anew.
            const int key = CurrentPlanKey();
            framework::OpenEditor(QStringLiteral("TCadLayoutForm"), m_plans, key, Settings());
            RefreshPlans(key);
        },
        [layout, hasPlan] { return D1->HasEditRight(layout) && hasPlan(); });
    planAction("SaveCadLayoutAction", QStringLiteral("Записати на диск"), QStringLiteral("Зберегти на диск файл плану"),
               {QKeySequence(QStringLiteral("Ctrl+Alt+S"))}, [this] { SavePlanToDisk(); },
               [layout, hasPlan] { return D1->HasEditRight(layout) && D1->HasWriteRight(layout) && hasPlan(); });
    planAction("ViewCadLayoutAction", QStringLiteral("Огляд плану"),
               QStringLiteral("Відкрити план зі стендами та островами для огляду"),
               {QKeySequence(QStringLiteral("Ctrl+Alt+V")), QKeySequence(QStringLiteral("Ctrl+Shift+A"))},
               [this] { ViewPlan(); },
               [layout, hasPlan] { return D1->HasEditRight(layout) && D1->HasReadRight(layout) && hasPlan(); });
    // The only plan action that needs no current plan, so an empty grid can be read again.
    planAction("RefreshCadLayoutAction", QStringLiteral("Обновити"), QString(), {QKeySequence(QStringLiteral("Ctrl+Alt+R"))},
               [this] { RefreshPlans(); }, [layout] { return D1->HasReadRight(layout); });
    auto* islands = planMenu->addMenu(QStringLiteral("Острови"));
    islands->setObjectName(QStringLiteral("IslandMenu"));
    // The island actions work on the plan of the plan grid once it has a drawing.
    const auto planWithFile = [this] {
        // CurrentPlanKey comes first because it makes sure that the query is open and has a row
        // before the field is read.
        return CurrentPlanKey() != 0 && !m_plans->field(QStringLiteral("CL_FILENAME")).asString().isEmpty();
    };
    const QString island = QStringLiteral("CAD_ISLAND");
    // The island counterpart of planAction: no shortcuts, an entry in the submenu, and a button in
    // the bar.
    const auto islandAction = [&](const char* name, const char* caption, const QString& hint, std::function<void()> run,
                                  std::function<bool()> enabled) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        addAction(a);
        islands->addAction(a);
        barActions << a;
        if (run) core::SetActionExecute(a, std::move(run));
        core::SetActionUpdate(a, std::move(enabled));
        m_planActions << a;
    };
    islandAction(
        "ShowListIslandAction", "Список островів", QStringLiteral("Показати список усіх островів"),
        [this] {
            // Opens the island list for the current plan. The plan is asked for again here, since
            // the condition of the action was checked earlier.
            const int plan = CurrentPlanKey();
            if (!plan) return;
            const QString p = QString::number(plan), period = QString::number(m_period);
            TListCadIslandForm list(this);
            // As a child of this form it would be drawn inside it; the flag makes it a window of
            // its own.
            list.setWindowFlag(Qt::Window);
            // The two empty strings make the island list use its own name and caption. Plan and
            // period go along both as parameters and as presets, and the list raises without a
            // positive plan key.
            list.OpenList(QString(), QString(),
                          {QStringLiteral("CL_KEY_ID"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                          {p, period, QStringLiteral("CadIslandType")},
                          {QStringLiteral("PD_KEY_ID"), QStringLiteral("CL_KEY_ID"), QStringLiteral("TP_PERIOD_ID"),
                           QStringLiteral("TP_CATEGORY")},
                          {period, p, period, QStringLiteral("CadIslandType")}, Settings());
            core::execModal(list);
            // Islands changed or deleted there may have taken stands with them.
            RefreshList();
        },
        [island, planWithFile] { return planWithFile() && D1->HasReadRight(island); });
    islandAction(
        "NewIslandAction", "Новий острів", QStringLiteral("Створити новий острів на плані"),
        [this] {
            // There is no island list query here, hence the null pointer; the editor learns the
            // plan from the settings instead.
            const int plan = CurrentPlanKey();
            if (plan) framework::OpenEditor(QStringLiteral("TCadIslandForm"), nullptr, 0, IslandSettings(plan));
        },
        [island, planWithFile] { return planWithFile() && D1->HasInsertRight(island); });
    islandAction(
        "EditIslandAction", "Редагувати острів", QStringLiteral("Вибрати острів на плані та змінити його"),
        [this] {
            const int plan = CurrentPlanKey();
            // The key starts at 0 and is filled in by the choice on the plan, so both the result
            // and a positive key are required before the editor opens.
            int key = 0;
            if (plan && ShowCadIslandPlan(plan, m_period, key) && key > 0)
                framework::OpenEditor(QStringLiteral("TCadIslandForm"), nullptr, key, Settings());
        },
        [island, planWithFile] { return planWithFile() && D1->HasEditRight(island); });
    islandAction(
        "DeleteIslandAction", "Стерти острів", QStringLiteral("Вибрати острів на плані та стерти його"),
        [this] {
            const int plan = CurrentPlanKey();
            int key = 0;
            // The tests run from left to right: no plan, no choice or an absent D2 ends the chain
            // before anything is deleted. The stands are read again only when the deletion reports
            // success.
            if (plan && ShowCadIslandPlan(plan, m_period, key) && key > 0 && D2 &&
                D2->DeleteCadIslands(QString::number(key), nullptr, Settings()))
                RefreshList();
        },
        [island, planWithFile] { return planWithFile() && D1->HasDeleteRight(island); });
    // Put in front one after the other, so the second call ends up first.
    barActions.prepend(FindAction("ViewCadLayoutAction"));
    barActions.prepend(open);
    // "Відкрити", "Огляд плану", then the island actions in the order of their menu.
    for (int i = 0; i < barActions.size(); ++i) {
        // The buttons fill the grid row by row: index 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
        // The six actions make three rows.
        auto* b = new QToolButton(bar);
        // The button follows its action in caption, tooltip and enabled state, so the conditions
        // above need not be repeated for it.
        b->setDefaultAction(barActions.at(i));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        barGrid->addWidget(b, i / 2, i % 2);
    }
    // The window's menus: "Стенди" (the stand actions and the group submenu) and "Плани".
    BuildGroupMenu();
    WindowMenu()->setTitle(QStringLiteral("Стенди"));
    setProperty("mergedMenus", QVariantList{QVariant::fromValue<QObject*>(WindowMenu()),
                                            QVariant::fromValue<QObject*>(planMenu)});

    // The query is opened before the grid is set up on it. The period is the one settled at the
    // top of this method.
    m_plans = D1->CreateQuery(this, QStringLiteral("CadLayoutDS"));
    m_plans->setSql(QString::fromLatin1(kPlanSql));
    m_plans->setParam(QStringLiteral("CL_PERIOD_ID"), m_period);
    m_plans->open();
    m_planPanel = new TDocListGridForm(this);
    m_planPanel->setObjectName(QStringLiteral("PlanPanel"));
    auto* popup = new QMenu(this);
    // The popup shares the very actions of the plan menu, the island submenu included, so both
    // show the same state.
    popup->addActions(planMenu->actions());
    // Fields, captions and widths are parallel lists of five entries each; a new column needs an
    // entry in all three.
    m_planPanel->SetupListGrid(gridHost,
                               {QStringLiteral("CL_SNAME"), QStringLiteral("CL_FILENAME"), QStringLiteral("CL_USERNAME"),
                                QStringLiteral("CL_CHNG_DDATE"), QStringLiteral("CL_CRT_DDATE")},
                               {QStringLiteral("Назва"), QStringLiteral("Файл"), QStringLiteral("Змінив"),
                                QStringLiteral("Змінено"), QStringLiteral("Створено")},
                               {150, 150, 70, 130, 130}, popup, m_plans, FindAction("ViewCadLayoutAction"), nullptr,
                               layout, QStringLiteral("CL_KEY_ID"), QString(), false, QString(), true, &Settings());
    // The buttons above the grid take the place of the panel's own bar.
    if (auto* cool = m_planPanel->findChild<QWidget*>(QStringLiteral("CoolBar"))) cool->setVisible(false);
    // The conditions of the plan actions read the current plan row, so they are tested again on
    // each change of row.
    connect(m_planPanel, &TDocListGridForm::currentRowChanged, this, [this] { core::UpdateActions(m_planActions); });
    CreateFilterPanel();
    // "Показати схему" looks at the plan of the plan grid.
    m_planActions << FindAction("ShowLayoutStandAction");
    TDirectoryListForm::OpenList(ident, caption, paramNames, paramValues, presetNames, presetValues, settings);
    // The user filter takes the current user, and is on when the settings force it.
    TD1::ApplyUserFilter(m_userCombo, findChild<QToolButton*>(QStringLiteral("StandFilterMasterUserSB")), Settings());
    // A value still in edit is posted before the filters are read.
    if (m_filter->state() != data::MemDataSet::State::Browse) m_filter->post();
    // The base form has already opened the list, so a user button that is down needs a second
    // reading with its filter.
    if (FindAction("FMasterUserStandAction")->isChecked()) ApplyFilters();
    // The stand row is known only now, and "Показати схему" needs it as well as the plan.
    core::UpdateActions(m_planActions);
}

// Moves the group actions out of the window and popup menus into one submenu that both menus
// share. It must run after the constructor has created the actions; the submenu shows them in the
// order given below, not that of kStandActions.
void TListCadStandForm::BuildGroupMenu()
{
    auto* group = new QMenu(QStringLiteral("Виконати"), this);
    group->setObjectName(QStringLiteral("GroupMenu"));
    // Attributes and hatches live in drawings the CAD stands do not keep: always disabled.
    auto* attributes = new QAction(QStringLiteral("Обновити атрибути / штрих."), this);
    attributes->setObjectName(QStringLiteral("GSetAttribStandAction"));
    attributes->setToolTip(QStringLiteral("Виконати оновлення атрибутів в схемах або заштрихувати"));
    attributes->setStatusTip(attributes->toolTip());
    // The condition and the direct call go together: one keeps later updates from enabling the
    // action, the other disables it at once.
    core::SetActionUpdate(attributes, [] { return false; });
    attributes->setEnabled(false);
    // The empty name marks the place of the attributes action, which is made here and has no entry
    // in kStandActions.
    for (const char* name : {"GSelectAllStandAction", "GTypeStandAction", "GStateStandAction", "GMasterUserStandAction",
                             "", "GSetNumberStandAction", "GSetProektNumberAction", "GMessageStandAction"}) {
        if (!*name) {
            group->addAction(attributes);
            continue;
        }
        QAction* a = FindAction(name);
        // A name without an action is passed over.
        if (!a) continue;
        // Taken out of both menus first, so that the action does not show twice: once there and
        // once in the submenu.
        WindowMenu()->removeAction(a);
        PopupMenu()->removeAction(a);
        group->addAction(a);
    }
    group->menuAction()->setObjectName(QStringLiteral("GroupMenuAction"));
    // The selection may have changed since the menu was last open.
    connect(group, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
    WindowMenu()->addMenu(group);
    PopupMenu()->addMenu(group);
}

// Reads the plans again and returns to a row: the one with the given key or, with 0, the one that
// was current before.
void TListCadStandForm::RefreshPlans(int key)
{
    if (!m_plans) return;
    // Has to come before the close, after which CurrentPlanKey gives 0.
    if (!key) key = CurrentPlanKey();
    m_plans->close();
    m_plans->open();
    if (m_planPanel) {
        // The grid takes over the new rows before the row is looked up in it.
        m_planPanel->DataSetChanged();
        if (key) m_planPanel->LocateRecord(QStringLiteral("CL_KEY_ID"), key);
    }
    // The reload may have changed or removed the current plan, and the actions depend on it.
    core::UpdateActions(m_planActions);
}

namespace {

// Reads the file of the current plan by its key. The result is empty both when the row is gone and
// when it holds no file; the caller raises the same message for either. A current row is required,
// which SavePlanToDisk checks beforehand.
QByteArray planBlob(db::Query& plans)
{
    // The list keeps what it shows; the drawing is read when asked for.
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT CL_FILE, CL_FILENAME FROM CAD_LAYOUT WHERE CL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), plans.field(QStringLiteral("CL_KEY_ID")).asInteger());
    q->open();
    if (q->isEmpty()) return {};
    return q->field(QStringLiteral("CL_FILE")).asVariant().toByteArray();
}

} // namespace

// Offers a file name made from the stored one, then reads the drawing and writes it. The drawing
// is read only after a target is chosen, so cancelling costs no transfer.
void TListCadStandForm::SavePlanToDisk()
{
    if (!CurrentPlanKey()) return;
    const QString name = PlainDrawingName(m_plans->field(QStringLiteral("CL_FILENAME")).asString());
    // The text from the last dot on becomes the file filter: "hall.dwg" gives "Файл (*.dwg)", a
    // name without a dot gives "Файл (*)".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    const QString target = ChooseLayoutFile(QStringLiteral("Вкажіть файл для збереження"),
                                            QStringLiteral("Файл (*") + ext + QStringLiteral(")"),
                                            core::GetSpecialFolder(0) + QLatin1Char('/') + name, true);
    if (target.isEmpty()) return;
    const QByteArray bytes = planBlob(*m_plans);
    // Checked before the target is opened, because opening for writing would empty a file that is
    // already there.
    if (bytes.isEmpty()) throw VedError(QStringLiteral("Файл відсутній!"));
    QFile file(target);
    // A write that takes fewer bytes than given counts as a failure, just like a file that cannot
    // be opened.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw VedError(QStringLiteral("Не вдалося записати файл \"") + target + QStringLiteral("\""));
}

// Shows the plan without a chosen stand, which is what the 0 stands for; ShowStandOnPlan makes the
// same call with a stand key.
void TListCadStandForm::ViewPlan()
{
    const int key = CurrentPlanKey();
    if (!key) return;
    ShowCadStandPlan(key, m_period, 0);
}

// Ties the window's name to its class in the list registry; it has to run before the list is asked
// for by that name.
void RegisterCadStandList()
{
    framework::RegisterListWindow(QStringLiteral("TListCadStandForm"), framework::ListWindowOf<TListCadStandForm>());
}

// Copies the number of each given stand to the project it is linked with through TBL_SLAVE. The
// pairs are read first and written afterwards, all within one write, so a failure part of the way
// leaves no project changed.
void TListCadStandForm::SetProjectNumbers(const QString& keys)
{
    // Only integers reach the SQL text.
    const QString numbers = IntegerKeys(keys);
    // Without a key the IN list would be empty, which is not valid SQL.
    if (numbers.isEmpty()) return;
    // The destructor ends the progress display on every way out, also when the write raises.
    struct Stop {
        ~Stop() { core::ProgressStop(); }
    } stop;
    // One write; a failure is rolled back and shown by the write itself, then raised.
    D1->RunWrite([&] {
        auto q = D1->NewQuery();
        // The keys stand in the text because one parameter cannot hold a list. The sort order
        // decides between stands of the same project: if stand 4 has number A-1 and stand 9 has
        // A-7, the project ends with A-7.
        q->setSql(QStringLiteral("SELECT S.CS_NUMBER, TS.TS_MASTER_ID FROM CAD_STAND S JOIN TBL_SLAVE TS ON "
                                 "(TS.TS_SLAVE_ID=S.CS_KEY_ID AND TS.TS_MASTER_TABLE='PROEKT' AND "
                                 "TS.TS_SLAVE_TABLE='CAD_STAND') WHERE S.CS_KEY_ID IN (") +
                  numbers + QStringLiteral(") ORDER BY S.CS_KEY_ID"));
        q->open();
        QList<std::pair<int, QString>> projects;
        // A link with project 0 or none is left out, and the number is cut to 30 characters.
        for (; !q->eof(); q->next())
            if (const int project = q->field(1).asInteger())
                projects << std::pair{project, q->field(0).asString().left(30)};
        // The reading query is released before the updates start; its rows are already in the
        // list, whose size gives the length of the progress.
        q.reset();
        core::ProgressStart(int(projects.size()));
        // One query serves all projects, with only its two parameters changing between runs.
        auto w = D1->NewWriteQuery();
        w->setSql(QStringLiteral("UPDATE PROEKT SET PK_NUMBER=:N WHERE PK_KEY_ID=:K"));
        for (const auto& [project, number] : projects) {
            w->setParam(QStringLiteral("N"), number);
            w->setParam(QStringLiteral("K"), project);
            w->exec();
            core::ProgressStep();
        }
    });
}

} // namespace cad
