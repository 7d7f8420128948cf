/*
 * Brings up a session with registries, main window, modules and settings, then logs user 7 in, so
 * that a test starts from a known state. SetUp runs the base first because the steps after it work
 * through td1, and TearDown goes the other way round. The helpers write through td1->RunWrite and
 * read back through value, count and rightsOf, past the windows under test, so a test can compare
 * what a window shows with what the tables hold. Modal dialogs go to the single handler set by
 * onModal.
 */
#include "UsersFixture.h"

#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/settings/PasswordHash.h"
#include "directories/Registration.h"
#include "framework/Registration.h"
#include "framework/pickers/Pickers.h"
#include "platform/db/Query.h"
#include "users/Registration.h"

#include <QDialog>

namespace userstest {

void UsersTest::SetUp()
{
    SessionTest::SetUp();
    // Set before the windows are built, so that a dialog opened during SetUp already fails the
    // test.
    onModal({});
    D1 = td1.get();
    main = std::make_unique<TVEDMainForm>();
    d2 = std::make_unique<TD2>();
    framework::RegisterPickers();
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    users::RegisterUsers();
    td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    // Keys written by hand stay below what the generators hand out.
    td1->RunWrite([&] {
        // A sequence name cannot be a bound parameter, so it is put into the statement text.
        // Restarting at 5000 leaves keys such as 7, 901 or 950 free for the rows that tests insert
        // themselves.
        for (const char* gen : {"GRP_KEY_GEN", "USERS_KEY_GEN", "USER_LOG_KEY_GEN"})
            td1->ExecSqlParams(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 5000").arg(QLatin1String(gen)), {}, {},
                               false);
    });
    settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    loginAdmin();
    td1->OpenLookupQueries();
}

void UsersTest::TearDown()
{
    // A handler may hold references to locals of the finished test body, so it is dropped before
    // the windows are destroyed.
    core::setModalRunner({});
    d2.reset();
    main.reset();
    D1 = nullptr;
    SessionTest::TearDown();
}

void UsersTest::onModal(std::function<int(QDialog&)> handler)
{
    if (!handler)
        handler = [](QDialog& dialog) {
            // The failure is recorded without stopping the test, and Rejected is returned at once,
            // so the code that opened the dialog goes on instead of waiting for a user.
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        };
    core::setModalRunner(std::move(handler));
}

void UsersTest::loginAdmin()
{
    // The old row goes first, so that the login can be repeated without inserting key 7 twice.
    td1->RunWrite([&] { td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false); });
    addUser(7, QStringLiteral("Оксана"), -1);
    td1->LoadUserRights(7);
    td1->SetCurrentUser(7);
}

void UsersTest::loginWithRights(const QStringList& rightsByKind)
{
    td1->RunWrite([&] {
        // Removes user 7 and the group's rights row, then the group, so a test can call this in a
        // loop. User 7 comes back with admin 0 even where the test had raised it.
        td1->ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7 OR U_GRP_ID=950"), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("DELETE FROM GRP WHERE G_KEY_ID=950"), {}, {}, false);
    });
    addUser(7, QStringLiteral("Оксана"), 0);
    addAccessGroup(950, QStringLiteral("Доступ"), rightsByKind);
    addMember(7, 950);
    td1->LoadUserRights(7);
    td1->SetCurrentUser(7);
}

void UsersTest::addUser(int key, const QString& name, int admin, const QString& password)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("USERS"),
                          {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_LOGIN"),
                           QStringLiteral("U_ADMIN"), QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL"),
                           QStringLiteral("U_PASSWORD")},
                          {key, name, name, admin, -1, -1,
                           core::HashUserPassword(password)},
                          false);
    });
}

void UsersTest::addAccessGroup(int key, const QString& name, const QStringList& rightsByKind)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("GRP"),
                          {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"),
                           QStringLiteral("G_PERIOD_ID"), QStringLiteral("G_MF_ID"), QStringLiteral("G_CHILD_COUNT")},
                          {key, name, QStringLiteral("USERS"), 0, 101, 0}, false);
        QStringList fields{QStringLiteral("U_GRP_ID")};
        QVariantList values{key};
        // Columns and values grow in step, because InsertRecord pairs them by position.
        // QStringList::value gives an empty string past the end: with one string given, the read
        // column gets it and the other six stay empty.
        for (int i = 0; i < core::RightColumns().size(); ++i) {
            fields << core::RightColumns().at(i);
            values << rightsByKind.value(i);
        }
        td1->InsertRecord(QStringLiteral("USERS"), fields, values, false);
    });
}

void UsersTest::nest(int parent, int child)
{
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("GRP"), parent, child}, false);
    });
}

void UsersTest::addMember(int user, int group)
{
    // Memberships share TBL_GRP with the nesting of groups; TG_MASTER_TABLE tells whether
    // TG_MASTER_ID is a user or a parent group.
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("TBL_GRP"),
                          {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                          {QStringLiteral("USERS"), user, group}, false);
    });
}

void UsersTest::addLogRow(int user, const QString& date)
{
    // The text must match the pattern exactly, or the QDateTime is invalid. The logout is 3600
    // seconds later: a login at 10:00 ends at 11:00.
    const QDateTime at = QDateTime::fromString(date, QStringLiteral("dd.MM.yyyy hh:mm"));
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("USER_LOG"),
                          {QStringLiteral("UL_USER_ID"), QStringLiteral("UL_DDATE"), QStringLiteral("UL_LOGIN"),
                           QStringLiteral("UL_LOGOUT")},
                          {user, at, at, at.addSecs(3600)}, false);
    });
}

QStringList UsersTest::rightsOf(int group)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM USERS WHERE U_GRP_ID=:G"));
    q->setParam(QStringLiteral("G"), group);
    q->open();
    QStringList rights;
    // A group without a row gives an empty list, a row without rights gives seven empty strings;
    // check the size before indexing.
    if (!q->isEmpty())
        for (const QString& column : core::RightColumns()) rights << q->field(column).asString();
    q->close();
    return rights;
}

QVariant UsersTest::value(const QString& sql, const QVariantList& params)
{
    auto q = td1->NewQuery();
    q->setSql(sql);
    // Parameters are named by position from 1, so the first value answers :P1 in the statement.
    // Only the first column of the first row is read, and no row gives an invalid QVariant.
    for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
    q->open();
    const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
    q->close();
    return v;
}

int UsersTest::count(const QString& table, const QString& where)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
        .toInt();
}

void UsersTest::exec(const QString& sql)
{
    td1->RunWrite([&] { td1->ExecSqlParams(sql, {}, {}, false); });
}

void UsersTest::failOn(const QString& table, const QString& when)
{
    // The exception serves all the triggers, and creating it a second time would fail, so the
    // system table is asked first.
    if (count(QStringLiteral("RDB$EXCEPTIONS"), QStringLiteral("RDB$EXCEPTION_NAME='TEST_REFUSED'")) == 0)
        exec(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'Запис заборонено'"));
    // The second argument is the trigger's phase and event, such as BEFORE INSERT. The trigger
    // name holds only the table, so one table takes one such call. Position 99 lets triggers with
    // lower positions of the same phase run before the refusal.
    exec(QStringLiteral("CREATE TRIGGER TEST_%1_REFUSE FOR %1 ACTIVE %2 POSITION 99 AS BEGIN EXCEPTION TEST_REFUSED; END")
             .arg(table, when));
}

} // namespace userstest
