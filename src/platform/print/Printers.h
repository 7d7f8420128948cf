#pragma once
// The printers a document can go to: the queues of CUPS and the program's own PDF
// printer, which writes the printed pages into a PDF file instead of onto paper.
#include <QString>
#include <QStringList>
#include <functional>

namespace printing {

// The name under which the PDF printer is listed.
QString PdfPrinterName();
bool IsPdfPrinter(const QString& name);

struct PrinterList {
    QStringList names;     // in the order they are offered
    QString defaultName;   // the system's current printer (empty: none)
};

// The CUPS queues (QPrinterInfo) followed by the PDF printer; the default is CUPS's
// default queue, else the first queue, else the PDF printer.
PrinterList AvailablePrinters();
// Tests give the list of their machine; an empty function restores the real one.
using PrinterSource = std::function<PrinterList()>;
void SetPrinterSource(PrinterSource source);

// Where the PDF printer writes a document whose own name or path is proposed: asks the
// registered chooser (the user's save dialog); without one the proposal stands. Empty
// when the user cancelled. A proposal in the temporary folder (a document never saved)
// is moved to the user's documents folder, under the name hint while one is set.
using PdfTargetChooser = std::function<QString(const QString& proposed)>;
void SetPdfTargetChooser(PdfTargetChooser chooser);
QString ChoosePdfTarget(const QString& proposed);

// The name a PDF of the document printed now should have (the print dialog sets the
// template's name when the document has no file name of its own), for its lifetime.
class PdfNameHint {
public:
    explicit PdfNameHint(const QString& baseName);
    ~PdfNameHint();
    PdfNameHint(const PdfNameHint&) = delete;
    PdfNameHint& operator=(const PdfNameHint&) = delete;

private:
    QString m_previous;
};

} // namespace printing
