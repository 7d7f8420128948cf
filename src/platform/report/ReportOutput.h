#pragma once
// Where prepared report pages go: drawn on any paint device, printed on a printer (the
// program's PDF printer writes a file), or exported as PDF, text, HTML, CSV or RTF.
#include <QString>
#include <QStringList>

class QPainter;

namespace report {

struct PreparedPage;
struct PreparedReport;

// Draws the page with its top-left corner at the painter's origin, pixelsPerMm device
// pixels to the millimetre.
void PaintPage(QPainter& painter, const PreparedPage& page, double pixelsPerMm);

// The exports; each raises VedError when the file cannot be written.
void ExportPdf(const PreparedReport& report, const QString& fileName);
void ExportText(const PreparedReport& report, const QString& fileName);
void ExportCsv(const PreparedReport& report, const QString& fileName);
void ExportHtml(const PreparedReport& report, const QString& fileName);
void ExportRtf(const PreparedReport& report, const QString& fileName);
// By the file's extension (.pdf, .txt, .csv, .htm/.html, .rtf); another raises VedError.
void ExportToFile(const PreparedReport& report, const QString& fileName);
// The save-dialog filter of the exports, PDF first.
QString ExportFilter();

// Prints every page on the named printer; the PDF printer asks where its file goes and
// false means the user cancelled that. A printer that cannot be reached raises VedError.
bool PrintReport(const PreparedReport& report, const QString& printerName, int copies = 1);

} // namespace report
