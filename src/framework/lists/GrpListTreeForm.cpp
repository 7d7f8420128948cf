#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/DocListGridForm.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCollator>
#include <QLocale>
#include <QHeaderView>
#include <QHash>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace grptree {

// What a node carries besides its two texts.
enum Role : int {
    IndexOrigRole = Qt::UserRole + 1,
    OnScrollRole,
    TextRole,
    ActiveRole,
    ChildCountRole,
    HasChildrenRole,
};

constexpr int kTextLimit = 255;
constexpr int kClWindow = -16777211;       // the system's window colour
constexpr int kClWindowText = -16777208;   // the system's window-text colour

int intOf(const db::Query& query, const QString& column, int fallback)
{
    if (column.isEmpty()) return fallback;
    const db::Field field = query.field(column);
    return field.isNull() ? fallback : field.asInteger();
}

} // namespace grptree

struct TGrpListTreeForm::Private {
    TGrpTreeSetup setup;
    core::SettingsList settings;
    std::unique_ptr<db::Query> query;
    QTreeWidget* tree = nullptr;
    QMenu* ownMenu = nullptr;
    QMenu* menu = nullptr;
    // Every node in text order (the order the tree's rows are searched in).
    QList<QTreeWidgetItem*> rows;
    bool scrollSuspended = false;
    bool built = false;
};

TGrpListTreeForm::TGrpListTreeForm(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("GrpListTreeForm"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d->tree = new QTreeWidget(this);
    d->tree->setObjectName(QStringLiteral("TreeView"));
    d->tree->setColumnCount(2);
    d->tree->setHeaderLabels({QStringLiteral("Назва"), QStringLiteral("#")});
    d->tree->setFrameShape(QFrame::NoFrame);
    d->tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    d->tree->setSelectionMode(QAbstractItemView::SingleSelection);
    d->tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    d->tree->setAllColumnsShowFocus(true);
    d->tree->setUniformRowHeights(false);
    d->tree->setColumnWidth(0, 128);
    d->tree->header()->setStretchLastSection(false);
    d->tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    d->tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(d->tree);
    d->tree->installEventFilter(this);

    // The panel's own menu, for hosts that give none.
    d->ownMenu = new QMenu(this);
    QAction* edit = d->ownMenu->addAction(QStringLiteral("Змінити"));
    edit->setObjectName(QStringLiteral("EditAction"));
    edit->setToolTip(QStringLiteral("Відкрити таблицю для редагування"));
    connect(edit, &QAction::triggered, this, [this] {
        // No edit context can be given yet: there is nothing to open.
        core::messageDlg(QStringLiteral("Редагування недоступне!"), core::MsgKind::Error, core::mbOK);
        RefreshTree();
    });
    QAction* refresh = d->ownMenu->addAction(QStringLiteral("Обновити"));
    refresh->setObjectName(QStringLiteral("RefreshAction"));
    refresh->setToolTip(QStringLiteral("Обновити з серверу"));
    connect(refresh, &QAction::triggered, this, &TGrpListTreeForm::RefreshTree);
    connect(d->ownMenu, &QMenu::aboutToShow, this, [this, edit, refresh] {
        edit->setEnabled(d->built);
        refresh->setEnabled(d->built);
    });

    connect(d->tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (d->menu) d->menu->popup(d->tree->viewport()->mapToGlobal(pos));
    });
    connect(d->tree, &QTreeWidget::currentItemChanged, this, [this] {
        if (!d->scrollSuspended) scrollStep();
        Q_EMIT nodeChanged();
    });
    connect(d->tree, &QTreeWidget::itemSelectionChanged, this, &TGrpListTreeForm::nodeChanged);
    connect(d->tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->isSelected() && d->setup.onDoubleClick)
            d->setup.onDoubleClick(QString::number(item->data(0, grptree::IndexOrigRole).toInt()));
    });
    // An expanded top-level node is drawn bold.
    const auto boldTop = [](QTreeWidgetItem* item, bool bold) {
        if (!item || item->parent()) return;
        QFont font = item->font(0);
        font.setBold(bold);
        item->setFont(0, font);
    };
    connect(d->tree, &QTreeWidget::itemExpanded, this, [boldTop](QTreeWidgetItem* item) { boldTop(item, true); });
    connect(d->tree, &QTreeWidget::itemCollapsed, this, [boldTop](QTreeWidgetItem* item) { boldTop(item, false); });
}

TGrpListTreeForm::~TGrpListTreeForm()
{
    if (d->query) d->query->close();
}

QTreeWidget* TGrpListTreeForm::TreeView() const { return d->tree; }

void TGrpListTreeForm::SetupGroupTree(QWidget* host, const TGrpTreeSetup& setup)
{
    d->setup = setup;
    d->settings = setup.settings ? *setup.settings : core::SettingsList();
    d->menu = setup.popupMenu ? setup.popupMenu : d->ownMenu;
    d->setup.settings = &d->settings;

    d->tree->setEnabled(false);
    d->tree->setColumnWidth(1, setup.countWidth);
    QPalette palette = d->tree->palette();
    palette.setColor(QPalette::Base,
                     TDocListGridForm::ColorFromSetting(
                         TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: фон-колір фільтру група"),
                                            grptree::kClWindow),
                         palette.color(QPalette::Base)));
    palette.setColor(QPalette::Text,
                     TDocListGridForm::ColorFromSetting(
                         TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: текст-колір фільтру група"),
                                            grptree::kClWindowText),
                         palette.color(QPalette::Text)));
    d->tree->setPalette(palette);

    if (!d->query) d->query = D1->NewQuery();
    buildTree();
    d->tree->setEnabled(true);
    LocateNode(setup.initialId, true);

    if (host) {
        setParent(host);
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(this);
    }
    show();
    d->tree->setFocus();
}

void TGrpListTreeForm::buildTree()
{
    const TGrpTreeSetup& s = d->setup;
    db::Query& query = *d->query;
    query.close();
    query.setSql(s.sql);
    for (const QString& name : query.paramNames()) {
        for (int i = 0; i < s.paramNames.size(); ++i) {
            if (s.paramNames[i].compare(name, Qt::CaseInsensitive) != 0) continue;
            query.setParam(name, s.paramValues.value(i));
            break;
        }
    }
    query.exec();

    struct Row {
        int indexOrig = 0;
        int parentOrig = 0;
        QTreeWidgetItem* item = nullptr;
    };
    QList<Row> rows;
    while (!query.eof()) {
        auto* item = new QTreeWidgetItem;
        Row row;
        row.indexOrig = grptree::intOf(query, s.idColumn, 0);
        row.parentOrig = grptree::intOf(query, s.parentColumn, s.rootValue);
        item->setText(0, query.field(s.listColumn).asString().left(grptree::kTextLimit));
        item->setData(0, grptree::IndexOrigRole, row.indexOrig);
        if (!s.activeColumn.isEmpty()) item->setData(0, grptree::ActiveRole, grptree::intOf(query, s.activeColumn, 0));
        if (!s.textColumn.isEmpty())
            item->setData(0, grptree::TextRole, query.field(s.textColumn).asString().left(grptree::kTextLimit));
        if (!s.onScrollColumn.isEmpty())
            item->setData(0, grptree::OnScrollRole, grptree::intOf(query, s.onScrollColumn, 0));
        if (!s.childCountColumn.isEmpty()) {
            const int children = grptree::intOf(query, s.childCountColumn, 0);
            item->setData(0, grptree::ChildCountRole, children);
            item->setData(0, grptree::HasChildrenRole, children > 0);
        }
        if (!s.countColumn.isEmpty()) {
            const QString count = query.field(s.countColumn).asString();
            if (count != s.countHideValue) item->setText(1, count.left(grptree::kTextLimit));
        }
        item->setForeground(1, QBrush(Qt::gray));
        row.item = item;
        rows << row;
        query.next();
    }
    query.close();

    // Rows are ordered by their text whatever the query's order, as the user reads it.
    QCollator collator{QLocale(QLocale::Ukrainian, QLocale::Ukraine)};
    std::stable_sort(rows.begin(), rows.end(), [&collator](const Row& a, const Row& b) {
        return collator.compare(a.item->text(0), b.item->text(0)) < 0;
    });

    d->scrollSuspended = true;
    d->tree->clear();
    d->rows.clear();
    QHash<int, QTreeWidgetItem*> byId;
    for (const Row& row : rows) {
        d->rows << row.item;
        if (!byId.contains(row.indexOrig)) byId.insert(row.indexOrig, row.item);
    }
    // A row goes under the row of its parent's id. A row whose parent is missing, or that
    // would end up under itself, stays at the top, so no record is lost from view.
    QList<QTreeWidgetItem*> top;
    for (const Row& row : rows) {
        QTreeWidgetItem* parent = row.parentOrig == s.rootValue ? nullptr : byId.value(row.parentOrig);
        for (QTreeWidgetItem* up = parent; up; up = up->parent())
            if (up == row.item) {
                parent = nullptr;
                break;
            }
        if (parent) parent->addChild(row.item);
        else top << row.item;
    }
    d->tree->addTopLevelItems(top);
    if (!d->rows.isEmpty()) d->tree->setCurrentItem(d->rows.first());
    d->built = true;
    d->scrollSuspended = false;
}

void TGrpListTreeForm::RefreshTree()
{
    if (!d->query) return;
    const bool hadNode = d->tree->currentItem() != nullptr;
    const int id = SelectedId();
    buildTree();
    if (!hadNode) return;
    d->scrollSuspended = true;
    bool found = false;
    for (QTreeWidgetItem* item : std::as_const(d->rows)) {
        if (item->data(0, grptree::IndexOrigRole).toInt() != id) continue;
        d->tree->setCurrentItem(item);
        d->tree->scrollToItem(item);
        found = true;
        break;
    }
    d->scrollSuspended = false;
    if (found) scrollStep();
}

void TGrpListTreeForm::scrollStep()
{
    if (!d->setup.onScroll) return;
    QTreeWidgetItem* item = d->tree->currentItem();
    if (!item) return;
    const int id = d->setup.onScrollColumn.isEmpty() ? item->data(0, grptree::IndexOrigRole).toInt()
                                                     : item->data(0, grptree::OnScrollRole).toInt();
    d->setup.onScroll(QString::number(id));
}

bool TGrpListTreeForm::IsEmpty() const { return d->rows.isEmpty(); }
int TGrpListTreeForm::RowCount() const { return int(d->rows.size()); }
bool TGrpListTreeForm::HasSelection() const { return !d->tree->selectedItems().isEmpty(); }

void TGrpListTreeForm::LocateNode(int id, bool fireScroll)
{
    d->scrollSuspended = true;
    QTreeWidgetItem* target = nullptr;
    if (id == 0) {
        target = d->tree->topLevelItem(0);
    } else {
        const int role = d->setup.onScrollColumn.isEmpty() ? grptree::IndexOrigRole : grptree::OnScrollRole;
        for (QTreeWidgetItem* item : std::as_const(d->rows))
            if (item->data(0, role).toInt() == id) {
                target = item;
                break;
            }
    }
    if (target) {
        d->tree->setCurrentItem(target);
        d->tree->scrollToItem(target);
    }
    d->scrollSuspended = false;
    if (fireScroll) scrollStep();
}

bool TGrpListTreeForm::LocateByText(const QString& text)
{
    for (QTreeWidgetItem* item : std::as_const(d->rows)) {
        if (!item->text(0).startsWith(text, Qt::CaseInsensitive)) continue;
        d->tree->setCurrentItem(item);
        d->tree->scrollToItem(item);
        return true;
    }
    return false;
}

int TGrpListTreeForm::SelectedId() const
{
    const QTreeWidgetItem* item = d->tree->currentItem();
    return item ? item->data(0, grptree::IndexOrigRole).toInt() : 0;
}

QString TGrpListTreeForm::SelectedName() const
{
    const QTreeWidgetItem* item = d->tree->currentItem();
    return item ? item->text(0) : QString();
}

QString TGrpListTreeForm::SelectedText() const
{
    const QTreeWidgetItem* item = d->tree->currentItem();
    return item ? item->data(0, grptree::TextRole).toString() : QString();
}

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
        if (parent) {
            if (d->setup.onDoubleClick)
                d->setup.onDoubleClick(QString::number(item->data(0, grptree::IndexOrigRole).toInt()));
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (parent && parent->isExpanded()) {
            parent->setExpanded(false);
            d->tree->setCurrentItem(parent, 0, QItemSelectionModel::NoUpdate);
            d->tree->clearSelection();
            return true;
        }
        return false;
    default:
        return false;
    }
}
