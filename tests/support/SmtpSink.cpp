/*
 * Runs the Python mail sink as a child process and reads back what it leaves in a temporary
 * folder. The constructor turns its arguments into command-line options and blocks until the child
 * has printed its port. After that the accessors learn about the mail from files alone: one set
 * per message, numbered from 1, and two logs. They open these files anew on each call, so a result
 * shows the folder at that moment.
 */
#include "support/SmtpSink.h"

#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

namespace {

// A file that is absent or cannot be opened reads as empty bytes, so asking for a message that
// never came gives an empty result, not an error.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

SmtpSink::SmtpSink(const QStringList& refused, double delaySeconds, const QStringList& refusedLogins, bool dropAtData,
                   const QString& utf8)
    : m_process(std::make_unique<QProcess>())
{
    QStringList args{QStringLiteral(VEDARII_SOURCE_DIR "/tests/support/smtp_sink.py"), m_dir.path()};
    for (const QString& r : refused) args << QStringLiteral("--refuse") << r;
    for (const QString& l : refusedLogins) args << QStringLiteral("--refuse-login") << l;
    if (delaySeconds > 0) args << QStringLiteral("--delay") << QString::number(delaySeconds);
    if (dropAtData) args << QStringLiteral("--drop-at-data");
    if (!utf8.isEmpty()) args << QStringLiteral("--utf8") << utf8;
    // The child's error output goes straight to the test's own, while its standard output stays
    // piped, as the port is read from there.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process->waitForStarted(10000)) throw std::runtime_error("the SMTP sink did not start");
    // Output may arrive in pieces, so this waits for a whole line; a child that exits early ends
    // the wait with an exception.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(30000)) throw std::runtime_error("the SMTP sink gave no port");
    }
    m_port = QString::fromLatin1(m_process->readLine()).trimmed();
}

SmtpSink::~SmtpSink()
{
    // The end of its input asks the child to stop; the kill follows only after ten seconds. The
    // wait also keeps the folder, removed after this body, from vanishing under a running process.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

int SmtpSink::count() const
{
    // Counts up to the first gap: with 1.eml, 2.eml and 4.eml the result is 2.
    int n = 0;
    while (QFile::exists(emlPath(n + 1))) ++n;
    return n;
}

QString SmtpSink::emlPath(int n) const { return m_dir.filePath(QString::number(n) + QStringLiteral(".eml")); }
QByteArray SmtpSink::data(int n) const { return readAll(emlPath(n)); }

QStringList SmtpSink::recipients(int n) const
{
    return QString::fromUtf8(readAll(m_dir.filePath(QString::number(n) + QStringLiteral(".rcpt"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString SmtpSink::sender(int n) const
{
    return QString::fromUtf8(readAll(m_dir.filePath(QString::number(n) + QStringLiteral(".from")))).trimmed();
}

QString SmtpSink::helo(int n) const
{
    return QString::fromUtf8(readAll(m_dir.filePath(QString::number(n) + QStringLiteral(".helo")))).trimmed();
}

QString SmtpSink::authLog() const { return QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("auth.log")))); }

QStringList SmtpSink::commands() const
{
    return QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("commands.log")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject SmtpSink::parsed(int n) const
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VEDARII_SOURCE_DIR "/tests/support/mail_parse.py"), emlPath(n)});
    // If the parser prints no JSON object, the result is an empty one.
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

void SmtpSink::keep(int n, const QString& name) const
{
    // The letters of all tests together, for a look with a mail reader.
    const QString kept = QStringLiteral("mail/") + name;
    KeepTestOutput(emlPath(n), kept + QStringLiteral(".eml"));
    KeepTestOutput(m_dir.filePath(QString::number(n) + QStringLiteral(".rcpt")), kept + QStringLiteral(".rcpt"));
}

} // namespace testsupport
