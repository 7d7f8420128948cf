/*
 * Typed settings are stored in a database table and found again by period, section and ident. A
 * read goes through FindValue, which leaves the read query on the matching row, and the calling
 * method then takes its own column from that row. A write goes through WriteValue, which binds an
 * UPDATE and an INSERT alike, and ExecuteWrite runs them in one transaction. The database and the
 * transaction for the wanted direction must be set first; replacing any of them discards all three
 * queries.
 */
#include "core/settings/IniIBQuery.h"
#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "core/settings/IniText.h"
#include "platform/Error.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIODevice>

// Empty text becomes "__", so a stored empty string stays distinct from a null column.
QString IniWrapText(const QString& value) { return u'_' + value + u'_'; }

QString IniUnwrapText(const QString& stored)
{
    // Drops the first and last character without looking at them: "_ab_" has size 4, so mid(1, 2)
    // gives "ab", and "__" gives empty text. Anything shorter than 2 cannot be wrapped text.
    return stored.size() < 2 ? QString() : stored.mid(1, stored.size() - 2);
}

// The database and transactions are borrowed and not deleted here. The queries are owned and are
// built on references to them, so the borrowed objects must live as long as the queries do.
struct TIniIBQuery::Private {
    db::Database* database = nullptr;
    db::Transaction* readTr = nullptr;
    db::Transaction* writeTr = nullptr;
    std::unique_ptr<db::Query> readQuery;
    std::unique_ptr<db::Query> updateQuery;
    std::unique_ptr<db::Query> insertQuery;
    // Survives a rebinding of the queries, so FindValue can set the same method up again.
    TReadMethod method = rmServer;
    bool readPrepared = false;   // the read query holds the text of the method
};

namespace {
void iniIBOpen(db::Query& query, Qt::CursorShape cursor)
{
    // Scoped to this call, so the cursor object is destroyed even when open() throws.
    core::BusyCursor busy(cursor);
    query.open();
}

QString iniIBErrorText(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const VedError*>(&e)) return v->text();
    return QString::fromUtf8(e.what());
}
} // namespace

// The names are plain defaults that a caller may replace. SetReadMethod copies them into the read
// SQL, so a name changed later needs another SetReadMethod call; WriteValue builds its SQL anew
// each time.
TIniIBQuery::TIniIBQuery(QObject* owner) : QObject(owner), d(std::make_unique<Private>())
{
    TableName = QStringLiteral("INI_TBL");
    PeriodIdFieldName = QStringLiteral("INI_PERIOD_ID");
    SectionFieldName = QStringLiteral("INI_SECTION");
    IdentFieldName = QStringLiteral("INI_NAME");
    IntegerFieldName = QStringLiteral("INI_VAL_INTEGER");
    FloatFieldName = QStringLiteral("INI_VAL_NUMERIC");
    DateTimeFieldName = QStringLiteral("INI_VAL_DDATE");
    StringFieldName = QStringLiteral("INI_VAL_STRING");
    BlobFieldName = QStringLiteral("INI_VAL_BLOB");
    UserFieldName = QStringLiteral("INI_USERNAME");
}

TIniIBQuery::~TIniIBQuery()
{
    for (auto* q : {d->readQuery.get(), d->updateQuery.get(), d->insertQuery.get()}) {
        // A query exists only if the database and its transaction were both set, so any of the
        // three may be null.
        if (!q) continue;
        // An exception leaving a destructor would end the program. The try sits inside the loop so
        // that a failure on one query still lets the next be closed.
        try {
            q->close();
            q->unprepare();
        } catch (const std::exception&) {
            // The connection may already be gone; the statement is released with the query.
        }
    }
}

db::Database* TIniIBQuery::IbDatabase() const { return d->database; }
db::Transaction* TIniIBQuery::IBReadTransaction() const { return d->readTr; }
db::Transaction* TIniIBQuery::IBWriteTransaction() const { return d->writeTr; }
TIniIBQuery::TReadMethod TIniIBQuery::ReadMethod() const { return d->method; }

void TIniIBQuery::SetIbDatabase(db::Database* database)
{
    d->database = database;
    BindQueries();
}

void TIniIBQuery::SetIBReadTransaction(db::Transaction* transaction)
{
    d->readTr = transaction;
    BindQueries();
}

void TIniIBQuery::SetIBWriteTransaction(db::Transaction* transaction)
{
    d->writeTr = transaction;
    BindQueries();
}

// Called by each connection setter, so the setters work in any order and the queries appear once
// their pair is complete. All three are rebuilt even when only one transaction changes, which also
// drops rows loaded for rmClientCash; the next FindValue loads them again.
void TIniIBQuery::BindQueries()
{
    d->readQuery.reset();
    d->updateQuery.reset();
    d->insertQuery.reset();
    d->readPrepared = false;
    if (!d->database) return;
    if (d->readTr) {
        d->readQuery = std::make_unique<db::Query>(*d->database, *d->readTr);
        // Taken from the store's object name at this moment; a later rename does not reach the
        // queries.
        d->readQuery->setObjectName(objectName() + QStringLiteral("_ReadQuery"));
    }
    if (d->writeTr) {
        d->updateQuery = std::make_unique<db::Query>(*d->database, *d->writeTr);
        d->insertQuery = std::make_unique<db::Query>(*d->database, *d->writeTr);
        d->updateQuery->setObjectName(objectName() + QStringLiteral("_WriteQuery"));
        d->insertQuery->setObjectName(objectName() + QStringLiteral("_WriteQuery"));
    }
}

void TIniIBQuery::SetReadMethod(TReadMethod method)
{
    // Stored before the check below, so the choice holds even if this call throws, and the first
    // read after the connection is set applies it.
    d->method = method;
    // Stays false until the end, so a failed open or prepare is tried again by the next FindValue.
    d->readPrepared = false;
    if (!d->readQuery) throw ProgramError(QStringLiteral("TIniIBQuery: не задані база даних і транзакція читання"));
    db::Query& q = *d->readQuery;
    const QString& p = PeriodIdFieldName;
    if (method == rmClientCash) {
        q.close();
        q.setSql(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" WHERE ") + QStringLiteral(" (") + p
                 + QStringLiteral("=:") + p + QStringLiteral(")"));
        // The period is fixed at loading time: with rmClientCash a later change of PeriodIdValue
        // needs another SetReadMethod call, while FindOnServer binds the current value at each
        // lookup.
        q.setParam(p, PeriodIdValue);
        iniIBOpen(q, BusyCursor);
    } else {
        q.close();
        q.unprepare();
        const QString& s = SectionFieldName;
        const QString& i = IdentFieldName;
        q.setSql(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" WHERE ") + QStringLiteral(" (") + p
                 + QStringLiteral("=:") + p + QStringLiteral(") AND ") + QStringLiteral(" (") + s + QStringLiteral("=:")
                 + s + QStringLiteral(") AND ") + QStringLiteral(" (") + i + QStringLiteral("=:") + i
                 + QStringLiteral(")"));
        // Prepared once here; each lookup then only binds its three values and reopens the query.
        q.prepare();
    }
    d->readPrepared = true;
}

bool TIniIBQuery::FindOnServer(const QString& section, const QString& ident)
{
    // A name the database cannot hold is in none of its rows.
    if (!db::isCp1251Representable(section) || !db::isCp1251Representable(ident)) return false;
    db::Query& q = *d->readQuery;
    q.close();
    q.setParam(PeriodIdFieldName, PeriodIdValue);
    q.setParam(SectionFieldName, section);
    q.setParam(IdentFieldName, ident);
    iniIBOpen(q, BusyCursor);
    // The query stays open on the found row, because the Read methods take their column from it
    // afterwards.
    return !q.isEmpty();
}

bool TIniIBQuery::FindInCache(const QString& section, const QString& ident)
{
    // Moves the current row of the loaded set. Writes do not touch these rows, so they show what
    // was stored when they were loaded.
    return d->readQuery->locate(QStringList{SectionFieldName, IdentFieldName}, QVariantList{section, ident});
}

bool TIniIBQuery::FindValue(const QString& section, const QString& ident)
{
    // Runs before the set-up below, so a handler can still supply the connection or change the
    // read method for this lookup.
    if (BeforeRead) BeforeRead(*this);
    // A store read before its method was chosen, or whose loaded rows were closed
    // with their transaction, sets the method up (and so loads the rows) first.
    if (!d->readPrepared || (d->method == rmClientCash && !(d->readQuery && d->readQuery->isOpen())))
        SetReadMethod(d->method);
    const bool found = d->method == rmClientCash ? FindInCache(section, ident) : FindOnServer(section, ident);
    // Runs before the caller takes its column, so a handler that moves or closes the read query
    // changes what the caller gets. It is skipped when the lookup throws.
    if (AfterRead) AfterRead(*this);
    return found;
}

bool TIniIBQuery::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    if (!FindValue(section, ident)) return defaultValue;
    // Only BoolTrue counts as true: with the default of -1, a stored 1 reads as false.
    return d->readQuery->field(IntegerFieldName).asInteger() == BoolTrue;
}

QDateTime TIniIBQuery::ReadDateTime(const QString& section, const QString& ident, const QDateTime& defaultValue)
{
    if (!FindValue(section, ident)) return defaultValue;
    return d->readQuery->field(DateTimeFieldName).asDateTime();
}

int TIniIBQuery::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    // The default stands in for a missing row, not for a null column: if the ident was last
    // written by WriteString, the row is found and the integer column is read although it is null.
    if (!FindValue(section, ident)) return defaultValue;
    return d->readQuery->field(IntegerFieldName).asInteger();
}

QString TIniIBQuery::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    if (!FindValue(section, ident)) return defaultValue;
    return IniUnwrapText(d->readQuery->field(StringFieldName).asString());
}

void TIniIBQuery::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteValue(section, ident, nullptr, IntegerFieldName, value ? BoolTrue : BoolFalse);
}

void TIniIBQuery::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value)
{
    // An invalid date is passed as an empty QVariant instead of an invalid QDateTime.
    WriteValue(section, ident, nullptr, DateTimeFieldName, value.isValid() ? QVariant(value) : QVariant());
}

void TIniIBQuery::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteValue(section, ident, nullptr, FloatFieldName, value);
}

void TIniIBQuery::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteValue(section, ident, nullptr, IntegerFieldName, value);
}

void TIniIBQuery::WriteString(const QString& section, const QString& ident, const QString& value)
{
    WriteValue(section, ident, nullptr, StringFieldName, IniWrapText(value));
}

// One row holds one typed value: the chosen column is filled and the other value columns are set
// to null, so writing text under an ident that held an integer clears the integer.
void TIniIBQuery::WriteValue(const QString& section, const QString& ident, QIODevice* stream, const QString& column,
                             const QVariant& value)
{
    if (!d->updateQuery || !d->insertQuery)
        throw ProgramError(QStringLiteral("TIniIBQuery: не задані база даних і транзакція запису"));
    const QString& t = TableName;
    const QString& p = PeriodIdFieldName;
    const QString& s = SectionFieldName;
    const QString& i = IdentFieldName;
    const QStringList values{IntegerFieldName, FloatFieldName, DateTimeFieldName, StringFieldName, BlobFieldName};
    const QString& usr = UserFieldName;

    // Each parameter bears the name of its column, here and in the UPDATE, which lets one bind
    // routine serve both statements.
    const QString insertSql = QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + p + QStringLiteral(", ") + s
                              + QStringLiteral(", ") + i + QStringLiteral(", ") + values.join(QStringLiteral(", "))
                              + QStringLiteral(", ") + usr + QStringLiteral(") ") + QStringLiteral(" VALUES (:") + p
                              + QStringLiteral(", :") + s + QStringLiteral(", :") + i + QStringLiteral(", :")
                              + values.join(QStringLiteral(", :")) + QStringLiteral(", :") + usr + QStringLiteral(")");
    QStringList sets;
    for (const QString& c : values) sets << c + QStringLiteral("=:") + c;
    sets << usr + QStringLiteral("=:") + usr;
    // Only the row of this period: the row of period 0 (the user store) is a
    // setting of its own, not a pattern over every period.
    const QString updateSql = QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                              + QStringLiteral(" WHERE ") + QStringLiteral(" (") + p + QStringLiteral("=:") + p
                              + QStringLiteral(") AND ") + QStringLiteral(" (") + s + QStringLiteral("=:") + s
                              + QStringLiteral(") AND ") + QStringLiteral(" (") + i + QStringLiteral("=:") + i
                              + QStringLiteral(")");

    QByteArray blob;
    const bool isBlob = column.compare(BlobFieldName, Qt::CaseInsensitive) == 0;
    // Read once, ahead of binding: the stream would be at its end when the second statement is
    // bound.
    if (isBlob && stream) blob = stream->readAll();

    auto bind = [&](db::Query& q, const QString& sql) {
        // The text changes only when a table or column name has changed, so repeated writes keep
        // the same statement.
        if (q.sql() != sql) q.setSql(sql);
        q.close();
        q.clearParams();
        q.setParam(usr, UserValue);
        q.setParam(s, section);
        q.setParam(i, ident);
        q.setParam(p, PeriodIdValue);
        // Nulls come first so that the chosen column can overwrite its own; the other way round
        // the value would be lost.
        for (const QString& c : values) q.setParamNull(c);
        if (isBlob) {
            // Without a stream the blob column stays null. The value argument is not used for this
            // column.
            if (stream) q.setParamBlob(column, blob);
        } else {
            q.setParam(column, value);
        }
    };
    bind(*d->updateQuery, updateSql);
    bind(*d->insertQuery, insertSql);
    ExecuteWrite();
}

void TIniIBQuery::ExecuteWrite()
{
    // Outside the try block: an exception from the handler stops the write with no rollback and no
    // message.
    if (BeforeWrite) BeforeWrite(*this);
    // Not null here, since WriteValue has checked the write queries and they exist only with a
    // write transaction.
    db::Transaction& tr = *d->writeTr;
    auto rollbackQuietly = [&tr] {
        try {
            if (tr.inTransaction()) tr.rollback();
        } catch (const std::exception&) {
            // The connection may be gone; the original error is what the user must see.
        }
    };
    try {
        // Work already pending in this transaction is committed first, so a rollback after start()
        // undoes this write alone.
        if (tr.inTransaction()) tr.commit();
        tr.start();
        // The stored row is updated in place; a value stored for the first time
        // (whatever a loaded cache still shows) gets its row inserted.
        d->updateQuery->exec();
        // No row matched the period, section and ident, so the value is new. Both statements share
        // the transaction, so the pair is committed or undone together.
        if (d->updateQuery->rowsAffected() == 0) d->insertQuery->exec();
        tr.commit();
    } catch (const AbortError&) {
        // An abort is undone and passed on without a message.
        rollbackQuietly();
        throw;
    } catch (const std::exception& e) {
        // Rolled back before the message, so the transaction is not held open while the user reads
        // it.
        rollbackQuietly();
        core::messageDlg(QStringLiteral("Помилка запису до бази даних. \r\n") + iniIBErrorText(e),
                         core::MsgKind::Error, core::mbOK);
        throw;
    }
    if (AfterWrite) AfterWrite(*this);
}

// Uses a query of its own, so the read method, the loaded rows and the current row of the read
// query stay as they are, and BeforeRead and AfterRead do not fire.
void TIniIBQuery::ReadPeriodValues(int periodKey, QStringList& list, QChar separator)
{
    if (!d->database || !d->readTr)
        throw ProgramError(QStringLiteral("TIniIBQuery: не задані база даних і транзакція читання"));
    db::Query q(*d->database, *d->readTr);
    const QString& p = PeriodIdFieldName;
    q.setSql(QStringLiteral("SELECT * FROM ") + TableName + QStringLiteral(" WHERE ") + QStringLiteral(" (") + p
             + QStringLiteral("=:") + p + QStringLiteral(")"));
    q.setParam(p, periodKey);
    iniIBOpen(q, BusyCursor);
    // Columns are resolved once ahead of the loop; a value column with a negative index is passed
    // over for all rows.
    const int identCol = q.fieldIndex(IdentFieldName);
    const int intCol = q.fieldIndex(IntegerFieldName);
    const int dateCol = q.fieldIndex(DateTimeFieldName);
    const int floatCol = q.fieldIndex(FloatFieldName);
    const int strCol = q.fieldIndex(StringFieldName);
    for (; !q.eof(); q.next()) {
        const QString name = q.field(identCol).asString() + separator;
        // An integer 5 under "Width" gives "Width=5". Booleans share this column and come out as
        // their numbers, such as -1.
        if (intCol >= 0 && !q.field(intCol).isNull()) list << name + QString::number(q.field(intCol).asInteger());
        if (dateCol >= 0 && !q.field(dateCol).isNull()) list << name + IniDateTimeText(q.field(dateCol).asDateTime());
        if (floatCol >= 0 && !q.field(floatCol).isNull()) list << name + IniFloatText(q.field(floatCol).asFloat());
        if (strCol >= 0 && !q.field(strCol).isNull()) list << name + IniUnwrapText(q.field(strCol).asString());
    }
    q.close();
}
