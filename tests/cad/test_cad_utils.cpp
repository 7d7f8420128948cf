// The drawing helpers of the plan editor: drawing files by extension, line weights and
// types, the entity factories, the export layout, vertex text, boxes, labels and texts, and
// the stored layer states of a layer configuration.
#include "cad/editor/CadUtils.h"
#include "cad/editor/PlanRecords.h"
#include "platform/Error.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QJsonArray>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace cad;

// The kind is decided by the name alone, without opening a file. Reading the contents is a
// separate step that can still refuse a kind that was recognised.
TEST(CadFileTest, DrawingsAreKnownByTheirExtension)
{
    EXPECT_EQ(OpenDrawingFile(QStringLiteral("Plan.DXF")), DrawingKind::Dxf);
    EXPECT_EQ(OpenDrawingFile(QStringLiteral("plan.HPGL2")), DrawingKind::Hpgl);
    EXPECT_EQ(OpenDrawingFile(QStringLiteral("PLAN.DWG")), DrawingKind::Dwg);
    // The dot in the folder's name must not be taken for the start of the extension.
    EXPECT_EQ(OpenDrawingFile(QStringLiteral("a.b/plan.svg")), DrawingKind::Svg);
    // An unknown extension, none at all, and a known one followed by another: only the last suffix
    // counts, so plan.dxf.bak is not a DXF file.
    for (const char* name : {"plan.dwf", "plan", "plan.dxf.bak"}) {
        try {
            OpenDrawingFile(QString::fromLatin1(name));
            // Reached only if nothing was thrown. ADD_FAILURE records the failure and lets the
            // remaining names be tried.
            ADD_FAILURE() << name;
        } catch (const VedError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Невідомий тип файлу")) << name;
        }
    }
    try {
        // OpenDrawingFile accepts the .dwg name above, yet loading it fails with advice on what to
        // do instead, not with the message for unknown types.
        LoadDrawing(QStringLiteral("plan.dwg"), QByteArray("AC1018"));
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Файли DWG програма не читає: збережіть креслення у форматі DXF"));
    }
    auto d = DxfDrawing::CreateNew();
    // Setting the colour of a layer that does not exist yet creates it, as the layer list below
    // shows.
    SetLayerColor(*d, QStringLiteral("Стенди"), 0);
    // Both lists start with an old entry to show the difference between the two functions: layers
    // are appended to what is there, while layouts replace it.
    QStringList layers{QStringLiteral("було")}, layouts{QStringLiteral("було")};
    EXPECT_TRUE(ListDrawingLayers(d->Serialize(), QStringLiteral("a.dxf"), layers));
    EXPECT_TRUE(ListDrawingLayouts(d->Serialize(), QStringLiteral("a.dxf"), layouts));
    EXPECT_EQ(layers, (QStringList{QStringLiteral("було"), QStringLiteral("0"), QStringLiteral("Стенди")}));
    EXPECT_EQ(layouts, (QStringList{QStringLiteral("Model"), QStringLiteral("Layout1")}));
}

TEST(CadPickerTest, LineWeightsAndLineTypes)
{
    QStringList weights;
    ListLineWeights(weights);
    // The list is made of the marker -3 followed by 24 widths from 0,00 to 2,11, written with a
    // decimal comma.
    ASSERT_EQ(weights.size(), 25);
    EXPECT_EQ(weights.first(), QStringLiteral("-3"));
    EXPECT_EQ(weights.at(1), QStringLiteral("0,00"));
    EXPECT_EQ(weights.last(), QStringLiteral("2,11"));
    const struct {
        double weight;
        const char* caption;
    } captions[] = {{0.25, "0,25 мм"}, {-2, "За блоком"}, {-1, "За шаром"}, {-3, "Стандарт"}, {2.11, "2,11 мм"}};
    // Negative weights are markers with captions of their own; the others are shown in millimetres
    // with two decimals.
    for (const auto& c : captions) EXPECT_EQ(LineWeightCaption(c.weight), QString::fromUtf8(c.caption));
    // The length is the sum of the dashes and gaps without their signs, raised to 1 if it is
    // smaller: 0.5 + 0.25 = 0.75 gives 1, and 12.7 + 6.35 gives 19.05. An empty pattern gives 1 as
    // well, so the result can be divided by.
    EXPECT_EQ(LineTypePatternLength({0.5, -0.25}), 1.0);
    EXPECT_NEAR(LineTypePatternLength({12.7, -6.35}), 19.05, 1e-12);
    EXPECT_EQ(LineTypePatternLength({}), 1.0);
    auto d = DxfDrawing::CreateNew();
    QStringList types;
    ListLineTypes(*d, types);
    // The empty name comes first and stands for the default type, which LineTypeCaption shows as
    // "Стандарт".
    EXPECT_EQ(types.first(), QString());
    for (const char* name : {"Continuous", "CENTER", "ISO dash", "ISO dot"}) EXPECT_TRUE(types.contains(QString::fromLatin1(name))) << name;
    EXPECT_NEAR(LineTypePatternLength(LineTypeDashes(*d, QStringLiteral("DASHED"))), 19.05, 1e-12);
    EXPECT_EQ(LineTypeCaption(QString()), QStringLiteral("Стандарт"));
}

TEST(CadFactoryTest, TextHeightFollowsTheStyleAndTheGivenHeight)
{
    auto d = DxfDrawing::CreateNew();
    // CreateText looks the style up in the drawing's table, so the style has to be added first.
    d->AddTableEntry("STYLE", CreateTextStyle(*d, QStringLiteral("fixed"), QStringLiteral("Arial"),
                                              QStringLiteral("arial.ttf"), 250, 0.8, 0, false, false));
    // A height that is given wins (100 over the style's 250), then comes the style's fixed height,
    // then 500. An unknown style is treated like none.
    const struct {
        const char* style;
        double height;
        double expected;
    } cases[] = {{"", 0, 500}, {"fixed", 0, 250}, {"fixed", 100, 100}, {"missing", 0, 500}};
    for (const auto& c : cases) {
        const DxfRecord t = CreateText(*d, {1, 2, 0}, {0, 0, 0}, QStringLiteral("Стенд"), QString::fromLatin1(c.style),
                                       c.height, EntityFormat{});
        // In DXF, group 40 of a TEXT is its height and group 11 its second alignment point.
        EXPECT_EQ(t.number(40), c.expected) << c.style << c.height;
        EXPECT_FALSE(t.has(11)) << "no alignment point at (0, 0, 0)";
    }
}

// Fills a drawing through the factories, saves it and lets ezdxf judge the file, so the factories
// are not checked merely by the reader that belongs to them.
TEST(CadFactoryTest, DrawingMadeFromNothingIsReadByAnotherProgramWithoutFindings)
{
    auto d = DxfDrawing::CreateNew();
    // The tables are filled before the entities, because the text factories take heights from the
    // styles by name.
    for (const TStyleFont& s : DefaultTextStyles())
        d->AddTableEntry("STYLE", CreateTextStyle(*d, s.Name, s.FontName, s.FileName, s.Height, s.WidthFactor,
                                                  s.ObliqueAngle, s.Bold, s.Italic));
    AddStandardLineTypes(*d);
    SetLayerColor(*d, QStringLiteral("cs_stand"), RGBColor(0, 128, 0));
    SetLayerColor(*d, QStringLiteral("чорний"), 0);
    SetLayerLineWeight(*d, QStringLiteral("cs_stand"), 0.5);
    const EntityFormat stand{kColorByLayer, 0.5, QStringLiteral("CONTINUOUS"), QStringLiteral("cs_stand")};
    // The first corner is repeated at the end, which closes the contour for both the polyline and
    // the hatch.
    const TPointList contour{{0, 0, 0}, {3000, 0, 0}, {3000, 2000, 0}, {0, 2000, 0}, {0, 0, 0}};
    // The factory returns the polyline's head followed by the records that belong to it. AddEntity
    // takes these separately, so the head is moved out and its emptied slot erased before the rest
    // is handed over.
    std::vector<DxfRecord> polyline = CreatePolyline(*d, contour, stand);
    DxfRecord head = std::move(polyline.front());
    polyline.erase(polyline.begin());
    d->AddEntity(std::move(head), d->ModelSpace(), std::move(polyline));
    d->AddEntity(CreateHatch(*d, contour, QStringLiteral("BRICK"), 500, 30,
                             {RGBColor(255, 255, 0), 0, QStringLiteral("CONTINUOUS"), QStringLiteral("cs_type")}),
                 d->ModelSpace());
    // In MTEXT, \P is a paragraph break. It must come back from the file unchanged, together with
    // the Cyrillic letters, the quotes and the Ω.
    d->AddEntity(CreateMText(*d, {0, 2000, 3000, 0}, QStringLiteral("Фірма «Ромашка»\\PСтенд № 15 Ω"),
                             QStringLiteral("ved_mtext"), 0, {RGBColor(255, 255, 255), -1, QString(), QStringLiteral("cs_text")}),
                 d->ModelSpace());
    d->AddEntity(CreateText(*d, {100, 100, 0}, {0, 0, 0}, QStringLiteral("A-15"), QStringLiteral("ved_att"), 0,
                            {kColorForeground, -1, QString(), QStringLiteral("cs_NUM")}),
                 d->ModelSpace());
    d->AddEntity(CreateLine(*d, 0, 0, 100, 100, 1, {RGBColor(12, 34, 56), 0.25, QStringLiteral("ISO dash"), QString()}),
                 d->ModelSpace());
    d->AddEntity(CreateCircle(*d, 1500, 1000, 1800, {RGBColor(255, 0, 0), 1, QString(), QStringLiteral("za_stand")}),
                 d->ModelSpace());
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("made.dxf"));
    d->Save(path);
    testsupport::KeepTestOutput(path, QStringLiteral("cad/made_by_factories.dxf"));
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(path);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    for (const char* style : {"ved_grid", "ved_mtext", "ved_att", "ved_zone"})
        EXPECT_TRUE(read.value(QStringLiteral("styles")).toArray().contains(QString::fromLatin1(style))) << style;
    // Only cs_stand and чорний were set up by hand. The other layers were merely named in entity
    // formats and must still have entries in the file.
    for (const char* layer : {"cs_stand", "чорний", "cs_type", "cs_text", "cs_NUM", "za_stand"})
        EXPECT_TRUE(read.value(QStringLiteral("layers")).toArray().contains(QString::fromUtf8(layer))) << layer;
    EXPECT_EQ(read.value(QStringLiteral("mtexts")).toArray(), QJsonArray{QStringLiteral("Фірма «Ромашка»\\PСтенд № 15 Ω")});
    EXPECT_EQ(read.value(QStringLiteral("texts")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("A-15"));
    // The text was made with height 0, so the 1000 comes from the ved_att style; without that
    // style it would have been 500.
    EXPECT_EQ(read.value(QStringLiteral("texts")).toArray().at(0).toArray().at(1).toDouble(), 1000);
    EXPECT_EQ(read.value(QStringLiteral("hatches")).toArray().at(0).toArray().at(0).toString(), QStringLiteral("BRICK"));
    // Group 62 holds the layer's colour number. RGB black is stored as 7, which DXF programs draw
    // black or white to contrast with the background.
    const int black = d->TableEntry("LAYER", QStringLiteral("чорний"));
    EXPECT_EQ(d->records[size_t(black)].integer(62), 7) << "black becomes by layer";
}

TEST(CadExportLayoutTest, ModelPageGetsItsOwnLayoutAndASecondCallRefitsTheZone)
{
    auto d = DxfDrawing::CreateNew();
    // The page name is passed in and out: a request for the model page comes back with the name of
    // the paper layout made for it.
    QString page = QStringLiteral("Model");
    TDrawingBox zone;
    zone.Extend(0, 0);
    zone.Extend(20000, 10000);
    EXPECT_TRUE(PrepareExportLayout(*d, zone, page, 297, 210));
    // Named as the export page is, "export" without a name of its own.
    EXPECT_EQ(page, QStringLiteral("export"));
    QList<int> viewports = LayoutViewports(*d, page);
    // The first viewport is the sheet itself and the second the window onto the zone.
    ASSERT_EQ(viewports.size(), 2);
    const DxfRecord& paper = d->records[size_t(viewports.at(0))];
    // Groups 40 and 41 are a viewport's width and height on paper, so the arguments 297, 210 are
    // the height followed by the width.
    EXPECT_EQ(paper.number(40), 210);
    EXPECT_EQ(paper.number(41), 297);
    // A zone twice as wide as high on 210 × 297 paper: 210 wide, 105 high.
    const DxfRecord& view = d->records[size_t(viewports.at(1))];
    // The width is the limit: 20000 units on 210 leave 10000 × 210 / 20000 = 105 for the height.
    // Group 12 is the view's centre in the model, 20000 / 2, and group 45 the height of the model
    // area shown.
    EXPECT_EQ(view.number(40), 210);
    EXPECT_EQ(view.number(41), 105);
    EXPECT_EQ(view.number(12), 10000);
    EXPECT_EQ(view.number(45), 10000);

    // Copied because paper refers into the drawing's records, which the next call may rearrange;
    // the reference must not be used after it.
    const std::vector<DxfGroup> paperBefore = paper.groups;
    // This zone is four times as high as wide, so now the height is the limit: 297 high and 297 /
    // 4 = 74.25 wide.
    TDrawingBox tall;
    tall.Extend(0, 0);
    tall.Extend(1000, 4000);
    // Asking for the model page again must refit the existing export layout, not add a second one;
    // the list of layouts below proves it.
    QString again = QStringLiteral("Model");
    EXPECT_TRUE(PrepareExportLayout(*d, tall, again, 297, 210));
    viewports = LayoutViewports(*d, again);
    ASSERT_EQ(viewports.size(), 2);
    EXPECT_EQ(d->records[size_t(viewports.at(0))].groups.size(), paperBefore.size());
    EXPECT_EQ(d->records[size_t(viewports.at(0))].number(41), 297);
    EXPECT_EQ(d->records[size_t(viewports.at(1))].number(45), 4000);
    EXPECT_NEAR(d->records[size_t(viewports.at(1))].number(40), 297.0 / 4, 1e-9);
    QStringList layouts;
    for (int i : d->Layouts()) layouts << d->LayoutName(i);
    // The new drawing's empty "Layout1" became the page: no empty layout is left beside it.
    EXPECT_EQ(layouts, (QStringList{QStringLiteral("Model"), QStringLiteral("export")}));
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("export.dxf"));
    d->Save(path);
    testsupport::KeepTestOutput(path, QStringLiteral("cad/export_layout.dxf"));
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(path);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("viewports")).toObject().value(QStringLiteral("export")).toArray().size(), 2);
}

TEST(CadPointTest, VertexTextBoxesAndLabels)
{
    TPointList list;
    // A text without points is reported by the result, so callers can tell it from a point at the
    // origin.
    EXPECT_FALSE(ParseVertexText(QString(), list));
    // Each line is one point, with a comma or a dot as the decimal sign. Blank lines are skipped,
    // and an unreadable or absent coordinate becomes 0: "абв; 3; x" gives (0, 3, 0) and "4" gives
    // (4, 0, 0).
    EXPECT_TRUE(ParseVertexText(QStringLiteral("1500; 2000; 0\r\n\r\n1250,5; 7.25\r\nабв; 3; x\r\n4"), list));
    EXPECT_EQ(list, (TPointList{{1500, 2000, 0}, {1250.5, 7.25, 0}, {0, 3, 0}, {4, 0, 0}}));
    QString text;
    // Writing uses the decimal comma and ends each line with CR LF, the last one included.
    FormatVertexText({{1500, 2000, 0}, {1250.5, -0.125, 0}}, text);
    EXPECT_EQ(text, QStringLiteral("1500; 2000; 0\r\n1250,5; -0,125; 0\r\n"));
    TDrawingBox box;
    box.Extend(-5, 3);
    box.Extend(10, 40.5);
    // The text still holds the two points from above. Reading back exactly this box shows that the
    // call replaces the text instead of appending to it.
    BoxToVertexText(box, text);
    EXPECT_EQ(BoxFromVertexText(text), box);
    // One point spans no area, so the box is empty.
    EXPECT_TRUE(BoxFromVertexText(QStringLiteral("1; 1; 0")).IsEmpty());

    TDrawingBox rect;
    rect.Extend(0, 0);
    rect.Extend(10, 4);
    EXPECT_EQ(LabelBox({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}, {0, 4, 0}, {0, 0, 0}}), rect);
    // Three corners of the same rectangle are not enough for a label's box.
    EXPECT_TRUE(LabelBox({{0, 0, 0}, {10, 0, 0}, {10, 4, 0}}).IsEmpty());
    // The search for the minimum starts from 1.7e308, and with no points that start value is
    // returned. Callers must check for an empty list before using the corner.
    EXPECT_EQ(PointsMinCorner({}), (TPoint3{1.7e308, 1.7e308, 0}));
    // The box in text runs from -5 to 10 and from 3 to 40.5, so it is 37.5 high. It is moved to
    // the item's point and widened by twice that height: 100 - 5 - 75 = 20.
    const TDrawingBox grown = ItemExportBox(QStringLiteral("100; 100; 0"), text, 2);
    EXPECT_EQ(grown.Left, 100 - 5 - 2 * 37.5);
}

TEST(CadTextTest, TextTwiceTooWideShrinksBySquareRootOfTwoFirst)
{
    auto d = DxfDrawing::CreateNew();
    DxfRecord t = CreateText(*d, {0, 0, 0}, {0, 0, 0}, QStringLiteral("Стенд № 15"), QString(), 100, EntityFormat{});
    const TDrawingBox ext = TextExtents(*d, t);
    ASSERT_FALSE(ext.IsEmpty());
    TDrawingBox box;
    box.Extend(0, 0);
    // Half the text's own width and far more height than it needs, so the width alone decides the
    // fit.
    box.Extend((ext.Right - ext.Left) / 2, 1000);
    // Limited to one step, the height changes by the square root of the ratio: 100 × √0.5 ≈ 70.7,
    // not the 50 that a proportional step would give.
    FitTextToBox(*d, t, box, 1);
    EXPECT_NEAR(t.number(40), 100 / std::sqrt(2.0), 1e-9);
    // Without the limit the fitting continues from the height reached so far until the widths
    // agree to within 5 percent.
    FitTextToBox(*d, t, box);
    const TDrawingBox fitted = TextExtents(*d, t);
    const double ratio = (box.Right - box.Left) / (fitted.Right - fitted.Left);
    EXPECT_GE(ratio, 0.95);
    EXPECT_LE(ratio, 1.05);
}

TEST(PlanRecordTest, LayerStatesAreStoredAsFixedRecords)
{
    EXPECT_TRUE(ReadLayerStates(QByteArray()).empty());
    TLayerState a;
    // 255 characters is the longest name a record keeps, so this one must come back whole.
    a.Name = QString(255, QChar(u'Ш'));
    a.Color = kColorByLayer;
    a.Visible = true;
    a.Plottable = true;
    a.LineWeight = 0.35;
    a.LineType = QStringLiteral("CONTINUOUS");
    TLayerState b;
    b.Name = QStringLiteral("Defpoints");
    // Set on purpose: false is expected on reading, and it can then come only from the rule for
    // this name, which applies despite the mixed case.
    b.Plottable = true;
    b.Frozen = true;
    b.LineWeight = -1;
    const QByteArray blob = WriteLayerStates({a, b});
    // Two records of 528 bytes each, whatever the length of the names. Stored configurations
    // depend on this size, so a change to the record would make them unreadable.
    ASSERT_EQ(blob.size(), 1056);
    const std::vector<TLayerState> back = ReadLayerStates(blob);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Name, a.Name);
    EXPECT_EQ(back[0].Color, kColorByLayer);
    EXPECT_TRUE(back[0].Visible && back[0].Plottable && !back[0].Frozen);
    EXPECT_EQ(back[0].LineWeight, 0.35);
    EXPECT_EQ(back[0].LineType, QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(back[1].Name, QStringLiteral("Defpoints"));
    EXPECT_FALSE(back[1].Plottable) << "DEFPOINTS is never plotted";
    EXPECT_TRUE(back[1].Frozen);
    TLayerState longer;
    longer.Name = QString(300, QChar(u'a'));
    // A longer name is cut to 255 characters and does not spill into the fields after it.
    EXPECT_EQ(ReadLayerStates(WriteLayerStates({longer}))[0].Name, QString(255, QChar(u'a')));
    // 1000 bytes hold one whole record and 472 bytes of the next; the incomplete one is dropped.
    EXPECT_EQ(ReadLayerStates(blob.left(1000)).size(), 1u);
}

TEST(PlanRecordTest, ItemsWithoutAFormatAreDrawnWithTheirKinds)
{
    TStandItem stand;
    // The item's own layer is empty, which counts as having no format, so the format of kind 3 is
    // used.
    stand.Kind = 3;
    EXPECT_EQ(ItemFormat(stand).Layer, QStringLiteral("cs"));
    EXPECT_EQ(ItemFormat(stand).RectColor, RGBColor(0, 128, 0));
    EXPECT_EQ(ItemFormat(stand).RectWeight, 0.5f);
    // Naming a layer makes the item's own format count as a whole. Its rectangle colour is then
    // its own 0; the kind's green is not mixed in.
    stand.Format.Layer = QStringLiteral("own");
    EXPECT_EQ(ItemFormat(stand).RectColor, 0);
    EXPECT_EQ(ItemKindCaption(4), QStringLiteral("Вибраний стенд"));
    EXPECT_EQ(DefaultTextStyles().size(), 4u);
    // The order of the default styles is fixed as well, since this one is taken by its index.
    EXPECT_EQ(DefaultTextStyles()[3].Name, QStringLiteral("ved_zone"));
}

} // namespace
