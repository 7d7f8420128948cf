#include "reports/templates/TemplateText.h"

#include <cmath>

namespace reports {

QChar TemplateDecimalSeparator() { return QLatin1Char(','); }

QString TemplateFixedText(double value, int decimals)
{
    if (!std::isfinite(value)) return QString::number(value);
    // Rounded to 14 significant digits first, as the printed precision goes.
    const double rounded = QString::number(value, 'g', 14).toDouble();
    QString text = std::fabs(rounded) >= 1e14 ? QString::number(rounded, 'g', 14) : QString::number(rounded, 'f', decimals);
    text.replace(QLatin1Char('.'), TemplateDecimalSeparator());
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(TemplateDecimalSeparator()).count(QLatin1Char('0')) ==
                                                 text.size() - 1 - (decimals > 0 ? 1 : 0))
        text.remove(0, 1);   // no "-0,00"
    return text;
}

QString TemplateGeneralText(double value)
{
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), TemplateDecimalSeparator());
    return text;
}

void AddLogLine(QStringList* log, const QString& text)
{
    if (log) log->append(text);
}

} // namespace reports
