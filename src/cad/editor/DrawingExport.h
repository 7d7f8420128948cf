#pragma once
// The drawing written into the formats a plan is exported, plotted and printed in: one
// renderer drawn into QImage (PNG, JPG, BMP, TIF and, through giflib, GIF), QPdfWriter,
// Qt's SVG generator with the painter's clips kept (SvgPage) and, for WMF and EMF, the office's Draw reading that SVG; DXF is the
// drawing's own file. Every file is written under a temporary name beside the target and
// renamed at the end, so a failed export leaves nothing at the target.
#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

class QPainter;

namespace cad {

class DxfDrawing;

// Positions of the export formats (the table of export format codes, from 0).
enum ExportPosition {
    epPreview = 0, epPrint = 1, epGif = 2, epPng = 3, epJpg = 4, epBmp = 5, epTif = 6, epWmf = 7, epEmf = 8,
    epPdf = 9, epDxf = 10, epSvg = 11
};

// The text shown when a format cannot be written on this computer.
QString ExportImpossibleText();

// Pixels of an export S millimetres wide of a drawing w × h (555/47 pixels a millimetre,
// halves to even; the height from the unrounded width).
QSize ExportPixelSize(double widthMm, double w, double h);
// The PDF page in millimetres for the size S and a drawing W × H.
QSizeF ExportPdfPage(double widthMm, double W, double H);
// The paper of the size S (S by S × 99/70 millimetres) for a drawing W × H: landscape when
// the drawing is wider than high, portrait otherwise.
QSizeF ExportPaperPage(double widthMm, double W, double H);
// The blank margin all round a drawing on a PDF page (and inside a printed page's frame).
constexpr double kExportPageMarginMm = 5.0;

// Writes the drawing (the entities of blockRecord; model space when empty; only the part in
// window, drawing units, when it is not empty) to fileName in the format of the position,
// widthMm wide. Raises VedError with the reason (the target is then as it was before);
// positions 0 and 1 are no file formats and raise too. DXF is always the whole drawing.
// With paperMm the PDF and SVG page is that paper, the drawing fitted on it within the
// margin; without it the page takes the drawing's proportions.
void ExportDrawingImage(const DxfDrawing& drawing, int formatPosition, const QString& fileName, double widthMm,
                        int quality, double defaultLineWidth, const QByteArray& blockRecord = QByteArray(),
                        const QRectF& window = QRectF(), const QSizeF& paperMm = QSizeF());

// Paints the drawing's block record (or its part in window) fitted into rect (device
// pixels), centred. A window that holds the whole drawing clips nothing: what stands out of
// the drawing's extents (an accent over a capital letter) is drawn too.
void PaintDrawingFitted(QPainter& painter, const DxfDrawing& drawing, const QByteArray& blockRecord,
                        const QRectF& rect, double pixelsPerMm, const QRectF& window = QRectF());

// Makes the CAD driver plot and print through this renderer (at start-up).
void InstallDrawingPlotters();

} // namespace cad
