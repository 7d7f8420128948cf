/*
 * Starts, stops and freezes a Firebird server through test-server.sh, with one temporary folder
 * linking the calls: the script's output gives host and port, and server.pid in the folder gives
 * the process for signals. start comes first, since restart and the signals are refused until it
 * has succeeded. Freezing also starts a thread that sends SIGCONT itself if resume does not come
 * in time.
 */
#include "support/PrivateServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

PrivateServer::PrivateServer() : m_dir(QDir::tempPath() + QStringLiteral("/server-XXXXXX")) {}

PrivateServer::~PrivateServer()
{
    // A stopped process cannot act on a request to shut down, so it is let go first.
    if (m_frozen) resume();
    endRescue();
    if (m_started) run(QStringLiteral("stop"));
}

bool PrivateServer::start()
{
    if (!m_dir.isValid()) return false;
    QString output;
    if (!run(QStringLiteral("start"), &output)) return false;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("VEDARII_TEST_SERVER=([^/\\s]+)/(\\d+)")).match(output);
    if (!m.hasMatch()) return false;
    m_started = true;
    host = m.captured(1);
    port = m.captured(2);
    return true;
}

bool PrivateServer::stop()
{
    if (m_frozen) resume();
    return run(QStringLiteral("stop"));
}

bool PrivateServer::restart()
{
    if (!m_started || !stop()) return false;
    QString output;
    // The script has to report the old port again, because clients still hold addresses made with
    // it.
    return run(QStringLiteral("start"), &output, port) && output.contains(QLatin1Char('/') + port);
}

bool PrivateServer::signal(int number)
{
    // Only the process this object started: the script keeps its number in the folder.
    QFile pidFile(m_dir.path() + QStringLiteral("/server.pid"));
    if (!m_started || !pidFile.open(QIODevice::ReadOnly)) return false;
    bool ok = false;
    const qint64 pid = QString::fromLatin1(pidFile.readAll()).trimmed().toLongLong(&ok);
    return ok && pid > 1 && ::kill(static_cast<pid_t>(pid), number) == 0;
}

bool PrivateServer::freeze(std::chrono::milliseconds atMost)
{
    // Assigning over a thread not yet joined would end the program, so the one of an earlier
    // freeze goes first.
    endRescue();
    if (!signal(SIGSTOP)) return false;
    m_frozen = true;
    m_rescue = std::thread([this, atMost] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // False means atMost ran out with m_frozen still set; after a resume, even one before the
        // wait began, it is true and no second SIGCONT is sent.
        if (!m_resumed.wait_for(lock, atMost, [this] { return !m_frozen; })) signal(SIGCONT);
    });
    return true;
}

bool PrivateServer::resume()
{
    const bool resumed = signal(SIGCONT);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_frozen = false;
    }
    endRescue();
    return resumed;
}

// The thread leaves early only once m_frozen is false, which is why resume clears it first;
// otherwise the join lasts until the time is up.
void PrivateServer::endRescue()
{
    m_resumed.notify_all();
    if (m_rescue.joinable()) m_rescue.join();
}

QString PrivateServer::dataFolder() const { return m_dir.path() + QStringLiteral("/data"); }

QString PrivateServer::database(const QString& fileName) const
{
    return host + QLatin1Char('/') + port + QLatin1Char(':') + dataFolder() + QLatin1Char('/') + fileName;
}

bool PrivateServer::run(const QString& command, QString* output, const QString& wantedPort)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A port inherited from the environment must not steer start; only restart passes one.
    env.remove(QStringLiteral("VEDARII_TEST_SERVER_PORT"));
    if (!wantedPort.isEmpty()) env.insert(QStringLiteral("VEDARII_TEST_SERVER_PORT"), wantedPort);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {QStringLiteral(VEDARII_SOURCE_DIR) + QStringLiteral("/scripts/test-server.sh"),
                                     command, m_dir.path()});
    const bool finished = p.waitForFinished(60000);
    if (output) *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace testsupport
