/*
 * Writes numbers for printed documents through the platform's decimal text routines, handing both
 * the same comma, and appends progress lines to a log that may be absent.
 */
#include "reports/templates/TemplateText.h"

#include "platform/text/DecimalText.h"

namespace reports {

QChar TemplateDecimalSeparator() { return QLatin1Char(','); }

QString TemplateFixedText(double value, int decimals)
{
    return platform::DecimalText(value, decimals, decimals, TemplateDecimalSeparator());
}

QString TemplateGeneralText(double value) { return platform::ShortestDecimalText(value, TemplateDecimalSeparator()); }

void AddLogLine(QStringList* log, const QString& text)
{
    if (log) log->append(text);
}

} // namespace reports
