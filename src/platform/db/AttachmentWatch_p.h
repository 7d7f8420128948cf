#pragma once
// Private to src/platform/db: what is known of an attachment's end, and the thread that asks
// whether it still serves (Database::watch).
#include "platform/db/DbError.h"

#include <QPointer>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <memory>
#include <optional>

namespace db {

// The calls made on one database object, one at a time: the program's own and its watch's
// (the client library is not to be entered from two threads on one attachment as its
// connection dies). The watch's thread finds here whether the object is still there.
struct AttachmentGate {
    std::recursive_mutex calls;
    void* db = nullptr;   // the Database::Impl, null once the object is gone (under calls)
};

// The first failure that ended an attachment's connection, seen by a call of the program's or
// by the watch. The client library reports a later call on a connection it has given up as an
// invalid handle, which says nothing of why: such a call fails for the first failure's reason.
class ConnectionEnd {
public:
    // The call's error as the program is to read it; the first loss is remembered.
    DbError explain(DbError error);
    std::optional<DbError> first() const;

private:
    mutable std::mutex m_mutex;
    std::optional<DbError> m_first;
};

// The thread of one watch: it asks through the gate, as the program's calls do; stopped, it
// asks and reports nothing more.
class AttachmentWatch {
public:
    using Lost = std::function<void(const DbError&)>;
    // Starts the thread, which asks every `every` until the attachment fails or stop().
    static std::shared_ptr<AttachmentWatch> start(std::shared_ptr<AttachmentGate> gate, std::chrono::milliseconds every,
                                                  QObject* context, Lost lost);
    // From the thread that started it; nothing is reported after it.
    void stop();

private:
    AttachmentWatch() = default;
    void run(const std::shared_ptr<AttachmentWatch>& self);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::shared_ptr<AttachmentGate> m_gate;
    std::chrono::milliseconds m_every{};
    QPointer<QObject> m_context;   // read only in its own thread
    Lost m_lost;
};

} // namespace db
