#pragma once
// A PDF the program wrote, as another program (poppler's pdftoppm) draws it.
#include <QImage>
#include <QString>

namespace testsupport {

// The PDF's first page drawn at dpi into a PNG in the work folder; a null image when poppler
// could not draw it.
QImage PdfFirstPage(const QString& pdf, const QString& work, int dpi);

} // namespace testsupport
