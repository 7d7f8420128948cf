// The database layer against a real embedded Firebird database.
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <ibase.h>

using namespace db;

namespace {

class DbLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        path = testsupport::tempDir() + QStringLiteral("/layer-%1.fdb").arg(++n);
        QFile::remove(path);
        ConnectParams p;
        p.database = path;
        database.create(p, 8192, false);
        ScriptRunner runner(database);
        const auto errors = runner.run(QStringLiteral(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), PRICE NUMERIC(9,2),"
            " TOTAL NUMERIC(15,2), D DATE, MEMO BLOB SUB_TYPE TEXT, BIN BLOB, FLAG SMALLINT, CODE CHAR(4));"));
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
    }
    void TearDown() override
    {
        read.reset();
        write.reset();
        database.close();
        QFile::remove(path);
    }
    Transaction& rt()
    {
        if (!read) read = std::make_unique<Transaction>(database, Transaction::readParams());
        return *read;
    }
    Transaction& wt()
    {
        if (!write) write = std::make_unique<Transaction>(database, Transaction::writeParams());
        return *write;
    }
    void insertRows(int count)
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)"));
        for (int i = 1; i <= count; ++i) {
            q.setParam(QStringLiteral("ID"), i);
            q.setParam(QStringLiteral("NAME"), QStringLiteral("Рядок %1").arg(i));
            q.exec();
        }
        wt().commit();
    }

    QString path;
    Database database;
    std::unique_ptr<Transaction> read, write;
};

TEST(Codec1251, RoundTripsUkrainianAndMarksTheUnrepresentable)
{
    const QString text = QStringLiteral("Ґанок, їжак, Є, і’я — №5 «лапки»");
    EXPECT_EQ(fromCp1251(toCp1251(text)), text);
    EXPECT_EQ(toCp1251(QStringLiteral("ї")), QByteArray("\xBF"));
    EXPECT_EQ(toCp1251(QStringLiteral("日")), QByteArray("?"));
    EXPECT_FALSE(isCp1251Representable(QStringLiteral("日")));
}

TEST_F(DbLayerTest, CreatesDialectOneDatabaseInWin1251)
{
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT MON$SQL_DIALECT AS DIALECT FROM MON$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("DIALECT")).asInteger(), 1);
    q.setSql(QStringLiteral("SELECT RDB$CHARACTER_SET_NAME AS CS FROM RDB$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("CS")).asString(), QStringLiteral("WIN1251"));
}

TEST_F(DbLayerTest, TypedValuesRoundTrip)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10));
    const QByteArray bin("\x00\x01\xFF binary", 10);
    {
        Query q(database, wt());
        q.setSql(QStringLiteral("INSERT INTO T (ID, NAME, PRICE, TOTAL, D, MEMO, BIN, FLAG, CODE)"
                                " VALUES (:ID, :NAME, :PRICE, :TOTAL, :D, :MEMO, :BIN, :FLAG, :CODE)"));
        q.setParam(QStringLiteral("id"), 1);
        q.setParam(QStringLiteral("NAME"), QStringLiteral("Фірма «Ґрунт»"));
        q.setParam(QStringLiteral("PRICE"), 12.345);  // rounds to the column's scale
        q.setParam(QStringLiteral("TOTAL"), 1234567.89);
        q.setParam(QStringLiteral("D"), when);
        q.setParam(QStringLiteral("MEMO"), QStringLiteral("Рядок 1\nРядок 2"));
        q.setParamBlob(QStringLiteral("BIN"), bin);
        q.setParam(QStringLiteral("FLAG"), true);
        q.setParam(QStringLiteral("CODE"), QStringLiteral("AB"));
        q.exec();
        EXPECT_EQ(q.rowsAffected(), 1);
        q.setParam(QStringLiteral("ID"), 2);
        for (const char* n : {"NAME", "PRICE", "TOTAL", "D", "MEMO", "BIN", "FLAG", "CODE"})
            q.setParamNull(QLatin1String(n));
        q.exec();
        wt().commit();
    }
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT * FROM T ORDER BY ID"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("NAME")).asString(), QStringLiteral("Фірма «Ґрунт»"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("PRICE")).asFloat(), 12.35);
    EXPECT_EQ(q.field(QStringLiteral("PRICE")).asString(), QStringLiteral("12.35"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("TOTAL")).asFloat(), 1234567.89);
    EXPECT_EQ(q.field(QStringLiteral("D")).asDateTime(), when);
    EXPECT_EQ(q.field(QStringLiteral("D")).asString(), QStringLiteral("29.02.2024 13:45:10"));
    EXPECT_EQ(q.field(QStringLiteral("MEMO")).asString(), QStringLiteral("Рядок 1\nРядок 2"));
    EXPECT_EQ(q.field(QStringLiteral("BIN")).asBytes(), bin);
    EXPECT_EQ(q.field(QStringLiteral("FLAG")).asInteger(), -1);
    EXPECT_EQ(q.field(QStringLiteral("CODE")).asString(), QStringLiteral("AB"));
    EXPECT_EQ(q.value(QStringLiteral("ID")).typeId(), QMetaType::Int);
    q.next();
    ASSERT_FALSE(q.eof());
    for (const char* n : {"NAME", "PRICE", "TOTAL", "D", "MEMO", "BIN", "FLAG", "CODE"}) {
        EXPECT_TRUE(q.field(QLatin1String(n)).isNull()) << n;
        EXPECT_TRUE(q.value(QLatin1String(n)).isNull()) << n;
    }
    EXPECT_EQ(q.field(QStringLiteral("PRICE")).asFloat(), 0.0);
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(DbLayerTest, NamedParametersBindEveryOccurrenceAndSkipQuotedText)
{
    insertRows(5);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T WHERE (ID = :K OR ID = :k + 1) AND NAME <> ':NOTAPARAM' -- :X\n"));
    EXPECT_EQ(q.paramNames(), QStringList{QStringLiteral("K")});
    q.setParam(QStringLiteral("K"), 2);
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 2);
    // A text value for a number is converted by the server.
    q.setParam(QStringLiteral("K"), QStringLiteral("4"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 2);
    q.setParam(QStringLiteral("K"), QStringLiteral("чотири"));
    EXPECT_THROW(q.open(), DbError);
    EXPECT_THROW(q.setParam(QStringLiteral("MISSING"), 1), DbError);
}

TEST_F(DbLayerTest, TextLongerThanTheColumnIsRefusedNotCut)
{
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, :NAME)"));
    q.setParam(QStringLiteral("NAME"), QString(21, QLatin1Char('x')));
    EXPECT_THROW(q.exec(), DbError);
    wt().rollback();
}

TEST_F(DbLayerTest, FetchesLazilyAndNavigates)
{
    insertRows(500);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
    q.open();
    EXPECT_EQ(q.fetchedCount(), 1);
    EXPECT_FALSE(q.allFetched());
    EXPECT_EQ(q.field(0).asInteger(), 1);
    EXPECT_TRUE(q.locate(QStringLiteral("NAME"), QStringLiteral("Рядок 250")));
    EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 250);
    EXPECT_EQ(q.fetchedCount(), 250);
    EXPECT_EQ(q.lookup({QStringLiteral("ID")}, {7}, QStringLiteral("NAME")).toString(), QStringLiteral("Рядок 7"));
    EXPECT_EQ(q.recNo(), 249);  // lookup does not move
    EXPECT_FALSE(q.locate(QStringLiteral("ID"), 100000));
    EXPECT_EQ(q.recNo(), 249);
    q.prior();
    EXPECT_EQ(q.field(0).asInteger(), 249);
    q.last();
    EXPECT_TRUE(q.allFetched());
    EXPECT_EQ(q.fetchedCount(), 500);
    EXPECT_EQ(q.field(0).asInteger(), 500);
    EXPECT_EQ(q.fieldAt(9, 0).asInteger(), 10);
    int n = 0;
    for (q.first(); !q.eof(); q.next()) ++n;
    EXPECT_EQ(n, 500);
}

TEST_F(DbLayerTest, ReadTransactionSeesOnlyCommittedRowsAndCommitClosesCursors)
{
    Query w(database, wt());
    w.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    w.exec();
    Query r(database, rt());
    r.setSql(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 0);
    Query cursor(database, wt());
    cursor.setSql(QStringLiteral("SELECT ID FROM T"));
    cursor.open();
    EXPECT_TRUE(cursor.isOpen());
    wt().commit();
    EXPECT_FALSE(wt().inTransaction());
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 1);
    w.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
    w.exec();
    wt().rollback();
    r.open();
    EXPECT_EQ(r.field(0).asInteger(), 1);
}

TEST_F(DbLayerTest, DuplicateKeyCarriesTheEngineCode)
{
    insertRows(1);
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    try {
        q.exec();
        FAIL() << "duplicate accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.hasCode(isc_unique_key_violation) || e.hasCode(isc_no_dup));
        EXPECT_TRUE(e.isDuplicateKey());
        EXPECT_FALSE(e.isConnectionLost());
        EXPECT_FALSE(e.isLockConflict());
        EXPECT_TRUE(e.text().contains(QStringLiteral("PRIMARY or UNIQUE KEY")));
    }
    wt().rollback();
}

// A row another transaction holds: a writer with a lock time-out stops waiting after it,
// one that does not wait stops at once, whatever its row versions; each learns that
// another transaction holds the row, and the holder's change stays.
TEST_F(DbLayerTest, WaitForAHeldRowEndsAtTheLockTimeoutAsALockConflict)
{
    insertRows(1);
    Query holder(database, wt());
    holder.setSql(QStringLiteral("UPDATE T SET NAME='тримає' WHERE ID=1"));
    holder.exec();
    Database other;
    ConnectParams p;
    p.database = path;
    other.setParams(p);
    other.open();
    const QList<QStringList> cases{
        Transaction::writeParams() << QStringLiteral("lock_timeout=1"),
        {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("wait"), QStringLiteral("lock_timeout=1")},
        {QStringLiteral("read_committed"), QStringLiteral("no_rec_version"), QStringLiteral("nowait")},
    };
    for (const QStringList& params : cases) {
        SCOPED_TRACE(params.join(u' ').toStdString());
        Transaction t(other, params);
        Query q(other, t);
        q.setSql(QStringLiteral("UPDATE T SET NAME='другий' WHERE ID=1"));
        try {
            q.exec();
            ADD_FAILURE() << "the held row was written";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isLockConflict()) << e.text().toStdString();
            EXPECT_FALSE(e.isDuplicateKey());
            EXPECT_FALSE(e.isConnectionLost());
        }
        t.rollback();
    }
    wt().commit();
    Query r(database, rt());
    r.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID=1"));
    r.open();
    EXPECT_EQ(r.field(0).asString(), QStringLiteral("тримає"));
    for (const char* bad : {"lock_timeout=", "lock_timeout=0", "lock_timeout=x"}) {
        Transaction t(database, {QStringLiteral("read_committed"), QStringLiteral("wait"), QString::fromLatin1(bad)});
        EXPECT_THROW(t.start(), ProgramError) << bad;
    }
}

// The end handlers of a transaction run once, with what became of its work.
TEST_F(DbLayerTest, EndHandlersLearnWhetherTheWorkWasCommitted)
{
    QList<int> ends;
    const auto note = [&](int run) { return [&ends, run](bool committed) { ends << (committed ? run : -run); }; };
    wt().whenEnded(note(9));   // nothing runs yet: not called
    Query q(database, wt());
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    q.exec();
    wt().whenEnded(note(1));
    wt().commit();
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
    q.exec();
    wt().whenEnded(note(2));
    wt().rollback();
    q.setSql(QStringLiteral("INSERT INTO T (ID) VALUES (3)"));
    q.exec();
    wt().whenEnded(note(3));
    wt().commitRetaining();
    wt().whenEnded(note(4));
    write.reset();   // the transaction goes while running: rolled back
    EXPECT_EQ(ends, (QList<int>{1, -2, 3, -4}));
}

TEST_F(DbLayerTest, ProcedureResultsAndGenerators)
{
    ScriptRunner runner(database);
    ASSERT_TRUE(runner.run(QStringLiteral(
        "CREATE GENERATOR T_GEN;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE TWICE (X INTEGER) RETURNS (Y INTEGER) AS\nBEGIN\n  Y = X * 2; -- semicolons inside\nEND^\n"
        "SET TERM ; ^\n")).isEmpty());
    Query q(database, rt());
    q.setSql(QStringLiteral("EXECUTE PROCEDURE TWICE(:X)"));
    q.setParam(QStringLiteral("X"), 21);
    q.exec();
    EXPECT_EQ(q.field(QStringLiteral("Y")).asInteger(), 42);
    q.setSql(QStringLiteral("SELECT GEN_ID(T_GEN, 1) AS S FROM RDB$DATABASE"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("S")).asInt64(), 1);
}

TEST(ScriptRunnerSplit, TerminatorsCommentsStringsAndLines)
{
    const QString script = QStringLiteral(
        "/* header; with a semicolon */\n"
        "CREATE TABLE A (X VARCHAR(10) DEFAULT ';'); -- trailing; comment\n"
        "\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER TA FOR A BEFORE INSERT AS\nBEGIN\n  NEW.X = 'a;b';\nEND^\n"
        "SET TERM ; ^\n"
        "INSERT INTO A VALUES ('it''s; fine');\n"
        "COMMIT;\n");
    QList<ScriptError> errors;
    const auto st = ScriptRunner::split(script, &errors);
    ASSERT_EQ(st.size(), 4);
    EXPECT_EQ(st[0].line, 2);
    EXPECT_TRUE(st[0].text.startsWith(QStringLiteral("CREATE TABLE A")));
    EXPECT_EQ(st[1].line, 5);
    EXPECT_TRUE(st[1].text.endsWith(QStringLiteral("END")));
    EXPECT_EQ(st[2].text, QStringLiteral("INSERT INTO A VALUES ('it''s; fine')"));
    EXPECT_EQ(st[2].line, 10);
    EXPECT_EQ(st[3].text, QStringLiteral("COMMIT"));
    EXPECT_TRUE(errors.isEmpty());
    ScriptRunner::split(QStringLiteral("CREATE DATABASE 'x.fdb';"), &errors);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(DbLayerTest, ScriptRunnerReportsEveryFailingStatementAndGoesOn)
{
    ScriptRunner runner(database);
    const auto errors = runner.run(QStringLiteral(
        "CREATE TABLE B (X INTEGER);\n"
        "CREATE TABLE B (X INTEGER);\n"
        "INSERT INTO B VALUES (1);\n"
        "INSERT INTO NOWHERE VALUES (1);\n"
        "INSERT INTO B VALUES (2);\n"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 4);
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM B"));
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 2);
}

// Run as a separate process by the test below: attach to the file another process holds open.
TEST(DbChildProcess, AttachesWhileAnotherProcessHoldsTheFile)
{
    const QString path = qEnvironmentVariable("VEDARII_CHILD_DB");
    if (path.isEmpty()) GTEST_SKIP() << "only run as a child process";
    Database d;
    ConnectParams p;
    p.database = path;
    d.setParams(p);
    d.open();
    Transaction t(d, Transaction::writeParams());
    Query q(d, t);
    q.setSql(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (99, 'з іншого процесу')"));
    q.exec();
    t.commit();
}

TEST_F(DbLayerTest, SecondProcessSharesTheOpenDatabase)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VEDARII_CHILD_DB"), path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DbChildProcess.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    Query q(database, rt());
    q.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID = 99"));
    q.open();
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("з іншого процесу"));
}

TEST(DatabaseNames, RemoteOrLocal)
{
    EXPECT_FALSE(Database::isRemote(QStringLiteral("/var/db/ved.fdb")));
    EXPECT_FALSE(Database::isRemote(QStringLiteral("C:\\db\\ved.fdb")));
    EXPECT_TRUE(Database::isRemote(QStringLiteral("localhost:/var/db/ved.fdb")));
    EXPECT_TRUE(Database::isRemote(QStringLiteral("server/3050:/var/db/ved.fdb")));
}

TEST(DatabaseOpen, MissingFileGivesADatabaseError)
{
    Database d;
    ConnectParams p;
    p.database = testsupport::tempDir() + QStringLiteral("/absent.fdb");
    d.setParams(p);
    EXPECT_THROW(d.open(), DbError);
    EXPECT_FALSE(d.isOpen());
    QString err;
    EXPECT_FALSE(Database::testAttach(p, &err));
    EXPECT_FALSE(err.isEmpty());
}

} // namespace
