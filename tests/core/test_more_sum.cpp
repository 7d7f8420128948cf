// Sums, numbers and dates in words.
#include "core/data/MoreSum.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace core;

namespace {
// The literals here are UTF-8 Cyrillic, so both the arguments and the expected words are decoded
// through this before any comparison.
QString ms(const char* text) { return QString::fromUtf8(text); }
} // namespace

// The whole part is spelled out and the hundredths stay as two digits, but the last digits pick
// the form of both nouns: 22,02 gives "гривні" and "копійки", while 11,11 takes "гривень" and
// "копійок" although it ends in 1.
TEST(SumsInWords, TheWordsTable)
{
    struct Case {
        bool ukrainian;
        // Either a comma or a point may separate the hundredths; 1234,56 and 1234.56 must read the
        // same.
        const char* sum;
        // Also sets the gender of the last number word. PLN is expected to read as hryvnias.
        const char* currency;
        // False shortens the currency name, and "коп." too, but cents stay written out: "5,50" in
        // USD ends with "50 центів".
        bool full;
        const char* words;
    };
    const Case cases[] = {
        {true, "1234,56", "UAH", true, "Одна тисяча двісті тридцять чотири гривні 56 копійок"},
        {true, "1234,56", "UAH", false, "Одна тисяча двісті тридцять чотири грн. 56 коп."},
        {true, "1234.56", "UAH", true, "Одна тисяча двісті тридцять чотири гривні 56 копійок"},
        {true, "0,05", "UAH", true, "Нуль гривень 05 копійок"},
        {true, "0,00", "UAH", false, "Нуль грн. 00 коп."},
        {true, "11,11", "UAH", true, "Одинадцять гривень 11 копійок"},
        {true, "22,02", "UAH", true, "Двадцять дві гривні 02 копійки"},
        {true, "21,01", "USD", true, "Двадцять один долар США 01 цент"},
        {true, "5,50", "USD", false, "П’ять дол.США 50 центів"},
        {true, "1,00", "PLN", true, "Одна гривня 00 копійок"},
        {true, "12000,00", "UAH", true, "Дванадцять тисяч гривень 00 копійок"},
        {true, "2000000,00", "UAH", true, "Два мільйони гривень 00 копійок"},
        {true, "1000000,00", "EUR", true, "Один мільйон євро 00 центів"},
        {true, "1234567891,25", "RUR", false,
         "Один мільярд двісті тридцять чотири мільйони п’ятсот шістдесят сім тисяч вісімсот дев’яносто один р. 25 коп."},
        // The thousands are feminine in every currency.
        {true, "2000,00", "USD", true, "Дві тисячі доларів США 00 центів"},
        {true, "1000,00", "USD", true, "Одна тисяча доларів США 00 центів"},
        {true, "2002,00", "USD", true, "Дві тисячі два долари США 00 центів"},
        {false, "2000,00", "USD", true, "Две тысячи долларов США 00 центов"},
        {false, "2000,00", "UAH", true, "Две тысячи гривен 00 копеек"},
        {false, "1001,00", "EUR", true, "Одна тысяча один евро 00 центов"},
        {false, "21,01", "RUR", true, "Двадцать один рубль 01 копейка"},
        {false, "2,03", "USD", false, "Два дол.США 03 центов"},
        // One genitive plural for the hryvnia in Russian.
        {false, "5,00", "UAH", true, "Пять гривен 00 копеек"},
        {false, "0,00", "UAH", true, "Нуль гривен 00 копеек"},
        {false, "3,04", "UAH", true, "Три гривни 04 копейки"},
    };
    for (const Case& c : cases) {
        const QString words = c.ukrainian ? SumInWordsUkr(ms(c.sum), ms(c.currency), c.full)
                                          : SumInWordsRus(ms(c.sum), ms(c.currency), c.full);
        // A mismatch doesn't stop the loop. Rows can share a sum and currency, so tell them apart
        // by the words printed.
        EXPECT_EQ(words, ms(c.words)) << c.sum << " " << c.currency;
    }
}

TEST(SumsInWords, NumbersDatesAndWeekdays)
{
    // A bare number starts in lower case and keeps a trailing space, unlike a sum.
    EXPECT_EQ(NumberInWordsUkr(ms("1000000"), ms("UAH")), ms("один мільйон "));
    // The currency adds no word here, only gender: "дві" for UAH, "два" for USD.
    EXPECT_EQ(NumberInWordsUkr(ms("2"), ms("UAH")), ms("дві "));
    EXPECT_EQ(NumberInWordsUkr(ms("2"), ms("USD")), ms("два "));
    EXPECT_EQ(NumberInWordsRus(ms("2000"), ms("USD")), ms("две тысячи "));
    // Zero and empty input both give an empty string, whereas a zero sum says "Нуль".
    EXPECT_EQ(NumberInWordsUkr(ms("0"), ms("UAH")), QString());
    EXPECT_EQ(NumberInWordsUkr(QString(), ms("UAH")), QString());
    EXPECT_EQ(NumberInWordsRus(ms("115"), ms("UAH")), ms("сто пятнадцать "));
    // Thirteen digits must throw; the table's longest whole part, ten digits, is still spelled.
    EXPECT_THROW(NumberInWordsUkr(ms("1234567890123"), ms("UAH")), VedError);
    EXPECT_THROW(NumberInWordsUkr(ms("12a"), ms("UAH")), VedError);
    EXPECT_THROW(SumInWordsUkr(ms("-5,00"), ms("UAH"), true), VedError);

    EXPECT_EQ(DateInWordsUkr(QDate(2024, 3, 5)), ms("05 березня 2024 р."));
    EXPECT_EQ(DateInWordsRus(QDate(2024, 3, 5)), ms("05 марта 2024 г."));
    EXPECT_EQ(DateInWordsUkr(QDate(2023, 12, 31)), ms("31 грудня 2023 р."));
    // Days count from Monday as 0 to Sunday as 6, one less than QDate::dayOfWeek().
    EXPECT_EQ(DayOfWeekIndex(QDate(2024, 1, 1)), 0);
    EXPECT_EQ(DayOfWeekIndex(QDate(2024, 1, 7)), 6);
}
