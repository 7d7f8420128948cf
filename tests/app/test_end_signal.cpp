// The real program asked to end by the desktop's log-out (SIGTERM): it ends as when its
// main window is closed, with the session's log-out written and its settings saved.
// The program runs on Qt's VNC platform, so the test can answer its login with a key.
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
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

struct SessionRows {
    int rows = -1;     // USER_LOG rows
    int loggedOut = 0; // of them with the log-out time
};

SessionRows sessionRows(const QString& file)
{
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT COUNT(*), COUNT(UL_LOGOUT) FROM USER_LOG WHERE UL_LOGIN IS NOT NULL"));
    q.open();
    return {q.field(0).asInteger(), q.field(1).asInteger()};
}

// The settings text of the profiles in the profile file (kept there as hex).
QString profileSettings(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QString text;
    static const QRegularExpression ini(QStringLiteral("Ini=\"([0-9A-Fa-f]*)\""));
    for (auto m = ini.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
        text += QString::fromUtf8(QByteArray::fromHex(m.next().captured(1).toLatin1()));
    return text;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A keyboard over the VNC protocol (version 3.3, no authentication).
class VncKeyboard {
public:
    bool connect(int port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!m_socket.waitForConnected(1000) || !readExactly(12).startsWith("RFB ")) return false;
        m_socket.write("RFB 003.003\n");
        if (qFromBigEndian<quint32>(readExactly(4).constData()) != 1) return false; // no authentication
        m_socket.write(QByteArray(1, '\1'));                                       // shared
        const QByteArray init = readExactly(24);
        if (init.size() < 24) return false;
        readExactly(static_cast<int>(qFromBigEndian<quint32>(init.constData() + 20))); // the desktop's name
        return true;
    }
    void press(quint32 keysym)
    {
        for (char down : {char(1), char(0)}) {
            QByteArray event(8, '\0');
            event[0] = 4; // KeyEvent
            event[1] = down;
            qToBigEndian(keysym, event.data() + 4);
            m_socket.write(event);
        }
        m_socket.waitForBytesWritten(1000);
    }

private:
    QByteArray readExactly(int n)
    {
        QByteArray out;
        while (out.size() < n && (m_socket.bytesAvailable() > 0 || m_socket.waitForReadyRead(5000)))
            out += m_socket.read(n - out.size());
        return out;
    }
    QTcpSocket m_socket;
};
constexpr quint32 kKeyReturn = 0xff0d;

TEST(EndSignal, SigtermEndsTheProgramAsClosingItsWindowDoes)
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
    // The databases the first-run wizard makes, and a computer set to skip the profile
    // choice, so the start needs no answer but the login's.
    ASSERT_TRUE(exchange::CreateInitialDatabases(home + QStringLiteral("/Documents/dir_uriv5/database/")));
    platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                        QStringLiteral("База даних: вибір бази"), false);

    QProcess app;
    QProcessEnvironment env = process.env;
    const int vncPort = freePort();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vnc:size=1024x768:port=%1").arg(vncPort));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted());

    // Log in (the administrator has no password: Enter in the login dialog), then wait
    // for the user's session: its USER_LOG row, still open.
    const QString database = home + QStringLiteral("/Documents/dir_uriv5/database/VED.gdb");
    const QString profiles = common + QStringLiteral("/Norvo/DIR Uriv/dir_uriv_db.xml");
    VncKeyboard keyboard;
    bool keyboardReady = false;
    SessionRows before;
    QDeadlineTimer nextKey(0);
    for (QDeadlineTimer deadline(90000); !deadline.hasExpired() && app.state() == QProcess::Running;) {
        if (!keyboardReady) keyboardReady = keyboard.connect(vncPort);
        if (QFile::exists(database)) {
            try {
                before = sessionRows(database);
            } catch (...) {
            }
            if (before.rows > 0) break;
            if (keyboardReady && nextKey.hasExpired()) {
                keyboard.press(kKeyReturn);
                nextKey.setRemainingTime(1000);
            }
        }
        QThread::msleep(200);
    }
    if (app.state() != QProcess::Running || before.rows <= 0) {
        app.kill();
        app.waitForFinished();
        FAIL() << "the session did not start\n" << app.readAll().toStdString();
    }
    EXPECT_EQ(before.loggedOut, 0);
    EXPECT_FALSE(profileSettings(profiles).contains(QStringLiteral("Останній: користувач")))
        << "nothing saved of the session yet";

    app.terminate(); // SIGTERM
    const bool ended = app.waitForFinished(60000);
    if (!ended) {
        app.kill();
        app.waitForFinished();
    }
    const QByteArray output = app.readAll();
    ASSERT_TRUE(ended) << "SIGTERM did not end the program\n" << output.toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(app.exitCode(), 0) << output.toStdString();

    const SessionRows after = sessionRows(database);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.loggedOut, after.rows) << "the session's log-out time is written";
    // The last period, own firm and user went into the profile file.
    const QString saved = profileSettings(profiles);
    EXPECT_TRUE(saved.contains(QStringLiteral("Останній: користувач="))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Останній: період="))) << saved.toStdString();
}

// SIGTERM while the start waits on one of its windows, before any main window: the first
// run's database wizard over the manager's window (embedded server), or the first question
// of a networked installation. The program ends, cleanly, and the first run it did not
// finish leaves no list of databases, no database and no profiles behind.
TEST(EndSignal, SigtermEndsTheProgramWhileItsStartWaitsOnAWindow)
{
    const QString program = qEnvironmentVariable("VEDARII_TEST_BIN");
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN not set";
    db::initEngine();
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "the embedded server's first run" : "a networked installation's first start");
        testsupport::ProgramEnvironment penv;
        if (embedded) penv.useEmbeddedServer();
        const testsupport::ProgramProcess process(penv);
        const QString& common = process.common;
        const QString& home = process.home;

        QProcess app;
        QProcessEnvironment env = process.env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VEDARII_TRACE_STARTUP"), QStringLiteral("1"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program, {});
        ASSERT_TRUE(app.waitForStarted());

        // The session's start has begun: its first window comes and waits for an answer
        // that never comes.
        QByteArray output;
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && app.state() == QProcess::Running;) {
            app.waitForReadyRead(200);
            output += app.readAll();
            if (output.contains("main window and shared module made")) break;
        }
        ASSERT_TRUE(output.contains("main window and shared module made")) << output.toStdString();
        QThread::msleep(3000);
        output += app.readAll();
        ASSERT_EQ(app.state(), QProcess::Running) << "the start does not wait\n" << output.toStdString();
        EXPECT_FALSE(output.contains("profile chosen")) << output.toStdString();

        app.terminate(); // SIGTERM
        const bool ended = app.waitForFinished(30000);
        output += app.readAll();
        if (!ended) {
            app.kill();
            app.waitForFinished();
        }
        ASSERT_TRUE(ended) << "SIGTERM did not end the program waiting at its start\n" << output.toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(app.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(QFile::exists(common + QStringLiteral("/Norvo/DIR Uriv/db.xml")));
        EXPECT_FALSE(QFile::exists(home + QStringLiteral("/Documents/dir_uriv5/database/VED.gdb")));
        EXPECT_TRUE(profileSettings(common + QStringLiteral("/Norvo/DIR Uriv/dir_uriv_db.xml")).isEmpty());
    }
}

} // namespace
