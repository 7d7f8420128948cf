#pragma once
// The plan window's screen helpers: frames and lines inverted with the painter's brush, the
// checker mask over a rectangle, and the printer's paper for a plan page.
#include <QBrush>
#include <QPoint>
#include <QRect>

class QImage;
class QPainter;
class QPrinter;

namespace cad {

// The 8 × 8 checker: sky blue (166, 202, 240) where i + j is odd, black elsewhere.
const QImage& CheckerPattern();

// Inverts (XOR with the brush) the four edges of the rectangle given as left, top, right,
// bottom; nothing for an empty one; a negative thickness inverts only top and bottom.
void DrawInvertedFrame(QPainter& painter, const QRect& rect, int thickness, const QBrush& brush);
// Inverts the pixels of the line from one point to the other (one pixel when they are equal).
void DrawInvertedLine(QPainter& painter, const QPoint& from, const QPoint& to, const QBrush& brush);
// The checker over the rectangle: destination AND NOT pattern.
void FillCheckerRect(QPainter& painter, const QRect& rect);

// The printer of the index among the system's printers (another index keeps the printer's
// own), with the paper of the Windows paper code (256: width and length in tenths of a
// millimetre) and manual feed.
void SetPrinterPaper(QPrinter& printer, int printerIndex, int paperSize, int width, int length);

} // namespace cad
