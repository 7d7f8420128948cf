#pragma once
// The database manager's window: the computer's databases with their actions, the
// server's state, the log, and the progress of the running operation in the status bar.
// Inside the application it opens modally in modes 1 (manual), 2 (first run) and 3
// (start-up check); the separate program "vedarii-service" shows it as its main window
// (mode 0).
#include <QDialog>
#include <functional>
#include <memory>

namespace Ui { class TVedServiceForm; }
class QAction;
class QSystemTrayIcon;
class TDocListGridForm;
namespace exchange { class DatabaseManager; }

class TVedServiceForm : public QDialog {
    Q_OBJECT
public:
    explicit TVedServiceForm(int mode, QWidget* parent = nullptr);
    ~TVedServiceForm() override;

    exchange::DatabaseManager& Manager() const;
    QAction* Action(const char* name) const;
    TDocListGridForm* DatabaseList() const;
    TDocListGridForm* LogList() const;

    // Loads the files, completes the first-run values and upgrades the databases. True
    // when it went through; in modes 2 and 3 the window then closes with OK.
    bool StartManager();
    // Whether the start asked the window to close, and with which result.
    bool StartClosesWindow() const;
    int StartResult() const;

    void UpdateActions();

    void NewDBActionExecute();
    void CopyDBActionExecute();
    void EditDBActionExecute();
    void DeleteDBActionExecute();
    void BackupDBActionExecute();
    void RestoreDBActionExecute();
    void CheckDBActionExecute();
    void ClearDBActionExecute();
    void ShutDownDBActionExecute();
    void ShowCurrentLogActionExecute();
    void ClearLogActionExecute();     // "Очистити": every event of the log
    void ExportLogActionExecute();    // "Експорт": the log to a text file

    // The server ("Сервер Firebird SQL"): each action for the branch in use; the state
    // read again every second.
    void InstallServerActionExecute();
    void UninstallServerActionExecute();
    void RunServerActionExecute();
    void StopServerActionExecute();
    void ConfigServerActionExecute();  // "Настройки": TVedServiceServerForm on the server row
    void ServerTimerTimer();

    // The task rows of the current profile ("Служби бази даних").
    void RunSvcDBActionExecute();     // "Запустити служби": a pass of the due tasks now
    void ClearSvcDBActionExecute();   // "Очистити служби": every setting of the profile empty
    void RunTaskNow(int task);        // "Виконати" of a row
    void EditSchedule(int task);      // "Редагувати" of a row
    void ClearTaskDone(int task);     // a click on the row's date
    void SelectBackupDir();           // "..." of the backup row

    // The tray program (mode 0): the icon in the notification area, "До трею", the tray
    // menu, and the schedule timer where no user systemd runs the tasks.
    QSystemTrayIcon* TrayIcon() const;
    bool ScheduleTimerActive() const;
    void HideToTrayActionExecute();
    void ShowTrayActionExecute();
    void ExitTrayActionExecute();
    void SvcTimerTimer();
    // What another process wrote into the manager's files, read again (the file watcher
    // asks for it; an operation or a dialog that runs puts it off until it ends).
    void ReloadFiles();

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The manager's window is no question to cancel: Esc closes the dialogs, menus and
    // messages over it, never the window itself.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void IniDBTimerTimer();
    void RunAction(const std::function<void()>& action);
    void OpenProfileDialog();
    bool CurrentFileExists() const;
    // Where the current database's file lies, and where its backups go (its scheduled
    // backup folder, else the database's folder); empty when unknown.
    QString CurrentDatabaseFolder() const;
    QString BackupStartFolder() const;
    // Logs whether the user's systemd timer runs the tasks, when that changed since the log said it last.
    void LogTimerState(bool systemd);
    void ShowServerState();
    void RunServerStep(const std::function<void()>& step);
    void StartTray();
    void UpdateTrayActions();
    void StepTrayAnimation();
    void BuildTaskRows();
    void LoadTaskRows();
    void UpdateTaskRows();
    void WriteCurrentIni(const QString& ini);
    void FitDatabaseList();
    void WatchFiles();

    std::unique_ptr<Ui::TVedServiceForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
