// Copying a period's set-up: equal counts table by table, every link between copied rows
// pointing to the copy, template documents with their lines, and a failure half way that
// leaves nothing of the copy.
#include "PeriodCopyFixture.h"

#include "core/session/PeriodCopy.h"
#include "core/session/TD1.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// Holds what the tests share: a session with a filled period to copy from, and helpers that look
// rows up by SQL. The keys of the copies are not known beforehand, so the tests find a copy by its
// name, its owner or its period and compare links with the key found.
class PeriodCopyTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        testsupport::AddPeriodWithSetup(*td1);
    }
    // Gives the first column of the first row, with params bound in order as P1, P2 and so on. No
    // row and an SQL NULL both come back as an invalid QVariant, so a test that expects NULL must
    // show in another way that the row exists.
    QVariant value(const QString& sql, const QVariantList& params = {})
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        for (int i = 0; i < params.size(); ++i) q->setParam(QStringLiteral("P%1").arg(i + 1), params.at(i));
        q->open();
        const QVariant v = q->isEmpty() || q->field(0).isNull() ? QVariant() : q->field(0).asVariant();
        q->close();
        return v;
    }
    // A missing row or a NULL reads as 0, so a key found this way should be checked to be above 0
    // before links are compared with it.
    int intValue(const QString& sql, const QVariantList& params = {}) { return value(sql, params).toInt(); }
    // The copy of an old row, found by a column that both share.
    int copyOf(const char* table, const char* key, const char* column, const QVariant& columnValue, const char* scope)
    {
        // The scope keeps the search to the new period; without it the source row would match too.
        // For the group this gives SELECT G_KEY_ID FROM GRP WHERE G_SNAME=:P1 AND G_PERIOD_ID=3.
        // Names go in as SQL text, and only the sought value is a bound parameter.
        return intValue(QStringLiteral("SELECT %1 FROM %2 WHERE %3=:P1 AND %4")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(table), QString::fromLatin1(column),
                                 QString::fromLatin1(scope)),
                        {columnValue});
    }
};

TEST_F(PeriodCopyTest, EveryTableCopiesWithEqualCounts)
{
    td1->CopyPeriodData(1, 3);
    for (const testsupport::PeriodCount& c : testsupport::PeriodCounts()) {
        const int old = testsupport::CountOfPeriod(*td1, c, 1);
        // A table with no source rows would pass as 0 = 0 and prove nothing, so the fixture must
        // hold at least one row for each.
        EXPECT_GT(old, 0) << c.name << ": the fixture holds none";
        EXPECT_EQ(testsupport::CountOfPeriod(*td1, c, 3), old) << c.name;
    }
    // The source stays as it was.
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM MY_FIRM WHERE M_PERIOD_ID=1")), 2);
    // The new period's own numbering was replaced by the old period's.
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM DOC_NUM WHERE DN_KEY_ID=149")), 0);
    // The inner SELECT sorts by table name before LIST joins the rows, so OFFER comes before
    // PROEKT and the text can be compared whole.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(DN_DOC_TABLE || ':' || DN_LAST_NUM) FROM (SELECT DN_DOC_TABLE, "
                                   "DN_LAST_NUM FROM DOC_NUM WHERE DN_MASTER_TABLE='PERIOD' AND DN_MASTER_ID=3 ORDER BY 1)"))
                  .toString(),
              QStringLiteral("OFFER:143,PROEKT:144"));
    // Contents travel whole: blobs and texts.
    EXPECT_EQ(value(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_MASTER_ID=3")).toByteArray(),
              QByteArray("0\nSECTION\n", 10));
    // The source firm 101 holds the row this one was copied from, so it is excluded. The length 13
    // counts PK, two control bytes, the space and the 8 letters of the word, without the closing
    // zero.
    EXPECT_EQ(value(QStringLiteral("SELECT SH_FILE FROM SHABLON WHERE SH_MF_ID<>101 AND SH_NAME=:P1"),
                    {QStringLiteral("Рахунок")})
                  .toByteArray(),
              QByteArray("PK\x03\x04 template", 13));
}

TEST_F(PeriodCopyTest, LinksBetweenCopiedRowsPointToTheCopies)
{
    td1->CopyPeriodData(1, 3);
    const char* const newFirms = "M_PERIOD_ID=3";
    const int alpha = copyOf("MY_FIRM", "M_KEY_ID", "M_SNAME", QStringLiteral("Альфа"), newFirms);
    const int beta = copyOf("MY_FIRM", "M_KEY_ID", "M_SNAME", QStringLiteral("Бета"), newFirms);
    ASSERT_GT(alpha, 0);
    // The copy must be a new row: key 101 here would mean the source firm itself had been moved
    // into period 3.
    ASSERT_NE(alpha, 101);
    const int paper = copyOf("TOVAR_CAT", "TC_KEY_ID", "TC_SNAME", QStringLiteral("Папір"), "TC_PERIOD_ID=3");
    const int services = copyOf("TOVAR_CAT", "TC_KEY_ID", "TC_SNAME", QStringLiteral("Послуги"), "TC_PERIOD_ID=3");
    const int root = copyOf("TYPES", "TP_KEY_ID", "TP_SNAME", QStringLiteral("Корінь"), "TP_PERIOD_ID=3");
    const int branch = copyOf("TYPES", "TP_KEY_ID", "TP_SNAME", QStringLiteral("Гілка"), "TP_PERIOD_ID=3");
    const int leaf = copyOf("TYPES", "TP_KEY_ID", "TP_SNAME", QStringLiteral("Листок"), "TP_PERIOD_ID=3");
    const int hall = copyOf("STAND_LAYOUT", "SL_KEY_ID", "SL_SNAME", QStringLiteral("Зал 1"), "SL_MASTER_ID=3");
    const int plan = copyOf("CAD_LAYOUT", "CL_KEY_ID", "CL_SNAME", QStringLiteral("План"), "CL_PERIOD_ID=3");
    const int group = copyOf("GRP", "G_KEY_ID", "G_SNAME", QStringLiteral("Група"), "G_PERIOD_ID=3");
    const int ownGoods = intValue(QStringLiteral("SELECT TV_KEY_ID FROM TOVAR WHERE TV_MF_ID=:P1"), {alpha});
    const int periodGoods = copyOf("TOVAR", "TV_KEY_ID", "TV_PERIOD_ID", 3, "TV_PERIOD_ID=3");
    const int account = intValue(QStringLiteral("SELECT MFB_KEY_ID FROM MY_FIRM_BANK WHERE MFB_MF_ID=:P1"), {alpha});
    const int exportProfile = copyOf("EXP_CONF", "EXP_KEY_ID", "EXP_PERIOD_ID", 3, "EXP_PERIOD_ID=3");
    // These keys must exist before the links are read. A link left empty reads as 0, and a copy
    // not found is 0 too, so the two would agree by mistake.
    for (int k : {beta, paper, services, root, branch, leaf, hall, plan, group, ownGoods, periodGoods, account, exportProfile})
        ASSERT_GT(k, 0);

    // Each entry gives a query and the number it must return, mostly the key of a copy. For tasks
    // and group rows the query instead counts the rows that hold both copied keys and expects 1.
    // TG_MASTER_ID takes keys of two tables, goods and categories, so both kinds are checked.
    const struct {
        const char* what;
        const char* sql;
        QVariantList params;
        int expected;
    } links[] = {
        // Rows copied before the table they name: rewritten once everything is copied.
        {"own-firm goods → category", "SELECT TV_CAT_ID FROM TOVAR WHERE TV_KEY_ID=:P1", {ownGoods}, paper},
        {"stand template → layout", "SELECT ST_LAYOUT_ID FROM STAND_TEMPLATE WHERE ST_MASTER_ID=3", {}, hall},
        {"type tree: branch → root", "SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=:P1", {branch}, root},
        {"type tree: leaf → branch", "SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=:P1", {leaf}, branch},
        {"CAD template → plan", "SELECT CT_LAYOUT_ID FROM CAD_TEMPLATE WHERE CT_PERIOD_ID=3", {}, plan},
        {"account → export profile", "SELECT MFB_EXP_CONF_ID FROM MY_FIRM_BANK WHERE MFB_KEY_ID=:P1", {account}, exportProfile},
        // Rows copied after the table they name.
        {"period goods → firm", "SELECT TV_MF_ID FROM TOVAR WHERE TV_KEY_ID=:P1", {periodGoods}, beta},
        {"period goods → category", "SELECT TV_CAT_ID FROM TOVAR WHERE TV_KEY_ID=:P1", {periodGoods}, services},
        {"group → firm", "SELECT G_MF_ID FROM GRP WHERE G_KEY_ID=:P1", {group}, alpha},
        {"island → plan type", "SELECT CI_TYPE FROM CAD_ISLAND WHERE CI_LAYOUT_ID=:P1", {plan}, root},
        {"export page → plan", "SELECT CEP_LAYOUT_ID FROM CAD_EXPORT_PAGE WHERE CEP_LAYOUT_ID=:P1", {plan}, plan},
        {"task → goods", "SELECT COUNT(*) FROM TASK WHERE TSK_MASTER_ID=:P1 AND TSK_FORMA_TYPE=:P2", {periodGoods, root}, 1},
        {"group row → goods", "SELECT COUNT(*) FROM TBL_GRP WHERE TG_GRP_ID=:P1 AND TG_MASTER_ID=:P2", {group, periodGoods}, 1},
        {"group row → category", "SELECT COUNT(*) FROM TBL_GRP WHERE TG_GRP_ID=:P1 AND TG_MASTER_ID=:P2", {group, paper}, 1},
        {"order → goods", "SELECT Z_TOVAR_ID FROM ZAKAZ WHERE Z_PERIOD_ID=3", {}, periodGoods},
        {"order → group", "SELECT Z_TOVAR1_GRP_ID FROM ZAKAZ WHERE Z_PERIOD_ID=3", {}, group},
        {"reminder → firm", "SELECT SVCA_MASTER_ID FROM SVC_ALARM WHERE SVCA_PERIOD_ID=3", {}, alpha},
        {"import profile → firm", "SELECT IMP_MF_ID FROM IMP_CONF WHERE IMP_PERIOD_ID=3", {}, alpha},
        {"export profile → firm", "SELECT EXP_DOC_MY_FIRM_ID FROM EXP_CONF WHERE EXP_PERIOD_ID=3", {}, beta},
        {"export profile → type", "SELECT EXP_DOC_TYPE_ID FROM EXP_CONF WHERE EXP_PERIOD_ID=3", {}, branch},
        {"contract template → state", "SELECT D_STATE FROM DOG WHERE D_IS_TEMPLATE=-1 AND D_MF_ID=:P1", {beta}, leaf},
        {"project template → priority", "SELECT PK_PRIORITY FROM PROEKT WHERE PK_MF_ID=:P1", {alpha}, root},
    };
    for (const auto& l : links)
        EXPECT_EQ(intValue(QString::fromUtf8(l.sql), l.params), l.expected) << l.what;

    // Nothing copied points back into the old period.
    const char* const intoOld[] = {
        "SELECT COUNT(*) FROM TOVAR WHERE TV_MF_ID IN (SELECT M_KEY_ID FROM MY_FIRM WHERE M_PERIOD_ID=3) AND TV_CAT_ID IN (301,302)",
        "SELECT COUNT(*) FROM TYPES WHERE TP_PERIOD_ID=3 AND TP_PARENT_ID IN (601,602)",
        "SELECT COUNT(*) FROM STAND_TEMPLATE WHERE ST_MASTER_ID=3 AND ST_LAYOUT_ID=821",
        "SELECT COUNT(*) FROM CAD_TEMPLATE WHERE CT_PERIOD_ID=3 AND CT_LAYOUT_ID=731",
        "SELECT COUNT(*) FROM MY_FIRM_BANK WHERE MFB_EXP_CONF_ID=951 AND MFB_MF_ID<>101",
    };
    // The numbers in these queries are keys of source rows, such as 301 and 302 for categories.
    // The list above looks at chosen rows; these counts also catch another copied row in the same
    // tables that was left with an old key.
    for (const char* sql : intoOld) EXPECT_EQ(intValue(QString::fromLatin1(sql)), 0) << sql;
}

TEST_F(PeriodCopyTest, TemplateDocumentsCarryTheirLinesOntoTheCopies)
{
    td1->CopyPeriodData(1, 3);
    const int alpha = copyOf("MY_FIRM", "M_KEY_ID", "M_SNAME", QStringLiteral("Альфа"), "M_PERIOD_ID=3");
    const int beta = copyOf("MY_FIRM", "M_KEY_ID", "M_SNAME", QStringLiteral("Бета"), "M_PERIOD_ID=3");
    const int invoice = intValue(QStringLiteral("SELECT S_KEY_ID FROM SCHET WHERE S_MF_ID=:P1"), {alpha});
    ASSERT_GT(invoice, 0);
    // Only the live template of firm 101 was copied: not the deleted one, not the invoice.
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM SCHET WHERE S_MF_ID=:P1"), {alpha}), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT S_NUMBER FROM SCHET WHERE S_KEY_ID=:P1"), {invoice}).toString(),
              QStringLiteral("Ш-1"));
    const int account = intValue(QStringLiteral("SELECT MFB_KEY_ID FROM MY_FIRM_BANK WHERE MFB_MF_ID=:P1"), {alpha});
    const int shablon = intValue(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_MF_ID=:P1"), {alpha});
    const int branch = copyOf("TYPES", "TP_KEY_ID", "TP_SNAME", QStringLiteral("Гілка"), "TP_PERIOD_ID=3");
    // The document's own row carries three links, and each must name the copy that belongs to the
    // new firm or period, not the source's row.
    EXPECT_EQ(intValue(QStringLiteral("SELECT S_MF_ACC_ID FROM SCHET WHERE S_KEY_ID=:P1"), {invoice}), account);
    EXPECT_EQ(intValue(QStringLiteral("SELECT S_SHABLON_ID FROM SCHET WHERE S_KEY_ID=:P1"), {invoice}), shablon);
    EXPECT_EQ(intValue(QStringLiteral("SELECT S_TYPE FROM SCHET WHERE S_KEY_ID=:P1"), {invoice}), branch);

    // Here paper is the goods item of the copied firm; the category named Папір is in the variable
    // below.
    const int paper = intValue(QStringLiteral("SELECT TV_KEY_ID FROM TOVAR WHERE TV_MF_ID=:P1"), {alpha});
    const int category = copyOf("TOVAR_CAT", "TC_KEY_ID", "TC_SNAME", QStringLiteral("Папір"), "TC_PERIOD_ID=3");
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:P1"), {invoice}), 1);
    EXPECT_EQ(intValue(QStringLiteral("SELECT TT_TOVAR_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:P1"), {invoice}),
              paper);
    EXPECT_EQ(intValue(QStringLiteral("SELECT TT_CAT_ID FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:P1"), {invoice}),
              category);
    EXPECT_EQ(intValue(QStringLiteral("SELECT TT_NUMBER FROM DOC_TOVAR WHERE TT_DOC_TABLE='SCHET' AND TT_DOC_ID=:P1"), {invoice}), 5);

    // An account of a firm not copied (another period's) is left empty.
    EXPECT_TRUE(value(QStringLiteral("SELECT S_MF_ACC_ID FROM SCHET WHERE S_MF_ID=:P1 AND S_NUMBER=:P2"),
                      {beta, QStringLiteral("Ш-3")})
                    .isNull());
    // A missing row would also have read as null above; this count shows that the firm did get its
    // document.
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM SCHET WHERE S_MF_ID=:P1"), {beta}), 1);
}

// The copy of a goods item starts with no stock of its own: the source's documents stay
// with the source, and the new period's documents count from nothing.
TEST_F(PeriodCopyTest, CopiedGoodsStartWithoutTheSourcesStock)
{
    // A document that brings in 7 of goods 401 under the source firm 101. Its own row goes in
    // before the line that refers to it.
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("PRIHODIN"), {QStringLiteral("PIN_KEY_ID"), QStringLiteral("PIN_MF_ID"),
                                                      QStringLiteral("PIN_ACTIVE")},
                          {1101, 101, -1}, false);
        td1->InsertRecord(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                                                       QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_NUMBER")},
                          {QStringLiteral("PRIHODIN"), 1101, 401, 7}, false);
    });
    td1->ReadTransaction().commitRetaining();
    // The test does not write this stock column itself: 7 follows from the document line. It also
    // shows that the source has stock, without which a 0 on the copy would prove nothing.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TV_SKLAD_NUMBER FROM TOVAR WHERE TV_KEY_ID=401")).toDouble(), 7);
    td1->CopyPeriodData(1, 3);
    const int alpha = copyOf("MY_FIRM", "M_KEY_ID", "M_SNAME", QStringLiteral("Альфа"), "M_PERIOD_ID=3");
    const int paper = intValue(QStringLiteral("SELECT TV_KEY_ID FROM TOVAR WHERE TV_MF_ID=:P1"), {alpha});
    ASSERT_GT(paper, 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TV_SKLAD_NUMBER FROM TOVAR WHERE TV_KEY_ID=:P1"), {paper}).toDouble(), 0);
    td1->RunWrite([&] {
        td1->InsertRecord(QStringLiteral("SCHET"), {QStringLiteral("S_KEY_ID"), QStringLiteral("S_MF_ID"),
                                                   QStringLiteral("S_ACTIVE"), QStringLiteral("S_NUMBER")},
                          {1102, alpha, -1, QStringLiteral("1")}, false);
        td1->InsertRecord(QStringLiteral("DOC_TOVAR"), {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID"),
                                                       QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_NUMBER")},
                          {QStringLiteral("SCHET"), 1102, paper, 2}, false);
    });
    td1->ReadTransaction().commitRetaining();
    // The invoice reserves 2 of a stock of 0, so what is present is 0 - 2 = -2. Had the source's 7
    // been carried over, it would be 5.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TV_SKLAD_RESERV FROM TOVAR WHERE TV_KEY_ID=:P1"), {paper}).toDouble(), 2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TV_SKLAD_PRESENT FROM TOVAR WHERE TV_KEY_ID=:P1"), {paper}).toDouble(), -2);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT TV_SKLAD_NUMBER FROM TOVAR WHERE TV_KEY_ID=401")).toDouble(), 7);
}

TEST_F(PeriodCopyTest, PeriodWithoutOwnFirmsCopiesItsOwnTables)
{
    // Period 9's own firm moves away: what the period itself holds still copies.
    td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_PERIOD_ID=1 WHERE M_KEY_ID=901"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("UPDATE TOVAR_CAT SET TC_PERIOD_ID=9 WHERE TC_KEY_ID=301"), {}, {}, true);
    // There is no WHERE here, so the whole table moves to period 9, and the count of 1 below is
    // the copy of all it held.
    td1->ExecSqlParams(QStringLiteral("UPDATE INI_TBL SET INI_PERIOD_ID=9"), {}, {}, true);
    td1->CopyPeriodData(9, 3);
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM MY_FIRM WHERE M_PERIOD_ID=3")), 0);
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM TOVAR_CAT WHERE TC_PERIOD_ID=3")), 1);
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM INI_TBL WHERE INI_PERIOD_ID=3")), 1);
}

TEST_F(PeriodCopyTest, FailureHalfWayLeavesNothingOfTheCopy)
{
    // The e-mail templates come late in the order: everything before them is written.
    td1->ExecSqlParams(QStringLiteral("CREATE EXCEPTION TEST_HALF_WAY 'Injected half way'"), {}, {}, true);
    // The exception is raised only for rows of period 3, so templates of other periods can still
    // be written.
    td1->ExecSqlParams(QStringLiteral("CREATE TRIGGER TEST_HALF_WAY_BI FOR EMAIL_TPL ACTIVE BEFORE INSERT POSITION 0 "
                                      "AS BEGIN IF (NEW.ET_PERIOD_ID = 3) THEN EXCEPTION TEST_HALF_WAY; END"),
                       {}, {}, true);
    // The new period is not empty to begin with: it has its own numbering row 149. The state after
    // the failure is therefore compared with counts taken beforehand, not with 0.
    QMap<QString, int> before;
    for (const testsupport::PeriodCount& c : testsupport::PeriodCounts())
        before.insert(QString::fromLatin1(c.name), testsupport::CountOfPeriod(*td1, c, 3));
    // A step of 0 reads the generator without moving it. Firebird generators stand outside
    // transactions and are not rolled back, so a higher value later proves that firm keys were
    // drawn before the failure, even though the rows are gone.
    const int generatorBefore = intValue(QStringLiteral("SELECT GEN_ID(MFIRM_KEY_GEN, 0) FROM RDB$DATABASE"));

    try {
        td1->CopyPeriodData(1, 3);
        ADD_FAILURE() << "the copy did not fail";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("Injected half way"))) << e.text().toStdString();
    }
    // The copy started this write itself, so it must also have ended it when it failed.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    // The own firms were copied before the failure, yet none is there now.
    EXPECT_GT(intValue(QStringLiteral("SELECT GEN_ID(MFIRM_KEY_GEN, 0) FROM RDB$DATABASE")), generatorBefore);
    for (const testsupport::PeriodCount& c : testsupport::PeriodCounts())
        EXPECT_EQ(testsupport::CountOfPeriod(*td1, c, 3), before.value(QString::fromLatin1(c.name))) << c.name;
    // A copy that succeeds removes row 149, so finding it here shows that deletions are undone
    // along with the inserts.
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM DOC_NUM WHERE DN_KEY_ID=149")), 1);

    // Inside a caller's write the failure reaches the caller, who rolls everything back.
    td1->StartWrite();
    // The write was opened by the caller this time, so the copy must throw and leave it open: it
    // may hold earlier work of the caller, who alone can decide to drop it.
    EXPECT_THROW(td1->CopyPeriodData(1, 3), db::DbError);
    EXPECT_TRUE(td1->WriteTransaction().inTransaction());
    td1->RollbackWrite();
    EXPECT_EQ(intValue(QStringLiteral("SELECT COUNT(*) FROM MY_FIRM WHERE M_PERIOD_ID=3")), 0);
}

TEST_F(PeriodCopyTest, KeyMapAndStepsOneByOne)
{
    // Remembers the new key of each copied row, by table and old key. The same map is handed from
    // step to step, so a later step can resolve links to rows copied earlier.
    core::PeriodKeyMap keys;
    td1->StartWrite();
    core::TableCopyStep cats;
    cats.table = QStringLiteral("TOVAR_CAT");
    cats.generator = QStringLiteral("TOVAR_CAT_KEY_GEN");
    cats.keyColumn = QStringLiteral("TC_KEY_ID");
    // The three lists match by position: rows with TC_PERIOD_ID 1 are read, and their copies get 3
    // in that column.
    cats.filterColumns = {QStringLiteral("TC_PERIOD_ID")};
    cats.filterValues = {1};
    cats.setValues = {3};
    EXPECT_TRUE(td1->CopyTableRows(cats, keys));
    EXPECT_EQ(keys.count(QStringLiteral("TOVAR_CAT")), 2);
    // ASSERT rather than EXPECT, because the value is dereferenced further down, which is
    // undefined for an empty optional.
    ASSERT_TRUE(keys.newKey(QStringLiteral("TOVAR_CAT"), 301).has_value());
    EXPECT_FALSE(keys.newKey(QStringLiteral("TOVAR_CAT"), 999).has_value());
    // Keys are kept per table: 301 is known for TOVAR_CAT, but not for GRP.
    EXPECT_FALSE(keys.newKey(QStringLiteral("GRP"), 301).has_value());
    // An empty source writes nothing and still ran to its end.
    cats.filterValues = {77};
    EXPECT_TRUE(td1->CopyTableRows(cats, keys));
    // The map adds up over the steps, so the two earlier keys are still there after an empty one.
    EXPECT_EQ(keys.count(QStringLiteral("TOVAR_CAT")), 2);
    // Goods 401 in place: its category to the copy; a link the map does not know empties.
    EXPECT_FALSE(td1->RemapTableLinks(QStringLiteral("TOVAR"), QStringLiteral("TV_KEY_ID"), {}, {}, {}, {}, keys));
    // Link columns and the tables they name are paired by position, and the last two lists pick
    // the rows to change. With no link columns, as in the call before, the result is false. No
    // firm was copied into this map, so TV_MF_ID finds no new key and is emptied, while TV_CAT_ID
    // goes from 301 to its copy.
    EXPECT_TRUE(td1->RemapTableLinks(QStringLiteral("TOVAR"), QStringLiteral("TV_KEY_ID"),
                                     {QStringLiteral("TV_CAT_ID"), QStringLiteral("TV_MF_ID")},
                                     {QStringLiteral("TOVAR_CAT"), QStringLiteral("MY_FIRM")},
                                     {QStringLiteral("TV_KEY_ID")}, {401}, keys));
    td1->CommitWrite();
    EXPECT_EQ(intValue(QStringLiteral("SELECT TV_CAT_ID FROM TOVAR WHERE TV_KEY_ID=401")),
              *keys.newKey(QStringLiteral("TOVAR_CAT"), 301));
    // The read before this one found row 401, so null here means an emptied column and not a
    // missing row.
    EXPECT_TRUE(value(QStringLiteral("SELECT TV_MF_ID FROM TOVAR WHERE TV_KEY_ID=401")).isNull());
}

} // namespace
