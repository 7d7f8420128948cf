#pragma once
// Dates kept as text in settings: the locale's short date format, always with a
// four-digit year, so a text read back gives the same date (the zero date 30.12.1899
// included).
#include <QDate>
#include <QString>

namespace core {

// The locale's short date format (Qt notation) with the year widened to four digits.
QString ShortDateFormat();
// The first character of the short date format that is not part of a field.
QString DateSeparator();
QString ShortDateText(const QDate& date);
// The date of a text in the short date format; an invalid date when it is none.
QDate ShortDateFromText(const QString& text);

} // namespace core
