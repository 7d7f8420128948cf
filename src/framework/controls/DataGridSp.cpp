/*
 * Draws and edits a table of texts whose columns carry their own alignment, colour, font, format,
 * masks and pick list. The texts live in the table's items and the settings in a separate list of
 * columns, which follows the table's column count through the model's signals; m_nesting marks
 * changes that must not be answered again. The delegate paints a cell from both and creates its
 * editor. The editor checks a changed text against the column's format and only then stores it,
 * and hands navigation and row keys to the grid. It knows its cell by column and row number, so
 * the grid closes it before moving texts between cells.
 */
#include "framework/controls/DataGridSp.h"

#include "core/controls/TextLimit.h"
#include "core/session/DisplayFormat.h"
#include "core/settings/ShortDate.h"
#include "platform/text/DecimalText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds since the first call, used for the pause between typed letters. The clock is
// independent of the date and time set on the computer, so only differences between two results
// mean anything.
qint64 dgsNowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A number as the user writes it: the locale's decimal separator or a point.
bool dgsNumber(const QString& text, double& value)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    const QString sep = QLocale().decimalPoint();
    // Where the locale writes a comma, "1,5" becomes "1.5" and a typed "1.5" stays as it is, so
    // both read as 1.5.
    if (sep != QLatin1String(".")) t.replace(sep, QStringLiteral("."));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The parser also accepts words for infinity and not-a-number, which no cell may hold. On
    // failure value keeps what the caller put there.
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The text CheckCell stores for a number. DisplayText parses it again with dgsNumber, so the
// separator written here has to be one dgsNumber reads.
QString dgsNumberText(double value)
{
    return platform::ShortestDecimalText(value, platform::SystemDecimalSeparator());
}

} // namespace

// --- titles and columns ------------------------------------------------------------------------

void TColumnTitle::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Even a value equal to the default counts as set from here on, and Assign then copies it.
    m_alignmentSet = true;
    if (m_grid) m_grid->viewport()->update();
}

// With an empty caption the delegate shows the fixed cell's own text as the heading.
void TColumnTitle::SetCaption(const QString& caption)
{
    m_caption = caption;
    if (m_grid) m_grid->viewport()->update();
}

// Until a font is set the title follows the grid's font, including later changes of it.
QFont TColumnTitle::Font() const { return m_fontSet || !m_grid ? m_font : m_grid->font(); }

void TColumnTitle::SetFont(const QFont& font)
{
    m_font = font;
    m_fontSet = true;
    if (m_grid) m_grid->viewport()->update();
}

// Asks for no repaint itself; TColumn::RestoreDefaults does that through Changed once everything
// is reset.
void TColumnTitle::RestoreDefaults()
{
    m_alignment = Qt::AlignLeft;
    m_caption.clear();
    m_font = QFont();
    m_fontSet = false;
    m_alignmentSet = false;
}

void TColumnTitle::Assign(const TColumnTitle& other)
{
    RestoreDefaults();
    // Only values set on the other title are copied. The rest stay unset here and keep following
    // the defaults, where copying them would freeze them.
    if (other.m_alignmentSet) SetAlignment(other.m_alignment);
    if (other.m_fontSet) SetFont(other.m_font);
    m_caption = other.m_caption;
}

TColumn::TColumn(TDataGridSp* grid, int internalCol) : m_grid(grid), m_internalCol(internalCol), m_title(grid) {}

Qt::Alignment TColumn::Alignment() const { return m_alignmentSet ? m_alignment : Qt::AlignLeft; }

void TColumn::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    m_alignmentSet = true;
    Changed();
}

void TColumn::SetFormat(TColumnFormat format)
{
    // A mask written for one format means nothing to another, so a real change drops it. Set the
    // format first and DisplayMask after it; setting the same format again keeps the mask.
    if (format != m_format) DisplayMask.clear();
    m_format = format;
    Changed();
}

QColor TColumn::Color() const
{
    if (m_colorSet) return m_color;
    return m_grid ? m_grid->palette().color(QPalette::Base) : QApplication::palette().color(QPalette::Base);
}

void TColumn::SetColor(const QColor& color)
{
    m_color = color;
    m_colorSet = true;
    Changed();
}

QFont TColumn::Font() const { return m_fontSet || !m_grid ? m_font : m_grid->font(); }

void TColumn::SetFont(const QFont& font)
{
    m_font = font;
    m_fontSet = true;
    Changed();
}

// Without a value of its own the column follows the grid: read-only while the grid's editing is
// off, or when there is no grid. An explicit false does not open a cell while editing is off,
// because TDataGridSp::edit refuses first.
bool TColumn::ReadOnly() const
{
    if (m_readOnlySet) return m_readOnly;
    return !m_grid || !m_grid->Editing();
}

void TColumn::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_readOnlySet = true;
    Changed();
}

// Resets what has a default to fall back to, plus the title, pick list and button style. The
// format, the masks, MaxLength, LimitToList, DropDownRows and PopupMenu stay as they are.
void TColumn::RestoreDefaults()
{
    m_alignmentSet = m_colorSet = m_fontSet = m_readOnlySet = false;
    m_alignment = Qt::AlignLeft;
    m_color = QColor();
    m_font = QFont();
    m_readOnly = false;
    m_title.RestoreDefaults();
    m_pickList.clear();
    ButtonStyle = TColumnButtonStyle::cbsAuto;
    Changed();
}

void TColumn::Assign(const TColumn& other)
{
    RestoreDefaults();
    // The setters run only for values the other column has set, so an unset colour or font still
    // follows this column's own grid after the copy.
    if (other.m_colorSet) SetColor(other.m_color);
    if (other.m_fontSet) SetFont(other.m_font);
    if (other.m_alignmentSet) SetAlignment(other.m_alignment);
    if (other.m_readOnlySet) SetReadOnly(other.m_readOnly);
    m_title.Assign(other.m_title);
    DropDownRows = other.DropDownRows;
    ButtonStyle = other.ButtonStyle;
    m_pickList = other.m_pickList;
    PopupMenu = other.PopupMenu;
    Changed();
}

// A column does not know its position, which changes with moves and deletions, so it looks itself
// up by address. One that is not in the list asks for no repaint.
void TColumn::Changed()
{
    if (!m_grid) return;
    for (int i = 0; i < m_grid->Columns().Count(); ++i)
        if (m_grid->Columns().Items(i) == this) m_grid->ColumnChanged(i);
}

// Gives nullptr for an index out of range. Callers rely on this and test the result instead of
// checking the index first.
TColumn* TDataGridSpColumns::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[std::size_t(index)].get() : nullptr;
}

TColumn* TDataGridSpColumns::Add()
{
    // The number handed over counts creations, not positions; the two differ after a deletion or a
    // move.
    m_items.push_back(std::make_unique<TColumn>(m_grid, m_created++));
    // The list has already grown, so m_nesting is raised to make SyncColumns ignore the signal the
    // table sends now. When it is raised already, the table is left to the code that raised it.
    if (m_grid && m_grid->m_nesting == 0) {
        ++m_grid->m_nesting;
        m_grid->setColumnCount(Count());
        --m_grid->m_nesting;
    }
    return m_items.back().get();
}

void TDataGridSpColumns::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    m_items.erase(m_items.begin() + index);
    if (m_grid && m_grid->m_nesting == 0) {
        ++m_grid->m_nesting;
        // Removes exactly this column from the table, so its texts go together with its settings;
        // lowering the column count would take the last column's texts instead.
        m_grid->removeColumn(index);
        --m_grid->m_nesting;
    }
}

// Moves the settings only. TDataGridSp::MoveColumn moves the cell texts and then calls this.
void TDataGridSpColumns::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    auto item = std::move(m_items[std::size_t(from)]);
    m_items.erase(m_items.begin() + from);
    // The target is the final position and needs no correction after the erase: moving 0 to 2 in A
    // B C D leaves B C D, and inserting at 2 gives B C A D.
    m_items.insert(m_items.begin() + to, std::move(item));
}

// Matches the number of columns first, at the end of the list, and then copies settings one by
// one. Each Add or Delete also changes the table, so surplus columns lose their cell texts.
void TDataGridSpColumns::Assign(const TDataGridSpColumns& other)
{
    while (Count() > other.Count()) Delete(Count() - 1);
    while (Count() < other.Count()) Add();
    for (int i = 0; i < Count(); ++i) m_items[std::size_t(i)]->Assign(*other.Items(i));
}

// --- the drop-down list ----------------------------------------------------------------------

TPopupListbox::TPopupListbox(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("PopupListbox"));
    // As a popup the list is closed by Qt on a click elsewhere, which arrives in hideEvent and not
    // in the key or mouse handlers.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Extends the search text by one letter and selects the first item that begins with it, ignoring
// case. When nothing matches, the selection stays, but the letter remains part of the search.
void TPopupListbox::TypeChar(QChar c, qint64 nowMs)
{
    // A pause of two seconds starts a new search: "b" at 1000 and "e" at 2500 look for "be", while
    // a letter at 4500 stands alone again.
    if (nowMs - m_lastKey >= 2000) m_search.clear();
    m_lastKey = nowMs;
    // Letters past the 32nd are dropped, though the search still runs with the first 32.
    if (m_search.size() < 32) m_search += c;
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(m_search, Qt::CaseInsensitive)) {
            setCurrentRow(i);
            return;
        }
}

void TPopupListbox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Q_EMIT closeUp(true);
        return;
    case Qt::Key_Escape:
        m_search.clear();
        Q_EMIT closeUp(false);
        return;
    case Qt::Key_Backspace:
        // Forgets the whole search text, not just its last letter; the selected row stays.
        m_search.clear();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Alt with an arrow opens the list from the editor, and here the same keys close it again,
        // taking the selected item.
        if (event->modifiers() & Qt::AltModifier) {
            Q_EMIT closeUp(true);
            return;
        }
        break;
    default:
        // Printable characters go to the search above and never reach the base class, which has a
        // keyboard search of its own with other timing.
        if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
            TypeChar(event->text().at(0), dgsNowMs());
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first, so the selection is settled before closeUp makes the editor read
    // the current item. Releasing outside the list closes it without taking a value.
    QListWidget::mouseReleaseEvent(event);
    Q_EMIT closeUp(rect().contains(event->position().toPoint()));
}

void TPopupListbox::hideEvent(QHideEvent* event)
{
    QListWidget::hideEvent(event);
    // Closed from outside (a click elsewhere, the focus gone): no value is taken.
    Q_EMIT closeUp(false);
}

// --- the cell editor -----------------------------------------------------------------------------

TDataGridSpInplaceEdit::TDataGridSpInplaceEdit(TDataGridSp* grid, int col, int row, QWidget* parent)
    : QLineEdit(parent), m_grid(grid), m_col(col), m_row(row)
{
    setObjectName(QStringLiteral("InplaceEdit"));
    setFrame(false);
    const TColumn* column = grid->ColumnOf(col);
    if (column) {
        // An ellipsis button appears even on a read-only column. A pick list needs the automatic
        // style, at least one item and a column that may be written.
        if (column->ButtonStyle == TColumnButtonStyle::cbsEllipsis) m_style = Style::Ellipsis;
        else if (column->ButtonStyle == TColumnButtonStyle::cbsAuto && !column->PickList().isEmpty() && !column->ReadOnly())
            m_style = Style::PickList;
        // With LimitToList the text cannot be typed, yet the cell can still change: through the
        // list, or by a letter handled in keyPressEvent.
        setReadOnly(column->ReadOnly() || (m_style == Style::PickList && column->LimitToList));
        setAlignment(column->Alignment());
        setFont(column->Font());
    }
    const QString mask = grid->GetEditMask(col, row);
    if (!mask.isEmpty()) setInputMask(mask);
    // A mask sets the length itself; otherwise a text past the column's size is refused
    // whole with a hint, never cut.
    else if (column) core::RefuseTextLongerThan(*this, column->MaxLength);
    // The text Escape and a failed check go back to. CheckCell moves it forward after each
    // successful store.
    m_entryText = grid->Cells(col, row);
    setText(m_entryText);
    // CheckCell stores only a modified text, so opening a cell and leaving it neither writes nor
    // calls OnUserChanged.
    setModified(false);
    if (m_style != Style::Plain) {
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("EditButton"));
        m_button->setCursor(Qt::ArrowCursor);
        // If the button took the focus, a click on it would count as leaving the cell and run
        // CheckCell through focusOutEvent.
        m_button->setFocusPolicy(Qt::NoFocus);
        if (m_style == Style::Ellipsis) m_button->setText(QStringLiteral("..."));
        else m_button->setArrowType(Qt::DownArrow);
        connect(m_button, &QToolButton::clicked, this, &TDataGridSpInplaceEdit::ButtonPressed);
        const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_button->setFixedWidth(width);
        // Keeps the text from running underneath the button, which lies on top of the line edit.
        setTextMargins(0, 0, width, 0);
    }
    if (m_style == Style::PickList) {
        m_list = new TPopupListbox(this);
        // The pick list style is chosen only when there is a column, so column is not null here.
        m_list->addItems(column->PickList());
        m_list->hide();
        connect(m_list, &TPopupListbox::closeUp, this, &TDataGridSpInplaceEdit::CloseUp);
    }
}

void TDataGridSpInplaceEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (m_button) m_button->setGeometry(width() - m_button->width(), 0, m_button->width(), height());
}

bool TDataGridSpInplaceEdit::ListVisible() const { return m_list && m_list->isVisible(); }

void TDataGridSpInplaceEdit::ButtonPressed()
{
    if (m_style == Style::Ellipsis) {
        if (m_grid->OnEditButtonClick) m_grid->OnEditButtonClick(*m_grid);
        return;
    }
    if (ListVisible()) CloseUp(false);
    else DropDown();
}

// Sizes, fills in the selection and places the list before showing it. Nothing happens without a
// list or while it is open.
void TDataGridSpInplaceEdit::DropDown()
{
    if (!m_list || ListVisible()) return;
    const TColumn* column = m_grid->ColumnOf(m_col);
    // The list is no taller than its items need: with DropDownRows at 7, twelve items show 7 rows
    // and three items show 3.
    const int rows = std::min<int>(m_list->count(), column ? column->DropDownRows : 7);
    // The lower bound also covers a list without rows, for which the size hint is negative.
    const int itemHeight = std::max(11, m_list->sizeHintForRow(0));
    int width = this->width();
    for (int i = 0; i < m_list->count(); ++i) width = std::max(width, m_list->sizeHintForColumn(0) + 8);
    // Seven rows of 18 pixels give a height of 130, the last 4 being for the frame. The height
    // must be known before the position is worked out below.
    m_list->resize(width, rows * itemHeight + 4);
    // The item of the cell's text, else the first.
    const QList<QListWidgetItem*> same = m_list->findItems(text(), Qt::MatchExactly);
    m_list->setCurrentRow(same.isEmpty() ? 0 : m_list->row(same.first()));
    QPoint at = mapToGlobal(QPoint(0, height()));
    // A list that would pass the lower edge of the usable screen opens above the cell instead, its
    // bottom on the cell's top edge.
    if (const QScreen* screen = this->screen(); screen && at.y() + m_list->height() > screen->availableGeometry().bottom())
        at = mapToGlobal(QPoint(0, -m_list->height()));
    m_list->move(at);
    // Letters typed during an earlier opening must not become the start of a new search.
    m_list->ClearSearch();
    m_list->show();
}

// Hides the list and, when accept is true and an item is selected, puts its text into the editor.
// The cell itself is written later by CheckCell. With the list already hidden, text and focus stay
// untouched.
void TDataGridSpInplaceEdit::CloseUp(bool accept)
{
    if (!m_list || !m_list->isVisible()) return;
    const QListWidgetItem* item = m_list->currentItem();
    // Hiding makes the list send closeUp from its hideEvent. Blocked here, that signal cannot
    // re-enter this method with accept false while a choice is being taken.
    m_list->blockSignals(true);
    m_list->hide();
    m_list->blockSignals(false);
    if (accept && item) {
        setText(item->text());
        // setText clears the modified flag, and without setting it again CheckCell would not store
        // the chosen item.
        setModified(true);
    }
    setFocus();
}

// Checks a modified text, brings it into the stored form and writes it to the cell. An unmodified
// text is not written, and an empty one is accepted for every format. It may be called repeatedly:
// after a store or a refusal the flag is clear, so the next call does nothing.
bool TDataGridSpInplaceEdit::CheckCell()
{
    const TColumn* column = m_grid->ColumnOf(m_col);
    QString value = text();
    if (isModified() && !value.isEmpty() && column) {
        bool ok = true;
        if (column->Format() == TColumnFormat::cfNumber) {
            double v = 0;
            ok = dgsNumber(value, v);
            if (ok) value = dgsNumberText(v);
        } else if (column->Format() == TColumnFormat::cfDate) {
            // "Now", "Today", "Heute", "Jetzt", "Danas": today.
            if (QStringLiteral("NTHJD").contains(value.at(0).toUpper())) {
                // Only the first letter is looked at, in either case, so a single "t" is enough.
                value = core::ShortDateText(QDate::currentDate());
            } else {
                const QDate date = core::ShortDateFromText(value.trimmed());
                ok = date.isValid();
                if (ok) value = core::ShortDateText(date);
            }
        }
        if (!ok) {
            QApplication::beep();
            // A refused text is replaced in both the cell and the editor. The callers here can
            // therefore go on closing the editor without looking at the result.
            m_grid->SetCells(m_col, m_row, m_entryText);
            setText(m_entryText);
            setModified(false);
            return false;
        }
    }
    if (isModified()) {
        m_grid->SetCells(m_col, m_row, value);
        if (text() != value) setText(value);
        m_entryText = value;
        // Cleared before the callback. A callback that takes the focus, for instance by opening a
        // message, runs CheckCell again through focusOutEvent, which must not store and report the
        // same text twice.
        setModified(false);
        if (m_grid->OnUserChanged) m_grid->OnUserChanged(*this);
    }
    return true;
}

void TDataGridSpInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // While the list is open it gets the keys first, so Escape closes the list and leaves the
    // editor open.
    if (ListVisible()) {
        QApplication::sendEvent(m_list, event);
        return;
    }
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && (mods & Qt::AltModifier) && m_style == Style::PickList) {
        DropDown();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier) && m_style == Style::Ellipsis) {
        ButtonPressed();
        return;
    }
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The cell is checked first, then the grid moves on.
        CheckCell();
        m_grid->HideEditor();
        // closeEditor deletes the editor later, from the event loop, which is why m_grid can still
        // be used here. The grid tries its row operations first and then moves the current cell.
        m_grid->keyPressEvent(event);
        return;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        // Only together with Ctrl are these row operations; a plain Delete stays an editing key of
        // the line edit.
        if (mods & Qt::ControlModifier) {
            CheckCell();
            m_grid->HideEditor();
            m_grid->RowOperationKey(key, mods);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return stays in the cell and switches between everything selected and nothing selected.
        if (selectedText() == text() && !text().isEmpty()) deselect();
        else selectAll();
        return;
    case Qt::Key_Escape:
        // HideEditor commits the editor's text, so the old text and a cleared flag must be in
        // place before it, or Escape would store what was typed.
        setText(m_entryText);
        setModified(false);
        m_grid->HideEditor();
        return;
    default:
        break;
    }
    // A read-only pick list: a letter chooses the first item beginning with it.
    if (isReadOnly() && m_style == Style::PickList && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // With the items "Ja" and "Nein" an "n" gives "Nein". The search starts from the top each
        // time, so repeating a letter does not step on to the next match.
        const QChar c = event->text().at(0).toUpper();
        for (int i = 0; i < m_list->count(); ++i)
            if (!m_list->item(i)->text().isEmpty() && m_list->item(i)->text().at(0).toUpper() == c) {
                setText(m_list->item(i)->text());
                setModified(true);
                // Stored at once, unlike a choice from the open list, which waits until the cell
                // is left.
                CheckCell();
                return;
            }
        QApplication::beep();
        return;
    }
    // Only printable characters are refused; arrows and copying still reach the line edit.
    if (isReadOnly() && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        QApplication::beep();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The text of such a cell cannot be edited, so a double click opens or closes the list instead of
// selecting a word.
void TDataGridSpInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_style == Style::PickList && isReadOnly()) {
        if (ListVisible()) CloseUp(false);
        else DropDown();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TDataGridSpInplaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the list or a context menu takes the focus too, but the user has not left the cell,
    // so nothing is checked yet.
    if (ListVisible() || event->reason() == Qt::PopupFocusReason) return;
    CheckCell();
}

// --- the delegate ----------------------------------------------------------------------------------

class TDataGridSpDelegate : public QStyledItemDelegate {
public:
    explicit TDataGridSpDelegate(TDataGridSp* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new TDataGridSpInplaceEdit(m_grid, index.column(), index.row(), parent);
        // The grid keeps hold of the editor here so that HideEditor can commit and close it.
        m_grid->m_editor = editor;
        return editor;
    }
    // Left empty because the editor reads the cell in its constructor; filling it again on a model
    // change would overwrite what is being typed.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // Does not write to the model itself. CheckCell does so through SetCells, after the format
    // check, and HideEditor reaches it this way through commitData.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        if (auto* e = qobject_cast<TDataGridSpInplaceEdit*>(editor)) e->CheckCell();
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }
    // The editor handles its own keys.
    bool eventFilter(QObject*, QEvent*) override { return false; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int col = index.column();
        const int row = index.row();
        const bool fixed = m_grid->IsFixedCell(col, row);
        const TColumn* column = m_grid->ColumnOf(col);
        QString text = m_grid->DisplayText(col, row);
        Qt::Alignment align = column ? column->Alignment() : Qt::AlignLeft;
        QFont font = column ? column->Font() : m_grid->font();
        QColor ground = column && !fixed ? column->Color() : m_grid->palette().color(QPalette::Base);
        QColor ink = m_grid->palette().color(QPalette::Text);
        const bool selected = option.state & QStyle::State_Selected;
        const bool picture = !m_grid->BGImage().isNull() && !fixed;
        if (fixed) {
            ground = m_grid->FixedColor();
            // A caption replaces the cell's text in every fixed row: with two fixed rows it shows
            // in both. Fixed cells further down keep their own text.
            if (row < m_grid->FixedRows() && column && !column->Title().Caption().isEmpty()) {
                text = column->Title().Caption();
                align = column->Title().Alignment();
                font = column->Title().Font();
            }
        } else if (selected) {
            ground = m_grid->palette().color(QPalette::Highlight);
            ink = m_grid->palette().color(QPalette::HighlightedText);
        }
        painter->save();
        if (picture) {
            // The tiled picture shows through; a selected cell shows it inverted.
            if (selected) {
                painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                // Combining with white by exclusive or flips the colours already on the viewport,
                // which inverts the picture. The normal mode must be back before the text is
                // drawn.
                painter->fillRect(option.rect, Qt::white);
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
                ink = m_grid->palette().color(QPalette::HighlightedText);
            }
        } else {
            // Fills the ground only where no picture shows. With a picture, an unselected cell
            // paints just its text and the column's colour is not seen.
            painter->fillRect(option.rect, ground);
        }
        painter->setClipRect(option.rect);
        painter->setFont(font);
        painter->setPen(ink);
        QRect r = option.rect.adjusted(2, 2, -3, 0);
        Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
        // An alignment that holds only a vertical part falls back to left; the vertical part is
        // not used, as texts sit at the top.
        if (!h) h = Qt::AlignLeft;
        painter->drawText(r, int(h | Qt::AlignTop), text);
        painter->restore();
    }

private:
    TDataGridSp* m_grid;
};

// --- the grid ----------------------------------------------------------------------------------------

TDataGridSp::TDataGridSp(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("DataGridSp"));
    // The headings are drawn in the fixed rows by the delegate, so Qt's own headers are not
    // needed.
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(m_defaultRowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(true);
    setItemDelegate(new TDataGridSpDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_fixedColor = palette().color(QPalette::Button);
    // Makes Qt send Tab to keyPressEvent instead of moving the focus to the next control.
    // Appending a row with Tab depends on it.
    setTabKeyNavigation(true);
    // Whoever changes the column count, the columns follow.
    connect(model(), &QAbstractItemModel::columnsInserted, this, &TDataGridSp::SyncColumns);
    connect(model(), &QAbstractItemModel::columnsRemoved, this, &TDataGridSp::SyncColumns);
    // Set after the signals are connected, so these first columns already reach SyncColumns and
    // get their settings.
    setColumnCount(5);
    setRowCount(5);
}

TDataGridSp::~TDataGridSp() = default;

// Takes the column first, while QTableWidget takes the row first. A cell without an item reads as
// empty.
QString TDataGridSp::Cells(int col, int row) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

// Positions outside the table are ignored silently. An empty text creates no item, since a missing
// one already reads as empty.
void TDataGridSp::SetCells(int col, int row, const QString& text)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) return;
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        if (text.isEmpty()) return;
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    it->setText(text);
}

void TDataGridSp::SetColCount(int count)
{
    setColumnCount(std::max(0, count));
    SyncColumns();
}

// Brings the number of settings in line with the table. Surplus ones drop off the end, so a column
// in the middle has to go through TDataGridSpColumns::Delete to lose its own settings and not the
// last column's.
void TDataGridSp::SyncColumns()
{
    if (m_loading || m_nesting > 0) return;
    // The list is changed directly and not through Add or Delete, because the table already has
    // the right count.
    ++m_nesting;
    while (m_columns.Count() > columnCount()) m_columns.m_items.pop_back();
    while (m_columns.Count() < columnCount()) m_columns.m_items.push_back(std::make_unique<TColumn>(this, m_columns.m_created++));
    --m_nesting;
}

void TDataGridSp::SetRowCount(int count) { setRowCount(std::max(0, count)); }

void TDataGridSp::SetFixedRows(int rows)
{
    m_fixedRows = std::max(0, rows);
    viewport()->update();
}

void TDataGridSp::SetFixedCols(int cols)
{
    m_fixedCols = std::max(0, cols);
    viewport()->update();
}

// Without a current cell the first cell beyond the fixed ones is assumed, here and in Row.
int TDataGridSp::Col() const { return currentIndex().isValid() ? currentIndex().column() : m_fixedCols; }
int TDataGridSp::Row() const { return currentIndex().isValid() ? currentIndex().row() : m_fixedRows; }

void TDataGridSp::SetCell(int col, int row)
{
    if (col >= 0 && row >= 0 && col < columnCount() && row < rowCount()) setCurrentCell(row, col);
}

void TDataGridSp::SetDefaultRowHeight(int height)
{
    m_defaultRowHeight = height;
    verticalHeader()->setDefaultSectionSize(height);
}

void TDataGridSp::SetEditing(bool editing)
{
    m_editing = editing;
    viewport()->update();
}

void TDataGridSp::SetFixedColor(const QColor& color)
{
    m_fixedColor = color;
    viewport()->update();
}

void TDataGridSp::MoveColumn(int from, int to)
{
    if (from < 0 || to < 0 || from >= columnCount() || to >= columnCount() || from == to) return;
    // An open editor would later write to its old column number, where another column's texts then
    // stand.
    HideEditor();
    QList<QString> texts;
    for (int r = 0; r < rowCount(); ++r) texts << Cells(from, r);
    const int step = to > from ? 1 : -1;
    // Moving 0 to 2, column 0 takes the texts of 1 and column 1 those of 2, then 2 gets the saved
    // ones. The step turns negative for a move to the left, so no text is overwritten before it is
    // copied.
    for (int c = from; c != to; c += step)
        for (int r = 0; r < rowCount(); ++r) SetCells(c, r, Cells(c + step, r));
    for (int r = 0; r < rowCount(); ++r) SetCells(to, r, texts.at(r));
    m_columns.Move(from, to);
    viewport()->update();
}

TColumn* TDataGridSp::ColumnOf(int col) const { return m_columns.Items(col); }

// Adds rows at once when there are too few. From then on DeleteRow empties a row instead of going
// below this number.
void TDataGridSp::SetRowCountMin(int rows)
{
    m_rowCountMin = std::max(0, rows);
    if (m_rowCountMin > rowCount()) setRowCount(m_rowCountMin);
}

void TDataGridSp::SetBGImage(const QPixmap& image)
{
    m_bgImage = image;
    viewport()->update();
}

void TDataGridSp::ColumnChanged(int col)
{
    if (col < 0 || col >= columnCount()) return;
    viewport()->update(visualRect(model()->index(0, col)).united(visualRect(model()->index(std::max(0, rowCount() - 1), col))));
    viewport()->update();
}

// The callback starts from the column's mask and may replace it for this one cell. If it leaves an
// empty mask, the editor applies MaxLength instead.
QString TDataGridSp::GetEditMask(int col, int row)
{
    QString mask = m_columns.Items(col) ? m_columns.Items(col)->EditMask : QString();
    if (OnGetEditMask) OnGetEditMask(*this, col, row, mask);
    return mask;
}

// Applies the column's DisplayMask for painting only; the stored text does not change. A text that
// cannot be read in the column's format is shown as it stands.
QString TDataGridSp::DisplayText(int col, int row) const
{
    const QString text = Cells(col, row);
    const TColumn* column = m_columns.Items(col);
    if (!column || column->DisplayMask.isEmpty() || text.isEmpty() || IsFixedCell(col, row)) return text;
    if (column->Format() == TColumnFormat::cfNumber) {
        double v = 0;
        if (dgsNumber(text, v)) return core::FormatFloat(column->DisplayMask, v);
    } else if (column->Format() == TColumnFormat::cfDate) {
        QDateTime dt(core::ShortDateFromText(text.section(QLatin1Char(' '), 0, 0)), QTime(0, 0));
        if (dt.date().isValid()) {
            // The part after the first blank is the time: "14:05:00" is taken over, while a
            // missing or unreadable one leaves midnight.
            const QTime t = QTime::fromString(text.section(QLatin1Char(' '), 1, 1), QStringLiteral("H:mm:ss"));
            if (t.isValid()) dt.setTime(t);
            return core::FormatDateTimeText(column->DisplayMask, dt);
        }
    }
    return text;
}

void TDataGridSp::AppendRow()
{
    HideEditor();
    // Runs before the count changes, so the callback still sees the old rows.
    if (BeforeInsert) BeforeInsert(*this);
    const int col = Col();
    setRowCount(rowCount() + 1);
    SetCell(col, rowCount() - 1);
}

void TDataGridSp::InsertRow(int row)
{
    HideEditor();
    if (BeforeInsert) BeforeInsert(*this);
    const int last = rowCount() - 1;
    setRowCount(rowCount() + 1);
    // Works from the bottom up so that no row is overwritten before it is copied. Inserting at 1
    // into four rows copies 3 to 4, 2 to 3 and 1 to 2, and then empties row 1. The fixed columns
    // move along.
    for (int r = last; r >= row; --r)
        for (int c = 0; c < columnCount(); ++c) SetCells(c, r + 1, Cells(c, r));
    for (int c = 0; c < columnCount(); ++c) SetCells(c, row, QString());
}

void TDataGridSp::DeleteRow(int row)
{
    HideEditor();
    if (BeforeDelete) BeforeDelete(*this);
    // Checked after the callback, so a row count changed there is taken into account. Fixed rows
    // are not deleted.
    if (row < m_fixedRows || row >= rowCount()) return;
    // The last row below the fixed ones, or a row within the minimum, is emptied and stays. With
    // one fixed row and two rows in all, deleting row 1 only clears it, and its fixed columns keep
    // their texts.
    if (rowCount() <= m_fixedRows + 1 || (m_rowCountMin > 0 && rowCount() <= m_rowCountMin)) {
        for (int c = m_fixedCols; c < columnCount(); ++c) SetCells(c, row, QString());
    } else {
        for (int r = row; r < rowCount() - 1; ++r)
            for (int c = 0; c < columnCount(); ++c) SetCells(c, r, Cells(c, r + 1));
        for (int c = 0; c < columnCount(); ++c) SetCells(c, rowCount() - 1, QString());
        setRowCount(rowCount() - 1);
    }
    viewport()->update();
}

// Carries out a row operation if the key stands for one and its option is on. False means the key
// was not used and the caller may treat it as navigation.
bool TDataGridSp::RowOperationKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool lastRow = Row() == rowCount() - 1;
    // Tab appends only in the last cell of the last row, Down in any column of the last row.
    // Everywhere else both keys just move the current cell.
    if ((m_options & dgoAppendRow) &&
        ((key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier) && lastRow && Col() == columnCount() - 1) ||
         (key == Qt::Key_Down && !ctrl && lastRow))) {
        AppendRow();
        return true;
    }
    if ((m_options & dgoInsertRow) && ctrl && key == Qt::Key_Insert) {
        InsertRow(Row());
        return true;
    }
    if ((m_options & dgoDeleteRow) && ctrl && key == Qt::Key_Delete) {
        DeleteRow(Row());
        return true;
    }
    return false;
}

void TDataGridSp::keyPressEvent(QKeyEvent* event)
{
    // Has to come before the base class, which would move from the last cell back to the start on
    // Tab.
    if (RowOperationKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Every way of opening an editor passes here, so the editing switch and the fixed cells are
// enforced in this one place, whatever the trigger.
bool TDataGridSp::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid() || !m_editing || IsFixedCell(index.column(), index.row())) return false;
    return QTableWidget::edit(index, trigger, event);
}

void TDataGridSp::ShowEditor()
{
    const QModelIndex index = currentIndex().isValid() ? currentIndex() : model()->index(m_fixedRows, m_fixedCols);
    if (!index.isValid()) return;
    setCurrentIndex(index);
    // This trigger value opens the editor regardless of the configured edit triggers; the
    // conditions in edit above still apply.
    edit(index, QAbstractItemView::AllEditTriggers, nullptr);
}

void TDataGridSp::HideEditor()
{
    if (!m_editor) return;
    TDataGridSpInplaceEdit* editor = m_editor;
    // Stores or refuses the pending text through CheckCell before the editor goes away.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editor = nullptr;
}

void TDataGridSp::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    if (m_editing && m_alwaysShowEditor && !m_editor) ShowEditor();
}

void TDataGridSp::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const TColumn* column = index.isValid() ? ColumnOf(index.column()) : nullptr;
    if (!column || !column->PopupMenu) {
        QTableWidget::contextMenuEvent(event);
        return;
    }
    // Stores the pending text first, so the menu's actions work on the current cell contents.
    HideEditor();
    // Columns can share one menu, as Assign copies the pointer, so the property tells the menu's
    // actions which grid it was opened on.
    column->PopupMenu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(this));
    column->PopupMenu->popup(event->globalPos());
    event->accept();
}

void TDataGridSp::paintEvent(QPaintEvent* event)
{
    // The picture goes down before the cells. The painter lives only inside this block because the
    // base class opens its own on the same viewport.
    if (!m_bgImage.isNull()) {
        // Tiled from the client origin; the area beyond the cells shows it too.
        QPainter painter(viewport());
        painter.drawTiledPixmap(viewport()->rect(), m_bgImage);
    }
    QTableWidget::paintEvent(event);
}

void TDataGridSp::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    // The tiling stays where it is: the whole grid is drawn again.
    if (!m_bgImage.isNull()) viewport()->update();
}
