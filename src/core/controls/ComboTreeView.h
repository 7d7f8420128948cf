#pragma once
// A read-only combo whose drop-down is a tree, and its data-aware form bound to an
// integer field of an in-memory dataset. Kept in the core: the core's cached type and
// group trees hand their nodes to these combos.
#include "core/controls/RyComboBox.h"
#include "platform/db/dbfwd.h"
#include <QTreeWidget>

namespace data {
class MemDataSet;
}

// The roles of a node's record: key, value and parent key (0 = none).
enum TRyNodeRole { RyNodeKeyRole = Qt::UserRole + 1, RyNodeValueRole, RyNodeParentRole };

// The drop-down tree: a resizable top-level window that keeps its selection drawn as
// focused.
class TRyPopupTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TRyPopupTreeView(QWidget* parent);
    bool SizeUntouched() const { return m_sizeUntouched; }
    bool ExpandClick() const { return m_expandClick; }
    // Which sizing border the point (own coordinates) lies on: 0 none, 1 right, 2 bottom.
    int HitTestBorder(const QPoint& pos) const;

Q_SIGNALS:
    // A mouse button released over the tree (pos in the popup's coordinates).
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_sizeUntouched = true;
    bool m_expandClick = false;
    bool m_leftDown = false;   // inside the handling of a left-button press
    int m_sizing = 0;
    QPoint m_sizeOrigin;
    QSize m_sizeStart;
};

class TRyComboTreeView : public TRyCustomComboPopup {
    Q_OBJECT
public:
    explicit TRyComboTreeView(QWidget* parent = nullptr);

    TRyPopupTreeView* GetTreeView() const;
    // Selects the first node in tree order whose value equals value and shows its text;
    // no such node: nothing else changes.
    void SelectValue(int value);
    // The selected node's value; 0 when none is selected.
    int SelectedValue() const;
    int Value() const { return m_value; }

    void SetTreeViewRowSelect(bool on);
    void SetTreeViewHotTrack(bool on);
    void SetTreeViewRightClickSelect(bool on);

protected:
    QWidget* CreatePopupControl() override;
    void SetDropDownSize(int width, int height, bool client) override;
    void ListMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pos) override;
    void GetListValue(QString& text) override;

    int m_value = 0;
};

// Binds the combo to an integer field: the box shows the node whose value the field
// holds, and choosing a node writes its value into the field.
class TRyDBComboTreeView : public TRyComboTreeView {
    Q_OBJECT
public:
    explicit TRyDBComboTreeView(QWidget* parent = nullptr);
    ~TRyDBComboTreeView() override;

    data::MemDataSet* DataSource() const { return m_dataSource; }
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const { return m_dataField; }
    void SetDataField(const QString& name);
    void RefreshFromField();
    void LoadTree(db::Query& dataSet, const QString& keyField, const QString& textField,
                  const QString& parentField, const QString& valueField);

    void CloseUp(bool accept) override;

private:
    void DataChange();
    data::MemDataSet* m_dataSource = nullptr;   // cleared when the dataset goes
    QString m_dataField;
};

// Fills nodes from every row of dataSet: first the empty choice "...       ", then one
// node per row, each moved under the node whose key is its parent key. A parent key
// that is found nowhere, or that would put a node under itself, leaves it at the top.
void FillTreeNodes(db::Query& dataSet, const QString& keyField, const QString& valueField, QTreeWidget& nodes,
                   const QString& textField, const QString& parentField);
// Copies every node of from into to (replacing to's nodes).
void CopyTreeNodes(const QTreeWidget& from, QTreeWidget& to);
