/*
 * Builds the application's Firebird databases from SQL scripts and keeps the XML list of known
 * databases. CreateInitialDatabases drives the first setup: it has CreateDatabase make the main
 * file and, when its script is present, the demonstration file, then passes the results to
 * SaveDatabaseList. CreateDatabase runs the scripts in order and finishes with UpdateTemplates.
 * Both record finished work as named rows in DB_VER, which is how a later call knows what to skip.
 * Errors are gathered as text for the caller, and progress goes to an optional sink.
 */
#include "exchange/manager/InitialDatabases.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "core/startup/Progress.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace exchange {

QStringList MainDatabaseScripts()
{
    const QString sql = core::programFolder() + QStringLiteral("sql/");
    return {sql + QStringLiteral("ved.sql"), sql + QStringLiteral("ved_bank.sql"), sql + QStringLiteral("ved_ini.sql")};
}

// Differs from the main list in the last script only. That script must stay last, because
// CreateInitialDatabases tests last() to decide whether a demonstration database can be made.
QStringList DemoDatabaseScripts()
{
    const QString sql = core::programFolder() + QStringLiteral("sql/");
    return {sql + QStringLiteral("ved.sql"), sql + QStringLiteral("ved_bank.sql"), sql + QStringLiteral("ved_demo.sql")};
}

// Gives the key under which a script is recorded in DB_VER: "sql/ved_bank.sql" becomes "ved_bank".
// A name without a suffix is returned whole. Renaming a script file therefore also changes its
// key.
QString ScriptName(const QString& scriptFile)
{
    const QString name = QFileInfo(scriptFile).fileName();
    const QString suffix = QFileInfo(scriptFile).suffix();
    if (suffix.isEmpty()) return name;
    const int at = name.indexOf(QLatin1Char('.') + suffix);
    return at < 0 ? name : name.left(at);
}

namespace {
bool managerHasVersionRow(db::Database& database, const QString& name)
{
    db::Transaction tr(database, db::Transaction::readParams());
    db::Query q(database, tr);
    // Asks the system catalogue first, since selecting from a table that does not exist would
    // raise an error. The name is in capitals because Firebird stores unquoted identifiers that
    // way.
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DB_VER'"));
    q.open();
    if (q.field(0).asInteger() == 0) return false;
    q.setSql(QStringLiteral("SELECT DB_DDATE FROM DB_VER WHERE DB_VERSION = :DB_VERSION"));
    q.setParam(QStringLiteral("DB_VERSION"), name);
    q.open();
    // A row without a valid date counts as not applied.
    const bool found = !q.isEmpty() && q.field(0).asDateTime().isValid();
    tr.commit();
    return found;
}

// Does not look for an existing row; callers ask managerHasVersionRow first. The row is committed
// in its own transaction, apart from the work it records.
void managerInsertVersionRow(db::Database& database, const QString& name)
{
    db::Transaction tr(database, db::Transaction::writeParams());
    db::Query q(database, tr);
    q.setSql(QStringLiteral(" INSERT INTO DB_VER (DB_VERSION, DB_DDATE)  VALUES (:DB_VERSION, :DB_DDATE) "));
    q.setParam(QStringLiteral("DB_VERSION"), name);
    q.setParam(QStringLiteral("DB_DDATE"), QDateTime::currentDateTime());
    q.exec();
    tr.commit();
}
} // namespace

// Returns true when the file already exists, leaving errorText untouched and running neither
// scripts nor templates. Otherwise true means that every script was applied or already recorded;
// errorText may still hold a template error then.
bool CreateDatabase(const QString& file, const QStringList& scripts, QString* errorText,
                    core::ProgressSink* progress)
{
    if (QFileInfo::exists(file)) return true;  // an existing database is never overwritten
    // Stands in when the caller gave no sink, so the steps below need no null checks.
    core::ProgressSink silent;
    core::ProgressSink& told = progress ? *progress : silent;
    QStringList errors;
    bool failed = false;
    {
        db::Database database;
        db::ConnectParams p;
        p.database = file;
        told.begin(QStringLiteral("Створення нової бази"), 1);
        try {
            QDir().mkpath(QFileInfo(file).absolutePath());
            database.create(p);
        } catch (const db::DbError& e) {
            if (errorText) *errorText = e.text();
            return false;
        }
        told.step(1);
        // A failed script does not stop the loop: the later ones still run, so errorText collects
        // the errors of them all before the file is removed.
        for (const QString& script : scripts) {
            const QString name = ScriptName(script);
            try {
                // If the check itself fails, the script is treated as not yet applied and is run.
                if (managerHasVersionRow(database, name)) continue;
            } catch (const db::DbError&) {
            }
            if (!QFileInfo::exists(script)) {
                errors << QStringLiteral("Не знайдено скрипт ") + script;
                failed = true;
                continue;
            }
            db::ScriptRunner runner(database);
            const QString stage = QStringLiteral("Виконання скрипта '%1'").arg(name);
            // The callback holds references to told and stage, which is enough because runFile is
            // called within the same pass of the loop. The begun flag lives in the lambda, so each
            // script opens its stage once, at its first report.
            runner.setProgress([&told, &stage, begun = false](int done, int total) mutable {
                if (!begun) told.begin(stage, total);  // the total is known once the script is split
                begun = true;
                told.step(done);
            });
            const auto scriptErrors = runner.runFile(script, true);
            if (!scriptErrors.isEmpty()) {
                // Message and statement go through one two-argument arg call, so a "%3" inside the
                // message is not taken for a placeholder. Statements are cut to 300 characters.
                for (const auto& e : scriptErrors)
                    errors << QStringLiteral("Рядок %1. %2\n%3").arg(e.line).arg(e.message, e.statement.left(300));
                errors << QStringLiteral("Помилка при виконанні скрипта '%1'. Див. вище").arg(name);
                failed = true;
                continue;
            }
            // The row is written only after a run without errors. Failing to write it also
            // condemns the new database.
            try {
                managerInsertVersionRow(database, name);
            } catch (const db::DbError& e) {
                errors << e.text();
                failed = true;
            }
        }
        // The default templates come once, after the scripts made the tables.
        if (!failed) {
            // A template failure is reported but does not set failed, so the database is kept and
            // UpdateTemplates can be called on it again.
            try {
                UpdateTemplates(database, core::DefaultTemplatesFolder(), &errors, &told);
            } catch (const db::DbError& e) {
                errors << e.text();
            }
        }
        // The connection is closed, and its object destroyed at the end of this block, before the
        // file may be removed below.
        database.close();
    }
    if (errorText) *errorText = errors.join(QLatin1Char('\n'));
    if (failed) {
        // A half-built database must not be taken for a good one.
        QFile::remove(file);
        return false;
    }
    return true;
}

// Shares DB_VER with the script names, so it must differ from them. A changed value makes
// UpdateTemplates install the templates again in databases that hold only the old one.
QString TemplatesVersionName() { return QStringLiteral("shablon_015"); }

// True means the templates were installed by this call. False covers both "already there" and a
// failed installation; only the latter appends to errors. Database errors from the version row
// checks are thrown to the caller.
bool UpdateTemplates(db::Database& database, const QString& folder, QStringList* errors, core::ProgressSink* progress)
{
    if (managerHasVersionRow(database, TemplatesVersionName())) return false;
    core::ProgressSink silent;
    core::ProgressSink& told = progress ? *progress : silent;
    told.begin(QStringLiteral("Створення шаблонів"), 3);
    told.step(1);
    QString error;
    if (!core::InstallDefaultTemplateRows(database, folder, &error)) {
        // The rows stay as they were; the next run tries again.
        if (errors) *errors << QStringLiteral("Шаблони за умовчанням не створено: ") + error;
        told.step(3);
        return false;
    }
    told.step(2);
    managerInsertVersionRow(database, TemplatesVersionName());
    told.step(3);
    return true;
}

// Falls back to the home folder when the system reports no documents folder. The path ends in a
// slash and is not created here.
QString DefaultDatabaseFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs + QStringLiteral("/dir_uriv5/database/");
}

QString DatabaseListFile() { return core::ProfileFolder() + QStringLiteral("db.xml"); }

namespace {
// Used only when a new list is started; an existing file brings its own fields.
QList<data::FieldDef> managerListFields()
{
    using data::FieldKind;
    return {{QStringLiteral("Key"), FieldKind::AutoInc, 0, QStringLiteral("Ключ"), true},
            {QStringLiteral("Name"), FieldKind::String, 255, QStringLiteral("Назва")},
            {QStringLiteral("Path"), FieldKind::String, 255, QStringLiteral("Розміщення")},
            {QStringLiteral("AliasFB"), FieldKind::String, 255, QStringLiteral("Псевдонім")},
            {QStringLiteral("Created"), FieldKind::DateTime, 0, QStringLiteral("Створено")},
            {QStringLiteral("Changed"), FieldKind::DateTime, 0, QStringLiteral("Змінено")},
            {QStringLiteral("LastCheck"), FieldKind::DateTime, 0, QStringLiteral("Перевірено")},
            {QStringLiteral("LastBackup"), FieldKind::DateTime, 0, QStringLiteral("Архівовано")},
            {QStringLiteral("Ini"), FieldKind::Memo}};
}
} // namespace

// No list file gives an empty list. A file without the AliasFB field is accepted, with empty
// aliases.
QList<ManagedDatabase> LoadDatabaseList()
{
    QList<ManagedDatabase> out;
    if (!QFileInfo::exists(DatabaseListFile())) return out;
    data::MemDataSet ds;
    ds.loadFromFile(DatabaseListFile());
    for (ds.first(); !ds.eof(); ds.next())
        out.push_back({ds.asString(QStringLiteral("Name")), ds.asString(QStringLiteral("Path")),
                       ds.hasField(QStringLiteral("AliasFB")) ? ds.asString(QStringLiteral("AliasFB")) : QString()});
    return out;
}

void SaveDatabaseList(const QList<ManagedDatabase>& databases)
{
    data::MemDataSet ds;
    if (QFileInfo::exists(DatabaseListFile())) ds.loadFromFile(DatabaseListFile());
    else {
        ds.setFieldDefs(managerListFields());
        ds.createDataSet();
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (const ManagedDatabase& m : databases) {
        // Path identifies a database: one already listed keeps its name, alias and dates, and a
        // path repeated in the argument is added once.
        if (ds.locate(QStringLiteral("Path"), m.path)) continue;
        ds.append();
        ds.setValue(QStringLiteral("Name"), m.name);
        ds.setValue(QStringLiteral("Path"), m.path);
        ds.setValue(QStringLiteral("AliasFB"), m.alias);
        ds.setValue(QStringLiteral("Created"), now);
        ds.setValue(QStringLiteral("Changed"), now);
        ds.post();
    }
    ds.mergeChangeLog();
    QDir().mkpath(core::ProfileFolder());
    ds.saveToFile(DatabaseListFile());
}

bool CreateInitialDatabases(const QString& folder, QString* errorText, core::ProgressSink* progress)
{
    QString dir = folder;
    // File names are appended directly, so "/data" must become "/data/" to give "/data/VED.gdb".
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    if (!QDir().mkpath(dir)) {
        if (errorText) *errorText = QStringLiteral("Неможливо створити каталог бази даних.");
        return false;
    }
    QList<ManagedDatabase> created;
    const ManagedDatabase mainDb{QStringLiteral("Основна база"), dir + QStringLiteral("VED.gdb"), QStringLiteral("DIR_URIV5")};
    // Without the main database nothing is listed. One that already existed passes as success and
    // is still offered to the list.
    if (!CreateDatabase(mainDb.path, MainDatabaseScripts(), errorText, progress)) return false;
    created << mainDb;
    // The demonstration database needs its own rows; without them there is none to make.
    if (QFileInfo::exists(DemoDatabaseScripts().last())) {
        const ManagedDatabase demo{QStringLiteral("Демонстраційна база"), dir + QStringLiteral("VED_DEMO.gdb"),
                                   QStringLiteral("DIR_URIV5_DEMO")};
        // The demonstration database is optional: if it fails, it is left out of the list and the
        // result stays true, though errorText then carries its errors.
        if (CreateDatabase(demo.path, DemoDatabaseScripts(), errorText, progress)) created << demo;
    }
    SaveDatabaseList(created);
    return true;
}

} // namespace exchange
