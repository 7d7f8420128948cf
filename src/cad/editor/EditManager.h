#pragma once
// The element editor's controller: it takes over the plan view's mouse while an element is
// drawn or changed, picks elements under the pointer, creates the drawing entity of a new
// element and the edit object that fits it, writes the result into the drawing and tells
// every step to its subscribers (the tool bar and the plan window) through its connector.
#include "cad/editor/EditEntities.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QGraphicsView;

namespace cad {

class DxfDrawing;
class DxfRecord;
class TcdEditManager;
class TcdToolsBar;
struct TCadDrawSettings;
struct TDrawingBox;
struct TElementItem;

enum TEditManagerEvent {
    emSetPropNew,
    emSetPropEdit,
    emGetProp,
    emActiveChange,
    emEnabledChange,
    emAfterEditorStop,
    emBeforeEditorStart,
    emAfterNewElement,
    emAfterEditElement,
    emDeleteEntity
};

// A subscriber's handler; the entity may be null. A new element's entity is not yet part of
// the drawing for emSetPropNew, emGetProp and emBeforeEditorStart.
using TEditManagerEventProc = std::function<void(TEditManagerEvent event, DxfRecord* entity)>;

class TcdEditManagerConnect {
public:
    explicit TcdEditManagerConnect(TcdEditManager* manager) : Manager(manager) {}
    TcdEditManager* Manager;
    // A handler is known by its object and a slot number of that object. Adding a known
    // one returns its position + 1 and adds nothing; otherwise the new number of handlers.
    int AddHandler(const void* object, TEditManagerEventProc proc, int slot = 0);
    void RemoveHandler(const void* object, int slot = 0);
    int IndexOfHandler(const void* object, int slot = 0) const;
    // Every handler is told, in the order they were added; one that fails does not keep the
    // event from the others, and the failure is shown once they all had it.
    void Notify(TEditManagerEvent event, DxfRecord* entity);

    void CopyCadEntity();
    void DeleteCadEntity();
    void SetNewEntityType(int kind);
    void SetEnabled(bool value);

private:
    struct Handler {
        const void* object;
        int slot;
        TEditManagerEventProc proc;
    };
    std::vector<Handler> m_handlers;
};

class TcdEditManager : public QObject {
    Q_OBJECT
public:
    // The view shows the drawing with scene y = -drawing y; the names one a line.
    TcdEditManager(QGraphicsView* navigator, DxfDrawing* drawing, const QString& textStyleNames,
                   const QString& layerNames, QObject* parent = nullptr);
    ~TcdEditManager() override;

    bool Active = false;
    bool Enabled = false;
    int EditState = 0; // 0 new, not yet drawn; 1 an existing element; 2 a new one drawn
    int NewCadEntityType = 0;
    QStringList LayerNames, TextStyleNames;
    // Called when an entity of the drawing changed, appeared or went (the plan redraws).
    std::function<void()> DrawingChanged;
    // Snapping of a pointer's drawing point while an element is drawn; empty: ObjectSnap.
    std::function<QPointF(const QPointF&)> Snap;
    // The nearest end point, middle point, centre or vertex of the elements on the editor's
    // layers within 8 pixels of the point, else the nearest point on one of them, else the
    // point itself.
    QPointF ObjectSnap(const QPointF& point) const;

    QGraphicsView* Navigator() const { return m_navigator; }
    DxfDrawing* Drawing() const { return m_drawing; }
    TcdEditManagerConnect* Connect() { return &m_connect; }
    TcdEditCustomEntity* EditEntity() const { return m_edit.get(); }
    // The tool bar (hidden until the plan window places it); the manager frees it.
    TcdToolsBar* ToolsBar() const;
    // The entity edited or created (null: none).
    DxfRecord* CadEntity();
    QByteArray CadEntityHandle() const { return m_handle; }

    void AddEventHandler(const void* object, TEditManagerEventProc proc, int slot = 0);
    void RemoveEventHandler(const void* object, int slot = 0);
    void SetEnabled(bool value);
    void SetNewEntityType(int kind);
    void EditCadEntity(const QByteArray& handle);
    void CopyCadEntity();
    void StartEditor();
    void StopEditor();
    void FinishEdit(TcdEditCustomEntity* edit);
    void DeleteCadEntity();
    // Escape drops the edit, Delete removes the element; true when the key was taken.
    bool KeyDown(int& key, Qt::KeyboardModifiers modifiers);
    // The model-space entity drawn under a view pixel (a few pixels' tolerance); empty: none.
    QByteArray EntityAtPoint(const QPoint& pixel) const;

    static bool IsRectangle(int kind, const std::vector<TDrawPoint>& vertices, bool closed);
    // The kind of an entity (2 line, 5 circle, 8 polyline, 9 light polyline, 16 multiline
    // text, 18 text, 19 attribute definition, 20 attribute); -1 for others.
    static int EntityKind(const DxfRecord& entity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<TDrawPoint> EntityVertices(int index) const;
    void SetEntityVertices(const std::vector<TDrawPoint>& points);
    void LoadGeometry();
    void WriteGeometry(bool isNew);
    // A text that has no height of its own yet: fitted into its drawn box, or, when the box
    // gives none, the height of its style or of a plan's text.
    void FitNewTextHeight(DxfRecord& text, const TDrawingBox& box);
    void SetEntityVisible(bool visible);
    void Changed();
    void ReleaseEdit();

    QGraphicsView* m_navigator;
    DxfDrawing* m_drawing;
    TcdEditManagerConnect m_connect;
    std::unique_ptr<TcdEditCustomEntity> m_edit;
    std::vector<std::unique_ptr<TcdEditCustomEntity>> m_released;
    QByteArray m_handle;                // an entity of the drawing
    std::vector<DxfRecord> m_newRecords; // a new entity (and its vertices) not yet added
    QPointer<QWidget> m_toolsBar;
};

// The element record of an entity of the drawing (code, vertices, radius, text, layer,
// colour, line type, weight, style, height); false for an entity of no element kind.
bool ElementFromEntity(const DxfDrawing& d, const QByteArray& handle, TElementItem& element);

// The plan window's editor on its navigator and drawing, with the text styles and layers of
// the settings (none: "_red_line" only). Its handler, subscribed last, keeps the element
// list (a new element appended in state 1, a changed one in state 2 unless new, a deleted
// one dropped when never stored, else state 3) and sets the window's mode to 2 while an edit
// runs (modeChanged follows every change of it); redraw repaints the plan after a change.
// The editor starts switched off.
std::unique_ptr<TcdEditManager> CreatePlanElementEditor(QGraphicsView* navigator, DxfDrawing* drawing,
                                                        const TCadDrawSettings* settings,
                                                        std::vector<TElementItem>* elements, int* mode,
                                                        std::function<void()> redraw,
                                                        std::function<void()> modeChanged = {});

} // namespace cad
