#pragma once
// The column rule of the choice dialogs: as many columns as whole 300-pixel widths fit
// in the window's client width, never fewer than one.
#include <QString>

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace framework {

constexpr int kChoiceColumnWidth = 300;

inline int ChoiceColumnCount(int clientWidth)
{
    const int columns = clientWidth / kChoiceColumnWidth;
    return columns < 1 ? 1 : columns;
}

// The window choice dialogs are shown over: the modal window in front, else the active
// window, else the main window.
QWidget* ChoiceDialogOwner();
// Opens the help topic of a dialog (its object name).
void ShowChoiceDialogHelp(QWidget* dialog);
// Help is there only when the help file is set and installed.
bool ChoiceDialogHelpAvailable();
// "Виконати" (the default button), "Відмінити" (closes with Cancel) and "Довідка" added to
// row; the caller connects "Виконати".
struct ChoiceDialogButtons {
    QPushButton* execute = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};
ChoiceDialogButtons AddChoiceDialogButtons(QDialog* dialog, QBoxLayout* row);
// "Не вибрано жодного елементу! Продовжити?": false when the answer is No.
bool ContinueWithNothingChosen();
// The common frame of the choice dialogs: name, caption "Вибір зі списку", size, and the
// prompt label at the top of layout, which it returns.
QLabel* SetUpChoiceDialog(QDialog* dialog, const QString& objectName, QBoxLayout* layout);

} // namespace framework
