#pragma once
// The list dispatcher: TD2::OpenTableList and what it builds the window texts with. The
// windows it opens are registered by kind in framework/dm2/ListRegistry.h.
#include <QString>
#include <QStringList>

class QWidget;

// The caption of a list under a user, period or own firm, a firm or a master document:
// name and two blanks (when there is a name), then "[" + path caption + "] - " + period
// + "\" + own firm + " | " + user, then " | " + start date unless the start date is empty
// or the zero date 30.12.1899 (no start date).
QString FormatListCaption(const QString& pathCaption, const QString& name, const QString& periodName,
                          const QString& ownFirmName, const QString& userName, const QString& startDate);

namespace framework {
// Whether the dispatcher knows the key and the window it opens is registered: an action
// that opens a key nobody registered yet stays disabled.
bool ListKeyOpens(const QString& key);
// Every key the dispatcher knows, sorted.
QStringList ListKeys();
// What the user is told when the window of a key is not part of this version: the list
// or window named by the menu's words or its table's caption.
QString NotBuiltText(const QString& key);
// A window of the main window opened without the dispatcher (host: its MDI frame), kept as
// the dispatcher keeps its own: a change of user closes it when the new user may not read
// rightToken or work in the period or own firm.
void CloseOnUserWithout(QWidget* host, QWidget* window, const QString& rightToken, const QString& periodKey,
                        const QString& myFirmKey);
} // namespace framework
