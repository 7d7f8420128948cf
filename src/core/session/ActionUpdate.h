#pragma once
// Enabling actions by the user's rights. Qt has no action-update event that runs while
// the program idles, so every window does the pass itself:
//
//   1. When it creates its actions, it gives each an update handler: SetActionRight for
//      the usual rights rule (D1->CheckActionRight on a code with the kinds, the window's
//      selected-row count and dataset of the moment, and an optional extra condition),
//      or SetActionUpdate for any other rule.
//   2. It connects the action's work through SetActionExecute: the handler runs again
//      first, so an action whose state went stale never runs when the rights deny it.
//   3. After every change of state that can change a handler's answer (opened,
//      scrolled, selection changed, edit started or posted, a login) it calls
//      UpdateActions(this) or ScheduleActionUpdate(this); menus may call it on
//      aboutToShow.
//
// TD1::ExecuteAction runs an action's handler and then the action when it is enabled.
#include "platform/db/dbfwd.h"
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QObject;

namespace core {

// Whether the action is enabled now.
using ActionUpdateHandler = std::function<bool()>;

// Gives the action its update handler (an empty one removes it); the handler lives as
// long as the action. Runs it once at once.
void SetActionUpdate(QAction* action, ActionUpdateHandler enabled);

// The rights rule: D1->CheckActionRight(code, selectedCount(), kinds, dataSet()) and,
// when given, extra(). No selected count gives 1; no dataset function checks without one.
// Without a session module the action stays disabled.
void SetActionRight(QAction* action, const QString& code, unsigned kinds,
                    std::function<int()> selectedCount = {},
                    std::function<const db::Query*()> dataSet = {},
                    std::function<bool()> extra = {});

// Why the rights rule keeps the action off, in the program's words ("У Вас недостатньо
// прав стирати записи таблиці «Рахунки»"); empty while it is on or off for another
// reason (no row chosen, nothing in the list). Kept by the last update of the action.
QString ActionRightRefusal(const QAction* action);
// For an action under a rule of its own (SetActionUpdate) whose rights depend on its row
// (a list of several tables): why the rights keep it off now, empty when they do not.
// Set after SetActionUpdate; ActionRightRefusal tells it.
void SetActionRefusal(QAction* action, std::function<QString()> refusal);
// Why the session's rights refuse the kinds of action on the code, as ActionRightRefusal
// tells it; empty when they grant every kind.
QString RightRefusal(const QString& code, unsigned kinds);
// The session's rights check tells here a check that failed: while an action's update
// handler runs, the first right found denied is what ActionRightRefusal tells of the action
// it kept off (a rule of its own that asks the rights of another table too).
void NoteRightDenied(const QString& code, unsigned kinds);

// Runs the action's handler (none: the action keeps its state); returns whether the
// action is enabled afterwards.
bool UpdateAction(QAction* action);
// Runs the handler of every action owned by owner or by its descendants.
void UpdateActions(QObject* owner);
void UpdateActions(const QList<QAction*>& actions);
// One UpdateActions(owner) after the running event; several requests make one pass.
void ScheduleActionUpdate(QObject* owner);

// Connects the action's work: on trigger the handler runs first and execute runs only
// when the action is still enabled.
void SetActionExecute(QAction* action, std::function<void()> execute);

} // namespace core
