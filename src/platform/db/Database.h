#pragma once
// A Firebird attachment: an embedded database by path, or a server database by
// "host/port:path" (or "host:path").
#include "platform/db/dbfwd.h"
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace db {

struct ConnectParams {
    QString database;        // path, or host/port:path
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    QString charset = QStringLiteral("WIN1251");
    int connectTimeout = 0;  // seconds, 0 = the client's default
};

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void setParams(const ConnectParams& params);
    const ConnectParams& params() const;
    // How the texts of this attachment's columns (all but binary ones) are read: as CP1251, the
    // character set it asks for, unless a decoder is given (a database whose texts were written
    // in another code page under no character set of their own, which the engine passes as they
    // are). Kept while the object lives, across reattachments.
    using TextDecoder = std::function<QString(const char* data, qsizetype size)>;
    void setTextDecoder(TextDecoder decoder);
    const TextDecoder& textDecoder() const;

    void open();
    // Takes over, closed as this object is, a kept attachment (keepAttachment) of the
    // same database for the same login and character set (the password too on a
    // server), instead of attaching anew; false when none is kept. An attachment of the
    // database announced and on its way (announceAttachment) is waited for first, unless
    // waitForAnnounced is false: then it counts as none.
    bool adoptKeptAttachment(bool waitForAnnounced = true);
    // Notes travel with an attachment that is kept and adopted: what was read on it before
    // it was kept, so that whoever adopts it need not read the same again in a transaction
    // of its own. A note is taken once; none is an invalid QVariant. Closing drops them.
    void setNote(const QString& name, const QVariant& value);
    QVariant takeNote(const QString& name);
    // Ends every transaction (rolled back) and releases every statement, then detaches.
    void close();
    bool isOpen() const;
    // Asks the server whether the attachment still answers.
    bool ping();
    // Asks the engine every `every`, from a thread of its own, whether the attachment still
    // serves (a ping: nothing is read and the program's calls are not held up), so that an
    // attachment the administrator shut down, or a server that stopped, is known at once and
    // not at the user's next action. The first time it does not, lost runs once, in the
    // program's main thread while context lives, with the reason. close() ends the watch, as
    // a new watch does; after it nothing runs.
    void watch(std::chrono::milliseconds every, QObject* context, std::function<void(const DbError&)> lost);

    // Creates a new database (SQL dialect 1, default character set WIN1251) and
    // leaves this object attached to it.
    void create(const ConnectParams& params, int pageSize = 8192, bool forcedWrites = true);
    // Switches the database's forced writes (the database's owner or SYSDBA) through an
    // attachment of its own; switched on, every page still in memory is on the disk when
    // this returns.
    static void setForcedWrites(const ConnectParams& params, bool on);
    // Drops the attached database (tests and the database manager only).
    void dropDatabase();

    // Runs one statement outside any query object (DDL and scripts).
    void executeImmediate(Transaction& tr, const QString& sql);

    // Tries to attach and detaches at once; true when the database answered.
    static bool testAttach(const ConnectParams& params, QString* errorText = nullptr);

    // Whether the database string names a server ("host:path" or "host/port:path").
    static bool isRemote(const QString& database);
    // The database string as handed to the client: a server named by this computer's own
    // name is reached over loopback, since that name need not resolve (a machine with no
    // line for itself in /etc/hosts) while the server listens there too.
    static QString clientName(const QString& database);
    // The server part ("host" or "host/port") likewise.
    static QString clientServer(const QString& server);
    // Whether the host name is this computer's (its full or first-label name, any case).
    static bool isThisComputer(const QString& host);

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

// Prepares the embedded engine's private configuration (shared database files
// across processes) before the client library is first used. Safe to call many times.
void initEngine();
// The configuration folder the embedded engine reads (firebird.conf, databases.conf).
QString engineConfigFolder();
// Where this user's engine configuration lives unless $FIREBIRD names another: a folder of
// the user's data (XDG_DATA_HOME), not of the cache, read from the environment as it is now.
QString defaultEngineRoot();

// While the program starts it attaches one database file more than once; the engine
// readies a file at its first attachment and lets it go at its last. Attachments kept
// here stay open while the hold is on, so that the later attachments find the file
// ready; without the hold a kept attachment is closed at once. Ending the hold closes
// them all.
void holdAttachments(bool on);
void keepAttachment(std::unique_ptr<Database> database);
// An attachment begun in another thread to be kept is announced by its database name
// before it begins, and withdrawn when it fails: until it is kept or withdrawn,
// Database::adoptKeptAttachment() of that database waits for it.
void announceAttachment(const QString& database);
void withdrawAttachment(const QString& database);
// Makes root an engine configuration folder over the system's engine: firebird.conf in
// the shared mode (its other lines kept), the engine's modules. False when it cannot be made.
bool prepareEngineRoot(const QString& root);

} // namespace db
