// The decimal text of stored numbers: the number typed and kept, never the double's binary
// remainder; rounded in decimal, to the places each writer gives.
#include "platform/text/DecimalText.h"
#include "support/TypedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::DecimalRounding;

// Each sample pairs a stored double with the text expected back, `held`, written with a point. The
// same text then drives the checks of the sign, the comma, the padding and the count of places.
TEST(DecimalText, EveryTypedNumberComesBackAsTypedWithTheDigitsItHolds)
{
    for (const testsupport::TypedNumber& n : testsupport::TypedNumbers()) {
        SCOPED_TRACE(n.typed.toStdString());
        EXPECT_EQ(platform::ShortestDecimalText(n.stored), n.held);
        // The minus is put before the text as it stands, so the samples must not be negative: a
        // held "-5" would make this expect "--5".
        EXPECT_EQ(platform::ShortestDecimalText(-n.stored), u'-' + n.held);
        EXPECT_EQ(platform::ShortestDecimalText(n.stored, u','), QString(n.held).replace(u'.', u','));
        // Up to twelve places with at least two: the typed places, padded to two.
        const QString twelve = platform::DecimalText(n.stored, 2, 12);
        // Compared through the helper because the padded text may differ from the held one: 2.5
        // gives "2.50" here, while "2.5" is held.
        EXPECT_EQ(testsupport::WrittenDecimal(twelve), n.held);
        // `section` gives an empty string when there is no point, so a whole number counts as zero
        // places and two are expected; "1234.56789" keeps its five.
        EXPECT_EQ(twelve.section(u'.', 1).size(), std::max<qsizetype>(2, n.held.section(u'.', 1).size()));
        EXPECT_EQ(platform::HeldDecimals(n.stored), n.held.section(u'.', 1).size());
    }
}

// Rounding works on the decimal digits, not on the binary value: the double for 1.005 lies
// slightly below it, yet two places give "1.01".
TEST(DecimalText, NumbersAreRoundedInDecimalToThePlacesAsked)
{
    using R = DecimalRounding;
    // A result is cut to `maxDecimals` by rounding, then loses trailing zeros down to
    // `minDecimals`: 999999.999 with 0..2 carries over to "1000000", with no ".00".
    struct Case {
        double value;
        // When the two disagree the maximum wins, and a negative one counts as zero: 1234.567 with
        // 2 and -3 gives "1235".
        int minDecimals, maxDecimals;
        // The modes differ only on an exact decimal half: under HalfEven 0.125 goes down to "0.12"
        // and 0.135 up to "0.14", while 0.1251 is past the half and gives "0.13".
        R rounding;
        const char* text;
    } const cases[] = {
        {1234.5, 2, 5, R::HalfAwayFromZero, "1234.50"},
        {1234.56789, 2, 5, R::HalfAwayFromZero, "1234.56789"},
        {-0.001, 2, 5, R::HalfAwayFromZero, "-0.001"},
        {7, 2, 2, R::HalfAwayFromZero, "7.00"},
        // Typed halves round as typed, whatever the double holds below them.
        {1.005, 2, 2, R::HalfAwayFromZero, "1.01"},
        {1172.775, 2, 2, R::HalfAwayFromZero, "1172.78"},
        {0.125, 2, 2, R::HalfAwayFromZero, "0.13"},
        {-0.125, 2, 2, R::HalfAwayFromZero, "-0.13"},
        {0.125, 2, 2, R::HalfEven, "0.12"},
        {0.135, 2, 2, R::HalfEven, "0.14"},
        {0.1251, 2, 2, R::HalfEven, "0.13"},
        {2.5, 0, 0, R::HalfAwayFromZero, "3"},
        {2.5, 0, 0, R::HalfEven, "2"},
        {0.5, 0, 0, R::HalfEven, "0"},
        {0.5, 0, 0, R::HalfAwayFromZero, "1"},
        {0.4, 0, 0, R::HalfAwayFromZero, "0"},
        {0.05, 0, 1, R::HalfAwayFromZero, "0.1"},
        {0.004, 0, 2, R::HalfAwayFromZero, "0"},
        {9.995, 2, 2, R::HalfAwayFromZero, "10.00"},
        {999999.999, 0, 2, R::HalfAwayFromZero, "1000000"},
        {-0.001, 2, 2, R::HalfAwayFromZero, "0.00"},   // never "-0.00"
        {-0.0, 0, 2, R::HalfAwayFromZero, "0"},
        {0, 2, 2, R::HalfAwayFromZero, "0.00"},
        {1, 1, 1, R::HalfAwayFromZero, "1.0"},
        {3.14159265358979, 2, 12, R::HalfAwayFromZero, "3.14159265359"},
        {12345678.9, 2, 12, R::HalfAwayFromZero, "12345678.90"},
        {0.1 + 0.2, 0, platform::kAllDecimals, R::HalfAwayFromZero, "0.3"},
        {0.00001, 0, platform::kAllDecimals, R::HalfAwayFromZero, "0.00001"},   // no exponent
        {1e-20, 0, platform::kAllDecimals, R::HalfAwayFromZero, "0.00000000000000000001"},
        {1e20, 0, 2, R::HalfAwayFromZero, "100000000000000000000"},
        {9007199254740993.0, 0, 2, R::HalfAwayFromZero, "9007199254740992"},   // the double nearest
        {123456789012345.67, 2, 2, R::HalfAwayFromZero, "123456789012346.00"},   // fifteen digits kept
        {99999999999.9999, 2, 4, R::HalfAwayFromZero, "99999999999.9999"},
        {99999999999.9999, 2, 2, R::HalfAwayFromZero, "100000000000.00"},
        {1234.567, 2, -3, R::HalfAwayFromZero, "1235"},   // no places below none
    };
    // The separator is spelled out only because the rounding mode comes after it in the parameter
    // list.
    for (const Case& c : cases)
        EXPECT_EQ(platform::DecimalText(c.value, c.minDecimals, c.maxDecimals, u'.', c.rounding), QString::fromLatin1(c.text))
            << c.value << " to " << c.minDecimals << ".." << c.maxDecimals;
    // Values that are not finite come out as bare words; the two places asked for add no ".00" to
    // them.
    EXPECT_EQ(platform::DecimalText(std::numeric_limits<double>::quiet_NaN(), 2, 2), QStringLiteral("nan"));
    EXPECT_EQ(platform::DecimalText(-std::numeric_limits<double>::infinity(), 2, 2), QStringLiteral("-inf"));
    EXPECT_EQ(platform::HeldDecimals(2.5), 1);
    // Zeros that end the whole part are not decimals, so 250 holds none.
    EXPECT_EQ(platform::HeldDecimals(250), 0);
}
