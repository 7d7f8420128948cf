// Backup, restore, check, compression, disconnection and clearing stored files of one
// database profile.
#include "core/session/Messages.h"
#include "core/session/RestoreNotice.h"
#include "core/session/TD1.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "platform/Error.h"
#include "platform/archive/SevenZip.h"
#include "platform/db/BackupFile.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace exchange {

namespace {
// A restore check that failed: logged, shown, and the operation ends.
struct RestoreStop {
    QString text;
};

QString maintenanceServerName(const QString& host, const QString& port, bool embedded)
{
    if (embedded || host.isEmpty()) return QString();
    return port.isEmpty() ? host : host + QLatin1Char('/') + port;
}

// The same file with another extension (VED.gdb → VED.$db).
QString maintenanceSibling(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + extension);
}

// A backup is a whole copy of the firm's books: as open as the database at most (its owner
// and, when the database lets it, its group), never to others.
QFileDevice::Permissions maintenanceBackupRights(const QString& database)
{
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileInfo info(database);
    if (!info.exists()) return own;
    return own | (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup));
}

// Progress of a file's bytes in kibibytes, so a file over 2 GiB still fits the bar.
int maintenanceKib(qint64 bytes) { return static_cast<int>(qMin<qint64>(bytes / 1024 + 1, 2147483647)); }

// The files being written right now, for a program that has to end before they are whole.
QMutex& maintenanceUnfinishedLock()
{
    static QMutex lock;
    return lock;
}
QStringList& maintenanceUnfinished()
{
    static QStringList files;
    return files;
}

// A file being written: known as unfinished until it is let go.
class UnfinishedFile {
public:
    explicit UnfinishedFile(const QString& path) : m_path(path)
    {
        QMutexLocker locker(&maintenanceUnfinishedLock());
        maintenanceUnfinished() << m_path;
    }
    ~UnfinishedFile()
    {
        QMutexLocker locker(&maintenanceUnfinishedLock());
        maintenanceUnfinished().removeOne(m_path);
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

private:
    QString m_path;
};

// A database this process holds shut down (for a restore over it or a compression), with the
// name it is moved to for the swap: a program asked to end in the middle of one puts it back
// under its name and online, so no user finds it shut after the program is gone.
struct HeldFile {
    QString database;
    QString aside;
    db::ServiceParams params;
    quint64 id = 0;
};
QList<HeldFile>& maintenanceHeld()
{
    static QList<HeldFile> held;
    return held;
}

// Known as held from hold() until the object goes.
class HeldDown {
public:
    HeldDown() = default;
    HeldDown(const HeldDown&) = delete;
    HeldDown& operator=(const HeldDown&) = delete;
    ~HeldDown() { release(); }
    void hold(const QString& database, const QString& aside, const db::ServiceParams& params)
    {
        static quint64 next = 0;
        QMutexLocker locker(&maintenanceUnfinishedLock());
        maintenanceHeld() << HeldFile{database, aside, params, ++next};
        m_ids << next;
    }
    // Nothing more to put back: the restored file is in place, or the database online.
    void release()
    {
        QMutexLocker locker(&maintenanceUnfinishedLock());
        QList<HeldFile>& held = maintenanceHeld();
        held.removeIf([this](const HeldFile& h) { return m_ids.contains(h.id); });
        m_ids.clear();
    }

private:
    QList<quint64> m_ids;
};

// A whole copy of a file, with the rights of the original; the reason when it failed (the
// part written removed).
QString maintenanceCopyFile(const QString& from, const QString& to, const std::function<void(qint64 done)>& progress)
{
    QFile in(from);
    QFile out(to);
    QString failure;
    if (QFileInfo::exists(to) && !out.remove()) failure = out.errorString();
    else if (!in.open(QIODevice::ReadOnly)) failure = in.errorString();
    else if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(in.permissions())) failure = out.errorString();
    QByteArray block;
    qint64 done = 0;
    while (failure.isEmpty()) {
        block = in.read(1 << 20);
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError) failure = in.errorString();
            break;
        }
        if (out.write(block) != block.size()) failure = out.errorString();
        done += block.size();
        progress(done);
    }
    if (failure.isEmpty() && !out.flush()) failure = out.errorString();
    out.close();
    if (!failure.isEmpty()) QFile::remove(to);
    return failure;
}
} // namespace

void DatabaseManager::DiscardUnfinishedFiles()
{
    QMutexLocker locker(&maintenanceUnfinishedLock());
    for (const QString& file : std::as_const(maintenanceUnfinished())) QFile::remove(file);
    maintenanceUnfinished().clear();
}

void DatabaseManager::ReleaseHeldDatabases()
{
    QList<HeldFile> held;
    {
        QMutexLocker locker(&maintenanceUnfinishedLock());
        held.swap(maintenanceHeld());
    }
    for (const HeldFile& h : std::as_const(held)) {
        if (!QFileInfo::exists(h.database) && QFileInfo::exists(h.aside)) QFile::rename(h.aside, h.database);
        try {
            db::ServiceManager(h.params).bringOnline(h.database);
        } catch (const VedError&) {
            // The program ends all the same; "Відключити" brings it online later.
        }
    }
}

QString DatabaseManager::BackupBaseName(const QString& alias, const QDateTime& at)
{
    return alias + at.toString(QStringLiteral("_yyyy-MM-dd_hh-mm"));
}

void DatabaseManager::BackupWritten(const QString& alias)
{
    AddLog(QStringLiteral("База"), alias + QStringLiteral(" заархівована"));
    if (LocateAlias(alias)) {
        d->databases.edit();
        d->databases.setValue(QStringLiteral("LastBackup"), Now());
        d->databases.post();
    }
}

void DatabaseManager::BackupFailed(const QString& alias, const QString& reason)
{
    const QString failed = QStringLiteral("Архів бази ") + managerQuoted(alias) + QStringLiteral(" не створено");
    QString text = reason.startsWith(failed) ? reason : failed + QStringLiteral(": ") + reason.left(1).toLower() + reason.mid(1);
    if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')) && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    AddLog(QStringLiteral("Помилка"), text);
}

bool DatabaseManager::BackupDatabase(const QString& backupFile, const QString& login, const QString& alias,
                                     const QString& port, const QString& host, const QString& password, bool logDone)
{
    return BackupFrom(DatabasePath(alias), backupFile, login, alias, port, host, password, logDone);
}

bool DatabaseManager::BackupFrom(const QString& database, const QString& backupFile, const QString& login,
                                 const QString& alias, const QString& port, const QString& host,
                                 const QString& password, bool logDone)
{
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    ProgressStart(3000, QStringLiteral("Архівація бази"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::ServiceManager svc(params);
            svc.backup(database, backupFile, [&link](const QString&) { link.step(1); });
        });
    } catch (...) {
        ProgressStop();
        throw;
    }
    if (logDone) BackupWritten(alias);
    ProgressStop();
    return true;
}

bool DatabaseManager::BackupToFolder(const QString& folder, const QString& login, bool compress, const QString& alias,
                                     const QString& port, const QString& host, const QString& password)
{
    // One reading of the clock names both files.
    const QString name = BackupBaseName(alias, Now());
    const QString backup = ManagerTempFolder() + name + QStringLiteral(".gbk");
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    // The copy in the backup folder is written under a name of its own and takes its
    // name once whole: a backup cut off halfway never looks like a finished one.
    const QString target = dir + name + (compress ? QStringLiteral(".7z") : QStringLiteral(".gbk"));
    const QString writing = target + QStringLiteral(".part");
    const UnfinishedFile unfinishedBackup(backup);
    const UnfinishedFile unfinishedTarget(writing);
    QFile::remove(backup);
    QFile::remove(writing);
    // The folder is tried before the database is read: a folder that takes no file fails
    // at once, saying which folder and why, not after a whole backup made for nothing.
    {
        QFile probe(writing);
        if (!probe.open(QIODevice::WriteOnly)) {
            const QString why = probe.errorString();
            throw VedError(QStringLiteral("Архів бази ") + managerQuoted(alias) + QStringLiteral(" не створено: до каталогу ") +
                           managerQuoted(QDir::toNativeSeparators(dir)) + QStringLiteral(" не можна записати файл (") +
                           why + QStringLiteral("). Виберіть інший каталог для архівів або дайте право запису до цього."));
        }
        probe.close();
        probe.remove();
    }
    try {
        if (!BackupDatabase(backup, login, alias, port, host, password, false)) {
            QFile::remove(backup);
            return false;
        }
        // The packed and the plain copy take the rights of the backup they are made of.
        const QFileDevice::Permissions rights = maintenanceBackupRights(DatabasePath(alias));
        if (!QFile::setPermissions(backup, rights))
            throw VedError(QStringLiteral("Неможливо змінити права доступу до файлу ") + backup);
        if (compress) {
            // Made and named here, in the thread that also takes the name away when the program is
            // asked to end: the packer's thread only writes into it, so no part of the archive can
            // appear after the request was carried out.
            QFile out(writing);
            if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(rights))
                throw VedError(QStringLiteral("Неможливо створити файл ") + target);
            CompressToArchive(backup, out, target);
            out.close();
        } else {
            if (!QFile::copy(backup, writing) || !QFile::setPermissions(writing, rights))
                throw VedError(QStringLiteral("Неможливо створити файл ") + target);
        }
        QFile::remove(target);
        if (!QFile::rename(writing, target)) throw VedError(QStringLiteral("Неможливо створити файл ") + target);
    } catch (...) {
        QFile::remove(backup);
        QFile::remove(writing);
        throw;
    }
    QFile::remove(backup);
    // Logged done only now: the file the user keeps is written.
    BackupWritten(alias);
    return true;
}

bool DatabaseManager::CompressToArchive(const QString& file, QFileDevice& out, const QString& archive)
{
    ProgressStart(maintenanceKib(QFileInfo(file).size()), QStringLiteral("Створення архіву"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            platform::SevenZipPackInto(file, out, archive, [&link](qint64 done) { link.setPosition(done / 1024); });
        });
    } catch (...) {
        ProgressStop();
        throw;
    }
    AddLog(QStringLiteral("База"), QStringLiteral("Файл ") + managerQuoted(file) + QStringLiteral(" стиснутий до ") +
                                       managerQuoted(archive));
    ProgressStop();
    return true;
}

bool DatabaseManager::ExtractFromArchive(const QString& archive, const QString& target)
{
    QString extracted;
    QString failure;
    ProgressStart(maintenanceKib(QFileInfo(archive).size()), QStringLiteral("Розпаковка архіву"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            platform::SevenZipList(archive);
            // Into the target's own folder, under the item's bare name.
            extracted = platform::SevenZipExtractFirst(archive, QFileInfo(target).absolutePath(),
                                                       [&link](qint64 done) { link.setPosition(done / 1024); });
        });
    } catch (const VedError& e) {
        failure = e.text();
    }
    ProgressStop();
    if (!failure.isEmpty()) {
        AddLog(QStringLiteral("Помилка"), failure);
        core::messageDlg(failure, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    if (QFileInfo(extracted).absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
        QFile::remove(target);
        const bool copied = QFile::copy(extracted, target);
        QFile::remove(extracted);
        if (!copied) {
            AddLog(QStringLiteral("Помилка"), QStringLiteral("Неможливо створити файл ") + target);
            core::messageDlg(QStringLiteral("Неможливо створити файл ") + target, core::MsgKind::Error, core::mbOK);
            throw AbortError();
        }
    }
    AddLog(QStringLiteral("База"), QStringLiteral("Файл ") + managerQuoted(archive) + QStringLiteral(" розпакований до ") +
                                       managerQuoted(target));
    return true;
}

int DatabaseManager::CountDatabaseUsers(const QString& host, const QString& port, const QString& alias,
                                        const QString& password, const QString& login)
{
    db::ConnectParams p;
    p.database = ConnectionString(host, port, alias);
    p.user = login;
    p.password = password;
    int others = 0;
    try {
        RunWork([&](ManagerWorkLink&) {
            db::Database connection;
            connection.setParams(p);
            connection.open();
            db::Transaction tr(connection, db::Transaction::readParams());
            db::Query q(connection, tr);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                    "AND MON$SYSTEM_FLAG = 0"));
            q.open();
            others = q.field(0).asInteger();
            tr.commit();
        });
    } catch (const VedError&) {
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Помилка підключення до бази ") + managerQuoted(alias));
        return -1;  // not known: no user counted
    }
    return others;
}

bool DatabaseManager::DisconnectDatabaseUsers(const QString& host, const QString& port, const QString& alias,
                                              const QString& password, const QString& login)
{
    const int users = CountDatabaseUsers(host, port, alias, password, login);
    const QString quoted = QStringLiteral("«") + alias + QStringLiteral("»");
    if (!ConfirmCuttingUsersOff(users, QStringLiteral("До бази даних ") + quoted,
                                QStringLiteral("до бази даних ") + quoted))
        return false;
    if (!SetDatabaseState(host, port, false, alias, password, login)) return false;
    const bool online = SetDatabaseState(host, port, true, alias, password, login);
    AddLog(QStringLiteral("База"),
           QStringLiteral("Користувачів бази даних ") + managerQuoted(alias) + QStringLiteral(" відключено") +
               (users > 0 ? QStringLiteral(" (підключених було ") + QString::number(users) + QStringLiteral(")")
                          : users == 0 ? QStringLiteral(" (підключених не було)") : QString()) +
               (online ? QString() : QStringLiteral("; база залишилась відключеною")));
    return online;
}

bool DatabaseManager::RestoreDatabase(const QString& backupFile, const QString& login, const QString& alias,
                                      const QString& port, const QString& host, const QString& password,
                                      bool tellUsers, const QString& chosenFile)
{
    return RestoreOver(backupFile, login, alias, port, host, password, tellUsers, chosenFile, nullptr);
}

bool DatabaseManager::RestoreOver(const QString& backupFile, const QString& login, const QString& alias,
                                  const QString& port, const QString& host, const QString& password, bool tellUsers,
                                  const QString& chosenFile, const db::DatabaseHeader* held)
{
    const QString database = DatabasePath(alias);
    const QString restored = maintenanceSibling(database, QStringLiteral(".$db"));
    const QString old = maintenanceSibling(database, QStringLiteral(".oldgdb"));
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    auto hook = [this](int step) {
        if (d->restoreStepHook) d->restoreStepHook(step);
    };
    auto setOnline = [&](const QString& file) {
        try {
            RunWork([&](ManagerWorkLink&) { db::ServiceManager(params).bringOnline(file); });
        } catch (const VedError& e) {
            AddLog(QStringLiteral("Помилка"), e.text());
        }
    };
    // Whoever wrote to the database while it is restored would lose it to the restored file:
    // from the check of its users to the swap nobody is let in, and its header, as it was
    // when it was shut down, tells at the swap that nobody was (another program could have
    // brought it online meanwhile).
    db::DatabaseHeader atHold = held ? *held : db::DatabaseHeader{};
    bool progressOpen = false;
    bool heldDown = held != nullptr;
    HeldDown holding;
    if (held) holding.hold(database, old, params);
    try {
        hook(1);
        if (!QFileInfo::exists(database))
            throw RestoreStop{QStringLiteral("Файл бази даних не знайдено! Операція зупинена. (1)")};
        hook(2);
        if (!held) {
            const QString attached = QStringLiteral("До бази підключені користувачі! Операція зупинена. (2)");
            if (CountDatabaseUsers(host, port, alias, password, login) > 0) throw RestoreStop{attached};
            // Refused by the engine when somebody attached after the count.
            holding.hold(database, old, params);
            bool unused = false;
            RunWork([&](ManagerWorkLink&) {
                db::ServiceManager svc(params);
                unused = svc.shutdownIfUnused(database);
                if (unused) {
                    heldDown = true;
                    atHold = svc.header(database);
                }
            });
            if (!unused) throw RestoreStop{attached};
        }
        hook(3);
        if (QFileInfo::exists(restored) && !QFile::remove(restored))
            throw RestoreStop{QStringLiteral(
                "Файл тимчасової бази даних зайнятий або недостатньо прав! Операція зупинена. (3)")};
        ProgressStart(3000, QStringLiteral("Відновлення бази"));
        progressOpen = true;
        RunWork([&](ManagerWorkLink& link) {
            db::ServiceManager(params).restore(backupFile, restored, 4096, 3000, [&link](const QString&) { link.step(1); });
        });
        // Before anyone can attach to it under the database's name.
        if (tellUsers) LeaveRestoreNotice(host, port, alias, restored, backupFile, chosenFile, login, password);
        hook(4);
        hook(5);
        if (QFileInfo::exists(old) && !QFile::remove(old))
            throw RestoreStop{QStringLiteral("Файл бази даних зайнятий або недостатньо прав! Операція зупинена. (5)")};
        hook(6);
        if (!QFile::rename(database, old))
            throw RestoreStop{QStringLiteral("Файл бази даних зайнятий або недостатньо прав! Операція зупинена. (6)")};
        // Read under its new name, which nobody attaches to: nothing can change it after the
        // look.
        db::DatabaseHeader now;
        try {
            RunWork([&](ManagerWorkLink&) { now = db::ServiceManager(params).header(old); });
        } catch (...) {
            QFile::rename(old, database);
            throw;
        }
        if (!now.fullShutdown || !now.sameWorkAs(atHold)) {
            QFile::rename(old, database);
            // What was restored is older than what the users wrote: of no use.
            QFile::remove(restored);
            throw RestoreStop{held ? QStringLiteral("Стиснення бази ") + managerQuoted(alias) +
                                         QStringLiteral(" зупинено: під час стиснення з базою працювали користувачі. "
                                                        "Нічого не втрачено: база залишилась такою, як є, з усім, що "
                                                        "вони внесли.")
                                   : QStringLiteral("Під час відновлення до бази підключились користувачі! Операція "
                                                    "зупинена. (4)")};
        }
        hook(7);
        if (!QFile::rename(restored, database)) {
            // Back where its profile finds it.
            QFile::rename(old, database);
            throw RestoreStop{QStringLiteral("Файл бази даних зайнятий або недостатньо прав! Операція зупинена. (7)")};
        }
        heldDown = false;
        holding.release();
        // Shared with the other users of the computer as a new database is.
        TD1::GrantFileAccess(database);
        // The previous database stays beside as a usable copy.
        setOnline(old);
    } catch (const RestoreStop& stop) {
        if (heldDown) setOnline(database);
        if (progressOpen) ProgressStop();
        AddLog(QStringLiteral("Помилка"), stop.text);
        core::messageDlg(stop.text, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    } catch (const VedError& e) {
        // The restore itself refused (a damaged backup): the database stays as it was, and
        // the log says why, as for a damaged archive.
        if (heldDown) setOnline(database);
        if (progressOpen) ProgressStop();
        QFile::remove(restored);
        const QString text = QStringLiteral("Базу ") + managerQuoted(alias) + QStringLiteral(" не відновлено з файлу ") +
                             managerQuoted(QDir::toNativeSeparators(backupFile)) + QStringLiteral(":\r\n") + e.text();
        AddLog(QStringLiteral("Помилка"), text);
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    } catch (...) {
        if (heldDown) setOnline(database);
        if (progressOpen) ProgressStop();
        throw;
    }
    AddLog(QStringLiteral("База"), alias + QStringLiteral(" відновлена"));
    ProgressStop();
    return true;
}

void DatabaseManager::LeaveRestoreNotice(const QString& host, const QString& port, const QString& alias,
                                         const QString& restored, const QString& backupFile, const QString& chosenFile,
                                         const QString& login, const QString& password)
{
    core::RestoreNotice notice;
    notice.archived = db::backupStartTime(backupFile);
    notice.archive = chosenFile.isEmpty() ? backupFile : chosenFile;
    db::ConnectParams p;
    p.database = ConnectionString(host, port, restored);
    p.user = login;
    p.password = password;
    try {
        RunWork([&](ManagerWorkLink&) {
            db::Database connection;
            connection.setParams(p);
            connection.open();
            core::WriteRestoreNotice(connection, notice);
            connection.close();
        });
    } catch (const VedError& e) {
        // The restore is the administrator's to finish; that the users will not be told is
        // his to know.
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Користувачам бази ") + managerQuoted(alias) +
                                              QStringLiteral(" не буде повідомлено, що її відновлено з архіву: ") +
                                              e.text());
    }
}

bool DatabaseManager::RestoreToNewFile(const QString& backupFile, const QString& target, const QString& login,
                                       const QString& port, const QString& host, const QString& password)
{
    const QString file = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    const auto stop = [this](const QString& text) {
        AddLog(QStringLiteral("Помилка"), text);
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    };
    if (QFileInfo::exists(file))
        stop(QStringLiteral("Файл ") + managerQuoted(file) +
             QStringLiteral(" вже існує: для відновлення виберіть ім’я нового файлу бази."));
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        stop(QStringLiteral("Неможливо створити каталог ") + managerQuoted(QFileInfo(file).absolutePath()));
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    const UnfinishedFile unfinished(file);
    ProgressStart(3000, QStringLiteral("Відновлення бази"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::ServiceManager(params).restore(backupFile, file, 4096, 3000, [&link](const QString&) { link.step(1); });
        });
    } catch (const AbortError&) {
        ProgressStop();
        QFile::remove(file);
        throw;
    } catch (const VedError& e) {
        // The restore itself refused (a damaged backup): the log says why, as it does for a
        // restore over a database, and no half a database is left behind.
        ProgressStop();
        QFile::remove(file);
        stop(QStringLiteral("Файл ") + managerQuoted(QDir::toNativeSeparators(backupFile)) +
             QStringLiteral(" не відновлено до ") + managerQuoted(QDir::toNativeSeparators(file)) + QStringLiteral(":\r\n") +
             e.text());
    } catch (...) {
        ProgressStop();
        // A restore cut off leaves no half a database behind.
        QFile::remove(file);
        throw;
    }
    ProgressStop();
    TD1::GrantFileAccess(file);

    // In the list under the file's name and an alias the engine takes, not given yet.
    // The Latin letters, digits and underscores of the name; a name of other letters gives
    // "DB" and its digits ("Копія 2" → DB_2).
    QString base = QFileInfo(file).completeBaseName().toUpper();
    base.remove(QRegularExpression(QStringLiteral("[^A-Z0-9_]")));
    if (base.isEmpty() || !base.at(0).isLetter()) base = base.isEmpty() ? QStringLiteral("DB") : QStringLiteral("DB_") + base;
    QString alias = base;
    for (int n = 2; LocateAlias(alias); ++n) alias = base + QLatin1Char('_') + QString::number(n);
    d->databases.checkBrowseMode();
    d->databases.append();
    const QDateTime now = Now();
    d->databases.setValue(QStringLiteral("Name"), QFileInfo(file).completeBaseName());
    d->databases.setValue(QStringLiteral("Path"), file);
    d->databases.setValue(QStringLiteral("AliasFB"), alias);
    d->databases.setValue(QStringLiteral("Created"), now);
    d->databases.setValue(QStringLiteral("Changed"), now);
    d->databases.post();
    SaveFiles();
    AddLog(QStringLiteral("База"), QStringLiteral("Файл ") + managerQuoted(backupFile) + QStringLiteral(" відновлено до ") +
                                       managerQuoted(file) + QStringLiteral(" (") + alias + QLatin1Char(')'));
    return true;
}

bool DatabaseManager::ValidateDatabase(const QString& login, const QString& password, const QString& alias,
                                       const QString& port, const QString& host)
{
    const QString database = DatabasePath(alias);
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    ProgressStart(2, QStringLiteral("Перевірка"));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::ServiceManager svc(params);
            svc.validate(database);
            link.step(1);
            svc.sweep(database);
            link.step(1);
        });
    } catch (const db::DbError& e) {
        ProgressStop();
        // The engine's own words (English) name no way out.
        if (e.isRefusedForOtherUsers())
            throw VedError(QStringLiteral("Базу ") + managerQuoted(alias) +
                           QStringLiteral(" не перевірено: до неї підключені користувачі, а перевірити та полагодити базу "
                                          "можна лише без них. Спершу відключіть користувачів («Відключити»), потім "
                                          "повторіть «Полагодити»."));
        throw;
    } catch (...) {
        ProgressStop();
        throw;
    }
    AddLog(QStringLiteral("База"), alias + QStringLiteral(" перевірена"));
    if (LocateAlias(alias)) {
        d->databases.edit();
        d->databases.setValue(QStringLiteral("LastCheck"), Now());
        d->databases.post();
    }
    ProgressStop();
    return true;
}

bool DatabaseManager::SetDatabaseState(const QString& host, const QString& port, bool online, const QString& alias,
                                       const QString& password, const QString& login)
{
    const QString database = DatabasePath(alias);
    if (!QFileInfo::exists(database)) return false;
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    ProgressStart(2, QStringLiteral("Зупинка бази ") + managerQuoted(alias));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::ServiceManager svc(params);
            if (online) svc.bringOnline(database);
            else svc.shutdown(database);
            link.step(1);
        });
    } catch (const VedError& e) {
        ProgressStop();
        AddLog(QStringLiteral("Помилка"), e.text());
        return false;
    }
    ProgressStep(1);
    ProgressStop();
    return true;
}

bool DatabaseManager::CompressDatabase(const QString& login, const QString& password, const QString& alias,
                                       const QString& port, const QString& host)
{
    const QString database = DatabasePath(alias);
    const QString backup = ManagerTempFolder() + BackupBaseName(alias, Now()) + QStringLiteral(".gbk");
    // The database stays shut down from the cut to the swap: what a user wrote in it between
    // the backup and the restore would be lost with the file the restored one replaces. The
    // backup service needs an attachment, which a database shut down lets nobody have (the
    // single-user mode lets one in, and every user of the program logs in as its owner), so
    // it reads a copy of the file made while shut down, under a name nobody attaches to.
    const QString copy = maintenanceSibling(database, QStringLiteral(".$cpy"));
    QFile::remove(backup);
    const db::ServiceParams params{maintenanceServerName(host, port, d->embedded), login, password};
    HeldDown holding;
    holding.hold(database, maintenanceSibling(database, QStringLiteral(".oldgdb")), params);
    if (!SetDatabaseState(host, port, false, alias, password, login)) return false;
    const UnfinishedFile unfinishedCopy(copy);
    bool handedOver = false;   // the restore brings the database online when it fails
    bool done = false;
    try {
        db::DatabaseHeader held;
        RunWork([&](ManagerWorkLink&) { held = db::ServiceManager(params).header(database); });
        ProgressStart(maintenanceKib(QFileInfo(database).size()), QStringLiteral("Копіювання бази"));
        QString failure;
        try {
            RunWork([&](ManagerWorkLink& link) {
                failure = maintenanceCopyFile(database, copy, [&link](qint64 bytes) { link.setPosition(bytes / 1024); });
                if (failure.isEmpty()) db::ServiceManager(params).bringOnline(copy);
            });
        } catch (...) {
            ProgressStop();
            throw;
        }
        ProgressStop();
        if (!failure.isEmpty())
            throw VedError(QStringLiteral("Базу ") + managerQuoted(alias) + QStringLiteral(" не стиснуто: неможливо створити файл ") +
                           managerQuoted(QDir::toNativeSeparators(copy)) + QStringLiteral(" (") + failure +
                           QStringLiteral(")."));
        BackupFrom(copy, backup, login, alias, port, host, password, true);
        QFile::remove(copy);
        handedOver = true;
        done = RestoreOver(backup, login, alias, port, host, password, false, QString(), &held);
    } catch (...) {
        if (!handedOver) {
            try {
                RunWork([&](ManagerWorkLink&) { db::ServiceManager(params).bringOnline(database); });
            } catch (const VedError& e) {
                AddLog(QStringLiteral("Помилка"), e.text());
            }
        }
        QFile::remove(copy);
        QFile::remove(backup);
        throw;
    }
    // The manager's temporary folder goes with the process; the copy need not wait for it.
    QFile::remove(backup);
    return done;
}

void DatabaseManager::ClearDocumentFiles(const QString& host, const QString& port, const QString& alias,
                                         const QString& password, const QString& login)
{
    static const char* const tables[] = {"STAND",  "PROEKT",  "DOG",     "DOGZAKAZ", "SCHET",      "SCHETZAKAZ",
                                         "NALOG",  "RASHOD",  "ACT",     "VYPISKA",  "SCHETIN",    "NALOGIN",
                                         "PRIHODIN", "PDRAFT", "OPLATA", "AVANS",    "NALOG_KOREG", "NALOGIN_KOREG",
                                         "OFFER",  "KASIN",   "KASOUT",  "ACTSPIS",  "OSTATIN"};
    QStringList quoted;
    for (const char* t : tables) quoted << QLatin1Char('\'') + QLatin1String(t) + QLatin1Char('\'');
    const QString sql = QStringLiteral("delete from TBL_FILES where TF_MASTER_TABLE in (") + quoted.join(QLatin1Char(',')) +
                        QLatin1Char(')');
    db::ConnectParams p;
    p.database = ConnectionString(host, port, alias);
    p.user = login;
    p.password = password;
    QString failure;
    ProgressStart(1, QStringLiteral("Очистка бази ") + managerQuoted(alias));
    try {
        RunWork([&](ManagerWorkLink& link) {
            db::Database connection;
            connection.setParams(p);
            connection.open();
            db::Transaction tr(connection, {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"),
                                            QStringLiteral("wait")});
            try {
                db::Query q(connection, tr);
                q.setSql(sql);
                q.exec();
                tr.commit();
            } catch (...) {
                if (tr.inTransaction()) tr.rollback();
                throw;
            }
            link.step(1);
        });
    } catch (const VedError& e) {
        failure = e.text();
    }
    ProgressStop();
    if (!failure.isEmpty()) {
        const QString text = QStringLiteral("Помилка підключення до бази ") + managerQuoted(alias);
        AddLog(QStringLiteral("Помилка"), text);
        core::messageDlg(text + QStringLiteral("\r\n") + failure, core::MsgKind::Error, core::mbOK);
        throw AbortError();
    }
    AddLog(QStringLiteral("База"), alias + QStringLiteral(" очищена"));
}

} // namespace exchange
