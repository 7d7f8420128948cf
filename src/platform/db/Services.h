#pragma once
// Firebird's service manager: backup, restore, validation and sweep, shutdown and online.
// "service_mgr" reaches the embedded engine; "host/port:service_mgr" a server. Each call
// runs to the end of the service and hands every output line to the caller as it comes.
// One object per thread: a worker makes its own.
// Every request (the attach too) is waited for at most the bound of a server that does not
// answer (ServerWatch.h); past it the request fails with a DbError that isUnanswered().
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace db {

// What a server serves now: its attachments and the database files they are to.
struct ServerUse {
    int attachments = 0;
    QStringList databases;
};

// What a database's header page says now, as the engine's statistics service reads it from
// the file (attaching to nobody, so a database shut down tells too). Every attachment and
// every transaction moves a counter: equal counters at two moments of a database held shut
// down say that nobody worked in it between them.
struct DatabaseHeader {
    bool fullShutdown = false;   // nobody can attach until it is brought online
    qint64 nextTransaction = 0;
    qint64 nextAttachment = 0;
    bool sameWorkAs(const DatabaseHeader& other) const
    {
        return nextTransaction == other.nextTransaction && nextAttachment == other.nextAttachment;
    }
};

struct ServiceParams {
    QString server;   // empty: the embedded engine; else "host" or "host/port"
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

class ServiceManager {
public:
    using LineHandler = std::function<void(const QString& line)>;

    explicit ServiceManager(ServiceParams params);
    ~ServiceManager();
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

    // The service manager's name for a server ("service_mgr" for the embedded engine).
    static QString managerName(const QString& server);

    // Attaching happens on the first call; detach() ends it (the destructor too).
    void attach();
    void detach();
    bool isAttached() const;

    // Verbose backup, limbo transactions ignored.
    void backup(const QString& database, const QString& backupFile, const LineHandler& onLine = {});
    // Verbose restore into a new file (an existing one is an error), without shadows.
    void restore(const QString& backupFile, const QString& database, int pageSize, int buffers,
                 const LineHandler& onLine = {});
    // Full validation of every page and record, nothing repaired.
    void validate(const QString& database, const LineHandler& onLine = {});
    void sweep(const QString& database, const LineHandler& onLine = {});
    // Full shutdown: no new attachment is accepted until online; the attachments there are
    // given waitSeconds to end (0: none), then the engine ends them itself, their work
    // rolled back.
    void shutdown(const QString& database, int waitSeconds = 0);
    // Full shutdown only when nobody is attached at this moment: false, and the database as
    // it was, when somebody is (the engine decides it at once, with no window between).
    bool shutdownIfUnused(const QString& database);
    // A database online already stays so.
    void bringOnline(const QString& database);
    DatabaseHeader header(const QString& database);
    // The number of attachments to the server's databases (the server's database
    // information); DbError when the server does not answer.
    int attachmentCount();
    // The attachments and the databases they are to.
    ServerUse serverUse();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
