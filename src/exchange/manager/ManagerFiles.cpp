// The manager's files: server.xml, db.xml, log.xml and the engine's alias file; the log,
// the first-run values, the server's state and the connection string.
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "core/session/TD1.h"
#include "core/settings/FileSecurity.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "platform/Error.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>

namespace exchange {

// --- folders and files ------------------------------------------------------------------------

QString ManagerDataFolder() { return core::ProfileFolder(); }
QString ServerFile() { return ManagerDataFolder() + QStringLiteral("server.xml"); }
QString DatabaseListFile() { return ManagerDataFolder() + QStringLiteral("db.xml"); }
QString LogFile() { return ManagerDataFolder() + QStringLiteral("log.xml"); }

QString ManagerTempFolder()
{
    // Its own per process: another manager, or the application beside it, keeps its own
    // files elsewhere, and this one goes with the process.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir || !dir->isValid() || !QFileInfo(dir->path()).isDir())
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/DIR_Uriv-XXXXXX"));
    return dir->path() + QLatin1Char('/');
}

namespace {
QString& aliasFileOverride()
{
    static QString file;
    return file;
}
} // namespace

QString AliasFile()
{
    if (!aliasFileOverride().isEmpty()) return aliasFileOverride();
    return db::engineConfigFolder() + QStringLiteral("/databases.conf");
}

void SetAliasFile(const QString& file) { aliasFileOverride() = file; }

QString UpgradeScriptsFolder()
{
    const QString folder = core::programFolder() + QStringLiteral("upd/");
    QDir().mkpath(folder);  // an installed program's folder may not be ours to write: no matter
    return folder;
}

QString DefaultDatabaseFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) docs = QDir::homePath();
    return docs + QStringLiteral("/dir_uriv5/database/");
}

QString RandomServerPassword()
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    for (int i = 0; i < 10; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return password;
}

namespace {
using data::FieldDef;
using data::FieldKind;

QList<FieldDef> serverFieldDefs()
{
    return {{QStringLiteral("Key"), FieldKind::AutoInc, 0, QString(), true},
            {QStringLiteral("FileName"), FieldKind::String, 255, QStringLiteral("Розміщення")},
            {QStringLiteral("Port"), FieldKind::Integer, 0, QStringLiteral("Порт")},
            {QStringLiteral("UtilsPath"), FieldKind::String, 255, QStringLiteral("Службові програми")},
            {QStringLiteral("Created"), FieldKind::DateTime, 0, QStringLiteral("Створено")},
            {QStringLiteral("Changed"), FieldKind::DateTime, 0, QStringLiteral("Змінено")},
            {QStringLiteral("Login"), FieldKind::String, 10, QStringLiteral("Логін")},
            {QStringLiteral("Password"), FieldKind::String, 10, QStringLiteral("Пароль")},
            {QStringLiteral("IsRun"), FieldKind::Boolean, 0, QStringLiteral("Стан")},
            {QStringLiteral("IsInstalled"), FieldKind::Boolean, 0, QStringLiteral("Автозапуск")},
            {QStringLiteral("Computer"), FieldKind::String, 50, QStringLiteral("Комп’ютер")},
            {QStringLiteral("IsSystemNT"), FieldKind::Boolean, 0, QStringLiteral("Система")}};
}

QList<FieldDef> databaseFieldDefs()
{
    return {{QStringLiteral("Key"), FieldKind::AutoInc, 0, QStringLiteral("Ключ"), true},
            {QStringLiteral("Name"), FieldKind::String, 255, QStringLiteral("Назва")},
            {QStringLiteral("Path"), FieldKind::String, 255, QStringLiteral("Розміщення")},
            {QStringLiteral("AliasFB"), FieldKind::String, 255, QStringLiteral("Псевдонім")},
            {QStringLiteral("Created"), FieldKind::DateTime, 0, QStringLiteral("Створено")},
            {QStringLiteral("Changed"), FieldKind::DateTime, 0, QStringLiteral("Змінено")},
            {QStringLiteral("LastCheck"), FieldKind::DateTime, 0, QStringLiteral("Остання перевірка")},
            {QStringLiteral("LastBackup"), FieldKind::DateTime, 0, QStringLiteral("Остання архівація")},
            {QStringLiteral("Ini"), FieldKind::Memo}};
}

QList<FieldDef> logFieldDefs()
{
    return {{QStringLiteral("Key"), FieldKind::AutoInc, 0, QString(), true},
            {QStringLiteral("Name"), FieldKind::String, 255, QStringLiteral("Подія")},
            {QStringLiteral("Description"), FieldKind::Memo, 0, QStringLiteral("Опис")},
            {QStringLiteral("Created"), FieldKind::DateTime, 0, QStringLiteral("Створено")}};
}

void managerOpenEmpty(data::MemDataSet& ds, const QList<FieldDef>& defs)
{
    ds.close();
    ds.setFieldDefs(defs);
    ds.createDataSet();
}

} // namespace

void managerOpenDataSets(DatabaseManager::Private& d)
{
    managerOpenEmpty(d.server, serverFieldDefs());
    managerOpenEmpty(d.databases, databaseFieldDefs());
    managerOpenEmpty(d.log, logFieldDefs());
}

namespace {
// A place beside the file that no other file holds: a damaged file is kept, never replaced.
QString managerAsideName(const QString& file)
{
    const QString base = file + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside); ++n) aside = base + QLatin1Char('-') + QString::number(n);
    return aside;
}

// Reads one manager file into ds. Missing: ds stays as it is. Damaged (or not a packet of
// these fields): the file goes aside, ds is emptied, and the returned text says so.
QString managerLoadFile(data::MemDataSet& ds, const QString& file, const QList<FieldDef>& defs, bool* ready)
{
    if (!QFileInfo::exists(file)) return QString();
    *ready = false;
    if (!QFileInfo(file).isReadable())
        return QStringLiteral("Немає прав на читання файлу ") + managerQuoted(QDir::toNativeSeparators(file)) +
               QLatin1Char('.');
    QString reason;
    try {
        data::MemDataSet probe;
        probe.loadFromFile(file);
        for (const FieldDef& f : defs) {
            const int at = probe.fieldIndex(f.name);
            if (at < 0 || probe.fieldDefs().at(at).kind != f.kind) {
                reason = QStringLiteral("немає поля ") + f.name;
                break;
            }
        }
        if (reason.isEmpty()) {
            ds.close();
            ds.loadFromFile(file);
            for (const FieldDef& f : defs) {
                FieldDef& have = ds.fieldDef(f.name);
                have.label = f.label;
                have.readOnly = f.readOnly;
            }
            ds.mergeChangeLog();
            *ready = true;
            return QString();
        }
    } catch (const VedError& e) {
        reason = e.text();
    }
    managerOpenEmpty(ds, defs);
    const QString aside = managerAsideName(file);
    const bool kept = QFile::rename(file, aside);
    QString text = QStringLiteral("Файл ") + managerQuoted(QDir::toNativeSeparators(file)) +
                   QStringLiteral(" пошкоджений і не прочитаний (") + reason + QStringLiteral(").");
    text += kept ? QStringLiteral(" Його збережено як ") + managerQuoted(QDir::toNativeSeparators(aside)) +
                       QStringLiteral(" і не буде перезаписано.")
                 : QStringLiteral(" Його не перезаписуватиме програма.");
    return text;
}

// The engine reads every alias line: one line it cannot read stops every attachment,
// by alias or by path. Only lines it reads are written.
bool managerAliasLine(const QString& alias, const QString& path, QString* line)
{
    static const QRegularExpression aliasName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!aliasName.match(alias).hasMatch() || path.trimmed().isEmpty()) return false;
    if (path.contains(QLatin1Char('"')) || path.contains(QStringLiteral("$(")) || path.contains(QLatin1Char('\n')) ||
        path.contains(QLatin1Char('\r')) || path != path.trimmed())
        return false;
    static const QRegularExpression special(QStringLiteral("[#{}]"));
    *line = alias + QLatin1Char('=') +
            (special.match(path).hasMatch() ? QLatin1Char('"') + path + QLatin1Char('"') : path);
    return true;
}

void managerWriteFile(const QString& file, const QByteArray& bytes, bool ownerOnly)
{
    // Every start saves the manager's files; one that holds these bytes already is not
    // written again (each write waits for the disk), only its access is set as always.
    QFile current(file);
    if (current.size() == bytes.size() && current.open(QIODevice::ReadOnly) && current.readAll() == bytes) {
        current.close();
        if (ownerOnly) QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        else TD1::GrantFileAccess(file);
        return;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw VedError(QStringLiteral("Не вдалося записати файл «%1»: %2").arg(QDir::toNativeSeparators(file),
                                                                            out.errorString()));
    // A file with a password is its owner's alone from the moment it is written.
    if (ownerOnly) out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw VedError(QStringLiteral("Не вдалося записати файл «%1»: %2").arg(QDir::toNativeSeparators(file),
                                                                            out.errorString()));
    if (ownerOnly) QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else TD1::GrantFileAccess(file);
}
} // namespace

// --- the start ---------------------------------------------------------------------------------

bool DatabaseManager::StartManager()
{
    d->startCloses = false;
    d->startResult = QDialog::Rejected;
    bool result = true;
    try {
        LoadFiles();
        if (!InitDefaults()) {
            // Already told; the window closes without the databases.
            d->startCloses = true;
            d->startResult = QDialog::Rejected;
            if (d->mode == TrayMode) d->terminate = true;
            throw AbortError();
        }
        if (ServerRuns() && !d->databases.isEmpty()) UpgradeDatabases();
        if (d->mode == FirstRunMode || d->mode == StartCheckMode) {
            d->startCloses = true;
            d->startResult = QDialog::Accepted;
        }
        if (d->firstArgument == QLatin1String("/uninstall")) {
            // The embedded engine has no autostart of its own to remove.
            if (!d->embedded && ServerInstalled()) UninstallServer();
            SaveFiles();
            d->terminate = true;
            throw AbortError();
        }
    } catch (const AbortError&) {
        result = false;
    } catch (const VedError& e) {
        core::messageDlg(QStringLiteral("Помилка при створенні початкових даних.\r\n") + e.text(), core::MsgKind::Error,
                         core::mbOK);
        result = false;
    }
    if (d->terminate) QCoreApplication::quit();
    return result;
}

bool DatabaseManager::StartClosesWindow() const { return d->startCloses; }
int DatabaseManager::StartResult() const { return d->startResult; }
bool DatabaseManager::TerminateRequested() const { return d->terminate; }

// --- loading and saving -------------------------------------------------------------------

void DatabaseManager::LoadFiles()
{
    QStringList problems;
    const QString server = managerLoadFile(d->server, ServerFile(), serverFieldDefs(), &d->serverReady);
    const QString list = managerLoadFile(d->databases, DatabaseListFile(), databaseFieldDefs(), &d->databasesReady);
    const QString log = managerLoadFile(d->log, LogFile(), logFieldDefs(), &d->logReady);
    for (const QString& p : {server, list, log})
        if (!p.isEmpty()) problems << p;
    d->log.last();
    d->databases.first();
    if (!problems.isEmpty()) throw VedError(problems.join(QStringLiteral("\r\n")));
}

bool DatabaseManager::SaveFiles()
{
    QDir().mkpath(ManagerDataFolder());
    struct Item {
        data::MemDataSet& ds;
        QString file;
        bool ownerOnly;
        bool ready;
    };
    for (const Item& item : {Item{d->server, ServerFile(), true, d->serverReady},
                             Item{d->databases, DatabaseListFile(), false, d->databasesReady},
                             Item{d->log, LogFile(), false, d->logReady}}) {
        if (!item.ready) continue;  // not read whole: what the file holds stays
        item.ds.checkBrowseMode();
        item.ds.mergeChangeLog();
        managerWriteFile(item.file, item.ds.toXml(), item.ownerOnly);
    }
    if (d->databasesReady) {
        QStringList lines;
        QStringList aliases;
        const int current = d->databases.recNo();
        for (d->databases.first(); !d->databases.eof(); d->databases.next()) {
            const QString alias = d->databases.asString(QStringLiteral("AliasFB"));
            QString line;
            if (aliases.contains(alias, Qt::CaseInsensitive) ||
                !managerAliasLine(alias, d->databases.asString(QStringLiteral("Path")), &line))
                continue;
            aliases << alias;
            lines << line;
        }
        if (current >= 0) d->databases.setRecNo(current);
        QByteArray bytes;
        for (const QString& l : lines) bytes += l.toUtf8() + '\n';
        const QString alias = AliasFile();
        QDir().mkpath(QFileInfo(alias).absolutePath());
        managerWriteFile(alias, bytes, false);
        // The scheduled tasks run without the manager: the timer follows the switches.
        UpdateTaskTimer(AnyTaskOn(), ServiceProgram());
    }
    return true;
}

void DatabaseManager::AddLog(const QString& name, const QString& description)
{
    d->logReady = true;
    d->log.checkBrowseMode();
    d->log.append();
    d->log.setValue(QStringLiteral("Name"), name.left(255));
    d->log.setValue(QStringLiteral("Description"), description);
    d->log.setValue(QStringLiteral("Created"), Now());
    d->log.post();
    Q_EMIT logAdded();
}

// --- first run and the server's state ---------------------------------------------------------

bool DatabaseManager::InitDefaults()
{
    d->embedded = core::IsEmbeddedServer();
    d->systemd = !d->embedded && UserSystemdAnswers();
    d->serverReady = d->databasesReady = d->logReady = true;
    bool added = false;
    if (d->server.isEmpty()) {
        const QString bin = core::programFolder() + QStringLiteral("bin/");
        const QDateTime now = Now();
        d->server.append();
        d->server.setValue(QStringLiteral("FileName"), DefaultServerProgram());
        d->server.setValue(QStringLiteral("Port"), core::kDefaultServerPort);
        d->server.setValue(QStringLiteral("UtilsPath"), bin);
        d->server.setValue(QStringLiteral("Created"), now);
        d->server.setValue(QStringLiteral("Changed"), now);
        d->server.setValue(QStringLiteral("Login"), QStringLiteral("SYSDBA"));
        // Made here, for this computer only: no two installations share it.
        d->server.setValue(QStringLiteral("Password"), RandomServerPassword());
        d->server.post();
        RefreshServerState(true);
        added = true;
        if (!d->embedded && !StartFirstServer()) return true;
    }
    if (d->databases.isEmpty() && d->firstArgument != QLatin1String("/silent") &&
        d->firstArgument != QLatin1String("/uninstall") && d->firstArgument != QLatin1String("/tasks")) {
        if (!RunFirstRunWizard()) {
            core::messageDlg(QStringLiteral("Початкова настройка програми не закінчена. Вихід."), core::MsgKind::Error,
                             core::mbOK);
            return false;
        }
        added = true;
    }
    if (added) SaveFiles();
    RefreshServerState(true);
    return true;
}

bool DatabaseManager::StartFirstServer()
{
    try {
        PrepareServerFolder();
    } catch (const VedError& e) {
        AddLog(QStringLiteral("Помилка"), e.text());
    }
    RefreshServerState(false);
    if (!ServerInstalled()) InstallServer();
    if (ServerInstalled() && !ServerRuns()) RunServer();
    for (int i = 0; i < 10 && !ServerRuns(); ++i) {
        QThread::msleep(500);
        RefreshServerState(false);
    }
    if (ServerRuns()) return true;
    AddLog(QStringLiteral("Помилка"), QStringLiteral("Не вдалось запустити сервер для початкової настройки."));
    return false;
}

ManagerServer DatabaseManager::Server() const
{
    ManagerServer s;
    s.login = QStringLiteral("SYSDBA");
    if (d->server.isEmpty()) return s;
    s.host = d->server.asString(QStringLiteral("Computer"));
    s.port = d->server.isNull(QStringLiteral("Port")) ? QString() : d->server.asString(QStringLiteral("Port"));
    if (!d->server.asString(QStringLiteral("Login")).isEmpty()) s.login = d->server.asString(QStringLiteral("Login"));
    s.password = d->server.asString(QStringLiteral("Password"));
    return s;
}

bool DatabaseManager::LocateAlias(const QString& alias)
{
    return d->databases.locate(QStringLiteral("AliasFB"), alias);
}

// --- connection string ---------------------------------------------------------------------------

namespace {
// The path of an alias in the alias file, empty when it has no line for it.
QString managerAliasFromFile(const QString& alias)
{
    QFile f(AliasFile());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0) continue;
        QString path = line.mid(eq + 1).trimmed();
        if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
            path = path.mid(1, path.size() - 2);
        return path;
    }
    return QString();
}
} // namespace

QString DatabaseManager::ConnectionString(const QString& host, const QString& port, const QString& aliasOrPath) const
{
    QString profilePath;
    const QVariant found = d->databases.lookup({QStringLiteral("AliasFB")}, {aliasOrPath}, QStringLiteral("Path"));
    if (found.isValid() && !found.isNull()) profilePath = found.toString();
    if (d->embedded) {
        if (QFileInfo::exists(aliasOrPath)) return aliasOrPath;
        if (!profilePath.isEmpty()) return profilePath;
        const QString fromFile = managerAliasFromFile(aliasOrPath);
        return fromFile.isEmpty() ? aliasOrPath : fromFile;
    }
    const QString path = QFileInfo::exists(aliasOrPath) ? aliasOrPath : profilePath;
    if (!host.isEmpty() && !port.isEmpty()) return host + QLatin1Char('/') + port + QLatin1Char(':') + path;
    return path;
}

QString DatabaseManager::DatabasePath(const QString& aliasOrPath) const
{
    return ConnectionString(QString(), QString(), aliasOrPath);
}

} // namespace exchange
