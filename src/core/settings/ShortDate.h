#pragma once
// The program's dates as text: the Ukrainian short date dd.MM.yyyy whatever the
// machine's locale, so a text read back gives the same date (the zero date 30.12.1899
// included) and every window shows dates alike.
#include <QDate>
#include <QString>

namespace core {

// "dd.MM.yyyy" (Qt notation).
QString ShortDateFormat();
// ".": the first character of the short date format that is not part of a field.
QString DateSeparator();
// The date in the short date format; empty for an invalid date.
QString ShortDateText(const QDate& date);
// The date of a text in the short date format (day and month may have one digit); an
// invalid date when it is none.
QDate ShortDateFromText(const QString& text);

// The zero date 30.12.1899 that stands for "no date" in fields and settings.
QDate ZeroDate();
// No date at all, or the zero date.
bool IsEmptyDate(const QDate& date);
// What a window shows for a date: empty for an empty date, else the short date.
QString ShownDateText(const QDate& date);

} // namespace core
