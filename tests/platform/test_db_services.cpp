// Firebird's service manager through our layer, checked with Firebird's own programs.
#include "platform/db/BackupFile.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "support/FirebirdTools.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test gets its own database file with fifty committed rows and its own temporary directory
// for the backups and copies it makes, so a test may shut down, sweep or copy the database without
// touching another test's data.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = testsupport::freshDatabase();
        db::Database d;
        db::ConnectParams p;
        p.database = path;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        // One prepared insert is run fifty times with a new value of V. The Cyrillic text means
        // that later dump comparisons also notice non-ASCII characters lost in a backup or
        // restore.
        db::Query q(d, t);
        q.setSql(QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES (:V, CURRENT_TIMESTAMP)"));
        for (int i = 0; i < 50; ++i) {
            q.setParam(QStringLiteral("V"), QStringLiteral("рядок %1").arg(i));
            q.exec();
        }
        // The tests attach separately, through services and command-line tools, and see only
        // committed rows.
        t.commit();
    }
    // Only the database is removed here; what the tests create goes into dir.
    void TearDown() override { QFile::remove(path); }

    // Tells whether an open attachment still works by starting a new read transaction on it and
    // opening a query. A DbError from either step counts as no answer, while any other exception
    // would still fail the test.
    static bool attachmentAnswers(db::Database& d)
    {
        try {
            db::Transaction t(d, db::Transaction::readParams());
            db::Query q(d, t);
            q.setSql(QStringLiteral("SELECT COUNT(*) FROM DB_VER"));
            q.open();
            // Opening the query is proof enough, so the count is not fetched.
            return true;
        } catch (const db::DbError&) {
            return false;
        }
    }

    QString path;
    testsupport::TempDir dir;
};

TEST_F(ServicesTest, BackupAndRestoreGiveTheSameRowsWithTheAskedPageSize)
{
    db::ServiceManager svc({});
    const QString gbk = dir.filePath(QStringLiteral("copy.gbk"));
    QStringList backupLines;
    svc.backup(path, gbk, [&](const QString& line) { backupLines << line; });
    ASSERT_TRUE(QFile::exists(gbk));
    EXPECT_GT(backupLines.size(), 10) << "verbose output, a line at a time";
    EXPECT_TRUE(backupLines.join(QLatin1Char('\n')).contains(QStringLiteral("DB_VER")));

    const QString restored = dir.filePath(QStringLiteral("restored.fdb"));
    QStringList restoreLines;
    // The page size asked for here, 4096, is the one that must be read back from the restored
    // file's header below.
    svc.restore(gbk, restored, 4096, 3000, [&](const QString& line) { restoreLines << line; });
    EXPECT_GT(restoreLines.size(), 10);
    EXPECT_EQ(testsupport::HeaderPageSize(restored), 4096);
    // The expected text is dumped from the source database at run time, so changing the rows in
    // SetUp needs no change here.
    EXPECT_EQ(testsupport::DumpDatabaseText(restored), testsupport::DumpDatabaseText(path));

    // gbak of Firebird reads our backup as its own.
    const QString byGbak = dir.filePath(QStringLiteral("bygbak.fdb"));
    const auto run = testsupport::RunFirebirdTool(QStringLiteral("gbak"),
                                                  {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), gbk, byGbak});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(testsupport::DumpDatabaseText(byGbak), testsupport::DumpDatabaseText(path));

    // A restore never writes over a file that is there.
    EXPECT_THROW(svc.restore(gbk, restored, 4096, 3000), db::DbError);
}

// The time a backup started, read from its header, whoever made it: our services, Firebird's
// gbak, a database of a path too long for the header's length byte; nothing from what is no
// backup.
TEST_F(ServicesTest, ABackupSaysWhenItWasStartedWhoeverMadeItAndNothingElseDoes)
{
    // In UTF-8 each Cyrillic letter takes two bytes, so each directory name is 240 bytes, within
    // the usual 255-byte limit for one name, while the two together come to over 480, more than a
    // single length byte can hold.
    const QString deep = dir.filePath(QString(120, u'а') + u'/' + QString(120, u'б') + QStringLiteral("/copy.fdb"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(deep).absolutePath()));
    ASSERT_TRUE(QFile::copy(path, deep));
    const auto byGbak = [this](const QString& database, const QString& name) {
        const QString gbk = dir.filePath(name);
        const auto run = testsupport::RunFirebirdTool(
            QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database, gbk});
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning QString does not allow.
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        return gbk;
    };
    const struct {
        const char* label;
        // Kept as a function so that the backup is made inside the loop, between the two clock
        // readings, and not while the table is being built.
        std::function<QString()> make;
    } backups[] = {
        {"through the services", [&] {
             const QString gbk = dir.filePath(QStringLiteral("svc.gbk"));
             db::ServiceManager({}).backup(path, gbk);
             return gbk;
         }},
        {"by gbak", [&] { return byGbak(path, QStringLiteral("gbak.gbk")); }},
        {"of a long path", [&] { return byGbak(deep, QStringLiteral("deep.gbk")); }},
    };
    for (const auto& c : backups) {
        SCOPED_TRACE(c.label);
        // One second of slack covers a start time kept in whole seconds: a backup begun at
        // 12:00:05.700 may read as 12:00:05.000, and the lower bound is then about 12:00:04.700.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        const QString gbk = c.make();
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime started = db::backupStartTime(gbk);
        ASSERT_TRUE(started.isValid());
        EXPECT_GE(started, before) << started.toString(Qt::ISODate).toStdString();
        EXPECT_LE(started, after) << started.toString(Qt::ISODate).toStdString();
    }

    // Takes the start of the backup that the first row of the table above left in svc.gbk, so that
    // row must keep its file name. If the file cannot be opened the array is empty, the search
    // below gives -1 and the assertion stops the test.
    const QByteArray header = [&] {
        QFile f(dir.filePath(QStringLiteral("svc.gbk")));
        return f.open(QIODevice::ReadOnly) ? f.read(512) : QByteArray();
    }();
    // The length 2 is given explicitly for these two bytes. The text of the start time follows
    // them, so at + 2 is its first character, the day of the week.
    const qsizetype at = header.indexOf(QByteArray("\x01\x18", 2));
    ASSERT_GT(at, 0);
    QByteArray garbled = header;
    garbled.replace(at + 2, 3, "Xyz");   // no day of the week
    // Changing the copy leaves header as it was, because QByteArray detaches on write; header is
    // still needed whole for the last row below.
    QByteArray headless = header;
    headless[0] = 9;                      // no backup's first record
    const struct {
        const char* label;
        QString file;
        // Null and empty differ here: {} leaves the file alone, which keeps the real database
        // unwritten and absent.gbk missing, while QByteArray("") is empty but not null and so
        // creates an empty file.
        QByteArray bytes;   // written to file unless null
    } others[] = {
        {"a database", path, {}},
        {"no file", dir.filePath(QStringLiteral("absent.gbk")), {}},
        {"an empty file", dir.filePath(QStringLiteral("empty.gbk")), QByteArray("")},
        {"a time garbled", dir.filePath(QStringLiteral("garbled.gbk")), garbled},
        {"another record first", dir.filePath(QStringLiteral("headless.gbk")), headless},
        {"its first bytes", dir.filePath(QStringLiteral("cut.gbk")), header.left(at + 10)},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.label);
        // The block closes the file, and so flushes it, before backupStartTime reads it.
        if (!c.bytes.isNull()) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_FALSE(db::backupStartTime(c.file).isValid());
    }
}

TEST_F(ServicesTest, ADamagedBackupIsAnErrorAndLeavesNoGoodDatabase)
{
    db::ServiceManager svc({});
    const QString gbk = dir.filePath(QStringLiteral("cut.gbk"));
    svc.backup(path, gbk);
    QFile f(gbk);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The backup is complete and well formed up to the cut, so the restore meets the damage only
    // after it has begun. The file is closed next, before the service reads it.
    f.resize(f.size() / 2);
    f.close();
    const QString target = dir.filePath(QStringLiteral("cut.fdb"));
    // Caught by hand and not with EXPECT_THROW, since the message matters too: it must contain the
    // Ukrainian word for incomplete.
    try {
        svc.restore(gbk, target, 4096, 3000);
        ADD_FAILURE() << "a cut backup restored without an error";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("неповний"))) << e.text().toStdString();
    }
    EXPECT_FALSE(QFile::exists(target)) << "no half-restored database is left";
}

TEST_F(ServicesTest, ValidationAndSweepLeaveADatabaseGfixFindsNothingIn)
{
    db::ServiceManager svc({});
    svc.validate(path);
    svc.sweep(path);
    // gfix checks the file independently of our own validate. Its output has to be empty as well
    // as its exit code zero, because gfix reports what it finds as text.
    const auto run = testsupport::RunFirebirdTool(
        QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.trimmed().isEmpty()) << run.output.toStdString();
}

TEST_F(ServicesTest, ShutdownCutsEveryAttachmentAndOnlineLetsThemIn)
{
    db::Database other;
    db::ConnectParams p;
    p.database = path;
    other.setParams(p);
    other.open();
    // Shows that the attachment worked before the shutdown, without which its failure afterwards
    // would prove nothing.
    ASSERT_TRUE(attachmentAnswers(other));

    db::ServiceManager svc({});
    svc.shutdown(path);
    EXPECT_TRUE(testsupport::HeaderSaysShutdown(path));
    EXPECT_FALSE(attachmentAnswers(other)) << "the attachment was cut";
    QString error;
    EXPECT_FALSE(db::Database::testAttach(p, &error)) << "nobody gets in";

    svc.bringOnline(path);
    EXPECT_FALSE(testsupport::HeaderSaysShutdown(path));
    EXPECT_TRUE(db::Database::testAttach(p, &error)) << error.toStdString();
}

// A shutdown that refuses while anyone is attached leaves the attachment working; once nobody
// is, it shuts the database down. The header tells the shutdown and counts every attachment and
// transaction, read while nobody can attach, and an attach refused counts nothing. A second
// shutdown says in Ukrainian that the database is shut down already; online twice is no error.
TEST_F(ServicesTest, AShutdownThatWaitsForNobodyAndTheHeaderThatCountsTheWorkDone)
{
    db::ConnectParams p;
    p.database = path;
    db::ServiceManager svc({});
    // Declared outside the block because it is compared after the attachment made inside has gone.
    db::DatabaseHeader was;
    {
        db::Database other;
        other.setParams(p);
        other.open();
        ASSERT_TRUE(attachmentAnswers(other));
        was = svc.header(path);
        EXPECT_FALSE(was.fullShutdown);
        EXPECT_FALSE(svc.shutdownIfUnused(path));
        EXPECT_FALSE(testsupport::HeaderSaysShutdown(path));
        EXPECT_TRUE(attachmentAnswers(other)) << "the attachment works on";
    }
    // The block above has ended and other is destroyed, so nobody is attached and the same call
    // that was refused must now succeed. It is fatal on failure, as the checks that follow need a
    // database that is shut down.
    ASSERT_TRUE(svc.shutdownIfUnused(path));
    EXPECT_TRUE(testsupport::HeaderSaysShutdown(path));
    const db::DatabaseHeader held = svc.header(path);
    EXPECT_TRUE(held.fullShutdown);
    EXPECT_FALSE(held.sameWorkAs(was)) << "the attachment and its transaction are counted";
    EXPECT_GT(held.nextAttachment, was.nextAttachment);
    EXPECT_GT(held.nextTransaction, was.nextTransaction);
    QString error;
    EXPECT_FALSE(db::Database::testAttach(p, &error));
    // Reading the header must count nothing either, since held itself came from such a read.
    EXPECT_TRUE(svc.header(path).sameWorkAs(held)) << "a refused attach counts nothing";
    try {
        svc.shutdown(path);
        ADD_FAILURE() << "shut down twice";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("вже зупинено"))) << e.text().toStdString();
    }
    svc.bringOnline(path);
    EXPECT_NO_THROW(svc.bringOnline(path));
    EXPECT_FALSE(svc.header(path).fullShutdown);
    EXPECT_TRUE(db::Database::testAttach(p, &error)) << error.toStdString();
}

// An empty server gives the bare service name; otherwise the server, port included, is put before
// it with a colon. No database is needed, so the fixture is not used.
TEST(ServiceManagerName, EmbeddedOrOnAServer)
{
    EXPECT_EQ(db::ServiceManager::managerName(QString()), QStringLiteral("service_mgr"));
    EXPECT_EQ(db::ServiceManager::managerName(QStringLiteral("host/3055")), QStringLiteral("host/3055:service_mgr"));
}

// The engine's configuration folder is the database manager's server's too: preparing it
// sets the shared mode and keeps every other line (the server's port, its security database).
TEST(EngineRoot, TheSharedModeIsSetAndEveryOtherLineKept)
{
    struct Case {
        const char* name;
        QByteArray before;  // "-": no file
        QByteArray after;
    };
    // The first row creates the file, the next two must come back byte for byte, and the fourth
    // changes the mode where it stands. The last has no newline at its end, so one must be added
    // before the mode is appended, or the two settings would run together on one line.
    const Case cases[] = {
        {"no file", "-", "# Private configuration of the embedded engine (written by the program)\nServerMode = SuperClassic\n"},
        {"the program's own", "# Ours\nServerMode = SuperClassic\n", "# Ours\nServerMode = SuperClassic\n"},
        {"the server's lines", "ServerMode = SuperClassic\nRemoteServicePort = 3055\nSecurityDatabase = /x/security3.fdb\n",
         "ServerMode = SuperClassic\nRemoteServicePort = 3055\nSecurityDatabase = /x/security3.fdb\n"},
        {"another mode", "# Ours\nServerMode = Super\nRemoteServicePort = 3056\n",
         "# Ours\nServerMode = SuperClassic\nRemoteServicePort = 3056\n"},
        {"no mode line", "RemoteServicePort = 3057", "RemoteServicePort = 3057\nServerMode = SuperClassic\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each row, so the row without a file starts with no root folder at
        // all and prepareEngineRoot has to create it.
        testsupport::TempDir dir;
        const QString root = dir.path() + QStringLiteral("/firebird");
        const QString conf = root + QStringLiteral("/firebird.conf");
        if (c.before != "-") {
            QDir().mkpath(root);
            QFile f(conf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
        }
        ASSERT_TRUE(db::prepareEngineRoot(root)) << c.name;
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(f.readAll(), c.after) << c.name;
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/plugins.conf"))) << c.name;
        // QDir::isEmpty is also true for a directory that does not exist, so this checks both that
        // intl is there and that it holds something.
        EXPECT_FALSE(QDir(root + QStringLiteral("/intl")).isEmpty()) << c.name;
    }
}

} // namespace
