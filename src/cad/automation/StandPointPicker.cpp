/*
 * Shows a drawing fitted to a widget and turns a left click into a point in drawing units. The
 * dialog owns the drawing, the picked point and the OK button; the view reads them as a friend of
 * the dialog, paints through one transform and inverts it for a click. A click goes through Pick,
 * which stores the point, enables OK and repaints, and a later click replaces the earlier point.
 */
#include "cad/automation/StandPointPicker.h"

#include "cad/editor/DrawingRenderer.h"
#include "platform/cad/DxfDrawing.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace cad {

class PickView : public QWidget {
public:
    explicit PickView(TStandPointPicker* owner) : QWidget(owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("PickView"));
        setMinimumSize(480, 360);
        // Without tracking, Qt sends move events only while a button is held, and the rubber band
        // would not follow the cursor.
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
    }
    // Computed anew from the current widget size on each call, so painting, clicks and ToScreen
    // still agree after a resize. Empty extents are replaced by a box built from 0 and 1000, so
    // there is something to fit.
    QTransform Transform() const
    {
        if (!m_owner->m_drawing) return {};
        TDrawingBox box = DrawingExtents(*m_owner->m_drawing);
        if (box.IsEmpty()) box = TDrawingBox{0, 1000, 0, 1000, 0, 0};
        return FitTransform(box, width(), height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_owner->m_drawing)
            PaintDrawing(p, *m_owner->m_drawing, Transform(), 100.0 / ScreenScale(), QByteArray(), qRgb(255, 255, 255));
        if (m_owner->m_picked) {
            // The rubber band from the picked point to the cursor, and a cross at the point.
            const QPointF at = Transform().map(m_owner->m_point);
            p.setPen(QPen(Qt::yellow, 1));
            p.drawLine(at + QPointF(-8, 0), at + QPointF(8, 0));
            p.drawLine(at + QPointF(0, -8), at + QPointF(0, 8));
            // The cursor starts at (-1, -1), outside the view, so no band is drawn before the
            // first mouse move.
            if (rect().contains(m_cursor)) {
                p.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
                p.drawLine(at, QPointF(m_cursor));
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        m_cursor = e->position().toPoint();
        update();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton) return;
        bool invertible = false;
        const QTransform back = Transform().inverted(&invertible);
        if (invertible) m_owner->Pick(back.map(e->position()));
    }

private:
    TStandPointPicker* m_owner;
    QPoint m_cursor{-1, -1};
};

TStandPointPicker::TStandPointPicker(const QString& drawingFile, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandPointPicker"));
    setWindowTitle(QStringLiteral("Ведарій CAD"));
    // A failed load leaves the drawing null: the dialog still opens, with a black view.
    try {
        m_drawing = DxfDrawing::Load(drawingFile);
    } catch (...) {
        m_drawing.reset();
    }
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("Виберіть точку вставки: "), this);
    prompt->setObjectName(QStringLiteral("PromptLabel"));
    layout->addWidget(prompt);
    m_view = new PickView(this);
    layout->addWidget(m_view, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Кут повороту, °"), this));
    m_angle = new QDoubleSpinBox(this);
    m_angle->setObjectName(QStringLiteral("AngleSpin"));
    m_angle->setRange(-360, 360);
    m_angle->setDecimals(2);
    buttons->addWidget(m_angle);
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OkBtn"));
    // Disabled until Pick has stored a point, so this button cannot accept the dialog without one.
    m_ok->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 700);
}

// Defined here because the header only declares DxfDrawing, and unique_ptr needs the complete type
// to delete it.
TStandPointPicker::~TStandPointPicker() = default;

double TStandPointPicker::Angle() const { return m_angle->value(); }

QPoint TStandPointPicker::ToScreen(const QPointF& point) const
{
    // The cast holds because m_view is set once, in the constructor, to a PickView.
    return static_cast<PickView*>(m_view)->Transform().map(point).toPoint();
}

void TStandPointPicker::Pick(const QPointF& point)
{
    m_point = point;
    m_picked = true;
    m_ok->setEnabled(true);
    m_view->update();
}

} // namespace cad
