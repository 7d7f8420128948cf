#include "cad/editor/DrawingRenderer.h"

#include "cad/editor/DrawingScene.h"
#include "cad/editor/HatchPatterns.h"
#include "cad/editor/PlanRecords.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <cmath>

namespace cad {

namespace {

RenderOptions& renderOptions()
{
    static thread_local RenderOptions options;
    return options;
}

} // namespace

RenderOptionsScope::RenderOptionsScope(const RenderOptions& options) : m_previous(renderOptions())
{
    renderOptions() = options;
}

RenderOptionsScope::~RenderOptionsScope() { renderOptions() = m_previous; }

const RenderOptions& CurrentRenderOptions() { return renderOptions(); }

namespace {

struct KnownExtents {
    const DxfDrawing* drawing = nullptr;
    TDrawingBox box;
};

KnownExtents& knownExtents()
{
    static thread_local KnownExtents known;
    return known;
}

} // namespace

KnownExtentsScope::KnownExtentsScope(const DxfDrawing& d, const TDrawingBox& box)
    : m_previousDrawing(knownExtents().drawing), m_previousBox(knownExtents().box)
{
    knownExtents() = {&d, box};
}

KnownExtentsScope::~KnownExtentsScope() { knownExtents() = {m_previousDrawing, m_previousBox}; }

TDrawingBox DrawingExtents(const DxfDrawing& d, const QByteArray& blockRecord)
{
    const KnownExtents& known = knownExtents();
    if (known.drawing == &d && (blockRecord.isEmpty() || blockRecord == d.ModelSpace())) return known.box;
    return DrawingScene(d).Extents(blockRecord);
}

void PaintDrawing(QPainter& painter, const DxfDrawing& d, const QTransform& toDevice, double pixelsPerMm,
                  const QByteArray& blockRecord, QRgb foreground)
{
    // Only what the painter may still draw on: its clip, when it has one.
    const QRectF area = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    DrawingScene(d).Paint(painter, toDevice, pixelsPerMm, blockRecord, foreground, area);
}

QTransform FitTransform(const TDrawingBox& box, int width, int height)
{
    QTransform t;
    if (box.IsEmpty() || width <= 2 || height <= 2) return t;
    const double w = std::max(box.Right - box.Left, 1e-9), h = std::max(box.Top - box.Bottom, 1e-9);
    const double fit = std::min((width - 2) / w, (height - 2) / h);
    t.translate((width - w * fit) / 2, (height + h * fit) / 2);
    t.scale(fit, -fit);
    t.translate(-box.Left, -box.Bottom);
    return t;
}

int ScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 26;
    const QSizeF mm = screen->physicalSize();
    const QSize px = screen->size();
    if (mm.isEmpty() || px.isEmpty()) return 26;
    const int h = int(std::lround(mm.width() * 100 / px.width()));
    const int v = int(std::lround(mm.height() * 100 / px.height()));
    return std::max(h, v);
}

namespace {

// A new drawing with a layer "0", line type CONTINUOUS and black.
std::unique_ptr<DxfDrawing> previewDrawing()
{
    auto d = DxfDrawing::CreateNew();
    d->AddStandardLineTypes();
    return d;
}

QPicture paintPreview(const DxfDrawing& d, int width, int height, QRgb background)
{
    QPicture picture;
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, width, height), QColor(background));
    PaintDrawing(p, d, FitTransform(DrawingExtents(d), width, height), 100.0 / ScreenScale());
    return picture;
}

} // namespace

QPicture DrawLineTypePreview(const DxfDrawing* source, const QString& lineType, int height, double lineWeight,
                             int width, QRgb background)
{
    if (height <= 0 || width <= 0) return QPicture();
    auto d = previewDrawing();
    if (source)
        for (int i : source->TableEntries("LTYPE")) {
            const QString name = source->Text(source->records[size_t(i)], 2);
            if (d->TableEntry("LTYPE", name) >= 0) continue;
            DxfRecord copy = source->records[size_t(i)];
            copy.groups.erase(copy.groups.begin() + 1, copy.groups.begin() + std::max(copy.indexOf(100), 1));
            d->AddTableEntry("LTYPE", std::move(copy));
        }
    const int R = int(std::lround(10.0 * height / width));
    const double h = R / 2; // towards zero
    const double scale = d->TableEntry("LTYPE", lineType) >= 0 ? LineTypePatternLength(LineTypeDashes(*d, lineType)) : 1;
    // The line's own type and weight; the pattern shows twice across the preview.
    d->AddEntity(CreateLine(*d, 1, h, 9, h, 4.0 / std::max(scale, 1e-9), {kColorForeground, lineWeight, lineType, QStringLiteral("0")}),
                 d->ModelSpace());
    // The extents: the whole 0..10 × 0..R frame, so the line stands where the preview puts it.
    TDrawingBox frame;
    frame.Extend(0, 0);
    frame.Extend(10, std::max(R, 1));
    QPicture picture;
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, width, height), QColor(background));
    PaintDrawing(p, *d, FitTransform(frame, width, height), 100.0 / ScreenScale());
    return picture;
}

QPicture DrawLineWeightPreview(const QString& lineType, int height, int width, double lineWeight, QRgb background)
{
    auto empty = DxfDrawing::CreateNew();
    return DrawLineTypePreview(empty.get(), lineType, height, lineWeight, width, background);
}

QPicture DrawTextStylePreview(const QString& fontName, const QString& fileName, bool bold, bool italic,
                              double obliqueAngle, double widthFactor, QRgb background, int width, int height,
                              const QString& sample)
{
    if (width < 1 || height < 1) return QPicture();
    auto d = previewDrawing();
    d->AddTableEntry("STYLE", CreateTextStyle(*d, QStringLiteral("text_sample_style"), fontName, fileName, 100,
                                              widthFactor, obliqueAngle, bold, italic));
    d->AddEntity(CreateText(*d, {0, 0, 0}, {0, 0, 0}, sample, QStringLiteral("text_sample_style"), 100,
                            {kColorForeground, 0, QString(), QStringLiteral("0")}),
                 d->ModelSpace());
    const TDrawingBox ext = DrawingExtents(*d);
    const double W = ext.Right - ext.Left, H = ext.Top - ext.Bottom;
    if (ext.IsEmpty() || W < 1 || H < 1) return QPicture();
    int w = width, h = height;
    if (W / H > double(w) / h) h = std::max(1, int(std::lround(w * H / W)));
    if (double(w) / h > W / H) w = std::max(1, int(std::lround(h * W / H)));
    return paintPreview(*d, w, h, background);
}

QPicture DrawContourPicture(const QString& vertexText, int size, QRgb background)
{
    TPointList points;
    if (!ParseVertexText(vertexText, points) || size <= 0) return QPicture();
    auto d = previewDrawing();
    std::vector<DxfRecord> polyline = CreatePolyline(*d, points, {RGBColor(255, 0, 0), 1.0, QString(), QStringLiteral("0")});
    DxfRecord head = std::move(polyline.front());
    polyline.erase(polyline.begin());
    d->AddEntity(std::move(head), d->ModelSpace(), std::move(polyline));
    const TDrawingBox ext = DrawingExtents(*d);
    const double W = std::max(ext.Right - ext.Left, 1e-9), H = std::max(ext.Top - ext.Bottom, 1e-9);
    const int w = W >= H ? size : std::max(1, int(std::lround(size * W / H)));
    const int h = H >= W ? size : std::max(1, int(std::lround(size * H / W)));
    return paintPreview(*d, w, h, background);
}

} // namespace cad
