/*
 * Turns a prepared report, whose pages are lists of boxes and lines placed in millimetres, into
 * paper, PDF, text, CSV, HTML or RTF. PDF and paper share one path: outPrintPages sets up each
 * sheet and PaintPage draws it. CSV and RTF instead rebuild rows of cells from box positions
 * through outRows, while HTML keeps the positions as CSS. Everything but PDF is assembled in
 * memory and stored by outWrite. ExportToFile chooses the format from the file suffix, and
 * PrintReport switches to ExportPdf when the printer name stands for a PDF one.
 */
#include "platform/report/ReportOutput.h"
#include "platform/Error.h"
#include "platform/print/Printers.h"
#include "platform/report/ReportEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextStream>

namespace report {

namespace {

// Millimetres between a box's edge and its text. The ".t" style in ExportHtml repeats the value as
// its 0.5mm padding, so change both together.
constexpr double kOutPadding = 0.5;

Qt::Alignment outAlignment(const PreparedItem& item)
{
    Qt::Alignment a;
    switch (item.hAlign) {
    case HAlign::Center: a |= Qt::AlignHCenter; break;
    case HAlign::Right: a |= Qt::AlignRight; break;
    case HAlign::Justify: a |= Qt::AlignJustify; break;
    case HAlign::Left: a |= Qt::AlignLeft; break;
    }
    switch (item.vAlign) {
    case VAlign::Center: a |= Qt::AlignVCenter; break;
    case VAlign::Bottom: a |= Qt::AlignBottom; break;
    case VAlign::Top: a |= Qt::AlignTop; break;
    }
    return a;
}

// PaintPage scales its painter so that coordinates are report units, not millimetres or pixels;
// every rectangle has to pass through here before it is drawn.
QRectF outUnits(const QRectF& mm)
{
    return QRectF(mm.left() * kReportUnitsPerMm, mm.top() * kReportUnitsPerMm, mm.width() * kReportUnitsPerMm,
                  mm.height() * kReportUnitsPerMm);
}

// QSaveFile writes to a temporary file and puts it in place only at commit(), so an open, write or
// commit that fails raises VedError and leaves an earlier file of that name as it was.
void outWrite(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл \"%1\": %2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
}

// Each page's text boxes as lines of cells, top to bottom, left to right.
QList<QList<QStringList>> outRows(const PreparedReport& report)
{
    QList<QList<QStringList>> pages;
    for (const PreparedPage& page : report.pages) {
        QList<const PreparedItem*> items;
        // Boxes without text are dropped here, so a blank cell leaves no gap and the cells after
        // it move left. The pointers refer into the report's own pages and must not outlive it.
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItem::Kind::Text && !item.text.isEmpty()) items << &item;
        std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
            if (qAbs(a->rect.top() - b->rect.top()) > 1.0) return a->rect.top() < b->rect.top();
            return a->rect.left() < b->rect.left();
        });
        QList<QStringList> rows;
        // Lies far above any page, so the first box always opens a row and rows.last() below has
        // something to return.
        double top = -1e9;
        for (const PreparedItem* item : items) {
            // The distance is measured from the first box of the row, not from the previous box.
            // Tops of 10.0, 10.6 and 14.0 mm give two rows: 10.6 is within 1 mm of 10.0, 14.0 is
            // not.
            if (qAbs(item->rect.top() - top) > 1.0) {
                rows << QStringList();
                top = item->rect.top();
            }
            rows.last() << item->text;
        }
        // A page without text still adds its empty list, which keeps the page count right for the
        // breaks in ExportRtf.
        pages << rows;
    }
    return pages;
}

// Escaping comes first; the other way round, the inserted <br> would itself be escaped and shown
// as text.
QString outHtmlEscape(const QString& text) { return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); }

QString outRtfEscape(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'{' || c == u'}') out += u'\\' + QString(c);
        else if (c == u'\n') out += QStringLiteral("\\line ");
        else if (c == u'\t') out += QStringLiteral("\\tab ");
        else if (c.unicode() < 128) out += c;
        else out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
    }
    return out;
}

// The caller must rule out an empty report: with no pages the painter never begins and nothing is
// produced. Resolution is in dots per inch, so dividing by 25.4 gives the pixels per millimetre
// PaintPage wants (600 gives about 23.6).
void outPrintPages(QPagedPaintDevice& device, const PreparedReport& report, double resolution)
{
    QPainter painter;
    for (int i = 0; i < report.pages.size(); ++i) {
        const PreparedPage& page = report.pages[i];
        const QPageSize size(QSizeF(page.width, page.height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        if (i == 0) {
            // Size and margins have to be set before painter.begin(), which opens the first sheet.
            // Zero margins put the origin at the paper's corner, where the item coordinates start.
            device.setPageSize(size);
            device.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (!painter.begin(&device)) throw VedError(QStringLiteral("Не вдалося почати друк."));
        } else {
            // The new size applies from the next sheet, so it is set before newPage(); this lets
            // pages of different sizes follow one another.
            device.setPageSize(size);
            device.newPage();
        }
        PaintPage(painter, page, resolution / 25.4);
    }
    if (painter.isActive()) painter.end();
}

} // namespace

// Draws items in their stored order, so later ones cover earlier ones. The painter's state is
// saved and restored, which lets outPrintPages use the same painter for every page without the
// scales multiplying.
void PaintPage(QPainter& painter, const PreparedPage& page, double pixelsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double scale = pixelsPerMm / kReportUnitsPerMm;
    painter.scale(scale, scale);
    for (const PreparedItem& item : page.items) {
        const QRectF r = outUnits(item.rect);
        QPen pen(item.color);
        // The minimum of 0.05 mm keeps a zero width from becoming Qt's cosmetic pen, which is one
        // pixel wide at any scale.
        pen.setWidthF(qMax(0.05, item.lineWidth) * kReportUnitsPerMm);
        // Square caps run half a pen width past each end, so frame sides that meet fill their
        // corner.
        pen.setCapStyle(Qt::SquareCap);
        if (item.kind == PreparedItem::Kind::Line) {
            painter.setPen(pen);
            painter.drawLine(r.topLeft(), r.bottomRight());
            continue;
        }
        // Fill, then text, then frame: a later fill would hide the text and the inner half of the
        // frame lines.
        if (item.fill.isValid()) painter.fillRect(r, item.fill);
        if (!item.text.isEmpty()) {
            painter.setPen(QPen(item.color));
            painter.setFont(ReportFont(item.font));
            const double pad = kOutPadding * kReportUnitsPerMm;
            int flags = int(outAlignment(item)) | Qt::TextExpandTabs;
            if (item.wordWrap) flags |= Qt::TextWordWrap;
            painter.drawText(r.adjusted(pad, pad, -pad, -pad), flags, item.text);
        }
        if (!item.frame.isEmpty()) {
            painter.setPen(pen);
            if (item.frame.contains(u'l')) painter.drawLine(r.topLeft(), r.bottomLeft());
            if (item.frame.contains(u't')) painter.drawLine(r.topLeft(), r.topRight());
            if (item.frame.contains(u'r')) painter.drawLine(r.topRight(), r.bottomRight());
            if (item.frame.contains(u'b')) painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
    painter.restore();
}

void ExportPdf(const PreparedReport& report, const QString& fileName)
{
    // Checked before the old file is removed, so an empty report does not cost the user an
    // existing PDF.
    if (report.pages.isEmpty()) throw VedError(QStringLiteral("Звіт не має жодної сторінки."));
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
        throw VedError(QStringLiteral("Файл \"%1\" зайнятий іншою програмою.").arg(QDir::toNativeSeparators(fileName)));
    {
        // The inner block destroys the writer, and so closes the file, before its size is checked
        // below.
        QPdfWriter writer(fileName);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Ведарій"));
        writer.setTitle(report.title);
        outPrintPages(writer, report, writer.resolution());
    }
    // The old file was removed above, so a file with content found here comes from this run.
    if (!QFileInfo(fileName).isFile() || QFileInfo(fileName).size() == 0)
        throw VedError(QStringLiteral("Не вдалося записати файл \"%1\".").arg(QDir::toNativeSeparators(fileName)));
}

void ExportText(const PreparedReport& report, const QString& fileName) { outWrite(fileName, report.Text().toUtf8()); }

void ExportCsv(const PreparedReport& report, const QString& fileName)
{
    QString out;
    for (const auto& rows : outRows(report)) {
        for (const QStringList& row : rows) {
            QStringList cells;
            for (QString cell : row) {
                // A cell holding the separator, a quote or a line break is quoted and its quotes
                // doubled: a;"b" becomes "a;""b""". Other cells are written bare.
                if (cell.contains(u';') || cell.contains(u'"') || cell.contains(u'\n'))
                    cell = u'"' + cell.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
                cells << cell;
            }
            out += cells.join(u';') + QStringLiteral("\r\n");
        }
    }
    outWrite(fileName, out.toUtf8());
}

void ExportHtml(const PreparedReport& report, const QString& fileName)
{
    QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                                 "<style>.page{position:relative;margin:5mm auto;border:1px solid #ccc;}"
                                 ".t{position:absolute;overflow:hidden;box-sizing:border-box;padding:0.5mm;}</style>"
                                 "</head><body>\n")
                      .arg(outHtmlEscape(report.title));
    for (const PreparedPage& page : report.pages) {
        out += QStringLiteral("<div class=\"page\" style=\"width:%1mm;height:%2mm\">\n").arg(page.width).arg(page.height);
        for (const PreparedItem& item : page.items) {
            if (item.kind == PreparedItem::Kind::Line) continue;
            // The page block is position:relative, so these millimetres count from its corner, as
            // in the report. The border-box sizing in the style sheet keeps padding and borders
            // inside the given width and height.
            QString style = QStringLiteral("left:%1mm;top:%2mm;width:%3mm;height:%4mm;font-family:'%5';font-size:%6pt;")
                                .arg(item.rect.left()).arg(item.rect.top()).arg(item.rect.width()).arg(item.rect.height())
                                .arg(item.font.family).arg(item.font.size);
            if (item.font.bold) style += QStringLiteral("font-weight:bold;");
            if (item.font.italic) style += QStringLiteral("font-style:italic;");
            if (item.hAlign == HAlign::Center) style += QStringLiteral("text-align:center;");
            else if (item.hAlign == HAlign::Right) style += QStringLiteral("text-align:right;");
            if (item.fill.isValid()) style += QStringLiteral("background:%1;").arg(item.fill.name());
            for (const auto& [side, css] : {std::pair{u'l', "left"}, {u't', "top"}, {u'r', "right"}, {u'b', "bottom"}})
                if (item.frame.contains(side))
                    style += QStringLiteral("border-%1:%2mm solid black;").arg(QLatin1String(css)).arg(item.lineWidth);
            // Both values go into one arg() call, so a "%1" or "%2" within the report text is not
            // taken for a placeholder.
            out += QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>\n").arg(style, outHtmlEscape(item.text));
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</body></html>\n");
    outWrite(fileName, out.toUtf8());
}

void ExportRtf(const PreparedReport& report, const QString& fileName)
{
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\fs18\n");
    const auto pages = outRows(report);
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) out += QStringLiteral("\\page\n");
        for (const QStringList& row : pages[p]) {
            QStringList cells;
            for (const QString& cell : row) cells << outRtfEscape(cell);
            out += cells.join(QStringLiteral("\\tab ")) + QStringLiteral("\\par\n");
        }
    }
    out += QStringLiteral("}\n");
    // outRtfEscape has turned every character beyond ASCII into an escape, so Latin-1 loses
    // nothing here.
    outWrite(fileName, out.toLatin1());
}

// The suffix is compared in lower case, so "Акт.PDF" goes to ExportPdf; a name without a suffix
// raises the error. A new format needs a branch here, an entry in ExportFilter and a mention in
// the error text.
void ExportToFile(const PreparedReport& report, const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf")) ExportPdf(report, fileName);
    else if (suffix == QLatin1String("txt")) ExportText(report, fileName);
    else if (suffix == QLatin1String("csv")) ExportCsv(report, fileName);
    else if (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) ExportHtml(report, fileName);
    else if (suffix == QLatin1String("rtf")) ExportRtf(report, fileName);
    else throw VedError(QStringLiteral("Невідомий вид файлу \"%1\": звіт можна записати у PDF, TXT, CSV, HTML або RTF.")
                            .arg(QFileInfo(fileName).fileName()));
}

QString ExportFilter()
{
    return QStringLiteral("Документ PDF (*.pdf);;Текст (*.txt);;Таблиця CSV (*.csv);;Сторінка HTML (*.html *.htm);;"
                          "Документ RTF (*.rtf)");
}

// Returns false only when no PDF target is chosen; other failures raise VedError. The number of
// copies matters only on the path through QPrinter.
bool PrintReport(const PreparedReport& report, const QString& printerName, int copies)
{
    if (report.pages.isEmpty()) throw VedError(QStringLiteral("Звіт не має жодної сторінки."));
    if (printing::IsPdfPrinter(printerName)) {
        QString base = report.title.trimmed();
        // Characters Windows forbids in file names become underscores, so a title "Акт 5/3"
        // suggests "Акт 5_3.pdf" and the slash is not read as a folder.
        for (const QChar c : QStringLiteral("\\/:*?\"<>|")) base.replace(c, u'_');
        if (base.isEmpty()) base = QStringLiteral("Звіт");
        const QString target = printing::ChoosePdfTarget(QDir::temp().filePath(base + QStringLiteral(".pdf")));
        if (target.isEmpty()) return false;
        ExportPdf(report, target);
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    // An empty name leaves QPrinter on the system's default printer. Validity is checked after
    // this, so that it concerns the printer actually used.
    if (!printerName.isEmpty()) printer.setPrinterName(printerName);
    if (!printer.isValid())
        throw VedError(QStringLiteral("Принтер \"%1\" недоступний.").arg(printerName));
    // Puts the origin at the paper's corner instead of the printable area's, in line with the zero
    // margins set by outPrintPages.
    printer.setFullPage(true);
    printer.setCopyCount(qMax(1, copies));
    printer.setDocName(report.title);
    outPrintPages(printer, report, printer.resolution());
    return true;
}

} // namespace report
