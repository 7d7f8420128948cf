// The generic choice dialogs of the shared data module: several values, one value, one
// table.
#include "framework/dm2/TD2.h"
#include "framework/pickers/PickerColumns.h"
#include "framework/pickers/SelectListForm.h"
#include "framework/pickers/SelectOneForm.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"

#include <QApplication>

namespace framework {

QWidget* ChoiceDialogOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return VEDMainForm;
}

void ShowChoiceDialogHelp(QWidget* dialog)
{
    if (!dialog) return;
    if (D2) D2->ShowHelpTopic(dialog->objectName());
    else core::applicationHelpJump(dialog->objectName());
}

bool ChoiceDialogHelpAvailable() { return !core::applicationHelpFile().isEmpty(); }

} // namespace framework

bool TD2::SelectFromList(const QStringList& Items, const QStringList& Values, QStringList& Result,
                         const QString& Prompt, const core::SettingsList& Settings)
{
    Q_UNUSED(Settings);
    TSelectListForm form(framework::ChoiceDialogOwner());
    form.Setup(Items, Values, &Result, Prompt);
    return core::execModal(form) == core::mrOk;
}

bool TD2::SelectOne(const QStringList& Items, const QStringList& Values, QString& Value, const QString& Prompt,
                    const core::SettingsList& Settings)
{
    Q_UNUSED(Settings);
    TSelectOneForm form(framework::ChoiceDialogOwner());
    form.Setup(Items, Values, &Value, Prompt);
    return core::execModal(form) == core::mrOk;
}

void TD2::SelectTable(const QStringList& Tables, const core::SettingsList& Settings, QString& Table)
{
    // No names, no choice: the dialog would have nothing to offer.
    if (Tables.isEmpty()) {
        Table.clear();
        return;
    }
    QStringList captions;
    captions.reserve(Tables.size());
    for (const QString& name : Tables) captions << core::TableCaption(name);
    QString chosen = Tables.first();
    if (SelectOne(captions, Tables, chosen, QStringLiteral("Виберіть таблицю"), Settings)) Table = chosen;
    else Table.clear();
}
