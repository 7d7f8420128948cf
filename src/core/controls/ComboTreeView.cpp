/*
 * Provides combo boxes whose drop-down is a tree, either plain or bound to an integer field of a
 * dataset. The popup tells a click that picks a node from one that expands it or drags a border,
 * and only the first is passed on as a choice. The bound combo works both ways: dataset signals
 * select the node holding the field's value, and an accepted close-up writes the chosen value
 * back. The nodes come from flat rows and must be loaded before a value can be found among them.
 */
#include "core/controls/ComboTreeView.h"

#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QHash>
#include <QMouseEvent>

// --- TRyPopupTreeView ---------------------------------------------------------------------------

TRyPopupTreeView::TRyPopupTreeView(QWidget* parent) : QTreeWidget(parent)
{
    // A top-level tool window on top that never takes the focus from the combo.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setHeaderHidden(true);
    setColumnCount(1);
    setMouseTracking(true);
    // A node that opens or closes while the left button is down marks the click as no choice;
    // opening it by key or code does not.
    connect(this, &QTreeView::expanded, this, [this] { if (m_leftDown) m_expandClick = true; });
    connect(this, &QTreeView::collapsed, this, [this] { if (m_leftDown) m_expandClick = true; });
}

int TRyPopupTreeView::HitTestBorder(const QPoint& pos) const
{
    // The position is in the tree's own coordinates, frame included. With a width of 200 the right
    // border is x from 196 to 200, and it wins in the corner, being tested first.
    if (pos.x() >= width() - 4 && pos.x() <= width()) return 1;
    if (pos.y() >= height() - 4 && pos.y() <= height()) return 2;
    return 0;
}

void TRyPopupTreeView::resizeEvent(QResizeEvent* event)
{
    // A resize while the popup is visible counts as the user's; one made before it shows does not.
    if (isVisible()) m_sizeUntouched = false;
    QTreeWidget::resizeEvent(event);
}

bool TRyPopupTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove && m_sizing == 0) {
        const QPoint pos = viewport()->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        const int border = HitTestBorder(pos);
        if (border == 1) viewport()->setCursor(Qt::SizeHorCursor);
        else if (border == 2) viewport()->setCursor(Qt::SizeVerCursor);
        else viewport()->unsetCursor();
    }
    return QTreeWidget::viewportEvent(event);
}

void TRyPopupTreeView::mousePressEvent(QMouseEvent* event)
{
    m_expandClick = false;
    const QPoint pos = viewport()->mapTo(this, event->position().toPoint());
    // The condition also stores the border in m_sizing. A press there never reaches the tree, so
    // it selects no node.
    if (event->button() == Qt::LeftButton && (m_sizing = HitTestBorder(pos)) != 0) {
        m_sizeOrigin = event->globalPosition().toPoint();
        m_sizeStart = size();
        event->accept();
        return;
    }
    // Set before the base class runs, since that may already expand a node and the handlers read
    // this flag.
    m_leftDown = event->button() == Qt::LeftButton;
    QTreeWidget::mousePressEvent(event);
}

void TRyPopupTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_sizing == 0) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // Global positions measured from the press stay steady while the widget changes size. From
    // width 200, a drag of -190 stops at 20, not 10.
    const QPoint delta = event->globalPosition().toPoint() - m_sizeOrigin;
    if (m_sizing == 1) resize(qMax(20, m_sizeStart.width() + delta.x()), m_sizeStart.height());
    else resize(m_sizeStart.width(), qMax(20, m_sizeStart.height() + delta.y()));
}

void TRyPopupTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_sizing != 0) {
        m_sizing = 0;
        // Ending a resize is no choice of a node.
        m_expandClick = true;
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
    m_leftDown = false;
    // Sent last, when the tree has dealt with the release, so the receiver sees the final
    // selection and expand flag.
    Q_EMIT MouseUp(event->button(), event->modifiers(), viewport()->mapTo(this, event->position().toPoint()));
}

// --- TRyComboTreeView ---------------------------------------------------------------------------

TRyComboTreeView::TRyComboTreeView(QWidget* parent) : TRyCustomComboPopup(parent) { InitPopup(); }

QWidget* TRyComboTreeView::CreatePopupControl()
{
    auto* tree = new TRyPopupTreeView(this);
    connect(tree, &TRyPopupTreeView::MouseUp, this, &TRyComboTreeView::ListMouseUp);
    tree->setLayoutDirection(layoutDirection());
    return tree;
}

// The cast relies on CreatePopupControl making this type; an override must return a
// TRyPopupTreeView too.
TRyPopupTreeView* TRyComboTreeView::GetTreeView() const { return static_cast<TRyPopupTreeView*>(PopupControl()); }

void TRyComboTreeView::SetDropDownSize(int width, int height, bool client)
{
    // A size the user gave the popup stays for later drop-downs.
    if (GetTreeView()->SizeUntouched()) TRyCustomComboPopup::SetDropDownSize(width, height, client);
}

void TRyComboTreeView::ListMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos)
{
    if (GetTreeView()->ExpandClick()) return;
    TRyCustomComboPopup::ListMouseUp(button, shift, pos);
}

void TRyComboTreeView::GetListValue(QString& text)
{
    QTreeWidgetItem* item = GetTreeView()->currentItem();
    // The current item may be unselected; the text is then empty, matching the 0 of SelectedValue.
    text = item && item->isSelected() ? item->text(0) : QString();
}

void TRyComboTreeView::SelectValue(int value)
{
    m_value = value;
    QTreeWidget* tree = GetTreeView();
    // The first match in tree order wins. Without one, selection and text stay as they are and
    // only m_value changes.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, RyNodeValueRole).toInt() != value) continue;
        tree->setCurrentItem(*it);
        tree->scrollToItem(*it);  // opens its parents
        setText((*it)->text(0));
        return;
    }
}

int TRyComboTreeView::SelectedValue() const
{
    QTreeWidgetItem* item = GetTreeView()->currentItem();
    return item && item->isSelected() ? item->data(0, RyNodeValueRole).toInt() : 0;
}

void TRyComboTreeView::SetTreeViewRowSelect(bool on) { GetTreeView()->setAllColumnsShowFocus(on); }

void TRyComboTreeView::SetTreeViewHotTrack(bool on) { GetTreeView()->setAttribute(Qt::WA_Hover, on); }

void TRyComboTreeView::SetTreeViewRightClickSelect(bool on)
{
    GetTreeView()->setContextMenuPolicy(on ? Qt::PreventContextMenu : Qt::DefaultContextMenu);
}

// --- TRyDBComboTreeView -------------------------------------------------------------------------

TRyDBComboTreeView::TRyDBComboTreeView(QWidget* parent) : TRyComboTreeView(parent) {}

TRyDBComboTreeView::~TRyDBComboTreeView() { SetDataSource(nullptr); }

void TRyDBComboTreeView::SetDataSource(data::MemDataSet* dataSource)
{
    // Cuts all links from the old dataset, the destroyed handler included, so it can no longer
    // move this combo's selection.
    if (m_dataSource) disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = dataSource;
    if (dataSource) {
        connect(dataSource, &data::MemDataSet::dataChanged, this, &TRyDBComboTreeView::DataChange);
        connect(dataSource, &data::MemDataSet::afterScroll, this, &TRyDBComboTreeView::DataChange);
        connect(dataSource, &data::MemDataSet::rowsReset, this, &TRyDBComboTreeView::DataChange);
        connect(dataSource, &data::MemDataSet::stateChanged, this, &TRyDBComboTreeView::DataChange);
        connect(dataSource, &QObject::destroyed, this, [this] { m_dataSource = nullptr; });
    }
    RefreshFromField();
}

void TRyDBComboTreeView::SetDataField(const QString& name)
{
    m_dataField = name;
    RefreshFromField();
}

void TRyDBComboTreeView::DataChange() { RefreshFromField(); }

void TRyDBComboTreeView::RefreshFromField()
{
    // Source and field name may be set in either order: until both are there and the dataset is
    // open, the selection is left alone.
    if (!m_dataSource || !m_dataSource->isActive() || m_dataField.isEmpty()) return;
    if (!m_dataSource->hasField(m_dataField)) return;
    SelectValue(m_dataSource->asInteger(m_dataField));
}

void TRyDBComboTreeView::LoadTree(db::Query& dataSet, const QString& keyField, const QString& textField,
                                  const QString& parentField, const QString& valueField)
{
    // The names go on in a different order, and as all are strings a mix-up would still compile.
    // Filling selects nothing; the next refresh from the field does.
    FillTreeNodes(dataSet, keyField, valueField, *GetTreeView(), textField, parentField);
}

void TRyDBComboTreeView::CloseUp(bool accept)
{
    if (!ListVisible()) return;
    if (accept) {
        QString value;
        GetListValue(value);
        // Read before the dataset is touched: its signals run RefreshFromField, which can move the
        // selection back to the stored value. For the same reason m_value and the text are set
        // after the write.
        const int chosen = SelectedValue();
        DoCloseUp(value);
        if (m_dataSource && m_dataSource->isActive() && !m_dataField.isEmpty()) {
            using State = data::MemDataSet::State;
            if (m_dataSource->state() != State::Edit && m_dataSource->state() != State::Insert) m_dataSource->edit();
            m_dataSource->setValue(m_dataField, chosen);
        }
        m_value = chosen;
        setText(value);
    }
    HidePopup();
}

// --- tree filling -------------------------------------------------------------------------------

namespace ry_tree {

bool isUnder(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    // The climb starts at the item itself, so a row that names itself as its parent is caught too.
    for (const QTreeWidgetItem* p = item; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

} // namespace ry_tree

void FillTreeNodes(db::Query& dataSet, const QString& keyField, const QString& valueField, QTreeWidget& nodes,
                   const QString& textField, const QString& parentField)
{
    nodes.clear();
    // This node with value 0 holds all the rows; a closed query leaves it alone in the tree.
    auto* first = new QTreeWidgetItem(&nodes, QStringList(QStringLiteral("...       ")));
    first->setData(0, RyNodeKeyRole, 0);
    first->setData(0, RyNodeValueRole, 0);
    first->setData(0, RyNodeParentRole, 0);
    QList<QTreeWidgetItem*> rows;
    QHash<int, QTreeWidgetItem*> byKey;   // the first node of each key, as the search in tree order finds it
    if (dataSet.isOpen()) {
        const int keyIx = dataSet.fieldIndex(keyField), valueIx = dataSet.fieldIndex(valueField);
        const int textIx = dataSet.fieldIndex(textField), parentIx = dataSet.fieldIndex(parentField);
        for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
            auto* node = new QTreeWidgetItem(QStringList(dataSet.field(textIx).asString()));
            const int key = dataSet.field(keyIx).asInteger();
            node->setData(0, RyNodeKeyRole, key);
            node->setData(0, RyNodeValueRole, dataSet.field(valueIx).asInteger());
            node->setData(0, RyNodeParentRole, parentIx < 0 ? 0 : dataSet.field(parentIx).asInteger());
            rows.append(node);
            // Key 0 is left out because a parent key of 0 means no parent.
            if (key != 0 && !byKey.contains(key)) byKey.insert(key, node);
        }
    }
    first->addChildren(rows);
    // Nesting: each node goes under the node whose key is its parent key. A parent key
    // that would put a node under itself (a cycle) leaves it where it is.
    for (QTreeWidgetItem* node : std::as_const(rows)) {
        // All rows exist by now, so a child may come before its parent. With row 1 under 2 and row
        // 2 under 1, row 1 moves under 2, and then 2 stays, as 1 is already below it.
        const int parentKey = node->data(0, RyNodeParentRole).toInt();
        node->setData(0, RyNodeParentRole, 0);
        if (parentKey == 0) continue;
        QTreeWidgetItem* parent = byKey.value(parentKey);
        if (!parent || ry_tree::isUnder(parent, node)) {
            // Only a node that could not be placed keeps its parent key; for the others the role
            // ends as 0.
            node->setData(0, RyNodeParentRole, parentKey);
            continue;
        }
        // addChild ignores an item that still has a parent, so it is taken out first.
        node->parent()->removeChild(node);
        parent->addChild(node);
    }
}

void CopyTreeNodes(const QTreeWidget& from, QTreeWidget& to)
{
    to.clear();
    QList<QTreeWidgetItem*> copies;
    // clone copies a node with its whole subtree, and the copies then belong to the target. The
    // two trees must differ, as the target is cleared first.
    for (int i = 0; i < from.topLevelItemCount(); ++i) copies.append(from.topLevelItem(i)->clone());
    to.addTopLevelItems(copies);
}
