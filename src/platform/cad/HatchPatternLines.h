#pragma once
// The pattern lines the CAD driver writes into a HATCH: the built-in patterns of the plan
// editor and, for the stand hatches, two more ("DOTS", "ZIGZAG"), turned and scaled as a
// hatch asks. Pattern type 0 (user defined) is one family of parallel lines.
#include <QList>
#include <QString>
#include <QStringList>

namespace cad {

struct PatternLine {
    double angle = 0; // degrees
    double baseX = 0, baseY = 0;
    double offsetX = 0, offsetY = 0;
    QList<double> dashes; // drawn > 0, gap < 0, dot 0
};

// The lines of the named pattern at scale 1 and angle 0; empty for a name of no pattern
// (the comparison ignores letter case, as the CAD programs' pattern files do).
QList<PatternLine> PatternLinesOf(const QString& name);
// The names the stands offer.
QStringList StandHatchPatternNames();
// The lines a hatch draws: type 0 one family at the spacing, other types the named pattern;
// both turned by angle (degrees) and scaled.
QList<PatternLine> HatchLines(int patternType, const QString& name, double scale, double space, double angle);

} // namespace cad
