// The users list over real USERS, GRP and TBL_GRP rows, opened by the dispatcher's key
// "USERS": its menus, the rights of its actions, the group filter, deleting users behind
// the administrator guard and the guard of what refers to them, deleting access groups,
// and the groups' rights deciding what the other lists allow.
#include "UsersFixture.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"
#include "users/rights/ListUserForm.h"
#include "users/rights/UserForm.h"
#include "users/rights/UserGrpForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace userstest {

// The tests seed rows with the fixture's helpers, open the list through the dispatcher, run its
// actions with TD1::ExecuteAction and compare what was told (messages) with what is left in the
// tables (count). The helpers here return the open list, read its keys, mark rows and add a firm
// that refers to a user. An answer to a question has to be set before the action runs, because the
// action asks while it is running. Tests that loop over cases and open a list in each close all
// sub-windows at the end of a pass, so the next pass starts with none open.
class UsersList : public UsersTest {
protected:
    // The dispatcher's call gives no window back here, so the list is taken from the active
    // sub-window. The result is null when none is active or when the active one holds another kind
    // of form, hence the ASSERT_NE after the calls. The sub-window owns the form: do not keep the
    // pointer past closeAllSubWindows.
    TListUserForm* openList()
    {
        d2->OpenTableList(QStringLiteral("USERS"), false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        if (!sub) return nullptr;
        return qobject_cast<TListUserForm*>(sub->widget());
    }
    // The keys the list shows, in its order.
    static QList<int> listed(TListUserForm& list)
    {
        QList<int> keys;
        db::Query* q = list.ListQuery();
        // Reading the keys moves the cursor of the list's own query. Without putting it back, the
        // list would be left past its last row and a later action on the current user would not
        // find the one selected.
        const int current = q->recNo();
        for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("U_KEY_ID")).asInteger();
        q->setRecNo(current);
        return keys;
    }
    // Marks the rows of keys; the list stands on the last of them, which must be current.
    static void select(TListUserForm& list, const QString& keys, int current)
    {
        list.Panel()->SelectByKeys(QStringLiteral("U_KEY_ID"), keys);
        // Brings the actions in line with the new selection before a test executes one of them.
        list.UpdateActions();
        EXPECT_EQ(list.CurrentKey(), current);
        // keys is a comma-separated string without spaces: "30,31" splits into 2 parts and 2 rows
        // must be marked. A trailing comma would count as one more, empty part. A key the list
        // does not show makes the check fail.
        EXPECT_EQ(list.Panel()->SelectedCount(), keys.split(u',').size());
    }
    // The user in F_MASTER_USER is the reference that the guard of deletion counts as a firm. The
    // caller supplies a key not yet used.
    void addFirm(int key, int responsible)
    {
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("FIRM"),
                              {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_MASTER_USER")},
                              {key, QStringLiteral("Фірма %1").arg(key), responsible}, false);
        });
    }
};

TEST_F(UsersList, TheMenuKeyOpensTheListWithItsMenusColumnsAndActions)
{
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->windowTitle().startsWith(QStringLiteral("[Користувачі]")));
    // The group menu and the user menu stand in the main menu while the list is active.
    QStringList titles;
    for (QAction* a : main->menuBar()->actions()) titles << a->text();
    const int groups = titles.indexOf(QStringLiteral("Групи користувачів"));
    const int usersMenu = titles.indexOf(QStringLiteral("Користувачі"));
    // indexOf gives -1 for a missing title. Without this stop, a missing group menu with the user
    // menu standing first would pass the next check, as -1 + 1 = 0.
    ASSERT_GE(groups, 0);
    EXPECT_EQ(usersMenu, groups + 1);

    EXPECT_EQ(list->Panel()->DefaultCaptions(), (QStringList{QStringLiteral("А"), QStringLiteral("Користувач"), QStringLiteral("Ім’я, прізвище"),
                                     QStringLiteral("Логін"), QStringLiteral("Груп #"), QStringLiteral("Змінив"),
                                     QStringLiteral("Змінено"), QStringLiteral("Створено")}));
    // Eight widths for the eight captions above, matched by position: 20 for the first column, 130
    // for each of the last two. A column added or moved changes both lists.
    EXPECT_EQ(list->Panel()->DefaultWidths(), (TIntArr{20, 100, 140, 80, 50, 70, 130, 130}));

    // An empty shortcut means the action must have none. The four disabled actions are those that
    // need a chosen group: copy, edit and delete of a group, and the filter by group.
    const struct {
        QAction* action;
        const char* caption;
        const char* shortcut;
        bool enabled;   // for the administrator on a list of one user, no group chosen
    } actions[] = {
        {list->NewUserAction, "Новий", "Ctrl+N", true},
        {list->CopyUserAction, "Копія", "Ctrl+D", true},
        {list->EditUserAction, "Редагувати", "Ctrl+O", true},
        {list->DeleteUserAction, "Стерти", "Ctrl+Del", true},
        {list->RefreshUserAction, "Обновити", "Ctrl+R", true},
        {list->LogUserAction, "Журнал реєстрації", "Ctrl+J", true},
        {list->MoveDocAction, "Перенести документи", "", true},
        {list->NewGrpAction, "Нова", "Ctrl+Alt+N", true},
        {list->CopyGrpAction, "Копія", "Ctrl+Alt+D", false},
        {list->EditGrpAction, "Редагувати", "Ctrl+Alt+O", false},
        {list->DeleteGrpAction, "Стерти", "", false},
        {list->FGrpUserAction, "Фільтр по групі", "", false},
    };
    list->UpdateActions();
    // isEnabled shows the state left by the last update, so the list's actions and those of the
    // group menu are both updated before the loop reads them.
    core::UpdateActions(list->GroupMenu()->actions());
    for (const auto& a : actions) {
        SCOPED_TRACE(a.caption);
        EXPECT_EQ(a.action->text(), QString::fromUtf8(a.caption));
        // toString gives the portable form by default, so "Ctrl+N" compares equal whatever the
        // language of the system.
        EXPECT_EQ(a.action->shortcut().toString(), QString::fromLatin1(a.shortcut));
        EXPECT_EQ(a.action->isEnabled(), a.enabled);
    }
    EXPECT_TRUE(list->GroupMenu()->actions().contains(list->FGrpUserAction));
    EXPECT_TRUE(list->WindowMenu()->actions().contains(list->MoveDocAction));
}

TEST_F(UsersList, TheActionsFollowTheRightsOnUsersAndTheJournal)
{
    // The reader gets this string in the first place of the rights list alone, the editor in all
    // five. Reading is enough to refresh and to filter, but not to change users or groups.
    const QString read = QStringLiteral("'USERS-1''GRP-1'");
    const struct {
        const char* who;
        QStringList rights;   // empty: the administrator
        bool change;          // new, edit, delete of users and groups
        bool journal;
    } cases[] = {
        {"administrator", {}, true, true},
        {"reader", {read}, false, false},
        {"editor", {read, read, read, read, read}, true, false},
    };
    addAccessGroup(910, QStringLiteral("Керівники"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // It is the empty list, not an empty string in it, that stands for the administrator. The
        // login comes before openList, so the list is opened under the rights of the case.
        if (c.rights.isEmpty()) loginAdmin();
        else loginWithRights(c.rights);
        TListUserForm* list = openList();
        ASSERT_NE(list, nullptr);
        // Editing and deleting a group stay disabled while no group is chosen. Standing on 910
        // leaves the rights as what decides, so the administrator and the editor can be expected
        // to have them enabled.
        list->GroupTree()->LocateNode(910, true);
        list->UpdateActions();
        core::UpdateActions(list->GroupMenu()->actions());
        for (QAction* a : {list->NewUserAction, list->EditUserAction, list->DeleteUserAction, list->NewGrpAction,
                           list->EditGrpAction, list->DeleteGrpAction})
            EXPECT_EQ(a->isEnabled(), c.change) << a->objectName().toStdString();
        EXPECT_TRUE(list->RefreshUserAction->isEnabled());
        EXPECT_TRUE(list->FGrpUserAction->isEnabled());
        EXPECT_EQ(list->LogUserAction->isEnabled(), c.journal);
        // Moving documents goes with the journal and not with changing users: the editor may edit
        // and delete users, yet gets neither of these two.
        EXPECT_EQ(list->MoveDocAction->isEnabled(), c.journal);
        main->MdiArea()->closeAllSubWindows();
    }
}

TEST_F(UsersList, TheGroupFilterListsTheMembersOfTheGroupAndTheGroupsBelowIt)
{
    // Керівники(910) > Менеджери(911); Петренко in 911, Шевченко in 910, Яковенко in none.
    addAccessGroup(910, QStringLiteral("Керівники"));
    addAccessGroup(911, QStringLiteral("Менеджери"));
    nest(910, 911);
    addUser(30, QStringLiteral("Петренко"));
    addUser(31, QStringLiteral("Шевченко"));
    addUser(32, QStringLiteral("Яковенко"));
    addMember(30, 911);
    addMember(31, 910);
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    // User 7 is the fixture's administrator and a member of no group, so he shows while the filter
    // is off and drops out when it is on.
    const QList<int> everyone{7, 30, 31, 32};
    EXPECT_EQ(listed(*list), everyone);

    // The steps build on each other, since the filter button keeps its state from one to the next.
    // Filter on at 910 shows 31, a direct member, and 30, who comes in through 911 below it.
    // Moving to 911 with the filter still on leaves 30 alone. Reordering the rows changes what
    // each one tests.
    const struct {
        const char* step;
        int group;          // chosen in the tree
        bool filterOn;      // the button after the step
        QList<int> shown;
    } steps[] = {
        {"choose with the filter off", 911, false, everyone},
        {"filter on", 910, true, {30, 31}},
        {"another group while on", 911, true, {30}},
        {"filter off", 911, false, everyone},
        {"another group while off", 910, false, everyone},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        list->GroupTree()->LocateNode(s.group, true);
        // The chosen group is passed to the filter's values even while the filter is off. In the
        // first and last steps GrpId is 911 and 910, and everyone is still shown.
        EXPECT_EQ(list->FilterCDS()->value(QStringLiteral("GrpId")).toInt(), s.group);
        // Executing the action flips the filter, so it is run just when the wanted state differs.
        // That way the steps named "another group" test the move in the tree alone.
        if (list->FGrpUserAction->isChecked() != s.filterOn) ASSERT_TRUE(TD1::ExecuteAction(list->FGrpUserAction));
        EXPECT_EQ(list->GroupFilterButton()->isChecked(), s.filterOn);
        EXPECT_EQ(listed(*list), s.shown);
    }
    // The tree counts the users of a group and of the groups below it.
    list->GroupTree()->LocateNode(910, true);
    // The count is kept as text, so it is compared with "2" and not with a number: Шевченко
    // directly in 910 and Петренко through 911.
    EXPECT_EQ(list->GroupTree()->TreeDataSet()->lookup({QStringLiteral("IndexOrig")}, {910}, QStringLiteral("ListAdd")),
              QVariant(QStringLiteral("2")));
}

TEST_F(UsersList, AUserReferredToIsNotDeletedAndTheCountsOfAllSelectedAreTold)
{
    addUser(30, QStringLiteral("Петренко"));
    addUser(31, QStringLiteral("Шевченко"));
    // Both cases come to 2 firms by different ways: two firms of one user, then one firm for each
    // of two users. Counting for the current user alone would give 1 in the second case, so it
    // proves that the whole selection is summed.
    const struct {
        const char* keys;
        int current;
        QList<int> firmsOf;   // a counterparty responsible user each
        const char* message;
    } cases[] = {
        {"30", 30, {30, 30}, "На вибраних користувачів є посилання.\r\nФірм: 2.\r\nСтерти неможливо!"},
        {"30,31", 31, {30, 31}, "На вибраних користувачів є посилання.\r\nФірм: 2.\r\nСтерти неможливо!"},
    };
    // Declared outside the loop so firm keys run on across the cases, 101 and 102, then 103 and
    // 104.
    int firm = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        exec(QStringLiteral("DELETE FROM FIRM"));
        for (int user : c.firmsOf) addFirm(++firm, user);
        TListUserForm* list = openList();
        ASSERT_NE(list, nullptr);
        select(*list, QString::fromLatin1(c.keys), c.current);
        // Cleared just before the action, so the comparison of the whole list below also proves
        // that no question was asked before the refusal.
        messages->clear();
        ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(messages->messages().last().kind, core::MsgKind::Error);
        EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID IN (30,31)")), 2);
        main->MdiArea()->closeAllSubWindows();
    }
}

TEST_F(UsersList, TheLastAdministratorIsNeverDeletedHoweverTheRowsAreSelected)
{
    addUser(30, QStringLiteral("Петренко"));
    // In the second case user 30 is current and the administrator is merely marked, so the guard
    // has to look at every marked row. A refusal covers the whole selection: with "7,30" user 30
    // stays as well.
    const struct {
        const char* what;
        bool secondAdmin;
        const char* keys;
        int current;
        bool refused;
    } cases[] = {
        {"the only administrator, current", false, "7", 7, true},
        {"the only administrator with another user current", false, "7,30", 30, true},
        {"another user alone", false, "30", 30, false},
        {"one of two administrators", true, "7", 7, false},
        {"the other of two administrators", true, "31", 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fourth case deletes user 7, and the fifth relies on him as the administrator who
        // remains, so each pass begins by logging him in anew.
        loginAdmin();
        // User 31 outlives the fourth case and is added again in the fifth, so the rows of the
        // pass before are removed first.
        exec(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID IN (30,31)"));
        addUser(30, QStringLiteral("Петренко"));
        if (c.secondAdmin) addUser(31, QStringLiteral("Шевченко"), -1);
        TListUserForm* list = openList();
        ASSERT_NE(list, nullptr);
        select(*list, QString::fromLatin1(c.keys), c.current);
        messages->clear();
        // Yes is ready in the refused cases too. If the guard let the deletion through, it would
        // go ahead and the count of rows left would show it.
        messages->answer(core::mrYes);
        ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
        messages->answer(-1);
        const int left = count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID IN (%1)").arg(QString::fromLatin1(c.keys)));
        if (c.refused) {
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Останній користувач - адміністратор не може бути стертий!")});
            EXPECT_EQ(left, QString::fromLatin1(c.keys).split(u',').size());
        } else {
            ASSERT_EQ(messages->texts().size(), 1);
            // Only the beginning and the end of the question are compared; the part between them,
            // which depends on the users selected, is left open.
            EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Стерти користувачів: ")));
            EXPECT_TRUE(messages->texts().first().endsWith(
                QStringLiteral("?\r\n\r\nВідновлення буде неможливе! \n\rПродовжити?")));
            EXPECT_EQ(left, 0);
            EXPECT_FALSE(listed(*list).contains(c.current));
        }
        // USERS also holds the rights rows of access groups, which carry the group's key in
        // U_GRP_ID. The IS NULL condition keeps the count to real users.
        EXPECT_GE(count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID IS NULL AND U_ADMIN=-1")), 1);
        main->MdiArea()->closeAllSubWindows();
    }
}

// The journal keeps who worked when: a user who has one, or who may be working now (a session
// not ended, on this computer or another), is not deleted, and the rows of it are counted with
// the other references; nothing of him goes.
TEST_F(UsersList, AUserWithAJournalOrASessionNotEndedIsNotDeletedAndHisJournalStays)
{
    addUser(30, QStringLiteral("Петренко"));
    addLogRow(30, QStringLiteral("01.03.2025 09:00"));
    addLogRow(30, QStringLiteral("02.03.2025 09:00"));
    // Logged in on another computer and still there.
    const QDateTime now = QDateTime::currentDateTime();
    // The row gives a user, a date and a login time but no end, which makes it a session not
    // ended. The two rows from addLogRow do not count as such.
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("USER_LOG"),
                          {QStringLiteral("UL_USER_ID"), QStringLiteral("UL_DDATE"), QStringLiteral("UL_LOGIN")},
                          {30, now, now}, false);
    });
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    select(*list, QStringLiteral("30"), 30);
    messages->answer(core::mrYes);
    messages->clear();
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
    // The open session is counted twice over: as one of the 3 journal rows (2 + 1) and again as
    // the 1 session without an exit.
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("На вибраних користувачів є посилання.\r\nЗаписів журналу реєстрації (хто і коли "
                                         "працював): 3.\r\nСеансів без виходу (користувач може працювати в програмі "
                                         "зараз): 1.\r\nСтерти неможливо!")});
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID=30")), 1);
    EXPECT_EQ(count(QStringLiteral("USER_LOG"), QStringLiteral("UL_USER_ID=30")), 3);
}

TEST_F(UsersList, ADeletedUserTakesHisMembershipsAndLimitsAlong)
{
    addAccessGroup(910, QStringLiteral("Керівники"));
    // Both users get the same rows. User 30 is deleted and 31 is the control, showing that the
    // deletion does not reach beyond the selected user.
    for (int user : {30, 31}) {
        addUser(user, QStringLiteral("Користувач %1").arg(user));
        addMember(user, 910);
        addLogRow(user, QStringLiteral("01.03.2025 09:00"));
        td1->RunWrite([&] {
            for (const auto& [type, code] : {std::pair{0, 1}, std::pair{1, 101}})
                td1->InsertRecord(QStringLiteral("USER_ACCESS"),
                                  {QStringLiteral("UA_USER_ID"), QStringLiteral("UA_TYPE"), QStringLiteral("UA_KEY_CODE")},
                                  {user, type, code}, false);
        });
    }
    // His journal cleared first, as an administrator does from the journal window.
    exec(QStringLiteral("DELETE FROM USER_LOG WHERE UL_USER_ID=30"));
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    select(*list, QStringLiteral("30"), 30);
    messages->answer(core::mrYes);
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
    // Each condition must find no row for user 30 and exactly one for 31. USER_LOG is already
    // empty for 30 before the action, so that row of the table mainly guards the journal of 31.
    const struct {
        const char* table;
        const char* where;
    } rows[] = {{"USERS", "U_KEY_ID=%1"},
                {"TBL_GRP", "TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=%1"},
                {"USER_ACCESS", "UA_USER_ID=%1 AND UA_TYPE=0"},
                {"USER_ACCESS", "UA_USER_ID=%1 AND UA_TYPE=1"},
                {"USER_LOG", "UL_USER_ID=%1"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.table);
        EXPECT_EQ(count(QString::fromLatin1(r.table), QString::fromLatin1(r.where).arg(30)), 0);
        EXPECT_EQ(count(QString::fromLatin1(r.table), QString::fromLatin1(r.where).arg(31)), 1);
    }
    // The order counts here: 31 stands before 7, so the list is not sorted by key. It is read from
    // the window already open, which must have dropped user 30 by itself.
    EXPECT_EQ(listed(*list), (QList<int>{31, 7}));
}

TEST_F(UsersList, AGroupIsDeletedWithItsRightsMembershipsAndLinksUnlessAFirmIsInIt)
{
    addAccessGroup(910, QStringLiteral("Керівники"), {QStringLiteral("'DOG-1'")});
    addAccessGroup(911, QStringLiteral("Менеджери"));
    addAccessGroup(912, QStringLiteral("Склад"));
    // The first argument is the upper group: 912 > 910 > 911. The group to be deleted stands in
    // the middle, so it has a link upwards as well as one downwards.
    nest(910, 911);
    nest(912, 910);
    addUser(30, QStringLiteral("Петренко"));
    addMember(30, 910);
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);

    // A counterparty in the group: refused.
    td1->RunWrite([&] {
        // The link row alone is what refuses the deletion; no firm with key 500 is added to FIRM.
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("FIRM"), 500, 910}, false);
    });
    list->GroupTree()->LocateNode(910, true);
    messages->answer(core::mrYes);
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteGrpAction));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На вибрані групи є посилання серед фірм. Стерти неможливо")});
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=910")), 1);

    exec(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE='FIRM'"));
    messages->clear();
    // The tree still stands on 910 after the refusal and the answer is still Yes, so the same
    // action is simply run again. Only the firm's link has gone in between.
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteGrpAction));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти групу: Керівники?")});
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=910")), 0);
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID=910")), 0);
    // A deleted group can stand on either side of a link: in TG_GRP_ID as the group others belong
    // to, or in TG_MASTER_ID as the one belonging to another. Both halves are needed to catch
    // every leftover.
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_GRP_ID=910 OR (TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=910)")), 0);
    // The rest stays: the member, the other groups and their rights rows.
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID=30")), 1);
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID IN (911,912)")), 2);
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID IN (911,912)")), 2);
    EXPECT_FALSE(
        list->GroupTree()->TreeDataSet()->lookup({QStringLiteral("IndexOrig")}, {910}, QStringLiteral("IndexOrig")).isValid());
}

TEST_F(UsersList, TheGroupsOfAUserDecideWhatTheOtherListsAllow)
{
    // A grants reading the contracts and the counterparties, B denies the contracts.
    addAccessGroup(920, QStringLiteral("A"), {QStringLiteral("'DOG-1''FIRM-1'")});
    addAccessGroup(921, QStringLiteral("B"), {QStringLiteral("'DOG0'")});
    addUser(40, QStringLiteral("Оператор"));
    // The middle case is the one that matters: with one group granting the contracts and another
    // denying them, the denial wins.
    const struct {
        const char* what;
        QList<int> groups;
        bool contracts;
    } cases[] = {{"A only", {920}, true}, {"A and B", {920, 921}, false}, {"B only", {921}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Memberships from the pass before are removed, or "B only" would still have group A from
        // the case above it.
        exec(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=40"));
        for (int group : c.groups) addMember(40, group);
        // The rights are worked out from the memberships when they are loaded, so this has to
        // follow addMember. Otherwise td1 would still answer with the rights of the previous case.
        td1->LoadUserRights(40);
        EXPECT_EQ(td1->HasReadRight(QStringLiteral("DOG")), c.contracts);
        messages->clear();
        d2->OpenTableList(QStringLiteral("DOG"), false, &settings);
        // The refusal is looked for among the messages, so others do not disturb the check. The
        // table's caption comes from the dictionary and the expected text follows it if it is
        // renamed.
        const bool refused = messages->texts().contains(QStringLiteral("У Вас недостатньо прав відкривати таблицю ") +
                                                        core::TableCaption(QStringLiteral("DOG")));
        EXPECT_EQ(refused, !c.contracts);
        main->MdiArea()->closeAllSubWindows();
    }
}

} // namespace userstest
