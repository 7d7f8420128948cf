#include "platform/db/ServerWatch_p.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace db {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

milliseconds serverAnswerBound()
{
    // Read at every call: a test sets it for itself alone.
    if (const char* text = std::getenv("VEDARII_SERVER_ANSWER_SECONDS"); text && *text) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end != text && seconds > 0) return milliseconds(std::max<long long>(100, std::llround(seconds * 1000)));
    }
    return std::chrono::seconds(30);
}

QString boundText(milliseconds bound)
{
    const long long ms = bound.count();
    QString seconds = QString::number(ms / 1000);
    if (const long long tenths = (ms % 1000) / 100; tenths > 0) seconds += QLatin1Char(',') + QString::number(tenths);
    return seconds + QStringLiteral(" с");
}

namespace {

// The port a server is reached on when its name gives none: the client's configuration
// says, else Firebird's own.
QByteArray configuredPort()
{
    QFile conf(engineConfigFolder() + QStringLiteral("/firebird.conf"));
    QByteArray port = "3050";
    if (!conf.open(QIODevice::ReadOnly)) return port;
    for (const QByteArray& raw : conf.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        const int eq = line.indexOf('=');
        if (line.startsWith('#') || eq <= 0) continue;
        if (line.left(eq).trimmed().toLower() == "remoteserviceport") {
            const QByteArray value = line.mid(eq + 1).trimmed();
            if (!value.isEmpty()) port = value;
        }
    }
    return port;
}

// The first packet of Firebird's wire protocol: a connect request offering one protocol.
// Any server answers it (accepting or refusing the protocol) without an attachment being
// made; a server whose process is stopped or hung does not, although the system still
// accepts the TCP connection for it.
QByteArray connectRequest()
{
    QByteArray packet;
    const auto put = [&packet](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) packet.append(static_cast<char>((v >> shift) & 0xFF));
    };
    const auto putBytes = [&](const QByteArray& bytes) {
        put(static_cast<quint32>(bytes.size()));
        packet.append(bytes);
        while (packet.size() % 4) packet.append('\0');
    };
    put(1);    // op_connect
    put(19);   // for op_attach
    put(3);    // connect version 3
    put(1);    // generic architecture
    putBytes("probe");
    put(1);    // one protocol offered
    putBytes(QByteArray("\x01\x05probe", 7));   // the user's identification: a user name
    put(10);   // protocol version 10
    put(1);    // generic architecture
    put(2);    // lowest and highest packet type
    put(5);
    put(2);    // weight
    return packet;
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool askServer(const addrinfo* address, const QByteArray& request, Clock::time_point deadline)
{
    const int fd = ::socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool answered = false;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0 || errno == EINPROGRESS) {
        int error = 0;
        socklen_t size = sizeof error;
        if (waitFor(fd, POLLOUT, deadline) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0 && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
                              request.size() &&
            waitFor(fd, POLLIN, deadline)) {
            // The answer is read whole, so that closing resets nothing on the server's side.
            char answer[256];
            answered = ::recv(fd, answer, sizeof answer, 0) > 0;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return answered;
}

} // namespace

bool serverAnswers(const QString& server, milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    const int slash = server.indexOf(QLatin1Char('/'));
    QByteArray host = (slash < 0 ? server : server.left(slash)).toUtf8();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    const QByteArray port = slash < 0 ? configuredPort() : server.mid(slash + 1).toUtf8();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found) return false;
    const QByteArray request = connectRequest();
    bool answered = false;
    for (const addrinfo* a = found; a && !answered && Clock::now() < deadline; a = a->ai_next)
        answered = askServer(a, request, deadline);
    ::freeaddrinfo(found);
    return answered;
}

// One thread for the process: it sleeps while no call waits, and otherwise asks each
// server that keeps a call waiting, one after another.
class ServerWatch {
public:
    static ServerWatch& instance()
    {
        // Never destroyed: the thread may still be asking a server as the program ends.
        static ServerWatch* watch = new ServerWatch;
        return *watch;
    }

    void add(ServerCall* call)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        if (!m_started) {
            m_started = true;
            std::thread([this] { run(); }).detach();
        } else if (m_calls.size() == 1) {
            m_wake.notify_one();
        }
    }

    void remove(ServerCall* call)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.erase(std::find(m_calls.begin(), m_calls.end(), call));
    }

private:
    struct Server {
        Clock::time_point answered{};    // the last time it answered
        Clock::time_point failed{};      // the last time it did not
        Clock::time_point asked{};       // the end of the last question
    };

    // A call short enough is never asked about; a server that answered is asked again
    // after a while, one that did not soon after.
    static milliseconds firstAsk(milliseconds bound) { return std::min<milliseconds>(bound / 5, milliseconds(2000)); }
    static milliseconds askWait(milliseconds bound)
    {
        return std::clamp<milliseconds>(bound / 6, milliseconds(200), milliseconds(5000));
    }
    static milliseconds pauseAfter(bool answered, milliseconds bound)
    {
        return answered ? askWait(bound) : std::clamp<milliseconds>(bound / 30, milliseconds(50), milliseconds(1000));
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_calls.empty(); });
            const milliseconds bound = serverAnswerBound();
            const Clock::time_point now = Clock::now();
            // Each server's longest waiting call; the server to ask next, and when.
            std::map<QString, Clock::time_point> waiting;
            for (const ServerCall* call : m_calls) {
                if (call->m_db->unanswered) continue;
                auto [at, added] = waiting.emplace(call->m_server, call->m_start);
                if (!added) at->second = std::min(at->second, call->m_start);
            }
            QString next;
            Clock::time_point when = Clock::time_point::max();
            Clock::time_point since{};
            for (const auto& [name, start] : waiting) {
                const Server& s = m_servers[name];
                const Clock::time_point due =
                    std::max(start + firstAsk(bound), s.asked + pauseAfter(s.answered >= s.failed, bound));
                if (due < when) {
                    when = due;
                    next = name;
                    since = std::max(start, s.answered);
                }
            }
            if (next.isNull()) {
                m_wake.wait_for(lock, milliseconds(200));
                continue;
            }
            if (when > now) {
                m_wake.wait_until(lock, when);
                continue;
            }
            // The question ends no later than the call's bound, so that the answer missing
            // then is known at once.
            const milliseconds wait =
                std::clamp<milliseconds>(std::chrono::duration_cast<milliseconds>(since + bound - now),
                                         milliseconds(100), askWait(bound));
            lock.unlock();
            const bool answered = serverAnswers(next, wait);
            lock.lock();
            Server& s = m_servers[next];
            s.asked = Clock::now();
            (answered ? s.answered : s.failed) = s.asked;
            if (!answered) endUnanswered(next, bound);
        }
    }

    // Ends the connection of every call to the server that has waited the bound since its
    // server last answered. The caller holds the lock, so no call ends (and no attachment
    // goes) while its connection is ended.
    void endUnanswered(const QString& name, milliseconds bound)
    {
        const Server& s = m_servers[name];
        const Clock::time_point now = Clock::now();
        for (ServerCall* call : m_calls) {
            Database::Impl* db = call->m_db;
            if (call->m_server != name || db->unanswered) continue;
            // The server has left the call without an answer since the later of these.
            const Clock::time_point since = std::max(call->m_start, s.answered);
            if (s.failed <= since || now - since < bound) continue;
            db->unanswered = true;
            // The client ends the connection on its own side: a stopped server would never
            // read a request to cancel.
            fb::Status status;
            try {
                call->m_att->cancelOperation(&status, fb_cancel_abort);
            } catch (const Firebird::FbException&) {
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ServerCall*> m_calls;
    std::map<QString, Server> m_servers;
    bool m_started = false;
};

ServerCall::ServerCall(Database::Impl* db) : m_db(db)
{
    if (!db) return;
    if (!db->server.isEmpty() && db->att && !db->unanswered) {
        m_att = db->att;
        m_att->addRef();
        m_server = db->server;
        m_start = Clock::now();
        ServerWatch::instance().add(this);
    }
    m_gate = std::unique_lock<std::recursive_mutex>(db->gate->calls);
}

ServerCall::~ServerCall()
{
    if (!m_att) return;
    ServerWatch::instance().remove(this);
    m_att->release();
}

DbError ServerCall::error(const Firebird::FbException& e, const QString& sql) const
{
    DbError error = fb::toDbError(e, sql);
    if (m_db) error = m_db->end->explain(std::move(error));
    if (m_db && m_db->unanswered) error.setUnanswered();
    return error;
}

} // namespace db
