// The session's data helpers on a database created from sql/: value lists and counts,
// re-opening lists around their scroll handlers, display formats, date and amount
// texts, the export hand-over, the pick-tree cache and bringing MDI windows forward.
#include "core/data/SafeFileName.h"
#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/LocaleScope.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

using testsupport::SessionTest;

namespace {

// Ukrainian number format uses a decimal comma, so the amount tests can expect "12,50" whatever
// the machine is set to.
QLocale ukrainian() { return QLocale(QLocale::Ukrainian, QLocale::Ukraine); }

// Builds one column for a MemDataSet. The size matters for text columns, which pass 20 here; the
// number columns keep the default 0.
data::FieldDef fieldDef(const char* name, data::FieldKind kind, int size = 0)
{
    data::FieldDef def;
    def.name = QString::fromLatin1(name);
    def.kind = kind;
    def.size = size;
    return def;
}

// Rows go in through td1's InsertRecord and test queries read through td1's read transaction, so
// the helpers and the test's own queries look at the same data.
class TD1DataHelpersTest : public SessionTest {
protected:
    void addFirm(int key, const QVariant& city, int deleted)
    {
        td1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_ADDR_CITY"), QStringLiteral("F_IS_DELETED")},
                          {key, city, deleted}, true);
    }
    void addBank(int key, const QString& name)
    {
        td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_NAME")}, {key, name},
                          true);
    }
    // Four firms: three live (two in Київ), one deleted in Одеса.
    void addFirms()
    {
        // Expected counts in the tests below are worked out from these rows: 4 in all, 3 live, 2
        // different cities among the live ones. Adding or changing a firm here shifts those
        // numbers.
        addFirm(1, QStringLiteral("Київ"), 0);
        addFirm(2, QStringLiteral("Львів"), 0);
        addFirm(3, QStringLiteral("Київ"), 0);
        addFirm(4, QStringLiteral("Одеса"), -1);
    }
    // Returns the query closed, so a test can still set parameters or an open handler before
    // opening it. The caller owns it and it dies with the test body, ahead of the fixture's
    // teardown.
    std::unique_ptr<db::Query> query(const QString& sql)
    {
        auto q = std::make_unique<db::Query>(td1->Database(), td1->ReadTransaction());
        q->setSql(sql);
        return q;
    }
    // Splits at the CR LF the caller asked for as separator and sorts, so the comparison does not
    // depend on the order in which the values come back.
    static QStringList sortedLines(const QString& text)
    {
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.sort();
        return lines;
    }
};

// --- value lists and counts ---------------------------------------------------------

TEST_F(TD1DataHelpersTest, JoinColumnValuesGivesDistinctValuesOrTheDefault)
{
    // A default that is not empty can be told apart from an empty list of values.
    const QString deflt = QStringLiteral("нічого");
    EXPECT_EQ(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_ADDR_CITY"), deflt, false,
                                    QStringLiteral("\r\n"), {0}, {QStringLiteral("F_IS_DELETED")}),
              deflt);
    // The same call now finds rows 1, 2 and 3 live. Київ occurs twice but is expected once, and
    // Одеса drops out because firm 4 has F_IS_DELETED = -1.
    addFirms();
    const QString cities = td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_ADDR_CITY"), deflt, false,
                                                 QStringLiteral("\r\n"), {0}, {QStringLiteral("F_IS_DELETED")});
    EXPECT_EQ(sortedLines(cities), (QStringList{QStringLiteral("Київ"), QStringLiteral("Львів")}));
    // A key list and several conditions together.
    EXPECT_EQ(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_ADDR_CITY"), deflt, false,
                                    QStringLiteral(","), {QStringLiteral("2,4"), -1},
                                    {QStringLiteral("F_KEY_ID"), QStringLiteral("F_IS_DELETED")}),
              QStringLiteral("Одеса"));
    // No key at all: every row.
    EXPECT_EQ(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), deflt, false,
                                    QStringLiteral(","), {}, {})
                  .split(QLatin1Char(','))
                  .size(),
              4);
    // A null value selects nothing.
    EXPECT_EQ(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_ADDR_CITY"), deflt, false,
                                    QStringLiteral(","), {QVariant()}, {QStringLiteral("F_KEY_ID")}),
              deflt);
    // LookupQuery is shared by the helpers, so it must be closed again after results, after the
    // default and after a null value alike.
    EXPECT_FALSE(td1->LookupQuery().isOpen());
}

// The fourth argument decides about quoting: with true a text value may be anything, with false
// only a number list such as "2,4" gets through, as the previous test shows.
TEST_F(TD1DataHelpersTest, JoinColumnValuesQuotesTextAndRefusesUnquotedText)
{
    // The apostrophe would end the SQL literal early if it were not escaped. The second firm
    // proves that the condition selects, since the expected answer is key 1 alone.
    addFirm(1, QStringLiteral("Кам'янець"), 0);
    addFirm(2, QStringLiteral("Рівне"), 0);
    EXPECT_EQ(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), QString(), true,
                                    QStringLiteral(","), {QStringLiteral("Кам'янець")},
                                    {QStringLiteral("F_ADDR_CITY")}),
              QStringLiteral("1"));
    // Text that would reach the statement unquoted is refused before anything runs.
    EXPECT_THROW(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), QString(), false,
                                       QStringLiteral(","), {QStringLiteral("0) OR (1=1")},
                                       {QStringLiteral("F_IS_DELETED")}),
                 ProgramError);
    // The table name is checked as well as the values, because it becomes part of the statement.
    EXPECT_THROW(td1->JoinColumnValues(QStringLiteral("FIRM; DELETE FROM FIRM"), QStringLiteral("F_KEY_ID"),
                                       QString(), false, QStringLiteral(","), {}, {}),
                 ProgramError);
    // Values and columns pair up by position, so two values for a single column are a caller's
    // mistake and not a list of keys.
    EXPECT_THROW(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), QString(), false,
                                       QStringLiteral(","), {1, 2}, {QStringLiteral("F_KEY_ID")}),
                 ProgramError);
}

TEST_F(TD1DataHelpersTest, DatabaseErrorsPassOnAndTheScratchQueryIsClosed)
{
    // The names used below are well formed, so they pass the text checks and fail only in the
    // database. That is why DbError is expected here and not ProgramError.
    addFirms();
    EXPECT_THROW(td1->JoinColumnValues(QStringLiteral("FIRM"), QStringLiteral("NO_SUCH_COLUMN"), QString(), false,
                                       QStringLiteral(","), {}, {}),
                 db::DbError);
    // The exception leaves the helper in the middle of its work, yet the shared query must not
    // stay open for the next caller.
    EXPECT_FALSE(td1->LookupQuery().isOpen());
    EXPECT_THROW(td1->CountRecords(QStringLiteral("NO_SUCH_TABLE"), QStringLiteral("*"), {}, {}), db::DbError);
    EXPECT_FALSE(td1->LookupQuery().isOpen());
    // The scratch query works on afterwards.
    EXPECT_EQ(td1->CountRecords(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID"), {}, {}), 4);
    EXPECT_FALSE(td1->LookupQuery().isOpen());
}

TEST_F(TD1DataHelpersTest, CountRecordsCountsUnderTheKeyConditions)
{
    addFirms();
    struct Case {
        const char* expression;
        QVariantList values;
        QStringList columns;
        int expected;
    };
    // Traced on the four firms: "1, 4,9" finds keys 1 and 4, as there is no 9, and blanks in the
    // list are allowed. DISTINCT over firms 1 to 3 leaves Київ and Львів. The last case gives 0
    // because conditions are joined by AND and the only deleted firm is 4.
    const Case cases[] = {
        {"F_KEY_ID", {}, {}, 4},
        {"*", {0}, {QStringLiteral("F_IS_DELETED")}, 3},
        {"F_KEY_ID", {QStringLiteral("1, 4,9")}, {QStringLiteral("F_KEY_ID")}, 2},
        {"DISTINCT F_ADDR_CITY", {QStringLiteral("1,2,3")}, {QStringLiteral("F_KEY_ID")}, 2},
        {"F_KEY_ID", {QStringLiteral("1,2,3"), -1}, {QStringLiteral("F_KEY_ID"), QStringLiteral("F_IS_DELETED")}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(td1->CountRecords(QStringLiteral("FIRM"), QString::fromLatin1(c.expression), c.values, c.columns),
                  c.expected)
            << c.expression;
    // The expression goes into the statement as text too, so one that closes the bracket and
    // comments out the rest has to be refused.
    EXPECT_THROW(td1->CountRecords(QStringLiteral("FIRM"), QStringLiteral("1) FROM RDB$DATABASE --"), {}, {}),
                 ProgramError);
    // CountRecords is given no quoting flag here, so a text value is refused even when the caller
    // has put quotes round it.
    EXPECT_THROW(td1->CountRecords(QStringLiteral("FIRM"), QStringLiteral("*"), {QStringLiteral("'x'")},
                                   {QStringLiteral("F_ADDR_CITY")}),
                 ProgramError);
}

TEST_F(TD1DataHelpersTest, CountMatchingRowsKeepsTheCurrentRow)
{
    addFirms();
    auto q = query(QStringLiteral("SELECT F_KEY_ID, F_ADDR_CITY, F_IS_DELETED FROM FIRM ORDER BY F_KEY_ID"));
    // A closed dataset counts as 0 and does not raise an error.
    EXPECT_EQ(td1->DataSetRecordCount(*q), 0);  // closed
    q->open();
    // Record numbers start at 0, so this makes firm 2 current. Fields and values pair by position
    // and one matching pair is enough: firms 1 and 3 match by city and firm 4 by its -1, which
    // gives 3.
    q->setRecNo(1);
    // A row counts once even when two of its fields match.
    EXPECT_EQ(td1->CountMatchingRows(*q, {QStringLiteral("F_ADDR_CITY"), QStringLiteral("F_IS_DELETED")},
                                     {QStringLiteral("Київ"), QStringLiteral("-1")}, false),
              3);
    EXPECT_EQ(td1->CountMatchingRows(*q, {QStringLiteral("F_KEY_ID")}, {QStringLiteral("1")}, false), 1);
    // The comparison minds upper and lower case: "київ" does not find "Київ".
    EXPECT_EQ(td1->CountMatchingRows(*q, {QStringLiteral("F_ADDR_CITY")}, {QStringLiteral("київ")}, false), 0);
    // Counting has to walk through the rows, so the record number and the field value together
    // show that the query really came back to firm 2.
    EXPECT_EQ(q->recNo(), 1);
    EXPECT_EQ(q->field(QStringLiteral("F_KEY_ID")).asInteger(), 2);
}

TEST_F(TD1DataHelpersTest, DataSetRecordCountFetchesEveryRow)
{
    // The number of system fields depends on the server and the schema, so the database itself
    // supplies the expected value.
    const int expected = td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM RDB$FIELDS"), {}, {},
                                          QStringLiteral("N"), QMetaType::Int)
                             .toInt();
    // With only a handful of rows the test would prove little. The result must be far larger than
    // the few rows read by the two next() calls, so that a count of fetched rows alone would fall
    // short.
    ASSERT_GT(expected, 100);
    auto q = query(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$FIELDS"));
    q->open();
    q->next();
    q->next();
    EXPECT_EQ(td1->DataSetRecordCount(*q), expected);
    // Two steps from record 0 lead to record 2. Counting runs to the end of the result, so both
    // the position and the end flag have to be put back.
    EXPECT_EQ(q->recNo(), 2);
    EXPECT_FALSE(q->eof());
}

TEST_F(TD1DataHelpersTest, CountMatchingRowsOfAMemoryDataset)
{
    data::MemDataSet ds;
    ds.setFieldDefs({fieldDef("NAME", data::FieldKind::String, 20), fieldDef("N", data::FieldKind::Integer)});
    ds.createDataSet();
    // "a" matches the first and third row and "2" the second, so looking for either of them in its
    // own field counts all 3.
    const std::pair<const char*, int> rows[] = {{"a", 1}, {"b", 2}, {"a", 3}};
    for (const auto& [name, n] : rows) {
        ds.append();
        ds.setValue(QStringLiteral("NAME"), QString::fromLatin1(name));
        ds.setValue(QStringLiteral("N"), n);
        ds.post();
    }
    ds.setRecNo(1);
    int scrolls = 0;
    // Connected only after the rows are filled in and the position is set, so just the two
    // counting calls could raise the signal.
    QObject::connect(&ds, &data::MemDataSet::afterScroll, [&] { ++scrolls; });
    EXPECT_EQ(td1->CountMatchingRows(ds, {QStringLiteral("NAME"), QStringLiteral("N")},
                                     {QStringLiteral("a"), QStringLiteral("2")}, false),
              3);
    EXPECT_EQ(td1->DataSetRecordCount(ds), 3);
    EXPECT_EQ(ds.recNo(), 1);
    // Counting must not tell listeners about rows it merely passes through, or dependent views
    // would reload for each of them.
    EXPECT_EQ(scrolls, 0);
}

// --- re-opening around the scroll handler -----------------------------------------------

TEST_F(TD1DataHelpersTest, ReopenAndLocateFindsTheKeyAndRunsTheHandlerOnce)
{
    for (int k : {1, 2, 3}) addBank(k, QStringLiteral("Банк ") + QString::number(k));
    auto q = query(QStringLiteral("SELECT B_KEY_ID, B_NAME FROM BANKS ORDER BY B_KEY_ID"));
    bool handlerSeenWhileOpening = false;
    // Notes whether a scroll handler is registered at the moment the query opens. The |= keeps a
    // single sighting until the flag is reset.
    q->setAfterOpen([&](db::Query& self) { handlerSeenWhileOpening |= bool(td1->AfterScroll(self)); });
    int calls = 0;
    // The handler is kept by td1, not by the query: opening and moving the query directly leave
    // calls at 0, and only the helpers run it.
    td1->SetAfterScroll(*q, [&](db::Query&) { ++calls; });
    q->open();
    q->setRecNo(1);  // bank 2
    // Key -1 sorts in front of the others, so bank 2 moves from record 1 to record 2 at the next
    // opening. Returning by record number would land on bank 1.
    addBank(-1, QStringLiteral("Новий перший"));
    // The plain open() above happened with the handler registered and set the flag, so it is
    // cleared before the call under test.
    handlerSeenWhileOpening = false;

    // Key 0: back to the row that was current, now one further down.
    td1->ReopenAndLocate(QStringLiteral("B_KEY_ID"), 0, true, q.get());
    EXPECT_EQ(q->field(QStringLiteral("B_KEY_ID")).asInteger(), 2);
    EXPECT_EQ(q->recNo(), 2);
    // One run after the row is found, and none for the opening or for rows passed on the way.
    EXPECT_EQ(calls, 1);
    // The key passed in is remembered, here 0, and not the key 2 that was found in its place.
    EXPECT_EQ(td1->LastRelocatedKey(), 0);
    EXPECT_FALSE(handlerSeenWhileOpening);
    // The handler was taken off for the opening and has to be registered again afterwards.
    EXPECT_TRUE(td1->AfterScroll(*q));

    // With false as third argument the row is located but the handler does not run, so calls stays
    // at 1.
    td1->ReopenAndLocate(QStringLiteral("B_KEY_ID"), 3, false, q.get());
    EXPECT_EQ(q->field(QStringLiteral("B_KEY_ID")).asInteger(), 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(td1->LastRelocatedKey(), 3);

    // A key that is gone leaves the first row current; a field the dataset lacks is no locate.
    td1->ReopenAndLocate(QStringLiteral("B_KEY_ID"), 99, true, q.get());
    EXPECT_EQ(q->recNo(), 0);
    // The handler runs even though key 99 was not found, because the current row has changed all
    // the same.
    EXPECT_EQ(calls, 2);
    td1->ReopenAndLocate(QStringLiteral("NO_FIELD"), 3, false, q.get());
    EXPECT_EQ(q->recNo(), 0);

    // Without a dataset nothing happens: key 7 is not remembered, so the last key is still 3, and
    // the handler is not run despite the true.
    td1->ReopenAndLocate(QStringLiteral("B_KEY_ID"), 7, true, nullptr);
    EXPECT_EQ(td1->LastRelocatedKey(), 3);
    EXPECT_EQ(calls, 2);
}

// ReopenAndLocate changes three things for its duration: the open state, the handler and the mouse
// cursor. An exception must not leave the handler off or the wait cursor on.
TEST_F(TD1DataHelpersTest, AFailedReopenRestoresHandlerAndCursorWithoutRunningTheHandler)
{
    addBank(1, QStringLiteral("Банк"));
    auto q = query(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_KEY_ID = :K"));
    q->setParam(QStringLiteral("K"), 1);
    q->open();
    int calls = 0;
    td1->SetAfterScroll(*q, [&](db::Query&) { ++calls; });
    // The first opening worked with 1. This text cannot be converted to the numeric key, so it is
    // the re-opening that fails.
    q->setParam(QStringLiteral("K"), QStringLiteral("не число"));
    EXPECT_THROW(td1->ReopenAndLocate(QStringLiteral("B_KEY_ID"), 0, true, q.get()), db::DbError);
    EXPECT_THROW(td1->RefreshDataSet(q.get()), db::DbError);
    // After a failed opening there is no current row, so the handler must not be called, although
    // the first call asked for it.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(td1->AfterScroll(*q));
    // Qt keeps override cursors on a stack and returns null only when it is empty, so both failed
    // calls must have removed what they put there.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TD1DataHelpersTest, RefreshDataSetRunsTheHandlerOnceAndOwnersTakeTheirHandlersAlong)
{
    addBank(1, QStringLiteral("Банк"));
    auto q = query(QStringLiteral("SELECT B_KEY_ID, B_NAME FROM BANKS"));
    q->open();
    int calls = 0;
    // The owner limits the handler's life: a window can register a handler that uses its members
    // and need not remove it before it is destroyed.
    auto owner = std::make_unique<QObject>();
    td1->SetAfterScroll(*q, [&](db::Query& self) {
        ++calls;
        // The handler may read the dataset, so it has to run after the opening and not between
        // closing and opening.
        EXPECT_TRUE(self.isOpen());
    }, owner.get());
    // Added while the query is open, so the row shows only if RefreshDataSet really runs the
    // statement again.
    addBank(2, QStringLiteral("Ще один"));
    td1->RefreshDataSet(q.get());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(td1->DataSetRecordCount(*q), 2);
    // A missing dataset is accepted and ignored.
    td1->RefreshDataSet(nullptr);

    // Destroying the owner takes the handler off. The refresh that follows still works and leaves
    // calls at 1.
    owner.reset();
    EXPECT_FALSE(td1->AfterScroll(*q));
    td1->RefreshDataSet(q.get());
    EXPECT_EQ(calls, 1);

    // Without an owner the handler stays until it is replaced; registering an empty function
    // removes it.
    td1->SetAfterScroll(*q, [&](db::Query&) { ++calls; });
    td1->SetAfterScroll(*q, {});
    EXPECT_FALSE(td1->AfterScroll(*q));
}

TEST_F(TD1DataHelpersTest, LinkSlaveReportQueryFollowsTheMasterRow)
{
    for (int k : {1, 2, 3}) addBank(k, QStringLiteral("Банк ") + QString::number(k));
    db::Query& rq1 = td1->RQ1();
    db::Query& rq2 = td1->RQ2();
    EXPECT_EQ(rq2.objectName(), QStringLiteral("RQ2"));
    rq1.setSql(QStringLiteral("SELECT B_KEY_ID, B_NAME AS MASTER_NAME FROM BANKS ORDER BY B_KEY_ID"));
    rq1.open();
    // The parameter bears the name of a master field, B_KEY_ID. LinkSlaveReportQuery fills it from
    // the master's current row, so renaming either side breaks the link.
    rq2.setSql(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_KEY_ID = :B_KEY_ID"));
    int slaveScrolls = 0;
    td1->SetAfterScroll(rq2, [&](db::Query&) { ++slaveScrolls; });
    td1->SetAfterScroll(rq1, [this](db::Query& q) { td1->LinkSlaveReportQuery(q); });

    rq1.setRecNo(1);
    // setRecNo does not run the handler by itself, so the test fetches it from td1 and calls it as
    // the helpers would.
    td1->AfterScroll(rq1)(rq1);
    ASSERT_TRUE(rq2.isOpen());
    EXPECT_EQ(rq2.field(QStringLiteral("B_NAME")).asString(), QStringLiteral("Банк 2"));
    // Opening the slave runs the slave's own handler once, so a further level can hang on it in
    // the same way.
    EXPECT_EQ(slaveScrolls, 1);

    rq1.setRecNo(2);
    // RQ2 is still open on bank 2 here, so the call has to run it again with the new key.
    td1->LinkSlaveReportQuery(rq1);
    EXPECT_EQ(rq2.field(QStringLiteral("B_NAME")).asString(), QStringLiteral("Банк 3"));

    // A null master key selects no slave row instead of failing.
    rq1.close();
    // RDB$DATABASE has exactly one row, which gives a master row whose key is null.
    rq1.setSql(QStringLiteral("SELECT CAST(NULL AS INTEGER) AS B_KEY_ID FROM RDB$DATABASE"));
    rq1.open();
    td1->LinkSlaveReportQuery(rq1);
    EXPECT_TRUE(rq2.isOpen());
    EXPECT_TRUE(rq2.isEmpty());
    // Both queries belong to td1 and not to the test, so they are closed by hand.
    rq1.close();
    rq2.close();
}

// --- display formats ----------------------------------------------------------------------

using Align = TD1::FieldFormat::Align;

// FieldFormatOf is static and works from the name, the float flag and a base format alone, so no
// session or database is needed.
TEST(TD1FieldFormats, RulesByNameAndTypeLaterRulesWin)
{
    // The sections stand for positive, negative and zero, so this format shows a "+" for -1 and
    // nothing for 1 or 0.
    const QString f1 = QStringLiteral("\"\";\"+\";\"\"");
    struct Case {
        const char* name;
        bool isFloat;
        const char* display;  // nullptr: unchanged
        const char* edit;
        const char* mask;
        Align align;
    };
    // Names match in any case, as the pairs U_ADMIN and D_TOTAL_DEBT show. S_TOTAL gets its format
    // only from being a float, whereas D_TOTAL_DEBT has a rule of its own that gives two fixed
    // decimals with or without the flag.
    const Case cases[] = {
        {"U_ADMIN", false, "\"\";\"+\";\"\"", "#0", nullptr, Align::Center},
        {"u_admin", false, "\"\";\"+\";\"\"", "#0", nullptr, Align::Center},
        {"TV_PERIOD_ID", false, "\"+\";\"\";\"\"", "#0", nullptr, Align::Center},
        {"G_KEY_ID", false, "\"\";\"+\";\"\"", "#0", nullptr, Align::Center},
        {"TF_FILESIZE", false, "#,###,##0\" кб\"", "#0", nullptr, Align::Right},
        {"D_STATUS", false, nullptr, nullptr, nullptr, Align::Center},
        {"VarValPeriodCountF", false, "#;#;\"\"", nullptr, nullptr, Align::Right},
        {"S_TOTAL", true, "#,##0.00###", "#0.00###", nullptr, Align::Unchanged},
        {"D_TOTAL_DEBT", true, "#,##0.00", "#0.00###", nullptr, Align::Right},
        {"d_total_debt", false, "#,##0.00", "#0.00###", nullptr, Align::Right},
        // A flag name on a float field: the float rule comes later, the alignment stays.
        {"QACTIVE", true, "#,##0.00###", "#0.00###", nullptr, Align::Center},
        {"UL_LOGIN", false, "DD/MM/YYYY hh:mm", nullptr, "00/00/0000 00:00", Align::Left},
        {"F_NAME", false, nullptr, nullptr, nullptr, Align::Unchanged},
    };
    for (const Case& c : cases) {
        const TD1::FieldFormat f = TD1::FieldFormatOf(QString::fromLatin1(c.name), c.isFloat);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.displayFormat, c.display ? QString::fromUtf8(c.display) : QString());
        // QString compares null and empty as equal, so the line above cannot tell "no rule" from
        // "show nothing". This one can.
        EXPECT_EQ(f.displayFormat.isNull(), c.display == nullptr);
        EXPECT_EQ(f.editFormat, c.edit ? QString::fromLatin1(c.edit) : QString());
        EXPECT_EQ(f.editMask, c.mask ? QString::fromLatin1(c.mask) : QString());
        EXPECT_EQ(f.align, c.align);
    }
    // Rules lie over what a dataset already set; what they do not name stays.
    TD1::FieldFormat base;
    base.displayFormat = f1;
    base.editFormat = QStringLiteral("#0");
    base.align = Align::Center;
    // The status rule sets the alignment only, so the display format of the base comes through.
    const TD1::FieldFormat status = TD1::FieldFormatOf(QStringLiteral("R_STATUS"), false, base);
    EXPECT_EQ(status.displayFormat, f1);
    // This rule replaces the display format and the alignment but names no edit format, so "#0"
    // stays.
    const TD1::FieldFormat count = TD1::FieldFormatOf(QStringLiteral("SLAVE_ID"), false, base);
    EXPECT_EQ(count.displayFormat, QStringLiteral("#;#;\"\""));
    EXPECT_EQ(count.editFormat, QStringLiteral("#0"));
    EXPECT_EQ(count.align, Align::Right);
}

TEST_F(TD1DataHelpersTest, SetFieldFormatsFollowsTheFieldsOfAnOpenQuery)
{
    // Fixes point and comma as separators, which the expected texts contain.
    testsupport::LocaleScope locale(QLocale::c());
    // One column for each kind of rule: a flag, a numeric treated as float by its type, a total, a
    // timestamp, a number whose zero is hidden, and a column without any rule. The expected texts
    // further down follow this order.
    auto q = query(QStringLiteral(
        "SELECT CAST(-1 AS SMALLINT) AS U_ADMIN, CAST(1234.5 AS NUMERIC(9,2)) AS AMOUNT, "
        "CAST(0.125 AS DOUBLE PRECISION) AS D_TOTAL_PAID, CAST('2024-03-05 14:07:09' AS TIMESTAMP) AS ACT_DDATE, "
        "CAST(0 AS INTEGER) AS D_SCHET_N, CAST(7 AS INTEGER) AS PLAIN FROM RDB$DATABASE"));
    q->open();
    // Starts empty; SetFieldFormats brings the list to one entry per field.
    QList<TD1::FieldFormat> formats;
    TD1::SetFieldFormats(*q, formats);
    // The checks below index the list up to 5, so a wrong size has to stop the test here.
    ASSERT_EQ(formats.size(), 6);
    const QStringList expected = {QStringLiteral("+"), QStringLiteral("1,234.50"), QStringLiteral("0.13"),
                                  QStringLiteral("05.03.2024 14:07"), QString(), QStringLiteral("7")};
    for (int i = 0; i < formats.size(); ++i)
        EXPECT_EQ(TD1::FieldDisplayText(formats[i], q->field(i).asVariant()), expected[i]) << q->fieldName(i).toStdString();
    EXPECT_EQ(formats[1].align, Align::Unchanged);
    EXPECT_EQ(formats[2].align, Align::Right);
    EXPECT_EQ(formats[5].displayFormat, QString());
    // A null value shows as empty text whatever the format says.
    EXPECT_EQ(TD1::FieldDisplayText(formats[0], QVariant()), QString());
}

TEST(TD1FieldFormats, MemoryDatasetsGetTheRulesOverTheirOwnFormats)
{
    data::MemDataSet ds;
    ds.setFieldDefs({fieldDef("tv_local_taxes", data::FieldKind::SmallInt), fieldDef("TV_VAT_VAL", data::FieldKind::Float),
                     fieldDef("TV_VAT_RATE", data::FieldKind::String, 20)});
    // Here the list already has its entries. The third one carries an alignment, and since no rule
    // touches that text column it must survive.
    QList<TD1::FieldFormat> formats(3);
    formats[2].align = Align::Left;
    TD1::SetFieldFormats(ds, formats);
    EXPECT_EQ(formats[0].displayFormat, QStringLiteral("\"\";\"+\";\"\""));
    EXPECT_EQ(formats[1].displayFormat, QStringLiteral("#,##0.00###"));
    EXPECT_EQ(formats[2].align, Align::Left);
}

// FormatFloat first picks a section by sign, then rounds and fills the placeholders: "0" prints a
// digit in any case, "#" only if there is one.
TEST(TD1DisplayFormat, FormatFloatSectionsAndPlaceholders)
{
    testsupport::LocaleScope locale(QLocale::c());
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // A negative section of its own drops the minus: -2 under "#;#" gives "2". Rounding goes by
    // the decimal digits, so 1.005 becomes 1.01 though its binary value lies just below. A value
    // that rounds to zero loses its sign, -0.001 giving "0.00", and under a lone "#" 0.4 shows
    // nothing. 999.999 carries over into a new group.
    const Case cases[] = {
        {"\"\";\"+\";\"\"", -1, "+"},   {"\"\";\"+\";\"\"", 0, ""},      {"\"\";\"+\";\"\"", 1, ""},
        {"\"+\";\"\";\"\"", 5, "+"},    {"\"+\";\"\";\"\"", -3, ""},     {"\"+\";\"\";\"\"", 0, ""},
        {"#;#;\"\"", 7, "7"},           {"#;#;\"\"", -2, "2"},           {"#;#;\"\"", 0, ""},
        {"#;#;\"\"", 0.4, ""},          {"#,##0.00###", 1234.5, "1,234.50"},
        {"#,##0.00###", 1.1234567, "1.12346"}, {"#,##0.00###", -0.5, "-0.50"},
        {"#,##0.00", 0.125, "0.13"},    {"#,##0.00", 1.005, "1.01"},      {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 999.999, "1,000.00"}, {"#,##0.00", -0.001, "0.00"}, {"#0", -5, "-5"},
        {"#0.00###", 2, "2.00"},        {"#", 0, ""},                     {"0000", 42, "0042"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
            << c.format << " " << c.value;
    // Separators are the system's.
    const QLocale uk = ukrainian();
    testsupport::LocaleScope ukScope(uk);
    // The separator comes from the locale because it is a kind of space that differs between sets
    // of locale data. Text in double quotes is copied as it stands.
    EXPECT_EQ(core::FormatFloat(QStringLiteral("#,###,##0\" кб\""), 1234),
              QStringLiteral("1") + uk.groupSeparator() + QStringLiteral("234 кб"));
    EXPECT_EQ(core::FormatFloat(QStringLiteral("#,##0.00"), 12.5), QStringLiteral("12,50"));
}

TEST(TD1DisplayFormat, DateTimeFormatUsesTheProgramsSeparators)
{
    // Day, month and second have one digit, so "d" and "dd" give different results. No locale is
    // set, since the dots must come from the formatter and not from the system.
    const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(core::FormatDateTimeText(QStringLiteral("DD/MM/YYYY hh:mm"), t), QStringLiteral("05.03.2024 14:07"));
    // The two patterns name things differently: "mm" after the hour means minutes, while a lone
    // "m" in the date part is the month and "nn" the minutes.
    EXPECT_EQ(core::FormatDateTimeText(QStringLiteral("d/m/yy h:nn:ss"), t), QStringLiteral("5.3.24 14:07:09"));
    EXPECT_EQ(core::FormatDateTimeText(QStringLiteral("yyyy 'рік'"), t), QStringLiteral("2024 рік"));
}

// --- dates, amounts ----------------------------------------------------------------------

TEST_F(TD1DataHelpersTest, FormatAmountTextWritesTwoDecimalsOrFocusesTheControl)
{
    testsupport::LocaleScope locale(ukrainian());
    QWidget window;
    // A second control is needed to hold the focus, so that a move to the edit field can be seen.
    auto* other = new QLineEdit(&window);
    auto* edit = new QLineEdit(&window);
    window.show();
    struct Case {
        const char* text;
        const char* expected;
    };
    // Empty text counts as zero, outer blanks are ignored and the third decimal is rounded, so
    // -3,456 gives -3,46. The result has no group separators, even for 1234567,1.
    const Case cases[] = {
        {"12,5", "12,50"}, {"", "0,00"},    {"0", "0,00"},          {"0,", "0,00"},
        {" 7 ", "7,00"},   {"-3,456", "-3,46"}, {"1234567,1", "1234567,10"},
    };
    for (const Case& c : cases) {
        edit->setText(QString::fromUtf8(c.text));
        // A marker text shows whether the helper wrote to the result at all.
        QString result = QStringLiteral("не змінено");
        td1->FormatAmountText(edit, result);
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.text;
    }
    other->setFocus();
    // A word, a decimal point and a grouped number are all refused here. The result must keep its
    // old text while the focus goes to the faulty control.
    for (const char* bad : {"дванадцять", "12.5", "1 234,5"}) {
        edit->setText(QString::fromUtf8(bad));
        QString result = QStringLiteral("не змінено");
        td1->FormatAmountText(edit, result);
        EXPECT_EQ(result, QStringLiteral("не змінено")) << bad;
        EXPECT_EQ(window.focusWidget(), edit) << bad;
        // Moves the focus away again, or the next bad text would pass without the helper doing
        // anything.
        other->setFocus();
    }
}

TEST(TD1Dates, PresetDateTextGivesThePresetInTheShortDateFormat)
{
    const QDate today = QDate::currentDate();
    // Qt counts Monday as day 1, so the third entry is this week's Monday: on a Wednesday, day 3,
    // it goes back 1 - 3 = -2 days.
    const QDate expected[] = {today,
                              today.addDays(-1),
                              today.addDays(1 - today.dayOfWeek()),
                              QDate(today.year(), today.month(), 1),
                              QDate(today.year(), 1, 1),
                              QDate(1990, 1, 1)};
    for (int preset = 0; preset < 6; ++preset) {
        QString result;
        TD1::PresetDateText(preset, result);
        EXPECT_EQ(result, expected[preset].toString(QStringLiteral("dd.MM.yyyy"))) << preset;
    }
    EXPECT_EQ(QDate::fromString(QStringLiteral("01.01.1990"), QStringLiteral("dd.MM.yyyy")).dayOfWeek(), 1);
    // Presets run from 0 to 5. The numbers just outside leave the caller's text as it was.
    for (int preset : {-1, 6}) {
        QString result = QStringLiteral("як було");
        TD1::PresetDateText(preset, result);
        EXPECT_EQ(result, QStringLiteral("як було"));
    }
}

TEST_F(TD1DataHelpersTest, PickDateIntoControlShowsTheControlsDateAndTakesTheChoice)
{
    QLineEdit edit;
    QList<QDate> shown;
    bool accept = true;
    // Stands in for the date dialog. It receives the date to show by reference, changes it to the
    // chosen one and returns true, or returns false for a cancelled choice.
    TD1::SetDatePicker([&](QDateTime& date) {
        shown << date.date();
        if (!accept) return false;
        date = QDateTime(QDate(2023, 12, 31), QTime());
        return true;
    });
    struct Case {
        const char* text;
        QDate shown;
    };
    // A date without leading zeros is read too. Empty or unreadable text makes the picker start at
    // today.
    const Case cases[] = {
        {"05.03.2024", QDate(2024, 3, 5)},
        {"5.3.2024", QDate(2024, 3, 5)},
        {"", QDate::currentDate()},
        {"не дата", QDate::currentDate()},
    };
    for (const Case& c : cases) {
        edit.setText(QString::fromUtf8(c.text));
        td1->PickDateIntoControl(&edit);
        ASSERT_FALSE(shown.isEmpty());
        // takeLast empties the list again, so the check above proves for each case that the picker
        // was called.
        EXPECT_EQ(shown.takeLast(), c.shown) << c.text;
        EXPECT_EQ(edit.text(), QStringLiteral("31.12.2023"));
        // The chosen date is also kept in the session, not only written to the control.
        EXPECT_EQ(td1->CalendarDate().date(), QDate(2023, 12, 31));
    }
    accept = false;
    edit.setText(QStringLiteral("01.02.2020"));
    td1->PickDateIntoControl(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("01.02.2020"));
    // The picker is static and its lambda refers to local variables of this test, so it has to be
    // removed before they go. Without a picker the call is a program error.
    TD1::SetDatePicker({});
    EXPECT_THROW(td1->PickDateIntoControl(&edit), ProgramError);
}

// A name up to the first dot is expected: the host part without its domain.
TEST(TD1Misc, ComputerNameIsShortAndPresent)
{
    const QString name = TD1::GetComputerName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 16);
    EXPECT_FALSE(name.contains(QLatin1Char('.')));
}

// --- export ------------------------------------------------------------------------------------

TEST(TD1Export, MakeSafeFileNameReplacesTheNineteenCharacters)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Slashes become "-", angle brackets become round ones, and blanks, colons, "*", "?", "|" and
    // double quotes become "_", so ?" gives two. Dots vanish, as "Рах. 1.2" shows. Ukrainian
    // letters turn into similar Russian ones, while the apostrophe stays.
    const Case cases[] = {
        {"a\\b/c", "a-b-c"},
        {"x:y*z?\"q\"|w v", "x_y_z__q__w_v"},
        {"<ім'я>", "(им'я)"},
        {"Її Єє Ґґ", "Ии_Ее_Гг"},
        {"Рах. 1.2", "Рах_12"},
        {"Податкові накладні", "Податкови_накладни"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::MakeSafeFileName(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST_F(TD1DataHelpersTest, ExportHandsTheListOrDatasetToTheExportDialog)
{
    core::SettingsList settings(QStringList{QStringLiteral("PD_KEY_ID=3")});
    QWidget panel;
    QList<TD1::ExportRequest> requests;
    // Records the requests instead of exporting. The 7 is an arbitrary result that ExportDataSet
    // must hand back unchanged.
    TD1::SetExportDialog([&](const TD1::ExportRequest& r) {
        requests << r;
        return 7;
    });
    td1->ExportListGrid(&panel, QStringLiteral("FIRM"), settings);
    ASSERT_EQ(requests.size(), 1);
    // This reference points into the list, so it is read only before the next export appends to
    // it.
    const TD1::ExportRequest& list = requests[0];
    EXPECT_EQ(list.listPanel, &panel);
    EXPECT_EQ(list.tableName, QStringLiteral("FIRM"));
    EXPECT_EQ(list.settings, &settings);
    EXPECT_EQ(list.caption, core::TableCaption(QStringLiteral("FIRM")));
    // For a list the caption is looked up from the table name and the file name is made from that
    // caption. The dataset export below passes both on as given.
    EXPECT_EQ(list.fileName, core::MakeSafeFileName(list.caption));
    EXPECT_EQ(list.dataset, nullptr);

    // The query is never opened: the hand-over passes its address and does not need any rows.
    auto q = std::make_unique<db::Query>(td1->Database(), td1->ReadTransaction());
    EXPECT_EQ(td1->ExportDataSet(*q, QStringLiteral("Список документів"), settings, QStringLiteral("TovarDocList"),
                                 {QStringLiteral("QNUMBER")}, {QStringLiteral("Номер")}),
              7);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].listPanel, nullptr);
    EXPECT_EQ(requests[1].dataset, q.get());
    EXPECT_EQ(requests[1].caption, QStringLiteral("Список документів"));
    EXPECT_EQ(requests[1].fileName, QStringLiteral("TovarDocList"));
    EXPECT_EQ(requests[1].fieldNames, QStringList{QStringLiteral("QNUMBER")});
    EXPECT_EQ(requests[1].captions, QStringList{QStringLiteral("Номер")});

    // The dialog is static as well and its lambda refers to the local list, so it is removed here.
    // Exporting without one raises a ProgramError.
    TD1::SetExportDialog({});
    EXPECT_THROW(td1->ExportListGrid(&panel, QStringLiteral("FIRM"), settings), ProgramError);
}

// --- pick trees -----------------------------------------------------------------------------------

TEST(TD1PickTrees, DropRemovesTheFirstMatchAndFreesItsTree)
{
    // A QPointer turns null when its object is deleted, which makes the freeing visible. They are
    // declared outside the block so that they outlive the session in it.
    QPointer<QObject> dogState1, dogState2, grp, other;
    {
        TD1 td1;
        auto add = [&](const char* name, const char* key, QPointer<QObject>& keep) {
            auto tree = std::make_unique<QObject>();
            // The pointer has to be noted before the tree is moved into the cache, which owns it
            // from then on.
            keep = tree.get();
            td1.AddPickTree(QString::fromLatin1(name), QString::fromLatin1(key), std::move(tree));
        };
        add("DogState", "5", dogState1);
        add("GRP-TOVAR", "5", grp);
        add("DogState", "6", other);
        EXPECT_EQ(td1.FindPickTree(QStringLiteral("DogState"), QStringLiteral("5")), dogState1.data());
        // The category is compared with case.
        EXPECT_EQ(td1.FindPickTree(QStringLiteral("dogstate"), QStringLiteral("5")), nullptr);

        // Key 5 is used by two trees, so the category decides which one goes.
        td1.DropPickTreeCache(QStringLiteral("GRP-TOVAR"), QStringLiteral("5"));
        EXPECT_TRUE(grp.isNull());
        EXPECT_FALSE(dogState1.isNull());
        // Without a category the first tree of the key goes.
        td1.DropPickTreeCache(QString(), QStringLiteral("5"));
        EXPECT_TRUE(dogState1.isNull());
        // The tree under key 6 is left. Dropping a category and key that are not cached changes
        // nothing.
        EXPECT_EQ(td1.PickTreeCount(), 1);
        td1.DropPickTreeCache(QStringLiteral("DogState"), QStringLiteral("7"));
        EXPECT_EQ(td1.PickTreeCount(), 1);

        // The same category and key can be used again after a drop, and the search must return the
        // new tree.
        add("DogState", "5", dogState2);
        EXPECT_EQ(td1.FindPickTree(QStringLiteral("DogState"), QStringLiteral("5")), dogState2.data());
    }
    // The session module frees what is left.
    EXPECT_TRUE(other.isNull());
    EXPECT_TRUE(dogState2.isNull());

    TD1 td1;
    auto tree = std::make_unique<QObject>();
    QPointer<QObject> kept = tree.get();
    td1.AddPickTree(QStringLiteral("DogState"), QStringLiteral("5"), std::move(tree));
    // Clearing frees the trees at once, while the session goes on living.
    td1.ClearPickTreeCache();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(td1.PickTreeCount(), 0);
}

// --- MDI windows ---------------------------------------------------------------------------------------

TEST(TD1Mdi, ActivateMdiChildBringsTheTopmostOfSameCaptionForward)
{
    TD1 td1;
    EXPECT_FALSE(td1.ActivateMdiChild(QStringLiteral("Фірми")));  // no main window
    // The form is not passed to td1, yet the later calls find it. Before it existed the answer was
    // simply false.
    TVEDMainForm form;
    form.show();
    QMdiArea* area = form.MdiArea();
    // Each new window is shown and activated, so the stacking order follows the order of creation,
    // with the last one on top.
    auto addChild = [&](const QString& caption) {
        auto* w = new QWidget;
        w->setWindowTitle(caption);
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->show();
        area->setActiveSubWindow(sub);
        return sub;
    };
    QMdiSubWindow* older = addChild(QStringLiteral("Фірми"));
    QMdiSubWindow* newer = addChild(QStringLiteral("Фірми"));
    QMdiSubWindow* banks = addChild(QStringLiteral("Банки"));
    // Another caption is active, so the call has to bring a window forward. Of the two with the
    // wanted caption, newer lies above older and must win.
    area->setActiveSubWindow(banks);
    EXPECT_TRUE(td1.ActivateMdiChild(QStringLiteral("Фірми")));
    EXPECT_EQ(area->activeSubWindow(), newer);
    EXPECT_FALSE(older->isMinimized());

    // A minimised window comes back restored.
    newer->showMinimized();
    area->setActiveSubWindow(banks);
    QMdiSubWindow* first = nullptr;
    // StackingOrder lists the windows from bottom to top, so walking it backwards meets the
    // topmost match first. The test works the window out because minimising and activating may
    // have changed the order.
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend() && !first; ++it)
        if ((*it)->widget()->windowTitle() == QStringLiteral("Фірми")) first = *it;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(td1.ActivateMdiChild(QStringLiteral("Фірми")));
    EXPECT_EQ(area->activeSubWindow(), first);
    EXPECT_FALSE(first->isMinimized());

    // An unknown caption returns false and leaves the active window alone.
    EXPECT_FALSE(td1.ActivateMdiChild(QStringLiteral("Каса")));
    EXPECT_EQ(area->activeSubWindow(), first);
}

} // namespace
