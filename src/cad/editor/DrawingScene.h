#pragma once
// A drawing prepared for painting: every entity of a space (model space, a paper space, a
// block) turned once into what is drawn of it (lines and curves as points, filled areas,
// laid-out texts, block instances), with its extents. Blocks are prepared once however often
// they are inserted. Painting then draws only the entities whose extents meet the area of the
// device being painted, and may be spread over several steps (a view that stays responsive
// while a large plan is drawn). Layers, colours and line types are taken from the drawing at
// each paint, so switching layers needs no new preparation; the entities themselves must not
// change while a scene lives (prepare it again after an edit).
#include "cad/editor/CadUtils.h"

#include <QByteArray>
#include <QRectF>
#include <QStringList>
#include <QTransform>
#include <QtGui/qrgb.h>
#include <memory>

class QPainter;

namespace cad {

namespace drawing_scene {
class PaintJob;
}

class DrawingScene {
public:
    explicit DrawingScene(const DxfDrawing& d);
    ~DrawingScene();
    DrawingScene(const DrawingScene&) = delete;
    DrawingScene& operator=(const DrawingScene&) = delete;

    const DxfDrawing& Drawing() const;
    // The extents of a space (model space when the block record is empty).
    TDrawingBox Extents(const QByteArray& blockRecord = QByteArray()) const;
    // Entities left out because a coordinate of theirs is not a finite number or lies beyond
    // any plan (farther than 1e12 drawing units), and their names (type and handle).
    int SkippedEntities() const;
    QStringList SkippedEntityNames() const;

    // One painting of a space: Step draws entities, in the order of the file, until the time
    // budget (milliseconds; 0 or less: no limit) is spent; true when all are drawn. The
    // painter keeps its state between steps; the job's render options are those current when
    // it was made.
    class Job {
    public:
        virtual ~Job() = default;
        virtual bool Step(QPainter& painter, int budgetMs) = 0;
    };
    // toDevice maps drawing units to the painter's coordinates (under the painter's own
    // transform); area (in those coordinates) limits what is drawn to the entities that meet
    // it (everything when empty); colour 7 is the foreground.
    std::unique_ptr<Job> Start(const QTransform& toDevice, double pixelsPerMm, const QByteArray& blockRecord,
                               QRgb foreground, const QRectF& area = QRectF()) const;
    void Paint(QPainter& painter, const QTransform& toDevice, double pixelsPerMm, const QByteArray& blockRecord,
               QRgb foreground, const QRectF& area = QRectF()) const;

private:
    friend class drawing_scene::PaintJob;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace cad
