/*
 * Evaluates one template function on an argument that is already plain text and returns the text
 * to put in its place. EvalTemplateFunction picks the branch by name, turns the argument into a
 * date, a number or a whole number, and passes it to the core wording routines, the formula
 * evaluator or the formatters here. The parsing helpers report bad input by throwing, and the
 * evaluator turns those exceptions into a log line and an error text. Nothing is kept between
 * calls.
 */
#include "reports/templates/TemplateFunctions.h"

#include "core/data/MoreSum.h"
#include "core/data/ReportVariables.h"
#include "core/settings/ShortDate.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "reports/templates/TemplateText.h"

#include <QRegularExpression>

namespace reports {

namespace {

// Positions count from 1. One past the end gives a string holding the single character U+0000, not
// an empty string: for "12345678", n = 8 gives "8" and n = 9 gives that character. Callers can
// therefore tell it from the empty result of an empty argument.
QString taxNumberDigit(int n, const db::Query& dataSet, const QString& column)
{
    if (n < 1) throw VedError(QStringLiteral("Номер цифри має бути від 1, а не %1.").arg(n));
    const QString number = dataSet.field(column).asString();
    return n <= number.size() ? QString(number[n - 1]) : QString(QChar(0));
}

// A whole number of the argument; a zero fraction ("3,00") is a whole number too.
qint64 templateInteger(const QString& text)
{
    bool ok = false;
    const qint64 whole = text.trimmed().toLongLong(&ok);
    if (ok) return whole;
    // Reached when the text isn't a plain integer. "3,00" parses to 3.0, equals its truncated
    // value and returns 3; "3,5" truncates to 3, differs and throws.
    const double value = TemplateNumber(text);
    if (value != double(qint64(value))) throw VedError(QStringLiteral("\"%1\" не є цілим числом.").arg(text));
    return qint64(value);
}

} // namespace

double TemplateNumber(const QString& text)
{
    QString t = text.trimmed();
    t.remove(QChar(0x00A0)).remove(u' ');
    t.replace(u',', u'.');
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || t.isEmpty()) throw VedError(QStringLiteral("\"%1\" не є числом.").arg(text));
    return value;
}

QString FormatMoneyText(const QString& currency, double value)
{
    // These names stay in force for every currency code not matched below, an empty one included.
    QString major = QStringLiteral("грн."), minor = QStringLiteral("коп.");
    if (currency == QLatin1String("USD")) {
        major = QStringLiteral("долл.");
        minor = QStringLiteral("цт.");
    } else if (currency == QLatin1String("RUR")) {
        major = QStringLiteral("руб.");
        minor = QStringLiteral("коп.");
    } else if (currency == QLatin1String("EUR")) {
        major = QStringLiteral("евро");
        minor = QStringLiteral("цт.");
    }
    const QString text = TemplateFixedText(value, 2);
    const int separator = text.indexOf(TemplateDecimalSeparator());
    // The separator is replaced by the major unit's name, so "12,50" split at its comma reads "12
    // грн. 50 коп.".
    return text.left(separator) + u' ' + major + u' ' + text.mid(separator + 1) + u' ' + minor;
}

QString FirmTaxNumberDigit(int n, const db::Query& dataSet) { return taxNumberDigit(n, dataSet, QStringLiteral("F_B_NALOG")); }
QString MyFirmTaxNumberDigit(int n, const db::Query& dataSet) { return taxNumberDigit(n, dataSet, QStringLiteral("M_NALOG")); }

QString EvalTemplateFunction(const QString& argument, const QString& functionName, const QString& currency,
                             const db::Query* dataSet, QStringList* log, bool fullCurrencyWords)
{
    const QString name = functionName.toUpper();
    if (argument.isEmpty()) return QString();
    // Matches anywhere in the name, ignoring case. The leading underscore in the patterns matters:
    // without it "FirmNALOGDigit" would also match inside "_MyFirmNALOGDigit" and the earlier
    // branch would read the wrong column.
    auto is = [&](const char* internal) { return name.contains(QString::fromLatin1(internal).toUpper()); };
    try {
        // Only the two tax number functions need a row, so a null dataSet is an error for them
        // alone.
        auto needRow = [&]() -> const db::Query& {
            if (!dataSet) throw VedError(QStringLiteral("Немає даних документа."));
            return *dataSet;
        };
        if (is("_DateByWordsRus") || is("_DateByWordsUkr")) {
            const QDate date = core::ShortDateFromText(argument.trimmed());
            if (!date.isValid()) throw VedError(QStringLiteral("\"%1\" не є датою.").arg(argument));
            return is("_DateByWordsRus") ? core::DateInWordsRus(date) : core::DateInWordsUkr(date);
        }
        if (is("_FirmNALOGDigit")) return FirmTaxNumberDigit(int(templateInteger(argument)), needRow());
        if (is("_FormatMoney")) return FormatMoneyText(currency, TemplateNumber(argument));
        if (is("_MyFirmNALOGDigit")) return MyFirmTaxNumberDigit(int(templateInteger(argument)), needRow());
        if (is("_SumByWordsRus") || is("_SumByWordsUkr")) {
            const QString sum = TemplateFixedText(TemplateNumber(argument), 2);
            return is("_SumByWordsRus") ? core::SumInWordsRus(sum, currency, fullCurrencyWords)
                                        : core::SumInWordsUkr(sum, currency, fullCurrencyWords);
        }
        if (is("_NumberByWordsRus") || is("_NumberByWordsUkr")) {
            const QString digits = QString::number(templateInteger(argument));
            return is("_NumberByWordsRus") ? core::NumberInWordsRus(digits, currency)
                                           : core::NumberInWordsUkr(digits, currency);
        }
        if (is("_CustomFormula")) {
            // The parser reads points: the commas of the template's numbers are decimal ones.
            static const QRegularExpression decimalComma(QStringLiteral("(\\d),(\\d)"));
            QString formula = argument;
            formula.replace(decimalComma, QStringLiteral("\\1.\\2"));
            return TemplateGeneralText(TD2::EvalFormula({}, {}, formula, 0));
        }
        // An unknown function name yields empty text and no log line, unlike a bad argument.
        return QString();
    } catch (const std::exception& e) {
        AddLogLine(log, QStringLiteral("2: ПОМИЛКА В АРГУМЕНТІ ФУНКЦІЇ (") + QString::fromUtf8(e.what()) + u')');
        return QStringLiteral("ПОМИЛКА В АРГУМЕНТІ ФУНКЦІЇ !!!");
    }
}

} // namespace reports
