#pragma once
// The built-in hatch patterns: the program draws hatches from its own table, so a plan looks
// the same whatever pattern files a computer has. A hatch style (CAD_HATCH) names one of
// them with a scale and an angle.
#include <QList>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGui/qrgb.h>

class QPainter;
class QPainterPath;

namespace cad {

class DxfDrawing;
class DxfRecord;

struct THatchLine {
    double Angle = 0;           // degrees
    double Base[3] = {0, 0, 0}; // a point the family passes through
    double Offset[3] = {0, 0, 0}; // from one line of the family to the next
    int DashCount = 0;
    double Dashes[6] = {0, 0, 0, 0, 0, 0}; // drawn > 0, gap < 0, dot 0
};

struct THatchDef {
    int LineCount = 0;
    QString Name;
    unsigned char BrushStyle = 0; // 2 horizontal … 7 diagonal cross
    THatchLine Lines[21];
};

// The pattern of exactly that name (case-sensitive); ANSI31 when there is none.
void FindHatchDef(const QString& name, THatchDef& def);
// Appends the 36 names, sorted without regard to letter case.
void ListHatchPatterns(QStringList& list);

// A HATCH entity (not yet added to the drawing) over the closed boundary of the points with
// the built-in pattern of the name; its pattern lines turned by angle (degrees) and scaled
// by scale (a scale below 0.000001 is ignored: 1).
DxfRecord BuildHatch(const DxfDrawing& drawing, const QString& name, const QList<QPointF>& points, double angle = 0,
                     double scale = 1);

// Draws the pattern's lines (turned and scaled) clipped to the polygon; the painter's
// transform maps drawing units to the device.
void PaintHatchLines(class QPainter& painter, const THatchDef& def, const QPolygonF& boundary, double angle,
                     double scale);
// The same inside the area of a path (its loops filled odd-even: islands stay empty).
void PaintHatchLines(QPainter& painter, const THatchDef& def, const QPainterPath& boundary, double angle,
                     double scale);

// The rectangle of a pattern preview of the pixel size: 2 wide, round(2 × height / width) high.
QRectF HatchPreviewBox(int height, int width);
// The preview of a pattern: its hatch over HatchPreviewBox with the outline, fitted into
// width × height pixels on the background.
QPicture DrawHatchPreview(const QString& name, int height, int width, QRgb background);

} // namespace cad
