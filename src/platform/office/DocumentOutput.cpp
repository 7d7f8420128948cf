/*
 * Sends finished documents out on two routes. For printing, PrintAsPdf has a callback fill a
 * temporary PDF and passes it to PrintFileOnQueue, which either keeps it as a file the user names
 * or gives it to lp. For viewing, ShownDocumentName picks a free name in the user's documents
 * folder and OpenWithDesktop opens a file with the replaced opener or the desktop's. The opener
 * and the name hint are the state shared between calls, each kept in a function's static variable.
 */
#include "platform/office/DocumentOutput.h"
#include "platform/Error.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/print/Printers.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUuid>

namespace office {

namespace {
// Built at the first call, so setting an opener works even during another file's static
// initialisation. It starts empty, which means the desktop opens the file.
DocumentOpener& documentOpener()
{
    static DocumentOpener opener;
    return opener;
}
} // namespace

QString PdfPrintCancelledText();

namespace {
// A PDF stays a PDF: copied to the file the user names.
bool keepPdf(const QString& fileName, const QString& title, const QString& documentPath, QString* error)
{
    QString proposed;
    if (!documentPath.isEmpty()) {
        const QFileInfo doc(documentPath);
        // Only the last ending is dropped: "/home/u/act.v2.odt" proposes "/home/u/act.v2.pdf".
        proposed = doc.absoluteDir().filePath(doc.completeBaseName() + QStringLiteral(".pdf"));
    } else {
        // QFileInfo takes the ending off a title that is a file name, so "Act 5.docx" proposes
        // "Act 5.pdf".
        QString base = title.isEmpty() ? QStringLiteral("document") : QFileInfo(title).completeBaseName();
        proposed = QDir::temp().filePath(base + QStringLiteral(".pdf"));
    }
    const QString target = printing::ChoosePdfTarget(proposed);
    if (target.isEmpty()) {
        // A cancelled choice is reported as a failure. Its text comes from the public function, so
        // a caller can compare and tell it from a real error.
        if (error) *error = PdfPrintCancelledText();
        return false;
    }
    // This must come before the removal below: when the user picks the source itself, removing the
    // target would destroy the only copy.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath()) return true;
    // QFile::copy does not overwrite, so an existing target has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        if (error) *error = QStringLiteral("Файл \"%1\" зайнятий іншою програмою.").arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (!QFile::copy(fileName, target)) {
        if (error) *error = QStringLiteral("Не вдалося записати файл \"%1\".").arg(QDir::toNativeSeparators(target));
        return false;
    }
    return true;
}
} // namespace

QString PdfPrintCancelledText() { return QStringLiteral("Друк у файл PDF скасовано."); }

bool PrintFileOnQueue(const QString& fileName, const QString& queue, const QString& title, QString* error,
                      const QString& documentPath)
{
    // Tested before lp is looked for, so keeping a PDF works on a machine without CUPS.
    if (printing::IsPdfPrinter(queue)) return keepPdf(fileName, title, documentPath, error);
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        if (error) *error = QStringLiteral("Не знайдено програму друку lp (CUPS).");
        return false;
    }
    QStringList args;
    if (!queue.isEmpty()) args << QStringLiteral("-d") << queue;
    if (!title.isEmpty()) args << QStringLiteral("-t") << title;
    // The arguments go to lp as a list with no shell between, so spaces and quotes in a title need
    // no escaping. The "--" ends the options.
    args << QStringLiteral("--") << QFileInfo(fileName).absoluteFilePath();
    QProcess p;
    p.start(lp, args);
    // Blocks the calling thread for up to 60 seconds. Success means that lp accepted the job, not
    // that the paper is out.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // After a wait that ran out lp is still running; it is ended before its error output is
        // read.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(1000);
        }
        if (error) {
            QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
            // lp has said nothing when, for example, it could not be started; QProcess then gives
            // the reason.
            if (why.isEmpty()) why = p.errorString();
            *error = queue.isEmpty() ? QStringLiteral("Друк не прийнято: %1").arg(why)
                                     : QStringLiteral("Принтер \"%1\" не прийняв друк: %2").arg(queue, why);
        }
        return false;
    }
    return true;
}

void SetDocumentOpener(DocumentOpener opener) { documentOpener() = std::move(opener); }

QString UserDocumentsFolder() { return platform::UserTempFolder(QStringLiteral("documents")); }

bool PrintAsPdf(const std::function<bool(const QString& pdfPath)>& store, const QString& queue,
                const QString& documentPath, QString* error)
{
    // Not the shared temporary folder: what is printed is nobody else's to read.
    QString folder;
    try {
        folder = UserDocumentsFolder();
    } catch (const VedError& e) {
        if (error) *error = e.text();
        return false;
    }
    // The file is removed when this object goes out of scope, on every return below, so it is
    // still there while PrintFileOnQueue works.
    QTemporaryFile pdf(folder + QStringLiteral("/print-XXXXXX.pdf"));
    if (!pdf.open()) {
        if (error) *error = pdf.errorString();
        return false;
    }
    // Closing keeps the name and the automatic removal; store then writes to the file by its path.
    pdf.close();
    // error is left untouched here: store gets only the path and has to report its reason by
    // itself.
    if (!store(pdf.fileName())) return false;
    const QString title = documentPath.isEmpty() ? QStringLiteral("Ведарій") : QFileInfo(documentPath).fileName();
    return PrintFileOnQueue(pdf.fileName(), queue, title, error, documentPath);
}

namespace {
QString& shownNameHint()
{
    static QString hint;
    return hint;
}
} // namespace

QString ShownDocumentName(const QString& prefix, const QString& suffix)
{
    // Unlike in PrintAsPdf, a VedError about the folder goes on to the caller.
    const QDir folder(UserDocumentsFolder());
    QString base = shownNameHint();
    // "Act 5/2" becomes "Act 5_2", so a slash in the hint cannot lead into another folder.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) base.replace(c, u'_');
    base = base.simplified();
    // A leading dot would make a hidden file or a name such as "..", so it is treated like a
    // missing hint: prefix, 12 hexadecimal digits and suffix.
    if (base.isEmpty() || base.startsWith(u'.'))
        return folder.filePath(prefix + QUuid::createUuid().toString(QUuid::Id128).left(12) + suffix);
    // A copy shown before may still be open in its program: a new one takes a name of its own.
    QString name = base + suffix;
    // The number goes before the suffix to keep the ending: with "Act.odt" there, the next is "Act
    // (2).odt". The name is only tested, not reserved, so a second call before the file is written
    // returns the same one.
    for (int n = 2; QFileInfo::exists(folder.filePath(name)); ++n) name = base + QStringLiteral(" (%1)").arg(n) + suffix;
    return folder.filePath(name);
}

// The old hint is saved before the body replaces it, so hints nest: the inner one's end brings the
// outer one back. They must end in reverse order, as local variables do.
ShownNameHint::ShownNameHint(const QString& baseName) : m_previous(shownNameHint()) { shownNameHint() = baseName; }
ShownNameHint::~ShownNameHint() { shownNameHint() = m_previous; }

bool OpenWithDesktop(const QString& fileName)
{
    const DocumentOpener& opener = documentOpener();
    return opener ? opener(fileName) : desktop::OpenFile(fileName);
}

} // namespace office
