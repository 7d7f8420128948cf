// A server that stops answering while a call waits for it: the call ends within the bound as
// on a lost connection, and nothing committed is lost; a server that answers is never cut,
// however long its query runs or its lock is held. Against a private server of the test's
// own, frozen with SIGSTOP as a hung server, a pulled cable or a dropped network look.
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/ServerWatch.h"
#include "platform/db/Transaction.h"
#include "support/EnvScope.h"
#include "support/PrivateServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace db;
using testsupport::EnvScope;
using testsupport::PrivateServer;
using namespace std::chrono_literals;

namespace {

constexpr int kBoundSeconds = 2;
// What may pass beyond the bound before the call is told (the machine may be busy).
constexpr qint64 kMarginMs = 15000;

class ServerWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) return;
        s_server = std::make_unique<PrivateServer>();
        if (!s_server->start()) s_server.reset();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
        ASSERT_TRUE(s_server) << "the private server did not start";
        static int n = 0;
        params.database = s_server->database(QStringLiteral("watch-%1.fdb").arg(++n));
        params.password = QStringLiteral("masterkey");
        Database made;
        made.create(params, 8192, false);
        ScriptRunner runner(made);
        const auto errors = runner.run(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                                                      "INSERT INTO T VALUES (1, 'перший');"));
        ASSERT_TRUE(errors.isEmpty()) << errors.first().message.toStdString();
        made.close();
    }
    void TearDown() override
    {
        if (!s_server) return;
        s_server->resume();
        try {
            Database d;
            d.setParams(params);
            d.open();
            d.dropDatabase();
        } catch (const DbError&) {
        }
    }

    // The row's name on an attachment of its own, read after the test's.
    QString storedName(int id)
    {
        Database d;
        d.setParams(params);
        d.open();
        Transaction tr(d, Transaction::readParams());
        Query q(d, tr);
        q.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.open();
        return q.isEmpty() ? QString() : q.field(QStringLiteral("NAME")).asString();
    }

    QString serverName() const { return s_server->host + QLatin1Char('/') + s_server->port; }

    EnvScope bound{"VEDARII_SERVER_ANSWER_SECONDS", QString::number(kBoundSeconds)};
    ConnectParams params;
    static std::unique_ptr<PrivateServer> s_server;
};

std::unique_ptr<PrivateServer> ServerWatchTest::s_server;

TEST_F(ServerWatchTest, TheBoundIsThirtySecondsUnlessTheEnvironmentSaysOtherwise)
{
    EXPECT_EQ(serverAnswerBound(), std::chrono::milliseconds(kBoundSeconds * 1000));
    const EnvScope unset("VEDARII_SERVER_ANSWER_SECONDS", QString(), false);
    EXPECT_EQ(serverAnswerBound(), std::chrono::milliseconds(30000));
    const EnvScope nonsense("VEDARII_SERVER_ANSWER_SECONDS", QStringLiteral("soon"));
    EXPECT_EQ(serverAnswerBound(), std::chrono::milliseconds(30000));
}

TEST_F(ServerWatchTest, OnlyAServerThatServesAnswersTheQuestion)
{
    EXPECT_TRUE(serverAnswers(serverName(), 5000ms));
    // A port that holds a listening socket nobody reads: the system takes the connection,
    // as it does for a stopped server, yet nothing answers.
    QTcpServer deaf;
    ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost));
    const QString deafName = QStringLiteral("127.0.0.1/") + QString::number(deaf.serverPort());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(serverAnswers(deafName, 500ms));
    EXPECT_LT(timer.elapsed(), 5000);
    // No server there at all.
    const QString closedName = QStringLiteral("127.0.0.1/") + QString::number(deaf.serverPort());
    deaf.close();
    EXPECT_FALSE(serverAnswers(closedName, 500ms));

    ASSERT_TRUE(s_server->freeze());
    timer.restart();
    EXPECT_FALSE(serverAnswers(serverName(), 500ms));
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(s_server->resume());
    EXPECT_TRUE(serverAnswers(serverName(), 5000ms));
}

TEST_F(ServerWatchTest, ACallToAFrozenServerEndsWithinTheBoundAndLosesNothingCommitted)
{
    Database d;
    d.setParams(params);
    d.open();
    Transaction write(d, Transaction::writeParams());
    Query q(d, write);
    q.setSql(QStringLiteral("UPDATE T SET NAME = 'змінений' WHERE ID = 1"));
    q.exec();
    Query insert(d, write);
    insert.setSql(QStringLiteral("INSERT INTO T VALUES (2, 'другий')"));
    insert.exec();
    write.commit();
    // A change begun and not committed when the server stops.
    q.setSql(QStringLiteral("UPDATE T SET NAME = 'незаписаний' WHERE ID = 2"));
    q.exec();

    // Were the call not ended, the server would be let go after the margin and the call
    // would come back late (or even succeed).
    ASSERT_TRUE(s_server->freeze(std::chrono::milliseconds(kBoundSeconds * 1000 + kMarginMs)));
    QElapsedTimer timer;
    timer.start();
    Query read(d, write);
    read.setSql(QStringLiteral("SELECT NAME FROM T WHERE ID = 1"));
    try {
        read.open();
        ADD_FAILURE() << "the call to a frozen server returned";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
        EXPECT_TRUE(e.isConnectionLost());
    }
    EXPECT_GE(timer.elapsed(), kBoundSeconds * 1000 - 100);
    EXPECT_LT(timer.elapsed(), kBoundSeconds * 1000 + kMarginMs);

    // What follows on the ended connection fails at once, for the same reason.
    timer.restart();
    EXPECT_FALSE(d.ping());
    try {
        write.commit();
        ADD_FAILURE() << "a commit on the ended connection succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
        // The connection was ended before the commit began: it never reached the server.
        EXPECT_FALSE(e.isOutcomeUnknown());
    }
    try {
        write.rollback();
    } catch (const DbError&) {
    }
    EXPECT_LT(timer.elapsed(), kMarginMs);
    d.close();

    // The server let go: what was committed is there, what was not is not.
    ASSERT_TRUE(s_server->resume());
    EXPECT_EQ(storedName(1), QStringLiteral("змінений"));
    EXPECT_EQ(storedName(2), QStringLiteral("другий"));
    // An attachment made anew works as before.
    d.open();
    EXPECT_TRUE(d.ping());
}

TEST_F(ServerWatchTest, ACommitToAFrozenServerEndsWithinTheBoundAndSaysItsOutcomeIsUnknown)
{
    Database d;
    d.setParams(params);
    d.open();
    Transaction write(d, Transaction::writeParams());
    Query q(d, write);
    q.setSql(QStringLiteral("UPDATE T SET NAME = 'на шляху' WHERE ID = 1"));
    q.exec();
    ASSERT_TRUE(s_server->freeze(std::chrono::milliseconds(kBoundSeconds * 1000 + kMarginMs)));
    QElapsedTimer timer;
    timer.start();
    try {
        write.commit();
        ADD_FAILURE() << "the commit to a frozen server returned";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
        // The server may yet write what reached it: the program cannot say it is lost.
        EXPECT_TRUE(e.isOutcomeUnknown());
    }
    EXPECT_LT(timer.elapsed(), kBoundSeconds * 1000 + kMarginMs);
    try {
        write.rollback();
    } catch (const DbError&) {
    }
    d.close();
    ASSERT_TRUE(s_server->resume());
}

TEST_F(ServerWatchTest, ACallWaitingOnAnAnsweringServerIsNeverCut)
{
    Database d;
    d.setParams(params);
    d.open();
    Transaction read(d, Transaction::readParams());

    // A query that keeps the server busy for three bounds.
    {
        QElapsedTimer timer;
        timer.start();
        Query busy(d, read);
        busy.setSql(QStringLiteral(
            "EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE T TIMESTAMP; BEGIN T = CAST('NOW' AS TIMESTAMP); N = 0; "
            "WHILE (DATEDIFF(MILLISECOND FROM T TO CAST('NOW' AS TIMESTAMP)) < %1) DO N = N + 1; SUSPEND; END")
                         .arg(3 * kBoundSeconds * 1000));
        EXPECT_NO_THROW(busy.open());
        EXPECT_GT(busy.field(QStringLiteral("N")).asInteger(), 0);
        EXPECT_GE(timer.elapsed(), 3 * kBoundSeconds * 1000);
    }

    // A write that waits three bounds for another user's lock on its row.
    Database other;
    other.setParams(params);
    other.open();
    Transaction holding(other, Transaction::writeParams());
    Query hold(other, holding);
    hold.setSql(QStringLiteral("UPDATE T SET NAME = 'інший' WHERE ID = 1"));
    hold.exec();
    std::thread release([&holding] {
        std::this_thread::sleep_for(std::chrono::seconds(3 * kBoundSeconds));
        holding.rollback();
    });
    Transaction write(d, Transaction::writeParams());
    Query waiting(d, write);
    waiting.setSql(QStringLiteral("UPDATE T SET NAME = 'дочекався' WHERE ID = 1"));
    EXPECT_NO_THROW({
        waiting.exec();
        write.commit();
    });
    release.join();
    EXPECT_TRUE(d.ping());
    EXPECT_EQ(storedName(1), QStringLiteral("дочекався"));
}

} // namespace
