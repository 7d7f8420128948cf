/*
 * Runs one query, turns its flat id and parent columns into a keyed tree dataset, and shows that
 * dataset in a data-aware tree beside a list. SetupGroupTree has to come first: it keeps the
 * host's handlers, creates the query and binds the view. Later reads, asked for or caused by a
 * commit, go through reread, which unbinds the view, rebuilds the rows and binds it again. Moves
 * reach the host from the dataset's scroll event unless holdScroll is raised. Index and Parent are
 * keys made anew by each build, while IndexOrig holds the record id that handlers receive, so code
 * crossing between view and host must translate.
 */
#include "framework/lists/GrpListTreeForm.h"

#include "core/data/SafeFileName.h"
#include "core/controls/CutTextTips.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/controls/DTDBTreeView.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/MenuToolBand.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TableUse.h"

#include <QAction>
#include <QDir>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>

namespace grptree {

// Both the declared size of the String fields and the cut made while reading rows, so a longer
// text is shortened before it reaches the dataset.
constexpr int kTextLimit = 255;
constexpr int kClWindow = -16777211;       // the system's window colour
constexpr int kClWindowText = -16777208;   // the system's window-text colour
constexpr int kTypeFilterBack = 16448250;  // FAFAFA
// The most a panel asks for its names; a longer name shows whole on hover.
constexpr int kNamesWidthLimit = 320;

// The tree dataset's fields, in the order its rows are made.
enum Field { FIndex, FParent, FList, FListAdd, FHasChildren, FIndexOrig, FChildCountOrig, FActive, FText, FOnScroll, FCount };

// A column the setup leaves unnamed and a null value both give the fallback. With the root value
// as fallback, a null parent id thus puts its row at the top level.
int intOf(const db::Query& query, const QString& column, int fallback)
{
    if (column.isEmpty()) return fallback;
    const db::Field field = query.field(column);
    return field.isNull() ? fallback : field.asInteger();
}

// Unlike intOf, keeps null apart from 0: an unnamed column or a null value gives an invalid
// QVariant, which leaves the dataset field without a value.
QVariant valueOf(const db::Query& query, const QString& column)
{
    if (column.isEmpty()) return {};
    const db::Field field = query.field(column);
    return field.isNull() ? QVariant() : QVariant(field.asInteger());
}

// A name in a question: trimmed, in double quotes, its own quotes doubled.
QString quoted(const QString& name)
{
    // A node named Group "A" becomes "Group ""A""" in the question.
    QString text = name.trimmed();
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

// One editor shared by every panel of the process. Being a function-local static it is built on
// first use, so it can be registered before the first panel exists.
TGrpListTreeForm::TypeListEditor& typeListEditor()
{
    static TGrpListTreeForm::TypeListEditor editor;
    return editor;
}

} // namespace grptree

// The state of one panel. The dataset, tree, band and own menu are children of the widget and are
// deleted by Qt; the query belongs to this struct, and so does the settings copy that
// setup.settings points to after SetupGroupTree.
struct TGrpListTreeForm::Private {
    TGrpTreeSetup setup;
    core::SettingsList settings;
    // Null until SetupGroupTree has run; reread takes that as a sign that there is nothing to read
    // yet.
    std::unique_ptr<db::Query> query;
    data::MemDataSet* ds = nullptr;
    TDTClientTree* tree = nullptr;
    TMenuToolBand* band = nullptr;
    QMenu* ownMenu = nullptr;
    // Either ownMenu or the host's menu, never deleted here. It is null before SetupGroupTree, so
    // a right click shows nothing until then.
    QMenu* menu = nullptr;
    QAction* edit = nullptr;
    QAction* refresh = nullptr;
    TGrpEditContext context;
    int holdScroll = 0;     // > 0: moving in the tree dataset tells the host nothing
    // Set near the end of the first setup and not cleared again. Until then commit notices are
    // ignored and the panel's own actions stay disabled.
    bool built = false;
    // The tables the tree's statement reads (its counts: the records of the table), and
    // whether a re-read for a commit that wrote one waits for the running event.
    QSet<QString> reads;
    bool followQueued = false;
    // TD1::ChangeSerial() when the rows were read, and of the last notice followed.
    quint64 readSerial = 0;
    quint64 changeSerial = 0;
};

void TGrpListTreeForm::SetTypeListEditor(TypeListEditor editor) { grptree::typeListEditor() = std::move(editor); }

// Builds the dataset, the view and the menu and connects them, but reads nothing: there is no
// query and no bound data until SetupGroupTree.
TGrpListTreeForm::TGrpListTreeForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("GrpListTreeForm"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // The tree dataset: ordered by the node text, whatever order the query gives.
    d->ds = new data::MemDataSet(this);
    d->ds->setObjectName(QStringLiteral("TreeCDS"));
    // The order must match enum Field, because buildDataSet fills each row by position and hands
    // whole rows to setRows. A field added or moved here needs the same change in the enum.
    d->ds->setFieldDefs({{QStringLiteral("Index"), data::FieldKind::AutoInc, 0, QString(), true},
                         {QStringLiteral("Parent"), data::FieldKind::Integer},
                         {QStringLiteral("List"), data::FieldKind::String, grptree::kTextLimit},
                         {QStringLiteral("ListAdd"), data::FieldKind::String, grptree::kTextLimit},
                         {QStringLiteral("HasChildren"), data::FieldKind::Boolean},
                         {QStringLiteral("IndexOrig"), data::FieldKind::Integer},
                         {QStringLiteral("ChildCountOrig"), data::FieldKind::Integer},
                         {QStringLiteral("Active"), data::FieldKind::SmallInt},
                         {QStringLiteral("Text"), data::FieldKind::String, grptree::kTextLimit},
                         {QStringLiteral("OnScrollIndex"), data::FieldKind::Integer}});
    d->ds->addIndex(QStringLiteral("Index"), QStringLiteral("Index"));
    d->ds->addIndex(QStringLiteral("Parent"), QStringLiteral("Parent"));
    d->ds->addIndex(QStringLiteral("IndexOrig"), QStringLiteral("IndexOrig"));
    d->ds->addIndex(QStringLiteral("Sort"), QStringLiteral("List"));
    d->ds->createDataSet();
    d->ds->setIndexName(QStringLiteral("Sort"));
    // holdScroll is a counter and not a flag, so nested holds work: the host hears of moves again
    // only after the outermost hold has ended.
    connect(d->ds, &data::MemDataSet::afterScroll, this, [this] {
        if (d->holdScroll == 0) scrollStep();
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->band = new TMenuToolBand(this);
    d->band->setVisible(false);
    layout->addWidget(d->band);

    d->tree = new TDTClientTree(this);
    TDTClientTree* tree = d->tree;
    tree->setObjectName(QStringLiteral("TreeView"));
    tree->SetColumns({{QStringLiteral("Назва"), 128, QStringLiteral("List")},
                      {QStringLiteral("#"), 30, QStringLiteral("ListAdd")}});
    tree->setFrameShape(QFrame::NoFrame);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setAllColumnsShowFocus(true);
    tree->setUniformRowHeights(false);
    tree->setAnimated(true);
    tree->setExpandsOnDoubleClick(true);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    tree->header()->setSectionsMovable(true);
    QFont headerFont(QStringLiteral("MS Sans Serif"));
    headerFont.setPixelSize(11);
    tree->header()->setFont(headerFont);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Away from the focus the current row stays marked, in grey.
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(Qt::gray));
    tree->setPalette(palette);
    layout->addWidget(tree, 1);
    // The filter sees key presses before the tree does, which lets eventFilter replace the tree's
    // own handling of the arrow, Enter and Space keys.
    tree->installEventFilter(this);
    // A name the panel has no room for shows whole on hover.
    core::ShowCutTextsOnHover(tree);
    // The "#" column reads as a side note.
    tree->OnDBTreeCreateNode = [](TDTDBTreeView&, QTreeWidgetItem* node, TDTCursor&) {
        node->setForeground(1, QBrush(Qt::gray));
    };
    tree->OnDragOver = [this](QDragMoveEvent* event) {
        // A drop lands on a node or on empty space, never between two nodes.
        const auto where = d->tree->DropPositionAt(event->position().toPoint());
        return d->tree->DragNode() != nullptr &&
               (where == TDTDBTreeView::OnItem || where == TDTDBTreeView::OnViewport);
    };
    tree->OnDragDrop = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target, TDTDBTreeView::DropPosition where,
                              Qt::DropAction action) { dropNode(dragged, target, int(where), action); };

    // The panel's own menu, for hosts that give none.
    d->ownMenu = new QMenu(this);
    d->ownMenu->setObjectName(QStringLiteral("GrpPopupMenu"));
    d->edit = d->ownMenu->addAction(QStringLiteral("Змінити"));
    d->edit->setObjectName(QStringLiteral("EditAction"));
    d->edit->setToolTip(QStringLiteral("Відкрити таблицю для редагування"));
    // With an empty category the action stays enabled once the tree is built; editTypes then
    // answers with an error message instead of opening a list.
    core::SetActionUpdate(d->edit, [this] {
        // A category's type list that nobody registered cannot be opened.
        return d->built && (d->context.category.isEmpty() || bool(grptree::typeListEditor()));
    });
    core::SetActionExecute(d->edit, [this] { editTypes(); });
    d->refresh = d->ownMenu->addAction(QStringLiteral("Обновити"));
    d->refresh->setObjectName(QStringLiteral("RefreshAction"));
    d->refresh->setToolTip(QStringLiteral("Обновити з серверу"));
    core::SetActionUpdate(d->refresh, [this] { return d->built; });
    core::SetActionExecute(d->refresh, [this] { RefreshTree(); });
    connect(d->ownMenu, &QMenu::aboutToShow, this, &TGrpListTreeForm::updateOwnActions);
    updateOwnActions();

    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (d->menu) d->menu->popup(d->tree->viewport()->mapToGlobal(pos));
    });
    connect(tree, &TDTDBTreeView::nodeFocused, this, &TGrpListTreeForm::nodeChanged);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &TGrpListTreeForm::nodeChanged);
    // The node carries only the dataset's own key, so the record id is looked up by Index. A
    // double click on an unselected item, or one whose key is not found, does nothing.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (!item || !item->isSelected() || !d->setup.onDoubleClick) return;
        const QString key = d->tree->NodeItem(item) ? d->tree->NodeItem(item)->KeyText : QString();
        const QVariant id = d->ds->lookup({QStringLiteral("Index")}, {key}, QStringLiteral("IndexOrig"));
        if (id.isValid()) d->setup.onDoubleClick(QString::number(id.toInt()));
    });
    // An expanded top-level node is drawn bold.
    const auto boldTop = [](QTreeWidgetItem* item, bool bold) {
        if (!item || item->parent()) return;
        QFont font = item->font(0);
        font.setBold(bold);
        item->setFont(0, font);
    };
    // fitNames measures the items the tree holds at the moment, so the width is worked out again
    // after a node opens.
    connect(tree, &QTreeWidget::itemExpanded, this, [this, boldTop](QTreeWidgetItem* item) {
        boldTop(item, true);
        fitNames();
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [boldTop](QTreeWidgetItem* item) { boldTop(item, false); });
}

TGrpListTreeForm::~TGrpListTreeForm()
{
    if (d->query) d->query->close();
    // The tree lets go of its dataset before either goes, telling the host nothing more.
    disconnect(d->tree, nullptr, this, nullptr);
    // The private state goes when this body ends, but the tree and dataset are child objects that
    // the QWidget base deletes later. Slots reaching through d must therefore be cut off before
    // the unbinding below moves the current node.
    d->tree->blockSignals(true);
    d->tree->SetDataSource(nullptr);
}

TDTClientTree* TGrpListTreeForm::TreeView() const { return d->tree; }
data::MemDataSet* TGrpListTreeForm::TreeDataSet() const { return d->ds; }
QMenu* TGrpListTreeForm::PopupMenu() const { return d->menu ? d->menu : d->ownMenu; }
QAction* TGrpListTreeForm::EditAction() const { return d->edit; }
QAction* TGrpListTreeForm::RefreshAction() const { return d->refresh; }
TMenuToolBand* TGrpListTreeForm::ToolBand() const { return d->band; }
const TGrpEditContext& TGrpListTreeForm::EditContext() const { return d->context; }

// The palette's present colour is passed along as the second argument for each role. Settings are
// read from the panel's copy, so a call before SetupGroupTree sees an empty list and works from
// the defaults.
void TGrpListTreeForm::applyColours(const QString& backSetting, int backDefault, const QString& textSetting)
{
    QPalette palette = d->tree->palette();
    palette.setColor(QPalette::Base, TDocListGridForm::ColorFromSetting(
                                         TD1::GetSettingInt(&d->settings, backSetting, backDefault),
                                         palette.color(QPalette::Base)));
    palette.setColor(QPalette::Text, TDocListGridForm::ColorFromSetting(
                                         TD1::GetSettingInt(&d->settings, textSetting, grptree::kClWindowText),
                                         palette.color(QPalette::Text)));
    d->tree->setPalette(palette);
}

// May be called again with another setup: the query and the commit connections are made once,
// while the rows, colours, drag mode, menu and toolbar are set afresh. The settings are taken over
// before the colours and the toolbar, which read them.
void TGrpListTreeForm::SetupGroupTree(QWidget* host, const TGrpTreeSetup& setup)
{
    // 1. What the panel keeps.
    d->setup = setup;
    d->settings = setup.settings ? *setup.settings : core::SettingsList();
    // The kept setup must point to the panel's own copy, or it would depend on how long the host's
    // list lives.
    d->setup.settings = &d->settings;
    d->menu = setup.popupMenu ? setup.popupMenu : d->ownMenu;

    // 2. The view, unbound while the rows are read.
    d->tree->setEnabled(false);
    // The key fields and root value may differ from the last setup, so the view lets go of the old
    // rows first and gets its field names again when it is bound below.
    bindTree(false);
    d->tree->setColumnWidth(1, setup.countWidth);

    // 3. Colours.
    applyColours(QStringLiteral("Інтерфейс: фон-колір фільтру група"), grptree::kClWindow,
                 QStringLiteral("Інтерфейс: текст-колір фільтру група"));

    // 4. Dragging only for a host that takes drops.
    if (setup.onDrop) {
        d->tree->DragActions = setup.copyAllowed ? Qt::CopyAction | Qt::MoveAction : Qt::MoveAction;
        d->tree->setDragDropMode(QAbstractItemView::DragDrop);
        d->tree->setDefaultDropAction(Qt::MoveAction);
        d->tree->setDropIndicatorShown(true);
    } else {
        d->tree->setDragDropMode(QAbstractItemView::NoDragDrop);
    }

    // 5, 6. The rows, then the view over them; they follow what commits write elsewhere.
    if (!d->query) {
        // A session must exist by now, since D1 makes the query and sends the commit notices.
        // Connecting inside this branch keeps a second setup from doubling the notices.
        d->query = D1->NewQuery();
        connect(D1, &TD1::RecordsCommitted, this, &TGrpListTreeForm::followWrites);
        connect(D1, &TD1::RecordsChanged, this, &TGrpListTreeForm::followWrites);
    }
    buildDataSet();
    bindTree(true);
    fitNames();
    d->tree->setEnabled(true);
    // Has to precede updateOwnActions below, whose checks read this flag to enable the menu's
    // actions.
    d->built = true;

    // 7. The initial node, told to the host once.
    LocateNode(setup.initialId, true);

    // 8. The toolbar mirrors the menu when the user wants toolbars.
    d->band->Build(d->settings.value(QStringLiteral("Інтерфейс: показувати toolbar")) == QLatin1String("-1")
                       ? d->menu
                       : nullptr);
    updateOwnActions();

    // 9. Into the host.
    if (host) {
        setParent(host);
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(this);
    }
    // Qt hides a widget when its parent changes, so it has to be shown again after the move into
    // the host.
    show();
    d->tree->setFocus();
}

// When binding, the field names go in before the dataset. ParentOfRootValue must be the same root
// value that buildDataSet writes into Parent of top-level rows, or the tree would not recognise
// them as such.
void TGrpListTreeForm::bindTree(bool bind)
{
    if (!bind) {
        d->tree->SetDataSource(nullptr);
        return;
    }
    TDTDBTreeFields fields;
    fields.KeyFieldName = QStringLiteral("Index");
    fields.ParentFieldName = QStringLiteral("Parent");
    fields.ListFieldName = QStringLiteral("List");
    fields.HasChildrenFieldName = QStringLiteral("HasChildren");
    fields.ParentOfRootValue = QString::number(d->setup.rootValue);
    d->tree->SetDBTreeFields(fields);
    d->tree->SetDataSource(d->ds);
}

// Reads the whole result first and links the rows afterwards, since a child may come before its
// parent in the query's order. Callers create the query and unbind the tree beforehand.
void TGrpListTreeForm::buildDataSet()
{
    const TGrpTreeSetup& s = d->setup;
    ++d->holdScroll;
    d->ds->disableControls();
    // Undoes both steps on leaving the method, also when the query throws. Controls are enabled
    // before the hold is dropped, so a scroll caused by enabling them stays quiet.
    struct Restore {
        Private& d;
        ~Restore()
        {
            d.ds->enableControls();
            --d.holdScroll;
        }
    } restore{*d};

    db::Query& query = *d->query;
    query.close();
    query.setSql(s.sql);
    // Parameters are matched by name without regard to case, and the first match wins. One with no
    // match is left unset, and a name without a value at its position gets an empty string.
    for (const QString& name : query.paramNames()) {
        for (int i = 0; i < s.paramNames.size(); ++i) {
            if (s.paramNames[i].compare(name, Qt::CaseInsensitive) != 0) continue;
            query.setParam(name, s.paramValues.value(i));
            break;
        }
    }
    query.exec();
    // Compared with the serial of the last commit notice, so a queued re-read can be skipped when
    // these rows are already recent enough.
    d->readSerial = D1->ChangeSerial();
    // When the tables of the statement cannot be worked out, the set is left empty: no commit then
    // matches and the tree is re-read only on request.
    try {
        d->reads = db::TablesRead(query);
    } catch (const db::DbError&) {
        d->reads.clear();
    }
    QList<QVariantList> rows;
    QList<int> parentOrig;
    while (!query.eof()) {
        // Slots not filled below remain invalid values, so fields for columns the query lacks hold
        // nothing rather than 0 or false.
        QVariantList row(grptree::FCount);
        row[grptree::FIndexOrig] = grptree::intOf(query, s.idColumn, 0);
        parentOrig << grptree::intOf(query, s.parentColumn, s.rootValue);
        row[grptree::FList] = query.field(s.listColumn).asString().left(grptree::kTextLimit);
        if (!s.activeColumn.isEmpty()) row[grptree::FActive] = grptree::valueOf(query, s.activeColumn);
        if (!s.textColumn.isEmpty())
            row[grptree::FText] = query.field(s.textColumn).asString().left(grptree::kTextLimit);
        if (!s.onScrollColumn.isEmpty()) row[grptree::FOnScroll] = grptree::valueOf(query, s.onScrollColumn);
        if (!s.childCountColumn.isEmpty()) {
            const int children = grptree::intOf(query, s.childCountColumn, 0);
            row[grptree::FChildCountOrig] = children;
            row[grptree::FHasChildren] = children > 0;
        }
        if (!s.countColumn.isEmpty()) {
            const QString count = query.field(s.countColumn).asString();
            // A hidden count is left without a value. With the default hide value "0", a count of
            // 0 shows an empty "#" cell and 12 shows as 12.
            if (count != s.countHideValue) row[grptree::FListAdd] = count.left(grptree::kTextLimit);
        }
        rows << row;
        query.next();
    }
    query.close();

    // Each row gets its own Index; keys above the root value never read as "top level".
    const int base = std::max(1, s.rootValue + 1);
    const int n = int(rows.size());
    QHash<int, int> rowOfOrig;   // the first row of a record id
    for (int i = 0; i < n; ++i) {
        rows[i][grptree::FIndex] = base + i;
        const int orig = rows[i][grptree::FIndexOrig].toInt();
        // When an id comes twice both rows are kept, but children naming that id go under the
        // first of them.
        if (!rowOfOrig.contains(orig)) rowOfOrig.insert(orig, i);
    }
    // A row goes under the row of its parent's id. A row whose parent the query did not
    // return, and every row of a ring of parents, stays at the top, so no row is lost.
    QList<int> parentRow(n, -1);
    // A parent id equal to the root value is not looked up, so its row stays at the top even if
    // the query returned a record with that id.
    for (int i = 0; i < n; ++i)
        if (parentOrig[i] != s.rootValue) parentRow[i] = rowOfOrig.value(parentOrig[i], -1);
    QList<int> state(n, 0);   // 0 not seen, 1 on the walk now, 2 settled
    for (int i = 0; i < n; ++i) {
        QList<int> path;
        int j = i;
        // Follows parents until the top, a settled row or a row of this same walk; settled rows
        // are not walked again. With parents 0→1, 1→2, 2→1, the walk from row 0 gives path 0, 1, 2
        // and meets row 1 again: rows 1 and 2 go to the top, while row 0 stays under row 1. A row
        // that is its own parent is a ring of one.
        while (j >= 0 && state[j] == 0) {
            state[j] = 1;
            path << j;
            j = parentRow[j];
        }
        // State 1 can only come from this walk, because each walk ends by marking its path 2. The
        // row met again is thus in path, and the ring runs from it to the end.
        if (j >= 0 && state[j] == 1)
            for (qsizetype k = path.indexOf(j); k < path.size(); ++k) parentRow[path[k]] = -1;
        for (int k : std::as_const(path)) state[k] = 2;
    }
    QList<bool> hasChildRows(n, false);
    // Parent is written in the dataset's own keys, not record ids: with root value 0, a child of
    // row 2 gets Parent 3.
    for (int i = 0; i < n; ++i) {
        rows[i][grptree::FParent] = parentRow[i] < 0 ? s.rootValue : base + parentRow[i];
        if (parentRow[i] >= 0) hasChildRows[parentRow[i]] = true;
    }
    // Child rows that were read outweigh a child count of 0, and a positive count keeps the mark
    // even when no child row came back. With neither child rows nor a count column the field stays
    // without a value.
    for (int i = 0; i < n; ++i)
        if (hasChildRows[i] || rows[i][grptree::FHasChildren].toBool()) rows[i][grptree::FHasChildren] = true;
        else if (!s.childCountColumn.isEmpty()) rows[i][grptree::FHasChildren] = false;

    d->ds->setRows(rows);
    // The keys used are base to base + n - 1, so a row appended later starts past them.
    d->ds->setAutoIncValue(base + n);
    d->ds->first();
}

void TGrpListTreeForm::fitNames()
{
    // The panel asks for room for its whole names (up to a limit; a longer name shows whole
    // on hover): the column of names, the "#" column, the scroll bar and the frame.
    TDTClientTree* tree = d->tree;
    QFont bold = tree->font();
    bold.setBold(true);
    const QFontMetrics plain(tree->font()), strong(bold);
    int names = 0;
    // Width is indent plus text plus a margin of 12. A second-level node in a tree with root
    // decoration has depth 2; with an indentation of 20 and a text 100 wide it needs 2 * 20 + 100
    // + 12 = 152. Top-level names are measured bold even while closed, so opening one does not
    // make its name outgrow the space.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = tree->rootIsDecorated() ? 1 : 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        // A top-level node is drawn bold while it is open.
        const QFontMetrics& metrics = (*it)->parent() ? plain : strong;
        names = qMax(names, depth * tree->indentation() + metrics.horizontalAdvance((*it)->text(0)) + 12);
    }
    const int need = names + tree->columnWidth(1) + tree->verticalScrollBar()->sizeHint().width() + 2 * tree->frameWidth();
    // Only a minimum is set, so the layout may still give more. A need of 250 asks for 250, one of
    // 400 asks for 320.
    tree->setMinimumWidth(qMin(need, grptree::kNamesWidthLimit));
}

void TGrpListTreeForm::RefreshTree() { reread(true); }

void TGrpListTreeForm::reread(bool tellSameNode)
{
    if (!d->query) return;
    const bool hadNode = d->tree->currentItem() != nullptr && !d->ds->isEmpty();
    // The record id is remembered because Index is numbered anew by each build and could belong to
    // another node afterwards.
    const int id = hadNode ? d->ds->asInteger(QStringLiteral("IndexOrig")) : 0;
    bindTree(false);
    buildDataSet();
    bindTree(true);
    fitNames();
    if (!hadNode) {
        // A tree that stood on nothing takes its first node, as when it was set up.
        if (!d->ds->isEmpty()) LocateNode(0, true);
        return;
    }
    // Held so that the search itself stays silent and the lines below decide whether the host
    // hears of the node.
    ++d->holdScroll;
    const bool found = d->ds->locate(QStringLiteral("IndexOrig"), id);
    --d->holdScroll;
    if (found && tellSameNode) scrollStep();
    // Re-read for a commit, a tree whose node is gone tells the host of the node it took.
    else if (!found && !tellSameNode && !d->ds->isEmpty()) LocateNode(0, true);
}

// Notices from several commits merge into one re-read. Serials 7 and 8 arriving in the same event
// leave changeSerial at 8 with one timer; if the host refreshes before it fires and readSerial
// becomes 8, the test 8 < 8 fails and nothing is read again.
void TGrpListTreeForm::followWrites(const QStringList& tables, quint64 serial)
{
    if (!d->built) return;
    if (std::none_of(tables.cbegin(), tables.cend(), [this](const QString& t) { return d->reads.contains(t); }))
        return;
    d->changeSerial = qMax(d->changeSerial, serial);
    if (d->followQueued) return;
    d->followQueued = true;
    // After the running event, once for several commits, and not when the host read the
    // tree since; the list beside the tree follows by itself, so the host hears of the node
    // only when the one it stood on is gone.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the re-read, so a notice arriving during it can queue another.
        d->followQueued = false;
        if (d->readSerial < d->changeSerial) reread(false);
    });
}

// Hands over OnScrollIndex when the setup names a scroll column and the record id otherwise, as
// decimal text. An empty tree tells the host nothing.
void TGrpListTreeForm::scrollStep()
{
    if (!d->setup.onScroll || d->ds->isEmpty()) return;
    const QString field = d->setup.onScrollColumn.isEmpty() ? QStringLiteral("IndexOrig") : QStringLiteral("OnScrollIndex");
    d->setup.onScroll(QString::number(d->ds->asInteger(field)));
}

bool TGrpListTreeForm::IsEmpty() const { return d->ds->isEmpty(); }
int TGrpListTreeForm::RowCount() const { return d->ds->recordCount(); }
bool TGrpListTreeForm::HasSelection() const { return !d->tree->selectedItems().isEmpty(); }

// The id is of the kind onScroll gives the host, so with a scroll column it is not the record id
// SelectedId returns. The result of the search is not checked: with fireScroll the host is told of
// whichever record the dataset stands on afterwards.
void TGrpListTreeForm::LocateNode(int id, bool fireScroll)
{
    ++d->holdScroll;
    if (id == 0) {
        if (QTreeWidgetItem* top = d->tree->topLevelItem(0)) d->tree->FocusNode(top);
    } else {
        d->ds->locate(d->setup.onScrollColumn.isEmpty() ? QStringLiteral("IndexOrig") : QStringLiteral("OnScrollIndex"),
                      id);
    }
    --d->holdScroll;
    if (fireScroll) scrollStep();
}

// Goes through the rows by record number, and so in the order of the Sort index. holdScroll is not
// raised, so unlike LocateNode the move can reach the host through the scroll event.
bool TGrpListTreeForm::LocateByText(const QString& text)
{
    const int list = d->ds->fieldIndex(QStringLiteral("List"));
    for (int row = 0; row < d->ds->recordCount(); ++row) {
        if (!d->ds->value(row, list).toString().startsWith(text, Qt::CaseInsensitive)) continue;
        d->ds->setRecNo(row);
        return true;
    }
    return false;
}

// Needs a current node in the view as well as a record. SelectedName and SelectedText ask only for
// a record, so they can give a value while this returns 0.
int TGrpListTreeForm::SelectedId() const
{
    if (d->ds->isEmpty() || !d->tree->currentItem()) return 0;
    return d->ds->asInteger(QStringLiteral("IndexOrig"));
}

QString TGrpListTreeForm::SelectedName() const
{
    return d->ds->isEmpty() ? QString() : d->ds->asString(QStringLiteral("List"));
}

QString TGrpListTreeForm::SelectedText() const
{
    return d->ds->isEmpty() ? QString() : d->ds->asString(QStringLiteral("Text"));
}

// Call after SetupGroupTree: the setup paints the group colours and fills the settings read here,
// so in the other order the type colours would be replaced. The user id set by SetEditValue is
// left as it was.
void TGrpListTreeForm::SetEditContext(const QString& category, const QString& caption, const QString& table,
                                      const QString& column, const QString& value)
{
    d->context.category = category;
    d->context.caption = caption;
    d->context.table = table;
    d->context.column = column;
    d->context.value = value;
    applyColours(QStringLiteral("Інтерфейс: фон-колір фільтру тип"), grptree::kTypeFilterBack,
                 QStringLiteral("Інтерфейс: текст-колір фільтру тип"));
    d->tree->SetGridLines(true);
    updateOwnActions();
}

void TGrpListTreeForm::SetEditValue(int userId)
{
    d->context.userId = userId;
}

void TGrpListTreeForm::updateOwnActions() { core::UpdateActions(QList<QAction*>{d->edit, d->refresh}); }

void TGrpListTreeForm::editTypes()
{
    if (d->context.category.isEmpty()) {
        core::messageDlg(QStringLiteral("Редагування недоступне!"), core::MsgKind::Error, core::mbOK);
    } else {
        // Works on a copy, so the kept context does not change. For user id 0 the value must be a
        // number: "12" stays "12", while an empty or non-numeric text becomes "0". For another
        // user id it is passed as it stands.
        TGrpEditContext context = d->context;
        if (context.userId == 0) {
            bool ok = false;
            const int period = context.value.toInt(&ok);
            context.value = QString::number(ok ? period : 0);
        }
        // Calling an empty std::function throws, which is why the edit action is disabled for a
        // category until an editor is registered.
        grptree::typeListEditor()(context, d->settings);
    }
    RefreshTree();
}

// Takes the table's caption both as the title and, made fit for a file name, as the suggested file
// on the desktop. Without a session it throws before anything is worked out.
void TGrpListTreeForm::ExportTree(const QString& tableName)
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    const QString caption = core::TableCaption(tableName);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString file = QDir(folder).filePath(core::MakeSafeFileName(caption));
    const QStringList fields{QStringLiteral("Index"), QStringLiteral("Parent"), QStringLiteral("List"),
                             QStringLiteral("ListAdd")};
    D1->ExportDataSet(*d->ds, tableName, caption, d->settings, file, fields, fields);
}

// Checks run from silent to visible: an unusable drop ends without a word, then mayDrop may
// refuse, and only then is the user asked. The dataset is not changed here; acting on the drop is
// up to the host's handler.
void TGrpListTreeForm::dropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target, int position,
                                Qt::DropAction action)
{
    if (!d->setup.onDrop || !dragged) return;
    if (position != TDTDBTreeView::OnItem && position != TDTDBTreeView::OnViewport) return;
    if (position == TDTDBTreeView::OnViewport) target = nullptr;
    if (target == dragged) return;
    bool copy = false;
    // A copy the setup does not allow falls through to the next test and is dropped; it is not
    // turned into a move.
    if (action == Qt::CopyAction && d->setup.copyAllowed) copy = true;
    else if (action != Qt::MoveAction) return;
    // Turns a node into its record id through the key. A node without an item, or a key the
    // dataset does not hold, gives 0.
    const auto idOf = [this](QTreeWidgetItem* node) {
        TDTNodeItem* item = d->tree->NodeItem(node);
        if (!item) return 0;
        return d->ds->lookup({QStringLiteral("Index")}, {item->KeyText}, QStringLiteral("IndexOrig")).toInt();
    };
    // Who may not move nodes is told so at once, not asked first.
    if (d->setup.mayDrop && !d->setup.mayDrop()) return;
    const QString draggedName = grptree::quoted(d->tree->NodeCaption(dragged));
    const QString targetName = target ? grptree::quoted(d->tree->NodeCaption(target)) : QStringLiteral("першого рівня списку");
    const QString question = (copy ? QStringLiteral("Скопіювати ") : QStringLiteral("Перемістити ")) + draggedName +
                             QStringLiteral(" до ") + targetName + u'?';
    if (core::messageDlg(question, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;
    const int draggedId = idOf(dragged);
    const int oldParent = dragged->parent() ? idOf(dragged->parent()) : d->setup.rootValue;
    // Empty space is always 0, while a top-level node's old parent is the root value. With root
    // value -1, a top-level node dropped on empty space reports old parent -1 and target 0.
    const int targetId = target ? idOf(target) : 0;
    d->setup.onDrop(*this, QString::number(draggedId), QString::number(oldParent), QString::number(targetId), copy);
}

// Returning true swallows the key and false lets the tree handle it. With no current node the keys
// are left to the tree.
bool TGrpListTreeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != d->tree || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QTreeWidgetItem* item = d->tree->currentItem();
    if (!item) return false;
    QTreeWidgetItem* parent = item->parent();
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Below the top level these keys are swallowed even when the host gave no double-click
        // handler, so the Right arrow does not open a nested node.
        if (parent) {
            if (d->setup.onDoubleClick) d->setup.onDoubleClick(QString::number(SelectedId()));
            return true;
        }
        if (key->key() == Qt::Key_Right && !item->isExpanded()) {
            d->tree->ExpandNode(item);
            return true;
        }
        return false;
    case Qt::Key_Left:
        // Left on a child closes its parent, whether or not the child itself is open; on a
        // top-level node the tree's own handling applies.
        if (parent && parent->isExpanded()) {
            parent->setExpanded(false);
            // The parent becomes current without being selected, and the old selection is then
            // cleared. HasSelection is therefore false afterwards, although there is a current
            // node.
            d->tree->setCurrentItem(parent, 0, QItemSelectionModel::NoUpdate);
            d->tree->clearSelection();
            return true;
        }
        return false;
    default:
        return false;
    }
}
