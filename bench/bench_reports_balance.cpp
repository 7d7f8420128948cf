// How the reports of "Баланс видаткових" grow with their documents: the statements of its
// three report types (the waybills' balance, with their subordinate rows, per counterparty)
// against bank statement entries, by direct links and through other documents, run and
// fetched whole on a database of 1 000 and one of 10 000 waybills, each paid by a statement
// entry linked to it. Prints the growth of the time from the first to the second as
// "ExpenseBalanceGrowth10x <ratio>x": about 10 when the work grows with the documents.
#include "BenchSupport.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "reports/window/BalanceStatements.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QDate kFrom(2023, 1, 1), kTo(2023, 12, 31);

// A database of one own firm with `waybills` waybills through the year, each paid by one
// statement entry linked to it, over 100 counterparties.
struct ExpenseBalanceDb {
    QString path;
    db::Database database;
    ExpenseBalanceDb(const QString& folder, int waybills)
    {
        path = folder + QStringLiteral("/balance-%1.fdb").arg(waybills);
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        db::Transaction t(database, db::Transaction::writeParams());
        database.executeImmediate(t, QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2023')"));
        database.executeImmediate(
            t, QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_IS_DELETED) VALUES (1, 1, 'Альфа', 0)"));
        database.executeImmediate(
            t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                              "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                              "WHILE (I <= 100) DO BEGIN "
                              "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_IS_DELETED) VALUES (:I, 'Фірма ' || :I, "
                              "'Фірма ' || :I || ' повна назва', 0); I = I + 1; END END"));
        database.executeImmediate(
            t, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                              "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                              "WHILE (I <= %1) DO BEGIN "
                              "INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_F_ID, R_NUMBER, R_DDATE, R_TOTAL, R_ACTIVE, "
                              "R_IS_DELETED, R_IS_TEMPLATE) VALUES (:I, 1, MOD(:I, 100) + 1, 'В-' || :I, "
                              "CAST('2023-01-01' AS DATE) + MOD(:I, 360), 1200, -1, 0, 0); "
                              "INSERT INTO VYPISKA (V_KEY_ID, V_MF_ID, V_F_ID, V_NUMBER, V_DDATE, V_TOTAL, V_ACTIVE, "
                              "V_IS_DELETED) VALUES (:I, 1, MOD(:I, 100) + 1, 'П-' || :I, "
                              "CAST('2023-01-01' AS DATE) + MOD(:I, 360), 1000, -1, 0); "
                              "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, "
                              "TS_SLAVE_ID) VALUES (:I, 'RASHOD', :I, 'VYPISKA', :I); "
                              "I = I + 1; END END")
                   .arg(waybills));
        t.commit();
    }
};

// The rows of one statement of the report, fetched whole.
int runStatement(db::Database& database, const reports::BalanceStatement& statement)
{
    db::Transaction t(database, db::Transaction::readParams());
    db::Query q(database, t);
    q.setSql(statement.sql);
    q.setParam(statement.dateFrom, QDateTime(kFrom, QTime(0, 0)));
    q.setParam(statement.dateTo, QDateTime(kTo, QTime(0, 0)));
    q.open();
    q.fetchAll();
    const int rows = q.fetchedCount();
    q.close();
    t.commit();
    return rows;
}

// Seconds of one run of "Баланс видаткових" against statement entries: its three report
// types by direct links and its balance through other documents; the fewest of three runs.
double expenseBalanceSeconds(db::Database& database, int waybills)
{
    struct Kind {
        int type;
        bool throughOthers;
    };
    const Kind kinds[] = {{0, false}, {1, false}, {2, false}, {0, true}};
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (const Kind& k : kinds) {
            const int rows = runStatement(database, reports::SlaveBalanceStatement(QStringLiteral("RASHOD"),
                                                                                   QStringLiteral("VYPISKA"),
                                                                                   k.throughOthers, k.type, 0, 0,
                                                                                   QStringLiteral("1"), 0, 0, 0));
            const int expected = k.type == 2 ? 100 : waybills;
            if (rows != expected) {
                std::fprintf(stderr, "bench_reports_balance: type %d gave %d rows, not %d\n", k.type, rows, expected);
                std::exit(1);
            }
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// "Баланс видаткових" at 1 000 and 10 000 waybills: the growth of its time.
void reportExpenseBalanceGrowth(const QString& folder)
{
    double seconds[2] = {0, 0};
    const int sizes[2] = {1000, 10000};
    for (int i = 0; i < 2; ++i) {
        ExpenseBalanceDb db(folder, sizes[i]);
        seconds[i] = expenseBalanceSeconds(db.database, sizes[i]);
        std::printf("ExpenseBalance%d %.3f s\n", sizes[i], seconds[i]);
    }
    std::printf("ExpenseBalanceGrowth10x %.1fx\n", seconds[1] / std::max(seconds[0], 1e-6));
}

} // namespace

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    QTemporaryDir folder;
    reportExpenseBalanceGrowth(folder.path());
    return 0;
}
