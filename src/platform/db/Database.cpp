#include "platform/db/Database.h"
#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch_p.h"
#include "platform/db/Bounded_p.h"
#include "platform/db/Codec1251.h"
#include "platform/db/EngineWords_p.h"
#include "platform/db/EngineEnd.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/CommonFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ibase.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#ifndef VEDARII_FIREBIRD_ROOT
#define VEDARII_FIREBIRD_ROOT "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace db {

namespace {
std::once_flag g_engineOnce;

// A folder of this user's under the standard location; where that cannot be had, the user's
// private temporary folder (mode 0700: the engine's users and SYSDBA's password are kept
// there, never in a folder others may enter). Empty when neither can be had.
QString engineBase(QStandardPaths::StandardLocation location)
{
    const QString base = QStandardPaths::writableLocation(location);
    if (!base.isEmpty() && QDir().mkpath(base)) return base + QStringLiteral("/vedarii");
    try {
        return platform::UserTempFolder();
    } catch (const VedError&) {
        return {};
    }
}

// The embedded engine reads its configuration from $FIREBIRD. Debian's runs it in
// the mode that locks a database file to one process; ours shares the file
// (SuperClassic) so the program, its database manager and a second user can open it.
void prepareEngineFolder()
{
    if (qEnvironmentVariableIsSet("FIREBIRD"))
        return;
    const QString root = defaultEngineRoot();
    if (!prepareEngineRoot(root))
        return;
    qputenv("FIREBIRD", QFile::encodeName(root));
    // The engine's lock files live in one folder for every process that shares a
    // database. When the system's folder is not ours to write (the server package
    // gives it to its own user), this user's processes share one of their own: they
    // matter only while the processes run, so the cache holds them.
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        const QFileInfo systemLock(QStringLiteral("/tmp/firebird"));
        if (systemLock.exists() && !(systemLock.isDir() && systemLock.isWritable())) {
            if (const QString base = engineBase(QStandardPaths::GenericCacheLocation); !base.isEmpty()) {
                const QString lock = base + QStringLiteral("/firebird-lock");
                QDir().mkpath(lock);
                qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
            }
        }
    }
}
} // namespace

QString defaultEngineRoot()
{
    // The aliases, the server's port and its users (SYSDBA's password) must outlive a
    // cleaned cache: they live with the user's data.
    const QString base = engineBase(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/firebird");
}

bool prepareEngineRoot(const QString& root)
{
    const QString systemRoot = QStringLiteral(VEDARII_FIREBIRD_ROOT);
    if (root.isEmpty() || !QDir().mkpath(root))
        return false;
    // The file is the database manager's too (the server's port, its security database):
    // only the mode line is ours here, every other line stays.
    QFile f(root + QStringLiteral("/firebird.conf"));
    QList<QByteArray> lines;
    if (f.open(QIODevice::ReadOnly)) {
        lines = f.readAll().split('\n');
        f.close();
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    }
    if (lines.isEmpty()) lines << "# Private configuration of the embedded engine (written by the program)";
    bool found = false;
    bool changed = false;
    for (QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        const int eq = t.indexOf('=');
        if (t.startsWith('#') || eq <= 0 || t.left(eq).trimmed().toLower() != "servermode") continue;
        if (found || t.mid(eq + 1).trimmed().toLower() != "superclassic") {
            line = found ? QByteArray() : QByteArrayLiteral("ServerMode = SuperClassic");
            changed = true;
        }
        found = true;
    }
    if (!found) {
        lines << QByteArrayLiteral("ServerMode = SuperClassic");
        changed = true;
    }
    if (changed && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(lines.join('\n') + '\n');
        f.close();
    }
    // The character-set module is looked up by its real path under the root, so it
    // is copied; everything else is linked.
    const QString intl = root + QStringLiteral("/intl");
    if (QFileInfo(intl).isSymLink()) QFile::remove(intl);
    QDir().mkpath(intl);
    const QDir systemIntl(systemRoot + QStringLiteral("/intl"));
    for (const QFileInfo& fi : systemIntl.entryInfoList(QDir::Files)) {
        const QString copy = intl + QLatin1Char('/') + fi.fileName();
        const QFileInfo have(copy);
        if (!have.exists() || have.size() != fi.size() || have.lastModified() < fi.lastModified()) {
            QFile::remove(copy);
            QFile::copy(fi.canonicalFilePath(), copy);
        }
    }
    for (const char* entry : {"plugins", "firebird.msg", "plugins.conf", "UDF", "lib"}) {
        const QString link = root + QLatin1Char('/') + QLatin1String(entry);
        const QString target = systemRoot + QLatin1Char('/') + QLatin1String(entry);
        if (QFileInfo(link).symLinkTarget() != target) {
            QFile::remove(link);
            if (QFileInfo::exists(target))
                QFile::link(target, link);
        }
    }
    return true;
}

namespace {
std::mutex g_keptMutex;
std::condition_variable g_keptChanged;
bool g_holdAttachments = false;
std::vector<std::unique_ptr<Database>>& keptAttachments()
{
    static std::vector<std::unique_ptr<Database>> kept;
    return kept;
}
// The database names of the attachments announced and not yet kept or withdrawn.
std::vector<QString>& announcedAttachments()
{
    static std::vector<QString> announced;
    return announced;
}
// Takes one announcement of the name off; the caller holds g_keptMutex.
void settleAnnouncement(const QString& database)
{
    auto& announced = announcedAttachments();
    if (const auto it = std::find(announced.begin(), announced.end(), database); it != announced.end()) {
        announced.erase(it);
        g_keptChanged.notify_all();
    }
}
} // namespace

void announceAttachment(const QString& database)
{
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    announcedAttachments().push_back(database);
}

void withdrawAttachment(const QString& database)
{
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    settleAnnouncement(database);
}

void holdAttachments(bool on)
{
    std::vector<std::unique_ptr<Database>> closing;
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        g_holdAttachments = on;
        if (!on) closing.swap(keptAttachments());
    }
    // Detached outside the lock; a detach that fails leaves nothing to do.
    for (auto& database : closing) {
        try {
            database->close();
        } catch (const std::exception&) {
        }
    }
}

void keepAttachment(std::unique_ptr<Database> database)
{
    if (!database) return;
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        settleAnnouncement(database->params().database);
        if (g_holdAttachments) {
            keptAttachments().push_back(std::move(database));
            return;
        }
    }
    try {
        database->close();
    } catch (const std::exception&) {
    }
}

bool Database::adoptKeptAttachment(bool waitForAnnounced)
{
    if (isOpen()) return false;
    std::unique_ptr<Database> taken;
    {
        std::unique_lock<std::mutex> lock(g_keptMutex);
        auto& kept = keptAttachments();
        const ConnectParams& want = d->params;
        // An attachment of this database on its way is waited for, not met by a second one
        // made beside it (both would read the engine's tables at once).
        const auto& announced = announcedAttachments();
        const auto settled = [&] {
            return std::find(announced.begin(), announced.end(), want.database) == announced.end();
        };
        if (!waitForAnnounced && !settled()) return false;
        // An attachment that has not come within the bound is not waited for longer: the
        // caller's own attach then meets what holds it up, and is told.
        if (!g_keptChanged.wait_for(lock, serverAnswerBound(), settled)) return false;
        const auto same = [&want](const std::unique_ptr<Database>& db) {
            const ConnectParams& have = db->params();
            // The embedded engine takes the login as it is given; a server checks the password.
            return db->isOpen() && have.database == want.database &&
                   have.user.compare(want.user, Qt::CaseInsensitive) == 0 && have.role == want.role &&
                   have.charset.compare(want.charset, Qt::CaseInsensitive) == 0 &&
                   (!isRemote(want.database) || have.password == want.password) && db->d->transactions.empty() &&
                   db->d->queries.empty();
        };
        const auto found = std::find_if(kept.begin(), kept.end(), same);
        if (found == kept.end()) return false;
        taken = std::move(*found);
        kept.erase(found);
    }
    forgetTableUse(*d);
    d->toldWrites = std::move(taken->d->toldWrites);
    taken->d->toldWrites.clear();
    d->attachmentChanged();
    d->att = taken->d->att;
    taken->d->att = nullptr;
    d->end = taken->d->end;
    d->server = taken->d->server;
    d->unanswered = taken->d->unanswered.load();
    d->notes = std::move(taken->d->notes);
    taken->d->notes.clear();
    return true;
}

void Database::setNote(const QString& name, const QVariant& value) { d->notes.insert(name, value); }

QVariant Database::takeNote(const QString& name) { return d->notes.take(name); }

namespace {
std::atomic<bool> g_engineStarted{false};
}

void initEngine()
{
    std::call_once(g_engineOnce, [] {
        prepareEngineFolder();
        g_engineStarted = true;
    });
}

bool engineStarted() { return g_engineStarted; }

QString engineConfigFolder()
{
    initEngine();
    return QFile::decodeName(qgetenv("FIREBIRD"));
}

bool DbError::isConnectionLost() const noexcept
{
    if (m_unanswered) return true;
    for (long c : m_codes) {
        switch (c) {
        case isc_network_error: case isc_net_read_err: case isc_net_write_err:
        case isc_lost_db_connection: case isc_shutdown: case isc_att_shutdown:
        case isc_conn_lost:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool DbError::isShutdown() const noexcept { return hasCode(isc_shutdown) || hasCode(isc_att_shutdown); }

bool DbError::isObjectInUse() const noexcept { return hasCode(isc_obj_in_use); }

bool DbError::isRefusedForOtherUsers() const noexcept { return hasCode(isc_cant_validate); }

bool DbError::isLockConflict() const noexcept
{
    // The engine reports the end of a lock time-out as a deadlock with a read or update
    // conflict, the same as a writer that does not wait.
    for (long c : m_codes) {
        switch (c) {
        case isc_lock_conflict: case isc_lock_timeout: case isc_update_conflict: case isc_read_conflict:
        case isc_deadlock:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool DbError::isDuplicateKey() const noexcept
{
    return hasCode(isc_unique_key_violation) || hasCode(isc_no_dup);
}

namespace fb {

Firebird::IMaster* master()
{
    initEngine();
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

void Pb::str(unsigned char t, const QByteArray& v)
{
    m_bytes.push_back(t);
    const auto n = static_cast<unsigned char>(std::min<qsizetype>(v.size(), 255));
    m_bytes.push_back(n);
    m_bytes.insert(m_bytes.end(), v.constData(), v.constData() + n);
}

void Pb::num(unsigned char t, int v)
{
    m_bytes.push_back(t);
    m_bytes.push_back(4);
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<unsigned char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF));
}

namespace {
// The engine's texts are ASCII, but quoted data values and names arrive in the connection's set.
QString engineString(const QByteArray& bytes)
{
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8);
    const QString text = toUtf16(bytes);
    return toUtf16.hasError() ? fromCp1251(bytes) : text;
}
} // namespace

QString statusText(const Firebird::IStatus* status)
{
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, const_cast<Firebird::IStatus*>(status));
    return engineString(QByteArray(buf)).trimmed();
}

DbError toDbError(const Firebird::FbException& e, const QString& sql)
{
    const Firebird::IStatus* st = e.getStatus();
    QList<long> codes;
    QList<StatusPart> parts;
    const auto text = [](const char* s, qsizetype n) { return engineString(QByteArray(s, n)); };
    const intptr_t* v = const_cast<Firebird::IStatus*>(st)->getErrors();
    for (const intptr_t* p = v; p && *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        switch (kind) {
        case isc_arg_gds:
            codes.push_back(static_cast<long>(*p));
            parts.push_back({static_cast<long>(*p++), {}});
            break;
        case isc_arg_string:
        case isc_arg_interpreted: {
            const char* s = reinterpret_cast<const char*>(*p++);
            if (kind == isc_arg_string && !parts.isEmpty() && s) parts.last().args << text(s, qsizetype(std::strlen(s)));
            break;
        }
        case isc_arg_cstring: {
            const auto n = static_cast<qsizetype>(*p++);
            const char* s = reinterpret_cast<const char*>(*p++);
            if (!parts.isEmpty() && s) parts.last().args << text(s, n);
            break;
        }
        case isc_arg_number:
            if (!parts.isEmpty()) parts.last().args << QString::number(static_cast<long>(*p));
            ++p;
            break;
        default:
            ++p;
            break;
        }
    }
    const int sqlCode = static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(v)));
    const QString engine = statusText(st);
    const QString words = EngineFailureWords(parts, sql);
    DbError error(words.isEmpty() ? engine : words, codes, sqlCode, sql);
    error.setEngineText(engine);
    return error;
}

} // namespace fb

// ---------------------------------------------------------------------------

Database::Database() : d(std::make_unique<Impl>()) {}

Database::~Database()
{
    close();
    {
        // A watch's thread that comes to ask finds the object gone.
        const std::lock_guard<std::recursive_mutex> calls(d->gate->calls);
        d->gate->db = nullptr;
    }
    // Objects still alive lose their link to us.
    for (auto* q : d->queries) q->db = nullptr;
    for (auto* t : d->transactions) t->db = nullptr;
}

void Database::setParams(const ConnectParams& params) { d->params = params; }
const ConnectParams& Database::params() const { return d->params; }
void Database::setTextDecoder(TextDecoder decoder) { d->textDecoder = std::move(decoder); }
const Database::TextDecoder& Database::textDecoder() const { return d->textDecoder; }
bool Database::isOpen() const { return d->att != nullptr; }

bool Database::isRemote(const QString& database)
{
    // "host:path" or "host/port:path"; a Windows drive letter ("C:") is a path.
    const int colon = database.indexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    if (colon == 1 && database.size() > 2 && (database[2] == QLatin1Char('\\') || database[2] == QLatin1Char('/')))
        return false;
    const int slash = database.indexOf(QLatin1Char('/'));
    return slash < 0 || slash > 0;  // a path starting with "/" has no host part
}

bool Database::isThisComputer(const QString& host)
{
    if (host.isEmpty()) return false;
    const QString own = QSysInfo::machineHostName();
    if (own.isEmpty()) return false;
    return host.compare(own, Qt::CaseInsensitive) == 0 ||
           host.compare(own.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive) == 0;
}

QString Database::clientServer(const QString& server)
{
    const int slash = server.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? server : server.left(slash);
    if (!isThisComputer(host)) return server;
    return QStringLiteral("127.0.0.1") + (slash < 0 ? QString() : server.mid(slash));
}

QString Database::clientName(const QString& database)
{
    if (!isRemote(database)) return database;
    const int colon = database.indexOf(QLatin1Char(':'));
    return clientServer(database.left(colon)) + database.mid(colon);
}

static fb::Pb buildDpb(const ConnectParams& p)
{
    fb::Pb dpb(isc_dpb_version1);
    dpb.str(isc_dpb_user_name, p.user.toUtf8());
    if (!p.password.isEmpty()) dpb.str(isc_dpb_password, p.password.toUtf8());
    if (!p.role.isEmpty()) dpb.str(isc_dpb_sql_role_name, p.role.toUtf8());
    dpb.str(isc_dpb_lc_ctype, p.charset.toLatin1());
    // The attach itself is waited for at most the bound (attachWithin); the client's own
    // time-out, a little later, only ends the connection it left behind.
    int timeout = p.connectTimeout;
    if (timeout <= 0 && Database::isRemote(p.database))
        timeout = static_cast<int>((serverAnswerBound().count() + 999) / 1000) + 5;
    if (timeout > 0) dpb.num(isc_dpb_connect_timeout, timeout);
    return dpb;
}

// The server of a database name as the client reaches it; empty for a local file.
static QString watchedServer(const QString& database)
{
    if (!Database::isRemote(database)) return {};
    return Database::clientServer(database.left(database.indexOf(QLatin1Char(':'))));
}

namespace {
// What an attach or a create on a thread of its own hands back.
struct Attaching {
    Firebird::IAttachment* att = nullptr;
    std::optional<DbError> error;
};

// The failure of an attach that the engine or the server left without an answer for the
// bound: the server took the connection and never completed the login, or the engine
// waits on a lock that another process of this computer holds and does not give up.
DbError unansweredAttach(const QString& database)
{
    const QString bound = boundText(serverAnswerBound());
    QString text;
    if (Database::isRemote(database))
        text = QStringLiteral("Сервер бази даних %1 не завершив вхід до бази даних за %2: він не відповідає.")
                   .arg(database.left(database.indexOf(QLatin1Char(':'))), bound);
    else
        text = QStringLiteral("Рушій бази даних не відкрив файл %1 за %2: базу тримає інший процес цього комп’ютера, "
                              "що не відповідає.")
                   .arg(database, bound);
    DbError error(text);
    error.setUnanswered();
    return error;
}

// Attaches (or creates) the database on a thread of its own and waits at most the bound for
// it; an attachment that comes after the bound is let go at once.
Firebird::IAttachment* attachWithin(const ConnectParams& params, const fb::Pb& dpb, bool create)
{
    const auto state = std::make_shared<Attaching>();
    const QByteArray name = QFile::encodeName(Database::clientName(params.database));
    const auto work = [state, name, dpb, create] {
        fb::Status st;
        try {
            state->att = create ? fb::provider()->createDatabase(&st, name.constData(), dpb.size(), dpb.data())
                                : fb::provider()->attachDatabase(&st, name.constData(), dpb.size(), dpb.data());
        } catch (const Firebird::FbException& e) {
            state->error = fb::toDbError(e);
        }
    };
    const auto leftOver = [state] {
        if (!state->att) return;
        fb::Status st;
        try {
            state->att->detach(&st);
        } catch (const Firebird::FbException&) {
            state->att->release();
        }
    };
    if (!runWithin(serverAnswerBound(), work, leftOver)) throw unansweredAttach(params.database);
    if (state->error) throw *state->error;
    return state->att;
}
} // namespace

void Database::open()
{
    if (isOpen()) return;
    forgetTableUse(*d);
    d->toldWrites.clear();
    d->attachmentChanged();
    d->att = attachWithin(d->params, buildDpb(d->params), false);
    d->server = watchedServer(d->params.database);
    d->unanswered = false;
}

void Database::create(const ConnectParams& params, int pageSize, bool forcedWrites)
{
    close();
    d->params = params;
    fb::Pb dpb = buildDpb(params);
    dpb.num(isc_dpb_page_size, pageSize);
    dpb.num(isc_dpb_sql_dialect, 1);
    dpb.str(isc_dpb_set_db_charset, params.charset.toLatin1());
    dpb.num(isc_dpb_force_write, forcedWrites ? 1 : 0);
    d->attachmentChanged();
    d->att = attachWithin(params, dpb, true);
    d->server = watchedServer(params.database);
    d->unanswered = false;
}

void Database::setForcedWrites(const ConnectParams& params, bool on)
{
    fb::Pb dpb = buildDpb(params);
    dpb.num(isc_dpb_force_write, on ? 1 : 0);
    Firebird::IAttachment* att = attachWithin(params, dpb, false);
    fb::Status st;
    try {
        att->detach(&st);
    } catch (const Firebird::FbException& e) {
        att->release();
        throw fb::toDbError(e);
    }
    // The engine writes its pages at the detach; a local file is also flushed from the
    // system's cache, as forced writes would have done page by page.
    if (on && !isRemote(params.database)) {
        const int fd = ::open(QFile::encodeName(params.database).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

void Database::close()
{
    d->notes.clear();
    forgetTableUse(*d);
    d->toldWrites.clear();
    if (d->watch) d->watch->stop();
    d->watch.reset();
    if (!d->att) return;
    // Not while the watch asks.
    const std::lock_guard<std::recursive_mutex> calls(d->gate->calls);
    for (auto* t : d->transactions) t->forceEnd();
    for (auto* q : d->queries) q->releaseStatement();
    if (!d->server.isEmpty()) {
        // A server's detach is watched as every other call to it.
        fb::Status st;
        try {
            const ServerCall call(d.get());
            d->att->detach(&st);
        } catch (const Firebird::FbException&) {
            d->att->release();  // a lost connection cannot detach cleanly
        }
        d->att = nullptr;
        return;
    }
    // The engine may wait at the detach on a lock that another process of this computer
    // holds: the attachment is let go within the bound, and left to end by itself after it.
    Firebird::IAttachment* att = d->att;
    d->att = nullptr;
    runWithin(
        serverAnswerBound(),
        [att] {
            fb::Status st;
            try {
                att->detach(&st);
            } catch (const Firebird::FbException&) {
                att->release();
            }
        },
        {});
}

void Database::dropDatabase()
{
    if (!d->att) return;
    for (auto* t : d->transactions) t->forceEnd();
    for (auto* q : d->queries) q->releaseStatement();
    fb::Status st;
    const ServerCall call(d.get());
    try {
        d->att->dropDatabase(&st);
        d->att = nullptr;
    } catch (const Firebird::FbException& e) {
        throw call.error(e);
    }
}

bool Database::ping()
{
    if (!d->att) return false;
    fb::Status st;
    try {
        const ServerCall call(d.get());
        d->att->ping(&st);
        return true;
    } catch (const Firebird::FbException&) {
        return false;
    }
}

void Database::watch(std::chrono::milliseconds every, QObject* context, std::function<void(const DbError&)> lost)
{
    if (d->watch) d->watch->stop();
    d->watch.reset();
    if (!d->att) return;
    // The loss is told as the program's own calls would be told it: the first that was seen.
    Impl* impl = d.get();
    d->watch = AttachmentWatch::start(d->gate, every, context, [impl, lost = std::move(lost)](const DbError& error) {
        DbError e = impl->end->first().value_or(error);
        if (impl->unanswered) e.setUnanswered();
        lost(e);
    });
}

void Database::executeImmediate(Transaction& tr, const QString& sql)
{
    if (!d->att) throw DbError(QStringLiteral("База даних не відкрита"), {}, 0, sql);
    if (!tr.inTransaction()) tr.start();
    const QByteArray text = toCp1251(sql, QStringLiteral("Текст запиту"));
    // A script may change what the statements read (its procedures, views, tables).
    forgetTableUse(*d);
    fb::Status st;
    const ServerCall call(d.get());
    try {
        d->att->execute(&st, tr.impl()->tra, text.size(), text.constData(), 1, nullptr, nullptr, nullptr, nullptr);
    } catch (const Firebird::FbException& e) {
        throw call.error(e, sql);
    }
}

bool Database::testAttach(const ConnectParams& params, QString* errorText)
{
    Database probe;
    probe.setParams(params);
    try {
        probe.open();
        probe.close();
        return true;
    } catch (const DbError& e) {
        if (errorText) *errorText = e.text();
        return false;
    }
}

} // namespace db
