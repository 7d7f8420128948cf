/*
 * Paints the entities of a drawing's block record through a QPainter, measures their extents and
 * builds small picker previews from temporary drawings. PaintDrawing starts a walk over the model
 * space or a given block; each entity's style is resolved from its own groups, its layer and the
 * block instance around it, and inserts recurse with a combined transform. The extents walk
 * follows the same nesting, and FitTransform turns its box into the mapping the painter needs.
 * Drawing mode and plot settings are not passed as arguments but read from per-thread options, so
 * a RenderOptionsScope must be alive before painting begins.
 */
#include "cad/editor/DrawingRenderer.h"

#include "cad/editor/HatchPatterns.h"
#include "cad/editor/PlanRecords.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace cad {

namespace {

// Levels 0 to 8 are walked and deeper ones are dropped, so a block that inserts itself, directly
// or through another, ends instead of recursing without limit.
constexpr int kMaxDepth = 8;

QByteArray modelOr(const DxfDrawing& d, const QByteArray& blockRecord)
{
    return blockRecord.isEmpty() ? d.ModelSpace() : blockRecord;
}

// What an entity inherits from the block instance it is drawn in.
struct Inherited {
    // These defaults serve the top level, where no instance surrounds the entity: a by-block
    // colour there comes out black and a by-block weight 0.25 mm.
    QRgb color = 0xFF000000;
    double weightMm = 0.25;
    QString lineType;
    bool inBlock = false; // entities of layer "0" in a block take the instance's layer
    QRgb foreground = 0xFF000000; // colour 7: the inverse of the background
};

// The outcome of by-layer and by-block resolution, ready for drawing. Dashes are in drawing units
// with the scales already applied: positive is a stroke, negative a gap, zero a dot; an empty list
// means a solid line.
struct Style {
    QRgb color;
    double weightMm;
    QList<double> dashes;
    bool hidden = false; // on a layer switched off, frozen, or not plotted in a plot
};

RenderOptions& renderOptions()
{
    // One set of options per thread: a scope opened on one thread does not change what another
    // thread paints.
    static thread_local RenderOptions options;
    return options;
}

// The colour as the drawing mode shows it: black for any colour in black and white, its
// grey in shades of grey.
QRgb drawModeColor(QRgb c)
{
    switch (renderOptions().drawMode) {
    case 1:
        return qRgb(0, 0, 0);
    case 2: {
        const int g = qGray(c);
        return qRgb(g, g, g);
    }
    default:
        return c;
    }
}

// Starts from the inherited values and overrides them step by step. For a layer "0" entity inside
// a block no layer is looked up, so by-layer values fall back to the instance's, and the entity is
// not tested for hiding here because paintEntity has already tested the insert itself.
Style styleOf(const DxfDrawing& d, const DxfRecord& e, const Inherited& in)
{
    const QString layerName = d.Text(e, 8);
    const bool fromInstance = in.inBlock && layerName == QLatin1String("0");
    const int layerAt = fromInstance ? -1 : d.TableEntry("LAYER", layerName);
    const DxfRecord* layer = layerAt < 0 ? nullptr : &d.records[size_t(layerAt)];
    Style s{in.color, in.weightMm, {}};
    if (layer) {
        // A negative layer colour means switched off and bit 1 of group 70 means frozen. Group 290
        // and the DEFPOINTS name matter only while plotting.
        const int flags = layer->integer(70, 0);
        s.hidden = layer->integer(62, 7) < 0 || (flags & 1) ||
                   (renderOptions().plotting && (layer->integer(290, 1) == 0 ||
                                                 layerName.compare(QStringLiteral("DEFPOINTS"), Qt::CaseInsensitive) == 0));
    }
    // A missing group 62 reads as 256, by layer; 0 is by block and matches no branch below, which
    // leaves the inherited colour in place. A true colour in group 420 goes before the index, and
    // it needs the opaque alpha added because the group holds only red, green and blue.
    const int aci = e.integer(62, 256);
    if (e.has(420)) {
        s.color = 0xFF000000u | QRgb(e.integer(420));
    } else if (aci == 256 && fromInstance) {
        s.color = in.color;
    } else if (aci == 256) {
        if (layer && layer->has(420)) s.color = 0xFF000000u | QRgb(layer->integer(420));
        else {
            // The sign of a layer's colour only says whether it is on, so the index is taken
            // without it. Index 7 follows the background and is therefore not looked up in the
            // palette.
            const int index = layer ? std::abs(layer->integer(62, 7)) : 7;
            s.color = index == 7 ? in.foreground : AciRgb(index);
        }
    } else if (aci != 0) {
        s.color = std::abs(aci) == 7 ? in.foreground : AciRgb(std::abs(aci));
    }
    // Weights are hundredths of a millimetre, with -1 by layer, -2 by block and -3 the default. So
    // 35 gives 0.35 mm, by layer on a layer without a weight gives -3 and thus 0.25 mm, and by
    // layer on layer "0" in a block becomes -2, the instance's weight.
    const int lw = e.integer(370, -1);
    const int layerLw = layer ? layer->integer(370, -3) : -3;
    const int w = lw == -1 ? (fromInstance ? -2 : layerLw) : lw;
    if (w == -2) s.weightMm = in.weightMm;
    else if (w < 0) s.weightMm = 0.25;
    else s.weightMm = w / 100.0;
    QString lt = d.Text(e, 6);
    if (lt.isEmpty() || lt.compare(QStringLiteral("ByLayer"), Qt::CaseInsensitive) == 0)
        lt = fromInstance ? in.lineType : (layer ? d.Text(*layer, 6) : QString());
    else if (lt.compare(QStringLiteral("ByBlock"), Qt::CaseInsensitive) == 0)
        lt = in.lineType;
    if (!lt.isEmpty()) {
        s.dashes = LineTypeDashes(d, lt);
        // The entity's own scale multiplies the drawing's: 0.5 with an $LTSCALE of 10 makes a dash
        // of 2 units 10 long. A product of zero or less is ignored, since it would collapse the
        // pattern or swap strokes and gaps.
        const double scale = e.number(48, 1) * (d.HeaderValue("$LTSCALE", 40).isEmpty()
                                                    ? 1.0
                                                    : d.HeaderValue("$LTSCALE", 40).trimmed().toDouble());
        for (double& v : s.dashes) v *= scale > 0 ? scale : 1;
    }
    // Done last, on the resolved colour. An insert hands this converted colour on to its block,
    // where it is converted again without harm: the grey of a grey is the same grey.
    s.color = drawModeColor(s.color);
    return s;
}

// Walks a block record and draws it entity by entity: paintBlock calls paintEntity, which calls
// paintBlock again for an insert. The transform given down the chain maps the current block's
// units straight to the device, and the depth counts the nesting.
class Painter {
public:
    Painter(QPainter& p, const DxfDrawing& d, double pixelsPerMm)
        : m_p(p), m_d(d), m_pxPerMm(pixelsPerMm), m_title(d.TitleProperty())
    {
    }

    void paintBlock(const QByteArray& blockRecord, const QTransform& t, const Inherited& in, int depth)
    {
        if (depth > kMaxDepth) return;
        for (int i : m_d.EntitiesOf(blockRecord)) paintEntity(i, t, in, depth);
    }

private:
    QPainter& m_p;
    const DxfDrawing& m_d;
    double m_pxPerMm;
    // The drawing's title, which its title fields show.
    QString m_title;

    void setPen(const Style& s)
    {
        QPen pen{QColor::fromRgb(s.color)};
        pen.setWidthF(s.weightMm > 0 ? s.weightMm * m_pxPerMm : std::max(renderOptions().nullLineWidth, 0.0));
        // A cosmetic pen keeps its width in device pixels whatever transform is set, so line
        // weights do not grow with the zoom or with a block's scale. The flat cap ends a stroke
        // exactly at its length; another cap would eat into the gaps.
        pen.setCosmetic(true);
        pen.setCapStyle(Qt::FlatCap);
        m_p.setPen(pen);
        m_p.setBrush(Qt::NoBrush);
    }

    // A polyline in drawing units, dashed by the line type, mapped to the device.
    void strokePolyline(const QPolygonF& points, const QTransform& t, const Style& s)
    {
        setPen(s);
        // A pattern whose parts add up to zero has no length to advance by, so it is drawn as a
        // solid line.
        double pattern = 0;
        for (double v : s.dashes) pattern += std::abs(v);
        if (s.dashes.isEmpty() || pattern <= 0) {
            m_p.drawPolyline(t.map(points));
            return;
        }
        // The place in the pattern is carried from segment to segment, so dashes run on round
        // corners. With dashes 5, -2 and a first segment of 6, a stroke covers 0 to 5, one unit of
        // the gap is used up, and the next segment begins with the gap's other unit. Lengths are
        // measured before mapping, so a block inserted at double scale shows its dashes doubled.
        int index = 0;
        double left = std::abs(s.dashes.at(0));
        long long steps = 0;
        for (qsizetype k = 0; k + 1 < points.size(); ++k) {
            const QPointF a = points.at(k), b = points.at(k + 1);
            const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
            double pos = 0;
            // The step count covers the whole polyline, not one segment, and bounds the work for a
            // tiny pattern on a very long line; what lies beyond the limit is not drawn.
            while (pos < len && ++steps < 200000) {
                const double run = std::min(left, len - pos);
                const double dash = s.dashes.at(index);
                const QPointF from = a + (b - a) * (pos / len), to = a + (b - a) * ((pos + run) / len);
                if (dash > 0) m_p.drawLine(t.map(from), t.map(to));
                else if (dash == 0) m_p.drawPoint(t.map(from));
                pos += run;
                left -= run;
                // Repeated subtraction leaves rounding remainders, hence the tolerance instead of
                // a test for zero.
                if (left <= 1e-12) {
                    index = (index + 1) % int(s.dashes.size());
                    left = std::abs(s.dashes.at(index));
                    // A dot has no length to walk, so it is drawn at once where the last element
                    // ended, and the walk goes on with the element after it.
                    if (left == 0) {
                        m_p.drawPoint(t.map(a + (b - a) * (pos / std::max(len, 1e-12))));
                        index = (index + 1) % int(s.dashes.size());
                        left = std::abs(s.dashes.at(index));
                    }
                }
            }
        }
    }

    // Angles are degrees, counterclockwise in drawing units. An end not above the start is taken a
    // turn further: 350 to 10 becomes 350 to 370, which gives 20 / 5 + 2 = 6 steps. A full circle
    // gets 74 steps and its last point falls on its first.
    static QPolygonF arcPoints(double cx, double cy, double r, double a0, double a1)
    {
        QPolygonF out;
        while (a1 <= a0) a1 += 360;
        const int n = std::clamp(int((a1 - a0) / 5) + 2, 4, 200);
        for (int k = 0; k <= n; ++k) {
            const double a = (a0 + (a1 - a0) * k / n) * M_PI / 180;
            out << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        return out;
    }

    // Glyphs are laid out in a font of 100 pixels and scaled so that its capital height equals the
    // text height in group 40. Measuring at a fixed large size avoids the rounding of tiny fonts;
    // text of no height or no characters is skipped.
    void paintText(const DxfRecord& e, const QTransform& t, const Style& s, bool mtext)
    {
        const double height = e.number(40, 1);
        QString text;
        if (mtext) {
            // Long multiline text is split over several groups 3 with the remainder in group 1.
            // The bytes are joined in file order before decoding, so a character whose bytes fall
            // into two groups stays whole.
            QByteArray raw;
            for (const DxfGroup& g : e.groups)
                if (g.code == 3 || g.code == 1) raw += g.value;
            text = m_d.Decode(raw);
        } else {
            text = m_d.Text(e, 1);
        }
        text = FillTitleFields(text, m_title);
        if (text.isEmpty() || height <= 0) return;
        QFont font(TextFontFamily(m_d, e.raw(7, "Standard")));
        font.setPixelSize(100);
        const QFontMetricsF metrics(font);
        const double unit = height / metrics.capHeight();
        // Multiline text gives its direction as a vector in groups 11 and 21, (1, 0) when absent;
        // single-line text gives degrees in group 50.
        const double angle = mtext ? std::atan2(e.number(21), e.number(11, 1)) * 180 / M_PI : e.number(50);
        const double widthFactor = mtext ? 1.0 : (e.number(41, 1) > 0 ? e.number(41, 1) : 1.0);
        const double oblique = mtext ? 0 : e.number(51);
        const QStringList lines = mtext ? text.split(QStringLiteral("\\P")) : QStringList{text};
        m_p.save();
        m_p.setPen(QColor::fromRgb(s.color));
        m_p.setFont(font);
        // Text space: the insertion point, turned, y downwards in font pixels.
        QTransform local;
        // Each call acts before the ones already made, so a glyph point is sheared, scaled, turned
        // and then moved to the insertion point. The negative y scale turns font pixels upright.
        // As letter tops have negative y, the negative shear moves them to the right for a
        // positive slant.
        local.translate(e.number(10), e.number(20));
        local.rotate(angle);
        local.scale(unit * widthFactor, -unit);
        if (oblique != 0) local.shear(-std::tan(oblique * M_PI / 180), 0);
        // Replaces the painter's world transform instead of adding to it, so t has to be the whole
        // mapping to the device. The save and restore around it bring the earlier transform back
        // for the lines, whose points are mapped by t beforehand.
        m_p.setWorldTransform(local * t, false);
        // Multiline text hangs below its insertion point, so its first baseline lies one capital
        // height down; single-line text has its baseline on the point.
        double y = mtext ? metrics.capHeight() : 0;
        for (const QString& line : lines) {
            m_p.drawText(QPointF(0, y), line);
            y += metrics.capHeight() * 5.0 / 3.0;
        }
        m_p.restore();
    }

    void paintHatch(const DxfRecord& e, const QTransform& t, const Style& s)
    {
        // Boundary: polyline paths and line edges.
        QPolygonF boundary;
        // The search for the path count begins at the hatch's own subclass marker, so a group 91
        // among the common groups ahead of it is not mistaken for the count.
        const int m = std::max(0, [&] {
            for (size_t i = 0; i < e.groups.size(); ++i)
                if (e.groups[i].code == 100 && e.groups[i].value == "AcDbHatch") return int(i);
            return 0;
        }());
        const int paths = e.indexOf(91, m);
        // The points are read after the path count and up to group 75 or 76, which leaves out the
        // elevation point before the paths and the seed points after the pattern; both use groups
        // 10 and 20 as well. Without a path count nothing is gathered and the hatch is not drawn.
        for (int i = paths < 0 ? int(e.groups.size()) : paths + 1; i < int(e.groups.size()); ++i) {
            const DxfGroup& g = e.groups[size_t(i)];
            if (g.code == 75 || g.code == 76) break;
            if (g.code == 10 && i + 1 < int(e.groups.size()) && e.groups[size_t(i + 1)].code == 20)
                boundary << QPointF(g.value.toDouble(), e.groups[size_t(i + 1)].value.toDouble());
        }
        if (boundary.size() < 3) return;
        m_p.save();
        m_p.setWorldTransform(t, false);
        if (e.integer(70) == 1) {
            m_p.setPen(Qt::NoPen);
            m_p.setBrush(QColor::fromRgb(s.color));
            m_p.drawPolygon(boundary);
        } else {
            THatchDef def;
            def.Name = m_d.Text(e, 2);
            // Each group 53 begins a pattern line, and reading stops after 21 lines.
            for (int i = e.indexOf(78, m); i >= 0 && i < int(e.groups.size()) && def.LineCount < 21; ++i) {
                if (e.groups[size_t(i)].code != 53) continue;
                THatchLine& l = def.Lines[def.LineCount++];
                l.Angle = e.groups[size_t(i)].value.toDouble();
                int k = i + 1;
                // Takes the group at k only when it has the expected code, and otherwise gives 0
                // without moving on, so a missing group does not shift the values after it.
                auto next = [&](int code) {
                    return k < int(e.groups.size()) && e.groups[size_t(k)].code == code
                               ? e.groups[size_t(k++)].value.toDouble()
                               : 0.0;
                };
                l.Base[0] = next(43);
                l.Base[1] = next(44);
                l.Offset[0] = next(45);
                l.Offset[1] = next(46);
                const int n = int(next(79));
                l.DashCount = std::clamp(n, 0, 6);
                // All n dashes are read past even though six are kept; otherwise the surplus would
                // be left in the way of the next pattern line.
                for (int dash = 0; dash < n; ++dash) {
                    const double v = next(49);
                    if (dash < 6) l.Dashes[dash] = v;
                }
                // The loop's own increment then lands on k, the first group not yet read.
                i = k - 1;
            }
            QPen pen{QColor::fromRgb(s.color)};
            pen.setCosmetic(true);
            // Width 0 on a cosmetic pen is a line one pixel wide, so pattern lines take the
            // hatch's colour but not its weight.
            pen.setWidth(0);
            m_p.setPen(pen);
            PaintHatchLines(m_p, def, boundary, 0, 1);
        }
        m_p.restore();
    }

    void paintEntity(int index, const QTransform& t, const Inherited& in, int depth)
    {
        const DxfRecord& e = m_d.records[size_t(index)];
        if (e.integer(60) == 1) return; // invisible
        const QByteArray type = e.type();
        const Style s = styleOf(m_d, e, in);
        // For an insert this leaves out the whole block with its attributes, whatever layers the
        // contents are on.
        if (s.hidden) return;
        if (type == "LINE") {
            strokePolyline({QPointF(e.number(10), e.number(20)), QPointF(e.number(11), e.number(21))}, t, s);
        } else if (type == "CIRCLE") {
            strokePolyline(arcPoints(e.number(10), e.number(20), e.number(40), 0, 360), t, s);
        } else if (type == "ARC") {
            strokePolyline(arcPoints(e.number(10), e.number(20), e.number(40), e.number(50), e.number(51)), t, s);
        } else if (type == "LWPOLYLINE") {
            QPolygonF pts;
            for (size_t i = 0; i + 1 < e.groups.size(); ++i)
                if (e.groups[i].code == 10 && e.groups[i + 1].code == 20)
                    pts << QPointF(e.groups[i].value.toDouble(), e.groups[i + 1].value.toDouble());
            if (e.integer(70) & 1 && !pts.isEmpty()) pts << pts.first();
            strokePolyline(pts, t, s);
        } else if (type == "POLYLINE") {
            QPolygonF pts;
            // The vertices are separate records directly behind the polyline; the first record of
            // another type ends the run.
            for (size_t i = size_t(index) + 1; i < m_d.records.size() && m_d.records[i].isType("VERTEX"); ++i)
                pts << QPointF(m_d.records[i].number(10), m_d.records[i].number(20));
            if (e.integer(70) & 1 && !pts.isEmpty()) pts << pts.first();
            strokePolyline(pts, t, s);
        } else if (type == "TEXT" || (type == "ATTDEF" && depth == 0)) {
            // An attribute definition shows only in the space painted first. Inside an inserted
            // block it is a template, and the instance's own attributes are drawn in its place.
            paintText(e, t, s, false);
        } else if (type == "MTEXT") {
            paintText(e, t, s, true);
        } else if (type == "HATCH") {
            paintHatch(e, t, s);
        } else if (type == "INSERT") {
            const QByteArray br = m_d.BlockRecordHandle(m_d.Text(e, 2));
            QTransform local;
            local.translate(e.number(10), e.number(20));
            local.rotate(e.number(50));
            local.scale(e.number(41, 1), e.number(42, 1));
            // The instance's own line type, for what its block draws by layer or by block.
            QString lineType = m_d.Text(e, 6);
            // Style keeps only dashes, not the line type's name, so the name has to be found again
            // here for the block's contents to inherit.
            if (lineType.isEmpty() || lineType.compare(QStringLiteral("ByLayer"), Qt::CaseInsensitive) == 0) {
                const int layer = m_d.TableEntry("LAYER", m_d.Text(e, 8));
                lineType = layer < 0 ? QString() : m_d.Text(m_d.records[size_t(layer)], 6);
            }
            Inherited inner{s.color, s.weightMm, lineType, true, in.foreground};
            paintBlock(br, local * t, inner, depth + 1);
            // Attributes follow their insert as records of their own and are already placed in the
            // space that holds the insert. They are therefore drawn with t and in, not with the
            // block's transform and inherited values. Bit 1 of group 70 marks an invisible one.
            for (size_t i = size_t(index) + 1; i < m_d.records.size() && m_d.records[i].isType("ATTRIB"); ++i)
                if (!(m_d.records[i].integer(70) & 1)) {
                    const Style as = styleOf(m_d, m_d.records[i], in);
                    if (!as.hidden) paintText(m_d.records[i], t, as, false);
                }
        }
    }
};

void extendBy(TDrawingBox& box, const QTransform& t, double x, double y)
{
    const QPointF p = t.map(QPointF(x, y));
    box.Extend(p.x(), p.y());
}

// Grows the box by the entities' mapped points, nesting like paintEntity. Layers and the invisible
// flag are not looked at, so hidden entities count too, while line weights do not. An arc counts
// with the box of its full circle.
void extentsOf(const DxfDrawing& d, const QByteArray& br, const QTransform& t, TDrawingBox& box, int depth)
{
    if (depth > kMaxDepth) return;
    for (int i : d.EntitiesOf(br)) {
        const DxfRecord& e = d.records[size_t(i)];
        const QByteArray type = e.type();
        if (type == "LINE") {
            extendBy(box, t, e.number(10), e.number(20));
            extendBy(box, t, e.number(11), e.number(21));
        } else if (type == "CIRCLE" || type == "ARC") {
            const double r = e.number(40);
            extendBy(box, t, e.number(10) - r, e.number(20) - r);
            extendBy(box, t, e.number(10) + r, e.number(20) + r);
        } else if (type == "LWPOLYLINE" || type == "HATCH") {
            for (size_t k = 0; k + 1 < e.groups.size(); ++k)
                if (e.groups[k].code == 10 && e.groups[k + 1].code == 20 && (type != "HATCH" || k > 12))
                    extendBy(box, t, e.groups[k].value.toDouble(), e.groups[k + 1].value.toDouble());
        } else if (type == "POLYLINE") {
            for (size_t k = size_t(i) + 1; k < d.records.size() && d.records[k].isType("VERTEX"); ++k)
                extendBy(box, t, d.records[k].number(10), d.records[k].number(20));
        } else if (type == "TEXT" || type == "MTEXT") {
            const TDrawingBox ext = TextExtents(d, e);
            if (!ext.IsEmpty()) {
                extendBy(box, t, ext.Left, ext.Bottom);
                extendBy(box, t, ext.Right, ext.Top);
            }
        } else if (type == "INSERT") {
            // Has to be built just as paintEntity builds it for an insert, or the fitted view
            // would not match what is painted.
            QTransform local;
            local.translate(e.number(10), e.number(20));
            local.rotate(e.number(50));
            local.scale(e.number(41, 1), e.number(42, 1));
            extentsOf(d, d.BlockRecordHandle(d.Text(e, 2)), local * t, box, depth + 1);
        }
    }
}

} // namespace

// The former options are copied before they are overwritten, and the destructor puts them back.
// Scopes can therefore be nested, as long as they end in reverse order and on the thread that
// opened them.
RenderOptionsScope::RenderOptionsScope(const RenderOptions& options) : m_previous(renderOptions())
{
    renderOptions() = options;
}

RenderOptionsScope::~RenderOptionsScope() { renderOptions() = m_previous; }

const RenderOptions& CurrentRenderOptions() { return renderOptions(); }

TDrawingBox DrawingExtents(const DxfDrawing& d, const QByteArray& blockRecord)
{
    TDrawingBox box;
    extentsOf(d, modelOr(d, blockRecord), QTransform(), box, 0);
    return box;
}

void PaintDrawing(QPainter& painter, const DxfDrawing& d, const QTransform& toDevice, double pixelsPerMm,
                  const QByteArray& blockRecord, QRgb foreground)
{
    painter.save();
    // Black and white is black and white only: no edges smoothed into greys.
    const bool smooth = renderOptions().drawMode != 1;
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    Inherited top;
    top.foreground = foreground;
    Painter(painter, d, pixelsPerMm).paintBlock(modelOr(d, blockRecord), toDevice, top, 0);
    painter.restore();
}

QTransform FitTransform(const TDrawingBox& box, int width, int height)
{
    QTransform t;
    // With nothing to fit or no room for the margin the identity comes back, so a caller cannot
    // tell from the result that fitting did not take place.
    if (box.IsEmpty() || width <= 2 || height <= 2) return t;
    const double w = std::max(box.Right - box.Left, 1e-9), h = std::max(box.Top - box.Bottom, 1e-9);
    // One scale serves both axes, the smaller, so proportions hold. A 10 by 5 box at the origin in
    // 102 by 102 pixels gives min(10, 20) = 10; the shift is (1, 76), so (0, 0) lands at (1, 76)
    // and (10, 5) at (101, 26).
    const double fit = std::min((width - 2) / w, (height - 2) / h);
    t.translate((width - w * fit) / 2, (height + h * fit) / 2);
    t.scale(fit, -fit);
    t.translate(-box.Left, -box.Bottom);
    return t;
}

int ScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 26;
    const QSizeF mm = screen->physicalSize();
    const QSize px = screen->size();
    if (mm.isEmpty() || px.isEmpty()) return 26;
    // A screen 508 mm and 1920 pixels wide gives 50800 / 1920, rounded to 26.
    const int h = int(std::lround(mm.width() * 100 / px.width()));
    const int v = int(std::lround(mm.height() * 100 / px.height()));
    return std::max(h, v);
}

namespace {

// A new drawing with a layer "0", line type CONTINUOUS and black.
std::unique_ptr<DxfDrawing> previewDrawing()
{
    auto d = DxfDrawing::CreateNew();
    d->AddStandardLineTypes();
    return d;
}

QPicture paintPreview(const DxfDrawing& d, int width, int height, QRgb background)
{
    QPicture picture;
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, width, height), QColor(background));
    // The screen scale is hundredths of a millimetre per pixel, so 100 divided by it is pixels per
    // millimetre: 26 gives about 3.85.
    PaintDrawing(p, d, FitTransform(DrawingExtents(d), width, height), 100.0 / ScreenScale());
    return picture;
}

} // namespace

QPicture DrawLineTypePreview(const DxfDrawing* source, const QString& lineType, int height, double lineWeight,
                             int width, QRgb background)
{
    if (height <= 0 || width <= 0) return QPicture();
    auto d = previewDrawing();
    if (source)
        for (int i : source->TableEntries("LTYPE")) {
            const QString name = source->Text(source->records[size_t(i)], 2);
            // The standard line types are already in the new drawing, and one of the same name
            // from the source does not replace them.
            if (d->TableEntry("LTYPE", name) >= 0) continue;
            DxfRecord copy = source->records[size_t(i)];
            // Drops what stands between the record's type and its first subclass marker, such as
            // the handle and owner, which have meaning only in the source drawing. Without a
            // marker the range is empty and nothing is dropped.
            copy.groups.erase(copy.groups.begin() + 1, copy.groups.begin() + std::max(copy.indexOf(100), 1));
            d->AddTableEntry("LTYPE", std::move(copy));
        }
    // The preview is 10 units wide, and R is its height in the same units: 200 by 40 pixels gives
    // R = 2 and the line at height 1.
    const int R = int(std::lround(10.0 * height / width));
    const double h = R / 2; // towards zero
    // The line runs from 1 to 9, 8 units, and is scaled by 4 over the pattern's length: a pattern
    // 12 long is scaled by a third, so one repeat takes 4 units. An unknown line type counts as
    // length 1.
    const double scale = d->TableEntry("LTYPE", lineType) >= 0 ? LineTypePatternLength(LineTypeDashes(*d, lineType)) : 1;
    // The line's own type and weight; the pattern shows twice across the preview.
    d->AddEntity(CreateLine(*d, 1, h, 9, h, 4.0 / std::max(scale, 1e-9), {kColorForeground, lineWeight, lineType, QStringLiteral("0")}),
                 d->ModelSpace());
    // The extents: the whole 0..10 × 0..R frame, so the line stands where the preview puts it.
    TDrawingBox frame;
    frame.Extend(0, 0);
    frame.Extend(10, std::max(R, 1));
    QPicture picture;
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, width, height), QColor(background));
    PaintDrawing(p, *d, FitTransform(frame, width, height), 100.0 / ScreenScale());
    return picture;
}

QPicture DrawLineWeightPreview(const QString& lineType, int height, int width, double lineWeight, QRgb background)
{
    // An empty drawing as the source means that only line types a new drawing has can be shown.
    auto empty = DxfDrawing::CreateNew();
    return DrawLineTypePreview(empty.get(), lineType, height, lineWeight, width, background);
}

QPicture DrawTextStylePreview(const QString& fontName, const QString& fileName, bool bold, bool italic,
                              double obliqueAngle, double widthFactor, QRgb background, int width, int height,
                              const QString& sample)
{
    if (width < 1 || height < 1) return QPicture();
    auto d = previewDrawing();
    d->AddTableEntry("STYLE", CreateTextStyle(*d, QStringLiteral("text_sample_style"), fontName, fileName, 100,
                                              widthFactor, obliqueAngle, bold, italic));
    d->AddEntity(CreateText(*d, {0, 0, 0}, {0, 0, 0}, sample, QStringLiteral("text_sample_style"), 100,
                            {kColorForeground, 0, QString(), QStringLiteral("0")}),
                 d->ModelSpace());
    const TDrawingBox ext = DrawingExtents(*d);
    const double W = ext.Right - ext.Left, H = ext.Top - ext.Bottom;
    // Checked before the divisions below; a sample without visible extent gives an empty picture.
    if (ext.IsEmpty() || W < 1 || H < 1) return QPicture();
    int w = width, h = height;
    // The given size is an upper limit, and the side with room to spare shrinks to the text's
    // proportions: text of 400 by 100 in 200 by 100 pixels gives 200 by 50.
    if (W / H > double(w) / h) h = std::max(1, int(std::lround(w * H / W)));
    if (double(w) / h > W / H) w = std::max(1, int(std::lround(h * W / H)));
    return paintPreview(*d, w, h, background);
}

QPicture DrawContourPicture(const QString& vertexText, int size, QRgb background)
{
    TPointList points;
    if (!ParseVertexText(vertexText, points) || size <= 0) return QPicture();
    auto d = previewDrawing();
    std::vector<DxfRecord> polyline = CreatePolyline(*d, points, {RGBColor(255, 0, 0), 1.0, QString(), QStringLiteral("0")});
    // The first record is the entity and the others belong to it. They are added together because
    // painting and measuring find a polyline's vertices by reading on from its record.
    DxfRecord head = std::move(polyline.front());
    polyline.erase(polyline.begin());
    d->AddEntity(std::move(head), d->ModelSpace(), std::move(polyline));
    const TDrawingBox ext = DrawingExtents(*d);
    const double W = std::max(ext.Right - ext.Left, 1e-9), H = std::max(ext.Top - ext.Bottom, 1e-9);
    // The longer side gets the full size and the other follows in proportion, at least one pixel:
    // a contour of 20 by 5 at size 64 becomes 64 by 16.
    const int w = W >= H ? size : std::max(1, int(std::lround(size * W / H)));
    const int h = H >= W ? size : std::max(1, int(std::lround(size * H / W)));
    return paintPreview(*d, w, h, background);
}

} // namespace cad
