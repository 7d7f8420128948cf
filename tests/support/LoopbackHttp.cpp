/*
 * Answers HTTP requests on a loopback socket with one prepared response, one client at a time, in
 * a thread of its own. The constructor starts the thread last, so the response and the listener
 * are set before serve reads them without a lock. The list of requests changes while the thread
 * runs and is guarded by the mutex.
 */
#include "support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {

struct LoopbackHttp::Private {
    int listener = -1;
    int port = 0;
    QByteArray response;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    QList<QByteArray> requests;
    std::thread thread;

    void serve()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            // The 50 ms limit brings the loop back to the stop flag, so an idle server ends soon
            // after the destructor sets it.
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            QByteArray head;
            char buffer[4096];
            // A head may come in several pieces, so reading goes on to the blank line. A client
            // that closes or is silent for 2 seconds ends it early, and what came is still
            // recorded and answered.
            while (!head.contains("\r\n\r\n")) {
                pollfd c{client, POLLIN, 0};
                if (poll(&c, 1, 2000) <= 0) break;
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, n);
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                requests << head;
            }
            qsizetype sent = 0;
            while (sent < response.size()) {
                // One send may take only part of the bytes. MSG_NOSIGNAL makes a closed connection
                // an error result instead of a SIGPIPE, which would end the test program.
                const ssize_t n = send(client, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            close(client);
        }
    }
};

LoopbackHttp::LoopbackHttp(QByteArray body, QByteArray contentType) : d(std::make_unique<Private>())
{
    d->response = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    d->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;  // a free port
    if (d->listener < 0 || bind(d->listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(d->listener, 8) != 0)
        throw std::runtime_error("loopback server: no socket");
    socklen_t len = sizeof a;
    // Port 0 left the choice to the system, so the port it chose is asked for here.
    getsockname(d->listener, reinterpret_cast<sockaddr*>(&a), &len);
    d->port = ntohs(a.sin_port);
    d->thread = std::thread([this] { d->serve(); });
}

LoopbackHttp::~LoopbackHttp()
{
    d->stop = true;
    // The thread uses the listener until it ends, so the join must come before the close.
    d->thread.join();
    close(d->listener);
}

int LoopbackHttp::port() const { return d->port; }

QString LoopbackHttp::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}

QList<QByteArray> LoopbackHttp::requests() const
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

} // namespace testsupport
