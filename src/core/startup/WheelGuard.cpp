#include "core/startup/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace {

const char kWheelGuarded[] = "vedariiWheelGuard";

// The drop-down list or number box the widget is, or whose part it is (the edit of a
// number box or of an editable list); null for any other widget.
QWidget* valueBoxOf(QObject* object)
{
    for (int up = 0; object && up < 2; ++up, object = object->parent()) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return combo;
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) return spin;
    }
    return nullptr;
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            // Qt gives these boxes the focus on a wheel turn before anyone sees the turn.
            if (auto* box = qobject_cast<QWidget*>(watched);
                box && box == valueBoxOf(watched) && box->focusPolicy() == Qt::WheelFocus)
                box->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel: {
            QWidget* box = valueBoxOf(watched);
            if (!box || box != watched) break;
            const QWidget* focus = QApplication::focusWidget();
            if (focus && (focus == box || box->isAncestorOf(focus))) break;
            // Not the box's: ignored, the turn goes on to the widgets around it.
            event->ignore();
            return true;
        }
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace core {

void InstallWheelGuard(QApplication& app)
{
    if (app.property(kWheelGuarded).toBool()) return;
    app.setProperty(kWheelGuarded, true);
    app.installEventFilter(new WheelGuard(&app));
}

} // namespace core
