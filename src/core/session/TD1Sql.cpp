// Query and SQL helpers of the session data module.
#include "core/session/TD1.h"
#include "core/session/BusyCursor.h"
#include "core/session/TD1_p.h"
#include "core/data/ConstUnit.h"
#include "core/session/SqlText.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
// Holds a query for a QObject owner, so it dies with the owner.
class Td1QueryHolder : public QObject {
public:
    Td1QueryHolder(TD1& td1, QObject* owner) : QObject(owner), query(td1.NewQuery()) {}
    std::unique_ptr<db::Query> query;
};
} // namespace

// The caller owns the query. Its after-open handler keeps a pointer to this TD1, so the query must
// not be opened after the TD1 is gone.
std::unique_ptr<db::Query> TD1::NewQuery() const
{
    auto q = std::make_unique<db::Query>(Database(), ReadTransaction());
    const_cast<TD1*>(this)->BindQuery(*q);
    return q;
}

// BindQuery is left out on purpose of the transaction: it would move the query to the read
// transaction. The after-open hook is therefore not attached either.
std::unique_ptr<db::Query> TD1::NewWriteQuery() const
{
    return std::make_unique<db::Query>(Database(), WriteTransaction());
}

// The returned query belongs to a holder that is a child of the owner, so callers must not delete
// it. For an owner named Form1, the source Ds gives "Form1_Q_Ds"; without a source the first free
// number is taken, "Form1_Q_1", then "Form1_Q_2".
db::Query* TD1::CreateQuery(QObject* owner, const QString& dataSourceName)
{
    auto* holder = new Td1QueryHolder(*this, owner);
    QString name;
    const QString base = (owner ? owner->objectName() : QString()) + QStringLiteral("_Q_");
    if (!dataSourceName.isEmpty()) {
        name = base + dataSourceName;
    } else {
        for (int n = 1;; ++n) {
            name = base + QString::number(n);
            // The new holder is already among these children but has no name yet, so it cannot
            // match itself.
            if (!owner || !owner->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) break;
        }
    }
    holder->setObjectName(name);
    holder->query->setObjectName(name);
    return holder->query.get();
}

void TD1::ResetQuery(db::Query& query)
{
    query.close();
    query.unprepare();
    query.setSql(QString());
}

void TD1::BindQuery(db::Query& query)
{
    query.setTransaction(ReadTransaction());
    // The hook is looked up at each opening, not copied here, so a hook set later also reaches
    // queries bound earlier.
    query.setAfterOpen([this](db::Query& q) {
        if (d->afterOpenHook) d->afterOpenHook(q);
    });
}

void TD1::OpenQuerySql(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                       const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                       const QStringList& values, const QStringList& names)
{
    QVariantList v;
    v.reserve(values.size());
    for (const QString& s : values) v << s;
    OpenQuerySqlVar(query, sql, open, afterOpen, beforeOpen, locateKey, locateField, v, names);
}

void TD1::OpenQuerySqlVar(db::Query& query, const QString& sql, bool open, const QueryCallback& afterOpen,
                          const QueryCallback& beforeOpen, int locateKey, const QString& locateField,
                          const QVariantList& values, const QStringList& names)
{
    // Checked before the query is touched, so after this error it still has its old text and
    // state. Surplus values are ignored.
    if (values.size() < names.size())
        throw ProgramError(QStringLiteral("Помилка програми. Значень параметрів менше, ніж назв"));
    ResetQuery(query);
    core::BusyCursor cursor;
    BindQuery(query);
    QString text = sql;
    // Key lists cannot travel as one parameter: they are written into the text, and
    // only lists of integers are accepted there.
    for (int i = 0; i < names.size(); ++i) core::SubstituteInList(text, names[i], values[i]);
    query.setSql(text);
    query.prepare();
    for (int i = 0; i < names.size(); ++i) SetParamValue(query, names[i], values[i]);
    // Runs after the parameters are set, so the callback can still override them before the query
    // opens.
    if (beforeOpen) beforeOpen(query);
    if (open) query.open();
    // Called even when open is false, and before the search below, so a record chosen in the
    // callback may be left again when a locate key is given.
    if (afterOpen) afterOpen(query);
    // A key of 0 means no search. If the key is not found, the cursor goes to the first record.
    if (!locateField.isEmpty() && locateKey != 0 && query.isOpen()) {
        if (!query.locate(locateField, locateKey)) query.first();
    }
}

// Each name X has a switch parameter FILTER_FX, set to 0 when the filter is on and -1 when off.
// Names beyond the end of active count as off, and an active filter without a value gets null.
// Switching off leaves the filter's own value parameter as it was.
void TD1::SetFilterParams(db::Query& query, const QStringList& names, const QList<bool>& active,
                          const QVariantList& values)
{
    for (int i = 0; i < names.size(); ++i) {
        const QString sw = QStringLiteral("FILTER_F") + names[i];
        const bool on = i < active.size() && active[i];
        if (on) {
            if (query.hasParam(sw)) query.setParam(sw, 0);
            if (query.hasParam(names[i])) SetParamValue(query, names[i], i < values.size() ? values[i] : QVariant());
        } else if (query.hasParam(sw)) {
            query.setParam(sw, -1);
        }
    }
    RefreshDataSet(query);
}

void TD1::RefreshDataSet(db::Query& query) { RefreshDataSet(&query); }

// For table T, fields A and B and values 5 and null, the conditions are A IN (5) and B IS null,
// joined by AND. Argument errors are thrown, so the result is true whenever the method returns.
bool TD1::DeleteRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                       bool ownTransaction, bool quoteValues)
{
    core::RequireSqlIdentifier(table);
    // A delete without a condition would empty the whole table.
    if (fields.isEmpty())
        throw ProgramError(QStringLiteral("Помилка програми. Не задано умову видалення з таблиці ") + table);
    if (values.size() < fields.size())
        throw ProgramError(QStringLiteral("Помилка програми. Значень ключів менше, ніж ключових полів"));
    QStringList conditions;
    for (int i = 0; i < fields.size(); ++i) {
        core::RequireSqlIdentifier(fields[i]);
        const QVariant& v = values[i];
        // SQL never finds a column equal to null, so IN would match no row here.
        if (v.isNull()) {
            conditions << QStringLiteral(" (") + fields[i] + QStringLiteral(" IS null ) ");
        } else {
            // A quoted value is one literal: "1,2" is then a single string. Unquoted, the same
            // text passes as a list of two integers.
            const QString text = quoteValues ? core::QuoteStr(v.toString()) : core::RequireIntegerList(v);
            conditions << QStringLiteral(" (") + fields[i] + QStringLiteral(" IN (") + text + QStringLiteral(")) ");
        }
    }
    const QString sql = QStringLiteral(" DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                        conditions.join(QStringLiteral(" AND "));
    auto q = NewWriteQuery();
    q->setSql(sql);
    // When a write transaction is already running, the delete joins it and is settled with the
    // rest of that work.
    if (ownTransaction && !WriteTransaction().inTransaction()) ExecWrite(*q);
    else q->exec();
    return true;
}

QVariant TD1::LocateByFields(db::Query& query, const QStringList& keyFields, const QVariantList& keyValues,
                             const QString& resultFields)
{
    return query.lookup(keyFields, keyValues, resultFields);
}

int TD1::GetGeneratorValue(const QString& generator, bool increment)
{
    core::RequireSqlIdentifier(generator);
    // A step of 0 reads the generator without moving it, while 1 advances it, and a rollback does
    // not take that back. RDB$DATABASE has exactly one row, so the expression is evaluated once.
    const QString expr = QStringLiteral("GEN_ID(") + generator + QStringLiteral(", ") +
                         (increment ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral(") as S");
    const QString s = LookupField(QStringLiteral("RDB$DATABASE"), {}, {}, QStringLiteral("S"), false, expr);
    return core::StrToIntSafe(s);
}

void TD1::SetTriggerActive(const QString& trigger, int state, bool ownTransaction)
{
    core::RequireSqlIdentifier(trigger);
    QString sql = QStringLiteral("ALTER TRIGGER ") + trigger;
    if (state == 1) sql += QStringLiteral(" ACTIVE ");
    else if (state == 0) sql += QStringLiteral(" INACTIVE ");
    db::Query& q = WriteQuery();
    q.setSql(sql);
    if (ownTransaction) ExecWrite(q);
    else q.exec();
}

void TD1::RecalcStock(int periodKey, int myFirmKey)
{
    ExecSqlParams(QStringLiteral("execute procedure TOVAR_UPDATE_ALL_SKLAD(:TV_PERIOD_ID, :TV_MF_ID)"),
                  {QStringLiteral("TV_PERIOD_ID"), QStringLiteral("TV_MF_ID")}, {periodKey, myFirmKey}, true);
}

// Setting the column to itself changes no total, but it counts as an update of each row and so
// fires the update triggers the table has.
void TD1::TouchContractTotals()
{
    db::Query& q = WriteQuery();
    q.setSql(QStringLiteral("update DOG set D_TOTAL=D_TOTAL"));
    ExecWrite(q);
}

void TD1::TouchInvoiceTotals()
{
    db::Query& q = WriteQuery();
    q.setSql(QStringLiteral("update SCHET set S_TOTAL=S_TOTAL"));
    ExecWrite(q);
}

// Server srv, port 3050 and path /db/a.fdb give "srv/3050:/db/a.fdb". An embedded server, or an
// empty server or port, gives the path alone.
QString TD1::DatabaseConnectionString(const QString& server, const QString& port, const QString& path) const
{
    if (!IsEmbeddedServer() && !server.isEmpty() && !port.isEmpty())
        return server + QLatin1Char('/') + port + QLatin1Char(':') + path;
    return path;
}

// Works from its own parameters and leaves the session's connection as it is. The port is a number
// here and its text is never empty, so only an embedded or empty server reduces the string to the
// path.
bool TD1::TestDatabaseAttach(const QString& server, const QString& path, int port, const QString& password,
                             const QString& user, QString* errorText) const
{
    db::ConnectParams p;
    p.database = DatabaseConnectionString(server, QString::number(port), path);
    p.user = user;
    p.password = password;
    p.connectTimeout = 1;
    return db::Database::testAttach(p, errorText);
}
