/*
 * Runs a wizard that gathers one contact with a firm into a single-row in-memory record and writes
 * it in one step at the end. Pages, lists and trees put their choices into that record; its
 * dataChanged signal then drives the dependent steps, so a new firm key reloads the persons and a
 * new person key refreshes the details. The route is shaped by switching pages on and off, and
 * each page's check runs before the wizard moves on. Start has to run before the wizard is shown,
 * and presets such as the subject come after it, because it empties the record.
 */
#include "directories/history/WizardFirmHistory.h"

#include "core/controls/DBControls.h"
#include "core/controls/WrappedText.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/common/DataSetEdit.h"
#include "directories/history/FirmHistoryRules.h"
#include "framework/dm2/ShownCaptions.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

using directories::EditRow;
using directories::PostRow;

namespace {

// The record's fields, sized by the columns they are written to.
const QList<data::FieldDef> kWfhFields{
    {QStringLiteral("FSname"), data::FieldKind::String, 250},
    {QStringLiteral("FLname"), data::FieldKind::String, 500},
    {QStringLiteral("FCName"), data::FieldKind::String, 250},
    {QStringLiteral("FCPosition"), data::FieldKind::String, 250},
    {QStringLiteral("FCTel"), data::FieldKind::String, 100},
    {QStringLiteral("FCFax"), data::FieldKind::String, 100},
    {QStringLiteral("FCMobile"), data::FieldKind::String, 100},
    {QStringLiteral("FCEMail"), data::FieldKind::String, 500},
    {QStringLiteral("HDate"), data::FieldKind::Date},
    {QStringLiteral("HGrpId"), data::FieldKind::Integer},
    {QStringLiteral("HSubject"), data::FieldKind::String, firmhistory::kSubjectSize},
    {QStringLiteral("HTerm"), data::FieldKind::DateTime},
    {QStringLiteral("HMasterUser"), data::FieldKind::Integer},
    {QStringLiteral("HType"), data::FieldKind::Integer},
    {QStringLiteral("HFirmId"), data::FieldKind::Integer},
    {QStringLiteral("HContactId"), data::FieldKind::Integer},
};

// Columns of the person list from left to right. LoadPersons uses the index here as the tree
// column, so the order must match the header labels set in BuildPages: contact, name, phone,
// e-mail.
const char* const kWfhPersonColumns[] = {"FC_FULL", "FC_CONTACT", "FC_TEL", "FC_EMAIL"};

// The column each field of the record is written to: what a message about the column names
// is the field of the wizard.
const std::pair<const char*, const char*> kWfhWrittenColumns[] = {
    {"FSname", "F_SNAME"}, {"FLname", "F_LNAME"},   {"FCName", "FC_CONTACT"}, {"FCPosition", "FC_POSITION"},
    {"FCTel", "FC_TEL"},   {"FCFax", "FC_FAX"},     {"FCMobile", "FC_MOBILE"}, {"FCEMail", "FC_EMAIL"},
    {"HSubject", "FH_SUBJECT"}, {"HDate", "FH_DDATE"}, {"HTerm", "FH_TERM_DDATE"},
};

// Looks a record field up in kWfhWrittenColumns and returns the database column, so "FCTel" gives
// "FC_TEL". A field without a pair, such as "HFirmId", gives an empty string.
QString wfhWrittenColumn(const QString& field)
{
    for (const auto& [from, to] : kWfhWrittenColumns)
        if (field == QLatin1String(from)) return QString::fromLatin1(to);
    return {};
}

} // namespace

// State shared by the pages. The record holds the answers; the widgets, queries and trees here
// show it or feed it, and the flags tell a change made by the user from one the wizard makes
// itself.
struct TWizardFirmHistoryForm::Private {
    core::SettingsList settings;
    // Holds one row from Start onwards. Before that it is empty, and Key answers 0 for any field.
    data::MemDataSet* record = nullptr;
    db::Query* firms = nullptr;
    db::Query* persons = nullptr;
    QListWidget* firmList = nullptr;
    QTreeWidget* personList = nullptr;
    // Read-only details beside the person list, keyed by the query column (FC_TEL and so on), so
    // PersonChosen can use the key directly to read the value.
    QHash<QString, QLineEdit*> personFields;
    QGroupBox* typeHost = nullptr;
    QGroupBox* groupHost = nullptr;
    TGrpListTreeForm* typeTree = nullptr;
    TGrpListTreeForm* groupTree = nullptr;
    // Every edit bound to the record through the edit helper in BuildPages. WriteEntry walks this
    // list to flush text that is still only in a control.
    QList<TDBEdit*> edits;
    QList<TDBComboBox*> combos;
    TDBEdit* dateEdit = nullptr;
    TDBEdit* termEdit = nullptr;
    TDBMemo* subject = nullptr;
    TDBLookupComboBox* user = nullptr;
    QLineEdit* firmName = nullptr;
    QLineEdit* personName = nullptr;
    // Edits of the new firm's page keyed by record field, with the person's edits of that page
    // among them. NewFirmPageNext takes its required controls from here.
    QHash<QString, TDBEdit*> newFirmEdits;
    QHash<QString, TDBEdit*> newPersonEdits;
    QLabel* reason = nullptr;
    QList<QAction*> actions;
    QAction* openFirm = nullptr;
    QAction* openPerson = nullptr;
    // Key of the written entry; stays 0 until WriteEntry succeeds, which is how
    // NewFirmHistoryEntry knows there is a row to locate.
    int written = 0;
    // A page change the wizard makes itself passes the page's check.
    bool passing = false;
    // Changes made while the wizard fills its lists carry no meaning.
    bool filling = false;
    // False while the type tree is being set up, so that a scroll or node change reported during
    // the setup is not stored as the user's choice of type.
    bool typeTreeReady = false;
};

// Creates the record and the queries, then the actions and pages, and connects the signals last,
// when the widgets their handlers touch are there. The page checks and the finish step are handed
// to the base wizard, which calls them as the user moves along the route.
TWizardFirmHistoryForm::TWizardFirmHistoryForm(QWidget* parent) : TRouteWizard(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("WizardFirmHistoryForm"));
    setWindowTitle(QStringLiteral("Створити новий контакт в історії фірм"));
    resize(780, 520);
    d->record = new data::MemDataSet(this);
    d->record->setObjectName(QStringLiteral("HCDS"));
    // The shared list is constant, so the display formats go onto a copy before the record takes
    // its fields.
    QList<data::FieldDef> fields = kWfhFields;
    for (data::FieldDef& f : fields) {
        if (f.name == QLatin1String("HDate")) f.displayFormat = QStringLiteral("DD/MM/YYYY");
        if (f.name == QLatin1String("HTerm")) f.displayFormat = QStringLiteral("DD/MM/YYYY hh:mm");
    }
    d->record->setFieldDefs(fields);
    d->record->createDataSet();
    // Without D1 both queries stay null, which is why the list code tests them before use.
    if (D1) {
        d->firms = D1->CreateQuery(this, QStringLiteral("FDS"));
        d->persons = D1->CreateQuery(this, QStringLiteral("FCDS"));
    }
    // The actions come first: BuildPages finds most of them by object name among the wizard's
    // children and puts openPerson straight on a tool bar.
    CreateActions();
    BuildPages();
    // Hub of the wizard: whoever writes HFirmId or HContactId, be it a list, a picker or a page
    // check, the follow-up starts here. While filling is set the handler does nothing, which lets
    // FirmChosen clear the person without setting off PersonChosen halfway through.
    connect(d->record, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (d->filling) return;
        if (field == QLatin1String("HFirmId")) FirmChosen();
        else if (field == QLatin1String("HContactId")) PersonChosen();
        core::UpdateActions(d->actions);
    });
    // The firm and person names on the contact page are plain line edits that do not follow the
    // record, so they are copied again on each page change.
    connect(this, &QWizard::currentIdChanged, this, [this] {
        ShowChoices();
        core::UpdateActions(d->actions);
    });
    SetNextCheck(SelectFirmPage, [this] { return SelectFirmPageNext(); });
    SetNextCheck(NewFirmPage, [this] { return NewFirmPageNext(); });
    SetNextCheck(SelectContactPage, [this] { return SelectContactPageNext(); });
    SetNextCheck(NewContactPage, [this] { return NewContactPageNext(); });
    SetNextCheck(NewHistoryPage, [this] { return NewHistoryPageNext(); });
    SetNextCheck(SelectGrpPage, [this] { return SelectGrpPageNext(); });
    SetFinishStep([this] { return WriteEntry(); });
}

TWizardFirmHistoryForm::~TWizardFirmHistoryForm() = default;

data::MemDataSet* TWizardFirmHistoryForm::Record() const { return d->record; }
db::Query* TWizardFirmHistoryForm::Firms() const { return d->firms; }
db::Query* TWizardFirmHistoryForm::Persons() const { return d->persons; }
QListWidget* TWizardFirmHistoryForm::FirmList() const { return d->firmList; }
QTreeWidget* TWizardFirmHistoryForm::PersonList() const { return d->personList; }
TGrpListTreeForm* TWizardFirmHistoryForm::TypeTree() const { return d->typeTree; }
TGrpListTreeForm* TWizardFirmHistoryForm::GroupTree() const { return d->groupTree; }
QLabel* TWizardFirmHistoryForm::ReasonLabel() const { return d->reason; }
int TWizardFirmHistoryForm::WrittenKey() const { return d->written; }

// Reads a key column as a number. An empty record and a null field both give 0, and the callers
// treat 0 as nothing chosen.
int TWizardFirmHistoryForm::Key(const QString& field) const
{
    return d->record->isEmpty() ? 0 : d->record->value(field).toInt();
}

// Writes one field and posts at once, so the change reaches the dataChanged handler before the
// call returns. Setting HFirmId therefore also clears HContactId and reloads the persons; a caller
// that sets both must set the firm first.
void TWizardFirmHistoryForm::SetValue(const QString& field, const QVariant& value)
{
    EditRow(*d->record);
    d->record->setValue(field, value);
    d->record->post();
}

// --- pages --------------------------------------------------------------------------------

void TWizardFirmHistoryForm::CreateActions()
{
    // Builds an action with its enabling test and its work. The object name is what BuildPages
    // searches for, and the wizard is the parent so that the search finds it.
    const auto make = [this](const char* name, const char* caption, const char* hint, std::function<bool()> enabled,
                             std::function<void()> execute) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromUtf8(hint));
        a->setStatusTip(QString::fromUtf8(hint));
        addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        // The work may change the record or a query, so the enabled state of all the wizard's
        // actions is worked out again after it.
        core::SetActionExecute(a, [this, execute = std::move(execute)] {
            execute();
            core::UpdateActions(d->actions);
        });
        d->actions << a;
        return a;
    };
    const auto firmsOpen = [this] { return d->firms && d->firms->isOpen(); };
    make("FindFirmAction", "Знайти", "Пошук фірми", [firmsOpen] { return firmsOpen() && TD2::HasAdvancedSearch(); }, [this] {
        if (D2) D2->PickFirm(d->firms, d->record, QStringLiteral("HFirmId"), d->settings);
    });
    make("ListFirmAction", "Каталог", "Відкрити список фірм для вибору", firmsOpen, [this] {
        // The current firm key goes in with the pick, and the result comes back through the record
        // field, where a change leads to FirmChosen. The list is then filled again from the query,
        // so that it shows the rows as they stand after the catalogue closes.
        D1->PickFirmIntoField(d->firms, Key(QStringLiteral("HFirmId")), d->record, QStringLiteral("HFirmId"), d->settings);
        FillFirmList();
    });
    d->openFirm = make("OpenFirmAction", "Відкрити", "Відкрити фірму для редагування",
                       [this] { return Key(QStringLiteral("HFirmId")) > 0; }, [this] {
                           if (D2) D2->EditFirm(d->firms, QString::number(Key(QStringLiteral("HFirmId"))), d->settings);
                           FillFirmList();
                       });
    make("RefreshFirmAction", "Обновити", "Обновити базу фірм",
         [this, firmsOpen] { return firmsOpen() && Key(QStringLiteral("HFirmId")) > 0; }, [this] {
             D1->RefreshDataSet(d->firms);
             FillFirmList();
         });
    d->openPerson = make("OpenFirmContactAction", "Відкрити", "Відкрити контакт фірми для редагування",
                         [this] { return Key(QStringLiteral("HContactId")) > 0; }, [this] {
                             // Editing a person leaves HContactId as it was, and LoadPersons
                             // selects its row with the handlers muted. Without the explicit
                             // PersonChosen the detail fields would go on showing the old values.
                             if (D2) D2->EditFirmContact(d->persons, QString::number(Key(QStringLiteral("HContactId"))),
                                                         d->settings);
                             LoadPersons();
                             PersonChosen();
                         });
    make("ClearTermDateHAction", "X", "Очистити дату наступного контакту",
         [this] { return !d->record->isEmpty() && !d->record->isNull(QStringLiteral("HTerm")); },
         [this] { SetValue(QStringLiteral("HTerm"), QVariant()); });
}

// Builds the pages and binds their controls to the record. The type and group trees are not made
// here, just the boxes for them, because the trees need the settings and keys that arrive with
// Start.
void TWizardFirmHistoryForm::BuildPages()
{
    const auto page = [this](PageId id, const char* name, const QString& title, const QString& subTitle) {
        auto* p = new QWizardPage(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setTitle(title);
        p->setSubTitle(subTitle);
        setPage(id, p);
        return p;
    };
    // Makes an edit bound to a record field, tells the framework which database column it stands
    // for, and adds it to the list that WriteEntry flushes. An edit made without this helper would
    // miss that flush.
    const auto edit = [this](QWidget* parent, const char* name, const char* field) {
        auto* e = new TDBEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataField(QString::fromLatin1(field));
        e->SetDataSource(d->record);
        framework::SetShownColumn(e, wfhWrittenColumn(QString::fromLatin1(field)));
        d->edits << e;
        return e;
    };
    // The position box is editable, so a position can be typed freely. It goes into combos, which
    // Required flushes whatever controls it is given.
    const auto position = [this](QWidget* parent, const char* name) {
        auto* c = new TDBComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->SetDataField(QStringLiteral("FCPosition"));
        framework::SetShownColumn(c, wfhWrittenColumn(QStringLiteral("FCPosition")));
        c->SetDataSource(d->record);
        d->combos << c;
        return c;
    };
    const auto action = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    const auto toolBar = [](QWidget* parent, const QList<QAction*>& actions) {
        auto* bar = new QToolBar(parent);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        for (QAction* a : actions) bar->addAction(a);
        return bar;
    };
    // The person's fields: on the new firm's page and on the new person's page alike.
    const auto personRows = [&](QWidget* parent, QFormLayout* form, const QString& suffix, QHash<QString, TDBEdit*>& into) {
        const struct {
            const char* label;
            const char* name;
            const char* field;
        } rows[] = {{"І&м’я", "FCNameEdit", "FCName"},   {"Тел.", "FCTelEdit", "FCTel"},
                    {"Факс", "FCFaxEdit", "FCFax"},      {"М&об.", "FCMobileEdit", "FCMobile"},
                    {"&e-mail", "FCEMailEdit", "FCEMail"}};
        for (const auto& r : rows) {
            TDBEdit* e = edit(parent, (QString::fromLatin1(r.name) + suffix).toLatin1().constData(), r.field);
            into.insert(QString::fromLatin1(r.field), e);
            form->addRow(QString::fromUtf8(r.label), e);
            // The position row goes right under the name. It is not put into the map, so the page
            // checks cannot list it as a required control.
            if (QLatin1String(r.field) == QLatin1String("FCName"))
                form->addRow(QStringLiteral("Посада"), position(parent, ("FCPositionCB" + suffix).toLatin1().constData()));
        }
    };

    // Choosing the firm.
    QWizardPage* p = page(SelectFirmPage, "SelectFirmPage", QStringLiteral("Вибір фірми"),
                          QStringLiteral("Виберіть фірму або створіть нову"));
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(toolBar(p, {action("FindFirmAction"), action("ListFirmAction"), action("OpenFirmAction"),
                                  action("RefreshFirmAction")}));
    d->firmList = new QListWidget(p);
    d->firmList->setObjectName(QStringLiteral("FirmListBox"));
    layout->addWidget(d->firmList);
    auto* newFirm = new QPushButton(QStringLiteral("Створити нову"), p);
    newFirm->setObjectName(QStringLiteral("NewFirmBtn"));
    // In a dialog an auto-default button can take the Enter key when it has the focus. Switched
    // off, Enter stays with the wizard's own buttons.
    newFirm->setAutoDefault(false);
    layout->addWidget(newFirm, 0, Qt::AlignLeft);
    connect(newFirm, &QPushButton::clicked, this, &TWizardFirmHistoryForm::NewFirmBtnClick);
    connect(d->firmList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Clearing the list reports a null item, and filling it moves the current row; neither is
        // a choice of the user.
        if (d->filling || !item) return;
        const int key = item->data(Qt::UserRole).toInt();
        // The same key is not written again, since a write would run FirmChosen and drop the
        // person already chosen.
        if (key != Key(QStringLiteral("HFirmId"))) SetValue(QStringLiteral("HFirmId"), key);
    });
    connect(d->firmList, &QListWidget::itemDoubleClicked, this, [this] { TD1::ExecuteAction(d->openFirm); });

    // A new firm and its person.
    p = page(NewFirmPage, "NewFirmPage", QStringLiteral("Нова фірма"), QStringLiteral("Введіть дані фірми та її працівника"));
    layout = new QVBoxLayout(p);
    auto* firmBox = new QGroupBox(QStringLiteral("Фірма"), p);
    auto* firmForm = new QFormLayout(firmBox);
    d->newFirmEdits.insert(QStringLiteral("FSname"), edit(firmBox, "FSnameEdit", "FSname"));
    d->newFirmEdits.insert(QStringLiteral("FLname"), edit(firmBox, "FLnameEdit", "FLname"));
    firmForm->addRow(QStringLiteral("Коротка"), d->newFirmEdits.value(QStringLiteral("FSname")));
    firmForm->addRow(QStringLiteral("По&вна"), d->newFirmEdits.value(QStringLiteral("FLname")));
    layout->addWidget(firmBox);
    auto* personBox = new QGroupBox(QStringLiteral("Працівник"), p);
    personRows(personBox, new QFormLayout(personBox), QString(), d->newFirmEdits);
    layout->addWidget(personBox);

    // Choosing the person.
    p = page(SelectContactPage, "SelectContactPage", QStringLiteral("Вибір працівника"),
             QStringLiteral("Виберіть працівника фірми, з яким відбувається контакт"));
    layout = new QVBoxLayout(p);
    layout->addWidget(toolBar(p, {d->openPerson}));
    auto* row = new QHBoxLayout;
    d->personList = new QTreeWidget(p);
    d->personList->setObjectName(QStringLiteral("ContactListBox"));
    d->personList->setRootIsDecorated(false);
    d->personList->setHeaderLabels({QStringLiteral("Контакт"), QStringLiteral("Ім’я"), QStringLiteral("Тел."),
                                    QStringLiteral("e-mail")});
    d->personList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    row->addWidget(d->personList, 2);
    auto* shown = new QFormLayout;
    const std::pair<const char*, const char*> personFields[] = {{"І&м’я", "FC_CONTACT"},
                                                                {"Тел.", "FC_TEL"},
                                                                {"Факс", "FC_FAX"},
                                                                {"М&об.", "FC_MOBILE"},
                                                                {"&e-mail", "FC_EMAIL"}};
    for (const auto& [label, field] : personFields) {
        auto* e = new QLineEdit(p);
        e->setObjectName(QStringLiteral("Shown") + QString::fromLatin1(field));
        e->setReadOnly(true);
        // The column name is the key under which PersonChosen later finds both the edit and the
        // value for it.
        d->personFields.insert(QString::fromLatin1(field), e);
        shown->addRow(QString::fromUtf8(label), e);
    }
    row->addLayout(shown, 1);
    layout->addLayout(row);
    auto* newPerson = new QPushButton(QStringLiteral("Створити нового"), p);
    newPerson->setObjectName(QStringLiteral("NewContactBtn"));
    newPerson->setAutoDefault(false);
    layout->addWidget(newPerson, 0, Qt::AlignLeft);
    connect(newPerson, &QPushButton::clicked, this, &TWizardFirmHistoryForm::NewContactBtnClick);
    connect(d->personList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (d->filling || !item) return;
        const int key = item->data(0, Qt::UserRole).toInt();
        if (key != Key(QStringLiteral("HContactId"))) SetValue(QStringLiteral("HContactId"), key);
    });
    connect(d->personList, &QTreeWidget::itemDoubleClicked, this, [this] { TD1::ExecuteAction(d->openPerson); });

    // A new person of a firm that is there.
    p = page(NewContactPage, "NewContactPage", QStringLiteral("Новий працівник"),
             QStringLiteral("Введіть дані нового працівника"));
    personRows(p, new QFormLayout(p), QStringLiteral("2"), d->newPersonEdits);

    // The contact.
    p = page(NewHistoryPage, "NewHistoryPage", QStringLiteral("Контакт"),
             QStringLiteral("Введіть тип контакту, предмет розмови та дату наступного контакту"));
    auto* grid = new QHBoxLayout(p);
    auto* left = new QFormLayout;
    d->dateEdit = edit(p, "HDateEdit", "HDate");
    // The wizard watches the mouse on this edit itself: a click opens the date picker through
    // eventFilter.
    d->dateEdit->installEventFilter(this);
    left->addRow(QStringLiteral("Дата"), d->dateEdit);
    d->subject = new TDBMemo(p);
    d->subject->setObjectName(QStringLiteral("HSubjectMemo"));
    d->subject->SetDataField(QStringLiteral("HSubject"));
    d->subject->SetDataSource(d->record);
    d->subject->SetMaxTextLength(firmhistory::kSubjectSize);
    left->addRow(QStringLiteral("Предмет"), d->subject);
    auto* termRow = new QHBoxLayout;
    d->termEdit = edit(p, "HTermEdit", "HTerm");
    d->termEdit->installEventFilter(this);
    termRow->addWidget(d->termEdit);
    auto* clearTerm = new QToolButton(p);
    clearTerm->setObjectName(QStringLiteral("ClearTermDateBtn"));
    clearTerm->setDefaultAction(action("ClearTermDateHAction"));
    termRow->addWidget(clearTerm);
    left->addRow(QStringLiteral("Наступний"), termRow);
    d->user = new TDBLookupComboBox(p);
    d->user->setObjectName(QStringLiteral("HMasterUserCB"));
    d->user->setToolTip(QStringLiteral("Відповідальний за роботу з фірмою користувач"));
    d->user->SetDataField(QStringLiteral("HMasterUser"));
    left->addRow(QStringLiteral("Користувач"), d->user);
    d->firmName = new QLineEdit(p);
    d->firmName->setObjectName(QStringLiteral("FirmNameEdit"));
    d->firmName->setReadOnly(true);
    left->addRow(QStringLiteral("Фірма"), d->firmName);
    d->personName = new QLineEdit(p);
    d->personName->setObjectName(QStringLiteral("PersonNameEdit"));
    d->personName->setReadOnly(true);
    left->addRow(QStringLiteral("Працівник"), d->personName);
    grid->addLayout(left, 3);
    d->typeHost = new QGroupBox(QStringLiteral("Тип"), p);
    d->typeHost->setObjectName(QStringLiteral("TypeBox"));
    // The layout installs itself on the box and belongs to it; it is there to take the tree that
    // Start builds later.
    new QVBoxLayout(d->typeHost);
    grid->addWidget(d->typeHost, 2);

    // The group.
    p = page(SelectGrpPage, "SelectGrpPage", QStringLiteral("Група / тема"),
             QStringLiteral("Виберіть кінцеву групу, що відповідає темі контакту"));
    layout = new QVBoxLayout(p);
    d->groupHost = new QGroupBox(QStringLiteral("Список груп"), p);
    d->groupHost->setObjectName(QStringLiteral("GroupBox"));
    new QVBoxLayout(d->groupHost);
    layout->addWidget(d->groupHost);

    // The write.
    p = page(SavePage, "SavePage", QStringLiteral("Запис"), QString());
    layout = new QVBoxLayout(p);
    auto* saveText = new QLabel(QStringLiteral("Натисніть кнопку «Завершити» для запису до бази даних."), p);
    saveText->setObjectName(QStringLiteral("SaveLabel"));
    saveText->setWordWrap(true);
    layout->addWidget(saveText);
    d->reason = new QLabel(p);
    d->reason->setObjectName(QStringLiteral("ReasonLabel"));
    d->reason->setWordWrap(true);
    d->reason->setStyleSheet(QStringLiteral("color: #b00000;"));
    d->reason->hide();
    layout->addWidget(d->reason);
    layout->addStretch();

    // The pages for new records are off the route until NewFirmBtnClick or NewContactBtnClick
    // switches them on.
    SetPageEnabled(NewFirmPage, false);
    SetPageEnabled(NewContactPage, false);
}

// --- start --------------------------------------------------------------------------------

void TWizardFirmHistoryForm::Start(int typeKey, int firmKey, int contactKey, const core::SettingsList& settings)
{
    d->settings = settings;
    if (d->firms) {
        // The firm list is opened with the settings, so these have to be stored first. If the
        // query is still closed after that call, it is opened as it stands.
        D1->OpenFirmList(*d->firms, d->settings);
        if (!d->firms->isOpen()) d->firms->open();
        d->firms->fetchAll();
    }
    FillFirmList();
    if (D1) {
        auto users = D1->NewQuery();
        // Users without a name are left out, as they would be blank lines in the box. The
        // collation sorts the names in Ukrainian alphabetical order.
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
        users->open();
        d->user->SetListTable(QStringLiteral("USERS"));
        d->user->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
    }
    d->user->SetDataSource(d->record);
    // One posted row is what the rest works on. It has to be there before the first SetValue
    // below, and whatever an earlier run left in the record goes with it.
    d->record->emptyDataSet();
    d->record->append();
    d->record->post();

    int startPage = SelectFirmPage;
    if (firmKey > 0) {
        SetPageEnabled(SelectFirmPage, false);
        SetPageEnabled(NewFirmPage, false);
        SetPageEnabled(SelectContactPage, true);
        startPage = SelectContactPage;
        // The firm goes in before the contact: FirmChosen runs from inside this call and clears
        // HContactId, so in the other order the given contact would be lost.
        SetValue(QStringLiteral("HFirmId"), firmKey);
    }
    if (contactKey > 0) {
        SetPageEnabled(SelectContactPage, false);
        startPage = NewHistoryPage;
        SetValue(QStringLiteral("HContactId"), contactKey);
        // The person's page, which names him otherwise, is passed over.
        const QString name = D1->LookupField(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_KEY_ID")}, {contactKey},
                                             QStringLiteral("FC_CONTACT"), false);
        SetValue(QStringLiteral("FCName"), name.left(directories::FieldSize(*d->record, QStringLiteral("FCName"))));
    }
    // With type 0 the field stays null, and the check on the contact page holds the user there
    // until a type is picked in the tree.
    if (typeKey != 0) SetValue(QStringLiteral("HType"), typeKey);
    SetValue(QStringLiteral("HDate"), QDate::currentDate());
    SetValue(QStringLiteral("HMasterUser"), d->settings.intValue(QStringLiteral("U_KEY_ID"), 0));
    // The trees take their starting node from the record, so they are built after the type is
    // stored. BuildGroupTree can also take its page off the route, which has to be settled before
    // the restart.
    BuildGroupTree();
    BuildTypeTree();
    d->reason->hide();
    // restart goes to the start page, so the start page is set before it.
    setStartId(startPage);
    restart();
    UpdateRouteMap();
    ShowChoices();
    core::UpdateActions(d->actions);
    if (startPage == SelectFirmPage) d->firmList->setFocus();
}

// Cuts the text to the size of the column, the same limit the memo puts on typing. Call it after
// Start, which empties the record.
void TWizardFirmHistoryForm::SetSubject(const QString& subject)
{
    SetValue(QStringLiteral("HSubject"), subject.left(firmhistory::kSubjectSize));
}

// Blank text clears the reminder instead of storing an empty string; other text is trimmed and
// left to the record to turn into a date and time. Call it after Start.
void TWizardFirmHistoryForm::SetTerm(const QString& text)
{
    SetValue(QStringLiteral("HTerm"), text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed()));
}

// Fills the type box with the tree of entry types and ties its selection to HType. A selection
// reaches the record in two ways, by the scroll callback and by nodeChanged; both skip key 0 and a
// key already stored, so the second report of one click changes nothing.
void TWizardFirmHistoryForm::BuildTypeTree()
{
    if (d->typeTree) return;
    d->typeTreeReady = false;
    d->typeTree = new TGrpListTreeForm(d->typeHost);
    d->typeTree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = firmhistory::kEntryTypeSql;
    const int type = Key(QStringLiteral("HType"));
    setup.paramNames = {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID"),
                        QStringLiteral("TP_PERIOD_ID")};
    setup.paramValues = {QString::number(type), QString::fromLatin1(firmhistory::kTypeCategory),
                         d->settings.value(QStringLiteral("U_KEY_ID")), QStringLiteral("0")};
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.initialId = type;
    // The tree is given the address of the wizard's own copy of the settings, not of Start's
    // argument, which belongs to the caller.
    setup.settings = &d->settings;
    setup.onScroll = [this](const QString& id) {
        if (!d->typeTreeReady) return;
        const int key = id.toInt();
        if (key != 0 && key != Key(QStringLiteral("HType"))) SetValue(QStringLiteral("HType"), key);
    };
    setup.onDrop = [](TGrpListTreeForm& tree, const QString& node, const QString& oldParent, const QString& target,
                      bool copy) {
        if (D2) D2->MoveTypeNode(tree, node, oldParent, target, copy);
    };
    d->typeTree->SetupGroupTree(d->typeHost, setup);
    d->typeTree->SetEditContext(QString::fromLatin1(firmhistory::kTypeCategory), QStringLiteral("Тип історії контактів"),
                                QStringLiteral("FIRM_HIS"), QStringLiteral("FH_TYPE"), QStringLiteral("0"));
    // No type is chosen for the user.
    if (type == 0) d->typeTree->TreeView()->clearSelection();
    // A click on the node the tree already stands on chooses it too.
    connect(d->typeTree, &TGrpListTreeForm::nodeChanged, this, [this] {
        if (!d->typeTreeReady || !d->typeTree->HasSelection()) return;
        const int key = d->typeTree->SelectedId();
        if (key != 0 && key != Key(QStringLiteral("HType"))) SetValue(QStringLiteral("HType"), key);
    });
    d->typeTreeReady = true;
}

// Fills the group box with the group tree. Unlike the type, a group is not stored as the user
// moves through the tree: SelectGrpPageNext writes HGrpId once it has checked that the group is a
// final one.
void TWizardFirmHistoryForm::BuildGroupTree()
{
    if (d->groupTree) return;
    d->groupTree = new TGrpListTreeForm(d->groupHost);
    d->groupTree->setObjectName(QStringLiteral("GrpTree"));
    TGrpTreeSetup setup;
    setup.sql = firmhistory::kGroupSql;
    setup.paramNames = {QStringLiteral("FILTER_FF_KEY_ID"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE")};
    setup.paramValues = {QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("FIRM_HIS")};
    setup.idColumn = QStringLiteral("G_KEY_ID");
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    setup.childCountColumn = QStringLiteral("G_CHILD_COUNT");
    setup.initialId = Key(QStringLiteral("HGrpId"));
    setup.settings = &d->settings;
    // A double click takes the group as Next does.
    setup.onDoubleClick = [this](const QString&) { next(); };
    d->groupTree->SetupGroupTree(d->groupHost, setup);
    // Without groups the page is left out; the entry gets the journal's first group.
    SetPageEnabled(SelectGrpPage, !d->groupTree->IsEmpty());
}

// --- lists --------------------------------------------------------------------------------

void TWizardFirmHistoryForm::FillFirmList()
{
    if (!d->firms) return;
    d->filling = true;
    d->firmList->clear();
    const int current = Key(QStringLiteral("HFirmId"));
    if (d->firms->isOpen()) {
        d->firms->fetchAll();
        for (d->firms->first(); !d->firms->eof(); d->firms->next()) {
            const int key = d->firms->field(QStringLiteral("F_KEY_ID")).asInteger();
            auto* item = new QListWidgetItem(d->firms->field(QStringLiteral("F_SNAME")).asString(), d->firmList);
            item->setData(Qt::UserRole, key);
            if (key == current) d->firmList->setCurrentItem(item);
        }
    }
    d->filling = false;
}

// Follows a change of HFirmId: takes over the firm's name, drops the person of the previous firm,
// moves the list to the firm and loads its persons. Key 0, as NewFirmBtnClick leaves it, gives an
// empty name and a person query for key 0.
void TWizardFirmHistoryForm::FirmChosen()
{
    const int firm = Key(QStringLiteral("HFirmId"));
    const QString name = firm > 0 ? D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                                                    QStringLiteral("F_SNAME"), false)
                                  : QString();
    // HContactId is cleared with the handler muted, because the person list still shows the
    // previous firm until LoadPersons has run.
    d->filling = true;
    EditRow(*d->record);
    d->record->setValue(QStringLiteral("FSname"), name.left(directories::FieldSize(*d->record, QStringLiteral("FSname"))));
    d->record->setValue(QStringLiteral("HContactId"), QVariant());
    d->record->post();
    for (int i = 0; i < d->firmList->count(); ++i)
        if (d->firmList->item(i)->data(Qt::UserRole).toInt() == firm) d->firmList->setCurrentRow(i);
    // The flag is a plain bool that LoadPersons clears on its way out, so the muted stretches must
    // not be nested. It also has to be off for the SetValue below, whose signal is what calls
    // PersonChosen.
    d->filling = false;
    LoadPersons();
    // A single person is taken without asking, and storing the key brings the details up through
    // the handler. With none or several, PersonChosen is called directly to empty the details of
    // the previous firm's person.
    if (d->persons && d->persons->fetchedCount() == 1)
        SetValue(QStringLiteral("HContactId"), d->persons->field(QStringLiteral("FC_KEY_ID")).asInteger());
    else PersonChosen();
}

// Runs the person query for the firm in the record and rebuilds the list, keeping the current row
// if HContactId is among the persons read. It changes no record field, so the caller sees to the
// details.
void TWizardFirmHistoryForm::LoadPersons()
{
    if (!d->persons || !D1) return;
    D1->OpenQuerySqlVar(*d->persons, firmhistory::kContactsSql, true, {}, {}, 0, QString(),
                        {Key(QStringLiteral("HFirmId"))}, {QStringLiteral("F_KEY_ID")});
    d->persons->fetchAll();
    d->filling = true;
    d->personList->clear();
    const int current = Key(QStringLiteral("HContactId"));
    for (d->persons->first(); !d->persons->eof(); d->persons->next()) {
        auto* item = new QTreeWidgetItem(d->personList);
        for (int c = 0; c < int(std::size(kWfhPersonColumns)); ++c)
            item->setText(c, d->persons->field(QString::fromLatin1(kWfhPersonColumns[c])).asString());
        const int key = d->persons->field(QStringLiteral("FC_KEY_ID")).asInteger();
        item->setData(0, Qt::UserRole, key);
        if (key == current) d->personList->setCurrentItem(item);
    }
    // The loop leaves the query past its last row. FirmChosen reads the key of a single person
    // from the current row right after this call, so the query goes back to the first.
    d->persons->first();
    // The list scrolls sideways twice its width.
    TD1::SetListBoxScrollWidth(d->personList, d->personList->width() * 2 + 2);
    d->filling = false;
}

// Shows the person in the record: fills the details and moves the list to him. When no person is
// chosen or the query does not hold him, the details are emptied and disabled. The locate also
// moves the query's current row.
void TWizardFirmHistoryForm::PersonChosen()
{
    const int person = Key(QStringLiteral("HContactId"));
    const bool found = person > 0 && d->persons && d->persons->isOpen() &&
                       d->persons->locate(QStringLiteral("FC_KEY_ID"), person);
    for (auto it = d->personFields.begin(); it != d->personFields.end(); ++it) {
        it.value()->setText(found ? d->persons->field(it.key()).asString() : QString());
        it.value()->setEnabled(found);
    }
    d->filling = true;
    // Cleared first, so that no row stays highlighted when no key matches, as after the choice to
    // create a new person.
    d->personList->setCurrentItem(nullptr);
    for (int i = 0; i < d->personList->topLevelItemCount(); ++i)
        if (d->personList->topLevelItem(i)->data(0, Qt::UserRole).toInt() == person && person > 0)
            d->personList->setCurrentItem(d->personList->topLevelItem(i));
    d->filling = false;
}

// Shows the names from the record, not from the queries, so it works for new firms and persons as
// well. Whoever picks an existing person has to put his name into FCName, as Start and
// SelectContactPageNext do.
void TWizardFirmHistoryForm::ShowChoices()
{
    if (d->record->isEmpty()) return;
    d->firmName->setText(d->record->asString(QStringLiteral("FSname")));
    d->personName->setText(d->record->asString(QStringLiteral("FCName")));
}

// --- the path -----------------------------------------------------------------------------

bool TWizardFirmHistoryForm::Required(const QList<QWidget*>& controls, const QStringList& fields)
{
    // What the focused field holds counts before the check.
    for (QWidget* c : controls) {
        if (auto* e = qobject_cast<TDBEdit*>(c)) e->UpdateRecord();
        else if (auto* m = qobject_cast<TDBMemo*>(c)) m->UpdateRecord();
    }
    for (TDBComboBox* c : std::as_const(d->combos)) c->UpdateRecord();
    PostRow(*d->record);
    return TD1::CheckRequiredFields(*d->record, controls, fields);
}

// Lets the user on with an existing firm. When NewFirmBtnClick moves the wizard, passing is set
// and the check gives way at once; otherwise it would ask for a firm and turn the route back to
// existing firms.
bool TWizardFirmHistoryForm::SelectFirmPageNext()
{
    if (d->passing) return true;
    if (Key(QStringLiteral("HFirmId")) <= 0) {
        core::messageDlg(QStringLiteral("Виберіть фірму"), core::MsgKind::Information, core::mbOK);
        return false;
    }
    // The firm's name and persons came with the choice; a firm of one person speaks
    // through him.
    if (Key(QStringLiteral("HContactId")) <= 0 && d->persons && d->persons->isOpen() && d->persons->fetchedCount() == 1) {
        // PersonChosen may have moved the query with its locate, so it is put on its one row
        // before the key is read.
        d->persons->first();
        SetValue(QStringLiteral("HContactId"), d->persons->field(QStringLiteral("FC_KEY_ID")).asInteger());
    }
    // Undoes the route of NewFirmBtnClick for a user who went back from the new firm's page and
    // picked a firm from the list after all.
    SetPageEnabled(NewFirmPage, false);
    SetPageEnabled(SelectContactPage, true);
    return true;
}

// Turns the route to the new firm's page. The pages are switched before next, which follows the
// route as it stands. Clearing HFirmId makes FirmChosen empty the short name and the person, so
// nothing of a firm picked earlier is carried into the new one.
void TWizardFirmHistoryForm::NewFirmBtnClick()
{
    SetPageEnabled(SelectContactPage, false);
    SetPageEnabled(NewContactPage, false);
    SetPageEnabled(NewFirmPage, true);
    SetValue(QStringLiteral("HFirmId"), QVariant());
    d->passing = true;
    next();
    d->passing = false;
}

// Both names of the firm and the person's name, phone and e-mail must be filled; position, fax and
// mobile may stay empty.
bool TWizardFirmHistoryForm::NewFirmPageNext()
{
    const auto& e = d->newFirmEdits;
    if (!Required({e.value(QStringLiteral("FSname")), e.value(QStringLiteral("FLname")), e.value(QStringLiteral("FCName")),
                   e.value(QStringLiteral("FCTel")), e.value(QStringLiteral("FCEMail"))},
                  {QStringLiteral("FSname"), QStringLiteral("FLname"), QStringLiteral("FCName"), QStringLiteral("FCTel"),
                   QStringLiteral("FCEMail")}))
        return false;
    // The person of a new firm was entered on this page.
    SetPageEnabled(SelectContactPage, false);
    SetPageEnabled(NewContactPage, false);
    // Both keys are now null, and WriteEntry will pass them as 0 along with the typed names.
    SetValue(QStringLiteral("HContactId"), QVariant());
    return true;
}

// Needs a chosen person and copies his name into the record for the contact page. The name
// replaces whatever FCName held, and it is cut to the field's size. The new person's page goes off
// the route, in case the user came back from it.
bool TWizardFirmHistoryForm::SelectContactPageNext()
{
    if (d->passing) return true;
    const int person = Key(QStringLiteral("HContactId"));
    if (person <= 0) {
        core::messageDlg(QStringLiteral("Виберіть співробітника"), core::MsgKind::Information, core::mbOK);
        return false;
    }
    QString name;
    if (d->persons && d->persons->locate(QStringLiteral("FC_KEY_ID"), person))
        name = d->persons->field(QStringLiteral("FC_CONTACT")).asString();
    SetValue(QStringLiteral("FCName"), name.left(directories::FieldSize(*d->record, QStringLiteral("FCName"))));
    SetPageEnabled(NewContactPage, false);
    return true;
}

// Turns the route to the new person's page with the phones and the mail filled in from an existing
// one. The copying must come before HContactId is cleared: the clearing runs PersonChosen, which
// takes the highlight off the list, and the values would then come from the first person instead
// of the chosen one.
void TWizardFirmHistoryForm::NewContactBtnClick()
{
    SetPageEnabled(NewContactPage, true);
    // A new person of the firm most likely shares the phones and the mail of the one the
    // list stands on.
    QTreeWidgetItem* item = d->personList->currentItem();
    // With no row chosen the first person of the firm serves as the source; a firm without persons
    // leaves the fields as they are.
    if (!item && d->personList->topLevelItemCount() > 0) item = d->personList->topLevelItem(0);
    if (item && d->persons && d->persons->locate(QStringLiteral("FC_KEY_ID"), item->data(0, Qt::UserRole).toInt())) {
        EditRow(*d->record);
        for (auto [to, from] : {std::pair{"FCTel", "FC_TEL"}, std::pair{"FCFax", "FC_FAX"},
                                std::pair{"FCMobile", "FC_MOBILE"}, std::pair{"FCEMail", "FC_EMAIL"}}) {
            const QString target = QString::fromLatin1(to);
            d->record->setValue(target,
                                d->persons->field(QString::fromLatin1(from)).asString().left(
                                    directories::FieldSize(*d->record, target)));
        }
        d->record->post();
    }
    SetValue(QStringLiteral("HContactId"), QVariant());
    // No person is chosen at this point, so without the flag SelectContactPageNext would stop the
    // move and ask for one.
    d->passing = true;
    next();
    d->passing = false;
}

bool TWizardFirmHistoryForm::NewContactPageNext()
{
    const auto& e = d->newPersonEdits;
    return Required({e.value(QStringLiteral("FCName")), e.value(QStringLiteral("FCTel")), e.value(QStringLiteral("FCEMail"))},
                    {QStringLiteral("FCName"), QStringLiteral("FCTel"), QStringLiteral("FCEMail")});
}

// Subject, date and type must be given. The reminder and the responsible user are not checked and
// may stay empty.
bool TWizardFirmHistoryForm::NewHistoryPageNext()
{
    return Required({d->subject, d->dateEdit, d->typeTree ? d->typeTree->TreeView() : nullptr},
                    {QStringLiteral("HSubject"), QStringLiteral("HDate"), QStringLiteral("HType")});
}

// Accepts a group only if no other group hangs below it, and stores it in HGrpId. The count looks
// for groups linked to the selected one as their master: a group with three below it gives 3 and
// is refused, one at the end of a branch gives 0 and is taken. Without a selection the query is
// not run.
bool TWizardFirmHistoryForm::SelectGrpPageNext()
{
    TGrpListTreeForm* tree = d->groupTree;
    const bool chosen = tree && tree->HasSelection() && tree->SelectedId() > 0;
    // The subtitle asks for a final group: one with groups below it names no subject.
    const int children = chosen ? D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM TBL_GRP WHERE "
                                                                 "TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=:G"),
                                                  {QStringLiteral("G")}, {tree->SelectedId()}, QStringLiteral("N"),
                                                  QMetaType::Int)
                                      .toInt()
                                : 0;
    if (!chosen || children > 0) {
        core::messageDlg(QStringLiteral("Вибрана група має підлеглих. Виберіть одну з останніх підлеглих груп з дерева "
                                        "списку"),
                         core::MsgKind::Information, core::mbOK);
        return false;
    }
    SetValue(QStringLiteral("HGrpId"), tree->SelectedId());
    return true;
}

// --- dates --------------------------------------------------------------------------------

void TWizardFirmHistoryForm::PickDate()
{
    if (D1) D1->PickDateIntoField(*d->record, QStringLiteral("HDate"));
    PostRow(*d->record);
}

// Lets the user pick the reminder and then adjusts it with ReminderWithTime and the current time.
// The value from before the pick is kept to tell a real change: if the picker leaves the reminder
// as it was, or empty, the method stops, and a time set earlier is not worked out again.
void TWizardFirmHistoryForm::PickTermDate()
{
    if (!D1) return;
    const QVariant before = d->record->value(QStringLiteral("HTerm"));
    D1->PickDateIntoField(*d->record, QStringLiteral("HTerm"));
    PostRow(*d->record);
    const QDateTime picked = d->record->value(QStringLiteral("HTerm")).toDateTime();
    if (!picked.isValid() || QVariant(picked) == before) return;
    const QDateTime kept = firmhistory::ReminderWithTime(picked, QTime::currentTime());
    // Written a second time only if the adjustment changed something.
    if (kept != picked) SetValue(QStringLiteral("HTerm"), kept);
}

// Opens the matching picker when the mouse button is released over one of the two date edits. The
// event then goes on to the base class instead of being swallowed, so the edit still gets its
// click.
bool TWizardFirmHistoryForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == d->termEdit) PickTermDate();
        else if (watched == d->dateEdit) PickDate();
    }
    return TRouteWizard::eventFilter(watched, event);
}

// --- the write ----------------------------------------------------------------------------

bool TWizardFirmHistoryForm::WriteEntry()
{
    for (TDBEdit* e : std::as_const(d->edits)) e->UpdateRecord();
    d->subject->UpdateRecord();
    PostRow(*d->record);
    // The reason of a failed earlier attempt must not stand beside a new one.
    d->reason->hide();
    const data::MemDataSet& r = *d->record;
    firmhistory::WizardEntry e;
    // Keys and texts are passed side by side. A firm or person to be created has key 0 and is
    // described by the texts; one picked from a list comes with his key.
    e.firmKey = Key(QStringLiteral("HFirmId"));
    e.firmShort = r.asString(QStringLiteral("FSname"));
    e.firmLong = r.asString(QStringLiteral("FLname"));
    e.personKey = Key(QStringLiteral("HContactId"));
    e.personName = r.asString(QStringLiteral("FCName"));
    e.position = r.asString(QStringLiteral("FCPosition"));
    e.tel = r.asString(QStringLiteral("FCTel"));
    e.fax = r.asString(QStringLiteral("FCFax"));
    e.mobile = r.asString(QStringLiteral("FCMobile"));
    e.email = r.asString(QStringLiteral("FCEMail"));
    e.date = r.value(QStringLiteral("HDate")).toDate();
    // Stays 0 when the group page was off the route because there are no groups.
    e.group = Key(QStringLiteral("HGrpId"));
    e.subject = r.asString(QStringLiteral("HSubject"));
    // A cleared reminder gives an invalid QDateTime here.
    e.term = r.value(QStringLiteral("HTerm")).toDateTime();
    e.masterUser = Key(QStringLiteral("HMasterUser"));
    e.type = Key(QStringLiteral("HType"));
    try {
        const firmhistory::WrittenKeys keys = firmhistory::WriteWizardEntry(e, d->settings);
        d->written = keys.entry;
        return true;
    } catch (const std::exception& error) {
        // Nothing of it is in the database: the wizard stays, and says why.
        core::SetWrappedText(d->reason, QStringLiteral("Контакт не записано, до бази даних не внесено нічого. ") +
                                            QString::fromUtf8(error.what()));
        d->reason->show();
        return false;
    }
}

// --- the framework's entry ------------------------------------------------------------------

namespace directories {

// Runs the wizard for a new entry and returns true once it is written. Names and values are
// parallel lists of presets: FH_F_ID with "12" becomes firm 12, and the wizard starts on the
// choice of person. FH_F_ID and FH_CONTACT_ID shape the route and go into Start; the subject and
// the reminder are set after it, because it empties the record.
bool NewFirmHistoryEntry(const QString& typeCode, db::Query* dataSet, const QStringList& names,
                         const QStringList& values, const core::SettingsList& settings)
{
    if (!TD2::CheckMyFirmReady(settings)) return false;
    // A name that is not in the list, or has no value at its place, gives an empty string, which
    // toInt turns into 0, the mark for not given.
    const auto named = [&](const char* name) {
        const int i = names.indexOf(QString::fromLatin1(name));
        return i < 0 ? QString() : values.value(i);
    };
    // An empty code gives type 0 and leaves the choice to the user.
    const int type = typeCode.isEmpty() ? 0 : firmhistory::TypeKeyByValue(typeCode);
    // A dialog that is already modal comes first as the parent, so that the wizard opens over it
    // and not behind it; then the active window, then the main form.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = VEDMainForm;
    TWizardFirmHistoryForm wizard(parent);
    wizard.Start(type, named("FH_F_ID").toInt(), named("FH_CONTACT_ID").toInt(), settings);
    if (names.contains(QStringLiteral("FH_SUBJECT"))) wizard.SetSubject(named("FH_SUBJECT"));
    if (names.contains(QStringLiteral("FH_TERM_DDATE"))) wizard.SetTerm(named("FH_TERM_DDATE"));
    // Both conditions are needed: the user may cancel, and the key is above 0 only after a
    // successful write.
    if (core::execModal(wizard) != QDialog::Accepted || wizard.WrittenKey() <= 0) return false;
    // The caller's list is read again so that it holds the new entry, and is placed on it. Without
    // a list the entry is written all the same.
    if (dataSet && D1) D1->ReopenAndLocate(QStringLiteral("FH_KEY_ID"), wizard.WrittenKey(), true, dataSet);
    return true;
}

} // namespace directories
