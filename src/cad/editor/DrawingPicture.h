#pragma once
// Plans the program shows only as pictures, with no layers and nothing to hover or snap: SVG
// drawn through Qt Svg, CGM imported by the session's office program. Such a plan opens as a
// drawing with no entities of its own and its picture beneath them (DxfDrawing::underlay),
// placed as the drawing it stands for: an SVG in its own units, x as it has them and y turned
// upwards within its view box (the box's lower left corner at its left x and top y, so a box
// "0 0 W H" lies from (0, 0) to (W, H)); a CGM in millimetres as the office lays out what its
// first page draws (the office fits a metafile into a sheet of its own, some 28 by 21 cm),
// the drawing's lower left corner at the origin.
#include "platform/cad/DxfDrawing.h"

#include <QByteArray>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>

class QPainter;

namespace cad {

struct DrawingUnderlay {
    QPicture picture;     // drawn from (0, 0), y downwards
    QRectF pictureRect;   // the part of the picture that is the plan
    QTransform toDrawing; // picture coordinates to drawing units
    double opacity = 1;   // below 1: faded (a plan shown under the contour of a stand)
    QString fileName;     // the plan's file name without its folder
    QString kind;         // "SVG" or "CGM"
    // The box of drawing units the picture covers.
    QRectF Box() const { return toDrawing.mapRect(pictureRect); }
};

// The SVG plan as a picture of its own size (at most maxPixels on its longer side); raises
// VedError with the file's name when the bytes are no SVG the program can draw.
QPicture SvgPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels = 4000);
// The first page of a CGM plan as the office program draws it, a picture of its own size (at
// most maxPixels on its longer side); raises VedError with the file's name when the office
// cannot be started or does not read the file.
QPicture CgmPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels = 2000);

// The plans as drawings, their pictures placed as above; the same failures.
std::unique_ptr<DxfDrawing> SvgPlanDrawing(const QByteArray& bytes, const QString& fileName);
std::unique_ptr<DxfDrawing> CgmPlanDrawing(const QByteArray& bytes, const QString& fileName);

// Paints the picture, toDevice mapping drawing units to the painter's coordinates (under the
// painter's own transform), clipped to the plan's part of it. Draw mode 1 gives it in black
// and white, 2 in greys (made a raster at the device's resolution first).
void PaintUnderlay(QPainter& painter, const DrawingUnderlay& underlay, const QTransform& toDevice, int drawMode);

// Whether a plan file of this name is kept as a picture (SVG, CGM).
bool IsPicturePlan(const QString& fileName);
// Why a plan that is only a picture has no layers to switch, profile or snap to: the tool tip
// of the controls it cannot have (the plan's kind taken from the file name's extension).
QString PictureHasNoLayersText(const QString& fileName);

} // namespace cad
