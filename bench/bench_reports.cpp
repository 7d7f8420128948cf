// Reports of the reports window as the user runs them, at 1 000 and 10 000 documents, each
// printing how its time grows ("<report>Growth10x <ratio>x": the time at 10 000 over the
// time at 1 000; about 10 for work that grows linearly, 100 for work that grows with the
// square). One embedded database made from sql/ved.sql holds both sizes: own firm 101 has
// 1 000 documents, own firm 102 (another legal entity) 10 000, each spread over six
// counterparties of its own, so that a report of one size meets none of the other's
// documents but through a table's whole scan. The office runs before the timing starts.
//
// A report of the table kReports: its documents are made once for each size before any
// timing, with a saved report for each size; a run is the saved report run as the list of
// saved reports runs it, through the reports window up to the office document the user is
// shown (the window is opened before the timing).
//
// ExpenseBalance: the statements of "Баланс видаткових" (the waybills' balance, with their
// subordinate rows, per counterparty) against bank statement entries, by direct links and
// through other documents, on a database of its own.
//
// Settlements361: the settlements with buyers ("Розрахунки з покупцями - 361") of one own firm
// over waybills, acts, customer returns, statement entries and cash receipts, on a database
// of its own for each size, a counterparty for every ten documents.
//
// FirmView: the waybill list of an own firm, each waybill with its counterparty (FIRM_VIEW:
// its main contact and first group), on a database of its own for each size with two group
// links for every waybill, a counterparty for every ten waybills.
//
// ChessBoard: the goods of each row of the chess-board report (documents × goods) as the
// report reads them row by row: contracts with their own goods and with their orders' goods,
// and projects with the goods of their contracts both ways, on a database of its own for each
// size (a project for every ten contracts).
//
// Reconciliation: the act of one counterparty (a sixth of its own firm's documents: our
// waybills, acts and payments, its waybills, acts and payments, by bank and in cash, a tenth
// of them before the period) for the period, filled into the delivered office template
// through the print dialog.
#include "BenchSupport.h"
#include "core/data/StringsIni.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/Registration.h"
#include "framework/Registration.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/Pickers.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/office/DocumentOutput.h"
#include "platform/office/OfficeProcess.h"
#include "platform/print/Printers.h"
#include "reports/Registration.h"
#include "reports/window/BalanceStatements.h"
#include "reports/window/SettlementStatement.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "reports/window/ReportsForm.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

QString tx(const char* text) { return QString::fromUtf8(text); }

constexpr int kSmall = 1000, kLarge = 10000;
constexpr int kCounterparties = 6;
const QDate kFrom(2024, 2, 1), kTo(2024, 2, 29);

// The own firm that holds the documents of a size.
int ownFirmOf(int documents) { return documents == kSmall ? 101 : 102; }
// Its first counterparty: the one a report of one counterparty is about.
int counterpartyOf(int documents) { return ownFirmOf(documents) * 10 + 1; }

struct ReportsBench {
    QTemporaryDir dir;
    QString dbPath;
    db::Database creator;
    std::unique_ptr<TD1> session;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    core::SettingsList settings;
    int shown = 0;   // office documents handed to the user

    ReportsBench()
    {
        qputenv("VEDARII_COMMON_DIR", QFile::encodeName(dir.filePath(QStringLiteral("common"))));
        qputenv("VEDARII_CONFIG_DIR", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        dbPath = dir.filePath(QStringLiteral("reports.fdb"));
        createVedDatabase(creator, dbPath, QStringLiteral(VEDARII_SQL_DIR));
        creator.close();
        session = std::make_unique<TD1>();
        db::ConnectParams p;
        p.database = dbPath;
        session->OpenConnection(p);
        D1 = session.get();
        core::setMessageAnswerer([](const core::MessageRequest& r) -> int {
            std::fprintf(stderr, "bench_reports: the program said \"%s\"\n", qPrintable(r.text));
            std::exit(1);
        });
        core::setModalRunner([](QDialog&) { return int(QDialog::Accepted); });
        office::SetDocumentOpener([this](const QString&) {
            ++shown;
            return true;
        });
        printing::SetPrinterSource([] { return printing::PrinterList{{tx("Офіс")}, tx("Офіс")}; });
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        framework::RegisterPickers();
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
        reports::RegisterReports();
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
        settings.append(tx("Програми: Microsoft Excel - версія"), tx("Calc - Open Office"));
        session->RunWrite([this] {
            TD1& s = *session;
            s.InsertRecord(QStringLiteral("PERIOD"), {QStringLiteral("PD_KEY_ID"), QStringLiteral("PD_SNAME")},
                           {1, QStringLiteral("2024")}, false);
            s.ExecSqlParams(QStringLiteral("DELETE FROM USERS WHERE U_KEY_ID=7"), {}, {}, false);
            s.InsertRecord(QStringLiteral("USERS"),
                           {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                            QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                           {7, tx("Оксана"), -1, -1, -1}, false);
            for (int documents : {kSmall, kLarge}) {
                const int own = ownFirmOf(documents);
                s.InsertRecord(QStringLiteral("MY_FIRM"),
                               {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_JUR_ID"),
                                QStringLiteral("M_SNAME"), QStringLiteral("M_LNAME"), QStringLiteral("M_IS_DELETED")},
                               {own, 1, own - 90, tx("Фірма %1").arg(own), tx("ТОВ \"Фірма %1\"").arg(own), 0}, false);
                for (int k = 1; k <= kCounterparties; ++k)
                    s.InsertRecord(QStringLiteral("FIRM"),
                                   {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME")},
                                   {own * 10 + k, tx("Контрагент %1").arg(own * 10 + k),
                                    tx("ТОВ \"Контрагент %1\"").arg(own * 10 + k)},
                                   false);
            }
        });
        session->LoadUserRights(7);
        QString why;
        if (!session->InstallDefaultTemplates(QString(), QString(), nullptr, QStringLiteral(VEDARII_TEMPLATES_DIR),
                                              QString(), QString(), dbPath, &why)) {
            std::fprintf(stderr, "bench_reports: the templates: %s\n", qPrintable(why));
            std::exit(1);
        }
        // The user's report templates are made from the delivered ones when a window first opens.
        {
            TReportsForm window;
            window.OpenReport(nullptr, 0, settings);
        }
        office::OfficeProcess::instance().ensureRunning();
    }
    ~ReportsBench() { release(); }
    // The windows, the session and the office closed while the application still stands
    // (the destructor of a static runs after it is gone).
    void release()
    {
        if (!session) return;
        d2.reset();
        main.reset();
        D1 = nullptr;
        session.reset();
        office::StopOffice();
    }
};

ReportsBench& bench()
{
    static ReportsBench b;
    return b;
}

// --- the reconciliation act ------------------------------------------------------------------

// Documents of every kind the act counts, of the own firm of the size, over its
// counterparties, a tenth before the period.
void fillReconciliation(ReportsBench& b, int documents)
{
    const int own = ownFirmOf(documents);
    db::Transaction t(b.session->Database(), db::Transaction::writeParams());
    b.session->Database().executeImmediate(
        t, QStringLiteral(
                "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; DECLARE D TIMESTAMP; DECLARE T DOUBLE "
                "PRECISION; DECLARE N VARCHAR(20); BEGIN "
                "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                "WHILE (I < %1) DO BEGIN "
                "F = %2 * 10 + 1 + MOD(I / 8, %3); "
                "D = IIF(MOD(I, 10) = 9, CAST('2024-01-15' AS TIMESTAMP), CAST('2024-02-01' AS TIMESTAMP) + MOD(I, 29)); "
                "T = 100 + MOD(I, 97) * 10.25; N = '%2-' || I; "
                "IF (MOD(I, 8) = 0) THEN INSERT INTO RASHOD (R_F_ID, R_MF_ID, R_DDATE, R_NUMBER, R_TOTAL, R_ACTIVE) "
                "VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 1) THEN INSERT INTO ACT (A_F_ID, A_MF_ID, A_DDATE, A_NUMBER, A_TOTAL, A_ACTIVE) "
                "VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 2) THEN INSERT INTO OPLATA (OP_F_ID, OP_MF_ID, OP_DDATE, OP_NUMBER, OP_TOTAL, "
                "OP_ACTIVE) VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 3) THEN INSERT INTO KASOUT (KO_F_ID, KO_MF_ID, KO_DDATE, KO_NUMBER, KO_TOTAL, "
                "KO_ACTIVE) VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 4) THEN INSERT INTO VYPISKA (V_F_ID, V_MF_ID, V_DDATE, V_NUMBER, V_TOTAL, "
                "V_ACTIVE) VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 5) THEN INSERT INTO ACTIN (AIN_F_ID, AIN_MF_ID, AIN_DDATE, AIN_NUMBER, "
                "AIN_TOTAL, AIN_ACTIVE) VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE IF (MOD(I, 8) = 6) THEN INSERT INTO PRIHODIN (PIN_F_ID, PIN_MF_ID, PIN_DDATE, PIN_NUMBER, "
                "PIN_TOTAL, PIN_ACTIVE) VALUES (:F, %2, :D, :N, :T, -1); "
                "ELSE INSERT INTO KASIN (KI_F_ID, KI_MF_ID, KI_DDATE, KI_NUMBER, KI_TOTAL, KI_ACTIVE) "
                "VALUES (:F, %2, :D, :N, :T, -1); "
                "I = I + 1; END END")
               .arg(documents)
               .arg(own)
               .arg(kCounterparties));
    t.commit();
}

// The act of the size's first counterparty with its own firm for the period, without a
// template of the user's choice (the first of the act's templates).
QString reconciliationSettings(int documents)
{
    return QStringLiteral("PCMain=1\r\nPropertiesForm=TSFirm\r\nCompanyReportGB=2\r\nRIFirmId=%1\r\n"
                          "DocListGridForm=%2\r\nUseShablonCB=False\r\n")
        .arg(counterpartyOf(documents))
        .arg(ownFirmOf(documents));
}

// --- "Баланс видаткових" ------------------------------------------------------------------
// Its statements on a database of its own: one own firm with 1 000 or 10 000 waybills over 100
// counterparties, each paid by a statement entry linked to it.

const QDate kBalanceFrom(2023, 1, 1), kBalanceTo(2023, 12, 31);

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
    q.setParam(statement.dateFrom, QDateTime(kBalanceFrom, QTime(0, 0)));
    q.setParam(statement.dateTo, QDateTime(kBalanceTo, QTime(0, 0)));
    q.open();
    q.fetchAll();
    const int rows = q.fetchedCount();
    q.close();
    t.commit();
    return rows;
}

// One run of "Баланс видаткових" against statement entries: its three report types by
// direct links and its balance through other documents, each fetched whole.
void expenseBalanceRun(db::Database& database, int waybills)
{
    struct Kind {
        int type;
        bool throughOthers;
    };
    const Kind kinds[] = {{0, false}, {1, false}, {2, false}, {0, true}};
    for (const Kind& k : kinds) {
        const int rows = runStatement(database, reports::SlaveBalanceStatement(QStringLiteral("RASHOD"),
                                                                               QStringLiteral("VYPISKA"),
                                                                               k.throughOthers, k.type, 0, 0,
                                                                               QStringLiteral("1"), 0, 0, 0));
        const int expected = k.type == 2 ? 100 : waybills;
        if (rows != expected) {
            std::fprintf(stderr, "bench_reports: type %d gave %d rows, not %d\n", k.type, rows, expected);
            std::exit(1);
        }
    }
}

void runExpenseBalance(benchmark::State& state, ExpenseBalanceDb* database, int waybills)
{
    for (auto _ : state) expenseBalanceRun(database->database, waybills);
}

// --- databases of their own -----------------------------------------------------------------

// An empty database of the schema with period 1 and own firm 1, and a write transaction's
// statements run on it.
struct OwnDb {
    QString path;
    db::Database database;
    OwnDb(const QString& folder, const QString& name)
    {
        path = folder + QLatin1Char('/') + name + QStringLiteral(".fdb");
        createVedDatabase(database, path, QStringLiteral(VEDARII_SQL_DIR));
        run({QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID, PD_SNAME) VALUES (1, '2023')"),
             QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME, M_IS_DELETED) VALUES (1, 1, 'Альфа', 0)")});
    }
    void run(const QStringList& statements)
    {
        db::Transaction t(database, db::Transaction::writeParams());
        for (const QString& s : statements) database.executeImmediate(t, s);
        t.commit();
    }
    // Counterparties 1 .. n.
    void firms(int n)
    {
        run({QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                            "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                            "WHILE (I <= %1) DO BEGIN "
                            "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_IS_DELETED) VALUES (:I, 'Фірма ' || :I, "
                            "'Фірма ' || :I || ' повна назва', 0); I = I + 1; END END")
                 .arg(n)});
    }
};

// Every row of a statement fetched, with its parameters; the number of rows.
int fetchAll(db::Database& database, const QString& sql, const QList<std::pair<QString, QVariant>>& params)
{
    db::Transaction t(database, db::Transaction::readParams());
    db::Query q(database, t);
    q.setSql(sql);
    q.prepare();
    const QStringList names = q.paramNames();
    for (const auto& [name, value] : params)
        if (names.contains(name)) q.setParam(name, value);
    q.open();
    q.fetchAll();
    const int rows = q.fetchedCount();
    q.close();
    t.commit();
    return rows;
}

void expectRows(const char* what, int rows, int expected)
{
    if (rows == expected) return;
    std::fprintf(stderr, "bench_reports: %s gave %d rows, not %d\n", what, rows, expected);
    std::exit(1);
}

// "Розрахунки з покупцями - 361": documents of five kinds through the year 2023 over a
// counterparty for every ten, a tenth of them before the range (February to December).
struct SettlementsDb : OwnDb {
    int buyers;
    SettlementsDb(const QString& folder, int documents) : OwnDb(folder, QStringLiteral("settlements-%1").arg(documents))
    {
        buyers = documents / 10;
        firms(buyers);
        run({QStringLiteral(
                 "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE F INTEGER; DECLARE D TIMESTAMP; DECLARE T DOUBLE "
                 "PRECISION; DECLARE N VARCHAR(20); BEGIN "
                 "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                 "WHILE (I < %1) DO BEGIN "
                 "F = 1 + MOD(I, %2); "
                 "D = IIF(MOD(I / %2, 10) = 9, CAST('2023-01-15' AS TIMESTAMP), CAST('2023-02-01' AS TIMESTAMP) + MOD(I, 300)); "
                 "T = 100 + MOD(I, 97) * 10.25; N = 'Д-' || I; "
                 "IF (MOD(I / %2, 5) = 0) THEN INSERT INTO RASHOD (R_F_ID, R_MF_ID, R_DDATE, R_NUMBER, R_TOTAL, R_ACTIVE, "
                 "R_IS_DELETED, R_IS_TEMPLATE) VALUES (:F, 1, :D, :N, :T, -1, 0, 0); "
                 "ELSE IF (MOD(I / %2, 5) = 1) THEN INSERT INTO ACT (A_F_ID, A_MF_ID, A_DDATE, A_NUMBER, A_TOTAL, A_ACTIVE, "
                 "A_IS_DELETED, A_IS_TEMPLATE) VALUES (:F, 1, :D, :N, :T, -1, 0, 0); "
                 "ELSE IF (MOD(I / %2, 5) = 2) THEN INSERT INTO VOZVRATC (VC_F_ID, VC_MF_ID, VC_DDATE, VC_NUMBER, VC_TOTAL, "
                 "VC_ACTIVE, VC_IS_DELETED, VC_IS_TEMPLATE) VALUES (:F, 1, :D, :N, :T / 10, -1, 0, 0); "
                 "ELSE IF (MOD(I / %2, 5) = 3) THEN INSERT INTO VYPISKA (V_F_ID, V_MF_ID, V_DDATE, V_NUMBER, V_TOTAL, "
                 "V_ACTIVE, V_IS_DELETED) VALUES (:F, 1, :D, :N, :T, -1, 0); "
                 "ELSE INSERT INTO KASIN (KI_F_ID, KI_MF_ID, KI_DDATE, KI_NUMBER, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, "
                 "KI_IS_TEMPLATE) VALUES (:F, 1, :D, :N, :T, -1, 0, 0); "
                 "I = I + 1; END END")
                 .arg(documents)
                 .arg(buyers)});
    }
};

void runSettlements(benchmark::State& state, SettlementsDb* db)
{
    const QString sql = reports::CustomerSettlementsStatement(QStringLiteral("1"));
    for (auto _ : state)
        expectRows("Settlements361",
                   fetchAll(db->database, sql,
                            {{QStringLiteral("DATE1"), QDateTime(QDate(2023, 2, 1), QTime(0, 0))},
                             {QStringLiteral("DATE2"), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))},
                             {QStringLiteral("DATE3"), QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                             {QStringLiteral("DATE4"), QDateTime(QDate(2023, 2, 1), QTime(0, 0))}}),
                   db->buyers);
}

// The waybill list over FIRM_VIEW: waybills through the year over a counterparty for every
// ten, two group links for every waybill (of counterparties and of goods, in turn), each
// counterparty in some groups.
struct FirmViewDb : OwnDb {
    int waybills;
    FirmViewDb(const QString& folder, int n) : OwnDb(folder, QStringLiteral("firm-view-%1").arg(n)), waybills(n)
    {
        firms(n / 10);
        run({QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                            "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
                            "WHILE (I <= 20) DO BEGIN INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE) VALUES (:I, "
                            "'Група ' || :I, 'FIRM'); I = I + 1; END "
                            "I = 1; WHILE (I <= %1) DO BEGIN "
                            "INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_F_ID, R_NUMBER, R_DDATE, R_TOTAL, R_ACTIVE, "
                            "R_IS_DELETED, R_IS_TEMPLATE) VALUES (:I, 1, MOD(:I, %2) + 1, 'В-' || :I, "
                            "CAST('2023-01-01' AS DATE) + MOD(:I, 360), 1200, -1, 0, 0); "
                            "INSERT INTO TBL_GRP (TG_KEY_ID, TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES "
                            "(2 * :I - 1, 'TOVAR', :I, 1 + MOD(:I, 20)); "
                            "INSERT INTO TBL_GRP (TG_KEY_ID, TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES "
                            "(2 * :I, 'FIRM', %2 - MOD(:I, %2), 1 + MOD(:I, 20)); "
                            "I = I + 1; END END")
                 .arg(n)
                 .arg(n / 10)});
    }
};

void runFirmView(benchmark::State& state, FirmViewDb* db)
{
    const QString sql = sales::waybill::ListSql({QStringLiteral("M_KEY_ID"), QStringLiteral("R_DDATE")});
    QList<std::pair<QString, QVariant>> params{{QStringLiteral("M_KEY_ID"), 1},
                                               {QStringLiteral("R_DDATE"), QDateTime(QDate(2023, 1, 1), QTime(0, 0))}};
    for (const char* filter : {"FILTER_FR_TYPE", "FILTER_FR_STATE", "FILTER_FR_MASTER_USER"})
        params.push_back({QString::fromLatin1(filter), -1});
    for (auto _ : state) expectRows("FirmView", fetchAll(db->database, sql, params), db->waybills);
}

// The chess-board: contracts of own firm 1 with two goods lines and an order line each, the
// order's item groups with a component line each, and a project for every ten contracts.
struct ChessBoardDb : OwnDb {
    int contracts;
    ChessBoardDb(const QString& folder, int n) : OwnDb(folder, QStringLiteral("chess-%1").arg(n)), contracts(n)
    {
        firms(n / 10);
        run({QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE L INTEGER = 0; BEGIN "
            "RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
            "WHILE (I <= %1) DO BEGIN "
            "IF (MOD(I, 10) = 1) THEN INSERT INTO PROEKT (PK_KEY_ID, PK_MF_ID, PK_F_ID, PK_NUMBER, PK_DDATE, PK_ACTIVE, "
            "PK_IS_DELETED, PK_IS_TEMPLATE) VALUES (:I / 10 + 1, 1, MOD(:I, %2) + 1, 'ПР-' || :I, CAST('2023-01-01' AS "
            "DATE) + MOD(:I, 360), -1, 0, 0); "
            "INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_F_ID, D_NUMBER, D_DDATE, D_TOTAL, D_ACTIVE, D_IS_DELETED, "
            "D_IS_TEMPLATE, D_IS_OFFER) VALUES (:I, 1, MOD(:I, %2) + 1, 'Д-' || :I, CAST('2023-01-01' AS DATE) + "
            "MOD(:I, 360), 3000, -1, 0, 0, 0); "
            "INSERT INTO TBL_SLAVE (TS_KEY_ID, TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
            "(:I, 'PROEKT', (:I - 1) / 10 + 1, 'DOG', :I); "
            "L = L + 1; INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_NUMBER, "
            "TT_TOTAL, TT_KIND) VALUES (:L, 'DOG', :I, MOD(:I, 50) + 1, 'Товар ' || MOD(:I, 50), 2, 200, 'tovar'); "
            "L = L + 1; INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_NUMBER, "
            "TT_TOTAL, TT_KIND) VALUES (:L, 'DOG', :I, MOD(:I, 7) + 51, 'Послуга ' || MOD(:I, 7), 1, 100, 'tovar'); "
            "L = L + 1; INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_NUMBER, "
            "TT_TOTAL, TT_KIND, TT_IS_ZAKAZ) VALUES (:L, 'DOG', :I, 100, 'Замовлення', 1, 2700, 'zakaz', -1); "
            "INSERT INTO ZAKAZ (Z_KEY_ID, Z_MASTER_TABLE, Z_MASTER_ID, Z_SNAME, Z_NUMBER, Z_TOTAL) VALUES "
            "(:I, 'DOC_TOVAR', :L, 'Стенд', 1, 2700); "
            "L = L + 1; INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_NUMBER, "
            "TT_TOTAL, TT_KIND) VALUES (:L, 'ZAKAZ1', :I, 200 + MOD(:I, 5), 'Площа ' || MOD(:I, 5), 12, 1200, 'tovar'); "
            "L = L + 1; INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_SNAME, TT_NUMBER, "
            "TT_TOTAL, TT_KIND) VALUES (:L, 'ZAKAZ2', :I, 300 + MOD(:I, 5), 'Меблі ' || MOD(:I, 5), 3, 1500, 'tovar'); "
            "I = I + 1; END END")
                 .arg(n)
                 .arg(n / 10)});
    }
};

// The goods of every row of the master, fetched whole, for each of the four ways.
void chessBoardRun(TReportsForm& form, ChessBoardDb& db)
{
    db::Transaction t(db.database, db::Transaction::readParams());
    struct Way {
        const char* main;
        const char* slave;
        int source;
        int goodsPerRow;
    } ways[] = {{"DOG", "", 0, 3}, {"DOG", "", 1, 2}, {"PROEKT", "DOG", 0, 0}, {"PROEKT", "DOG", 1, 0}};
    for (const Way& w : ways) {
        const QString main = QString::fromLatin1(w.main);
        const QString key = main == QLatin1String("DOG") ? QStringLiteral("D_KEY_ID") : QStringLiteral("PK_KEY_ID");
        db::Query master(db.database, t);
        master.setSql(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(key, main));
        master.open();
        master.fetchAll();
        db::Query goods(db.database, t);
        form.PrepareCrossGoods(goods, main, QString::fromLatin1(w.slave), QStringLiteral("1"), w.source);
        int rows = 0;
        for (int r = 0; r < master.fetchedCount(); ++r) {
            goods.close();
            goods.setParam(key, master.fieldAt(r, 0).asVariant());
            goods.open();
            goods.fetchAll();
            rows += goods.fetchedCount();
        }
        // A contract's three lines (its order's one of them) or its order's two, a project's
        // goods of its ten contracts.
        if (w.goodsPerRow > 0) expectRows("ChessBoard", rows, w.goodsPerRow * master.fetchedCount());
        else if (rows < master.fetchedCount()) expectRows("ChessBoard", rows, master.fetchedCount());
    }
    t.commit();
}

void runChessBoard(benchmark::State& state, ChessBoardDb* db)
{
    TReportsForm form;
    form.OpenReport(nullptr, 0, bench().settings);
    for (auto _ : state) chessBoardRun(form, *db);
}

// --- the table ---------------------------------------------------------------------------------

// A report: its documents of a size, and the lines of the saved report that runs it for
// them (the period, the own-firm filter and the window's page are the bench's own).
struct GrowthReport {
    const char* name;
    void (*fill)(ReportsBench&, int documents);
    QString (*settings)(int documents);
};

const GrowthReport kReports[] = {
    {"Reconciliation", fillReconciliation, reconciliationSettings},
};

// The saved report of a report at a size; its key.
int savedReport(ReportsBench& b, const GrowthReport& report, int documents)
{
    const QString text = report.settings(documents) +
                         QStringLiteral("\r\nRIPeriodId=1\r\nDateCB=-1\r\nDate1Edit=%1\r\nDate2Edit=%2\r\n")
                             .arg(TStringsIni::DateToDays(kFrom))
                             .arg(TStringsIni::DateToDays(kTo));
    const int key = b.session->GetGeneratorValue(QStringLiteral("INI_TBL_KEY_GEN"), true);
    b.session->RunWrite([&] {
        b.session->InsertRecord(QStringLiteral("REPORT"),
                                {QStringLiteral("RP_KEY_ID"), QStringLiteral("RP_SNAME"), QStringLiteral("RP_SETTINGS")},
                                {key, QString::fromLatin1(report.name) + QString::number(documents), text}, false);
    });
    return key;
}

// The saved report run as the list of saved reports runs it: the window opened on it (not
// timed) and its report made.
void runReport(benchmark::State& state, const GrowthReport* report, int key)
{
    ReportsBench& b = bench();
    TReportsForm form;
    form.OpenReport(nullptr, key, b.settings);
    const int before = b.shown;
    for (auto _ : state) form.RunSavedReport();
    if (b.shown == before) state.SkipWithError("the report showed no document");
}

} // namespace

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchEngine();
    ReportsBench& b = bench();
    for (const GrowthReport& report : kReports) {
        for (int documents : {kSmall, kLarge}) {
            report.fill(b, documents);
            const int key = savedReport(b, report, documents);
            // A first run of each size, not timed: what the office keeps of a template it has
            // filled once is kept for both.
            TReportsForm first;
            first.OpenReport(nullptr, key, b.settings);
            first.RunSavedReport();
            const std::string name = std::string(report.name) + "/" + std::to_string(documents);
            benchmark::RegisterBenchmark(name.c_str(), runReport, &report, key)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        if (b.shown != 2) {
            std::fprintf(stderr, "bench_reports: %s showed %d documents for its two sizes\n", report.name, b.shown);
            return 1;
        }
        b.shown = 0;
    }
    QTemporaryDir balanceFolder;
    std::vector<std::unique_ptr<ExpenseBalanceDb>> balanceDbs;
    for (int waybills : {kSmall, kLarge}) {
        balanceDbs.push_back(std::make_unique<ExpenseBalanceDb>(balanceFolder.path(), waybills));
        const std::string name = "ExpenseBalance/" + std::to_string(waybills);
        benchmark::RegisterBenchmark(name.c_str(), runExpenseBalance, balanceDbs.back().get(), waybills)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<std::unique_ptr<SettlementsDb>> settlementDbs;
    std::vector<std::unique_ptr<FirmViewDb>> firmViewDbs;
    std::vector<std::unique_ptr<ChessBoardDb>> chessDbs;
    for (int documents : {kSmall, kLarge}) {
        settlementDbs.push_back(std::make_unique<SettlementsDb>(balanceFolder.path(), documents));
        firmViewDbs.push_back(std::make_unique<FirmViewDb>(balanceFolder.path(), documents));
        chessDbs.push_back(std::make_unique<ChessBoardDb>(balanceFolder.path(), documents));
        const std::string size = "/" + std::to_string(documents);
        benchmark::RegisterBenchmark(("Settlements361" + size).c_str(), runSettlements, settlementDbs.back().get())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("FirmView" + size).c_str(), runFirmView, firmViewDbs.back().get())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ChessBoard" + size).c_str(), runChessBoard, chessDbs.back().get())
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<GrowthRatio> growth{{"ExpenseBalanceGrowth10x", "ExpenseBalance/" + std::to_string(kSmall),
                                     "ExpenseBalance/" + std::to_string(kLarge)}};
    for (const char* name : {"Settlements361", "FirmView", "ChessBoard"})
        growth.push_back({std::string(name) + "Growth10x", std::string(name) + "/" + std::to_string(kSmall),
                          std::string(name) + "/" + std::to_string(kLarge)});
    for (const GrowthReport& report : kReports)
        growth.push_back({std::string(report.name) + "Growth10x", std::string(report.name) + "/" + std::to_string(kSmall),
                          std::string(report.name) + "/" + std::to_string(kLarge)});
    const int result =
        runBenchmarks(argc, argv, "the reports' own fill (no raw side: the growth is the measure)", std::move(growth));
    b.release();
    return result;
}
