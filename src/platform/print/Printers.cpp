/*
 * Builds the list of print targets and works out which file a PDF print goes to. A printer source,
 * a target chooser and a name hint live in function-local statics, so what a setter registers
 * holds for later calls until it is replaced. ChoosePdfTarget reads the hint first and then gives
 * the chooser the last word.
 */
#include "platform/print/Printers.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace printing {

namespace {
PrinterSource& printerSource()
{
    static PrinterSource source;
    return source;
}
PdfTargetChooser& pdfTargetChooser()
{
    static PdfTargetChooser chooser;
    return chooser;
}
QString& pdfNameHint()
{
    static QString hint;
    return hint;
}
QString pdfSafeName(QString name)
{
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, u'_');
    return name.trimmed();
}
} // namespace

QString PdfPrinterName() { return QStringLiteral("Ведарій PDF"); }

bool IsPdfPrinter(const QString& name) { return name == PdfPrinterName(); }

PrinterList AvailablePrinters()
{
    if (const PrinterSource& source = printerSource()) return source();
    PrinterList list;
    list.names = QPrinterInfo::availablePrinterNames();
    list.defaultName = QPrinterInfo::defaultPrinterName();
    if (list.defaultName.isEmpty() && !list.names.isEmpty()) list.defaultName = list.names.first();
    // Removing the name before appending it keeps the PDF printer listed once and last.
    list.names.removeAll(PdfPrinterName());
    list.names << PdfPrinterName();
    if (list.defaultName.isEmpty()) list.defaultName = PdfPrinterName();
    return list;
}

void SetPrinterSource(PrinterSource source) { printerSource() = std::move(source); }

void SetPdfTargetChooser(PdfTargetChooser chooser) { pdfTargetChooser() = std::move(chooser); }

QString ChoosePdfTarget(const QString& proposed)
{
    QString target = proposed;
    const QFileInfo info(proposed);
    const QString temp = QDir::temp().canonicalPath();
    const QString folder = info.absoluteDir().canonicalPath();
    // The added slash keeps a sibling such as /tmpfiles from passing for /tmp, while /tmp/a still
    // counts.
    if (!temp.isEmpty() && (folder == temp || folder.startsWith(temp + QLatin1Char('/')))) {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QDir(documents).exists()) documents = QDir::homePath();
        const QString hint = pdfSafeName(pdfNameHint());
        target = QDir(documents).filePath((hint.isEmpty() ? info.completeBaseName() : hint) + QStringLiteral(".pdf"));
    }
    const PdfTargetChooser& chooser = pdfTargetChooser();
    return chooser ? chooser(target) : target;
}

// Hints may nest: each object puts back the value it found, so they must be destroyed in reverse
// order of creation.
PdfNameHint::PdfNameHint(const QString& baseName) : m_previous(pdfNameHint()) { pdfNameHint() = baseName; }
PdfNameHint::~PdfNameHint() { pdfNameHint() = m_previous; }

} // namespace printing
