/*
 * Turns outline texts into points or numbers, and numbers back into text, for drawing and for
 * finding what lies inside an outline. Texts are split at ";" and a piece is read by outlineValue,
 * which turns a refusal of ParseOutlineNumber into a VedError. ParsePoints rounds to integer
 * points and StrToPoints fits those into a box, while ScaledOutline and MaxCoordinate stay in
 * doubles through StrToDoubles. Nothing is kept between calls.
 */
#include "core/data/StandOutline.h"

#include "core/data/Rounding.h"
#include "platform/Error.h"
#include "platform/text/DecimalText.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

namespace {

// A coordinate as a point holds it: the nearest integer, halves to the even neighbour.
int outlineCoordinate(double value)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is tested on the
    // double, since converting one outside int is undefined.
    const double r = RoundAmount(value, 0, drHalfEven);
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
        throw VedError(QStringLiteral("Координата контуру поза межами: ") + OutlineNumberText(value));
    return int(r);
}

double outlineValue(const QString& text)
{
    double v = 0;
    if (!ParseOutlineNumber(text, v))
        throw VedError(QStringLiteral("\"") + text + QStringLiteral("\" не є числом у контурі стенду."));
    return v;
}

} // namespace

bool ParseOutlineNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    const QString sep = QLocale().decimalPoint();
    if (sep != QLatin1String(".")) t.replace(sep, QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return false;
    // Stored only on success, so a refused text leaves the caller's value untouched.
    value = v;
    return true;
}

QString OutlineNumberText(double value)
{
    return platform::ShortestDecimalText(value, platform::SystemDecimalSeparator());
}

void ParsePoints(const QString& text, TPointArr& points)
{
    points.clear();
    const QStringList parts = text.split(QLatin1Char(';'));
    // The last part follows the last ";": it has none of its own and is left out.
    for (int i = 0; i + 2 < parts.size(); i += 2)
        points.append(QPoint(outlineCoordinate(outlineValue(parts.at(i))), outlineCoordinate(outlineValue(parts.at(i + 1)))));
}

void StrToPoints(const QString& text, int size, TPointArr& points, int height)
{
    ParsePoints(text, points);
    qint64 extent = 0;
    for (const QPoint& p : points) extent = std::max<qint64>(extent, std::max(p.x(), p.y()));
    if (extent <= 0) {
        // Nothing to scale by: an outline of zeros (or of nothing) has no preview.
        points.clear();
        return;
    }
    // With "0;0;100;50;", size 200 and height 100, extent is 100 and scale 200, so the points
    // become (5, 95) and (105, 45); y is flipped because it grows downward on screen. The products
    // need 64 bits.
    const qint64 scale = std::max(size, height);
    for (QPoint& p : points) {
        const qint64 x = qint64(p.x()) * scale / (2 * extent) + 5;
        const qint64 y = height - (qint64(p.y()) * scale / (2 * extent) + 5);
        p = QPoint(int(x), int(y));
    }
}

void DoublesToStr(const TDoubleArr& values, QString& text)
{
    for (const double v : values) text += OutlineNumberText(v) + QLatin1Char(';');
}

void StrToDoubles(const QString& text, TDoubleArr& values)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    for (int i = 0; i + 1 < parts.size(); ++i) values.append(outlineValue(parts.at(i)));
}

QString ScaledOutline(const QString& text, double factor)
{
    // Returned before any parsing, so the text keeps its exact spelling and cannot throw here.
    if (factor == 1.0) return text;
    TDoubleArr values;
    StrToDoubles(text, values);
    for (double& v : values) v *= factor;
    QString out;
    DoublesToStr(values, out);
    return out;
}

double MaxCoordinate(const QString& text, int axis)
{
    TDoubleArr values;
    StrToDoubles(text, values);
    double result = -2147483647.0;
    bool any = false;
    for (int i = axis == 0 ? 0 : 1; i < values.size(); i += 2) {
        if (!any || values.at(i) > result) result = values.at(i);
        any = true;
    }
    return any ? result : -2147483647.0;
}

bool PointInPolygon(const TPointArr& points, const QPoint& p)
{
    if (points.size() < 2) return false;
    TPointArr edges = points;
    if (edges.first() != edges.last()) edges.append(edges.first());
    int left = 0;
    int right = 0;
    for (int i = 1; i < edges.size(); ++i) {
        const QPoint& a = edges.at(i - 1);
        const QPoint& b = edges.at(i);
        // One end of the edge is included and the other is not, so a vertex shared by two edges is
        // not counted twice. Horizontal edges never pass, which keeps the division below from
        // dividing by zero.
        if ((a.y() <= p.y() && p.y() < b.y()) || (b.y() <= p.y() && p.y() < a.y())) {
            const double x = a.x() + double(b.x() - a.x()) / double(b.y() - a.y()) * double(p.y() - a.y());
            if (p.x() > x) ++left;
            else if (x > p.x()) ++right;
        }
    }
    return (left % 2 == 1) && (right % 2 == 1);
}

} // namespace core
