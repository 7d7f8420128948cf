/*
 * Gives a list panel one set of calls over two row sources: a query behind m_query, or an
 * in-memory dataset behind m_client. The flag m_isClient picks the branch, not the pointer,
 * because the guarded m_client turns null when its dataset is destroyed while the flag stays set.
 * Such a list then answers as closed: no rows, no fields, index -1. Row numbers and field indexes
 * are the source's own, so what fieldIndex returns can go straight into value, text or fieldKind.
 * Sorting and the substring search work on the in-memory source and do nothing on a query.
 */
#include "framework/lists/ListDataSet.h"

#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QDate>
#include <QDateTime>
#include <QSignalBlocker>

namespace lists {

namespace {

// Dates, times and booleans fall to Other, which isSortable still accepts; just the memo and blob
// kinds are refused there.
ListDataSet::FieldKind listDataSetKindOf(db::FieldType type)
{
    switch (type) {
    case db::FieldType::String: return ListDataSet::FieldKind::Text;
    case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::BigInt:
    case db::FieldType::Float: case db::FieldType::Double: case db::FieldType::Numeric:
        return ListDataSet::FieldKind::Number;
    case db::FieldType::TextBlob: return ListDataSet::FieldKind::Memo;
    case db::FieldType::Blob: return ListDataSet::FieldKind::Blob;
    default: return ListDataSet::FieldKind::Other;
    }
}

ListDataSet::FieldKind listDataSetKindOf(data::FieldKind kind)
{
    switch (kind) {
    case data::FieldKind::String: return ListDataSet::FieldKind::Text;
    case data::FieldKind::Integer: case data::FieldKind::SmallInt: case data::FieldKind::LargeInt:
    case data::FieldKind::AutoInc: case data::FieldKind::Float:
        return ListDataSet::FieldKind::Number;
    case data::FieldKind::Memo: return ListDataSet::FieldKind::Memo;
    case data::FieldKind::Blob: return ListDataSet::FieldKind::Blob;
    default: return ListDataSet::FieldKind::Other;
    }
}

// A freshly inserted row counts as being edited too, so value() shows what is typed into it before
// it is posted.
bool listDataSetEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

} // namespace

ListDataSet::ListDataSet() = default;
ListDataSet::ListDataSet(db::Query* query) : m_query(query) {}
// A null dataset leaves m_isClient false, so the result is a null list (isNull) and not a closed
// in-memory one.
ListDataSet::ListDataSet(data::MemDataSet* dataSet) : m_client(dataSet), m_isClient(dataSet != nullptr) {}
ListDataSet::ListDataSet(const ListDataSet& other) = default;
ListDataSet& ListDataSet::operator=(const ListDataSet& other) = default;
ListDataSet::~ListDataSet() = default;

// The cast holds because the constructor taking a MemDataSet is the one place that fills m_client;
// copies merely carry it on.
data::MemDataSet* ListDataSet::client() const { return static_cast<data::MemDataSet*>(m_client.data()); }
data::MemDataSet* ListDataSet::clientDataSet() const { return client(); }

const QString& ListDataSet::SortIndexName()
{
    static const QString name = QStringLiteral("SortInd");
    return name;
}

bool ListDataSet::isOpen() const
{
    if (m_isClient) return client() && client()->isActive();
    return m_query && m_query->isOpen();
}

bool ListDataSet::isEmpty() const
{
    if (m_isClient) return !client() || !client()->isActive() || client()->isEmpty();
    return !m_query || !m_query->isOpen() || m_query->isEmpty();
}

int ListDataSet::rowCount() const
{
    if (m_isClient) return client() && client()->isActive() ? client()->recordCount() : 0;
    return m_query && m_query->isOpen() ? m_query->fetchedCount() : 0;
}

void ListDataSet::fetchAll()
{
    // An in-memory list has no m_query and falls through here: its rows are all present already.
    if (m_query && m_query->isOpen() && !m_query->allFetched()) m_query->fetchAll();
}

int ListDataSet::recNo() const
{
    // isEmpty also covers a missing or closed source, so past this line the pointer in use is not
    // null.
    if (isEmpty()) return -1;
    return m_isClient ? client()->recNo() : m_query->recNo();
}

void ListDataSet::setRecNo(int row)
{
    // Just the lower bound is checked here; a row past the end is handed on to the source as it
    // is.
    if (!isOpen() || row < 0) return;
    if (m_isClient) client()->setRecNo(row);
    else m_query->setRecNo(row);
}

int ListDataSet::fieldCount() const
{
    // The in-memory dataset is asked for its fields whether or not it is active, while a query
    // counts as having fields only when open.
    if (m_isClient) return client() ? client()->fieldCount() : 0;
    return m_query && m_query->isOpen() ? m_query->fieldCount() : 0;
}

QString ListDataSet::fieldName(int index) const
{
    // The range check doubles as the null check: with no usable source fieldCount is 0, so no
    // index gets past it.
    if (index < 0 || index >= fieldCount()) return {};
    return m_isClient ? client()->fieldDefs().at(index).name : m_query->fieldName(index);
}

QString ListDataSet::fieldLabel(int index) const
{
    if (index < 0 || index >= fieldCount()) return {};
    if (m_isClient) {
        const data::FieldDef& def = client()->fieldDefs().at(index);
        return def.label.isEmpty() ? def.name : def.label;
    }
    return m_query->fieldName(index);
}

int ListDataSet::fieldIndex(const QString& name) const
{
    if (m_isClient) return client() ? client()->fieldIndex(name) : -1;
    return m_query && m_query->isOpen() ? m_query->fieldIndex(name) : -1;
}

int ListDataSet::requireField(const QString& name) const
{
    if (m_isClient) {
        // With the dataset gone there is nothing left to raise its own error, so one is raised
        // here in its place.
        if (!client()) throw VedError(QStringLiteral("Поле «%1» не знайдено").arg(name));
        const int index = client()->fieldIndex(name);
        if (index < 0) client()->fieldDef(name);   // the dataset's own "field not found"
        return index;
    }
    // A list without any source gives -1 and does not raise.
    if (!m_query) return -1;
    return m_query->field(name).index();
}

int ListDataSet::fieldSize(int index) const
{
    if (index < 0 || index >= fieldCount()) return 0;
    if (m_isClient) {
        const data::FieldDef& def = client()->fieldDefs().at(index);
        return def.kind == data::FieldKind::String ? def.size : 0;
    }
    return m_query->field(index).size();
}

ListDataSet::FieldKind ListDataSet::fieldKind(int index) const
{
    if (index < 0 || index >= fieldCount()) return FieldKind::Other;
    if (m_isClient) return listDataSetKindOf(client()->fieldDefs().at(index).kind);
    return listDataSetKindOf(m_query->field(index).type());
}

bool ListDataSet::isSortable(int index) const
{
    // An index out of range is of kind Other and so counts as sortable; resolve the name first, as
    // sortClient does through requireField.
    const FieldKind kind = fieldKind(index);
    return kind != FieldKind::Memo && kind != FieldKind::Blob;
}

QVariant ListDataSet::value(int row, int field) const
{
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount()) return {};
    if (m_isClient) {
        // The by-name overload reads the current record with the changes typed into it; the
        // overload taking a row serves the other rows.
        if (row == client()->recNo() && listDataSetEditing(*client()))
            return client()->value(client()->fieldDefs().at(field).name);
        return client()->value(row, field);
    }
    return m_query->fieldAt(row, field).asVariant();
}

QString ListDataSet::text(int row, int field) const
{
    // A query formats its own text; only in-memory values go through value() and the type switch
    // below.
    if (!m_isClient) {
        if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount()) return {};
        return m_query->fieldAt(row, field).asString();
    }
    const QVariant v = value(row, field);
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double: return platform::ShortestDecimalText(v.toDouble());
    // True is written as "-1", so whoever compares key texts has to expect that form and not "1"
    // or "true".
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Midnight counts as no time: 05.03.2026 00:00:00 gives "05.03.2026", one second later
        // gives "05.03.2026 00:00:01".
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    default: return v.toString();
    }
}

bool ListDataSet::locate(const QStringList& fields, const QVariantList& values)
{
    if (!isOpen()) return false;
    return m_isClient ? client()->locate(fields, values) : m_query->locate(fields, values);
}

// --- in-memory lists -----------------------------------------------------------------------

void ListDataSet::sortClient(const QStringList& fields, const QList<bool>& descending)
{
    if (!client()) return;
    // Example: fields Name, Note (a memo), name, Sum with flags false, false, true, true give keys
    // "Name;Sum" and descKeys "Sum". The memo is skipped, and the second name is dropped together
    // with its flag because the first mention wins. A flag list shorter than the fields means
    // ascending for the rest.
    QStringList keys, descKeys;
    for (int i = 0; i < fields.size(); ++i) {
        const int f = requireField(fields[i]);
        if (!isSortable(f)) continue;
        const QString name = fieldName(f);
        if (keys.contains(name, Qt::CaseInsensitive)) continue;
        keys << name;
        if (i < descending.size() && descending[i]) descKeys << name;
    }
    if (keys.isEmpty()) return;
    data::MemDataSet& ds = *client();
    // A row being edited is written (or dropped) where it stands before the rows move.
    ds.checkBrowseMode();
    {
        // Switching the index off and on would tell the views twice; they hear once below.
        const QSignalBlocker quiet(&ds);
        // The old index is made non-current before it is dropped, and it has to be gone before one
        // of the same name is added.
        if (!ds.indexName().isEmpty()) {
            ds.setIndexName(QString());
            ds.deleteIndex(SortIndexName());
        }
        ds.addIndex(SortIndexName(), keys.join(u';'), descKeys.join(u';'));
        ds.setIndexName(SortIndexName());
    }
    // Sent after the blocker's scope has ended; inside it these signals would be swallowed as
    // well.
    Q_EMIT ds.rowsReset();
    Q_EMIT ds.afterScroll();
}

QList<QPair<QString, bool>> ListDataSet::clientSortOrder() const
{
    QList<QPair<QString, bool>> order;
    if (!client() || client()->indexName().isEmpty()) return order;
    for (const data::IndexDef& index : client()->indexDefs()) {
        // Index and field names are compared without regard to case. An index over "Name;Sum" with
        // descFields "sum" gives (Name, false), (Sum, true).
        if (index.name.compare(client()->indexName(), Qt::CaseInsensitive) != 0) continue;
        const QStringList desc = index.descFields.split(u';', Qt::SkipEmptyParts);
        for (const QString& field : index.fields.split(u';', Qt::SkipEmptyParts)) {
            const QString name = field.trimmed();
            bool down = false;
            for (const QString& d : desc)
                if (d.trimmed().compare(name, Qt::CaseInsensitive) == 0) down = true;
            order.push_back({name, down});
        }
        break;
    }
    return order;
}

bool ListDataSet::locateContaining(const QStringList& columns, const QString& text)
{
    if (!client() || !client()->isActive() || text.isEmpty()) return false;
    QList<int> searched;
    for (const QString& column : columns) {
        const int f = fieldIndex(column);
        // Unknown columns and those that are not strings are passed over silently, where
        // sortClient raises for an unknown name.
        if (f >= 0 && client()->fieldDefs().at(f).kind == data::FieldKind::String) searched << f;
    }
    // The rows whose text holds the searched one anywhere, as a search of a database list
    // finds them: those written as typed first, then those in other letter case, each in
    // the list's order.
    QList<int> hits[2];
    for (int row = 0; row < client()->recordCount(); ++row) {
        // 0 means a match as typed, 1 a match in other letter case, and the value is the index
        // into hits. A match as typed ends the row; after the weaker one the remaining columns are
        // still tried, since one of them may match as typed.
        int best = -1;
        for (const int f : searched) {
            const QString value = client()->value(row, f).toString();
            if (value.contains(text)) {
                best = 0;
                break;
            }
            if (best < 0 && value.contains(text, Qt::CaseInsensitive)) best = 1;
        }
        if (best >= 0) hits[best] << row;
    }
    const QList<int> order = hits[0] + hits[1];
    if (order.isEmpty()) return false;
    // Searched again while on a hit, the search goes on to the next one.
    const int at = int(order.indexOf(client()->recNo()));
    // Example: hits as typed in rows 4 and 9 and in other case in row 2 give the order 4, 9, 2.
    // From row 9 the search goes to 2, from 2 it wraps round to 4, and from a row that is no hit
    // it starts at 4.
    client()->setRecNo(order.at(at < 0 ? 0 : (at + 1) % order.size()));
    return true;
}

} // namespace lists
