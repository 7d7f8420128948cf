// "Ведарій CAD" on the stands of a plan: layers, blocks and their instances, attribute
// values and definitions, hatches, multiline texts, polylines, circles and the sheet
// viewports, all as changes of the drawing model. A handle is the model's handle text;
// instances and entities are found by walking the drawing, so a search leaves nothing
// behind in it.
#include "platform/Error.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "platform/cad/HatchPatternLines.h"
#include "platform/data/MemDataSet.h"

#include <QFileInfo>
#include <QPointF>
#include <QSet>
#include <QTransform>
#include <cmath>

namespace cad {

namespace {

// The text goes between single quotes, with a quote inside it doubled, so a name can't end the
// quoting early: O'K becomes 'O''K'. The error reports of this driver build their arguments with
// it.
QString quotedArg(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// A failure inside a guarded operation; the operation reports its own text.
struct StandFailure {};

// Call this where a catch (...) higher up turns the throw into a report. ImportBlockFile and
// CreateBlockDefinition have no handler of their own, so their callers must guard them, as
// InsertBlockAtPoint and CreateBlock do.
[[noreturn]] void fail() { throw StandFailure{}; }

// Finds the group 100 marker whose value equals the name byte for byte and returns its index in
// groups, or -1. A DXF record reuses codes between its subclasses, so the marker is what tells one
// group 70 from another.
int subclassAt(const DxfRecord& r, const char* name)
{
    for (size_t i = 0; i < r.groups.size(); ++i)
        if (r.groups[i].code == 100 && r.groups[i].value == name) return int(i);
    return -1;
}

// The value of a group inside one subclass (from its marker to the next one); -1 when none.
int indexIn(const DxfRecord& r, const char* subclass, int code)
{
    const int m = subclassAt(r, subclass);
    // A record without the marker is searched as a whole, so sparse files that leave the subclass
    // markers out still give their values.
    if (m < 0) return r.indexOf(code);
    // The search stops at the next group 100, so a code that belongs to a later subclass isn't
    // taken for this one's. In an ATTDEF built by attdefRecord, code 2 looked up in AcDbText gives
    // -1, though the tag stands further on.
    for (size_t i = size_t(m) + 1; i < r.groups.size() && r.groups[i].code != 100; ++i)
        if (r.groups[i].code == code) return int(i);
    return -1;
}

// Sets a group of a subclass, adding it at the subclass's end when it has none.
void setIn(DxfRecord& r, const char* subclass, int code, const QByteArray& value)
{
    const int at = indexIn(r, subclass, code);
    if (at >= 0) {
        // The value is replaced in place, so the order of the groups stays as it was; that order
        // matters in DXF.
        r.groups[size_t(at)].value = value;
        return;
    }
    const int m = subclassAt(r, subclass);
    // Without the marker there is no subclass end to aim at, so the value is set on the record as
    // a whole, matching the whole-record search of indexIn.
    if (m < 0) {
        r.setRaw(code, value);
        return;
    }
    // The new group goes before the next marker or before extended data, whose codes start at
    // 1000. In an ATTDEF from attdefRecord a new code 50 for AcDbText lands after the style in
    // group 7 and before the AcDbAttributeDefinition marker.
    size_t end = size_t(m) + 1;
    while (end < r.groups.size() && r.groups[end].code != 100 && r.groups[end].code < 1000) ++end;
    r.insert(int(end), code, value);
}

double numberIn(const DxfRecord& r, const char* subclass, int code, double fallback)
{
    // The fallback serves two cases: the group is absent, or its text isn't a number. Spaces
    // around the number are trimmed first.
    const int at = indexIn(r, subclass, code);
    if (at < 0) return fallback;
    bool ok = false;
    const double v = r.groups[size_t(at)].value.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

QByteArray num(double v) { return DxfRecord::FormatNumber(v); }

// Layer "0" exists in every DXF drawing and can't be removed; the erasing and deleting methods use
// this test to leave it alone.
bool isZeroLayer(const QString& name) { return name == QLatin1String("0"); }

// --- geometry ---

struct Box {
    // The box starts inside out, with the minimum above the maximum, so the first point added sets
    // all four sides. A box that got no point keeps maxX below minX, which is how callers
    // recognise an empty one.
    double minX = 2147483647.0, minY = 2147483647.0;
    double maxX = -2147483647.0, maxY = -2147483647.0;
    // Both sides must have length: an empty box, a single point and a straight horizontal or
    // vertical line are all refused. ActivateSheetViewport compares the sides itself because a
    // single point is enough for it.
    bool valid() const { return maxX - minX > 0 && maxY - minY > 0; }
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// The vertices of a light-weight or classic polyline (the index of the POLYLINE record).
QList<QPointF> polylinePoints(const DxfDrawing& d, int index)
{
    QList<QPointF> points;
    const DxfRecord& r = d.records[size_t(index)];
    if (r.isType("LWPOLYLINE")) {
        // A light-weight polyline holds its vertices as repeated groups 10 and 20 in one record. A
        // pair counts when the 20 directly follows the 10; MovePolylineVertex counts the same way,
        // so its vertex numbers match the indexes of this list.
        const auto& g = r.groups;
        for (size_t i = 0; i + 1 < g.size(); ++i)
            if (g[i].code == 10 && g[i + 1].code == 20)
                points << QPointF(g[i].value.trimmed().toDouble(), g[i + 1].value.trimmed().toDouble());
    } else if (r.isType("POLYLINE")) {
        // A classic polyline keeps its vertices in the VERTEX records after it. The run ends at
        // the first record of another type, normally SEQEND, and the group 10 and 20 of the
        // POLYLINE record itself are not read as a vertex.
        for (size_t i = size_t(index) + 1; i < d.records.size() && d.records[i].isType("VERTEX"); ++i)
            points << QPointF(d.records[i].number(10), d.records[i].number(20));
    }
    return points;
}

bool isPolyline(const DxfRecord& r) { return r.isType("LWPOLYLINE") || r.isType("POLYLINE"); }
// Bit 1 of group 70 marks a closed polyline in both kinds, so other flags beside it don't disturb
// the test.
bool isClosed(const DxfRecord& r) { return (r.integer(70) & 1) != 0; }

// The shoelace sum over the edges, with the last vertex joined to the first through the modulo.
// For (0,0), (4,0), (4,3), (0,3) the terms are 0, 12, 12 and 0, so the area is 24 / 2 = 12. The
// absolute value makes the direction of drawing irrelevant, and an empty list gives 0 without
// reaching the modulo.
double area(const QList<QPointF>& p)
{
    double s = 0;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QPointF& a = p.at(i);
        const QPointF& b = p.at((i + 1) % p.size());
        s += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(s) / 2.0;
}

// The first closed outline polyline of a block record's entities; -1 when none.
int firstOutline(const DxfDrawing& d, const QByteArray& blockRecord)
{
    // Open polylines are passed over, and the order is that of EntitiesOf. BlockCentre,
    // CreateMTextInBlock and ActivateSheetViewport share this choice, so they agree on which
    // polyline is the shape of a block.
    for (int i : d.EntitiesOf(blockRecord))
        if (isPolyline(d.records[size_t(i)]) && isClosed(d.records[size_t(i)])) return i;
    return -1;
}

// An empty list returns the untouched inside-out box, whose valid() is false; BlockCentre relies
// on that.
Box boxOf(const QList<QPointF>& points)
{
    Box b;
    for (const QPointF& p : points) b.add(p.x(), p.y());
    return b;
}

// Where an instance puts its definition: moved from the base point, scaled, turned.
struct Placement {
    double x = 0, y = 0, z = 0;
    double sx = 1, sy = 1;
    // The angle is in radians here, while group 50 of a record holds degrees. Code that fills or
    // stores a placement has to convert.
    double rotation = 0; // radians
    double baseX = 0, baseY = 0;
    // The order is fixed: take away the base point, scale, turn counterclockwise, then move to the
    // insertion point. With base (1,0), scale 2, a turn of 90 degrees and insertion at (10,10),
    // the point (3,0) becomes (4,0) after scaling, then (0,4), then (10,14).
    QPointF map(const QPointF& p) const
    {
        const double lx = (p.x() - baseX) * sx, ly = (p.y() - baseY) * sy;
        const double c = std::cos(rotation), s = std::sin(rotation);
        return {x + lx * c - ly * s, y + lx * s + ly * c};
    }
};

// --- records of the drawing ---

int blockBegin(const DxfDrawing& d, const QByteArray& blockRecord, const QString& name)
{
    const int start = d.SectionStart("BLOCKS");
    const int end = d.SectionEnd("BLOCKS");
    // A drawing without a BLOCKS section gives a negative start; the test in the loop condition
    // then ends the search at once with -1.
    for (int i = start + 1; start >= 0 && i < end; ++i) {
        const DxfRecord& r = d.records[size_t(i)];
        if (!r.isType("BLOCK")) continue;
        // Either sign is enough: the owner handle, compared without letter case since handles are
        // hexadecimal text, or the block name. The name still finds the BLOCK record when its
        // owner doesn't match.
        if (r.owner().toUpper() == blockRecord.toUpper() || d.Text(r, 2).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Reads a placement from an INSERT already in the drawing. Missing scales count as 1, and the base
// point stays at (0,0) when the definition has no BLOCK record. InsertBlockAtPoint fills the same
// fields by hand because its INSERT isn't in the drawing yet.
Placement placementOf(const DxfDrawing& d, const DxfRecord& insert)
{
    Placement p;
    p.x = insert.number(10);
    p.y = insert.number(20);
    p.z = insert.number(30);
    p.sx = insert.number(41, 1.0);
    p.sy = insert.number(42, 1.0);
    p.rotation = insert.number(50) * M_PI / 180.0;
    const QString name = d.Text(insert, 2);
    const int begin = blockBegin(d, d.BlockRecordHandle(name), name);
    if (begin >= 0) {
        p.baseX = d.records[size_t(begin)].number(10);
        p.baseY = d.records[size_t(begin)].number(20);
    }
    return p;
}

// The ATTRIB records that follow an INSERT.
QList<int> attribsOf(const DxfDrawing& d, int insert)
{
    QList<int> out;
    // Group 66 with the value 1 says that attributes follow. Without it the records after the
    // INSERT belong to something else, so none are returned.
    if (d.records[size_t(insert)].integer(66) != 1) return out;
    for (size_t i = size_t(insert) + 1; i < d.records.size(); ++i) {
        const DxfRecord& r = d.records[i];
        // The attributes stand directly after their INSERT, so the first record of another type,
        // normally SEQEND, ends the run.
        if (r.isType("ATTRIB")) out << int(i);
        else break;
    }
    return out;
}

// Every entity of model space and the paper spaces (what a selection of "all" sees).
QList<int> drawingEntities(const DxfDrawing& d)
{
    QList<int> out;
    const int start = d.SectionStart("ENTITIES");
    const int end = d.SectionEnd("ENTITIES");
    for (int i = start + 1; start >= 0 && i < end; ++i) {
        const QByteArray t = d.records[size_t(i)].type();
        // Vertices, attributes and SEQEND are parts of the entity before them. Leaving them out
        // lets callers handle whole polylines and instances.
        if (t != "VERTEX" && t != "ATTRIB" && t != "SEQEND") out << i;
    }
    // Entities of other paper spaces live in their blocks.
    for (int layout : d.Layouts()) {
        const DxfRecord& l = d.records[size_t(layout)];
        const int m = subclassAt(l, "AcDbLayout");
        // The search for group 330 starts at the AcDbLayout marker, because a 330 before it names
        // an owner or a reactor and not the layout's block record. Without the marker it starts at
        // the first group.
        const int br = l.indexOf(330, std::max(m, 0));
        if (br < 0) continue;
        const QByteArray handle = l.groups[size_t(br)].value.trimmed();
        const int record = d.FindHandle(handle);
        if (record < 0) continue;
        const QString name = d.Text(d.records[size_t(record)], 2);
        // The entities of these two blocks are already taken from the ENTITIES section above. A
        // further sheet, with a block such as *Paper_Space0, goes on to the loop below.
        if (name.compare(QStringLiteral("*Model_Space"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("*Paper_Space"), Qt::CaseInsensitive) == 0)
            continue;
        // The membership test keeps an entity from being listed twice, which matters to
        // EraseLayerObjects: it erases by index, and a repeated index would hit whatever record
        // had moved there.
        for (int i : d.EntitiesOf(handle))
            if (!out.contains(i)) out << i;
    }
    return out;
}

// Starts a record with the groups common to entities. It carries no handle and no owner; callers
// read the handle from the drawing after AddEntity. The layer is given as raw bytes in the
// drawing's code page, so text has to be encoded first.
DxfRecord entity(const char* type, const QByteArray& layer)
{
    DxfRecord r{QByteArray(type)};
    r.add(100, "AcDbEntity");
    r.add(8, layer);
    return r;
}

QByteArray currentLayer(const DxfDrawing& d)
{
    // The value stays in the drawing's own encoding and goes straight into group 8 of new records.
    // A missing or blank $CLAYER falls back to layer "0".
    const QByteArray l = d.HeaderValue("$CLAYER", 8).trimmed();
    return l.isEmpty() ? QByteArray("0") : l;
}

DxfRecord polylineRecord(const QList<double>& coords, bool light, bool closed, const QByteArray& layer,
                         std::vector<DxfRecord>& vertices)
{
    // Coordinates come as x, y, x, y and so on; a last odd number is dropped by the division.
    // AddPolylineTo refuses odd lists before they get here.
    const int n = int(coords.size() / 2);
    // The light form keeps its vertices in the one record and leaves the vertices argument
    // untouched, so the caller can pass it to AddEntity in both cases.
    if (light) {
        DxfRecord r = entity("LWPOLYLINE", layer);
        r.add(100, "AcDbPolyline");
        r.addInteger(90, n);
        r.addInteger(70, closed ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            r.addNumber(10, coords.at(2 * i));
            r.addNumber(20, coords.at(2 * i + 1));
        }
        return r;
    }
    DxfRecord r = entity("POLYLINE", layer);
    r.add(100, "AcDb2dPolyline");
    // Group 66 announces the VERTEX records that follow. They are returned through vertices,
    // closed by a SEQEND, and must be added together with this record and in this order.
    r.add(66, "1");
    r.addNumber(10, 0);
    r.addNumber(20, 0);
    r.addNumber(30, 0);
    r.addInteger(70, closed ? 1 : 0);
    for (int i = 0; i < n; ++i) {
        DxfRecord v = entity("VERTEX", layer);
        v.add(100, "AcDbVertex");
        v.add(100, "AcDb2dVertex");
        v.addNumber(10, coords.at(2 * i));
        v.addNumber(20, coords.at(2 * i + 1));
        v.addNumber(30, 0);
        vertices.push_back(std::move(v));
    }
    DxfRecord end = entity("SEQEND", layer);
    vertices.push_back(std::move(end));
    return r;
}

// The text height a new text takes: the current style's fixed height, else $TEXTSIZE.
double textHeight(const DxfDrawing& d)
{
    const QString style = d.Decode(d.HeaderValue("$TEXTSTYLE", 7).trimmed());
    const int s = d.TableEntry("STYLE", style.isEmpty() ? QStringLiteral("Standard") : style);
    // A fixed height of 0 means that the style leaves the height open, as the styles made by
    // ActivateTextStyle do. Then $TEXTSIZE decides, and 2.5 stands in when that is missing, zero
    // or unreadable.
    if (s >= 0 && d.records[size_t(s)].number(40) > 0) return d.records[size_t(s)].number(40);
    const double size = d.HeaderValue("$TEXTSIZE", 40).trimmed().toDouble();
    return size > 0 ? size : 2.5;
}

QByteArray currentStyle(const DxfDrawing& d)
{
    // Raw bytes again, ready for group 7. "Standard" takes the place of a blank $TEXTSTYLE.
    const QByteArray s = d.HeaderValue("$TEXTSTYLE", 7).trimmed();
    return s.isEmpty() ? QByteArray("Standard") : s;
}

// The highest vertex, the last in order among equals.
bool topVertex(const QList<QPointF>& points, double& x, double& y)
{
    // The extreme values also serve as the sign of "nothing found": an empty list leaves them in
    // place and the result is false.
    x = 2147483647.0;
    y = -2147483647.0;
    for (const QPointF& p : points)
        if (p.y() >= y) y = p.y();
    // A second pass picks x among the vertices at the greatest height. The exact comparison works
    // because y was copied from one of these points. For (0,0), (100,0), (100,50), (0,50) both
    // upper corners match and the later one, (0,50), stays.
    for (const QPointF& p : points)
        if (p.y() == y) x = p.x();
    return x != 2147483647.0 && y != -2147483647.0;
}

// --- hatches ---

struct HatchPath {
    // The flags are the bits of DXF group 92: 1 external, 2 polyline, 8 text box, 16 outermost.
    // hatchRecord writes its paths in polyline form, so bit 2 has to stay set whatever is added to
    // it.
    int flags = 2; // polyline
    QList<QPointF> points;
};

void writePatternGroups(const DxfDrawing& d, std::vector<DxfGroup>& out, int type, const QString& name, double scale,
                        double space, double angle)
{
    // The groups come out in the order the HATCH record needs: style, type, angle, scale, double
    // flag, then the pattern lines. patternSpan finds this stretch by its opening 75, so nothing
    // may be put before that group.
    Q_UNUSED(d);
    out.push_back({75, "0"});
    out.push_back({76, QByteArray::number(type)});
    out.push_back({52, num(angle)});
    // A user-defined pattern, type 0, is set by its line spacing, so its scale is written as 1 and
    // the scale argument only goes on to HatchLines.
    out.push_back({41, num(type == 0 ? 1.0 : scale)});
    out.push_back({77, "0"});
    const QList<PatternLine> lines = HatchLines(type, name, scale, space, angle);
    // Readers take exactly as many lines as group 78 announces, and as many dashes as each 79
    // announces, so both counts are written from the same lists that are walked next.
    out.push_back({78, QByteArray::number(lines.size())});
    for (const PatternLine& l : lines) {
        out.push_back({53, num(l.angle)});
        out.push_back({43, num(l.baseX)});
        out.push_back({44, num(l.baseY)});
        out.push_back({45, num(l.offsetX)});
        out.push_back({46, num(l.offsetY)});
        out.push_back({79, QByteArray::number(l.dashes.size())});
        for (double dash : l.dashes) out.push_back({49, num(dash)});
    }
}

DxfRecord hatchRecord(const DxfDrawing& d, const QByteArray& layer, int type, const QString& name, double scale,
                      double space, double angle, const QList<HatchPath>& paths)
{
    DxfRecord h = entity("HATCH", layer);
    // Colour 256 and line weight -1 both mean "by layer", so the hatch follows the layer it lies
    // on.
    h.add(62, "256");
    h.add(370, "-1");
    h.add(100, "AcDbHatch");
    // These are the elevation point at zero height and the extrusion direction (0,0,1), which puts
    // the hatch in the ordinary plan.
    h.addNumber(10, 0);
    h.addNumber(20, 0);
    h.addNumber(30, 0);
    h.addNumber(210, 0);
    h.addNumber(220, 0);
    h.addNumber(230, 1);
    h.add(2, type == 0 ? QByteArray("_USER") : d.Encode(name));
    // Group 70 at 0 means a pattern and not a solid fill; 71 at 0 means that the hatch isn't tied
    // to other objects for its boundary.
    h.add(70, "0");
    h.add(71, "0");
    h.addInteger(91, int(paths.size()));
    for (const HatchPath& p : paths) {
        QList<QPointF> points = p.points;
        // Group 73 already declares the path closed, so a repeated first point at the end is
        // dropped. A square given as five points, the last equal to the first, is written with 93
        // = 4.
        if (points.size() > 1 && points.first() == points.last()) points.removeLast();
        h.addInteger(92, p.flags);
        h.add(72, "0");
        h.add(73, "1");
        h.addInteger(93, int(points.size()));
        for (const QPointF& pt : points) {
            h.addNumber(10, pt.x());
            h.addNumber(20, pt.y());
        }
        // No source objects are listed for the path, in line with the unassociated 71 above.
        h.add(97, "0");
    }
    // The pattern groups must follow the boundary paths: patternSpan takes the first 75 after
    // group 91 as their start. The 98 written after them ends that stretch.
    std::vector<DxfGroup> pattern;
    writePatternGroups(d, pattern, type, name, scale, space, angle);
    for (DxfGroup& g : pattern) h.groups.push_back(std::move(g));
    h.add(98, "0");
    return h;
}

// The pattern settings a hatch holds now.
struct HatchPattern {
    int type = 1;
    QString name;
    double scale = 1, space = 1, angle = 0;
};

// The span of the pattern groups of a HATCH: from its 75 after the boundary to before 47,
// 98 or the end of the AcDbHatch groups.
bool patternSpan(const DxfRecord& h, int& from, int& to)
{
    const int m = subclassAt(h, "AcDbHatch");
    // Group 91 holds the number of paths and stands before them; starting there skips any earlier
    // group of the same code as those looked for below.
    const int paths = h.indexOf(91, std::max(m, 0));
    if (paths < 0) return false;
    // Boundary paths hold no group 75; the first after them opens the pattern groups.
    from = h.indexOf(75, paths);
    if (from < 0) return false;
    // The range is half open: from is the group 75 itself, to is the first group that no longer
    // belongs. Both are plain indexes, valid until groups are added or removed.
    to = from;
    while (size_t(to) < h.groups.size()) {
        const int c = h.groups[size_t(to)].code;
        // 47 is the pixel size, 98 the seed point count, 100 the next subclass, and codes from 450
        // belong to gradients. Stopping there lets rewritePattern replace the pattern and keep
        // those groups.
        if (c == 47 || c == 98 || c == 100 || c >= 450) break;
        ++to;
    }
    return true;
}

HatchPattern patternOf(const DxfDrawing& d, const DxfRecord& h)
{
    // A hatch without a pattern stretch returns its name and the default settings. UpdateHatch
    // then meets the same lack in rewritePattern, which fails.
    HatchPattern p;
    p.name = d.Text(h, 2);
    int from = 0, to = 0;
    if (!patternSpan(h, from, to)) return p;
    for (int i = from; i < to; ++i) {
        const DxfGroup& g = h.groups[size_t(i)];
        if (g.code == 76) p.type = g.value.trimmed().toInt();
        if (g.code == 52) p.angle = g.value.trimmed().toDouble();
        if (g.code == 41) p.scale = g.value.trimmed().toDouble();
    }
    // A user-defined pattern stores no spacing of its own, so it's worked out from the first
    // line's offset: an offset of (-3, 4) in groups 45 and 46 gives a spacing of 5.
    if (p.type == 0) {
        const int off = h.indexOf(45, from), offY = h.indexOf(46, from);
        if (off >= 0 && offY >= 0 && off < to)
            p.space = std::hypot(h.groups[size_t(off)].value.toDouble(), h.groups[size_t(offY)].value.toDouble());
    }
    return p;
}

void rewritePattern(const DxfDrawing& d, DxfRecord& h, const HatchPattern& p)
{
    // The hatch passes through fail() when no pattern stretch is found, so this belongs inside a
    // guarded operation. Its groups are untouched at that point.
    int from = 0, to = 0;
    if (!patternSpan(h, from, to)) fail();
    std::vector<DxfGroup> groups;
    writePatternGroups(d, groups, p.type, p.name, p.scale, p.space, p.angle);
    // The new groups take the place of the old at the same index, so the boundary paths before
    // them and the seed points after them keep their positions.
    h.groups.erase(h.groups.begin() + from, h.groups.begin() + to);
    h.groups.insert(h.groups.begin() + from, groups.begin(), groups.end());
    // The name stands before the paths, outside the replaced stretch, so it's set apart. Group 70
    // at 0 keeps the hatch drawn as a pattern.
    setIn(h, "AcDbHatch", 2, p.type == 0 ? QByteArray("_USER") : d.Encode(p.name));
    setIn(h, "AcDbHatch", 70, "0");
}

// A rough box of a text or an attribute definition, for an island of a hatch.
QList<QPointF> textBox(const DxfDrawing& d, const DxfRecord& r)
{
    const double x = r.number(10), y = r.number(20);
    // The lower bound of 0.001 keeps a text of zero or negative height from giving a flat or
    // reversed box.
    const double h = std::max(r.number(40, 2.5), 0.001);
    if (r.isType("MTEXT")) {
        const QString text = MTextString(d, r);
        // In MTEXT the mark \P starts a new paragraph, so the number of lines is taken as the
        // marks plus one. Lines broken by the text width aren't counted.
        const double lines = double(text.count(QStringLiteral("\\P")) + 1);
        double w = r.number(41);
        // Without a stored width a character counts as 0.8 of the text height. A line of text
        // reads the same below: "ABCD" at height 2.5 gives 4 * 2.5 * 0.8 = 8 wide, and an empty
        // text counts as one character.
        if (w <= 0) w = std::max<double>(1, text.size()) * h * 0.8;
        const double height = lines * h * 1.667;
        // The MTEXT box goes down from its point, as for a text attached at its top left; the box
        // of a single-line text or an ATTDEF goes up from the baseline point.
        return {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y - height), QPointF(x, y - height)};
    }
    const QString text = d.Text(r, 1);
    const double w = std::max<double>(1, text.size()) * h * 0.8;
    return {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h)};
}

// --- attribute definitions ---

int attdefFlags(const DxfRecord& r) { return std::max(0, int(numberIn(r, "AcDbAttributeDefinition", 70, 0))); }

// Builds the two subclasses an ATTDEF needs: place, height, default value and style in AcDbText,
// then prompt, tag and flags in AcDbAttributeDefinition. The flags start at 0, so the attribute is
// visible, variable, unverified and not preset.
DxfRecord attdefRecord(const DxfDrawing& d, const QByteArray& layer, double height, const QString& prompt, double x,
                       double y, double z, const QString& tag, const QString& value)
{
    DxfRecord a = entity("ATTDEF", layer);
    a.add(100, "AcDbText");
    a.addNumber(10, x);
    a.addNumber(20, y);
    a.addNumber(30, z);
    a.addNumber(40, height);
    a.add(1, d.Encode(value));
    a.add(7, currentStyle(d));
    a.add(100, "AcDbAttributeDefinition");
    a.add(3, d.Encode(prompt));
    a.add(2, d.Encode(tag));
    a.add(70, "0");
    return a;
}

// Positions count from 1, so position 1 is index 0. A position past the list gives an empty name,
// which the attribute methods take as "the caller has no such field".
QString fieldAt(const QStringList& names, int position) { return names.value(position - 1); }

} // namespace

// ================= layers =================

int TACad_Vedarii::LayerRecord(const QString& Name) const
{
    // A record index holds until records are added or erased. Code that creates a layer or style
    // in between has to look the index up again.
    return m_drawing ? m_drawing->TableEntry("LAYER", Name) : -1;
}

// Names are appended in table order; the list isn't cleared first.
void TACad_Vedarii::ReadLayers(QStringList& List)
{
    if (!m_drawing) return;
    for (int i : m_drawing->TableEntries("LAYER")) List << m_drawing->Text(m_drawing->records[size_t(i)], 2);
}

bool TACad_Vedarii::CreateLayer(const QString& Name)
{
    if (!m_drawing) return false;
    if (Name.trimmed().isEmpty()) {
        ReportError(QStringLiteral("Помилка створення шару ") + quotedArg(Name));
        return false;
    }
    m_drawing->EnsureLayer(Name);
    return true;
}

bool TACad_Vedarii::FindLayer(const QString& Name)
{
    return LayerRecord(Name) >= 0;
}

// Makes a layer ready to draw on and sets it as current. A layer that exists is unlocked, thawed
// and switched on before that. A missing layer without CreateIfMissing counts as success and
// leaves the current layer as it was.
bool TACad_Vedarii::ActivateLayer(const QString& Name, bool CreateIfMissing)
{
    if (!m_drawing) return false;
    if (FindLayer(Name)) {
        UnlockLayer(Name);
        SetLayerDisplay(Name);
    } else if (CreateIfMissing) {
        if (!CreateLayer(Name)) return false;
    } else {
        return true;
    }
    const int layer = LayerRecord(Name);
    if (layer < 0) {
        ReportError(QStringLiteral("Помилка активації шару ") + quotedArg(Name));
        return false;
    }
    // The name is taken from the layer's own record and not from the argument, so $CLAYER gets the
    // spelling and encoding of the table.
    const QByteArray name = m_drawing->records[size_t(layer)].raw(2);
    if (currentLayer(*m_drawing) != name) m_drawing->SetHeaderValue("$CLAYER", 8, name);
    return true;
}

bool TACad_Vedarii::SetLayerDisplay(const QString& Name)
{
    if (!m_drawing) return false;
    const int layer = LayerRecord(Name);
    if (layer < 0) {
        ReportError(QStringLiteral("Помилка зміни відображення шару ") + quotedArg(Name));
        return false;
    }
    DxfRecord& r = m_drawing->records[size_t(layer)];
    const int flags = r.integer(70);
    // Bit 1 of group 70 means frozen. Only that bit is cleared, so a lock in bit 4 survives.
    if (flags & 1) r.setInteger(70, flags & ~1);
    // DXF switches a layer off by making its colour negative. A stored -3 becomes 3, which shows
    // the layer again in the colour it had.
    const int colour = r.integer(62, 7);
    if (colour < 0) r.setInteger(62, -colour);
    return true;
}

bool TACad_Vedarii::SetLayerLock(const QString& Name, bool Locked)
{
    if (!m_drawing) return false;
    const int layer = LayerRecord(Name);
    if (layer < 0) {
        ReportError(QStringLiteral("Помилка зміни стану редагування шару ") + quotedArg(Name));
        return false;
    }
    DxfRecord& r = m_drawing->records[size_t(layer)];
    const int flags = r.integer(70);
    // Bit 4 is the lock and the other flags stay. With flags 65, locking gives 69 and unlocking
    // brings back 65.
    r.setInteger(70, Locked ? (flags | 4) : (flags & ~4));
    return true;
}

bool TACad_Vedarii::LockLayer(const QString& Name) { return SetLayerLock(Name, true); }
bool TACad_Vedarii::UnlockLayer(const QString& Name) { return SetLayerLock(Name, false); }

bool TACad_Vedarii::IsLayerLocked(const QString& Name)
{
    if (!m_drawing) return false;
    const int layer = LayerRecord(Name);
    // A missing layer is reported and answered with false, so WriteAttributeValues asks FindLayer
    // first to stay quiet about it.
    if (layer < 0) {
        ReportError(QStringLiteral("Помилка зчитування стану шару ") + quotedArg(Name));
        return false;
    }
    return (m_drawing->records[size_t(layer)].integer(70) & 4) != 0;
}

void TACad_Vedarii::EraseLayerObjects(const QString& Name)
{
    // FindLayer is false without a drawing too, so this line also protects the dereference below.
    if (isZeroLayer(Name) || !FindLayer(Name)) return;
    // The indexes are gathered first and erased from the highest down. Erasing a record moves the
    // ones after it, so the lower indexes still waiting stay right.
    QList<int> doomed;
    for (int i : drawingEntities(*m_drawing))
        if (m_drawing->Text(m_drawing->records[size_t(i)], 8).compare(Name, Qt::CaseInsensitive) == 0) doomed << i;
    std::sort(doomed.begin(), doomed.end(), std::greater<int>());
    for (int i : doomed) m_drawing->EraseRecord(i);
}

// Layer "0" and a name that doesn't exist count as success with nothing done. The entities of the
// layer in model space and on the sheets go first when asked for; anything left on it in a block
// definition still stops the deletion.
bool TACad_Vedarii::DeleteLayer(const QString& Name, bool WithEntities)
{
    if (!m_drawing) return false;
    if (isZeroLayer(Name) || !FindLayer(Name)) return true;
    // Layer "0" becomes current first, so $CLAYER doesn't go on naming a layer that is about to
    // disappear.
    ActivateLayer(QStringLiteral("0"), false);
    if (WithEntities) EraseLayerObjects(Name);
    // A layer that still carries entities (in a space or a block) stays, as the CAD
    // programs refuse to erase a layer in use.
    const int start = m_drawing->SectionStart("BLOCKS");
    const int end = m_drawing->SectionEnd("ENTITIES");
    // The scan runs from the BLOCKS section to the end of ENTITIES, so it also sees entities
    // inside block definitions, which drawingEntities leaves out. The block and section framing is
    // skipped: a BLOCK record's own layer doesn't count as use.
    for (int i = std::max(start, 0); i < end; ++i) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        if (r.isType("BLOCK") || r.isType("ENDBLK") || r.isType("SECTION") || r.isType("ENDSEC")) continue;
        if (m_drawing->Text(r, 8).compare(Name, Qt::CaseInsensitive) == 0) {
            ReportError(QStringLiteral("Помилка стирання шару ") + quotedArg(Name));
            return false;
        }
    }
    // The record is looked up again here, because the erasures above may have moved it.
    const int layer = LayerRecord(Name);
    m_drawing->EraseRecord(layer);
    const int table = m_drawing->TableStart("LAYER");
    // Group 70 of the TABLE record holds the number of entries, so it's written again after the
    // removal.
    if (table >= 0) m_drawing->records[size_t(table)].setInteger(70, int(m_drawing->TableEntries("LAYER").size()));
    return true;
}

bool TACad_Vedarii::EraseLayerEntities(const QString& Name)
{
    if (!m_drawing) return false;
    if (isZeroLayer(Name) || !FindLayer(Name)) return true;
    ActivateLayer(QStringLiteral("0"), false);
    // This reaches model space and the sheets. Entities on the layer inside block definitions
    // stay, and so does the layer itself.
    EraseLayerObjects(Name);
    return true;
}

// ================= blocks and instances =================

int TACad_Vedarii::BlockRefByHandle(const QString& Handle) const
{
    // Returns -1 for no drawing, an unknown handle or a record that isn't an INSERT, so callers
    // need a single test. The index must not be kept over calls that add or erase records.
    if (!m_drawing) return -1;
    const int i = m_drawing->FindHandle(Handle.toLatin1());
    if (i < 0 || !m_drawing->records[size_t(i)].isType("INSERT")) return -1;
    return i;
}

QByteArray TACad_Vedarii::BlockByName(const QString& Name)
{
    const QByteArray br = m_drawing ? m_drawing->BlockRecordHandle(Name) : QByteArray();
    // A miss is reported here, so a caller that adds its own message leaves two reports. An empty
    // name gives an empty handle whatever the drawing holds.
    if (br.isEmpty() || Name.isEmpty()) ReportError(QStringLiteral("Помилка пошуку блоку ") + quotedArg(Name));
    return Name.isEmpty() ? QByteArray() : br;
}

// Works from the box of the block's first closed polyline. A block without one, or with an outline
// that has no width or height, is an error. Centre and Size are set on success and left alone
// otherwise.
bool TACad_Vedarii::BlockCentre(int Instance, std::array<double, 3>& Centre, double& Size)
{
    // BlockRefByHandle returns -1 without a drawing as well, so its result can be passed in
    // unchecked and m_drawing is not touched in that case.
    if (Instance < 0) {
        ReportError(QStringLiteral("Помилка пошуку центру блока"));
        return false;
    }
    const DxfRecord& insert = m_drawing->records[size_t(Instance)];
    const QByteArray br = m_drawing->BlockRecordHandle(m_drawing->Text(insert, 2));
    const int outline = firstOutline(*m_drawing, br);
    const Box box = outline < 0 ? Box() : boxOf(polylinePoints(*m_drawing, outline));
    if (!box.valid()) {
        ReportError(QStringLiteral("Помилка пошуку центру блока"));
        return false;
    }
    // The centre of the outline where the instance puts it: moved, scaled and turned.
    const Placement p = placementOf(*m_drawing, insert);
    const QPointF c = p.map(QPointF((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2));
    Centre = {c.x(), c.y(), p.z};
    // Size is the longer side after scaling, with the turn left out of account. The absolute
    // values serve mirrored instances: a 4 by 3 outline with scales 2 and -1 gives max(8, 3) = 8.
    Size = std::max((box.maxX - box.minX) * std::abs(p.sx), (box.maxY - box.minY) * std::abs(p.sy));
    return true;
}

QString TACad_Vedarii::ImportBlockFile(const QString& Path)
{
    const QString name = QFileInfo(Path).completeBaseName();
    // The file name without its last suffix becomes the block name. When the drawing already has a
    // block of that name, it's used as it stands and the file isn't read.
    if (!m_drawing->BlockRecordHandle(name).isEmpty()) return name;
    std::unique_ptr<DxfDrawing> source;
    try {
        source = DxfDrawing::Load(Path);
    } catch (const DxfError&) {
        fail();
    }
    const QByteArray br = CreateBlockDefinition(name);
    // The file's model space, its texts in this drawing's code page, its layers and styles
    // brought along; nested blocks the drawing lacks are left out.
    auto recode = [&](DxfGroup& g) {
        // Codes 1 to 9 and 1000 carry text, but 5 is a handle and stays as it is. A value is
        // converted when it has a byte of 0x80 or more; plain ASCII reads the same in both code
        // pages.
        const bool text = (g.code >= 1 && g.code <= 9) || g.code == 1000;
        if (!text || g.code == 5) return;
        for (char c : g.value)
            if (uchar(c) >= 0x80) {
                g.value = m_drawing->Encode(source->Decode(g.value));
                return;
            }
    };
    // Makes a copy of a record fit for this drawing by dropping what points into the other file:
    // the handle, the owner, the lists between 102 braces and several object references. It also
    // brings over the layer and the text style that the record names.
    auto clean = [&](DxfRecord r) {
        DxfRecord out{r.type()};
        int depth = 0;
        bool ownerSkipped = false;
        for (size_t i = 1; i < r.groups.size(); ++i) {
            DxfGroup g = r.groups[i];
            if (g.code == 102) {
                // A 102 value starting with "{" opens a list of handles, such as reactors, and "}"
                // closes it. While depth is above zero the groups are skipped along with the
                // braces.
                depth += g.value.startsWith('{') ? 1 : (g.value.startsWith('}') ? -1 : 0);
                continue;
            }
            if (depth > 0 || g.code == 5) continue;
            // The first 330 outside the braces is the owner, which changes with the move. Later
            // ones pass, such as a hatch's boundary handles, which are dealt with further down.
            if (g.code == 330 && !ownerSkipped) {
                ownerSkipped = true;
                continue;
            }
            if (g.code == 347 || g.code == 348 || g.code == 360 || g.code == 390) continue;
            recode(g);
            out.groups.push_back(std::move(g));
        }
        const QString layer = m_drawing->Decode(out.raw(8, "0"));
        m_drawing->EnsureLayer(layer);
        // A line type that this drawing lacks isn't brought over; without group 6 the entity takes
        // the line type of its layer.
        if (out.has(6) && m_drawing->TableEntry("LTYPE", m_drawing->Decode(out.raw(6))) < 0) {
            out.groups.erase(out.groups.begin() + out.indexOf(6));
        }
        // The style is created when missing but not made current, so importing a block doesn't
        // change the style of later texts.
        if (out.has(7)) ActivateTextStyle(m_drawing->Decode(out.raw(7).trimmed()), false);
        return out;
    };
    const QList<int> entities = source->EntitiesOf(source->ModelSpace());
    for (int i : entities) {
        const DxfRecord& r = source->records[size_t(i)];
        // An instance is kept when this drawing has a definition of the same name. Otherwise it
        // would refer to a block that doesn't exist.
        if (r.isType("INSERT") && m_drawing->BlockRecordHandle(source->Text(r, 2)).isEmpty()) continue;
        if (r.isType("VIEWPORT")) continue;
        std::vector<DxfRecord> subs;
        // Vertices and attributes belong to the record before them and are collected up to and
        // including SEQEND, so AddEntity gets the entity and its parts together.
        if (r.integer(66) == 1 || r.isType("POLYLINE"))
            for (size_t k = size_t(i) + 1; k < source->records.size(); ++k) {
                const QByteArray t = source->records[k].type();
                if (t != "VERTEX" && t != "ATTRIB" && t != "SEQEND") break;
                subs.push_back(clean(source->records[k]));
                if (t == "SEQEND") break;
            }
        DxfRecord main = clean(r);
        if (main.isType("HATCH")) {
            // Its boundary objects stay in the other file: the hatch keeps its own paths.
            setIn(main, "AcDbHatch", 71, "0");
            for (size_t g = 0; g < main.groups.size(); ++g)
                if (main.groups[g].code == 97) {
                    // Group 97 counts the 330 handles after it. The count is set to 0 and the
                    // handles go with it: for 97 = 2 the loop erases twice at g + 1, because the
                    // second handle moves into the place of the first.
                    const int n = main.groups[g].value.trimmed().toInt();
                    main.groups[g].value = "0";
                    for (int k = 0; k < n && g + 1 < main.groups.size() && main.groups[g + 1].code == 330; ++k)
                        main.groups.erase(main.groups.begin() + qsizetype(g) + 1);
                }
        }
        if (main.isType("ATTDEF")) SetBlockHasAttributes(br);
        m_drawing->AddEntity(std::move(main), br, std::move(subs));
    }
    return name;
}

// Throws on failure instead of reporting, so it has to be called inside a guarded operation.
QByteArray TACad_Vedarii::CreateBlockDefinition(const QString& Name)
{
    const QByteArray handle = m_drawing->AddBlockDefinition(Name);
    if (handle.isEmpty()) fail();
    return handle;
}

void TACad_Vedarii::SetBlockHasAttributes(const QByteArray& BlockRecord)
{
    const int br = m_drawing->FindHandle(BlockRecord);
    if (br < 0) return;
    const int begin = blockBegin(*m_drawing, BlockRecord, m_drawing->Text(m_drawing->records[size_t(br)], 2));
    if (begin < 0) return;
    DxfRecord& b = m_drawing->records[size_t(begin)];
    // Bit 2 of the BLOCK flags tells that the definition holds attribute definitions. It's added
    // to the flags already there; a block that can't be found is passed over quietly.
    setIn(b, "AcDbBlockBegin", 70, QByteArray::number(b.integer(70) | 2));
}

void TACad_Vedarii::InsertBlockAtPoint(bool Pick, double X, double Y, double Z, double XScale, double YScale,
                                       double ZScale, double Rotation, const QStringList& Tags,
                                       const QStringList& Values, const QString& Layer, const QString& BlockName,
                                       QString& Handle)
{
    // Rotation comes in radians and is stored in degrees. Handle is set once the instance stands
    // in the drawing, so after a failure it keeps the value the caller gave.
    if (!m_drawing) return;
    if (Pick) {
        // The user picks the point in the window, the given point the base of the rubber
        // band; without a window the given point stands.
        if (!m_window) SetVisible(true);
        if (m_window && !m_window->PickPoint(QStringLiteral("Виберіть точку вставки: "), X, Y, X, Y)) {
            ReportError(QStringLiteral("Точку вставки не вибрано"));
            return;
        }
        // The drawing is tested again because the window has been shown and used since the first
        // test.
        if (!m_drawing) return;
    }
    try {
        // The layer comes first: activating it makes it current, and the new instance takes its
        // layer from the current one below.
        if (!Layer.isEmpty() && !ActivateLayer(Layer, true)) fail();
        QString name = BlockName;
        const QFileInfo file(BlockName);
        // A name with a slash or the .dxf ending is imported when it is an existing file; any
        // other text is taken as the name of a block in the drawing.
        if ((BlockName.contains(QLatin1Char('/')) || BlockName.endsWith(QLatin1String(".dxf"), Qt::CaseInsensitive)) &&
            file.isFile())
            name = ImportBlockFile(BlockName);
        const QByteArray br = m_drawing->BlockRecordHandle(name);
        // Names starting with "*" belong to layouts and anonymous blocks, which aren't inserted by
        // hand.
        if (br.isEmpty() || name.startsWith(QLatin1Char('*'))) fail();
        const QByteArray layer = currentLayer(*m_drawing);
        DxfRecord insert = entity("INSERT", layer);
        insert.add(62, "256");
        insert.add(100, "AcDbBlockReference");
        // The name comes from the block record, so the INSERT carries the drawing's spelling and
        // not that of the caller.
        insert.add(2, m_drawing->records[size_t(m_drawing->FindHandle(br))].raw(2));
        insert.addNumber(10, X);
        insert.addNumber(20, Y);
        insert.addNumber(30, Z);
        insert.addNumber(41, XScale);
        insert.addNumber(42, YScale);
        insert.addNumber(43, ZScale);
        insert.addNumber(50, Rotation * 180.0 / M_PI);
        // Attributes from the definition's non-constant attribute definitions, placed as
        // the instance puts them.
        std::vector<DxfRecord> attribs;
        Placement p;
        p.x = X;
        p.y = Y;
        p.z = Z;
        p.sx = XScale;
        p.sy = YScale;
        p.rotation = Rotation;
        const int begin = blockBegin(*m_drawing, br, name);
        if (begin >= 0) {
            p.baseX = m_drawing->records[size_t(begin)].number(10);
            p.baseY = m_drawing->records[size_t(begin)].number(20);
        }
        for (int i : m_drawing->EntitiesOf(br)) {
            const DxfRecord& def = m_drawing->records[size_t(i)];
            // Bit 2 marks a constant attribute. Its text is part of the definition, so the
            // instance gets no ATTRIB for it.
            if (!def.isType("ATTDEF") || (attdefFlags(def) & 2)) continue;
            const QPointF at = p.map(QPointF(def.number(10), def.number(20)));
            DxfRecord a = entity("ATTRIB", def.raw(8, layer));
            a.add(100, "AcDbText");
            a.addNumber(10, at.x());
            a.addNumber(20, at.y());
            a.addNumber(30, Z + def.number(30) * ZScale);
            // The absolute value keeps the text height positive in an instance mirrored through a
            // negative YScale.
            a.addNumber(40, def.number(40, 1.0) * std::abs(YScale));
            a.add(1, def.raw(1));
            // Both parts are in degrees: the definition's own angle plus the turn of the instance.
            // A text at 30 in a block turned by pi / 2 ends up at 120.
            a.addNumber(50, numberIn(def, "AcDbText", 50, 0) + Rotation * 180.0 / M_PI);
            if (def.has(7)) a.add(7, def.raw(7));
            a.add(100, "AcDbAttribute");
            a.add(2, def.raw(2));
            a.addInteger(70, attdefFlags(def) & ~2);
            attribs.push_back(std::move(a));
        }
        if (!attribs.empty()) {
            // The flag is written only when attributes follow, because readers, attribsOf among
            // them, expect ATTRIB records after an INSERT with 66 = 1. The SEQEND closes their
            // run.
            insert.insert(subclassAt(insert, "AcDbBlockReference") + 1, 66, "1");
            attribs.push_back(entity("SEQEND", layer));
        }
        const int at = m_drawing->AddEntity(std::move(insert), m_drawing->ModelSpace(), std::move(attribs));
        if (at < 0) fail();
        Handle = QString::fromLatin1(m_drawing->records[size_t(at)].handle());
        // Values are written after the insertion, because the attributes must be in the drawing
        // first. A failure there is reported by WriteAttributeValues, and the instance stays with
        // its default texts.
        if (!Tags.isEmpty()) WriteAttributeValues(at, Tags, Values);
        m_focus = Handle;
        Changed();
    } catch (...) {
        ReportError(QStringLiteral("Помилка при вставці блоку ") + quotedArg(BlockName));
    }
}

bool TACad_Vedarii::WriteAttributeValues(int Instance, const QStringList& Tags, const QStringList& Values)
{
    QString tag;
    try {
        for (int a : attribsOf(*m_drawing, Instance)) {
            DxfRecord& r = m_drawing->records[size_t(a)];
            tag = m_drawing->Text(r, 2);
            // Tags match exactly, letter case included, and values are paired with them by
            // position. An attribute whose tag isn't in the list keeps its text.
            const int i = int(Tags.indexOf(tag));
            if (i < 0) continue;
            // A listed tag without a value stops the writing. Attributes handled before it keep
            // their new texts, and the report names the tag reached.
            if (i >= Values.size()) fail();
            const QString layer = m_drawing->Text(r, 8);
            // A locked layer is opened for the one write and locked again after it. The lock
            // changes a flag inside the layer's record and moves no records, so r stays valid.
            const bool locked = FindLayer(layer) && IsLayerLocked(layer);
            if (locked) UnlockLayer(layer);
            if (m_drawing->Text(r, 1) != Values.at(i)) setIn(r, "AcDbText", 1, m_drawing->Encode(Values.at(i)));
            if (locked) LockLayer(layer);
        }
    } catch (...) {
        ReportError(QStringLiteral("Помилка запису значення атрибуту ") + quotedArg(tag));
        return false;
    }
    return true;
}

bool TACad_Vedarii::HandleExists(const QString& Handle)
{
    // Any record with the handle counts, not just instances.
    return m_drawing && !Handle.isEmpty() && m_drawing->FindHandle(Handle.toLatin1()) >= 0;
}

bool TACad_Vedarii::EraseBlockReference(const QString& Handle)
{
    if (!m_drawing) return false;
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) {
        ReportError(QStringLiteral("Помилка при зчитуванні блоків"));
        return false;
    }
    m_drawing->EraseRecord(instance);
    return true;
}

bool TACad_Vedarii::ReadModelBlocks(const QString& BlockName, QStringList& List)
{
    if (!m_drawing) return false;
    // Searches model space alone and compares names exactly, unlike FindBlockInstance, which
    // covers the sheets and ignores letter case. An empty name lists every instance, and the list
    // is added to without being cleared.
    for (int i : m_drawing->EntitiesOf(m_drawing->ModelSpace())) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        if (!r.isType("INSERT")) continue;
        if (BlockName.isEmpty() || m_drawing->Text(r, 2) == BlockName) List << QString::fromLatin1(r.handle());
    }
    return true;
}

bool TACad_Vedarii::ZoomToBlock(const QString& Handle)
{
    if (!m_drawing) return false;
    // The instance is shown in model space, so a sheet that is active gives way first.
    if (m_activeLayout != QLatin1String("Model")) ActivateLayout(QStringLiteral("Model"));
    std::array<double, 3> centre{};
    double size = 0;
    if (!BlockCentre(BlockRefByHandle(Handle), centre, size)) {
        ReportError(QStringLiteral("Помилка при пошуку блоку з кодом ") + quotedArg(Handle));
        return false;
    }
    // The view the drawing opens with: the model's active viewport on the stand.
    const int active = m_drawing->TableEntry("VPORT", QStringLiteral("*Active"));
    if (active >= 0) {
        DxfRecord& v = m_drawing->records[size_t(active)];
        // Groups 12 and 22 are the view centre and 40 the view height of the viewport entry, so
        // the drawing opens at the block even when no window is there to zoom now.
        v.setNumber(12, centre[0]);
        v.setNumber(22, centre[1]);
        v.setNumber(40, ZoomHeight);
    }
    m_focus = Handle;
    if (m_window) m_window->ZoomTo(centre[0], centre[1], ZoomHeight);
    return true;
}

bool TACad_Vedarii::MoveBlockReference(const QString& Handle, double X, double Y)
{
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) return false;
    DxfRecord& insert = m_drawing->records[size_t(instance)];
    // The distance is taken before the new point is written; afterwards the old position would be
    // gone.
    const double dx = X - insert.number(10), dy = Y - insert.number(20);
    insert.setNumber(10, X);
    insert.setNumber(20, Y);
    for (int a : attribsOf(*m_drawing, instance)) {
        DxfRecord& r = m_drawing->records[size_t(a)];
        // Code 10 is an attribute's start point and 11 its alignment point, with y ten codes
        // higher. Moving the instance from (5,5) to (8,4) shifts by (3,-1), so an attribute at
        // (6,7) goes to (9,6).
        for (const int code : {10, 11})
            if (r.has(code)) {
                r.setNumber(code, r.number(code) + dx);
                r.setNumber(code + 10, r.number(code + 10) + dy);
            }
    }
    Changed();
    return true;
}

bool TACad_Vedarii::TurnBlockReference(const QString& Handle, double Rotation)
{
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) return false;
    DxfRecord& insert = m_drawing->records[size_t(instance)];
    // Rotation is the new absolute angle in radians. The attributes need the difference from the
    // stored angle, in degrees, so it's worked out before group 50 is overwritten.
    const double by = Rotation * 180.0 / M_PI - insert.number(50);
    insert.setNumber(50, Rotation * 180.0 / M_PI);
    // The attributes turn with the instance about its insertion point.
    QTransform turn;
    // QTransform applies the last call first: move the insertion point to the origin, turn, move
    // back. With the insertion at (10,10) and a turn of 90 degrees, an attribute at (12,10) goes
    // to (10,12).
    turn.translate(insert.number(10), insert.number(20));
    turn.rotate(by);
    turn.translate(-insert.number(10), -insert.number(20));
    for (int a : attribsOf(*m_drawing, instance)) {
        DxfRecord& r = m_drawing->records[size_t(a)];
        for (const int code : {10, 11})
            if (r.has(code)) {
                const QPointF p = turn.map(QPointF(r.number(code), r.number(code + 10)));
                r.setNumber(code, p.x());
                r.setNumber(code + 10, p.y());
            }
        // Moving the point isn't enough; the text's own angle grows by the same difference, so it
        // keeps its position relative to the block.
        r.setNumber(50, r.number(50) + by);
    }
    Changed();
    return true;
}

bool TACad_Vedarii::MovePolylineVertex(const QString& Handle, int Vertex, double X, double Y)
{
    // Vertex counts from 0 and applies to light-weight polylines alone. A number past the last
    // vertex returns false with nothing changed.
    if (!m_drawing || Handle.isEmpty() || Vertex < 0) return false;
    const int i = m_drawing->FindHandle(Handle.toLatin1());
    if (i < 0 || !m_drawing->records[size_t(i)].isType("LWPOLYLINE")) return false;
    DxfRecord& r = m_drawing->records[size_t(i)];
    int n = 0;
    // The counter goes up only when a 10 and 20 pair has been found, because the conditions before
    // it are tested first.
    for (size_t k = 0; k + 1 < r.groups.size(); ++k)
        if (r.groups[k].code == 10 && r.groups[k + 1].code == 20 && n++ == Vertex) {
            r.groups[k].value = DxfRecord::FormatNumber(X);
            r.groups[k + 1].value = DxfRecord::FormatNumber(Y);
            Changed();
            return true;
        }
    return false;
}

bool TACad_Vedarii::EraseEntity(const QString& Handle)
{
    if (!m_drawing || Handle.isEmpty()) return false;
    const int i = m_drawing->FindHandle(Handle.toLatin1());
    // The owner test limits this to entities of model space. A handle of something inside a block,
    // on a sheet or in a table is refused.
    if (i < 0 || m_drawing->records[size_t(i)].owner() != m_drawing->ModelSpace()) return false;
    m_drawing->EraseRecord(i);
    // The focus is cleared so that it doesn't go on holding the handle of an erased entity.
    if (Handle == m_focus) m_focus.clear();
    Changed();
    return true;
}

void TACad_Vedarii::GetBlockInsertionPoint(const QString& Handle, std::array<double, 3>& Point)
{
    if (!m_drawing) return;
    const int instance = BlockRefByHandle(Handle);
    // On a failure Point keeps what the caller put in it, so the caller's start value acts as the
    // default.
    if (instance < 0) {
        ReportError(QStringLiteral("Помилка пошуку блоку з кодом ") + quotedArg(Handle));
        return;
    }
    const DxfRecord& r = m_drawing->records[size_t(instance)];
    Point = {r.number(10), r.number(20), r.number(30)};
}

double TACad_Vedarii::GetBlockRotation(const QString& Handle)
{
    if (!m_drawing) return 0;
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) {
        ReportError(QStringLiteral("Помилка пошуку блоку з кодом ") + quotedArg(Handle));
        return 0;
    }
    // Degrees in the record become radians, matching what TurnBlockReference and
    // InsertBlockAtPoint take. An unturned block and a missing one both give 0; the missing one is
    // also reported.
    return m_drawing->records[size_t(instance)].number(50) * M_PI / 180.0;
}

void TACad_Vedarii::AddCircleToBlock(const QString& Handle, const QString& Layer, double Margin,
                                     unsigned char LineWeight, QString& CircleHandle)
{
    if (!m_drawing) return;
    const int instance = BlockRefByHandle(Handle);
    std::array<double, 3> centre{};
    double size = 0;
    // ActivateLayer may add a layer record and so move the instance; that is why the handle is
    // looked up again for BlockCentre instead of reusing the index.
    if (instance < 0 || !ActivateLayer(Layer, true) || !BlockCentre(BlockRefByHandle(Handle), centre, size)) {
        ReportError(QStringLiteral("Помилка створення Circle у блоці ") + quotedArg(Handle));
        return;
    }
    // The circle goes into model space around the instance, not into the block definition. Its
    // radius is the full longer side plus the margin: a 4 by 3 outline with Margin 1 gives a
    // radius of 5.
    CreateCircle(centre, Layer, size + Margin, LineWeight, CircleHandle);
}

bool TACad_Vedarii::CreateBlock(const QString& Name, const QList<double>& Coords, const QStringList& Tags,
                                const QStringList& Prompts, const QStringList& Values)
{
    if (!m_drawing) return false;
    try {
        // Prompts and Values are read by the index of the tag, so neither may be shorter than
        // Tags. The test comes before the definition is created, so a refusal leaves no empty
        // block behind.
        if (Name.trimmed().isEmpty() || Prompts.size() < Tags.size() || Values.size() < Tags.size()) fail();
        const QByteArray br = CreateBlockDefinition(Name);
        const QByteArray layer = currentLayer(*m_drawing);
        if (Coords.size() > 2) {
            std::vector<DxfRecord> none;
            m_drawing->AddEntity(polylineRecord(Coords, true, false, layer, none), br);
        }
        // The definitions start at the base point with height 1; WriteAttributeDefs can place them
        // later. The handle br stays valid while records are added, which an index would not.
        for (qsizetype i = 0; i < Tags.size(); ++i)
            m_drawing->AddEntity(attdefRecord(*m_drawing, layer, 1.0, Prompts.at(i), 0, 0, 0, Tags.at(i), Values.at(i)),
                                 br);
        if (!Tags.isEmpty()) SetBlockHasAttributes(br);
    } catch (...) {
        ReportError(QStringLiteral("Помилка при створенні блоку."));
        return false;
    }
    return true;
}

void TACad_Vedarii::ReadBlockTable(QStringList& List)
{
    if (!m_drawing) return;
    // The names aren't filtered, so layout blocks such as *Model_Space are listed as well.
    for (int i : m_drawing->TableEntries("BLOCK_RECORD")) List << m_drawing->Text(m_drawing->records[size_t(i)], 2);
}

bool TACad_Vedarii::DeleteBlock(const QString& Name, bool WithInstances)
{
    if (!m_drawing) return false;
    if (WithInstances) {
        for (;;) {
            // The handle starts empty in each round, because FindBlockInstance leaves it untouched
            // when there is nothing left. That is the way out of the loop.
            QString handle;
            FindBlockInstance(Name, handle);
            if (handle.isEmpty()) break;
            // An instance that survives its erasure ends the search instead of repeating it.
            if (!EraseBlockReference(handle) || HandleExists(handle)) {
                ReportError(QStringLiteral("Помилка при стиранні блоку."));
                return false;
            }
        }
    }
    const QByteArray br = m_drawing->BlockRecordHandle(Name);
    // An unknown block and one whose name starts with "*" are treated like a block in use: both
    // end in the refusal below.
    bool inUse = br.isEmpty() || Name.startsWith(QLatin1Char('*'));
    // A definition that an instance anywhere still uses stays, as the CAD programs refuse it.
    for (size_t i = 0; !inUse && i < m_drawing->records.size(); ++i) {
        const DxfRecord& r = m_drawing->records[i];
        if (r.isType("INSERT") && m_drawing->Text(r, 2).compare(Name, Qt::CaseInsensitive) == 0) inUse = true;
    }
    if (inUse) {
        ReportError(QStringLiteral("Помилка при стиранні блоку."));
        return false;
    }
    const int begin = blockBegin(*m_drawing, br, Name);
    if (begin >= 0) {
        int end = begin;
        while (size_t(end) < m_drawing->records.size() && !m_drawing->records[size_t(end)].isType("ENDBLK")) ++end;
        // The definition reaches from its BLOCK to its ENDBLK, both included, and goes as one
        // piece. The records are changed directly here and not through EraseRecord, so
        // Invalidate() has to follow.
        m_drawing->records.erase(m_drawing->records.begin() + begin, m_drawing->records.begin() + end + 1);
        m_drawing->Invalidate();
    }
    // The block record is found by its handle after the definition is gone, since its index may
    // have changed. The table's count is then brought into line.
    m_drawing->EraseRecord(m_drawing->FindHandle(br));
    const int table = m_drawing->TableStart("BLOCK_RECORD");
    if (table >= 0)
        m_drawing->records[size_t(table)].setInteger(70, int(m_drawing->TableEntries("BLOCK_RECORD").size()));
    return true;
}

bool TACad_Vedarii::BlockExists(const QString& Name)
{
    if (!m_drawing) return false;
    return !BlockByName(Name).isEmpty();
}

void TACad_Vedarii::FindBlockInstance(const QString& Name, QString& Handle)
{
    if (!m_drawing || Name.isEmpty()) return;
    // The loop runs to the end, so with several instances the last one found is returned. Without
    // one Handle keeps its old value.
    for (int i : drawingEntities(*m_drawing)) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        if (r.isType("INSERT") && m_drawing->Text(r, 2).compare(Name, Qt::CaseInsensitive) == 0)
            Handle = QString::fromLatin1(r.handle());
    }
}

// ================= attribute values =================

void TACad_Vedarii::ReadAttributeValue(const QString& Handle, const QString& Tag, QString& Value)
{
    if (!m_drawing) return;
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) return;
    for (int a : attribsOf(*m_drawing, instance)) {
        const DxfRecord& r = m_drawing->records[size_t(a)];
        // The first attribute with exactly this tag gives the value. When none matches, Value
        // stays as the caller set it.
        if (m_drawing->Text(r, 2) == Tag) {
            Value = m_drawing->Text(r, 1);
            return;
        }
    }
}

bool TACad_Vedarii::ReadAttributeValues(const QString& Handle, QStringList& Lines)
{
    if (!m_drawing) return false;
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) return false;
    const QList<int> attribs = attribsOf(*m_drawing, instance);
    // An instance without attributes gives false, the same as a missing one, and Lines gets
    // nothing.
    if (attribs.isEmpty()) return false;
    for (int a : attribs) {
        const DxfRecord& r = m_drawing->records[size_t(a)];
        // Each line has the form TAG=value; a tag NUM with the text 12 gives "NUM=12".
        Lines << m_drawing->Text(r, 2) + QLatin1Char('=') + m_drawing->Text(r, 1);
    }
    return true;
}

bool TACad_Vedarii::SetAttributeValues(const QString& Handle, const QStringList& Tags, const QStringList& Values)
{
    if (!m_drawing) return false;
    const int instance = BlockRefByHandle(Handle);
    if (instance < 0) return false;
    return WriteAttributeValues(instance, Tags, Values);
}

// ================= attribute definitions =================

bool TACad_Vedarii::ReadAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet,
                                      const QStringList& FieldNames)
{
    // FieldNames gives the caller's field for each position, and the first one, the tag, is
    // required because rows are matched by it. The rows are brought in step with the definitions:
    // changed, added or removed.
    const QString tagField = fieldAt(FieldNames, 1);
    if (!m_drawing || tagField.isEmpty() || !DataSet) return false;
    try {
        // An empty block name means the attribute definitions that lie loose in model space.
        const QByteArray container = BlockName.isEmpty() ? m_drawing->ModelSpace() : BlockByName(BlockName);
        QStringList tags;
        for (int i : m_drawing->EntitiesOf(container)) {
            const DxfRecord& r = m_drawing->records[size_t(i)];
            if (!r.isType("ATTDEF")) continue;
            const QString tag = m_drawing->Text(r, 2);
            tags << tag;
            // A row whose tag differs only in letter case is this definition's row.
            if (DataSet->locate(QStringList{tagField}, QVariantList{tag}, data::MemDataSet::CaseInsensitive))
                DataSet->edit();
            else
                DataSet->append();
            // Writes one value into the current row and skips a position for which the caller
            // named no field. The row must be in edit or append state, as it is until post().
            auto put = [&](int position, const QVariant& value) {
                const QString field = fieldAt(FieldNames, position);
                if (!field.isEmpty()) DataSet->setValue(field, value);
            };
            const int flags = attdefFlags(r);
            put(1, tag);
            put(2, m_drawing->Decode(r.raw(3)));
            put(3, m_drawing->Text(r, 1));
            put(4, m_drawing->Decode(r.raw(7, "Standard").trimmed()));
            put(5, r.number(40));
            put(6, numberIn(r, "AcDbText", 50, 0));
            put(7, r.number(10));
            put(8, r.number(20));
            put(9, r.number(30));
            // Flag bits 1, 2, 4 and 8 go into separate fields as -1 for set and 0 for clear. Flags
            // of 5 give -1, 0, -1, 0. WriteAttributeDefs reads the same -1 back.
            put(10, (flags & 1) ? -1 : 0);
            put(11, (flags & 2) ? -1 : 0);
            put(12, (flags & 4) ? -1 : 0);
            put(13, (flags & 8) ? -1 : 0);
            put(14, QString::fromLatin1(r.handle()));
            put(15, m_drawing->Text(r, 8));
            DataSet->post();
        }
        // From the last row up, so a deletion moves no row still to be seen.
        for (int row = DataSet->recordCount() - 1; row >= 0; --row) {
            DataSet->setRecNo(row);
            if (!tags.contains(DataSet->asString(tagField), Qt::CaseInsensitive)) DataSet->remove();
        }
        DataSet->first();
    } catch (...) {
        // An exception can leave a row half written in edit or append state; cancel() drops it so
        // the data set can be used again.
        if (DataSet->state() != data::MemDataSet::State::Browse) DataSet->cancel();
        ReportError(QStringLiteral("Помилка відкриття атрибуту "));
        return false;
    }
    return true;
}

bool TACad_Vedarii::WriteAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet,
                                       const QStringList& FieldNames)
{
    const QString tagField = fieldAt(FieldNames, 1);
    if (!m_drawing || tagField.isEmpty() || !DataSet) return false;
    try {
        const QByteArray container = BlockName.isEmpty() ? m_drawing->ModelSpace() : BlockByName(BlockName);
        // An unknown block must stop here, before any definition is looked at or added.
        if (container.isEmpty()) fail();
        // The search also moves the data set to the row it finds. The last pass depends on this:
        // after locate() the field readers give the values of that row.
        auto locate = [&](const QString& tag) {
            return DataSet->locate(QStringList{tagField}, QVariantList{tag}, data::MemDataSet::CaseInsensitive);
        };
        // Remove the definitions no row names.
        QStringList tags;
        QList<int> entities = m_drawing->EntitiesOf(container);
        // The walk goes from the last entity to the first, so an erasure doesn't shift the indexes
        // still to be visited.
        for (qsizetype k = entities.size() - 1; k >= 0; --k) {
            const DxfRecord& r = m_drawing->records[size_t(entities.at(k))];
            if (!r.isType("ATTDEF")) continue;
            const QString tag = m_drawing->Text(r, 2);
            tags << tag;
            if (!locate(tag)) m_drawing->EraseRecord(entities.at(k));
        }
        // Add a definition for each new row, placed only.
        const QString xField = fieldAt(FieldNames, 7), yField = fieldAt(FieldNames, 8), zField = fieldAt(FieldNames, 9);
        const QByteArray layer = currentLayer(*m_drawing);
        bool added = false;
        for (DataSet->first(); !DataSet->eof(); DataSet->next()) {
            const QString tag = DataSet->asString(tagField);
            // A row is new when no definition had its tag, letter case aside. Rows without a tag
            // are left out.
            if (tags.contains(tag, Qt::CaseInsensitive) || tag.isEmpty()) continue;
            // The three coordinate fields are demanded only once there is a new row to place; for
            // existing definitions they may be missing.
            if (xField.isEmpty() || yField.isEmpty() || zField.isEmpty()) fail();
            // The height of 10 and the "-" for prompt and value are first settings; the pass below
            // replaces them where the row has something to give.
            m_drawing->AddEntity(attdefRecord(*m_drawing, layer, 10, QStringLiteral("-"), DataSet->asFloat(xField),
                                              DataSet->asFloat(yField), DataSet->asFloat(zField), tag,
                                              QStringLiteral("-")),
                                 container);
            // Noting the tag at once means that a second row with the same tag adds no second
            // definition.
            tags << tag;
            added = true;
        }
        if (added && !BlockName.isEmpty()) SetBlockHasAttributes(container);
        // Give every definition its row's settings. Styles and layers come first: a new
        // one moves the records after it, so a definition is found again by its handle.
        QList<QByteArray> definitions;
        for (int i : m_drawing->EntitiesOf(container))
            if (m_drawing->records[size_t(i)].isType("ATTDEF")) definitions << m_drawing->records[size_t(i)].handle();
        auto field = [&](int position) { return fieldAt(FieldNames, position); };
        auto text = [&](int position) {
            return field(position).isEmpty() ? QString() : DataSet->asString(field(position));
        };
        for (const QByteArray& handle : definitions) {
            if (!locate(m_drawing->Text(m_drawing->records[size_t(m_drawing->FindHandle(handle))], 2))) continue;
            // The names are kept as copies of the raw bytes, so they outlast any shift of the
            // records caused by adding a style or layer.
            QByteArray style, layerName;
            if (!text(4).isEmpty()) {
                if (!ActivateTextStyle(text(4), true)) fail();
                style = m_drawing->records[size_t(m_drawing->TableEntry("STYLE", text(4)))].raw(2);
            }
            if (!text(14).isEmpty()) layerName = m_drawing->records[size_t(m_drawing->EnsureLayer(text(14)))].raw(2);
            // The reference is taken after the style and layer are in place and is used until the
            // end of the round; nothing below adds records.
            DxfRecord& r = m_drawing->records[size_t(m_drawing->FindHandle(handle))];
            // An empty field leaves the definition's present value, so a prompt or default text
            // can't be blanked this way. The height follows the same idea with 0.
            if (!text(2).isEmpty()) setIn(r, "AcDbAttributeDefinition", 3, m_drawing->Encode(text(2)));
            if (!text(3).isEmpty()) setIn(r, "AcDbText", 1, m_drawing->Encode(text(3)));
            if (!style.isEmpty()) setIn(r, "AcDbText", 7, style);
            if (!field(5).isEmpty() && DataSet->asFloat(field(5)) != 0)
                setIn(r, "AcDbText", 40, num(DataSet->asFloat(field(5))));
            // Unlike the height, an angle of 0 is a real setting, so it's written whenever the
            // caller has the field.
            if (!field(6).isEmpty()) setIn(r, "AcDbText", 50, num(DataSet->asFloat(field(6))));
            // The position is written as a whole or not at all, which keeps new and old
            // coordinates from being mixed.
            if (!field(7).isEmpty() && !field(8).isEmpty() && !field(9).isEmpty()) {
                setIn(r, "AcDbText", 10, num(DataSet->asFloat(field(7))));
                setIn(r, "AcDbText", 20, num(DataSet->asFloat(field(8))));
                setIn(r, "AcDbText", 30, num(DataSet->asFloat(field(9))));
            }
            int flags = attdefFlags(r);
            const int bits[] = {1, 2, 4, 8};
            // Fields 10 to 13 match bits 1, 2, 4 and 8. Only -1 sets a bit and any other number
            // clears it; a position without a field keeps its bit. From flags 1, a -1 in field 11
            // gives 3.
            for (int k = 0; k < 4; ++k)
                if (!field(10 + k).isEmpty())
                    flags = DataSet->asInteger(field(10 + k)) == -1 ? (flags | bits[k]) : (flags & ~bits[k]);
            setIn(r, "AcDbAttributeDefinition", 70, QByteArray::number(flags));
            if (!layerName.isEmpty()) setIn(r, "AcDbEntity", 8, layerName);
        }
    } catch (...) {
        ReportError(QStringLiteral("Помилка відкриття атрибуту "));
        return false;
    }
    return true;
}

bool TACad_Vedarii::ReadBlockAttributeDefs(const QString& BlockName, data::MemDataSet* DataSet,
                                           const QStringList& FieldNames)
{
    return ReadAttributeDefs(BlockName, DataSet, FieldNames);
}

bool TACad_Vedarii::ReadModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames)
{
    return ReadAttributeDefs(QString(), DataSet, FieldNames);
}

bool TACad_Vedarii::WriteBlockAttributeDefs(const QString& BlockName, const QString&, data::MemDataSet* DataSet,
                                            const QStringList& FieldNames)
{
    // The unnamed second argument has no effect; the block name alone decides where the
    // definitions go.
    return WriteAttributeDefs(BlockName, DataSet, FieldNames);
}

bool TACad_Vedarii::WriteModelAttributeDefs(data::MemDataSet* DataSet, const QStringList& FieldNames)
{
    return WriteAttributeDefs(QString(), DataSet, FieldNames);
}

// ================= hatches =================

bool TACad_Vedarii::HatchBlockReference(const QString& Handle, const QString& Layer, int PatternType,
                                        const QString& PatternName, double Scale, double Space, double Angle)
{
    if (!m_drawing) return false;
    // Worked out fully before anything is added: a failure leaves the drawing as it was.
    try {
        const int instance = BlockRefByHandle(Handle);
        if (instance < 0) fail();
        // The reference and everything taken from it are used before ActivateLayer, which may add
        // a record and move this one.
        const DxfRecord& insert = m_drawing->records[size_t(instance)];
        const Placement p = placementOf(*m_drawing, insert);
        const QByteArray br = m_drawing->BlockRecordHandle(m_drawing->Text(insert, 2));
        QList<HatchPath> paths;
        for (int i : m_drawing->EntitiesOf(br)) {
            const DxfRecord& r = m_drawing->records[size_t(i)];
            if (!isPolyline(r) || !isClosed(r)) continue;
            HatchPath path;
            // 1 + 2 + 16 = 19 marks the path as an external, outermost polyline.
            path.flags = 1 | 2 | 16;
            // The hatch goes into model space, so the outline is brought from the block's own
            // coordinates to where the instance stands.
            for (const QPointF& pt : polylinePoints(*m_drawing, i)) path.points << p.map(pt);
            // Fewer than three points enclose no area, so such a path is left out; with none left
            // the hatch fails.
            if (path.points.size() >= 3) paths << path;
        }
        if (paths.isEmpty()) fail();
        // The pattern name is checked for the named types alone, since type 0 is drawn from
        // spacing and angle and needs no name.
        if (PatternType != 0 && PatternLinesOf(PatternName).isEmpty()) fail();
        if (!Layer.isEmpty() && !ActivateLayer(Layer, true)) fail();
        // A zero argument means "take the default": scale 1, spacing 1, angle 0.
        const HatchPattern defaults;
        DxfRecord h = hatchRecord(*m_drawing, currentLayer(*m_drawing), PatternType, PatternName,
                                  Scale != 0 ? Scale : defaults.scale, Space != 0 ? Space : defaults.space,
                                  Angle != 0 ? Angle : defaults.angle, paths);
        if (m_drawing->AddEntity(std::move(h), m_drawing->ModelSpace()) < 0) fail();
    } catch (...) {
        ReportError(QStringLiteral("Помилка створення штриховки ") + quotedArg(PatternName));
        return false;
    }
    return true;
}

bool TACad_Vedarii::CreateHatch(const QString& BlockName, const QString& Layer, int PatternType,
                                const QString& PatternName, double Scale, double Space, double Angle, bool TextIslands,
                                bool AttributeIslands)
{
    if (!m_drawing) return false;
    try {
        // The hatch becomes part of the block definition, so every instance shows it, and the
        // paths stay in the block's coordinates without a Placement. Open polylines are accepted
        // here too, and the path closes them.
        const QByteArray br = BlockByName(BlockName);
        if (br.isEmpty()) fail();
        if (PatternType != 0 && PatternLinesOf(PatternName).isEmpty()) fail();
        QList<HatchPath> paths;
        const QList<int> entities = m_drawing->EntitiesOf(br);
        for (int i : entities) {
            const DxfRecord& r = m_drawing->records[size_t(i)];
            if (!isPolyline(r)) continue;
            HatchPath path;
            path.flags = 1 | 2 | 16;
            path.points = polylinePoints(*m_drawing, i);
            if (path.points.size() >= 3) paths << path;
        }
        // The test comes before the text boxes are added: islands without an outline around them
        // would make no hatch.
        if (paths.isEmpty()) fail();
        for (int i : entities) {
            const DxfRecord& r = m_drawing->records[size_t(i)];
            const bool island = (AttributeIslands && r.isType("ATTDEF")) ||
                                (TextIslands && (r.isType("MTEXT") || r.isType("TEXT")));
            if (!island) continue;
            HatchPath path;
            // 2 + 8 = 10 marks a polyline that is the box of a text, so the pattern can leave the
            // writing free.
            path.flags = 2 | 8;
            path.points = textBox(*m_drawing, r);
            paths << path;
        }
        if (!Layer.isEmpty() && !ActivateLayer(Layer, true)) fail();
        const HatchPattern defaults;
        DxfRecord h = hatchRecord(*m_drawing, currentLayer(*m_drawing), PatternType, PatternName,
                                  Scale != 0 ? Scale : defaults.scale, Space != 0 ? Space : defaults.space,
                                  Angle != 0 ? Angle : defaults.angle, paths);
        if (m_drawing->AddEntity(std::move(h), br) < 0) fail();
    } catch (...) {
        ReportError(QStringLiteral("Помилка створення штриховки ") + quotedArg(PatternName));
        return false;
    }
    return true;
}

bool TACad_Vedarii::UpdateHatch(const QString& BlockName, const QString& Layer, int PatternType,
                                const QString& PatternName, double Scale, double Space, double Angle)
{
    if (!m_drawing) return false;
    try {
        const QByteArray br = BlockByName(BlockName);
        // A missing block counts as nothing to update: the result is true, though BlockByName has
        // reported it.
        if (br.isEmpty()) return true;
        if (PatternType != 0 && !PatternName.isEmpty() && PatternLinesOf(PatternName).isEmpty()) fail();
        QByteArray layer;
        // The layer is made sure of before the loop, because a new layer record would shift the
        // hatches and spoil their indexes. It doesn't become the current layer.
        if (!Layer.isEmpty()) layer = m_drawing->records[size_t(m_drawing->EnsureLayer(Layer))].raw(2);
        for (int i : m_drawing->EntitiesOf(br)) {
            DxfRecord& h = m_drawing->records[size_t(i)];
            if (!h.isType("HATCH")) continue;
            // The present settings are read first and the arguments laid over them, so 0 or an
            // empty name means "keep". A hatch with scale 2 keeps it when Scale is 0 and only the
            // angle is given.
            HatchPattern p = patternOf(*m_drawing, h);
            if (PatternType != 0 && !PatternName.isEmpty()) {
                p.type = PatternType;
                p.name = PatternName;
            }
            if (Scale != 0) p.scale = Scale;
            if (Space != 0) p.space = Space;
            if (Angle != 0) p.angle = Angle;
            rewritePattern(*m_drawing, h, p);
            if (!layer.isEmpty()) h.setRaw(8, layer);
            // Line weight and colour go back to "by layer", so a hatch with settings of its own
            // follows its layer afterwards.
            setIn(h, "AcDbEntity", 370, "-1");
            setIn(h, "AcDbEntity", 62, "256");
        }
    } catch (...) {
        ReportError(QStringLiteral("Помилка оновлення штриховки ") + quotedArg(PatternName));
        return false;
    }
    return true;
}

bool TACad_Vedarii::DeleteHatchFromBlock(const QString& BlockName)
{
    if (!m_drawing) return false;
    const QByteArray br = BlockByName(BlockName);
    for (int i : m_drawing->EntitiesOf(br))
        if (m_drawing->records[size_t(i)].isType("HATCH")) {
            // One hatch is removed, the first in the block. The loop must end here, because the
            // indexes after the erased record no longer hold. A block without a hatch also gives
            // true.
            m_drawing->EraseRecord(i);
            break;
        }
    return true;
}

// ================= texts, polylines and circles =================

bool TACad_Vedarii::ActivateTextStyle(const QString& Name, bool MakeCurrent)
{
    if (Name.isEmpty()) return true;
    // Looks for the name in three steps: exactly, then without regard to letter case, then by
    // adding a new style. An empty name is success and changes nothing. Adding a style moves
    // records, so indexes taken before this call have to be looked up again.
    int found = -1;
    for (int i : m_drawing->TableEntries("STYLE"))
        if (m_drawing->Text(m_drawing->records[size_t(i)], 2) == Name) {
            found = i;
            break;
        }
    if (found < 0) {
        if (m_drawing->TableEntry("STYLE", Name) >= 0) {
            // The table's names ignore letter case: the style of the name in other case.
            found = m_drawing->TableEntry("STYLE", Name);
        } else {
            DxfRecord s{QByteArray("STYLE")};
            s.add(100, "AcDbSymbolTableRecord");
            s.add(100, "AcDbTextStyleTableRecord");
            s.add(2, m_drawing->Encode(Name));
            s.add(70, "0");
            // The fixed height of 0 leaves the height to $TEXTSIZE, as textHeight reads it. The
            // width factor is 1 and the font "txt".
            s.addNumber(40, 0);
            s.addNumber(41, 1);
            s.addNumber(50, 0);
            s.add(71, "0");
            s.addNumber(42, 2.5);
            s.add(3, "txt");
            s.add(4, "");
            found = m_drawing->AddTableEntry("STYLE", std::move(s));
        }
    }
    if (found < 0) {
        ReportError(QStringLiteral("Помилка активації текстового стилю ") + quotedArg(Name));
        return false;
    }
    // The header takes the style's name from its record, so a name given in other letter case ends
    // up in the table's spelling.
    if (MakeCurrent) m_drawing->SetHeaderValue("$TEXTSTYLE", 7, m_drawing->records[size_t(found)].raw(2));
    return true;
}

bool TACad_Vedarii::AddPolylineTo(const QByteArray& Container, const QList<double>& Coords, bool Light, bool Closed,
                                  const QString& Layer, double& Area, QString& Handle)
{
    // Two points are the least, so four numbers, and an odd count would leave an x without its y.
    // The empty Container is a block that wasn't found.
    if (Coords.size() < 4 || Coords.size() % 2 != 0 || Container.isEmpty()) {
        ReportError(QStringLiteral("Помилка при створенні полілінії."));
        return false;
    }
    // A failure here returns without a polyline message, since ActivateLayer has reported its own.
    // The container is a handle and not an index, so a new layer doesn't disturb it.
    if (!Layer.isEmpty() && !ActivateLayer(Layer, true)) return false;
    std::vector<DxfRecord> vertices;
    DxfRecord r = polylineRecord(Coords, Light, Closed, currentLayer(*m_drawing), vertices);
    const int at = m_drawing->AddEntity(std::move(r), Container, std::move(vertices));
    if (at < 0) {
        ReportError(QStringLiteral("Помилка при створенні полілінії."));
        return false;
    }
    // The area is worked out from the points as stored, and for closed polylines alone. For an
    // open one Area keeps the caller's value.
    if (Closed) Area = area(polylinePoints(*m_drawing, at));
    Handle = QString::fromLatin1(m_drawing->records[size_t(at)].handle());
    return true;
}

bool TACad_Vedarii::CreatePolyline(const QList<double>& Coords, bool Light, bool Closed, const QString& Layer,
                                   double& Area, QString& Handle)
{
    if (!m_drawing) return false;
    const bool ok = AddPolylineTo(m_drawing->ModelSpace(), Coords, Light, Closed, Layer, Area, Handle);
    // Changed() is called whatever the result, because a failed call may already have created or
    // activated the layer.
    Changed();
    return ok;
}

bool TACad_Vedarii::CreatePolylineInBlock(const QString& BlockName, const QList<double>& Coords, bool Light,
                                          bool Closed, const QString& Layer, double& Area, QString& Handle)
{
    if (!m_drawing) return false;
    const QByteArray br = BlockByName(BlockName);
    if (br.isEmpty()) {
        ReportError(QStringLiteral("Помилка при створенні полілінії."));
        return false;
    }
    return AddPolylineTo(br, Coords, Light, Closed, Layer, Area, Handle);
}

bool TACad_Vedarii::AddMText(const QByteArray& Container, double X, double Y, double Width, const QString& Text,
                             const QString& StyleName, double LineSpacing)
{
    // Layer, height and style come from the drawing's current settings, so callers have to
    // activate the wanted style and layer before this.
    DxfRecord m = entity("MTEXT", currentLayer(*m_drawing));
    m.add(100, "AcDbMText");
    m.addNumber(10, X);
    m.addNumber(20, Y);
    m.addNumber(30, 0);
    m.addNumber(40, textHeight(*m_drawing));
    m.addNumber(41, Width);
    // 71 = 1 attaches the text at its top left, so it runs right and down from the point; 72 = 5
    // takes the writing direction from the style.
    m.add(71, "1");
    m.add(72, "5");
    m.add(1, "");
    m.add(7, currentStyle(*m_drawing));
    SetMTextString(*m_drawing, m, Text);
    if (!StyleName.isEmpty()) setIn(m, "AcDbMText", 7, currentStyle(*m_drawing));
    // Group 44 is the line spacing factor. It's written for a value other than 0; without it
    // readers use their default. Group 73 = 1 lets a line grow with taller characters.
    if (LineSpacing != 0) setIn(m, "AcDbMText", 44, num(LineSpacing));
    setIn(m, "AcDbMText", 73, "1");
    return m_drawing->AddEntity(std::move(m), Container) >= 0;
}

bool TACad_Vedarii::CreateMText(const QString& PolylineHandle, const QString& Text, const QString& Layer,
                                const QString& StyleName, double LineSpacing)
{
    if (!m_drawing) return false;
    const int polyline = m_drawing->FindHandle(PolylineHandle.toLatin1());
    if (polyline < 0 || !isPolyline(m_drawing->records[size_t(polyline)])) {
        ReportError(QStringLiteral("Помилка при зчитуванні полілінії"));
        ReportError(QStringLiteral("Помилка створення MText ") + quotedArg(Text));
        return false;
    }
    // The box is worked out before the style and layer are activated, since both may add records
    // and leave the polyline's index pointing elsewhere.
    const Box box = boxOf(polylinePoints(*m_drawing, polyline));
    // The order of the conditions is the order of the work: style, layer, then the text that uses
    // them. The text starts at the upper left corner of the polyline's box and is as wide as the
    // box.
    if (!ActivateTextStyle(StyleName, true) || (!Layer.isEmpty() && !ActivateLayer(Layer, true)) ||
        !AddMText(m_drawing->ModelSpace(), box.minX, box.maxY, box.maxX - box.minX, Text, StyleName, LineSpacing)) {
        ReportError(QStringLiteral("Помилка створення MText ") + quotedArg(Text));
        return false;
    }
    return true;
}

bool TACad_Vedarii::CreateMTextInBlock(const QString& BlockName, const QString& Text, const QString& Layer,
                                       const QString& StyleName, double LineSpacing)
{
    if (!m_drawing) return false;
    const QString message = QStringLiteral("Помилка створення MText ") + quotedArg(Text) + QStringLiteral(" у блоці ") +
                            quotedArg(BlockName);
    const QByteArray br = BlockByName(BlockName);
    // Without a layer the text takes the current one.
    if (br.isEmpty() || !ActivateTextStyle(StyleName, true) || (!Layer.isEmpty() && !ActivateLayer(Layer, true))) {
        ReportError(message);
        return false;
    }
    // The outline is looked up after the style and layer are in place, so its index is current.
    // Without a closed polyline the point list stays empty and topVertex refuses.
    const int outline = firstOutline(*m_drawing, br);
    const QList<QPointF> points = outline < 0 ? QList<QPointF>() : polylinePoints(*m_drawing, outline);
    const Box box = boxOf(points);
    double x = 0, y = 0;
    // The text hangs from the highest vertex and takes 98 percent of the outline's width: 100 -
    // 0.02 * 100 = 98. For a rectangle drawn counterclockwise from its lower left corner that
    // vertex is the upper left one.
    if (!topVertex(points, x, y) ||
        !AddMText(br, x, y, (box.maxX - box.minX) - 0.02 * (box.maxX - box.minX), Text, StyleName, LineSpacing)) {
        ReportError(message);
        return false;
    }
    return true;
}

int TACad_Vedarii::FirstMTextOf(const QString& BlockName)
{
    // An unknown block is reported by BlockByName and then gives -1, the same as a block without
    // an MTEXT.
    const QByteArray br = BlockByName(BlockName);
    for (int i : m_drawing->EntitiesOf(br))
        if (m_drawing->records[size_t(i)].isType("MTEXT")) return i;
    return -1;
}

bool TACad_Vedarii::SetMTextInBlock(const QString& BlockName, const QString& Text, const QString&,
                                    const QString& StyleName, double LineSpacing)
{
    if (!m_drawing) return false;
    // This first look only decides whether there is a text to change, so a block without one
    // doesn't get a new style. The index itself is taken again after the style.
    if (FirstMTextOf(BlockName) < 0) return false;
    // The style first: a new one moves the records after it.
    if (!ActivateTextStyle(StyleName, true)) {
        ReportError(QStringLiteral("Помилка встановлення MText у блоці ") + quotedArg(BlockName));
        return false;
    }
    const int i = FirstMTextOf(BlockName);
    DxfRecord& m = m_drawing->records[size_t(i)];
    SetMTextString(*m_drawing, m, Text);
    // An empty style name leaves the text's own style, and a spacing of 0 leaves its own spacing.
    if (!StyleName.isEmpty()) setIn(m, "AcDbMText", 7, currentStyle(*m_drawing));
    if (LineSpacing != 0) setIn(m, "AcDbMText", 44, num(LineSpacing));
    setIn(m, "AcDbMText", 73, "1");
    return true;
}

bool TACad_Vedarii::FindMTextInBlock(const QString& BlockName)
{
    if (!m_drawing) return false;
    return FirstMTextOf(BlockName) >= 0;
}

bool TACad_Vedarii::EraseMTextInBlock(const QString& BlockName)
{
    if (!m_drawing) return false;
    const int i = FirstMTextOf(BlockName);
    if (i < 0) return false;
    // One text goes, the first in the block; any others stay.
    m_drawing->EraseRecord(i);
    return true;
}

// Turns a weight in hundredths of a millimetre into a code that DXF allows. 255 stands for "by
// layer" and gives -1. Other values go up to the next standard weight: 10 gives 13, 14 gives 15,
// and 212 to 254 give 211.
int LineWeightCode(unsigned char weight)
{
    if (weight == 255) return -1;
    // The search takes the first entry that isn't smaller, so the list must stay in rising order.
    static const int standard[] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    for (int s : standard)
        if (weight <= s) return s;
    // No standard weight lies above 211: the heaviest one.
    return 211;
}

void TACad_Vedarii::CreateCircle(const std::array<double, 3>& Centre, const QString& Layer, double Radius,
                                 unsigned char LineWeight, QString& Handle)
{
    if (!m_drawing) return;
    // Written as a negation, the test also refuses a radius that is not a number, for which every
    // comparison is false. The layer is activated first, so it may be created or become current
    // even when the radius is refused.
    if (!ActivateLayer(Layer, true) || !(Radius > 0)) {
        ReportError(QStringLiteral("Помилка створення кола"));
        return;
    }
    DxfRecord c = entity("CIRCLE", currentLayer(*m_drawing));
    // The line weight belongs to the common entity groups, so it's added before the AcDbCircle
    // marker.
    c.addInteger(370, LineWeightCode(LineWeight));
    c.add(100, "AcDbCircle");
    c.addNumber(10, Centre[0]);
    c.addNumber(20, Centre[1]);
    c.addNumber(30, Centre[2]);
    c.addNumber(40, Radius);
    const int at = m_drawing->AddEntity(std::move(c), m_drawing->ModelSpace());
    if (at < 0) {
        ReportError(QStringLiteral("Помилка створення кола"));
        return;
    }
    Handle = QString::fromLatin1(m_drawing->records[size_t(at)].handle());
}

void TACad_Vedarii::CreateCircleAtPoint(const QList<double>& Point, double Radius, const QString& Layer,
                                        unsigned char LineWeight, QString& Handle)
{
    // value() gives 0 for a coordinate that the list lacks, so a point of two numbers lies at
    // height 0.
    CreateCircle({Point.value(0), Point.value(1), Point.value(2)}, Layer, Radius, LineWeight, Handle);
}

// ================= sheet viewports =================

int TACad_Vedarii::SheetViewport(const QString& LayoutName)
{
    // Finds the sheet's viewport and prepares it: the layout becomes the active one and the
    // viewport's layer is unlocked. The result is a record index, or -1 for an unknown layout or a
    // sheet without a viewport of its own. A drawing must be open.
    const int layout = m_drawing->FindLayout(LayoutName);
    if (layout < 0) return -1;
    const DxfRecord& l = m_drawing->records[size_t(layout)];
    const int m = subclassAt(l, "AcDbLayout");
    const int br = l.indexOf(330, std::max(m, 0));
    if (br < 0) return -1;
    m_activeLayout = m_drawing->LayoutName(layout);
    for (int i : m_drawing->EntitiesOf(l.groups[size_t(br)].value.trimmed())) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        // The viewport with id 1 in group 69 stands for the sheet itself; the first one with
        // another id is the view onto the model.
        if (r.isType("VIEWPORT") && r.integer(69) != 1) {
            if (FindLayer(m_drawing->Text(r, 8))) UnlockLayer(m_drawing->Text(r, 8));
            return i;
        }
    }
    return -1;
}

bool TACad_Vedarii::ShowViewportOnSheet(const QString& LayoutName, const QString& Handle, double ViewHeight)
{
    if (!m_drawing) return false;
    const QString message = QStringLiteral("Помилка відображення видового екрану на листі ") + LayoutName;
    std::array<double, 3> centre{};
    double size = 0;
    // The checks on the block and the height come before SheetViewport, which already changes the
    // active layout and a layer's lock.
    if (!BlockCentre(BlockRefByHandle(Handle), centre, size) || !(ViewHeight > 0)) {
        ReportError(message);
        return false;
    }
    const int viewport = SheetViewport(LayoutName);
    if (viewport < 0) {
        ReportError(message);
        return false;
    }
    const int layout = m_drawing->FindLayout(LayoutName);
    const DxfRecord& l = m_drawing->records[size_t(layout)];
    // Group 72 of the plot settings gives the paper units: 0 for inches, while any other value is
    // treated as millimetres here. The factor 25.4 turns inches into millimetres.
    const int units = numberIn(l, "AcDbPlotSettings", 72, 1) == 0 ? 0 : 1;
    const double factor = units == 0 ? 25.4 : 1.0;
    DxfRecord& v = m_drawing->records[size_t(viewport)];
    const double height = numberIn(v, "AcDbViewport", 41, 0);
    // The scale is paper height in millimetres over ViewHeight. In millimetres, height 200 and
    // ViewHeight 1000 give 0.2, and the view is 200 / 0.2 = 1000 high. In inches, height 8 and
    // ViewHeight 1016 also give 0.2, and the view is 40 high.
    const double customScale = height * factor / ViewHeight;
    // A viewport without a height reads as 0 and gives a scale of 0, which would be divided by
    // below.
    if (!(customScale > 0)) {
        ReportError(message);
        return false;
    }
    // The view: the stand's centre in the middle, ViewHeight / factor model units high.
    setIn(v, "AcDbViewport", 12, num(centre[0]));
    setIn(v, "AcDbViewport", 22, num(centre[1]));
    // The view target goes to the origin, because the centre in groups 12 and 22 is counted from
    // it; an old target would shift the picture.
    setIn(v, "AcDbViewport", 17, num(0));
    setIn(v, "AcDbViewport", 27, num(0));
    setIn(v, "AcDbViewport", 37, num(0));
    setIn(v, "AcDbViewport", 45, num(height / customScale));
    // In group 68, 0 means switched off and -1 not shown. Setting it to 1 makes the view appear; a
    // positive value is left as it is.
    if (v.integer(68) <= 0) setIn(v, "AcDbViewport", 68, "1");
    return true;
}

bool TACad_Vedarii::ActivateSheetViewport(const QString& LayoutName)
{
    if (!m_drawing) return false;
    const int viewport = SheetViewport(LayoutName);
    if (viewport < 0) {
        ReportError(QStringLiteral("Помилка відображення видового екрану на листі ") + LayoutName);
        return false;
    }
    // Scaled to fit: the view holds everything model space draws.
    Box box;
    for (int i : m_drawing->EntitiesOf(m_drawing->ModelSpace())) {
        const DxfRecord& r = m_drawing->records[size_t(i)];
        // Hatches are skipped: their first 10 and 20 pair is the elevation point at (0,0) and no
        // place on the plan, so it would stretch the box to the origin.
        if (r.isType("HATCH")) continue;
        if (r.isType("INSERT")) {
            const QByteArray br = m_drawing->BlockRecordHandle(m_drawing->Text(r, 2));
            const int outline = firstOutline(*m_drawing, br);
            const Placement p = placementOf(*m_drawing, r);
            // An instance counts with its outline as placed in the model. A block without a closed
            // polyline counts with its insertion point alone.
            if (outline >= 0)
                for (const QPointF& pt : polylinePoints(*m_drawing, outline)) {
                    const QPointF q = p.map(pt);
                    box.add(q.x(), q.y());
                }
            else
                box.add(p.x, p.y);
            continue;
        }
        if (r.isType("CIRCLE")) {
            const double radius = r.number(40);
            // Two opposite corners are enough to take in the whole circle.
            box.add(r.number(10) - radius, r.number(20) - radius);
            box.add(r.number(10) + radius, r.number(20) + radius);
            continue;
        }
        for (const QPointF& pt : r.isType("POLYLINE") ? polylinePoints(*m_drawing, i) : QList<QPointF>()) box.add(pt.x(), pt.y());
        const auto& g = r.groups;
        // Pairs 10 and 20 cover points, texts and light-weight vertices; pairs 11 and 21 cover
        // second points such as the end of a line.
        for (size_t k = 0; k + 1 < g.size(); ++k)
            if ((g[k].code == 10 && g[k + 1].code == 20) || (g[k].code == 11 && g[k + 1].code == 21))
                box.add(g[k].value.trimmed().toDouble(), g[k + 1].value.trimmed().toDouble());
    }
    DxfRecord& v = m_drawing->records[size_t(viewport)];
    // An empty box fails this test and the view stays as it was. A single point passes, unlike in
    // Box::valid(), and becomes the centre.
    if (box.maxX >= box.minX && box.maxY >= box.minY) {
        const double w = numberIn(v, "AcDbViewport", 40, 1), h = numberIn(v, "AcDbViewport", 41, 1);
        // The view is given by its height, so the width of the box is turned into a height by the
        // viewport's proportions. For a 200 by 100 viewport and a box 300 wide and 50 high, 300 *
        // 100 / 200 = 150 wins over 50, and the view then shows 300 across.
        const double spanY = std::max(box.maxY - box.minY, (box.maxX - box.minX) * (h > 0 ? h / std::max(w, 1e-9) : 1));
        setIn(v, "AcDbViewport", 12, num((box.minX + box.maxX) / 2));
        setIn(v, "AcDbViewport", 22, num((box.minY + box.maxY) / 2));
        setIn(v, "AcDbViewport", 17, num(0));
        setIn(v, "AcDbViewport", 27, num(0));
        setIn(v, "AcDbViewport", 37, num(0));
        // A single point has no extent, so the view gets a height of 1 instead of 0.
        setIn(v, "AcDbViewport", 45, num(spanY > 0 ? spanY : 1.0));
    }
    if (v.integer(68) <= 0) setIn(v, "AcDbViewport", 68, "1");
    return true;
}

} // namespace cad
