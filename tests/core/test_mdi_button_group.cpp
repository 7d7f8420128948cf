// The MDI tab bar: buttons follow the MDI windows of the main window, the active window's
// button is selected, clicks and keys, layout and scrolling, painting states, hints,
// batch updates of the items and reordering by drag and drop.
#include "core/startup/MdiButtonGroup.h"
#include "core/startup/VEDMainForm.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

using MdiTabsBar = TMdiButtonGroup;

// Builds one mouse event and delivers it to the viewport with sendEvent, so the bar's handlers
// have run when this returns. The position is in viewport coordinates, the same ones that
// ButtonRect and ButtonAtPoint use in these tests.
void mdiTabsMouse(MdiTabsBar* bar, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* viewport = bar->viewport();
    // Qt reports the buttons held after the event: a press includes the new button, a release no
    // longer has it. A move is sent with none held, so it counts as hovering and cannot start a
    // drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons(Qt::NoButton)
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Press and release land on the same point because the bar reports a click only when both hit the
// same button; the layout test checks the mismatched cases.
void mdiTabsClick(MdiTabsBar* bar, QPoint pos)
{
    mdiTabsMouse(bar, QEvent::MouseButtonPress, pos);
    mdiTabsMouse(bar, QEvent::MouseButtonRelease, pos);
}

// Works for a button whose rectangle lies in the visible part of the bar; callers use it with all
// their buttons in a single row.
void mdiTabsClickButton(MdiTabsBar* bar, int index)
{
    mdiTabsClick(bar, bar->ButtonRect(index).center());
}

// The key goes straight to the bar rather than to the focus widget, so the test does not depend on
// the window system granting focus.
void mdiTabsKey(MdiTabsBar* bar, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

// delta is the angle delta in eighths of a degree: 120 is one notch of a usual wheel. Negative
// values scroll towards later rows. The pixel delta stays empty, so only the angle can move the
// bar.
void mdiTabsWheel(MdiTabsBar* bar, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF pos(5, 5);
    QWheelEvent event(pos, QPointF(bar->viewport()->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar->viewport(), &event);
}

// Lists the captions in item order, which lets a test compare count, order and text in one
// expectation.
QStringList mdiTabsCaptions(const MdiTabsBar* bar)
{
    QStringList list;
    for (int i = 0; i < bar->Items().Count(); ++i) list << bar->Items()[i]->Caption();
    return list;
}

// A shown bar of its own with captioned buttons, laid out at the given size.
std::unique_ptr<MdiTabsBar> mdiTabsStandalone(QSize size, const QStringList& captions, int buttonWidth = 100)
{
    // The bar has no parent, so the returned pointer is its only owner. Sizes and buttons are set
    // before show, and processEvents then lets the resize and the scroll bar settle before a
    // caller measures anything.
    auto bar = std::make_unique<MdiTabsBar>();
    bar->SetButtonWidth(buttonWidth);
    bar->SetButtonHeight(21);
    for (const QString& caption : captions) bar->CreateButton()->SetCaption(caption);
    bar->resize(size);
    bar->show();
    QApplication::processEvents();
    return bar;
}

// The drag and drop handlers, reached without a drag of the window system.
struct MdiTabsDropTarget : TMdiButtonGroup {
    using TMdiButtonGroup::dragMoveEvent;
    using TMdiButtonGroup::dropEvent;
};

// Clears the focus bit before states are compared, since whether the bar has keyboard focus
// depends on the window system and not on what the painting test sets up.
MdiTabsBar::TButtonDrawState mdiTabsUnfocused(MdiTabsBar::TButtonDrawState state)
{
    return state & ~MdiTabsBar::TButtonDrawState(MdiTabsBar::bdsFocused);
}

} // namespace

// Gives each test a fresh, shown main window. The bar is a child of the form, so the raw pointer
// is valid only until TearDown destroys the form.
struct MdiTabBarMainForm : ::testing::Test {
    std::unique_ptr<TVEDMainForm> form;
    MdiTabsBar* bar = nullptr;

    void SetUp() override
    {
        form = std::make_unique<TVEDMainForm>();
        form->resize(1000, 700);
        form->show();
        // Lets the pending show and layout events through, so that the tests see final sizes and
        // column counts.
        QApplication::processEvents();
        bar = form->MdiTabBar();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use bar
        // without checking it for null.
        ASSERT_TRUE(bar);
    }
    void TearDown() override { form.reset(); }

    QMdiArea* area() const { return form->MdiArea(); }
    // Opens a window the way the program would: the area owns the sub-window, which in turn owns
    // the inner widget. The title is set before the widget is added, so the button has its caption
    // from the start.
    QMdiSubWindow* open(const QString& title)
    {
        auto* list = new QWidget;
        list->setWindowTitle(title);
        QMdiSubWindow* sub = area()->addSubWindow(list);
        sub->show();
        return sub;
    }
    // A braced list is evaluated from left to right, so the windows are created in the written
    // order and list index equals button index. The last one ends up active, so tests start with
    // button 2 selected.
    QList<QMdiSubWindow*> openThree()
    {
        return {open(QStringLiteral("Контрагенти")), open(QStringLiteral("Товари")),
                open(QStringLiteral("Рахунки"))};
    }
};

TEST_F(MdiTabBarMainForm, CreatedAlongTheBottomOfTheFrame)
{
    // The object name is checked too, because code that looks the bar up with findChild depends on
    // it.
    EXPECT_EQ(form->findChild<MdiTabsBar*>(QStringLiteral("MdiButtonGroup")), bar);
    EXPECT_EQ(bar->MdiClient(), area());
    EXPECT_EQ(bar->ButtonHeight(), 21);
    EXPECT_EQ(bar->ButtonWidth(), 100);
    EXPECT_TRUE(bar->ShowHint());
    EXPECT_EQ(bar->DrawingStyle(), MdiTabsBar::dsGradient);
    EXPECT_EQ(bar->Margin(), 0u);
    EXPECT_EQ(bar->ButtonOptions(), MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    EXPECT_EQ(bar->Items().Count(), 0);
    EXPECT_EQ(bar->ItemIndex(), -1);

    // Between the MDI area and the status bar, as wide as the area, at its own height.
    const QRect barRect(bar->mapTo(form.get(), QPoint(0, 0)), bar->size());
    const QRect areaRect(area()->mapTo(form.get(), QPoint(0, 0)), area()->size());
    const QRect statusRect(form->StatusBar1()->mapTo(form.get(), QPoint(0, 0)), form->StatusBar1()->size());
    // The height stays at the 29 pixels of a new bar, which leaves 8 below one row of buttons 21
    // high.
    EXPECT_EQ(bar->height(), 29);
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), so the + 1 means
    // that the bar starts directly under the area with no gap.
    EXPECT_EQ(barRect.top(), areaRect.bottom() + 1);
    EXPECT_EQ(barRect.left(), areaRect.left());
    EXPECT_EQ(barRect.width(), areaRect.width());
    EXPECT_LE(barRect.bottom(), statusRect.top());
}

// Pins the values of a bar nobody has set up. They differ from those in the main window (23 x 22
// against 100 x 21, margin 4 against 0, normal against gradient), so the frame has to set its own
// and cannot rely on the defaults.
TEST(MdiTabBarDefaults, ANewBar)
{
    MdiTabsBar bar;
    EXPECT_EQ(bar.size(), QSize(150, 29));
    EXPECT_EQ(bar.ButtonWidth(), 23);
    EXPECT_EQ(bar.ButtonHeight(), 22);
    EXPECT_EQ(bar.ItemIndex(), -1);
    EXPECT_EQ(bar.Margin(), 4u);
    EXPECT_EQ(bar.ButtonOptions(), MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    EXPECT_EQ(bar.BorderStyle(), MdiTabsBar::bsNone);
    EXPECT_EQ(bar.DrawingStyle(), MdiTabsBar::dsNormal);
    EXPECT_EQ(bar.GradientStartColor(), bar.palette().color(QPalette::Base));
    EXPECT_EQ(bar.GradientEndColor(), QColor(198, 196, 202));
    EXPECT_EQ(bar.HotTrackColor(), QColor(198, 211, 239));
    EXPECT_EQ(bar.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(bar.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(bar.MdiClient(), nullptr);

    bar.SetButtonWidth(0);
    bar.SetButtonHeight(-3);
    EXPECT_EQ(bar.ButtonWidth(), 23) << "sizes of 0 or less are ignored";
    EXPECT_EQ(bar.ButtonHeight(), 22);
    bar.SetBorderStyle(MdiTabsBar::bsSingle);
    EXPECT_EQ(bar.frameShadow(), QFrame::Sunken);
    // Only the presence of a frame is required; the exact shape is left open.
    EXPECT_NE(bar.frameShape(), QFrame::NoFrame);
}

TEST_F(MdiTabBarMainForm, OpeningAndClosingWindowsAddsAndRemovesButtons)
{
    const QList<QMdiSubWindow*> subs = openThree();
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"Контрагенти", "Товари", "Рахунки"}));
    // Form() gives the sub-window, not the widget inside it, while FindFormButton accepts the
    // inner widget as well.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->Items()[i]->Form(), subs[i]);
    EXPECT_EQ(bar->FindFormButton(subs[1]->widget()), bar->Items()[1]) << "the form stands for its sub-window";
    EXPECT_EQ(bar->ItemIndex(), 2) << "the window opened last is active";

    // Closing a window that is not the active one: the selection is cleared until the
    // frame is next asked for its active window.
    subs[1]->close();
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"Контрагенти", "Рахунки"}));
    // The button goes at once, but the selection comes back only after events are processed. Code
    // that reads ItemIndex right after a close must expect -1.
    EXPECT_EQ(bar->ItemIndex(), -1);
    QApplication::processEvents();
    // The active window is still the third one opened; with the middle button gone its index has
    // dropped from 2 to 1.
    EXPECT_EQ(bar->ItemIndex(), 1);

    // Deleted outright, or taken out of the area.
    delete subs[0];
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"Рахунки"}));
    area()->removeSubWindow(subs[2]);
    EXPECT_EQ(bar->Items().Count(), 0);
    // removeSubWindow gives up the area's ownership of the sub-window, so the test has to delete
    // it itself.
    delete subs[2];
    QApplication::processEvents();
    EXPECT_EQ(bar->ItemIndex(), -1);
}

TEST_F(MdiTabBarMainForm, HiddenWindowsGetTheirButtonsInCreationOrder)
{
    auto* first = new QWidget;
    first->setWindowTitle(QStringLiteral("Прихована"));
    QMdiSubWindow* hidden = area()->addSubWindow(first);
    QMdiSubWindow* shown = open(QStringLiteral("Показана"));
    // The first window was never shown, yet its button comes before that of the shown one: the
    // order follows creation, not first showing.
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"Прихована", "Показана"}));
    EXPECT_EQ(bar->Items()[0]->Form(), hidden);
    EXPECT_EQ(bar->Items()[1]->Form(), shown);

    // Created and never shown: the button comes with the next turn of the event loop.
    auto* late = new QWidget;
    late->setWindowTitle(QStringLiteral("Пізня"));
    area()->addSubWindow(late);
    // Without a show the button is added only when events are processed; comparing the captions
    // before this call would be too early.
    QApplication::processEvents();
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"Прихована", "Показана", "Пізня"}));
}

TEST(MdiTabBarHook, OnlyWindowsOpenedAfterTheHookAndOnlyOfTheHookedArea)
{
    QWidget frame;
    auto* first = new QMdiArea(&frame);
    auto* second = new QMdiArea(&frame);
    frame.resize(800, 600);
    first->resize(800, 300);
    second->setGeometry(0, 300, 800, 300);
    frame.show();
    // Opened before any bar exists; it must stay without a button when the area is hooked below.
    first->addSubWindow(new QWidget)->show();

    // Held by pointer and without a parent, so that the test can destroy the bar while both areas
    // live on.
    auto bar = std::make_unique<MdiTabsBar>();
    bar->SetMdiClient(first);
    EXPECT_EQ(bar->Items().Count(), 0) << "windows open before the hook get no button";
    auto* list = new QWidget;
    list->setWindowTitle(QStringLiteral("Перша"));
    first->addSubWindow(list)->show();
    EXPECT_EQ(mdiTabsCaptions(bar.get()), (QStringList{"Перша"}));

    // Hooked elsewhere, the first area is no longer watched.
    bar->SetMdiClient(second);
    first->addSubWindow(new QWidget)->show();
    auto* other = new QWidget;
    other->setWindowTitle(QStringLiteral("Друга"));
    second->addSubWindow(other)->show();
    QApplication::processEvents();
    // Hooking another area keeps the buttons already there: "Перша" is still item 0, the window
    // just opened in the first area adds nothing, and "Друга" becomes item 1.
    EXPECT_EQ(bar->Items().Count(), 2);
    EXPECT_EQ(bar->Items()[1]->Caption(), QStringLiteral("Друга"));

    // Either side may go first.
    bar.reset();
    // Opening a window in one area and closing one in the other, then running the event loop,
    // would reach the destroyed bar if it had left any connection or event filter behind.
    second->addSubWindow(new QWidget)->show();
    first->subWindowList().first()->close();
    QApplication::processEvents();

    MdiTabsBar late;
    late.SetMdiClient(first);
    // The opposite order: the area goes while the bar still watches it. The bar must drop its
    // pointer by itself, and clearing the client afterwards must not touch the deleted area.
    delete first;
    EXPECT_EQ(late.MdiClient(), nullptr);
    late.SetMdiClient(nullptr);
}

TEST_F(MdiTabBarMainForm, ActiveWindowsButtonIsSelected)
{
    const QList<QMdiSubWindow*> subs = openThree();
    area()->setActiveSubWindow(subs[0]);
    EXPECT_EQ(bar->ItemIndex(), 0);
    area()->setActiveSubWindow(subs[1]);
    EXPECT_EQ(bar->ItemIndex(), 1);
    // The keyboard focus index moves along with the selection, so arrow keys continue from the
    // active window's button.
    EXPECT_EQ(bar->FocusIndex(), 1);
}

TEST_F(MdiTabBarMainForm, ClickRestoresAMinimisedWindowAndBringsItToTheFront)
{
    const QList<QMdiSubWindow*> subs = openThree();
    subs[0]->showMinimized();
    area()->setActiveSubWindow(subs[2]);
    QApplication::processEvents();
    // Both preconditions are asserted, because the checks after the click prove nothing if the
    // window was not minimised or its button was already selected.
    ASSERT_TRUE(subs[0]->isMinimized());
    ASSERT_EQ(bar->ItemIndex(), 2);

    // The activation that the click causes does not move the selection; the click does.
    QList<int> selectedDuringActivation;
    QObject::connect(area(), &QMdiArea::subWindowActivated, bar,
                     [&] { selectedDuringActivation << bar->ItemIndex(); });
    mdiTabsClickButton(bar, 0);
    EXPECT_FALSE(subs[0]->isMinimized());
    EXPECT_EQ(area()->activeSubWindow(), subs[0]);
    // Exactly one activation is recorded, and the index was still 2 while it was signalled. The
    // move to 0 therefore comes after the activation, as part of the click.
    EXPECT_EQ(selectedDuringActivation, QList<int>{2});
    EXPECT_EQ(bar->ItemIndex(), 0);

    // A plain window is brought to the front.
    mdiTabsClickButton(bar, 1);
    EXPECT_EQ(area()->activeSubWindow(), subs[1]);
    // StackingOrder lists windows from bottom to top, so the last entry is the frontmost one.
    EXPECT_EQ(area()->subWindowList(QMdiArea::StackingOrder).last(), subs[1]);
    EXPECT_EQ(bar->ItemIndex(), 1);
}

// Counterpart of the test above: a minimised window is restored by a click only if its button is
// not the selected one yet.
TEST_F(MdiTabBarMainForm, ClickOnTheSelectedButtonDoesNothing)
{
    const QList<QMdiSubWindow*> subs = openThree();
    subs[2]->showMinimized();
    QApplication::processEvents();
    // The minimised window has to remain the area's current one; otherwise the selection could
    // move and the click would land on an unselected button.
    ASSERT_EQ(area()->currentSubWindow(), subs[2]);
    ASSERT_EQ(bar->ItemIndex(), 2);
    mdiTabsClickButton(bar, 2);
    EXPECT_TRUE(subs[2]->isMinimized()) << "the selected button's window is not restored";
    EXPECT_EQ(bar->ItemIndex(), 2);
}

TEST_F(MdiTabBarMainForm, ClicksBesideTheButtonsActivateNothing)
{
    // The width is chosen so that the columns do not fill the bar. For a viewport 1050 wide there
    // are 10 columns of 100 and a strip of 50 that belongs to no button.
    form->resize(1050, 700);
    QApplication::processEvents();
    const QList<QMdiSubWindow*> subs = openThree();
    area()->setActiveSubWindow(subs[0]);
    const int width = bar->viewport()->width();
    ASSERT_EQ(bar->ColumnCount(), width / 100);
    ASSERT_GT(width % 100, 10) << "a strip right of the last full column";
    // Five pixels from the right edge is inside that strip, which the assertion above keeps more
    // than 10 wide.
    mdiTabsClick(bar, QPoint(width - 5, 10));
    mdiTabsClick(bar, QPoint(350, 10)); // right of the last button
    mdiTabsClick(bar, QPoint(50, 25));  // below the row of buttons
    EXPECT_EQ(area()->activeSubWindow(), subs[0]);
    EXPECT_EQ(bar->ItemIndex(), 0);
}

TEST_F(MdiTabBarMainForm, CaptionAndHintFollowTheForm)
{
    const QList<QMdiSubWindow*> subs = openThree();
    // The title changes after the button exists, so the caption has to come from the form at the
    // time it is read and not from a copy made on opening.
    subs[1]->widget()->setWindowTitle(QStringLiteral("Товари: 2024"));
    EXPECT_EQ(bar->Items()[1]->Caption(), QStringLiteral("Товари: 2024"));

    // A form without a caption shows the item's own, empty for the buttons of the hook.
    QMdiSubWindow* untitled = open(QString());
    TMdiGrpButtonItem* item = bar->FindFormButton(untitled);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Caption(), QString());
    // The item's own caption shows only because the form has no title; the other items keep
    // following their forms.
    item->SetCaption(QStringLiteral("Без назви"));
    EXPECT_EQ(item->Caption(), QStringLiteral("Без назви"));

    // Hints: the form's hint, else the caption; nothing over no button.
    subs[0]->widget()->setToolTip(QStringLiteral("Список контрагентів"));
    struct Row {
        int button;
        const char* text;
    };
    // Button 0 has a form with a tool tip, which wins over its title; button 2 has none, so its
    // caption is shown instead.
    for (const Row& row : {Row{0, "Список контрагентів"}, Row{2, "Рахунки"}}) {
        const QPoint pos = bar->ButtonRect(row.button).center();
        QHelpEvent help(QEvent::ToolTip, pos, bar->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(bar->viewport(), &help);
        EXPECT_EQ(QToolTip::text(), QString::fromUtf8(row.text));
    }
    // The four open windows take up the first 400 pixels, so the right end of the bar has no
    // button under it.
    const QPoint empty(bar->viewport()->width() - 5, 5);
    QHelpEvent none(QEvent::ToolTip, empty, bar->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(bar->viewport(), &none);
    // The event must be left unaccepted there, which tells Qt that the bar had no hint to show for
    // this position.
    EXPECT_FALSE(none.isAccepted());
}

TEST_F(MdiTabBarMainForm, ActivatingAWindowScrollsItsButtonIntoView)
{
    const int columns = bar->ColumnCount();
    ASSERT_EQ(bar->VisibleRows(), 1);
    QList<QMdiSubWindow*> subs;
    // Three more windows than fit in one row force a second row and with it the scroll bar. With
    // 10 columns, for example, 13 windows are opened.
    for (int i = 0; i < columns + 3; ++i) subs << open(QStringLiteral("Список %1").arg(i + 1));
    QApplication::processEvents();
    ASSERT_TRUE(bar->verticalScrollBar()->isVisible());
    const int shownColumns = bar->ColumnCount(); // the scroll bar takes its width
    ASSERT_GT(bar->MaxScrollPosition(), 0);

    // The last window is active: its row is the visible one.
    const int last = int(subs.size()) - 1;
    // Rows are counted from 0. If the scroll bar leaves 9 columns, the last of 13 windows has
    // index 12 and is in row 12 / 9 = 1.
    EXPECT_EQ(bar->ScrollPosition(), last / shownColumns);
    // Only the x of the rectangle is used: the row scrolled to is drawn at the top of the bar, so
    // y = 10 hits it whatever its number.
    EXPECT_EQ(bar->ButtonAtPoint(bar->ButtonRect(last).center().x(), 10), last);

    area()->setActiveSubWindow(subs[0]);
    EXPECT_EQ(bar->ScrollPosition(), 0);
    EXPECT_EQ(bar->ButtonAtPoint(10, 10), 0);
}

TEST_F(MdiTabBarMainForm, KeysMoveTheSelectionWithoutActivatingUntilEnter)
{
    const QList<QMdiSubWindow*> subs = openThree();
    bar->setFocus();
    mdiTabsKey(bar, Qt::Key_Left);
    EXPECT_EQ(bar->ItemIndex(), 1);
    // After the arrow key the selection and the active window differ on purpose: button 1 is
    // selected while the third window stays active. Return brings them together again.
    EXPECT_EQ(area()->activeSubWindow(), subs[2]);
    mdiTabsKey(bar, Qt::Key_Return);
    EXPECT_EQ(area()->activeSubWindow(), subs[1]);
    EXPECT_EQ(bar->ItemIndex(), 1);
}

TEST(MdiTabBarLayout, ButtonRectsAndHitTesting)
{
    // Five buttons of 100 x 21 on 250 x 60: two columns, two whole rows and a partial one.
    auto bar = mdiTabsStandalone(QSize(250, 60), {"A", "B", "C", "D", "E"});
    // 250 / 100 gives 2 columns with 50 pixels over, and 60 / 21 gives 2 whole rows with 18 over.
    ASSERT_EQ(bar->ColumnCount(), 2);
    ASSERT_EQ(bar->VisibleRows(), 2);
    EXPECT_EQ(bar->ButtonRect(0), QRect(0, 0, 100, 21));
    // Buttons fill row by row: index 3 is in column 3 % 2 = 1 and row 3 / 2 = 1, hence the corner
    // at (100, 21).
    EXPECT_EQ(bar->ButtonRect(3), QRect(100, 21, 100, 21));
    struct Row {
        QPoint point;
        int index;
    };
    // (199, 41) is the last pixel of button 3, at 100 + 100 - 1 and 21 + 21 - 1, and guards
    // against an error of one at the edges. Points beside the buttons, in a partial row or outside
    // the bar give -1.
    const Row rows[] = {
        {{10, 10}, 0},   {{110, 10}, 1}, {{10, 30}, 2},   {{199, 41}, 3},
        {{210, 10}, -1}, // the strip right of the last full column
        {{50, 50}, -1},  // the partly visible third row
        {{-1, 5}, -1},   {{5, 60}, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bar->ButtonAtPoint(row.point.x(), row.point.y()), row.index)
            << row.point.x() << "," << row.point.y();

    QList<int> clicked;
    bar->OnButtonClicked = [&](MdiTabsBar*, int index) { clicked << index; };
    // Skips the two points outside the viewport, which no real click could have. Of the six left,
    // two hit no button, so four clicks are expected.
    for (const Row& row : rows)
        if (row.point.x() >= 0 && row.point.y() < 60) mdiTabsClick(bar.get(), row.point);
    EXPECT_EQ(clicked, (QList<int>{0, 1, 2, 3}));
    // Released over another button, or beside the buttons: no click.
    mdiTabsMouse(bar.get(), QEvent::MouseButtonPress, QPoint(10, 10));
    mdiTabsMouse(bar.get(), QEvent::MouseButtonRelease, QPoint(110, 10));
    mdiTabsMouse(bar.get(), QEvent::MouseButtonPress, QPoint(110, 10));
    mdiTabsMouse(bar.get(), QEvent::MouseButtonRelease, QPoint(210, 10));
    EXPECT_EQ(clicked, (QList<int>{0, 1, 2, 3}));

    // One button a row, as wide as the bar.
    bar->SetButtonOptions(MdiTabsBar::gboFullSize | MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    QApplication::processEvents();
    EXPECT_EQ(bar->ColumnCount(), 1);
    // Five rows of 21 need 105 pixels and only 60 are there, so a scroll bar narrows the viewport.
    // The expected width is therefore read from the viewport and not taken as 250.
    EXPECT_EQ(bar->ButtonRect(1), QRect(0, 21, bar->viewport()->width(), 21));
    EXPECT_EQ(bar->ButtonAtPoint(bar->viewport()->width() - 1, 30), 1);
}

TEST(MdiTabBarLayout, ScrollingWithTheWheelAndIntoView)
{
    auto bar = mdiTabsStandalone(QSize(250, 29), {"A", "B", "C", "D", "E"});
    ASSERT_EQ(bar->VisibleRows(), 1);
    ASSERT_EQ(bar->ColumnCount(), 2);
    EXPECT_TRUE(bar->verticalScrollBar()->isVisible());
    // Five buttons in two columns make three rows; with one visible, the last position is 3 - 1 =
    // 2.
    EXPECT_EQ(bar->MaxScrollPosition(), 2);

    bar->ScrollIntoView(4);
    // Positions count rows, not pixels: button 4 is in row 4 / 2 = 2, and button 1 below is in row
    // 0.
    EXPECT_EQ(bar->ScrollPosition(), 2);
    EXPECT_EQ(bar->ButtonAtPoint(10, 10), 4);
    bar->ScrollIntoView(1);
    EXPECT_EQ(bar->ScrollPosition(), 0);
    bar->ScrollIntoView(7); // no such button
    EXPECT_EQ(bar->ScrollPosition(), 0);

    mdiTabsWheel(bar.get(), -120);
    EXPECT_EQ(bar->ScrollPosition(), 1);
    mdiTabsWheel(bar.get(), 120);
    EXPECT_EQ(bar->ScrollPosition(), 0);
    mdiTabsWheel(bar.get(), -120, Qt::ControlModifier);
    EXPECT_EQ(bar->ScrollPosition(), 1) << "a page is one visible row";
    // With Shift the wheel leaves the position at 1 although there is still a row to scroll to, so
    // the unchanged value is not just the end of the range.
    mdiTabsWheel(bar.get(), -120, Qt::ShiftModifier);
    EXPECT_EQ(bar->ScrollPosition(), 1);

    // The scroll bar's own steps.
    bar->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar->ScrollPosition(), 2);
    EXPECT_EQ(bar->ButtonAtPoint(10, 10), 4);

    // Once all buttons fit again, nothing scrolls them out of view.
    bar->Items().Delete(4);
    // The highest index goes first, so the remaining indexes stay valid while items are removed.
    bar->Items().Delete(3);
    bar->Items().Delete(2);
    QApplication::processEvents();
    EXPECT_FALSE(bar->verticalScrollBar()->isVisible());
    EXPECT_EQ(bar->MaxScrollPosition(), 0);
    mdiTabsWheel(bar.get(), -120);
    // Two buttons fill a single row. The old position of 2 has to fall back to 0, and the wheel
    // must not move it again, or the bar would look empty.
    EXPECT_EQ(bar->ScrollPosition(), 0);
    EXPECT_EQ(bar->ButtonAtPoint(10, 10), 0);
}

TEST(MdiTabBarLayout, ABarLowerThanAButtonShowsNoneAndDoesNotHang)
{
    // 10 / 21 gives no whole row. Scrolling a button into view can never succeed here, so
    // ScrollIntoView has to end without reaching it.
    auto bar = mdiTabsStandalone(QSize(250, 10), {"A", "B", "C", "D", "E"});
    ASSERT_EQ(bar->VisibleRows(), 0);
    bar->ScrollIntoView(4);
    EXPECT_LE(bar->ScrollPosition(), bar->MaxScrollPosition());
    EXPECT_EQ(bar->ButtonAtPoint(10, 5), -1);
    bar->grab(); // paints only the background
}

TEST(MdiTabBarKeyboard, ArrowsPagesHomeEndAndEnter)
{
    auto bar = mdiTabsStandalone(QSize(250, 60), {"A", "B", "C", "D", "E"});
    QList<int> clicked;
    bar->OnButtonClicked = [&](MdiTabsBar*, int index) { clicked << index; };
    struct Step {
        int key;
        int expected;
    };
    // Two columns, two visible rows; moves stop at the first and last buttons.
    const Step steps[] = {
        {Qt::Key_Right, 0}, {Qt::Key_Right, 1},  {Qt::Key_Down, 3},   {Qt::Key_Down, 4},
        {Qt::Key_Up, 2},    {Qt::Key_Left, 1},   {Qt::Key_End, 4},    {Qt::Key_Right, 4},
        {Qt::Key_Home, 0},  {Qt::Key_Left, 0},   {Qt::Key_PageDown, 2}, {Qt::Key_PageUp, 0},
    };
    // The buttons lie in rows {0, 1}, {2, 3}, {4}. The first Right goes from no selection to 0.
    // Down adds the two columns: 1 to 3, then 3 to 5, which is held at 4. PageDown goes from 0 to
    // 2, one row on although two are visible.
    for (const Step& step : steps) {
        mdiTabsKey(bar.get(), step.key);
        EXPECT_EQ(bar->ItemIndex(), step.expected) << "key " << step.key;
    }
    EXPECT_TRUE(clicked.isEmpty()) << "moving the selection clicks nothing";
    mdiTabsKey(bar.get(), Qt::Key_End);
    // Button 4 is in row 2. With two rows visible it is enough to scroll by one, showing rows 1
    // and 2.
    EXPECT_EQ(bar->ScrollPosition(), 1) << "the new button is scrolled into view";
    mdiTabsKey(bar.get(), Qt::Key_Space);
    mdiTabsKey(bar.get(), Qt::Key_Enter);
    // Space and Enter each click button 4 although it is selected already, so clicks from the
    // keyboard are not dropped for the selected button.
    EXPECT_EQ(clicked, (QList<int>{4, 4}));

    // Without group style the focus moves and Enter clicks the focused button.
    clicked.clear();
    bar->SetButtonOptions(MdiTabsBar::gboShowCaptions);
    // Leaving group style drops the selection at once, so from here on only FocusIndex shows what
    // the keys do.
    EXPECT_EQ(bar->ItemIndex(), -1);
    mdiTabsKey(bar.get(), Qt::Key_Home);
    mdiTabsKey(bar.get(), Qt::Key_Right);
    EXPECT_EQ(bar->FocusIndex(), 1);
    EXPECT_EQ(bar->ItemIndex(), -1);
    mdiTabsKey(bar.get(), Qt::Key_Return);
    EXPECT_EQ(clicked, QList<int>{1});

    // No buttons: nothing to move or click.
    clicked.clear();
    bar->SetButtonOptions(MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    bar->Items().Clear();
    // With no items there is no valid index to clamp to; the moves must leave -1 in place and the
    // click keys must not report an index.
    for (int key : {Qt::Key_Right, Qt::Key_End, Qt::Key_Return, Qt::Key_Space}) mdiTabsKey(bar.get(), key);
    EXPECT_EQ(bar->ItemIndex(), -1);
    EXPECT_TRUE(clicked.isEmpty());
}

TEST(MdiTabBarItems, SelectionAcrossChangesOfTheItems)
{
    auto bar = mdiTabsStandalone(QSize(400, 29), {"A", "B", "C"});
    // A reference to the bar's own collection, so each change below goes through the bar's
    // reaction to changed items.
    TMdiGrpButtonItems& items = bar->Items();

    // A plain change clears the selection.
    bar->SetItemIndex(1);
    items.Add()->SetCaption(QStringLiteral("D"));
    // The selection goes even though the new item was appended and button 1 did not move. Outside
    // a batch the bar does not try to follow the selected item.
    EXPECT_EQ(bar->ItemIndex(), -1);
    bar->SetItemIndex(1);
    // Moves "D" from the end to the front, which shifts the others by one; a kept index would now
    // point at a different button.
    items.Items(3)->SetIndex(0);
    EXPECT_EQ(mdiTabsCaptions(bar.get()), (QStringList{"D", "A", "B", "C"}));
    EXPECT_EQ(bar->ItemIndex(), -1);

    // A batch keeps the selected item selected at its new place.
    bar->SetItemIndex(2); // "B"
    // Updates nest. The items go from D, A, B, C to A, B, C and then to A, B, C, E, and the inner
    // EndUpdate must not end the batch yet. Until the outer one does, index 2 still stands
    // although "B" is already at 1.
    items.BeginUpdate();
    items.Delete(0);
    items.BeginUpdate();
    items.Add()->SetCaption(QStringLiteral("E"));
    items.EndUpdate();
    EXPECT_EQ(bar->ItemIndex(), 2) << "nothing happens before the outermost batch ends";
    items.EndUpdate();
    EXPECT_EQ(bar->ItemIndex(), 1);
    EXPECT_EQ(mdiTabsCaptions(bar.get()), (QStringList{"A", "B", "C", "E"}));

    // The batch's memory ends with it: a later change does not bring back "B".
    bar->SetItemIndex(3);
    // If the item remembered by the batch were kept, this change would select "B" again at index 1
    // instead of leaving -1.
    items.Add();
    EXPECT_EQ(bar->ItemIndex(), -1);

    // The selected item deleted within a batch: no selection.
    bar->SetItemIndex(0);
    items.Clear();
    EXPECT_EQ(bar->ItemIndex(), -1);
    // The focus index is cleared as well; left at 0 it would point into an empty list.
    EXPECT_EQ(bar->FocusIndex(), -1);

    // Without group style there is no selection.
    items.Add();
    bar->SetItemIndex(0);
    EXPECT_EQ(bar->ItemIndex(), 0);
    bar->SetButtonOptions(MdiTabsBar::gboShowCaptions);
    EXPECT_EQ(bar->ItemIndex(), -1);
    // Setting an index is ignored without group style, not only cleared once when the option is
    // dropped.
    bar->SetItemIndex(0);
    EXPECT_EQ(bar->ItemIndex(), -1);
}

TEST(MdiTabBarItems, AssignCopiesItemsSizesAndOptions)
{
    auto source = mdiTabsStandalone(QSize(400, 29), {"A", "B"}, 80);
    source->SetButtonOptions(MdiTabsBar::gboFullSize | MdiTabsBar::gboShowCaptions);
    // Only the second item gets an image index and a hint, so the copy has to take these from each
    // item and not just the captions.
    source->Items()[1]->SetImageIndex(3);
    source->Items()[1]->SetHint(QStringLiteral("Підказка"));
    // A new bar starts at 23 x 22 in group style, so the 80 x 21 and the options found below can
    // only have come from Assign.
    MdiTabsBar copy;
    copy.Assign(*source);
    EXPECT_EQ(mdiTabsCaptions(&copy), (QStringList{"A", "B"}));
    EXPECT_EQ(copy.Items()[1]->ImageIndex(), 3);
    EXPECT_EQ(copy.Items()[1]->Hint(), QStringLiteral("Підказка"));
    EXPECT_EQ(copy.ButtonWidth(), 80);
    EXPECT_EQ(copy.ButtonHeight(), 21);
    EXPECT_EQ(copy.ButtonOptions(), MdiTabsBar::gboFullSize | MdiTabsBar::gboShowCaptions);
    // Destroying the source shows that the copy has items of its own.
    source.reset();
    EXPECT_EQ(copy.Items().Count(), 2) << "a copy, not shared";
}

TEST(MdiTabBarItems, ClickOrderOwnHandlerActionThenBar)
{
    auto bar = mdiTabsStandalone(QSize(400, 29), {"A", "B", "C"});
    QStringList calls;
    bar->OnButtonClicked = [&](MdiTabsBar*, int index) { calls << QStringLiteral("bar %1").arg(index); };
    bar->Items()[0]->OnClick = [&](TMdiGrpButtonItem* item) { calls << QStringLiteral("item ") + item->Caption(); };
    auto action = std::make_unique<QAction>(QStringLiteral("Дія"));
    QObject::connect(action.get(), &QAction::triggered, [&] { calls << QStringLiteral("action"); });
    // The bar does not own the action; the test frees it below. While it is set, its text serves
    // as the button's caption.
    bar->Items()[1]->SetAction(action.get());
    EXPECT_EQ(bar->Items()[1]->Caption(), QStringLiteral("Дія"));
    for (int i = 0; i < 3; ++i) mdiTabsClickButton(bar.get(), i);
    // A click goes to one receiver only: the item's own handler, else its action, and the bar's
    // handler when the item has neither. Button 0 therefore never reaches the bar's handler.
    EXPECT_EQ(calls, (QStringList{"item A", "action", "bar 2"}));

    // A freed action is forgotten.
    action.reset();
    EXPECT_EQ(bar->Items()[1]->Action(), nullptr);
    calls.clear();
    // Clears the selection left by the earlier clicks, so the next one is a click on an unselected
    // button.
    bar->SetItemIndex(-1);
    // With the action gone the button has no receiver of its own, and the click falls through to
    // the bar's handler.
    mdiTabsClickButton(bar.get(), 1);
    EXPECT_EQ(calls, QStringList{"bar 1"});
}

TEST(MdiTabBarPainting, StatesHotTrackingAndColours)
{
    auto bar = mdiTabsStandalone(QSize(250, 29), {"A", "B", "C", "D", "E"});
    struct Drawn {
        int index;
        MdiTabsBar::TButtonDrawState state;
    };
    QList<Drawn> drawn;
    // The handler takes the place of the default drawing and records the index and state of each
    // button painted.
    bar->SetOnDrawButton([&](MdiTabsBar*, int index, QPainter*, const QRect&, MdiTabsBar::TButtonDrawState state) {
        drawn << Drawn{index, state};
    });
    QList<int> hot;
    bar->OnHotButton = [&](MdiTabsBar*, int index) { hot << index; };

    bar->SetItemIndex(1);
    mdiTabsMouse(bar.get(), QEvent::MouseMove, QPoint(10, 10));
    mdiTabsMouse(bar.get(), QEvent::MouseMove, QPoint(20, 12)); // same button: no event
    // grab paints at once. The event loop is not run between setting the handler and the checks,
    // so no queued repaint adds further entries to the list.
    bar->grab();
    ASSERT_EQ(drawn.size(), 2) << "only the visible row is drawn";
    EXPECT_EQ(drawn[0].index, 0);
    // The visible row holds buttons 0 and 1. The mouse is over the first and the second is
    // selected, so each shows exactly one state.
    EXPECT_EQ(mdiTabsUnfocused(drawn[0].state), MdiTabsBar::TButtonDrawState(MdiTabsBar::bdsHot));
    EXPECT_EQ(mdiTabsUnfocused(drawn[1].state), MdiTabsBar::TButtonDrawState(MdiTabsBar::bdsSelected));

    // Pressed and still under the mouse: drawn down.
    drawn.clear();
    mdiTabsMouse(bar.get(), QEvent::MouseButtonPress, QPoint(10, 10));
    bar->grab();
    // Pressing adds the down state to the hot one instead of replacing it.
    EXPECT_EQ(mdiTabsUnfocused(drawn[0].state), MdiTabsBar::bdsHot | MdiTabsBar::bdsDown);
    mdiTabsMouse(bar.get(), QEvent::MouseButtonRelease, QPoint(10, 10));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar->viewport(), &leave);
    // One entry for two moves shows that the event fires only when the hot button changes; -1
    // reports that the mouse has left the buttons.
    EXPECT_EQ(hot, (QList<int>{0, -1}));

    // The default drawing: hot and selected buttons in the hot-track colour family.
    bar->SetOnDrawButton({});
    // The release above was a click on button 0 and selected it, so the selection is put back on
    // button 1 to have one hot and one selected button.
    bar->SetItemIndex(1);
    mdiTabsMouse(bar.get(), QEvent::MouseMove, QPoint(10, 10));
    const QImage image = bar->grab().toImage();
    // (3, 18) is near the lower left corner, inside the frame and away from the caption, so it
    // shows the plain fill. (103, 18) is the same spot of the next button, 100 pixels on.
    const QColor hotFill = image.pixelColor(3, 18);
    const QColor selectedFill = image.pixelColor(103, 18);
    EXPECT_EQ(hotFill, bar->HotTrackColor());
    EXPECT_LT(selectedFill.lightness(), hotFill.lightness());
    // Hue is in degrees. Colours are rounded to whole channel values when they are lightened or
    // darkened, so a shift of a few degrees is allowed.
    EXPECT_NEAR(selectedFill.hslHue(), hotFill.hslHue(), 3);
    EXPECT_LT(image.pixelColor(100, 10).lightness(), selectedFill.lightness()) << "a darker frame";
}

TEST(MdiTabBarPainting, GradientBackgroundAndImages)
{
    // No captions are passed, so the bar has no buttons and the grab shows nothing but the
    // background.
    auto bar = mdiTabsStandalone(QSize(250, 40), {});
    bar->SetDrawingStyle(MdiTabsBar::dsGradient);
    bar->SetGradientStartColor(QColor(255, 255, 255));
    bar->SetGradientEndColor(QColor(0, 0, 0));
    QImage image = bar->grab().toImage();
    // White to black over 40 rows changes by about 6 a row; the limits leave room for two steps at
    // either end.
    EXPECT_GT(image.pixelColor(5, 0).lightness(), 240);
    EXPECT_LT(image.pixelColor(5, 39).lightness(), 15);
    EXPECT_EQ(image.pixelColor(5, 20), image.pixelColor(200, 20)) << "vertical";

    QPixmap red(16, 16);
    red.fill(Qt::red);
    bar->SetImages({QIcon(red)});
    bar->CreateButton()->SetImageIndex(0);
    // The list has a single icon, so index 5 lies past its end and must be skipped without reading
    // it.
    bar->CreateButton()->SetImageIndex(5); // no such image: not drawn
    QApplication::processEvents();
    image = bar->grab().toImage();
    // The image is expected at (3, 2) inside the button; 8 more each way is the middle of the 16 x
    // 16 square. The second button is checked at the same place, 100 pixels to the right.
    EXPECT_EQ(image.pixelColor(3 + 8, 2 + 8), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(103 + 8, 2 + 8), QColor(Qt::red));
}

TEST(MdiTabBarReorder, DropIndexInsertionAndMove)
{
    MdiTabsDropTarget target;
    MdiTabsDropTarget* bar = &target;
    bar->SetButtonWidth(100);
    bar->SetButtonHeight(21);
    for (const char* caption : {"A", "B", "C"}) bar->CreateButton()->SetCaption(QString::fromUtf8(caption));
    bar->resize(400, 29);
    bar->show();
    QApplication::processEvents();
    bar->SetButtonOptions(MdiTabsBar::gboAllowReorder | MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    // Selects "B", which is not the button being dragged, so the drop has to carry the selection
    // to a new index.
    bar->SetItemIndex(1);
    QList<QPair<int, int>> moves;
    bar->OnReorderButton = [&](MdiTabsBar*, int from, int to) { moves << qMakePair(from, to); };
    // The press makes the bar remember which button is dragged. The drag handlers need this as
    // well as the data, as the stray move at the end shows.
    mdiTabsMouse(bar, QEvent::MouseButtonPress, QPoint(10, 10)); // takes "A"

    QMimeData mime;
    // The bar's own format name marks the data as one of its buttons.
    mime.setData(QStringLiteral("application/x-vedarii-mdi-button"), "0");
    struct Row {
        QPoint point;
        bool accepted;
    };
    const Row rows[] = {
        {{10, 10}, false},  // before itself
        {{60, 10}, false},  // right half of itself: just after itself
        {{140, 10}, false}, // left half of "B": the same place
        {{160, 10}, true},  // right half of "B": after it
        {{350, 10}, true},  // past the last button
        {{350, 25}, true},  // below the row of the slot after the last button
    };
    // The pointer chooses a gap between buttons, with the middle of each button as the border. At
    // 140 it is left of the middle of "B" (150), so the gap is 1; at 160 it is 2. Gaps 0 and 1
    // both leave "A" where it is and are refused.
    for (const Row& row : rows) {
        QDragMoveEvent move(row.point, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        bar->dragMoveEvent(&move);
        EXPECT_EQ(move.isAccepted(), row.accepted) << row.point.x() << "," << row.point.y();
    }

    QDropEvent drop(QPointF(350, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    bar->dropEvent(&drop);
    EXPECT_EQ(mdiTabsCaptions(bar), (QStringList{"B", "C", "A"}));
    // "B" moved from index 1 to 0 when "A" left the front, and the selection went with it.
    EXPECT_EQ(bar->ItemIndex(), 0) << "the selected button stays selected";
    // The handler gets the final index, not the gap. Dropped past the end, "A" aims at gap 3, but
    // taking it out first moves the others down, so it ends at 2.
    EXPECT_EQ(moves, (QList<QPair<int, int>>{{0, 2}}));

    // Without a button taken, or without reordering, nothing is accepted.
    QDragMoveEvent stray(QPoint(160, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The drop has finished the drag, so a further move with the same valid data is refused at a
    // point that was accepted before.
    bar->dragMoveEvent(&stray);
    EXPECT_FALSE(stray.isAccepted());
    bar->SetButtonOptions(MdiTabsBar::gboGroupStyle | MdiTabsBar::gboShowCaptions);
    // With reordering switched off the press takes no button, so the move that follows is refused
    // too.
    mdiTabsMouse(bar, QEvent::MouseButtonPress, QPoint(10, 10));
    QDragMoveEvent off(QPoint(160, 10), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    bar->dragMoveEvent(&off);
    EXPECT_FALSE(off.isAccepted());
}
