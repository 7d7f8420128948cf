// The Firebird server of the database manager: install, start, stop, remove, its port and
// its state. See DatabaseManager.h for the two branches (a user systemd service, or a
// process of the manager's own with an autostart entry).
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "exchange/manager/VedServiceServerForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ServerWatch.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTcpServer>
#include <QThread>
#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace exchange {

namespace {
const QString kServerEvent = QStringLiteral("Сервер");
const QString kErrorEvent = QStringLiteral("Помилка");
const QString kUnitName = QStringLiteral("vedarii-firebird.service");
const char* const kSecuritySql = "/usr/share/firebird/3.0/security.sql";

struct CommandResult {
    int code = -1;  // -1: it did not start or did not end
    QString output;
};

CommandResult runCommand(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    CommandResult r;
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(5000)) {
        r.output = p.errorString();
        return r;
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        r.output = QString::fromLocal8Bit(p.readAll());
        return r;
    }
    r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

CommandResult systemctlUser(const QStringList& arguments)
{
    return runCommand(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
}

// The lines of a configuration file, with name's line set to value (appended when
// missing); comments and other lines stay.
QByteArray confWithValue(const QByteArray& text, const QByteArray& name, const QByteArray& value)
{
    QList<QByteArray> lines = text.split('\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    bool found = false;
    for (QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        const int eq = t.indexOf('=');
        if (t.startsWith('#') || eq <= 0 || t.left(eq).trimmed().toLower() != name.toLower()) continue;
        line = found ? QByteArray() : name + " = " + value;
        found = true;
    }
    if (!found) lines << name + " = " + value;
    return lines.join('\n') + '\n';
}

void setConfValue(const QString& file, const QByteArray& name, const QByteArray& value)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалось відкрити файл ") + file + QStringLiteral(": ") + in.errorString());
    const QByteArray text = in.readAll();
    in.close();
    const QByteArray changed = confWithValue(text, name, value);
    if (changed == text) return;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(changed) != changed.size() || !out.commit())
        throw VedError(QStringLiteral("Не вдалось записати файл ") + file + QStringLiteral(": ") + out.errorString());
}

void writeTextFile(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw VedError(QStringLiteral("Не вдалось записати файл ") + file + QStringLiteral(": ") + out.errorString());
}

// A value for a shell script in single quotes.
QByteArray shellQuoted(const QString& text)
{
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

// An argument of the Exec line of a desktop entry: quoted, then the string escapes.
QByteArray desktopQuoted(const QString& text)
{
    QByteArray out = "\"";
    for (char c : QFile::encodeName(text)) {
        if (c == '\\') out += "\\\\\\";
        else if (c == '"' || c == '`' || c == '$') out += "\\\\";
        else if (c == '%') out += '%';
        out += c;
    }
    return out + '"';
}

// A value of a systemd unit line in double quotes: no specifier, no variable expanded.
QByteArray systemdQuoted(const QString& text)
{
    QByteArray out = "\"";
    for (char c : QFile::encodeName(text)) {
        if (c == '"' || c == '\\') out += '\\';
        else if (c == '%') out += '%';
        else if (c == '$') out += '$';
        out += c;
    }
    return out + '"';
}

// The environment the server runs in: the engine's folder and the lock folder shared
// with the program's embedded attachments.
QList<QPair<QByteArray, QString>> serverEnvironment()
{
    QList<QPair<QByteArray, QString>> env{{"FIREBIRD", ServerConfigFolder()}};
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        env.append({"FIREBIRD_LOCK", qEnvironmentVariable("FIREBIRD_LOCK")});
    return env;
}

// The state letter of a process (/proc/<pid>/stat: R, S, Z for one that ended …); 0 when none.
char processState(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : 0;
}

QString processExecutable(qint64 pid)
{
    if (pid <= 0) return QString();
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

// The TCP sockets of a process: its sockets (/proc/<pid>/fd) found in the tables of its
// network (/proc/<pid>/net/tcp, tcp6), each with its state (0A listening, 01 established) and
// its local port.
struct ProcessSocket {
    QByteArray state;
    int localPort = 0;
};

QList<ProcessSocket> processSockets(qint64 pid)
{
    QList<ProcessSocket> found;
    if (pid <= 0) return found;
    const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/fd/";
    QSet<QByteArray> sockets;
    const QStringList fds = QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        char target[64];
        const QByteArray link = folder + QFile::encodeName(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n <= 0) continue;
        const QByteArray text(target, int(n));
        if (text.startsWith("socket:[") && text.endsWith(']')) sockets.insert(text.mid(8, text.size() - 9));
    }
    if (sockets.isEmpty()) return found;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile f(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        // sl, local address:port, remote address:port, state, ..., inode (10th).
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> columns = lines[i].simplified().split(' ');
            if (columns.size() < 10 || !sockets.contains(columns[9])) continue;
            bool ok = false;
            const int port = columns[1].mid(columns[1].lastIndexOf(':') + 1).toInt(&ok, 16);
            if (ok && port > 0) found.append({columns[3], port});
        }
    }
    return found;
}

// The TCP port a process listens on; 0 when none is.
int listeningPort(qint64 pid)
{
    for (const ProcessSocket& s : processSockets(pid))
        if (s.state == "0A") return s.localPort;
    return 0;
}

// The connections of clients that a server process holds on the port it listens on.
int clientConnections(qint64 pid)
{
    const QList<ProcessSocket> sockets = processSockets(pid);
    int port = 0;
    for (const ProcessSocket& s : sockets)
        if (s.state == "0A") port = s.localPort;
    int n = 0;
    for (const ProcessSocket& s : sockets)
        if (port > 0 && s.state == "01" && s.localPort == port) ++n;
    return n;
}

void waitWithEvents(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
    }
}
} // namespace

QString ServerConfigFolder() { return QFileInfo(AliasFile()).absolutePath(); }
QString DefaultServerProgram() { return QStringLiteral("/usr/sbin/firebird"); }

QString ServerUtilitiesFolder()
{
    for (const char* tool : {"isql-fb", "gbak"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!found.isEmpty()) return QFileInfo(found).absolutePath() + QLatin1Char('/');
    }
    return QString();
}

bool HoldsServerUtilities(const QString& folder)
{
    if (folder.isEmpty()) return false;
    for (const char* tool : {"isql-fb", "gbak"})
        if (!QFileInfo(QDir(folder).filePath(QString::fromLatin1(tool))).isExecutable()) return false;
    return true;
}
QString ServerUnitFile() { return TaskUnitFolder() + kUnitName; }
QString ServerAutostartFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/vedarii-firebird.desktop");
}
QString ServerPidFile() { return ManagerDataFolder() + QStringLiteral("firebird-server.pid"); }
QString ServerStopFile() { return ManagerDataFolder() + QStringLiteral("firebird-server.stopped"); }
QString ServerPortFile() { return ManagerDataFolder() + QStringLiteral("firebird-server.port"); }
QString ServerStartScript() { return ManagerDataFolder() + QStringLiteral("firebird-server.sh"); }

// --- state ---------------------------------------------------------------------------------------

bool DatabaseManager::ServerRuns() const { return d->embedded || d->serverRunning; }
bool DatabaseManager::ServerInstalled() const { return d->embedded || d->serverInstalled; }
bool DatabaseManager::IsSystemNT() const { return d->systemd; }

void DatabaseManager::RefreshServerState(bool writeFields)
{
    const bool wasInstalled = ServerInstalled();
    const bool wasRunning = ServerRuns();
    if (!d->embedded) {
        const bool ran = d->serverRunning;
        if (d->systemd) {
            d->serverInstalled = QFileInfo::exists(ServerUnitFile()) &&
                                 systemctlUser({QStringLiteral("is-enabled"), QStringLiteral("--quiet"), kUnitName}).code == 0;
            d->serverRunning = d->serverInstalled &&
                               systemctlUser({QStringLiteral("is-active"), QStringLiteral("--quiet"), kUnitName}).code == 0;
        } else {
            d->serverInstalled = QFileInfo::exists(ServerAutostartFile());
            d->serverRunning = IsServerProcessRunning();
        }
        if (d->serverRunning && d->serverPid == 0) d->serverPid = ServerProcessId();
        if (ran && !d->serverRunning) {
            // A server no manager asked to stop has died (or was ended from outside): the
            // databases are out of reach until it runs again, which the log says, with the
            // server's last words.
            const qint64 pid = d->serverPid;
            QFile stopped(ServerStopFile());
            const qint64 asked = stopped.open(QIODevice::ReadOnly) ? stopped.readAll().trimmed().toLongLong() : 0;
            if (pid > 0 && pid != asked) {
                QString text = QStringLiteral("Сервер Firebird SQL (процес %1) зупинився сам, не з менеджера баз: бази "
                                              "даних серверу недоступні, доки його не запущено знову («Запустити»).")
                                   .arg(pid);
                QFile log(ServerConfigFolder() + QStringLiteral("/firebird.log"));
                if (log.open(QIODevice::ReadOnly)) {
                    if (log.size() > 4000) log.seek(log.size() - 4000);
                    QStringList lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
                    for (QString& line : lines) line = line.trimmed();
                    lines.removeAll(QString());
                    if (!lines.isEmpty())
                        text += QStringLiteral("\r\nОстанні рядки журналу серверу (") + log.fileName() +
                                QStringLiteral("):\r\n") + lines.mid(qMax(0, int(lines.size()) - 8)).join(QStringLiteral("\r\n"));
                }
                AddLog(kErrorEvent, text);
            }
            d->serverPid = 0;
        }
        if (!d->serverRunning) d->serverPid = 0;
    }
    if (wasInstalled != ServerInstalled() || wasRunning != ServerRuns()) Q_EMIT flagsChanged();
    FollowServerPort();
    if (!writeFields || d->server.isEmpty()) return;
    const QString computer = QSysInfo::machineHostName().left(50);
    if (d->server.asString(QStringLiteral("Computer")) == computer &&
        d->server.value(QStringLiteral("IsInstalled")).toBool() == ServerInstalled() &&
        d->server.value(QStringLiteral("IsRun")).toBool() == ServerRuns() &&
        d->server.value(QStringLiteral("IsSystemNT")).toBool() == d->systemd && !d->server.isNull(QStringLiteral("IsRun")))
        return;
    if (d->server.state() == data::MemDataSet::State::Browse) d->server.edit();
    d->server.setValue(QStringLiteral("Computer"), computer);
    d->server.setValue(QStringLiteral("IsInstalled"), ServerInstalled());
    d->server.setValue(QStringLiteral("IsRun"), ServerRuns());
    d->server.setValue(QStringLiteral("IsSystemNT"), d->systemd);
    d->server.post();
}

DatabaseManager::ServerActions DatabaseManager::EnabledServerActions() const
{
    ServerActions a;
    if (d->embedded) return a;
    const bool idle = !d->busy && !d->task;
    a.config = !d->busy;
    a.install = idle && !d->serverInstalled;
    a.uninstall = idle && d->serverInstalled;
    a.run = idle && d->serverInstalled && !d->serverRunning;
    a.stop = idle && d->serverInstalled && d->serverRunning;
    return a;
}

qint64 DatabaseManager::ServerProcessId() const
{
    qint64 pid = 0;
    if (d->systemd) {
        const CommandResult r = systemctlUser({QStringLiteral("show"), QStringLiteral("--property=MainPID"),
                                               QStringLiteral("--value"), kUnitName});
        if (r.code == 0) pid = r.output.toLongLong();
    } else {
        QFile f(ServerPidFile());
        if (f.open(QIODevice::ReadOnly)) pid = f.readAll().trimmed().toLongLong();
    }
    if (pid <= 0) return 0;
    // A pid is reused once its process ends: only this user's process running the
    // server program counts (another user's /proc entry does not resolve).
    const QString program = d->server.isEmpty() ? DefaultServerProgram() : d->server.asString(QStringLiteral("FileName"));
    const QString exe = processExecutable(pid);
    if (exe.isEmpty() || exe != QFileInfo(program).canonicalFilePath()) return 0;
    return pid;
}

bool DatabaseManager::IsServerProcessRunning() const { return ServerProcessId() != 0; }

int DatabaseManager::RunningServerPort() const
{
    if (d->embedded || !d->serverRunning) return 0;
    // The process as first seen running, asked of systemd only once for each start.
    return listeningPort(d->serverPid > 0 ? d->serverPid : ServerProcessId());
}

void DatabaseManager::FollowServerPort()
{
    if (d->embedded || !d->serverRunning) {
        d->portFollowed = false;
        return;
    }
    // Once for each start of the server; a server not listening yet is looked at again at the
    // next refresh.
    if (d->portFollowed) return;
    const int port = RunningServerPort();
    if (port <= 0) return;
    d->portFollowed = true;
    QFile file(ServerPortFile());
    const int known = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    file.close();
    if (known == port) return;
    try {
        writeTextFile(ServerPortFile(), QByteArray::number(port) + '\n');
    } catch (const VedError& e) {
        AddLog(kErrorEvent, e.text());
    }
    if (known <= 0) return;
    // The port changed in the settings took effect: this computer's profiles of the server
    // follow it, as they follow a new password.
    const int profiles = core::ReplaceServerPortInProfiles(known, port);
    AddLog(QStringLiteral("Повідомлення"),
           QStringLiteral("Сервер працює на порту %1 (раніше %2)").arg(port).arg(known) +
               (profiles > 0 ? QStringLiteral(": новий порт записано у профілі баз цього комп’ютера: ") +
                                   QString::number(profiles)
                             : QStringLiteral(".")));
}

bool DatabaseManager::KillProcess(qint64 pid)
{
    if (pid <= 0) return false;
    const auto ended = [pid] { return processExecutable(pid).isEmpty(); };
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0 && !ended()) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось зупинити процес серверу %1").arg(pid));
        return false;
    }
    const std::chrono::milliseconds bound = db::serverAnswerBound();
    for (QDeadlineTimer deadline(bound.count()); !ended() && !deadline.hasExpired();) waitWithEvents(100);
    if (ended()) return true;
    // Never killed: what the engine of a killed server holds stays held for every other
    // program of this computer that uses the engine.
    AddLog(kErrorEvent,
           QStringLiteral("Сервер (процес %1) не зупинився за %2. Його не завершено примусово: примусово завершений "
                          "сервер залишає заблокованими файли рушія бази даних, і тоді зависають усі програми цього "
                          "комп’ютера, що працюють з базами. Спробуйте зупинити сервер ще раз пізніше або "
                          "перезавантажте комп’ютер.")
               .arg(pid)
               .arg(db::boundText(bound)));
    return false;
}

// --- attachments ------------------------------------------------------------------------------------

int DatabaseManager::CountServerAttachments()
{
    const ManagerServer s = Server();
    db::ServiceParams params;
    params.server = s.host + QLatin1Char('/') + s.port;
    params.user = s.login;
    params.password = s.password;
    try {
        db::ServiceManager service(params);
        const int count = service.attachmentCount();
        service.detach();
        return count;
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось визначити кількість підключень до серверу: ") + e.text());
        return -1;
    }
}

bool DatabaseManager::ConfirmServerUsers()
{
    const int n = CountServerAttachments();
    d->confirmedUsers = n;
    return ConfirmCuttingUsersOff(n, QStringLiteral("До серверу"), QStringLiteral("до серверу"));
}

bool DatabaseManager::ConfirmCuttingUsersOff(int n, const QString& where, const QString& unknownWhere)
{
    if (n == 0) return true;
    // Not knowing is no reason to cut users off without a word.
    const QString text = n > 0 ? where + QStringLiteral(" підключено ") + QString::number(n) + QStringLiteral(" користувачів. ")
                               : QStringLiteral("Не вдалось визначити, скільки користувачів підключено ") + unknownWhere +
                                     QStringLiteral(". ");
    return core::messageDlg(text + QStringLiteral("Якщо продовжити, то незбережені дані користувачів будуть втрачені. "
                                                  "Продовжити?"),
                            core::MsgKind::Error, core::mbYesNo) == core::mrYes;
}

namespace {
// How long the users of a database being shut down are given before the engine ends
// their attachments.
constexpr int kUsersWaitSeconds = 5;
// How long the programs of users cut off are waited for to let their connections go: each
// asks its server every two seconds whether it still serves it.
constexpr int kUsersLeaveSeconds = 15;
} // namespace

void DatabaseManager::CloseServerDatabases()
{
    // Known to be unused, or not answering the count: nothing to shut down, or nobody to
    // ask (the stop request follows all the same).
    if (d->confirmedUsers <= 0) return;
    const ManagerServer s = Server();
    db::ServiceParams params;
    params.server = s.host + QLatin1Char('/') + s.port;
    params.user = s.login;
    params.password = s.password;
    const QString security = QFileInfo(ServerConfigFolder() + QStringLiteral("/security3.fdb")).absoluteFilePath();
    int shut = 0;
    try {
        db::ServiceManager service(params);
        const db::ServerUse use = service.serverUse();
        if (use.attachments <= 0) return;
        for (const QString& file : use.databases) {
            // The server's own users stay served to the end.
            if (QFileInfo(file).absoluteFilePath() == security) continue;
            try {
                service.shutdown(file, kUsersWaitSeconds);
                ++shut;
            } catch (const VedError& e) {
                AddLog(kErrorEvent, QStringLiteral("Не вдалось відключити користувачів від бази даних ") +
                                        managerQuoted(file) + QStringLiteral(" перед зупинкою серверу\r\n") + e.text());
                continue;
            }
            try {
                service.bringOnline(file);
                AddLog(kServerEvent, QStringLiteral("Користувачів бази даних ") + managerQuoted(file) +
                                         QStringLiteral(" відключено перед зупинкою серверу"));
            } catch (const VedError& e) {
                AddLog(kErrorEvent, QStringLiteral("База даних ") + managerQuoted(file) +
                                        QStringLiteral(" залишилась відключеною: ") + e.text());
            }
        }
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось відключити користувачів серверу перед його зупинкою: ") + e.text());
    }
    if (shut > 0) WaitForUsersToLeave();
}

void DatabaseManager::WaitForUsersToLeave()
{
    // A program learns of its attachment's end at its next question to the server and lets
    // its connection go; the server is stopped once every program has, so that each tells its
    // user that the administrator ended the work, not that the server went away. A program
    // that does not ask (an older one, a computer asleep) is not waited for past the bound.
    const qint64 pid = ServerProcessId();
    for (QDeadlineTimer deadline(kUsersLeaveSeconds * 1000); clientConnections(pid) > 0 && !deadline.hasExpired();)
        waitWithEvents(100);
}

// --- configuration ------------------------------------------------------------------------------------

bool ServerPortTaken(int port, QString* detail)
{
    if (port < 1 || port > 65535) return false;
    // The server listens on every address of the computer: a listener of any of them on
    // the port keeps it out.
    QTcpServer probe;
    if (probe.listen(QHostAddress::Any, static_cast<quint16>(port))) {
        probe.close();
        return false;
    }
    if (probe.serverError() != QAbstractSocket::AddressInUseError) return false;
    if (detail) *detail = QStringLiteral("TCP %1: ").arg(port) + probe.errorString();
    return true;
}

QString ServerPortTakenText(int port)
{
    return QStringLiteral("Порт %1 зайнятий іншою програмою (можливо, іншим сервером Firebird), тому сервер Firebird "
                          "менеджера баз на ньому не запущено.\r\nВиберіть для сервера інший порт: у вікні менеджера "
                          "баз «Сервер Firebird SQL» → «Настройки» → «Порт».")
        .arg(port);
}

bool DatabaseManager::OfferAnotherServerPort(QWidget* parent, const QString& consequence)
{
    RefreshServerState(false);
    const int port = Server().port.toInt();
    QString detail;
    if (ServerRuns() || !ServerPortTaken(port, &detail)) return false;
    QString text = ServerPortTakenText(port) + QStringLiteral("\r\n");
    if (!consequence.isEmpty()) text += consequence + QLatin1Char(' ');
    text += QStringLiteral("Відкрити настройки сервера зараз?\r\n\r\nПодробиці: ") + detail;
    if (core::messageDlg(text, core::MsgKind::Error, core::mbYesNo) != core::mrYes) return false;
    return EditServerSettings(parent);
}

bool DatabaseManager::EditServerSettings(QWidget* parent)
{
    data::MemDataSet& s = d->server;
    if (s.isEmpty()) return false;
    s.checkBrowseMode();
    // Busy while the dialog is open: the state timer and the passes of the tasks wait.
    const bool wasBusy = d->busy;
    SetBusy(true);
    QVariantMap shown;
    QVariantMap given;
    try {
        TVedServiceServerForm dialog(s, parent);
        RefreshServerState(false);
        dialog.SetOwnServerPort(RunningServerPort());
        if (core::execModal(dialog) == QDialog::Accepted) {
            shown = dialog.Shown();
            given = dialog.Given();
        }
    } catch (...) {
        SetBusy(wasBusy);
        throw;
    }
    SetBusy(wasBusy);
    if (given.isEmpty()) return false;
    // The row as the files hold it now (another program may have written server.xml while
    // the dialog was open), with what the user changed in the dialog put into it.
    s.checkBrowseMode();
    if (s.isEmpty())
        throw VedError(QStringLiteral("Настройки серверу не записано: у файлі ") + managerQuoted(ServerFile()) +
                       QStringLiteral(" немає рядка серверу."));
    const QString password = s.asString(QStringLiteral("Password"));
    const int oldPort = s.value(QStringLiteral("Port")).toInt();
    const QString oldProgram = s.asString(QStringLiteral("FileName"));
    s.edit();
    try {
        for (auto it = given.cbegin(); it != given.cend(); ++it)
            if (it.value() != shown.value(it.key())) s.setValue(it.key(), it.value());
        s.setValue(QStringLiteral("Changed"), Now());
        s.post();
    } catch (...) {
        s.cancel();
        throw;
    }
    bool set = false;
    try {
        set = SetServerPort(s.value(QStringLiteral("Port")).toInt());
    } catch (const VedError& e) {
        AddLog(kErrorEvent, e.text());
    }
    // The port and the server program are taken by the server when it starts; the password
    // and the utilities' folder serve at once.
    const bool atRestart = s.value(QStringLiteral("Port")).toInt() != oldPort ||
                           s.asString(QStringLiteral("FileName")) != oldProgram;
    if (!set) AddLog(kErrorEvent, QStringLiteral("Помилка при встановленні порту"));
    else if (atRestart) AddLog(QStringLiteral("Повідомлення"), QStringLiteral("Зміни подіють після перезапуску серверу. "));
    // The server checks the password of its own users: server.xml's goes there too.
    const QString newPassword = s.asString(QStringLiteral("Password"));
    QString failure;
    if (newPassword != password && !SetServerPassword(password, newPassword, &failure)) {
        // Kept as the server knows it, so the manager still reaches it.
        s.edit();
        s.setValue(QStringLiteral("Password"), password);
        s.post();
        AddLog(kErrorEvent, QStringLiteral("Пароль у настройках серверу залишено попередній"));
        SaveFiles();
        // The dialog closed with "Записати": the user is told the password did not change.
        core::messageDlg(QStringLiteral("Пароль SYSDBA серверу не змінено: у настройках серверу залишено попередній.\r\n") +
                             failure,
                         core::MsgKind::Error, core::mbOK);
        return true;
    } else if (newPassword != password) {
        // This computer's profiles of the server reach it with the new password.
        const int profiles = core::ReplaceServerPasswordInProfiles(s.asString(QStringLiteral("Login")), password, newPassword);
        if (profiles > 0)
            AddLog(QStringLiteral("Повідомлення"),
                   QStringLiteral("Новий пароль серверу записано у профілі баз цього комп’ютера: ") + QString::number(profiles));
    }
    SaveFiles();
    return true;
}

bool DatabaseManager::SetServerPort(int port)
{
    const QString file = ServerConfigFolder() + QStringLiteral("/firebird.conf");
    if (!QFileInfo::exists(file)) throw VedError(QStringLiteral("Файл ") + file + QStringLiteral(" не знайдено"));
    setConfValue(file, "RemoteServicePort", QByteArray::number(port));
    return true;
}

namespace {
// isql-fb: from the server row's folder of utilities, else the system's.
QString serverIsql(const data::MemDataSet& server)
{
    const QString utils = server.isEmpty() ? QString() : server.asString(QStringLiteral("UtilsPath"));
    QString isql = utils.isEmpty() ? QString() : QStandardPaths::findExecutable(QStringLiteral("isql-fb"), {utils});
    if (isql.isEmpty()) isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) throw VedError(QStringLiteral("Не знайдено програму isql-fb (пакет firebird3.0-utils)"));
    return isql;
}

// The embedded engine of the server's folder, for isql-fb on the security database.
QProcessEnvironment serverToolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : serverEnvironment()) env.insert(QString::fromLatin1(name), value);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return env;
}
} // namespace

bool DatabaseManager::SetServerPassword(const QString& oldPassword, const QString& password, QString* failure)
{
    const QString security = ServerConfigFolder() + QStringLiteral("/security3.fdb");
    if (!QFileInfo::exists(security)) return true;  // made with this password at the install
    QString quoted = password;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString sql = QStringLiteral("ALTER USER SYSDBA PASSWORD '") + quoted + QStringLiteral("'");
    try {
        if (IsServerProcessRunning() || (d->systemd && ServerRuns())) {
            // A running server keeps what it read of its users: the change goes through it.
            const ManagerServer s = Server();
            db::Database connection;
            db::ConnectParams p;
            p.database = s.host + QLatin1Char('/') + s.port + QLatin1Char(':') + security;
            p.user = s.login;
            p.password = oldPassword;
            connection.setParams(p);
            connection.open();
            db::Transaction tr(connection, db::Transaction::writeParams());
            db::Query q(connection, tr);
            q.setSql(sql);
            q.exec();
            tr.commit();
        } else {
            const CommandResult r = runCommand(
                serverIsql(d->server), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security},
                sql.toUtf8() + ";\n", serverToolEnvironment());
            if (r.code != 0 || r.output.contains(QStringLiteral("Statement failed"))) throw VedError(r.output);
        }
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось змінити пароль SYSDBA серверу\r\n") + e.text());
        if (failure) *failure = e.text();
        return false;
    }
    AddLog(kServerEvent, QStringLiteral("Пароль SYSDBA серверу змінено"));
    return true;
}

void DatabaseManager::PrepareServerFolder()
{
    const QString folder = ServerConfigFolder();
    if (!db::prepareEngineRoot(folder))
        throw VedError(QStringLiteral("Не вдалось підготувати папку серверу ") + folder);
    const ManagerServer s = Server();
    if (!s.port.isEmpty()) SetServerPort(s.port.toInt());
    const QString conf = folder + QStringLiteral("/firebird.conf");
    const QString security = folder + QStringLiteral("/security3.fdb");
    setConfValue(conf, "SecurityDatabase", QFile::encodeName(security));
    if (QFileInfo::exists(security)) return;

    // The server's own users: a security database from the package's script, SYSDBA's
    // password that of server.xml.
    const QString isql = serverIsql(d->server);
    if (!QFileInfo::exists(QString::fromLatin1(kSecuritySql)))
        throw VedError(QStringLiteral("Не знайдено файл ") + QString::fromLatin1(kSecuritySql) +
                       QStringLiteral(" (пакет firebird3.0-server)"));
    const QProcessEnvironment env = serverToolEnvironment();
    const QString made = security + QStringLiteral(".new");
    QFile::remove(made);
    const auto fail = [&](const CommandResult& r) {
        QFile::remove(made);
        QFile::remove(security);
        throw VedError(QStringLiteral("Не вдалось створити базу користувачів серверу ") + security +
                       QStringLiteral("\r\n") + r.output);
    };
    QByteArray quotedMade = QFile::encodeName(made);
    quotedMade.replace('\'', "''");
    CommandResult r = runCommand(isql, {QStringLiteral("-q")}, "create database '" + quotedMade + "';\n", env);
    if (r.code != 0) fail(r);
    r = runCommand(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"),
                          QString::fromLatin1(kSecuritySql), made},
                   {}, env);
    if (r.code != 0) fail(r);
    if (!QFile::rename(made, security)) fail(CommandResult{-1, QStringLiteral("rename")});
    // Users are kept in the configured security database, now in place; the embedded
    // engine asks no password, so this sets SYSDBA's.
    QString password = s.password;
    password.replace(QLatin1Char('\''), QStringLiteral("''"));
    r = runCommand(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), security},
                   "create or alter user SYSDBA password '" + password.toUtf8() + "';\n", env);
    if (r.code != 0 || r.output.contains(QStringLiteral("Statement failed"))) fail(r);
    QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
}

namespace {
// The user unit that runs the server program.
QByteArray serverUnit(const QString& program)
{
    QByteArray unit = "[Unit]\n"
                      "Description=Firebird SQL server of the database manager (Vedarii)\n"
                      "\n"
                      "[Service]\n"
                      "Type=simple\n";
    for (const auto& [name, value] : serverEnvironment())
        unit += "Environment=" + systemdQuoted(QString::fromLatin1(name) + QLatin1Char('=') + value) + '\n';
    unit += "ExecStart=" + systemdQuoted(program) + "\n"
            // The server ends its attachments itself on the stop request; it is never
            // killed, since a killed engine leaves its lock files held for every program
            // of the computer that uses the engine.
            "TimeoutStopSec=30\n"
            "SendSIGKILL=no\n"
            "Restart=on-failure\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n";
    return unit;
}

QString serverProgram(const data::MemDataSet& server)
{
    const QString file = server.isEmpty() ? QString() : server.asString(QStringLiteral("FileName"));
    return file.isEmpty() ? DefaultServerProgram() : file;
}

void requireServerProgram(const QString& program)
{
    if (!QFileInfo(program).isExecutable())
        throw VedError(QStringLiteral("Не знайдено програму серверу ") + program +
                       QStringLiteral(" (пакет firebird3.0-server): перевірте \"Розміщення файлу серверу\" у настройках"));
}
} // namespace

// --- at every start ---------------------------------------------------------------------------------

namespace {
QByteArray serverStartScript(const QString& program);
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

void DatabaseManager::KeepServerFilesCurrent()
{
    if (d->embedded || d->server.isEmpty() || !ServerInstalled()) return;
    // The server, started with the system or the desktop's login, reads its folder and the
    // files that start it: what is missing there (a removed folder, SYSDBA's user among it)
    // is made again from server.xml, and a unit or script that names another folder (an
    // older installation kept the configuration in the cache) is written anew.
    const QString program = serverProgram(d->server);
    try {
        PrepareServerFolder();
        if (d->systemd) {
            const QByteArray unit = serverUnit(program);
            if (QFileInfo::exists(ServerUnitFile()) && fileBytes(ServerUnitFile()) != unit) {
                writeTextFile(ServerUnitFile(), unit);
                systemctlUser({QStringLiteral("daemon-reload")});
                AddLog(kServerEvent, QStringLiteral("Файл служби FireBird SQL Server оновлено: ") + ServerUnitFile());
            }
        } else {
            const QByteArray script = serverStartScript(program);
            if (QFileInfo::exists(ServerStartScript()) && fileBytes(ServerStartScript()) != script) {
                writeTextFile(ServerStartScript(), script);
                QFile::setPermissions(ServerStartScript(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                AddLog(kServerEvent, QStringLiteral("Сценарій запуску серверу оновлено: ") + ServerStartScript());
            }
        }
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось підготувати файли серверу\r\n") + e.text());
    }
}

// --- dispatch ---------------------------------------------------------------------------------------

void DatabaseManager::InstallServer()
{
    if (d->embedded) return;
    d->systemd ? InstallServerService() : InstallServerAutorun();
    RefreshServerState(false);
}

void DatabaseManager::UninstallServer()
{
    if (d->embedded) return;
    d->systemd ? UninstallServerService() : UninstallServerAutorun();
    RefreshServerState(false);
}

void DatabaseManager::RunServer()
{
    if (d->embedded) return;
    RefreshServerState(false);
    if (!ServerRuns()) {
        // A port another program holds would only let the server end at once, or let its
        // clients reach that other program: it is said here, by its number.
        const int port = Server().port.toInt();
        QString detail;
        if (port > 0 && ServerPortTaken(port, &detail)) {
            AddLog(kErrorEvent, ServerPortTakenText(port) + QStringLiteral("\r\n") + detail);
            return;
        }
    }
    d->systemd ? StartServerService() : RunServerProcess();
    RefreshServerState(false);
}

void DatabaseManager::StopServer()
{
    if (d->embedded) return;
    d->systemd ? StopServerService() : StopServerProcess();
    RefreshServerState(false);
}

// --- the user service (systemd) ----------------------------------------------------------------------

void DatabaseManager::InstallServerService()
{
    const QString failed = QStringLiteral("Помилка при встановленні служби FireBirdServer\r\n");
    if (QFileInfo::exists(ServerUnitFile()) &&
        systemctlUser({QStringLiteral("is-enabled"), QStringLiteral("--quiet"), kUnitName}).code == 0) {
        AddLog(kErrorEvent, failed + QStringLiteral("(Подвійне ім’я служби. Така служба вже встановлена)"));
        return;
    }
    const QString program = serverProgram(d->server);
    try {
        requireServerProgram(program);
        PrepareServerFolder();
        writeTextFile(ServerUnitFile(), serverUnit(program));
    } catch (const VedError& e) {
        AddLog(kErrorEvent, failed + QStringLiteral("(") + e.text() + QStringLiteral(")"));
        return;
    }
    systemctlUser({QStringLiteral("daemon-reload")});
    const CommandResult r = systemctlUser({QStringLiteral("enable"), kUnitName});
    if (r.code != 0) {
        AddLog(kErrorEvent, failed + QStringLiteral("(Невідома помилка)") +
                                (r.output.isEmpty() ? QString() : QStringLiteral("\r\n") + r.output));
        return;
    }
    AddLog(kServerEvent, QStringLiteral("Служба FireBird SQL Server встановлена"));
}

void DatabaseManager::StartServerService()
{
    CommandResult r;
    try {
        PrepareServerFolder();
        r = systemctlUser({QStringLiteral("start"), kUnitName});
    } catch (const VedError& e) {
        r.output = e.text();
    }
    if (r.code == 0) {
        AddLog(kServerEvent, QStringLiteral("Служба FireBird SQL Server запущена"));
        return;
    }
    AddLog(kErrorEvent, QStringLiteral("Служба встановлена, але виникла помилка при запуску служби FireBirdServer\r(") +
                            r.output + QStringLiteral(")\r\nЗапустіть сервер вручну!"));
}

namespace {
// The stop of the server process pid is the manager's: its end is no failure.
void noteServerStop(qint64 pid)
{
    if (pid <= 0) return;
    try {
        writeTextFile(ServerStopFile(), QByteArray::number(pid) + '\n');
    } catch (const VedError&) {
    }
}
} // namespace

void DatabaseManager::StopServerService()
{
    if (!ConfirmServerUsers()) return;
    const qint64 pid = ServerProcessId();
    if (pid > 0) {
        CloseServerDatabases();
        noteServerStop(pid);
    }
    const CommandResult r = systemctlUser({QStringLiteral("stop"), kUnitName});
    const auto gone = [pid] { return pid <= 0 || processExecutable(pid).isEmpty(); };
    bool stopped = gone() && systemctlUser({QStringLiteral("is-active"), QStringLiteral("--quiet"), kUnitName}).code != 0;
    if (!stopped && !gone()) {
        AddLog(kServerEvent, QStringLiteral("Служба FireBird SQL Server не зупинилась (") + r.output +
                                 QStringLiteral("): процес серверу завершується"));
        stopped = KillProcess(pid);
    }
    if (stopped || (pid == 0 && r.code == 0)) AddLog(kServerEvent, QStringLiteral("Служба FireBird SQL Server зупинена"));
    else AddLog(kErrorEvent, QStringLiteral("Не вдалось зупинити службу FireBird SQL Server\r\n") + r.output);
}

void DatabaseManager::UninstallServerService()
{
    RefreshServerState(false);
    if (d->serverRunning) {
        StopServerService();
        RefreshServerState(false);
        // A stop refused at its question (or failed) keeps the service: removing it
        // would stop the server all the same.
        if (d->serverRunning) return;
    }
    systemctlUser({QStringLiteral("disable"), kUnitName});
    QFile::remove(ServerUnitFile());
    systemctlUser({QStringLiteral("daemon-reload")});
    AddLog(kServerEvent, QStringLiteral("Служба FireBird SQL Server деінстальована"));
}

// --- the manager's own process ------------------------------------------------------------------------

namespace {
// The script that starts the server (from the manager and from the autostart entry): the
// server's environment, its pid in the data folder, then the server in its place.
QByteArray serverStartScript(const QString& program)
{
    QByteArray script = "#!/bin/sh\n"
                        "# Starts the Firebird server of the database manager (written by the manager).\n";
    for (const auto& [name, value] : serverEnvironment()) script += "export " + name + '=' + shellQuoted(value) + '\n';
    script += "echo $$ > " + shellQuoted(ServerPidFile()) + '\n';
    script += "exec " + shellQuoted(program) + " </dev/null >>" +
              shellQuoted(ManagerDataFolder() + QStringLiteral("firebird-server.out")) + " 2>&1\n";
    return script;
}
} // namespace

void DatabaseManager::InstallServerAutorun()
{
    const QString program = serverProgram(d->server);
    try {
        requireServerProgram(program);
        PrepareServerFolder();
        writeTextFile(ServerStartScript(), serverStartScript(program));
        QFile::setPermissions(ServerStartScript(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeTextFile(ServerAutostartFile(), "[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Firebird SQL Server (Vedarii)\n"
                                             "Exec=/bin/sh " + desktopQuoted(ServerStartScript()) + "\n"
                                             "NoDisplay=true\n"
                                             "X-GNOME-Autostart-enabled=true\n");
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Помилка при встановленні автозапуску серверу\r\n") + e.text());
        return;
    }
    AddLog(kServerEvent, QStringLiteral("Автозапуск серверу встановлений"));
}

void DatabaseManager::UninstallServerAutorun()
{
    if (IsServerProcessRunning()) {
        StopServerProcess();
        // Refused at its question: the server and its autostart stay.
        if (IsServerProcessRunning()) return;
    }
    if (QFileInfo::exists(ServerAutostartFile()) && !QFile::remove(ServerAutostartFile())) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось стерти файл ") + ServerAutostartFile());
        return;
    }
    AddLog(kServerEvent, QStringLiteral("Автозапуск серверу деінстальований"));
}

void DatabaseManager::RunServerProcess()
{
    if (IsServerProcessRunning()) return;
    const QString program = serverProgram(d->server);
    qint64 script = 0;
    try {
        requireServerProgram(program);
        PrepareServerFolder();
        writeTextFile(ServerStartScript(), serverStartScript(program));
        QFile::setPermissions(ServerStartScript(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(ServerPidFile());
        if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {ServerStartScript()}, QString(), &script))
            throw VedError(QStringLiteral("Не вдалось запустити /bin/sh"));
    } catch (const VedError& e) {
        AddLog(kErrorEvent, QStringLiteral("Не вдалось запустити сервер\r\n") + e.text());
        return;
    }
    // Until the script has become the server (it writes its number, then runs the server in
    // its place) or has ended: on a busy computer that may take a while, and a server that
    // starts is no failure. Bounded as a server that does not answer.
    const auto scriptEnded = [script] {
        const char state = processState(script);
        return state == 0 || state == 'Z';
    };
    for (QDeadlineTimer deadline(db::serverAnswerBound().count());
         !IsServerProcessRunning() && !scriptEnded() && !deadline.hasExpired();)
        waitWithEvents(50);
    if (!IsServerProcessRunning()) {
        QFile out(ManagerDataFolder() + QStringLiteral("firebird-server.out"));
        const QString said = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll().right(2000)) : QString();
        AddLog(kErrorEvent, QStringLiteral("Не вдалось запустити сервер ") + program +
                                (said.isEmpty() ? QString() : QStringLiteral("\r\n") + said));
        return;
    }
    AddLog(kServerEvent, QStringLiteral("Сервер запущений"));
}

void DatabaseManager::StopServerProcess()
{
    if (!ConfirmServerUsers()) return;
    const qint64 pid = ServerProcessId();
    if (pid != 0) {
        CloseServerDatabases();
        noteServerStop(pid);
        if (!KillProcess(pid)) return;
    }
    QFile::remove(ServerPidFile());
    AddLog(kServerEvent, QStringLiteral("Сервер зупинений"));
}

} // namespace exchange
