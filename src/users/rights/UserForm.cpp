/*
 * Edits one user together with three child lists: his groups, the periods and the own firms he has
 * access to. OpenUser loads all four row sets into one session, replaces the stored password by a
 * mask and builds a grid per list; for a new user or a copy PrepareNewUser must follow it to clear
 * the keys. The add and delete actions change rows in memory, and WriteDetails writes them under
 * the user's key on saving. CheckFields decides whether the save may go ahead, and around the
 * write itself the password is swapped for its stored form and back.
 */
#include "users/rights/UserForm.h"
#include "ui_UserForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/PasswordHash.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "users/UserLookups.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

// Reads links, not groups: one row for each group the user is in. The left join keeps a link in
// the list even if its group cannot be found. The order of the G_ columns in the grid is set in
// OpenUser, not here.
const char* const kGroupsSql =
    "SELECT TG.*, G.* FROM TBL_GRP TG  LEFT JOIN GRP G ON (G.G_KEY_ID=TG_GRP_ID)  WHERE (TG.TG_KEY_ID=:TG_KEY_ID)  OR "
    "((TG.TG_MASTER_ID=:TG_MASTER_ID) AND  (TG.TG_MASTER_TABLE=:TG_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";
// USER_ACCESS holds two lists in one table. UA_TYPE 0 makes UA_KEY_CODE the key of a period,
// UA_TYPE 1 the key of an own firm, so each query must name its type or keys of the other kind
// would be joined to the wrong table.
const char* const kPeriodsSql =
    "SELECT UA.*, PD.* FROM USER_ACCESS UA  LEFT JOIN PERIOD PD ON UA.UA_KEY_CODE=PD.PD_KEY_ID WHERE ( (UA.UA_TYPE=0) "
    "AND  (UA.UA_USER_ID=:UA_USER_ID))  ORDER BY PD_SNAME COLLATE WIN1251_UA, PD_KEY_ID";
const char* const kMyFirmsSql =
    "SELECT UA.*, M.* FROM USER_ACCESS UA  LEFT JOIN MY_FIRM M ON UA.UA_KEY_CODE=M.M_KEY_ID WHERE ( (UA.UA_TYPE=1) "
    "AND  (UA.UA_USER_ID=:UA_USER_ID))  ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";

const QString kUserTable = QStringLiteral("USERS");
const QString kPasswordField = QStringLiteral("U_PASSWORD");

// True while the current row has changes that are not yet posted.
bool inEdit(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

// Sets one field and posts at once, whatever state the row set is in: an empty set gets a row, a
// browsed row is opened for editing, and a row already in edit or insert is used as it is. In that
// last case whatever else was pending in the row is posted along with the value.
void putUserValue(data::MemDataSet& ds, const QString& field, const QVariant& value)
{
    if (ds.isEmpty()) ds.append();
    else if (!inEdit(ds)) ds.edit();
    ds.setValue(field, value);
    ds.post();
}

} // namespace

// The panels are replaced on each OpenUser and deleted by hand; the menus belong to the form and
// live as long as it does.
struct TUserForm::Private {
    TDocListGridForm* groupsPanel = nullptr;
    TDocListGridForm* periodsPanel = nullptr;
    TDocListGridForm* myFirmsPanel = nullptr;
    QMenu* groupsMenu = nullptr;
    QMenu* periodsMenu = nullptr;
    QMenu* myFirmsMenu = nullptr;
    // The stored value (a hash) the editor never shows: the row holds a mask for it, which
    // left as it is keeps the stored password.
    QString storedPassword;
    // The password typed, while the row holds its stored form for the write.
    QString plainPassword;
    // True from HashPassword to RestorePassword, the time in which the row does not hold what the
    // edit should show. It also keeps a second call from hashing a value that is already hashed.
    bool hashed = false;
};

namespace {
// Stands for a stored password in the edit: no one types it, and it shows as dots.
const QString kPasswordMask = QString(8, QChar(0x2022));
} // namespace

// Wires what does not depend on a particular user: field names, buttons, menus, actions and the
// write hook. The row sets do not exist yet; the controls get theirs in OpenUser.
TUserForm::TUserForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("UserForm"),
                         {kUserTable, QStringLiteral("U_KEY_ID"), QStringLiteral("USERS_KEY_GEN"),
                          QStringLiteral("U_USERNAME"), QStringLiteral("U_CHNG_DDATE"), QString(), {}, kUserTable},
                         parent),
      ui(std::make_unique<Ui::TUserForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    // Pairs each edit with its column. A new text field needs a line here, and CheckRequired finds
    // the column again through the edit.
    const struct {
        TDBEdit* edit;
        const char* field;
    } edits[] = {{ui->SNameDBEdit, "U_SNAME"}, {ui->LoginDBEdit, "U_LOGIN"}, {ui->PasswordDBEdit, "U_PASSWORD"},
                 {ui->LNameDBEdit, "U_LNAME"}, {ui->AddrDBEdit, "U_ADDR"},   {ui->TelDBEdit, "U_TEL"},
                 {ui->EmailDBEdit, "U_EMAIL"}};
    for (const auto& e : edits) e.edit->SetDataField(QString::fromLatin1(e.field));
    ui->AdminDBCheckBox->SetDataField(QStringLiteral("U_ADMIN"));
    ui->PeriodAllDBCheckBox->SetDataField(QStringLiteral("U_PERIOD_ALL"));
    ui->MyFirmAllDBCheckBox->SetDataField(QStringLiteral("U_MY_FIRM_ALL"));
    WireButtons(ui->SaveBtn, ui->CancelBtn, ui->HelpBtn);

    const auto makeMenu = [this](const char* name) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        // The actions are brought up to date just before the menu is seen, as the rights and the
        // rows may have changed since it was last open.
        connect(menu, &QMenu::aboutToShow, this, &TUserForm::UpdateActions);
        return menu;
    };
    d->groupsMenu = makeMenu("GroupsPopupMenu");
    d->periodsMenu = makeMenu("PeriodsPopupMenu");
    d->myFirmsMenu = makeMenu("MyFirmsPopupMenu");
    // Each action under the rights on users, with its panel's selection and rows.
    const auto makeAction = [this](QMenu* menu, const char* name, const char* caption, unsigned kinds,
                                   std::function<TDocListGridForm*()> panel, std::function<data::MemDataSet*()> rows,
                                   std::function<void()> run) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        menu->addAction(action);
        // Panel and rows are passed as functions and asked for at each update, because both are
        // missing before OpenUser and are replaced when it runs again. Without rows the action is
        // disabled; without a panel the right is checked for one row.
        core::SetActionUpdate(action, [kinds, panel, rows] {
            TDocListGridForm* p = panel();
            return D1 && rows() && D1->CheckActionRight(kUserTable, p ? p->SelectedCount() : 1, kinds, rows());
        });
        core::SetActionExecute(action, std::move(run));
        return action;
    };
    const auto groups = [this] { return d->groupsPanel; };
    const auto periods = [this] { return d->periodsPanel; };
    const auto myFirms = [this] { return d->myFirmsPanel; };
    // Adding a link needs the rights to save and to create.
    const unsigned add = core::akSave | core::akNew;
    // Taking a link away counts as editing the user, so akEdit is asked for and not akDelete.
    const unsigned remove = core::akSave | core::akEdit;
    NewGrpAction = makeAction(d->groupsMenu, "NewGrpAction", "Додати групу", add, groups, [this] { return Groups(); },
                              [this] { AddGroup(); });
    DeleteGrpAction = makeAction(d->groupsMenu, "DeleteGrpAction", "Видалити групу", remove, groups,
                                 [this] { return Groups(); }, [this] { DeleteGroup(); });
    PeriodAddAction = makeAction(d->periodsMenu, "PeriodAddAction", "Додати період", add, periods,
                                 [this] { return Periods(); }, [this] { AddPeriod(); });
    PeriodDeleteAction = makeAction(d->periodsMenu, "PeriodDeleteAction", "Видалити період", remove, periods,
                                    [this] { return Periods(); }, [this] { DeletePeriod(); });
    MyFirmAddAction = makeAction(d->myFirmsMenu, "MyFirmAddAction", "Додати НФ", add, myFirms,
                                 [this] { return MyFirms(); }, [this] { AddMyFirm(); });
    MyFirmDeleteAction = makeAction(d->myFirmsMenu, "MyFirmDeleteAction", "Видалити НФ", remove, myFirms,
                                    [this] { return MyFirms(); }, [this] { DeleteMyFirm(); });

    // The password reaches the database hashed, and only there: the row gets its stored
    // form just for the statement that writes it, and what was typed back as soon as the
    // write transaction ends, committed or not.
    Session()->BeforeWrite = [this](TClientDS&, data::MemDataSet& ds, int) {
        // The hook is given row sets by reference; comparing addresses picks out the user's own
        // row, and the child lists pass untouched.
        if (&ds == User()) HashPassword(ds);
    };
    Session()->AllowAnyCharacterIn(kPasswordField);
}

// The panels go before the session, since they show row sets that belong to it. Left to the Qt
// parent, they would be destroyed only after the session was closed.
TUserForm::~TUserForm()
{
    delete d->groupsPanel;
    delete d->periodsPanel;
    delete d->myFirmsPanel;
    CloseSession();
}

data::MemDataSet* TUserForm::Groups() const
{
    // The index follows the order of the statements in OpenUser: the user's row comes first, then
    // groups at 1, periods at 2 and own firms at 3. Before a session is open, or with too few
    // children, the result is null, and callers test for it.
    return Session() && Session()->ChildCount() >= 1 ? Session()->ClientDataSet(1) : nullptr;
}
data::MemDataSet* TUserForm::Periods() const
{
    return Session() && Session()->ChildCount() >= 2 ? Session()->ClientDataSet(2) : nullptr;
}
data::MemDataSet* TUserForm::MyFirms() const
{
    return Session() && Session()->ChildCount() >= 3 ? Session()->ClientDataSet(3) : nullptr;
}
TDocListGridForm* TUserForm::GroupsPanel() const { return d->groupsPanel; }
TDocListGridForm* TUserForm::PeriodsPanel() const { return d->periodsPanel; }
TDocListGridForm* TUserForm::MyFirmsPanel() const { return d->myFirmsPanel; }

void TUserForm::UpdateActions()
{
    core::UpdateActions(QList<QAction*>{NewGrpAction, DeleteGrpAction, PeriodAddAction, PeriodDeleteAction,
                                        MyFirmAddAction, MyFirmDeleteAction});
}

// May be called again on the same form. The old panels are removed first because they still show
// the row sets of the previous session. Key 0 is what the callers pass for a user who does not
// exist yet.
void TUserForm::OpenUser(db::Query* listDataSet, int userKey, const core::SettingsList& settings)
{
    for (TDocListGridForm** panel : {&d->groupsPanel, &d->periodsPanel, &d->myFirmsPanel}) {
        delete *panel;
        *panel = nullptr;
    }
    const QString key = QString::number(userKey);
    // The three lists run in parallel: statement, parameter names, parameter values. For user 7
    // the user's row is read with U_KEY_ID = 7, the groups with USERS and 7, and the periods and
    // own firms each with UA_USER_ID = 7.
    OpenSession(listDataSet, userKey, settings,
                TClientDS::MakeSqlList(D1->RecordSelectSql(kUserTable, false), QString::fromUtf8(kGroupsSql),
                                       QString::fromLatin1(kPeriodsSql), QString::fromLatin1(kMyFirmsSql)),
                TClientDS::MakeRows4({QStringLiteral("U_KEY_ID")},
                                     {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID")},
                                     {QStringLiteral("UA_USER_ID")}, {QStringLiteral("UA_USER_ID")}),
                TClientDS::MakeRows4({key}, {kUserTable, key}, {key}, {key}));
    data::MemDataSet* user = User();
    // A stored password is never shown: the edit holds the mask, which as read counts as
    // unchanged; a new password typed over it replaces the stored one.
    d->storedPassword.clear();
    if (user && !user->isEmpty() && !user->asString(kPasswordField).isEmpty()) {
        // Taken before the mask overwrites the field, since HashPassword needs the original to
        // write it back. A user without a password gets no mask, and his edit stays empty.
        d->storedPassword = user->asString(kPasswordField);
        putUserValue(*user, kPasswordField, kPasswordMask);
        user->mergeChangeLog();
    }
    BindControls(this, user);
    for (TDBCheckBox* box : {ui->AdminDBCheckBox, ui->PeriodAllDBCheckBox, ui->MyFirmAllDBCheckBox})
        box->SetDataSource(user);

    // Builds one grid inside its host. Fields, captions and widths are matched by position and
    // must have the same length.
    const auto panel = [this](QWidget* host, const char* name, const TOpenArray& fields, const TOpenArray& captions,
                              const TIntArr& widths, QMenu* menu, data::MemDataSet* rows, const QString& table,
                              const QString& keyColumn, bool toolBar) {
        auto* p = new TDocListGridForm(this);
        p->setObjectName(QString::fromLatin1(name));
        p->SetupListGrid(host, fields, captions, widths, menu, rows, nullptr, nullptr, table, keyColumn, QString(),
                         false, QString(), true, &Settings());
        // The bar is found by its object name. Periods and own firms do without it and offer their
        // actions through the popup menu.
        if (!toolBar)
            if (auto* bar = p->findChild<QWidget*>(QStringLiteral("CoolBar"))) bar->setVisible(false);
        // A new row or selection changes how many rows the rights are checked for, so the actions
        // follow both signals.
        connect(p, &TDocListGridForm::currentRowChanged, this, &TUserForm::UpdateActions);
        connect(p, &TDocListGridForm::selectionChanged, this, &TUserForm::UpdateActions);
        return p;
    };
    // The key column is that of the link, TG_KEY_ID, although the grid shows columns of the group.
    d->groupsPanel = panel(ui->GroupsGB, "GroupsPanel",
                           {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME"),
                            QStringLiteral("G_CHILD_COUNT")},
                           {QStringLiteral("Т"), QStringLiteral("Назва"), QStringLiteral("Опис"), QStringLiteral("Підлеглих")},
                           {10, 120, 200, 80}, d->groupsMenu, Groups(), QStringLiteral("GRP"), QStringLiteral("TG_KEY_ID"),
                           true);
    // Periods and own firms share USER_ACCESS and its key UA_KEY_ID; what differs is the row set
    // and the name column shown.
    d->periodsPanel = panel(ui->PeriodsHost, "PeriodsPanel", {QStringLiteral("PD_SNAME")}, {QStringLiteral("Період")},
                            {100}, d->periodsMenu, Periods(), QStringLiteral("USER_ACCESS"), QStringLiteral("UA_KEY_ID"),
                            false);
    d->myFirmsPanel = panel(ui->MyFirmsHost, "MyFirmsPanel", {QStringLiteral("M_SNAME")}, {QStringLiteral("НФ")}, {100},
                            d->myFirmsMenu, MyFirms(), QStringLiteral("USER_ACCESS"), QStringLiteral("UA_KEY_ID"), false);
    UpdateActions();
}

// Turns the opened rows into those of a new user. Call it after OpenUser: with key 0 there is no
// row and one is appended, with the key of a source its values stay and its keys go.
void TUserForm::PrepareNewUser()
{
    data::MemDataSet* user = User();
    if (!user) return;
    if (user->isEmpty()) user->append();
    // A null key on the user and on all child rows leaves nothing that still points at the rows of
    // the source.
    TD1::SetFieldsOnAllRows(*user, {QStringLiteral("U_KEY_ID")}, {QVariant()});
    if (data::MemDataSet* groups = Groups()) TD1::SetFieldsOnAllRows(*groups, {QStringLiteral("TG_KEY_ID")}, {QVariant()});
    for (data::MemDataSet* rows : {Periods(), MyFirms()})
        if (rows) TD1::SetFieldsOnAllRows(*rows, {QStringLiteral("UA_KEY_ID")}, {QVariant()});
    // A suggestion built from the number of users: with 14 in the table the name offered is
    // "Користувач 14". A copy already has a name and keeps it.
    if (user->asString(QStringLiteral("U_SNAME")).isEmpty())
        putUserValue(*user, QStringLiteral("U_SNAME"),
                 QStringLiteral("Користувач ") +
                     QString::number(D1->CountRecords(kUserTable, QStringLiteral("U_KEY_ID"), {}, {})));
    // Flags are filled in only where they are null, so a copy keeps those of its source. A new
    // user starts as no administrator (0) but with all periods and all own firms allowed (-1, the
    // same value CheckFields reads as set).
    if (user->isNull(QStringLiteral("U_ADMIN"))) putUserValue(*user, QStringLiteral("U_ADMIN"), 0);
    for (const char* flag : {"U_PERIOD_ALL", "U_MY_FIRM_ALL"})
        if (user->isNull(QString::fromLatin1(flag))) putUserValue(*user, QString::fromLatin1(flag), -1);
    // An appended row may still be open if no default had to be written, so it is posted here.
    if (inEdit(*user)) user->post();
}

// Gathers the row as it would be saved and lets the user rules say whether it needs an
// administrator. CheckRequired comes first and also turns away a missing or empty row set, so the
// row can be used below without a test.
bool TUserForm::CheckFields()
{
    if (!CheckRequired()) return false;
    // The flag, the groups and an administrator's login and password are an
    // administrator's to change, whatever the rights on users allow.
    data::MemDataSet* user = User();
    users::UserAccessRow row;
    row.key = user->asInteger(QStringLiteral("U_KEY_ID"));
    row.admin = user->asInteger(QStringLiteral("U_ADMIN")) == -1;
    row.login = user->asString(QStringLiteral("U_LOGIN"));
    // While the row holds the stored form, the typed text is in plainPassword; comparing the hash
    // with the mask would report a change that nobody made.
    const QString typed = d->hashed ? d->plainPassword : user->asString(kPasswordField);
    // With a stored password, anything but the untouched mask is a change, and so is clearing the
    // field. With none stored, an empty field means no change and "abc" means a new password.
    row.passwordChanged = d->storedPassword.isEmpty() ? !typed.isEmpty() : typed != kPasswordMask;
    if (data::MemDataSet* groups = Groups(); groups && groups->isActive()) {
        // A row still being edited is posted first, so that the loop sees its group.
        if (inEdit(*groups)) groups->post();
        const int field = groups->fieldIndex(QStringLiteral("TG_GRP_ID"));
        for (int r = 0; r < groups->recordCount(); ++r) row.groups << groups->value(r, field).toInt();
    }
    // The administrator is asked for only if the rules demand one; an ordinary change passes
    // without the question.
    return !users::UserRowNeedsAdministrator(row) || users::AdministratorWorking(Settings());
}

// Name and login must be filled in. The first empty one gets the focus and the check ends there,
// without a message.
bool TUserForm::CheckRequired()
{
    data::MemDataSet* user = User();
    for (TDBEdit* edit : {ui->SNameDBEdit, ui->LoginDBEdit}) {
        if (!user || user->isEmpty() || TD1::IsFieldEmpty(*user, edit->DataField())) {
            TD1::FocusControl(edit);
            return false;
        }
    }
    return true;
}

// Swaps the typed password for the form that is stored, just before the user's row is written. An
// empty field is left empty and nothing is remembered for it.
void TUserForm::HashPassword(data::MemDataSet& user)
{
    if (d->hashed) return;
    const QString plain = user.asString(kPasswordField);
    if (plain.isEmpty()) return;
    // An untouched mask means the old value goes back unchanged; hashing the dots would replace
    // the password with one the user does not know. Any other text is hashed.
    const QString stored = plain == kPasswordMask && !d->storedPassword.isEmpty() ? d->storedPassword
                                                                                 : core::HashUserPassword(plain);
    d->plainPassword = plain;
    d->hashed = true;
    // The transaction can end after the form has been closed, so the callback holds a guarded
    // pointer and does nothing once the form is gone.
    const QPointer<TUserForm> self(this);
    // Registered before the row is changed, so the way back is already in place when the stored
    // form goes in.
    D1->WriteTransaction().whenEnded([self, stored](bool committed) {
        if (!self) return;
        // What is stored now is what the mask stands for.
        if (committed) {
            self->d->storedPassword = stored;
            // After a commit the mask returns to the edit. After a rollback this is skipped,
            // plainPassword still holds the typed text, and the save can be repeated with it.
            self->d->plainPassword = kPasswordMask;
        }
        self->RestorePassword();
    });
    putUserValue(user, kPasswordField, stored);
}

// Puts back what the edit should show and forgets the plain text. The row may be gone if the
// session was closed in the meantime; the text is cleared in that case too.
void TUserForm::RestorePassword()
{
    if (!d->hashed) return;
    d->hashed = false;
    if (data::MemDataSet* user = User(); user && user->isActive() && !user->isEmpty())
        putUserValue(*user, kPasswordField, d->plainPassword);
    d->plainPassword.clear();
}

// Writes the three lists under the key of the saved user. In each call the second and third
// arguments name a fixed value and its column: USERS for the groups, type 0 for periods, type 1
// for own firms. These must match the conditions of the queries at the top, or the rows would not
// be found again when the user is next opened.
void TUserForm::WriteDetails(int key, db::Query& aux)
{
    if (data::MemDataSet* groups = Groups())
        Session()->WriteDetail(key, kUserTable, QStringLiteral("TG_MASTER_TABLE"), *groups, QStringLiteral("TG_MASTER_ID"),
                               QStringLiteral("TG_KEY_ID"), QStringLiteral("TBL_GRP"), aux, D1->WriteQuery(), {}, {});
    if (data::MemDataSet* periods = Periods())
        Session()->WriteDetail(key, QStringLiteral("0"), QStringLiteral("UA_TYPE"), *periods, QStringLiteral("UA_USER_ID"),
                               QStringLiteral("UA_KEY_ID"), QStringLiteral("USER_ACCESS"), aux, D1->WriteQuery(), {}, {});
    if (data::MemDataSet* myFirms = MyFirms())
        Session()->WriteDetail(key, QStringLiteral("1"), QStringLiteral("UA_TYPE"), *myFirms, QStringLiteral("UA_USER_ID"),
                               QStringLiteral("UA_KEY_ID"), QStringLiteral("USER_ACCESS"), aux, D1->WriteQuery(), {}, {});
}

// The lookups are refreshed after a save whichever user it was, so the key is not needed.
void TUserForm::AfterSave(int) { users::RefreshUserLookups(); }

// The administrator is asked for before the picker opens. The new link exists in memory until the
// user is saved.
void TUserForm::AddGroup()
{
    data::MemDataSet* groups = Groups();
    if (!groups || !D2 || !users::AdministratorWorking(Settings())) return;
    const int chosen = D2->SelectGroups(users::AccessGroupPickSql(), kUserTable, 0, 0, Settings());
    if (chosen <= 0) return;
    // A pending row is posted so that the search for duplicates covers it.
    if (inEdit(*groups)) groups->post();
    // A valid result means that a link to this group is already in the list; the search is by
    // group, as the links added here have no key of their own yet.
    if (groups->lookup({QStringLiteral("TG_GRP_ID")}, {chosen}, QStringLiteral("TG_GRP_ID")).isValid()) {
        core::messageDlg(QStringLiteral("Така група вже є!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    QStringList names;
    // The values arrive in the order of the requested columns. value() yields an empty string for
    // a missing one, so a group that is not found gives blank names and a count of 0.
    D1->LookupFields(QStringLiteral("GRP"), {QStringLiteral("G_KEY_ID")}, {chosen},
                     {QStringLiteral("G_SNAME"), QStringLiteral("G_LNAME"), QStringLiteral("G_CHILD_COUNT")}, names);
    groups->append();
    // TG_GRP_ID is the link; the G_ fields repeat what the join would have delivered, so that the
    // grid can show the row before it is saved. The user's key is not set here, because a new user
    // has none until the save.
    groups->setValue(QStringLiteral("G_KEY_ID"), chosen);
    groups->setValue(QStringLiteral("TG_GRP_ID"), chosen);
    groups->setValue(QStringLiteral("TG_MASTER_TABLE"), kUserTable);
    groups->setValue(QStringLiteral("G_SNAME"), names.value(0));
    groups->setValue(QStringLiteral("G_LNAME"), names.value(1));
    groups->setValue(QStringLiteral("G_CHILD_COUNT"), names.value(2).toInt());
    groups->post();
    UpdateActions();
}

void TUserForm::DeleteGroup()
{
    data::MemDataSet* groups = Groups();
    if (!groups || groups->isEmpty() || !users::AdministratorWorking(Settings())) return;
    // Removes the current link from the memory rows; the group itself stays.
    groups->remove();
    UpdateActions();
}

// Works like AddGroup, with a link in USER_ACCESS: cancelling the picker changes nothing, and a
// period already listed is refused with a message.
void TUserForm::AddPeriod()
{
    data::MemDataSet* periods = Periods();
    if (!periods || !D2) return;
    const int chosen = D2->SelectPeriod(0, Settings());
    if (chosen <= 0) return;
    if (inEdit(*periods)) periods->post();
    if (periods->lookup({QStringLiteral("UA_KEY_CODE")}, {chosen}, QStringLiteral("UA_KEY_CODE")).isValid()) {
        core::messageDlg(QStringLiteral("Такий період вже присутній у списку!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    periods->append();
    // UA_KEY_CODE is what gets linked. PD_KEY_ID and PD_SNAME stand in for the joined columns
    // until the list is read again.
    periods->setValue(QStringLiteral("UA_KEY_CODE"), chosen);
    periods->setValue(QStringLiteral("PD_KEY_ID"), chosen);
    // Type 0 marks the link as a period; with 1 it would be read back as an own firm.
    periods->setValue(QStringLiteral("UA_TYPE"), 0);
    periods->setValue(QStringLiteral("PD_SNAME"),
                      D1->LookupField(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID")}, {chosen},
                                      QStringLiteral("PD_SNAME"), false));
    periods->post();
    UpdateActions();
}

void TUserForm::DeletePeriod()
{
    if (data::MemDataSet* periods = Periods(); periods && !periods->isEmpty()) periods->remove();
    UpdateActions();
}

void TUserForm::AddMyFirm()
{
    data::MemDataSet* myFirms = MyFirms();
    data::MemDataSet* periods = Periods();
    if (!myFirms || !D2) return;
    // The own firms of the period the periods list stands on; with no period listed,
    // those of the caller's period.
    core::SettingsList settings = Settings();
    // The change goes into a local copy, so the form's own settings keep their period. With the
    // periods list standing on UA_KEY_CODE 3, the picker gets PD_KEY_ID = 3.
    if (periods && !periods->isEmpty() && !periods->asString(QStringLiteral("UA_KEY_CODE")).isEmpty())
        TD1::SetSettingValue(QStringLiteral("PD_KEY_ID"), periods->asString(QStringLiteral("UA_KEY_CODE")), settings);
    const int chosen = D2->SelectMyFirm(0, settings);
    if (chosen <= 0) return;
    if (inEdit(*myFirms)) myFirms->post();
    // The search runs over the firms in the list regardless of the period they were picked under,
    // so one firm cannot be added twice by way of two periods.
    if (myFirms->lookup({QStringLiteral("UA_KEY_CODE")}, {chosen}, QStringLiteral("UA_KEY_CODE")).isValid()) {
        core::messageDlg(QStringLiteral("Така наша фірма вже присутня у списку!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    myFirms->append();
    myFirms->setValue(QStringLiteral("UA_KEY_CODE"), chosen);
    myFirms->setValue(QStringLiteral("M_KEY_ID"), chosen);
    // Type 1 sets an own firm apart from a period with the same UA_KEY_CODE.
    myFirms->setValue(QStringLiteral("UA_TYPE"), 1);
    myFirms->setValue(QStringLiteral("M_SNAME"),
                      D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {chosen},
                                      QStringLiteral("M_SNAME"), false));
    myFirms->post();
    UpdateActions();
}

void TUserForm::DeleteMyFirm()
{
    // Takes away the current row alone; with an empty or missing list nothing is removed, and the
    // actions are updated either way.
    if (data::MemDataSet* myFirms = MyFirms(); myFirms && !myFirms->isEmpty()) myFirms->remove();
    UpdateActions();
}
