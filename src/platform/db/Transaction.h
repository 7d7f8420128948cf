#pragma once
#include "platform/db/dbfwd.h"
#include <QStringList>
#include <memory>

namespace db {

class Transaction {
public:
    // Parameters as lines: "read", "write", "read_committed", "rec_version",
    // "no_rec_version", "nowait", "wait", "concurrency", "consistency".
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

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};

} // namespace db
