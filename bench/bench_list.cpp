// The lists at 100 000 rows through the list model, against the raw Firebird interface
// fetching the same query, in one run on one embedded database made from sql/ved.sql: the
// first screen (open and the first 50 rows' display texts) of the invoice, counterparty
// and goods lists, each with its window's own statement and columns, and the whole invoice
// list (every row fetched and every shown cell's display text read; the raw loop decodes
// the same columns).
#include "BenchSupport.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "directories/firms/ListFirmForm.h"
#include "directories/goods/ListTovarForm.h"
#include "platform/ProcessSetup.h"
#include "framework/lists/QueryListModel.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <set>
#include <string>
#include <vector>

using namespace Firebird;

namespace {
constexpr int kListRows = 100000;
constexpr int kScreenRows = 50;

// The columns of the invoice list that live in SCHET itself, as the list shows them.
const char* const kListSql =
    "SELECT S.S_KEY_ID, S.S_ACTIVE, S.S_DDATE, S.S_NUMBER, S.S_TOTAL, S.S_TOTAL_DEBT, S.S_PAID, S.S_KURS, "
    "S.S_DATE_EX, S.S_USERNAME, S.S_CHNG_DDATE, S.S_CRT_DDATE FROM SCHET S "
    "WHERE S.S_MF_ID=? AND S.S_DDATE>=? AND S.S_IS_DELETED=0 AND S.S_IS_OFFER=0 AND S.S_IS_TEMPLATE=0 "
    "ORDER BY S.S_DDATE DESC, S.S_KEY_ID DESC";

QString benchListOurSql()
{
    QString sql = QString::fromLatin1(kListSql);
    sql.replace(sql.indexOf(u'?'), 1, QStringLiteral(":M_KEY_ID"));
    sql.replace(sql.indexOf(u'?'), 1, QStringLiteral(":S_DDATE"));
    return sql;
}

struct ListBenchDb {
    QTemporaryDir dir;
    QString path;
    db::Database database;
    ListBenchDb()
    {
        path = dir.path() + QStringLiteral("/list.fdb");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        // The history triggers stand aside for the session's own writes.
        database.executeImmediate(
            t, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                   "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                   "WHILE (I <= %1) DO BEGIN "
                   "INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DDATE, S_DATE_EX, S_TOTAL, S_KURS, S_ACTIVE, "
                   "S_IS_DELETED, S_IS_OFFER, S_IS_TEMPLATE, S_USERNAME) VALUES (:I, 1, 'Р-' || :I, "
                   "CAST('2020-01-01' AS DATE) + MOD(:I, 1800), CAST('2020-01-01' AS DATE) + MOD(:I, 1800) + 10, "
                   ":I * 12.5, 1, IIF(MOD(:I, 3) = 0, 0, -1), 0, 0, 0, 'Бухгалтер'); "
                   "I = I + 1; END END")
                   .arg(kListRows));
        // As many counterparties and goods items.
        database.executeImmediate(
            t, QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                   "WHILE (I <= %1) DO BEGIN "
                   "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_TYPE, F_IS_DELETED, F_B_CODE, F_ADDR_CITY, "
                   "F_CRT_DDATE, F_CHNG_DDATE) VALUES (:I, 'Фірма ' || :I, 'ТОВ «Фірма ' || :I || '»', MOD(:I, 4), 0, "
                   "LPAD(:I, 8, '0'), 'Київ', CAST('2020-01-01' AS TIMESTAMP) + MOD(:I, 1800), "
                   "CAST('2021-01-01' AS TIMESTAMP) + MOD(:I, 900)); "
                   "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID, TV_IS_DELETED, TV_IS_ZAKAZ, "
                   "TV_PRICE1, TV_PRICE2, TV_INPRICE, TV_SKLAD_NUMBER, TV_CURRENCY, TV_KIND, TV_CRT_DDATE, "
                   "TV_CHNG_DDATE) VALUES (:I, 'Товар ' || :I, 1, 1, 0, 0, :I * 1.25, :I * 1.5, :I, MOD(:I, 70), "
                   "'грн', 'Товар', CAST('2020-01-01' AS TIMESTAMP) + MOD(:I, 1800), "
                   "CAST('2021-01-01' AS TIMESTAMP) + MOD(:I, 900)); "
                   "I = I + 1; END END")
                   .arg(kListRows));
        // The own firm and period the invoice list joins its rows to.
        database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2020')"));
        database.executeImmediate(
            t, QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_IS_DELETED) VALUES (1, 1, 'Альфа', 0)"));
        t.commit();
    }
};

// The invoice list window's own statement for a period (every join, count and filter of
// it), its parameters written as the values the window passes, so both sides run one text.
std::string invoiceListSql()
{
    QString sql = sales::invoice::ListSql({QStringLiteral("M_PERIOD_ID"), QStringLiteral("S_DDATE")});
    sql.replace(QRegularExpression(QStringLiteral(":FILTER_FS_[A-Z_]+")), QStringLiteral("-1"));
    sql.replace(QStringLiteral(":M_PERIOD_ID"), QStringLiteral("1"));
    sql.replace(QStringLiteral(":S_DDATE"), QStringLiteral("'2019-01-01'"));
    sql.replace(QRegularExpression(QStringLiteral(":S_(TYPE|STATE|MASTER_USER)\\b")), QStringLiteral("NULL"));
    return sql.toStdString();
}

// A list window's statement with its parameters written as the values the window passes
// with no filter on (":NAME" → text), so both sides run one text.
std::string listSqlWith(QString sql, const QList<QPair<QString, QString>>& values)
{
    for (const auto& [name, value] : values)
        sql.replace(QRegularExpression(QStringLiteral(":") + name + QStringLiteral("\\b")), value);
    return sql.toStdString();
}

std::string firmListSql()
{
    return listSqlWith(TListFirmForm::ListSql(),
                       {{QStringLiteral("FILTER_[A-Z_]+"), QStringLiteral("-1")},
                        {QStringLiteral("(F_KEY_ID|M_ID|F_TYPE|F_MASTER_USER)"), QStringLiteral("NULL")},
                        {QStringLiteral("F_IS_DELETED"), QStringLiteral("0")}});
}

std::string goodsListSql()
{
    return listSqlWith(TListTovarForm::ListSql(),
                       {{QStringLiteral("FILTER_[A-Z_]+"), QStringLiteral("-1")},
                        {QStringLiteral("(TV_KEY_ID|TV_KIND|TV_IS_ZAKAZ|TV_CAT_ID|TV_AC_ID)"), QStringLiteral("NULL")},
                        {QStringLiteral("(M_KEY_ID|M_PERIOD_ID)"), QStringLiteral("1")},
                        {QStringLiteral("M_ID"), QStringLiteral("0")}});
}

QList<QueryListModel::Column> listColumnsOf(const QList<directories::ListColumn>& list)
{
    QList<QueryListModel::Column> columns;
    for (const directories::ListColumn& c : list)
        columns.append({QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width});
    return columns;
}

QList<QueryListModel::Column> invoiceColumns()
{
    QList<QueryListModel::Column> columns;
    for (const sales::SalesListColumn& c : sales::TListSchetForm::InvoiceColumns())
        columns.append({QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width});
    return columns;
}

// The fields a raw loop decodes: those the list shows.
std::set<std::string> fieldsOf(const QList<QueryListModel::Column>& columns)
{
    std::set<std::string> fields;
    for (const auto& c : columns) fields.insert(c.field.toUpper().toStdString());
    return fields;
}

ListBenchDb& listBenchDb()
{
    static ListBenchDb b;
    return b;
}

// --- ours: the list model over our query ---------------------------------------------------------

qint64 benchListReadScreen(QueryListModel& model, int rows)
{
    qint64 sum = 0;
    const int columns = model.columnCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) sum += model.displayText(r, c).size();
    return sum;
}

void BM_ListFirstScreen_ours(benchmark::State& state)
{
    auto& b = listBenchDb();
    db::Transaction t(b.database, db::Transaction::readParams());
    const QString sql = benchListOurSql();
    for (auto _ : state) {
        db::Query q(b.database, t);
        q.setSql(sql);
        q.setParam(QStringLiteral("M_KEY_ID"), 1);
        q.setParam(QStringLiteral("S_DDATE"), QDate(2019, 1, 1));
        q.open();
        QueryListModel model(&q);
        model.reload();
        if (model.rowCount() < kScreenRows) state.SkipWithError("first screen short");
        benchmark::DoNotOptimize(benchListReadScreen(model, kScreenRows));
    }
}

void BM_ListAllRows_ours(benchmark::State& state)
{
    auto& b = listBenchDb();
    db::Transaction t(b.database, db::Transaction::readParams());
    const QString sql = benchListOurSql();
    for (auto _ : state) {
        db::Query q(b.database, t);
        q.setSql(sql);
        q.setParam(QStringLiteral("M_KEY_ID"), 1);
        q.setParam(QStringLiteral("S_DDATE"), QDate(2019, 1, 1));
        q.open();
        QueryListModel model(&q);
        model.reload();
        model.fetchAll();
        if (model.rowCount() != kListRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(benchListReadScreen(model, model.rowCount()));
    }
}

// A list window's first screen (all: every row) through the model: open, the columns the
// window shows, the first chunk, the display texts.
void benchListWindow(benchmark::State& state, const std::string& sqlText, const QList<QueryListModel::Column>& columns,
                     bool all)
{
    auto& b = listBenchDb();
    db::Transaction t(b.database, db::Transaction::readParams());
    const QString sql = QString::fromStdString(sqlText);
    for (auto _ : state) {
        db::Query q(b.database, t);
        q.setSql(sql);
        q.open();
        QueryListModel model(&q);
        model.setColumns(columns);
        model.reload();
        if (all) model.fetchAll();
        if (model.rowCount() < (all ? kListRows : kScreenRows)) state.SkipWithError("list short");
        benchmark::DoNotOptimize(benchListReadScreen(model, all ? model.rowCount() : kScreenRows));
    }
}

void BM_InvoiceListFirstScreen_ours(benchmark::State& state)
{
    benchListWindow(state, invoiceListSql(), invoiceColumns(), false);
}
void BM_InvoiceListAllRows_ours(benchmark::State& state) { benchListWindow(state, invoiceListSql(), invoiceColumns(), true); }
void BM_FirmListFirstScreen_ours(benchmark::State& state)
{
    benchListWindow(state, firmListSql(), listColumnsOf(TListFirmForm::ListColumns()), false);
}
void BM_GoodsListFirstScreen_ours(benchmark::State& state)
{
    benchListWindow(state, goodsListSql(), listColumnsOf(TListTovarForm::ListColumns()), false);
}

// --- raw: the Firebird interface, values decoded and nothing formatted -----------------------

struct RawList : RawAttachment {
    Firebird::ITransaction* tra = nullptr;
    RawList() : RawAttachment(listBenchDb().path) { tra = start(false); }
    ~RawList() { tra->commit(&status); }

    // Opens the list and reads up to limit rows (all when limit < 0); returns the rows.
    int fetch(int limit, qint64& sum, const char* sql = kListSql, const std::set<std::string>* only = nullptr)
    {
        IStatement* stmt = att->prepare(&status, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* inMeta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> in(inMeta->getMessageLength(&status));
        // The plain list takes own firm and start date; the invoice list has them written in.
        if (inMeta->getCount(&status) >= 2) {
            const unsigned mfOff = inMeta->getOffset(&status, 0), mfNull = inMeta->getNullOffset(&status, 0);
            const unsigned ddOff = inMeta->getOffset(&status, 1), ddNull = inMeta->getNullOffset(&status, 1);
            const int mf = 1;
            std::memcpy(in.data() + mfOff, &mf, sizeof mf);
            *reinterpret_cast<short*>(in.data() + mfNull) = 0;
            ISC_TIMESTAMP since{master->getUtilInterface()->encodeDate(2019, 1, 1), 0};
            std::memcpy(in.data() + ddOff, &since, sizeof since);
            *reinterpret_cast<short*>(in.data() + ddNull) = 0;
        }

        IMessageMetadata* meta = stmt->getOutputMetadata(&status);
        const unsigned n = meta->getCount(&status);
        std::vector<unsigned> off(n), nul(n), type(n);
        std::set<std::string> decoded;
        for (unsigned i = 0; i < n; ++i) {
            off[i] = meta->getOffset(&status, i);
            nul[i] = meta->getNullOffset(&status, i);
            type[i] = meta->getType(&status, i) & ~1u;
            // A field the list does not show is not decoded (nor the second of a name).
            const std::string alias = meta->getAlias(&status, i);
            if (only && (!only->count(alias) || !decoded.insert(alias).second)) type[i] = 0;
        }
        std::vector<unsigned char> buf(meta->getMessageLength(&status));
        IResultSet* rs = stmt->openCursor(&status, tra, inMeta, in.data(), meta, 0);
        IUtil* util = master->getUtilInterface();
        int rows = 0;
        std::string text;
        while ((limit < 0 || rows < limit) && rs->fetchNext(&status, buf.data()) == IStatus::RESULT_OK) {
            const unsigned char* p = buf.data();
            for (unsigned i = 0; i < n; ++i) {
                if (*reinterpret_cast<const short*>(p + nul[i])) continue;
                switch (type[i]) {
                case SQL_VARYING: {
                    unsigned short len;
                    std::memcpy(&len, p + off[i], 2);
                    text.assign(reinterpret_cast<const char*>(p + off[i] + 2), len);
                    sum += static_cast<qint64>(text.size());
                    break;
                }
                case SQL_LONG: { int v; std::memcpy(&v, p + off[i], 4); sum += v; break; }
                case SQL_SHORT: { short v; std::memcpy(&v, p + off[i], 2); sum += v; break; }
                case SQL_DOUBLE: { double v; std::memcpy(&v, p + off[i], 8); sum += static_cast<qint64>(v); break; }
                case SQL_TIMESTAMP: {
                    ISC_TIMESTAMP ts;
                    std::memcpy(&ts, p + off[i], sizeof ts);
                    unsigned y, m, d, hh, mm, ss, frac;
                    util->decodeDate(ts.timestamp_date, &y, &m, &d);
                    util->decodeTime(ts.timestamp_time, &hh, &mm, &ss, &frac);
                    sum += y + m + d + hh + mm + ss;
                    break;
                }
                default: break;
                }
            }
            ++rows;
        }
        rs->close(&status);
        meta->release();
        inMeta->release();
        stmt->free(&status);
        return rows;
    }
};

void BM_ListFirstScreen_raw(benchmark::State& state)
{
    RawList raw;
    for (auto _ : state) {
        qint64 sum = 0;
        if (raw.fetch(kScreenRows, sum) != kScreenRows) state.SkipWithError("first screen short");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_ListAllRows_raw(benchmark::State& state)
{
    RawList raw;
    for (auto _ : state) {
        qint64 sum = 0;
        if (raw.fetch(-1, sum) != kListRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
}

// A list window's first screen (all: every row) through the raw interface: as many rows as
// the model fetches for its first screen, each shown field decoded.
void benchListWindowRaw(benchmark::State& state, const std::string& sql, const QList<QueryListModel::Column>& columns,
                        bool all)
{
    RawList raw;
    const std::set<std::string> fields = fieldsOf(columns);
    const int fetched = all ? -1 : QueryListModel(static_cast<db::Query*>(nullptr)).fetchChunk();
    for (auto _ : state) {
        qint64 sum = 0;
        const int rows = raw.fetch(fetched, sum, sql.c_str(), &fields);
        if (rows != (all ? kListRows : fetched)) state.SkipWithError("list short");
        benchmark::DoNotOptimize(sum);
    }
}

// Each invoice row costs the engine its counts of subordinates, so both sides fetch the
// same rows.
void BM_InvoiceListFirstScreen_raw(benchmark::State& state)
{
    benchListWindowRaw(state, invoiceListSql(), invoiceColumns(), false);
}
void BM_InvoiceListAllRows_raw(benchmark::State& state) { benchListWindowRaw(state, invoiceListSql(), invoiceColumns(), true); }
void BM_FirmListFirstScreen_raw(benchmark::State& state)
{
    benchListWindowRaw(state, firmListSql(), listColumnsOf(TListFirmForm::ListColumns()), false);
}
void BM_GoodsListFirstScreen_raw(benchmark::State& state)
{
    benchListWindowRaw(state, goodsListSql(), listColumnsOf(TListTovarForm::ListColumns()), false);
}

} // namespace

BENCHMARK(BM_ListFirstScreen_raw)->Name("ListFirstScreen/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListFirstScreen_ours)->Name("ListFirstScreen/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListAllRows_raw)->Name("ListAllRows/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListAllRows_ours)->Name("ListAllRows/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InvoiceListFirstScreen_raw)->Name("InvoiceListFirstScreen/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InvoiceListFirstScreen_ours)->Name("InvoiceListFirstScreen/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InvoiceListAllRows_raw)->Name("InvoiceListAllRows/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InvoiceListAllRows_ours)->Name("InvoiceListAllRows/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirmListFirstScreen_raw)->Name("FirmListFirstScreen/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirmListFirstScreen_ours)->Name("FirmListFirstScreen/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GoodsListFirstScreen_raw)->Name("GoodsListFirstScreen/raw")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GoodsListFirstScreen_ours)->Name("GoodsListFirstScreen/ours")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    QCoreApplication app(argc, argv);
    initBenchEngine();
    listBenchDb();   // built before any timing
    return runBenchmarks(argc, argv);
}
