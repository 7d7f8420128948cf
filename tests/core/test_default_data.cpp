// The directories' supplied rows: the constant tables, their fillers on a real
// database, refills that keep the users' rows, and supplied type entries found by
// their codes in every period.
#include "core/data/DefaultData.h"
#include "core/session/TD1.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

using testsupport::SessionTest;

namespace {

// Categories that are filled once for each period, with the period's key in TP_PERIOD_ID. Together
// with the global ones and the per-user ReportType they make up the 32 categories used here.
const char* const ddPeriodCategories[] = {
    "FormaType", "FormaState", "OfferType", "OfferState", "DogType", "DogState", "PDraftType", "PDraftState",
    "PDraftPrinted", "PDraftExported", "StandType", "StandState", "CadStandType", "CadStandState", "CadIslandType",
    "CadIslandState", "SchetType", "SchetState", "RashodType", "RashodState", "ProektType", "ProektState",
    "ProektCancel", "ProektPriority", "EventType"};
// Filled once, under period 0. TaskId has no supplied rows, so its filler must succeed with
// nothing to write.
const char* const ddGlobalCategories[] = {"FirmType", "FirmHistoryName", "TaskType", "TaskId", "ZakazReduce",
                                          "ActionType"};

// --- the constant tables ------------------------------------------------------------

TEST(DefaultData, TablesHoldTheirRowCounts)
{
    EXPECT_EQ(core::defaultTaxes().size(), 7u);
    EXPECT_EQ(core::defaultTovarKinds().size(), 7u);
    EXPECT_EQ(core::defaultTypes().size(), 120u);
    EXPECT_EQ(core::defaultAccounts().size(), 411u);
    // The leading 0 lets the group number 1 to 5 serve as the index. The counts add up to 209, the
    // number of DOC_KIND rows expected after a full fill.
    const int perGroup[] = {0, 54, 11, 19, 15, 110};
    for (int g = 1; g <= 5; ++g) EXPECT_EQ(core::defaultDocKindsOf(g).size(), perGroup[g]) << "group " << g;
    // An unknown group or a category without rows gives an empty list and not an error.
    EXPECT_TRUE(core::defaultDocKindsOf(6).isEmpty());
    EXPECT_TRUE(core::defaultTypesOf(QStringLiteral("TaskId")).isEmpty());
}

TEST(DefaultData, TypeCodesAreNegativeAndUniqueWithinTheirCategory)
{
    // Codes are gathered per category because different categories may share one: CadStandType and
    // CadStandState both have -2601.
    QHash<QString, QSet<int>> codes;
    for (const core::DefaultTypeRow& r : core::defaultTypes()) {
        const QString cat = QString::fromUtf8(r.category);
        // The negative code is what tells a supplied entry from a user's own, whose code is
        // positive. The refills depend on it.
        EXPECT_LT(r.value, 0) << r.sname;
        EXPECT_FALSE(codes[cat].contains(r.value)) << r.category << " " << r.value;
        codes[cat].insert(r.value);
        // The "all" entry sorts first through its five leading blanks and is the only -1.
        EXPECT_EQ(r.value == -1, QString::fromUtf8(r.sname) == QStringLiteral("     Всі")) << r.sname;
    }
    // 25 period categories, 6 global ones and ReportType make 32; one without rows leaves 31.
    EXPECT_EQ(codes.size(), 31);  // "TaskId" has none
    EXPECT_EQ(QString::fromUtf8(core::defaultTypesOf(QStringLiteral("ActionType")).at(5).sname),
              QStringLiteral("9: Архів->Відправлені "));
}

TEST(DefaultData, ChartOfAccountsHasItsShapeAndParents)
{
    const QList<core::AccountEntry> rows = core::defaultAccountEntries();
    ASSERT_EQ(rows.size(), 411);
    // Holds the accounts passed so far. A parent missing here comes later in the table or not at
    // all, and a child would then be written before its parent.
    QHash<int, QString> codeOfKey;
    QHash<int, int> byLength;
    for (int n = 0; n < rows.size(); ++n) {
        const core::AccountEntry& e = rows[n];
        // Keys follow from the position: row 0 has -3001 and row 13 has -3014. Inserting a row in
        // the middle would shift the keys of all rows after it, including those that users'
        // accounts name as parent.
        EXPECT_EQ(e.key, -3001 - n);
        // The code is the part before the first " - "; the rest must equal the long name, so the
        // short name is fully determined by the two.
        const QString code = e.sname.section(QStringLiteral(" - "), 0, 0);
        EXPECT_EQ(e.sname, code + QStringLiteral(" - ") + e.lname);
        if (e.parentKey != 0) {
            ASSERT_TRUE(codeOfKey.contains(e.parentKey)) << "parent after child: " << e.sname.toStdString();
            const QString parent = codeOfKey.value(e.parentKey);
            // The general rule drops the last character, so "1091" belongs under "109". "36Р" is
            // the exception: the rule would give "36", but it hangs directly under "3".
            if (code == QStringLiteral("36Р")) EXPECT_EQ(parent, QStringLiteral("3"));
            else EXPECT_EQ(parent, code.left(code.size() - 1)) << e.sname.toStdString();
        } else {
            // Accounts without a parent are the one-character classes and "00", which is a root in
            // spite of its two characters.
            EXPECT_TRUE(code.size() == 1 || code == QStringLiteral("00")) << e.sname.toStdString();
        }
        codeOfKey.insert(e.key, code);
        // Counts by level and not by plain length: "36Р" goes to bucket 0 and "00" joins the roots
        // in bucket 1. The buckets then add up to 10 + 78 + 270 + 1 + 52 = 411.
        ++byLength[code == QStringLiteral("36Р") ? 0 : code == QStringLiteral("00") ? 1 : code.size()];
    }
    EXPECT_EQ(byLength.value(1), 10);
    EXPECT_EQ(byLength.value(2), 78);
    EXPECT_EQ(byLength.value(3), 270);
    EXPECT_EQ(byLength.value(0), 1);
    EXPECT_EQ(byLength.value(4), 52);
    EXPECT_EQ(rows[13].sname, QStringLiteral("1091 - Інші основні засоби"));
    // Row 13 points to row 12, whose key is -3001 - 12 = -3013, and row 12 points to row 2 with
    // -3003. That gives three levels.
    EXPECT_EQ(rows[13].parentKey, -3013);
    EXPECT_EQ(rows[12].parentKey, -3003);
}

TEST(DefaultData, DocKindKeysAndCodes)
{
    // One set for all five groups, as the kinds share one table and its key must be unique across
    // groups.
    QSet<int> keys;
    for (int g = 1; g <= 5; ++g)
        for (const core::DocKindEntry& e : core::defaultDocKindsOf(g)) {
            EXPECT_LT(e.key, 0);
            EXPECT_FALSE(keys.contains(e.key)) << e.key;
            keys.insert(e.key);
        }
    const auto contracts = core::defaultDocKindsOf(1);
    // Keys start from the group number times 100: group 1 runs from -101 to -154 for its 54 rows.
    // The code of the last one is its number as text.
    EXPECT_EQ(contracts.first().key, -101);
    EXPECT_EQ(contracts.last().key, -154);
    EXPECT_EQ(contracts.last().code, QStringLiteral("54"));
    // The trailing blank belongs to the supplied text and must not be trimmed, here or on the way
    // to the database.
    EXPECT_EQ(contracts.last().sname, QStringLiteral("концесійний "));
    EXPECT_EQ(contracts.last().lname, contracts.last().sname);
    const auto reasons = core::defaultDocKindsOf(4);
    // Group 4 starts at -400 and not at -401, and this first entry has an empty code. With 15 rows
    // it ends at -414.
    EXPECT_EQ(reasons.first().key, -400);
    EXPECT_EQ(reasons.first().code, QString());
    EXPECT_EQ(reasons.first().sname, QStringLiteral(" Видається покупцю"));
    const auto articles = core::defaultDocKindsOf(5);
    EXPECT_EQ(articles.first().key, -501);
    // 110 rows from -501 on run past -600 to -610. A sixth group numbered in the same way would
    // collide with these keys.
    EXPECT_EQ(articles.last().key, -610);
    EXPECT_EQ(articles.last().code, QStringLiteral("197.17"));

    const struct {
        const char* article;
        const char* name;
    } names[] = {
        {"197.1.2.а", "Розділ 5 стаття 197 пункт 1 підпункт 2.а"},
        {"197.2", "Розділ 5 стаття 197 пункт 2"},
        {"197.16.2.4", "Розділ 5 стаття 197 пункт 16 підпункт 2.4"},
        {"197.1.10.т", "Розділ 5 стаття 197 пункт 1 підпункт 10.т"},
    };
    for (const auto& n : names)
        EXPECT_EQ(core::vatArticleLongName(QString::fromUtf8(n.article)), QString::fromUtf8(n.name)) << n.article;
}

// --- the fillers on a database -------------------------------------------------------------

class DefaultDataTest : public SessionTest {
protected:
    // The statement has to name its result N, since that is the column read back.
    int count(const QString& sql)
    {
        return td1->SelectValue(sql, {}, {}, QStringLiteral("N"), QMetaType::Int).toInt();
    }
    // The owner is a column name, TP_PERIOD_ID or TP_USER_ID, which cannot be passed as a query
    // parameter, so the text is put together here. It counts supplied and users' entries alike.
    int typesOf(const QString& category, const QString& owner, int key)
    {
        return count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY='") + category +
                     QStringLiteral("' AND ") + owner + QStringLiteral("=") + QString::number(key));
    }
    // Reads one field of an entry as text whatever its type, so numbers are compared as strings: a
    // parent key is expected as "-3013".
    QVariant typeField(int key, const char* field)
    {
        return td1->SelectValue(QStringLiteral("SELECT * FROM TYPES WHERE TP_KEY_ID=:K"), {QStringLiteral("K")}, {key},
                                QString::fromLatin1(field), QMetaType::QString);
    }
    // A user's own entry: no key, no code.
    void addUserType(const QString& category, const QString& owner, int ownerKey, const QString& name)
    {
        // Key and code are left to the database. The refill test then finds a positive
        // TP_VALUE_INTEGER, which is what keeps this entry out of a refill's delete.
        td1->InsertRecord(QStringLiteral("TYPES"), {QStringLiteral("TP_CATEGORY"), owner, QStringLiteral("TP_SNAME")},
                          {category, ownerKey, name}, true);
    }
    // A failed ASSERT in a helper ends the helper and not the calling test, which goes on with the
    // period partly filled but is still marked as failed.
    void fillPeriod(int period)
    {
        for (const char* c : ddPeriodCategories)
            ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(c), period)) << c;
    }
};

TEST_F(DefaultDataTest, FillersWriteEveryDirectoryOfANewDatabaseAndPeriod)
{
    ASSERT_TRUE(td1->FillDefaultTaxes());
    ASSERT_TRUE(td1->FillDefaultTovarKinds());
    // Group 5 goes first to show that the groups do not depend on the order in which they are
    // filled.
    for (int g : {5, 1, 2, 3, 4}) ASSERT_TRUE(td1->FillDefaultDocKinds(g));
    ASSERT_TRUE(td1->FillDefaultCadZones());
    ASSERT_TRUE(td1->FillDefaultCadConfig());
    ASSERT_TRUE(td1->FillDefaultAccounts());
    for (const char* c : ddGlobalCategories) ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(c), 0));
    fillPeriod(1);
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 1));
    // The fillers report errors through messages, so an empty list confirms that none of them did.
    // The texts are printed if it is not.
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TOVAR_KIND")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_KIND")), 209);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM CAD_ZONE WHERE CZ_LAYOUT_ID=-1")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM CAD_CONFIG WHERE CC_KEY_ID=-1 AND CC_LAYOUT_ID=-1")), 1);
    // For accounts the key and the code are the same number, which lets the parent keys of the
    // constant table be written unchanged.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY='AccountCard' AND TP_PERIOD_ID=0 "
                                   "AND TP_KEY_ID=TP_VALUE_INTEGER")),
              411);
    // With one period and one user filled, each supplied type row is present exactly once, so the
    // total equals the size of the constant table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY<>'AccountCard'")), 120);
    for (const char* c : ddPeriodCategories)
        EXPECT_EQ(typesOf(QString::fromLatin1(c), QStringLiteral("TP_PERIOD_ID"), 1),
                  core::defaultTypesOf(QString::fromLatin1(c)).size())
            << c;
    EXPECT_EQ(typesOf(QStringLiteral("ReportType"), QStringLiteral("TP_USER_ID"), 1), 4);
    // Entries owned by a user carry no period at all. Null is used here and not 0, which marks the
    // global categories.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY='ReportType' AND TP_PERIOD_ID IS NULL")), 4);

    // Texts arrive byte for byte; the rate written as text is a number.
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT TX_NOTES FROM TAX WHERE TX_CODE_RATE_ID='+'"), {}, {},
                               QStringLiteral("TX_NOTES"), QMetaType::QString),
              QStringLiteral("По ставці ПДВ (\"+\" - це наявність ставки)"));
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT TX_VALUE FROM TAX WHERE TX_CODE_RATE_ID='+6'"), {}, {},
                               QStringLiteral("TX_VALUE"), QMetaType::Double),
              20.0);
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT TP_SNAME FROM TYPES WHERE TP_CATEGORY='ActionType' AND "
                                              "TP_VALUE_INTEGER=-506"),
                               {}, {}, QStringLiteral("TP_SNAME"), QMetaType::QString),
              QStringLiteral("9: Архів->Відправлені "));
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT DK_LNAME FROM DOC_KIND WHERE DK_KEY_ID=-502"), {}, {},
                               QStringLiteral("DK_LNAME"), QMetaType::QString),
              QStringLiteral("Розділ 5 стаття 197 пункт 1 підпункт 2.а"));
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT DK_CODE FROM DOC_KIND WHERE DK_KEY_ID=-400"), {}, {},
                               QStringLiteral("DK_CODE"), QMetaType::QString),
              QString());

    // The chart of accounts: keys, parents, names, and the children the database counts.
    EXPECT_EQ(typeField(-3014, "TP_SNAME"), QStringLiteral("1091 - Інші основні засоби"));
    EXPECT_EQ(typeField(-3014, "TP_LNAME"), QStringLiteral("Інші основні засоби"));
    EXPECT_EQ(typeField(-3014, "TP_PARENT_ID"), QStringLiteral("-3013"));
    EXPECT_EQ(typeField(-3013, "TP_PARENT_ID"), QStringLiteral("-3003"));
    // The child count is not part of the supplied rows; it must follow from the parent keys as the
    // accounts are inserted.
    EXPECT_EQ(typeField(-3013, "TP_CHILD_COUNT"), QStringLiteral("2"));
    EXPECT_EQ(typeField(-3001, "TP_PARENT_ID"), QStringLiteral("0"));
}

TEST_F(DefaultDataTest, RefillingTypesReplacesOnlyTheSuppliedEntriesOfThatOwner)
{
    fillPeriod(1);
    // Period 2 is there for comparison: a refill of period 1 that forgot the period in its delete
    // would show up in its counts.
    fillPeriod(2);
    addUserType(QStringLiteral("DogType"), QStringLiteral("TP_PERIOD_ID"), 1, QStringLiteral("Оренда"));
    // A supplied entry renamed by the user is still supplied: the refill restores it.
    td1->ExecSqlParams(QStringLiteral("UPDATE TYPES SET TP_SNAME='Головний' WHERE TP_CATEGORY='DogType' AND "
                                      "TP_PERIOD_ID=1 AND TP_VALUE_INTEGER=-1501"),
                       {}, {}, true);
    // Taken after the user's entry was added. A refill deletes and writes the same number of rows,
    // so the total must come back to this value.
    const int before = count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES"));

    ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("DogType"), 1));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES")), before);
    // Two supplied entries and the user's "Оренда". Period 2 has the two supplied ones alone.
    EXPECT_EQ(typesOf(QStringLiteral("DogType"), QStringLiteral("TP_PERIOD_ID"), 1), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_SNAME='Оренда' AND TP_VALUE_INTEGER>0")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_SNAME='Головний'")), 0);
    EXPECT_EQ(typesOf(QStringLiteral("DogType"), QStringLiteral("TP_PERIOD_ID"), 2), 2);
    EXPECT_EQ(typesOf(QStringLiteral("DogState"), QStringLiteral("TP_PERIOD_ID"), 1), 4);

    // Per user the same: another user's entries and the user's own stay.
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 1));
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 2));
    addUserType(QStringLiteral("ReportType"), QStringLiteral("TP_USER_ID"), 2, QStringLiteral("Мої звіти"));
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 2));
    // Four supplied reports and the user's own one make 5, while user 1 still has 4.
    EXPECT_EQ(typesOf(QStringLiteral("ReportType"), QStringLiteral("TP_USER_ID"), 2), 5);
    EXPECT_EQ(typesOf(QStringLiteral("ReportType"), QStringLiteral("TP_USER_ID"), 1), 4);

    // The chart of accounts keeps the accounts users add under it.
    ASSERT_TRUE(td1->FillDefaultAccounts());
    // Hangs a user's account under the supplied account -3148. As a refill writes the same keys
    // again, the parent key of this row still finds its parent afterwards.
    td1->InsertRecord(QStringLiteral("TYPES"),
                      {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_SNAME"),
                       QStringLiteral("TP_PARENT_ID")},
                      {QStringLiteral("AccountCard"), 0, QStringLiteral("3611 - Покупці Київ"), -3148}, true);
    ASSERT_TRUE(td1->FillDefaultAccounts());
    // 411 supplied accounts and the added one. A refill that deleted the whole category would
    // leave 411.
    EXPECT_EQ(typesOf(QStringLiteral("AccountCard"), QStringLiteral("TP_PERIOD_ID"), 0), 412);
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DefaultDataTest, DocKindsRefillOnlyTheGroupsNegativeKeysWhileTaxesAndGoodsKindsAreReplacedWhole)
{
    for (int g : {4, 5}) ASSERT_TRUE(td1->FillDefaultDocKinds(g));
    // A user's kind in group 5 with a positive key. Sharing the group is the point: the delete
    // must go by the sign of the key as well.
    td1->InsertRecord(QStringLiteral("DOC_KIND"),
                      {QStringLiteral("DK_KEY_ID"), QStringLiteral("DK_GRP"), QStringLiteral("DK_SNAME")},
                      {7, 5, QStringLiteral("197.99")}, true);
    // Removes one supplied row from each of the two groups, so that refilling group 5 shows which
    // of them comes back.
    td1->ExecSqlParams(QStringLiteral("DELETE FROM DOC_KIND WHERE DK_KEY_ID IN (-501, -414)"), {}, {}, true);
    ASSERT_TRUE(td1->FillDefaultDocKinds(5));
    // -501 is restored, giving 110 supplied rows plus the user's one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_KIND WHERE DK_GRP=5")), 111);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_KIND WHERE DK_KEY_ID=7")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM DOC_KIND WHERE DK_GRP=4")), 14);  // -414 not restored

    ASSERT_TRUE(td1->FillDefaultTaxes());
    ASSERT_TRUE(td1->FillDefaultTovarKinds());
    // These two tables have no mark that protects a user's row. A refill empties them first, so
    // the added rate and kind are gone afterwards and 7 rows remain in each.
    td1->InsertRecord(QStringLiteral("TAX"), {QStringLiteral("TX_SNAME"), QStringLiteral("TX_VALUE")},
                      {QStringLiteral("Моя ставка"), 7}, true);
    td1->InsertRecord(QStringLiteral("TOVAR_KIND"), {QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME")},
                      {QStringLiteral("mine"), QStringLiteral("Мій вид")}, true);
    ASSERT_TRUE(td1->FillDefaultTaxes());
    ASSERT_TRUE(td1->FillDefaultTovarKinds());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TOVAR_KIND")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TOVAR_KIND WHERE TK_CODE_ID='mine'")), 0);
}

TEST_F(DefaultDataTest, AFailedFillIsRolledBackReportedAndKeepsThePreviousRows)
{
    // The CAD rows are inserted without a delete: a second time fails on their keys.
    ASSERT_TRUE(td1->FillDefaultCadZones());
    // The three rows of the first fill hold the same keys, so the insert fails. The count of 3
    // shows that the rollback left them as they were.
    EXPECT_FALSE(td1->FillDefaultCadZones());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM CAD_ZONE")), 3);
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних.")));
    // The failed fill must end its transaction itself. Left open, it would take in the statements
    // that follow.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    messages->clear();

    // A fill that fails after its delete leaves the user's rows in place.
    td1->InsertRecord(QStringLiteral("TAX"), {QStringLiteral("TX_SNAME"), QStringLiteral("TX_VALUE")},
                      {QStringLiteral("Моя ставка"), 7}, true);
    td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION DD_TEST_REFUSED 'refused'"), {}, {}, true);
    // The exception must exist before the trigger that raises it. The trigger refuses the single
    // row with code '+6', so the fill fails at an insert, when its delete has already been carried
    // out.
    td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER DD_TEST_TAX FOR TAX ACTIVE BEFORE INSERT POSITION 99 AS "
                                      "BEGIN IF (NEW.TX_CODE_RATE_ID = '+6') THEN EXCEPTION DD_TEST_REFUSED; END"),
                       {}, {}, true);
    EXPECT_FALSE(td1->FillDefaultTaxes());
    EXPECT_EQ(messages->messages().size(), 1);
    // Exactly one row: the delete was undone and none of the supplied rates written before the
    // refusal stayed behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX WHERE TX_SNAME='Моя ставка'")), 1);
}

TEST_F(DefaultDataTest, SuppliedEntriesKeepUniqueKeysAndAreFoundByCodeInEveryPeriod)
{
    for (const char* c : ddGlobalCategories) ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(c), 0));
    fillPeriod(1);
    fillPeriod(2);
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 1));
    ASSERT_TRUE(td1->FillDefaultTypesOfUser(QStringLiteral("ReportType"), 2));
    ASSERT_TRUE(td1->FillDefaultAccounts());
    // Filling two periods and two users writes the same codes twice. Equal totals for all keys and
    // distinct keys prove that the second fill took new keys and did not reuse the codes.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY<>'AccountCard'")),
              count(QStringLiteral("SELECT COUNT(DISTINCT TP_KEY_ID) AS N FROM TYPES WHERE TP_CATEGORY<>'AccountCard'")));

    // The first period filled holds the code as key; the next has keys of its own.
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 1), -1201);
    // Key -1201 is already held by period 1, so period 2 gets a positive key from the database.
    // The code stays in TP_VALUE_INTEGER, which is how the entry is found.
    const int second = td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 2);
    EXPECT_GT(second, 0);
    EXPECT_EQ(typeField(second, "TP_SNAME"), QStringLiteral("Нова"));
    EXPECT_EQ(typeField(second, "TP_PERIOD_ID"), QStringLiteral("2"));
    EXPECT_EQ(typeField(second, "TP_CATEGORY"), QStringLiteral("FormaState"));
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 3), 0);  // a period not yet filled
    // A code that its category does not have gives 0, the same answer as for an unfilled period,
    // so callers must treat 0 as not found.
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1299, 1), 0);

    // Two categories with one code in one period: each finds its own entry.
    const int standType = td1->TypeKeyByCode(QStringLiteral("CadStandType"), -2601, 1);
    const int standState = td1->TypeKeyByCode(QStringLiteral("CadStandState"), -2601, 1);
    // Only one of the two can have -2601 as its key. The look-up therefore has to compare the
    // category too, or both calls would end at the same entry.
    EXPECT_NE(standType, standState);
    EXPECT_EQ(typeField(standType, "TP_SNAME"), QStringLiteral("Основний"));
    EXPECT_EQ(typeField(standState, "TP_SNAME"), QStringLiteral("Новий"));

    // Global categories are filled once, so their codes are their keys.
    for (const core::DefaultTypeRow& r : core::defaultTypesOf(QStringLiteral("FirmType")))
        EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FirmType"), r.value, 0), r.value);
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("AccountCard"), -3014, 0), -3014);

    // A refill gives the first period its code keys back; the second keeps finding its own.
    ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QStringLiteral("FormaState"), 1));
    // The refill first deletes the period's supplied rows, which frees key -1201, and then takes
    // it again.
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 1), -1201);
    // Period 2 keeps the key it had before, so references to its entries stay valid through a
    // refill of another period.
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 2), second);
    // Once the first period's entries are gone, the code no longer names any entry of
    // another period: the look-up still finds period 2's own.
    td1->ExecSqlParams(QStringLiteral("DELETE FROM TYPES WHERE TP_PERIOD_ID=1"), {}, {}, true);
    // Makes sure that no row has the code as its key any more, so the next look-up can succeed
    // only through period and code.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_KEY_ID=-1201")), 0);
    EXPECT_EQ(td1->TypeKeyByCode(QStringLiteral("FormaState"), -1201, 2), second);
    EXPECT_TRUE(messages->messages().isEmpty()) << messages->texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
