// The manager's scheduled tasks: the task settings of a profile (its Ini lines), the
// schedules, the due test, the pass over all profiles, and the systemd user timer that
// wakes a pass every minute without the program or the manager being open.
#include "core/session/Messages.h"
#include "core/settings/Scrambler.h"
#include "core/startup/AppFiles.h"
#include "exchange/manager/DatabaseManager_p.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace exchange {

namespace {

// The schedules' own key.
constexpr core::ScrambleKey kScheduleKey{0x6B1D47A9u, 0x000343FDu, 0x00269EC3u};
const QString kTaskTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

QString dequote(const QString& value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
        QString inner = value.mid(1, value.size() - 2);
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return inner;
    }
    return value;
}

QStringList iniLines(const QString& ini)
{
    QString text = ini;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(QLatin1Char('\n'));
}

// A time of day as the schedule writes it ("8:00:00"), with a default when unreadable.
int secondsOf(const QString& text, int fallback)
{
    const QString t = text.trimmed();
    for (const char* format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid()) return time.msecsSinceStartOfDay() / 1000;
    }
    return fallback;
}

int integerOf(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// The pass lock: one open file under flock, released when the pass ends or the process dies.
class PassLock {
public:
    PassLock()
    {
        const QString file = ManagerDataFolder() + QStringLiteral("tasks.lock");
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PassLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The words of the window's task rows, in Task order.
QString taskCaption(int task)
{
    static const char* const captions[] = {"Попередження (відправка)", "Архівація бази", "Перевірка бази",
                                           "Стискання (очистка) бази", "Автоматичний експорт", "Автоматичний імпорт"};
    return task >= 0 && task < DatabaseManager::TaskCount ? QString::fromUtf8(captions[task]) : QString();
}

// A task that keeps failing is told once, then reminded of a day later while the reason
// stays the same: a pass every minute would otherwise bury the log under one line.
constexpr qint64 kTaskReminderSeconds = 24 * 3600;

// The memory of failing tasks, shared by every process of the user (the passes of the
// timer are processes of their own); written under the pass lock.
class TaskFailures {
public:
    TaskFailures() : m_store(TaskFailureFile(), QSettings::IniFormat) {}
    struct Entry {
        QString reason;
        QDateTime since, told;
    };
    static QString key(const QString& alias, int task)
    {
        return DatabaseManager::TaskName(task) + QLatin1Char('-') + QString::fromLatin1(alias.toUtf8().toHex());
    }
    bool find(const QString& alias, int task, Entry& e)
    {
        const QString k = key(alias, task);
        if (!m_store.contains(k + QStringLiteral("/reason"))) return false;
        e.reason = m_store.value(k + QStringLiteral("/reason")).toString();
        e.since = ReadTaskTime(m_store.value(k + QStringLiteral("/since")).toString());
        e.told = ReadTaskTime(m_store.value(k + QStringLiteral("/told")).toString());
        return true;
    }
    void put(const QString& alias, int task, const Entry& e)
    {
        const QString k = key(alias, task);
        m_store.setValue(k + QStringLiteral("/reason"), e.reason);
        m_store.setValue(k + QStringLiteral("/since"), TaskTimeText(e.since));
        m_store.setValue(k + QStringLiteral("/told"), TaskTimeText(e.told));
        m_store.sync();
    }
    void forget(const QString& alias, int task)
    {
        m_store.remove(key(alias, task));
        m_store.sync();
    }

private:
    QSettings m_store;
};

} // namespace

QString TaskFailureFile() { return ManagerDataFolder() + QStringLiteral("tasks-failed.ini"); }

// --- settings ----------------------------------------------------------------------------------

QString SvcIniValue(const QString& ini, const QString& name)
{
    for (const QString& line : iniLines(ini)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == name) return dequote(line.mid(eq + 1).trimmed());
    }
    return QString();
}

QString SvcIniLine(const QString& name, const QString& value)
{
    QString inner = value;
    inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return name + QStringLiteral("=\"") + inner + QLatin1Char('"');
}

QString SetSvcIniValue(const QString& ini, const QString& name, const QString& value)
{
    QStringList lines = iniLines(ini);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    bool found = false;
    for (QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == name) {
            line = SvcIniLine(name, value);
            found = true;
            break;
        }
    }
    if (!found) lines << SvcIniLine(name, value);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString MergeSvcIni(const QString& was, const QString& now, const QString& current)
{
    // name → value of each line; a name given twice counts by its first line, as read.
    const auto lines = [](const QString& ini) {
        QHash<QString, QString> values;
        QStringList order;
        for (const QString& line : iniLines(ini)) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0) continue;
            const QString name = line.left(eq).trimmed();
            if (values.contains(name)) continue;
            values.insert(name, dequote(line.mid(eq + 1).trimmed()));
            order << name;
        }
        return std::pair{values, order};
    };
    const auto [before, beforeOrder] = lines(was);
    const auto [after, afterOrder] = lines(now);
    QString out = current;
    QStringList names = afterOrder;
    for (const QString& name : beforeOrder)
        if (!after.contains(name)) names << name;
    for (const QString& name : std::as_const(names)) {
        const bool same = before.contains(name) == after.contains(name) && before.value(name) == after.value(name);
        if (!same) out = SetSvcIniValue(out, name, after.value(name));
    }
    return out;
}

QString TaskTimeText(const QDateTime& at) { return at.toString(kTaskTimeFormat); }

QDateTime ReadTaskTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return QDateTime();
    QDateTime at = QDateTime::fromString(t, kTaskTimeFormat);
    if (at.isValid()) return at;
    // Written before in the system's own form.
    const QLocale system = QLocale::system();
    at = system.toDateTime(t, system.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                  system.timeFormat(QLocale::LongFormat));
    if (at.isValid()) return at;
    return system.toDateTime(t, system.dateTimeFormat(QLocale::ShortFormat));
}

QString ScrambleSchedule(const QString& lines) { return core::ScrambleToHex(lines, kScheduleKey); }
QString UnscrambleSchedule(const QString& hex) { return core::UnscrambleHex(hex, kScheduleKey); }

// --- the due test ---------------------------------------------------------------------------------

QString DatabaseManager::TaskName(int task)
{
    static const char* const names[] = {"Alarm", "Backup", "Check", "Compress", "Schet", "Import"};
    return task >= 0 && task < TaskCount ? QString::fromLatin1(names[task]) : QString();
}

bool DatabaseManager::IsTaskDue(const QString& enabled, const QString& lastRun, const QString& schedule) const
{
    if (enabled != QLatin1String("True")) return false;
    const QString lines = schedule.trimmed().isEmpty() ? QString() : UnscrambleSchedule(schedule.trimmed());
    static const char* const days[] = {"ScheduleMon", "ScheduleTue", "ScheduleWed", "ScheduleThu",
                                       "ScheduleFri", "ScheduleSat", "ScheduleSun"};
    const QDateTime now = Now();
    const QDate today = now.date();
    const bool dayRule =
        SvcIniValue(lines, QString::fromLatin1(days[today.dayOfWeek() - 1])) == QLatin1String("True");
    const int periodDay = integerOf(SvcIniValue(lines, QStringLiteral("SchedulePeriodDay")), 1);
    const int periodMonth = integerOf(SvcIniValue(lines, QStringLiteral("SchedulePeriodMonth")), 1);
    const int timeStart = secondsOf(SvcIniValue(lines, QStringLiteral("ScheduleTimeStart")), 8 * 3600);
    const int timePeriod = secondsOf(SvcIniValue(lines, QStringLiteral("ScheduleTimePeriod")), 0);

    QDateTime last = ReadTaskTime(lastRun);
    // A last run later than now was written while the clock was ahead: it tells nothing of
    // when the task ran, and the task is due as one never run.
    if (last.isValid() && last > now) last = QDateTime();
    // Never run counts as run long ago.
    const QDate lastDay = last.isValid() ? last.date() : QDate(1899, 12, 30);
    // A run today makes today a day of runs: the repeat interval then holds whatever the
    // day rules say of a day already run (a one-day period would otherwise forbid every repeat).
    const bool periodRule = (periodDay > 0 && lastDay <= today.addDays(-periodDay)) || lastDay == today;
    const bool monthRule = today.day() == periodMonth;
    const QDateTime start = QDateTime(today, QTime(0, 0)).addSecs(timeStart);
    const bool timeRule =
        now >= start && (lastDay < today || (timePeriod != 0 && last.isValid() && last.secsTo(now) >= timePeriod));
    return (dayRule || periodRule || monthRule) && timeRule;
}

// --- the routines ----------------------------------------------------------------------------------

void DatabaseManager::SetTaskRoutine(int task, TaskRoutine routine)
{
    if (task >= 0 && task < TaskCount) d->taskRoutines[task] = std::move(routine);
}

bool DatabaseManager::TaskAvailable(int task) const
{
    if (task < 0 || task >= TaskCount) return false;
    return true;
}

bool DatabaseManager::RunTask(int task, const QString& alias, const QString& ini)
{
    if (!TaskAvailable(task)) return false;
    // A dialog or an operation of the window is open: the task waits for the next pass.
    if (IsBusy()) throw AbortError();
    const ManagerServer s = Server();
    const TaskCall call{s.host, s.port, alias, s.login, s.password, ini};
    SetTaskRunning(true);
    bool ok = false;
    try {
        if (d->taskRoutines[task]) {
            ok = d->taskRoutines[task](call);
        } else if (task == BackupTask) {
            QString folder = SvcIniValue(ini, QStringLiteral("BackupDir"));
            if (folder.isEmpty() || !QFileInfo(folder).isDir())
                folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            ok = BackupToFolder(folder, call.login, true, alias, call.port, call.host, call.password);
        } else if (task == CheckTask) {
            ok = ValidateDatabase(call.login, call.password, alias, call.port, call.host);
        } else if (task == CompressTask) {
            ok = CompressDatabase(call.login, call.password, alias, call.port, call.host);
        } else if (task == AlarmTask) {
            ok = SendPaymentReminders(call.host, call.port, alias, call.password, call.login);
        } else if (task == SchetTask) {
            ok = RunAutoExport(call.login, call.password, alias, call.port, call.host);
        } else if (task == ImportTask) {
            ok = RunAutoImport(call.login, call.password, alias, call.port, call.host);
        }
    } catch (...) {
        SetTaskRunning(false);
        throw;
    }
    SetTaskRunning(false);
    if (ok) SetTaskDone(alias, TaskName(task) + QStringLiteral("Done"));
    return ok;
}

bool DatabaseManager::RunTaskNow(int task)
{
    data::MemDataSet& list = d->databases;
    if (list.isEmpty()) return false;
    list.checkBrowseMode();
    PassLock lock;
    if (!lock.held())
        throw VedError(QStringLiteral("Заплановані завдання зараз виконуються. Спробуйте трохи пізніше."));
    // The profile as the files hold it now, with what another process wrote meanwhile.
    const QString alias = list.asString(QStringLiteral("AliasFB"));
    SaveFiles();
    if (!LocateAlias(alias))
        throw VedError(QStringLiteral("Базу ") + managerQuoted(alias) +
                       QStringLiteral(" вже вилучено зі списку баз іншою програмою."));
    bool ok = false;
    try {
        ok = RunTask(task, alias, list.asString(QStringLiteral("Ini")));
        // Mended and run by hand: the failures the passes remembered are over.
        if (ok) TaskRecovered(alias, task);
    } catch (const AbortError&) {
        SaveFiles();
        throw;
    } catch (const VedError& e) {
        // Told in the window, and kept in the log beside the passes' own failures.
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Завдання «") + taskCaption(task) + QStringLiteral("» бази ") +
                                              managerQuoted(alias) + QStringLiteral(" не виконано: ") + e.text());
        SaveFiles();
        throw;
    } catch (...) {
        SaveFiles();
        throw;
    }
    SaveFiles();
    return ok;
}

void DatabaseManager::SetTaskDone(const QString& alias, const QString& doneName)
{
    managerSetIniValue(d->databases, alias, doneName, TaskTimeText(Now()));
}

void managerSetIniValue(data::MemDataSet& list, const QString& alias, const QString& name, const QString& value)
{
    list.checkBrowseMode();
    const int current = list.recNo();
    for (list.first(); !list.eof(); list.next()) {
        if (list.asString(QStringLiteral("AliasFB")) != alias) continue;
        list.edit();
        list.setValue(QStringLiteral("Ini"), SetSvcIniValue(list.asString(QStringLiteral("Ini")), name, value));
        list.post();
        break;
    }
    if (current >= 0) list.setRecNo(current);
}

QString managerIniValue(const data::MemDataSet& list, const QString& alias, const QString& name)
{
    const QVariant ini = list.lookup({QStringLiteral("AliasFB")}, {alias}, QStringLiteral("Ini"));
    return SvcIniValue(ini.toString(), name);
}

bool DatabaseManager::AnyTaskOn() const
{
    data::MemDataSet& list = d->databases;
    if (!list.isActive()) return false;
    const int iniField = list.fieldIndex(QStringLiteral("Ini"));
    for (int row = 0; row < list.recordCount(); ++row) {
        const QString ini = list.value(row, iniField).toString();
        for (int task = 0; task < TaskCount; ++task)
            if (SvcIniValue(ini, TaskName(task)) == QLatin1String("True")) return true;
    }
    return false;
}

// --- the pass ----------------------------------------------------------------------------------------

bool DatabaseManager::RunDueTasks()
{
    // A dialog or an operation of the window holds rows of the files, and would stop every
    // task at its start: the pass leaves the files alone and waits for the next one.
    if (!d->databasesReady || IsTaskRunning() || IsBusy()) return true;
    PassLock lock;
    if (!lock.held()) return true;  // another pass runs now
    data::MemDataSet& list = d->databases;
    // The pass works on the profiles as the files hold them now: a task another process ran
    // meanwhile is not run again. What a task changes goes to the live list and the files.
    SaveFiles();
    QList<QVariant> profiles;
    const int keyField = list.fieldIndex(QStringLiteral("Key"));
    for (int row = 0; row < list.recordCount(); ++row) profiles << list.value(row, keyField);

    bool allOk = true;
    for (const QVariant& key : std::as_const(profiles)) {
        for (int task = 0; task < TaskCount; ++task) {
            if (!TaskAvailable(task)) continue;
            // The profile's settings as the files hold them after the task before: a switch
            // the window turned meanwhile counts. A profile removed meanwhile runs nothing more.
            if (!list.lookup({QStringLiteral("Key")}, {key}, QStringLiteral("Key")).isValid()) break;
            const QString alias = list.lookup({QStringLiteral("Key")}, {key}, QStringLiteral("AliasFB")).toString();
            const QString ini = list.lookup({QStringLiteral("Key")}, {key}, QStringLiteral("Ini")).toString();
            const QString name = TaskName(task);
            QString done = SvcIniValue(ini, name + QStringLiteral("Done"));
            if (const QDateTime last = ReadTaskTime(done);
                SvcIniValue(ini, name) == QLatin1String("True") && last.isValid() && last > Now()) {
                // Run while the clock was ahead: the schedule runs it as one never run, and
                // the log says why a later date was given up.
                AddLog(QStringLiteral("Служба"),
                       QStringLiteral("Останній запуск завдання «") + taskCaption(task) + QStringLiteral("» бази ") +
                           managerQuoted(alias) + QStringLiteral(" (") + TaskTimeText(last) +
                           QStringLiteral(") пізніше, ніж зараз (") + TaskTimeText(Now()) +
                           QStringLiteral("): годинник комп’ютера тоді поспішав. Завдання виконується за розкладом, "
                                          "ніби ще не запускалося."));
                managerSetIniValue(list, alias, name + QStringLiteral("Done"), QString());
                done.clear();
            }
            try {
                if (!IsTaskDue(SvcIniValue(ini, name), done, SvcIniValue(ini, name + QStringLiteral("Schedule"))))
                    continue;
                if (RunTask(task, alias, ini)) TaskRecovered(alias, task);
                else allOk = false;
            } catch (const AbortError&) {
                allOk = false;
            } catch (const VedError& e) {
                // One failing task never starves the others: it stays due for the next pass.
                TaskFailed(alias, task, e.text());
                allOk = false;
            }
            // Its last run and its events reach the files at once, whatever comes after.
            try {
                SaveFiles();
            } catch (const VedError& e) {
                AddLog(QStringLiteral("Помилка"), e.text());
                allOk = false;
            }
        }
    }
    SaveFiles();
    return allOk;
}

void DatabaseManager::TaskFailed(const QString& alias, int task, const QString& reason)
{
    const QString text = QStringLiteral("Завдання «") + taskCaption(task) + QStringLiteral("» бази ") +
                         managerQuoted(alias) + QStringLiteral(" не виконано: ") + reason;
    TaskFailures failures;
    TaskFailures::Entry was;
    const QDateTime now = Now();
    if (failures.find(alias, task, was) && was.reason == reason) {
        // The same reason as before: told already, reminded of once a day.
        if (was.told.isValid() && was.told.secsTo(now) < kTaskReminderSeconds && was.told <= now) return;
        AddLog(QStringLiteral("Помилка"), QStringLiteral("Нагадування: ") + text + QStringLiteral(" (не виконується з ") +
                                               TaskTimeText(was.since) + QStringLiteral(")"));
        was.told = now;
        failures.put(alias, task, was);
        return;
    }
    const bool ended = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('?'));
    AddLog(QStringLiteral("Помилка"), text + (ended ? QString() : QStringLiteral(".")) +
                                           QStringLiteral(" Завдання буде повторено при наступних перевірках розкладу; "
                                                          "поки причина та сама, про неї нагадає раз на добу."));
    failures.put(alias, task, {reason, now, now});
}

void DatabaseManager::TaskRecovered(const QString& alias, int task)
{
    TaskFailures failures;
    TaskFailures::Entry was;
    if (!failures.find(alias, task, was)) return;
    failures.forget(alias, task);
    AddLog(QStringLiteral("Служба"), QStringLiteral("Завдання «") + taskCaption(task) + QStringLiteral("» бази ") +
                                         managerQuoted(alias) + QStringLiteral(" знову виконано (не виконувалося з ") +
                                         TaskTimeText(was.since) + QStringLiteral(")"));
}

bool DatabaseManager::RunDueTasksUnattended()
{
    const core::MessageAnswerer previous = core::messageAnswerer();
    core::setMessageAnswerer([this](const core::MessageRequest& request) {
        const QString name =
            request.kind == core::MsgKind::Error ? QStringLiteral("Помилка") : QStringLiteral("Повідомлення");
        // A message that repeats the event just logged is in the log already.
        data::MemDataSet& log = d->log;
        const bool logged = !log.isEmpty() && log.value(log.recordCount() - 1, log.fieldIndex(QStringLiteral("Name")))
                                                      .toString() == name &&
                            log.value(log.recordCount() - 1, log.fieldIndex(QStringLiteral("Description"))).toString() ==
                                request.text;
        if (!logged) AddLog(name, request.text);
        return core::escapeResult(request.buttons);
    });
    bool ok = false;
    try {
        ok = RunDueTasks();
    } catch (...) {
        core::setMessageAnswerer(previous);
        throw;
    }
    core::setMessageAnswerer(previous);
    return ok;
}

// --- the timer -------------------------------------------------------------------------------------

QString TaskUnitFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user/");
}

QString ServiceProgram() { return core::programFolder() + QStringLiteral("vedarii-service"); }

namespace {

int systemctl(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!p.waitForStarted(5000)) return -1;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString quotedExec(const QString& path)
{
    QString inner = path;
    inner.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    inner.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QByteArray serviceUnit(const QString& program)
{
    QString text = QStringLiteral("[Unit]\n"
                                  "Description=Ведарій: заплановані завдання менеджера баз\n"
                                  "\n"
                                  "[Service]\n"
                                  "Type=oneshot\n"
                                  "Environment=QT_QPA_PLATFORM=offscreen\n");
    // The same data folders as the program that switched the tasks on.
    for (const char* name : {"VEDARII_COMMON_DIR", "VEDARII_CONFIG_DIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            text += QStringLiteral("Environment=") + quotedExec(QString::fromLatin1(name) + QLatin1Char('=') + value) +
                    QLatin1Char('\n');
    }
    text += QStringLiteral("ExecStart=") + quotedExec(program) + QStringLiteral(" /tasks\n");
    return text.toUtf8();
}

QByteArray timerUnit()
{
    return QByteArrayLiteral("[Unit]\n"
                             "Description=Ведарій: заплановані завдання менеджера баз щохвилини\n"
                             "\n"
                             "[Timer]\n"
                             "OnCalendar=minutely\n"
                             "Persistent=true\n"
                             "AccuracySec=1s\n"
                             "\n"
                             "[Install]\n"
                             "WantedBy=timers.target\n");
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

bool UserSystemdAnswers() { return systemctl({QStringLiteral("show-environment")}) == 0; }

void UpdateTaskTimer(bool anyTaskOn, const QString& program)
{
    const QString folder = TaskUnitFolder();
    const QString timer = folder + QStringLiteral("vedarii-tasks.timer");
    const QString service = folder + QStringLiteral("vedarii-tasks.service");
    if (!anyTaskOn) {
        if (!QFileInfo::exists(timer) && !QFileInfo::exists(service)) return;
        if (UserSystemdAnswers()) systemctl({QStringLiteral("disable"), QStringLiteral("--now"), QStringLiteral("vedarii-tasks.timer")});
        QFile::remove(timer);
        QFile::remove(service);
        if (UserSystemdAnswers()) systemctl({QStringLiteral("daemon-reload")});
        return;
    }
    const QByteArray serviceText = serviceUnit(program);
    const QByteArray timerText = timerUnit();
    if (readAll(timer) == timerText && readAll(service) == serviceText) return;
    QDir().mkpath(folder);
    for (const auto& [file, text] : {std::pair{service, serviceText}, std::pair{timer, timerText}}) {
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
            throw VedError(QStringLiteral("Помилка запису файлу ") + QDir::toNativeSeparators(file));
    }
    if (!UserSystemdAnswers()) return;
    systemctl({QStringLiteral("daemon-reload")});
    systemctl({QStringLiteral("enable"), QStringLiteral("--now"), QStringLiteral("vedarii-tasks.timer")});
}

} // namespace exchange
