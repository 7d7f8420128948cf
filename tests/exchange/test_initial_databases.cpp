// The database manager's creation of databases from the scripts beside the program.
#include "ManagerFixture.h"
#include "core/data/DefaultData.h"
#include "core/data/DocTotals.h"
#include "core/data/NumberTemplate.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/ManagerRegistration.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <tuple>

namespace {

class InitialDatabasesTest : public ManagerFixture {
protected:
    // The demonstration database made as the first start makes it, attached.
    ::testing::AssertionResult makeDemonstrationDatabase(db::Database& d, const QString& name = QStringLiteral("demo.gdb"))
    {
        const QString file = env->root() + u'/' + name;
        auto m = makeManager();
        if (!m->CreateDatabase(QString(), QString(), exchange::DemoDatabaseScripts(), file, QString(),
                               QStringLiteral("SYSDBA")))
            return ::testing::AssertionFailure() << logRows(*m).join(u'\n').toStdString();
        db::ConnectParams p;
        p.database = file;
        d.setParams(p);
        d.open();
        return ::testing::AssertionSuccess();
    }
};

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

// A new main database has the contact history's one group, belonging to no period and
// to no other group: an entry needs one to be saved.
TEST_F(InitialDatabasesTest, ANewDatabaseHasTheContactHistorysFirstGroup)
{
    const QString file = env->root() + QStringLiteral("/groups.gdb");
    auto m = makeManager();
    ASSERT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                  QStringLiteral("SYSDBA")))
        << logRows(*m).join(u'\n').toStdString();
    db::Database d;
    db::ConnectParams p;
    p.database = file;
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT G_KEY_ID, G_SNAME, G_PERIOD_ID, G_ACTIVE, (SELECT COUNT(*) FROM TBL_GRP TG WHERE "
                            "TG.TG_GRP_ID=G.G_KEY_ID) AS PARENTS FROM GRP G WHERE G_MASTER_TABLE='FIRM_HIS'"));
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_GT(q.field(QStringLiteral("G_KEY_ID")).asInteger(), 0);
    EXPECT_EQ(q.field(QStringLiteral("G_SNAME")).asString(), QStringLiteral("Загальна"));
    EXPECT_EQ(q.field(QStringLiteral("G_PERIOD_ID")).asInteger(), 0);
    EXPECT_EQ(q.field(QStringLiteral("G_ACTIVE")).asInteger(), -1);
    EXPECT_EQ(q.field(QStringLiteral("PARENTS")).asInteger(), 0);
    q.next();
    EXPECT_TRUE(q.eof()) << "one group";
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

TEST_F(InitialDatabasesTest, TheDemonstrationFirmGetsTheDefaultTemplatesOfItsTaxRates)
{
    // Documents are saved with a template of their own firm: the firm that the
    // demonstration script writes gets its set, as the own-firm wizard gives one.
    db::Database d;
    ASSERT_TRUE(makeDemonstrationDatabase(d));
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT M_KEY_ID, M_SHABLON_DEF_NAME FROM MY_FIRM"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    const int firm = q.field(0).asInteger();
    EXPECT_EQ(q.field(1).asString().trimmed(), QStringLiteral("10"));  // VAT, no second tax
    const QString code = QStringLiteral("10");
    const auto count = [&](const QString& sql) {
        db::Query c(d, t);
        c.setSql(sql);
        if (c.hasParam(QStringLiteral("F"))) c.setParam(QStringLiteral("F"), firm);
        if (c.hasParam(QStringLiteral("C"))) c.setParam(QStringLiteral("C"), code);
        c.open();
        return c.field(0).asInteger();
    };
    const int set = count(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_IS_DEF=-1 AND SH_IS_DELETED=0 AND "
                                         "SH_DEF_NAME=:C"));
    ASSERT_GT(set, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_IS_DEF=0 AND SH_MF_ID=:F AND SH_DEF_NAME=:C")), set);
    for (const char* kind : {"Проекти", "Пропозиції", "Договори", "Рахунки"})
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE SH_IS_DEF=0 AND SH_MF_ID=:F AND SH_KIND='") +
                        QString::fromUtf8(kind) + QStringLiteral("'")),
                  0)
            << kind;
    t.commit();
}

TEST_F(InitialDatabasesTest, TheDemonstrationDocumentsAddUpToTheirGoodsLines)
{
    // An editor shows a document's total as what its goods lines come to: a document of the
    // demonstration database opens with the total its list shows.
    db::Database d;
    ASSERT_TRUE(makeDemonstrationDatabase(d));
    db::Transaction t(d, db::Transaction::readParams());
    struct Doc {
        const char* table;
        const char* prefix;
    };
    for (const Doc& doc : {Doc{"DOG", "D"}, Doc{"SCHET", "S"}, Doc{"RASHOD", "R"}}) {
        const QString table = QString::fromLatin1(doc.table), prefix = QString::fromLatin1(doc.prefix);
        db::Query q(d, t);
        q.setSql(QStringLiteral("SELECT X.%1_KEY_ID, X.%1_TOTAL, (SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE='%2' AND "
                                "TT_DOC_ID=X.%1_KEY_ID), (SELECT SUM(TT_TOTAL) FROM DOC_TOVAR WHERE TT_DOC_TABLE='%2' AND "
                                "TT_DOC_ID=X.%1_KEY_ID) FROM %2 X")
                     .arg(prefix, table));
        q.open();
        ASSERT_FALSE(q.isEmpty()) << doc.table;
        for (; !q.eof(); q.next()) {
            SCOPED_TRACE(table.toStdString() + " " + q.field(0).asString().toStdString());
            EXPECT_GT(q.field(2).asInteger(), 0);
            EXPECT_DOUBLE_EQ(q.field(3).asFloat(), q.field(1).asFloat());
        }
    }
    // A line's price is worked out again from its price before the discount: the line keeps
    // its sums when the editor recomputes it.
    db::Query lines(d, t);
    lines.setSql(QStringLiteral("SELECT TT_KEY_ID, TT_PRICE0, TT_DISCOUNT, TT_PRICE, TT_NUMBER, TT_TOTAL_NET FROM DOC_TOVAR"));
    lines.open();
    for (; !lines.eof(); lines.next()) {
        SCOPED_TRACE("DOC_TOVAR " + lines.field(0).asString().toStdString());
        ASSERT_FALSE(lines.field(1).isNull());
        const double price = lines.field(1).asFloat() * (100 - lines.field(2).asFloat()) / 100;
        EXPECT_DOUBLE_EQ(price, lines.field(3).asFloat());
        EXPECT_DOUBLE_EQ(price * lines.field(4).asFloat(), lines.field(5).asFloat());
    }
    // A contract's payments make up its total, so that it is saved again as it is.
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT D_KEY_ID, D_TOTAL, D_SUM1, D_SUM2 FROM DOG"));
    q.open();
    for (; !q.eof(); q.next()) {
        SCOPED_TRACE("DOG " + q.field(0).asString().toStdString());
        EXPECT_GT(q.field(2).asFloat(), 0);
        EXPECT_DOUBLE_EQ(q.field(2).asFloat() + q.field(3).asFloat(), q.field(1).asFloat());
    }
    t.commit();
}

TEST_F(InitialDatabasesTest, TheDemonstrationFirmsHaveTheirAddressesPriceResponsibleUserAndMainContact)
{
    // The full postal address is made by the database from its parts: a firm written with
    // only a full address would have none.
    db::Database d;
    ASSERT_TRUE(makeDemonstrationDatabase(d));
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral("SELECT F_SNAME, F_B_ADDR, F_ADDRESS_FULL, F_PRICEID, F_MASTER_USER, (SELECT COUNT(*) FROM "
                            "FIRM_CONTACT WHERE FC_F_ID=F_KEY_ID AND FC_MAIN_CONTACT=-1) FROM FIRM"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    for (; !q.eof(); q.next()) {
        SCOPED_TRACE(q.field(0).asString().toStdString());
        EXPECT_FALSE(q.field(1).asString().trimmed().isEmpty());
        EXPECT_FALSE(q.field(2).asString().trimmed().isEmpty());
        // As a new firm: the first price and a responsible user.
        EXPECT_EQ(q.field(3).asInteger(), 1);
        EXPECT_GT(q.field(4).asInteger(), 0);
        // A message or a contact entry is written to a person of the firm.
        EXPECT_EQ(q.field(5).asInteger(), 1);
    }
    t.commit();
}

// The demonstration database is tried by people who have set nothing up: its firm can save
// and print its documents at once, its stored documents open with the amounts they were
// written with, and a new document does not repeat a stored one's number.
TEST_F(InitialDatabasesTest, TheDemonstrationDatabaseIsReadyForItsFirstDocuments)
{
    const QString set = QStringLiteral("10");  // the demonstration firm pays VAT, no second tax
    const QString files = env->programFolder() + QStringLiteral("files/") + set;
    QDir().mkpath(files);
    const QDir delivered(QStringLiteral(VEDARII_TEMPLATES_DIR) + set);
    for (const QString& name : delivered.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(delivered.filePath(name), files + QLatin1Char('/') + name)) << name.toStdString();
    db::Database d;
    ASSERT_TRUE(makeDemonstrationDatabase(d, QStringLiteral("VED_DEMO.gdb")));
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);

    // Every document of the accountant's menu has a template of the firm to be saved with.
    for (const char* kind : {"Договори", "Рахунки", "Податкові", "Видаткові", "Акти", "Довіреності", "Вхідні рахунки",
                             "Вхідні податкові", "Прибуткові накладні", "Вхідні акти"}) {
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM MY_FIRM M JOIN SHABLON SH ON SH.SH_MF_ID = M.M_KEY_ID "
                                "WHERE SH.SH_KIND = :SH_KIND AND SH.SH_IS_DEF = 0 AND SH.SH_IS_DELETED = 0 "
                                "AND SH.SH_FILE IS NOT NULL AND SH.SH_DEF_NAME = :SET"));
        q.setParam(QStringLiteral("SH_KIND"), QString::fromUtf8(kind));
        q.setParam(QStringLiteral("SET"), set);
        q.open();
        EXPECT_GE(q.field(0).asInteger(), 1) << kind;
        q.close();
    }

    // The editor counts a line's price from its base price and discount when it shows it:
    // the stored lines give their own price back, and they print with a full name.
    q.setSql(QStringLiteral("SELECT TT_DOC_TABLE, TT_DOC_ID, TT_SNAME, TT_LNAME, TT_PRICE0, TT_DISCOUNT, TT_PRICE "
                            "FROM DOC_TOVAR ORDER BY TT_KEY_ID"));
    q.open();
    int lines = 0;
    for (; !q.eof(); q.next(), ++lines) {
        const std::string line = (q.field(0).asString() + QLatin1Char(' ') + q.field(1).asString() +
                                  QLatin1Char(' ') + q.field(2).asString()).toStdString();
        EXPECT_DOUBLE_EQ(core::LinePrice(q.field(4).asFloat(), q.field(5).asFloat(), q.field(6).asFloat()),
                         q.field(6).asFloat())
            << line;
        EXPECT_FALSE(q.field(3).asString().trimmed().isEmpty()) << line;
    }
    q.close();
    EXPECT_GT(lines, 0);

    // The editor counts a document's total from its lines when it shows it: every stored
    // document has the lines its total was made of.
    for (const auto& [table, key, total] : {std::tuple{"DOG", "D_KEY_ID", "D_TOTAL"},
                                            std::tuple{"SCHET", "S_KEY_ID", "S_TOTAL"},
                                            std::tuple{"RASHOD", "R_KEY_ID", "R_TOTAL"}}) {
        q.setSql(QStringLiteral("SELECT D.%2, D.%3, (SELECT SUM(T.TT_TOTAL) FROM DOC_TOVAR T WHERE T.TT_DOC_TABLE = '%1' "
                                "AND T.TT_DOC_ID = D.%2) FROM %1 D ORDER BY D.%2")
                     .arg(QString::fromLatin1(table), QString::fromLatin1(key), QString::fromLatin1(total)));
        q.open();
        for (; !q.eof(); q.next())
            EXPECT_DOUBLE_EQ(q.field(2).asFloat(), q.field(1).asFloat()) << table << " " << q.field(0).asInteger();
        q.close();
    }

    // The VAT mode boxes show the rate codes of the delivered tax list, and the firm's goods
    // currency is one its card offers.
    QStringList rateCodes;
    for (const core::DefaultTaxRow& tax : core::defaultTaxes()) rateCodes << QString::fromUtf8(tax.codeRate);
    for (const auto& [table, column] : {std::pair{"MY_FIRM", "M_VAT_RATE"}, std::pair{"DOG", "D_VAT_RATE"},
                                        std::pair{"SCHET", "S_VAT_RATE"}, std::pair{"RASHOD", "R_VAT_RATE"},
                                        std::pair{"TOVAR", "TV_VAT_RATE"}}) {
        q.setSql(QStringLiteral("SELECT DISTINCT %2 FROM %1").arg(QString::fromLatin1(table), QString::fromLatin1(column)));
        q.open();
        for (; !q.eof(); q.next())
            EXPECT_TRUE(rateCodes.contains(q.field(0).asString())) << table << " " << q.field(0).asString().toStdString();
        q.close();
    }
    q.setSql(QStringLiteral("SELECT M_TOVAR_CURRENCY FROM MY_FIRM"));
    q.open();
    for (; !q.eof(); q.next())
        EXPECT_TRUE((QStringList{"UAH", "USD", "EUR", "RUR"}).contains(q.field(0).asString()))
            << q.field(0).asString().toStdString();
    q.close();

    // The number the firm's counter hands out next is no stored document's number.
    struct Numbered {
        const char* table;
        const char* number;
        const char* firm;
    };
    for (const Numbered& n : {Numbered{"DOG", "D_NUMBER", "D_MF_ID"}, Numbered{"SCHET", "S_NUMBER", "S_MF_ID"},
                              Numbered{"RASHOD", "R_NUMBER", "R_MF_ID"}}) {
        const QString table = QString::fromLatin1(n.table);
        q.setSql(QStringLiteral("SELECT DN_LAST_NUM, DN_FORMAT FROM DOC_NUM WHERE DN_MASTER_TABLE = 'MY_FIRM' "
                                "AND DN_MASTER_ID = 1 AND DN_DOC_TABLE = :T ORDER BY DN_KEY_ID"));
        q.setParam(QStringLiteral("T"), table);
        q.open();
        // No counter yet: the first number handed out is 1.
        const int last = q.eof() ? 0 : q.field(0).asInteger();
        const QString format = q.eof() || q.field(1).asString().isEmpty() ? QStringLiteral("_номер_") : q.field(1).asString();
        q.close();
        const QString next = core::DocNumberText(QString::number(last + 1), format, QDate::currentDate(), QString());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                 QString::fromLatin1(n.firm) + QStringLiteral(" = 1 AND ") + QString::fromLatin1(n.number) +
                 QStringLiteral(" = :N"));
        q.setParam(QStringLiteral("N"), next);
        q.open();
        EXPECT_EQ(q.field(0).asInteger(), 0) << n.table << " " << next.toStdString();
        q.close();
    }
    t.commit();
}

// The child process of the test below: makes the first start's databases in the parent's
// folder and stops for good at the parent's stage, where the parent kills it.
TEST_F(InitialDatabasesTest, ChildMakingThatIsKilled)
{
    const QString folder = qEnvironmentVariable("VEDARII_MAKING_CHILD_FOLDER");
    if (folder.isEmpty()) GTEST_SKIP() << "run by AMakingKilledHalfwayLeavesNoDatabaseAndTheNextMakingSucceeds";
    const QString stage = qEnvironmentVariable("VEDARII_MAKING_CHILD_STAGE");
    const QString flag = qEnvironmentVariable("VEDARII_MAKING_CHILD_FLAG");
    auto m = makeManager();
    QObject::connect(m.get(), &exchange::DatabaseManager::progressStarted, m.get(),
                     [&](const QString& caption, int, int) {
                         if (caption != stage) return;
                         QFile f(flag);
                         f.open(QIODevice::WriteOnly);
                         f.close();
                         for (;;) QThread::sleep(1);
                     });
    m->CreateInitialDatabases(folder);
    ADD_FAILURE() << "the making went past its stop";
}

TEST_F(InitialDatabasesTest, AMakingKilledHalfwayLeavesNoDatabaseAndTheNextMakingSucceeds)
{
    // Halfway through the scripts, and with every script run but the templates still to come.
    const QStringList stages{QStringLiteral("Первірка скрипта 'ved_bank'"), QStringLiteral("Створення шаблонів")};
    for (const QString& stage : stages) {
        SCOPED_TRACE(stage.toStdString());
        const QString folder = env->root() + QStringLiteral("/killed") + QString::number(stages.indexOf(stage));
        const QString main = folder + QStringLiteral("/VED.gdb");
        const QString flag = env->root() + QStringLiteral("/stopped") + QString::number(stages.indexOf(stage));
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VEDARII_MAKING_CHILD_FOLDER"), folder);
        e.insert(QStringLiteral("VEDARII_MAKING_CHILD_STAGE"), stage);
        e.insert(QStringLiteral("VEDARII_MAKING_CHILD_FLAG"), flag);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The killed child never cleans its own folders: they go with the test's.
        const QString childTemp = env->root() + QStringLiteral("/child-tmp");
        QDir().mkpath(childTemp);
        e.insert(QStringLiteral("TMPDIR"), childTemp);
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InitialDatabasesTest.ChildMakingThatIsKilled")});
        ASSERT_TRUE(child.waitForStarted());
        for (int i = 0; i < 3000 && !QFile::exists(flag) && child.state() == QProcess::Running; ++i) QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(flag)) << "the child did not reach its stage";
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));

        EXPECT_FALSE(QFile::exists(main)) << "a half-made database under its own name";

        // The next start makes the database whole, over what the killed run left.
        ASSERT_TRUE(exchange::CreateInitialDatabases(folder)) << messages->texts().join(u'\n').toStdString();
        ASSERT_TRUE(QFile::exists(main));
        EXPECT_EQ(versionNames(main), (QStringList{QStringLiteral("015"), QStringLiteral("shablon_015"),
                                                   QStringLiteral("ved"), QStringLiteral("ved_bank"),
                                                   QStringLiteral("ved_ini")}));
        EXPECT_EQ(exchangeForcedWrites(main), 1);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("VED.gdb"), QStringLiteral("VED_DEMO.gdb")}))
            << "nothing of the killed run is left beside the databases";
    }
}

TEST_F(InitialDatabasesTest, ASecondMakingOfTheSameDatabaseIsRefusedAndLeavesTheFirstOnesFileAlone)
{
    const QString folder = env->root() + QStringLiteral("/twice");
    const QString main = folder + QStringLiteral("/VED.gdb");
    const QString flag = env->root() + QStringLiteral("/twice-stopped");
    // Another manager, in a process of its own, is halfway through the scripts of the database.
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("VEDARII_MAKING_CHILD_FOLDER"), folder);
    e.insert(QStringLiteral("VEDARII_MAKING_CHILD_STAGE"), QStringLiteral("Первірка скрипта 'ved_bank'"));
    e.insert(QStringLiteral("VEDARII_MAKING_CHILD_FLAG"), flag);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString childTemp = env->root() + QStringLiteral("/child-tmp");
    QDir().mkpath(childTemp);
    e.insert(QStringLiteral("TMPDIR"), childTemp);
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=InitialDatabasesTest.ChildMakingThatIsKilled")});
    ASSERT_TRUE(child.waitForStarted());
    for (int i = 0; i < 3000 && !QFile::exists(flag) && child.state() == QProcess::Running; ++i) QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(flag)) << "the child did not reach its stage";
    const QString part = main + QStringLiteral(".part");
    ASSERT_TRUE(QFile::exists(part));
    const QByteArray before = readBytes(part);

    auto m = makeManager();
    QString refusal;
    try {
        m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), main, QString(), QStringLiteral("SYSDBA"));
    } catch (const VedError& error) {
        refusal = error.text();
    }
    EXPECT_EQ(refusal, QStringLiteral("Базу даних '") + main +
                           QStringLiteral("' зараз створює інший менеджер баз. Дочекайтеся, поки він закінчить."));
    EXPECT_TRUE(QFile::exists(part)) << "the other making's file was taken away";
    EXPECT_EQ(readBytes(part), before);
    EXPECT_FALSE(QFile::exists(main));

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(60000));
    // Once that manager is gone, the making is free again.
    ASSERT_TRUE(m->CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), main, QString(),
                                  QStringLiteral("SYSDBA")))
        << logRows(*m).join(u'\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList{QStringLiteral("VED.gdb")});
}
