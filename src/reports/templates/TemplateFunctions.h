#pragma once
// The functions print templates call around a value: "_СуммаСловамиУкр(1234,56)_" prints
// the sum in Ukrainian words. Their table is the template-function part of the
// report-variable dictionary (core/data/ReportVariables.h).
#include "platform/db/dbfwd.h"
#include <QString>
#include <QStringList>

namespace reports {

// The value of one function call: functionName an identifier of the table ("_SumByWordsUkr"
// …), argument the text found between its parentheses, currency a code as "UAH", dataSet
// the document's row (for the tax-number digits; may be absent). Never raises: an argument
// the function cannot read gives "ПОМИЛКА В АРГУМЕНТІ ФУНКЦІЇ !!!" and a log line.
QString EvalTemplateFunction(const QString& argument, const QString& functionName, const QString& currency,
                             const db::Query* dataSet, QStringList* log, bool fullCurrencyWords);

// "12 грн. 33 коп.", "1234 долл. 50 цт." …
QString FormatMoneyText(const QString& currency, double value);

// The n-th character (from 1) of the counterparty's (F_B_NALOG) or the own firm's (M_NALOG)
// tax number in the current row; the character with code 0 past its end. Raises for n < 1.
QString FirmTaxNumberDigit(int n, const db::Query& dataSet);
QString MyFirmTaxNumberDigit(int n, const db::Query& dataSet);

// A number of a template text ("1234,56", "0,5"): a comma or a point before the fraction.
// Raises VedError when the text is no number.
double TemplateNumber(const QString& text);

} // namespace reports
