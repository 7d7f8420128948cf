#include "platform/db/AttachmentWatch_p.h"
#include "platform/db/FbApi_p.h"
#include "platform/db/Impl_p.h"
#include "platform/db/ServerWatch_p.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

namespace db {

DbError ConnectionEnd::explain(DbError error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (error.isConnectionLost()) {
        if (!m_first) m_first = error;
        return error;
    }
    if (!m_first || !error.hasCode(isc_bad_db_handle)) return error;
    DbError first(m_first->text(), m_first->codes(), m_first->sqlCode(), error.sql());
    if (m_first->isUnanswered()) first.setUnanswered();
    return first;
}

std::optional<DbError> ConnectionEnd::first() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_first;
}

std::shared_ptr<AttachmentWatch> AttachmentWatch::start(std::shared_ptr<AttachmentGate> gate,
                                                        std::chrono::milliseconds every, QObject* context, Lost lost)
{
    std::shared_ptr<AttachmentWatch> watch(new AttachmentWatch);
    watch->m_gate = std::move(gate);
    watch->m_every = every;
    watch->m_context = context;
    watch->m_lost = std::move(lost);
    // Not joined: a question to a server that has stopped answering lasts until the bound of
    // such a server, and a close of the database does not wait for the thread's sleep.
    std::thread([watch] { watch->run(watch); }).detach();
    return watch;
}

void AttachmentWatch::stop()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_wake.notify_all();
}

void AttachmentWatch::run(const std::shared_ptr<AttachmentWatch>& self)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_wake.wait_for(lock, m_every, [this] { return m_stopped; })) return;
        lock.unlock();
        std::optional<DbError> failure;
        {
            // After the program's call under way, if any; the object may have gone meanwhile.
            const std::lock_guard<std::recursive_mutex> calls(m_gate->calls);
            {
                const std::lock_guard<std::mutex> guard(m_mutex);
                if (m_stopped) return;
            }
            auto* db = static_cast<Database::Impl*>(m_gate->db);
            if (!db || !db->att) return;
            // A ping reads nothing: the engine (or the server, in one round) says whether the
            // attachment still serves. It is watched as the program's calls are.
            const ServerCall call(db);
            try {
                fb::Status st;
                db->att->ping(&st);
            } catch (const Firebird::FbException& e) {
                failure = call.error(e);
            }
        }
        lock.lock();
        if (m_stopped) return;
        if (!failure) continue;
        // Told in the context's thread, unless the watch was stopped (the database closed)
        // before the word got there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error = *failure] {
                {
                    const std::lock_guard<std::mutex> guard(self->m_mutex);
                    if (self->m_stopped) return;
                    self->m_stopped = true;
                }
                if (self->m_context && self->m_lost) self->m_lost(error);
            },
            Qt::QueuedConnection);
        return;
    }
}

} // namespace db
