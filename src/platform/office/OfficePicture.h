#pragma once
// Pictures the office program makes of files the program cannot draw itself.
#include <QImage>
#include <QString>

namespace office {

// The first page of a CGM metafile as the office's Impress imports it, exported as a PNG
// picture of at most maxPixels on its longer side. Throws OfficeError when the office cannot
// be started or dies, VedError when it does not read the file or finds nothing drawn on its page.
QImage CgmPageImage(const QString& fileName, int maxPixels);

// An SVG picture written again as a Windows metafile (emf true: EMF, else WMF) by the
// office's Draw, the page of the size the SVG gives. Throws OfficeError when the office
// cannot be started, VedError when it does not write the file.
void SvgToMetafile(const QString& svgFile, const QString& targetFile, bool emf);

} // namespace office
