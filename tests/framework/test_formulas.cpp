// The goods formulas: the users' syntax (operators, functions, hexadecimal numbers, the IF
// conditions of the card's lists), variables that reach the parser as numbers whatever
// the locale, and the errors told in the user's words.
#include "framework/dm2/Formula.h"
#include "framework/dm2/TD2.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FormulaCase {
    const char* formula;
    double expected;
};

const FormulaCase kFormulaCases[] = {
    {"1+2*3", 7},
    {"(1+2)*3", 9},
    {"2^10", 1024},
    {"-3+5", 2},
    {"1.5E2", 150},
    {"$1F+1", 32},
    {"ABS(-2.5)", 2.5},
    {"sqr(4)+sqrt(9)", 19},
    {"INT(-2.7)", -2},
    {"TRUNC(2.7)", 2},
    {"FRAC(2.75)", 0.75},
    {"ROUND(2.5)", 2},
    {"ROUND(3.5)", 4},
    {"SIGN(-7)", -1},
    {"NOT(0)", 1},
    {"NOT(5)", 0},
    {"LN(EXP(2))", 2},
    {"LOG(1000)", 3},
    {"ARCTAN(0)+SIN(0)+COS(0)+TAN(0)+ARCSIN(0)+ARCCOS(1)", 1},
    // The conditions of the formula lists.
    {"IF=0(0,10,20)", 10},
    {"IF=0(1,10,20)", 20},
    {"IF>0(1,10,20)", 10},
    {"IF>0(0,10,20)", 20},
    {"IF<0(-1,10,20)", 10},
    {"IF>=0(0,10,20)", 10},
    {"IF>=0(-0.5,10,20)", 20},
    {"IF<=0(0,10,20)", 10},
    {"IF<=0(1,10,20)", 20},
    {"if>0(-1,10)", 0},
    {"IF>0(2-1,IF<0(-1,3,4),5)*2", 6},
};

} // namespace

TEST(Formulas, TheSyntaxUsersWriteEvaluates)
{
    for (const FormulaCase& c : kFormulaCases) {
        double value = 0;
        ASSERT_NO_THROW(value = framework::EvaluateFormula(QString::fromLatin1(c.formula))) << c.formula;
        EXPECT_NEAR(value, c.expected, 1e-9) << c.formula;
    }
}

TEST(Formulas, VariablesAreNumbersWhateverTheLocale)
{
    // A Ukrainian locale writes 2,5: a value must never reach the parser as that text.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    const QStringList names{QStringLiteral("[P1]"), QStringLiteral("[P2]"), QStringLiteral("[P10]")};
    const QList<double> values{2.5, 4, 0.5};
    EXPECT_DOUBLE_EQ(TD2::EvalFormula(names, values, QStringLiteral("[P1]*[P2]"), 0), 10);
    // [P1] inside [P10] is not [P1].
    EXPECT_DOUBLE_EQ(TD2::EvalFormula(names, values, QStringLiteral("[P10]+[P1]"), 0), 3);
    // A negative value is a number, not a second minus sign.
    EXPECT_DOUBLE_EQ(TD2::EvalFormula(names, {-2, 3, 0}, QStringLiteral("3-[P1]"), 0), 5);
    EXPECT_DOUBLE_EQ(TD2::EvalFormula(names, values, QStringLiteral("IF>0([P1]-2, [P2], 0)"), 0), 4);
    QLocale::setDefault(previous);
}

TEST(Formulas, BlanksAndLineBreaksGoBeforeNamesAreLookedFor)
{
    EXPECT_DOUBLE_EQ(TD2::EvalFormula({QStringLiteral("[NUM]")}, {3}, QStringLiteral(" 2 *\r\n [NUM] "), 0), 6);
    // An empty formula (or blanks only) gives the default.
    EXPECT_DOUBLE_EQ(TD2::EvalFormula({}, {}, QString(), 7.5), 7.5);
    EXPECT_DOUBLE_EQ(TD2::EvalFormula({}, {}, QStringLiteral(" \r\n "), 7.5), 7.5);
    // A name holding a blank never matches once the blanks are gone.
    EXPECT_THROW(TD2::EvalFormula({QStringLiteral("[P 1]")}, {3}, QStringLiteral("[P 1]"), 0), framework::FormulaError);
}

TEST(Formulas, AFormulaThatCannotBeReadSaysWhyInTheUsersWords)
{
    struct Bad {
        const char* formula;
        const char* text;
    };
    const Bad bad[] = {
        {"1,5*2", "Помилка у формулі: кома поза дужками функції (дробову частину числа відокремлюйте крапкою)"},
        {"(1+2", "Помилка у формулі: не закрита дужка"},
        {"1/0", "Помилка у формулі: ділення на нуль або значення поза межами функції"},
        {"IF>0(1)", "Помилка у формулі: умова IF>0 потребує двох або трьох значень через кому"},
        {"[P1]*2", "Помилка у формулі: невідома назва біля «[P1]»"},
    };
    for (const Bad& b : bad) {
        try {
            framework::EvaluateFormula(QString::fromLatin1(b.formula));
            ADD_FAILURE() << b.formula << " evaluated";
        } catch (const framework::FormulaError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(b.text)) << b.formula;
        }
    }
}

TEST(Formulas, UserNumbersTakeCommaOrPoint)
{
    double v = 0;
    EXPECT_TRUE(framework::ParseUserNumber(QStringLiteral("2,5"), v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(framework::ParseUserNumber(QStringLiteral(" 1 200.75 "), v));
    EXPECT_DOUBLE_EQ(v, 1200.75);
    EXPECT_FALSE(framework::ParseUserNumber(QStringLiteral("15a"), v));
    EXPECT_FALSE(framework::ParseUserNumber(QString(), v));
}
