#include "core/startup/KeptClicks.h"

#include "core/session/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {

const char kKeptClicks[] = "vedariiKeptClicks";

class KeptClicks : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusAboutToChange:
        case QEvent::FocusOut:
        case QEvent::FocusIn: {
            // A press moves the focus before its button sees it: the messages answered from
            // here on (by the field left, before anything else hears of it) are answered inside
            // that press.
            auto* widget = qobject_cast<QWidget*>(watched);
            if (!widget || m_pressWindow || static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) break;
            m_pressWindow = widget->window();
            m_noticesBefore = core::NoticesAnswered();
            break;
        }
        case QEvent::MouseButtonPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The press that moved the focus is the first one its window gets after it (the
            // question's own buttons are pressed in a window of their own).
            if (!m_pressWindow || !widget || widget->window() != m_pressWindow) break;
            m_pressWindow = nullptr;
            auto* button = qobject_cast<QAbstractButton*>(widget);
            if (!button || core::NoticesAnswered() == m_noticesBefore) break;
            // Still held: its release is yet to come, and clicks the button as ever.
            if (QGuiApplication::mouseButtons() & static_cast<QMouseEvent*>(event)->button()) break;
            m_taken = button;
            QMetaObject::invokeMethod(this, [this] { GiveBack(); }, Qt::QueuedConnection);
            break;
        }
        case QEvent::MouseButtonRelease:
            // The button got its release after all: it clicks itself.
            if (watched == m_taken) m_taken = nullptr;
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void GiveBack()
    {
        const QPointer<QAbstractButton> button = m_taken;
        m_taken = nullptr;
        if (!button || !button->isVisible() || !button->isEnabled()) return;
        // Sent back to a field, or another window over the button's: the click stays undone.
        // The window's own focus is asked: the window system may give the window back its
        // activation only after this runs.
        if (button->window()->focusWidget() != button) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != button->window()) return;
        button->setDown(false);
        button->click();
    }

    QPointer<QWidget> m_pressWindow;       // its focus moved by a press not yet delivered
    unsigned long long m_noticesBefore = 0;
    QPointer<QAbstractButton> m_taken;     // its click was taken by a message
};

} // namespace

namespace core {

void InstallKeptClicks(QApplication& app)
{
    if (app.property(kKeptClicks).toBool()) return;
    app.setProperty(kKeptClicks, true);
    app.installEventFilter(new KeptClicks(&app));
}

} // namespace core
