#include "framework/dm2/DocNumbering.h"
#include "framework/dm2/TD2.h"

#include "core/data/NumberTemplate.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <optional>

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

// A new counter gets a key of its triple's own, so that sessions creating it at once meet
// on the primary key: the second one waits until the first one's write ends and then
// finds its counter (or, after a rollback, writes its own). Keys of the program's own
// rows are negative; these lie far below the few small ones of supplied rows.
const char kDocNumCreateSql[] =
    "INSERT INTO DOC_NUM (DN_KEY_ID, DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_LAST_NUM, DN_FORMAT) "
    "VALUES (:DN_KEY_ID, :DN_MASTER_TABLE, :DN_MASTER_ID, :DN_DOC_TABLE, 1, :DN_FORMAT)";

struct DocNumTaken {
    int number = 0;
    QString format;
};

struct DocNumTriple {
    QString masterTable;
    int masterId = 0;
    QString docTable;
    QString defaultFormat;

    void bind(db::Query& q) const
    {
        q.setParam(QStringLiteral("DN_MASTER_TABLE"), masterTable);
        q.setParam(QStringLiteral("DN_MASTER_ID"), masterId);
        q.setParam(QStringLiteral("DN_DOC_TABLE"), docTable);
    }

    // The same in every process (FNV-1a of the triple).
    int ownKey() const
    {
        const QByteArray text = (masterTable + QChar(0x1F) + QString::number(masterId) + QChar(0x1F) + docTable).toUtf8();
        quint32 hash = 2166136261u;
        for (const char c : text) hash = (hash ^ quint8(c)) * 16777619u;
        return -1000000001 - int(hash % 1147483646u);
    }
};

void docNumExec(db::Query& q, const char* sql)
{
    q.close();
    q.setSql(QString::fromLatin1(sql));
    q.exec();
}

// Bumps the counter of the triple when there is one.
std::optional<DocNumTaken> docNumTakeExisting(db::Query& q, const DocNumTriple& triple)
{
    q.close();
    q.setSql(QString::fromLatin1(kDocNumTakeSql));
    triple.bind(q);
    q.exec();
    if (q.isEmpty() || q.field(QStringLiteral("DN_KEY_ID")).isNull()) return std::nullopt;
    const int key = q.field(QStringLiteral("DN_KEY_ID")).asInteger();
    DocNumTaken taken;
    taken.number = q.field(QStringLiteral("DN_LAST_NUM")).asInteger();
    taken.format = q.field(QStringLiteral("DN_FORMAT")).asString();
    q.close();
    q.setSql(QString::fromLatin1(kDocNumSyncSql));
    triple.bind(q);
    q.setParam(QStringLiteral("DN_LAST_NUM"), taken.number);
    q.setParam(QStringLiteral("DN_KEY_ID"), key);
    q.exec();
    return taken;
}

// One try inside the running write.
DocNumTaken docNumTryTake(db::Query& q, const DocNumTriple& triple)
{
    if (auto taken = docNumTakeExisting(q, triple)) return *taken;
    const DocNumTaken taken{1, triple.defaultFormat.isEmpty() ? QStringLiteral("_номер_") : triple.defaultFormat};
    const auto create = [&](int key) {
        q.close();
        q.setSql(QString::fromLatin1(kDocNumCreateSql));
        triple.bind(q);
        q.setParam(QStringLiteral("DN_KEY_ID"), key);
        q.setParam(QStringLiteral("DN_FORMAT"), taken.format);
        q.exec();
    };
    try {
        create(triple.ownKey());
    } catch (const db::DbError& e) {
        if (!e.isDuplicateKey()) throw;
        // Created by another session meanwhile; or the key is another triple's, and this
        // counter takes one of the generator's.
        if (auto existing = docNumTakeExisting(q, triple)) return *existing;
        create(0);
    }
    return taken;
}

// Another session that takes the same number at the same moment makes a try fail with a
// lock conflict as soon as its write commits, and the number is taken again. Only a
// counter held longer than the write's lock time-out gives up.
bool docNumMayRetry(const db::DbError& e, const QDeadlineTimer& deadline)
{
    return e.isLockConflict() && !deadline.hasExpired();
}

// Inside the caller's write: a failed try is undone back to a savepoint, so the caller's
// own work stays.
DocNumTaken docNumTakeInRunningWrite(TD1& session, const DocNumTriple& triple)
{
    auto q = session.NewWriteQuery();
    const QDeadlineTimer deadline(session.WriteLockTimeout() * 1000);
    for (;;) {
        docNumExec(*q, "SAVEPOINT DOC_NUM_TAKE");
        try {
            const DocNumTaken taken = docNumTryTake(*q, triple);
            docNumExec(*q, "RELEASE SAVEPOINT DOC_NUM_TAKE");
            return taken;
        } catch (const db::DbError& e) {
            if (!docNumMayRetry(e, deadline)) throw;
        }
        docNumExec(*q, "ROLLBACK TO SAVEPOINT DOC_NUM_TAKE");
    }
}

// A write of its own, committed at once. A failed try ends it, so the sessions waiting
// for what it wrote go on before the next try.
DocNumTaken docNumTakeInOwnWrite(TD1& session, const DocNumTriple& triple)
{
    const QDeadlineTimer deadline(session.WriteLockTimeout() * 1000);
    for (;;) {
        try {
            session.StartWrite();
            auto q = session.NewWriteQuery();
            const DocNumTaken taken = docNumTryTake(*q, triple);
            q.reset();
            session.CommitWrite();
            return taken;
        } catch (const db::DbError& e) {
            if (!docNumMayRetry(e, deadline)) {
                session.ReportDbWriteError(e);
                throw;
            }
        } catch (const AbortError&) {
            session.RollbackWrite();
            throw;
        } catch (const std::exception& e) {
            session.ReportUnknownError(e);
            throw;
        }
        session.RollbackWrite();
    }
}

} // namespace

QString NextDocNumber(TD1& session, const QString& masterTable, int masterId, const QString& docTable,
                      const QString& masterNumber, const QString& defaultFormat, const QDate& today)
{
    const DocNumTriple triple{masterTable, masterId, docTable, defaultFormat};
    // A caller's running write keeps the number with its own work; otherwise the counter
    // is committed at once.
    const DocNumTaken taken = session.WriteTransaction().inTransaction() ? docNumTakeInRunningWrite(session, triple)
                                                                         : docNumTakeInOwnWrite(session, triple);
    return core::DocNumberText(QString::number(taken.number), taken.format, today, masterNumber);
}

std::optional<TakenNumber> FindTakenNumber(TD1& session, const NumberScope& scope)
{
    const QString& t = scope.table;
    const QString key = core::TableKeyColumn(t), number = core::TableNumberColumn(t), date = core::TableDateColumn(t),
                  myFirm = core::TableMyFirmColumn(t), deleted = core::TableDeletedColumn(t),
                  templ = core::TableTemplateColumn(t);
    if (scope.number.trimmed().isEmpty() || key.isEmpty() || number.isEmpty() || myFirm.isEmpty()) return std::nullopt;
    QString sql = QStringLiteral("SELECT FIRST 1 ") + key + QStringLiteral(" AS TAKEN_KEY, ") + number +
                  QStringLiteral(" AS TAKEN_NUMBER, ") + (date.isEmpty() ? QStringLiteral("NULL") : date) +
                  QStringLiteral(" AS TAKEN_DATE, ") +
                  (scope.otherKindCondition.isEmpty()
                       ? QStringLiteral("0")
                       : QStringLiteral("CASE WHEN (") + scope.otherKindCondition + QStringLiteral(") THEN 1 ELSE 0 END")) +
                  QStringLiteral(" AS TAKEN_OTHER_KIND FROM ") + t + QStringLiteral(" WHERE TRIM(") + number +
                  QStringLiteral(")=:TAKEN_NUMBER AND ") + key + QStringLiteral("<>:OWN_KEY");
    if (!deleted.isEmpty()) sql += QStringLiteral(" AND COALESCE(") + deleted + QStringLiteral(", 0)=0");
    if (!templ.isEmpty()) sql += QStringLiteral(" AND COALESCE(") + templ + QStringLiteral(", 0)=0");
    // An own firm belongs to one period: its period's own firms, or those of its legal entity there.
    const QString samePeriod =
        QStringLiteral("M.M_PERIOD_ID=(SELECT P.M_PERIOD_ID FROM MY_FIRM P WHERE P.M_KEY_ID=:MY_FIRM)");
    const int jur = scope.range == NumberScope::Range::LegalEntity ? session.OwnFirmJurId(scope.myFirm) : 0;
    if (scope.range == NumberScope::Range::Period)
        sql += QStringLiteral(" AND ") + myFirm + QStringLiteral(" IN (SELECT M.M_KEY_ID FROM MY_FIRM M WHERE ") +
               samePeriod + QStringLiteral(")");
    else if (jur > 0)
        sql += QStringLiteral(" AND ") + myFirm +
               QStringLiteral(" IN (SELECT M.M_KEY_ID FROM MY_FIRM M WHERE M.M_JUR_ID=:JUR_ID AND ") + samePeriod +
               QStringLiteral(")");
    else
        sql += QStringLiteral(" AND ") + myFirm + QStringLiteral("=:MY_FIRM");
    const bool month = scope.month.isValid() && !date.isEmpty();
    if (month)
        sql += QStringLiteral(" AND ") + date + QStringLiteral(">=:MONTH_FROM AND ") + date +
               QStringLiteral("<:MONTH_TO");
    if (!scope.condition.trimmed().isEmpty()) sql += QStringLiteral(" AND (") + scope.condition + QStringLiteral(")");
    if (!date.isEmpty()) sql += QStringLiteral(" ORDER BY ") + date + QStringLiteral(", ") + key;
    auto q = session.NewQuery();
    q->setSql(sql);
    q->setParam(QStringLiteral("TAKEN_NUMBER"), scope.number.trimmed());
    q->setParam(QStringLiteral("OWN_KEY"), scope.ownKey);
    q->setParam(QStringLiteral("MY_FIRM"), scope.myFirm);
    if (jur > 0 && scope.range != NumberScope::Range::Period) q->setParam(QStringLiteral("JUR_ID"), jur);
    if (month) {
        const QDate first(scope.month.year(), scope.month.month(), 1);
        q->setParam(QStringLiteral("MONTH_FROM"), QDateTime(first, QTime(0, 0)));
        q->setParam(QStringLiteral("MONTH_TO"), QDateTime(first.addMonths(1), QTime(0, 0)));
    }
    q->open();
    if (q->isEmpty()) return std::nullopt;
    TakenNumber taken;
    taken.key = q->field(QStringLiteral("TAKEN_KEY")).asInteger();
    taken.number = q->field(QStringLiteral("TAKEN_NUMBER")).asString().trimmed();
    taken.kindCaption =
        q->field(QStringLiteral("TAKEN_OTHER_KIND")).asInteger() == 1 ? scope.otherKindCaption : scope.kindCaption;
    if (!q->field(QStringLiteral("TAKEN_DATE")).isNull()) taken.date = q->field(QStringLiteral("TAKEN_DATE")).asDate();
    q->close();
    return taken;
}

bool ConfirmTakenNumber(const NumberScope& scope, const TakenNumber& taken)
{
    QString text = QStringLiteral("Номер «") + scope.number.trimmed() + QStringLiteral("» вже має ") + taken.kindCaption +
                   QStringLiteral(" № ") + taken.number;
    if (taken.date.isValid()) text += QStringLiteral(" від ") + taken.date.toString(QStringLiteral("dd.MM.yyyy"));
    text += QLatin1Char('.');
    if (!scope.lawNote.isEmpty()) text += QStringLiteral("\r\n") + scope.lawNote;
    text += QStringLiteral("\r\nЗалишити цей номер і записати документ?");
    return core::messageDlg(text, core::MsgKind::Warning, core::mbYesNo, 0, core::mbNo) == core::mrYes;
}

} // namespace framework

void TD2::NextDocNumber(const QString& MasterTable, int MasterId, const QString& DocTable,
                        const QString& MasterNumber, const QString& DefaultFormat, QString& Number)
{
    Number = framework::NextDocNumber(*D1, MasterTable, MasterId, DocTable, MasterNumber, DefaultFormat,
                                      QDate::currentDate());
}
