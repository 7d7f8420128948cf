#include "platform/db/TableUse.h"

#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch_p.h"

#include <QHash>
#include <QRegularExpression>

#include <functional>
#include <ibase.h>
#include <memory>
#include <utility>
#include <vector>

namespace db {

// What was read of the attachment's metadata, and the tables of each statement text.
struct TableUseCache {
    bool dependenciesRead = false;
    // Keyed "R:" + a relation (a view reads further), "P:" + a procedure, "F:" + a function:
    // the objects it reads, keyed alike.
    QHash<QString, QStringList> reads;
    QSet<QString> functions;
    QHash<int, QString> relationNames;
    QHash<QString, QSet<QString>> statementTables;
};

void forgetTableUse(Database::Impl& database) { database.tableUse.reset(); }

namespace {

// The statement texts whose tables are kept at most (texts with values in them, made anew
// by a search or a filter of keys, must not pile up).
constexpr qsizetype kStatementsKept = 1000;

QStringList namesIn(const QString& plan, const QRegularExpression& named)
{
    QStringList names;
    for (auto it = named.globalMatch(plan); it.hasNext();) {
        const QString name = it.next().captured(1).trimmed().toUpper();
        if (!names.contains(name)) names << name;
    }
    return names;
}

TableUseCache& cacheOf(Database& database)
{
    Database::Impl& d = *database.impl();
    if (!d.tableUse) d.tableUse = std::make_shared<TableUseCache>();
    return *d.tableUse;
}

// Rows of a statement of the system tables, read in a read transaction of its own.
void readRows(Database& database, const QString& sql, const std::function<void(const Query&)>& row)
{
    Transaction tr(database, Transaction::readParams());
    Query q(database, tr);
    q.setSql(sql);
    q.open();
    for (; !q.eof(); q.next()) row(q);
    q.close();
    tr.commit();
}

void readDependencies(Database& database, TableUseCache& cache)
{
    if (cache.dependenciesRead) return;
    // Dependent kinds: 1 a view, 5 a procedure, 15 a function; what they depend on: 0 a
    // table or view, 5 a procedure, 15 a function.
    const auto key = [](int type, const QString& name) {
        return (type == 5 ? QStringLiteral("P:") : type == 15 ? QStringLiteral("F:") : QStringLiteral("R:")) + name;
    };
    readRows(database,
             QStringLiteral("SELECT TRIM(RDB$DEPENDENT_NAME), RDB$DEPENDENT_TYPE, TRIM(RDB$DEPENDED_ON_NAME), "
                            "RDB$DEPENDED_ON_TYPE FROM RDB$DEPENDENCIES WHERE RDB$DEPENDENT_TYPE IN (1, 5, 15) AND "
                            "RDB$DEPENDED_ON_TYPE IN (0, 5, 15) AND RDB$PACKAGE_NAME IS NULL"),
             [&](const Query& q) {
                 const QString from = key(q.field(1).asInteger(), q.field(0).asString().toUpper());
                 const QString to = key(q.field(3).asInteger(), q.field(2).asString().toUpper());
                 QStringList& reads = cache.reads[from];
                 if (!reads.contains(to)) reads << to;
             });
    readRows(database,
             QStringLiteral("SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0)=0 "
                            "AND RDB$PACKAGE_NAME IS NULL"),
             [&](const Query& q) { cache.functions.insert(q.field(0).asString().toUpper()); });
    cache.dependenciesRead = true;
}

void readRelationNames(Database& database, TableUseCache& cache)
{
    cache.relationNames.clear();
    readRows(database, QStringLiteral("SELECT RDB$RELATION_ID, TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS"),
             [&](const Query& q) { cache.relationNames.insert(q.field(0).asInteger(), q.field(1).asString().toUpper()); });
}

// The words of a statement that may name something (upper case); literals and comments
// give a word or two more, which at worst names a table the statement does not read.
QSet<QString> wordsOf(const QString& sql)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_$]*"));
    QSet<QString> words;
    for (auto it = word.globalMatch(sql); it.hasNext();) words.insert(it.next().captured(0).toUpper());
    return words;
}

QSet<QString> computeTablesRead(const Query& prepared, TableUseCache& cache)
{
    Database& database = prepared.database();
    readDependencies(database, cache);
    QStringList pending;
    const QString plan = prepared.plan().trimmed();
    const QSet<QString> words = wordsOf(prepared.sql());
    if (plan.isEmpty() || plan.endsWith(QLatin1String("..."))) {
        // A plan too long for the engine to give whole: the objects the text names.
        for (const QString& w : words) pending << QStringLiteral("R:") + w << QStringLiteral("P:") + w;
    } else {
        for (const QString& t : PlanTables(plan)) pending << QStringLiteral("R:") + t;
        for (const QString& p : PlanProcedures(plan)) pending << QStringLiteral("P:") + p;
    }
    // The plan does not name the functions an expression calls.
    for (const QString& w : words)
        if (cache.functions.contains(w)) pending << QStringLiteral("F:") + w;
    if (cache.relationNames.isEmpty()) readRelationNames(database, cache);
    QSet<QString> relations;
    for (const QString& name : std::as_const(cache.relationNames)) relations.insert(name);
    QSet<QString> seen;
    QSet<QString> tables;
    while (!pending.isEmpty()) {
        const QString object = pending.takeLast();
        if (seen.contains(object)) continue;
        seen.insert(object);
        if (object.startsWith(QLatin1String("R:")) && relations.contains(object.mid(2))) tables.insert(object.mid(2));
        pending << cache.reads.value(object);
    }
    return tables;
}

} // namespace

QStringList PlanTables(const QString& plan)
{
    static const QRegularExpression table(QStringLiteral("\\bTable \"([^\"]+)\""));
    return namesIn(plan, table);
}

QStringList PlanProcedures(const QString& plan)
{
    static const QRegularExpression procedure(QStringLiteral("\\bProcedure \"([^\"]+)\""));
    return namesIn(plan, procedure);
}

namespace {

// The rows the attachment has inserted, updated or deleted so far, summed per table id.
QHash<int, qint64> readWriteCounts(Database& database)
{
    Database::Impl* d = database.impl();
    QHash<int, qint64> counts;
    if (!d->att) return counts;
    const unsigned char items[] = {isc_info_insert_count, isc_info_update_count, isc_info_delete_count,
                                   isc_info_end};
    std::vector<unsigned char> buffer(16 * 1024);
    for (;;) {
        fb::Status st;
        const ServerCall call(d);
        try {
            d->att->getInfo(&st, sizeof items, items, static_cast<unsigned>(buffer.size()), buffer.data());
        } catch (const Firebird::FbException& e) {
            throw call.error(e);
        }
        bool truncated = false;
        for (size_t p = 0; p < buffer.size() && buffer[p] != isc_info_end;) {
            const unsigned char item = buffer[p];
            if (item == isc_info_truncated || p + 3 > buffer.size()) {
                truncated = true;
                break;
            }
            const size_t length = size_t(buffer[p + 1]) | (size_t(buffer[p + 2]) << 8);
            p += 3;
            if (p + length > buffer.size()) {
                truncated = true;
                break;
            }
            // Each table: its id in two bytes and its count in four, least significant first.
            if (item == isc_info_insert_count || item == isc_info_update_count || item == isc_info_delete_count)
                for (size_t e = p; e + 6 <= p + length; e += 6) {
                    const int id = int(buffer[e]) | (int(buffer[e + 1]) << 8);
                    const qint64 n = qint64(quint32(buffer[e + 2]) | (quint32(buffer[e + 3]) << 8) |
                                            (quint32(buffer[e + 4]) << 16) | (quint32(buffer[e + 5]) << 24));
                    counts[id] += n;
                }
            p += length;
        }
        if (!truncated) return counts;
        if (buffer.size() >= 1024 * 1024) return counts;
        buffer.assign(buffer.size() * 4, 0);
        counts.clear();
    }
}

} // namespace

QStringList TakeTablesWritten(Database& database)
{
    Database::Impl& d = *database.impl();
    const QHash<int, qint64> now = readWriteCounts(database);
    const QHash<int, qint64> before = std::exchange(d.toldWrites, now);
    QStringList tables;
    TableUseCache& cache = cacheOf(database);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (it.value() <= before.value(it.key())) continue;
        // A table made since the names were read has an id they lack.
        if (!cache.relationNames.contains(it.key())) readRelationNames(database, cache);
        const QString name = cache.relationNames.value(it.key());
        if (!name.isEmpty() && !tables.contains(name)) tables << name;
    }
    tables.sort();
    return tables;
}

QSet<QString> TablesRead(const Query& prepared)
{
    TableUseCache& cache = cacheOf(prepared.database());
    const QString& sql = prepared.sql();
    if (const auto found = cache.statementTables.constFind(sql); found != cache.statementTables.cend()) return *found;
    const QSet<QString> tables = computeTablesRead(prepared, cache);
    if (cache.statementTables.size() >= kStatementsKept) cache.statementTables.clear();
    cache.statementTables.insert(sql, tables);
    return tables;
}

bool ReadsAnyOf(const Query& prepared, const QStringList& tables)
{
    if (tables.isEmpty()) return false;
    const QSet<QString> read = TablesRead(prepared);
    for (const QString& t : tables)
        if (read.contains(t.toUpper())) return true;
    return false;
}

} // namespace db
