/*
 * Marks the screen with raster operations: the frame and line helpers XOR a brush into the pixels,
 * so the same call made twice puts back what was there, while the checker helper clears bits for
 * good. Those three save and restore the painter, so the composition mode does not leak to the
 * caller. The printer helper shares nothing with them.
 */
#include "cad/editor/ScreenHelpers.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

namespace cad {

namespace {

void invertRect(QPainter& painter, const QRect& r, const QBrush& brush)
{
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.fillRect(r, brush);
}

} // namespace

const QImage& CheckerPattern()
{
    // Built on the first call and shared afterwards, so the reference stays valid.
    static const QImage image = [] {
        QImage i(8, 8, QImage::Format_RGB32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) i.setPixel(x, y, (x + y) % 2 ? qRgb(0xA6, 0xCA, 0xF0) : qRgb(0, 0, 0));
        return i;
    }();
    return image;
}

void DrawInvertedFrame(QPainter& painter, const QRect& rect, int thickness, const QBrush& brush)
{
    // Windows rectangles: right and bottom are the coordinates, not the last pixel.
    const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    const int width = right - left, height = bottom - top;
    if (width <= 0 && height <= 0) return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // The bars own the corners and the sides stop short of them, because a pixel XORed twice
    // reverts. For QRect(0, 0, 10, 6) and thickness 1 the bars are rows 0 and 6, the sides rows 1
    // to 5.
    invertRect(painter, QRect(left, top, width + 1, thickness), brush);
    invertRect(painter, QRect(left, bottom - thickness + 1, width + 1, thickness), brush);
    if (thickness >= 0) {
        invertRect(painter, QRect(left, top + thickness, thickness, height - 2 * thickness + 1), brush);
        invertRect(painter, QRect(right - thickness + 1, top + thickness, thickness, height - 2 * thickness + 1), brush);
    }
    painter.restore();
}

void DrawInvertedLine(QPainter& painter, const QPoint& from, const QPoint& to, const QBrush& brush)
{
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const int dx = to.x() - from.x(), dy = to.y() - from.y();
    // One step per pixel of the longer axis, so none is inverted twice. From (0, 0) to (4, 2) the
    // pixels are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
    const int n = std::max(std::abs(dx), std::abs(dy));
    for (int k = 0; k <= n; ++k) {
        const double t = n == 0 ? 0 : double(k) / n;
        painter.fillRect(QRect(from.x() + int(std::lround(t * dx)), from.y() + int(std::lround(t * dy)), 1, 1), brush);
    }
    painter.restore();
}

void FillCheckerRect(QPainter& painter, const QRect& rect)
{
    painter.save();
    // Black pattern pixels leave the destination alone; blue ones turn white into (89, 53, 15).
    painter.setCompositionMode(QPainter::RasterOp_NotSourceAndDestination);
    painter.fillRect(rect, QBrush(CheckerPattern()));
    painter.restore();
}

void SetPrinterPaper(QPrinter& printer, int printerIndex, int paperSize, int width, int length)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printerIndex >= 0 && printerIndex < printers.size()) printer.setPrinterName(printers.at(printerIndex).printerName());
    // Only 256 reads width and length; a code not in the switch gives A4.
    if (paperSize == 256) {
        printer.setPageSize(QPageSize(QSizeF(width / 10.0, length / 10.0), QPageSize::Millimeter));
    } else {
        // The Windows paper codes the plan pages use.
        QPageSize::PageSizeId id = QPageSize::A4;
        switch (paperSize) {
        case 1: id = QPageSize::Letter; break;
        case 5: id = QPageSize::Legal; break;
        case 8: id = QPageSize::A3; break;
        case 9: id = QPageSize::A4; break;
        case 11: id = QPageSize::A5; break;
        case 12: id = QPageSize::B4; break;
        case 13: id = QPageSize::B5; break;
        case 66: id = QPageSize::A2; break;
        default: break;
        }
        printer.setPageSize(QPageSize(id));
    }
}

} // namespace cad
