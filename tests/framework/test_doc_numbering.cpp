/*
 * Checks how document numbers are taken from DOC_NUM: a take finds the counter of a master and
 * document type, or creates it, adds one and puts the result into the counter's format. A take
 * joins the caller's running write if there is one and otherwise commits by itself, and the tests
 * hold it to both. They go from one session to two sessions on separate connections, then to a
 * thread blocked by a held counter, and finally to six processes started from this same test
 * program. Most of them compare the returned number and then the rows left in the table.
 */
#include "framework/dm2/DocNumbering.h"
#include "framework/dm2/TD2.h"

#include "core/session/TD1.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// A fixed day makes formats with date tokens predictable, and its one-digit month and day show
// that no zeros are added.
const QDate kDocNumDay(2026, 3, 5);

class DocNumbering : public testsupport::SessionTest {
protected:
    // Fixes the master table and the day, so a test names only what it varies. The session is a
    // parameter because many tests take from two of them in turn.
    QString take(TD1& session, const QString& docTable = QStringLiteral("ACT"), int masterId = 1,
                 const QString& masterNumber = QString(), const QString& defaultFormat = QString())
    {
        return framework::NextDocNumber(session, QStringLiteral("MY_FIRM"), masterId, docTable, masterNumber,
                                        defaultFormat, kDocNumDay);
    }
    QString take() { return take(*td1); }

    // Called with no write running. Other sessions go on to count from the row, so it must be
    // committed when this returns.
    void addRow(int masterId, const QString& docTable, int lastNum, const QString& format)
    {
        td1->InsertRecord(QStringLiteral("DOC_NUM"),
                          {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID"),
                           QStringLiteral("DN_DOC_TABLE"), QStringLiteral("DN_LAST_NUM"), QStringLiteral("DN_FORMAT")},
                          {QStringLiteral("MY_FIRM"), masterId, docTable, lastNum, format}, true);
    }

    // "key:last:format" of every row of the triple, by key.
    QStringList rows(TD1& session, const QString& docTable = QStringLiteral("ACT"), int masterId = 1)
    {
        auto q = session.NewQuery();
        q->setSql(QStringLiteral("SELECT DN_KEY_ID, DN_LAST_NUM, DN_FORMAT FROM DOC_NUM WHERE DN_MASTER_TABLE='MY_FIRM' "
                                 "and DN_MASTER_ID=:M and DN_DOC_TABLE=:D ORDER BY DN_KEY_ID"));
        q->setParam(QStringLiteral("M"), masterId);
        q->setParam(QStringLiteral("D"), docTable);
        q->open();
        QStringList out;
        // An entry is the last number, a colon and the format, such as "3:_номер1_/_номер_". The
        // key only sets the order, which matters when a triple has more than one row.
        for (; !q->eof(); q->next())
            out << q->field(QStringLiteral("DN_LAST_NUM")).asString() + ':' + q->field(QStringLiteral("DN_FORMAT")).asString();
        return out;
    }
    QStringList rows() { return rows(*td1); }

    // Opens a separate connection to the same database, with transactions of its own, so it sees
    // td1's work only once that is committed and can be blocked by it. The caller owns the
    // session.
    std::unique_ptr<TD1> secondSession()
    {
        auto s = std::make_unique<TD1>();
        db::ConnectParams p;
        p.database = dbPath;
        s->OpenConnection(p);
        return s;
    }
};

TEST_F(DocNumbering, FirstNumberCreatesTheCounterCommittedAtOnce)
{
    EXPECT_EQ(take(), QStringLiteral("1"));
    // With no write running beforehand, the take must start and finish its own and leave none
    // open.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    // No default format was given, so the new counter gets the plain _номер_.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("1:_номер_")});
    // Another session sees the counter: it was committed, not left with the caller.
    auto other = secondSession();
    EXPECT_EQ(rows(*other), QStringList{QStringLiteral("1:_номер_")});
}

TEST_F(DocNumbering, SuccessiveNumbersAndTheDefaultFormatOnlyForANewCounter)
{
    // The master's number replaces _номер1_ and the counter's own replaces _номер_, giving Д-17/1.
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET"), 2, QStringLiteral("Д-17"), QStringLiteral("_номер1_/_номер_")),
              QStringLiteral("Д-17/1"));
    // The counter exists by now, so the new default format is ignored. The empty master number
    // leaves the _номер1_ token standing in the result.
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET"), 2, QString(), QStringLiteral("інший_номер_")),
              QStringLiteral("_номер1_/2"));
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET"), 2, QStringLiteral("Д-17"), QString()), QStringLiteral("Д-17/3"));
    EXPECT_EQ(rows(*td1, QStringLiteral("SCHET"), 2), QStringList{QStringLiteral("3:_номер1_/_номер_")});
    // Other triples count on their own.
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET"), 3), QStringLiteral("1"));
    EXPECT_EQ(take(*td1, QStringLiteral("ACT"), 2), QStringLiteral("1"));
}

TEST_F(DocNumbering, ExistingCounterGivesItsFormatForToday)
{
    addRow(1, QStringLiteral("ACT"), 41, QStringLiteral("_год_/_месяц_/_день_-_номер_"));
    EXPECT_EQ(take(), QStringLiteral("2026/3/5-42"));
    addRow(1, QStringLiteral("RASHOD"), 0, QStringLiteral("Видаткова накладна номер _номер_ від _день_._месяц_"));
    // Filled in completely, the text would be "Видаткова накладна номер 1 від 5.3", 34 characters
    // long; the number returned is its first 30.
    EXPECT_EQ(take(*td1, QStringLiteral("RASHOD")), QStringLiteral("Видаткова накладна номер 1 від"));
}

TEST_F(DocNumbering, FirstRowOfTheTripleCountsAndEveryRowFollows)
{
    // Two rows share one triple. The one with the lower key decides both number and format, so 10
    // gives A11, and the other row is then set to 11 too, although it stood at 50.
    addRow(1, QStringLiteral("ACT"), 10, QStringLiteral("A_номер_"));
    addRow(1, QStringLiteral("ACT"), 50, QStringLiteral("B_номер_"));
    EXPECT_EQ(take(), QStringLiteral("A11"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("11:A_номер_"), QStringLiteral("11:B_номер_")}));
}

TEST_F(DocNumbering, EmptyLastNumberCountsAsZero)
{
    // Written as plain SQL because addRow() always supplies a last number, and this row must go in
    // without one.
    td1->ExecSqlParams(QStringLiteral("INSERT INTO DOC_NUM (DN_MASTER_TABLE, DN_MASTER_ID, DN_DOC_TABLE, DN_FORMAT) "
                                      "VALUES ('MY_FIRM', 1, 'ACT', '_номер_')"),
                       {}, {}, true);
    EXPECT_EQ(take(), QStringLiteral("1"));
}

TEST_F(DocNumbering, TwoNumbersInOneWriteTransactionDiffer)
{
    addRow(1, QStringLiteral("ACT"), 5, QStringLiteral("_номер_"));
    // Both takes join this write: the second must see the first one's uncommitted update, and
    // neither may end the transaction.
    td1->StartWrite();
    EXPECT_EQ(take(), QStringLiteral("6"));
    EXPECT_EQ(take(), QStringLiteral("7"));
    // A new counter too: its row, still uncommitted, must be found by the second call.
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET")), QStringLiteral("1"));
    EXPECT_EQ(take(*td1, QStringLiteral("SCHET")), QStringLiteral("2"));
    // Committing is left to whoever started the write.
    EXPECT_TRUE(td1->WriteTransaction().inTransaction());
    td1->CommitWrite();
    EXPECT_EQ(rows(), QStringList{QStringLiteral("7:_номер_")});
    EXPECT_EQ(rows(*td1, QStringLiteral("SCHET")), QStringList{QStringLiteral("2:_номер_")});
}

TEST_F(DocNumbering, CallersRollbackGivesTheNumberBack)
{
    addRow(1, QStringLiteral("ACT"), 5, QStringLiteral("_номер_"));
    td1->StartWrite();
    EXPECT_EQ(take(), QStringLiteral("6"));
    // The raised number belongs to the caller's transaction and is undone with it, so a document
    // that is not saved leaves no gap.
    td1->RollbackWrite();
    EXPECT_EQ(take(), QStringLiteral("6"));
}

TEST_F(DocNumbering, TwoSessionsInterleavedNeverShareANumber)
{
    addRow(1, QStringLiteral("ACT"), 0, QStringLiteral("_номер_"));
    auto other = secondSession();
    QStringList got;
    // The sessions alternate, so each take has to start from a value the other connection has just
    // committed; a stale read would repeat a number.
    for (int i = 0; i < 3; ++i) {
        got << take(*td1);
        got << take(*other);
    }
    EXPECT_EQ(got, (QStringList{"1", "2", "3", "4", "5", "6"}));
    // The second session in a write of its own: the first one's next number follows it.
    other->StartWrite();
    EXPECT_EQ(take(*other), QStringLiteral("7"));
    other->CommitWrite();
    EXPECT_EQ(take(*td1), QStringLiteral("8"));
}

// The first session holds a number in its running write; the second one, asking at the
// same moment, must wait for it and then get the next number rather than the same one.
QString docNumTakeWhileHeld(TD1& holder, TD1& other)
{
    // Tells whether the other session's take has finished while the number is still held. The
    // holder must come in with a running write that has already taken a number, and the other
    // session belongs to the worker thread until the future is ready.
    std::atomic<bool> done{false};
    // The async policy forces a real thread. A deferred call would not run until get(), and the
    // check for waiting would prove nothing.
    auto future = std::async(std::launch::async, [&] {
        // Straight on the transaction: the write helpers touch the cursor, which only the
        // main thread may do.
        other.WriteTransaction().start();
        QString n;
        try {
            n = framework::NextDocNumber(other, QStringLiteral("MY_FIRM"), 1, QStringLiteral("ACT"), QString(),
                                         QString(), kDocNumDay);
            other.WriteTransaction().commit();
        } catch (const std::exception& e) {
            // An exception becomes text, so the caller's comparison with the expected number fails
            // and shows the reason. The rollback keeps the session from being left with an open
            // write.
            n = QStringLiteral("error: ") + QString::fromUtf8(e.what());
            other.WriteTransaction().rollback();
        }
        done = true;
        return n;
    });
    // Gives the worker time to reach the held counter before the check that it has not got
    // through.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(done.load()) << "the counter was not held by the running write";
    // Ends the wait: from here on the other session can read the committed number and go one
    // further.
    holder.CommitWrite();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return QStringLiteral("timeout");
    return future.get();
}

TEST_F(DocNumbering, ConcurrentSessionWaitsForTheHeldCounter)
{
    // The row is committed beforehand, so the conflict is over updating a counter both sessions
    // can see.
    addRow(1, QStringLiteral("ACT"), 0, QStringLiteral("_номер_"));
    auto other = secondSession();
    td1->StartWrite();
    EXPECT_EQ(take(), QStringLiteral("1"));
    EXPECT_EQ(docNumTakeWhileHeld(*td1, *other), QStringLiteral("2"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2:_номер_")});
}

// The same for the first number of a counter that does not exist yet: the second
// session must not create a counter of its own and hand out "1" again.
TEST_F(DocNumbering, ConcurrentFirstNumberOfANewCounterIsTakenOnce)
{
    // No row is added here: the counter exists only inside the first session's uncommitted write,
    // where the second session cannot see it.
    auto other = secondSession();
    td1->StartWrite();
    EXPECT_EQ(take(), QStringLiteral("1"));
    EXPECT_EQ(docNumTakeWhileHeld(*td1, *other), QStringLiteral("2"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2:_номер_")});
}

// Six children taking ten numbers per table make 60 for each counter. Parent and child share these
// constants, so the expected range follows when they change.
const int kDocNumChildren = 6;
const int kDocNumPerChild = 10;

// Run as a child process by the test below: once every child is ready, takes numbers from
// an existing counter ("ACT") and from one that the first taker creates ("SCHET"), and
// prints each as "table number". Half the children take them inside a write of their own.
TEST(DocNumberingChild, TakesNumbers)
{
    // The parent passes the database path in the environment; in an ordinary run it is empty and
    // the test is skipped.
    const QString path = qEnvironmentVariable("VEDARII_DOCNUM_DB");
    if (path.isEmpty()) GTEST_SKIP() << "only run as a child process";
    const QString go = qEnvironmentVariable("VEDARII_DOCNUM_GO");
    const bool inOwnWrite = qEnvironmentVariableIntValue("VEDARII_DOCNUM_OWN_WRITE") != 0;
    // Collects messages, so that a lock conflict reported to the user during the run is caught by
    // the check at the end.
    testsupport::MessageRecorder messages;
    TD1 session;
    db::ConnectParams p;
    p.database = path;
    session.OpenConnection(p);
    QTextStream out(stdout);
    // Qt::endl also flushes; without that the line could stay in the buffer while the parent waits
    // for it.
    out << "ready" << Qt::endl;
    // Looks for the signal file every 10 ms and gives up after about a minute of waiting.
    for (int waited = 0; !QFile::exists(go); waited += 10) {
        ASSERT_LT(waited, 60000) << "no start signal";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < kDocNumPerChild; ++i) {
        for (const QString& table : {QStringLiteral("ACT"), QStringLiteral("SCHET")}) {
            try {
                if (inOwnWrite) session.StartWrite();
                const QString n = framework::NextDocNumber(session, QStringLiteral("MY_FIRM"), 1, table, QString(),
                                                           QString(), kDocNumDay);
                if (inOwnWrite) session.CommitWrite();
                // Printed only after the commit, so a number that was rolled back never reaches
                // the parent's count.
                out << table << ' ' << n << Qt::endl;
            } catch (const std::exception& e) {
                if (inOwnWrite) session.RollbackWrite();
                // The failure makes the child's exit code non-zero, which the parent checks; the
                // loop still goes on to the next number.
                ADD_FAILURE() << table.toStdString() << ": " << e.what();
            }
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

TEST_F(DocNumbering, ProcessesTakingNumbersAtOnceAllSucceedWithoutDuplicates)
{
    addRow(1, QStringLiteral("ACT"), 0, QStringLiteral("_номер_"));
    const QString go = dbPath + QStringLiteral(".go");
    // A signal file left by an earlier run would let the children start before all of them are
    // ready.
    QFile::remove(go);
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < kDocNumChildren; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEDARII_DOCNUM_DB"), dbPath);
        env.insert(QStringLiteral("VEDARII_DOCNUM_GO"), go);
        // Children 1, 3 and 5 take numbers inside their own write, while 0, 2 and 4 leave the
        // commit to the take.
        env.insert(QStringLiteral("VEDARII_DOCNUM_OWN_WRITE"), QString::number(i % 2));
        child->setProcessEnvironment(env);
        // Runs this same program again, with a filter that selects only the child test.
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DocNumberingChild.*")});
        children.push_back(std::move(child));
    }
    QList<QByteArray> outputs(kDocNumChildren);
    for (int i = 0; i < kDocNumChildren; ++i) {
        // Output may arrive in pieces, so it is gathered until the whole line is there. No child
        // gets the signal before every one has reported, which makes them compete from the first
        // number.
        while (!outputs[i].contains("ready\n")) {
            ASSERT_TRUE(children[i]->waitForReadyRead(60000)) << "child " << i << " did not start";
            outputs[i] += children[i]->readAllStandardOutput();
        }
    }
    QFile signal(go);
    // Opening the file for writing creates it; its existence is the signal, and it stays empty.
    ASSERT_TRUE(signal.open(QIODevice::WriteOnly));
    signal.close();
    QMap<QString, QList<int>> numbers;
    for (int i = 0; i < kDocNumChildren; ++i) {
        ASSERT_TRUE(children[i]->waitForFinished(120000)) << "child " << i;
        outputs[i] += children[i]->readAllStandardOutput();
        EXPECT_EQ(children[i]->exitCode(), 0) << outputs[i].toStdString();
        // The child's output also holds the test framework's own lines, so only those made of a
        // known table name and one more word are counted.
        for (const QByteArray& line : outputs[i].split('\n')) {
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() == 2 && (parts[0] == "ACT" || parts[0] == "SCHET"))
                numbers[QString::fromLatin1(parts[0])] << parts[1].toInt();
        }
    }
    QFile::remove(go);
    QList<int> expected;
    for (int n = 1; n <= kDocNumChildren * kDocNumPerChild; ++n) expected << n;
    for (const QString& table : {QStringLiteral("ACT"), QStringLiteral("SCHET")}) {
        SCOPED_TRACE(table.toStdString());
        QList<int> got = numbers.value(table);
        std::sort(got.begin(), got.end());
        // After sorting, the numbers must be exactly 1 to 60, which rules out duplicates and gaps
        // alike.
        EXPECT_EQ(got, expected);
        td1->ReadTransaction().commitRetaining();
        // The single row at 60 also shows that SCHET, which had no counter at the start, was
        // created only once.
        EXPECT_EQ(rows(*td1, table), QStringList{QString::number(expected.size()) + QStringLiteral(":_номер_")});
    }
}

// A new counter's key is its triple's own; when another counter holds that key (moved to
// another triple), the new one takes the generator's instead.
TEST_F(DocNumbering, NewCounterWhoseKeyIsTakenGetsAnotherKey)
{
    EXPECT_EQ(take(), QStringLiteral("1"));
    // The row moves to SCHET but keeps the key it got for ACT, so the next new ACT counter finds
    // that key in use.
    td1->ExecSqlParams(QStringLiteral("UPDATE DOC_NUM SET DN_DOC_TABLE='SCHET' WHERE DN_DOC_TABLE='ACT'"), {}, {}, true);
    EXPECT_EQ(take(), QStringLiteral("1"));
    // The second take must find the row under its different key, which shows that counters are
    // looked up by triple.
    EXPECT_EQ(take(), QStringLiteral("2"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2:_номер_")});
    EXPECT_EQ(rows(*td1, QStringLiteral("SCHET")), QStringList{QStringLiteral("1:_номер_")});
    EXPECT_TRUE(messages->texts().isEmpty());
}

// A counter another session holds longer than the lock time-out: the take gives up with
// the lock-conflict message, and succeeds once the holder's write has ended.
TEST_F(DocNumbering, CounterHeldPastTheLockTimeoutGivesUpWithTheMessage)
{
    addRow(1, QStringLiteral("ACT"), 0, QStringLiteral("_номер_"));
    auto other = secondSession();
    // A short time-out makes the take give up while td1 still holds the counter.
    other->SetWriteLockTimeout(1);
    td1->StartWrite();
    EXPECT_EQ(take(), QStringLiteral("1"));
    EXPECT_ANY_THROW(take(*other));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Запис зараз змінює інший користувач. Спробуйте зберегти пізніше.")});
    // The failed take must end the write it started, or the retry below would run inside a
    // leftover transaction.
    EXPECT_FALSE(other->WriteTransaction().inTransaction());
    td1->CommitWrite();
    EXPECT_EQ(take(*other), QStringLiteral("2"));
}

TEST_F(DocNumbering, CounterAtTheLargestIntegerGivesNoNumber)
{
    // The largest 32-bit signed value: adding one does not fit, so the take must fail, report it
    // and leave the row as it was.
    addRow(1, QStringLiteral("ACT"), 2147483647, QStringLiteral("_номер_"));
    EXPECT_ANY_THROW(take());
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().value(0).startsWith(QStringLiteral("Помилка запису до бази даних.")));
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2147483647:_номер_")});
}

TEST_F(DocNumbering, ModuleOperationNumbersForToday)
{
    TD1* saved = D1;
    // TD2 is created without being handed a session, so D1 is pointed at the test's one first and
    // put back afterwards for the tests that follow.
    D1 = td1.get();
    TD2 module;
    QString number;
    module.NextDocNumber(QStringLiteral("PERIOD"), 4, QStringLiteral("OFFER"), QString(), QStringLiteral("_год_-_номер_"),
                         number);
    D1 = saved;
    // The call takes no day, so the year comes from today's date; the counter is new and gives 1.
    EXPECT_EQ(number, QString::number(QDate::currentDate().year()) + QStringLiteral("-1"));
}

} // namespace

