// The goods formulas over muparser: the users' syntax is brought to the parser's (upper
// case names, hexadecimal "$" numbers in decimal, the IF conditions as plain function
// names), and every variable is a number bound to the parser.
#include "framework/dm2/Formula.h"

#include "core/data/Rounding.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace framework {

namespace {

// Thrown by a function that got the wrong number of values.
struct ArgumentCount {
    // Points at a string literal, so it stays valid while the exception travels out of the parser.
    const char* name;
};

// Debian's muparser is built with narrow strings.
static_assert(std::is_same_v<mu::string_type, std::string>);

QString fromMu(const mu::string_type& text) { return QString::fromStdString(text); }

mu::string_type toMu(const QString& text) { return text.toStdString(); }

// The second value is the result when the condition holds, the third when it does not. With (5,
// 10, 20) IF>0 gives 10 and IF<0 gives 20; with (5, 10) IF<0 gives 0. The first value was already
// tested by the caller, which passes the outcome in holds.
double ifValue(const char* name, const double* args, int count, bool holds)
{
    if (count < 2 || count > 3) throw ArgumentCount{name};
    return holds ? args[1] : (count == 3 ? args[2] : 0.0);
}

// The test of n comes first because a[0] is read before ifValue has checked the count; with no
// values the read would go past the array.
double ifEq0(const double* a, int n) { return ifValue("IF=0", a, n, n > 0 && a[0] == 0.0); }
double ifGt0(const double* a, int n) { return ifValue("IF>0", a, n, n > 0 && a[0] > 0.0); }
double ifLt0(const double* a, int n) { return ifValue("IF<0", a, n, n > 0 && a[0] < 0.0); }
double ifGe0(const double* a, int n) { return ifValue("IF>=0", a, n, n > 0 && a[0] >= 0.0); }
double ifLe0(const double* a, int n) { return ifValue("IF<=0", a, n, n > 0 && a[0] <= 0.0); }

double fnArcTan(double x) { return std::atan(x); }
double fnCos(double x) { return std::cos(x); }
double fnSin(double x) { return std::sin(x); }
double fnTan(double x) { return std::tan(x); }
double fnAbs(double x) { return std::fabs(x); }
double fnExp(double x) { return std::exp(x); }
double fnLn(double x) { return std::log(x); }
double fnLog(double x) { return std::log10(x); }
double fnSqrt(double x) { return std::sqrt(x); }
double fnSqr(double x) { return x * x; }
double fnTrunc(double x) { return std::trunc(x); }
// The sign of the number stays with its fraction: -2.75 gives -0.75, so TRUNC and FRAC of a number
// add up to it.
double fnFrac(double x) { return x - std::trunc(x); }
// Halves to the even neighbour, as the program rounds everywhere.
double fnRound(double x) { return core::RoundAmount(x, 0); }
double fnArcSin(double x) { return std::asin(x); }
double fnArcCos(double x) { return std::acos(x); }
double fnSign(double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }
double fnNot(double x) { return x == 0.0 ? 1.0 : 0.0; }

const QString kVarPrefix = QStringLiteral("VEDVAR");

// What a parser error means to the user.
QString explain(const mu::ParserError& e, const QHash<QString, QString>& originalNames)
{
    // The search for an operator starts at the second character, so a token that begins with an
    // operator is not cut down to nothing.
    QString token = fromMu(e.GetToken()).trimmed();
    // The parser hands the rest of the text; the name ends where an operator begins.
    for (int i = 1; i < token.size(); ++i)
        if (QStringLiteral("+-*/^(),").contains(token[i])) {
            token.truncate(i);
            break;
        }
    for (auto it = originalNames.cbegin(); it != originalNames.cend(); ++it) token.replace(it.key(), it.value());
    const QString near = token.isEmpty() ? QString() : QStringLiteral(" біля «") + token + QStringLiteral("»");
    switch (e.GetCode()) {
    case mu::ecUNEXPECTED_ARG_SEP:
        return QStringLiteral("кома поза дужками функції (дробову частину числа відокремлюйте крапкою)");
    case mu::ecMISSING_PARENS:
        return QStringLiteral("не закрита дужка");
    case mu::ecUNEXPECTED_PARENS:
        return QStringLiteral("зайва дужка") + near;
    case mu::ecUNEXPECTED_EOF:
        return QStringLiteral("вираз обірвано");
    case mu::ecTOO_MANY_PARAMS:
        return QStringLiteral("забагато значень у функції") + near;
    case mu::ecTOO_FEW_PARAMS:
        return QStringLiteral("замало значень у функції") + near;
    case mu::ecUNASSIGNABLE_TOKEN:
    case mu::ecUNEXPECTED_VAR:
        return QStringLiteral("невідома назва") + near;
    default:
        return QStringLiteral("незрозумілий запис") + near;
    }
}

} // namespace

bool ParseUserNumber(const QString& text, double& value)
{
    // Blanks and no-break spaces go first, then the comma becomes a point: "1 234,5" is read as
    // 1234.5, while "1,234.5" becomes "1.234.5" and is refused. value is written only on success,
    // so the caller's number survives a failed parse.
    QString t = text.trimmed();
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty()) return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return false;
    value = v;
    return true;
}

double EvaluateFormula(const QString& formula, const QStringList& names, const QList<double>& values)
{
    QString text = formula;
    // Names first, so a number bound to one is never read back as text.
    QList<int> order(std::min(names.size(), values.size()));
    std::iota(order.begin(), order.end(), 0);
    // With the names AB and ABC, ABC has to be replaced first, or its first two letters would be
    // taken for AB. Names of equal length keep the caller's order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names[a].size() > names[b].size(); });
    QHash<QString, QString> originalNames;
    // Sized once and never resized, because the parser keeps the addresses of its elements until
    // Eval has run.
    std::vector<double> bound(order.size());
    QStringList variables;
    for (int i : order) {
        // An empty name would match everywhere. A name that no longer occurs, perhaps because a
        // longer one took its place, gets no variable.
        if (names[i].isEmpty() || !text.contains(names[i])) continue;
        const QString var = kVarPrefix + QString::number(i) + QLatin1Char('_');
        text.replace(names[i], var);
        originalNames.insert(var, names[i]);
    }
    // Comes after the names were replaced, since they are matched in the letter case the caller
    // gave them.
    text = text.toUpper();
    // "$1F" is a hexadecimal number.
    static const QRegularExpression hex(QStringLiteral("\\$([0-9A-F]+)"));
    // Matched afresh after each replacement, because the length of the text changes and old
    // positions no longer hold. "$1F" becomes "31"; the decimal text has no "$", so each pass
    // removes one and the loop ends.
    for (QRegularExpressionMatch m = hex.match(text); m.hasMatch(); m = hex.match(text)) {
        bool ok = false;
        const qulonglong n = m.captured(1).toULongLong(&ok, 16);
        if (!ok) throw FormulaError(QStringLiteral("Помилка у формулі: завелике шістнадцяткове число ") + m.captured(0));
        text.replace(m.capturedStart(), m.capturedLength(), QString::number(n));
    }
    // The conditions are functions whose names the parser can read.
    text.replace(QStringLiteral("IF>=0("), QStringLiteral("IFGE0("));
    text.replace(QStringLiteral("IF<=0("), QStringLiteral("IFLE0("));
    text.replace(QStringLiteral("IF=0("), QStringLiteral("IFEQ0("));
    text.replace(QStringLiteral("IF>0("), QStringLiteral("IFGT0("));
    text.replace(QStringLiteral("IF<0("), QStringLiteral("IFLT0("));
    // A semicolon separates values just as a comma does, so "IF>0(x;1;2)" reads the same as with
    // commas.
    text.replace(QLatin1Char(';'), QLatin1Char(','));

    mu::Parser parser;
    try {
        parser.SetDecSep('.');
        parser.SetArgSep(',');
        // Drops the parser's built-in constants, leaving functions and the bound variables as the
        // only names.
        parser.ClearConst();
        // The parser minds letter case and its own functions have lower-case names, so the
        // upper-case text reaches only the functions defined here.
        parser.DefineFun(_T("ARCTAN"), fnArcTan);
        parser.DefineFun(_T("COS"), fnCos);
        parser.DefineFun(_T("SIN"), fnSin);
        parser.DefineFun(_T("TAN"), fnTan);
        parser.DefineFun(_T("ABS"), fnAbs);
        parser.DefineFun(_T("EXP"), fnExp);
        parser.DefineFun(_T("LN"), fnLn);
        parser.DefineFun(_T("LOG"), fnLog);
        parser.DefineFun(_T("SQRT"), fnSqrt);
        parser.DefineFun(_T("SQR"), fnSqr);
        parser.DefineFun(_T("INT"), fnTrunc);
        parser.DefineFun(_T("FRAC"), fnFrac);
        parser.DefineFun(_T("TRUNC"), fnTrunc);
        parser.DefineFun(_T("ROUND"), fnRound);
        parser.DefineFun(_T("ARCSIN"), fnArcSin);
        parser.DefineFun(_T("ARCCOS"), fnArcCos);
        parser.DefineFun(_T("SIGN"), fnSign);
        parser.DefineFun(_T("NOT"), fnNot);
        parser.DefineFun(_T("IFEQ0"), ifEq0);
        parser.DefineFun(_T("IFGT0"), ifGt0);
        parser.DefineFun(_T("IFLT0"), ifLt0);
        parser.DefineFun(_T("IFGE0"), ifGe0);
        parser.DefineFun(_T("IFLE0"), ifLe0);
        for (int i : order) {
            const QString var = kVarPrefix + QString::number(i) + QLatin1Char('_');
            if (!originalNames.contains(var)) continue;
            // Copied into bound so that the parser has a writable double of its own; the caller's
            // list stays untouched.
            bound[i] = values[i];
            parser.DefineVar(toMu(var), &bound[i]);
        }
        parser.SetExpr(toMu(text));
        const double result = parser.Eval();
        // The parser reads "1,5" as two results; a formula has one.
        if (parser.GetNumResults() > 1)
            throw FormulaError(QStringLiteral("Помилка у формулі: кома поза дужками функції (дробову частину числа "
                                              "відокремлюйте крапкою)"));
        // In floating point 1/0 gives infinity and the root of -1 gives NaN without an exception,
        // so both are caught here by the value.
        if (!std::isfinite(result))
            throw FormulaError(QStringLiteral("Помилка у формулі: ділення на нуль або значення поза межами функції"));
        return result;
    } catch (const mu::ParserError& e) {
        throw FormulaError(QStringLiteral("Помилка у формулі: ") + explain(e, originalNames));
    } catch (const ArgumentCount& e) {
        throw FormulaError(QStringLiteral("Помилка у формулі: умова ") + QString::fromLatin1(e.name) +
                           QStringLiteral(" потребує двох або трьох значень через кому"));
    }
}

} // namespace framework
