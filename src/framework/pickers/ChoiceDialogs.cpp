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
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace framework {

// Picks the parent for a dialog. The modal window comes first, so that a choice opened from
// another dialog stays above it; the active window and then the main form are the fallbacks.
QWidget* ChoiceDialogOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return VEDMainForm;
}

// The object name of the dialog is its help topic, so it must be set before help is asked for.
// Without D2 the application help is opened directly.
void ShowChoiceDialogHelp(QWidget* dialog)
{
    if (!dialog) return;
    if (D2) D2->ShowHelpTopic(dialog->objectName());
    else core::applicationHelpJump(dialog->objectName());
}

bool ChoiceDialogHelpAvailable() { return core::applicationHelpAvailable(); }

// Any answer other than mrNo counts as consent to go on.
bool ContinueWithNothingChosen()
{
    return core::messageDlg(QStringLiteral("Не вибрано жодного елементу! Продовжити?"), core::MsgKind::Warning,
                            core::mbYesNo)
        != core::mrNo;
}

// Prepares what the choice dialogs share and returns the prompt label, still empty, for the caller
// to fill. The label is owned by the dialog.
QLabel* SetUpChoiceDialog(QDialog* dialog, const QString& objectName, QBoxLayout* layout)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(QStringLiteral("Вибір зі списку"));
    dialog->resize(460, 360);
    auto* prompt = new QLabel(dialog);
    prompt->setObjectName(QStringLiteral("Label1"));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    return prompt;
}

// Cancel and help are wired here. The execute button is left unconnected, because each dialog has
// its own way to collect the result before closing.
ChoiceDialogButtons AddChoiceDialogButtons(QDialog* dialog, QBoxLayout* row)
{
    ChoiceDialogButtons b;
    b.execute = new QPushButton(QStringLiteral("Виконати"), dialog);
    b.execute->setObjectName(QStringLiteral("ExecuteBtn"));
    b.execute->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Відмінити"), dialog);
    b.cancel->setObjectName(QStringLiteral("CancelBtn"));
    b.help = new QPushButton(QStringLiteral("Довідка"), dialog);
    b.help->setObjectName(QStringLiteral("HelpBtn"));
    core::updateHelpControl(b.help);
    row->addWidget(b.execute);
    row->addWidget(b.cancel);
    row->addWidget(b.help);
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(b.help, &QPushButton::clicked, dialog, [dialog] { ShowChoiceDialogHelp(dialog); });
    return b;
}

} // namespace framework

// Items are the texts shown and Values what they stand for, so both lists must run in step. The
// form writes to Result through the pointer; true means it was confirmed.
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

// Shows captions but returns a table name: for DOG and SCHET the user sees their two captions, and
// Table receives "DOG" or "SCHET". An empty Table means no choice was made.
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
    // The choice goes into a local that starts at the first name, so a cancelled dialog clears
    // Table instead of passing on that start value.
    QString chosen = Tables.first();
    if (SelectOne(captions, Tables, chosen, QStringLiteral("Виберіть таблицю"), Settings)) Table = chosen;
    else Table.clear();
}
