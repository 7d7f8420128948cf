#pragma once
// Decimal text of stored numbers. The database keeps prices, quantities and sums as binary
// doubles; every writer that turns one into text (files for other programs, printouts,
// template values, mail, settings) goes through this routine, so that a price typed as
// 1234,567 is written 1234.567 and never as the double's binary remainder
// (1234.567000000001).
#include <QString>

namespace platform {

// How a number is cut to the places it is written with.
enum class DecimalRounding { HalfAwayFromZero, HalfEven };

// As many places as the number holds.
inline constexpr int kAllDecimals = 400;

// The decimal a double holds: the shortest decimal of at most 15 significant digits that
// stands for it (as many as every double keeps, so a number typed with up to 15 digits
// comes back as typed; a whole number of more digits is written whole). It is rounded in
// decimal to at most maxDecimals places and keeps at least minDecimals; the separator
// stands between the whole part and the fraction; no thousands separator, no exponent,
// never "-0". A value that is no finite number gives "nan", "inf" or "-inf".
QString DecimalText(double value, int minDecimals, int maxDecimals, QChar separator = u'.',
                    DecimalRounding rounding = DecimalRounding::HalfAwayFromZero);

// Every place the number holds and no more: "3", "2.5", "0.0001", "1234.567".
QString ShortestDecimalText(double value, QChar separator = u'.');

// The decimal separator of the default locale (the comma of the Ukrainian one the program
// sets at start), for texts shown in the system's number format.
QChar SystemDecimalSeparator();

// The places of the fraction the number holds (0 for a whole number).
int HeldDecimals(double value);

} // namespace platform
