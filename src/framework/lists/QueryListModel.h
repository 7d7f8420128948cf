#pragma once
// The read-only table model of the list grids, over an open db::Query or an edit
// session's in-memory dataset. A query's rows arrive as the view scrolls
// (canFetchMore/fetchMore in chunks), cells show the shared display formats, and a date
// shown without time never builds a QDateTime; sorting re-runs the query in the database
// with an ORDER BY. An in-memory dataset's rows are all there: the model follows its
// inserts, deletes and edits (the row being edited shows what is typed so far) and shows
// each field under the dataset's own display format.
#include "framework/lists/ListDataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>

namespace data { class MemDataSet; }
namespace db { class Query; }

class QueryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString title;   // empty: the field name; "|" parts are shown on two lines
        int width = 0;   // pixels; 0 the view's default
    };

    explicit QueryListModel(db::Query* query, QObject* parent = nullptr);
    explicit QueryListModel(data::MemDataSet* dataSet, QObject* parent = nullptr);
    explicit QueryListModel(const lists::ListDataSet& source, QObject* parent = nullptr);
    ~QueryListModel() override;

    db::Query* query() const;                 // null over an in-memory dataset
    data::MemDataSet* clientDataSet() const;  // null over a query
    const lists::ListDataSet& source() const;

    // The shown columns in order; an empty list shows every field of the query. Fields
    // the query does not have show nothing.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const;
    int fieldOfColumn(int column) const;              // query field index, -1 when absent
    int columnOfField(const QString& field) const;    // any letter case; -1 when not shown

    // Rows read from the database per fetchMore (the first screen reads one chunk).
    void setFetchChunk(int rows);
    int fetchChunk() const;

    // The query was opened, re-opened or closed: formats, field positions, rows.
    void reload();
    // Every list model over this query reloads (called after each open of a bound query).
    static void notifyQueryOpened(const db::Query* query);

    // What a cell shows (the display format applied; null shows nothing).
    QString displayText(int row, int column) const;
    // A number under a display format, as the shared formatter (core::FormatFloat) shows
    // it; the model reads each column's format once.
    static QString formatNumber(const QString& format, double value);
    // Texts a column of dates, numbers or short texts has to show whole besides its title, as
    // the column shows them: a date with two-digit day and month ("12.12.2026", with a time
    // of day where the column's format always shows one) and the longest text of the first
    // rows read so far (of a text column, the longest short one).
    QStringList valueSamples(int column) const;
    // Fetches every remaining row.
    void fetchAll();
    // Shows the rows the query fetched meanwhile (a locate reads on as far as it must).
    void syncRows();

    // --- looks ---
    // A field whose stored values are codes shows each through shown (a table name as its
    // caption); sorting and searching still see the stored value.
    void setShownText(const QString& field, std::function<QString(const QString&)> shown);
    // The same with the row: a text that depends on other columns of the row.
    void setShownText(const QString& field, std::function<QString(int row, const QString&)> shown);
    // A field whose stored values are table codes ("SCHET") shows the tables as the menu names
    // them ("Рахунки").
    void showTableCaptions(const QString& field);
    void setColumnsColor(const QStringList& fields, const QColor& color);   // background
    void setMultilineColumns(const QStringList& fields, const QColor& background, const QColor& text);
    bool isMultiline(int column) const;
    // Sort state shown in the titles: marked columns with ▲/▼ and bold titles.
    void setSortMarkers(const QList<QPair<QString, bool>>& markers);
    void setBoldTitles(const QStringList& fields);

    // --- sorting in the database ---
    // The SQL text without its final top-level ORDER BY clause.
    static QString sqlWithoutOrderBy(const QString& sql);
    // The items of the final top-level ORDER BY clause, trimmed; empty when none.
    static QStringList orderByItems(const QString& sql);
    // The column an ORDER BY item sorts by: the item without its direction and without
    // the collation it names ("3 COLLATE WIN1251_UA DESC" gives "3").
    static QString orderItemColumn(const QString& item);
    // sql without its ORDER BY, followed by " ORDER BY " and each key's column
    // expression (TD1::ColumnSqlExpression), " COLLATE WIN1251_UA" for the keys marked
    // in byName (text sorts as the lists sort names), a blank and its direction ("" or
    // "DESC").
    static QString sqlWithOrderBy(const QString& sql, const QStringList& keys, const QList<bool>& descending,
                                  const QList<bool>& byName = {});
    // Re-opens the query with the SQL text through the session (TD1::ResetQuery and
    // OpenQuerySqlVar), every parameter that is not null keeping its value; back on the
    // first row. A database error leaves the model empty and propagates.
    void requery(const QString& sql);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

Q_SIGNALS:
    void reloaded();

private:
    void resolveColumns();
    struct Private;
    std::unique_ptr<Private> d;
};
