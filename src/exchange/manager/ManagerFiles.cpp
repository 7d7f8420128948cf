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

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// A packet of these fields read from bytes into ds; the reason it is not, empty when it is.
QString managerReadPacket(data::MemDataSet& ds, const QByteArray& bytes, const QList<FieldDef>& defs)
{
    try {
        data::MemDataSet probe;
        probe.loadFromXml(bytes);
        for (const FieldDef& f : defs) {
            const int at = probe.fieldIndex(f.name);
            if (at < 0 || probe.fieldDefs().at(at).kind != f.kind) return QStringLiteral("немає поля ") + f.name;
        }
        ds.close();
        ds.loadFromXml(bytes);
        for (const FieldDef& f : defs) {
            FieldDef& have = ds.fieldDef(f.name);
            have.label = f.label;
            have.readOnly = f.readOnly;
        }
        ds.mergeChangeLog();
        return QString();
    } catch (const VedError& e) {
        return e.text().isEmpty() ? QStringLiteral("файл не читається") : e.text();
    }
}

// A damaged file goes aside under a name of its own; the text that says so.
QString managerSetAside(const QString& file, const QString& reason)
{
    const QString aside = managerAsideName(file);
    const bool kept = QFile::rename(file, aside);
    QString text = QStringLiteral("Файл ") + managerQuoted(QDir::toNativeSeparators(file)) +
                   QStringLiteral(" пошкоджений і не прочитаний (") + reason + QStringLiteral(").");
    text += kept ? QStringLiteral(" Його збережено як ") + managerQuoted(QDir::toNativeSeparators(aside)) +
                       QStringLiteral(" і не буде перезаписано.")
                 : QStringLiteral(" Його не перезаписуватиме програма.");
    return text;
}

QByteArray managerReadBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads one manager file into ds. Missing: ds stays as it is. Damaged (or not a packet of
// these fields): the file goes aside, ds is emptied, and the returned text says so.
QString managerLoadFile(data::MemDataSet& ds, const QString& file, const QList<FieldDef>& defs, bool* ready,
                        QByteArray* bytes)
{
    if (!QFileInfo::exists(file)) return QString();
    *ready = false;
    if (!QFileInfo(file).isReadable())
        return QStringLiteral("Немає прав на читання файлу ") + managerQuoted(QDir::toNativeSeparators(file)) +
               QLatin1Char('.');
    *bytes = managerReadBytes(file);
    const QString reason = managerReadPacket(ds, *bytes, defs);
    if (reason.isEmpty()) {
        *ready = true;
        return QString();
    }
    bytes->clear();
    managerOpenEmpty(ds, defs);
    return managerSetAside(file, reason);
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
        // What the engine and the server read is written anew where it is missing or stale.
        WriteAliasFile();
        KeepServerFilesCurrent();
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
    const QString server =
        managerLoadFile(d->server, ServerFile(), serverFieldDefs(), &d->serverReady, &d->serverBytes);
    const QString list = managerLoadFile(d->databases, DatabaseListFile(), databaseFieldDefs(), &d->databasesReady,
                                         &d->databasesBytes);
    const QString log = managerLoadFile(d->log, LogFile(), logFieldDefs(), &d->logReady, &d->logBytes);
    for (const QString& p : {server, list, log})
        if (!p.isEmpty()) problems << p;
    d->log.last();
    d->databases.first();
    if (!problems.isEmpty()) throw VedError(problems.join(QStringLiteral("\r\n")));
}

namespace {

// One lock over the manager's three files and the alias file, for every process of the
// user: a change is read, made and written while it is held. Held briefly, never over a task.
class ManagerFilesLock {
public:
    explicit ManagerFilesLock(int& depth) : m_depth(depth)
    {
        if (m_depth++ > 0) return;
        QDir().mkpath(ManagerDataFolder());
        const QString file = ManagerDataFolder() + QStringLiteral("files.lock");
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            --m_depth;
            throw VedError(QStringLiteral("Не вдалося відкрити файл ") + managerQuoted(QDir::toNativeSeparators(file)) +
                           QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        }
        QDeadlineTimer deadline(30000);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
                ::close(m_fd);
                --m_depth;
                throw VedError(QStringLiteral("Файли менеджера баз зайняті іншою програмою: зміни не записані. "
                                              "Спробуйте ще раз."));
            }
            QThread::msleep(10);
        }
    }
    ~ManagerFilesLock()
    {
        if (--m_depth > 0 || m_fd < 0) return;
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
    ManagerFilesLock(const ManagerFilesLock&) = delete;
    ManagerFilesLock& operator=(const ManagerFilesLock&) = delete;

private:
    int& m_depth;
    int m_fd = -1;
};

bool managerSameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a == b;
}

// The rows this manager added, changed or removed since it last read the file, put into
// the file's rows as they are now. Keys of added rows are handed out by the file; keys
// maps this manager's keys to them. A file of one row takes no second one.
void managerApplyChanges(data::MemDataSet& ours, data::MemDataSet& fresh, bool singleRow, QHash<int, int>* keys)
{
    const QString key = QStringLiteral("Key");
    const int keyField = ours.fieldIndex(key);
    for (int i = 0; i < ours.deletedCount(); ++i)
        if (fresh.locate(key, ours.deletedValue(i, key))) fresh.remove();
    const QList<FieldDef>& defs = ours.fieldDefs();
    for (int row = 0; row < ours.recordCount(); ++row) {
        const data::MemDataSet::RowStatus status = ours.rowStatus(row);
        if (status == data::MemDataSet::RowStatus::Unmodified) continue;
        if (status == data::MemDataSet::RowStatus::Inserted) {
            if (singleRow && !fresh.isEmpty()) {
                // Another process made the row first: it stands, and this one takes it.
                fresh.first();
                keys->insert(ours.value(row, keyField).toInt(), fresh.value(key).toInt());
                continue;
            }
            fresh.append();
            for (int f = 0; f < defs.size(); ++f)
                if (defs[f].kind != data::FieldKind::AutoInc) fresh.setValue(defs[f].name, ours.value(row, f));
            fresh.post();
            keys->insert(ours.value(row, keyField).toInt(), fresh.value(key).toInt());
            continue;
        }
        // Removed by another process meanwhile: the removal stands.
        if (!fresh.locate(key, ours.value(row, keyField))) continue;
        bool editing = false;
        for (int f = 0; f < defs.size(); ++f) {
            if (defs[f].kind == data::FieldKind::AutoInc) continue;
            const QVariant was = ours.oldValue(row, defs[f].name);
            const QVariant now = ours.value(row, f);
            if (managerSameValue(was, now)) continue;
            if (!editing) fresh.edit();
            editing = true;
            // The task settings line by line: a pass's last run and the window's switch of
            // another task both stay.
            if (defs[f].name == QLatin1String("Ini"))
                fresh.setValue(defs[f].name, MergeSvcIni(was.toString(), now.toString(), fresh.asString(defs[f].name)));
            else
                fresh.setValue(defs[f].name, now);
        }
        if (editing) fresh.post();
    }
}

// ours takes the rows of fresh, field by field by name; its current row stays where it was.
void managerTakeRows(data::MemDataSet& ours, data::MemDataSet& fresh, const QHash<int, int>& keys)
{
    const QString key = QStringLiteral("Key");
    const bool atEnd = ours.isEmpty() || ours.recNo() == ours.recordCount() - 1;
    QVariant current;
    if (!ours.isEmpty()) current = keys.value(ours.value(key).toInt(), ours.value(key).toInt());
    QList<int> at;
    for (const FieldDef& f : ours.fieldDefs()) at << fresh.fieldIndex(f.name);
    QList<QVariantList> rows;
    rows.reserve(fresh.recordCount());
    for (int row = 0; row < fresh.recordCount(); ++row) {
        QVariantList values;
        values.reserve(at.size());
        for (const int f : std::as_const(at)) values << (f >= 0 ? fresh.value(row, f) : QVariant());
        rows << values;
    }
    ours.setRows(rows);
    ours.setAutoIncValue(fresh.autoIncValue());
    if (!(current.isValid() && ours.locate(key, current)) && atEnd) ours.last();
}

struct ManagerFileItem {
    data::MemDataSet& ds;
    QString file;
    QList<FieldDef> defs;
    bool ownerOnly;
    bool singleRow;
    bool& ready;
    QByteArray& bytes;
};

// One file: read again when another process changed it, this manager's changes put into
// it and written. createMissing: a file not there yet is written even without changes.
// True when the file was written; a damaged file found here goes aside, named in problems.
bool managerSyncFile(const ManagerFileItem& item, bool createMissing, QStringList* problems)
{
    if (!item.ready) return false;  // not read whole: what the file holds stays
    item.ds.checkBrowseMode();
    const bool exists = QFileInfo::exists(item.file);
    const QByteArray onDisk = exists ? managerReadBytes(item.file) : QByteArray();
    const bool ours = item.ds.hasChanges();
    if (!ours && exists && onDisk == item.bytes) return false;
    if (!ours && !exists && !createMissing) return false;
    data::MemDataSet fresh;
    QHash<int, int> keys;
    if (exists) {
        const QString reason = managerReadPacket(fresh, onDisk, item.defs);
        if (!reason.isEmpty()) {
            // What this manager holds is all that is left: it is written whole.
            *problems << managerSetAside(item.file, reason);
            item.ds.mergeChangeLog();
            const QByteArray bytes = item.ds.toXml();
            managerWriteFile(item.file, bytes, item.ownerOnly);
            item.bytes = bytes;
            return true;
        }
    } else {
        managerOpenEmpty(fresh, item.defs);
    }
    managerApplyChanges(item.ds, fresh, item.singleRow, &keys);
    fresh.mergeChangeLog();
    bool written = false;
    QByteArray bytes = onDisk;
    if (ours || !exists) {
        bytes = fresh.toXml();
        managerWriteFile(item.file, bytes, item.ownerOnly);
        written = true;
    }
    item.bytes = bytes;
    managerTakeRows(item.ds, fresh, keys);
    return written;
}

void managerWriteAliasFile(data::MemDataSet& list)
{
    QStringList lines;
    QStringList aliases;
    const int aliasField = list.fieldIndex(QStringLiteral("AliasFB"));
    const int pathField = list.fieldIndex(QStringLiteral("Path"));
    for (int row = 0; row < list.recordCount(); ++row) {
        const QString alias = list.value(row, aliasField).toString();
        QString line;
        if (aliases.contains(alias, Qt::CaseInsensitive) ||
            !managerAliasLine(alias, list.value(row, pathField).toString(), &line))
            continue;
        aliases << alias;
        lines << line;
    }
    QByteArray bytes;
    for (const QString& l : std::as_const(lines)) bytes += l.toUtf8() + '\n';
    const QString alias = AliasFile();
    QDir().mkpath(QFileInfo(alias).absolutePath());
    managerWriteFile(alias, bytes, false);
}

} // namespace

bool DatabaseManager::SaveFiles()
{
    QDir().mkpath(ManagerDataFolder());
    bool anyTaskOn = false;
    QStringList problems;
    {
        const ManagerFilesLock lock(d->filesLockDepth);
        for (const ManagerFileItem& item :
             {ManagerFileItem{d->server, ServerFile(), serverFieldDefs(), true, true, d->serverReady, d->serverBytes},
              ManagerFileItem{d->databases, DatabaseListFile(), databaseFieldDefs(), false, false, d->databasesReady,
                              d->databasesBytes},
              ManagerFileItem{d->log, LogFile(), logFieldDefs(), false, false, d->logReady, d->logBytes}})
            managerSyncFile(item, true, &problems);
        if (d->databasesReady) managerWriteAliasFile(d->databases);
        anyTaskOn = AnyTaskOn();
    }
    // The scheduled tasks run without the manager: the timer follows the switches.
    if (d->databasesReady) UpdateTaskTimer(anyTaskOn, ServiceProgram());
    for (const QString& p : std::as_const(problems)) AddLog(QStringLiteral("Помилка"), p);
    return true;
}

void DatabaseManager::WriteAliasFile()
{
    if (!d->databasesReady) return;
    const ManagerFilesLock lock(d->filesLockDepth);
    managerWriteAliasFile(d->databases);
}

void DatabaseManager::ReloadFiles()
{
    bool listWritten = false;
    bool anyTaskOn = false;
    QStringList problems;
    {
        const ManagerFilesLock lock(d->filesLockDepth);
        managerSyncFile(ManagerFileItem{d->server, ServerFile(), serverFieldDefs(), true, true, d->serverReady,
                                        d->serverBytes},
                        false, &problems);
        listWritten = managerSyncFile(ManagerFileItem{d->databases, DatabaseListFile(), databaseFieldDefs(), false,
                                                      false, d->databasesReady, d->databasesBytes},
                                      false, &problems);
        managerSyncFile(ManagerFileItem{d->log, LogFile(), logFieldDefs(), false, false, d->logReady, d->logBytes},
                        false, &problems);
        if (listWritten) managerWriteAliasFile(d->databases);
        anyTaskOn = AnyTaskOn();
    }
    if (listWritten) UpdateTaskTimer(anyTaskOn, ServiceProgram());
    for (const QString& p : std::as_const(problems)) AddLog(QStringLiteral("Помилка"), p);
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
    const bool newServer = d->server.isEmpty();
    if (newServer) {
        const QDateTime now = Now();
        d->server.append();
        d->server.setValue(QStringLiteral("FileName"), DefaultServerProgram());
        d->server.setValue(QStringLiteral("Port"), core::kDefaultServerPort);
        d->server.setValue(QStringLiteral("UtilsPath"), ServerUtilitiesFolder());
        d->server.setValue(QStringLiteral("Created"), now);
        d->server.setValue(QStringLiteral("Changed"), now);
        d->server.setValue(QStringLiteral("Login"), QStringLiteral("SYSDBA"));
        // Made here, for this computer only: no two installations share it.
        d->server.setValue(QStringLiteral("Password"), RandomServerPassword());
        d->server.post();
        RefreshServerState(true);
        added = true;
    }
    if (!newServer && CorrectUtilitiesFolder()) added = true;
    const bool wizard = d->databases.isEmpty() && d->firstArgument != QLatin1String("/silent") &&
                        d->firstArgument != QLatin1String("/uninstall") && d->firstArgument != QLatin1String("/tasks");
    // The wizard makes the databases through the server: it runs first, also when an
    // earlier first run left it stopped.
    if (!d->embedded && (newServer || wizard) && !StartFirstServer(wizard)) {
        if (!wizard) return true;
        // No list of databases from a first run that made none: the next start is a first
        // run again.
        if (!QFileInfo::exists(DatabaseListFile())) d->databasesReady = false;
        return false;
    }
    if (wizard) {
        if (!RunFirstRunWizard()) {
            if (d->databases.isEmpty() && !QFileInfo::exists(DatabaseListFile())) d->databasesReady = false;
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

bool DatabaseManager::CorrectUtilitiesFolder()
{
    // A folder that does not hold them (an earlier first run named the program's own
    // "bin/", which no installation has) shows where they are, and the log says so.
    const QString stored = d->server.asString(QStringLiteral("UtilsPath"));
    const QString found = ServerUtilitiesFolder();
    if (found.isEmpty() || stored == found || HoldsServerUtilities(stored)) return false;
    d->server.checkBrowseMode();
    d->server.edit();
    d->server.setValue(QStringLiteral("UtilsPath"), found);
    d->server.post();
    AddLog(QStringLiteral("Повідомлення"),
           QStringLiteral("Службові програми серверу (gbak, isql-fb) знаходяться в ") + managerQuoted(found) +
               (stored.isEmpty() ? QString() : QStringLiteral(", а не в ") + managerQuoted(stored)) +
               QStringLiteral(": «Розміщення службових програм» виправлено."));
    return true;
}

bool DatabaseManager::StartFirstServer(bool attended)
{
    const int logged = d->log.recordCount();
    try {
        PrepareServerFolder();
    } catch (const VedError& e) {
        AddLog(QStringLiteral("Помилка"), e.text());
    }
    RefreshServerState(false);
    // A port another program holds: the user is told and may give another one.
    for (QString detail; !ServerRuns() && ServerPortTaken(Server().port.toInt(), &detail);) {
        AddLog(QStringLiteral("Помилка"), ServerPortTakenText(Server().port.toInt()) + QStringLiteral("\r\n") + detail);
        if (!attended ||
            !OfferAnotherServerPort(QApplication::activeWindow(),
                                    QStringLiteral("Без сервера бази даних не можуть бути створені.")))
            return false;
        RefreshServerState(false);
    }
    if (!ServerInstalled()) InstallServer();
    if (ServerInstalled() && !ServerRuns()) RunServer();
    for (int i = 0; i < 10 && !ServerRuns(); ++i) {
        QThread::msleep(500);
        RefreshServerState(false);
    }
    // The window's server panel shows what the start did.
    RefreshServerState(true);
    if (ServerRuns()) return true;
    AddLog(QStringLiteral("Помилка"), QStringLiteral("Не вдалось запустити сервер для початкової настройки."));
    if (attended) {
        // What went wrong is in the log; the window may close before it is read.
        QStringList said;
        const int name = d->log.fieldIndex(QStringLiteral("Name"));
        const int description = d->log.fieldIndex(QStringLiteral("Description"));
        for (int row = logged; row < d->log.recordCount(); ++row)
            if (d->log.value(row, name).toString() == QStringLiteral("Помилка"))
                said << d->log.value(row, description).toString();
        core::messageDlg(QStringLiteral("Сервер Firebird менеджера баз не запустився, тому бази даних не можуть бути "
                                        "створені.\r\n\r\n") +
                             said.join(QStringLiteral("\r\n")),
                         core::MsgKind::Error, core::mbOK);
    }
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
    // The server reads its port when it starts: one changed in the settings since is reached
    // only after the restart.
    if (!d->embedded && d->serverRunning)
        if (const int running = RunningServerPort(); running > 0) s.port = QString::number(running);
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
