// Which tables a statement reads and which a commit wrote, as the engine and the database's
// dependencies tell them, on a real embedded database.
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/TableUse.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

using namespace db;

namespace {

// Documents, their payments (read through a view, a procedure and a function), a log that
// a trigger writes and a total a procedure writes.
const char kSchema[] =
    "CREATE TABLE DOC (ID INTEGER NOT NULL PRIMARY KEY, TOTAL DOUBLE PRECISION);\n"
    "CREATE TABLE PAY (ID INTEGER NOT NULL PRIMARY KEY, DOC_ID INTEGER, SUMMA DOUBLE PRECISION);\n"
    "CREATE TABLE LINK (ID INTEGER NOT NULL PRIMARY KEY, DOC_ID INTEGER);\n"
    "CREATE TABLE RATE (ID INTEGER NOT NULL PRIMARY KEY, R DOUBLE PRECISION);\n"
    "CREATE TABLE DOC_LOG (ID INTEGER, DOC_ID INTEGER);\n"
    "CREATE TABLE OTHER (ID INTEGER);\n"
    "CREATE VIEW LIVE_PAY AS SELECT * FROM PAY WHERE SUMMA > 0;\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE LINK_COUNT (D INTEGER) RETURNS (N INTEGER) AS\n"
    "BEGIN\n"
    "  SELECT COUNT(*) FROM LINK WHERE DOC_ID = :D INTO :N;\n"
    "  SUSPEND;\n"
    "END^\n"
    "CREATE FUNCTION LAST_RATE RETURNS DOUBLE PRECISION AS\n"
    "BEGIN\n"
    "  RETURN (SELECT MAX(R) FROM RATE);\n"
    "END^\n"
    "CREATE PROCEDURE PAY_TOTAL (D INTEGER) AS\n"
    "BEGIN\n"
    "  UPDATE DOC SET TOTAL = (SELECT SUM(SUMMA) FROM PAY WHERE DOC_ID = :D) WHERE ID = :D;\n"
    "END^\n"
    "CREATE TRIGGER PAY_AI FOR PAY AFTER INSERT AS\n"
    "BEGIN\n"
    "  INSERT INTO DOC_LOG (ID, DOC_ID) VALUES (NEW.ID, NEW.DOC_ID);\n"
    "  EXECUTE PROCEDURE PAY_TOTAL NEW.DOC_ID;\n"
    "END^\n"
    "SET TERM ; ^\n";

class TableUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        path = testsupport::tempDir() + QStringLiteral("/table-use-%1.fdb").arg(++n);
        QFile::remove(path);
        ConnectParams p;
        p.database = path;
        database.create(p, 8192, false);
        ScriptRunner runner(database);
        const auto errors = runner.run(QString::fromLatin1(kSchema));
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
        read = std::make_unique<Transaction>(database, Transaction::readParams());
        write = std::make_unique<Transaction>(database, Transaction::writeParams());
        TakeTablesWritten(database);
    }
    void TearDown() override
    {
        read.reset();
        write.reset();
        database.close();
        QFile::remove(path);
    }
    void run(const QString& sql)
    {
        Query q(database, *write);
        q.setSql(sql);
        q.exec();
    }
    QStringList sorted(const QSet<QString>& tables)
    {
        QStringList list(tables.cbegin(), tables.cend());
        list.sort();
        return list;
    }

    QString path;
    Database database;
    std::unique_ptr<Transaction> read, write;
};

// A statement reads the tables of its plan, a view's and those of the procedures and
// functions it calls; a sub-select and a join count as the main table does.
TEST_F(TableUseTest, AStatementReadsTheTablesOfItsPlanItsViewsProceduresAndFunctions)
{
    const struct {
        const char* sql;
        QStringList tables;
    } cases[] = {
        {"SELECT D.* FROM DOC D", {"DOC"}},
        {"SELECT D.*, (SELECT SUM(P.SUMMA) FROM PAY P WHERE P.DOC_ID=D.ID) AS PAID FROM DOC D", {"DOC", "PAY"}},
        {"SELECT D.ID FROM DOC D LEFT JOIN LIVE_PAY P ON P.DOC_ID=D.ID", {"DOC", "PAY"}},
        {"SELECT D.ID, (SELECT N FROM LINK_COUNT(D.ID)) AS LINKS FROM DOC D", {"DOC", "LINK"}},
        {"SELECT D.ID, LAST_RATE() AS R FROM DOC D", {"DOC", "RATE"}},
        {"SELECT ID FROM DOC UNION ALL SELECT ID FROM OTHER", {"DOC", "OTHER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Query q(database, *read);
        q.setSql(QString::fromLatin1(c.sql));
        q.prepare();
        EXPECT_EQ(sorted(TablesRead(q)), c.tables);
        EXPECT_TRUE(ReadsAnyOf(q, {QStringLiteral("doc")}));
        EXPECT_FALSE(ReadsAnyOf(q, {QStringLiteral("DOC_LOG")}));
    }
}

// Every table a commit wrote, as the engine counts it: the statement's own, its trigger's
// and the procedure's the trigger ran; what was told once is not told again, and a
// statement that wrote nothing tells nothing.
TEST_F(TableUseTest, TheTablesWrittenIncludeThoseOfTriggersAndProcedures)
{
    run(QStringLiteral("INSERT INTO DOC (ID, TOTAL) VALUES (1, 0)"));
    write->commit();
    EXPECT_EQ(TakeTablesWritten(database), QStringList{QStringLiteral("DOC")});
    EXPECT_TRUE(TakeTablesWritten(database).isEmpty());

    run(QStringLiteral("INSERT INTO PAY (ID, DOC_ID, SUMMA) VALUES (1, 1, 50)"));
    write->commit();
    EXPECT_EQ(TakeTablesWritten(database),
              (QStringList{QStringLiteral("DOC"), QStringLiteral("DOC_LOG"), QStringLiteral("PAY")}));

    run(QStringLiteral("DELETE FROM OTHER WHERE ID = 5"));
    write->commit();
    EXPECT_TRUE(TakeTablesWritten(database).isEmpty()) << "no row of OTHER was deleted";

    run(QStringLiteral("UPDATE OTHER SET ID = 1"));
    run(QStringLiteral("INSERT INTO OTHER (ID) VALUES (1)"));
    run(QStringLiteral("DELETE FROM OTHER"));
    write->commit();
    EXPECT_EQ(TakeTablesWritten(database), QStringList{QStringLiteral("OTHER")});

    // A write rolled back was counted all the same: the one who rolls back takes it so.
    run(QStringLiteral("INSERT INTO OTHER (ID) VALUES (2)"));
    write->rollback();
    EXPECT_EQ(TakeTablesWritten(database), QStringList{QStringLiteral("OTHER")});
    EXPECT_TRUE(TakeTablesWritten(database).isEmpty());

    // A table made after the names were read is named too.
    ScriptRunner runner(database);
    ASSERT_TRUE(runner.run(QStringLiteral("CREATE TABLE LATER (ID INTEGER);")).isEmpty());
    TakeTablesWritten(database);
    run(QStringLiteral("INSERT INTO LATER (ID) VALUES (1)"));
    write->commit();
    EXPECT_EQ(TakeTablesWritten(database), QStringList{QStringLiteral("LATER")});
}

// The tables a statement reads are read of the metadata once per text; a script that
// changes what a procedure reads is followed.
TEST_F(TableUseTest, AScriptThatChangesAProcedureIsFollowed)
{
    const QString sql = QStringLiteral("SELECT D.ID, (SELECT N FROM LINK_COUNT(D.ID)) AS LINKS FROM DOC D");
    Query q(database, *read);
    q.setSql(sql);
    q.prepare();
    EXPECT_EQ(sorted(TablesRead(q)), (QStringList{QStringLiteral("DOC"), QStringLiteral("LINK")}));
    read->commit();
    ScriptRunner runner(database);
    ASSERT_TRUE(runner
                    .run(QStringLiteral("SET TERM ^ ;\n"
                                        "ALTER PROCEDURE LINK_COUNT (D INTEGER) RETURNS (N INTEGER) AS\n"
                                        "BEGIN\n"
                                        "  SELECT COUNT(*) FROM OTHER WHERE ID = :D INTO :N;\n"
                                        "  SUSPEND;\n"
                                        "END^\n"
                                        "SET TERM ; ^\n"))
                    .isEmpty());
    Query again(database, *read);
    again.setSql(sql);
    again.prepare();
    EXPECT_EQ(sorted(TablesRead(again)), (QStringList{QStringLiteral("DOC"), QStringLiteral("OTHER")}));
}

} // namespace
