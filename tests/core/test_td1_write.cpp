// Write transaction, query and record helpers of the session data module on a
// database created from sql/.
#include "core/data/TableDict.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/LocaleScope.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using testsupport::SessionTest;

namespace {

// Runs the session's write, query and record helpers through td1 on a real database and reads the
// stored rows back through the same object, so a case checks both the statement built and its
// effect. Failures are checked twice: as the exception that reaches the caller and as the text
// collected in messages. Counts such as one row after one insert hold only while BANKS is empty at
// the start of a case. The later cases compare generated SQL as exact text, then run it against
// the schema, since a well-formed string may still name a column that does not exist.
class TD1Test : public SessionTest {
protected:
    int count(const QString& sql)
    {
        // SelectValue picks the result column by name, so the SQL passed in has to alias its count
        // as N.
        return td1->SelectValue(sql, {}, {}, QStringLiteral("N"), QMetaType::Int).toInt();
    }
    // Sets the key and the name only. The key must be unused within the case, because the database
    // refuses a second row with the same B_KEY_ID.
    void addBank(int key, const QString& name)
    {
        td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_NAME")}, {key, name},
                          true);
    }
};

TEST_F(TD1Test, DuplicateKeyRollsBackReportsAndRethrows)
{
    // This row is stored by a write of its own, before the failing one, so it has to survive the
    // rollback and gives the final count of 1.
    addBank(1, QStringLiteral("Перший"));
    auto q = td1->NewWriteQuery();
    q->setSql(QStringLiteral("INSERT INTO BANKS (B_KEY_ID, B_NAME) VALUES (1, 'Дубль')"));
    try {
        td1->ExecWrite(*q);
        // FAIL leaves the test at once. Without it a missing exception would skip the checks in
        // the catch block and the case would pass.
        FAIL() << "the duplicate was accepted";
    } catch (const db::DbError& e) {
        // Stops here when nothing was reported, because first() below needs a non-empty list.
        ASSERT_EQ(messages->messages().size(), 1);
        const auto& m = messages->messages().first();
        // The fixed heading ends in a space and CR LF, then comes the database's own text.
        // Comparing with e.text() also shows that the rethrown exception is the one that was
        // reported.
        EXPECT_EQ(m.text, QStringLiteral("Помилка запису до бази даних. \r\n") + e.text());
        EXPECT_EQ(m.kind, core::MsgKind::Error);
        EXPECT_EQ(m.buttons, core::mbOK);
    }
    // The rollback has to be finished by the time the exception gets here: a transaction left open
    // would carry the failed state into the next write.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS")), 1);
}

TEST_F(TD1Test, OtherFailuresGetTheUnknownErrorMessage)
{
    EXPECT_THROW(td1->RunWrite([&] {
        // The insert succeeds inside the outer RunWrite, and the exception after it must still
        // undo it. A record helper called within RunWrite therefore may not commit on its own, or
        // the count below would be 1.
        addBank(2, QStringLiteral("Буде скасовано"));
        // Not a DbError, so it takes the general branch: another heading, followed by what(), here
        // "boom".
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    // Comparing the whole list also proves that the failure was reported once, and not again by
    // the nested insert.
    ASSERT_EQ(messages->texts(), QStringList{QStringLiteral("Невідома помилка. \r\nboom")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS")), 0);
}

TEST_F(TD1Test, StartingAWriteCommitsThePendingOne)
{
    td1->StartWrite();
    addBank(3, QStringLiteral("Перша транзакція"));
    // A second StartWrite commits the open transaction before it begins a new one. The rollback
    // after it then has only an empty transaction to undo, and row 3 stays. If the first
    // transaction had merely been continued, the count would be 0.
    td1->StartWrite();
    td1->RollbackWrite();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS")), 1);
}

TEST_F(TD1Test, NotConnectedWritesDoNothingAndExecutionIsReported)
{
    td1->CloseConnection();
    // Without a connection these three calls must return quietly. The single message expected at
    // the end belongs to ExecWrite, so none of them may report anything either.
    td1->StartWrite();
    td1->CommitWrite();
    td1->RollbackWrite();
    // A write query can still be created and given its SQL while disconnected; the error comes
    // only on execution.
    auto q = td1->NewWriteQuery();
    q->setSql(QStringLiteral("DELETE FROM BANKS"));
    EXPECT_THROW(td1->ExecWrite(*q), db::DbError);
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
}

TEST_F(TD1Test, UpdateRecordBuildsTheStatementAndBindsValues)
{
    addBank(5, QStringLiteral("Старий"));
    addBank(6, QStringLiteral("Інший"));
    // The last argument tells whether the keys are quoted as text; it is false here because
    // B_KEY_ID is a number. The new name contains apostrophes and must arrive unchanged, which
    // works because new values are bound and not written into the statement.
    EXPECT_TRUE(td1->UpdateRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {5},
                                  {QStringLiteral("B_NAME")}, {QStringLiteral("Новий 'банк'")}, true, false));
    EXPECT_EQ(td1->LookupField(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {5}, QStringLiteral("B_NAME"), false),
              QStringLiteral("Новий 'банк'"));
    // Quoted keys: an inner quote is doubled and matches literally.
    EXPECT_TRUE(td1->UpdateRecord(QStringLiteral("BANKS"), {QStringLiteral("B_NAME")}, {QStringLiteral("Новий 'банк'")},
                                  {QStringLiteral("B_MFO")}, {QStringLiteral("300001")}, true, true));
    // Read back by number, so the value can be there only if the update above found row 5 by its
    // quoted name.
    EXPECT_EQ(td1->LookupField(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {5}, QStringLiteral("B_MFO"), false),
              QStringLiteral("300001"));
    // A key list updates each key of it.
    td1->UpdateRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {QStringLiteral("5,6")},
                      {QStringLiteral("B_MFO")}, {QStringLiteral("300002")}, true, false);
    // Row 5 held 300001 and row 6 had no code from this case, so a count of 2 shows that both keys
    // of the list "5,6" were updated.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS WHERE B_MFO = '300002'")), 2);
}

TEST_F(TD1Test, UnsafeKeysAndMissingConditionsAreRefusedAndTouchNothing)
{
    addBank(7, QStringLiteral("Цілий"));
    // Reads the name of row 7 again after all the refused calls; any statement that got through
    // would have changed the name or removed the row.
    const auto name = [&] {
        return td1->LookupField(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {7}, QStringLiteral("B_NAME"), false);
    };
    // Text that is not a key list never reaches the statement unquoted.
    EXPECT_THROW(td1->UpdateRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {QStringLiteral("7) OR (1=1")},
                                   {QStringLiteral("B_NAME")}, {QStringLiteral("x")}, true, false),
                 ProgramError);
    // With no key fields there would be no WHERE clause, and the update would change the whole
    // table. That is refused as a ProgramError, before any SQL runs.
    EXPECT_THROW(td1->UpdateRecord(QStringLiteral("BANKS"), {}, {}, {QStringLiteral("B_NAME")}, {QStringLiteral("x")},
                                   true, false),
                 ProgramError);
    EXPECT_THROW(td1->DeleteRecord(QStringLiteral("BANKS"), {}, {}, true, false), ProgramError);
    // Written unquoted, this text would make the condition true for each row and empty the table.
    EXPECT_THROW(td1->DeleteRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {QStringLiteral("0 OR 1=1")},
                                   true, false),
                 ProgramError);
    // Two columns but one value: the lists are matched by position, so differing lengths are
    // refused instead of leaving B_MFO without a value.
    EXPECT_THROW(td1->UpdateRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {7},
                                   {QStringLiteral("B_NAME"), QStringLiteral("B_MFO")}, {QStringLiteral("x")}, true, false),
                 ProgramError);
    EXPECT_EQ(name(), QStringLiteral("Цілий"));
    // A refused call must not leave a write transaction open behind it.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
}

TEST_F(TD1Test, DeleteRecordMatchesNullsListsAndQuotedText)
{
    addBank(10, QStringLiteral("A"));
    addBank(11, QStringLiteral("B"));
    addBank(12, QStringLiteral("O'Brien"));
    // Only the key is given, so B_NAME is null in this row.
    td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {13}, true);
    // A null key value has to become an IS NULL test. In SQL a comparison "= NULL" is never true,
    // so row 13 would stay and the count would be 4, not 3.
    td1->DeleteRecord(QStringLiteral("BANKS"), {QStringLiteral("B_NAME")}, {QVariant()}, true, false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS")), 3);
    // With quoting on, the inner apostrophe is doubled in the statement, so the literal matches
    // O'Brien.
    td1->DeleteRecord(QStringLiteral("BANKS"), {QStringLiteral("B_NAME")}, {QStringLiteral("O'Brien")}, true, true);
    // A blank after the comma is allowed in a key list. This removes rows 10 and 11, the last two
    // of the three left.
    td1->DeleteRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {QStringLiteral("10, 11")}, true, false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM BANKS")), 0);
}

TEST_F(TD1Test, InsertRecordWritesABlobFromAStream)
{
    // The length is given because the data holds a zero byte; without it the array would end there
    // and have two bytes instead of four.
    QByteArray data("\x01\x02\x00\xFF", 4);
    // QBuffer works on data in place, so data must outlive it, and it has to be opened before
    // anything can be read from it.
    QBuffer stream(&data);
    stream.open(QIODevice::ReadOnly);
    // The blob column is named apart from the field list, and its contents come from the stream,
    // not from a value.
    td1->InsertRecord(QStringLiteral("TBL_FILES"), {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_FILENAME")},
                      {1, QStringLiteral("рахунок.pdf")}, true, QStringLiteral("TF_FILE"), &stream);
    const QVariant v = td1->SelectValue(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_KEY_ID = 1"), {}, {},
                                        QStringLiteral("TF_FILE"), QMetaType::QByteArray);
    // Equality over all four bytes rules out both a cut at the zero byte and a text conversion of
    // 0xFF.
    EXPECT_EQ(v.toByteArray(), data);
}

TEST_F(TD1Test, SelectValueGivesTheEmptyValueOfTheTypeAndRaisesErrors)
{
    // Finds nothing for key -99 but does return a row for key 20 further down, so the same
    // statement serves both outcomes.
    const QString none = QStringLiteral("SELECT B_KEY_ID AS V FROM BANKS WHERE B_KEY_ID = :K");
    struct Case { QMetaType::Type type; QVariant expected; };
    for (const Case& c : {Case{QMetaType::Int, 0}, Case{QMetaType::Double, 0.0}, Case{QMetaType::Bool, false},
                          Case{QMetaType::QString, QString()}}) {
        // No row matches, and the result is the empty value of the requested type, such as 0 for
        // Int or false for Bool. Callers can convert it without testing for a missing row first.
        const QVariant v = td1->SelectValue(none, {QStringLiteral("K")}, {-99}, QStringLiteral("V"), c.type);
        EXPECT_EQ(v, c.expected) << QMetaType(c.type).name();
    }
    addBank(20, QStringLiteral("Є"));
    // The column is an integer, but the result follows the requested type: 20 comes back as the
    // text "20".
    EXPECT_EQ(td1->SelectValue(none, {QStringLiteral("K")}, {20}, QStringLiteral("V"), QMetaType::QString),
              QVariant(QStringLiteral("20")));
    // An error is not "no row".
    EXPECT_THROW(td1->SelectValue(QStringLiteral("SELECT NO_SUCH_COLUMN AS V FROM BANKS"), {}, {}, QStringLiteral("V"),
                                  QMetaType::Int),
                 db::DbError);
}

TEST_F(TD1Test, OpenQuerySqlWritesOnlyIntegerListsIntoTheText)
{
    for (int k : {31, 32, 33}) addBank(k, QStringLiteral("Банк %1").arg(k));
    auto q = td1->NewQuery();
    // KEYS stands inside "in (...)" and is replaced in the text, because one bound parameter
    // cannot stand for several values. NAME stays an ordinary parameter.
    const QString sql = QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_KEY_ID in (:KEYS) AND B_NAME <> :NAME ORDER BY B_KEY_ID");
    // No bank is called "-", so the name condition lets all rows through and the list alone
    // selects 31 and 33. The 33 before the field name is the key to move to after opening.
    td1->OpenQuerySql(*q, sql, true, {}, {}, 33, QStringLiteral("B_KEY_ID"), {QStringLiteral("31,33"), QStringLiteral("-")},
                      {QStringLiteral("KEYS"), QStringLiteral("NAME")});
    // The list is now part of the SQL text, so the query no longer has a parameter of that name.
    EXPECT_FALSE(q->hasParam(QStringLiteral("KEYS")));
    EXPECT_EQ(q->field(0).asInteger(), 33);  // relocated to the remembered key
    q->first();
    EXPECT_EQ(q->field(0).asInteger(), 31);
    // Put into the text, this value would close the bracket early and add a condition that is
    // always true. It is refused with a ProgramError, not sent to the server.
    EXPECT_THROW(td1->OpenQuerySql(*q, sql, true, {}, {}, 0, QString(),
                                   {QStringLiteral("31) OR (1=1"), QStringLiteral("-")},
                                   {QStringLiteral("KEYS"), QStringLiteral("NAME")}),
                 ProgramError);
    // A relocation key that is absent leaves the first row current.
    td1->OpenQuerySql(*q, sql, true, {}, {}, 999, QStringLiteral("B_KEY_ID"), {QStringLiteral("32,33"), QStringLiteral("-")},
                      {QStringLiteral("KEYS"), QStringLiteral("NAME")});
    EXPECT_EQ(q->field(0).asInteger(), 32);
}

TEST_F(TD1Test, FilterParamsSwitchFiltersOnAndOff)
{
    addBank(41, QStringLiteral("Альфа"));
    addBank(42, QStringLiteral("Бета"));
    auto q = td1->NewQuery();
    // Each filter has a switch: a row passes when the name matches or when the switch is -1. The
    // switch for column B_NAME is called FILTER_FB_NAME.
    td1->OpenQuerySql(*q,
                      QStringLiteral("SELECT COUNT(*) AS N FROM BANKS WHERE ((B_NAME = :B_NAME) or (:FILTER_FB_NAME = -1))"),
                      false, {}, {}, 0, QString(), {}, {});
    // SetFilterParams also runs the query, since the field is read straight after it. The filter
    // is on, so only the equal name counts: 1 of 2.
    td1->SetFilterParams(*q, {QStringLiteral("B_NAME")}, {true}, {QStringLiteral("Бета")});
    EXPECT_EQ(q->field(0).asInteger(), 1);
    // Switched off, the second half of the condition holds for both rows. The null value does no
    // harm, as the comparison with it is no longer needed.
    td1->SetFilterParams(*q, {QStringLiteral("B_NAME")}, {false}, {QVariant()});
    EXPECT_EQ(q->field(0).asInteger(), 2);
}

TEST_F(TD1Test, GeneratorsAndQueryNames)
{
    // True advances the generator and false only reads it. The checks are relative to this first
    // value, so they do not depend on where the generator starts.
    const int a = td1->GetGeneratorValue(QStringLiteral("BANKS_KEY_GEN"), true);
    EXPECT_EQ(td1->GetGeneratorValue(QStringLiteral("BANKS_KEY_GEN"), false), a);
    EXPECT_EQ(td1->GetGeneratorValue(QStringLiteral("BANKS_KEY_GEN"), true), a + 1);
    // A generator's name cannot be a bound parameter and has to go into the statement text, so
    // anything that is not a plain name is refused.
    EXPECT_THROW(td1->GetGeneratorValue(QStringLiteral("X, 1) FROM RDB$DATABASE; --"), true), ProgramError);

    QObject owner;
    owner.setObjectName(QStringLiteral("D1"));
    // The name is made from the owner's object name, "_Q_" and a running number, or the given name
    // in place of the number.
    EXPECT_EQ(td1->CreateQuery(&owner)->objectName(), QStringLiteral("D1_Q_1"));
    EXPECT_EQ(td1->CreateQuery(&owner)->objectName(), QStringLiteral("D1_Q_2"));
    EXPECT_EQ(td1->CreateQuery(&owner, QStringLiteral("MyFirmDS"))->objectName(), QStringLiteral("D1_Q_MyFirmDS"));
}

TEST_F(TD1Test, RecordSelectSqlJoinsTheCounterpartyWhereTheTableHasOne)
{
    // A left join, so that an act without a counterparty is still returned. The leading space
    // belongs to the text compared.
    EXPECT_EQ(td1->RecordSelectSql(QStringLiteral("ACT"), true),
              QStringLiteral(" select * from ACT left join FIRM on F_KEY_ID=A_F_ID where A_KEY_ID=:A_KEY_ID"));
    // The join is asked for here too, but it is left out because BANKS has no counterparty column.
    EXPECT_EQ(td1->RecordSelectSql(QStringLiteral("BANKS"), true),
              QStringLiteral(" select * from BANKS where B_KEY_ID=:B_KEY_ID"));
    // The statements built run on the real schema.
    auto q = td1->NewQuery();
    // Values come before parameter names in this call. The parameter is called after the key
    // column, as RecordSelectSql wrote it.
    td1->OpenQuerySqlVar(*q, td1->RecordSelectSql(QStringLiteral("ACT"), true), true, {}, {}, 0, QString(), {1},
                         {QStringLiteral("A_KEY_ID")});
    EXPECT_TRUE(q->isEmpty());
}

// Every table of the dictionary against the schema of sql/: the role columns it names
// exist, and the record select, a lookup of each role column and an update of them by key
// run. A table whose row names a column it does not have fails here by name.
TEST_F(TD1Test, StatementsBuiltFromTheDictionaryRunForEveryTable)
{
    auto columnsQuery = td1->NewQuery();
    // The catalogue pads its names with blanks to a fixed width; without TRIM contains() would not
    // find a plain column name.
    columnsQuery->setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS F FROM RDB$RELATION_FIELDS "
                                        "WHERE RDB$RELATION_NAME = :T"));
    columnsQuery->prepare();
    const auto columnsOf = [&](const QString& table) {
        QStringList columns;
        // One prepared query serves all tables, so it has to be closed before it gets the next
        // table name and is opened again.
        columnsQuery->close();
        columnsQuery->setParam(QStringLiteral("T"), table);
        columnsQuery->open();
        for (; !columnsQuery->eof(); columnsQuery->next()) columns << columnsQuery->field(QStringLiteral("F")).asString();
        return columns;
    };

    int tables = 0;
    for (const core::TableDictRow& row : core::tableDictRows()) {
        const QString table = QString::fromLatin1(row.name);
        // Adds the table's name to each failure reported in this pass, including those that print
        // only a column.
        SCOPED_TRACE(table.toStdString());
        const QStringList columns = columnsOf(table);
        // The catalogue query returns no rows for an unknown table instead of failing, so an empty
        // list means that the table does not exist.
        ASSERT_FALSE(columns.isEmpty()) << "no such table";
        QStringList roles;
        for (int cell = core::tcDeleted; cell < core::tcCount; ++cell) {
            const QString column = core::TableColumn(table, cell);
            // An empty name means that the table has no column for this role, which is allowed.
            if (column.isEmpty()) continue;
            EXPECT_TRUE(columns.contains(column)) << column.toStdString();
            roles << column;
        }

        const QString key = td1->RecordKeyColumn(table);
        // Not a fatal failure: the remaining tables are still checked. This one is skipped before
        // it is counted, so the total at the end is short as well.
        if (key.isEmpty()) {
            ADD_FAILURE() << "no key column";
            continue;
        }
        EXPECT_TRUE(columns.contains(key)) << key.toStdString();

        // The record by its key: one statement, with and without the counterparty.
        for (const bool joinFirm : {false, true}) {
            const QString sql = td1->RecordSelectSql(table, joinFirm);
            auto q = td1->NewQuery();
            // Exceptions are turned into failures with the statement's text, so one run lists all
            // broken tables and not just the first.
            try {
                td1->OpenQuerySqlVar(*q, sql, true, {}, {}, 0, QString(), {-1}, {key});
                EXPECT_TRUE(q->isEmpty());
            } catch (const std::exception& e) {
                ADD_FAILURE() << sql.toStdString() << ": " << e.what();
            }
        }

        // Each role column read through a lookup, and all of them written by key.
        for (const QString& column : roles) {
            try {
                EXPECT_TRUE(td1->LookupField(table, {key}, {-1}, column, false).isEmpty());
            } catch (const std::exception& e) {
                ADD_FAILURE() << column.toStdString() << ": " << e.what();
            }
        }
        QStringList setFields = roles;
        // The key is taken out so that the update does not rewrite it. If nothing else is left,
        // the key is put back, because an UPDATE needs at least one column to set.
        setFields.removeAll(key);
        if (setFields.isEmpty()) setFields << key;
        try {
            // QVariantList(n) holds n null values, one for each column, as the helper requires
            // equal lengths. Key -1 matches no row, so the nulls are not stored anywhere; the
            // server only has to accept the statement.
            td1->UpdateRecord(table, {key}, {-1}, setFields, QVariantList(setFields.size()), true, false);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "update: " << e.what();
        }
        ++tables;
    }
    // Shows that the loop really went through the dictionary. A table added to or removed from it
    // changes this number.
    EXPECT_EQ(tables, 99);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
}

// The plans' table names no role column in the dictionary: its records are found by the
// primary key of the table itself.
TEST_F(TD1Test, RecordSelectOfATableWithoutDictionaryKeyUsesItsPrimaryKey)
{
    // The precondition of the case: if the dictionary named a key for this table, the fallback to
    // the primary key would not be reached.
    ASSERT_TRUE(core::TableKeyColumn(QStringLiteral("CAD_LAYOUT")).isEmpty());
    EXPECT_EQ(td1->RecordKeyColumn(QStringLiteral("CAD_LAYOUT")), QStringLiteral("CL_KEY_ID"));
    EXPECT_EQ(td1->RecordSelectSql(QStringLiteral("CAD_LAYOUT"), true),
              QStringLiteral(" select * from CAD_LAYOUT where CL_KEY_ID=:CL_KEY_ID"));
    EXPECT_EQ(td1->RecordKeyColumn(QStringLiteral("STAND_ATT")), QStringLiteral("SA_KEY_ID"));

    td1->InsertRecord(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME")},
                      {7, QStringLiteral("Павільйон 1")}, true);
    auto q = td1->NewQuery();
    td1->OpenQuerySqlVar(*q, td1->RecordSelectSql(QStringLiteral("CAD_LAYOUT"), false), true, {}, {}, 0, QString(),
                         {7}, {QStringLiteral("CL_KEY_ID")});
    ASSERT_FALSE(q->isEmpty());
    EXPECT_EQ(q->field(QStringLiteral("CL_SNAME")).asString(), QStringLiteral("Павільйон 1"));

    // A table the database does not know, or one without a key of one column, is refused
    // by name instead of giving a statement that cannot run.
    for (const char* table : {"NO_SUCH_TABLE", "RDB$DATABASE"}) {
        try {
            td1->RecordSelectSql(QString::fromLatin1(table), false);
            // Does not end the test, so the second table name is tried even if the first one was
            // accepted.
            ADD_FAILURE() << table << ": no exception";
        } catch (const ProgramError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(table))) << e.text().toStdString();
        }
    }
}

TEST_F(TD1Test, BuildLookupSqlQuotesOnlyWhenAsked)
{
    // The apostrophe is doubled inside the quotes, giving 'O''B'. The two blanks after WHERE and
    // the one at the end are part of the exact text.
    EXPECT_EQ(td1->BuildLookupSql(QStringLiteral("BANKS"), {QStringLiteral("B_NAME")}, {QStringLiteral("O'B")},
                                  QStringLiteral("B_KEY_ID"), true),
              QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE  (B_NAME IN ('O''B')) "));
    // Without key fields there is no WHERE clause. The last argument replaces the column in the
    // select list, so it has to carry the alias S under which the result is read.
    EXPECT_EQ(td1->BuildLookupSql(QStringLiteral("RDB$DATABASE"), {}, {}, QStringLiteral("S"), false,
                                  QStringLiteral("GEN_ID(G, 0) as S")),
              QStringLiteral("SELECT GEN_ID(G, 0) as S FROM RDB$DATABASE"));
}

TEST_F(TD1Test, LookupFieldsReadsSeveralColumns)
{
    td1->InsertRecord(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_NAME"), QStringLiteral("B_MFO")},
                      {50, QStringLiteral("Приват"), QStringLiteral("305299")}, true);
    QStringList out;
    // The values come back in the order in which the columns were asked for, not in the order of
    // the table.
    EXPECT_TRUE(td1->LookupFields(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID")}, {50},
                                  {QStringLiteral("B_NAME"), QStringLiteral("B_MFO")}, out));
    EXPECT_EQ(out, (QStringList{QStringLiteral("Приват"), QStringLiteral("305299")}));
}

TEST_F(TD1Test, SumLinkedDocsIgnoresDeletedSlaves)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SCHET (S_KEY_ID, S_TOTAL) VALUES (1, 1000)"), {}, {}, false);
        // Each tuple is key, total and deletion mark; -1 marks the third document as deleted.
        for (auto [key, total, deleted] : {std::tuple{1, 300.0, 0}, std::tuple{2, 200.0, 0}, std::tuple{3, 400.0, -1}}) {
            td1->InsertRecord(QStringLiteral("RASHOD"),
                              {QStringLiteral("R_KEY_ID"), QStringLiteral("R_TOTAL"), QStringLiteral("R_IS_DELETED")},
                              {key, total, deleted}, false);
            // The link row ties each document to master 1 by table name and key. The deleted one
            // is linked too, so only its own mark can keep it out of the sum.
            td1->InsertRecord(QStringLiteral("TBL_SLAVE"),
                              {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                               QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                              {QStringLiteral("SCHET"), 1, QStringLiteral("RASHOD"), key}, false);
        }
    });
    const auto sum = [&](bool remainder) {
        return td1->SumLinkedDocs(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), QStringLiteral("R_KEY_ID"),
                                  QStringLiteral("S_TOTAL"), QStringLiteral("R_TOTAL"), 1, QStringLiteral("S_KEY_ID"),
                                  QStringLiteral("R_IS_DELETED"), remainder);
    };
    // 300 + 200; the 400 of the deleted document is not added.
    EXPECT_DOUBLE_EQ(sum(false), 500.0);
    EXPECT_DOUBLE_EQ(sum(true), 500.0 + 0.0);
}

TEST_F(TD1Test, TextToFieldValueFollowsTheFieldType)
{
    auto q = td1->NewQuery();
    // One row with a column of each kind: the helper looks the field up by name and converts the
    // text according to that field's type and size.
    td1->OpenQuerySql(*q, QStringLiteral("SELECT CAST('' AS VARCHAR(10)) AS T, CAST(0 AS INTEGER) AS I,"
                                         " CAST(0 AS DOUBLE PRECISION) AS F, CURRENT_TIMESTAMP AS D FROM RDB$DATABASE"),
                      true, {}, {}, 0, QString(), {}, {});
    // The first ten characters are kept, up to the "g", counting CR, LF and the tab as one each.
    // CR LF then shrinks to LF and the tab becomes a blank, which leaves nine. The limit of 50 has
    // no effect, as the field is shorter.
    EXPECT_EQ(td1->TextToFieldValue(*q, QStringLiteral("T"), QStringLiteral("ab\r\ncd\tefghijkl"), 50).toString(),
              QStringLiteral("ab\ncd efg"));  // cut to the field first, then CR LF becomes LF
    // Text that is not wholly a number gives 0, not the leading 12.
    EXPECT_EQ(td1->TextToFieldValue(*q, QStringLiteral("I"), QStringLiteral("12x"), 50).toInt(), 0);
    EXPECT_EQ(td1->TextToFieldValue(*q, QStringLiteral("I"), QStringLiteral("42"), 50).toInt(), 42);
    {
        // A number is read in the default locale: the program's own is Ukrainian.
        testsupport::LocaleScope c(QLocale::c());
        EXPECT_DOUBLE_EQ(td1->TextToFieldValue(*q, QStringLiteral("F"), QStringLiteral("2.5"), 50).toDouble(), 2.5);
    }
    {
        testsupport::LocaleScope ukrainian(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        EXPECT_DOUBLE_EQ(td1->TextToFieldValue(*q, QStringLiteral("F"), QStringLiteral("2,5"), 50).toDouble(), 2.5);
    }
    // Day first: the fifth of March, not the third of May.
    EXPECT_EQ(td1->TextToFieldValue(*q, QStringLiteral("D"), QStringLiteral("05.03.2025"), 50).toDateTime().date(),
              QDate(2025, 3, 5));
    // Text that cannot be read as a date gives today's date instead of a null or an error.
    EXPECT_EQ(td1->TextToFieldValue(*q, QStringLiteral("D"), QStringLiteral("не дата"), 50).toDateTime().date(),
              QDate::currentDate());
    // An unknown field gives an invalid QVariant and no exception, so callers can test for it.
    EXPECT_FALSE(td1->TextToFieldValue(*q, QStringLiteral("NONE"), QStringLiteral("x"), 50).isValid());
}

TEST(SqlText, IntegerListsAndInSubstitution)
{
    struct Case { const char* text; bool ok; };
    // Accepted text goes into SQL unquoted, so only whole numbers between commas pass, with a sign
    // and blanks allowed. An empty list is refused too, since "IN ()" is not valid SQL.
    for (const Case& c : {Case{"12", true}, Case{"12,15,20", true}, Case{" -3 , 4 ", true}, Case{"", false},
                          Case{"1,", false}, Case{"1;2", false}, Case{"1) OR (1=1", false}, Case{"'1'", false},
                          Case{"1.5", false}})
        EXPECT_EQ(core::IsIntegerList(QString::fromLatin1(c.text)), c.ok) << c.text;
    QString sql = QStringLiteral("SELECT * FROM T WHERE A IN (:Keys) OR B in (:KEYS)");
    // Letter case is ignored in both the keyword and the parameter name, each occurrence is
    // replaced, and the keyword is written back as IN.
    EXPECT_TRUE(core::SubstituteInList(sql, QStringLiteral("KEYS"), QStringLiteral("1,2,3")));
    EXPECT_EQ(sql, QStringLiteral("SELECT * FROM T WHERE A IN (1,2,3) OR B IN (1,2,3)"));
    // The result tells whether a placeholder of that name was found, so the caller knows when the
    // parameter still has to be bound.
    EXPECT_FALSE(core::SubstituteInList(sql, QStringLiteral("OTHER"), QStringLiteral("x")));
}

} // namespace
