#include "framework/dm2/DocNumbering.h"
#include "framework/dm2/TD2.h"

#include "core/data/NumberTemplate.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDate>

namespace framework {

namespace {

// The counter is bumped in the database and read back from the same statement: a
// read-then-write would let a second session, or a second call in the same write
// transaction (whose read transaction does not see the uncommitted counter), hand out
// the same number again. The first row of the triple gives the number.
const char kDocNumTakeSql[] =
    "UPDATE DOC_NUM SET DN_LAST_NUM = COALESCE(DN_LAST_NUM, 0) + 1 "
    "WHERE DN_KEY_ID = (SELECT FIRST 1 DN_KEY_ID FROM DOC_NUM "
    "WHERE (DN_MASTER_TABLE=:DN_MASTER_TABLE and DN_MASTER_ID=:DN_MASTER_ID and DN_DOC_TABLE=:DN_DOC_TABLE) "
    "ORDER BY DN_DOC_TABLE, DN_KEY_ID) "
    "RETURNING DN_KEY_ID, DN_LAST_NUM, DN_FORMAT";

// The other rows of the triple follow the counter.
const char kDocNumSyncSql[] =
    "UPDATE DOC_NUM SET DN_LAST_NUM=:DN_LAST_NUM "
    "WHERE (DN_MASTER_TABLE=:DN_MASTER_TABLE and DN_MASTER_ID=:DN_MASTER_ID and DN_DOC_TABLE=:DN_DOC_TABLE) "
    "and DN_KEY_ID<>:DN_KEY_ID";

const char kDocNumCreateSql[] =
    "INSERT INTO DOC_NUM (DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT) "
    "VALUES (:DN_MASTER_TABLE, :DN_MASTER_ID, :DN_DOC_TABLE, 1, :DN_FORMAT) RETURNING DN_KEY_ID";

const char kDocNumOtherSql[] =
    "SELECT FIRST 1 DN_KEY_ID FROM DOC_NUM "
    "WHERE (DN_MASTER_TABLE=:DN_MASTER_TABLE and DN_MASTER_ID=:DN_MASTER_ID and DN_DOC_TABLE=:DN_DOC_TABLE) "
    "and DN_KEY_ID<>:DN_KEY_ID";

struct DocNumTaken {
    int number = 0;
    QString format;
};

void docNumBindTriple(db::Query& q, const QString& masterTable, int masterId, const QString& docTable)
{
    q.setParam(QStringLiteral("DN_MASTER_TABLE"), masterTable);
    q.setParam(QStringLiteral("DN_MASTER_ID"), masterId);
    q.setParam(QStringLiteral("DN_DOC_TABLE"), docTable);
}

// Runs inside the session's write transaction.
DocNumTaken docNumTake(TD1& session, const QString& masterTable, int masterId, const QString& docTable,
                       const QString& defaultFormat)
{
    DocNumTaken taken;
    auto q = session.NewWriteQuery();
    q->setSql(QString::fromLatin1(kDocNumTakeSql));
    docNumBindTriple(*q, masterTable, masterId, docTable);
    q->exec();
    const bool found = !q->isEmpty() && !q->field(QStringLiteral("DN_KEY_ID")).isNull();
    if (!found) {
        taken.number = 1;
        taken.format = defaultFormat.isEmpty() ? QStringLiteral("_номер_") : defaultFormat;
        q->close();
        q->setSql(QString::fromLatin1(kDocNumCreateSql));
        docNumBindTriple(*q, masterTable, masterId, docTable);
        q->setParam(QStringLiteral("DN_FORMAT"), taken.format);
        q->exec();
        const int mine = q->field(QStringLiteral("DN_KEY_ID")).asInteger();
        // Another session may have created the same counter since the take above: reading
        // its row waits for that session's write, so the counter it holds wins and ours goes.
        q->close();
        q->setSql(QString::fromLatin1(kDocNumOtherSql));
        docNumBindTriple(*q, masterTable, masterId, docTable);
        q->setParam(QStringLiteral("DN_KEY_ID"), mine);
        q->open();
        const bool other = !q->isEmpty();
        q->close();
        if (!other) return taken;
        q->setSql(QStringLiteral("DELETE FROM DOC_NUM WHERE DN_KEY_ID=:DN_KEY_ID"));
        q->setParam(QStringLiteral("DN_KEY_ID"), mine);
        q->exec();
        return docNumTake(session, masterTable, masterId, docTable, defaultFormat);
    }
    const int key = q->field(QStringLiteral("DN_KEY_ID")).asInteger();
    taken.number = q->field(QStringLiteral("DN_LAST_NUM")).asInteger();
    taken.format = q->field(QStringLiteral("DN_FORMAT")).asString();
    q->close();
    q->setSql(QString::fromLatin1(kDocNumSyncSql));
    docNumBindTriple(*q, masterTable, masterId, docTable);
    q->setParam(QStringLiteral("DN_LAST_NUM"), taken.number);
    q->setParam(QStringLiteral("DN_KEY_ID"), key);
    q->exec();
    return taken;
}

} // namespace

QString NextDocNumber(TD1& session, const QString& masterTable, int masterId, const QString& docTable,
                      const QString& masterNumber, const QString& defaultFormat, const QDate& today)
{
    DocNumTaken taken;
    const auto take = [&] { taken = docNumTake(session, masterTable, masterId, docTable, defaultFormat); };
    // A caller's running write keeps the number with its own work; otherwise the counter
    // is committed at once.
    if (session.WriteTransaction().inTransaction()) take();
    else session.RunWrite(take);
    return core::DocNumberText(QString::number(taken.number), taken.format, today, masterNumber);
}

} // namespace framework

void TD2::NextDocNumber(const QString& MasterTable, int MasterId, const QString& DocTable,
                        const QString& MasterNumber, const QString& DefaultFormat, QString& Number)
{
    Number = framework::NextDocNumber(*D1, MasterTable, MasterId, DocTable, MasterNumber, DefaultFormat,
                                      QDate::currentDate());
}
