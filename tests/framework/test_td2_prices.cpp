// TD2 over a real database: price types by turnover (procedures GET_FIRM_TOTAL and
// UPD_FIRM_PRICEID against PriceTypeForTotal), the automatic prices of goods, the stock
// of a goods item, the currency rate of a date and the contract rate of a payment.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDate>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture for the tests that need a database. TD2's functions are called as statics here and take
// no session argument, so D1 has to point at td1 for as long as a test body runs. Rows go in
// through exec, and results come back through scalar or a query of the test's own.
class Td2PricesTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base goes first because the next line reads td1.
        SessionTest::SetUp();
        D1 = td1.get();
    }
    void TearDown() override
    {
        // The opener is static state of TD2 and outlives a test. The currency rate test installs
        // lambdas that capture its locals by reference, so one left behind would write to
        // variables that are gone.
        TD2::SetRateEditorOpener({});
        // Cleared before the base tears the session down, so that D1 does not go on pointing at
        // it.
        D1 = nullptr;
        SessionTest::TearDown();
    }

    // Each statement gets a write of its own, so fixture rows are not held in an open transaction
    // when a TD2 function reads them. The text is run as it stands: values put in with arg need
    // their quotes in the SQL.
    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
    }
    // Returns the first column of the first row. An empty result gives an invalid QVariant whose
    // toInt() is 0; as price types run from 1 to 5, a missing firm fails the comparison instead of
    // passing by chance.
    QVariant scalar(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        return q->isEmpty() ? QVariant() : q->field(0).asVariant();
    }
    static core::SettingsList settingsOf(const QList<QPair<const char*, const char*>>& entries)
    {
        core::SettingsList list;
        for (const auto& [name, value] : entries) list.setValue(QString::fromUtf8(name), QString::fromUtf8(value));
        return list;
    }
};

// --- price types by turnover -----------------------------------------------------------------

struct TurnoverCase {
    // Net turnover of a firm. It may be negative when returns exceed sales.
    double total;
    int type;
};
// The four thresholds stay text, as a setting holds them, so that a decimal comma or a value that
// is no number can be tried. They go to the settings for price 2 to price 5 in that order.
struct ThresholdSet {
    const char* s2;
    const char* s3;
    const char* s4;
    const char* s5;
    QList<TurnoverCase> cases;
};

// Reaching a threshold is enough: in the second set 99.99 gives type 1 and 100 gives type 2. In
// the third set "abc", the empty text and "1 000" with its space all read as 0, and "0,5" as 0.5.
// Raised in turn they become 0, 0.01, 0.02 and 0.5, so 0.015 gives type 3 and 0.3 gives type 4.
const ThresholdSet kTd2pThresholdSets[] = {
    // Thresholds 1000, 500, 0, 0: each raised to 0.01 above the one before, so types 3 to
    // 5 start at 1000.01, 1000.02 and 1000.03.
    {"1000", "500", "0", "0",
     {{-20, 1}, {0, 1}, {999.99, 1}, {1000, 2}, {1000.005, 2}, {1000.015, 3}, {1000.025, 4}, {1000.035, 5},
      {250000, 5}}},
    {"100", "200", "300", "400", {{99.99, 1}, {100, 2}, {199.5, 2}, {200, 3}, {350, 4}, {400, 5}}},
    // No number counts as 0; a decimal comma is read.
    {"abc", "", "1 000", "0,5", {{-1, 1}, {0, 2}, {0.015, 3}, {0.3, 4}, {0.5, 5}}},
};

} // namespace

// Needs no database: PriceTypeForTotal works from the settings and the total alone. Each total is
// tried with the switch on, with it off, and with no settings at all.
TEST(Td2PriceTypes, PriceTypeForTotalFollowsTheRaisedThresholdsOnlyWhenSwitchedOn)
{
    for (const ThresholdSet& set : kTd2pThresholdSets) {
        core::SettingsList on;
        on.setValue(QStringLiteral("Фірми: сума для ціни2"), QString::fromUtf8(set.s2));
        on.setValue(QStringLiteral("Фірми: сума для ціни3"), QString::fromUtf8(set.s3));
        on.setValue(QStringLiteral("Фірми: сума для ціни4"), QString::fromUtf8(set.s4));
        on.setValue(QStringLiteral("Фірми: сума для ціни5"), QString::fromUtf8(set.s5));
        // Copied after the thresholds and before the switch is set, so that the two lists differ
        // in the switch alone.
        core::SettingsList off = on;
        on.setValue(QStringLiteral("Фірми: автозміна типу ціни"), QStringLiteral("-1"));
        off.setValue(QStringLiteral("Фірми: автозміна типу ціни"), QStringLiteral("0"));
        for (const TurnoverCase& c : set.cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4: %5").arg(set.s2, set.s3, set.s4, set.s5).arg(c.total).toStdString());
            EXPECT_EQ(TD2::PriceTypeForTotal(on, c.total), c.type);
            EXPECT_EQ(TD2::PriceTypeForTotal(off, c.total), 1);
            // With no settings the switch is missing, and a missing switch gives type 1 just as
            // one set to 0 does.
            EXPECT_EQ(TD2::PriceTypeForTotal(core::SettingsList(), c.total), 1);
        }
    }
}

// Checks two routes to the same answer: the type that the UPDATE stores in F_PRICEID, and the type
// PriceTypeForTotal gives for the total FirmTotal reads. Both must match the table, so a change to
// the rule on one side has to be made on the other as well.
TEST_F(Td2PricesTest, FirmPriceTypesInTheDatabaseMatchThePriceTypeOfTheirTurnover)
{
    // Per firm: a waybill of total + 100, an act of 50 and a customer's return of 150;
    // a deleted waybill, a template and an inactive act of a million that do not count.
    int firm = 0;
    QList<QPair<int, int>> expected;   // firm, type
    for (int s = 0; s < int(std::size(kTd2pThresholdSets)); ++s) {
        const ThresholdSet& set = kTd2pThresholdSets[s];
        core::SettingsList settings;
        settings.setValue(QStringLiteral("Фірми: автозміна типу ціни"), QStringLiteral("-1"));
        settings.setValue(QStringLiteral("Фірми: сума для ціни2"), QString::fromUtf8(set.s2));
        settings.setValue(QStringLiteral("Фірми: сума для ціни3"), QString::fromUtf8(set.s3));
        settings.setValue(QStringLiteral("Фірми: сума для ціни4"), QString::fromUtf8(set.s4));
        settings.setValue(QStringLiteral("Фірми: сума для ціни5"), QString::fromUtf8(set.s5));
        QStringList keys;
        // Firm keys run on across the sets, as the rows of earlier sets stay in the database: the
        // first set takes firms 1 to 9, the second 10 to 15, the third 16 to 20.
        const int firstFirm = firm + 1;
        for (const TurnoverCase& c : set.cases) {
            ++firm;
            keys << QString::number(firm);
            const QString f = QString::number(firm);
            // Ten keys per firm leave room for the two extra waybills: firm 3 uses 30, 31 and 32,
            // and firm 4 starts at 40.
            const QString doc = QString::number(firm * 10);
            exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (%1, 'Фірма %1')").arg(f));
            // The counted documents add up to the wanted total: for 999.99 that is 1099.99 + 50 -
            // 150. The 17 digits carry the double through the text unchanged; the default of six
            // would cut 1100.015 to two decimals and could move the firm to another type.
            exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_F_ID, R_TOTAL, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                                "VALUES (%1, %2, %3, -1, 0, 0)")
                     .arg(doc, f, QString::number(c.total + 100, 'g', 17)));
            exec(QStringLiteral("INSERT INTO ACT (A_KEY_ID, A_F_ID, A_TOTAL, A_ACTIVE, A_IS_DELETED, A_IS_TEMPLATE) "
                                "VALUES (%1, %2, 50, -1, 0, 0)").arg(doc, f));
            exec(QStringLiteral("INSERT INTO VOZVRATC (VC_KEY_ID, VC_F_ID, VC_TOTAL, VC_ACTIVE, VC_IS_DELETED, "
                                "VC_IS_TEMPLATE) VALUES (%1, %2, 150, -1, 0, 0)").arg(doc, f));
            // This row and the next two each break one condition only: deleted, template,
            // inactive. A million is above the highest threshold of each set, so counting one of
            // them would show in the total, even for a firm whose type is 5 anyway.
            exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_F_ID, R_TOTAL, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                                "VALUES (%1 + 1, %2, 1000000, -1, 1, 0)").arg(doc, f));
            exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_F_ID, R_TOTAL, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                                "VALUES (%1 + 2, %2, 1000000, -1, 0, -1)").arg(doc, f));
            exec(QStringLiteral("INSERT INTO ACT (A_KEY_ID, A_F_ID, A_TOTAL, A_ACTIVE, A_IS_DELETED, A_IS_TEMPLATE) "
                                "VALUES (%1 + 1, %2, 1000000, 0, 0, 0)").arg(doc, f));
        }
        // Only the firms named by the keys are recomputed.
        TD2::RecalcFirmPriceTypes(QStringLiteral("F_KEY_ID"), keys.join(u','), settings);
        // The cases are walked in the order they were inserted, so firstFirm + i is the firm of
        // case i.
        for (int i = 0; i < set.cases.size(); ++i) {
            const TurnoverCase& c = set.cases[i];
            const int key = firstFirm + i;
            SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4: %5").arg(set.s2, set.s3, set.s4, set.s5).arg(c.total).toStdString());
            const double total = TD2::FirmTotal(key);
            // Compared with a tolerance because adding 100 and taking it off again can leave a
            // rounding error in a binary fraction.
            EXPECT_NEAR(total, c.total, 1e-9);
            EXPECT_EQ(TD2::PriceTypeForTotal(settings, total), c.type);
            EXPECT_EQ(scalar(QStringLiteral("SELECT F_PRICEID FROM FIRM WHERE F_KEY_ID=%1").arg(key)).toInt(), c.type);
            expected.push_back({key, c.type});
        }
        // The firms of the next sets are not there yet; those of the sets before keep theirs.
        for (const auto& [key, type] : expected)
            EXPECT_EQ(scalar(QStringLiteral("SELECT F_PRICEID FROM FIRM WHERE F_KEY_ID=%1").arg(key)).toInt(), type);
    }
    // Without a column every firm is recomputed (here with the last thresholds).
    exec(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (999, 'Без обороту')"));
    // The missing thresholds count as 0 and are raised, giving 1, 1.01, 1.02 and 2000. The switch
    // for automatic change is not among these settings, yet a firm still gets type 5 below: the
    // recalculation does not look at the switch, unlike PriceTypeForTotal. A caller that wants it
    // respected has to check it first.
    const auto settings = settingsOf({{"Фірми: сума для ціни2", "1"}, {"Фірми: сума для ціни5", "2000"}});
    TD2::RecalcFirmPriceTypes(QString(), QString(), settings);
    // Firm 999 has no documents, so its total of 0 stays below the first threshold of 1.
    EXPECT_EQ(scalar(QStringLiteral("SELECT F_PRICEID FROM FIRM WHERE F_KEY_ID=999")).toInt(), 1);
    // The next largest turnover is 1000.035, which passes 1.02 but not 2000 and so gets type 4.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FIRM WHERE F_PRICEID=5")).toInt(), 1);   // 250000
    EXPECT_EQ(scalar(QStringLiteral("SELECT F_PRICEID FROM FIRM WHERE F_KEY_ID=1")).toInt(), 1);   // -20
    EXPECT_TRUE(messages->texts().isEmpty());
}

// The test adds neither the firm nor a document, so this also covers a key with no FIRM row: the
// result is 0 and not an error.
TEST_F(Td2PricesTest, FirmTotalOfAFirmWithoutDocumentsIsZero)
{
    EXPECT_EQ(TD2::FirmTotal(12345), 0.0);
}

// --- statements --------------------------------------------------------------------------------

TEST(Td2PriceStatements, NumbersAreWrittenWithAPointAndKeysMustBeKeys)
{
    // The settings for price 2 of goods and for thresholds 3 and 5 are left out, so the statements
    // below also show the defaults: a missing percentage becomes factor 1, a missing threshold 0.
    const auto settings = [] {
        core::SettingsList s;
        s.setValue(QStringLiteral("Товари: автоціна3"), QStringLiteral("110"));
        s.setValue(QStringLiteral("Товари: автоціна4"), QStringLiteral("95,5"));
        s.setValue(QStringLiteral("Товари: автоціна5"), QStringLiteral("abc"));
        s.setValue(QStringLiteral("Фірми: сума для ціни2"), QStringLiteral("1000,5"));
        s.setValue(QStringLiteral("Фірми: сума для ціни4"), QStringLiteral("2500"));
        return s;
    }();
    // Each percentage is divided by 100: "110" gives 1.1 and "95,5" gives 0.955, while "abc" falls
    // back to 1. The number needs a point, since a comma would end the expression in SQL. The
    // comparison is exact, down to the spaces at both ends.
    EXPECT_EQ(TD2::TovarPricesSql(QString(), QString(), settings),
              QStringLiteral(" update TOVAR set TV_PRICE2=TV_PRICE1 * 1, TV_PRICE3=TV_PRICE1 * 1.1, "
                             "TV_PRICE4=TV_PRICE1 * 0.955, TV_PRICE5=TV_PRICE1 * 1 "));
    // The double space before "where" is expected: the statement without a condition ends in a
    // space and the condition starts with one.
    EXPECT_EQ(TD2::TovarPricesSql(QStringLiteral("TV_KEY_ID"), QStringLiteral("1,2,3"), settings),
              QStringLiteral(" update TOVAR set TV_PRICE2=TV_PRICE1 * 1, TV_PRICE3=TV_PRICE1 * 1.1, "
                             "TV_PRICE4=TV_PRICE1 * 0.955, TV_PRICE5=TV_PRICE1 * 1  where TV_KEY_ID in (1,2,3) "));
    // The thresholds go to the procedure as they are, 2500 followed by 0. Raising each above the
    // one before is left to the database, as the test over the real tables shows.
    EXPECT_EQ(TD2::FirmPriceTypesSql(QStringLiteral("F_KEY_ID"), QStringLiteral("7"), settings),
              QStringLiteral(" update FIRM set F_PRICEID= (select FPRICEID from UPD_FIRM_PRICEID(F_KEY_ID, 1000.5, 0, "
                             "2500, 0) ) where F_KEY_ID in (7) "));
    // What is not a column name or a key list never reaches the statement.
    EXPECT_THROW(TD2::TovarPricesSql(QStringLiteral("TV_KEY_ID; DELETE"), QStringLiteral("1"), settings), ProgramError);
    // This list would close the bracket early and make the condition true for all goods.
    EXPECT_THROW(TD2::TovarPricesSql(QStringLiteral("TV_KEY_ID"), QStringLiteral("1) OR (1=1"), settings), ProgramError);
    // A column with an empty key list is refused. Only an empty column asks for all rows, so a
    // caller whose selection is empty must not make the call.
    EXPECT_THROW(TD2::FirmPriceTypesSql(QStringLiteral("F_KEY_ID"), QString(), settings), ProgramError);
}

// --- automatic prices --------------------------------------------------------------------------

TEST_F(Td2PricesTest, AutomaticPricesArePercentagesOfPriceOne)
{
    // Prices 2 to 5 start at 7 in all four rows. No expected result is 7, so a price that was not
    // recalculated can be told from one that was.
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PRICE1, TV_PRICE2, TV_PRICE3, TV_PRICE4, TV_PRICE5) "
                        "VALUES (1, 'Фарба', 100, 7, 7, 7, 7)"));
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PRICE1, TV_PRICE2, TV_PRICE3, TV_PRICE4, TV_PRICE5) "
                        "VALUES (2, 'Пензель', 12.5, 7, 7, 7, 7)"));
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PRICE1, TV_PRICE2, TV_PRICE3, TV_PRICE4, TV_PRICE5) "
                        "VALUES (3, 'Валик', 40, 7, 7, 7, 7)"));
    // With price 1 NULL the product is NULL too, so the four old prices are expected to be
    // cleared, not kept.
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_PRICE1, TV_PRICE2, TV_PRICE3, TV_PRICE4, TV_PRICE5) "
                        "VALUES (4, 'Без ціни', NULL, 7, 7, 7, 7)"));
    const auto prices = [&](int key) {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TV_PRICE2, TV_PRICE3, TV_PRICE4, TV_PRICE5 FROM TOVAR WHERE TV_KEY_ID=%1").arg(key));
        q->open();
        QList<QVariant> values;
        for (int i = 0; i < 4; ++i) values << q->field(i).asVariant();
        return values;
    };
    // Element i of the expected list is price i + 2.
    const auto expectPrices = [&](int key, const QList<double>& expected) {
        SCOPED_TRACE(key);
        const QList<QVariant> got = prices(key);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i].toDouble(), expected[i], 1e-9) << "price " << i + 2;
    };

    // Only "автоціна3" set: price 3 is 110 % of price 1, the others equal price 1.
    TD2::RecalcTovarPrices(QStringLiteral("TV_KEY_ID"), QStringLiteral("1,2,4"),
                           settingsOf({{"Товари: автоціна3", "110"}}));
    // Prices 2, 4 and 5 were 7 and are now 100: a recalculation writes all four prices, also those
    // without a percentage of their own.
    expectPrices(1, {100, 110, 100, 100});
    expectPrices(2, {12.5, 13.75, 12.5, 12.5});
    expectPrices(3, {7, 7, 7, 7});   // not among the keys
    for (const QVariant& v : prices(4)) EXPECT_TRUE(v.isNull());

    // Without a column every goods item; a decimal comma is read, no number is 100 %.
    TD2::RecalcTovarPrices(QString(), QString(),
                           settingsOf({{"Товари: автоціна2", "90"}, {"Товари: автоціна3", "abc"},
                                       {"Товари: автоціна4", "95,5"}, {"Товари: автоціна5", "150.25"}}));
    // Worked out again from price 1 and not from the last result: price 3 was 110 and returns to
    // 100 because "abc" is no number.
    expectPrices(1, {90, 100, 95.5, 150.25});
    // Item 3, left out the first time, now follows from its 40: 36, 40, 38.2 and 60.1.
    expectPrices(3, {36, 40, 38.2, 60.1});
    EXPECT_TRUE(messages->texts().isEmpty());

    // A statement the database refuses is reported, rolled back and raised; nothing changes.
    EXPECT_THROW(TD2::RecalcTovarPrices(QStringLiteral("TV_NO_SUCH_COLUMN"), QStringLiteral("1"),
                                        settingsOf({{"Товари: автоціна2", "50"}})),
                 VedError);
    // The column is missing from the table but has the form of a name, so it passes the check that
    // raises ProgramError and fails only in the database. The user is told once, and the caller
    // still gets the exception.
    EXPECT_EQ(messages->texts().size(), 1);
    // The write must be closed after the failure, or later writes of the session would find it
    // still open.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    expectPrices(1, {90, 100, 95.5, 150.25});
}

// --- stock --------------------------------------------------------------------------------------

TEST_F(Td2PricesTest, TovarStockOfAPeriodAndOwnFirm)
{
    // The figures below rely on these rows: own firm 101 belongs to period 1 and own firm 202 to
    // period 2.
    td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    exec(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME) VALUES (5, 'Фарба')"));
    exec(QStringLiteral("INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_ACTIVE, PIN_IS_DELETED, PIN_IS_TEMPLATE) "
                        "VALUES (1, 101, -1, 0, 0)"));
    exec(QStringLiteral("INSERT INTO PRIHODIN (PIN_KEY_ID, PIN_MF_ID, PIN_ACTIVE, PIN_IS_DELETED, PIN_IS_TEMPLATE) "
                        "VALUES (2, 202, -1, 0, 0)"));
    exec(QStringLiteral("INSERT INTO RASHOD (R_KEY_ID, R_MF_ID, R_ACTIVE, R_IS_DELETED, R_IS_TEMPLATE) "
                        "VALUES (3, 101, -1, 0, 0)"));
    // An invoice reserves goods without taking them out of stock; its 2 pieces are the reserved
    // figure below.
    exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_ACTIVE, S_IS_DELETED, S_IS_TEMPLATE, S_IS_OFFER) "
                        "VALUES (4, 101, -1, 0, 0, 0)"));
    // Table, document and number of pieces. The table name is part of the link, as DOC_TOVAR holds
    // the lines of several kinds of document.
    for (const auto& [table, doc, number] : {std::tuple{"PRIHODIN", 1, 10}, std::tuple{"PRIHODIN", 2, 4},
                                             std::tuple{"RASHOD", 3, 3}, std::tuple{"SCHET", 4, 2}})
        exec(QStringLiteral("INSERT INTO DOC_TOVAR (TT_DOC_TABLE, TT_DOC_ID, TT_TOVAR_ID, TT_NUMBER) "
                            "VALUES ('%1', %2, 5, %3)").arg(QString::fromLatin1(table)).arg(doc).arg(number));
    struct Case {
        // 0 means no restriction by that period or own firm.
        int period, myFirm;
        double present, reserved, number;
    };
    // number is received less issued, and present is number less reserved. For period 1 and firm
    // 101 that is 10 - 3 = 7 and 7 - 2 = 5; with no restriction 14 - 3 = 11 and 11 - 2 = 9. Firm
    // 102 has no documents and gets zeros.
    const Case cases[] = {{1, 101, 5, 2, 7}, {0, 0, 9, 2, 11}, {2, 0, 4, 0, 4}, {1, 102, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.period).arg(c.myFirm).toStdString());
        // Starting at -1 shows that all three results are written, also when they are 0.
        double present = -1, reserved = -1, number = -1;
        TD2::TovarStock(5, c.period, c.myFirm, present, reserved, number);
        EXPECT_DOUBLE_EQ(present, c.present);
        EXPECT_DOUBLE_EQ(reserved, c.reserved);
        EXPECT_DOUBLE_EQ(number, c.number);
    }
    // The session has one lookup query that its functions share, so it must be closed again after
    // use.
    EXPECT_FALSE(td1->LookupQuery().isOpen());
}

// --- currency rates --------------------------------------------------------------------------------

TEST_F(Td2PricesTest, CurrencyRateOfADateDirectReverseOrEntered)
{
    // The pair reads "one EUR costs 45 UAH".
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (1, '2025-03-10', 'EUR/UAH', 45)"));
    // A stored rate of 0 cannot be inverted; the reverse lookup below must give 0 and not divide
    // by it.
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (2, '2025-03-10', 'PLN/UAH', 0)"));
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (3, '2025-03-11', 'EUR/UAH', 46)"));
    const QDate date(2025, 3, 10);
    const core::SettingsList settings;
    int editorCalls = 0;
    // Returns false, as when the user cancels, and counts the calls, so the test can tell a rate
    // that was found from one that was asked for.
    TD2::SetRateEditorOpener([&](const QString&, const QString&, const QDate&, const core::SettingsList&) {
        ++editorCalls;
        return false;
    });
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("UAH"), QStringLiteral("UAH"), date, settings), 1.0);
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), date, settings), 45.0);
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("UAH"), QStringLiteral("EUR"), date, settings), 1.0 / 45);
    // The PLN row exists, so its 0 counts as an answer and the editor is not opened.
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("UAH"), QStringLiteral("PLN"), date, settings), 0.0);
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), QDate(2025, 3, 11), settings), 46.0);
    EXPECT_EQ(editorCalls, 0);

    // No rate for the pair on that date: the editor asks for it; cancelled gives 0.
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("USD"), QStringLiteral("UAH"), date, settings), 0.0);
    EXPECT_EQ(editorCalls, 1);
    // Entered and saved, it is read back.
    QStringList asked;
    // Returning true says a rate was saved, and GetCurrencyRate then looks in the table again. The
    // opener itself has to store the row under the pair and date it was given.
    TD2::SetRateEditorOpener([&](const QString& c1, const QString& c2, const QDate& d, const core::SettingsList&) {
        asked << c1 + u'/' + c2 + u' ' + d.toString(Qt::ISODate);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (9, :D, :C, 41.5)"),
                           {QStringLiteral("D"), QStringLiteral("C")}, {d, c1 + u'/' + c2}, true);
        return true;
    });
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("USD"), QStringLiteral("UAH"), date, settings), 41.5);
    // One entry in the list means the editor was asked once, with the currencies in the caller's
    // order.
    EXPECT_EQ(asked, QStringList{QStringLiteral("USD/UAH 2025-03-10")});
    // Without an editor a missing rate is 0.
    TD2::SetRateEditorOpener({});
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("GBP"), QStringLiteral("UAH"), date, settings), 0.0);
    EXPECT_FALSE(td1->LookupQuery().isOpen());
}

// The settings name up to four methods, tried in order until one gives a rate: 0 is the invoice
// valid on the date, 1 the newest invoice, 2 the contract's own rate, 3 the current rate. A rate
// from 0, 1 or 2 must not lie below the current rate less the permitted delta.
TEST_F(Td2PricesTest, ContractRateForAPaymentTriesTheMethodsInTheirOrder)
{
    td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    exec(QStringLiteral("UPDATE MY_FIRM SET M_TOVAR_CURRENCY='USD' WHERE M_KEY_ID=101"));
    // Account 501 in UAH is paid at the USD/UAH rate; account 503 shares the goods currency USD,
    // so its rate is 1 without a KURS row.
    exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_CURRENCY) VALUES (501, 101, 'UAH')"));
    exec(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_CURRENCY) VALUES (503, 101, 'USD')"));
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (1, '2025-03-10', 'USD/UAH', 41.5)"));
    exec(QStringLiteral("INSERT INTO KURS (K_KEY_ID, K_DDATE, K_CURRENCY, K_KURS) VALUES (2, '2025-03-12', 'USD/UAH', 44)"));
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_NUMBER, D_DDATE, D_KURS) VALUES (900, 101, 'Д-7', '2025-01-15', 40)"));
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_MF_ID, D_NUMBER, D_DDATE, D_KURS) VALUES (901, 101, 'Д-8', '2025-01-16', 39)"));
    // Invoices of contract 900: valid on 10.03, expired, later, deleted; one of contract 901.
    struct Invoice {
        int key;
        int contract;
        const char* number;
        const char* date;
        const char* expires;
        double rate;
        int deleted;
    };
    // Each row but the first fails a condition. Р-2 ended on 08.03, so method 0 passes it over
    // while method 1 may take it. Р-4 and Р-9 are newer than Р-2 and have higher rates, so method
    // 1 would pick one of them if it ignored the deleted mark or the contract.
    const Invoice invoices[] = {
        {1, 900, "Р-1", "2025-03-01", "2025-03-31", 41, 0}, {2, 900, "Р-2", "2025-03-05", "2025-03-08", 42, 0},
        {3, 900, "Р-3", "2025-03-20", "2025-04-30", 43, 0}, {4, 900, "Р-4", "2025-03-09", "2025-03-31", 44, -1},
        {5, 901, "Р-9", "2025-03-09", "2025-03-31", 45, 0},
    };
    for (const Invoice& i : invoices) {
        // Each arg call fills the lowest markers left, so the calls must follow the order of the
        // columns.
        exec(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_MF_ID, S_NUMBER, S_DDATE, S_DATE_EX, S_KURS, S_IS_DELETED, "
                            "S_IS_TEMPLATE) VALUES (%1, 101, '%2', '%3', '%4', %5, %6, 0)")
                 .arg(i.key)
                 .arg(QString::fromUtf8(i.number), QString::fromLatin1(i.date), QString::fromLatin1(i.expires))
                 .arg(i.rate)
                 .arg(i.deleted));
        // This link alone ties an invoice to its contract; the SCHET row does not name one.
        exec(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                            "VALUES ('DOG', %1, 'SCHET', %2)").arg(i.contract).arg(i.key));
    }

    struct Case {
        const char* name;
        QList<QPair<const char*, const char*>> settings;
        int account;
        QDate date;
        double rate;
        const char* description;
    };
    const QDate d10(2025, 3, 10), d12(2025, 3, 12);
    // On 10.03 the current rate is 41.5, so a delta of 1 gives a threshold of 40.5: Р-1 at 41
    // passes and the contract's 40 does not. A delta of 3,5 lowers it to 38 and the contract's
    // rate is taken. Without a delta on 12.03 the threshold is 44 itself, which Р-2 at 42 misses.
    const Case cases[] = {
        {"the invoice valid on the date", {{"Виписка: дог допустима дельта курсу", "1"}, {"Виписка: дог метод визначення курсу1", "0"},
          {"Виписка: дог метод визначення курсу2", "1"}, {"Виписка: дог метод визначення курсу3", "2"},
          {"Виписка: дог метод визначення курсу4", "3"}},
         501, d10, 41, "Курс з рах.Р-1 від 01.03.2025"},
        {"the newest invoice not below the threshold", {{"Виписка: дог допустима дельта курсу", "1"},
          {"Виписка: дог метод визначення курсу1", "1"}, {"Виписка: дог метод визначення курсу2", "3"}},
         501, d10, 42, "Курс з рах.Р-2 від 05.03.2025"},
        {"no invoice above the threshold: the current rate", {{"Виписка: дог метод визначення курсу1", "1"},
          {"Виписка: дог метод визначення курсу2", "3"}},
         501, d12, 44, "Курс поточний на дату 12.03.2025"},
        {"the contract's rate below the threshold, then the invoice", {{"Виписка: дог допустима дельта курсу", "1"},
          {"Виписка: дог метод визначення курсу1", "2"}, {"Виписка: дог метод визначення курсу2", "0"}},
         501, d10, 41, "Курс з рах.Р-1 від 01.03.2025"},
        {"the contract's own rate", {{"Виписка: дог допустима дельта курсу", "3,5"}, {"Виписка: дог метод визначення курсу1", "2"}},
         501, d10, 40, "Курс з дог.Д-7 від 15.01.2025"},
        {"no method known: the current rate, the text as it was", {{"Виписка: дог метод визначення курсу1", "9"},
          {"Виписка: дог метод визначення курсу2", "x"}, {"Виписка: дог метод визначення курсу3", ""}},
         501, d10, 41.5, "як було"},
        {"nothing found: the current rate with the last method's text", {{"Виписка: дог метод визначення курсу1", "1"},
          {"Виписка: дог метод визначення курсу2", "0"}},
         501, QDate(2025, 2, 1), 0, "Курс з рах. від "},
        {"one currency: rate 1", {{"Виписка: дог метод визначення курсу1", "3"}}, 503, d10, 1,
         "Курс поточний на дату 10.03.2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::SettingsList settings;
        for (const auto& [name, value] : c.settings) settings.setValue(QString::fromUtf8(name), QString::fromUtf8(value));
        double rate = -1;
        // Both results start with marks of their own. The text must survive when no method is
        // known, while the rate is replaced even then.
        QString description = QStringLiteral("як було");
        TD2::ContractRateForPayment(900, 101, c.account, c.date, rate, description, settings);
        EXPECT_DOUBLE_EQ(rate, c.rate);
        EXPECT_EQ(description, QString::fromUtf8(c.description));
    }
    EXPECT_FALSE(td1->LookupQuery().isOpen());
    EXPECT_TRUE(messages->texts().isEmpty());
}

// Tries one method at a time. A rate of 0 means nothing fitted, which is what lets
// ContractRateForPayment go on to the next method, and the text is by then already overwritten.
TEST_F(Td2PricesTest, ContractRateByMethodWritesItsTextAlsoWhenItFindsNothing)
{
    // The time shows in the text because it is not midnight; a contract dated without a time gives
    // the date alone.
    exec(QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_KURS) VALUES (900, 'Д-7', '2025-01-15 10:30:00', 40)"));
    const QDate date(2025, 3, 10);
    struct Case {
        const char* method;
        double threshold;
        double rate;
        const char* description;
    };
    // The contract's 40 passes a threshold of 39.5 but not 40.5, where number and date stay blank
    // in the text. Method 3 hands back the current rate passed in, so no KURS row is needed. The
    // unknown method 4 gives 0 and leaves the text alone.
    const Case cases[] = {
        {"2", 39.5, 40, "Курс з дог.Д-7 від 15.01.2025 10:30:00"},
        {"2", 40.5, 0, "Курс з дог. від "},
        {"0", 0, 0, "Курс з рах. від "},
        {"1", 0, 0, "Курс з рах. від "},
        {"3", 10, 41.5, "Курс поточний на дату 10.03.2025"},
        {"4", 10, 0, "попередній"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.threshold));
        QString description = QStringLiteral("попередній");
        EXPECT_DOUBLE_EQ(TD2::ContractRateByMethod(QString::fromLatin1(c.method), 900, date, c.threshold, 41.5, description),
                         c.rate);
        EXPECT_EQ(description, QString::fromUtf8(c.description));
    }
}
