// Reading and writing a plan of 100 000 entities through the drawing model, against the same
// file split into group pairs by a bare reader and those pairs written back raw, in one run;
// and painting the plan window's view of a plan of 100 000 polylines into an image, against
// QPainter drawing the same polylines into an image of the same size.
#include "BenchSupport.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingRenderer.h"
#include "platform/cad/DxfDrawing.h"

#include <QApplication>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QTemporaryDir>

#include <QByteArray>
#include <cstring>
#include <vector>

namespace {

// Both plans have this size, and the benchmark names say "100k": change them together.
constexpr int kEntities = 100000;

// A plan: the empty drawing with 100 000 lines, circles, texts and light polylines.
const QByteArray& planBytes()
{
    // Made once, at the first call. The benchmarks fetch it before their timed loops, so the
    // making is never measured.
    static const QByteArray bytes = [] {
        auto d = cad::DxfDrawing::CreateNew();
        const QByteArray model = d->ModelSpace();
        for (int i = 0; i < kEntities; ++i) {
            // A grid of 300 columns at a step of 100: entity 301 stands at x 100, y 100.
            const double x = (i % 300) * 100.0, y = (i / 300) * 100.0;
            cad::DxfRecord e;
            // The four kinds take turns, 25 000 of each.
            switch (i % 4) {
            case 0:
                e = cad::DxfRecord(QByteArray("LINE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbLine");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(11, x + 90);
                e.addNumber(21, y + 90);
                e.addNumber(31, 0);
                break;
            case 1:
                e = cad::DxfRecord(QByteArray("CIRCLE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbCircle");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(40, 45);
                break;
            case 2:
                e = cad::DxfRecord(QByteArray("TEXT"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbText");
                e.addNumber(10, x);
                e.addNumber(20, y);
                e.addNumber(30, 0);
                e.addNumber(40, 20);
                e.add(1, d->Encode(QStringLiteral("Стенд № %1").arg(i)));
                // The DXF format has the AcDbText mark twice in a TEXT entity, before and after
                // the text's own groups.
                e.add(100, "AcDbText");
                break;
            default:
                e = cad::DxfRecord(QByteArray("LWPOLYLINE"));
                e.add(100, "AcDbEntity");
                e.add(8, "0");
                e.add(100, "AcDbPolyline");
                // Group 90 is the number of vertices and must agree with the four added below;
                // flag 1 in group 70 closes the outline.
                e.add(90, "4");
                e.add(70, "1");
                for (auto [dx, dy] : {std::pair{0, 0}, {80, 0}, {80, 60}, {0, 60}}) {
                    e.addNumber(10, x + dx);
                    e.addNumber(20, y + dy);
                }
                break;
            }
            // Handles are given by the drawing; appending at the end of ENTITIES directly
            // keeps the making of the plan quick.
            e.insert(1, 5, d->NewHandle());
            e.setOwner(model);
            // The section's end is asked for anew each time, because every insertion moves it.
            d->records.insert(d->records.begin() + d->SectionEnd("ENTITIES"), std::move(e));
        }
        return d->Serialize();
    }();
    return bytes;
}

struct RawGroup {
    int code;
    QByteArray value;
};

// The bare reader: lines in pairs, the code as a number, the value as it is.
std::vector<RawGroup> splitPairs(const QByteArray& bytes)
{
    std::vector<RawGroup> out;
    // A guess of 16 bytes per pair that saves regrowth; a wrong guess costs only time or memory.
    out.reserve(size_t(bytes.size() / 16));
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // A code line without a line end has no value after it and is dropped.
        if (!nl) break;
        // atoi skips the leading blanks and stops at the line end, so "  8\r\n" gives 8.
        const int code = std::atoi(p);
        p = nl + 1;
        nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        // The last value may lack its line end; it then reaches to the end of the bytes.
        const char* e = nl ? nl : end;
        // Cuts the carriage return of a CRLF file. The test e > p keeps an empty value from
        // looking at the byte before it.
        const char* ve = e > p && e[-1] == '\r' ? e - 1 : e;
        out.push_back({code, QByteArray(p, ve - p)});
        p = nl ? nl + 1 : end;
    }
    return out;
}

void BM_Load_raw(benchmark::State& state)
{
    const QByteArray& bytes = planBytes();
    // The result is destroyed within each iteration, so freeing the pairs is part of the measured
    // time.
    for (auto _ : state) benchmark::DoNotOptimize(splitPairs(bytes));
}

void BM_Load_ours(benchmark::State& state)
{
    const QByteArray& bytes = planBytes();
    for (auto _ : state) benchmark::DoNotOptimize(cad::DxfDrawing::Parse(bytes));
}

void BM_Save_raw(benchmark::State& state)
{
    // Split before the loop: only the writing is timed.
    const std::vector<RawGroup> pairs = splitPairs(planBytes());
    for (auto _ : state) {
        QByteArray out;
        char code[16];
        for (const RawGroup& g : pairs) {
            // Codes are right-aligned to three places, as DXF files usually have them: 8 becomes "
            // 8", while 1000 takes four. The buffer holds any int.
            const int n = std::snprintf(code, sizeof code, "%3d", g.code);
            out.append(code, n);
            out.append("\r\n");
            out.append(g.value);
            out.append("\r\n");
        }
        benchmark::DoNotOptimize(out);
    }
}

void BM_Save_ours(benchmark::State& state)
{
    // Parsed once; each iteration serializes the same drawing again.
    auto d = cad::DxfDrawing::Parse(planBytes());
    for (auto _ : state) benchmark::DoNotOptimize(d->Serialize());
}

} // namespace

// --- painting the plan window ---

struct PaintPlan {
    // Deletes the folder and the plan file with it when the plan is destroyed, so the plan has to
    // outlive the window's loading of that file.
    QTemporaryDir dir;
    QString file;
    // The same outlines as in the file, in drawing coordinates, for QPainter to draw directly.
    std::vector<QPolygonF> polylines;
    PaintPlan()
    {
        auto d = cad::DxfDrawing::CreateNew();
        const QByteArray model = d->ModelSpace();
        std::vector<cad::DxfRecord> entities;
        entities.reserve(kEntities);
        for (int i = 0; i < kEntities; ++i) {
            const double x = (i % 300) * 100.0, y = (i / 300) * 100.0;
            cad::DxfRecord e(QByteArray("LWPOLYLINE"));
            e.add(5, d->NewHandle());
            e.add(100, "AcDbEntity");
            e.add(8, "0");
            e.add(100, "AcDbPolyline");
            e.add(90, "4");
            e.add(70, "1");
            QPolygonF q;
            // Five points for four corners: the fifth closes the outline for QPainter, which draws
            // an open polyline. The file gets only the first four, since its closed flag does the
            // same there.
            for (auto [dx, dy] : {std::pair{0, 0}, {80, 0}, {80, 60}, {0, 60}, {0, 0}}) {
                if (q.size() < 4) {
                    e.addNumber(10, x + dx);
                    e.addNumber(20, y + dy);
                }
                q << QPointF(x + dx, y + dy);
            }
            e.setOwner(model);
            entities.push_back(std::move(e));
            polylines.push_back(q);
        }
        const auto at = d->records.begin() + d->SectionEnd("ENTITIES");
        // One insertion moves all entities in together, so the section's end is needed only once.
        d->records.insert(at, std::make_move_iterator(entities.begin()), std::make_move_iterator(entities.end()));
        file = dir.filePath(QStringLiteral("plan.dxf"));
        d->Save(file);
    }
};

PaintPlan& paintPlan()
{
    static PaintPlan plan;
    return plan;
}

cad::TCadDrawForm& planWindow()
{
    // Built on first use, when QApplication must already exist, and never deleted: a widget
    // destroyed with the statics would outlive the application object.
    static cad::TCadDrawForm* window = [] {
        auto* w = new cad::TCadDrawForm;
        cad::TResultItem* result = new cad::TResultItem;
        w->PreparePlanWindow(1, 1, 1000, paintPlan().file, result);
        // Sized and shown before the fit, so that the viewport has its final size by then.
        w->resize(1000, 700);
        w->show();
        w->FitToWindow();
        return w;
    }();
    return *window;
}

// Draws every outline with QPainter through the window's own transform. The drawing's y axis
// points up and the image's down, so y is negated first: Qt applies the left factor of a product
// first, and (0, 60) enters the view's transform as (0, -60). Making and filling the image is
// timed here as in the other side.
void BM_Paint_raw(benchmark::State& state)
{
    const PaintPlan& plan = paintPlan();
    QGraphicsView* view = planWindow().Navigator();
    const QSize size = view->viewport()->size();
    // The same fit of the drawing into the image as the window's.
    const QTransform fit = QTransform(1, 0, 0, -1, 0, 0) * view->viewportTransform();
    for (auto _ : state) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
        p.setPen(QPen(QColor(Qt::white), 0));
        // The points are mapped here, within the timing, because the painter itself has no
        // transform.
        for (const QPolygonF& poly : plan.polylines) p.drawPolyline(fit.map(poly));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_Paint_ours(benchmark::State& state)
{
    QGraphicsView* view = planWindow().Navigator();
    const QSize size = view->viewport()->size();
    for (auto _ : state) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        // Target and source have the viewport's size, so the view is painted at scale 1, as on the
        // screen.
        view->render(&p, QRectF(QPointF(0, 0), size), view->viewport()->rect());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The reporter pairs these by "/raw" and "/ours". The minimum time becomes part of the run's name,
// so the two sides must have the same one, and the same unit, or the ratio is missing or wrong.
BENCHMARK(BM_Load_raw)->Name("DxfLoad100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load_ours)->Name("DxfLoad100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save_raw)->Name("DxfSave100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save_ours)->Name("DxfSave100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK(BM_Paint_raw)->Name("PlanPaint100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Paint_ours)->Name("PlanPaint100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // Lets the program run without a display unless the caller chose a platform. It has to come
    // before QApplication, which reads the variable when it is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives through the whole run, as the plan window is made only when a paint benchmark first
    // asks for it.
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, "a bare reader and writer of the same file, and QPainter drawing the same lines");
}
