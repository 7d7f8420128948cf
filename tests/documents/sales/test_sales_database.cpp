// The database objects the invoice relies on, at the SQL level: the view of all documents,
// the link procedures, the change time the concurrency check compares, the history the
// database writes, and the payment columns it keeps.
#include "support/TestDb.h"

#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QThread>

namespace {

class SalesDatabaseTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED) VALUES (501, 'Покупець', 0)");
    }
    void exec(const QString& sql, const QString& user = QString())
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
        td1->ReadTransaction().commitRetaining();
        Q_UNUSED(user)
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant value(const QString& sql)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
        q->close();
        return v;
    }
    QVariant value(const char* sql) { return value(QString::fromUtf8(sql)); }
    QStringList column(const char* sql)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QString::fromUtf8(sql));
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) {
            QStringList row;
            for (int i = 0; i < q->fieldCount(); ++i) row << q->field(i).asString().trimmed();
            out << row.join(u'|');
        }
        return out;
    }
    void invoice(int key, const char* number, double total, int active = -1)
    {
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_F_ID, S_MF_ID, S_ACTIVE, "
                            "S_USERNAME) VALUES (%1, '%2', '2025-03-01', %3, 501, 101, %4, 'Оксана')")
                 .arg(key)
                 .arg(QString::fromUtf8(number))
                 .arg(total)
                 .arg(active));
    }
    void link(const char* master, int masterKey, const char* slave, int slaveKey)
    {
        exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                            "VALUES ('%1', %2, '%3', %4)")
                 .arg(QString::fromLatin1(master))
                 .arg(masterKey)
                 .arg(QString::fromLatin1(slave))
                 .arg(slaveKey));
    }
};

TEST_F(SalesDatabaseTest, AllDocsShowsAnInvoiceWithItsFirmOwnFirmAndPeriod)
{
    invoice(1, "Р-15", 216);
    EXPECT_EQ(column("SELECT FTABLENAME, QNUMBER, QTOTAL, QACTIVE, QIS_DELETED, QIS_TEMPLATE, F_SNAME, M_SNAME, "
                     "PD_SNAME FROM ALLDOCS WHERE FTABLENAME='SCHET' AND QKEY_ID=1"),
              QStringList{QStringLiteral("SCHET|Р-15|216|-1|0|0|Покупець|Альфа-25|2025")});
}

TEST_F(SalesDatabaseTest, SlavesAndMastersFollowTheLinksThroughLevelsOnceEach)
{
    invoice(1, "1", 100);
    exec("INSERT INTO RASHOD (R_KEY_ID, R_NUMBER, R_MF_ID) VALUES (11, 'В-1', 101)");
    exec("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_MF_ID) VALUES (21, 'П-1', 101)");
    link("SCHET", 1, "RASHOD", 11);
    link("RASHOD", 11, "NALOG", 21);
    link("SCHET", 1, "NALOG", 21);   // the same tax invoice reached twice
    EXPECT_EQ(column("SELECT SLAVE_TABLE, SLAVE_ID FROM GET_SLAVE('SCHET', 1, '') ORDER BY SLAVE_TABLE"),
              (QStringList{QStringLiteral("NALOG|21"), QStringLiteral("RASHOD|11")}));
    EXPECT_EQ(value("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', 1, 'NALOG')").toInt(), 1);
    EXPECT_EQ(value("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', 1, 'ACT')").toInt(), 0);
    EXPECT_EQ(column("SELECT MASTER_TABLE, MASTER_ID FROM GET_MASTER('NALOG', 21, '') ORDER BY MASTER_TABLE"),
              (QStringList{QStringLiteral("RASHOD|11"), QStringLiteral("SCHET|1")}));
    // A cycle of links ends.
    link("NALOG", 21, "SCHET", 1);
    EXPECT_EQ(value("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHET', 1, '')").toInt(), 2);
}

TEST_F(SalesDatabaseTest, EveryWriteMovesTheChangeTimeUnlessTheDatabaseKeepsItsOwnBooks)
{
    invoice(1, "1", 100);
    const QDateTime created = value("SELECT S_CHNG_DDATE FROM SCHET WHERE S_KEY_ID=1").toDateTime();
    ASSERT_TRUE(created.isValid());
    EXPECT_EQ(value("SELECT S_CRT_DDATE FROM SCHET WHERE S_KEY_ID=1").toDateTime(), created);
    QThread::msleep(20);
    exec("UPDATE SCHET SET S_NOTES='Змінено' WHERE S_KEY_ID=1");
    const QDateTime changed = value("SELECT S_CHNG_DDATE FROM SCHET WHERE S_KEY_ID=1").toDateTime();
    EXPECT_GT(changed, created);
    EXPECT_EQ(value("SELECT S_CRT_DDATE FROM SCHET WHERE S_KEY_ID=1").toDateTime(), created);
    // The bookkeeping of payments runs with VED_SYS and leaves the user's change time.
    QThread::msleep(20);
    exec("EXECUTE BLOCK AS BEGIN RDB$SET_CONTEXT('USER_TRANSACTION', 'VED_SYS', '1'); "
         "UPDATE SCHET SET S_TOTAL_PAID=0 WHERE S_KEY_ID=1; END");
    EXPECT_EQ(value("SELECT S_CHNG_DDATE FROM SCHET WHERE S_KEY_ID=1").toDateTime(), changed);
}

TEST_F(SalesDatabaseTest, HistoryRecordsInsertChangeBinAndRestoreButNotAWriteThatChangesNothing)
{
    invoice(1, "15", 216);
    exec("UPDATE SCHET SET S_NUMBER='15' WHERE S_KEY_ID=1");   // nothing the user keeps changed
    exec("UPDATE SCHET SET S_TOTAL=300 WHERE S_KEY_ID=1");
    exec("UPDATE SCHET SET S_IS_DELETED=-1 WHERE S_KEY_ID=1");
    exec("UPDATE SCHET SET S_IS_DELETED=0 WHERE S_KEY_ID=1");
    EXPECT_EQ(column("SELECT HY_ACTION, HY_USERNAME FROM HISTORY WHERE HY_TABLE_NAME='SCHET' AND HY_TABLE_ID=1 "
                     "ORDER BY HY_KEY_ID"),
              (QStringList{QStringLiteral("I|Оксана"), QStringLiteral("U|Оксана"), QStringLiteral("D|Оксана"),
                           QStringLiteral("R|Оксана")}));
    EXPECT_TRUE(value("SELECT HY_NOTES FROM HISTORY WHERE HY_TABLE_NAME='SCHET' AND HY_ACTION='U'")
                    .toString()
                    .startsWith(QStringLiteral("№ 15 від ")));
}

TEST_F(SalesDatabaseTest, PaymentsOfLinkedStatementsAndCashOrdersKeepPaidDebtAndTheFlag)
{
    invoice(1, "1", 1000);
    EXPECT_EQ(column("SELECT S_TOTAL_PAID, S_TOTAL_DEBT, S_PAID FROM SCHET WHERE S_KEY_ID=1"),
              QStringList{QStringLiteral("0|1000|0")});
    exec("INSERT INTO VYPISKA (V_KEY_ID, V_TOTAL, V_ACTIVE, V_IS_DELETED, V_MF_ID) VALUES (31, 400, -1, 0, 101)");
    link("SCHET", 1, "VYPISKA", 31);
    EXPECT_EQ(column("SELECT S_TOTAL_PAID, S_TOTAL_DEBT, S_PAID FROM SCHET WHERE S_KEY_ID=1"),
              QStringList{QStringLiteral("400|600|0")});
    exec("INSERT INTO KASIN (KI_KEY_ID, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, KI_IS_TEMPLATE, KI_MF_ID) "
         "VALUES (41, 599.95, -1, 0, 0, 101)");
    link("SCHET", 1, "KASIN", 41);
    // Paid within 0.1 of the total counts as paid.
    EXPECT_EQ(value("SELECT S_PAID FROM SCHET WHERE S_KEY_ID=1").toInt(), -1);
    // A statement that changes or goes to the recycle bin changes the invoice.
    exec("UPDATE VYPISKA SET V_IS_DELETED=-1 WHERE V_KEY_ID=31");
    EXPECT_EQ(column("SELECT S_TOTAL_PAID, S_PAID FROM SCHET WHERE S_KEY_ID=1"), QStringList{QStringLiteral("599.95|0")});
    // The link removed: the cash order no longer pays it.
    exec("DELETE FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='KASIN' AND TS_SLAVE_ID=41");
    EXPECT_EQ(column("SELECT S_TOTAL_PAID, S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID=1"), QStringList{QStringLiteral("0|1000")});
    // A new total keeps the debt right on the next write.
    exec("UPDATE SCHET SET S_TOTAL=1200 WHERE S_KEY_ID=1");
    EXPECT_EQ(value("SELECT S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID=1").toDouble(), 1200);
}

// A payment made for several invoices at once is shared among them, each up to what is left
// of its total in the order they were linked to it (the last one taking any rest), so that
// their debts add up to what was paid; the payments made for one invoice alone count first,
// and the shared ones oldest first. Every change that moves the parts moves the debts.
TEST_F(SalesDatabaseTest, APaymentMadeForSeveralInvoicesIsSharedInTheOrderTheyWereLinked)
{
    invoice(4, "4", 488.67);
    invoice(5, "5", 148.14);
    invoice(6, "6", 1000);
    const auto receipt = [&](int key, double total, const char* date) {
        exec(QStringLiteral("INSERT INTO KASIN (KI_KEY_ID, KI_NUMBER, KI_DDATE, KI_TOTAL, KI_ACTIVE, KI_IS_DELETED, "
                            "KI_IS_TEMPLATE, KI_MF_ID) VALUES (%1, '%1', '%2', %3, -1, 0, 0, 101)")
                 .arg(key)
                 .arg(QString::fromLatin1(date))
                 .arg(total));
    };
    // In kopecks, as the list shows them.
    const auto debts = [&] {
        return column("SELECT ROUND(S_TOTAL_PAID, 2), ROUND(S_TOTAL_DEBT, 2) FROM SCHET WHERE S_KEY_ID IN (4, 5) "
                      "ORDER BY S_KEY_ID");
    };
    const auto paidOf = [&](int key) { return value(QStringLiteral("SELECT S_TOTAL_PAID FROM SCHET WHERE S_KEY_ID=%1").arg(key)).toDouble(); };

    // Exactly the two totals: both paid, neither overpaid.
    receipt(41, 636.81, "2025-03-05");
    link("SCHET", 4, "KASIN", 41);
    EXPECT_EQ(debts(), (QStringList{"636.81|-148.14", "0|148.14"})) << "one invoice linked: the payment is its";
    link("SCHET", 5, "KASIN", 41);
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "148.14|0"}));
    EXPECT_DOUBLE_EQ(paidOf(4) + paidOf(5), 636.81);
    // To the kopeck: no debt of a binary crumb that shows as "-0,00".
    EXPECT_EQ(column("SELECT S_TOTAL_DEBT FROM SCHET WHERE S_KEY_ID IN (4, 5)"), (QStringList{"0", "0"}));

    // Part of it: the invoice linked first is paid first.
    exec("UPDATE KASIN SET KI_TOTAL=500 WHERE KI_KEY_ID=41");
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "11.33|136.81"}));
    // A second payment of the rest for both goes where the first left a debt.
    receipt(42, 136.81, "2025-03-06");
    link("SCHET", 4, "KASIN", 42);
    link("SCHET", 5, "KASIN", 42);
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "148.14|0"}));
    // More than both owe: the last one linked takes the rest.
    exec("UPDATE KASIN SET KI_TOTAL=700 WHERE KI_KEY_ID=41");
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "348.14|-200"}));
    // A total changed moves the other invoice's part too.
    exec("UPDATE KASIN SET KI_TOTAL=500 WHERE KI_KEY_ID=41");
    exec("UPDATE SCHET SET S_TOTAL=400 WHERE S_KEY_ID=4");
    EXPECT_EQ(debts(), (QStringList{"400|0", "236.81|-88.67"}));
    exec("UPDATE SCHET SET S_TOTAL=488.67 WHERE S_KEY_ID=4");
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "148.14|0"}));
    // A payment that stops counting gives its part back; the other one is shared anew.
    exec("UPDATE KASIN SET KI_ACTIVE=0 WHERE KI_KEY_ID=41");
    EXPECT_EQ(debts(), (QStringList{"136.81|351.86", "0|148.14"}));
    exec("UPDATE KASIN SET KI_ACTIVE=-1 WHERE KI_KEY_ID=41");
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "148.14|0"}));
    // A link taken away: the payment is the remaining invoice's alone.
    exec("DELETE FROM TBL_SLAVE WHERE TS_SLAVE_TABLE='KASIN' AND TS_SLAVE_ID=42 AND TS_MASTER_ID=4");
    EXPECT_EQ(debts(), (QStringList{"488.67|0", "148.14|0"}));
    EXPECT_DOUBLE_EQ(value("SELECT PAID FROM DOC_PAID_ROW('SCHET', 5)").toDouble(), 148.14);

    // A statement entry for one invoice counts first; a receipt for both takes what it left.
    exec("INSERT INTO VYPISKA (V_KEY_ID, V_DDATE, V_TOTAL, V_ACTIVE, V_IS_DELETED, V_MF_ID) "
         "VALUES (31, '2025-03-20', 300, -1, 0, 101)");
    link("SCHET", 6, "VYPISKA", 31);
    receipt(43, 1000, "2025-03-01");
    link("SCHET", 6, "KASIN", 43);
    exec("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_DDATE, S_TOTAL, S_F_ID, S_MF_ID, S_ACTIVE) "
         "VALUES (7, '7', '2025-03-01', 500, 501, 101, -1)");
    link("SCHET", 7, "KASIN", 43);
    EXPECT_EQ(column("SELECT ROUND(S_TOTAL_PAID, 2), ROUND(S_TOTAL_DEBT, 2) FROM SCHET WHERE S_KEY_ID IN (6, 7) "
                     "ORDER BY S_KEY_ID"),
              (QStringList{"1000|0", "300|200"}));
    EXPECT_EQ(column("SELECT PAID, BANK FROM DOC_PAID_ROW('SCHET', 6)"), QStringList{"1000|300"});

    // A contract over two invoices counts the payment made for both once.
    exec("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_F_ID, D_MF_ID, D_ACTIVE) "
         "VALUES (61, 'Д-1', '2025-03-01', 636.81, 501, 101, -1)");
    link("DOG", 61, "SCHET", 4);
    link("DOG", 61, "SCHET", 5);
    EXPECT_EQ(column("SELECT ROUND(D_TOTAL_PAID, 2), ROUND(D_TOTAL_DEBT, 2) FROM DOG WHERE D_KEY_ID=61"),
              QStringList{"636.81|0"});
}

// A statement entry made for two contracts counts in each contract's part of the debt that
// comes from the rates («Борг + Курс») by its part there, as in what is paid on each.
// Contracts of 800 and 400 at 8.00 (100 and 50 of the goods' currency), and one entry of
// 1000 booked at 10.00 linked to the first, then the second: the first takes 800 (80 paid,
// 20 = 160 still owed at 8.00), the second the rest 200 (20 paid, 30 = 240 still owed:
// 200 of debt and 40 of rates). A second entry of 400 at 5.00, later, goes wholly to the
// second; once it is dated before the first entry it is shared first, so the first
// contract takes 400 of each (its sum paid stays 800, its rate part turns to -160) and
// the second takes 600 of the first entry (120).
TEST_F(SalesDatabaseTest, AStatementForTwoContractsCountsByItsPartInTheirRatePartsOfTheDebt)
{
    for (const auto& [key, total] : {std::pair{61, 800}, std::pair{62, 400}})
        exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_TOTAL, D_KURS, D_F_ID, D_MF_ID, D_ACTIVE) "
                            "VALUES (%1, 'Д-%1', '2025-03-01', %2, 8, 501, 101, -1)")
                 .arg(key)
                 .arg(total));
    const auto entry = [&](int key, double total, double rate, const char* date) {
        exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_DDATE, V_TOTAL, V_KURS, V_ACTIVE, V_IS_DELETED, V_MF_ID) "
                            "VALUES (%1, '%2', %3, %4, -1, 0, 101)")
                 .arg(key)
                 .arg(QString::fromLatin1(date))
                 .arg(total)
                 .arg(rate));
        link("DOG", 61, "VYPISKA", key);
        link("DOG", 62, "VYPISKA", key);
    };
    // Paid, debt and the rate part, in kopecks.
    const auto contracts = [&] {
        return column("SELECT ROUND(D_TOTAL_PAID, 2), ROUND(D_TOTAL_DEBT, 2), ROUND(D_TOTAL_DEBT_KURS, 2) FROM DOG "
                      "WHERE D_KEY_ID IN (61, 62) ORDER BY D_KEY_ID");
    };
    entry(31, 1000, 10, "2025-03-05");
    EXPECT_EQ(contracts(), (QStringList{"800|0|160", "200|200|40"}));
    // The debt and its rate part are what is owed at the contract's rate: 20 and 30 of the currency.
    EXPECT_EQ(column("SELECT ROUND((D_TOTAL_DEBT + D_TOTAL_DEBT_KURS) / D_KURS, 2) FROM DOG WHERE D_KEY_ID IN (61, 62) "
                     "ORDER BY D_KEY_ID"),
              (QStringList{"20", "30"}));
    entry(32, 400, 5, "2025-03-10");
    // 400 at 5.00 is 80 of the currency, worth 640: 240 less than it paid is owed, -240.
    EXPECT_EQ(contracts(), (QStringList{"800|0|160", "600|-200|-200"}));
    // Dated first, it is shared first: the sums paid stay, the rate parts move.
    exec("UPDATE VYPISKA SET V_DDATE='2025-03-01' WHERE V_KEY_ID=32");
    EXPECT_EQ(contracts(), (QStringList{"800|0|-160", "600|-200|120"}));
    // The entries at the contracts' own rate leave no rate part.
    exec("UPDATE VYPISKA SET V_KURS=8 WHERE V_KEY_ID IN (31, 32)");
    EXPECT_EQ(contracts(), (QStringList{"800|0|0", "600|-200|0"}));
}

} // namespace
