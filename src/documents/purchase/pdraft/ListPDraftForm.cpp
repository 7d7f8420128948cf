/*
 * Shows the payment orders of one context, narrows them by a tree of order types and five
 * switchable filters, and runs actions on them. The chosen values live in m_filter, a record of
 * one row: the tree and the filter boxes write into it, its dataChanged signal leads to
 * ApplyFilters, and BeforeOpenQuery turns the row into query parameters before the list is read
 * again. ListOpened builds the boxes first and the tree last, because filtering is held back until
 * the tree is ready. The group actions, flag clearing and batches start from the selected keys,
 * while the link repair walks the listed rows.
 */
#include "documents/purchase/pdraft/ListPDraftForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/data/TableDict.h"
#include "core/settings/ShortDate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/pdraft/PDraftForm.h"
#include "documents/purchase/pdraft/PDraftRules.h"
#include "documents/purchase/pdraft/PrintExportForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/ListSideColumn.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchase {

namespace {

// Each row gives a field, its caption and a width. P_OPLATA_N, P_TYPETP_SNAME and P_STATETP_SNAME
// are not columns of PDRAFT but aliases made in kPDraftListSql, so a rename there has to be
// repeated here; RepairSlaveLinks reads P_OPLATA_N by name as well.
const PurchaseListColumn kPDraftColumns[] = {
    {"P_ACTIVE", "A", 10},
    {"MFB_SNAME", "Р/р", 120},
    {"P_DDATE", "Дата", 60},
    {"P_NUMBER", "Номер", 60},
    {"P_F_LNAME", "Фірма", 140},
    {"P_TOTAL", "Сума", 100},
    {"P_USAGEALL", "Призначення", 200},
    {"P_IS_PRINTED", "Друк", 30},
    {"P_IS_EXPORTED", "Експ", 30},
    {"P_OPLATA_N", "Оплат #", 50},
    {"P_TYPETP_SNAME", "Тип", 100},
    {"P_STATETP_SNAME", "Стан", 100},
    {"U_SNAME", "Відповідальний К", 100},
    {"P_USERNAME", "Змінив", 70},
    {"P_CHNG_DDATE", "Змінено", 130},
    {"P_CRT_DDATE", "Створено", 130},
};

// Six conditions come as pairs of a value and a switch: with the switch at -1 the OR is true and
// the condition lets every order through, with 0 the value decides. The order whose key equals
// :P_KEY_ID is returned past the context, the filters and even the deleted and template tests. The
// INNER JOINs leave out an order without an existing own firm, own account or payee, while the
// LEFT JOINs keep one that has no type, state, user or print template.
const char* const kPDraftListSql =
    "SELECT P.*, MF.*, MFB.*, PD.*, F.*, U.*, SH.*, TP1.TP_SNAME AS P_TYPETP_SNAME, TP2.TP_SNAME AS P_STATETP_SNAME, "
    "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='PDRAFT' AND TS.TS_MASTER_ID= P.P_KEY_ID "
    "AND TS.TS_SLAVE_TABLE='OPLATA' AND EXISTS (SELECT OP2.OP_KEY_ID FROM OPLATA OP2 WHERE OP2.OP_IS_DELETED=0 AND "
    "OP2.OP_KEY_ID=TS.TS_SLAVE_ID)))  AS P_OPLATA_N FROM PDRAFT P  INNER JOIN MY_FIRM MF ON (P.P_MF_ID=MF.M_KEY_ID)  "
    "INNER JOIN MY_FIRM_BANK MFB ON (P.P_MF_ACC_ID=MFB.MFB_KEY_ID)  INNER JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  "
    "INNER JOIN FIRM_VIEW F ON (P.P_F_ID=F.F_KEY_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=P.P_MASTER_USER)  LEFT JOIN "
    "TYPES TP1 ON (TP1.TP_KEY_ID=P.P_TYPE)  LEFT JOIN TYPES TP2 ON (TP2.TP_KEY_ID=P.P_STATE)  LEFT JOIN SHABLON SH ON "
    "(SH.SH_KEY_ID=P.P_SHABLON_ID)  WHERE ( (P.P_KEY_ID=:P_KEY_ID)  OR ((((P.P_MF_ID=:M_KEY_ID) AND "
    "(P.P_DDATE>=:P_DDATE)) OR  (P.P_F_ID=:F_KEY_ID) OR  (P.P_KEY_ID IN (SELECT MASTER_ID FROM GET_MASTER('SCHETIN', "
    ":SIN_KEY_ID, 'PDRAFT'))))  AND (P.P_IS_DELETED=0)  AND (P.P_IS_TEMPLATE=0) AND ((P.P_TYPE=:P_TYPE) OR "
    "(:FILTER_FP_TYPE = -1))  AND ((P.P_STATE=:P_STATE) OR (:FILTER_FP_STATE = -1))  AND "
    "((P.P_MASTER_USER=:P_MASTER_USER) OR (:FILTER_FP_MASTER_USER = -1))  AND ((P.P_MF_ACC_ID=:P_MF_ACC_ID) or "
    "(:FILTER_FP_MF_ACC_ID = -1)) AND ((P.P_IS_PRINTED=:P_IS_PRINTED) or (:FILTER_FP_IS_PRINTED = -1)) AND "
    "((P.P_IS_EXPORTED=:P_IS_EXPORTED) or (:FILTER_FP_IS_EXPORTED = -1))) )  ORDER BY P_DDATE DESC , P_KEY_ID DESC ";

// The Part's count of the context's orders per type, and besides the orders that hold the
// incoming invoice the list was opened under, so that the counts match that list too.
const char* const kPDraftTypeTreeSql =
    "SELECT TP.* , (SELECT COUNT(P.P_KEY_ID) FROM PDRAFT P  LEFT JOIN MY_FIRM MF ON (MF.M_KEY_ID=P.P_MF_ID)  WHERE ( "
    "((P.P_MF_ID=:M_KEY_ID) AND (P.P_DDATE>=:P_DDATE))  OR ((MF.M_PERIOD_ID=:M_PERIOD_ID) AND (P.P_DDATE>=:P_DDATE))  "
    "OR (P.P_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:PK_KEY_ID AND "
    "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_SLAVE_TABLE='PDRAFT'))  OR (P.P_F_ID=:F_KEY_ID) OR (P.P_KEY_ID IN (SELECT "
    "MASTER_ID FROM GET_MASTER('SCHETIN', :SIN_KEY_ID, 'PDRAFT'))))  AND ((P.P_TYPE=TP.TP_KEY_ID) or "
    "(TP.TP_VALUE_INTEGER=-1))  AND (P.P_IS_TEMPLATE=0)  AND (P.P_IS_DELETED=0))  AS TP_PDRAFT_TYPE_N FROM TYPES TP  "
    "WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  ((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER "
    "BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

// Fills a filter box with the TYPES rows of one category that belong to the given period. The
// condition on TP_VALUE_INTEGER leaves out the row with -1, which stands for "all types" in the
// tree and would make no sense as a single value; a row where that column is NULL is left out too,
// since a comparison with NULL is never true.
void pdraftLoadTypes(TDBLookupComboBox& box, const char* category, int period)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT TP.* FROM TYPES TP  WHERE ( (TP.TP_KEY_ID=:TP_KEY_ID) OR  "
                             "((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_VALUE_INTEGER<>-1) AND "
                             "((TP.TP_USER_ID=:TP_USER_ID) or (TP.TP_PERIOD_ID=:TP_PERIOD_ID))) )  ORDER BY "
                             "TP_PARENT_ID, TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID"));
    // A comparison with NULL is not true, so the branches by key and by user match nothing and the
    // rows come from the category and the period alone.
    q->setParamNull(QStringLiteral("TP_KEY_ID"));
    q->setParamNull(QStringLiteral("TP_USER_ID"));
    q->setParam(QStringLiteral("TP_CATEGORY"), QString::fromLatin1(category));
    q->setParam(QStringLiteral("TP_PERIOD_ID"), period);
    q->open();
    box.SetListTable(QStringLiteral("TYPES"));
    box.LoadList(*q, QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_SNAME"));
}

} // namespace

TListPDraftForm::TListPDraftForm(QWidget* parent) : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("PDRAFT")), parent)
{
    // The filter record gets its fields and its one row here, before any box is bound to it.
    // Nothing is chosen yet, and a value of 0 is treated as "not chosen" in the rest of the class.
    // The final post leaves the row in the browse state that TypeNodeChanged tests before it
    // starts an edit.
    QList<data::FieldDef> defs;
    for (const char* f : {"TypeId", "StateId", "Printed", "Exported", "MyFirmAccId", "MasterUserId"})
        defs.append({QString::fromLatin1(f), data::FieldKind::Integer, 0, {}, false, false});
    m_filter.setObjectName(QStringLiteral("FilterCDS"));
    m_filter.setFieldDefs(defs);
    m_filter.createDataSet();
    m_filter.append();
    m_filter.post();
}

TListPDraftForm::~TListPDraftForm() = default;

QString TListPDraftForm::ListSqlText() { return QString::fromUtf8(kPDraftListSql); }

QString TListPDraftForm::TypeTreeSqlText() { return QString::fromUtf8(kPDraftTypeTreeSql); }

const QList<PurchaseListColumn>& TListPDraftForm::PDraftColumns()
{
    // Built once, on the first call, from the table above; the reference handed out stays valid
    // for the rest of the program.
    static const QList<PurchaseListColumn> columns(std::begin(kPDraftColumns), std::end(kPDraftColumns));
    return columns;
}

TPurchaseDocForm* TListPDraftForm::CreateEditor() { return new TPDraftForm(this); }

bool TListPDraftForm::DeleteKeys(const QString& keys) { return D2->DeletePDraft(keys, ListQuery(), Settings()); }

// Translates the key of a chosen type into the value a flag column holds. The key must name a
// TYPES row of the given category whose TP_VALUE_INTEGER equals printedValue; then the answer is
// -1, the value the clearing actions also test for a set flag. With printedValue -2321, a
// PDraftPrinted row holding -2321 gives -1 and one holding another number gives 0. Key 0 and a
// failed lookup give 0 as well.
int TListPDraftForm::FlagOfType(int typeKey, const QString& category, int printedValue)
{
    if (!typeKey) return 0;
    QStringList out;
    if (!D1->LookupFields(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {typeKey},
                          {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_VALUE_INTEGER")}, out))
        return 0;
    return out.value(0) == category && out.value(1).toInt() == printedValue ? -1 : 0;
}

// Sets both parameters of each filter pair in kPDraftListSql. The type has no button of its own:
// it counts when the tree stands on a real type and the recorded key is not 0. The other five
// count when their button is pressed, whatever value their box holds.
void TListPDraftForm::BeforeOpenQuery(db::Query& query)
{
    // Finds a button by the field name it was registered with. Until ListOpened has filled
    // m_toggles the answer is false, so a query prepared earlier than that runs without these five
    // filters.
    const auto on = [this](const char* field) {
        for (const Toggle& t : m_toggles)
            if (QLatin1String(t.field) == QLatin1String(field)) return t.button && t.button->isChecked();
        return false;
    };
    const int type = m_filter.asInteger(QStringLiteral("TypeId"));
    // This list, the values and the names below are parallel and are read by one index, so a
    // filter added or moved in one of them must be added or moved in all three.
    QList<bool> active{!AllTypesSelected() && type != 0, on("StateId"), on("Printed"), on("Exported"), on("MyFirmAccId"), on("MasterUserId")};
    QVariantList values{type,
                        m_filter.asInteger(QStringLiteral("StateId")),
                        FlagOfType(m_filter.asInteger(QStringLiteral("Printed")), QStringLiteral("PDraftPrinted"), -2321),
                        FlagOfType(m_filter.asInteger(QStringLiteral("Exported")), QStringLiteral("PDraftExported"),
                                   -2331),
                        m_filter.asInteger(QStringLiteral("MyFirmAccId")),
                        m_filter.asInteger(QStringLiteral("MasterUserId"))};
    const QStringList names{QStringLiteral("P_TYPE"),        QStringLiteral("P_STATE"),
                            QStringLiteral("P_IS_PRINTED"),  QStringLiteral("P_IS_EXPORTED"),
                            QStringLiteral("P_MF_ACC_ID"),   QStringLiteral("P_MASTER_USER")};
    // The switch parameter is named after the column: "FILTER_F" plus "P_TYPE" gives
    // FILTER_FP_TYPE. With type 7 chosen, P_TYPE is 7 and FILTER_FP_TYPE is 0, so orders of type 7
    // remain. With the "all" node current the switch is -1 and the 7 no longer matters, yet it is
    // still set, so no parameter keeps a value from an earlier run.
    for (int i = 0; i < names.size(); ++i) {
        query.setParam(QStringLiteral("FILTER_F") + names[i], active[i] ? 0 : -1);
        query.setParam(names[i], values[i]);
    }
}

void TListPDraftForm::ApplyFilters()
{
    // Nothing filters before the type tree is there to say which type counts.
    if (m_applying || !m_treeReady || !ListQuery()) return;
    // The flag stops a second run when the refresh itself causes a filter event. It is lowered on
    // the error path too; if it stayed up, each later change of a filter would return at the check
    // above and the list would no longer follow the boxes.
    m_applying = true;
    try {
        BeforeOpenQuery(*ListQuery());
        RefreshList(CurrentKey());
    } catch (...) {
        m_applying = false;
        throw;
    }
    m_applying = false;
}

// Builds the filter group in an order that matters: the boxes and their buttons, then the handlers
// on the filter record, then the user filter, and the type tree at the end. Until the tree is
// ready ApplyFilters returns at once, so the steps before it may change values and buttons without
// reading the list again each time.
void TListPDraftForm::ListOpened()
{
    auto* box = new QGroupBox(QStringLiteral("Фільтр платіжних доручень"), this);
    box->setObjectName(QStringLiteral("FilterPDraftGB"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(4, 2, 4, 2);
    auto* treeHost = new QWidget(box);
    treeHost->setObjectName(QStringLiteral("TypeTreeHost"));
    column->addWidget(treeHost, 1);
    const int period = Settings().value(QStringLiteral("PD_KEY_ID")).toInt();
    struct Def {
        const char* field;
        const char* action;
        const char* caption;
        const char* hint;
    };
    // The field name in the first column ties the parts together: it is the field in m_filter, the
    // start of the box's object name and the key that BeforeOpenQuery looks the button up by. The
    // action name also gives the button's name, so FStateFilterPDraftAction yields
    // FStateFilterPDraftBtn.
    const Def defs[] = {
        {"StateId", "FStateFilterPDraftAction", "По стану", "Стан платіжного доручення"},
        {"Printed", "FPrintedFilterPDraftAction", "Друк", "Стан друку платіжного доручення"},
        {"Exported", "FExportedFilterPDraftAction", "Експорт", "Стан експорту платіжного доручення"},
        {"MyFirmAccId", "FMyFirmAccFilterPDraftAction", "Р/р", "Р/р нашої фірми"},
        {"MasterUserId", "FMasterUserFilterPDraftAction", "По кор.", "Відповідальний користувач"},
    };
    m_toggles.clear();
    for (const Def& def : defs) {
        auto* combo = new TDBLookupComboBox(box);
        combo->setObjectName(QString::fromLatin1(def.field) + QStringLiteral("CB"));
        combo->setToolTip(QString::fromUtf8(def.hint));
        const QString field = QString::fromLatin1(def.field);
        if (field == QLatin1String("StateId")) pdraftLoadTypes(*combo, "PDraftState", period);
        else if (field == QLatin1String("Printed")) pdraftLoadTypes(*combo, "PDraftPrinted", period);
        else if (field == QLatin1String("Exported")) pdraftLoadTypes(*combo, "PDraftExported", period);
        else if (field == QLatin1String("MyFirmAccId")) {
            auto q = D1->NewQuery();
            q->setSql(QStringLiteral("SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, "
                                     "MFB_KEY_ID"));
            // The choice is limited to the accounts of the own firm in the list's settings, not
            // the accounts of all own firms.
            q->setParam(QStringLiteral("M_KEY_ID"), Settings().value(QStringLiteral("M_KEY_ID")).toInt());
            q->open();
            combo->SetListTable(QStringLiteral("MY_FIRM"));
            combo->LoadList(*q, QStringLiteral("MFB_KEY_ID"), QStringLiteral("MFB_SNAME"));
        } else {
            auto q = D1->NewQuery();
            q->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                     "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
            q->open();
            combo->SetListTable(QStringLiteral("USERS"));
            combo->LoadList(*q, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
        }
        // Binding the box to the filter record is what makes a choice work: the value goes into
        // m_filter, and the dataChanged handler below decides whether the list must be read again.
        combo->SetDataField(field);
        combo->SetDataSource(&m_filter);
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.action));
        action->setCheckable(true);
        addAction(action);
        auto* button = new QToolButton(box);
        button->setObjectName(QString::fromLatin1(def.action).replace(QStringLiteral("Action"), QStringLiteral("Btn")));
        button->setDefaultAction(action);
        // A toggle cannot be pressed while its value is empty.
        connect(action, &QAction::toggled, this, [this] { ApplyFilters(); });
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addWidget(combo, 1);
        column->addLayout(row);
        // The toggle keeps the bare pointer to the field name. That is sound after defs goes out
        // of scope, because the pointer refers to a string literal and not to the local array.
        m_toggles << Toggle{def.field, button, combo};
    }
    // Keeps each button in step with its box. A button whose value has become 0 is released as
    // well as disabled, and the release fires toggled, so ApplyFilters runs and the list is no
    // longer narrowed by a value that is gone.
    const auto syncToggles = [this] {
        for (const Toggle& t : m_toggles) {
            const bool has = m_filter.asInteger(QString::fromLatin1(t.field)) != 0;
            QAction* toggle = t.button->defaultAction();
            toggle->setEnabled(has);
            // A toggle held off says what it waits for.
            toggle->setToolTip(has ? toggle->text() : QStringLiteral("Спочатку виберіть значення фільтра праворуч"));
            if (!has && t.button->isChecked()) t.button->defaultAction()->setChecked(false);
        }
    };
    syncToggles();
    // The buttons are brought into step before the list is filtered. A value cleared under a
    // pressed button is therefore handled by the release of that button, and the loop then finds
    // it unpressed and does not filter a second time. A value chosen while its button is up merely
    // enables the button. The type has no button, so its change filters at once.
    connect(&m_filter, &data::MemDataSet::dataChanged, this, [this, syncToggles](const QString& field) {
        syncToggles();
        for (const Toggle& t : m_toggles)
            if (field.compare(QLatin1String(t.field), Qt::CaseInsensitive) == 0 && t.button->isChecked()) ApplyFilters();
        if (field.compare(QLatin1String("TypeId"), Qt::CaseInsensitive) == 0) ApplyFilters();
    });
    // The filter group stands beside the list, as in the other document lists.
    if (framework::ListSideColumn* column = framework::ListSideColumn::Of(this)) column->AddPanel(box);
    else if (auto* top = qobject_cast<QVBoxLayout*>(layout())) top->insertWidget(0, box);
    // Runs before the tree exists, so whatever it sets in the box or the button takes effect with
    // the first filtering at the end of BuildTypeTree, not with a reading of its own.
    for (const Toggle& t : m_toggles)
        if (QLatin1String(t.field) == QLatin1String("MasterUserId"))
            TD1::ApplyUserFilter(t.box, t.button, Settings());
    BuildTypeTree(treeHost);
    // The counts of the tree follow what the list's own actions change.
    for (const char* name : {"RefreshPDraftAction", "NewPDraftAction", "CopyPDraftAction", "EditPDraftAction",
                             "DeletePDraftAction", "TemplatePDraftAction"})
        if (QAction* a = FindAction(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this] {
                if (m_tree) m_tree->RefreshTree();
            });
}

// Sets up the tree of types from the parameters the list was opened with. Names and values are
// parallel lists, so each addition goes into both. The names are compared without regard to case,
// so that a parameter passed in another case is not added a second time.
void TListPDraftForm::BuildTypeTree(QWidget* host)
{
    QStringList names = ParamNames();
    QStringList values = ParamValues();
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    // The dispatcher passes the category and the period; a list opened otherwise takes them
    // from the session.
    if (!names.contains(QStringLiteral("TP_CATEGORY"), Qt::CaseInsensitive)) {
        names << QStringLiteral("TP_CATEGORY");
        values << QStringLiteral("PDraftType");
    }
    if (!names.contains(QStringLiteral("TP_PERIOD_ID"), Qt::CaseInsensitive)) {
        names << QStringLiteral("TP_PERIOD_ID");
        values << period;
    }
    m_tree = new TGrpListTreeForm(this);
    TGrpTreeSetup setup;
    setup.sql = TypeTreeSqlText();
    setup.paramNames = names;
    setup.paramValues = values;
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.countColumn = QStringLiteral("TP_PDRAFT_TYPE_N");
    // AllTypesSelected recognises the "all" node by comparing the tree's selected text with -1, so
    // this column has to remain the text column of the tree.
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.initialId = m_filter.asInteger(QStringLiteral("TypeId"));
    setup.settings = &Settings();
    // A move to another node goes to TypeNodeChanged, which writes the key into m_filter; the
    // change of the record then filters the list. The tree never touches the list query itself.
    setup.onScroll = [this](const QString& id) { TypeNodeChanged(id); };
    m_tree->SetupGroupTree(host, setup);
    // Raised after the setup, so that node changes reported while the tree is being filled just
    // update TypeId. The call of ApplyFilters below then reads the list once with the final node
    // instead of once per step.
    m_treeReady = true;
    m_tree->SetEditContext(QStringLiteral("PDraftType"), QStringLiteral("Тип плат. доручення"), QStringLiteral("PDRAFT"),
                           QStringLiteral("P_TYPE"), period);
    // The node the tree started on filters the list at once.
    ApplyFilters();
    if (Panel()) Panel()->FocusGrid();
}

bool TListPDraftForm::AllTypesSelected() const
{
    if (!m_tree || m_tree->IsEmpty()) return true;
    return m_tree->SelectedText().trimmed() == QLatin1String("-1");
}

// Records the key of the node the tree now stands on. An id that is not a number becomes 0, which
// BeforeOpenQuery treats as no type filter.
void TListPDraftForm::TypeNodeChanged(const QString& id)
{
    const int key = id.toInt();
    // The node found back after a refresh of the tree changes nothing.
    if (m_filter.asInteger(QStringLiteral("TypeId")) == key) return;
    // An edit is started when the row is at rest; a row already being edited, for example from one
    // of the boxes, is left in that state and posted together with the new type.
    if (m_filter.state() == data::MemDataSet::State::Browse) m_filter.edit();
    m_filter.setValue(QStringLiteral("TypeId"), key);
    m_filter.post();
}

void TListPDraftForm::CreateKindActions()
{
    using namespace core;
    // Print and export work on a batch, whatever the rows selected.
    if (QAction* print = FindAction(QStringLiteral("PrintPDraftAction"))) {
        print->setToolTip(QStringLiteral("Надрукувати недруковані доручення"));
        core::SetActionRight(
            print, QStringLiteral("PDRAFT"), akPrint, [] { return 1; }, [this]() -> const db::Query* { return ListQuery(); },
            [this] { return ListQuery() && ListQuery()->isOpen(); });
    }
    // The list's own export makes way for the batch export of the orders under its name.
    if (QAction* list = FindAction(QStringLiteral("ExportPDraftAction")))
        list->setObjectName(QStringLiteral("ExportPDraftListAction"));
    // The renaming above has to come first. Otherwise two actions would bear the name
    // ExportPDraftAction, and both FindAction and the menu order go by that name.
    QAction* exp = AddAction({"ExportPDraftAction", "Експорт доручень", "Експортувати неекспортовані доручення",
                              "Ctrl+Alt+P", akPrint, false},
                             [this] { PrintBatch(false); });
    core::SetActionRight(
        exp, QStringLiteral("PDRAFT"), akPrint, [] { return 1; }, [this]() -> const db::Query* { return ListQuery(); },
        [this] { return TD1::HasDocumentExporter() && ListQuery() && ListQuery()->isOpen(); });
    if (!TD1::HasDocumentExporter()) exp->setToolTip(QStringLiteral("Експорт документів ще не підключений"));
    AddAction({"TemplatePDraftAction", "З шаблону", "Створити нове доручення з шаблону", "Ctrl+T", akNew, false}, [this] {
        // The template window hands its choice over through D1->SelectedKey(). The template is
        // then opened as a document and InitNewDocument turns the opened copy into a new order, so
        // these two calls cannot change places.
        if (!D2->SelectTemplate(QStringLiteral("PDRAFT"), Settings())) return;
        const int key = D1->SelectedKey();
        if (key <= 0) return;
        TPDraftForm editor(this);
        editor.OpenDocument(ListQuery(), key, Settings());
        editor.InitNewDocument(true);
        core::execModal(editor);
        if (Panel()) Panel()->DataSetChanged();
    });
    // Whether the action is available depends on the current row alone, which must carry -1, but
    // ClearFlag then clears the flag on all the selected orders.
    AddAction({"ClearPrintPDraftAction", "Очистити Друк", nullptr, nullptr, akSave, false},
              [this] { ClearFlag(QStringLiteral("P_IS_PRINTED")); },
              [this] { return CurrentKey() && ListQuery()->field(QStringLiteral("P_IS_PRINTED")).asInteger() == -1; });
    AddAction({"ClearExportPDraftAction", "Очистити Експ", nullptr, nullptr, akSave, false},
              [this] { ClearFlag(QStringLiteral("P_IS_EXPORTED")); },
              [this] { return CurrentKey() && ListQuery()->field(QStringLiteral("P_IS_EXPORTED")).asInteger() == -1; });
    AddAction({"RepairSlaveAction", "Встановлення оплат", "Пошук підлеглих оплат при втраті", nullptr, akGroupChange, false},
              [this] {
                  // The question comes first because the repair goes through the whole list, not
                  // the selected rows, and writes to TBL_SLAVE.
                  if (core::messageDlg(QStringLiteral("Це службова процедура перівірки прив’язки платіжок і оплат! "
                                                      "Продовжити?"),
                                       core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes)
                      RepairSlaveLinks();
              });
    AddAction({"GPdraftAction", "Виконати", nullptr, nullptr, akSave, false}, [] {});
    AddAction({"GSelectAllPDraftAction", "Вибрати всі", "Вибрати всі показані платіжні доручення", "Ctrl+A", 0, false},
              [this] {
                  if (Panel()) Panel()->SelectAllRows();
              });
    AddAction({"GTypePDraftAction", "Зміна типу", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(QStringLiteral("P_TYPE"), 1, QStringLiteral("PDraftType"), QStringLiteral("Тип")); });
    AddAction({"GStatePDraftAction", "Зміна стану", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(QStringLiteral("P_STATE"), 1, QStringLiteral("PDraftState"), QStringLiteral("Стан")); });
    AddAction({"GActivePDraftAction", "Зміна активності", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(QStringLiteral("P_ACTIVE"), 2, QString(), QStringLiteral("Активний")); });
    AddAction({"GMasterUserPDraftAction", "Зміна користувача", nullptr, nullptr, akGroupChange, false},
              [this] { GroupChange(QStringLiteral("P_MASTER_USER"), 0, QString(), QStringLiteral("Відповідальний")); });
    AddAction({"GMessagePdraftAction", "До розсилки", nullptr, nullptr, akGroupChange, false}, [this] {
        if (D2)
            D2->AddToMailing(QStringLiteral("Розсилка ") + core::TableCaption(QStringLiteral("PDRAFT")) +
                                 core::ShortDateText(QDate::currentDate()),
                             QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), SelectedKeys(),
                             QStringLiteral("P_F_ID"), QStringLiteral("P_NUMBER"), QStringLiteral("P_DDATE"), Settings());
    });
}

// The entries are object names of actions. "-" is a separator, and the names between ">Виконати"
// and "<" form a submenu. The last entry is the list's own export under the name CreateKindActions
// gave it.
QStringList TListPDraftForm::MenuOrder() const
{
    return {QStringLiteral("NewPDraftAction"),     QStringLiteral("CopyPDraftAction"),
            QStringLiteral("TemplatePDraftAction"), QStringLiteral("EditPDraftAction"),
            QStringLiteral("DeletePDraftAction"),  QStringLiteral("-"),
            QStringLiteral("PrintPDraftAction"),   QStringLiteral("ExportPDraftAction"),
            QStringLiteral("ClearPrintPDraftAction"), QStringLiteral("ClearExportPDraftAction"),
            QStringLiteral("-"),                   QStringLiteral("FindPDraftAction"),
            QStringLiteral("FirmPDraftAction"),    QStringLiteral("RefreshPDraftAction"),
            QStringLiteral("HistoryPDraftAction"), QStringLiteral("-"),
            QStringLiteral(">Виконати"),           QStringLiteral("GSelectAllPDraftAction"),
            QStringLiteral("GTypePDraftAction"),   QStringLiteral("GStatePDraftAction"),
            QStringLiteral("GActivePDraftAction"), QStringLiteral("GMasterUserPDraftAction"),
            QStringLiteral("GMessagePdraftAction"), QStringLiteral("<"),
            QStringLiteral("RepairSlaveAction"),   QStringLiteral("-"),
            QStringLiteral("ExportPDraftListAction")};
}

// Sets one column to a common value in all the selected orders. The mode goes with the kind of
// value: 0 comes with a list of users to choose from, 1 with a category of TYPES, 2 with neither.
// The value of the current row is passed along as the starting one. After a change the tree is
// refreshed too, because a new type moves orders from one count to another.
void TListPDraftForm::GroupChange(const QString& column, int mode, const QString& category, const QString& label)
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty() || !D2) return;
    std::unique_ptr<db::Query> users;
    if (mode == 0) {
        users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL OR U_GRP_ID=0 ORDER BY "
                                     "U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
        users->open();
    }
    QString caption = core::FieldCaption(column);
    // FieldCaption giving the column name back means that no caption is known for it, and the
    // label of the action is shown instead of a raw column name.
    if (caption == column) caption = label;
    if (D2->GroupChangeParam(QStringLiteral("PDRAFT"), QStringLiteral("P_KEY_ID"), keys, column,
                             ListQuery()->field(column).asString(), caption, mode, users.get(), category,
                             Settings().value(QStringLiteral("PD_KEY_ID")), QStringLiteral("U_KEY_ID"),
                             QStringLiteral("U_SNAME"))) {
        RefreshList();
        if (m_tree) m_tree->RefreshTree();
    }
}

// A column name cannot be a query parameter, so it is joined into the statement as text and must
// be a real flag column of PDRAFT; the actions pass P_IS_PRINTED or P_IS_EXPORTED. An empty
// selection returns early, since "IN ()" is not valid SQL. The list is read again just when the
// update went through.
void TListPDraftForm::ClearFlag(const QString& column)
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    if (D1->ExecSqlParams(QStringLiteral("UPDATE PDRAFT SET ") + column + QStringLiteral("=0 WHERE P_KEY_ID IN (") +
                              keys + QLatin1Char(')'),
                          {}, {}, true))
        RefreshList();
}

// Goes through the listed orders whose payment count is 0, looks for a payment with the same own
// firm, payee and reference, and writes the missing TBL_SLAVE row. An order with no such payment
// is passed over. An insert that fails ends the loop, and the result is the number of links made
// up to then.
int TListPDraftForm::RepairSlaveLinks()
{
    db::Query* q = ListQuery();
    if (!q || !q->isOpen()) return 0;
    int linked = 0;
    // The rows are read to the end first, because the loop is bounded by fetchedCount and would
    // otherwise stop at the rows the grid has happened to load.
    q->fetchAll();
    for (int row = 0; row < q->fetchedCount(); ++row) {
        if (q->fieldAt(row, q->fieldIndex(QStringLiteral("P_OPLATA_N"))).asInteger() != 0) continue;
        const int order = q->fieldAt(row, q->fieldIndex(QStringLiteral("P_KEY_ID"))).asInteger();
        // The reference is built as the save wrote it: number, ", " and the short date.
        const QString ref = pdraft::PaymentRef(q->fieldAt(row, q->fieldIndex(QStringLiteral("P_NUMBER"))).asString(),
                                               q->fieldAt(row, q->fieldIndex(QStringLiteral("P_DDATE"))).asDate());
        const QString payment = D1->LookupField(
            QStringLiteral("OPLATA"),
            {QStringLiteral("OP_MF_ID"), QStringLiteral("OP_F_ID"), QStringLiteral("OP_REF")},
            {q->fieldAt(row, q->fieldIndex(QStringLiteral("P_MF_ID"))).asInteger(),
             q->fieldAt(row, q->fieldIndex(QStringLiteral("P_F_ID"))).asInteger(), ref},
            QStringLiteral("OP_KEY_ID"), true);
        if (payment.toInt() <= 0) continue;
        if (!D1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {QStringLiteral("PDRAFT"), order, QStringLiteral("OPLATA"), payment.toInt()}, true))
            break;
        ++linked;
    }
    return linked;
}

// The panel gives its sort as entries with an equals sign, while ORDER BY needs a blank: an entry
// "P_DDATE=DESC" becomes "P_DDATE DESC", and several are joined with commas. With no panel the
// result is empty.
QString TListPDraftForm::BatchSortFields() const
{
    QStringList fields;
    if (Panel()) Panel()->GetSortFields(fields);
    for (QString& f : fields) f.replace(QLatin1Char('='), QLatin1Char(' '));
    return fields.join(QLatin1Char(','));
}

// Serves both batches; print tells printing from export. The print template offered is that of the
// current order, or 0 when the list has no current row. The panel is told of a change however the
// window was closed, since a batch may have run before that.
void TListPDraftForm::PrintBatch(bool print)
{
    TPrintExportForm form(this);
    const int tpl = CurrentKey() ? ListQuery()->field(QStringLiteral("SH_KEY_ID")).asInteger() : 0;
    form.OpenBatch(ListQuery(), BatchSortFields(), tpl, SelectedKeys(), Settings(), print);
    core::execModal(form);
    if (Panel()) Panel()->DataSetChanged();
}

} // namespace purchase
