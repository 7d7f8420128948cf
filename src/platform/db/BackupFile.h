#pragma once
// What a backup file of the engine (gbak's format, made by a backup through the services or by
// gbak itself) says of itself.
#include <QDateTime>
#include <QString>

namespace db {

// The time the backup was started, as the engine that made it wrote it into the file's header
// (the local time of its computer, to the second): what the database holds is what it held
// then. Invalid when the file is no backup of the engine's or its header names no time.
QDateTime backupStartTime(const QString& file);

} // namespace db
