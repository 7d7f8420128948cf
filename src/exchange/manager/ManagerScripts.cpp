// Databases made from the scripts beside the program, brought up to date with the
// upgrade scripts of "upd" and the default templates; DB_VER records each script once.
#include "core/session/AttachAhead.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/Messages.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "platform/Error.h"
#include "platform/StartupTrace.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace exchange {

QStringList MainDatabaseScripts()
{
    const QString sql = core::programFolder() + QStringLiteral("sql/");
    return {sql + QStringLiteral("ved.sql"), sql + QStringLiteral("ved_bank.sql"), sql + QStringLiteral("ved_ini.sql")};
}

QStringList DemoDatabaseScripts()
{
    const QString sql = core::programFolder() + QStringLiteral("sql/");
    return {sql + QStringLiteral("ved.sql"), sql + QStringLiteral("ved_bank.sql"), sql + QStringLiteral("ved_demo.sql")};
}

QString TemplatesVersionName() { return QStringLiteral("shablon_015"); }

namespace {
bool scriptIsUpgradeFile(const QString& fileName) { return fileName.endsWith(QStringLiteral(".sql"), Qt::CaseInsensitive); }
} // namespace

QStringList ListUpgradeScripts(const QString& folder)
{
    QStringList relative;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Only a name that ends in ".sql": "notes.sql.txt" or "x.sqlbak" are no scripts.
        if (scriptIsUpgradeFile(it.fileName())) relative << root.relativeFilePath(file);
    }
    std::sort(relative.begin(), relative.end());
    QStringList out;
    for (const QString& r : relative) out << root.filePath(r);
    return out;
}

QString ScriptName(const QString& scriptFile, const QString& upgradeFolder)
{
    if (!upgradeFolder.isEmpty()) {
        // By its path under the folder: "a/2.sql" and "c/2.sql" are two scripts.
        QString relative = QDir(upgradeFolder).relativeFilePath(scriptFile);
        if (scriptIsUpgradeFile(relative)) relative.chop(4);
        return relative;
    }
    const QString name = QFileInfo(scriptFile).fileName();
    const QString suffix = QFileInfo(scriptFile).suffix();
    if (suffix.isEmpty()) return name;
    const int at = name.indexOf(QLatin1Char('.') + suffix);
    return at < 0 ? name : name.left(at);
}

namespace {
db::ConnectParams scriptConnectParams(const QString& database, const QString& login, const QString& password)
{
    db::ConnectParams p;
    p.database = database;
    p.user = login.isEmpty() ? QStringLiteral("SYSDBA") : login;
    p.password = password;
    return p;
}

bool scriptHasVersionTable(db::Database& database, db::Transaction& tr)
{
    db::Query q(database, tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'DB_VER'"));
    q.open();
    return q.field(0).asInteger() > 0;
}

// The names of DB_VER whose time of application is set.
QSet<QString> scriptAppliedNames(db::Database& database)
{
    QSet<QString> names;
    db::Transaction tr(database, db::Transaction::readParams());
    if (scriptHasVersionTable(database, tr)) {
        db::Query q(database, tr);
        q.setSql(QStringLiteral("SELECT DB_VERSION, DB_DDATE FROM DB_VER"));
        q.open();
        for (; !q.eof(); q.next())
            if (!q.field(1).isNull() && q.field(1).asDateTime().isValid()) names.insert(q.field(0).asString().trimmed());
    }
    tr.commit();
    return names;
}

bool scriptHasVersionRow(db::Database& database, const QString& name)
{
    db::Transaction tr(database, db::Transaction::readParams());
    if (!scriptHasVersionTable(database, tr)) return false;
    db::Query q(database, tr);
    q.setSql(QStringLiteral("SELECT DB_DDATE FROM DB_VER WHERE DB_VERSION = :DB_VERSION"));
    q.setParam(QStringLiteral("DB_VERSION"), name);
    q.open();
    const bool found = !q.isEmpty() && !q.field(0).isNull() && q.field(0).asDateTime().isValid();
    tr.commit();
    return found;
}

void scriptInsertVersionRow(db::Database& database, const QString& name, const QDateTime& at)
{
    db::Transaction tr(database, db::Transaction::writeParams());
    db::Query q(database, tr);
    q.setSql(QStringLiteral(" INSERT INTO DB_VER (DB_VERSION, DB_DDATE)  VALUES (:DB_VERSION, :DB_DDATE) "));
    q.setParam(QStringLiteral("DB_VERSION"), name);
    q.setParam(QStringLiteral("DB_DDATE"), at);  // a typed timestamp, never locale text
    q.exec();
    tr.commit();
}

// A firm that a creation script writes (the demonstration one) has no templates of its
// own, while every document is saved with one of its firm's: it gets a copy of the default
// set of its tax rates, as the own-firm wizard gives a new firm.
void scriptGiveFirmsTheirTemplates(db::Database& database)
{
    db::Transaction tr(database, db::Transaction::writeParams());
    db::Query firms(database, tr);
    firms.setSql(QStringLiteral("SELECT M.M_KEY_ID, M.M_SHABLON_DEF_NAME, M.M_VAT_VAL, M.M_NR_VAL FROM MY_FIRM M "
                                "WHERE NOT EXISTS (SELECT 1 FROM SHABLON S WHERE S.SH_MF_ID = M.M_KEY_ID AND "
                                "S.SH_IS_DEF = 0)"));
    firms.open();
    QList<QPair<int, QString>> wanted;
    for (; !firms.eof(); firms.next()) {
        QString code = firms.field(1).asString().trimmed();
        if (code.isEmpty()) code = TD1::TemplateSetCode(firms.field(2).asFloat(), firms.field(3).asFloat());
        if (!code.isEmpty()) wanted.append({firms.field(0).asInteger(), code});
    }
    firms.close();
    db::Query write(database, tr);
    for (const auto& [firm, code] : wanted) {
        write.setSql(QStringLiteral(
            "INSERT INTO SHABLON (SH_MF_ID, SH_PERIOD_ID, SH_IS_DEF, SH_IS_DELETED, SH_DEF_CODE, SH_DEF_NAME, "
            "SH_FILENAME, SH_KIND, SH_NAME, SH_USERNAME, SH_FILE) SELECT CAST(:FIRM AS INTEGER), 0, 0, 0, SH_DEF_CODE, "
            "SH_DEF_NAME, SH_FILENAME, SH_KIND, SH_NAME, SH_USERNAME, SH_FILE FROM SHABLON WHERE SH_IS_DEF = -1 AND "
            "SH_IS_DELETED = 0 AND SH_DEF_NAME = :CODE"));
        write.setParam(QStringLiteral("FIRM"), firm);
        write.setParam(QStringLiteral("CODE"), code);
        write.exec();
        write.close();
        write.setSql(QStringLiteral("UPDATE MY_FIRM SET M_SHABLON_DEF_NAME = :CODE WHERE M_KEY_ID = :FIRM AND "
                                    "COALESCE(M_SHABLON_DEF_NAME, '') = ''"));
        write.setParam(QStringLiteral("FIRM"), firm);
        write.setParam(QStringLiteral("CODE"), code);
        write.exec();
        write.close();
    }
    tr.commit();
}

QString scriptErrorDescription(const db::ScriptError& e)
{
    return QStringLiteral("Рядок ") + QString::number(e.line) + QStringLiteral(". ") + e.statement;
}
} // namespace

namespace {
// A database is made under this name beside its own and takes its name only once whole: a
// run killed halfway leaves no file that a later start would take for a finished database.
QString scriptMakingFile(const QString& file)
{
    const QFileInfo info(file);
    return info.absolutePath() + QStringLiteral("/") + info.fileName() + QStringLiteral(".part");
}

// The folder's entry of a renamed file on the disk as well, not in the system's cache only.
void scriptSyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

bool DatabaseManager::CreateDatabase(const QString& host, const QString& port, const QStringList& scripts,
                                     const QString& file, const QString& password, const QString& login)
{
    if (QFileInfo::exists(file)) {
        AddLog(QStringLiteral("Створення"), QStringLiteral("Файл бази даних існує, пропуск."));
        return true;
    }
    const QStringList list = scripts.isEmpty() ? MainDatabaseScripts() : scripts;
    const QString making = scriptMakingFile(file);
    // One making of a file at a time: another manager (or a second window of this one)
    // making the same database holds this lock, and its unfinished file is its own.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QLockFile lock(making + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // a lock of a dead process is stale; a running making is never
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            throw VedError(QStringLiteral("Базу даних ") + managerQuoted(file) +
                           QStringLiteral(" зараз створює інший менеджер баз. Дочекайтеся, поки він закінчить."));
        throw VedError(QStringLiteral("Неможливо створити файл блокування ") + managerQuoted(making + QStringLiteral(".lock")));
    }
    // The other making may have finished while this one waited for its turn.
    if (QFileInfo::exists(file)) {
        AddLog(QStringLiteral("Створення"), QStringLiteral("Файл бази даних існує, пропуск."));
        return true;
    }
    d->scriptError = false;
    bool ok = true;
    ProgressStart(6, QStringLiteral("Створення нової бази"));
    try {
        ProgressStep(1);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // What an earlier run killed halfway left is no database: it goes before a new try.
        if (QFileInfo::exists(making) && !QFile::remove(making))
            throw VedError(QStringLiteral("Неможливо видалити незавершений файл бази даних ") + managerQuoted(making));
        RunWork([&](ManagerWorkLink& link) {
            db::Database database;
            // Built without forced writes: a commit of every script statement waits for no
            // disk. They are switched on once the database is whole, before anyone uses it.
            database.create(scriptConnectParams(making, login, password), 8192, false);
            database.close();
            link.step(5);
        });
        AddLog(QStringLiteral("База"), QStringLiteral("Створена база ") + managerQuoted(file));
        Q_EMIT titleChanged(QStringLiteral("Оновлення бази ..."));
        for (const QString& script : list) {
            if (!RunScript(host, port, script, making, password, login)) {
                ok = false;
                break;  // the file goes: the rest of the list has nothing to build on
            }
        }
        if (ok) {
            RunUpdateScripts(host, port, making, password, login);
            UpdateTemplates(host, port, core::DefaultTemplatesFolder(), password, login, making);
            const db::ConnectParams params = scriptConnectParams(ConnectionString(host, port, making), login, password);
            RunWork([&](ManagerWorkLink&) {
                db::Database connection;
                connection.setParams(params);
                connection.open();
                scriptGiveFirmsTheirTemplates(connection);
            });
            RunWork([&](ManagerWorkLink&) { db::Database::setForcedWrites(params, true); });
            // Only now the database takes its name; the rename never replaces a file.
            if (!QFile::rename(making, file))
                throw VedError(QStringLiteral("Неможливо перейменувати файл бази даних ") + managerQuoted(making) +
                               QStringLiteral(" на ") + managerQuoted(file));
            scriptSyncFolder(QFileInfo(file).absolutePath());
        }
    } catch (...) {
        ProgressStop();
        // A half-made database must not be taken for a good one.
        QFile::remove(making);
        throw;
    }
    ProgressStop();
    if (!ok) {
        QFile::remove(making);
        return false;
    }
    TD1::GrantFileAccess(file);
    return true;
}

bool DatabaseManager::RunScript(const QString& host, const QString& port, const QString& script, const QString& file,
                                const QString& password, const QString& login)
{
    const QString upgradeRoot = QDir::cleanPath(QFileInfo(UpgradeScriptsFolder()).absoluteFilePath()) + QLatin1Char('/');
    const QString upgrade =
        QDir::cleanPath(QFileInfo(script).absoluteFilePath()).startsWith(upgradeRoot) ? upgradeRoot : QString();
    const QString name = ScriptName(script, upgrade);
    const QString database = ConnectionString(host, port, file);
    const db::ConnectParams params = scriptConnectParams(database, login, password);
    d->scriptError = false;

    // Already applied: nothing runs.
    bool applied = false;
    RunWork([&](ManagerWorkLink&) {
        db::Database connection;
        connection.setParams(params);
        connection.open();
        applied = scriptHasVersionRow(connection, name);
    });
    if (applied) return true;

    QFile f(script);
    if (!f.open(QIODevice::ReadOnly)) {
        d->scriptError = true;
        AddLog(QStringLiteral("База"), QStringLiteral("Не знайдено скрипт ") + managerQuoted(script));
        return false;
    }
    const QString text = QString::fromUtf8(f.readAll());

    // Parsing first: a script that does not parse runs nothing.
    ProgressStart(2147483647, QStringLiteral("Первірка скрипта ") + managerQuoted(name));
    QList<db::ScriptError> parseErrors;
    const QList<db::ScriptStatement> statements = db::ScriptRunner::split(text, &parseErrors);
    ProgressSetPosition(statements.size());
    ProgressStop();
    if (!parseErrors.isEmpty()) {
        d->scriptError = true;
        for (const db::ScriptError& e : parseErrors) AddLog(e.message, scriptErrorDescription(e));
        AddLog(QStringLiteral("База"), QStringLiteral("Помилка у скрипті ") + managerQuoted(name) +
                                           QStringLiteral(". Див. вище"));
        return false;
    }

    ProgressStart(qMax(1, int(statements.size())), QStringLiteral("Виконання скрипта"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::Database connection;
            connection.setParams(params);
            connection.open();
            db::ScriptRunner runner(connection);
            runner.setProgress([&link](int done, int) { link.setPosition(done); });
            const QList<db::ScriptError> errors = runner.run(text, true);
            for (const db::ScriptError& e : errors) link.log(e.message, scriptErrorDescription(e));
            if (!errors.isEmpty()) {
                d->scriptError = true;
                return;
            }
            scriptInsertVersionRow(connection, name, Now());
        });
    } catch (...) {
        ProgressStop();
        throw;
    }
    ProgressStop();
    if (d->scriptError) {
        AddLog(QStringLiteral("База"), QStringLiteral("Помилка при виконанні скрипта ") + managerQuoted(name) +
                                           QStringLiteral(". Див. вище"));
        return false;
    }
    AddLog(QStringLiteral("База"), QStringLiteral("Виконаний скрипт ") + managerQuoted(name));
    return true;
}

bool DatabaseManager::RunUpdateScripts(const QString& host, const QString& port, const QString& file,
                                       const QString& password, const QString& login)
{
    const QString folder = UpgradeScriptsFolder();
    const QStringList scripts = ListUpgradeScripts(folder);
    if (scripts.isEmpty()) return true;
    // One look at DB_VER tells which scripts are still to run.
    QSet<QString> applied;
    const db::ConnectParams params = scriptConnectParams(ConnectionString(host, port, file), login, password);
    RunWork([&](ManagerWorkLink&) {
        db::Database connection;
        connection.setParams(params);
        connection.open();
        applied = scriptAppliedNames(connection);
    });
    for (const QString& script : scripts) {
        if (applied.contains(ScriptName(script, folder))) continue;
        if (!RunScript(host, port, script, file, password, login)) {
            AddLog(QStringLiteral("База"), QStringLiteral("Помилка виконання скрипта ") + QDir::toNativeSeparators(script));
            return false;
        }
    }
    return true;
}

bool DatabaseManager::UpdateTemplates(const QString& host, const QString& port, const QString& folder,
                                      const QString& password, const QString& login, const QString& file)
{
    const QString database = ConnectionString(host, port, file);
    if (!QFileInfo::exists(DatabasePath(file))) return false;
    const db::ConnectParams params = scriptConnectParams(database, login, password);
    bool installed = false;
    QString error;
    ProgressStart(3, QStringLiteral("Створення шаблонів"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::Database connection;
            connection.setParams(params);
            connection.open();
            link.step(1);
            if (scriptHasVersionRow(connection, TemplatesVersionName())) return;
            if (!core::InstallDefaultTemplateRows(connection, folder, &error)) return;
            link.step(1);
            link.log(QStringLiteral("База"), QStringLiteral("Оновлено шаблони ") + TemplatesVersionName());
            scriptInsertVersionRow(connection, TemplatesVersionName(), Now());
            link.step(1);
            installed = true;
        });
    } catch (...) {
        ProgressStop();
        throw;
    }
    ProgressStop();
    if (!error.isEmpty())
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Шаблони за умовчанням не створено: ") + error);
    return installed;
}

namespace {
// The names DB_VER holds once a database has every upgrade script and the templates.
QStringList managerWantedNames()
{
    const QString folder = UpgradeScriptsFolder();
    QStringList wanted{TemplatesVersionName()};
    for (const QString& script : ListUpgradeScripts(folder)) wanted << ScriptName(script, folder);
    return wanted;
}

bool managerHasEveryName(const QStringList& applied, const QStringList& wanted)
{
    return std::all_of(wanted.cbegin(), wanted.cend(), [&](const QString& name) { return applied.contains(name); });
}

// The look at once, in the calling thread, at a database the start has attached ahead and
// read DB_VER of already: the answer in *upToDate, and the attachment of a file that is
// up to date kept again for the session. False when there is no such attachment yet.
bool managerLookReadAhead(const db::ConnectParams& params, const QStringList& wanted, bool* upToDate)
{
    auto connection = std::make_unique<db::Database>();
    connection->setParams(params);
    if (!connection->adoptKeptAttachment(false)) return false;
    const QVariant readAhead = connection->takeNote(core::VersionsReadAheadNote());
    if (!readAhead.isValid()) {
        db::keepAttachment(std::move(connection));   // for the look of its own
        return false;
    }
    *upToDate = managerHasEveryName(readAhead.toStringList(), wanted);
    if (*upToDate) db::keepAttachment(std::move(connection));
    return true;
}

// One look at a database's DB_VER: whether it has every wanted name. The attachment of a
// file that is up to date is kept for the session that follows at a start.
bool managerLookUpToDate(const db::ConnectParams& params, const QStringList& wanted)
{
    try {
        auto connection = std::make_unique<db::Database>();
        connection->setParams(params);
        // The attachment the start made ahead of the check, when there is one, with
        // DB_VER as it read it a moment ago.
        QStringList applied;
        QVariant readAhead;
        if (connection->adoptKeptAttachment()) readAhead = connection->takeNote(core::VersionsReadAheadNote());
        else connection->open();
        if (readAhead.isValid()) {
            applied = readAhead.toStringList();
        } else {
            // DB_VER read straight away: a file without it is not up to date either, and
            // the whole way below tells why.
            db::Transaction tr(*connection, db::Transaction::readParams());
            db::Query q(*connection, tr);
            q.setSql(QStringLiteral("SELECT DB_VERSION, DB_DDATE FROM DB_VER"));
            q.open();
            for (; !q.eof(); q.next())
                if (!q.field(1).isNull() && q.field(1).asDateTime().isValid()) applied << q.field(0).asString().trimmed();
            q.close();
            tr.commit();
        }
        const bool upToDate = managerHasEveryName(applied, wanted);
        if (upToDate) db::keepAttachment(std::move(connection));
        return upToDate;
    } catch (const std::exception&) {
        return false;  // told where the database goes the whole way
    }
}

// The start-up check of the databases it left until the main window was drawn: their
// upgrades and log rows, as the check itself would have made them.
void managerDeferredStartCheck(const QStringList& paths)
{
    DatabaseManager manager;
    manager.SetMode(DatabaseManager::StartCheckMode);
    manager.SetFirstArgument(QStringLiteral("/silent"));  // a list emptied since then opens no wizard now
    try {
        manager.LoadFiles();
        if (!manager.InitDefaults()) return;
        manager.UpgradeDatabases(paths);
        manager.SaveFiles();
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
}

} // namespace

void DatabaseManager::UpgradeDatabases() { UpgradeDatabases(QStringList()); }

void DatabaseManager::UpgradeDatabases(const QStringList& only)
{
    if (!ServerRuns() || d->databases.isEmpty()) return;
    const ManagerServer s = Server();
    QStringList paths;
    for (d->databases.first(); !d->databases.eof(); d->databases.next()) {
        const QString path = d->databases.asString(QStringLiteral("Path"));
        if (only.isEmpty() || only.contains(path)) paths << path;
    }
    // A database that is not there (a drive not mounted) waits for a later start.
    if (d->embedded)
        paths.erase(std::remove_if(paths.begin(), paths.end(), [](const QString& p) { return !QFileInfo::exists(p); }),
                    paths.end());
    // At a start that attaches one database straight away, that one is looked at now and
    // the others once the main window is drawn (or before one of them is attached).
    const QString first = d->mode == StartCheckMode && only.isEmpty() ? core::StartCheckFirst() : QString();
    if (!first.isEmpty() && paths.contains(first)) {
        QStringList later = paths;
        later.removeAll(first);
        paths = QStringList{first};
        if (!later.isEmpty()) core::SetDeferredStartCheck(later, [later] { managerDeferredStartCheck(later); });
    }
    // At every start every database is up to date as a rule: one look at each one's DB_VER,
    // all of them at once, tells which have anything to do. Those, and any that could not
    // be read, go the whole way below, with its progress and its messages.
    platform::StartupTrace(paths.size() == 1 ? "looking at one database" : "looking at several databases");
    const QStringList wanted = managerWantedNames();
    std::vector<char> upToDate(paths.size(), 0);
    std::vector<db::ConnectParams> toLook;
    std::vector<qsizetype> toLookAt;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const db::ConnectParams params = scriptConnectParams(ConnectionString(s.host, s.port, paths[i]), s.login, s.password);
        // A database the start attached and read ahead needs no thread to be looked at.
        bool answer = false;
        if (managerLookReadAhead(params, wanted, &answer)) {
            upToDate[i] = answer;
            continue;
        }
        toLook.push_back(params);
        toLookAt.push_back(i);
    }
    if (!toLook.empty()) {
        RunWork([&](ManagerWorkLink&) {
            std::vector<std::thread> looks;
            for (size_t j = 0; j < toLook.size(); ++j) {
                const qsizetype i = toLookAt[j];
                looks.emplace_back(
                    [&upToDate, &wanted, params = toLook[j], i] { upToDate[i] = managerLookUpToDate(params, wanted); });
            }
            for (std::thread& look : looks) look.join();
        });
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (upToDate[i]) continue;
        const QString& path = paths[i];
        try {
            RunUpdateScripts(s.host, s.port, path, s.password, s.login);
            UpdateTemplates(s.host, s.port, core::DefaultTemplatesFolder(), s.password, s.login, path);
        } catch (const VedError& e) {
            // One database that cannot be reached keeps none of the others from their upgrade.
            AddLog(QStringLiteral("Помилка"), QStringLiteral("Помилка оновлення бази ") + managerQuoted(path) +
                                                  QStringLiteral("\r\n") + e.text());
        }
    }
}

bool DatabaseManager::CreateInitialDatabases(const QString& folder, const std::function<void(int, int)>& progress)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    if (progress) progress(0, 3);
    struct Initial {
        QString name;
        QString file;
        QString alias;
        QStringList scripts;
    };
    const ManagerServer s = Server();
    const QList<Initial> initial = {
        {QStringLiteral("Основна база"), dir + QStringLiteral("VED.gdb"), QStringLiteral("DIR_URIV5"), MainDatabaseScripts()},
        {QStringLiteral("Демонстраційна база"), dir + QStringLiteral("VED_DEMO.gdb"), QStringLiteral("DIR_URIV5_DEMO"),
         DemoDatabaseScripts()}};
    int done = 0;
    for (const Initial& i : initial) {
        // A second try of the wizard finds the profile it made before.
        if (!d->databases.locate(QStringLiteral("AliasFB"), i.alias)) {
            d->databases.append();
            d->databases.setValue(QStringLiteral("Created"), Now());
        } else {
            d->databases.edit();
        }
        d->databases.setValue(QStringLiteral("Name"), i.name);
        d->databases.setValue(QStringLiteral("Path"), i.file);
        d->databases.setValue(QStringLiteral("AliasFB"), i.alias);
        d->databases.setValue(QStringLiteral("Changed"), Now());
        d->databases.post();
        if (!CreateDatabase(s.host, s.port, i.scripts, i.file, s.password, s.login)) return false;
        if (progress) progress(++done, 3);
    }
    if (progress) progress(3, 3);
    return true;
}

} // namespace exchange
