#pragma once
// The element editor's edit objects: the outline of one element being drawn or changed over
// the plan view, with handles ("markers") the user drags. The base class runs the mouse
// state machine (hover, press, drag, drawing by presses, double click) and converts between
// view pixels and drawing units (y upwards); each kind of element says how a dragged handle
// changes its shape and what its measuring panel shows. The outline, handles and panel are
// painted on an overlay over the view, so the plan itself is never drawn over.
#include <QColor>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QGraphicsView;
class QPainter;
class QWidget;

namespace cad {

using TDrawPoint = std::array<double, 3>;
// Where a new marker lies: far outside any drawing.
constexpr TDrawPoint kUndefinedPoint{-1e20, 1e20, -1e20};
// A drawing rectangle: (x1, y1) and (x2, y2); normalised, the first is the top-left corner.
struct TDrawRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    TDrawRect Normalized() const;
};

// Element kinds (the entity kind codes of the drawing) and element codes (kind + 1).
enum TElementKind { ekLine = 2, ekCircle = 5, ekPolyline = 8, ekLwPolyline = 9, ekMText = 16, ekText = 18 };
int ElementCodeOfKind(int kind);
// -1 for a code outside 1..42.
int KindOfElementCode(int code);

class TcdEditCustomEntity;

// The lines of a measuring panel of a point list ("S =", "P =", "xy =", "dx =", "dy =" with
// their values, two decimals): with two points the area of their box, with more that of
// their ring; the length of the open line, of its last segment and that segment's sides.
// metresPerUnit turns drawing units into metres (and squared, their areas into square
// metres): the plan's units, whatever its drawing declares.
QList<QPair<QString, QString>> PolylineMeasures(const std::vector<TDrawPoint>& points, double metresPerUnit);

// One handle; 10 × 10 pixels. Kinds 0..7 sit on the corners and edge middles of the
// outline's pixel box (clockwise from the top-left), 8 in its centre, 10 on a vertex.
class TcdMarker {
public:
    static constexpr int kSize = 10;
    TcdMarker(TcdEditCustomEntity* entity, int kind) : Entity(entity), Kind(kind) {}
    TcdEditCustomEntity* Entity = nullptr;
    TDrawPoint Point = kUndefinedPoint;
    int Kind = 0;
    bool Hidden = false;
    // Drawn inverted: the pointer is over it, or it is the current one.
    bool Highlighted = false;
    // Its pixel enlarged by 5 on every side: left and top inside, right and bottom outside.
    QRect GetRect() const;
    QPoint GetPixel() const;
    int Cursor() const; // Qt::CursorShape
};

class TcdEditCustomEntity {
public:
    explicit TcdEditCustomEntity(QGraphicsView* navigator);
    virtual ~TcdEditCustomEntity();
    TcdEditCustomEntity(const TcdEditCustomEntity&) = delete;
    TcdEditCustomEntity& operator=(const TcdEditCustomEntity&) = delete;

    QGraphicsView* Control = nullptr;
    std::vector<std::unique_ptr<TcdMarker>> Markers;
    bool IsActive = false;
    bool PolylineMode = false;
    int MaxVertices = INT_MAX;
    std::vector<TDrawPoint> VertexList;
    bool Tracking = false;
    TcdMarker* CurrentMarker = nullptr;
    bool Dragging = false;
    bool StartPending = false;
    bool EndPending = false;
    TDrawPoint PressPoint{0, 0, 0};
    int DefaultMarkerKind = 4;
    std::function<void(TcdEditCustomEntity*)> OnFinish;
    bool DisposeOnPaint = false;
    // The snapping of a pointer's drawing point (none when empty).
    std::function<QPointF(const QPointF&)> Snap;
    // What a drawing unit measures, for the panel (a drawing in millimetres unless told).
    double MetresPerUnit = 0.001;

    // The view's mouse and paint messages while active (the caller has the overlay repaint).
    void Message(QEvent* event);
    // Runs what a press or release left pending (the paint step).
    virtual void Paint();

    virtual void Draw(QPainter& painter) = 0;
    virtual int MoveMarker(TcdMarker* marker, const QPoint& pixel) = 0;
    virtual QRect GetBoundsRect() const = 0;
    // The measuring panel's lines as label and value ("S =", "6,00"); none by default.
    virtual QList<QPair<QString, QString>> InfoLines() const { return {}; }

    virtual int MouseDown(TcdMarker* marker, const QPoint& pixel);
    virtual int MouseUp(TcdMarker* marker, const QPoint& pixel);
    virtual int MouseMove(TcdMarker* marker, const QPoint& pixel);
    virtual int DblClick(TcdMarker* marker);

    TcdMarker* AddMarker(int kind);
    TcdMarker* AddHiddenMarker(int kind);
    TcdMarker* AddVertex();
    bool RemoveMarker(TcdMarker* marker, bool removeFromList = true);
    void ClearVertices();
    TcdMarker* MarkerOfKind(int kind) const;
    int VertexCount() const;
    TcdMarker* VertexMarker(int index) const;
    int VertexIndexOf(const TcdMarker* marker) const;
    TDrawPoint MarkerPoint(int kind) const;
    TDrawPoint VertexPoint(int index) const;
    void SetActive(bool value);
    void Invalidate();
    void SetCurrentMarker(TcdMarker* marker);
    void SetCursor(int shape);
    TDrawPoint ClientToDrawing(const QPoint& pixel) const;
    QPoint DrawingToClient(const TDrawPoint& point) const;
    // The cursor the view shows now (Qt::CursorShape).
    int CurrentCursor() const { return m_cursor; }

    // The overlay paints the outline, the measuring panel and the markers.
    void PaintOverlay(QPainter& painter);

protected:
    void BeginTracking();
    void EndTracking();
    // Outline pens: dotted green, then solid blue over it.
    static void StrokeTwice(QPainter& painter, const std::function<void()>& draw);
    void DrawPanel(QPainter& painter, const QColor& colour) const;

private:
    QWidget* m_overlay = nullptr;
    int m_cursor = 0;
};

// Rectangles (and the boxes of texts): handles 8, 4, 6, 0, 2, 1, 5, 7, 3.
class TcdEditRectangle : public TcdEditCustomEntity {
public:
    explicit TcdEditRectangle(QGraphicsView* navigator);
    void Draw(QPainter& painter) override;
    int MoveMarker(TcdMarker* marker, const QPoint& pixel) override;
    QRect GetBoundsRect() const override;
    QList<QPair<QString, QString>> InfoLines() const override;
    // The rectangle from the markers (while a handle is dragged, from the fixed ones).
    TDrawRect GetRect() const;
    void SetRect(const TDrawRect& rect);
    // Places the handles of kinds 0..8 whose bit in keep is clear.
    void PlaceMarkers(const TDrawRect& rect, unsigned keep);
};

class TcdEditText : public TcdEditRectangle {
public:
    explicit TcdEditText(QGraphicsView* navigator);
    void Draw(QPainter& painter) override;
    QList<QPair<QString, QString>> InfoLines() const override { return {}; }
    int MouseUp(TcdMarker* marker, const QPoint& pixel) override;
    int DblClick(TcdMarker* marker) override;
    // Asks for the text; with finish set, a confirmed text applies the edit.
    virtual bool EditText(bool finish);
    void SetText(const QString& text);
    QString Text;
};

class TcdEditMText : public TcdEditText {
public:
    explicit TcdEditMText(QGraphicsView* navigator) : TcdEditText(navigator) {}
    void Draw(QPainter& painter) override;
    bool EditText(bool finish) override;
};

// Circles: hidden corner handles 4, 6, 0, 2; visible 8, 1, 5, 7, 3.
class TcdEditCircle : public TcdEditCustomEntity {
public:
    explicit TcdEditCircle(QGraphicsView* navigator);
    void Draw(QPainter& painter) override;
    int MoveMarker(TcdMarker* marker, const QPoint& pixel) override;
    QRect GetBoundsRect() const override;
    QList<QPair<QString, QString>> InfoLines() const override;
    TDrawRect GetRect() const;
    void SetRect(const TDrawRect& rect);
    void PlaceMarkers(const TDrawRect& rect, unsigned keep);
};

class TcdEditPolyline : public TcdEditCustomEntity {
public:
    explicit TcdEditPolyline(QGraphicsView* navigator);
    void Draw(QPainter& painter) override;
    int MoveMarker(TcdMarker* marker, const QPoint& pixel) override;
    QRect GetBoundsRect() const override;
    QList<QPair<QString, QString>> InfoLines() const override;
    // Raises VedError "Недостатньо точок N!" with fewer than two points.
    void SetVertices(const std::vector<TDrawPoint>& points);
    void GetVertices(std::vector<TDrawPoint>& points) const;
    QPoint GetVertexPixel(int index) const;
    TDrawRect GetExtents() const;
    void PlaceVertices(const std::vector<TDrawPoint>& points, unsigned keep);
};

class TcdEditLine : public TcdEditPolyline {
public:
    explicit TcdEditLine(QGraphicsView* navigator);
    void SetPoints(const TDrawPoint& a, const TDrawPoint& b);
};

// The text inputs of the edit objects; tests answer them. Single: caption, prompt, text in
// and out; multi-line likewise (at most 255 characters).
using TextInput = std::function<bool(const QString& caption, const QString& prompt, QString& text, bool multiLine)>;
void SetEditTextInput(TextInput input);

} // namespace cad
