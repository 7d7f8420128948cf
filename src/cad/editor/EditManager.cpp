/*
 * Lets the user draw, change, copy and delete single elements of the plan drawing. Mouse events of
 * the view go to one open edit object; its finish callback writes the shape into DXF records and
 * closes it. EditState tells what is open: 0 a new element being drawn, 1 an element of the
 * drawing, 2 a new or copied element waiting for its confirming finish. Unconfirmed records live
 * in m_newRecords; an element already in the drawing is found through m_handle. Subscribers are
 * told of the steps, and CreatePlanElementEditor uses that to keep the element list and the mode
 * in step.
 */
#include "cad/editor/EditManager.h"

#include "cad/editor/CadUtils.h"
#include "cad/editor/EditToolsBar.h"
#include "cad/editor/PlanRecords.h"
#include "core/session/Messages.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"

#include <QEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>

namespace cad {

namespace {

// Splits at runs of line breaks, trims and drops blank lines: "A\r\n\r\n B " gives "A" and "B". An
// empty text gives an empty list, which as LayerNames means no restriction by layer.
QStringList nameLines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty()) out << line.trimmed();
    return out;
}

// Rethrows the stored exception to find its type. Handlers are tried in order, so the
// std::exception one must stay below the specific ones, or it would take any of them derived from
// it.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const VedError& e) {
        return e.text();
    } catch (const DxfError& e) {
        return e.text;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Невідома помилка");
    }
}

// The vertices of a light polyline's groups 10 and 20.
std::vector<TDrawPoint> lwVertices(const DxfRecord& e)
{
    std::vector<TDrawPoint> out;
    // Written as i + 1 < size because size() - 1 would wrap round for a record without groups. A
    // 10 counts only when a 20 follows directly; widths and bulges between the pairs are passed
    // over.
    for (size_t i = 0; i + 1 < e.groups.size(); ++i)
        if (e.groups[i].code == 10 && e.groups[i + 1].code == 20)
            out.push_back({e.groups[i].value.toDouble(), e.groups[i + 1].value.toDouble(), 0});
    return out;
}

// Projects p on the segment and clamps the foot to its ends. For a (0,0), b (10,0): p (3,4) gives
// t = 0.3 and distance 4; p (13,4) gives t = 1.3, clamped to 1, and distance 5. A segment of no
// length gives t = 0, the distance to a.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// A record of the drawing without handle, owner and reactors: a copy to add again.
DxfRecord detachedCopy(const DxfRecord& r)
{
    DxfRecord out;
    bool inApp = false;
    for (const DxfGroup& g : r.groups) {
        // Group 102 brackets application data: a value starting with "{" opens it, another closes
        // it. Both bracket lines and what lies between are dropped, as those references belong to
        // the source element.
        if (g.code == 102) {
            inApp = g.value.startsWith('{');
            continue;
        }
        if (inApp || g.code == 5 || g.code == 330 || g.code == 360) continue;
        out.groups.push_back(g);
    }
    return out;
}

// The caller passes the vertices because those of a POLYLINE lie in records of their own, out of
// reach from e. A type not handled here gives the box as it was constructed.
TDrawingBox entityBox(const DxfDrawing& d, const DxfRecord& e, const std::vector<TDrawPoint>& vertices)
{
    TDrawingBox box;
    const QByteArray type = e.type();
    if (type == "LINE") {
        box.Extend(e.number(10), e.number(20));
        box.Extend(e.number(11), e.number(21));
    } else if (type == "CIRCLE") {
        const double r = e.number(40);
        box.Extend(e.number(10) - r, e.number(20) - r);
        box.Extend(e.number(10) + r, e.number(20) + r);
    } else if (type == "POLYLINE" || type == "LWPOLYLINE") {
        for (const auto& p : vertices) box.Extend(p[0], p[1]);
    } else if (type == "TEXT" || type == "MTEXT") {
        box = TextExtents(d, e);
    }
    return box;
}

} // namespace

// --- connector ---

int TcdEditManagerConnect::AddHandler(const void* object, TEditManagerEventProc proc, int slot)
{
    const int at = IndexOfHandler(object, slot);
    if (at >= 0) return at + 1;
    m_handlers.push_back({object, slot, std::move(proc)});
    return int(m_handlers.size());
}

void TcdEditManagerConnect::RemoveHandler(const void* object, int slot)
{
    const int at = IndexOfHandler(object, slot);
    if (at >= 0) m_handlers.erase(m_handlers.begin() + at);
}

// The pair of object and slot identifies a handler, so one object can hold several subscriptions
// under different slots.
int TcdEditManagerConnect::IndexOfHandler(const void* object, int slot) const
{
    for (size_t i = 0; i < m_handlers.size(); ++i)
        if (m_handlers[i].object == object && m_handlers[i].slot == slot) return int(i);
    return -1;
}

void TcdEditManagerConnect::Notify(TEditManagerEvent event, DxfRecord* entity)
{
    // A copy: a handler may subscribe or unsubscribe while it runs.
    const std::vector<Handler> handlers = m_handlers;
    // Failures are collected and shown after the loop, so one failing handler keeps neither the
    // others from running nor the caller from going on. A handler removed during the round is
    // still called in it, since the loop runs over the copy.
    QStringList failures;
    for (const Handler& h : handlers) {
        if (!h.proc) continue;
        try {
            // A handler that changed the drawing may have moved the entity's record.
            h.proc(event, entity && Manager && event != emDeleteEntity ? Manager->CadEntity() : entity);
        } catch (...) {
            failures << failureText(std::current_exception());
        }
    }
    for (const QString& text : failures) core::messageDlg(text, core::MsgKind::Error, core::mbOKOnly);
}

void TcdEditManagerConnect::CopyCadEntity()
{
    if (Manager && Manager->Active && Manager->Enabled) Manager->CopyCadEntity();
}

// Goes through KeyDown, so the button does the same as the Delete key: nothing without an open
// editor, otherwise the element is deleted and the editor closed. KeyDown takes the key by
// reference, hence the variable.
void TcdEditManagerConnect::DeleteCadEntity()
{
    if (!Manager) return;
    int key = Qt::Key_Delete;
    Manager->KeyDown(key, Qt::NoModifier);
}

void TcdEditManagerConnect::SetNewEntityType(int kind)
{
    if (Manager) Manager->SetNewEntityType(kind);
}

void TcdEditManagerConnect::SetEnabled(bool value)
{
    if (Manager) Manager->SetEnabled(value);
}

// --- manager ---

TcdEditManager::TcdEditManager(QGraphicsView* navigator, DxfDrawing* drawing, const QString& textStyleNames,
                               const QString& layerNames, QObject* parent)
    : QObject(parent), m_navigator(navigator), m_drawing(drawing), m_connect(this)
{
    TextStyleNames = nameLines(textStyleNames);
    LayerNames = nameLines(layerNames);
    // Installed after the plan window's own filter, so the editor sees the view's events first.
    if (m_navigator) {
        // The viewport's filter serves the mouse and the window's filter the keys. Without mouse
        // tracking Qt reports moves only while a button is held, and handles could not react to
        // hovering.
        m_navigator->viewport()->installEventFilter(this);
        m_navigator->viewport()->setMouseTracking(true);
        m_navigator->window()->installEventFilter(this);
    }
    auto* bar = new TcdToolsBar(&m_connect);
    bar->hide();
    m_toolsBar = bar;
}

TcdToolsBar* TcdEditManager::ToolsBar() const { return static_cast<TcdToolsBar*>(m_toolsBar.data()); }

TcdEditManager::~TcdEditManager()
{
    // The bar was given the address of m_connect, so it is deleted while that member still exists.
    // ReleaseEdit only moves the edit object to m_released; clearing that list destroys it.
    delete m_toolsBar.data();
    if (m_edit) ReleaseEdit();
    m_released.clear();
    m_connect.Manager = nullptr;
}

// Unconfirmed records take precedence over the drawing. The element is looked up by handle on each
// call because inserting or erasing records moves the others; use the pointer only until the
// record list changes, and expect null when nothing is open or the handle is gone.
DxfRecord* TcdEditManager::CadEntity()
{
    if (!m_newRecords.empty()) return &m_newRecords.front();
    if (m_handle.isEmpty() || !m_drawing) return nullptr;
    const int i = m_drawing->FindHandle(m_handle);
    return i >= 0 ? &m_drawing->records[size_t(i)] : nullptr;
}

void TcdEditManager::AddEventHandler(const void* object, TEditManagerEventProc proc, int slot)
{
    m_connect.AddHandler(object, std::move(proc), slot);
}

void TcdEditManager::RemoveEventHandler(const void* object, int slot) { m_connect.RemoveHandler(object, slot); }

// Gives the kind codes of TElementKind, plus 19 and 20 for attributes, which StartEditor does not
// accept for editing. Other types give -1.
int TcdEditManager::EntityKind(const DxfRecord& e)
{
    const QByteArray t = e.type();
    if (t == "LINE") return 2;
    if (t == "CIRCLE") return 5;
    if (t == "POLYLINE") return 8;
    if (t == "LWPOLYLINE") return 9;
    if (t == "MTEXT") return 16;
    if (t == "TEXT") return 18;
    if (t == "ATTDEF") return 19;
    if (t == "ATTRIB") return 20;
    return -1;
}

// Tells whether a polyline can be edited with rectangle handles. The first side must be
// horizontal: (0,10), (5,10), (5,0), (0,0) closed passes, while the same box begun with a vertical
// side does not and is edited as a polyline. With five vertices the last must repeat the first
// within 1e-9.
bool TcdEditManager::IsRectangle(int kind, const std::vector<TDrawPoint>& v, bool closed)
{
    if (kind != 8 && kind != 9) return false;
    // No vertices count as a rectangle, which is why a new light polyline, still empty in
    // StartEditor, is drawn as one.
    if (v.empty()) return true;
    if (!((v.size() == 4 && closed) || v.size() == 5)) return false;
    if (!(v[0][1] == v[1][1] && v[1][0] == v[2][0] && v[2][1] == v[3][1] && v[3][0] == v[0][0])) return false;
    if (v.size() == 5)
        for (int k = 0; k < 3; ++k)
            if (std::abs(v[4][size_t(k)] - v[0][size_t(k)]) > 1e-9) return false;
    return true;
}

// A negative index means the unconfirmed records, which must then not be empty. The vertices of a
// POLYLINE are the unbroken run of VERTEX records behind it, so reading stops at the first record
// of another type.
std::vector<TDrawPoint> TcdEditManager::EntityVertices(int index) const
{
    const DxfRecord& e = index >= 0 ? m_drawing->records[size_t(index)] : m_newRecords.front();
    if (e.isType("LWPOLYLINE")) return lwVertices(e);
    std::vector<TDrawPoint> out;
    if (!e.isType("POLYLINE")) return out;
    if (index < 0) {
        for (size_t i = 1; i < m_newRecords.size() && m_newRecords[i].isType("VERTEX"); ++i)
            out.push_back({m_newRecords[i].number(10), m_newRecords[i].number(20), m_newRecords[i].number(30)});
        return out;
    }
    for (size_t i = size_t(index) + 1; i < m_drawing->records.size() && m_drawing->records[i].isType("VERTEX"); ++i)
        out.push_back({m_drawing->records[i].number(10), m_drawing->records[i].number(20), m_drawing->records[i].number(30)});
    return out;
}

// Replaces the vertices of the element in the drawing; without a record for m_handle it does
// nothing. The new outline is straight: old widths and bulges go with the old vertices, because
// they belonged to points that may no longer exist.
void TcdEditManager::SetEntityVertices(const std::vector<TDrawPoint>& points)
{
    const int index = m_drawing->FindHandle(m_handle);
    if (index < 0) return;
    DxfRecord& e = m_drawing->records[size_t(index)];
    if (e.isType("LWPOLYLINE")) {
        // Runs backwards so that erasing a group does not shift those still to be visited.
        for (size_t i = e.groups.size(); i-- > 0;) {
            const int c = e.groups[i].code;
            if (c == 10 || c == 20 || c == 40 || c == 41 || c == 42) e.groups.erase(e.groups.begin() + long(i));
        }
        // Group 90 holds the vertex count and must agree with the pairs appended below.
        e.setInteger(90, int(points.size()));
        for (const auto& p : points) {
            e.addNumber(10, p[0]);
            e.addNumber(20, p[1]);
        }
        return;
    }
    // A polyline: its VERTEX records are replaced.
    const QByteArray layer = e.raw(8);
    // Erasing moves the next record into place, so the position stays the same until the run of
    // VERTEX records ends. The new ones then go in there, ahead of the record that closes the
    // sequence.
    size_t at = size_t(index) + 1;
    while (at < m_drawing->records.size() && m_drawing->records[at].isType("VERTEX"))
        m_drawing->records.erase(m_drawing->records.begin() + long(at));
    // Built apart and inserted in one step. The insertion can reallocate the record list, so e
    // must not be used after it.
    std::vector<DxfRecord> vertices;
    for (const auto& p : points) {
        DxfRecord v{QByteArray("VERTEX")};
        v.add(5, m_drawing->NewHandle());
        v.add(330, m_handle);
        v.add(100, "AcDbEntity");
        v.add(8, layer);
        v.add(100, "AcDbVertex");
        v.add(100, "AcDb2dVertex");
        v.addNumber(10, p[0]);
        v.addNumber(20, p[1]);
        v.addNumber(30, 0);
        v.add(70, "0");
        vertices.push_back(std::move(v));
    }
    m_drawing->records.insert(m_drawing->records.begin() + long(at), vertices.begin(), vertices.end());
    m_drawing->Invalidate();
}

void TcdEditManager::Changed()
{
    if (DrawingChanged) DrawingChanged();
    if (m_navigator) m_navigator->viewport()->update();
}

// Group 60 with value 1 hides an entity and a missing group means visible, so showing it removes
// the group. EntityAtPoint and ObjectSnap skip hidden entities, so an element under edit neither
// gets picked nor snaps to its own old place. Unconfirmed records are not in the drawing and are
// left alone.
void TcdEditManager::SetEntityVisible(bool visible)
{
    DxfRecord* e = CadEntity();
    if (!e || !m_newRecords.empty()) return;
    if (visible) {
        const int at = e->indexOf(60);
        if (at >= 0) e->groups.erase(e->groups.begin() + at);
    } else {
        e->setInteger(60, 1);
    }
    Changed();
}

// Leaves m_edit empty at once but keeps the object in m_released until the next mouse event or the
// destructor. FinishEdit runs inside the object's own callback, so destroying it here would pull
// it away from under its running method.
void TcdEditManager::ReleaseEdit()
{
    if (!m_edit) return;
    m_edit->DisposeOnPaint = true;
    m_edit->SetActive(false);
    // Destroyed once its own operation that released it is over.
    m_released.push_back(std::move(m_edit));
}

// Switching off closes an open editor without writing its shape. Subscribers are told on each
// call, even when the value stays the same.
void TcdEditManager::SetEnabled(bool value)
{
    if (!value && Enabled) StopEditor();
    Enabled = value;
    m_connect.Notify(emEnabledChange, nullptr);
    if (m_navigator) m_navigator->viewport()->update();
}

void TcdEditManager::SetNewEntityType(int kind)
{
    // Must come first: StopEditor still needs the old m_handle and EditState to make the previous
    // element visible again. Clearing them before would leave that element hidden.
    StopEditor();
    m_handle.clear();
    m_newRecords.clear();
    NewCadEntityType = kind;
    EditState = 0;
    StartEditor();
}

// An empty handle just closes the open editor. As in SetNewEntityType, the old one is stopped
// before m_handle and EditState change.
void TcdEditManager::EditCadEntity(const QByteArray& handle)
{
    StopEditor();
    if (handle.isEmpty()) return;
    m_newRecords.clear();
    m_handle = handle;
    EditState = 1;
    StartEditor();
}

// Opens the edit object for the state set by the caller. It returns silently when editing is off,
// there is no drawing or the kind has no editor. For a new element it first makes a template
// record, whose geometry WriteGeometry replaces once the drawing is confirmed.
void TcdEditManager::StartEditor()
{
    if (!Enabled || !m_drawing) return;
    static const int kinds[] = {2, 5, 8, 9, 16, 18};
    const auto known = [](int k) { return std::find(std::begin(kinds), std::end(kinds), k) != std::end(kinds); };
    if (EditState == 0) {
        if (!known(NewCadEntityType)) return;
    } else {
        DxfRecord* e = CadEntity();
        if (!e || !known(EntityKind(*e))) return;
    }
    if (EditState == 0) {
        EntityFormat f;
        f.layer = LayerNames.isEmpty() ? QStringLiteral("0") : LayerNames.first();
        DxfDrawing& d = *m_drawing;
        // The editor's own layer, made here when the plan has none, is red like the plan's.
        if (!LayerNames.isEmpty() && d.TableEntry("LAYER", f.layer) < 0) SetLayerColor(d, f.layer, RGBColor(255, 0, 0));
        switch (NewCadEntityType) {
        case 2: m_newRecords.push_back(CreateLine(d, 0, 0, 0, 0, 1, f)); break;
        case 5: m_newRecords.push_back(CreateCircle(d, 0, 0, 0, f)); break;
        case 8: m_newRecords = CreatePolyline(d, {}, f); break;
        case 9: {
            DxfRecord r{QByteArray("LWPOLYLINE")};
            r.add(100, "AcDbEntity");
            // The name is taken from the layer's own table record, group 2, so that group 8 holds
            // the same bytes.
            r.add(8, d.records[size_t(d.EnsureLayer(f.layer))].raw(2));
            r.add(100, "AcDbPolyline");
            r.add(90, "0");
            r.add(70, "0");
            m_newRecords.push_back(std::move(r));
            break;
        }
        case 16:
            m_newRecords.push_back(CreateMText(d, {0, 0, 0, 0}, QString(), QString(), 0, f));
            m_newRecords.front().setNumber(40, 0); // fitted into the drawn box
            break;
        case 18:
            m_newRecords.push_back(CreateText(d, {0, 0, 0}, {0, 0, 0}, QString(), QString(), 0, f));
            // A height of 0 makes WriteGeometry call FitNewTextHeight. A handler that sets a
            // positive height before then keeps it.
            m_newRecords.front().setNumber(40, 0);
            break;
        }
        // Sent for new elements alone, before the notices common to both cases, so that handlers
        // can set starting properties on the template record.
        m_connect.Notify(emSetPropNew, CadEntity());
    }
    m_connect.Notify(emGetProp, CadEntity());
    m_connect.Notify(emBeforeEditorStart, CadEntity());
    const int kind = EntityKind(*CadEntity());
    // -1 directs EntityVertices to the unconfirmed records.
    const int index = m_newRecords.empty() ? m_drawing->FindHandle(m_handle) : -1;
    switch (kind) {
    case 2: m_edit = std::make_unique<TcdEditLine>(m_navigator); break;
    case 5: m_edit = std::make_unique<TcdEditCircle>(m_navigator); break;
    case 8: m_edit = std::make_unique<TcdEditPolyline>(m_navigator); break;
    case 9:
        if (IsRectangle(9, EntityVertices(index), CadEntity()->integer(70) & 1))
            m_edit = std::make_unique<TcdEditRectangle>(m_navigator);
        else
            m_edit = std::make_unique<TcdEditPolyline>(m_navigator);
        break;
    case 16: m_edit = std::make_unique<TcdEditMText>(m_navigator); break;
    case 18: m_edit = std::make_unique<TcdEditText>(m_navigator); break;
    }
    m_edit->OnFinish = [this](TcdEditCustomEntity* e) { FinishEdit(e); };
    // A snapping function set by the owner replaces the built-in ObjectSnap.
    m_edit->Snap = Snap ? Snap : [this](const QPointF& p) { return ObjectSnap(p); };
    m_edit->MetresPerUnit = MetresOfUnits(*m_drawing, 1);
    m_edit->SetActive(true);
    if (EditState == 1) {
        try {
            LoadGeometry();
        } catch (...) {
            // The half-made edit goes; the element stays as it was.
            ReleaseEdit();
            // emBeforeEditorStart has already gone out, so its counterpart must follow here too,
            // or the mode saved by the handler in CreatePlanElementEditor would not be restored.
            // StopEditor cannot do this, as Active is still false.
            m_connect.Notify(emAfterEditorStop, nullptr);
            throw;
        }
        // Hidden only after its geometry has loaded, so a failed load leaves the element showing.
        // From here the edit object's outline stands in for it.
        SetEntityVisible(false);
    }
    Active = true;
    m_connect.Notify(emActiveChange, nullptr);
}

// Hands the element's shape to the edit object. The casts go from derived to base: a line editor
// is also a polyline editor and a text editor is also a rectangle editor, so testing the base
// first would take the wrong branch. A polyline with fewer than two points makes SetVertices
// throw, which StartEditor handles.
void TcdEditManager::LoadGeometry()
{
    const int index = m_drawing->FindHandle(m_handle);
    DxfRecord& e = m_drawing->records[size_t(index)];
    const std::vector<TDrawPoint> vertices = EntityVertices(index);
    const TDrawingBox box = entityBox(*m_drawing, e, vertices);
    const TDrawRect rect{box.Left, box.Top, box.Right, box.Bottom};
    if (auto* line = dynamic_cast<TcdEditLine*>(m_edit.get()); line && e.isType("LINE")) {
        line->SetPoints({e.number(10), e.number(20), 0}, {e.number(11), e.number(21), 0});
    } else if (auto* poly = dynamic_cast<TcdEditPolyline*>(m_edit.get())) {
        poly->SetVertices(vertices);
    } else if (auto* circle = dynamic_cast<TcdEditCircle*>(m_edit.get())) {
        circle->SetRect(rect);
    } else if (auto* text = dynamic_cast<TcdEditText*>(m_edit.get())) {
        text->SetRect(rect);
        if (e.isType("MTEXT")) {
            text->SetText(MTextTypedLines(MTextString(*m_drawing, e)));
        } else {
            text->SetText(m_drawing->Text(e, 1));
        }
    } else if (auto* rectangle = dynamic_cast<TcdEditRectangle*>(m_edit.get())) {
        rectangle->SetRect(rect);
    }
}

// Runs when the edit object reports that it is finished. The first finish of a new element ends
// its drawing and leaves the handles open for adjusting; the second, in state 2, commits it. An
// existing element is committed at its first finish.
void TcdEditManager::FinishEdit(TcdEditCustomEntity* edit)
{
    if (EditState == 0) {
        EditState = 2;
        return;
    }
    const bool isNew = EditState == 2;
    if (isNew && !m_newRecords.empty()) {
        DxfRecord head = std::move(m_newRecords.front());
        std::vector<DxfRecord> subs(std::make_move_iterator(m_newRecords.begin() + 1),
                                    std::make_move_iterator(m_newRecords.end()));
        // Emptied so that CadEntity stops returning the moved-out record and, once m_handle is set
        // below, finds the element in the drawing.
        m_newRecords.clear();
        const int index = m_drawing->AddEntity(std::move(head), m_drawing->ModelSpace(), std::move(subs));
        m_handle = m_drawing->records[size_t(index)].handle();
        Changed();
    }
    // Handlers set the properties before the geometry is written, so a text height they give is
    // already there when WriteGeometry decides about fitting. WriteGeometry in turn needs m_edit,
    // so it must run before StopEditor releases it.
    m_connect.Notify(emSetPropEdit, CadEntity());
    WriteGeometry(isNew);
    (void)edit;
    if (m_edit) m_edit->SetActive(false);
    StopEditor();
    // StopEditor keeps m_handle in states 1 and 2, so the element can still be found for this last
    // notice.
    m_connect.Notify(isNew ? emAfterNewElement : emAfterEditElement, CadEntity());
}

// Copies the edit object's shape into the element's record. It does nothing when the element or
// the edit object is gone.
void TcdEditManager::WriteGeometry(bool isNew)
{
    DxfRecord* e = CadEntity();
    if (!e || !m_edit) return;
    const int kind = EntityKind(*e);
    switch (kind) {
    case 2: {
        const TDrawPoint a = m_edit->VertexPoint(0), b = m_edit->VertexPoint(1);
        e->setNumber(10, a[0]);
        e->setNumber(20, a[1]);
        e->setNumber(11, b[0]);
        e->setNumber(21, b[1]);
        break;
    }
    case 5: {
        const TDrawPoint c = m_edit->MarkerPoint(8);
        e->setNumber(10, c[0]);
        e->setNumber(20, c[1]);
        // Kinds 3 and 7 are the right and left edge middles, so half their distance is the radius:
        // x of 14 and 6 give 4.
        e->setNumber(40, std::abs(m_edit->MarkerPoint(3)[0] - m_edit->MarkerPoint(7)[0]) / 2);
        break;
    }
    case 8:
    case 9: {
        std::vector<TDrawPoint> points;
        if (auto* rect = dynamic_cast<TcdEditRectangle*>(m_edit.get())) {
            // The corners clockwise from the top-left, with the first repeated to close the
            // outline. The first side is horizontal and there are five points, so IsRectangle
            // recognises the result at the next edit.
            for (int k : {0, 2, 4, 6, 0}) points.push_back(rect->MarkerPoint(k));
        } else if (auto* poly = dynamic_cast<TcdEditPolyline*>(m_edit.get())) {
            poly->GetVertices(points);
        }
        SetEntityVertices(points);
        break;
    }
    case 16:
    case 18: {
        auto* text = dynamic_cast<TcdEditText*>(m_edit.get());
        if (!text) break;
        const TDrawRect r = text->GetRect().Normalized();
        const TDrawingBox box{r.x1, r.y1, 0, r.x2, r.y2, 0};
        if (kind == 16) {
            if (isNew) {
                e->setNumber(44, 1.0);
                e->setInteger(73, 1);
            }
            e->setNumber(10, r.x1);
            e->setNumber(20, r.y1);
            // A line typed in the text box, whatever ends it, is one line of the text, kept as
            // the caret code of a line feed that every DXF reader takes for a break.
            QString t = text->Text;
            // The pair must be replaced before the single characters, or one typed break would
            // become two: "a\r\nb" would give "a^J^Jb" instead of "a^Jb".
            t.replace(QStringLiteral("\r\n"), QStringLiteral("^J"));
            t.replace(u'\r', QStringLiteral("^J"));
            t.replace(u'\n', QStringLiteral("^J"));
            SetMTextString(*m_drawing, *e, t);
            // The width is rounded to single precision, about seven digits, so it can differ
            // slightly from the drawn box.
            e->setNumber(41, double(float(r.x2 - r.x1)));
            // Fitting comes after the string and the width are stored, because FitTextToBox gets
            // the text through the record. An existing positive height is kept.
            if (e->number(40) <= 0) FitNewTextHeight(*e, box);
        } else {
            m_drawing->SetText(*e, 1, text->Text);
            if (e->number(40) <= 0) FitNewTextHeight(*e, box);
            // Read after the fitting, which may have just set it. TEXT is placed by its baseline,
            // so the box top is lowered by the height: top 10 and height 2.5 give y = 7.5. Groups
            // 11 and 21 get the same point.
            const double h = e->number(40);
            e->setNumber(10, r.x1);
            e->setNumber(20, r.y1 - h);
            e->setNumber(11, r.x1);
            e->setNumber(21, r.y1 - h);
        }
        break;
    }
    default: break;
    }
    Changed();
}

// Starts from the full box height and lets FitTextToBox adjust it. The result is accepted if
// positive and finite; otherwise the fallbacks below apply, so the text does not end up with
// height 0.
void TcdEditManager::FitNewTextHeight(DxfRecord& text, const TDrawingBox& box)
{
    text.setNumber(40, box.Top - box.Bottom);
    FitTextToBox(*m_drawing, text, box);
    const double fitted = text.number(40);
    if (fitted > 0 && std::isfinite(fitted)) return;
    // A box of no height (two presses on one line, a double click) gives the text none: it
    // takes its style's height, else the one a text of the plan gets by default.
    const int style = m_drawing->TableEntry("STYLE", m_drawing->Text(text, 7));
    const double styleHeight = style < 0 ? 0 : m_drawing->records[size_t(style)].number(40);
    text.setNumber(40, styleHeight > 0 ? styleHeight : UnitsOfMillimetres(*m_drawing, kDefaultTextHeightMm));
}

// Closes the editor without writing geometry; FinishEdit has done that before calling it. Active
// is cleared before the first notice, so a handler that calls StopEditor again returns at once.
void TcdEditManager::StopEditor()
{
    if (!Active) return;
    ReleaseEdit();
    Active = false;
    m_connect.Notify(emActiveChange, nullptr);
    if (EditState == 1 || EditState == 2) SetEntityVisible(true);
    Changed();
    // A drawing broken off in state 0 leaves nothing behind. In the other states the handle is
    // kept, because FinishEdit still needs it.
    if (EditState == 0) {
        m_newRecords.clear();
        m_handle.clear();
    }
    m_connect.Notify(emAfterEditorStop, nullptr);
}

// Turns the running edit of an existing element into that of a copy: the original shows again
// unchanged, while the open handles now belong to the copy. State 2 makes the next finish add it
// to the drawing. It works only in state 1, so a copy still unconfirmed cannot be copied again.
void TcdEditManager::CopyCadEntity()
{
    DxfRecord* e = CadEntity();
    if (!e || EditState != 1 || !m_edit || !m_newRecords.empty()) return;
    // Must precede the copying: it takes group 60 off the record, so the copy is not hidden, and
    // it would do nothing once m_newRecords is filled.
    SetEntityVisible(true);
    const int index = m_drawing->FindHandle(m_handle);
    std::vector<DxfRecord> copy{detachedCopy(m_drawing->records[size_t(index)])};
    // A POLYLINE is spread over several records, so its VERTEX records are taken along up to and
    // including SEQEND.
    if (m_drawing->records[size_t(index)].isType("POLYLINE"))
        for (size_t i = size_t(index) + 1; i < m_drawing->records.size(); ++i) {
            const DxfRecord& r = m_drawing->records[i];
            if (!r.isType("VERTEX") && !r.isType("SEQEND")) break;
            copy.push_back(detachedCopy(r));
            if (r.isType("SEQEND")) break;
        }
    NewCadEntityType = EntityKind(copy.front());
    m_newRecords = std::move(copy);
    m_handle.clear();
    EditState = 2;
}

void TcdEditManager::DeleteCadEntity()
{
    // Sent while the record still exists, because handlers read its handle to find their own
    // entry.
    m_connect.Notify(emDeleteEntity, CadEntity());
    if (m_newRecords.empty() && !m_handle.isEmpty()) {
        const int index = m_drawing->FindHandle(m_handle);
        if (index >= 0) {
            m_drawing->EraseRecord(index);
            m_drawing->Invalidate();
        }
    }
    m_newRecords.clear();
    m_handle.clear();
    Changed();
}

// Returns true and sets key to 0 when it used the key; otherwise the key is left for others.
// Escape drops the open edit by switching the editor off and on, without writing the shape.
bool TcdEditManager::KeyDown(int& key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Escape) {
        if (!Active) return false;
        SetEnabled(false);
        SetEnabled(true);
        key = 0;
        return true;
    }
    if (key == Qt::Key_Delete && Active && CadEntity()) {
        // Deleting first means that StopEditor finds no element to make visible again.
        DeleteCadEntity();
        StopEditor();
        key = 0;
        return true;
    }
    return false;
}

// Returns the handle of the last visible element hit, in the order of the model space, or an empty
// one. Circles and polylines are hit on their outline, not inside; texts anywhere in their box.
QByteArray TcdEditManager::EntityAtPoint(const QPoint& pixel) const
{
    if (!m_navigator || !m_drawing) return {};
    const QPointF s = m_navigator->mapToScene(pixel);
    // The scene's y runs downwards and the drawing's upwards, hence the sign.
    const QPointF p(s.x(), -s.y());
    const double scale = std::abs(m_navigator->transform().m11());
    // Four pixels in drawing units: at 2 pixels per unit the tolerance is 2 units.
    const double tol = scale > 0 ? 4 / scale : 4;
    QByteArray found;
    for (int i : m_drawing->EntitiesOf(m_drawing->ModelSpace())) {
        const DxfRecord& e = m_drawing->records[size_t(i)];
        if (e.integer(60) == 1) continue;
        const int kind = EntityKind(e);
        bool hit = false;
        if (kind == 2) {
            hit = segmentDistance(p, {e.number(10), e.number(20)}, {e.number(11), e.number(21)}) <= tol;
        } else if (kind == 5) {
            hit = std::abs(std::hypot(p.x() - e.number(10), p.y() - e.number(20)) - e.number(40)) <= tol;
        } else if (kind == 8 || kind == 9) {
            std::vector<TDrawPoint> v = EntityVertices(i);
            // A closed polyline does not store its last side, so the first vertex is appended to
            // have it tested.
            if (e.integer(70) & 1 && !v.empty()) v.push_back(v.front());
            for (size_t k = 1; k < v.size() && !hit; ++k)
                hit = segmentDistance(p, {v[k - 1][0], v[k - 1][1]}, {v[k][0], v[k][1]}) <= tol;
        } else if (kind == 16 || kind == 18) {
            const TDrawingBox b = TextExtents(*m_drawing, e);
            hit = !b.IsEmpty() && p.x() >= b.Left - tol && p.x() <= b.Right + tol && p.y() >= b.Bottom - tol &&
                  p.y() <= b.Top + tol;
        }
        if (hit) found = e.handle();
    }
    return found;
}

// Moves p to a nearby characteristic point (ends, middles, centres, text origins) or, failing
// that, onto the nearest line or circle. A point within reach wins even over a closer line, since
// otherwise a line would hold the pointer off its own ends. Beyond 8 pixels p comes back
// unchanged.
QPointF TcdEditManager::ObjectSnap(const QPointF& p) const
{
    if (!m_navigator || !m_drawing) return p;
    const double scale = std::abs(m_navigator->transform().m11());
    const double tol = scale > 0 ? 8 / scale : 8;
    QList<QPointF> points;
    QList<QPair<QPointF, QPointF>> segments;
    for (int i : m_drawing->EntitiesOf(m_drawing->ModelSpace())) {
        const DxfRecord& e = m_drawing->records[size_t(i)];
        if (e.integer(60) == 1) continue;
        if (!LayerNames.isEmpty() && !LayerNames.contains(m_drawing->Text(e, 8), Qt::CaseInsensitive)) continue;
        const int kind = EntityKind(e);
        if (kind == 2) {
            const QPointF a(e.number(10), e.number(20)), b(e.number(11), e.number(21));
            points << a << b << (a + b) / 2;
            segments << qMakePair(a, b);
        } else if (kind == 5) {
            const QPointF c(e.number(10), e.number(20));
            points << c;
            const double r = e.number(40), d = std::hypot(p.x() - c.x(), p.y() - c.y());
            // The nearest point of the circle is entered as a segment of no length, so it ranks
            // with the lines. For centre (0,0), radius 5 and p (6,0) it is (5,0). At the exact
            // centre there is no direction, and d > 0 keeps the division out.
            if (d > 0 && std::abs(d - r) <= tol) segments << qMakePair(c + (p - c) * (r / d), c + (p - c) * (r / d));
        } else if (kind == 8 || kind == 9) {
            std::vector<TDrawPoint> v = EntityVertices(i);
            if (e.integer(70) & 1 && !v.empty()) v.push_back(v.front());
            for (size_t k = 0; k < v.size(); ++k) {
                const QPointF b(v[k][0], v[k][1]);
                points << b;
                if (k == 0) continue;
                const QPointF a(v[k - 1][0], v[k - 1][1]);
                points << (a + b) / 2;
                segments << qMakePair(a, b);
            }
        } else if (kind == 16 || kind == 18) {
            points << QPointF(e.number(10), e.number(20));
        }
    }
    QPointF best = p;
    double bestDistance = tol;
    bool found = false;
    for (const QPointF& q : points) {
        const double d = std::hypot(q.x() - p.x(), q.y() - p.y());
        // bestDistance starts at the tolerance and shrinks with each match; at equal distance the
        // later point wins.
        if (d <= bestDistance) {
            best = q;
            bestDistance = d;
            found = true;
        }
    }
    if (found) return best;
    for (const auto& [a, b] : segments) {
        const double dx = b.x() - a.x(), dy = b.y() - a.y(), len = dx * dx + dy * dy;
        // A zero-length entry gives t = 0 and so its own point, which is how the circle points
        // come through.
        const double t = len > 0 ? std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len, 0.0, 1.0) : 0;
        const QPointF q(a.x() + t * dx, a.y() + t * dy);
        const double d = std::hypot(q.x() - p.x(), q.y() - p.y());
        if (d <= bestDistance) {
            best = q;
            bestDistance = d;
        }
    }
    return best;
}

// Takes keys from the window and mouse events from the viewport; returning true keeps an event
// from going further. Exceptions end here as a message, since Qt does not support letting them
// pass through its event dispatch.
bool TcdEditManager::eventFilter(QObject* watched, QEvent* event)
{
    try {
        if (event->type() == QEvent::KeyPress && m_navigator && watched != m_navigator->viewport()) {
            int key = static_cast<QKeyEvent*>(event)->key();
            return KeyDown(key, static_cast<QKeyEvent*>(event)->modifiers());
        }
        if (!m_navigator || watched != m_navigator->viewport()) return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        // Edit objects released during earlier events are destroyed here, before Message can
        // release another.
        m_released.clear();
        if (m_edit) m_edit->Message(event);
        // Read after Message, so it reflects an editor that the event has just closed.
        bool taken = Active;
        // With no editor open, releasing the button over an element opens it for editing. The
        // layer is checked after the hit test, so an element of another layer found there is not
        // passed over for one beneath it.
        if (type == QEvent::MouseButtonRelease && !Active && Enabled) {
            const QByteArray h = EntityAtPoint(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (!h.isEmpty()) {
                const QString layer = m_drawing->Text(m_drawing->records[size_t(m_drawing->FindHandle(h))], 8);
                if (LayerNames.isEmpty() || LayerNames.contains(layer, Qt::CaseInsensitive)) {
                    EditCadEntity(h);
                    taken = true;
                }
            }
        }
        // The paint step: what the press or release left pending.
        if (m_edit && (m_edit->StartPending || m_edit->EndPending)) m_edit->Paint();
        return taken;
    } catch (...) {
        core::messageDlg(failureText(std::current_exception()), core::MsgKind::Error, core::mbOKOnly);
        return true;
    }
}

// Fills a list element from a record of the drawing. It returns false, with element untouched, for
// an unknown handle or a kind without an editor. Id and State are left to the caller.
bool ElementFromEntity(const DxfDrawing& d, const QByteArray& handle, TElementItem& element)
{
    const int index = d.FindHandle(handle);
    if (index < 0) return false;
    const DxfRecord& e = d.records[size_t(index)];
    const int kind = TcdEditManager::EntityKind(e);
    if (kind != 2 && kind != 5 && kind != 8 && kind != 9 && kind != 16 && kind != 18) return false;
    element.ElementCode = ElementCodeOfKind(kind);
    element.Entity = handle;
    TPointList points;
    element.Radius = 0;
    element.Text.clear();
    switch (kind) {
    case 2: points = {{e.number(10), e.number(20), 0}, {e.number(11), e.number(21), 0}}; break;
    case 5:
        points = {{e.number(10), e.number(20), 0}};
        element.Radius = e.number(40);
        break;
    case 8:
        for (size_t i = size_t(index) + 1; i < d.records.size() && d.records[i].isType("VERTEX"); ++i)
            points << TPoint3{d.records[i].number(10), d.records[i].number(20), 0};
        break;
    case 9:
        for (const auto& p : lwVertices(e)) points << TPoint3{p[0], p[1], 0};
        break;
    case 16: {
        const double width = e.number(41);
        const TDrawingBox box = TextExtents(d, e);
        // Without a measurable box the bottom is taken one text height below the insertion point:
        // y = 10 and height 2.5 give 7.5.
        const double bottom = box.IsEmpty() ? e.number(20) - e.number(40) : box.Bottom;
        points = {{e.number(10), e.number(20), 0}, {e.number(10) + width, bottom, 0}};
        element.Text = MTextString(d, e);
        break;
    }
    case 18:
        points = {{e.number(10), e.number(20), 0}, {e.number(11), e.number(21), 0}};
        element.Text = d.Text(e, 1);
        break;
    }
    FormatVertexText(points, element.Vertices);
    element.Layer = d.Text(e, 8);
    // A missing group 62 means colour by layer, 256; 0 means by block. The sign is ignored, so -7
    // is treated like 7.
    const int aci = e.integer(62, 256);
    if (aci == 256)
        element.ColorCode = kColorByLayer;
    else if (aci == 0)
        element.ColorCode = kColorByBlock;
    else if (std::abs(aci) == 7)
        element.ColorCode = kColorForeground;
    else {
        const unsigned rgb = AciRgb(std::abs(aci));
        // Splits 0xRRGGBB into its channels: 0xFF8000 gives 255, 128, 0.
        element.ColorCode = RGBColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    }
    element.LineType = d.Text(e, 6);
    const int weight = e.integer(370, -1);
    // Group 370 counts hundredths of a millimetre, so 25 becomes 0.25. Negative values are codes
    // such as -1 for by layer and are kept as they are.
    element.LineWeight = weight < 0 ? double(weight) : weight / 100.0;
    element.TextStyle = kind == 16 || kind == 18 ? d.Text(e, 7) : QString();
    element.TextHeight = kind == 16 || kind == 18 ? e.number(40) : 0;
    element.Rotation = e.number(50);
    return true;
}

// Builds a manager whose events maintain the caller's element list and mode. elements, mode and
// modeChanged may be left empty, but what the pointers refer to must outlive the manager, whose
// handler keeps them.
std::unique_ptr<TcdEditManager> CreatePlanElementEditor(QGraphicsView* navigator, DxfDrawing* drawing,
                                                        const TCadDrawSettings* settings,
                                                        std::vector<TElementItem>* elements, int* mode,
                                                        std::function<void()> redraw,
                                                        std::function<void()> modeChanged)
{
    const TCadDrawSettings defaults;
    const TCadDrawSettings& s = settings ? *settings : defaults;
    auto manager = std::make_unique<TcdEditManager>(navigator, drawing, s.EditorTextStyles, s.EditorLayers);
    manager->DrawingChanged = std::move(redraw);
    // Shared because Notify runs copies of the handlers: a plain captured value would be lost
    // between the start event that stores the mode and the stop event that restores it.
    auto savedMode = std::make_shared<int>(mode ? *mode : 0);
    TcdEditManager* m = manager.get();
    // The pointer leads into the vector, so it holds only until an element is added or erased.
    const auto elementOf = [elements](const QByteArray& handle) -> TElementItem* {
        if (!elements || handle.isEmpty()) return nullptr;
        for (TElementItem& e : *elements)
            if (e.Entity == handle) return &e;
        return nullptr;
    };
    // The handler is stored inside the manager it points to, so m stays valid as long as the
    // handler does.
    manager->AddEventHandler(m, [m, elements, mode, savedMode, elementOf, modeChanged](TEditManagerEvent event,
                                                                                      DxfRecord* entity) {
        switch (event) {
        // The mode is 2 while an editor is open; the previous value returns with
        // emAfterEditorStop, which also follows a failed start.
        case emBeforeEditorStart:
            if (mode) {
                *savedMode = *mode;
                *mode = 2;
                if (modeChanged) modeChanged();
            }
            break;
        case emAfterEditorStop:
            if (mode) {
                *mode = *savedMode;
                if (modeChanged) modeChanged();
            }
            break;
        case emAfterNewElement: {
            if (!elements || !entity) break;
            TElementItem e;
            // Id 0 and State 1 mark an element added here; the other states set below are 2 for
            // changed and 3 for deleted.
            e.Id = 0;
            e.State = 1;
            if (ElementFromEntity(*m->Drawing(), entity->handle(), e)) elements->push_back(std::move(e));
            break;
        }
        case emAfterEditElement:
            if (TElementItem* e = entity ? elementOf(entity->handle()) : nullptr) {
                ElementFromEntity(*m->Drawing(), entity->handle(), *e);
                // A new element that is changed again stays new, so State 1 is not overwritten.
                if (e->State != 1) e->State = 2;
            }
            break;
        case emDeleteEntity:
            if (TElementItem* e = entity ? elementOf(entity->handle()) : nullptr) {
                // An element with an Id below 1, such as one just drawn, leaves the list at once.
                // Others stay with State 3, so the deletion can still be seen in the list.
                if (e->Id < 1)
                    elements->erase(elements->begin() + (e - elements->data()));
                else
                    e->State = 3;
            }
            break;
        default: break;
        }
    });
    // The editor starts switched off; the caller must enable it before StartEditor opens anything.
    manager->SetEnabled(false);
    return manager;
}

} // namespace cad
