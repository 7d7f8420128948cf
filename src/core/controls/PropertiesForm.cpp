/*
 * Shows a tree of groups and their rows, which BuildTree fills from the Groups, Rows and Types
 * tables, and hands the value of a chosen row to OnSelectKey. Column 0 carries the caption and, as
 * item data, the row's type and changed flag; column 1 holds the value, which doubles as the key.
 * Clicks, double clicks and keys pass through eventFilter or the tree's signals and meet in
 * VSTDblClick. While column 1 is shown, a row that gets the focus is also edited in place by the
 * delegate, and RowValue and RowChanged read the result. Tables and images must be set before
 * BuildTree, which discards earlier edits.
 */
#include "core/controls/PropertiesForm.h"
#include "core/controls/KeyHold.h"
#include "ui_PropertiesForm.h"

#include "core/settings/ShortDate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

// Data of a row beside its caption (column 0) and value (column 1).
constexpr int kPropTypeRole = Qt::UserRole + 1;
// One string with the choices parted by line feeds, which createEditor splits.
constexpr int kPropPickListRole = Qt::UserRole + 2;
// False from BuildTree, true once setModelData writes a different value; RowChanged reads it.
constexpr int kPropChangedRole = Qt::UserRole + 3;
constexpr int kPropRowHeight = 20;
constexpr int kPropTextPointSize = 8;
constexpr int kPropMaxEditText = 1024;
// Read once, during static initialization. The date editor parses and shows values in this same
// format, so an untouched valid date gives back the same text and does not count as a change.
const QString kPropDateFormat = core::ShortDateFormat();

// Takes an index of either column: the type is kept in column 0 alone, hence the step to the
// sibling.
TVSTValueType propTypeOf(const QModelIndex& index)
{
    return static_cast<TVSTValueType>(index.sibling(index.row(), 0).data(kPropTypeRole).toInt());
}

// The tree has two levels, so a valid index without a parent is a group. An invalid index is no
// group either.
bool propIsGroup(const QModelIndex& index) { return index.isValid() && !index.parent().isValid(); }

} // namespace

// The in-place editor of a row's value in column 1: an editor control by the row's type,
// its text written back (and the row marked changed) when it differs from the value.
class TPropertyEditLink : public QStyledItemDelegate {
public:
    // The tree is the delegate's parent and so deletes it; it is also where eventFilter sends the
    // arrow keys.
    explicit TPropertyEditLink(QTreeWidget* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kPropRowHeight);
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Without an editor the view starts no edit, so captions and group lines stay as they are.
        if (index.column() != 1 || propIsGroup(index)) return nullptr;
        const QString value = index.data(Qt::DisplayRole).toString();
        const QString pickList = index.sibling(index.row(), 0).data(kPropPickListRole).toString();
        switch (propTypeOf(index)) {
        case vtNone: return nullptr;
        case vtString: return new QLineEdit(value, parent);
        case vtNumber: {
            auto* edit = new QLineEdit(parent);
            // A 0 in the mask permits a digit without requiring it, so "12" and an empty text pass
            // as well as "1234".
            edit->setInputMask(QStringLiteral("0000"));  // up to four digits
            edit->setText(value);
            return edit;
        }
        case vtPickString: {
            auto* combo = newCombo(parent);
            combo->addItems(pickList.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
            // The present value goes on top and is selected, so the edit opens on it even when the
            // list lacks it. A value the list does have shows twice: "B" with the choices A and B
            // gives B, A, B.
            combo->insertItem(0, value);
            combo->setCurrentIndex(0);
            return combo;
        }
        case vtPickNumber: {
            auto* combo = newCombo(parent);
            const QStringList items = (value + pickList).split(QLatin1Char('\n'));
            combo->addItems(items);
            combo->insertItem(0, value);
            combo->setCurrentIndex(0);
            return combo;
        }
        case vtMemo: {
            auto* combo = newCombo(parent);
            combo->addItem(value);
            combo->setCurrentIndex(0);
            return combo;
        }
        case vtDate: {
            auto* edit = new QDateEdit(parent);
            edit->setCalendarPopup(true);
            edit->setDisplayFormat(kPropDateFormat);
            const QDate date = QDate::fromString(value.trimmed(), kPropDateFormat);
            // A value that does not parse, an empty one included, opens the editor on today's
            // date.
            edit->setDate(date.isValid() ? date : QDate::currentDate());
            return edit;
        }
        }
        return nullptr;
    }

    // The editor took its value when it was made.
    void setEditorData(QWidget*, const QModelIndex&) const override {}

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
        else if (auto* date = qobject_cast<QDateEdit*>(editor)) text = date->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor)) text = edit->text();
        text = text.left(kPropMaxEditText);
        // An equal text leaves the flag alone, so a row once changed stays marked even when a
        // later edit leaves its text as it is; only BuildTree resets the mark.
        if (text == index.data(Qt::DisplayRole).toString()) return;
        model->setData(index, text, Qt::DisplayRole);
        // The flag goes to column 0, where RowChanged looks for it, though the edited index is in
        // column 1.
        model->setData(index.sibling(index.row(), 0), true, kPropChangedRole);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier) {
                // An open list or calendar keeps its arrows; otherwise they move to the
                // previous or next row, which ends the edit.
                auto* combo = qobject_cast<QComboBox*>(object);
                auto* date = qobject_cast<QDateEdit*>(object);
                const bool dropped = (combo && combo->view()->isVisible()) ||
                                     (date && date->calendarWidget() && date->calendarWidget()->isVisible());
                if (!dropped) {
                    // Posted rather than sent, so the tree moves only after this filter has
                    // returned: the move may close the very editor whose event is being handled.
                    // The event queue owns the new event.
                    QCoreApplication::postEvent(m_tree,
                                                new QKeyEvent(QEvent::KeyPress, key->key(), Qt::NoModifier));
                    // The editor must not see the arrow too, or it would step its date or list
                    // entry while the row changes.
                    return true;
                }
                return false;
            }
        }
        // The base filter handles the keys that commit or cancel an edit, and the loss of focus.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static QComboBox* newCombo(QWidget* parent)
    {
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        // Typed text is accepted but not added to the list; setModelData still gets it through
        // currentText.
        combo->setInsertPolicy(QComboBox::NoInsert);
        return combo;
    }
    QTreeWidget* m_tree;
};

TPropertiesForm::TPropertiesForm(QWidget* owner)
    : QWidget(owner), ui(std::make_unique<Ui::TPropertiesForm>()), m_owner(owner)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    QPalette panel = ui->Panel1->palette();
    panel.setColor(QPalette::Window, QColor(0, 128, 128));
    ui->Panel1->setPalette(panel);
    QPalette grey = ui->CloseFormStaticText->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    ui->CloseFormStaticText->setPalette(grey);
    // The close text is worked by mouse releases caught in eventFilter.
    ui->CloseFormStaticText->installEventFilter(this);

    QTreeWidget* tree = ui->VST;
    tree->setItemDelegate(new TPropertyEditLink(tree));
    QFont font = tree->font();
    font.setPointSize(kPropTextPointSize);
    tree->setFont(font);
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The value column starts hidden, which keeps EditFocusedValue from opening an editor until
    // the column is shown. Its texts still serve as keys meanwhile.
    tree->setColumnHidden(1, true);
    tree->setMouseTracking(true);   // hot tracking
    tree->viewport()->setCursor(Qt::PointingHandCursor);
    SetColors(QColor(192, 220, 192), palette().color(QPalette::WindowText));  // money green until the caller's colours

    // Both need the filter: key presses reach the tree itself, mouse events its viewport.
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::clicked, this, &TPropertiesForm::VSTClick);
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { VSTFocusChanged(current); });
}

TPropertiesForm::~TPropertiesForm() = default;

QTreeWidget* TPropertiesForm::VST() const { return ui->VST; }

void TPropertiesForm::SetColors(const QColor& background, const QColor& text)
{
    QPalette p = ui->VST->palette();
    // The background is set for the disabled state too, while the text colour below is not, so a
    // disabled tree keeps its palette's own disabled text colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, background);
        p.setColor(group, QPalette::Window, background);
    }
    p.setColor(QPalette::Active, QPalette::Text, text);
    p.setColor(QPalette::Inactive, QPalette::Text, text);
    p.setColor(QPalette::Active, QPalette::WindowText, text);
    p.setColor(QPalette::Inactive, QPalette::WindowText, text);
    ui->VST->setPalette(p);
}

void TPropertiesForm::SetTitle(const QString& text)
{
    // Up to 25 characters stay whole; a title of 26 shows its first 25 and three dots.
    const QString shown = text.size() > 25 ? text.left(25) + QStringLiteral("...") : text;
    ui->Label1->setText(shown + QStringLiteral(" ->"));
}

// Gives the text as shown, cut and with the arrow, not the one passed in: after SetTitle("Street")
// it is "Street ->".
QString TPropertiesForm::Title() const { return ui->Label1->text(); }

void TPropertiesForm::HideHeader() { ui->Panel1->hide(); }

// The icons are read while BuildTree runs, so a list set later shows only after the next build.
void TPropertiesForm::SetImageList(const QList<QIcon>& images) { m_images = images; }

// Closes the owner, not just this form, which as its child goes with it.
void TPropertiesForm::CloseFormStaticTextClick()
{
    if (!m_owner) return;
    // The owner may sit in an MDI frame: the frame goes with it.
    QWidget* container = m_owner;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(m_owner->parentWidget())) container = sub;
    // Deferred because this runs inside a mouse event of one of the owner's own descendants;
    // deleting at once would destroy objects still handling it.
    container->deleteLater();
}

// A group's cells are its caption (0), the number of its rows as text (2) and an image index (3);
// a row's are its caption (0), tool tip (1) and value (2).
void TPropertiesForm::BuildTree()
{
    QTreeWidget* tree = ui->VST;
    m_holdAutoExpand = true;
    // Deletes the old items with their edited values and changed marks, so a caller that wants
    // those reads them first.
    tree->clear();
    const auto iconAt = [this](int index) { return index >= 0 && index < m_images.size() ? m_images.at(index) : QIcon(); };
    QFont groupFont = tree->font();
    groupFont.setBold(true);
    // Missing cells of the caller's tables read as empty rather than failing.
    const auto cell = [](const QStringList& list, int i) { return i < list.size() ? list.at(i) : QString(); };
    // GroupCount decides, not the length of Groups: surplus entries are ignored, and missing ones
    // make groups with no caption.
    for (int g = 0; g < GroupCount; ++g) {
        const QStringList group = g < Groups.size() ? Groups.at(g) : QStringList();
        auto* groupItem = new QTreeWidgetItem(tree);
        groupItem->setText(0, cell(group, 0));
        groupItem->setFont(0, groupFont);
        bool ok = false;
        const int image = cell(group, 3).toInt(&ok);
        // A failed conversion gives 0, which is also a real image index; ok tells a missing or
        // non-numeric cell from the first image.
        if (ok) groupItem->setIcon(0, iconAt(image));
        groupItem->setData(0, kPropTypeRole, int(vtNone));
        groupItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Missing, non-numeric and negative counts give no rows. A count of 3 with two entries in
        // Rows still makes a third row, with empty texts.
        const int count = std::max(0, cell(group, 2).toInt());
        const QList<QStringList> rows = g < Rows.size() ? Rows.at(g) : QList<QStringList>();
        const QList<TVSTValueType> types = g < Types.size() ? Types.at(g) : QList<TVSTValueType>();
        for (int i = 0; i < count; ++i) {
            const QStringList row = i < rows.size() ? rows.at(i) : QStringList();
            // A row without a type becomes vtNone: no icon and no editing, though it can still be
            // selected.
            const TVSTValueType type = i < types.size() ? types.at(i) : vtNone;
            auto* item = new QTreeWidgetItem(groupItem);
            item->setText(0, cell(row, 0));
            item->setText(1, cell(row, 2));
            if (!cell(row, 1).isEmpty()) item->setToolTip(0, cell(row, 1));
            item->setData(0, kPropTypeRole, int(type));
            item->setData(0, kPropChangedRole, false);
            if (type != vtNone) item->setIcon(0, iconAt(0));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (type != vtNone) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
        }
    }
    tree->setEnabled(true);
    // Released before the first group becomes current, so that VSTFocusChanged opens that group.
    m_holdAutoExpand = false;
    if (QTreeWidgetItem* first = tree->topLevelItem(0)) {
        tree->setCurrentItem(first);
        first->setSelected(true);
    }
    if (isVisible() && parentWidget() && parentWidget()->isVisible() && tree->focusPolicy() != Qt::NoFocus)
        tree->setFocus();
}

// Follows the selection, not the current item. A selected group has no text in column 1 and gives
// an empty key, the same as no selection.
QString TPropertiesForm::GetSelectedKey() const
{
    const QList<QTreeWidgetItem*> selected = ui->VST->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(1);
}

void TPropertiesForm::SelectKey(const QString& value)
{
    // An empty key would match the first row that has no value.
    if (value.isEmpty()) return;
    QTreeWidget* tree = ui->VST;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            // The comparison is exact, and of several rows with the same value the first one wins.
            // Without a match the selection stays as it was.
            if (item->text(1) != value) continue;
            group->setExpanded(true);
            tree->setCurrentItem(item);
            item->setSelected(true);
            tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

// Null for any group or row out of range, which RowValue turns into an empty text and RowChanged
// into false.
QTreeWidgetItem* TPropertiesForm::RowItem(int group, int row) const
{
    QTreeWidgetItem* g = ui->VST->topLevelItem(group);
    return g && row >= 0 && row < g->childCount() ? g->child(row) : nullptr;
}

QString TPropertiesForm::RowValue(int group, int row) const
{
    QTreeWidgetItem* item = RowItem(group, row);
    return item ? item->text(1) : QString();
}

bool TPropertiesForm::RowChanged(int group, int row) const
{
    QTreeWidgetItem* item = RowItem(group, row);
    return item && item->data(0, kPropChangedRole).toBool();
}

// --- tree events --------------------------------------------------------------------

void TPropertiesForm::VSTClick(const QModelIndex& index)
{
    if (!index.isValid()) return;
    if (propIsGroup(index)) {
        // A group that just took the focus opened by itself; a click on the focused one toggles it.
        if (m_pressWasCurrent) {
            QTreeWidgetItem* item = ui->VST->itemFromIndex(index.sibling(index.row(), 0));
            if (item) item->setExpanded(!item->isExpanded());
        }
        return;
    }
    // A single click on a row already opens it.
    VSTDblClick();
}

// The common end of clicks, double clicks and keys. It works on the selected item, so callers must
// have selected the row; groups and rows with an empty value do nothing.
void TPropertiesForm::VSTDblClick()
{
    const QList<QTreeWidgetItem*> selected = ui->VST->selectedItems();
    if (selected.isEmpty() || !selected.first()->parent()) return;
    // Copied out before the call, since the callback may rebuild the tree and delete the item.
    const QString value = selected.first()->text(1);
    if (!value.isEmpty() && OnSelectKey) OnSelectKey(value);
}

void TPropertiesForm::VSTFocusChanged(QTreeWidgetItem* current)
{
    // There is no current item once the tree has been emptied.
    if (!current) return;
    if (!current->parent()) {
        // Held back while BuildTree fills the tree and while the Left key closes a group.
        if (!m_holdAutoExpand) current->setExpanded(true);
        return;
    }
    // Editing starts once the focus change is over.
    const QPersistentModelIndex index(ui->VST->indexFromItem(current, 1));
    // The row may be deleted before the queued call runs: the persistent index then turns invalid
    // and EditFocusedValue returns. With this as context, the call is dropped if the form goes
    // first.
    QMetaObject::invokeMethod(this, [this, index] { EditFocusedValue(index); }, Qt::QueuedConnection);
}

void TPropertiesForm::EditFocusedValue(const QPersistentModelIndex& index)
{
    QTreeWidget* tree = ui->VST;
    if (!index.isValid() || propTypeOf(index) == vtNone) return;
    // An editor in a column nobody sees would only swallow the keys.
    if (tree->isColumnHidden(1) || tree->columnWidth(1) <= 0) return;
    // The focus may have moved on since the call was queued, so only the row still current is
    // edited. Columns are not compared: the current index may be in column 0 while this one is in
    // column 1.
    if (tree->currentIndex().row() != index.row() || tree->currentIndex().parent() != index.parent()) return;
    tree->edit(index);
}

// True means the key is used up; false leaves it to the tree's own handling, as for Right on an
// open group or Left on a closed one.
bool TPropertiesForm::VSTKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
    QTreeWidget* tree = ui->VST;
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return false;
    QTreeWidgetItem* group = item->parent();
    switch (key) {
    case Qt::Key_Right:
        if (!group) {
            if (item->isExpanded()) return false;
            item->setExpanded(true);
            return true;
        }
        VSTDblClick();
        // Used up even when the row has no value and nothing opened.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!group) return false;
        VSTDblClick();
        return true;
    case Qt::Key_Left:
        if (!group) {
            if (!item->isExpanded()) return false;
            item->setExpanded(false);
            return true;
        }
        if (!group->isExpanded()) return false;
        group->setExpanded(false);
        // Making the group current would reopen it through VSTFocusChanged right after it was
        // closed, so that is held off for this one step.
        m_holdAutoExpand = true;
        tree->selectionModel()->setCurrentIndex(tree->indexFromItem(group), QItemSelectionModel::NoUpdate);
        m_holdAutoExpand = false;
        // NoUpdate left the hidden row selected; clearing it keeps GetSelectedKey from returning a
        // row out of sight.
        tree->clearSelection();
        return true;
    default: return false;
    }
}

bool TPropertiesForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->CloseFormStaticText && event->type() == QEvent::MouseButtonRelease) {
        CloseFormStaticTextClick();
        return true;
    }
    if (watched == ui->VST->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double click opens the row under the mouse itself. The view would emit its
        // double click only for the row its last press went to, and not at all while that
        // press waits for its release: a first click taken by a window since closed left
        // the row unopened. Groups keep the view's own opening and closing.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = ui->VST->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && at.isValid() && !propIsGroup(at)) {
            ui->VST->setCurrentItem(ui->VST->itemFromIndex(at.sibling(at.row(), 0)));
            // Set before the row opens: a modal window would run its own event loop inside
            // VSTDblClick, and the release may arrive during it.
            m_releaseOfDblClick = true;
            VSTDblClick();
            return true;
        }
    }
    // The release that ends the double click is no click of its own.
    if (watched == ui->VST->viewport() && event->type() == QEvent::MouseButtonRelease && m_releaseOfDblClick) {
        m_releaseOfDblClick = false;
        // Passed on, this release could count as a click and open the row a second time through
        // VSTClick.
        return true;
    }
    if (watched == ui->VST->viewport() && event->type() == QEvent::MouseButtonPress) {
        // A new press ends the wait for a release that never came, so its own click is not lost.
        m_releaseOfDblClick = false;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex pressed = ui->VST->indexAt(pos);
        const QModelIndex current = ui->VST->currentIndex();
        // The filter sees the press before the tree moves its current item, so this still compares
        // with the old one. Pressing another group gives false: it opens by taking the focus, and
        // VSTClick does not toggle it shut again.
        m_pressWasCurrent = pressed.isValid() && current.isValid() && pressed.row() == current.row() &&
                            pressed.parent() == current.parent();
    }
    if (watched == ui->VST && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QTreeWidgetItem* item = ui->VST->currentItem();
        // Only rows count here, since on a group these keys open no window.
        const bool opens = item && item->parent() &&
                           (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                            key->key() == Qt::Key_Space || key->key() == Qt::Key_Right);
        // Held down, a key that opens the row's window must not act in that window too; set
        // before the window opens, since a modal one runs its loop inside VSTKeyDown.
        if (opens) core::SwallowRepeatsOf(*key);
        if (VSTKeyDown(key->key(), key->modifiers())) return true;
    }
    return QWidget::eventFilter(watched, event);
}
