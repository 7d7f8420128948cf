#pragma once
// Stand outlines: the outline of a stand is kept as a text of coordinates, x and y
// alternating, each followed by ";" ("10;20;30;40;" holds two points). Conversions between
// such texts and arrays, the point-in-outline test and the scaled outline of a preview.
#include <QList>
#include <QPoint>
#include <QString>

namespace core {

using TPointArr = QList<QPoint>;
using TDoubleArr = QList<double>;

// One value of an outline text: the locale's decimal separator or a point; blanks around
// it allowed. False for anything else.
bool ParseOutlineNumber(const QString& text, double& value);
// A number as outline texts write it: shortest text, the locale's decimal separator, no
// group separators.
QString OutlineNumberText(double value);

// Points from the text: each value rounded to the nearest integer (halves to the even
// neighbour); a final value without its ";" is ignored, so is a last x without its y.
// A value that is no number throws VedError naming it.
void ParsePoints(const QString& text, TPointArr& points);
// The outline scaled into a preview box: with E the largest coordinate of all points (at
// least 0) and S the larger of size and height, x' = x*S div (2*E) + 5 and
// y' = height - (y*S div (2*E) + 5). An outline without any coordinate above 0 has no
// scale: points comes back empty.
void StrToPoints(const QString& text, int size, TPointArr& points, int height);
// Appends each value and ";" to text (what text held stays in front).
void DoublesToStr(const TDoubleArr& values, QString& text);
// Appends each value before a ";" to values (what values held stays in front).
void StrToDoubles(const QString& text, TDoubleArr& values);
// The outline as the scheme draws it: every value times factor (the scheme's scale over
// the template's), so that it is in the scheme's units. A factor of 1 gives text back.
QString ScaledOutline(const QString& text, double factor);
// The largest x (axis 0) or y (axis 1) of the text; -2147483647 when there is none.
double MaxCoordinate(const QString& text, int axis);
// Ray casting with a left and a right crossing counter; the closing edge from the last
// point to the first is added when they differ. Inside when both counts are odd.
bool PointInPolygon(const TPointArr& points, const QPoint& p);

} // namespace core
