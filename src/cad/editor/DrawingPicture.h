#pragma once
// Plans the program shows only as pictures: SVG drawn through Qt Svg, with no layers and
// nothing to hover or snap.
#include <QByteArray>
#include <QPicture>
#include <QSizeF>

namespace cad {

// The SVG plan as a picture of its own size (at most maxPixels on its longer side); raises
// VedError with the file's name when the bytes are no SVG the program can draw.
QPicture SvgPlanPicture(const QByteArray& bytes, const QString& fileName, int maxPixels = 4000);

} // namespace cad
