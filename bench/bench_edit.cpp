// Editing one act with its goods lines through the edit session (open the act and its
// lines into memory, change every line, write the act and every line back in one write)
// against the raw Firebird interface doing the same reads and writes, in one run on one
// embedded database made from sql/ved.sql. Each round is rolled back, so every round
// edits the same rows.
#include "BenchSupport.h"
#include "framework/dm2/ClientDS.h"
#include "platform/ProcessSetup.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <string>
#include <vector>

using namespace Firebird;

namespace {
constexpr int kActKey = 1;
// Goods lines of the act. The fill block and the count checks follow this constant, but the
// benchmark names carry 200 as text.
constexpr int kLines = 200;

struct EditBenchDb {
    QTemporaryDir dir;
    QString path;
    db::Database database;
    EditBenchDb()
    {
        path = dir.path() + QStringLiteral("/edit.fdb");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        // The first arg replaces both places of %1 with the act's key and the second replaces %2
        // with the line count. The loop runs from 1 to 200, so the last line costs 200 * 1.5 =
        // 300. Quantities start at 1, which makes the later change to 2 a real one.
        database.executeImmediate(
            t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                              "INSERT INTO ACT (A_KEY_ID, A_NUMBER, A_USERNAME, A_TOTAL) VALUES (%1, 'А-1', 'Бухгалтер', 0); "
                              "WHILE (I <= %2) DO BEGIN "
                              "INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_UNIT, TT_NUMBER, TT_PRICE) "
                              "VALUES ('ACT', %1, 'Товар ' || :I, 'шт', 1, :I * 1.5); I = I + 1; END END")
                   .arg(kActKey)
                   .arg(kLines));
        t.commit();
    }
};

EditBenchDb& editBenchDb()
{
    static EditBenchDb b;
    return b;
}

const char* const kActSelect = "SELECT * FROM ACT WHERE A_KEY_ID=?";
const char* const kLinesSelect = "SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=? AND TT_DOC_ID=? ORDER BY TT_KEY_ID";

// --- ours ------------------------------------------------------------------------------------------

void BM_Edit_ours(benchmark::State& state)
{
    auto& b = editBenchDb();
    db::Transaction read(b.database, db::Transaction::readParams());
    // Both transactions and the two queries on write outlive the rounds. A round starts write
    // again and rolls it back, while read stays the same throughout.
    db::Transaction write(b.database, db::Transaction::writeParams());
    db::Query writeQuery(b.database, write), aux(b.database, write);
    for (auto _ : state) {
        TClientDS s(nullptr);
        // The two row lists run in step with the two statements: names first, then values in the
        // same order. The first statement gets A_KEY_ID = 1, the second TT_DOC_TABLE = 'ACT' and
        // TT_DOC_ID = 1.
        s.OpenTables(b.database, read,
                     TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM ACT WHERE A_KEY_ID=:A_KEY_ID"),
                                            QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE "
                                                           "AND TT_DOC_ID=:TT_DOC_ID ORDER BY TT_KEY_ID")),
                     TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
                     TClientDS::MakeRows2({QString::number(kActKey)}, {QStringLiteral("ACT"), QString::number(kActKey)}));
        // Set 0 is the act and set 1 its lines, in the order of the statements. This is a
        // reference into s, so it must not be used after the round ends.
        data::MemDataSet& lines = *s.ClientDataSet(1);
        for (lines.first(); !lines.eof(); lines.next()) {
            lines.edit();
            lines.setValue(QStringLiteral("TT_NUMBER"), 2);
            lines.post();
        }
        write.start();
        // The act is written first and its key variable is then passed on to WriteDetail as the
        // document the lines belong to.
        int key = kActKey;
        s.WriteMaster(QStringLiteral("Бухгалтер"), 0, QStringLiteral("ACT_KEY_GEN"), QString(), QStringLiteral("A_USERNAME"),
                      QStringLiteral("A_KEY_ID"), QStringLiteral("A_CHNG_DDATE"), QStringLiteral("ACT"), {}, QString(),
                      writeQuery, aux, *s.ClientDataSet(0), key);
        s.WriteDetail(key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), lines, QStringLiteral("TT_DOC_ID"),
                      QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), aux, writeQuery, {}, {},
                      QStringLiteral("DOC_TOVAR_KEY_GEN"));
        write.rollback();
        // The count is taken from the set in memory, so the rollback just before does not change
        // it.
        if (lines.recordCount() != kLines) state.SkipWithError("wrong line count");
    }
}

// --- raw -------------------------------------------------------------------------------------------

struct RawEdit : RawAttachment {
    // Asking for the path builds the database if it is not there yet, so it exists before the base
    // class attaches to it.
    RawEdit() : RawAttachment(editBenchDb().path) {}
};

// Rows of a statement's output, each a copy of the output message.
struct RawRows {
    // Needed to find any value in rows, since these are undecoded messages. The struct does not
    // release it: whoever called rawFetch must do so after the last use of the rows.
    IMessageMetadata* meta = nullptr;
    std::vector<std::vector<unsigned char>> rows;
    std::vector<std::string> names;
};

// Input messages for ? parameters of one integer and up to two texts.
std::vector<unsigned char> rawInput(RawEdit& raw, IMessageMetadata* in, const std::vector<std::string>& texts, int key)
{
    std::vector<unsigned char> buf(in->getMessageLength(&raw.status));
    size_t t = 0;
    for (unsigned i = 0; i < in->getCount(&raw.status); ++i) {
        unsigned char* p = buf.data() + in->getOffset(&raw.status, i);
        *reinterpret_cast<short*>(buf.data() + in->getNullOffset(&raw.status, i)) = 0;
        // Clearing the lowest bit drops the nullable mark, so both forms of the type match. Texts
        // are handed out in parameter order and any other parameter gets the key as four bytes.
        // For the lines query the text "ACT" is stored as the length 3 and three bytes, and the
        // second parameter becomes 1. Too few texts make at() throw.
        if ((in->getType(&raw.status, i) & ~1u) == SQL_VARYING) {
            const std::string& s = texts.at(t++);
            const unsigned short len = static_cast<unsigned short>(s.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, s.data(), len);
        } else {
            std::memcpy(p, &key, 4);
        }
    }
    return buf;
}

RawRows rawFetch(RawEdit& raw, ITransaction* tra, const char* sql, const std::vector<std::string>& texts, int key)
{
    RawRows out;
    IStatement* stmt = raw.att->prepare(&raw.status, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
    IMessageMetadata* in = stmt->getInputMetadata(&raw.status);
    std::vector<unsigned char> inBuf = rawInput(raw, in, texts, key);
    out.meta = stmt->getOutputMetadata(&raw.status);
    // The names are copied into strings because rawPrepareUpdate builds its column list from them
    // later.
    for (unsigned i = 0; i < out.meta->getCount(&raw.status); ++i) out.names.emplace_back(out.meta->getField(&raw.status, i));
    IResultSet* rs = stmt->openCursor(&raw.status, tra, in, inBuf.data(), out.meta, 0);
    std::vector<unsigned char> buf(out.meta->getMessageLength(&raw.status));
    while (rs->fetchNext(&raw.status, buf.data()) == IStatus::RESULT_OK) out.rows.push_back(buf);
    // The cursor, the input metadata and the statement end here; the output metadata goes on to
    // the caller inside the result.
    rs->close(&raw.status);
    in->release();
    stmt->free(&raw.status);
    return out;
}

// "UPDATE table SET c1=?, …, cn=? WHERE key=?": every column of the row written back as read.
IStatement* rawPrepareUpdate(RawEdit& raw, ITransaction* tra, const char* table, const RawRows& rows, const char* keyColumn)
{
    // Columns A and B with key K give "UPDATE T SET A=?, B=? WHERE K=?". The statement therefore
    // has one parameter more than the row has columns, and the last one is the key.
    std::string sql = std::string("UPDATE ") + table + " SET ";
    for (size_t i = 0; i < rows.names.size(); ++i) sql += (i ? ", " : "") + rows.names[i] + "=?";
    sql += std::string(" WHERE ") + keyColumn + "=?";
    return raw.att->prepare(&raw.status, tra, 0, sql.c_str(), 1, IStatement::PREPARE_PREFETCH_METADATA);
}

// Copies a fetched row into the update's input message (same column types, same order)
// and appends the key.
void rawExecUpdate(RawEdit& raw, ITransaction* tra, IStatement* stmt, const RawRows& rows,
                   const std::vector<unsigned char>& row, int keyIndex)
{
    IMessageMetadata* in = stmt->getInputMetadata(&raw.status);
    std::vector<unsigned char> buf(in->getMessageLength(&raw.status));
    const unsigned n = rows.meta->getCount(&raw.status);
    // Values are copied one by one because the output and input messages may place the same column
    // at different offsets.
    for (unsigned i = 0; i < n; ++i) {
        const unsigned type = rows.meta->getType(&raw.status, i) & ~1u;
        unsigned len = rows.meta->getLength(&raw.status, i);
        // The metadata gives the length of the text alone, so the two-byte prefix is added: a
        // VARCHAR(60) needs 62 bytes.
        if (type == SQL_VARYING) len += 2;
        std::memcpy(buf.data() + in->getOffset(&raw.status, i), row.data() + rows.meta->getOffset(&raw.status, i), len);
        // The null flag travels with the value, so a column read as null is written back as null.
        std::memcpy(buf.data() + in->getNullOffset(&raw.status, i), row.data() + rows.meta->getNullOffset(&raw.status, i), 2);
    }
    // Parameter n is the key in the WHERE clause. It is taken from the row itself as four bytes,
    // so the key column has to be an integer.
    std::memcpy(buf.data() + in->getOffset(&raw.status, n), row.data() + rows.meta->getOffset(&raw.status, keyIndex), 4);
    *reinterpret_cast<short*>(buf.data() + in->getNullOffset(&raw.status, n)) = 0;
    stmt->execute(&raw.status, tra, in, buf.data(), nullptr, nullptr);
    in->release();
}

void BM_Edit_raw(benchmark::State& state)
{
    editBenchDb();
    RawEdit raw;
    ITransaction* read = raw.start(false);
    for (auto _ : state) {
        RawRows act = rawFetch(raw, read, kActSelect, {}, kActKey);
        RawRows lines = rawFetch(raw, read, kLinesSelect, {"ACT"}, kActKey);
        // The quantity of every line becomes 2 (TT_NUMBER is a double).
        unsigned numberIndex = 0, keyIndex = 0;
        // The positions are searched by name because SELECT * returns the columns in the table's
        // own order.
        for (unsigned i = 0; i < lines.names.size(); ++i) {
            if (lines.names[i] == "TT_NUMBER") numberIndex = i;
            if (lines.names[i] == "TT_KEY_ID") keyIndex = i;
        }
        const unsigned numberOffset = lines.meta->getOffset(&raw.status, numberIndex);
        for (auto& row : lines.rows) {
            const double two = 2;
            // Only the value is overwritten. The null flag stays as read, which is enough here
            // since the fill block gave every line a quantity.
            std::memcpy(row.data() + numberOffset, &two, 8);
        }
        ITransaction* write = raw.start(true);
        // The concurrent-change check the editor makes, then the act and its lines.
        RawRows check = rawFetch(raw, write, "SELECT A_CHNG_DDATE, A_USERNAME FROM ACT WHERE A_KEY_ID=? WITH LOCK", {}, kActKey);
        IStatement* updateAct = rawPrepareUpdate(raw, write, "ACT", act, "A_KEY_ID");
        // The final 0 is the position of A_KEY_ID, so this relies on the key being the first
        // column of ACT.
        rawExecUpdate(raw, write, updateAct, act, act.rows.at(0), 0);
        updateAct->free(&raw.status);
        IStatement* updateLine = rawPrepareUpdate(raw, write, "DOC_TOVAR", lines, "TT_KEY_ID");
        // One prepared statement serves all 200 lines; only the input message is built again for
        // each.
        for (const auto& row : lines.rows) rawExecUpdate(raw, write, updateLine, lines, row, static_cast<int>(keyIndex));
        updateLine->free(&raw.status);
        write->rollback(&raw.status);
        // The metadata is released after the updates, because rawExecUpdate reads offsets and
        // lengths from it for each row.
        check.meta->release();
        act.meta->release();
        lines.meta->release();
        if (lines.rows.size() != kLines) state.SkipWithError("wrong line count");
    }
    read->commit(&raw.status);
}

} // namespace

BENCHMARK(BM_Edit_raw)->Name("EditAct200Lines/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Edit_ours)->Name("EditAct200Lines/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::PrepareProcessEnvironment();
    initBenchEngine();
    return runBenchmarks(argc, argv);
}
