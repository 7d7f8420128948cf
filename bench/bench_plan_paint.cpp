// The plan window painting a hall plan of 50 000 entities of every kind a real plan holds
// (stands as polylines with centred numbers, formatted multiline texts, hatches, blocks with
// attributes, walls, columns, arcs, ellipses, splines, dimensions, points), first the whole
// view and then a zoomed one, each against the drawing model loading the same file in the
// same run. Preparing the window on the plan is set against the same load as well.
#include "BenchSupport.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingViewItem.h"
#include "platform/cad/DxfDrawing.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTemporaryDir>

#include <vector>

namespace {

using cad::DxfRecord;

// The ten count the ATTRIB and SEQEND records that follow each INSERT, so 5000 stands give 50 000
// records.
constexpr int kStands = 5000; // ten entities a stand

// Groups are added in the order listed, which matters in DXF: a code such as 100, 10 or 41 can
// come several times in one entity and is told apart by its place. The handle and owner are set
// later, since this function has no drawing to ask.
DxfRecord entity(const char* type, const char* layer, std::initializer_list<std::pair<int, QByteArray>> groups)
{
    DxfRecord e{QByteArray(type)};
    e.add(100, "AcDbEntity");
    e.add(8, layer);
    for (const auto& [code, value] : groups) e.add(code, value);
    return e;
}

QByteArray num(double v) { return DxfRecord::FormatNumber(v); }

// Builds the hall once in a temporary folder and saves it. The folder goes when the object does,
// so `file` can be loaded only while the Plan lives.
struct Plan {
    QTemporaryDir dir;
    QString file;
    Plan()
    {
        auto d = cad::DxfDrawing::CreateNew();
        d->AddStandardLineTypes();
        for (const char* layer : {"Стенди", "Номери", "Написи", "Штриховка", "Стіни", "Меблі", "Розміри"})
            d->EnsureLayer(QString::fromUtf8(layer));
        const QByteArray model = d->ModelSpace();
        // A chair with its label: a block inserted at every stand with two attributes.
        {
            const QByteArray br = d->AddBlockDefinition(QStringLiteral("CHAIR"));
            d->AddEntity(entity("CIRCLE", "0", {{100, "AcDbCircle"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"}, {40, "150.0"}}), br);
            d->AddEntity(entity("LINE", "0", {{100, "AcDbLine"}, {10, "-150.0"}, {20, "0.0"}, {30, "0.0"}, {11, "150.0"}, {21, "0.0"}, {31, "0.0"}}), br);
            d->AddEntity(entity("ATTDEF", "0", {{100, "AcDbText"}, {10, "0.0"}, {20, "-300.0"}, {30, "0.0"}, {40, "100.0"}, {1, ""},
                                                 {100, "AcDbAttributeDefinition"}, {3, "N"}, {2, "N"}, {70, "0"}}), br);
        }
        std::vector<DxfRecord> records;
        // Fourteen slots a stand against the ten used, so the vector does not reallocate while it
        // is filled.
        records.reserve(size_t(kStands) * 14);
        const auto add = [&](DxfRecord e) {
            e.insert(1, 5, d->NewHandle());
            e.setOwner(model);
            records.push_back(std::move(e));
        };
        for (int i = 0; i < kStands; ++i) {
            // A hundred stands to a row, 50 rows. For i = 4321, x = 21 * 4000 = 84 000 and y = 43
            // * 3000 = 129 000; the integer division picks the row.
            const double x = (i % 100) * 4000.0, y = (i / 100) * 3000.0;
            const QByteArray n = QByteArray::number(i + 1);
            // Group 90 has to match the four vertices added below; 70 = 1 closes the outline, so
            // the first corner is not repeated.
            DxfRecord outline = entity("LWPOLYLINE", "Стенди", {{100, "AcDbPolyline"}, {90, "4"}, {70, "1"}});
            for (auto [dx, dy] : {std::pair{0, 0}, {3000, 0}, {3000, 2000}, {0, 2000}}) {
                outline.addNumber(10, x + dx);
                outline.addNumber(20, y + dy);
            }
            add(outline);
            // With 72 = 1 and 73 = 2 the text is centred both ways on the second point (11, 21),
            // here the middle of the 3000 by 2000 stand.
            add(entity("TEXT", "Номери", {{100, "AcDbText"}, {10, num(x + 1500)}, {20, num(y + 1000)}, {30, "0.0"},
                                          {40, "400.0"}, {1, n}, {72, "1"}, {11, num(x + 1500)}, {21, num(y + 1000)},
                                          {31, "0.0"}, {100, "AcDbText"}, {73, "2"}}));
            // The braces confine the bold font to the first line, and \P starts the second. arg()
            // fills both %1 marks with the same number.
            add(entity("MTEXT", "Написи", {{100, "AcDbMText"}, {10, num(x + 100)}, {20, num(y + 1900)}, {30, "0.0"},
                                           {40, "150.0"}, {41, "2800.0"}, {71, "1"},
                                           {1, d->Encode(QStringLiteral("{\\fArial|b1|i0;Стенд %1}\\PФірма «Учасник %1»").arg(i + 1))}}));
            // The name in group 2 and the solid flag in 70 must agree, so both hang on i % 5:
            // every fifth hatch is a line pattern, the others solid. The boundary is one polyline
            // path with bulges (92 = 2, 72 = 1) and four vertices.
            DxfRecord hatch = entity("HATCH", "Штриховка", {{100, "AcDbHatch"}, {10, "0.0"}, {20, "0.0"}, {30, "0.0"},
                                                            {210, "0.0"}, {220, "0.0"}, {230, "1.0"},
                                                            {2, i % 5 ? "SOLID" : "ANSI31"}, {70, i % 5 ? "1" : "0"},
                                                            {71, "0"}, {91, "1"}, {92, "2"}, {72, "1"}, {73, "1"}, {93, "4"}});
            // A bulge belongs to the edge that starts at its vertex. The 0.4 turns the right side,
            // 500 long, into an arc of 4 * atan(0.4), about 87 degrees, standing out by 0.4 * 250
            // = 100.
            for (auto [dx, dy, bulge] : {std::tuple{100, 100, 0.0}, {900, 100, 0.4}, {900, 600, 0.0}, {100, 600, 0.0}}) {
                hatch.addNumber(10, x + dx);
                hatch.addNumber(20, y + dy);
                hatch.addNumber(42, bulge);
            }
            hatch.add(97, "0");
            hatch.add(75, "0");
            hatch.add(76, "1");
            if (i % 5 == 0) {
                for (auto [code, value] : std::initializer_list<std::pair<int, const char*>>{
                         {52, "0.0"}, {41, "20.0"}, {77, "0"}, {78, "1"}, {53, "45.0"}, {43, "0.0"}, {44, "0.0"},
                         {45, "-56.5685"}, {46, "56.5685"}, {79, "0"}})
                    hatch.add(code, value);
            }
            hatch.add(98, "0");
            add(hatch);
            // 66 = 1 announces attributes, so the ATTRIB and the closing SEQEND must come directly
            // after this record.
            add(entity("INSERT", "Меблі", {{100, "AcDbBlockReference"}, {66, "1"}, {2, "CHAIR"}, {10, num(x + 2500)},
                                          {20, num(y + 500)}, {30, "0.0"}, {50, num(i % 4 * 90.0)}}));
            add(entity("ATTRIB", "Меблі", {{100, "AcDbText"}, {10, num(x + 2500)}, {20, num(y + 200)}, {30, "0.0"},
                                          {40, "100.0"}, {1, n}, {100, "AcDbAttribute"}, {2, "N"}, {70, "0"}}));
            add(entity("SEQEND", "Меблі", {}));
            // The wall ends at x + 3500, where the next stand in the row starts its own (x + 4000
            // - 500), so a row makes one unbroken line.
            add(entity("LINE", "Стіни", {{100, "AcDbLine"}, {10, num(x - 500)}, {20, num(y - 500)}, {30, "0.0"},
                                        {11, num(x + 3500)}, {21, num(y - 500)}, {31, "0.0"}}));
            switch (i % 4) {
            case 0:
                add(entity("ARC", "Стіни", {{100, "AcDbCircle"}, {10, num(x + 3500)}, {20, num(y + 2500)}, {30, "0.0"},
                                           {40, "300.0"}, {100, "AcDbArc"}, {50, "0.0"}, {51, "90.0"}}));
                break;
            case 1:
                // The major axis (11, 21) is relative to the centre: half-axes of 300 and 300 *
                // 0.5 = 150, over a full turn.
                add(entity("ELLIPSE", "Меблі", {{100, "AcDbEllipse"}, {10, num(x + 2000)}, {20, num(y + 1400)}, {30, "0.0"},
                                               {11, "300.0"}, {21, "0.0"}, {31, "0.0"}, {40, "0.5"}, {41, "0.0"},
                                               {42, "6.283185307179586"}}));
                break;
            case 2: {
                // Only fit points are given (74 = 4, no knots or control points), so a reader has
                // to work out the curve itself.
                DxfRecord spline = entity("SPLINE", "Стіни", {{100, "AcDbSpline"}, {70, "8"}, {71, "3"}, {72, "0"},
                                                               {73, "0"}, {74, "4"}});
                for (auto [dx, dy] : {std::pair{0, 2200}, {1000, 2700}, {2000, 2200}, {3000, 2700}}) {
                    spline.addNumber(11, x + dx);
                    spline.addNumber(21, y + dy);
                    spline.addNumber(31, 0);
                }
                add(spline);
                break;
            }
            default:
                add(entity("POINT", "Стіни", {{100, "AcDbPoint"}, {10, num(x + 3500)}, {20, num(y + 2500)}, {30, "0.0"}}));
                break;
            }
            add(entity("CIRCLE", "Стіни", {{100, "AcDbCircle"}, {10, num(x - 500)}, {20, num(y - 500)}, {30, "0.0"},
                                          {40, "200.0"}}));
        }
        // The position is taken after the layers and the block are in, as those calls may add
        // records too. The entities bypass AddEntity and go straight into the list in one move,
        // hence the Invalidate() before saving.
        const auto at = d->records.begin() + d->SectionEnd("ENTITIES");
        d->records.insert(at, std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
        d->Invalidate();
        file = dir.filePath(QStringLiteral("hall50k.dxf"));
        d->Save(file);
    }
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so making the plan
// is not measured.
Plan& plan()
{
    static Plan p;
    return p;
}

// One shown window shared by both paint benchmarks. The fit comes after the show and the event
// round, when the viewport has its real size. The type number is all that backs the static_cast,
// so it must stay the one DrawingViewItem reports.
struct Window {
    cad::TCadDrawForm form;
    cad::TResultItem result;
    cad::DrawingViewItem* item = nullptr;
    Window()
    {
        form.PreparePlanWindow(1, 1, 1000, plan().file, &result);
        form.resize(1400, 900);
        form.show();
        QCoreApplication::processEvents();
        form.FitToWindow();
        for (QGraphicsItem* i : form.Navigator()->scene()->items())
            if (i->type() == QGraphicsItem::UserType + 1) item = static_cast<cad::DrawingViewItem*>(i);
    }
    // One whole picture of the view as the window paints it: in steps, through the event loop.
    void paintWhole()
    {
        // repaint() paints at once instead of queuing; the loop then runs events in turns of at
        // most about 5 ms and ends only when the item reports its picture whole.
        item->Repaint();
        form.Navigator()->viewport()->repaint();
        while (!item->PictureWhole()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Never deleted: a static object would be destroyed after main() has ended its QApplication, which
// widgets need.
Window& window()
{
    static Window* w = new Window;
    return *w;
}

void BM_Load(benchmark::State& state)
{
    const QString file = plan().file;
    for (auto _ : state) benchmark::DoNotOptimize(cad::DxfDrawing::Load(file));
}

// The form is made and destroyed inside the loop, so both count in the time, but it is never
// shown.
void BM_Prepare(benchmark::State& state)
{
    const QString file = plan().file;
    for (auto _ : state) {
        cad::TCadDrawForm form;
        cad::TResultItem result;
        form.PreparePlanWindow(1, 1, 1000, file, &result);
        benchmark::DoNotOptimize(form.CurrentImage());
    }
}

// The fit undoes any zoom left on the shared window, and the untimed first paint keeps one-off
// work out of the figures.
void BM_PaintWhole(benchmark::State& state)
{
    Window& w = window();
    w.form.FitToWindow();
    w.paintWhole();
    for (auto _ : state) w.paintWhole();
}

void BM_PaintZoomed(benchmark::State& state)
{
    Window& w = window();
    // A tenth of the hall's width: some 50 stands in sight.
    const QRectF all = w.item->boundingRect();
    // A tenth each way is about 10 columns by 5 rows. QRectF takes a top-left corner, so the area
    // starts at the hall's centre and is not centred on it.
    w.form.Navigator()->fitInView(QRectF(all.center(), all.size() / 10), Qt::KeepAspectRatio);
    w.paintWhole();
    for (auto _ : state) w.paintWhole();
    w.form.FitToWindow();
}

} // namespace

// The load is registered once for each measurement, so every "ours" has a "raw" under the same
// name.
BENCHMARK(BM_Load)->Name("PlanPrepare50k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Prepare)->Name("PlanPrepare50k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load)->Name("PlanPaintWhole50k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PaintWhole)->Name("PlanPaintWhole50k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Load)->Name("PlanPaintZoomed50k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PaintZoomed)->Name("PlanPaintZoomed50k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first. A
    // value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv, "the drawing model loading the same plan file");
}
