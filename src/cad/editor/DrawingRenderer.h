#pragma once
// The one painter of the drawing model: lines, arcs, circles, polylines, texts, multiline
// texts, hatches and block instances with by-layer and by-block colours, line weights and
// dashes. The previews of the pickers draw with it, and the plan window will.
#include "cad/editor/CadUtils.h"

#include <QPicture>
#include <QTransform>
#include <QtGui/qrgb.h>

class QPainter;

namespace cad {

// How the painter draws, for as long as a RenderOptionsScope holds them: the drawing mode
// (0 colours as they are, 1 black and white, 2 shades of grey) and whether this is a plot
// (layers not plotted and DEFPOINTS left out). Layers switched off or frozen are never drawn.
struct RenderOptions {
    int drawMode = 0;
    bool plotting = false;
    // The width, in device pixels, of lines whose own weight comes out at zero or less (0:
    // the thinnest line of the device).
    double nullLineWidth = 0;
};
class RenderOptionsScope {
public:
    explicit RenderOptionsScope(const RenderOptions& options);
    ~RenderOptionsScope();
    RenderOptionsScope(const RenderOptionsScope&) = delete;
    RenderOptionsScope& operator=(const RenderOptionsScope&) = delete;

private:
    RenderOptions m_previous;
};
const RenderOptions& CurrentRenderOptions();

// The extents of the entities of a block record (model space when empty).
TDrawingBox DrawingExtents(const DxfDrawing& d, const QByteArray& blockRecord = QByteArray());
// While it lives, DrawingExtents of the drawing's model space is the box given: a window that
// has just measured its plan spares the parts it builds a second measuring.
class KnownExtentsScope {
public:
    KnownExtentsScope(const DxfDrawing& d, const TDrawingBox& box);
    ~KnownExtentsScope();
    KnownExtentsScope(const KnownExtentsScope&) = delete;
    KnownExtentsScope& operator=(const KnownExtentsScope&) = delete;

private:
    const DxfDrawing* m_previousDrawing;
    TDrawingBox m_previousBox;
};

// Paints the entities of the block record (model space when empty) with toDevice mapping
// drawing units to the painter's device; pixelsPerMm turns line weights into pen widths;
// colour 7 (and by layer on a layer of colour 7) is the foreground, the background's inverse.
void PaintDrawing(QPainter& painter, const DxfDrawing& d, const QTransform& toDevice, double pixelsPerMm,
                  const QByteArray& blockRecord = QByteArray(), QRgb foreground = qRgb(0, 0, 0));

// The drawing's extents fitted into width × height pixels (y upwards), a pixel to spare.
QTransform FitTransform(const TDrawingBox& box, int width, int height);

// Millimetres per screen pixel of the primary screen (hundredths of a millimetre, rounded,
// the larger of the two axes); 26 (96 points an inch) without a screen.
int ScreenScale();

// Previews of the pickers (pictures of the given pixel size, or empty when there is nothing
// to draw).
QPicture DrawLineTypePreview(const DxfDrawing* source, const QString& lineType, int height, double lineWeight,
                             int width, QRgb background);
QPicture DrawLineWeightPreview(const QString& lineType, int height, int width, double lineWeight, QRgb background);
QPicture DrawTextStylePreview(const QString& fontName, const QString& fileName, bool bold, bool italic,
                              double obliqueAngle, double widthFactor, QRgb background, int width, int height,
                              const QString& sample);
QPicture DrawContourPicture(const QString& vertexText, int size, QRgb background);

} // namespace cad
