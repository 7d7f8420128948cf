// What the database keeps for tax invoices, waybills and contracts, at the SQL level: the
// adjustment flag, the register number's uniqueness per scope and month, the payment
// columns of a contract with their flags and the rate part of the debt, and the activity
// of the "Форма" documents under a document.
#include "support/TestDb.h"

#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace {

// Runs raw SQL against a test database and checks the values the database itself derives, so no
// document form or builder takes part. Each test writes through exec() and reads back through
// value() or a local lambda, on a separate read transaction. Both sides renew that transaction
// with commitRetaining(), so a read sees the writes before it. Flags are stored as -1 for set and
// 0 for clear. Rows are tied together by fixed keys, which later statements in the same test refer
// to.
class SalesDocsDatabaseTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line already writes through the td1
        // it provides.
        SessionTest::SetUp();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    }
    // Runs one statement in its own write. A db::DbError from the statement reaches the caller,
    // which is how the tests see a refusal; the commit on the read transaction is then skipped,
    // and value() makes its own before reading.
    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
        td1->ReadTransaction().commitRetaining();
    }
    // Returns the first field of the first row. With no rows it gives an invalid QVariant, whose
    // toInt() is 0.
    QVariant value(const QString& sql)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        return q->isEmpty() ? QVariant() : q->field(0).asVariant();
    }
};

TEST_F(SalesDocsDatabaseTest, AnAdjustmentIsARowWithAReferenceToTheCorrectedTaxInvoice)
{
    exec(QStringLiteral("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_MF_ID) VALUES (1, '1', 101)"));
    // Differs from the first row, apart from key and number, only in N_K_ORDER_TEXT. Neither
    // insert mentions N_IS_KOREG, so the -1 expected below is derived from that text.
    exec(QStringLiteral("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_MF_ID, N_K_ORDER_TEXT) VALUES (2, '2', 101, '№ 1 від "
                        "01.03.2025')"));
    EXPECT_EQ(value(QStringLiteral("SELECT N_IS_KOREG FROM NALOG WHERE N_KEY_ID=1")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT N_IS_KOREG FROM NALOG WHERE N_KEY_ID=2")).toInt(), -1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM NALOG_KOREG")).toInt(), 1);
    // The flag follows the reference, whatever a writer puts into it.
    exec(QStringLiteral("UPDATE NALOG SET N_K_ORDER_TEXT='  ', N_IS_KOREG=-1 WHERE N_KEY_ID=2"));
    EXPECT_EQ(value(QStringLiteral("SELECT N_IS_KOREG FROM NALOG WHERE N_KEY_ID=2")).toInt(), 0);
}

TEST_F(SalesDocsDatabaseTest, ARegisterNumberIsUniqueInItsScopeAndMonthAmongLiveRows)
{
    // The key doubles as N_NUMBER, since arg() fills both places of %1. A null scope becomes an
    // unquoted SQL NULL, not an empty string.
    const auto add = [&](int key, int row, const char* date, const char* scope, int deleted = 0, int templ = 0) {
        exec(QStringLiteral("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_ROW_ID, N_ROW_SCOPE, N_DDATE, N_MF_ID, "
                            "N_IS_DELETED, N_IS_TEMPLATE) VALUES (%1, '%1', %2, %3, '%4', 101, %5, %6)")
                 .arg(key)
                 .arg(row)
                 .arg(scope ? QStringLiteral("'%1'").arg(QString::fromLatin1(scope)) : QStringLiteral("NULL"))
                 .arg(QString::fromLatin1(date))
                 .arg(deleted)
                 .arg(templ));
    };
    // The row every case is compared with: number 5, scope MY_FIRM:101, March 2025.
    add(1, 5, "2025-03-01", "MY_FIRM:101");
    struct Case {
        const char* label;
        int row;
        const char* date;
        const char* scope;
        int deleted, templ;
        bool refused;
    } const cases[] = {
        {"the same number, scope and month", 5, "2025-03-31", "MY_FIRM:101", 0, 0, true},
        {"another month", 5, "2025-04-01", "MY_FIRM:101", 0, 0, false},
        {"another scope", 5, "2025-03-15", "JUR_FIRM:10", 0, 0, false},
        {"no scope", 5, "2025-03-15", nullptr, 0, 0, false},
        {"a deleted row", 5, "2025-03-15", "MY_FIRM:101", -1, 0, false},
        {"a template", 5, "2025-03-15", "MY_FIRM:101", 0, -1, false},
        {"another number", 6, "2025-03-15", "MY_FIRM:101", 0, 0, false},
    };
    // Incremented before use, so the seven cases get keys 11 to 17. The last one, number 6 in the
    // same scope and month, is the row moved onto number 5 after the loop.
    int key = 10;
    for (const Case& c : cases) {
        bool refused = false;
        try {
            add(++key, c.row, c.date, c.scope, c.deleted, c.templ);
        } catch (const db::DbError& e) {
            refused = true;
            // The error text is checked too, so a failure for some other reason does not pass as
            // the expected refusal.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("VED_NALOG_ROW_TAKEN"))) << e.what();
        }
        EXPECT_EQ(refused, c.refused) << c.label;
    }
    // A row moved onto a taken number is refused; one that keeps its own is not checked again.
    EXPECT_THROW(exec(QStringLiteral("UPDATE NALOG SET N_ROW_ID=5 WHERE N_KEY_ID=17")), db::DbError);
    exec(QStringLiteral("UPDATE NALOG SET N_NUMBER='змінено' WHERE N_KEY_ID=1"));
    // Rows 1 and 17 both live in this scope and month, yet they share one lock row. NRL_MONTH is
    // the year times 100 plus the month: 2025 and 3 give 202503.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM NALOG_ROW_LOCK WHERE NRL_SCOPE='MY_FIRM:101' AND "
                                   "NRL_MONTH=202503"))
                  .toInt(),
              1);
}

TEST_F(SalesDocsDatabaseTest, AContractKeepsPaidDebtItsFlagsAndTheRatePartOfTheDebt)
{
    // D_SUM1 is the threshold for D_PAID1 and D_TOTAL the one for D_PAID2: 450 paid passes 400 but
    // not 1000, so only the first flag is set below.
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID, D_TOTAL, D_SUM1, D_KURS) VALUES (1, '1', 101, "
                        "1000, 400, 8)"));
    // Paid, debt, the two flags and the rate part, the amounts to the cent.
    const auto row = [&] {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT D_TOTAL_PAID, D_TOTAL_DEBT, D_PAID1, D_PAID2, D_TOTAL_DEBT_KURS FROM DOG WHERE "
                                 "D_KEY_ID=1"));
        q->open();
        // Formatting to two decimals lets the amounts be compared as text, free of floating-point
        // noise.
        const auto cents = [&](int i) { return QString::number(q->field(i).asFloat(), 'f', 2); };
        return QStringList{cents(0), cents(1), q->field(2).asString(), q->field(3).asString(), cents(4)}.join(u'|');
    };
    EXPECT_EQ(row(), QStringLiteral("0.00|1000.00|0|0|0.00"));
    // The statement row carries no reference to the contract; the TBL_SLAVE row inserted next is
    // what ties the two.
    exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_TOTAL, V_KURS, V_ACTIVE, V_IS_DELETED, V_MF_ID) VALUES (31, "
                        "450, 9, -1, 0, 101)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('DOG', 1, 'VYPISKA', 31)"));
    // 450 at 9 pays 50 units worth 400 at the contract's 8: 50 of it still owed at that rate.
    EXPECT_EQ(row(), QStringLiteral("450.00|550.00|-1|0|50.00"));
    // A statement made from an invoice of the contract pays the contract too.
    exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_NUMBER, S_MF_ID, S_TOTAL) VALUES (2, '2', 101, 550)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('DOG', 1, 'SCHET', 2)"));
    // V_KURS is left out here, and the rate part stays at 50.00 although the debt falls to zero.
    exec(QStringLiteral("INSERT INTO VYPISKA (V_KEY_ID, V_TOTAL, V_ACTIVE, V_IS_DELETED, V_MF_ID) VALUES (32, 550, -1, 0, "
                        "101)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('SCHET', 2, 'VYPISKA', 32)"));
    EXPECT_EQ(row(), QStringLiteral("1000.00|0.00|-1|-1|50.00"));
    // A statement in the bin pays nothing; the contract's rate changed changes the rate part.
    exec(QStringLiteral("UPDATE VYPISKA SET V_IS_DELETED=-1 WHERE V_KEY_ID=32"));
    exec(QStringLiteral("UPDATE DOG SET D_KURS=9 WHERE D_KEY_ID=1"));
    // Only the 450 at rate 9 still counts: 50 units at the contract's new 9 are worth 450, so the
    // rate part is 0. The first flag stays set because 450 still covers 400.
    EXPECT_EQ(row(), QStringLiteral("450.00|550.00|-1|0|0.00"));
}

TEST_F(SalesDocsDatabaseTest, TheFormaDocumentsUnderADocumentTakeItsActiveFlagAtAnyDepth)
{
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_MF_ID) VALUES (1, '1', 101)"));
    exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_NUMBER, R_MF_ID) VALUES (2, '2', 101)"));
    // All three start active. 11 goes directly under the contract, 12 under the RASHOD row that is
    // itself under the contract, and 13 stays unlinked as the control.
    for (int k : {11, 12, 13})
        exec(QStringLiteral("INSERT INTO FORMA (FR_KEY_ID, FR_ACTIVE, FR_IS_DELETED) VALUES (%1, -1, 0)").arg(k));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('DOG', 1, 'FORMA', 11)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('DOG', 1, 'RASHOD', 2)"));
    exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) VALUES "
                        "('RASHOD', 2, 'FORMA', 12)"));
    // Passes 0 as the new activity for contract 1; the contract's own row is not updated by the
    // test.
    exec(QStringLiteral("EXECUTE PROCEDURE DOC_FORMA_ACTIVE('DOG', 0, 1)"));
    // The inner ORDER BY fixes the order in which LIST joins the rows, so the result can be
    // compared as one string.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(FR_KEY_ID || ':' || FR_ACTIVE) FROM (SELECT FR_KEY_ID, FR_ACTIVE FROM "
                                   "FORMA ORDER BY FR_KEY_ID)"))
                  .toString(),
              QStringLiteral("11:0,12:0,13:-1"));
}

} // namespace
