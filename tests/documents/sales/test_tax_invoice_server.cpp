// Two users on one Firebird server take the register number of a tax invoice at the same
// moment: the second waits for the first one's lock, and when the first write ends it takes
// the number after the first one's, so the two never share one.
#include "core/session/TD1.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TaxInvoiceServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
        if (address.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
        path = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR") + QStringLiteral("/nalog-row.fdb");
        QFile::remove(path);
        remote = address + QLatin1Char(':') + path;
        {
            db::Database d;
            d.create(params(), 8192, false);
            ASSERT_TRUE(db::ScriptRunner(d).runFile(testsupport::sqlDir() + QStringLiteral("/ved.sql")).isEmpty());
            d.close();
        }
        for (auto* s : {&first, &second}) {
            *s = std::make_unique<TD1>();
            (*s)->SetEmbeddedServer(false);
            (*s)->OpenConnection(params());
        }
        first->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*first); });
    }
    void TearDown() override
    {
        second.reset();
        first.reset();
        if (path.isEmpty()) return;
        try {
            db::Database d;
            d.setParams(params());
            d.open();
            d.dropDatabase();
        } catch (const std::exception&) {
            // Removed with the server's folder.
        }
    }
    db::ConnectParams params() const
    {
        db::ConnectParams p;
        p.database = remote;
        p.password = QStringLiteral("masterkey");
        return p;
    }
    // Inside session's running write: the lock, the next number, the row under it.
    static int take(TD1& session, int key)
    {
        const QDate date(2025, 3, 14);
        const QString scope = sales::taxinvoice::RowScope(0, 101, 0);
        sales::taxinvoice::LockRowScope(session, scope, date);
        auto q = session.NewWriteQuery();
        const int row = sales::taxinvoice::MaxRowNumber(*q, 0, 101, 0, date, key) + 1;
        q->close();
        q->setSql(QStringLiteral("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_ROW_ID, N_ROW_SCOPE, N_DDATE, N_MF_ID, "
                                 "N_IS_DELETED, N_IS_TEMPLATE) VALUES (:K, :K, :R, :S, '2025-03-14', 101, 0, 0)"));
        q->setParam(QStringLiteral("K"), key);
        q->setParam(QStringLiteral("R"), row);
        q->setParam(QStringLiteral("S"), scope);
        q->exec();
        return row;
    }
    // Whether another attachment has a statement running on the lock row.
    bool waitingOnTheLock()
    {
        db::Transaction t(first->Database(), db::Transaction::readParams());
        t.start();
        db::Query q(first->Database(), t);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE=1 AND "
                                "MON$ATTACHMENT_ID<>CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING 'NALOG_ROW_LOCK'"));
        q.open();
        const bool waiting = q.field(0).asInteger() > 0;
        q.close();
        t.commit();
        return waiting;
    }
    QString path;
    QString remote;
    std::unique_ptr<TD1> first;
    std::unique_ptr<TD1> second;
};

TEST_F(TaxInvoiceServerTest, TwoSessionsTakingARegisterNumberAtOnceGetDifferentNumbers)
{
    first->StartWrite();
    const int firstRow = take(*first, 1);
    std::atomic<int> secondRow{0};
    std::string secondError;
    std::thread other([&] {
        try {
            second->StartWrite();
            secondRow = take(*second, 2);
            second->CommitWrite();
        } catch (const std::exception& e) {
            secondError = e.what();
            second->RollbackWrite();
        }
    });
    // The second session is held at the lock while the first one's write runs.
    const QDeadlineTimer patience(20000);
    bool held = false;
    while (!held && !patience.hasExpired() && secondRow == 0) {
        held = waitingOnTheLock();
        if (!held) QThread::msleep(20);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(secondRow, 0);
    first->CommitWrite();
    other.join();
    EXPECT_TRUE(secondError.empty()) << secondError;
    EXPECT_EQ(firstRow, 1);
    EXPECT_EQ(secondRow, 2);
    first->ReadTransaction().commitRetaining();
    EXPECT_EQ(first->SelectValue(QStringLiteral("SELECT COUNT(DISTINCT N_ROW_ID) AS N FROM NALOG"), {}, {},
                                 QStringLiteral("N"), QMetaType::Int),
              QVariant(2));
}

} // namespace
