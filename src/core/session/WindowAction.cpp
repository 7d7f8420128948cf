/*
 * Builds a QAction from C strings, reading caption and hint as UTF-8 but name and shortcut as
 * Latin-1; a null hint or shortcut is skipped.
 */
#include "core/session/WindowAction.h"

#include <QAction>
#include <QKeySequence>

namespace core {

QAction* NewWindowAction(QObject* owner, const char* name, const char* caption, const char* hint, const char* shortcut,
                         Qt::ShortcutContext context)
{
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(name));
    if (hint) {
        action->setToolTip(QString::fromUtf8(hint));
        action->setStatusTip(QString::fromUtf8(hint));
    }
    if (shortcut) {
        // Parsed as key text, such as "Ctrl+S".
        action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        action->setShortcutContext(context);
    }
    return action;
}

} // namespace core
