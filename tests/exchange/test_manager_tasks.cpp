// The database manager's scheduled tasks: the due test against a clock of the test's own,
// the pass over the profiles with routines of the test's own, the lock between passes, the
// systemd user timer that follows the switches, and a whole pass of "vedarii-service /tasks"
// at a fixed time over a real database.
#include "ManagerFixture.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "exchange/manager/ManagerDialogs.h"
#include "exchange/manager/VedServiceForm.h"
#include "exchange/manager/VedServiceIntervalForm.h"
#include "core/startup/AppFiles.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "support/FirebirdTools.h"
#include "support/TestOutput.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

using exchange::DatabaseManager;

namespace {

// Checks when the database manager finds a task due and what a pass then runs, records, logs and
// saves. The tests give a manager a profile, write its task switches into the Ini, fix the clock
// and often replace the task routines with counters, then read results back from the Ini, the log
// rows or the saved files. Routines and clock have to be set before the pass starts. Managers made
// in one test share the same files, which is how a window, a timer pass and a later start are
// played out. Schedules are written here in plain lines, joined by CRLF and scrambled into their
// stored form.
QString schedule(const QStringList& lines) { return exchange::ScrambleSchedule(lines.join(QStringLiteral("\r\n"))); }
// Months count from 1, so at(2026, 3, 4, 8, 0) is 4 March 2026, 08:00:00. The value is in local
// time, and seconds default to 0, which lets a case sit exactly on a boundary.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Adds to the fixture the two steps these tests repeat: putting an Ini into a profile and reading
// it back. Both find the profile by its alias and leave it as the manager's current record.
class ManagerTasksTest : public ManagerFixture {
protected:
    // A profile whose Ini is given; the manager's files saved.
    void setIni(DatabaseManager& m, const QString& alias, const QString& ini)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the old Ini and fails at its later checks.
        ASSERT_TRUE(m.LocateAlias(alias));
        // The new text replaces the whole Ini, so lines the caller does not repeat are dropped
        // from the record, last runs included. The edit has to be posted before SaveFiles for the
        // save to carry it.
        m.DBCDS().edit();
        m.DBCDS().setValue(QStringLiteral("Ini"), ini);
        m.DBCDS().post();
        m.SaveFiles();
    }
    // Reads the manager's own record, not the file. LocateAlias moves the current record, so a
    // caller that relied on another profile being current has to locate it again.
    QString iniOf(DatabaseManager& m, const QString& alias)
    {
        // EXPECT and not ASSERT, since an ASSERT can only stand in a function returning void. If
        // the alias is not found the text returned is that of whichever record is current.
        EXPECT_TRUE(m.LocateAlias(alias));
        return m.DBCDS().asString(QStringLiteral("Ini"));
    }
};

TEST_F(ManagerTasksTest, ADueTaskFollowsItsSwitchItsScheduleAndItsLastRun)
{
    // No profile is needed here: IsTaskDue gets the switch, the last run and the schedule as texts
    // and takes only the current time from the manager's clock.
    auto m = makeManager();
    // An empty schedule stands for a task whose schedule was never edited. The cases fix what it
    // means: due once a day, from 8:00 on.
    const QString empty;
    // Repeats within the day. With a last run at 09:00:00 the next falls at 10:00:00: 9:59:59 is
    // still too early, 10:00 exactly is due.
    const QString hourly = schedule({QStringLiteral("ScheduleTimeStart=\"8:00:00\""),
                                     QStringLiteral("ScheduleTimePeriod=\"1:00:00\"")});
    // An interval in days, with the day of the month turned off by 0. February 2026 has 28 days,
    // so from 26.02 to 04.03 is six days and not due, from 25.02 it is seven and due.
    const QString weekly = schedule({QStringLiteral("SchedulePeriodDay=\"7\""), QStringLiteral("SchedulePeriodMonth=\"0\"")});
    // The reverse: interval off, day of the month 31. In a month of 30 days the task is skipped
    // and not moved to the last day, as the April case shows.
    const QString day31 = schedule({QStringLiteral("SchedulePeriodDay=\"0\""), QStringLiteral("SchedulePeriodMonth=\"31\"")});
    // Interval and day of the month are both 0, which leaves the weekdays alone to decide. The
    // start time still holds on a chosen day: Saturday 7:00 is too early, 8:00 is due. A repeat
    // period of 0:00:00 means once a day, so Saturday's run does not stop Sunday's.
    const QString weekend = schedule({QStringLiteral("ScheduleSat=\"True\""), QStringLiteral("ScheduleSun=\"True\""),
                                      QStringLiteral("SchedulePeriodDay=\"0\""), QStringLiteral("SchedulePeriodMonth=\"0\""),
                                      QStringLiteral("ScheduleTimeStart=\"8:00:00\""),
                                      QStringLiteral("ScheduleTimePeriod=\"0:00:00\"")});
    // One row is one call of IsTaskDue. Three rows are easy to misjudge: a run at 06:00, before
    // the start time, still counts as that day's run; a last run later than now counts as no run
    // at all, yet still waits for 8:00; and the switch is compared exactly, so "true" in lower
    // case is off.
    struct Case {
        const char* what;
        QString enabled;
        QString last;
        QString sched;
        QDateTime now;
        bool due;
    };
    // 2026-03-07 is a Saturday; April has 30 days.
    const Case cases[] = {
        {"never run, before 8:00", "True", "", empty, at(2026, 3, 4, 7, 59), false},
        {"never run, from 8:00", "True", "", empty, at(2026, 3, 4, 8, 0), true},
        {"run today, not again", "True", "04.03.2026 08:00:05", empty, at(2026, 3, 4, 23, 59), false},
        {"run yesterday", "True", "03.03.2026 08:00:05", empty, at(2026, 3, 4, 8, 0), true},
        {"repeat hourly, 9:59", "True", "04.03.2026 09:00:00", hourly, at(2026, 3, 4, 9, 59, 59), false},
        {"repeat hourly, 10:00", "True", "04.03.2026 09:00:00", hourly, at(2026, 3, 4, 10, 0), true},
        {"no repeat, run earlier today", "True", "01.03.2026 06:00:00", empty, at(2026, 3, 1, 20, 0), false},
        {"interval 7, six days", "True", "26.02.2026 09:00:00", weekly, at(2026, 3, 4, 9, 0), false},
        {"interval 7, seven days", "True", "25.02.2026 09:00:00", weekly, at(2026, 3, 4, 9, 0), true},
        {"day 31 in April", "True", "", day31, at(2026, 4, 30, 12, 0), false},
        {"day 31 in March", "True", "", day31, at(2026, 3, 31, 12, 0), true},
        {"weekend task on Friday", "True", "", weekend, at(2026, 3, 6, 12, 0), false},
        {"weekend task on Saturday before start", "True", "", weekend, at(2026, 3, 7, 7, 0), false},
        {"weekend task on Saturday", "True", "", weekend, at(2026, 3, 7, 8, 0), true},
        {"weekend task on Sunday", "True", "07.03.2026 08:00:00", weekend, at(2026, 3, 8, 8, 30), true},
        {"run later than now (the clock was ahead)", "True", "08.01.2027 09:00:00", empty, at(2026, 3, 4, 9, 0), true},
        {"run later than now, before 8:00", "True", "08.01.2027 09:00:00", empty, at(2026, 3, 4, 7, 0), false},
        {"lower case true", "true", "", empty, at(2026, 3, 4, 12, 0), false},
        {"off", "False", "", empty, at(2026, 3, 4, 12, 0), false},
    };
    for (const Case& c : cases) {
        // The clock stays in the manager after this turn of the loop, so it captures a copy of the
        // time and not a reference to the row.
        const QDateTime now = c.now;
        m->SetClock([now] { return now; });
        EXPECT_EQ(m->IsTaskDue(c.enabled, c.last, c.sched), c.due) << c.what;
    }
}

TEST_F(ManagerTasksTest, ALastRunIsWrittenInOneFormAndTheSystemsOwnFormIsStillRead)
{
    // The seconds and the single-digit day and month are chosen so that the expected text shows
    // the zero padding: 01.03.2026 and 14:05:27.
    const QDateTime moment = at(2026, 3, 1, 14, 5, 27);
    EXPECT_EQ(exchange::TaskTimeText(moment), QStringLiteral("01.03.2026 14:05:27"));
    EXPECT_EQ(exchange::ReadTaskTime(QStringLiteral("01.03.2026 14:05:27")), moment);
    // Builds the text the way the system's locale writes it, short date and long time, so the
    // input differs from machine to machine. Only the date read back is compared; the time of day
    // is not pinned for this form.
    const QLocale system = QLocale::system();
    const QString older = system.toString(moment, system.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                                      system.timeFormat(QLocale::LongFormat));
    EXPECT_EQ(exchange::ReadTaskTime(older).date(), moment.date()) << older.toStdString();
    // Text that is no date gives an invalid QDateTime and no exception, so a caller has to test
    // isValid before using the result.
    EXPECT_FALSE(exchange::ReadTaskTime(QStringLiteral("не дата")).isValid());

    // The Ini keeps its other lines and the quoting of its values.
    QString ini = exchange::SetSvcIniValue(QStringLiteral("Backup=\"True\"\r\nBackupDir=\"/a \"\"b\"\"/\"\r\n"),
                                           QStringLiteral("BackupDone"), QStringLiteral("01.03.2026 14:05:27"));
    // Inside a quoted value a quote is written twice, so the stored /a ""b""/ reads back as /a
    // "b"/. Setting BackupDone must not disturb that.
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("BackupDir")), QStringLiteral("/a \"b\"/"));
    // Backup is also the beginning of BackupDir and BackupDone, so this fails if a key is matched
    // by its prefix and not as a whole.
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("Backup")), QStringLiteral("True"));
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("BackupDone")), QStringLiteral("01.03.2026 14:05:27"));
    // A key that is not there reads as an empty string. QString compares null and empty as equal,
    // so this check does not tell an absent line from one with an empty value.
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("Check")), QString());
}

// A pass once run under a clock that was ahead left last runs later than now: each task
// switched on is told of in the log and runs by its schedule as one never run, its last run
// then the real one; the next pass of the day runs nothing and tells nothing again.
TEST_F(ManagerTasksTest, ALastRunLaterThanNowIsToldAndTheTaskRunsByItsSchedule)
{
    auto m = makeManager();
    addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
    // Three tasks share one future last run, but only Alarm and Backup are on. Check is off, so it
    // must be neither run, nor told of, nor changed.
    setIni(*m, QStringLiteral("FIRST"),
           QStringLiteral("Alarm=\"True\"\r\nAlarmDone=\"08.01.2027 09:00:00\"\r\nBackup=\"True\"\r\n"
                          "BackupDone=\"08.01.2027 09:00:00\"\r\nCheck=\"False\"\r\nCheckDone=\"08.01.2027 09:00:00\"\r\n"));
    QStringList calls;
    // Every task gets a fake routine, so no real work starts whichever task the pass picks. The
    // list is captured by reference and the number t by value, since t changes with the loop and
    // the routine is called after it.
    for (int t = 0; t < DatabaseManager::TaskCount; ++t)
        m->SetTaskRoutine(t, [&calls, t](const DatabaseManager::TaskCall&) {
            calls << DatabaseManager::TaskName(t);
            return true;
        });
    // Reads the log anew on each call and keeps only the rows about a last run later than now, so
    // the same check serves after the first pass and after the second.
    const auto told = [&] {
        QStringList rows;
        for (const QString& row : logRows(*m))
            if (row.contains(QStringLiteral("пізніше, ніж зараз"))) rows << row;
        return rows;
    };
    // 9:00 is past the default start of 8:00, so a task taken as never run is due at once. The
    // same moment has to appear both in the log rows and as the new last run.
    m->SetClock([] { return at(2026, 3, 2, 9, 0, 0); });
    EXPECT_TRUE(m->RunDueTasks());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Alarm"), QStringLiteral("Backup")}));
    EXPECT_EQ(told(),
              (QStringList{QStringLiteral("Служба|Останній запуск завдання «Попередження (відправка)» бази 'FIRST' "
                                          "(08.01.2027 09:00:00) пізніше, ніж зараз (02.03.2026 09:00:00): годинник "
                                          "комп’ютера тоді поспішав. Завдання виконується за розкладом, ніби ще не "
                                          "запускалося."),
                           QStringLiteral("Служба|Останній запуск завдання «Архівація бази» бази 'FIRST' "
                                          "(08.01.2027 09:00:00) пізніше, ніж зараз (02.03.2026 09:00:00): годинник "
                                          "комп’ютера тоді поспішав. Завдання виконується за розкладом, ніби ще не "
                                          "запускалося.")}))
        << logRows(*m).join(u'\n').toStdString();
    // The future date is replaced by the time of the real run. If it stayed, the task would look
    // never run at each pass and would run again every time.
    const QString ini = iniOf(*m, QStringLiteral("FIRST"));
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("AlarmDone")), QStringLiteral("02.03.2026 09:00:00"));
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("BackupDone")), QStringLiteral("02.03.2026 09:00:00"));
    // A task switched off keeps what it has.
    EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("CheckDone")), QStringLiteral("08.01.2027 09:00:00"));

    calls.clear();
    // One minute later the last run is an ordinary one of the same day, so nothing is due. The log
    // still holds the two rows of the first pass; four would mean the pass had told them again.
    m->SetClock([] { return at(2026, 3, 2, 9, 1, 0); });
    EXPECT_TRUE(m->RunDueTasks());
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();
    EXPECT_EQ(told().size(), 2);
}

// Fake routines record "alias:Task"; the Check of the first profile fails.
TEST_F(ManagerTasksTest, APassRunsTheDueTasksInOrderAndAFailingTaskIsLoggedWhileTheRestRun)
{
    auto m = makeManager();
    addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
    addProfile(*m, QStringLiteral("Друга"), QStringLiteral("SECOND"), env->root() + QStringLiteral("/b.gdb"));
    // The Ini is built from TaskName, so a task added to the enumeration is switched on here by
    // itself. The expected order further down is a fixed text and has to be extended by hand.
    QString allOn;
    for (int t = 0; t < DatabaseManager::TaskCount; ++t)
        allOn += exchange::SvcIniLine(DatabaseManager::TaskName(t), QStringLiteral("True")) + QStringLiteral("\r\n");
    setIni(*m, QStringLiteral("FIRST"), allOn);
    setIni(*m, QStringLiteral("SECOND"), allOn);
    m->SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    QStringList calls;
    for (int t = 0; t < DatabaseManager::TaskCount; ++t) {
        // Shows both ways a routine can fail: Check of the first profile throws, Schet of the
        // second returns false. Neither may stop the tasks after it, nor may the first profile's
        // failure keep the second from its turn.
        m->SetTaskRoutine(t, [&calls, t](const DatabaseManager::TaskCall& call) -> bool {
            calls << call.alias + QLatin1Char(':') + DatabaseManager::TaskName(t);
            if (call.alias == QLatin1String("FIRST") && t == DatabaseManager::CheckTask)
                throw VedError(QStringLiteral("Диск переповнений"));
            if (call.alias == QLatin1String("SECOND") && t == DatabaseManager::SchetTask) return false;
            return true;
        });
    }
    // The pass returns false once a task has failed, even though the other ten ran. The string of
    // calls then fixes the order: profile by profile, and within a profile by task number.
    EXPECT_FALSE(m->RunDueTasks());
    EXPECT_EQ(calls.join(u' '), QStringLiteral("FIRST:Alarm FIRST:Backup FIRST:Check FIRST:Compress FIRST:Schet "
                                              "FIRST:Import SECOND:Alarm SECOND:Backup SECOND:Check SECOND:Compress "
                                              "SECOND:Schet SECOND:Import"));
    // Only the beginning of the row is compared, up to the text of the exception, so what the log
    // adds after it is left open.
    bool told = false;
    for (const QString& row : logRows(*m))
        told |= row.startsWith(QStringLiteral("Помилка|Завдання «Перевірка бази» бази 'FIRST' не виконано: Диск переповнений."));
    EXPECT_TRUE(told) << logRows(*m).join(u'\n').toStdString();
    const QString first = iniOf(*m, QStringLiteral("FIRST"));
    EXPECT_EQ(exchange::SvcIniValue(first, QStringLiteral("BackupDone")), QStringLiteral("01.03.2026 14:05:00"));
    // A failed task gets no last run, while Compress after it does. This is what keeps the failure
    // due for the next pass.
    EXPECT_EQ(exchange::SvcIniValue(first, QStringLiteral("CheckDone")), QString());
    EXPECT_EQ(exchange::SvcIniValue(first, QStringLiteral("CompressDone")), QStringLiteral("01.03.2026 14:05:00"));
    const QString second = iniOf(*m, QStringLiteral("SECOND"));
    EXPECT_EQ(exchange::SvcIniValue(second, QStringLiteral("SchetDone")), QString());
    EXPECT_EQ(exchange::SvcIniValue(second, QStringLiteral("ImportDone")), QStringLiteral("01.03.2026 14:05:00"));

    // The next pass at 14:06 runs only what failed: it stays due.
    calls.clear();
    // At 14:06 ten tasks have a last run of today and are left alone. The two failures fail once
    // more, so the pass again returns false.
    m->SetClock([] { return at(2026, 3, 1, 14, 6, 0); });
    EXPECT_FALSE(m->RunDueTasks());
    EXPECT_EQ(calls.join(u' '), QStringLiteral("FIRST:Check SECOND:Schet"));
}

TEST_F(ManagerTasksTest, RandomScheduleTextsCrashNothingAndABadOneIsLoggedWhileTheOtherTasksRun)
{
    auto m = makeManager();
    m->SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    // A fixed seed gives the same 10000 texts in each run, so a text that breaks the reader can be
    // met again. The alphabet mixes hex digits with quotes, line breaks, the equals sign and one
    // letter outside ASCII.
    QRandomGenerator random(51);
    const QString alphabet = QStringLiteral("0123456789ABCDEFabcdefXYZ=\"\r\n ;ї");
    for (int i = 0; i < 10000; ++i) {
        QString text;
        // The upper bound is excluded, so lengths run from 0 to 39 and the empty text takes part
        // as well.
        const int length = random.bounded(40);
        for (int k = 0; k < length; ++k) text += alphabet.at(random.bounded(alphabet.size()));
        // A VedError is an accepted answer to a bad schedule, and so is either result of the test.
        // Another kind of exception leaves the loop and fails the test.
        try {
            m->IsTaskDue(QStringLiteral("True"), QString(), text);
        } catch (const VedError&) {
        }
    }
    addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
    // Backup has a schedule that cannot be read, Check has none and so runs by the defaults.
    // Backup's routine must never be called, since whether it is due is not known.
    setIni(*m, QStringLiteral("FIRST"),
           QStringLiteral("Backup=\"True\"\r\nBackupSchedule=\"ZZ-не-розклад\"\r\nCheck=\"True\"\r\n"));
    QStringList calls;
    for (int t : {DatabaseManager::BackupTask, DatabaseManager::CheckTask})
        m->SetTaskRoutine(t, [&calls, t](const DatabaseManager::TaskCall&) {
            calls << DatabaseManager::TaskName(t);
            return true;
        });
    // The pass counts an unreadable schedule as a failure: it returns false and writes a row of
    // the error kind, while Check still runs.
    EXPECT_FALSE(m->RunDueTasks());
    EXPECT_EQ(calls, QStringList{QStringLiteral("Check")});
    bool logged = false;
    for (const QString& row : logRows(*m)) logged |= row.startsWith(QStringLiteral("Помилка|"));
    EXPECT_TRUE(logged) << logRows(*m).join(u'\n').toStdString();
}

// Two managers stand for two processes: the lock is one file under flock, which two open
// descriptions contend for exactly as two processes do.
TEST_F(ManagerTasksTest, TwoPassesStartedTogetherRunOnce)
{
    auto a = makeManager();
    addProfile(*a, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
    setIni(*a, QStringLiteral("FIRST"), QStringLiteral("Backup=\"True\"\r\n"));
    // Made after the profile was saved, so the second manager reads the same profile with Backup
    // on and would find the same task due.
    auto b = makeManager();
    int runs = 0;
    // Starts as false, so the check at the end proves both that the second pass was called and
    // that it returned true: finding the lock taken is not a failure.
    bool secondPassDone = false;
    b->SetTaskRoutine(DatabaseManager::BackupTask, [&runs](const DatabaseManager::TaskCall&) {
        ++runs;
        return true;
    });
    // The second pass runs on the same thread inside the first one's routine, before the first has
    // a last run to show. Only the lock stops it: without the lock Backup would still look due and
    // the count would reach 2. The second pass must also give up at once; if it waited for the
    // lock, the test would hang, as the first cannot finish until this routine returns.
    a->SetTaskRoutine(DatabaseManager::BackupTask, [&](const DatabaseManager::TaskCall&) {
        ++runs;
        // The other pass starts while this one runs.
        secondPassDone = b->RunDueTasks();
        return true;
    });
    a->SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    b->SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    EXPECT_TRUE(a->RunDueTasks());
    EXPECT_TRUE(secondPassDone);
    EXPECT_EQ(runs, 1);
}

// Two managers hold the files at once, as the window and a pass of the timer do: each saves
// what it changed into the files as they are, whoever saves last.
TEST_F(ManagerTasksTest, TwoManagersSavingTheFilesKeepEachOthersChanges)
{
    {
        // This manager lives only in the inner block, so it is gone before the other two are made
        // and they start from what it saved.
        auto m = makeManager();
        addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
        addProfile(*m, QStringLiteral("Друга"), QStringLiteral("SECOND"), env->root() + QStringLiteral("/b.gdb"));
        addProfile(*m, QStringLiteral("Третя"), QStringLiteral("THIRD"), env->root() + QStringLiteral("/c.gdb"));
        setIni(*m, QStringLiteral("FIRST"), QStringLiteral("Backup=\"True\"\r\nCheck=\"False\"\r\n"));
        m->AddLog(QStringLiteral("База"), QStringLiteral("подія до обох"));
        m->SaveFiles();
    }
    // Both load the same state: three profiles and one log event. From here on each knows of the
    // other's changes only through the files.
    auto window = makeManager();
    auto pass = makeManager();
    pass->SetClock([] { return at(2026, 3, 1, 14, 5, 3); });

    // The pass: its last run, a log event, a profile changed.
    pass->SetTaskDone(QStringLiteral("FIRST"), QStringLiteral("BackupDone"));
    pass->AddLog(QStringLiteral("База"), QStringLiteral("FIRST заархівована"));
    ASSERT_TRUE(pass->LocateAlias(QStringLiteral("THIRD")));
    // Posted to the record but not saved yet. The change has to outlast the window's save in
    // between and reach the file with the pass's own save below.
    pass->DBCDS().edit();
    pass->DBCDS().setValue(QStringLiteral("Name"), QStringLiteral("Третя, змінена"));
    pass->DBCDS().post();
    // The window meanwhile: a switch of the same profile, a profile removed, one added, events.
    setIni(*window, QStringLiteral("FIRST"), QStringLiteral("Backup=\"True\"\r\nCheck=\"True\"\r\n"));
    // Removing a profile is the hard part of the merge: the pass still holds SECOND in memory, and
    // its later save must not bring it back.
    ASSERT_TRUE(window->LocateAlias(QStringLiteral("SECOND")));
    window->DBCDS().remove();
    addProfile(*window, QStringLiteral("Четверта"), QStringLiteral("FOURTH"), env->root() + QStringLiteral("/d.gdb"));
    window->AddLog(QStringLiteral("Повідомлення"), QStringLiteral("подія вікна"));
    window->SaveFiles();
    // The pass saves last: it takes nothing of the window's back.
    pass->AddLog(QStringLiteral("База"), QStringLiteral("FIRST перевірена"));
    // The pass now holds an older picture than the file: it has SECOND, lacks FOURTH and has the
    // old Check switch. Only its own changes may go in.
    pass->SaveFiles();
    // The window saves once more so that it also takes in what the pass wrote last; the loop below
    // expects both managers to hold the same three profiles and four events.
    window->SaveFiles();

    for (DatabaseManager* m : {window.get(), pass.get()}) {
        SCOPED_TRACE(m == window.get() ? "window" : "pass");
        // Read from the file into a data set of its own, so the check does not lean on what either
        // manager has in memory.
        data::MemDataSet list;
        list.loadFromFile(exchange::DatabaseListFile());
        QStringList profiles;
        for (list.first(); !list.eof(); list.next())
            profiles << list.asString(QStringLiteral("Key")) + QLatin1Char(':') + list.asString(QStringLiteral("AliasFB")) +
                            QLatin1Char(':') + list.asString(QStringLiteral("Name"));
        // The keys tell the story: 2 went with SECOND and is not given out again, so FOURTH gets
        // 4. THIRD carries the name changed by the pass, beside the window's removal and addition.
        EXPECT_EQ(profiles, (QStringList{QStringLiteral("1:FIRST:Перша"), QStringLiteral("3:THIRD:Третя, змінена"),
                                         QStringLiteral("4:FOURTH:Четверта")}));
        const QString ini = iniOf(*m, QStringLiteral("FIRST"));
        // One Ini was changed from both sides: the window set Check, the pass set BackupDone. Both
        // are there only if the text is merged by lines; taking the whole Ini from the last to
        // save would lose one of them.
        EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("Check")), QStringLiteral("True"));
        EXPECT_EQ(exchange::SvcIniValue(ini, QStringLiteral("BackupDone")), QStringLiteral("01.03.2026 14:05:03"));
        list.locate(QStringLiteral("AliasFB"), QStringLiteral("FIRST"));
        EXPECT_EQ(list.asString(QStringLiteral("Ini")), ini) << "what the manager holds is the file";
        EXPECT_EQ(m->DBCDS().recordCount(), 3);
        // Every event of both, once, each with a key of its own.
        data::MemDataSet log;
        log.loadFromFile(exchange::LogFile());
        QStringList events;
        // A set drops repeated keys, so its size equals the number of events only if no two share
        // a key. Two managers adding events from the same starting point could otherwise both pick
        // the same next number.
        QSet<int> keys;
        for (log.first(); !log.eof(); log.next()) {
            events << log.asString(QStringLiteral("Description"));
            keys << log.asInteger(QStringLiteral("Key"));
        }
        // Sorted because only the set of events is checked here, not the order in which the merge
        // puts them.
        events.sort();
        EXPECT_EQ(events, (QStringList{QStringLiteral("FIRST заархівована"), QStringLiteral("FIRST перевірена"),
                                       QStringLiteral("подія вікна"), QStringLiteral("подія до обох")}));
        EXPECT_EQ(keys.size(), events.size());
        EXPECT_EQ(logRows(*m).size(), events.size());
    }
    // The alias file follows the merged list.
    EXPECT_EQ(QString::fromUtf8(readBytes(exchange::AliasFile())).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("FIRST=") + env->root() + QStringLiteral("/a.gdb"),
                           QStringLiteral("THIRD=") + env->root() + QStringLiteral("/c.gdb"),
                           QStringLiteral("FOURTH=") + env->root() + QStringLiteral("/d.gdb")}));
}

// The window's own minute timer right after a pass of another process: it reads the pass's
// last run and runs nothing again, and the window shows that last run without being told.
TEST_F(ManagerTasksTest, TheWindowShowsTheLastRunOfAnotherProcessesPassAndItsTimerDoesNotRunItAgain)
{
    // With no user systemd the tray program keeps its own minute timer, which this test needs. It
    // has to be set before StartManager, where that choice is made.
    setSystemdAnswers(false);
    {
        auto m = makeManager();
        addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
        setIni(*m, QStringLiteral("FIRST"), QStringLiteral("Backup=\"True\"\r\n"));
    }
    TVedServiceForm form(DatabaseManager::TrayMode);
    // The argument has to be in place before StartManager runs.
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    ASSERT_TRUE(form.ScheduleTimerActive());
    // Shown modally, as the application shows it.
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    int runs = 0;
    // One counter for both managers, so a second run shows in it whichever of them made it.
    const auto backup = [&runs](const DatabaseManager::TaskCall&) {
        ++runs;
        return true;
    };
    form.Manager().SetTaskRoutine(DatabaseManager::BackupTask, backup);
    // The window's clock is 17 seconds past that of the pass. If it stood earlier, the last run of
    // the pass would be later than now, count as none, and the task would run again.
    form.Manager().SetClock([] { return at(2026, 3, 1, 14, 5, 17); });

    auto pass = makeManager();
    pass->SetTaskRoutine(DatabaseManager::BackupTask, backup);
    pass->SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    ASSERT_TRUE(pass->RunDueTasks());
    // An ASSERT, since the rest means nothing unless the other pass has really run the task once.
    ASSERT_EQ(runs, 1);

    auto* done = form.findChild<QAbstractButton*>(QStringLiteral("SvcBackupDoneBtn"));
    // Lets the window's events run in slices of up to 50 ms until the button has a text, for ten
    // seconds at most. The loop itself does not fail; a window that never notices shows up in the
    // comparison after it.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && done->text().isEmpty();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(done->text(), QStringLiteral("01.03.2026 14:05:00"));

    // The timer's handler is called directly, so the test need not wait a minute. Backup is on and
    // has run today, so the tick must leave the count at 1.
    form.SvcTimerTimer();
    EXPECT_EQ(runs, 1) << logRows(form.Manager()).join(u'\n').toStdString();
    // Closing the window must not write its older picture over the last run of the other process,
    // so the file is read again afterwards.
    form.done(QDialog::Accepted);
    data::MemDataSet list;
    list.loadFromFile(exchange::DatabaseListFile());
    EXPECT_EQ(exchange::SvcIniValue(list.value(0, list.fieldIndex(QStringLiteral("Ini"))).toString(),
                                    QStringLiteral("BackupDone")),
              QStringLiteral("01.03.2026 14:05:00"));
}

TEST_F(ManagerTasksTest, TheSettingsOfATaskMergeLineByLine)
{
    struct Case {
        const char* what;
        // The three inputs of the merge: the text this side started from, the text it has now, and
        // the text the other side has since put in the file. The difference between the first two
        // is what gets applied to the third.
        QString was, now, current, merged;
    };
    // The rows show the rules. Lines of the file keep their place and new ones go to the end.
    // Where both sides touched a line, this side's value stands; where this side changed nothing,
    // the file's does. A line this side dropped is not deleted but left with an empty value, as
    // with BackupDir.
    const Case cases[] = {
        {"a switch beside another's last run", "Backup=\"True\"\r\n", "Backup=\"True\"\r\nCheck=\"True\"\r\n",
         "Backup=\"True\"\r\nBackupDone=\"01.03.2026 14:05:00\"\r\n",
         "Backup=\"True\"\r\nBackupDone=\"01.03.2026 14:05:00\"\r\nCheck=\"True\"\r\n"},
        {"nothing changed", "Backup=\"True\"\r\n", "Backup=\"True\"\r\n", "Backup=\"False\"\r\n", "Backup=\"False\"\r\n"},
        {"the same line changed: this one's stands", "Backup=\"True\"\r\n", "Backup=\"False\"\r\n",
         "Backup=\"True\"\r\nCheck=\"True\"\r\n", "Backup=\"False\"\r\nCheck=\"True\"\r\n"},
        {"all emptied", "Backup=\"True\"\r\n", "Backup=\"\"\r\nCheck=\"\"\r\n", "Backup=\"True\"\r\nCheck=\"True\"\r\n",
         "Backup=\"\"\r\nCheck=\"\"\r\n"},
        {"a line gone", "Backup=\"True\"\r\nBackupDir=\"/a\"\r\n", "Backup=\"True\"\r\n",
         "Backup=\"True\"\r\nBackupDir=\"/a\"\r\n", "Backup=\"True\"\r\nBackupDir=\"\"\r\n"},
        {"quotes kept", "", "BackupDir=\"/a \"\"b\"\"/\"\r\n", "", "BackupDir=\"/a \"\"b\"\"/\"\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange::MergeSvcIni(c.was, c.now, c.current), c.merged) << c.what;
}

TEST_F(ManagerTasksTest, TheUserTimerIsWrittenAndEnabledWithTheFirstTaskAndRemovedWithTheLast)
{
    auto m = makeManager();
    // The program the service runs, for systemd's check of the unit.
    if (!QFileInfo::exists(exchange::ServiceProgram())) {
        // Written only where no program stands at that path, so a built one is not replaced. The
        // script does nothing; the check of the unit needs a file that exists and can be executed.
        writeBytes(exchange::ServiceProgram(), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(exchange::ServiceProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    addProfile(*m, QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"));
    // A profile with no task switched on is not enough: no unit is written and systemctl is not
    // called at all.
    EXPECT_FALSE(QFileInfo::exists(unitFolder() + QStringLiteral("vedarii-tasks.timer")));
    EXPECT_TRUE(systemctlCalls().isEmpty());

    // setIni saves the files, and the save is what brings the units into line with the switches.
    setIni(*m, QStringLiteral("FIRST"), QStringLiteral("Check=\"True\"\r\n"));
    const QString timer = unitFolder() + QStringLiteral("vedarii-tasks.timer");
    const QString service = unitFolder() + QStringLiteral("vedarii-tasks.service");
    ASSERT_TRUE(QFileInfo::exists(timer));
    ASSERT_TRUE(QFileInfo::exists(service));
    testsupport::KeepTestOutput(timer, QStringLiteral("manager-tasks.timer"));
    testsupport::KeepTestOutput(service, QStringLiteral("manager-tasks.service"));
    const QString timerText = QString::fromUtf8(readBytes(timer));
    // minutely makes a pass each minute, and AccuracySec=1s keeps systemd from delaying it within
    // its default window of a minute. WantedBy is what lets enable attach the timer to the user's
    // timers.
    for (const char* line : {"OnCalendar=minutely", "Persistent=true", "AccuracySec=1s", "WantedBy=timers.target"})
        EXPECT_TRUE(timerText.contains(QLatin1String(line))) << line;
    const QString serviceText = QString::fromUtf8(readBytes(service));
    EXPECT_TRUE(serviceText.contains(QStringLiteral("Type=oneshot")));
    // The closing quote stands before /tasks: the path is quoted, so a space in it does not split
    // the command, while the argument stays outside the quotes.
    EXPECT_TRUE(serviceText.contains(exchange::ServiceProgram() + QStringLiteral("\" /tasks")));
    EXPECT_TRUE(systemctlCalls().contains(QStringLiteral("--user enable --now vedarii-tasks.timer")))
        << systemctlCalls().join(u'\n').toStdString();

    // systemd itself reads the units (the program named must exist for it).
    if (!QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) {
        // A runtime folder of its own: without one the user manager does not start.
        const QString runtime = env->root() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess verify;
        // The given environment replaces the process's own, so it starts from a copy of the
        // system's and changes one variable. Without the copy PATH and the rest would be gone.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        verify.setProcessEnvironment(e);
        // systemd-analyze writes its complaints to the error stream. Merged, they land in the one
        // text that must be empty below, so a warning fails the test even when the exit code is 0.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(QStringLiteral("systemd-analyze"), {QStringLiteral("verify"), QStringLiteral("--user"), timer, service});
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(verify.readAll());
        EXPECT_EQ(verify.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
    }

    // A save with nothing changed asks systemd nothing more.
    const int before = systemctlCalls().size();
    m->SaveFiles();
    EXPECT_EQ(systemctlCalls().size(), before);

    // The last task goes off, so both files go and the timer is disabled. Units left behind would
    // start a pass each minute with nothing to run.
    setIni(*m, QStringLiteral("FIRST"), QStringLiteral("Check=\"False\"\r\n"));
    EXPECT_FALSE(QFileInfo::exists(timer));
    EXPECT_FALSE(QFileInfo::exists(service));
    EXPECT_TRUE(systemctlCalls().contains(QStringLiteral("--user disable --now vedarii-tasks.timer")));

    // Without a user systemd the files are written all the same and nothing is enabled.
    setSystemdAnswers(false);
    setIni(*m, QStringLiteral("FIRST"), QStringLiteral("Backup=\"True\"\r\n"));
    EXPECT_TRUE(QFileInfo::exists(timer));
    // The one call counted is from the first switch, before systemd was taken away. A count of 2
    // would mean the manager tried to enable the timer with no systemd to answer.
    EXPECT_EQ(systemctlCalls().count(QStringLiteral("--user enable --now vedarii-tasks.timer")), 1);
}

// "Розклад виконання" on a schedule never edited shows what the due test reads, and
// "Записати" on it unchanged keeps the task due as before; a schedule that can never be
// due is refused.
TEST_F(ManagerTasksTest, TheScheduleDialogShowsTheDefaultsOfTheDueTestAndRefusesAScheduleThatNeverRuns)
{
    auto m = makeManager();
    // The braces matter: with round ones this line would declare a function and not a dialog. The
    // empty text is a schedule never edited.
    TVedServiceIntervalForm dialog{QString()};
    auto combo = [&](const char* name) { return dialog.findChild<QComboBox*>(QString::fromLatin1(name)); };
    // Both an interval of 1 day and day 1 of the month are shown. Either is enough for a task to
    // be due, so the day of the month does not hold the defaults to the first: they are due on 4
    // March as well.
    EXPECT_EQ(combo("SchedulePeriodDay")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(combo("SchedulePeriodMonth")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(combo("ScheduleTimeStart")->currentText(), QStringLiteral("8:00:00"));
    EXPECT_EQ(combo("ScheduleTimePeriod")->currentText(), QStringLiteral("0:00:00"));
    // click runs the handler before it returns, so the result can be read at once and the dialog
    // need not be run modally.
    dialog.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString saved = dialog.Schedule();
    // Three moments with three last runs each, nine comparisons of the saved defaults against the
    // empty schedule. At 7:00 on 4 March the last run at 08:00 that day is later than now, so that
    // branch is covered too.
    for (const QDateTime& now : {at(2026, 3, 4, 7, 0), at(2026, 3, 4, 8, 0), at(2026, 3, 5, 12, 0)}) {
        m->SetClock([now] { return now; });
        for (const QString& last : {QString(), QStringLiteral("04.03.2026 08:00:00"), QStringLiteral("03.03.2026 09:00:00")})
            EXPECT_EQ(m->IsTaskDue(QStringLiteral("True"), last, saved), m->IsTaskDue(QStringLiteral("True"), last, QString()))
                << now.toString().toStdString() << " " << last.toStdString();
    }

    // Shown again as saved.
    TVedServiceIntervalForm again(saved);
    EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("SchedulePeriodDay"))->currentText(), QStringLiteral("1"));

    // No weekday, no interval, no day of the month: refused, and the dialog stays open.
    TVedServiceIntervalForm never(saved);
    // Sets the result to a known value, so that Rejected further down shows that Save did not
    // accept.
    never.setResult(QDialog::Rejected);
    // Turns off the two rules the defaults rely on. With no weekday checked either, no day can
    // match. The month's list is set by position, its first entry being the one for no day.
    never.findChild<QComboBox*>(QStringLiteral("SchedulePeriodDay"))->setCurrentText(QStringLiteral("0"));
    never.findChild<QComboBox*>(QStringLiteral("SchedulePeriodMonth"))->setCurrentIndex(0);
    // Cleared so that the count of one covers this refusal alone.
    messages->clear();
    never.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(never.result(), QDialog::Rejected);
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("ніколи не виконається")));
    // Saturday alone: accepted, and due on Saturdays only.
    never.findChild<QCheckBox*>(QStringLiteral("ScheduleSat"))->setChecked(true);
    never.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
    EXPECT_EQ(never.result(), QDialog::Accepted);
    // 7 March 2026 is a Saturday and the 6th a Friday. The hour is 9:00 in both, past the start
    // time, so only the weekday makes the difference.
    m->SetClock([] { return at(2026, 3, 7, 9, 0); });
    EXPECT_TRUE(m->IsTaskDue(QStringLiteral("True"), QString(), never.Schedule()));
    m->SetClock([] { return at(2026, 3, 6, 9, 0); });
    EXPECT_FALSE(m->IsTaskDue(QStringLiteral("True"), QString(), never.Schedule()));
}

// The task rows of the window: a switch reaches the profile and the timer at once, the
// schedule is edited, "Виконати" checks the real database and sets its date, a click on the
// date clears it; the rows of tasks the program cannot run yet are off and say why.
TEST_F(ManagerTasksTest, TheWindowsTaskRowsSwitchScheduleRunAndClearTheTasksOfTheCurrentProfile)
{
    // A real database, since the Check started from the window below runs the manager's own
    // routine and not a fake one.
    const QString dbFile = makeDatabase(env->root() + QStringLiteral("/db/VED.gdb"));
    {
        auto m = makeManager();
        addProfile(*m, QStringLiteral("Основна база"), QStringLiteral("DIR_URIV5"), dbFile);
    }
    TVedServiceForm form(1);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager()) << messages->texts().join(u'\n').toStdString();
    // The task rows act on the current profile, so it has to be located before a button is
    // clicked.
    ASSERT_TRUE(form.Manager().LocateAlias(QStringLiteral("DIR_URIV5")));
    // Fixes the date that the run below must leave in the Ini and on the button.
    form.Manager().SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    // Widgets are found by object name, built from the task's name: for Alarm these are
    // SvcAlarmCheckBox and RunSvcAlarmBtn. Renaming one in the form breaks the lookup here and not
    // the build.
    auto button = [&](const QString& name) { return form.findChild<QAbstractButton*>(name); };

    // Every task row works: the reminders and the exchange tasks too.
    for (const char* task : {"Alarm", "Schet", "Import"}) {
        QAbstractButton* box = button(QStringLiteral("Svc") + QLatin1String(task) + QStringLiteral("CheckBox"));
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isEnabled()) << task;
        EXPECT_TRUE(box->toolTip().isEmpty()) << task;
        EXPECT_TRUE(button(QStringLiteral("RunSvc") + QLatin1String(task) + QStringLiteral("Btn"))->isEnabled());
    }

    button(QStringLiteral("SvcCheckCheckBox"))->click();
    // Reads the current record anew on each call, so the checks below see the Ini as it is after
    // each click and not as it was here.
    const auto ini = [&] { return form.Manager().DBCDS().asString(QStringLiteral("Ini")); };
    EXPECT_EQ(exchange::SvcIniValue(ini(), QStringLiteral("Check")), QStringLiteral("True"));
    EXPECT_TRUE(QFileInfo::exists(unitFolder() + QStringLiteral("vedarii-tasks.timer")));
    // Saved: a pass of another process sees it.
    data::MemDataSet saved;
    // Read from the file and not from the form: a switch that stayed in memory would be unknown to
    // the pass the timer starts.
    saved.loadFromFile(exchange::DatabaseListFile());
    EXPECT_EQ(exchange::SvcIniValue(saved.value(0, saved.fieldIndex(QStringLiteral("Ini"))).toString(), QStringLiteral("Check")),
              QStringLiteral("True"));

    // Takes the place of running a dialog modally, so nothing waits for a user. The schedule
    // dialog is filled in and saved; another kind of dialog is turned down, so an unexpected one
    // cannot hang the test.
    core::setModalRunner([](QDialog& dialog) {
        if (!qobject_cast<TVedServiceIntervalForm*>(&dialog)) return int(QDialog::Rejected);
        dialog.findChild<QComboBox*>(QStringLiteral("ScheduleTimeStart"))->setCurrentText(QStringLiteral("14"));
        dialog.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        return dialog.result();
    });
    button(QStringLiteral("EditIntervalSvcCheckBtn"))->click();
    // The schedule is an Ini of its own, scrambled and kept as one value of the profile's Ini, so
    // it is read in three steps: take the value, unscramble it, take the line inside. The 14 typed
    // into the dialog is stored as 14:00:00.
    EXPECT_EQ(exchange::SvcIniValue(exchange::UnscrambleSchedule(exchange::SvcIniValue(ini(), QStringLiteral("CheckSchedule"))),
                                    QStringLiteral("ScheduleTimeStart")),
              QStringLiteral("14:00:00"));

    // The click checks the database, then writes the last run, shows it on the button and adds a
    // log row. All three are looked at, since each could be missed on its own.
    button(QStringLiteral("RunSvcCheckBtn"))->click();
    EXPECT_EQ(exchange::SvcIniValue(ini(), QStringLiteral("CheckDone")), QStringLiteral("01.03.2026 14:05:00"))
        << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(button(QStringLiteral("SvcCheckDoneBtn"))->text(), QStringLiteral("01.03.2026 14:05:00"));
    EXPECT_TRUE(logRows(form.Manager()).contains(QStringLiteral("База|DIR_URIV5 перевірена")));

    // Clearing goes to the Ini as well as to the button's text; if it only cleared the text, the
    // task would still count as run today.
    button(QStringLiteral("SvcCheckDoneBtn"))->click();
    EXPECT_EQ(exchange::SvcIniValue(ini(), QStringLiteral("CheckDone")), QString());
    EXPECT_EQ(button(QStringLiteral("SvcCheckDoneBtn"))->text(), QString());

    // Stands in for the folder dialog and answers with a fixed path, which must reach the Ini
    // unchanged, its trailing slash included.
    exchange::SetFolderChooser([&](const QString&, const QString&) { return env->root() + QStringLiteral("/backups/"); });
    button(QStringLiteral("SvcBackupDirBtn"))->click();
    EXPECT_EQ(exchange::SvcIniValue(ini(), QStringLiteral("BackupDir")), env->root() + QStringLiteral("/backups/"));

    // Clears the task settings of the profile. Check was the only task switched on, so the timer's
    // unit has to go with it.
    form.Action("ClearSvcDBAction")->trigger();
    EXPECT_EQ(exchange::SvcIniValue(ini(), QStringLiteral("Check")), QString());
    EXPECT_FALSE(button(QStringLiteral("SvcCheckCheckBox"))->property("checked").toBool());
    EXPECT_FALSE(QFileInfo::exists(unitFolder() + QStringLiteral("vedarii-tasks.timer")));
}

} // namespace

namespace {

// The log window: "Показати" shows one event on three lines, "Експорт" writes a text file of
// TAB-separated lines that python3 reads back, "Очистити" empties the log.
TEST_F(ManagerTasksTest, TheLogIsShownExportedAsTabSeparatedTextAndCleared)
{
    {
        auto m = makeManager();
        m->AddLog(QStringLiteral("База"), QStringLiteral("DIR_URIV5 перевірена"));
        // The line break inside the text is deliberate: in an export with one event to a line it
        // would cut this row in two.
        m->AddLog(QStringLiteral("Помилка"), QStringLiteral("Перший рядок\r\nдругий рядок"));
        m->SaveFiles();
    }
    TVedServiceForm form(1);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    // A reference to the manager's own log, so the row chosen here is the one the action shows,
    // and the emptied log is seen through it at the end.
    data::MemDataSet& log = form.Manager().LogCDS();
    log.first();
    messages->clear();
    form.Action("ShowCurrentLogAction")->trigger();
    ASSERT_EQ(messages->texts().size(), 1);
    const QStringList lines = messages->texts().first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << messages->texts().first().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Подія: База"));
    EXPECT_EQ(lines[1], QStringLiteral("Опис: DIR_URIV5 перевірена"));
    // The label with its colon and space is 10 characters long, so mid(10) is the date alone. The
    // clock is not fixed in this test, so only the form of the date is checked and not its value.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Створено: ")) &&
                QDateTime::fromString(lines[2].mid(10), QStringLiteral("dd.MM.yyyy hh:mm:ss")).isValid())
        << lines[2].toStdString();

    const QString report = env->root() + QStringLiteral("/report.txt");
    // Answers the file dialog with the report's path, so the export writes there without a window
    // being opened.
    exchange::SetFileChooser([&](const QString&, const QString&, bool, const QString&) { return report; });
    form.Action("ExportLogAction")->trigger();
    testsupport::KeepTestOutput(report, QStringLiteral("manager-log-report.txt"));
    QProcess python;
    // Python is told newline='' so that it leaves CRLF as it stands and the script can split on
    // it; otherwise it would turn CRLF into LF and find one single row. It prints the second and
    // third columns only, so the first one is not compared.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "rows = [l.split('\\t') for l in open(sys.argv[1], encoding='utf-8', newline='').read()"
                                 ".split('\\r\\n') if l]\n"
                                 "for r in rows: print('|'.join(r[1:3]))\n"),
                  report});
    ASSERT_TRUE(python.waitForFinished(60000));
    // The heading comes first, then the two events in the order they were added. The line break in
    // the second event is dropped and its halves run together, which keeps the event on one line.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Подія|Опис"), QStringLiteral("База|DIR_URIV5 перевірена"),
                           QStringLiteral("Помилка|Перший рядокдругий рядок")}))
        << python.readAllStandardError().toStdString();

    // An empty log leaves nothing to export, so the action has to go off together with the rows.
    form.Action("ClearLogAction")->trigger();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(form.Action("ExportLogAction")->isEnabled());
}

} // namespace

namespace {

// The tray program where no user systemd answers and the desktop has no notification
// area (the offscreen platform has none): the window stays, "До трею" is off and says why,
// and the program's own minute timer runs the passes, with every message in the log.
TEST_F(ManagerTasksTest, WithoutAUserSystemdTheTrayProgramsTimerRunsThePassAndNoMessageOpensAWindow)
{
    setSystemdAnswers(false);
    // The manager made here lasts only to the end of this statement. The profile with Check on has
    // to be in the files by then, as the form below reads it from there.
    addProfile(*makeManager(), QStringLiteral("Перша"), QStringLiteral("FIRST"), env->root() + QStringLiteral("/a.gdb"),
               QStringLiteral("Check=\"True\"\r\n"));
    TVedServiceForm form(DatabaseManager::TrayMode);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    EXPECT_TRUE(form.ScheduleTimerActive());
    QAction* toTray = form.Action("HideToTrayAction");
    EXPECT_FALSE(toTray->isEnabled());
    EXPECT_TRUE(toTray->toolTip().contains(QStringLiteral("області сповіщень"))) << toTray->toolTip().toStdString();
    // Adds one for each matching row. The count has to be exactly 1: the missing systemd is told
    // of, but not twice within one start.
    int said = 0;
    for (const QString& row : logRows(form.Manager())) said += row.contains(QStringLiteral("(systemd) недоступний"));
    EXPECT_EQ(said, 1);

    int runs = 0;
    // The routine opens a message on purpose and still returns true, so the pass succeeds and the
    // only question is where the message goes.
    form.Manager().SetTaskRoutine(DatabaseManager::CheckTask, [&runs](const DatabaseManager::TaskCall&) {
        ++runs;
        core::messageDlg(QStringLiteral("Диск недоступний"), core::MsgKind::Error, core::mbOK);
        return true;
    });
    form.Manager().SetClock([] { return at(2026, 3, 1, 14, 5, 0); });
    // Emptied just before the tick, so a message caught afterwards can only have come from the
    // pass.
    messages->clear();
    form.SvcTimerTimer();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // The message went into the log as a row of the error kind, following its MsgKind, so it is
    // not lost though no window showed it.
    EXPECT_TRUE(logRows(form.Manager()).contains(QStringLiteral("Помилка|Диск недоступний")));
    // The timer must still be active after a pass, or the tray program would do one pass and then
    // no more.
    EXPECT_TRUE(form.ScheduleTimerActive());
    // Run today: the next tick leaves it.
    form.SvcTimerTimer();
    EXPECT_EQ(runs, 1);
}

// Each start of the tray program tells the timer's state only when it changed since the log
// told it last: unavailable twice is one row, available after it another, unavailable again a third.
TEST_F(ManagerTasksTest, TheTimersStateIsLoggedWhenItChanges)
{
    // Plays one start of the tray program and returns the state rows in the log so far. The form
    // is destroyed at the end of each call and the files stay, so the next call sees what earlier
    // ones logged.
    const auto start = [this](bool systemd) {
        setSystemdAnswers(systemd);
        TVedServiceForm form(DatabaseManager::TrayMode);
        form.Manager().SetFirstArgument(QStringLiteral("/silent"));
        EXPECT_TRUE(form.StartManager());
        // Saved before the form goes, since the next start has to find the last state told in the
        // log file to know whether it has changed.
        form.Manager().SaveFiles();
        QStringList states;
        for (const QString& row : logRows(form.Manager()))
            if (row.contains(QStringLiteral("таймер користувача (systemd)"))) states << row.section(u':', 0, 0);
        return states;
    };
    const QString off = QStringLiteral("Повідомлення|Системний таймер користувача (systemd) недоступний");
    const QString on = QStringLiteral("Повідомлення|Системний таймер користувача (systemd) доступний");
    // The rows add up over the starts, since the log is never cleared: off, off, on, on, off
    // leaves three rows. The first start adds none, because a timer that is available is news only
    // after it was not.
    EXPECT_EQ(start(true), QStringList{}) << "a timer that was always there is not told of";
    EXPECT_EQ(start(false), QStringList{off});
    EXPECT_EQ(start(false), QStringList{off});
    EXPECT_EQ(start(true), (QStringList{off, on}));
    EXPECT_EQ(start(true), (QStringList{off, on}));
    EXPECT_EQ(start(false), (QStringList{off, on, off}));
}

TEST_F(ManagerTasksTest, WithAUserSystemdTheTrayProgramLeavesThePassesToTheTimer)
{
    // Nothing is set beforehand, so the fixture's systemd answers as it does by default.
    TVedServiceForm form(DatabaseManager::TrayMode);
    form.Manager().SetFirstArgument(QStringLiteral("/silent"));
    ASSERT_TRUE(form.StartManager());
    // With the systemd timer running the passes, the form's own timer must stay off, or two timers
    // would start passes over the same profiles each minute.
    EXPECT_FALSE(form.ScheduleTimerActive());
}

} // namespace
