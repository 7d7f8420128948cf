// Start-up and shut-down of the session over a real database: the version check, the
// opening of the shared lookups, a lost connection and the program's self-update.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VedApplication.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/Error.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class StartupTest : public testsupport::SessionTest {
protected:
    core::SettingsList settingsFor(const QString& path)
    {
        core::SettingsList s;
        s.setValue(QStringLiteral("Сервер Interbase: шлях"), path);
        s.setValue(QStringLiteral("Сервер Interbase: логін"), QStringLiteral("SYSDBA"));
        return s;
    }
};

TEST_F(StartupTest, VersionCheckListsTheVersionsTheDatabaseHas)
{
    td1->ExecSqlParams(QStringLiteral("DELETE FROM DB_VER"), {}, {}, true);
    for (const char* v : {"014", "016"})
        td1->InsertRecord(QStringLiteral("DB_VER"), {QStringLiteral("DB_VERSION")}, {QString::fromLatin1(v)}, true);
    EXPECT_FALSE(td1->CheckDbVersion());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Версія клієнту не відповідає версії бази даних: '014, 016'. Встановіть "
                                         "оновлення серверної частини програми.")});
    messages->clear();
    // Opening such a database stops the start-up after the client's own message.
    td1->CloseConnection();
    EXPECT_THROW(td1->OpenDatabase(settingsFor(dbPath)), AbortError);
    ASSERT_EQ(messages->texts().size(), 2);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Невірна версія клієнту: 015"));
}

TEST_F(StartupTest, OpenDatabaseConnectsAndOpensTheSharedLookups)
{
    td1->CloseConnection();
    ASSERT_TRUE(td1->OpenDatabase(settingsFor(dbPath))) << messages->texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(td1->IsConnected());
    for (const char* ds : {"JurFirmDS", "UsersLookupDS", "DicCountryDS", "DocKindTovar0VatArticlesDS", "TovarKindDS",
                           "TaxDS", "DpiDS", "PeriodDS", "MyFirmDS", "UsersDS"}) {
        db::Query* q = td1->LookupDataSet(QString::fromLatin1(ds));
        ASSERT_NE(q, nullptr) << ds;
        EXPECT_TRUE(q->isOpen()) << ds;
        EXPECT_EQ(q->objectName(), QStringLiteral("D1_Q_") + QString::fromLatin1(ds));
    }
    EXPECT_TRUE(messages->messages().isEmpty());
}

// The profile's connection test leaves the database attached for the session, which takes
// it over instead of attaching a second time; a test of another database is not taken.
TEST_F(StartupTest, SessionTakesOverTheAttachmentItsProfileTestMade)
{
    const auto attachmentId = [this] {
        return td1->SelectValue(QStringLiteral("SELECT CURRENT_CONNECTION AS C FROM RDB$DATABASE"), {}, {},
                                QStringLiteral("C"), QMetaType::LongLong)
            .toLongLong();
    };
    td1->CloseConnection();
    ASSERT_EQ(td1->AttachTestedDatabase(QString(), dbPath, 3050, QString(), QStringLiteral("SYSDBA")),
              TD1::AttachFailure::None);
    EXPECT_TRUE(td1->IsConnected());
    ASSERT_TRUE(td1->ConnectDatabase(settingsFor(dbPath)));
    // The test's attachment, known by its connect time-out, now serves the session.
    EXPECT_EQ(td1->Database().params().connectTimeout, 1);
    const qint64 first = attachmentId();
    EXPECT_NE(first, 0);

    // Only once: a second connect attaches anew.
    ASSERT_TRUE(td1->ConnectDatabase(settingsFor(dbPath)));
    EXPECT_NE(attachmentId(), first);

    // Tested with another login: the session attaches with its own.
    td1->CloseConnection();
    ASSERT_EQ(td1->AttachTestedDatabase(QString(), dbPath, 3050, QString(), QStringLiteral("OTHER")),
              TD1::AttachFailure::None);
    const db::ConnectParams testedParams = td1->Database().params();
    ASSERT_TRUE(td1->ConnectDatabase(settingsFor(dbPath)));
    EXPECT_EQ(testedParams.user, QStringLiteral("OTHER"));
    EXPECT_EQ(td1->Database().params().user, QStringLiteral("SYSDBA"));

    // A failed test leaves nothing attached and tells why.
    td1->CloseConnection();
    QString serverText;
    EXPECT_NE(td1->AttachTestedDatabase(QString(), dbPath + QStringLiteral(".absent"), 3050, QString(),
                                        QStringLiteral("SYSDBA"), &serverText),
              TD1::AttachFailure::None);
    EXPECT_FALSE(td1->IsConnected());
    EXPECT_FALSE(serverText.isEmpty());
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(StartupTest, ConnectionFailureEndsTheStartSilently)
{
    td1->CloseConnection();
    EXPECT_FALSE(td1->ConnectDatabase(settingsFor(dbPath + QStringLiteral(".absent"))));
    EXPECT_TRUE(messages->messages().isEmpty());
}

TEST_F(StartupTest, LostConnectionEndsTheProgramWithItsMessage)
{
    // Another attachment throws this session's attachment out, as a server going away would.
    {
        db::Database other;
        db::ConnectParams p;
        p.database = dbPath;
        other.setParams(p);
        other.open();
        db::Transaction t(other, db::Transaction::writeParams());
        db::Query q(other, t);
        q.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
        q.exec();
        t.commit();
    }
    td1->CheckConnection();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!")});
    EXPECT_TRUE(TVedApplication::Terminated());
    TVedApplication::ResetTerminated();
    // Closing a broken session writes nothing and does not fail.
    EXPECT_NO_THROW(td1->CloseDatabase());
    EXPECT_FALSE(td1->IsConnected());
}

// The program's replacement from the update folder, on a stand-in program file.
class SelfUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = dir.path() + QStringLiteral("/bin/vedarii");
        folder = dir.path() + QStringLiteral("/upd");
        QDir().mkpath(dir.path() + QStringLiteral("/bin"));
        QDir().mkpath(folder);
        write(program, "old", QDateTime::currentDateTime().addDays(-1));
    }
    static void write(const QString& file, const QByteArray& content, const QDateTime& when)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.flush();  // a later flush would set the time again
        f.setFileTime(when, QFileDevice::FileModificationTime);
    }
    static QByteArray read(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString program, folder;
};

TEST_F(SelfUpdateTest, ANewerCopyTakesThePlaceOfTheProgram)
{
    write(folder + QStringLiteral("/vedarii"), "new", QDateTime::currentDateTime());
    ASSERT_TRUE(ReplaceProgramFromFolder(folder, program));
    EXPECT_EQ(read(program), QByteArray("new"));
    EXPECT_EQ(read(program + QStringLiteral(".bak")), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".bak1")));
}

TEST_F(SelfUpdateTest, AnOlderOrEqualCopyOrAMissingFolderChangesNothing)
{
    write(folder + QStringLiteral("/vedarii"), "older", QDateTime::currentDateTime().addDays(-2));
    EXPECT_FALSE(ReplaceProgramFromFolder(folder, program));
    EXPECT_FALSE(ReplaceProgramFromFolder(dir.path() + QStringLiteral("/none"), program));
    EXPECT_EQ(read(program), QByteArray("old"));
}

TEST_F(SelfUpdateTest, AFolderOthersCanWriteIsNotTrusted)
{
    write(folder + QStringLiteral("/vedarii"), "planted", QDateTime::currentDateTime());
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_FALSE(ReplaceProgramFromFolder(folder, program));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(folder + QStringLiteral("/vedarii")).constData(), 0666);
    EXPECT_FALSE(ReplaceProgramFromFolder(folder, program));
    EXPECT_EQ(read(program), QByteArray("old"));
}

} // namespace
