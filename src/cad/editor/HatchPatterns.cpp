/*
 * Turns a table of textual pattern definitions into families of parallel lines, then either writes
 * them into a HATCH record or paints them. The table is parsed once, on first use, and the list is
 * shared by the lookup by name, the name listing and everything built on them. Record and painting
 * turn and scale a family with the same helper, so equal angle and scale give equal geometry in
 * both. The preview is the painting run at angle 0 and scale 1 on a small box.
 */
#include "cad/editor/HatchPatterns.h"

#include "platform/cad/DxfDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace cad {

namespace {

// In lines, '/' separates families and ',' the numbers: angle, base x, base y, offset x, offset y,
// then up to six dashes. For example "45,0,0,-1,1,2,-1" gives angle 45, base (0,0), offset (-1,1)
// and the two dashes 2 and -1.
struct PatternSource {
    const char* name;
    int brush;
    const char* lines;
};

const PatternSource kPatterns[] = {
#include "platform/cad/HatchPatternTable.inc"
};

QList<THatchDef> parsePatterns()
{
    QList<THatchDef> out;
    for (const PatternSource& p : kPatterns) {
        THatchDef def;
        def.Name = QString::fromLatin1(p.name);
        def.BrushStyle = static_cast<unsigned char>(p.brush);
        const QStringList lines = QString::fromLatin1(p.lines).split(QLatin1Char('/'));
        for (const QString& line : lines) {
            // The limit equals the size of THatchDef::Lines; further families are dropped. Raise
            // both together.
            if (def.LineCount >= 21) break;
            const QStringList v = line.split(QLatin1Char(','));
            THatchLine& l = def.Lines[def.LineCount++];
            l.Angle = v.value(0).trimmed().toDouble();
            l.Base[0] = v.value(1).trimmed().toDouble();
            l.Base[1] = v.value(2).trimmed().toDouble();
            l.Offset[0] = v.value(3).trimmed().toDouble();
            l.Offset[1] = v.value(4).trimmed().toDouble();
            // Five numbers come before the dashes, and Dashes holds six, so seven fields give 2
            // dashes and any beyond the sixth are ignored.
            l.DashCount = std::min(int(v.size()) - 5, 6);
            for (int k = 0; k < l.DashCount; ++k) l.Dashes[k] = v.at(5 + k).trimmed().toDouble();
        }
        out << def;
    }
    return out;
}

const QList<THatchDef>& patterns()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    static const QList<THatchDef> list = parsePatterns();
    return list;
}

// A pattern line turned by angle degrees about the origin and scaled.
THatchLine transformed(const THatchLine& l, double angle, double scale)
{
    const double a = angle * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    THatchLine t = l;
    // fmod keeps the sign: 315 + 90 becomes 45, while 0 - 30 stays -30.
    t.Angle = std::fmod(l.Angle + angle, 360.0);
    // Reads from l, not t, because the y line below still needs the unturned x. A quarter turn at
    // scale 2 takes (1,0) to (0,2).
    t.Base[0] = (l.Base[0] * c - l.Base[1] * s) * scale;
    t.Base[1] = (l.Base[0] * s + l.Base[1] * c) * scale;
    // The offset is a vector in drawing axes, not measured along and across the line, so it must
    // turn with the angle.
    t.Offset[0] = (l.Offset[0] * c - l.Offset[1] * s) * scale;
    t.Offset[1] = (l.Offset[0] * s + l.Offset[1] * c) * scale;
    for (int k = 0; k < t.DashCount; ++k) t.Dashes[k] = l.Dashes[k] * scale;
    return t;
}

} // namespace

void FindHatchDef(const QString& name, THatchDef& def)
{
    for (const THatchDef& p : patterns())
        if (p.Name == name) {
            def = p;
            return;
        }
    for (const THatchDef& p : patterns())
        if (p.Name == QLatin1String("ANSI31")) def = p;
}

void ListHatchPatterns(QStringList& list)
{
    QStringList names;
    for (const THatchDef& p : patterns()) names << p.Name;
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Only the new names are sorted; entries the caller already had keep their place in front.
    list << names;
}

DxfRecord BuildHatch(const DxfDrawing& drawing, const QString& name, const QList<QPointF>& points, double angle,
                     double scale)
{
    THatchDef def;
    FindHatchDef(name, def);
    // Catches zero and negative scales too, which would collapse or mirror the pattern.
    if (scale < 0.000001) scale = 1;
    DxfRecord h(QByteArray("HATCH"));
    h.add(100, "AcDbEntity");
    h.add(8, "0");
    h.add(62, "256");
    h.add(370, "-1");
    h.add(100, "AcDbHatch");
    // Order matters from here on: this 10/20/30 is the elevation point, and the same codes return
    // below as boundary vertices, told apart only by position.
    h.addNumber(10, 0);
    h.addNumber(20, 0);
    h.addNumber(30, 0);
    h.addNumber(210, 0);
    h.addNumber(220, 0);
    h.addNumber(230, 1);
    // The name found, not the one asked for, so after the ANSI31 fallback name and lines still
    // agree.
    h.add(2, drawing.Encode(def.Name));
    h.add(70, "0");
    h.add(71, "0");
    h.add(91, "1");
    h.add(92, "3");
    h.add(72, "0");
    h.add(73, "1");
    // A closed contour that repeats its first point is written without the repetition.
    QList<QPointF> boundary = points;
    if (boundary.size() > 1 && boundary.first() == boundary.last()) boundary.removeLast();
    // The count must precede its vertices, and must be taken after the repeated point is removed.
    h.addInteger(93, int(boundary.size()));
    for (const QPointF& p : boundary) {
        h.addNumber(10, p.x());
        h.addNumber(20, p.y());
    }
    h.add(97, "0");
    h.add(75, "0");
    h.add(76, "1");
    h.addNumber(52, angle);
    h.addNumber(41, scale);
    h.add(77, "0");
    h.addInteger(78, def.LineCount);
    for (int i = 0; i < def.LineCount; ++i) {
        // Angle and scale are already worked into these lines, although 52 and 41 state them as
        // well.
        const THatchLine l = transformed(def.Lines[i], angle, scale);
        h.addNumber(53, l.Angle);
        h.addNumber(43, l.Base[0]);
        h.addNumber(44, l.Base[1]);
        h.addNumber(45, l.Offset[0]);
        h.addNumber(46, l.Offset[1]);
        h.addInteger(79, l.DashCount);
        for (int k = 0; k < l.DashCount; ++k) h.addNumber(49, l.Dashes[k]);
    }
    h.add(98, "0");
    return h;
}

void PaintHatchLines(QPainter& painter, const THatchDef& def, const QPolygonF& boundary, double angle, double scale)
{
    if (boundary.size() < 3) return;
    QPainterPath clip;
    clip.addPolygon(boundary);
    clip.closeSubpath();
    PaintHatchLines(painter, def, clip, angle, scale);
}

void PaintHatchLines(QPainter& painter, const THatchDef& def, const QPainterPath& clip, double angle, double scale)
{
    if (clip.isEmpty()) return;
    if (scale < 0.000001) scale = 1;
    const QRectF box = clip.boundingRect();
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    painter.save();
    // Intersecting keeps a clip the caller has set; save and restore bring it back afterwards.
    painter.setClipPath(clip, Qt::IntersectClip);
    // No pattern may draw without end: a family that would need more lines than this over
    // the boundary is drawn with this many.
    constexpr int kMaxLines = 4000;
    for (int i = 0; i < def.LineCount; ++i) {
        const THatchLine l = transformed(def.Lines[i], angle, scale);
        const double a = l.Angle * M_PI / 180.0;
        const QPointF d(std::cos(a), std::sin(a));
        const QPointF n(-d.y(), d.x());
        const QPointF base(l.Base[0], l.Base[1]);
        const QPointF off(l.Offset[0], l.Offset[1]);
        // Signed distance between neighbouring lines, measured across them. Near zero the lines
        // would coincide and the division below would fail, so the family is skipped.
        const double step = off.x() * n.x() + off.y() * n.y();
        if (std::abs(step) < 1e-12) continue;
        double kMin = 1e300, kMax = -1e300, tAll[4];
        for (int c = 0; c < 4; ++c) {
            const QPointF r = corners[c] - base;
            // Which line of the family, as a fraction, passes through this corner; the extremes
            // over four corners bound the lines to draw.
            const double k = (r.x() * n.x() + r.y() * n.y()) / step;
            kMin = std::min(kMin, k);
            kMax = std::max(kMax, k);
            tAll[c] = r.x() * d.x() + r.y() * d.y();
        }
        // One spare line on each side against rounding: 0.3 to 10.2 gives -1 to 12.
        const long long first = (long long)std::floor(kMin) - 1, last = (long long)std::ceil(kMax) + 1;
        if (last - first > kMaxLines) continue;
        double pattern = 0;
        for (int k = 0; k < l.DashCount; ++k) pattern += std::abs(l.Dashes[k]);
        for (long long k = first; k <= last; ++k) {
            // An offset with a part along the line also shifts each line's dash start, which
            // staggers the dashes.
            const QPointF origin = base + off * double(k);
            // Along the line: the part over the box, measured from the line's origin.
            const double shift = (origin - base).x() * d.x() + (origin - base).y() * d.y();
            double tMin = 1e300, tMax = -1e300;
            for (double t : tAll) {
                tMin = std::min(tMin, t - shift);
                tMax = std::max(tMax, t - shift);
            }
            // Dashes that are all dots add up to 0 and would never advance the loop below, so such
            // a line is drawn solid.
            if (l.DashCount == 0 || pattern <= 0) {
                painter.drawLine(origin + d * tMin, origin + d * tMax);
                continue;
            }
            if ((tMax - tMin) / pattern > 20000) continue;
            // Starts on a whole period from the line's origin, so dashes don't move with the
            // boundary: tMin -7 and period 3 start at -9.
            double t = std::floor(tMin / pattern) * pattern;
            while (t < tMax) {
                for (int k2 = 0; k2 < l.DashCount && t < tMax; ++k2) {
                    const double dash = l.Dashes[k2];
                    if (dash > 0) painter.drawLine(origin + d * t, origin + d * (t + dash));
                    else if (dash == 0) painter.drawPoint(origin + d * t);
                    t += std::abs(dash);
                }
            }
        }
    }
    painter.restore();
}

QRectF HatchPreviewBox(int height, int width)
{
    if (width <= 0) return QRectF();
    return QRectF(0, 0, 2, std::round(2.0 * height / width));
}

QPicture DrawHatchPreview(const QString& name, int height, int width, QRgb background)
{
    QPicture picture;
    if (height <= 0 || width <= 0) return picture;
    const QRectF box = HatchPreviewBox(height, width);
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, width, height), QColor(background));
    // A very flat picture rounds to height 0 (20 by 100 pixels gives 0.4) and shows only the
    // background.
    if (box.height() <= 0) return picture;
    THatchDef def;
    FindHatchDef(name, def);
    // The drawing fitted into the picture, y upwards, with a pixel to spare on each side.
    const double fit = std::min((width - 2) / box.width(), (height - 2) / box.height());
    // For 100 by 50 pixels the box is 2 by 1 and fit is 48, so its origin lands at (2, 49) and its
    // upper edge at pixel 1.
    p.translate((width - box.width() * fit) / 2, (height + box.height() * fit) / 2);
    p.scale(fit, -fit);
    QPen pen(Qt::black);
    // Without this the scale by fit would thicken the pen as well.
    pen.setCosmetic(true);
    pen.setWidth(0);
    p.setPen(pen);
    const QPolygonF rect({box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()});
    PaintHatchLines(p, def, rect, 0, 1);
    pen.setWidthF(0.5 * 96 / 25.4); // the outline's weight 0.5 mm at the screen's 96 points an inch
    p.setPen(pen);
    p.drawPolygon(rect);
    return picture;
}

} // namespace cad
