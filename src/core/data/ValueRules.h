#pragma once
// What the values of some columns are held to beyond their type, wherever they are written:
// a bank's MFO, a registration code, a VAT certificate and a tax inspection's codes are
// digits; an individual tax number is digits or a passport (two capital letters of its series,
// six digits); a currency rate, a grid step, a scale or a width factor is a number above zero,
// a count of grid lines or a text height one not below it. The edit controls refuse what
// breaks the rule as it is typed or as its field is left, the editors' saves and the imports
// what reaches them otherwise, by this one table and these texts.
#include <QString>
#include <QVariant>

namespace core {

enum class ValueRule { None, Digits, TaxNumber, AboveZero, NotNegative };

// The rule of a column, by its name ("B_MFO", "FB_MFO", "K_KURS", "CL_GRID_STEP"): each such
// name is of one table.
ValueRule ValueRuleOf(const QString& column);

// Whether a text being typed may still become a value of the rule; else breakAt is the place
// of the first character that breaks it.
bool TypedTextKeeps(ValueRule rule, const QString& text, qsizetype* breakAt = nullptr);

// Why a value breaks the rule, as a clause about the value ("«О» — кирилична літера, схожа на
// цифру 0, а не цифра: такий код записують лише цифрами", "тут потрібне число, більше за
// нуль"); empty when it keeps it. An empty or null value keeps every rule: whether one is
// required is another check; so does a text that is no number under a number's rule (its
// field refuses it by its type).
QString ValueRuleBreach(ValueRule rule, const QVariant& value);

// The message of an entry refused as it is typed, naming the field by its caption (empty:
// the field at hand) and the character that breaks the rule.
QString TypedValueRefusal(ValueRule rule, const QString& caption, const QString& typed, qsizetype breakAt);
// The message of a typed value refused as it goes into its field (on leaving it): the
// field, the value and the breach; the field keeps its value.
QString TypedValueBreach(const QString& caption, const QString& typed, const QString& breach);
// The message of a value refused where it is written (a save): the field, the value and the
// breach (empty: the value alone is named). row names the row the field is of ("Рядок 2
// «Стіл»"), empty for a field of the record itself.
QString StoredValueRefusal(const QString& caption, const QString& value, const QString& breach,
                           const QString& row = QString());

} // namespace core
