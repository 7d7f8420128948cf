#pragma once
// Plans the program shows only as pictures, with no layers and nothing to hover or snap: SVG
// drawn through Qt Svg, CGM imported by the session's office program.
#include <QByteArray>
#include <QPicture>
#include <QSizeF>

namespace cad {

// The SVG plan as a picture of its own size (at most maxPixels on its longer side); raises
// VedError with the file's name when the bytes are no SVG the program can draw.
QPicture SvgPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels = 4000);
// The first page of a CGM plan as the office program draws it, a picture of its own size (at
// most maxPixels on its longer side); raises VedError with the file's name when the office
// cannot be started or does not read the file.
QPicture CgmPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels = 2000);

} // namespace cad
