// Fetching and inserting 100 000 rows through our database layer against the raw
// Firebird interface, on one embedded database in one run.
#include "BenchSupport.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QTemporaryDir>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace {
// Rows read or written in one round. The fill block in BenchDb writes the literal 100000 itself,
// so the two must change together, or the row count check turns both fetch benchmarks into errors.
constexpr int kRows = 100000;

// Table B is filled once and read by the fetch rounds; BI is the insert target and starts out
// empty. The database is declared after dir, so it is destroyed first and the temporary directory
// is removed after it.
struct BenchDb {
    QTemporaryDir dir;
    QString path;
    db::Database database;
    BenchDb()
    {
        path = dir.path() + QStringLiteral("/bench.fdb");
        db::ConnectParams p;
        p.database = path;
        database.create(p, 8192, false);
        db::ScriptRunner(database).run(QStringLiteral(
            "CREATE TABLE B (ID INTEGER NOT NULL, NAME VARCHAR(60), PRICE NUMERIC(15,2), D DATE, QTY INTEGER);"
            "CREATE TABLE BI (ID INTEGER NOT NULL, NAME VARCHAR(60), PRICE NUMERIC(15,2), D DATE, QTY INTEGER);"));
        db::Transaction t(database, db::Transaction::writeParams());
        // The counter runs from 0 to 99999. Row 20, for example, gets the price 20 * 1.25 = 25 and
        // the quantity 20 mod 17 = 3, the same formulas the insert benchmarks use.
        const QString fill(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
                                "INSERT INTO B VALUES (:I, 'Товар номер ' || :I, :I * 1.25, CURRENT_TIMESTAMP, MOD(:I, 17)); "
                                "I = I + 1; END END"));
        // The block's own variables are not parameters: run it directly.
        database.executeImmediate(t, fill);
        t.commit();
    }
};

BenchDb& benchDb()
{
    // Built on the first call and kept until the process ends. The benchmark library may call a
    // function several times while it settles the iteration count, and without the static each
    // call would fill the table again.
    static BenchDb b;
    return b;
}

const char* kSelect = "SELECT ID, NAME, PRICE, D, QTY FROM B";

void BM_Fetch_ours(benchmark::State& state)
{
    auto& b = benchDb();
    db::Transaction t(b.database, db::Transaction::readParams());
    for (auto _ : state) {
        // The query is built anew in each round, so setting its text and opening it are timed with
        // the fetch, as the prepare is on the raw side.
        db::Query q(b.database, t);
        q.setSql(QString::fromLatin1(kSelect));
        q.open();
        // The fields are taken once after open and read the row the query currently stands on, so
        // the loop has only to move the query.
        const db::Field id = q.field(0), name = q.field(1), price = q.field(2), d = q.field(3), qty = q.field(4);
        qint64 sum = 0;
        int rows = 0;
        for (; !q.eof(); q.next()) {
            sum += id.asInteger() + qty.asInteger() + name.asString().size() + d.asDate().day();
            sum += static_cast<qint64>(price.asFloat());
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
}

void BM_Fetch_raw(benchmark::State& state)
{
    RawAttachment raw(benchDb().path);
    ITransaction* tra = raw.start(false);
    for (auto _ : state) {
        // Length 0 means the text ends at its null character, and the 1 after it is the SQL
        // dialect. The dialect decides the layout read below: the DATE column arrives as a full
        // timestamp.
        IStatement* stmt = raw.att->prepare(&raw.status, tra, 0, kSelect, 1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = stmt->getOutputMetadata(&raw.status);
        std::vector<unsigned char> buf(meta->getMessageLength(&raw.status));
        unsigned off[5], nul[5];
        for (unsigned i = 0; i < 5; ++i) {
            off[i] = meta->getOffset(&raw.status, i);
            nul[i] = meta->getNullOffset(&raw.status, i);
        }
        IResultSet* rs = stmt->openCursor(&raw.status, tra, nullptr, nullptr, meta, 0);
        qint64 sum = 0;
        int rows = 0;
        std::string name;
        while (rs->fetchNext(&raw.status, buf.data()) == IStatus::RESULT_OK) {
            const unsigned char* p = buf.data();
            int id, qty;
            ISC_INT64 price;
            ISC_TIMESTAMP d;
            unsigned short len;
            std::memcpy(&id, p + off[0], 4);
            // A VARCHAR lies in the message as a two-byte length followed by its bytes, so the
            // text itself starts at off[1] + 2.
            std::memcpy(&len, p + off[1], 2);
            name.assign(reinterpret_cast<const char*>(p + off[1] + 2), len);
            std::memcpy(&price, p + off[2], 8);  // dialect 1 stores NUMERIC(15,2) as double
            std::memcpy(&d, p + off[3], sizeof d);
            std::memcpy(&qty, p + off[4], 4);
            // The eight bytes are carried over bit for bit. A cast from the integer would convert
            // its number instead and give a wrong price.
            double pr;
            std::memcpy(&pr, &price, 8);
            unsigned y, m, dd;
            raw.master->getUtilInterface()->decodeDate(d.timestamp_date, &y, &m, &dd);
            sum += id + qty + static_cast<qint64>(name.size()) + dd + static_cast<qint64>(pr) + *reinterpret_cast<const short*>(p + nul[0]);
            ++rows;
        }
        // The cursor is closed before its statement is freed. Each of these calls also gives up
        // the interface, so none of the three pointers may be used afterwards.
        rs->close(&raw.status);
        meta->release();
        stmt->free(&raw.status);
        benchmark::DoNotOptimize(sum);
        if (rows != kRows) state.SkipWithError("wrong row count");
    }
    tra->commit(&raw.status);
}

void BM_Insert_ours(benchmark::State& state)
{
    auto& b = benchDb();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        db::Transaction t(b.database, db::Transaction::writeParams());
        db::Query q(b.database, t);
        q.setSql(QStringLiteral("INSERT INTO BI (ID, NAME, PRICE, D, QTY) VALUES (:ID, :NAME, :PRICE, :D, :QTY)"));
        for (int i = 0; i < kRows; ++i) {
            // Parameters are set again for each row while the SQL text is set once per round, so
            // the statement's text is not handed over 100 000 times.
            q.setParam(QStringLiteral("ID"), i);
            q.setParam(QStringLiteral("NAME"), QStringLiteral("Товар номер ") + QString::number(i));
            q.setParam(QStringLiteral("PRICE"), i * 1.25);
            q.setParam(QStringLiteral("D"), now);
            q.setParam(QStringLiteral("QTY"), i % 17);
            q.exec();
        }
        t.rollback();  // keep the table empty for the next round
    }
}

void BM_Insert_raw(benchmark::State& state)
{
    RawAttachment raw(benchDb().path);
    const QByteArray prefix = QStringLiteral("Товар номер ").toLocal8Bit();
    for (auto _ : state) {
        ITransaction* tra = raw.start(true);
        const char* sql = "INSERT INTO BI (ID, NAME, PRICE, D, QTY) VALUES (?, ?, ?, ?, ?)";
        IStatement* stmt = raw.att->prepare(&raw.status, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = stmt->getInputMetadata(&raw.status);
        std::vector<unsigned char> buf(meta->getMessageLength(&raw.status));
        unsigned off[5], nul[5];
        for (unsigned i = 0; i < 5; ++i) {
            off[i] = meta->getOffset(&raw.status, i);
            nul[i] = meta->getNullOffset(&raw.status, i);
        }
        // Zeroed so that the time part stays at midnight; only the date part is filled in.
        ISC_TIMESTAMP now{};
        raw.master->getUtilInterface()->encodeDate(2026, 12, 12);
        now.timestamp_date = raw.master->getUtilInterface()->encodeDate(2026, 12, 12);
        for (int i = 0; i < kRows; ++i) {
            unsigned char* p = buf.data();
            for (unsigned k = 0; k < 5; ++k) *reinterpret_cast<short*>(p + nul[k]) = 0;
            std::memcpy(p + off[0], &i, 4);
            const std::string name = std::string("Tovar nomer ") + std::to_string(i);
            // The longest text, "Tovar nomer 99999", has 17 bytes and takes 19 with its length
            // prefix, which fits the VARCHAR(60) column.
            const unsigned short len = static_cast<unsigned short>(name.size());
            std::memcpy(p + off[1], &len, 2);
            std::memcpy(p + off[1] + 2, name.data(), len);
            const double price = i * 1.25;
            std::memcpy(p + off[2], &price, 8);
            std::memcpy(p + off[3], &now, sizeof now);
            const int qty = i % 17;
            std::memcpy(p + off[4], &qty, 4);
            stmt->execute(&raw.status, tra, meta, p, nullptr, nullptr);
        }
        meta->release();
        stmt->free(&raw.status);
        tra->rollback(&raw.status);
    }
}

} // namespace

BENCHMARK(BM_Fetch_raw)->Name("Fetch100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Fetch_ours)->Name("Fetch100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Insert_raw)->Name("Insert100k/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Insert_ours)->Name("Insert100k/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // Both preparations come before runBenchmarks, because the first benchmark that asks for
    // benchDb creates the database and needs the engine ready.
    platform::PrepareProcessEnvironment();
    initBenchEngine();
    return runBenchmarks(argc, argv);
}
