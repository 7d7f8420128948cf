#pragma once
// A Firebird server of the test's own (scripts/test-server.sh), so that stopping it or
// freezing it disturbs no other test; the script chooses a free port. Gone with the object,
// let go first when it was frozen.
#include "support/TempDir.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool start();
    bool stop();
    // Stopped and started again on the same port, as an administrator restarts a server.
    bool restart();
    // Freezes the server's process (SIGSTOP), as a hung server, a pulled cable or a dropped
    // network look to a client; resume lets it go on (SIGCONT). A test that waits on the
    // frozen server for good is let go after atMost, so that it fails instead of hanging.
    bool freeze(std::chrono::milliseconds atMost = std::chrono::minutes(2));
    bool resume();
    QString dataFolder() const;
    // "host/port:path" of a database file in its data folder.
    QString database(const QString& fileName) const;

    QString host;
    QString port;

private:
    bool run(const QString& command, QString* output = nullptr, const QString& wantedPort = {});
    bool signal(int number);
    void endRescue();
    TempDir m_dir;
    bool m_started = false;
    bool m_frozen = false;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    std::thread m_rescue;
};

} // namespace testsupport
