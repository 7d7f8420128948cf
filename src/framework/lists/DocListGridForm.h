#pragma once
// The list panel: a borderless widget that a list window, editor or picker docks into
// one of its group boxes to show the rows of a query, or of one table of an edit session
// (an in-memory dataset), in a read-only grid, with the column set and its saved layout,
// the quick-search bar, a collapsible toolbar that mirrors the host's popup menu,
// sorting and multi-row selection. A query sorts in the database; an in-memory dataset
// by its index "SortInd".
//
// Life: created with the host form as parent, SetupListGrid once, closed with the host.
// The panel never owns the dataset it shows; the host opens and re-opens it. After the
// host re-opens the query through TD1 (OpenQuerySql, RefreshDataSet, ReopenAndLocate)
// the grid follows by itself; after a plain Query::open call DataSetChanged(). An
// in-memory dataset is followed throughout: rows added, deleted and edited, and its
// cursor, which the grid's current row moves in turn, so controls bound to the dataset
// edit the row the grid shows.
#include "framework/dm2/TD2.h"   // TOpenArray, TIntArr

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <memory>

class QAction;
class QKeyEvent;
class QMenu;
class QTableView;
class QToolBar;
class QueryListModel;

namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }
namespace lists { class ListDataSet; }
namespace Ui { class TDocListGridForm; }

class TDocListGridForm : public QWidget {
    Q_OBJECT
public:
    // Grid kinds of the setting "Інтерфейс: тип таблиць".
    enum GridKind { StandardGrid = 0, ExtendedGrid = 1 };

    explicit TDocListGridForm(QWidget* owner = nullptr);
    ~TDocListGridForm() override;

    // Called once. Empty fieldNames: one column per field of the open query. settings is
    // kept by pointer (the host's list outlives the panel) and may be null.
    void SetupListGrid(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions,
                       const TIntArr& widths, QMenu* popupMenu, db::Query* dataSet, QAction* editAction,
                       QAction* selectAction, const QString& tableName, const QString& keyColumn,
                       const QString& activeColumn, bool multiSelect, const QString& hint, bool columnConfig,
                       const core::SettingsList* settings);
    // The same over an edit session's in-memory dataset. Empty fieldNames: one column per
    // field of the dataset.
    void SetupListGrid(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions,
                       const TIntArr& widths, QMenu* popupMenu, data::MemDataSet* dataSet, QAction* editAction,
                       QAction* selectAction, const QString& tableName, const QString& keyColumn,
                       const QString& activeColumn, bool multiSelect, const QString& hint, bool columnConfig,
                       const core::SettingsList* settings);

    // --- selection -----------------------------------------------------------------------
    // Marked rows, at least 1 (the current row counts when nothing is marked).
    int SelectedCount() const;
    // The column's values over the selected rows joined by "," ("12,15,20"): the current
    // row first, then the marked rows in grid order without the current row's value. An
    // empty column: the first field. Leaves the current row on the last marked row.
    void GetSelectedKeys(const QString& column, QString& keys);
    QString GetSelectedKeys(const QString& column);
    // Marks every row (fetches them all).
    void SelectAllRows();
    // Clears the marks, moves to the record (scroll handler held back), marks the current
    // row, then runs the scroll handler once. keyColumns ";"-separated; values a value or
    // a QVariantList. Whether the record was found.
    bool LocateRecord(const QString& keyColumns, const QVariant& keyValues);
    // Marks every row whose column text is an item of the comma list (existing marks
    // stay), then stands on the last marked row, or the first row when none was marked.
    void SelectByKeys(const QString& column, const QString& keys);
    void FocusGrid();

    // --- columns ---------------------------------------------------------------------------
    struct Column {
        QString field;
        QString title;   // "|" makes a two-level title
        int width = 0;
        bool visible = true;
    };
    // One entry per shown column in column order; any output may be null.
    void GetVisibleColumns(TOpenArray* fieldNames, TOpenArray* captions, TIntArr* widths) const;
    // The grid's columns now (order, titles, widths as the user left them).
    QList<Column> Columns() const;
    // The column set given at set-up, never changed (restoring the default view).
    const TOpenArray& DefaultFieldNames() const;
    const TOpenArray& DefaultCaptions() const;
    const TIntArr& DefaultWidths() const;
    // The working column set: what RebuildColumns shows. The saved layout and the column
    // chooser rewrite these and then call RebuildColumns.
    TOpenArray& FieldNames();
    TOpenArray& Captions();
    TIntArr& Widths();
    // Rebuilds the grid's columns from the working column set (empty: every field).
    void RebuildColumns();
    // Layout keys: host name + table name followed by "_field", "_name", "_size", and
    // "_field" + "_search" (the search history).
    QString LayoutFieldKey() const;
    QString LayoutNameKey() const;
    QString LayoutSizeKey() const;
    QString SearchHistoryKey() const;
    bool ColumnConfig() const;   // the layout is loaded and the configuration menu offered
    // The configuration menu ("Відновити вигляд", "Записати вигляд", "Вибрати поля"),
    // the drop-down of the extended grid's corner button.
    QMenu* ConfigMenu() const;
    QAction* RestoreLayoutAction() const;
    QAction* SaveLayoutAction() const;
    QAction* ChooseFieldsAction() const;

    // --- the dataset and the grid --------------------------------------------------------
    db::Query* GetDataSet() const;               // null over an in-memory dataset
    data::MemDataSet* GetClientDataSet() const;  // null over a query
    // The dataset shown, whichever kind it is.
    const lists::ListDataSet& Source() const;
    QString GetTableName() const;
    QString KeyColumn() const;
    QString ActiveColumn() const;
    QAction* EditAction() const;
    QAction* SelectAction() const;
    QMenu* PopupMenu() const;
    QString Hint() const;
    // A text shown over the grid while the list has no rows (where its entries are made);
    // an empty text shows none. EmptyText: the text shown now, empty while there are rows.
    void SetEmptyText(const QString& text);
    QString EmptyText() const;
    bool MultiSelect() const;
    const core::SettingsList* Settings() const;
    GridKind Kind() const;
    // The grid: object name "DBGrid" (standard) or "DBGridEh" (extended); null before
    // set-up and for an unknown grid kind.
    QTableView* Grid() const;
    QueryListModel* Model() const;
    // The host re-opened or closed the query behind the panel's back.
    void DataSetChanged();
    // Whether the rows shown are read from any of tables: the panel's own table, and every
    // table its open query reads (db::TablesRead: the plan's tables and those of the
    // procedures and functions it runs). False over an in-memory dataset or a closed query.
    bool ReadsAnyOf(const QStringList& tables) const;
    // Tables written elsewhere (TD1::RecordsChanged): a panel whose open query reads any of
    // them reads it again at once and stays on its row.
    void RecordsChanged(const QStringList& tables, quint64 serial = 0);
    // A commit wrote tables (TD1::RecordsCommitted): a panel whose open query reads any of
    // them reads it again after the running event, unless it was read since that commit,
    // staying on its row as "Обновити" does.
    void RecordsCommitted(const QStringList& tables, quint64 serial);

    // --- sorting -----------------------------------------------------------------------------
    // The sort order now: for a query the ORDER BY items as "key=" or "key=DESC"; for an
    // in-memory dataset the fields of its current index, one name a line. True.
    bool GetSortFields(QStringList& list) const;
    // Sort keys of the columns: for a query the field's position in the select list, from
    // 1 (as the database takes it); for an in-memory dataset the field name. Throws when
    // the dataset has no such field.
    QString SortKeyOf(const QString& fieldName) const;
    // A query is re-run ordered by keys (with " DESC" where descending[i]), keeping every
    // parameter value that is not null, and returns to the first row; an empty key list
    // drops the ORDER BY. An in-memory dataset gets the index "SortInd" over the keys that
    // are no memo or blob (ListDataSet::sortClient), its current row staying current.
    // Only while visible unless force.
    void ApplySort(const QStringList& keys, const QList<bool>& descending, bool force = false);
    // The column sort of the grids: one column alone (standard title click), or the
    // extended grid's marked columns in marking order, key column appended last.
    void SortByColumn(int column, bool addToSort);
    // Marked sort columns of the extended grid: field name and descending.
    QList<QPair<QString, bool>> SortMarkers() const;

    // --- looks -----------------------------------------------------------------------------
    // Extended grid only: the columns wrap their text over rowLines lines and take the
    // multiline colours.
    void SetMultilineColumns(const TOpenArray& fieldNames, int rowLines);
    // Extended grid only: background of the listed columns.
    void SetColumnsColor(const TOpenArray& fieldNames, const QColor& color);
    void SetGridColor(const QColor& color);
    void SetGridFontColor(const QColor& color);
    // A colour setting in the stored form (0x00BBGGRR, or a negative system colour).
    static QColor ColorFromSetting(int value, const QColor& systemDefault = QColor());

    // --- toolbar ---------------------------------------------------------------------------
    QToolBar* ToolBar() const;
    bool ToolBarOpen() const;
    void SetToolBarOpen(bool open);

    // --- export ----------------------------------------------------------------------------
    // The export dialog for this list (TD1::ExportListGrid with the panel's table).
    void ExportList();
    // The list as shown, every row: the shown columns' titles, then their display texts,
    // as CSV a spreadsheet opens (UTF-8 with BOM, ";" between cells, CRLF).
    // Throws VedError when the file cannot be written.
    void ExportToCsv(const QString& fileName);

    // --- containers of the quick search (filled by the search bar) -----------------------
    QWidget* SearchBar() const;      // bottom bar
    QWidget* ResultArea() const;     // right-hand area, hidden at start
    QWidget* ResultHost() const;     // where the result panel docks inside ResultArea
    QAction* CloseResultAction() const;   // the "X" of the result area

    // --- [column layout] --- (implemented with the column chooser)
    // Replaces the working column set by the saved layout when there is one.
    void LoadColumnLayout();
    void SaveColumnLayout();        // "Записати вигляд"
    void RestoreDefaultLayout();    // "Відновити вигляд"
    void ChooseColumns();           // "Вибрати поля"
    void UpdateLayoutActions();     // before the configuration menu shows
    // --- [end column layout] ---
    // --- [quick search] --- (implemented with the search bar)
    // Set-up: builds the bar into SearchBar() and loads the history.
    void SetupQuickSearch();
    // The panel is shown: the bar's height.
    void AdjustSearchBar();
    // The panel goes: saves the history, closes an open result panel.
    void FinishQuickSearch();
    // --- [end quick search] ---

Q_SIGNALS:
    void currentRowChanged();   // after the scroll handler ran
    void selectionChanged();
    void sortChanged();
    // The grid read the list anew (a re-opened query, a re-read in-memory dataset).
    void listReread();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key of one of the window's actions pressed in the grid: Del runs its "Стерти", and
    // an action the rights keep off says why. Whether the key was taken.
    bool KeyOfAnAction(const QKeyEvent& key);
    void Setup(QWidget* host, const TOpenArray& fieldNames, const TOpenArray& captions, const TIntArr& widths,
               QMenu* popupMenu, const lists::ListDataSet& source, QAction* editAction, QAction* selectAction,
               const QString& tableName, const QString& keyColumn, const QString& activeColumn, bool multiSelect,
               const QString& hint, bool columnConfig, const core::SettingsList* settings);
    void CreateGrid();
    void UpdateEmptyText();
    void OnClientScrolled();
    void BuildToolBar();
    void RunDefaultAction();
    void OnCurrentChanged(int row);
    void UpdateTitleFonts();
    // The extended grid's markers as its titles show them.
    QList<QPair<QString, bool>> ShownSortMarkers() const;
    // Widens each column that is too narrow for its title or its values (never narrows).
    void FitColumnWidths();
    void SyncViewToDataSet();
    int CurrentRow() const;
    QList<int> MarkedRows() const;
    void MarkRow(int row, bool marked);

    std::unique_ptr<Ui::TDocListGridForm> ui;
    struct Private;
    std::unique_ptr<Private> d;

    // --- [column layout members] ---
    // --- [end column layout members] ---
    // --- [quick search members] ---
    // --- [end quick search members] ---
};
