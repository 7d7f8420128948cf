#pragma once
// A string grid whose columns carry their own settings as a data grid's do: title, font,
// colour, alignment, read-only state, input mask, maximum length, a drop-down pick list or
// an ellipsis button, a value format with a display mask. Rows are added at the end,
// inserted and deleted from the keyboard, a minimum number of rows is kept, and a
// background picture can be tiled behind the cells. As in any string grid, the fixed rows
// and columns (the first ones) are part of the row and column counts; the fixed row shows
// the column titles.
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QToolButton;
class TDataGridSp;

enum class TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
enum class TColumnFormat { cfString, cfNumber, cfDate };
enum TDataGridSpOption : unsigned { dgoAppendRow = 1, dgoInsertRow = 2, dgoDeleteRow = 4 };
using TDataGridSpOptions = unsigned;

class TColumnTitle {
public:
    explicit TColumnTitle(TDataGridSp* grid) : m_grid(grid) {}
    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QFont Font() const;
    void SetFont(const QFont& font);
    bool IsFontStored() const { return m_fontSet; }
    void RestoreDefaults();
    void Assign(const TColumnTitle& other);

private:
    TDataGridSp* m_grid;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QString m_caption;
    QFont m_font;
    bool m_fontSet = false;
    bool m_alignmentSet = false;
};

class TColumn {
public:
    TColumn(TDataGridSp* grid, int internalCol);

    TDataGridSp* Grid() const { return m_grid; }
    QString EditMask;
    int MaxLength = 0;        // 0: no limit
    bool LimitToList = false;
    TColumnButtonStyle ButtonStyle = TColumnButtonStyle::cbsAuto;
    int DropDownRows = 7;
    QMenu* PopupMenu = nullptr;
    QString DisplayMask;

    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);
    bool IsAlignmentStored() const { return m_alignmentSet; }
    // Changing the format clears the display mask.
    TColumnFormat Format() const { return m_format; }
    void SetFormat(TColumnFormat format);
    // The grid's colour (the window's without a grid) until one is set.
    QColor Color() const;
    void SetColor(const QColor& color);
    bool IsColorStored() const { return m_colorSet; }
    QFont Font() const;
    void SetFont(const QFont& font);
    bool IsFontStored() const { return m_fontSet; }
    QStringList& PickList() { return m_pickList; }
    const QStringList& PickList() const { return m_pickList; }
    // Read-only exactly when the grid has no editing option, until it is set.
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnlyStored() const { return m_readOnlySet; }
    TColumnTitle& Title() { return m_title; }
    const TColumnTitle& Title() const { return m_title; }
    // The column's index when it was made.
    int InternalCol() const { return m_internalCol; }

    // Back to the defaults: set values forgotten, title reset, pick list dropped.
    void RestoreDefaults();
    // Defaults first, then the other's set values, title, drop-down rows, button style,
    // pick list and popup menu.
    void Assign(const TColumn& other);

private:
    void Changed();
    TDataGridSp* m_grid;
    int m_internalCol;
    TColumnFormat m_format = TColumnFormat::cfString;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QColor m_color;
    QFont m_font;
    QStringList m_pickList;
    bool m_readOnly = false;
    bool m_alignmentSet = false, m_colorSet = false, m_fontSet = false, m_readOnlySet = false;
    TColumnTitle m_title;
};

class TDataGridSpColumns {
public:
    explicit TDataGridSpColumns(TDataGridSp* grid) : m_grid(grid) {}
    int Count() const { return int(m_items.size()); }
    TColumn* Items(int index) const;
    // A new column at the end; the grid gets as many columns as the collection.
    TColumn* Add();
    // Removes the column; the grid loses one column.
    void Delete(int index);
    void Move(int from, int to);
    // As many columns as the other, each assigned from it.
    void Assign(const TDataGridSpColumns& other);

private:
    friend class TDataGridSp;
    TDataGridSp* m_grid;
    std::vector<std::unique_ptr<TColumn>> m_items;
    int m_created = 0;
};

// The drop-down list of the cell editor: whole items, incremental search by typing.
class TPopupListbox : public QListWidget {
    Q_OBJECT
public:
    explicit TPopupListbox(QWidget* parent = nullptr);
    QString SearchText() const { return m_search; }
    // A typed character: appended to the search when it came within 2000 ms of the one
    // before (and the search is shorter than 32), the first item beginning with it chosen.
    void TypeChar(QChar c, qint64 nowMs);
    void ClearSearch() { m_search.clear(); }
Q_SIGNALS:
    void closeUp(bool accept);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_search;
    qint64 m_lastKey = -1000000;
    bool m_closing = false;
};

// The cell editor: plain, with an ellipsis button or with a pick list.
class TDataGridSpInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Style { Plain, Ellipsis, PickList };
    TDataGridSpInplaceEdit(TDataGridSp* grid, int col, int row, QWidget* parent);

    Style EditStyle() const { return m_style; }
    int Col() const { return m_col; }
    int Row() const { return m_row; }
    QToolButton* Button() const { return m_button; }
    TPopupListbox* PickListBox() const { return m_list; }
    bool ListVisible() const;
    void DropDown();
    // Closes the list, taking its current item into the cell or not.
    void CloseUp(bool accept);
    // The text the cell had when editing began.
    QString EntryText() const { return m_entryText; }
    // Checks a changed cell by the column's format and writes it; a text that does not
    // convert beeps and gives the cell and the editor back their text. Then the grid's
    // OnUserChanged. True when the cell holds an accepted value.
    bool CheckCell();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ButtonPressed();
    TDataGridSp* m_grid;
    int m_col;
    int m_row;
    Style m_style = Style::Plain;
    QToolButton* m_button = nullptr;
    TPopupListbox* m_list = nullptr;
    QString m_entryText;
};

class TDataGridSp : public QTableWidget {
    Q_OBJECT
public:
    explicit TDataGridSp(QWidget* parent = nullptr);
    ~TDataGridSp() override;

    // --- the string grid ---
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    int ColCount() const { return columnCount(); }
    // The columns follow: destroyed from the end or added until as many.
    void SetColCount(int count);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int count);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int rows);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int cols);
    int Col() const;
    int Row() const;
    void SetCell(int col, int row);
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int height);
    // The editing option; off, every column that was not set is read-only.
    bool Editing() const { return m_editing; }
    void SetEditing(bool editing);
    // The editor shows whenever the grid has the focus (with the editing option).
    bool AlwaysShowEditor() const { return m_alwaysShowEditor; }
    void SetAlwaysShowEditor(bool always) { m_alwaysShowEditor = always; }
    QColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(const QColor& color);
    // A column moves with its settings.
    void MoveColumn(int from, int to);
    // The loading of a stored grid: the column count does not touch the columns meanwhile.
    void SetLoading(bool loading) { m_loading = loading; }

    // --- the columns and their options ---
    TDataGridSpColumns& Columns() { return m_columns; }
    const TDataGridSpColumns& Columns() const { return m_columns; }
    void SetColumns(const TDataGridSpColumns& columns) { m_columns.Assign(columns); }
    // The column of a grid column; null beyond the last.
    TColumn* ColumnOf(int col) const;
    TDataGridSpOptions DataGridSpOptions() const { return m_options; }
    void SetDataGridSpOptions(TDataGridSpOptions options) { m_options = options; }
    int RowCountMin() const { return m_rowCountMin; }
    // A negative value stores 0; a value above the row count raises the row count.
    void SetRowCountMin(int rows);
    int SelectedIndex() const { return Col(); }
    void SetSelectedIndex(int col) { SetCell(col, Row()); }
    QPixmap BGImage() const { return m_bgImage; }
    void SetBGImage(const QPixmap& image);
    QString Version() const { return QStringLiteral("2.0"); }
    void SetVersion(const QString&) {}

    // --- events ---
    std::function<void(TDataGridSp&)> BeforeInsert;
    std::function<void(TDataGridSp&)> BeforeDelete;
    std::function<void(TDataGridSp&)> OnEditButtonClick;
    std::function<void(TDataGridSp&, int col, int row, QString& value)> OnGetEditMask;
    std::function<void(TDataGridSpInplaceEdit&)> OnUserChanged;

    // --- row operations ---
    void AppendRow();
    void InsertRow(int row);
    void DeleteRow(int row);
    // The input mask of a cell: the column's (empty beyond the last column), then OnGetEditMask.
    QString GetEditMask(int col, int row);
    // The open cell editor, null when none.
    TDataGridSpInplaceEdit* InplaceEditor() const { return m_editor; }
    // Opens the cell editor on the current cell (editable cells only).
    void ShowEditor();
    // Commits and closes the cell editor.
    void HideEditor();
    // What a cell shows: its text through the column's display mask.
    QString DisplayText(int col, int row) const;
    bool IsFixedCell(int col, int row) const { return row < m_fixedRows || col < m_fixedCols; }
    // The key handling of the row operations; true when the key started one.
    bool RowOperationKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class TDataGridSpColumns;
    friend class TColumn;
    friend class TDataGridSpInplaceEdit;
    friend class TDataGridSpDelegate;
    void SyncColumns();
    void ColumnChanged(int col);
    void UpdateFlags();

    TDataGridSpColumns m_columns{this};
    TDataGridSpOptions m_options = 0;
    int m_rowCountMin = 0;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    int m_defaultRowHeight = 20;
    int m_nesting = 0;
    bool m_loading = false;
    bool m_editing = true;
    bool m_alwaysShowEditor = false;
    QColor m_fixedColor;
    QPixmap m_bgImage;
    // Forgets an editor as it goes, without a call back into the grid: editors closed
    // earlier may still go with the grid's children, when the grid is half gone already.
    QPointer<TDataGridSpInplaceEdit> m_editor;
};
