#pragma once
// Decimal rounding of binary floating-point amounts. Money, rates and tax sums are
// rounded only through RoundAmount: never round an amount any other way.
#include <QtGlobal>

namespace core {

// Rounding control: a byte code. Codes 11 to 255 truncate toward zero without tolerance.
using DecimalRoundingCtrl = quint8;
inline constexpr DecimalRoundingCtrl drNone = 0;              // value returned unchanged
inline constexpr DecimalRoundingCtrl drHalfEven = 1;          // nearest, halves to the even neighbour
inline constexpr DecimalRoundingCtrl drHalfOdd = 2;           // nearest, halves to the odd neighbour
inline constexpr DecimalRoundingCtrl drHalfPlusInf = 3;       // nearest, halves toward +infinity
inline constexpr DecimalRoundingCtrl drHalfMinusInf = 4;      // nearest, halves toward -infinity
inline constexpr DecimalRoundingCtrl drHalfTowardZero = 5;    // nearest, halves toward zero
inline constexpr DecimalRoundingCtrl drHalfAwayFromZero = 6;  // nearest, halves away from zero
inline constexpr DecimalRoundingCtrl drFloor = 7;             // toward -infinity
inline constexpr DecimalRoundingCtrl drCeil = 8;              // toward +infinity
inline constexpr DecimalRoundingCtrl drTowardZero = 9;
inline constexpr DecimalRoundingCtrl drAwayFromZero = 10;

// The relative error unit of RoundAmount's tolerance (a little over two ulps of a double).
inline constexpr double RoundAmountUnitRelErr = 2.7408630921046877e-16;

// Rounds value to `digits` decimal fraction digits (negative: tens, hundreds, ...).
// A scaled value lying within |scaled| * maxRelErr of a rounding boundary counts as
// lying on it. Non-finite values and control drNone come back unchanged.
// Throws VedError for maxRelErr < 0, |digits| > 27, or a scaled value beyond 2^63.
long double DecimalRound(long double value, int digits, double maxRelErr, DecimalRoundingCtrl ctrl);

// DecimalRound(value, -position, errFactor * RoundAmountUnitRelErr, ctrl), returned as
// the double nearest to the decimal result (2.68 is exactly the literal 2.68).
// position -2 means hundredths; callers pass the negated number of fraction digits.
double RoundAmount(double value, int position, DecimalRoundingCtrl ctrl = drHalfEven,
                   double errFactor = 2.0);

// An amount as the kopeck figure it stands for. What sums and differences of amounts leave
// in a double (599.999999999999 for 600) lies within a millionth of a kopeck of a whole
// number of kopecks and is that number; any other value (a price or a quantity of more
// places, as typed) comes back unchanged, as does a value too large for kopecks.
double KopeckFigure(double value);

// The decimals of a quantity the program works out itself (a part of a master document's
// quantity): thousandths, as a document's quantity is printed, so the quantity stored is the
// one shown and printed.
inline constexpr int QuantityDigits = 3;
// A worked-out quantity to QuantityDigits decimals, halves to even.
double RoundQuantity(double value);

} // namespace core
