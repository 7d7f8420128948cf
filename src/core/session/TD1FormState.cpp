// Form state of the session data module: a window's last values in the current
// profile's settings, and the Esc key handlers of windows and dialogs.
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/FormState.h"
#include "core/startup/VEDMainForm.h"
#include "platform/db/Query.h"

#include <QDialog>
#include <QKeyEvent>

namespace {

const QString kTd1EscapeCloserName = QStringLiteral("TD1CloseOnEscape");

// Esc that reaches a restored form closes it. Controls that use Esc themselves (an
// open drop-down, a cell being edited) take it first.
class Td1EscapeCloser : public QObject {
public:
    explicit Td1EscapeCloser(QWidget* form) : QObject(form) { setObjectName(kTd1EscapeCloserName); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        int key = keyEvent->key();
        if (key != Qt::Key_Escape) return false;
        TD1::CloseOnEscape(watched, key, keyEvent->modifiers());
        return true;
    }
};

void td1InstallEscapeCloser(QWidget* form)
{
    if (form->findChild<QObject*>(kTd1EscapeCloserName, Qt::FindDirectChildrenOnly)) return;
    form->installEventFilter(new Td1EscapeCloser(form));
}

} // namespace

void TD1::SaveFormState(const QString& formName, const QList<FormComponent>& components)
{
    TDBMemIniFile* ini = ProfileIni();
    const QString section = core::FormStateSection(formName);
    for (const FormComponent& component : components) {
        if (db::Query* query = component.query) {
            if (!query->isOpen()) continue;
            if (ini) core::SaveQueryState(*ini, section, *query);
            ResetQuery(*query);
        } else if (!ini) {
            continue;
        } else if (core::FormStateKindOf(component.object) == core::FormStateKind::Form) {
            core::SaveFormGeometry(*ini, section, static_cast<QWidget*>(component.object));
        } else {
            core::SaveControlState(*ini, section, component.object);
        }
    }
}

void TD1::RestoreFormState(const QString& formName, const QList<FormComponent>& components,
                           QStringList* paramList)
{
    const MemIniFile none;
    const MemIniFile& ini = ProfileIni() ? static_cast<const MemIniFile&>(*ProfileIni()) : none;
    const QString section = core::FormStateSection(formName);
    for (const FormComponent& component : components) {
        if (component.query) {
            core::RestoreQueryState(ini, section, *component.query, paramList);
        } else if (core::FormStateKindOf(component.object) == core::FormStateKind::Form) {
            auto* form = static_cast<QWidget*>(component.object);
            // Only whether it was maximized comes back: a saved position may lie off
            // the screen of today, the place beside the menu form never does.
            if (VEDMainForm) {
                VEDMainForm->PlaceMdiChild(form, false);
                if (core::SavedFormMaximized(ini, section, form)) VEDMainForm->PlaceMdiChild(form, true);
            }
            td1InstallEscapeCloser(form);
        } else {
            core::RestoreControlState(ini, section, component.object);
        }
    }
}

void TD1::CloseOnEscape(QObject* sender, int& key, Qt::KeyboardModifiers)
{
    if (key != Qt::Key_Escape) return;
    if (QWidget* form = core::FormOfWidget(sender)) core::CloseForm(form);
}

void TD1::CancelOnEscape(QObject* sender, int& key, Qt::KeyboardModifiers)
{
    if (key != Qt::Key_Escape) return;
    if (auto* dialog = qobject_cast<QDialog*>(core::FormOfWidget(sender))) dialog->done(core::mrCancel);
}

void TD1::CloseFormOnEscape(QWidget* form, int& key, Qt::KeyboardModifiers)
{
    if (key == Qt::Key_Escape && form) core::CloseForm(form);
}
