#pragma once
// The words the windows show for a column: what a message names a column by.
#include <QString>

class QWidget;

namespace framework {

// The label of an edit bound to the column (its text without "&" and the closing colon; the
// label of its row, or the title of the tab page it alone fills unnamed), the text of a check box or the title of a radio group bound to it, or the title of a
// list column showing it; the windows in front are asked first, then the open ones, then
// any. Empty when no window shows the column, and outside the windows' thread.
QString ShownColumnCaption(const QString& column);

// The data-aware control of the window that edits the column; nullptr when none does.
QWidget* BoundControl(const QWidget* window, const QString& column);

// A control bound to a field of the window's own (a wizard's record) whose value goes into
// column: what is told of the column names the control as the window shows it.
void SetShownColumn(QWidget* control, const QString& column);

} // namespace framework
