#pragma once
// The marks of FillValues.h as the office layer finds them.
#include <QString>

namespace office {

// A regular expression (ICU and Qt alike) that matches one mark.
QString FillMarkPattern();
bool HasFillMark(const QString& text);
// The text up to its first zero character, which ends it as the office programs read it.
QString FillTextAsWritten(const QString& text);

} // namespace office
