#pragma once
// The dataset behind a list panel: a database query, or one table of an edit session
// (an in-memory dataset). The panel, its model, the column chooser and the quick search
// reach rows, fields and the cursor through here, so that both kinds select, sort,
// search and lay out the same way. A plain value: it owns neither dataset. An in-memory
// dataset that goes (its session re-opens its tables) leaves a closed, empty list.
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace data { class MemDataSet; }
namespace db { class Query; }

namespace lists {

class ListDataSet {
public:
    // What a field holds, as the list treats it.
    enum class FieldKind { Text, Number, Memo, Blob, Other };

    // The index a sort of an in-memory list adds and makes current.
    static const QString& SortIndexName();   // "SortInd"

    ListDataSet();
    explicit ListDataSet(db::Query* query);
    explicit ListDataSet(data::MemDataSet* dataSet);
    ListDataSet(const ListDataSet& other);
    ListDataSet& operator=(const ListDataSet& other);
    ~ListDataSet();

    db::Query* query() const { return m_query; }
    data::MemDataSet* clientDataSet() const;   // null also once the dataset is gone
    bool isClient() const { return m_isClient; }
    bool isNull() const { return !m_query && !m_isClient; }

    bool isOpen() const;
    bool isEmpty() const;
    // Rows there are to show: those a query has fetched, every row of an in-memory set.
    int rowCount() const;
    void fetchAll();
    int recNo() const;   // -1 when closed or empty
    // Moves the cursor. An in-memory row being edited is posted first (which may throw,
    // a required field left empty ...).
    void setRecNo(int row);

    int fieldCount() const;
    QString fieldName(int index) const;
    QString fieldLabel(int index) const;   // the display label, else the name
    int fieldIndex(const QString& name) const;   // any letter case; -1 when absent
    // The field's index; the dataset's own "field not found" error when it has none.
    int requireField(const QString& name) const;
    int fieldSize(int index) const;   // characters of a text field, else 0
    FieldKind fieldKind(int index) const;
    // A field a sort may use (not a memo or other blob).
    bool isSortable(int index) const;

    // A row's value: on the in-memory row being edited, what is typed so far.
    QVariant value(int row, int field) const;
    // The same as plain text (a key list's item).
    QString text(int row, int field) const;

    // Moves to the first row whose fields hold the values; fields ";"-separated or a list.
    bool locate(const QStringList& fields, const QVariantList& values);

    // --- in-memory lists -----------------------------------------------------------------
    // Sorts by the fields (each descending or not): the current index is switched off and
    // "SortInd" dropped, then "SortInd" is added over the fields that are not memos or
    // blobs and made current; the current row stays current. When no field is left the
    // order stays as it is. Unknown fields raise before anything changes.
    void sortClient(const QStringList& fields, const QList<bool>& descending);
    // The fields of the current index in order, each with whether it sorts descending.
    QList<QPair<QString, bool>> clientSortOrder() const;
    // The quick search of an in-memory list: a row whose value in any of the columns that
    // are text fields holds text anywhere, letter case aside (those written as typed
    // first); searched again on a hit, the next hit. Whether a row was found.
    bool locateContaining(const QStringList& columns, const QString& text);

private:
    data::MemDataSet* client() const;

    db::Query* m_query = nullptr;
    QPointer<QObject> m_client;
    bool m_isClient = false;
};

} // namespace lists
