/*
 * Finds the keyboard group that holds "us" and locks it while a field has the focus. An event
 * filter on the field does the work: on focus in it reads the group names and the current group
 * from the X server, remembers the current one and switches; on focus out it locks the remembered
 * group again. Without an X11 display only the input hints act.
 */
#include "platform/input/KeyboardLayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QByteArray>
#include <QList>

#include <X11/XKBlib.h>
// Xlib names that clash with Qt's.
#undef FocusIn
#undef FocusOut
#undef None
#undef Status
#undef Bool

namespace platform {

int LatinGroupOf(const char* symbols)
{
    if (!symbols) return -1;
    int group = 0;
    // In "pc+ua+us:2+inet(evdev)", "pc" is skipped, "ua" raises the count to 1, and "us:2" gives
    // index 2 - 1 = 1, which is returned.
    for (const QByteArray& part : QByteArray(symbols).split('+')) {
        QByteArray name = part;
        int index = group;
        const int colon = name.indexOf(':');
        if (colon >= 0) {
            index = name.mid(colon + 1).toInt() - 1;
            name = name.left(colon);
        }
        const int paren = name.indexOf('(');
        const QByteArray layout = paren >= 0 ? name.left(paren) : name;
        // The first part names the model ("pc", "evdev"), options follow the layouts.
        if (layout == "pc" || layout == "evdev" || layout == "inet" || layout.isEmpty()) continue;
        // A suffix of 0 or one that is not a number gives index -1 and is passed over; XKB has at
        // most four groups.
        if (layout == "us" && index >= 0 && index < 4) return index;
        if (colon < 0) ++group;
    }
    return -1;
}

namespace {

Display* x11Display()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

int currentGroup(Display* display)
{
    XkbStateRec state;
    if (XkbGetState(display, XkbUseCoreKbd, &state) != 0) return -1;
    return state.group;
}

int latinGroup(Display* display)
{
    XkbDescPtr desc = XkbAllocKeyboard();
    if (!desc) return -1;
    int group = -1;
    if (XkbGetNames(display, XkbSymbolsNameMask, desc) == 0 && desc->names && desc->names->symbols) {
        char* symbols = XGetAtomName(display, desc->names->symbols);
        group = LatinGroupOf(symbols);
        // The string from XGetAtomName belongs to the caller.
        if (symbols) XFree(symbols);
    }
    XkbFreeKeyboard(desc, 0, 1);
    return group;
}

class LatinLayoutSwitch : public QObject {
public:
    explicit LatinLayoutSwitch(QWidget* field) : QObject(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            if (Display* display = x11Display()) {
                const int target = latinGroup(display);
                const int current = currentGroup(display);
                if (target >= 0 && current >= 0 && target != current) {
                    m_previous = current;
                    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(target));
                    // Xlib buffers requests, so without the flush the switch could wait for later
                    // traffic.
                    XFlush(display);
                }
            }
        } else if (event->type() == QEvent::FocusOut && m_previous >= 0) {
            if (Display* display = x11Display()) {
                XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(m_previous));
                XFlush(display);
            }
            m_previous = -1;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The group to give back; -1 when focus in switched nothing, so focus out then leaves the
    // layout alone.
    int m_previous = -1;
};

} // namespace

void UseLatinLayout(QWidget* field)
{
    if (!field) return;
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhEmailCharactersOnly);
    // The field owns the filter as its parent and deletes it.
    new LatinLayoutSwitch(field);
}

} // namespace platform
