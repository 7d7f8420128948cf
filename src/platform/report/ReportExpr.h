#pragma once
// Expressions of report templates: the text between square brackets in a memo ("[_СчетНомер_]",
// "[FORMATFLOAT('#,##0.00', SUM(_ТоварСумма_))]"), report variables and group conditions.
//
// Grammar: or / and / not, comparisons (= <> < > <= >=), + - (texts are joined by +),
// * / div mod, unary minus, numbers (a point before the fraction), texts in single quotes
// ('' for a quote), names (letters of any alphabet, digits, "_", "#"), dataset fields
// (frDBMaster."S_NUMBER" or frDBMaster.S_NUMBER), function calls. The evaluator knows the
// usual functions itself (IF, STR, ROUND, FORMATFLOAT …); names and other functions
// (aggregates, the program's template functions) are answered by the context.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace report {

class ExprContext {
public:
    virtual ~ExprContext() = default;
    // A name: a variable, a system value or a field; null when nothing answers to it.
    virtual QVariant Value(const QString& name) = 0;
    // A field of a named dataset; nullopt when there is no such dataset or field.
    virtual std::optional<QVariant> FieldValue(const QString& dataSet, const QString& field) = 0;
    // A function the evaluator does not know; its arguments as written. nullopt: unknown.
    virtual std::optional<QVariant> Function(const QString& name, const QStringList& argumentTexts) = 0;
};

// Raises VedError with the expression and the reason when it cannot be evaluated.
QVariant Evaluate(const QString& expression, ExprContext& context);

// Splits an argument list at the commas that stand outside brackets and quotes.
QStringList SplitArguments(const QString& text);
// Replaces every [expression] of a memo text by eval's text; a "[" without its "]" stays.
QString ExpandText(const QString& text, const std::function<QString(const QString& expression)>& eval);
// Every [expression] of a memo text, in order.
QStringList ExpressionsOf(const QString& text);

double ToNumber(const QVariant& value);
QString ToText(const QVariant& value);
bool ToBool(const QVariant& value);
bool IsNumeric(const QVariant& value);

// How a value is shown: with a format ("#,##0.00" for numbers, "dd.mm.yyyy" for dates, in
// the old report engines' notation), else numbers with a decimal comma and dates as
// dd.MM.yyyy.
QString DisplayText(const QVariant& value, const QString& format);
// Numbers: "0", "#", "," (thousands, written as a blank), "." (the decimal comma), other
// characters as they stand; a second section after ";" for negative values.
QString FormatFloat(const QString& format, double value);
// Dates: yyyy yy mmmm (month in the genitive) mmm mm m dd d hh h nn n ss s, 'quoted text'.
QString FormatDateTime(const QString& format, const QDateTime& value);

} // namespace report
