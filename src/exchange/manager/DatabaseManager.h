#pragma once
// The database manager without its window: the computer's list of databases and the
// manager's other files (server.xml, db.xml, log.xml and the engine's alias file), its
// log, its busy and task flags, its progress, and every operation on a database:
// creation from the scripts, upgrade, templates, backup, restore, check, compression,
// disconnection and clearing stored files. The window (TVedServiceForm) shows it; tests
// drive it directly.
//
// Long operations run in a worker thread with an attachment and a service handle of
// their own; the calling thread runs its event loop meanwhile, so windows stay
// responsive, and the call returns when the work is done (or rethrows its failure).
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QFileDevice;
class QWidget;
namespace data { class MemDataSet; }
namespace db {
class Database;
struct DatabaseHeader;
}

namespace exchange {

// What a worker may do while it runs: count progress and write to the log. Both reach
// the manager in its own thread, in the order given.
class ManagerWorkLink {
public:
    virtual ~ManagerWorkLink() = default;
    virtual void step(int delta = 1) = 0;
    virtual void setPosition(qint64 value) = 0;
    virtual void log(const QString& name, const QString& description) = 0;
};

// The server row's values for connections and service calls.
struct ManagerServer {
    QString host;      // Computer
    QString port;
    QString login;
    QString password;
};

class DatabaseManager : public QObject {
    Q_OBJECT
public:
    enum Mode { TrayMode = 0, ManualMode = 1, FirstRunMode = 2, StartCheckMode = 3 };

    explicit DatabaseManager(QObject* parent = nullptr);
    ~DatabaseManager() override;

    // --- state ---------------------------------------------------------------------------
    int Mode() const;
    void SetMode(int mode);
    bool IsBusy() const;
    bool IsTaskRunning() const;
    void SetBusy(bool on);
    void SetTaskRunning(bool on);
    bool IsEmbedded() const;
    // The process's first argument ("/silent", "/uninstall"), as the start reads it.
    QString FirstArgument() const;
    void SetFirstArgument(const QString& argument);

    data::MemDataSet& ServerCDS();
    data::MemDataSet& DBCDS();
    data::MemDataSet& LogCDS();

    // The manager's clock (backup names, stamps); tests set their own.
    QDateTime Now() const;
    void SetClock(std::function<QDateTime()> clock);

    // The start: the files, the first-run values, the upgrade of every database, and
    // "/uninstall". A failure is shown as the start's message. True when it went through.
    bool StartManager();
    // Whether the start asked the window to close (modes 2 and 3, or an unfinished first
    // run), and with which result (QDialog::Accepted or Rejected).
    bool StartClosesWindow() const;
    int StartResult() const;
    // The program is to end (an unfinished first run in tray mode, "/uninstall").
    bool TerminateRequested() const;

    // --- files (ManagerFiles.cpp) ----------------------------------------------------------
    // Reads the files that exist. A file that does not load is set aside under another
    // name, never written over, and named in the VedError thrown after all three were tried;
    // its dataset stays closed, so nothing saves over what it held.
    void LoadFiles();
    // Writes this manager's changes to its files and the alias file. The window, a pass of
    // the timer and the application's start-up check change the files at the same time:
    // each file is read again under one lock of all of them, only the rows (and the task
    // settings) this manager changed since it last read it are put into it, and the file
    // as written is what the datasets hold afterwards. A write failure throws VedError.
    bool SaveFiles();
    // Reads again the files another process changed since this manager last read them
    // (writing its own changes into them, as SaveFiles does); the current rows stay.
    // Nothing happens to a file nobody changed.
    void ReloadFiles();
    // Opens the datasets, adds the first-run server row and runs the first-run wizard
    // when there are no databases (not with "/silent" or "/uninstall"), saves when it
    // added something. Without the embedded engine the server is started first (for the
    // wizard, also when an earlier first run left it stopped). False: the first-run set-up
    // was not finished (already told); a list of databases that was not there stays so.
    bool InitDefaults();
    // The first-run wizard (with the task flag set); true when it ended with OK.
    bool RunFirstRunWizard();
    // The server's state: with the embedded engine installed and running. Writes it into
    // the server row when asked.
    void RefreshServerState(bool writeFields);
    // The server's state at the last refresh (with the embedded engine: both true).
    bool ServerRuns() const;
    bool ServerInstalled() const;
    void AddLog(const QString& name, const QString& description);
    // The port the running server listens on (read from the system, 0 when it is not known
    // or none runs). A port changed in the settings is the server's only from its restart on:
    // until then the manager reaches the server here.
    int RunningServerPort() const;
    // The database name for a connection or service call (an alias is resolved here).
    QString ConnectionString(const QString& host, const QString& port, const QString& aliasOrPath) const;
    // The file of an alias or path (the connection string without a host).
    QString DatabasePath(const QString& aliasOrPath) const;
    // The server as the manager reaches it: its computer, login and password, and the port it
    // listens on while it runs (server.xml's port otherwise).
    ManagerServer Server() const;

    // --- progress --------------------------------------------------------------------------
    void ProgressStart(int maximum, const QString& caption, int step = 1, int minimum = 0);
    void ProgressStep(int delta = 1);
    void ProgressSetPosition(qint64 value, bool fromEnd = false);
    void ProgressStop();
    // An operation shows its progress now (a profile dialog keeps the manager busy without).
    bool IsProgressRunning() const;
    // Runs job in a worker thread and waits for it with the event loop running.
    void RunWork(const std::function<void(ManagerWorkLink&)>& job);

    // --- creation and upgrade (ManagerScripts.cpp) ------------------------------------------
    // An empty script list: the main database's scripts. True when the file exists or
    // was made with every script; a failed script leaves no file and gives false.
    bool CreateDatabase(const QString& host, const QString& port, const QStringList& scripts, const QString& file,
                        const QString& password, const QString& login);
    bool RunScript(const QString& host, const QString& port, const QString& script, const QString& file,
                   const QString& password, const QString& login);
    bool RunUpdateScripts(const QString& host, const QString& port, const QString& file, const QString& password,
                          const QString& login);
    bool UpdateTemplates(const QString& host, const QString& port, const QString& folder, const QString& password,
                         const QString& login, const QString& file);
    // Every database of the list, or only those at the given paths.
    void UpgradeDatabases();
    void UpgradeDatabases(const QStringList& only);
    // Appends and posts the two first-run profiles and makes their databases.
    bool CreateInitialDatabases(const QString& folder, const std::function<void(int done, int total)>& progress = {});
    bool ScriptErrorFlag() const;

    // --- maintenance (ManagerMaintenance.cpp) ------------------------------------------------
    // logDone: the backup file is the result, logged "… заархівована" once made; a caller
    // that makes another file of it logs when that one is written.
    bool BackupDatabase(const QString& backupFile, const QString& login, const QString& alias, const QString& port,
                        const QString& host, const QString& password, bool logDone = true);
    // The backup of alias is written whole: logged "… заархівована", its LastBackup now.
    void BackupWritten(const QString& alias);
    // A backup of alias made by hand failed for reason: logged as failed, as a scheduled one is,
    // so that the log never says the last backup was made when it was not.
    void BackupFailed(const QString& alias, const QString& reason);
    bool BackupToFolder(const QString& folder, const QString& login, bool compress, const QString& alias,
                        const QString& port, const QString& host, const QString& password);
    // Over the database of alias. With tellUsers the restored database keeps a notice of the
    // archive's time (read from the backup), which each of its users is told once at his login:
    // what was entered after it is not there. chosenFile names the archive the administrator
    // chose when the backup was taken out of it. A compression, whose backup it has just made
    // with the users cut off, takes nothing back and tells nothing.
    bool RestoreDatabase(const QString& backupFile, const QString& login, const QString& alias, const QString& port,
                         const QString& host, const QString& password, bool tellUsers = true,
                         const QString& chosenFile = QString());
    // The backup restored into a file that is not there yet, which then stands in the list
    // of databases under its own name and a free alias made of it; true when done, else
    // aborts after the message and the log (a file of that name, a failing restore).
    bool RestoreToNewFile(const QString& backupFile, const QString& target, const QString& login, const QString& port,
                          const QString& host, const QString& password);
    // Validation and sweep; with users attached (the engine validates a database no one else
    // uses) a VedError that says they are to be disconnected first.
    bool ValidateDatabase(const QString& login, const QString& password, const QString& alias, const QString& port,
                          const QString& host);
    bool CompressDatabase(const QString& login, const QString& password, const QString& alias, const QString& port,
                          const QString& host);
    bool SetDatabaseState(const QString& host, const QString& port, bool online, const QString& alias,
                          const QString& password, const QString& login);
    int CountDatabaseUsers(const QString& host, const QString& port, const QString& alias, const QString& password,
                           const QString& login);
    // "Відключити": asks when users are attached (naming how many), then cuts every one off and
    // brings the database online again, logged; false when refused or failed.
    bool DisconnectDatabaseUsers(const QString& host, const QString& port, const QString& alias,
                                 const QString& password, const QString& login);
    // The question before users are cut off, for the server ("До серверу") or one database:
    // asked when n users are attached or their number is unknown (n < 0); true: go on.
    static bool ConfirmCuttingUsersOff(int n, const QString& where, const QString& unknownWhere);
    void ClearDocumentFiles(const QString& host, const QString& port, const QString& alias, const QString& password,
                            const QString& login);
    // Packs file into out, opened by the caller, which names it; archive names it in the log.
    bool CompressToArchive(const QString& file, QFileDevice& out, const QString& archive);
    bool ExtractFromArchive(const QString& archive, const QString& target);
    // Backup file name of an alias at a moment: alias_yyyy-MM-dd_hh-mm.
    static QString BackupBaseName(const QString& alias, const QDateTime& at);
    // Removes the files a backup is writing at this moment (under names of their own until
    // they are whole); for a program that is asked to end in the middle of one.
    static void DiscardUnfinishedFiles();
    // Puts every database this process holds shut down for a restore or a compression back
    // under its name and online; for a program that is asked to end in the middle of one.
    static void ReleaseHeldDatabases();
    // A hook called before each numbered step of a restore (tests make a step fail).
    void SetRestoreStepHook(std::function<void(int step)> hook);

    // The profile row of an alias: moves the profile cursor there. False when none.
    bool LocateAlias(const QString& alias);

    // --- scheduled tasks (ManagerTasks.cpp) --------------------------------------------------
    // The six tasks of a profile, in the order a pass runs them.
    enum Task { AlarmTask = 0, BackupTask, CheckTask, CompressTask, SchetTask, ImportTask, TaskCount };
    // "Alarm", "Backup", "Check", "Compress", "Schet", "Import".
    static QString TaskName(int task);
    // What a task routine gets: the server row's values, the profile's alias and Ini.
    struct TaskCall {
        QString host;
        QString port;
        QString alias;
        QString login;
        QString password;
        QString ini;
    };
    // A routine reports failure by false or by a VedError.
    using TaskRoutine = std::function<bool(const TaskCall&)>;
    // Tests give their own routines; an empty one restores the manager's own.
    void SetTaskRoutine(int task, TaskRoutine routine);
    bool TaskAvailable(int task) const;
    // Whether a task is due now: switched on ("True" exactly), by its last run and its
    // scrambled schedule. A schedule that is not hexadecimal raises VedError.
    bool IsTaskDue(const QString& enabled, const QString& lastRun, const QString& schedule) const;
    // One pass over every profile: each due task in the order of Task. A failing task is
    // logged and the pass goes on: once as failed, then, while it fails with the same
    // reason pass after pass, only as a reminder a day later; its first success after
    // failures is logged too. One pass at a time over all processes of the user (a
    // lock in the data folder); a pass that finds another running does nothing. True when
    // every due task succeeded.
    bool RunDueTasks();
    // A pass with nobody to answer (the timer, "/tasks"): every message of a task goes to
    // the log, as an error ("Помилка") or a message ("Повідомлення"), and is answered as
    // by Escape; no window opens.
    bool RunDueTasksUnattended();
    // One task of a profile now, under the task flag; its last run is set on success.
    bool RunTask(int task, const QString& alias, const QString& ini);
    // A task of the current profile at once ("Виконати"), as a pass runs it, and the files
    // saved. While a pass of another process runs, VedError says so.
    bool RunTaskNow(int task);
    // The task's last run (doneName, e.g. "BackupDone") := now, in the first profile of alias.
    void SetTaskDone(const QString& alias, const QString& doneName);
    // A scheduled task failed with reason: logged as failed the first time, then only as a
    // reminder a day later while the reason stays the same (TaskFailureFile keeps it).
    void TaskFailed(const QString& alias, int task, const QString& reason);
    // A scheduled task succeeded: after failures, logged as done again and forgotten.
    void TaskRecovered(const QString& alias, int task);
    // Whether any profile has a task switched on.
    bool AnyTaskOn() const;

    // --- the Firebird server (ManagerServer.cpp) ----------------------------------------------
    // The server of a computer whose databases other computers use: the package's server
    // program run under the engine's configuration folder (the manager's alias file lives
    // there) in the shared mode, so the server and embedded attachments open one file.
    // Where a user systemd answers it is the user service "vedarii-firebird.service";
    // elsewhere the manager starts it as its own process (its pid in the data folder) and
    // an XDG autostart entry starts it at login. Every step is logged.
    //
    // The branch, read when the files are loaded: a user systemd answers.
    bool IsSystemNT() const;
    // Which server actions may run now (the busy and task flags, the branch, the state).
    struct ServerActions {
        bool install = false;
        bool uninstall = false;
        bool run = false;
        bool stop = false;
        bool config = false;
    };
    ServerActions EnabledServerActions() const;
    // The actions, each for the branch in use ("Інсталювати", "Деінсталювати",
    // "Запустити", "Зупинити").
    void InstallServer();
    void UninstallServer();
    void RunServer();
    void StopServer();
    void InstallServerService();
    void UninstallServerService();
    void StartServerService();
    void StopServerService();
    void InstallServerAutorun();
    void UninstallServerAutorun();
    void RunServerProcess();
    void StopServerProcess();
    // The pid of the server process this manager started (or systemd's main pid); 0 when
    // none runs. Only a process of this user running the server program counts.
    qint64 ServerProcessId() const;
    bool IsServerProcessRunning() const;
    // Once for each start of the server: a port it listens on other than the one it listened
    // on before is written into this computer's profiles of the server (logged).
    void FollowServerPort();
    // The stop request (SIGTERM), then the wait for the process's end, at most the bound of
    // a server that does not answer; never a kill: a server cut off in the middle of its
    // work leaves the engine's lock files held, and every program of the computer that uses
    // the engine then waits on them. Logged when it does not end. True when the process ended.
    bool KillProcess(qint64 pid);
    // Before a stop: the databases the server's users are attached to shut down through the
    // server's services (its users told by their programs that the server closed the
    // connection), each brought online again for the next start; logged.
    void CloseServerDatabases();
    // Until the programs of the users cut off have let their connections to the server go.
    void WaitForUsersToLeave();
    // Asks before a stop cuts attached users off; true: go on.
    bool ConfirmServerUsers();
    // The server's attachments (its services API); -1 when they cannot be counted.
    int CountServerAttachments();
    // "RemoteServicePort" of the server's firebird.conf set (appended when missing).
    // VedError when the file is missing or cannot be written.
    bool SetServerPort(int port);
    // SYSDBA's password in the server's security database (when it was made already),
    // through the running server or else directly; logged. False when it could not be changed,
    // with the reason in failure when given.
    bool SetServerPassword(const QString& oldPassword, const QString& password, QString* failure = nullptr);
    // The server's configuration folder complete: the mode, the port, the security
    // database (made once, SYSDBA's password from server.xml). VedError on failure.
    void PrepareServerFolder();
    // The first start without the embedded engine: the server installed and started, and
    // waited for (5 s); its state written into the server row. A port another program
    // holds is told and, when attended, the server's settings are offered for another
    // port. False, logged (and told when attended), when it does not run.
    bool StartFirstServer(bool attended = false);
    // At every start: the server's folder (the port, SYSDBA's user) and the unit or script
    // that starts it made again from server.xml where missing or stale; logged. Nothing
    // with the embedded engine or before the server is installed.
    void KeepServerFilesCurrent();
    // The engine's alias file written from the list of databases (only when it differs).
    void WriteAliasFile();
    // The server row's folder of utilities set to where gbak and isql-fb are, when it does
    // not hold them; logged. True when it changed.
    bool CorrectUtilitiesFolder();
    // "Настройки": TVedServiceServerForm on the server row; on OK the row, the port line
    // of firebird.conf, SYSDBA's password (and this computer's profiles of the server)
    // and the files are written, each logged. True when the dialog ended with OK.
    bool EditServerSettings(QWidget* parent);
    // When the server does not run and another program holds its port: the user is told
    // which port, what follows (consequence, may be empty) and the system's words, and
    // may open the server's settings. True when the settings were written (another port
    // may be given); false when the port is free, on "Ні" and on "Відмінити".
    bool OfferAnotherServerPort(QWidget* parent, const QString& consequence);

    // --- tasks on a profile's business data (ManagerBusinessTasks.cpp) ---------------------
    // Mails the counterparties of the due, unpaid contracts and invoices by the reminder
    // rules of every own firm: one message per document and rule, a sent row for each
    // message that went out. A message that did not go out is logged and the task is not
    // done (false, its failure logged): the next pass tries again, and a rule that sends on
    // every run does not send again what went out in the failed run. Any other failure
    // raises VedError (nothing logged as done).
    bool SendPaymentReminders(const QString& host, const QString& port, const QString& alias, const QString& password,
                              const QString& login);
    // Runs every active export profile of the database, the next profile after one that
    // failed. A profile that failed leaves the task not done: VedError names each with its
    // errors, and the next pass of the same day runs only those (the others' files are not
    // made twice). What the engine replaced in a file (letters the code page lacks) is logged.
    bool RunAutoExport(const QString& login, const QString& password, const QString& alias, const QString& port,
                       const QString& host);
    // Runs every active import profile of the database; a profile's errors are logged under
    // its name and the next profile runs.
    bool RunAutoImport(const QString& login, const QString& password, const QString& alias, const QString& port,
                       const QString& host);

    struct Private;  // the implementation files' own

Q_SIGNALS:
    void progressStarted(const QString& caption, int minimum, int maximum);
    void progressChanged(int position);
    void progressStopped();
    void titleChanged(const QString& title);   // "Виконано: N%" while running, empty after
    void flagsChanged();                        // busy, task or the server's state changed
    void logAdded();

private:
    // The notice of a restore from backupFile written into the file restored (not yet under
    // the database's name); a failure logged, the restore going on.
    void LeaveRestoreNotice(const QString& host, const QString& port, const QString& alias, const QString& restored,
                            const QString& backupFile, const QString& chosenFile, const QString& login,
                            const QString& password);
    // RestoreDatabase over a database that held, when given, is the header of: shut down by
    // the caller, which nobody could reach since (a compression's); else the restore shuts
    // it down itself once no user is attached. Either way the restored file replaces it only
    // while its header still says nobody worked in it.
    bool RestoreOver(const QString& backupFile, const QString& login, const QString& alias, const QString& port,
                     const QString& host, const QString& password, bool tellUsers, const QString& chosenFile,
                     const db::DatabaseHeader* held);
    // The backup of the file database, logged and stamped as the backup of alias.
    bool BackupFrom(const QString& database, const QString& backupFile, const QString& login, const QString& alias,
                    const QString& port, const QString& host, const QString& password, bool logDone);

    std::unique_ptr<Private> d;
};

// The manager's folders and files.
QString ManagerDataFolder();       // the common data folder + "Norvo/DIR Uriv/"
QString ManagerTempFolder();       // this process's own, removed when it ends; ends with "/"
QString ServerFile();              // server.xml
QString DatabaseListFile();        // db.xml
QString LogFile();                 // log.xml
QString TaskFailureFile();         // the failing tasks: since when, why, when last told
QString AliasFile();               // databases.conf of the engine's configuration folder
void SetAliasFile(const QString& file);  // tests: elsewhere; empty restores
QString UpgradeScriptsFolder();    // the program folder + "upd/"
QStringList MainDatabaseScripts();
QStringList DemoDatabaseScripts();
// The upgrade scripts under the folder, in path order: names ending in ".sql" only.
QStringList ListUpgradeScripts(const QString& folder);
// The DB_VER name of a script: a creation script by its file name without the extension,
// an upgrade script by its path under the upgrade folder without the extension ("a/2").
QString ScriptName(const QString& scriptFile, const QString& upgradeFolder = QString());
// The DB_VER row of the default templates.
QString TemplatesVersionName();
// The folder proposed for the databases: the user's documents + "dir_uriv5/database/".
QString DefaultDatabaseFolder();
// A random password for a new server row (ten letters and digits).
QString RandomServerPassword();

// --- task settings and schedules ---------------------------------------------------------------
// The dequoted value of name in a profile's Ini lines (name="value"); empty when missing.
QString SvcIniValue(const QString& ini, const QString& name);
// The Ini with name set to value (the line replaced, or appended when missing).
QString SetSvcIniValue(const QString& ini, const QString& name, const QString& value);
// name="value" with inner double quotes doubled.
QString SvcIniLine(const QString& name, const QString& value);
// The settings changed from was to now, put into current: the lines of current that were
// not changed stay as they are.
QString MergeSvcIni(const QString& was, const QString& now, const QString& current);
// A task's last run as stored ("dd.MM.yyyy HH:mm:ss"), and read back from that form or
// from the system's short date and long time form of older files; invalid when neither.
QString TaskTimeText(const QDateTime& at);
QDateTime ReadTaskTime(const QString& text);
// A schedule's lines scrambled for the Ini, and back (VedError when not hexadecimal).
QString ScrambleSchedule(const QString& lines);
QString UnscrambleSchedule(const QString& hex);

// --- the timer that wakes the passes -------------------------------------------------------------
// The user's systemd unit folder ($XDG_CONFIG_HOME/systemd/user).
QString TaskUnitFolder();
// Whether a user systemd answers ("systemctl --user show-environment").
bool UserSystemdAnswers();
// With a task on: writes "vedarii-tasks.timer" and "vedarii-tasks.service" (running
// program "/tasks") and enables the timer when a user systemd answers; with none:
// disables and removes them. Nothing is done when the files already are as they should be.
void UpdateTaskTimer(bool anyTaskOn, const QString& program);
// The service program beside the running one.
QString ServiceProgram();

// --- the server's files ------------------------------------------------------------------------
// The server's configuration folder: the folder of the alias file.
QString ServerConfigFolder();
// The package's server program.
QString DefaultServerProgram();
// The folder of the server's utilities (gbak, isql-fb) as the system finds them, with a
// trailing "/"; empty when they are not installed.
QString ServerUtilitiesFolder();
// Whether folder holds the server's utilities.
bool HoldsServerUtilities(const QString& folder);
// The user unit of the server (systemd branch) and the autostart entry (the other).
QString ServerUnitFile();
QString ServerAutostartFile();
// The pid file and the start script of the server the manager starts (data folder).
QString ServerPidFile();
// The pid of the server a manager (of any process) last asked to stop: its end is no
// failure of the server.
QString ServerStopFile();
// The port the manager last saw its server listen on: a later start on another one moves
// this computer's profiles of the server there.
QString ServerPortFile();
QString ServerStartScript();
// Whether another program (another Firebird server among them) listens on port, so that
// the manager's server cannot take it; detail gets the system's words for it.
bool ServerPortTaken(int port, QString* detail = nullptr);
// What the user is told of a port another program holds: which port, and that the
// manager's server did not start.
QString ServerPortTakenText(int port);

} // namespace exchange
