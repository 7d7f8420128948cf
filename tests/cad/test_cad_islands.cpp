// The editor of an island of a hall plan over a real database, its contour drawn in the
// plan window.
#include "CadEditorFixture.h"

#include "cad/editor/CadIslandForm.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/ListCadIslandForm.h"
#include "framework/lists/DocListGridForm.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/EditorRegistry.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTabBar>
#include <QLineEdit>
#include <QComboBox>
#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QFile>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QPointer>
#include <QTableView>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Exercises the island editor on a database that holds one hall plan, key 3 in period 1, whose DXF
// file is made during set-up. Tests add templates, open the form through open(), and change it by
// typing, by its record or by its actions. The plan window is not worked by hand: drawContour()
// installs a modal runner that clicks the points and confirms, so it has to be called before the
// editor opens that window. Results are checked in the form's record, in the line that names an
// empty required field, and in CAD_ISLAND after a save.
class CadIslandTest : public testsupport::CadEditorTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function; without this wrapper
        // the steps below would run on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(CadEditorTest::SetUp());
        auto d = cad::DxfDrawing::CreateNew();
        d->EnsureLayer(QStringLiteral("WALLS"));
        const QString path = dir.filePath(QStringLiteral("hall.dxf"));
        // The drawing goes through a file because the plan's row stores the file's bytes in
        // CL_FILE, which are read back just below.
        d->Save(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME"),
                QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
                QStringLiteral("CL_GRID_MINOR")},
               {3, 1, QStringLiteral("Зал"), QStringLiteral("hall.dxf"), f.readAll(), 1000.0, 1});
    }
    // Templates go into period 1, the plan's period. In these tests kind 2 is an island template,
    // and a hatchAdd of -1 makes the editor ask for a hatch while 0 does not.
    void addTemplate(int key, int kind, int hatchAdd = 0)
    {
        insert(QStringLiteral("CAD_TEMPLATE"),
               {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_SNAME"),
                QStringLiteral("CT_KIND"), QStringLiteral("CT_HATCH_ADD")},
               {key, 1, QStringLiteral("Шаблон %1").arg(key), kind, hatchAdd});
    }
    // Key 0 makes a new island on plan 3, where InitNewIsland has to follow OpenIsland; another
    // key loads the stored island. The caller owns the form and can read its state after an action
    // closes it.
    std::unique_ptr<cad::TCadIslandForm> open(int key)
    {
        auto form = std::make_unique<cad::TCadIslandForm>();
        form->OpenIsland(nullptr, key, settings);
        if (key == 0) form->InitNewIsland(3);
        form->show();
        return form;
    }
    // The plan window draws the contour through the points and is confirmed.
    void drawContour(const QList<QPointF>& points)
    {
        // Nothing is drawn yet: the lambda runs when the editor opens a dialog. The points are
        // captured by value because that happens after drawContour() has returned.
        core::setModalRunner([this, points](QDialog& dialog) {
            auto* w = dynamic_cast<cad::TCadDrawForm*>(&dialog);
            // A dialog other than the plan window is rejected at once, so an unexpected one makes
            // its caller see a refusal instead of waiting for input.
            if (!w) return int(QDialog::Rejected);
            modes << w->Mode();
            // A stored contour is shown closed: "Новий" starts another.
            if (!w->Contour().isEmpty()) w->NewStandAction->trigger();
            // The points are in plan coordinates, and the callers repeat the first point at the
            // end to close the contour.
            for (QPointF p : points) w->ClickAt(p);
            w->SaveAction->trigger();
            // Passes on the result the window itself has set rather than a fixed Accepted, so a
            // drawing that the window refuses is seen by the editor.
            return w->result();
        });
    }
    // Gets one entry for each run of the plan window, so its length also tells how often the
    // window was opened.
    QList<int> modes;
};

TEST_F(CadIslandTest, ANewIslandGetsThePeriodsOnlyIslandTemplate)
{
    // Kind 1 must be passed over: with template 5 of kind 1 and template 6 of kind 2, only 6 is a
    // candidate and becomes the default.
    addTemplate(5, 1);
    addTemplate(6, 2);
    auto form = open(0);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("CI_TEMPLATE_ID")), 6);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("CI_LAYOUT_ID")), 3);
    EXPECT_EQ(form->Record()->asInteger(QStringLiteral("CI_MASTER_USER")), settings.value(QStringLiteral("U_KEY_ID")).toInt());
    // A second island template makes the choice ambiguous, so the next new island starts with no
    // template instead of an arbitrary one.
    addTemplate(7, 2);
    auto second = open(0);
    EXPECT_TRUE(second->Record()->isNull(QStringLiteral("CI_TEMPLATE_ID")));
}

TEST_F(CadIslandTest, TheEditorsListButtonsShowTheirDots)
{
    addTemplate(6, 2);
    auto form = open(0);
    QApplication::processEvents();
    // The "..." of the plan, template, type and state lists is on their buttons.
    for (const char* name : {"OpenCadLayoutAction", "OpenCadTemplateAction", "OpenTypeIslandAction", "OpenStateIslandAction"}) {
        QToolButton* button = nullptr;
        // Buttons are found by the name of their default action. Not every tool button has to have
        // one, hence the null check before the name is read.
        for (auto* b : form->findChildren<QToolButton*>())
            if (b->defaultAction() && b->defaultAction()->objectName() == QLatin1String(name)) button = b;
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), QStringLiteral("...")) << name;
    }
}

TEST_F(CadIslandTest, TheContourDrawnOnThePlanIsStoredFromItsLowerLeftCorner)
{
    addTemplate(6, 2);
    auto form = open(0);
    // Without a contour the save stops at the contour.
    EXPECT_FALSE(form->SaveIsland());
    EXPECT_EQ(count(QStringLiteral("CAD_ISLAND")), 0);
    // A right triangle with both legs 1000 long, so its area is 1000 * 1000 / 2 = 500000 square
    // plan units, stored as 0.5 in CI_AREA. Its smallest x and y, 5000 and 3000, become the
    // island's position.
    drawContour({{5000, 3000}, {6000, 3000}, {6000, 4000}, {5000, 3000}});
    ASSERT_TRUE(form->EditContour());
    // The plan window was opened once, in mode 8, the mode this editor uses for an island's
    // contour.
    EXPECT_EQ(modes, QList<int>{8});
    EXPECT_FALSE(form->ContourImage()->picture().isNull());
    form->Action("SaveIslandAction")->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CI_LAYOUT_X||'/'||CI_LAYOUT_Y||'/'||CI_AREA||'/'||CI_TEMPLATE_ID FROM CAD_ISLAND"))
                  .toString(),
              QStringLiteral("5000.000000000000/3000.000000000000/0.5000000000000000/6"));
    cad::TPointList points;
    ASSERT_TRUE(cad::ParseVertexText(value(QStringLiteral("SELECT CI_VERTEX FROM CAD_ISLAND")).toString(), points));
    // The closing point is stored too, hence four points for a triangle. They are relative to the
    // lower left corner: (6000, 4000) less (5000, 3000) gives (1000, 1000).
    ASSERT_EQ(points.size(), 4);
    EXPECT_EQ(points.first(), (cad::TPoint3{0, 0, 0}));
    EXPECT_EQ(points.at(2), (cad::TPoint3{1000, 1000, 0}));
}

TEST_F(CadIslandTest, TheRotationKeepsItsStoredValueThroughContourEditingAndSave)
{
    addTemplate(6, 2);
    insert(QStringLiteral("CAD_ISLAND"),
           {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_TEMPLATE_ID"),
            QStringLiteral("CI_SNAME"), QStringLiteral("CI_VERTEX"), QStringLiteral("CI_LAYOUT_X"),
            QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_ROTATION")},
           {9, 3, 6, QStringLiteral("Острів А"), QStringLiteral("0;0;0\r\n100;0;0\r\n100;100;0\r\n0;0;0"), 10.0, 20.0, 30.0});
    auto form = open(9);
    // The new contour moves the corner from x = 10 to x = 2000, so the query below can tell a
    // value that must change from the rotation and the name, which must not.
    drawContour({{2000, 1000}, {4000, 1000}, {4000, 2000}, {2000, 1000}});
    ASSERT_TRUE(form->EditContour());
    form->Action("SaveIslandAction")->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CI_ROTATION||'/'||CI_LAYOUT_X||'/'||CI_SNAME FROM CAD_ISLAND WHERE CI_KEY_ID=9"))
                  .toString(),
              QStringLiteral("30.00000000000000/2000.000000000000/Острів А"));
}

TEST_F(CadIslandTest, AHatchIsAskedOnlyByATemplateThatHatches)
{
    addTemplate(6, 2, -1);
    addTemplate(7, 2, 0);
    insert(QStringLiteral("CAD_HATCH"),
           {QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_PERIOD_ID"), QStringLiteral("CH_SNAME"), QStringLiteral("CH_KIND"),
            QStringLiteral("CH_PATTERN_NAME")},
           {4, 1, QStringLiteral("Сітка"), 2, QStringLiteral("NET")});
    auto form = open(0);
    form->Record()->setValue(QStringLiteral("CI_TEMPLATE_ID"), 6);
    form->Record()->setValue(QStringLiteral("CI_VERTEX"), QStringLiteral("0;0;0\r\n100;0;0\r\n100;100;0\r\n0;0;0"));
    // Setting the template in the record is enough to show the hatch group; no list has to be
    // touched. Template 6 was added with -1.
    EXPECT_TRUE(form->HatchBox()->isVisible());
    EXPECT_FALSE(form->SaveIsland());
    // The contour and the template are filled, so the missing hatch is what stops this save.
    EXPECT_EQ(form->focusWidget(), form->findChild<QWidget*>(QStringLiteral("HatchCB")));
    form->Record()->edit();
    // The hatch is set before the template changes, so that there is a value to drop: switching to
    // template 7 must both hide the group and clear the field, or a hidden hatch would be saved.
    form->Record()->setValue(QStringLiteral("CI_HATCH_ID"), 4);
    form->Record()->setValue(QStringLiteral("CI_TEMPLATE_ID"), 7);
    EXPECT_FALSE(form->HatchBox()->isVisible());
    EXPECT_TRUE(form->Record()->isNull(QStringLiteral("CI_HATCH_ID")));
    EXPECT_TRUE(form->SaveIsland()) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(value(QStringLiteral("SELECT CI_HATCH_ID FROM CAD_ISLAND")).isNull());
}

// Cancelling asks only about what the user changed: the defaults of a new island are the
// program's.
TEST_F(CadIslandTest, CancellingAnUntouchedNewIslandAsksNothingAndATouchedOneAsks)
{
    addTemplate(6, 2);
    {
        auto form = open(0);
        // Lets the events of showing the form finish before the messages are cleared, so that only
        // what cancelling asks is counted.
        QApplication::processEvents();
        messages->clear();
        form->CancelBtnClick();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->isVisible());
    }
    auto form = open(0);
    QApplication::processEvents();
    // Typed through the control, as a user's change; it is this kind of change that makes
    // cancelling ask.
    testsupport::typeText(form->findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Острів А"));
    messages->clear();
    // The two answers lead to different ends: Cancel returns to the editor with the text intact,
    // while No closes it and leaves the table empty.
    messages->answer(core::mrCancel);
    form->CancelBtnClick();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Були внесені зміни !\n\rЗаписати?")});
    EXPECT_TRUE(form->isVisible()) << "Cancel keeps the editor open";
    messages->answer(core::mrNo);
    form->CancelBtnClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(count(QStringLiteral("CAD_ISLAND")), 0);
}

// A save that stops at an empty contour names it in a line of the window, which stays while
// the mouse moves and goes once the contour is drawn.
TEST_F(CadIslandTest, TheLineNamingTheEmptyContourStaysUntilTheContourIsDrawn)
{
    addTemplate(6, 2);
    auto form = open(0);
    QApplication::processEvents();
    EXPECT_FALSE(form->SaveIsland());
    // The lookup returns the label while a required field is being named and null once there is
    // nothing to name; the tests below use both results.
    QLabel* line = core::RequiredFieldLine(form.get());
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «Конфігурація острову»."));
    QWidget* contour = form->findChild<QWidget*>(QStringLiteral("ContourGB"));
    // The mouse is moved over the window and over the contour's group, since either could be where
    // a hint bound to the pointer would vanish.
    for (QWidget* over : {static_cast<QWidget*>(form.get()), contour}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(over, &move);
    }
    QApplication::processEvents();
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(form->rect().contains(line->geometry())) << "inside the window";
    drawContour({{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}});
    // Goes through the action this time. The single template was already filled in as the default,
    // so drawing the contour is all that the save still needs.
    form->Action("EditConfigAction")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(core::RequiredFieldLine(form.get()), nullptr);
    EXPECT_TRUE(form->SaveIsland()) << messages->texts().join(u'\n').toStdString();
}

// Without a template the line names the template's row.
TEST_F(CadIslandTest, ASaveWithoutATemplateNamesTheTemplateInTheLine)
{
    addTemplate(6, 2);
    // With two island templates there is no default, so both the template and the contour are
    // empty. The template is checked first, and the line names it alone.
    addTemplate(7, 2);
    auto form = open(0);
    QApplication::processEvents();
    EXPECT_FALSE(form->SaveIsland());
    ASSERT_TRUE(core::RequiredFieldLine(form.get()));
    EXPECT_EQ(core::RequiredFieldLine(form.get())->text(), QStringLiteral("Потрібно заповнити поле «Шаблон»."));
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("CI_TEMPLATE_ID"), 6);
    // The line is gone as soon as the value is set, without events being processed in between.
    EXPECT_EQ(core::RequiredFieldLine(form.get()), nullptr);
}

// The line naming an empty field stands near the field and covers no control and no label
// of the window: not "Площа" of the "CAD" page beside the template's row, nor the buttons
// under the contour.
TEST_F(CadIslandTest, TheLineNamingAnEmptyFieldCoversNoControlAndNoLabel)
{
    addTemplate(6, 2);
    addTemplate(7, 2);
    auto form = open(0);
    QApplication::processEvents();
    struct Case {
        const char* field;
        const char* control;
        const char* text;
    };
    // The order follows the order of the save's checks: the second case is reached only because
    // the first one fills the template at the end of its pass. A null control skips the check of
    // nearness.
    const Case cases[] = {{"CI_TEMPLATE_ID", nullptr, "Потрібно заповнити поле «Шаблон»."},
                          {"CI_VERTEX", "ContourGB", "Потрібно заповнити поле «Конфігурація острову»."}};
    // The window laid out again and again (a line placing itself anew at every layout).
    struct Layouts : QObject {
        int count = 0;
        // Counts layout requests and returns false, so the form still gets the events it is being
        // watched for.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } layouts;
    // The filter object is declared after the form and so is destroyed first; Qt drops a destroyed
    // filter by itself.
    form->installEventFilter(&layouts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_FALSE(form->SaveIsland());
        QApplication::processEvents();
        // Starts from zero once the line has appeared, so the layouts needed to show it are not
        // held against it. In the 300 ms that follow fewer than five are allowed; a line that
        // moved at each layout would keep causing new ones.
        layouts.count = 0;
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_LT(layouts.count, 5) << "the line settles";
        QLabel* line = core::RequiredFieldLine(form.get());
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(form->rect().contains(line->geometry())) << "inside the window";
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w == line || !w->isVisible()) continue;
            // Only widgets that show something themselves are compared. Group boxes and plain
            // containers are left out because the line may lie inside them.
            const bool shown = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                               qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w) ||
                               qobject_cast<QAbstractScrollArea*>(w);
            if (!shown) continue;
            // The widget's rectangle is mapped to the form's coordinates, since its own geometry
            // is relative to its parent. The line's geometry is used as it is, which holds while
            // the label is a direct child of the form.
            const QRect r(w->mapTo(form.get(), QPoint(0, 0)), w->size());
            EXPECT_FALSE(r.intersects(line->geometry()))
                << "covers " << w->metaObject()->className() << " " << w->objectName().toStdString() << " \""
                << (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString() : std::string()) << "\"";
        }
        if (c.control) {
            // Near its field: within a line's height or so of the group's box.
            QWidget* control = form->findChild<QWidget*>(QLatin1String(c.control));
            const QRect near(control->mapTo(form.get(), QPoint(0, 0)), control->size());
            // The group's box grown by 40 pixels on each side has to touch the line; overlap with
            // the box itself is allowed.
            EXPECT_TRUE(near.adjusted(-40, -40, 40, 40).intersects(line->geometry()));
        }
        // The field filled, its line goes.
        form->Record()->edit();
        // The name is wrapped in a QByteArray so that the text is compared, not the pointers.
        if (QByteArray(c.field) == "CI_TEMPLATE_ID") form->Record()->setValue(QStringLiteral("CI_TEMPLATE_ID"), 6);
        else form->Record()->setValue(QStringLiteral("CI_VERTEX"), QStringLiteral("0;0;0\r\n1000;0;0\r\n0;1000;0\r\n0;0;0"));
        QApplication::processEvents();
        EXPECT_EQ(core::RequiredFieldLine(form.get()), nullptr);
        EXPECT_FALSE(line->isVisible());
    }
}

// The island's groups carry the titles of the island's form.
// On a new database the template's "..." cannot open a template there is none of: it says
// where templates are made, and opens the one chosen once there is one.
TEST_F(CadIslandTest, TheTemplateButtonSaysWhereTemplatesAreMadeUntilThereIsOne)
{
    const auto button = [](cad::TCadIslandForm& form) { return form.Action("OpenCadTemplateAction"); };
    {
        auto form = open(0);
        QAction* a = button(*form);
        // With no template in the database there is nothing to open or to choose, so the hint
        // points to the place where templates are made.
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), QStringLiteral("Шаблонів CAD острову немає: їх створюють у «Настройки (період) → "
                                               "Cad стенди»."));
    }
    addTemplate(6, 2);
    addTemplate(7, 2);
    auto form = open(0);
    QAction* a = button(*form);
    // Two templates exist but none is chosen by default, so the action stays disabled with another
    // hint: now the user only has to pick one.
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->toolTip(), QStringLiteral("Виберіть шаблон у списку."));
    form->Record()->edit();
    form->Record()->setValue(QStringLiteral("CI_TEMPLATE_ID"), 7);
    form->Record()->post();
    // The enabled state and the hint follow the record's template: once 7 is set and posted, the
    // button offers its usual action.
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->toolTip(), QStringLiteral("Довідник шаблонів стенду"));
}

// The island list, a window of its own opened from the stand list, closes by Ctrl+F4 as every
// list does, the keys coming as the window system sends them.
TEST_F(CadIslandTest, TheIslandListClosesByCtrlF4)
{
    cad::TListCadIslandForm list;
    // Set before the list is shown, because changing window flags hides a widget that is already
    // visible.
    list.setWindowFlag(Qt::Window);
    // The names and values are parallel lists: the first pair of lists carries plan 3, period 1
    // and the category of island types, the second the period and the plan again.
    list.OpenList(QString(), QString(), {QStringLiteral("CL_KEY_ID"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")},
                  {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("CadIslandType")},
                  {QStringLiteral("PD_KEY_ID"), QStringLiteral("CL_KEY_ID")}, {QStringLiteral("1"), QStringLiteral("3")},
                  settings);
    list.show();
    QApplication::setActiveWindow(&list);
    QApplication::processEvents();
    // Puts the focus in the grid where there is one, so the key has to close the list even while
    // the grid is the widget receiving keys.
    if (list.Panel() && list.Panel()->Grid()) list.Panel()->Grid()->setFocus();
    ASSERT_TRUE(list.isVisible());
    // Sent to the window's handle rather than to a widget, so Qt resolves shortcuts and focus on
    // the way; the handle exists because the list has been shown.
    QTest::keyClick(list.windowHandle(), Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Rejected);
}

TEST_F(CadIslandTest, TheIslandsGroupsHaveTheirTitles)
{
    auto form = open(0);
    QStringList titles;
    for (auto* g : form->findChildren<QGroupBox*>()) titles << g->title();
    // Each title has to be present, but other groups may exist and the order is not checked.
    for (const char* title : {"План та розташування стенду", "Штриховка", "Конфігурація острову", "План"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title << ": " << titles.join(u'|').toStdString();
}

TEST_F(CadIslandTest, TheEditorOpensTheIslandsOfItsTable)
{
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("CAD_ISLAND")), QStringLiteral("TCadIslandForm"));
    addTemplate(6, 2);
    drawContour({{0, 0}, {1000, 0}, {1000, 1000}, {0, 0}});
    // A new island through the registry goes onto the plan of the settings.
    core::SettingsList s = settings;
    // The plan comes from the settings here, as the registry is given only a table, a key and
    // settings; open() passes the 3 to InitNewIsland itself.
    s.setValue(QStringLiteral("CL_KEY_ID"), QStringLiteral("3"));
    core::setModalRunner([](QDialog& dialog) {
        auto* island = qobject_cast<cad::TCadIslandForm*>(&dialog);
        // The runner sees the editor before anything is saved, checks the plan it was given and
        // rejects it, so no island is written. EXPECT_EQ is used because a fatal assertion cannot
        // stand in a lambda that returns a value.
        if (!island) return int(QDialog::Rejected);
        EXPECT_EQ(island->Record()->asInteger(QStringLiteral("CI_LAYOUT_ID")), 3);
        return int(QDialog::Rejected);
    });
    framework::OpenEditorOfTable(QStringLiteral("CAD_ISLAND"), nullptr, 0, s);
}

} // namespace
