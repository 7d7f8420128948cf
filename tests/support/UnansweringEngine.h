#pragma once
// What leaves a login without an answer, for the tests of the bounds on the waits for the
// engine: a server that takes the connection and never completes the login, and a process
// of this computer that holds a database file and does not answer (frozen), so that the
// engine of every other process waits on its lock.
#include <QProcess>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP listener on loopback that accepts every connection and keeps it open. It says
// nothing at all, or it accepts the client's protocol (as a server does before the login)
// and then says nothing more, as a server whose engine waits on a lock.
class DeafServer {
public:
    enum class Answer { Nothing, Protocol };
    explicit DeafServer(Answer answer);
    ~DeafServer();
    DeafServer(const DeafServer&) = delete;
    DeafServer& operator=(const DeafServer&) = delete;

    bool listening() const { return m_listen >= 0; }
    int port() const { return m_port; }
    // "127.0.0.1/port"
    QString server() const;
    // Connections taken so far.
    int accepted() const { return m_accepted; }

private:
    void run();
    Answer m_answer;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::vector<int> m_connections;   // of the thread: waiting for the client's first request
    std::vector<int> m_silent;        // of the thread: answered once, kept open
    std::thread m_thread;
};

// isql-fb of this process's engine configuration attached to a database file, then frozen
// (SIGSTOP); let go (SIGCONT) and ended as the object goes.
class FrozenHolder {
public:
    FrozenHolder() = default;
    ~FrozenHolder();
    FrozenHolder(const FrozenHolder&) = delete;
    FrozenHolder& operator=(const FrozenHolder&) = delete;

    // Attaches and freezes; false (with why) when it could not.
    bool hold(const QString& database, QString* why = nullptr);
    bool resume();

private:
    QProcess m_process;
    bool m_frozen = false;
};

} // namespace testsupport
