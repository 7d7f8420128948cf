// Backup and restore of a generated database through the database manager (its worker
// thread, progress and restore checks) against the bare services API call, in one run.
#include "BenchSupport.h"
#include "exchange/manager/DatabaseManager.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <firebird/Interface.h>
#include <ibase.h>
#include <vector>

using namespace Firebird;

namespace {

// The schema with 200 000 goods lines of documents.
struct BenchFiles {
    // Holds every file these benchmarks write, raw.gbk and raw.fdb too; QTemporaryDir deletes the
    // folder when the object is destroyed.
    QTemporaryDir dir;
    QString database;
    // Written by BM_Backup_ours and read by both restore benchmarks, which make it themselves when
    // it is missing, as when a filter runs a restore alone.
    QString backup;
    BenchFiles()
    {
        database = dir.path() + QStringLiteral("/VED.gdb");
        backup = dir.path() + QStringLiteral("/VED.gbk");
        db::Database d;
        createVedDatabase(d, database, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(d, db::Transaction::writeParams());
        // TT_DOC_ID uses integer division, so 20 lines share one document and the ids run from 0
        // to 9999. For I = 45 the row has key 46, document 2, number 11, price 56.25 and total
        // 112.5.
        d.executeImmediate(t, QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 200000) DO BEGIN "
            "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_NUMBER, TT_PRICE, TT_TOTAL) "
            "VALUES (:I + 1, 'SCHET', :I / 20, 'Товар номер ' || :I, MOD(:I, 17), :I * 1.25, :I * 2.5); "
            "I = I + 1; END END"));
        t.commit();
        // The setup's own attachment is gone before a service works on the file.
        d.close();
    }
};

BenchFiles& files()
{
    // Built on the first call. Each benchmark calls files() ahead of its loop, so the fill is
    // never timed.
    static BenchFiles f;
    return f;
}

// The services API as a program without our layers calls it: attach, start, read every line.
void rawService(const std::vector<unsigned char>& start)
{
    IMaster* master = fb_get_master_interface();
    // A failing interface call throws through this wrapper, which is why no call below tests a
    // status.
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* attach = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0);
    attach->insertString(&status, isc_spb_user_name, "SYSDBA");
    IService* service = provider->attachServiceManager(&status, "service_mgr", attach->getBufferLength(&status),
                                                       attach->getBuffer(&status));
    // The attach buffer belongs to the builder, so the builder must outlive the
    // attachServiceManager call.
    attach->dispose();
    // start only launches the job; reading its output to the end is what makes the timing cover
    // the whole backup or restore.
    service->start(&status, static_cast<unsigned>(start.size()), start.data());
    const unsigned char items[] = {isc_info_svc_line};
    std::vector<unsigned char> buffer(32 * 1024);
    for (bool more = true; more;) {
        service->query(&status, 0, nullptr, sizeof items, items, static_cast<unsigned>(buffer.size()), buffer.data());
        more = false;
        const unsigned char* p = buffer.data();
        if (*p == isc_info_svc_line) {
            // The reply is a tag byte, a two-byte length, then the text. A 40-byte line gives
            // length 40 and the loop goes on; length 0 means the service has finished.
            const int length = static_cast<int>(isc_portable_integer(p + 1, 2));
            more = length > 0;
        } else if (*p == isc_info_truncated || *p == isc_info_svc_timeout || *p == isc_info_data_not_ready) {
            // No complete line yet, but the service is still running, so ask again. Any other tag
            // leaves more false and ends the loop.
            more = true;
        }
    }
    service->detach(&status);
    provider->release();
    status.dispose();
}

std::vector<unsigned char> startBlock(bool backup, const QString& database, const QString& file)
{
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IXpbBuilder* spb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0);
    // Named locals keep the encoded paths alive while constData() pointers to them are in use.
    const QByteArray db = QFile::encodeName(database), bk = QFile::encodeName(file);
    if (backup) {
        // The action tag has to come first in a start block; the arguments after it are read
        // according to it.
        spb->insertTag(&status, isc_action_svc_backup);
        spb->insertString(&status, isc_spb_dbname, db.constData());
        spb->insertString(&status, isc_spb_bkp_file, bk.constData());
        spb->insertInt(&status, isc_spb_options, isc_spb_bkp_ignore_limbo);
    } else {
        spb->insertTag(&status, isc_action_svc_restore);
        spb->insertString(&status, isc_spb_bkp_file, bk.constData());
        spb->insertString(&status, isc_spb_dbname, db.constData());
        // isc_spb_res_create refuses an existing target, so BM_Restore_raw deletes its output
        // before each pass.
        spb->insertInt(&status, isc_spb_options, isc_spb_res_create | isc_spb_res_no_shadow);
        spb->insertInt(&status, isc_spb_res_page_size, 4096);
        // Counted in pages: 3000 buffers of 4096 bytes make a cache of 12,288,000 bytes.
        spb->insertInt(&status, isc_spb_res_buffers, 3000);
    }
    // Verbose makes the service send its progress as lines, which rawService drains.
    spb->insertTag(&status, isc_spb_verbose);
    const unsigned char* data = spb->getBuffer(&status);
    // Copied out because the pointer dies with the builder.
    std::vector<unsigned char> out(data, data + spb->getBufferLength(&status));
    spb->dispose();
    status.dispose();
    return out;
}

void BM_Backup_raw(benchmark::State& state)
{
    BenchFiles& f = files();
    const QString out = f.dir.path() + QStringLiteral("/raw.gbk");
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the previous output is kept off the clock; on the first pass there is nothing
        // to delete, which does no harm.
        QFile::remove(out);
        state.ResumeTiming();
        rawService(startBlock(true, f.database, out));
    }
}

void BM_Backup_ours(benchmark::State& state)
{
    BenchFiles& f = files();
    exchange::DatabaseManager manager;
    int steps = 0;
    QObject::connect(&manager, &exchange::DatabaseManager::progressChanged, [&](int) { ++steps; });
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(f.backup);
        state.ResumeTiming();
        manager.BackupDatabase(f.backup, QStringLiteral("SYSDBA"), f.database, QString(), QString(), QString());
    }
    // The count covers all passes of the run; one progress signal is enough to keep the result
    // from being marked as an error.
    if (steps == 0) state.SkipWithError("no progress shown");
}

void BM_Restore_raw(benchmark::State& state)
{
    BenchFiles& f = files();
    // Made by the raw call and before the loop, so the preparation neither depends on the manager
    // nor counts in the time.
    if (!QFile::exists(f.backup)) rawService(startBlock(true, f.database, f.backup));
    const QString out = f.dir.path() + QStringLiteral("/raw.fdb");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(out);
        state.ResumeTiming();
        rawService(startBlock(false, out, f.backup));
    }
}

void BM_Restore_ours(benchmark::State& state)
{
    BenchFiles& f = files();
    if (!QFile::exists(f.backup)) rawService(startBlock(true, f.database, f.backup));
    exchange::DatabaseManager manager;
    int steps = 0;
    QObject::connect(&manager, &exchange::DatabaseManager::progressChanged, [&](int) { ++steps; });
    // Unlike the raw side, this restores onto the shared source database itself, so whatever runs
    // afterwards works on the restored copy.
    for (auto _ : state)
        manager.RestoreDatabase(f.backup, QStringLiteral("SYSDBA"), f.database, QString(), QString(), QString());
    if (steps == 0) state.SkipWithError("no progress shown");
}

} // namespace

// Wall-clock time is used because the manager works in its own thread, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_Backup_raw)->Name("Backup/raw")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Backup_ours)->Name("Backup/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_Restore_raw)->Name("Restore/raw")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// Registered last, since it is the one benchmark that rewrites the database the others read.
BENCHMARK(BM_Restore_ours)->Name("Restore/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::PrepareProcessEnvironment();
    initBenchEngine();
    return runBenchmarks(argc, argv, "the bare services API call");
}
