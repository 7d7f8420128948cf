/*
 * Gives the shared sales list its project side: statements, columns, a priority filter, menu
 * actions and the creation of documents inside a project. The base list supplies the current key,
 * the query and the settings, and the methods here read the project from the current row. A new
 * contract, invoice or offer goes from NewDocInProject, which asks for the own firm, to
 * PrepareDocInProject, which fills an unsaved editor with number, project link and counterparty,
 * and then to a modal run. The priority filter keeps its value in a small memory dataset shared by
 * the edit field, the filter action and the query parameter.
 */
#include "documents/sales/project/ListProektForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/offer/OfferForm.h"
#include "documents/sales/project/ProektForm.h"
#include "documents/sales/project/ProjectRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {

// Compared with the plain set below, this one adds areas and contract sums in euro and leaves out
// the invoice count, the combined contract and invoice sums, PK_P1 to PK_P5 and PK_STATUS.
// Captions with the same text before the bar stand next to each other and belong to one group.
const SalesListColumn kProektCustomColumns[] = {
    {"PK_ACTIVE", "А", 10},
    {"PK_DDATE", "Дата", 60},
    {"PK_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"PROEKT_FORMA_N", "Кількість підлеглих (#)|Форм", 50},
    {"PROEKT_DOG_N", "Кількість підлеглих (#)|Дог.", 50},
    {"PROEKT_OFFER_N", "Кількість підлеглих (#)|Проп.", 50},
    {"PROEKT_CADSTAND_N", "Кількість підлеглих (#)|Стенд", 50},
    {"PROEKT_DOG_T1T", "Площа S|Дог.", 50},
    {"PROEKT_OFFER_T1T", "Площа S|Проп.", 50},
    {"PROEKT_CADSTAND_T", "Площа S|Стенди", 50},
    {"PROEKT_TDIFF_T", "Площа S|РІЗНИЦЯ", 60},
    {"PROEKT_DOG_TOTAL", "Замовлення|Всього €", 60},
    {"PROEKT_DOG_PAID", "Замовлення|Оплата €", 60},
    {"PROEKT_DOG_DEBT", "Замовлення|Борг €", 60},
    {"PK_TYPETP_SNAME", "Тип", 100},
    {"PK_STATETP_SNAME", "Стан", 100},
    {"PK_PRIORITYTP_SNAME", "Важливість", 100},
    {"U_SNAME", "Відповідальний К", 100},
    {"PK_USERNAME", "Змінив", 70},
    {"PK_CHNG_DDATE", "Змінено", 130},
    {"PK_CRT_DDATE", "Створено", 130},
};

// The names must match columns returned by project::ListSql, including the calculated PROEKT_
// ones, so a change in that statement has to be carried over here.
const SalesListColumn kProektColumns[] = {
    {"PK_ACTIVE", "А", 10},
    {"PK_DDATE", "Дата", 60},
    {"PK_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"PROEKT_FORMA_N", "Кількість підлеглих (#)|Форм", 50},
    {"PROEKT_SCHET_N", "Кількість підлеглих (#)|Рах.", 50},
    {"PROEKT_DOG_N", "Кількість підлеглих (#)|Дог.", 50},
    {"PROEKT_OFFER_N", "Кількість підлеглих (#)|Проп.", 50},
    {"PROEKT_CADSTAND_N", "Кількість підлеглих (#)|Стенд", 50},
    {"PROEKT_DOC_TOTAL", "Договори + Рахунки|Всього", 60},
    {"PROEKT_DOC_PAID", "Договори + Рахунки|Оплата", 60},
    {"PROEKT_DOC_DEBT", "Договори + Рахунки|Борг", 60},
    {"PK_TYPETP_SNAME", "Тип", 100},
    {"PK_STATETP_SNAME", "Стан", 100},
    {"PK_PRIORITYTP_SNAME", "Важливість", 100},
    {"PK_P1", "П1", 50},
    {"PK_P2", "П2", 50},
    {"PK_P3", "П3", 50},
    {"PK_P4", "П4", 50},
    {"PK_P5", "П5", 50},
    {"PK_STATUS", "Статус", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"PK_USERNAME", "Змінив", 70},
    {"PK_CHNG_DDATE", "Змінено", 130},
    {"PK_CRT_DDATE", "Створено", 130},
};

// Ties a document table to the two settings that govern its number inside a project.
struct ProjectDocSettings {
    const char* table;
    // Name of the switch setting: the value -1 turns on numbering from the project.
    const char* numberSetting;
    // Name of the setting with the number format, read only when the switch is on.
    const char* formatSetting;
};
// The setting names are lookup keys, not captions: changing a letter makes the lookup miss the
// stored value. The texts hold Cyrillic letters and are therefore read with fromUtf8.
const ProjectDocSettings kProjectDocs[] = {
    {"DOG", "Договір: номер брати з договору (рахунку)", "Договір: формат номеру підлеглого"},
    {"SCHET", "Рахунок: номер брати з договору", "Рахунок: формат номеру підлеглого"},
    {"OFFER", "Пропозиція: номер брати з договору", "Пропозиція: формат номеру підлеглого"},
};

} // namespace

// The priority dataset gets one posted row straight away, so that the edit field has a record to
// write to. Its PriorityId starts empty and reads as 0, which the filter takes as no priority
// chosen.
TListProektForm::TListProektForm(QWidget* parent)
    : TSalesListForm(SalesListKindOf(QStringLiteral("PROEKT")), parent),
      m_priority(std::make_unique<data::MemDataSet>())
{
    setWindowTitle(QStringLiteral("Проекти"));
    m_priority->setObjectName(QStringLiteral("PriorityCDS"));
    m_priority->setFieldDefs({data::FieldDef{QStringLiteral("PriorityId"), data::FieldKind::Integer}});
    m_priority->createDataSet();
    m_priority->append();
    m_priority->post();
}

TListProektForm::~TListProektForm() = default;

// Both lists are built on the first call and live until the program ends, so the returned
// reference stays valid.
const QList<SalesListColumn>& TListProektForm::ProektColumns(bool customEdition)
{
    static const QList<SalesListColumn> custom(std::begin(kProektCustomColumns), std::end(kProektCustomColumns));
    static const QList<SalesListColumn> plain(std::begin(kProektColumns), std::end(kProektColumns));
    return customEdition ? custom : plain;
}

QString TListProektForm::ListSql(const QStringList& paramNames) const { return project::ListSql(paramNames); }
// The parameter names are ignored: unlike the project list, this tree statement is the same in
// every context the list is opened from.
QString TListProektForm::TypeTreeSql(const QStringList&) const { return project::TypeTreeSql(); }
QString TListProektForm::StateCategory() const { return QStringLiteral("ProektState"); }
QString TListProektForm::MasterUserColumn() const { return QStringLiteral("PK_MASTER_USER"); }
QString TListProektForm::PrintSql() const { return project::PrintSql(); }
QList<SalesListColumn> TListProektForm::Columns() const { // The custom edition (areas and euro orders of exhibition stands) is not built here.
    return ProektColumns(false); }
TSalesDocForm* TListProektForm::CreateEditor() { return new TProektForm(this); }

// Goes through the editor registry by class name, with the list's query and settings. CreateEditor
// above only constructs the form and opens no document in it.
void TListProektForm::OpenEditor(int key)
{
    framework::OpenEditor(QStringLiteral("TProektForm"), ListQuery(), key, Settings());
}

bool TListProektForm::DeleteKeys(const QString& keys) { return D2->DeleteToBin(ListQuery(), QStringLiteral("PROEKT"), true, false, Settings(), keys, QStringLiteral("PK_KEY_ID")); }

// Works from its arguments alone and shows nothing, so the caller decides how the form is run. The
// result is an editor with an unsaved document, owned by the caller, or null when the new document
// could not be initialised. The order matters: the document is opened and initialised first,
// because the number, link and counterparty are written into datasets that exist only after that.
std::unique_ptr<TSalesDocForm> TListProektForm::PrepareDocInProject(const QString& table, int projectKey,
                                                                    const QString& projectNumber, int firmKey,
                                                                    int myFirm, const core::SettingsList& settings,
                                                                    QWidget* parent)
{
    // The chosen own firm replaces M_KEY_ID in a copy, so the new document belongs to that firm
    // while the caller's settings keep their value.
    core::SettingsList working = settings;
    TD1::SetSettingValue(QStringLiteral("M_KEY_ID"), QString::number(myFirm), working);
    std::unique_ptr<TSalesDocForm> form;
    // A table other than DOG and SCHET is treated as an offer, so a new kind of document needs its
    // own branch here.
    if (table == QLatin1String("DOG")) form = std::make_unique<TDogForm>(parent);
    else if (table == QLatin1String("SCHET")) form = std::make_unique<TSchetForm>(parent);
    else form = std::make_unique<TOfferForm>(parent);
    // No list query and the key 0: the form opens without an existing document, and
    // InitNewDocument then makes the new one.
    form->OpenDocument(nullptr, 0, working);
    if (!form->InitNewDocument(true)) return nullptr;
    data::MemDataSet& h = *form->Header();
    // At most one entry matches the table. With the switch at -1 its body runs once; with any
    // other value, or none, the break leaves the number as initialisation set it.
    for (const ProjectDocSettings& s : kProjectDocs) {
        if (table != QLatin1String(s.table)) continue;
        if (working.value(QString::fromUtf8(s.numberSetting)).trimmed() != QLatin1String("-1")) break;
        // The project's counter is taken inside the document's save.
        TSalesDocForm::MasterCounter counter;
        counter.masterTable = QStringLiteral("PROEKT");
        counter.masterKey = projectKey;
        counter.docTable = table;
        counter.masterNumber = projectNumber.trimmed();
        counter.format = working.value(QString::fromUtf8(s.formatSetting));
        // Only a preview for the screen: the peeked number is shown in the header, and the counter
        // itself is taken at saving. A document left without saving therefore uses up no number of
        // the project.
        counter.shown = PeekSlaveNumber(counter.masterTable, projectKey, table, counter.masterNumber, counter.format);
        form->SetMasterCounter(counter);
        EditRow(h);
        h.setValue(form->Col("NUMBER"), counter.shown);
    }
    // The row makes the project the master and the new document the slave. For an offer this is
    // the row that offer::FindOfferLinks later reads to find the project. The slave's key is not
    // filled in here, and a form without a links dataset skips the step.
    if (data::MemDataSet* links = form->Links()) {
        links->append();
        links->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("PROEKT"));
        links->setValue(QStringLiteral("TS_SLAVE_TABLE"), table);
        links->setValue(QStringLiteral("TS_MASTER_ID"), projectKey);
        links->post();
    }
    EditRow(h);
    // Set after initialisation, so the project's counterparty replaces whatever the new document
    // started with.
    h.setValue(form->Col("F_ID"), firmKey);
    // The column exists only in some of the tables, hence the check. The value 0 marks an ordinary
    // document, not a proposal kept inside an offer.
    if (h.hasField(form->Col("IS_OFFER"))) h.setValue(form->Col("IS_OFFER"), 0);
    // Posting stores the prepared values in the row, and edit puts the record back into editing
    // for the form that is about to be shown.
    h.post();
    h.edit();
    return form;
}

// Each check ends the command quietly: no current project, no session module, no own firm chosen,
// or an own firm that is not ready. They all come before the form is created, so nothing has to be
// undone.
void TListProektForm::NewDocInProject(const QString& table)
{
    const int key = CurrentKey();
    if (!key || !D2) return;
    // The firm from the list's settings is offered first; a result of 0 means that none was
    // chosen.
    const int myFirm = D2->SelectMyFirm(Settings().value(QStringLiteral("M_KEY_ID")).toInt(), Settings());
    if (!myFirm) return;
    if (!TD2::CheckMyFirmReady(Settings())) return;
    db::Query& q = *ListQuery();
    std::unique_ptr<TSalesDocForm> form =
        PrepareDocInProject(table, key, q.field(QStringLiteral("PK_NUMBER")).asString(),
                            q.field(QStringLiteral("PK_F_ID")).asInteger(), myFirm, Settings(), this);
    // A null form means initialisation was refused, and nothing is shown. Otherwise the editor
    // runs modally and is destroyed when this method returns.
    if (form) core::execModal(*form);
}

void TListProektForm::NewStand(const QString& formClass)
{
    // The stand editors open on the project's settings; the key 0 makes a new stand.
    core::SettingsList settings = Settings();
    // The project key goes into a copy, so the list's own settings do not keep it after the stand
    // editor is opened.
    TD1::SetSettingValue(QStringLiteral("PK_KEY_ID"), QString::number(CurrentKey()), settings);
    framework::OpenEditor(formClass, nullptr, 0, settings);
}

void TListProektForm::OpenRelatedMenu()
{
    const int key = CurrentKey();
    if (!key) return;
    // Here the key is written into the list's own settings, unlike in NewStand, and the menu form
    // below receives it through Settings(). It has to be set before that call, or the menu would
    // open on an earlier project.
    TD1::SetSettingValue(QStringLiteral("PK_KEY_ID"), QString::number(key), MutableSettings());
    db::Query& q = *ListQuery();
    TSlaveMenuForm::Open(QStringLiteral("PROEKT"),
                         q.field(QStringLiteral("PK_NUMBER")).asString().trimmed() + QStringLiteral(", ") +
                             q.field(QStringLiteral("F_SNAME")).asString(),
                         false, Settings(), this);
}

// The priority limits the list only when the button is pressed and a value is chosen. A pressed
// button with priority 0 gives the same null parameter as a released one, which stands for no
// limit. The list is read again in both cases.
void TListProektForm::ApplyPriorityFilter()
{
    db::Query* q = ListQuery();
    if (!q) return;
    const int priority = m_priority->asInteger(QStringLiteral("PriorityId"));
    if (m_priorityButton && m_priorityButton->isChecked() && priority) q->setParam(QStringLiteral("PK_PRIORITY"), priority);
    else q->setParamNull(QStringLiteral("PK_PRIORITY"));
    RefreshList();
}

// Adjusts actions the base list has already made, found by name, and adds those of projects. In
// the AddAction calls the first function is the command and the last one, where given, decides
// whether the action is enabled. The filter button is made before its action, because the action
// is attached to it afterwards.
void TListProektForm::CreateKindActions()
{
    using namespace core;
    if (QAction* p = FindAction(QStringLiteral("PrintProektAction"))) p->setText(QStringLiteral("Друк проекту"));
    if (QAction* e = FindAction(QStringLiteral("MessageProektAction"))) e->setText(QStringLiteral("Відправити по e-mail"));
    // The priority filter beside the state and responsible-user ones.
    if (auto* box = findChild<QGroupBox*>(QStringLiteral("ProektFilterGB"))) {
        auto* row = new QHBoxLayout;
        m_priorityEdit = new QLineEdit(box);
        m_priorityEdit->setObjectName(QStringLiteral("PriorityDBEdit"));
        m_priorityEdit->setToolTip(QStringLiteral("Фільтр по важливості"));
        m_priorityButton = new QToolButton(box);
        m_priorityButton->setObjectName(QStringLiteral("FPriorityBtn"));
        row->addWidget(m_priorityEdit, 1);
        row->addWidget(m_priorityButton);
        // Index 2 puts the row third in the box, after the two items already in its layout.
        if (auto* layout = qobject_cast<QVBoxLayout*>(box->layout())) layout->insertLayout(2, row);
        // The choice is limited to ProektPriority types of the period in PD_KEY_ID and is written
        // to PriorityId of the memory row.
        D1->AttachTypeComboTree(m_priorityEdit, m_priority.get(), QStringLiteral("PriorityId"),
                                QStringLiteral("ProektPriority"), Settings().value(QStringLiteral("PD_KEY_ID")));
        // A changed priority rereads the list only while the filter is on; clearing it then brings
        // back all priorities. The actions are updated in either case, because the filter action
        // is enabled only for a priority other than 0.
        connect(m_priority.get(), &data::MemDataSet::dataChanged, this, [this](const QString&) {
            if (m_priorityButton->isChecked()) ApplyPriorityFilter();
            UpdateActions();
        });
    }
    QAction* fPriority = AddAction({"FPriorityProektAction", "По важ.", nullptr, nullptr, akFilter, false},
                                   [this] { ApplyPriorityFilter(); },
                                   [this] { return m_priority->asInteger(QStringLiteral("PriorityId")) != 0; });
    // The tool button takes its checked state from its default action, and ApplyPriorityFilter
    // reads that state from the button. If the action were not checkable, the filter would never
    // switch on.
    fPriority->setCheckable(true);
    if (m_priorityButton) m_priorityButton->setDefaultAction(fPriority);
    AddAction({"GPriorityProektAction", "Зміна пріоритету", nullptr, nullptr, akGroupChange, false}, [this] {
        GroupChange(QStringLiteral("PK_PRIORITY"), 1, QStringLiteral("ProektPriority"), QStringLiteral("Важливість"));
    });
    AddAction({"HProektAction", "Історія", nullptr, nullptr, akEdit, true}, [] {});
    if (QAction* h = FindAction(QStringLiteral("HistoryProektAction"))) h->setText(QStringLiteral("Історія документу"));
    AddAction({"ShowHistoryProektAction", "Історія контактів", nullptr, "Ctrl+0", akEdit, true},
              [this] {
                  // The contact history belongs to the counterparty, not to the project, so the
                  // firm of the current row is put into the settings before the list opens on
                  // them.
                  TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), ListQuery()->field(QStringLiteral("PK_F_ID")).asString(),
                                       MutableSettings());
                  D1->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, Settings());
              },
              [] { return framework::ListKeyOpens(QStringLiteral("FIRM>FIRM_HIS")); });
    AddAction({"NewMasterHistoryProektAction", "+ Новий (майстер)", nullptr, "Ctrl+1", akOpen | akEdit, true},
              QStringLiteral("FIRM"),
              [this] {
                  D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")},
                                          {ListQuery()->field(QStringLiteral("PK_F_ID")).asString()}, Settings());
              },
              [] {
                  // Enabled only when the history wizard is present in the program and the user
                  // may add history records.
                  return TD2::HasFirmHistoryEntry() && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew);
              });
    AddAction({"TaskProektAction", "Завдання", "Завдання з товарів документів, підлеглих до проекту", "Ctrl+B", akOpen,
               false},
              QStringLiteral("TASK"), [this] { OpenDocTasks(QStringLiteral("PROEKTTASK"), QStringLiteral("PK_KEY_ID")); });
    AddAction({"SlaveProektAction", "Всі підлеглі документи", nullptr, "Ctrl+U", akEdit, true}, [this] {
        // Covers all selected projects, not just the current one; an empty selection does nothing.
        const QString keys = SelectedKeys();
        if (!keys.isEmpty())
            D2->ShowSlaveDocs(QStringLiteral("PROEKT"), keys, QString(), QString(), QString(), QString(), QString(), true,
                              true, false, Settings());
    });
    AddAction({"OpenDocProektAction", "Пов’язані документи", nullptr, "Ctrl+W", akEdit, true},
              [this] { OpenRelatedMenu(); });
    // The command is empty: the documents are made by the three actions added in the loop below.
    AddAction({"NewDocProektAction", "Документ в проекті", nullptr, nullptr, akEdit, true}, [] {});
    // One row for each kind of document, so that the three actions share the same command and the
    // same check.
    struct InProject {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* table;
    };
    for (const InProject& p : {InProject{"NewDogProektAction", "Новий договір в проекті", "Ctrl+Alt+D", "DOG"},
                               InProject{"NewSchetProektAction", "Новий рахунок в проекті", "Ctrl+Alt+S", "SCHET"},
                               InProject{"NewOfferProektAction", "Нова пропозиція в проекті", "Ctrl+Alt+O", "OFFER"}}) {
        // The table name is copied into both functions, because they are called long after the
        // loop variable is gone.
        const QString table = QString::fromLatin1(p.table);
        AddAction({p.name, p.caption, nullptr, p.shortcut, akEdit, true}, [this, table] { NewDocInProject(table); },
                  [table] { return D1->CheckActionRight(table, 1, core::akNewChild); });
    }
    // The stand editors belong to the CAD subsystems: until they register them the actions
    // stay disabled and their hint says so.
    // Two kinds of stand, one words: each entry says which stand it makes, so the menu does
    // not hold one caption twice.
    struct StandAction {
        const char* name;
        const char* caption;
        const char* shortcut;
        const char* table;
        const char* formClass;
    };
    for (const StandAction& s :
         {StandAction{"NewCadStandProektAction", "Новий стенд в проекті (CAD план)", "Shift+Ctrl+S", "CAD_STAND",
                      "TCadStandForm"},
          StandAction{"NewStandProektAction", "Новий стенд в проекті (схема стендів)", nullptr, "STAND",
                      "TStandForm"}}) {
        const QString table = QString::fromLatin1(s.table), formClass = QString::fromLatin1(s.formClass);
        QAction* a = AddAction({s.name, s.caption, nullptr, s.shortcut, akEdit, true},
                               [this, formClass] { NewStand(formClass); },
                               [table, formClass] {
                                   // The editor is looked up first, so the user's right is asked
                                   // for only when there is something to open.
                                   return framework::HasEditor(formClass) &&
                                          D1->CheckActionRight(table, 1, core::akNew);
                               });
        if (!framework::HasEditor(formClass))
            a->setToolTip(QStringLiteral("Редактор стендів ще не встановлено в програмі: стенд створити неможливо"));
    }
    // Needs only a current project, since the numbering it opens is that of the project's
    // subordinate documents.
    AddAction({"DocNumProektAction", "Нумерація документів", nullptr, "Ctrl+I", akOpen, true}, QStringLiteral("DOC_NUM"),
              [this] { OpenSubordinateNumbering(); }, [this] { return CurrentKey() != 0; });
}

// The list is a small layout language: "-" is a separator, ">" with a caption opens a submenu, and
// "<" closes it, so each opening needs its closing entry. Other entries are action names and must
// match exactly the names given when the actions were made; GMasterUserAction, for one, has no
// Proekt in it. The priority filter action is not listed, as it sits on its button in the filter
// box.
QStringList TListProektForm::MenuOrder() const
{
    return {QStringLiteral("NewProektAction"),        QStringLiteral("CopyProektAction"),
            QStringLiteral("TemplateProektAction"),   QStringLiteral("EditProektAction"),
            QStringLiteral("DeleteProektAction"),     QStringLiteral("-"),
            QStringLiteral("PrintProektAction"),      QStringLiteral("MessageProektAction"),
            QStringLiteral("-"),                      QStringLiteral("FindProektAction"),
            QStringLiteral("FirmProektAction"),       QStringLiteral("RefreshProektAction"),
            QStringLiteral(">Історія"),               QStringLiteral("HistoryProektAction"),
            QStringLiteral("-"),                      QStringLiteral("ShowHistoryProektAction"),
            QStringLiteral("NewMasterHistoryProektAction"), QStringLiteral("<"),
            QStringLiteral("-"),                      QStringLiteral("TaskProektAction"),
            QStringLiteral("SlaveProektAction"),      QStringLiteral("OpenDocProektAction"),
            QStringLiteral(">Документ в проекті"),    QStringLiteral("NewDogProektAction"),
            QStringLiteral("NewSchetProektAction"),   QStringLiteral("NewOfferProektAction"),
            QStringLiteral("-"),                      QStringLiteral("NewCadStandProektAction"),
            QStringLiteral("NewStandProektAction"),   QStringLiteral("<"),
            QStringLiteral(">Виконати"),              QStringLiteral("GSelectAllProektAction"),
            QStringLiteral("GTypeProektAction"),      QStringLiteral("GStateProektAction"),
            QStringLiteral("GPriorityProektAction"),  QStringLiteral("GActiveProektAction"),
            QStringLiteral("GMasterUserAction"),      QStringLiteral("GMessageProektAction"),
            QStringLiteral("<"),                      QStringLiteral("-"),
            QStringLiteral("DocNumProektAction"),     QStringLiteral("ExportProektAction")};
}

} // namespace sales
