// What only an administrator changes, tried through every window that writes it by a user
// who is no administrator yet holds every right on users and groups (her group denies the
// invoices and the settings dialogs, everything else allowed as a new group has it): the
// administrator's flag, a user's groups, an administrator's login and password, a group's
// rights, new groups and copies, deleting groups and administrators. Each refusal is the
// session's message and leaves the database as it was; what else she may change is saved;
// an administrator does all of it.
#include "UsersFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/settings/PasswordHash.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/controls/DTDBTreeView.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/GrpSelectForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"
#include "users/rights/AccessDialogs.h"
#include "users/rights/AccessRights.h"
#include "users/rights/ListUserForm.h"
#include "users/rights/UserForm.h"
#include "users/rights/UserGrpForm.h"
#include "users/rights/UserRules.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTreeWidgetItemIterator>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

namespace userstest {

namespace {

const QString kOnlyAdmin = QStringLiteral("Тільки адміністратор може виконувати цю операцію");

// The group of the office worker: invoices and the three settings dialogs denied, every
// other object as a new group has it.
QStringList restrictedRights()
{
    QStringList strings;
    const QList<users::AccessObject>& objects = users::AccessObjects();
    for (int kind = 0; kind < core::kRightKindCount; ++kind) {
        QString s;
        for (int i = 0; i < objects.size(); ++i) {
            const bool setting = i >= users::kTableObjectCount;
            if (setting && kind > 1) continue;
            const bool denied = objects[i].code == QLatin1String("SCHET") ||
                                objects[i].code.startsWith(QStringLiteral("Настройки ("));
            s += u'\'' + objects[i].code + (denied ? QStringLiteral("0'") : QStringLiteral("-1'"));
        }
        strings << s;
    }
    return strings;
}

} // namespace

class AdministratorOnly : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        addUser(20, QStringLiteral("Директор"), -1, QStringLiteral("секрет"));
        addUser(21, QStringLiteral("Богдан"));
        addAccessGroup(930, QStringLiteral("Бухгалтерія"), {QStringLiteral("'FIRM-1'")});
        addAccessGroup(931, QStringLiteral("Склад"), {QStringLiteral("'TOVAR-1'")});
        addMember(21, 930);
        worker();
    }
    // Оксана (7), no administrator, in the restricted group 950 with every right on users
    // and groups.
    void worker()
    {
        loginWithRights(restrictedRights());
        ASSERT_TRUE(td1->HasEditRight(QStringLiteral("USERS")));
        ASSERT_TRUE(td1->HasInsertRight(QStringLiteral("GRP")));
        ASSERT_FALSE(td1->HasReadRight(QStringLiteral("SCHET")));
    }
    void administrator()
    {
        exec(QStringLiteral("UPDATE USERS SET U_ADMIN=-1 WHERE U_KEY_ID=7"));
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
    }
    TListUserForm* openList()
    {
        d2->OpenTableList(QStringLiteral("USERS"), false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        auto* list = sub ? qobject_cast<TListUserForm*>(sub->widget()) : nullptr;
        if (list) list->UpdateActions();
        return list;
    }
    // Runs the list's group action on the group chosen in the tree, the editor it opens
    // worked by change and saved; whether it was saved.
    bool throughGroupEditor(TListUserForm& list, QAction* action, int group, const std::function<void(TUserGrpForm&)>& change)
    {
        if (group) list.GroupTree()->LocateNode(group, true);
        core::UpdateActions(list.GroupMenu()->actions());
        bool saved = false;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TUserGrpForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            change(*form);
            form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            saved = form->result() == QDialog::Accepted;
            return form->result();
        });
        EXPECT_TRUE(TD1::ExecuteAction(action)) << action->objectName().toStdString();
        onModal({});
        return saved;
    }
    // A user row's fields that only an administrator changes, and the rest: "admin|groups|login|password|tel".
    QString userRow(int user)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT U_ADMIN, U_LOGIN, U_PASSWORD, U_TEL, (SELECT LIST(TG_GRP_ID) FROM (SELECT "
                                 "TG_GRP_ID FROM TBL_GRP WHERE TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=U_KEY_ID "
                                 "ORDER BY TG_GRP_ID)) AS G FROM USERS WHERE U_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), user);
        q->open();
        const QString row = q->isEmpty() ? QStringLiteral("<немає>")
                                         : QStringLiteral("%1|%2|%3|%4|%5")
                                               .arg(q->field(0).asInteger())
                                               .arg(q->field(4).asString(), q->field(1).asString(),
                                                    q->field(2).asString(), q->field(3).asString());
        q->close();
        return row;
    }
    static void tick(TUserForm& form) { form.findChild<TDBCheckBox*>(QStringLiteral("AdminDBCheckBox"))->click(); }
    static void retype(TUserForm& form, const char* edit, const QString& text)
    {
        testsupport::retypeText(form.findChild<TDBEdit*>(QString::fromLatin1(edit)), text);
    }
};

// Her own row and the others', edited from the list with Ctrl+O: the flag either way, the
// groups, an administrator's login and password are refused with the session's message;
// her telephone, her own password and another's name are saved.
TEST_F(AdministratorOnly, TheUserEditorKeepsTheFlagTheGroupsAndTheAdministratorsLogin)
{
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    const struct {
        const char* what;
        int user;
        std::function<void(TUserForm&)> change;
        bool allowed;
    } cases[] = {
        {"her own flag", 7, [](TUserForm& f) { tick(f); }, false},
        {"another's flag", 21, [](TUserForm& f) { tick(f); }, false},
        {"the administrator's flag taken", 20, [](TUserForm& f) { tick(f); }, false},
        {"the administrator's password", 20, [](TUserForm& f) { retype(f, "PasswordDBEdit", QStringLiteral("моє")); }, false},
        {"the administrator's login", 20, [](TUserForm& f) { retype(f, "LoginDBEdit", QStringLiteral("Оксана2")); }, false},
        {"another's group taken out of the row", 21,
         [](TUserForm& f) {
             // Straight in the rows, past the action that refuses it.
             f.Groups()->first();
             f.Groups()->remove();
         },
         false},
        {"her own telephone", 7, [](TUserForm& f) { retype(f, "TelDBEdit", QStringLiteral("380441234567")); }, true},
        {"her own password", 7, [](TUserForm& f) { retype(f, "PasswordDBEdit", QStringLiteral("нове")); }, true},
        {"the administrator's telephone", 20, [](TUserForm& f) { retype(f, "TelDBEdit", QStringLiteral("380447654321")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = userRow(c.user);
        messages->clear();
        messages->answer(core::mrNo);   // closing without saving
        bool saved = false;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TUserForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            c.change(*form);
            form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            saved = form->result() == QDialog::Accepted;
            return form->result();
        });
        list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), c.user);
        list->UpdateActions();
        ASSERT_TRUE(TD1::ExecuteAction(list->EditUserAction));
        onModal({});
        EXPECT_EQ(saved, c.allowed);
        if (c.allowed) {
            EXPECT_NE(userRow(c.user), before);
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        } else {
            EXPECT_EQ(userRow(c.user), before);
            EXPECT_EQ(messages->texts().value(0), kOnlyAdmin) << messages->texts().join(u'|').toStdString();
        }
    }
    // The refused changes left her no administrator: the rights she logs in with say so.
    td1->LoadUserRights(7);
    EXPECT_FALSE(td1->SessionRights().join(QString()).contains(QStringLiteral("U_ADMIN")));
    EXPECT_FALSE(td1->HasReadRight(QStringLiteral("SCHET")));
}

// The editor's group actions refuse at once; a new user is saved without flag and groups,
// and refused with the flag; a copy of an administrator or of a member of a group is refused
// before the editor opens, a copy of anyone else is saved.
TEST_F(AdministratorOnly, GroupActionsNewUsersAndCopies)
{
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    // Богдан's editor, opened with Ctrl+O: adding and taking out a group refused before
    // any picker opens (a modal window other than the editor would fail the test).
    int groupRows = -1;
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TUserForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return int(QDialog::Rejected);
        form->GroupsPanel()->LocateRecord(QStringLiteral("TG_GRP_ID"), 930);
        for (QAction* action : {form->NewGrpAction, form->DeleteGrpAction}) {
            SCOPED_TRACE(action->objectName().toStdString());
            messages->clear();
            EXPECT_TRUE(TD1::ExecuteAction(action));
            EXPECT_EQ(messages->texts(), QStringList{kOnlyAdmin});
        }
        groupRows = form->Groups()->recordCount();
        return int(QDialog::Rejected);
    });
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 21);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->EditUserAction));
    onModal({});
    EXPECT_EQ(groupRows, 1);

    const int users = count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID IS NULL"));
    const struct {
        const char* what;
        QAction* action;
        int source;
        std::function<void(TUserForm&)> change;
        bool opens;
        bool saved;
    } cases[] = {
        {"a new administrator", list->NewUserAction, 0,
         [](TUserForm& f) {
             retype(f, "LoginDBEdit", QStringLiteral("новий"));
             tick(f);
         },
         true, false},
        {"a new user", list->NewUserAction, 0, [](TUserForm& f) { retype(f, "LoginDBEdit", QStringLiteral("новий")); },
         true, true},
        {"a copy of the administrator", list->CopyUserAction, 20, {}, false, false},
        {"a copy of a member of a group", list->CopyUserAction, 21, {}, false, false},
        {"a copy of herself, a member of her group", list->CopyUserAction, 7, {}, false, false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        messages->answer(core::mrNo);
        bool opened = false;
        bool saved = false;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TUserForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            opened = true;
            if (c.change) c.change(*form);
            form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            saved = form->result() == QDialog::Accepted;
            return form->result();
        });
        list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), c.source ? c.source : 7);
        list->UpdateActions();
        ASSERT_TRUE(TD1::ExecuteAction(c.action));
        onModal({});
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(saved, c.saved);
        if (saved) ++made;
        else EXPECT_EQ(messages->texts().value(0), kOnlyAdmin) << messages->texts().join(u'|').toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_GRP_ID IS NULL")), users + made);
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_ADMIN=-1")), 1);
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='USERS'")), 2);

    // Without the flag and groups, a copy is hers to make.
    exec(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_ID=21 AND TG_MASTER_TABLE='USERS'"));
    messages->clear();
    bool saved = false;
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TUserForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        saved = form->result() == QDialog::Accepted;
        return form->result();
    });
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 21);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->CopyUserAction));
    onModal({});
    EXPECT_TRUE(saved);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
}

// A group's rights through the grid's three actions and through a cell typed in the rows,
// a new group and a copy, deleting a group, deleting an administrator: refused. Renaming a
// group and deleting a user who is none: done.
TEST_F(AdministratorOnly, GroupRightsNewGroupsAndDeletions)
{
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    const QStringList rights930 = rightsOf(930);
    const int groups = count(QStringLiteral("GRP"));
    const struct {
        const char* what;
        QAction* action;
        std::function<void(TUserGrpForm&)> change;
        bool saved;
    } cases[] = {
        {"a cell through its row dialog", list->EditGrpAction,
         [](TUserGrpForm& f) { EXPECT_TRUE(TD1::ExecuteAction(f.EditAccessAction)); }, false},
        {"a column", list->EditGrpAction, [](TUserGrpForm& f) { EXPECT_TRUE(TD1::ExecuteAction(f.UpdateColumnAction)); },
         false},
        {"a row", list->EditGrpAction, [](TUserGrpForm& f) { EXPECT_TRUE(TD1::ExecuteAction(f.UpdateRowAction)); }, false},
        {"a cell set in the rows", list->EditGrpAction,
         [](TUserGrpForm& f) {
             data::MemDataSet* grid = f.AccessTable();
             grid->first();
             grid->edit();
             grid->setValue(QStringLiteral("Read"), users::CellAllowed() == grid->asString(QStringLiteral("Read"))
                                                        ? users::CellDenied()
                                                        : users::CellAllowed());
             grid->post();
         },
         false},
        {"the name only", list->EditGrpAction,
         [](TUserGrpForm& f) {
             testsupport::retypeText(f.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Бухгалтери"));
         },
         false},
        {"the description only", list->EditGrpAction,
         [](TUserGrpForm& f) {
             auto* memo = f.findChild<TDBMemo*>(QStringLiteral("LNameDBMemo"));
             memo->setFocus();
             memo->selectAll();
             testsupport::typeText(memo, QStringLiteral("x"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        messages->answer(core::mrNo);
        EXPECT_EQ(throughGroupEditor(*list, c.action, 930, c.change), c.saved);
        EXPECT_EQ(rightsOf(930), rights930);
        // The three actions refused before their dialogs (none may open: the handler
        // above takes only the editor); the name and the description at the save.
        EXPECT_EQ(messages->texts().value(0), kOnlyAdmin) << messages->texts().join(u'|').toStdString();
    }
    // The group's row as it was: its name, its description and who changed it last.
    EXPECT_EQ(value(QStringLiteral("SELECT G_SNAME FROM GRP WHERE G_KEY_ID=930")).toString(), QStringLiteral("Бухгалтерія"));
    EXPECT_TRUE(value(QStringLiteral("SELECT COALESCE(G_LNAME, '') FROM GRP WHERE G_KEY_ID=930")).toString().isEmpty());
    EXPECT_TRUE(value(QStringLiteral("SELECT COALESCE(G_USERNAME, '') FROM GRP WHERE G_KEY_ID=930")).toString().isEmpty());

    for (QAction* action : {list->NewGrpAction, list->CopyGrpAction, list->DeleteGrpAction}) {
        SCOPED_TRACE(action->objectName().toStdString());
        list->GroupTree()->LocateNode(931, true);
        core::UpdateActions(list->GroupMenu()->actions());
        messages->clear();
        // Refused before any editor or question.
        ASSERT_TRUE(TD1::ExecuteAction(action));
        EXPECT_EQ(messages->texts(), QStringList{kOnlyAdmin});
    }
    EXPECT_EQ(count(QStringLiteral("GRP")), groups);
    EXPECT_FALSE(rightsOf(931).isEmpty());

    // Deleting: an administrator no (not the last one either), Богдан yes.
    addUser(22, QStringLiteral("Заступник"), -1);
    TD1::ExecuteAction(list->RefreshUserAction);
    messages->clear();
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 20);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
    EXPECT_EQ(messages->texts(), QStringList{kOnlyAdmin});
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID=20")), 1);
    messages->clear();
    messages->answer(core::mrYes);
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 21);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteUserAction));
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID=21")), 0);
    EXPECT_FALSE(messages->texts().contains(kOnlyAdmin));
    // The rules refuse the same when called past the list.
    messages->clear();
    EXPECT_FALSE(users::DeleteAccessGroup(931, settings));
    EXPECT_FALSE(users::DeleteUsers(QStringLiteral("20"), settings));
    EXPECT_EQ(messages->texts(), (QStringList{kOnlyAdmin, kOnlyAdmin}));
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=931")), 1);
    EXPECT_EQ(count(QStringLiteral("USERS"), QStringLiteral("U_KEY_ID=20")), 1);
}

// Dragging a group onto another: someone who is no administrator is refused at once, told
// why and asked nothing; an administrator is asked, and the group then hangs below the other.
TEST_F(AdministratorOnly, AGroupDraggedByANonAdministratorIsRefusedBeforeAnyQuestion)
{
    const QString link = QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=930 AND TG_GRP_ID=931");
    const auto dragOnto = [](TListUserForm& list, int group, int target) {
        TGrpListTreeForm* tree = list.GroupTree();
        TDTClientTree* view = tree->TreeView();
        QTreeWidgetItem* from = nullptr;
        QTreeWidgetItem* onto = nullptr;
        for (QTreeWidgetItemIterator it(view); *it; ++it) {
            const QString name = (*it)->text(0);
            if (name == QStringLiteral("Склад") && group == 931) from = *it;
            if (name == QStringLiteral("Бухгалтерія") && target == 930) onto = *it;
        }
        ASSERT_NE(from, nullptr);
        ASSERT_NE(onto, nullptr);
        view->scrollToItem(onto);
        const QPoint pos = view->visualItemRect(onto).center();
        view->SetDragNode(from);
        QMimeData mime;
        QDragEnterEvent enter(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(QPointF(pos), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        view->SetDragNode(nullptr);
    };
    {
        TListUserForm* list = openList();
        ASSERT_NE(list, nullptr);
        list->show();
        messages->clear();
        messages->answer(core::mrYes);
        dragOnto(*list, 931, 930);
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Групи доступу змінює лише адміністратор: перемістити чи "
                                                                "скопіювати групу Ви не можете.")});
        EXPECT_EQ(count(QStringLiteral("TBL_GRP"), link), 0);
        list->parentWidget()->close();
    }
    administrator();
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    list->show();
    messages->clear();
    messages->answer(core::mrYes);
    dragOnto(*list, 931, 930);
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Перемістити"))) << messages->texts().first().toStdString();
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), link), 1);
}

// An administrator does every one of these.
TEST_F(AdministratorOnly, AnAdministratorGrantsAndTakesThemAll)
{
    administrator();
    TListUserForm* list = openList();
    ASSERT_NE(list, nullptr);
    messages->clear();
    bool saved = false;
    onModal([&](QDialog& dialog) {
        if (auto* picker = qobject_cast<TGrpSelectForm*>(&dialog)) {
            picker->GroupTree()->LocateNode(931, false);
            picker->SelectAction()->trigger();
            return dialog.result();
        }
        auto* form = qobject_cast<TUserForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return int(QDialog::Rejected);
        tick(*form);
        EXPECT_TRUE(TD1::ExecuteAction(form->NewGrpAction));
        retype(*form, "PasswordDBEdit", QStringLiteral("нове"));
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        saved = form->result() == QDialog::Accepted;
        return form->result();
    });
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 21);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->EditUserAction));
    onModal({});
    EXPECT_TRUE(saved);
    const QStringList row21 = userRow(21).split(u'|');
    EXPECT_EQ(row21.mid(0, 3), (QStringList{QStringLiteral("-1"), QStringLiteral("930,931"), QStringLiteral("Богдан")}));
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("нове"), row21.value(3))) << row21.value(3).toStdString();

    // The other administrator's flag taken, and a group's rights changed.
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TUserForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        tick(*form);
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        return form->result();
    });
    list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), 20);
    list->UpdateActions();
    ASSERT_TRUE(TD1::ExecuteAction(list->EditUserAction));
    EXPECT_TRUE(userRow(20).startsWith(QStringLiteral("0|")));
    onModal({});

    saved = false;
    onModal([&](QDialog& dialog) {
        if (auto* column = qobject_cast<TAccessColumnForm*>(&dialog)) {
            column->TargetBox()->setCurrentIndex(column->TargetBox()->findText(QStringLiteral("Друкувати")));
            column->ValueBox()->setCurrentIndex(column->ValueBox()->findText(QStringLiteral("Заборона")));
            column->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
            return dialog.result();
        }
        auto* form = qobject_cast<TUserGrpForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        EXPECT_TRUE(TD1::ExecuteAction(form->UpdateColumnAction));
        form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        saved = form->result() == QDialog::Accepted;
        return form->result();
    });
    list->GroupTree()->LocateNode(930, true);
    core::UpdateActions(list->GroupMenu()->actions());
    ASSERT_TRUE(TD1::ExecuteAction(list->EditGrpAction));
    onModal({});
    EXPECT_TRUE(saved);
    EXPECT_TRUE(rightsOf(930).value(5).contains(QStringLiteral("'FIRM0'")));
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();

    messages->answer(core::mrYes);
    list->GroupTree()->LocateNode(931, true);
    core::UpdateActions(list->GroupMenu()->actions());
    ASSERT_TRUE(TD1::ExecuteAction(list->DeleteGrpAction));
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=931")), 0);
}

} // namespace userstest
