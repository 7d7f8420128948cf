// The database manager's creation of the initial databases from the scripts.
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "core/startup/FormGate.h"
#include "core/startup/Progress.h"
#include "exchange/manager/InitialDatabases.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Every stage and step told, in order.
struct RecordedProgress : core::ProgressSink {
    struct Stage {
        QString text;
        int total = 0;
        QList<int> steps;
    };
    QList<Stage> stages;
    void begin(const QString& text, int total) override { stages << Stage{text, total, {}}; }
    void step(int done) override
    {
        if (!stages.isEmpty()) stages.last().steps << done;
    }
};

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
    EXPECT_EQ(versions(main), (QStringList{QStringLiteral("015"), QStringLiteral("shablon_015"), QStringLiteral("ved"),
                                           QStringLiteral("ved_bank"), QStringLiteral("ved_ini")}));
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

TEST_F(InitialDatabasesTest, CreationTellsAStageForTheFileAndEachScriptWithAStepPerStatement)
{
    RecordedProgress progress;
    const QString file = env.root() + QStringLiteral("/progress.gdb");
    ASSERT_TRUE(exchange::CreateDatabase(file, exchange::MainDatabaseScripts(), nullptr, &progress));
    QStringList texts;
    for (const auto& stage : progress.stages) texts << stage.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Створення нової бази"), QStringLiteral("Виконання скрипта 'ved'"),
                                  QStringLiteral("Виконання скрипта 'ved_bank'"),
                                  QStringLiteral("Виконання скрипта 'ved_ini'"), QStringLiteral("Створення шаблонів")}));
    ASSERT_EQ(progress.stages.size(), 5);
    EXPECT_EQ(progress.stages[0].steps, QList<int>{1});
    EXPECT_GT(progress.stages[1].total, 100) << "the schema script has hundreds of statements";
    for (const auto& stage : progress.stages) {
        SCOPED_TRACE(stage.text.toStdString());
        ASSERT_FALSE(stage.steps.isEmpty());
        EXPECT_TRUE(std::is_sorted(stage.steps.begin(), stage.steps.end()));
        EXPECT_EQ(stage.steps.last(), stage.total) << "each stage is told to its end";
    }

    // A database that is there already: nothing to do, nothing told.
    RecordedProgress again;
    EXPECT_TRUE(exchange::CreateDatabase(file, exchange::MainDatabaseScripts(), nullptr, &again));
    EXPECT_TRUE(again.stages.isEmpty());
}

TEST_F(InitialDatabasesTest, TheSplashShowsTheProgressWhileTheDatabaseIsMade)
{
    // The splash as the profile dialog leaves it on a first start: hidden.
    auto* gate = new TFormGate;
    gate->ShowNow();
    gate->hide();
    QProgressBar* bar = gate->ProgressBar1();
    EXPECT_FALSE(bar->isVisibleTo(gate)) << "no bar on an ordinary start";
    struct Seen {
        bool shown;
        QString status;
        int value, maximum;
    };
    QList<Seen> seen;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        seen << Seen{gate->isVisible() && bar->isVisible(), gate->LabelStatus()->text(), value, bar->maximum()};
    });
    {
        core::StartupProgress progress;
        ASSERT_TRUE(exchange::CreateDatabase(env.root() + QStringLiteral("/splash.gdb"),
                                             exchange::MainDatabaseScripts(), nullptr, &progress));
        EXPECT_TRUE(gate->isVisible());
    }
    ASSERT_FALSE(seen.isEmpty());
    QStringList statuses;
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.shown) << s.status.toStdString() << " " << s.value;
        if (statuses.isEmpty() || statuses.last() != s.status) statuses << s.status;
    }
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("Створення нової бази"), QStringLiteral("Виконання скрипта 'ved'"),
                                     QStringLiteral("Виконання скрипта 'ved_bank'"),
                                     QStringLiteral("Виконання скрипта 'ved_ini'"), QStringLiteral("Створення шаблонів")}));
    EXPECT_EQ(seen.last().value, seen.last().maximum);
    // Over: hidden again for the profile dialog, without its bar.
    EXPECT_FALSE(gate->isVisible());
    EXPECT_FALSE(bar->isVisibleTo(gate));
    gate->close();
}

} // namespace

namespace {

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

} // namespace

TEST_F(InitialDatabasesTest, ANewDatabaseGetsTheDefaultTemplatesOnce)
{
    // The program's folder holds the delivered templates.
    const QString files = env.programFolder() + QStringLiteral("files");
    QDir().mkpath(files + QStringLiteral("/report"));
    QFile::copy(QStringLiteral(VEDARII_TEMPLATES_DIR) + QStringLiteral("report/_Книга_продаж.xls"),
                files + QStringLiteral("/report/_Книга_продаж.xls"));
    const QString file = env.root() + QStringLiteral("/templates.gdb");
    QString error;
    ASSERT_TRUE(exchange::CreateDatabase(file, exchange::MainDatabaseScripts(), &error)) << error.toStdString();
    QString first;
    EXPECT_EQ(exchangeMasterTemplates(file, &first), 270);
    EXPECT_EQ(first, QStringLiteral("_Книга_продаж.xls")) << "the file that is there is installed";
    EXPECT_TRUE(versions(file).contains(QStringLiteral("shablon_015")));
    // Once done, a later run leaves the templates alone.
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    EXPECT_FALSE(exchange::UpdateTemplates(d, files + QLatin1Char('/')));
}
