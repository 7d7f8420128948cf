#pragma once
// "Ведарій CAD": the CAD driver's own window over its open drawing, the one the user works
// in while a stand operation waits on him. It picks a point (rubber band from the base
// point, snapping to the ends and corners of what is drawn), moves and turns the block
// instance the driver has in focus (dragging it, by its turn handle or a typed angle),
// draws closed polylines, moves their vertices and erases them, zooms (wheel, "Показати все") and pans (the
// middle or right button) and moves the vertices of polylines. The questions of an operation are answered in it.
#include "platform/cad/CadDriver.h"

#include <QPointF>
#include <QWidget>

class QDoubleSpinBox;
class QEventLoop;
class QLabel;
class QPushButton;
class QToolButton;

namespace cad {

class CadView;

class TCadWindow : public QWidget, public CadDriverWindow {
    Q_OBJECT
public:
    explicit TCadWindow(TACad_Vedarii& driver);
    ~TCadWindow() override;

    // CadDriverWindow
    void SetShown(bool shown) override;
    void DrawingChanged() override;
    bool PickPoint(const QString& prompt, double baseX, double baseY, double& x, double& y) override;
    void ZoomTo(double x, double y, double height) override;

    // A question the user answers in the window with "OK" or "Відмінити" after working in it;
    // true for "OK".
    bool Ask(const QString& text);
    // The window showing now (null: none).
    static TCadWindow* Shown();

    QWidget* View() const;
    QDoubleSpinBox* AngleBox() const { return m_angle; }
    QString Prompt() const;
    QToolButton* PolylineButton() const { return m_polyline; }
    QToolButton* EraseButton() const { return m_erase; }
    QToolButton* VertexButton() const { return m_vertex; }
    // Where a drawing point is in the view, and back.
    QPoint ToScreen(const QPointF& point) const;
    QPointF ToDrawing(const QPointF& pixel) const;
    // The turn handle of the instance in focus, in view pixels (-1, -1: no instance).
    QPoint TurnHandle() const;
    // The drawing units the view is high, and its centre.
    double ViewHeight() const;
    QPointF ViewCentre() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CadView;
    int Wait(const QString& prompt, bool withOk);
    void Finish(int result);
    void FocusChanged();
    void AngleTyped(double degrees);

    TACad_Vedarii& m_driver;
    CadView* m_view = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_coords = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QToolButton* m_polyline = nullptr;
    QToolButton* m_erase = nullptr;
    QToolButton* m_vertex = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QEventLoop* m_loop = nullptr;
    bool m_shown = false;
};

// A question of a stand operation: in the driver's window when it has one, else through the
// message service. core::mrOk or core::mrCancel.
int AskInCadWindow(TACad* cad, const QString& text);

// The window the drivers of this program make when they are shown.
void InstallCadWindow();

} // namespace cad
