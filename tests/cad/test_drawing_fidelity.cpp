// What a CAD program shows of a drawing written by another program (python3-ezdxf), measured
// on the painted pixels: polylines at their widths (constant, tapering, bulged, closed rings
// without a notch), coordinates too far off for any plan left out with the entity named and
// the rest drawn, multiline texts with stacked fractions, paragraph alignment, letter spacing
// and background fill, and the entities of a block on layer 0 taking the layer of the
// instance. The pictures are kept under cad/render/ of the test output folder.
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingScene.h"
#include "cad/editor/DrawingText.h"
#include "cad/editor/DrawingViewItem.h"
#include "cad/editor/PlanRecords.h"
#include "platform/cad/DxfDrawing.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const char* const kDrawings = R"PY(
import os
def save(doc, name):
    doc.saveas(os.path.join(sys.argv[1], name + '.dxf'))
def new():
    doc = ezdxf.new('R2000', setup=True)
    return doc, doc.modelspace()

doc, msp = new()
# Constant width 6 along y = 90; tapering from 8 to nothing along y = 70; a ring of two
# bulged segments round (50, 30), radius 20, width 6.
msp.add_lwpolyline([(10, 90), (90, 90)], dxfattribs={'const_width': 6})
msp.add_lwpolyline([(10, 70, 8, 0), (90, 70, 0, 0)], format='xyse')
msp.add_lwpolyline([(30, 30, 0, 0, 1), (70, 30, 0, 0, 1)], format='xyseb', close=True, dxfattribs={'const_width': 6})
save(doc, 'polyline_widths')

doc, msp = new()
# A closed square of width 10 (its first corner at (20, 20)) and an old-style polyline of
# the default widths 4 → 12 along y = 50.
msp.add_lwpolyline([(20, 20), (80, 20), (80, 80), (20, 80)], close=True, dxfattribs={'const_width': 10})
msp.add_polyline2d([(30, 50), (70, 50)], dxfattribs={'default_start_width': 4, 'default_end_width': 12})
save(doc, 'polyline_widths_closed')

for name, far in (('far_1e300', 1e300), ('far_1e308', 1e308), ('far_1e14', 1e14), ('far_1e9', 1e9)):
    doc, msp = new()
    msp.add_line((0, 0), (100, 100))
    bad = msp.add_line((0, 100), (far, 100))
    print(name, bad.dxf.handle)
    save(doc, name)

doc, msp = new()
msp.add_mtext('12', dxfattribs={'char_height': 10, 'insert': (10, 95)})
msp.add_mtext('\\S1/2;', dxfattribs={'char_height': 10, 'insert': (10, 70)})
msp.add_mtext('\\S1#2;', dxfattribs={'char_height': 10, 'insert': (40, 70)})
msp.add_mtext('\\S1^2;', dxfattribs={'char_height': 10, 'insert': (70, 70)})
msp.add_mtext('3\\S1/4;', dxfattribs={'char_height': 10, 'insert': (10, 30)})
save(doc, 'mtext_stacked')

doc, msp = new()
msp.add_mtext('\\pxqc;НН', dxfattribs={'char_height': 8, 'width': 80, 'insert': (10, 90)})
msp.add_mtext('\\pxqr;НН', dxfattribs={'char_height': 8, 'width': 80, 'insert': (10, 60)})
msp.add_mtext('НН', dxfattribs={'char_height': 8, 'width': 80, 'insert': (10, 30)})
save(doc, 'mtext_alignment')

doc, msp = new()
msp.add_mtext('HHH', dxfattribs={'char_height': 8, 'insert': (10, 90)})
msp.add_mtext('\\T2;HHH', dxfattribs={'char_height': 8, 'insert': (10, 60)})
save(doc, 'mtext_tracking')

doc, msp = new()
# A tab character as another program writes it, over the same letters four blanks apart.
msp.add_mtext('H\tH', dxfattribs={'char_height': 8, 'insert': (10, 90)})
msp.add_mtext('H    H', dxfattribs={'char_height': 8, 'insert': (10, 40)})
save(doc, 'mtext_tab')

# Background fills are kept from DXF 2007 on.
doc = ezdxf.new('R2010', setup=True)
msp = doc.modelspace()
# A yellow fill behind one text, the view's own colour behind another that stands on a line.
m = msp.add_mtext('HH', dxfattribs={'char_height': 10, 'insert': (20, 80)})
m.set_bg_color(2, scale=1.5)
msp.add_line((0, 30), (100, 30))
m = msp.add_mtext('HH', dxfattribs={'char_height': 10, 'insert': (40, 30), 'attachment_point': 4})
m.set_bg_color('canvas', scale=1.5)
save(doc, 'mtext_background')

doc, msp = new()
# Layer WALLS: red, 1.00 mm, dashed. The instance stands on it in blue, 0.50 mm, its own
# line type continuous; the block's lines are on layer 0.
doc.layers.new('WALLS', dxfattribs={'color': 1, 'lineweight': 100, 'linetype': 'DASHED'})
doc.header['$LTSCALE'] = 10
b = doc.blocks.new('B')
b.add_line((0, 60), (80, 60), dxfattribs={'layer': '0', 'color': 256, 'lineweight': -1, 'linetype': 'BYLAYER'})
b.add_line((0, 20), (80, 20), dxfattribs={'layer': '0', 'color': 0, 'lineweight': -2, 'linetype': 'BYBLOCK'})
msp.add_blockref('B', (10, 0), dxfattribs={'layer': 'WALLS', 'color': 5, 'lineweight': 50, 'linetype': 'CONTINUOUS'})
save(doc, 'block_layer_zero')
)PY";

class DrawingFidelityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        const QString out = testsupport::RunEzdxf(QString::fromUtf8(kDrawings), s_dir->path());
        for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 2) (*s_handles)[parts[0]] = parts[1];
        }
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString file(const QString& name) { return s_dir->filePath(name + QStringLiteral(".dxf")); }
    static QString keep(const QImage& image, const QString& name)
    {
        const QString png = s_dir->filePath(name + QStringLiteral(".png"));
        image.save(png);
        testsupport::KeepTestOutput(png, QStringLiteral("cad/render/") + name + QStringLiteral(".png"));
        return png;
    }

    // The drawing's 0..100 × 0..100 on 200 × 200 white pixels, kept under cad/render/.
    static QImage paint(const QString& name, double pxPerMm = 1)
    {
        auto d = cad::DxfDrawing::Load(file(name));
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            cad::PaintDrawing(p, *d, toImage(), pxPerMm);
        }
        keep(image, name);
        return image;
    }
    static QTransform toImage() { return QTransform(2, 0, 0, -2, 0, 200); }
    static QPoint pixel(double x, double y) { return toImage().map(QPointF(x, y)).toPoint(); }
    static bool dark(const QImage& image, int x, int y)
    {
        return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
    }
    // How far the ink reaches across (drawing units) through (x, y): the dark run of pixels
    // that holds the point, along the column (vertical) or the row.
    static double thickness(const QImage& image, double x, double y, bool vertical = true)
    {
        const QPoint c = pixel(x, y);
        if (!dark(image, c.x(), c.y())) return 0;
        int lo = 0, hi = 0;
        const auto at = [&](int k) { return vertical ? dark(image, c.x(), c.y() + k) : dark(image, c.x() + k, c.y()); };
        while (at(lo - 1)) --lo;
        while (at(hi + 1)) ++hi;
        return (hi - lo + 1) / 2.0;
    }
    // The bounds of the dark pixels within a part of the drawing, in drawing units.
    static QRectF inkBounds(const QImage& image, const QRectF& part = QRectF(0, 0, 100, 100))
    {
        const QRect pixels = toImage().mapRect(part).toAlignedRect() & image.rect();
        QRect r;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (qGray(image.pixel(x, y)) < 160) r |= QRect(x, y, 1, 1);
        return r.isEmpty() ? QRectF() : toImage().inverted().mapRect(QRectF(r));
    }
    static const cad::DxfRecord& nthOf(const cad::DxfDrawing& d, const char* type, int n)
    {
        for (int i : d.EntitiesOf(d.ModelSpace()))
            if (d.records[size_t(i)].isType(type) && n-- == 0) return d.records[size_t(i)];
        ADD_FAILURE() << "no " << type;
        return d.records.front();
    }

    static testsupport::TempDir* s_dir;
    static QHash<QString, QString>* s_handles;
};

testsupport::TempDir* DrawingFidelityTest::s_dir = nullptr;
QHash<QString, QString>* DrawingFidelityTest::s_handles = new QHash<QString, QString>;

TEST_F(DrawingFidelityTest, PolylinesAreDrawnAtTheirWidths)
{
    const QImage image = paint(QStringLiteral("polyline_widths"));
    // Constant width 6 the whole way.
    for (double x : {15.0, 50.0, 85.0}) EXPECT_NEAR(thickness(image, x, 90), 6, 1) << "constant at " << x;
    // Tapering from 8 to nothing: 6 a quarter of the way, 2 at three quarters.
    EXPECT_NEAR(thickness(image, 30, 70), 6, 1);
    EXPECT_NEAR(thickness(image, 70, 70), 2, 1);
    // The ring: 6 wide all round, at its first vertex (30, 30) as elsewhere, hollow inside.
    EXPECT_NEAR(thickness(image, 30, 30, false), 6, 1) << "at the first vertex";
    EXPECT_NEAR(thickness(image, 70, 30, false), 6, 1);
    EXPECT_NEAR(thickness(image, 50, 50), 6, 1);
    EXPECT_NEAR(thickness(image, 50, 10), 6, 1);
    EXPECT_FALSE(dark(image, pixel(50, 30).x(), pixel(50, 30).y()));
    EXPECT_FALSE(dark(image, pixel(50, 40).x(), pixel(50, 40).y()));

    const QImage closed = paint(QStringLiteral("polyline_widths_closed"));
    // Every outer corner of the closed square filled, the first one (20, 20) too: no notch.
    for (const QPointF& corner : {QPointF(16, 16), QPointF(84, 16), QPointF(84, 84), QPointF(16, 84)}) {
        const QPoint c = pixel(corner.x(), corner.y());
        EXPECT_TRUE(dark(closed, c.x(), c.y())) << "corner " << corner.x() << ", " << corner.y();
    }
    EXPECT_NEAR(thickness(closed, 50, 20), 10, 1);
    EXPECT_NEAR(thickness(closed, 20, 50, false), 10, 1);
    // The old-style polyline: its default widths from 4 to 12.
    EXPECT_NEAR(thickness(closed, 35, 50), 5, 1);
    EXPECT_NEAR(thickness(closed, 65, 50), 11, 1);
}

TEST_F(DrawingFidelityTest, EveryExportDrawsTheWidths)
{
    // The PDF and the PNG of the plan's export: the constant band is as thick as painted.
    auto d = cad::DxfDrawing::Load(file(QStringLiteral("polyline_widths")));
    const QRectF window(0, 0, 100, 100);
    const QString pdf = s_dir->filePath(QStringLiteral("polyline_widths.pdf"));
    cad::ExportDrawingImage(*d, cad::epPdf, pdf, 100, 80, 0, d->ModelSpace(), window);
    testsupport::KeepTestOutput(pdf, QStringLiteral("cad/render/polyline_widths.pdf"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, s_dir->filePath(QStringLiteral("widths_pdf"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage fromPdf(s_dir->filePath(QStringLiteral("widths_pdf.png")));
    const QString png = s_dir->filePath(QStringLiteral("polyline_widths_export.png"));
    cad::ExportDrawingImage(*d, cad::epPng, png, 100, 80, 0, d->ModelSpace(), window);
    testsupport::KeepTestOutput(png, QStringLiteral("cad/render/polyline_widths_export.png"));
    const QImage fromPng(png);
    for (const auto& [name, image] : {std::pair{"pdf", fromPdf}, std::pair{"png", fromPng}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(image.isNull());
        // The ink's own extent is the drawing's 100 units (the ring's and bands' edges).
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
        ASSERT_GT(right, left);
        const double perUnit = (right - left + 1) / 80.0; // the bands run from 10 to 90
        // Down the middle column: the constant band (6), the tapered one at half way (4) and
        // the ring's top and bottom (6 each).
        const int column = (left + right) / 2;
        std::vector<int> runs;
        int run = 0;
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(column, y)) < 128) {
                ++run;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
        ASSERT_EQ(runs.size(), 4u);
        EXPECT_NEAR(runs[0] / perUnit, 6, 1);
        EXPECT_NEAR(runs[1] / perUnit, 4, 1);
        EXPECT_NEAR(runs[2] / perUnit, 6, 1);
        EXPECT_NEAR(runs[3] / perUnit, 6, 1);
    }
}

TEST_F(DrawingFidelityTest, AnEntityFarBeyondAnyPlanIsLeftOutNamedAndTheRestDrawn)
{
    const struct {
        const char* name;
        bool leftOut;
    } cases[] = {{"far_1e300", true}, {"far_1e308", true}, {"far_1e14", true}, {"far_1e9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString handle = s_handles->value(QLatin1String(c.name));
        ASSERT_FALSE(handle.isEmpty());
        auto d = cad::DxfDrawing::Load(file(QLatin1String(c.name)));
        const cad::DrawingScene scene(*d);
        const cad::TDrawingBox box = scene.Extents();
        if (c.leftOut) {
            EXPECT_EQ(scene.SkippedEntities(), 1);
            EXPECT_EQ(scene.SkippedEntityNames(), QStringList{QStringLiteral("LINE ") + handle});
            EXPECT_DOUBLE_EQ(box.Right, 100);
        } else {
            EXPECT_EQ(scene.SkippedEntities(), 0);
            EXPECT_DOUBLE_EQ(box.Right, 1e9);
        }
        // The plan window: the plan on screen, the entity left out named in the status line.
        cad::TCadDrawForm window;
        cad::TResultItem result;
        window.PreparePlanWindow(1, 0, 0, file(QLatin1String(c.name)), &result);
        window.resize(700, 500);
        window.show();
        QGraphicsView* view = window.Navigator();
        cad::DrawingViewItem* item = nullptr;
        for (QGraphicsItem* i : view->scene()->items())
            if (i->type() == QGraphicsItem::UserType + 1) item = static_cast<cad::DrawingViewItem*>(i);
        ASSERT_NE(item, nullptr);
        for (int spins = 0; !item->PictureWhole() && spins < 100000; ++spins)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        keep(shot, QStringLiteral("plan_window_") + QLatin1String(c.name));
        if (c.leftOut) {
            EXPECT_TRUE(window.StatusText().contains(QStringLiteral("LINE ") + handle)) << window.StatusText().toStdString();
            // The diagonal from corner to corner: ink along the view's middle.
            const QColor background = view->backgroundBrush().color();
            int ink = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    ink += std::abs(qGray(shot.pixel(x, y)) - qGray(background.rgb())) > 60;
            EXPECT_GT(ink, std::min(shot.width(), shot.height()) / 2) << "the line from 0,0 to 100,100 is on screen";
        } else {
            EXPECT_FALSE(window.StatusText().contains(QStringLiteral("LINE"))) << window.StatusText().toStdString();
        }
    }
}

TEST_F(DrawingFidelityTest, StackedFractionsStandOverAndUnderEachOther)
{
    auto d = cad::DxfDrawing::Load(file(QStringLiteral("mtext_stacked")));
    const struct {
        int index;
        QString plain;
    } texts[] = {{1, QStringLiteral("1/2")}, {2, QStringLiteral("1/2")}, {3, QStringLiteral("1^2")}, {4, QStringLiteral("31/4")}};
    for (const auto& t : texts) {
        const cad::TextLayout layout = cad::LayoutText(*d, nthOf(*d, "MTEXT", t.index));
        EXPECT_EQ(layout.plainText(), t.plain);
    }
    const QImage image = paint(QStringLiteral("mtext_stacked"));
    // "12" as plain text: its digits side by side, a capital height of 10 high.
    const QRectF plain = inkBounds(image, QRectF(5, 80, 90, 20));
    EXPECT_NEAR(plain.height(), 10, 1.5);
    // 1/2 and 1^2: the 1 over the 2, the pair higher than a line of text, no wider than a digit.
    for (double x : {10.0, 70.0}) {
        SCOPED_TRACE(x);
        const QRectF ink = inkBounds(image, QRectF(x - 2, 40, 28, 40));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GT(ink.height(), 13);
        EXPECT_LT(ink.width(), 8);
        const QRectF upper = inkBounds(image, QRectF(x - 2, 65.1, 28, 15));
        const QRectF lower = inkBounds(image, QRectF(x - 2, 40, 28, 24.9));
        EXPECT_FALSE(upper.isEmpty());
        EXPECT_FALSE(lower.isEmpty());
    }
    // The fraction's bar across the middle of the capitals (y 65), none for the tolerance.
    const auto barAt = [&](double x0) {
        int longest = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            int run = 0;
            for (double x = x0; x < x0 + 10; x += 0.5) {
                const QPoint c = pixel(x, 65);
                run = dark(image, c.x(), c.y() + dy) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest / 2.0;
    };
    EXPECT_GT(barAt(10), 3);
    EXPECT_LT(barAt(70), 2);
    // 1#2: the 1 raised, the 2 on the line (the diagonal fraction).
    const QRectF diagonal = inkBounds(image, QRectF(38, 55, 25, 25));
    ASSERT_FALSE(diagonal.isEmpty());
    const QRectF one = inkBounds(image, QRectF(diagonal.left(), 55, 3, 25));
    const QRectF two = inkBounds(image, QRectF(diagonal.right() - 3, 55, 3, 25));
    EXPECT_GT(one.top(), two.top() + 1.5) << "the 1 stands higher than the 2";
    // 3¼: the whole number at full height, the fraction beside it.
    const QRectF mixed = inkBounds(image, QRectF(5, 0, 30, 35));
    EXPECT_GT(mixed.width(), 9);
    EXPECT_GT(mixed.height(), 13);
}

TEST_F(DrawingFidelityTest, ParagraphAlignmentLetterSpacingAndBackgroundOfMultilineTexts)
{
    // Centred and right-aligned in the column from 10 to 90; left by default.
    const QImage aligned = paint(QStringLiteral("mtext_alignment"));
    const QRectF centred = inkBounds(aligned, QRectF(0, 75, 100, 20));
    const QRectF right = inkBounds(aligned, QRectF(0, 45, 100, 20));
    const QRectF left = inkBounds(aligned, QRectF(0, 15, 100, 20));
    ASSERT_FALSE(centred.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    ASSERT_FALSE(left.isEmpty());
    EXPECT_NEAR(centred.center().x(), 50, 2);
    EXPECT_NEAR(right.right(), 90, 2);
    EXPECT_NEAR(left.left(), 10, 2);

    // Letter spacing 2: the same letters spread over about twice the width, none stretched.
    const QImage tracked = paint(QStringLiteral("mtext_tracking"));
    const QRectF normal = inkBounds(tracked, QRectF(0, 75, 100, 20));
    const QRectF wide = inkBounds(tracked, QRectF(0, 45, 100, 20));
    ASSERT_FALSE(normal.isEmpty());
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_GT(wide.width(), normal.width() * 1.6);
    EXPECT_NEAR(wide.height(), normal.height(), 1);

    // Background: yellow round the first text, the letters dark on it; the view's white
    // hides the line behind the second text but not beyond it.
    const QImage filled = paint(QStringLiteral("mtext_background"), 4);
    const QRectF letters = inkBounds(filled, QRectF(0, 60, 100, 40));
    ASSERT_FALSE(letters.isEmpty());
    const QPoint margin = pixel(letters.right() + 2, letters.center().y());
    EXPECT_EQ(filled.pixel(margin), qRgb(255, 255, 0)) << "the fill beside the letters";
    const QPoint belowLetters = pixel(letters.center().x(), letters.top() - 2);
    EXPECT_EQ(filled.pixel(belowLetters), qRgb(255, 255, 0)) << "the fill under the letters";
    EXPECT_TRUE(dark(filled, pixel(10, 30).x(), pixel(10, 30).y())) << "the line away from the text";
    EXPECT_FALSE(dark(filled, pixel(38.5, 30).x(), pixel(38.5, 30).y())) << "the line under the text's margin";
}

TEST_F(DrawingFidelityTest, ATabInAMultilineTextTakesTheSameRoomOnScreenAndInThePdf)
{
    // On screen: the letter after the tab stands where the one after four blanks stands.
    const QImage painted = paint(QStringLiteral("mtext_tab"), 2);
    const QRectF tabbed = inkBounds(painted, QRectF(0, 70, 100, 30));
    const QRectF blanks = inkBounds(painted, QRectF(0, 20, 100, 30));
    ASSERT_FALSE(tabbed.isEmpty());
    ASSERT_FALSE(blanks.isEmpty());
    EXPECT_NEAR(tabbed.left(), blanks.left(), 1);
    EXPECT_NEAR(tabbed.right(), blanks.right(), 1);

    // In the plan's PDF the same: both lines as wide as each other.
    auto d = cad::DxfDrawing::Load(file(QStringLiteral("mtext_tab")));
    const QString pdf = s_dir->filePath(QStringLiteral("mtext_tab.pdf"));
    cad::ExportDrawingImage(*d, cad::epPdf, pdf, 100, 80, 0, d->ModelSpace(), QRectF(0, 0, 100, 100));
    testsupport::KeepTestOutput(pdf, QStringLiteral("cad/render/mtext_tab.pdf"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, s_dir->filePath(QStringLiteral("mtext_tab_pdf"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage fromPdf(s_dir->filePath(QStringLiteral("mtext_tab_pdf.png")));
    ASSERT_FALSE(fromPdf.isNull());
    testsupport::KeepTestOutput(s_dir->filePath(QStringLiteral("mtext_tab_pdf.png")),
                                QStringLiteral("cad/render/mtext_tab_pdf.png"));
    // The ink of the upper and of the lower half of the page, each from its left to its right.
    const auto extent = [&](int top, int bottom) {
        int left = fromPdf.width(), right = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < fromPdf.width(); ++x)
                if (qGray(fromPdf.pixel(x, y)) < 128) left = std::min(left, x), right = std::max(right, x);
        return std::pair{left, right};
    };
    const auto [upperLeft, upperRight] = extent(0, fromPdf.height() / 2);
    const auto [lowerLeft, lowerRight] = extent(fromPdf.height() / 2, fromPdf.height());
    ASSERT_GT(upperRight, upperLeft);
    ASSERT_GT(lowerRight, lowerLeft);
    const double width = lowerRight - lowerLeft + 1;
    EXPECT_NEAR(upperLeft, lowerLeft, width * 0.05);
    EXPECT_NEAR(upperRight, lowerRight, width * 0.05);
}

TEST_F(DrawingFidelityTest, BlockEntitiesOnLayerZeroTakeTheLayerOfTheInstance)
{
    // Painted at 4 pixels a millimetre: 1.00 mm is 4 pixels, 0.50 mm 2.
    const QImage image = paint(QStringLiteral("block_layer_zero"), 4);
    const auto colourAlong = [&](double y) {
        // The darkest pixel and how many dark ones along the line; their sum of gaps.
        int ink = 0, gaps = 0;
        bool wasInk = false;
        QRgb sample = qRgb(255, 255, 255);
        for (double x = 12; x < 88; x += 0.5) {
            const QPoint c = pixel(x, y);
            const bool isInk = qGray(image.pixel(c)) < 200;
            if (isInk) {
                ++ink;
                if (qGray(image.pixel(c)) < qGray(sample)) sample = image.pixel(c);
            } else if (wasInk) {
                ++gaps;
            }
            wasInk = isInk;
        }
        return std::tuple{sample, ink, gaps};
    };
    // By layer: red, 1.00 mm and dashed, as layer WALLS the instance stands on.
    const auto [byLayer, byLayerInk, byLayerGaps] = colourAlong(60);
    EXPECT_GT(qRed(byLayer), 200);
    EXPECT_LT(qBlue(byLayer), 80);
    EXPECT_GE(byLayerGaps, 2) << "dashed";
    EXPECT_NEAR(thickness(image, 15, 60) * 2, 4, 1.1) << "1.00 mm";
    // By block: blue, 0.50 mm and continuous, as the instance itself.
    const auto [byBlock, byBlockInk, byBlockGaps] = colourAlong(20);
    EXPECT_GT(qBlue(byBlock), 200);
    EXPECT_LT(qRed(byBlock), 80);
    EXPECT_EQ(byBlockGaps, 0) << "continuous";
    EXPECT_NEAR(thickness(image, 15, 20) * 2, 2, 1.1) << "0.50 mm";
}

} // namespace
