#include "core/controls/KeyHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Watches the program's keys while the one held is down; gone once it is let go.
// The window system repeats a held key as a release and a press of one time stamp; it
// does not always say that they are repeats (the press may come a moment after the
// release), so a release is taken as the end only when no press of its time follows.
class KeyHoldFilter : public QObject {
public:
    explicit KeyHoldFilter(int key)
    {
        m_end.setSingleShot(true);
        // Longer than a repeat takes to follow its release, short enough that the next
        // press of the key, a while later, finds the hold over.
        m_end.setInterval(250);
        connect(&m_end, &QTimer::timeout, this, [this] { finish(); });
        restart(key);
    }

    // Once over, the filter only waits to be deleted.
    bool over() const { return m_over; }

    void restart(int key)
    {
        m_key = key;
        m_released = false;
        m_end.stop();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_key == 0 || key->key() != m_key) return false;
        if (type == QEvent::KeyRelease) {
            if (key->isAutoRepeat()) return true;
            // Let go, or the first half of a repeat: the release itself goes on.
            m_released = true;
            m_releasedAt = key->timestamp();
            m_end.start();
            return false;
        }
        if (key->isAutoRepeat() || (m_released && key->timestamp() == m_releasedAt)) {
            m_released = false;
            m_end.stop();
            return true;
        }
        // A new press of the key: the hold is over and the press goes on as it came.
        finish();
        return false;
    }

private:
    void finish()
    {
        m_over = true;
        m_key = 0;
        m_end.stop();
        deleteLater();
    }

    int m_key = 0;
    bool m_over = false;
    bool m_released = false;
    quint64 m_releasedAt = 0;
    QTimer m_end;
};

QPointer<KeyHoldFilter>& keyHoldCurrent()
{
    static QPointer<KeyHoldFilter> current;
    return current;
}

} // namespace

namespace core {

void SwallowRepeatsOf(const QKeyEvent& press)
{
    if (!qApp || press.key() == 0 || press.key() == Qt::Key_unknown) return;
    QPointer<KeyHoldFilter>& current = keyHoldCurrent();
    if (current && !current->over()) {
        current->restart(press.key());
        return;
    }
    current = new KeyHoldFilter(press.key());
    current->setParent(qApp);
    qApp->installEventFilter(current);
}

} // namespace core
