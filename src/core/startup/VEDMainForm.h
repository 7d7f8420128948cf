#pragma once
// The program's single top-level window: an MDI frame with the menu form on the left and
// the list windows to its right, the main menu and program-wide actions, the status bar
// with its progress bar, the application's exception handler and the close query.
#include "core/startup/SessionHooks.h"
#include "core/startup/SharedModuleHooks.h"

#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <exception>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QStatusBar;
class QSystemTrayIcon;
class TMdiButtonGroup;
namespace Ui { class TVEDMainForm; }
namespace platform { class SingleInstance; }
namespace core { class WindowFitter; }

// Dynamic property of a form: -1 marks the menu form.
inline constexpr char kFormTagProperty[] = "Tag";
// Dynamic property of an action: its index in the shared icon list (-1: none).
inline constexpr char kImageIndexProperty[] = "ImageIndex";

class TVEDMainForm : public QMainWindow {
    Q_OBJECT
public:
    // What the login after "Менеджер баз" says of itself.
    static QString ManagerClosedLoginReason();

    explicit TVEDMainForm(QWidget* parent = nullptr);
    ~TVEDMainForm() override;

    // Shown at the start: maximised, and where no window manager answers that request (a
    // bare X server) covering the screen's available area all the same.
    void ShowAtStart();

    // Named parts, as the other windows and the data modules use them.
    QMdiArea* MdiArea() const;
    QStatusBar* StatusBar1() const;
    QProgressBar* ProgressBarMain() const;
    QLabel* StatusPanel(int index) const; // panel 0: period and own firm; 1: hints and status
    QAction* Action(const char* name) const;
    QMenu* MdiPopupMenu() const { return m_mdiPopup; }
    QMenu* WindowMenu() const;
    TMdiButtonGroup* MdiTabBar() const { return m_mdiTabBar; }

    SessionHooks& Session() { return m_session; }
    SharedModuleHooks& SharedModule() { return m_shared; }
    void SetAboutBox(std::function<void()> show) { m_showAbout = std::move(show); }
    // The single-instance channel whose wake-ups arrive in WMCommandArrived.
    void SetCommandChannel(platform::SingleInstance* channel);

    // The shared icon list: every action gets the icon of its ImageIndex.
    void SetImageList(const QList<QIcon>& icons);

    // MDI layout. PlaceMdiChild takes a form inside an MDI sub-window (or the sub-window).
    void PlaceMdiChild(QWidget* form, bool fullArea);
    void ArrangeMdiChildren();
    // The menu form (Tag -1) or none.
    QMdiSubWindow* MenuFormWindow() const;
    // Every window but the menu form that holds what was typed and not written asks
    // whether to write it (core::CloseQuery); false as soon as one answers "Скасувати".
    bool MdiChildrenMayClose();
    // Frees every window but the menu form, without a question.
    void CloseMdiChildren();

    void SendSystemReport(const QString& reason);
    // The file the computer report is written to (system.htm, or a tick-count name when
    // that one cannot be replaced).
    static QString SystemReportFileName();

    // The failing window: its object name (for the report to the author) and its caption,
    // which the user's message names.
    struct FailedForm {
        QWidget* form = nullptr;
        QString name;
        QString caption;
    };
    static FailedForm ControlPath(QObject* sender);
    FailedForm DropFailedForm(QObject* sender);
    void AppEventException(QObject* sender, const std::exception& error);

    // Enabled states of the actions that depend on the windows and files present.
    void UpdateActions();

    // Minimising to the notification area: only where the desktop has one (tests may
    // answer in its place). A window hidden there comes back by a click on its icon.
    static bool TrayAvailable();
    static void SetTrayProbe(std::function<bool()> probe);
    bool InTray() const { return m_inTray; }
    QSystemTrayIcon* TrayIcon() const { return m_tray; }
    void HideToTray();
    void RestoreFromTray();

public Q_SLOTS:
    // A second copy of the program was started.
    void WMCommandArrived();
    void GoToForeground();
    QByteArray ReadStringFromMailslot();

    void CloseAllWindowActionExecute();
    void MinimizeAllWindowActionExecute();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool FormCloseQuery();
    void StatusBar1Resize();
    void DBSelectActionExecute();
    void ManagerBaseActionExecute();
    void HelpActionExecute();
    void FillWindowList();
    void QueueUpdateActions();
    void MergeChildMenu(QMdiSubWindow* window);
    QList<QMdiSubWindow*> MdiChildren() const;
    // The class of the menu form; the windows of that class keep their place.
    QByteArray MenuFormClassName() const;

    std::unique_ptr<Ui::TVEDMainForm> ui;
    // Every dialog and separate window of the program opens inside the screen.
    std::unique_ptr<core::WindowFitter> m_windowFitter;
    QLabel* m_panels[2] = {nullptr, nullptr};
    QString m_lastHint;  // the hint panel 1 shows, while it shows one
    QProgressBar* m_progress = nullptr;
    QMenu* m_mdiPopup = nullptr;
    TMdiButtonGroup* m_mdiTabBar = nullptr;
    QList<QAction*> m_windowListActions;
    platform::SingleInstance* m_channel = nullptr;
    SessionHooks m_session;
    SharedModuleHooks m_shared;
    std::function<void()> m_showAbout;
    bool m_updateQueued = false;
    QList<QPointer<QMenu>> m_mergedMenus;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_inTray = false;
    bool m_closed = false;   // closed for good: the program is ending
};

// The main window while it exists (the application's main form).
extern TVEDMainForm* VEDMainForm;
