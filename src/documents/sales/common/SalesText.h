#pragma once
// What the sales windows read from a person's typing or from a setting's text: a decimal
// number with a comma or a point, a whole number, a short date; each says whether the text
// was one, so a caller tells the user rather than taking 0.
#include <QDate>
#include <QString>

namespace core { class SettingsList; }

namespace sales {

// A number with "," or "." as the decimal separator, blanks around allowed.
bool ReadNumber(const QString& text, double& value);
// A whole number (an optional sign and digits), blanks around allowed.
bool ReadWholeNumber(const QString& text, int& value);
// The first number of the renumbered rows of the tax invoices' register, asked until a
// whole number is typed; false when the user cancels.
bool AskRegisterStartNumber(int& start);

// A setting read as a whole number or a date (dd.MM.yyyy): missing, the default; not
// readable, the default after a message naming the setting and its text.
int SettingWholeNumber(const core::SettingsList& settings, const QString& name, int defaultValue);
QDate SettingDate(const core::SettingsList& settings, const QString& name, const QDate& defaultValue);

} // namespace sales
