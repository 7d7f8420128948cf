// What the database keeps for the goods and type directories, at the SQL level: the child
// counts and the shape of the type trees, the stock and reservations of goods from their
// documents, and the parameter text of goods lines.
#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Fixture for checks against the real tables. A test writes goods, documents and lines with exec,
// each statement committed on its own, and then reads back with scalar the columns it did not
// write itself, such as TP_CHILD_COUNT or the TV_SKLAD columns. Those values come from the
// database's own reaction to the write, so a test that set them by hand would prove nothing. The
// one exception is the test that spoils them first to see them recalculated.
class GoodsDatabaseTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because td1 is used right after it.
        SessionTest::SetUp();
        D1 = td1.get();
        // The inserts in the tests refer to periods and own firms by key, such as period 1 and
        // firm 101, so these are written before any test body runs.
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    }
    void TearDown() override
    {
        // The raw pointer taken in SetUp is dropped before the base class tears down its session,
        // so it cannot be left pointing at a destroyed object.
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // Runs one statement in a write of its own. A refused statement is rolled back and the error
    // rethrown, so a test can catch DbError and go on with the next exec. StartWrite stands before
    // the try: only a write that has started is rolled back.
    void exec(const QString& sql)
    {
        td1->StartWrite();
        try {
            td1->Database().executeImmediate(td1->WriteTransaction(), sql);
            // The commit is inside the try as well, so an error raised at commit takes the same
            // way out through the rollback.
            td1->CommitWrite();
        } catch (...) {
            td1->RollbackWrite();
            throw;
        }
    }
    QVariant scalar(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const QVariant v = q->isEmpty() ? QVariant() : q->field(0).asVariant();
        q->close();
        // The read transaction sees what was committed since.
        td1->ReadTransaction().commitRetaining();
        return v;
    }
    // Parent 0 puts the type at the top of a tree. The child count is left out of the insert on
    // purpose, since the tests check what the database makes of it. The name is placed between
    // quotes as it is, so it must hold no apostrophe.
    void addType(int key, int parent, const char* name)
    {
        exec(QStringLiteral("INSERT INTO TYPES (TP_KEY_ID, TP_PARENT_ID, TP_CATEGORY, TP_PERIOD_ID, TP_SNAME) "
                            "VALUES (%1, %2, 'SchetType', 1, '%3')")
                 .arg(key)
                 .arg(parent)
                 .arg(QString::fromUtf8(name)));
    }
    // Reads the stored counter and does not count the rows, because the counter is what is under
    // test.
    int childCount(int key) { return scalar(QStringLiteral("SELECT TP_CHILD_COUNT FROM TYPES WHERE TP_KEY_ID=%1").arg(key)).toInt(); }
    int parentOf(int key) { return scalar(QStringLiteral("SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=%1").arg(key)).toInt(); }

    // A goods line of a document.
    void addLine(const char* table, int doc, int goods, double number)
    {
        // Fifteen significant digits keep the quantity as given. The default of six would turn
        // 1234.5678 into 1234.57, too coarse for a test about a ten-thousandth.
        exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER, TT_SNAME) "
                            "VALUES ('%1', %2, %3, %4, 'Товар')")
                 .arg(QString::fromLatin1(table))
                 .arg(doc)
                 .arg(goods)
                 .arg(number, 0, 'g', 15));
    }
    // Ties a slave document to its master, here a waybill to the invoice it was made from. The
    // tests call it before they add the waybill's lines, so the tie already exists when a line is
    // written.
    void link(const char* master, int masterKey, const char* slave, int slaveKey)
    {
        exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                            "VALUES ('%1', %2, '%3', %4)")
                 .arg(QString::fromLatin1(master))
                 .arg(masterKey)
                 .arg(QString::fromLatin1(slave))
                 .arg(slaveKey));
    }
    // The column is one of the three stored figures: NUMBER for what is there, RESERV for what
    // invoices hold, PRESENT for the difference. With 20 in and 10 reserved, PRESENT is 10.
    double stock(const char* column, int goods = 1)
    {
        return scalar(QStringLiteral("SELECT %1 FROM TOVAR WHERE TV_KEY_ID=%2").arg(QString::fromLatin1(column)).arg(goods))
            .toDouble();
    }
    // Goods 1 with 20 units come in; invoice 31 sells 10 of them.
    void invoiceOfTen()
    {
        // No stock is given here; the 20 and the 10 must follow from the lines below. Goods and
        // both documents carry firm 101, so they belong to the same stock.
        exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID) VALUES (1, 'Стіл', 1, 101)"));
        exec(QStringLiteral("INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_NUMBER) VALUES (21, 101, '1')"));
        addLine("PRIHODIN", 21, 1, 20);
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER) VALUES (31, 101, '1')"));
        addLine("SCHET", 31, 1, 10);
    }
};

} // namespace

// Follows the counter through insert, move, delete and rename. Type 9001 goes 0, 2, 1, 0, and type
// 9002 goes 0, 1 and stays at 1.
TEST_F(GoodsDatabaseTest, TypeTreesKeepTheirChildCounts)
{
    addType(9001, 0, "Корінь");
    addType(9002, 0, "Другий");
    EXPECT_EQ(childCount(9001), 0);
    addType(9011, 9001, "Дочірній 1");
    addType(9012, 9001, "Дочірній 2");
    EXPECT_EQ(childCount(9001), 2);
    // A move has to correct two parents in one update: 9001 drops from 2 to 1 and 9002 rises from
    // 0 to 1.
    exec(QStringLiteral("UPDATE TYPES SET TP_PARENT_ID=9002 WHERE TP_KEY_ID=9012"));
    EXPECT_EQ(childCount(9001), 1);
    EXPECT_EQ(childCount(9002), 1);
    exec(QStringLiteral("DELETE FROM TYPES WHERE TP_KEY_ID=9011"));
    EXPECT_EQ(childCount(9001), 0);
    // A rename leaves the counts alone.
    exec(QStringLiteral("UPDATE TYPES SET TP_SNAME='Інший' WHERE TP_KEY_ID=9002"));
    EXPECT_EQ(childCount(9002), 1);
}

// Builds the chain 9001, 9011, 9111 with 9002 beside it, then tries moves that would close a loop
// and moves that would not.
TEST_F(GoodsDatabaseTest, ATypeCannotMoveIntoItsOwnBranch)
{
    addType(9001, 0, "А");
    addType(9011, 9001, "Б");
    addType(9111, 9011, "В");
    addType(9002, 0, "Г");
    // GET_TYPES: the type and everything below it.
    auto q = td1->NewQuery();
    // Sorted, because the comparison with the expected list depends on the order of rows.
    q->setSql(QStringLiteral("SELECT ID FROM GET_TYPES(9001) ORDER BY ID"));
    q->open();
    QList<int> below;
    for (; !q->eof(); q->next()) below << q->field(0).asInteger();
    EXPECT_EQ(below, (QList<int>{9001, 9011, 9111}));
    q->close();

    struct Move {
        int node;
        int parent;
    };
    // The three ways to close a loop: under a grandchild, under a direct child and under itself.
    for (const Move& m : {Move{9001, 9111}, Move{9001, 9011}, Move{9011, 9011}}) {
        try {
            exec(QStringLiteral("UPDATE TYPES SET TP_PARENT_ID=%1 WHERE TP_KEY_ID=%2").arg(m.parent).arg(m.node));
            ADD_FAILURE() << m.node << " moved under " << m.parent;
        } catch (const db::DbError& e) {
            // The text is checked too, so that a refusal for some other reason does not pass for
            // the loop check.
            EXPECT_TRUE(e.text().contains(QStringLiteral("Циклічне посилання"))) << e.text().toStdString();
        }
    }
    // The failed updates were rolled back by exec, so the parents are the ones set at the start.
    EXPECT_EQ(parentOf(9001), 0);
    EXPECT_EQ(parentOf(9011), 9001);
    // A type put under itself on insert is refused too.
    EXPECT_THROW(addType(9003, 9003, "Д"), db::DbError);

    // Anywhere outside its branch is fine, and the counts follow.
    exec(QStringLiteral("UPDATE TYPES SET TP_PARENT_ID=9002 WHERE TP_KEY_ID=9001"));
    EXPECT_EQ(parentOf(9001), 9002);
    // Only direct children count: 9001 brings 9011 and 9111 along, yet 9002 has 1.
    EXPECT_EQ(childCount(9002), 1);
    exec(QStringLiteral("UPDATE TYPES SET TP_PARENT_ID=0 WHERE TP_KEY_ID=9011"));
    EXPECT_EQ(childCount(9001), 0);
}

// A reservation is the invoice quantity less what its waybills have taken, and a remainder of
// 0.0001 counts as nothing.
TEST_F(GoodsDatabaseTest, ReservationCountsOnlyWhatTheWaybillsLeaveAboveATenThousandth)
{
    invoiceOfTen();
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER"), 20);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 10);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_PRESENT"), 10);

    // A waybill of 9.9999 from the invoice: the 0.0001 left is no reservation.
    exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_NUMBER) VALUES (41, 101, '1')"));
    link("SCHET", 31, "RASHOD", 41);
    addLine("RASHOD", 41, 1, 9.9999);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 0);
    // The stock itself is not rounded that way: 20 less 9.9999 leaves 10.0001. The tolerance
    // allows for binary fractions.
    EXPECT_NEAR(stock("TV_SKLAD_NUMBER"), 10.0001, 1e-9);

    // With 9 units the invoice still reserves 1.
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_NUMBER=9 WHERE TT_DOC_TABLE='RASHOD' AND TT_DOC_ID=41"));
    // Changing the line alone must recount all three figures: 10 - 9 = 1 reserved, 20 - 9 = 11
    // there, 11 - 1 = 10 free.
    EXPECT_NEAR(stock("TV_SKLAD_RESERV"), 1, 1e-9);
    EXPECT_NEAR(stock("TV_SKLAD_NUMBER"), 11, 1e-9);
    EXPECT_NEAR(stock("TV_SKLAD_PRESENT"), 10, 1e-9);

    // The procedure gives the same for the own firm, nothing for another one.
    auto q = td1->NewQuery();
    // The first argument is the goods key and the last the firm. The figures must agree with those
    // stored in TOVAR.
    q->setSql(QStringLiteral("SELECT TOVAR_NUMBER, TOVAR_RESERV, TOVAR_PRESENT FROM GET_TOVAR_SKLAD(1, 1, 101)"));
    q->open();
    EXPECT_NEAR(q->field(0).asFloat(), 11, 1e-9);
    EXPECT_NEAR(q->field(1).asFloat(), 1, 1e-9);
    EXPECT_NEAR(q->field(2).asFloat(), 10, 1e-9);
    q->close();
    q->setSql(QStringLiteral("SELECT TOVAR_NUMBER, TOVAR_RESERV FROM GET_TOVAR_SKLAD(1, 1, 102)"));
    q->open();
    // Firm 102 has no documents in this test, so its figures are 0 although the goods are the
    // same.
    EXPECT_DOUBLE_EQ(q->field(0).asFloat(), 0);
    EXPECT_DOUBLE_EQ(q->field(1).asFloat(), 0);
    q->close();
}

// Changes the flags of the documents and leaves their lines alone, so each new figure comes from
// the state of a document.
TEST_F(GoodsDatabaseTest, OnlyLiveDocumentsCountAndTheirStateMovesTheStock)
{
    invoiceOfTen();
    exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_NUMBER) VALUES (41, 101, '1')"));
    link("SCHET", 31, "RASHOD", 41);
    addLine("RASHOD", 41, 1, 10);
    // The waybill covers the whole invoice: 10 - 10 leaves no reservation, and 20 - 10 leaves 10
    // there.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 0);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER"), 10);

    // A deleted waybill neither takes from the stock nor from the reservation.
    exec(QStringLiteral("UPDATE RASHOD SET R_IS_DELETED=-1 WHERE R_KEY_ID=41"));
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 10);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER"), 20);
    // An inactive one neither.
    exec(QStringLiteral("UPDATE RASHOD SET R_IS_DELETED=0, R_ACTIVE=0 WHERE R_KEY_ID=41"));
    // The same update cleared the deleted flag, so the reservation of 10 can only be due to
    // R_ACTIVE=0.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 10);
    // A template invoice never reserves.
    exec(QStringLiteral("UPDATE SCHET SET S_IS_TEMPLATE=-1 WHERE S_KEY_ID=31"));
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV"), 0);
    // The waybill is still inactive and the invoice no longer reserves, so all 20 are free.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_PRESENT"), 20);
    // Removing the incoming lines takes the stock down.
    exec(QStringLiteral("DELETE FROM DOC_TOVAR WHERE TT_DOC_TABLE='PRIHODIN'"));
    // The result is 0 and not -10, because the inactive waybill still takes nothing.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER"), 0);
}

// Services and transport costs are never on stock: documents neither bring nor take nor
// reserve them; every kind of goods kept on stock counts as before, so does an item
// whose kind is left empty.
TEST_F(GoodsDatabaseTest, OnlyGoodsKeptOnStockHaveStockAndReservations)
{
    struct Case {
        const char* kind;   // nullptr: no kind
        bool onStock;
    };
    // The order matters: the code after the loop finds the service by its place, last but one.
    const Case cases[] = {{"tovar", true},  {"material_209", true}, {"msp_112", true}, {"main", true},
                          {"tara", true},   {nullptr, true},        {"service", false}, {"transport", false}};
    // Raised before use, so the items get keys 101 to 108, and their documents 1101 and 2101
    // onwards. Separate documents keep the cases from adding to each other.
    int key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? c.kind : "(none)");
        ++key;
        exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID, TV_KIND) VALUES (%1, 'Т', 1, "
                            "101, %2)")
                 .arg(key)
                 .arg(c.kind ? QStringLiteral("'%1'").arg(QString::fromLatin1(c.kind)) : QStringLiteral("NULL")));
        exec(QStringLiteral("INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_NUMBER) VALUES (%1, 101, '1')").arg(key + 1000));
        addLine("PRIHODIN", key + 1000, key, 20);
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER) VALUES (%1, 101, '1')").arg(key + 2000));
        addLine("SCHET", key + 2000, key, 4);
        EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", key), c.onStock ? 20 : 0);
        EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV", key), c.onStock ? 4 : 0);
        EXPECT_DOUBLE_EQ(stock("TV_SKLAD_PRESENT", key), c.onStock ? 16 : 0);
        // The procedure must apply the same rule as the stored column, 20 - 4 = 16 or 0.
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT TOVAR_PRESENT FROM GET_TOVAR_SKLAD(%1, 1, 101)").arg(key)).toDouble(),
                         c.onStock ? 16 : 0);
    }
    // A service that becomes goods gets the stock of its documents, and loses it again.
    const int service = key - 1;
    // The loop ended at 108, the transport item, so this is item 107. Its lines were there all
    // along; the change of kind alone must bring their 20 and 4 into account.
    exec(QStringLiteral("UPDATE TOVAR SET TV_KIND='tovar' WHERE TV_KEY_ID=%1").arg(service));
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", service), 20);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_PRESENT", service), 16);
    exec(QStringLiteral("UPDATE TOVAR SET TV_KIND='service' WHERE TV_KEY_ID=%1").arg(service));
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", service), 0);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV", service), 0);
    // The recalculation keeps to the same rule.
    exec(QStringLiteral("EXECUTE PROCEDURE TOVAR_UPDATE_ALL_SKLAD(1, 101)"));
    // A recalculation that summed the lines without looking at the kind would give 20 here. Item
    // 101, an ordinary one, shows that the 20 survives where it belongs.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", service), 0);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", 101), 20);
}

// Goods 1 are in period 1, goods 2 have period 0 but firm 101, and goods 3 match neither argument
// of the procedure.
TEST_F(GoodsDatabaseTest, RecalculationOfAllGoodsRepairsThePeriodsAndTheOwnFirmsGoods)
{
    invoiceOfTen();
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID) VALUES (2, 'Стілець', 0, 101)"));
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PERIOD_ID, TV_MF_ID) VALUES (3, 'Шафа', 2, 201)"));
    addLine("PRIHODIN", 21, 2, 5);
    // Spoils the figures of all three goods, so a 99 found later means that the row was not
    // recalculated.
    exec(QStringLiteral("UPDATE TOVAR SET TV_SKLAD_NUMBER=99, TV_SKLAD_RESERV=99, TV_SKLAD_PRESENT=99"));
    exec(QStringLiteral("EXECUTE PROCEDURE TOVAR_UPDATE_ALL_SKLAD(1, 101)"));
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", 1), 20);
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_RESERV", 1), 10);
    // Goods 2 are reached through their firm, and the 5 comes from the line added to receipt 21.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", 2), 5);
    // Goods of another period and own firm are left as they were.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", 3), 99);
    exec(QStringLiteral("EXECUTE PROCEDURE UPD_TOVAR_SKLAD(3)"));
    // This procedure takes a goods key, so the period and firm do not matter. Goods 3 have no
    // lines, hence 0.
    EXPECT_DOUBLE_EQ(stock("TV_SKLAD_NUMBER", 3), 0);
}

TEST_F(GoodsDatabaseTest, GoodsLinesKeepTheirVisibleParametersAsText)
{
    // TT_P_FULL is not given. It is expected as "name: value" pairs joined by "; ", without the
    // second pair, whose hidden flag is -1.
    exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_KEY_ID, TT_DOC_TABLE, TT_DOC_ID, TT_P1_NAME, TT_P1, TT_P2_NAME, TT_P2, "
                        "TT_P2_HIDDEN, TT_P3_NAME, TT_P3) VALUES (1, 'ACT', 1, 'Колір', 'синій', 'Код', '7', -1, "
                        "'Розмір', 'XL')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TT_P_FULL FROM DOC_TOVAR WHERE TT_KEY_ID=1")).toString(),
              QStringLiteral("Колір: синій; Розмір: XL"));
    // An empty value drops the whole pair, its name and the separator included, and the text is
    // rebuilt on update.
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_P1='' WHERE TT_KEY_ID=1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TT_P_FULL FROM DOC_TOVAR WHERE TT_KEY_ID=1")).toString(),
              QStringLiteral("Розмір: XL"));
}
