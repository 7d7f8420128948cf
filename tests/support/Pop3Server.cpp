/*
 * Hands the messages to a Python server as numbered files in a temporary folder, learns the port
 * from the first line it prints, and later reads the logs in that same folder. The constructor
 * returns only once that line has come, so a test can connect at once.
 */
#include "support/Pop3Server.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

namespace {

QStringList lines(const QString& path)
{
    QFile f(path);
    // A log that is not there yet counts as empty: nothing recorded so far.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

Pop3Server::Pop3Server(const QList<QByteArray>& messages, const Options& options)
    : m_process(std::make_unique<QProcess>())
{
    for (int i = 0; i < messages.size(); ++i) {
        // Message numbers count from 1, so messages.at(0) becomes 1.eml.
        QFile f(m_dir.filePath(QString::number(i + 1) + QStringLiteral(".eml")));
        f.open(QIODevice::WriteOnly);
        f.write(messages.at(i));
    }
    QStringList args{QStringLiteral(VEDARII_SOURCE_DIR "/tests/support/pop3_server.py"), m_dir.path(),
                     QStringLiteral("--user"), options.user, QStringLiteral("--password"), options.password};
    if (options.apop) args << QStringLiteral("--apop");
    for (int n : options.failRetr) args << QStringLiteral("--fail-retr") << QString::number(n);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(10000)) throw std::runtime_error("the POP3 server did not start");
    // The line may arrive in pieces, so reading waits until it is whole.
    while (!m_process->canReadLine())
        if (!m_process->waitForReadyRead(30000)) throw std::runtime_error("the POP3 server gave no port");
    m_port = QString::fromLatin1(m_process->readLine()).trimmed();
}

Pop3Server::~Pop3Server()
{
    // Closing its input asks the server to end; it is killed if it still runs after 10 seconds.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QStringList Pop3Server::commands() const { return lines(m_dir.filePath(QStringLiteral("commands.log"))); }
QStringList Pop3Server::deleted() const { return lines(m_dir.filePath(QStringLiteral("deleted.log"))); }

} // namespace testsupport
