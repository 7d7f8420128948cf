/*
 * Shows the driver's drawing in a window where the user can pick points, answer prompts, move or
 * turn the focused block instance, and draw, reshape or erase polylines. CadView turns mouse input
 * into driver calls and paints whatever drawing the driver currently returns, so edits go through
 * the driver and not straight into the records. TCadWindow surrounds the view with tools and a
 * prompt. Its Wait blocks the caller in a local event loop until Finish passes in a result, 1 for
 * accepted and 0 for cancelled. The view keeps picked points and unfinished vertices in its own
 * fields, which the window reads directly.
 */
#include "cad/automation/CadWindow.h"

#include "cad/editor/DrawingRenderer.h"
#include "core/session/Messages.h"
#include "platform/cad/DxfDrawing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace cad {

namespace {

// Both values are in screen pixels, so the reach of the mouse stays the same at every zoom.
constexpr double kSnapPixels = 10;
constexpr double kHandleRadius = 6;

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Projects p onto the line through a and b and clamps the result to the segment. With a (0,0), b
// (10,0) and p (13,4), t is 1.3, clamped to 1, so the distance is measured to b and is 5.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    // A segment of no length has no direction to project on, and the division below would be by
    // zero.
    if (len2 <= 0) return distance(p, a);
    const double t = std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len2, 0.0, 1.0);
    return distance(p, a + t * ab);
}

// Vertices come out in record order, so an index into the result is also the vertex number that
// grabVertex hands to the driver. Only coordinates are read, which makes each edge a straight line
// for snapping and hit tests.
QPolygonF lwPolylinePoints(const DxfRecord& e)
{
    QPolygonF pts;
    for (size_t k = 0; k + 1 < e.groups.size(); ++k)
        if (e.groups[k].code == 10 && e.groups[k + 1].code == 20)
            pts << QPointF(e.groups[k].value.toDouble(), e.groups[k + 1].value.toDouble());
    // Bit 1 of group 70 marks a closed polyline. Its first point is repeated at the end so that
    // the closing edge exists too: four vertices give five points.
    if ((e.integer(70) & 1) && !pts.isEmpty()) pts << pts.first();
    return pts;
}

// Returns a reference so that callers can assign through it. The pointer owns nothing; code that
// clears it first checks that it still names the same window, so hiding one window does not drop
// another.
TCadWindow*& shownWindow()
{
    static TCadWindow* window = nullptr;
    return window;
}

} // namespace

// The plan view of the window: the drawing, the instance in focus with its turn handle, the
// rubber band of a pick and the polyline being drawn.
class CadView : public QWidget {
public:
    enum class Drag { None, Move, Turn, Pan, Vertex };

    explicit CadView(TCadWindow* owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("CadView"));
        setMinimumSize(480, 360);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

    const DxfDrawing* drawing() const { return m_owner->m_driver.Drawing(); }

    // QTransform applies the last call first: a point is shifted by the centre, scaled with y
    // flipped, then moved to the middle of the widget. At 480 by 360 pixels, centre (500,500) and
    // scale 0.5, the drawing point (600,700) becomes (100,200), then (50,-100), then pixel
    // (290,80).
    QTransform transform() const
    {
        QTransform t;
        t.translate(width() / 2.0, height() / 2.0);
        t.scale(m_scale, -m_scale);
        t.translate(-m_centre.x(), -m_centre.y());
        return t;
    }
    QPointF toDrawing(const QPointF& pixel) const
    {
        bool ok = false;
        const QTransform back = transform().inverted(&ok);
        return ok ? back.map(pixel) : QPointF();
    }
    // Chooses the smaller of the two scales so that the whole box fits, with 10 pixels free on
    // each side. A 1000 by 1000 box in a 1000 by 720 view gives 0.98 and 0.7, so 0.7 is used. An
    // absent or empty drawing shows a default square instead.
    void fit()
    {
        TDrawingBox box;
        if (drawing()) box = DrawingExtents(*drawing());
        if (box.IsEmpty()) box = TDrawingBox{0, 1000, 0, 1000, 0, 0};
        // The lower limit keeps a drawing of no width or height, such as one horizontal line, from
        // dividing by zero.
        const double w = std::max(box.Right - box.Left, 1e-6), h = std::max(box.Top - box.Bottom, 1e-6);
        m_centre = QPointF((box.Left + box.Right) / 2, (box.Bottom + box.Top) / 2);
        m_scale = std::min((width() - 20) / w, (height() - 20) / h);
        // A widget 20 pixels wide or less leaves no room inside the margins. A zero scale could
        // not be inverted by toDrawing, and a negative one would mirror the view.
        if (m_scale <= 0) m_scale = 1;
        m_fitOnResize = true;
        update();
    }
    // Puts (x, y) in the middle and makes the given height in drawing units fill the view. A
    // height of zero or less keeps the present scale and only moves the centre.
    void zoomTo(double x, double y, double height)
    {
        // Marks the drawing as already seen; otherwise follow() would run fit() at the next paint
        // and throw away the view asked for here.
        m_seen = drawing();
        m_centre = QPointF(x, y);
        if (height > 0) m_scale = this->height() / height;
        m_fitOnResize = false;
        m_viewHeight = this->height() / m_scale;
        update();
    }
    // A drawing opened since the last look is shown whole.
    void follow()
    {
        if (drawing() != m_seen) {
            m_seen = drawing();
            m_snapPoints.clear();
            m_snapsRead = false;
            m_vertices.clear();
            fit();
        }
    }
    void changed()
    {
        // The points are not collected here; the next snapped() call rebuilds them from the
        // changed drawing.
        m_snapsRead = false;
        follow();
        update();
    }

    // The instance in focus: its index, its corners in drawing units and its insertion point.
    int focusInstance(QPolygonF* corners = nullptr, QPointF* base = nullptr, double* rotation = nullptr) const
    {
        const DxfDrawing* d = drawing();
        const QString handle = m_owner->m_driver.FocusInstance();
        if (!d || handle.isEmpty()) return -1;
        const int i = d->FindHandle(handle.toLatin1());
        if (i < 0 || !d->records[size_t(i)].isType("INSERT")) return -1;
        const DxfRecord& e = d->records[size_t(i)];
        // Block coordinates are scaled first, then rotated, then moved to the insertion point.
        // Missing scale factors count as 1.
        QTransform local;
        local.translate(e.number(10), e.number(20));
        local.rotate(e.number(50));
        local.scale(e.number(41, 1), e.number(42, 1));
        TDrawingBox box = DrawingExtents(*d, d->BlockRecordHandle(d->Text(e, 2)));
        // A block that draws nothing still gets a small box, so that it has an outline to show and
        // to grab.
        if (box.IsEmpty()) box = TDrawingBox{-1, 1, 0, 1, -1, 0};
        if (corners)
            *corners = local.map(QPolygonF({QPointF(box.Left, box.Bottom), QPointF(box.Right, box.Bottom),
                                            QPointF(box.Right, box.Top), QPointF(box.Left, box.Top),
                                            QPointF(box.Left, box.Bottom)}));
        if (base) *base = QPointF(e.number(10), e.number(20));
        if (rotation) *rotation = e.number(50) * M_PI / 180.0;
        return i;
    }
    // Places the handle along the instance's rotation, 24 pixels beyond its farthest corner, so it
    // stays outside the outline at any zoom. At a rotation of 90 degrees it lies straight above
    // the insertion point. Without a focus the result is (-1,-1), outside the view.
    QPointF turnHandle() const
    {
        QPolygonF corners;
        QPointF base;
        double rotation = 0;
        if (focusInstance(&corners, &base, &rotation) < 0) return {-1, -1};
        const QTransform t = transform();
        const QPointF at = t.map(base);
        double reach = 0;
        for (const QPointF& c : t.map(corners)) reach = std::max(reach, distance(at, c));
        reach += 24;
        // y grows downwards on the screen.
        return at + QPointF(std::cos(rotation) * reach, -std::sin(rotation) * reach);
    }

    // Snapping: the ends and corners of what the model space draws, and insertion points.
    QPointF snapped(const QPointF& pixel, bool* hit = nullptr)
    {
        if (!m_snapsRead) {
            m_snapsRead = true;
            m_snapPoints.clear();
            if (const DxfDrawing* d = drawing())
                for (int i : d->EntitiesOf(d->ModelSpace())) {
                    const DxfRecord& e = d->records[size_t(i)];
                    if (e.isType("LINE")) {
                        m_snapPoints << QPointF(e.number(10), e.number(20)) << QPointF(e.number(11), e.number(21));
                    } else if (e.isType("LWPOLYLINE")) {
                        m_snapPoints << lwPolylinePoints(e);
                    } else if (e.isType("INSERT") || e.isType("CIRCLE")) {
                        m_snapPoints << QPointF(e.number(10), e.number(20));
                    }
                }
        }
        const QTransform t = transform();
        double best = kSnapPixels;
        QPointF out = toDrawing(pixel);
        bool found = false;
        const auto consider = [&](const QPointF& p) {
            // Measured in pixels, not drawing units, so that zooming in lets the user separate
            // points lying close together.
            const double dist = distance(t.map(p), pixel);
            // Starting from kSnapPixels rules out anything farther away. On a tie the later point
            // wins, so a vertex being drawn is preferred to a point of the drawing.
            if (dist <= best) {
                best = dist;
                out = p;
                found = true;
            }
        };
        for (const QPointF& p : m_snapPoints) consider(p);
        for (const QPointF& p : m_vertices) consider(p);
        if (hit) *hit = found;
        return out;
    }

    QPointF m_centre{500, 500};
    // Pixels per drawing unit.
    double m_scale = 0.5;
    // Used by follow() to notice that the driver now returns another drawing.
    const DxfDrawing* m_seen = nullptr;
    // While set, a left click answers PickPoint and goes ahead of every tool.
    bool m_picking = false;
    QPointF m_base;
    QPointF m_picked;
    QPolygonF m_vertices; // the polyline being drawn

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Has to run before the transform is taken, since it may refit the view to a new drawing.
        follow();
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QTransform t = transform();
        QPolygonF corners;
        QPointF base;
        const bool focus = focusInstance(&corners, &base) >= 0;
        // The instance in focus is marked under the drawing, so that its own lines stay seen.
        if (focus) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(QColor(0, 200, 255, 120), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(t.map(corners));
            p.restore();
        }
        if (const DxfDrawing* d = drawing()) PaintDrawing(p, *d, t, 100.0 / ScreenScale(), QByteArray(), qRgb(255, 255, 255));
        if (focus) {
            p.setRenderHint(QPainter::Antialiasing, true);
            const QPointF at = t.map(base), handle = turnHandle();
            p.setPen(QPen(QColor(0, 200, 255), 1));
            p.drawLine(at, handle);
            p.setBrush(QColor(0, 200, 255));
            p.drawEllipse(handle, kHandleRadius, kHandleRadius);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(at - QPointF(3, 3), QSizeF(6, 6)));
        }
        // leaveEvent moves the cursor outside the widget, which makes this false and hides the
        // dashed lines and the snap mark.
        const bool inView = rect().contains(m_cursor.toPoint());
        if (m_picking) {
            const QPointF at = t.map(m_base);
            p.setPen(QPen(Qt::yellow, 1));
            p.drawLine(at + QPointF(-8, 0), at + QPointF(8, 0));
            p.drawLine(at + QPointF(0, -8), at + QPointF(0, 8));
            if (inView) {
                p.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
                p.drawLine(at, t.map(m_snap));
            }
        }
        if (!m_vertices.isEmpty()) {
            p.setPen(QPen(Qt::green, 2));
            p.drawPolyline(t.map(m_vertices));
            if (inView) {
                p.setPen(QPen(Qt::green, 1, Qt::DashLine));
                p.drawLine(t.map(m_vertices.last()), t.map(m_snap));
            }
        }
        if (m_snapHit && inView) {
            p.setPen(QPen(Qt::magenta, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(t.map(m_snap) - QPointF(5, 5), QSizeF(10, 10)));
        }
    }
    // The order of the tests sets the priority: panning or taking back a vertex, then a pending
    // pick, then the checked tool, and last the focused instance. The right button pans only while
    // no polyline is being drawn.
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPointF pos = e->position();
        m_last = pos;
        if (e->button() == Qt::MiddleButton || (e->button() == Qt::RightButton && m_vertices.isEmpty())) {
            m_drag = Drag::Pan;
            return;
        }
        if (e->button() == Qt::RightButton) {
            // The last vertex of the polyline being drawn taken back.
            m_vertices.removeLast();
            update();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        bool hit = false;
        const QPointF at = snapped(pos, &hit);
        if (m_picking) {
            // Must be stored before Finish, because PickPoint reads it once the waiting loop has
            // returned.
            m_picked = at;
            m_owner->Finish(1);
            return;
        }
        if (m_owner->m_polyline->isChecked()) {
            // A click on the first vertex closes the outline; it goes into the drawing.
            if (m_vertices.size() >= 3 && distance(transform().map(m_vertices.first()), pos) <= kSnapPixels) {
                closePolyline();
                return;
            }
            m_vertices << at;
            update();
            return;
        }
        if (m_owner->m_erase->isChecked()) {
            eraseAt(pos);
            return;
        }
        if (m_owner->m_vertex->isChecked()) {
            grabVertex(pos);
            return;
        }
        if (focusInstance() >= 0) {
            // The turn handle is tested before the outline and accepts 3 pixels more than its
            // drawn radius.
            if (distance(turnHandle(), pos) <= kHandleRadius + 3) {
                m_drag = Drag::Turn;
                return;
            }
            QPolygonF corners;
            QPointF base;
            focusInstance(&corners, &base);
            if (transform().map(corners).containsPoint(pos, Qt::OddEvenFill)) {
                m_drag = Drag::Move;
                // Remembers where inside the instance it was taken, so it does not jump to the
                // pointer. With the base at (100,100) and a press at (130,120) the offset is
                // (30,20); moving the pointer to (150,120) puts the base at (120,100).
                m_grab = toDrawing(pos) - base;
                return;
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPointF pos = e->position();
        m_cursor = pos;
        m_snap = snapped(pos, &m_snapHit);
        const QPointF at = toDrawing(pos);
        m_owner->m_coords->setText(QStringLiteral("X: %1  Y: %2").arg(QLocale().toString(at.x(), 'f', 0),
                                                                      QLocale().toString(at.y(), 'f', 0)));
        TACad_Vedarii& driver = m_owner->m_driver;
        switch (m_drag) {
        case Drag::Pan:
            // Moves the centre against the pointer, so the drawing follows the hand. At scale 0.5,
            // dragging 10 pixels right lowers the centre's x by 20 units; dragging 10 pixels down
            // raises its y by 20, because screen y runs the other way.
            m_centre -= QPointF((pos.x() - m_last.x()) / m_scale, -(pos.y() - m_last.y()) / m_scale);
            break;
        case Drag::Move: {
            const QPointF to = at - m_grab;
            driver.MoveBlockReference(driver.FocusInstance(), to.x(), to.y());
            break;
        }
        case Drag::Turn: {
            QPointF base;
            focusInstance(nullptr, &base);
            const QPointF d = at - base;
            // With the pointer exactly on the insertion point there is no direction to take an
            // angle from, so the rotation stays as it is.
            if (d.x() != 0 || d.y() != 0) {
                driver.TurnBlockReference(driver.FocusInstance(), std::atan2(d.y(), d.x()));
                // Keeps the angle box in step with the turn made by mouse.
                m_owner->FocusChanged();
            }
            break;
        }
        case Drag::Vertex: {
            // The vertex follows the pointer, snapping to the others.
            const QPointF to = m_snapHit ? m_snap : at;
            driver.MovePolylineVertex(m_vertexHandle, m_vertexIndex, to.x(), to.y());
            break;
        }
        case Drag::None: break;
        }
        m_last = pos;
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // Edits move snap points, and grabVertex leaves a reduced set behind, so the next
        // snapped() must collect them anew. Panning changes neither.
        if (m_drag != Drag::None && m_drag != Drag::Pan) m_snapsRead = false;
        m_drag = Drag::None;
    }
    // Qt sends the first click as an ordinary press, which has already added its vertex, and the
    // second as this event, so a double click adds one vertex and not two. If the first press
    // closed the outline, the list is empty and nothing happens here.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // A double click closes the outline being drawn at its last vertex.
        if (e->button() == Qt::LeftButton && m_owner->m_polyline->isChecked() && m_vertices.size() >= 3)
            closePolyline();
    }
    void wheelEvent(QWheelEvent* e) override
    {
        const QPointF pos = e->position();
        const QPointF before = toDrawing(pos);
        m_scale *= e->angleDelta().y() > 0 ? 1.25 : 0.8;
        const QPointF after = toDrawing(pos);
        // Shifts the centre so that the point under the pointer stays there. With the centre at x
        // 500, scale 0.5 and the pointer 100 pixels right of the middle, the point is 700. At
        // scale 0.625 that pixel would show 660, so the centre moves by 40 to 540.
        m_centre += before - after;
        m_fitOnResize = false;
        m_viewHeight = height() / m_scale;
        update();
    }
    void leaveEvent(QEvent*) override
    {
        m_cursor = QPointF(-1, -1);
        update();
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Shown whole until the user or a zoom chose a view; then the view keeps its height.
        if (m_fitOnResize) fit();
        else if (m_viewHeight > 0) m_scale = height() / m_viewHeight;
    }

public:
    // Hands the vertices to the driver as a flat list x, y, x, y and empties the drawing in
    // progress. Fewer than three distinct points enclose nothing and are dropped without a call to
    // the driver.
    void closePolyline()
    {
        QPolygonF pts = m_vertices;
        while (pts.size() > 1 && distance(pts.last(), pts.first()) < 1e-9) pts.removeLast();
        m_vertices.clear();
        if (pts.size() < 3) return;
        QList<double> coords;
        for (const QPointF& v : pts) coords << v.x() << v.y();
        double area = 0;
        QString handle;
        m_owner->m_driver.CreatePolyline(coords, true, true, QString(), area, handle);
        update();
    }
    // A polyline the user may change: one whose layer is not locked.
    bool editable(const DxfRecord& e) const
    {
        if (!e.isType("LWPOLYLINE")) return false;
        const QString layer = drawing()->Text(e, 8);
        TACad_Vedarii& driver = m_owner->m_driver;
        // A layer the driver does not find counts as unlocked, and its lock is then not asked for.
        return !driver.FindLayer(layer) || !driver.IsLayerLocked(layer);
    }
    // Starts a drag on the first editable vertex within reach, in entity order and not by
    // nearness. The polyline is remembered by handle and the vertex by index, both of which the
    // driver call in mouseMoveEvent needs.
    void grabVertex(const QPointF& pos)
    {
        const DxfDrawing* d = drawing();
        if (!d) return;
        const QTransform t = transform();
        for (int i : d->EntitiesOf(d->ModelSpace())) {
            const DxfRecord& e = d->records[size_t(i)];
            if (!editable(e)) continue;
            const QPolygonF pts = t.map(lwPolylinePoints(e));
            // On a closed polyline the first point appears again at the end. Counting up finds
            // index 0 first, so the repeated point is never taken for a vertex of its own.
            for (int k = 0; k < pts.size(); ++k)
                if (distance(pts[k], pos) <= kSnapPixels) {
                    m_drag = Drag::Vertex;
                    m_vertexHandle = QString::fromLatin1(e.handle());
                    m_vertexIndex = k;
                    // Snapping leaves out the points of what is being changed.
                    m_snapsRead = true;
                    m_snapPoints.clear();
                    for (int j : d->EntitiesOf(d->ModelSpace()))
                        if (j != i && d->records[size_t(j)].isType("LWPOLYLINE"))
                            m_snapPoints << lwPolylinePoints(d->records[size_t(j)]);
                    const QPolygonF own = lwPolylinePoints(e);
                    // When vertex 0 is dragged, the repeated closing point is the same vertex and
                    // is left out as well.
                    for (int j = 0; j < own.size(); ++j)
                        if (j != k && !(k == 0 && j == own.size() - 1)) m_snapPoints << own[j];
                    return;
                }
        }
    }
    // Erases the first editable polyline with an edge within 4 pixels of the click.
    void eraseAt(const QPointF& pos)
    {
        const DxfDrawing* d = drawing();
        if (!d) return;
        const QTransform t = transform();
        for (int i : d->EntitiesOf(d->ModelSpace())) {
            const DxfRecord& e = d->records[size_t(i)];
            if (!editable(e)) continue;
            const QPolygonF pts = t.map(lwPolylinePoints(e));
            for (int k = 0; k + 1 < pts.size(); ++k)
                if (segmentDistance(pos, pts[k], pts[k + 1]) <= 4) {
                    m_owner->m_driver.EraseEntity(QString::fromLatin1(e.handle()));
                    update();
                    // One click erases one polyline at most, and the loops do not go on over a
                    // drawing that has just changed.
                    return;
                }
        }
    }

private:
    TCadWindow* m_owner;
    Drag m_drag = Drag::None;
    QPointF m_last, m_grab, m_cursor{-1, -1}, m_snap;
    bool m_snapHit = false;
    QPolygonF m_snapPoints;
    // False means m_snapPoints must be rebuilt before use.
    bool m_snapsRead = false;
    QString m_vertexHandle;
    int m_vertexIndex = -1;
    bool m_fitOnResize = true;
    // Drawing units from top to bottom of the view, kept across resizes once a zoom has set it.
    double m_viewHeight = 0;
};

// Builds the widgets and wires them up. OK and Cancel stay hidden until Wait asks something, and
// the angle box is disabled until an instance is in focus.
TCadWindow::TCadWindow(TACad_Vedarii& driver) : QWidget(nullptr, Qt::Window), m_driver(driver)
{
    setObjectName(QStringLiteral("CadWindow"));
    setWindowTitle(QStringLiteral("Ведарій CAD"));
    // Closing only hides the window, since the object is owned through the unique_ptr returned by
    // the factory.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto* all = new QToolButton(this);
    all->setObjectName(QStringLiteral("ZoomAllBtn"));
    all->setText(QStringLiteral("Показати все"));
    tools->addWidget(all);
    m_polyline = new QToolButton(this);
    m_polyline->setObjectName(QStringLiteral("PolylineBtn"));
    m_polyline->setText(QStringLiteral("Полілінія"));
    m_polyline->setToolTip(QStringLiteral("Клацання ставлять вершини; клацання на першій вершині або подвійне "
                                          "клацання замикає контур, права кнопка забирає останню вершину"));
    m_polyline->setCheckable(true);
    tools->addWidget(m_polyline);
    m_erase = new QToolButton(this);
    m_erase->setObjectName(QStringLiteral("EraseBtn"));
    m_erase->setText(QStringLiteral("Стерти"));
    m_erase->setToolTip(QStringLiteral("Клацання на полілінії стирає її (крім заблокованих шарів)"));
    m_erase->setCheckable(true);
    tools->addWidget(m_erase);
    m_vertex = new QToolButton(this);
    m_vertex->setObjectName(QStringLiteral("VertexBtn"));
    m_vertex->setText(QStringLiteral("Вершини"));
    m_vertex->setToolTip(QStringLiteral("Вершину полілінії перетягують мишею (крім заблокованих шарів)"));
    m_vertex->setCheckable(true);
    tools->addWidget(m_vertex);
    tools->addSpacing(16);
    tools->addWidget(new QLabel(QStringLiteral("Кут повороту, °"), this));
    m_angle = new QDoubleSpinBox(this);
    m_angle->setObjectName(QStringLiteral("AngleSpin"));
    m_angle->setRange(-360, 360);
    m_angle->setDecimals(2);
    // The value is reported when typing ends, not at each digit; otherwise typing 45 would first
    // turn the instance to 4 degrees.
    m_angle->setKeyboardTracking(false);
    m_angle->setEnabled(false);
    tools->addWidget(m_angle);
    tools->addStretch();
    m_coords = new QLabel(this);
    m_coords->setObjectName(QStringLiteral("CoordsLabel"));
    // Room for long coordinates is reserved so that the tools do not shift as the numbers change.
    m_coords->setMinimumWidth(m_coords->fontMetrics().horizontalAdvance(QStringLiteral("X: -000 000 000  Y: -000 000 000")));
    tools->addWidget(m_coords);
    layout->addLayout(tools);
    m_view = new CadView(this);
    layout->addWidget(m_view, 1);
    auto* answer = new QHBoxLayout;
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("PromptLabel"));
    m_prompt->setWordWrap(true);
    answer->addWidget(m_prompt, 1);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkBtn"));
    m_cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    m_cancel->setObjectName(QStringLiteral("CancelBtn"));
    answer->addWidget(m_ok);
    answer->addWidget(m_cancel);
    layout->addLayout(answer);
    m_ok->hide();
    m_cancel->hide();

    connect(all, &QToolButton::clicked, this, [this] { m_view->fit(); });
    // At most one of the three tools is on. Switching one on unchecks the others, whose handlers
    // then run with on false and uncheck nothing further, so the calls do not go round in circles.
    // Turning this tool on or off also discards an unfinished outline.
    connect(m_polyline, &QToolButton::toggled, this, [this](bool on) {
        if (on) m_erase->setChecked(false);
        if (on) m_vertex->setChecked(false);
        m_view->m_vertices.clear();
        m_view->update();
    });
    connect(m_erase, &QToolButton::toggled, this, [this](bool on) {
        if (on) m_polyline->setChecked(false);
        if (on) m_vertex->setChecked(false);
    });
    connect(m_vertex, &QToolButton::toggled, this, [this](bool on) {
        if (on) m_polyline->setChecked(false);
        if (on) m_erase->setChecked(false);
    });
    connect(m_angle, &QDoubleSpinBox::valueChanged, this, &TCadWindow::AngleTyped);
    connect(m_ok, &QPushButton::clicked, this, [this] { Finish(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Finish(0); });
    resize(1000, 720);
}

TCadWindow::~TCadWindow()
{
    if (shownWindow() == this) shownWindow() = nullptr;
    // Ends a Wait still running, which then sees through its QPointer that the window is gone.
    if (m_loop) m_loop->exit(0);
}

TCadWindow* TCadWindow::Shown() { return shownWindow(); }

QWidget* TCadWindow::View() const { return m_view; }

QString TCadWindow::Prompt() const { return m_prompt->text(); }

// The pixel is relative to the view widget, not to the desktop. ToDrawing takes the same kind of
// pixel.
QPoint TCadWindow::ToScreen(const QPointF& point) const { return m_view->transform().map(point).toPoint(); }

QPointF TCadWindow::ToDrawing(const QPointF& pixel) const { return m_view->toDrawing(pixel); }

QPoint TCadWindow::TurnHandle() const { return m_view->turnHandle().toPoint(); }

// In drawing units: 720 pixels at scale 0.5 are 1440.
double TCadWindow::ViewHeight() const { return m_view->height() / m_view->m_scale; }

QPointF TCadWindow::ViewCentre() const { return m_view->m_centre; }

void TCadWindow::SetShown(bool shown)
{
    // Wait and Ask read this afterwards to decide whether the window stays visible once the
    // question is answered.
    m_shown = shown;
    if (shown) {
        shownWindow() = this;
        m_view->follow();
        FocusChanged();
        show();
        raise();
    } else {
        if (shownWindow() == this) shownWindow() = nullptr;
        hide();
    }
}

void TCadWindow::DrawingChanged()
{
    m_view->changed();
    FocusChanged();
}

void TCadWindow::FocusChanged()
{
    double rotation = 0;
    const bool focus = m_view->focusInstance(nullptr, nullptr, &rotation) >= 0;
    m_angle->setEnabled(focus);
    // Without the blocker setValue would call AngleTyped and turn the instance again, to the angle
    // rounded for display.
    const QSignalBlocker block(m_angle);
    // Brings the angle into -180 to 180, so 270 is shown as -90.
    m_angle->setValue(focus ? std::remainder(rotation * 180.0 / M_PI, 360.0) : 0.0);
}

void TCadWindow::AngleTyped(double degrees)
{
    if (m_view->focusInstance() < 0) return;
    m_driver.TurnBlockReference(m_driver.FocusInstance(), degrees * M_PI / 180.0);
    m_view->update();
}

void TCadWindow::ZoomTo(double x, double y, double height)
{
    m_view->zoomTo(x, y, height);
    FocusChanged();
}

// Shows the prompt and blocks in a nested event loop until Finish gives a result, then restores
// the earlier visibility. Callers read 1 as accepted; 0 stands for a refusal, closing or
// destruction of the window.
int TCadWindow::Wait(const QString& prompt, bool withOk)
{
    m_prompt->setText(prompt);
    m_ok->setVisible(withOk);
    m_cancel->setVisible(true);
    // While the user works here nothing else of the program takes input.
    const bool wasShown = isVisible();
    if (windowModality() != Qt::ApplicationModal) {
        // Qt applies a new modality only when a window is shown again, so a visible one has to be
        // hidden first.
        hide();
        setWindowModality(Qt::ApplicationModal);
    }
    shownWindow() = this;
    show();
    raise();
    activateWindow();
    // Events handled in the loop may destroy the window. The QPointer then turns null, and Wait
    // leaves with 0 before touching a member.
    QPointer<TCadWindow> self(this);
    QEventLoop loop;
    m_loop = &loop;
    const int result = loop.exec();
    if (!self) return 0;
    m_loop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    if (wasShown || m_shown) show();
    else if (shownWindow() == this) shownWindow() = nullptr;
    m_prompt->clear();
    m_ok->hide();
    m_cancel->hide();
    return result;
}

void TCadWindow::Finish(int result)
{
    // Does nothing when no question is pending, so closing the window or pressing Escape at other
    // times needs no check.
    if (m_loop) m_loop->exit(result);
}

// Marks the base point with a cross and a dashed line to the pointer while waiting. x and y are
// written only when a point was picked; on cancel the caller's values stay.
bool TCadWindow::PickPoint(const QString& prompt, double baseX, double baseY, double& x, double& y)
{
    m_view->follow();
    m_view->m_picking = true;
    m_view->m_base = QPointF(baseX, baseY);
    const int result = Wait(prompt, false);
    m_view->m_picking = false;
    m_view->update();
    if (result != 1) return false;
    x = m_view->m_picked.x();
    y = m_view->m_picked.y();
    return true;
}

bool TCadWindow::Ask(const QString& text)
{
    // Under a test the answerer speaks for the user, the window showing what he works on.
    if (core::messageAnswerer()) {
        const bool wasShown = isVisible();
        m_prompt->setText(text);
        shownWindow() = this;
        show();
        const bool ok = core::messageDlg(text, core::MsgKind::Confirmation, core::mbOKCancel) == core::mrOk;
        m_prompt->clear();
        if (!wasShown && !m_shown) hide();
        return ok;
    }
    return Wait(text, true) == 1;
}

void TCadWindow::closeEvent(QCloseEvent* event)
{
    // Closing the window answers what it asks with "Відмінити"; the driver keeps it.
    Finish(0);
    m_shown = false;
    if (shownWindow() == this) shownWindow() = nullptr;
    event->accept();
}

void TCadWindow::keyPressEvent(QKeyEvent* event)
{
    // The first Escape drops an unfinished outline and leaves a pending question open; with
    // nothing being drawn it cancels the question.
    if (event->key() == Qt::Key_Escape) {
        if (!m_view->m_vertices.isEmpty()) {
            m_view->m_vertices.clear();
            m_view->update();
        } else {
            Finish(0);
        }
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_view->m_vertices.size() >= 3) {
        m_view->closePolyline();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Asks in the CAD window when the driver is of the matching type and has one, and in an ordinary
// message box otherwise. Null for cad also leads to the message box. Any answer other than OK
// comes back as mrCancel.
int AskInCadWindow(TACad* cad, const QString& text)
{
    auto* driver = dynamic_cast<TACad_Vedarii*>(cad);
    if (auto* window = driver ? dynamic_cast<TCadWindow*>(driver->Window()) : nullptr)
        return window->Ask(text) ? core::mrOk : core::mrCancel;
    return core::messageDlg(text, core::MsgKind::Confirmation, core::mbOKCancel) == core::mrOk ? core::mrOk
                                                                                               : core::mrCancel;
}

void InstallCadWindow()
{
    // Ownership of each new window passes to whoever calls the factory, while the window keeps a
    // reference to the driver, which must therefore outlive it.
    SetCadWindowFactory([](TACad_Vedarii& driver) { return std::make_unique<TCadWindow>(driver); });
}

} // namespace cad
