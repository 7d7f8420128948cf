#include "platform/print/Printers.h"

#include <QPrinterInfo>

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
    list.names.removeAll(PdfPrinterName());
    list.names << PdfPrinterName();
    if (list.defaultName.isEmpty()) list.defaultName = PdfPrinterName();
    return list;
}

void SetPrinterSource(PrinterSource source) { printerSource() = std::move(source); }

void SetPdfTargetChooser(PdfTargetChooser chooser) { pdfTargetChooser() = std::move(chooser); }

QString ChoosePdfTarget(const QString& proposed)
{
    const PdfTargetChooser& chooser = pdfTargetChooser();
    return chooser ? chooser(proposed) : proposed;
}

} // namespace printing
