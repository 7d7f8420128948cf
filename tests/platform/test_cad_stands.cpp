// The CAD driver on the stands of a plan, through TACad only: layers, blocks and their
// instances, attribute values and definitions, hatches, texts, polylines, circles and the
// sheet viewports; every drawing it writes is read back by python3-ezdxf.
#include "platform/cad/Cad.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// What the tests look at in a drawing, as ezdxf reads it.
const char* const kStandDump = R"PY(
import json, math
from ezdxf.lldxf.encoding import decode_dxf_unicode as u
doc = ezdxf.readfile(sys.argv[1])
aud = doc.audit()
out = {'errors': [str(e.message) for e in aud.errors], 'fixes': [str(f.message) for f in aud.fixes]}
def r(v):
    return None if v is None else round(float(v), 6)
def describe(e):
    d = {'type': e.dxftype(), 'layer': u(e.dxf.layer), 'handle': e.dxf.handle}
    t = e.dxftype()
    if t == 'LWPOLYLINE':
        d.update(closed=e.closed, points=[[r(p[0]), r(p[1])] for p in e.get_points()])
    elif t == 'ATTDEF':
        d.update(tag=u(e.dxf.tag), prompt=u(e.dxf.prompt), text=u(e.dxf.text), height=r(e.dxf.height),
                 rotation=r(e.dxf.rotation), insert=[r(v) for v in e.dxf.insert], flags=e.dxf.flags)
    elif t == 'MTEXT':
        d.update(text=u(e.text), insert=[r(v) for v in e.dxf.insert], width=r(e.dxf.width))
    elif t == 'CIRCLE':
        d.update(center=[r(v) for v in e.dxf.center], radius=r(e.dxf.radius), lineweight=e.dxf.lineweight)
    elif t == 'HATCH':
        paths = []
        for p in e.paths:
            pts = [[r(v[0]), r(v[1])] for v in p.vertices] if hasattr(p, 'vertices') else []
            paths.append([int(p.path_type_flags), pts])
        lines = [[r(l.angle), r(l.base_point[0]), r(l.base_point[1]), r(l.offset[0]), r(l.offset[1]),
                  [r(x) for x in l.dash_length_items]] for l in (e.pattern.lines if e.pattern else [])]
        d.update(pattern=e.dxf.pattern_name, pattern_type=e.dxf.pattern_type, angle=r(e.dxf.pattern_angle),
                 scale=r(e.dxf.pattern_scale), lines=lines, paths=paths, color=e.dxf.color,
                 lineweight=e.dxf.lineweight)
    elif t == 'INSERT':
        d.update(name=u(e.dxf.name), insert=[r(v) for v in e.dxf.insert], xscale=r(e.dxf.xscale),
                 yscale=r(e.dxf.yscale), rotation=r(e.dxf.rotation), color=e.dxf.color,
                 attribs=[[u(a.dxf.tag), u(a.dxf.text)] for a in e.attribs])
    return d
out['model'] = [describe(e) for e in doc.modelspace()]
out['blocks'] = {u(b.name): [describe(e) for e in b] for b in doc.blocks if not b.name.startswith('*')}
out['layers'] = {u(l.dxf.name): [l.is_locked(), l.is_frozen(), l.is_on()] for l in doc.layers}
out['clayer'] = u(doc.header.get('$CLAYER', '0'))
out['viewports'] = {}
for name in doc.layouts.names_in_taborder():
    if name == 'Model':
        continue
    out['viewports'][name] = [[v.dxf.handle, r(v.dxf.height), r(v.dxf.view_height), r(v.dxf.view_center_point[0]),
                               r(v.dxf.view_center_point[1])] for v in doc.layouts.get(name).viewports() if v.dxf.id != 1]
print(json.dumps(out, ensure_ascii=False))
)PY";

// The script uses ezdxf and sys without importing them, so RunEzdxf has to supply both. It rounds
// numbers to six decimals, which lets the tests compare most of them exactly, and leaves out each
// sheet's own viewport, the one with id 1. Output that is not JSON gives an empty object, in which
// every lookup yields an empty value.
QJsonObject dump(const QString& path)
{
    const QString out = testsupport::RunEzdxf(QString::fromUtf8(kStandDump), path);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Fixes count as much as errors: a drawing that ezdxf had to repair while auditing it is not
// accepted either.
void expectClean(const QJsonObject& read)
{
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
}

// The order of the drawing is kept, so at(0) is the first such entity in the file and at(1) the
// one after it. An index past the end gives an undefined value, which shows up as a failed
// comparison and not as a crash.
QJsonArray entitiesOfType(const QJsonArray& all, const char* type)
{
    QJsonArray out;
    for (const auto& e : all)
        if (e.toObject().value(QStringLiteral("type")).toString() == QLatin1String(type)) out << e;
    return out;
}

// Outline and hatch points are dumped with two coordinates, insertion points and centres with
// three; the overload has to match the one being compared.
QJsonArray point(double x, double y) { return QJsonArray{x, y}; }
QJsonArray point(double x, double y, double z) { return QJsonArray{x, y, z}; }

// Outlines are flat lists of x and y in turn. The first corner is not repeated at the end; closing
// the outline is left to a flag of the call.
const QList<double> kSquare{0, 0, 1000, 0, 1000, 1000, 0, 1000};
// Inserted at scale 0.1 this outline measures 500 × 500, the size behind the centres, radii and
// hatch corners expected for the instances below.
const QList<double> kStandOutline{0, 0, 5000, 0, 5000, 5000, 0, 5000};

// Each test starts from an empty drawing already written to the path. Work goes through the TACad
// interface, and the result is judged from the saved file as ezdxf reads it. Tests that open the
// hall drawing set the path to a new name before saveAndRead, so that the save goes to a file of
// its own.
class CadStandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        acad = TCad::Create(QStringLiteral("Ведарій CAD"));
        ASSERT_TRUE(acad);
        // The messages are trimmed of the line break some of them begin with, so the tests compare
        // the bare text.
        acad->OnError = [this](const QString& text) { errors << text.trimmed(); };
        path = dir.filePath(QStringLiteral("plan.dxf"));
        ASSERT_TRUE(acad->NewDrawing(path));
    }
    // Saves to the current path, keeps a copy among the test outputs and returns the dump. The
    // checks here are EXPECT and not ASSERT because a fatal assertion can only be used in a
    // function returning void; a failed save is therefore recorded and the file is read all the
    // same.
    QJsonObject saveAndRead(const QString& keepAs)
    {
        EXPECT_TRUE(acad->SaveDrawing(path));
        testsupport::KeepTestOutput(path, QStringLiteral("cad/") + keepAs);
        const QJsonObject read = dump(path);
        expectClean(read);
        return read;
    }
    // The stand block "A-42": an outline 5000 × 5000, the definitions NUM and NAME, a text
    // and an ANSI31 hatch.
    void makeStandBlock()
    {
        // A failed ASSERT leaves this helper but not the test that called it, which then runs on
        // with an incomplete block.
        ASSERT_TRUE(acad->CreateBlock(QStringLiteral("A-42"), {}, {QStringLiteral("NUM"), QStringLiteral("NAME")},
                                      {QStringLiteral("Номер"), QStringLiteral("Фірма")},
                                      {QStringLiteral("0"), QStringLiteral("-")}));
        double area = 0;
        QString outline;
        ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("A-42"), kStandOutline, true, true, QString(), area,
                                                outline));
        // 5000 × 5000 in drawing units; the area comes back through the argument, not as the
        // return value.
        EXPECT_EQ(area, 25000000.0);
        ASSERT_TRUE(acad->CreateMTextInBlock(QStringLiteral("A-42"), QStringLiteral("Стенд 12"),
                                             QStringLiteral("Написи"), QStringLiteral("Standard"), 0));
        // CreateHatch is given no boundary, only the block's name, so the outline has to be in the
        // block before this call.
        ASSERT_TRUE(acad->CreateHatch(QStringLiteral("A-42"), QStringLiteral("Штриховка"), 1, QStringLiteral("ANSI31"),
                                      500, 0, 0, false, false));
    }
    testsupport::TempDir dir;
    QString path;
    std::unique_ptr<TACad> acad;
    QStringList errors;
};

TEST_F(CadStandsTest, LayersAreShownUnlockedMadeCurrentAndKeptWhereThePartsSayNothingChanges)
{
    ASSERT_TRUE(acad->CreateLayer(QStringLiteral("Стенди")));
    ASSERT_TRUE(acad->CreateLayer(QStringLiteral("Інше")));
    ASSERT_TRUE(acad->LockLayer(QStringLiteral("Стенди")));
    // The layer was locked as "Стенди" and is asked for in lower case: layer names are compared
    // without regard to letter case, Cyrillic included.
    EXPECT_TRUE(acad->IsLayerLocked(QStringLiteral("стенди")));
    acad->SaveDrawing(path);
    {
        // Frozen and switched off by another program.
        auto d = cad::DxfDrawing::Load(path);
        auto& layer = d->records[size_t(d->TableEntry("LAYER", QStringLiteral("Стенди")))];
        // Bit 1 of group 70 means frozen. It is added to the flags already there, so the lock set
        // above stays and the layer is locked, frozen and off at once.
        layer.setInteger(70, layer.integer(70) | 1);
        // A negative colour number marks a layer as switched off; the colour itself remains 3.
        layer.setInteger(62, -3);
        d->Save(path);
        // The file was changed behind the engine's back, so it is opened again; the engine would
        // otherwise go on with the drawing it holds.
        ASSERT_TRUE(acad->OpenDrawing(path));
    }
    EXPECT_TRUE(acad->FindLayer(QStringLiteral("СТЕНДИ")));
    EXPECT_FALSE(acad->FindLayer(QStringLiteral("Нема")));
    EXPECT_TRUE(acad->ActivateLayer(QStringLiteral("стенди"), false));
    EXPECT_FALSE(acad->IsLayerLocked(QStringLiteral("Стенди")));
    // Activating a layer that does not exist answers true, but the next check shows that no layer
    // was created by it.
    EXPECT_TRUE(acad->ActivateLayer(QStringLiteral("Нема"), false));
    EXPECT_FALSE(acad->FindLayer(QStringLiteral("Нема")));
    QStringList layers{QStringLiteral("було")};
    acad->ReadLayers(layers);
    // The names are added after what the list already held, in the order of the layer table, with
    // "0" first.
    EXPECT_EQ(layers, (QStringList{QStringLiteral("було"), QStringLiteral("0"), QStringLiteral("Стенди"),
                                   QStringLiteral("Інше")}));
    // "0" is never deleted nor emptied.
    double area = 0;
    QString handle;
    // This polyline is the witness for layer "0": both calls below answer true, and its handle
    // must still exist after them.
    ASSERT_TRUE(acad->CreatePolyline(kSquare, true, true, QStringLiteral("0"), area, handle));
    EXPECT_TRUE(acad->DeleteLayer(QStringLiteral("0"), true));
    EXPECT_TRUE(acad->EraseLayerEntities(QStringLiteral("0")));
    EXPECT_TRUE(acad->HandleExists(handle));
    EXPECT_TRUE(acad->FindLayer(QStringLiteral("0")));
    // A layer is emptied, then deleted; one in use stays.
    ASSERT_TRUE(acad->CreatePolyline(kSquare, true, true, QStringLiteral("Інше"), area, handle));
    // The polyline just drawn keeps the layer in use. This refusal is the source of the one
    // message expected at the end of the test.
    EXPECT_FALSE(acad->DeleteLayer(QStringLiteral("Інше"), false));
    EXPECT_TRUE(acad->FindLayer(QStringLiteral("Інше")));
    // The layer is emptied first, and its polyline's handle goes with it; after that nothing
    // stands in the way of deleting the layer.
    EXPECT_TRUE(acad->EraseLayerEntities(QStringLiteral("інше")));
    EXPECT_FALSE(acad->HandleExists(handle));
    EXPECT_TRUE(acad->DeleteLayer(QStringLiteral("Інше"), true));
    EXPECT_FALSE(acad->FindLayer(QStringLiteral("Інше")));
    ASSERT_TRUE(acad->ActivateLayer(QStringLiteral("Стенди"), false));
    const QJsonObject read = saveAndRead(QStringLiteral("stand_layers.dxf"));
    const QJsonObject state = read.value(QStringLiteral("layers")).toObject();
    // The three flags are locked, frozen and on, in this order. Activation has undone all three
    // states the layer was given above.
    EXPECT_EQ(state.value(QStringLiteral("Стенди")).toArray(), (QJsonArray{false, false, true}));
    EXPECT_EQ(read.value(QStringLiteral("clayer")).toString(), QStringLiteral("Стенди"));
    EXPECT_FALSE(state.contains(QStringLiteral("Інше")));
    // One message for the whole test: asking for unknown layers, activating one and the calls on
    // "0" reported nothing.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Помилка стирання шару 'Інше'")});
}

TEST_F(CadStandsTest, PolylinesTextsAndLineWeights)
{
    double area = 0;
    QString handle;
    ASSERT_TRUE(acad->CreatePolyline(kSquare, true, true, QStringLiteral("Стенди"), area, handle));
    EXPECT_EQ(area, 1000000.0);
    EXPECT_FALSE(handle.isEmpty());
    // The area starts at a value no outline can have, so the check below shows that the call left
    // it alone and did not set it to zero.
    double openArea = -1;
    QString open;
    ASSERT_TRUE(acad->CreatePolyline(kSquare, true, false, QString(), openArea, open));
    EXPECT_EQ(openArea, -1.0) << "an open outline leaves the area";
    EXPECT_FALSE(open.isEmpty());
    // The text is placed by the polyline whose handle is passed, so this has to come before the
    // handle variable is reused for the outline in block "B".
    ASSERT_TRUE(acad->CreateMText(handle, QStringLiteral("Стенд № 1"), QStringLiteral("Написи"), QString(), 1.5));
    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("B"), {}, {}, {}, {}));
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("B"), kSquare, true, true, QString(), area, handle));
    // Looking for a text in a block that has none, and erasing it, give false without a message;
    // the list of errors is still empty further down.
    EXPECT_FALSE(acad->FindMTextInBlock(QStringLiteral("B")));
    EXPECT_FALSE(acad->EraseMTextInBlock(QStringLiteral("B")));
    ASSERT_TRUE(acad->CreateMTextInBlock(QStringLiteral("B"), QStringLiteral("перший"), QStringLiteral("Написи"),
                                         QStringLiteral("Стенд"), 0));
    EXPECT_TRUE(acad->FindMTextInBlock(QStringLiteral("B")));
    // Replaces the text set just before; the dump below must show the new words, still at the same
    // corner.
    EXPECT_TRUE(acad->SetMTextInBlock(QStringLiteral("B"), QStringLiteral("Фірма «Ромашка»"), QString(), QString(), 0));
    QString circle;
    acad->CreateCircleAtPoint({10, 20, 0}, 5, QStringLiteral("Кола"), 31, circle);
    EXPECT_FALSE(circle.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    const QJsonObject read = saveAndRead(QStringLiteral("stand_texts.dxf"));
    const QJsonArray model = read.value(QStringLiteral("model")).toArray();
    const QJsonObject mtext = entitiesOfType(model, "MTEXT").at(0).toObject();
    // The corner is the upper left one of the square, (0, 1000), and the width is the square's
    // full 1000.
    EXPECT_EQ(mtext.value(QStringLiteral("insert")).toArray(), point(0, 1000, 0));
    EXPECT_EQ(mtext.value(QStringLiteral("width")).toDouble(), 1000.0);
    EXPECT_EQ(mtext.value(QStringLiteral("layer")).toString(), QStringLiteral("Написи"));
    const QJsonArray block = read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("B")).toArray();
    const QJsonObject inBlock = entitiesOfType(block, "MTEXT").at(0).toObject();
    EXPECT_EQ(inBlock.value(QStringLiteral("insert")).toArray(), point(0, 1000, 0));
    // In a block the same square of 1000 gives a text width of 980, which is 20 less than in model
    // space.
    EXPECT_EQ(inBlock.value(QStringLiteral("width")).toDouble(), 980.0);
    EXPECT_EQ(inBlock.value(QStringLiteral("text")).toString(), QStringLiteral("Фірма «Ромашка»"));
    const QJsonObject c = entitiesOfType(model, "CIRCLE").at(0).toObject();
    // The circle was asked for with 31, which is not a line weight DXF knows; it is written as the
    // next one up, 35.
    EXPECT_EQ(c.value(QStringLiteral("lineweight")).toInt(), 35);
    EXPECT_EQ(c.value(QStringLiteral("center")).toArray(), point(10, 20, 0));

    // Pairs of the byte given and the code written. A value between two known weights goes up to
    // the next, as 1 to 5 and 31 to 35; 212 and 254 are held at the largest, 211; 255 stands for
    // the layer's own weight, -1.
    const std::pair<int, int> weights[] = {{0, 0}, {30, 30}, {31, 35}, {255, -1}, {212, 211}, {254, 211}, {1, 5},
                                           {100, 100}, {211, 211}};
    for (auto [given, written] : weights) EXPECT_EQ(cad::LineWeightCode((unsigned char)given), written) << given;
}

TEST_F(CadStandsTest, StandBlockIsInsertedMeasuredAndRinged)
{
    makeStandBlock();
    QString handle;
    // The outline of 5000 at scale 0.1 covers 1000 to 1500 in x and 2000 to 2500 in y. The ring
    // and its centre are checked against this box.
    acad->InsertBlockAtPoint(false, 1000, 2000, 0, 0.1, 0.1, 0.1, 0, {QStringLiteral("NUM"), QStringLiteral("NAME")},
                             {QStringLiteral("12"), QStringLiteral("Фірма «Ромашка»")}, QStringLiteral("Стенди"),
                             QStringLiteral("A-42"), handle);
    ASSERT_FALSE(handle.isEmpty()) << errors.join(u'|').toStdString();
    QString ring;
    acad->AddCircleToBlock(handle, QStringLiteral("temp_ved_indicate"), 100, 100, ring);
    ASSERT_FALSE(ring.isEmpty());
    std::array<double, 3> at{};
    acad->GetBlockInsertionPoint(handle, at);
    // The insertion point is the one given to the insert, exact to the last digit, with no part of
    // the outline's size in it.
    EXPECT_EQ(at, (std::array<double, 3>{1000, 2000, 0}));
    EXPECT_TRUE(acad->ZoomToBlock(handle));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    const QJsonObject read = saveAndRead(QStringLiteral("stand_block.dxf"));
    const QJsonArray model = read.value(QStringLiteral("model")).toArray();
    const QJsonArray inserts = entitiesOfType(model, "INSERT");
    ASSERT_EQ(inserts.size(), 1);
    const QJsonObject insert = inserts.at(0).toObject();
    EXPECT_EQ(insert.value(QStringLiteral("name")).toString(), QStringLiteral("A-42"));
    // The handle handed out by the insert must be the one in the file: callers keep handles, so
    // saving may not renumber the entities.
    EXPECT_EQ(insert.value(QStringLiteral("handle")).toString(), handle);
    EXPECT_EQ(insert.value(QStringLiteral("xscale")).toDouble(), 0.1);
    EXPECT_EQ(insert.value(QStringLiteral("color")).toInt(), 256);
    EXPECT_EQ(insert.value(QStringLiteral("layer")).toString(), QStringLiteral("Стенди"));
    // Each value stands by its tag, in the order of the block's definitions.
    EXPECT_EQ(insert.value(QStringLiteral("attribs")).toArray(),
              (QJsonArray{QJsonArray{"NUM", "12"}, QJsonArray{"NAME", QStringLiteral("Фірма «Ромашка»")}}));
    const QJsonArray block = read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("A-42")).toArray();
    const QJsonObject outline = entitiesOfType(block, "LWPOLYLINE").at(0).toObject();
    EXPECT_TRUE(outline.value(QStringLiteral("closed")).toBool());
    EXPECT_EQ(entitiesOfType(block, "ATTDEF").size(), 2);
    EXPECT_EQ(entitiesOfType(block, "MTEXT").size(), 1);
    const QJsonObject hatch = entitiesOfType(block, "HATCH").at(0).toObject();
    EXPECT_EQ(hatch.value(QStringLiteral("pattern")).toString(), QStringLiteral("ANSI31"));
    EXPECT_EQ(hatch.value(QStringLiteral("layer")).toString(), QStringLiteral("Штриховка"));
    // Colour 256 and line weight -1 both mean that the hatch takes them from its layer.
    EXPECT_EQ(hatch.value(QStringLiteral("color")).toInt(), 256);
    EXPECT_EQ(hatch.value(QStringLiteral("lineweight")).toInt(), -1);
    // ANSI31: one family at 45°, 0,125 apart at scale 1.
    const QJsonArray lines = hatch.value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(lines.size(), 1);
    const QJsonArray line = lines.at(0).toArray();
    EXPECT_EQ(line.at(0).toDouble(), 45.0);
    // The offset is perpendicular to lines at 45°, so both parts are 0.125 × √2 / 2 = 0.088388 in
    // size, x negative and y positive. Times the scale of 500 that is about 44.19.
    EXPECT_NEAR(line.at(3).toDouble(), -0.088388 * 500, 1e-6);
    EXPECT_NEAR(line.at(4).toDouble(), 0.088388 * 500, 1e-6);
    // An empty list of dashes means a continuous line.
    EXPECT_EQ(line.at(5).toArray(), QJsonArray());
    const QJsonObject circle = entitiesOfType(model, "CIRCLE").at(0).toObject();
    // The middle of the 500 × 500 instance: 1000 + 250 and 2000 + 250.
    EXPECT_EQ(circle.value(QStringLiteral("center")).toArray(), point(1250, 2250, 0));
    // The side of 500 and the 100 passed to the call make 600. The hall stand below, 3000 × 2000
    // with 0 passed, gets 3000, its longer side.
    EXPECT_EQ(circle.value(QStringLiteral("radius")).toDouble(), 600.0);
    EXPECT_EQ(circle.value(QStringLiteral("layer")).toString(), QStringLiteral("temp_ved_indicate"));

    // Turned by 90° the outline lies left of the insertion point.
    QString turned;
    // The angle is given in radians. A quarter turn about (1000, 2000) moves the outline to x from
    // 500 to 1000 and leaves y from 2000 to 2500, hence the centre (750, 2250) expected for the
    // second ring.
    acad->InsertBlockAtPoint(false, 1000, 2000, 0, 0.1, 0.1, 0.1, M_PI / 2, {}, {}, QString(), QStringLiteral("A-42"),
                             turned);
    EXPECT_NEAR(acad->GetBlockRotation(turned), M_PI / 2, 1e-9);
    QString ring2;
    acad->AddCircleToBlock(turned, QStringLiteral("temp_ved_indicate"), 100, 100, ring2);
    const QJsonObject again = saveAndRead(QStringLiteral("stand_block_turned.dxf"));
    const QJsonArray circles = entitiesOfType(again.value(QStringLiteral("model")).toArray(), "CIRCLE");
    // The first ring is still in the drawing, so the new one is the second circle in drawing
    // order.
    ASSERT_EQ(circles.size(), 2);
    EXPECT_EQ(circles.at(1).toObject().value(QStringLiteral("center")).toArray(), point(750, 2250, 0));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

TEST_F(CadStandsTest, AttributeValuesInstancesAndBlockFiles)
{
    makeStandBlock();
    QString first, second;
    // A value is given for NUM alone; NAME is filled in later through SetAttributeValues.
    acad->InsertBlockAtPoint(false, 0, 0, 0, 1, 1, 1, 0, {QStringLiteral("NUM")}, {QStringLiteral("1")},
                             QStringLiteral("Стенди"), QStringLiteral("A-42"), first);
    acad->InsertBlockAtPoint(false, 9000, 0, 0, 1, 1, 1, 0, {}, {}, QString(), QStringLiteral("A-42"), second);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    QString found;
    acad->FindBlockInstance(QStringLiteral("A-42"), found);
    EXPECT_EQ(found, second) << "the last instance";
    QString untouched = QStringLiteral("x");
    // An empty block name finds nothing and leaves the caller's variable as it was, so it must not
    // be taken for a fresh result.
    acad->FindBlockInstance(QString(), untouched);
    EXPECT_EQ(untouched, QStringLiteral("x"));
    QStringList handles{QStringLiteral("було")};
    // With an empty name every instance in model space is listed, oldest first, after the entries
    // already in the list.
    EXPECT_TRUE(acad->ReadModelBlocks(QString(), handles));
    EXPECT_EQ(handles, (QStringList{QStringLiteral("було"), first, second}));

    // The attributes sit on a locked layer: written, and the layer locked again.
    ASSERT_TRUE(acad->LockLayer(QStringLiteral("0")));
    // Tags and values are paired by position and may come in another order than in the block; here
    // NAME goes before NUM.
    EXPECT_TRUE(acad->SetAttributeValues(first, {QStringLiteral("NAME"), QStringLiteral("NUM")},
                                         {QStringLiteral("Фірма «Ромашка»"), QStringLiteral("1")}));
    EXPECT_TRUE(acad->IsLayerLocked(QStringLiteral("0")));
    // Unlocked again so that the steps below do not meet a locked layer "0".
    acad->UnlockLayer(QStringLiteral("0"));
    QString value = QStringLiteral("незмінне");
    acad->ReadAttributeValue(first, QStringLiteral("name"), value);
    // Tags are told apart by letter case here, unlike the names of layers and layouts. A tag that
    // is not found leaves the variable unchanged.
    EXPECT_EQ(value, QStringLiteral("незмінне")) << "the tag in other letter case is another tag";
    acad->ReadAttributeValue(first, QStringLiteral("NAME"), value);
    EXPECT_EQ(value, QStringLiteral("Фірма «Ромашка»"));
    QStringList lines;
    EXPECT_TRUE(acad->ReadAttributeValues(first, lines));
    // The lines follow the order of the definitions, not the order in which the values were
    // written.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("NUM=1"), QStringLiteral("NAME=Фірма «Ромашка»")}));
    // Fewer values than tags: refused with the tag's message, not read past the end.
    EXPECT_FALSE(acad->SetAttributeValues(first, {QStringLiteral("NUM"), QStringLiteral("NAME")}, {QStringLiteral("2")}));
    // NAME is second in the tags while there is one value. The expected message is taken off the
    // list, so the check below can demand that nothing else was reported.
    EXPECT_EQ(errors.takeLast(), QStringLiteral("Помилка запису значення атрибуту 'NAME'"));

    EXPECT_FALSE(acad->HandleExists(QStringLiteral("FFFFF")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    // A block by the path of a drawing file is named after the file.
    const QString file = dir.filePath(QStringLiteral("Стенд-кутовий.dxf"));
    {
        // A second engine writes the file and is destroyed at the end of this scope, so the
        // drawing is complete on disk before the first engine reads it.
        auto other = TCad::Create(QStringLiteral("Ведарій CAD"));
        ASSERT_TRUE(other->NewDrawing(file));
        double area = 0;
        QString h;
        ASSERT_TRUE(other->CreatePolyline(kSquare, true, true, QStringLiteral("Контур"), area, h));
        ASSERT_TRUE(other->CreateMText(h, QStringLiteral("Кутовий"), QStringLiteral("Написи"), QString(), 0));
        ASSERT_TRUE(other->SaveDrawing(file));
    }
    QString fromFile;
    // The path stands where a block name is expected. The name kept in the drawing is the file's,
    // without folder and extension, as the next check shows.
    acad->InsertBlockAtPoint(false, 20000, 0, 0, 1, 1, 1, 0, {}, {}, QString(), file, fromFile);
    ASSERT_FALSE(fromFile.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_TRUE(acad->BlockExists(QStringLiteral("Стенд-кутовий")));
    QStringList blocks;
    acad->ReadBlockTable(blocks);
    EXPECT_TRUE(blocks.contains(QStringLiteral("Стенд-кутовий")));

    // Deleting a definition with its instances.
    EXPECT_TRUE(acad->DeleteBlock(QStringLiteral("A-42"), true));
    EXPECT_FALSE(acad->HandleExists(first));
    EXPECT_FALSE(acad->HandleExists(second));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_FALSE(acad->BlockExists(QStringLiteral("A-42")));
    // In an open drawing a block that is not found is reported, so BlockExists is not a silent
    // question: a caller sees a message along with the false.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Помилка пошуку блоку 'A-42'")});
    errors.clear();
    // An instance in use keeps its definition.
    EXPECT_FALSE(acad->DeleteBlock(QStringLiteral("Стенд-кутовий"), false));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Помилка при стиранні блоку.")});
    const QJsonObject read = saveAndRead(QStringLiteral("stand_instances.dxf"));
    const QJsonObject blocksRead = read.value(QStringLiteral("blocks")).toObject();
    EXPECT_FALSE(blocksRead.contains(QStringLiteral("A-42")));
    const QJsonArray corner = blocksRead.value(QStringLiteral("Стенд-кутовий")).toArray();
    // What lay in the model space of the file became the content of the block: its one outline and
    // its text.
    EXPECT_EQ(entitiesOfType(corner, "LWPOLYLINE").size(), 1);
    EXPECT_EQ(entitiesOfType(corner, "MTEXT").at(0).toObject().value(QStringLiteral("text")).toString(),
              QStringLiteral("Кутовий"));
}

TEST_F(CadStandsTest, HatchesInDefinitionsAndOverInstances)
{
    // The block holds two squares of 1000 with a gap of 1000 between them, a text and one
    // attribute definition. These are the pieces from which the hatch paths are counted below.
    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("Два"), {}, {QStringLiteral("NUM")}, {QStringLiteral("Номер")},
                                  {QStringLiteral("1")}));
    double area = 0;
    QString h;
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("Два"), kSquare, true, true, QString(), area, h));
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("Два"), {2000, 0, 3000, 0, 3000, 1000, 2000, 1000}, true,
                                            true, QString(), area, h));
    ASSERT_TRUE(acad->CreateMTextInBlock(QStringLiteral("Два"), QStringLiteral("Текст"), QString(), QString(), 0));
    // Two hatches go in, ANSI31 without islands and BOX with them, so that the pattern shows which
    // one a later call removed.
    ASSERT_TRUE(acad->CreateHatch(QStringLiteral("Два"), QString(), 1, QStringLiteral("ANSI31"), 10, 0, 0, false, false));
    ASSERT_TRUE(acad->CreateHatch(QStringLiteral("Два"), QString(), 1, QStringLiteral("BOX"), 10, 0, 0, true, true));
    // The type is 0, so the pattern name NET is passed over while the layer, the scale of 20 and
    // the angle of 45 are taken. The hatch that remains is still BOX, with the new settings.
    ASSERT_TRUE(acad->UpdateHatch(QStringLiteral("Два"), QStringLiteral("Штрихи"), 0, QStringLiteral("NET"), 20, 0, 45));
    // One call removes one hatch, the older; BOX is what the dump finds.
    ASSERT_TRUE(acad->DeleteHatchFromBlock(QStringLiteral("Два")));
    // A pattern of no name fails and adds nothing.
    EXPECT_FALSE(acad->CreateHatch(QStringLiteral("Два"), QString(), 1, QStringLiteral("НЕМА"), 10, 0, 0, false, false));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Помилка створення штриховки 'НЕМА'")});
    errors.clear();

    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("A-42"), {}, {}, {}, {}));
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("A-42"), kStandOutline, true, true, QString(), area, h));
    QString instance;
    acad->InsertBlockAtPoint(false, 1000, 2000, 0, 0.1, 0.1, 0.1, 0, {}, {}, QString(), QStringLiteral("A-42"), instance);
    // Type 0 with no pattern name draws plain parallel lines of the user's own, here 50 apart and
    // at 30°.
    ASSERT_TRUE(acad->HatchBlockReference(instance, QStringLiteral("temp_ved_indicate"), 0, QString(), 0, 50, 30));
    // The first refusal is for an unknown pattern and the second for an unknown handle. Each
    // leaves one message, two in all.
    EXPECT_FALSE(acad->HatchBlockReference(instance, QString(), 1, QStringLiteral("НЕМА"), 1, 0, 0));
    EXPECT_FALSE(acad->HatchBlockReference(QStringLiteral("FFFFF"), QString(), 1, QStringLiteral("ANSI31"), 1, 0, 0));
    EXPECT_EQ(errors.size(), 2);

    const QJsonObject read = saveAndRead(QStringLiteral("stand_hatches.dxf"));
    const QJsonArray two = read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("Два")).toArray();
    const QJsonArray hatches = entitiesOfType(two, "HATCH");
    ASSERT_EQ(hatches.size(), 1) << "the first of the two went";
    const QJsonObject left = hatches.at(0).toObject();
    // The second hatch (BOX) with its islands: two outer loops, the text and the attribute.
    EXPECT_EQ(left.value(QStringLiteral("pattern")).toString(), QStringLiteral("BOX")) << "type 0 keeps the pattern";
    EXPECT_EQ(left.value(QStringLiteral("angle")).toDouble(), 45.0);
    EXPECT_EQ(left.value(QStringLiteral("scale")).toDouble(), 20.0);
    EXPECT_EQ(left.value(QStringLiteral("layer")).toString(), QStringLiteral("Штрихи"));
    // Four paths: one for each of the two squares, one for the text and one for the attribute.
    EXPECT_EQ(left.value(QStringLiteral("paths")).toArray().size(), 4);
    const QJsonArray boxLines = left.value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(boxLines.size(), 8);
    // The pattern's first family runs at 90°, and the hatch angle of 45 is already added in the
    // stored lines: 90 + 45 = 135.
    EXPECT_EQ(boxLines.at(0).toArray().at(0).toDouble(), 135.0) << "the pattern's lines turned by 45°";

    const QJsonArray modelHatches = entitiesOfType(read.value(QStringLiteral("model")).toArray(), "HATCH");
    // Just the successful call left a hatch; the two refused ones added nothing to model space.
    ASSERT_EQ(modelHatches.size(), 1);
    const QJsonObject over = modelHatches.at(0).toObject();
    EXPECT_EQ(over.value(QStringLiteral("pattern_type")).toInt(), 0);
    EXPECT_EQ(over.value(QStringLiteral("layer")).toString(), QStringLiteral("temp_ved_indicate"));
    const QJsonArray paths = over.value(QStringLiteral("paths")).toArray();
    ASSERT_EQ(paths.size(), 1);
    // The hatch lies in model space, so its corners are those of the instance and not of the
    // block: the outline of 5000 times 0.1, moved to (1000, 2000). Each path is a pair of flags
    // and points, hence at(1).
    EXPECT_EQ(paths.at(0).toArray().at(1).toArray(),
              (QJsonArray{point(1000, 2000), point(1500, 2000), point(1500, 2500), point(1000, 2500)}));
    const QJsonArray userLine = over.value(QStringLiteral("lines")).toArray().at(0).toArray();
    EXPECT_EQ(userLine.at(0).toDouble(), 30.0);
    // The length of the offset is the distance between neighbouring lines, whichever way they run,
    // so 50 can be checked without working out the two parts.
    EXPECT_NEAR(std::hypot(userLine.at(3).toDouble(), userLine.at(4).toDouble()), 50.0, 1e-6);
}

// The same block as in the test before, hatched without islands: the text and the attribute are
// still there but must not add paths, which leaves two instead of four.
TEST_F(CadStandsTest, TwoOuterLoopsWithoutIslands)
{
    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("Два"), {}, {QStringLiteral("NUM")}, {QStringLiteral("Номер")},
                                  {QStringLiteral("1")}));
    double area = 0;
    QString h;
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("Два"), kSquare, true, true, QString(), area, h));
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("Два"), {2000, 0, 3000, 0, 3000, 1000, 2000, 1000}, true,
                                            true, QString(), area, h));
    ASSERT_TRUE(acad->CreateMTextInBlock(QStringLiteral("Два"), QStringLiteral("Текст"), QString(), QString(), 0));
    ASSERT_TRUE(acad->CreateHatch(QStringLiteral("Два"), QString(), 1, QStringLiteral("ANSI31"), 10, 0, 0, false, false));
    const QJsonObject read = saveAndRead(QStringLiteral("stand_hatch_two_loops.dxf"));
    const QJsonArray two = read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("Два")).toArray();
    const QJsonArray paths = entitiesOfType(two, "HATCH").at(0).toObject().value(QStringLiteral("paths")).toArray();
    ASSERT_EQ(paths.size(), 2);
    // Bit 1 of the path flags marks an outer boundary. Other bits may be set beside it, so it is
    // tested alone.
    for (const auto& p : paths) EXPECT_TRUE(p.toArray().at(0).toInt() & 1) << "an outer loop";
}

TEST_F(CadStandsTest, DrawingOfAnotherProgramIsWorkedOnAndStaysSound)
{
    // The hall drawing ezdxf wrote: a stand STAND_A with three attributes, an instance of it.
    const QString hall = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    ASSERT_TRUE(acad->OpenDrawing(hall));
    QStringList handles;
    // With a name given, the list holds the instances of that block; an empty name would have
    // listed all of them.
    ASSERT_TRUE(acad->ReadModelBlocks(QStringLiteral("STAND_A"), handles));
    ASSERT_EQ(handles.size(), 1);
    QStringList lines;
    ASSERT_TRUE(acad->ReadAttributeValues(handles.first(), lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("NUM=12"), QStringLiteral("FIRM=Фірма «Ромашка»"), QStringLiteral("SIGN=Ω")}));
    // One tag is written and the other two are left out of the call, so a partial update is enough
    // to change NUM from 12 to 13.
    EXPECT_TRUE(acad->SetAttributeValues(handles.first(), {QStringLiteral("NUM")}, {QStringLiteral("13")}));
    ASSERT_TRUE(acad->CreateHatch(QStringLiteral("STAND_A"), QStringLiteral("Стенди"), 1, QStringLiteral("NET"), 20, 0, 0,
                                  true, true));
    // An empty layer and a scale of 0 are passed along with a new pattern and angle. The hatch was
    // made with scale 20, which is what the file must still show.
    ASSERT_TRUE(acad->UpdateHatch(QStringLiteral("STAND_A"), QString(), 1, QStringLiteral("ANSI37"), 0, 0, 30));
    ASSERT_TRUE(acad->HatchBlockReference(handles.first(), QStringLiteral("temp_ved_indicate"), 1,
                                          QStringLiteral("DOTS"), 100, 0, 0));
    QString ring;
    acad->AddCircleToBlock(handles.first(), QStringLiteral("temp_ved_indicate"), 0, 255, ring);
    EXPECT_FALSE(ring.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    // The path changes before the save, so hall.dxf stays as it was written and the work goes to a
    // drawing of its own.
    path = dir.filePath(QStringLiteral("hall_worked.dxf"));
    QJsonObject read = saveAndRead(QStringLiteral("stand_hall_worked.dxf"));
    const QJsonArray model = read.value(QStringLiteral("model")).toArray();
    const QJsonObject insert = entitiesOfType(model, "INSERT").at(0).toObject();
    EXPECT_EQ(insert.value(QStringLiteral("attribs")).toArray().at(0).toArray(), (QJsonArray{"NUM", "13"}));
    const QJsonArray modelHatches = entitiesOfType(model, "HATCH");
    ASSERT_EQ(modelHatches.size(), 2) << "the hall's own and the one over the stand";
    EXPECT_EQ(modelHatches.at(1).toObject().value(QStringLiteral("pattern")).toString(), QStringLiteral("DOTS"));
    // The stand covers 3000 × 2000 from (1000, 1000), so the hatch ends at (4000, 3000) and the
    // ring below is centred at (2500, 2000).
    EXPECT_EQ(modelHatches.at(1).toObject().value(QStringLiteral("paths")).toArray().at(0).toArray().at(1).toArray(),
              (QJsonArray{point(1000, 1000), point(4000, 1000), point(4000, 3000), point(1000, 3000)}));
    const QJsonObject circle = entitiesOfType(model, "CIRCLE").at(0).toObject();
    EXPECT_EQ(circle.value(QStringLiteral("center")).toArray(), point(2500, 2000, 0));
    EXPECT_EQ(circle.value(QStringLiteral("radius")).toDouble(), 3000.0);
    const QJsonArray stand = read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("STAND_A")).toArray();
    const QJsonObject hatch = entitiesOfType(stand, "HATCH").at(0).toObject();
    EXPECT_EQ(hatch.value(QStringLiteral("pattern")).toString(), QStringLiteral("ANSI37"));
    EXPECT_EQ(hatch.value(QStringLiteral("scale")).toDouble(), 20.0) << "a scale of 0 keeps the hatch's";
    EXPECT_EQ(hatch.value(QStringLiteral("angle")).toDouble(), 30.0);
    EXPECT_EQ(hatch.value(QStringLiteral("paths")).toArray().size(), 4) << "the outline and three attribute islands";

    // The stand goes with its instance; the drawing stays sound.
    ASSERT_TRUE(acad->OpenDrawing(path));
    // The order matters: the stand goes first, then the ring and the hatch drawn on the temporary
    // layer, and the layer last, since a layer in use is not deleted.
    EXPECT_TRUE(acad->DeleteBlock(QStringLiteral("STAND_A"), true));
    EXPECT_TRUE(acad->EraseLayerEntities(QStringLiteral("temp_ved_indicate")));
    EXPECT_TRUE(acad->DeleteLayer(QStringLiteral("temp_ved_indicate"), false));
    path = dir.filePath(QStringLiteral("hall_cleared.dxf"));
    read = saveAndRead(QStringLiteral("stand_hall_cleared.dxf"));
    EXPECT_FALSE(read.value(QStringLiteral("blocks")).toObject().contains(QStringLiteral("STAND_A")));
    EXPECT_TRUE(entitiesOfType(read.value(QStringLiteral("model")).toArray(), "INSERT").isEmpty());
    // The hatch that belongs to the hall itself is left; the one drawn over the stand went with
    // its layer.
    EXPECT_EQ(entitiesOfType(read.value(QStringLiteral("model")).toArray(), "HATCH").size(), 1);
    EXPECT_FALSE(read.value(QStringLiteral("layers")).toObject().contains(QStringLiteral("temp_ved_indicate")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
}

// Builds an empty table with the columns used to exchange attribute definitions. The caller owns
// it: either through the parent, or, with a null parent, by wrapping the pointer as the test below
// does. The columns are set before createDataSet makes the table from them.
data::MemDataSet* standAttTable(QObject* parent)
{
    auto* ds = new data::MemDataSet(parent);
    QList<data::FieldDef> defs;
    auto add = [&](const char* name, data::FieldKind kind, int size = 0) {
        data::FieldDef f;
        f.name = QString::fromLatin1(name);
        f.kind = kind;
        f.size = size;
        defs << f;
    };
    using K = data::FieldKind;
    add("SA_TAG", K::String, 50);
    add("SA_PROMPT", K::String, 100);
    add("SA_VALUE", K::String, 250);
    add("SA_TEXT_STYLE", K::String, 50);
    add("SA_HEIGHT", K::Float);
    add("SA_ROTATION", K::Float);
    add("SA_POINT_X", K::Float);
    add("SA_POINT_Y", K::Float);
    add("SA_POINT_Z", K::Float);
    add("SA_INVISIBLE", K::Integer);
    add("SA_CONSTANT", K::Integer);
    add("SA_VERIFY", K::Integer);
    add("SA_PRESET", K::Integer);
    add("SA_HANDLE", K::String, 20);
    add("SA_LAYER", K::String, 100);
    ds->setFieldDefs(defs);
    ds->createDataSet();
    return ds;
}

// The fields are told apart by position, so the order is fixed. The third place, where the writing
// list has SA_VALUE, is empty: reading then leaves the values in the table as the user typed them.
const QStringList kReadFields{"SA_TAG",      "SA_PROMPT",  "",           "SA_TEXT_STYLE", "SA_HEIGHT",
                              "SA_ROTATION", "SA_POINT_X", "SA_POINT_Y", "SA_POINT_Z",    "SA_INVISIBLE",
                              "SA_CONSTANT", "SA_VERIFY",  "SA_PRESET",  "SA_HANDLE",     "SA_LAYER"};
// Here the value is written, and the handle is left out because the drawing assigns it. SA_LAYER
// therefore stands fourteenth, not fifteenth as in the list for reading.
const QStringList kWriteFields{"SA_TAG",     "SA_PROMPT",  "SA_VALUE",     "SA_TEXT_STYLE", "SA_HEIGHT",
                               "SA_ROTATION", "SA_POINT_X", "SA_POINT_Y",  "SA_POINT_Z",    "SA_INVISIBLE",
                               "SA_CONSTANT", "SA_VERIFY",  "SA_PRESET",   "SA_LAYER"};

TEST_F(CadStandsTest, AttributeDefinitionsAreExchangedWithTheAttributeTable)
{
    // A template drawing: three definitions in model space.
    QObject owner;
    {
        // The table has no parent, so the pointer alone frees it at the end of the scope; the one
        // read into later belongs to the owner object.
        std::unique_ptr<data::MemDataSet> rows(standAttTable(nullptr));
        for (const char* tag : {"NUM", "NAME", "AREA"}) {
            rows->append();
            rows->setValue(QStringLiteral("SA_TAG"), QString::fromLatin1(tag));
            rows->setValue(QStringLiteral("SA_PROMPT"), QStringLiteral("Підказка ") + QString::fromLatin1(tag));
            rows->setValue(QStringLiteral("SA_ROTATION"), 90.0);
            rows->setValue(QStringLiteral("SA_HEIGHT"), 0.0);
            rows->setValue(QStringLiteral("SA_POINT_X"), 100.0);
            rows->setValue(QStringLiteral("SA_POINT_Y"), 200.0);
            rows->setValue(QStringLiteral("SA_POINT_Z"), 0.0);
            // True is written as -1 and comes back as -1, so AREA is the invisible one of the
            // three.
            rows->setValue(QStringLiteral("SA_INVISIBLE"), QString::fromLatin1(tag) == QLatin1String("AREA") ? -1 : 0);
            rows->setValue(QStringLiteral("SA_LAYER"), QStringLiteral("Атрибути"));
            rows->post();
        }
        // The definitions go into the drawing held in memory, and the read below takes them from
        // there; no save lies between.
        ASSERT_TRUE(acad->WriteModelAttributeDefs(rows.get(), kWriteFields));
    }
    auto* table = standAttTable(&owner);
    ASSERT_TRUE(acad->ReadModelAttributeDefs(table, kReadFields));
    ASSERT_EQ(table->recordCount(), 3);
    ASSERT_TRUE(table->locate(QStringLiteral("SA_TAG"), QStringLiteral("AREA")));
    EXPECT_EQ(table->asFloat(QStringLiteral("SA_ROTATION")), 90.0);
    EXPECT_EQ(table->asFloat(QStringLiteral("SA_HEIGHT")), 10.0) << "a height of 0 keeps the new definition's 10";
    EXPECT_EQ(table->asInteger(QStringLiteral("SA_INVISIBLE")), -1);
    EXPECT_EQ(table->asString(QStringLiteral("SA_PROMPT")), QStringLiteral("Підказка AREA"));
    EXPECT_EQ(table->asString(QStringLiteral("SA_LAYER")), QStringLiteral("Атрибути"));
    EXPECT_FALSE(table->asString(QStringLiteral("SA_HANDLE")).isEmpty());
    // The values the user gave stay through a second reading.
    for (table->first(); !table->eof(); table->next()) {
        table->edit();
        table->setValue(QStringLiteral("SA_VALUE"), QStringLiteral("[") + table->asString(QStringLiteral("SA_TAG")) + "]");
        table->post();
    }
    // The drawing loses NAME; a row "num" stands beside the definition "NUM".
    {
        std::unique_ptr<data::MemDataSet> rows(standAttTable(nullptr));
        for (const char* tag : {"NUM", "AREA"}) {
            rows->append();
            rows->setValue(QStringLiteral("SA_TAG"), QString::fromLatin1(tag));
            rows->post();
        }
        // Writing makes the model space follow the table: NAME has no row this time, and its
        // definition goes.
        ASSERT_TRUE(acad->WriteModelAttributeDefs(rows.get(), kWriteFields));
    }
    ASSERT_TRUE(table->locate(QStringLiteral("SA_TAG"), QStringLiteral("NUM")));
    table->edit();
    table->setValue(QStringLiteral("SA_TAG"), QStringLiteral("num"));
    table->post();
    ASSERT_TRUE(acad->ReadModelAttributeDefs(table, kReadFields));
    QStringList tags, values;
    for (table->first(); !table->eof(); table->next()) {
        tags << table->asString(QStringLiteral("SA_TAG"));
        values << table->asString(QStringLiteral("SA_VALUE"));
    }
    // The row "num" was matched to the definition "NUM" without regard to letter case and took
    // over its spelling. Its value "[NUM]" shows that the row was kept and not made anew; the row
    // of NAME went together with its definition.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("NUM"), QStringLiteral("AREA")}));
    EXPECT_EQ(values, (QStringList{QStringLiteral("[NUM]"), QStringLiteral("[AREA]")}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();

    // Into a block: a definition without a row goes, a new row gets a definition with its settings.
    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("A-42"), {}, {QStringLiteral("OLD"), QStringLiteral("NUM")},
                                  {QStringLiteral("-"), QStringLiteral("-")}, {QStringLiteral("-"), QStringLiteral("-")}));
    {
        std::unique_ptr<data::MemDataSet> rows(standAttTable(nullptr));
        rows->append();
        rows->setValue(QStringLiteral("SA_TAG"), QStringLiteral("NUM"));
        rows->setValue(QStringLiteral("SA_HEIGHT"), 0.0);
        rows->post();
        rows->append();
        rows->setValue(QStringLiteral("SA_TAG"), QStringLiteral("FIRM"));
        rows->setValue(QStringLiteral("SA_PROMPT"), QStringLiteral("Фірма"));
        rows->setValue(QStringLiteral("SA_VALUE"), QStringLiteral("{FIRM_NAME}"));
        rows->setValue(QStringLiteral("SA_TEXT_STYLE"), QStringLiteral("Стенд"));
        rows->setValue(QStringLiteral("SA_HEIGHT"), 150.0);
        rows->setValue(QStringLiteral("SA_ROTATION"), 90.0);
        rows->setValue(QStringLiteral("SA_POINT_X"), 10.0);
        rows->setValue(QStringLiteral("SA_POINT_Y"), 20.0);
        rows->setValue(QStringLiteral("SA_POINT_Z"), 0.0);
        rows->post();
        // The rows are read during this call, so the table has to live until it returns; it is
        // freed at the end of the scope.
        ASSERT_TRUE(acad->WriteBlockAttributeDefs(QStringLiteral("A-42"), QString(), rows.get(), kWriteFields));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    const QJsonObject read = saveAndRead(QStringLiteral("stand_attribute_definitions.dxf"));
    const QJsonArray defs =
        entitiesOfType(read.value(QStringLiteral("blocks")).toObject().value(QStringLiteral("A-42")).toArray(), "ATTDEF");
    // The definition that stayed comes first and the new one after it.
    ASSERT_EQ(defs.size(), 2);
    const QJsonObject num = defs.at(0).toObject();
    EXPECT_EQ(num.value(QStringLiteral("tag")).toString(), QStringLiteral("NUM"));
    EXPECT_EQ(num.value(QStringLiteral("height")).toDouble(), 1.0) << "a height of 0 keeps the definition's";
    const QJsonObject firm = defs.at(1).toObject();
    EXPECT_EQ(firm.value(QStringLiteral("tag")).toString(), QStringLiteral("FIRM"));
    EXPECT_EQ(firm.value(QStringLiteral("prompt")).toString(), QStringLiteral("Фірма"));
    EXPECT_EQ(firm.value(QStringLiteral("text")).toString(), QStringLiteral("{FIRM_NAME}"));
    EXPECT_EQ(firm.value(QStringLiteral("height")).toDouble(), 150.0);
    // The table holds the rotation in degrees, and ezdxf reads the same 90 back; the angles of
    // block instances are passed in radians instead.
    EXPECT_EQ(firm.value(QStringLiteral("rotation")).toDouble(), 90.0);
    EXPECT_EQ(firm.value(QStringLiteral("insert")).toArray(), point(10, 20, 0));
    const QJsonArray model = read.value(QStringLiteral("model")).toArray();
    // NUM and AREA in model space are untouched by the write into the block, which deals with the
    // named block alone.
    EXPECT_EQ(entitiesOfType(model, "ATTDEF").size(), 2);
}

TEST_F(CadStandsTest, SheetViewportShowsTheStandAndReturnsToFit)
{
    const QString hall = dir.filePath(QStringLiteral("hall.dxf"));
    testsupport::WriteHallDrawing(hall);
    {
        // The sheet measured in inches, its viewport 5 high.
        auto d = cad::DxfDrawing::Load(hall);
        auto& layout = d->records[size_t(d->FindLayout(QStringLiteral("PRINT")))];
        // Group 72 of a layout gives the paper units, and 0 stands for inches. The scale of the
        // viewport then has to be converted by 25.4.
        layout.setInteger(72, 0);
        for (auto& r : d->records)
            if (r.isType("VIEWPORT") && r.integer(69) != 1) r.setNumber(41, 5);
        // The sheet is changed in the file before the engine opens it, so the driver meets it as a
        // finished drawing.
        d->Save(hall);
    }
    ASSERT_TRUE(acad->OpenDrawing(hall));
    ASSERT_TRUE(acad->CreateBlock(QStringLiteral("A-42"), {}, {}, {}, {}));
    double area = 0;
    QString h;
    ASSERT_TRUE(acad->CreatePolylineInBlock(QStringLiteral("A-42"), kStandOutline, true, true, QString(), area, h));
    QString instance;
    acad->InsertBlockAtPoint(false, 1000, 2000, 0, 0.1, 0.1, 0.1, 0, {}, {}, QString(), QStringLiteral("A-42"), instance);
    ASSERT_TRUE(acad->ShowViewportOnSheet(QStringLiteral("PRINT"), instance, 5000));
    path = dir.filePath(QStringLiteral("shown.dxf"));
    QJsonObject read = saveAndRead(QStringLiteral("stand_sheet_viewport.dxf"));
    // A viewport is dumped as its handle, height on paper, height of the view and the two
    // coordinates of the view's centre.
    QJsonArray vp = read.value(QStringLiteral("viewports")).toObject().value(QStringLiteral("PRINT")).toArray().at(0).toArray();
    // The height of 5 inches is 127 mm, and 127 / 5000 = 0.0254. With 5 on paper the view is
    // therefore about 196.85 high.
    EXPECT_NEAR(vp.at(1).toDouble() / vp.at(2).toDouble(), 0.0254, 1e-9) << "custom scale 5 × 25,4 / 5000";
    // The view is centred on the middle of the instance: 1000 + 250 and 2000 + 250.
    EXPECT_EQ(vp.at(3).toDouble(), 1250.0);
    EXPECT_EQ(vp.at(4).toDouble(), 2250.0);

    // Gives up the close view of the stand: the view height grows from about 197 to 5000 or more.
    ASSERT_TRUE(acad->ActivateSheetViewport(QStringLiteral("PRINT")));
    read = saveAndRead(QStringLiteral("stand_sheet_viewport_fit.dxf"));
    vp = read.value(QStringLiteral("viewports")).toObject().value(QStringLiteral("PRINT")).toArray().at(0).toArray();
    EXPECT_GE(vp.at(2).toDouble(), 5000.0) << "the whole hall in view";
    // An unknown sheet is refused with a message that names it, and this is the one error of the
    // whole test.
    EXPECT_FALSE(acad->ShowViewportOnSheet(QStringLiteral("НЕМА"), instance, 5000));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Помилка відображення видового екрану на листі НЕМА")});
}

} // namespace
