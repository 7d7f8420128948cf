/*
 * Draws and reshapes one element (rectangle, text box, circle, polyline or line) over a graphics
 * view by means of markers. Message turns the view's mouse events into MouseDown, MouseMove,
 * MouseUp and DblClick; presses mostly just raise StartPending or EndPending, and Paint then
 * carries them out through BeginTracking and EndTracking. In between, MoveMarker places the
 * current marker and derives the others from it, and the shape is read back from the markers'
 * points. Those points are in drawing units with y upwards, converted in ClientToDrawing and
 * DrawingToClient. SetActive wipes them, so a shape has to be set after activation.
 */
#include "cad/editor/EditEntities.h"

#include "core/session/Messages.h"
#include "platform/Error.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cad {

namespace {

// A point counts as missing when either x or y is out of range; z is not looked at.
bool undefined(const TDrawPoint& p) { return std::abs(p[0]) >= 1e19 || std::abs(p[1]) >= 1e19; }

// Pixels of points that have none lie far outside the view, so nothing is shown of them.
constexpr int kNowhere = -1000000;

// Replaces the decimal point with a comma whatever the locale: 12.5 gives "12,50".
QString twoDecimals(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// Makes the keep masks of PlaceMarkers and PlaceVertices: bit(8) is 256, the centre marker. The
// kind must lie within 0..31, so PlaceMarkers checks the range before it calls this.
unsigned bit(int kind) { return 1u << unsigned(kind); }

TextInput& textInput()
{
    // Created on first use and shared by all edit objects. While it is empty, askText falls back
    // to the dialogs.
    static TextInput input;
    return input;
}

// The multi-line input: the caption, the prompt above a memo of at most 255 characters,
// "OK" and "Відмінити".
bool multiLineQuery(const QString& caption, const QString& prompt, QString& text)
{
    // On the stack, so the label, memo and buttons that the layout hands over to it are destroyed
    // with it on every return.
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(prompt);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* memo = new QPlainTextEdit(text);
    memo->setObjectName(QStringLiteral("Memo"));
    memo->selectAll();
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        const QString t = memo->toPlainText();
        if (t.size() <= 255) return;
        // setPlainText would emit textChanged again and re-enter this handler; the blocker keeps
        // the trimming to one pass.
        QSignalBlocker block(memo);
        memo->setPlainText(t.left(255));
        // Replacing the whole text puts the cursor at the start, so typing would go on in the
        // wrong place without this.
        memo->moveCursor(QTextCursor::End);
    });
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // On refusal the caller's text is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    // The handler above trims only after a change, so a longer text that came in and was accepted
    // untouched is cut here.
    text = memo->toPlainText().left(255);
    return true;
}

// An installed input function takes precedence over both dialogs and is told through multiLine
// which of them it stands in for.
bool askText(QString& text, bool multiLine)
{
    const QString caption = QStringLiteral("Текст"), prompt = QStringLiteral("Введіть текст");
    if (textInput()) return textInput()(caption, prompt, text, multiLine);
    if (multiLine) return multiLineQuery(caption, prompt, text);
    return core::queryDlg(caption, prompt, text);
}

// The overlay over the view that the edit object paints on; it lets the mouse through.
class EditOverlay : public QWidget {
public:
    EditOverlay(QWidget* parent, TcdEditCustomEntity* owner) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("ElementEditorOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
        // A child widget isn't resized with its parent, so the overlay watches the viewport's
        // resize events and takes over its size.
        parent->installEventFilter(this);
        // Shown even while the owner is idle; PaintOverlay draws nothing until the owner is
        // active.
        show();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // False lets the viewport handle the event as usual, including the resize itself.
        return false;
    }

protected:
    // The view scrolls its viewport's children with the plan; the overlay stays over all of it.
    void moveEvent(QMoveEvent*) override
    {
        // move() raises another move event, but that one finds the position at 0, 0 and goes no
        // further.
        if (pos() != QPoint(0, 0)) move(0, 0);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_owner->PaintOverlay(p);
    }

private:
    TcdEditCustomEntity* m_owner;
};

} // namespace

// Applies to all edit objects from the next question on; an empty function brings the dialogs
// back.
void SetEditTextInput(TextInput input) { textInput() = std::move(input); }

// Orders the sides so that x1 is left, x2 right, y1 top and y2 bottom. As y grows upwards, y1 is
// the larger one: {5, 1, 2, 8} becomes {2, 8, 5, 1}.
TDrawRect TDrawRect::Normalized() const
{
    TDrawRect r = *this;
    if (r.x1 > r.x2) std::swap(r.x1, r.x2);
    if (r.y1 < r.y2) std::swap(r.y1, r.y2);
    return r;
}

// Codes are kinds shifted by one, 0..41 to 1..42, which leaves code 0 for a kind out of range; the
// reverse gives -1 for a code out of range.
int ElementCodeOfKind(int kind) { return kind >= 0 && kind <= 41 ? kind + 1 : 0; }
int KindOfElementCode(int code) { return code >= 1 && code <= 42 ? code - 1 : -1; }

// --- markers ---

QPoint TcdMarker::GetPixel() const { return Entity ? Entity->DrawingToClient(Point) : QPoint(kNowhere, kNowhere); }

// The marker's square in pixels, used both for painting and for finding the marker under the
// pointer. Its size doesn't change with the zoom, as only the centre is converted from drawing
// units.
QRect TcdMarker::GetRect() const
{
    if (!Entity) return QRect();
    const QPoint p = GetPixel();
    // Left and top inclusive, right and bottom exclusive: x - 5 .. x + 4.
    return QRect(p.x() - kSize / 2, p.y() - kSize / 2, kSize, kSize);
}

// Kinds 0 to 7 run clockwise from the top left corner, so opposite handles differ by 4 and share a
// cursor; 8 is the centre, and vertices (10) fall to the default.
int TcdMarker::Cursor() const
{
    switch (Kind) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeHorCursor;
    case 8: return Qt::SizeAllCursor;
    default: return Qt::CrossCursor;
    }
}

// --- the base ---

TcdEditCustomEntity::TcdEditCustomEntity(QGraphicsView* navigator) : Control(navigator)
{
    // Without a view there is no overlay, which is why m_overlay is tested before each use.
    if (Control) m_overlay = new EditOverlay(Control->viewport(), this);
}

TcdEditCustomEntity::~TcdEditCustomEntity() { delete m_overlay; }

// The list owns the marker. The returned pointer stays valid while the list grows, since the list
// moves only its owning pointers, and ends when the marker is removed.
TcdMarker* TcdEditCustomEntity::AddMarker(int kind)
{
    Markers.push_back(std::make_unique<TcdMarker>(this, kind));
    return Markers.back().get();
}

TcdMarker* TcdEditCustomEntity::AddHiddenMarker(int kind)
{
    TcdMarker* m = AddMarker(kind);
    m->Hidden = true;
    return m;
}

// Drops CurrentMarker first if it is the one removed, so it can't dangle. With removeFromList
// false the marker stays in the list and is merely no longer current. Returns false if it isn't in
// the list.
bool TcdEditCustomEntity::RemoveMarker(TcdMarker* marker, bool removeFromList)
{
    const auto it = std::find_if(Markers.begin(), Markers.end(), [marker](const auto& m) { return m.get() == marker; });
    if (it == Markers.end()) return false;
    if (CurrentMarker == marker) CurrentMarker = nullptr;
    if (removeFromList) Markers.erase(it);
    return true;
}

void TcdEditCustomEntity::ClearVertices()
{
    // Backwards, because each removal shifts the later markers down; going forwards would skip the
    // one after every removed vertex. A current vertex leaves CurrentMarker null, so the callers
    // choose a new one afterwards.
    for (size_t i = Markers.size(); i-- > 0;)
        if (Markers[i]->Kind == 10) RemoveMarker(Markers[i].get());
}

TcdMarker* TcdEditCustomEntity::MarkerOfKind(int kind) const
{
    // Vertices all share kind 10, so the kind alone can't tell which is meant; VertexMarker finds
    // them by index.
    if (kind == 10) return nullptr;
    for (const auto& m : Markers)
        if (m->Kind == kind) return m.get();
    return nullptr;
}

int TcdEditCustomEntity::VertexCount() const
{
    return int(std::count_if(Markers.begin(), Markers.end(), [](const auto& m) { return m->Kind == 10; }));
}

TcdMarker* TcdEditCustomEntity::VertexMarker(int index) const
{
    int n = 0;
    // n is advanced for vertices only, since the kind is tested first. In a list of kinds 8, 10,
    // 10, index 1 is the third marker.
    for (const auto& m : Markers)
        if (m->Kind == 10 && n++ == index) return m.get();
    return nullptr;
}

// The inverse of VertexMarker: counts the vertices before the marker, and gives -1 for a null
// pointer or a marker that isn't a vertex.
int TcdEditCustomEntity::VertexIndexOf(const TcdMarker* marker) const
{
    int n = 0;
    for (const auto& m : Markers) {
        if (m->Kind != 10) continue;
        if (m.get() == marker) return n;
        ++n;
    }
    return -1;
}

TDrawPoint TcdEditCustomEntity::MarkerPoint(int kind) const
{
    const TcdMarker* m = MarkerOfKind(kind);
    return m ? m->Point : kUndefinedPoint;
}

TDrawPoint TcdEditCustomEntity::VertexPoint(int index) const
{
    const TcdMarker* m = VertexMarker(index);
    return m ? m->Point : kUndefinedPoint;
}

// Called while the last vertex follows the pointer: that vertex stays where it is and a new one,
// starting at the same point, becomes current and follows on.
TcdMarker* TcdEditCustomEntity::AddVertex()
{
    const int count = VertexCount();
    // Two presses at one place add no segment of no length.
    if (CurrentMarker && count > 1 && CurrentMarker->GetPixel() == VertexMarker(count - 2)->GetPixel()) return nullptr;
    // Looked up before AddMarker, as the new marker would itself be the last vertex afterwards.
    TcdMarker* previous = count > 0 ? VertexMarker(count - 1) : nullptr;
    TcdMarker* m = AddMarker(10);
    CurrentMarker = m;
    if (previous) m->Point = previous->Point;
    return m;
}

void TcdEditCustomEntity::SetActive(bool value)
{
    // Setting the same state again returns here and so keeps the shape; only a real change wipes
    // the points.
    if (value == IsActive) return;
    if (!value && Tracking) {
        Tracking = false;
        Invalidate();
    }
    for (auto& m : Markers) m->Point = kUndefinedPoint;
    IsActive = value;
    if (m_overlay) {
        m_overlay->setVisible(value);
        m_overlay->update();
    }
}

void TcdEditCustomEntity::Invalidate()
{
    if (m_overlay) m_overlay->update();
}

// Highlights the new marker but leaves the old one's highlight alone; the next mouse move in
// Message works out all highlights afresh.
void TcdEditCustomEntity::SetCurrentMarker(TcdMarker* marker)
{
    if (marker != CurrentMarker) {
        CurrentMarker = marker;
        if (marker) marker->Highlighted = true;
    }
    if (CurrentMarker) SetCursor(CurrentMarker->Cursor());
}

void TcdEditCustomEntity::SetCursor(int shape)
{
    m_cursor = shape;
    if (Control) Control->viewport()->setCursor(Qt::CursorShape(shape));
}

TDrawPoint TcdEditCustomEntity::ClientToDrawing(const QPoint& pixel) const
{
    // Without a view a pixel counts as one unit with y turned: (10, 20) becomes (10, -20).
    if (!Control) return {double(pixel.x()), double(-pixel.y()), 0};
    const QPointF s = Control->mapToScene(pixel);
    // The scene's y runs downwards. It is turned before snapping, so Snap receives and returns
    // drawing coordinates.
    QPointF p(s.x(), -s.y());
    if (Snap) p = Snap(p);
    return {p.x(), p.y(), 0};
}

QPoint TcdEditCustomEntity::DrawingToClient(const TDrawPoint& point) const
{
    if (undefined(point) || !Control) return QPoint(kNowhere, kNowhere);
    return Control->mapFromScene(QPointF(point[0], -point[1]));
}

void TcdEditCustomEntity::Message(QEvent* event)
{
    if (!IsActive) return;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint p = m->position().toPoint();
        bool hovering = false;
        for (auto& marker : Markers) {
            const bool inside = marker->GetRect().contains(p);
            marker->Highlighted = inside;
            hovering = hovering || inside;
        }
        // With the right or middle button held, the cursor shows panning rather than the marker's
        // shape, unless a marker is being tracked.
        const bool panButton = m->buttons() & (Qt::RightButton | Qt::MiddleButton);
        if ((Tracking || hovering) && !panButton && CurrentMarker) SetCursor(CurrentMarker->Cursor());
        if (!Tracking) {
            if (panButton)
                SetCursor(Qt::OpenHandCursor);
            else if (!hovering)
                SetCursor(Qt::CrossCursor);
        }
        // Comes before a new marker is picked below: it may start a pending press, and that must
        // work on the marker that was current when the button went down. Starting sets Tracking,
        // which then keeps the pick from happening.
        MouseMove(CurrentMarker, p);
        // The markers' own entries: the one under the pointer becomes current while idle.
        if (!Tracking)
            for (auto& marker : Markers)
                if (marker->GetRect().contains(p)) {
                    // The first match in list order wins where markers overlap, so the order in
                    // which the constructors add markers sets their priority.
                    SetCurrentMarker(marker.get());
                    break;
                }
        Invalidate();
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            MouseDown(CurrentMarker, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            MouseUp(CurrentMarker, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) DblClick(CurrentMarker);
        break;
    default: break;
    }
}

// A press only records what is to happen. While tracking it adds a vertex or, if no more may be
// added, asks for the end; while idle it asks for a start at this point.
int TcdEditCustomEntity::MouseDown(TcdMarker* marker, const QPoint& pixel)
{
    if (Tracking) {
        // A polyline that has reached MaxVertices falls through to the end: with a limit of 2, the
        // second press finishes the line.
        if (PolylineMode && VertexCount() < MaxVertices) {
            AddVertex();
            Invalidate();
            return 0;
        }
        EndPending = true;
        StartPending = false;
    } else {
        // Kept in drawing units, so the start still lies at the right place if the view scrolls
        // before Paint runs.
        PressPoint = ClientToDrawing(pixel);
        StartPending = true;
        CurrentMarker = marker;
    }
    Invalidate();
    return 0;
}

// Moves CurrentMarker rather than the marker passed in. While idle, a move after a press is what
// starts the tracking.
int TcdEditCustomEntity::MouseMove(TcdMarker*, const QPoint& pixel)
{
    if (!Tracking) {
        if (StartPending) Paint();
        return 0;
    }
    MoveMarker(CurrentMarker, pixel);
    Invalidate();
    return 0;
}

int TcdEditCustomEntity::MouseUp(TcdMarker*, const QPoint&)
{
    // Dragging is set only when a press caught an existing marker, and then the release ends the
    // move. A new shape goes on following the pointer after the release and ends with another
    // press.
    if (!Dragging) return 0;
    EndPending = true;
    Invalidate();
    Paint();
    return 0;
}

// The first press of the double click has already added a vertex, so the last one is surplus. With
// A fixed and B following, that press fixes B and adds C; here C goes and A, B remain.
int TcdEditCustomEntity::DblClick(TcdMarker*)
{
    if (!PolylineMode || !Tracking || VertexCount() <= 1) return 0;
    EndPending = true;
    StartPending = false;
    const int n = VertexCount();
    TcdMarker* last = VertexMarker(n - 1);
    // Set before the removal, since RemoveMarker would otherwise clear the current marker and
    // leave EndTracking nothing to settle.
    CurrentMarker = VertexMarker(n - 2);
    RemoveMarker(last);
    Invalidate();
    return 0;
}

// Carries out one pending request per call, a start before an end.
void TcdEditCustomEntity::Paint()
{
    if (StartPending)
        BeginTracking();
    else if (EndPending)
        EndTracking();
    Invalidate();
}

// Decides what a press means: on the current marker it drags that marker, anywhere else it first
// offers the finished shape to OnFinish and then begins a new one at PressPoint.
void TcdEditCustomEntity::BeginTracking()
{
    StartPending = false;
    const QPoint p = DrawingToClient(PressPoint);
    const bool onMarker = CurrentMarker && CurrentMarker->GetRect().contains(p);
    if (!onMarker && OnFinish) {
        OnFinish(this);
        // The handler may have switched this object off, which wiped its points; going on would
        // begin a shape in an inactive editor.
        if (!IsActive) return;
    }
    if (CurrentMarker) {
        if (!CurrentMarker->GetRect().contains(p)) {
            // A new shape begins here.
            if (PolylineMode) {
                // Starts again with two vertices at the press: the first stays there, the second
                // becomes current and follows the pointer.
                ClearVertices();
                TcdMarker* first = AddVertex();
                if (first) first->Point = PressPoint;
                AddVertex();
            } else {
                // All markers on one point make a shape of no size, which then grows as the
                // default marker is pulled away from it.
                for (auto& m : Markers) m->Point = PressPoint;
                CurrentMarker = MarkerOfKind(DefaultMarkerKind);
            }
            Dragging = false;
        } else {
            Dragging = true;
        }
    }
    if (!CurrentMarker) return;
    // Puts the marker exactly at the press, which may be some pixels off its middle. A polyline's
    // centre moves by the distance from this point, so it doesn't jump when it is caught.
    CurrentMarker->Point = PressPoint;
    // Set before MoveMarker, because GetRect reads the dragged marker's sides only while Tracking
    // is on.
    Tracking = true;
    MoveMarker(CurrentMarker, p);
    Invalidate();
}

void TcdEditCustomEntity::EndTracking()
{
    EndPending = Tracking = Dragging = false;
    // Uses the marker's own pixel, so the shape stays where the last move left it, wherever the
    // pointer is now. For a dragged polyline vertex this also brings the centre up to date, as
    // PlaceVertices reckons it before it writes the points.
    if (CurrentMarker) MoveMarker(CurrentMarker, CurrentMarker->GetPixel());
    Invalidate();
}

// Runs draw once with each pen, so draw must give the same result twice and leave pen and brush
// alone.
void TcdEditCustomEntity::StrokeTwice(QPainter& painter, const std::function<void()>& draw)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 128, 0), 1, Qt::DotLine));
    draw();
    painter.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
    draw();
}

// Lists the measures in the top left corner, one row per line; a shape with no lines to show gets
// no panel.
void TcdEditCustomEntity::DrawPanel(QPainter& painter, const QColor& colour) const
{
    const auto lines = InfoLines();
    if (lines.isEmpty()) return;
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    painter.setPen(QPen(QColor(0, 0, 255)));
    painter.setBrush(colour);
    painter.drawRect(QRect(0, 0, 80, int(lines.size()) * h + 4));
    painter.setPen(Qt::black);
    for (int k = 0; k < lines.size(); ++k) {
        painter.drawText(2, 2 + k * h + fm.ascent(), lines[k].first);
        // Values are right-aligned within the 80 pixels: one 30 wide starts at 80 - 30 - 4 = 46. A
        // long value starts no further left than the caption's space and runs out past the right
        // edge instead.
        const int x = std::max(80 - fm.horizontalAdvance(lines[k].second) - 4, fm.horizontalAdvance(QStringLiteral(" S = ")));
        painter.drawText(x, 2 + k * h + fm.ascent(), lines[k].second);
    }
}

void TcdEditCustomEntity::PaintOverlay(QPainter& painter)
{
    if (!IsActive) return;
    painter.save();
    Draw(painter);
    painter.restore();
    if (Tracking) return; // handles show once the shape stands still
    for (const auto& m : Markers) {
        if (m->Hidden || undefined(m->Point)) continue;
        // An outline with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, so the size is cut by one to fill just the area that reacts to the pointer.
        const QRect r = m->GetRect().adjusted(0, 0, -1, -1);
        const bool inverted = m->Highlighted || m.get() == CurrentMarker;
        painter.setPen(inverted ? QColor(0, 0, 255) : QColor(255, 255, 0));
        painter.setBrush(inverted ? QColor(255, 255, 0) : QColor(0, 0, 255));
        if (m->Kind == 10)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    }
}

// --- rectangles ---

TcdEditRectangle::TcdEditRectangle(QGraphicsView* navigator) : TcdEditCustomEntity(navigator)
{
    // The centre comes first and the corners before the sides, so on a tiny rectangle the pointer
    // catches the centre, then a corner.
    for (int k : {8, 4, 6, 0, 2, 1, 5, 7, 3}) AddMarker(k);
    DefaultMarkerKind = 4;
    CurrentMarker = MarkerOfKind(4);
}

TDrawRect TcdEditRectangle::GetRect() const
{
    const auto p = [this](int k) { return MarkerPoint(k); };
    TDrawRect r;
    // During a drag the moved marker disagrees with the others until PlaceMarkers runs. Each case
    // takes from it only the sides it controls and the rest from markers it doesn't affect: marker
    // 1 gives just the top, while 6 and 4 give left, right and bottom.
    const int dragged = Tracking && CurrentMarker ? CurrentMarker->Kind : -1;
    switch (dragged) {
    case 1: r = {p(6)[0], p(1)[1], p(4)[0], p(6)[1]}; break;
    case 2:
    case 6: r = {p(6)[0], p(2)[1], p(2)[0], p(6)[1]}; break;
    case 3: r = {p(0)[0], p(0)[1], p(3)[0], p(6)[1]}; break;
    case 5: r = {p(0)[0], p(0)[1], p(2)[0], p(5)[1]}; break;
    case 7: r = {p(7)[0], p(2)[1], p(2)[0], p(4)[1]}; break;
    default: r = {p(0)[0], p(0)[1], p(4)[0], p(4)[1]}; break;
    }
    return r.Normalized();
}

// Puts each marker at its place on the rectangle, except those whose bit is in keep. For {0, 10,
// 20, 0} the centre goes to (10, 5) and marker 3, the right side, to (20, 5).
void TcdEditRectangle::PlaceMarkers(const TDrawRect& rect, unsigned keep)
{
    const TDrawRect r = rect.Normalized();
    const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const TDrawPoint places[9] = {{r.x1, r.y1, 0}, {cx, r.y1, 0}, {r.x2, r.y1, 0}, {r.x2, cy, 0}, {r.x2, r.y2, 0},
                                  {cx, r.y2, 0},   {r.x1, r.y2, 0}, {r.x1, cy, 0}, {cx, cy, 0}};
    for (auto& m : Markers)
        if (m->Kind >= 0 && m->Kind <= 8 && !(keep & bit(m->Kind))) m->Point = places[m->Kind];
}

void TcdEditRectangle::SetRect(const TDrawRect& rect)
{
    PlaceMarkers(rect, 0);
    Invalidate();
}

// Pulls one handle and rebuilds the rectangle from the side or corner opposite, which stays fixed.
// A handle pulled past it turns into its mirror image, so the sides never cross.
int TcdEditRectangle::MoveMarker(TcdMarker* marker, const QPoint& pixel)
{
    if (!marker) return 0;
    const TDrawPoint q = ClientToDrawing(pixel);
    TDrawRect r = GetRect();
    int handle = marker->Kind;
    TDrawPoint placed = q;
    switch (handle) {
    case 0:
    case 2:
    case 4:
    case 6: {
        const bool left = handle == 0 || handle == 6, top = handle == 0 || handle == 2;
        // The fixed corner. Pulling 4 away from a fixed (0, 10) to (-5, 3) passes it in x only:
        // the handle becomes 6 and the rectangle {-5, 10, 0, 3}, whose bottom left corner is the
        // pointer.
        const double fx = left ? r.x2 : r.x1, fy = top ? r.y2 : r.y1;
        const bool passX = left ? q[0] > fx : q[0] < fx;
        const bool passY = top ? q[1] < fy : q[1] > fy;
        static const int mirrorX[9] = {2, 1, 0, 3, 6, 5, 4, 7, 8};
        static const int mirrorY[9] = {6, 1, 4, 3, 2, 5, 0, 7, 8};
        if (passX) handle = mirrorX[handle];
        if (passY) handle = mirrorY[handle];
        r = TDrawRect{fx, fy, q[0], q[1]}.Normalized();
        break;
    }
    case 1:
    case 5: {
        const double fixed = handle == 1 ? r.y2 : r.y1;
        if (handle == 1 ? q[1] < fixed : q[1] > fixed) handle = handle == 1 ? 5 : 1;
        r = TDrawRect{r.x1, fixed, r.x2, q[1]}.Normalized();
        // A side handle follows the pointer across its side only; along it, it stays in the
        // middle.
        placed = {(r.x1 + r.x2) / 2, q[1], 0};
        break;
    }
    case 3:
    case 7: {
        const double fixed = handle == 3 ? r.x1 : r.x2;
        if (handle == 3 ? q[0] < fixed : q[0] > fixed) handle = handle == 3 ? 7 : 3;
        r = TDrawRect{fixed, r.y1, q[0], r.y2}.Normalized();
        placed = {q[0], (r.y1 + r.y2) / 2, 0};
        break;
    }
    case 8: {
        // The centre keeps the size: 20 by 10 units moved to (50, 50) gives {40, 55, 60, 45}.
        const double w = r.x2 - r.x1, h = r.y1 - r.y2;
        r = {q[0] - w / 2, q[1] + h / 2, q[0] + w / 2, q[1] - h / 2};
        break;
    }
    default: return 0;
    }
    TcdMarker* now = MarkerOfKind(handle);
    if (now) now->Point = placed;
    PlaceMarkers(r, now ? bit(handle) : 0);
    // The handle has changed, so the mirror marker takes over the drag; with the old one still
    // current, the next move would hold the wrong side fixed.
    if (now && now != marker) SetCurrentMarker(now);
    return 0;
}

QRect TcdEditRectangle::GetBoundsRect() const
{
    QRect bounds;
    bool first = true;
    for (const auto& m : Markers) {
        if (undefined(m->Point)) continue;
        const QPoint p = m->GetPixel();
        // QRect(p, p) is a single pixel, so the union includes the outermost marker pixels: 10 to
        // 30 is 21 wide.
        bounds = first ? QRect(p, p) : bounds.united(QRect(p, p));
        first = false;
    }
    return bounds.normalized();
}

void TcdEditRectangle::Draw(QPainter& painter)
{
    const QRect b = GetBoundsRect();
    if (b.isNull() && undefined(MarkerPoint(0))) return;
    // The one-pixel pen draws its right and bottom lines one past the rectangle, so taking one off
    // puts them on the markers' pixels.
    StrokeTwice(painter, [&] { painter.drawRect(QRect(b.topLeft(), b.bottomRight() - QPoint(1, 1)).normalized()); });
    DrawPanel(painter, Qt::white);
}

QList<QPair<QString, QString>> TcdEditRectangle::InfoLines() const
{
    if (undefined(MarkerPoint(0))) return {};
    const TDrawRect r = GetRect();
    const double w = std::abs(r.x2 - r.x1), h = std::abs(r.y1 - r.y2);
    const double m = MetresPerUnit;
    // Area takes the scale twice and lengths once: 2000 by 1000 units at 0.001 m give S = 2,00 and
    // P = 6,00.
    return {{QStringLiteral("S ="), twoDecimals((r.x2 - r.x1) * (r.y1 - r.y2) * m * m)},
            {QStringLiteral("P ="), twoDecimals((2 * w + 2 * h) * m)},
            {QStringLiteral("dx ="), twoDecimals(w * m)},
            {QStringLiteral("dy ="), twoDecimals(h * m)}};
}

// --- texts ---

TcdEditText::TcdEditText(QGraphicsView* navigator) : TcdEditRectangle(navigator) {}

void TcdEditText::SetText(const QString& text)
{
    Text = text;
    Invalidate();
}

void TcdEditText::Draw(QPainter& painter)
{
    if (undefined(MarkerPoint(0))) return;
    const QRect b = GetBoundsRect();
    StrokeTwice(painter, [&] { painter.drawRect(b); });
    if (Text.isEmpty()) return;
    // The cross marks a box that has text. It is inset by a tenth of the shorter side, 5 pixels
    // for 200 by 50.
    const int a = std::min(b.width(), b.height()) / 10;
    StrokeTwice(painter, [&] {
        painter.drawLine(b.left() + a, b.top() + a, b.right() - a, b.bottom() - a);
        painter.drawLine(b.left() + a, b.bottom() - a, b.right() - a, b.top() + a);
    });
}

void TcdEditMText::Draw(QPainter& painter)
{
    if (undefined(MarkerPoint(0))) return;
    const QRect b = GetBoundsRect();
    StrokeTwice(painter, [&] { painter.drawRect(b); });
    if (Text.isEmpty()) return;
    // Two level lines, a third of the height from the top and from the bottom, mark a text of
    // several lines.
    const int a = b.height() / 3;
    StrokeTwice(painter, [&] {
        painter.drawLine(b.left() + 5, b.top() + a, b.right() - 5, b.top() + a);
        painter.drawLine(b.left() + 5, b.bottom() - a, b.right() - 5, b.bottom() - a);
    });
}

// Returns false and keeps the old text if the question is declined; finish then has no effect.
bool TcdEditText::EditText(bool finish)
{
    QString text = Text;
    if (!askText(text, false)) return false;
    Text = text;
    if (finish) {
        // A press that no handle contains: an idle edit is applied, a tracking one ends, at the
        // paint step after the message that asked for the text.
        MouseDown(CurrentMarker, QPoint(-1, -1));
    }
    return true;
}

// The same steps as for a single-line text, but asking with the multi-line input.
bool TcdEditMText::EditText(bool finish)
{
    QString text = Text;
    if (!askText(text, true)) return false;
    Text = text;
    if (finish) MouseDown(CurrentMarker, QPoint(-1, -1));
    return true;
}

int TcdEditText::MouseUp(TcdMarker* marker, const QPoint& pixel)
{
    // All four flags are clear once Paint has carried out the press that ended the shape, so the
    // text is asked for on that release and not in the middle of a drag.
    if (!Tracking && !StartPending && !EndPending && !Dragging) {
        // A first text also finishes the edit; a change to an existing one leaves it open for
        // further moves.
        EditText(Text.isEmpty());
        if (!IsActive) return 0; // applied
    }
    return TcdEditRectangle::MouseUp(marker, pixel);
}

int TcdEditText::DblClick(TcdMarker*)
{
    EditText(true);
    return 0;
}

// --- circles ---

TcdEditCircle::TcdEditCircle(QGraphicsView* navigator) : TcdEditCustomEntity(navigator)
{
    // The hidden corners carry the square around the circle, which GetRect and GetBoundsRect read.
    // Hidden keeps them from being painted, but Message still finds them under the pointer.
    for (int k : {4, 6, 0, 2}) AddHiddenMarker(k);
    for (int k : {8, 1, 5, 7, 3}) AddMarker(k);
    DefaultMarkerKind = 3;
    CurrentMarker = MarkerOfKind(3);
}

TDrawRect TcdEditCircle::GetRect() const
{
    const auto p = [this](int k) { return MarkerPoint(k); };
    TDrawRect r;
    // The same choice of sides as in the rectangle. MoveMarker needs the result only for moving
    // the centre, since any other marker sets the size by its distance from the centre.
    const int dragged = Tracking && CurrentMarker ? CurrentMarker->Kind : -1;
    switch (dragged) {
    case 1: r = {p(6)[0], p(1)[1], p(4)[0], p(6)[1]}; break;
    case 2:
    case 6: r = {p(6)[0], p(2)[1], p(2)[0], p(6)[1]}; break;
    case 3: r = {p(0)[0], p(0)[1], p(3)[0], p(6)[1]}; break;
    case 5: r = {p(0)[0], p(0)[1], p(2)[0], p(5)[1]}; break;
    case 7: r = {p(7)[0], p(2)[1], p(2)[0], p(4)[1]}; break;
    default: r = {p(0)[0], p(0)[1], p(4)[0], p(4)[1]}; break;
    }
    return r.Normalized();
}

// The hidden corners are placed too; without them the square around the circle would be lost.
void TcdEditCircle::PlaceMarkers(const TDrawRect& rect, unsigned keep)
{
    const TDrawRect r = rect.Normalized();
    const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
    const TDrawPoint places[9] = {{r.x1, r.y1, 0}, {cx, r.y1, 0}, {r.x2, r.y1, 0}, {r.x2, cy, 0}, {r.x2, r.y2, 0},
                                  {cx, r.y2, 0},   {r.x1, r.y2, 0}, {r.x1, cy, 0}, {cx, cy, 0}};
    for (auto& m : Markers)
        if (m->Kind >= 0 && m->Kind <= 8 && !(keep & bit(m->Kind))) m->Point = places[m->Kind];
}

void TcdEditCircle::SetRect(const TDrawRect& rect)
{
    PlaceMarkers(rect, 0);
    Invalidate();
}

// A new circle starts with all its markers at the press, so the press becomes the centre and the
// pull sets the radius.
int TcdEditCircle::MoveMarker(TcdMarker* marker, const QPoint& pixel)
{
    if (!marker) return 0;
    const TDrawPoint q = ClientToDrawing(pixel);
    TDrawRect r = GetRect();
    TcdMarker* centre = MarkerOfKind(8);
    if (!centre) return 0;
    if (marker->Kind == 8) {
        const double w = r.x2 - r.x1, h = r.y1 - r.y2;
        r = {q[0] - w / 2, q[1] + h / 2, q[0] + w / 2, q[1] - h / 2};
        centre->Point = q;
    } else {
        const double cx = centre->Point[0], cy = centre->Point[1];
        // Whole drawing units, halves to the even neighbour.
        const double radius = std::nearbyint(std::hypot(q[0] - cx, q[1] - cy));
        // With the centre at (10, 10) and the pointer at (13, 14) the radius is 5 and the square
        // {5, 15, 15, 5}. Distance has no sign, so no handle changes over when the pointer crosses
        // the centre.
        r = {cx - radius, cy + radius, cx + radius, cy - radius};
    }
    // The centre keeps its exact point. The pulled marker goes to its own place on the circle, not
    // to the pointer.
    PlaceMarkers(r, bit(8));
    return 0;
}

QRect TcdEditCircle::GetBoundsRect() const
{
    QRect bounds;
    bool first = true;
    // Takes in the hidden corners, so the result is the full square that the ellipse is drawn
    // into.
    for (const auto& m : Markers) {
        if (undefined(m->Point)) continue;
        const QPoint p = m->GetPixel();
        bounds = first ? QRect(p, p) : bounds.united(QRect(p, p));
        first = false;
    }
    return bounds.normalized();
}

void TcdEditCircle::Draw(QPainter& painter)
{
    if (undefined(MarkerPoint(8))) return;
    const QRect b = GetBoundsRect();
    StrokeTwice(painter, [&] { painter.drawEllipse(b); });
    DrawPanel(painter, Qt::white);
}

QList<QPair<QString, QString>> TcdEditCircle::InfoLines() const
{
    if (undefined(MarkerPoint(8))) return {};
    const TDrawRect r = GetRect();
    // Half the width is the radius in metres: 2 gives S = 12,57.
    const double radius = (r.x2 - r.x1) / 2 * MetresPerUnit;
    return {{QStringLiteral("S ="), twoDecimals(radius * radius * M_PI)},
            {QStringLiteral("R ="), twoDecimals(std::abs(radius))}};
}

// --- polylines and lines ---

TcdEditPolyline::TcdEditPolyline(QGraphicsView* navigator) : TcdEditCustomEntity(navigator)
{
    // Stands for no shape yet: Draw and InfoLines show nothing while the first vertex is here. It
    // is too small a number for undefined() to recognise.
    const TDrawPoint far{-2147483647.0, -2147483647.0, 0};
    AddMarker(10)->Point = far;
    TcdMarker* second = AddMarker(10);
    second->Point = far;
    AddMarker(8)->Point = far;
    PolylineMode = true;
    DefaultMarkerKind = 10;
    // Some marker has to be current from the start, because BeginTracking begins nothing without
    // one.
    CurrentMarker = second;
}

// The order in the list is the order along the line, so an index here matches VertexIndexOf.
void TcdEditPolyline::GetVertices(std::vector<TDrawPoint>& points) const
{
    points.clear();
    for (const auto& m : Markers)
        if (m->Kind == 10) points.push_back(m->Point);
}

QPoint TcdEditPolyline::GetVertexPixel(int index) const
{
    const TcdMarker* m = VertexMarker(index);
    return m ? m->GetPixel() : QPoint(kNowhere, kNowhere);
}

TDrawRect TcdEditPolyline::GetExtents() const
{
    // Starts inside out, so the first vertex replaces all four sides. With no vertex at all a
    // default rectangle is returned.
    TDrawRect r{1e20, -1e20, -1e20, 1e20};
    bool any = false;
    for (const auto& m : Markers) {
        if (m->Kind != 10) continue;
        any = true;
        r.x1 = std::min(r.x1, m->Point[0]);
        r.x2 = std::max(r.x2, m->Point[0]);
        r.y1 = std::max(r.y1, m->Point[1]);
        r.y2 = std::min(r.y2, m->Point[1]);
    }
    return any ? r.Normalized() : TDrawRect{};
}

// Writes points into the existing vertices by index; it neither adds nor removes any, and vertices
// beyond the end of points stay put. Of keep, only the centre's bit counts.
void TcdEditPolyline::PlaceVertices(const std::vector<TDrawPoint>& points, unsigned keep)
{
    if (!(keep & bit(8)))
        if (TcdMarker* centre = MarkerOfKind(8)) {
            // Reckoned from the vertices as they stand before the loop below, so SetVertices and
            // SetPoints need their points in the markers before they call this.
            const TDrawRect e = GetExtents();
            centre->Point = {(e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2, 0};
        }
    int i = 0;
    for (auto& m : Markers) {
        if (m->Kind != 10) continue;
        if (i < int(points.size())) m->Point = points[size_t(i)];
        ++i;
    }
}

void TcdEditPolyline::SetVertices(const std::vector<TDrawPoint>& points)
{
    // Tested before anything is removed, so the old vertices survive the exception.
    if (points.size() < 2)
        throw VedError(QStringLiteral("Недостатньо точок ") + QString::number(points.size()) + QStringLiteral("!"));
    ClearVertices();
    for (size_t i = 0; i < points.size(); ++i) AddMarker(10)->Point = points[i];
    // ClearVertices destroyed the old vertices and may have left no current marker.
    CurrentMarker = VertexMarker(int(points.size()) - 1);
    PlaceVertices(points, 0);
    Invalidate();
}

// Pulling the centre shifts all vertices by the same distance; pulling a vertex moves that one
// alone and keeps its z.
int TcdEditPolyline::MoveMarker(TcdMarker* marker, const QPoint& pixel)
{
    if (!marker) return 0;
    const TDrawPoint q = ClientToDrawing(pixel);
    GetVertices(VertexList);
    if (marker->Kind == 8) {
        const double dx = q[0] - marker->Point[0], dy = q[1] - marker->Point[1];
        for (auto& p : VertexList) {
            p[0] += dx;
            p[1] += dy;
        }
        marker->Point = q;
        // The centre is kept, since PlaceVertices would set it back from vertices that haven't
        // moved yet.
        PlaceVertices(VertexList, bit(8));
    } else if (marker->Kind == 10) {
        const int i = VertexIndexOf(marker);
        if (i >= 0) {
            VertexList[size_t(i)][0] = q[0];
            VertexList[size_t(i)][1] = q[1];
        }
        PlaceVertices(VertexList, 0);
    }
    return 0;
}

// Vertices only; the centre marker is left out.
QRect TcdEditPolyline::GetBoundsRect() const
{
    QRect bounds;
    bool first = true;
    for (const auto& m : Markers) {
        if (m->Kind != 10 || undefined(m->Point)) continue;
        const QPoint p = m->GetPixel();
        bounds = first ? QRect(p, p) : bounds.united(QRect(p, p));
        first = false;
    }
    return bounds.normalized();
}

void TcdEditPolyline::Draw(QPainter& painter)
{
    const int n = VertexCount();
    if (n < 1 || VertexPoint(0)[0] <= -2147483647.0) return;
    StrokeTwice(painter, [&] {
        // The line is drawn open: no segment joins the last vertex to the first, though the area
        // is reckoned as if one did.
        for (int i = 1; i < n; ++i) painter.drawLine(GetVertexPixel(i - 1), GetVertexPixel(i));
    });
    DrawPanel(painter, QColor(192, 192, 192));
}

QList<QPair<QString, QString>> TcdEditPolyline::InfoLines() const
{
    std::vector<TDrawPoint> v;
    GetVertices(v);
    if (v.size() < 2 || v[0][0] <= -2147483647.0) return {};
    return PolylineMeasures(v, MetresPerUnit);
}

// Gives area, length and the size of the last segment. The last segment is the one following the
// pointer while a polyline is drawn.
QList<QPair<QString, QString>> PolylineMeasures(const std::vector<TDrawPoint>& v, double metresPerUnit)
{
    if (v.size() < 2) return {};
    double area = 0;
    if (v.size() == 2) {
        // Two points enclose nothing, so the area is that of the box they span: (0, 0) and (4, 3)
        // give 12.
        area = std::abs(v[0][0] - v[1][0]) * std::abs(v[0][1] - v[1][1]);
    } else {
        for (size_t i = 0; i < v.size(); ++i) {
            const TDrawPoint& a = v[i];
            // The remainder joins the last point to the first, closing the outline. (0, 0), (4,
            // 0), (4, 3) add up to 12, halved to 6; abs makes the direction of drawing irrelevant.
            const TDrawPoint& b = v[(i + 1) % v.size()];
            area += a[0] * b[1] - b[0] * a[1];
        }
        area = std::abs(area) / 2;
    }
    double perimeter = 0;
    // The closing segment isn't counted: the same three points give 4 + 3 = 7.
    for (size_t i = 1; i < v.size(); ++i) {
        const double dx = v[i][0] - v[i - 1][0], dy = v[i][1] - v[i - 1][1];
        // A segment of no length (a point given twice) adds nothing.
        if (dx * dx + dy * dy > 1e-9) perimeter += std::hypot(dx, dy);
    }
    const TDrawPoint& a = v[v.size() - 2];
    const TDrawPoint& b = v.back();
    const double m = metresPerUnit;
    return {{QStringLiteral("S ="), twoDecimals(area * m * m)},
            {QStringLiteral("P ="), twoDecimals(perimeter * m)},
            {QStringLiteral("xy ="), twoDecimals(std::hypot(b[0] - a[0], b[1] - a[1]) * m)},
            {QStringLiteral("dx ="), twoDecimals(std::abs(b[0] - a[0]) * m)},
            {QStringLiteral("dy ="), twoDecimals(std::abs(b[1] - a[1]) * m)}};
}

// BeginTracking already makes two vertices, so with this limit the next press ends the line
// instead of adding to it.
TcdEditLine::TcdEditLine(QGraphicsView* navigator) : TcdEditPolyline(navigator) { MaxVertices = 2; }

// Unlike SetVertices, makes the first point current, not the last.
void TcdEditLine::SetPoints(const TDrawPoint& a, const TDrawPoint& b)
{
    ClearVertices();
    AddMarker(10)->Point = a;
    AddMarker(10)->Point = b;
    CurrentMarker = VertexMarker(0);
    PlaceVertices({a, b}, 0);
    Invalidate();
}

} // namespace cad
