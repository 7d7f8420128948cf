#include "platform/db/Services.h"
#include "platform/db/Bounded_p.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/FbApi_p.h"
#include "platform/db/Query.h"
#include "platform/db/ServerWatch.h"
#include "platform/db/Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <fcntl.h>
#include <ibase.h>
#include <memory>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace db {

namespace {
// Firebird's parameter-block builder, released when it goes.
class XpbBuilder {
public:
    XpbBuilder(unsigned kind, Firebird::ThrowStatusWrapper* status)
        : m_status(status), m_xpb(fb::util()->getXpbBuilder(status, kind, nullptr, 0)) {}
    ~XpbBuilder() { m_xpb->dispose(); }
    XpbBuilder(const XpbBuilder&) = delete;
    XpbBuilder& operator=(const XpbBuilder&) = delete;
    void tag(unsigned char t) { m_xpb->insertTag(m_status, t); }
    void text(unsigned char t, const QByteArray& value) { m_xpb->insertString(m_status, t, value.constData()); }
    void path(unsigned char t, const QString& value) { text(t, QFile::encodeName(value)); }
    void number(unsigned char t, int value) { m_xpb->insertInt(m_status, t, value); }
    void byte(unsigned char t, unsigned char value) { m_xpb->insertBytes(m_status, t, &value, 1); }
    unsigned size() { return m_xpb->getBufferLength(m_status); }
    const unsigned char* data() { return m_xpb->getBuffer(m_status); }
    // The block as bytes of its own, for a request made on another thread.
    std::vector<unsigned char> bytes() { return {data(), data() + size()}; }

private:
    Firebird::ThrowStatusWrapper* m_status;
    Firebird::IXpbBuilder* m_xpb;
};

// The embedded engine's restore asks for the next volume on the process's own terminal
// (its standard input and /dev/tty) when a backup file ends early, and waits for an
// answer there: started from a terminal, the program would hang. It reads nothing from
// either, so both are taken from the engine, which then gives up. A session leader keeps
// its terminal: giving it up would hang up the whole job.
void serviceDetachStandardInput()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            ::dup2(fd, STDIN_FILENO);
            ::close(fd);
        }
        if (::getsid(0) == ::getpid()) return;
        const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty < 0) return;
        ::ioctl(tty, TIOCNOTTY);
        ::close(tty);
    });
}

// A restore that stopped early leaves its database shut down, and the engine says
// nothing more: the database's own state tells.
bool restoredDatabaseIsOnline(const ServiceParams& params, const QString& database, QString* error)
{
    Database check;
    ConnectParams p;
    p.database = params.server.isEmpty() ? database : params.server + QLatin1Char(':') + database;
    p.user = params.user;
    p.password = params.password;
    check.setParams(p);
    try {
        check.open();
        Transaction tr(check, Transaction::readParams());
        Query q(check, tr);
        q.setSql(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
        q.open();
        const bool online = q.field(0).asInteger() == 0;
        tr.commit();
        return online;
    } catch (const DbError& e) {
        if (error) *error = e.text();
        return false;
    }
}

QString serviceLineText(const char* bytes, int size)
{
    const QByteArray raw(bytes, size);
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8);
    QString text = toUtf16(raw);
    if (toUtf16.hasError()) text = fromCp1251(raw);
    return text;
}
} // namespace

// The failure of a service request that the server (or the engine of this computer) left
// without an answer for the bound.
static DbError unansweredService(const QString& server)
{
    const QString bound = boundText(serverAnswerBound());
    DbError error(server.isEmpty()
                      ? QStringLiteral("Рушій бази даних не виконав запит до своїх служб за %1: базу тримає інший "
                                       "процес цього комп’ютера, що не відповідає.")
                            .arg(bound)
                      : QStringLiteral("Сервер бази даних %1 не відповідає: запит до його служб не завершився за %2.")
                            .arg(server, bound));
    error.setUnanswered();
    return error;
}

struct ServiceManager::Impl {
    ServiceParams params;
    Firebird::IService* service = nullptr;
    fb::Status status;

    // One request to the attached service, on a thread of its own, waited for at most the
    // bound. What it reads or writes it holds itself. Left without an answer, the service
    // goes with the request that waits on it (released once that ends), and the next call
    // attaches anew.
    using Request = std::function<void(Firebird::IService*, Firebird::ThrowStatusWrapper*)>;
    void request(const Request& op)
    {
        Firebird::IService* svc = service;
        const auto work = [svc, op] {
            fb::Status st;
            try {
                op(svc, st.get());
            } catch (const Firebird::FbException& e) {
                throw fb::toDbError(e);
            }
        };
        const auto leftOver = [svc] {
            fb::Status st;
            try {
                svc->detach(&st);
            } catch (const Firebird::FbException&) {
                svc->release();
            }
        };
        if (!runWithin(serverAnswerBound(), work, leftOver)) {
            service = nullptr;
            throw unansweredService(params.server);
        }
    }

    // Starts the action built in spb and reads its output to the end: the service is done
    // when a query gives back no line. Each query is answered within a second, with a line
    // or with word that none is ready yet, so a query left without an answer for the bound
    // is a server that does not answer.
    void runToEnd(XpbBuilder& spb, const LineHandler& onLine)
    {
        const std::vector<unsigned char> start = spb.bytes();
        request([start](Firebird::IService* svc, Firebird::ThrowStatusWrapper* st) {
            svc->start(st, static_cast<unsigned>(start.size()), start.data());
        });
        const auto buffer = std::make_shared<std::vector<unsigned char>>(32 * 1024);
        for (;;) {
            request([buffer](Firebird::IService* svc, Firebird::ThrowStatusWrapper* st) {
                static const unsigned char send[] = {isc_info_svc_timeout, 4, 0, 1, 0, 0, 0};
                static const unsigned char items[] = {isc_info_svc_line};
                svc->query(st, sizeof send, send, sizeof items, items, static_cast<unsigned>(buffer->size()),
                           buffer->data());
            });
            bool gotLine = false;
            const unsigned char* p = buffer->data();
            const unsigned char* end = p + buffer->size();
            while (p < end && *p != isc_info_end) {
                const unsigned char item = *p++;
                if (item == isc_info_svc_line) {
                    if (end - p < 2) break;
                    const int length = static_cast<int>(isc_portable_integer(p, 2));
                    p += 2;
                    if (length > end - p) break;
                    if (length > 0) {
                        gotLine = true;
                        if (onLine) onLine(serviceLineText(reinterpret_cast<const char*>(p), length));
                    }
                    p += length;
                } else if (item == isc_info_truncated || item == isc_info_svc_timeout ||
                           item == isc_info_data_not_ready) {
                    gotLine = true;  // more to come: ask again
                    break;
                } else {
                    break;
                }
            }
            if (!gotLine) break;
        }
    }

    // Full shutdown of database; waitTag says what happens to the attachments there: ended
    // by the engine after the seconds (forced), or the shutdown refused when any remain.
    void fullShutdown(const QString& database, unsigned char waitTag, int seconds);
};

ServiceManager::ServiceManager(ServiceParams params) : d(std::make_unique<Impl>()) { d->params = std::move(params); }

ServiceManager::~ServiceManager() { detach(); }

QString ServiceManager::managerName(const QString& server)
{
    return server.isEmpty() ? QStringLiteral("service_mgr") : Database::clientServer(server) + QStringLiteral(":service_mgr");
}

bool ServiceManager::isAttached() const { return d->service != nullptr; }

void ServiceManager::attach()
{
    if (d->service) return;
    std::vector<unsigned char> spbBytes;
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_ATTACH, &d->status);
        spb.text(isc_spb_user_name, d->params.user.toUtf8());
        if (!d->params.password.isEmpty()) spb.text(isc_spb_password, d->params.password.toUtf8());
        // The attach is waited for at most the bound (below); the client's own time-out, a
        // little later, only ends the connection it left behind.
        spb.number(isc_spb_connect_timeout, static_cast<int>((serverAnswerBound().count() + 999) / 1000) + 5);
        spbBytes = spb.bytes();
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    }
    // Attached on a thread of its own: a server that takes the connection and never
    // completes the login leaves the caller waiting no longer than the bound.
    struct Attaching {
        Firebird::IService* service = nullptr;
    };
    const auto state = std::make_shared<Attaching>();
    const QByteArray name = managerName(d->params.server).toUtf8();
    const auto work = [state, name, spbBytes] {
        fb::Status st;
        try {
            state->service = fb::provider()->attachServiceManager(st.get(), name.constData(),
                                                                  static_cast<unsigned>(spbBytes.size()), spbBytes.data());
        } catch (const Firebird::FbException& e) {
            throw fb::toDbError(e);
        }
    };
    const auto leftOver = [state] {
        if (!state->service) return;
        fb::Status st;
        try {
            state->service->detach(&st);
        } catch (const Firebird::FbException&) {
            state->service->release();
        }
    };
    if (!runWithin(serverAnswerBound(), work, leftOver)) throw unansweredService(d->params.server);
    d->service = state->service;
}

void ServiceManager::detach()
{
    if (!d->service) return;
    Firebird::IService* svc = d->service;
    d->service = nullptr;
    // A server that does not answer the detach is not waited for past the bound.
    runWithin(
        serverAnswerBound(),
        [svc] {
            fb::Status st;
            try {
                svc->detach(&st);
            } catch (const Firebird::FbException&) {
                svc->release();  // a lost server cannot detach cleanly
            }
        },
        {});
}

void ServiceManager::backup(const QString& database, const QString& backupFile, const LineHandler& onLine)
{
    attach();
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_backup);
        spb.path(isc_spb_dbname, database);
        spb.path(isc_spb_bkp_file, backupFile);
        spb.number(isc_spb_options, isc_spb_bkp_ignore_limbo);
        spb.tag(isc_spb_verbose);
        d->runToEnd(spb, onLine);
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    }
}

void ServiceManager::restore(const QString& backupFile, const QString& database, int pageSize, int buffers,
                             const LineHandler& onLine)
{
    attach();
    serviceDetachStandardInput();
    // The restore makes a new file: only a file it made is removed when it fails.
    const bool local = d->params.server.isEmpty();
    const bool existed = local && QFileInfo::exists(database);
    QString lastLine;
    const LineHandler keepLast = [&](const QString& line) {
        lastLine = line;
        if (onLine) onLine(line);
    };
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_restore);
        spb.path(isc_spb_bkp_file, backupFile);
        spb.path(isc_spb_dbname, database);
        spb.number(isc_spb_options, isc_spb_res_create | isc_spb_res_no_shadow);
        spb.number(isc_spb_res_page_size, pageSize);
        spb.number(isc_spb_res_buffers, buffers);
        spb.tag(isc_spb_verbose);
        d->runToEnd(spb, keepLast);
    } catch (const Firebird::FbException& e) {
        if (local && !existed) QFile::remove(database);
        throw fb::toDbError(e);
    } catch (const DbError&) {
        if (local && !existed) QFile::remove(database);
        throw;
    }
    QString error;
    if (!restoredDatabaseIsOnline(d->params, database, &error)) {
        if (local && !existed) QFile::remove(database);
        QString text = QStringLiteral("Відновлення бази не завершене: файл архіву пошкоджений або неповний.");
        if (!lastLine.trimmed().isEmpty()) text += QStringLiteral("\r\nОстанній крок: ") + lastLine.trimmed();
        if (!error.isEmpty()) text += QStringLiteral("\r\n") + error;
        throw DbError(text);
    }
}

void ServiceManager::validate(const QString& database, const LineHandler& onLine)
{
    attach();
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_repair);
        spb.path(isc_spb_dbname, database);
        spb.number(isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
        d->runToEnd(spb, onLine);
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    }
}

void ServiceManager::sweep(const QString& database, const LineHandler& onLine)
{
    attach();
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_repair);
        spb.path(isc_spb_dbname, database);
        spb.number(isc_spb_options, isc_spb_rpr_sweep_db);
        d->runToEnd(spb, onLine);
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    }
}

void ServiceManager::Impl::fullShutdown(const QString& database, unsigned char waitTag, int seconds)
{
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &status);
        spb.tag(isc_action_svc_properties);
        spb.path(isc_spb_dbname, database);
        spb.byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full);
        spb.number(waitTag, seconds);
        runToEnd(spb, {});
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    } catch (const DbError& e) {
        // Shut down already: another program's restore or compression holds it (or the
        // engine's own tools shut it down), and it is not this call's to take over.
        if (!e.hasCode(isc_bad_shutdown_mode)) throw;
        DbError held(QStringLiteral("Базу даних '") + database +
                         QStringLiteral("' вже зупинено: з нею зараз працює інша програма (відновлення чи стиснення "
                                        "бази), або її зупинили засобами Firebird."),
                     e.codes(), e.sqlCode());
        held.setEngineText(e.engineText());
        throw held;
    }
}

void ServiceManager::shutdown(const QString& database, int waitSeconds)
{
    attach();
    d->fullShutdown(database, isc_spb_prp_force_shutdown, waitSeconds);
}

bool ServiceManager::shutdownIfUnused(const QString& database)
{
    attach();
    try {
        d->fullShutdown(database, isc_spb_prp_attachments_shutdown, 0);
    } catch (const DbError& e) {
        if (e.hasCode(isc_shutfail)) return false;
        throw;
    }
    return true;
}

void ServiceManager::bringOnline(const QString& database)
{
    attach();
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_properties);
        spb.path(isc_spb_dbname, database);
        spb.byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
        d->runToEnd(spb, {});
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    } catch (const DbError& e) {
        // Online already (another program brought it online): what was asked holds.
        if (!e.hasCode(isc_bad_shutdown_mode)) throw;
    }
}

DatabaseHeader ServiceManager::header(const QString& database)
{
    attach();
    QStringList lines;
    try {
        XpbBuilder spb(Firebird::IXpbBuilder::SPB_START, &d->status);
        spb.tag(isc_action_svc_db_stats);
        spb.path(isc_spb_dbname, database);
        spb.number(isc_spb_options, isc_spb_sts_hdr_pages);
        d->runToEnd(spb, [&lines](const QString& line) { lines << line; });
    } catch (const Firebird::FbException& e) {
        throw fb::toDbError(e);
    }
    static const QRegularExpression transaction(QStringLiteral("^\\s*Next transaction\\s+(\\d+)"));
    static const QRegularExpression attachment(QStringLiteral("^\\s*Next attachment ID\\s+(\\d+)"));
    static const QRegularExpression attributes(QStringLiteral("^\\s*Attributes\\s+(.*)$"));
    DatabaseHeader header;
    bool counted[2] = {false, false};
    for (const QString& text : std::as_const(lines)) {
        // A service line may carry several lines of the report.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (const auto m = transaction.match(line); m.hasMatch()) {
                header.nextTransaction = m.captured(1).toLongLong();
                counted[0] = true;
            } else if (const auto m = attachment.match(line); m.hasMatch()) {
                header.nextAttachment = m.captured(1).toLongLong();
                counted[1] = true;
            } else if (const auto m = attributes.match(line); m.hasMatch()) {
                header.fullShutdown = m.captured(1).contains(QStringLiteral("full shutdown"));
            }
        }
    }
    if (!counted[0] || !counted[1])
        throw DbError(QStringLiteral("Рушій бази даних не повідомив стан заголовка бази ") + database);
    return header;
}

ServerUse ServiceManager::serverUse()
{
    attach();
    const auto buffer = std::make_shared<std::vector<unsigned char>>(16 * 1024);
    d->request([buffer](Firebird::IService* svc, Firebird::ThrowStatusWrapper* st) {
        static const unsigned char items[] = {isc_info_svc_svr_db_info};
        svc->query(st, 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer->size()), buffer->data());
    });
    const unsigned char* p = buffer->data();
    const unsigned char* end = p + buffer->size();
    const DbError unreported(QStringLiteral("Сервер не повідомив кількість підключень"), {});
    if (p >= end || *p != isc_info_svc_svr_db_info) throw unreported;
    ++p;
    ServerUse use;
    bool counted = false;
    while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
        const unsigned char item = *p++;
        if (item == isc_spb_num_att || item == isc_spb_num_db) {
            if (end - p < 4) throw unreported;
            const int value = static_cast<int>(isc_portable_integer(p, 4));
            p += 4;
            if (item == isc_spb_num_att) {
                use.attachments = value;
                counted = true;
            }
        } else if (item == isc_spb_dbname) {
            if (end - p < 2) throw unreported;
            const int length = static_cast<int>(isc_portable_integer(p, 2));
            p += 2;
            if (length > end - p) throw unreported;
            use.databases << QFile::decodeName(QByteArray(reinterpret_cast<const char*>(p), length));
            p += length;
        } else {
            break;
        }
    }
    if (!counted) throw unreported;
    return use;
}

int ServiceManager::attachmentCount() { return serverUse().attachments; }

} // namespace db
