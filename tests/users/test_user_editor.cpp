// The user editor over real USERS, TBL_GRP and USER_ACCESS rows: a new user's defaults,
// the stored password (scrambled once, also when a failed save is tried again, and the
// user logging in with it), copies with rows of their own, the groups, periods and own
// firms added and refused, the required fields and a refused save keeping everything.
#include "UsersFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/LoginForm.h"
#include "core/session/ModalRun.h"
#include "core/settings/PasswordHash.h"
#include "directories/common/DirectoryListForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/pickers/GrpSelectForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"
#include "users/rights/UserForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace userstest {

// Drives TUserForm through its widgets and actions over real rows, then checks both the form and
// what the database holds. A test opens an editor, types into fields found by object name, sets
// the next picker's choice with pick, saves, and reads the outcome from the form's result and from
// queries. The modal handler and the message answer are shared state: pick and logsIn both install
// a handler, so pick has to come right before the action that opens the picker. logsIn clears the
// handler and makes user 7 current again.
class UserEditor : public UsersTest {
protected:
    // An editor as the users list makes one: key 0 a new user, copy a copy of key.
    std::unique_ptr<TUserForm> open(int key, bool copy = false)
    {
        auto form = std::make_unique<TUserForm>();
        // OpenUser has to come first, because a copy starts from the rows of its source key and
        // PrepareNewUser then turns them into a new user. After a save, Key() is the copy's own
        // key and no longer the source's.
        form->OpenUser(nullptr, key, settings);
        if (key == 0 || copy) form->PrepareNewUser();
        form->show();
        return form;
    }
    static TDBEdit* edit(TUserForm& form, const char* name) { return form.findChild<TDBEdit*>(QString::fromLatin1(name)); }
    // click() runs the whole save before it returns, so callers can read result() and the database
    // on the next line.
    static void save(TUserForm& form) { form.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click(); }
    QString storedPassword(int user)
    {
        return value(QStringLiteral("SELECT U_PASSWORD FROM USERS WHERE U_KEY_ID=:P1"), {user}).toString();
    }
    // The login dialog of the session, worked as a person does: the user chosen, the
    // password typed, Enter. Whether the user is logged in afterwards.
    bool logsIn(int user, const QString& password)
    {
        // Counts the tries where Enter did not accept the dialog. A login counts as good only with
        // none of them, so a password refused once and accepted later still gives false.
        int rejected = 0;
        onModal([&](QDialog& dialog) {
            auto* form = qobject_cast<TLoginForm*>(&dialog);
            EXPECT_TRUE(form);
            if (!form) return int(QDialog::Rejected);
            QTableView* grid = form->UsersGrid();
            // Moves the current row and asks the form for the key there, so the test needs no
            // knowledge of the grid's columns. When no row fits, the last one stays current, which
            // is why the key is compared again after the loop.
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                grid->setCurrentIndex(grid->model()->index(row, 0));
                if (form->SelectedUserKey() == user) break;
            }
            if (form->SelectedUserKey() != user) return int(QDialog::Rejected);
            form->PasswordEdit()->setText(password);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // sendEvent delivers the key at once and does not take ownership, so the event may
            // live on the stack and the dialog's result is already set on the next line.
            QCoreApplication::sendEvent(form->PasswordEdit(), &enter);
            if (form->result() != QDialog::Accepted) ++rejected;
            return form->result();
        });
        // Answering No ends the login after a wrong password instead of opening the dialog again.
        // The answer goes back to -1 afterwards so that later questions do not get this No.
        messages->answer(core::mrNo);   // "Пароль невірний. Спробувати ще раз?"
        core::SettingsList login;
        // The current user has to be read here, before the administrator is restored below,
        // otherwise the comparison would be with 7.
        const bool in = td1->LoginUser(login) && td1->CurrentUserKey() == user;
        messages->answer(-1);
        // The handler holds references to rejected, user and password, which end with this method,
        // so it must not stay installed.
        onModal({});
        // The test goes on as the administrator.
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
        return in && rejected == 0;
    }
    // The next directory picker chooses key; check, when given, sees the list window first.
    void pick(int key, std::function<void(QDialog&)> check = {})
    {
        // key and check are captured by value because the handler runs after pick has returned.
        onModal([key, check](QDialog& dialog) {
            if (check) check(dialog);
            // The group tree is worked for real: the node is found, the select action triggered,
            // and the dialog's own result returned. For other pickers the key is put straight into
            // D1 and the dialog is reported as accepted, so their grids are not exercised.
            if (auto* groups = qobject_cast<TGrpSelectForm*>(&dialog)) {
                groups->GroupTree()->LocateNode(key, false);
                groups->SelectAction()->trigger();
                return dialog.result();
            }
            D1->SetSelectedKey(key);
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(UserEditor, ANewUserIsNamedAfterTheRowsOfUsersAndGetsItsDefaults)
{
    // One administrator and two groups: three rows of USERS.
    addAccessGroup(910, QStringLiteral("Керівники"));
    addAccessGroup(911, QStringLiteral("Склад"));
    auto form = open(0);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Користувач"));
    // The number is the count of rows already in USERS, groups included: 1 + 2 = 3. The new user
    // has no row yet and does not count itself.
    EXPECT_EQ(edit(*form, "SNameDBEdit")->text(), QStringLiteral("Користувач 3"));
    EXPECT_FALSE(form->findChild<QCheckBox*>(QStringLiteral("AdminDBCheckBox"))->isChecked());
    EXPECT_TRUE(form->findChild<QCheckBox*>(QStringLiteral("PeriodAllDBCheckBox"))->isChecked());
    EXPECT_TRUE(form->findChild<QCheckBox*>(QStringLiteral("MyFirmAllDBCheckBox"))->isChecked());
    EXPECT_EQ(form->findChild<QCheckBox*>(QStringLiteral("PeriodAllDBCheckBox"))->text(), QStringLiteral("Всі \"Періоди\""));
    testsupport::typeText(edit(*form, "LoginDBEdit"), QStringLiteral("oper"));
    save(*form);
    ASSERT_EQ(form->result(), QDialog::Accepted);
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM USERS WHERE U_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), form->Key());
    q->open();
    ASSERT_FALSE(q->isEmpty());
    EXPECT_EQ(q->field(QStringLiteral("U_SNAME")).asString(), QStringLiteral("Користувач 3"));
    EXPECT_EQ(q->field(QStringLiteral("U_LOGIN")).asString(), QStringLiteral("oper"));
    EXPECT_EQ(q->field(QStringLiteral("U_ADMIN")).asInteger(), 0);
    // A ticked box is stored as -1 and an unticked one as 0, so these flags must be compared with
    // -1 and not with 1.
    EXPECT_EQ(q->field(QStringLiteral("U_PERIOD_ALL")).asInteger(), -1);
    EXPECT_EQ(q->field(QStringLiteral("U_MY_FIRM_ALL")).asInteger(), -1);
    EXPECT_TRUE(q->field(QStringLiteral("U_GRP_ID")).isNull());
    // The test types no such name; the save fills this column itself. The last test changes it
    // together with U_CHNG_DDATE to imitate another user's write.
    EXPECT_EQ(q->field(QStringLiteral("U_USERNAME")).asString(), QStringLiteral("Оксана"));
    // No password typed leaves the column empty rather than holding a hash of the empty string.
    EXPECT_TRUE(q->field(QStringLiteral("U_PASSWORD")).asString().isEmpty());
}

// A password is stored one way only: a salted hash, which the editor never shows. What the
// edit holds for it, left as it is, keeps it; typed over, it becomes the new password;
// emptied, the user has none.
TEST_F(UserEditor, ThePasswordIsStoredAsAHashAndNeverShown)
{
    const struct {
        const char* typed;
    } cases[] = {{"abc"}, {""}, {"Пароль 1"}, {"ʼ™ ∑"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The literals hold Cyrillic and other signs beyond Latin-1, so they are read as UTF-8;
        // read as Latin-1 they would become a different password.
        const QString typed = QString::fromUtf8(c.typed);
        auto form = open(0);
        testsupport::typeText(edit(*form, "LoginDBEdit"), QStringLiteral("login%1").arg(++n));
        if (!typed.isEmpty()) testsupport::typeText(edit(*form, "PasswordDBEdit"), typed);
        save(*form);
        ASSERT_EQ(form->result(), QDialog::Accepted);
        const int user = form->Key();
        const QString stored = storedPassword(user);
        // The empty case needs its own branch: every string contains the empty one, so the check
        // that the stored text does not contain the password would fail.
        if (typed.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
        } else {
            EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
            EXPECT_FALSE(stored.contains(typed));
            // The salt makes two hashes of one password differ, so a stored value is checked with
            // the matching function and not by hashing again and comparing texts.
            EXPECT_TRUE(core::UserPasswordMatches(typed, stored));
            EXPECT_FALSE(core::UserPasswordMatches(typed + u'x', stored));
        }

        // Opened: neither the password nor what is stored is in the editor; saved
        // unchanged, the stored text stays as it was and the user logs in with his password.
        auto again = open(user);
        const QString shown = edit(*again, "PasswordDBEdit")->text();
        // The field is empty exactly when the user has no password. Otherwise it shows some text
        // that is neither the password nor the hash, and the form's data set does not hold the
        // hash either.
        EXPECT_EQ(shown.isEmpty(), typed.isEmpty());
        if (!typed.isEmpty()) {
            EXPECT_NE(shown, typed);
            EXPECT_NE(shown, stored);
            EXPECT_NE(again->User()->asString(QStringLiteral("U_PASSWORD")), stored);
        }
        EXPECT_EQ(edit(*again, "PasswordDBEdit")->echoMode(), QLineEdit::Password);
        messages->clear();
        again->reject();
        EXPECT_TRUE(messages->texts().isEmpty()) << "an unchanged user asks nothing";
        auto third = open(user);
        // Another field is changed so that the save has something to write while the password
        // field is left alone.
        testsupport::retypeText(edit(*third, "TelDBEdit"), QStringLiteral("555"));
        save(*third);
        ASSERT_EQ(third->result(), QDialog::Accepted);
        // Exact equality is the point: hashing the same password again would take a new salt and
        // give a different text, even though the login would still work.
        EXPECT_EQ(storedPassword(user), stored);
        EXPECT_TRUE(logsIn(user, typed));
    }

    // A new password typed over the old one, then none at all.
    auto form = open(0);
    testsupport::typeText(edit(*form, "LoginDBEdit"), QStringLiteral("змінний"));
    testsupport::typeText(edit(*form, "PasswordDBEdit"), QStringLiteral("перший"));
    save(*form);
    const int user = form->Key();
    auto changed = open(user);
    testsupport::retypeText(edit(*changed, "PasswordDBEdit"), QStringLiteral("другий"));
    save(*changed);
    ASSERT_EQ(changed->result(), QDialog::Accepted);
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("другий"), storedPassword(user)));
    EXPECT_FALSE(core::UserPasswordMatches(QStringLiteral("перший"), storedPassword(user)));
    auto emptied = open(user);
    testsupport::retypeText(edit(*emptied, "PasswordDBEdit"), QString());
    // An empty string gives retypeText nothing to type, so Backspace is what clears the field.
    testsupport::pressKey(edit(*emptied, "PasswordDBEdit"), Qt::Key_Backspace);
    save(*emptied);
    ASSERT_EQ(emptied->result(), QDialog::Accepted);
    EXPECT_TRUE(storedPassword(user).isEmpty());
    EXPECT_TRUE(logsIn(user, QString()));
}

TEST_F(UserEditor, ASaveTriedAgainAfterAFailureKeepsTheStoredPassword)
{
    addAccessGroup(910, QStringLiteral("Керівники"));
    const struct {
        const char* what;
        const char* table;
        // The save is broken at two places: at the user's own row, and at the membership row in
        // another table.
        const char* when;
    } cases[] = {{"the user row", "USERS", "BEFORE UPDATE"}, {"a membership", "TBL_GRP", "BEFORE INSERT"}};
    int user = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addUser(user, QStringLiteral("Оператор %1").arg(user), 0, QStringLiteral("abc"));
        const QString stored = storedPassword(user);
        auto form = open(user);
        testsupport::retypeText(edit(*form, "TelDBEdit"), QStringLiteral("555-12-12"));
        // The added group gives the save a TBL_GRP insert, without which the second trigger would
        // never fire.
        pick(910);
        ASSERT_TRUE(TD1::ExecuteAction(form->NewGrpAction));
        failOn(QString::fromLatin1(c.table), QString::fromLatin1(c.when));
        messages->clear();
        save(*form);
        EXPECT_TRUE(form->isVisible());
        ASSERT_EQ(messages->texts().size(), 1);
        EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
        EXPECT_NE(edit(*form, "PasswordDBEdit")->text(), QStringLiteral("abc"));
        // After the failure the form must not be left holding the hash, or the next save would
        // take it for a newly typed password and hash it again.
        EXPECT_NE(form->User()->asString(QStringLiteral("U_PASSWORD")), stored);
        EXPECT_EQ(storedPassword(user), stored);

        // The name has to be the one failOn gave its trigger, such as TEST_USERS_REFUSE. The same
        // form is then saved again, so whatever the failure left in it is put to the test.
        exec(QStringLiteral("DROP TRIGGER TEST_%1_REFUSE").arg(QString::fromLatin1(c.table)));
        messages->clear();
        save(*form);
        ASSERT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(storedPassword(user), stored);
        EXPECT_EQ(value(QStringLiteral("SELECT U_TEL FROM USERS WHERE U_KEY_ID=:P1"), {user}).toString(),
                  QStringLiteral("555-12-12"));
        // Exactly one row: the second try must neither lose the group nor add it twice.
        EXPECT_EQ(count(QStringLiteral("TBL_GRP"),
                        QStringLiteral("TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=%1 AND TG_GRP_ID=910").arg(user)),
                  1);
        EXPECT_TRUE(logsIn(user, QStringLiteral("abc")));
        // This login would succeed if the second save had hashed the stored text as though it were
        // a password.
        EXPECT_FALSE(logsIn(user, stored));
        ++user;
    }
}

TEST_F(UserEditor, ACopyGetsRowsOfItsOwnWhileTheSourceKeepsHis)
{
    addAccessGroup(910, QStringLiteral("Керівники"));
    addUser(20, QStringLiteral("Оператор"), 0, QStringLiteral("abc"));
    addMember(20, 910);
    td1->RunWrite([&] {
        // UA_TYPE 0 lists periods and 1 lists own firms, so the user gets period 1 and own firm
        // 101.
        for (const auto& [type, code] : {std::pair{0, 1}, std::pair{1, 101}})
            td1->InsertRecord(QStringLiteral("USER_ACCESS"),
                              {QStringLiteral("UA_USER_ID"), QStringLiteral("UA_TYPE"), QStringLiteral("UA_KEY_CODE")},
                              {20, type, code}, false);
    });
    // Both flags are cleared so that the copy has something to carry over: a plain new user would
    // get -1 in them.
    exec(QStringLiteral("UPDATE USERS SET U_PERIOD_ALL=0, U_MY_FIRM_ALL=0 WHERE U_KEY_ID=20"));
    auto form = open(20, true);
    EXPECT_EQ(edit(*form, "SNameDBEdit")->text(), QStringLiteral("Оператор"));
    EXPECT_NE(edit(*form, "PasswordDBEdit")->text(), QStringLiteral("abc"));
    EXPECT_EQ(form->Groups()->recordCount(), 1);
    EXPECT_EQ(form->Periods()->asString(QStringLiteral("PD_SNAME")), QStringLiteral("2025"));
    EXPECT_EQ(form->MyFirms()->recordCount(), 1);
    save(*form);
    ASSERT_EQ(form->result(), QDialog::Accepted);
    const int copy = form->Key();
    ASSERT_NE(copy, 20);
    // The copy logs in with the source's password, never shown.
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("abc"), storedPassword(copy)));
    // One row for each of the two users shows that the rows were duplicated, neither moved to the
    // copy nor added twice to the source.
    for (int user : {20, copy}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=%1 AND "
                                                                  "TG_GRP_ID=910").arg(user)),
                  1);
        EXPECT_EQ(count(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_USER_ID=%1 AND UA_TYPE=0 AND UA_KEY_CODE=1").arg(user)), 1);
        EXPECT_EQ(count(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_USER_ID=%1 AND UA_TYPE=1 AND UA_KEY_CODE=101").arg(user)), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT U_PERIOD_ALL FROM USERS WHERE U_KEY_ID=:P1"), {user}).toInt(), 0);
    }
    // The texts are identical, salt included, so the copy takes the hash as it stands.
    EXPECT_EQ(storedPassword(copy), storedPassword(20));
    // The copy's login reads its limits: only the listed period and own firm.
    td1->LoadUserRights(copy);
    // The list has a comma at both ends, so a code looked for as ",1," is not found inside 11.
    EXPECT_EQ(td1->AllowedPeriods(), QStringLiteral(",1,"));
    EXPECT_EQ(td1->AllowedMyFirms(), QStringLiteral(",101,"));
}

TEST_F(UserEditor, GroupsPeriodsAndOwnFirmsAreAddedOnceAndRemoved)
{
    addAccessGroup(910, QStringLiteral("Керівники"));
    addUser(20, QStringLiteral("Оператор"));
    auto form = open(20);
    struct Case {
        const char* what;
        QAction* add;
        QAction* remove;
        data::MemDataSet* rows;
        int key;
        const char* refusal;
    };
    // The order matters: the period case leaves the periods list standing on period 2, and the own
    // firm picker of the last case is expected to be limited to it.
    const Case cases[] = {
        {"group", form->NewGrpAction, form->DeleteGrpAction, form->Groups(), 910, "Така група вже є!"},
        {"period", form->PeriodAddAction, form->PeriodDeleteAction, form->Periods(), 2,
         "Такий період вже присутній у списку!"},
        {"own firm", form->MyFirmAddAction, form->MyFirmDeleteAction, form->MyFirms(), 201,
         "Така наша фірма вже присутня у списку!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        // Starts true because only the own firms picker changes it; the group and period cases
        // leave it as it is.
        bool ownFirmsOfPeriod2 = true;
        pick(c.key, [&](QDialog& dialog) {
            // Own firms are chosen among those of the period the periods list stands on.
            if (auto* list = dynamic_cast<directories::TDirectoryListForm*>(&dialog);
                list && list->Table() == QLatin1String("MY_FIRM"))
                ownFirmsOfPeriod2 = list->Settings().value(QStringLiteral("PD_KEY_ID")) == QLatin1String("2");
        });
        ASSERT_TRUE(TD1::ExecuteAction(c.add));
        EXPECT_TRUE(ownFirmsOfPeriod2);
        ASSERT_EQ(c.rows->recordCount(), 1);
        EXPECT_TRUE(messages->texts().isEmpty());
        pick(c.key);
        // ExecuteAction returns true for a refused duplicate as well, so the refusal is seen only
        // in the message and in the count staying at 1.
        ASSERT_TRUE(TD1::ExecuteAction(c.add));
        EXPECT_EQ(c.rows->recordCount(), 1);
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.refusal)});
    }
    EXPECT_EQ(form->Periods()->asString(QStringLiteral("PD_SNAME")), QStringLiteral("2026"));
    EXPECT_EQ(form->MyFirms()->asString(QStringLiteral("M_SNAME")),
              value(QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_KEY_ID=201")).toString());
    save(*form);
    ASSERT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=20")), 1);
    EXPECT_EQ(count(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_USER_ID=20 AND UA_TYPE=0 AND UA_KEY_CODE=2")), 1);
    EXPECT_EQ(count(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_USER_ID=20 AND UA_TYPE=1 AND UA_KEY_CODE=201")), 1);

    // Each removed again: its row goes from the database.
    auto again = open(20);
    // The editor is opened anew, so the rows removed here were read from the database and not
    // added in the same editor.
    for (QAction* remove : {again->DeleteGrpAction, again->PeriodDeleteAction, again->MyFirmDeleteAction})
        ASSERT_TRUE(TD1::ExecuteAction(remove));
    save(*again);
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='USERS' AND TG_MASTER_ID=20")), 0);
    EXPECT_EQ(count(QStringLiteral("USER_ACCESS"), QStringLiteral("UA_USER_ID=20")), 0);
}

TEST_F(UserEditor, NameAndLoginAreRequiredAndARefusedSaveKeepsWhatWasTyped)
{
    const struct {
        const char* name;
        const char* login;
        // The name is checked before the login: with both empty, the focus goes to the name.
        const char* focused;
    } cases[] = {{"", "", "SNameDBEdit"}, {"", "oper", "SNameDBEdit"}, {"Оператор", "", "LoginDBEdit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        auto form = open(0);
        testsupport::retypeText(edit(*form, "SNameDBEdit"), QString::fromUtf8(c.name));
        // A new user comes with a name already filled in, so an empty name has to be made by
        // deleting it.
        if (!*c.name) testsupport::pressKey(edit(*form, "SNameDBEdit"), Qt::Key_Backspace);
        if (*c.login) testsupport::typeText(edit(*form, "LoginDBEdit"), QString::fromUtf8(c.login));
        messages->clear();
        save(*form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(messages->texts().isEmpty());
        // The refusal shows no message, only the focus on the missing field. focusWidget() gives
        // the form's own focus child, so the check does not depend on the window being active.
        EXPECT_EQ(form->focusWidget(), edit(*form, c.focused));
        EXPECT_EQ(count(QStringLiteral("USERS")), 1);
    }

    // Changed by another user meanwhile and not overwritten: the editor stays as typed.
    addUser(20, QStringLiteral("Оператор"), 0, QStringLiteral("abc"));
    auto form = open(20);
    testsupport::retypeText(edit(*form, "SNameDBEdit"), QStringLiteral("Касир"));
    testsupport::retypeText(edit(*form, "PasswordDBEdit"), QStringLiteral("xyz"));
    // This runs after the editor has read the row, so the editor's copy is out of date. The change
    // is dated a day ahead to be later than what was read, however fast the test runs.
    exec(QStringLiteral("UPDATE USERS SET U_USERNAME='Петро', U_CHNG_DDATE=DATEADD(1 DAY TO CURRENT_TIMESTAMP) "
                        "WHERE U_KEY_ID=20"));
    messages->clear();
    messages->answer(core::mrNo);
    save(*form);
    messages->answer(-1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(edit(*form, "SNameDBEdit")->text(), QStringLiteral("Касир"));
    // The typed password itself must survive the refusal; if its hash were left here, the save
    // below would hash that instead of xyz.
    EXPECT_EQ(edit(*form, "PasswordDBEdit")->text(), QStringLiteral("xyz"));
    EXPECT_EQ(value(QStringLiteral("SELECT U_SNAME FROM USERS WHERE U_KEY_ID=20")).toString(), QStringLiteral("Оператор"));
    // The conflict is still there on the second save, and Yes now overwrites the other user's
    // change.
    messages->answer(core::mrYes);
    save(*form);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("xyz"), storedPassword(20)));
}

} // namespace userstest
