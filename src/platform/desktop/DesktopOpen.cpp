#include "platform/desktop/DesktopOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace desktop {

namespace {

constexpr int kToolTimeoutMs = 15000;
// How long an opener may take to fail. One still running by then runs the program: on a
// desktop without an opener of its own, xdg-open waits for the program to end.
constexpr int kOpenerGraceMs = 2000;

FileOpener& fileOpener()
{
    static FileOpener opener;
    return opener;
}

WebPageOpener& webPageOpener()
{
    static WebPageOpener opener;
    return opener;
}

// Openers still running their program. They are never destroyed while running, since a
// destroyed process object would end the program the user is looking at.
QList<QProcess*>& runningOpeners()
{
    static QList<QProcess*> openers;
    return openers;
}

// The first line a tool of the desktop writes, when it ends well.
QString toolAnswer(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return {};
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// What xdg-open's exit code tells, in the user's words.
QString openerFailure(int exitCode, const QString& told)
{
    QString reason;
    switch (exitCode) {
    case 2: reason = QStringLiteral("Файл не знайдено."); break;
    case 3: reason = NoHandlerText(); break;
    default: reason = QStringLiteral("Програма відкриття файлів завершилась з кодом %1.").arg(exitCode); break;
    }
    return told.isEmpty() ? reason : reason + QStringLiteral("\r\n") + told;
}

} // namespace

QString NoHandlerText() { return QStringLiteral("Невідома програма, що відкриває даний тип файлів"); }

void SetFileOpener(FileOpener opener) { fileOpener() = std::move(opener); }

QStringList FileTypes(const QString& path)
{
    QStringList types;
    const QString told = toolAnswer(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path})
                             .section(QLatin1Char(';'), 0, 0)
                             .trimmed();
    if (!told.isEmpty()) types << told;
    const QString own = QMimeDatabase().mimeTypeForFile(path).name();
    if (!own.isEmpty() && !types.contains(own)) types << own;
    return types;
}

QString DefaultHandler(const QStringList& types)
{
    for (const QString& type : types) {
        const QString handler = toolAnswer(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        if (!handler.isEmpty()) return handler;
    }
    return {};
}

bool OpenFile(const QString& path, QString* reason)
{
    QString why;
    const auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    if (const FileOpener& opener = fileOpener()) {
        if (opener(path, &why)) return true;
        return fail(why);
    }
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("Файл не знайдено."));
    const QString file = info.absoluteFilePath();
    if (DefaultHandler(FileTypes(file)).isEmpty()) return fail(NoHandlerText());
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return fail(NoHandlerText());

    // What the opener says goes to a file rather than a pipe: the program it starts
    // inherits it and may outlive this one, and a pipe without its reader would end it.
    QTemporaryFile log(QDir::tempPath() + QStringLiteral("/vedarii-open-XXXXXX.log"));
    if (!log.open()) return fail(QStringLiteral("Не вдалося створити тимчасовий файл: ") + log.errorString());
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(log.fileName());
    process->start(xdgOpen, {file});
    if (!process->waitForStarted(kToolTimeoutMs)) {
        const QString error = process->errorString();
        delete process;
        return fail(QStringLiteral("Програма відкриття файлів не запустилась: ") + error);
    }
    // The opener holds the file now; the name is not needed any more.
    QFile::remove(log.fileName());
    log.setAutoRemove(false);
    if (!process->waitForFinished(kOpenerGraceMs)) {
        runningOpeners() << process;
        QObject::connect(process, &QProcess::finished, process, [process] {
            runningOpeners().removeOne(process);
            process->deleteLater();
        });
        return true;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const int exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    if (ok) return true;
    log.seek(0);
    return fail(openerFailure(exitCode, QString::fromLocal8Bit(log.readAll()).trimmed()));
}

void SetWebPageOpener(WebPageOpener opener) { webPageOpener() = std::move(opener); }

bool OpenWebPage(const QString& address, QString* reason)
{
    QString why;
    const auto fail = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    if (const WebPageOpener& opener = webPageOpener()) {
        if (opener(address, &why)) return true;
        return fail(why);
    }
    // The opener starts, and answers success, whether or not a browser takes the page:
    // the desktop is asked first whether it has one.
    const QString scheme = address.section(QLatin1Char(':'), 0, 0).toLower();
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty() || DefaultHandler({QStringLiteral("x-scheme-handler/") + scheme}).isEmpty())
        return fail(QStringLiteral("На цьому комп’ютері не вказана програма для перегляду веб-сторінок."));
    if (!QProcess::startDetached(xdgOpen, {address}))
        return fail(QStringLiteral("Програма відкриття веб-сторінок не запустилась."));
    return true;
}

} // namespace desktop
