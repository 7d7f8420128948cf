/*
 * Turns print files into PDFs by running the external programs gs and qpdf, one process at a time,
 * while the calling thread waits. MergePdfFiles derives a PDF name beside each source, passes the
 * sources that are not yet PDFs to DistillToPdf, then has qpdf join the first pages into a
 * temporary file that finally takes the target's place. Both steps find their program with pdfTool
 * and start it with pdfRun, which turns a failed run into a VedError.
 */
#include "reports/pdf/PdfConversion.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace reports {

namespace {

QString pdfTool(const QString& name, const QString& package)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw VedError(QStringLiteral("Не знайдено програму %1 (пакет %2): файли PDF не можна зробити.").arg(name, package));
    return path;
}

void pdfRun(const QString& program, const QStringList& arguments, const QString& what)
{
    QProcess p;
    // With the channels merged, readAll below also returns what the program wrote to its error
    // output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // Waits at most 120000 ms, two minutes a run. False also comes back when the program could not
    // be started; errorString then supplies the reason.
    const bool finished = p.waitForFinished(120000);
    if (!finished) {
        p.kill();
        p.waitForFinished(3000);
    }
    // qpdf's 3 means success with warnings.
    const bool ok = finished && p.exitStatus() == QProcess::NormalExit &&
                    (p.exitCode() == 0 || (QFileInfo(program).fileName() == QLatin1String("qpdf") && p.exitCode() == 3));
    if (!ok) {
        QString why = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (why.isEmpty()) why = p.errorString();
        throw VedError(what + QStringLiteral("\r\n") + why.left(1000));
    }
}

QString pdfNameOf(const QString& source)
{
    const QFileInfo info(source);
    // completeBaseName drops only the last suffix: "plan.v2.ps" gives "plan.v2.pdf".
    return info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".pdf"));
}

} // namespace

void DistillToPdf(const QStringList& sourceFiles, const QStringList& pdfFiles)
{
    if (sourceFiles.size() != pdfFiles.size())
        throw ProgramError(QStringLiteral("Помилка програми. Кількість файлів для перетворення в PDF не збігається."));
    // Leaving before the lookup means that a merge of PDFs alone does not need ghostscript
    // installed.
    if (sourceFiles.isEmpty()) return;
    const QString gs = pdfTool(QStringLiteral("gs"), QStringLiteral("ghostscript"));
    for (int i = 0; i < sourceFiles.size(); ++i) {
        if (!QFileInfo(sourceFiles[i]).isFile())
            throw VedError(QStringLiteral("Файл \"%1\" не знайдено.").arg(QDir::toNativeSeparators(sourceFiles[i])));
        pdfRun(gs,
               {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdfFiles[i], sourceFiles[i]},
               QStringLiteral("Не вдалося перетворити файл \"%1\" у PDF.").arg(QDir::toNativeSeparators(sourceFiles[i])));
    }
}

bool MergePdfFiles(const QStringList& sourceFiles, const QString& targetFile)
{
    if (sourceFiles.isEmpty()) return false;
    QStringList toConvert, converted, pdfs;
    for (const QString& source : sourceFiles) {
        const QString pdf = pdfNameOf(source);
        pdfs << pdf;
        // A source equal to its own PDF name is not converted: ghostscript would read and write
        // the same file.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(pdf).absoluteFilePath()) continue;
        toConvert << source;
        converted << pdf;
    }
    DistillToPdf(toConvert, converted);
    const QString qpdf = pdfTool(QStringLiteral("qpdf"), QStringLiteral("qpdf"));
    // qpdf writes under a separate name because the target may be one of its inputs, and so that a
    // failed join leaves the old target in place.
    const QString merged = pdfs.first() + QStringLiteral(".merged");
    QFile::remove(merged);
    // The first file is the primary input: the joined document keeps its properties (its title).
    QStringList arguments{pdfs.first(), QStringLiteral("--pages")};
    // For a.pdf and b.pdf the whole call is: a.pdf --pages a.pdf 1 b.pdf 1 -- a.pdf.merged
    for (const QString& pdf : pdfs) arguments << pdf << QStringLiteral("1");
    arguments << QStringLiteral("--") << merged;
    pdfRun(qpdf, arguments, QStringLiteral("Не вдалося об'єднати файли PDF."));
    // QFile::rename does not overwrite, so an existing target has to be removed first.
    if (QFileInfo::exists(targetFile) && !QFile::remove(targetFile)) {
        QFile::remove(merged);
        throw VedError(QStringLiteral("Файл \"%1\" зайнятий іншою програмою.").arg(QDir::toNativeSeparators(targetFile)));
    }
    if (!QFile::rename(merged, targetFile)) {
        QFile::remove(merged);
        throw VedError(QStringLiteral("Не вдалося записати файл \"%1\".").arg(QDir::toNativeSeparators(targetFile)));
    }
    return true;
}

} // namespace reports
