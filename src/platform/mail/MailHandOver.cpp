#include "platform/mail/MailHandOver.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>

namespace platform {

namespace {

QString valueOf(const QStringList& message, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : message)
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return QString();
}

bool isMailChars(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = u == u'-' || u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') ||
                        (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok) return false;
    }
    return true;
}

} // namespace

bool IsValidEmail(const QString& text)
{
    const QString address = text.section(QLatin1Char(';'), 0, 0);
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0) return false;
    const QString local = address.left(at);
    const QString domain = address.mid(at + 1);
    if (local.isEmpty() || domain.size() < 4) return false;
    const qsizetype dot = domain.indexOf(QLatin1Char('.'));
    if (dot < 0 || dot == domain.size() - 1) return false;
    return isMailChars(local) && isMailChars(domain);
}

// "Name <address>" for each address of a ";" list (the blind copies may hold several);
// the address alone when there is no name.
static QStringList namedAddresses(const QString& addresses, const QString& name)
{
    QStringList out;
    for (const QString& part : addresses.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (address.isEmpty()) continue;
        out << (name.trimmed().isEmpty() ? address : name.trimmed() + QStringLiteral(" <") + address + QLatin1Char('>'));
    }
    return out;
}

int SendMailMapi(const QStringList& message, bool showDialog)
{
    Q_UNUSED(showDialog) // the mail program always shows its compose window
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) return -1;
    QStringList args;
    for (const QString& cc : namedAddresses(valueOf(message, QStringLiteral("CC_Address")),
                                            valueOf(message, QStringLiteral("CC_Name"))))
        args << QStringLiteral("--cc") << cc;
    for (const QString& bcc : namedAddresses(valueOf(message, QStringLiteral("BCC_Address")),
                                             valueOf(message, QStringLiteral("BCC_Name"))))
        args << QStringLiteral("--bcc") << bcc;
    const QString subject = valueOf(message, QStringLiteral("Subject"));
    if (!subject.isEmpty()) args << QStringLiteral("--subject") << subject;
    const QString body = valueOf(message, QStringLiteral("Body"));
    if (!body.isEmpty()) args << QStringLiteral("--body") << body;
    for (int i = 0; i <= 100; ++i) {
        const QString file = valueOf(message, QStringLiteral("Attachment%1").arg(i));
        if (file.isEmpty()) break;
        args << QStringLiteral("--attach") << file;
    }
    args << namedAddresses(valueOf(message, QStringLiteral("TO_Address")), valueOf(message, QStringLiteral("TO_Name")));
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A mail program that never answers is given up after two minutes.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(program, args);
    // xdg-email returns once the mail program took the message; meanwhile the windows are
    // painted and the program's timers and threads served (no input: nothing starts twice).
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (process.error() == QProcess::FailedToStart) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace platform
