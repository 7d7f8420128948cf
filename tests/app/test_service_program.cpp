// "vedarii-service", the database manager as a program of its own, started as an
// installer starts it: "/uninstall" upgrades the databases and ends; "/silent" shows no
// first-run wizard.
#include "ManagerProfile.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/VedServiceForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/FirebirdTools.h"
#include "support/SmtpSink.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// The library of Debian's faketime package, in its architecture's folder.
QString fakeTimeLibrary()
{
    QStringList folders{QStringLiteral("/usr/lib/faketime")};
    for (const QString& arch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/lib/") + arch + QStringLiteral("/faketime");
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + QStringLiteral("/libfaketime.so.1"))) return folder + QStringLiteral("/libfaketime.so.1");
    return QString();
}

class ServiceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString main = qEnvironmentVariable("VEDARII_TEST_BIN");
        if (main.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN not set";
        db::initEngine();
        env.useEmbeddedServer();
        // The program beside the scripts of the test's own program folder.
        program = env.programFolder() + QStringLiteral("vedarii-service");
        ASSERT_TRUE(QFile::copy(QFileInfo(main).absolutePath() + QStringLiteral("/vedarii-service"), program));
        home = env.root() + QStringLiteral("/home");
        runtime = env.root() + QStringLiteral("/run");
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The user's systemd units and systemctl are the test's own (a recording stand-in).
        config = env.root() + QStringLiteral("/xdg-config");
        fakeBin = env.root() + QStringLiteral("/fakebin");
        QDir().mkpath(fakeBin);
        QFile stub(fakeBin + QStringLiteral("/systemctl"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        stub.write("#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/systemctl.calls\"\nexit 0\n");
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedPath = qgetenv("PATH");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        qputenv("PATH", QFile::encodeName(fakeBin) + ':' + savedPath);
    }
    void TearDown() override
    {
        if (savedPath.isEmpty()) return;
        qputenv("PATH", savedPath);
        if (savedConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    void start(QProcess& p, const QString& argument)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("VEDARII_COMMON_DIR"), qEnvironmentVariable("VEDARII_COMMON_DIR"));
        e.insert(QStringLiteral("VEDARII_CONFIG_DIR"), qEnvironmentVariable("VEDARII_CONFIG_DIR"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        e.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        testsupport::shareEngineLockFolder(e);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        e.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!fakeTime.isEmpty()) {
            // "@": the clock runs on from the given moment. The library itself, not the
            // faketime wrapper, whose semaphore in /dev/shm is named after its process id and
            // outlives a pass that is killed, refusing a later wrapper given the same id.
            e.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
            e.insert(QStringLiteral("FAKETIME"), QStringLiteral("@") + fakeTime);
            // A program built with AddressSanitizer (scripts/sanitize.sh) refuses to start
            // behind a preloaded library unless its runtime is told to let it be first.
            const QString asan = e.value(QStringLiteral("ASAN_OPTIONS"));
            e.insert(QStringLiteral("ASAN_OPTIONS"),
                     asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("verify_asan_link_order=0"));
        }
        p.setProcessEnvironment(e);
        p.start(program, {argument});
        ASSERT_TRUE(p.waitForStarted());
    }
    // Whether a file appeared in folder while the pass p still ran (within four minutes).
    static bool fileAppears(const QProcess& p, const QString& folder)
    {
        for (QDeadlineTimer deadline(240000); !deadline.hasExpired() && p.state() == QProcess::Running;) {
            if (!QDir(folder).entryList(QDir::Files).isEmpty()) return true;
            QThread::msleep(20);
        }
        return false;
    }
    // The schema's database at db/VED.gdb, with blocks of 2 MiB of noise in stored files:
    // data that packs slowly, so a test can act while a pass packs it.
    QString makeNoisyDatabase(int blocks)
    {
        const QString database = env.root() + QStringLiteral("/db/VED.gdb");
        QDir().mkpath(env.root() + QStringLiteral("/db"));
        EXPECT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        db::Database d;
        db::ConnectParams p;
        p.database = database;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        db::Query q(d, t);
        q.setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE) "
                                "VALUES ('FIRM', :N, 'noise.bin', :F)"));
        QByteArray noise(2 * 1024 * 1024, Qt::Uninitialized);
        for (int n = 1; n <= blocks; ++n) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            q.setParam(QStringLiteral("N"), n);
            q.setParamBlob(QStringLiteral("F"), noise);
            q.exec();
        }
        t.commit();
        return database;
    }
    // The statements run on the database and committed.
    static void execute(const QString& database, const QStringList& statements)
    {
        db::Database d;
        db::ConnectParams p;
        p.database = database;
        d.setParams(p);
        d.open();
        db::Transaction t(d, db::Transaction::writeParams());
        db::Query q(d, t);
        for (const QString& sql : statements) {
            q.setSql(sql);
            q.exec();
        }
        t.commit();
    }
    // The manager's files with the one profile DIR_URIV5 of the database and task settings.
    void addMainProfile(const QString& database, const QString& ini)
    {
        testsupport::ManagerProfile profile;
        profile.database = database;
        profile.ini = ini;
        ASSERT_TRUE(testsupport::WriteManagerProfile(profile));
    }
    QString fakeTime;  // "2026-03-01 14:05:00": the program runs under faketime from then
    QString config;
    QString fakeBin;
    QByteArray savedConfig;
    QByteArray savedPath;
    testsupport::ProgramEnvironment env;
    testsupport::MessageRecorder messages;
    QString program;
    QString home;
    QString runtime;
};

QStringList versions(const QString& file)
{
    QStringList out;
    for (const QVariantList& row :
         testsupport::SelectRows(file, QStringLiteral("SELECT DB_VERSION FROM DB_VER ORDER BY DB_VERSION")))
        out << row[0].toString().trimmed();
    return out;
}

} // namespace

TEST_F(ServiceProgram, UninstallWithAProfileRunsTheUpgradeAndEndsByItself)
{
    const QString database = env.root() + QStringLiteral("/VED.gdb");
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    {
        testsupport::ManagerProfile profile;
        profile.database = database;
        ASSERT_TRUE(testsupport::WriteManagerProfile(profile));
    }
    QDir().mkpath(env.programFolder() + QStringLiteral("upd/a"));
    QFile script(env.programFolder() + QStringLiteral("upd/a/1.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('ran a1', CURRENT_TIMESTAMP);\n");
    script.close();

    QProcess p;
    start(p, QStringLiteral("/uninstall"));
    ASSERT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    const QStringList names = versions(database);
    EXPECT_TRUE(names.contains(QStringLiteral("a/1"))) << names.join(u'|').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("ran a1")));
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    bool logged = false;
    for (int r = 0; r < log.recordCount(); ++r)
        logged |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                  QStringLiteral("Виконаний скрипт 'a/1'");
    EXPECT_TRUE(logged);
}

TEST_F(ServiceProgram, SilentWithoutAProfileShowsNoWizard)
{
    QProcess p;
    start(p, QStringLiteral("/silent"));
    // The first-run values are saved after the wizard would have ended: with no wizard
    // they come at once, and the program keeps its window open.
    bool saved = false;
    for (QDeadlineTimer deadline(120000); !deadline.hasExpired() && p.state() == QProcess::Running;) {
        if (QFile::exists(exchange::ServerFile()) && QFile::exists(exchange::DatabaseListFile())) {
            saved = true;
            break;
        }
        QThread::msleep(200);
    }
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished();
    EXPECT_TRUE(saved) << p.readAll().toStdString();
    EXPECT_TRUE(running);
    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    EXPECT_EQ(list.recordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents/dir_uriv5")));
}

// As the timer runs it: a profile with its backup, check and compression switched on, empty
// schedules, and a backup folder; one pass at a fixed time, again a minute later, and the
// next morning.
TEST_F(ServiceProgram, TasksRunsTheDueBackupCheckAndCompressionOnceAndTheBackupRestoresToTheSameData)
{
    if (fakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is missing";
    const QString database = env.root() + QStringLiteral("/db/VED.gdb");
    const QString backups = env.root() + QStringLiteral("/backups/");
    QDir().mkpath(env.root() + QStringLiteral("/db"));
    QDir().mkpath(backups);
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    addMainProfile(database, QStringLiteral("Backup=\"True\"\r\nBackupDir=\"") + backups +
                                 QStringLiteral("\"\r\nCheck=\"True\"\r\nCompress=\"True\"\r\n"));
    const QString before = testsupport::DumpDatabaseText(database);
    ASSERT_FALSE(before.isEmpty());

    auto pass = [&](const QString& moment) {
        fakeTime = moment;
        QProcess p;
        start(p, QStringLiteral("/tasks"));
        EXPECT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    };
    pass(QStringLiteral("2026-03-01 14:05:00"));
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{QStringLiteral("DIR_URIV5_2026-03-01_14-05.7z")});
    const QString archive = backups + QStringLiteral("DIR_URIV5_2026-03-01_14-05.7z");
    testsupport::KeepTestOutput(archive, QStringLiteral("service-tasks-backup.7z"));

    // The archive's one item, packed with LZMA, restores with gbak to the same data.
    QProcess list;
    list.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    ASSERT_TRUE(list.waitForFinished(60000));
    const QString listing = QString::fromLocal8Bit(list.readAll());
    EXPECT_EQ(listing.count(QStringLiteral("Path = DIR_URIV5_2026-03-01_14-05.gbk")), 1) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Method = LZMA"))) << listing.toStdString();
    const QString unpacked = env.root() + QStringLiteral("/unpacked");
    QProcess extract;
    extract.start(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-o") + unpacked, archive});
    ASSERT_TRUE(extract.waitForFinished(60000));
    const QString restored = env.root() + QStringLiteral("/restored.gdb");
    const testsupport::ToolRun gbak = testsupport::RunFirebirdTool(
        QStringLiteral("gbak"), {QStringLiteral("-c"), unpacked + QStringLiteral("/DIR_URIV5_2026-03-01_14-05.gbk"), restored});
    ASSERT_EQ(gbak.exitCode, 0) << gbak.output.toStdString();
    EXPECT_EQ(testsupport::DumpDatabaseText(restored), before);

    // The database itself: the same data, compressed (restored anew) with the old file beside it.
    EXPECT_EQ(testsupport::DumpDatabaseText(database), before);
    EXPECT_EQ(testsupport::HeaderPageSize(database), 4096);
    EXPECT_TRUE(QFileInfo::exists(env.root() + QStringLiteral("/db/VED.oldgdb")));

    data::MemDataSet profiles;
    profiles.loadFromFile(exchange::DatabaseListFile());
    const QString ini = profiles.value(0, profiles.fieldIndex(QStringLiteral("Ini"))).toString();
    for (const char* done : {"BackupDone", "CheckDone", "CompressDone"})
        EXPECT_TRUE(exchange::SvcIniValue(ini, QString::fromLatin1(done)).startsWith(QStringLiteral("01.03.2026 14:05:")))
            << done << " " << ini.toStdString();
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    bool checked = false;
    for (int r = 0; r < log.recordCount(); ++r)
        checked |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                   QStringLiteral("DIR_URIV5 перевірена");
    EXPECT_TRUE(checked);

    pass(QStringLiteral("2026-03-01 14:06:00"));
    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{QStringLiteral("DIR_URIV5_2026-03-01_14-05.7z")});
    pass(QStringLiteral("2026-03-02 09:00:00"));
    EXPECT_TRUE(QFileInfo::exists(backups + QStringLiteral("DIR_URIV5_2026-03-02_09-00.7z")))
        << QDir(backups).entryList(QDir::Files).join(u' ').toStdString();
}

// As the timer runs it: the reminders switched on for the profile, a contract due on the
// 10th and a rule three days before; a pass on the 7th mails the counterparty once.
TEST_F(ServiceProgram, TasksMailsTheDuePaymentReminderOnceAndWritesItsSentRow)
{
    if (fakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is missing";
    testsupport::SmtpSink sink;
    const QString database = env.root() + QStringLiteral("/db/VED.gdb");
    QDir().mkpath(env.root() + QStringLiteral("/db"));
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    execute(database, {
                 QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)"),
                 QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')"),
                 QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'ТОВ Мрія')"),
                 QStringLiteral("INSERT INTO FIRM_CONTACT (FC_KEY_ID, FC_F_ID, FC_MAIN_CONTACT, FC_EMAIL) VALUES (1, 1, -1, "
                                "'buh@mriya.ua')"),
                 QStringLiteral("INSERT INTO EMAIL_TPL (ET_KEY_ID, ET_PERIOD_ID, ET_IS_TEMPLATE, ET_TYPE, ET_SNAME, "
                                "ET_SUBJECT, ET_TEXT) VALUES (1, 1, -1, 'DOG', 'Нагадування', 'Оплата за договором "
                                "_ДоговорНомер_', 'Просимо сплатити за договором _ДоговорНомер_.')"),
                 QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_ACTIVE, D_IS_DELETED, "
                                "D_IS_TEMPLATE, D_IS_OFFER, D_SVC_ALERT_ACTIVE, D_DATE1, D_SUM1, D_TOTAL) VALUES (101, "
                                "'45', '2026-03-01', 1, 11, -1, 0, 0, 0, -1, '2026-03-10', 1000, 1000)"),
                 QStringLiteral("INSERT INTO SVC_ALARM (SVCA_KEY_ID, SVCA_SNAME, SVCA_PERIOD_ID, SVCA_MASTER_TABLE, "
                                "SVCA_MASTER_ID, SVCA_TERM_TABLE, SVCA_TERM_FIELD, SVCA_TERM_DAYS, SVCA_EMAIL_TPL_ID, "
                                "SVCA_EMAIL_ADDRESS, SVCA_EMAIL_FROM, SVCA_EMAIL_SMTP_SERVER, SVCA_EMAIL_SMTP_PORT, "
                                "SVCA_ACTIVE, SVCA_SEND_ONCE) VALUES (501, 'Перша оплата', 1, 'MY_FIRM', 11, 'DOG', "
                                "'D_DATE1', 3, 1, 'office@nasha.ua', 'Наша фірма', '127.0.0.1', '") +
                     sink.port() + QStringLiteral("', -1, -1)"),
             });
    addMainProfile(database, QStringLiteral("Alarm=\"True\"\r\n"));
    auto pass = [&](const QString& moment) {
        fakeTime = moment;
        QProcess p;
        start(p, QStringLiteral("/tasks"));
        EXPECT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    };
    const auto sentRows = [&] {
        QStringList rows;
        for (const QVariantList& row : testsupport::SelectRows(
                 database, QStringLiteral("SELECT SVCA_SVC_ID, SVCA_RESULT FROM SVC_ALARM WHERE SVCA_MASTER_TABLE='DOG' "
                                          "AND SVCA_MASTER_ID=101")))
            rows << row[0].toString() + QLatin1Char('|') + row[1].toString();
        return rows;
    };
    pass(QStringLiteral("2026-03-06 12:00:00"));
    EXPECT_EQ(sink.count(), 0);
    pass(QStringLiteral("2026-03-07 12:00:00"));
    ASSERT_EQ(sink.count(), 1);
    sink.keep(1, QStringLiteral("service-payment-reminder"));
    EXPECT_EQ(sink.recipients(1), QStringList{QStringLiteral("buh@mriya.ua")});
    EXPECT_EQ(sentRows(), QStringList{QStringLiteral("501|Просимо сплатити за договором 45.")});
    data::MemDataSet profiles;
    profiles.loadFromFile(exchange::DatabaseListFile());
    EXPECT_TRUE(exchange::SvcIniValue(profiles.value(0, profiles.fieldIndex(QStringLiteral("Ini"))).toString(),
                                      QStringLiteral("AlarmDone"))
                    .startsWith(QStringLiteral("07.03.2026 12:00:")));
    pass(QStringLiteral("2026-03-07 15:00:00"));
    EXPECT_EQ(sink.count(), 1);
    EXPECT_EQ(sentRows().size(), 1);
}

// As the timer runs it, the manager on its own (no other program has set anything up for it):
// an active export profile with the default file name, the day's date, writes the day's file
// with the contract and journals it; the next day a second profile whose folder cannot be made
// leaves the task not done and the pass ends with a failure, while the first still writes its file.
TEST_F(ServiceProgram, TasksWritesTheDaysExportOfAnActiveProfileAndAFailedProfileLeavesTheTaskNotDone)
{
    if (fakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is missing";
    const QString database = env.root() + QStringLiteral("/db/VED.gdb");
    const QString out = env.root() + QStringLiteral("/out");
    const QString blocked = env.root() + QStringLiteral("/blocked");
    QDir().mkpath(env.root() + QStringLiteral("/db"));
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
    QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
    const auto run = [&](const QStringList& statements) { execute(database, statements); };
    const auto profile = [&](int key, const QString& folder, int active) {
        return QStringList{
            QStringLiteral("INSERT INTO EXP_CONF (EXP_KEY_ID, EXP_SNAME, EXP_PERIOD_ID, EXP_MASTER_DOC, EXP_TYPE, "
                           "EXP_TEXT_END_CHAR, EXP_F_SUM_SEP, EXP_F_SUM_MULT, EXP_F_CODEPAGE, EXP_F_TRANSLIT, "
                           "EXP_F_DATE_FORMAT, EXP_F_DATE_SEP, EXP_F_BOOL_TRUE, EXP_F_BOOL_FALSE, EXP_R_SAVE_FILE, "
                           "EXP_R_SAVE_FTP, EXP_R_SAVE_EMAIL, EXP_R_PATH, EXP_R_FILENAME, EXP_DOC_ACTIVE) VALUES (%1, "
                           "'Договори %1', 1, 'DOG', 0, 'CR LF', ',', 1, 'Win', 0, 'dd/mm/yyyy', '.', '-1', '0', -1, 0, 0, "
                           "'%2', 'dd/mm/yyyy\".txt\"', %3)")
                .arg(key)
                .arg(folder)
                .arg(active),
            QStringLiteral("INSERT INTO EXP_TEXT (EXPT_KEY_ID, EXPT_MASTER_ID, EXPT_INDEX, EXPT_DESC, EXPT_SOURCE_ID, "
                           "EXPT_SOURCE, EXPT_ROW_TABLE_ID, EXPT_ROW_TABLE, EXPT_TEXT, EXPT_TYPE, EXPT_LENGTH, "
                           "EXPT_FILL_CHAR, EXPT_FILL_TYPE) VALUES (%1, %1, 0, 'Договір', 0, 'Договір', 0, 'Договір', "
                           "'Д;_D_NUMBER_;_D_DDATE_;_D_TOTAL_;_F_SNAME_', 0, 10, ' ', 1)")
                .arg(key)};
    };
    run(QStringList{
            QStringLiteral("INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)"),
            QStringLiteral("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')"),
            QStringLiteral("INSERT INTO FIRM (F_KEY_ID, F_SNAME) VALUES (1, 'ТОВ Мрія')"),
            QStringLiteral("INSERT INTO DOG (D_KEY_ID, D_NUMBER, D_DDATE, D_F_ID, D_MF_ID, D_ACTIVE, D_IS_DELETED, "
                           "D_IS_TEMPLATE, D_IS_OFFER) VALUES (45, '45', '2026-03-01', 1, 11, -1, 0, 0, 0)"),
            QStringLiteral("UPDATE DOG SET D_TOTAL=1234.5 WHERE D_KEY_ID=45"),
        } +
        profile(1, out + QLatin1Char('/'), -1));
    addMainProfile(database, QStringLiteral("Schet=\"True\"\r\n"));
    auto pass = [&](const QString& moment, int code) {
        fakeTime = moment;
        QProcess p;
        start(p, QStringLiteral("/tasks"));
        EXPECT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), code) << moment.toStdString() << " " << p.readAll().toStdString();
    };
    const auto lastRun = [] {
        data::MemDataSet profiles;
        profiles.loadFromFile(exchange::DatabaseListFile());
        return exchange::SvcIniValue(profiles.value(0, profiles.fieldIndex(QStringLiteral("Ini"))).toString(),
                                     QStringLiteral("SchetDone"));
    };
    const auto logged = [] {
        data::MemDataSet log;
        log.loadFromFile(exchange::LogFile());
        QStringList rows;
        for (int r = 0; r < log.recordCount(); ++r)
            rows << log.value(r, log.fieldIndex(QStringLiteral("Name"))).toString() + QLatin1Char('|') +
                        log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString();
        return rows;
    };

    pass(QStringLiteral("2026-03-02 09:00:00"), 0);
    const QString file = out + QStringLiteral("/02.03.2026.txt");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << logged().join(u'\n').toStdString();
    EXPECT_EQ(written.readAll(), QByteArray("\xC4;45;01.03.2026;1234,50;\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\r\n"));
    written.close();
    testsupport::KeepTestOutput(file, QStringLiteral("service-auto-export.txt"));
    EXPECT_TRUE(lastRun().startsWith(QStringLiteral("02.03.2026 09:00:"))) << lastRun().toStdString();
    EXPECT_TRUE(logged().contains(QStringLiteral("Служба|Служба експорту для 'DIR_URIV5' виконана")))
        << logged().join(u'\n').toStdString();
    for (const QString& row : logged()) EXPECT_FALSE(row.contains(QStringLiteral("Помилка"))) << row.toStdString();

    // A profile whose folder is a file: the day's task is not done, and the pass says so.
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a file where the folder should be");
    }
    run(profile(2, blocked + QStringLiteral("/x/"), -1));
    pass(QStringLiteral("2026-03-03 09:00:00"), 1);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/03.03.2026.txt")));
    EXPECT_TRUE(lastRun().startsWith(QStringLiteral("02.03.2026 09:00:"))) << lastRun().toStdString();
    int failed = 0;
    for (const QString& row : logged())
        failed += row.startsWith(QStringLiteral("Помилка|Завдання «Автоматичний експорт» бази 'DIR_URIV5' не виконано: "
                                                "Помилка експорту Договори 2: "));
    EXPECT_EQ(failed, 1) << logged().join(u'\n').toStdString();
}

// The desktop's log-out (SIGTERM) or Ctrl+C (SIGINT) ends the program as "Вихід" does, also
// once the database client, which takes those signals over, has attached a database: the
// program ends by itself with code 0 and its files saved.
TEST_F(ServiceProgram, EndsInOrderOnTerminateAndInterruptAfterUsingADatabase)
{
    QDir().mkpath(env.programFolder() + QStringLiteral("upd/a"));
    QFile script(env.programFolder() + QStringLiteral("upd/a/1.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("INSERT INTO DB_VER (DB_VERSION, DB_DDATE) VALUES ('ran a1', CURRENT_TIMESTAMP);\n");
    script.close();
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // A database of its own for each start, so that each start upgrades (uses) one.
        const QString database = env.root() + QStringLiteral("/VED-%1.gdb").arg(signalNumber);
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), database));
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
        {
            testsupport::ManagerProfile profile;
            profile.name = QStringLiteral("База %1").arg(signalNumber);
            profile.alias = QStringLiteral("DIR_URIV%1").arg(signalNumber);
            profile.database = database;
            ASSERT_TRUE(testsupport::WriteManagerProfile(profile));
        }
        QFile::remove(exchange::LogFile());

        QProcess p;
        start(p, QStringLiteral("/silent"));
        bool upgraded = false;
        for (QDeadlineTimer deadline(120000); !deadline.hasExpired() && p.state() == QProcess::Running;) {
            if (versions(database).contains(QStringLiteral("ran a1"))) {
                upgraded = true;
                break;
            }
            QThread::msleep(300);
        }
        ASSERT_TRUE(upgraded) << p.readAll().toStdString();
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), signalNumber);
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the program did not end on the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        // Saved on the way out: the log of this start.
        data::MemDataSet log;
        log.loadFromFile(exchange::LogFile());
        bool logged = false;
        for (int r = 0; r < log.recordCount(); ++r)
            logged |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                      QStringLiteral("Виконаний скрипт 'a/1'");
        EXPECT_TRUE(logged);
    }
}

// Stopped (systemctl stop, log-out) while the pass writes a backup: nothing of the backup
// stays behind, neither in the backup folder nor under a name of its own, and the journal
// says why the pass ended.
TEST_F(ServiceProgram, TasksStoppedInTheMiddleOfABackupLeavesNoPartOfIt)
{
    const QString backups = env.root() + QStringLiteral("/backups/");
    QDir().mkpath(backups);
    // Data that packs slowly: the pass is still packing when it is stopped.
    const QString database = makeNoisyDatabase(24);
    // Due at any hour: the schedule's usual start at 8 would leave a run before it with nothing to stop.
    const QString anyHour = exchange::ScrambleSchedule(QStringLiteral("ScheduleTimeStart=\"0:00:00\""));
    addMainProfile(database, QStringLiteral("Backup=\"True\"\r\nBackupSchedule=\"") + anyHour +
                                 QStringLiteral("\"\r\nBackupDir=\"") + backups +
                                 QStringLiteral("\"\r\nCompress=\"True\"\r\n"));
    QProcess p;
    start(p, QStringLiteral("/tasks"));
    // The archive is being written.
    ASSERT_TRUE(fileAppears(p, backups)) << p.readAll().toStdString();
    ASSERT_EQ(p.state(), QProcess::Running) << "the backup ended before it could be stopped";
    ASSERT_EQ(QDir(backups).entryList(QDir::Files).value(0).right(5), QStringLiteral(".part"));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    const bool ended = p.waitForFinished(60000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the pass did not end on the signal";
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_EQ(QDir(backups).entryList(QDir::Files | QDir::Hidden), QStringList()) << "a part of the backup stayed";
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    bool told = false;
    for (int r = 0; r < log.recordCount(); ++r)
        told |= log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                QStringLiteral("Виконання служб перервано: програму зупинено");
    EXPECT_TRUE(told);
}

// The manager's window holds its files while a pass of the timer runs in a process of its
// own: in the middle of the pass's backup the window switches the check on and logs an
// event; its own minute timer fires right after the pass. The files keep what both did,
// the window shows the pass's last run, and the backup ran once.
TEST_F(ServiceProgram, AWindowAndAPassOfTheTimerInAnotherProcessKeepEachOthersChangesToTheFiles)
{
    if (fakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is missing";
    const QString backups = env.root() + QStringLiteral("/backups/");
    QDir().mkpath(backups);
    // Data that packs for a while: the window acts while the pass packs it.
    const QString database = makeNoisyDatabase(8);
    addMainProfile(database, QStringLiteral("Backup=\"True\"\r\nBackupDir=\"") + backups +
                                 QStringLiteral("\"\r\nCheck=\"False\"\r\n"));

    TVedServiceForm form(exchange::DatabaseManager::TrayMode);
    exchange::DatabaseManager& window = form.Manager();
    window.SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager()) << messages.texts().join(u'\n').toStdString();
    // An hour on, past whatever the pass takes on a busy machine: what the window ran
    // itself is told apart by its time, and a backup of its own would get a name of its own.
    window.SetClock([] { return QDateTime(QDate(2026, 3, 1), QTime(15, 6, 17)); });
    const QString passHour = QStringLiteral("01.03.2026 14:");
    auto* check = form.findChild<QAbstractButton*>(QStringLiteral("SvcCheckCheckBox"));
    auto* backupDone = form.findChild<QAbstractButton*>(QStringLiteral("SvcBackupDoneBtn"));
    ASSERT_TRUE(check && backupDone);

    fakeTime = QStringLiteral("2026-03-01 14:05:00");
    QProcess p;
    start(p, QStringLiteral("/tasks"));
    // The pass has read the files and packs its backup.
    ASSERT_TRUE(fileAppears(p, backups)) << p.readAll().toStdString();
    check->click();
    window.AddLog(QStringLiteral("Повідомлення"), QStringLiteral("Подія вікна під час проходу"));
    ASSERT_EQ(p.state(), QProcess::Running) << "the pass ended before the window acted";
    ASSERT_TRUE(p.waitForFinished(300000)) << "it did not end by itself";
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

    // The window shows the pass's last run once it has seen the file change.
    for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && backupDone->text().isEmpty();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(backupDone->text().startsWith(passHour)) << backupDone->text().toStdString();
    EXPECT_TRUE(check->isChecked());
    // Its own timer right after the pass runs nothing the pass ran.
    form.SvcTimerTimer();
    form.done(QDialog::Accepted);

    EXPECT_EQ(QDir(backups).entryList(QDir::Files), QStringList{QStringLiteral("DIR_URIV5_2026-03-01_14-05.7z")});
    data::MemDataSet profiles;
    profiles.loadFromFile(exchange::DatabaseListFile());
    const QString ini = profiles.value(0, profiles.fieldIndex(QStringLiteral("Ini"))).toString();
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("Backup")), QStringLiteral("True"));
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("Check")), QStringLiteral("True")) << ini.toStdString();
    EXPECT_TRUE(exchange::SvcIniValue(ini, QStringLiteral("BackupDone")).startsWith(passHour)) << ini.toStdString();
    // The check switched on during the pass ran once: by the pass after its backup, or else
    // by the window's timer.
    const QString checkDone = exchange::SvcIniValue(ini, QStringLiteral("CheckDone"));
    EXPECT_TRUE(checkDone.startsWith(passHour) || checkDone == QStringLiteral("01.03.2026 15:06:17")) << ini.toStdString();
    data::MemDataSet log;
    log.loadFromFile(exchange::LogFile());
    QStringList events;
    QStringList backupTimes;
    for (int r = 0; r < log.recordCount(); ++r) {
        const QString event = log.value(r, log.fieldIndex(QStringLiteral("Description"))).toString();
        events << event;
        if (event == QStringLiteral("DIR_URIV5 заархівована"))
            backupTimes << log.value(r, log.fieldIndex(QStringLiteral("Created"))).toDateTime().toString(QStringLiteral("hh"));
    }
    // The pass's own backup event, at its time.
    EXPECT_EQ(backupTimes, QStringList{QStringLiteral("14")}) << events.join(u'\n').toStdString();
    EXPECT_EQ(events.count(QStringLiteral("Подія вікна під час проходу")), 1);
    EXPECT_EQ(events.count(QStringLiteral("DIR_URIV5 перевірена")), 1);
    int packed = 0;
    for (const QString& event : events) packed += event.contains(QStringLiteral(" стиснутий до "));
    EXPECT_EQ(packed, 1);
}
