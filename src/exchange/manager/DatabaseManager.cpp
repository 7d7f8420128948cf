/*
 * Holds the manager's state flags, its progress counter and the worker thread runner. Setting a
 * flag, or a progress that starts or ends the busy state, refreshes the server's state and then
 * emits flagsChanged(). RunWork() runs a job in another thread while the caller's event loop
 * turns; the job reports through a relay whose queued calls come back to ProgressStep(),
 * ProgressSetPosition() and AddLog() in the manager's thread. Progress and flags are therefore
 * changed there and carry no lock.
 */
#include "exchange/manager/DatabaseManager.h"
#include "core/session/Profiles.h"
#include "exchange/manager/DatabaseManager_p.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <cmath>
#include <exception>

namespace exchange {

DatabaseManager::DatabaseManager(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->embedded = core::IsEmbeddedServer();
    managerOpenDataSets(*d);
}

// Defaulted here rather than in the header because unique_ptr needs the complete Private to delete
// it.
DatabaseManager::~DatabaseManager() = default;

int DatabaseManager::Mode() const { return d->mode; }
void DatabaseManager::SetMode(int mode) { d->mode = mode; }
// Busy has two independent sources, so SetBusy(false) does not end the busy state while a progress
// is still open.
bool DatabaseManager::IsBusy() const { return d->busy || d->progressDepth > 0; }
bool DatabaseManager::IsTaskRunning() const { return d->task; }

void DatabaseManager::SetBusy(bool on)
{
    d->busy = on;
    // Refreshed before the signal, so that listeners asking for the server's state get the new
    // one; false leaves the server row unwritten.
    RefreshServerState(false);
    Q_EMIT flagsChanged();
}

void DatabaseManager::SetTaskRunning(bool on)
{
    d->task = on;
    RefreshServerState(false);
    Q_EMIT flagsChanged();
}

bool DatabaseManager::IsEmbedded() const { return d->embedded; }
QString DatabaseManager::FirstArgument() const { return d->firstArgument; }
void DatabaseManager::SetFirstArgument(const QString& argument) { d->firstArgument = argument; }
data::MemDataSet& DatabaseManager::ServerCDS() { return d->server; }
data::MemDataSet& DatabaseManager::DBCDS() { return d->databases; }
data::MemDataSet& DatabaseManager::LogCDS() { return d->log; }
bool DatabaseManager::ScriptErrorFlag() const { return d->scriptError; }

QDateTime DatabaseManager::Now() const { return d->clock ? d->clock() : QDateTime::currentDateTime(); }
void DatabaseManager::SetClock(std::function<QDateTime()> clock) { d->clock = std::move(clock); }
void DatabaseManager::SetRestoreStepHook(std::function<void(int)> hook) { d->restoreStepHook = std::move(hook); }

// --- progress ------------------------------------------------------------------------------

void DatabaseManager::ProgressStart(int maximum, const QString& caption, int step, int minimum)
{
    // Nested starts are counted by depth, but the range is not stacked: an inner start replaces
    // the outer one's limits, step and position.
    d->progressMin = minimum;
    d->progressMax = maximum;
    d->progressStepSize = step;
    d->progressPosition = minimum;
    // Read before the depth grows, since afterwards IsBusy() would be true in any case and the
    // flags would never be announced.
    const bool wasBusy = IsBusy();
    ++d->progressDepth;
    Q_EMIT progressStarted(caption, minimum, maximum);
    if (!wasBusy) {
        RefreshServerState(false);
        Q_EMIT flagsChanged();
    }
}

namespace {
QString managerPercentTitle(qint64 position, int minimum, int maximum)
{
    // With position 30 in a range of 10 to 50 this gives 20 * 100 / 40 = 50 percent. The span must
    // not be zero; both callers check that first.
    const double span = double(maximum) - double(minimum);
    const long percent = std::lround((double(position) - double(minimum)) * 100.0 / span);
    return QStringLiteral("Виконано: ") + QString::number(percent) + QLatin1Char('%');
}
} // namespace

void DatabaseManager::ProgressStep(int delta)
{
    // The product is taken in 64 bits so that a large delta times the step cannot overflow an int.
    // At position 8 of 10 with step 4, one step would reach 12 and is held at 10.
    d->progressPosition = qMin<qint64>(d->progressPosition + qint64(delta) * d->progressStepSize, d->progressMax);
    Q_EMIT progressChanged(static_cast<int>(d->progressPosition));
    if (d->progressMax - d->progressMin > 0)
        Q_EMIT titleChanged(managerPercentTitle(d->progressPosition, d->progressMin, d->progressMax));
}

void DatabaseManager::ProgressSetPosition(qint64 value, bool fromEnd)
{
    // With fromEnd the value is what remains: 50 left of a maximum of 200 puts the position at
    // 150. The result is kept within the range either way.
    d->progressPosition = qBound<qint64>(qint64(d->progressMin), fromEnd ? d->progressMax - value : value, qint64(d->progressMax));
    Q_EMIT progressChanged(static_cast<int>(d->progressPosition));
    if (d->progressMax - d->progressMin > 0)
        Q_EMIT titleChanged(managerPercentTitle(d->progressPosition, d->progressMin, d->progressMax));
}

bool DatabaseManager::IsProgressRunning() const { return d->progressDepth > 0; }

void DatabaseManager::ProgressStop()
{
    d->progressMin = 0;
    d->progressMax = 0;
    d->progressStepSize = 1;
    d->progressPosition = 0;
    // A stop without a matching start leaves the depth at zero instead of making it negative,
    // which would swallow the next start.
    if (d->progressDepth > 0) --d->progressDepth;
    Q_EMIT progressStopped();
    Q_EMIT titleChanged(QString());
    if (!IsBusy()) {
        RefreshServerState(false);
        Q_EMIT flagsChanged();
    }
}

// --- worker ----------------------------------------------------------------------------------

namespace {
// Lives in the manager's thread; the worker posts what it has to tell through it.
class ManagerRelay : public QObject, public ManagerWorkLink {
public:
    explicit ManagerRelay(DatabaseManager* manager) : m_manager(manager) {}
    void step(int delta) override
    {
        // The arguments are captured by value because the call runs later, when the worker may
        // have moved on. The manager is checked at that moment, as it may be gone by then.
        QMetaObject::invokeMethod(this, [this, delta] { if (m_manager) m_manager->ProgressStep(delta); },
                                  Qt::QueuedConnection);
    }
    void setPosition(qint64 value) override
    {
        QMetaObject::invokeMethod(this, [this, value] { if (m_manager) m_manager->ProgressSetPosition(value); },
                                  Qt::QueuedConnection);
    }
    void log(const QString& name, const QString& description) override
    {
        QMetaObject::invokeMethod(this, [this, name, description] { if (m_manager) m_manager->AddLog(name, description); },
                                  Qt::QueuedConnection);
    }

private:
    QPointer<DatabaseManager> m_manager;
};
} // namespace

void DatabaseManager::RunWork(const std::function<void(ManagerWorkLink&)>& job)
{
    ManagerRelay relay(this);
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            job(relay);
        } catch (...) {
            // An exception leaving the thread's function would terminate the program, so it is
            // carried over and rethrown in the calling thread.
            failure = std::current_exception();
        }
    }));
    // Queued after everything the worker told, so all of it has arrived when the loop ends.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec();
    // The thread may still be winding down when finished arrives, and the loop can also end early
    // if the application quits. Waiting keeps the locals captured by reference alive until the job
    // is over, and a QThread must not be destroyed while it runs.
    worker->wait();
    // Delivers reports still queued for the relay, which would be dropped with it on return. Doing
    // so before the rethrow puts the job's log entries ahead of the caller's handling of the
    // failure.
    QCoreApplication::sendPostedEvents(&relay);
    if (failure) std::rethrow_exception(failure);
}

} // namespace exchange
