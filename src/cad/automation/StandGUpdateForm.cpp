/*
 * Runs group changes over many stands at once: a filter record picks the stands, and chosen
 * operations then change their type and state in the database and their blocks, attributes and
 * hatches in the CAD drawing of their layout. The controls edit one in-memory record, from which
 * BuildFilterSql makes a statement on top of the stand list's own query; the rows it returns are
 * both the preview and the work list. ApplyChanges reruns the filter, writes type and state, and
 * goes on to RunCad only when a drawing operation is ticked. RunCad locks the layout, edits a
 * temporary copy of its drawing stand by stand, and stores drawing and instance data together at
 * the end. Setup must come before any other use, because it creates the queries, the controls and
 * the filter's values.
 */
#include "cad/automation/StandGUpdateForm.h"

#include "cad/editor/CadLayoutData.h"
#include "core/controls/DBControls.h"
#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "core/startup/Progress.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/cad/Cad.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <limits>

namespace cad {

namespace {

// Besides being the window title, this text is the key under which InitFilter restores and
// SaveState stores the filter. Changing it makes the filters saved so far unreachable.
const QString kGuCaption = QStringLiteral("Групові зміни стендів");

// A layout belongs to an owner through either SL_MASTER_ID or SL_MASTER2_ID, and both take the
// same table name. OpenLookups passes 0 as the key and the period as both owners, so the list
// holds the period's layouts.
const char kGuLayoutSql[] =
    "SELECT * FROM STAND_LAYOUT WHERE (SL_KEY_ID=:SL_KEY_ID) or (( SL_MASTER_ID=:SL_MASTER_ID and "
    "SL_MASTER_TABLE=:SL_MASTER_TABLE) or ( SL_MASTER2_ID=:SL_MASTER2_ID and SL_MASTER_TABLE=:SL_MASTER_TABLE))  "
    "ORDER BY SL_SNAME COLLATE WIN1251_UA, SL_KEY_ID DESC ";
// This statement has two uses. With key 0 and a period as owner it lists the period's hatches for
// the combo; with a real key and owner -1 the second branch finds no owner, so RunCad gets just
// the one hatch it asked for.
const char kGuHatchSql[] =
    "SELECT * FROM STAND_HATCH WHERE (HCH_KEY_ID=:HCH_KEY_ID) or ( HCH_MASTER_ID=:HCH_MASTER_ID and "
    "HCH_MASTER_TABLE=:HCH_MASTER_TABLE)  ORDER BY HCH_SNAME COLLATE WIN1251_UA, HCH_KEY_ID";
// Offers the period's template orders. The chosen key is later compared with Z_ZAKAZ_DEF_ID of the
// orders under a document, not with their own key.
const char kGuOrderSql[] =
    "SELECT Z.* FROM ZAKAZ Z  WHERE  (Z.Z_IS_TEMPLATE=-1 ) AND  (Z.Z_PERIOD_ID=:Z_PERIOD_ID)  ORDER BY Z_SNAME COLLATE WIN1251_UA, Z_KEY_ID";
// A firm whose M_IS_DELETED is null counts as present; a plain test for 0 would drop such rows,
// since null never equals 0.
const char kGuOwnFirmSql[] =
    "SELECT M_KEY_ID, M_SNAME FROM MY_FIRM WHERE M_PERIOD_ID=:PD_KEY_ID AND (M_IS_DELETED=0 OR M_IS_DELETED IS NULL) "
    "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";
// RunCad fills its arrays from the last slot to the first, so this order reaches the CAD driver
// reversed: tags descending, and ascending keys within one tag.
const char kGuAttSql[] =
    "SELECT * FROM STAND_ATT WHERE (SA_KEY_ID=:SA_KEY_ID) or ( SA_MASTER_ID=:SA_MASTER_ID and "
    "SA_MASTER_TABLE=:SA_MASTER_TABLE)  ORDER BY SA_TAG, SA_KEY_ID DESC ";

const char kGuDogSub[] =
    " SELECT TSF.TS_MASTER_ID FROM DOG TSDOC  LEFT JOIN DOC_TOVAR DTF ON DTF.TT_DOC_TABLE='DOG' and "
    "TT_DOC_ID=TSDOC.D_KEY_ID LEFT JOIN ZAKAZ ZF ON ZF.Z_MASTER_TABLE='DOC_TOVAR' and Z_MASTER_ID=DTF.TT_KEY_ID LEFT "
    "JOIN TBL_SLAVE TSF ON (TSF.TS_MASTER_TABLE='PROEKT' and  TSF.TS_MASTER_ID=PK.PK_KEY_ID and  "
    "TSF.TS_SLAVE_TABLE='DOG' and  TSF.TS_SLAVE_ID=TSDOC.D_KEY_ID)  WHERE TSDOC.D_IS_DELETED=0 and "
    "TSDOC.D_IS_OFFER=0 and TSDOC.D_IS_TEMPLATE=0 and TSF.TS_MASTER_ID=PK.PK_KEY_ID";
// The same shape as the DOG subquery, for SCHET: conditions on the document go to TSDOC,
// conditions on its orders to ZF.
const char kGuSchetSub[] =
    " SELECT TSF.TS_MASTER_ID FROM SCHET TSDOC  LEFT JOIN DOC_TOVAR DTF ON DTF.TT_DOC_TABLE='SCHET' and "
    "TT_DOC_ID=TSDOC.S_KEY_ID LEFT JOIN ZAKAZ ZF ON ZF.Z_MASTER_TABLE='DOC_TOVAR' and Z_MASTER_ID=DTF.TT_KEY_ID LEFT "
    "JOIN TBL_SLAVE TSF ON (TSF.TS_MASTER_TABLE='PROEKT' and  TSF.TS_MASTER_ID=PK.PK_KEY_ID and  "
    "TSF.TS_SLAVE_TABLE='SCHET' and  TSF.TS_SLAVE_ID=TSDOC.S_KEY_ID)  WHERE TSDOC.S_IS_DELETED=0 and "
    "TSDOC.S_IS_OFFER=0 and TSDOC.S_IS_TEMPLATE=0 and TSF.TS_MASTER_ID=PK.PK_KEY_ID";
// There is no join to the order rows here, so ZF cannot be used with this one. OF_ACTIVE=-1 is
// already part of it, so both the "no offers" and the "active offer" filters look at active
// offers.
const char kGuOfferSub[] =
    " SELECT TSF.TS_MASTER_ID FROM OFFER TSDOC  LEFT JOIN TBL_SLAVE TSF ON (TSF.TS_MASTER_TABLE='PROEKT' and  "
    "TSF.TS_MASTER_ID=PK.PK_KEY_ID and  TSF.TS_SLAVE_TABLE='OFFER' and  TSF.TS_SLAVE_ID=TSDOC.OF_KEY_ID)  WHERE "
    "TSDOC.OF_IS_DELETED=0 and TSDOC.OF_IS_TEMPLATE=0 and TSDOC.OF_ACTIVE=-1 and TSF.TS_MASTER_ID=PK.PK_KEY_ID";
// A form reaches the project through its DOG or its SCHET, whichever is linked, and PKK is the
// project found either way. The last join on TSF does not narrow the rows; EXISTS needs just one
// row, whatever value is selected.
const char kGuFormaSub[] =
    " SELECT TSF.TS_MASTER_ID FROM FORMA TSDOC  LEFT JOIN TBL_SLAVE TSD ON (TSD.TS_SLAVE_ID=TSDOC.FR_KEY_ID AND "
    "TSD.TS_MASTER_TABLE='DOG' AND TSD.TS_SLAVE_TABLE='FORMA')  LEFT JOIN DOG D ON (D.D_KEY_ID = TSD.TS_MASTER_ID)  "
    "LEFT JOIN TBL_SLAVE TSS ON (TSS.TS_SLAVE_ID=TSDOC.FR_KEY_ID AND TSS.TS_MASTER_TABLE='SCHET' AND "
    "TSS.TS_SLAVE_TABLE='FORMA')  LEFT JOIN SCHET S ON (S.S_KEY_ID = TSS.TS_MASTER_ID)  LEFT JOIN TBL_SLAVE TSPD ON "
    "(TSPD.TS_SLAVE_ID=D.D_KEY_ID AND TSPD.TS_MASTER_TABLE='PROEKT' AND TSPD.TS_SLAVE_TABLE='DOG')  LEFT JOIN "
    "TBL_SLAVE TSPS ON (TSPS.TS_SLAVE_ID=S.S_KEY_ID AND TSPS.TS_MASTER_TABLE='PROEKT' AND "
    "TSPS.TS_SLAVE_TABLE='SCHET')  LEFT JOIN PROEKT PKK ON (PKK.PK_KEY_ID = TSPD.TS_MASTER_ID OR PKK.PK_KEY_ID = "
    "TSPS.TS_MASTER_ID)  LEFT JOIN TBL_SLAVE TSF ON (TSF.TS_MASTER_TABLE='PROEKT' and  "
    "TSF.TS_MASTER_ID=PKK.PK_KEY_ID and  TSF.TS_SLAVE_TABLE='FORMA' and  TSF.TS_SLAVE_ID=TSDOC.FR_KEY_ID)  WHERE "
    "TSDOC.FR_IS_DELETED=0 and TSDOC.FR_IS_TEMPLATE=0 and TSDOC.FR_ACTIVE=-1 and PKK.PK_KEY_ID=PK.PK_KEY_ID";

// Flags of the filter record: -1 ticked.
const char* const kGuFlags[] = {"F_ALL",          "F_SELECTED",     "F_MYFIRM_STAND", "F_MYFIRM_PROEKT",
                              "F_MYFIRM_DOG",   "F_MYFIRM_SCHET", "F_ZAKAZ_DOG",    "F_ZAKAZ_SCHET",
                              "F_DOGDEBT",      "F_SCHETDEBT",    "F_NODOG",        "F_NOSCHET",
                              "F_NOOFFER",      "F_DOGPAID",      "F_SCHETPAID",    "F_OFFERACTIVE",
                              "F_FORMA",        "SET_ATT_UPDATE", "SET_ATT_BLOCK_UPDATE", "SET_HATCH_UPDATE",
                              "SET_HATCH",      "SET_HATCH_CLEAR", "SET_REF_FIND"};
// Keys of chosen records, where 0 means nothing chosen. CheckFilter, the clear buttons and the
// type and state updates rely on that meaning.
const char* const kGuIds[] = {"STAND_MYFIRM_ID", "PROEKT_MYFIRM_ID", "DOG_MYFIRM_ID",      "SCHET_MYFIRM_ID",
                            "ZAKAZ_DOG_ID",    "ZAKAZ_SCHET_ID",   "FORMA_TYPE_ID",      "FORMA_STATE_ID",
                            "SET_F_LAYOUT_ID", "SET_STAND_TYPE_ID", "SET_STAND_STATE_ID", "SET_HATCH_ID"};

// Only integers reach SQL: "12, 7,x" is "12,7".
QString guIntegerKeys(const QString& keys)
{
    // The result is pasted into an IN list in BuildFilterSql rather than bound as a parameter, so
    // each piece must pass through an integer conversion first.
    QStringList out;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // A piece that is not a number or does not fit an int leaves ok false and is dropped
        // without a message.
        const int k = part.trimmed().toInt(&ok);
        // The number is written back from its integer value, so different spellings of one key
        // meet here: "7, 07,7" gives "7".
        if (ok && !out.contains(QString::number(k))) out << QString::number(k);
    }
    // Joining no pieces gives an empty string, which BuildFilterSql turns into the key 0.
    // InitFilter takes a comma in the result as the sign of several selected stands.
    return out.join(QLatin1Char(','));
}

// Adds the quotation marks for messages and does not escape anything inside, so it is no help for
// building SQL.
QString guQuoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

} // namespace

// The drawing operations as they were ticked when the run began. ApplyChanges copies them from the
// filter record once, and RunCad works from this copy without reading the ticks again.
struct TStandGUpdateForm::Options {
    bool attUpdate = false, attBlockUpdate = false, hatchUpdate = false, addHatch = false, refFind = false,
         hatchClear = false;
    int hatchId = 0;
    QString hatchLayer;
};

// Creates the one-row filter record straight from the two name tables, so a new flag or key added
// there gets its column, its zero default and its place in the saved state without further code.
// The controls bind to these columns later, in BuildUi.
TStandGUpdateForm::TStandGUpdateForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandGUpdateForm"));
    setWindowTitle(kGuCaption);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_filter = std::make_unique<data::MemDataSet>();
    QList<data::FieldDef> defs;
    for (const char* f : kGuFlags) defs << data::FieldDef{QLatin1String(f), data::FieldKind::Integer};
    for (const char* f : kGuIds) defs << data::FieldDef{QLatin1String(f), data::FieldKind::Integer};
    data::FieldDef layer{QStringLiteral("SET_HATCH_LAYER"), data::FieldKind::String};
    // Limits the layer name to 50; this is the one text column of the record.
    layer.size = 50;
    defs << layer;
    m_filter->setFieldDefs(defs);
    m_filter->createDataSet();
}

// Saves the filter when no earlier close has done so; "Вихід" ends the dialog through done, which
// passes neither closeEvent nor reject. The grid is deleted here because it was given the address
// of m_settings: left to the parent widget's clean-up, it would outlive that member.
TStandGUpdateForm::~TStandGUpdateForm()
{
    SaveState();
    delete m_panel;
    m_panel = nullptr;
}

// Finds an action by the object name makeAction gave it; the actions are children of the form. An
// unknown name, or a call before Setup, gives null.
QAction* TStandGUpdateForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

// The order of the steps matters. The lookup queries must be open before BuildUi loads the combos
// from them, m_result must exist before the grid is tied to it, and InitFilter needs the type and
// state edits BuildUi creates. The hatch group is shown or hidden once the restored values are in
// place.
void TStandGUpdateForm::Setup(const QString& selectedKeys, db::Query* listQuery, const core::SettingsList& settings)
{
    // The caller's key list is cleaned once here, and later code uses m_selected as ready SQL
    // text.
    m_selected = guIntegerKeys(selectedKeys);
    m_list = listQuery;
    m_settings = settings;
    m_period = settings.value(QStringLiteral("PD_KEY_ID")).toInt();
    m_result = D1->CreateQuery(this, QStringLiteral("StandGUpdateDS"));
    OpenLookups();
    BuildUi();
    InitFilter();
    ShowHatchPanel();
    core::UpdateActions(m_actions);
}

void TStandGUpdateForm::OpenLookups()
{
    m_layouts = D1->NewQuery();
    m_layouts->setSql(QString::fromLatin1(kGuLayoutSql));
    // 0 switches off the branch by key, leaving the selection by owner.
    m_layouts->setParam(QStringLiteral("SL_KEY_ID"), 0);
    m_layouts->setParam(QStringLiteral("SL_MASTER_TABLE"), QStringLiteral("PERIOD"));
    m_layouts->setParam(QStringLiteral("SL_MASTER_ID"), m_period);
    m_layouts->setParam(QStringLiteral("SL_MASTER2_ID"), m_period);
    m_hatches = D1->NewQuery();
    m_hatches->setSql(QString::fromLatin1(kGuHatchSql));
    m_hatches->setParam(QStringLiteral("HCH_KEY_ID"), 0);
    m_hatches->setParam(QStringLiteral("HCH_MASTER_TABLE"), QStringLiteral("PERIOD"));
    m_hatches->setParam(QStringLiteral("HCH_MASTER_ID"), m_period);
    m_orders = D1->NewQuery();
    m_orders->setSql(QString::fromLatin1(kGuOrderSql));
    m_orders->setParam(QStringLiteral("Z_PERIOD_ID"), m_period);
    m_firms = D1->NewQuery();
    m_firms->setSql(QString::fromLatin1(kGuOwnFirmSql));
    m_firms->setParam(QStringLiteral("PD_KEY_ID"), m_period);
    // The lists are read to the end at once, because one query serves several controls: the firms
    // fill four combos and the orders two. InitFilter also walks the layouts again to check the
    // saved choice.
    for (db::Query* q : {m_layouts.get(), m_hatches.get(), m_orders.get(), m_firms.get()}) {
        q->open();
        q->fetchAll();
    }
}

// Builds the controls and ties each to a column of m_filter, whose name is also the control's
// object name. CheckFilter depends on this when it looks up the widget to focus. Run it once per
// form, after OpenLookups and after m_result is created.
void TStandGUpdateForm::BuildUi()
{
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    top->addLayout(bar);
    // Creates an action with its run and enabling functions and puts it into m_actions. Whoever
    // changes the state these functions read has to call core::UpdateActions(m_actions)
    // afterwards, as SetBusy and ShowResult do.
    const auto makeAction = [this](const char* name, const QString& text, const QString& hint,
                                  std::function<void()> run, std::function<bool()> enabled) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!hint.isEmpty()) a->setToolTip(hint);
        // Adding the action to the form itself lets its shortcut work even where no button shows
        // it; the export action sits just in the popup menu.
        QWidget::addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        core::SetActionExecute(a, std::move(run));
        m_actions << a;
        return a;
    };
    // Most actions are off while a run is in progress, since the run hands control back to the
    // event loop after each stand. "Відмінити" is the reverse: it is on just during a run.
    const auto idle = [this] { return !m_busy; };
    const auto button = [this, bar](QAction* a) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
        return b;
    };
    button(makeAction("PreviewAction", QStringLiteral("Попередній огляд"),
                     QStringLiteral("Сформувати список стендів згідно фільтру"), [this] { RunFilter(); }, idle));
    button(makeAction("ApplyAction", QStringLiteral("Виконати"), QStringLiteral("Виконати запит та застосувати зміни"),
                     [this] { ApplyChanges(); }, idle));
    button(makeAction("CancelAction", QStringLiteral("Відмінити"), QString(),
                     [this] {
                         // Cancelling clears just the flag. RunCad looks at it after each stand,
                         // so the stand in hand is finished first, and the controls stay disabled
                         // until RunCad's clean-up calls SetBusy(false).
                         m_busy = false;
                         core::UpdateActions(m_actions);
                     },
                     [this] { return m_busy; }));
    auto* help = new QToolButton(this);
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Довідка"));
    connect(help, &QToolButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(help);
    bar->addWidget(help);
    bar->addStretch(1);
    button(makeAction("CloseAction", QStringLiteral("Вихід"), QString(), [this] { done(1); }, idle));

    auto* body = new QHBoxLayout;
    top->addLayout(body, 1);
    auto* left = new QVBoxLayout;
    body->addLayout(left);
    const auto check = [this](QWidget* parent, const char* field, const QString& text) {
        auto* c = new TDBCheckBox(parent);
        c->setObjectName(QLatin1String(field));
        c->setText(text);
        c->SetDataField(QLatin1String(field));
        c->SetDataSource(m_filter.get());
        m_controls << c;
        return c;
    };
    const auto lookup = [this](QWidget* parent, const char* field, db::Query& list, const char* key, const char* name) {
        auto* box = new TDBLookupComboBox(parent);
        box->setObjectName(QLatin1String(field));
        box->LoadList(list, QLatin1String(key), QLatin1String(name));
        box->SetDataField(QLatin1String(field));
        box->SetDataSource(m_filter.get());
        m_controls << box;
        return box;
    };
    // Makes the "X" button of a key column: it writes 0, the value for nothing chosen, and posts
    // the record. The button is off while the column is already 0.
    const auto clearAction = [&](const char* name, const char* field) {
        const QString f = QLatin1String(field);
        return makeAction(name, QStringLiteral("X"), QStringLiteral("Очистити"),
                         [this, f] {
                             // The record may already be in edit because of another control, so
                             // edit is called just from the browse state.
                             if (m_filter->state() == data::MemDataSet::State::Browse) m_filter->edit();
                             m_filter->setValue(f, 0);
                             PostFilter();
                         },
                         [this, f] { return !m_busy && m_filter->asInteger(f) != 0; });
    };
    // A bare line edit without a data source. InitFilter connects it to its column later, through
    // AttachTypeComboTree.
    const auto typeEdit = [this](QWidget* parent, const char* field) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(field));
        return e;
    };

    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(new QLabel(QStringLiteral("Схема"), this));
    layoutRow->addWidget(lookup(this, "SET_F_LAYOUT_ID", *m_layouts, "SL_KEY_ID", "SL_SNAME"), 1);
    left->addLayout(layoutRow);

    auto* filterBox = new QGroupBox(QStringLiteral("Фільтр"), this);
    filterBox->setObjectName(QStringLiteral("FilterGB"));
    auto* fg = new QGridLayout(filterBox);
    // The grid row is counted by hand: the first line takes row 0, the four firms rows 1 to 4, the
    // two orders rows 5 and 6, so the plain ticks below start at row 7.
    int row = 0;
    fg->addWidget(check(filterBox, "F_ALL", QStringLiteral("Всі")), row, 0);
    fg->addWidget(check(filterBox, "F_SELECTED", QStringLiteral("Вибрані")), row++, 1);
    for (const auto& [flag, id, text] :
         {std::tuple{"F_MYFIRM_STAND", "STAND_MYFIRM_ID", "Наша фірма у стенді"},
          std::tuple{"F_MYFIRM_PROEKT", "PROEKT_MYFIRM_ID", "Наша фірма у проекті"},
          std::tuple{"F_MYFIRM_DOG", "DOG_MYFIRM_ID", "Наша фірма у договорі"},
          std::tuple{"F_MYFIRM_SCHET", "SCHET_MYFIRM_ID", "Наша фірма у рахунку"}}) {
        fg->addWidget(check(filterBox, flag, QString::fromUtf8(text)), row, 0);
        fg->addWidget(lookup(filterBox, id, *m_firms, "M_KEY_ID", "M_SNAME"), row++, 1);
    }
    for (const auto& [flag, id, text] : {std::tuple{"F_ZAKAZ_DOG", "ZAKAZ_DOG_ID", "Замовлення договору"},
                                         std::tuple{"F_ZAKAZ_SCHET", "ZAKAZ_SCHET_ID", "Замовлення рахунку"}}) {
        fg->addWidget(check(filterBox, flag, QString::fromUtf8(text)), row, 0);
        fg->addWidget(lookup(filterBox, id, *m_orders, "Z_KEY_ID", "Z_SNAME"), row++, 1);
    }
    const std::pair<const char*, const char*> plain[] = {
        {"F_DOGDEBT", "Договір з боргом"},       {"F_SCHETDEBT", "Рахунок з боргом"},
        {"F_NODOG", "Відсутні договори"},        {"F_NOSCHET", "Відсутні рахунки"},
        {"F_NOOFFER", "Відсутні пропозиції"},    {"F_DOGPAID", "Договори сплачені (без боргів)"},
        {"F_SCHETPAID", "Рахунки сплачені (без боргів)"}, {"F_OFFERACTIVE", "Пропозиція активна"}};
    // Fills two columns from left to right: entry 0 goes to row 7, column 0, entry 1 beside it,
    // and entry 7 to row 10, column 1.
    for (int i = 0; i < int(std::size(plain)); ++i)
        fg->addWidget(check(filterBox, plain[i].first, QString::fromUtf8(plain[i].second)), row + i / 2, i % 2);
    // Rounds up, so an odd number of ticks still reserves its last row. Eight ticks take (8+1)/2 =
    // 4 rows, and the next free row is 11.
    row += int(std::size(plain) + 1) / 2;
    fg->addWidget(check(filterBox, "F_FORMA", QStringLiteral("Форма типу <...> має стан <...>")), row++, 0, 1, 2);
    auto* formaBox = new QGroupBox(QStringLiteral("Форма"), filterBox);
    auto* ff = new QGridLayout(formaBox);
    m_formaType = typeEdit(formaBox, "FORMA_TYPE_ID");
    m_formaState = typeEdit(formaBox, "FORMA_STATE_ID");
    ff->addWidget(new QLabel(QStringLiteral("Тип"), formaBox), 0, 0);
    ff->addWidget(m_formaType, 0, 1);
    ff->addWidget(new QLabel(QStringLiteral("Стан"), formaBox), 1, 0);
    ff->addWidget(m_formaState, 1, 1);
    const auto clearButton = [](QWidget* parent, QAction* a) {
        auto* b = new QToolButton(parent);
        b->setDefaultAction(a);
        return b;
    };
    ff->addWidget(clearButton(formaBox, clearAction("ClearTypeAction", "FORMA_TYPE_ID")), 0, 2);
    ff->addWidget(clearButton(formaBox, clearAction("ClearStateAction", "FORMA_STATE_ID")), 1, 2);
    fg->addWidget(formaBox, row++, 0, 1, 2);
    left->addWidget(filterBox);

    auto* runBox = new QGroupBox(QStringLiteral("Виконати"), this);
    runBox->setObjectName(QStringLiteral("ApplyGB"));
    auto* rg = new QGridLayout(runBox);
    m_standType = typeEdit(runBox, "SET_STAND_TYPE_ID");
    m_standState = typeEdit(runBox, "SET_STAND_STATE_ID");
    rg->addWidget(new QLabel(QStringLiteral("Встановити тип"), runBox), 0, 0);
    rg->addWidget(m_standType, 0, 1);
    rg->addWidget(clearButton(runBox, clearAction("ClearStandTypeAction", "SET_STAND_TYPE_ID")), 0, 2);
    rg->addWidget(new QLabel(QStringLiteral("Встановити стан"), runBox), 1, 0);
    rg->addWidget(m_standState, 1, 1);
    rg->addWidget(clearButton(runBox, clearAction("ClearStandStateAction", "SET_STAND_STATE_ID")), 1, 2);
    rg->addWidget(check(runBox, "SET_ATT_UPDATE", QStringLiteral("Обновити значення атрибутів та MText")), 2, 0, 1, 3);
    rg->addWidget(check(runBox, "SET_ATT_BLOCK_UPDATE", QStringLiteral("Перебудувати атрибути, MText та їх параметри")),
                  3, 0, 1, 3);
    rg->addWidget(check(runBox, "SET_HATCH_UPDATE", QStringLiteral("Обновити штриховку")), 4, 0, 1, 3);
    rg->addWidget(check(runBox, "SET_HATCH", QStringLiteral("Додати штриховку")), 5, 0, 1, 3);
    auto* hatchBox = new QGroupBox(QStringLiteral("Штриховка"), runBox);
    hatchBox->setObjectName(QStringLiteral("HatchGB"));
    // Kept so that ShowHatchPanel can hide the whole group. Hiding does not reset the values of
    // the controls inside it.
    m_hatchGroup = hatchBox;
    auto* hg = new QGridLayout(hatchBox);
    hg->addWidget(lookup(hatchBox, "SET_HATCH_ID", *m_hatches, "HCH_KEY_ID", "HCH_SNAME"), 0, 0, 1, 2);
    // Opens the chosen hatch for editing, so the button needs a chosen key, the edit right on
    // STAND_HATCH and a hatch list that is not empty.
    QAction* openHatch = makeAction("OpenStandHatchAction", QStringLiteral("..."),
                                                   QStringLiteral("Довідник штриховок"),
                                                   [this] {
                                                       D2->EditStandHatch(nullptr,
                                                                          m_filter->asString(QStringLiteral("SET_HATCH_ID")),
                                                                          m_settings);
                                                   },
                                                   [this] {
                                                       return !m_busy && m_filter->asInteger(QStringLiteral("SET_HATCH_ID")) &&
                                                              D1->HasEditRight(QStringLiteral("STAND_HATCH")) &&
                                                              m_hatches->isOpen() && !m_hatches->isEmpty();
                                                   });
    // A tool button shows an action's text without its trailing dots.
    openHatch->setIconText(QStringLiteral("..."));
    hg->addWidget(clearButton(hatchBox, openHatch), 0, 2);
    hg->addWidget(new QLabel(QStringLiteral("Шар"), hatchBox), 1, 0);
    auto* layerBox = new TDBComboBox(hatchBox);
    layerBox->setObjectName(QStringLiteral("SET_HATCH_LAYER"));
    // The layer name can be typed as well as picked; the three items are suggestions.
    layerBox->setEditable(true);
    layerBox->addItems({QStringLiteral("ved_hatch_layer"), QStringLiteral("temp_hatch"), QStringLiteral("0")});
    layerBox->SetDataField(QStringLiteral("SET_HATCH_LAYER"));
    layerBox->SetDataSource(m_filter.get());
    m_controls << layerBox;
    hg->addWidget(layerBox, 1, 1, 1, 2);
    auto* clear = check(hatchBox, "SET_HATCH_CLEAR", QStringLiteral("Очистити шар"));
    clear->setToolTip(QStringLiteral("Очистити шар перед вставкою штриховки"));
    hg->addWidget(clear, 2, 0, 1, 3);
    rg->addWidget(hatchBox, 6, 0, 1, 3);
    rg->addWidget(check(runBox, "SET_REF_FIND",
                        QStringLiteral("Знайти екземпляр стенду та оновити Id та координати X,Y,R")),
                  7, 0, 1, 3);
    left->addWidget(runBox);
    left->addStretch(1);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_panelHost = new QWidget(m_pages);
    m_panelHost->setObjectName(QStringLiteral("ListTab"));
    m_panelHost->setLayout(new QVBoxLayout);
    m_pages->addTab(m_panelHost, QStringLiteral("Список стендів"));
    m_errorLog = new QPlainTextEdit(m_pages);
    m_errorLog->setObjectName(QStringLiteral("ErrorMemo"));
    m_errorLog->setReadOnly(true);
    m_pages->addTab(m_errorLog, QStringLiteral("Звіт про помилки"));
    body->addWidget(m_pages, 1);

    // The action is made before the grid exists. Its enabling function reads m_panel each time it
    // is called, so it stays off until the grid is there and the result is open with rows.
    QAction* exportAction = makeAction("ExportStandListAction", QStringLiteral("Експортувати"), QString(),
                                      [this] { D1->ExportListGrid(m_panel, QStringLiteral("STAND"), m_settings); },
                                      [this] {
                                          return D1->HasExportRight(QStringLiteral("STAND")) && m_panel &&
                                                 m_result->isOpen() && !m_result->isEmpty();
                                      });
    exportAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    auto* popup = new QMenu(this);
    popup->addAction(exportAction);
    m_panel = new TDocListGridForm(this);
    m_panel->setObjectName(QStringLiteral("ResultPanel"));
    // Field names, captions and widths are three parallel lists of 17 entries, matched by
    // position. A column added to one of them has to be added to the other two at the same place.
    m_panel->SetupListGrid(m_panelHost,
                           {QStringLiteral("SC_ACTIVE"), QStringLiteral("SC_DDATE"), QStringLiteral("SC_NUMBER"),
                            QStringLiteral("F_SNAME"), QStringLiteral("SC_TYPETP_SNAME"), QStringLiteral("SC_STATETP_SNAME"),
                            QStringLiteral("SC_SNAME"), QStringLiteral("SC_AREA"), QStringLiteral("SL_SNAME"),
                            QStringLiteral("ST_SNAME"), QStringLiteral("HCH_SNAME"), QStringLiteral("U_SNAME"),
                            QStringLiteral("G_SNAME"), QStringLiteral("DICC_COUNTRY_UKR"), QStringLiteral("SC_USERNAME"),
                            QStringLiteral("SC_CHNG_DDATE"), QStringLiteral("SC_CRT_DDATE")},
                           {QStringLiteral("А"), QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Фірма"),
                            QStringLiteral("Тип"), QStringLiteral("Стан"), QStringLiteral("Стенд"), QStringLiteral("Площа"),
                            QStringLiteral("Схема"), QStringLiteral("Шаблон"), QStringLiteral("Штриховка"),
                            QStringLiteral("Відповідальний К"), QStringLiteral("Ф-групи"), QStringLiteral("Ф-країна"),
                            QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")},
                           {10, 60, 60, 140, 100, 100, 100, 60, 100, 100, 100, 100, 120, 120, 70, 130, 130}, popup, m_result,
                           nullptr, nullptr, QStringLiteral("STAND"), QStringLiteral("SC_KEY_ID"),
                           QStringLiteral("SC_ACTIVE"), false, QStringLiteral("Результати запиту згідно фільтру"), true,
                           &m_settings);
    // SetBusy switches these off and on. The result pages are left out, so the error log can be
    // read during a run.
    m_controls << m_formaType << m_formaState << m_standType << m_standState << filterBox << runBox;
    resize(1100, 720);

    // Connected before InitFilter writes its values, so the defaults and the restored filter pass
    // through here too.
    connect(m_filter.get(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // The hatch group follows "Додати штриховку" at once.
        if (field.compare(QLatin1String("SET_HATCH"), Qt::CaseInsensitive) == 0) ShowHatchPanel();
        core::UpdateActions(m_actions);
    });
}

// Closes a pending edit so that the record's values are stored. It does nothing in the browse
// state, so callers may use it without checking the state first.
void TStandGUpdateForm::PostFilter()
{
    const auto s = m_filter->state();
    if (s == data::MemDataSet::State::Edit || s == data::MemDataSet::State::Insert) m_filter->post();
}

// Fills the record in layers: zeros and fixed defaults, then the saved filter, then corrections
// for the current selection and for a layout that no longer exists. Last, the type and state edits
// are attached to the finished record.
void TStandGUpdateForm::InitFilter()
{
    m_filter->emptyDataSet();
    m_filter->append();
    for (const char* f : kGuFlags) m_filter->setValue(QLatin1String(f), 0);
    for (const char* f : kGuIds) m_filter->setValue(QLatin1String(f), 0);
    m_filter->setValue(QStringLiteral("F_SELECTED"), -1);
    m_filter->setValue(QStringLiteral("SET_HATCH_LAYER"), QStringLiteral("ved_hatch_layer"));
    PostFilter();
    // The saved filter over these defaults: a value that was never saved keeps its default.
    data::MemDataSet saved;
    saved.setFieldDefs(m_filter->fieldDefs());
    saved.createDataSet();
    try {
        D1->RestoreFormState(kGuCaption, {&saved});
    } catch (const std::exception&) {
        // A damaged saved filter gives the defaults.
    }
    if (!saved.isEmpty()) {
        m_filter->edit();
        // Null columns are passed over, so a column with no saved value keeps its default instead
        // of being blanked.
        for (const data::FieldDef& def : saved.fieldDefs())
            if (!saved.isNull(def.name)) m_filter->setValue(def.name, saved.value(def.name));
        PostFilter();
    }
    m_filter->edit();
    // With several stands selected the filter starts from the selection, whatever was saved:
    // "12,7" sets the tick, while a single "12" leaves the saved value as it is.
    if (m_selected.contains(QLatin1Char(','))) m_filter->setValue(QStringLiteral("F_SELECTED"), -1);
    // The saved layout may be gone or belong to another period. It is looked for in this period's
    // list; if it is missing, the first layout is taken, or 0 when there is none, because
    // BuildFilterSql puts this key into every statement.
    const int layout = m_filter->asInteger(QStringLiteral("SET_F_LAYOUT_ID"));
    bool found = false;
    for (m_layouts->first(); !m_layouts->eof(); m_layouts->next())
        if (m_layouts->field(QStringLiteral("SL_KEY_ID")).asInteger() == layout) found = true;
    if (!found) {
        // The search has run to the end of the list, so the cursor must go back before the first
        // key is read.
        m_layouts->first();
        m_filter->setValue(QStringLiteral("SET_F_LAYOUT_ID"),
                           m_layouts->isEmpty() ? 0 : m_layouts->field(QStringLiteral("SL_KEY_ID")).asInteger());
    }
    PostFilter();
    const QString period = QString::number(m_period);
    D1->AttachTypeComboTree(m_formaType, m_filter.get(), QStringLiteral("FORMA_TYPE_ID"), QStringLiteral("FormaType"),
                            period);
    D1->AttachTypeComboTree(m_formaState, m_filter.get(), QStringLiteral("FORMA_STATE_ID"), QStringLiteral("FormaState"),
                            period);
    D1->AttachTypeComboTree(m_standType, m_filter.get(), QStringLiteral("SET_STAND_TYPE_ID"), QStringLiteral("StandType"),
                            period);
    D1->AttachTypeComboTree(m_standState, m_filter.get(), QStringLiteral("SET_STAND_STATE_ID"),
                            QStringLiteral("StandState"), period);
}

void TStandGUpdateForm::ShowHatchPanel()
{
    if (m_hatchGroup) m_hatchGroup->setVisible(m_filter->asInteger(QStringLiteral("SET_HATCH")) == -1);
}

// Stores the filter once. It is called from closeEvent, reject and the destructor, and one closing
// can pass through more than one of them; m_saved makes the later calls do nothing.
void TStandGUpdateForm::SaveState()
{
    if (m_saved || !D1) return;
    // Set before the attempt, so a failed save is not tried again by the next caller.
    m_saved = true;
    try {
        PostFilter();
        D1->SaveFormState(kGuCaption, {m_filter.get()});
    } catch (const std::exception&) {
        // The filter is not kept; the window closes all the same.
    }
}

// The window cannot close during a run, because RunCad is still on the stack and uses the form. To
// stop early, the user cancels first.
void TStandGUpdateForm::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    SaveState();
    QDialog::closeEvent(event);
}

// Escape comes this way rather than through closeEvent, so it needs the same refusal while busy
// and the same saving of the filter.
void TStandGUpdateForm::reject()
{
    if (m_busy) return;
    SaveState();
    QDialog::reject();
}

// Checks that each ticked condition has the value it needs; if not, it tells the user, focuses the
// control and returns false. Posting first makes a value still being edited count.
bool TStandGUpdateForm::CheckFilter()
{
    PostFilter();
    const auto on = [this](const char* f) { return m_filter->asInteger(QLatin1String(f)) == -1; };
    const auto zero = [this](const char* f) { return m_filter->asInteger(QLatin1String(f)) == 0; };
    QString message;
    QWidget* focus = nullptr;
    // Each failure overwrites the one before it, so the last failing check is the one reported.
    // With both "F_MYFIRM_STAND" and "SET_HATCH" ticked and no choice made for either, the message
    // asks for the hatch.
    const auto fail = [&](const QString& text, const char* field) {
        message = text;
        focus = findChild<QWidget*>(QLatin1String(field));
    };
    for (const auto& [flag, id] : {std::pair{"F_MYFIRM_STAND", "STAND_MYFIRM_ID"},
                                   std::pair{"F_MYFIRM_PROEKT", "PROEKT_MYFIRM_ID"},
                                   std::pair{"F_MYFIRM_DOG", "DOG_MYFIRM_ID"},
                                   std::pair{"F_MYFIRM_SCHET", "SCHET_MYFIRM_ID"}})
        if (on(flag) && zero(id)) fail(QStringLiteral("Виберіть \"Нашу фірму\""), id);
    for (const auto& [flag, id] :
         {std::pair{"F_ZAKAZ_DOG", "ZAKAZ_DOG_ID"}, std::pair{"F_ZAKAZ_SCHET", "ZAKAZ_SCHET_ID"}})
        if (on(flag) && zero(id)) fail(QStringLiteral("Виберіть \"Замовлення\""), id);
    if (on("F_FORMA") && zero("FORMA_TYPE_ID") && zero("FORMA_STATE_ID"))
        fail(QStringLiteral("Виберіть \"Тип форми\" або \"Стан\""), "FORMA_STATE_ID");
    if (on("SET_HATCH") && zero("SET_HATCH_ID")) fail(QStringLiteral("Виберіть \"Штриховку\""), "SET_HATCH_ID");
    if (message.isEmpty()) return true;
    if (focus) focus->setFocus();
    if (VEDMainForm)
        if (QLabel* status = VEDMainForm->StatusPanel(1)) status->setText(message);
    core::messageDlg(message, core::MsgKind::Information, core::mbOK);
    return false;
}

// Takes the stand list's statement without its sorting and appends the ticked conditions, joined
// by "and", so each extra tick narrows the result. The list's statement must therefore end in a
// WHERE clause and use the aliases SC, MF and PK. Record values enter the text as integers
// converted by id.
QString TStandGUpdateForm::BuildFilterSql() const
{
    const auto on = [this](const char* f) { return m_filter->asInteger(QLatin1String(f)) == -1; };
    const auto id = [this](const char* f) { return QString::number(m_filter->asInteger(QLatin1String(f))); };
    const QString dog = QString::fromLatin1(kGuDogSub), schet = QString::fromLatin1(kGuSchetSub),
                  offer = QString::fromLatin1(kGuOfferSub);
    // These conditions hold for every run: an active stand with a template, in the one chosen
    // layout. RunCad depends on the single layout, since it takes the layout key from the first
    // row and opens one drawing.
    QString where = QStringLiteral(" AND SC.SC_TEMPLATE_ID<>0 and SC.SC_LAYOUT_ID<>0 and SC.SC_ACTIVE=-1") +
                    QStringLiteral(" AND SC_LAYOUT_ID=") + id("SET_F_LAYOUT_ID");
    const auto add = [&where](const QString& condition) { where += QStringLiteral(" and ") + condition; };
    if (on("F_ALL")) add(QStringLiteral("MF.M_PERIOD_ID=") + QString::number(m_period));
    // An empty selection selects nothing rather than breaking the statement.
    if (on("F_SELECTED"))
        add(QStringLiteral("SC.SC_KEY_ID IN (") + (m_selected.isEmpty() ? QStringLiteral("0") : m_selected) +
            QLatin1Char(')'));
    if (on("F_MYFIRM_STAND")) add(QStringLiteral("SC.SC_MF_ID=") + id("STAND_MYFIRM_ID"));
    if (on("F_MYFIRM_PROEKT")) add(QStringLiteral("PK.PK_MF_ID=") + id("PROEKT_MYFIRM_ID"));
    if (on("F_MYFIRM_DOG")) add(QStringLiteral("EXISTS (") + dog + QStringLiteral(" and TSDOC.D_MF_ID=") + id("DOG_MYFIRM_ID") + QLatin1Char(')'));
    if (on("F_MYFIRM_SCHET"))
        add(QStringLiteral("EXISTS (") + schet + QStringLiteral(" and TSDOC.S_MF_ID=") + id("SCHET_MYFIRM_ID") + QLatin1Char(')'));
    if (on("F_ZAKAZ_DOG"))
        add(QStringLiteral("EXISTS (") + dog + QStringLiteral(" and ZF.Z_ZAKAZ_DEF_ID=") + id("ZAKAZ_DOG_ID") + QLatin1Char(')'));
    if (on("F_ZAKAZ_SCHET"))
        add(QStringLiteral("EXISTS (") + schet + QStringLiteral(" and ZF.Z_ZAKAZ_DEF_ID=") + id("ZAKAZ_SCHET_ID") + QLatin1Char(')'));
    if (on("F_DOGDEBT")) add(QStringLiteral("EXISTS (") + dog + QStringLiteral(" and TSDOC.D_TOTAL_DEBT>0)"));
    if (on("F_SCHETDEBT")) add(QStringLiteral("EXISTS (") + schet + QStringLiteral(" and TSDOC.S_TOTAL_DEBT>0)"));
    if (on("F_NODOG")) add(QStringLiteral("NOT EXISTS (") + dog + QLatin1Char(')'));
    if (on("F_NOSCHET")) add(QStringLiteral("NOT EXISTS (") + schet + QLatin1Char(')'));
    if (on("F_NOOFFER")) add(QStringLiteral("NOT EXISTS (") + offer + QLatin1Char(')'));
    // Paid means that there is at least one document and none with a debt above 0. The second
    // EXISTS keeps out projects with no documents at all, which would pass the first test by
    // themselves. A null debt is not above 0, so such a document counts as paid.
    if (on("F_DOGPAID"))
        add(QStringLiteral("NOT EXISTS (") + dog + QStringLiteral(" and TSDOC.D_TOTAL_DEBT>0) and EXISTS (") + dog +
            QLatin1Char(')'));
    if (on("F_SCHETPAID"))
        add(QStringLiteral("NOT EXISTS (") + schet + QStringLiteral(" and TSDOC.S_TOTAL_DEBT>0) and EXISTS (") + schet +
            QLatin1Char(')'));
    if (on("F_OFFERACTIVE")) add(QStringLiteral("EXISTS (") + offer + QLatin1Char(')'));
    // Type and state narrow the same form row, so with both chosen one form must have both. Either
    // may be 0 and is then left out; CheckFilter refuses the case where both are.
    if (on("F_FORMA")) {
        QString forma = QStringLiteral("EXISTS (") + QString::fromLatin1(kGuFormaSub);
        if (m_filter->asInteger(QStringLiteral("FORMA_TYPE_ID")) != 0)
            forma += QStringLiteral(" and TSDOC.FR_TYPE=") + id("FORMA_TYPE_ID");
        if (m_filter->asInteger(QStringLiteral("FORMA_STATE_ID")) != 0)
            forma += QStringLiteral(" and TSDOC.FR_STATE=") + id("FORMA_STATE_ID");
        add(forma + QLatin1Char(')'));
    }
    QString base = m_list ? m_list->sql() : QString();
    // Searches from the end, so an ORDER BY inside an earlier subquery is left alone and the
    // list's own sorting is cut off. The conditions could not be appended after it.
    const int order = base.lastIndexOf(QStringLiteral(" ORDER BY "), -1, Qt::CaseInsensitive);
    if (order >= 0) base.truncate(order);
    return base + where + QStringLiteral(" ORDER BY ") + QStringLiteral("SC_LAYOUT_ID");
}

// Runs the current filter and shows its rows. It returns false when CheckFilter refuses, and the
// previous result then stays open; a database error passes on to the caller.
bool TStandGUpdateForm::RunFilter()
{
    if (!CheckFilter()) return false;
    m_result->close();
    m_result->setSql(BuildFilterSql());
    // The result keeps the stand list's own selection.
    if (m_list)
        for (const QString& name : m_result->paramNames()) {
            // The statement is built on the list's text and so carries its parameters. Each one
            // the list knows is copied before opening, with null passed on explicitly.
            if (!m_list->hasParam(name)) continue;
            const QVariant v = m_list->param(name);
            if (v.isNull()) m_result->setParamNull(name);
            else m_result->setParam(name, v);
        }
    m_result->open();
    ShowResult();
    return true;
}

void TStandGUpdateForm::ShowResult()
{
    if (m_panel) m_panel->DataSetChanged();
    if (m_pages) m_pages->setCurrentWidget(m_panelHost);
    core::UpdateActions(m_actions);
}

// Marks a run as started or finished. The flag is set before the actions are updated, because
// their enabling functions read it.
void TStandGUpdateForm::SetBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w : m_controls)
        if (w) w->setEnabled(!busy);
    core::UpdateActions(m_actions);
}

// Receives errors from the CAD driver and from RunCad's own checks. m_errors and m_errorTexts grow
// together, so a count taken before a stand is also the index of that stand's first message.
void TStandGUpdateForm::LogCadError(const QString& text)
{
    ++m_errors;
    m_errorTexts << text.trimmed();
    if (m_errorLog) m_errorLog->appendPlainText(text.trimmed());
}

// Writes the type and state to every stand of the result in one transaction; 0 leaves that column
// alone. It returns false if the write failed, in which case none of the rows is changed.
bool TStandGUpdateForm::UpdateTypeAndState(int type, int state)
{
    // The keys are collected first, so the write does not depend on the result's cursor, which is
    // left at the end.
    QList<int> keys;
    for (m_result->first(); !m_result->eof(); m_result->next())
        keys << m_result->field(QStringLiteral("SC_KEY_ID")).asInteger();
    core::ProgressStart(int(keys.size()));
    bool ok = true;
    try {
        // A failure is rolled back and told (RunWrite).
        D1->RunWrite([&] {
            auto w = D1->NewWriteQuery();
            for (int key : keys) {
                if (type != 0) {
                    w->setSql(QStringLiteral("UPDATE STAND SET SC_TYPE=:V WHERE SC_KEY_ID=:K"));
                    w->setParam(QStringLiteral("V"), type);
                    w->setParam(QStringLiteral("K"), key);
                    w->exec();
                }
                if (state != 0) {
                    w->setSql(QStringLiteral("UPDATE STAND SET SC_STATE=:V WHERE SC_KEY_ID=:K"));
                    w->setParam(QStringLiteral("V"), state);
                    w->setParam(QStringLiteral("K"), key);
                    w->exec();
                }
                core::ProgressStep();
            }
        });
    } catch (const std::exception&) {
        ok = false;
    }
    core::ProgressStop();
    return ok;
}

// Filters again before changing anything, so the changes go to the stands that match now and not
// to an older preview. Type and state are a write of their own, finished before the drawing is
// touched; cancelling the drawing run later does not take them back.
void TStandGUpdateForm::ApplyChanges()
{
    if (m_busy) return;
    if (!RunFilter()) return;
    // All rows must be fetched before fetchedCount can give the number of stands.
    m_result->fetchAll();
    const int rows = m_result->fetchedCount();
    const auto on = [this](const char* f) { return m_filter->asInteger(QLatin1String(f)) == -1; };
    const int type = m_filter->asInteger(QStringLiteral("SET_STAND_TYPE_ID"));
    const int state = m_filter->asInteger(QStringLiteral("SET_STAND_STATE_ID"));
    if ((type != 0 || state != 0) && rows > 0) UpdateTypeAndState(type, state);
    Options o;
    o.attUpdate = on("SET_ATT_UPDATE");
    o.attBlockUpdate = on("SET_ATT_BLOCK_UPDATE");
    o.hatchUpdate = on("SET_HATCH_UPDATE");
    o.addHatch = on("SET_HATCH");
    o.refFind = on("SET_REF_FIND");
    o.hatchClear = on("SET_HATCH_CLEAR");
    o.hatchId = m_filter->asInteger(QStringLiteral("SET_HATCH_ID"));
    o.hatchLayer = m_filter->asString(QStringLiteral("SET_HATCH_LAYER"));
    if (!(o.attUpdate || o.attBlockUpdate || o.hatchUpdate || o.addHatch || o.refFind || o.hatchClear)) {
        // The new type and state show in the result.
        m_result->close();
        m_result->open();
        ShowResult();
        return;
    }
    RunCad(o, rows);
}

// Changes the layout's drawing for every row of the result. The work is done on a temporary file,
// and both drawing and stand records are written at the very end, so a cancelled or failed run
// leaves the stored ones as they were. rows is the count ApplyChanges took and sets the length of
// the progress bar.
void TStandGUpdateForm::RunCad(const Options& o, int rows)
{
    // Thrown before the lock is taken, so there is nothing to release.
    if (rows == 0) throw VedError(QStringLiteral("Файл відсутній!"));
    m_result->first();
    const int layoutKey = m_result->field(QStringLiteral("SC_LAYOUT_ID")).asInteger();
    if (!D2->LockStandLayout(layoutKey, m_settings)) return;
    // Read again under the lock, so the handles and block names are those stored now and not those
    // from before another user's change.
    m_result->close();
    m_result->open();
    m_result->fetchAll();

    const QString setting = QStringLiteral("Програми: Cad - версія");
    const QString engine =
        m_settings.contains(setting) ? m_settings.value(setting) : QStringLiteral("Autodesk Autocad 2006");
    std::unique_ptr<TACad> acad = TCad::Create(engine);
    if (!acad) {
        core::messageDlg(QStringLiteral("Не вдалося запустити CAD програму ") + engine, core::MsgKind::Error, core::mbOK);
        // The clean-up object does not exist yet at this point, so the lock has to be released by
        // hand.
        D2->UnlockStandLayout(layoutKey, m_settings);
        return;
    }
    // Driver errors go to the log instead, where they are counted per stand, and the loop can
    // continue with the next one.
    acad->ShowErrors = false;
    acad->OnError = [this](const QString& text) { LogCadError(text); };

    // An instance position to be written back to its stand once the drawing is stored.
    struct Placed {
        int stand;
        QString ref;
        double x, y, rotation;
    };
    QList<Placed> placed;
    QStringList failedStands;
    // The stands whose instance the drawing held when their turn came: title and handle at
    // the end. The drawing is stored only while it still holds every one of them.
    QList<std::pair<QString, QString>> present;
    int done = 0;
    bool cancelled = false;
    auto atts = D1->NewQuery();
    atts->setSql(QString::fromLatin1(kGuAttSql));
    atts->setParam(QStringLiteral("SA_KEY_ID"), 0);
    auto hatch = D1->NewQuery();
    hatch->setSql(QString::fromLatin1(kGuHatchSql));
    hatch->setParam(QStringLiteral("HCH_MASTER_TABLE"), QStringLiteral("PERIOD"));
    hatch->setParam(QStringLiteral("HCH_MASTER_ID"), m_period);
    SetBusy(true);
    QString block, handle;
    // Whatever happens below: the lock released, the window idle again, the drawing closed.
    struct Final {
        TStandGUpdateForm* form;
        int layout;
        TACad* cad;
        ~Final()
        {
            if (cad && !cad->FileNameLoaded().isEmpty()) cad->CloseDrawing(false, QString());
            D2->UnlockStandLayout(layout, form->m_settings);
            form->SetBusy(false);
            core::ProgressStop();
        }
    } cleanup{this, layoutKey, acad.get()};

    // From here on a return or an exception runs the clean-up above. It is declared after acad and
    // so destroyed before it, which keeps its pointer valid.
    core::ProgressStart(rows);
    // The plan file.
    auto plan = D1->NewQuery();
    plan->setSql(QStringLiteral("SELECT SL_FILENAME, SL_FILE, SL_HISTORY, SL_SCALE_VALUE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    plan->setParam(QStringLiteral("K"), layoutKey);
    plan->open();
    if (plan->isEmpty() || plan->field(QStringLiteral("SL_FILE")).isNull() ||
        plan->field(QStringLiteral("SL_FILE")).asBytes().isEmpty())
        throw VedError(QStringLiteral("Файл відсутній!"));
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(PlainDrawingName(plan->field(QStringLiteral("SL_FILENAME")).asString()));
    // A file still there after removal is held by another program. Going on would mix an old
    // drawing with the one about to be saved.
    QFile::remove(file);
    if (QFile::exists(file)) throw VedError(QStringLiteral("Файл ") + file + QStringLiteral(" використовується іншою програмою"));
    TD2::SaveBlobFieldToFile(*plan, QStringLiteral("SL_FILE"), file);
    const bool history = plan->field(QStringLiteral("SL_HISTORY")).asInteger() == -1;
    const double layoutScale = plan->field(QStringLiteral("SL_SCALE_VALUE")).asFloat();
    // The history flag and the scale have been copied out, so the query with the drawing's content
    // need not stay open through the long loop.
    plan.reset();
    if (!acad->OpenDrawing(file)) {
        core::messageDlg(QStringLiteral("Не вдалося відкрити схему ") + guQuoted(file) +
                             QStringLiteral(": зміни не виконано (див. \"Звіт про помилки\")"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // Done once before the first stand. Inside the loop it would wipe the hatches just drawn for
    // the stands before.
    if (o.addHatch && o.hatchClear) acad->EraseLayerEntities(o.hatchLayer);

    const auto str = [this](const char* f) { return m_result->field(QLatin1String(f)).asString(); };
    // Fills the placeholders from the row m_result stands on, so it must be called inside the loop
    // for the stand in hand.
    const auto fill = [this](const QString& source) {
        QString out;
        TD2::FillTemplateVariables(source, *m_result, std::numeric_limits<int>::max(), QStringLiteral("\r\n"),
                                   QStringLiteral("\t"), TD2::kAutoDigits, out);
        return out;
    };
    try {
        int index = 0;
        for (m_result->first(); !m_result->eof(); m_result->next(), ++index) {
            // Comparing with this count at the end of the pass tells whether the stand had errors,
            // and it marks where its messages start.
            const int errorsBefore = m_errors;
            handle = str("SC_BLOCKREF_HANDLE");
            block = str("SC_BLOCK_NAME");
            const int stand = m_result->field(QStringLiteral("SC_KEY_ID")).asInteger();
            const QString layer = str("ST_LAYER");
            // a. The stand layer opened for the changes.
            const bool hasLayer = !layer.isEmpty() && acad->FindLayer(layer);
            const bool wasLocked = hasLayer && acad->IsLayerLocked(layer);
            if (hasLayer) acad->UnlockLayer(layer);
            // b. The template's attributes, their values filled from the stand.
            QStringList tags, values;
            std::unique_ptr<data::MemDataSet> attRows;
            if (o.attUpdate || o.attBlockUpdate) {
                atts->close();
                atts->setParam(QStringLiteral("SA_MASTER_TABLE"), QStringLiteral("STAND_TEMPLATE"));
                atts->setParam(QStringLiteral("SA_MASTER_ID"), m_result->field(QStringLiteral("SC_TEMPLATE_ID")).asInteger());
                atts->open();
                atts->fetchAll();
                const int n = atts->fetchedCount();
                tags.resize(n);
                values.resize(n);
                // Filled from the back: for tags A, B, C in query order the arrays become C, B, A.
                // Both arrays use the same index, so each value stays with its tag.
                int i = n - 1;
                for (atts->first(); !atts->eof() && i >= 0; atts->next(), --i) {
                    tags[i] = atts->field(QStringLiteral("SA_TAG")).asString();
                    values[i] = fill(atts->field(QStringLiteral("SA_VALUE")).asString());
                }
            }
            const bool hasAtts = !tags.isEmpty();
            const QString mtext = fill(str("ST_MTEXT_VALUE"));
            const double rowHeight = m_result->field(QStringLiteral("ST_MTEXT_ROW_HEIGHT")).asFloat();
            // c. The instance looked up by its block.
            if (o.refFind) {
                QString found;
                acad->FindBlockInstance(block, found);
                if (!found.isEmpty()) {
                    // NaN in X marks a point that was not delivered. If it is still there after
                    // the call, the found instance is not used and the stored handle stays.
                    std::array<double, 3> at{std::numeric_limits<double>::quiet_NaN(), 0, 0};
                    acad->GetBlockInsertionPoint(found, at);
                    const double rotation = acad->GetBlockRotation(found);
                    if (!std::isnan(at[0])) {
                        handle = found;
                        placed << Placed{stand, handle, at[0], at[1], rotation};
                    }
                }
            }
            // The instance the operations below work on must be there; the driver does not
            // tell of a handle it cannot find.
            const bool needsInstance = o.attUpdate || o.attBlockUpdate || (o.addHatch && o.hatchId != 0);
            const bool there = !handle.isEmpty() && acad->HandleExists(handle);
            const bool instance = !needsInstance || there;
            if (!instance)
                LogCadError(QStringLiteral("Екземпляр стенду ") + guQuoted(handle) + QStringLiteral(" у схемі не знайдено"));
            // d. The block rebuilt from the template's definitions and its instance put back.
            // A block the scheme lacks cannot be inserted again: its stand is left as it is.
            const bool blockThere = !(o.attBlockUpdate && hasAtts && instance) || acad->BlockExists(block);
            if (!blockThere)
                LogCadError(QStringLiteral("Блоку ") + guQuoted(block) +
                            QStringLiteral(" у схемі немає: стенд не перебудовано, його екземпляр залишено"));
            if (o.attBlockUpdate && hasAtts && instance && blockThere) {
                attRows = std::make_unique<data::MemDataSet>();
                // The cursor is at the end after the values were collected, so it goes back before
                // the rows are copied for the driver.
                atts->first();
                attRows->loadFromQuery(*atts);
                // The block's definitions change first and the instance is replaced afterwards,
                // since an instance already in the drawing does not take over new attribute
                // definitions by itself.
                acad->WriteBlockAttributeDefs(
                    block, handle, attRows.get(),
                    {QStringLiteral("SA_TAG"), QStringLiteral("SA_PROMPT"), QStringLiteral("SA_VALUE"),
                     QStringLiteral("SA_TEXT_STYLE"), QStringLiteral("SA_HEIGHT"), QStringLiteral("SA_ROTATION"),
                     QStringLiteral("SA_POINT_X"), QStringLiteral("SA_POINT_Y"), QStringLiteral("SA_POINT_Z"),
                     QStringLiteral("SA_INVISIBLE"), QStringLiteral("SA_CONSTANT"), QStringLiteral("SA_VERIFY"),
                     QStringLiteral("SA_PRESET"), QStringLiteral("SA_LAYER")});
                acad->EraseMTextInBlock(block);
                acad->CreateMTextInBlock(block, mtext, str("ST_MTEXT_LAYER"), str("ST_MTEXT_STYLE"), rowHeight);
                std::array<double, 3> at{std::numeric_limits<double>::quiet_NaN(), 0, 0};
                acad->GetBlockInsertionPoint(handle, at);
                const double rotation = acad->GetBlockRotation(handle);
                if (!std::isnan(at[0])) {
                    const double templateScale = m_result->field(QStringLiteral("ST_SCALE_VALUE")).asFloat();
                    // Brings the template's scale to the layout's: 500 for the layout and 100 for
                    // the template insert the block at 5 times its size. A template scale of 0
                    // gives the factor 1 instead of a division by zero.
                    const double factor = templateScale != 0 ? layoutScale / templateScale : 1.0;
                    // The new instance first: the old one goes only once its successor stands,
                    // so a failed insertion never takes the stand out of the scheme.
                    QString fresh;
                    acad->InsertBlockAtPoint(false, at[0], at[1], at[2], factor, factor, factor, rotation, {}, {}, layer,
                                             block, fresh);
                    if (fresh.isEmpty()) {
                        LogCadError(QStringLiteral("Блок ") + guQuoted(block) +
                                    QStringLiteral(" не вставлено знову: екземпляр стенду залишено"));
                    } else if (acad->EraseBlockReference(handle)) {
                        // The later steps, the log title and the final check of the drawing must
                        // follow the new instance, so its handle replaces the old one.
                        handle = fresh;
                        placed << Placed{stand, handle, at[0], at[1], rotation};
                        acad->SetAttributeValues(handle, tags, values);
                    } else {
                        // The old instance could not be removed, so the new one is taken out
                        // again; otherwise the stand would be in the drawing twice.
                        acad->EraseBlockReference(fresh);
                    }
                }
            }
            // e. Fresh values and text.
            if (o.attUpdate && hasAtts && instance) {
                acad->SetAttributeValues(handle, tags, values);
                acad->SetMTextInBlock(block, mtext, str("ST_MTEXT_LAYER"), str("ST_MTEXT_STYLE"), rowHeight);
            }
            // f. The stand's own hatch renewed; a stand whose hatch row is gone keeps its hatch.
            if (o.hatchUpdate) {
                // The query here tells just whether the hatch record still exists. The pattern
                // values themselves come from the stand's row, which is why that row's HCH_KEY_ID
                // must not be null either.
                hatch->close();
                hatch->setParam(QStringLiteral("HCH_KEY_ID"), m_result->field(QStringLiteral("SC_HATCH_ID")).asInteger());
                hatch->setParam(QStringLiteral("HCH_MASTER_ID"), -1);
                hatch->open();
                if (!hatch->isEmpty() && !m_result->field(QStringLiteral("HCH_KEY_ID")).isNull()) {
                    acad->DeleteHatchFromBlock(block);
                    acad->CreateHatch(block, str("ST_HATCH_LAYER"),
                                      m_result->field(QStringLiteral("HCH_PATTERN_TYPE")).asInteger(),
                                      str("HCH_PATTERN_NAME"), m_result->field(QStringLiteral("HCH_PATTERN_SCALE")).asFloat(),
                                      m_result->field(QStringLiteral("HCH_PATTERN_SPACE")).asFloat(),
                                      m_result->field(QStringLiteral("HCH_PATTERN_ANGLE")).asFloat(),
                                      m_result->field(QStringLiteral("ST_HATCH_SHOW_TEXT")).asInteger() == -1,
                                      m_result->field(QStringLiteral("ST_HATCH_SHOW_ATT")).asInteger() == -1);
                }
            }
            // g. The chosen hatch over the instance.
            if (o.addHatch && o.hatchId != 0 && instance) {
                hatch->close();
                hatch->setParam(QStringLiteral("HCH_KEY_ID"), o.hatchId);
                hatch->setParam(QStringLiteral("HCH_MASTER_ID"), -1);
                hatch->open();
                if (hatch->isEmpty()) {
                    LogCadError(QStringLiteral("Штриховку не знайдено: її стер інший користувач."));
                } else {
                    acad->HatchBlockReference(handle, o.hatchLayer,
                                              hatch->field(QStringLiteral("HCH_PATTERN_TYPE")).asInteger(),
                                              hatch->field(QStringLiteral("HCH_PATTERN_NAME")).asString(),
                                              hatch->field(QStringLiteral("HCH_PATTERN_SCALE")).asFloat(),
                                              hatch->field(QStringLiteral("HCH_PATTERN_SPACE")).asFloat(),
                                              hatch->field(QStringLiteral("HCH_PATTERN_ANGLE")).asFloat());
                }
            }
            // h. The layer as it was.
            if (wasLocked) acad->LockLayer(layer);
            const QString title = QStringLiteral("Стенд ") + guQuoted(str("SC_SNAME")) + QStringLiteral(" (блок ") +
                                  guQuoted(block) + QStringLiteral(", екз. ") + guQuoted(handle) +
                                  QStringLiteral(", фірма: ") + str("F_SNAME") + QLatin1Char(')');
            // Uses the result of the check made before the rebuild together with the handle after
            // it, so a replaced stand is looked for by its new handle.
            if (there) present << std::pair{title, handle};
            // A stand counts as done if its pass added no error. One with errors is listed as
            // failed, but what was already changed for it stays in the drawing, and the loop goes
            // on.
            if (m_errors == errorsBefore) {
                ++done;
            } else {
                const QString name = title + QStringLiteral(" не оброблено.");
                if (m_errorLog) m_errorLog->appendPlainText(name);
                // The stand with what the CAD program said of it.
                failedStands << title + QStringLiteral(" не оброблено: ") +
                                    m_errorTexts.mid(errorsBefore).join(QStringLiteral("; ")) + QLatin1Char('.');
            }
            // i. The next stand, unless "Відмінити" was pressed meanwhile.
            core::ProgressStep();
            Q_EMIT standDone(index);
            // Lets the "Відмінити" click be handled; without it the loop would not see the
            // cancellation until its end.
            QCoreApplication::processEvents();
            if (!m_busy) {
                cancelled = true;
                break;
            }
        }
        // Returning here makes the clean-up close the drawing without saving. Nothing from the
        // loop has reached the database yet.
        if (cancelled) {
            core::messageDlg(QStringLiteral("Операція перервана користувачем"), core::MsgKind::Information, core::mbOK);
            return;
        }
        // A drawing that lost a stand's instance on the way is not stored.
        QStringList lost;
        for (const auto& [title, h] : present)
            if (!acad->HandleExists(h)) lost << title;
        if (!lost.isEmpty()) {
            core::messageDlg(QStringLiteral("Схему не записано: у ній не стало стендів\r\n") +
                                 lost.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nСхему та стенди не змінено."),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
        // The drawing stored only when it was written: never an unchanged copy as a new version.
        if (!acad->CloseDrawing(true, file)) {
            core::messageDlg(QStringLiteral("Не вдалося записати схему ") + guQuoted(file) +
                                 QStringLiteral(": схему та стенди не змінено (див. \"Звіт про помилки\")"),
                             core::MsgKind::Error, core::mbOK);
            return;
        }
        // Read after the drawing was written and closed, so the content is the finished file.
        QFile drawn(file);
        if (!drawn.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Неможливо прочитати файл ") + file);
        const QByteArray content = drawn.readAll();
        drawn.close();
        const QString backup = TD2::BackUpStandLayoutFile(file, layoutKey);
        // The drawing and the instance data are written in one transaction, because the handles
        // stored with the stands are those of this very drawing. If either part fails, the stands
        // keep the handles that fit the old one.
        D1->RunWrite([&] {
            TD2::WriteStandLayoutFile(content, backup, QFileInfo(file).fileName(), layoutKey,
                                      QStringLiteral("Групове оновлення атрибутів та штриховка"), history, m_settings);
            auto w = D1->NewWriteQuery();
            w->setSql(QStringLiteral("UPDATE STAND SET SC_BLOCKREF_HANDLE=:H, SC_BLOCKREF_X=:X, SC_BLOCKREF_Y=:Y, "
                                     "SC_BLOCKREF_ROTATION=:R WHERE SC_KEY_ID=:K"));
            // A stand can be here twice, first as found by its block and then as put back by the
            // rebuild. The rows are written in the order they were added, so the rebuilt instance
            // is the one that remains.
            for (const Placed& p : placed) {
                w->setParam(QStringLiteral("H"), p.ref);
                w->setParam(QStringLiteral("X"), p.x);
                w->setParam(QStringLiteral("Y"), p.y);
                w->setParam(QStringLiteral("R"), p.rotation);
                w->setParam(QStringLiteral("K"), p.stand);
                w->exec();
            }
        });
    } catch (const std::exception& e) {
        core::messageDlg(QStringLiteral("Помилка на стенді.\r\nБлок ") + guQuoted(block) + QStringLiteral(", екз. ") +
                             guQuoted(handle) + QStringLiteral(")") + QStringLiteral("\r\n") + QStringLiteral("Фірма: ") +
                             (m_result->isOpen() && !m_result->eof() ? str("F_SNAME") : QString()) +
                             QStringLiteral("\r\n") + QStringLiteral("\r\n") + QString::fromUtf8(e.what()),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    // Reached after the drawing is stored. The number counts the stands without errors; the others
    // follow by title with their messages, and the error log is brought to the front.
    QString text = QStringLiteral("Оброблено записів: ") + QString::number(done);
    if (!failedStands.isEmpty()) {
        text += QStringLiteral("\r\nНе оброблено: ") + QString::number(failedStands.size()) +
                QStringLiteral(" (див. \"Звіт про помилки\")\r\n") + failedStands.join(QStringLiteral("\r\n"));
        if (m_pages) m_pages->setCurrentWidget(m_errorLog);
    }
    core::messageDlg(text, core::MsgKind::Information, core::mbOK);
    // Read again so that the grid shows the data just written.
    m_result->close();
    m_result->open();
    if (m_panel) m_panel->DataSetChanged();
}

} // namespace cad
