#pragma once
// The data-aware tree: the rows of an in-memory dataset as a tree. Every row is a node
// known by its key; a row hangs under the row whose key equals its parent value, and rows
// whose parent value is the configured top-level value are the top-level nodes. Children
// are read when a node is expanded. The tree follows the dataset's current row and moves
// it to the node the user focuses; it re-parents a row dropped onto another node (after a
// question), writes an edited node text back, and can bind node check boxes to an
// integer field (-1 ticked, 0 not).
//
// The tree reads through a working cursor of its own, so looking for the children of a
// node never moves the dataset the rest of the window shows.
#include <QTreeWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace data { class MemDataSet; }

// Helpers of the tree, also used by its hosts.
namespace dttree {

// The parts between the delimiters: none for an empty text, no empty part after a final
// delimiter, an empty first part for a leading one.
QStringList SplitText(const QString& text, QChar delimiter);
// The part that starts at pos; pos moves past the delimiter that ends it.
QString NextToken(const QString& text, int& pos, QChar delimiter);
// Two ";"-lists of as many parts agree where both parts are filled (an empty part
// matches anything).
bool SameKeyLists(const QString& a, const QString& b);
// Single values compare directly; two lists need as many equal elements in order (two
// empty lists differ); a list never equals a single value.
bool SameValues(const QVariant& a, const QVariant& b);
// "5" gives the text "5"; "5;7" the list {"5", "7"}.
QVariant KeyTextToVariant(const QString& keyText);
QString VariantToKeyText(const QVariant& key);
// A value as key text: nothing for null, whole numbers without a fraction.
QString ValueText(const QVariant& value);
// The question with Yes and No (true for Yes), and a plain information.
bool AskYesNo(const QString& text);
void ShowInformation(const QString& text);

} // namespace dttree

// Field names (key, parent and list may each name several fields, ";"-separated) and the
// parent value of top-level rows, as text.
struct TDTDBTreeFields {
    QString KeyFieldName;
    QString ParentFieldName;
    QString ListFieldName;
    QString HasChildrenFieldName;   // a Boolean field; optional
    QString CheckedFieldName;       // an integer field, -1 ticked and 0 not; optional
    QString ParentOfRootValue;
};

// Indexes into the tree's image list by whether a node has children; -1 shows none.
struct TDTDBTreeImages {
    int HasChildrenImageIndex = -1;
    int HasChildrenSelectedIndex = -1;
    int NoChildrenImageIndex = -1;
    int NoChildrenSelectedIndex = -1;
};

// A column of the tree and the field whose value it shows (none: an empty column).
struct TDTDBVirtualTreeColumn {
    QString Title;
    int Width = 0;
    QString FieldName;
};

class QTreeWidgetItem;

// What the tree keeps of one node.
struct TDTNodeItem {
    QTreeWidgetItem* Node = nullptr;
    QString KeyText;
    QString ListText;
    int Checked = 0;
    QVariantList ColumnValues;   // one per column; null for a column without a field
};

// Every item of the tree in ascending order of key text (compared as stored, case
// counting), found by bisection.
class TDTNodeList {
public:
    TDTNodeList();
    ~TDTNodeList();
    TDTNodeList(const TDTNodeList&) = delete;
    TDTNodeList& operator=(const TDTNodeList&) = delete;
    TDTNodeItem* Find(const QString& keyText) const;
    // Takes the item; a key already present raises "Дублікат ID %s у списку".
    void Insert(std::unique_ptr<TDTNodeItem> item);
    // Frees the item of that key.
    void Remove(const QString& keyText);
    // Frees every item, last first.
    void Clear();
    int Count() const;
    TDTNodeItem* At(int index) const;

private:
    int LowerBound(const QString& keyText) const;
    std::vector<std::unique_ptr<TDTNodeItem>> m_items;
};

// The parent condition the working cursor shows children by: field i equals value i for
// every filled value. Values are compared as values, never put into any statement.
struct TDTParentFilter {
    QStringList Fields;
    QStringList Values;
};

// The tree's own reader of the bound dataset's rows: a position and a parent filter of
// its own over the same rows.
class TDTCursor {
public:
    virtual ~TDTCursor() = default;
    virtual bool HasField(const QString& name) const = 0;
    virtual QVariant Value(const QString& field) const = 0;   // of the current row
    virtual bool IsEmpty() const = 0;                         // no row, filter aside
    // Walking honours the filter while it is on.
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // The first row, filter aside, whose fields hold the values; the position stays
    // when there is none.
    virtual bool Locate(const QStringList& fields, const QVariantList& values) = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int position) = 0;

    void SetFilter(const TDTParentFilter& filter) { m_filter = filter; }
    const TDTParentFilter& Filter() const { return m_filter; }
    void SetFiltered(bool on) { m_filtered = on; }
    bool Filtered() const { return m_filtered; }
    // The current row's values of the named fields joined by ";".
    QString ReadKeyText(const QString& fieldNames) const;

protected:
    bool RowPasses() const;

private:
    TDTParentFilter m_filter;
    bool m_filtered = false;
};

class TDTDBTreeView : public QTreeWidget {
    Q_OBJECT
public:
    // Where a drop lands on the tree.
    enum DropPosition { OnItem, AboveItem, BelowItem, OnViewport };

    explicit TDTDBTreeView(QWidget* parent = nullptr);
    ~TDTDBTreeView() override;

    data::MemDataSet* DataSource() const;
    virtual void SetDataSource(data::MemDataSet* dataSource);
    const TDTDBTreeFields& DBTreeFields() const;
    // A change of a name or of the top-level value rebuilds the tree.
    void SetDBTreeFields(const TDTDBTreeFields& fields);
    const TDTDBTreeImages& DBTreeImages() const;
    void SetDBTreeImages(const TDTDBTreeImages& images);
    void SetImages(const QList<QIcon>& images);
    // Columns with the fields they show; none: one column of the list text, no header.
    void SetColumns(const QList<TDTDBVirtualTreeColumn>& columns);
    const QList<TDTDBVirtualTreeColumn>& Columns() const;
    // Children found through the cursor's parent filter (true) or by visiting every row.
    bool UseFilter = true;
    // What a drag from the tree may do.
    Qt::DropActions DragActions = Qt::MoveAction;
    // Node texts may be edited in place (the list field is written back).
    void SetNodesEditable(bool editable);
    // A line under every row.
    void SetGridLines(bool on);
    bool GridLines() const;

    // After a node was made for the cursor's current row.
    std::function<void(TDTDBTreeView& sender, QTreeWidgetItem* node, TDTCursor& cursor)> OnDBTreeCreateNode;
    // Whether the cursor's row has children, when no has-children field is named.
    std::function<void(TDTCursor& cursor, bool& hasChildren)> OnGetHasChildren;
    // An edited node text; when given the dataset is left to it.
    std::function<void(QTreeWidgetItem* node, int column, const QString& text)> OnNewText;
    // Decides whether a drag may drop here; when absent only a drag from this tree may.
    std::function<bool(QDragMoveEvent* event)> OnDragOver;
    // Takes a drop over in place of the tree's own move question; the tree never moves
    // a node on its own then.
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target, DropPosition position,
                       Qt::DropAction action)>
        OnDragDrop;

    // A dataset is bound and open and has every key, parent and list field.
    bool CanLoad() const;
    QTreeWidgetItem* FindNodeByKey(const QVariant& key) const;
    TDTNodeItem* NodeItem(QTreeWidgetItem* node) const;
    // The item's list text, trimmed.
    QString NodeCaption(QTreeWidgetItem* node) const;
    void FocusNode(QTreeWidgetItem* node);
    // Moves the dataset to the first top-level row (the cursor stays filtered on them).
    void GoToFirstRoot();
    // Expands the node, reading its children first when they were not read yet.
    void ExpandNode(QTreeWidgetItem* node);
    // Frees every item, then every node.
    void Clear();
    // Notifications from the dataset are ignored while locked.
    void Lock();
    void Unlock();
    bool Locked() const;
    // The node a drag started from; the drag start sets it and its end forgets it.
    QTreeWidgetItem* DragNode() const;
    void SetDragNode(QTreeWidgetItem* node);
    DropPosition DropPositionAt(const QPoint& viewportPos) const;
    int KeyCount() const;
    TDTCursor* Cursor() const;

Q_SIGNALS:
    // The focused node changed (after the dataset was moved to it).
    void nodeFocused(QTreeWidgetItem* node);
    void nodeCheckChanged(QTreeWidgetItem* node);

protected:
    virtual std::unique_ptr<TDTCursor> CreateCursor() = 0;
    virtual void SyncInsertedRecord();
    virtual bool HasChildrenByLookup(QTreeWidgetItem* node);
    virtual QTreeWidgetItem* CreateNodeForRecord(QTreeWidgetItem* parent);
    virtual void LoadRootNodes();
    virtual void DataSetChanged();
    virtual void SyncToDataSet();
    virtual void FreeCursor();
    virtual void LocateKeyRecord(const QString& keyText);
    virtual void SetCursorFilter(const QString& parentValue);
    virtual void PositionCursor();

    TDTParentFilter BuildParentFilter(const QString& parentValue) const;
    bool ParentMatches(const QString& parentValue) const;
    QTreeWidgetItem* LoadPathToKey(const QString& keyText);
    void DropDeletedFocusedNode();
    void UpdateCheckState(QTreeWidgetItem* node);
    void ActiveChanged();

    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    Qt::DropActions supportedDropActions() const override { return DragActions; }
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    friend class TDTNodeTextDelegate;
    friend class TDTNode;
    void NodeFreed(QTreeWidgetItem* node);
    void LoadChildren(QTreeWidgetItem* parent, const QString& parentValue);
    void UpdateNodeTexts(QTreeWidgetItem* node);
    void UpdateNodeImage(QTreeWidgetItem* node);
    void SetHasChildren(QTreeWidgetItem* node, bool hasChildren);
    bool HasChildrenFlag(QTreeWidgetItem* node) const;
    QString BoundKeyText(const QString& fieldNames) const;
    void NodeTextEdited(QTreeWidgetItem* node, int column, const QString& text);
    void ItemChanged(QTreeWidgetItem* item, int column);
    void CheckChanged(QTreeWidgetItem* node, bool propagate);
    void RecordChanged(const QString& field);
    void CurrentNodeChanged(QTreeWidgetItem* current);
    QTreeWidgetItem* LoadPathToKey(const QString& keyText, QStringList& visiting);

    struct Private;
    std::unique_ptr<Private> d;
};

// The tree over an in-memory dataset, the one the program uses.
class TDTClientTree : public TDTDBTreeView {
    Q_OBJECT
public:
    explicit TDTClientTree(QWidget* parent = nullptr);

protected:
    std::unique_ptr<TDTCursor> CreateCursor() override;
};
