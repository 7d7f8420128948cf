/*
 * Shows a recorded drawing in a graphics view by drawing it into an image a few milliseconds at a
 * time and copying that image to the widget. A paint starts a new picture when the transform or
 * size differs from the last one; zero-delay timer steps then finish it, each asking for the next
 * paint. Until it is whole, the last whole picture stands in, moved and scaled. Paints without a
 * widget, such as exports, bypass this and draw everything at once.
 */
#include "cad/editor/DrawingViewItem.h"

#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/DrawingScene.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace cad {

struct DrawingViewItem::Private {
    // Held by reference, so the drawing must outlive the item: the scene is recorded from it again
    // later.
    const DxfDrawing& drawing;
    std::unique_ptr<DrawingScene> scene;
    QRectF rect;
    QRgb foreground;
    // The picture of the view being drawn (or drawn), device pixels of the view's transform.
    QImage picture;
    QTransform pictureWorld;
    bool pictureWhole = false;
    bool pictureShifted = false; // made from the last picture moved: shown while its strips are drawn
    struct Part {
        std::unique_ptr<DrawingScene::Job> job;
        QRect clip;
    };
    std::vector<Part> parts;
    // The last whole picture, shown moved and scaled until the new one is whole.
    QImage shown;
    QTransform shownWorld;
    // Steps after the first run from the event loop, so the window answers in between.
    QObject ticker;
    bool tickPending = false;

    Private(const DxfDrawing& d, std::unique_ptr<DrawingScene> s, QRgb fg)
        : drawing(d), scene(std::move(s)), foreground(fg)
    {
    }
    void keepWhole()
    {
        // Half-drawn pictures are refused, so several quick zooms in a row still leave a whole
        // picture to show.
        if (pictureWhole && !picture.isNull()) {
            shown = picture;
            shownWorld = pictureWorld;
        }
    }
};

namespace {

// Drawing units to scene coordinates: y turned downwards.
const QTransform kFlip(1, 0, 0, -1, 0, 0);

// The tolerance absorbs rounding in the transforms: a move of 30.0000001 pixels counts as whole,
// one of 30.5 does not.
bool integral(double v) { return std::abs(v - std::round(v)) < 1e-6; }

} // namespace

DrawingViewItem::DrawingViewItem(const DxfDrawing& drawing, std::unique_ptr<DrawingScene> scene, const TDrawingBox& box,
                                 QRgb foreground)
    : d(std::make_unique<Private>(drawing, std::move(scene), foreground))
{
    // Negating y puts the top first: Top 50 and Bottom 10 become a rectangle from y -50 to -10, 40
    // high.
    d->rect = QRectF(QPointF(box.Left, -box.Top), QPointF(box.Right, -box.Bottom)).normalized();
}

DrawingViewItem::~DrawingViewItem() = default;

QRectF DrawingViewItem::boundingRect() const { return d->rect; }

bool DrawingViewItem::PictureWhole() const { return d->pictureWhole; }

void DrawingViewItem::Rerecord()
{
    d->scene = std::make_unique<DrawingScene>(d->drawing);
    // An entity added beyond the plan widens what the view paints.
    const TDrawingBox box = d->scene->Extents();
    if (!box.IsEmpty()) {
        const QRectF rect = d->rect.united(QRectF(QPointF(box.Left, -box.Top), QPointF(box.Right, -box.Bottom)).normalized());
        if (rect != d->rect) {
            // Qt needs this call before boundingRect() changes, or its index of the items goes
            // stale.
            prepareGeometryChange();
            d->rect = rect;
        }
    }
    Repaint();
}

void DrawingViewItem::Repaint()
{
    // Must come before the picture is dropped and the flag cleared, since it reads both.
    d->keepWhole();
    d->picture = QImage();
    d->parts.clear();
    d->pictureWhole = false;
    update();
}

void DrawingViewItem::startPicture(const QTransform& world, const QSize& size)
{
    // Qt applies the left factor first: the drawing's y is flipped, then the view's transform
    // leads to device pixels.
    const QTransform toDevice = kFlip * world;
    const double pixelsPerMm = 100.0 / ScreenScale();
    QImage next(size, QImage::Format_ARGB32_Premultiplied);
    next.fill(Qt::transparent);
    std::vector<Private::Part> parts;
    bool shifted = false;
    const QTransform& old = d->pictureWorld;
    // Pixels can be reused only at the same scale and rotation and after a move by whole pixels;
    // otherwise everything is drawn anew.
    if (d->pictureWhole && d->picture.size() == size && old.m11() == world.m11() && old.m12() == world.m12() &&
        old.m21() == world.m21() && old.m22() == world.m22() && integral(world.dx() - old.dx()) &&
        integral(world.dy() - old.dy())) {
        // Only moved: what was drawn stays, the strips that come into sight are drawn.
        const QPoint offset(int(std::lround(world.dx() - old.dx())), int(std::lround(world.dy() - old.dy())));
        // In an 800 by 600 view moved 30 pixels right, columns 30 to 799 are kept and one strip 30
        // wide and 600 high is left to draw.
        const QRect full(QPoint(0, 0), size);
        const QRect kept = QRect(offset, size) & full;
        if (!kept.isEmpty()) {
            QPainter p(&next);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(offset, d->picture);
            p.end();
            for (const QRect& strip : QRegion(full).subtracted(QRegion(kept)))
                parts.push_back({d->scene->Start(toDevice, pixelsPerMm, QByteArray(), d->foreground, QRectF(strip)), strip});
            shifted = true;
        }
    }
    if (!shifted) {
        d->keepWhole();
        parts.push_back({d->scene->Start(toDevice, pixelsPerMm, QByteArray(), d->foreground,
                                         QRectF(QPointF(0, 0), QSizeF(size))),
                         QRect(QPoint(0, 0), size)});
    }
    d->picture = std::move(next);
    d->pictureWorld = world;
    d->parts = std::move(parts);
    d->pictureShifted = shifted;
    // Already whole when the move rounds to zero pixels, as no strip is left then.
    d->pictureWhole = d->parts.empty();
}

bool DrawingViewItem::runStep(int budgetMs)
{
    if (d->parts.empty()) return d->pictureWhole = true;
    QElapsedTimer timer;
    timer.start();
    QPainter p(&d->picture);
    while (!d->parts.empty()) {
        Private::Part& part = d->parts.front();
        p.save();
        // Keeps a strip's drawing off the kept pixels beside it, which would otherwise be painted
        // over a second time.
        p.setClipRect(part.clip);
        const int left = budgetMs - int(timer.elapsed());
        // Each call makes at least one step with at least 1 ms, so even a spent budget brings the
        // picture forward.
        const bool done = part.job->Step(p, std::max(left, 1));
        p.restore();
        if (!done) break;
        d->parts.erase(d->parts.begin());
        if (timer.elapsed() >= budgetMs) break;
    }
    p.end();
    d->pictureWhole = d->parts.empty();
    return d->pictureWhole;
}

void DrawingViewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget* widget)
{
    if (!d->scene) d->scene = std::make_unique<DrawingScene>(d->drawing);
    const QTransform world = painter->worldTransform();
    QPaintDevice* device = painter->device();
    if (!widget || !device || device->devType() != QInternal::Widget) {
        // A print, an export or a picture of the view: everything, at once.
        painter->save();
        // The world transform is passed to Paint within the full mapping, so the painter's own
        // must be identity or it would apply twice.
        painter->setWorldTransform(QTransform());
        const QRectF area = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
        d->scene->Paint(*painter, kFlip * world, 100.0 / ScreenScale(), QByteArray(), d->foreground, area);
        painter->restore();
        return;
    }
    const QSize size(device->width(), device->height());
    if (d->picture.isNull() || d->pictureWorld != world || d->picture.size() != size) {
        startPicture(world, size);
        runStep(kStepMs);
    }
    // The flag keeps one step pending at a time, however many paints arrive meanwhile.
    if (!d->pictureWhole && !d->tickPending) {
        d->tickPending = true;
        // With ticker as its context, the call is cancelled when the item is destroyed, so the
        // captured pointer is not used afterwards.
        QTimer::singleShot(0, &d->ticker, [this] {
            d->tickPending = false;
            // The picture may have been finished or dropped by Repaint since the timer was set.
            if (d->pictureWhole || d->picture.isNull()) return;
            runStep(kStepMs);
            update();
        });
    }
    painter->save();
    if (d->pictureWhole || d->pictureShifted || d->shown.isNull()) {
        painter->setWorldTransform(QTransform());
        painter->drawImage(0, 0, d->picture);
    } else {
        // The last whole picture where its drawing now lies.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Goes from old pixels back to the scene and on to new pixels: from scale 2 to 4, without
        // a shift, pixel 100 is scene 50 and lands at 200.
        painter->setWorldTransform(d->shownWorld.inverted() * world);
        painter->drawImage(0, 0, d->shown);
    }
    painter->restore();
}

} // namespace cad
