// The element editor in the plan window over a real database: elements drawn on a stored
// plan are written with "Записати", drawn when the plan is opened again, changed and
// deleted; the window cannot be closed while an element is drawn.
#include "CadEditorFixture.h"

#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingText.h"
#include "cad/editor/EditEntities.h"
#include "cad/editor/EditManager.h"
#include "cad/editor/EditToolsBar.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "platform/cad/DxfDrawing.h"
#include "support/TestOutput.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test starts from one stored plan, a rectangle of walls 20000 by 12000 with a corner at the
// origin, and works the real window through synthetic mouse and key events. Every point the tests
// click lies inside those walls.
class PlanElementEditorTest : public testsupport::CadEditorTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function; the wrapper ends
        // this one too, so nothing is inserted into a database that was not prepared.
        ASSERT_NO_FATAL_FAILURE(CadEditorTest::SetUp());
        auto d = cad::DxfDrawing::CreateNew();
        cad::EntityFormat f;
        f.layer = QStringLiteral("WALLS");
        d->EnsureLayer(QStringLiteral("WALLS"));
        d->AddEntity(cad::CreateLine(*d, 0, 0, 20000, 0, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 20000, 0, 20000, 12000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 20000, 12000, 0, 12000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 0, 12000, 0, 0, 1, f), d->ModelSpace());
        // The key 31 is the one openPlan asks for.
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
                QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
                QStringLiteral("CL_GRID_MINOR")},
               {31, QStringLiteral("Зал 1"), 1, QStringLiteral("hall.dxf"), d->Serialize(), 1000.0, 1});
    }
    void TearDown() override
    {
        core::setMessageAnswerer({});
        CadEditorTest::TearDown();
    }
    // Opens the plan; the step works on the shown window and says whether to write.
    bool openPlan(const std::function<bool(cad::TCadDrawForm&)>& step)
    {
        // The runner takes the place of the dialog's own event loop, and its return value is the
        // dialog's result. A dialog that is not the plan window is rejected unshown.
        core::setModalRunner([&](QDialog& dialog) {
            auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
            if (!w) return int(QDialog::Rejected);
            w->show();
            // The pending show and layout events must be handled before the step runs, because
            // pixel() depends on the final size and scale of the view.
            QApplication::processEvents();
            if (!step(*w)) return int(QDialog::Rejected);
            // Triggering a disabled action does nothing, so a step that ends with an element still
            // being drawn gives Rejected here, and the caller's ASSERT_TRUE fails.
            w->SaveAction->trigger();
            return w->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        return cad::ShowCadStandPlan(31, 1, 0);
    }
    // Plan y grows upwards and scene y downwards, hence the sign: plan (2000, 5000) is scene
    // (2000, -5000). The result is rounded to a whole pixel and holds only for the current zoom
    // and scroll.
    static QPoint pixel(cad::TCadDrawForm& w, double x, double y) { return w.Navigator()->mapFromScene(QPointF(x, -y)); }
    // A press carries the left button as both cause and held state, a release only as cause, and a
    // move carries neither, even in the middle of a drag. Events go to the viewport, where a
    // graphics view receives its mouse input.
    static void mouse(cad::TCadDrawForm& w, QEvent::Type type, const QPoint& p)
    {
        QWidget* viewport = w.Navigator()->viewport();
        QMouseEvent e(type, QPointF(p), viewport->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseMove || type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    }
    static void click(cad::TCadDrawForm& w, const QPoint& p)
    {
        mouse(w, QEvent::MouseMove, p);
        mouse(w, QEvent::MouseButtonPress, p);
        mouse(w, QEvent::MouseButtonRelease, p);
    }
    static void key(cad::TCadDrawForm& w, int k, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent e(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(w.Navigator(), &e);
    }
    static cad::TcdToolsBar* bar(cad::TCadDrawForm& w) { return w.findChild<cad::TcdToolsBar*>(); }
    // Picks model space entities by layer (DXF group 8), which leaves out the stored walls on
    // WALLS. The pointers lead into the drawing's own records, so the list is taken anew after
    // each change rather than kept.
    static QList<const cad::DxfRecord*> onRedLine(const cad::TCadDrawForm& w)
    {
        QList<const cad::DxfRecord*> out;
        const cad::DxfDrawing& d = *w.CurrentImage();
        for (int i : d.EntitiesOf(d.ModelSpace()))
            if (d.Text(d.records[size_t(i)], 8) == QLatin1String("_red_line")) out << &d.records[size_t(i)];
        return out;
    }
};

// The three openings share nothing but the database: the first leaves two rows, the second changes
// one of them, the third removes it.
TEST_F(PlanElementEditorTest, ARectangleDrawnIsStoredComesBackIsChangedAndDeleted)
{
    ASSERT_TRUE(openPlan([&](cad::TCadDrawForm& w) {
        cad::TcdToolsBar* tools = bar(w);
        EXPECT_NE(tools, nullptr);
        // ASSERT macros return void and cannot be used in a step that returns bool, so the null
        // check leaves by hand.
        if (!tools) return false;
        EXPECT_TRUE(tools->isVisible());
        // The editor is off: Alt+R does nothing.
        key(w, Qt::Key_R, Qt::AltModifier);
        // Mode 1 is the resting state; mode 2 means an element is being drawn or is picked for
        // change.
        EXPECT_EQ(w.Mode(), 1);
        tools->StatePanel->Button->click();
        key(w, Qt::Key_R, Qt::AltModifier);
        EXPECT_EQ(w.Mode(), 2);
        // Nothing is written while an element is drawn.
        EXPECT_FALSE(w.SaveAction->isEnabled());
        // Alt+F4 while the editor draws leaves the window open.
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
        // Two opposite corners, (2000, 5000) and (6000, 2000), give a rectangle 4000 by 3000. The
        // second corner does not finish it: it stays open to change until a click elsewhere.
        click(w, pixel(w, 2000, 5000));
        mouse(w, QEvent::MouseMove, pixel(w, 6000, 2000));
        click(w, pixel(w, 6000, 2000));
        click(w, pixel(w, 15000, 10000)); // away from the handle: the rectangle is added
        EXPECT_EQ(w.Mode(), 1);
        EXPECT_TRUE(w.SaveAction->isEnabled());
        EXPECT_EQ(onRedLine(w).size(), 1);
        // A text: its box, then its text, applied once confirmed.
        cad::SetEditTextInput([](const QString&, const QString&, QString& text, bool) {
            // The handler answers in place of the text prompt: it fills the text through the
            // reference, and true means confirmed.
            text = QStringLiteral("Вхід");
            return true;
        });
        key(w, Qt::Key_T, Qt::AltModifier);
        click(w, pixel(w, 12000, 9000));
        mouse(w, QEvent::MouseMove, pixel(w, 16000, 8000));
        click(w, pixel(w, 16000, 8000));
        cad::SetEditTextInput({});
        // Unlike the rectangle, the text needs no extra click: confirming it already returns the
        // window to mode 1.
        EXPECT_EQ(w.Mode(), 1);
        EXPECT_EQ(onRedLine(w).size(), 2);
        // A circle drawn and deleted before the plan is written leaves nothing.
        key(w, Qt::Key_C, Qt::AltModifier);
        click(w, pixel(w, 10000, 6000));
        click(w, pixel(w, 11000, 6000));
        // The circle is still the current element after its second click, so the button acts on it
        // and the count stays at the rectangle and the text.
        tools->DrawPanel->ButtonOfTag(-10)->click();
        EXPECT_EQ(onRedLine(w).size(), 2);
        if (!qEnvironmentVariableIsEmpty("VEDARII_TEST_OUTPUT")) {
            QImage image(w.size(), QImage::Format_RGB32);
            QPainter p(&image);
            w.render(&p);
            // Painting must end before the image is saved.
            p.end();
            const QString png = dir.filePath(QStringLiteral("editor.png"));
            image.save(png);
            testsupport::KeepTestOutput(png, QStringLiteral("plan-element-editor-rectangle.png"));
        }
        return true;
    }));
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT CEL_TEXT FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=19")).toString(),
              QStringLiteral("Вхід"));
    EXPECT_GT(value(QStringLiteral("SELECT CEL_TEXTHEIGHT FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=19")).toDouble(), 0);
    cad::TPointList stored;
    cad::ParseVertexText(value(QStringLiteral("SELECT CEL_VERTEXLIST FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=10")).toString(),
                         stored);
    // Four corners plus the first one repeated to close the outline. The check is fatal because
    // the next line indexes the fifth vertex.
    ASSERT_EQ(stored.size(), 5);
    EXPECT_EQ(stored[0], stored[4]);
    const QString before =
        value(QStringLiteral("SELECT CEL_VERTEXLIST FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=10")).toString();

    // Opened again: the rectangle is there; picked on its edge and its corner dragged.
    ASSERT_TRUE(openPlan([&](cad::TCadDrawForm& w) {
        const auto shown = onRedLine(w);
        EXPECT_EQ(shown.size(), 2);
        if (shown.size() != 2) return false;
        EXPECT_TRUE(shown[0]->isType("LWPOLYLINE"));
        EXPECT_TRUE(shown[1]->isType("TEXT"));
        bar(w)->StatePanel->Button->click();
        // The middle of the left edge, which runs at x = 2000 from y = 2000 to y = 5000.
        const QPoint edge = pixel(w, 2000, 3500);
        mouse(w, QEvent::MouseMove, edge);
        // A release without a press is enough to pick an element; the drag below does need its
        // press on the corner.
        mouse(w, QEvent::MouseButtonRelease, edge);
        EXPECT_EQ(w.Mode(), 2);
        const QPoint corner = pixel(w, 6000, 2000);
        mouse(w, QEvent::MouseMove, corner);
        mouse(w, QEvent::MouseButtonPress, corner);
        mouse(w, QEvent::MouseMove, pixel(w, 8000, 1000));
        mouse(w, QEvent::MouseButtonRelease, pixel(w, 8000, 1000));
        // The click away ends the change, which brings back mode 1 and lets the plan be written.
        click(w, pixel(w, 15000, 10000));
        EXPECT_EQ(w.Mode(), 1);
        return true;
    }));
    // Still two rows: the change replaced the stored vertices and added no second rectangle.
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT")), 2);
    EXPECT_NE(value(QStringLiteral("SELECT CEL_VERTEXLIST FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=10")).toString(), before);

    // Deleted: the row goes with the next write.
    ASSERT_TRUE(openPlan([&](cad::TCadDrawForm& w) {
        bar(w)->StatePanel->Button->click();
        // The drag moved the opposite corner from (6000, 2000) to (8000, 1000), so the left edge
        // still passes through this point.
        const QPoint edge = pixel(w, 2000, 3500);
        mouse(w, QEvent::MouseMove, edge);
        mouse(w, QEvent::MouseButtonRelease, edge);
        EXPECT_EQ(w.Mode(), 2);
        key(w, Qt::Key_Delete, Qt::NoModifier);
        // The entity leaves the drawing at once, before the plan is written.
        EXPECT_EQ(onRedLine(w).size(), 1);
        return true;
    }));
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT CEL_ELEMENTCODE FROM CAD_ELEMENT")).toInt(), 19);
}

// A multiline text typed on two lines, ended by LF as the text box gives it or by CR LF, is
// one text of two lines: stored with its paragraph break, drawn on two lines when the plan is
// opened again.
TEST_F(PlanElementEditorTest, AMultilineTextTypedOnTwoLinesIsStoredAndDrawnOnTwoLines)
{
    const QString typed[] = {QStringLiteral("Вхід для відвідувачів\nКаса / Гардероб"),
                             QStringLiteral("Вихід\r\nдо залу Б")};
    ASSERT_TRUE(openPlan([&](cad::TCadDrawForm& w) {
        bar(w)->StatePanel->Button->click();
        for (int k = 0; k < 2; ++k) {
            // The handler is set anew on each pass and holds its own copy of k, so each box gets
            // its own text.
            cad::SetEditTextInput([&, k](const QString&, const QString&, QString& text, bool multiLine) {
                EXPECT_TRUE(multiLine);
                text = typed[k];
                return true;
            });
            key(w, Qt::Key_M, Qt::AltModifier);
            // A box wide enough for each line.
            click(w, pixel(w, 1000, 11000 - 6000 * k));
            // The boxes are 18000 by 2000 and do not overlap: y runs from 11000 to 9000 for the
            // first and from 5000 to 3000 for the second.
            mouse(w, QEvent::MouseMove, pixel(w, 19000, 9000 - 6000 * k));
            click(w, pixel(w, 19000, 9000 - 6000 * k));
            EXPECT_EQ(w.Mode(), 1);
        }
        cad::SetEditTextInput({});
        EXPECT_EQ(onRedLine(w).size(), 2);
        return true;
    }));
    EXPECT_EQ(count(QStringLiteral("CAD_ELEMENT"), QStringLiteral("CEL_ELEMENTCODE=17")), 2);
    // With two rows, ascending and descending key order put each of them first once, so the list
    // holds the texts in key order.
    const QStringList stored{
        value(QStringLiteral("SELECT CEL_TEXT FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=17 ORDER BY CEL_KEY_ID")).toString(),
        value(QStringLiteral("SELECT CEL_TEXT FROM CAD_ELEMENT WHERE CEL_ELEMENTCODE=17 ORDER BY CEL_KEY_ID DESC"))
            .toString()};
    // LF and CR LF both become a single ^J, with no trace of the CR, and the slash is kept as
    // typed.
    EXPECT_EQ(stored, (QStringList{QStringLiteral("Вхід для відвідувачів^JКаса / Гардероб"),
                                   QStringLiteral("Вихід^Jдо залу Б")}));
    ASSERT_TRUE(openPlan([&](cad::TCadDrawForm& w) {
        const auto shown = onRedLine(w);
        EXPECT_EQ(shown.size(), 2);
        QStringList lines;
        // The laid-out text is compared, not the stored string, so ^J must have turned back into a
        // real line break.
        for (const cad::DxfRecord* e : shown) lines << cad::LayoutText(*w.CurrentImage(), *e).plainText();
        EXPECT_EQ(lines, (QStringList{QStringLiteral("Вхід для відвідувачів\nКаса / Гардероб"),
                                      QStringLiteral("Вихід\nдо залу Б")}));
        // This opening only looks: false skips the write, and openPlan is expected to return
        // false.
        return false;
    }) == false);
}

} // namespace
