#include "core/controls/KeyHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Watches the program's keys while the one that opened a window may still be held down.
//
// X11 repeats a held key as a release and a press that carry one time stamp. Qt marks the
// two as repeats when the press has already come in as it reads the release; when the press
// comes a moment later, neither is marked, and the press is told from a new one by its time
// alone. A hand never lets a key go and presses it again within the same millisecond: a
// press of another time than the release before it is pressed anew, whenever it comes. So
// is a press that carries no time: the window system stamps every key, and a key without a
// time is one the program or a test made, a repeat only when marked so.
//
// The filter sees each key event once for every object it is delivered to (the window, the
// widget with the focus, its parents): each decision holds for every delivery of one event.
class KeyHoldFilter : public QObject {
public:
    void hold(const QKeyEvent& press)
    {
        m_key = press.key();
        m_pressedAt = press.timestamp();
        m_letGo = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (m_key == 0 || (type != QEvent::KeyPress && type != QEvent::KeyRelease))
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != m_key) return false;
        if (type == QEvent::KeyRelease) {
            // The first half of a repeat marked as one goes with its press.
            if (key->isAutoRepeat()) return true;
            // Let go, or the first half of a repeat not marked: the release goes on.
            m_letGo = true;
            m_letGoAt = key->timestamp();
            return false;
        }
        if (key->isAutoRepeat()) return true;
        const quint64 at = key->timestamp();
        if (m_letGo && at != 0 && at == m_letGoAt) {
            // The second half of a repeat not marked: still held.
            m_letGo = false;
            return true;
        }
        // The press that began the hold, on its way from the window to the widgets.
        if (!m_letGo && at == m_pressedAt) return false;
        // Pressed anew: the hold is over, and the press goes on as it came.
        m_key = 0;
        return false;
    }

private:
    int m_key = 0;              // the key held; 0 when none is
    quint64 m_pressedAt = 0;    // the time of the press that began the hold
    bool m_letGo = false;       // released since, its release at m_letGoAt
    quint64 m_letGoAt = 0;
};

} // namespace

namespace core {

void SwallowRepeatsOf(const QKeyEvent& press)
{
    if (!qApp || press.key() == 0 || press.key() == Qt::Key_unknown) return;
    // One filter for the program, installed with its first hold.
    static QPointer<KeyHoldFilter> filter;
    if (!filter) {
        filter = new KeyHoldFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    filter->hold(press);
}

} // namespace core
