/*
 * Runs the database manager's window: it builds the actions, the two lists, the task rows, the
 * status bar and the timers in code and passes the user's commands to one DatabaseManager, whose
 * data sets the window shows. The constructor only wires things up; a timer then calls
 * StartManager once the window is visible, and that starts the tray icon and the file watcher.
 * Commands pass through RunAction, which reports errors and refreshes what is enabled. The
 * manager's busy and task flags, together with the Browse state of its data sets, are the shared
 * interlock: timers, file reloads and closing hold back while an operation or a dialog has a row.
 * Changes to a profile are posted to its row and saved to the files at once, and the data sets'
 * signals bring them back to the screen.
 */
#include "exchange/manager/VedServiceForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VedApplication.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/ManagerDialogs.h"
#include "exchange/manager/VedServiceDBForm.h"
#include "exchange/manager/VedServiceIntervalForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "ui_VedServiceForm.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusTipEvent>
#include <QProgressBar>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QStatusBar>
#include <QSysInfo>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

// The window's state outside the .ui form. The widgets and menus are raw pointers given to Qt
// parents or layouts, which free them; the timers are held by value and end with this struct.
struct TVedServiceForm::Private {
    // A child of the window, made first in the constructor; the methods use it without a null
    // check.
    exchange::DatabaseManager* manager = nullptr;
    TDocListGridForm* dbPanel = nullptr;
    TDocListGridForm* logPanel = nullptr;
    core::SettingsList settings;  // empty: the panels' defaults
    QMenu* dbPopup = nullptr;
    QMenu* logPopup = nullptr;
    // Ticks every 100 ms until the window is visible and the start can run.
    QTimer startTimer;
    QLabel* operation = nullptr;
    QLabel* hint = nullptr;
    QProgressBar* bar = nullptr;
    // The title to go back to when the manager sends an empty one; it also serves as the tray
    // icon's tooltip and the heading of its message.
    QString savedTitle;
    // Qt keeps override cursors on a stack, so each one set needs one restore. This flag keeps it
    // to a single cursor however deeply operations nest.
    bool cursorShown = false;
    // task rows
    struct TaskRow {
        // The switch of the task, stored in the profile's settings as "True" or "False".
        QCheckBox* on = nullptr;
        // Shows the time of the last run as its own text; a click clears that time.
        QPushButton* done = nullptr;
        QPushButton* run = nullptr;
        QPushButton* edit = nullptr;
    };
    QGroupBox* tasksBox = nullptr;
    // Indexed by task number, the same index as kTaskCaptions, kTaskMissing and the rows of the
    // grid layout.
    TaskRow rows[exchange::DatabaseManager::TaskCount];
    QLineEdit* backupDir = nullptr;
    QPushButton* backupDirButton = nullptr;
    // Up while LoadTaskRows fills the switches. setChecked() emits toggled(), and without this
    // flag showing a profile would write it back and change its time.
    bool loadingTasks = false;
    // tray
    QSystemTrayIcon* tray = nullptr;
    QMenu* trayMenu = nullptr;
    // The status bar button for hiding the window, visible in tray mode alone.
    QToolButton* toTray = nullptr;
    QTimer trayAnimation;
    QList<QIcon> trayFrames;
    // Index of the frame on show, wrapped round by StepTrayAnimation.
    int trayFrame = 0;
    // The once-a-minute pass over the due tasks, started by StartTray when the user's systemd does
    // not answer.
    QTimer svcTimer;
    // Set when the user leaves through the tray menu; it turns the hide action off while the
    // window closes.
    bool exitRequested = false;
    // Refreshes the server panel every second; it is not started with the embedded engine.
    QTimer serverTimer;
    // The fit to the list's width happens at the first show alone, so a size the user picks later
    // survives hiding and showing.
    bool listFitted = false;
    bool starting = false;   // the start runs: the window closes when it has ended
    // What another process writes into the manager's files is shown here.
    QFileSystemWatcher* watcher = nullptr;
    // Gathers a burst of file notices into one reload: each notice starts the wait again.
    QTimer reloadTimer;
};

namespace {
// One row of the action table. The name becomes the object name that Action() searches for;
// caption and hint are UTF-8 text.
struct ManagerActionDef {
    const char* name;
    const char* caption;
    const char* hint;
    QKeySequence key;
};

// In the order of the manager's task numbers: a task inserted there needs its caption at the same
// index here and in kTaskMissing.
const char* const kTaskCaptions[] = {"Попередження (відправка)", "Архівація бази", "Перевірка бази",
                                     "Стискання (очистка) бази", "Автоматичний експорт", "Автоматичний імпорт"};
// Rows whose task the program cannot run yet say what is missing.
// Every task has its routine now; a row without one would say here what it waits for.
const char* const kTaskMissing[] = {"", "", "", "", "", ""};

const QString kServerEmbeddedTip =
    QStringLiteral("Програма працює з вбудованим сервером Firebird: встановлювати та запускати сервер не потрібно.");
} // namespace

// Builds in a fixed order: actions first, since menus, toolbars and lists take them by name, then
// the lists, then the task rows, and the signals that refresh them last. No database work is
// started here; that waits for the start timer.
TVedServiceForm::TVedServiceForm(int mode, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TVedServiceForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    // The object name doubles as the topic given to the help jump behind BitBtn2.
    setObjectName(QStringLiteral("VedServiceForm"));
    setWindowTitle(QStringLiteral("Менеджер баз / Ведарій Dizi 5.17"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    d->manager = new exchange::DatabaseManager(this);
    // Set before anything asks for the mode: StartManager and UpdateTrayActions decide by it
    // whether the tray is used.
    d->manager->SetMode(mode);

    // The columns are name, caption, hint and shortcut; an empty QKeySequence means the action has
    // no key.
    const ManagerActionDef defs[] = {
        {"NewDBAction", "Створити", "Створити нову базу", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"CopyDBAction", "Копіювати", "Створити копію бази", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"EditDBAction", "Редагувати", "Редагувати базу", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"DeleteDBAction", "Стерти", "Стерти базу", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"BackupDBAction", "Архівувати", "Створити архів бази даних", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"RestoreDBAction", "Відновити", "Відновити базу з архівного файлу", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"CheckDBAction", "Полагодити", "Перевірити та полагодити базу", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"ClearDBAction", "Очистити", "Очистити базу від файлів документів", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"ShutDownDBAction", "Відключити", "Відключити всіх користувачів від бази та заборонити підключення",
         QKeySequence()},
        {"InstallServerAction", "Інсталювати", "Установка серверу Firebird SQL як служби, що буде завжди запущена",
         QKeySequence()},
        {"UninstallServerAction", "Деінсталювати", "Деінсталяція серверу Firebird SQL зі служб", QKeySequence()},
        {"RunServerAction", "Запустити", "Запустити сервер Firebird SQL", QKeySequence()},
        {"StopServerAction", "Зупинити", "Зупинити сервер Firebird SQL", QKeySequence()},
        {"ConfigServerAction", "Настройки", "Параметри серверу Firebird SQL Server", QKeySequence()},
        {"ShowCurrentLogAction", "Показати", "Показати повідомлення повністю", QKeySequence()},
        {"ClearLogAction", "Очистити", "Очистити результати", QKeySequence()},
        {"ExportLogAction", "Експорт", "Експорт результатів до текстового файлу", QKeySequence()},
        {"HideToTrayAction", "До трею", "Сховати програму до трею", QKeySequence()},
        {"ShowTrayAction", "Відкрити \"Менеджер баз\"", "Розгорнути програму", QKeySequence()},
        {"ExitTrayAction", "Закрити програму", "Вийти з програми", QKeySequence()},
        {"RunSvcDBAction", "Запустити служби", "Примусово запустити служби на виконання", QKeySequence()},
        {"ClearSvcDBAction", "Очистити служби", "Очистити служби бази даних: попередження, архівація, ...",
         QKeySequence()},
    };
    // Turns the table into QActions owned by the window. The hint is set both as status tip and
    // tooltip; UpdateActions later changes the tooltip of the server actions and takes it back
    // from the status tip.
    for (const ManagerActionDef& def : defs) {
        auto* a = new QAction(QString::fromUtf8(def.caption), this);
        a->setObjectName(QString::fromLatin1(def.name));
        a->setStatusTip(QString::fromUtf8(def.hint));
        a->setToolTip(QString::fromUtf8(def.hint));
        a->setShortcut(def.key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The window itself has to hold the action for its shortcut to work without a menu being
        // open.
        addAction(a);
    }
    // Ties an action to a method through RunAction, so an exception is caught before it reaches
    // Qt's event loop and the enabled states are refreshed after each command. The action must
    // exist by now, as Action() finds it by name.
    auto bind = [this](const char* name, void (TVedServiceForm::*handler)()) {
        connect(Action(name), &QAction::triggered, this, [this, handler] { RunAction([this, handler] { (this->*handler)(); }); });
    };
    bind("NewDBAction", &TVedServiceForm::NewDBActionExecute);
    bind("CopyDBAction", &TVedServiceForm::CopyDBActionExecute);
    bind("EditDBAction", &TVedServiceForm::EditDBActionExecute);
    bind("DeleteDBAction", &TVedServiceForm::DeleteDBActionExecute);
    bind("BackupDBAction", &TVedServiceForm::BackupDBActionExecute);
    bind("RestoreDBAction", &TVedServiceForm::RestoreDBActionExecute);
    bind("CheckDBAction", &TVedServiceForm::CheckDBActionExecute);
    bind("ClearDBAction", &TVedServiceForm::ClearDBActionExecute);
    bind("ShutDownDBAction", &TVedServiceForm::ShutDownDBActionExecute);
    bind("ShowCurrentLogAction", &TVedServiceForm::ShowCurrentLogActionExecute);
    bind("ClearLogAction", &TVedServiceForm::ClearLogActionExecute);
    bind("ExportLogAction", &TVedServiceForm::ExportLogActionExecute);
    bind("HideToTrayAction", &TVedServiceForm::HideToTrayActionExecute);
    bind("ShowTrayAction", &TVedServiceForm::ShowTrayActionExecute);
    bind("ExitTrayAction", &TVedServiceForm::ExitTrayActionExecute);
    bind("RunSvcDBAction", &TVedServiceForm::RunSvcDBActionExecute);
    bind("ClearSvcDBAction", &TVedServiceForm::ClearSvcDBActionExecute);
    bind("InstallServerAction", &TVedServiceForm::InstallServerActionExecute);
    bind("UninstallServerAction", &TVedServiceForm::UninstallServerActionExecute);
    bind("RunServerAction", &TVedServiceForm::RunServerActionExecute);
    bind("StopServerAction", &TVedServiceForm::StopServerActionExecute);
    bind("ConfigServerAction", &TVedServiceForm::ConfigServerActionExecute);

    d->dbPopup = new QMenu(this);
    // The popup menu and the toolbar are filled from one list and so keep the same order; an empty
    // name stands for a separator in both.
    for (const char* name : {"NewDBAction", "CopyDBAction", "EditDBAction", "DeleteDBAction", "", "BackupDBAction",
                             "RestoreDBAction", "CheckDBAction", "ClearDBAction", "ShutDownDBAction", "",
                             "RunSvcDBAction", "ClearSvcDBAction"}) {
        if (!*name) {
            d->dbPopup->addSeparator();
            ui->DBToolBar->addSeparator();
            continue;
        }
        d->dbPopup->addAction(Action(name));
        ui->DBToolBar->addAction(Action(name));
    }
    for (const char* name : {"InstallServerAction", "UninstallServerAction", "RunServerAction", "StopServerAction",
                             "ConfigServerAction"})
        ui->ServerToolBar->addAction(Action(name));
    d->logPopup = new QMenu(this);
    d->logPopup->addAction(Action("ShowCurrentLogAction"));
    d->logPopup->addAction(Action("ClearLogAction"));
    d->logPopup->addAction(Action("ExportLogAction"));

    // The status bar: the running operation (200 pixels), the hint, and the progress bar.
    d->operation = new QLabel;
    d->operation->setObjectName(QStringLiteral("StatusPanel1"));
    d->operation->setFixedWidth(200);
    d->hint = new QLabel;
    d->hint->setObjectName(QStringLiteral("StatusPanel2"));
    d->bar = new QProgressBar;
    d->bar->setObjectName(QStringLiteral("ProgressBar1"));
    d->bar->setTextVisible(true);
    d->bar->hide();
    ui->StatusBar1->addWidget(d->operation);
    // The bar and the hint have the same stretch. With the bar hidden the hint has the whole rest
    // of the line; during an operation they share it.
    ui->StatusBar1->addWidget(d->bar, 1);
    ui->StatusBar1->addWidget(d->hint, 1);
    d->toTray = new QToolButton;
    d->toTray->setObjectName(QStringLiteral("HideToTrayBtn"));
    // The button takes its text, tip and enabled state from the action, so UpdateTrayActions needs
    // to switch the action alone.
    d->toTray->setDefaultAction(Action("HideToTrayAction"));
    d->toTray->setAutoRaise(true);
    ui->StatusBar1->addPermanentWidget(d->toTray);
    // With the eight frames of trayFramesOf, 200 ms a step makes one full turn in 1.6 seconds.
    d->trayAnimation.setInterval(200);
    connect(&d->trayAnimation, &QTimer::timeout, this, &TVedServiceForm::StepTrayAnimation);
    // One minute. The timer is set up here but started in StartTray, and only if systemd does not
    // run the tasks.
    d->svcTimer.setInterval(60000);
    d->serverTimer.setInterval(1000);
    connect(&d->serverTimer, &QTimer::timeout, this, &TVedServiceForm::ServerTimerTimer);
    connect(&d->svcTimer, &QTimer::timeout, this, &TVedServiceForm::SvcTimerTimer);
    // Single shot, so that start() during the wait begins it anew and a series of changes ends in
    // one call.
    d->reloadTimer.setSingleShot(true);
    d->reloadTimer.setInterval(150);
    connect(&d->reloadTimer, &QTimer::timeout, this, &TVedServiceForm::ReloadFiles);

    exchange::DatabaseManager& m = *d->manager;
    d->dbPanel = new TDocListGridForm(this);
    QStringList captions;
    // The fields, captions, usual values and widths are matched by index: a new column needs an
    // entry in each of the lists below.
    const QStringList fields = {QStringLiteral("Key"),     QStringLiteral("Name"),    QStringLiteral("AliasFB"),
                                QStringLiteral("Path"),    QStringLiteral("Created"), QStringLiteral("Changed")};
    for (const QString& f : fields) captions << m.DBCDS().fieldDef(f).label;
    // The widths at least hold the captions and the usual values in this window's fonts: a
    // profile in the proposed folder, dates with seconds.
    const QFontMetrics metrics(font());
    // A typical long path, measured but not opened.
    const QString usualPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                              QStringLiteral("/dir_uriv5/database/VED_DEMO.gdb");
    const QString usualDate = QStringLiteral("28.12.2026 00:00:00");
    const QStringList usual = {QStringLiteral("9999"),           QStringLiteral("Демонстраційна база"),
                               QStringLiteral("DIR_URIV5_DEMO"), usualPath,
                               usualDate,                        usualDate};
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // Least widths in pixels; the loop below raises one where this window's font needs more.
    TIntArr widths = {30, 150, 150, 400, 120, 120};
    // The wider of the usual value and the bold caption, plus 16 pixels, competes with the fixed
    // least width. If "9999" measures 32 and its caption 28, the first column gets 32 + 16 = 48
    // instead of 30.
    for (int i = 0; i < widths.size(); ++i)
        widths[i] = qMax(widths[i], qMax(metrics.horizontalAdvance(usual[i]), boldMetrics.horizontalAdvance(captions[i])) +
                                        16);
    d->dbPanel->SetupListGrid(ui->DBPanel, fields, captions, widths, d->dbPopup, &m.DBCDS(),
                              Action("EditDBAction"), nullptr, QStringLiteral("DB"), QStringLiteral("Key"), QString(),
                              false, QString(), false, &d->settings);
    d->logPanel = new TDocListGridForm(this);
    d->logPanel->SetupListGrid(ui->LogPanel,
                               {QStringLiteral("Description"), QStringLiteral("Name"), QStringLiteral("Created")},
                               {QStringLiteral("Опис"), QStringLiteral("Подія"), QStringLiteral("Створено")},
                               {300, qMax(80, metrics.horizontalAdvance(QStringLiteral("Повідомлення")) + 16),
                                qMax(120, metrics.horizontalAdvance(usualDate) + 16)},
                               d->logPopup, &m.LogCDS(), Action("ShowCurrentLogAction"), nullptr,
                               QStringLiteral("LOG"), QStringLiteral("Key"), QString(), false, QString(), false,
                               &d->settings);
    d->logPanel->SetMultilineColumns({QStringLiteral("Description")}, 3);

    // Before the connections below: LoadTaskRows writes into the row widgets without checking
    // them, so they must exist before the first signal can arrive.
    BuildTaskRows();
    // Four things can change what the task rows and actions should show: another current row, a
    // reset of the list, a posted row and a deleted one. Each is connected to both LoadTaskRows
    // and UpdateActions; a changed selection touches the actions alone.
    connect(d->dbPanel, &TDocListGridForm::currentRowChanged, this, &TVedServiceForm::UpdateActions);
    connect(d->dbPanel, &TDocListGridForm::currentRowChanged, this, &TVedServiceForm::LoadTaskRows);
    connect(&m.DBCDS(), &data::MemDataSet::rowsReset, this, &TVedServiceForm::LoadTaskRows);
    connect(&m.DBCDS(), &data::MemDataSet::afterPost, this, &TVedServiceForm::LoadTaskRows);
    connect(&m.DBCDS(), &data::MemDataSet::afterDelete, this, &TVedServiceForm::LoadTaskRows);
    connect(d->dbPanel, &TDocListGridForm::selectionChanged, this, &TVedServiceForm::UpdateActions);
    connect(&m.DBCDS(), &data::MemDataSet::rowsReset, this, &TVedServiceForm::UpdateActions);
    connect(&m.DBCDS(), &data::MemDataSet::afterPost, this, &TVedServiceForm::UpdateActions);
    connect(&m.DBCDS(), &data::MemDataSet::afterDelete, this, &TVedServiceForm::UpdateActions);
    connect(&m.ServerCDS(), &data::MemDataSet::afterPost, this, &TVedServiceForm::ShowServerState);
    connect(&m.ServerCDS(), &data::MemDataSet::rowsReset, this, &TVedServiceForm::ShowServerState);
    connect(&m, &exchange::DatabaseManager::flagsChanged, this, &TVedServiceForm::UpdateActions);
    // The newest event is in sight.
    connect(&m, &exchange::DatabaseManager::logAdded, this, [this] {
        if (QTableView* grid = d->logPanel->Grid()) grid->scrollToBottom();
    });

    connect(&m, &exchange::DatabaseManager::progressStarted, this,
            [this](const QString& caption, int minimum, int maximum) {
                // The range goes in before the value, since a QProgressBar ignores a value outside
                // its range.
                d->bar->setRange(minimum, maximum);
                d->bar->setValue(minimum);
                d->bar->show();
                d->operation->setText(caption);
                // Whole groups are disabled, which leaves the state of each control inside as it
                // was. progressStopped enables the same four again, so the two lists must stay
                // alike.
                for (QWidget* w : {static_cast<QWidget*>(ui->DBGroupBox), static_cast<QWidget*>(ui->ServerGroupBox),
                                   static_cast<QWidget*>(ui->CloseBtn), static_cast<QWidget*>(d->tasksBox)})
                    w->setEnabled(false);
                // A nested operation sends this signal again while the cursor is already up; a
                // second override would need a second restore.
                if (!d->cursorShown) {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    d->cursorShown = true;
                }
            });
    connect(&m, &exchange::DatabaseManager::progressChanged, this, [this](int position) { d->bar->setValue(position); });
    connect(&m, &exchange::DatabaseManager::progressStopped, this, [this] {
        if (d->manager->IsProgressRunning()) return;  // an enclosing operation goes on
        d->bar->hide();
        // Reset while hidden; the next progressStarted gives a real range before the bar is shown.
        d->bar->setRange(0, 0);
        d->operation->clear();
        for (QWidget* w : {static_cast<QWidget*>(ui->DBGroupBox), static_cast<QWidget*>(ui->ServerGroupBox),
                           static_cast<QWidget*>(ui->CloseBtn), static_cast<QWidget*>(d->tasksBox)})
            w->setEnabled(true);
        // The counterpart of the flag in progressStarted: the cursor is restored once, and not at
        // all when none was set.
        if (d->cursorShown) {
            QApplication::restoreOverrideCursor();
            d->cursorShown = false;
        }
    });
    // Taken after setWindowTitle above and before the manager can send its first title.
    d->savedTitle = windowTitle();
    // An empty title from the manager means the operation is over and the window's own title
    // returns.
    connect(&m, &exchange::DatabaseManager::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? d->savedTitle : title);
    });

    connect(ui->BitBtn2, &QPushButton::clicked, this, [this] {
        // The jump tells whether a topic was found; without one the user gets a message instead of
        // a button that does nothing.
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(ui->BitBtn2);
    // Goes through the overridden done(), so the files are saved and a close during an operation
    // is refused as with any other way out.
    connect(ui->CloseBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // Hints of the controls and actions under the pointer in the second panel of the status
    // bar: the tips the widgets send as the pointer comes and goes (an empty one as it leaves),
    // and those of the popup menus, which are windows of their own.
    d->dbPopup->installEventFilter(this);
    d->logPopup->installEventFilter(this);

    // Shows the panel and the actions before the start has run; both cope with data sets that are
    // still empty.
    ShowServerState();
    UpdateActions();

    // The start runs once the window is up (the start-up check runs it directly).
    d->startTimer.setInterval(100);
    // A repeating timer: a tick that comes before the window is visible does nothing, and the next
    // one looks again.
    connect(&d->startTimer, &QTimer::timeout, this, &TVedServiceForm::IniDBTimerTimer);
    d->startTimer.start();
}

TVedServiceForm::~TVedServiceForm()
{
    // The override cursor belongs to the whole application and would outlive this window if it
    // were destroyed in the middle of an operation.
    if (d->cursorShown) QApplication::restoreOverrideCursor();
}

exchange::DatabaseManager& TVedServiceForm::Manager() const { return *d->manager; }
// Searches the children by object name and gives null for an unknown one. Most callers use the
// result unchecked, so a name passed here has to match the action table to the letter.
QAction* TVedServiceForm::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }
TDocListGridForm* TVedServiceForm::DatabaseList() const { return d->dbPanel; }
TDocListGridForm* TVedServiceForm::LogList() const { return d->logPanel; }
bool TVedServiceForm::StartClosesWindow() const { return d->manager->StartClosesWindow(); }
int TVedServiceForm::StartResult() const { return d->manager->StartResult(); }

// Stops its timer before the start, because the first run's questions and wizard run event loops
// of their own in which another tick could start it again. The window is closed after StartManager
// has returned, when done() no longer refuses because of the starting flag.
void TVedServiceForm::IniDBTimerTimer()
{
    if (!isVisible()) return;
    d->startTimer.stop();
    StartManager();
    if (StartClosesWindow()) done(StartResult());
}

// Starts the manager and then brings up what depends on it: due tasks, task rows, tray, panel and
// file watcher. The result is the manager's own; an exception from its start goes on to the
// caller.
bool TVedServiceForm::StartManager()
{
    // For a direct call, which does not come through the timer slot: the start must not run a
    // second time from a tick still to come.
    d->startTimer.stop();
    // The server's state shows as it is from the start on, also while the first run's
    // questions and wizard are up.
    if (!d->manager->IsEmbedded()) d->serverTimer.start();
    // While this is up done() refuses to close the window.
    d->starting = true;
    bool result = false;
    try {
        result = d->manager->StartManager();
    } catch (...) {
        // Left up after a failure, the flag would make done() refuse every later attempt to close
        // the window.
        d->starting = false;
        throw;
    }
    d->starting = false;
    // Outside the tray program the window runs the due tasks once when it starts.
    if (result && d->manager->Mode() != exchange::DatabaseManager::TrayMode && !d->manager->TerminateRequested())
        RunAction([this] { d->manager->RunDueTasks(); });
    // The due tasks may have written new last-run times, so the rows are read again even if the
    // current profile is the same.
    LoadTaskRows();
    if (d->manager->Mode() == exchange::DatabaseManager::TrayMode && !d->manager->TerminateRequested()) StartTray();
    if (d->dbPanel && d->dbPanel->Grid()) d->dbPanel->Grid()->setFocus();
    ShowServerState();
    UpdateActions();
    // A manager that is about to end needs no more looks at the server.
    if (d->manager->TerminateRequested()) d->serverTimer.stop();
    // Last, so that the files written during the start already exist and can be watched, and their
    // writing does not cause a reload.
    WatchFiles();
    return result;
}

void TVedServiceForm::WatchFiles()
{
    // Set up once: a later call finds the watcher and leaves it alone.
    if (d->watcher || d->manager->TerminateRequested()) return;
    d->watcher = new QFileSystemWatcher(this);
    // The folder tells of a file written anew (written aside and renamed into place), the
    // files of one changed where it lies.
    QDir().mkpath(exchange::ManagerDataFolder());
    // The folder has to exist by now, since QFileSystemWatcher takes no path that is not there.
    // The files are added below under the same condition.
    d->watcher->addPath(exchange::ManagerDataFolder());
    for (const QString& file : {exchange::ServerFile(), exchange::DatabaseListFile(), exchange::LogFile()})
        if (QFileInfo::exists(file)) d->watcher->addPath(file);
    // With a wait of 150 ms, notices at 0, 50 and 120 ms give one reload at 270 ms, when the
    // writer has most likely finished.
    const auto changed = [this] { d->reloadTimer.start(); };
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(d->watcher, &QFileSystemWatcher::fileChanged, this, changed);
}

// Brings changed files into the data sets. A notice does not tell who wrote a file, so the
// manager's own saves can lead here as well as those of another process.
void TVedServiceForm::ReloadFiles()
{
    // Any of the three data sets outside the Browse state has a row in edit or append, which a
    // reload would pull away.
    exchange::DatabaseManager& m = *d->manager;
    // Not under an operation, a task or a dialog: they hold rows of the files. Tried again
    // once they are done.
    const bool editing = m.DBCDS().state() != data::MemDataSet::State::Browse ||
                         m.ServerCDS().state() != data::MemDataSet::State::Browse ||
                         m.LogCDS().state() != data::MemDataSet::State::Browse;
    // The window itself runs modally inside the application; a dialog over it is another matter.
    const QWidget* modal = QApplication::activeModalWidget();
    if (m.IsBusy() || m.IsTaskRunning() || editing || (modal && modal != this)) {
        // The timer is single shot, so it has to be started again here; the check repeats every
        // half second until nothing holds the files.
        d->reloadTimer.start(500);
        return;
    }
    // Called from a timer, so a file that cannot be read has to be reported here; RunAction does
    // that and refreshes the actions.
    RunAction([&m] { m.ReloadFiles(); });
    // A file written anew is another file for the watcher.
    if (d->watcher)
        for (const QString& file : {exchange::ServerFile(), exchange::DatabaseListFile(), exchange::LogFile()})
            if (QFileInfo::exists(file) && !d->watcher->files().contains(file)) d->watcher->addPath(file);
    // RunAction renews the actions but not the server panel, whose row may have been reread too.
    ShowServerState();
}

// The common end of a QDialog: accept(), reject() and the close button of the frame all arrive
// here, which makes it the one place for saving and for refusing to close.
void TVedServiceForm::done(int result)
{
    // Not while an operation or a profile dialog runs, nor while the start (its first-run
    // wizard among it) has the files half made: the start closes the window itself.
    if (d->manager->IsBusy() || d->starting) return;
    // A failed save is told, and the window closes all the same; otherwise a folder that cannot be
    // written would hold it open for good.
    try {
        d->manager->SaveFiles();
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
    // A window closed before its first visible tick leaves no timer running.
    d->startTimer.stop();
    QDialog::done(result);
}

// The fit comes after the base class has handled the event and at the first show alone: the tray
// brings the window back with further show events.
void TVedServiceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (d->listFitted) return;
    d->listFitted = true;
    FitDatabaseList();
}

// The default size widens, within the screen, until every column of the database list
// shows without scrolling.
void TVedServiceForm::FitDatabaseList()
{
    // Compares the total length of the columns with the visible width and adds the difference to
    // the window. With columns of 1024 and a viewport of 900, 124 pixels are lacking, so a window
    // of 1000 becomes 1126, or 1080 on a screen that offers no more.
    QTableView* grid = d->dbPanel ? d->dbPanel->Grid() : nullptr;
    if (!grid) return;
    const int missing = grid->horizontalHeader()->length() - grid->viewport()->width();
    // All the columns already fit; the window is not made narrower.
    if (missing <= 0) return;
    int wanted = width() + missing + 2;
    // Not past a screen it fits in now.
    if (const QScreen* s = screen(); s && s->availableGeometry().width() >= width())
        wanted = qMin(wanted, s->availableGeometry().width());
    // The screen's limit may have brought the wanted width back to the present one, and then there
    // is nothing to do.
    if (wanted > width()) resize(wanted, height());
}

// A status tip travels from the widget under the pointer up through its parents. QMainWindow would
// show it by itself, a QDialog does not, so it is taken here; true says it is dealt with.
bool TVedServiceForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        d->hint->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

// Sees the events of the two popup menus, on which the constructor installed it; everything else
// goes on to the base class.
bool TVedServiceForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::StatusTip && (watched == d->dbPopup || watched == d->logPopup)) {
        d->hint->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    // A popup that closes takes its hint with it.
    if (event->type() == QEvent::Hide && (watched == d->dbPopup || watched == d->logPopup)) d->hint->clear();
    return QDialog::eventFilter(watched, event);
}

// Ignoring the event keeps the window up during an operation. Otherwise the base class goes on
// through reject() to done(), where the files are saved.
void TVedServiceForm::closeEvent(QCloseEvent* event)
{
    if (d->manager->IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc is swallowed: QDialog would take it as reject() and close the manager. Accepting the event
// also keeps it from a parent widget.
void TVedServiceForm::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The common frame round commands and timer work. AbortError means the user gave up, as with the
// cancelled question in BackupDBActionExecute, and ends the action without a word; VedError is
// shown with its text. UpdateActions follows in each case, since a failed action may have changed
// the data as well.
void TVedServiceForm::RunAction(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (...) {
        // Anything else is told as the application tells a failed event, never dropped.
        HandleApplicationException(this, std::current_exception());
    }
    UpdateActions();
}

// Tells whether the current profile's alias leads to a file that exists. UpdateActions asks this
// often, so it does no more than look at the disk.
bool TVedServiceForm::CurrentFileExists() const
{
    data::MemDataSet& list = d->manager->DBCDS();
    // An empty list has no current row to read an alias from.
    if (list.isEmpty()) return false;
    return QFileInfo::exists(d->manager->DatabasePath(list.asString(QStringLiteral("AliasFB"))));
}

// The folder counts even if the database file itself is gone; if the folder is gone too, the
// result is empty and the chooser gets no starting folder.
QString TVedServiceForm::CurrentDatabaseFolder() const
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (list.isEmpty()) return QString();
    const QFileInfo file(d->manager->DatabasePath(list.asString(QStringLiteral("AliasFB"))));
    return file.absoluteDir().exists() ? file.absolutePath() : QString();
}

// Prefers the folder set for the scheduled backups, then the one the database lies in, then none.
// Both the backup and the restore start their choice here.
QString TVedServiceForm::BackupStartFolder() const
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (list.isEmpty()) return QString();
    const QString backups = exchange::SvcIniValue(list.asString(QStringLiteral("Ini")), QStringLiteral("BackupDir"));
    // The setting may name a folder deleted since or a drive that is not mounted; the database's
    // own folder is used then.
    if (!backups.isEmpty() && QFileInfo(backups).isDir()) return backups;
    return CurrentDatabaseFolder();
}

// Draws the panel from the server row as it stands, without asking the server; callers wanting
// fresh values call RefreshServerState first. With no row the fields go blank instead of claiming
// a stopped server.
void TVedServiceForm::ShowServerState()
{
    data::MemDataSet& s = d->manager->ServerCDS();
    const bool any = !s.isEmpty();
    ui->InstalledDBText->setText(!any ? QString()
                                      : s.value(QStringLiteral("IsInstalled")).toBool() ? QStringLiteral("інстальований")
                                                                                        : QStringLiteral("деінстальований"));
    ui->RunDBText->setText(!any ? QString()
                                : s.value(QStringLiteral("IsRun")).toBool() ? QStringLiteral("працює")
                                                                            : QStringLiteral("зупинений"));
    // Where the server runs from: a user service of systemd, or the manager's own process.
    const exchange::DatabaseManager& m = *d->manager;
    ui->SystemDBText->setText(QSysInfo::prettyProductName() +
                              (m.IsEmbedded()    ? QStringLiteral(", вбудований сервер")
                               : m.IsSystemNT() ? QStringLiteral(", служба systemd користувача")
                                                : QStringLiteral(", процес менеджера баз")));
    ui->ComputerDBText->setText(any ? s.asString(QStringLiteral("Computer")) : QString());
    // A port changed in the settings serves from the server's next start: until then the
    // panel names the port it runs on, and the one that follows.
    const QString configured = any ? s.asString(QStringLiteral("Port")) : QString();
    // Zero or less counts as no running port, and the configured one stands alone. Running on 3050
    // with 3051 in the settings, the panel shows 3050 with the note that 3051 follows after a
    // restart.
    const int running = m.RunningServerPort();
    ui->PortDBText->setText(running > 0 && QString::number(running) != configured
                                ? QStringLiteral("%1 (після перезапуску — %2)").arg(running).arg(configured)
                                : configured);
}

// Works out every enabled state from scratch, so it can be called at any time and in any order.
// Signals, RunAction and the one-second server timer all end here, so it should stay quick and
// change no data.
void TVedServiceForm::UpdateActions()
{
    exchange::DatabaseManager& m = *d->manager;
    const bool idle = !m.IsBusy() && !m.IsTaskRunning();
    const bool any = !m.DBCDS().isEmpty();
    // These actions work on the current row; with three rows selected it would be unclear which is
    // meant, so they go off.
    const bool one = any && (!d->dbPanel || d->dbPanel->SelectedCount() == 1);
    Action("NewDBAction")->setEnabled(idle);
    for (const char* name : {"CopyDBAction", "EditDBAction", "DeleteDBAction"}) Action(name)->setEnabled(idle && one);
    // Maintenance works through the server on the current profile's file, so the manager must be
    // idle, the server running and the file in place.
    const bool file = idle && m.ServerRuns() && CurrentFileExists();
    for (const char* name : {"BackupDBAction", "CheckDBAction", "ClearDBAction", "ShutDownDBAction"})
        Action(name)->setEnabled(file);
    // A backup can always go into a new file; over a database only where there is one.
    Action("RestoreDBAction")->setEnabled(idle && m.ServerRuns());
    // With the embedded engine there is no server to install, start or set up.
    const exchange::DatabaseManager::ServerActions server = m.EnabledServerActions();
    Action("InstallServerAction")->setEnabled(server.install);
    Action("UninstallServerAction")->setEnabled(server.uninstall);
    Action("RunServerAction")->setEnabled(server.run);
    Action("StopServerAction")->setEnabled(server.stop);
    Action("ConfigServerAction")->setEnabled(server.config);
    // The status tip of these actions is not changed after the constructor and so holds the normal
    // text; the tooltip gives way to the explanation while the engine is embedded.
    for (const char* name : {"InstallServerAction", "UninstallServerAction", "RunServerAction", "StopServerAction",
                             "ConfigServerAction"})
        Action(name)->setToolTip(m.IsEmbedded() ? kServerEmbeddedTip : Action(name)->statusTip());
    // Not tied to the idle state: the log can be read and exported while an operation runs.
    for (const char* name : {"ShowCurrentLogAction", "ClearLogAction", "ExportLogAction"})
        Action(name)->setEnabled(!m.LogCDS().isEmpty());
    UpdateTrayActions();
    // RunDueTasks takes no profile, so it is enough that the list has one; clearing writes to the
    // current row and needs a single one selected.
    Action("RunSvcDBAction")->setEnabled(idle && any);
    Action("ClearSvcDBAction")->setEnabled(idle && one);
    UpdateTaskRows();
}

// --- the server --------------------------------------------------------------------------------

void TVedServiceForm::RunServerStep(const std::function<void()>& step)
{
    // Runs one server command with the busy flag up and lowers the flag on both ways out; left up,
    // it would block closing, reloading and the other commands. After a failure the panel is drawn
    // from the row as it is and the error goes on to RunAction.
    exchange::DatabaseManager& m = *d->manager;
    // The state timer waits while a step runs (a stop may wait for the server's end).
    m.SetBusy(true);
    try {
        step();
    } catch (...) {
        m.SetBusy(false);
        ShowServerState();
        throw;
    }
    m.SetBusy(false);
    // The outcome is taken from the refreshed state, not assumed from the command having returned.
    m.RefreshServerState(true);
    ShowServerState();
}

void TVedServiceForm::InstallServerActionExecute() { RunServerStep([this] { d->manager->InstallServer(); }); }
void TVedServiceForm::UninstallServerActionExecute() { RunServerStep([this] { d->manager->UninstallServer(); }); }
void TVedServiceForm::RunServerActionExecute()
{
    // If this step throws, the offer of another port below is not reached and RunAction shows the
    // error.
    RunServerStep([this] { d->manager->RunServer(); });
    // Not started because another program holds the port: said here, not only in the
    // log, with the way to another port; with one given, the server is started there.
    if (d->manager->OfferAnotherServerPort(this, QString())) RunServerStep([this] { d->manager->RunServer(); });
    UpdateActions();
}
void TVedServiceForm::StopServerActionExecute() { RunServerStep([this] { d->manager->StopServer(); }); }

void TVedServiceForm::ConfigServerActionExecute() { d->manager->EditServerSettings(this); }

// Keeps the panel in step with a server whose state changes without a command from this window.
// The tick is dropped, not put off, while the row is in use: the next one comes a second later.
void TVedServiceForm::ServerTimerTimer()
{
    exchange::DatabaseManager& m = *d->manager;
    // Not while an operation or a dialog holds the server row.
    if (m.IsEmbedded() || m.IsBusy() || m.ServerCDS().state() != data::MemDataSet::State::Browse) return;
    m.RefreshServerState(true);
    ShowServerState();
    UpdateActions();
}

// --- profiles --------------------------------------------------------------------------------

void TVedServiceForm::OpenProfileDialog()
{
    // Expects the list to be in append or edit state already: the dialog works on that open row.
    // The list is back in Browse state and the busy flag down on every way out, also after an
    // exception.
    exchange::DatabaseManager& m = *d->manager;
    data::MemDataSet& list = m.DBCDS();
    // Keeps the file reload, the server timer and done() away from the half-edited row, all of
    // which check this flag.
    m.SetBusy(true);
    int result = QDialog::Rejected;
    try {
        TVedServiceDBForm dialog(m, this);
        result = core::execModal(dialog);
    } catch (...) {
        // The row is given up before the flag falls, so that whatever waits for an idle manager
        // does not meet a list in edit.
        if (list.state() != data::MemDataSet::State::Browse) list.cancel();
        m.SetBusy(false);
        throw;
    }
    if (list.state() != data::MemDataSet::State::Browse) list.cancel();
    m.SetBusy(false);
    // Posting the row is left to the dialog, and a row still open has been cancelled above; the
    // files are written when it was accepted.
    if (result == QDialog::Accepted) m.SaveFiles();
}

void TVedServiceForm::NewDBActionExecute()
{
    data::MemDataSet& list = d->manager->DBCDS();
    list.checkBrowseMode();
    list.append();
    // One reading of the clock for both fields, so a new profile shows equal times of creation and
    // change.
    const QDateTime now = d->manager->Now();
    list.setValue(QStringLiteral("Created"), now);
    list.setValue(QStringLiteral("Changed"), now);
    OpenProfileDialog();
}

// Makes a second profile from the current one and opens it in the dialog. What is copied here is
// the row with its alias, path and task settings, not the database file.
void TVedServiceForm::CopyDBActionExecute()
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (list.isEmpty()) return;
    list.checkBrowseMode();
    // Taken out before append(), which makes the new row the current one and the old values
    // unreachable through it.
    QVariantMap values;
    // The key identifies the row and must not be carried over to a second one.
    for (const data::FieldDef& f : list.fieldDefs())
        if (f.name != QLatin1String("Key")) values.insert(f.name, list.value(f.name));
    list.append();
    for (auto it = values.cbegin(); it != values.cend(); ++it) list.setValue(it.key(), it.value());
    const QDateTime now = d->manager->Now();
    // After the copying loop, which has just put the times of the source row into these fields.
    list.setValue(QStringLiteral("Created"), now);
    list.setValue(QStringLiteral("Changed"), now);
    OpenProfileDialog();
}

void TVedServiceForm::EditDBActionExecute()
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (list.isEmpty()) return;
    // Opens the row for the dialog; if the dialog is dismissed, OpenProfileDialog cancels the edit
    // and the old values return.
    list.edit();
    OpenProfileDialog();
}

void TVedServiceForm::DeleteDBActionExecute()
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (list.isEmpty()) return;
    if (core::messageDlg(QStringLiteral("Стирання інформації про базу не видаляє самого файлу бази даних. Підтвердіть "
                                        "стирання інформації про базу!"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    // Takes away the profile row alone, then writes the list at once.
    list.remove();
    d->manager->SaveFiles();
}

// --- maintenance -----------------------------------------------------------------------------

void TVedServiceForm::BackupDBActionExecute()
{
    exchange::DatabaseManager& m = *d->manager;
    const QString folder =
        exchange::ChooseFolder(QStringLiteral("Виберіть каталог для архіву"), BackupStartFolder(), QStringLiteral("backup"));
    const int answer = core::messageDlg(QStringLiteral("Стискати архів?"), core::MsgKind::Confirmation, core::mbYesNoCancel);
    // Outside the try block below, so a cancelled question is not logged as a failed backup.
    // RunAction takes AbortError silently.
    if (answer == core::mrCancel) throw AbortError();
    if (folder.isEmpty()) return;
    // Asks before a new folder is made; the folder itself is created further down, where a failure
    // is logged too.
    if (!QFileInfo(folder).isDir()) {
        if (core::messageDlg(QStringLiteral("Каталог '") + QDir::toNativeSeparators(folder) +
                                 QStringLiteral("' не існує. Створити його?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
    }
    // Read ahead of the try block because the handlers name the database in the log.
    const QString alias = m.DBCDS().asString(QStringLiteral("AliasFB"));
    // A failure is logged as well as shown: the log's last word on the backups stays true.
    try {
        // A folder that already exists skips mkpath(); the check is repeated because only the
        // consent was settled above.
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
            throw VedError(QStringLiteral("Неможливо створити каталог ") + QDir::toNativeSeparators(folder));
        // One copy of the connection settings, so login, host, port and password belong together
        // through the whole call.
        const exchange::ManagerServer s = m.Server();
        m.BackupToFolder(folder, s.login, answer == core::mrYes, alias, s.port, s.host, s.password);
    } catch (const AbortError&) {
        // Stopped by the user: passed on without an entry about a failed backup.
        throw;
    } catch (const VedError& e) {
        m.BackupFailed(alias, e.text());
        throw;
    } catch (const std::exception& e) {
        // Errors from the standard library carry plain bytes, read here as UTF-8 for the log.
        m.BackupFailed(alias, QString::fromUtf8(e.what()));
        throw;
    }
}

void TVedServiceForm::RestoreDBActionExecute()
{
    // Goes in three steps: choose the backup, decide between replacing the current database and a
    // new file, then restore, unpacking an archive first. Nothing is changed before the questions
    // are answered.
    exchange::DatabaseManager& m = *d->manager;
    // Every kind of backup at once: an archive and the backup file the manager writes.
    const QString file = exchange::ChooseFile(
        QStringLiteral("Вибір архіву бази даних"),
        QStringLiteral("Архіви та бекапи бази даних (*.7z *.gbk *.fbk)|*.7z;*.gbk;*.fbk|Архів бази даних (*.7z)|*.7z|"
                       "Файл бекапу бази даних (*.gbk *.fbk)|*.gbk;*.fbk|Всі файли (*.*)|*"),
        false, BackupStartFolder(), QStringLiteral("backup"));
    if (file.isEmpty()) return;
    // Over the current database, or into a new file: asked when there is a database to
    // replace, a new file otherwise.
    bool intoNew = true;
    // With no file under the current profile there is nothing to replace, the question is skipped
    // and a new file is used.
    if (CurrentFileExists()) {
        const data::MemDataSet& list = m.DBCDS();
        const int answer = core::messageDlg(
            QStringLiteral("Відновити базу з файлу «") + QDir::toNativeSeparators(file) + QStringLiteral("»?\r\n") +
                QStringLiteral("Так — замість бази «") + list.asString(QStringLiteral("Name")) + QStringLiteral("» (") +
                QDir::toNativeSeparators(m.DatabasePath(list.asString(QStringLiteral("AliasFB")))) +
                QStringLiteral("); вона залишиться поруч з розширенням .oldgdb.\r\n"
                               "Ні — у новий файл бази, який буде додано до списку баз.\r\n"
                               "Скасувати — не відновлювати."),
            core::MsgKind::Confirmation, core::mbYesNoCancel);
        // Closing the question in any other way counts as cancelling; replacing a database needs a
        // plain yes.
        if (answer != core::mrYes && answer != core::mrNo) return;
        intoNew = answer == core::mrNo;
    }
    QString target;
    if (intoNew) {
        target = exchange::ChooseFile(QStringLiteral("Новий файл бази даних"),
                                      QStringLiteral("Файли баз даних (*.gdb *.fdb *.GDB *.FDB)|*.gdb;*.fdb;*.GDB;*.FDB"),
                                      true, CurrentDatabaseFolder(), QStringLiteral("database"));
        if (target.isEmpty()) return;
        // A name typed without an extension gets one: "demo" becomes "demo.fdb", while "demo.gdb"
        // stays.
        if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".fdb");
    }
    // Both the plain backup and the unpacked one are restored through this, so the two ways cannot
    // drift apart. The replacing call is also given the file the user chose, which for an archive
    // differs from the unpacked backup.
    const auto restore = [&](const QString& backup) {
        const exchange::ManagerServer s = m.Server();
        if (intoNew) m.RestoreToNewFile(backup, target, s.login, s.port, s.host, s.password);
        else
            m.RestoreDatabase(backup, s.login, m.DBCDS().asString(QStringLiteral("AliasFB")), s.port, s.host, s.password,
                              true, file);
    };
    // Compared in lower case, so an archive named ".7Z" is unpacked as well.
    if (QFileInfo(file).suffix().toLower() == QLatin1String("7z")) {
        // Inside the manager's own folder, whatever the profile's name holds.
        QString name = intoNew ? QFileInfo(target).completeBaseName() : m.DBCDS().asString(QStringLiteral("Name"));
        // A separator in the name would lead into another folder: "Base/2026" becomes "Base_2026".
        name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
        // "." and ".." stand for folders and an empty name leaves the bare folder path; none can
        // be a file to unpack into.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("backup");
        const QString extracted = exchange::ManagerTempFolder() + name;
        m.ExtractFromArchive(file, extracted);
        // The unpacked backup may be large, so it is removed after a failure too, and the error
        // then goes on.
        try {
            restore(extracted);
        } catch (...) {
            QFile::remove(extracted);
            throw;
        }
        // The backup taken out of the archive is not kept: the archive is.
        QFile::remove(extracted);
    } else {
        restore(file);
    }
    // The actions are refreshed ahead of the message, which waits for the user; the refresh in
    // RunAction comes after it is closed.
    if (intoNew) {
        UpdateActions();
        core::messageDlg(QStringLiteral("Базу відновлено у новий файл «") + QDir::toNativeSeparators(target) +
                             QStringLiteral("». Вона є у списку баз під назвою «") +
                             m.DBCDS().asString(QStringLiteral("Name")) + QStringLiteral("»."),
                         core::MsgKind::Information, core::mbOK);
    }
}

void TVedServiceForm::CheckDBActionExecute()
{
    exchange::DatabaseManager& m = *d->manager;
    const exchange::ManagerServer s = m.Server();
    try {
        m.ValidateDatabase(s.login, s.password, m.DBCDS().asString(QStringLiteral("AliasFB")), s.port, s.host);
    } catch (const VedError& e) {
        // The log's last word on the checks stays true (a scheduled check logs its own failure).
        m.AddLog(QStringLiteral("Помилка"), e.text());
        // Logged, then thrown on, so that RunAction also shows it to the user.
        throw;
    }
}

void TVedServiceForm::ClearDBActionExecute()
{
    exchange::DatabaseManager& m = *d->manager;
    // Asked before the connection settings are read or the database is touched; anything but yes
    // leaves it as it is.
    if (core::messageDlg(QStringLiteral("Очистити друковані форми документів з бази?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    const exchange::ManagerServer s = m.Server();
    // The order here is host, port, alias, password, login, while ValidateDatabase takes login,
    // password, alias, port, host. Take care when copying a call from one to the other.
    m.ClearDocumentFiles(s.host, s.port, m.DBCDS().asString(QStringLiteral("AliasFB")), s.password, s.login);
}

void TVedServiceForm::ShutDownDBActionExecute()
{
    exchange::DatabaseManager& m = *d->manager;
    const exchange::ManagerServer s = m.Server();
    // Takes its arguments in the same order as ClearDocumentFiles. No question is asked first: the
    // users are disconnected as soon as the action is chosen.
    m.DisconnectDatabaseUsers(s.host, s.port, m.DBCDS().asString(QStringLiteral("AliasFB")), s.password, s.login);
}

void TVedServiceForm::ShowCurrentLogActionExecute()
{
    data::MemDataSet& log = d->manager->LogCDS();
    if (log.isEmpty()) return;
    const QDateTime created = log.value(QStringLiteral("Created")).toDateTime();
    core::messageDlg(QStringLiteral("Подія: ") + log.asString(QStringLiteral("Name")) + QStringLiteral("\r\nОпис: ") +
                         log.asString(QStringLiteral("Description")) + QStringLiteral("\r\nСтворено: ") +
                         created.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                     core::MsgKind::Information, core::mbOK);
}

void TVedServiceForm::ClearLogActionExecute()
{
    data::MemDataSet& log = d->manager->LogCDS();
    log.checkBrowseMode();
    // remove() works on the current row, so first() picks one on each pass, and the loop ends
    // because each pass shortens the log.
    while (!log.isEmpty()) {
        log.first();
        log.remove();
    }
    UpdateActions();
}

// Writes the log as a table in UTF-8 text: a line of captions, then one line a row, with tabs
// between the fields and CR LF at the ends.
void TVedServiceForm::ExportLogActionExecute()
{
    data::MemDataSet& log = d->manager->LogCDS();
    if (log.isEmpty()) return;
    QString file = exchange::ChooseFile(QStringLiteral("Вкажіть файл для збереження"), QStringLiteral("Файл (*.txt)|*.txt"),
                                        true, QString(), QStringLiteral("log"));
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
    // The chosen file is taken away first. One that cannot be removed is left alone, and the
    // export goes beside it under another name.
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        const QFileInfo info(file);
        // The time in milliseconds since 1970 goes between name and extension: "log.txt" becomes
        // something like "log1767225600000.txt".
        file = info.path() + QLatin1Char('/') + info.completeBaseName() + QString::number(QDateTime::currentMSecsSinceEpoch()) +
               QLatin1Char('.') + info.suffix();
    }
    // One line a row: line breaks inside a text would start a false row.
    auto oneLine = [](QString text) {
        text.remove(QStringLiteral("\r\n"));
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        // Tabs separate the columns, so one inside a text would start a false column.
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return text;
    };
    QStringList captions;
    // A field without a label is headed by its name, which keeps the number of captions equal to
    // the number of values.
    for (const data::FieldDef& f : log.fieldDefs()) captions << oneLine(f.label.isEmpty() ? f.name : f.label);
    QByteArray bytes = captions.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    // Reads by row and field number, so the current row in the log list does not move during the
    // export.
    for (int row = 0; row < log.recordCount(); ++row) {
        QStringList values;
        for (int f = 0; f < log.fieldDefs().size(); ++f) {
            const QVariant v = log.value(row, f);
            // Dates are written out in the format of the rest of the window, not in Qt's default
            // for a variant.
            values << oneLine(v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                                                 : v.toString());
        }
        bytes += values.join(QLatin1Char('\t')).toUtf8() + "\r\n";
    }
    // QSaveFile writes aside and puts the file in place at commit(), so a write that breaks off
    // leaves no half export. Opening, the full length and the commit are each checked.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw VedError(QStringLiteral("Помилка запису файлу ") + QDir::toNativeSeparators(file));
}

// --- tray -----------------------------------------------------------------------------------

namespace {
// The tray images while the manager works: the program's icon with a turning mark.
QList<QIcon> trayFramesOf(const QIcon& icon)
{
    // Eight frames, each turned 45 degrees further, so the last leads smoothly back to the first.
    // QPainter counts in sixteenths of a degree and anticlockwise: the minus sign turns the mark
    // clockwise, frame 1 starting at -720 (-45 degrees), and the arc spans 1920 (120 degrees).
    QList<QIcon> frames;
    for (int i = 0; i < 8; ++i) {
        // A fresh picture for each frame; drawing on the previous one would pile up the arcs.
        QPixmap pixmap = icon.pixmap(32, 32);
        // An empty icon gives a null pixmap, on which nothing can be painted. A transparent one
        // lets the mark turn by itself.
        if (pixmap.isNull()) {
            pixmap = QPixmap(32, 32);
            pixmap.fill(Qt::transparent);
        }
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 120, 215), 4));
        p.drawArc(QRectF(3, 3, 26, 26), -i * 45 * 16, 120 * 16);
        // The painter has to let go of the pixmap before it is copied into an icon.
        p.end();
        frames << QIcon(pixmap);
    }
    return frames;
}
} // namespace

QSystemTrayIcon* TVedServiceForm::TrayIcon() const { return d->tray; }
// True while this program, and not systemd, is the one that runs the due tasks.
bool TVedServiceForm::ScheduleTimerActive() const { return d->svcTimer.isActive(); }

void TVedServiceForm::StartTray()
{
    // Puts up the tray icon with its menu and settles who runs the scheduled tasks. Without a
    // notification area the icon is left out, but the tasks are still taken care of.
    exchange::DatabaseManager& m = *d->manager;
    // A second call finds the icon and makes no other, nor does it connect the signals twice.
    if (QSystemTrayIcon::isSystemTrayAvailable() && !d->tray) {
        // The window's own icon comes first, then the application's; the same choice is made
        // wherever the animation ends.
        QIcon icon = windowIcon();
        if (icon.isNull()) icon = QApplication::windowIcon();
        d->tray = new QSystemTrayIcon(icon, this);
        d->tray->setObjectName(QStringLiteral("TrayIcon1"));
        d->tray->setToolTip(d->savedTitle);
        d->trayMenu = new QMenu(this);
        d->trayMenu->addAction(Action("ShowTrayAction"));
        d->trayMenu->addSeparator();
        d->trayMenu->addAction(Action("ExitTrayAction"));
        d->tray->setContextMenu(d->trayMenu);
        connect(d->tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A single click does nothing here, and the right button opens the context menu by
            // itself.
            if (reason == QSystemTrayIcon::DoubleClick) ShowTrayActionExecute();
        });
        d->trayFrames = trayFramesOf(icon);
        // The icon turns while the manager is busy or a task runs and is set back to the plain
        // image when both are over.
        connect(&m, &exchange::DatabaseManager::flagsChanged, this, [this] {
            if (!d->tray) return;
            if (d->manager->IsBusy() || d->manager->IsTaskRunning()) {
                // Starting a running timer would begin its 200 ms again, and frequent signals
                // could then hold the picture still.
                if (!d->trayAnimation.isActive()) d->trayAnimation.start();
            } else if (d->trayAnimation.isActive()) {
                d->trayAnimation.stop();
                QIcon icon = windowIcon();
                d->tray->setIcon(icon.isNull() ? QApplication::windowIcon() : icon);
            }
        });
        // Progress can be reported without a change of flags, so it starts the animation too;
        // StepTrayAnimation ends it when it finds the manager idle.
        connect(&m, &exchange::DatabaseManager::progressStarted, this, [this] {
            if (d->tray && !d->trayAnimation.isActive()) d->trayAnimation.start();
        });
        d->tray->show();
    }
    // The user's systemd timer runs the tasks; where there is none, this program does,
    // every minute while it is open.
    // The timer's state is logged when it changes, not at every start of the window.
    const bool systemd = exchange::UserSystemdAnswers();
    LogTimerState(systemd);
    // One of the two runs the tasks, never both: with systemd answering, this timer is not started
    // here.
    if (!d->svcTimer.isActive() && !systemd) d->svcTimer.start();
    UpdateTrayActions();
}

// Compares the state with the last one told in the log and adds a row if it differs. A first start
// without systemd is logged, a first start with it is not, and a later change is logged in either
// direction.
void TVedServiceForm::LogTimerState(bool systemd)
{
    // Also the mark by which older rows are recognised: with other words here, the entries already
    // in the log would no longer be found.
    static const QString kTimerState = QStringLiteral("Системний таймер користувача (systemd) ");
    const QString state =
        systemd ? kTimerState + QStringLiteral("доступний: заплановані завдання запускає він.")
                : kTimerState + QStringLiteral("недоступний: заплановані завдання запускає менеджер баз щохвилини, поки "
                                               "він відкритий.");
    const data::MemDataSet& log = d->manager->LogCDS();
    // A negative index means the log has no such field; the loop below then does not run.
    const int description = log.fieldIndex(QStringLiteral("Description"));
    QString last;
    // From the end backwards, as new rows come at the bottom: the first match is the latest state
    // told.
    for (int r = log.recordCount() - 1; r >= 0 && description >= 0; --r) {
        const QString text = log.value(r, description).toString();
        if (text.startsWith(kTimerState)) {
            last = text;
            break;
        }
    }
    // Nothing to tell of a timer that was always there.
    if (last == state || (last.isEmpty() && systemd)) return;
    d->manager->AddLog(QStringLiteral("Повідомлення"), state);
}

void TVedServiceForm::UpdateTrayActions()
{
    QAction* hide = Action("HideToTrayAction");
    if (!hide) return;
    const bool trayMode = d->manager->Mode() == exchange::DatabaseManager::TrayMode;
    // An icon that was never made and one not on show come to the same thing: there is no way back
    // from hiding.
    const bool available = d->tray && d->tray->isVisible();
    hide->setEnabled(trayMode && available && !d->exitRequested);
    // The explanation about the lacking tray is given in tray mode alone; in the other modes the
    // usual hint stays, though the action is off.
    const QString tip = !trayMode || available ? QStringLiteral("Сховати програму до трею")
                                               : QStringLiteral("Робочий стіл не має області сповіщень (трею): вікно "
                                                                "залишається відкритим.");
    hide->setToolTip(tip);
    hide->setStatusTip(tip);
    d->toTray->setVisible(trayMode);
    Action("ShowTrayAction")->setEnabled(available);
}

void TVedServiceForm::StepTrayAnimation()
{
    if (!d->tray || d->trayFrames.isEmpty()) return;
    // The animation can end itself here, which covers a start by progressStarted that no change of
    // flags follows. The plain icon goes back, or the last frame would stay.
    if (!d->manager->IsBusy() && !d->manager->IsTaskRunning()) {
        d->trayAnimation.stop();
        QIcon icon = windowIcon();
        d->tray->setIcon(icon.isNull() ? QApplication::windowIcon() : icon);
        return;
    }
    // Wraps round to the first frame: with eight of them, 7 is followed by 0.
    d->trayFrame = (d->trayFrame + 1) % d->trayFrames.size();
    d->tray->setIcon(d->trayFrames.at(d->trayFrame));
}

void TVedServiceForm::HideToTrayActionExecute()
{
    // Without a visible icon the hidden window could not be called back, so it stays open.
    if (!d->tray || !d->tray->isVisible()) return;
    hide();
    d->tray->showMessage(d->savedTitle,
                         QStringLiteral("Програму згорнуто до трею.\r\nВикористовуйте праву кнопку мишки, щоб закрити "
                                        "повністю."),
                         QSystemTrayIcon::Information, 1000);
}

void TVedServiceForm::ShowTrayActionExecute()
{
    // showNormal() brings back a hidden or minimised window; raise() and activateWindow() are
    // needed as well, as it may lie under others without the focus.
    showNormal();
    raise();
    activateWindow();
}

void TVedServiceForm::ExitTrayActionExecute()
{
    // Checked before the flag is set: done() would refuse during an operation, and the hide action
    // would be off in a window that stays.
    if (d->manager->IsBusy()) return;
    d->exitRequested = true;
    UpdateTrayActions();
    done(QDialog::Accepted);
}

void TVedServiceForm::SvcTimerTimer()
{
    // A task from elsewhere is still running; this tick is let go and the timer, still active,
    // tries again in a minute.
    if (d->manager->IsTaskRunning()) return;
    // Stopped for the length of the pass, so a long run or an event loop inside it cannot enter
    // here again. The minute counts from the end: after a pass of 90 seconds the next begins 150
    // seconds after this one.
    d->svcTimer.stop();
    RunAction([this] { d->manager->RunDueTasksUnattended(); });
    LoadTaskRows();
    // Reached after a failed pass too, because RunAction catches what the tasks throw; otherwise
    // one error would end the schedule.
    d->svcTimer.start();
}

// --- scheduled tasks -------------------------------------------------------------------------

void TVedServiceForm::BuildTaskRows()
{
    using exchange::DatabaseManager;
    // One grid row a task, with the switch, the last run, the run button and the schedule button
    // in columns 0 to 3. The backup row also has its folder and the button to choose it in columns
    // 4 and 5.
    d->tasksBox = new QGroupBox(QStringLiteral("Служби бази даних"), this);
    d->tasksBox->setObjectName(QStringLiteral("SvcGB"));
    auto* grid = new QGridLayout(d->tasksBox);
    for (int t = 0; t < DatabaseManager::TaskCount; ++t) {
        // The task's name is part of the widgets' object names and also the key in the profile's
        // settings: the name itself holds the switch, with "Schedule" added the schedule, and with
        // "Done" the last run.
        const QString name = DatabaseManager::TaskName(t);
        Private::TaskRow& row = d->rows[t];
        row.on = new QCheckBox(QString::fromUtf8(kTaskCaptions[t]));
        row.on->setObjectName(QStringLiteral("Svc") + name + QStringLiteral("CheckBox"));
        row.done = new QPushButton;
        row.done->setObjectName(QStringLiteral("Svc") + name + QStringLiteral("DoneBtn"));
        row.done->setFlat(true);
        row.done->setMinimumWidth(130);
        row.done->setToolTip(QStringLiteral("Дата виконання. Клікніть для очистки."));
        row.run = new QPushButton(QStringLiteral("Виконати"));
        row.run->setObjectName(QStringLiteral("RunSvc") + name + QStringLiteral("Btn"));
        row.run->setToolTip(QStringLiteral("Запуск служби на виконання негайно"));
        row.edit = new QPushButton(QStringLiteral("Редагувати"));
        row.edit->setObjectName(QStringLiteral("EditIntervalSvc") + name + QStringLiteral("Btn"));
        row.edit->setToolTip(QStringLiteral("Редагувати розклад виконання служби"));
        // In a QDialog, Enter presses an auto-default button; here that could start a task or
        // clear its last run by accident.
        for (QPushButton* b : {row.done, row.run, row.edit}) b->setAutoDefault(false);
        grid->addWidget(row.on, t, 0);
        grid->addWidget(row.done, t, 1);
        grid->addWidget(row.run, t, 2);
        grid->addWidget(row.edit, t, 3);
        // The name and the task number are captured by value, since the loop's variables are gone
        // when the signal comes.
        connect(row.on, &QCheckBox::toggled, this, [this, name](bool on) {
            // LoadTaskRows is setting the switch, not the user: nothing to write.
            if (d->loadingTasks) return;
            RunAction([this, name, on] {
                WriteCurrentIni(exchange::SetSvcIniValue(d->manager->DBCDS().asString(QStringLiteral("Ini")), name,
                                                         on ? QStringLiteral("True") : QStringLiteral("False")));
            });
        });
        connect(row.done, &QPushButton::clicked, this, [this, t] { RunAction([this, t] { ClearTaskDone(t); }); });
        connect(row.run, &QPushButton::clicked, this, [this, t] { RunAction([this, t] { RunTaskNow(t); }); });
        connect(row.edit, &QPushButton::clicked, this, [this, t] { RunAction([this, t] { EditSchedule(t); }); });
    }
    d->backupDir = new QLineEdit;
    d->backupDir->setObjectName(QStringLiteral("SvcBackupDirDBEdit"));
    d->backupDir->setReadOnly(true);
    d->backupDir->setToolTip(QStringLiteral("Каталог архівації"));
    d->backupDirButton = new QPushButton(QStringLiteral("..."));
    d->backupDirButton->setObjectName(QStringLiteral("SvcBackupDirBtn"));
    d->backupDirButton->setToolTip(QStringLiteral("Вибрати каталог для створення архівів бази"));
    d->backupDirButton->setAutoDefault(false);
    d->backupDirButton->setMaximumWidth(30);
    // The task number serves as the row, so the folder stands beside the backup task's own
    // controls.
    grid->addWidget(d->backupDir, DatabaseManager::BackupTask, 4);
    grid->addWidget(d->backupDirButton, DatabaseManager::BackupTask, 5);
    // The folder's column takes the spare width, so the buttons keep their size and a long path
    // has room.
    grid->setColumnStretch(4, 1);
    connect(d->backupDirButton, &QPushButton::clicked, this, [this] { RunAction([this] { SelectBackupDir(); }); });
    // Placed right below the database group, since the rows belong to the profile chosen there.
    ui->MainLayout->insertWidget(ui->MainLayout->indexOf(ui->DBGroupBox) + 1, d->tasksBox);
}

// Fills the rows from the current profile's settings text; with no profile an empty text is used
// and the same code fills them.
void TVedServiceForm::LoadTaskRows()
{
    using exchange::DatabaseManager;
    data::MemDataSet& list = d->manager->DBCDS();
    const QString ini = list.isActive() && !list.isEmpty() ? list.asString(QStringLiteral("Ini")) : QString();
    // Up before the first setChecked() and down after the last, so the toggled handlers write
    // nothing back.
    d->loadingTasks = true;
    for (int t = 0; t < DatabaseManager::TaskCount; ++t) {
        const QString name = DatabaseManager::TaskName(t);
        // The comparison is exact: "True" as written by the switch turns it on, and any other text
        // or none leaves it off.
        d->rows[t].on->setChecked(exchange::SvcIniValue(ini, name) == QLatin1String("True"));
        const QDateTime done = exchange::ReadTaskTime(exchange::SvcIniValue(ini, name + QStringLiteral("Done")));
        // A time that cannot be read leaves the button blank, just as for a task that has not run.
        d->rows[t].done->setText(done.isValid() ? done.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString());
    }
    d->backupDir->setText(QDir::toNativeSeparators(exchange::SvcIniValue(ini, QStringLiteral("BackupDir"))));
    d->loadingTasks = false;
    // The rows may now belong to another profile or to none, so their enabled states are worked
    // out again.
    UpdateTaskRows();
}

// Decides what can be used in the rows without touching their values; those come from
// LoadTaskRows.
void TVedServiceForm::UpdateTaskRows()
{
    using exchange::DatabaseManager;
    // UpdateActions calls this as well, and before BuildTaskRows there are no rows to work on.
    if (!d->tasksBox) return;
    exchange::DatabaseManager& m = *d->manager;
    const bool profile = m.DBCDS().isActive() && !m.DBCDS().isEmpty();
    const bool idle = !m.IsBusy() && !m.IsTaskRunning();
    for (int t = 0; t < DatabaseManager::TaskCount; ++t) {
        Private::TaskRow& row = d->rows[t];
        const bool available = m.TaskAvailable(t);
        const QString missing = available ? QString() : QString::fromUtf8(kTaskMissing[t]);
        // Not while a profile dialog or an operation has the list: a switch writes the profile.
        row.on->setEnabled(profile && available && idle);
        row.on->setToolTip(missing);
        row.done->setEnabled(profile && available && idle);
        // Running a task and editing its schedule also ask for a running server; the switch and
        // the clearing of the last run do not.
        row.run->setEnabled(profile && available && idle && m.ServerRuns());
        row.run->setToolTip(available ? QStringLiteral("Запуск служби на виконання негайно") : missing);
        row.edit->setEnabled(profile && available && idle && m.ServerRuns());
        row.edit->setToolTip(available ? QStringLiteral("Редагувати розклад виконання служби") : missing);
    }
    // Choosing a folder writes to the profile, so it waits for an idle manager like the switches,
    // but not for the server.
    d->backupDirButton->setEnabled(profile && idle);
}

// The common way of writing a change from the task rows. The whole settings text is replaced, so
// callers build it from the row's present text and change one key; anything they leave out is
// lost.
void TVedServiceForm::WriteCurrentIni(const QString& ini)
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (!list.isActive() || list.isEmpty()) return;
    list.checkBrowseMode();
    list.edit();
    list.setValue(QStringLiteral("Ini"), ini);
    // The user changed the profile: its change time says so.
    list.setValue(QStringLiteral("Changed"), d->manager->Now());
    // afterPost calls LoadTaskRows, so the controls then show what the row really holds.
    list.post();
    // Saved at once: the timer that runs the tasks follows the switches.
    d->manager->SaveFiles();
}

void TVedServiceForm::RunSvcDBActionExecute()
{
    d->manager->RunDueTasks();
    // The pass may have written new last-run times for the current profile.
    LoadTaskRows();
}

// Empties the switch, schedule and last run of every task and the backup folder with them. The
// text is built from nothing, so settings other than those named here do not carry over.
void TVedServiceForm::ClearSvcDBActionExecute()
{
    QString ini;
    for (int t = 0; t < exchange::DatabaseManager::TaskCount; ++t) {
        const QString name = exchange::DatabaseManager::TaskName(t);
        for (const QString& field : {name, name + QStringLiteral("Schedule"), name + QStringLiteral("Done")})
            ini = exchange::SetSvcIniValue(ini, field, QString());
        if (t == exchange::DatabaseManager::BackupTask) ini = exchange::SetSvcIniValue(ini, QStringLiteral("BackupDir"), QString());
    }
    WriteCurrentIni(ini);
}

void TVedServiceForm::RunTaskNow(int task)
{
    // The user started it and waits for it: a task that did not get done says so and why,
    // with the errors its run wrote into the log (the log may be reread and reordered
    // meanwhile, so its rows are told apart by what they hold).
    data::MemDataSet& log = d->manager->LogCDS();
    // Name, description and time together stand for a row; the line breaks between them keep the
    // parts from running into one another.
    const auto rowText = [&log](int row) {
        return log.value(row, log.fieldIndex(QStringLiteral("Name"))).toString() + QLatin1Char('\n') +
               log.value(row, log.fieldIndex(QStringLiteral("Description"))).toString() + QLatin1Char('\n') +
               log.value(row, log.fieldIndex(QStringLiteral("Created"))).toString();
    };
    // Counts equal rows instead of only noting them, because the same error can occur twice in a
    // second. With one such row before and two after, the first is crossed off as old and the
    // second is reported.
    QHash<QString, int> before;
    for (int row = 0; row < log.recordCount(); ++row) ++before[rowText(row)];
    const bool done = d->manager->RunTaskNow(task);
    // Done before the result is looked at: a task that failed may have changed the settings too.
    LoadTaskRows();
    if (done) return;
    QStringList said;
    for (int row = 0; row < log.recordCount(); ++row) {
        const QString text = rowText(row);
        // An old row: one of its count is used up, so a further equal row counts as new.
        if (before.value(text) > 0) {
            --before[text];
            continue;
        }
        // Of the new rows those under the error heading are quoted; ordinary messages of the run
        // would not explain the failure.
        if (log.value(row, log.fieldIndex(QStringLiteral("Name"))).toString() == QStringLiteral("Помилка"))
            said << log.value(row, log.fieldIndex(QStringLiteral("Description"))).toString();
    }
    // If the run left no error in the log, the message sends the user there instead of naming a
    // cause.
    core::messageDlg(QStringLiteral("Служба '") + QString::fromUtf8(kTaskCaptions[task]) + QLatin1Char('\'') +
                         QStringLiteral(" не виконана.") +
                         (said.isEmpty() ? QStringLiteral("\r\nПодробиці – у лозі менеджера.")
                                         : QStringLiteral("\r\n\r\n") + said.join(QStringLiteral("\r\n"))),
                     core::MsgKind::Error, core::mbOK);
}

// Gives the dialog the present schedule and writes back its answer under the same key; a dismissed
// dialog changes nothing.
void TVedServiceForm::EditSchedule(int task)
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (!list.isActive() || list.isEmpty()) return;
    const QString field = exchange::DatabaseManager::TaskName(task) + QStringLiteral("Schedule");
    const QString ini = list.asString(QStringLiteral("Ini"));
    TVedServiceIntervalForm dialog(exchange::SvcIniValue(ini, field), this);
    // The list is checked once more because it may have been emptied while the dialog was open.
    if (core::execModal(dialog) != QDialog::Accepted || list.isEmpty()) return;
    // The settings as they are now: a pass of the tasks may have written a last run meanwhile.
    WriteCurrentIni(exchange::SetSvcIniValue(list.asString(QStringLiteral("Ini")), field, dialog.Schedule()));
}

// Empties the last-run time and leaves the switch and the schedule as they are; the posted row
// then blanks the button.
void TVedServiceForm::ClearTaskDone(int task)
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (!list.isActive() || list.isEmpty()) return;
    WriteCurrentIni(exchange::SetSvcIniValue(list.asString(QStringLiteral("Ini")),
                                             exchange::DatabaseManager::TaskName(task) + QStringLiteral("Done"), QString()));
}

// Offers the present backup folder as the starting point and stores the chosen one in the profile,
// where BackupStartFolder also looks for it.
void TVedServiceForm::SelectBackupDir()
{
    data::MemDataSet& list = d->manager->DBCDS();
    if (!list.isActive() || list.isEmpty()) return;
    const QString ini = list.asString(QStringLiteral("Ini"));
    const QString folder =
        exchange::ChooseFolder(QStringLiteral("Вкажіть каталог для архівації"),
                               exchange::SvcIniValue(ini, QStringLiteral("BackupDir")), QStringLiteral("backup"));
    // No choice keeps the folder already set; the settings are then read again below, for the same
    // reason as in EditSchedule.
    if (folder.isEmpty() || list.isEmpty()) return;
    WriteCurrentIni(exchange::SetSvcIniValue(list.asString(QStringLiteral("Ini")), QStringLiteral("BackupDir"), folder));
}
