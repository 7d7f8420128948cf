#pragma once
// A drawing as an item of a graphics view: x as drawn, y turned downwards. On the view's own
// screen the drawing is painted into a picture of the view's size, in steps short enough to
// keep the window answering the user; until a new picture is whole, the last one is shown
// moved and scaled to the new view, and a view only moved reuses what it shows and draws the
// strips that come into sight. Painted anywhere else (print, grab, export) it is drawn whole
// at once.
#include "cad/editor/CadUtils.h"

#include <QGraphicsItem>
#include <QImage>
#include <QTransform>
#include <memory>

class QGraphicsView;

namespace cad {

class DrawingScene;

class DrawingViewItem : public QGraphicsItem {
public:
    DrawingViewItem(const DxfDrawing& drawing, std::unique_ptr<DrawingScene> scene, const TDrawingBox& box,
                    QRgb foreground);
    ~DrawingViewItem() override;
    QRectF boundingRect() const override;
    int type() const override { return UserType + 1; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // The drawing's entities changed: they are prepared again for the next paint.
    void Rerecord();
    // The layers changed (colours, visibility): the picture is painted again.
    void Repaint();
    // Whether the view's picture is whole (nothing left to draw in steps).
    bool PictureWhole() const;

    // The time one step may take, in milliseconds.
    static constexpr int kStepMs = 40;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void startPicture(const QTransform& world, const QSize& size);
    bool runStep(int budgetMs);
};

} // namespace cad
