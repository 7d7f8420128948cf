/*
 * Turns a hatch's pattern name or line spacing into the families of lines to draw. Patterns are
 * kept as text, parsed on each request at scale 1 and angle 0, and then turned and scaled for the
 * hatch. A user-defined hatch skips the table and builds its single family directly.
 */
#include "platform/cad/HatchPatternLines.h"

#include <cmath>

namespace cad {

namespace {

// One pattern as text: its line families are separated by "/", and the numbers of a family by
// commas in the order angle, base point, offset, then dashes.
struct PatternSource {
    const char* name;
    int brush;
    const char* lines;
};

const PatternSource kPatterns[] = {
#include "platform/cad/HatchPatternTable.inc"
    // Two patterns the stands offer beside the plan editor's.
    {"DOTS", 0, "0, 0,0, 0.03125,0.0625, 0, -0.0625"},
    {"ZIGZAG", 0, "0, 0,0, 0.125,0.125, 0.125, -0.125 / 90, 0.125,0, 0.125,0.125, 0.125, -0.125"},
};

// Numbers missing from the text read as 0, and a family with just the first five has no dashes.
PatternLine parseLine(const QString& text)
{
    const QStringList v = text.split(QLatin1Char(','));
    PatternLine l;
    l.angle = v.value(0).trimmed().toDouble();
    l.baseX = v.value(1).trimmed().toDouble();
    l.baseY = v.value(2).trimmed().toDouble();
    l.offsetX = v.value(3).trimmed().toDouble();
    l.offsetY = v.value(4).trimmed().toDouble();
    for (int k = 5; k < v.size(); ++k) l.dashes << v.at(k).trimmed().toDouble();
    return l;
}

// Base point and offset are both rotated as vectors, so an offset of (0, 1) turned by 90 degrees
// becomes (-1, 0). Dash lengths run along the line and are only scaled.
PatternLine turned(const PatternLine& l, double angle, double scale)
{
    const double a = angle * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    PatternLine t = l;
    t.angle = std::fmod(l.angle + angle, 360.0);
    t.baseX = (l.baseX * c - l.baseY * s) * scale;
    t.baseY = (l.baseX * s + l.baseY * c) * scale;
    t.offsetX = (l.offsetX * c - l.offsetY * s) * scale;
    t.offsetY = (l.offsetX * s + l.offsetY * c) * scale;
    for (double& d : t.dashes) d *= scale;
    return t;
}

} // namespace

QList<PatternLine> PatternLinesOf(const QString& name)
{
    QList<PatternLine> out;
    for (const PatternSource& p : kPatterns) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) != 0) continue;
        for (const QString& line : QString::fromLatin1(p.lines).split(QLatin1Char('/'))) out << parseLine(line);
        break;
    }
    return out;
}

QStringList StandHatchPatternNames()
{
    return {QStringLiteral("ANSI31"), QStringLiteral("ANSI33"), QStringLiteral("ANSI37"), QStringLiteral("BOX"),
            QStringLiteral("BRICK"),  QStringLiteral("DASH"),   QStringLiteral("DOTS"),   QStringLiteral("NET"),
            QStringLiteral("STARS"),  QStringLiteral("ZIGZAG")};
}

QList<PatternLine> HatchLines(int patternType, const QString& name, double scale, double space, double angle)
{
    // Written as a negation so that NaN falls back to 1 along with zero and negative scales.
    if (!(scale > 0)) scale = 1;
    QList<PatternLine> out;
    if (patternType == 0) {
        PatternLine l;
        // The spacing is already the final distance, so this family is turned with scale 1
        // whatever scale the hatch has.
        l.offsetY = space > 0 ? space : 1.0;
        out << turned(l, angle, 1.0);
        return out;
    }
    for (const PatternLine& l : PatternLinesOf(name)) out << turned(l, angle, scale);
    return out;
}

} // namespace cad
