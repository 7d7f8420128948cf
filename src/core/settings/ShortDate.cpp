/*
 * Writes and reads dates through one fixed pattern; the zero date counts as a real date in
 * ShortDateText and is blanked by ShownDateText.
 */
#include "core/settings/ShortDate.h"

namespace core {

QString ShortDateFormat() { return QStringLiteral("dd.MM.yyyy"); }

QString DateSeparator()
{
    const QString format = ShortDateFormat();
    for (const QChar c : format)
        if (!c.isLetter() && c != u'\'') return QString(c);
    return QString();
}

QString ShortDateText(const QDate& date)
{
    return date.isValid() ? date.toString(ShortDateFormat()) : QString();
}

QDate ShortDateFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    QDate date = QDate::fromString(trimmed, ShortDateFormat());
    // Second try for a one-digit day or month, as in 5.3.2024; the year still needs four digits.
    if (!date.isValid()) date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    return date;
}

QDate ZeroDate() { return QDate(1899, 12, 30); }

bool IsEmptyDate(const QDate& date) { return !date.isValid() || date == ZeroDate(); }

QString ShownDateText(const QDate& date) { return IsEmptyDate(date) ? QString() : ShortDateText(date); }

} // namespace core
