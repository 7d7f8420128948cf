/*
 * Keeps the notice of a restore as rows without a period in one section of INI_TBL: a row for the
 * archive, a row for the time of the restore and a row for a user already told. Writing replaces
 * the whole section in its own transaction, while reading, checking and marking run on the
 * caller's query. The calls build on each other: the notice is read first, its restore time
 * decides whether a user is due, and after the text is shown a told row ends the matter for that
 * user.
 */
#include "core/session/RestoreNotice.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QVariant>

namespace core {

namespace {
// Rows of no period: the settings of a period are every row of that period, and the user's
// settings those of period 0.
const QString kSection = QStringLiteral("Відновлення бази");
const QString kArchive = QStringLiteral("Архів");        // INI_VAL_DDATE: its time; INI_VAL_STRING: its file
const QString kRestored = QStringLiteral("Відновлено");  // INI_VAL_DDATE: when
const QString kTold = QStringLiteral("Повідомлено");     // INI_VAL_INTEGER: the user; INI_VAL_DDATE: when

// An invalid time would give empty text here, so RestoreNoticeText tests the archive's time before
// showing it.
QString shown(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy hh:mm")); }
} // namespace

// The delete and both inserts share one transaction, so a reader finds either the earlier notice
// or the new one, not a mixture. The restored member of the notice is not used: that time comes
// from the engine.
void WriteRestoreNotice(db::Database& database, const RestoreNotice& notice)
{
    db::Transaction tr(database, db::Transaction::writeParams());
    tr.start();
    try {
        db::Query q(database, tr);
        // No INI_NAME in the condition: the told rows go as well, so users told of an earlier
        // restore become due again for this one.
        q.setSql(QStringLiteral("DELETE FROM INI_TBL WHERE INI_PERIOD_ID IS NULL AND INI_SECTION = :S"));
        q.setParam(QStringLiteral("S"), kSection);
        q.exec();
        q.setSql(QStringLiteral("INSERT INTO INI_TBL (INI_SECTION, INI_NAME, INI_VAL_DDATE, INI_VAL_STRING) "
                                "VALUES (:S, :N, :T, :F)"));
        q.setParam(QStringLiteral("S"), kSection);
        q.setParam(QStringLiteral("N"), kArchive);
        // An unknown archive time is stored as null; ReadRestoreNotice then leaves it invalid, and
        // the text names the file instead.
        if (notice.archived.isValid()) q.setParam(QStringLiteral("T"), notice.archived);
        else q.setParamNull(QStringLiteral("T"));
        q.setParam(QStringLiteral("F"), notice.archive);
        q.exec();
        // By the engine's clock, as it dates the users it makes.
        q.setSql(QStringLiteral("INSERT INTO INI_TBL (INI_SECTION, INI_NAME, INI_VAL_DDATE) VALUES (:S, :N, "
                                "CURRENT_TIMESTAMP)"));
        q.setParam(QStringLiteral("S"), kSection);
        q.setParam(QStringLiteral("N"), kRestored);
        q.exec();
        q.close();
        tr.commit();
    } catch (...) {
        // After a failure the earlier notice stays as it was, and the caller still gets the
        // exception.
        if (tr.inTransaction()) tr.rollback();
        throw;
    }
}

// The rows come in no set order, so they are told apart by name. Both are needed: the archive row
// may lack its time, but without a restore time there is nothing to compare users with, and no
// notice is returned.
std::optional<RestoreNotice> ReadRestoreNotice(db::Query& query)
{
    query.setSql(QStringLiteral("SELECT INI_NAME, INI_VAL_DDATE, INI_VAL_STRING FROM INI_TBL WHERE INI_PERIOD_ID IS "
                                "NULL AND INI_SECTION = :S AND INI_NAME IN (:A, :R)"));
    query.setParam(QStringLiteral("S"), kSection);
    query.setParam(QStringLiteral("A"), kArchive);
    query.setParam(QStringLiteral("R"), kRestored);
    RestoreNotice notice;
    bool archive = false;
    for (query.open(); !query.eof(); query.next()) {
        if (query.field(0).asString() == kArchive) {
            archive = true;
            if (!query.field(1).isNull()) notice.archived = query.field(1).asDateTime();
            notice.archive = query.field(2).asString();
        } else if (!query.field(1).isNull()) {
            notice.restored = query.field(1).asDateTime();
        }
    }
    query.close();
    if (!archive || !notice.restored.isValid()) return std::nullopt;
    return notice;
}

// Two counts in one row, and the user is due when both are 0. With a restore at 10:00, a user made
// at 09:00 and not yet told gives 0 and 0, so due; one made at 10:05 gives 0 and 1, so not due. A
// user without a creation time is not counted as newer.
bool RestoreNoticeIsDue(db::Query& query, int userKey, const RestoreNotice& notice)
{
    // A user made after the restore has nothing there that it took back.
    query.setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM INI_TBL WHERE INI_PERIOD_ID IS NULL AND INI_SECTION = :S "
                                "AND INI_NAME = :N AND INI_VAL_INTEGER = :U) AS TOLD, "
                                "(SELECT COUNT(*) FROM USERS WHERE U_KEY_ID = :U AND U_CRT_DDATE > :R) AS NEWER "
                                "FROM RDB$DATABASE"));
    query.setParam(QStringLiteral("S"), kSection);
    query.setParam(QStringLiteral("N"), kTold);
    query.setParam(QStringLiteral("U"), userKey);
    query.setParam(QStringLiteral("R"), notice.restored);
    // RDB$DATABASE holds exactly one row, so the fields can be read without testing for the end.
    query.open();
    const bool due = query.field(0).asInteger() == 0 && query.field(1).asInteger() == 0;
    query.close();
    return due;
}

// Nothing is committed here: the mark lasts only if the caller's transaction does. A second call
// adds a second row, which RestoreNoticeIsDue treats like one.
void MarkRestoreNoticeTold(db::Query& query, int userKey, const QString& userName)
{
    query.setSql(QStringLiteral("INSERT INTO INI_TBL (INI_SECTION, INI_NAME, INI_VAL_INTEGER, INI_VAL_DDATE, "
                                "INI_USERNAME) VALUES (:S, :N, :U, CURRENT_TIMESTAMP, :W)"));
    query.setParam(QStringLiteral("S"), kSection);
    query.setParam(QStringLiteral("N"), kTold);
    query.setParam(QStringLiteral("U"), userKey);
    // Cutting the name does not affect the check, which goes by the user's key.
    query.setParam(QStringLiteral("W"), userName.left(100));
    query.exec();
    query.close();
}

QString RestoreNoticeText(const RestoreNotice& notice)
{
    const QString when = QStringLiteral(" (відновлено ") + shown(notice.restored) + QStringLiteral(")");
    const QString check = QStringLiteral(": перевірте документи та записи, внесені після цього, і за потреби введіть "
                                         "їх знову.");
    if (notice.archived.isValid())
        return QStringLiteral("Базу даних відновлено з архіву від ") + shown(notice.archived) + when +
               QStringLiteral(". Усе, що було внесено до бази після ") + shown(notice.archived) +
               QStringLiteral(", у ній відсутнє") + check;
    // Without the archive's time the file's name, without its folder, tells the user which archive
    // it was.
    return QStringLiteral("Базу даних відновлено з архівного файлу «") +
           QDir::toNativeSeparators(QFileInfo(notice.archive).fileName()) + QStringLiteral("»") + when +
           QStringLiteral(". Усе, що було внесено до бази після створення цього архіву, у ній відсутнє") + check;
}

} // namespace core
