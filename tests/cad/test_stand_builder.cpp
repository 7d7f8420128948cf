// The stand painter: an outline painted with the mouse on the cell grid, traced into its
// corner cells, handed back to be drawn again; the refusals of lines that are no closed
// outline; the stroke that keeps its axis; the rulers and the status-bar hint; the area of
// a polygon.
#include "DirectoryFixture.h"

#include "cad/automation/StandBuilder.h"
#include "core/startup/VEDMainForm.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using cad::StandGrid;

QPointF cellCentre(int column, int row)
{
    return QPointF(column * StandGrid::kCell + 7, row * StandGrid::kCell + 7);
}

void mouse(StandGrid* grid, QEvent::Type type, int column, int row, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at = cellCentre(column, row);
    QMouseEvent event(type, at, grid->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(grid, &event);
}

// A stroke with the left button from one grid cell through the cells of path.
void stroke(StandGrid* grid, QPoint from, const QList<QPoint>& path)
{
    mouse(grid, QEvent::MouseButtonPress, from.x(), from.y(), Qt::LeftButton, Qt::LeftButton);
    for (const QPoint& p : path) mouse(grid, QEvent::MouseMove, p.x(), p.y(), Qt::NoButton, Qt::LeftButton);
    const QPoint end = path.isEmpty() ? from : path.last();
    mouse(grid, QEvent::MouseButtonRelease, end.x(), end.y(), Qt::LeftButton, Qt::NoButton);
}

QList<QPoint> line(QPoint from, QPoint to)
{
    QList<QPoint> out;
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    for (QPoint p = from; p != to;) out << (p += step);
    return out;
}

// The filled elements, column and row.
QList<QPoint> filled(const StandGrid* grid)
{
    QList<QPoint> out;
    for (int c = 0; c <= 100; ++c)
        for (int r = 0; r <= 100; ++r)
            if (grid->Filled(c, r)) out << QPoint(c, r);
    return out;
}

const QList<int> kRectangle{10, 15, 20, 15, 20, 5, 10, 5, 10, 15};

class StandBuilderTest : public testsupport::DirectoryTest {};

TEST_F(StandBuilderTest, PaintedRectangleTracesToItsCornersAndIsDrawnBackTheSame)
{
    QList<int> points{1, 2, 3};   // whatever the caller held is replaced
    cad::TStandBuilderForm form;
    form.SetContour(&points, settings);
    form.show();
    StandGrid* grid = form.Grid();
    // Elements 10 … 20 by 5 … 15 are grid cells 11 … 21 by 6 … 16; each stroke starts on an
    // empty cell, which the press fills.
    stroke(grid, {11, 16}, line({11, 16}, {21, 16}));
    stroke(grid, {21, 15}, line({21, 15}, {21, 6}));
    stroke(grid, {20, 6}, line({20, 6}, {11, 6}));
    stroke(grid, {11, 7}, line({11, 7}, {11, 15}));
    const QList<QPoint> painted = filled(grid);
    EXPECT_EQ(painted.size(), 40);

    form.Action("SaveSBAction")->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(form.result(), 1);
    EXPECT_EQ(points, kRectangle);

    // Handed back, the same cells show filled.
    QList<int> again = points;
    cad::TStandBuilderForm reopened;
    reopened.SetContour(&again, settings);
    EXPECT_EQ(filled(reopened.Grid()), painted);
}

TEST_F(StandBuilderTest, LinesThatAreNoClosedOutlineAreRefused)
{
    const QString contour = QStringLiteral("Помилка в контурі");
    const struct {
        const char* name;
        QList<QList<int>> lines;   // polylines drawn into the grid
        QString message;
    } cases[] = {
        {"lowest side two cells long", {{10, 15, 11, 15, 11, 5, 10, 5, 10, 15}}, contour},
        {"open straight line", {{10, 15, 20, 15}}, contour},
        {"open L-shaped line", {{10, 5, 10, 15, 20, 15}}, contour},
        {"rectangle divided by a vertical line", {kRectangle, {15, 5, 15, 15}},
         QStringLiteral("Помилка в зображенні. Фігура не замкнена або має дотичні лінії!")},
        {"nothing painted", {}, QStringLiteral("Контур не знайдено")},
        // Two squares whose corner cells touch diagonally: the walk goes round the lower one
        // only, whose area would be half of what was painted; the cells left out are named as
        // the status bar shows them (the first five of the upper square's 38).
        {"two squares touching at a corner",
         {{10, 25, 20, 25, 20, 15, 10, 15, 10, 25}, {21, 14, 31, 14, 31, 5, 21, 5, 21, 14}},
         QStringLiteral("Помилка в зображенні. Фігура не є одним замкненим контуром: клітинки 11 / 3; 11,5 / 3; "
                        "12 / 3; 12,5 / 3; 13 / 3 та ще 33 не входять до контуру.")},
        {"two squares sharing a corner cell",
         {{10, 25, 20, 25, 20, 15, 10, 15, 10, 25}, {20, 15, 30, 15, 30, 5, 20, 5, 20, 15}},
         QStringLiteral("Помилка в зображенні. Фігура не замкнена або має дотичні лінії!")},
        {"rectangle with a line sticking out", {kRectangle, {20, 10, 25, 10}},
         QStringLiteral("Помилка в зображенні. Фігура не є одним замкненим контуром: клітинки 5,5 / 3; 6 / 3; "
                        "6,5 / 3; 7 / 3; 7,5 / 3 та ще 19 не входять до контуру.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> points;
        cad::TStandBuilderForm form;
        form.SetContour(&points, settings);
        for (const QList<int>& l : c.lines) form.DrawContour(l);
        form.show();
        messages->clear();
        form.Action("SaveSBAction")->trigger();
        EXPECT_EQ(messages->texts(), QStringList{c.message});
        EXPECT_TRUE(form.isVisible());
        EXPECT_NE(form.result(), 1);
    }
}

TEST_F(StandBuilderTest, ClearedGridFindsNoOutline)
{
    QList<int> points = kRectangle;
    cad::TStandBuilderForm form;
    form.SetContour(&points, settings);
    form.show();
    form.Action("ClearAllSBAction")->trigger();
    EXPECT_TRUE(filled(form.Grid()).isEmpty());
    EXPECT_EQ(form.Grid()->CurrentCell(), QPoint(1, 1));
    form.Action("SaveSBAction")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Контур не знайдено")});
    EXPECT_TRUE(form.isVisible());
}

TEST_F(StandBuilderTest, StrokeKeepsTheAxisItFirstLeavesTheCellAlong)
{
    cad::TStandBuilderForm form;
    form.show();
    StandGrid* grid = form.Grid();
    // First sideways: only the pressed row, however the mouse wanders.
    stroke(grid, {30, 30}, {{31, 30}, {35, 40}, {33, 50}, {28, 12}});
    QList<QPoint> expected{{27, 29}, {29, 29}, {30, 29}, {32, 29}, {34, 29}};
    std::sort(expected.begin(), expected.end(), [](QPoint a, QPoint b) { return std::pair(a.x(), a.y()) < std::pair(b.x(), b.y()); });
    EXPECT_EQ(filled(grid), expected);
    // First vertically: only the pressed column.
    form.Action("ClearAllSBAction")->trigger();
    stroke(grid, {60, 60}, {{60, 61}, {70, 65}, {50, 55}});
    EXPECT_EQ(filled(grid), (QList<QPoint>{{59, 54}, {59, 59}, {59, 60}, {59, 64}}));
    // A press with Shift toggles nothing.
    form.Action("ClearAllSBAction")->trigger();
    mouse(grid, QEvent::MouseButtonPress, 5, 5, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(grid, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_TRUE(filled(grid).isEmpty());
}

TEST_F(StandBuilderTest, RulersAndTheHintCountEverySecondCell)
{
    EXPECT_EQ(StandGrid::RulerText(1), QStringLiteral("0"));
    EXPECT_EQ(StandGrid::RulerText(2), QString());
    EXPECT_EQ(StandGrid::RulerText(3), QStringLiteral("1"));
    EXPECT_EQ(StandGrid::RulerText(5), QStringLiteral("2"));
    EXPECT_EQ(StandGrid::RulerText(0), QString());
    cad::TStandBuilderForm form;
    form.show();
    mouse(form.Grid(), QEvent::MouseMove, 3, 4, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(form.Grid()->HintText(), QStringLiteral("1,5 / 2"));
    ASSERT_TRUE(VEDMainForm);
    EXPECT_EQ(VEDMainForm->StatusPanel(1)->text(), QStringLiteral("1,5 / 2"));
    EXPECT_TRUE(filled(form.Grid()).isEmpty());   // moving without a button paints nothing
}

TEST(StandPolygonArea, AreaIsTheSameInEitherDirectionAndWithTheFirstVertexRepeated)
{
    const struct {
        const char* name;
        QList<double> x, y;
        double area;
    } cases[] = {{"counter-clockwise", {0, 4, 4, 0}, {0, 0, 3, 3}, 12},
                 {"clockwise", {0, 0, 4, 4}, {0, 3, 3, 0}, 12},
                 {"first vertex repeated", {0, 4, 4, 0, 0}, {0, 0, 3, 3, 0}, 12},
                 {"one vertex", {7}, {9}, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(cad::PolygonArea(int(c.x.size()), c.x, c.y), c.area) << c.name;
    EXPECT_THROW(cad::PolygonArea(0, {}, {}), std::exception);
    EXPECT_THROW(cad::PolygonArea(3, {0, 1}, {0, 1, 2}), std::exception);
}

} // namespace
