// Start-up and shut-down of the session over a real database: the version check, the
// opening of the shared lookups, the database step of the start-up with the work that
// waits for the main window, a lost connection and the program's self-update.
#include "core/session/LoginForm.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/startup/LostWork.h"
#include "core/startup/VedApplication.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/ScriptRunner.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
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

// The database step of the start-up as the program runs it, the login answered, then the
// main window shown: what the step leaves until the window is drawn is all done then. The
// login's journal row is written, the empty directories of the period get their default
// rows, the user his report types, and every shared lookup and the city list are read.
TEST_F(StartupTest, DatabaseStepFinishesWhatWaitsForTheMainWindow)
{
    db::ScriptRunner runner(td1->Database());
    for (const char* script : {"ved_bank.sql", "ved_ini.sql"})
        for (const auto& e : runner.runFile(testsupport::sqlDir() + u'/' + QLatin1String(script)))
            ADD_FAILURE() << script << " line " << e.line << ": " << e.message.toStdString();
    td1->ExecSqlParams(QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_ADDR_CITY, F_IS_DELETED) "
                                      "VALUES (GEN_ID(FIRM_KEY_GEN, 1), 'Покупець', 'Житомир', 0)"),
                       {}, {}, true);
    const auto count = [this](const QString& sql) {
        return td1->SelectValue(sql, {}, {}, QStringLiteral("N"), QMetaType::Int).toInt();
    };
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX")), 0);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_LOG")), 0);
    td1->CloseConnection();

    struct SessionGlobal {
        explicit SessionGlobal(TD1* session) { D1 = session; }
        ~SessionGlobal() { D1 = nullptr; }
    } sessionGlobal(td1.get());
    TVEDMainForm mainForm;
    data::MemDataSet& profiles = td1->DBCDS();
    profiles.append();
    profiles.setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
    profiles.post();
    {
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), dbPath);
        ini.UpdateFile();
    }
    td1->SetCurrentProfileKey(profiles.asInteger(QStringLiteral("Key")));
    int logins = 0;
    core::setModalRunner([&logins](QDialog& dialog) {
        auto* form = qobject_cast<TLoginForm*>(&dialog);
        if (!form) return 0;
        ++logins;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form->PasswordEdit(), &enter);
        return form->result();
    });
    td1->LoadDatabase();
    core::setModalRunner({});
    EXPECT_EQ(logins, 1);
    ASSERT_TRUE(td1->SessionOpen()) << messages->texts().join(QLatin1Char('\n')).toStdString();

    mainForm.showMaximized();
    for (QDeadlineTimer deadline(20000);
         !deadline.hasExpired() && count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY = 'ReportType'")) == 0;)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS N FROM USER_LOG WHERE UL_LOGOUT IS NULL")), 1);
    EXPECT_NE(td1->SessionLogKey(), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS N FROM TAX")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY = 'FirmType' AND TP_PERIOD_ID = 0")), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) AS N FROM TYPES WHERE TP_CATEGORY = 'ReportType'")), 0);
    for (const char* ds : {"JurFirmDS", "UsersLookupDS", "DicCountryDS", "DocKindTovar0VatArticlesDS", "TovarKindDS",
                           "TaxDS", "DpiDS", "PeriodDS", "MyFirmDS", "UsersDS"}) {
        db::Query* q = td1->LookupDataSet(QString::fromLatin1(ds));
        ASSERT_NE(q, nullptr) << ds;
        EXPECT_TRUE(q->isOpen()) << ds;
    }
    // The tax lookup was read after its directory got its rows.
    EXPECT_FALSE(td1->LookupDataSet(QStringLiteral("TaxDS"))->isEmpty());
    QStringList cities;
    td1->GetCityList(cities);
    EXPECT_EQ(cities, QStringList{QStringLiteral("Житомир")});
}

TEST_F(StartupTest, ConnectionFailureEndsTheStartSilently)
{
    td1->CloseConnection();
    EXPECT_FALSE(td1->ConnectDatabase(settingsFor(dbPath + QStringLiteral(".absent"))));
    EXPECT_TRUE(messages->messages().isEmpty());
}

// Another attachment throws this session's attachment out, as a server going away would.
void throwOutOtherAttachments(const QString& dbPath)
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

TEST_F(StartupTest, LostConnectionEndsTheProgramWithItsMessage)
{
    throwOutOtherAttachments(dbPath);
    td1->CheckConnection();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!")});
    EXPECT_TRUE(TVedApplication::Terminated());
    TVedApplication::ResetTerminated();
    // Closing a broken session writes nothing and does not fail.
    EXPECT_NO_THROW(td1->CloseDatabase());
    EXPECT_FALSE(td1->IsConnected());
}

// A window holding unwritten work: what the user is told of it when the connection is lost,
// with the connection lost before a write or while a commit was on its way.
class UnsavedInvoice : public QWidget, public core::UnsavedWork {
public:
    QString UnsavedWorkName() override { return QStringLiteral("Рахунок № 7"); }
};

TEST_F(StartupTest, LostConnectionNamesTheUnwrittenWorkAsLostOrAsUnknownWhenACommitWasOnItsWay)
{
    const struct {
        bool duringCommit;
        const char* told;
    } cases[] = {
        {false, "\r\nНезаписані зміни втрачено: «Рахунок № 7»."},
        {true, "\r\nЗв’язок перервався, поки сервер записував зміни: чи записано «Рахунок № 7», невідомо. Після нового "
               "входу перевірте це, перш ніж вводити їх знову."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duringCommit);
        ASSERT_TRUE(td1->IsConnected() || td1->ConnectDatabase(settingsFor(dbPath)));
        UnsavedInvoice window;
        window.show();
        messages->clear();
        if (c.duringCommit) {
            db::DbError cut(QStringLiteral("cut"), {335544721});
            cut.setOutcomeUnknown();
            td1->ReportDbWriteError(cut);
        }
        messages->clear();
        throwOutOtherAttachments(dbPath);
        td1->CheckConnection();
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!") +
                              QString::fromUtf8(c.told)});
        TVedApplication::ResetTerminated();
        EXPECT_NO_THROW(td1->CloseDatabase());
    }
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
    testsupport::TempDir dir;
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
