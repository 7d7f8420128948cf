/*
 * Adapts a database query and an in-memory dataset to the one interface the exports read, so the
 * same export code can run over either. Both adapters only borrow their dataset by reference, so
 * it must outlive them, and both translate its field types into ColumnType and its nulls into an
 * invalid QVariant. For master and detail data, a function built here refills the detail query
 * from a master row on each call and hands back the same adapter over the new result.
 */
#include "reports/excel/RowSource.h"

#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

namespace reports {

namespace {

class QueryRowSource : public RowSource {
public:
    explicit QueryRowSource(db::Query& query) : m_query(query) {}

    // A closed query reports no columns and finds no name, so callers get 0 or -1 without the
    // query being asked; fieldName and fieldType have no such guard and need an index taken while
    // it is open.
    int fieldCount() const override { return m_query.isOpen() ? m_query.fieldCount() : 0; }
    int fieldIndex(const QString& name) const override { return m_query.isOpen() ? m_query.fieldIndex(name) : -1; }
    QString fieldName(int field) const override { return m_query.fieldName(field); }
    QString fieldLabel(int field) const override { return m_query.fieldName(field); }
    ColumnType fieldType(int field) const override
    {
        switch (m_query.field(field).type()) {
        case db::FieldType::SmallInt: return ColumnType::SmallInt;
        case db::FieldType::Integer:
        case db::FieldType::BigInt: return ColumnType::Integer;
        case db::FieldType::Float:
        case db::FieldType::Double:
        case db::FieldType::Numeric: return ColumnType::Float;
        case db::FieldType::Date: return ColumnType::Date;
        case db::FieldType::DateTime: return ColumnType::DateTime;
        case db::FieldType::Time: return ColumnType::Time;
        case db::FieldType::Boolean: return ColumnType::Boolean;
        case db::FieldType::Blob: return ColumnType::Blob;
        case db::FieldType::String:
        case db::FieldType::TextBlob:
        // Text blobs and unknown types leave the switch and are treated as text.
        case db::FieldType::Unknown: break;
        }
        return ColumnType::String;
    }
    // Not const because counting pulls the remaining rows from the database; after it,
    // fetchedCount is the full total and not just the part read so far.
    int rowCount() override
    {
        if (!m_query.isOpen()) return 0;
        m_query.fetchAll();
        return m_query.fetchedCount();
    }
    QVariant value(int row, int field) const override
    {
        const db::Field f = m_query.fieldAt(row, field);
        return f.isNull() ? QVariant() : f.asVariant();
    }

private:
    db::Query& m_query;
};

class MemRowSource : public RowSource {
public:
    explicit MemRowSource(data::MemDataSet& dataSet) : m_dataSet(dataSet) {}

    int fieldCount() const override { return m_dataSet.fieldCount(); }
    int fieldIndex(const QString& name) const override { return m_dataSet.fieldIndex(name); }
    QString fieldName(int field) const override { return m_dataSet.fieldDefs().at(field).name; }
    QString fieldLabel(int field) const override
    {
        const data::FieldDef& def = m_dataSet.fieldDefs().at(field);
        return def.label.isEmpty() ? def.name : def.label;
    }
    ColumnType fieldType(int field) const override
    {
        switch (m_dataSet.fieldDefs().at(field).kind) {
        case data::FieldKind::String:
        case data::FieldKind::Memo: return ColumnType::String;
        case data::FieldKind::SmallInt: return ColumnType::SmallInt;
        case data::FieldKind::Integer:
        case data::FieldKind::LargeInt:
        case data::FieldKind::AutoInc: return ColumnType::Integer;
        case data::FieldKind::Float: return ColumnType::Float;
        case data::FieldKind::Boolean: return ColumnType::Boolean;
        case data::FieldKind::Date: return ColumnType::Date;
        case data::FieldKind::DateTime: return ColumnType::DateTime;
        case data::FieldKind::Blob: return ColumnType::Blob;
        }
        return ColumnType::String;
    }
    // An inactive dataset counts as empty, while its column lookups still go to the dataset.
    int rowCount() override { return m_dataSet.isActive() ? m_dataSet.recordCount() : 0; }
    QVariant value(int row, int field) const override
    {
        const QVariant v = m_dataSet.value(row, field);
        return v.isNull() ? QVariant() : v;
    }
    void holdControls() override { m_dataSet.disableControls(); }
    void releaseControls() override { m_dataSet.enableControls(); }

private:
    data::MemDataSet& m_dataSet;
};

} // namespace

std::unique_ptr<RowSource> RowsOf(db::Query& query) { return std::make_unique<QueryRowSource>(query); }

std::unique_ptr<RowSource> RowsOf(data::MemDataSet& dataSet) { return std::make_unique<MemRowSource>(dataSet); }

DetailRows DetailByParams(RowSource& master, db::Query& detail)
{
    // Shared because std::function must be copyable, which a captured unique_ptr would prevent;
    // copies of the returned function use one adapter and one query, so each call replaces the
    // rows the previous call gave.
    auto rows = std::make_shared<QueryRowSource>(detail);
    return [&master, &detail, rows](int masterRow) -> RowSource& {
        detail.close();
        for (const QString& name : detail.paramNames()) {
            const int field = master.fieldIndex(name);
            // A parameter with no master column of its name keeps the value the caller set before.
            if (field < 0) continue;
            const QVariant v = master.value(masterRow, field);
            if (v.isValid() && !v.isNull()) detail.setParam(name, v);
            else detail.setParamNull(name);
        }
        detail.open();
        return *rows;
    };
}

} // namespace reports
