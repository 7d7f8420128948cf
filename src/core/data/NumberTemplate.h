#pragma once
// Document number formats: free text with placeholders for the running number and the
// parts of a date.
#include <QString>

class QDate;

namespace core {

// The longest number text a document may carry.
inline constexpr int kDocNumberMaxLength = 30;

// The format with "_номер_" replaced by number, "_день_", "_месяц_", "_год_" and
// "_квартал_" by the parts of date (no leading zeros), and "_номер1_" by secondNumber
// unless that is empty, in which case the placeholder stays as written.
QString ExpandNumberTemplate(const QString& number, const QString& format, const QDate& date,
                             const QString& secondNumber);
// The expansion cut to the document number's length.
QString DocNumberText(const QString& number, const QString& format, const QDate& date,
                      const QString& secondNumber);

} // namespace core
