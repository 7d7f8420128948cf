/*
 * Pushes cursors onto Qt's application-wide override stack and pops them again, so nested waits
 * unwind in order.
 */
#include "core/session/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace core {

// The cast also gives null when no application object exists yet.
static bool busyCursorHasScreen() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

BusyCursor::BusyCursor(Qt::CursorShape shape) : m_on(busyCursorHasScreen())
{
    if (m_on) QGuiApplication::setOverrideCursor(QCursor(shape));
}

BusyCursor::~BusyCursor()
{
    if (m_on) QGuiApplication::restoreOverrideCursor();
}

void SetWaitCursor(bool on)
{
    if (!busyCursorHasScreen()) return;
    // Calls stack: two with true need two with false before the earlier cursor returns.
    if (on) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QGuiApplication::restoreOverrideCursor();
}

} // namespace core
