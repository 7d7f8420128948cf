// The session over a real Firebird server on loopback: a profile that names a server
// opens through host/port:path, and a server that goes away ends the session.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VedApplication.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Exercises the session object against a real server reached through host, port and path, skipping
// itself when VEDARII_TEST_SERVER is unset. A ServerAddress comes either from the environment or
// from the output of the start script. It feeds two helpers: one builds a database on that server,
// the other writes the settings a session opens it with. The first test uses the shared server,
// the second starts a private one and stops it under an open session. Every early exit after that
// start has to stop the private server first.
struct ServerAddress {
    QString host, port, dir;
};

// Creates a database from sql/ved.sql on the server; empty on failure.
QString createServerDatabase(const ServerAddress& server, const QString& name)
{
    // This process deletes the leftover file and the server creates the new one under the same
    // path, so both must see the folder by that name.
    const QString path = server.dir + QLatin1Char('/') + name;
    QFile::remove(path);
    db::Database d;
    db::ConnectParams p;
    // Host "localhost", port "3050" and path "/data/a.fdb" become "localhost/3050:/data/a.fdb".
    p.database = server.host + QLatin1Char('/') + server.port + QLatin1Char(':') + path;
    p.password = QStringLiteral("masterkey");
    d.create(p, 8192, false);
    const auto errors = db::ScriptRunner(d).runFile(testsupport::sqlDir() + QStringLiteral("/ved.sql"));
    d.close();
    return errors.isEmpty() ? path : QString();
}

// Host, port and path stay separate entries here; joining them into one connect string is left to
// the session, which is what the tests check.
core::SettingsList serverSettings(const ServerAddress& server, const QString& path, const QString& password)
{
    core::SettingsList s;
    s.setValue(QStringLiteral("Сервер Interbase: назва"), server.host);
    s.setValue(QStringLiteral("Сервер Interbase: порт"), server.port);
    s.setValue(QStringLiteral("Сервер Interbase: шлях"), path);
    s.setValue(QStringLiteral("Сервер Interbase: логін"), QStringLiteral("SYSDBA"));
    s.setValue(QStringLiteral("Сервер Interbase: пароль"), password);
    return s;
}

TEST(ServerSession, OpensThroughHostPortAndPath)
{
    const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
    if (address.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    // "localhost/3050" splits at the slash into host "localhost" and port "3050".
    const ServerAddress server{address.section(QLatin1Char('/'), 0, 0), address.section(QLatin1Char('/'), 1, 1),
                               qEnvironmentVariable("VEDARII_TEST_SERVER_DIR")};
    const QString path = createServerDatabase(server, QStringLiteral("session-open.fdb"));
    ASSERT_FALSE(path.isEmpty());
    testsupport::MessageRecorder messages;
    TD1 td1;
    td1.SetEmbeddedServer(false);
    // A refused password must come back as false, and the same object must still open properly on
    // the next line.
    EXPECT_FALSE(td1.ConnectDatabase(serverSettings(server, path, QStringLiteral("wrong"))));
    ASSERT_TRUE(td1.OpenDatabase(serverSettings(server, path, QStringLiteral("masterkey"))))
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(db::Database::isRemote(td1.Database().params().database));
    EXPECT_TRUE(td1.LookupDataSet(QStringLiteral("PeriodDS"))->isOpen());
    EXPECT_TRUE(td1.ConnectionAlive());
    td1.CloseDatabase();
    EXPECT_FALSE(td1.IsConnected());
}

// A server of its own, so stopping it disturbs no other test; the script chooses a free port.
TEST(ServerSession, StoppedServerEndsTheProgram)
{
    // The variable is just a switch here; the address used below is the one the script prints.
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    // A plain name: the folder is handed to a shell script and the server, whatever name
    // the program gave itself by then.
    testsupport::TempDir dir(QDir::tempPath() + QStringLiteral("/server-XXXXXX"));
    const QString script = QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/scripts/test-server.sh");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VEDARII_TEST_SERVER_PORT"));
    QString output;
    // True needs an end within 60 seconds, a normal exit and code 0. Each call replaces the
    // captured output.
    const auto run = [&](const QString& command) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), {script, command, dir.path()});
        const bool finished = p.waitForFinished(60000);
        output = QString::fromLocal8Bit(p.readAllStandardOutput());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(run(QStringLiteral("start")));
    const QRegularExpression exported(QStringLiteral("VEDARII_TEST_SERVER=([^/\\s]+)/(\\d+)"));
    const QRegularExpressionMatch address = exported.match(output);
    if (!address.hasMatch()) {
        // Copied before the stop command, whose own output would overwrite it.
        const std::string printed = output.toStdString();
        run(QStringLiteral("stop"));
        FAIL() << "the script printed no address: " << printed;
    }
    const ServerAddress server{address.captured(1), address.captured(2), dir.path() + QStringLiteral("/data")};
    const QString path = createServerDatabase(server, QStringLiteral("session-lost.fdb"));
    if (path.isEmpty()) {
        // FAIL leaves the test at once, so the server is stopped first or it would outlive the
        // test.
        run(QStringLiteral("stop"));
        FAIL() << "could not create the database on the private server";
    }
    testsupport::MessageRecorder messages;
    TD1 td1;
    td1.SetEmbeddedServer(false);
    // The result is kept and asserted after the stop, because a failed assertion here would leave
    // the server running.
    const bool opened = td1.OpenDatabase(serverSettings(server, path, QStringLiteral("masterkey")));
    ASSERT_TRUE(run(QStringLiteral("stop")));
    ASSERT_TRUE(opened);
    td1.CheckConnection();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!")});
    EXPECT_TRUE(TVedApplication::Terminated());
    // The flag belongs to the whole process, so it is cleared before other tests run.
    TVedApplication::ResetTerminated();
    EXPECT_NO_THROW(td1.CloseDatabase());
}

} // namespace
