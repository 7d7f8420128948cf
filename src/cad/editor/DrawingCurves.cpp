/*
 * Turns the curves of a drawing (arcs, bulged polylines, ellipses, splines and hatch boundaries)
 * into point lists and painter paths made of short straight strokes. The functions keep no state
 * between calls. ReadHatchBoundary sits on top: it walks a record's groups with a cursor and hands
 * each edge to the point functions, then strings the results into closed loops. SplinePoints
 * chooses between evaluating control points and interpolating fit points, and WidePolylineOutline
 * offsets a centre line to both sides. Arc angles are in degrees, while ellipse limits are curve
 * parameters in radians; OcsTransform gives the separate step from an entity's own plane to the
 * drawing's.
 */
#include "cad/editor/DrawingCurves.h"

#include "platform/cad/DxfDrawing.h"

#include <QLineF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace cad {

namespace drawing_curves {

// Degrees between the points of an arc: a circle is 72 strokes.
constexpr double kStepDegrees = 5;

// Groups of a record read in order; a group is taken only when it has the expected code.
class Cursor {
public:
    // Holds a reference to the record's groups, so the record has to outlive the cursor.
    Cursor(const DxfRecord& r, size_t from) : m_g(r.groups), m_i(from) {}
    bool atEnd() const { return m_i >= m_g.size(); }
    // Past the end this gives -1, which matches no code asked for, so the take functions need no
    // bounds check of their own.
    int code() const { return atEnd() ? -1 : m_g[m_i].code; }
    // When the code differs, the fallback is returned and the cursor stays put. This is what lets
    // optional groups be asked for one after another.
    double take(int c, double fallback = 0)
    {
        if (code() != c) return fallback;
        return m_g[m_i++].value.trimmed().toDouble();
    }
    int takeInt(int c, int fallback = 0)
    {
        if (code() != c) return fallback;
        return m_g[m_i++].value.trimmed().toInt();
    }
    QPointF takePoint(int c)
    {
        // The x is read in a statement of its own because the order in which call arguments are
        // evaluated is not fixed. The y has the code ten higher, as 20 for 10.
        const double x = take(c);
        return QPointF(x, take(c + 10));
    }
    // Stops on the group found without taking it. On false the cursor is at the end, and nothing
    // more can be read.
    bool seek(int c)
    {
        while (!atEnd() && code() != c) ++m_i;
        return !atEnd();
    }
    void skip() { ++m_i; }

private:
    const std::vector<DxfGroup>& m_g;
    size_t m_i;
};

Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector becomes the Z axis, so a degenerate normal counts as the plain upright one.
Point3 normalized(const Point3& v)
{
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? Point3{v.x / len, v.y / len, v.z / len} : Point3{0, 0, 1};
}

// A cubic curve through the points (chord lengths as parameter), the ends free or along the
// given tangents.
QPolygonF interpolate(const std::vector<QPointF>& points, const std::optional<QPointF>& startTangent,
                      const std::optional<QPointF>& endTangent)
{
    const size_t n = points.size();
    if (n < 2) return {};
    // Two points give the straight line between them, whatever the tangents.
    if (n == 2) return QPolygonF{points[0], points[1]};
    std::vector<double> t(n, 0);
    // The small floor keeps repeated points from making an interval of zero length, which is
    // divided by below.
    for (size_t i = 1; i < n; ++i) t[i] = t[i - 1] + std::max(QLineF(points[i - 1], points[i]).length(), 1e-12);
    // Second derivatives of each coordinate: a tridiagonal system.
    auto solve = [&](int axis) {
        // The arrays a, b and c are the lower, main and upper diagonal and r the right side; the
        // unknowns are the second derivatives at the points.
        std::vector<double> y(n), a(n, 0), b(n, 0), c(n, 0), r(n, 0);
        for (size_t i = 0; i < n; ++i) y[i] = axis == 0 ? points[i].x() : points[i].y();
        // Each inner row makes the slopes of the two neighbouring pieces equal at the point. With
        // both intervals 6 long, the row is 1, 4, 1.
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
            a[i] = h0 / 6;
            b[i] = (h0 + h1) / 3;
            c[i] = h1 / 6;
            r[i] = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
        }
        const double h0 = t[1] - t[0], hn = t[n - 1] - t[n - 2];
        if (startTangent) {
            const QLineF u(QPointF(), *startTangent);
            // Only the tangent's direction counts. The parameter is chord length, so the slope
            // wanted at the end is that of a unit vector; a tangent of zero length gives slope 0.
            const double d = u.length() > 0 ? (axis == 0 ? u.dx() : u.dy()) / u.length() : 0;
            b[0] = h0 / 3;
            c[0] = h0 / 6;
            r[0] = (y[1] - y[0]) / h0 - d;
        } else {
            // The row then says that the second derivative is 0, which is the free end.
            b[0] = 1;
        }
        if (endTangent) {
            const QLineF u(QPointF(), *endTangent);
            const double d = u.length() > 0 ? (axis == 0 ? u.dx() : u.dy()) / u.length() : 0;
            a[n - 1] = hn / 6;
            b[n - 1] = hn / 3;
            r[n - 1] = d - (y[n - 1] - y[n - 2]) / hn;
        } else {
            b[n - 1] = 1;
        }
        // Forward elimination, then back substitution. The main diagonal outweighs its neighbours
        // in each row, so no pivot becomes zero and no row exchange is needed.
        for (size_t i = 1; i < n; ++i) {
            const double m = a[i] / b[i - 1];
            b[i] -= m * c[i - 1];
            r[i] -= m * r[i - 1];
        }
        std::vector<double> m(n);
        m[n - 1] = r[n - 1] / b[n - 1];
        // The index is unsigned, hence the test before the decrement: it runs from n - 2 down to
        // 0.
        for (size_t i = n - 1; i-- > 0;) m[i] = (r[i] - c[i] * m[i + 1]) / b[i];
        return std::make_pair(y, m);
    };
    const auto [xs, mx] = solve(0);
    const auto [ys, my] = solve(1);
    QPolygonF out;
    constexpr int kSteps = 12;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double h = t[i + 1] - t[i];
        // Each piece gives its start but not its end, so joints are not doubled; the last point is
        // added after the loop. Three points give 2 * 12 + 1 = 25.
        for (int k = 0; k < kSteps; ++k) {
            const double s = h * k / kSteps;
            const double A = (h - s) / h, B = s / h;
            const auto value = [&](const std::vector<double>& y, const std::vector<double>& m) {
                return A * y[i] + B * y[i + 1] + ((A * A * A - A) * m[i] + (B * B * B - B) * m[i + 1]) * h * h / 6;
            };
            out << QPointF(value(xs, mx), value(ys, my));
        }
    }
    out << points.back();
    return out;
}

// The points of a NURBS curve of the degree over its valid parameter range.
QPolygonF nurbs(int degree, std::vector<double> knots, std::vector<double> weights, const std::vector<QPointF>& control)
{
    const int n = int(control.size());
    if (n < 2) return {};
    // A degree needs at least one more control point than its number, so degree 3 on three points
    // is lowered to 2.
    const int p = std::clamp(degree, 1, n - 1);
    // The stored knots are used only when their count fits, they do not decrease and the valid
    // range from knot p to knot n is not empty.
    bool valid = int(knots.size()) == n + p + 1;
    for (size_t i = 1; valid && i < knots.size(); ++i) valid = knots[i] >= knots[i - 1] && std::isfinite(knots[i]);
    if (valid) valid = knots[size_t(n)] > knots[size_t(p)];
    if (!valid) {
        knots.assign(size_t(n + p + 1), 0);
        // Otherwise an even set is made, with the end knots repeated so that the curve starts and
        // ends on the outer control points. Four points of degree 2 get 0, 0, 0, 1, 2, 2, 2.
        for (int i = 0; i <= n + p; ++i) knots[size_t(i)] = std::clamp(i - p, 0, n - p);
    }
    // A weight list of the wrong length is dropped as a whole, which makes the curve non-rational.
    if (int(weights.size()) != n) weights.assign(size_t(n), 1.0);
    const double u0 = knots[size_t(p)], u1 = knots[size_t(n)];
    // Ten strokes per control point within limits: two points still get 24.
    const int samples = std::clamp(n * 10, 24, 2000);
    QPolygonF out;
    std::vector<double> x(size_t(p + 1)), y(size_t(p + 1)), w(size_t(p + 1));
    for (int s = 0; s <= samples; ++s) {
        const double u = s == samples ? u1 : u0 + (u1 - u0) * s / samples;
        // Finds the knot span that holds u. Stopping at n - 1 keeps the last sample, where u
        // equals the end of the range, inside the last span.
        int k = p;
        while (k < n - 1 && knots[size_t(k + 1)] <= u) ++k;
        // Only the p + 1 control points from k - p to k act on this span. They are multiplied by
        // their weights here and divided again at the end.
        for (int j = 0; j <= p; ++j) {
            const size_t c = size_t(j + k - p);
            w[size_t(j)] = weights[c];
            x[size_t(j)] = control[c].x() * weights[c];
            y[size_t(j)] = control[c].y() * weights[c];
        }
        // de Boor in homogeneous coordinates.
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                // The inner loop runs downwards because each value needs its lower neighbour from
                // the previous round. Coinciding knots would divide by zero and take the factor 0
                // instead.
                const double left = knots[size_t(j + k - p)], right = knots[size_t(j + 1 + k - r)];
                const double a = right > left ? (u - left) / (right - left) : 0;
                x[size_t(j)] = (1 - a) * x[size_t(j - 1)] + a * x[size_t(j)];
                y[size_t(j)] = (1 - a) * y[size_t(j - 1)] + a * y[size_t(j)];
                w[size_t(j)] = (1 - a) * w[size_t(j - 1)] + a * w[size_t(j)];
            }
        const double wp = w[size_t(p)] != 0 ? w[size_t(p)] : 1;
        out << QPointF(x[size_t(p)] / wp, y[size_t(p)] / wp);
    }
    return out;
}

// Turns the angle seen from the centre into the ellipse's parameter. With ratio 0.5, 45 degrees
// becomes atan2(1.414, 0.707), about 63.4 degrees. The result lies between -pi and pi, so an end
// may come out below its start; EllipsePoints wraps that.
double angleToParameter(double ratio, double degrees)
{
    const double a = degrees * M_PI / 180;
    return std::atan2(std::sin(a) / (ratio != 0 ? ratio : 1), std::cos(a));
}

// The started flag belongs to the caller and lives across calls, so the edges of a loop form one
// outline: the first point moves, later ones draw. An edge that begins away from the last point is
// joined by a straight line, and a repeated point is skipped.
void appendPoints(QPainterPath& path, const QPolygonF& points, bool& started)
{
    for (const QPointF& p : points) {
        if (!started) {
            path.moveTo(p);
            started = true;
        } else if (path.currentPosition() != p) {
            path.lineTo(p);
        }
    }
}

QPolygonF reversed(QPolygonF p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

} // namespace drawing_curves


// Gives the plan view of a plane with this normal; the resulting z is dropped. For the upright
// normal the elevation has no effect in plan, so the identity will do. A normal of (0, 0, -1)
// gives the axes (-1, 0) and (0, 1), which mirrors x.
QTransform OcsTransform(const Point3& normal, double elevation)
{
    const Point3 n = drawing_curves::normalized(normal);
    if (std::abs(n.x) < 1e-12 && std::abs(n.y) < 1e-12 && n.z > 0) return QTransform();
    // The arbitrary axis algorithm of the DXF format.
    const Point3 ax = drawing_curves::normalized(std::abs(n.x) < 1.0 / 64 && std::abs(n.y) < 1.0 / 64 ? drawing_curves::cross({0, 1, 0}, n)
                                                                                   : drawing_curves::cross({0, 0, 1}, n));
    const Point3 ay = drawing_curves::normalized(drawing_curves::cross(n, ax));
    return QTransform(ax.x, ax.y, ay.x, ay.y, elevation * n.x, elevation * n.y);
}

// A record with neither 210 nor 230 lies in the drawing's own plane. The elevation is group 38
// when present, else the z of the first point in group 30.
QTransform OcsTransform(const DxfRecord& e)
{
    if (!e.has(210) && !e.has(230)) return QTransform();
    const Point3 n{e.number(210, 0), e.number(220, 0), e.number(230, 1)};
    return OcsTransform(n, e.has(38) ? e.number(38) : e.number(30, 0));
}

// Runs counter-clockwise from a0 to a1, in degrees, both ends included; a full circle repeats its
// first point at the end.
QPolygonF ArcPoints(const QPointF& centre, double radius, double a0, double a1)
{
    QPolygonF out;
    if (!std::isfinite(a0) || !std::isfinite(a1)) a0 = 0, a1 = 360;
    // The sweep is folded into one positive turn: 350 to 10 gives -340, then 20. Equal angles, a
    // turn or more, and limits that are not finite all mean the whole circle.
    double sweep = a1 - a0;
    if (std::abs(sweep) >= 360 - 1e-9) sweep = 360;
    else sweep = std::fmod(std::fmod(sweep, 360) + 360, 360);
    if (sweep == 0) sweep = 360;
    // At least four strokes keep a short arc round; the 20 degrees above give exactly 4.
    const int n = std::clamp(int(std::ceil(sweep / drawing_curves::kStepDegrees)), 4, 200);
    for (int k = 0; k <= n; ++k) {
        const double a = (a0 + sweep * k / n) * M_PI / 180;
        out << QPointF(centre.x() + radius * std::cos(a), centre.y() + radius * std::sin(a));
    }
    return out;
}

QPolygonF PolylinePoints(const std::vector<PolyVertex>& vertices, bool closed)
{
    QPolygonF out;
    const size_t n = vertices.size();
    if (n == 0) return out;
    out << vertices[0].point;
    // A closed polyline has one segment more, from the last vertex back to the first, so the first
    // point is repeated at the end.
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const QPointF a = vertices[i].point, b = vertices[(i + 1) % n].point;
        const double bulge = vertices[i].bulge;
        const double chord = QLineF(a, b).length();
        if (std::abs(bulge) > 1e-9 && chord > 0 && std::isfinite(bulge)) {
            // The bulge is the tangent of a quarter of the arc's angle, positive for
            // counter-clockwise. A bulge of 1 is a half circle.
            const double theta = 4 * std::atan(bulge);
            const QPointF mid = (a + b) / 2;
            const QPointF left(-(b.y() - a.y()) / chord, (b.x() - a.x()) / chord);
            // The distance is signed, so one formula places the centre on the proper side for
            // either direction. With chord 2 and bulge 0.4142 the angle is 90 degrees, the centre
            // lies 1 to the left and the radius is 1.414.
            const QPointF centre = mid + left * (chord / 2 / std::tan(theta / 2));
            const double r = QLineF(centre, a).length();
            const double start = std::atan2(a.y() - centre.y(), a.x() - centre.x());
            const int steps = std::clamp(int(std::ceil(std::abs(theta) * 180 / M_PI / drawing_curves::kStepDegrees)), 2, 100);
            // Only the points between the ends are computed. The end itself is added as stored, so
            // rounding cannot open a gap before the next segment.
            for (int k = 1; k < steps; ++k) {
                const double t = start + theta * k / steps;
                out << QPointF(centre.x() + r * std::cos(t), centre.y() + r * std::sin(t));
            }
        }
        out << b;
    }
    return out;
}

// The last vertex of an open polyline is left out, since no segment starts there and its widths
// draw nothing.
bool HasWidth(const std::vector<PolyVertex>& vertices, bool closed)
{
    const size_t segments = vertices.empty() ? 0 : closed ? vertices.size() : vertices.size() - 1;
    for (size_t i = 0; i < segments; ++i)
        if (vertices[i].startWidth > 0 || vertices[i].endWidth > 0) return true;
    return false;
}

namespace drawing_curves {

// A piece of the centre line with its widths at both ends.
struct BandPiece {
    QPointF a, b;
    // Full widths, not below zero; they are halved when the edges are laid out.
    double wa, wb;
    QPointF n; // unit normal to the left
};

// Positive when v turns to the left of u, zero when they are parallel.
double crossOf(const QPointF& u, const QPointF& v) { return u.x() * v.y() - u.y() * v.x(); }

// Where the edge of one piece (p1 → q1) meets the edge of the next (p2 → q2) round the vertex
// v: the mitre point, or both ends (a step where the pieces go on straight, a bevel where the
// mitre would reach beyond reach).
void joinEdges(QPolygonF& out, const QPointF& p1, const QPointF& q1, const QPointF& p2, const QPointF& q2,
               const QPointF& u1, const QPointF& u2, const QPointF& v, double reach)
{
    const QPointF d1 = q1 - p1, d2 = q2 - p2;
    const double denominator = crossOf(d1, d2);
    // Judged by the centre lines and not the edges: with tapering widths the edges of a straight
    // run can still cross, and that crossing is no corner.
    const bool straight = std::abs(crossOf(u1, u2)) < 1e-9 && QPointF::dotProduct(u1, u2) > 0;
    // The limit grows with the edges' lengths, so nearly parallel edges are recognised in large
    // and small drawings alike.
    if (!straight && std::abs(denominator) > 1e-12 * std::max(1.0, QPointF::dotProduct(d1, d1) + QPointF::dotProduct(d2, d2))) {
        const double t = crossOf(p2 - p1, d2) / denominator;
        const QPointF x = p1 + d1 * t;
        if (std::isfinite(x.x()) && std::isfinite(x.y()) && QLineF(x, v).length() <= reach) {
            out << x;
            return;
        }
    }
    out << q1;
    if (q1 != p2) out << p2;
}

} // namespace drawing_curves

// Builds the filled band of a polyline with widths: the centre line is cut into straight pieces,
// each edge is moved out by half the width, and neighbouring edges are joined at the vertices. The
// path is empty for fewer than two vertices or when no piece has a length.
QPainterPath WidePolylineOutline(const std::vector<PolyVertex>& vertices, bool closed)
{
    using drawing_curves::BandPiece;
    QPainterPath path;
    // With the winding rule, places where the band overlaps itself stay filled.
    path.setFillRule(Qt::WindingFill);
    const size_t n = vertices.size();
    if (n < 2) return path;
    std::vector<BandPiece> pieces;
    const auto add = [&](const QPointF& a, const QPointF& b, double wa, double wb) {
        const double length = QLineF(a, b).length();
        // Pieces without length are dropped, because their direction and normal would divide by
        // zero. Written this way, the test also drops a length that is not a number.
        if (!(length > 0)) return;
        pieces.push_back({a, b, std::max(wa, 0.0), std::max(wb, 0.0), QPointF(-(b.y() - a.y()) / length, (b.x() - a.x()) / length)});
    };
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const PolyVertex& v = vertices[i];
        const QPointF a = v.point, b = vertices[(i + 1) % n].point;
        const double chord = QLineF(a, b).length();
        if (std::abs(v.bulge) > 1e-9 && chord > 0 && std::isfinite(v.bulge)) {
            // The arc in short chords, the width changing evenly along it.
            const double theta = 4 * std::atan(v.bulge);
            const QPointF mid = (a + b) / 2;
            const QPointF left(-(b.y() - a.y()) / chord, (b.x() - a.x()) / chord);
            const QPointF centre = mid + left * (chord / 2 / std::tan(theta / 2));
            const double r = QLineF(centre, a).length();
            const double start = std::atan2(a.y() - centre.y(), a.x() - centre.x());
            const int steps = std::clamp(int(std::ceil(std::abs(theta) * 180 / M_PI / drawing_curves::kStepDegrees)), 2, 100);
            QPointF from = a;
            for (int k = 1; k <= steps; ++k) {
                const double t = start + theta * k / steps;
                const QPointF to = k == steps ? b : QPointF(centre.x() + r * std::cos(t), centre.y() + r * std::sin(t));
                // From width 0 to 4 in four steps, the pieces run 0 to 1, 1 to 2, 2 to 3 and 3 to
                // 4, so neighbours agree at their joint.
                add(from, to, v.startWidth + (v.endWidth - v.startWidth) * (k - 1) / steps,
                    v.startWidth + (v.endWidth - v.startWidth) * k / steps);
                from = to;
            }
        } else {
            add(a, b, v.startWidth, v.endWidth);
        }
    }
    if (pieces.empty()) return path;
    const bool ring = closed && pieces.size() > 1;
    QPolygonF left, right;
    // Side 1 is the left edge and -1 the right: a width of 4 moves the edge out by 2.
    const auto edges = [](const BandPiece& p, int side, QPointF& from, QPointF& to) {
        from = p.a + p.n * (side * p.wa / 2);
        to = p.b + p.n * (side * p.wb / 2);
    };
    const auto unit = [](const BandPiece& p) { return (p.b - p.a) / QLineF(p.a, p.b).length(); };
    const size_t m = pieces.size();
    for (int side : {1, -1}) {
        QPolygonF& out = side == 1 ? left : right;
        QPointF from, to;
        if (!ring) {
            edges(pieces.front(), side, from, to);
            out << from;
        }
        for (size_t k = 0; k < m; ++k) {
            // An open line has no join after its last piece; its two ends are added before and
            // after this loop and stay square.
            if (!ring && k + 1 == m) break;
            const BandPiece& p = pieces[k];
            const BandPiece& q = pieces[(k + 1) % m];
            QPointF p1, q1, p2, q2;
            edges(p, side, p1, q1);
            edges(q, side, p2, q2);
            // A mitre may reach ten times half the larger width: 10 for a width of 2. Sharper
            // corners get the bevel.
            const double reach = 10 * std::max({p.wb, q.wa, 1e-12}) / 2;
            drawing_curves::joinEdges(out, p1, q1, p2, q2, unit(p), unit(q), p.b, reach);
        }
        if (!ring) {
            edges(pieces.back(), side, from, to);
            out << to;
        }
    }
    if (ring) {
        // The ring's two edges, the outer one against the inner: the band between them filled.
        path.addPolygon(left);
        path.closeSubpath();
        // The second edge has to run the other way. The two windings then cancel inside the ring;
        // in the same direction they would fill its hole.
        std::reverse(right.begin(), right.end());
        path.addPolygon(right);
        path.closeSubpath();
    } else {
        // Out along the left edge and back along the right makes a single outline.
        std::reverse(right.begin(), right.end());
        path.addPolygon(left + right);
        path.closeSubpath();
    }
    return path;
}

// The limits are parameters in radians, and the curve runs from start to end as the parameter
// grows. The minor axis is the normal crossed with the major axis, scaled by the ratio, so a
// reversed normal turns the curve round.
QPolygonF EllipsePoints(const Point3& centre, const Point3& major, const Point3& normal, double ratio, double start,
                        double end)
{
    QPolygonF out;
    const Point3 minor0 = drawing_curves::cross(drawing_curves::normalized(normal), major);
    const Point3 minor{minor0.x * ratio, minor0.y * ratio, minor0.z * ratio};
    double sweep = end - start;
    if (!std::isfinite(sweep)) return out;
    // Folded as in ArcPoints: a negative sweep gains a turn, and equal limits mean the whole
    // ellipse. Limits that are not finite give no points here.
    if (std::abs(sweep) >= 2 * M_PI - 1e-9) sweep = 2 * M_PI;
    else sweep = std::fmod(std::fmod(sweep, 2 * M_PI) + 2 * M_PI, 2 * M_PI);
    if (sweep == 0) sweep = 2 * M_PI;
    const int n = std::clamp(int(std::ceil(sweep * 180 / M_PI / drawing_curves::kStepDegrees)), 8, 200);
    for (int k = 0; k <= n; ++k) {
        const double t = start + sweep * k / n;
        out << QPointF(centre.x + major.x * std::cos(t) + minor.x * std::sin(t),
                       centre.y + major.y * std::cos(t) + minor.y * std::sin(t));
    }
    return out;
}

// Control points win over fit points, which are used only when there are fewer than two control
// points.
QPolygonF SplinePoints(const SplineData& s)
{
    if (s.control.size() >= 2) {
        QPolygonF out = drawing_curves::nurbs(s.degree, s.knots, s.weights, s.control);
        if (s.closed && !out.isEmpty() && out.first() != out.last()) out << out.first();
        return out;
    }
    std::vector<QPointF> fit = s.fit;
    // The start is repeated before interpolating, so the closing stretch is curved as well and not
    // a straight line.
    if (s.closed && fit.size() > 2 && fit.front() != fit.back()) fit.push_back(fit.front());
    return drawing_curves::interpolate(fit, s.startTangent, s.endTangent);
}

// Reads loops first and pattern lines second, in the order the groups are stored. Missing groups
// fall back to defaults, and counts are backed by checks of the code or the end, so a count too
// large cannot run past the record.
HatchBoundary ReadHatchBoundary(const DxfRecord& e)
{
    HatchBoundary out;
    // Reading starts after the AcDbHatch marker, so the groups common to all entities are not
    // mistaken for the hatch's own. Without a marker only the first group is skipped.
    size_t marker = 1;
    for (size_t i = 0; i < e.groups.size(); ++i)
        if (e.groups[i].code == 100 && e.groups[i].value == "AcDbHatch") marker = i + 1;
    drawing_curves::Cursor g(e, marker);
    out.solid = true;
    int loops = 0;
    // Up to the loop count: elevation, extrusion, pattern name, solid flag, associativity.
    while (!g.atEnd() && g.code() != 91) {
        if (g.code() == 70) out.solid = g.takeInt(70) == 1;
        else g.skip();
    }
    loops = g.takeInt(91);
    for (int l = 0; l < loops && !g.atEnd(); ++l) {
        // Seeking the next 92 also passes whatever an earlier loop left unread.
        if (!g.seek(92)) break;
        const int flags = g.takeInt(92);
        bool started = false;
        QPainterPath loop;
        // Bit 2 marks a loop stored as a polyline; otherwise the loop is a list of edges.
        if (flags & 2) {
            const bool hasBulge = g.takeInt(72) != 0;
            // The closed flag is taken only to move on: a boundary loop is treated as closed
            // whatever it says.
            g.takeInt(73);
            const int count = g.takeInt(93);
            std::vector<PolyVertex> vertices;
            for (int v = 0; v < count && !g.atEnd(); ++v) {
                PolyVertex pv;
                pv.point = g.takePoint(10);
                // A bulge group is accepted even when the flag denies it, since the cursor would
                // otherwise stick on it and the next point would read as (0, 0).
                if (hasBulge || g.code() == 42) pv.bulge = g.take(42);
                vertices.push_back(pv);
            }
            drawing_curves::appendPoints(loop, PolylinePoints(vertices, true), started);
        } else {
            const int edges = g.takeInt(93);
            for (int k = 0; k < edges && !g.atEnd(); ++k) {
                const int type = g.takeInt(72);
                QPolygonF points;
                if (type == 1) {
                    const QPointF a = g.takePoint(10), b = g.takePoint(11);
                    points << a << b;
                } else if (type == 2) {
                    const QPointF c = g.takePoint(10);
                    const double r = g.take(40), s = g.take(50), en = g.take(51);
                    const bool ccw = g.takeInt(73, 1) != 0;
                    // A clockwise arc is stored with mirrored angles. From 0 to 90 it is computed
                    // as 270 to 360 and then reversed, so it starts at 0 and runs down to -90, and
                    // the loop's edges still meet in order.
                    points = ccw ? ArcPoints(c, r, s, en) : drawing_curves::reversed(ArcPoints(c, r, 360 - en, 360 - s));
                } else if (type == 3) {
                    const QPointF c = g.takePoint(10), major = g.takePoint(11);
                    const double ratio = g.take(40, 1), s = g.take(50), en = g.take(51);
                    const bool ccw = g.takeInt(73, 1) != 0;
                    const double a0 = ccw ? s : 360 - en, a1 = ccw ? en : 360 - s;
                    double p0 = drawing_curves::angleToParameter(ratio, a0), p1 = drawing_curves::angleToParameter(ratio, a1);
                    // Both ends of a full ellipse convert to nearly the same parameter, and
                    // rounding could leave a tiny sweep; the full turn is therefore set outright.
                    if (std::abs(a1 - a0) >= 360 - 1e-9) p1 = p0 + 2 * M_PI;
                    points = EllipsePoints({c.x(), c.y(), 0}, {major.x(), major.y(), 0}, {0, 0, 1}, ratio, p0, p1);
                    if (!ccw) points = drawing_curves::reversed(points);
                } else if (type == 4) {
                    SplineData s;
                    s.degree = g.takeInt(94, 3);
                    const bool rational = g.takeInt(73) != 0;
                    g.takeInt(74);
                    const int knots = g.takeInt(95), control = g.takeInt(96);
                    // Each list ends at its count or at the first other code, whichever comes
                    // first.
                    for (int i = 0; i < knots && g.code() == 40; ++i) s.knots.push_back(g.take(40));
                    for (int i = 0; i < control && g.code() == 10; ++i) {
                        s.control.push_back(g.takePoint(10));
                        if (rational || g.code() == 42) s.weights.push_back(g.take(42, 1));
                    }
                    // Code 97 also counts a loop's source objects. If that count is taken here, no
                    // 11 follows, the fit points stay empty, and the remaining 330 groups are
                    // passed by the next seek.
                    if (g.code() == 97) {
                        const int fit = g.takeInt(97);
                        for (int i = 0; i < fit && g.code() == 11; ++i) s.fit.push_back(g.takePoint(11));
                        if (g.code() == 12) s.startTangent = g.takePoint(12);
                        if (g.code() == 13) s.endTangent = g.takePoint(13);
                    }
                    points = SplinePoints(s);
                } else {
                    // An edge of unknown type has an unknown length, so the loop's remaining edges
                    // are given up; what was read so far is kept.
                    break;
                }
                drawing_curves::appendPoints(loop, points, started);
            }
        }
        // A loop that gave no points adds nothing to the path.
        if (!started) continue;
        loop.closeSubpath();
        out.path.addPath(loop);
        // The objects the loop was made from.
        const int sources = g.takeInt(97);
        for (int i = 0; i < sources && g.code() == 330; ++i) g.skip();
    }
    // With the odd-even rule a loop inside another becomes a hole, whichever way either runs.
    out.path.setFillRule(Qt::OddEvenFill);
    // The pattern's lines, as stored.
    if (!out.solid && g.seek(78)) {
        THatchDef& def = out.pattern;
        const int lines = g.takeInt(78);
        // At most 21 pattern lines are taken; further ones are left unread.
        for (int i = 0; i < lines && def.LineCount < 21 && g.code() == 53; ++i) {
            THatchLine& l = def.Lines[def.LineCount++];
            l.Angle = g.take(53);
            l.Base[0] = g.take(43);
            l.Base[1] = g.take(44);
            l.Offset[0] = g.take(45);
            l.Offset[1] = g.take(46);
            const int dashes = g.takeInt(79);
            l.DashCount = std::clamp(dashes, 0, 6);
            for (int k = 0; k < dashes && g.code() == 49; ++k) {
                const double v = g.take(49);
                // Dashes past the sixth are read but not kept, so the cursor still reaches the
                // next line's 53. Of eight dashes, six are stored.
                if (k < 6) l.Dashes[k] = v;
            }
        }
    }
    // A gradient fill (450 = 1) is shown as a solid one.
    if (!out.solid && out.pattern.LineCount == 0) out.solid = true;
    return out;
}

} // namespace cad
