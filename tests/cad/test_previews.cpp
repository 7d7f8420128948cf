// The previews of the pickers, drawn by the program's painter of drawings.
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/PlanRecords.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Paints pictures and a whole drawing into in-memory images and judges them by their pixels rather
// than by the calls that made them. Picker pictures are replayed onto a green canvas, so a pixel
// that is still green was never painted. Line previews are then scanned row by row for dark runs,
// and the contour is counted by colour. The hall drawing goes from a DXF file onto a white image
// instead, and its colours are looked up through the transform it was painted with.
QImage imageOf(const QPicture& picture, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter p(&image);
    p.drawPicture(0, 0, picture);
    return image;
}

// Runs of dark pixels along a row.
int darkRuns(const QImage& image, int y)
{
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        // The green canvas has a grey value of 127, so unpainted pixels don't count as dark.
        const bool dark = qGray(image.pixel(x, y)) < 100;
        // A run counts at its first pixel, so one that reaches the right edge needs no closing
        // step.
        if (dark && !inRun) ++runs;
        inRun = dark;
    }
    return runs;
}

TEST(PreviewTest, LineTypesShowTheirDashesAndContinuousLinesAreWhole)
{
    const QImage dashed = imageOf(cad::DrawLineTypePreview(nullptr, QStringLiteral("DASHED"), 20, 0.5, 200, 0xFFFFFF), 200, 20);
    const QImage solid = imageOf(cad::DrawLineWeightPreview(QStringLiteral("CONTINUOUS"), 20, 200, 0.5, 0xFFFFFF), 200, 20);
    int dashedRuns = 0, solidRuns = 0;
    // Taking the maximum over all rows spares the test from knowing which row the line falls on;
    // rows without it give 0.
    for (int y = 0; y < 20; ++y) {
        dashedRuns = std::max(dashedRuns, darkRuns(dashed, y));
        solidRuns = std::max(solidRuns, darkRuns(solid, y));
    }
    EXPECT_GE(dashedRuns, 2);
    // Exactly 1 catches both failures: a missing line gives 0, a broken one 2 or more.
    EXPECT_EQ(solidRuns, 1);
    EXPECT_EQ(dashed.pixel(0, 0), qRgb(255, 255, 255)) << "the background is filled";
}

TEST(PreviewTest, ContourAndTextStylePictures)
{
    EXPECT_TRUE(cad::DrawContourPicture(QString(), 100, 0xFFFFFF).isNull());
    const QImage contour = imageOf(cad::DrawContourPicture(QStringLiteral("0; 0; 0\r\n3000; 0; 0\r\n3000; 1500; 0\r\n0; 1500; 0\r\n0; 0; 0\r\n"),
                                                           100, 0xFFFFFF),
                                   100, 100);
    int red = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (qRed(contour.pixel(x, y)) > 200 && qGreen(contour.pixel(x, y)) < 80) ++red;
    EXPECT_GT(red, 100);
    // Scaled to 100 wide, 3000 by 1500 takes 50 rows; row 80 lies outside them and must keep the
    // canvas's green.
    EXPECT_EQ(contour.pixel(50, 80), qRgb(0, 255, 0)) << "a contour twice as wide as high fills half the height";
    const QPicture text = cad::DrawTextStylePreview(QStringLiteral("Arial Narrow"), QStringLiteral("ARIALN.TTF"), false,
                                                    false, 0, 0.6, 0xFFFFFF, 300, 100, QStringLiteral("Стенд Ab"));
    EXPECT_FALSE(text.isNull());
    EXPECT_LE(text.boundingRect().width(), 301);
    EXPECT_LE(text.boundingRect().height(), 101);
}

} // namespace

#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"


namespace {

TEST(PreviewTest, TheHallDrawingIsPaintedWithItsLayersColours)
{
    testsupport::TempDir dir;
    const QString hall = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    auto d = cad::DxfDrawing::Load(hall);
    const cad::TDrawingBox box = cad::DrawingExtents(*d);
    ASSERT_FALSE(box.IsEmpty());
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter must end before the image is saved and read, hence the inner scope.
        QPainter p(&image);
        cad::PaintDrawing(p, *d, cad::FitTransform(box, 800, 600), 100.0 / cad::ScreenScale());
    }
    const QString png = dir.filePath(QStringLiteral("hall.png"));
    image.save(png);
    testsupport::KeepTestOutput(png, QStringLiteral("cad/hall_painted.png"));
    // The stand's block drawn on the green layer of its instance "Стенди" (colour 3): its
    // outline of layer "0" too; the MText on the red layer "Написи".
    // The line's colour at a point: the most coloured pixel within one pixel of it (a line of
    // one pixel falls on one row or the next as the extents round).
    auto colourAt = [&](double x, double y) {
        // Box and size must equal those given to PaintDrawing, or the point maps to another pixel.
        const QPoint p = cad::FitTransform(box, 800, 600).map(QPointF(x, y)).toPoint();
        QColor best = image.pixelColor(p);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = image.pixelColor(p + QPoint(dx, dy));
                // White, grey and black have saturation 0, so any coloured neighbour beats them.
                if (c.hsvSaturation() > best.hsvSaturation()) best = c;
            }
        return best;
    };
    const QColor outline = colourAt(1000 + 1500, 1000);
    EXPECT_GT(outline.green() - outline.red(), 100) << outline.name().toStdString();
    EXPECT_GT(outline.green() - outline.blue(), 100) << outline.name().toStdString();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White is also above 200 in red; the limits on green and blue keep the background
            // out.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 50);
}

} // namespace
