#pragma once
// Firebird's own programs (firebird3.0-utils), which know nothing of ours: they check
// what our backups, restores and maintenance left behind. They run on the embedded engine
// of this process's configuration (the environment it prepared).
#include <QString>
#include <QStringList>

namespace testsupport {

struct ToolRun {
    int exitCode = -1;
    QString output;  // standard output and error together
};

// Runs one of the programs (gbak, gfix, fbstat, isql-fb) with the arguments, waiting for it.
ToolRun RunFirebirdTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// The database's rows as isql-fb prints them: every table's rows in key order (blobs as
// text), then every generator's value. Two databases with the same data give the same text.
QString DumpDatabaseText(const QString& database);

// The page size in the database header as fbstat -h reads it (0 when not found).
int HeaderPageSize(const QString& database);

// Whether the database header says it is shut down (fbstat -h "Attributes").
bool HeaderSaysShutdown(const QString& database);

} // namespace testsupport
