// The real program just after its first-run wizard made the databases: it finds the
// profiles and connects, without a dialog when the computer is set to skip the profile
// choice, and without loading the libraries only later actions need.
#include "exchange/manager/ManagerRegistration.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/RegistryStore.h"
#include "ProgramProcess.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Connections are counted from outside the program: this process opens a connection of its own and
// reads the engine's monitoring table, and the test repeats that until the started program shows
// up there. The databases and the registry value are made in this process first, and the program
// then starts with the environment prepared by ProgramProcess. What can be seen only in a live
// process is gathered before the kill, and the checks on it follow, so a failed one leaves no
// program running.
int otherAttachments(const QString& file)
{
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    // Leaves out this very connection and the engine's own system attachments: 0 means nobody else
    // is connected, 1 a single connection of the program.
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                            "AND MON$SYSTEM_FLAG = 0"));
    q.open();
    return q.field(0).asInteger();
}

TEST(FirstStart, AfterTheWizardMadeTheDatabasesTheProgramConnectsToTheMainOne)
{
    const QString program = qEnvironmentVariable("VEDARII_TEST_BIN");
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN not set";
    db::initEngine();
    testsupport::ProgramEnvironment penv;
    penv.useEmbeddedServer();
    testsupport::MessageRecorder messages;
    const testsupport::ProgramProcess process(penv);
    const QString& common = process.common;
    const QString& home = process.home;

    // What the wizard makes in the folder it proposes.
    const QString database = home + QStringLiteral("/Documents/dir_uriv5/database/VED.gdb");
    ASSERT_TRUE(exchange::CreateInitialDatabases(home + QStringLiteral("/Documents/dir_uriv5/database/")));
    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);
    // The default passed here is true, so a value that was not stored fails the check just as a
    // stored true would.
    ASSERT_FALSE(platform::RegistryStore().ReadBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                                    QStringLiteral("База даних: вибір бази"), true));

    QProcess app;
    QProcessEnvironment env = process.env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    int attached = 0;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && app.state() == QProcess::Running;) {
        if (QFile::exists(common + QStringLiteral("/Norvo/DIR Uriv/dir_uriv_db.xml")) && QFile::exists(database)) {
            // Opening the database may throw while the program is still starting; attached then
            // stays 0 and the next round, 200 ms later, tries again.
            try {
                attached = otherAttachments(database);
            } catch (...) {
            }
            if (attached > 0) break;
        }
        QThread::msleep(200);
    }
    const bool running = app.state() == QProcess::Running;
    // The mail library is loaded with the first message, not with the start.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    // An unreadable map gives an empty array, in which no library name would be found; the check
    // that it is not empty keeps the mail library check from passing on nothing.
    const QByteArray mapped = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    // The map has to be read by now, as the process's /proc entry goes with it.
    app.kill();
    app.waitForFinished();
    ASSERT_TRUE(running) << app.readAllStandardError().toStdString();
    EXPECT_GT(attached, 0) << "the program did not connect to its new database\n"
                           << app.readAllStandardError().toStdString();
    EXPECT_FALSE(mapped.isEmpty());
    EXPECT_FALSE(mapped.contains("libgmime")) << "the start loaded the mail library";
    QFile profiles(common + QStringLiteral("/Norvo/DIR Uriv/dir_uriv_db.xml"));
    ASSERT_TRUE(profiles.open(QIODevice::ReadOnly));
    EXPECT_TRUE(profiles.readAll().contains(QStringLiteral("Основна база").toUtf8()));
}

} // namespace
