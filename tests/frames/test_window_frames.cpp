// Windows on a display where a window manager draws their frames (run-under-wm.sh), over
// the program's own main window, maximized, with its menu: every editor opened from its
// list by the list's keys, closed by Esc and opened again, the list closed and opened again
// in the state it saved; every editor the program registers; the goods picker opened from
// an invoice; the import profile editor and the row editors opened from it; a window code
// moved before it was shown; a window the window system reports at an earlier place or size
// while the window manager frames it. Each has its whole frame, title bar included, inside the
// work area of the screen, however often it is opened.
#include "HeldWindowReports.h"
#include "ProgramWindows.h"
#include "X11Frame.h"

#include "core/controls/WindowFit.h"
#include "core/session/ModalRun.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest/QTest>

#include <functional>

namespace testsupport {
namespace {

class WindowFramesTest : public ProgramWindowsTest {
protected:
    void lookAt(QDialog& dialog, const QString& name) override
    {
        ProgramWindowsTest::lookAt(dialog, name);
        if (core::WindowContentScroll(&dialog))
            scrolled << QStringLiteral("%1: %2x%3, needs %4x%5")
                            .arg(name)
                            .arg(dialog.width())
                            .arg(dialog.height())
                            .arg(core::WindowContentScroll(&dialog)->sizeHint().width())
                            .arg(core::WindowContentScroll(&dialog)->sizeHint().height());
        if (alsoLookAt) alsoLookAt(dialog);
    }

    // The import profile editor opened from its list by Ctrl+N, a document chosen in it by
    // the keys; from it, by a click on the button of its grid's tool band, the editor of a
    // text field (again with the fixed width chosen), of a DBF column and of a default value.
    // Each opens whole on the screen and shows all it holds without scrolling.
    void expectTheImportProfileEditorsWhole()
    {
        closeEveryDialogByEsc();
        bool fixedWidth = false;
        alsoLookAt = [this, &fixedWidth](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("DocImportTextFieldForm") && fixedWidth) {
                auto* fixed = dialog.findChild<QRadioButton*>(QStringLiteral("TypeFixedRadio"));
                ASSERT_NE(fixed, nullptr);
                fixedWidth = false;
                QTest::mouseClick(fixed, Qt::LeftButton);
                SettledFrame(dialog);
                lookAt(dialog, way + QStringLiteral(", fixed width"));
                return;
            }
            if (dialog.objectName() != QLatin1String("DocImportOptionsForm")) return;
            auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("MasterDocDBComboBox"));
            ASSERT_NE(kind, nullptr);
            kind->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(kind, Qt::Key_Down);
            auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("PageControl"));
            ASSERT_NE(pages, nullptr);
            const struct {
                const char* page;
                const char* action;
                bool fixed;
            } rows[] = {{"Текстовий файл", "TextNewAction", false},
                        {"Текстовий файл", "TextNewAction", true},
                        {"DBF файл", "DbfNewAction", false},
                        {"Настройки", "ValueNewAction", false}};
            for (const auto& row : rows) {
                way = QStringLiteral("import profile, %1, %2").arg(QString::fromUtf8(row.page), QString::fromLatin1(row.action));
                for (int i = 0; i < pages->count(); ++i)
                    if (pages->tabText(i) == QString::fromUtf8(row.page)) pages->setCurrentIndex(i);
                QApplication::processEvents();
                // The band's button stands for the action of the grid's menu.
                const QString tool = QString::fromLatin1(row.action) + QStringLiteral("_Tool");
                TDocListGridForm* panel = nullptr;
                QAction* action = nullptr;
                for (TDocListGridForm* p : dialog.findChildren<TDocListGridForm*>())
                    if (p->isVisible() && p->ToolBar())
                        if (auto* a = p->ToolBar()->findChild<QAction*>(tool)) panel = p, action = a;
                ASSERT_NE(panel, nullptr) << row.action;
                panel->SetToolBarOpen(true);
                QApplication::processEvents();
                QWidget* button = panel->ToolBar()->widgetForAction(action);
                ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << row.action;
                fixedWidth = row.fixed;
                QTest::mouseClick(button, Qt::LeftButton);
                panel->SetToolBarOpen(false);
            }
            way = QStringLiteral("import profile");
        };
        way = QStringLiteral("PERIOD>IMP_CONF");
        QMdiSubWindow* list = openFromMenu(way);
        ASSERT_NE(list, nullptr);
        pressInMain(Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(closeByCtrlF4(list));
        alsoLookAt = nullptr;
        EXPECT_EQ(opened, (QStringList{QStringLiteral("DocImportOptionsForm"), QStringLiteral("DocImportTextFieldForm"),
                                       QStringLiteral("DocImportTextFieldForm"), QStringLiteral("DocImportDbfFieldForm"),
                                       QStringLiteral("DocImportValueForm")}));
        EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
        EXPECT_TRUE(scrolled.isEmpty()) << scrolled.join(u'\n').toStdString();
        EXPECT_TRUE(notClosedByEsc.isEmpty()) << notClosedByEsc.join(u'\n').toStdString();
    }

    // Shows a window the test made itself, as the program shows one, then checks its frame.
    void expectFrameInside(QDialog& window, const QString& how)
    {
        window.show();
        SettledFrame(window);
        lookAt(window, how);
        window.hide();
    }

    QStringList scrolled;   // the windows whose content scrolls, the screen too small for it
    std::function<void(QDialog&)> alsoLookAt;   // more to do in a window, once looked at
};

// Lets the program and the window manager run until done() holds, for five seconds at most.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(5000)) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// The moves and resizes the program makes of a window from now on (the window system's
// own reports come spontaneous).
class ChangesByProgram : public QObject {
public:
    explicit ChangesByProgram(QWidget& window) : m_window(window) { window.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && !event->spontaneous() &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QRect r = m_window.geometry();
            changes << QStringLiteral("%1 to %2,%3 %4x%5")
                           .arg(event->type() == QEvent::Move ? QStringLiteral("moved") : QStringLiteral("resized"))
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height());
        }
        return false;
    }
    QStringList changes;

private:
    QWidget& m_window;
};

ScreenRect screenRect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

std::string sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
}
std::string rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 ").arg(r.x()).arg(r.y()).toStdString() + sizeText(r.size());
}

// The screen the test runs on is the size the test is about.
bool screenIs(int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->geometry().size() == QSize(width, height);
}

} // namespace

// Ctrl+N in a list, Esc in the editor, again and again: the editor opens in its place each
// time, also after the list was closed full-size and opened again from the menu in that state.
TEST_F(WindowFramesTest, EveryEditorOpenedFromItsListByItsKeysHasItsWholeFrameOnTheScreenEveryTime)
{
    closeEveryDialogByEsc();
    const QKeySequence newKeys(Qt::CTRL | Qt::Key_N);
    QStringList lists, notClosed;
    for (const QString& key : menuKeys()) {
        way = key;
        QMdiSubWindow* list = openFromMenu(key);
        if (!list) continue;
        if (!actionOfKeys(list, newKeys)) {
            if (!closeByCtrlF4(list)) notClosed << key;
            continue;
        }
        lists << key;
        for (int time = 1; time <= 3; ++time) {
            way = QStringLiteral("%1, Ctrl+N %2").arg(key).arg(time);
            pressInMain(Qt::Key_N, Qt::ControlModifier);
        }
        // Closed full-size, which it keeps, and opened again from the menu so.
        list->showMaximized();
        QApplication::processEvents();
        if (!closeByCtrlF4(list)) notClosed << key;
        list = openFromMenu(key);
        ASSERT_NE(list, nullptr) << key.toStdString();
        for (int time = 1; time <= 2; ++time) {
            way = QStringLiteral("%1 opened again, Ctrl+N %2").arg(key).arg(time);
            pressInMain(Qt::Key_N, Qt::ControlModifier);
        }
        if (!closeByCtrlF4(list)) notClosed << key;
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    // Its place is left to chance otherwise: the window system moves a window resized while
    // the window manager frames it to where it last said the window was.
    EXPECT_TRUE(resizedOnScreen.isEmpty()) << resizedOnScreen.join(u'\n').toStdString();
    EXPECT_TRUE(notClosedByEsc.isEmpty()) << notClosedByEsc.join(u'\n').toStdString();
    EXPECT_TRUE(notClosed.isEmpty()) << notClosed.join(u'\n').toStdString();
    // The incoming invoice of the report among them, each time.
    EXPECT_TRUE(lists.contains(QStringLiteral("MY_FIRM>SCHETIN"))) << lists.join(u' ').toStdString();
    EXPECT_EQ(opened.count(QStringLiteral("SchetInForm")), 5) << opened.join(u' ').toStdString();
}

// An editor that only code opens (a document's own opener, a card of the menu) is looked at
// through the registry, the first time and again.
TEST_F(WindowFramesTest, EveryRegisteredEditorOpensWithItsWholeFrameOnTheScreenEveryTime)
{
    closeEveryDialogByEsc();
    for (const QString& editor : framework::RegisteredEditors()) {
        for (const char* time : {"first", "again"}) {
            way = editor + QLatin1Char(' ') + QLatin1String(time);
            try {
                framework::OpenEditor(editor, nullptr, 0, settings);
            } catch (const std::exception& e) {
                ADD_FAILURE() << editor.toStdString() << ": the editor does not open: " << e.what();
            }
        }
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("SchetForm")));
}

TEST_F(WindowFramesTest, TheGoodsPickerOfAnInvoiceOpensWithItsWholeFrameOnTheScreenEveryTime)
{
    core::setModalRunner([&](QDialog& window) -> int {
        opened << window.objectName();
        window.show();
        SettledFrame(window);
        if (window.objectName() == QLatin1String("TovarSelectForm")) {
            lookAt(window, QStringLiteral("goods picker %1").arg(opened.size() - 1));
        } else {
            lookAt(window, QStringLiteral("invoice"));
            // The picker opened twice from the same invoice, the invoice shown behind it.
            for (int i = 0; i < 2; ++i) findAction(&window, QStringLiteral("PlusTovarAction"))->trigger();
        }
        window.hide();
        return int(QDialog::Rejected);
    });
    framework::OpenEditor(QStringLiteral("TSchetForm"), nullptr, 0, settings);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("SchetForm"), QStringLiteral("TovarSelectForm"),
                                   QStringLiteral("TovarSelectForm")}));
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
}

// A window code moved before it was shown, to the screen's corner or past it, opens with its
// frame inside the screen, the first time and again.
TEST_F(WindowFramesTest, AWindowMovedByCodeOpensWithItsWholeFrameOnTheScreen)
{
    const int tall = QGuiApplication::primaryScreen()->availableGeometry().height() + 100;
    for (const QPoint corner : {QPoint(0, 0), QPoint(-40, -40), QPoint(1200, 700)}) {
        QDialog window(main.get());
        window.setObjectName(QStringLiteral("MovedDialog"));
        window.setWindowTitle(QStringLiteral("Переміщене вікно"));
        window.resize(600, tall); // taller than the screen's work area
        window.move(corner);
        const QString how = QStringLiteral("moved to %1,%2").arg(corner.x()).arg(corner.y());
        expectFrameInside(window, how);
        expectFrameInside(window, how + QStringLiteral(" again"));
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
}

// The window system reports a window's earlier places and sizes too, now and then only after
// the window manager has framed the window at its new ones and before it tells the extents of
// the frame: the frame it measures then is as big as the difference. A dialog made at the size
// of its form and grown by its layout as it is shown (as the firm card is) is told it stands
// at its earlier size, and where it was made, before where it is: it keeps the place and size
// it opened with, its whole frame on the screen.
TEST_F(WindowFramesTest, AWindowReportedAtAnEarlierPlaceOrSizeWhileItIsFramedKeepsItsOwn)
{
    struct Case {
        const char* reports;
        bool placeToo; // after its earlier size, where it was made
    };
    for (const Case& c : {Case{"its earlier size", false}, Case{"its earlier size, then where it was made", true}}) {
        const QString how = QStringLiteral("reported at ") + QLatin1String(c.reports);
        QDialog dialog(main.get());
        dialog.setObjectName(QStringLiteral("GrownDialog"));
        dialog.setWindowTitle(QStringLiteral("Вікно, що росте при показі"));
        auto* column = new QVBoxLayout(&dialog);
        auto* content = new QWidget(&dialog);
        content->setMinimumSize(700, 600);
        column->addWidget(content);
        column->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog));
        const QSize asked = column->totalMinimumSize();
        dialog.resize(400, 300);
        const unsigned long id = dialog.winId();
        const QRect made = dialog.geometry();

        HeldWindowReports held(id);
        dialog.show();
        const QRect opened = dialog.geometry();
        ASSERT_NE(opened.topLeft(), made.topLeft()) << how.toStdString();
        // At the size its layout asks for, whatever frame was measured around an earlier window.
        EXPECT_EQ(sizeText(opened.size()), sizeText(asked)) << how.toStdString();
        ChangesByProgram changes(dialog);
        // Framed by the window manager while the program hears nothing of it (what it was told
        // meanwhile is lost); then the extents of the frame are not told yet.
        ASSERT_TRUE(CatchUpWithWindowSystem(dialog)) << how.toStdString();
        ASSERT_TRUE(FramedByWindowManager(id)) << how.toStdString();
        ForgetFrameExtents(id);
        ASSERT_TRUE(CatchUpWithWindowSystem(dialog)) << how.toStdString();
        held.release();

        QList<QRect> reports{QRect(opened.topLeft(), made.size())};
        if (c.placeToo) reports << QRect(made.topLeft(), opened.size());
        reports << opened;
        // Each report taken in, and whatever the program does on it done.
        for (const QRect& report : reports) {
            ReportWindowAt(id, screenRect(report));
            EXPECT_TRUE(waitUntil([&] { return dialog.geometry() == report; })) << how.toStdString();
            EXPECT_TRUE(CatchUpWithWindowSystem(dialog)) << how.toStdString();
        }
        EXPECT_TRUE(changes.changes.isEmpty())
            << how.toStdString() << ": " << changes.changes.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(rectText(dialog.geometry()), rectText(opened)) << how.toStdString();
        lookAt(dialog, how);
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << how.toStdString();
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
}

// The import profile editor and its row editors open whole on the screen, title bar
// included, and show all they hold without scrolling; on the screen of 1280×800 and on one of
// 1024×768.
TEST_F(WindowFramesTest, TheImportProfileEditorsOpenWholeWithoutScrollBars)
{
    expectTheImportProfileEditorsWhole();
}

TEST_F(WindowFramesTest, TheImportProfileEditorsOpenWholeWithoutScrollBarsAt1024x768)
{
    if (!screenIs(1024, 768)) GTEST_SKIP() << "runs on a screen of 1024×768";
    expectTheImportProfileEditorsWhole();
}

// On a screen of 1280×1024 every editor opened from its list shows all it holds without
// scrolling, the incoming tax invoice among them.
TEST_F(WindowFramesTest, EveryEditorOpenedFromItsListFitsWithoutScrollBarsAt1280x1024)
{
    if (!screenIs(1280, 1024)) GTEST_SKIP() << "runs on a screen of 1280×1024";
    closeEveryDialogByEsc();
    const QKeySequence newKeys(Qt::CTRL | Qt::Key_N);
    for (const QString& key : menuKeys()) {
        way = key;
        QMdiSubWindow* list = openFromMenu(key);
        if (!list) continue;
        if (actionOfKeys(list, newKeys)) {
            way = key + QStringLiteral(", Ctrl+N");
            pressInMain(Qt::Key_N, Qt::ControlModifier);
        }
        closeByCtrlF4(list);
    }
    EXPECT_TRUE(scrolled.isEmpty()) << scrolled.join(u'\n').toStdString();
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
    EXPECT_TRUE(opened.contains(QStringLiteral("NalogInForm"))) << opened.join(u' ').toStdString();
}

} // namespace testsupport
