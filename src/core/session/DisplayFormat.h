#pragma once
// Display formats of numbers and dates in the notation the fields' formats are kept
// in: "#,##0.00", sections for positive;negative;zero values, quoted literal text,
// "DD/MM/YYYY hh:mm". Separators are the system's, the date separator the program's.
#include <QString>

class QDateTime;

namespace core {

// "0" a digit always shown, "#" a digit shown when significant, "." the decimal
// point, "," anywhere in the integer part groups thousands; '...' and "..." are
// literal text. With two or three sections the second is for negative values
// (written without a minus sign) and the third for zero; an empty section falls
// back to the first. Halves are rounded away from zero at 15 significant digits.
QString FormatFloat(const QString& format, double value);

// "d", "dd", "m", "mm" (minutes right after an hour), "yy", "yyyy", "h", "hh", "n",
// "nn", "s", "ss", "z", "zzz" in any letter case; "/" the date separator ".", ":" the
// time separator; quoted text literal.
QString FormatDateTimeText(const QString& format, const QDateTime& value);

} // namespace core
