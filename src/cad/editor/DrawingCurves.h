#pragma once
// The curves of drawing entities as points to draw through: arcs, polylines with bulges,
// ellipses and elliptic arcs, splines (control points with knots and weights, or fit points),
// the object coordinate system of planar entities, and the boundary of a hatch (polyline
// paths and edge paths of lines, arcs, elliptic arcs and splines).
#include "cad/editor/HatchPatterns.h"

#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QTransform>
#include <optional>
#include <vector>

namespace cad {

class DxfRecord;

struct Point3 {
    double x = 0, y = 0, z = 0;
};

// The plane of a planar entity (extrusion 210/220/230, elevation in the z of its points)
// seen from above: identity for the usual (0, 0, 1), a mirror for (0, 0, -1).
QTransform OcsTransform(const DxfRecord& entity);
QTransform OcsTransform(const Point3& normal, double elevation = 0);

// An arc from a0 to a1 (degrees, counter-clockwise; a full circle when they span 360).
QPolygonF ArcPoints(const QPointF& centre, double radius, double a0, double a1);

struct PolyVertex {
    QPointF point;
    double bulge = 0; // of the segment to the next vertex
    // Widths of the segment to the next vertex at its start and at its end, drawing units.
    double startWidth = 0, endWidth = 0;
};
QPolygonF PolylinePoints(const std::vector<PolyVertex>& vertices, bool closed);
// Whether a segment of the polyline has a width (it is then drawn as a filled band).
bool HasWidth(const std::vector<PolyVertex>& vertices, bool closed);
// The band a polyline with widths covers, as a CAD program fills it: each segment tapering
// from its start to its end width, bulged segments as curved bands, corners mitred (bevelled
// where a mitre would reach far out), a closed polyline a ring without a seam. Filled by the
// winding rule; empty when no segment has a length.
QPainterPath WidePolylineOutline(const std::vector<PolyVertex>& vertices, bool closed);

// An ellipse (centre, end of its major axis relative to the centre, the plane's normal, ratio
// of the minor to the major axis) from parameter start to end (radians).
QPolygonF EllipsePoints(const Point3& centre, const Point3& major, const Point3& normal, double ratio, double start,
                        double end);

struct SplineData {
    int degree = 3;
    bool closed = false;
    std::vector<double> knots;
    std::vector<double> weights;
    std::vector<QPointF> control;
    std::vector<QPointF> fit;
    std::optional<QPointF> startTangent, endTangent;
};
// The curve of the control points (a knot vector that does not fit is replaced by a clamped
// uniform one); without control points, a cubic curve through the fit points.
QPolygonF SplinePoints(const SplineData& spline);

struct HatchBoundary {
    QPainterPath path; // every loop a closed subpath (odd-even fill)
    bool solid = true;
    THatchDef pattern; // its lines as the entity stores them (turned and scaled already)
};
HatchBoundary ReadHatchBoundary(const DxfRecord& hatch);

} // namespace cad
