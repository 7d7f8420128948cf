// The painter of drawings on small drawings written by another program (python3-ezdxf): every
// kind of entity a hall plan holds is drawn where a CAD program draws it, texts are aligned
// and formatted as such a program shows them, and hatch boundaries keep their curves. The
// pictures are kept under cad/render/ of the test output folder.
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingScene.h"
#include "cad/editor/DrawingText.h"
#include "cad/editor/DrawingViewItem.h"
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
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Each drawing: ezdxf's new drawing of DXF 2000 with its standard set-up, msp its model space.
const char* const kPrelude = R"PY(
import os, math
def save(doc, name):
    doc.saveas(os.path.join(sys.argv[1], name + '.dxf'))
def new():
    doc = ezdxf.new('R2000', setup=True)
    return doc, doc.modelspace()
)PY";

// A row of the table that drives the entity test. Its script is run to make a drawing, the drawing
// is painted at 2 pixels per unit, and the picture is probed at the listed points, which are in
// drawing units within 0..100. The name serves as the file name of both drawing and picture, so it
// has to be unique.
struct EntityCase {
    const char* name;
    const char* script; // makes doc and msp, saved under the name
    // Points are worked out from the geometry. For the ellipse with half axes 40 and 20 around
    // (50, 50), the point at 45 degrees of its parameter is 50 + 40 × 0.707 = 78.3 and 50 + 20 ×
    // 0.707 = 64.1.
    std::vector<QPointF> ink;   // drawing points where the entity must be drawn
    // Points that a likely mistake would hit. The cubic spline with control heights 10, 90, 90, 10
    // peaks at (10 + 270 + 270 + 10) / 8 = 70, so ink at (50, 90) would mean the control polygon
    // was drawn instead of the curve.
    std::vector<QPointF> blank; // and where it must not
    bool paperSpace = false;    // painted through the paper layout "PRINT"
};

const std::vector<EntityCase>& entityCases()
{
    // Built on the first call and shared: the suite's set-up writes the drawings from it and the
    // test probes them. Some rows depend on argument order. The grid of the block reference is 2
    // rows by 3 columns with 40 between rows and 30 between columns, which puts cells at x = 10,
    // 40, 70 and y = 10, 50. The third and fourth corners of the solid come in DXF's crossed
    // order, yet the shape filled is a square.
    static const std::vector<EntityCase> cases = {
        {"ellipse", "msp.add_ellipse((50, 50), major_axis=(40, 0), ratio=0.5)",
         {{90, 50}, {10, 50}, {50, 70}, {50, 30}, {78.3, 64.1}},
         {{50, 50}, {72, 72}, {50, 80}}},
        {"elliptic_arc", "msp.add_ellipse((50, 50), major_axis=(40, 0), ratio=0.5, start_param=0, end_param=math.pi)",
         {{50, 70}, {90, 50}, {10, 50}},
         {{50, 30}, {50, 50}}},
        {"spline_control_points", "msp.add_open_spline([(10, 10), (30, 90), (70, 90), (90, 10)], degree=3)",
         {{50, 70}, {10, 10}, {90, 10}},
         {{50, 90}, {50, 40}, {30, 90}}},
        {"spline_fit_points", "msp.add_spline(fit_points=[(10, 50), (50, 90), (90, 50)])",
         {{50, 90}, {10, 50}, {90, 50}},
         {{50, 50}, {50, 97}}},
        {"dimension",
         "dim = msp.add_linear_dim(base=(50, 80), p1=(20, 50), p2=(80, 50), dimstyle='EZDXF',\n"
         "                         override={'dimtxt': 5, 'dimasz': 4})\n"
         "dim.render()",
         {{30, 80}, {70, 80}, {20, 70}, {80, 70}, {50, 83}, {20, 80}},
         {{50, 20}, {50, 60}}},
        {"solid", "msp.add_solid([(20, 20), (80, 20), (20, 80), (80, 80)])",
         {{50, 50}, {25, 25}, {75, 75}},
         {{90, 90}, {10, 50}}},
        {"trace", "msp.add_trace([(20, 20), (80, 20), (20, 60), (80, 60)])",
         {{50, 40}, {25, 25}},
         {{50, 75}}},
        {"3dface", "msp.add_3dface([(20, 20), (80, 20), (80, 80), (20, 80)])",
         {{50, 20}, {80, 50}, {50, 80}, {20, 50}},
         {{50, 50}}},
        {"leader", "msp.add_leader([(20, 20), (50, 50), (80, 50)], override={'dimasz': 6})",
         {{35, 35}, {65, 50}, {23, 21.5}, {21.5, 23}},
         {{50, 20}, {65, 60}}},
        {"point", "msp.add_point((50, 50))",
         {{50, 50}},
         {{55, 55}, {45, 50}}},
        {"minsert",
         "b = doc.blocks.new('CELL')\n"
         "b.add_lwpolyline([(0, 0), (10, 0), (10, 10), (0, 10)], close=True)\n"
         "msp.add_blockref('CELL', (10, 10)).grid(size=(2, 3), spacing=(40, 30))",
         {{15, 10}, {45, 10}, {75, 10}, {15, 50}, {45, 50}, {75, 50}, {80, 55}},
         {{30, 30}, {60, 30}, {15, 15}}},
        {"hatch_arc_edges",
         "h = msp.add_hatch(color=7)\n"
         "ep = h.paths.add_edge_path()\n"
         "ep.add_line((20, 50), (80, 50))\n"
         "ep.add_arc((50, 50), 30, 0, 180)",
         {{50, 77}, {25, 60}, {75, 60}, {50, 55}},
         {{50, 45}, {22, 78}, {78, 78}}},
        {"hatch_clockwise_arc_edge",
         "h = msp.add_hatch(color=7)\n"
         "ep = h.paths.add_edge_path()\n"
         "ep.add_line((50, 50), (50, 80))\n"
         "ep.add_arc((50, 50), 30, 0, 90, ccw=False)\n"
         "ep.add_line((80, 50), (50, 50))",
         {{70, 70}, {55, 77}, {77, 55}},
         {{40, 60}, {78, 78}}},
        {"hatch_ellipse_edge",
         "h = msp.add_hatch(color=7)\n"
         "ep = h.paths.add_edge_path()\n"
         "ep.add_ellipse((50, 50), (40, 0), 0.5, 0, 360)",
         {{50, 50}, {85, 50}, {50, 67}},
         {{50, 75}, {85, 65}}},
        {"hatch_spline_edge",
         "h = msp.add_hatch(color=7)\n"
         "ep = h.paths.add_edge_path()\n"
         "ep.add_spline(control_points=[(10, 50), (30, 90), (70, 90), (90, 50)], degree=3)\n"
         "ep.add_line((90, 50), (10, 50))",
         {{50, 75}, {50, 55}, {30, 65}},
         {{50, 85}, {50, 45}}},
        {"hatch_pattern_in_circle",
         "h = msp.add_hatch(color=7)\n"
         "h.set_pattern_fill('ANSI31', scale=0.5)\n"
         "ep = h.paths.add_edge_path()\n"
         "ep.add_arc((50, 50), 30, 0, 360)",
         {},
         {{24, 24}, {76, 76}, {24, 76}, {76, 24}}},
        {"ellipse_in_viewport",
         "msp.add_ellipse((50, 50), major_axis=(40, 0), ratio=0.5)\n"
         "psp = doc.layouts.new('PRINT')\n"
         "psp.page_setup(size=(200, 200), margins=(0, 0, 0, 0), units='mm')\n"
         "psp.add_viewport(center=(100, 100), size=(200, 200), view_center_point=(50, 50), view_height=100)",
         {{90, 50}, {50, 70}},
         {{50, 50}},
         true},
    };
    return cases;
}

// The drawings are written once for the suite by ezdxf and then only read. A test either paints
// one into a 200 × 200 picture and measures its ink, or loads it and looks at the text layout
// directly. The static helpers share one scale, set by toImage(), so points and bounds can be
// given in drawing units.
class DrawingRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new testsupport::TempDir;
        // The prelude imports os and math only; sys and ezdxf are used by it without an import, so
        // RunEzdxf has to provide them.
        QString script = QString::fromUtf8(kPrelude);
        // Each snippet starts with new(), which keeps entities of one case out of the next. All of
        // them form a single script, so a snippet that raises also stops the drawings after it
        // from being saved.
        for (const EntityCase& c : entityCases())
            script += QStringLiteral("doc, msp = new()\n") + QString::fromUtf8(c.script) + QStringLiteral("\nsave(doc, '") +
                      QLatin1String(c.name) + QStringLiteral("')\n");
        // This is a raw C++ string, so the doubled backslashes reach Python as they stand and
        // Python halves them: '\\H2x;' arrives in the drawing as \H2x;. A single backslash before
        // U would be an invalid Python escape and break the whole script.
        script += QString::fromUtf8(R"PY(
doc, msp = new()
msp.add_text('14', dxfattribs={'height': 10}).set_pos((50, 50), align='MIDDLE_CENTER')
save(doc, 'text_middle_center')
doc, msp = new()
msp.add_text('14', dxfattribs={'height': 10}).set_pos((90, 20), align='RIGHT')
save(doc, 'text_right')
doc, msp = new()
msp.add_text('СТЕНД', dxfattribs={'height': 10}).set_pos((10, 40), (90, 40), align='FIT')
save(doc, 'text_fit')
doc, msp = new()
msp.add_mtext('Стенд', dxfattribs={'char_height': 10, 'attachment_point': 5, 'insert': (50, 50)})
save(doc, 'mtext_middle_center')
doc, msp = new()
msp.add_mtext('Стенд', dxfattribs={'char_height': 10, 'attachment_point': 9, 'insert': (90, 10)})
save(doc, 'mtext_bottom_right')
doc, msp = new()
msp.add_mtext('{\\fArial|b1|i0|c204|p34;Стенд 14}', dxfattribs={'char_height': 10, 'insert': (10, 60)})
save(doc, 'mtext_codes')
doc, msp = new()
msp.add_mtext('Стенд 14', dxfattribs={'char_height': 10, 'insert': (10, 60)})
save(doc, 'mtext_plain')
doc, msp = new()
msp.add_mtext('один два три чотири пʼять', dxfattribs={'char_height': 5, 'width': 30, 'insert': (10, 90)})
save(doc, 'mtext_wrapped')
doc, msp = new()
msp.add_mtext('%%c50 %%d %%p \\U+0416 A\\PB {\\H2x;C} {\\C1;D}', dxfattribs={'char_height': 5, 'insert': (10, 90)})
save(doc, 'mtext_specials')
doc, msp = new()
doc.styles.new('WIDE', dxfattribs={'font': 'arial.ttf', 'width': 2.0, 'oblique': 30})
msp.add_text('ABC', dxfattribs={'height': 10, 'style': 'WIDE', 'insert': (10, 40)})
msp.add_mtext('ABC', dxfattribs={'char_height': 10, 'style': 'WIDE', 'insert': (10, 90)})
save(doc, 'text_style_width')
doc, msp = new()
msp.add_text('ABC', dxfattribs={'height': 10, 'insert': (10, 40)})
save(doc, 'text_standard')
)PY");
        testsupport::RunEzdxf(script, s_dir->path());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString file(const QString& name) { return s_dir->filePath(name + QStringLiteral(".dxf")); }

    // The drawing's 0..100 × 0..100 on 200 × 200 white pixels (model space, or the paper
    // layout "PRINT" with its viewports); kept under cad/render/.
    static QImage paint(const QString& name, bool paperSpace = false)
    {
        // Loaded afresh on each call, so a picture never depends on what an earlier test did to
        // the drawing.
        auto d = cad::DxfDrawing::Load(file(name));
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // image is saved.
            QPainter p(&image);
            if (paperSpace) {
                // The layout gives the same scale as model space: its 200 × 200 page maps one to
                // one onto the pixels, and its viewport shows 100 drawing units over a height of
                // 200. That is again 2 pixels per unit, so toImage() holds for both branches.
                cad::PaintDrawingFitted(p, *d, layoutBlock(*d, QStringLiteral("PRINT")), QRectF(0, 0, 200, 200), 4,
                                        QRectF(0, 0, 200, 200));
            } else {
                cad::PaintDrawing(p, *d, toImage(), 4);
            }
        }
        const QString png = s_dir->filePath(name + QStringLiteral(".png"));
        image.save(png);
        testsupport::KeepTestOutput(png, QStringLiteral("cad/render/") + name + QStringLiteral(".png"));
        return image;
    }
    // The block record of a paper layout: the 330 after its AcDbLayout marker.
    static QByteArray layoutBlock(const cad::DxfDrawing& d, const QString& name)
    {
        const cad::DxfRecord& layout = d.records[size_t(d.FindLayout(name))];
        // The search for 330 starts at the marker because a layout record has an earlier 330 as
        // well, the handle of its owner.
        int marker = 0;
        while (marker < int(layout.groups.size()) && layout.groups[size_t(marker)].value != "AcDbLayout") ++marker;
        return layout.groups[size_t(layout.indexOf(330, marker))].value.trimmed();
    }
    // Two pixels per unit with y turned over, since drawings count y upwards and images downwards:
    // (50, 70) becomes x = 100, y = 200 - 140 = 60.
    static QTransform toImage() { return QTransform(2, 0, 0, -2, 0, 200); }
    // The reach is in pixels, not drawing units: 2 searches a square of 5 × 5 pixels, one unit to
    // each side. Pixels outside the image are skipped, so points on the border can be asked for.
    // The limit of 200 lets a pale, antialiased line count as ink.
    static bool inkNear(const QImage& image, const QPointF& drawingPoint, int reach)
    {
        const QPoint c = toImage().map(drawingPoint).toPoint();
        for (int y = c.y() - reach; y <= c.y() + reach; ++y)
            for (int x = c.x() - reach; x <= c.x() + reach; ++x)
                if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 200) return true;
        return false;
    }
    // The bounds of the dark pixels, in drawing units.
    static QRectF inkBounds(const QImage& image)
    {
        // Starts as a null rectangle, which the first dark pixel replaces. A blank picture leaves
        // it empty, and callers that assert on isEmpty() rely on that.
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160) r |= QRect(x, y, 1, 1);
        // Mapping back turns y over again and mapRect() normalises the result, so top() of the
        // returned rectangle is the lowest ink in the drawing and bottom() the highest.
        return toImage().inverted().mapRect(QRectF(r));
    }
    // The reference points into d, so the drawing has to outlive it. When no such entity exists
    // the test is marked failed and the first record is returned, just to have something valid to
    // refer to.
    static const cad::DxfRecord& firstOf(const cad::DxfDrawing& d, const char* type)
    {
        for (int i : d.EntitiesOf(d.ModelSpace()))
            if (d.records[size_t(i)].isType(type)) return d.records[size_t(i)];
        ADD_FAILURE() << "no " << type;
        return d.records.front();
    }

    static testsupport::TempDir* s_dir;
};

testsupport::TempDir* DrawingRendererTest::s_dir = nullptr;

TEST_F(DrawingRendererTest, EveryKindOfEntityIsDrawnWhereACadProgramDrawsIt)
{
    for (const EntityCase& c : entityCases()) {
        SCOPED_TRACE(c.name);
        const QImage image = paint(QLatin1String(c.name), c.paperSpace);
        // Ink may be up to 2 pixels off, which allows for rounding and line width, while a blank
        // point needs its 3 × 3 pixels free. Blank points therefore have to keep more than half a
        // unit from a line.
        for (const QPointF& p : c.ink) EXPECT_TRUE(inkNear(image, p, 2)) << "ink at " << p.x() << ", " << p.y();
        for (const QPointF& p : c.blank) EXPECT_FALSE(inkNear(image, p, 1)) << "blank at " << p.x() << ", " << p.y();
    }
    // The pattern of a round hatch fills the circle, not its square.
    const QImage pattern = paint(QStringLiteral("hatch_pattern_in_circle"));
    // Where the hatch lines fall is not fixed by the table, so ink is counted instead of probed.
    // Pixels 80..119 are the units 40 to 60 in the middle of the circle, and more than 100 of
    // those 1600 pixels have to be dark.
    int inside = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 80; x < 120; ++x) inside += qGray(pattern.pixel(x, y)) < 200;
    EXPECT_GT(inside, 100);
}

TEST_F(DrawingRendererTest, TheWholePlansZoneKeepsTheLinesOnItsEdges)
{
    // The square outline of 20..80 put out with its own extents as the zone, as the plan
    // window exports the whole plan: painted through the window, through a page of its own
    // with a viewport fitted to the zone, and written as PDF. All four sides are on each.
    auto d = cad::DxfDrawing::Load(file(QStringLiteral("3dface")));
    cad::TDrawingBox zone;
    zone.Extend(20, 20);
    zone.Extend(80, 80);
    // The name goes in as "Model" and is used after the call as the name of the prepared page, so
    // layoutBlock() below depends on this call having succeeded.
    QString page = QStringLiteral("Model");
    ASSERT_TRUE(cad::PrepareExportLayout(*d, zone, page, 100, 100));
    const QRectF window(20, 20, 60, 60);
    // The outermost ink on the middle row and column: the square's four sides, all drawn
    // alike, none cut along its middle by the zone's edge (paler than the others).
    const auto expectFourSides = [](const QImage& image) {
        // Scanning the middle row and column crosses each side well away from the corners. The
        // starting values stand for no ink: right and bottom stay at -1 on a blank picture and the
        // asserts below catch it.
        const int midX = image.width() / 2, midY = image.height() / 2;
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        // The limit is looser here than in inkNear(), so that a side made pale by clipping is
        // still found and its shade can be compared further down.
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, midY)) < 220) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(midX, y)) < 220) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // A fatal assert leaves only this lambda, so the remaining pictures are still checked.
        ASSERT_GE(right, 0);
        ASSERT_GE(bottom, 0);
        EXPECT_GT(right - left, image.width() / 2) << left << ".." << right;
        EXPECT_GT(bottom - top, image.height() / 2) << top << ".." << bottom;
        EXPECT_NEAR(right - left, bottom - top, 4) << "a square";
        // Takes the darkest of five pixels across a side, because the outermost ink is often just
        // its antialiased rim. For the left and right sides the step is horizontal, for top and
        // bottom vertical.
        const auto darkest = [&](int x0, int y0, bool across) {
            int g = 255;
            for (int i = -2; i <= 2; ++i) {
                const int x = across ? x0 + i : x0, y = across ? y0 : y0 + i;
                if (image.rect().contains(x, y)) g = std::min(g, qGray(image.pixel(x, y)));
            }
            return g;
        };
        // The sides are compared with one another, not with a fixed shade. Three sides at grey 0
        // and a fourth at 128 give a spread of 128 and fail, while four equally grey sides pass.
        const int sides[] = {darkest(left, midY, true), darkest(right, midY, true), darkest(midX, top, false),
                             darkest(midX, bottom, false)};
        EXPECT_LT(*std::max_element(std::begin(sides), std::end(sides)) - *std::min_element(std::begin(sides), std::end(sides)),
                  40)
            << "left " << sides[0] << ", right " << sides[1] << ", top " << sides[2] << ", bottom " << sides[3];
    };
    // Plotted as the plan window puts a page out: lines of the null-line width.
    const cad::RenderOptionsScope plotting({0, true, 0.25});
    // Model space needs the window to choose the zone. The page gets an empty one, because its
    // viewport already shows the zone.
    const struct {
        const char* name;
        QByteArray blockRecord;
        QRectF window;
    } painted[] = {
        {"zone_window", d->ModelSpace(), window},
        {"zone_page", layoutBlock(*d, page), QRectF()},
    };
    for (const auto& c : painted) {
        SCOPED_TRACE(c.name);
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            cad::PaintDrawingFitted(p, *d, c.blockRecord, QRectF(0, 0, 200, 200), 4, c.window);
        }
        const QString png = s_dir->filePath(QLatin1String(c.name) + QStringLiteral(".png"));
        image.save(png);
        testsupport::KeepTestOutput(png, QStringLiteral("cad/render/") + QLatin1String(c.name) + QStringLiteral(".png"));
        expectFourSides(image);
    }
    const QString pdf = s_dir->filePath(QStringLiteral("zone.pdf"));
    cad::ExportDrawingImage(*d, cad::epPdf, pdf, 100, 80, 0.25, d->ModelSpace(), window);
    testsupport::KeepTestOutput(pdf, QStringLiteral("cad/render/zone.pdf"));
    QProcess render;
    // With -singlefile, pdftoppm adds the extension but no page number, which is why the picture
    // can be opened as zone_pdf.png below.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                              QStringLiteral("-singlefile"), pdf, s_dir->filePath(QStringLiteral("zone_pdf"))});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage pdfPage(s_dir->filePath(QStringLiteral("zone_pdf.png")));
    // Only the end of the program is waited for above, so a conversion that failed shows up here
    // as a picture that doesn't load.
    ASSERT_FALSE(pdfPage.isNull());
    SCOPED_TRACE("zone.pdf");
    expectFourSides(pdfPage);
}

// An accent over a capital (Й, Ї, Ё) rises above the capital height a text is set by: the
// text's bounds hold it, so the whole plan's picture, made to its extents, does not cut it.
TEST_F(DrawingRendererTest, AnAccentOverACapitalIsInsideItsTextsBoundsAndThePlansPicture)
{
    // The path handed to the script is the drawing itself, unlike in the suite's script, where it
    // is a folder. DXF 2000 stores text in the drawing's code page, hence cp1251 for the Cyrillic
    // letters. One arg() call fills both places of %1, so the single-line and the multiline text
    // read the same.
    const auto write = [](const QString& name, const char* text) {
        const QString path = s_dir->filePath(name + QStringLiteral(".dxf"));
        testsupport::RunEzdxf(QStringLiteral("doc = ezdxf.new('R2000', setup=True)\n"
                                             "doc.encoding = 'cp1251'\n"
                                             "msp = doc.modelspace()\n"
                                             "msp.add_text('%1', dxfattribs={'height': 100, 'insert': (0, 0)})\n"
                                             "msp.add_mtext('%1', dxfattribs={'char_height': 100, 'insert': (0, -300)})\n"
                                             "doc.saveas(sys.argv[1])\n")
                                  .arg(QString::fromUtf8(text)),
                              path);
        return cad::DxfDrawing::Load(path);
    };
    const auto plain = write(QStringLiteral("capitals"), "НІЕ");
    const auto accented = write(QStringLiteral("accents"), "ЙЇЁ");
    const cad::TDrawingBox plainBox = cad::DrawingScene(*plain).Extents();
    const cad::TDrawingBox accentBox = cad::DrawingScene(*accented).Extents();
    ASSERT_FALSE(plainBox.IsEmpty());
    ASSERT_FALSE(accentBox.IsEmpty());
    // The single-line text stands on y = 0 and is 100 high, so it decides the top of the box; the
    // multiline text is inserted 300 lower and doesn't affect it.
    EXPECT_NEAR(plainBox.Top, 100, 5) << "capitals reach their height";
    EXPECT_GT(accentBox.Top, plainBox.Top + 10) << "the accents above them";

    // The whole plan as a picture: the accents in it, none cut by its top edge.
    const QString png = s_dir->filePath(QStringLiteral("accents.png"));
    cad::ExportDrawingImage(*accented, cad::epPng, png, 50, 80, 0);
    testsupport::KeepTestOutput(png, QStringLiteral("cad/render/accents.png"));
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    const auto inkIn = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) return true;
        return false;
    };
    // Rows are counted from the top of the picture. At least one blank row has to come first,
    // which shows that the accents were not cut, and no more than 12, which shows that the picture
    // is made to the text's extents.
    int firstInkRow = 0;
    while (firstInkRow < image.height() && !inkIn(firstInkRow)) ++firstInkRow;
    EXPECT_GE(firstInkRow, 1) << "nothing drawn on the picture's edge";
    EXPECT_LE(firstInkRow, 12) << "the accents at the top of the picture";
    // The accents stand apart over their capitals: a blank row, then the capitals close below
    // (a tenth of the picture; the next line of text is much further).
    int gap = firstInkRow;
    while (gap < image.height() && inkIn(gap)) ++gap;
    // The first band of ink ends at gap and the next one starts here. Had the accents been lost,
    // the first band would be the capitals and the next the multiline text far below, well over a
    // tenth of the height away.
    int capitals = gap;
    while (capitals < image.height() && !inkIn(capitals)) ++capitals;
    EXPECT_LT(capitals - firstInkRow, image.height() / 10)
        << "accents " << firstInkRow << ".." << gap << ", capitals from " << capitals << " of " << image.height();
}

TEST_F(DrawingRendererTest, TextsStandWhereTheirAlignmentAndAttachmentPutThem)
{
    const struct {
        const char* name;
        QPointF centre; // of the ink, in drawing units
    } cases[] = {
        {"text_middle_center", {50, 50}},
        {"mtext_middle_center", {50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF ink = inkBounds(paint(QLatin1String(c.name)));
        ASSERT_FALSE(ink.isEmpty());
        // The ink is compared, not the text's box, so 2.5 units are allowed, a quarter of the text
        // height, for the space a font leaves around its glyphs.
        EXPECT_NEAR(ink.center().x(), c.centre.x(), 2.5);
        EXPECT_NEAR(ink.center().y(), c.centre.y(), 2.5);
    }
    // Right-aligned: ends at its alignment point; bottom right: ends there and stands on it.
    const QRectF right = inkBounds(paint(QStringLiteral("text_right")));
    EXPECT_NEAR(right.right(), 90, 2);
    // Guards against a stray mark at the alignment point passing as the text: the ink has to reach
    // back from about 90 to below 85.
    EXPECT_LT(right.left(), 85);
    const QRectF bottomRight = inkBounds(paint(QStringLiteral("mtext_bottom_right")));
    EXPECT_NEAR(bottomRight.right(), 90, 2);
    // top() is the lower edge here, as inkBounds() returns drawing units. The text is attached at
    // y = 10, so its lowest ink has to lie between 9 and 14.
    EXPECT_GT(bottomRight.top(), 9) << "stands on its point";
    EXPECT_LT(bottomRight.top(), 14);
    // Fitted: from the first point to the second.
    const QRectF fit = inkBounds(paint(QStringLiteral("text_fit")));
    // The two points are 80 units apart, and the word has to be stretched or squeezed to span them
    // whatever its natural width.
    EXPECT_NEAR(fit.left(), 10, 2);
    EXPECT_NEAR(fit.right(), 90, 2);
}

TEST_F(DrawingRendererTest, MultilineTextCodesAreInterpretedNotPainted)
{
    auto coded = cad::DxfDrawing::Load(file(QStringLiteral("mtext_codes")));
    // The layout is examined before anything is painted, which separates a misread code from a
    // painting mistake.
    const cad::TextLayout layout = cad::LayoutText(*coded, firstOf(*coded, "MTEXT"));
    EXPECT_EQ(layout.plainText(), QStringLiteral("Стенд 14"));
    ASSERT_FALSE(layout.runs.empty());
    // In the font code b1 switches bold on and i0 leaves italic off. Arial is expected to come out
    // as Liberation Sans, so these checks depend on the renderer's font substitution.
    EXPECT_TRUE(layout.runs.front().bold);
    EXPECT_FALSE(layout.runs.front().italic);
    EXPECT_EQ(layout.runs.front().family, QStringLiteral("Liberation Sans"));
    // The picture: the plain text's width (a bold face a little wider), not the codes'.
    const QRectF codedInk = inkBounds(paint(QStringLiteral("mtext_codes")));
    const QRectF plainInk = inkBounds(paint(QStringLiteral("mtext_plain")));
    // Painted literally, the font code would add 23 characters to the 8 of the text and make the
    // line several times wider, far beyond the 1.3 allowed for the bold face.
    EXPECT_GT(codedInk.width(), plainInk.width() * 0.9);
    EXPECT_LT(codedInk.width(), plainInk.width() * 1.3);

    auto specials = cad::DxfDrawing::Load(file(QStringLiteral("mtext_specials")));
    const cad::TextLayout special = cad::LayoutText(*specials, firstOf(*specials, "MTEXT"));
    // Traced through: %%c, %%d and %%p become Ø, ° and ±, \U+0416 becomes Ж, \P starts a new line,
    // and the braces disappear with the switches inside them.
    EXPECT_EQ(special.plainText(), QStringLiteral("Ø50 ° ± Ж A\nB C D"));
    bool doubled = false, red = false;
    for (const cad::TextRun& r : special.runs) {
        // The character height is 5, so 2x has to give 10. The run's text must be exactly C, which
        // also shows that the braces end the switch before the next letter.
        doubled = doubled || (r.text == QLatin1String("C") && std::abs(r.height - 10) < 1e-9);
        red = red || (r.text == QLatin1String("D") && r.colorKind == 1 && r.aci == 1);
    }
    EXPECT_TRUE(doubled) << "\\H2x; doubles the height";
    EXPECT_TRUE(red) << "\\C1; is red";

    // Wrapped at its reference width of 30: several lines, none wider than it.
    auto wrapped = cad::DxfDrawing::Load(file(QStringLiteral("mtext_wrapped")));
    // Two line breaks mean at least three lines. The limit of 32 below is the width of 30 with
    // some room for rounding and antialiasing.
    EXPECT_GE(cad::LayoutText(*wrapped, firstOf(*wrapped, "MTEXT")).plainText().count(QLatin1Char('\n')), 2);
    const QRectF wrappedInk = inkBounds(paint(QStringLiteral("mtext_wrapped")));
    EXPECT_LE(wrappedInk.width(), 32);
    EXPECT_GT(wrappedInk.height(), 12);
}

TEST_F(DrawingRendererTest, TheTextStylesWidthFactorAndObliqueAngleAreApplied)
{
    auto d = cad::DxfDrawing::Load(file(QStringLiteral("text_style_width")));
    // Both kinds of text take the factor and the angle from the style WIDE, since neither sets its
    // own in the script.
    for (const char* type : {"TEXT", "MTEXT"}) {
        SCOPED_TRACE(type);
        const cad::TextLayout layout = cad::LayoutText(*d, firstOf(*d, type));
        ASSERT_FALSE(layout.runs.empty());
        EXPECT_DOUBLE_EQ(layout.runs.front().widthFactor, 2.0);
        EXPECT_DOUBLE_EQ(layout.runs.front().oblique, 30.0);
    }
    const QRectF wide = inkBounds(paint(QStringLiteral("text_style_width")));
    const QRectF standard = inkBounds(paint(QStringLiteral("text_standard")));
    // The ratio is not exactly 2, because the two styles may use different fonts and the slant
    // adds some width of its own; 1.7 still can't be reached by the slant of one short word alone.
    EXPECT_GT(wide.width(), standard.width() * 1.7);
}

TEST(DrawingTextTest, SingleLineCodesBecomeCharactersAndSwitches)
{
    // The run of five percent signs is read from the left: three make one literal %, and the
    // remaining two open the underline switch with the u. The second %%u closes it, and %%065 is
    // the character with code 65, A.
    const std::vector<cad::PlainRun> runs = cad::ExpandTextCodes(QStringLiteral("%%c20 %%d%%p1 %%%%%uуп%%u %%065"));
    QString all;
    for (const cad::PlainRun& r : runs) all += r.text;
    EXPECT_EQ(all, QStringLiteral("Ø20 °±1 %уп A"));
    bool underlined = false;
    // The underlined run has to hold just these two letters, so an underline that went on past its
    // closing code would fail.
    for (const cad::PlainRun& r : runs) underlined = underlined || (r.underline && r.text == QStringLiteral("уп"));
    EXPECT_TRUE(underlined);
}

TEST(DrawingSceneTest, AnEntityWhoseCoordinatesAreNoNumbersIsLeftOutAndTheRestDrawn)
{
    // Made in the program (a file with such a coordinate is refused when read).
    auto d = cad::DxfDrawing::CreateNew();
    cad::EntityFormat f;
    f.layer = QStringLiteral("0");
    d->AddEntity(cad::CreateLine(*d, 0, 0, 100, 100, 1, f), d->ModelSpace());
    cad::DxfRecord broken = cad::CreateLine(*d, 0, 100, 100, 0, 1, f);
    // Group 21 is the y of the line's end. It is set as raw text because the line itself is made
    // from valid numbers.
    broken.setRaw(21, "nan");
    d->AddEntity(broken, d->ModelSpace());
    const cad::DrawingScene scene(*d);
    EXPECT_EQ(scene.SkippedEntities(), 1);
    const cad::TDrawingBox box = scene.Extents();
    EXPECT_EQ(box.Left, 0);
    EXPECT_EQ(box.Right, 100);
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    scene.Paint(p, QTransform(2, 0, 0, -2, 0, 200), 4, QByteArray(), qRgb(0, 0, 0));
    // Ended explicitly, as the painter is still in scope while the pixels are read below.
    p.end();
    int good = 0;
    // The two lines would cross at (50, 50), pixel (100, 100), where the good one must show. Pixel
    // (20, 20) is the point (10, 90), which lies only on the broken line, so it has to stay white.
    for (int y = 98; y <= 102; ++y)
        for (int x = 98; x <= 102; ++x) good += qGray(image.pixel(x, y)) < 200;
    EXPECT_GT(good, 0) << "the good line is drawn";
    EXPECT_EQ(image.pixel(20, 20), qRgb(255, 255, 255)) << "the broken line is not drawn";
}

TEST(DrawingSceneTest, ThePlanWindowPaintsALargePlanInStepsToTheSamePicture)
{
    testsupport::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("many.dxf"));
    {
        auto d = cad::DxfDrawing::CreateNew();
        std::vector<cad::DxfRecord> lines;
        // Makes 100 rows of 200 small triangles, 10 units apart: number 201 stands at x = 10, y =
        // 10. The count is large so that painting is spread over several steps.
        for (int i = 0; i < 20000; ++i) {
            const double x = (i % 200) * 10.0, y = (i / 200) * 10.0;
            cad::DxfRecord e{QByteArray("LWPOLYLINE")};
            e.add(100, "AcDbEntity");
            e.add(8, "0");
            e.add(100, "AcDbPolyline");
            // The vertex count has to match the three pairs written below; flag 1 in group 70
            // closes the outline, so the first corner is not repeated.
            e.add(90, "3");
            e.add(70, "1");
            for (auto [dx, dy] : {std::pair{0.0, 0.0}, {8.0, 0.0}, {4.0, 8.0}}) {
                e.addNumber(10, x + dx);
                e.addNumber(20, y + dy);
            }
            lines.push_back(std::move(e));
        }
        d->AddEntities(std::move(lines), d->ModelSpace());
        d->Save(file);
    }
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, file, &result);
    window.resize(900, 700);
    window.show();
    QGraphicsView* view = window.Navigator();
    cad::DrawingViewItem* item = nullptr;
    // The cast relies on this type number belonging to DrawingViewItem alone in the scene. Other
    // items are passed over, and the assert below catches a scene without one.
    for (QGraphicsItem* i : view->scene()->items())
        if (i->type() == QGraphicsItem::UserType + 1) item = static_cast<cad::DrawingViewItem*>(i);
    ASSERT_NE(item, nullptr);
    // Moved by the user while the picture is drawn: the window answers between the steps.
    for (int round = 0; round < 3; ++round) {
        // repaint() draws at once, then the scroll shifts the view while the picture may still be
        // in progress, and processEvents() lets pending steps run. Parts already painted have to
        // end up in the right place after three such shifts.
        view->viewport()->repaint();
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 7);
        QCoreApplication::processEvents();
    }
    // The steps need the event loop, so it is turned by hand until the picture is whole. The bound
    // on the turns makes a picture that never finishes fail at the assert instead of hanging the
    // test.
    for (int spins = 0; !item->PictureWhole() && spins < 100000; ++spins)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(item->PictureWhole());
    const QImage onScreen = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same view drawn at once, as a print of the view is.
    QImage atOnce(onScreen.size(), QImage::Format_RGB32);
    atOnce.fill(Qt::black);
    {
        QPainter p(&atOnce);
        // The target has the size of the grabbed picture and the source is the visible part of the
        // view, so the two can be compared pixel by pixel.
        view->render(&p, QRectF(QPointF(0, 0), QSizeF(atOnce.size())), view->viewport()->rect());
    }
    testsupport::KeepTestOutput([&] {
        const QString png = dir.filePath(QStringLiteral("steps.png"));
        onScreen.save(png);
        return png;
    }(), QStringLiteral("cad/render/plan_window_in_steps.png"));
    int ink = 0, differ = 0;
    for (int y = 0; y < onScreen.height(); ++y)
        for (int x = 0; x < onScreen.width(); ++x) {
            // The plan window is dark, so light pixels are the ink. For a view of 800 × 600 more
            // than 24000 of them are needed, which keeps two empty pictures from passing as equal,
            // and fewer than 4800 may differ by over 60 levels of grey.
            ink += qGray(onScreen.pixel(x, y)) > 100;
            differ += std::abs(qGray(onScreen.pixel(x, y)) - qGray(atOnce.pixel(x, y))) > 60;
        }
    EXPECT_GT(ink, onScreen.width() * onScreen.height() / 20);
    EXPECT_LT(differ, onScreen.width() * onScreen.height() / 100);
}

} // namespace
