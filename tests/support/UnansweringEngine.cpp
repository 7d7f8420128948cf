/*
 * Makes a database login hang on purpose, in two ways. A loopback listener takes connections in a
 * background thread and either stays silent or answers a client's first request and then falls
 * silent; its destructor ends the thread through a pipe before closing the sockets. The other way
 * starts isql-fb, waits until a query proves it is attached, then stops the process with a signal,
 * so that it keeps the database open without reacting. That process has to be continued before it
 * can end by itself.
 */
#include "support/UnansweringEngine.h"
#include "platform/db/Database.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// An early return leaves m_listen at -1 and starts no thread, so listening() tells whether
// construction worked. m_listen is set before the thread starts, because run() reads it without a
// lock.
DeafServer::DeafServer(Answer answer) : m_answer(answer)
{
    if (::pipe(m_wake) != 0) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is still 0 here, so bind lets the system pick a free one and getsockname
    // reads back which.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listen = fd;
    m_thread = std::thread([this] { run(); });
}

DeafServer::~DeafServer()
{
    if (m_thread.joinable()) {
        const char stop = 0;
        if (::write(m_wake[1], &stop, 1) != 1) {
        }
        m_thread.join();
    }
    // The running thread changes both lists, so they are walked only after the join.
    for (int fd : m_connections) ::close(fd);
    for (int fd : m_silent) ::close(fd);
    if (m_listen >= 0) ::close(m_listen);
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

QString DeafServer::server() const { return QStringLiteral("127.0.0.1/") + QString::number(m_port); }

void DeafServer::run()
{
    for (;;) {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        // Connections take the places from index 2 on. With Answer::Nothing they are left out:
        // what a client sends stays unread and does not wake the poll.
        if (m_answer == Answer::Protocol)
            for (int fd : m_connections) watched.push_back({fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents) return;
        if (watched[1].revents & POLLIN) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                m_connections.push_back(fd);
                ++m_accepted;
            }
        }
        for (size_t i = 2; i < watched.size(); ++i) {
            if (!(watched[i].revents & POLLIN)) continue;
            char request[4096];
            if (::recv(watched[i].fd, request, sizeof request, 0) <= 0) continue;
            // op_accept: protocol version 10, generic architecture, batched packets. What
            // the client sends next (its login) gets no answer.
            static const unsigned char accept[] = {0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 2};
            if (::send(watched[i].fd, accept, sizeof accept, MSG_NOSIGNAL) != sizeof accept) {
            }
            // Answered once: from now on only kept open.
            for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
                if (*it == watched[i].fd) {
                    // The outer loop walks watched, so erasing here does not disturb it. Moved to
                    // m_silent, the socket is not polled again and is still closed once by the
                    // destructor.
                    m_connections.erase(it);
                    break;
                }
            m_silent.push_back(watched[i].fd);
        }
    }
}

FrozenHolder::~FrozenHolder()
{
    // A stopped process cannot react to the end of its input, so it is continued before the write
    // channel closes.
    resume();
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FrozenHolder::hold(const QString& database, QString* why)
{
    db::initEngine();  // isql-fb finds this process's engine configuration and lock folder
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                 database});
    if (!m_process.waitForStarted(10000)) {
        if (why) *why = QStringLiteral("isql-fb did not start (firebird3.0-utils)");
        return false;
    }
    // Attached once it answers a statement.
    m_process.write("select 'held' from rdb$database;\n");
    QByteArray said;
    // The output is gathered across reads, as "held" may arrive in two pieces ("he", then "ld").
    // An isql-fb that exits early ends the wait before the 30 seconds are over.
    for (QDeadlineTimer deadline(30000); !said.contains("held") && !deadline.hasExpired();) {
        if (m_process.waitForReadyRead(200)) said += m_process.readAll();
        if (m_process.state() == QProcess::NotRunning) break;
    }
    if (!said.contains("held")) {
        if (why) *why = QStringLiteral("isql-fb did not attach: ") + QString::fromLocal8Bit(said + m_process.readAll());
        return false;
    }
    if (::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP) != 0) return false;
    m_frozen = true;
    return true;
}

bool FrozenHolder::resume()
{
    // Clearing the flag makes a second call, such as the destructor's after a test's own, return
    // false without sending a signal.
    if (!m_frozen) return false;
    m_frozen = false;
    return ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT) == 0;
}

} // namespace testsupport
