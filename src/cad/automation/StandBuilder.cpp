/*
 * Lets the user paint a stand's outline on a ruled grid and turns the painted cells into a list of
 * corner points, and back. An existing contour is drawn into the grid by SetContour; mouse and
 * arrow keys then change cells, and saving walks the painted outline and writes its corners into
 * the caller's list. The points are a flat list of column and row pairs whose last pair repeats
 * the first. The widget counts its ruler as row and column 0, so its cell numbers are one higher
 * than the contour's. PolygonArea stands apart and computes an area from vertex coordinates.
 */
#include "cad/automation/StandBuilder.h"

#include "core/session/Messages.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include <cmath>

namespace cad {

// Sums the trapezoids under the edges and halves the total; fabs makes the direction of travel
// irrelevant. For the square (0,0), (2,0), (2,2), (0,2) only the second edge counts: (2+2)*(0-2) =
// -8, so the area is 4. One or two vertices give 0.
double PolygonArea(int N, const QList<double>& X, const QList<double>& Y)
{
    if (N < 1 || N > X.size() || N > Y.size())
        throw ProgramError(QStringLiteral("Помилка програми. Невірна кількість вершин многокутника"));
    QList<double> x(N + 1), y(N + 1);
    for (int i = 0; i < N; ++i) {
        x[i] = X[i];
        y[i] = Y[i];
    }
    // The first vertex is repeated at the end so that the loop also takes the closing edge;
    // callers need not repeat it in X and Y.
    x[N] = x[0];
    y[N] = y[0];
    double s = 0;
    for (int i = 0; i < N; ++i) s += (x[i] + x[i + 1]) * (y[i] - y[i + 1]);
    return std::fabs(s) * 0.5;
}

// --- the grid -------------------------------------------------------------------------------

namespace {

// Accepts one cell more on each side than the paintable 0 to 100. That margin lets TraceContour
// ask for the neighbours of a border cell without bounds tests of its own.
void builderRangeCheck(int column, int row)
{
    if (column < -1 || column > 101 || row < -1 || row > 101)
        throw ProgramError(QStringLiteral("Помилка програми. Клітинка контуру поза сіткою: %1, %2").arg(column).arg(row));
}

// Half a grid number: no decimals for an even one, one decimal for an odd one.
QString builderHalf(int n)
{
    // 4 gives "2" and 5 gives "2,5", with a decimal comma.
    if (n % 2 == 0) return QString::number(n / 2);
    return QString::number(n / 2.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

StandGrid::StandGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StandDG"));
    setFixedSize(kCount * kCell, kCount * kCell);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is down, and the position hint
    // would not follow the free mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

bool StandGrid::Filled(int column, int row) const
{
    builderRangeCheck(column, row);
    // The +1 moves the lowest allowed index, -1, to array position 0.
    return m_cells[size_t(column + 1)][size_t(row + 1)] != 0;
}

void StandGrid::SetFilled(int column, int row, bool filled)
{
    builderRangeCheck(column, row);
    m_cells[size_t(column + 1)][size_t(row + 1)] = filled ? 1 : 0;
}

void StandGrid::ClearAll()
{
    for (int c = 0; c <= 100; ++c)
        for (int r = 0; r <= 100; ++r) SetFilled(c, r, false);
    m_current = QPoint(1, 1);
    update();
}

QString StandGrid::RulerText(int n)
{
    // Labels every second line, starting from 0: n = 1 gives "0", 2 nothing, 3 "1" and 5 "2". The
    // corner cell, n = 0, stays blank.
    return n >= 1 && (n - 1) % 2 == 0 ? QString::number((n - 1) / 2) : QString();
}

QPoint StandGrid::CellAt(const QPoint& pos)
{
    // Clamped because a drag with the button held keeps reporting positions outside the widget;
    // those count as the nearest edge cell.
    return {std::clamp(pos.x() / kCell, 0, kCount - 1), std::clamp(pos.y() / kCell, 0, kCount - 1)};
}

void StandGrid::SetCurrentCell(const QPoint& cell, bool toggle)
{
    // Ruler cells and cells beyond the grid are refused, so the current cell stays where it was
    // and nothing is toggled. Widget cell (1,1) is contour cell (0,0), hence the -1 below.
    if (cell.x() < 1 || cell.y() < 1 || cell.x() >= kCount || cell.y() >= kCount) return;
    m_current = cell;
    if (toggle) SetFilled(cell.x() - 1, cell.y() - 1, !Filled(cell.x() - 1, cell.y() - 1));
    update();
}

void StandGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = event->rect();
    // Only cells touching the exposed rectangle are painted, which keeps the single-cell updates
    // of a drag cheap.
    const int c0 = std::max(0, area.left() / kCell), c1 = std::min(kCount - 1, area.right() / kCell);
    const int r0 = std::max(0, area.top() / kCell), r1 = std::min(kCount - 1, area.bottom() / kCell);
    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    const QColor face = palette().color(QPalette::Button);
    for (int c = c0; c <= c1; ++c) {
        for (int r = r0; r <= r1; ++r) {
            const QRect cell(c * kCell, r * kCell, kCell, kCell);
            if (c == 0 || r == 0) {
                p.fillRect(cell, face);
                const QString text = RulerText(c == 0 ? r : c);
                if (!text.isEmpty()) {
                    p.setPen(palette().color(QPalette::ButtonText));
                    p.drawText(cell.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
                }
            } else {
                p.fillRect(cell, Filled(c - 1, r - 1) ? QColor(Qt::blue) : QColor(Qt::white));
            }
            p.setPen(QColor(Qt::lightGray));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
    // Drawn after the cells, whose fill and borders would otherwise cover the dotted frame.
    if (m_current.x() >= c0 && m_current.x() <= c1 && m_current.y() >= r0 && m_current.y() <= r1) {
        p.setPen(QPen(QColor(Qt::darkGray), 1, Qt::DotLine));
        p.drawRect(QRect(m_current.x() * kCell, m_current.y() * kCell, kCell - 1, kCell - 1));
    }
}

void StandGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    // Shift with a click toggles nothing, but the pressed cell is still remembered below.
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) SetCurrentCell(cell, true);
    m_pressedColumn = cell.x();
    m_pressedRow = cell.y();
}

void StandGrid::mouseReleaseEvent(QMouseEvent*)
{
    m_pressedColumn = -1;
    m_pressedRow = -1;
}

void StandGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    m_hint = builderHalf(cell.x()) + QStringLiteral(" / ") + builderHalf(cell.y());
    // The main window shows the hint in its status bar.
    if (VEDMainForm) {
        QStatusTipEvent tip(m_hint);
        QApplication::sendEvent(VEDMainForm, &tip);
    }
    // The hint above follows every move; painting needs the left button alone with no modifier.
    if (event->buttons() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) return;
    // A stroke keeps the axis it first leaves the pressed cell along.
    if (m_pressedColumn > 0 && m_pressedRow > 0) {
        // 0 frees an axis and a positive number keeps it locked. Pressed at (4,7) and moved to
        // (5,8), the column is freed and row 7 stays, so (5,7) is painted; a later move to (9,3)
        // paints (9,7). When both change at once, the horizontal stroke wins.
        if (cell.x() != m_pressedColumn) m_pressedColumn = 0;
        else if (cell.y() != m_pressedRow) m_pressedRow = 0;
    }
    const int column = m_pressedColumn > 0 ? m_pressedColumn : cell.x();
    const int row = m_pressedRow > 0 ? m_pressedRow : cell.y();
    if (column >= 1 && row >= 1) {
        // A drag only fills cells; clearing is done by a click, an arrow key or ClearAll.
        SetFilled(column - 1, row - 1, true);
        update(QRect(column * kCell, row * kCell, kCell, kCell));
    }
}

void StandGrid::keyPressEvent(QKeyEvent* event)
{
    QPoint next = m_current;
    switch (event->key()) {
    case Qt::Key_Left: next.rx() -= 1; break;
    case Qt::Key_Right: next.rx() += 1; break;
    case Qt::Key_Up: next.ry() -= 1; break;
    case Qt::Key_Down: next.ry() += 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    // Each arrow step toggles the cell it arrives at, so moving over empty cells draws and moving
    // back over painted ones erases.
    if (next != m_current) SetCurrentCell(next, true);
}

// --- the window -----------------------------------------------------------------------------

TStandBuilderForm::TStandBuilderForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandBuilderForm"));
    setWindowTitle(QStringLiteral("Конструктор стенду"));
    resize(760, 620);
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    m_grid = new StandGrid(scroll);
    scroll->setWidget(m_grid);
    layout->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const struct {
        const char* name;
        const char* caption;
        QList<QKeySequence> keys;
    } defs[] = {{"SaveSBAction", "Записати", {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_S)}},
                {"ClearAllSBAction", "Очистити", {QKeySequence(Qt::CTRL | Qt::Key_N)}},
                {"CancelSBAction", "Відмінити", {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_Q)}},
                {"HelpAction", "Довідка", {}}};
    // Each button only triggers its action, so click and shortcut take the same path. The object
    // names set here are what Action() and findChild look up below, so the connections must come
    // after this loop.
    for (const auto& d : defs) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        a->setShortcuts(d.keys);
        addAction(a);
        auto* b = new QPushButton(a->text(), this);
        b->setObjectName(QLatin1String(d.name) + QStringLiteral("Button"));
        b->setMinimumSize(55, 36);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Action("HelpAction"), &QAction::triggered, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(Action("HelpAction"));
    core::updateHelpControl(findChild<QPushButton*>(QStringLiteral("HelpActionButton")));
    connect(Action("SaveSBAction"), &QAction::triggered, this, [this] {
        QList<int> local;
        // Without a caller's list the contour is still checked, but the result is dropped. A
        // failed trace leaves the window open for correction.
        if (TraceContour(m_points ? *m_points : local)) done(1);
    });
    connect(Action("ClearAllSBAction"), &QAction::triggered, m_grid, &StandGrid::ClearAll);
    connect(Action("CancelSBAction"), &QAction::triggered, this, [this] { done(2); });
}

TStandBuilderForm::~TStandBuilderForm() = default;

QAction* TStandBuilderForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }

void TStandBuilderForm::SetContour(QList<int>* points, const core::SettingsList&)
{
    // The pointer is kept, not a copy: the caller's list must outlive the window's use, since
    // saving writes into it.
    m_points = points;
    if (points) DrawContour(*points);
    m_grid->update();
}

void TStandBuilderForm::DrawContour(const QList<int>& points)
{
    // Joins consecutive points with straight runs: 2,5,6,5 fills columns 2 to 6 of row 5. The
    // closing side is drawn only if the list repeats its first point. A slanting segment is
    // skipped, and an odd last number is ignored.
    const int n = int(points.size()) / 2;
    for (int k = 1; k < n; ++k) {
        const int c0 = points[2 * k - 2], r0 = points[2 * k - 1], c1 = points[2 * k], r1 = points[2 * k + 1];
        if (c0 == c1) {
            for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r) m_grid->SetFilled(c0, r, true);
        } else if (r0 == r1) {
            for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c) m_grid->SetFilled(c, r0, true);
        }
    }
}

// Walks the outline from cell to cell and records the turns. A frame with corners (2,2) and (6,5)
// gives 2,5, 6,5, 6,2, 2,2, 2,5. The list is overwritten from the start, so its content counts
// only when the result is true.
bool TStandBuilderForm::TraceContour(QList<int>& points)
{
    points.clear();
    const StandGrid& g = *m_grid;
    int sx = -1, sy = -1;
    // The break leaves only the inner loop, so the start is the leftmost cell of the lowest
    // painted row. On a closed outline that is a bottom-left corner with a painted cell to its
    // right, which is where the walk sets off.
    for (int r = 0; r <= 100; ++r)
        for (int c = 0; c <= 100; ++c)
            if (g.Filled(c, r)) {
                sx = c;
                sy = r;
                break;
            }
    if (sx < 0) {
        core::messageDlg(QStringLiteral("Контур не знайдено"), core::MsgKind::Information, core::mbOK);
        return false;
    }
    bool result = false;
    try {
        // A corner has painted neighbours on two perpendicular sides; a cell in a straight run has
        // them only on opposite sides and is not recorded.
        const auto corner = [&g](int x, int y) {
            const bool above = g.Filled(x, y - 1), below = g.Filled(x, y + 1);
            const bool left = g.Filled(x - 1, y), right = g.Filled(x + 1, y);
            return g.Filled(x, y) &&
                   ((above && left) || (below && right) || (below && left) || (above && right));
        };
        if (corner(sx, sy)) points << sx << sy;
        QPoint start(sx, sy), current(sx + 1, sy), previous(0, 0), next = current;
        int steps = 0;
        // The cells the walk passed: one closed outline passes each of its cells once and
        // leaves no painted cell aside.
        QSet<QPoint> visited{start};
        bool again = false;
        while (current != start) {
            if (visited.contains(current)) again = true;
            visited.insert(current);
            if (corner(current.x(), current.y())) points << current.x() << current.y();
            // Right, below, left, above: the first filled one we did not come from.
            const QPoint around[] = {current + QPoint(1, 0), current + QPoint(0, 1), current + QPoint(-1, 0),
                                     current + QPoint(0, -1)};
            // At a dead end no cell qualifies and next still equals current: the walk stands still
            // for one step, which sets again, and then turns back.
            for (const QPoint& p : around)
                if (g.Filled(p.x(), p.y()) && p != previous) {
                    next = p;
                    break;
                }
            previous = current;
            current = next;
            // Ends a walk caught in a loop that never meets the start cell.
            if (++steps >= 10000) {
                core::messageDlg(QStringLiteral("Помилка в зображенні. Фігура не замкнена або має дотичні лінії!"),
                                 core::MsgKind::Error, core::mbOK);
                return false;
            }
        }
        points << sx << sy;
        // At least four pairs, that is three corners and the repeated start. If the start was not
        // itself a corner, the first pair differs from the last and the contour is refused; a
        // single painted cell fails by its length.
        result = points.size() > 7 && points[0] == points[points.size() - 2] && points[1] == points.last();
        if (result) {
            QStringList aside;
            qsizetype more = 0;
            for (int r = 0; r <= 100; ++r)
                for (int c = 0; c <= 100; ++c)
                    if (g.Filled(c, r) && !visited.contains(QPoint(c, r))) {
                        // Cells are named in the same halves as the mouse hint, so the user can
                        // find them; after five the rest are only counted.
                        if (aside.size() < 5) aside << builderHalf(c + 1) + QStringLiteral(" / ") + builderHalf(r + 1);
                        else ++more;
                    }
            // Only part of the figure traced: its area would be that part's.
            if (!aside.isEmpty()) {
                core::messageDlg(QStringLiteral("Помилка в зображенні. Фігура не є одним замкненим контуром: клітинки ") +
                                     aside.join(QStringLiteral("; ")) +
                                     (more ? QStringLiteral(" та ще %1").arg(more) : QString()) +
                                     QStringLiteral(" не входять до контуру."),
                                 core::MsgKind::Error, core::mbOK);
                return false;
            }
            if (again) {
                core::messageDlg(QStringLiteral("Помилка в зображенні. Фігура не замкнена або має дотичні лінії!"),
                                 core::MsgKind::Error, core::mbOK);
                return false;
            }
        }
    } catch (const std::exception&) {
        // An exception during the walk ends in the general contour message below. The returns
        // inside the try have shown their own message and bypass it.
        result = false;
    }
    if (!result) core::messageDlg(QStringLiteral("Помилка в контурі"), core::MsgKind::Error, core::mbOK);
    return result;
}

} // namespace cad
