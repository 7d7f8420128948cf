#include "core/session/TD1.h"
#include "core/startup/LostWork.h"
#include "platform/StartupTrace.h"
#include "core/session/BusyCursor.h"
#include "core/session/TD1_p.h"
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/TableUse.h"
#include "platform/db/Transaction.h"

#include <chrono>
#include <utility>
#include <QGuiApplication>
#include <QCursor>

TD1* D1 = nullptr;


TD1::TD1(QObject* parent) : QObject(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("D1"));
    d->embedded = core::IsEmbeddedServer();
    d->writeQuery.setObjectName(QStringLiteral("WriteQuery"));
    d->lookupQuery.setObjectName(QStringLiteral("LookupQuery"));
    d->rq1.setObjectName(QStringLiteral("RQ1"));
    SetWriteLockTimeout(kWriteLockTimeoutSeconds);
}

TD1::~TD1()
{
    if (d->writeCursor) core::SetWaitCursor(false);
    if (D1 == this) D1 = nullptr;
}

namespace {
// How often the session asks whether its attachment still serves: the user learns within
// that of an administrator's stop or a server gone, and a ping costs the server next to nothing.
constexpr std::chrono::seconds kConnectionWatchEvery{2};

// The same database for the same login: what the connect time-out was does not matter once attached.
bool td1SameAttachTarget(const db::ConnectParams& a, const db::ConnectParams& b)
{
    return a.database == b.database && a.user == b.user && a.password == b.password && a.role == b.role
        && a.charset == b.charset;
}
} // namespace

void TD1::OpenConnection(const db::ConnectParams& params)
{
    core::SetDatabaseLost(false);   // a database attached anew is no lost one
    const bool tested = d->attachTested;
    d->attachTested = false;
    if (!tested || !d->database.isOpen() || !td1SameAttachTarget(d->database.params(), params)) {
        platform::StartupTrace(tested ? "attaching anew after a test of other params" : "attaching anew");
        CloseConnection();
        d->database.setParams(params);
        d->database.open();
    }
    d->readTr.start();
    d->database.watch(kConnectionWatchEvery, this, [this](const db::DbError& reason) { ConnectionEnded(reason); });
}

void TD1::CloseConnection()
{
    d->attachTested = false;
    if (d->writeCursor) {
        core::SetWaitCursor(false);
        d->writeCursor = false;
    }
    d->database.close();
}

bool TD1::IsConnected() const { return d->database.isOpen(); }
bool TD1::ConnectionAlive() { return d->database.ping(); }
db::Database& TD1::Database() const { return d->database; }
db::Transaction& TD1::ReadTransaction() const { return d->readTr; }
db::Transaction& TD1::WriteTransaction() const { return d->writeTr; }
db::Query& TD1::WriteQuery() const { return d->writeQuery; }
db::Query& TD1::RQ1() const { return d->rq1; }
db::Query& TD1::LookupQuery() const { return d->lookupQuery; }
bool TD1::IsEmbeddedServer() const { return d->embedded; }
void TD1::SetEmbeddedServer(bool embedded) { d->embedded = embedded; }
void TD1::SetAfterOpenHook(QueryCallback hook) { d->afterOpenHook = std::move(hook); }

// --- write transaction ------------------------------------------------------

int TD1::WriteLockTimeout() const { return d->writeLockTimeout; }

void TD1::SetWriteLockTimeout(int seconds)
{
    d->writeLockTimeout = seconds;
    d->writeTr.setParams(db::Transaction::writeParams() << QStringLiteral("lock_timeout=") + QString::number(seconds));
}

QStringList TD1::TakeWrittenTables()
{
    if (!IsConnected()) return {};
    try {
        return db::TakeTablesWritten(d->database);
    } catch (const db::DbError&) {
        // The connection is going: whatever reads the lists next says so.
        return {};
    }
}

void TD1::TellWritten()
{
    const QStringList tables = TakeWrittenTables();
    if (!tables.isEmpty()) Q_EMIT RecordsCommitted(tables, ++d->changeSerial);
}

void TD1::NotifyTablesWritten()
{
    const QStringList tables = TakeWrittenTables();
    if (!tables.isEmpty()) Q_EMIT RecordsChanged(tables, ++d->changeSerial);
}

quint64 TD1::ChangeSerial() const { return d->changeSerial; }

void TD1::StartWrite()
{
    if (!IsConnected()) return;
    // Writes never nest: a pending write is committed first.
    if (d->writeTr.inTransaction()) {
        d->writeTr.commit();
        TellWritten();
    }
    d->writeTr.start();
    if (!d->writeCursor) {
        core::SetWaitCursor(true);
        d->writeCursor = true;
    }
}

void TD1::CommitWrite()
{
    if (!IsConnected()) return;
    if (d->writeCursor) {
        core::SetWaitCursor(false);
        d->writeCursor = false;
    }
    if (d->writeTr.inTransaction()) d->writeTr.commit();
    TellWritten();
}

void TD1::RollbackWrite()
{
    if (!IsConnected()) return;
    if (d->writeCursor) {
        core::SetWaitCursor(false);
        d->writeCursor = false;
    }
    if (d->writeTr.inTransaction()) d->writeTr.rollback();
    // What the rolled-back write wrote is no more.
    TakeWrittenTables();
}

static void td1RollbackQuietly(TD1& td1)
{
    try {
        td1.RollbackWrite();
    } catch (const std::exception&) {
        // The connection may be gone; the original error is what the user must see.
    }
}

static QString td1ErrorText(const std::exception& e)
{
    if (const auto* v = dynamic_cast<const VedError*>(&e)) return v->text();
    return QString::fromUtf8(e.what());
}

void TD1::ReportDbWriteError(const std::exception& e)
{
    td1RollbackQuietly(*this);
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    if (dbError && dbError->isOutcomeUnknown()) core::SetLostWorkUncertain(true);
    // The database declared lost: the user was told, and nothing can be written now.
    if (core::DatabaseLost()) return;
    if (dbError && dbError->isLockConflict()) {
        core::messageDlg(QStringLiteral("Запис зараз змінює інший користувач. Спробуйте зберегти пізніше."),
                         core::MsgKind::Warning, core::mbOK);
        return;
    }
    const QString text = QStringLiteral("Помилка запису до бази даних. \r\n") + ErrorText(e);
    // A write cut with the connection ends the session at once, as any other call does: the
    // window that wrote would otherwise stay open and offer a save that cannot succeed. One
    // message tells both: the write's error, then the lost connection with the document
    // whose writing it cut and the end of the program.
    if (dbError && dbError->isConnectionLost() && !ConnectionAlive()) {
        CheckConnection(text);
        return;
    }
    core::messageDlg(text, core::MsgKind::Error, core::mbOK);
}

void TD1::ReportUnknownError(const std::exception& e)
{
    td1RollbackQuietly(*this);
    core::messageDlg(QStringLiteral("Невідома помилка. \r\n") + td1ErrorText(e), core::MsgKind::Error, core::mbOK);
}

void TD1::RunWrite(const std::function<void()>& statements)
{
    try {
        StartWrite();
        statements();
        CommitWrite();
    } catch (const AbortError&) {
        td1RollbackQuietly(*this);
        throw;
    } catch (const db::DbError& e) {
        ReportDbWriteError(e);
        throw;
    } catch (const std::exception& e) {
        ReportUnknownError(e);
        throw;
    }
}

void TD1::ExecWrite(db::Query& query)
{
    RunWrite([&] { query.exec(); });
}
