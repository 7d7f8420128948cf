/*
 * Shows a scrollable grid of buttons and keeps them in step with the sub-windows of a QMdiArea.
 * Child events of the area's viewport put new windows into a waiting set; once the area lists them
 * they get buttons, and activation signals or queued queries move the selection to the current
 * window. Items report changes to their collection, which passes them on to the bar unless a batch
 * is open. A structure change finds the selection again by item id or drops it, and lays the
 * buttons out from the top, so an index held across such a change may mean another button.
 */
#include "core/startup/MdiButtonGroup.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

namespace mditabs {

const char kDragMimeType[] = "application/x-vedarii-mdi-button";

// The MDI sub-window a form stands for: the sub-window itself, or the one it is the form of.
QMdiSubWindow* subWindowOf(QWidget* form)
{
    if (!form) return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form)) return sub;
    // An inner widget counts only when its direct parent is a sub-window that holds it as its
    // content; any other child laid on a sub-window gives null.
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    return sub && sub->widget() == form ? sub : nullptr;
}

// The colour with its lightness (on a 0..240 scale) moved by amount; negative darkens.
QColor shadowColor(const QColor& color, int amount)
{
    float h = 0, s = 0, l = 0;
    color.toHsl().getHslF(&h, &s, &l);
    // The clamp keeps very dark and very light colours in range. For example lightness 0.5 with
    // amount -25 gives 120 - 25 = 95, so 95 / 240 = 0.396. The alpha of the colour is not carried
    // over.
    const float lightness = std::clamp(l * 240.0f + float(amount), 0.0f, 240.0f) / 240.0f;
    return QColor::fromHslF(h, s, lightness);
}

void fillGradient(QPainter& painter, const QRect& rect, const QColor& top, const QColor& bottom)
{
    if (rect.isEmpty()) return;
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect, gradient);
}

} // namespace mditabs

// --- TMdiGrpButtonItem ------------------------------------------------------------------

TMdiGrpButtonItem::TMdiGrpButtonItem(TMdiGrpButtonItems* collection) : m_collection(collection) {}

TMdiGrpButtonItem::~TMdiGrpButtonItem() = default;

// The title is read live from the sub-window, so it needs no copy here. An empty title falls back
// to the action's text, and m_caption counts only when there is no action.
QString TMdiGrpButtonItem::Caption() const
{
    if (QMdiSubWindow* form = Form()) {
        const QString title = form->windowTitle();
        if (!title.isEmpty()) return title;
    }
    return m_action ? m_action->text() : m_caption;
}

// Changes the stored caption, which stays unseen while a form with a title or an action supplies
// the text.
void TMdiGrpButtonItem::SetCaption(const QString& caption)
{
    if (caption == m_caption) return;
    m_caption = caption;
    Changed();
}

// The form's content is asked before its sub-window. After them comes the action's status tip, not
// its tool tip, and the stored hint counts only without an action.
QString TMdiGrpButtonItem::Hint() const
{
    if (QMdiSubWindow* form = Form()) {
        if (QWidget* inner = form->widget(); inner && !inner->toolTip().isEmpty()) return inner->toolTip();
        if (!form->toolTip().isEmpty()) return form->toolTip();
    }
    return m_action ? m_action->statusTip() : m_hint;
}

// No Changed() here: the hint is not painted, it is asked for when a tool tip is due.
void TMdiGrpButtonItem::SetHint(const QString& hint)
{
    m_hint = hint;
}

void TMdiGrpButtonItem::SetImageIndex(int index)
{
    if (index == m_imageIndex) return;
    m_imageIndex = index;
    Changed();
}

void TMdiGrpButtonItem::SetAction(QAction* action)
{
    m_action = action;
    if (action) {
        bool ok = false;
        // The image index is taken once, when the action is set; a later change of the property is
        // not followed. An action without a usable "ImageIndex" property leaves the item's index
        // as it was.
        const int image = action->property("ImageIndex").toInt(&ok);
        if (ok) m_imageIndex = image;
    }
    Changed();
}

QMdiSubWindow* TMdiGrpButtonItem::Form() const
{
    return m_form.data();
}

void TMdiGrpButtonItem::SetForm(QWidget* form)
{
    QMdiSubWindow* sub = mditabs::subWindowOf(form);
    m_form = sub;
    // Kept beside m_form for comparison by address alone: FindFormButton and RemoveButtonOf never
    // follow it, so a button can still be found by it while its sub-window is being destroyed.
    m_formId = sub;
    Changed();
}

TMdiButtonGroup* TMdiGrpButtonItem::ButtonGroup() const
{
    return m_collection ? m_collection->ButtonGroup() : nullptr;
}

// Searches the collection at every call, so the answer is right after moves and deletions; -1 for
// an item that belongs to no collection.
int TMdiGrpButtonItem::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TMdiGrpButtonItem::SetIndex(int index)
{
    if (m_collection) m_collection->Move(Index(), index);
}

void TMdiGrpButtonItem::ScrollIntoView()
{
    if (TMdiButtonGroup* bar = ButtonGroup()) bar->ScrollIntoView(Index());
}

// The id and the form stay the target's own. The caption copied is the stored one, not a title the
// source shows from its form.
void TMdiGrpButtonItem::Assign(const TMdiGrpButtonItem& source)
{
    m_caption = source.m_caption;
    m_hint = source.m_hint;
    m_imageIndex = source.m_imageIndex;
    m_action = source.m_action;
    OnClick = source.OnClick;
    Changed();
}

void TMdiGrpButtonItem::Changed()
{
    if (m_collection) m_collection->ItemChanged(this);
}

// --- TMdiGrpButtonItems -----------------------------------------------------------------

TMdiGrpButtonItems::TMdiGrpButtonItems(TMdiButtonGroup* buttonGroup) : m_buttonGroup(buttonGroup) {}

TMdiGrpButtonItems::~TMdiGrpButtonItems()
{
    m_buttonGroup = nullptr; // items going away with the bar tell nobody
    m_items.clear();
}

// Gives null for an index out of range, which callers rely on when they pass -1 for "no
// selection".
TMdiGrpButtonItem* TMdiGrpButtonItems::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

std::unique_ptr<TMdiGrpButtonItem> TMdiGrpButtonItems::NewItem()
{
    return std::make_unique<TMdiGrpButtonItem>(this);
}

TMdiGrpButtonItem* TMdiGrpButtonItems::Add()
{
    std::unique_ptr<TMdiGrpButtonItem> item = NewItem();
    // Ids count upwards and are not given out again, so an id kept across a click, a move or a
    // batch cannot come to mean a different item.
    item->m_id = m_nextId++;
    m_items.push_back(std::move(item));
    TMdiGrpButtonItem* added = m_items.back().get();
    // Outside a batch no selection is remembered, so the bar deselects on every addition; for
    // sub-windows SyncMdiChildren then queues the query that selects the active one again.
    StructureChanged();
    return added;
}

void TMdiGrpButtonItems::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    // Taken out of the list and cut off from the collection before it is destroyed, so the list is
    // already consistent when the item goes and when the bar is told.
    std::unique_ptr<TMdiGrpButtonItem> doomed = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    doomed->m_collection = nullptr;
    doomed.reset();
    StructureChanged();
}

void TMdiGrpButtonItems::Clear()
{
    if (m_items.empty()) return;
    // One batch for the whole loop: the bar hears of it once instead of laying out anew for each
    // deletion.
    BeginUpdate();
    while (!m_items.empty()) Delete(Count() - 1);
    EndUpdate();
}

void TMdiGrpButtonItems::Move(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || fromIndex >= Count()) return;
    // The check above has made sure there is at least one item, so the upper bound cannot fall
    // below the lower one.
    toIndex = std::clamp(toIndex, 0, Count() - 1);
    if (fromIndex == toIndex) return;
    auto from = m_items.begin() + fromIndex;
    auto to = m_items.begin() + toIndex;
    // toIndex is the final place of the item. With A B C D, moving 0 to 2 rotates the first three
    // to B C A D; moving 3 to 1 takes the other branch and gives A D B C.
    if (fromIndex < toIndex) std::rotate(from, from + 1, to + 1);
    else std::rotate(to, from, from + 1);
    StructureChanged();
}

TMdiGrpButtonItem* TMdiGrpButtonItems::FindItemID(int id) const
{
    for (const auto& item : m_items)
        if (item->m_id == id) return item.get();
    return nullptr;
}

int TMdiGrpButtonItems::IndexOf(const TMdiGrpButtonItem* item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item) return int(i);
    return -1;
}

void TMdiGrpButtonItems::Assign(const TMdiGrpButtonItems& source)
{
    // Without this test Clear() would empty the source before it is copied.
    if (&source == this) return;
    BeginUpdate();
    Clear();
    // The copies get new ids, so the selection remembered by BeginUpdate is not found again and
    // the bar ends up with none.
    for (int i = 0; i < source.Count(); ++i) Add()->Assign(*source.Items(i));
    EndUpdate();
}

void TMdiGrpButtonItems::BeginUpdate()
{
    // Only the outermost call remembers the selection; an inner batch starts when the items may
    // already have changed and the bar's index no longer fits them.
    if (m_updateCount == 0) {
        const TMdiGrpButtonItem* selected =
            m_buttonGroup ? Items(m_buttonGroup->ItemIndex()) : nullptr;
        m_originalId = selected ? selected->m_id : -1;
    }
    ++m_updateCount;
}

void TMdiGrpButtonItems::EndUpdate()
{
    if (m_updateCount == 0) return;
    // The count has to be back at 0 before StructureChanged runs, as that passes nothing on while
    // a batch is open. An EndUpdate without its BeginUpdate is ignored above.
    if (--m_updateCount > 0) return;
    StructureChanged();
    // The remembered selection belongs to this batch only; kept longer, a later change
    // would select a button that was deselected since.
    m_originalId = -1;
}

// Within a batch single changes are dropped without loss: the structure change at its end repaints
// the whole bar.
void TMdiGrpButtonItems::ItemChanged(TMdiGrpButtonItem* item)
{
    if (m_updateCount == 0 && m_buttonGroup) m_buttonGroup->ItemsChanged(item);
}

void TMdiGrpButtonItems::StructureChanged()
{
    if (m_updateCount == 0 && m_buttonGroup) m_buttonGroup->ItemsStructureChanged(m_originalId);
}

// --- TMdiButtonGroup: set-up and properties -----------------------------------------------

TMdiButtonGroup::TMdiButtonGroup(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_items(std::make_unique<TMdiGrpButtonItems>(this)),
      m_options(gboGroupStyle | gboShowCaptions)
{
    setFrameStyle(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Needed to follow the mouse with no button held, which the hot button depends on.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false); // every pixel is painted
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, 0);
    resize(150, 29);

    m_dragScrollTimer = new QTimer(this);
    // Single shot, because DragScrollStep starts it again itself with an interval that depends on
    // how near the edge the mouse is.
    m_dragScrollTimer->setSingleShot(true);
    connect(m_dragScrollTimer, &QTimer::timeout, this, &TMdiButtonGroup::DragScrollStep);
}

TMdiButtonGroup::~TMdiButtonGroup()
{
    // Must come before the items go: it walks them to find the sub-windows that still have this
    // bar as event filter.
    UnhookClient();
    m_items.reset();
}

QSize TMdiButtonGroup::sizeHint() const
{
    return QSize(150, 29);
}

// Lets a layout shrink the bar to nothing; VisibleRows may then be 0, which the layout, painting
// and scrolling code allows for.
QSize TMdiButtonGroup::minimumSizeHint() const
{
    return QSize(0, 0);
}

void TMdiButtonGroup::SetItems(const TMdiGrpButtonItems& items)
{
    m_items->Assign(items);
}

void TMdiButtonGroup::SetButtonOptions(TGrpButtonOptions options)
{
    if (options == m_options) return;
    m_options = options;
    // Without group style there is no selection, and SetItemIndex would refuse to clear it later,
    // so it is cleared here directly.
    if (!(m_options & gboGroupStyle)) m_itemIndex = -1;
    const bool reorder = m_options.testFlag(gboAllowReorder);
    setAcceptDrops(reorder);
    // Drag events reach the bar through its viewport, so the viewport has to accept drops along
    // with it.
    viewport()->setAcceptDrops(reorder);
    RecalcLayout();
}

void TMdiButtonGroup::SetBorderStyle(TBorderStyle style)
{
    if (style == m_borderStyle) return;
    m_borderStyle = style;
    setFrameStyle(style == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TMdiButtonGroup::SetButtonWidth(int width)
{
    // Zero and negative sizes are refused because the layout and the hit test divide by the width,
    // as they do by the height.
    if (width <= 0 || width == m_buttonWidth) return;
    m_buttonWidth = width;
    RecalcLayout();
}

void TMdiButtonGroup::SetButtonHeight(int height)
{
    if (height <= 0 || height == m_buttonHeight) return;
    m_buttonHeight = height;
    RecalcLayout();
}

// Selects without clicking: no handler runs. -1 deselects, and as UpdateButton ignores indexes out
// of range, neither the old nor the new one needs a test. Without group style the call does
// nothing.
void TMdiButtonGroup::SetItemIndex(int index)
{
    if (index == m_itemIndex || !(m_options & gboGroupStyle)) return;
    const int old = m_itemIndex;
    m_itemIndex = index;
    m_focusIndex = index;
    UpdateButton(old);
    UpdateButton(index);
}

void TMdiButtonGroup::SetImages(const QList<QIcon>& images, QSize imageSize)
{
    m_images = images;
    m_imageSize = imageSize;
    viewport()->update();
}

void TMdiButtonGroup::SetDrawingStyle(TMdiButtonGroupDrawingStyle style)
{
    m_drawingStyle = style;
    viewport()->update();
}

// While no start colour is set the palette's base colour is used, so the gradient follows a change
// of palette.
QColor TMdiButtonGroup::GradientStartColor() const
{
    return m_gradientStart.isValid() ? m_gradientStart : palette().color(QPalette::Base);
}

void TMdiButtonGroup::SetGradientStartColor(const QColor& color)
{
    m_gradientStart = color;
    viewport()->update();
}

void TMdiButtonGroup::SetGradientEndColor(const QColor& color)
{
    m_gradientEnd = color;
    viewport()->update();
}

void TMdiButtonGroup::SetHotTrackColor(const QColor& color)
{
    m_hotTrackColor = color;
    viewport()->update();
}

// The margin is the gap before the caption of a button without a picture; a picture from the image
// list replaces it with its own width.
void TMdiButtonGroup::SetMargin(unsigned margin)
{
    m_margin = margin;
    viewport()->update();
}

void TMdiButtonGroup::SetOnBeforeDrawButton(DrawEvent event)
{
    m_onBeforeDrawButton = std::move(event);
    viewport()->update();
}

void TMdiButtonGroup::SetOnDrawButton(DrawEvent event)
{
    m_onDrawButton = std::move(event);
    viewport()->update();
}

void TMdiButtonGroup::SetOnAfterDrawButton(DrawEvent event)
{
    m_onAfterDrawButton = std::move(event);
    viewport()->update();
}

void TMdiButtonGroup::SetOnDrawIcon(DrawIconEvent event)
{
    m_onDrawIcon = std::move(event);
    viewport()->update();
}

// Takes over items, button size and options. Images, colours, drawing style and event handlers
// stay as they are here, and the selection is lost as the items are replaced.
void TMdiButtonGroup::Assign(const TMdiButtonGroup& source)
{
    if (&source == this) return;
    m_items->Assign(source.Items());
    SetButtonHeight(source.ButtonHeight());
    SetButtonWidth(source.ButtonWidth());
    SetButtonOptions(source.ButtonOptions());
}

TMdiGrpButtonItem* TMdiButtonGroup::CreateButton()
{
    return m_items->Add();
}

// --- items ----------------------------------------------------------------------------------

void TMdiButtonGroup::ItemsChanged(TMdiGrpButtonItem* item)
{
    if (item) UpdateButton(item->Index());
}

void TMdiButtonGroup::ItemsStructureChanged(int selectedId)
{
    // dropEvent moves an item with this set and puts the selection right itself; going on here
    // would deselect and scroll back to the top.
    if (m_moveInProgress) return;
    TMdiGrpButtonItem* selected = selectedId >= 0 ? m_items->FindItemID(selectedId) : nullptr;
    // No id to look for, or its item is gone: the old index may now belong to another button, so
    // it must not be kept.
    if (!selected) {
        m_itemIndex = -1;
        m_focusIndex = -1;
    } else if (m_options & gboGroupStyle) {
        m_itemIndex = selected->Index();
        m_focusIndex = m_itemIndex;
    }
    // A press or drag on a button that moved or went away must not act on its successor.
    m_pressedIndex = -1;
    m_dragIndex = -1;
    // The hot button goes by place, not by item, so it stays while a button is there; the next
    // mouse move sets it anew.
    if (m_hotIndex >= m_items->Count()) m_hotIndex = -1;
    RecalcLayout();
}

// --- layout and scrolling -----------------------------------------------------------------

int TMdiButtonGroup::ColumnCount() const
{
    if (m_options & gboFullSize) return 1;
    // At least one column even when the viewport is narrower than a button, since callers divide
    // by the result. A viewport 250 wide with buttons of 100 gives 2.
    return std::max(1, viewport()->width() / m_buttonWidth);
}

// Counts whole rows: 60 pixels with buttons of 24 give 2. It is 0 when the viewport is lower than
// one button.
int TMdiButtonGroup::VisibleRows() const
{
    return viewport()->height() / m_buttonHeight;
}

// Works for an index outside the view too, and for Count(), the slot after the last button. With 3
// columns and button 3 the first visible, index 7 has offset 4 and so lies in row 1, column 1. An
// index before the first visible one gets a negative row or column, hence a rectangle off the
// viewport.
QRect TMdiButtonGroup::ButtonRect(int index) const
{
    const int columns = ColumnCount();
    const int offset = index - FirstVisible();
    const int row = offset / columns;
    const int column = offset % columns;
    if (m_options & gboFullSize) return QRect(0, row * m_buttonHeight, viewport()->width(), m_buttonHeight);
    return QRect(column * m_buttonWidth, row * m_buttonHeight, m_buttonWidth, m_buttonHeight);
}

int TMdiButtonGroup::ButtonAtPoint(int x, int y) const
{
    const int width = viewport()->width();
    const int height = viewport()->height();
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    const int columns = ColumnCount();
    const int row = y / m_buttonHeight;
    const int column = (m_options & gboFullSize) ? 0 : x / m_buttonWidth;
    // The strip to the right of the last whole column belongs to no button.
    if (column >= columns) return -1;
    const int index = FirstVisible() + row * columns + column;
    if (index >= m_items->Count()) return -1;
    if ((row + 1) * m_buttonHeight > height) return -1; // a partly visible row
    return index;
}

void TMdiButtonGroup::RecalcLayout()
{
    // Showing or hiding the scroll bar resizes the viewport, which lands here again.
    if (m_inRecalc) {
        // The outer call is still in its loop and makes another pass with the new viewport size.
        m_recalcAgain = true;
        return;
    }
    QScopedValueRollback<bool> guard(m_inRecalc, true);
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar takes width from the viewport, which can change the number of columns and
    // with it whether the buttons fit. A pass that caused no resize ends the loop; the limit stops
    // it should showing and hiding keep undoing each other.
    for (int pass = 0; pass < 4; ++pass) {
        m_recalcAgain = false;
        const int rows = VisibleRows();
        const int columns = ColumnCount();
        const int count = m_items->Count();
        m_scrollPos = 0;
        const bool fits = rows * columns >= count;
        if (fits) {
            // Nothing to scroll: no wheel or key may move the buttons out of view.
            m_maxScroll = 0;
            bar->setRange(0, 0);
        } else {
            // Rows needed, rounded up: 7 buttons in 2 columns need (7 + 1) / 2 = 4. With 3 rows
            // visible m_maxScroll becomes 1, the number of rows that can be scrolled.
            const int needed = (count + columns - 1) / columns;
            const int page = std::min(rows, needed);
            m_maxScroll = needed - page;
            bar->setPageStep(rows);
            bar->setRange(0, m_maxScroll);
        }
        bar->setValue(0);
        // Set again, because changing the range or value of the scroll bar may have gone through
        // scrollContentsBy and stored another position.
        m_scrollPos = 0;
        // Shown or hidden now, not later from the event loop: a later resize would undo
        // the scrolling that follows this layout.
        const Qt::ScrollBarPolicy policy = fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn;
        if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
        if (!m_recalcAgain) break;
    }
    viewport()->update();
}

void TMdiButtonGroup::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
}

void TMdiButtonGroup::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    RecalcLayout();
}

// Reached when the scroll bar moves, whether by the user or by SetScrollPosition. Nothing is
// shifted on the screen; the buttons are painted anew from the position, which counts rows, not
// pixels.
void TMdiButtonGroup::scrollContentsBy(int, int)
{
    m_scrollPos = verticalScrollBar()->value();
    viewport()->update();
}

void TMdiButtonGroup::SetScrollPosition(int position)
{
    position = std::clamp(position, 0, m_maxScroll);
    if (position == m_scrollPos) return;
    // Stored before the scroll bar is told, so the scrollContentsBy call that follows finds the
    // same position.
    m_scrollPos = position;
    verticalScrollBar()->setValue(position);
    viewport()->update();
}

void TMdiButtonGroup::ScrollLines(int lines)
{
    SetScrollPosition(m_scrollPos + lines);
}

void TMdiButtonGroup::ScrollIntoView(int index)
{
    if (index < 0 || index >= m_items->Count()) return;
    // Scrolls no further than needed: upwards until the button's row is the first one, downwards
    // until it is the last. With 3 rows of 2 shown from button 0, index 7 is out of sight because
    // 0 + 6 <= 7.
    if (index < FirstVisible()) {
        while (FirstVisible() > index && m_scrollPos > 0) ScrollLines(-1);
        return;
    }
    // Stops at the last position: a bar lower than one button never shows the index.
    while (FirstVisible() + VisibleRows() * ColumnCount() <= index && m_scrollPos < m_maxScroll)
        ScrollLines(1);
}

void TMdiButtonGroup::wheelEvent(QWheelEvent* event)
{
    // The buttons are about to move under a mouse that stands still, so the hot one would no
    // longer be the one below it.
    SetHotIndex(-1);
    // Turning the wheel towards the user gives a negative delta and goes down one row, or with
    // Ctrl a page, which RecalcLayout set to the visible rows. Other modifiers scroll nothing, yet
    // the event is accepted so that no parent scrolls instead.
    const int direction = event->angleDelta().y() < 0 ? 1 : event->angleDelta().y() > 0 ? -1 : 0;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (direction != 0 && mods == Qt::NoModifier && m_maxScroll >= 1) ScrollLines(direction);
    else if (direction != 0 && mods == Qt::ControlModifier && m_maxScroll > 0)
        ScrollLines(direction * verticalScrollBar()->pageStep());
    event->accept();
}

// --- painting -------------------------------------------------------------------------------

QColor TMdiButtonGroup::ButtonFace() const
{
    return palette().color(QPalette::Button);
}

void TMdiButtonGroup::PaintBackground(QPainter& painter, const QRect& rect) const
{
    if (rect.isEmpty()) return;
    if (m_drawingStyle == dsGradient) mditabs::fillGradient(painter, rect, GradientStartColor(), m_gradientEnd);
    else painter.fillRect(rect, ButtonFace());
}

void TMdiButtonGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect client = viewport()->rect();
    const int count = m_items->Count();
    if (count == 0) {
        PaintBackground(painter, client);
        return;
    }
    const int columns = ColumnCount();
    const int first = FirstVisible();
    // Buttons of a partly visible row are not drawn, in keeping with ButtonAtPoint, which does not
    // hit them.
    const int last = std::min(count, first + VisibleRows() * columns);
    QRect r;
    for (int i = first; i < last; ++i) {
        r = ButtonRect(i);
        TButtonDrawState state;
        if (i == m_hotIndex) {
            state |= bdsHot;
            // Looks pressed only while the mouse is over it: sliding off the button shows that a
            // release there will not click.
            if (i == m_pressedIndex) state |= bdsDown;
        }
        if (i == m_itemIndex) state |= bdsSelected;
        if (i == m_insertTop) state |= bdsInsertTop;
        else if (i == m_insertBottom) state |= bdsInsertBottom;
        else if (i == m_insertRight) state |= bdsInsertRight;
        else if (i == m_insertLeft) state |= bdsInsertLeft;
        // DrawButton gives the focus no look of its own; the state is passed on to the drawing
        // handlers.
        if (i == m_focusIndex && hasFocus()) state |= bdsFocused;
        DrawButton(i, &painter, state, r);
        // The viewport does not fill its own background, so the strip beside each full row has to
        // be painted here, or old pixels would stay.
        if ((i - first + 1) % columns == 0)
            PaintBackground(painter, QRect(r.right() + 1, r.top(), client.right() - r.right(), r.height()));
    }
    // Still null when there are buttons but no whole row fits; the loop drew nothing then.
    if (r.isNull()) {
        PaintBackground(painter, client);
        return;
    }
    // The rest of the last row, which may be short, and then everything below it, including the
    // space of a partly visible row.
    PaintBackground(painter, QRect(r.right() + 1, r.top(), client.right() - r.right(), r.height()));
    PaintBackground(painter, QRect(0, r.bottom() + 1, client.width(), client.bottom() - r.bottom()));
}

void TMdiButtonGroup::DrawButton(int index, QPainter* canvas, TButtonDrawState state, const QRect& rect)
{
    // This handler replaces the drawing altogether, so neither the before nor the after handler is
    // called for the button.
    if (m_onDrawButton) {
        m_onDrawButton(this, index, canvas, rect, state);
        return;
    }
    const TMdiGrpButtonItem* item = m_items->Items(index);
    canvas->save();
    canvas->setFont(font());
    QColor brush = ButtonFace();
    // Selected and pressed look the same and win over hot: the hot-track colour darkened by 25 of
    // 240 steps.
    if (state & (bdsSelected | bdsDown)) brush = mditabs::shadowColor(m_hotTrackColor, -25);
    else if (state & bdsHot) brush = m_hotTrackColor;
    canvas->setBrush(brush);
    canvas->setPen(palette().color(QPalette::ButtonText));

    // The handler may change the painter: the brush is read back below as the ground colour, the
    // font decides the text metrics and the pen draws the caption.
    if (m_onBeforeDrawButton) m_onBeforeDrawButton(this, index, canvas, rect, state);
    const QColor base = canvas->brush().color();
    const QColor edge = mditabs::shadowColor(base, -25);
    const QColor line = mditabs::shadowColor(edge, -50);
    canvas->fillRect(rect, base);
    // A button that is hot, pressed or selected keeps its flat colour and gets a frame; the
    // gradient is for the others.
    if (state & (bdsHot | bdsDown | bdsSelected)) {
        // Saved apart, so that the pen for the caption is back once the frame is drawn.
        canvas->save();
        canvas->setPen(line);
        canvas->setBrush(Qt::NoBrush);
        canvas->drawRect(rect.adjusted(0, 0, -1, -1));
        canvas->restore();
    } else if (m_drawingStyle == dsGradient) {
        mditabs::fillGradient(*canvas, rect, GradientStartColor(), m_gradientEnd);
    }

    const QFontMetrics metrics(canvas->font());
    int textLeft = rect.left() + 4;
    // Centres the text: in a button 24 high a font 16 high starts 4 below the top. A font higher
    // than the button starts at the top instead of above it.
    int textTop = std::max(rect.top(), rect.top() + (rect.height() - metrics.height()) / 2);
    if (m_drawingStyle == dsNormal && (state & bdsDown)) {
        ++textLeft;
        ++textTop;
    }

    int textOffset = int(m_margin);
    if (m_onDrawIcon) {
        m_onDrawIcon(this, index, canvas, rect, state, textOffset);
    } else if (item && item->ImageIndex() >= 0 && item->ImageIndex() < m_images.size()) {
        const int imageTop = std::max(rect.top(), rect.top() + (rect.height() - m_imageSize.height()) / 2);
        canvas->drawPixmap(textLeft - 1, imageTop, m_images.at(item->ImageIndex()).pixmap(m_imageSize));
        // A picture 16 wide puts the caption 17 to the right of textLeft; the margin no longer
        // counts.
        textOffset = m_imageSize.width() + 1;
    }

    if (state & (bdsInsertLeft | bdsInsertTop | bdsInsertRight | bdsInsertBottom)) {
        QRect bar;
        if (state & bdsInsertLeft) bar = QRect(rect.left() - 2, rect.top(), 2, rect.height());
        else if (state & bdsInsertTop) bar = QRect(rect.left(), rect.top() - 1, rect.width(), 2);
        else if (state & bdsInsertRight) bar = QRect(rect.right() + 1, rect.top(), 2, rect.height());
        else bar = QRect(rect.left(), rect.bottom(), rect.width(), 2);
        canvas->fillRect(bar, line);
    }

    if ((m_options & gboShowCaptions) && item) {
        const QRect textRect(QPoint(textLeft + textOffset, textTop), QPoint(rect.right() - 1, rect.bottom() - 1));
        // A button too narrow for its picture and margin leaves no room, and the caption is left
        // out.
        if (textRect.width() > 0) {
            const QString text = metrics.elidedText(item->Caption(), Qt::ElideRight, textRect.width());
            canvas->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }

    // Called before the painter is restored, so the handler still has the font and pen the caption
    // was drawn with.
    if (m_onAfterDrawButton) m_onAfterDrawButton(this, index, canvas, rect, state);
    canvas->restore();
}

// Accepts -1 and indexes that have gone out of range, so callers can pass an old index without
// looking at it first.
void TMdiButtonGroup::UpdateButton(int index)
{
    if (index < 0 || index >= m_items->Count()) return;
    viewport()->update(ButtonRect(index));
}

void TMdiButtonGroup::SetHotIndex(int index)
{
    if (index == m_hotIndex) return;
    // The old button has to be repainted as well as the new one. The handler runs last, and also
    // with -1 when the mouse leaves the buttons.
    UpdateButton(m_hotIndex);
    m_hotIndex = index;
    UpdateButton(index);
    if (OnHotButton) OnHotButton(this, index);
}

// --- mouse, keyboard and focus ----------------------------------------------------------------

void TMdiButtonGroup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    m_dragStarted = false;
    const QPoint pos = event->position().toPoint();
    m_pressedIndex = ButtonAtPoint(pos.x(), pos.y());
    if (m_pressedIndex == -1) return;
    if (m_options & gboAllowReorder) {
        // Kept apart from m_pressedIndex, which is cleared below for the selected button: that one
        // cannot be clicked but can still be dragged.
        m_dragIndex = m_pressedIndex;
        m_mouseDownPos = pos;
    }
    // The selected button is never drawn pressed and a release over it does nothing.
    if (m_pressedIndex == m_itemIndex) m_pressedIndex = -1;
    else UpdateButton(m_pressedIndex);
}

void TMdiButtonGroup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if ((m_options & gboAllowReorder) && m_dragIndex != -1 && (event->buttons() & Qt::LeftButton)) {
        const int threshold = QApplication::startDragDistance();
        if (std::abs(pos.x() - m_mouseDownPos.x()) >= threshold ||
            std::abs(pos.y() - m_mouseDownPos.y()) >= threshold) {
            // From here on the place where the drag begins, from which StartButtonDrag works out
            // the hot spot of the picture.
            m_mouseDownPos = pos;
            const int pressed = m_pressedIndex;
            // The press has become a drag and must not end as a click.
            m_pressedIndex = -1;
            UpdateButton(pressed);
            SetHotIndex(-1);
            m_dragStarted = true;
            // Runs an event loop until the drop, during which the bar itself may be destroyed; no
            // member may be touched after it, hence the return at once.
            StartButtonDrag();
            return;
        }
    }
    SetHotIndex(ButtonAtPoint(pos.x(), pos.y()));
}

void TMdiButtonGroup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    if (!m_dragStarted) {
        // Copied and cleared before any handler runs, so a handler that causes further events
        // finds no press still open.
        const int pressed = m_pressedIndex;
        m_pressedIndex = -1;
        m_dragIndex = -1;
        const QPoint pos = event->position().toPoint();
        // A click needs press and release over the same button; sliding away before the release
        // calls it off.
        if (pressed != -1 && pressed == ButtonAtPoint(pos.x(), pos.y())) {
            UpdateButton(pressed);
            // The click may open or close windows: the selection follows the item, not the slot.
            const int id = m_items->Items(pressed)->ID();
            DoButtonClicked(pressed);
            if (TMdiGrpButtonItem* item = m_items->FindItemID(id); item && (m_options & gboGroupStyle))
                SetItemIndex(item->Index());
        } else if (pressed != -1) {
            UpdateButton(pressed);
        }
        // Fires for any left release that ended no drag, also over empty space or the selected
        // button.
        if (OnClick) OnClick(this);
    }
    m_dragStarted = false;
}

void TMdiButtonGroup::keyPressEvent(QKeyEvent* event)
{
    const int count = m_items->Count();
    const bool group = m_options.testFlag(gboGroupStyle);
    // In group style the arrow keys move the selection itself, otherwise just the focus; in both
    // cases the button is clicked only by Enter or Space.
    const int current = group ? m_itemIndex : m_focusIndex;
    int target = 0;
    switch (event->key()) {
    case Qt::Key_Down: target = current + ColumnCount(); break;
    case Qt::Key_Up: target = current - ColumnCount(); break;
    case Qt::Key_Left: target = current - 1; break;
    case Qt::Key_Right: target = current + 1; break;
    case Qt::Key_PageDown: target = current + VisibleRows(); break;
    case Qt::Key_PageUp: target = current - VisibleRows(); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (group) {
            if (m_itemIndex != -1) DoButtonClicked(m_itemIndex);
        } else if (m_focusIndex >= 0 && m_focusIndex < count) {
            DoButtonClicked(m_focusIndex);
        }
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    // With no buttons the upper bound of the clamp below would be -1, under its lower bound.
    if (count == 0) return;
    // With 5 buttons in 2 columns, Down on button 4 aims at 6, is brought back to 4 and so changes
    // nothing.
    target = std::clamp(target, 0, count - 1);
    if (target == current) return;
    // Scrolled first, as UpdateButton works out the rectangle from the scroll position.
    ScrollIntoView(target);
    if (group) {
        SetItemIndex(target);
    } else {
        const int old = m_focusIndex;
        m_focusIndex = target;
        UpdateButton(old);
        UpdateButton(target);
    }
}

void TMdiButtonGroup::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Gives the keyboard a place to start from without selecting anything.
    if (m_focusIndex == -1 && m_items->Count() > 0) m_focusIndex = 0;
    UpdateButton(m_focusIndex);
}

void TMdiButtonGroup::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    UpdateButton(m_focusIndex);
}

bool TMdiButtonGroup::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        // No mouse move follows once the mouse has left, so the hot button has to be cleared here.
        SetHotIndex(-1);
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        // With hints off, or no button under the mouse, a tip still showing is taken away and the
        // event counts as dealt with.
        const int index = m_showHint ? ButtonAtPoint(help->pos().x(), help->pos().y()) : -1;
        if (index == -1) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const TMdiGrpButtonItem* item = m_items->Items(index);
        QString text = item->Hint();
        if (text.isEmpty()) text = item->Caption();
        // The rectangle ties the tip to this button: it goes when the mouse moves off it.
        QToolTip::showText(help->globalPos(), text, viewport(), ButtonRect(index));
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- clicking ---------------------------------------------------------------------------------

void TMdiButtonGroup::DoButtonClicked(int index)
{
    // The first that is there takes the click and ends it: the item's handler, its action, the
    // bar's OnButtonClicked, and last the activation of its window. A bar with OnButtonClicked set
    // therefore leaves the activation to that handler.
    TMdiGrpButtonItem* item = m_items->Items(index);
    if (!item) return;
    if (item->OnClick) {
        item->OnClick(item);
        return;
    }
    if (QAction* action = item->Action()) {
        action->trigger();
        return;
    }
    if (OnButtonClicked) {
        OnButtonClicked(this, index);
        return;
    }
    QMdiSubWindow* form = item->Form();
    if (!form) return;
    // The activation reports the new active child at once; the caller selects the button.
    QScopedValueRollback<bool> guard(m_activating, true);
    if (!form->isVisible()) return;
    // A minimized window is restored before it is activated; one that is hidden was left alone
    // above.
    if (form->isMinimized()) {
        form->show();
        form->showNormal();
    }
    if (QMdiArea* area = form->mdiArea()) area->setActiveSubWindow(form);
    form->raise();
}

// --- the MDI hook -----------------------------------------------------------------------------

void TMdiButtonGroup::SetMdiClient(QMdiArea* client)
{
    if (client == m_client) return;
    // The old area's signals and filters are dropped before the new one is taken; its buttons stay
    // in the bar. A null client stops here with everything unhooked.
    UnhookClient();
    m_client = client;
    if (!client) return;
    // The area's sub-windows are children of its viewport, so their coming and going is seen
    // there. Windows already in the area send no such event and get their buttons through
    // AddFormButton.
    m_clientViewport = client->viewport();
    m_clientViewport->installEventFilter(this);
    connect(client, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // A new window can become active before it has a button; the buttons are brought up to
        // date first, so that there is one to select.
        SyncMdiChildren();
        SelectFormButton(window);
    });
    connect(client, &QObject::destroyed, this, [this] {
        m_client = nullptr;
        m_clientViewport = nullptr;
    });
}

QMdiArea* TMdiButtonGroup::MdiClient() const
{
    return m_client.data();
}

void TMdiButtonGroup::UnhookClient()
{
    if (m_client) disconnect(m_client, nullptr, this, nullptr);
    if (m_clientViewport) m_clientViewport->removeEventFilter(this);
    // These pointers are still alive: a waiting child that is removed or destroyed takes itself
    // out of the set.
    for (const QObject* child : std::as_const(m_pendingChildren)) {
        auto* watched = const_cast<QObject*>(child);
        watched->removeEventFilter(this);
        disconnect(watched, nullptr, this, nullptr);
    }
    for (int i = 0; i < m_items->Count(); ++i)
        if (QMdiSubWindow* form = m_items->Items(i)->Form()) {
            form->removeEventFilter(this);
            disconnect(form, nullptr, this, nullptr);
        }
    m_pendingChildren.clear();
    m_client = nullptr;
    m_clientViewport = nullptr;
}

// Only listens: the base class gives the result, so what the bar learns here does not hold an
// event back.
bool TMdiButtonGroup::eventFilter(QObject* watched, QEvent* event)
{
    ClientWindowProc(watched, event);
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TMdiButtonGroup::ClientWindowProc(QObject* watched, QEvent* event)
{
    if (watched == m_clientViewport.data()) {
        if (event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) WatchMdiChild(child);
        } else if (event->type() == QEvent::ChildRemoved) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            m_pendingChildren.remove(child);
            // The child may be in the middle of its destruction, so it is used as a plain QObject
            // and its button is looked up by address. A window moved to another parent passes here
            // too and loses its button.
            child->removeEventFilter(this);
            disconnect(child, nullptr, this, nullptr);
            RemoveButtonOf(child);
        }
        return;
    }
    if (m_pendingChildren.contains(watched)) {
        // A sub-window is complete once the area lists it; it announces itself with its
        // first event after that (at the latest when it is shown).
        if (qobject_cast<QMdiSubWindow*>(watched)) SyncMdiChildren();
        return;
    }
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        // The caption is read from the window when the button is painted, so a repaint is all a
        // new title needs.
        if (TMdiGrpButtonItem* item = FindFormButton(static_cast<QWidget*>(watched))) UpdateButton(item->Index());
        break;
    case QEvent::WindowStateChange: ScheduleActiveQuery(); break;
    default: break;
    }
}

void TMdiButtonGroup::WatchMdiChild(QObject* child)
{
    // The area creates its sub-windows on its viewport: at this point the object is still
    // being constructed and not yet one of the area's windows.
    if (m_pendingChildren.contains(child)) return;
    m_pendingChildren.insert(child);
    child->installEventFilter(this);
    // Covers a child destroyed while it waits; the captured pointer serves as a key and is not
    // followed.
    connect(child, &QObject::destroyed, this, [this, child] {
        m_pendingChildren.remove(child);
        RemoveButtonOf(child);
    });
    // A fallback for a window that sends no event of its own after the area has taken it in.
    ScheduleSync();
}

void TMdiButtonGroup::ScheduleSync()
{
    if (m_syncQueued) return;
    // Several windows created in a row share one queued call.
    m_syncQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the work, so that a window added meanwhile can queue another call.
        m_syncQueued = false;
        SyncMdiChildren();
        // What is still pending now is no sub-window of the area (a rubber band, say).
        const QSet<const QObject*> pending = m_pendingChildren;
        // Walks a copy, because the loop takes children out of the set. A sub-window the area does
        // not list yet is skipped and goes on waiting.
        for (const QObject* child : pending) {
            if (qobject_cast<const QMdiSubWindow*>(child)) continue;
            auto* other = const_cast<QObject*>(child);
            m_pendingChildren.remove(child);
            other->removeEventFilter(this);
            disconnect(other, nullptr, this, nullptr);
        }
    }, Qt::QueuedConnection);
}

void TMdiButtonGroup::SyncMdiChildren()
{
    if (!m_client || m_pendingChildren.isEmpty()) return;
    bool added = false;
    // Creation order puts the buttons in the order in which the windows were opened.
    for (QMdiSubWindow* sub : m_client->subWindowList(QMdiArea::CreationOrder)) {
        // False for a window that is not waiting, such as one whose button was made earlier.
        if (!m_pendingChildren.remove(sub)) continue;
        AddFormButton(sub);
        added = true;
    }
    // Adding a button dropped the selection, so the current window has to be looked up again.
    if (added) ScheduleActiveQuery();
}

void TMdiButtonGroup::ScheduleActiveQuery()
{
    // Stands for the frame asking which child is active whenever it is idle.
    if (m_activeQueryQueued) return;
    m_activeQueryQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_activeQueryQueued = false;
        // Asked from the event loop, after the area has finished the change that led here. No
        // current window means no button selected.
        if (m_client) SelectFormButton(m_client->currentSubWindow());
    }, Qt::QueuedConnection);
}

TMdiGrpButtonItem* TMdiButtonGroup::FindFormButton(QWidget* form) const
{
    QMdiSubWindow* sub = mditabs::subWindowOf(form);
    if (!sub) return nullptr;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->Items(i)->m_formId == sub) return m_items->Items(i);
    return nullptr;
}

void TMdiButtonGroup::AddFormButton(QWidget* form)
{
    QMdiSubWindow* sub = mditabs::subWindowOf(form);
    if (!sub) return;
    // A window that has its button keeps it, so calling this twice makes no second one.
    TMdiGrpButtonItem* item = FindFormButton(sub);
    if (!item) item = CreateButton();
    item->SetForm(sub);
    if (m_client && sub->mdiArea() == m_client) {
        sub->installEventFilter(this);
        // Removes the connection made while the window waited or by an earlier call, so that its
        // end is reported here once.
        disconnect(sub, &QObject::destroyed, this, nullptr);
        connect(sub, &QObject::destroyed, this, [this, sub] { RemoveButtonOf(sub); });
    }
}

void TMdiButtonGroup::RemoveFormButton(QWidget* form)
{
    RemoveButtonOf(mditabs::subWindowOf(form));
}

void TMdiButtonGroup::RemoveButtonOf(const QObject* form)
{
    // Null has to be turned away: a button whose SetForm got no sub-window holds null too and
    // would be taken for a match.
    if (!form) return;
    for (int i = 0; i < m_items->Count(); ++i) {
        if (m_items->Items(i)->m_formId != form) continue;
        m_items->Delete(i);
        // The deletion dropped the selection, even when another window's button went; the query
        // brings it back.
        if (m_client) ScheduleActiveQuery();
        return;
    }
}

void TMdiButtonGroup::SelectFormButton(QWidget* form)
{
    // Set during a click on a button and during this method itself, so an activation the bar has
    // caused does not select a second time.
    if (m_activating) return;
    QScopedValueRollback<bool> guard(m_activating, true);
    TMdiGrpButtonItem* item = FindFormButton(form);
    // Scrolls only when the selection changes; otherwise each repeated query would undo the user's
    // own scrolling.
    if (item && item->Index() != m_itemIndex) ScrollIntoView(item->Index());
    SetItemIndex(item ? item->Index() : -1);
}

// --- reordering -------------------------------------------------------------------------------

void TMdiButtonGroup::StartButtonDrag()
{
    const QRect rect = ButtonRect(m_dragIndex);
    QPixmap image(rect.size());
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the picture is handed to the drag.
        QPainter painter(&image);
        TButtonDrawState state = bdsDragged;
        if (m_dragIndex == m_itemIndex) state |= bdsSelected;
        DrawButton(m_dragIndex, &painter, state, QRect(QPoint(0, 0), rect.size()));
    }
    const int threshold = QApplication::startDragDistance();
    auto* mime = new QMimeData;
    // The format marks the drag as a button; the drop takes the index from m_dragIndex and not
    // from this data.
    mime->setData(QLatin1String(mditabs::kDragMimeType), QByteArray::number(m_dragIndex));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(image);
    // Where the mouse holds the picture. With the button at (100, 0), the mouse at (130, 12) and a
    // threshold of 10 it is (20, 2).
    drag->setHotSpot(m_mouseDownPos - rect.topLeft() - QPoint(threshold, threshold));
    QPointer<TMdiButtonGroup> self(this);
    drag->exec(Qt::MoveAction);
    // The bar may have been destroyed while the drag ran, and then nothing of it may be touched.
    if (!self) return;
    EndButtonDrag();
    m_dragStarted = false;
}

// Runs twice for a drop on the bar itself, in dropEvent and again after exec; the second time
// changes nothing.
void TMdiButtonGroup::EndButtonDrag()
{
    m_dragIndex = -1;
    m_dragScrollTimer->stop();
    SetInsertionBars(-1, -1, -1, -1);
}

void TMdiButtonGroup::SetInsertionBars(int left, int top, int right, int bottom)
{
    // Drag moves come in quick succession, so the bar is repainted only when the marked gap has
    // changed.
    if (left == m_insertLeft && top == m_insertTop && right == m_insertRight && bottom == m_insertBottom) return;
    m_insertLeft = left;
    m_insertTop = top;
    m_insertRight = right;
    m_insertBottom = bottom;
    viewport()->update();
}

// The result is a gap, not a button: gap 0 lies before the first button and gap Count() after the
// last. -1 means a place where nothing can be dropped.
int TMdiButtonGroup::DropIndexAt(const QPoint& pos) const
{
    const int count = m_items->Count();
    const int index = ButtonAtPoint(pos.x(), pos.y());
    if (index == -1) {
        // Past the last button: its next slot and everything below it.
        const QRect slot = ButtonRect(count);
        if (pos.y() > slot.bottom()) return count;
        if (pos.y() >= slot.top() && ((m_options & gboFullSize) || pos.x() >= slot.left())) return count;
        return -1;
    }
    const QRect r = ButtonRect(index);
    // One column is split by height, several by width. In one column of buttons 24 high, button 2
    // starts at 48: y 55 is above its middle at 60 and gives gap 2, y 65 gives gap 3.
    const bool firstHalf = ColumnCount() == 1 ? pos.y() < r.top() + r.height() / 2 : pos.x() < r.left() + r.width() / 2;
    return firstHalf ? index : index + 1;
}

int TMdiButtonGroup::DragScrollDirection(const QPoint& pos) const
{
    const int height = viewport()->height();
    // A narrow strip at the bottom or top edge scrolls, but only while there is something left in
    // that direction; 0 also ends the repeated steps.
    if (pos.y() >= height - 6 && pos.y() <= height && m_scrollPos < m_maxScroll) return 1;
    if (pos.y() >= 0 && pos.y() < 7 && m_scrollPos > 0) return -1;
    return 0;
}

void TMdiButtonGroup::DragScrollStep()
{
    const int direction = DragScrollDirection(m_dragPos);
    if (direction == 0 || m_dragIndex == -1) return;
    ScrollLines(direction);
    const int height = viewport()->height();
    // Faster close to the edge: in a viewport 100 high, y 98 repeats after 250 ms and y 95 after
    // 500 ms. The stored position is used because a mouse at rest need not send moves.
    const bool nearEdge = direction > 0 ? m_dragPos.y() >= height - 3 : m_dragPos.y() < 3;
    m_dragScrollTimer->start(nearEdge ? 250 : 500);
}

void TMdiButtonGroup::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TMdiButtonGroup::dragMoveEvent(QDragMoveEvent* event)
{
    // m_dragIndex is set only in the bar where the drag began, so a button of another bar is
    // refused although its format fits.
    if (!(m_options & gboAllowReorder) || m_dragIndex == -1 ||
        !event->mimeData()->hasFormat(QLatin1String(mditabs::kDragMimeType))) {
        event->ignore();
        return;
    }
    m_dragPos = event->position().toPoint();
    if (DragScrollDirection(m_dragPos) == 0) m_dragScrollTimer->stop();
    else if (!m_dragScrollTimer->isActive()) DragScrollStep(); // the first step at once

    const int drop = DropIndexAt(m_dragPos);
    // The gaps on both sides of the dragged button would leave it where it is, so they are not
    // offered.
    if (drop != -1 && drop != m_dragIndex && drop != m_dragIndex + 1 && m_items->Count() >= 2) {
        // The gap is marked from both sides: for drop 3 in one column, button 3 gets the top bar
        // and button 2 the bottom one.
        if (ColumnCount() == 1) SetInsertionBars(-1, drop, -1, drop - 1);
        else SetInsertionBars(drop, -1, drop - 1, -1);
        event->acceptProposedAction();
    } else {
        SetInsertionBars(-1, -1, -1, -1);
        event->ignore();
    }
}

void TMdiButtonGroup::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dragScrollTimer->stop();
    // Just the marks go; m_dragIndex stays, as the drag may come back to the bar.
    SetInsertionBars(-1, -1, -1, -1);
    event->accept();
}

void TMdiButtonGroup::dropEvent(QDropEvent* event)
{
    m_dragScrollTimer->stop();
    // Kept in a local, because EndButtonDrag clears m_dragIndex before the handler at the end is
    // told of the move.
    const int from = m_dragIndex;
    const int drop = (m_options & gboAllowReorder) && from != -1 ? DropIndexAt(event->position().toPoint()) : -1;
    if (drop == -1 || drop == from || drop == from + 1 || m_items->Count() < 2 ||
        !event->mimeData()->hasFormat(QLatin1String(mditabs::kDragMimeType))) {
        EndButtonDrag();
        event->ignore();
        return;
    }
    // A gap becomes the button's final index. From 1 to gap 4 gives 3, since the buttons between
    // move up by one; from 4 to gap 1 stays 1.
    const int target = from < drop ? drop - 1 : drop;
    const TMdiGrpButtonItem* selected = m_items->Items(m_itemIndex);
    // The selection is noted by id, since the move can shift the selected button even when another
    // one is dragged.
    const int selectedId = selected ? selected->ID() : -1;
    {
        QScopedValueRollback<bool> moving(m_moveInProgress, true);
        m_items->Items(from)->SetIndex(target);
    }
    if (const TMdiGrpButtonItem* item = m_items->FindItemID(selectedId)) m_itemIndex = item->Index();
    EndButtonDrag();
    viewport()->update();
    event->acceptProposedAction();
    // Told last, with the order and selection already settled; it gets the old and the new index.
    if (OnReorderButton) OnReorderButton(this, from, target);
}
