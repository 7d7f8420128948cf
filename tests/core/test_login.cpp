// Login on a new main database (sql/ved.sql, ved_bank.sql and ved_ini.sql): the login
// dialog, the rights strings of the user's groups, the allowed periods and own firms,
// the user journal and the other-responsible prompt.
#include "core/session/LoginForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/PasswordHash.h"
#include "core/settings/Scrambler.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <functional>
#include <gtest/gtest.h>

namespace {

// These tests run the login against a real new database, with a function standing in for the user
// at each modal dialog or password prompt. The fixture writes users, groups and rights rows;
// driveLogin says what to do in the dialog, and LoginUser then opens it and loads the rights,
// periods and firms that the tests read from td1. ConfirmOtherResponsible takes its current user
// from a SettingsList, so it can be tested without a login. Installed dialog runners and prompt
// answerers stay in force until replaced or cleared, so each must be set before the call that
// needs it.
const QString kLoginTestSetting = QStringLiteral("Настройки: попереджати про іншого відповідального");

// Holds what the tests share: the administrator's key, a count of dialogs shown and helpers that
// write rows straight to the tables. Rows written by the helpers are not in the open users lookup
// until reopenUsers or a new reading of it.
class LoginTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        testsupport::SessionTest::SetUp();
        // Set before anything else runs and taken back in TearDown, so that it never points to a
        // session that is gone.
        D1 = td1.get();
        db::ScriptRunner runner(td1->Database());
        for (const char* script : {"ved_bank.sql", "ved_ini.sql"}) {
            // Script errors come back as a list, so each one is reported with its script and line
            // and the rest still runs.
            const auto errors = runner.runFile(testsupport::sqlDir() + u'/' + QLatin1String(script));
            for (const auto& e : errors) ADD_FAILURE() << script << " line " << e.line << ": " << e.message.toStdString();
        }
        // Comes after the scripts, so the lookups are opened on tables that are already filled.
        td1->OpenLookupQueries();
        // Stays 0 if the scripts made no administrator; the first test asserts that it isn't.
        admin = td1->SelectValue(QStringLiteral("SELECT FIRST 1 U_KEY_ID FROM USERS WHERE U_ADMIN = -1"), {}, {},
                                 QStringLiteral("U_KEY_ID"), QMetaType::Int)
                    .toInt();
    }
    void TearDown() override
    {
        // The runner made by driveLogin holds a pointer to this fixture, so it must go before the
        // fixture does.
        core::setModalRunner({});
        D1 = nullptr;
        testsupport::SessionTest::TearDown();
    }

    // An empty password stays empty in the table, as HashUserPassword gives an empty string for
    // it. For periodAll and firmAll, -1 means all and 0 means only those listed in USER_ACCESS.
    int addUser(const QString& name, const QString& password, bool admin = false, int periodAll = 0, int firmAll = 0)
    {
        return addStoredUser(name, core::HashUserPassword(password), admin, periodAll, firmAll);
    }
    // A user whose password an earlier version stored, scrambled.
    int addOldUser(const QString& name, const QString& password)
    {
        return addStoredUser(name, core::ScrambleToHex(password, core::UserPasswordKey));
    }
    // Stores the password text exactly as given, so the caller chooses its form. The login is the
    // name in lower case: "Марія" gets "марія". Returns the new user's key.
    int addStoredUser(const QString& name, const QString& stored, bool admin = false, int periodAll = 0, int firmAll = 0)
    {
        const int key = td1->GetGeneratorValue(QStringLiteral("USERS_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_LOGIN"),
                           QStringLiteral("U_PASSWORD"), QStringLiteral("U_ADMIN"), QStringLiteral("U_PERIOD_ALL"),
                           QStringLiteral("U_MY_FIRM_ALL")},
                          {key, name, name.toLower(), stored, admin ? -1 : 0, periodAll, firmAll}, true);
        return key;
    }
    // Reads the table itself and not the users lookup, so it shows what was really written.
    QString storedPassword(int user)
    {
        return td1->SelectValue(QStringLiteral("SELECT U_PASSWORD FROM USERS WHERE U_KEY_ID = :U"), {QStringLiteral("U")},
                                {user}, QStringLiteral("U_PASSWORD"), QMetaType::QString)
            .toString();
    }
    // A group with its rights row; the user (when given) becomes a member.
    int addGroup(int user, const QString& read, const QString& write = QString())
    {
        const int group = td1->GetGeneratorValue(QStringLiteral("GRP_KEY_GEN"), true);
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID")},
                          {group, QStringLiteral("Група %1").arg(group), QStringLiteral("USERS"), 0}, true);
        // The rights of a group are also kept in USERS, in a row that has U_GRP_ID and is given no
        // name or login.
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_GRP_ID"), QStringLiteral("U_READ_ACCESS"), QStringLiteral("U_WRITE_ACCESS")},
                          {group, read, write}, true);
        if (user) addMember(user, group);
        return group;
    }
    // Membership is a row of its own, so one user can be in several groups and one group can have
    // several users.
    void addMember(int user, int group)
    {
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), user, group}, true);
    }
    void reopenUsers() { td1->RefreshDataSet(*td1->LookupDataSet(QStringLiteral("UsersDS"))); }

    // Works the login dialog: choose the user, type the password, press Enter in it;
    // after that, more steps may follow. Returns the dialog's result.
    void driveLogin(int user, const QString& password, std::function<void(TLoginForm&)> more = {})
    {
        // The arguments are captured by copy because the function outlives this call.
        core::setModalRunner([=, this](QDialog& dialog) {
            auto* form = qobject_cast<TLoginForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "not the login dialog";
                return 0;
            }
            ++dialogs;
            dialogTitle = form->windowTitle();
            if (user) {
                QTableView* grid = form->UsersGrid();
                // Tries the rows one after another until the form reports the wanted key. If the
                // user isn't listed, the last row stays chosen and the login goes on with it.
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                    grid->setCurrentIndex(grid->model()->index(row, 0));
                    if (form->SelectedUserKey() == user) break;
                }
            }
            // The focus is put on the grid first, so that a test can tell whether a wrong password
            // brought it back to the password field.
            form->UsersGrid()->setFocus();
            form->PasswordEdit()->setText(password);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // sendEvent returns only after the key was handled, message boxes included, so the
            // extra steps below see the outcome of this attempt.
            QCoreApplication::sendEvent(form->PasswordEdit(), &enter);
            if (more) more(*form);
            // Zero here means that the dialog was neither accepted nor left in another way with a
            // result.
            return form->result();
        });
    }
    // Counts all the user's journal rows, whether the session is closed or still open.
    int logRows(int user)
    {
        return td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM USER_LOG WHERE UL_USER_ID = :U"),
                                {QStringLiteral("U")}, {user}, QStringLiteral("N"), QMetaType::Int)
            .toInt();
    }

    int admin = 0;
    // Counts the dialogs opened, which lets a test prove that none was.
    int dialogs = 0;
    QString dialogTitle;
    core::SettingsList settings;
};

TEST_F(LoginTest, FirstLoginOfANewDatabaseIsTheAdministratorWithAnEmptyPassword)
{
    ASSERT_NE(admin, 0);
    EXPECT_EQ(td1->LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {admin},
                               QStringLiteral("U_SNAME"), false),
              QStringLiteral("Адміністратор"));
    // Only the administrator is listed: the dialog opens on him.
    QStringList listed;
    // With user 0 no row is picked, so the login succeeds only if the dialog itself starts on the
    // administrator.
    driveLogin(0, QString(), [&](TLoginForm& form) {
        const QAbstractItemModel* model = form.UsersGrid()->model();
        // The column heading goes into the list before the names, so the expected list has two
        // entries for one user.
        listed << model->headerData(0, Qt::Horizontal).toString();
        for (int row = 0; row < model->rowCount(); ++row) listed << model->index(row, 0).data().toString();
    });
    ASSERT_TRUE(td1->LoginUser(settings)) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(dialogTitle, QStringLiteral("Вхід до програми"));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Користувач"), QStringLiteral("Адміністратор")}));
    EXPECT_EQ(td1->CurrentUserKey(), admin);
    // Each rights string is just this mark, as the administrator belongs to no group yet.
    for (const QString& r : td1->SessionRights()) EXPECT_EQ(r, QStringLiteral("'U_ADMIN'"));
    EXPECT_EQ(td1->AllowedPeriods(), QStringLiteral("-1"));
    EXPECT_EQ(td1->AllowedMyFirms(), QStringLiteral("-1"));
    // With "-1" a key is allowed without being looked for: no period 12345 was made here.
    EXPECT_TRUE(td1->IsPeriodAllowed(QStringLiteral("12345")));
    EXPECT_TRUE(td1->IsMyFirmAllowed(QStringLiteral("1")));
    // The mask asks for thirteen bits in one call, and all must be granted. One of the codes is
    // Cyrillic, hence fromUtf8.
    for (const char* code : {"MY_FIRM", "USER_LOG", "Стерті документи"})
        EXPECT_TRUE(td1->CheckActionRight(QString::fromUtf8(code), 1, 0x1FFF)) << code;
    EXPECT_TRUE(td1->IsAdmin(admin, false));
    EXPECT_EQ(logRows(admin), 1);
    EXPECT_NE(td1->SessionLogKey(), 0);
    EXPECT_TRUE(messages->messages().isEmpty());
}

// The login window lists the users as they are when it opens, not as they were at the
// program's start: one added since (in this session or by another program) is there at
// "Змінити користувача" and logs in, one removed since is gone.
TEST_F(LoginTest, TheLoginListIsReadAnewEachTimeItOpens)
{
    const int early = addUser(QStringLiteral("Богдан"), QString());
    // Brings the lookup up to date with the first user. It is not called again below, so that the
    // later changes can reach the dialog only through its own reading.
    reopenUsers();
    // The returned function keeps a reference to `names`, which must live as long as the runner is
    // used. It clears the list first, so each login leaves only its own names.
    const auto listed = [&](QStringList& names) {
        return [&names](TLoginForm& form) {
            const QAbstractItemModel* model = form.UsersGrid()->model();
            names.clear();
            for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        };
    };
    QStringList names;
    driveLogin(admin, QString(), listed(names));
    ASSERT_TRUE(td1->LoginUser(settings));
    EXPECT_TRUE(names.contains(QStringLiteral("Богдан")));
    EXPECT_FALSE(names.contains(QStringLiteral("Марта")));

    // Added by another program of the database, and another one removed there.
    db::Database other;
    // The same parameters open the same database, but over a separate connection that td1 knows
    // nothing of.
    other.setParams(td1->Database().params());
    other.open();
    {
        db::Transaction tr(other, db::Transaction::writeParams());
        tr.start();
        other.executeImmediate(tr, QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_LOGIN, U_PASSWORD, U_ADMIN, "
                                                  "U_PERIOD_ALL, U_MY_FIRM_ALL) VALUES (GEN_ID(USERS_KEY_GEN, 1), "
                                                  "'Марта', 'марта', '', 0, -1, -1)"));
        other.executeImmediate(tr, QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=%1").arg(early));
        // Until this commit the other connection's insert and delete would not be visible to td1.
        tr.commit();
    }
    other.close();
    // The key was drawn by the generator inside the SQL text, so it has to be looked up by name.
    const int marta = td1->SelectValue(QStringLiteral("SELECT U_KEY_ID FROM USERS WHERE U_SNAME='Марта'"), {}, {},
                                       QStringLiteral("U_KEY_ID"), QMetaType::Int)
                          .toInt();
    ASSERT_GT(marta, 0);
    driveLogin(marta, QString(), listed(names));
    ASSERT_TRUE(td1->LoginUser(settings)) << messages->texts().join(u'\n').toStdString();
    // Marta is there and Bohdan is gone although reopenUsers was not called after the change.
    EXPECT_TRUE(names.contains(QStringLiteral("Марта"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Богдан"))) << names.join(u'|').toStdString();
    EXPECT_EQ(td1->CurrentUserKey(), marta);
}

TEST_F(LoginTest, WrongPasswordAsksAgainOrCancels)
{
    const int user = addUser(QStringLiteral("Марія"), QStringLiteral("таємниця"));
    reopenUsers();

    // "Yes": the dialog stays with the focus back on the password; the right one then logs in.
    messages->answer(core::mrYes);
    // The first attempt uses the wrong password; the steps given here run after the message was
    // answered, with the dialog still open.
    driveLogin(user, QStringLiteral("не те"), [&](TLoginForm& form) {
        // Result 0 together with a visible form means that the dialog is still waiting for the
        // user.
        EXPECT_EQ(form.result(), 0);
        EXPECT_FALSE(form.isHidden());
        EXPECT_EQ(form.focusWidget(), form.PasswordEdit());
        EXPECT_EQ(form.LoginDBEdit()->text(), QStringLiteral("марія"));
        form.PasswordEdit()->setText(QStringLiteral("таємниця"));
        // The password has eight letters, so eight asterisks are expected.
        EXPECT_EQ(form.PasswordEdit()->displayText(), QStringLiteral("********")) << "the password shows as asterisks";
        // Logs in through the action this time, where the first attempt used the Enter key.
        TD1::ExecuteAction(form.LoginUserAction());
    });
    ASSERT_TRUE(td1->LoginUser(settings));
    // One message in all: the second, right attempt added none.
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(messages->messages().at(0).text, QStringLiteral("Пароль невірний. Спробувати ще раз?"));
    EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Error);
    EXPECT_EQ(messages->messages().at(0).buttons, core::mbYesNo);
    EXPECT_EQ(td1->CurrentUserKey(), user);
    const QStringList rightsBefore = td1->SessionRights();

    // "No": the change of user is cancelled; the previous user and his rights stay, the
    // users list is back on him and no session row is written.
    messages->clear();
    messages->answer(core::mrNo);
    // The administrator's password is empty, so "x" is wrong for him. Choosing him also moves the
    // users list away from the present user.
    driveLogin(admin, QStringLiteral("x"));
    EXPECT_FALSE(td1->LoginUser(settings));
    EXPECT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(td1->CurrentUserKey(), user);
    EXPECT_EQ(td1->SessionRights(), rightsBefore);
    // The list must be moved back, or code that reads the user from it would see the administrator
    // while the session belongs to another.
    EXPECT_EQ(td1->LookupDataSet(QStringLiteral("UsersDS"))->field(QStringLiteral("U_KEY_ID")).asInteger(), user);
    // The administrator never got in during this test, so a single row here would come from the
    // cancelled attempt.
    EXPECT_EQ(logRows(admin), 0);
}

TEST_F(LoginTest, APasswordWithACharacterOutsideTheCodePageMatchesNoStoredOne)
{
    // "??" is what a stand-in for the two halves of "😀" would have scrambled to.
    const int user = addOldUser(QStringLiteral("Оксана"), QStringLiteral("??"));
    reopenUsers();
    messages->answer(core::mrNo);
    // The emoji is one character to the eye but two UTF-16 units, so replacing each unit with "?"
    // would give exactly the stored password.
    driveLogin(user, QStringLiteral("😀"));
    EXPECT_FALSE(td1->LoginUser(settings));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Пароль невірний. Спробувати ще раз?")});

    // A second user is made the current one, because the prompt is not shown to the responsible
    // user himself.
    const int clerk = addUser(QStringLiteral("Іван"), QString());
    core::SettingsList s;
    s.setValue(QStringLiteral("U_KEY_ID"), QString::number(clerk));
    s.setValue(kLoginTestSetting, QStringLiteral("-1"));
    for (const char* typed : {"😀", "日?"}) {
        SCOPED_TRACE(typed);
        core::setQueryAnswerer([&](const QString&, const QString&, QString& value) {
            value = QString::fromUtf8(typed);
            return true;
        });
        EXPECT_THROW(td1->ConfirmOtherResponsible(user, s), AbortError);
    }
    // The answerer refers to variables of the loop, so it must not stay installed after it.
    core::setQueryAnswerer({});
}

// The stored form: a salted hash (two of one password differ), checked against what is
// typed; an old scrambled value still checked; anything else matches no password.
TEST(PasswordHash, StoredOneWayAndChecked)
{
    const QString a = core::HashUserPassword(QStringLiteral("Київ 2026"));
    const QString b = core::HashUserPassword(QStringLiteral("Київ 2026"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("$argon2id$"))) << a.toStdString();
    EXPECT_NE(a, b);
    // Near misses: a changed capital, one character short, nothing typed, and a trailing space.
    // The space counts, so what is typed is not trimmed.
    const struct {
        const char* typed;
        bool matches;
    } cases[] = {{"Київ 2026", true}, {"київ 2026", false}, {"Київ 202", false}, {"", false}, {"Київ 2026 ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(core::UserPasswordMatches(QString::fromUtf8(c.typed), a), c.matches);
        // Both hashes give the same answers although their texts differ, so the salt is read from
        // the stored value.
        EXPECT_EQ(core::UserPasswordMatches(QString::fromUtf8(c.typed), b), c.matches);
    }
    // An empty password is not hashed. An empty stored value is matched by an empty entry and by
    // nothing else tried here.
    EXPECT_TRUE(core::HashUserPassword(QString()).isEmpty());
    EXPECT_TRUE(core::UserPasswordMatches(QString(), QString()));
    EXPECT_FALSE(core::UserPasswordMatches(QStringLiteral("x"), QString()));

    const QString old = core::ScrambleToHex(QStringLiteral("таємниця"), core::UserPasswordKey);
    EXPECT_TRUE(core::IsOldUserPassword(old));
    EXPECT_FALSE(core::IsOldUserPassword(a));
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("таємниця"), old));
    // The conversion needs no typed password, because the scrambled form can be turned back into
    // its text.
    const QString converted = core::ConvertOldUserPassword(old);
    EXPECT_TRUE(converted.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("таємниця"), converted));
    // A value that is already a hash is returned unchanged, so converting twice does no harm.
    EXPECT_EQ(core::ConvertOldUserPassword(a), a);
    // Each value is typed as its own password. None matches, so a stored text of an unknown form
    // is never compared as plain text, and a damaged hash is a mismatch and not an error.
    for (const char* stored : {"not a password", "$argon2id$broken", "ABC"})
        EXPECT_FALSE(core::UserPasswordMatches(QString::fromLatin1(stored), QString::fromLatin1(stored))) << stored;
}

// Passwords an earlier version stored scrambled: the database's upgrade at the start
// stores them as hashes, which their users log in with; one written the old way later is
// converted at its user's login; an empty one stays empty.
TEST_F(LoginTest, OldScrambledPasswordsAreStoredAsHashes)
{
    const int maria = addOldUser(QStringLiteral("Марія"), QStringLiteral("таємниця"));
    // The apostrophe would break SQL text put together without quoting, so it checks that the
    // value survives being stored and read.
    const int petro = addOldUser(QStringLiteral("Петро"), QStringLiteral("ключ'1"));
    const int hanna = addUser(QStringLiteral("Ганна"), QString());
    // Kept so that the old form can be written back after the upgrade.
    const QString oldMaria = storedPassword(maria);
    td1->UpgradeUserPasswords();
    for (const auto& [user, password] : {std::pair{maria, QStringLiteral("таємниця")}, std::pair{petro, QStringLiteral("ключ'1")}}) {
        const QString stored = storedPassword(user);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
        EXPECT_TRUE(core::UserPasswordMatches(password, stored));
        EXPECT_FALSE(core::UserPasswordMatches(QStringLiteral("інший"), stored));
    }
    EXPECT_TRUE(storedPassword(hanna).isEmpty());
    const QString converted = storedPassword(maria);
    // A hash of the same password made anew would have another salt and so another text; equal
    // texts prove that the second run left the row alone.
    td1->UpgradeUserPasswords();
    EXPECT_EQ(storedPassword(maria), converted) << "a hash is not converted again";

    // Written the old way after the start: the login lets her in and stores the hash.
    td1->UpdateRecord(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {maria}, {QStringLiteral("U_PASSWORD")},
                      {oldMaria}, true, false);
    reopenUsers();
    // She types the same password as ever: the scrambled value is checked first and replaced
    // during the login.
    driveLogin(maria, QStringLiteral("таємниця"));
    ASSERT_TRUE(td1->LoginUser(settings)) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(td1->CurrentUserKey(), maria);
    EXPECT_TRUE(storedPassword(maria).startsWith(QStringLiteral("$argon2id$")));
    EXPECT_TRUE(core::UserPasswordMatches(QStringLiteral("таємниця"), storedPassword(maria)));

    // The other-responsible prompt checks the hash.
    core::SettingsList s;
    // Hanna is the current user and Petro the responsible one, so the password asked for is his.
    s.setValue(QStringLiteral("U_KEY_ID"), QString::number(hanna));
    s.setValue(kLoginTestSetting, QStringLiteral("-1"));
    for (const auto& [typed, confirmed] : {std::pair{"ключ'1", true}, std::pair{"ключ", false}}) {
        core::setQueryAnswerer([&](const QString&, const QString&, QString& value) {
            value = QString::fromUtf8(typed);
            return true;
        });
        // A refusal arrives as AbortError and leaves this false, so one flag covers both outcomes.
        bool got = false;
        try {
            got = td1->ConfirmOtherResponsible(petro, s);
        } catch (const AbortError&) {
        }
        EXPECT_EQ(got, confirmed) << typed;
    }
    core::setQueryAnswerer({});
}

TEST_F(LoginTest, DialogClosedOrProgramEndingLogsNobodyIn)
{
    // Escape makes a QDialog reject itself, and its result is then 0.
    core::setModalRunner([](QDialog& dialog) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &esc);
        return dialog.result();
    });
    EXPECT_FALSE(td1->LoginUser(settings));
    EXPECT_EQ(td1->CurrentUserKey(), 0);

    // A termination already requested ends the login without showing the dialog.
    driveLogin(admin, QString());
    // The runner is ready to log the administrator in with his right, empty password, so the login
    // can fail only because of the request to end.
    TVedApplication::Terminate();
    EXPECT_FALSE(td1->LoginUser(settings));
    // The request is kept for the whole program and would end the logins of later tests too.
    TVedApplication::ResetTerminated();
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(logRows(admin), 0);

    // Without a connection the login action stays off.
    db::Query* users = td1->LookupDataSet(QStringLiteral("UsersDS"));
    // The form is built directly on the users lookup, without LoginUser, so that its action can be
    // tried alone.
    TLoginForm form(*users);
    EXPECT_TRUE(form.LoginUserAction()->isEnabled());
    td1->CloseConnection();
    // The action was enabled a moment ago; with the connection closed it no longer runs, and the
    // dialog gets no result.
    EXPECT_FALSE(TD1::ExecuteAction(form.LoginUserAction()));
    EXPECT_EQ(form.result(), 0);
}

TEST_F(LoginTest, RightsStringsJoinTheUsersGroups)
{
    const int user = addUser(QStringLiteral("Петро"), QString());
    addGroup(user, QStringLiteral("'SCHET-1'"), QStringLiteral("'SCHET-1'"));
    // One group's string may hold several rights written one after another. This one grants TOVAR
    // with -1 and denies SCHET with 0, against the grant in the first group.
    addGroup(user, QStringLiteral("'TOVAR-1''SCHET0'"));
    addGroup(0, QStringLiteral("'FIRM-1'"));   // not his group
    const QString read = td1->GetUserRights(QStringLiteral("U_READ_ACCESS"), user);
    // The groups' values are joined with a comma, and their order is not fixed, so both orders are
    // accepted.
    EXPECT_TRUE(read == QStringLiteral("'SCHET-1','TOVAR-1''SCHET0'") ||
                read == QStringLiteral("'TOVAR-1''SCHET0','SCHET-1'"))
        << read.toStdString();
    // Equal values of two groups count once; a group without a value adds nothing.
    addGroup(user, QStringLiteral("'SCHET-1'"));
    addGroup(user, QString());
    const QString joined = td1->GetUserRights(QStringLiteral("U_READ_ACCESS"), user);
    EXPECT_EQ(joined.count(QStringLiteral("'SCHET-1'")), 1);
    // Comparing lengths catches what the count can't: an extra comma left by the repeated value or
    // by the empty group.
    EXPECT_EQ(joined.size(), read.size()) << joined.toStdString();

    const int lonely = addUser(QStringLiteral("Без груп"), QString());
    const int boss = addUser(QStringLiteral("Шеф"), QString(), true);
    // A user without groups has an empty string, while an administrator without groups still has
    // his mark.
    EXPECT_EQ(td1->GetUserRights(QStringLiteral("U_READ_ACCESS"), lonely), QString());
    EXPECT_EQ(td1->GetUserRights(QStringLiteral("U_READ_ACCESS"), boss), QStringLiteral("'U_ADMIN'"));

    // After the login the session's checks follow the joined strings: SCHET granted in one
    // group and denied in another is denied.
    reopenUsers();
    driveLogin(user, QString());
    ASSERT_TRUE(td1->LoginUser(settings));
    // TOVAR is granted by one group and denied by none.
    EXPECT_TRUE(td1->HasReadRight(QStringLiteral("TOVAR")));
    // The joined string holds both SCHET-1 and SCHET0, and the denial wins whichever comes first.
    EXPECT_FALSE(td1->HasReadRight(QStringLiteral("SCHET")));
    // The FIRM right belongs to a group he is not in, so it must not reach his string.
    EXPECT_FALSE(td1->HasReadRight(QStringLiteral("FIRM")));
    EXPECT_FALSE(td1->CheckActionRight(QStringLiteral("SCHET"), 1, core::akSave));
    EXPECT_FALSE(td1->IsAdmin(user, false));
}

// The login reads every rights column of the user's groups at once: each string is the one
// its column gives alone, for a member of several groups and for an administrator.
TEST_F(LoginTest, SessionRightsAreEachColumnsRightsString)
{
    const int user = addUser(QStringLiteral("Марія"), QString());
    const int boss = addUser(QStringLiteral("Директор"), QString(), true);
    const QStringList& columns = core::RightColumns();
    // Both users join both groups, so the only difference between them is the administrator flag.
    for (int n = 1; n <= 2; ++n) {
        const int group = addGroup(user, QString());
        addMember(boss, group);
        // Each value names its column and group: column 0 of group 2 gets 'C0G2-1''SHARED0'. A
        // string that ended up under the wrong column would therefore be seen.
        for (int i = 0; i < columns.size(); ++i)
            td1->ExecSqlParams(QStringLiteral("UPDATE USERS SET %1 = :V WHERE U_GRP_ID = :G").arg(columns[i]),
                               {QStringLiteral("V"), QStringLiteral("G")},
                               {QStringLiteral("'C%1G%2-1''SHARED0'").arg(i).arg(n), group}, true);
    }
    for (const int who : {user, boss}) {
        td1->LoadUserRights(who);
        // The strings are matched to the columns by index, so the sizes must agree before the loop
        // reads them.
        ASSERT_EQ(td1->SessionRights().size(), columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            // The one-column call is the measure for the joint reading that LoadUserRights does.
            const QString alone = td1->GetUserRights(columns[i], who);
            EXPECT_EQ(td1->SessionRights().at(i), alone) << columns[i].toStdString();
            EXPECT_TRUE(alone.contains(QStringLiteral("'C%1G2-1'").arg(i))) << alone.toStdString();
            // The administrator's mark comes after the rights of his groups and does not replace
            // them.
            EXPECT_EQ(alone.endsWith(QStringLiteral("'U_ADMIN'")), who == boss) << alone.toStdString();
        }
    }
}

TEST_F(LoginTest, AllowedPeriodsAndOwnFirms)
{
    // All periods are open to this user but not all firms, which shows that the two flags work
    // apart from each other.
    const int all = addUser(QStringLiteral("Усі"), QString(), false, -1, 0);
    const int limited = addUser(QStringLiteral("Обмежений"), QString(), false, 0, 0);
    const int none = addUser(QStringLiteral("Ніде"), QString(), false, 0, 0);
    // Both users get the same rows. Type 0 lists periods and type 1 own firms; key 7 is in both, 9
    // only among periods and 30 only among firms, so a mix-up of the types would show.
    for (int u : {all, limited})
        for (auto [type, key] : {std::pair{0, 7}, std::pair{0, 9}, std::pair{1, 7}, std::pair{1, 30}})
            td1->InsertRecord(QStringLiteral("USER_ACCESS"),
                              {QStringLiteral("UA_USER_ID"), QStringLiteral("UA_TYPE"), QStringLiteral("UA_KEY_CODE")},
                              {u, type, key}, true);

    td1->LoadUserRights(all);
    // The flag outweighs the listed periods 7 and 9, which do not appear.
    EXPECT_EQ(td1->AllowedPeriods(), QStringLiteral("-1"));
    EXPECT_EQ(td1->AllowedMyFirms(), QStringLiteral(",7,30,"));
    EXPECT_TRUE(td1->IsPeriodAllowed(QStringLiteral("1")));
    // The list contains 30, so a search for "3" without the commas around it would wrongly find
    // it.
    EXPECT_FALSE(td1->IsMyFirmAllowed(QStringLiteral("3")));

    td1->LoadUserRights(limited);
    EXPECT_EQ(td1->AllowedPeriods(), QStringLiteral(",7,9,"));
    EXPECT_TRUE(td1->IsPeriodAllowed(QStringLiteral("9")));
    // 7 and 9 are both allowed, but 79 is a key of its own and must be matched whole.
    EXPECT_FALSE(td1->IsPeriodAllowed(QStringLiteral("79")));
    EXPECT_FALSE(td1->IsPeriodAllowed(QStringLiteral("30")));
    EXPECT_TRUE(td1->IsMyFirmAllowed(QStringLiteral("30")));
    EXPECT_FALSE(td1->IsMyFirmAllowed(QStringLiteral("9")));

    td1->LoadUserRights(none);
    // With no rows the list is two commas and not an empty string.
    EXPECT_EQ(td1->AllowedPeriods(), QStringLiteral(",,"));
    EXPECT_FALSE(td1->IsPeriodAllowed(QStringLiteral("7")));
    // An empty key set between commas would be found in ",,", so it has to be refused separately.
    EXPECT_FALSE(td1->IsPeriodAllowed(QString()));
}

TEST_F(LoginTest, UserJournalRowsOfLoginsAndTheClose)
{
    // One set of steps serves both logins below, as the runner stays installed.
    driveLogin(admin, QString());
    ASSERT_TRUE(td1->LoginUser(settings));
    const int first = td1->SessionLogKey();
    ASSERT_TRUE(td1->LoginUser(settings));
    const int second = td1->SessionLogKey();
    ASSERT_NE(first, second);

    // Looks up a row by its own key, since both rows belong to the same user.
    const auto logout = [&](int key) {
        return td1->SelectValue(QStringLiteral("SELECT UL_LOGOUT FROM USER_LOG WHERE UL_KEY_ID = :K"),
                                {QStringLiteral("K")}, {key}, QStringLiteral("UL_LOGOUT"), QMetaType::QDateTime);
    };
    const auto login = [&](int key) {
        return td1->SelectValue(QStringLiteral("SELECT UL_LOGIN FROM USER_LOG WHERE UL_KEY_ID = :K"),
                                {QStringLiteral("K")}, {key}, QStringLiteral("UL_LOGIN"), QMetaType::QDateTime);
    };
    // The second login closed the first session's row, even though the user is the same.
    EXPECT_TRUE(logout(first).toDateTime().isValid());
    EXPECT_FALSE(logout(second).toDateTime().isValid());
    EXPECT_TRUE(login(second).toDateTime().isValid());
    EXPECT_EQ(logRows(admin), 2);

    // Closing the session sets the logout time of the open row.
    td1->CloseDatabase();
    // Zero means that no journal row is open any more.
    EXPECT_EQ(td1->SessionLogKey(), 0);
    // td1 has given up its database, so the row is read over a new connection opened by path.
    db::Database other;
    db::ConnectParams p;
    p.database = dbPath;
    other.setParams(p);
    other.open();
    db::Transaction t(other, db::Transaction::readParams());
    t.start();
    // Declared after the connection and the transaction it uses, so it is destroyed before them.
    db::Query q(other, t);
    q.setSql(QStringLiteral("SELECT UL_LOGOUT FROM USER_LOG WHERE UL_KEY_ID = %1").arg(second));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_FALSE(q.field(0).isNull());
    // Logging out with no open row writes nothing.
    EXPECT_NO_THROW(td1->WriteUserLogout());
}

TEST_F(LoginTest, CurrentUserName)
{
    const int user = addUser(QStringLiteral("Оксана"), QString());
    core::SettingsList s;
    s.setValue(QStringLiteral("U_KEY_ID"), QString::number(user));
    // The name comes from the key in the settings; nobody has logged in here.
    EXPECT_EQ(td1->GetCurrentUserName(s), QStringLiteral("Оксана"));
    s.setValue(QStringLiteral("U_KEY_ID"), QStringLiteral("424242"));
    // A key without a user falls back to the computer's name, and so do settings without any key.
    EXPECT_EQ(td1->GetCurrentUserName(s), TD1::GetComputerName());
    EXPECT_EQ(td1->GetCurrentUserName(core::SettingsList()), TD1::GetComputerName());
}

TEST_F(LoginTest, OtherResponsiblePrompt)
{
    const int clerk = addUser(QStringLiteral("Іван"), QString());
    const int owner = addUser(QStringLiteral("Олена"), QStringLiteral("пароль'1"));
    const int boss = addUser(QStringLiteral("Шеф"), QString(), true);

    // ConfirmOtherResponsible reports in three ways: false when there was no need to ask, true
    // when the change is confirmed, and AbortError when it is refused.
    enum class Outcome { NotAsked, Confirmed, Aborted };
    // `prompted` is kept apart from the outcome, because a responsible user who doesn't exist is
    // confirmed without any question.
    struct Case {
        const char* what;
        int current;
        int responsible;
        bool warn;
        bool answer;            // the prompt's OK
        const char* password;
        Outcome outcome;
        bool prompted;
    };
    const Case cases[] = {
        {"own document", owner, owner, true, true, "", Outcome::NotAsked, false},
        {"warning off", clerk, owner, false, true, "", Outcome::NotAsked, false},
        {"administrator", boss, owner, true, true, "", Outcome::NotAsked, false},
        {"no such user", clerk, 777777, true, true, "", Outcome::Confirmed, false},
        {"right password", clerk, owner, true, true, "пароль'1", Outcome::Confirmed, true},
        {"wrong password", clerk, owner, true, true, "пароль", Outcome::Aborted, true},
        // Cancelling the prompt stops the change as a wrong password does.
        {"cancelled", clerk, owner, true, false, "пароль'1", Outcome::Aborted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::SettingsList s;
        s.setValue(QStringLiteral("U_KEY_ID"), QString::number(c.current));
        s.setValue(kLoginTestSetting, c.warn ? QStringLiteral("-1") : QStringLiteral("0"));
        QStringList captions;
        QStringList prompts;
        // The password is filled in even when the answer is a cancel. The "cancelled" case gives
        // the right one, so its refusal can come only from the false returned.
        core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
            captions << caption;
            prompts << prompt;
            value = QString::fromUtf8(c.password);
            return c.answer;
        });
        Outcome got = Outcome::NotAsked;
        try {
            got = td1->ConfirmOtherResponsible(c.responsible, s) ? Outcome::Confirmed : Outcome::NotAsked;
        } catch (const AbortError&) {
            got = Outcome::Aborted;
        }
        // Removed before the checks, as a failed ASSERT leaves the test at once and the answerer
        // refers to variables of this loop.
        core::setQueryAnswerer({});
        EXPECT_EQ(got, c.outcome);
        // Asserted, not just expected, because the lines below read the first entry of each list.
        ASSERT_EQ(captions.size(), c.prompted ? 1 : 0);
        if (c.prompted) {
            EXPECT_EQ(captions.at(0), QStringLiteral("Документ має відповідального: 'Олена'"));
            EXPECT_EQ(prompts.at(0), QStringLiteral("Для зміни документу введіть його пароль"));
        }
    }
    // Even a wrong password is refused without a message box; the exception is the only sign.
    EXPECT_TRUE(messages->messages().isEmpty());
}

} // namespace
