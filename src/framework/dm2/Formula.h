#pragma once
// The formulas users keep with their goods (price, cost and quantity of a goods line).
// A formula is arithmetic over numbers and the line's variables: "+", "-", "*", "/", "^"
// and round brackets, a leading sign, numbers with a decimal point and an optional
// exponent, hexadecimal numbers after "$", and the functions ARCTAN, COS, SIN, TAN, ABS,
// EXP, LN, LOG, SQRT, SQR, INT, FRAC, TRUNC, ROUND, ARCSIN, ARCCOS, SIGN and NOT, in any
// letter case. The conditions of the card's lists are functions too:
//   IF=0(x, a, b)  IF>0(x, a, b)  IF<0(x, a, b)  IF>=0(x, a, b)  IF<=0(x, a, b)
// give a when x stands in that relation to 0, else b (0 when b is left out).
// Variables reach the parser as numbers, never as text, so the locale's decimal comma
// can neither break nor change a formula.
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace framework {

// A formula that cannot be evaluated; the text says why, in the user's words.
class FormulaError : public VedError {
public:
    using VedError::VedError;
};

// Evaluates the formula with every name of names standing for the number of the same
// position (names are matched as written, longest first). Throws FormulaError.
double EvaluateFormula(const QString& formula, const QStringList& names = {}, const QList<double>& values = {});

// A number typed by a user: decimal comma or point, blanks (thousands) ignored. False
// when the text is no number.
bool ParseUserNumber(const QString& text, double& value);

} // namespace framework
