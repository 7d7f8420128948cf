#pragma once
// The rows an export reads: a database query or an in-memory dataset behind one narrow
// interface, read by position without moving the dataset's cursor.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace data { class MemDataSet; }
namespace db { class Query; }

namespace reports {

// What a column holds, as far as the exports care.
enum class ColumnType {
    String,     // text and text blobs
    SmallInt,   // the -1/0 flags of the database
    Integer,    // integers of any width
    Float,      // floating point and exact decimals
    Date,
    DateTime,
    Time,
    Boolean,
    Blob,       // binary data
};

class RowSource {
public:
    virtual ~RowSource() = default;

    virtual int fieldCount() const = 0;
    // Any letter case; -1 when the dataset has no such column.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QString fieldName(int field) const = 0;
    // The column's display label (its name when it has none).
    virtual QString fieldLabel(int field) const = 0;
    virtual ColumnType fieldType(int field) const = 0;
    // Every row (a query reads the rest of its rows first).
    virtual int rowCount() = 0;
    // A null value is an invalid or null QVariant.
    virtual QVariant value(int row, int field) const = 0;

    // While held, controls bound to the dataset do not follow it (calls nest).
    virtual void holdControls() {}
    virtual void releaseControls() {}
};

// Rows of an open query; a closed one has none.
std::unique_ptr<RowSource> RowsOf(db::Query& query);
// Rows of an in-memory dataset in the order it shows them (its current index).
std::unique_ptr<RowSource> RowsOf(data::MemDataSet& dataSet);

// Holds a source's bound controls for a scope, also when it ends by an exception.
class HeldControls {
public:
    explicit HeldControls(RowSource& rows) : m_rows(rows) { m_rows.holdControls(); }
    ~HeldControls() { m_rows.releaseControls(); }
    HeldControls(const HeldControls&) = delete;
    HeldControls& operator=(const HeldControls&) = delete;

private:
    RowSource& m_rows;
};

// The detail rows of one master row.
using DetailRows = std::function<RowSource&(int masterRow)>;
// A detail query that follows its master through its parameters: for each master row
// every parameter named like a master column takes that column's value and the query
// is opened again. The returned function keeps a reference to both.
DetailRows DetailByParams(RowSource& master, db::Query& detail);

} // namespace reports
