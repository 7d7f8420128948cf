/*
 * Lets several sessions work on one database inside a single test process. The global D1 names the
 * session the program currently works through, and the code here switches it between users or
 * lends it to a preparing session. A database string that starts with "/" is opened embedded,
 * while others go to a server with a password. The shared program parts are built once, and each
 * user object then attaches its own session and makes itself current.
 */
#include "support/UsersOfOneDatabase.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Database.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDialog>
#include <QFile>
#include <gtest/gtest.h>

namespace testsupport {

namespace {

// "/tmp/a.fdb" is a local file; "localhost/3050:/tmp/a.fdb" starts with a host and so counts as a
// server database.
bool onServer(const QString& database) { return !database.startsWith(QLatin1Char('/')); }

db::ConnectParams paramsOf(const QString& database)
{
    db::ConnectParams p;
    p.database = database;
    if (onServer(database)) p.password = QStringLiteral("masterkey");
    return p;
}

} // namespace

QString ServerDatabase(const QString& fileName)
{
    const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
    if (address.isEmpty()) return {};
    const QString path = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR") + QLatin1Char('/') + fileName;
    // The file is removed directly, not through the server, so the server's folder must be
    // reachable from the test under the same path.
    QFile::remove(path);
    const QString database = address + QLatin1Char(':') + path;
    db::Database d;
    d.create(paramsOf(database), 8192, false);
    const auto errors = db::ScriptRunner(d).runFile(sqlDir() + QStringLiteral("/ved.sql"));
    // A script error fails the test but does not stop it: the database is still closed and its
    // name returned.
    for (const auto& e : errors) ADD_FAILURE() << "ved.sql line " << e.line << ": " << e.message.toStdString();
    d.close();
    return database;
}

void DropServerDatabase(const QString& database)
{
    try {
        db::Database d;
        d.setParams(paramsOf(database));
        d.open();
        d.dropDatabase();
    } catch (const std::exception&) {
        // A database the test could not drop goes with the server's folder.
    }
}

void ConnectTo(TD1& session, const QString& database)
{
    session.SetEmbeddedServer(!onServer(database));
    session.OpenConnection(paramsOf(database));
}

void PrepareDatabase(const QString& database, const std::function<void(TD1& session)>& prepare)
{
    TD1 session;
    ConnectTo(session, database);
    // D1 is put back on the normal path and on an exception, in both cases before the local
    // session is destroyed, so it is not left pointing at a dead object.
    TD1* const previous = D1;
    D1 = &session;
    try {
        session.RunWrite([&] { prepare(session); });
    } catch (...) {
        D1 = previous;
        throw;
    }
    D1 = previous;
}

void AddUsers(TD1& session)
{
    const QStringList names{QStringLiteral("Оксана"), QStringLiteral("Петро"), QStringLiteral("Ганна"),
                            QStringLiteral("Іван")};
    // The first pass inserts id 7 with "Оксана", the last one id 10 with "Іван". Raising
    // kUserCount without adding names would insert empty names.
    for (int i = 0; i < kUserCount; ++i)
        session.Database().executeImmediate(session.WriteTransaction(),
                                            QStringLiteral("INSERT INTO USERS (U_KEY_ID, U_SNAME, U_ADMIN) "
                                                           "VALUES (%1, '%2', -1)")
                                                .arg(kFirstUser + i)
                                                .arg(names.value(i)));
}

// --- the program -------------------------------------------------------------------------

UsersProgram::UsersProgram(const std::function<void()>& registerWindows)
    : m_messages(std::make_unique<MessageRecorder>())
{
    // Dialogs run through this runner return Rejected at once, so a test does not wait for
    // somebody to close them.
    core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    m_main = std::make_unique<TVEDMainForm>();
    m_d2 = std::make_unique<TD2>();
    if (registerWindows) registerWindows();
}

UsersProgram::~UsersProgram()
{
    // The program parts go in reverse order of their creation. The recorder is the first member,
    // so it outlives both.
    core::setModalRunner({});
    m_d2.reset();
    m_main.reset();
}

MessageRecorder& UsersProgram::messages() const { return *m_messages; }

// --- a user ------------------------------------------------------------------------------

DatabaseUser::DatabaseUser(UsersProgram& program, const QString& database, int user)
    : m_program(program), m_session(std::make_unique<TD1>())
{
    ConnectTo(*m_session, database);
    // The session becomes current before the rights are loaded. Of several users built in turn,
    // the last one therefore stays current until activate() is called on another.
    activate();
    m_session->LoadUserRights(user);
    m_settings.setValue(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
    m_settings.setValue(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
    m_settings.setValue(QStringLiteral("U_KEY_ID"), QString::number(user));
}

DatabaseUser::~DatabaseUser()
{
    // D1 is cleared only if it still names this session; another user who became current meanwhile
    // stays so.
    if (D1 == m_session.get()) D1 = nullptr;
}

TD1& DatabaseUser::session() const { return *m_session; }

void DatabaseUser::activate() { D1 = m_session.get(); }

} // namespace testsupport
