// What the Firebird engine and the database manager's server read (the aliases, the server's
// port, its users with SYSDBA's password) lives with the user's data: a cache folder removed
// between two starts, as cache cleaners remove such folders, leaves every alias and the
// server's password working, with the embedded engine and with the manager's own server.
#include "core/session/Messages.h"
#include "exchange/manager/DatabaseManager.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "support/TestDb.h"
#include "ManagerProfile.h"
#include "support/EnvScope.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

bool listensWithin(int port, int ms)
{
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(100)) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (client.waitForConnected(1000)) return true;
    }
    return false;
}

using testsupport::EnvScope;

struct IsqlRun {
    int exitCode = -1;
    QString output;
};

// isql-fb counting DB_VER's rows of database as SYSDBA: through a server ("host/port:alias")
// with a password, or on the embedded engine of the configuration folder root.
IsqlRun isql(const QString& database, const QString& password, const QString& root = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    if (root.isEmpty()) e.remove(QStringLiteral("FIREBIRD"));
    else e.insert(QStringLiteral("FIREBIRD"), root);
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    if (!password.isEmpty()) arguments << QStringLiteral("-password") << password;
    p.start(QStringLiteral("isql-fb"), arguments << database);
    p.write("select 'rows=' || count(*) from DB_VER;\n");
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
}

bool managerLogged(const QString& name)
{
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    for (int r = 0; r < log.recordCount(); ++r)
        if (log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString() == name) return true;
    return false;
}

class EngineFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = qEnvironmentVariable("VEDARII_TEST_BIN");
        if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN not set";
        db::initEngine();  // this process's own engine, before the home moves
        penv = std::make_unique<testsupport::ProgramEnvironment>();
        messages = std::make_unique<testsupport::MessageRecorder>();
        messages->answer(core::mrYes);
        const QString service = penv->programFolder() + QStringLiteral("vedarii-service");
        ASSERT_TRUE(QFile::copy(QFileInfo(program).absolutePath() + QStringLiteral("/vedarii-service"), service));
        // A user's home with the folders the desktop names by default; no user systemd.
        home = penv->root() + QStringLiteral("/home");
        QDir().mkpath(home);
        const QString bin = penv->root() + QStringLiteral("/fakebin");
        QDir().mkpath(bin);
        QFile stub(bin + QStringLiteral("/systemctl"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\nexit 1\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        scopes.push_back(std::make_unique<EnvScope>("HOME", home));
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
            scopes.push_back(std::make_unique<EnvScope>(name, QString(), false));
        scopes.push_back(std::make_unique<EnvScope>("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH")));
        // The engine's folder of this home, as the program finds it.
        root = db::defaultEngineRoot();
        exchange::SetAliasFile(root + QStringLiteral("/databases.conf"));
        database = home + QStringLiteral("/Documents/dir_uriv5/database/VED.gdb");
        QDir().mkpath(QFileInfo(database).absolutePath());
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override
    {
        QFile pid(exchange::ServerPidFile());
        if (pid.open(QIODevice::ReadOnly)) {
            const qint64 server = pid.readAll().trimmed().toLongLong();
            if (server > 0) ::kill(static_cast<pid_t>(server), SIGKILL);
        }
        scopes.clear();
        messages.reset();
        penv.reset();  // the alias file and the folders of the program as they were
    }

    // The manager's files as its first start leaves them, with the profile DIR_URIV5.
    void managerWithProfile(const QString& argument = QStringLiteral("/silent"))
    {
        testsupport::ManagerProfile profile;
        profile.database = database;
        profile.argument = argument;
        ASSERT_TRUE(testsupport::WriteManagerProfile(profile));
    }

    // The manager's own program started as an installer starts it ("/uninstall" ends by
    // itself), in this home and nothing of this process's engine.
    void runManagerProgram(const QString& argument)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK"}) e.remove(QString::fromLatin1(name));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(penv->programFolder() + QStringLiteral("vedarii-service"), {argument});
        ASSERT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }

    void removeCache()
    {
        const QString cache = home + QStringLiteral("/.cache");
        EXPECT_FALSE(root.startsWith(cache)) << root.toStdString();
        QDir(cache).removeRecursively();
        ASSERT_FALSE(QFileInfo::exists(cache));
    }

    QString program;
    std::unique_ptr<testsupport::ProgramEnvironment> penv;
    std::unique_ptr<testsupport::MessageRecorder> messages;
    std::vector<std::unique_ptr<EnvScope>> scopes;
    QString home;
    QString root;
    QString database;
};

TEST_F(EngineFiles, WithTheEmbeddedEngineEveryAliasWorksAfterTheCacheFolderWasRemoved)
{
    penv->useEmbeddedServer();
    managerWithProfile();
    runManagerProgram(QStringLiteral("/uninstall"));
    IsqlRun run = isql(QStringLiteral("DIR_URIV5"), QString(), root);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_TRUE(run.output.contains(QStringLiteral("rows="))) << run.output.toStdString();

    removeCache();
    // Before the next start and after it.
    run = isql(QStringLiteral("DIR_URIV5"), QString(), root);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    runManagerProgram(QStringLiteral("/uninstall"));
    run = isql(QStringLiteral("DIR_URIV5"), QString(), root);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_FALSE(managerLogged(QStringLiteral("Помилка")));
}

TEST_F(EngineFiles, TheManagersServerTakesItsPasswordAndEveryAliasAfterTheCacheFolderWasRemoved)
{
    // The server row on a free port, written while the installation was still embedded, so
    // that no first start takes the default port; then the networked installation.
    penv->useEmbeddedServer();
    const int port = freeLoopbackPort();
    ASSERT_GT(port, 0);
    {
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        m.LoadFiles();
        ASSERT_TRUE(m.InitDefaults());
        m.ServerCDS().edit();
        m.ServerCDS().setValue(QStringLiteral("Port"), port);
        m.ServerCDS().post();
        m.SaveFiles();
    }
    QFile::remove(penv->programFolder() + QStringLiteral("firebird-embedded"));
    managerWithProfile();
    QString password;
    {
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        ASSERT_TRUE(m.StartManager());
        ASSERT_FALSE(m.IsEmbedded());
        m.InstallServer();
        m.RunServer();
        ASSERT_TRUE(m.ServerRuns());
        password = m.Server().password;
        m.SaveFiles();
    }
    const QString alias = QStringLiteral("127.0.0.1/%1:DIR_URIV5").arg(port);
    ASSERT_TRUE(listensWithin(port, 30000));
    IsqlRun run = isql(alias, password);
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    {
        // A script written by an older installation, which kept the server's folder in the
        // cache: the manager's next start writes it anew and says so.
        QFile script(exchange::ServerStartScript());
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        QByteArray text = script.readAll();
        script.close();
        ASSERT_TRUE(text.contains(QFile::encodeName(root)));
        text.replace(QFile::encodeName(root), QFile::encodeName(home + QStringLiteral("/.cache/vedarii/firebird")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(text);
        script.close();
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        ASSERT_TRUE(m.StartManager());
        bool told = false;
        data::MemDataSet& log = m.LogCDS();
        for (int r = 0; r < log.recordCount(); ++r)
            told |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                    QStringLiteral("Сценарій запуску серверу оновлено: ") + exchange::ServerStartScript();
        EXPECT_TRUE(told);
        m.StopServer();
        ASSERT_FALSE(m.ServerRuns());
    }

    removeCache();
    // The desktop's login starts the server through its autostart entry's script.
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"), {exchange::ServerStartScript()}));
    ASSERT_TRUE(listensWithin(port, 30000)) << "the server does not listen on its port";
    for (QDeadlineTimer deadline(20000); !deadline.hasExpired(); QThread::msleep(200))
        if ((run = isql(alias, password)).exitCode == 0) break;
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_NE(isql(alias, QStringLiteral("не той")).exitCode, 0) << "any password would do";

    // The manager's next start finds its server as it left it.
    exchange::DatabaseManager m;
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(m.StartManager());
    EXPECT_TRUE(m.ServerRuns());
    run = isql(alias, password);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    data::MemDataSet& log = m.LogCDS();
    for (int r = 0; r < log.recordCount(); ++r)
        EXPECT_NE(log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString(), QStringLiteral("Помилка"))
            << log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString().toStdString();
}

} // namespace
