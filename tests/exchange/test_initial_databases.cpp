// The database manager's creation of databases from the scripts beside the program.
#include "ManagerFixture.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/ManagerRegistration.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class InitialDatabasesTest : public ManagerFixture {};

int exchangeMasterTemplates(const QString& file, QString* firstFile = nullptr)
{
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT SH_FILENAME FROM SHABLON WHERE SH_IS_DEF=-1 ORDER BY SH_KEY_ID"));
    q.open();
    int n = 0;
    for (; !q.eof(); q.next(), ++n)
        if (n == 0 && firstFile) *firstFile = q.field(0).asString();
    return n;
}

// The database's forced-writes flag as the engine reports it.
int exchangeForcedWrites(const QString& file)
{
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE"));
    q.open();
    return q.field(0).asInteger();
}

} // namespace

TEST_F(InitialDatabasesTest, DatabasesMadeQuicklyAreLeftWithForcedWritesOn)
{
    // Made without waiting for the disk at every statement, but used as any database is:
    // every commit on the disk before it is reported.
    const QString folder = env->root() + QStringLiteral("/db");
    ASSERT_TRUE(exchange::CreateInitialDatabases(folder)) << messages->texts().join(u'\n').toStdString();
    for (const QString& name : {QStringLiteral("/VED.gdb"), QStringLiteral("/VED_DEMO.gdb")})
        EXPECT_EQ(exchangeForcedWrites(folder + name), 1) << name.toStdString();
}

TEST_F(InitialDatabasesTest, MainDatabaseRecordsEachScriptAndTheListNamesIt)
{
    const QString folder = env->root() + QStringLiteral("/db");
    ASSERT_TRUE(exchange::CreateInitialDatabases(folder)) << messages->texts().join(u'\n').toStdString();
    const QString main = folder + QStringLiteral("/VED.gdb");
    ASSERT_TRUE(QFile::exists(main));
    EXPECT_EQ(versionNames(main), (QStringList{QStringLiteral("015"), QStringLiteral("shablon_015"), QStringLiteral("ved"),
                                               QStringLiteral("ved_bank"), QStringLiteral("ved_ini")}));
    auto m = makeManager();
    ASSERT_TRUE(m->LocateAlias(QStringLiteral("DIR_URIV5")));
    EXPECT_EQ(m->DBCDS().asString(QStringLiteral("Name")), QStringLiteral("Основна база"));
    EXPECT_EQ(m->DBCDS().asString(QStringLiteral("Path")), main);
    EXPECT_EQ(exchange::DatabaseListFile(), core::ProfileFolder() + QStringLiteral("db.xml"));
}

TEST_F(InitialDatabasesTest, AnExistingFileIsNeverOverwrittenAndNothingRuns)
{
    const QString file = env->root() + QStringLiteral("/keep.gdb");
    writeBytes(file, "precious");
    auto m = makeManager();
    EXPECT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                  QStringLiteral("SYSDBA")));
    EXPECT_EQ(readBytes(file), QByteArray("precious"));
    EXPECT_EQ(logRows(*m), QStringList{QStringLiteral("Створення|Файл бази даних існує, пропуск.")});
}

TEST_F(InitialDatabasesTest, AFailingScriptLeavesNoHalfBuiltDatabase)
{
    writeBytes(env->programFolder() + QStringLiteral("sql/bad.sql"),
               "CREATE TABLE X (A INTEGER);\nCREATE TABLE X (A INTEGER);\n");
    const QString file = env->root() + QStringLiteral("/bad.gdb");
    auto m = makeManager();
    EXPECT_FALSE(m->CreateDatabase(QString(), QString(),
                                   {env->programFolder() + QStringLiteral("sql/ved.sql"),
                                    env->programFolder() + QStringLiteral("sql/bad.sql")},
                                   file, QString(), QStringLiteral("SYSDBA")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(m->ScriptErrorFlag());
    EXPECT_TRUE(logRows(*m).join(u'\n').contains(QStringLiteral("Рядок 2"))) << logRows(*m).join(u'\n').toStdString();
    EXPECT_TRUE(logRows(*m).contains(QStringLiteral("База|Помилка при виконанні скрипта 'bad'. Див. вище")))
        << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(exchange::ScriptName(QStringLiteral("/x/sql/ved_bank.sql")), QStringLiteral("ved_bank"));
}

TEST_F(InitialDatabasesTest, CreationShowsTheManagersProgressForTheFileAndEachScript)
{
    auto m = makeManager();
    QStringList captions;
    QObject::connect(m.get(), &exchange::DatabaseManager::progressStarted, m.get(),
                     [&](const QString& caption, int, int) { captions << caption; });
    const QString file = env->root() + QStringLiteral("/progress.gdb");
    ASSERT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                  QStringLiteral("SYSDBA")));
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Створення нової бази"), QStringLiteral("Первірка скрипта 'ved'"),
                                     QStringLiteral("Виконання скрипта"), QStringLiteral("Первірка скрипта 'ved_bank'"),
                                     QStringLiteral("Виконання скрипта"), QStringLiteral("Первірка скрипта 'ved_ini'"),
                                     QStringLiteral("Виконання скрипта"), QStringLiteral("Створення шаблонів")}));
    EXPECT_FALSE(m->IsBusy()) << "every progress stopped";
}

TEST_F(InitialDatabasesTest, ANewDatabaseGetsTheDefaultTemplatesOnce)
{
    // The program's folder holds the delivered templates.
    const QString files = env->programFolder() + QStringLiteral("files");
    QDir().mkpath(files + QStringLiteral("/report"));
    QFile::copy(QStringLiteral(VEDARII_TEMPLATES_DIR) + QStringLiteral("report/_Книга_продаж.xls"),
                files + QStringLiteral("/report/_Книга_продаж.xls"));
    const QString file = env->root() + QStringLiteral("/templates.gdb");
    auto m = makeManager();
    ASSERT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                  QStringLiteral("SYSDBA")))
        << logRows(*m).join(u'\n').toStdString();
    QString first;
    EXPECT_EQ(exchangeMasterTemplates(file, &first), 270);
    EXPECT_EQ(first, QStringLiteral("_Книга_продаж.xls")) << "the file that is there is installed";
    EXPECT_TRUE(versionNames(file).contains(QStringLiteral("shablon_015")));
    // Once done, a later run leaves the templates alone.
    EXPECT_FALSE(m->UpdateTemplates(QString(), QString(), files + QLatin1Char('/'), QString(), QStringLiteral("SYSDBA"),
                                    file));
}
