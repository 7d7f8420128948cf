// Bank statements imported by several users at once: two sessions on a Firebird server,
// and several programs writing one statement at the same moment (on the server and, from
// the embedded tests, over one database file) write each payment once.
#include "StatementFiles.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using purchase::StatementImport;

namespace {

// One of the programs ImportAtOnceInPrograms starts: reads the statement and finds its
// documents, tells it is ready, and writes when told to.
TEST(StatementImportChild, ImportsTheStatementWhenTold)
{
    // An ordinary run of the test binary leaves this variable unset, so the test skips itself and
    // only a started program goes on.
    const QString database = qEnvironmentVariable("VEDARII_STATEMENT_CHILD_DB");
    if (database.isEmpty()) GTEST_SKIP() << "only run as a program of a test";
    const QDir dir(qEnvironmentVariable("VEDARII_STATEMENT_CHILD_DIR"));
    const QString id = qEnvironmentVariable("VEDARII_STATEMENT_CHILD_ID");
    testsupport::MessageRecorder messages;
    // There is nobody to close a dialog in a started program, so a modal window is rejected at
    // once instead of holding up the import.
    core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    TD1 session;
    db::ConnectParams p;
    p.database = database;
    // The same test serves both kinds of database: a remote name turns the embedded server off and
    // needs a password, while a local file keeps the defaults of ConnectParams.
    if (db::Database::isRemote(database)) {
        session.SetEmbeddedServer(false);
        p.password = QStringLiteral("masterkey");
    }
    session.OpenConnection(p);
    // D1 points at a local object from here on, which is why it is set back to null before the
    // session goes out of scope.
    D1 = &session;
    core::SettingsList settings;
    testsupport::StatementSettings(settings, qEnvironmentVariable("VEDARII_STATEMENT_CHILD_UNIQUE") == QLatin1String("1"));
    StatementImport import(settings);
    ASSERT_TRUE(import.ReadFile(qEnvironmentVariable("VEDARII_STATEMENT_CHILD_FILE")));
    EXPECT_TRUE(import.FindStatementDocuments().isEmpty());
    // The file appears only after the statement is read and its documents are found. What remains
    // after the signal is the writing, so the programs meet in that step and not in their slower
    // start.
    QFile ready(dir.filePath(QStringLiteral("ready-") + id));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // The wait is bounded: waited grows by 5 for each sleep of 5 ms, so 120000 sleeps, nominally
    // ten minutes, end it. The program then goes on to write without the signal.
    for (int waited = 0; !QFile::exists(dir.filePath(QStringLiteral("go"))) && waited < 600000; waited += 5)
        QThread::msleep(5);
    const StatementImport::PostReport r = import.PostStatementPayments([](const QStringList&) { return false; });
    // The count is left in a file named after this program's id, so that several programs can
    // share the folder. It is written before the checks below, which do not stop the test, so it
    // is there even when one of them fails.
    QFile written(dir.filePath(QStringLiteral("written-") + id));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(QByteArray::number(r.written));
    written.close();
    // Payments another program got in first may lower the written count, but they must not turn up
    // as failed, canceled or unmatched, nor raise a message.
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.canceled, 0);
    EXPECT_TRUE(r.notMatched.isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    D1 = nullptr;
    core::setModalRunner({});
}

// Builds a fresh database on the test server for each test and opens two sessions on it, with D1
// pointing at the first. The two-user test drives both sessions; the test with several programs
// uses the first one just to clear and read the entries, while the programs connect by the remote
// name.
class StatementServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
        if (address.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
        const QString dir = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR");
        // The path is used twice: as a local file name for the removal below and, behind the
        // address, as the server's own name for the database. The folder therefore has to have the
        // same path for the test and for the server.
        path = dir + QStringLiteral("/statement-concurrent.fdb");
        QFile::remove(path);
        remote = address + QLatin1Char(':') + path;
        {
            db::Database d;
            d.create(params(), 8192, false);
            ASSERT_TRUE(db::ScriptRunner(d).runFile(testsupport::sqlDir() + QStringLiteral("/ved.sql")).isEmpty());
            d.close();
        }
        messages = std::make_unique<testsupport::MessageRecorder>();
        core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        for (auto* s : {&first, &second}) {
            *s = std::make_unique<TD1>();
            (*s)->SetEmbeddedServer(false);
            (*s)->OpenConnection(params());
        }
        D1 = first.get();
        first->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*first);
            first->Database().executeImmediate(
                first->WriteTransaction(),
                QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_CURRENCY, MFB_MAIN_BANK) VALUES "
                               "(1, 101, 'UAH', -1)"));
        });
        testsupport::AddStatementDocuments(*first, 1000, 1);
    }
    void TearDown() override
    {
        // The order matters: D1 is cleared before the session it points at is destroyed, and both
        // sessions are gone before the drop, because Firebird does not drop a database that others
        // are still attached to.
        core::setModalRunner({});
        D1 = nullptr;
        second.reset();
        first.reset();
        messages.reset();
        // GoogleTest calls TearDown after a skipped SetUp too. The path is still empty then, and
        // there is no database to drop.
        if (!path.isEmpty()) {
            db::Database d;
            try {
                d.setParams(params());
                d.open();
                d.dropDatabase();
            } catch (const std::exception&) {
                // A database the test could not drop is removed with the server's folder.
            }
        }
    }
    db::ConnectParams params() const
    {
        db::ConnectParams p;
        p.database = remote;
        p.password = QStringLiteral("masterkey");
        return p;
    }
    // The entries as "amount unique-string", in key order, as a third look sees them.
    QStringList entries()
    {
        // Others have written since this session last read, so its read transaction is committed
        // before the query. The retaining commit leaves the transaction open for the next look.
        first->ReadTransaction().commitRetaining();
        auto q = first->NewQuery();
        q->setSql(QStringLiteral("SELECT V_TOTAL, V_UNIQSTRING FROM VYPISKA ORDER BY V_KEY_ID"));
        q->open();
        QStringList out;
        // The amount has two decimals and an empty unique string leaves empty brackets: "1234.56
        // [1001]" with one, "1234.56 []" without.
        for (; !q->eof(); q->next())
            out << QStringLiteral("%1 [%2]")
                       .arg(q->field(QStringLiteral("V_TOTAL")).asFloat(), 0, 'f', 2)
                       .arg(q->field(QStringLiteral("V_UNIQSTRING")).asString());
        return out;
    }
    // Lets both passes of a test loop start from an empty table on the same database; the
    // documents the payments belong to stay.
    void clearEntries()
    {
        first->RunWrite([&] {
            first->Database().executeImmediate(first->WriteTransaction(), QStringLiteral("DELETE FROM VYPISKA"));
        });
    }

    QString path, remote;
    std::unique_ptr<testsupport::MessageRecorder> messages;
    std::unique_ptr<TD1> first, second;
};

TEST_F(StatementServerTest, TwoUsersImportingTheSameStatementAtOnceWriteEachPaymentOnce)
{
    // The second pass leaves the unique string out, so a payment has to be recognised as already
    // written without it.
    for (const bool uniqueSlot : {true, false}) {
        SCOPED_TRACE(uniqueSlot ? "unique string" : "no unique string");
        clearEntries();
        core::SettingsList settings;
        testsupport::StatementSettings(settings, uniqueSlot);
        const testsupport::TwoImports r = testsupport::ImportWhileAnotherUserImports(*first, *second, settings);
        EXPECT_EQ(entries(), QStringList({QStringLiteral("1234.56 [%1]").arg(uniqueSlot ? QStringLiteral("1001") : QString()),
                                          QStringLiteral("12000.75 [%1]").arg(uniqueSlot ? QStringLiteral("1002") : QString())}));
        // The statement has two payments and each user ends up writing one of them, so the other
        // one must be accounted for as already there. With a unique string both reports list it as
        // known. Without one, the first user's report has it under equal and the second user's
        // under repeatedSkipped.
        EXPECT_EQ(r.mine.written, 1);
        EXPECT_EQ(r.theirs.written, 1);
        EXPECT_EQ((uniqueSlot ? r.mine.known : r.mine.equal).size(), 1);
        EXPECT_EQ((uniqueSlot ? r.theirs.known : r.theirs.repeatedSkipped).size(), 1);
    }
}

TEST_F(StatementServerTest, FourProgramsWritingOneStatementAtOnceWriteEachPaymentOnce)
{
    for (const bool uniqueSlot : {true, false}) {
        SCOPED_TRACE(uniqueSlot ? "unique string" : "no unique string");
        clearEntries();
        const testsupport::ProgramsImport r = testsupport::ImportAtOnceInPrograms(remote, uniqueSlot, 4, 20);
        EXPECT_TRUE(r.failures.isEmpty()) << r.failures.join(QLatin1Char('\n')).toStdString();
        // This is the sum over the four programs: 20 and not 80, however the payments were shared
        // out among them.
        EXPECT_EQ(r.written, 20);
        QStringList expected;
        // The expected amounts run from 100.00 to 119.00 and the unique strings from 5000 to 5019,
        // so the first entry reads "100.00 [5000]", or "100.00 []" in the second pass.
        for (int i = 0; i < 20; ++i)
            expected << QStringLiteral("%1.00 [%2]").arg(100 + i).arg(uniqueSlot ? QString::number(5000 + i) : QString());
        // Key order depends on which program wrote first, so both lists are sorted as text before
        // they are compared.
        QStringList got = entries();
        got.sort();
        expected.sort();
        EXPECT_EQ(got, expected);
    }
}

} // namespace
