// The database manager's creation of the initial databases from the scripts.
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/InitialDatabases.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class InitialDatabasesTest : public ::testing::Test {
protected:
    QStringList versions(const QString& file)
    {
        db::Database d;
        db::ConnectParams p;
        p.database = file;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::readParams());
        db::Query q(d, t);
        q.setSql(QStringLiteral("SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next()) out << q.field(0).asString().trimmed();
        return out;
    }
    testsupport::ProgramEnvironment env;
};

TEST_F(InitialDatabasesTest, MainDatabaseRecordsEachScriptAndTheListNamesIt)
{
    const QString folder = env.root() + QStringLiteral("/db");
    ASSERT_TRUE(exchange::CreateInitialDatabases(folder));
    const QString main = folder + QStringLiteral("/VED.gdb");
    ASSERT_TRUE(QFile::exists(main));
    EXPECT_EQ(versions(main), (QStringList{QStringLiteral("015"), QStringLiteral("ved"), QStringLiteral("ved_bank"),
                                           QStringLiteral("ved_ini")}));
    const auto list = exchange::LoadDatabaseList();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().name, QStringLiteral("Основна база"));
    EXPECT_EQ(list.first().path, main);
    EXPECT_EQ(list.first().alias, QStringLiteral("DIR_URIV5"));
    EXPECT_EQ(exchange::DatabaseListFile(), core::ProfileFolder() + QStringLiteral("db.xml"));
}

TEST_F(InitialDatabasesTest, AnExistingFileIsNeverOverwritten)
{
    const QString file = env.root() + QStringLiteral("/keep.gdb");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    EXPECT_TRUE(exchange::CreateDatabase(file, exchange::MainDatabaseScripts()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

TEST_F(InitialDatabasesTest, AFailingScriptLeavesNoHalfBuiltDatabase)
{
    QFile bad(env.programFolder() + QStringLiteral("sql/bad.sql"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("CREATE TABLE X (A INTEGER);\nCREATE TABLE X (A INTEGER);\n");
    bad.close();
    const QString file = env.root() + QStringLiteral("/bad.gdb");
    QString error;
    EXPECT_FALSE(exchange::CreateDatabase(file, {env.programFolder() + QStringLiteral("sql/bad.sql")}, &error));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(error.contains(QStringLiteral("Рядок 2"))) << error.toStdString();
    EXPECT_EQ(exchange::ScriptName(QStringLiteral("/x/sql/ved_bank.sql")), QStringLiteral("ved_bank"));
}

} // namespace
