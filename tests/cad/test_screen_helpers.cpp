// The plan window's inverted frames and lines, the checker mask and the printer's paper.
#include "cad/editor/ScreenHelpers.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

// Draws on small white images and checks which pixels stop being white, so that inversion shows as
// a count. The checker mask is compared by exact colour, and paper settings are read back from the
// printer's page layout.
QImage white(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

int changed(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

TEST(ScreenHelperTest, InvertedLinesAndFramesComeBackWhenDrawnTwice)
{
    QImage image = white(20, 20);
    {
        QPainter p(&image);
        cad::DrawInvertedLine(p, QPoint(5, 5), QPoint(5, 5), QBrush(Qt::white));
    }
    EXPECT_EQ(changed(image), 1);
    EXPECT_EQ(image.pixel(5, 5), qRgb(0, 0, 0));
    {
        QPainter p(&image);
        // Repeating the point turns it white again; the line then adds one pixel for each of
        // columns 0 to 9. A point left black would make 11.
        cad::DrawInvertedLine(p, QPoint(5, 5), QPoint(5, 5), QBrush(Qt::white));
        cad::DrawInvertedLine(p, QPoint(0, 0), QPoint(9, 3), QBrush(Qt::white));
    }
    EXPECT_EQ(changed(image), 10);
    QImage frame = white(30, 30);
    {
        QPainter p(&frame);
        // Both corner points belong to the rect, so it spans 10 by 10. A ring inside it would have
        // 4 × 10 − 4 = 36 pixels; an 11 by 11 outline has 4 × 11 − 4 = 40.
        cad::DrawInvertedFrame(p, QRect(QPoint(2, 2), QPoint(11, 11)), 1, QBrush(Qt::white));
    }
    // A frame one pixel thick round 10 × 10, its right and bottom edges included: 40 pixels,
    // the inside untouched.
    EXPECT_EQ(changed(frame), 40);
    EXPECT_EQ(frame.pixel(6, 6), qRgb(255, 255, 255));
    QImage none = white(10, 10);
    {
        QPainter p(&none);
        // A null rect must draw nothing, even with a thickness of 2.
        cad::DrawInvertedFrame(p, QRect(), 2, QBrush(Qt::white));
    }
    EXPECT_EQ(changed(none), 0);
}

TEST(ScreenHelperTest, CheckerAndPaper)
{
    EXPECT_EQ(cad::CheckerPattern().pixel(1, 0), qRgb(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(cad::CheckerPattern().pixel(1, 1), qRgb(0, 0, 0));
    QImage image = white(8, 8);
    {
        QPainter p(&image);
        cad::FillCheckerRect(p, QRect(0, 0, 8, 8));
    }
    // White AND NOT black stays white; AND NOT sky blue leaves what sky blue lacks.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    // On white, AND NOT equals subtraction: the result is (89, 53, 15).
    EXPECT_EQ(image.pixel(1, 0), qRgb(255 - 0xA6, 255 - 0xCA, 255 - 0xF0));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString name = printer.printerName();
    // Sizes are in tenths of a millimetre: 2100 reads back as 210, 1485 as 148.5. The -1 must
    // leave the printer's name as it was.
    cad::SetPrinterPaper(printer, -1, 256, 2100, 1485);
    EXPECT_EQ(printer.printerName(), name);
    EXPECT_NEAR(printer.pageLayout().pageSize().size(QPageSize::Millimeter).width(), 210, 0.5);
    EXPECT_NEAR(printer.pageLayout().pageSize().size(QPageSize::Millimeter).height(), 148.5, 0.5);
    // With zero sizes the paper number alone decides, replacing the custom size set before.
    cad::SetPrinterPaper(printer, -1, 8, 0, 0);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A3);
}

} // namespace
