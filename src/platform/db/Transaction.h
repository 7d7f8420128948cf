#pragma once
#include "platform/db/dbfwd.h"
#include <QStringList>
#include <functional>
#include <memory>

namespace db {

class Transaction {
public:
    // Parameters as lines: "read", "write", "read_committed", "rec_version",
    // "no_rec_version", "nowait", "wait", "concurrency", "consistency", and
    // "lock_timeout=N": a wait for a row another transaction holds ends after N seconds.
    explicit Transaction(Database& database, const QStringList& params = {});
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    static QStringList readParams();   // read, read_committed, rec_version, nowait
    static QStringList writeParams();  // read_committed, no_rec_version, wait

    void setParams(const QStringList& params);
    const QStringList& params() const;
    Database& database() const;

    void start();
    // Commit and rollback close the cursors of the queries run in this transaction.
    void commit();
    void rollback();
    void commitRetaining();
    bool inTransaction() const;
    // Called once when the running transaction ends: true when its work was committed
    // (commitRetaining counts), false when rolled back. Ignored when none is running.
    void whenEnded(std::function<void(bool committed)> handler);

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

} // namespace db
