// The first start's making of a new database: the database manager's CreateDatabase with
// the main database's scripts (ved.sql, ved_bank.sql, ved_ini.sql), the upgrade scripts of
// "upd", the default print templates and a DB_VER row for each, against its floor.
//
// The floor does the same with the bare tools: the database created by one call of the
// Firebird interface, then one isql-fb process runs every script and the DB_VER inserts
// (the scripts turned into WIN1251, the character set isql-fb is told), then the same
// template rows go in through the routine the program uses (isql-fb cannot load files
// into blobs), and the forced writes are switched on. Two floors are timed: "isql-fb"
// with the database's writes as it makes them (forced, every commit waits for the disk),
// and "isql-fb, same write mode" made without forced writes as the program does; the
// goal (1.5x) is against the second, the stricter one. Both sides run in alternation
// under the embedded engine's same private configuration (the program's shared mode) and
// lock folder; each result is checked to hold the same objects and DB_VER rows.
//
// Usage: bench_newdb [RUNS]   (3 runs; medians)
#include "BenchSupport.h"
#include "core/session/DefaultTemplates.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager.h"
#include "platform/ProcessSetup.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

[[noreturn]] void newdbFail(const QString& text)
{
    std::fprintf(stderr, "bench_newdb: %s\n", qPrintable(text));
    std::exit(1);
}

db::ConnectParams newdbParams(const QString& file)
{
    db::ConnectParams p;
    p.database = file;
    return p;
}

// One isql-fb input: every script of the list in WIN1251, each followed by its DB_VER row.
QString newdbIsqlInput(const QString& folder, const QStringList& scripts, const QString& upgradeFolder)
{
    QByteArray input;
    auto toCp1251 = QStringEncoder("windows-1251");
    for (const QString& script : scripts) {
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly)) newdbFail(QStringLiteral("no script ") + script);
        const QString text = QString::fromUtf8(f.readAll());
        const bool upgrade = script.startsWith(upgradeFolder);
        const QString name = exchange::ScriptName(script, upgrade ? upgradeFolder : QString());
        input += toCp1251.encode(text);
        input += "\nCOMMIT;\nINSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('" + name.toLatin1() +
                 "', CURRENT_TIMESTAMP);\nCOMMIT;\n";
    }
    const QString file = folder + QStringLiteral("/all.sql");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(input) != input.size()) newdbFail(QStringLiteral("cannot write ") + file);
    return file;
}

void newdbFloor(const QString& file, const QString& input, bool forcedWrites)
{
    {
        db::Database d;
        d.create(newdbParams(file), 8192, forcedWrites);
        d.close();
    }
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
                                           QStringLiteral("SYSDBA"), QStringLiteral("-ch"), QStringLiteral("WIN1251"),
                                           QStringLiteral("-i"), input, file});
    if (!isql.waitForFinished(-1) || isql.exitCode() != 0)
        newdbFail(QStringLiteral("isql-fb: ") + QString::fromLocal8Bit(isql.readAll()));
    const QByteArray said = isql.readAll().trimmed();
    if (!said.isEmpty()) newdbFail(QStringLiteral("isql-fb: ") + QString::fromLocal8Bit(said));
    {
        db::Database d;
        d.setParams(newdbParams(file));
        d.open();
        QString error;
        if (!core::InstallDefaultTemplateRows(d, core::DefaultTemplatesFolder(), &error)) newdbFail(error);
        db::Transaction t(d, db::Transaction::writeParams());
        d.executeImmediate(t, QStringLiteral("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('shablon_015', CURRENT_TIMESTAMP)"));
        t.commit();
    }
    if (!forcedWrites) db::Database::setForcedWrites(newdbParams(file), true);
}

void newdbOurs(const QString& file)
{
    exchange::DatabaseManager manager;
    if (!manager.CreateDatabase(QString(), QString(), exchange::MainDatabaseScripts(), file, QString(),
                                QStringLiteral("SYSDBA")))
        newdbFail(QStringLiteral("the manager could not make ") + file);
}

// What tells two made databases alike: their objects and their DB_VER names.
QString newdbContents(const QString& file)
{
    db::Database d;
    d.setParams(newdbParams(file));
    d.open();
    db::Transaction t(d, db::Transaction::readParams());
    db::Query q(d, t);
    q.setSql(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0), "
        "(SELECT COUNT(*) FROM RDB$PROCEDURES), (SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0), "
        "(SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0), (SELECT COUNT(*) FROM SHABLON), "
        "(SELECT LIST(TRIM(DB_VERSION)) FROM (SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION)), "
        "(SELECT MON$FORCED_WRITES FROM MON$DATABASE) FROM RDB$DATABASE"));
    q.open();
    QStringList parts;
    for (int i = 0; i < 7; ++i) parts << q.field(i).asString();
    return parts.join(QLatin1Char(' '));
}

double newdbMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    initBenchEngine();
    core::setProgramFolder(QStringLiteral(VEDARII_PROGRAM_FOLDER));

    QTemporaryDir work;
    const QString upgrade = exchange::UpgradeScriptsFolder();
    const QString input =
        newdbIsqlInput(work.path(), exchange::MainDatabaseScripts() + exchange::ListUpgradeScripts(upgrade), upgrade);

    std::vector<double> ours, floorSame, floorForced;
    QString reference;
    for (int run = 0; run < runs; ++run) {
        struct Side {
            const char* name;
            std::vector<double>* times;
            std::function<void(const QString&)> make;
        };
        const std::vector<Side> sides = {
            {"ours", &ours, newdbOurs},
            {"floor", &floorSame, [&](const QString& f) { newdbFloor(f, input, false); }},
            {"forced", &floorForced, [&](const QString& f) { newdbFloor(f, input, true); }},
        };
        for (const Side& side : sides) {
            const QString file = work.path() + QStringLiteral("/%1-%2.gdb").arg(QLatin1String(side.name)).arg(run);
            QElapsedTimer timer;
            timer.start();
            side.make(file);
            side.times->push_back(timer.nsecsElapsed() / 1e6);
            const QString contents = newdbContents(file);
            if (reference.isEmpty()) reference = contents;
            else if (contents != reference)
                newdbFail(QStringLiteral("%1 made another database: %2, not %3").arg(QLatin1String(side.name), contents, reference));
            QFile::remove(file);
        }
        std::printf("run %d: ours %.0f ms, isql-fb same write mode %.0f ms, isql-fb forced writes %.0f ms\n", run + 1,
                    ours.back(), floorSame.back(), floorForced.back());
        std::fflush(stdout);
    }
    std::printf("\nA new main database (%s), medians of %d runs:\n", qPrintable(reference), runs);
    std::printf("  ours (the database manager)           %8.0f ms\n", newdbMedian(ours));
    std::printf("  floor: isql-fb, same write mode       %8.0f ms\n", newdbMedian(floorSame));
    std::printf("  isql-fb, forced writes while making   %8.0f ms\n", newdbMedian(floorForced));
    std::printf("Ratio ours / floor (same write mode):   %.2fx   (goal <= 1.5x)\n",
                newdbMedian(ours) / newdbMedian(floorSame));
    std::printf("Ratio ours / isql-fb (forced writes):   %.2fx\n", newdbMedian(ours) / newdbMedian(floorForced));
    return 0;
}
