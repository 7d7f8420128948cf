/*
 * Swallows the listed kinds of X event for one window while holding, and lets other windows'
 * events and all other kinds through to Qt.
 */
#include "HeldWindowReports.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace testsupport {

HeldWindowReports::HeldWindowReports(unsigned long window) : m_window(window)
{
    // Qt asks the filter installed last first, so one added after this, such as MarkRead in
    // ProgramWindows.cpp, still reads the events held here.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

HeldWindowReports::~HeldWindowReports() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool HeldWindowReports::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_holding || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t about = XCB_NONE;
    // Sent by the server or by another program alike.
    switch (event->response_type & ~0x80) {
    case XCB_CONFIGURE_NOTIFY: about = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window; break;
    case XCB_MAP_NOTIFY: about = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window; break;
    case XCB_UNMAP_NOTIFY: about = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window; break;
    case XCB_REPARENT_NOTIFY: about = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window; break;
    case XCB_EXPOSE: about = reinterpret_cast<const xcb_expose_event_t*>(event)->window; break;
    case XCB_VISIBILITY_NOTIFY: about = reinterpret_cast<const xcb_visibility_notify_event_t*>(event)->window; break;
    case XCB_PROPERTY_NOTIFY: about = reinterpret_cast<const xcb_property_notify_event_t*>(event)->window; break;
    // The window manager's WM_DELETE_WINDOW comes this way too, so a held window does not learn
    // that it is asked to close.
    case XCB_CLIENT_MESSAGE: about = reinterpret_cast<const xcb_client_message_event_t*>(event)->window; break;
    // Focus events name their window in the field called event, and both kinds share one struct.
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: about = reinterpret_cast<const xcb_focus_in_event_t*>(event)->event; break;
    default: return false;
    }
    return about == m_window;
}

} // namespace testsupport
