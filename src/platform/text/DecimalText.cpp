/*
 * Turns a double into decimal text by working on its digits as a string, so rounding never goes
 * through binary arithmetic. The value is first reduced to significant digits and a point
 * position, then cut to the places allowed, then laid out around the separator. Both steps end in
 * the same trimming, and the later code relies on it: zero is the empty digit string with point 0,
 * and the last digit held is not zero.
 */
#include "platform/text/DecimalText.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {

namespace decimal_text_detail {

// A decimal as its significant digits (no leading or trailing zeros; empty for zero) and
// the place of the decimal point: the value is 0.digits × 10^point.
struct HeldDigits {
    std::string digits;
    int point = 0;
    bool negative = false;
};

// Digits a double keeps whatever its value (DBL_DIG).
constexpr int kKeptDigits = 15;

// Dropping a leading zero lowers the point by one, so "0012" with point 3 becomes "12" with point
// 1, still 1.2. Dropping trailing zeros leaves the point alone.
void trimDigits(HeldDigits& held)
{
    const std::size_t first = held.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        held.digits.clear();
        held.point = 0;
        return;
    }
    held.digits.erase(0, first);
    held.point -= int(first);
    held.digits.erase(held.digits.find_last_not_of('0') + 1);
}

HeldDigits heldDigits(double value)
{
    HeldDigits held;
    held.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    char buffer[512];
    if (magnitude >= 1e15) {
        // Whole numbers beyond fifteen digits: the shortest text that reads back as the value.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed).ptr;
        const std::string text(buffer, end);
        const std::size_t dot = text.find('.');
        held.digits = dot == std::string::npos ? text : text.substr(0, dot) + text.substr(dot + 1);
        held.point = int(dot == std::string::npos ? text.size() : dot);
    } else {
        // "d.dddddddddddddde±x": correctly rounded to fifteen significant digits.
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kKeptDigits - 1).ptr;
        const std::string text(buffer, end);
        const std::size_t e = text.find('e');
        held.digits = text.substr(0, 1) + text.substr(2, e - 2);
        // The exponent counts from the first digit, the point from before it, hence the 1 added:
        // 1234.567 gives "e+03" and point 4.
        held.point = std::stoi(text.substr(e + 1)) + 1;
    }
    trimDigits(held);
    return held;
}

// Cut to at most `places` decimal places.
void roundTo(HeldDigits& held, int places, DecimalRounding rounding)
{
    const int n = int(held.digits.size());
    if (n - held.point <= places) return;
    // May be zero or negative. At 0 the first digit still decides: 0.005 to two places can become
    // 0.01. Below 0 the value is under half a unit and becomes zero.
    const int keep = held.point + places;   // digits that stay
    bool up = false;
    if (keep >= 0) {
        const char first = held.digits[std::size_t(keep)];
        const bool moreAfter = keep + 1 < n;   // trailing zeros are gone: anything after is not zero
        if (first > '5' || (first == '5' && moreAfter)) up = true;
        else if (first == '5') {
            // 1.005 to two places keeps "100" before an exact 5: half away from zero gives 1.01,
            // half even gives 1.00 because the 0 is even.
            if (rounding == DecimalRounding::HalfAwayFromZero) up = true;
            else up = keep > 0 && (held.digits[std::size_t(keep - 1)] - '0') % 2 == 1;
        }
    }
    std::string kept = keep > 0 ? held.digits.substr(0, std::size_t(keep)) : std::string();
    if (up) {
        // The carry runs left through nines; when it passes the first digit the string grows, so
        // 9.99 to one place goes "99", "00", "100", and the point below is taken from the new
        // length.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[std::size_t(i)] == '9') kept[std::size_t(i--)] = '0';
        if (i >= 0) ++kept[std::size_t(i)];
        else kept.insert(kept.begin(), '1');
    }
    held.digits = kept;
    held.point = int(kept.size()) - places;
    trimDigits(held);
}

} // namespace decimal_text_detail

QString DecimalText(double value, int minDecimals, int maxDecimals, QChar separator, DecimalRounding rounding)
{
    using namespace decimal_text_detail;
    if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("nan") : value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    maxDecimals = std::max(0, maxDecimals);
    minDecimals = std::clamp(minDecimals, 0, maxDecimals);
    HeldDigits held = heldDigits(value);
    roundTo(held, maxDecimals, rounding);
    const int n = int(held.digits.size());
    const int point = held.point;
    QString text;
    // Tested after rounding, so -0.004 to two places gives "0.00" without a sign.
    if (!held.digits.empty() && held.negative) text += u'-';
    if (point <= 0 || held.digits.empty()) text += u'0';
    else {
        text += QString::fromLatin1(held.digits.data(), std::min(point, n));
        if (point > n) text += QString(point - n, u'0');
    }
    QString fraction;
    if (n > point) {
        // Zeros between the separator and the first digit: "12" with point -2 is 0.0012.
        if (point < 0) fraction += QString(-point, u'0');
        const int from = std::max(point, 0);
        fraction += QString::fromLatin1(held.digits.data() + from, n - from);
    }
    if (fraction.size() < minDecimals) fraction += QString(minDecimals - fraction.size(), u'0');
    if (!fraction.isEmpty()) text += separator + fraction;
    return text;
}

QString ShortestDecimalText(double value, QChar separator)
{
    return DecimalText(value, 0, kAllDecimals, separator);
}

QChar SystemDecimalSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? u'.' : point.front();
}

int HeldDecimals(double value)
{
    using namespace decimal_text_detail;
    if (!std::isfinite(value)) return 0;
    const HeldDigits held = heldDigits(value);
    // Negative for round numbers: 1200 is "12" with point 4, which counts as 0 places.
    return std::max(0, int(held.digits.size()) - held.point);
}

} // namespace platform
