#pragma once
// "Конструктор стенду": the stand's outline painted as a line of square cells on a grid,
// traced into the ordered list of its corner cells, and the area of a polygon.
#include <QDialog>
#include <QList>
#include <QWidget>

#include <array>

class QAction;

namespace core { class SettingsList; }

namespace cad {

// The area of the closed polygon of the first N vertices (X[i], Y[i]), whatever their
// direction; a vertex repeated at the end changes nothing. N outside 1 … the arrays'
// length raises a ProgramError.
double PolygonArea(int N, const QList<double>& X, const QList<double>& Y);

// The cell grid: 100 × 100 cells of 15 pixels, column 0 and row 0 the rulers; grid cell
// (col, row) shows element [col − 1, row − 1]. Elements −1 and 99 … 101 stay empty.
class StandGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 15;
    static constexpr int kCount = 100;
    explicit StandGrid(QWidget* parent = nullptr);

    bool Filled(int column, int row) const;
    void SetFilled(int column, int row, bool filled);
    void ClearAll();
    // The grid's current cell (grid coordinates: 1 is the first data cell).
    QPoint CurrentCell() const { return m_current; }
    void SetCurrentCell(const QPoint& cell, bool toggle);
    // What the last mouse move showed in the status bar: "c / r" in ruler units.
    QString HintText() const { return m_hint; }
    // What the ruler cell of grid number n (column or row) shows: 0, 1, 2 … at 1, 3, 5 …
    static QString RulerText(int n);
    // The grid cell under a point of the widget.
    static QPoint CellAt(const QPoint& pos);
    // The top-left corner of a grid cell in the widget.
    static QPoint CellOrigin(int column, int row) { return {column * kCell, row * kCell}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<std::array<unsigned char, 103>, 103> m_cells{};   // [column + 1][row + 1]
    QPoint m_current{1, 1};
    int m_pressedColumn = -1;
    int m_pressedRow = -1;
    QString m_hint;
};

class TStandBuilderForm : public QDialog {
    Q_OBJECT
public:
    explicit TStandBuilderForm(QWidget* parent = nullptr);
    ~TStandBuilderForm() override;

    // Keeps the caller's list (column, row pairs of cells) and draws it into the grid.
    // A cell outside −1 … 101 raises a ProgramError.
    void SetContour(QList<int>* points, const core::SettingsList& settings);
    // Fills the cells of every vertical or horizontal segment between consecutive points.
    void DrawContour(const QList<int>& points);
    // Walks the painted line from the leftmost cell of its lowest row into the list of its
    // corner cells, the first repeated at the end; false (after the message) when the line
    // is no closed outline.
    bool TraceContour(QList<int>& points);

    StandGrid* Grid() const { return m_grid; }
    QAction* Action(const char* name) const;

private:
    StandGrid* m_grid = nullptr;
    QList<int>* m_points = nullptr;
};

} // namespace cad
