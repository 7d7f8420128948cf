/*
 * Edits one FIRM_HIS row: the firm, its contact person, type, group, responsible user, dates and
 * text of a contact history entry. The record is the centre: lists, trees, pickers and actions
 * write their choice into it, and its dataChanged signal leads to FirmChanged, PersonChanged or
 * TermChanged, which fill dependent fields and repaint labels. Two flags, loading and treeReady,
 * keep the form's own changes from being taken for the user's. OpenEntry has to run first, since
 * it creates the session, the connections and the type tree; NewEntry then fills in the defaults,
 * and CheckFields posts and checks the row.
 */
#include "directories/history/FirmHistoryForm.h"
#include "ui_FirmHistoryForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DataSetEdit.h"
#include "directories/firms/FirmRowForms.h"
#include "directories/history/FirmHistoryRules.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

using directories::EditRow;
using directories::FieldText;

namespace {

const QString kFhTable = QStringLiteral("FIRM_HIS");
const QString kFhFirm = QStringLiteral("FIRM");

} // namespace

struct TFirmHistoryForm::Private {
    // The persons of the entry's firm. Stays null when the form is built without D1, so
    // LoadContacts and ShowPerson test it before use.
    db::Query* contacts = nullptr;
    TGrpListTreeForm* typeTree = nullptr;
    // Null until OpenEntry attaches it to GrpDBEdit; until then CheckFields names the plain edit
    // as the group's control.
    TRyDBComboTreeView* groupCombo = nullptr;
    // Filled by MakeAction, so an action made there takes part in UpdateActionStates without
    // further wiring.
    QList<QAction*> actions;
    // While the entry is loaded or the trees are built, nothing follows from the changes.
    bool loading = false;
    // False while the code itself builds the tree or moves its selection; the tree's handlers then
    // leave FH_TYPE alone.
    bool treeReady = false;
    // The last result of ShowTermColours, kept for TermShownOverdue.
    bool overdue = false;
};

// Here the controls learn only their field names; the record they show comes with BindControls in
// OpenEntry. What depends on D1 (the user list and the persons query) is skipped without it.
TFirmHistoryForm::TFirmHistoryForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("FirmHistoryForm"),
                         {kFhTable, QStringLiteral("FH_KEY_ID"), QStringLiteral("FHIS_KEY_GEN"),
                          QStringLiteral("FH_USERNAME"), QStringLiteral("FH_CHNG_DDATE"), QString(), {}, QString()},
                         parent),
      ui(std::make_unique<Ui::TFirmHistoryForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    ui->DateCB->SetDataField(QStringLiteral("FH_DDATE"));
    ui->TermDateCB->SetDataField(QStringLiteral("FH_TERM_DDATE"));
    ui->ContactFullDBEdit->SetDataField(QStringLiteral("FH_CONTACT"));
    ui->SubjectDBMemo->SetDataField(QStringLiteral("FH_SUBJECT"));
    ui->TextDBMemo->SetDataField(QStringLiteral("FH_TEXT"));
    ui->MasterUserCB->SetDataField(QStringLiteral("FH_MASTER_USER"));
    ui->GrpDBEdit->setObjectName(QStringLiteral("GrpDBEdit"));
    // A mouse release on these three opens a picker, see eventFilter.
    for (QWidget* w : {static_cast<QWidget*>(ui->DateCB), static_cast<QWidget*>(ui->TermDateCB),
                       static_cast<QWidget*>(ui->FirmEdit)})
        w->installEventFilter(this);
    ui->ContactsLB->installEventFilter(this);
    // An item view gets its mouse events on the viewport, so the double click that opens a person
    // can be caught only there.
    ui->ContactsLB->viewport()->installEventFilter(this);
    // Choosing a person writes just the key; PersonChanged then follows from dataChanged and fills
    // in the rest. A null item comes when the list is cleared or loses its current row, and must
    // not wipe the person. An unchanged key is skipped, so selecting the row of the person already
    // stored does not touch the record.
    connect(ui->ContactsLB, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (d->loading || !item || !Record()) return;
        const int key = item->data(Qt::UserRole).toInt();
        if (key == FieldKey(QStringLiteral("FH_CONTACT_ID"))) return;
        EditRow(*Record());
        Record()->setValue(QStringLiteral("FH_CONTACT_ID"), key);
    });
    // The save button is wired later, in CreateActions, by its own action and SetSaveButton.
    WireButtons(nullptr, ui->CancelBtn, ui->HelpBtn);
    if (D1) {
        auto users = D1->NewQuery();
        // The collation sorts the names by the Ukrainian alphabet; users without a name are left
        // out of the choice.
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_SNAME IS NOT NULL ORDER BY U_SNAME COLLATE WIN1251_UA"));
        users->open();
        ui->MasterUserCB->SetListTable(QStringLiteral("USERS"));
        ui->MasterUserCB->LoadList(*users, QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"));
        d->contacts = D1->CreateQuery(this, QStringLiteral("FirmContactDS"));
    }
    CreateActions();
}

TFirmHistoryForm::~TFirmHistoryForm()
{
    // Has to happen in the destructor's body: ui and d are still alive here and are destroyed
    // right after it.
    CloseSession();
}

db::Query* TFirmHistoryForm::Contacts() const { return d->contacts; }
QListWidget* TFirmHistoryForm::ContactList() const { return ui->ContactsLB; }
TGrpListTreeForm* TFirmHistoryForm::TypeTree() const { return d->typeTree; }
bool TFirmHistoryForm::TermShownOverdue() const { return d->overdue; }

// A text that is empty or not a number gives 0, so throughout the form 0 means "nothing chosen".
int TFirmHistoryForm::FieldKey(const QString& field) const { return FieldText(Record(), field).toInt(); }

// Makes an action whose state depends on the record. The enabled function is asked again at every
// UpdateActionStates, so it must be cheap and free of side effects; captions and shortcuts may
// repeat between buttons, the object name tells the actions apart.
QAction* TFirmHistoryForm::MakeAction(const char* name, const char* caption, const char* shortcut,
                                      std::function<bool()> enabled, std::function<void()> execute)
{
    auto* action = core::NewWindowAction(this, name, caption, nullptr, shortcut, Qt::WindowShortcut);
    // A window shortcut works only for an action that belongs to a widget of the window, hence
    // adding it to the form itself.
    addAction(action);
    core::SetActionUpdate(action, std::move(enabled));
    // The states are refreshed after the work, because one action can decide another: picking a
    // firm, for example, enables "Новий" for its contacts.
    core::SetActionExecute(action, [this, execute = std::move(execute)] {
        execute();
        UpdateActionStates();
    });
    d->actions << action;
    return action;
}

void TFirmHistoryForm::UpdateActionStates() { core::UpdateActions(d->actions); }

void TFirmHistoryForm::CreateActions()
{
    // The firm actions share this check of the right to open firms. It is captured by value, as
    // the lambdas outlive this method.
    const auto firmRead = [] { return D1 && D1->CheckActionRight(kFhFirm, 1, core::akOpen); };
    QAction* a = MakeAction("FindFirmFirmHistoryAction", "Пошук", "Ctrl+F",
                            [this, firmRead] { return Record() && firmRead() && TD2::HasAdvancedSearch(); }, [this] {
                                if (D2) D2->PickFirm(nullptr, Record(), QStringLiteral("FH_F_ID"), Settings());
                            });
    ui->FindFirmBtn->setDefaultAction(a);
    // Opening and refreshing need a firm already in the entry, unlike the search, which also
    // serves to choose the first one.
    a = MakeAction("OpenFirmFirmHistoryAction", "Відкрити", "Ctrl+O",
                   [this, firmRead] { return Record() && FieldKey(QStringLiteral("FH_F_ID")) > 0 && firmRead(); }, [this] {
                       D1->PickFirmIntoField(nullptr, FieldKey(QStringLiteral("FH_F_ID")), Record(), QStringLiteral("FH_F_ID"),
                                             Settings());
                   });
    ui->OpenFirmBtn->setDefaultAction(a);
    a = MakeAction("RefreshFirmFirmHistoryAction", "Обновити", "Ctrl+R",
                   [this, firmRead] { return Record() && FieldKey(QStringLiteral("FH_F_ID")) > 0 && firmRead(); },
                   [this] { ReloadFirm(); });
    ui->RefreshFirmBtn->setDefaultAction(a);
    a = MakeAction("NewFirmContactAction", "Новий", nullptr, [this] { return FieldKey(QStringLiteral("FH_F_ID")) > 0; },
                   [this] { NewContact(); });
    ui->NewContactBtn->setDefaultAction(a);
    // Needs both keys: a person can be opened only within a chosen firm.
    a = MakeAction("OpenFirmContactAction", "Відкрити", nullptr,
                   [this] { return FieldKey(QStringLiteral("FH_F_ID")) > 0 && FieldKey(QStringLiteral("FH_CONTACT_ID")) > 0; },
                   [this] { OpenContact(); });
    ui->OpenContactBtn->setDefaultAction(a);
    a = MakeAction("ClearMasterUserFirmHistoryAction", "X", nullptr,
                   [this] { return FieldKey(QStringLiteral("FH_MASTER_USER")) != 0; }, [this] {
                       TD2::SetResponsibleUser(FieldKey(QStringLiteral("FH_F_ID")), Settings(), Record(),
                                               QStringLiteral("FH_MASTER_USER"));
                   });
    ui->ClearMasterUserBtn->setDefaultAction(a);
    a = MakeAction("ClearTermDateFirmHistoryAction", "X", nullptr,
                   [this] { return !FieldText(Record(), QStringLiteral("FH_TERM_DDATE")).isEmpty(); }, [this] {
                       EditRow(*Record());
                       // An invalid QVariant empties the field. The write passes through
                       // TermChanged, which also takes the red off the date.
                       Record()->setValue(QStringLiteral("FH_TERM_DDATE"), QVariant());
                   });
    ui->ClearTermDateBtn->setDefaultAction(a);
    a = MakeAction("SaveFirmHistoryAction", "Записати", "Ctrl+S", [] { return true; }, [this] { SaveBtnClick(); });
    ui->SaveBtn->setDefaultAction(a);
    SetSaveButton(ui->SaveBtn);
}

// --- opening ------------------------------------------------------------------------------

void TFirmHistoryForm::OpenEntry(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // Set before the session opens and held until the persons are listed, so that filling the
    // record and the controls does not run FirmChanged, which would wipe the stored person.
    d->loading = true;
    OpenSession(listDataSet, key, settings, TClientDS::MakeSqlList(firmhistory::kJournalSql),
                TClientDS::MakeRows1({QStringLiteral("FH_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    data::MemDataSet* r = Record();
    BindControls(this, r);
    ui->MasterUserCB->SetDataSource(r);
    // The heart of the form. Field names are compared without regard to case. The handlers write
    // other fields and so come back here: PersonChanged sets FH_CONTACT, which matches none of the
    // three and ends with a refresh of the actions.
    connect(r, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (d->loading) return;
        if (field.compare(QLatin1String("FH_F_ID"), Qt::CaseInsensitive) == 0) FirmChanged();
        else if (field.compare(QLatin1String("FH_CONTACT_ID"), Qt::CaseInsensitive) == 0) PersonChanged();
        else if (field.compare(QLatin1String("FH_TERM_DDATE"), Qt::CaseInsensitive) == 0) TermChanged();
        UpdateActionStates();
    });
    connect(r, &data::MemDataSet::stateChanged, this, [this] { UpdateActionStates(); });
    ui->FirmEdit->setText(FieldText(r, QStringLiteral("F_SNAME")));
    LoadContacts();
    // Must be cleared before the write below: that one is meant to reach PersonChanged, which
    // copies the person's text into the entry.
    d->loading = false;
    // A new entry of a firm with one person speaks to him.
    if (key == 0 && d->contacts && d->contacts->isOpen() && d->contacts->fetchedCount() == 1 && r->recordCount() > 0 &&
        FieldKey(QStringLiteral("FH_CONTACT_ID")) == 0) {
        // LoadContacts leaves the query on its first row, here the only one, so its key can be
        // read without a search.
        EditRow(*r);
        r->setValue(QStringLiteral("FH_CONTACT_ID"), d->contacts->field(QStringLiteral("FC_KEY_ID")).asInteger());
    }
    if (D1) d->groupCombo = D1->AttachGroupComboTree(ui->GrpDBEdit, r, QStringLiteral("FH_GRP_ID"), kFhTable, QStringLiteral("0"));
    // Built only now, because the tree takes its starting node from the record's FH_TYPE.
    BuildTypeTree();
    ShowPerson();
    // Called directly and not through TermChanged: an old entry whose reminder has passed is shown
    // in red, while TermChanged would refuse the date and empty it.
    ShowTermColours();
    UpdateActionStates();
}

void TFirmHistoryForm::NewEntry(int typeKey)
{
    // Call after OpenEntry; without a record nothing happens. Turns the opened row into a new
    // entry: no key, today at midnight, the given type and the current user as the responsible
    // one. A typeKey of 0 leaves the type empty, to be chosen by the user.
    data::MemDataSet* r = Record();
    if (!r) return;
    EditRow(*r);
    r->setValue(QStringLiteral("FH_KEY_ID"), QVariant());
    r->setValue(QStringLiteral("FH_DDATE"), QDate::currentDate().startOfDay());
    r->setValue(QStringLiteral("FH_TYPE"), typeKey != 0 ? QVariant(typeKey) : QVariant());
    r->setValue(QStringLiteral("FH_MASTER_USER"), Settings().intValue(QStringLiteral("U_KEY_ID"), 0));
    if (d->typeTree && typeKey != 0) {
        // FH_TYPE is already written above; the tree only follows it, so its handlers are muted
        // during the move.
        d->treeReady = false;
        d->typeTree->LocateNode(typeKey, false);
        d->treeReady = true;
    }
    UpdateActionStates();
}

void TFirmHistoryForm::BuildTypeTree()
{
    // The tree is built once; a later OpenEntry keeps it together with its connections.
    if (d->typeTree) return;
    d->treeReady = false;
    d->typeTree = new TGrpListTreeForm(ui->TypeGroupBox);
    d->typeTree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = firmhistory::kEntryTypeSql;
    const int type = FieldKey(QStringLiteral("FH_TYPE"));
    setup.paramNames = {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID"),
                        QStringLiteral("TP_PERIOD_ID")};
    setup.paramValues = {QString::number(type), QString::fromLatin1(firmhistory::kTypeCategory),
                         Settings().value(QStringLiteral("U_KEY_ID")), QStringLiteral("0")};
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.initialId = type;
    setup.settings = &Settings();
    // Moving through the tree writes the type. The same move may also arrive by nodeChanged below;
    // whichever comes second finds the key already stored and returns, so the record is written
    // once.
    setup.onScroll = [this](const QString& id) {
        if (!d->treeReady || !Record()) return;
        const int key = id.toInt();
        if (key == 0 || key == FieldKey(QStringLiteral("FH_TYPE"))) return;
        EditRow(*Record());
        Record()->setValue(QStringLiteral("FH_TYPE"), key);
    };
    setup.onDrop = [](TGrpListTreeForm& tree, const QString& node, const QString& oldParent, const QString& target,
                      bool copy) {
        if (D2) D2->MoveTypeNode(tree, node, oldParent, target, copy);
    };
    d->typeTree->SetupGroupTree(ui->TypeGroupBox, setup);
    d->typeTree->SetEditContext(QString::fromLatin1(firmhistory::kTypeCategory), QStringLiteral("Тип історії контактів"),
                                kFhTable, QStringLiteral("FH_TYPE"), QStringLiteral("0"));
    // Without a type the tree shows no node as chosen.
    if (type == 0) d->typeTree->TreeView()->clearSelection();
    // A click on the node the tree already stands on chooses it too.
    connect(d->typeTree, &TGrpListTreeForm::nodeChanged, this, [this] {
        // Without a selection there is no type to take, and the stored one stays.
        if (!d->treeReady || !Record() || !d->typeTree->HasSelection()) return;
        const int key = d->typeTree->SelectedId();
        if (key == 0 || key == FieldKey(QStringLiteral("FH_TYPE"))) return;
        EditRow(*Record());
        Record()->setValue(QStringLiteral("FH_TYPE"), key);
    });
    // Only from here on does a move in the tree count as the user's choice.
    d->treeReady = true;
}

void TFirmHistoryForm::LoadContacts()
{
    // Reads the persons of the record's firm and rebuilds the list, selecting the stored person if
    // he is among them. The record itself is not changed, so it can be called at any time to
    // refresh the view.
    if (!d->contacts || !D1) return;
    const int firm = FieldKey(QStringLiteral("FH_F_ID"));
    D1->OpenQuerySqlVar(*d->contacts, firmhistory::kContactsSql, true, {}, {}, 0, QString(), {firm},
                        {QStringLiteral("F_KEY_ID")});
    // All rows are fetched because OpenEntry and FirmChanged compare fetchedCount with 1; a partly
    // fetched result could not be relied on for that.
    d->contacts->fetchAll();
    // Clearing and selecting fire currentItemChanged, which must stay silent. The old value is put
    // back, not plain false, because OpenEntry calls this in the middle of its own loading.
    const bool wasLoading = d->loading;
    d->loading = true;
    ui->ContactsLB->clear();
    const int current = FieldKey(QStringLiteral("FH_CONTACT_ID"));
    for (d->contacts->first(); !d->contacts->eof(); d->contacts->next()) {
        auto* item = new QListWidgetItem(d->contacts->field(QStringLiteral("FC_CONTACT")).asString(), ui->ContactsLB);
        const int key = d->contacts->field(QStringLiteral("FC_KEY_ID")).asInteger();
        item->setData(Qt::UserRole, key);
        if (key == current) ui->ContactsLB->setCurrentItem(item);
    }
    // The callers read a sole person from the current row, so the loop must not leave the query at
    // its end.
    d->contacts->first();
    d->loading = wasLoading;
}

// --- what follows from a change -----------------------------------------------------------

void TFirmHistoryForm::FirmChanged()
{
    // A person belongs to one firm, so a new firm drops both the old person's key and his text
    // before the new firm's persons are read.
    data::MemDataSet* r = Record();
    const int firm = FieldKey(QStringLiteral("FH_F_ID"));
    ui->FirmEdit->setText(firm > 0 ? D1->LookupField(kFhFirm, {QStringLiteral("F_KEY_ID")}, {firm},
                                                      QStringLiteral("F_SNAME"), false)
                                   : QString());
    // Emptying FH_CONTACT_ID would otherwise run PersonChanged while the query still holds the
    // former firm's persons.
    d->loading = true;
    EditRow(*r);
    r->setValue(QStringLiteral("FH_CONTACT"), QVariant());
    r->setValue(QStringLiteral("FH_CONTACT_ID"), QVariant());
    d->loading = false;
    LoadContacts();
    // With exactly one person he is chosen at once, and this write reaches ShowPerson through
    // PersonChanged. With none or several the user has to choose, and the panel is refreshed
    // directly.
    if (d->contacts && d->contacts->fetchedCount() == 1)
        r->setValue(QStringLiteral("FH_CONTACT_ID"), d->contacts->field(QStringLiteral("FC_KEY_ID")).asInteger());
    else ShowPerson();
}

void TFirmHistoryForm::PersonChanged()
{
    // Copies the person's full text into FH_CONTACT, so the entry keeps its own wording beside the
    // key. The loaded persons are tried first, the database only if he is not among them. With no
    // person the text becomes empty.
    data::MemDataSet* r = Record();
    const int person = FieldKey(QStringLiteral("FH_CONTACT_ID"));
    QString full;
    if (person > 0 && d->contacts && d->contacts->locate(QStringLiteral("FC_KEY_ID"), person))
        full = d->contacts->field(QStringLiteral("FC_FULL")).asString();
    else if (person > 0)
        full = D1->LookupField(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_KEY_ID")}, {person},
                               QStringLiteral("FC_FULL"), false);
    // Cuts the text to what the field holds: with a size of 100, a text of 130 characters keeps
    // its first 100. A size of 0 or less sets no limit.
    const int size = directories::FieldSize(*r, QStringLiteral("FH_CONTACT"));
    EditRow(*r);
    r->setValue(QStringLiteral("FH_CONTACT"), size > 0 ? full.left(size) : full);
    ShowPerson();
}

void TFirmHistoryForm::ShowPerson()
{
    // Brings the labels, the panel's colour and the list's selection in line with FH_CONTACT_ID,
    // writing nothing to the record. It moves the query to the person found. A person who is not
    // in the query gets empty labels, though the panel keeps its normal colour, which depends on
    // the key alone.
    const int person = FieldKey(QStringLiteral("FH_CONTACT_ID"));
    const bool found = person > 0 && d->contacts && d->contacts->isOpen() &&
                       d->contacts->locate(QStringLiteral("FC_KEY_ID"), person);
    const auto text = [&](const char* field) {
        return found ? d->contacts->field(QString::fromLatin1(field)).asString() : QString();
    };
    ui->ContactNameLabel->setText(text("FC_CONTACT"));
    ui->ContactTelLabel->setText(text("FC_TEL"));
    ui->ContactFaxLabel->setText(text("FC_FAX"));
    ui->ContactMobileLabel->setText(text("FC_MOBILE"));
    ui->ContactEmailLabel->setText(text("FC_EMAIL"));
    // The panel is greyed while nobody is chosen.
    QPalette palette = ui->ContactPanel->palette();
    palette.setColor(QPalette::WindowText, person > 0 ? QApplication::palette().color(QPalette::WindowText)
                                                      : QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    ui->ContactPanel->setPalette(palette);
    const bool wasLoading = d->loading;
    // Selecting a row here is an echo of the record, not a choice by the user.
    d->loading = true;
    for (int i = 0; i < ui->ContactsLB->count(); ++i)
        if (ui->ContactsLB->item(i)->data(Qt::UserRole).toInt() == person) ui->ContactsLB->setCurrentRow(i);
    if (person == 0) ui->ContactsLB->setCurrentRow(-1);
    d->loading = wasLoading;
}

void TFirmHistoryForm::TermChanged()
{
    // Runs on each change of the reminder outside loading. A date in the past is reported and
    // emptied; that write comes back here by dataChanged with an empty field before the outer call
    // goes on to the colours.
    data::MemDataSet* r = Record();
    const QDateTime term = r->value(QStringLiteral("FH_TERM_DDATE")).toDateTime();
    if (firmhistory::ReminderInPast(term, QDate::currentDate())) {
        core::messageDlg(QStringLiteral("Не можна встановлювати дату нагадування на минуле!"), core::MsgKind::Warning,
                         core::mbOK);
        EditRow(*r);
        r->setValue(QStringLiteral("FH_TERM_DDATE"), QVariant());
    }
    ShowTermColours();
}

void TFirmHistoryForm::ShowTermColours()
{
    const QDateTime term = Record() ? Record()->value(QStringLiteral("FH_TERM_DDATE")).toDateTime() : QDateTime();
    d->overdue = firmhistory::ReminderOverdue(term, QDate::currentDate());
    // The empty style sheet takes the red off again once the date is moved or cleared.
    ui->TermDateCB->setStyleSheet(d->overdue ? QStringLiteral("TDBEdit { background: red; color: white; }") : QString());
}

void TFirmHistoryForm::PickTermDate()
{
    data::MemDataSet* r = Record();
    if (!r || !D1) return;
    // Kept to tell a real choice from a picker closed without change; in the latter case the
    // stored time must stay as it is.
    const QVariant before = r->value(QStringLiteral("FH_TERM_DDATE"));
    D1->PickDateIntoField(*r, QStringLiteral("FH_TERM_DDATE"));
    const QDateTime picked = r->value(QStringLiteral("FH_TERM_DDATE")).toDateTime();
    // The field is also empty here when TermChanged has just refused a past date, and there is
    // nothing left to give a time to.
    if (!picked.isValid() || QVariant(picked) == before) return;
    const QDateTime kept = firmhistory::ReminderWithTime(picked, QTime::currentTime());
    // Written only if the rule altered the value, since each write runs TermChanged again.
    if (kept != picked) {
        EditRow(*r);
        r->setValue(QStringLiteral("FH_TERM_DDATE"), kept);
    }
}

void TFirmHistoryForm::PickDate()
{
    if (Record() && D1) D1->PickDateIntoField(*Record(), QStringLiteral("FH_DDATE"));
}

void TFirmHistoryForm::ReloadFirm()
{
    // Reads the firm's name and persons again for the same firm. Unlike FirmChanged it leaves the
    // chosen person and his text in the entry untouched.
    ui->FirmEdit->setText(FieldKey(QStringLiteral("FH_F_ID")) > 0
                              ? D1->LookupField(kFhFirm, {QStringLiteral("F_KEY_ID")}, {FieldKey(QStringLiteral("FH_F_ID"))},
                                                QStringLiteral("F_SNAME"), false)
                              : QString());
    LoadContacts();
    ShowPerson();
}

void TFirmHistoryForm::NewContact()
{
    const int firm = FieldKey(QStringLiteral("FH_F_ID"));
    if (firm <= 0) return;
    auto* form = new TFirmContactForm(this);
    // The form deletes itself when closed, so the pointer must not be used after execModal.
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Key 0 opens the editor on a new person; InitNewContact needs that opened record to put the
    // firm in.
    form->OpenContact(d->contacts, 0, Settings());
    form->InitNewContact(firm);
    core::execModal(*form);
    // The editor reopened the persons on a query of its own making: read them again.
    LoadContacts();
    ShowPerson();
}

void TFirmHistoryForm::OpenContact()
{
    const int person = FieldKey(QStringLiteral("FH_CONTACT_ID"));
    if (person <= 0 || !D2) return;
    D2->EditFirmContact(d->contacts, QString::number(person), Settings());
    // Shows what was edited there. The text already copied into FH_CONTACT stays, as neither call
    // writes to the record.
    LoadContacts();
    ShowPerson();
}

// --- saving and closing -------------------------------------------------------------------

bool TFirmHistoryForm::CheckFields()
{
    // The gate before saving; false stops it. The order matters: the question about the
    // responsible user, then the controls' texts into the record, then the post, and last the
    // check of required fields on the posted values.
    data::MemDataSet* r = Record();
    if (!r) return false;
    const int responsible = FieldKey(QStringLiteral("FH_MASTER_USER"));
    // Asked only when the entry is given to someone other than the current user. An empty field
    // passes here and is caught by the required fields below. AbortError stands for a refusal and
    // becomes a plain false.
    if (responsible != 0 && responsible != Settings().intValue(QStringLiteral("U_KEY_ID"), 0)) {
        try {
            D1->ConfirmOtherResponsible(responsible, Settings());
        } catch (const AbortError&) {
            return false;
        }
    }
    // Text still being typed may not have reached the record yet, so each edit and memo hands it
    // over before the row is posted.
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    for (TDBMemo* m : findChildren<TDBMemo*>()) m->UpdateRecord();
    directories::PostRow(*r);
    // The combo tree takes the place of GrpDBEdit once attached, so it is the control to name for
    // a missing group.
    QWidget* groupControl = d->groupCombo ? static_cast<QWidget*>(d->groupCombo) : ui->GrpDBEdit;
    QWidget* typeControl = d->typeTree ? static_cast<QWidget*>(d->typeTree->TreeView()) : nullptr;
    // The two lists run in parallel: the control at a position belongs to the field at the same
    // position, for example the third, FirmEdit, to FH_F_ID. A field added to one needs its
    // control in the other.
    return TD1::CheckRequiredFields(*r,
                                    {ui->MasterUserCB, typeControl, ui->FirmEdit, ui->DateCB, ui->SubjectDBMemo, groupControl},
                                    {QStringLiteral("FH_MASTER_USER"), QStringLiteral("FH_TYPE"), QStringLiteral("FH_F_ID"),
                                     QStringLiteral("FH_DDATE"), QStringLiteral("FH_SUBJECT"), QStringLiteral("FH_GRP_ID")});
}

QString TFirmHistoryForm::CloseQuestion() const { return QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"); }

void TFirmHistoryForm::showEvent(QShowEvent* event)
{
    TDirectoryEditForm::showEvent(event);
    // Puts the focus on the first thing still to be filled: type, person, subject, reminder. An
    // entry opened with a type and a firm's only person thus starts in the subject. When all four
    // are filled, the focus stays where it is.
    QWidget* target = nullptr;
    if (FieldKey(QStringLiteral("FH_TYPE")) == 0 && d->typeTree) target = d->typeTree->TreeView();
    else if (FieldKey(QStringLiteral("FH_CONTACT_ID")) == 0) target = ui->ContactsLB;
    else if (FieldText(Record(), QStringLiteral("FH_SUBJECT")).isEmpty()) target = ui->SubjectDBMemo;
    else if (FieldText(Record(), QStringLiteral("FH_TERM_DDATE")).isEmpty()) target = ui->TermDateCB;
    if (target) target->setFocus();
}

bool TFirmHistoryForm::eventFilter(QObject* watched, QEvent* event)
{
    // The date and firm fields open their pickers on release of the mouse. The buttons' own
    // actions are run, so a click in the field and the button beside it do the same work. The
    // event is then passed on to the base class, not swallowed here.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->TermDateCB) PickTermDate();
        else if (watched == ui->DateCB) PickDate();
        else if (watched == ui->FirmEdit) TD1::ExecuteAction(ui->FindFirmBtn->defaultAction());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ui->FirmEdit) TD1::ExecuteAction(ui->OpenFirmBtn->defaultAction());
        else if (watched == ui->ContactsLB->viewport()) TD1::ExecuteAction(ui->OpenContactBtn->defaultAction());
    }
    return TDirectoryEditForm::eventFilter(watched, event);
}
