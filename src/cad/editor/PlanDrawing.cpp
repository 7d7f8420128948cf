/*
 * Turns the plan's records into DXF records inside a DxfDrawing that is changed in place. Items
 * and external drawings take the same path: layers first, then a block, then its content, then an
 * INSERT in model space that shows it. Grid lines, free elements and the export circle skip the
 * block and go straight to model space. Handles tie the parts together: content names its block or
 * parent entity as owner, and DrawPlanItem and DrawPlanElement hand the new handle back in the
 * record they were given. Code that inserts into the record list itself, or replaces a record in
 * it, calls Invalidate afterwards, and an index into the list holds only until the next insertion.
 */
#include "cad/editor/PlanDrawing.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingPicture.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

namespace cad {

namespace {

// A concrete line type, not a deferral to the layer: formats from byLayer leave the colour to the
// layer but name this type outright.
const QString kByLayerType = QStringLiteral("CONTINUOUS");

// Leaves the colour to the layer, so the colours MakeFormatLayers sets show in what is drawn, and
// recolouring a layer recolours its entities. The weight -1 is also DXF's value for "by layer" in
// group 370.
EntityFormat byLayer(const QString& layer)
{
    EntityFormat f;
    f.color = kColorByLayer;
    f.lineWeight = -1;
    f.lineType = kByLayerType;
    f.layer = layer;
    return f;
}

// A block record with its BLOCK and ENDBLK; the block record's handle.
QByteArray CreateBlock(DxfDrawing& d, const QString& name)
{
    // An empty handle is the only sign of failure; both callers stop drawing the block when they
    // get it.
    DxfRecord br{QByteArray("BLOCK_RECORD")};
    br.add(100, "AcDbSymbolTableRecord");
    br.add(100, "AcDbBlockTableRecord");
    br.add(2, d.Encode(name));
    // The record is moved into the table, so its handle is read back through the returned index.
    // BLOCK and ENDBLK both need that handle as their owner.
    const int brAt = d.AddTableEntry("BLOCK_RECORD", std::move(br));
    if (brAt < 0) return QByteArray();
    const QByteArray brHandle = d.records[size_t(brAt)].handle();
    const int blocksEnd = d.SectionEnd("BLOCKS");
    if (blocksEnd < 0) return QByteArray();
    DxfRecord block{QByteArray("BLOCK")};
    block.add(5, d.NewHandle());
    block.add(330, brHandle);
    block.add(100, "AcDbEntity");
    block.add(8, "0");
    block.add(100, "AcDbBlockBegin");
    block.add(2, d.Encode(name));
    block.add(70, "0");
    // The base point is the origin, so block coordinates stay the item's own relative ones and the
    // INSERT's point alone places them.
    block.addNumber(10, 0);
    block.addNumber(20, 0);
    block.addNumber(30, 0);
    block.add(3, d.Encode(name));
    block.add(1, "");
    DxfRecord end{QByteArray("ENDBLK")};
    end.add(5, d.NewHandle());
    end.add(330, brHandle);
    end.add(100, "AcDbEntity");
    end.add(8, "0");
    end.add(100, "AcDbBlockEnd");
    // Both records go in together, which leaves ENDBLK directly behind BLOCK. Content belongs
    // between the two; AddPlanXRef finds the place by looking for the ENDBLK with this owner.
    d.records.insert(d.records.begin() + blocksEnd, {std::move(block), std::move(end)});
    d.Invalidate();
    return brHandle;
}

// CreatePolyline gives the polyline's own record first and its dependent records after it, and
// front needs at least that one. AddEntity takes the two apart, so the head is split off before
// the call.
void addPolyline(DxfDrawing& d, const TPointList& points, const EntityFormat& f, const QByteArray& owner)
{
    std::vector<DxfRecord> parts = CreatePolyline(d, points, f);
    DxfRecord head = std::move(parts.front());
    parts.erase(parts.begin());
    d.AddEntity(std::move(head), owner, std::move(parts));
}

} // namespace

// The defaults come first and the caller's styles after them, so a caller's "ved_att" meets the
// default one already in the table and replaces it. A null list leaves just the defaults, and a
// style without a name is passed over.
void AddPlanTextStyles(DxfDrawing& d, const std::vector<TStyleFont>* fonts)
{
    std::vector<TStyleFont> all = DefaultTextStyles();
    if (fonts) all.insert(all.end(), fonts->begin(), fonts->end());
    for (const TStyleFont& f : all) {
        if (f.Name.isEmpty()) continue;
        // A style's height is millimetres, whatever units the drawing is in.
        DxfRecord style = CreateTextStyle(d, f.Name, f.FontName, f.FileName, UnitsOfMillimetres(d, f.Height),
                                          f.WidthFactor, f.ObliqueAngle, f.Bold, f.Italic);
        const int existing = d.TableEntry("STYLE", f.Name);
        if (existing >= 0) {
            // The caller's style of a name the drawing has replaces it, keeping its handle.
            const QByteArray handle = d.records[size_t(existing)].handle();
            // Handle and owner are copied out before the record that holds them is overwritten.
            // Keeping the handle keeps references to the style by handle valid.
            const QByteArray owner = d.records[size_t(existing)].owner();
            // Position 0 holds the record's type, so the handle goes in right behind it.
            style.insert(1, 5, handle);
            style.setOwner(owner);
            d.records[size_t(existing)] = std::move(style);
            d.Invalidate();
        } else {
            d.AddTableEntry("STYLE", std::move(style));
        }
    }
}

// Splits at runs of line breaks, so blank lines vanish, and takes what stands before the first
// "=", trimmed. "NO=12", an empty line and "NAME" give NO and NAME; "=5" has an empty tag and is
// dropped. Repeated tags are kept.
QStringList AttributeTags(const QString& attributes)
{
    QStringList tags;
    for (const QString& line : attributes.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString tag = (eq < 0 ? line : line.left(eq)).trimmed();
        if (!tag.isEmpty()) tags << tag;
    }
    return tags;
}

// The suffixes must match those DrawPlanItem puts on its entities, otherwise the entities land on
// layers without these colours. A format layer "cs" with the tag NO gives cs_stand, cs_type,
// cs_text and cs_NO.
void MakeFormatLayers(DxfDrawing& d, const TCadFormat& f, const QStringList& tags)
{
    const QString l = f.Layer;
    SetLayerColor(d, l + QStringLiteral("_stand"), f.RectColor);
    SetLayerLineWeight(d, l + QStringLiteral("_stand"), f.RectWeight);
    SetLayerColor(d, l + QStringLiteral("_type"), f.HatchColor);
    SetLayerColor(d, l + QStringLiteral("_text"), f.MTextColor);
    for (const QString& tag : tags) {
        const QString name = l + QLatin1Char('_') + tag;
        SetLayerColor(d, name, f.AttColor);
        // The reference points into the record list, so it is used at once, before another
        // insertion can move the records.
        DxfRecord& layer = d.records[size_t(d.EnsureLayer(name))];
        // Bit 1 of group 70 is DXF's frozen flag. OR keeps the layer's other flags, and the
        // attributes stay hidden until the layer is thawed.
        layer.setInteger(70, layer.integer(70) | 1);
    }
}

// Draws random 32-bit numbers until one is free; 0x1A2B becomes $00001A2B. Nothing is reserved, so
// the name counts as taken only once CreateBlock has entered it in the table.
QString UniqueBlockName(const DxfDrawing& d)
{
    for (;;) {
        const QString name = QLatin1Char('$') +
                             QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
        if (d.TableEntry("BLOCK_RECORD", name) < 0) return name;
    }
}

bool DrawPlanItem(DxfDrawing& d, TStandItem& item, bool atOrigin)
{
    // Cleared first, so that a handle left from an earlier drawing cannot survive a call that
    // makes no instance.
    item.Insert.clear();
    // The default is stored in the item itself, so the caller can see which format was used, and
    // the reference below stays valid for the whole call.
    if (item.Format.Layer.isEmpty()) item.Format = DefaultFormat(item.Kind);
    const TCadFormat& f = item.Format;
    // Attribute lines tag=value.
    QList<QPair<QString, QString>> attributes;
    for (const QString& line : item.Attributes.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        const int eq = line.indexOf(QLatin1Char('='));
        const QString tag = (eq < 0 ? line : line.left(eq)).trimmed();
        // Only the first "=" separates, and the value is not trimmed: "SIZE=3=4" gives the tag
        // SIZE with the value "3=4". A line without "=" is a tag with an empty value.
        if (!tag.isEmpty()) attributes << qMakePair(tag, eq < 0 ? QString() : line.mid(eq + 1));
    }
    QStringList tags;
    for (const auto& a : attributes) tags << a.first;
    // Comes before the vertices are looked at, so an item with nothing to draw still leaves its
    // layers in the drawing.
    MakeFormatLayers(d, f, tags);
    const TPoint3 at = atOrigin ? TPoint3{0, 0, 0} : ParsePointText(item.Position);
    if (item.Vertices.trimmed().isEmpty()) return true;
    TPointList points;
    if (!ParseVertexText(item.Vertices, points) || points.isEmpty()) return false;

    const QString name = UniqueBlockName(d);
    const QByteArray block = CreateBlock(d, name);
    if (block.isEmpty()) return true;
    // This box places the labels: the text hangs from its upper left corner and the attributes
    // stand at its lower left. When LabelBox yields nothing, the bounds of the contour serve
    // instead.
    TDrawingBox label = LabelBox(points);
    if (label.IsEmpty()) label = PointsBox(points);
    const QString stand = f.Layer + QStringLiteral("_stand");
    // The points go in unmoved, relative to the item's position; the INSERT below adds the
    // position.
    addPolyline(d, points, byLayer(stand), block);
    // The hatch's scale and the text's margin are millimetres, as the plan's own sizes are.
    if (!item.HatchPattern.isEmpty())
        d.AddEntity(CreateHatch(d, points, item.HatchPattern, UnitsOfMillimetres(d, item.HatchScale), item.HatchAngle,
                                byLayer(f.Layer + QStringLiteral("_type"))),
                    block);
    if (!item.MText.isEmpty()) {
        // Each line break of the text (CR LF, or LF as a text box types it) a paragraph.
        const double margin = UnitsOfMillimetres(d, 80);
        // The margin applies at the left and the top only. In a drawing whose unit is the metre it
        // is 0.08.
        d.AddEntity(CreateMText(d, {label.Left + margin, label.Top - margin, label.Right, label.Bottom}, item.MText,
                                f.MTextStyle, 0, byLayer(f.Layer + QStringLiteral("_text"))),
                    block);
    }
    // These are the definitions inside the block, in block coordinates. The instance needs its own
    // copies with the values, made further down.
    for (const auto& a : attributes)
        d.AddEntity(CreateAttributeDef(d, a.first, a.second, label.Left, label.Bottom, f.AttStyle, 0,
                                       byLayer(f.Layer + QLatin1Char('_') + a.first)),
                    block);

    DxfRecord insert{QByteArray("INSERT")};
    insert.add(100, "AcDbEntity");
    insert.add(8, d.Encode(f.Layer));
    insert.add(100, "AcDbBlockReference");
    // Group 66 announces that ATTRIB records follow, up to a SEQEND. Flag, attributes and SEQEND
    // therefore appear together or not at all.
    if (!attributes.isEmpty()) insert.add(66, "1");
    insert.add(2, d.Encode(name));
    insert.addNumber(10, at[0]);
    insert.addNumber(20, at[1]);
    insert.addNumber(30, at[2]);
    std::vector<DxfRecord> subs;
    // An ATTRIB is stored in plan coordinates and is not moved by its INSERT, so the position is
    // added here: an item at x = 1000 with a label box starting at 5 has its attributes at 1005.
    for (const auto& a : attributes)
        subs.push_back(CreateAttribute(d, a.first, a.second, at[0] + label.Left, at[1] + label.Bottom, f.AttStyle, 0,
                                       byLayer(f.Layer + QLatin1Char('_') + a.first)));
    if (!subs.empty()) {
        DxfRecord end{QByteArray("SEQEND")};
        end.add(100, "AcDbEntity");
        end.add(8, d.Encode(f.Layer));
        subs.push_back(std::move(end));
    }
    const int index = d.AddEntity(std::move(insert), d.ModelSpace(), std::move(subs));
    if (index >= 0) item.Insert = d.records[size_t(index)].handle();

    // The contour as an invisible line that profiles never touch: picking finds it.
    TPointList moved = points;
    // This polyline lies in model space, outside the block, so the points are moved by hand to
    // coincide with the contour the INSERT shows.
    MovePoints(moved, at);
    EntityFormat line;
    line.color = f.RectColor;
    line.lineWeight = 0;
    line.lineType = kByLayerType;
    line.layer = QStringLiteral("zInvisibleLines0x0");
    addPolyline(d, moved, line, d.ModelSpace());
    return true;
}

// Each island with a non-empty box overwrites the counts, so the last one decides. Sides are
// rounded to whole steps: 10.2 by 5.9 with a step of 1 gives 10 by 6 cells. The lines start at the
// origin wherever the island's box begins. The step divides, so it must not be 0; without an
// island both counts stay 0.
void DrawPlanGrid(DxfDrawing& d, const std::vector<TStandItem>* items, double step, int minor)
{
    int nx = 0, ny = 0;
    if (items)
        for (const TStandItem& item : *items) {
            if (item.Kind != 2) continue;
            TPointList points;
            ParseVertexText(item.Vertices, points);
            const TDrawingBox box = PointsBox(points);
            if (box.IsEmpty()) continue;
            nx = int(std::lround((box.Right - box.Left) / step));
            ny = int(std::lround((box.Top - box.Bottom) / step));
        }
    // Called before the lines below refer to a line type by name.
    d.AddStandardLineTypes();
    const QString layer = QStringLiteral("za_grid");
    EntityFormat main;
    main.color = RGBColor(51, 51, 51);
    main.lineType = QStringLiteral("CONTINUOUS");
    main.lineWeight = 0.5;
    main.layer = layer;
    EntityFormat dotted = main;
    dotted.color = RGBColor(25, 25, 25);
    dotted.lineType = QStringLiteral("ISO dot");
    dotted.lineWeight = 0.2;
    const QByteArray model = d.ModelSpace();
    const double height = ny * step, width = nx * step;
    for (int i = 0; i <= nx; ++i) {
        d.AddEntity(CreateLine(d, i * step, 0, i * step, height, 1, main), model);
        // Divides a cell into minor + 1 equal parts: with a step of 1000 and minor 3 the dotted
        // lines are at 250, 500 and 750. The test i < nx keeps them from running past the last
        // main line.
        for (int k = 1; i < nx && k <= minor; ++k) {
            const double x = i * step + k * step / (minor + 1);
            d.AddEntity(CreateLine(d, x, 0, x, height, 1, dotted), model);
        }
    }
    for (int j = 0; j <= ny; ++j) {
        d.AddEntity(CreateLine(d, 0, j * step, width, j * step, 1, main), model);
        for (int k = 1; j < ny && k <= minor; ++k) {
            const double y = j * step + k * step / (minor + 1);
            d.AddEntity(CreateLine(d, 0, y, width, y, 1, dotted), model);
        }
    }
    EntityFormat numbers;
    numbers.color = RGBColor(127, 127, 127);
    numbers.lineType = QStringLiteral("CONTINUOUS");
    numbers.lineWeight = 0.5;
    numbers.layer = layer;
    const QString style = QStringLiteral("ved_grid");
    // Column numbers stand half a step below the grid and row numbers half a step left of it, a
    // third of a step high. With a step of 900 that is 450 away and 300 high.
    for (int i = 0; i <= nx; ++i)
        d.AddEntity(CreateText(d, {i * step, -step / 2, 0}, {0, 0, 0}, QString::number(i), style, step / 3, numbers),
                    model);
    for (int j = 0; j <= ny; ++j)
        d.AddEntity(CreateText(d, {-step / 2, j * step, 0}, {0, 0, 0}, QString::number(j), style, step / 3, numbers),
                    model);
}

// The element's code picks the entity. An unknown code returns before Entity and State are
// touched, so the element keeps its pending state.
bool DrawPlanElement(DxfDrawing& d, TElementItem& e)
{
    // Filled up with origin points to at least two, so the cases below can index both without a
    // test. A line with the single vertex (5, 5) therefore runs from there to (0, 0).
    TPointList points;
    ParseVertexText(e.Vertices, points);
    while (points.size() < 2) points << TPoint3{0, 0, 0};
    EntityFormat f;
    f.color = e.ColorCode;
    f.lineType = e.LineType;
    f.lineWeight = e.LineWeight;
    f.layer = e.Layer;
    const QByteArray model = d.ModelSpace();
    int index = -1;
    switch (e.ElementCode) {
    case 3: index = d.AddEntity(CreateLine(d, points[0][0], points[0][1], points[1][0], points[1][1], 1, f), model); break;
    case 6: index = d.AddEntity(CreateCircle(d, points[0][0], points[0][1], e.Radius, f), model); break;
    case 9:
    case 10: {
        // Parsed again because points may hold the origin points added above, which must not
        // become vertices of a polyline.
        TPointList all;
        ParseVertexText(e.Vertices, all);
        std::vector<DxfRecord> parts = CreatePolyline(d, all, f);
        DxfRecord head = std::move(parts.front());
        parts.erase(parts.begin());
        // Code 9 keeps the records as they are. Code 10 uses the head merely as a source of
        // formatting and drops the vertex records.
        if (e.ElementCode == 9) {
            index = d.AddEntity(std::move(head), model, std::move(parts));
            break;
        }
        // The light polyline: its vertices in the entity itself, formatted as the polyline is.
        DxfRecord light{QByteArray("LWPOLYLINE")};
        light.add(100, "AcDbEntity");
        // Layer, line type, colour, true colour and line weight. A group the head lacks stays out,
        // which leaves DXF's default in force.
        for (int code : {8, 6, 62, 420, 370})
            if (head.has(code)) light.add(code, head.raw(code));
        light.add(100, "AcDbPolyline");
        // Group 90 must equal the number of 10/20 pairs that follow. Those pairs carry no height,
        // so the vertices' third coordinate is not kept.
        light.addInteger(90, int(all.size()));
        light.add(70, "0");
        for (const TPoint3& p : all) {
            light.addNumber(10, p[0]);
            light.addNumber(20, p[1]);
        }
        index = d.AddEntity(std::move(light), model);
        break;
    }
    case 17:
        index = d.AddEntity(CreateMText(d, {points[0][0], points[0][1], points[1][0], points[1][1]}, e.Text, e.TextStyle,
                                        e.TextHeight, f),
                            model);
        break;
    // With a single vertex the second point is the origin filled in above, the same value
    // DrawPlanGrid passes for its numbers.
    case 19: index = d.AddEntity(CreateText(d, points[0], points[1], e.Text, e.TextStyle, e.TextHeight, f), model); break;
    default: return false;
    }
    if (index >= 0) e.Entity = d.records[size_t(index)].handle();
    e.State = 0;
    return true;
}

// The radius is the longer side of the box, not half of it, so the circle clears the corners: a
// box of 4 by 3 gets radius 4, while its corners are 2.5 from the centre. The layer is the one
// MakeFormatLayers derives from the "za" format of kinds 4 and 5.
void DrawCurrentItemCircle(DxfDrawing& d, const TStandItem& item)
{
    const TDrawingBox box = ItemExportBox(item.Position, item.Vertices, 0);
    if (box.IsEmpty()) return;
    const double radius = std::max(box.Right - box.Left, box.Top - box.Bottom);
    d.AddEntity(CreateCircle(d, (box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2, radius,
                             byLayer(QStringLiteral("za_stand"))),
                d.ModelSpace());
}

namespace {

// Records that follow their entity directly in the list and belong to it; the end of such a run is
// the end of the entity.
bool isSubEntity(const QByteArray& type) { return type == "VERTEX" || type == "ATTRIB" || type == "SEQEND"; }

// A record of another drawing without its handle, owner and reactors.
DxfRecord detached(const DxfRecord& r)
{
    DxfRecord out;
    bool inApp = false;
    for (const DxfGroup& g : r.groups) {
        // Group 102 brackets application data, "{NAME" to open and "}" to close. Both brackets and
        // what lies between them are left out.
        if (g.code == 102) {
            inApp = g.value.startsWith('{');
            continue;
        }
        // These handles were numbered by the other drawing and could clash with, or point at,
        // unrelated records here. The caller gives the copy a new handle and owner.
        if (inApp || g.code == 5 || g.code == 330 || g.code == 360) continue;
        out.groups.push_back(g);
    }
    return out;
}

// Takes an index of either sign and returns a positive one, so a caller that needs the sign must
// restore it. 0 and 256 mean "by block" and "by layer", not colours, so a result of either becomes
// 7.
int darkened(int aci, int percent)
{
    // The drawing's own colour (7) is white on the black of the contour windows.
    const unsigned rgb = std::abs(aci) == 7 ? 0xFFFFFFu : AciRgb(std::abs(aci));
    // AciRgb has red in the high byte and RGBColor in the lowest, so the bytes are swapped:
    // 0xFF0000 becomes 255.
    const int color = RGBColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    const int out = AciOfColor(DarkenColor(color, percent));
    return out == 0 || out == 256 ? 7 : out;
}

} // namespace

void AddPlanXRef(DxfDrawing& d, const TXRefItem& xref, bool adoptUnits)
{
    // Read by its extension, as the plan it is: a DXF or HPGL drawing, an SVG or CGM picture.
    std::unique_ptr<DxfDrawing> source;
    // This first try covers reading alone: a file that fails here leaves the plan without the
    // reference. The abort handler stands first so that a more general handler cannot swallow it.
    try {
        QFile file(xref.FileName);
        if (!file.open(QIODevice::ReadOnly)) return;
        source = LoadDrawing(xref.FileName, file.readAll());
    } catch (const AbortError&) {
        throw;   // the user gave up waiting for the office
    } catch (const VedError&) {
        return;
    } catch (const DxfError&) {
        return;
    }
    if (!source) return;
    try {
        const TPoint3 position = ParsePointText(xref.Position);
        TPointList scales;
        TPoint3 scale{1, 1, 1};
        if (ParseVertexText(xref.Scale, scales) && !scales.isEmpty()) scale = scales.first();
        // A component of 0 counts as not given, since it would flatten the drawing along that
        // axis: "2, 2, 0" acts as 2, 2, 1.
        for (double& s : scale)
            if (s == 0) s = 1;
        // A drawing in other units than the plan's is scaled into them, as a CAD program
        // inserts it; a plan of no drawing of its own takes the units of the first it shows.
        if (adoptUnits) d.SetHeaderValue("$INSUNITS", 70, QByteArray::number(source->UnitsCode()));
        // Taken after the units may have been adopted, so it compares with the units the plan ends
        // up in. A source in metres in a plan in millimetres gives 1000 / 1, and a reference scale
        // of 2 becomes 2000.
        const double units = source->MillimetresPerUnit() / d.MillimetresPerUnit();
        for (double& s : scale) s *= units;
        // No INSERT carries a picture, so the placement is multiplied into the picture's own
        // transform. Qt applies the leftmost factor first: the picture's mapping, then scale, turn
        // and move.
        if (source->underlay) {
            // A plan that is only a picture lies under the drawing where the reference puts
            // it; faded, at a quarter of its strength (on the paper it is shown on).
            auto picture = std::make_shared<DrawingUnderlay>(*source->underlay);
            // As the block reference: scaled, turned about its base point, moved.
            picture->toDrawing *= QTransform::fromScale(scale[0], scale[1]) * QTransform().rotate(xref.Rotation) *
                                  QTransform::fromTranslate(position[0], position[1]);
            if (xref.Faded) picture->opacity *= 0.25;
            // The drawing holds one underlay, so a later picture takes the place of an earlier
            // one.
            d.underlay = std::move(picture);
        }
        const int fade = 75;
        // Its layers, darkened when faded; those the plan has keep the plan's.
        for (int i : source->TableEntries("LAYER")) {
            const DxfRecord& layer = source->records[size_t(i)];
            const QString name = source->Text(layer, 2);
            if (d.TableEntry("LAYER", name) >= 0) continue;
            DxfRecord& own = d.records[size_t(d.EnsureLayer(name))];
            int aci = layer.integer(62, 7);
            // A negative index marks a layer that is switched off. The sign is put back after
            // darkening, otherwise fading would switch the layer on.
            if (xref.Faded) aci = aci < 0 ? -darkened(aci, fade) : darkened(aci, fade);
            own.setInteger(62, aci);
            own.setInteger(70, layer.integer(70));
        }
        // Only the last extension is removed: "hall.v2.dxf" becomes hall.v2. A second reference to
        // the same file finds that name taken and gets a random one.
        QString name = QFileInfo(xref.FileName).completeBaseName();
        if (name.isEmpty() || d.TableEntry("BLOCK_RECORD", name) >= 0) name = UniqueBlockName(d);
        const QByteArray block = CreateBlock(d, name);
        if (block.isEmpty()) return;
        // Its model space copied into the block at once, sub-entities after their entity.
        std::vector<DxfRecord> copied;
        QByteArray parent;
        for (int i : source->EntitiesOf(source->ModelSpace())) {
            const DxfRecord& e = source->records[size_t(i)];
            if (e.isType("INSERT") || e.isType("VIEWPORT")) continue; // blocks of the other drawing are not carried
            DxfRecord c = detached(e);
            // Entities coloured by layer or by block have no colour of their own to darken; the
            // former fade through their darkened layer.
            if (xref.Faded && c.has(62) && c.integer(62) != 256 && c.integer(62) != 0)
                c.setInteger(62, darkened(c.integer(62), fade));
            // A true colour takes precedence over the index in group 62 and would undo the
            // darkening.
            if (xref.Faded && c.has(420)) c.groups.erase(c.groups.begin() + c.indexOf(420));
            // Texts keep the plan's encoding.
            for (DxfGroup& g : c.groups)
                if (g.code == 1 || g.code == 3 || g.code == 7 || g.code == 8 || g.code == 6)
                    g.value = d.Encode(source->Decode(g.value));
            c.insert(1, 5, d.NewHandle());
            c.setOwner(block);
            parent = c.handle();
            copied.push_back(std::move(c));
            // Runs from the next record to the first that is no sub-entity: for POLYLINE, VERTEX,
            // VERTEX, SEQEND, LINE it copies three and stops at LINE. Their owner is the copied
            // entity, not the block.
            for (size_t k = size_t(i) + 1; k < source->records.size() && isSubEntity(source->records[k].type()); ++k) {
                DxfRecord s = detached(source->records[k]);
                s.insert(1, 5, d.NewHandle());
                s.setOwner(parent);
                copied.push_back(std::move(s));
            }
        }
        int at = -1;
        const int start = d.SectionStart("BLOCKS"), end = d.SectionEnd("BLOCKS");
        // Looks for the ENDBLK that CreateBlock gave this block's handle as owner. Handles are
        // hexadecimal text, so case is evened out before comparing.
        for (int i = start + 1; start >= 0 && i < end; ++i)
            if (d.records[size_t(i)].isType("ENDBLK") && d.records[size_t(i)].owner().toUpper() == block.toUpper()) {
                at = i;
                break;
            }
        if (at < 0) return;
        // Inserting at the ENDBLK puts the copies between it and its BLOCK, in their original
        // order.
        d.records.insert(d.records.begin() + at, std::make_move_iterator(copied.begin()),
                         std::make_move_iterator(copied.end()));
        d.Invalidate();
        DxfRecord insert{QByteArray("INSERT")};
        insert.add(100, "AcDbEntity");
        insert.add(8, "0");
        insert.add(100, "AcDbBlockReference");
        insert.add(2, d.Encode(name));
        insert.addNumber(10, position[0]);
        insert.addNumber(20, position[1]);
        insert.addNumber(30, position[2]);
        // These factors hold the reference's scale and the unit ratio together, which is why the
        // copied coordinates could stay in the source's units.
        insert.addNumber(41, scale[0]);
        insert.addNumber(42, scale[1]);
        insert.addNumber(43, scale[2]);
        insert.addNumber(50, xref.Rotation);
        // Under the plan's own entities: first in model space.
        const int model = d.SectionStart("ENTITIES");
        // This record goes into the list directly, so it is given its handle and owner here.
        insert.insert(1, 5, d.NewHandle());
        insert.setOwner(d.ModelSpace());
        // Later references land ahead of earlier ones, and so beneath them.
        d.records.insert(d.records.begin() + model + 1, std::move(insert));
        d.Invalidate();
    } catch (const std::exception& e) {
        // Unlike a file that cannot be read, a failure while copying is reported to the caller,
        // with the original message quoted.
        throw VedError(QStringLiteral("Виникла помилка \r\n\"") + QString::fromUtf8(e.what()) + QLatin1Char('"'));
    }
}

} // namespace cad
