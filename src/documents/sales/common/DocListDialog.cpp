/*
 * Creates the actions of a list window and decides how the window closes. AddListAction ties each
 * action to the rights rule, the selection and an execute wrapper, then keeps it in m_actions,
 * which FindAction searches and UpdateActions refreshes. Closing and rejecting both lead to
 * SaveState, which the concrete list supplies.
 */
#include "documents/sales/common/DocListDialog.h"

#include "core/session/ActionUpdate.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>

namespace sales {

TDocListDialog::TDocListDialog(QWidget* parent) : QDialog(parent) {}

QAction* TDocListDialog::FindAction(const QString& name) const
{
    for (QAction* a : m_actions)
        if (a->objectName() == name) return a;
    return nullptr;
}

void TDocListDialog::UpdateActions() { core::UpdateActions(m_actions); }

QAction* TDocListDialog::AddListAction(const ListActionDef& def, const QString& code, std::function<void()> execute,
                                       std::function<bool()> extra)
{
    auto* action = core::NewWindowAction(this, def.name, def.caption, def.hint, def.shortcut);
    addAction(action);
    // Copied out of def because the lambda below is called long after the reference to def may
    // have ended.
    const bool oneRow = def.oneRow;
    core::SetActionRight(
        action, code, def.kinds, [this] { return SelectedCount(); }, [this]() -> const db::Query* { return ListQuery(); },
        [this, oneRow, extra = std::move(extra)] {
            // With 0 or 3 rows selected a one-row action is refused here, before extra is asked;
            // an empty extra counts as consent.
            if (oneRow && SelectedCount() != 1) return false;
            return !extra || extra();
        });
    // The effect may change rows or the selection, so all actions are refreshed after it; an
    // exception from execute skips the refresh.
    core::SetActionExecute(action, [this, execute = std::move(execute)] {
        execute();
        UpdateActions();
    });
    m_actions << action;
    return action;
}

void TDocListDialog::closeEvent(QCloseEvent* event)
{
    // The base handler is not called: for a visible dialog it would call reject(), which leads
    // back into closing.
    SaveState();
    event->accept();
}

void TDocListDialog::reject()
{
    // Inside the MDI area Esc closes the child window, not just the dialog in it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->close();
        return;
    }
    SaveState();
    QDialog::reject();
}

void TDocListDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter opens the current document through the panel; it never closes the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace sales
