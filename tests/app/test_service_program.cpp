// "vedarii-service", the database manager as a program of its own, started as an
// installer starts it: "/uninstall" upgrades the databases and ends; "/silent" shows no
// first-run wizard.
#include "exchange/manager/DatabaseManager.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class ServiceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString main = qEnvironmentVariable("VEDARII_TEST_BIN");
        if (main.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN not set";
        db::initEngine();
        env.useEmbeddedServer();
        // The program beside the scripts of the test's own program folder.
        program = env.programFolder() + QStringLiteral("vedarii-service");
        ASSERT_TRUE(QFile::copy(QFileInfo(main).absolutePath() + QStringLiteral("/vedarii-service"), program));
        home = env.root() + QStringLiteral("/home");
        runtime = env.root() + QStringLiteral("/run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void start(QProcess& p, const QString& argument)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VEDARII_COMMON_DIR"), qEnvironmentVariable("VEDARII_COMMON_DIR"));
        e.insert(QStringLiteral("VEDARII_CONFIG_DIR"), qEnvironmentVariable("VEDARII_CONFIG_DIR"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        e.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        testsupport::shareEngineLockFolder(e);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, {argument});
        ASSERT_TRUE(p.waitForStarted());
    }
    testsupport::ProgramEnvironment env;
    testsupport::MessageRecorder messages;
    QString program;
    QString home;
    QString runtime;
};

QStringList versions(const QString& file)
{
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) out << q.field(0).asString().trimmed();
    return out;
}

} // namespace

TEST_F(ServiceProgram, UninstallWithAProfileRunsTheUpgradeAndEndsByItself)
{
    const QString database = env.root() + QStringLiteral("/VED.gdb");
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        exchange::DatabaseManager m;
        m.SetFirstArgument(QStringLiteral("/silent"));
        m.LoadFiles();
        ASSERT_TRUE(m.InitDefaults());
        m.DBCDS().append();
        m.DBCDS().setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
        m.DBCDS().setValue(QStringLiteral("AliasFB"), QStringLiteral("DIR_URIV5"));
        m.DBCDS().setValue(QStringLiteral("Path"), database);
        m.DBCDS().post();
        m.SaveFiles();
    }
    QDir().mkpath(env.programFolder() + QStringLiteral("upd/a"));
    QFile script(env.programFolder() + QStringLiteral("upd/a/1.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('ran a1', CURRENT_TIMESTAMP);\n");
    script.close();

    QProcess p;
    start(p, QStringLiteral("/uninstall"));
    ASSERT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    const QStringList names = versions(database);
    EXPECT_TRUE(names.contains(QStringLiteral("a/1"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("ran a1")));
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    bool logged = false;
    for (int r = 0; r < log.recordCount(); ++r)
        logged |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                  QStringLiteral("Виконаний скрипт 'a/1'");
    EXPECT_TRUE(logged);
}

TEST_F(ServiceProgram, SilentWithoutAProfileShowsNoWizard)
{
    QProcess p;
    start(p, QStringLiteral("/silent"));
    // The first-run values are saved after the wizard would have ended: with no wizard
    // they come at once, and the program keeps its window open.
    bool saved = false;
    for (QDeadlineTimer deadline(120000); !deadline.hasExpired() && p.state() == QProcess::Running;) {
        if (QFile::exists(exchange::ServerFile()) && QFile::exists(exchange::DatabaseListFile())) {
            saved = true;
            break;
        }
        QThread::msleep(200);
    }
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished();
    EXPECT_TRUE(saved) << p.readAll().toStdString();
    EXPECT_TRUE(running);
    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    EXPECT_EQ(list.recordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents/dir_uriv5")));
}
