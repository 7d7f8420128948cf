#include "platform/office/DocumentOutput.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace office {

namespace {
DocumentOpener& documentOpener()
{
    static DocumentOpener opener;
    return opener;
}
} // namespace

bool PrintFileOnQueue(const QString& fileName, const QString& queue, const QString& title, QString* error)
{
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        if (error) *error = QStringLiteral("Не знайдено програму друку lp (CUPS).");
        return false;
    }
    QStringList args;
    if (!queue.isEmpty()) args << QStringLiteral("-d") << queue;
    if (!title.isEmpty()) args << QStringLiteral("-t") << title;
    args << QStringLiteral("--") << QFileInfo(fileName).absoluteFilePath();
    QProcess p;
    p.start(lp, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        if (error) {
            QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            if (why.isEmpty()) why = p.errorString();
            *error = queue.isEmpty() ? QStringLiteral("Друк не прийнято: %1").arg(why)
                                     : QStringLiteral("Принтер \"%1\" не прийняв друк: %2").arg(queue, why);
        }
        return false;
    }
    return true;
}

void SetDocumentOpener(DocumentOpener opener) { documentOpener() = std::move(opener); }

bool OpenWithDesktop(const QString& fileName)
{
    const DocumentOpener& opener = documentOpener();
    return opener ? opener(fileName) : QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace office
