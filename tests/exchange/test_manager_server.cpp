// The database manager's own Firebird server, where no user systemd answers: installed
// and started through the window's actions on a free loopback port, reached by isql-fb
// through an alias of the manager's databases.conf, its port set by "Настройки", stopped
// with the question about attached users. The package's server program runs for real.
#include "ManagerFixture.h"
#include "core/session/DBaseForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "core/session/ServiceTool.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/controls/WindowFit.h"
#include "exchange/manager/ManagerDialogs.h"
#include "exchange/manager/ManagerRegistration.h"
#include "exchange/manager/VedServiceForm.h"
#include "exchange/manager/VedServiceServerForm.h"
#include "exchange/manager/WizardDbDirForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "support/EnvScope.h"
#include "support/FirebirdTools.h"
#include "support/TextPastSize.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <iostream>
#include <sched.h>
#include <unistd.h>
#include <poll.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using exchange::DatabaseManager;

namespace {

const char* const kServerActions[] = {"InstallServerAction", "UninstallServerAction", "RunServerAction",
                                      "StopServerAction", "ConfigServerAction"};

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

bool processAlive(qint64 pid)
{
    return pid > 0 && !QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath().isEmpty();
}

// How long a test waits for an event of the server's (a process that ends, a port that
// listens) before it gives up: only a server that never does it meets the bound, however
// busy the machine.
constexpr std::chrono::minutes kEventBound{2};

// Whether something accepts connections on the loopback port: tried until a connection is
// accepted (a server just started takes a while to listen), within the bound.
bool listens(int port)
{
    for (QDeadlineTimer deadline(kEventBound); !deadline.hasExpired();) {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (client.waitForConnected(1000)) return true;
        if (client.error() == QAbstractSocket::ConnectionRefusedError) QThread::msleep(100);
    }
    return false;
}

// Waits for the end of a process (not a child of the test's) as the system reports it; true
// when it has ended within the bound.
bool waitForProcessEnd(qint64 pid)
{
    if (!processAlive(pid)) return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return !processAlive(pid);
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kEventBound).count()));
    ::close(fd);
    return !processAlive(pid);
}

// Asks the process to end and waits for its end; killed only when it has not ended by the
// bound (a killed server leaves the engine's locks held).
void endProcess(qint64 pid)
{
    if (!processAlive(pid)) return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!waitForProcessEnd(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// Where the test may (as root), this thread gets a host name of its own that no resolver
// knows, as on a machine with no line for itself in /etc/hosts; the manager must still
// reach the server it runs on this computer. Elsewhere the machine's own name stays.
class UnresolvedHostName {
public:
    UnresolvedHostName()
    {
        if (::geteuid() != 0) return;
        saved = ::open("/proc/thread-self/ns/uts", O_RDONLY | O_CLOEXEC);
        if (saved < 0) return;
        const QByteArray name = "vedarii-unresolved-" + QByteArray::number(::getpid()) + ".invalid";
        if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(name.constData(), name.size()) != 0) {
            ::close(saved);
            saved = -1;
            return;
        }
        active = true;
    }
    ~UnresolvedHostName()
    {
        if (saved < 0) return;
        if (active) ::setns(saved, CLONE_NEWUTS);
        ::close(saved);
    }
    UnresolvedHostName(const UnresolvedHostName&) = delete;
    UnresolvedHostName& operator=(const UnresolvedHostName&) = delete;
    bool active = false;

private:
    int saved = -1;
};

class ManagerServerTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        setSystemdAnswers(false);
        port = freeLoopbackPort();
        ASSERT_GT(port, 0);
        // The server row as the first start writes it, with the test's port; then the
        // installation goes without the embedded engine.
        {
            auto m = makeManager();
            m->ServerCDS().edit();
            m->ServerCDS().setValue(QStringLiteral("Port"), port);
            m->ServerCDS().post();
            m->SaveFiles();
        }
        QFile::remove(env->programFolder() + QStringLiteral("firebird-embedded"));
    }

    void TearDown() override
    {
        QFile pidFile(exchange::ServerPidFile());
        if (pidFile.open(QIODevice::ReadOnly)) endProcess(pidFile.readAll().trimmed().toLongLong());
        if (other) {
            endProcess(other->processId());
            other->waitForFinished(5000);
            other.reset();
        }
        ManagerFixture::TearDown();
    }

    // isql-fb as a client of the server: the alias's DB_VER rows counted, as SYSDBA.
    testsupport::ToolRun isqlThroughServer(const QString& alias, const QString& password)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove(QStringLiteral("FIREBIRD"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                            QStringLiteral("-password"), password,
                                            QStringLiteral("127.0.0.1/%1:%2").arg(port).arg(alias)});
        p.write("select 'rows=' || count(*) from DB_VER;\n");
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromLocal8Bit(p.readAll())};
    }

    // A server of the test's own under the same program (another folder, another port).
    void startOtherServer()
    {
        const QString root = env->root() + QStringLiteral("/other");
        ASSERT_TRUE(db::prepareEngineRoot(root));
        writeBytes(root + QStringLiteral("/firebird.conf"),
                   readBytes(root + QStringLiteral("/firebird.conf")) + "RemoteServicePort = " +
                       QByteArray::number(freeLoopbackPort()) + "\nRemoteBindAddress = 127.0.0.1\n");
        other = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("FIREBIRD"), root);
        other->setProcessEnvironment(e);
        other->start(exchange::DefaultServerProgram(), {});
        ASSERT_TRUE(other->waitForStarted(10000));
    }

    int port = 0;
    std::unique_ptr<QProcess> other;
};

TEST_F(ManagerServerTest, TheManagersOwnServerIsInstalledStartedReachedByAliasAndStoppedAfterItsQuestion)
{
    const UnresolvedHostName unresolved;
    if (unresolved.active)
        std::cout << "[ host name " << QSysInfo::machineHostName().toStdString() << ", known to no resolver ]\n";
    const QString database = makeDatabase(env->root() + QStringLiteral("/db/server.fdb"));
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    ASSERT_FALSE(m.IsEmbedded());
    EXPECT_FALSE(m.IsSystemNT());
    addProfile(m, QStringLiteral("Серверна"), QStringLiteral("SRVDB"), database);
    form.UpdateActions();
    EXPECT_TRUE(form.Action("InstallServerAction")->isEnabled());
    EXPECT_FALSE(form.Action("RunServerAction")->isEnabled());
    EXPECT_FALSE(form.Action("StopServerAction")->isEnabled());
    EXPECT_TRUE(form.Action("ConfigServerAction")->isEnabled());

    form.Action("InstallServerAction")->trigger();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Автозапуск серверу встановлений")))
        << logRows(m).join(u'\n').toStdString();
    const QString autostart = QString::fromUtf8(readBytes(exchange::ServerAutostartFile()));
    EXPECT_TRUE(autostart.contains(QStringLiteral("Exec=/bin/sh \"") + exchange::ServerStartScript() + QStringLiteral("\"")))
        << autostart.toStdString();
    const QString conf = QString::fromUtf8(readBytes(exchange::ServerConfigFolder() + QStringLiteral("/firebird.conf")));
    EXPECT_TRUE(conf.contains(QStringLiteral("ServerMode = SuperClassic"))) << conf.toStdString();
    EXPECT_TRUE(conf.contains(QStringLiteral("RemoteServicePort = %1").arg(port))) << conf.toStdString();
    ASSERT_TRUE(form.Action("RunServerAction")->isEnabled());

    startOtherServer();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Сервер запущений"))) << logRows(m).join(u'\n').toStdString();
    const qint64 pid = m.ServerProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, other->processId());
    EXPECT_TRUE(form.Action("StopServerAction")->isEnabled());
    EXPECT_FALSE(form.Action("RunServerAction")->isEnabled());
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("працює"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("InstalledDBText"))->text(), QStringLiteral("інстальований"));
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("SystemDBText"))->text().endsWith(QStringLiteral("процес менеджера баз")));

    // isql-fb reaches the profile's database by its alias with server.xml's password;
    // the wrong password is refused.
    testsupport::ToolRun run;
    for (QDeadlineTimer deadline(kEventBound); !deadline.hasExpired(); QThread::msleep(200)) {
        run = isqlThroughServer(QStringLiteral("SRVDB"), m.Server().password);
        if (run.exitCode == 0) break;
    }
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const int rows = countRows(database, QStringLiteral("SELECT COUNT(*) FROM DB_VER"));
    ASSERT_GT(rows, 0);
    EXPECT_TRUE(run.output.contains(QStringLiteral("rows=%1").arg(rows))) << run.output.toStdString();

    // A new password in "Настройки" is the server's too; the old one is refused.
    const QString old = m.Server().password;
    const QString password = QStringLiteral("Nov'Parol1");
    core::setModalRunner([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(password);
        dialog.accept();
        return dialog.result();
    });
    ASSERT_TRUE(form.Action("ConfigServerAction")->isEnabled());
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_EQ(m.Server().password, password) << messages->texts().join(u'\n').toStdString() << logRows(m).join(u'\n').toStdString();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Пароль SYSDBA серверу змінено")))
        << logRows(m).join(u'\n').toStdString();
    run = isqlThroughServer(QStringLiteral("SRVDB"), password);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_NE(isqlThroughServer(QStringLiteral("SRVDB"), old).exitCode, 0);

    // Two users attached: the question names them; No leaves the server as it was.
    db::ConnectParams p;
    p.database = QStringLiteral("127.0.0.1/%1:SRVDB").arg(port);
    p.user = QStringLiteral("SYSDBA");
    p.password = password;
    db::Database first, second;
    first.setParams(p);
    second.setParams(p);
    first.open();
    second.open();
    // Their programs ask the server every two seconds, as the program does, and so let go of it
    // when the stop ends their attachments.
    QObject programs;
    for (db::Database* user : {&first, &second})
        user->watch(std::chrono::seconds(2), &programs, [](const db::DbError&) {});
    const int logged = m.LogCDS().recordCount();
    messages->clear();
    messages->answer(core::mrNo);
    form.Action("StopServerAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(messages->texts().first(),
              QStringLiteral("До серверу підключено 2 користувачів. Якщо продовжити, то незбережені дані користувачів "
                             "будуть втрачені. Продовжити?"));
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
    EXPECT_EQ(m.LogCDS().recordCount(), logged);
    EXPECT_EQ(m.ServerProcessId(), pid);

    // A count that fails (the server refuses the password) still asks.
    const QString saved = m.Server().password;
    m.ServerCDS().edit();
    m.ServerCDS().setValue(QStringLiteral("Password"), QStringLiteral("не той"));
    m.ServerCDS().post();
    messages->clear();
    form.Action("StopServerAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(
        QStringLiteral("Не вдалось визначити, скільки користувачів підключено до серверу.")))
        << messages->texts().first().toStdString();
    EXPECT_EQ(m.ServerProcessId(), pid);
    m.ServerCDS().edit();
    m.ServerCDS().setValue(QStringLiteral("Password"), saved);
    m.ServerCDS().post();

    // Yes: the server's process ends and the stop is logged; the other server runs on.
    messages->clear();
    messages->answer(core::mrYes);
    form.Action("StopServerAction")->trigger();
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Сервер зупинений"))) << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(other->state(), QProcess::Running);
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("зупинений"));
    EXPECT_FALSE(m.ServerCDS().value(QStringLiteral("IsRun")).toBool());
    EXPECT_TRUE(form.Action("RunServerAction")->isEnabled());
    try {
        first.close();
        second.close();
    } catch (const VedError&) {
        // their server is gone
    }

    // "Деінсталювати" removes the autostart entry.
    form.Action("UninstallServerAction")->trigger();
    EXPECT_FALSE(QFileInfo::exists(exchange::ServerAutostartFile()));
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Автозапуск серверу деінстальований")));
    EXPECT_TRUE(form.Action("InstallServerAction")->isEnabled());
}

TEST_F(ManagerServerTest, TheSettingsSetThePortLineOfTheServersConfigurationAndSayWhenItTakesEffect)
{
    // A configuration without the port line gets it appended; its other lines stay.
    const QString conf = exchange::ServerConfigFolder() + QStringLiteral("/firebird.conf");
    writeBytes(conf, "# Наш\nServerMode = SuperClassic\nDefaultDbCachePages = 2048\n");
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    ASSERT_TRUE(form.Action("ConfigServerAction")->isEnabled());
    // A port nobody holds: the settings refuse one another program listens on.
    int newPort = freeLoopbackPort();
    while (newPort == port) newPort = freeLoopbackPort();
    QString caption;
    core::setModalRunner([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PortEdit"));
        if (!edit) return int(QDialog::Rejected);
        edit->setText(QString::number(newPort));
        dialog.accept();
        return dialog.result();
    });
    form.Action("ConfigServerAction")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Параметри серверу Firebird SQL Server"));
    EXPECT_EQ(QString::fromUtf8(readBytes(conf)),
              QStringLiteral("# Наш\nServerMode = SuperClassic\nDefaultDbCachePages = 2048\nRemoteServicePort = %1\n")
                  .arg(newPort));
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Повідомлення|Зміни подіють після перезапуску серверу. ")))
        << logRows(m).join(u'\n').toStdString();
    EXPECT_TRUE(QString::fromUtf8(readBytes(exchange::ServerFile())).contains(QString::number(newPort)));
    EXPECT_EQ(m.ServerCDS().value(QStringLiteral("Port")).toInt(), newPort);

    // A second change sets the line in place; a port out of range is refused, nothing kept.
    // The next port is one found free too: the one after the first may be another program's.
    int secondPort = freeLoopbackPort();
    while (secondPort == port || secondPort == newPort) secondPort = freeLoopbackPort();
    core::setModalRunner([&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PortEdit"));
        edit->setText(QStringLiteral("70000"));
        dialog.accept();
        if (dialog.result() == QDialog::Accepted) return int(QDialog::Accepted);
        edit->setText(QString::number(secondPort));
        dialog.accept();
        return dialog.result();
    });
    messages->clear();
    form.Action("ConfigServerAction")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Порт серверу має бути числом від 1 до 65535.")});
    EXPECT_EQ(QString::fromUtf8(readBytes(conf)),
              QStringLiteral("# Наш\nServerMode = SuperClassic\nDefaultDbCachePages = 2048\nRemoteServicePort = %1\n")
                  .arg(secondPort));

    // Without the configuration file the port cannot be set: the error is logged.
    QFile::remove(conf);
    core::setModalRunner([](QDialog& dialog) {
        dialog.accept();
        return dialog.result();
    });
    form.Action("ConfigServerAction")->trigger();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Помилка|Помилка при встановленні порту")))
        << logRows(m).join(u'\n').toStdString();
}

// "Настройки" of the server left open over passes of the tray program's own minute timer
// (where no user systemd runs) while another program writes server.xml: the passes wait for
// the dialog, "Записати" keeps the user's new password beside the other program's change,
// server.xml holds both, and the task the passes left runs at the next pass.
TEST_F(ManagerServerTest, TheServerSettingsKeepTheirChangeThroughTheMinutePassesWhileOpen)
{
    const QString utils = ownUtilitiesFolder();
    ASSERT_FALSE(utils.isEmpty());
    addProfile(*makeManager(), QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"),
               QStringLiteral("Check=\"True\"\r\n"));
    TVedServiceForm form(DatabaseManager::TrayMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    ASSERT_TRUE(form.ScheduleTimerActive());
    int runs = 0;
    m.SetTaskRoutine(DatabaseManager::CheckTask, [&runs](const DatabaseManager::TaskCall&) {
        ++runs;
        return true;
    });
    m.SetClock([] { return QDateTime(QDate(2026, 3, 1), QTime(14, 5)); });
    const QString password = QStringLiteral("Novyi2026");
    messages->clear();
    core::setModalRunner([&](QDialog& dialog) {
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(password);
        // Two minutes: two ticks of the timer, and between them another program's change of
        // the server's file, which this manager reads.
        form.SvcTimerTimer();
        {
            auto other = makeManager();
            other->ServerCDS().edit();
            other->ServerCDS().setValue(QStringLiteral("UtilsPath"), utils);
            other->ServerCDS().post();
            other->SaveFiles();
        }
        m.ReloadFiles();
        form.SvcTimerTimer();
        dialog.findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
        return dialog.result();
    });
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(m.Server().password, password) << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(runs, 0) << "no task runs while the dialog is open";
    data::MemDataSet saved;
    saved.loadFromFile(exchange::ServerFile());
    ASSERT_EQ(saved.recordCount(), 1);
    EXPECT_EQ(saved.asString(QStringLiteral("Password")), password);
    EXPECT_EQ(saved.asString(QStringLiteral("UtilsPath")), utils);
    form.SvcTimerTimer();
    EXPECT_EQ(runs, 1) << logRows(m).join(u'\n').toStdString();
}

// A new password of the server in "Настройки" goes into this computer's profiles that
// reached the server with the old one (their settings text too, which the session connects
// with), so they still connect; profiles of other logins or passwords stay as they were.
TEST_F(ManagerServerTest, ANewServerPasswordReachesThisComputersProfilesOfTheServer)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    const QString old = m.Server().password;
    const QString section = QStringLiteral("База даних");
    const QString key = QStringLiteral("Сервер Interbase: пароль");
    struct Row {
        const char* name;
        QString login;
        QString password;
        bool changes;
    };
    const Row rows[] = {
        {"цього серверу", QStringLiteral("SYSDBA"), old, true},
        {"іншого пароля", QStringLiteral("SYSDBA"), QStringLiteral("інший"), false},
        {"іншого логіна", QStringLiteral("OTHER"), old, false},
    };
    {
        data::MemDataSet profiles;
        core::LoadProfiles(profiles);
        for (const Row& r : rows) {
            profiles.append();
            profiles.setValue(QStringLiteral("Name"), QString::fromUtf8(r.name));
            profiles.setValue(QStringLiteral("ServerLogin"), r.login);
            profiles.setValue(QStringLiteral("ServerPassword"), r.password);
            profiles.post();
            TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
            ini.LoadFromField();
            ini.WriteString(section, key, core::ScrambleToHex(r.password, core::ServerCredentialsKey));
            ini.UpdateFile();
        }
        ASSERT_TRUE(core::SaveProfiles(profiles));
    }
    const QString password = QStringLiteral("Spilny1");
    core::setModalRunner([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(password);
        dialog.accept();
        return dialog.result();
    });
    ASSERT_TRUE(form.Action("ConfigServerAction")->isEnabled());
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_EQ(m.Server().password, password) << logRows(m).join(u'\n').toStdString();
    EXPECT_TRUE(logRows(m).contains(
        QStringLiteral("Повідомлення|Новий пароль серверу записано у профілі баз цього комп’ютера: 1")))
        << logRows(m).join(u'\n').toStdString();
    // A new password serves at once: nothing waits for the server's restart.
    EXPECT_FALSE(logRows(m).contains(QStringLiteral("Повідомлення|Зміни подіють після перезапуску серверу. ")))
        << logRows(m).join(u'\n').toStdString();

    data::MemDataSet profiles;
    core::LoadProfiles(profiles);
    ASSERT_EQ(profiles.recordCount(), 3);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(profiles.locate(QStringLiteral("Name"), QString::fromUtf8(r.name)));
        const QString expected = r.changes ? password : r.password;
        EXPECT_EQ(profiles.asString(QStringLiteral("ServerPassword")), expected);
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        EXPECT_EQ(core::UnscrambleHex(ini.ReadString(section, key, QString()), core::ServerCredentialsKey), expected);
    }
}

// "Настройки" of the running server with another port (3055 → 3263 as it is for a user): the
// server listens on its port until it starts again, and the manager reaches it there meanwhile
// (a new password, the count of attached users at "Зупинити"); started again, it listens on the
// new port, and this computer's profile of the server follows it, as it follows a new password,
// so that it connects with no change by hand.
TEST_F(ManagerServerTest, ANewPortServesFromTheRestartOnAndThisComputersProfilesFollowIt)
{
    const QString database = makeDatabase(env->root() + QStringLiteral("/db/server.fdb"));
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    addProfile(m, QStringLiteral("Серверна"), QStringLiteral("SRVDB"), database);
    form.Action("InstallServerAction")->trigger();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    ASSERT_TRUE(listens(port));
    const auto refreshUntil = [&form](const std::function<bool()>& done) {
        for (QDeadlineTimer deadline(kEventBound); !deadline.hasExpired() && !done(); QThread::msleep(200))
            form.ServerTimerTimer();
        return done();
    };
    EXPECT_TRUE(refreshUntil([] { return readBytes(exchange::ServerPortFile()).trimmed().toInt() > 0; }));
    EXPECT_EQ(m.RunningServerPort(), port);

    const QString section = QStringLiteral("База даних");
    const auto writeProfile = [&](int serverPort, const QString& password) {
        data::MemDataSet profiles;
        core::LoadProfiles(profiles);
        if (!profiles.locate(QStringLiteral("Name"), QStringLiteral("Серверна"))) {
            profiles.append();
            profiles.setValue(QStringLiteral("Name"), QStringLiteral("Серверна"));
            profiles.setValue(QStringLiteral("Alias"), QStringLiteral("SRVDB"));
            profiles.setValue(QStringLiteral("ServerName"), QSysInfo::machineHostName());
            profiles.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        } else {
            profiles.edit();
        }
        profiles.setValue(QStringLiteral("ServerPort"), serverPort);
        profiles.setValue(QStringLiteral("ServerPassword"), password);
        profiles.post();
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        ini.WriteString(section, QStringLiteral("Сервер Interbase: назва"), QSysInfo::machineHostName());
        ini.WriteInteger(section, QStringLiteral("Сервер Interbase: порт"), serverPort);
        ini.WriteString(section, QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("SRVDB"));
        ini.WriteString(section, QStringLiteral("Сервер Interbase: пароль"),
                        core::ScrambleToHex(password, core::ServerCredentialsKey));
        ini.UpdateFile();
        ASSERT_TRUE(core::SaveProfiles(profiles));
    };
    writeProfile(port, m.Server().password);
    const auto profile = [](data::MemDataSet& profiles) {
        core::LoadProfiles(profiles);
        return profiles.locate(QStringLiteral("Name"), QStringLiteral("Серверна"));
    };

    const int newPort = freeLoopbackPort();
    ASSERT_GT(newPort, 0);
    ASSERT_NE(newPort, port);
    const auto settings = [](const char* edit, const QString& text) {
        core::setModalRunner([edit, text](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QString::fromLatin1(edit))->setText(text);
            dialog.accept();
            return dialog.result();
        });
    };
    settings("PortEdit", QString::number(newPort));
    form.Action("ConfigServerAction")->trigger();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Повідомлення|Зміни подіють після перезапуску серверу. ")))
        << logRows(m).join(u'\n').toStdString();
    // Until the restart the server is where it was, and so are the profiles of it; the panel
    // names the port it runs on, and the one of its next start.
    EXPECT_EQ(m.Server().port, QString::number(port));
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("PortDBText"))->text(),
              QStringLiteral("%1 (після перезапуску — %2)").arg(port).arg(newPort));
    {
        data::MemDataSet profiles;
        ASSERT_TRUE(profile(profiles));
        EXPECT_EQ(profiles.asInteger(QStringLiteral("ServerPort")), port);
    }

    // A new password meanwhile goes to the running server.
    const QString password = QStringLiteral("Novyi3263");
    settings("PasswordEdit", password);
    messages->clear();
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Пароль SYSDBA серверу змінено")))
        << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(m.Server().password, password);

    // "Зупинити" counts the user attached there.
    db::ConnectParams p;
    p.database = QStringLiteral("127.0.0.1/%1:SRVDB").arg(port);
    p.user = QStringLiteral("SYSDBA");
    p.password = password;
    auto attached = std::make_unique<db::Database>();
    attached->setParams(p);
    attached->open();
    messages->clear();
    messages->answer(core::mrYes);
    form.Action("StopServerAction")->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("До серверу підключено 1 користувачів. Якщо продовжити, то незбережені дані "
                                         "користувачів будуть втрачені. Продовжити?")});
    EXPECT_FALSE(m.ServerRuns());
    try {
        attached.reset();
    } catch (const VedError&) {
        // its server is gone
    }

    // Started again: on the new port, and the profile of this computer follows it.
    messages->clear();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    ASSERT_TRUE(listens(newPort));
    EXPECT_TRUE(refreshUntil([&] {
        data::MemDataSet profiles;
        return profile(profiles) && profiles.asInteger(QStringLiteral("ServerPort")) == newPort;
    })) << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(m.Server().port, QString::number(newPort));
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("PortDBText"))->text(), QString::number(newPort));
    EXPECT_TRUE(logRows(m).contains(
        QStringLiteral("Повідомлення|Сервер працює на порту %1 (раніше %2): новий порт записано у профілі баз цього "
                       "комп’ютера: 1")
            .arg(newPort)
            .arg(port)))
        << logRows(m).join(u'\n').toStdString();
    data::MemDataSet profiles;
    ASSERT_TRUE(profile(profiles));
    TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
    ini.LoadFromField();
    EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("Сервер Interbase: порт"), 0), newPort);
    EXPECT_EQ(profiles.asString(QStringLiteral("ServerPassword")), password);
    // The profile as it is now reaches the database.
    db::ConnectParams q;
    q.database = QStringLiteral("127.0.0.1/%1:SRVDB").arg(profiles.asInteger(QStringLiteral("ServerPort")));
    q.user = profiles.asString(QStringLiteral("ServerLogin"));
    q.password = profiles.asString(QStringLiteral("ServerPassword"));
    db::Database again;
    again.setParams(q);
    EXPECT_NO_THROW(again.open());
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

// The README's path on the computer that keeps the databases: in the profile dialog
// "Менеджер баз", there "Сервер Firebird SQL" → "Настройки" → a new password; back in the
// dialog, still open, "ВХІД" logs in to the server with it.
TEST_F(ManagerServerTest, TheProfileDialogLogsInRightAfterTheManagerChangedTheServersPassword)
{
    const QString database = makeDatabase(env->root() + QStringLiteral("/db/server.fdb"));
    QString old;
    {
        auto m = makeManager();
        addProfile(*m, QStringLiteral("Серверна"), QStringLiteral("SRVDB"), database);
        m->InstallServer();
        m->RunServer();
        ASSERT_TRUE(m->ServerRuns()) << logRows(*m).join(u'\n').toStdString();
        m->SaveFiles();
        old = m->Server().password;
    }
    ASSERT_TRUE(listens(port));
    // The installation has the manager's program beside it; the manager is the program's own.
    writeBytes(env->programFolder() + QStringLiteral("vedarii-service"), "#!/bin/sh\n");
    QFile::setPermissions(env->programFolder() + QStringLiteral("vedarii-service"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    exchange::RegisterDatabaseManager();
    {
        data::MemDataSet profiles;
        core::LoadProfiles(profiles);
        profiles.append();
        profiles.setValue(QStringLiteral("Name"), QStringLiteral("Серверна"));
        profiles.setValue(QStringLiteral("Alias"), QStringLiteral("SRVDB"));
        profiles.setValue(QStringLiteral("ServerName"), QStringLiteral("127.0.0.1"));
        profiles.setValue(QStringLiteral("ServerPort"), port);
        profiles.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        profiles.setValue(QStringLiteral("ServerPassword"), old);
        profiles.post();
        ASSERT_TRUE(core::SaveProfiles(profiles));
    }
    TDBaseForm dialog;
    EXPECT_FALSE(dialog.PrepareProfiles(true));
    dialog.show();
    ASSERT_TRUE(dialog.Action("ManagerDBAction")->isEnabled());

    const QString password = QStringLiteral("Novyi2026x");
    QStringList windows;
    core::setModalRunner([&](QDialog& window) {
        windows << QString::fromLatin1(window.metaObject()->className());
        if (auto* manager = qobject_cast<TVedServiceForm*>(&window)) {
            manager->show();
            if (!manager->StartManager()) return int(QDialog::Rejected);
            manager->Action("ConfigServerAction")->trigger();
            return int(QDialog::Accepted);
        }
        if (auto* settings = qobject_cast<TVedServiceServerForm*>(&window)) {
            settings->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(password);
            settings->accept();
            return settings->result();
        }
        return int(QDialog::Rejected);
    });
    dialog.Action("ManagerDBAction")->trigger();
    core::setModalRunner({});
    EXPECT_EQ(windows, (QStringList{QStringLiteral("TVedServiceForm"), QStringLiteral("TVedServiceServerForm")}));

    messages->clear();
    dialog.Action("SelectDBAction")->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    data::MemDataSet profiles;
    core::LoadProfiles(profiles);
    ASSERT_TRUE(profiles.locate(QStringLiteral("Name"), QStringLiteral("Серверна")));
    EXPECT_EQ(profiles.asString(QStringLiteral("ServerPassword")), password);
    core::RegisterServiceManager({});
}

// What the first run's window shows of the server: with no databases yet the manager
// starts its server before its wizard makes them, and the panel "Сервер Firebird SQL"
// reads what the server is while the wizard is up, read again every second.
TEST_F(ManagerServerTest, TheFirstRunShowsTheServerItStartedAndReadsItsStateEverySecond)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    TVedServiceForm form(DatabaseManager::FirstRunMode);
    DatabaseManager& m = form.Manager();
    const auto label = [&form](const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    QStringList seen;
    core::setModalRunner([&](QDialog& dialog) {
        if (!qobject_cast<TWizardDbDirForm*>(&dialog)) return int(QDialog::Rejected);
        seen << label("InstalledDBText") + QLatin1Char('/') + label("RunDBText");
        // The server dies while the wizard is up: the panel says so within a second or two.
        const qint64 pid = m.ServerProcessId();
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        EXPECT_TRUE(waitForProcessEnd(pid));
        testsupport::runEventsUntil([&] { return label("RunDBText") == QStringLiteral("зупинений"); });
        seen << label("InstalledDBText") + QLatin1Char('/') + label("RunDBText");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(form.StartManager());
    core::setModalRunner({});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("інстальований/працює"), QStringLiteral("інстальований/зупинений")}))
        << logRows(m).join(u'\n').toStdString();
    EXPECT_TRUE(logRows(m).contains(QStringLiteral("Сервер|Сервер запущений"))) << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Початкова настройка програми не закінчена. Вихід.")});
}

// The manager's port taken by another program (here a socket of the test): the first run
// says which port and what to do before anything else, in the program's words with the
// system's after them; "Ні" ends the first run with no database and no server started,
// and leaves no list of databases behind. "Так" opens the server's settings: with another
// port the server starts there and the wizard comes.
TEST_F(ManagerServerTest, AFirstRunWhosePortAnotherProgramHoldsSaysSoAndOffersAnotherPort)
{
    exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    QFile::remove(exchange::DatabaseListFile());
    const QString taken = QStringLiteral("Порт %1 зайнятий іншою програмою (можливо, іншим сервером Firebird), тому "
                                         "сервер Firebird менеджера баз на ньому не запущено.\r\nВиберіть для сервера "
                                         "інший порт: у вікні менеджера баз «Сервер Firebird SQL» → «Настройки» → «Порт».")
                              .arg(port);
    QStringList windows;
    int newPort = 0;
    core::setModalRunner([&](QDialog& dialog) {
        windows << QString::fromLatin1(dialog.metaObject()->className());
        if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PortEdit"))) {
            newPort = freeLoopbackPort();
            edit->setText(QString::number(newPort));
            dialog.accept();
            return dialog.result();
        }
        return int(QDialog::Rejected);
    });
    {
        messages->answer(core::mrNo);
        TVedServiceForm form(DatabaseManager::FirstRunMode);
        DatabaseManager& m = form.Manager();
        EXPECT_FALSE(form.StartManager());
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        const QString told = messages->texts().first();
        EXPECT_TRUE(told.startsWith(taken + QStringLiteral("\r\nБез сервера бази даних не можуть бути створені. "
                                                           "Відкрити настройки сервера зараз?\r\n\r\nПодробиці: TCP ") +
                                    QString::number(port) + QStringLiteral(": ")))
            << told.toStdString();
        EXPECT_GT(told.size(), told.indexOf(QStringLiteral("Подробиці: TCP ")) + 20) << "the system's words follow";
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
        EXPECT_TRUE(windows.isEmpty()) << windows.join(u'\n').toStdString();
        EXPECT_EQ(m.ServerProcessId(), 0);
        EXPECT_FALSE(QFileInfo::exists(exchange::ServerPidFile()));
        EXPECT_TRUE(logRows(m).join(u'\n').contains(QStringLiteral("Помилка|") + taken))
            << logRows(m).join(u'\n').toStdString();
        EXPECT_TRUE(form.StartClosesWindow());
        EXPECT_EQ(form.StartResult(), int(QDialog::Rejected));
        form.done(form.StartResult());
    }
    EXPECT_FALSE(QFileInfo::exists(exchange::DatabaseListFile())) << "the next start is a first run again";

    // "Так": the settings, another port, the server there, then the wizard.
    messages->clear();
    messages->answer(core::mrYes);
    TVedServiceForm form(DatabaseManager::FirstRunMode);
    DatabaseManager& m = form.Manager();
    EXPECT_FALSE(form.StartManager());   // the wizard is cancelled here
    core::setModalRunner({});
    EXPECT_EQ(windows, (QStringList{QStringLiteral("TVedServiceServerForm"), QStringLiteral("TWizardDbDirForm")}));
    ASSERT_GT(newPort, 0);
    EXPECT_EQ(m.Server().port, QString::number(newPort));
    const QString conf = QString::fromUtf8(readBytes(exchange::ServerConfigFolder() + QStringLiteral("/firebird.conf")));
    EXPECT_TRUE(conf.contains(QStringLiteral("RemoteServicePort = %1").arg(newPort))) << conf.toStdString();
    EXPECT_GT(m.ServerProcessId(), 0) << logRows(m).join(u'\n').toStdString();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("працює"));
    EXPECT_TRUE(listens(newPort)) << "the server listens on the port given";
    EXPECT_EQ(messages->texts().first().section(QStringLiteral("\r\n"), 0, 0), taken.section(QStringLiteral("\r\n"), 0, 0));
    for (const QString& text : messages->texts()) EXPECT_FALSE(text.contains(QStringLiteral("успішно"))) << text.toStdString();
}

// "Запустити" on a port another program holds starts nothing and says which port.
TEST_F(ManagerServerTest, StartingTheServerOnAPortAnotherProgramHoldsLogsWhichPort)
{
    auto m = makeManager();
    m->InstallServer();
    ASSERT_TRUE(m->ServerInstalled()) << logRows(*m).join(u'\n').toStdString();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    m->RunServer();
    EXPECT_FALSE(m->ServerRuns());
    EXPECT_EQ(m->ServerProcessId(), 0);
    const QStringList rows = logRows(*m);
    EXPECT_FALSE(rows.contains(QStringLiteral("Сервер|Сервер запущений"))) << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows.last().startsWith(QStringLiteral("Помилка|Порт %1 зайнятий іншою програмою").arg(port)))
        << rows.join(u'\n').toStdString();
}

// "Запустити" in the window on a port another program holds: the user is told which port,
// in the program's words with the system's after them, not only in the log. "Ні" leaves
// the server stopped; "Так" opens the settings, and with another port given there the
// server starts on it and the panel says so.
TEST_F(ManagerServerTest, StartingTheServerFromTheWindowOnAPortAnotherProgramHoldsSaysWhichPortAndOffersAnother)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    form.Action("InstallServerAction")->trigger();
    ASSERT_TRUE(m.ServerInstalled()) << logRows(m).join(u'\n').toStdString();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(port)));
    const auto label = [&form](const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    const QString asked = QStringLiteral("Порт %1 зайнятий іншою програмою (можливо, іншим сервером Firebird), тому "
                                         "сервер Firebird менеджера баз на ньому не запущено.\r\nВиберіть для сервера "
                                         "інший порт: у вікні менеджера баз «Сервер Firebird SQL» → «Настройки» → «Порт»."
                                         "\r\nВідкрити настройки сервера зараз?\r\n\r\nПодробиці: TCP %1: ")
                              .arg(port);
    int newPort = 0;
    QStringList windows;
    core::setModalRunner([&](QDialog& dialog) {
        windows << QString::fromLatin1(dialog.metaObject()->className());
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PortEdit"));
        if (!edit) return int(QDialog::Rejected);
        newPort = freeLoopbackPort();
        edit->setText(QString::number(newPort));
        dialog.accept();
        return dialog.result();
    });
    struct Case {
        int answer;
        QStringList windows;
        const char* state;
    };
    for (const Case& c : {Case{core::mrNo, {}, "зупинений"},
                          Case{core::mrYes, {QStringLiteral("TVedServiceServerForm")}, "працює"}}) {
        SCOPED_TRACE(c.answer == core::mrYes ? "Так" : "Ні");
        messages->clear();
        messages->answer(c.answer);
        windows.clear();
        ASSERT_TRUE(form.Action("RunServerAction")->isEnabled());
        form.Action("RunServerAction")->trigger();
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages->texts().first().startsWith(asked)) << messages->texts().first().toStdString();
        EXPECT_GT(messages->texts().first().size(), asked.size() + 5) << "the system's words follow";
        EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(label("RunDBText"), QString::fromUtf8(c.state)) << logRows(m).join(u'\n').toStdString();
    }
    core::setModalRunner({});
    ASSERT_GT(newPort, 0);
    EXPECT_EQ(label("PortDBText"), QString::number(newPort));
    EXPECT_TRUE(form.Action("StopServerAction")->isEnabled());
    EXPECT_TRUE(listens(newPort)) << "the server listens on the port given";
}

// "Настройки" of the server, opened from the window: its login and password hold 10
// characters and its paths 255; a text typed or pasted past them is refused with a message
// naming the field. A password of 12 characters typed whole keeps its first 10, said so at the
// 11th, and "Записати" gives the server exactly what the field shows.
TEST_F(ManagerServerTest, TheServerSettingsRefuseATextPastItsFieldsSizeWithAMessage)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    const struct {
        const char* edit;
        const char* caption;
        int size;
    } cases[] = {
        {"FileNameEdit", "Розміщення файлу серверу", 255},
        {"UtilsPathEdit", "Розміщення службових програм", 255},
        {"LoginEdit", "Логін", 10},
        {"PasswordEdit", "Пароль", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        core::setModalRunner([&](QDialog& dialog) {
            dialog.show();
            testsupport::expectRefusedPastSize(dialog.findChild<QLineEdit*>(QString::fromLatin1(c.edit)), c.size,
                                               QString::fromUtf8(c.caption), *messages);
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(form.Action("ConfigServerAction")->isEnabled());
        form.Action("ConfigServerAction")->trigger();
    }
    // Typed as the user types, key by key.
    QString shown;
    core::setModalRunner([&](QDialog& dialog) {
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PasswordEdit"));
        edit->setFocus();
        edit->selectAll();
        messages->clear();
        for (const QChar ch : QStringLiteral("Sekret2026xy")) {
            testsupport::typeText(edit, QString(ch));
            QApplication::processEvents();
        }
        shown = edit->text();
        dialog.accept();
        return dialog.result();
    });
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_EQ(shown, QStringLiteral("Sekret2026"));
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_EQ(messages->texts().first(),
              QStringLiteral("У поле «Пароль» можна ввести не більше 10 символів, а з введеним у ньому було б 11. "
                             "Введене не прийнято, у полі залишилось попереднє значення."));
    EXPECT_EQ(m.Server().password, QStringLiteral("Sekret2026"));
    EXPECT_TRUE(QString::fromUtf8(readBytes(exchange::ServerFile())).contains(QStringLiteral("\"Sekret2026\"")));
}

// The server's settings show their whole caption, and the paths in them.
TEST_F(ManagerServerTest, TheServerSettingsShowTheirWholeCaptionAndPaths)
{
    auto m = makeManager();
    TVedServiceServerForm dialog(m->ServerCDS());
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Параметри серверу Firebird SQL Server"));
    EXPECT_GE(dialog.width(), core::WindowTitleWidth(&dialog));
    // And the paths of the server and of its utilities.
    for (const char* name : {"FileNameEdit", "UtilsPathEdit"}) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        ASSERT_TRUE(edit);
        EXPECT_FALSE(edit->text().isEmpty()) << name;
        EXPECT_GT(edit->width(), edit->fontMetrics().horizontalAdvance(edit->text())) << name;
    }
}

// "Розміщення службових програм" names the folder where gbak and isql-fb are: so the first
// start writes it, and a folder that does not hold them (the program's own "bin/" of an
// earlier first start) is set right at the next start and the log says so; a folder that
// holds them stays as the user gave it.
TEST_F(ManagerFixture, TheServerSettingsShowWhereTheServersUtilitiesAre)
{
    const QString found = exchange::ServerUtilitiesFolder();
    const QString own = ownUtilitiesFolder();
    ASSERT_FALSE(own.isEmpty());
    struct Case {
        const char* what;
        QString stored;  // empty: no server.xml yet
        QString shown;
        bool logged;
    };
    const Case cases[] = {
        {"the first start", QString(), found, false},
        {"the program's own bin/", env->programFolder() + QStringLiteral("bin/"), found, true},
        {"a folder of the user's that holds them", own, own, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(exchange::ServerFile());
        if (!c.stored.isEmpty()) {
            auto first = makeManager();
            first->ServerCDS().edit();
            first->ServerCDS().setValue(QStringLiteral("UtilsPath"), c.stored);
            first->ServerCDS().post();
            first->SaveFiles();
        }
        auto m = makeManager();
        QString shown;
        core::setModalRunner([&](QDialog& dialog) {
            shown = dialog.findChild<QLineEdit*>(QStringLiteral("UtilsPathEdit"))->text();
            return int(QDialog::Rejected);
        });
        m->EditServerSettings(nullptr);
        core::setModalRunner({});
        EXPECT_EQ(shown, c.shown);
        for (const char* tool : {"isql-fb", "gbak"})
            EXPECT_TRUE(QFileInfo(QDir(shown).filePath(QString::fromLatin1(tool))).isExecutable()) << tool;
        const QString told = QStringLiteral("Повідомлення|Службові програми серверу (gbak, isql-fb) знаходяться в '%1', "
                                            "а не в '%2': «Розміщення службових програм» виправлено.")
                                 .arg(found, c.stored);
        EXPECT_EQ(logRows(*m).contains(told), c.logged) << logRows(*m).join(u'\n').toStdString();
        // Kept as shown.
        EXPECT_TRUE(QString::fromUtf8(readBytes(exchange::ServerFile())).contains(c.shown));
    }
}

// A server process that ignores the stop request is never killed: a killed engine leaves its
// lock files held, and every program of the computer that uses the engine waits on them. The
// manager waits the bound of a server that does not answer, then says so in the log; the
// stop does not count.
TEST_F(ManagerServerTest, AServerThatIgnoresTheStopRequestIsNeverKilledAndTheLogSaysSo)
{
    const testsupport::EnvScope bound("VEDARII_SERVER_ANSWER_SECONDS", QStringLiteral("2"));
    auto m = makeManager();
    QProcess stubborn;
    stubborn.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"), QStringLiteral("import signal, time\n"
                                                         "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                                         "print('ready', flush=True)\n"
                                                         "time.sleep(600)\n")});
    ASSERT_TRUE(stubborn.waitForReadyRead(30000));
    const qint64 pid = stubborn.processId();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(m->KillProcess(pid));
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(stubborn.state(), QProcess::Running);
    EXPECT_EQ(logRows(*m), QStringList{QStringLiteral("Помилка|Сервер (процес %1) не зупинився за 2 с. Його не завершено "
                                                      "примусово: примусово завершений сервер залишає заблокованими файли "
                                                      "рушія бази даних, і тоді зависають усі програми цього комп’ютера, "
                                                      "що працюють з базами. Спробуйте зупинити сервер ще раз пізніше або "
                                                      "перезавантажте комп’ютер.")
                                           .arg(pid)});
    stubborn.kill();  // the test's own process, no server
    stubborn.waitForFinished(10000);
}

// "Зупинити" with a user attached who has saved a change and has another under way: after the
// question the manager shuts the user's database down through the server's services (the
// engine ends the attachment itself, the unfinished change rolled back), brings it online
// again, waits until the user's program has learnt it (and so can tell its user that the
// administrator ended the work) and stops the server, which ends by itself: no process is killed, no lock of the
// engine stays held. The user's next call fails as a lost connection; the file opens at once
// on this computer, and the server started again logs the user in, with the saved change and
// without the other.
TEST_F(ManagerServerTest, StoppingTheServerWithAUserAttachedShutsItsDatabaseDownKillsNothingAndTheNextLoginWorks)
{
    const QString database = makeDatabase(env->root() + QStringLiteral("/db/server.fdb"));
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    addProfile(m, QStringLiteral("Серверна"), QStringLiteral("SRVDB"), database);
    form.Action("InstallServerAction")->trigger();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    ASSERT_TRUE(listens(port));
    const qint64 pid = m.ServerProcessId();
    ASSERT_GT(pid, 0);

    db::ConnectParams p;
    p.database = QStringLiteral("127.0.0.1/%1:SRVDB").arg(port);
    p.user = QStringLiteral("SYSDBA");
    p.password = m.Server().password;
    db::Database user;
    user.setParams(p);
    db::Transaction write(user, db::Transaction::writeParams());
    const auto setVersion = [&](const QString& version) {
        db::Query q(user, write);
        q.setSql(QStringLiteral("UPDATE DB_VER SET DB_VERSION = :V WHERE DB_VERSION = (SELECT MAX(DB_VERSION) FROM DB_VER)"));
        q.setParam(QStringLiteral("V"), version);
        q.exec();
    };
    for (QDeadlineTimer deadline(kEventBound); !user.isOpen() && !deadline.hasExpired(); QThread::msleep(200)) {
        try {
            user.open();
        } catch (const VedError&) {
        }
    }
    ASSERT_TRUE(user.isOpen());
    // The user's program asks every two seconds whether the server still serves it.
    std::optional<db::DbError> told;
    bool serverRanWhenTold = false;
    QObject program;
    user.watch(std::chrono::seconds(2), &program, [&](const db::DbError& e) {
        told = e;
        serverRanWhenTold = processAlive(pid);
    });
    setVersion(QStringLiteral("901"));
    write.commit();
    setVersion(QStringLiteral("902"));  // under way

    const int before = m.LogCDS().recordCount();
    messages->clear();
    messages->answer(core::mrYes);
    form.Action("StopServerAction")->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("До серверу підключено 1 користувачів. Якщо продовжити, то незбережені дані "
                                         "користувачів будуть втрачені. Продовжити?")});
    const QStringList logged = logRows(m).mid(before);
    EXPECT_EQ(logged, (QStringList{QStringLiteral("Сервер|Користувачів бази даних '") + QFileInfo(database).absoluteFilePath() +
                                       QStringLiteral("' відключено перед зупинкою серверу"),
                                   QStringLiteral("Сервер|Сервер зупинений")}))
        << logged.join(u'\n').toStdString();
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(m.ServerRuns());
    // The server stopped once the user's program had learnt, as the engine reports it, that
    // the administrator ended his attachment: not that the server went away.
    ASSERT_TRUE(told.has_value()) << "the user's program learnt nothing before the server stopped";
    EXPECT_TRUE(told->isShutdown()) << told->text().toStdString();
    EXPECT_TRUE(serverRanWhenTold);
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("зупинений"));
    // A stop of the manager's is no failure of the server.
    EXPECT_EQ(logRows(m).mid(before).size(), 2) << logRows(m).mid(before).join(u'\n').toStdString();
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(database));

    // The user's work under way meets the lost connection.
    try {
        setVersion(QStringLiteral("903"));
        write.commit();
        ADD_FAILURE() << "the user's write went on after the stop";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.text().toStdString();
    }
    try {
        write.rollback();
        user.close();
    } catch (const VedError&) {
    }

    // No lock of the engine is left held: the file opens on this computer within the bound.
    EXPECT_GT(countRows(database, QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = '901'")), 0);
    EXPECT_EQ(countRows(database, QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = '902'")), 0);

    // Started again, the server logs users in.
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    db::Database again;
    again.setParams(p);
    for (QDeadlineTimer deadline(kEventBound); !again.isOpen() && !deadline.hasExpired(); QThread::msleep(200)) {
        try {
            again.open();
        } catch (const VedError&) {
        }
    }
    ASSERT_TRUE(again.isOpen());
    db::Transaction read(again, db::Transaction::readParams());
    db::Query q(again, read);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM DB_VER WHERE DB_VERSION = '901'"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    read.commit();
    again.close();
}

// A compression through the manager's server keeps its database shut down from the cut to the
// swap: users of the server who write without pause, or at every step of the restore, are
// refused, so no committed row is lost, and the database is online at the end. One that finds
// the database opened to users meanwhile (through the server's own services) stops, says so,
// keeps what was written and leaves the database online.
TEST_F(ManagerServerTest, ACompressionThroughTheServerLosesNoRowAUserCommitted)
{
    const QString database = makeDatabase(env->root() + QStringLiteral("/db/server.fdb"));
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    addProfile(m, QStringLiteral("Серверна"), QStringLiteral("SRVDB"), database);
    form.Action("InstallServerAction")->trigger();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    ASSERT_TRUE(listens(port));
    m.SetClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });

    db::ConnectParams p;
    p.database = QStringLiteral("127.0.0.1/%1:SRVDB").arg(port);
    p.user = QStringLiteral("SYSDBA");
    p.password = m.Server().password;
    WritingUser first(p, QStringLiteral("перший"));
    for (QDeadlineTimer deadline(kEventBound); !deadline.hasExpired() && !first.writeOnce(); QThread::msleep(200)) {
    }
    ASSERT_EQ(first.committed().size(), 1) << "the server logs nobody in";

    compressWhileUsersWrite(m, QStringLiteral("SRVDB"), p);
    EXPECT_EQ(first.missingFrom(p), QStringList());
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(database));
    EXPECT_TRUE(first.writeOnce()) << "the database is open to the server's users again";

    // Brought online meanwhile through the server's services, and written to.
    const exchange::ManagerServer s = m.Server();
    const QString before = testsupport::DumpDatabaseText(database);
    WritingUser user(p, QStringLiteral("інша програма"));
    m.SetRestoreStepHook(user.writesOnceOpenedMeanwhile(
        db::ServiceParams{QStringLiteral("127.0.0.1/%1").arg(port), QStringLiteral("SYSDBA"), s.password}, database));
    messages->clear();
    EXPECT_THROW(m.CompressDatabase(s.login, s.password, QStringLiteral("SRVDB"), s.port, s.host), AbortError);
    m.SetRestoreStepHook({});
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Стиснення бази 'SRVDB' зупинено: під час стиснення з базою працювали "
                                         "користувачі. Нічого не втрачено: база залишилась такою, як є, з усім, що "
                                         "вони внесли.")});
    // Read as the server's users read it.
    EXPECT_EQ(user.missingFrom(p), QStringList());
    expectOnlineAndWhole(database, before, &user);
}

// A server that ends without the manager asking it (it died, or was ended from outside) is
// shown stopped and the log says so, with the server's last words; the manager's own stop
// logs no such row.
TEST_F(ManagerServerTest, AServerThatEndsWithoutTheManagerIsLoggedAsStoppedByItself)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    form.Action("InstallServerAction")->trigger();
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    ASSERT_TRUE(listens(port));
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("працює"));
    const qint64 pid = m.ServerProcessId();
    ASSERT_GT(pid, 0);
    const int before = m.LogCDS().recordCount();
    ::kill(static_cast<pid_t>(pid), SIGTERM);  // from outside, as the system ends a process
    ASSERT_TRUE(waitForProcessEnd(pid));
    form.ServerTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("RunDBText"))->text(), QStringLiteral("зупинений"));
    const QStringList logged = logRows(m).mid(before);
    ASSERT_EQ(logged.size(), 1) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged.first().startsWith(
        QStringLiteral("Помилка|Сервер Firebird SQL (процес %1) зупинився сам, не з менеджера баз: бази даних серверу "
                       "недоступні, доки його не запущено знову («Запустити»).")
            .arg(pid)))
        << logged.first().toStdString();
    form.ServerTimerTimer();
    EXPECT_EQ(logRows(m).mid(before).size(), 1) << "said once";

    // Started again and stopped by the manager: nothing of the kind.
    form.Action("RunServerAction")->trigger();
    ASSERT_TRUE(m.ServerRuns()) << logRows(m).join(u'\n').toStdString();
    form.ServerTimerTimer();
    messages->answer(core::mrYes);
    form.Action("StopServerAction")->trigger();
    form.ServerTimerTimer();
    EXPECT_FALSE(logRows(m).mid(before + 1).join(u'\n').contains(QStringLiteral("зупинився сам")))
        << logRows(m).mid(before).join(u'\n').toStdString();
}

// "Записати" of the server's settings refuses a new port that another program holds, with
// the port and the system's words, and keeps the dialog open for another; the port the
// manager's own server runs on is no other program's.
TEST_F(ManagerServerTest, TheServerSettingsRefuseANewPortAnotherProgramHolds)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    DatabaseManager& m = form.Manager();
    m.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    const int taken = holder.serverPort();
    const int free = freeLoopbackPort();
    ASSERT_NE(free, taken);
    bool stayedOpen = false;
    core::setModalRunner([&](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("PortEdit"));
        edit->setText(QString::number(taken));
        dialog.accept();
        stayedOpen = dialog.result() != QDialog::Accepted;
        edit->setText(QString::number(free));
        dialog.accept();
        return dialog.result();
    });
    messages->clear();
    form.Action("ConfigServerAction")->trigger();
    core::setModalRunner({});
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(
        QStringLiteral("Порт %1 зайнятий іншою програмою (можливо, іншим сервером Firebird): сервер менеджера баз на "
                       "ньому не запуститься. Виберіть інший порт.\r\n\r\nПодробиці: TCP %1: ")
            .arg(taken)))
        << messages->texts().first().toStdString();
    EXPECT_EQ(messages->messages().first().kind, core::MsgKind::Error);
    EXPECT_EQ(m.ServerCDS().value(QStringLiteral("Port")).toInt(), free);
}

// Where a user systemd answers (the recording systemctl), the server is the user service
// "vedarii-firebird.service": written, enabled and started through systemctl, never twice.
TEST_F(ManagerServerTest, WithAUserSystemdTheServerIsAUserServiceThatSystemdReads)
{
    setSystemdAnswers(true);
    auto m = makeManager();
    ASSERT_FALSE(m->IsEmbedded());
    ASSERT_TRUE(m->IsSystemNT());
    m->InstallServer();
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Сервер|Служба FireBird SQL Server встановлена")))
        << logRows(*m).join(u'\n').toStdString();
    const QString unit = QString::fromUtf8(readBytes(exchange::ServerUnitFile()));
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"") + exchange::DefaultServerProgram() + QStringLiteral("\"")))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains(QStringLiteral("Environment=\"FIREBIRD=") + exchange::ServerConfigFolder() +
                              QStringLiteral("\"")))
        << unit.toStdString();
    EXPECT_TRUE(systemctlCalls().contains(QStringLiteral("--user enable vedarii-firebird.service")))
        << systemctlCalls().join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange::ServerConfigFolder() + QStringLiteral("/security3.fdb")));
    EXPECT_TRUE(m->ServerInstalled());

    m->InstallServer();
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Помилка|Помилка при встановленні служби FireBirdServer\r\n"
                                                    "(Подвійне ім’я служби. Така служба вже встановлена)")))
        << logRows(*m).join(u'\n').toStdString();
    m->StartServerService();
    EXPECT_TRUE(systemctlCalls().contains(QStringLiteral("--user start vedarii-firebird.service")));
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Сервер|Служба FireBird SQL Server запущена")));

    if (!QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) {
        const QString runtime = env->root() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess verify;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        verify.setProcessEnvironment(e);
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--user"),
                                                         exchange::ServerUnitFile()});
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(verify.readAll());
        EXPECT_EQ(verify.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
    }
}

// A systemctl that keeps the service's state as systemd would: enabled, active, its main
// pid, and a stop that fails when the test says so.
void installStatefulSystemctl(const QString& bin)
{
    QFile f(bin + QStringLiteral("/systemctl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n"
            "dir=\"$(dirname \"$0\")\"\n"
            "echo \"$*\" >> \"$dir/systemctl.calls\"\n"
            "[ -f \"$dir/systemctl.absent\" ] && exit 1\n"
            "shift\n"
            "case \"$1\" in\n"
            "  enable) touch \"$dir/unit.enabled\" ;;\n"
            "  disable) rm -f \"$dir/unit.enabled\" ;;\n"
            "  start) touch \"$dir/unit.active\" ;;\n"
            "  stop) [ -f \"$dir/stop.fails\" ] && { echo 'Job failed'; exit 1; }; rm -f \"$dir/unit.active\" ;;\n"
            "  is-enabled) [ -f \"$dir/unit.enabled\" ] || exit 1 ;;\n"
            "  is-active) [ -f \"$dir/unit.active\" ] || exit 3 ;;\n"
            "  show) cat \"$dir/unit.pid\" 2>/dev/null || echo 0 ;;\n"
            "esac\n"
            "exit 0\n");
    f.close();
    QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The user service started, stopped after the question (a failed count asks too), kept
// when the stop is refused on removal, removed after it; a stop that systemd cannot make
// ends the service's main process, and only then is the stop logged.
TEST_F(ManagerServerTest, TheUserServiceIsStartedStoppedAfterItsQuestionAndRemovedOnlyOnceStopped)
{
    setSystemdAnswers(true);
    const QString bin = env->root() + QStringLiteral("/fakebin");
    installStatefulSystemctl(bin);
    auto m = makeManager();
    ASSERT_TRUE(m->IsSystemNT());
    m->InstallServer();
    ASSERT_TRUE(m->ServerInstalled());
    EXPECT_FALSE(m->ServerRuns());
    EXPECT_TRUE(m->EnabledServerActions().run);
    EXPECT_FALSE(m->EnabledServerActions().stop);
    m->RunServer();
    EXPECT_TRUE(m->ServerRuns());
    EXPECT_TRUE(m->EnabledServerActions().stop);

    // Nothing answers on the port: the count fails and the question says so.
    messages->clear();
    messages->answer(core::mrNo);
    m->StopServer();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Не вдалось визначити")));
    EXPECT_TRUE(m->ServerRuns());
    EXPECT_FALSE(logRows(*m).contains(QStringLiteral("Сервер|Служба FireBird SQL Server зупинена")));
    messages->answer(core::mrYes);
    m->StopServer();
    EXPECT_FALSE(m->ServerRuns());
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Сервер|Служба FireBird SQL Server зупинена")));

    // Removal stops first: refused, the service stays; allowed, it goes.
    m->RunServer();
    messages->answer(core::mrNo);
    m->UninstallServer();
    EXPECT_TRUE(QFileInfo::exists(exchange::ServerUnitFile()));
    EXPECT_TRUE(m->ServerInstalled());
    EXPECT_TRUE(m->ServerRuns());
    messages->answer(core::mrYes);
    m->UninstallServer();
    EXPECT_FALSE(QFileInfo::exists(exchange::ServerUnitFile()));
    EXPECT_FALSE(m->ServerInstalled());
    EXPECT_TRUE(systemctlCalls().contains(QStringLiteral("--user disable vedarii-firebird.service")));
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("Сервер|Служба FireBird SQL Server деінстальована")));

    // systemd cannot stop it: the main process (the server program's) is ended instead.
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(600)")});
    ASSERT_TRUE(server.waitForStarted(10000));
    m->ServerCDS().edit();
    m->ServerCDS().setValue(QStringLiteral("FileName"), QStringLiteral("/usr/bin/python3"));
    m->ServerCDS().post();
    m->InstallServer();
    m->RunServer();
    writeBytes(bin + QStringLiteral("/unit.pid"), QByteArray::number(server.processId()) + '\n');
    writeBytes(bin + QStringLiteral("/stop.fails"), "1");
    EXPECT_EQ(m->ServerProcessId(), server.processId());
    const int before = m->LogCDS().recordCount();
    m->StopServer();
    EXPECT_TRUE(server.state() == QProcess::NotRunning || server.waitForFinished(10000));
    const QStringList logged = logRows(*m).mid(before);
    ASSERT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Помилка|Не вдалось визначити кількість підключень")));
    EXPECT_EQ(logged[1], QStringLiteral("Сервер|Служба FireBird SQL Server не зупинилась (Job failed): процес серверу "
                                        "завершується"));
    EXPECT_EQ(logged[2], QStringLiteral("Сервер|Служба FireBird SQL Server зупинена"));
}

// With the embedded engine there is no server: the five actions stay off and say why,
// and the state reads installed and running.
TEST_F(ManagerFixture, WithTheEmbeddedEngineTheFiveServerActionsStayOff)
{
    TVedServiceForm form(DatabaseManager::ManualMode);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    ASSERT_TRUE(form.Manager().IsEmbedded());
    for (const char* name : kServerActions) {
        EXPECT_FALSE(form.Action(name)->isEnabled()) << name;
        EXPECT_TRUE(form.Action(name)->toolTip().contains(QStringLiteral("вбудованим сервером"))) << name;
    }
    EXPECT_TRUE(form.Manager().ServerInstalled());
    EXPECT_TRUE(form.Manager().ServerRuns());
    EXPECT_TRUE(form.Manager().ServerCDS().value(QStringLiteral("IsRun")).toBool());
    EXPECT_TRUE(form.Manager().ServerCDS().value(QStringLiteral("IsInstalled")).toBool());
}

} // namespace
