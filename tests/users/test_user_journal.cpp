// The registration journal of a user and the moving of a user's documents, opened from the
// users list over real USER_LOG rows and real documents: the journal newest first, its
// clearing by administrators only, and the move that changes only the responsible-user
// columns, in one write that a failure leaves undone and tells.
#include "UsersFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/ModalRun.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "users/rights/ListUserForm.h"
#include "users/rights/UserLogListForm.h"
#include "users/rights/UserMoveDocForm.h"

#include <QAction>
#include <QGroupBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace userstest {

// Runs the users list's own actions, or the journal and move forms directly, over rows inserted
// for the test, and compares the tables before and after. A modal window is driven by the handler
// given to onModal, which has to be set before the action runs, because the checks happen inside
// that run. Answers to questions are likewise set on messages before the step that asks. Snapshots
// taken by responsible() and editors() tell which columns a move touched.
class UserTools : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        // User 30 is the one acted on, 31 receives his documents, and 32 is a bystander whose
        // record has to stay his.
        addUser(30, QStringLiteral("Андрій"));
        addUser(31, QStringLiteral("Богдан"));
        addUser(32, QStringLiteral("Василь"));
    }
    // Opens the list through the main window and picks it up as the active MDI window. The result
    // is null when no window is active or the active one holds another form, so callers assert it
    // before use.
    TListUserForm* openList(int current)
    {
        d2->OpenTableList(QStringLiteral("USERS"), false, &settings);
        QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
        auto* list = sub ? qobject_cast<TListUserForm*>(sub->widget()) : nullptr;
        if (list) {
            // The actions work on the current row, so the user is located first and the enabled
            // states are then refreshed by hand for that row.
            list->Panel()->LocateRecord(QStringLiteral("U_KEY_ID"), current);
            list->UpdateActions();
        }
        return list;
    }
    // Reads the keys from the form's own query, so the result has the order the window shows and
    // not one chosen by the test. The query is left standing at its end.
    static QList<int> logKeys(TUserLogListForm& form)
    {
        QList<int> keys;
        db::Query* q = form.LogQuery();
        for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("UL_KEY_ID")).asInteger();
        return keys;
    }
    // Responsible users of the records of every table that has them: "TABLE:key=user".
    QStringList responsible()
    {
        QStringList rows;
        for (const core::TableDictRow& row : core::tableDictRows()) {
            const QString table = QString::fromLatin1(row.name);
            const QString column = core::TableMasterUserColumn(table);
            // Tables without a responsible-user column have nothing to hand over, and views are
            // left out so that the snapshot holds table rows alone.
            if (column.isEmpty() || row.isView) continue;
            auto q = td1->NewQuery();
            // Sorting by the key keeps two snapshots comparable as plain lists. Record 1 of DOG
            // held by user 30 becomes "DOG:1=30".
            q->setSql(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY 1").arg(core::TableKeyColumn(table), column, table));
            q->open();
            for (; !q->eof(); q->next())
                rows << QStringLiteral("%1:%2=%3").arg(table).arg(q->field(0).asInteger()).arg(q->field(1).asInteger());
            q->close();
        }
        return rows;
    }
    // Records of Андрій (30) and of Василь (32), each with its last editor.
    void addDocuments()
    {
        td1->RunWrite([&] {
            const struct {
                const char* table;
                const char* key;
                const char* user;
                // Null where no editor is to be written, as for FIRM 3; the insert then names just
                // the key and the responsible user.
                const char* editor;
                int id;
                int responsible;
            } rows[] = {{"DOG", "D_KEY_ID", "D_MASTER_USER", "D_USERNAME", 1, 30},
                        {"DOG", "D_KEY_ID", "D_MASTER_USER", "D_USERNAME", 2, 32},
                        {"FIRM", "F_KEY_ID", "F_MASTER_USER", nullptr, 3, 30},
                        {"SCHET", "S_KEY_ID", "S_MASTER_USER", "S_USERNAME", 4, 30},
                        {"FIRM_HIS", "FH_KEY_ID", "FH_MASTER_USER", "FH_USERNAME", 5, 30}};
            for (const auto& r : rows) {
                QStringList fields{QString::fromLatin1(r.key), QString::fromLatin1(r.user)};
                QVariantList values{r.id, r.responsible};
                if (r.editor) {
                    fields << QString::fromLatin1(r.editor);
                    values << QStringLiteral("Андрій");
                }
                td1->InsertRecord(QString::fromLatin1(r.table), fields, values, false);
            }
        });
    }
    // The last editors of DOG 1 and of the SCHET and FIRM_HIS records, in that order. The last two
    // queries need no condition because addDocuments puts one row into each of those tables.
    QStringList editors()
    {
        QStringList names;
        for (const char* sql : {"SELECT D_USERNAME FROM DOG WHERE D_KEY_ID=1", "SELECT S_USERNAME FROM SCHET",
                                "SELECT FH_USERNAME FROM FIRM_HIS"})
            names << value(QString::fromLatin1(sql)).toString();
        return names;
    }
};

TEST_F(UserTools, TheJournalListsTheUsersSessionsNewestFirst)
{
    // The dates go in as 1, 3 and 2 March, so neither the order of insertion nor its reverse gives
    // the expected list. The row of user 31 is the newest and would come first if the journal were
    // not limited to user 30.
    addLogRow(30, QStringLiteral("01.03.2025 09:00"));
    addLogRow(30, QStringLiteral("03.03.2025 09:00"));
    addLogRow(30, QStringLiteral("02.03.2025 09:00"));
    addLogRow(31, QStringLiteral("04.03.2025 09:00"));
    // The keys are looked up by date, so the test does not depend on which numbers the rows
    // received.
    const QList<int> newestFirst{
        value(QStringLiteral("SELECT UL_KEY_ID FROM USER_LOG WHERE UL_USER_ID=30 AND UL_DDATE='03.03.2025 09:00'")).toInt(),
        value(QStringLiteral("SELECT UL_KEY_ID FROM USER_LOG WHERE UL_USER_ID=30 AND UL_DDATE='02.03.2025 09:00'")).toInt(),
        value(QStringLiteral("SELECT UL_KEY_ID FROM USER_LOG WHERE UL_USER_ID=30 AND UL_DDATE='01.03.2025 09:00'")).toInt()};
    TListUserForm* list = openList(30);
    ASSERT_NE(list, nullptr);
    // Set inside the handler and checked at the end: if the window did not open, the expectations
    // in the handler would not run and the test would otherwise pass.
    bool shown = false;
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TUserLogListForm*>(&dialog);
        // A fatal ASSERT returns without a value, which a lambda returning int cannot do, hence
        // EXPECT followed by an explicit return.
        EXPECT_TRUE(form);
        if (!form) return int(QDialog::Rejected);
        shown = true;
        // The user is named by the box, not by the caption.
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Журнал реєстрації користувача"));
        EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("LogGB"))->title(), QStringLiteral("Андрій"));
        EXPECT_EQ(form->Panel()->DefaultCaptions(),
                  (QStringList{QStringLiteral("Дата"), QStringLiteral("Вхід"), QStringLiteral("Вихід")}));
        EXPECT_EQ(logKeys(*form), newestFirst);
        EXPECT_EQ(form->MenuBar()->actions().first()->text(), QStringLiteral("Журнал реєстрації"));
        EXPECT_EQ(form->ClearUserLogAction->text(), QStringLiteral("Очистити"));
        EXPECT_EQ(form->RefreshUserLogAction->shortcut().toString(), QStringLiteral("Ctrl+R"));
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(TD1::ExecuteAction(list->LogUserAction));
    EXPECT_TRUE(shown);
}

TEST_F(UserTools, OnlyAnAdministratorClearsAJournalAndOnlyThatUsersRows)
{
    const struct {
        const char* who;
        bool admin;
        bool changedUser;   // the window was opened by the administrator, who then changed user
    } cases[] = {{"another user", false, false}, {"the administrator", true, false},
                 {"another user after a change of user", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        if (c.admin || c.changedUser) loginAdmin();
        else loginWithRights({QStringLiteral("'USERS-1'")});
        if (c.changedUser) {
            // A change of user inside a running session: the administrator has logged in, then the
            // rights and the current user become those of user 30 with no second login. The check
            // has to follow the current user, not the one who logged in.
            td1->RefreshDataSet(*td1->LookupDataSet(QStringLiteral("UsersDS")));
            td1->LoadUserRights(30);
            td1->SetCurrentUser(30);
        }
        // The refused cases leave their rows behind, so each case starts from an empty journal;
        // otherwise the count of 2 below would grow from case to case.
        exec(QStringLiteral("DELETE FROM USER_LOG"));
        addLogRow(30, QStringLiteral("01.03.2025 09:00"));
        addLogRow(30, QStringLiteral("02.03.2025 09:00"));
        // A row of someone else, which has to survive the administrator's clearing too.
        addLogRow(7, QStringLiteral("02.03.2025 10:00"));
        TUserLogListForm form;
        // Column names and values are parallel lists: the journal is opened for UL_USER_ID equal
        // to 30.
        form.OpenLog(QStringLiteral("Андрій"), QStringLiteral("Андрій"), settings, {QStringLiteral("UL_USER_ID")},
                     {QStringLiteral("30")}, {}, {});
        messages->clear();
        // Yes is prepared in the refused cases as well, so rows that remain there remain because
        // of the refusal and not because the question was declined.
        messages->answer(core::mrYes);
        form.ClearLog();
        messages->answer(-1);
        if (c.admin) {
            // The administrator is asked once, and both the table and the form's own query are
            // empty for that user afterwards.
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти весь журнал реєстрації користувача")});
            EXPECT_EQ(count(QStringLiteral("USER_LOG"), QStringLiteral("UL_USER_ID=30")), 0);
            EXPECT_TRUE(logKeys(form).isEmpty());
        } else {
            // The list holds the refusal alone, which shows that the question about clearing was
            // not put first.
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Тільки адміністратор може виконувати цю операцію")});
            EXPECT_EQ(count(QStringLiteral("USER_LOG"), QStringLiteral("UL_USER_ID=30")), 2);
        }
        EXPECT_EQ(count(QStringLiteral("USER_LOG"), QStringLiteral("UL_USER_ID=7")), 1);
    }
}

TEST_F(UserTools, MovingHandsOnlyTheResponsibleUserColumnsOver)
{
    addDocuments();
    const QStringList before = responsible();
    TListUserForm* list = openList(30);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->MoveDocAction->isEnabled());
    bool ran = false;
    onModal([&](QDialog& dialog) {
        auto* form = qobject_cast<TUserMoveDocForm*>(&dialog);
        EXPECT_TRUE(form);
        if (!form) return int(QDialog::Rejected);
        ran = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Перенесення документів між користувачами"));
        EXPECT_EQ(form->FromBox()->currentText(), QStringLiteral("Андрій"));
        // "Виконати" waits for both users.
        core::UpdateAction(form->SaveUserMoveAction);
        EXPECT_FALSE(form->SaveUserMoveAction->isEnabled());
        const int to = form->ToBox()->findText(QStringLiteral("Богдан"));
        EXPECT_GE(to, 0);
        form->ToBox()->setCurrentIndex(to);
        // QComboBox does not emit activated when the index is set from code, so the signal of a
        // user's choice is sent by hand. The checks after it show that the choice reached the
        // form's data and enabled the action.
        Q_EMIT form->ToBox()->activated(to);
        EXPECT_EQ(form->UserCDS()->value(QStringLiteral("To")).toInt(), 31);
        EXPECT_TRUE(form->SaveUserMoveAction->isEnabled());
        messages->answer(core::mrYes);
        form->SaveUserMoveAction->trigger();
        messages->answer(-1);
        // Hands back the result the form set for itself when the action ran, as a real modal run
        // would.
        return dialog.result();
    });
    ASSERT_TRUE(TD1::ExecuteAction(list->MoveDocAction));
    ASSERT_TRUE(ran);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Перенести всі документи від користувача 'Андрій' до 'Богдан'")});
    QStringList expected = before;
    // "DOG:1=30" becomes "DOG:1=31", while "DOG:2=32" stays. The key stands before the equals
    // sign, so a record whose key is 30 is not altered. The replacement is textual and relies on
    // no user number merely beginning with 30.
    for (QString& row : expected) row.replace(QStringLiteral("=30"), QStringLiteral("=31"));
    EXPECT_EQ(responsible(), expected);
    // The editors are still those inserted by addDocuments: a move does not count as an edit of
    // the document.
    EXPECT_EQ(editors(), (QStringList{QStringLiteral("Андрій"), QStringLiteral("Андрій"), QStringLiteral("Андрій")}));
}

TEST_F(UserTools, AFailedMoveChangesNothingAndTellsWhy)
{
    addDocuments();
    const QStringList before = responsible();
    // The last table with a responsible user refuses: the earlier ones were written first.
    failOn(QStringLiteral("FIRM_HIS"), QStringLiteral("BEFORE UPDATE"));
    TUserMoveDocForm form;
    form.OpenMove(30, settings);
    // The target user is written straight into the form's data, without the combo box, since this
    // test is about the write and not the choice.
    form.UserCDS()->edit();
    form.UserCDS()->setValue(QStringLiteral("To"), 31);
    form.UserCDS()->post();
    // The form is shown so that the later check of its visibility means something: after a failure
    // it has to stay open.
    form.show();
    messages->answer(core::mrYes);
    form.Execute();
    messages->answer(-1);
    // The first message is the question and the second the error. The size is asserted because
    // at(1) below needs a second element.
    ASSERT_EQ(messages->texts().size(), 2);
    EXPECT_TRUE(messages->texts().at(1).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_TRUE(messages->texts().at(1).contains(QStringLiteral("Запис заборонено")));
    // The tables written before the refusal are back to their earlier users as well, so the whole
    // move was undone.
    EXPECT_EQ(responsible(), before);
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The failure also has to end the transaction; one left open would carry over into later
    // writes.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
}

TEST_F(UserTools, OnlyAnAdministratorOpensTheMove)
{
    loginWithRights({QStringLiteral("'USERS-1''USER_LOG-1'"), QStringLiteral("'USER_LOG-1'")});
    TListUserForm* list = openList(30);
    ASSERT_NE(list, nullptr);
    // A rights string naming the journal lets the action run; the check of the user stops it.
    ASSERT_TRUE(TD1::ExecuteAction(list->MoveDocAction));
    // A single message is expected: the refusal, and no question about moving.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Тільки адміністратор може виконувати цю операцію")});
}

} // namespace userstest
