#pragma once
// The database manager's creation of new databases from the scripts beside the
// program, and its list of databases ("db.xml").
#include <QString>
#include <QStringList>

namespace core { class ProgressSink; }
namespace db { class Database; }

namespace exchange {

struct ManagedDatabase {
    QString name;    // display name
    QString path;    // database file (or alias)
    QString alias;   // "DIR_URIV5", "DIR_URIV5_DEMO", …
};

// The scripts of a new main database and of the demonstration database, in order.
QStringList MainDatabaseScripts();
QStringList DemoDatabaseScripts();

// The script's name as recorded in DB_VER: the file name up to its extension.
QString ScriptName(const QString& scriptFile);

// Creates an embedded database at file and runs the scripts, recording each in
// DB_VER, then installs the default templates (UpdateTemplates). An existing file is left alone (true). On a failed script the new file is
// removed and false returned with the reasons in errorText. Progress: a stage for the
// new file, then one per script with a step per statement.
bool CreateDatabase(const QString& file, const QStringList& scripts, QString* errorText = nullptr,
                    core::ProgressSink* progress = nullptr);

// The DB_VER row that marks the default templates as installed.
QString TemplatesVersionName();
// Installs the default templates from folder into the attached database unless its DB_VER
// row says they are there, then writes that row. True when it installed them; a failure
// is told in errors and leaves the database as it was. Progress: "Створення шаблонів".
bool UpdateTemplates(db::Database& database, const QString& folder, QStringList* errors = nullptr,
                     core::ProgressSink* progress = nullptr);

// The folder proposed for the databases: the user's documents + "dir_uriv5/database/".
QString DefaultDatabaseFolder();

// Creates the main database (and the demonstration one when its script exists) in
// folder and writes them to the database list. False with errorText on failure.
bool CreateInitialDatabases(const QString& folder, QString* errorText = nullptr,
                            core::ProgressSink* progress = nullptr);

// The database list "db.xml" in the folder of the profile file.
QString DatabaseListFile();
QList<ManagedDatabase> LoadDatabaseList();
void SaveDatabaseList(const QList<ManagedDatabase>& databases);

// Registers the manager's modes with the core (until the manager window exists:
// mode 2 creates the initial databases without asking, mode 3 checks they are there).
void RegisterDatabaseManager();

} // namespace exchange
