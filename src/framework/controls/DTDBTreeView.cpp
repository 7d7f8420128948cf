/*
 * Shows the rows of a dataset as a tree, joined by key and parent fields, and keeps the focused
 * node and the dataset's current row in step. A separate cursor reads rows, so loading does not
 * have to move the dataset. Nodes are made level by level on expanding; a sorted key list maps
 * each key text to its node. Dataset signals drive ActiveChanged, SyncToDataSet, DataSetChanged
 * and RecordChanged, while focusing, editing, ticking and dropping write back to the dataset. The
 * lock count stops the two directions from answering each other; the updating flag marks changes
 * the tree makes to its own nodes.
 */
#include "framework/controls/DTDBTreeView.h"

#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/text/DecimalText.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include <algorithm>

// --- helpers ------------------------------------------------------------------------------

namespace dttree {

// Splits a list without counting a closing delimiter as one more part: "1;2;" gives "1" and "2",
// while "1;;2" keeps its empty middle part. Empty text gives no parts, where QString::split would
// give one empty part.
QStringList SplitText(const QString& text, QChar delimiter)
{
    if (text.isEmpty()) return {};
    QStringList parts = text.split(delimiter);
    if (text.endsWith(delimiter)) parts.removeLast();
    return parts;
}

// Returns the text from pos up to the delimiter and moves pos past it. For "a;b" the calls give
// "a" with pos 2, then "b" with pos 3, the end. An empty result may be an empty token, so a loop
// has to test pos against the size.
QString NextToken(const QString& text, int& pos, QChar delimiter)
{
    if (pos >= text.size()) {
        pos = int(text.size());
        return {};
    }
    const int end = int(text.indexOf(delimiter, pos));
    if (end < 0) {
        const QString token = text.mid(pos);
        pos = int(text.size());
        return token;
    }
    const QString token = text.mid(pos, end - pos);
    pos = end + 1;
    return token;
}

// Compares two key texts part by part. An empty part matches anything, so "1;;3" equals "1;2;3",
// but the number of parts must agree: "1" and "1;2" differ.
bool SameKeyLists(const QString& a, const QString& b)
{
    const QStringList pa = SplitText(a, u';');
    const QStringList pb = SplitText(b, u';');
    if (pa.size() != pb.size()) return false;
    for (int i = 0; i < pa.size(); ++i)
        if (!pa[i].isEmpty() && !pb[i].isEmpty() && pa[i] != pb[i]) return false;
    return true;
}

// The one text form of a value, used for keys, captions and comparisons. Null becomes empty text,
// floating-point numbers take their shortest decimal form, and lists are joined with ";". Changing
// a form here changes the key texts by which nodes are found.
QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        return platform::ShortestDecimalText(value.toDouble());
    }
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& v : value.toList()) parts << ValueText(v);
        return parts.join(u';');
    }
    default: return value.toString();
    }
}

namespace {
bool isList(const QVariant& v) { return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList; }

// Null equals only null, not an empty string. Other values are compared by text, so the integer 5
// equals the string "5".
bool sameSingle(const QVariant& a, const QVariant& b)
{
    const bool nullA = !a.isValid() || a.isNull();
    const bool nullB = !b.isValid() || b.isNull();
    if (nullA || nullB) return nullA == nullB;
    return ValueText(a) == ValueText(b);
}
} // namespace

// Compares two keys, single or composite. A list never equals a single value, lists must have the
// same length, and two empty lists count as different because they name no record.
bool SameValues(const QVariant& a, const QVariant& b)
{
    if (isList(a) != isList(b)) return false;
    if (!isList(a)) return sameSingle(a, b);
    const QVariantList la = a.toList();
    const QVariantList lb = b.toList();
    if (la.isEmpty() || la.size() != lb.size()) return false;
    for (int i = 0; i < la.size(); ++i)
        if (!sameSingle(la[i], lb[i])) return false;
    return true;
}

// Turns a key text into the value a lookup takes: "7;3" becomes a list of two strings. With fewer
// than two parts the whole text is returned as a single string.
QVariant KeyTextToVariant(const QString& keyText)
{
    const QStringList parts = SplitText(keyText, u';');
    if (parts.size() <= 1) return QVariant(keyText);
    QVariantList list;
    for (const QString& p : parts) list << p;
    return list;
}

// The way back from KeyTextToVariant: "7;3" comes out again as "7;3". A plain integer 7 and the
// string "7" give the same text, so either finds the same node.
QString VariantToKeyText(const QVariant& key)
{
    if (isList(key)) {
        QStringList parts;
        for (const QVariant& v : key.toList()) parts << ValueText(v);
        return parts.join(u';');
    }
    return ValueText(key);
}

bool AskYesNo(const QString& text)
{
    return core::messageDlg(text, core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbYes) == core::mrYes;
}

void ShowInformation(const QString& text) { core::messageDlg(text, core::MsgKind::Information, core::mbOK); }

} // namespace dttree

namespace {

// A stored value against a key part: the same text, or the same number written apart.
bool sameAsKeyPart(const QVariant& stored, const QString& part)
{
    const QString text = dttree::ValueText(stored);
    if (text == part) return true;
    // Numbers are compared by value when the texts differ, so a stored "1.50" matches the part
    // "1.5". If either side is not a number, such as an empty text, only equal text counts.
    bool okA = false, okB = false;
    const double a = text.toDouble(&okA);
    const double b = part.toDouble(&okB);
    return okA && okB && a == b;
}

// Gives a key as a list in both cases, so that single and composite keys can be paired with the
// field names by position.
QVariantList keyParts(const QVariant& key)
{
    if (key.typeId() == QMetaType::QVariantList) return key.toList();
    return {key};
}

// Finds a field name in a ";" list, ignoring case and the blanks around each name.
bool containsName(const QString& list, const QString& name)
{
    for (const QString& n : dttree::SplitText(list, u';'))
        if (n.trimmed().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

// --- the key list -----------------------------------------------------------------------------

TDTNodeList::TDTNodeList() = default;
// The list owns its items but not the nodes they point to; those belong to the tree widget.
TDTNodeList::~TDTNodeList() { Clear(); }

// Binary search for the first item whose key is not less than keyText, or the count when there is
// none. Keys are ordered as text, so "10" stands before "9"; Insert, Find and Remove all rely on
// this one order.
int TDTNodeList::LowerBound(const QString& keyText) const
{
    int lo = 0, hi = int(m_items.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (QString::compare(m_items[mid]->KeyText, keyText, Qt::CaseSensitive) < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

TDTNodeItem* TDTNodeList::Find(const QString& keyText) const
{
    const int at = LowerBound(keyText);
    if (at < int(m_items.size()) && m_items[at]->KeyText == keyText) return m_items[at].get();
    return nullptr;
}

// Takes ownership and puts the item at its sorted place. A key already present throws, and the
// item passed in is then destroyed, so the caller must not keep a pointer to it.
void TDTNodeList::Insert(std::unique_ptr<TDTNodeItem> item)
{
    const int at = LowerBound(item->KeyText);
    if (at < int(m_items.size()) && m_items[at]->KeyText == item->KeyText)
        throw VedError(QStringLiteral("Дублікат ID %1 у списку").arg(item->KeyText));
    m_items.insert(m_items.begin() + at, std::move(item));
}

// A key that is not in the list is ignored. Removing destroys the item, so no node may still point
// to it.
void TDTNodeList::Remove(const QString& keyText)
{
    const int at = LowerBound(keyText);
    if (at < int(m_items.size()) && m_items[at]->KeyText == keyText) m_items.erase(m_items.begin() + at);
}

void TDTNodeList::Clear()
{
    while (!m_items.empty()) m_items.pop_back();
}

int TDTNodeList::Count() const { return int(m_items.size()); }
// The vector's own range check applies: an index outside the list throws std::out_of_range.
TDTNodeItem* TDTNodeList::At(int index) const { return m_items.at(size_t(index)).get(); }

// --- the cursor -------------------------------------------------------------------------------------

QString TDTCursor::ReadKeyText(const QString& fieldNames) const
{
    // Each field keeps its place even when its value is null, which leaves an empty part: fields
    // "A;B" with 7 and null give "7;".
    QStringList parts;
    for (const QString& f : dttree::SplitText(fieldNames, u';')) parts << dttree::ValueText(Value(f.trimmed()));
    return parts.join(u';');
}

// Every condition of the filter must match the current row. A filter without fields lets each row
// through.
bool TDTCursor::RowPasses() const
{
    for (int i = 0; i < m_filter.Fields.size(); ++i)
        if (!sameAsKeyPart(Value(m_filter.Fields[i]), m_filter.Values.value(i))) return false;
    return true;
}

namespace {

// The cursor over an in-memory dataset: it reads the stored rows by position, in the
// dataset's current order, and never moves the dataset's own current row.
class TDTMemCursor : public TDTCursor {
public:
    explicit TDTMemCursor(data::MemDataSet* dataSet) : m_ds(dataSet) {}

    bool HasField(const QString& name) const override { return m_ds && m_ds->hasField(name); }
    QVariant Value(const QString& field) const override
    {
        // Before the first row there is nothing to read, so the value is invalid, which ValueText
        // turns into empty text.
        if (!m_ds || m_pos < 0) return {};
        return m_ds->value(m_pos, m_ds->fieldIndex(field));
    }
    bool IsEmpty() const override { return !m_ds || m_ds->recordCount() == 0; }
    void First() override
    {
        // Starting from before the first row lets Advance test row 0 as well, so First already
        // honours the filter.
        m_pos = -1;
        Advance();
    }
    void Next() override { Advance(); }
    // A cursor not yet placed counts as being at the end, so a loop that forgets First reads
    // nothing.
    bool Eof() const override { return !m_ds || m_pos < 0 || m_pos >= m_ds->recordCount(); }
    bool Locate(const QStringList& fields, const QVariantList& values) override
    {
        // Searches all rows from the top, whatever the filter says, and returns the first match.
        // An unknown field or an unequal number of fields and values fails, and a failed search
        // leaves the position alone.
        if (!m_ds || fields.size() != values.size()) return false;
        QList<int> idx;
        for (const QString& f : fields) {
            const int i = m_ds->fieldIndex(f.trimmed());
            if (i < 0) return false;
            idx << i;
        }
        for (int r = 0; r < m_ds->recordCount(); ++r) {
            bool all = true;
            for (int k = 0; k < idx.size() && all; ++k)
                all = sameAsKeyPart(m_ds->value(r, idx[k]), dttree::ValueText(values[k]));
            if (all) {
                m_pos = r;
                return true;
            }
        }
        return false;
    }
    int Position() const override { return m_pos; }
    void SetPosition(int position) override { m_pos = position; }

private:
    // Moves to the next row that passes the filter, or any next row when filtering is off. Running
    // out of rows leaves the position at the record count, which Eof reports as the end.
    void Advance()
    {
        if (!m_ds) return;
        const int count = m_ds->recordCount();
        for (++m_pos; m_pos < count; ++m_pos)
            if (!Filtered() || RowPasses()) return;
        m_pos = count;
    }

    // Becomes null when the dataset is destroyed, and the methods test it, so a cursor may outlive
    // its dataset.
    QPointer<data::MemDataSet> m_ds;
    int m_pos = -1;
};

// Keeps the cursor's position and filter switch across a lookup.
class CursorState {
public:
    // Remembers position and switch now and puts them back at the end of the scope, on every way
    // out, exceptions included. The filter's conditions are not kept, so a lookup that sets others
    // must restore them itself.
    explicit CursorState(TDTCursor& cursor) : m_cursor(cursor), m_pos(cursor.Position()), m_on(cursor.Filtered()) {}
    ~CursorState()
    {
        m_cursor.SetPosition(m_pos);
        m_cursor.SetFiltered(m_on);
    }
    CursorState(const CursorState&) = delete;
    CursorState& operator=(const CursorState&) = delete;

private:
    TDTCursor& m_cursor;
    int m_pos;
    bool m_on;
};

} // namespace

// --- nodes and the text editor ---------------------------------------------------------------------

class TDTNode : public QTreeWidgetItem {
public:
    // A type number of its own, by which asNode recognises these nodes before it casts.
    static constexpr int kType = QTreeWidgetItem::UserType + 180;
    explicit TDTNode(TDTDBTreeView* tree) : QTreeWidgetItem(kType), m_tree(tree) {}
    // Takes the node's key out of the list. Deleting a node also deletes its children, which run
    // this destructor too, so the keys of a whole branch go with it. Nodes with no item, as after
    // Clear, leave without touching the tree.
    ~TDTNode() override
    {
        if (m_tree && Item) m_tree->NodeFreed(this);
    }
    TDTDBTreeView* m_tree;
    // Owned by the key list, not by the node. It must be reset before the list drops the item.
    TDTNodeItem* Item = nullptr;
    // True once the children were asked for, even if none were found, so that a level is read only
    // once.
    bool ChildrenLoaded = false;
    // Whether rows below are expected; it can be true while no child node exists yet.
    bool HasChildren = false;
};

namespace {
TDTNode* asNode(QTreeWidgetItem* item)
{
    return item && item->type() == TDTNode::kType ? static_cast<TDTNode*>(item) : nullptr;
}
} // namespace

// Hands an edited node text to the tree instead of storing it in the node.
class TDTNodeTextDelegate : public QStyledItemDelegate {
public:
    explicit TDTNodeTextDelegate(TDTDBTreeView* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    // The model is left unchanged on purpose: the text goes to NodeTextEdited, which writes it to
    // the dataset, and the node follows from there.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        m_tree->NodeTextEdited(m_tree->itemFromIndex(index), index.column(), line->text());
    }

private:
    TDTDBTreeView* m_tree;
};

// --- the tree ----------------------------------------------------------------------------------------

struct TDTDBTreeView::Private {
    QPointer<data::MemDataSet> ds;
    QList<QMetaObject::Connection> links;
    TDTDBTreeFields fields;
    TDTDBTreeImages images;
    QList<QIcon> imageList;
    QList<TDTDBVirtualTreeColumn> columns;
    // Owns the record data of every loaded node. Rows whose level has not been read are missing
    // here, so a key not found does not mean a missing record.
    TDTNodeList keys;
    std::unique_ptr<TDTCursor> cursor;
    // A count rather than a flag, since locked steps call others that lock again. Above zero, the
    // handlers for dataset signals do nothing or wait.
    int lock = 0;
    // The node under a drag that began in this tree, otherwise null. NodeFreed and Clear reset it
    // when the node goes.
    QTreeWidgetItem* dragNode = nullptr;
    bool editable = false;
    bool gridLines = false;
    bool updating = false;      // the tree itself sets a node's text or check
    // Ctrl held at the last mouse press; a tick made by that click then spreads to the nodes
    // below.
    bool ctrlClick = false;
    // A reload that was asked for at a bad moment and is still owed. ActiveChanged clears it.
    bool resetPending = false;
};

namespace {
// Holds the lock for a scope, so that an early return or an exception cannot leave the tree deaf
// to its dataset.
class LockGuard {
public:
    explicit LockGuard(TDTDBTreeView& tree) : m_tree(tree) { m_tree.Lock(); }
    ~LockGuard() { m_tree.Unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    TDTDBTreeView& m_tree;
};

// Raises the flag for a scope and puts back the value it found, so an inner scope does not end the
// outer one. Without it ItemChanged would take the tree's own check marks for the user's.
class Updating {
public:
    explicit Updating(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Updating() { m_flag = m_old; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

private:
    bool& m_flag;
    bool m_old;
};
} // namespace

TDTDBTreeView::TDTDBTreeView(QWidget* parent) : QTreeWidget(parent), d(std::make_unique<Private>())
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TDTNodeTextDelegate(this));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { CurrentNodeChanged(current); });
    // Loads a level when the user opens a node for the first time. ExpandNode loads before it
    // expands, so this handler finds the level already read.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        TDTNode* node = asNode(item);
        if (node && !node->ChildrenLoaded && node->Item && d->cursor) LoadChildren(node, node->Item->KeyText);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { ItemChanged(item, column); });
}

// The links are cut first, so no signal reaches a half-destroyed tree. The nodes are cleared here,
// while the key list and the private data they refer to still exist.
TDTDBTreeView::~TDTDBTreeView()
{
    for (const auto& c : std::as_const(d->links)) disconnect(c);
    d->links.clear();
    Clear();
    FreeCursor();
}

data::MemDataSet* TDTDBTreeView::DataSource() const { return d->ds; }

// Drops the links to the former dataset, connects the new one and loads from it. The same dataset
// again changes nothing; null leaves an empty tree.
void TDTDBTreeView::SetDataSource(data::MemDataSet* dataSource)
{
    if (dataSource == d->ds) return;
    for (const auto& c : std::as_const(d->links)) disconnect(c);
    d->links.clear();
    d->ds = dataSource;
    if (dataSource) {
        using data::MemDataSet;
        // Signals are ignored while the tree itself is writing or while the dataset has its
        // controls disabled; controlsEnabled catches up on the latter.
        const auto quiet = [this] { return Locked() || !d->ds || d->ds->controlsDisabled(); };
        const auto reset = [this] {
            // A reset met while the tree is busy with its own write waits for the write's end.
            if (Locked() || (d->ds && d->ds->controlsDisabled())) {
                if (!d->resetPending) {
                    d->resetPending = true;
                    // A lock has no signal at its end, so the reload is tried again from the event
                    // loop. With controls disabled no timer is needed, as controlsEnabled looks at
                    // the pending flag.
                    if (Locked()) QTimer::singleShot(0, this, [this] {
                        if (d->resetPending && !Locked()) ActiveChanged();
                    });
                }
                return;
            }
            ActiveChanged();
        };
        d->links << connect(dataSource, &MemDataSet::rowsReset, this, reset);
        d->links << connect(dataSource, &MemDataSet::structureChanged, this, reset);
        d->links << connect(dataSource, &MemDataSet::afterScroll, this, [this, quiet] {
            if (!quiet()) SyncToDataSet();
        });
        const auto changed = [this, quiet] {
            if (!quiet()) DataSetChanged();
        };
        d->links << connect(dataSource, &MemDataSet::afterPost, this, changed);
        d->links << connect(dataSource, &MemDataSet::afterDelete, this, changed);
        d->links << connect(dataSource, &MemDataSet::dataChanged, this, [this, quiet](const QString& field) {
            if (!quiet()) RecordChanged(field);
        });
        d->links << connect(dataSource, &MemDataSet::controlsEnabled, this, [this] {
            if (d->resetPending) ActiveChanged();
            else if (!Locked()) DataSetChanged();
        });
        // The QPointer already reads null when destroyed is emitted, so ActiveChanged takes the
        // branch that empties the tree and frees the cursor.
        d->links << connect(dataSource, &QObject::destroyed, this, [this] {
            d->links.clear();
            ActiveChanged();
        });
    }
    ActiveChanged();
}

const TDTDBTreeFields& TDTDBTreeView::DBTreeFields() const { return d->fields; }

// Stores the fields and reloads only if a name or value that shapes the tree has changed, since a
// reload loses the expanded levels.
void TDTDBTreeView::SetDBTreeFields(const TDTDBTreeFields& fields)
{
    const TDTDBTreeFields old = d->fields;
    d->fields = fields;
    if (old.KeyFieldName != fields.KeyFieldName || old.ParentFieldName != fields.ParentFieldName ||
        old.ListFieldName != fields.ListFieldName || old.CheckedFieldName != fields.CheckedFieldName ||
        old.ParentOfRootValue != fields.ParentOfRootValue)
        ActiveChanged();
}

const TDTDBTreeImages& TDTDBTreeView::DBTreeImages() const { return d->images; }

void TDTDBTreeView::SetDBTreeImages(const TDTDBTreeImages& images)
{
    d->images = images;
    for (QTreeWidgetItemIterator it(this); *it; ++it) UpdateNodeImage(*it);
}

void TDTDBTreeView::SetImages(const QList<QIcon>& images)
{
    d->imageList = images;
    for (QTreeWidgetItemIterator it(this); *it; ++it) UpdateNodeImage(*it);
}

// An empty list means a single column with the list text and no header. The tree is reloaded in
// either case, because the column values are read when a node is made. A width of 0 or less leaves
// the column as it is.
void TDTDBTreeView::SetColumns(const QList<TDTDBVirtualTreeColumn>& columns)
{
    d->columns = columns;
    if (columns.isEmpty()) {
        setColumnCount(1);
        setHeaderHidden(true);
    } else {
        setColumnCount(int(columns.size()));
        QStringList titles;
        for (const auto& c : columns) titles << c.Title;
        setHeaderLabels(titles);
        setHeaderHidden(false);
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].Width > 0) setColumnWidth(i, columns[i].Width);
    }
    ActiveChanged();
}

const QList<TDTDBVirtualTreeColumn>& TDTDBTreeView::Columns() const { return d->columns; }

// Also remembers the choice for nodes made later. Changing flags emits itemChanged, hence the
// updating guard.
void TDTDBTreeView::SetNodesEditable(bool editable)
{
    d->editable = editable;
    Updating u(d->updating);
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        Qt::ItemFlags f = (*it)->flags();
        (*it)->setFlags(editable ? f | Qt::ItemIsEditable : f & ~Qt::ItemIsEditable);
    }
}

void TDTDBTreeView::SetGridLines(bool on)
{
    d->gridLines = on;
    viewport()->update();
}

bool TDTDBTreeView::GridLines() const { return d->gridLines; }

void TDTDBTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (!d->gridLines) return;
    painter->save();
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// Loading needs an open dataset and at least one name for key, parent and list, each of them an
// existing field. If any is missing, ActiveChanged empties the tree instead.
bool TDTDBTreeView::CanLoad() const
{
    if (!d->ds || !d->ds->isActive()) return false;
    for (const QString& names : {d->fields.KeyFieldName, d->fields.ParentFieldName, d->fields.ListFieldName}) {
        const QStringList list = dttree::SplitText(names, u';');
        if (list.isEmpty()) return false;
        for (const QString& n : list)
            if (!d->ds->hasField(n.trimmed())) return false;
    }
    return true;
}

// Looks only among the loaded nodes; a record on a level not yet opened gives null. LoadPathToKey
// is the way to reach those.
QTreeWidgetItem* TDTDBTreeView::FindNodeByKey(const QVariant& key) const
{
    TDTNodeItem* item = d->keys.Find(dttree::VariantToKeyText(key));
    return item ? item->Node : nullptr;
}

// Gives the record data of a node, or null for no node, a foreign item or one whose data is
// already gone. Callers use it as their test for a usable node.
TDTNodeItem* TDTDBTreeView::NodeItem(QTreeWidgetItem* node) const
{
    if (d->keys.Count() == 0) return nullptr;
    TDTNode* n = asNode(node);
    return n ? n->Item : nullptr;
}

QString TDTDBTreeView::NodeCaption(QTreeWidgetItem* node) const
{
    TDTNodeItem* item = NodeItem(node);
    return item ? item->ListText.trimmed() : QString();
}

// Making a node current triggers CurrentNodeChanged, which moves the dataset to its record. Code
// that follows the dataset therefore calls this under the lock; code that wants the dataset to
// move calls it without.
void TDTDBTreeView::FocusNode(QTreeWidgetItem* node)
{
    if (!node) return;
    setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(node);
}

void TDTDBTreeView::Lock() { ++d->lock; }
void TDTDBTreeView::Unlock() { --d->lock; }
bool TDTDBTreeView::Locked() const { return d->lock > 0; }
QTreeWidgetItem* TDTDBTreeView::DragNode() const { return d->dragNode; }
void TDTDBTreeView::SetDragNode(QTreeWidgetItem* node) { d->dragNode = node; }
int TDTDBTreeView::KeyCount() const { return d->keys.Count(); }
TDTCursor* TDTDBTreeView::Cursor() const { return d->cursor.get(); }

// Empties the tree. The pointers from nodes to items are cut before the key list frees the items,
// so no node is left with a dangling one.
void TDTDBTreeView::Clear()
{
    // Items go first, so the nodes leave without looking for them.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (TDTNode* n = asNode(*it)) n->Item = nullptr;
    d->keys.Clear();
    d->dragNode = nullptr;
    Updating u(d->updating);
    QTreeWidget::clear();
}

// Called from a node's destructor. The key is copied first, because removing it from the list
// destroys the item that holds it.
void TDTDBTreeView::NodeFreed(QTreeWidgetItem* node)
{
    TDTNode* n = asNode(node);
    if (node == d->dragNode) d->dragNode = nullptr;
    if (!n || !n->Item) return;
    const QString key = n->Item->KeyText;
    n->Item = nullptr;
    d->keys.Remove(key);
}

void TDTDBTreeView::FreeCursor() { d->cursor.reset(); }

// The key text of the dataset's current row, built like the cursor's ReadKeyText. The two are
// compared throughout to see whether dataset and cursor stand on the same record, so their forms
// must stay equal.
QString TDTDBTreeView::BoundKeyText(const QString& fieldNames) const
{
    if (!d->ds) return {};
    QStringList parts;
    for (const QString& f : dttree::SplitText(fieldNames, u';')) parts << dttree::ValueText(d->ds->value(f.trimmed()));
    return parts.join(u';');
}

// --- loading ----------------------------------------------------------------------------------------

void TDTDBTreeView::ActiveChanged()
{
    // Reloads everything or, when loading is not possible, empties the tree. Under the lock it
    // does nothing, not even clear the pending flag, so an owed reload stays owed. The new cursor
    // must exist before the root nodes are read, and the nodes before the focus is set.
    if (Locked()) return;
    d->resetPending = false;
    if (CanLoad()) {
        core::BusyCursor busy;
        FreeCursor();
        d->cursor = CreateCursor();
        LoadRootNodes();
        SyncToDataSet();
        return;
    }
    setUpdatesEnabled(false);
    Clear();
    setUpdatesEnabled(true);
    FreeCursor();
}

// Replaces all nodes by the rows whose parent value is ParentOfRootValue. Deeper levels wait until
// they are opened, unless check marks ask for them.
void TDTDBTreeView::LoadRootNodes()
{
    setUpdatesEnabled(false);
    Clear();
    if (d->cursor) LoadChildren(nullptr, d->fields.ParentOfRootValue);
    setUpdatesEnabled(true);
}

// Pairs the parent fields with the parts of the parent value. An empty or missing part adds no
// condition: for fields "A;B" and the value "5;" only A is compared.
TDTParentFilter TDTDBTreeView::BuildParentFilter(const QString& parentValue) const
{
    TDTParentFilter filter;
    const QStringList fields = dttree::SplitText(d->fields.ParentFieldName, u';');
    const QStringList values = dttree::SplitText(parentValue, u';');
    for (int i = 0; i < fields.size(); ++i) {
        const QString value = values.value(i);
        if (value.isEmpty()) continue;
        filter.Fields << fields[i].trimmed();
        filter.Values << value;
    }
    return filter;
}

void TDTDBTreeView::SetCursorFilter(const QString& parentValue)
{
    if (d->cursor) d->cursor->SetFilter(BuildParentFilter(parentValue));
}

// The test used when the cursor's filter is not: the current row's parent text against the value
// wanted, part by part.
bool TDTDBTreeView::ParentMatches(const QString& parentValue) const
{
    return d->cursor && dttree::SameKeyLists(d->cursor->ReadKeyText(d->fields.ParentFieldName), parentValue);
}

// Reads one level: collects the positions of the matching rows, then makes a node for each. The
// node is marked as loaded before anything is read, so deeper calls do not read it a second time.
// Positions are row numbers, so the row order must not change between the two steps.
void TDTDBTreeView::LoadChildren(QTreeWidgetItem* parent, const QString& parentValue)
{
    TDTCursor& cursor = *d->cursor;
    if (TDTNode* p = asNode(parent)) p->ChildrenLoaded = true;
    // The rows first: making a node may read deeper levels through the same cursor.
    QList<int> rows;
    if (UseFilter) {
        SetCursorFilter(parentValue);
        cursor.SetFiltered(true);
        for (cursor.First(); !cursor.Eof(); cursor.Next()) rows << cursor.Position();
        cursor.SetFiltered(false);
    } else {
        cursor.SetFiltered(false);
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            if (ParentMatches(parentValue)) rows << cursor.Position();
    }
    for (int row : std::as_const(rows)) {
        cursor.SetPosition(row);
        // A node already placed here (a re-parented row not yet posted) is not made twice.
        if (TDTNodeItem* there = d->keys.Find(cursor.ReadKeyText(d->fields.KeyFieldName)))
            if (there->Node && there->Node->parent() == (parent == invisibleRootItem() ? nullptr : parent)) continue;
        CreateNodeForRecord(parent);
    }
    // A node announced as having children, by its field or by the callback, may turn out to have
    // none; its expand sign is then taken away.
    if (TDTNode* p = asNode(parent); p && p->childCount() == 0) SetHasChildren(p, false);
}

// Makes the node for the cursor's current row and registers its key. The steps depend on each
// other: the item must be linked before the child lookup and the texts, which reach it through
// NodeItem. The invisible root and null both mean the top level.
QTreeWidgetItem* TDTDBTreeView::CreateNodeForRecord(QTreeWidgetItem* parent)
{
    TDTCursor& cursor = *d->cursor;
    if (parent == invisibleRootItem()) parent = nullptr;
    auto* node = new TDTNode(this);
    {
        Updating u(d->updating);
        if (parent) parent->addChild(node);
        else addTopLevelItem(node);
    }
    auto item = std::make_unique<TDTNodeItem>();
    item->Node = node;
    item->KeyText = cursor.ReadKeyText(d->fields.KeyFieldName);
    item->ListText = cursor.ReadKeyText(d->fields.ListFieldName);
    if (!d->fields.CheckedFieldName.isEmpty()) {
        bool ok = false;
        // The value -1 stands for ticked. Text that is not an integer counts as 0.
        const int checked = dttree::ValueText(cursor.Value(d->fields.CheckedFieldName)).toInt(&ok);
        item->Checked = ok ? checked : 0;
    }
    for (const auto& column : std::as_const(d->columns))
        item->ColumnValues << (column.FieldName.isEmpty() ? QVariant() : cursor.Value(column.FieldName));
    // The pointer is kept because ownership moves into the key list in the next step.
    TDTNodeItem* raw = item.get();
    // A duplicate key makes Insert throw. The node is already in the tree by then and must be
    // removed again, or it would stay there without data.
    try {
        d->keys.Insert(std::move(item));
    } catch (...) {
        delete node;   // carries no item yet
        throw;
    }
    node->Item = raw;

    // Whether to show the expand sign, from the cheapest source on: the row's own field, then the
    // host's callback, and only without both a search through the rows.
    bool hasChildren = false;
    if (!d->fields.HasChildrenFieldName.isEmpty() && cursor.HasField(d->fields.HasChildrenFieldName))
        hasChildren = cursor.Value(d->fields.HasChildrenFieldName).toBool();
    else if (OnGetHasChildren)
        OnGetHasChildren(cursor, hasChildren);
    else
        hasChildren = HasChildrenByLookup(node);
    {
        Updating u(d->updating);
        if (d->editable) node->setFlags(node->flags() | Qt::ItemIsEditable);
        SetHasChildren(node, hasChildren);
        UpdateNodeTexts(node);
    }
    if (!d->fields.CheckedFieldName.isEmpty()) {
        {
            Updating u(d->updating);
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setCheckState(0, raw->Checked == -1 ? Qt::Checked : Qt::Unchecked);
        }
        // Check marks show the state below a node, so every level is read at once.
        const int pos = cursor.Position();
        ExpandNode(node);
        // Expanding read deeper rows through the same cursor. It goes back to this node's row,
        // which the callback below is given to read from.
        cursor.SetPosition(pos);
        UpdateCheckState(node);
    }
    if (OnDBTreeCreateNode) OnDBTreeCreateNode(*this, node, cursor);
    return node;
}

// Looks for one row whose parent is this node's key. The cursor state is restored afterwards, as
// the caller is still reading its own row.
bool TDTDBTreeView::HasChildrenByLookup(QTreeWidgetItem* node)
{
    TDTNodeItem* item = NodeItem(node);
    if (!d->cursor || !item) return false;
    CursorState keep(*d->cursor);
    d->cursor->SetFiltered(false);
    const QStringList fields = dttree::SplitText(d->fields.ParentFieldName, u';');
    return d->cursor->Locate(fields, keyParts(dttree::KeyTextToVariant(item->KeyText)));
}

// Records the flag and shows the expand sign even without child nodes. That sign is what lets the
// user open a level that has not been read yet.
void TDTDBTreeView::SetHasChildren(QTreeWidgetItem* node, bool hasChildren)
{
    TDTNode* n = asNode(node);
    if (!n) return;
    n->HasChildren = hasChildren;
    Updating u(d->updating);
    n->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                           : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    UpdateNodeImage(n);
}

bool TDTDBTreeView::HasChildrenFlag(QTreeWidgetItem* node) const
{
    TDTNode* n = asNode(node);
    return n && n->HasChildren;
}

// Without columns the list text is shown; otherwise each column shows its stored value. Both come
// from the item, so it must be updated before this is called.
void TDTDBTreeView::UpdateNodeTexts(QTreeWidgetItem* node)
{
    TDTNodeItem* item = NodeItem(node);
    if (!item) return;
    Updating u(d->updating);
    if (d->columns.isEmpty()) {
        node->setText(0, item->ListText);
        return;
    }
    for (int c = 0; c < d->columns.size(); ++c) node->setText(c, dttree::ValueText(item->ColumnValues.value(c)));
}

// Picks the pictures by whether children are expected. An index outside the image list adds no
// picture, so -1 can be used for none.
void TDTDBTreeView::UpdateNodeImage(QTreeWidgetItem* node)
{
    TDTNode* n = asNode(node);
    if (!n) return;
    const int normal = n->HasChildren ? d->images.HasChildrenImageIndex : d->images.NoChildrenImageIndex;
    const int selected = n->HasChildren ? d->images.HasChildrenSelectedIndex : d->images.NoChildrenSelectedIndex;
    QIcon icon;
    const QSize size = iconSize().isValid() ? iconSize() : QSize(16, 16);
    if (normal >= 0 && normal < d->imageList.size()) icon.addPixmap(d->imageList[normal].pixmap(size), QIcon::Normal);
    if (selected >= 0 && selected < d->imageList.size())
        icon.addPixmap(d->imageList[selected].pixmap(size), QIcon::Selected);
    Updating u(d->updating);
    n->setIcon(0, icon);
}

// Loads the level if it was never read, then opens the node. Loading first keeps the itemExpanded
// handler from doing it again.
void TDTDBTreeView::ExpandNode(QTreeWidgetItem* node)
{
    TDTNode* n = asNode(node);
    if (!n) return;
    if (!n->ChildrenLoaded && n->Item && d->cursor) LoadChildren(n, n->Item->KeyText);
    n->setExpanded(true);
}

// --- following the dataset ---------------------------------------------------------------------------

void TDTDBTreeView::LocateKeyRecord(const QString& keyText)
{
    // Moves the dataset to the record with this key. Failure is not reported, so a caller about to
    // write must compare BoundKeyText with the key afterwards.
    if (!d->ds) return;
    try {
        const QStringList fields = dttree::SplitText(d->fields.KeyFieldName, u';');
        const QVariantList values = keyParts(dttree::KeyTextToVariant(keyText));
        if (fields.size() == values.size()) d->ds->locate(fields, values);
    } catch (const std::exception&) {
        // A record the dataset cannot reach leaves it where it was.
    }
}

// Brings the cursor to the dataset's current record by key. It may fail silently, which is why
// callers read the cursor's key again before they trust its row.
void TDTDBTreeView::PositionCursor()
{
    if (!d->cursor || !d->ds || d->ds->controlsDisabled() || d->ds->isEmpty()) return;
    d->cursor->SetFiltered(false);
    const QStringList fields = dttree::SplitText(d->fields.KeyFieldName, u';');
    d->cursor->Locate(fields, keyParts(dttree::KeyTextToVariant(BoundKeyText(d->fields.KeyFieldName))));
}

// Focuses the node of the dataset's current record, loading the levels above it if needed. The
// lock keeps the focus change from moving the dataset in turn.
void TDTDBTreeView::SyncToDataSet()
{
    if (!d->cursor || d->cursor->IsEmpty() || !d->ds || d->ds->isEmpty()) return;
    LockGuard lock(*this);
    try {
        PositionCursor();
        const QString key = d->cursor->ReadKeyText(d->fields.KeyFieldName);
        if (key != BoundKeyText(d->fields.KeyFieldName)) return;
        TDTNodeItem* item = d->keys.Find(key);
        QTreeWidgetItem* node = item ? item->Node : LoadPathToKey(key);
        if (node && node != invisibleRootItem()) FocusNode(node);
    } catch (const std::exception&) {
        // The tree stays as it is; the dataset is right either way.
    }
}

QTreeWidgetItem* TDTDBTreeView::LoadPathToKey(const QString& keyText)
{
    QStringList visiting;
    return LoadPathToKey(keyText, visiting);
}

// Climbs from a record to the nearest loaded ancestor, then opens the levels on the way back. With
// 1 loaded, 4 below it and 9 below that, asking for 9 reads parent 4, then parent 1; opening 1
// makes 4, and opening 4 makes 9. The invisible root stands for the top, and null means there is
// no path.
QTreeWidgetItem* TDTDBTreeView::LoadPathToKey(const QString& keyText, QStringList& visiting)
{
    if (keyText == d->fields.ParentOfRootValue) return invisibleRootItem();
    if (TDTNodeItem* item = d->keys.Find(keyText)) return item->Node;
    // Rows whose parents lead round in a ring have no path from the top.
    if (!d->cursor || visiting.contains(keyText)) return nullptr;
    visiting << keyText;
    QString parentText;
    bool found = false;
    {
        // The block ends before the recursion, so the cursor is back in place when the levels
        // above are loaded.
        CursorState keep(*d->cursor);
        d->cursor->SetFiltered(false);
        found = d->cursor->Locate(dttree::SplitText(d->fields.KeyFieldName, u';'),
                                  keyParts(dttree::KeyTextToVariant(keyText)));
        if (found) parentText = d->cursor->ReadKeyText(d->fields.ParentFieldName);
    }
    if (!found) {
        dttree::ShowInformation(QStringLiteral("Не знайдено головне значення (%1=%2). Помилкова база.")
                                    .arg(d->fields.KeyFieldName, keyText));
        return nullptr;
    }
    QTreeWidgetItem* parent = LoadPathToKey(parentText, visiting);
    if (!parent) return nullptr;
    if (parent != invisibleRootItem()) ExpandNode(parent);
    // The parent's level may have been read before this row existed. The key is then still
    // missing, and null is returned.
    TDTNodeItem* item = d->keys.Find(keyText);
    return item ? item->Node : nullptr;
}

// Moves the dataset to the first row of the top level, unless it stands there already. The cursor
// finds the row; the dataset is then located by its key.
void TDTDBTreeView::GoToFirstRoot()
{
    if (!d->cursor) return;
    SetCursorFilter(d->fields.ParentOfRootValue);
    d->cursor->SetFiltered(true);
    d->cursor->First();
    if (d->cursor->Eof()) return;
    const QString key = d->cursor->ReadKeyText(d->fields.KeyFieldName);
    if (key != BoundKeyText(d->fields.KeyFieldName)) LocateKeyRecord(key);
}

// The dataset follows the focused node, except when the tree is itself following the dataset. The
// signal goes out in both cases, also with null when no node is current.
void TDTDBTreeView::CurrentNodeChanged(QTreeWidgetItem* current)
{
    if (!Locked() && current)
        if (TDTNodeItem* item = NodeItem(current)) LocateKeyRecord(item->KeyText);
    Q_EMIT nodeFocused(current);
}

// Catches up after a post, a delete or a stretch of disabled controls. A row still being edited is
// left alone. First the node of a deleted record goes, then the focus follows the dataset, then a
// new record gets its node.
void TDTDBTreeView::DataSetChanged()
{
    if (!d->ds || d->ds->state() != data::MemDataSet::State::Browse) return;
    DropDeletedFocusedNode();
    SyncToDataSet();
    SyncInsertedRecord();
}

// Finds out whether the focused node's record still exists when the dataset stands on another one.
// The only test is to locate it, which moves the dataset, so the position is noted first.
void TDTDBTreeView::DropDeletedFocusedNode()
{
    if (Locked() || !d->ds) return;
    LockGuard lock(*this);
    QTreeWidgetItem* node = currentItem();
    TDTNodeItem* item = NodeItem(node);
    if (!item) return;
    const QString current = BoundKeyText(d->fields.KeyFieldName);
    if (dttree::SameValues(dttree::KeyTextToVariant(item->KeyText), dttree::KeyTextToVariant(current))) return;
    const int position = d->ds->recNo();
    bool found = false;
    try {
        found = d->ds->locate(dttree::SplitText(d->fields.KeyFieldName, u';'),
                              keyParts(dttree::KeyTextToVariant(item->KeyText)));
    } catch (const std::exception&) {
        found = false;
    }
    // The replacement is chosen before the node is deleted, while its index still means something:
    // the next sibling, then the previous one, then the parent.
    QTreeWidgetItem* neighbour = nullptr;
    if (!found) {
        QTreeWidgetItem* parent = node->parent();
        const int index = parent ? parent->indexOfChild(node) : indexOfTopLevelItem(node);
        const auto sibling = [&](int i) -> QTreeWidgetItem* {
            if (i < 0) return nullptr;
            return parent ? parent->child(i) : topLevelItem(i);
        };
        neighbour = sibling(index + 1);
        if (!neighbour) neighbour = sibling(index - 1);
        if (!neighbour) neighbour = parent;
        delete node;
    }
    // Under the lock the focus does not move the dataset, so both are set here by hand.
    if (TDTNodeItem* next = NodeItem(neighbour)) {
        LocateKeyRecord(next->KeyText);
        FocusNode(neighbour);
    } else {
        // The record still exists, or no node is left to go to: the dataset returns to where it
        // was.
        d->ds->setRecNo(position);
    }
}

// Makes a node for a current record that has none. SyncToDataSet does not do this when the
// parent's level was already read, since ExpandNode does not read a level twice.
void TDTDBTreeView::SyncInsertedRecord()
{
    if (Locked() || !d->ds || d->ds->isEmpty()) return;
    QTreeWidgetItem* made = nullptr;
    {
        LockGuard lock(*this);
        const QString key = BoundKeyText(d->fields.KeyFieldName);
        if (key.isEmpty() || d->keys.Find(key)) return;
        const QString parentText = BoundKeyText(d->fields.ParentFieldName);
        QTreeWidgetItem* parent = nullptr;
        if (parentText == d->fields.ParentOfRootValue) parent = invisibleRootItem();
        else if (TDTNodeItem* p = d->keys.Find(parentText)) parent = p->Node;
        // A parent that is not loaded is left alone; the row will appear when its level is opened.
        if (!parent || !d->cursor) return;
        if (parent != invisibleRootItem()) {
            const int position = d->ds->recNo();
            ExpandNode(parent);
            d->ds->setRecNo(position);
        }
        PositionCursor();
        if (d->cursor->ReadKeyText(d->fields.KeyFieldName) != key) return;
        // Opening the parent may just have read its level and made this node. A second one would
        // fail on the duplicate key.
        TDTNodeItem* there = d->keys.Find(key);
        made = there ? there->Node : CreateNodeForRecord(parent);
        FocusNode(made);
    }
    SyncToDataSet();
}

// Follows a single field set in the current row, also before it is posted. A change of the list
// field renews the node's texts; a change of a parent field moves the node by deleting it and
// making it again under the new parent.
void TDTDBTreeView::RecordChanged(const QString& field)
{
    if (Locked() || field.isEmpty() || !d->ds) return;
    LockGuard lock(*this);
    const QString key = BoundKeyText(d->fields.KeyFieldName);
    if (field.compare(d->fields.ListFieldName, Qt::CaseInsensitive) == 0) {
        QTreeWidgetItem* node = currentItem();
        TDTNodeItem* item = NodeItem(node);
        if (item && item->KeyText == key) {
            item->ListText = BoundKeyText(d->fields.ListFieldName);
            for (int c = 0; c < d->columns.size(); ++c)
                if (d->columns[c].FieldName.compare(field, Qt::CaseInsensitive) == 0 && c < item->ColumnValues.size())
                    item->ColumnValues[c] = d->ds->value(field);
            setUpdatesEnabled(false);
            UpdateNodeTexts(node);
            setUpdatesEnabled(true);
            FocusNode(node);
        }
    }
    if (!containsName(d->fields.ParentFieldName, field)) return;
    TDTNodeItem* item = d->keys.Find(key);
    if (!item || !d->cursor) return;
    QTreeWidgetItem* node = item->Node;
    const QString parentText = BoundKeyText(d->fields.ParentFieldName);
    QTreeWidgetItem* parent = nullptr;
    if (parentText == d->fields.ParentOfRootValue) parent = invisibleRootItem();
    else if (TDTNodeItem* p = d->keys.Find(parentText)) parent = p->Node;
    // The new parent is not among the loaded nodes, so the node stays where it is for now.
    if (!parent) return;
    // A node never goes under itself or under a node of its own branch.
    for (QTreeWidgetItem* up = parent; up && up != invisibleRootItem(); up = up->parent())
        if (up == node) return;
    const bool hadChildren = HasChildrenFlag(node);
    // The old node has to go first, because its key may be in the list only once. The ring check
    // above also makes sure that the new parent is not deleted along with this branch.
    delete node;
    PositionCursor();
    QTreeWidgetItem* made = CreateNodeForRecord(parent);
    SetHasChildren(made, hadChildren);
    if (parent != invisibleRootItem()) ExpandNode(parent);
    FocusNode(made);
}

// --- editing and check marks ----------------------------------------------------------------------

void TDTDBTreeView::NodeTextEdited(QTreeWidgetItem* node, int column, const QString& text)
{
    // Stores an edited text. A host that sets OnNewText takes over completely; otherwise the text
    // goes into the first list field of the node's record, after a check that the dataset really
    // reached it.
    TDTNodeItem* item = NodeItem(node);
    if (!item) return;
    if (OnNewText) {
        OnNewText(node, column, text);
        return;
    }
    if (!d->ds) return;
    LocateKeyRecord(item->KeyText);
    if (BoundKeyText(d->fields.KeyFieldName) != item->KeyText) return;
    const QString listField = dttree::SplitText(d->fields.ListFieldName, u';').value(0).trimmed();
    try {
        d->ds->edit();
        d->ds->setValue(listField, text);
        // Only the post is locked. Setting the value before it must still reach RecordChanged,
        // which puts the new text into the node.
        LockGuard lock(*this);
        d->ds->post();
    } catch (...) {
        d->ds->cancel();
        throw;
    }
}

// Sorts out real ticks by the user from the many other changes that emit the same signal. A state
// equal to the stored value is no change, and a partial mark only reflects the nodes below.
void TDTDBTreeView::ItemChanged(QTreeWidgetItem* item, int column)
{
    if (d->updating || column != 0 || d->fields.CheckedFieldName.isEmpty()) return;
    TDTNodeItem* nodeItem = NodeItem(item);
    if (!nodeItem) return;
    const Qt::CheckState state = item->checkState(0);
    if (state == Qt::PartiallyChecked) return;
    const Qt::CheckState stored = nodeItem->Checked == -1 ? Qt::Checked : Qt::Unchecked;
    if (state == stored) return;
    CheckChanged(item, d->ctrlClick);
}

// Writes a tick to the record and, when asked, to the nodes below. FocusNode runs without the lock
// here, since it is what brings the dataset to the record. If the dataset did not get there,
// neither the record nor the stored value changes.
void TDTDBTreeView::CheckChanged(QTreeWidgetItem* node, bool propagate)
{
    TDTNodeItem* item = NodeItem(node);
    if (!item || !d->ds) return;
    const bool ticked = node->checkState(0) == Qt::Checked;
    FocusNode(node);
    if (BoundKeyText(d->fields.KeyFieldName) == item->KeyText) {
        // The whole edit is locked, so the post does not start DataSetChanged in the middle of the
        // update.
        LockGuard lock(*this);
        try {
            d->ds->edit();
            d->ds->setValue(d->fields.CheckedFieldName, ticked ? -1 : 0);
            d->ds->post();
        } catch (...) {
            d->ds->cancel();
            throw;
        }
        item->Checked = ticked ? -1 : 0;
    }
    if (propagate) {
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            {
                Updating u(d->updating);
                child->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
            }
            TDTNodeItem* childItem = NodeItem(child);
            // Child marks were set under the updating flag, which keeps ItemChanged quiet, so the
            // write is started here, and only where the stored value differs.
            if (childItem && childItem->Checked != (ticked ? -1 : 0)) CheckChanged(child, true);
        }
        UpdateCheckState(node);
    }
    // Each ancestor's mark depends on the one below it, so they are renewed from the bottom up.
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) UpdateCheckState(up);
    Q_EMIT nodeCheckChanged(node);
}

// Works out the mark from the node's own value first: -1 is ticked. Otherwise one child that is
// ticked or partial makes it partial, and none leaves it empty. A node with 0 above children with
// 0 and -1 is thus partial. The children's marks must be up to date already.
void TDTDBTreeView::UpdateCheckState(QTreeWidgetItem* node)
{
    TDTNodeItem* item = NodeItem(node);
    if (!item) return;
    bool ticked = false;
    for (int i = 0; i < node->childCount() && !ticked; ++i) ticked = node->child(i)->checkState(0) != Qt::Unchecked;
    const Qt::CheckState state = item->Checked == -1 ? Qt::Checked : (ticked ? Qt::PartiallyChecked : Qt::Unchecked);
    Updating u(d->updating);
    node->setCheckState(0, state);
}

void TDTDBTreeView::mousePressEvent(QMouseEvent* event)
{
    // Noted before the base class handles the click, as ItemChanged has no event to ask for the
    // modifier.
    d->ctrlClick = event->modifiers().testFlag(Qt::ControlModifier);
    QTreeWidget::mousePressEvent(event);
}

void TDTDBTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The tick is toggled inside the base call, so the Ctrl state is cleared only after it. A
    // later tick from the keyboard then does not spread.
    QTreeWidget::mouseReleaseEvent(event);
    d->ctrlClick = false;
}

// --- drag and drop ------------------------------------------------------------------------------

TDTDBTreeView::DropPosition TDTDBTreeView::DropPositionAt(const QPoint& viewportPos) const
{
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item) return OnViewport;
    const QRect rect = visualItemRect(item);
    // About a fifth of the row at each edge, held between 2 and 12 pixels. A row 22 pixels high
    // gets 4: offsets 0 to 3 are above, 18 to 21 below, and those between are on the item.
    const int margin = qBound(2, qRound(rect.height() / 5.5), 12);
    if (viewportPos.y() - rect.top() < margin) return AboveItem;
    if (rect.bottom() - viewportPos.y() < margin) return BelowItem;
    return OnItem;
}

// The base call returns only when the drag is over, so the drag node is known for exactly that
// time.
void TDTDBTreeView::startDrag(Qt::DropActions supportedActions)
{
    d->dragNode = currentItem();
    QTreeWidget::startDrag(supportedActions);
    d->dragNode = nullptr;
}

// The base class runs first for its own bookkeeping; its verdict is then replaced by the host's
// or, without a callback, by whether the drag began in this tree.
void TDTDBTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    QTreeWidget::dragEnterEvent(event);
    // A drag node is only set while a drag that started here runs.
    const bool ok = OnDragOver ? OnDragOver(event) : d->dragNode != nullptr;
    if (ok) event->acceptProposedAction();
    else event->ignore();
}

void TDTDBTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event);
    const bool ok = OnDragOver ? OnDragOver(event) : d->dragNode != nullptr;
    if (ok) event->accept();
    else event->ignore();
}

// Turns a drop into a change of data. A host callback decides alone when it is set; otherwise,
// after a question, the target's key becomes the dragged record's parent value. Nothing happens
// without a target or when a node is dropped on itself.
void TDTDBTreeView::dropEvent(QDropEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* target = itemAt(pos);
    const DropPosition where = DropPositionAt(pos);
    const Qt::DropAction action = event->dropAction();
    QTreeWidgetItem* dragged = d->dragNode;
    // The view itself never moves or copies a node: whatever happens, happens to the data.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base dropEvent is not called, so a leave event is passed to the base class to end its
    // drag state.
    QDragLeaveEvent leave;
    QTreeWidget::dragLeaveEvent(&leave);
    if (OnDragDrop) {
        OnDragDrop(dragged, target, where, action);
        return;
    }
    if (!dragged || !target || target == dragged || !d->ds) return;
    TDTNodeItem* draggedItem = NodeItem(dragged);
    TDTNodeItem* targetItem = NodeItem(target);
    if (!draggedItem || !targetItem) return;
    if (!dttree::AskYesNo(QStringLiteral("Перемістити '%1' до '%2'?").arg(NodeCaption(dragged), NodeCaption(target))))
        return;
    // Copied as text, because the steps that follow move the dataset and may rebuild nodes.
    const QString targetKey = targetItem->KeyText;
    LocateKeyRecord(draggedItem->KeyText);
    if (BoundKeyText(d->fields.KeyFieldName) != draggedItem->KeyText) return;
    d->ds->edit();
    const QStringList fields = dttree::SplitText(d->fields.ParentFieldName, u';');
    const QVariantList values = keyParts(dttree::KeyTextToVariant(targetKey));
    // Setting the parent moves the node (the record-change handling); posting is the host's.
    for (int i = 0; i < fields.size(); ++i) d->ds->setValue(fields[i].trimmed(), values.value(i));
}

// --- over an in-memory dataset ----------------------------------------------------------------------

TDTClientTree::TDTClientTree(QWidget* parent) : TDTDBTreeView(parent) {}

// ActiveChanged calls this only after CanLoad has found an open dataset, so the exception meets
// only a direct call without one.
std::unique_ptr<TDTCursor> TDTClientTree::CreateCursor()
{
    if (!DataSource()) throw ProgramError(QStringLiteral("DataSource Dataset is not TCustomClientDataSet"));
    return std::make_unique<TDTMemCursor>(DataSource());
}
