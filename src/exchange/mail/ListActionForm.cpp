/*
 * Lists the ACTION_F messages with filters by type, period and user, opens them for editing, and
 * starts or stops their sending. The filters live in a one-row data set: the type tree and the two
 * boxes write to it, its dataChanged signal leads to ApplyFilters, which sets the query's
 * parameters through BeforeOpenQuery and reads the list again. Until AfterOpen has built the tree,
 * such changes are held back. Sending runs in the thread that D2 starts, and its end refreshes the
 * list, the tree's counts and the actions.
 */
#include "exchange/mail/ListActionForm.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "directories/common/DataSetEdit.h"
#include "exchange/mail/ActionForm.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

using directories::ListActionDef;
using directories::ListColumn;

namespace exchange {

namespace {

const QString kAlTable = QStringLiteral("ACTION_F");

// Each type with the number of its messages; the type with value -1 counts them all. The count
// keeps to the list's date, firm and project but not to its period and user filters, so it can be
// higher than the number of rows shown.
const QString kAlTypeSql = QStringLiteral(
    "SELECT TP.* , (SELECT COUNT(AA.ACT_KEY_ID) FROM ACTION_F AA  WHERE ((AA.ACT_TYPE=TP.TP_VALUE_INTEGER) or "
    "(TP.TP_VALUE_INTEGER=-1))  AND  ((ACT_DDATE>=:ACT_DDATE) OR (ACT_F_ID=:F_KEY_ID) OR (ACT_KEY_ID IN (SELECT "
    "TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID=:PK_KEY_ID AND "
    "TS.TS_SLAVE_TABLE='ACTION_F'))) ) AS TP_ACTION_TYPE_N FROM TYPES TP  WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  "
    "((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_PERIOD_ID=:TP_PERIOD_ID))  ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID");

// The positions in kAlActions and in the array of actions; a new id needs its row at the same
// place in the table. alCount stays last, as it sizes both.
enum AlActionId {
    alNew, alCopy, alEdit, alResend, alDelete, alRefresh, alFind, alPrint, alExport, alSend, alSendSmtp, alSendMapi,
    alStop, alReceive, alFType, alFPeriod, alFUser, alCount
};

// In the order of AlActionId. The last value of a row names the rights the action goes by;
// stopping has 0, so it names none.
const ListActionDef kAlActions[alCount] = {
    {"NewActionAction", "Нова", nullptr, "Ctrl+N", core::akNew},
    {"CopyActionAction", "Копія", nullptr, "Ctrl+D", core::akNew | core::akEdit},
    {"EditActionAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit},
    {"ResendActionAction", "Переслати", nullptr, nullptr, core::akSave},
    {"DeleteActionAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete},
    {"RefreshActionAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh},
    {"FindActionAction", "Пошук", nullptr, "Ctrl+F", core::akFind},
    {"PrintActionAction", "Друк", "Список повідомлень не має друкованої форми", "Ctrl+P", core::akPrint},
    {"ExportActionAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport},
    {"SendEmailAction", "Відправити e-mail (стандартно)", nullptr, nullptr, core::akRefresh},
    {"SendSmtpEmailAction", "Відправка на сервер (SMTP)", nullptr, nullptr, core::akRefresh},
    {"SendMapiEmailAction", "Відправка в програму (MAPI)", nullptr, nullptr, core::akRefresh},
    {"StopEmailAction", "Зупинити відправку e-mail", nullptr, nullptr, 0},
    {"ReceiveEmailAction", "Отримати всі e-mail", "Список повідомлень не отримує пошту", nullptr, core::akRefresh},
    {"FTypeActionAction", "По виду", nullptr, nullptr, core::akRefresh},
    {"FPeriodActionAction", "По пер.", nullptr, nullptr, core::akRefresh},
    {"FMasterUserActionAction", "По кор.", nullptr, nullptr, core::akRefresh},
};

// Fields by their names in ListSql; ACT_TYPETP_SNAME and ACT_FILES_N are aliases made there and
// must be renamed in both places together.
const QList<ListColumn> kAlColumns{
    {"ACT_DDATE", "Дата", 120},          {"ACT_TYPETP_SNAME", "Тип", 170},   {"F_SNAME", "Фірма", 140},
    {"FC_CONTACT", "Контакт", 100},      {"ACT_ACTION_SUBJECT", "Тема", 140}, {"ACT_ACTION_TEXT", "Текст", 140},
    {"U_SNAME", "Відповідальний К", 100}, {"ACT_FILES_N", "Файлів", 50},     {"ACT_USERNAME", "Змінив", 70},
    {"ACT_CRT_DDATE", "Створено", 130},  {"ACT_CHNG_DDATE", "Змінено", 130},
};

// Turns a date, or text such as 05.03.2024, into 2024-03-05. Null and unreadable values give an
// empty string, which BuildTypeTree takes as no date.
QString alIsoDate(const QVariant& value)
{
    if (value.isNull()) return {};
    QDate date = value.toDate();
    if (!date.isValid()) date = QDate::fromString(value.toString().trimmed(), QStringLiteral("dd.MM.yyyy"));
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

} // namespace

// The filter row, the side panel's controls and two flags that guide the first opening.
struct TListActionForm::Private {
    // One row with TypeId, PeriodId and MasterUserId; 0 in a field means nothing is chosen.
    data::MemDataSet* filter = nullptr;
    QGroupBox* typeBox = nullptr;
    TGrpListTreeForm* typeTree = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* periodButton = nullptr;
    QToolButton* userButton = nullptr;
    TDBLookupComboBox* periodCombo = nullptr;
    TDBLookupComboBox* userCombo = nullptr;
    QPlainTextEdit* text = nullptr;
    QAction* actions[alCount] = {};
    // False until AfterOpen has built the tree; while it is false, ApplyFilters returns at once.
    bool typeTreeLoaded = false;
    // Set once the empty filters have got their starting values, so that a filter the user clears
    // later is not filled again.
    bool prepared = false;
};

// A message is listed when its key is asked for outright, or when it lies in the scope (from a
// date on, of a firm, or tied to a project) and passes all three filters. A filter whose FILTER_F
// parameter is -1 lets everything through. The key breaks ties between messages of the same date.
QString TListActionForm::ListSql()
{
    return QStringLiteral(
        "SELECT AA.*, F.*, FC.*, U.*, (SELECT COUNT(TF_KEY_ID) FROM TBL_FILES TFX WHERE TFX.TF_MASTER_TABLE='ACTION_F' "
        "and TFX.TF_MASTER_ID=AA.ACT_KEY_ID) AS ACT_FILES_N, TP2.TP_SNAME AS ACT_TYPETP_SNAME, TP2.TP_IMAGE AS "
        "ACT_TYPETP_IMAGE  FROM ACTION_F AA  LEFT JOIN FIRM F ON (F.F_KEY_ID=AA.ACT_F_ID)  LEFT JOIN FIRM_CONTACT FC ON "
        "(FC.FC_KEY_ID=AA.ACT_F_CONTACT_ID)  LEFT JOIN USERS U ON (U.U_KEY_ID=AA.ACT_MASTER_USER)  LEFT JOIN PERIOD PD "
        "ON (PD.PD_KEY_ID=AA.ACT_PERIOD_ID)  LEFT JOIN TYPES TP2 ON (TP2.TP_VALUE_INTEGER=AA.ACT_TYPE AND "
        "TP2.TP_CATEGORY='ActionType')  WHERE  (ACT_KEY_ID=:ACT_KEY_ID)  OR (((ACT_DDATE>=:ACT_DDATE)  OR "
        "(ACT_F_ID=:F_KEY_ID)  OR (ACT_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
        "TS.TS_MASTER_TABLE='PROEKT' AND TS.TS_MASTER_ID=:PK_KEY_ID AND TS.TS_SLAVE_TABLE='ACTION_F')) ) AND "
        "((ACT_TYPE=:ACT_TYPE) OR (:FILTER_FACT_TYPE = -1)) AND ((ACT_PERIOD_ID=:ACT_PERIOD_ID) OR "
        "(:FILTER_FACT_PERIOD_ID = -1)) AND ((ACT_MASTER_USER=:ACT_MASTER_USER) OR (:FILTER_FACT_MASTER_USER = -1)) )  "
        "ORDER BY ACT_DDATE DESC , ACT_KEY_ID DESC ");
}

// Chooses between the mail program (1) and SMTP (2). A method other than 0 gives 1; empty or 0
// gives 2 when both server and port are filled in, and 1 otherwise. So "0" with a server but no
// port gives 1, and a text that is not a number raises an error.
int TListActionForm::StandardMode(const core::SettingsList& settings)
{
    bool ok = false;
    const QString method = settings.value(QStringLiteral("E-mail: метод розсилки")).trimmed();
    const int value = method.isEmpty() ? 0 : method.toInt(&ok);
    if (!method.isEmpty() && !ok)
        throw VedError(QStringLiteral("'%1' is not a valid integer value").arg(method));
    if (value != 0) return 1;
    const bool smtp = !settings.value(QStringLiteral("E-mail: SMTP сервер")).trimmed().isEmpty() &&
                      !settings.value(QStringLiteral("E-mail: порт")).trimmed().isEmpty();
    return smtp ? 2 : 1;
}

// Finds the open lists among all widgets of the application, so callers need not keep track of
// them. It touches widgets and therefore belongs in the main thread.
void TListActionForm::RefreshOpenLists()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* list = qobject_cast<TListActionForm*>(widget)) list->RefreshList();
}

// The order matters: the filter row exists before the panel that binds its boxes to it, and the
// panel's buttons exist before they are given their actions.
TListActionForm::TListActionForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListActionForm"), kAlTable, QStringLiteral("ACT_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("e-mail повідомлення"));
    resize(900, 560);
    SetListSql(ListSql(), QStringLiteral("ActionDS"));
    SetColumns(kAlColumns);

    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({{QStringLiteral("TypeId"), data::FieldKind::Integer},
                             {QStringLiteral("PeriodId"), data::FieldKind::Integer},
                             {QStringLiteral("MasterUserId"), data::FieldKind::Integer}});
    d->filter->createDataSet();
    // The one row is added here and stays; SetFilterValue edits it from then on.
    d->filter->append();
    d->filter->post();
    CreateFilterPanel();

    // Makes the action from its row in the table and keeps it under its id. The second function is
    // a further condition for the action to be enabled.
    const auto add = [this](AlActionId id, std::function<void()> run, std::function<bool()> extra = {}) {
        d->actions[id] = AddAction(kAlActions[id], std::move(run), std::move(extra));
        return d->actions[id];
    };
    const auto busy = [] { return D2 && D2->MailBusy(); };
    // Type -502 marks messages waiting to be sent, so sending is offered while the list shows
    // those.
    const auto waitingShown = [this] { return FilterValue(QStringLiteral("TypeId")) == -502; };
    const auto oneRow = [this] { return Panel() && CurrentKey() > 0; };
    add(alNew, [this] { NewMessage(); });
    add(alCopy, [this] { CopyMessage(); }, oneRow);
    add(alEdit, [this] { EditMessage(); }, oneRow);
    // Waiting messages are in the queue already, so there is nothing to put back.
    add(alResend, [this] { Resend(); }, [this, waitingShown, oneRow] { return oneRow() && !waitingShown(); });
    add(alDelete, [this] { DeleteMessages(); }, oneRow);
    AddSeparator();
    add(alRefresh, [this] { RefreshList(); });
    add(alFind, [this] { D2->ShowAdvancedSearch(kAlTable, ListQuery(), Panel(), Settings()); },
        [] { return TD2::HasAdvancedSearch(); });
    // The message list has no printout of its own.
    add(alPrint, [] {}, [] { return false; });
    add(alExport, [this] { ExportList(); });
    AddSeparator();
    add(alSend, [this] { Send(0); }, [waitingShown, busy] { return waitingShown() && !busy(); });
    // Asks for a server and a port as StandardMode does; without them only the mail program is
    // left to send through.
    add(alSendSmtp, [this] { Send(2); }, [this, waitingShown, busy] {
        return waitingShown() && !busy() && !Settings().value(QStringLiteral("E-mail: SMTP сервер")).trimmed().isEmpty() &&
               !Settings().value(QStringLiteral("E-mail: порт")).trimmed().isEmpty();
    });
    add(alSendMapi, [this] { Send(1); }, [waitingShown, busy] { return waitingShown() && !busy(); });
    add(alStop, [this] { StopSending(); }, busy);
    // Mail is received by the import's mail source, not from this list.
    add(alReceive, [] {}, [] { return false; });
    // These two are disabled for good, and their hints tell the user why.
    for (AlActionId id : {alPrint, alReceive}) d->actions[id]->setToolTip(QString::fromUtf8(kAlActions[id].hint));
    d->actions[alFType] = AddSubAction(kAlActions[alFType], [this] { ApplyFilters(); },
                                       [this] { return FilterValue(QStringLiteral("TypeId")) != 0; });
    d->actions[alFPeriod] = AddSubAction(kAlActions[alFPeriod], [this] { ApplyFilters(); },
                                         [this] { return FilterValue(QStringLiteral("PeriodId")) != 0; });
    d->actions[alFUser] = AddSubAction(kAlActions[alFUser], [this] { ApplyFilters(); },
                                       [this] { return FilterValue(QStringLiteral("MasterUserId")) != 0; });
    // Period and user can be switched off by their buttons while the value stays in the box. The
    // type has no such switch: it filters whenever it is neither 0 nor -1.
    for (AlActionId id : {alFPeriod, alFUser}) d->actions[id]->setCheckable(true);
    d->typeButton->setDefaultAction(d->actions[alFType]);
    d->periodButton->setDefaultAction(d->actions[alFPeriod]);
    d->userButton->setDefaultAction(d->actions[alFUser]);
    SetEditAction(d->actions[alEdit]);
    WindowMenu()->setTitle(QStringLiteral("Повідомлення"));
}

TListActionForm::~TListActionForm()
{
    // Done here while the filter and the buttons that StateComponents returns still exist; d is
    // gone once this destructor has ended.
    SaveQueryState();
}

data::MemDataSet* TListActionForm::FilterCDS() const { return d->filter; }
TGrpListTreeForm* TListActionForm::TypeTree() const { return d->typeTree; }
QToolButton* TListActionForm::PeriodFilterButton() const { return d->periodButton; }
QToolButton* TListActionForm::UserFilterButton() const { return d->userButton; }
QPlainTextEdit* TListActionForm::TextBox() const { return d->text; }

// Empty and null read as 0, which the callers take as no choice.
int TListActionForm::FilterValue(const QString& field) const
{
    return d->filter->isEmpty() ? 0 : d->filter->value(field).toInt();
}

void TListActionForm::SetFilterValue(const QString& field, const QVariant& value)
{
    // An unchanged value sends no signal, so the list is not read again for nothing and the tree
    // and the filter do not keep setting each other off.
    if (d->filter->value(field) == value) return;
    directories::EditRow(*d->filter);
    d->filter->setValue(field, value);
    d->filter->post();
}

// 0 when the list is closed or empty.
int TListActionForm::CurrentInt(const QString& field) const
{
    db::Query* q = ListQuery();
    return q && q->isOpen() && !q->isEmpty() ? q->field(field).asInteger() : 0;
}

void TListActionForm::CreateFilterPanel()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Фільтр повідомлень"));
    auto* layout = static_cast<QVBoxLayout*>(side->layout());
    d->typeBox = new QGroupBox(QStringLiteral("Тип повідомлення"), side);
    d->typeBox->setObjectName(QStringLiteral("TypeFilterBox"));
    auto* typeLayout = new QVBoxLayout(d->typeBox);
    typeLayout->setContentsMargins(2, 2, 2, 2);
    d->typeButton = new QToolButton(d->typeBox);
    d->typeButton->setObjectName(QStringLiteral("ActionFilterTypeSB"));
    typeLayout->addWidget(d->typeButton);
    layout->addWidget(d->typeBox, 2);
    auto* filters = new QGridLayout;
    d->periodButton = new QToolButton(side);
    d->periodButton->setObjectName(QStringLiteral("ActionFilterPeriodSB"));
    d->periodCombo = new TDBLookupComboBox(side);
    d->periodCombo->setObjectName(QStringLiteral("ActionPeriodFilterCB"));
    d->userButton = new QToolButton(side);
    d->userButton->setObjectName(QStringLiteral("ActionFilterMasterUserSB"));
    d->userCombo = new TDBLookupComboBox(side);
    d->userCombo->setObjectName(QStringLiteral("ActionMasterUserFilterCB"));
    filters->addWidget(d->periodButton, 0, 0);
    filters->addWidget(d->periodCombo, 0, 1);
    filters->addWidget(d->userButton, 1, 0);
    filters->addWidget(d->userCombo, 1, 1);
    layout->addLayout(filters);
    for (QToolButton* b : {d->typeButton, d->periodButton, d->userButton}) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without the data module the boxes stay empty, but the panel is still built and bound. The
    // one query serves both lists in turn.
    if (D1) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT PD_KEY_ID, PD_SNAME FROM PERIOD ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID"));
        q->open();
        d->periodCombo->SetListTable(QStringLiteral("PERIOD"));
        d->periodCombo->LoadList(*q, QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME"));
        q->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
        q->open();
        d->userCombo->SetListTable(QStringLiteral("USERS"));
        d->userCombo->LoadList(*q, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    }
    d->periodCombo->SetDataField(QStringLiteral("PeriodId"));
    d->periodCombo->SetDataSource(d->filter);
    d->userCombo->SetDataField(QStringLiteral("MasterUserId"));
    d->userCombo->SetDataSource(d->filter);
    // A new type filters at once; a period or user only while its button is down.
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        UpdateActions();
        // Values set while the form is still opening must not start a reading of the list;
        // AfterOpen applies them all in one go.
        if (!d->typeTreeLoaded) return;
        const bool on = field == QLatin1String("TypeId") ||
                        (field == QLatin1String("PeriodId") && d->actions[alFPeriod]->isChecked()) ||
                        (field == QLatin1String("MasterUserId") && d->actions[alFUser]->isChecked());
        if (on) ApplyFilters();
    });
}

// What is kept between openings: the chosen values and whether the period and user buttons are
// down. The type button is not checkable, so it has no state to keep.
QList<QObject*> TListActionForm::StateComponents() const
{
    return {d->filter, d->actions[alFPeriod], d->actions[alFUser]};
}

// Called with the query before the list is read, and again by ApplyFilters on each change. The
// first call also fills empty filters: waiting messages, the period and the user of the settings.
// Values that are already there are kept.
void TListActionForm::BeforeOpenQuery(db::Query& query)
{
    if (!d->prepared) {
        d->prepared = true;
        if (FilterValue(QStringLiteral("TypeId")) == 0) SetFilterValue(QStringLiteral("TypeId"), -502);
        if (FilterValue(QStringLiteral("PeriodId")) == 0)
            SetFilterValue(QStringLiteral("PeriodId"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
        if (FilterValue(QStringLiteral("MasterUserId")) == 0)
            SetFilterValue(QStringLiteral("MasterUserId"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    }
    const int type = FilterValue(QStringLiteral("TypeId"));
    // Sets a parameter where the query has it, so a query without some of the filters can be
    // passed as well.
    const auto set = [&query](const QString& name, const QVariant& value) {
        if (query.hasParam(name)) query.setParam(name, value);
    };
    // Each filter has two parameters, a switch and a value. Period 5 with its button down gives
    // FILTER_FACT_PERIOD_ID = 0 and ACT_PERIOD_ID = 5; with the button up the switch is -1 and the
    // old value, though still set, no longer matters.
    const auto filter = [&](const char* column, bool on, int value) {
        const QString name = QString::fromLatin1(column);
        set(QStringLiteral("FILTER_F") + name, on ? 0 : -1);
        if (on) set(name, value);
    };
    // -1 is the type that stands for all messages and 0 means no choice, so both turn the filter
    // off.
    filter("ACT_TYPE", type != 0 && type != -1, type);
    filter("ACT_PERIOD_ID", d->actions[alFPeriod]->isChecked() && FilterValue(QStringLiteral("PeriodId")) != 0,
           FilterValue(QStringLiteral("PeriodId")));
    filter("ACT_MASTER_USER", d->actions[alFUser]->isChecked() && FilterValue(QStringLiteral("MasterUserId")) != 0,
           FilterValue(QStringLiteral("MasterUserId")));
}

// Adds what needs an open query: the text under the grid, the link to the current row and the type
// tree.
void TListActionForm::AfterOpen()
{
    D1->RestoreFormState(Ident(), {ListQuery()});
    if (auto* host = findChild<QGroupBox*>(QStringLiteral("GridHost"))) {
        auto* box = new QGroupBox(QStringLiteral("Повідомлення"), host);
        box->setObjectName(QStringLiteral("TextBox"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        d->text = new QPlainTextEdit(box);
        d->text->setObjectName(QStringLiteral("TextMemo"));
        d->text->setReadOnly(true);
        d->text->setMaximumHeight(120);
        boxLayout->addWidget(d->text);
        // The grid takes the height; the text keeps its own.
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        host->layout()->addWidget(box);
    }
    connect(Panel(), &TDocListGridForm::currentRowChanged, this, &TListActionForm::ShowText);
    // While the tree is being built it may report its current type; the flag is still false, so
    // that reading is skipped. The flag is raised next, and a single ApplyFilters then shows the
    // final state.
    BuildTypeTree();
    d->typeTreeLoaded = true;
    ApplyFilters();
}

void TListActionForm::BuildTypeTree()
{
    d->typeTree = new TGrpListTreeForm(d->typeBox);
    d->typeTree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = kAlTypeSql;
    db::Query* list = ListQuery();
    // The category and period are taken from the list's query where it has such parameters;
    // otherwise the tree shows the category ActionType of period 0.
    const QString category = list->hasParam(QStringLiteral("TP_CATEGORY"))
                                 ? list->param(QStringLiteral("TP_CATEGORY")).toString()
                                 : QStringLiteral("ActionType");
    const QString period = list->hasParam(QStringLiteral("TP_PERIOD_ID"))
                               ? list->param(QStringLiteral("TP_PERIOD_ID")).toString()
                               : QStringLiteral("0");
    const int type = FilterValue(QStringLiteral("TypeId"));
    // The filter holds a type's value (such as -502), while the tree finds its rows by TP_KEY_ID,
    // so the value is turned into a key first. Should several types share a value, the lowest key
    // is taken. When none is found, "0" goes to the tree.
    const QString typeKey = D1->SelectValue(QStringLiteral("SELECT FIRST 1 TP_KEY_ID FROM TYPES WHERE TP_CATEGORY=:C AND "
                                                           "TP_VALUE_INTEGER=:V ORDER BY TP_KEY_ID"),
                                            {QStringLiteral("C"), QStringLiteral("V")}, {category, type},
                                            QStringLiteral("TP_KEY_ID"), QMetaType::QString)
                                .toString();
    setup.paramNames = {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_KEY_ID")};
    setup.paramValues = {category, period, typeKey.isEmpty() ? QStringLiteral("0") : typeKey};
    // The tree's parameters are passed as text, so the date is given in the ISO form. An empty one
    // is left out altogether, as are a missing firm or project, and the counts then rest on the
    // remaining conditions.
    const QString start = alIsoDate(list->param(QStringLiteral("ACT_DDATE")));
    if (!start.isEmpty()) {
        setup.paramNames << QStringLiteral("ACT_DDATE");
        setup.paramValues << start;
    }
    for (const char* name : {"F_KEY_ID", "PK_KEY_ID"}) {
        const QString n = QString::fromLatin1(name);
        if (list->hasParam(n) && !list->param(n).isNull()) {
            setup.paramNames << n;
            setup.paramValues << list->param(n).toString();
        }
    }
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.countColumn = QStringLiteral("TP_ACTION_TYPE_N");
    setup.onScrollColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.countWidth = 30;
    setup.initialId = typeKey.toInt();
    setup.settings = &Settings();
    // The tree hands over TP_VALUE_INTEGER of the row the user moved to. Setting TypeId from it is
    // enough: the filter's signal does the rest.
    setup.onScroll = [this](const QString& value) {
        if (!value.isEmpty() && value.toInt() != FilterValue(QStringLiteral("TypeId")))
            SetFilterValue(QStringLiteral("TypeId"), value.toInt());
    };
    d->typeTree->SetupGroupTree(d->typeBox, setup);
    d->typeTree->SetEditContext(category, QStringLiteral("Типи повідомлення"), kAlTable, QStringLiteral("ACT_TYPE"),
                                period);
}

void TListActionForm::ApplyFilters()
{
    if (!d->typeTreeLoaded || !ListQuery()) return;
    // A button left down with nothing chosen would look like a working filter, though
    // BeforeOpenQuery turns it off for the value 0.
    if (FilterValue(QStringLiteral("PeriodId")) == 0) d->actions[alFPeriod]->setChecked(false);
    if (FilterValue(QStringLiteral("MasterUserId")) == 0) d->actions[alFUser]->setChecked(false);
    // The parameters have to be in the query before RefreshList reads it, otherwise the list would
    // show the previous filters.
    BeforeOpenQuery(*ListQuery());
    RefreshList();
    ShowText();
    UpdateActions();
}

// Shows the current row's details as plain text, taken from the list's query without another
// reading. It can be called before the text box exists, and it clears the box when there is no
// row.
void TListActionForm::ShowText()
{
    if (!d->text) return;
    db::Query* q = ListQuery();
    if (!q || !q->isOpen() || q->isEmpty()) {
        d->text->clear();
        return;
    }
    const auto f = [q](const char* name) { return q->field(QString::fromLatin1(name)).asString(); };
    const db::Field date = q->field(QStringLiteral("ACT_DDATE"));
    d->text->setPlainText(QStringLiteral("Користувач: ") + f("U_SNAME") + QStringLiteral("\nФірма: ") + f("F_SNAME") +
                          QStringLiteral("\nКонтакт: ") + f("FC_CONTACT") + QStringLiteral("\nДата: ") +
                          (date.isNull() ? QString()
                                         : core::ShortDateText(date.asDateTime().date()) +
                                               date.asDateTime().toString(QStringLiteral(" HH:mm"))) +
                          QStringLiteral("\nТема: ") + f("ACT_ACTION_SUBJECT") + QStringLiteral("\n\n") +
                          f("ACT_ACTION_TEXT"));
}

// --- actions ------------------------------------------------------------------------------

void TListActionForm::NewMessage()
{
    // A new message gets the type the list is showing; with all types shown it becomes a waiting
    // one, -502.
    const int type = FilterValue(QStringLiteral("TypeId"));
    std::unique_ptr<TD2::EmailMessageEditor> form;
    if (D2->EditEmailMessage(ListQuery(), 0, type != 0 && type != -1 ? type : -502, true, PresetNames(),
                             PresetValues(), form, Settings()))
        RefreshList(ListQuery() && !ListQuery()->isEmpty() ? CurrentKey() : 0);
    // The tree's counts are read again even when the editor was cancelled, and the text follows
    // the current row.
    if (d->typeTree) d->typeTree->RefreshTree();
    ShowText();
}

void TListActionForm::CopyMessage()
{
    const int key = CurrentKey();
    if (key <= 0 || !TD2::CheckMyFirmReady(Settings())) return;
    // The copied message's firm, read from the list's row and handed to InitNewMessage for the new
    // one.
    const int firm = CurrentInt(QStringLiteral("ACT_F_ID"));
    TActionForm form(QApplication::activeWindow());
    form.OpenMessage(ListQuery(), key, Settings());
    form.InitNewMessage(firm, 0);
    // Comes after InitNewMessage, so that the values this list was opened with win over the
    // defaults set there.
    TD2::SetClientDSValues({form.Message()}, PresetNames(), PresetValues());
    if (form.ShowModal()) RefreshList(CurrentKey());
    if (d->typeTree) d->typeTree->RefreshTree();
    ShowText();
}

// The key is taken before the editor opens, and the list is placed on it again after a save. The
// tree is not refreshed here, unlike after a new message or a copy.
void TListActionForm::EditMessage()
{
    const int key = CurrentKey();
    if (key <= 0) return;
    TActionForm form(QApplication::activeWindow());
    form.OpenMessage(ListQuery(), key, Settings());
    if (form.ShowModal()) RefreshList(key);
    ShowText();
}

// Puts all selected messages back in the queue by setting their type to -502; they leave a list
// filtered by another type. Nothing is sent yet, that takes one of the sending actions.
void TListActionForm::Resend()
{
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("ACT_KEY_ID"));
    if (keys.trimmed().isEmpty()) return;
    D1->RunWrite([&] {
        D1->UpdateRecord(kAlTable, {QStringLiteral("ACT_KEY_ID")}, {keys}, {QStringLiteral("ACT_TYPE")}, {-502}, false,
                         false);
    });
    RefreshList();
    if (d->typeTree) d->typeTree->RefreshTree();
    ShowText();
}

// Hands all selected keys over in one call and then reads the list and the counts again, whatever
// came of it.
void TListActionForm::DeleteMessages()
{
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("ACT_KEY_ID"));
    if (keys.trimmed().isEmpty()) return;
    D2->DeleteActionF(keys, ListQuery(), Settings());
    RefreshList();
    if (d->typeTree) d->typeTree->RefreshTree();
    ShowText();
}

// Mode 0 asks StandardMode, while 1 and 2 are taken as they are. The period and user go along when
// their buttons are down; with a button up 0 is passed, which means every period or every user.
// When the sending does not start, nothing more is done.
void TListActionForm::Send(int mode)
{
    if (mode == 0) mode = StandardMode(Settings());
    const int period = d->actions[alFPeriod]->isChecked() ? FilterValue(QStringLiteral("PeriodId")) : 0;
    const int user = d->actions[alFUser]->isChecked() ? FilterValue(QStringLiteral("MasterUserId")) : 0;
    if (!D2->StartMailThread(mode, period, user, Settings())) return;
    UpdateActions();
    if (QThread* thread = D2->MailThread()) {
        // What went moves to the sent ones; the actions follow the busy flag.
        connect(thread, &QThread::finished, this, [this] {
            // Posted once more to the event loop, so that others waiting for the thread's end get
            // their turn before the list and the actions are refreshed. Because the form is the
            // receiver, the call is dropped if it has been closed meanwhile.
            QMetaObject::invokeMethod(this, [this] {
                RefreshList();
                if (d->typeTree) d->typeTree->RefreshTree();
                ShowText();
                UpdateActions();
            }, Qt::QueuedConnection);
        });
    }
}

// Raises a flag in the thread and returns at once, so the window does not wait for the message
// being sent.
void TListActionForm::StopSending()
{
    // The sender ends after the message in hand; the rest stay waiting.
    if (D2 && D2->MailThread()) D2->MailThread()->requestInterruption();
}

} // namespace exchange
