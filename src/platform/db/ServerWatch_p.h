#pragma once
// Private to src/platform/db: every call that goes to a server is made inside a ServerCall.
#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch.h"

#include <mutex>

namespace db {

// One call of this thread to the server of an attachment, watched while it lasts (see
// ServerWatch.h). Nothing is watched for a local file. Calls on one database object are made
// one at a time (its watch's among them): a call waits here for the one under way, watched.
//
//     ServerCall call(d->db);
//     try { ... the client's calls ... } catch (const Firebird::FbException& e) { throw call.error(e); }
class ServerCall {
public:
    explicit ServerCall(Database::Impl* db);
    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

    // The call's failure as this layer reports it: one on a connection the watch ended
    // says the server did not answer.
    DbError error(const Firebird::FbException& e, const QString& sql = {}) const;

private:
    friend class ServerWatch;
    Database::Impl* m_db;
    // Held while the call lasts, so that the watch may end its connection even as the call
    // itself ends the attachment (a detach).
    Firebird::IAttachment* m_att = nullptr;
    QString m_server;
    std::chrono::steady_clock::time_point m_start;
    std::unique_lock<std::recursive_mutex> m_gate;
};

} // namespace db
