#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/startup/VedApplication.h"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Carries an action's update handler; a child of the action, so it goes with it.
class ActionUpdateHook : public QObject {
public:
    ActionUpdateHook(QAction* action, core::ActionUpdateHandler handler)
        : QObject(action), enabled(std::move(handler))
    {
        setObjectName(QStringLiteral("ActionUpdateHook"));
    }
    core::ActionUpdateHandler enabled;
};

ActionUpdateHook* actionUpdateHookOf(const QAction* action)
{
    return action->findChild<ActionUpdateHook*>(QStringLiteral("ActionUpdateHook"), Qt::FindDirectChildrenOnly);
}

const char* const kActionUpdateQueued = "vedActionUpdateQueued";

} // namespace

namespace core {

void SetActionUpdate(QAction* action, ActionUpdateHandler enabled)
{
    if (!action) return;
    delete actionUpdateHookOf(action);
    if (!enabled) return;
    new ActionUpdateHook(action, std::move(enabled));
    UpdateAction(action);
}

void SetActionRight(QAction* action, const QString& code, unsigned kinds, std::function<int()> selectedCount,
                    std::function<const db::Query*()> dataSet, std::function<bool()> extra)
{
    SetActionUpdate(action, [code, kinds, selectedCount = std::move(selectedCount), dataSet = std::move(dataSet),
                             extra = std::move(extra)] {
        if (!D1) return false;
        const int count = selectedCount ? selectedCount() : 1;
        const bool granted = dataSet ? D1->CheckActionRight(code, count, kinds, dataSet())
                                     : D1->CheckActionRight(code, count, kinds);
        return granted && (!extra || extra());
    });
}

bool UpdateAction(QAction* action)
{
    if (!action) return false;
    if (ActionUpdateHook* hook = actionUpdateHookOf(action)) {
        bool enabled = false;
        try {
            enabled = hook->enabled();
        } catch (const std::exception&) {
            // A handler that cannot decide (a lost connection ...) leaves the action off.
        }
        action->setEnabled(enabled);
    }
    return action->isEnabled();
}

void UpdateActions(const QList<QAction*>& actions)
{
    for (QAction* a : actions) UpdateAction(a);
}

void UpdateActions(QObject* owner)
{
    if (!owner) return;
    UpdateActions(owner->findChildren<QAction*>());
}

void ScheduleActionUpdate(QObject* owner)
{
    if (!owner || owner->property(kActionUpdateQueued).toBool()) return;
    owner->setProperty(kActionUpdateQueued, true);
    QPointer<QObject> guard(owner);
    QTimer::singleShot(0, owner, [guard] {
        if (!guard) return;
        guard->setProperty(kActionUpdateQueued, false);
        UpdateActions(guard.data());
    });
}

void SetActionExecute(QAction* action, std::function<void()> execute)
{
    if (!action || !execute) return;
    QObject::connect(action, &QAction::triggered, action, [action, execute = std::move(execute)] {
        // What the work throws is told here, as by the window that holds the action.
        QObject* window = action->parent();
        if (!qobject_cast<QWidget*>(window))
            for (QObject* o : action->associatedObjects())
                if (qobject_cast<QWidget*>(o)) window = o;
        RunGuardedSlot(window ? window : action, [&] {
            if (UpdateAction(action)) execute();
        });
    });
}

} // namespace core
