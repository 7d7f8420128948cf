// A hall plan is measured in the units its drawing declares ($INSUNITS): halls written by
// another program (python3-ezdxf) in millimetres, metres, centimetres, inches, feet and US
// survey feet, one that says "unitless" and one too old to say anything (both millimetres)
// give the same contour areas, lengths, grid and sizes; a DXF written back keeps the
// drawing's units; a stand drawn on its island on a plan in metres is stored with its area
// in square metres.
#include "CadEditorFixture.h"

#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadStandForm.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/PlanDrawing.h"
#include "cad/editor/PlanRecords.h"
#include "core/session/ModalRun.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/DxfReadBack.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using P = std::array<double, 3>;

struct UnitsCase {
    const char* name;
    int code;             // $INSUNITS; -1: a DXF R12 that has no such variable
    double unitsInMetre;  // drawing units in one metre
};

// As the reference defines them: a drawing that declares no units is in millimetres.
const UnitsCase kUnits[] = {
    {"millimetres", 4, 1000},
    {"metres", 6, 1},
    {"centimetres", 5, 100},
    {"inches", 1, 1000 / 25.4},
    {"feet", 2, 1000 / 304.8},
    {"us_survey_feet", 21, 3937.0 / 1200},
    {"unitless", 0, 1000},
    {"r12_without_units", -1, 1000},
};

// A hall of 60 × 40 m in the case's units, its walls on the layer WALLS.
void writeHall(const QString& path, const UnitsCase& c)
{
    const QString script = QStringLiteral(R"PY(
k = %1
code = %2
doc = ezdxf.new('R12' if code < 0 else 'R2000')
if code < 0:
    del doc.header['$INSUNITS']
else:
    doc.header['$INSUNITS'] = code
msp = doc.modelspace()
doc.layers.add('WALLS', color=7)
corners = [(0, 0), (60, 0), (60, 40), (0, 40), (0, 0)]
for a, b in zip(corners, corners[1:]):
    msp.add_line((a[0] * k, a[1] * k), (b[0] * k, b[1] * k), dxfattribs={'layer': 'WALLS'})
doc.saveas(sys.argv[1])
print('written')
)PY")
                               .arg(c.unitsInMetre, 0, 'g', 17)
                               .arg(c.code);
    ASSERT_EQ(testsupport::RunEzdxf(script, path).trimmed(), QStringLiteral("written")) << c.name;
}

QString contourText(const QList<QPointF>& points)
{
    cad::TPointList list;
    for (const QPointF& p : points) list << P{p.x(), p.y(), 0};
    QString text;
    cad::FormatVertexText(list, text);
    return text;
}

// An island (kind 2) at a point, its contour a rectangle from there.
cad::TStandItem island(const QPointF& at, double width, double height)
{
    cad::TStandItem item;
    item.Kind = 2;
    item.Id = 5;
    item.Position = cad::FormatPointText({at.x(), at.y(), 0});
    item.Vertices = contourText({{0, 0}, {width, 0}, {width, height}, {0, height}, {0, 0}});
    return item;
}

class DrawingUnitsTest : public testsupport::CadEditorTest {
protected:
    QString hall(const UnitsCase& c)
    {
        const QString path = dir.filePath(QStringLiteral("hall_%1.dxf").arg(QLatin1String(c.name)));
        writeHall(path, c);
        return path;
    }
};

// The length of a unit agrees with ezdxf's table of the units it knows.
TEST_F(DrawingUnitsTest, AUnitsLengthIsThatOfTheReference)
{
    const QString out = testsupport::RunEzdxf(
        QStringLiteral("import json\nfrom ezdxf import units\nprint(json.dumps(units.METER_FACTOR))"), QString());
    const QJsonArray perMetre = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_GE(perMetre.size(), 21) << out.toStdString();
    int compared = 0;
    // Light years and parsecs it rounds to three digits: those are the astronomers' below.
    for (int code = 1; code < perMetre.size(); ++code) {
        if (perMetre[code].isNull() || code == 19 || code == 20) continue;
        EXPECT_NEAR(cad::DxfDrawing::MillimetresPerUnitOf(code) * perMetre[code].toDouble() / 1000, 1.0, 1e-8) << code;
        ++compared;
    }
    EXPECT_GE(compared, 15);
    EXPECT_NEAR(cad::DxfDrawing::MillimetresPerUnitOf(19) / 9.4607304725808e18, 1.0, 1e-12);
    EXPECT_NEAR(cad::DxfDrawing::MillimetresPerUnitOf(20) / 3.0856775814913673e19, 1.0, 1e-12);
    // The US survey units, of the survey foot of 1200/3937 m.
    EXPECT_NEAR(cad::DxfDrawing::MillimetresPerUnitOf(21), 304.8006096012192, 1e-9);
    EXPECT_NEAR(cad::DxfDrawing::MillimetresPerUnitOf(24), 1609347.2186944373, 1e-6);
    // None, and codes the format does not define.
    for (int code : {0, 25, -1, 99}) EXPECT_EQ(cad::DxfDrawing::MillimetresPerUnitOf(code), 0.0) << code;
}

// The island contour (mode 8) of 3 × 2 m, drawn corner by corner: the measurement box while
// it is drawn, the area when it closes, the move by a tenth of the grid, in every unit.
TEST_F(DrawingUnitsTest, AContourOnAHallInAnyUnitsMeasuresMetres)
{
    for (const UnitsCase& c : kUnits) {
        SCOPED_TRACE(c.name);
        const QString file = hall(c);
        const double k = c.unitsInMetre;
        auto w = std::make_unique<cad::TCadDrawForm>();
        cad::TResultItem result;
        w->PreparePlanWindow(8, 1, 1000, nullptr, -1, file, nullptr, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                             &result);
        w->show();
        ASSERT_TRUE(w->CurrentImage());
        EXPECT_NEAR(w->CurrentImage()->MillimetresPerUnit() * k, 1000, 1e-9);
        EXPECT_TRUE(w->StatusText().isEmpty()) << w->StatusText().toStdString();
        const QList<QPointF> corners{{10 * k, 10 * k}, {13 * k, 10 * k}, {13 * k, 12 * k}};
        for (const QPointF& p : corners) w->ClickAt(p);
        w->PointerAt(QPointF(10 * k, 12 * k));
        auto* box = w->findChild<QLabel*>(QStringLiteral("MeasureBox"));
        ASSERT_TRUE(box);
        const QString measured = box->text();
        // S, P (3 + 2 + 3 m, open), the last segment and its sides.
        for (const char* v : {">6,00<", ">8,00<", ">3,00<", ">0,00<"})
            EXPECT_TRUE(measured.contains(QLatin1String(v))) << v << " in " << measured.toStdString();
        w->ClickAt(QPointF(10 * k, 12 * k));
        w->FinishStandAction->trigger();
        ASSERT_TRUE(w->ContourClosed());
        EXPECT_NEAR(w->ContourArea(), 6.0, 1e-9);
        EXPECT_EQ(w->StatusText(), QStringLiteral("Замкнений контур. Площа: 6,00"));
        // A tenth of the grid step (1000 mm) is 0,1 m.
        w->MoveRightStandAction->trigger();
        EXPECT_NEAR(w->Contour().first()[0], 10.1 * k, 1e-9 * k);
        EXPECT_NEAR(w->ContourArea(), 6.0, 1e-9);
    }
}

// The grid of a stand's contour (mode 7) is a metre apart on a hall in any units: its lines,
// its snapping (a half-metre step with one intermediate line), and the window's text styles,
// whose heights are millimetres. (A drawing of DXF R12 takes no entities of the program's.)
TEST_F(DrawingUnitsTest, TheGridAndTheTextStylesOfAHallInAnyUnitsAreMillimetres)
{
    for (const UnitsCase& c : kUnits) {
        if (c.code < 0) continue;
        SCOPED_TRACE(c.name);
        const QString file = hall(c);
        const double k = c.unitsInMetre;
        std::vector<cad::TStandItem> items{island({0, 0}, 6 * k, 4 * k)};
        auto w = std::make_unique<cad::TCadDrawForm>();
        cad::TResultItem result;
        w->PreparePlanWindow(7, 1, 1000, &items, -1, file, nullptr, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                             &result);
        w->show();
        const cad::DxfDrawing& d = *w->CurrentImage();
        QList<double> mainLines;
        for (int i : d.EntitiesOf(d.ModelSpace())) {
            const cad::DxfRecord& e = d.records[size_t(i)];
            // The main lines (0,5 mm), across.
            if (e.isType("LINE") && d.Text(e, 8) == QStringLiteral("za_grid") && e.integer(370) == 50 &&
                e.number(10) == e.number(11))
                mainLines << e.number(10) / k;
        }
        ASSERT_EQ(mainLines.size(), 7) << "x = 0 … 6 m";
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(mainLines[i], i, 1e-9);
        for (const auto& [at, snapped] : {std::pair{1.2499, 1.0}, {1.25, 1.5}, {1.7501, 2.0}}) {
            w->PointerAt(QPointF(at * k, 0));
            EXPECT_NEAR(w->PointerPoint().x(), snapped * k, 1e-6 * k) << at;
        }
        const int style = d.TableEntry("STYLE", QStringLiteral("ved_mtext"));
        ASSERT_GE(style, 0);
        EXPECT_NEAR(d.records[size_t(style)].number(40), 1.0 * k, 1e-9 * k) << "1000 mm";
    }
}

// Exported as DXF, a plan keeps its units: ezdxf reads the units it was drawn in, the walls
// where they were and an island of 3 × 2 m as one.
TEST_F(DrawingUnitsTest, ADxfWrittenBackKeepsTheDrawingsUnits)
{
    for (const UnitsCase& c : {kUnits[0], kUnits[1], kUnits[3]}) {
        SCOPED_TRACE(c.name);
        const QString file = hall(c);
        const double k = c.unitsInMetre;
        std::vector<cad::TStandItem> items{island({20 * k, 10 * k}, 3 * k, 2 * k)};
        auto w = std::make_unique<cad::TCadDrawForm>();
        cad::TResultItem result;
        w->PreparePlanWindow(1, 1, 1000, &items, -1, file, nullptr, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                             &result);
        cad::TExportItem job;
        job.Name = QStringLiteral("export");
        job.FormatId = 11; // DXF
        job.SizeId = 3;
        job.ZoneId = -2;
        job.ConfigId = -2;
        job.ColorMode = 1;
        job.PageName = QStringLiteral("Model");
        job.FileName = dir.filePath(QStringLiteral("out_%1").arg(QLatin1String(c.name)));
        ASSERT_TRUE(w->RunExport(job)) << w->StatusText().toStdString();
        ASSERT_TRUE(QFile::exists(job.FileName)) << job.FileName.toStdString();
        testsupport::KeepTestOutput(job.FileName, QStringLiteral("cad/units-%1.dxf").arg(QLatin1String(c.name)));
        const QString out = testsupport::RunEzdxf(QStringLiteral(R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
walls = [l.dxf.end.x for l in msp.query('LINE[layer=="WALLS"]')]
insert = [e for e in msp.query('INSERT') if e.dxf.name.startswith('$')][0]
block = doc.blocks[insert.dxf.name]
xs = [v.dxf.location.x for p in block.query('POLYLINE') for v in p.vertices]
ys = [v.dxf.location.y for p in block.query('POLYLINE') for v in p.vertices]
print(json.dumps({'units': doc.header.get('$INSUNITS', 0), 'walls': max(walls), 'x': insert.dxf.insert.x,
                  'w': max(xs) - min(xs), 'h': max(ys) - min(ys), 'errors': len(doc.audit().errors)}))
)PY"),
                                                  job.FileName);
        const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
        ASSERT_FALSE(o.isEmpty()) << out.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("units")).toInt(), c.code);
        EXPECT_NEAR(o.value(QStringLiteral("walls")).toDouble() / k, 60, 1e-9);
        EXPECT_NEAR(o.value(QStringLiteral("x")).toDouble() / k, 20, 1e-9);
        EXPECT_NEAR(o.value(QStringLiteral("w")).toDouble() / k, 3, 1e-9);
        EXPECT_NEAR(o.value(QStringLiteral("h")).toDouble() / k, 2, 1e-9);
        EXPECT_EQ(o.value(QStringLiteral("errors")).toInt(), 0);
    }
}

// An external drawing is scaled from its units into the plan's; a window of no drawing of
// its own (a stand's contour over its island's plan) takes the units of the first.
TEST_F(DrawingUnitsTest, AnExternalDrawingIsScaledIntoThePlansUnits)
{
    const QString metres = hall(kUnits[1]);
    const QString millimetres = hall(kUnits[0]);
    const struct {
        int plan;          // the plan's $INSUNITS; -1: a drawing of none of its own
        const QString* xref;
        double scale;      // of the reference
        int planAfter;     // the plan's units after
    } cases[] = {{4, &metres, 1000, 4}, {6, &millimetres, 0.001, 6}, {6, &metres, 1, 6}, {-1, &metres, 1, 6},
                 {-1, &millimetres, 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        SCOPED_TRACE(c.xref->toStdString());
        auto d = cad::DxfDrawing::CreateNew();
        if (c.plan >= 0) d->SetHeaderValue("$INSUNITS", 70, QByteArray::number(c.plan));
        cad::TXRefItem x;
        x.FileName = *c.xref;
        x.Position = QStringLiteral("0;0;0");
        x.Scale = QStringLiteral("1;1;1");
        cad::AddPlanXRef(*d, x, c.plan < 0);
        EXPECT_EQ(d->UnitsCode(), c.planAfter);
        const cad::DxfRecord& insert = d->records[size_t(d->EntitiesOf(d->ModelSpace()).first())];
        ASSERT_TRUE(insert.isType("INSERT"));
        for (int code : {41, 42, 43}) EXPECT_NEAR(insert.number(code), c.scale, c.scale * 1e-12) << code;
    }
}

// A units code the DXF format does not define: the drawing is read in millimetres, and the
// window says so, naming the code.
TEST_F(DrawingUnitsTest, UnitsOfAnUnknownCodeAreReadAsMillimetresAndTold)
{
    auto d = cad::DxfDrawing::CreateNew();
    d->SetHeaderValue("$INSUNITS", 70, "99");
    d->AddEntity(cad::CreateLine(*d, 0, 0, 1000, 1000, 1, {}), d->ModelSpace());
    const QString file = dir.filePath(QStringLiteral("odd.dxf"));
    d->Save(file);
    auto w = std::make_unique<cad::TCadDrawForm>();
    cad::TResultItem result;
    w->PreparePlanWindow(1, 1, 1000, file, &result);
    EXPECT_EQ(w->CurrentImage()->MillimetresPerUnit(), 1.0);
    EXPECT_FALSE(w->CurrentImage()->UnitsKnown());
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("99"))) << w->StatusText().toStdString();
    EXPECT_TRUE(w->StatusText().contains(QStringLiteral("міліметрах"))) << w->StatusText().toStdString();
}

// The whole way of a stand on a plan in metres: the island chosen on the plan, the stand's
// contour drawn on the island's grid over the plan, a 3 × 2 m stand stored with 6 m².
TEST_F(DrawingUnitsTest, AStandDrawnOnAPlanInMetresIsStoredWithItsAreaInSquareMetres)
{
    const QString file = hall(kUnits[1]);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    insert(QStringLiteral("CAD_LAYOUT"),
           {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME"),
            QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
            QStringLiteral("CL_GRID_MINOR")},
           {3, 1, QStringLiteral("Зал у метрах"), QStringLiteral("hall.dxf"), f.readAll(), 1000.0, 1});
    addStandRecords(QPointF(10, 10), contourText({{0, 0}, {6, 0}, {6, 4}, {0, 4}, {0, 0}}), QStringLiteral("Вільний"));
    QList<int> modes;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = dynamic_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        modes << w->Mode();
        if (w->Mode() == 5) {
            w->PointerAt(QPointF(11, 11));
            w->ClickAt(QPointF(11, 11));
            return w->result();
        }
        if (!w->Contour().isEmpty()) w->NewStandAction->trigger();
        // Near the corners: the grid takes them to whole half metres.
        for (QPointF p : {QPointF(0.1, -0.1), QPointF(3.1, 0.2), QPointF(2.9, 1.8)}) w->ClickAt(p);
        w->ClickAt(QPointF(0.2, 2.1));
        w->FinishStandAction->trigger();
        EXPECT_EQ(w->StatusText(), QStringLiteral("Замкнений контур. Площа: 6,00"));
        w->SaveAction->trigger();
        return w->result();
    });
    cad::TCadStandForm form;
    form.OpenStand(nullptr, 0, settings);
    form.InitNewStand();
    form.show();
    form.Record()->setValue(QStringLiteral("CS_F_ID"), 40);
    ASSERT_TRUE(form.EditContour());
    EXPECT_EQ(modes, (QList<int>{5, 7}));
    form.Action("SaveStandAction")->trigger();
    EXPECT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_NEAR(value(QStringLiteral("SELECT CS_AREA FROM CAD_STAND")).toDouble(), 6.0, 1e-9);
    cad::TPointList points;
    ASSERT_TRUE(cad::ParseVertexText(value(QStringLiteral("SELECT CS_VERTEX FROM CAD_STAND")).toString(), points));
    EXPECT_TRUE(points.contains(P{3, 2, 0})) << "in the plan's metres";
}

} // namespace
