/*
 * Keeps one master record and its detail tables in memory, loaded through one query per table, and
 * writes them back with statements built from each table's own columns. OpenTables prepares the
 * queries, ReopenTables binds and opens them, and LoadData copies the rows and notes which keys
 * and master values the database held. For a save, CommitTypedForSave posts and checks what was
 * typed; then WriteMaster must run before WriteDetail, which reads the m_wholeRecordKey and
 * m_detailsAsNew it leaves. These notes and the change logs settle in callbacks at the
 * transaction's end, and m_generation, raised on each load, makes callbacks of an earlier load do
 * nothing.
 */
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/ShownCaptions.h"
#include "core/controls/DBControls.h"
#include "core/data/DocumentYears.h"
#include "core/data/ValueRules.h"
#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/db/ColumnCaption.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/DecimalText.h"
#include "platform/text/LookAlike.h"

#include <QDate>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <functional>

namespace clientds {

// In both states the current row has an edit buffer that can differ from its posted values.
// Callers use this either to post first or to read the buffer by field name instead of the row by
// number.
bool isEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

// Parameter text of the session: an empty value stands for "no record".
QString paramText(const QString& value) { return value.isEmpty() ? QStringLiteral("-10") : value; }

// Parameters carry the names of their columns. That is what lets rowParams match a parameter to a
// field of the row by name alone.
struct ColumnLists {
    QStringList names;
    QString columns;       // "A, B, C"
    QString values;        // "A, :B, :C" (the INSERT supplies the first ":")
    QString assignments;   // "A=:A, B=:B"
};

// The names of a query's columns, in order.
QStringList fieldNamesOf(const db::Query& q)
{
    QStringList names;
    for (int i = 0; i < q.fieldCount(); ++i) names << q.fieldName(i);
    return names;
}

// The statement parts over a table's columns.
ColumnLists columnListsOf(const QStringList& names)
{
    ColumnLists lists;
    lists.names = names;
    lists.columns = names.join(QStringLiteral(", "));
    lists.values = names.join(QStringLiteral(", :"));
    QStringList assignments;
    // The key column is among the assignments too. An UPDATE names the same parameter in SET and
    // in WHERE, so the key is set to the value it already has.
    for (const QString& n : names) assignments << n + QStringLiteral("=:") + n;
    lists.assignments = assignments.join(QStringLiteral(", "));
    return lists;
}

// The columns of a prepared "SELECT * FROM table …".
ColumnLists columnListsOf(const db::Query& q) { return columnListsOf(fieldNamesOf(q)); }

// Replaces the statement of aux and leaves it unprepared, so the caller must be done with any rows
// it was reading there.
ColumnLists columnLists(db::Query& aux, const QString& sql)
{
    // Prepared only: the columns are known without running the statement and reading its rows.
    aux.close();
    aux.setSql(sql);
    aux.prepare();
    ColumnLists lists = columnListsOf(aux);
    aux.unprepare();
    return lists;
}

// The auxiliary query reads inside the write transaction, so it sees what this
// transaction wrote and locks what it checks; its own transaction comes back after.
class AuxOnWrite {
public:
    // The old transaction is remembered in the initializer list, before setTransaction replaces
    // it. The query is closed first, so no cursor of the old transaction is open when it changes
    // over.
    AuxOnWrite(db::Query& aux, db::Query& write) : m_aux(aux), m_old(&aux.transaction())
    {
        aux.close();
        aux.setTransaction(write.transaction());
    }
    // Runs on each way out of a write, a refused save or an exception included, so aux cannot stay
    // tied to the write transaction.
    ~AuxOnWrite()
    {
        m_aux.close();
        m_aux.setTransaction(*m_old);
    }

private:
    db::Query& m_aux;
    // Borrowed, not owned: this transaction has to outlive the object, since the destructor hands
    // it back.
    db::Transaction* m_old;
};

// Null is a value of its own here: null against a time differs, null against null does not, and
// two times are compared as QDateTime. WriteMaster uses this to tell whether a row's change stamp
// has moved.
bool timesDiffer(const QVariant& a, const QVariant& b)
{
    return a.isNull() != b.isNull() || (!a.isNull() && a.toDateTime() != b.toDateTime());
}

// Takes the next number with a step of 1. A Firebird generator stands outside transaction control,
// so a number taken by a write that rolls back is not given again and leaves a gap. The name goes
// into the text because an identifier cannot be a parameter, hence the check on it.
int nextGeneratorValue(db::Query& aux, const QString& generator)
{
    aux.close();
    aux.setSql(QStringLiteral("SELECT GEN_ID(") + core::RequireSqlIdentifier(generator)
               + QStringLiteral(", 1) AS MAX_KEY_ID FROM RDB$DATABASE"));
    aux.open();
    const int key = aux.field(QStringLiteral("MAX_KEY_ID")).asInteger();
    aux.close();
    return key;
}

// The parameters the caller does not set, each with the row's field of its name (-1: the
// row has none, the parameter stays null). Worked out once per statement.
struct RowParam {
    int param;
    int field;
};
using RowParams = QList<RowParam>;

// The indexes hold only for this statement text and this row structure. With parameters A, B and K
// and setByCaller holding "k", the result covers A and B: names are compared without regard to
// case.
RowParams rowParams(const db::Query& q, const data::MemDataSet& row, const QStringList& setByCaller)
{
    RowParams params;
    for (const QString& name : q.paramNames())
        if (!setByCaller.contains(name, Qt::CaseInsensitive)) params.append({q.paramIndex(name), row.fieldIndex(name)});
    return params;
}

// Every parameter the caller did not set takes the same-named field of the current row.
void bindRowParams(db::Query& q, const data::MemDataSet& row, const RowParams& params)
{
    // A row in edit is read by field name from its buffer, so values set by a hook and not yet
    // posted are bound as well. Otherwise the posted values of the current record are read by
    // position.
    const bool editing = isEditing(row);
    for (const auto& [param, field] : params) {
        // The null is set explicitly, which also clears what an earlier row may have left in the
        // parameter. A table column the data set does not carry is therefore written as null
        // unless the caller bound it.
        if (field < 0) q.setParam(param, QVariant());
        else q.setParam(param, editing ? row.value(row.fieldDefs().at(field).name) : row.value(row.recNo(), field));
    }
}

// The name joins the set only when the statement has such a parameter. Without that entry
// rowParams would bind the row's own field over the caller's value. An empty name means the caller
// has no such column.
void setIfParam(db::Query& q, const QString& name, const QVariant& value, QStringList& set)
{
    if (name.isEmpty() || !q.hasParam(name)) return;
    q.setParam(name, value);
    set << name;
}

// Writes a value the session owns (a new key) into the current row, even into a
// field the editor shows read-only.
void writeBack(data::MemDataSet& ds, const QString& field, const QVariant& value)
{
    // The flag is remembered so that both the normal path and the failing one can put it back.
    const bool readOnly = ds.fieldDef(field).readOnly;
    ds.fieldDef(field).readOnly = false;
    try {
        ds.edit();
        ds.setValue(field, value);
        ds.post();
    } catch (...) {
        // Ends the edit before the error travels on, so the row does not stay half edited with a
        // key the caller believes was refused.
        ds.cancel();
        ds.fieldDef(field).readOnly = readOnly;
        throw;
    }
    ds.fieldDef(field).readOnly = readOnly;
}

// The rows are written in natural order with the controls held: a key written back into
// a row would move it under an index that sorts by the key.
class ControlsFrozen {
public:
    // An empty index name means natural order, so a data set that has no index set is left as it
    // is.
    explicit ControlsFrozen(data::MemDataSet& ds) : m_ds(ds), m_index(ds.indexName())
    {
        // Controls are held before the index is dropped, otherwise a grid would show the rows
        // jumping into natural order.
        ds.disableControls();
        if (!m_index.isEmpty()) ds.setIndexName(QString());
    }
    // The index comes back before the controls are released, so they next see the rows in their
    // usual order.
    ~ControlsFrozen()
    {
        // A destructor that lets an exception out ends the program, and this one also runs while
        // another exception is already on its way.
        try {
            if (!m_index.isEmpty()) m_ds.setIndexName(m_index);
        } catch (...) {
            // Going back must not hide the failure that ended the write.
        }
        // Reached even when the index could not be restored; the call pairs with the
        // disableControls of the constructor.
        m_ds.enableControls();
    }

private:
    data::MemDataSet& m_ds;
    QString m_index;
};

} // namespace clientds

// --- free routines ---------------------------------------------------------------------------

QString WholeTableOfSelect(const QString& sql)
{
    // Accepts a plain read of one whole table: "select d.* from doc d where d.id=:id" gives table
    // doc and alias d. A column list, a comma or a join after the table fails the match, because
    // after the optional alias only the end, WHERE or ORDER may follow. The lookahead keeps WHERE
    // and ORDER from being taken as the alias.
    static const QRegularExpression select(
        QStringLiteral(R"(^\s*SELECT\s+(?:(\w+)\.)?\*\s+FROM\s+(\w+)(?:\s+(?!WHERE\b|ORDER\b)(\w+))?\s*(?:$|WHERE\b|ORDER\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = select.match(sql);
    // An empty answer means the query's columns cannot be taken for a table's columns; WriteDetail
    // then asks the table itself.
    if (!m.hasMatch()) return {};
    const QString prefix = m.captured(1), table = m.captured(2), alias = m.captured(3);
    // Once a table has an alias the prefix must be that alias: "SELECT D.* FROM DOC D" passes,
    // "SELECT X.* FROM DOC D" does not.
    if (!prefix.isEmpty() && prefix.compare(alias.isEmpty() ? table : alias, Qt::CaseInsensitive) != 0) return {};
    // Upper case, because WriteDetail compares it with the upper-cased name of the table it
    // writes.
    return table.toUpper();
}

// Runs CountOverStoredDetail for the lines in DOC_TOVAR that belong to the document: TT_DOC_ID
// equals key and TT_DOC_TABLE equals docTable. The query lives just for this call; the callbacks
// left on its transaction do not refer to it.
void CountOverStoredGoods(TClientDS& session, int key, const QString& docTable, data::MemDataSet& goods,
                          const std::function<void()>& count)
{
    auto aux = D1->NewWriteQuery();
    session.CountOverStoredDetail(key, docTable, QStringLiteral("TT_DOC_TABLE"), goods, QStringLiteral("TT_DOC_ID"),
                                  QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *aux, count);
}

// Selects lines by the same columns as CountOverStoredGoods. Where a save uses both, the count
// comes first: adopting checks whether a count in this write already holds the user's rows for a
// rollback.
void AdoptStoredGoods(TClientDS& session, int key, const QString& docTable, data::MemDataSet& goods)
{
    auto aux = D1->NewWriteQuery();
    session.AdoptStoredDetail(key, docTable, QStringLiteral("TT_DOC_TABLE"), goods, QStringLiteral("TT_DOC_ID"),
                              QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *aux);
}

// Leaves the data set closed and without structure, so other field definitions can be set on it.
// Index definitions go as well, as they name fields of the old structure.
void ClearClientDataSet(data::MemDataSet& dataSet)
{
    if (dataSet.isActive()) dataSet.emptyDataSet();
    dataSet.close();
    dataSet.clearIndexDefs();
    dataSet.setFieldDefs({});
}

namespace clientds {
// The definitions arrive as a copy, so clearing the target cannot empty them, and the loop can
// alter them without touching the source.
void openWithDefs(QList<data::FieldDef> defs, data::MemDataSet& target)
{
    ClearClientDataSet(target);
    // Limits and formats of the source do not carry over. In a session they are laid on
    // afterwards, formats by ApplyFieldFormats and read-only columns by ApplyReadOnlyColumns.
    for (data::FieldDef& f : defs) {
        f.required = false;
        f.readOnly = false;
        f.displayFormat.clear();
        f.editFormat.clear();
        f.alignment = 0;
        if (f.kind == data::FieldKind::AutoInc) f.kind = data::FieldKind::Integer;
    }
    target.setFieldDefs(defs);
    // With no definitions the target stays closed, and later copies of rows into it do nothing.
    if (!defs.isEmpty()) target.createDataSet();
}
} // namespace clientds

// A closed source leaves the target as it was instead of clearing it.
void CopyDataSetStructure(db::Query& source, data::MemDataSet& target)
{
    if (!source.isOpen()) return;
    clientds::openWithDefs(data::MemDataSet::fieldDefsOf(source), target);
}

// Takes over the fields alone: indexes the target had are dropped, and those of the source are not
// copied.
void CopyDataSetStructure(const data::MemDataSet& source, data::MemDataSet& target)
{
    if (!source.isActive()) return;
    clientds::openWithDefs(source.fieldDefs(), target);
}

// Quietly does nothing when either side is closed. LoadData relies on this for entries whose SQL
// is empty, which have neither an open query nor an active data set.
void CopyDataSetRows(db::Query& source, data::MemDataSet& target)
{
    if (!source.isOpen() || !target.isActive()) return;
    target.loadRowsFromQuery(source);
}

// Values go over by position, not by name, so both data sets need the same fields in the same
// order, as CopyDataSetStructure makes them.
void CopyDataSetRows(const data::MemDataSet& source, data::MemDataSet& target)
{
    if (!source.isActive() || !target.isActive()) return;
    QList<QVariantList> rows;
    rows.reserve(source.recordCount());
    // Posted values are read, so a row of the source still in edit comes over as it was before
    // that edit.
    for (int r = 0; r < source.recordCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < source.fieldCount(); ++f) row << source.value(r, f);
        rows << row;
    }
    target.setRows(rows);
}

// --- the session -----------------------------------------------------------------------------

TClientDS::TClientDS(QObject* owner) : QObject(owner), m_owner(owner) {}

// With an owner given, the data sets are its children and not the session's, so they must be
// deleted here explicitly.
TClientDS::~TClientDS() { FreeTables(); }

// Index 0 is the master, details follow from 1 in the order of the SQL list. An index out of range
// gives null; the session keeps ownership of what it returns.
data::MemDataSet* TClientDS::ClientDataSet(int index) const
{
    return index >= 0 && index < m_dataSets.size() ? m_dataSets[index] : nullptr;
}

// Uses the same index as ClientDataSet, so entry i is the query that fills data set i.
db::Query* TClientDS::TableQuery(int index) const
{
    return index >= 0 && index < int(m_queries.size()) ? m_queries[index].get() : nullptr;
}

// Empty details are dropped and later ones move up: master M with detail1 empty and detail2 "D"
// gives {M, D}, so D is table 1. The parameter lists have to be lined up with this shortened list.
// The master is kept even when empty.
TStr1Array TClientDS::MakeSqlList(const QString& master, const QString& detail1, const QString& detail2,
                                  const QString& detail3, const QString& detail4, const QString& detail5,
                                  const QString& detail6, const QString& detail7, const QString& detail8,
                                  const QString& detail9)
{
    TStr1Array list{master};
    for (const QString* d : {&detail1, &detail2, &detail3, &detail4, &detail5, &detail6, &detail7, &detail8, &detail9})
        if (!d->isEmpty()) list << *d;
    return list;
}

// In this and the following MakeRows helpers, row i holds the parameter names or the values for
// table i of the SQL list. The number of rows matters: OpenTables opens no more tables than the
// shortest of its three lists has.
TStr2Array TClientDS::MakeRows1(const QStringList& r1) { return {r1}; }
TStr2Array TClientDS::MakeRows2(const QStringList& r1, const QStringList& r2) { return {r1, r2}; }
TStr2Array TClientDS::MakeRows3(const QStringList& r1, const QStringList& r2, const QStringList& r3)
{
    return {r1, r2, r3};
}
TStr2Array TClientDS::MakeRows4(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4)
{
    return {r1, r2, r3, r4};
}
TStr2Array TClientDS::MakeRows5(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5)
{
    return {r1, r2, r3, r4, r5};
}
TStr2Array TClientDS::MakeRows6(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5, const QStringList& r6)
{
    return {r1, r2, r3, r4, r5, r6};
}
TStr2Array TClientDS::MakeRows7(const QStringList& r1, const QStringList& r2, const QStringList& r3,
                                const QStringList& r4, const QStringList& r5, const QStringList& r6,
                                const QStringList& r7)
{
    return {r1, r2, r3, r4, r5, r6, r7};
}

// Brings the session back to its unopened state; OpenTables also calls it when opening fails. It
// may be called repeatedly, since empty lists leave nothing to free.
void TClientDS::FreeTables()
{
    for (int i = int(m_dataSets.size()) - 1; i >= 0; --i) {
        if (m_dataSets[i]) {
            ClearClientDataSet(*m_dataSets[i]);
            delete m_dataSets[i];
        }
    }
    m_dataSets.clear();
    for (int i = int(m_queries.size()) - 1; i >= 0; --i) m_queries[i].reset();
    m_queries.clear();
    m_storedKeys.clear();
    m_tableColumns.clear();
    // With no data sets left this clears what is known of the master and raises m_generation,
    // which cancels commit callbacks still waiting and any marked program state.
    RememberLoadedMaster();
    // Minus one means nothing is open, and HasChanges then answers false at once.
    m_childCount = -1;
}

// The rows of paramNames and paramValues belong to the tables by position. A failure on the way
// frees everything opened and rethrows, so callers see either a complete session or an empty one.
void TClientDS::OpenTables(db::Database& database, db::Transaction& transaction, const TStr1Array& sqlList,
                           const TStr2Array& paramNames, const TStr2Array& paramValues,
                           const QString& readOnlyListColumn)
{
    core::BusyCursor busy(BusyCursor);
    // The shortest list decides: three statements with parameter rows for two open two tables, and
    // the third is ignored.
    const int n = int(qMin(sqlList.size(), qMin(paramNames.size(), paramValues.size())));
    FreeTables();
    m_childCount = n - 1;
    QObject* dsOwner = m_owner ? m_owner : this;
    for (int i = 0; i < n; ++i) {
        m_queries.push_back(std::make_unique<db::Query>(database, transaction));
        auto* ds = new data::MemDataSet(dsOwner);
        ds->setObjectName(QStringLiteral("ClientDataSet%1").arg(i));
        // The read-only list sits in the master row and can change, so it is applied anew each
        // time a row enters edit. The connection ends with the session or with the data set,
        // whichever goes first.
        connect(ds, &data::MemDataSet::afterEdit, this, [this, ds] { ApplyReadOnlyColumns(*ds); });
        m_dataSets << ds;
    }
    m_readOnlyListColumn = readOnlyListColumn;
    try {
        for (int i = 0; i < n; ++i) {
            // An empty statement keeps its place in the list, so the indexes of the tables after
            // it do not shift.
            if (sqlList[i].isEmpty()) continue;
            m_queries[i]->setSql(sqlList[i]);
            m_queries[i]->prepare();
        }
        // The structure first, so that loading the rows (inside ReopenTables) has a place.
        ReopenTables(paramNames, paramValues);
        // On this first opening ReopenTables ran the queries but loaded nothing, since data set 0
        // was not active yet. Now that the queries are open their columns give the structures, and
        // LoadData below fills them.
        for (int i = 0; i < n; ++i) {
            if (!m_queries[i]->isOpen()) continue;
            CopyDataSetStructure(*m_queries[i], *m_dataSets[i]);
            ApplyFieldFormats(*m_dataSets[i]);
        }
        LoadData();
        // Comes after the structures exist, because the limits are read from the field sizes.
        SetEditLengthLimits();
    } catch (...) {
        FreeTables();
        throw;
    }
}

// Runs the prepared queries again with new parameters. Table 0 goes first, since the details take
// parameters from its current row. The structures are not rebuilt, so a new result has to fit the
// data sets made at opening.
void TClientDS::ReopenTables(const TStr2Array& paramNames, const TStr2Array& paramValues)
{
    for (int i = 0; i < int(m_queries.size()); ++i) {
        db::Query& q = *m_queries[i];
        if (q.sql().isEmpty()) continue;
        q.close();
        // A detail parameter named like a master column takes that column's value: a detail with
        // "WHERE X_ID=:KEY_ID" follows the KEY_ID of the master just opened.
        if (i > 0 && m_queries[0]->isOpen()) {
            db::Query& master = *m_queries[0];
            for (const QString& p : q.paramNames()) {
                if (master.fieldIndex(p) < 0) continue;
                // A master without rows, or with an empty value, binds "-10", so the detail is
                // asked for no record instead of failing on an unset parameter.
                q.setParam(p, clientds::paramText(master.isEmpty() ? QString() : master.field(p).asString()));
            }
        }
        // Comes after the master's values, so a value given by the caller wins where both supply
        // the same parameter. Names the statement does not have are passed over.
        if (i < paramNames.size()) {
            const QStringList& names = paramNames[i];
            const QStringList values = i < paramValues.size() ? paramValues[i] : QStringList();
            for (int j = 0; j < names.size(); ++j) {
                if (!q.hasParam(names[j])) continue;
                // values.value(j) gives an empty string past the end of a short list, which then
                // binds as "-10".
                q.setParam(names[j], clientds::paramText(values.value(j)));
            }
        }
        q.open();
    }
    // False during the first opening, when OpenTables loads by itself after building the
    // structures; on later calls this is where the rows are refreshed.
    if (!m_dataSets.isEmpty() && m_dataSets[0]->isActive()) LoadData();
}

// Replaces the rows and takes a new baseline from them. What is remembered here decides later
// which rows a save deletes and whether another user changed the master.
void TClientDS::LoadData()
{
    m_tableColumns.clear();
    for (int i = 0; i < int(m_queries.size()) && i < m_dataSets.size(); ++i) {
        db::Query& q = *m_queries[i];
        CopyDataSetRows(q, *m_dataSets[i]);
        // Noted just for a read of one whole table. WriteDetail then takes the column names from
        // here and saves a prepare of the same table.
        if (const QString table = WholeTableOfSelect(q.sql()); !table.isEmpty() && q.isOpen())
            m_tableColumns.insert(m_dataSets[i], {table, clientds::fieldNamesOf(q)});
    }
    // Both baselines have to be taken straight after the copy, while the rows still are what the
    // database returned.
    RememberLoadedKeys();
    RememberLoadedMaster();
}

void TClientDS::RememberLoadedMaster()
{
    // Callbacks waiting on a transaction compare this number with the one they captured. A changed
    // number tells them that their rows have been replaced.
    ++m_generation;
    m_storedMaster.clear();
    m_wholeRecordKey = 0;
    m_detailsAsNew = false;
    const data::MemDataSet* master = m_dataSets.value(0);
    // Without a master row m_storedMaster stays empty, and WriteMaster then does not take the
    // record for one read from the database.
    if (!master || !master->isActive() || master->recordCount() == 0) return;
    // Names are kept in upper case, the form in which WriteMaster looks up the key, the change
    // date and the user.
    for (int f = 0; f < master->fieldCount(); ++f)
        m_storedMaster.insert(master->fieldDefs()[f].name.toUpper(), master->value(0, f));
}

// Puts off the bookkeeping of a write until the transaction ends. If it rolls back nothing is
// merged, so the rows keep their changed status and the next save writes them again.
void TClientDS::WhenCommitted(db::Transaction& transaction, data::MemDataSet& dataSet, std::function<void()> after)
{
    // The transaction can outlive the session; the guarded pointer turns null when the session is
    // destroyed.
    const QPointer<TClientDS> self(this);
    const quint64 generation = m_generation;
    data::MemDataSet* ds = &dataSet;
    transaction.whenEnded([self, generation, ds, after = std::move(after)](bool committed) {
        if (!committed || !self || self->m_generation != generation) return;
        // The raw pointer is looked up in the session's list before it is used. A data set that is
        // not the session's keeps its change log.
        if (self->m_dataSets.contains(ds)) ds->mergeChangeLog();
        if (after) after();
    });
}

// Notes the values of the integer columns of each detail, because the name of the key column is
// learned later, when WriteDetail is called. Null reads as 0 and gets into the sets too;
// WriteDetail passes over 0.
void TClientDS::RememberLoadedKeys()
{
    m_storedKeys.clear();
    // Starts at 1: the master is written by key and has no rows to compare for deletion.
    for (int i = 1; i < m_dataSets.size(); ++i) {
        data::MemDataSet& ds = *m_dataSets[i];
        if (!ds.isActive()) continue;
        QHash<QString, QSet<int>>& columns = m_storedKeys[&ds];
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const data::FieldDef& def = ds.fieldDefs()[f];
            if (def.kind != data::FieldKind::Integer && def.kind != data::FieldKind::AutoInc) continue;
            QSet<int>& keys = columns[def.name.toUpper()];
            for (int r = 0; r < ds.recordCount(); ++r) keys.insert(ds.value(r, f).toInt());
        }
    }
}

// Drops the rows but keeps structures and queries, so new rows can be entered straight away.
void TClientDS::EmptyTables()
{
    for (int i = int(m_dataSets.size()) - 1; i >= 0; --i)
        if (m_dataSets[i]->isActive()) m_dataSets[i]->emptyDataSet();
    // With the master now empty, this forgets the loaded record; the raised generation also stops
    // callbacks of an unfinished write from touching the emptied tables.
    RememberLoadedMaster();
}

void TClientDS::CopyStructure(db::Query& query, data::MemDataSet& dataSet) { CopyDataSetStructure(query, dataSet); }

// Not a pure question: a row in edit is posted first, as its typed values are not in the change
// log before that. A refused post throws out of here.
bool TClientDS::HasChanges()
{
    if (m_childCount < 0) return false;
    bool changed = false;
    for (data::MemDataSet* ds : std::as_const(m_dataSets)) {
        if (!ds->isActive()) continue;
        if (clientds::isEditing(*ds)) ds->post();
        // The loop goes on after the first change, so that rows in edit in the later tables are
        // posted as well.
        if (ds->hasChanges()) changed = true;
    }
    return changed;
}

// A post that is refused proves that something was typed and not stored, so the error itself
// counts as a change.
bool TClientDS::HasUnsavedChanges()
{
    try {
        return HasChanges();
    } catch (const VedError&) {
        return true;
    }
}

// Gives one entry per table, an empty one for a closed table, so positions agree with m_dataSets;
// ConfirmOneAlphabetWords looks tables up by that position.
QList<QList<QVariantList>> TClientDS::ProgramStateRows() const
{
    QList<QList<QVariantList>> tables;
    for (const data::MemDataSet* ds : m_dataSets) {
        QList<QVariantList> rows;
        if (ds->isActive()) {
            // The row in edit is read from its edit buffer: nothing is posted for a look.
            const bool editing = clientds::isEditing(*ds);
            for (int r = 0; r < ds->recordCount(); ++r) {
                QVariantList row;
                for (int f = 0; f < ds->fieldCount(); ++f)
                    row << (editing && r == ds->recNo() ? ds->value(ds->fieldDefs()[f].name) : ds->value(r, f));
                rows << row;
            }
            // The number of deleted rows closes the list. Deleting a row and adding an identical
            // one would otherwise look the same as no change: two rows and one deletion give three
            // entries, the last being {1}.
            rows << QVariantList{ds->deletedCount()};
        }
        tables << rows;
    }
    return tables;
}

// Marks the present contents as the program's own work, so values filled in by code are not
// reported as the user's changes.
void TClientDS::MarkProgramState()
{
    m_programState = ProgramStateRows();
    // Ties the mark to the present load; after a reload the numbers differ and HasProgramState
    // answers false.
    m_programStateGeneration = m_generation;
    m_programStateMarked = true;
}

bool TClientDS::HasProgramState() const { return m_programStateMarked && m_programStateGeneration == m_generation; }

// With a valid mark the rows are compared with the marked ones, so the program's own entries in
// the change log do not count. Without one, or where the rows differ, the change log decides
// through HasUnsavedChanges.
bool TClientDS::HasUserChanges()
{
    if (HasProgramState()) {
        try {
            // Text typed and not yet taken goes into its row first.
            for (data::MemDataSet* ds : std::as_const(m_dataSets))
                if (ds->isActive()) ds->runRecordUpdaters();
        } catch (const VedError&) {
            return true;
        }
        // A value changed and then typed back also ends here, although the change log may still
        // hold it.
        if (ProgramStateRows() == m_programState) return false;
    }
    // Differing rows are not enough: after a committed save the change log is merged, and rows
    // that differ from an old mark are then no longer unsaved.
    return HasUnsavedChanges();
}

// HasChanges is called for its side effect, the posting of rows in edit, and its answer is
// dropped. True means that no post was refused, not that something changed.
bool TClientDS::CommitTyped()
{
    try {
        HasChanges();
        return true;
    } catch (const AbortError&) {
        return false;   // its message, if any, was shown
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return false;
    }
}

// The check before a save, in this order: post what is typed, collect the values that cannot be
// stored, report one of them, and just when there are none go on to the dates. False means the
// user has been told or has declined, and the save must stop.
bool TClientDS::CommitTypedForSave()
{
    // Posting comes first because the checks below read the rows' posted values.
    if (!CommitTyped()) return false;
    auto* owner = qobject_cast<QWidget*>(m_owner);
    QWidget* window = owner ? owner->window() : nullptr;
    // The first value of each field that the database cannot hold, or that breaks the rule
    // of its column (a code of digits, a rate above zero), and what is told of it.
    struct Refused {
        // The column name serves for the caption when no control is bound to the field.
        QString column;
        QWidget* control = nullptr;
        // Built with the reason already captured; the caption is filled in for the one refusal
        // that gets shown.
        std::function<QString(const QString& caption)> message;
    };
    QList<Refused> refused;
    for (data::MemDataSet* ds : std::as_const(m_dataSets)) {
        if (!ds->isActive()) continue;
        const QList<data::FieldDef>& defs = ds->fieldDefs();
        for (int f = 0; f < defs.size(); ++f) {
            const core::ValueRule rule = core::ValueRuleOf(defs[f].name);
            const bool text = defs[f].kind == data::FieldKind::String || defs[f].kind == data::FieldKind::Memo;
            // Text is examined for characters unless its column is listed in m_anyCharacter.
            // Another kind, or a listed column, is examined just when its name has a value rule,
            // so most numeric columns without a rule cost nothing.
            if ((!text || m_anyCharacter.contains(defs[f].name)) && rule == core::ValueRule::None) continue;
            for (int r = 0; r < ds->recordCount(); ++r) {
                const QVariant v = ds->value(r, f);
                std::function<QString(const QString&)> message;
                // The rule is tested before the characters, so a text that fails both is reported
                // for its rule.
                if (const QString breach = core::ValueRuleBreach(rule, v); !breach.isEmpty()) {
                    const QString shown = defs[f].kind == data::FieldKind::Float ? platform::ShortestDecimalText(v.toDouble(), u',')
                                                                                  : v.toString();
                    message = [shown, breach](const QString& caption) {
                        return core::StoredValueRefusal(caption, shown, breach) + QStringLiteral(" Збереження неможливе!");
                    };
                } else if (text && !m_anyCharacter.contains(defs[f].name) && v.typeId() == QMetaType::QString) {
                    // The test of typeId above guarantees that the variant holds a QString, which
                    // makes reading it in place valid and avoids a copy for each value.
                    const QString character = db::firstUnrepresentable(*static_cast<const QString*>(v.constData()));
                    if (!character.isEmpty())
                        message = [character](const QString& caption) {
                            return db::unrepresentableText(QStringLiteral("Поле «%1»").arg(caption), character);
                        };
                }
                if (!message) continue;
                refused << Refused{defs[f].name, framework::BoundControl(window, defs[f].name), std::move(message)};
                // One refusal per field is enough, so the remaining rows of the column are not
                // looked at.
                break;
            }
        }
    }
    // The date check may ask questions, so it waits until there is no value that would stop the
    // save anyway.
    if (refused.isEmpty()) return DatesAccepted(window);
    // A field the user types in is named before one the program makes of it (the purpose
    // split into the lines the bank prints is named by the purpose typed), and of those the
    // first in the form's order of fields.
    Refused named = refused.front();
    // The first refusal in table and column order is the fallback. With a window, the first
    // control in tab order that has a refusal takes its place.
    if (window) {
        bool found = false;
        // The focus chain is a ring, so coming back to the window ends the walk.
        for (QWidget* w = window->nextInFocusChain(); w && w != window && !found; w = w->nextInFocusChain())
            for (const Refused& r : std::as_const(refused))
                if (r.control == w) {
                    named = r;
                    found = true;
                    break;
                }
        // No refused control was met on the ring; one that has a control at all is still preferred
        // to one without.
        if (!found)
            for (const Refused& r : std::as_const(refused))
                if (r.control) {
                    named = r;
                    break;
                }
    }
    QString caption = named.control ? TD1::ControlCaption(named.control) : QString();
    if (caption.isEmpty()) caption = db::ColumnCaption(named.column);
    // A control in a window that is not visible is left alone. The lambda refers to named, which
    // must not change once the caption has been made from it.
    const auto focus = [&named] {
        if (named.control && named.control->window()->isVisible()) TD1::FocusControl(named.control);
    };
    // Done before the message so the user sees which field is meant, and again after it, because
    // the dialog takes the focus.
    focus();
    core::messageDlg(named.message(caption), core::MsgKind::Error, core::mbOK);
    focus();
    return false;
}

// Asks once about words that mix letters of two alphabets, listing the fields in the form's order.
// It reads posted values, so CommitTyped or CommitTypedForSave has to run before it. True means
// nothing was found or the user accepts the texts.
bool TClientDS::ConfirmOneAlphabetWords()
{
    auto* owner = qobject_cast<QWidget*>(m_owner);
    QWidget* window = owner ? owner->window() : nullptr;
    // Without a valid mark, texts put in by the program cannot be told from typed ones, and each
    // mixed word found is asked about.
    const bool marked = HasProgramState();
    struct Told {
        QWidget* control;
        QString text;
    };
    QList<Told> told;
    for (int i = 0; i < m_dataSets.size(); ++i) {
        const data::MemDataSet* ds = m_dataSets[i];
        if (!ds->isActive()) continue;
        const QList<data::FieldDef>& defs = ds->fieldDefs();
        for (int f = 0; f < defs.size(); ++f) {
            if (defs[f].kind != data::FieldKind::String) continue;
            for (int r = 0; r < ds->recordCount(); ++r) {
                const QString text = ds->value(r, f).toString();
                const platform::MixedWord mixed = platform::FirstMixedWord(text);
                if (mixed.word.isEmpty()) continue;
                // A text the program found or put there is not asked about again.
                bool known = false;
                // The text is sought in the same column of any marked row, not in the row of the
                // same number, so adding or removing rows does not make a known text look new.
                if (marked && i < m_programState.size())
                    for (const QVariantList& row : m_programState[i])
                        known = known || (f < row.size() && row[f].toString() == text);
                if (known) continue;
                QWidget* control = framework::BoundControl(window, defs[f].name);
                QString caption = control ? TD1::ControlCaption(control) : QString();
                if (caption.isEmpty()) caption = db::ColumnCaption(defs[f].name);
                told << Told{control, QStringLiteral("Поле «%1»: %2.").arg(caption, platform::MixedWordText(mixed))};
                break;   // a field once
            }
        }
    }
    if (told.isEmpty()) return true;
    // The fields as the form orders them, those it shows first.
    QHash<const QWidget*, int> place;
    // Gives each widget its number in tab order; the test on place also ends the walk if the chain
    // comes back to a widget already seen.
    if (window) {
        int n = 0;
        for (QWidget* w = window->nextInFocusChain(); w && w != window && !place.contains(w); w = w->nextInFocusChain())
            place.insert(w, n++);
    }
    // Fields without a control on the chain get INT_MAX and go last: places 4, none, 1 come out as
    // 1, 4, none. The stable sort keeps table and column order among equal places.
    std::stable_sort(told.begin(), told.end(), [&place](const Told& a, const Told& b) {
        return place.value(a.control, INT_MAX) < place.value(b.control, INT_MAX);
    });
    QStringList texts;
    for (const Told& t : std::as_const(told)) texts << t.text;
    QWidget* first = told.front().control;
    const auto focus = [first] {
        if (first && first->window()->isVisible()) TD1::FocusControl(first);
    };
    focus();
    if (core::messageDlg(texts.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nЗаписати так?"), core::MsgKind::Warning,
                         core::mbYesNo, 0, core::mbNo) == core::mrYes)
        return true;
    // Reached just on refusal: the user is put back at the first listed field to correct it.
    focus();
    return false;
}

namespace {

// Drops the time of day so that dates are compared by day. A null gives an invalid QDate, which
// the checks below pass over.
QDate clientdsDate(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

// Whether this session put the value into the row (a new row, or one it changed): what was
// read as it is stored is the database's, not the user's to mend.
bool clientdsChangedHere(const data::MemDataSet& ds, int row, int field)
{
    if (ds.rowStatus(row) == data::MemDataSet::RowStatus::Inserted) return true;
    if (ds.rowStatus(row) == data::MemDataSet::RowStatus::Unmodified) return false;
    const QString name = ds.fieldDefs()[field].name;
    // A modified row counts for this field just when the day itself differs: moving 05.03 10:00 to
    // 05.03 12:00, or changing another column, leaves the date untouched.
    return clientdsDate(ds.value(row, field)) != clientdsDate(ds.oldValue(row, name));
}

// The program's own stamps of a row, never typed.
bool clientdsStamp(const QString& column)
{
    // Told by the ending of the name, in upper case as written: "D_CRT_DDATE" is a stamp,
    // "D_DDATE" is not.
    return column.endsWith(QLatin1String("_CHNG_DDATE")) || column.endsWith(QLatin1String("_CRT_DDATE"));
}

// The date a due date of the record is set against: the record's own date ("S_DATE_EX" and
// "S_DDATE", "DV_VALID_DDATE" and "DV_DDATE", "D_DATE1" and "D_DDATE"); empty when the column
// is no due date.
QString clientdsDueOf(const QString& column)
{
    // The prefix holds no inner underscore: "S_DATE_EX" gives "S_" and so "S_DDATE", while
    // "A_B_DATE1" does not match and is no due date. The record's own date does not match either,
    // so it is not compared with itself.
    static const QRegularExpression due(QStringLiteral("^([A-Z0-9]+_)(DATE_EX|VALID_DDATE|TERM_DDATE|DATE1|DATE2)$"));
    const QRegularExpressionMatch m = due.match(column.toUpper());
    return m.hasMatch() ? m.captured(1) + QStringLiteral("DDATE") : QString();
}

} // namespace

// Takes the caption the user sees beside the control, or a caption made from the column name when
// there is none. Where the caller passes control it receives the bound widget, which can be null.
QString TClientDS::FieldCaptionOn(QWidget* window, const QString& column, QWidget** control) const
{
    QWidget* bound = framework::BoundControl(window, column);
    if (control) *control = bound;
    QString caption = bound ? TD1::ControlCaption(bound) : QString();
    return caption.isEmpty() ? db::ColumnCaption(column) : caption;
}

// Two passes: a year outside the accepted range in any table is refused outright, then due dates
// of the master that lie before its own date are put to the user. CommitTypedForSave calls it once
// the rows are posted.
bool TClientDS::DatesAccepted(QWidget* window)
{
    const auto focus = [](QWidget* control) {
        if (control && control->window()->isVisible()) TD1::FocusControl(control);
    };
    // A year no document has: refused, the field named.
    for (data::MemDataSet* ds : std::as_const(m_dataSets)) {
        if (!ds->isActive()) continue;
        const QList<data::FieldDef>& defs = ds->fieldDefs();
        for (int f = 0; f < defs.size(); ++f) {
            if (defs[f].kind != data::FieldKind::Date && defs[f].kind != data::FieldKind::DateTime) continue;
            if (clientdsStamp(defs[f].name)) continue;
            for (int r = 0; r < ds->recordCount(); ++r) {
                const QDate date = clientdsDate(ds->value(r, f));
                // Empty dates pass, and so do odd years that were already stored; an old record
                // can thus be saved again without mending dates the user did not touch.
                if (!date.isValid() || core::IsDocumentYear(date) || !clientdsChangedHere(*ds, r, f)) continue;
                QWidget* control = nullptr;
                const QString caption = FieldCaptionOn(window, defs[f].name, &control);
                focus(control);
                core::messageDlg(QStringLiteral("«") + caption + QStringLiteral("»: дата ") + core::ShortDateText(date) +
                                     QLatin1Char(' ') + core::OutsideDocumentYearsText() +
                                     QStringLiteral(". Виправте рік: такий документ не буде видно в жодному списку."),
                                 core::MsgKind::Error, core::mbOK);
                focus(control);
                return false;
            }
        }
    }
    // A due date before the record's own date: asked.
    if (m_dataSets.isEmpty() || !m_dataSets.front()->isActive() || m_dataSets.front()->isEmpty()) return true;
    const data::MemDataSet& master = *m_dataSets.front();
    // A record number below zero means no current row; the first row is used then, which exists
    // because an empty master returned above.
    const int row = master.recNo() < 0 ? 0 : master.recNo();
    const QList<data::FieldDef>& defs = master.fieldDefs();
    for (int f = 0; f < defs.size(); ++f) {
        if (defs[f].kind != data::FieldKind::Date && defs[f].kind != data::FieldKind::DateTime) continue;
        const QString dateColumn = clientdsDueOf(defs[f].name);
        const int dateField = dateColumn.isEmpty() ? -1 : master.fieldIndex(dateColumn);
        // Leaves out columns that are no due date, and due dates whose record has no date column
        // with the matching prefix.
        if (dateField < 0) continue;
        const QDate due = clientdsDate(master.value(row, f));
        const QDate date = clientdsDate(master.value(row, dateField));
        // Equal days are accepted: with the record dated 05.03, a due date of 05.03 passes and
        // 04.03 leads to the question.
        if (!due.isValid() || !date.isValid() || due >= date) continue;
        // Changing either of the two dates is enough to ask, since moving the record's date past
        // an old due date makes the same conflict.
        if (!clientdsChangedHere(master, row, f) && !clientdsChangedHere(master, row, dateField)) continue;
        QWidget* control = nullptr;
        const QString caption = FieldCaptionOn(window, defs[f].name, &control);
        const QString dateCaption = FieldCaptionOn(window, dateColumn, nullptr);
        // Yes goes on to the next due date, so one save can ask more than once; any other answer
        // ends the check and with it the save.
        if (core::messageDlg(QStringLiteral("«") + caption + QStringLiteral("» ") + core::ShortDateText(due) +
                                 QStringLiteral(" раніше, ніж «") + dateCaption + QStringLiteral("» ") +
                                 core::ShortDateText(date) + QStringLiteral(".\r\nЗаписати так?"),
                             core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbNo) == core::mrYes)
            continue;
        focus(control);
        return false;
    }
    return true;
}

// Chooses a format by the kind of each field, hands the list to TD1::SetFieldFormats and then
// writes it into the field definitions. Kinds without a rule get an entry too, which keeps the
// list in step with the fields.
void TClientDS::ApplyFieldFormats(data::MemDataSet& dataSet)
{
    QList<TD1::FieldFormat> formats;
    for (const data::FieldDef& f : dataSet.fieldDefs()) {
        TD1::FieldFormat format;
        if (f.kind == data::FieldKind::Float) {
            // At least two decimals and at most five: 2.5 shows as 2.50 and 0.12345 keeps its five
            // digits. The edit format has no grouping, so the text being typed holds no thousands
            // separators.
            format.displayFormat = QStringLiteral("#,##0.00###");
            format.editFormat = QStringLiteral("#0.00###");
        } else if (f.kind == data::FieldKind::SmallInt) {
            // Flag columns hold -1 for true: a set flag reads "+", a clear one stays blank.
            format.align = TD1::FieldFormat::Align::Center;
            format.editFormat = QStringLiteral("#0");
            // The three parts stand for positive, negative and zero, so -1 shows "+", while 0 and
            // also a positive number show nothing.
            format.displayFormat = QStringLiteral("'';'+';''");
        }
        formats << format;
    }
    // One entry per field in field order; the loop below pairs them by index.
    TD1::SetFieldFormats(dataSet, formats);
    for (int i = 0; i < formats.size(); ++i) {
        data::FieldDef& f = dataSet.fieldDef(dataSet.fieldDefs()[i].name);
        f.displayFormat = formats[i].displayFormat;
        f.editFormat = formats[i].editFormat;
        switch (formats[i].align) {
        case TD1::FieldFormat::Align::Left: f.alignment = Qt::AlignLeft; break;
        case TD1::FieldFormat::Align::Right: f.alignment = Qt::AlignRight; break;
        case TD1::FieldFormat::Align::Center: f.alignment = Qt::AlignHCenter; break;
        case TD1::FieldFormat::Align::Unchanged: break;
        }
    }
}

// The master column named by m_readOnlyListColumn holds the names of the locked fields, each in
// double quotes. The list works on the master and on the details alike, and fields it does not
// name are unlocked again.
void TClientDS::ApplyReadOnlyColumns(data::MemDataSet& dataSet)
{
    if (m_readOnlyListColumn.isEmpty() || m_dataSets.isEmpty()) return;
    const data::MemDataSet& master = *m_dataSets[0];
    if (!master.isActive() || !master.hasField(m_readOnlyListColumn)) return;
    const QString list = master.asString(m_readOnlyListColumn);
    for (const data::FieldDef& f : dataSet.fieldDefs()) {
        // The quotes make the search match whole names: with "D_SUM2" in the list, a search for
        // D_SUM in quotes finds nothing. Case matters here.
        const bool readOnly = list.contains(QLatin1Char('"') + f.name + QLatin1Char('"'));
        dataSet.setFieldReadOnly(f.name, readOnly);
    }
}

// Gives bound text controls the size of their string column, so that text too long for it is
// stopped while typing. Does nothing when the owner is not a widget.
void TClientDS::SetEditLengthLimits()
{
    auto* form = qobject_cast<QWidget*>(m_owner);
    if (!form) return;
    static const char* const kBoundClasses[] = {"TDBEdit", "TDBMemo", "TDBRichEdit"};
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QLatin1String cls(w->metaObject()->className());
        bool bound = false;
        // The exact class name is compared, so a subclass with a name of its own gets no limit
        // here; the cast below then makes sure the widget really has the text interface.
        for (const char* name : kBoundClasses) bound = bound || cls.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        auto* control = bound ? dynamic_cast<TDBTextControl*>(w) : nullptr;
        if (!control) continue;
        // Stays 0 for a field that is not a string or is found in no open table.
        int length = 0;
        const QString field = control->DataField();
        for (data::MemDataSet* ds : std::as_const(m_dataSets)) {
            if (field.isEmpty() || !ds->isActive() || !ds->hasField(field)) continue;
            const data::FieldDef& f = ds->fieldDef(field);
            length = f.kind == data::FieldKind::String ? f.size : 0;
            // The first open table that has the field decides; the same name in a later table is
            // not looked at.
            break;
        }
        control->SetMaxTextLength(length);
    }
}

// Writes the master row inside the transaction of writeQuery. key is 0 for a new record and
// receives the key under which it was written. The order is: uniqueness check, lock and comparison
// with the loaded stamp, write, read-back of the stamp. False means a taken value or a record that
// was not to be written; database errors are thrown. Commit or rollback is left to the caller.
bool TClientDS::WriteMaster(const QString& userName, int extraValue, const QString& generator,
                            const QString& extraParam, const QString& userColumn, const QString& keyColumn,
                            const QString& changeDateColumn, const QString& table,
                            const QStringList& uniqueColumns, const QString& uniqueText, db::Query& writeQuery,
                            db::Query& auxQuery, data::MemDataSet& master, int& key)
{
    if (clientds::isEditing(master)) master.post();
    m_changedMeanwhile = false;
    const QString& T = core::RequireSqlIdentifier(table);
    const QString& K = core::RequireSqlIdentifier(keyColumn);
    const bool isNew = key == 0;
    // From here until the method returns auxQuery works in the write transaction, so the checks
    // and the read-back see what writeQuery has done.
    clientds::AuxOnWrite auxOnWrite(auxQuery, writeQuery);

    clientds::ColumnLists lists;
    bool haveLists = false;

    if (!uniqueColumns.isEmpty()) {
        // A text that reads as a taken one is taken too: a Latin "i" for the Cyrillic "і"
        // makes no other name.
        QStringList parts;
        QHash<QString, QString> texts;
        for (const QString& f : uniqueColumns) {
            const QVariant v = master.hasField(f) ? master.value(f) : QVariant();
            const QString& C = core::RequireSqlIdentifier(f);
            // Texts are compared in folded form. The column and the parameter below both have to
            // be folded, or a look-alike would not match.
            if (v.typeId() == QMetaType::QString) {
                texts.insert(f, v.toString());
                parts << QStringLiteral(" (") + platform::FoldLookAlikesSql(C) + QStringLiteral("=:") + f + QLatin1Char(')');
            } else {
                parts << QStringLiteral(" (") + C + QStringLiteral("=:") + f + QLatin1Char(')');
            }
        }
        auxQuery.setSql(QStringLiteral("SELECT * FROM ") + T + QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")));
        // A column the master does not have is compared with null, which equals nothing in SQL, so
        // the check then finds no row.
        for (const QString& f : uniqueColumns)
            auxQuery.setParam(f, texts.contains(f) ? QVariant(platform::FoldLookAlikes(texts.value(f)))
                                                   : master.hasField(f) ? master.value(f) : QVariant());
        auxQuery.open();
        bool taken = false;
        QString alike;   // what tells the taken value from the typed one
        for (; !auxQuery.eof() && !taken; auxQuery.next()) {
            // The record's own row is no conflict when it is saved again: with key 5, finding row
            // 5 alone passes, and finding row 9 as well refuses. For a new record any row found is
            // a conflict.
            taken = isNew || auxQuery.field(K).asInteger() != key;
            if (!taken) continue;
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                const QString stored = auxQuery.field(it.key()).asString();
                // Empty unless the two texts differ by look-alike letters; the hint then names
                // those letters, since the two values look the same on screen.
                const QString letters = platform::LookAlikeLetters(it.value(), stored);
                if (!letters.isEmpty())
                    alike = QStringLiteral("\r\nВведене «%1» відрізняється від записаного «%2» лише літерами «%3», схожими на "
                                           "літери іншого письма.")
                                .arg(it.value(), stored, letters);
            }
        }
        auxQuery.close();
        if (taken) {
            // Silent mode drops the message, not the refusal: the caller still gets false.
            if (!SilentMode)
                core::messageDlg(QStringLiteral("Вже існує запис із таким значенням \"") + uniqueText
                                     + QStringLiteral("\"") + alike + QStringLiteral("\r\nЗбереження неможливе!"),
                                 core::MsgKind::Confirmation, core::mbYes);
            return false;
        }
    }

    // The database held the record when this session read it or last saved it.
    const QString KU = K.toUpper();
    // With key 7 loaded, saving 7 counts as stored and saving 8 does not. This decides below
    // whether the loaded stamp can be compared and whether a row that is gone was deleted by
    // somebody else. A master read without its key column is taken to be the same record.
    const bool stored = !isNew && !m_storedMaster.isEmpty()
        && (!m_storedMaster.contains(KU) || m_storedMaster.value(KU).toInt() == key);

    if (!isNew && !changeDateColumn.isEmpty() && !userColumn.isEmpty()) {
        const QString& D = core::RequireSqlIdentifier(changeDateColumn);
        const QString& U = core::RequireSqlIdentifier(userColumn);
        // The row stays locked until the write ends, so nobody slips in between the
        // check and the update. The same statement tells the table's columns.
        auxQuery.close();
        auxQuery.setSql(QStringLiteral("SELECT * FROM ") + T + QStringLiteral(" WHERE ") + K + QStringLiteral("=:") + K
                        + QStringLiteral(" WITH LOCK"));
        auxQuery.prepare();
        // The names of both columns are checked on the prepared statement, before anything is
        // locked or written.
        for (const QString& column : {D, U})
            if (auxQuery.fieldIndex(column) < 0)
                throw db::DbError(QStringLiteral("Поле ") + column + QStringLiteral(" не знайдено"), {}, 0, auxQuery.sql());
        lists = clientds::columnListsOf(auxQuery);
        haveLists = true;
        auxQuery.setParam(K, key);
        auxQuery.open();
        // No row means the record is gone. Nothing is decided here; the UPDATE below affects no
        // rows, and that case is handled there.
        if (!auxQuery.isEmpty()) {
            const QVariant storedDate = auxQuery.field(D).asVariant();
            const QString storedUser = auxQuery.field(U).asString().trimmed();
            bool changed = false;
            if (stored && m_storedMaster.contains(D.toUpper())) {
                // Any change since this session read or saved the row counts, the same
                // user's in another window or on another computer too.
                changed = clientds::timesDiffer(storedDate, m_storedMaster.value(D.toUpper()))
                    || (m_storedMaster.contains(U.toUpper())
                        && storedUser != m_storedMaster.value(U.toUpper()).toString().trimmed());
            } else {
                // Without a baseline the date in the row itself is compared, and a difference
                // counts just when the last change was made by a different user name.
                const QVariant loadedDate = master.hasField(D) ? master.value(D) : QVariant();
                changed = clientds::timesDiffer(storedDate, loadedDate) && storedUser != userName.trimmed();
            }
            // Set before any question is asked, so a caller in silent mode, where the write goes
            // on regardless, can still learn of the change.
            m_changedMeanwhile = changed;
            if (changed && !SilentMode) {
                const int answer = core::messageDlg(
                    QStringLiteral("Під час роботи інформація про цей запис була змінена користувачем: ") + storedUser
                        + QStringLiteral("\r\nЗберегти все одно?"),
                    core::MsgKind::Confirmation, core::mbYesNo);
                if (answer != core::mrYes) return false;
            }
        }
        // Closes the cursor; the lock itself is held by the transaction and stays until that ends.
        auxQuery.close();
    }

    // Prepared and not run, so the condition on key 0 serves just to form a valid statement.
    if (!haveLists)
        lists = clientds::columnLists(auxQuery, QStringLiteral("SELECT * FROM ") + T + QStringLiteral(" WHERE ") + K
                                                    + QStringLiteral("=0"));
    // Taken after the checks, so a refused new record uses up no number.
    if (isNew) key = clientds::nextGeneratorValue(auxQuery, generator);

    const QString insertSql = QStringLiteral("INSERT INTO ") + T + QStringLiteral(" (") + lists.columns
        + QStringLiteral(") VALUES (:") + lists.values + QLatin1Char(')');
    // Shared by INSERT and UPDATE. Key, extra value and user name come from the caller, the other
    // columns from the row. When an UPDATE finds no row and an INSERT follows, this runs twice, so
    // BeforeWrite has to bear a second call within one save.
    const auto run = [&](const QString& sql) {
        writeQuery.close();
        writeQuery.setSql(sql);
        QStringList set;
        clientds::setIfParam(writeQuery, K, key, set);
        clientds::setIfParam(writeQuery, extraParam, extraValue, set);
        clientds::setIfParam(writeQuery, userColumn, userName, set);
        // Just the positions are worked out here; the values are bound after BeforeWrite has run.
        const clientds::RowParams params = clientds::rowParams(writeQuery, master, set);
        writeQuery.prepare();
        // The row's values are taken as the statement runs, so what BeforeWrite puts into
        // the row (totals of the lines as stored) is written.
        if (BeforeWrite) BeforeWrite(*this, master, key);
        // BeforeWrite may leave the row in edit; posting puts its values into the row before they
        // are bound.
        if (clientds::isEditing(master)) master.post();
        clientds::bindRowParams(writeQuery, master, params);
        writeQuery.exec();
    };
    // Cleared before the write, so marks of an earlier save cannot make WriteDetail treat this one
    // as a whole record.
    m_wholeRecordKey = 0;
    m_detailsAsNew = false;
    if (isNew) {
        run(insertSql);
        // Tells WriteDetail that the table has no lines of this record yet, so unmodified rows
        // must be inserted too.
        m_wholeRecordKey = key;
    } else {
        run(QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + lists.assignments + QStringLiteral(" WHERE ") + K
            + QStringLiteral("=:") + K);
        // No row under this key. Either another user deleted the record, or it comes from an
        // earlier save that was rolled back; stored tells the two apart.
        if (writeQuery.rowsAffected() == 0) {
            writeQuery.unprepare();
            if (stored) {
                // Read from the database or saved there, and gone now: another user
                // deleted it. It comes back only as a new record, and only when asked.
                if (SilentMode) return false;
                const int answer = core::messageDlg(
                    QStringLiteral("Запис видалив інший користувач. Зберегти його як новий запис?"),
                    core::MsgKind::Confirmation, core::mbYesNo);
                if (answer != core::mrYes) return false;
                // The record gets a new key, and the caller receives it through key, so the
                // details written next point to the new record.
                key = clientds::nextGeneratorValue(auxQuery, generator);
                if (master.hasField(K)) clientds::writeBack(master, K, key);
                // The old detail keys belonged to the deleted record; WriteDetail gives the lines
                // new ones.
                m_detailsAsNew = true;
            }
            // Otherwise a save of this session whose transaction did not commit: the record
            // is written whole again under its key rather than reported as saved.
            run(insertSql);
            m_wholeRecordKey = key;
        }
    }
    if (AfterWrite) AfterWrite(*this, master, key);
    writeQuery.unprepare();

    // What the database holds now becomes what this session knows once the write commits.
    QHash<QString, QVariant> written{{KU, key}};
    QStringList readBack;
    // A name the table does not have is left out, as the SELECT would fail on it.
    for (const QString& column : {changeDateColumn, userColumn})
        if (!column.isEmpty() && lists.names.contains(column, Qt::CaseInsensitive))
            readBack << core::RequireSqlIdentifier(column);
    if (!readBack.isEmpty()) {
        auxQuery.close();
        auxQuery.setSql(QStringLiteral("SELECT ") + readBack.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + T
                        + QStringLiteral(" WHERE ") + K + QStringLiteral("=:") + K);
        // The stamp is read back as the database holds it. Were the value from the row kept
        // instead, any difference in the stored form would look like another user's change at the
        // next save.
        auxQuery.setParam(K, key);
        auxQuery.open();
        if (!auxQuery.isEmpty())
            for (const QString& column : std::as_const(readBack))
                written.insert(column.toUpper(), auxQuery.field(column).asVariant());
        auxQuery.close();
    }
    // The baseline changes on commit only. After a rollback the old one stays: a new record saved
    // again under its key is then not taken as stored, its UPDATE finds no row, and it is inserted
    // without asking.
    WhenCommitted(writeQuery.transaction(), master, [this, written] { m_storedMaster = written; });
    return true;
}

// Writes the lines of one detail after WriteMaster has set the marks for this master key. Removed
// rows are deleted first, then changed rows are updated and new ones inserted, and last the extra
// values go to the rows left untouched. An empty masterTableColumn means the table serves one kind
// of master and needs no second condition.
bool TClientDS::WriteDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                            data::MemDataSet& detail, const QString& masterKeyColumn, const QString& keyColumn,
                            const QString& table, db::Query& auxQuery, db::Query& writeQuery,
                            const QStringList& extraNames, const QStringList& extraValues,
                            const QString& generator)
{
    if (clientds::isEditing(detail)) detail.post();
    const QString& T = core::RequireSqlIdentifier(table);
    const QString& K = core::RequireSqlIdentifier(keyColumn);
    const QString& MK = core::RequireSqlIdentifier(masterKeyColumn);
    if (!masterTableColumn.isEmpty()) core::RequireSqlIdentifier(masterTableColumn);
    if (extraValues.size() < extraNames.size())
        throw ProgramError(QStringLiteral("Значень додаткових параметрів менше, ніж назв"));
    clientds::ControlsFrozen frozen(detail);
    clientds::AuxOnWrite auxOnWrite(auxQuery, writeQuery);

    // Keys still present in the data set; 0 marks a row that has no key yet and is left out.
    QSet<int> kept;
    if (detail.isActive())
        for (int r = 0; r < detail.recordCount(); ++r)
            if (const int k = detail.value(r, detail.fieldIndex(K)).toInt()) kept.insert(k);

    // The columns the rows were read with when they were the table's, else the table's own.
    const auto known = m_tableColumns.constFind(&detail);
    // The remembered columns are used just when the query read this same table. The fallback
    // prepares a SELECT and does not run it.
    const clientds::ColumnLists lists =
        known != m_tableColumns.cend() && known->first == T.toUpper()
            ? clientds::columnListsOf(known->second)
            : clientds::columnLists(auxQuery, QStringLiteral("SELECT * FROM ") + T + QStringLiteral(" WHERE ") + MK
                                                  + QLatin1Char('=') + QString::number(masterKey));
    // Checked here, as rows that did not change run no statement that would refuse them.
    for (const QString& name : extraNames)
        if (!lists.names.contains(name, Qt::CaseInsensitive))
            throw db::DbError(QStringLiteral("Параметр ") + name + QStringLiteral(" не знайдено"));

    // A record written whole (new, or written again) gets every row; one saved again as
    // new after another user deleted it gets them as new rows, its old ones went with it.
    const bool whole = masterKey != 0 && masterKey == m_wholeRecordKey;
    const bool asNew = whole && m_detailsAsNew;

    // Only rows this session holds in the database and the user removed are deleted: rows
    // another user added meanwhile, or that never loaded, stay.
    QSet<int>& stored = m_storedKeys[&detail][K.toUpper()];
    // The old lines went with the deleted record, so their keys must be neither deleted nor taken
    // for lines of the new one.
    if (asNew) stored.clear();
    // Adds keys from the change log, which covers rows removed from a data set whose loaded keys
    // were not noted.
    if (detail.isActive() && !asNew)
        for (int i = 0; i < detail.deletedCount(); ++i)
            if (const int k = detail.deletedValue(i, K).toInt()) stored.insert(k);
    QStringList removed;
    for (const int k : std::as_const(stored))
        if (k != 0 && !kept.contains(k)) removed << QString::number(k);
    if (!removed.isEmpty()) {
        // The master's key, and its table where given, are part of the condition, so a key that
        // now belongs to another record is not deleted.
        QString sql = QStringLiteral("DELETE FROM ") + T + QStringLiteral(" WHERE (") + K + QStringLiteral(" IN (")
            + removed.join(QStringLiteral(", ")) + QStringLiteral(")) AND (") + MK + QStringLiteral("=:") + MK + QLatin1Char(')');
        if (!masterTableColumn.isEmpty())
            sql += QStringLiteral(" AND (") + masterTableColumn + QStringLiteral("=:") + masterTableColumn + QLatin1Char(')');
        writeQuery.close();
        writeQuery.setSql(sql);
        writeQuery.setParam(MK, masterKey);
        if (!masterTableColumn.isEmpty()) writeQuery.setParam(masterTableColumn, masterTableValue);
        writeQuery.exec();
    }
    // A closed detail has no rows to write, so just the deletions apply.
    if (!detail.isActive()) return true;
    WhenCommitted(writeQuery.transaction(), detail);

    // RETURNING hands back the key as stored, which is needed when no generator is given and the
    // database assigns it.
    const QString insertSql = QStringLiteral("INSERT INTO ") + T + QLatin1Char('(') + lists.columns
        + QStringLiteral(") VALUES (:") + lists.values + QStringLiteral(") RETURNING ") + K;
    const QString updateSql = QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + lists.assignments
        + QStringLiteral(" WHERE ") + K + QStringLiteral("=:") + K;
    // Each statement runs row after row: its parameters are looked up once.
    struct RowStatement {
        QString sql;
        bool ready = false;
        // Positions of the parameters the caller supplies; -1 means the statement has no such
        // parameter.
        int masterKey = -1, masterTable = -1, key = -1;
        QList<int> extras;
        clientds::RowParams row;
    };
    RowStatement insertStatement{insertSql}, updateStatement{updateSql};
    const auto run = [&](RowStatement& st, const QVariant& keyValue) {
        writeQuery.close();
        // Both statements share one query object, so the text is set again for each row. The
        // cached positions stay right because each RowStatement keeps its own text.
        writeQuery.setSql(st.sql);
        if (!st.ready) {
            QStringList set;
            const auto found = [&](const QString& name) {
                if (name.isEmpty() || !writeQuery.hasParam(name)) return -1;
                set << name;
                return writeQuery.paramIndex(name);
            };
            st.masterKey = found(MK);
            st.masterTable = found(masterTableColumn);
            st.key = found(K);
            for (const QString& name : extraNames) {
                // An unknown name is stored as -1, which keeps extras in step with extraNames.
                st.extras << writeQuery.paramIndex(name);
                set << name;
            }
            st.row = clientds::rowParams(writeQuery, detail, set);
            st.ready = true;
        }
        if (st.masterKey >= 0) writeQuery.setParam(st.masterKey, masterKey);
        if (st.masterTable >= 0) writeQuery.setParam(st.masterTable, masterTableValue);
        if (st.key >= 0) writeQuery.setParam(st.key, keyValue);
        for (int i = 0; i < extraNames.size(); ++i) {
            if (st.extras[i] < 0) writeQuery.setParam(extraNames[i], extraValues[i]);   // an unknown name raises
            else writeQuery.setParam(st.extras[i], extraValues[i]);
        }
        clientds::bindRowParams(writeQuery, detail, st.row);
        writeQuery.exec();
    };
    QStringList untouched;
    for (detail.first(); !detail.eof(); detail.next()) {
        // For a record saved again as new the old key is ignored; 0 sends the row down the INSERT
        // path, where it gets a key of its own.
        const int rowKey = asNew ? 0 : detail.asInteger(K);
        // A row not touched since it was read or last saved keeps what the database has,
        // which may be another user's later change; only the caller's values for every
        // row reach it.
        if (!whole && rowKey != 0 && detail.rowStatus(detail.recNo()) == data::MemDataSet::RowStatus::Unmodified) {
            untouched << QString::number(rowKey);
            continue;
        }
        // An existing row that changed, or any row with a key when the record is written whole. In
        // the latter case the UPDATE may find nothing and the INSERT then stores the row under its
        // present key.
        if (rowKey != 0) {
            if (BeforeWrite) BeforeWrite(*this, detail, rowKey);
            run(updateStatement, rowKey);
            // A row written back by an earlier save whose transaction did not commit.
            if (writeQuery.rowsAffected() == 0) run(insertStatement, rowKey);
            stored.insert(rowKey);
            if (AfterWrite) AfterWrite(*this, detail, rowKey);
            continue;
        }
        // With no generator the key is bound as null and BeforeWrite is told 0; the real key is
        // known after the INSERT.
        const QVariant newKey = generator.isEmpty() ? QVariant() : QVariant(clientds::nextGeneratorValue(auxQuery, generator));
        if (BeforeWrite) BeforeWrite(*this, detail, newKey.toInt());
        run(insertStatement, newKey);
        // The key returned by the statement is preferred; the generated one is the fallback when
        // no row came back.
        const int written = writeQuery.isEmpty() ? newKey.toInt() : writeQuery.field(K).asInteger();
        writeQuery.close();
        // The key goes back into the row, so a second save updates it in place and rows
        // that point at it keep pointing at a row that exists.
        if (written != 0) {
            clientds::writeBack(detail, K, written);
            stored.insert(written);
        }
        // Runs once the key is in the row, so the hook can use it there as well as in its
        // argument.
        if (AfterWrite) AfterWrite(*this, detail, written);
    }
    // Rows skipped above still have to get the values meant for the whole detail. Just those
    // columns are set, so other users' changes in the rest of the row survive.
    if (!extraNames.isEmpty() && !untouched.isEmpty()) {
        QStringList assignments;
        for (const QString& name : extraNames) assignments << name + QStringLiteral("=:") + name;
        QString sql = QStringLiteral("UPDATE ") + T + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
            + QStringLiteral(" WHERE (") + MK + QStringLiteral("=:") + MK + QLatin1Char(')');
        if (!masterTableColumn.isEmpty())
            sql += QStringLiteral(" AND (") + masterTableColumn + QStringLiteral("=:") + masterTableColumn + QLatin1Char(')');
        // The engine takes at most 1500 values in one IN list.
        for (qsizetype from = 0; from < untouched.size(); from += 1000) {
            writeQuery.close();
            writeQuery.setSql(sql + QStringLiteral(" AND (") + K + QStringLiteral(" IN (")
                              + untouched.mid(from, 1000).join(QStringLiteral(", ")) + QStringLiteral("))"));
            writeQuery.setParam(MK, masterKey);
            if (!masterTableColumn.isEmpty()) writeQuery.setParam(masterTableColumn, masterTableValue);
            for (int i = 0; i < extraNames.size(); ++i) writeQuery.setParam(extraNames[i], extraValues[i]);
            writeQuery.exec();
        }
    }
    writeQuery.close();
    writeQuery.unprepare();
    return true;
}

// Foretells the lines the table will hold once this session's changes are written, without
// changing the detail or the table.
QList<QVariantList> TClientDS::StoredDetailRows(int masterKey, const QString& masterTableValue,
                                                const QString& masterTableColumn, const data::MemDataSet& detail,
                                                const QString& masterKeyColumn, const QString& keyColumn,
                                                const QString& table, db::Query& auxQuery)
{
    return StoredRowsOf(masterKey, masterTableValue, masterTableColumn, detail, masterKeyColumn, keyColumn, table,
                        auxQuery, nullptr);
}

// Merges the session's rows with those in the table. Where origins is given it receives, for each
// returned row, the number of that row in the detail, or -1 for a line found just in the table.
QList<QVariantList> TClientDS::StoredRowsOf(int masterKey, const QString& masterTableValue,
                                            const QString& masterTableColumn, const data::MemDataSet& detail,
                                            const QString& masterKeyColumn, const QString& keyColumn,
                                            const QString& table, db::Query& auxQuery, QList<int>* origins)
{
    const QString& T = core::RequireSqlIdentifier(table);
    const QString& K = core::RequireSqlIdentifier(keyColumn);
    const QString& MK = core::RequireSqlIdentifier(masterKeyColumn);
    if (!masterTableColumn.isEmpty()) core::RequireSqlIdentifier(masterTableColumn);
    QList<QVariantList> rows;
    if (!detail.isActive()) return rows;
    const int keyField = detail.fieldIndex(K);
    const auto own = [&](int r) {
        QVariantList row;
        for (int f = 0; f < detail.fieldCount(); ++f) row << detail.value(r, f);
        return row;
    };
    const auto from = [origins](int r) {
        if (origins) *origins << r;
    };
    // A record written whole gets every row of the detail and nothing else.
    if (m_detailsAsNew || (masterKey != 0 && masterKey == m_wholeRecordKey)) {
        for (int r = 0; r < detail.recordCount(); ++r) {
            rows << own(r);
            from(r);
        }
        return rows;
    }

    // What the table holds for the master, by key, in the detail's fields.
    QString sql = QStringLiteral("SELECT * FROM ") + T + QStringLiteral(" WHERE (") + MK + QStringLiteral("=:") + MK
        + QLatin1Char(')');
    if (!masterTableColumn.isEmpty())
        sql += QStringLiteral(" AND (") + masterTableColumn + QStringLiteral("=:") + masterTableColumn + QLatin1Char(')');
    auxQuery.close();
    // Ordered by key, so lines that only the table holds are added at the end in a steady order.
    auxQuery.setSql(sql + QStringLiteral(" ORDER BY ") + K);
    auxQuery.setParam(MK, masterKey);
    if (!masterTableColumn.isEmpty()) auxQuery.setParam(masterTableColumn, masterTableValue);
    auxQuery.open();
    QList<int> columnOf;
    // A field of the detail that the table lacks, a calculated one for instance, gets -1 here and
    // an empty value in the stored rows.
    for (int f = 0; f < detail.fieldCount(); ++f) columnOf << auxQuery.fieldIndex(detail.fieldDefs()[f].name);
    const int storedKey = auxQuery.fieldIndex(K);
    QList<int> storedOrder;
    QHash<int, QVariantList> stored;
    for (; !auxQuery.eof(); auxQuery.next()) {
        QVariantList row;
        for (const int c : std::as_const(columnOf)) row << (c < 0 ? QVariant() : auxQuery.field(c).asVariant());
        const int k = storedKey < 0 ? 0 : auxQuery.field(storedKey).asInteger();
        storedOrder << k;
        stored.insert(k, row);
    }
    auxQuery.close();

    // The rows this session removed (as WriteDetail deletes them).
    QSet<int> kept;
    for (int r = 0; r < detail.recordCount(); ++r)
        if (const int k = detail.value(r, keyField).toInt()) kept.insert(k);
    // value() gives a copy, so working out the removed keys leaves m_storedKeys as it is.
    QSet<int> removed = m_storedKeys.value(&detail).value(K.toUpper());
    for (int i = 0; i < detail.deletedCount(); ++i) removed.insert(detail.deletedValue(i, K).toInt());
    removed.subtract(kept);

    // This session's rows: untouched ones as stored (gone when another user deleted them),
    // added and changed ones as here; then the rows only the table holds.
    for (int r = 0; r < detail.recordCount(); ++r) {
        const int k = detail.value(r, keyField).toInt();
        if (k != 0 && detail.rowStatus(r) == data::MemDataSet::RowStatus::Unmodified) {
            // Skipped before origins gets an entry, so the two lists stay equally long.
            if (!stored.contains(k)) continue;
            rows << stored.value(k);
        } else {
            rows << own(r);
        }
        from(r);
    }
    for (const int k : std::as_const(storedOrder))
        if (!kept.contains(k) && !removed.contains(k)) {
            rows << stored.value(k);
            from(-1);
        }
    return rows;
}

// Lets count work on the lines as the table will hold them, other users' lines included, and then
// carries what it changed into the user's own rows. The merged rows are in the detail just while
// count runs. It has to come before WriteDetail, which stores the changed lines.
void TClientDS::CountOverStoredDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                                      data::MemDataSet& detail, const QString& masterKeyColumn,
                                      const QString& keyColumn, const QString& table, db::Query& auxQuery,
                                      const std::function<void()>& count)
{
    // With no lines open the count still runs, so totals that depend on it are worked out.
    if (!detail.isActive()) {
        count();
        return;
    }
    if (clientds::isEditing(detail)) detail.post();
    // Read before ControlsFrozen is made, since that switches the data set to natural order.
    const QString index = detail.indexName();
    // The rows are matched by their places in natural order; the count alone sees them in
    // the detail's own order, as it always does.
    clientds::ControlsFrozen frozen(detail);
    QList<int> origins;
    const QList<QVariantList> rows = StoredRowsOf(masterKey, masterTableValue, masterTableColumn, detail,
                                                  masterKeyColumn, keyColumn, table, auxQuery, &origins);
    // Taken in natural order, the order in which origins number the rows.
    const data::MemDataSet::SavePoint own = detail.savePoint();
    // The rows the count changed, with their values after it.
    QList<std::pair<int, QVariantList>> counted;
    try {
        detail.setRows(rows);
        if (!index.isEmpty()) detail.setIndexName(index);
        count();
        if (clientds::isEditing(detail)) detail.post();
        // Back to natural order, so that row r again corresponds to entry r of rows and origins.
        if (!index.isEmpty()) detail.setIndexName(QString());
        // The count may change values but not add or remove lines; with another number of rows the
        // origins would point to the wrong ones.
        if (detail.recordCount() != rows.size())
            throw ProgramError(QStringLiteral("Помилка програми. Підрахунок змінив кількість рядків"));
        for (int r = 0; r < detail.recordCount(); ++r) {
            // The merged rows were freshly set, so a row with any other status was changed by the
            // count.
            if (detail.rowStatus(r) == data::MemDataSet::RowStatus::Unmodified) continue;
            QVariantList values;
            for (int f = 0; f < detail.fieldCount(); ++f) values << detail.value(r, f);
            counted.append({origins.value(r, -1), values});
        }
    } catch (...) {
        detail.restoreSavePoint(own);
        throw;
    }
    // The user's rows and change log return first; the counted values are then laid on them as
    // ordinary edits.
    detail.restoreSavePoint(own);
    // A write that does not commit gives the user his own rows back, without what the count
    // brought into them.
    if (db::Transaction& transaction = auxQuery.transaction(); transaction.inTransaction()) {
        const QPointer<TClientDS> self(this);
        const quint64 generation = m_generation;
        data::MemDataSet* ds = &detail;
        // Tells AdoptStoredDetail that this callback already restores the rows on a rollback, and
        // from an earlier point than its own.
        m_countedInWrite.insert(ds);
        transaction.whenEnded([self, generation, ds, own](bool committed) {
            if (!self) return;
            // Taken out on commit as well as on rollback, so the mark lasts for one transaction.
            self->m_countedInWrite.remove(ds);
            if (committed || self->m_generation != generation || !self->m_dataSets.contains(ds)) return;
            ds->restoreSavePoint(own);
        });
    }
    // What the count changed in a line goes with the line, so the write stores it: into the
    // user's own row, or as a row of its own for a line only the table held.
    for (const auto& [origin, values] : std::as_const(counted)) {
        // An origin from 0 up edits the user's row. With -1 the line is appended with its key, so
        // WriteDetail sees a changed row that has a key and updates it. Appending puts it at the
        // end, so the remaining origins stay right.
        if (origin >= 0) {
            detail.setRecNo(origin);
            detail.edit();
        } else {
            detail.append();
        }
        try {
            for (int f = 0; f < detail.fieldCount(); ++f) {
                const QString name = detail.fieldDefs()[f].name;
                const QVariant now = detail.value(name);
                // Equal values are not set again. The validity check keeps an empty variant and a
                // filled one apart where the comparison alone would take them as equal.
                if (now == values[f] && now.isValid() == values[f].isValid()) continue;
                // A line's figures are the session's to write, even where the editor shows
                // the column read-only.
                data::FieldDef& def = detail.fieldDef(name);
                const bool readOnly = def.readOnly;
                def.readOnly = false;
                try {
                    detail.setValue(name, values[f]);
                } catch (...) {
                    def.readOnly = readOnly;
                    throw;
                }
                def.readOnly = readOnly;
            }
            detail.post();
        } catch (...) {
            // Gives up the half-made row; the rows completed before it keep their counted values.
            detail.cancel();
            throw;
        }
    }
}

// Replaces the user's rows by the lines as the table holds them, so lines of other users appear
// after a save. Rows and known keys return to their earlier state if the write does not commit.
void TClientDS::AdoptStoredDetail(int masterKey, const QString& masterTableValue, const QString& masterTableColumn,
                                  data::MemDataSet& detail, const QString& masterKeyColumn, const QString& keyColumn,
                                  const QString& table, db::Query& auxQuery)
{
    if (!detail.isActive()) return;
    if (clientds::isEditing(detail)) detail.post();
    const QList<QVariantList> rows = StoredDetailRows(masterKey, masterTableValue, masterTableColumn, detail,
                                                      masterKeyColumn, keyColumn, table, auxQuery);
    db::Transaction& transaction = auxQuery.transaction();
    // Without a running transaction there is no end to tie the undo to, so the detail is left as
    // it was.
    if (!transaction.inTransaction()) return;
    // Taken back when the write does not commit: the user's rows and changes, and what
    // this session knows of the stored rows.
    const data::MemDataSet::SavePoint own = detail.savePoint();
    const QHash<QString, QSet<int>> ownKeys = m_storedKeys.value(&detail);
    detail.setRows(rows);
    // Adopted lines become known to the session in each integer column, as RememberLoadedKeys does
    // for loaded ones. If the user later removes such a line, WriteDetail finds its key here and
    // deletes it.
    QHash<QString, QSet<int>>& columns = m_storedKeys[&detail];
    for (int f = 0; f < detail.fieldCount(); ++f) {
        const data::FieldDef& def = detail.fieldDefs()[f];
        if (def.kind != data::FieldKind::Integer && def.kind != data::FieldKind::AutoInc) continue;
        QSet<int>& keys = columns[def.name.toUpper()];
        for (int r = 0; r < detail.recordCount(); ++r) keys.insert(detail.value(r, f).toInt());
    }
    const QPointer<TClientDS> self(this);
    const quint64 generation = m_generation;
    data::MemDataSet* ds = &detail;
    // The lines were counted in this write: the user's rows as they were before it come
    // back from the count.
    const bool rowsKeptByCount = m_countedInWrite.contains(ds);
    transaction.whenEnded([self, generation, ds, own, ownKeys, rowsKeptByCount](bool committed) {
        if (committed || !self || self->m_generation != generation || !self->m_dataSets.contains(ds)) return;
        // The count's save point is older than this one. Restoring here too could bring the
        // counted values back over the user's original rows.
        if (!rowsKeptByCount) ds->restoreSavePoint(own);
        // The keys are put back in either case, as the count's callback does not deal with them.
        self->m_storedKeys[ds] = ownKeys;
    });
}
