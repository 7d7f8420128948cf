// The database objects the purchase lists, prints and reports rely on, at the SQL level:
// the view of all documents over every document table, the link procedures walked both
// ways, the groups below a group, the counterparty view, the reconciliation movements and
// the receipt documents of an incoming invoice as one text.
#include "support/TestDb.h"

#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

// Seeds a test database with plain SQL and checks what its views, stored procedures and history
// rows give back. Data goes in through exec(), directly or by way of doc() and link(), and comes
// out through rows(), which turns a result set into one text line per row, so that a whole result
// can be compared in one assertion. The tests share the session td1 and the periods, own firms and
// two counterparties that SetUp() adds. Documents have to be inserted before the query that is
// expected to see them.
class PurchaseDatabaseTest : public testsupport::SessionTest {
protected:
    // Counterparty 501 is the one doc() puts on its documents; 502 is the second one, for a test
    // that must tell two apart or needs a firm without contacts.
    void SetUp() override
    {
        // The base set-up has to run first, since the next statement already works through td1.
        SessionTest::SetUp();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED) VALUES (501, 'Постачальник', 0)");
        exec("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_IS_DELETED) VALUES (502, 'Інший', 0)");
    }
    // Hands one statement to RunWrite, then commits the read transaction while retaining it, so
    // that later reads do not stay with the state from before the write.
    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
        td1->ReadTransaction().commitRetaining();
    }
    // Test literals hold Cyrillic text, so the bytes are decoded as UTF-8 explicitly. The
    // resulting QString selects the other overload, which does the work.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // Cells are trimmed and joined with a bar, so key 1 and number 5 read as 1|5, and a result
    // without rows gives an empty list. Blanks at the ends of a value cannot be tested this way.
    // The order is the one the query delivers, so a test with several rows needs ORDER BY or has
    // to sort.
    QStringList rows(const QString& sql)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) {
            QStringList row;
            for (int i = 0; i < q->fieldCount(); ++i) row << q->field(i).asString().trimmed();
            out << row.join(u'|');
        }
        return out;
    }
    QStringList rows(const char* sql) { return rows(QString::fromUtf8(sql)); }
    // The direction matters: GET_SLAVE walks from the first pair to the second, GET_MASTER back.
    // Only the link row is written here; the documents at both ends have to be inserted
    // separately.
    void link(const char* master, int masterKey, const char* slave, int slaveKey)
    {
        exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                            "VALUES ('%1', %2, '%3', %4)")
                 .arg(QString::fromLatin1(master))
                 .arg(masterKey)
                 .arg(QString::fromLatin1(slave))
                 .arg(slaveKey));
    }
    // A live document of a purchase table: own firm 101, counterparty 501.
    void doc(const char* table, const char* p, int key, const char* number, const char* date, double total)
    {
        // %2 is the column prefix, so ACTIN with AIN_ writes AIN_KEY_ID, AIN_NUMBER and so on; a
        // table fits here only if it has all nine columns. Flags are stored as -1 for set and 0
        // for clear. The total is formatted with QString's default of six significant digits,
        // enough for 5839 or 100.5 but not for a large sum with a fraction.
        exec(QStringLiteral("INSERT INTO %1 (%2KEY_ID, %2NUMBER, %2DDATE, %2TOTAL, %2F_ID, %2MF_ID, %2ACTIVE, "
                            "%2IS_DELETED, %2IS_TEMPLATE) VALUES (%3, '%4', '%5', %6, 501, 101, -1, 0, 0)")
                 .arg(QString::fromLatin1(table), QString::fromLatin1(p))
                 .arg(key)
                 .arg(QString::fromUtf8(number), QString::fromLatin1(date))
                 .arg(total));
    }
};

TEST_F(PurchaseDatabaseTest, AllDocsHasARowForADocumentOfEveryDocumentTable)
{
    const QStringList tables = core::TableNamesOfKind(core::TableKind::Document, QStringLiteral(",")).split(u',');
    // Guards the loop below: with an empty or shortened dictionary the final comparison could pass
    // while checking next to nothing.
    ASSERT_GE(tables.size(), 25);
    int key = 1000;
    QStringList expected;
    for (const QString& table : tables) {
        // Keys run on from 1001 across the tables, so no two documents share one and the view's
        // QKEY_ID > 1000 picks out these rows.
        ++key;
        // Every role column the dictionary names for the table, filled.
        QStringList fields{core::TableKeyColumn(table), core::TableMyFirmColumn(table)};
        QStringList values{QString::number(key), QStringLiteral("101")};
        // A table without a counterparty column is still expected in the view, with an empty
        // F_KEY_ID.
        if (!core::TableFirmColumn(table).isEmpty()) {
            fields << core::TableFirmColumn(table);
            values << QStringLiteral("501");
        }
        // The rows are marked deleted on purpose: the view has to show deleted documents too and
        // pass the flag on.
        if (!core::TableDeletedColumn(table).isEmpty()) {
            fields << core::TableDeletedColumn(table);
            values << QStringLiteral("-1");
        }
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, fields.join(u','), values.join(u',')));
        // For key 1001 the line ends in |1001|101|501|-1 with a counterparty column and in
        // |1001|101||-1 without one.
        expected << QStringLiteral("%1|%2|101|%3|-1").arg(table).arg(key).arg(
                        core::TableFirmColumn(table).isEmpty() ? QString() : QStringLiteral("501"));
    }
    QStringList got = rows("SELECT FTABLENAME, QKEY_ID, M_KEY_ID, F_KEY_ID, QIS_DELETED FROM ALLDOCS WHERE QKEY_ID > 1000");
    // The query has no ORDER BY, so both lists are sorted as text and the order of the tables
    // inside the view does not matter.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

TEST_F(PurchaseDatabaseTest, AllDocsCarriesThePurchaseDocumentsRolesAndFlags)
{
    doc("ACTIN", "AIN_", 1, "А-1", "2025-03-02", 24);
    doc("ACTSPIS", "AS_", 2, "1", "2025-03-03", 0);
    // Written by hand because doc() fixes the counterparty and the flags. This row differs in all
    // of them: counterparty 502, not active, and a template.
    exec("INSERT INTO OSTATIN (OIN_KEY_ID, OIN_NUMBER, OIN_DDATE, OIN_TOTAL, OIN_F_ID, OIN_MF_ID, OIN_ACTIVE, "
         "OIN_IS_DELETED, OIN_IS_TEMPLATE) VALUES (3, '5', '2025-01-01', 100, 502, 101, 0, 0, -1)");
    EXPECT_EQ(rows("SELECT FTABLENAME, QKEY_ID, QNUMBER, QTOTAL, QACTIVE, QIS_DELETED, QIS_TEMPLATE, M_KEY_ID, F_KEY_ID, "
                   "F_SNAME, M_SNAME, PD_SNAME FROM ALLDOCS WHERE FTABLENAME IN ('ACTIN', 'ACTSPIS', 'OSTATIN') "
                   "ORDER BY QKEY_ID"),
              (QStringList{QStringLiteral("ACTIN|1|А-1|24|-1|0|0|101|501|Постачальник|Альфа-25|2025"),
                           QStringLiteral("ACTSPIS|2|1|0|-1|0|0|101|501|Постачальник|Альфа-25|2025"),
                           QStringLiteral("OSTATIN|3|5|100|0|0|-1|101|502|Інший|Альфа-25|2025")}));
    // The date is taken apart with EXTRACT, which keeps the check independent of how a date is
    // turned into text: 2025-03-02 gives 2.3.
    EXPECT_EQ(rows("SELECT EXTRACT(DAY FROM QDATE) || '.' || EXTRACT(MONTH FROM QDATE) FROM ALLDOCS WHERE "
                   "FTABLENAME='ACTIN' AND QKEY_ID=1"),
              QStringList{QStringLiteral("2.3")});
}

// The links form a small tree: advance report 31 holds invoice 1, the invoice holds acts 11 and
// 12, and act 11 holds tax invoice 21. Each procedure takes a starting table and key and the table
// wanted, and has to find documents more than one link away.
TEST_F(PurchaseDatabaseTest, SlavesOfAnIncomingInvoiceAndItsMastersThroughOtherDocuments)
{
    doc("SCHETIN", "SIN_", 1, "Р-1", "2025-03-01", 120);
    doc("ACTIN", "AIN_", 11, "А-1", "2025-03-02", 60);
    doc("ACTIN", "AIN_", 12, "А-2", "2025-03-03", 60);
    doc("NALOGIN", "NIN_", 21, "П-1", "2025-03-04", 60);
    doc("AVANS", "AV_", 31, "1", "2025-03-05", 120);
    link("SCHETIN", 1, "ACTIN", 11);
    link("SCHETIN", 1, "ACTIN", 12);
    link("ACTIN", 11, "NALOGIN", 21);
    link("AVANS", 31, "SCHETIN", 1);   // the invoice attached to an advance report
    EXPECT_EQ(rows("SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', 1, 'ACTIN') ORDER BY SLAVE_ID"),
              (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    // Through the act the tax invoice hangs under the invoice too.
    EXPECT_EQ(rows("SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', 1, 'NALOGIN')"), QStringList{QStringLiteral("21")});
    EXPECT_EQ(rows("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHETIN', 1, 'ACTIN')"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows("SELECT MASTER_ID FROM GET_MASTER('SCHETIN', 1, 'AVANS')"), QStringList{QStringLiteral("31")});
    // Two links up: tax invoice 21 to act 11, and from there to invoice 1.
    EXPECT_EQ(rows("SELECT MASTER_ID FROM GET_MASTER('NALOGIN', 21, 'SCHETIN')"), QStringList{QStringLiteral("1")});
    // A master without subordinates, and a key not given (a list not opened under one).
    doc("SCHETIN", "SIN_", 2, "Р-2", "2025-03-01", 10);
    EXPECT_TRUE(rows("SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', 2, 'ACTIN')").isEmpty());
    // The counting procedure returns a row holding 0 where GET_SLAVE returns no row at all.
    EXPECT_EQ(rows("SELECT SLAVE_NUM FROM GET_SLAVE_COUNT('SCHETIN', 2, 'ACTIN')"), QStringList{QStringLiteral("0")});
    // A null key has to give nothing, not the subordinates of all invoices.
    EXPECT_TRUE(rows("SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', NULL, 'ACTIN')").isEmpty());
    EXPECT_TRUE(rows("SELECT MASTER_ID FROM GET_MASTER('SCHETIN', NULL, 'AVANS')").isEmpty());
    // The list branch reads it as a condition.
    EXPECT_EQ(rows("SELECT AIN_NUMBER FROM ACTIN WHERE AIN_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', 1, "
                   "'ACTIN')) ORDER BY AIN_KEY_ID"),
              (QStringList{QStringLiteral("А-1"), QStringLiteral("А-2")}));
}

TEST_F(PurchaseDatabaseTest, GroupsBelowAGroupAndAGroupWithoutSubgroupsAlone)
{
    // %1 stands in the statement twice and both places are filled by the one arg(), so group 3
    // gets a name ending in 3.
    for (int g : {1, 2, 3, 4})
        exec(QStringLiteral("INSERT INTO GRP (G_KEY_ID, G_SNAME, G_MASTER_TABLE, G_PERIOD_ID) VALUES (%1, 'Г%1', "
                            "'TOVAR', 1)")
                 .arg(g));
    // Group 2 lies in 1 and group 3 in 2, while 4 stays unlinked. GET_GRPS(1) must therefore
    // return the starting group, its child and its grandchild.
    for (auto [parent, child] : {std::pair{1, 2}, std::pair{2, 3}})
        exec(QStringLiteral("INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) VALUES ('GRP', %1, %2)")
                 .arg(parent)
                 .arg(child));
    EXPECT_EQ(rows("SELECT S_ID FROM GET_GRPS(1) ORDER BY S_ID"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(rows("SELECT S_ID FROM GET_GRPS(4)"), QStringList{QStringLiteral("4")});
}

TEST_F(PurchaseDatabaseTest, TheCounterpartyViewGivesTheAddressAndTheMainContact)
{
    exec("UPDATE FIRM SET F_ADDR_STREET='вул. Хрещатик, 1', F_ADDR_CITY='Київ', F_ADDR_ZIP='01001', "
         "F_ADDR_COUNTRY='Україна', F_MASTER_USER=7 WHERE F_KEY_ID=501");
    // The secondary contact has the lower key and is inserted first, so a view that simply took
    // the first contact would fail here.
    exec("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_CONTACT, FC_TEL, FC_EMAIL, FC_MAIN_CONTACT) VALUES "
         "(1, 501, 'Другорядний', '1', 'b@x.ua', 0)");
    exec("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_CONTACT, FC_TEL, FC_EMAIL, FC_MAIN_CONTACT) VALUES "
         "(2, 501, 'Головний', '2', 'a@x.ua', -1)");
    const QStringList r = rows("SELECT F_KEY_ID, F_SNAME, F_MASTER_USER, F_ADDR_STREET, F_ADDR_CITY, F_ADDR_ZIP, "
                               "F_ADDR_COUNTRY, FC_CONTACT, FC_TEL, FC_EMAIL FROM FIRM_VIEW WHERE F_KEY_ID=501");
    EXPECT_EQ(r, QStringList{QStringLiteral("501|Постачальник|7|вул. Хрещатик, 1|Київ|01001|Україна|Головний|2|a@x.ua")});
    // value(0) gives an empty string when there is no row, so the check below fails with a message
    // instead of reading past the list. Only the city and postcode are looked for; their order and
    // punctuation are left open.
    const QString full = rows("SELECT F_ADDRESS_FULL FROM FIRM_VIEW WHERE F_KEY_ID=501").value(0);
    EXPECT_TRUE(full.contains(QStringLiteral("Київ")) && full.contains(QStringLiteral("01001"))) << full.toStdString();
    // One row per counterparty, with or without contacts.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FIRM_VIEW WHERE F_KEY_ID IN (501, 502)"), QStringList{QStringLiteral("2")});
}

TEST_F(PurchaseDatabaseTest, ReconciliationMovementsOfIncomingActsAndWaybillsAreCreditsInDateOrder)
{
    // The documents are entered out of date order, so the ORDER BY and not the key decides the
    // sequence expected below.
    doc("ACTIN", "AIN_", 1, "А-1", "2025-03-10", 60);
    doc("PRIHODIN", "PIN_", 2, "П-1", "2025-03-05", 40);
    doc("OPLATA", "OP_", 3, "О-1", "2025-03-20", 100);
    doc("ACTIN", "AIN_", 4, "А-0", "2025-02-01", 30);   // before the period: the opening balance
    // Its date lies inside the period and its sum is large, so a deleted act that slipped through
    // would show at once.
    doc("ACTIN", "AIN_", 5, "бін", "2025-03-11", 1000);
    exec("UPDATE ACTIN SET AIN_IS_DELETED=-1 WHERE AIN_KEY_ID=5");
    // The opening balance comes as two columns repeated on each row and is not a running one: the
    // February act of 30 stays 0|30 on all three lines. Receipts of 40 and 60 stand in CREDIT, the
    // payment of 100 in DEBET.
    EXPECT_EQ(rows("SELECT DOC_NAME, DOC_NUMBER, EXTRACT(DAY FROM DOC_DATE), DEBET, CREDIT, DEBET_SALDO1, CREDIT_SALDO1 "
                   "FROM GET_FIRM_SVERKA(501, 10, '2025-03-01', '2025-03-31') ORDER BY DOC_DATE"),
              (QStringList{QStringLiteral("PRIHODIN|П-1|5|0|40|0|30"),
                           QStringLiteral("ACTIN|А-1|10|0|60|0|30"),
                           QStringLiteral("OPLATA|О-1|20|100|0|0|30")}));
    // Another legal entity's own firms hold none of them.
    EXPECT_TRUE(rows("SELECT DOC_NAME FROM GET_FIRM_SVERKA(501, 11, '2025-03-01', '2025-03-31')").isEmpty());
}

// Payments in cash count as those by bank: what the counterparty paid in (a receipt order)
// is credit, what it was paid (a payment order) debit, before the period in the balance too.
TEST_F(PurchaseDatabaseTest, ReconciliationMovementsCountCashOrdersAsPayments)
{
    doc("RASHOD", "R_", 1, "В-1", "2025-03-03", 5839);
    doc("KASIN", "KI_", 2, "ПКО-1", "2025-03-10", 3000);
    // Inserted directly, since the column list leaves out the template flag that doc() always
    // writes.
    exec("INSERT INTO VYPISKA (V_KEY_ID, V_NUMBER, V_DDATE, V_TOTAL, V_F_ID, V_MF_ID, V_ACTIVE, V_IS_DELETED) "
         "VALUES (3, 'В-7', '2025-03-12', 4627, 501, 101, -1, 0)");
    doc("KASOUT", "KO_", 4, "ВКО-1", "2025-03-15", 1788);
    doc("KASIN", "KI_", 5, "ПКО-0", "2025-02-01", 100.5);   // before the period: the opening balance
    // The order issued on the 3rd and the cash paid out on the 15th are debits of 5839 and 1788;
    // cash received and the bank entry are credits of 3000 and 4627. The February receipt appears
    // only as the opening credit of 100.5.
    EXPECT_EQ(rows("SELECT DOC_NAME, DOC_NUMBER, DEBET, CREDIT, DEBET_SALDO1, CREDIT_SALDO1 "
                   "FROM GET_FIRM_SVERKA(501, 10, '2025-03-01', '2025-03-31') ORDER BY DOC_DATE"),
              (QStringList{QStringLiteral("RASHOD|В-1|5839|0|0|100.5"), QStringLiteral("KASIN|ПКО-1|0|3000|0|100.5"),
                           QStringLiteral("VYPISKA|В-7|0|4627|0|100.5"), QStringLiteral("KASOUT|ВКО-1|1788|0|0|100.5")}));
}

TEST_F(PurchaseDatabaseTest, TheReceiptDocumentsOfAnIncomingInvoiceAsOneText)
{
    doc("SCHETIN", "SIN_", 1, "Р-1", "2025-03-01", 120);
    doc("ACTIN", "AIN_", 11, "А-1", "2025-03-02", 60);
    // The waybill has the higher key and is linked later, yet is dated a day before the act, so
    // only sorting by date puts it first.
    doc("PRIHODIN", "PIN_", 12, "П-7", "2025-03-01", 60);
    doc("ACTIN", "AIN_", 13, "бін", "2025-03-03", 60);
    // The link to this act stays in place, so the procedure itself has to leave out documents
    // marked deleted.
    exec("UPDATE ACTIN SET AIN_IS_DELETED=-1 WHERE AIN_KEY_ID=13");
    link("SCHETIN", 1, "ACTIN", 11);
    link("SCHETIN", 1, "PRIHODIN", 12);
    link("SCHETIN", 1, "ACTIN", 13);
    const QString text = rows("SELECT SLAVE_LIST FROM GET_SCHETIN_SLAVE_DOC(1, 3)").value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("П-7")) && text.contains(QStringLiteral("А-1"))) << text.toStdString();
    // indexOf() returns -1 for missing text, which would also count as smaller; the contains()
    // check above rules that out.
    EXPECT_LT(text.indexOf(QStringLiteral("П-7")), text.indexOf(QStringLiteral("А-1")));   // by date
    EXPECT_FALSE(text.contains(QStringLiteral("бін")));
    // Invoice 2 does not exist here, and the procedure still returns one row, so a caller can read
    // its result without testing for an empty set.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM GET_SCHETIN_SLAVE_DOC(2, 3)"), QStringList{QStringLiteral("1")});
}

// The test only inserts documents; the HISTORY row has to be written by the database itself. Sums
// get two decimals, a comma and no thousands separator: 1000.1 becomes 1000,10 and -2.5 becomes
// -2,50.
TEST_F(PurchaseDatabaseTest, TheHistoryOfAnOrderWritesItsSumWithTheDecimalComma)
{
    struct Case {
        const char* table;
        const char* p;
        int key;
        // Kept as text and placed in the SQL unchanged, because formatting 25000000.25 from a
        // double with the default precision would lose the digits under test.
        const char* total;
        const char* notes;
    } cases[] = {{"KASIN", "KI_", 21, "1000.1", "№ К-21 від 01.03.2025, сума 1000,10"},
                 {"KASOUT", "KO_", 22, "-2.5", "№ К-22 від 01.03.2025, сума -2,50"},
                 {"PDRAFT", "P_", 23, "25000000.25", "№ К-23 від 01.03.2025, сума 25000000,25"}};
    for (const Case& c : cases) {
        exec(QStringLiteral("INSERT INTO %1 (%2KEY_ID, %2NUMBER, %2DDATE, %2TOTAL, %2F_ID, %2MF_ID, %2ACTIVE, "
                            "%2IS_DELETED, %2IS_TEMPLATE) VALUES (%3, 'К-%3', '2025-03-01', %4, 501, 101, -1, 0, 0)")
                 .arg(QString::fromLatin1(c.table), QString::fromLatin1(c.p))
                 .arg(c.key)
                 .arg(QString::fromLatin1(c.total)));
        // Comparing with a one-element list also demands that the insert leaves exactly one
        // history entry for the document.
        EXPECT_EQ(rows(QStringLiteral("SELECT HY_NOTES FROM HISTORY WHERE HY_TABLE_NAME='%1' AND HY_TABLE_ID=%2")
                           .arg(QString::fromLatin1(c.table))
                           .arg(c.key)),
                  QStringList{QString::fromUtf8(c.notes)})
            << c.table;
    }
}

} // namespace
