#pragma once
// A restore of a database over itself from its archive takes its data back to the archive's
// time. The manager that restores it leaves a notice in the restored database (rows of no
// period in INI_TBL), which every program of the database reads when its user logs in: each
// user is told once that what was entered after the archive's time is not there.
#include "platform/db/dbfwd.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {

struct RestoreNotice {
    QDateTime archived;   // when the archive was made (the backup's start); invalid when not known
    QString archive;      // the file the database was restored from
    QDateTime restored;   // when it was restored, by the engine's clock
};

// Writes the notice into a database just restored (restored: now), in place of an earlier
// restore's notice and of the users told of that one, in a write transaction of its own on the
// attachment.
void WriteRestoreNotice(db::Database& database, const RestoreNotice& notice);
// The notice of the database's last restore, if any, read in the query's transaction.
std::optional<RestoreNotice> ReadRestoreNotice(db::Query& query);
// Whether the user is to be told of the notice: not yet told, and no user made after it.
bool RestoreNoticeIsDue(db::Query& query, int userKey, const RestoreNotice& notice);
// Keeps that the user was told, by the query in the caller's write.
void MarkRestoreNoticeTold(db::Query& query, int userKey, const QString& userName);
// What the user is told.
QString RestoreNoticeText(const RestoreNotice& notice);

} // namespace core
