/*
 * Runs a Firebird transaction on a database's attachment, from its textual parameters to its end.
 * start() turns the parameter words into a parameter block and obtains the server's handle; a
 * non-null handle is what marks the transaction as running. Both commit() and rollback() close the
 * dependent cursors first, then drop the handle, then tell the registered end handlers. Server
 * failures become DbError through the ServerCall made just before the request.
 */
#include "platform/db/Transaction.h"
#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch_p.h"

#include <algorithm>
#include <ibase.h>

namespace db {

namespace {

// A connection lost while a commit was on its way leaves it unknown whether the server wrote
// the transaction; one that was ended before the commit began never carried it.
DbError commitError(const ServerCall& call, const Firebird::FbException& e, bool endedBefore)
{
    // The outcome is marked unknown only when the connection broke during this very commit; with
    // endedBefore set, the commit never reached the server.
    DbError error = call.error(e);
    if (error.isConnectionLost() && !endedBefore) error.setOutcomeUnknown();
    return error;
}

} // namespace

Transaction::Transaction(Database& database, const QStringList& params) : d(std::make_unique<Impl>())
{
    d->db = database.impl();
    d->owner = &database;
    d->params = params;
    // The database holds a raw pointer to this Impl, so the destructor must take it out again.
    d->db->transactions.push_back(d.get());
}

Transaction::~Transaction()
{
    // A rollback the server refuses has already cleared the handle, and forceEnd() then returns at
    // once. It does the work when something threw earlier, such as closing a cursor.
    if (d->tra) {
        try {
            rollback();
        } catch (...) {
            d->forceEnd();
        }
    }
    if (d->db) {
        auto& v = d->db->transactions;
        v.erase(std::remove(v.begin(), v.end(), d.get()), v.end());
    }
}

QStringList Transaction::readParams()
{
    return {QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
            QStringLiteral("nowait")};
}

QStringList Transaction::writeParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("wait")};
}

void Transaction::setParams(const QStringList& params) { d->params = params; }
const QStringList& Transaction::params() const { return d->params; }
Database& Transaction::database() const { return *d->owner; }
bool Transaction::inTransaction() const { return d->tra != nullptr; }

void Transaction::start()
{
    // Starting a running transaction changes nothing; parameters set meanwhile take effect at the
    // next start.
    if (d->tra) return;
    if (!d->db || !d->db->att) throw DbError(QStringLiteral("База даних не відкрита"));
    fb::Pb tpb(isc_tpb_version3);
    for (const QString& raw : d->params) {
        const QString p = raw.trimmed().toLower();
        if (p == u"read") tpb.tag(isc_tpb_read);
        else if (p == u"write") tpb.tag(isc_tpb_write);
        else if (p == u"read_committed") tpb.tag(isc_tpb_read_committed);
        else if (p == u"rec_version") tpb.tag(isc_tpb_rec_version);
        else if (p == u"no_rec_version") tpb.tag(isc_tpb_no_rec_version);
        else if (p == u"nowait") tpb.tag(isc_tpb_nowait);
        else if (p == u"wait") tpb.tag(isc_tpb_wait);
        else if (p == u"concurrency") tpb.tag(isc_tpb_concurrency);
        else if (p == u"consistency") tpb.tag(isc_tpb_consistency);
        else if (p.startsWith(u"lock_timeout=")) {
            bool ok = false;
            // The prefix "lock_timeout=" has 13 characters, so "lock_timeout=10" yields 10. Zero,
            // a negative number or no number is refused before the server is asked.
            const int seconds = p.mid(13).toInt(&ok);
            if (!ok || seconds <= 0) throw ProgramError(QStringLiteral("Невірний час очікування блокування: ") + raw);
            tpb.num(isc_tpb_lock_timeout, seconds);
        }
        else if (!p.isEmpty()) throw ProgramError(QStringLiteral("Невідомий параметр транзакції: ") + raw);
    }
    const ServerCall call(d->db);
    try {
        d->tra = d->db->att->startTransaction(&d->status, tpb.size(), tpb.data());
    } catch (const Firebird::FbException& e) {
        throw call.error(e);
    }
}

void Transaction::whenEnded(std::function<void(bool committed)> handler)
{
    if (d->tra && handler) d->endHandlers.push_back(std::move(handler));
}

void Transaction::Impl::ended(bool committed)
{
    // The list is emptied before the handlers run, so each is called once, and one that registers
    // another handler does not disturb this loop.
    auto handlers = std::move(endHandlers);
    endHandlers.clear();
    for (auto& h : handlers) h(committed);
}

void Transaction::Impl::closeCursors()
{
    // Loops over a copy, so the loop holds even if closing a query alters the list.
    auto open = cursors;
    for (auto* q : open) q->closeCursor();
    cursors.clear();
}

void Transaction::Impl::forceEnd()
{
    if (!tra) return;
    closeCursors();
    try {
        const ServerCall call(db);
        tra->rollback(&status);
    } catch (const Firebird::FbException&) {
        // A successful rollback gives up the handle itself; after a failed one it must be released
        // here.
        tra->release();
    }
    tra = nullptr;
    ended(false);
}

void Transaction::commit()
{
    if (!d->tra) return;
    d->closeCursors();
    // Read before the call, because a failing commit may itself mark the attachment.
    const bool endedBefore = d->db && d->db->unanswered;
    const ServerCall call(d->db);
    try {
        d->tra->commit(&d->status);
        // Cleared before the handlers run, so they see the transaction as ended.
        d->tra = nullptr;
        d->ended(true);
    } catch (const Firebird::FbException& e) {
        // Still ours after a failed commit: the caller rolls back.
        throw commitError(call, e, endedBefore);
    }
}

void Transaction::commitRetaining()
{
    if (!d->tra) return;
    const bool endedBefore = d->db && d->db->unanswered;
    const ServerCall call(d->db);
    try {
        d->tra->commitRetaining(&d->status);
    } catch (const Firebird::FbException& e) {
        throw commitError(call, e, endedBefore);
    }
    // The handle and the cursors stay in use, but the handlers are told and dropped: later work
    // needs a new whenEnded().
    d->ended(true);
}

void Transaction::rollback()
{
    if (!d->tra) return;
    d->closeCursors();
    const ServerCall call(d->db);
    try {
        d->tra->rollback(&d->status);
        d->tra = nullptr;
    } catch (const Firebird::FbException& e) {
        // A rollback that fails (connection lost) still ends the transaction for us.
        d->tra->release();
        d->tra = nullptr;
        // The handlers hear of the rollback before the error leaves for the caller.
        d->ended(false);
        throw call.error(e);
    }
    d->ended(false);
}

} // namespace db
