/*
 * Shows the users in a grid with the access groups as a tree beside it, and starts the dialogs
 * that create, copy, edit and delete both. The constructor sets up columns, actions and a one-row
 * data set holding the group to filter by; AfterOpen restores the saved position and builds the
 * tree. A node chosen in the tree is written into that row, the row's change signal runs
 * ApplyGroupFilter while the filter button is down, and BeforeOpenQuery turns row and button into
 * query parameters. Handlers that save or delete a user or group refresh the tree, whose member
 * counts come from the database.
 */
#include "users/rights/ListUserForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "users/rights/UserForm.h"
#include "users/rights/UserGrpForm.h"
#include "users/rights/UserLogListForm.h"
#include "users/rights/UserMoveDocForm.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace directories;

namespace {

// Serves both as the code the rights on users are checked under and as the master-table value that
// picks the groups of users in the tree query.
const QString kUsers = QStringLiteral("USERS");
const QString kGroups = QStringLiteral("GRP");
// Rights on the journal and on moving documents are both asked for under this code, not under
// USERS.
const QString kLogCode = QStringLiteral("USER_LOG");

// A row passes by its own key, by U_GRP_ID, or by the last branch, which is the list proper. In
// that branch FILTER_FM_ID = -1 switches the membership test off; with any other value the user
// must be linked in TBL_GRP to a group returned by GET_GRPS(:M_ID). U_GRP_N counts the user's
// direct links, so a user in two groups shows 2 whatever lies below them.
const char* const kListSql =
    "SELECT US.U_KEY_ID, US.U_SNAME, US.U_LNAME, US.U_LOGIN, US.U_ADMIN, US.U_USERNAME, US.U_CHNG_DDATE, "
    "US.U_CRT_DDATE, (SELECT COUNT(TG.TG_KEY_ID) FROM TBL_GRP TG WHERE TG.TG_MASTER_TABLE='USERS' and "
    "TG.TG_MASTER_ID=US.U_KEY_ID) AS U_GRP_N FROM USERS US  WHERE ((US.U_KEY_ID=:U_KEY_ID)  OR "
    "(US.U_GRP_ID=:U_GRP_ID)  OR (((US.U_GRP_ID is null) and (:FILTER_FU_GRP_ID = -1))  AND (US.U_KEY_ID IN "
    "(SELECT TG.TG_MASTER_ID FROM TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(:M_ID)))  AND "
    "(TG.TG_MASTER_TABLE='USERS'))  OR (:FILTER_FM_ID = -1)) ))  ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID";
// The left join fetches the link from a group to its parent: TG_MASTER_ID is the parent, and it is
// null for a group that hangs below none. A group linked below two parents comes back as two rows.
// U_USERGRP_N counts distinct users over everything GET_GRPS returns for the group, so someone who
// is in several of those groups is counted once.
const char* const kTreeSql =
    " SELECT G.*, TG.*, (SELECT COUNT(U.U_KEY_ID) FROM USERS U  WHERE U.U_KEY_ID IN (SELECT TG.TG_MASTER_ID FROM "
    "TBL_GRP TG  WHERE (TG.TG_GRP_ID IN ( SELECT S_ID FROM GET_GRPS(G.G_KEY_ID)))  AND "
    "(TG.TG_MASTER_TABLE=:G_MASTER_TABLE))) AS U_USERGRP_N FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID "
    "and TG.TG_MASTER_TABLE='GRP' WHERE (((G.G_PERIOD_ID=:G_PERIOD_ID) OR (G.G_MF_ID=:G_MF_ID))  AND "
    "(G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID";

// The user actions, in the order of their menu; the rights are the ones on users except
// where the action says otherwise.
enum UserActionId { uNew, uCopy, uEdit, uDelete, uRefresh, uLog, uMove, uExport, uCount };
// Indexed by UserActionId, so a row and its enum value must move together. The two rows with 0 for
// the rights get their own availability test where the constructor adds them.
const ListActionDef kUserActions[uCount] = {
    {"NewUserAction", "Новий", nullptr, "Ctrl+N", core::akNew},
    {"CopyUserAction", "Копія", nullptr, "Ctrl+D", core::akNew | core::akEdit},
    {"EditUserAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit},
    {"DeleteUserAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete},
    {"RefreshUserAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh},
    // The journal is kept under its own code, which only administrators pass.
    {"LogUserAction", "Журнал реєстрації", nullptr, "Ctrl+J", 0},
    {"MoveDocAction", "Перенести документи", nullptr, nullptr, 0},
    {"ExportUserAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport},
};

// The group actions: the rights each needs on groups and on users.
enum GroupActionId { gNew, gCopy, gEdit, gDelete, gExport, gFilter, gCount };
// Indexed by GroupActionId. An action needs its rights on groups and on users together; 0 means
// that side is not asked about. The export, for example, needs akExport on groups and nothing on
// users, while deleting needs akDelete on both.
const struct {
    const char* name;
    const char* caption;
    const char* shortcut;
    unsigned groupKinds;
    unsigned userKinds;
    bool needsGroup;
} kGroupActions[gCount] = {
    {"NewGrpAction", "Нова", "Ctrl+Alt+N", core::akNew, core::akNew, false},
    {"CopyGrpAction", "Копія", "Ctrl+Alt+D", core::akNew | core::akEdit, core::akEdit, true},
    {"EditGrpAction", "Редагувати", "Ctrl+Alt+O", core::akEdit, core::akEdit, true},
    {"DeleteGrpAction", "Стерти", nullptr, core::akDelete, core::akDelete, true},
    {"ExportGrpAction", "Експорт списку", "Ctrl+Alt+E", core::akExport, 0, false},
    {"FGrpUserAction", "Фільтр по групі", nullptr, 0, core::akFind, true},
};

} // namespace

// The widgets and the data set have Qt parents, so these are plain pointers. The tree stays null
// until BuildGroupTree runs, which is why the handlers test it before refreshing.
struct TListUserForm::Private {
    data::MemDataSet* filter = nullptr;
    TGrpListTreeForm* tree = nullptr;
    QToolButton* filterButton = nullptr;
    QMenu* groupMenu = nullptr;
    QList<QAction*> groupActions;
};

TListUserForm::TListUserForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListUserForm"), kUsers, QStringLiteral("U_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Користувачі програми"));
    SetListSql(QString::fromLatin1(kListSql), QStringLiteral("UserDS"));
    SetColumns({{"U_ADMIN", "А", 20},
                {"U_SNAME", "Користувач", 100},
                {"U_LNAME", "Ім’я, прізвище", 140},
                {"U_LOGIN", "Логін", 80},
                {"U_GRP_N", "Груп #", 50},
                {"U_USERNAME", "Змінив", 70},
                {"U_CHNG_DDATE", "Змінено", 130},
                {"U_CRT_DDATE", "Створено", 130}});

    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({{QStringLiteral("GrpId"), data::FieldKind::Integer}});
    d->filter->createDataSet();
    // The one row is created here, so that TreeGroupChosen has something to edit. Its GrpId is
    // still empty, which FilterGroup reads as 0, no group.
    d->filter->append();
    d->filter->post();

    NewUserAction = AddAction(kUserActions[uNew], [this] { NewUser(false); });
    CopyUserAction = AddAction(kUserActions[uCopy], [this] { NewUser(true); });
    EditUserAction = AddAction(kUserActions[uEdit], [this] { EditUser(); });
    DeleteUserAction = AddAction(kUserActions[uDelete], [this] { DeleteUsers(); });
    AddSeparator();
    RefreshUserAction = AddAction(kUserActions[uRefresh], [this] { RefreshList(); });
    // The right is asked for as many users as are selected; before the grid exists a single one is
    // assumed.
    LogUserAction = AddAction(kUserActions[uLog], [this] { ShowUserLog(); }, [this] {
        return D1->CheckActionRight(kLogCode, Panel() ? Panel()->SelectedCount() : 1, core::akOpen, ListQuery());
    });
    MoveDocAction = AddAction(kUserActions[uMove], [this] { MoveDocuments(); },
                              [] { return D1->CheckActionRight(kLogCode, 1, core::akSave); });
    AddSeparator();
    ExportUserAction = AddAction(kUserActions[uExport], [this] { ExportList(); });
    SetEditAction(EditUserAction);
    WindowMenu()->setTitle(QStringLiteral("Користувачі"));

    d->groupMenu = new QMenu(QStringLiteral("Групи користувачів"), this);
    d->groupMenu->setObjectName(QStringLiteral("GrpPopupMenu"));
    // The addresses of the members, in the order of GroupActionId. The array of handlers below
    // follows the same order, as the loop pairs both with kGroupActions by index.
    QAction** targets[gCount] = {&NewGrpAction, &CopyGrpAction, &EditGrpAction, &DeleteGrpAction, &ExportGrpAction,
                               &FGrpUserAction};
    const std::function<void()> runs[gCount] = {[this] { NewGroup(false); }, [this] { NewGroup(true); },
                                                [this] { EditGroup(); },     [this] { DeleteGroup(); },
                                                [this] { if (d->tree) d->tree->ExportTree(kUsers); },
                                                [this] { ApplyGroupFilter(); }};
    for (int i = 0; i < gCount; ++i) {
        const auto& def = kGroupActions[i];
        auto* action = core::NewWindowAction(this, def.name, def.caption, nullptr, def.shortcut);
        addAction(action);
        if (i == gDelete || i == gExport || i == gFilter) d->groupMenu->addSeparator();
        d->groupMenu->addAction(action);
        // The index is captured by value because the rule is run long after the loop has ended;
        // the table row is then looked up again from it.
        core::SetActionUpdate(action, [this, i] {
            const auto& def = kGroupActions[i];
            if (!D1) return false;
            // The filter depends on the group kept in the filter row, the other actions on the
            // node selected in the tree. An id of 0 or less counts as no group and disables the
            // action.
            if (def.needsGroup && (i == gFilter ? FilterGroup() : ChosenGroup()) <= 0) return false;
            if (i == gExport && !TD1::HasExportDialog()) return false;
            return (!def.groupKinds || D1->CheckActionRight(kGroups, 1, def.groupKinds)) &&
                   (!def.userKinds || D1->CheckActionRight(kUsers, 1, def.userKinds));
        });
        // The handler is copied out of the local array, which is gone when the constructor
        // returns. Both sets of actions are updated afterwards, since a handler may have changed
        // the selection or removed what an action needs.
        core::SetActionExecute(action, [this, run = runs[i]] {
            run();
            UpdateGroupActions();
            UpdateActions();
        });
        d->groupActions << action;
        *targets[i] = action;
    }
    // The checked state is the filter's switch: BeforeOpenQuery reads it from here, and there is
    // no separate flag to keep in step.
    FGrpUserAction->setCheckable(true);
    connect(d->groupMenu, &QMenu::aboutToShow, this, &TListUserForm::UpdateGroupActions);
    // The main menu shows the group actions and the user actions while this window is active.
    setProperty("mergedMenus", QVariantList{QVariant::fromValue<QObject*>(d->groupMenu),
                                            QVariant::fromValue<QObject*>(WindowMenu())});

    QWidget* side = CreateSidePanel(QStringLiteral("Групи користувачів"));
    d->filterButton = new QToolButton(side);
    d->filterButton->setObjectName(QStringLiteral("FGrpUserSB"));
    d->filterButton->setAutoRaise(true);
    d->filterButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // As the default action it gives the button its text, enabled state and checked state, so
    // button and menu entry stay the same switch.
    d->filterButton->setDefaultAction(FGrpUserAction);
    side->layout()->addWidget(d->filterButton);
    // A group chosen while the filter is on filters again at once.
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        UpdateGroupActions();
        // Other fields and a raised button leave the list alone; the new group is then kept in the
        // row until the filter is switched on.
        if (field.compare(QStringLiteral("GrpId"), Qt::CaseInsensitive) == 0 && FGrpUserAction->isChecked())
            ApplyGroupFilter();
    });
}

// Defined here, where Private is a complete type, because the unique_ptr in the header has to be
// able to delete it.
TListUserForm::~TListUserForm() = default;

data::MemDataSet* TListUserForm::FilterCDS() const { return d->filter; }
TGrpListTreeForm* TListUserForm::GroupTree() const { return d->tree; }
QToolButton* TListUserForm::GroupFilterButton() const { return d->filterButton; }
QMenu* TListUserForm::GroupMenu() const { return d->groupMenu; }
int TListUserForm::ChosenGroup() const { return d->tree ? d->tree->SelectedId() : 0; }
// An empty data set and an unset GrpId both come out as 0.
int TListUserForm::FilterGroup() const { return d->filter->isEmpty() ? 0 : d->filter->value(QStringLiteral("GrpId")).toInt(); }
void TListUserForm::UpdateGroupActions() { core::UpdateActions(d->groupActions); }

// Hands the filter row to the base class as part of the form's state, so the group it holds
// belongs to that state along with the list's own.
QList<QObject*> TListUserForm::StateComponents() const { return {d->filter}; }

// Translates the button and the filter row into the parameters of kListSql. With group 12 chosen
// and the button down, FILTER_FM_ID becomes 0 and M_ID becomes 12, so the membership test decides.
// With the button up FILTER_FM_ID is -1 and M_ID keeps its earlier value, which then has no
// influence. Each parameter is tested for first, so a query without them passes through unchanged.
void TListUserForm::BeforeOpenQuery(db::Query& query)
{
    const bool on = FGrpUserAction->isChecked() && FilterGroup() > 0;
    if (query.hasParam(QStringLiteral("FILTER_FM_ID"))) query.setParam(QStringLiteral("FILTER_FM_ID"), on ? 0 : -1);
    if (on && query.hasParam(QStringLiteral("M_ID"))) query.setParam(QStringLiteral("M_ID"), FilterGroup());
}

// Runs when the button is switched either way and when the group changes while it is down.
void TListUserForm::ApplyGroupFilter()
{
    // A button whose group is gone cannot stay down.
    if (FilterGroup() <= 0) FGrpUserAction->setChecked(false);
    // The parameters have to be on the query before the refresh, or the list would be read with
    // the previous group.
    BeforeOpenQuery(*ListQuery());
    RefreshList();
}

// The order matters: the position is restored first, the grid is then told that its data changed,
// and the tree comes last because it starts on the group held in the filter row.
void TListUserForm::AfterOpen()
{
    // The user the list stood on last time.
    D1->RestoreFormState(Ident(), {ListQuery()});
    Panel()->DataSetChanged();
    BuildGroupTree();
    UpdateGroupActions();
}

// Describes the tree to the general group-tree form: the query and its columns, the menu, and
// callbacks that lead back into this class.
void TListUserForm::BuildGroupTree()
{
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kTreeSql);
    // Names and values are matched by position: the master table is USERS and the period is 0.
    setup.paramNames = {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")};
    setup.paramValues = {kUsers, QStringLiteral("0")};
    setup.idColumn = QStringLiteral("G_KEY_ID");
    // The parent comes from the joined TBL_GRP link, not from the group's own row.
    setup.parentColumn = QStringLiteral("TG_MASTER_ID");
    setup.listColumn = QStringLiteral("G_SNAME");
    setup.childCountColumn = QStringLiteral("G_CHILD_COUNT");
    setup.countColumn = QStringLiteral("U_USERGRP_N");
    setup.countWidth = 30;
    // Starts the tree on the group already being filtered by, so that tree and filter row agree
    // from the beginning.
    setup.initialId = FilterGroup();
    setup.popupMenu = d->groupMenu;
    setup.settings = &Settings();
    setup.copyAllowed = Settings().isTrue(QStringLiteral("Настройки: дозволяти копії у групуваннях"));
    setup.onScroll = [this](const QString& id) { TreeGroupChosen(id.toInt()); };
    setup.onDoubleClick = [this](const QString&) { TreeFilterRequested(); };
    // A group dropped on another one hangs below it from then on (never into its own
    // subgroups); groups are an administrator's to change.
    setup.mayDrop = [this] {
        if (D1 && D1->IsAdmin(users::WorkingUserKey(Settings()), false)) return true;
        core::messageDlg(QStringLiteral("Групи доступу змінює лише адміністратор: перемістити чи скопіювати групу "
                                        "Ви не можете."),
                         core::MsgKind::Information, core::mbOK);
        return false;
    };
    setup.onDrop = [this](TGrpListTreeForm& tree, const QString& dragged, const QString& oldParent,
                          const QString& target, bool copy) {
        // Asked again at the drop itself, as this is the step that changes the hierarchy; without
        // an administrator the groups stay where they are.
        if (!users::AdministratorWorking(Settings())) return;
        D2->MoveGroupToParent(tree, dragged, oldParent, target, copy);
    };
    // Stored before the setup runs, so that a callback arriving during the setup already finds the
    // tree through ChosenGroup.
    d->tree = new TGrpListTreeForm(SidePanel());
    d->tree->setObjectName(QStringLiteral("GrpTree"));
    d->tree->SetupGroupTree(SidePanel(), setup);
    connect(d->tree, &TGrpListTreeForm::nodeChanged, this, &TListUserForm::UpdateGroupActions);
    // The tree's first node was reported before anyone listened.
    if (d->tree->SelectedId() != 0 && d->tree->SelectedId() != FilterGroup()) TreeGroupChosen(d->tree->SelectedId());
}

// Does not touch the list itself: writing GrpId raises the data set's change signal, and the
// handler connected in the constructor filters again if the button is down.
void TListUserForm::TreeGroupChosen(int group)
{
    UpdateGroupActions();
    // Choosing the same group again would otherwise reread the list for nothing. The actions above
    // are updated all the same, since they depend on the tree's selection.
    if (group == FilterGroup()) return;
    d->filter->edit();
    d->filter->setValue(QStringLiteral("GrpId"), group);
    d->filter->post();
}

// The button is put down before the action runs, because ApplyGroupFilter looks at its state; if
// the action is refused it goes up again, so it does not show a filter that was not applied.
void TListUserForm::TreeFilterRequested()
{
    FGrpUserAction->setChecked(true);
    if (!TD1::ExecuteAction(FGrpUserAction)) FGrpUserAction->setChecked(false);
}

// A copy opens the source user and then lets PrepareNewUser strip the keys; a new user goes the
// same way with key 0. A copy with no current row does nothing.
void TListUserForm::NewUser(bool copy)
{
    const int source = copy ? CurrentKey() : 0;
    if (copy && source == 0) return;
    // A copy keeps the source's flag and groups: an administrator's to give.
    if (copy && (users::AnyAdministrator(QString::number(source)) || users::InAnyGroup(source)) &&
        !users::AdministratorWorking(Settings()))
        return;
    TUserForm form(this);
    form.OpenUser(ListQuery(), source, Settings());
    form.PrepareNewUser();
    // The saved user may belong to groups, so the member counts in the tree are read again.
    if (core::execModal(form) == QDialog::Accepted && d->tree) d->tree->RefreshTree();
}

void TListUserForm::EditUser()
{
    const int key = CurrentKey();
    if (key == 0) return;
    TUserForm form(this);
    form.OpenUser(ListQuery(), key, Settings());
    if (core::execModal(form) == QDialog::Accepted && d->tree) d->tree->RefreshTree();
}

// The checks run from the final refusals to the question: last administrator, the right to delete
// an administrator, references, and then the confirmation. So the question comes up only when none
// of them stands in the way.
void TListUserForm::DeleteUsers()
{
    if (!Panel()) return;
    // The keys of the whole selection in one string, which the rules below take as it is; empty
    // means nothing is selected.
    const QString keys = Panel()->GetSelectedKeys(QStringLiteral("U_KEY_ID"));
    if (keys.isEmpty()) return;
    if (users::WouldLeaveNoAdministrator(keys)) {
        core::messageDlg(QStringLiteral("Останній користувач - адміністратор не може бути стертий!"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    if (users::AnyAdministrator(keys) && !users::AdministratorWorking(Settings())) return;
    const QString names = Panel()->GetSelectedKeys(QStringLiteral("U_SNAME"));
    // The text lists what refers to the users and goes straight into the message; an empty text
    // means nothing does.
    const QString reasons = users::UserReferenceReasons(keys, Settings());
    if (!reasons.isEmpty()) {
        core::messageDlg(QStringLiteral("На вибраних користувачів є посилання.\r\n") + reasons +
                             QStringLiteral("Стерти неможливо!"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("Стерти користувачів: ") + names + QStringLiteral("?") + QStringLiteral("\r\n") +
                             QStringLiteral("\r\n") + QStringLiteral("Відновлення буде неможливе! ") +
                             QStringLiteral("\n\r") + QStringLiteral("Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // On failure neither list nor tree is reread, as the deletion did not go through.
    if (!users::DeleteUsers(keys, Settings())) return;
    RefreshList();
    if (d->tree) d->tree->RefreshTree();
}

void TListUserForm::ShowUserLog()
{
    const int key = CurrentKey();
    if (key == 0) return;
    const QString name = ListQuery()->field(QStringLiteral("U_SNAME")).asString();
    TUserLogListForm form(this);
    // Column and value lists are matched by position: the journal is limited to UL_USER_ID equal
    // to this user's key.
    form.OpenLog(name, name, Settings(), {QStringLiteral("UL_USER_ID")}, {QString::number(key)}, {}, {});
    core::execModal(form);
}

// The action's own rule asks for a right under the journal's code; being an administrator is
// checked here in addition. With no current row the key passed on is 0, and the window still
// opens.
void TListUserForm::MoveDocuments()
{
    if (!D1->IsAdmin(users::WorkingUserKey(Settings()), true)) return;
    TUserMoveDocForm form(this);
    form.OpenMove(CurrentKey(), Settings());
    core::execModal(form);
}

// Source 0 stands for an empty group. The administrator is asked for before the dialog opens, so
// nobody fills it in for nothing.
void TListUserForm::NewGroup(bool copy)
{
    const int source = copy ? ChosenGroup() : 0;
    if (copy && source == 0) return;
    // A new group comes with rights.
    if (!users::AdministratorWorking(Settings())) return;
    TUserGrpForm form(this);
    form.InitGroupForm(users::AccessGroupPickSql(), kUsers, Settings());
    form.OpenGroup(nullptr, source, Settings());
    form.PrepareNewGroup(!copy);
    if (core::execModal(form) != QDialog::Accepted || !d->tree) return;
    // The tree must be reread first: the new group has no node to locate until then.
    d->tree->RefreshTree();
    d->tree->LocateNode(form.Key(), true);
}

void TListUserForm::EditGroup()
{
    const int group = ChosenGroup();
    if (group == 0) return;
    TUserGrpForm form(this);
    form.InitGroupForm(users::AccessGroupPickSql(), kUsers, Settings());
    // No list query is passed, as a group is not a row of the users list.
    form.OpenGroup(nullptr, group, Settings());
    if (core::execModal(form) == QDialog::Accepted && d->tree) d->tree->RefreshTree();
}

// Deletes the group selected in the tree, after making sure that no firm is linked to it.
void TListUserForm::DeleteGroup()
{
    const int group = ChosenGroup();
    if (group == 0 || !d->tree) return;
    // Its members lose its rights.
    if (!users::AdministratorWorking(Settings())) return;
    // TBL_GRP links groups to several kinds of master, told apart by TG_MASTER_TABLE. Links from
    // users do not block the deletion, links from firms do.
    const int firms = D1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM TBL_GRP WHERE TG_MASTER_TABLE='FIRM' "
                                                     "AND TG_GRP_ID=:G"),
                                      {QStringLiteral("G")}, {group}, QStringLiteral("N"), QMetaType::Int)
                          .toInt();
    if (firms > 0) {
        core::messageDlg(QStringLiteral("На вибрані групи є посилання серед фірм. Стерти неможливо"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    if (core::messageDlg(QStringLiteral("Стерти групу: ") + d->tree->SelectedName() + QStringLiteral("?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    if (!users::DeleteAccessGroup(group, Settings())) return;
    d->tree->RefreshTree();
    // The list is reread too, because the group counts per user and a filter on this group depend
    // on what was deleted.
    RefreshList();
}

namespace users {

void RegisterUserWindows()
{
    // The name is registered as plain text, so renaming the class will not change it here.
    framework::RegisterListWindow(QStringLiteral("TListUserForm"), framework::ListWindowOf<TListUserForm>());
}

} // namespace users
