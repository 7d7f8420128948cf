// The main window: texts, action states, MDI layout, closing, the exception handler,
// the computer report, the single-instance wake-up and the progress and status display.
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/startup/AppFiles.h"
#include "core/startup/FormGate.h"
#include "core/startup/Progress.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/desktop/DesktopOpen.h"
#include "platform/instance/SingleInstance.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// Stands for the session's menu form: an MDI child with Tag -1.
class TMainFormTestMenu : public QWidget {
    Q_OBJECT
public:
    // The tag is not unique to this form: a later test gives -1 to a side window too and still
    // expects MenuFormWindow() to return this one.
    TMainFormTestMenu()
    {
        setObjectName(QStringLiteral("ListMenuForm"));
        setProperty(kFormTagProperty, -1);
        setWindowTitle(QStringLiteral("Меню"));
    }
};

// Gives a test a main window of its own and takes the place of the user at message dialogs. A
// message asked for by the code under test goes to the answerer set in SetUp, is recorded in
// shown, and gets the next entry of answers as its reply, so no dialog waits for a click.
struct MainFormFixture : ::testing::Test {
    // Held by pointer so that TearDown can choose the moment of destruction. Tests outside this
    // fixture assert that VEDMainForm is null, so no window may outlive its test.
    std::unique_ptr<TVEDMainForm> form;
    // The requests in the order they were asked: shown[0] is the first dialog since the last
    // clear(). Tests that run several cases clear it between them, as their sizes and indexes
    // count from there.
    QList<core::MessageRequest> shown;
    QList<int> answers; // answered in turn; when used up, the focused button

    // The form is built before the answerer is set, so a message raised by its constructor would
    // not be recorded in shown.
    void SetUp() override
    {
        form = std::make_unique<TVEDMainForm>();
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            shown << r;
            // Replies go out by order, not by matching the question. With {mrRetry, mrNo} the
            // first dialog gets Retry and the second No; a third would fall through to the line
            // below.
            if (!answers.isEmpty()) return answers.takeFirst();
            // The reply Enter would give: Retry and Ignore with Ignore as default comes back as
            // Ignore.
            return core::resultOf(core::focusedButton(r.buttons, r.defaultButton));
        });
    }
    void TearDown() override
    {
        // The answerer captures this fixture, so it is taken out before the fixture goes. It is
        // gone before the form's destructor runs as well.
        core::setMessageAnswerer({});
        form.reset();
        // The folder is global state, and the one a test pointed it at is a temporary directory
        // that ends with the test or the fixture. The next test must not start from that path.
        core::setProgramFolder(QString());
    }

    // Opens widget as an MDI child and returns its frame. The name goes on the inner widget, which
    // is where the error headings look for it. With show false the window stays hidden, as a list
    // whose construction failed would be.
    QMdiSubWindow* addForm(QWidget* widget, const QString& name, bool show = true)
    {
        widget->setObjectName(name);
        // Qt wraps the widget in a new QMdiSubWindow that owns it and belongs to the area.
        // Deleting the returned frame therefore deletes the widget and its children too, which
        // several tests use.
        QMdiSubWindow* sub = form->MdiArea()->addSubWindow(widget);
        if (show) sub->show();
        return sub;
    }
    QMdiSubWindow* addMenuForm()
    {
        QMdiSubWindow* sub = form->MdiArea()->addSubWindow(new TMainFormTestMenu);
        // The width of 250 is what PlaceMdiChildGeometry reckons with: list windows begin at x =
        // 250 there. The height is free, since placing the menu replaces it.
        sub->resize(250, 300);
        sub->show();
        return sub;
    }
    // Counts frames, the menu form's included, so 1 after closing the lists means that the menu
    // alone is left.
    int childCount() const { return int(form->MdiArea()->subWindowList().size()); }
    QAction* action(const char* name) const { return form->Action(name); }

    // A program folder of the test's own whose "contacts.ini" holds text (none when null).
    std::unique_ptr<testsupport::TempDir> programDir;
    // Points the program at a new folder and brings the actions in line with it. Passing nullptr
    // gives a folder without the file, which differs from a file with empty values; both are
    // tested.
    void useContacts(const char* text)
    {
        // A new directory for each call: reusing the old one would leave the previous case's file
        // lying there for a case that wants none.
        programDir = std::make_unique<testsupport::TempDir>();
        if (text) {
            // The file object ends with this block, which closes and flushes it before
            // UpdateActions() below has the program look at the folder.
            QFile file(programDir->filePath(QStringLiteral("contacts.ini")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Opened without the Text flag, so the bytes reach the disk as given and a "\r\n" in a
            // test's text is really read as such.
            file.write(text);
        }
        core::setProgramFolder(programDir->path());
        // Must come last: setting the folder does not by itself refresh the enabled states and
        // tips that the tests read next.
        form->UpdateActions();
    }
};

namespace {

// Flattens a menu into its captions, with "-" for a separator, so a whole menu is compared in one
// check that covers order as well. Accelerator marks such as "&" stay in the text.
QStringList menuItems(QMenu* menu)
{
    QStringList items;
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return items;
}

} // namespace

TEST_F(MainFormFixture, CaptionMenusAndStatusBar)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ведарій Zuv"));
    EXPECT_EQ(form->minimumSize(), QSize(900, 500));
    // SetUp does nothing but construct the form, so the global pointer has to be set by the
    // constructor itself.
    EXPECT_EQ(VEDMainForm, form.get());

    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), QStringLiteral("Пр&ограма"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Вікна"));
    EXPECT_EQ(top[2]->text(), QStringLiteral("Довід&ка"));
    EXPECT_EQ(menuItems(top[0]->menu()),
              (QStringList{"Змінити базу", "Менеджер баз", "-", "Вихід"}));
    EXPECT_EQ(menuItems(top[1]->menu()), (QStringList{"Закрити всі", "Згорнути всі", "-"}));
    EXPECT_EQ(top[1]->menu(), form->WindowMenu());
    EXPECT_EQ(menuItems(top[2]->menu()),
              (QStringList{"Про програму ...", "Довідка", "Порада дня", "Повідомлення автору", "-",
                           "Питання по програмі (форум)"}));
    // The area's popup menu has the same two commands as the window menu but not its closing
    // separator.
    EXPECT_EQ(menuItems(form->MdiPopupMenu()), (QStringList{"Закрити всі", "Згорнути всі"}));

    QStatusBar* bar = form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    // Looking the bar up by name proves both its object name and that it hangs under the form; the
    // accessor must give the very same object.
    ASSERT_EQ(bar, form->StatusBar1());
    QProgressBar* progress = form->findChild<QProgressBar*>(QStringLiteral("ProgressBarMain"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), bar);
    // isVisible() would be false here whatever the bar's state, as the window itself is not shown.
    // isHidden() speaks of the bar's own state.
    EXPECT_TRUE(progress->isHidden());
    // Panel 0 has its width without the window being shown. ProgressHelpers builds on it: the bar
    // there begins at x = 252, just right of this panel.
    EXPECT_EQ(form->StatusPanel(0)->width(), 250);
    EXPECT_EQ(form->StatusPanel(0)->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(form->StatusPanel(1)->minimumWidth(), 50);

    // The help file is the program folder's.
    EXPECT_EQ(core::applicationHelpFile(), core::programFolder() + QStringLiteral("dir_uriv5.chm"));
}

TEST_F(MainFormFixture, ActionsCaptionsHintsImages)
{
    // One action as it must stand: hint is compared with the status tip, and image with the index
    // kept in a property, an index into the list given to SetImageList(). An image of -1 stands
    // for no icon.
    struct Row {
        const char* name;
        const char* caption;
        const char* hint;
        int image;
    };
    const Row rows[] = {
        {"ExitAction", "Вихід", "Закрити програму", -1},
        {"DBSelectAction", "Змінити базу", "Відкрити іншу базу даних", -1},
        {"ManagerBaseAction", "Менеджер баз", "Відкрити менеджер баз для управління базами", -1},
        {"CloseAllWindowAction", "Закрити всі", "", 28},
        {"MinimizeAllWindowAction", "Згорнути всі", "", 23},
        {"AboutAction", "Про програму ...", "Інформація про програму", -1},
        {"HelpAction", "Довідка", "Довідка по роботі з програмою", 11},
        {"TipHelpAction", "Порада дня", "Показати пораду дня", 12},
        {"SysInfoAction", "Повідомлення автору",
         "Відправити листа автору програми з додаванням технічної інформації", 5},
        {"HelpProgramAction", "Питання по програмі (форум)", "", -1},
        {"EmptyAction", "-", "Недоступно", -1},
    };
    // With the help file there, help keeps its own tips.
    testsupport::TempDir helpDir;
    const QString helpFile = helpDir.filePath(QStringLiteral("dir_uriv5.chm"));
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement. That the file exists is enough for help to be enabled; its content plays no
    // part.
    QFile(helpFile).open(QIODevice::WriteOnly);
    // The help path is global, so the one the form was built with is kept and put back further
    // down. The second half of the test needs no file to lie at that path.
    const QString shippedHelp = core::applicationHelpFile();
    core::setApplicationHelpFile(helpFile);
    form->UpdateActions();
    EXPECT_TRUE(action("HelpAction")->isEnabled());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QAction* a = action(row.name);
        ASSERT_TRUE(a);
        // The table holds narrow UTF-8 literals, so they have to be read with fromUtf8(); the
        // plain Latin-1 conversion would garble the Cyrillic.
        EXPECT_EQ(a->text(), QString::fromUtf8(row.caption));
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(row.hint));
        // A missing property reads as 0, not -1, so an action that was given no image index at all
        // fails its row too.
        EXPECT_EQ(a->property(kImageIndexProperty).toInt(), row.image);
    }
    EXPECT_EQ(action("HelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
    // Without it, help is disabled and says why.
    core::setApplicationHelpFile(shippedHelp);
    form->UpdateActions();
    EXPECT_FALSE(action("HelpAction")->isEnabled());
    EXPECT_EQ(action("HelpAction")->statusTip(),
              QStringLiteral("Довідка недоступна: файл довідки «dir_uriv5.chm» не встановлено."));
    // Help changes its status tip together with its tool tip. The mail action does otherwise: its
    // tool tip gives the reason while the status tip keeps saying what the action does.
    EXPECT_EQ(action("HelpAction")->toolTip(), action("HelpAction")->statusTip());
    EXPECT_FALSE(action("EmptyAction")->isEnabled());
    EXPECT_TRUE(action("ExitAction")->isEnabled());
    EXPECT_TRUE(action("DBSelectAction")->isEnabled());

    // Icons come from the shared list by image index.
    QList<QIcon> icons;
    // Thirty icons reach past 28, the highest index in the table, and each has a red of its own:
    // index 5 gives 40, index 28 gives 224, the last 232, still within 255. A wrong index
    // therefore shows as a wrong colour.
    for (int i = 0; i < 30; ++i) {
        QPixmap pm(16, 16);
        pm.fill(QColor(i * 8, 0, 0));
        icons << QIcon(pm);
    }
    // The icons arrive after the actions were made and updated, so this call has to hand them to
    // actions that already exist.
    form->SetImageList(icons);
    // Icons have no comparison of their own, so both are rendered at 16 pixels and their images
    // compared.
    EXPECT_EQ(action("CloseAllWindowAction")->icon().pixmap(16).toImage(), icons[28].pixmap(16).toImage());
    EXPECT_EQ(action("SysInfoAction")->icon().pixmap(16).toImage(), icons[5].pixmap(16).toImage());
    // An index of -1 must leave the action without an icon, not reach outside the list.
    EXPECT_TRUE(action("ExitAction")->icon().isNull());
}

TEST_F(MainFormFixture, HintsGoToPanelOne)
{
    QAction* exit = action("ExitAction");
    // Sends the status tip event that hovering over a menu item would send, without any pointer.
    exit->showStatusText(form.get());
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Закрити програму"));
    // Qt's own handling would show the tip as a temporary message, which covers the panels. The
    // form must take the event over and write into panel 1.
    EXPECT_TRUE(form->StatusBar1()->currentMessage().isEmpty());
}

// As the pointer goes: the hint of a control stays while the pointer is on it and goes when
// the pointer comes onto a control without one, also when the control with the hint went
// away from under the pointer (a list window closed by its own button).
TEST_F(MainFormFixture, AHintGoesWhenThePointerComesOntoAControlWithoutOne)
{
    form->show();
    QApplication::processEvents();
    // The button is a child of child, and child goes into the MDI frame, so deleting the frame
    // further down takes the button with it.
    auto* child = new QWidget;
    auto* button = new QToolButton(child);
    button->setStatusTip(QStringLiteral("Закрити вікно"));
    QMdiSubWindow* window = form->MdiArea()->addSubWindow(child);
    window->show();
    QApplication::processEvents();
    // Plays the pointer coming onto a widget. Qt answers an enter event on a widget with a status
    // tip by sending the tip up through its parents, where the form picks it up. sendEvent() works
    // at once, so the panel can be read on the next line.
    const auto enter = [](QWidget* widget) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(widget, &event);
    };
    enter(button);
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Закрити вікно"));
    delete window;  // no leave reaches the button
    QApplication::processEvents();
    enter(form->MdiArea()->viewport());
    EXPECT_EQ(form->StatusPanel(1)->text(), QString());
    // A status text of the program is no hint: the pointer's way leaves it.
    core::ShowStartupStatus(QStringLiteral("Підключення"));
    // Hints and program texts share panel 1, so the form has to know which of the two stands
    // there. Clearing the panel on every enter would wipe this one out.
    enter(form->MdiArea()->viewport());
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Підключення"));
}

TEST_F(MainFormFixture, WindowActionsNeedMoreThanOneChild)
{
    // The actions need more than one window: none open is disabled, the menu form alone is still
    // disabled, the menu form with three lists is enabled, and after closing the lists it is
    // disabled again.
    form->UpdateActions();
    EXPECT_FALSE(action("CloseAllWindowAction")->isEnabled());
    EXPECT_FALSE(action("MinimizeAllWindowAction")->isEnabled());

    addMenuForm();
    form->UpdateActions();
    EXPECT_FALSE(action("CloseAllWindowAction")->isEnabled()) << "only the menu form is open";

    // A QPointer turns null when its widget is destroyed, which lets the test tell a freed list
    // from one that was merely closed.
    QList<QPointer<QWidget>> lists;
    for (int i = 0; i < 3; ++i) {
        auto* list = new QWidget;
        lists << list;
        addForm(list, QStringLiteral("List%1").arg(i));
    }
    QApplication::processEvents(); // the states follow the windows by themselves
    EXPECT_TRUE(action("CloseAllWindowAction")->isEnabled());
    EXPECT_TRUE(action("MinimizeAllWindowAction")->isEnabled());

    // trigger() does nothing on a disabled action, so the state checked above is a precondition.
    // The results are read without running the event loop: the lists must be gone when the call
    // returns, not just marked for deletion.
    action("CloseAllWindowAction")->trigger();
    ASSERT_EQ(childCount(), 1);
    EXPECT_EQ(form->MdiArea()->subWindowList().first(), form->MenuFormWindow());
    for (const auto& list : lists) EXPECT_TRUE(list.isNull()) << "list windows are freed";
    EXPECT_FALSE(action("CloseAllWindowAction")->isEnabled());
}

TEST_F(MainFormFixture, CloseAllWithoutMenuFormLeavesOneWindow)
{
    for (int i = 0; i < 3; ++i) addForm(new QWidget, QStringLiteral("List%1").arg(i));
    // With no menu form to spare, three lists still come down to one. Which of them stays is not
    // laid down here. The method is called directly, so the action's enabled state plays no part.
    form->CloseAllWindowActionExecute();
    EXPECT_EQ(childCount(), 1);
}

TEST_F(MainFormFixture, CloseAllKeepsTheMenuFormUnderASideMenuOnTop)
{
    form->show();
    QMdiSubWindow* menu = addMenuForm();
    QPointer<QWidget> list = new QWidget;
    addForm(list, QStringLiteral("ListSchetForm"));
    // A side menu of related documents carries the menu form's tag and stands on top.
    auto* side = new QWidget;
    // Same tag as the menu form, so a search that took any window tagged -1, or the topmost one,
    // would keep the wrong window.
    side->setProperty(kFormTagProperty, -1);
    QPointer<QMdiSubWindow> sideFrame = addForm(side, QStringLiteral("ListSchetMenuForm"));
    form->MdiArea()->setActiveSubWindow(sideFrame);
    // Confirms the awkward arrangement before testing it. In stacking order the last entry is the
    // topmost window.
    ASSERT_EQ(form->MdiArea()->subWindowList(QMdiArea::StackingOrder).last(), sideFrame.data());
    EXPECT_EQ(form->MenuFormWindow(), menu);
    form->CloseAllWindowActionExecute();
    ASSERT_EQ(childCount(), 1);
    EXPECT_EQ(form->MdiArea()->subWindowList().first(), menu);
    // The side menu goes with the lists in spite of its tag.
    EXPECT_TRUE(sideFrame.isNull());
    EXPECT_TRUE(list.isNull());
}

TEST_F(MainFormFixture, MinimizeAllKeepsMenuForm)
{
    form->show();
    QMdiSubWindow* menu = addMenuForm();
    QMdiSubWindow* a = addForm(new QWidget, QStringLiteral("ListA"));
    QMdiSubWindow* b = addForm(new QWidget, QStringLiteral("ListB"));
    // The lists are minimised while the menu form stays as it is, the same exception that closing
    // all windows makes.
    form->MinimizeAllWindowActionExecute();
    EXPECT_FALSE(menu->isMinimized());
    EXPECT_TRUE(a->isMinimized());
    EXPECT_TRUE(b->isMinimized());
}

TEST_F(MainFormFixture, TipActionFollowsTipsFile)
{
    testsupport::TempDir dir;
    // The directory is still empty, so the action is tested first without its file.
    core::setProgramFolder(dir.path());
    form->UpdateActions();
    EXPECT_FALSE(action("TipHelpAction")->isEnabled());
    // Disabled, it says why, and the help menu shows its items' tool tips.
    EXPECT_EQ(action("TipHelpAction")->toolTip(),
              QStringLiteral("Порад немає: у каталозі програми не знайдено файл «tips.txt»."));
    auto* helpMenu = form->findChild<QMenu*>(QStringLiteral("MenuHelp"));
    ASSERT_NE(helpMenu, nullptr);
    // Qt menus do not show tool tips unless told to. Without this setting the reason on the
    // disabled item would be out of the user's sight.
    EXPECT_TRUE(helpMenu->toolTipsVisible());
    QFile tips(dir.filePath(QStringLiteral("tips.txt")));
    ASSERT_TRUE(tips.open(QIODevice::WriteOnly));
    tips.write("Порада\n");
    // Closed first, so the text is on disk when UpdateActions() looks for the file.
    tips.close();
    form->UpdateActions();
    EXPECT_TRUE(action("TipHelpAction")->isEnabled());
    // The reason must give way to the ordinary hint once the file is there, not stay from the
    // disabled state.
    EXPECT_EQ(action("TipHelpAction")->toolTip(), QStringLiteral("Показати пораду дня"));
}

// The maker's forum page and mail address are the installation's, in "contacts.ini" beside
// the program: without them (or with what is no address) their actions are disabled and say
// why; with them, the actions go there.
TEST_F(MainFormFixture, TheMakersActionsFollowTheInstallationsAddresses)
{
    // One content of "contacts.ini" and what both actions make of it. An empty forum or mail means
    // disabled. An enabled forum action has the address itself as its tool tip, an enabled mail
    // action the ordinary hint.
    struct Case {
        const char* file; // nullptr: no file
        const char* forum; // the address the forum action opens, or empty: disabled with this tip
        const char* forumTip;
        const char* mail;
        const char* mailTip;
    };
    const char* noForum = "Адресу форуму не задано: її задає рядок «Forum=» файлу «contacts.ini» у каталозі програми.";
    const char* noMail = "Адресу автора програми не задано: її задає рядок «Mail=» файлу «contacts.ini» у каталозі "
                         "програми.";
    const Case cases[] = {
        {nullptr, "", noForum, "", noMail},
        {"[Maker]\nForum=\nMail=\n", "", noForum, "", noMail},
        {"; кожна інсталяція задає свої\n[Maker]\nForum = https://forum.example.org/vedarii \r\n"
         "Mail=support@example.org\r\n",
         "https://forum.example.org/vedarii", "https://forum.example.org/vedarii", "support@example.org",
         "Відправити листа автору програми з додаванням технічної інформації"},
        {"Forum=http://example.org/f\nMail=a.b@example.org\n", "http://example.org/f", "http://example.org/f",
         "a.b@example.org", "Відправити листа автору програми з додаванням технічної інформації"},
        {"[Other]\nForum=https://forum.example.org/\nMail=support@example.org\n", "", noForum, "", noMail},
        {"[Maker]\nForum=forum.example.org\nMail=support at example.org\n", "",
         "Адреса форуму «forum.example.org» у файлі «contacts.ini» не є адресою веб-сторінки (http:// або https://).",
         "", "Адреса автора програми «support at example.org» у файлі «contacts.ini» не є адресою електронної пошти."},
        {"[Maker]\nForum=ftp://example.org/\nMail=a@example.org;b@example.org\n", "",
         "Адреса форуму «ftp://example.org/» у файлі «contacts.ini» не є адресою веб-сторінки (http:// або https://).",
         "", "Адреса автора програми «a@example.org;b@example.org» у файлі «contacts.ini» не є адресою електронної пошти."},
    };
    testsupport::TempDir tmp;
    // The mail action writes its report into the program's temporary folder, which follows TMPDIR.
    // The variable belongs to the whole process, so the old value is kept and put back at the end.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    QStringList opened;
    // Stands in for the browser: it records the address and reports success, so no error message
    // follows.
    desktop::SetWebPageOpener([&](const QString& address, QString*) {
        opened << address;
        return true;
    });
    QStringList mailedTo;
    // Stands in for the mail program. Only the address matters here; returning true counts as
    // handed over, whereas SystemReportWithoutMailHandOver shows the message that comes without a
    // hook.
    form->SharedModule().sendMail = [&](const QString&, const QString&, const QString& address, const QString&,
                                        const QStringList&, bool) {
        mailedTo << address;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no file");
        useContacts(c.file);
        opened.clear();
        mailedTo.clear();
        QAction* forum = action("HelpProgramAction");
        QAction* mail = action("SysInfoAction");
        // The first character tells whether the expected address is empty, and with it whether the
        // action should be enabled.
        EXPECT_EQ(forum->isEnabled(), *c.forum != 0);
        EXPECT_EQ(forum->toolTip(), QString::fromUtf8(c.forumTip));
        EXPECT_EQ(mail->isEnabled(), *c.mail != 0);
        EXPECT_EQ(mail->toolTip(), QString::fromUtf8(c.mailTip));
        // What the hint in the status bar says stays what the action does.
        EXPECT_EQ(mail->statusTip(), QStringLiteral("Відправити листа автору програми з додаванням технічної інформації"));
        // Both are triggered in each case, disabled or not. A disabled action ignores trigger(),
        // so its list stays empty, which is what the next checks expect of it.
        forum->trigger();
        mail->trigger();
        EXPECT_EQ(opened, *c.forum ? QStringList{QString::fromUtf8(c.forum)} : QStringList());
        EXPECT_EQ(mailedTo, *c.mail ? QStringList{QString::fromUtf8(c.mail)} : QStringList());
        // Neither action may ask or complain, even with a malformed address: the tip is the place
        // for that. value(0) gives an empty request when there is none, so the failure text can be
        // built either way.
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
    }
    // The opener holds references to local variables of this test, so it must not outlive them.
    desktop::SetWebPageOpener({});
    qputenv("TMPDIR", oldTmp);
}

// The forum page that does not open is told, with the reason the desktop gives.
TEST_F(MainFormFixture, ForumPageThatDoesNotOpenIsTold)
{
    useContacts("[Maker]\nForum=https://forum.example.org/vedarii\n");
    QString opened;
    // Plays a desktop that fails: the reason goes out through the pointer and false says the page
    // did not open.
    desktop::SetWebPageOpener([&](const QString& address, QString* reason) {
        opened = address;
        *reason = QStringLiteral("На цьому комп’ютері не вказана програма для перегляду веб-сторінок.");
        return false;
    });
    action("HelpProgramAction")->trigger();
    // Taken out before the checks, because a failing ASSERT leaves the test at once and would keep
    // a function with dangling references in place.
    desktop::SetWebPageOpener({});
    EXPECT_EQ(opened, QStringLiteral("https://forum.example.org/vedarii"));
    ASSERT_EQ(shown.size(), 1);
    // The message is put together from the fixed text, the address and, on a new line, the
    // desktop's reason unchanged.
    EXPECT_EQ(shown[0].text, QStringLiteral("Не вдалося відкрити сторінку форуму ") + opened +
                                 QStringLiteral("\r\nНа цьому комп’ютері не вказана програма для перегляду веб-сторінок."));
    EXPECT_EQ(shown[0].kind, core::MsgKind::Error);
}

TEST_F(MainFormFixture, ManagerActionAsksTheSession)
{
    // The hook is not set here. An absent hook must count as "not available", not be called.
    form->UpdateActions();
    EXPECT_FALSE(action("ManagerBaseAction")->isEnabled()) << "no session: nothing to manage";
    form->Session().databaseManagerAvailable = [] { return true; };
    form->UpdateActions();
    EXPECT_TRUE(action("ManagerBaseAction")->isEnabled());
}

// The active list's own menu stands in the menu bar before "Вікна"; an item disabled until
// a part of the program is there says why in its tool tip, so the menu shows tool tips.
TEST_F(MainFormFixture, TheActiveListsMenuStandsInTheMenuBarAndShowsItsToolTips)
{
    form->resize(1000, 700);
    form->show();
    auto* list = new QWidget;
    auto* menu = new QMenu(QStringLiteral("Видаткові"), list);
    QAction* waiting = menu->addAction(QStringLiteral("Заповнити Номер по FIFO"));
    waiting->setEnabled(false);
    waiting->setToolTip(QStringLiteral("Звіту руху товарів ще немає."));
    QMenu* basis = menu->addMenu(QStringLiteral("Документ на основі"));
    // The list hands its menu over through a dynamic property, so the main window needs no
    // knowledge of the list's class. The variant is made as QObject*, not QMenu*, and a reader
    // must ask for that type.
    list->setProperty("mergedMenu", QVariant::fromValue<QObject*>(menu));
    QMdiSubWindow* sub = addForm(list, QStringLiteral("ListRashodForm"));
    // Merging goes with activation: the menu bar takes the menu of the list that becomes active.
    form->MdiArea()->setActiveSubWindow(sub);
    QApplication::processEvents();
    const QList<QAction*> top = form->menuBar()->actions();
    // The window's own three menus and the merged one. It goes in at index 1, which moves "Вікна"
    // from 1 to 2.
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[1], menu->menuAction());
    EXPECT_EQ(top[2]->text(), QStringLiteral("Вікна"));
    EXPECT_TRUE(menu->toolTipsVisible());
    // The tool tip setting belongs to a single menu and is not passed on to submenus, so it has to
    // be made for those separately.
    EXPECT_TRUE(basis->toolTipsVisible());
}

TEST_F(MainFormFixture, ChangeDatabaseStepsAndStoredChoiceRestored)
{
    // The hooks write their names here, so one comparison checks which steps ran and in what
    // order.
    QStringList calls;
    SessionHooks& s = form->Session();
    // Returns the choice that was stored before, here false, and restoreProfileChoice must get the
    // same value back. That is the 0 in "restore 0" below.
    s.forceProfileChoice = [&] { calls << "force"; return false; };
    s.restoreProfileChoice = [&](bool v) { calls << QStringLiteral("restore %1").arg(v); };
    s.saveLastValues = [&] { calls << "save"; };
    s.closeDatabase = [&] { calls << "close"; };
    s.selectDatabaseProfile = [&] { calls << "select"; };
    s.loadDatabase = [&] { calls << "load"; };
    s.runDatabaseManager = [&] { calls << "manager"; };
    action("DBSelectAction")->trigger();
    // The order carries the meaning: values are saved while the old database is still open, it is
    // closed before another is chosen, and the stored choice goes back only after the load.
    EXPECT_EQ(calls, (QStringList{"force", "save", "close", "select", "load", "restore 0"}));

    // The steps' status goes with them; a text written after them stays.
    QString duringLoad;
    s.loadDatabase = [&] {
        core::ShowStartupStatus(QStringLiteral("Відкриття локальних настроєк"));
        // Read from inside the step, since the status is already cleared when trigger() returns.
        duringLoad = form->StatusPanel(1)->text();
    };
    action("DBSelectAction")->trigger();
    EXPECT_EQ(duringLoad, QStringLiteral("Відкриття локальних настроєк"));
    EXPECT_TRUE(form->StatusPanel(1)->text().isEmpty()) << form->StatusPanel(1)->text().toStdString();
    // This text does not come from a step, and the load below writes no status. Changing the
    // database must then leave the panel alone.
    form->StatusPanel(1)->setText(QStringLiteral("Закрити програму"));
    s.loadDatabase = [&] { calls << "load"; };
    action("DBSelectAction")->trigger();
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Закрити програму"));
    form->StatusPanel(1)->clear();
    calls.clear();

    // A failing step still puts the stored choice back; the failure is shown as any
    // failed event is, and does not run on through Qt's frames.
    calls.clear();
    s.loadDatabase = [&] { calls << "load"; throw VedError(QStringLiteral("немає")); };
    // The action's handler has to catch the error itself and pass it to the message dialog; an
    // exception must not travel out through trigger().
    EXPECT_NO_THROW(action("DBSelectAction")->trigger());
    EXPECT_EQ(calls.last(), QStringLiteral("restore 0"));
    ASSERT_EQ(shown.size(), 1);
    // The failure came from an action and not from a child window, so the heading names the main
    // window by its caption.
    EXPECT_EQ(shown[0].text, QStringLiteral("Виникла помилка у Ведарій Zuv: \r\n'немає'."));
    shown.clear();

    calls.clear();
    s.loadDatabase = [&] { calls << "load"; };
    // Without this the manager action is disabled and trigger() would do nothing.
    s.databaseManagerAvailable = [] { return true; };
    form->UpdateActions();
    action("ManagerBaseAction")->trigger();
    // The manager's way has no profile choice in it, so nothing is forced, selected or restored.
    // The database is closed while the manager runs and loaded again afterwards.
    EXPECT_EQ(calls, (QStringList{"save", "close", "manager", "load"}));
}

// At the start the window is maximised; its size without a maximise (a bare X server has
// no window manager to answer the request) is the screen's available area, not the size
// of its form.
TEST_F(MainFormFixture, TheWindowCoversTheScreenAtTheStart)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    form->ShowAtStart();
    QApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    // (A screen narrower than the window's least width leaves it that wide.)
    EXPECT_TRUE(form->normalGeometry().contains(screen->availableGeometry()))
        << form->normalGeometry().x() << "," << form->normalGeometry().y() << " " << form->normalGeometry().width()
        << "x" << form->normalGeometry().height();
    // contains() above would also accept a window that begins further up or left; this pins the
    // corner.
    EXPECT_EQ(form->normalGeometry().topLeft(), screen->availableGeometry().topLeft());
}

// A child window's own close key is Ctrl+F4 whatever the desktop's close keys are (an X11
// desktop gives Ctrl+W alone, which the lists take for themselves).
TEST_F(MainFormFixture, AChildWindowClosesByCtrlF4OnEveryDesktop)
{
    // Two desktops are played in turn: one whose close key is Ctrl+W alone, and one that has
    // Ctrl+F4 as well. Both must end with the same single key.
    for (const QList<QKeySequence>& desktopKeys :
         {QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W)},
          QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_W)}}) {
        QMdiSubWindow* sub = form->MdiArea()->addSubWindow(new QWidget);
        // The entry of the system menu that closes the window is found by the standard close key,
        // not by its text, which depends on the language.
        QAction* close = nullptr;
        for (QAction* a : sub->systemMenu()->actions())
            if (!a->shortcuts().isEmpty() && a->shortcuts().contains(QKeySequence(QKeySequence::Close))) close = a;
        ASSERT_NE(close, nullptr);
        // Puts the keys there as the desktop would have given them, before the window is first
        // activated.
        close->setShortcuts(desktopKeys);
        sub->show();
        // Activating a window that is active already changes nothing, so the area is first left
        // without one. The activation on the next line is then a real change that the main window
        // can react to.
        form->MdiArea()->setActiveSubWindow(nullptr);
        form->MdiArea()->setActiveSubWindow(sub);
        QApplication::processEvents();
        // The whole list is compared: it is not enough that Ctrl+F4 is added, Ctrl+W has to be
        // gone.
        EXPECT_EQ(close->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F4)});
        // The other entries of the system menu must hold no keys either.
        for (QAction* a : sub->systemMenu()->actions()) {
            if (a != close) {
                EXPECT_TRUE(a->shortcuts().isEmpty()) << a->text().toStdString();
            }
        }
        // Leaves the area empty for the second round.
        delete sub;
    }
}

TEST_F(MainFormFixture, PlaceMdiChildGeometry)
{
    form->resize(1000, 700);
    form->show();
    QApplication::processEvents();
    const QRect r = form->MdiArea()->viewport()->rect();
    QMdiSubWindow* menu = addMenuForm();
    QMdiSubWindow* list = addForm(new QWidget, QStringLiteral("ListA"));
    // A geometry that neither placement would give, so each result below must come from the call.
    list->setGeometry(300, 40, 200, 100);

    form->PlaceMdiChild(list->widget(), false);
    // Beside the menu: the left edge is the menu's width, 250, and the rest of the viewport is the
    // list's.
    EXPECT_EQ(list->geometry(), QRect(250, 0, r.width() - 250, r.height()));
    form->PlaceMdiChild(list->widget(), true);
    // With true the list takes the whole viewport, the strip of the menu included.
    EXPECT_EQ(list->geometry(), QRect(0, 0, r.width(), r.height()));
    menu->setGeometry(10, 10, 250, 50);
    form->PlaceMdiChild(menu->widget(), false);
    // The menu form keeps its width of 250 and is moved to the corner and stretched from 50 to
    // full height.
    EXPECT_EQ(menu->geometry(), QRect(0, 0, 250, r.height()));

    // Not an MDI child: left alone.
    QWidget loose;
    loose.setGeometry(5, 6, 70, 80);
    form->PlaceMdiChild(&loose, false);
    EXPECT_EQ(loose.geometry(), QRect(5, 6, 70, 80));

    // A resize re-places every list window right of the menu, full height.
    list->setGeometry(400, 100, 120, 90);
    form->resize(1200, 800);
    QApplication::processEvents();
    const QRect r2 = form->MdiArea()->viewport()->rect();
    // If the viewport had not changed, the checks below could hold without any re-placing, so the
    // test stops here in that case.
    ASSERT_NE(r2, r);
    // The list had been moved away by hand before the resize, and it still goes back beside the
    // menu.
    EXPECT_EQ(list->geometry(), QRect(250, 0, r2.width() - 250, r2.height()));
    EXPECT_EQ(menu->geometry(), QRect(0, 0, 250, r2.height()));
}

TEST_F(MainFormFixture, ExceptionDialogIgnoreOffersNothing)
{
    QWidget* list = new QWidget;
    auto* button = new QPushButton(list);
    addForm(list, QStringLiteral("ListSchetForm"));
    int mails = 0;
    // Takes any arguments, because only the number of calls counts here.
    form->SharedModule().sendMail = [&](auto&&...) { ++mails; return true; };

    // No answers are queued, so the dialog gets the reply of its focused button.
    form->AppEventException(button, VedError(QStringLiteral("Поле 'A' порожнє")));
    ASSERT_EQ(shown.size(), 1);
    const core::MessageRequest& r = shown.first();
    // The error's text is put in single quotes and the quotes inside it are doubled: 'A' becomes
    // ''A''.
    EXPECT_EQ(r.text, QStringLiteral("Виникла помилка у ListSchetForm: \r\n'Поле ''A'' порожнє'."));
    EXPECT_EQ(r.kind, core::MsgKind::Error);
    EXPECT_EQ(r.buttons, core::mbRetry | core::mbIgnore);
    EXPECT_EQ(r.defaultButton, core::mbIgnore);
    EXPECT_EQ(r.helpCtx, 0);
    EXPECT_EQ(core::focusedButton(r.buttons, r.defaultButton), core::mbIgnore) << "Enter answers Ignore";
    EXPECT_EQ(mails, 0);
}

TEST_F(MainFormFixture, ExceptionDialogRetryOffersReport)
{
    // A maker's address is a precondition for the offer: without one Retry leads nowhere, as the
    // test after this one shows.
    useContacts("[Maker]\nMail=support@example.org\n");
    testsupport::TempDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    auto* list = new QWidget;
    auto* button = new QPushButton(list);
    addForm(list, QStringLiteral("ListActForm"));
    QStringList attachments;
    QString subject;
    int mails = 0;
    form->SharedModule().sendMail = [&](const QString& subj, const QString&, const QString& address, const QString& name,
                                        const QStringList& files, bool showDialog) {
        ++mails;
        subject = subj;
        EXPECT_EQ(address, QStringLiteral("support@example.org"));
        attachments = files;
        EXPECT_EQ(name, QStringLiteral("DIR_Uriv"));
        EXPECT_TRUE(showDialog);
        return true;
    };

    // Retry, then No: the offer is made, nothing is sent.
    answers = {core::mrRetry, core::mrNo};
    // A plain std::runtime_error goes the same way as the program's own error types.
    form->AppEventException(button, std::runtime_error("boom"));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("Відправити текст помилки автору програми?"));
    EXPECT_EQ(shown[1].kind, core::MsgKind::Confirmation);
    EXPECT_EQ(shown[1].buttons, core::mbYesNo);
    EXPECT_EQ(mails, 0);

    // Retry, then Yes: the report goes out with the form's name and the text.
    shown.clear();
    // The first pair of answers is used up, so a new one is queued for the second run.
    answers = {core::mrRetry, core::mrYes};
    form->AppEventException(button, std::runtime_error("boom"));
    ASSERT_EQ(mails, 1);
    EXPECT_EQ(subject, QStringLiteral("Ведарій Dizi 5.17 - 015"));
    ASSERT_EQ(attachments.size(), 1);
    // The attachment is read after the call has returned, so the report file has to stay on disk
    // once it is handed over.
    QFile report(attachments.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(report.readAll());
    // The report escapes its text: the line breaks are the page's own.
    EXPECT_TRUE(page.contains(QStringLiteral("Program: Ведарій Dizi 5.17 - 015<br/>\r\nReason: ListActForm boom<br/>\r\n")))
        << page.toStdString();
    // The computer's facts come with it.
    EXPECT_TRUE(page.contains(QStringLiteral("<h2>- Computer -</h2>"))) << page.toStdString();
    // The report lies under the directory TMPDIR points at, so nothing is left in the real
    // temporary folder.
    EXPECT_TRUE(attachments.first().startsWith(tmp.path()));
    qputenv("TMPDIR", oldTmp);
}

// Where the installation names no address of the maker, Retry offers no mail: there is
// nobody to send it to.
TEST_F(MainFormFixture, ExceptionDialogRetryOffersNoMailWithoutTheMakersAddress)
{
    useContacts(nullptr);
    auto* list = new QWidget;
    auto* button = new QPushButton(list);
    addForm(list, QStringLiteral("ListActForm"));
    int mails = 0;
    form->SharedModule().sendMail = [&](auto&&...) { ++mails; return true; };
    // Yes is queued on purpose: had the mail been offered, it would be accepted and counted below.
    answers = {core::mrRetry, core::mrYes};
    form->AppEventException(button, std::runtime_error("boom"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].buttons, core::mbRetry | core::mbIgnore);
    EXPECT_EQ(mails, 0);
}

TEST_F(MainFormFixture, FailedHiddenFormIsDroppedAndNamed)
{
    auto* list = new QWidget;
    // A named panel between the button and the form. The heading must pass over it and name the
    // form.
    auto* inner = new QWidget(list);
    inner->setObjectName(QStringLiteral("Panel1"));
    auto* button = new QPushButton(inner);
    // Left hidden, like a list whose construction broke off before it was shown.
    QPointer<QMdiSubWindow> sub = addForm(list, QStringLiteral("ListFirmForm"), false);
    ASSERT_FALSE(list->isVisible());

    form->AppEventException(button, VedError(QStringLiteral("x")));
    ASSERT_EQ(shown.size(), 1) << "the error dialog is shown once";
    EXPECT_TRUE(shown.first().text.startsWith(QStringLiteral("Виникла помилка у ListFirmForm: ")));
    // The window is deleted by a posted event, and no event loop runs here, so those events are
    // delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull()) << "the half-built window goes away";

    // A visible window stays.
    QPointer<QMdiSubWindow> shownSub = addForm(new QWidget, QStringLiteral("ListBankForm"));
    // A child window counts as visible only when its parents are too. Without showing the main
    // window this list would still be an invisible one.
    form->show();
    form->AppEventException(shownSub->widget(), VedError(QStringLiteral("y")));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(shownSub.isNull());
}

TEST_F(MainFormFixture, ApplicationHandlerDropsSilentAbortsOnly)
{
    auto* list = new QWidget;
    addForm(list, QStringLiteral("ListTovarForm"));
    // The handler gets the exception as a pointer because it is called from outside the catch
    // block, for whatever type was thrown.
    HandleApplicationException(list, std::make_exception_ptr(AbortError()));
    EXPECT_TRUE(shown.isEmpty()) << "a silent abort shows nothing";
    HandleApplicationException(list, std::make_exception_ptr(ProgramError(QStringLiteral("Помилка програми."))));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Виникла помилка у ListTovarForm: \r\n'Помилка програми.'."));
    // A thrown int has no text of its own, so the message falls back to the fixed "Невідома
    // помилка".
    HandleApplicationException(list, std::make_exception_ptr(42));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].text, QStringLiteral("Виникла помилка у ListTovarForm: \r\n'Невідома помилка'."));
}

// The database manager's own program has no main window: what a slot of its windows throws
// (a dialog's "Записати") is told through the message dialog service all the same, naming
// the window, and never goes to the error output alone.
TEST(ApplicationHandlerWithoutMainWindow, TellsTheFailureThroughTheMessageService)
{
    // The test is about the way taken without a main window, so a window left by an earlier test
    // would make it meaningless.
    ASSERT_EQ(VEDMainForm, nullptr);
    QList<core::MessageRequest> shown;
    // There is no fixture here, so the test sets its own answerer. It refers to the local list and
    // is taken out again before the checks.
    core::setMessageAnswerer([&shown](const core::MessageRequest& r) {
        shown << r;
        return int(core::mrOk);
    });
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Параметри серверу Firebird SQL Server"));
    auto* ok = new QPushButton(QStringLiteral("Записати"), &dialog);
    HandleApplicationException(ok, std::make_exception_ptr(AbortError()));
    EXPECT_TRUE(shown.isEmpty()) << "a silent abort shows nothing";
    HandleApplicationException(ok, std::make_exception_ptr(VedError(QStringLiteral("Поле «Розміщення» не змінено"))));
    // With no object to start from there is no window to name, and the heading is then just
    // "Виникла помилка: ".
    HandleApplicationException(nullptr, std::make_exception_ptr(std::runtime_error("boom")));
    core::setMessageAnswerer({});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Виникла помилка у Параметри серверу Firebird SQL Server: \r\n'Поле «Розміщення» не змінено'."));
    EXPECT_EQ(shown[0].kind, core::MsgKind::Error);
    EXPECT_EQ(shown[1].text, QStringLiteral("Виникла помилка: \r\n'boom'."));
}

TEST_F(MainFormFixture, ExceptionFromAMenuNamesTheMainWindow)
{
    // A menu is a popup window of its own and hidden at this point. Taken for a failed hidden
    // form, it would be named and dropped as such.
    QMenu* menu = form->WindowMenu();
    ASSERT_TRUE(menu->isHidden());
    form->AppEventException(menu, VedError(QStringLiteral("z")));
    // Lets a deletion that was wrongly posted take effect, so that the checks below would notice
    // it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Виникла помилка у Ведарій Zuv: ")))
        << shown[0].text.toStdString();
    EXPECT_EQ(form->WindowMenu(), menu) << "the menu stays";
    EXPECT_EQ(form->menuBar()->actions()[1]->menu(), menu);
}

TEST(MainFormControlPath, NamesAndChains)
{
    // An object that is no widget has no window: the form comes back null and the name empty.
    QObject notAControl;
    TVEDMainForm::FailedForm none = TVEDMainForm::ControlPath(&notAControl);
    EXPECT_EQ(none.form, nullptr);
    EXPECT_TRUE(none.name.isEmpty());

    QWidget window;
    window.setObjectName(QStringLiteral("TDocForm"));
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("Panel"));
    auto* edit = new QWidget(panel);
    edit->setObjectName(QStringLiteral("Edit"));
    // Climbs from the control through its parents to the window: Edit, then Panel, then TDocForm,
    // whose name is the result.
    TVEDMainForm::FailedForm f = TVEDMainForm::ControlPath(edit);
    EXPECT_EQ(f.form, &window);
    EXPECT_EQ(f.name, QStringLiteral("TDocForm"));
    // Started at the window itself, the climb ends at once with the same result.
    f = TVEDMainForm::ControlPath(&window);
    EXPECT_EQ(f.form, &window);
    EXPECT_EQ(f.name, QStringLiteral("TDocForm"));
    EXPECT_EQ(f.caption, QStringLiteral("TDocForm")) << "a window without a caption is named by its name";
}

// The user is told which window failed as he sees it: by its caption, not its class.
TEST_F(MainFormFixture, TheErrorHeadingNamesTheFailingWindowByItsCaption)
{
    struct Case {
        const char* objectName;
        const char* caption;       // the window's own caption
        const char* frameCaption;  // the MDI frame's, when the window has none
        const char* named;
    };
    // The sources of the name in order of preference: the window's own caption, its frame's
    // caption, the object name. The second row shows that Qt's "[*]" mark for a changed document
    // does not reach the user.
    const Case cases[] = {
        {"ListCadStandForm", "CAD Стенди", "", "CAD Стенди"},
        {"TCadLayoutForm", "План павільйону[*]", "", "План павільйону"},
        {"ListBankForm", "", "Банки", "Банки"},
        {"ListTovarForm", "", "", "ListTovarForm"},
    };
    for (const Case& c : cases) {
        shown.clear();
        auto* window = new QWidget;
        window->setWindowTitle(QString::fromUtf8(c.caption));
        auto* button = new QPushButton(window);
        QMdiSubWindow* sub = addForm(window, QString::fromLatin1(c.objectName));
        // Set after the window is in the area and only when the row asks for it, so that the last
        // row is left with no caption anywhere.
        if (*c.frameCaption) sub->setWindowTitle(QString::fromUtf8(c.frameCaption));
        form->AppEventException(button, VedError(QStringLiteral("Файл не прочитано")));
        ASSERT_EQ(shown.size(), 1) << c.objectName;
        EXPECT_EQ(shown[0].text, QStringLiteral("Виникла помилка у ") + QString::fromUtf8(c.named) +
                                     QStringLiteral(": \r\n'Файл не прочитано'."))
            << c.objectName;
        delete sub;
    }
    // A modal editor (a window of its own) alike.
    shown.clear();
    QDialog editor;
    editor.setObjectName(QStringLiteral("TStandTemplateForm"));
    editor.setWindowTitle(QStringLiteral("Стенд (шаблон блоку)"));
    auto* button = new QPushButton(&editor);
    // Shown first, since a form still hidden when it fails is treated as half-built.
    editor.show();
    form->AppEventException(button, VedError(QStringLiteral("x")));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Виникла помилка у Стенд (шаблон блоку): ")))
        << shown[0].text.toStdString();
}

// A database error has the connection checked; one of a connection that broke offers OK
// alone: nothing the user repeats mends it, and it is no error of the program to mail.
TEST_F(MainFormFixture, DatabaseErrorChecksTheConnectionAndABrokenOneOffersNoRetry)
{
    // With an address set, Retry brings a second dialog. That makes the number of dialogs tell the
    // two kinds of error apart below.
    useContacts("[Maker]\nMail=support@example.org\n");
    int checks = 0;
    form->Session().checkConnection = [&] { ++checks; };
    int mails = 0;
    form->SharedModule().sendMail = [&](auto&&...) { ++mails; return true; };
    // Made ahead of the table because the mark is set by a call of its own after construction.
    db::DbError unanswered(QStringLiteral("silent"), {335544726});
    unanswered.setUnanswered();
    // raise is a function because the rows pass different exception types. checks is the number of
    // connection checks expected, buttons what the first dialog must offer.
    struct Case {
        const char* what;
        std::function<void()> raise;
        int checks;
        core::MsgButtons buttons;
    };
    const Case cases[] = {
        {"not of the database", [&] { form->AppEventException(nullptr, VedError(QStringLiteral("a"))); }, 0,
         core::mbRetry | core::mbIgnore},
        {"a lock conflict", [&] { form->AppEventException(nullptr, db::DbError(QStringLiteral("busy"), {335544345})); },
         1, core::mbRetry | core::mbIgnore},
        {"a network error", [&] { form->AppEventException(nullptr, db::DbError(QStringLiteral("lost"), {335544721})); },
         1, core::mbOK},
        {"a server that did not answer", [&] { form->AppEventException(nullptr, unanswered); }, 1, core::mbOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        checks = 0;
        // Assigned afresh in each round, because the cases with OK alone use up just one of the
        // two answers.
        answers = {core::mrRetry, core::mrNo};
        c.raise();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.first().buttons, c.buttons);
        EXPECT_EQ(checks, c.checks);
        // Retry offers the mail; OK alone offers nothing.
        EXPECT_EQ(shown.size(), c.buttons == core::mbOK ? 1 : 2);
    }
    // Left over from the last row. With a main window but no failing control the name stays empty
    // and the heading keeps its "у : ", unlike the heading without a main window.
    EXPECT_EQ(shown.first().text, QStringLiteral("Виникла помилка у : \r\n'silent'."));
    EXPECT_EQ(mails, 0);
}

TEST_F(MainFormFixture, CloseQueryWhileMailing)
{
    // Shared by both hooks: stopping the mailing sets it to false, so a later close finds nothing
    // running.
    bool busy = true;
    int stops = 0;
    form->SharedModule().mailBusy = [&] { return busy; };
    form->SharedModule().stopMailThread = [&] { ++stops; busy = false; };
    form->show();

    answers = {core::mrNo};
    // After No the close event is refused: close() returns false, the window stays and the mailing
    // is not stopped.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Програма виконує e-mail розсилку. \r\nЯкщо закрити програму розсилка "
                                            "буде зупинена.\r\nЗакрити програму?"));
    EXPECT_EQ(shown[0].buttons, core::mbYesNo);
    EXPECT_EQ(stops, 0);

    // A later close asks again.
    answers = {core::mrYes};
    EXPECT_TRUE(form->close());
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(stops, 1);

    // Without a mailing closing is not asked about.
    form->show();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(MainFormFixture, SystemReportWithoutMailHandOver)
{
    useContacts("[Maker]\nMail=support@example.org\n");
    testsupport::TempDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    // No sendMail hook is set, so the report has nobody to take it, which is the failure under
    // test.
    action("SysInfoAction")->trigger();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("Помилка при формуванні листа!"));
    EXPECT_EQ(shown[0].kind, core::MsgKind::Error);
    // The page is written before the hand-over is tried, so it is there to read although sending
    // failed.
    QFile page(core::GetSpecialFolder(core::sfProgramTemp) + QStringLiteral("system.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Reason: Запит")));
    qputenv("TMPDIR", oldTmp);
}

TEST(MainFormReportFile, LockedReportFileGetsTickName)
{
    testsupport::TempDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    // Asked for after TMPDIR is set. The path ends in a separator, as file names are appended to
    // it directly.
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    EXPECT_EQ(TVEDMainForm::SystemReportFileName(), folder + QStringLiteral("system.htm"));

    // An old report that can be replaced is removed.
    QFile old(folder + QStringLiteral("system.htm"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Asking for the name has an effect: an old report there is deleted, so the caller can write a
    // fresh one under the usual name.
    EXPECT_EQ(TVEDMainForm::SystemReportFileName(), folder + QStringLiteral("system.htm"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("system.htm")));

    // One that cannot be removed (here: a folder with content) gives way to a tick-count name.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("system.htm/inner")));
    const QString name = TVEDMainForm::SystemReportFileName();
    EXPECT_NE(name, folder + QStringLiteral("system.htm"));
    // The number changes from run to run, so only the form of the name is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^system\\d+\\.htm$"))
                    .match(QFileInfo(name).fileName()).hasMatch()) << name.toStdString();
    qputenv("TMPDIR", oldTmp);
}

TEST_F(MainFormFixture, WakeUpBringsWindowForwardAndConsumesMessage)
{
    testsupport::TempDir dir;
    // A socket path in the test's own directory keeps it apart from a program running on the same
    // machine.
    platform::SingleInstance channel(nullptr, dir.filePath(QStringLiteral("sock")));
    ASSERT_EQ(channel.start("s"), platform::SingleInstance::Start::First);
    form->SetCommandChannel(&channel);
    form->show();
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());

    // Plays a second start of the program that hands its command over. The message is dealt with
    // once the event loop runs.
    ASSERT_TRUE(platform::SingleInstance::handOver(channel.name(), "e/tmp/a.xml"));
    // Waits for the socket in rounds of at most 20 ms, so 200 of them end after about 4 seconds if
    // no wake-up comes, and at once when the window is restored.
    for (int i = 0; i < 200 && form->isMinimized(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(channel.pendingCount(), 0) << "the message is read and dropped";

    // A wake-up with nothing waiting still restores the window.
    form->showMinimized();
    form->WMCommandArrived();
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainFormFixture, ProgressHelpers)
{
    QProgressBar* bar = form->ProgressBarMain();
    // The first argument is the maximum and the second the starting value, as the start with 5 and
    // 2 further down shows.
    core::ProgressStart(10, 0, 1);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    core::ProgressStep(3);
    EXPECT_EQ(bar->value(), 3);
    // With true the value counts back from the end: 10 - 2 = 8.
    core::ProgressSet(2, true);
    EXPECT_EQ(bar->value(), 8);
    core::ProgressSet(4);
    EXPECT_EQ(bar->value(), 4);
    // The value was 4, so the step would lead to 24.
    core::ProgressStep(20);
    EXPECT_EQ(bar->value(), 10) << "held at the maximum";
    // A second start without a stop in between. Qt keeps override cursors on a stack, so it must
    // not push another one: the single stop below has to leave none behind.
    core::ProgressStart(5, 2, 1);
    EXPECT_EQ(bar->value(), 2);
    core::ProgressStop();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The bar lies over panel 1, right of panel 0.
    form->resize(1000, 600);
    form->show();
    QApplication::processEvents();
    // Panel 0 is 250 wide, so the bar begins 2 pixels after it.
    EXPECT_EQ(bar->geometry().left(), 252);
    // QRect::right() is the last pixel inside, hence width - 1 for a bar that reaches the end.
    EXPECT_EQ(bar->geometry().right(), form->StatusBar1()->width() - 1);
}

TEST(MainFormProgress, NothingWithoutMainWindow)
{
    ASSERT_EQ(VEDMainForm, nullptr);
    // The helpers are free functions that program code may call before a main window exists or
    // without one. They must then do nothing, the wait cursor included.
    core::ProgressStart(10);
    core::ProgressStep(1);
    core::ProgressSet(1, true);
    core::ProgressStop();
    core::ShowStartupStatus(QStringLiteral("x"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormFixture, StartupStatusGoesToSplashThenStatusBar)
{
    // No owner is given: the splash frees itself when closed, which is checked below.
    auto* gate = new TFormGate;
    EXPECT_EQ(TFormGate::current(), gate);
    EXPECT_EQ(gate->size(), QSize(378, 227));
    EXPECT_EQ(gate->Label1()->text(), QStringLiteral("Відбувається запуск програми..."));
    EXPECT_EQ(gate->LabelStatus()->text(), QStringLiteral("Старт програми"));
    EXPECT_TRUE(gate->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(gate->windowFlags() & Qt::FramelessWindowHint);
    gate->ShowNow();

    core::ShowStartupStatus(QStringLiteral("Відкриття локальних настроєк"));
    EXPECT_EQ(gate->LabelStatus()->text(), QStringLiteral("Відкриття локальних настроєк"));
    // While the splash is there it alone gets the status; the text is not written to both places.
    EXPECT_TRUE(form->StatusPanel(1)->text().isEmpty());

    QPointer<TFormGate> watch = gate;
    gate->close();
    // The splash gives up its place on closing, before it is destroyed, so a status sent in
    // between goes to the main window.
    EXPECT_EQ(TFormGate::current(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "closing the splash frees it";
    core::ShowStartupStatus(QStringLiteral("Підключення"));
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Підключення"));

    // A status tells of its step: it does not stay for the session, while a text written
    // there after it stays.
    QElapsedTimer waited;
    waited.start();
    // Ends as soon as the text is gone. The limit of 3 seconds over the display time keeps a
    // failure from hanging the test, and the check after the loop tells the two apart.
    while (!form->StatusPanel(1)->text().isEmpty() && waited.elapsed() < core::kStatusShownMs + 3000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(form->StatusPanel(1)->text().isEmpty());
    core::ShowStartupStatus(QStringLiteral("Відкриття локальних настроєк"));
    // Overwritten before the display time is up. When it runs out, the text must be compared or
    // the clearing called off, because this one is not the status any more.
    form->StatusPanel(1)->setText(QStringLiteral("Закрити програму"));
    waited.restart();
    while (waited.elapsed() < core::kStatusShownMs + 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(form->StatusPanel(1)->text(), QStringLiteral("Закрити програму"));
}

namespace {
// The contrast of two colours as the accessibility guidelines reckon it (1 to 21).
double mainFormContrast(const QColor& a, const QColor& b)
{
    // The three weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        // Undoes the gamma of a channel given from 0 to 1; very dark values lie on a straight
        // line, the others on a power curve.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter one goes on top, so the order of the arguments does not matter. The 0.05 keeps
    // black from dividing by zero: white on black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}
} // namespace

TEST_F(MainFormFixture, TheSplashTextsReadClearlyOnTheirGround)
{
    TFormGate gate;
    gate.LabelStatus()->setText(QStringLiteral("Відкриття локальних настроєк"));
    // grab() paints the splash into a picture without showing it, so the colours measured are
    // those really drawn, background included.
    const QImage picture = gate.grab().toImage();
    for (QLabel* label : {gate.Label1(), gate.LabelStatus()}) {
        // The ground beside the centred text, at the label's middle height.
        const QRect r = label->geometry();
        // Two pixels in from the label's edge, where the centred text does not reach.
        const QColor ground = picture.pixelColor(r.left() + 2, r.center().y());
        const QColor text = label->palette().color(QPalette::WindowText);
        // Silver has a luminance of about 0.527, so 4.5 asks for a ground no lighter than about
        // 0.078; white would allow about 0.183. A lighter splash background fails on the silver
        // text first.
        EXPECT_GE(mainFormContrast(text, ground), 4.5) << label->objectName().toStdString() << " " << text.name().toStdString()
                                                      << " on " << ground.name().toStdString();
    }
    // The texts keep the colours they are given: silver and white.
    EXPECT_EQ(gate.Label1()->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    EXPECT_EQ(gate.LabelStatus()->palette().color(QPalette::WindowText), QColor(255, 255, 255));
}

#include "test_main_form.moc"
