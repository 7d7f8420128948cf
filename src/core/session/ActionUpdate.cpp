#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "core/data/TableDict.h"
#include "core/settings/Rights.h"
#include "core/startup/VedApplication.h"

#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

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
    // Why the rights keep the action off (actions under the rights rule only).
    std::function<QString()> refusal;
    // The first right the handler found denied the last time it kept the action off.
    QString deniedRight;
};

// The rights found denied while an update handler runs, the first one kept.
thread_local QString* tDeniedRight = nullptr;

ActionUpdateHook* actionUpdateHookOf(const QAction* action)
{
    return action->findChild<ActionUpdateHook*>(QStringLiteral("ActionUpdateHook"), Qt::FindDirectChildrenOnly);
}

const char* const kActionUpdateQueued = "vedActionUpdateQueued";

// The first kind of right the action needs on code that the session's rights deny, told
// as the user's refusal; empty when the rights grant every kind it needs.
QString rightRefusal(const QString& code, unsigned kinds)
{
    if (!D1 || code.isEmpty()) return {};
    using core::ActionKind;
    struct Need {
        unsigned bits;
        bool (TD1::*has)(const QString&) const;
        const char* words;
    };
    static const Need needs[] = {
        {~0u, &TD1::HasReadRight, "відкривати таблицю %1"},
        {core::akNew | core::akNewChild, &TD1::HasInsertRight, "додавати записи до таблиці %1"},
        {core::akEdit | core::akGroupChange, &TD1::HasEditRight, "змінювати записи таблиці %1"},
        {core::akSave | core::akGroupChange, &TD1::HasWriteRight, "записувати до таблиці %1"},
        {core::akDelete, &TD1::HasDeleteRight, "стирати записи таблиці %1"},
        {core::akPrint, &TD1::HasPrintRight, "друкувати записи таблиці %1"},
        {core::akExport, &TD1::HasExportRight, "експортувати записи таблиці %1"},
    };
    if (kinds == 0) return {};
    for (const Need& n : needs) {
        if (!(kinds & n.bits) || (D1->*n.has)(code)) continue;
        const QString caption = core::TableCaption(code);
        return QStringLiteral("У Вас недостатньо прав ") +
               QString::fromUtf8(n.words).arg(caption == code ? code : QStringLiteral("«%1»").arg(caption));
    }
    return {};
}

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
    // Told when the user asks for it anyway (its key in a list): only the rights' part.
    if (ActionUpdateHook* hook = actionUpdateHookOf(action)) hook->refusal = [code, kinds] { return rightRefusal(code, kinds); };
}

void SetActionRefusal(QAction* action, std::function<QString()> refusal)
{
    if (ActionUpdateHook* hook = action ? actionUpdateHookOf(action) : nullptr) hook->refusal = std::move(refusal);
}

QString RightRefusal(const QString& code, unsigned kinds) { return rightRefusal(code, kinds); }

void NoteRightDenied(const QString& code, unsigned kinds)
{
    if (!tDeniedRight || !tDeniedRight->isEmpty()) return;
    *tDeniedRight = rightRefusal(code, kinds);
}

QString ActionRightRefusal(const QAction* action)
{
    ActionUpdateHook* hook = action ? actionUpdateHookOf(action) : nullptr;
    if (!hook) return {};
    if (hook->refusal) {
        try {
            if (QString refusal = hook->refusal(); !refusal.isEmpty()) return refusal;
        } catch (const std::exception&) {
            return {};
        }
    }
    // Any other right its handler asked for and found denied.
    return action->isEnabled() ? QString() : hook->deniedRight;
}

bool UpdateAction(QAction* action)
{
    if (!action) return false;
    if (ActionUpdateHook* hook = actionUpdateHookOf(action)) {
        bool enabled = false;
        QString denied;
        QString* const outer = std::exchange(tDeniedRight, &denied);
        try {
            enabled = hook->enabled();
        } catch (const std::exception&) {
            // A handler that cannot decide (a lost connection ...) leaves the action off.
        }
        tDeniedRight = outer;
        hook->deniedRight = enabled ? QString() : denied;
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
