/*
 * Turns a list of name=value lines into an xdg-email command line, runs it and reports how it
 * ended. SendMailMapi looks up each field in the list, starts the program and waits in a local
 * event loop, so the caller gets a plain return value while the windows still repaint. Its
 * failures go through one helper that writes the reason and returns the code. IsValidEmail stands
 * apart: sending does not call it, so a caller who wants the check makes it first.
 */
#include "platform/mail/MailHandOver.h"

#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QStandardPaths>

namespace platform {

namespace {

// The first line with the name wins; a missing name and an empty value both give an empty string.
// The "=" is part of the prefix, so "Attachment1" does not match "Attachment10=…".
QString valueOf(const QStringList& message, const QString& name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString& line : message)
        if (line.startsWith(prefix)) return line.mid(prefix.size());
    return QString();
}

// An empty text passes, so IsValidEmail tests for emptiness before it calls this.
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
    // The text was split at the first at sign, so a second one lies in the domain and is refused
    // here.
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

// Why xdg-email did not hand the message over, by its exit code (xdg-email(1)).
static QString handOverFailure(int exitCode)
{
    switch (exitCode) {
    case 1: return QStringLiteral("Робочий стіл не зрозумів запиту на лист.");
    case 2:
    case 5: return QStringLiteral("Поштова програма не змогла прочитати доданий файл.");
    case 3: return QStringLiteral("Робочий стіл не знайшов поштової програми, якій передати лист.");
    case 4: return QStringLiteral("Поштова програма робочого столу не прийняла лист.");
    default: return QStringLiteral("Поштова програма закінчила роботу з помилкою (код %1).").arg(exitCode);
    }
}

int SendMailMapi(const QStringList& message, bool showDialog, QString* reason)
{
    Q_UNUSED(showDialog) // the mail program always shows its compose window
    const auto fail = [reason](int code, const QString& why, const QByteArray& said = QByteArray()) {
        if (reason) {
            // The desktop's own last words, after the reason and kept short: they may
            // repeat the whole letter as a mailto: address.
            QString own;
            // Each line that is not blank replaces the one before, so the last one stays.
            for (const QByteArray& line : said.split('\n'))
                if (!line.trimmed().isEmpty()) own = QString::fromLocal8Bit(line.trimmed());
            own.replace(QRegularExpression(QStringLiteral("mailto:[^\\s'\"]*")), QStringLiteral("mailto:…"));
            constexpr int kOwnWordsMax = 160;
            if (own.size() > kOwnWordsMax) own = own.left(kOwnWordsMax - 1) + QStringLiteral("…");
            *reason = own.isEmpty() ? why : why + QStringLiteral("\r\nВідповідь робочого столу: ") + own;
        }
        return code;
    };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return fail(-1, QStringLiteral("На комп’ютері немає програми xdg-email (пакет xdg-utils), через яку лист "
                                       "передається поштовій програмі."));
    // The arguments go to the process as a list, with no shell between, so quotes and spaces in a
    // subject or a path need no escaping.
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
    // The first gap ends the list: with Attachment0 and Attachment2 given, only Attachment0 goes.
    for (int i = 0; i <= 100; ++i) {
        const QString file = valueOf(message, QStringLiteral("Attachment%1").arg(i));
        if (file.isEmpty()) break;
        args << QStringLiteral("--attach") << file;
    }
    // The main recipients have no option of their own: xdg-email takes them as trailing arguments.
    args << namedAddresses(valueOf(message, QStringLiteral("TO_Address")), valueOf(message, QStringLiteral("TO_Name")));
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot be started never emits finished, so an error has to end the loop too.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // A mail program that never answers is given up after two minutes.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // A start that fails at once has already sent its quit, which a loop not yet running would
    // lose; that is why the loop below is entered only while the process is alive.
    process.start(program, args);
    // xdg-email returns once the mail program took the message; meanwhile the windows are
    // painted and the program's timers and threads served (no input: nothing starts twice).
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop has ended but the process has not: it is killed and then waited for, up to five
    // seconds, before the QProcess goes out of scope.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return fail(-1, QStringLiteral("Поштова програма не відповіла за дві хвилини."));
    }
    // Tested before the exit status and code, which mean nothing for a process that never ran.
    if (process.error() == QProcess::FailedToStart)
        return fail(-1, QStringLiteral("Не вдалося запустити xdg-email: ") + process.errorString());
    const QByteArray said = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        return fail(-1, QStringLiteral("xdg-email завершився аварійно."), said);
    if (process.exitCode() != 0) return fail(process.exitCode(), handOverFailure(process.exitCode()), said);
    return 0;
}

} // namespace platform
