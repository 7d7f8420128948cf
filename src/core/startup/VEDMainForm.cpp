#include "core/startup/VEDMainForm.h"
#include "core/startup/LostWork.h"

#include "core/startup/SystemInfo.h"
#include "ui_VEDMainForm.h"

#include "core/controls/WindowFit.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/startup/AppFiles.h"
#include "core/startup/CloseQuery.h"
#include "core/startup/MdiButtonGroup.h"
#include "core/startup/Progress.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

TVEDMainForm* VEDMainForm = nullptr;

namespace {

const QString kMainProgramVersion = QStringLiteral("Ведарій Dizi 5.17 - 015");
constexpr int kStatusPanel0Width = 250;
constexpr int kStatusPanel1MinWidth = 50;

bool mainFormIsMenuForm(const QMdiSubWindow* sub)
{
    return sub && sub->widget() && sub->widget()->property(kFormTagProperty).toInt() == -1;
}

// A form: a top-level window (not a popup menu or tooltip), or the form an MDI sub-window
// carries. A popup's owner is searched further up.
bool mainFormIsForm(const QWidget* w)
{
    if (w->isWindow()) return w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
    auto* sub = qobject_cast<const QMdiSubWindow*>(w->parentWidget());
    return sub && sub->widget() == w;
}

// The window as the user knows it: its caption (an MDI window's frame shows the same), or
// its object name when it has none.
QString mainFormCaption(const QWidget* form)
{
    QString caption = form->windowTitle();
    if (caption.isEmpty())
        if (auto* sub = qobject_cast<const QMdiSubWindow*>(form->parentWidget())) caption = sub->windowTitle();
    caption = caption.remove(QStringLiteral("[*]")).trimmed();
    return caption.isEmpty() ? form->objectName() : caption;
}

// A slot run by a menu action, guarded (RunGuardedSlot).
template <typename Slot>
auto mainFormGuarded(QWidget* form, Slot slot)
{
    return [form, slot] { RunGuardedSlot(form, slot); };
}

// Qt's window menu of an MDI child closes it with the desktop's "close" keys (Ctrl+F4
// and Ctrl+W, on an X11 desktop Ctrl+W alone); the windows' own keys win (Ctrl+W is
// "Пов’язані документи"), so the menu's close takes Ctrl+F4 alone, the key that closes a
// child window on every desktop, and the menu's other keys go.
void mainFormYieldWindowMenuKeys(QMdiSubWindow* sub)
{
    QMenu* menu = sub ? sub->systemMenu() : nullptr;
    if (!menu) return;
    const QKeySequence closeKey(Qt::CTRL | Qt::Key_F4);
    const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (QAction* action : menu->actions()) {
        const QList<QKeySequence> keys = action->shortcuts();
        if (keys.isEmpty()) continue;
        bool closes = keys.contains(closeKey);
        for (const QKeySequence& key : closeKeys) closes = closes || keys.contains(key);
        action->setShortcuts(closes ? QList<QKeySequence>{closeKey} : QList<QKeySequence>{});
    }
}

QString mainFormExceptionText(const std::exception& e)
{
    if (auto* ved = dynamic_cast<const VedError*>(&e)) return ved->text();
    return QString::fromUtf8(e.what());
}

// Until the computer report writes its facts, the page carries the heading and reason.
} // namespace

TVEDMainForm::TVEDMainForm(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TVEDMainForm>())
{
    ui->setupUi(this);
    VEDMainForm = this;
    m_windowFitter = std::make_unique<core::WindowFitter>();

    // The MDI tab bar along the bottom of the frame, between the windows and the status bar.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(takeCentralWidget());
    m_mdiTabBar = new TMdiButtonGroup(central);
    m_mdiTabBar->setObjectName(QStringLiteral("MdiButtonGroup"));
    m_mdiTabBar->SetButtonHeight(21);
    m_mdiTabBar->SetButtonWidth(100);
    m_mdiTabBar->SetShowHint(true);
    m_mdiTabBar->SetDrawingStyle(TMdiButtonGroup::dsGradient);
    m_mdiTabBar->SetMdiClient(ui->MdiArea);
    m_mdiTabBar->SetMargin(0);
    m_mdiTabBar->SetButtonOptions(TMdiButtonGroup::gboGroupStyle | TMdiButtonGroup::gboShowCaptions);
    column->addWidget(m_mdiTabBar);
    setCentralWidget(central);

    core::setApplicationHelpFile(core::programFolder() + QStringLiteral("dir_uriv5.chm"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Status bar: panel 0 (period and own firm, in blue), panel 1 (hints and status).
    auto* panel0 = new QLabel(ui->StatusBar1);
    panel0->setObjectName(QStringLiteral("StatusPanel0"));
    panel0->setFixedWidth(kStatusPanel0Width);
    panel0->setIndent(5);
    panel0->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette blue = panel0->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    panel0->setPalette(blue);
    auto* panel1 = new QLabel(ui->StatusBar1);
    panel1->setObjectName(QStringLiteral("StatusPanel1"));
    panel1->setMinimumWidth(kStatusPanel1MinWidth);
    panel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->StatusBar1->addPermanentWidget(panel0, 0);
    ui->StatusBar1->addPermanentWidget(panel1, 1);
    m_panels[0] = panel0;
    m_panels[1] = panel1;

    // The progress bar lies over panel 1 while it is shown.
    m_progress = new QProgressBar(ui->StatusBar1);
    m_progress->setObjectName(QStringLiteral("ProgressBarMain"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setProperty("Step", 1);
    m_progress->hide();
    ui->StatusBar1->installEventFilter(this);
    StatusBar1Resize();

    // The MDI popup menu and the window list of "Вікна".
    m_mdiPopup = new QMenu(this);
    m_mdiPopup->setObjectName(QStringLiteral("MdiPopupMenu"));
    m_mdiPopup->addAction(ui->CloseAllWindowAction);
    m_mdiPopup->addAction(ui->MinimizeAllWindowAction);
    ui->MdiArea->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->MdiArea, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_mdiPopup->popup(ui->MdiArea->mapToGlobal(pos)); });
    connect(ui->MenuWindows, &QMenu::aboutToShow, this, &TVEDMainForm::FillWindowList);
    for (QMenu* menu : {ui->MenuProgram, ui->MenuWindows, ui->MenuHelp, m_mdiPopup})
        connect(menu, &QMenu::aboutToShow, this, &TVEDMainForm::UpdateActions);
    // A disabled "Менеджер баз", "Порада дня", "Повідомлення автору" or forum page says why in
    // its tool tip.
    ui->MenuProgram->setToolTipsVisible(true);
    ui->MenuHelp->setToolTipsVisible(true);
    ui->MdiArea->viewport()->installEventFilter(this);
    // The pointer's way through the program's controls, for the hint of panel 1.
    qApp->installEventFilter(this);
    connect(ui->MdiArea, &QMdiArea::subWindowActivated, this, &TVEDMainForm::QueueUpdateActions);
    connect(ui->MdiArea, &QMdiArea::subWindowActivated, this, &TVEDMainForm::MergeChildMenu);
    // Again as a child becomes active, should its window menu have been replaced meanwhile.
    connect(ui->MdiArea, &QMdiArea::subWindowActivated, this, &mainFormYieldWindowMenuKeys);

    connect(ui->ExitAction, &QAction::triggered, this, &QWidget::close);
    connect(ui->DBSelectAction, &QAction::triggered, this, mainFormGuarded(this, [this] { DBSelectActionExecute(); }));
    connect(ui->ManagerBaseAction, &QAction::triggered, this,
            mainFormGuarded(this, [this] { ManagerBaseActionExecute(); }));
    connect(ui->CloseAllWindowAction, &QAction::triggered, this,
            mainFormGuarded(this, [this] { CloseAllWindowActionExecute(); }));
    connect(ui->MinimizeAllWindowAction, &QAction::triggered, this,
            mainFormGuarded(this, [this] { MinimizeAllWindowActionExecute(); }));
    connect(ui->AboutAction, &QAction::triggered, this, mainFormGuarded(this, [this] {
        if (m_showAbout) m_showAbout();
    }));
    connect(ui->HelpAction, &QAction::triggered, this, mainFormGuarded(this, [this] { HelpActionExecute(); }));
    connect(ui->TipHelpAction, &QAction::triggered, this, mainFormGuarded(this, [this] {
        if (m_shared.showStartupTip) m_shared.showStartupTip();
    }));
    connect(ui->SysInfoAction, &QAction::triggered, this,
            mainFormGuarded(this, [this] { SendSystemReport(QStringLiteral("Запит")); }));
    connect(ui->HelpProgramAction, &QAction::triggered, this, mainFormGuarded(this, [] {
        const core::MakerAddresses& maker = core::makerAddresses();
        if (maker.forumUrl.isEmpty()) {
            core::messageDlg(maker.forumMissing, core::MsgKind::Error, core::mbOK);
            return;
        }
        // A page that does not open is told, not passed over in silence.
        QString reason;
        if (!desktop::OpenWebPage(maker.forumUrl, &reason))
            core::messageDlg(QStringLiteral("Не вдалося відкрити сторінку форуму ") + maker.forumUrl +
                                 QStringLiteral("\r\n") + reason,
                             core::MsgKind::Error, core::mbOK);
    }));

    UpdateActions();
}

TVEDMainForm::~TVEDMainForm()
{
    if (VEDMainForm == this) VEDMainForm = nullptr;
    delete m_mdiTabBar; // unhooked before the windows it watches go
    // The children outlive this class's part of the object: they must not call back.
    ui->MdiArea->disconnect(this);
    ui->MdiArea->viewport()->removeEventFilter(this);
    ui->StatusBar1->removeEventFilter(this);
    qApp->removeEventFilter(this);
}

QMdiArea* TVEDMainForm::MdiArea() const { return ui->MdiArea; }
QStatusBar* TVEDMainForm::StatusBar1() const { return ui->StatusBar1; }
QProgressBar* TVEDMainForm::ProgressBarMain() const { return m_progress; }
QMenu* TVEDMainForm::WindowMenu() const { return ui->MenuWindows; }

QLabel* TVEDMainForm::StatusPanel(int index) const
{
    return index >= 0 && index < 2 ? m_panels[index] : nullptr;
}

QAction* TVEDMainForm::Action(const char* name) const
{
    return findChild<QAction*>(QLatin1String(name));
}

void TVEDMainForm::SetCommandChannel(platform::SingleInstance* channel)
{
    if (m_channel) disconnect(m_channel, nullptr, this, nullptr);
    m_channel = channel;
    if (m_channel)
        connect(m_channel, &platform::SingleInstance::commandArrived, this, &TVEDMainForm::WMCommandArrived);
}

void TVEDMainForm::SetImageList(const QList<QIcon>& icons)
{
    for (QAction* action : findChildren<QAction*>()) {
        bool ok = false;
        int index = action->property(kImageIndexProperty).toInt(&ok);
        if (ok && index >= 0 && index < icons.size()) action->setIcon(icons.at(index));
    }
}

// --- status bar -------------------------------------------------------------------

void TVEDMainForm::StatusBar1Resize()
{
    QStatusBar* bar = ui->StatusBar1;
    m_progress->setGeometry(kStatusPanel0Width + 2, 2, bar->width() - kStatusPanel0Width - 2,
                            bar->height() - 2);
    m_progress->raise();
}

bool TVEDMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // Hints of actions and controls go to panel 1, not to a temporary message.
        m_lastHint = static_cast<QStatusTipEvent*>(event)->tip();
        m_panels[1]->setText(m_lastHint);
        return true;
    }
    if (event->type() == QEvent::WindowActivate) QueueUpdateActions();
    return QMainWindow::event(event);
}

bool TVEDMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter && !m_lastHint.isEmpty() && watched->isWidgetType()) {
        // Onto a control without a hint of its own: the hint shown belongs to nothing under
        // the pointer any more (its control may have gone from under it without a leave).
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->statusTip().isEmpty() && widget->window() == this) {
            m_lastHint.clear();
            m_panels[1]->clear();
        }
    }
    if (watched == ui->StatusBar1 && event->type() == QEvent::Resize) {
        StatusBar1Resize();
    } else if (watched == ui->MdiArea->viewport()) {
        switch (event->type()) {
        case QEvent::Resize: ArrangeMdiChildren(); break;
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved: QueueUpdateActions(); break;
        case QEvent::ChildPolished:
            // Before the child first shows: no key of its window menu stands in its way.
            mainFormYieldWindowMenuKeys(qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child()));
            break;
        default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- actions ----------------------------------------------------------------------

void TVEDMainForm::MergeChildMenu(QMdiSubWindow* window)
{
    // The active child's own menus ("mergedMenus", or the one "mergedMenu") stand in the
    // menu bar before "Вікна", as long as the child is active.
    QList<QPointer<QMenu>> menus;
    if (window && window->widget()) {
        const QWidget* child = window->widget();
        const QVariant several = child->property("mergedMenus");
        if (several.isValid()) {
            for (const QVariant& item : several.toList())
                if (auto* menu = qobject_cast<QMenu*>(item.value<QObject*>())) menus << menu;
        } else if (auto* menu = qobject_cast<QMenu*>(child->property("mergedMenu").value<QObject*>())) {
            menus << menu;
        }
    }
    if (menus == m_mergedMenus) return;
    for (const QPointer<QMenu>& menu : std::as_const(m_mergedMenus))
        if (menu) ui->MainMenu1->removeAction(menu->menuAction());
    m_mergedMenus = menus;
    for (const QPointer<QMenu>& menu : std::as_const(menus)) {
        // A disabled item says why in its tool tip (a part of the program not there yet),
        // so the menu and its submenus show tool tips.
        QList<QMenu*> shown{menu};
        for (int i = 0; i < shown.size(); ++i) {
            shown[i]->setToolTipsVisible(true);
            for (QAction* a : shown[i]->actions())
                if (a->menu() && !shown.contains(a->menu())) shown << a->menu();
        }
        ui->MainMenu1->insertAction(ui->MenuWindows->menuAction(), menu->menuAction());
    }
}

void TVEDMainForm::QueueUpdateActions()
{
    if (m_updateQueued) return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_updateQueued = false;
        UpdateActions();
    }, Qt::QueuedConnection);
}

void TVEDMainForm::UpdateActions()
{
    const bool several = MdiChildren().size() > 1;
    ui->CloseAllWindowAction->setEnabled(several);
    ui->MinimizeAllWindowAction->setEnabled(several);
    const bool manager = m_session.databaseManagerAvailable && m_session.databaseManagerAvailable();
    ui->ManagerBaseAction->setEnabled(manager);
    // Disabled, it tells why; the hint in the status bar stays what the action does.
    const QString missing = manager || !m_session.databaseManagerMissing ? QString() : m_session.databaseManagerMissing();
    ui->ManagerBaseAction->setToolTip(missing.isEmpty() ? ui->ManagerBaseAction->statusTip() : missing);
    const bool tips = QFileInfo::exists(core::programFolder() + QStringLiteral("tips.txt"));
    ui->TipHelpAction->setEnabled(tips);
    ui->TipHelpAction->setToolTip(tips ? ui->TipHelpAction->statusTip()
                                       : QStringLiteral("Порад немає: у каталозі програми не знайдено файл «tips.txt»."));
    // The maker's addresses are the installation's: without them, the actions that need
    // them are disabled and say why.
    const core::MakerAddresses& maker = core::makerAddresses();
    ui->HelpProgramAction->setEnabled(!maker.forumUrl.isEmpty());
    ui->HelpProgramAction->setToolTip(maker.forumUrl.isEmpty() ? maker.forumMissing : maker.forumUrl);
    ui->SysInfoAction->setEnabled(!maker.supportMail.isEmpty());
    ui->SysInfoAction->setToolTip(maker.supportMail.isEmpty() ? maker.mailMissing : ui->SysInfoAction->statusTip());
    if (m_shared.updateHelpAction) m_shared.updateHelpAction(ui->HelpAction);
    else core::updateHelpControl(ui->HelpAction);
}

void TVEDMainForm::DBSelectActionExecute()
{
    // The windows close with the database: what they hold unwritten is asked about first.
    if (!MdiChildrenMayClose()) return;
    const bool remembered = m_session.forceProfileChoice ? m_session.forceProfileChoice() : true;
    // The stored choice is put back whatever the profile dialog's check box wrote, also
    // when a step fails.
    struct RestoreChoice {
        SessionHooks& hooks;
        bool value;
        ~RestoreChoice()
        {
            if (hooks.restoreProfileChoice) hooks.restoreProfileChoice(value);
        }
    } restore{m_session, remembered};
    const core::StartupStatusScope steps;
    if (m_session.saveLastValues) m_session.saveLastValues();
    if (m_session.closeDatabase) m_session.closeDatabase();
    if (m_session.selectDatabaseProfile) m_session.selectDatabaseProfile();
    // Asked to end while the profiles were shown (the desktop's log-out): no database is
    // opened again for a program that is ending.
    if (m_closed || TVedApplication::Terminated()) return;
    if (m_session.loadDatabase) m_session.loadDatabase();
}

QString TVEDMainForm::ManagerClosedLoginReason()
{
    return QStringLiteral("Менеджер баз закрито. На час його роботи база даних закривалась: увійдіть до програми знову.");
}

void TVEDMainForm::ManagerBaseActionExecute()
{
    if (!MdiChildrenMayClose()) return;   // as for "Змінити базу"
    const core::StartupStatusScope steps;
    if (m_session.saveLastValues) m_session.saveLastValues();
    if (m_session.closeDatabase) m_session.closeDatabase();
    if (m_session.runDatabaseManager) m_session.runDatabaseManager();
    if (m_closed || TVedApplication::Terminated()) return;   // as for "Змінити базу"
    if (m_session.reloadProfiles) m_session.reloadProfiles();
    // The session was closed for the manager: the login that opens it again says so.
    if (m_session.explainNextLogin) m_session.explainNextLogin(ManagerClosedLoginReason());
    if (m_session.loadDatabase) m_session.loadDatabase();
}

void TVEDMainForm::HelpActionExecute()
{
    if (!core::applicationHelpJump(QString()))
        core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
}

// --- MDI windows --------------------------------------------------------------------

QList<QMdiSubWindow*> TVEDMainForm::MdiChildren() const
{
    // Topmost first, as the frame numbers its children.
    QList<QMdiSubWindow*> list = ui->MdiArea->subWindowList(QMdiArea::StackingOrder);
    std::reverse(list.begin(), list.end());
    return list;
}

QMdiSubWindow* TVEDMainForm::MenuFormWindow() const
{
    // The first made, should another window carry the same tag.
    for (QMdiSubWindow* sub : ui->MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (mainFormIsMenuForm(sub)) return sub;
    return nullptr;
}

QByteArray TVEDMainForm::MenuFormClassName() const
{
    QMdiSubWindow* menu = MenuFormWindow();
    return menu ? QByteArray(menu->widget()->metaObject()->className()) : QByteArrayLiteral("TListMenuForm");
}

void TVEDMainForm::ShowAtStart()
{
    // The size it has when not maximised: the whole available area, so nothing but a
    // window manager's answer makes it smaller.
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
    showMaximized();
}

void TVEDMainForm::PlaceMdiChild(QWidget* form, bool fullArea)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form);
    if (!sub && form) sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    if (!sub || sub->mdiArea() != ui->MdiArea || !sub->widget()) return;
    if (sub->isMinimized() || sub->isMaximized()) return; // keeps its minimised/maximised state
    const QRect r = ui->MdiArea->viewport()->rect();
    QMdiSubWindow* menu = MenuFormWindow();
    const int w = menu ? menu->width() : 0;
    if (mainFormIsMenuForm(sub)) sub->setGeometry(0, 0, w, r.height());
    else if (fullArea) sub->setGeometry(0, 0, r.width(), r.height());
    else sub->setGeometry(w, 0, r.width() - w, r.height());
}

void TVEDMainForm::ArrangeMdiChildren()
{
    const QRect r = ui->MdiArea->viewport()->rect();
    QMdiSubWindow* menu = MenuFormWindow();
    if (menu && !menu->isMinimized() && !menu->isMaximized()) menu->setGeometry(0, 0, menu->width(), r.height());
    const QByteArray menuClass = MenuFormClassName();
    for (QMdiSubWindow* sub : ui->MdiArea->subWindowList())
        if (sub->widget() && menuClass != sub->widget()->metaObject()->className())
            PlaceMdiChild(sub, false);
}

bool TVEDMainForm::MdiChildrenMayClose()
{
    for (QMdiSubWindow* sub : ui->MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        auto* query = dynamic_cast<core::CloseQuery*>(sub->widget());
        if (!query || mainFormIsMenuForm(sub)) continue;
        // The window asking is the one in front.
        if (sub->isMinimized()) sub->showNormal();
        ui->MdiArea->setActiveSubWindow(sub);
        if (!query->MayCloseWithOthers()) return false;
    }
    return true;
}

void TVEDMainForm::CloseAllWindowActionExecute()
{
    if (MdiChildrenMayClose()) CloseMdiChildren();
}

void TVEDMainForm::CloseMdiChildren()
{
    for (;;) {
        const QList<QMdiSubWindow*> children = MdiChildren();
        if (children.size() <= 1) break;
        // The menu form stays; without one, the last child stays. Another window that shares
        // the menu form's tag, not its place among the windows, goes like any list.
        delete (children.at(0) == MenuFormWindow() ? children.at(1) : children.at(0));
        if (MdiChildren().size() >= children.size()) break;
    }
    UpdateActions();
}

void TVEDMainForm::MinimizeAllWindowActionExecute()
{
    const QByteArray menuClass = MenuFormClassName();
    for (QMdiSubWindow* sub : ui->MdiArea->subWindowList())
        if (sub->widget() && menuClass != sub->widget()->metaObject()->className()) sub->showMinimized();
}

void TVEDMainForm::FillWindowList()
{
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> windows = ui->MdiArea->subWindowList(QMdiArea::CreationOrder);
    for (int i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* sub = windows.at(i);
        QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        title.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto* action = ui->MenuWindows->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        action->setCheckable(true);
        action->setChecked(sub == ui->MdiArea->activeSubWindow());
        connect(action, &QAction::triggered, this, [this, sub] {
            if (sub->isMinimized()) sub->showNormal();
            ui->MdiArea->setActiveSubWindow(sub);
        });
        m_windowListActions << action;
    }
}

// --- single instance ----------------------------------------------------------------

void TVEDMainForm::WMCommandArrived()
{
    GoToForeground();
    // The hand-over carries no command to carry out.
    (void)ReadStringFromMailslot();
}

void TVEDMainForm::GoToForeground()
{
    if (m_inTray) RestoreFromTray();
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible()) return; // still starting: the window appears when the start-up ends
    raise();
    activateWindow();
}

QByteArray TVEDMainForm::ReadStringFromMailslot()
{
    return m_channel ? m_channel->readMessage() : QByteArray();
}

// --- the notification area ----------------------------------------------------------

namespace {
std::function<bool()>& vedMainTrayProbe()
{
    static std::function<bool()> probe;
    return probe;
}
} // namespace

bool TVEDMainForm::TrayAvailable()
{
    if (const auto& probe = vedMainTrayProbe()) return probe();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TVEDMainForm::SetTrayProbe(std::function<bool()> probe) { vedMainTrayProbe() = std::move(probe); }

void TVEDMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || m_inTray) return;
    if (!TrayAvailable() || !m_session.minimizeToTray) return;
    bool wanted = false;
    try {
        wanted = m_session.minimizeToTray();
    } catch (const std::exception&) {
        // Without the setting the window minimises as usual.
    }
    // Hidden after the state change has run its course.
    if (wanted) QTimer::singleShot(0, this, [this] {
        if (isMinimized() && !m_inTray) HideToTray();
    });
}

void TVEDMainForm::HideToTray()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        QIcon icon = windowIcon();
        if (icon.isNull()) icon = QApplication::windowIcon();
        if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
        m_tray->setIcon(icon);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) RestoreFromTray();
        });
    }
    m_tray->setToolTip(windowTitle());
    m_tray->show();
    m_inTray = true;
    hide();
}

void TVEDMainForm::RestoreFromTray()
{
    m_inTray = false;
    if (m_tray) m_tray->hide();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// --- closing ------------------------------------------------------------------------

bool TVEDMainForm::FormCloseQuery()
{
    // The windows first, as the frame asks its children before itself.
    if (!MdiChildrenMayClose()) return false;
    if (m_shared.mailBusy && m_shared.mailBusy()) {
        const int answer = core::messageDlg(
            QStringLiteral("Програма виконує e-mail розсилку. \r\nЯкщо закрити програму розсилка буде "
                           "зупинена.\r\nЗакрити програму?"),
            core::MsgKind::Confirmation, core::mbYesNo);
        if (answer != core::mrYes) return false; // the mailing goes on; a later close asks again
        if (m_shared.stopMailThread) m_shared.stopMailThread();
    }
    return true;
}

void TVEDMainForm::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery()) {
        m_closed = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// --- computer report ----------------------------------------------------------------

QString TVEDMainForm::SystemReportFileName()
{
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    QString fileName = folder + QStringLiteral("system.htm");
    if (QFileInfo::exists(fileName) && !QFile::remove(fileName)) {
        QElapsedTimer ticks; // milliseconds since the system started
        ticks.start();
        fileName = folder + QStringLiteral("system") + QString::number(ticks.msecsSinceReference()) +
                   QStringLiteral(".htm");
    }
    return fileName;
}

void TVEDMainForm::SendSystemReport(const QString& reason)
{
    const core::MakerAddresses& maker = core::makerAddresses();
    if (maker.supportMail.isEmpty()) {
        core::messageDlg(maker.mailMissing, core::MsgKind::Error, core::mbOK);
        return;
    }
    QStringList list;
    core::TscSystemInfo info;
    info.Refresh();
    // The report escapes what it is given: the heading's line break is a plain one.
    info.WriteHtmlReport(list, QStringLiteral("Program: ") + kMainProgramVersion + QStringLiteral("\r\nReason: ") + reason);
    const QString fileName = SystemReportFileName();
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw VedError(QStringLiteral("Неможливо створити файл ") + fileName);
    file.write(list.join(QStringLiteral("\r\n")).append(QStringLiteral("\r\n")).toUtf8());
    file.close();
    list = QStringList{fileName};

    // The mail hand-over reports its own failures; without one the mail cannot be formed.
    if (m_shared.sendMail)
        m_shared.sendMail(kMainProgramVersion, QStringLiteral("Текст..."), maker.supportMail,
                          QStringLiteral("DIR_Uriv"), list, true);
    else
        core::messageDlg(QStringLiteral("Помилка при формуванні листа!"), core::MsgKind::Error, core::mbOK);
}

// --- exceptions ---------------------------------------------------------------------

TVEDMainForm::FailedForm TVEDMainForm::ControlPath(QObject* sender)
{
    auto* control = qobject_cast<QWidget*>(sender);
    if (!control) return {};
    if (mainFormIsForm(control)) return {control, control->objectName(), mainFormCaption(control)};
    QStringList chain;
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
        if (mainFormIsForm(p)) return {p, p->objectName(), mainFormCaption(p)};
        chain << p->objectName();
    }
    const QString path = chain.join(QStringLiteral("->"));
    return {nullptr, path, path};
}

TVEDMainForm::FailedForm TVEDMainForm::DropFailedForm(QObject* sender)
{
    FailedForm failed = ControlPath(sender);
    // A window that failed while being prepared goes away without asking. The main window
    // itself is hidden only while the program starts and is never dropped.
    if (failed.form && failed.form != this && !failed.form->isVisible()) {
        QWidget* container = failed.form;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(failed.form->parentWidget())) container = sub;
        container->deleteLater(); // deleted, not closed: no close query runs
    }
    return failed;
}

void TVEDMainForm::AppEventException(QObject* sender, const std::exception& error)
{
    if (const auto* lost = dynamic_cast<const db::DbError*>(&error); lost && lost->isOutcomeUnknown())
        core::SetLostWorkUncertain(true);
    // Once the database is declared lost what fails for want of it is not told again: the
    // user knows, and the program is ending.
    if (core::DatabaseLost() && dynamic_cast<const db::DbError*>(&error)) return;
    const FailedForm failed = DropFailedForm(sender);
    QString text = m_session.describeError ? m_session.describeError(error) : QString();
    if (text.isEmpty()) text = mainFormExceptionText(error);
    // A connection that broke is no error of the program to send its maker, and nothing
    // the user repeats can mend it (the program ends once it is found lost): only OK.
    const auto* dbError = dynamic_cast<const db::DbError*>(&error);
    const bool connectionLost = dbError && dbError->isConnectionLost();
    const core::MsgButtons buttons = connectionLost ? core::MsgButtons(core::mbOK) : core::mbRetry | core::mbIgnore;
    const int answer = core::messageDlg(QStringLiteral("Виникла помилка у ") + failed.caption + QStringLiteral(": ") +
                                            QStringLiteral("\r\n") + core::QuoteStr(text) + QStringLiteral("."),
                                        core::MsgKind::Error, buttons, 0, connectionLost ? core::mbOK : core::mbIgnore);
    // The offer to mail the error is made only where the installation names the maker's address.
    if (!connectionLost && answer == core::mrRetry && !core::makerAddresses().supportMail.isEmpty() &&
        core::messageDlg(QStringLiteral("Відправити текст помилки автору програми?"), core::MsgKind::Confirmation,
                         core::mbYesNo) == core::mrYes)
        SendSystemReport(failed.name + QStringLiteral(" ") + text + QStringLiteral("\r\n"));
    if (dbError && m_session.checkConnection) m_session.checkConnection();
}
