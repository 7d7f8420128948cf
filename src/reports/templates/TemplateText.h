#pragma once
// How values are written into printed documents: numbers with the Ukrainian decimal
// comma and no thousands separators, whatever the machine's locale, so a document
// printed anywhere reads the same.
#include <QChar>
#include <QString>
#include <QStringList>

namespace reports {

QChar TemplateDecimalSeparator();
// The stored value as typed (platform/text/DecimalText.h) with exactly decimals decimals,
// rounded half away from zero.
QString TemplateFixedText(double value, int decimals);
// Every place the value holds and no more ("12,5", "3", "0,125").
QString TemplateGeneralText(double value);
// Appends a progress line to the log when there is one.
void AddLogLine(QStringList* log, const QString& text);

} // namespace reports
