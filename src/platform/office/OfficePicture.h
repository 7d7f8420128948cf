#pragma once
// Pictures the office program makes of files the program cannot draw itself.
#include <QImage>
#include <QRectF>
#include <QString>

namespace office {

// What the office's Impress draws on the first page of a CGM metafile, all of it (where it
// runs past the page too), exported as a PNG picture of at most 300 pixels an inch and
// maxPixels on its longer side. Throws OfficeError when the office cannot be started or dies,
// VedError when it does not read the file or finds nothing drawn on its page. pictureMm, when
// given, gets where the picture lies on the office's page, in millimetres from the page's top
// left corner, y downwards. The office fits a metafile's VDC extent into a sheet of 280 × 210
// mm from that corner, keeping its proportions.
QImage CgmPageImage(const QString& fileName, int maxPixels, QRectF* pictureMm = nullptr);

// An SVG picture written again as a Windows metafile (emf true: EMF, else WMF) by the
// office's Draw, the page of the size the SVG gives. Throws OfficeError when the office
// cannot be started, VedError when it does not write the file.
void SvgToMetafile(const QString& svgFile, const QString& targetFile, bool emf);

} // namespace office
