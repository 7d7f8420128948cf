#include "core/settings/ShortDate.h"
#include <QLocale>
#include <QRegularExpression>

namespace core {

QString ShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return format;
}

QString DateSeparator()
{
    const QString format = ShortDateFormat();
    for (const QChar c : format)
        if (!c.isLetter() && c != u'\'') return QString(c);
    return QString();
}

QString ShortDateText(const QDate& date)
{
    return QLocale().toString(date, ShortDateFormat());
}

QDate ShortDateFromText(const QString& text)
{
    return QLocale().toDate(text.trimmed(), ShortDateFormat());
}

} // namespace core
