// Record SQL builders, lookups and parameter binding of the session data module.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/SqlText.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QIODevice>

namespace {
// The text of a key value in an IN list: quoted as a literal, or a list of integers.
QString td1KeyText(const QVariant& v, bool quote)
{
    // With quote on, the whole value becomes one literal, commas included; several keys packed
    // into one value work only with quote off.
    return quote ? core::QuoteStr(v.toString()) : core::RequireIntegerList(v);
}

// Pairs fields and values by index and reads keyValues up to keyFields.size(), so a caller checks
// the lengths first. Fields A and B with the values 5 and null, unquoted, give " (A IN (5))  AND
// (B IS null ) ". No fields give an empty string, so the caller decides whether to write WHERE at
// all.
QString td1WhereIn(const QStringList& keyFields, const QVariantList& keyValues, bool quote)
{
    QStringList parts;
    for (int i = 0; i < keyFields.size(); ++i) {
        core::RequireSqlIdentifier(keyFields[i]);
        const QVariant& v = keyValues[i];
        // IN never matches a NULL column, and an empty unquoted value would leave IN without a
        // list. Both a null and an empty text therefore look for rows where the column is NULL.
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            parts << QStringLiteral(" (") + keyFields[i] + QStringLiteral(" IS null ) ");
        else
            parts << QStringLiteral(" (") + keyFields[i] + QStringLiteral(" IN (") + td1KeyText(v, quote) +
                         QStringLiteral(")) ");
    }
    return parts.join(QStringLiteral(" AND "));
}

// Only a shortage is an error, because the loops run over the names and index the values. Surplus
// values are ignored.
void td1RequireLengths(qsizetype names, qsizetype values)
{
    if (values < names)
        throw ProgramError(QStringLiteral("Помилка програми. Значень менше, ніж назв полів"));
}
} // namespace

// Picks the setter by the type the variant holds, not by the column's type. The query must already
// have its SQL, since the parameter is looked up there first; a name the statement does not use is
// skipped, so callers may pass more names than the text mentions.
void TD1::SetParamValue(db::Query& query, const QString& name, const QVariant& value)
{
    if (!query.hasParam(name)) return;
    if (value.isNull()) {
        query.setParamNull(name);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::UChar:
        query.setParam(name, value.toLongLong());
        break;
    case QMetaType::Float: case QMetaType::Double:
        query.setParam(name, value.toDouble());
        break;
    case QMetaType::QDate: case QMetaType::QDateTime: case QMetaType::QTime:
        query.setParam(name, value);
        break;
    case QMetaType::Bool:
        // True is stored as -1, the same form IsAdmin expects when it compares U_ADMIN with "-1".
        // Writing 1 here would break such comparisons.
        query.setParam(name, value.toBool() ? -1 : 0);
        break;
    case QMetaType::QByteArray:
        // Bytes need their own branch: the default one would decode them as text and damage binary
        // content.
        query.setParamBlob(name, value.toByteArray());
        break;
    default:
        query.setParam(name, value.toString());
        break;
    }
}

// Decides who ends the transaction. If a write transaction is already running, the statement joins
// it even with ownTransaction true, and commit or rollback stays with whoever began it. ExecWrite
// is used only when the caller asks for an own transaction and none is open.
void TD1::ExecStatement(db::Query& query, bool ownTransaction)
{
    if (!ownTransaction || WriteTransaction().inTransaction()) query.exec();
    else ExecWrite(query);
}

// Set columns double as parameter names, while key values are written into the text, so a column
// may be both key and target without a clash. Table T, key K = 5 and set field A give " UPDATE T
// SET A=:A WHERE  (K IN (5)) ". An unquoted key value may list several integers, and then several
// rows change. Failures come as exceptions; the result is true otherwise, even if no row matched.
bool TD1::UpdateRecord(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                       const QStringList& setFields, const QVariantList& setValues, bool ownTransaction,
                       bool quoteValues, const QString& blobParam, const QString& blobFile)
{
    core::RequireSqlIdentifier(table);
    // An update without a key would rewrite every row of the table.
    if (keyFields.isEmpty())
        throw ProgramError(QStringLiteral("Помилка програми. Не задано ключ запису для зміни в таблиці ") + table);
    td1RequireLengths(keyFields.size(), keyValues.size());
    td1RequireLengths(setFields.size(), setValues.size());
    QStringList sets;
    for (const QString& f : setFields) sets << core::RequireSqlIdentifier(f) + QStringLiteral("=:") + f;
    const QString sql = QStringLiteral(" UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE ") + td1WhereIn(keyFields, keyValues, quoteValues);
    auto q = NewWriteQuery();
    q->setSql(sql);
    for (int i = 0; i < setFields.size(); ++i) SetParamValue(*q, setFields[i], setValues[i]);
    // The file replaces the value bound in the loop above, so this must come after it. The
    // parameter exists only if blobParam is also among setFields. A file that does not exist is
    // passed over and the value from setValues stays, but one that exists and cannot be read stops
    // the update.
    if (!blobParam.isEmpty() && !blobFile.isEmpty() && QFile::exists(blobFile) && q->hasParam(blobParam)) {
        QFile f(blobFile);
        if (!f.open(QIODevice::ReadOnly))
            throw VedError(QStringLiteral("Не вдалося прочитати файл ") + blobFile);
        q->setParamBlob(blobParam, f.readAll());
    }
    ExecStatement(*q, ownTransaction);
    return true;
}

// The blob column is added to the ones in fields, so it must not be listed there too, or the
// statement would name it twice. Field A with blob P gives " INSERT INTO T (A, P)  VALUES (:A, :P)
// ". As in UpdateRecord, failure is an exception and not a false result.
bool TD1::InsertRecord(const QString& table, const QStringList& fields, const QVariantList& values,
                       bool ownTransaction, const QString& blobParam, QIODevice* blobStream)
{
    core::RequireSqlIdentifier(table);
    td1RequireLengths(fields.size(), values.size());
    QStringList cols = fields;
    if (!blobParam.isEmpty()) cols << blobParam;
    QStringList params;
    for (const QString& c : cols) params << QLatin1Char(':') + core::RequireSqlIdentifier(c);
    const QString sql = QStringLiteral(" INSERT INTO ") + table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
                        QStringLiteral(") ") + QStringLiteral(" VALUES (") + params.join(QStringLiteral(", ")) +
                        QStringLiteral(") ");
    auto q = NewWriteQuery();
    q->setSql(sql);
    for (int i = 0; i < fields.size(); ++i) SetParamValue(*q, fields[i], values[i]);
    // The parameter is in the text whenever blobParam is given, so it is bound even without a
    // stream, then with empty bytes. Reading starts at the stream's current position, and the
    // stream stays the caller's.
    if (!blobParam.isEmpty()) q->setParamBlob(blobParam, blobStream ? blobStream->readAll() : QByteArray());
    ExecStatement(*q, ownTransaction);
    return true;
}

// The text goes to the server as given; only the values travel as parameters. Names missing from
// the text are skipped by SetParamValue, but a parameter of the text that is missing from names is
// not bound here.
bool TD1::ExecSqlParams(const QString& sql, const QStringList& names, const QVariantList& values,
                        bool ownTransaction)
{
    td1RequireLengths(names.size(), values.size());
    auto q = NewWriteQuery();
    q->setSql(sql);
    for (int i = 0; i < names.size(); ++i) SetParamValue(*q, names[i], values[i]);
    ExecStatement(*q, ownTransaction);
    return true;
}

// Asks the table dictionary first and the database's own catalogue only when that has no answer.
QString TD1::RecordKeyColumn(const QString& table) const
{
    const QString key = core::TableKeyColumn(table);
    if (!key.isEmpty()) return key;
    // The dictionary gives the plans' table no role column at all; its rows are still
    // found by the table's own key.
    auto q = NewQuery();
    // Firebird pads catalogue names with spaces, hence TRIM: the result is spliced into SQL and
    // used as a parameter name. Names created without quotes are kept in upper case there, so the
    // table name has to arrive in upper case to be found.
    q->setSql(QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) AS K FROM RDB$RELATION_CONSTRAINTS C "
                             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                             "WHERE C.RDB$RELATION_NAME = :T AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"));
    q->prepare();
    q->setParam(QStringLiteral("T"), table);
    q->open();
    q->fetchAll();
    // No row means an unknown table or one without a primary key, several rows mean a compound
    // key. Neither gives one column to select a record by, so both are refused. The count is read
    // after fetchAll so that it covers all rows.
    if (q->fetchedCount() != 1)
        throw ProgramError(QStringLiteral("Помилка програми. Таблиця ") + table +
                           QStringLiteral(" не має ключового поля для вибору запису"));
    return q->field(QStringLiteral("K")).asString();
}

// The parameter bears the name of the key column, and the caller binds it under that name. With
// key K and firm column C the text is " select * from T left join FIRM on F_KEY_ID=C where K=:K".
// The left join keeps a record whose firm is not set; joinFirm has no effect for a table without a
// firm column.
QString TD1::RecordSelectSql(const QString& table, bool joinFirm) const
{
    const QString firm = core::TableFirmColumn(table);
    const QString key = RecordKeyColumn(table);
    const QString join = (joinFirm && !firm.isEmpty()) ? QStringLiteral(" left join FIRM on F_KEY_ID=") + firm : QString();
    return QStringLiteral(" select * from ") + table + join + QStringLiteral(" where ") + key + QStringLiteral("=:") + key;
}

// Without key fields there is no WHERE and the select covers the whole table.
QString TD1::BuildLookupSql(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                            const QString& resultField, bool quoteValues, const QString& expression) const
{
    td1RequireLengths(keyFields.size(), keyValues.size());
    // An expression replaces the result field in the select list, but LookupField still reads the
    // answer under resultField. The expression therefore needs a matching alias, such as "MAX(A)
    // AS RES" with resultField RES.
    const QString e = expression.isEmpty() ? resultField : expression;
    QString sql = QStringLiteral("SELECT ") + e + QStringLiteral(" FROM ") + core::RequireSqlIdentifier(table);
    if (!keyFields.isEmpty()) sql += QStringLiteral(" WHERE ") + td1WhereIn(keyFields, keyValues, quoteValues);
    return sql;
}

// Returns the value from the row the query stands on after opening, so keys that match several
// rows leave the choice to the server. No row gives an empty string, which the caller cannot tell
// from an empty field.
QString TD1::LookupField(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                         const QString& resultField, bool quoteValues, const QString& expression)
{
    db::Query& q = d->lookupQuery;
    // Closes the query on every way out, exceptions included. LookupField, SelectValue and
    // LookupFields share this one query, so none of them may run while another still reads from
    // it. The returned value is built before the destructor runs.
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{q};
    OpenQuerySql(q, BuildLookupSql(table, keyFields, keyValues, resultField, quoteValues, expression), true, {}, {},
                 0, QString(), {}, {});
    return q.isEmpty() ? QString() : q.field(resultField).asString();
}

// A missing row and a NULL field are treated alike: numeric types give 0, Bool gives false, the
// rest an empty string. A caller that must tell "no row" from zero needs another way to ask.
QVariant TD1::SelectValue(const QString& sql, const QStringList& names, const QVariantList& values,
                          const QString& resultField, QMetaType::Type wantedType)
{
    td1RequireLengths(names.size(), values.size());
    db::Query& q = d->lookupQuery;
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{q};
    ResetQuery(q);
    BindQuery(q);
    q.setSql(sql);
    q.prepare();
    for (int i = 0; i < names.size(); ++i) SetParamValue(q, names[i], values[i]);
    q.open();
    QVariant x;
    if (!q.isEmpty()) x = q.field(resultField).asVariant();
    if (!x.isNull()) {
        // A value that is present but does not convert, such as the text "abc" wanted as Int, is
        // an error and does not turn into the zero used for NULL.
        if (x.convert(QMetaType(wantedType))) return x;
        throw db::DbError(QStringLiteral("Значення поля ") + resultField + QStringLiteral(" не перетворюється до потрібного типу"),
                          {}, 0, sql);
    }
    switch (wantedType) {
    case QMetaType::Short: case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::UChar: case QMetaType::SChar:
    case QMetaType::Float: case QMetaType::Double:
    {
        // Converted so that the variant holds the wanted type, just as a value that was found
        // would.
        QVariant zero(0);
        zero.convert(QMetaType(wantedType));
        return zero;
    }
    case QMetaType::Bool:
        return QVariant(false);
    default:
        // Other types, dates among them, also end here, so for them the result holds a string and
        // not wantedType.
        return QVariant(QString());
    }
}

// Compares each key with = against a quoted literal, unlike td1WhereIn: a null key value does not
// become IS null here, and a comma list is one text.
bool TD1::LookupFields(const QString& table, const QStringList& keyFields, const QVariantList& keyValues,
                       const QStringList& resultFields, QStringList& output)
{
    td1RequireLengths(keyFields.size(), keyValues.size());
    QStringList keys;
    for (int i = 0; i < keyFields.size(); ++i)
        keys << QStringLiteral(" (") + core::RequireSqlIdentifier(keyFields[i]) + QStringLiteral(" = ") +
                    core::QuoteStr(keyValues[i].toString()) + QStringLiteral(") ");
    QString sql = QStringLiteral("SELECT ") + resultFields.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  core::RequireSqlIdentifier(table);
    if (!keys.isEmpty()) sql += QStringLiteral(" WHERE ") + keys.join(QStringLiteral(" AND "));
    db::Query& q = d->lookupQuery;
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{q};
    OpenQuerySql(q, sql, true, {}, {}, 0, QString(), {}, {});
    output.clear();
    // Output has one entry per result field in the same order, filled with empty strings when no
    // row was found. The result is true in that case as well, so it does not tell whether the
    // record exists.
    for (const QString& f : resultFields) output << (q.isEmpty() ? QString() : q.field(f).asString());
    return true;
}

// Adds up the slave documents linked to one master through TBL_SLAVE. For a master sum of 100 and
// linked sums of 30 and 25 it returns 55, or 45 with remainder set. Both selects run on d->rq1, so
// rows another caller held open there are gone afterwards.
double TD1::SumLinkedDocs(const QString& masterTable, const QString& slaveTable, const QString& slaveKeyColumn,
                          const QString& masterSumColumn, const QString& slaveSumColumn, int masterKey,
                          const QString& masterKeyColumn, const QString& slaveDeleteColumn, bool remainder)
{
    for (const QString* id : {&masterTable, &slaveTable, &slaveKeyColumn, &masterSumColumn, &slaveSumColumn,
                              &masterKeyColumn, &slaveDeleteColumn})
        core::RequireSqlIdentifier(*id);
    db::Query& q = d->rq1;
    struct Closer {
        db::Query& q;
        ~Closer() { q.close(); }
    } closer{q};
    OpenQuerySql(q, QStringLiteral("SELECT ") + masterSumColumn + QStringLiteral(" FROM ") + masterTable +
                        QStringLiteral(" WHERE ") + masterKeyColumn + QStringLiteral("=:") + masterKeyColumn,
                 true, {}, {}, 0, QString(), {QString::number(masterKey)}, {masterKeyColumn});
    // Copied out now because the next select reopens the same query.
    const double master = q.isEmpty() ? 0.0 : q.field(masterSumColumn).asFloat();
    // A link is matched by both table names as well as the master key, since the same number can
    // be a key in several tables. Slave rows whose delete column is not 0 are left out of the sum.
    const QString sql = QStringLiteral("SELECT SUM(") + slaveSumColumn + QStringLiteral(") AS RES FROM ") + slaveTable +
                        QStringLiteral(" WHERE (") + slaveKeyColumn +
                        QStringLiteral(" IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE TS.TS_MASTER_ID=:TS_MASTER_ID"
                                       " AND TS.TS_MASTER_TABLE=") + core::QuoteStr(masterTable) +
                        QStringLiteral(" AND TS.TS_SLAVE_TABLE=") + core::QuoteStr(slaveTable) +
                        QStringLiteral(")) ") + QStringLiteral(" AND (") + slaveDeleteColumn + QStringLiteral("=0) ");
    OpenQuerySql(q, sql, true, {}, {}, 0, QString(), {QString::number(masterKey)}, {QStringLiteral("TS_MASTER_ID")});
    // SUM without grouping returns one row even when nothing is linked, holding NULL. That case
    // therefore passes through asFloat, not through the isEmpty branch.
    const double res = q.isEmpty() ? 0.0 : q.field(QStringLiteral("RES")).asFloat();
    return remainder ? master - res : res;
}

// Converts typed text by the type of the dataset's field. Unreadable text does not raise an error:
// an integer becomes 0 and a date becomes today. An invalid variant means the dataset has no such
// field.
QVariant TD1::TextToFieldValue(const db::Query& dataset, const QString& fieldName, const QString& text,
                               int maxLength) const
{
    const int i = dataset.fieldIndex(fieldName);
    if (i < 0) return {};
    const db::Field f = dataset.field(i);
    switch (f.type()) {
    case db::FieldType::String: {
        // The cut comes before the replacements, which never lengthen the text, so the limit
        // holds. With a limit of 5, "abc\r\nde" is cut to "abc\r\n" and ends as the four
        // characters "abc\n".
        QString s = text.left(std::min(f.size(), maxLength));
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return s;
    }
    case db::FieldType::SmallInt: case db::FieldType::Integer: case db::FieldType::BigInt: {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        // The whole trimmed text must be an integer: "12.5" gives 0, not 12.
        return ok ? v : 0;
    }
    case db::FieldType::Float: case db::FieldType::Double: case db::FieldType::Numeric:
        return core::StrToFloatSafe(text);
    case db::FieldType::Date: case db::FieldType::DateTime: case db::FieldType::Time: {
        // A format must match the whole text, so a value with hours and minutes but no seconds
        // fails the first one and is taken by the second. A bare date gets midnight as its time.
        for (const char* fmt : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy hh:mm", "dd.MM.yyyy", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(text.trimmed(), QLatin1String(fmt));
            if (dt.isValid()) return dt;
        }
        return QDateTime(QDate::currentDate(), QTime(0, 0));
    }
    default:
        return text;
    }
}
