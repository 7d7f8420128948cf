#pragma once
// The line that names a required field left empty: shown in the field's window when a save
// or a step stops at the field, and kept there (where a hint at the field is gone at the
// next mouse move) until the field is filled or the check passes.
#include <QString>

class QLabel;
class QWidget;
namespace data { class MemDataSet; }

namespace core {

// "Потрібно заповнити поле «Caption»." by the caption of the control on its form;
// "Потрібно заповнити це поле" when the control has none.
QString RequiredFieldText(const QWidget* control);

// Shows the line for the field of the dataset: in line when given (a label of the form's own
// layout), otherwise in a line of the control's window just under the control (above it where
// the window ends below). The line goes when the field gets a value or is typed into.
void ShowRequiredFieldLine(QWidget* control, const data::MemDataSet& dataset, const QString& fieldName,
                           QLabel* line = nullptr);
// The same for a value held by the control alone (no field behind it): the line goes when the
// control is typed into or chosen in.
void ShowRequiredFieldLine(QWidget* control);
// Takes the line away: the given one, or the window's own.
void HideRequiredFieldLine(QWidget* window, QLabel* line = nullptr);
// The window's own line while it is shown, else none.
QLabel* RequiredFieldLine(const QWidget* window);

// A control that another took the place of (an edit a tree combo replaced) names it, so that
// a required field's check shows its line at and focuses the control in sight.
void SetReplacingControl(QWidget* control, QWidget* replacement);
// The control in sight for a control: its replacement, followed while there is one.
QWidget* ShownControl(QWidget* control);

} // namespace core
