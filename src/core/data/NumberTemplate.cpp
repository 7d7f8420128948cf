/*
 * Fills a document number format by replacing its placeholders one after another in a copy, then
 * cuts the result to the allowed length for DocNumberText.
 */
#include "core/data/NumberTemplate.h"

#include <QDate>

namespace core {

QString ExpandNumberTemplate(const QString& number, const QString& format, const QDate& date,
                             const QString& secondNumber)
{
    QString result = format;
    // "_номер_" is no substring of "_номер1_", so the order of the two does not matter.
    result.replace(QStringLiteral("_номер_"), number);
    result.replace(QStringLiteral("_день_"), QString::number(date.day()));
    result.replace(QStringLiteral("_месяц_"), QString::number(date.month()));
    result.replace(QStringLiteral("_год_"), QString::number(date.year()));
    // Integer division maps months to quarters: May gives (5 + 2) / 3 = 2.
    result.replace(QStringLiteral("_квартал_"), QString::number((date.month() + 2) / 3));
    if (!secondNumber.isEmpty()) result.replace(QStringLiteral("_номер1_"), secondNumber);
    return result;
}

QString DocNumberText(const QString& number, const QString& format, const QDate& date,
                      const QString& secondNumber)
{
    // The cut comes after expansion, so a long number loses its end.
    return ExpandNumberTemplate(number, format, date, secondNumber).left(kDocNumberMaxLength);
}

} // namespace core
