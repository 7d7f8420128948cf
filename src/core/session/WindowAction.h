#pragma once
// An action of a window, made the one way every window makes its actions.
#include <QtCore/qnamespace.h>

class QAction;
class QObject;

namespace core {

// Named and captioned, its hint (when given) as tool and status tip, its shortcut (when
// given) working in context (by default within the window and its children); owned by
// owner, not yet added to a widget.
QAction* NewWindowAction(QObject* owner, const char* name, const char* caption, const char* hint,
                         const char* shortcut, Qt::ShortcutContext context = Qt::WidgetWithChildrenShortcut);

} // namespace core
