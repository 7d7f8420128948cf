#include "core/data/Rounding.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <functional>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace core;

namespace {

// The double nearest to the decimal mantissa * 10^exp10, read independently of the
// routine under test.
double rndDecimal(long long mantissa, int exp10)
{
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exp10);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Half-to-even of the exact rational n / d (d > 0) in integer arithmetic.
long long rndHalfEvenDiv(long long n, long long d)
{
    long long q = n / d;
    long long r = n % d;
    if (r < 0) {
        q -= 1;
        r += d;
    }
    if (2 * r > d || (2 * r == d && (q % 2) != 0))
        q += 1;
    return q;
}

QString rndErrorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VedError& e) {
        return e.text();
    }
    return QStringLiteral("<no exception>");
}

} // namespace

TEST(Rounding, AmountsRoundHalfToEvenToTheExactDecimal)
{
    struct Case { double value; int position; double expected; };
    const Case cases[] = {
        {2.675, -2, 2.68},   // stored below the half, within the tolerance
        {2.665, -2, 2.66},   // stored above the half
        {0.125, -2, 0.12},
        {-0.125, -2, -0.12},
        {-2.675, -2, -2.68},
        {-2.665, -2, -2.66},
        {1.005, -2, 1.0},
        {1.015, -2, 1.02},
        {1.025, -2, 1.02},
        {1.5, 0, 2},
        {2.5, 0, 2},
        {3.5, 0, 4},
        {-3.5, 0, -4},
        {0.5, 0, 0},
        {1234.5678, -2, 1234.57},
        {1234.5649, -2, 1234.56},
        {0.0015, -3, 0.002},
        {0.0025, -3, 0.002},
        {27.12345, -4, 27.1234},
        {27.12355, -4, 27.1236},
        {41.1234565, -6, 41.123456},
        {0.35, -1, 0.4},
        {0.45, -1, 0.4},
        {250, 2, 200},       // hundreds
        {350, 2, 400},
        {1250, 2, 1200},
        {25, 1, 20},
        {35, 1, 40},
        {19.99, -2, 19.99},  // already on the grid
        {100, -2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.position);
        EXPECT_EQ(RoundAmount(c.value, c.position, drHalfEven, 2), c.expected);
        EXPECT_EQ(RoundAmount(c.value, c.position), c.expected); // the defaults are 1 and 2
    }
}

TEST(Rounding, EveryDecimalHalfGoesToTheEvenNeighbourAtEachNumberOfDigits)
{
    // k.5 units of the last kept digit, written as decimal text: whatever side of the
    // half the binary value lands on, it must round as the decimal half does.
    for (int digits = 0; digits <= 6; ++digits) {
        for (long long k = 0; k < 20000; ++k) {
            const double value = rndDecimal(10 * k + 5, -(digits + 1));
            const long long even = (k % 2 == 0) ? k : k + 1;
            const double expected = rndDecimal(even, -digits);
            ASSERT_EQ(RoundAmount(value, -digits), expected) << k << ".5e-" << digits;
            ASSERT_EQ(RoundAmount(-value, -digits), -expected) << "-" << k << ".5e-" << digits;
        }
    }
}

TEST(Rounding, DecimalTextsRoundAsTheirExactDecimalValue)
{
    std::mt19937_64 gen(20240517);
    for (int digits = 0; digits <= 6; ++digits) {
        // Three more decimals than kept, scaled values up to 1e12 units.
        std::uniform_int_distribution<long long> dist(-1'000'000'000'000'000LL,
                                                      1'000'000'000'000'000LL);
        for (int i = 0; i < 20000; ++i) {
            long long n = dist(gen);
            if (i % 4 == 0)
                n = n / 1000 * 1000 + (n < 0 ? -500 : 500); // a decimal half
            const double value = rndDecimal(n, -(digits + 3));
            const double expected = rndDecimal(rndHalfEvenDiv(n, 1000), -digits);
            ASSERT_EQ(RoundAmount(value, -digits), expected) << n << "e-" << digits + 3;
        }
    }
}

TEST(Rounding, ToleranceIsTwiceTheUnitRelativeError)
{
    // 2.675 lies 1.8e-16 below the half; each step down is 4.4e-16; the tolerance at
    // 267.5 scaled units is 267.5 * 2 * 2.74e-16 = 1.47e-13 units, i.e. 2.9 steps.
    double v = 2.675;
    for (int step = 0; step <= 2; ++step, v = std::nextafter(v, 0.0))
        EXPECT_EQ(RoundAmount(v, -2), 2.68) << step;
    EXPECT_EQ(RoundAmount(v, -2), 2.67) << "three steps below the half";
    EXPECT_EQ(RoundAmount(2.6749999999999, -2), 2.67);

    // 2.665 lies 3.6e-17 above the half; the tolerance reaches 3.3 steps up.
    v = 2.665;
    for (int step = 0; step <= 3; ++step, v = std::nextafter(v, 3.0))
        EXPECT_EQ(RoundAmount(v, -2), 2.66) << step;
    EXPECT_EQ(RoundAmount(v, -2), 2.67) << "four steps above the half";

    // A factor of 0 removes the tolerance: the stored 2.675 is below the half.
    EXPECT_EQ(RoundAmount(2.675, -2, drHalfEven, 0), 2.67);
}

TEST(Rounding, EveryControlOnHalvesAndOtherValues)
{
    const long double values[] = {2.5L, -2.5L, 3.5L, -3.5L, 2.4L, -2.4L, 2.6L, -2.6L};
    struct Row { DecimalRoundingCtrl ctrl; long double expected[8]; };
    const Row rows[] = {
        {drHalfEven,         {2, -2, 4, -4, 2, -2, 3, -3}},
        {drHalfOdd,          {3, -3, 3, -3, 2, -2, 3, -3}},
        {drHalfPlusInf,      {3, -2, 4, -3, 2, -2, 3, -3}},
        {drHalfMinusInf,     {2, -3, 3, -4, 2, -2, 3, -3}},
        {drHalfTowardZero,   {2, -2, 3, -3, 2, -2, 3, -3}},
        {drHalfAwayFromZero, {3, -3, 4, -4, 2, -2, 3, -3}},
        {drFloor,            {2, -3, 3, -4, 2, -3, 2, -3}},
        {drCeil,             {3, -2, 4, -3, 3, -2, 3, -2}},
        {drTowardZero,       {2, -2, 3, -3, 2, -2, 2, -2}},
        {drAwayFromZero,     {3, -3, 4, -4, 3, -3, 3, -3}},
        {11,                 {2, -2, 3, -3, 2, -2, 2, -2}},  // truncation
        {255,                {2, -2, 3, -3, 2, -2, 2, -2}},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << "control " << int(row.ctrl) << " value "
                                            << double(values[i]));
            EXPECT_EQ(DecimalRound(values[i], 0, 0, row.ctrl), row.expected[i]);
            // The same rule at two digits, on hundredths.
            EXPECT_EQ(RoundAmount(double(values[i] / 100), -2, row.ctrl, 2),
                      double(row.expected[i]) / 100);
        }
    }
    // The documented sample: -2.5 at 0 digits under controls 5, 6, 3 and 4.
    EXPECT_EQ(RoundAmount(-2.5, 0, drHalfTowardZero, 2), -2);
    EXPECT_EQ(RoundAmount(-2.5, 0, drHalfAwayFromZero, 2), -3);
    EXPECT_EQ(RoundAmount(-2.5, 0, drHalfPlusInf, 2), -2);
    EXPECT_EQ(RoundAmount(-2.5, 0, drHalfMinusInf, 2), -3);
}

TEST(Rounding, DirectedRulesTreatValuesJustOffAWholeUnitAsOnIt)
{
    // 0.3 is stored below 0.3 and 1.1 above 1.1: without the tolerance the floor of the
    // first would be 0.2 and the ceiling of the second 1.2.
    EXPECT_EQ(RoundAmount(0.3, -1, drFloor, 2), 0.3);
    EXPECT_EQ(RoundAmount(1.1, -1, drCeil, 2), 1.1);
    EXPECT_EQ(RoundAmount(-0.3, -1, drAwayFromZero, 2), -0.3);
    EXPECT_EQ(RoundAmount(-1.1, -1, drTowardZero, 2), -1.1);
    EXPECT_EQ(RoundAmount(0.3, -1, drFloor, 0), 0.2);
    EXPECT_EQ(RoundAmount(1.1, -1, drCeil, 0), 1.2);
}

TEST(Rounding, ResultsOfZeroAreNeverNegative)
{
    const double zeros[] = {
        RoundAmount(-0.001, -2),
        RoundAmount(-0.4, 0),
        RoundAmount(-0.5, 0),
        RoundAmount(-0.3, 0, drTowardZero, 2),
        RoundAmount(-0.3, 0, drCeil, 2),
        RoundAmount(-0.5, 0, drHalfTowardZero, 2),
        double(DecimalRound(-0.4L, 0, 0, drHalfEven)),
        double(DecimalRound(-0.004L, 2, 0, drTowardZero)),
        double(DecimalRound(-0.3L, 0, 0, drCeil)),
        double(DecimalRound(-0.4L, 0, 0, drHalfMinusInf)),
    };
    for (double z : zeros) {
        EXPECT_EQ(z, 0);
        EXPECT_FALSE(std::signbit(z));
    }
}

TEST(Rounding, WholeAmountsBeyondTheToleranceRangeStayWhole)
{
    // From about 9e14 scaled units the relative tolerance exceeds half a unit; a whole
    // amount must still come back as itself (1e13 to two digits is not 9999999999999.99).
    struct Case { double value; int position; };
    const Case cases[] = {{1e13, -2}, {-1e13, -2}, {1e15, -2}, {-1e15, -2}, {5e14, -4},
                          {123456789012345.0, -2}, {9.2e18, 0}};
    for (const Case& c : cases) {
        for (DecimalRoundingCtrl ctrl = drHalfEven; ctrl <= drAwayFromZero; ++ctrl) {
            EXPECT_EQ(RoundAmount(c.value, c.position, ctrl, 2), c.value)
                << c.value << " control " << int(ctrl);
        }
    }
    // A value with a fraction still lands on one of its two neighbours.
    const double big = 123456789012345.67;
    const double r = RoundAmount(big, -2);
    EXPECT_GE(r, 123456789012345.66);
    EXPECT_LE(r, 123456789012345.69);
}

TEST(Rounding, ControlZeroAndNonFiniteValuesComeBackUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RoundAmount(2.675, -2, drNone, 2), 2.675);
    EXPECT_EQ(RoundAmount(2.675, -2, drNone, -1), 2.675);      // even with a negative error
    EXPECT_EQ(RoundAmount(1e30, -2, drNone, 2), 1e30);         // no range check either
    EXPECT_EQ(DecimalRound(2.675L, 99, -1, drNone), 2.675L);
    EXPECT_TRUE(std::isnan(RoundAmount(nan, -2)));
    EXPECT_EQ(RoundAmount(inf, -2), inf);
    EXPECT_EQ(RoundAmount(-inf, -2, drHalfEven, -1), -inf);
}

TEST(Rounding, InvalidArgumentsRaiseTheirMessages)
{
    const QString relErr = QStringLiteral("DecimalRound: MaxRelErr must be >= 0.");
    const QString digitsErr = QStringLiteral("DecimalRound: Digits must be in -27 to +27 range.");
    const QString largeErr = QStringLiteral("DecimalRound: Scaled value is too large to round.");

    EXPECT_EQ(rndErrorText([] { RoundAmount(1.5, 0, drHalfEven, -1); }), relErr);
    EXPECT_EQ(rndErrorText([] { DecimalRound(1.5L, 0, -1e-300, drFloor); }), relErr);
    EXPECT_EQ(rndErrorText([] { DecimalRound(1.5L, 0, std::nan(""), drHalfEven); }), relErr);

    EXPECT_EQ(rndErrorText([] { DecimalRound(1.5L, 28, 0, drHalfEven); }), digitsErr);
    EXPECT_EQ(rndErrorText([] { DecimalRound(1.5L, -28, 0, drHalfEven); }), digitsErr);
    EXPECT_EQ(rndErrorText([] { RoundAmount(1.5, 28); }), digitsErr);
    EXPECT_EQ(rndErrorText([] { RoundAmount(1.5, -28); }), digitsErr);
    EXPECT_EQ(DecimalRound(1.5e-10L, 27, 0, drHalfEven), 1.5e-10L);
    EXPECT_EQ(DecimalRound(2.5e27L, -27, 2 * RoundAmountUnitRelErr, drHalfEven), 2e27L);
    EXPECT_EQ(RoundAmount(1.5e-10, -27), 1.5e-10);
    EXPECT_EQ(RoundAmount(2.5e27, 27), 2e27);

    EXPECT_EQ(rndErrorText([] { RoundAmount(1e18, -2); }), largeErr);
    EXPECT_EQ(rndErrorText([] { RoundAmount(-1e18, -2, drHalfAwayFromZero, 2); }), largeErr);
    const long double twoTo63 = 9223372036854775808.0L;
    EXPECT_EQ(DecimalRound(twoTo63, 0, 0, drHalfEven), twoTo63);   // the limit itself rounds
    EXPECT_EQ(DecimalRound(-twoTo63, 0, 0, drFloor), -twoTo63);
    EXPECT_EQ(rndErrorText([&] { DecimalRound(std::nextafter(twoTo63, 1e30L), 0, 0, drHalfEven); }),
              largeErr);

    EXPECT_THROW(RoundAmount(1.5, INT_MIN), ProgramError);
}

// What a sum or a difference of amounts leaves in a double is the kopeck figure it stands
// for; a price or a quantity of more places, as typed, stays as it is.
TEST(Rounding, AKopeckFigureIsWhatAnAmountsRemainderStandsFor)
{
    const struct {
        double value, figure;
    } cases[] = {
        {5000.1 - 5600.1, -600.0},
        {0.1 + 0.2, 0.3},
        {1392.0000000000002, 1392.0},
        {-599.999999999999, -600.0},
        {117.2775, 117.2775},
        {0.0001, 0.0001},
        {99999999999.9999, 99999999999.9999},
        {1234.567, 1234.567},
        {33.333333333333336, 33.333333333333336},
        {0.0, 0.0},
        {1e16, 1e16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(core::KopeckFigure(c.value), c.figure);
    }
}
