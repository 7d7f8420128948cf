#include "core/data/Rounding.h"

#include "platform/Error.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>

namespace core {

namespace decimal_rounding_impl {

// Powers of ten held exactly in extended precision (5^27 still fits a 64-bit mantissa).
constexpr long double kPow10[28] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

constexpr long double kMaxScaled = 9223372036854775808.0L; // 2^63

// The rounded result before it is scaled back: integer R, the digits, and the sign fold.
struct ScaledResult {
    long double r = 0;   // an integral value, |r| <= 2^63
    int digits = 0;
    bool negate = false;
};

// Returns false when the value is to be returned unchanged.
bool roundScaled(long double value, int digits, double maxRelErr, DecimalRoundingCtrl ctrl,
                 ScaledResult& out)
{
    if (!std::isfinite(value) || ctrl == drNone)
        return false;
    if (!(maxRelErr >= 0)) // NaN is no valid error either
        throw VedError(QStringLiteral("DecimalRound: MaxRelErr must be >= 0."));
    if (digits > 27 || digits < -27)
        throw VedError(QStringLiteral("DecimalRound: Digits must be in -27 to +27 range."));

    const long double p = kPow10[digits >= 0 ? digits : -digits];
    long double s = digits >= 0 ? value * p : value / p;
    const long double e = std::fabs(s) * static_cast<long double>(maxRelErr);

    bool negate = false;
    if (s < 0 && (ctrl == drHalfTowardZero || ctrl == drHalfAwayFromZero
                  || ctrl == drTowardZero || ctrl == drAwayFromZero)) {
        s = -s;
        negate = true;
    }
    if (std::fabs(s) > kMaxScaled)
        throw VedError(QStringLiteral("DecimalRound: Scaled value is too large to round."));

    int rule = ctrl;
    if (ctrl == drHalfEven || ctrl == drHalfOdd) {
        const bool floorEven = std::fmod(std::floor(s), 2.0L) == 0;
        const bool towardMinus = (ctrl == drHalfEven) == floorEven;
        rule = towardMinus ? drHalfMinusInf : drHalfPlusInf;
    }

    long double r;
    switch (rule) {
    case drHalfPlusInf:
    case drHalfAwayFromZero: r = std::floor(s + 0.5L + e); break;
    case drHalfMinusInf:
    case drHalfTowardZero: r = std::ceil(s - 0.5L - e); break;
    case drFloor:
    case drTowardZero: r = std::floor(s + e); break;
    case drCeil:
    case drAwayFromZero: r = std::ceil(s - e); break;
    default: r = std::trunc(s); break;
    }

    // For scaled values beyond about 9e14 the tolerance exceeds half a unit and would move
    // even a whole number (1e13 to two digits became 9999999999999.99): a rounded value is
    // always one of the two integers around the scaled one.
    const long double lo = std::floor(s);
    const long double hi = std::ceil(s);
    if (r < lo)
        r = lo;
    else if (r > hi)
        r = hi;
    if (r == 0)
        r = 0; // no negative zero: "-0.00" must never reach a document

    out.r = r;
    out.digits = digits;
    out.negate = negate && r != 0;
    return true;
}

} // namespace decimal_rounding_impl

long double DecimalRound(long double value, int digits, double maxRelErr, DecimalRoundingCtrl ctrl)
{
    using namespace decimal_rounding_impl;
    ScaledResult sr;
    if (!roundScaled(value, digits, maxRelErr, ctrl, sr))
        return value;
    // Both operands are exact, so one correctly rounded operation gives the result.
    const long double p = kPow10[sr.digits >= 0 ? sr.digits : -sr.digits];
    const long double res = sr.digits >= 0 ? sr.r / p : sr.r * p;
    return sr.negate ? -res : res;
}

double RoundAmount(double value, int position, DecimalRoundingCtrl ctrl, double errFactor)
{
    using namespace decimal_rounding_impl;
    if (position == INT_MIN)
        throw ProgramError(QStringLiteral("RoundAmount: integer overflow of the position"));
    ScaledResult sr;
    if (!roundScaled(value, -position, errFactor * RoundAmountUnitRelErr, ctrl, sr))
        return value;

    // Narrowing the extended result to double would round twice; reading the decimal
    // text R e-digits gives the double nearest to the decimal amount in one step.
    const bool negative = (sr.r < 0) != sr.negate;
    const unsigned long long mag = static_cast<unsigned long long>(std::fabs(sr.r));
    const std::string text = std::to_string(mag) + 'e' + std::to_string(-sr.digits);
    double res = 0;
    const std::from_chars_result fc = std::from_chars(text.data(), text.data() + text.size(), res);
    if (fc.ec != std::errc())
        throw ProgramError(QStringLiteral("RoundAmount: cannot convert the rounded value"));
    return negative ? -res : res;
}

double KopeckFigure(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
    const double kopecks = RoundAmount(value, -2);
    // A millionth of a kopeck, or two units of the double's last place for large amounts.
    const double tolerance = std::max(1e-6, std::fabs(value) * 4e-16);
    return std::fabs(value - kopecks) <= tolerance ? kopecks : value;
}

double RoundQuantity(double value) { return RoundAmount(value, -QuantityDigits, drHalfEven, 2.0); }

} // namespace core
