#pragma once
// The CAD window's point pick for a stand: the scheme drawing shown whole, a click picks the
// insertion point (drawing units), an angle may be typed for the turn, and "OK" hands both back.
#include <QDialog>
#include <QPointF>
#include <memory>

class QDoubleSpinBox;
class QPushButton;

namespace cad {

class DxfDrawing;

class TStandPointPicker : public QDialog {
    Q_OBJECT
public:
    // The drawing is read from the file; one that does not read shows nothing to pick in.
    explicit TStandPointPicker(const QString& drawingFile, QWidget* parent = nullptr);
    ~TStandPointPicker() override;

    bool HasPoint() const { return m_picked; }
    QPointF Point() const { return m_point; }
    // The turn typed for the stand, in degrees counter-clockwise.
    double Angle() const;
    QDoubleSpinBox* AngleBox() const { return m_angle; }
    QWidget* View() const { return m_view; }
    // Where a drawing point is shown in the view.
    QPoint ToScreen(const QPointF& point) const;

private:
    friend class PickView;
    void Pick(const QPointF& point);

    std::unique_ptr<DxfDrawing> m_drawing;
    QWidget* m_view = nullptr;
    QPushButton* m_ok = nullptr;
    QDoubleSpinBox* m_angle = nullptr;
    QPointF m_point;
    bool m_picked = false;
};

} // namespace cad
