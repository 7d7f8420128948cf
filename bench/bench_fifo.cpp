// The FIFO goods movement over 100 000 goods lines (1 000 goods, half of the lines in goods
// receipts, half in waybills of one own firm), up to the rows handed to the workbook,
// against the raw Firebird interface fetching the same two statements, in one run on one
// embedded database made from sql/ved.sql.
#include "BenchSupport.h"
#include "core/session/TD1.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "reports/stock/TovarFifo.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <memory>
#include <string>
#include <vector>

using namespace Firebird;

namespace {
// The seeding splits kLines evenly, and the checks rely on it: the report must give one row per
// receipt line, kLines / 2 = 50000, while the two raw statements together must give kLines.
constexpr int kLines = 100000;
constexpr int kGoods = 1000;
// Receipts are dated 1 January to 29 June and waybills 1 July to 27 December (the start plus 0 to
// 179 days), so the whole seed lies in this period. RawFifo::fetch encodes the end date by hand
// and must change together with kTo.
const QDate kFrom(2023, 1, 1), kTo(2023, 12, 31);

// Members are destroyed in reverse order, so the database object goes before dir removes the
// folder that holds its file.
struct FifoBenchDb {
    QTemporaryDir dir;
    QString path;
    db::Database database;
    FifoBenchDb()
    {
        path = dir.path() + QStringLiteral("/fifo.fdb");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        {
            // The stock columns of the goods items are not this benchmark's.
            db::Transaction t(database, db::Transaction::writeParams());
            for (const char* trigger : {"DOC_TOVAR_SKLAD_AI", "DOC_TOVAR_ADD_TASK"})
                database.executeImmediate(t, QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(QString::fromLatin1(trigger)));
            // Committed on its own because Firebird applies a trigger change at commit, and the
            // inserts of the next transaction must already run without these two.
            t.commit();
        }
        db::Transaction t(database, db::Transaction::writeParams());
        // The period and the own firm come before the documents that refer to them. Firm key 1 is
        // the "1" both benchmarks pass.
        database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2023')"));
        database.executeImmediate(
            t, QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_IS_DELETED) VALUES (1, 1, 'Альфа', 0)"));
        // 1 000 receipts and 1 000 waybills through the year, 50 lines each: every goods gets
        // 50 batches of 10 and 50 issues of 5.
        database.executeImmediate(
            t, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                   "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                   "WHILE (I <= 1000) DO BEGIN "
                   "INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_NUMBER, PIN_DDATE, PIN_ACTIVE, PIN_IS_DELETED, "
                   "PIN_IS_TEMPLATE) VALUES (:I, 1, 'П-' || :I, CAST('2023-01-01' AS DATE) + MOD(:I, 180), -1, 0, 0); "
                   "INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_NUMBER, R_DDATE, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                   "VALUES (:I, 1, 'В-' || :I, CAST('2023-07-01' AS DATE) + MOD(:I, 180), -1, 0, 0); "
                   "I = I + 1; END END"));
        database.executeImmediate(
            t, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE DOC INTEGER; DECLARE G INTEGER; BEGIN "
                   "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                   "WHILE (I < %1) DO BEGIN "
                   "DOC = MOD(I / 2, 1000) + 1; G = MOD(I / 2, %2) + 1; "
                   "INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_KIND, TT_SNAME, TT_LNAME, "
                   "TT_CODE, TT_NUMBER, TT_PRICE, TT_TOTAL_NET, TT_VAT, TT_TOTAL, TT_INPRICE) VALUES (:I + 1, "
                   "IIF(MOD(:I, 2) = 0, 'PRIHODIN', 'RASHOD'), :DOC, :G, 'tovar', 'Товар ' || :G, "
                   "'Товар ' || :G || ' повна назва', 'A-' || :G, IIF(MOD(:I, 2) = 0, 10, 5), 12.5, "
                   "IIF(MOD(:I, 2) = 0, 125, 62.5), 12.5, 75, 10); "
                   "I = I + 1; END END")
                   .arg(kLines)
                   .arg(kGoods));
        // Both benchmarks open attachments of their own, which see these rows only after this
        // commit.
        t.commit();
    }
};

FifoBenchDb& fifoBenchDb()
{
    static FifoBenchDb db;
    return db;
}

// --- ours: the routine up to the rows a workbook receives ---------------------------------------

void BM_FifoMovement_ours(benchmark::State& state)
{
    TD1 session;
    db::ConnectParams p;
    p.database = fifoBenchDb().path;
    session.OpenConnection(p);
    // FifoMovementRowCount is handed no connection, so the session is opened and put in D1 first,
    // outside the timed loop.
    D1 = &session;
    for (auto _ : state) {
        const int rows = reports::FifoMovementRowCount(QStringLiteral("1"), kFrom, kTo);
        if (rows != kLines / 2) state.SkipWithError("wrong batch count");
        benchmark::DoNotOptimize(rows);
    }
}

// --- raw: the Firebird interface, the two statements fetched and every value decoded -------------

struct RawFifo : RawAttachment {
    ITransaction* tra = nullptr;
    // The base class attaches before start can be called. One transaction then serves the fetches
    // of every iteration.
    RawFifo() : RawAttachment(fifoBenchDb().path) { tra = start(false); }
    // This body runs before the base destructor, so the transaction ends while the attachment
    // still exists.
    ~RawFifo() { tra->commit(&status); }

    int fetch(const std::string& sql, qint64& sum)
    {
        // Length 0 means the text ends at its null character. The 1 after it selects SQL dialect
        // 1, where DATE also carries a time, so the date below is passed as an ISC_TIMESTAMP.
        // Preparing is part of the timed work.
        IStatement* stmt = att->prepare(&status, tra, 0, sql.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* inMeta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> in(inMeta->getMessageLength(&status));
        // Parameter 0 is the only one filled, so the statement must have exactly one placeholder.
        const unsigned dOff = inMeta->getOffset(&status, 0), dNull = inMeta->getNullOffset(&status, 0);
        ISC_TIMESTAMP to{master->getUtilInterface()->encodeDate(2023, 12, 31), 0};
        std::memcpy(in.data() + dOff, &to, sizeof to);
        *reinterpret_cast<short*>(in.data() + dNull) = 0;
        IMessageMetadata* meta = stmt->getOutputMetadata(&status);
        const unsigned n = meta->getCount(&status);
        std::vector<unsigned> off(n), nul(n), type(n);
        // The layout is read once, which keeps interface calls for offsets and types out of the
        // row loop.
        for (unsigned i = 0; i < n; ++i) {
            off[i] = meta->getOffset(&status, i);
            nul[i] = meta->getNullOffset(&status, i);
            // The lowest bit of a Firebird type code marks a nullable column. Clearing it turns
            // 449 into 448, SQL_VARYING, so one case label serves both.
            type[i] = meta->getType(&status, i) & ~1u;
        }
        std::vector<unsigned char> buf(meta->getMessageLength(&status));
        IResultSet* rs = stmt->openCursor(&status, tra, inMeta, in.data(), meta, 0);
        IUtil* util = master->getUtilInterface();
        int rows = 0;
        std::string text;
        while (rs->fetchNext(&status, buf.data()) == IStatus::RESULT_OK) {
            const unsigned char* b = buf.data();
            for (unsigned i = 0; i < n; ++i) {
                // A nonzero indicator means NULL, and the value bytes then hold nothing to decode.
                if (*reinterpret_cast<const short*>(b + nul[i])) continue;
                switch (type[i]) {
                case SQL_VARYING: {
                    // A VARCHAR is a two-byte length followed by that many bytes. Copying them
                    // into text makes the raw side pay for building a string too.
                    unsigned short len;
                    std::memcpy(&len, b + off[i], 2);
                    text.assign(reinterpret_cast<const char*>(b + off[i] + 2), len);
                    sum += static_cast<qint64>(text.size());
                    break;
                }
                case SQL_LONG: { int v; std::memcpy(&v, b + off[i], 4); sum += v; break; }
                case SQL_SHORT: { short v; std::memcpy(&v, b + off[i], 2); sum += v; break; }
                // The fraction is dropped, 12.5 adding 12. The sum is compared with nothing: it
                // gives the decoded values a use, so the compiler can't remove the decoding.
                case SQL_DOUBLE: { double v; std::memcpy(&v, b + off[i], 8); sum += static_cast<qint64>(v); break; }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, b + off[i], sizeof ts);
                    unsigned y, m, d;
                    util->decodeDate(ts.timestamp_date, &y, &m, &d);
                    sum += y + m + d;
                    break;
                }
                // A column of another type adds nothing to the sum, but its row still counts.
                default: break;
                }
            }
            ++rows;
        }
        // On success close and free also release their interface, so only the two metadata objects
        // need a release call.
        rs->close(&status);
        meta->release();
        inMeta->release();
        stmt->free(&status);
        return rows;
    }
};

std::string rawStatement(bool incoming)
{
    QString sql = reports::FifoLoadStatement(incoming, QStringLiteral("1"));
    // The raw interface knows positional parameters only, so the report's own SQL is reused with
    // its named date turned into the one that fetch fills.
    sql.replace(QStringLiteral(":QDATE"), QStringLiteral("?"));
    return sql.toStdString();
}

void BM_FifoMovement_raw(benchmark::State& state)
{
    RawFifo raw;
    const std::string incoming = rawStatement(true), outgoing = rawStatement(false);
    for (auto _ : state) {
        qint64 sum = 0;
        const int rows = raw.fetch(incoming, sum) + raw.fetch(outgoing, sum);
        // 50000 receipt lines plus 50000 waybill lines. A filter that lost rows would otherwise
        // look like a faster run.
        if (rows != kLines) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

// Nothing here changes the data, so both may repeat on the same database until two seconds are
// measured.
BENCHMARK(BM_FifoMovement_raw)->Name("FifoMovement100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FifoMovement_ours)->Name("FifoMovement100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    // Qt picks its platform plugin while QApplication is constructed, so this must be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    fifoBenchDb();   // built before any timing
    return runBenchmarks(argc, argv);
}
