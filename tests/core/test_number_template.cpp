/*
 * Checks how number formats are expanded and how the result is cut to length. Table rows give a
 * format with its inputs and the exact text wanted, and one parameterised test runs over them,
 * passing the strings on as UTF-8. A separate test covers the thirty-character limit, which
 * DocNumberText applies on top of the expansion.
 */
#include "core/data/NumberTemplate.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

struct NumberTemplateCase {
    const char* name;
    const char* number;
    const char* format;
    QDate date;
    // Replaces _номер1_. An empty text leaves that placeholder standing in the result.
    const char* second;
    const char* expected;
};

// The quarter rows sit on the edges: 31 March still gives 1 and 1 April already gives 2. Day and
// month take no leading zero, so 5 March is 3/5.
const NumberTemplateCase kNumberTemplateCases[] = {
    {"numberAndYear", "15", "_номер_/_год_", QDate(2024, 3, 5), "", "15/2024"},
    {"quarterMonthDayUnpadded", "1", "_квартал_-_месяц_-_день_", QDate(2024, 11, 5), "", "4-11-5"},
    {"fullDate", "42", "_год_/_месяц_/_день_-_номер_", QDate(2026, 3, 5), "", "2026/3/5-42"},
    {"quarterFirst", "1", "_квартал_", QDate(2024, 1, 1), "", "1"},
    {"quarterEndOfFirst", "1", "_квартал_", QDate(2024, 3, 31), "", "1"},
    {"quarterSecond", "1", "_квартал_", QDate(2024, 4, 1), "", "2"},
    {"quarterThird", "1", "_квартал_", QDate(2024, 9, 30), "", "3"},
    {"quarterFourth", "1", "_квартал_", QDate(2024, 12, 31), "", "4"},
    {"twoDigitDayAndMonth", "1", "_день_._месяц_", QDate(2025, 12, 24), "", "24.12"},
    {"everyOccurrence", "7", "_номер_-_номер_-_год_-_год_", QDate(2025, 1, 2), "", "7-7-2025-2025"},
    {"noPlaceholders", "7", "АКТ", QDate(2025, 1, 2), "", "АКТ"},
    {"emptyFormat", "7", "", QDate(2025, 1, 2), "", ""},
    {"secondNumber", "1", "_номер1_/_номер_", QDate(2025, 1, 2), "Д-17", "Д-17/1"},
    {"secondNumberAfter", "3", "_номер_-_номер1_", QDate(2025, 1, 2), "Д-17", "3-Д-17"},
    {"emptySecondNumberStays", "1", "_номер1_/_номер_", QDate(2025, 1, 2), "", "_номер1_/1"},
    {"capitalsNotReplaced", "1", "_НОМЕР_/_Год_", QDate(2025, 1, 2), "", "_НОМЕР_/_Год_"},
    // A number text that itself looks like a placeholder is not expanded again.
    {"placeholderInSecondNumber", "5", "_номер1_-_номер_", QDate(2025, 1, 2), "_номер_", "_номер_-5"},
};

class NumberTemplateTable : public ::testing::TestWithParam<NumberTemplateCase> {};

TEST_P(NumberTemplateTable, Expands)
{
    const NumberTemplateCase& c = GetParam();
    EXPECT_EQ(core::ExpandNumberTemplate(QString::fromUtf8(c.number), QString::fromUtf8(c.format), c.date,
                                         QString::fromUtf8(c.second)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberTemplateTable, ::testing::ValuesIn(kNumberTemplateCases),
                         [](const ::testing::TestParamInfo<NumberTemplateCase>& info) {
                             // gtest allows only letters, digits and underscores in this name and
                             // wants each one different, so a new row needs a unique name of that
                             // form.
                             return std::string(info.param.name);
                         });

TEST(DocNumberText, CutToThirtyCharacters)
{
    const QDate day(2026, 3, 5);
    // 26 + 4 = 30: exactly the limit stays whole.
    const QString exact = QString(26, QChar(u'Ж')) + QStringLiteral("_год_");
    EXPECT_EQ(core::DocNumberText(QStringLiteral("1"), exact, day, QString()), QString(26, QChar(u'Ж')) + "2026");
    const QString longer = QStringLiteral("Договір поставки товарів _номер1_ / _номер_");
    const QString text = core::DocNumberText(QStringLiteral("123"), longer, day, QStringLiteral("Д-17"));
    EXPECT_EQ(text.size(), 30);
    // The full text would be 35 characters: 25 up to the second number, 4 for it, 3 for the slash
    // with its spaces and 3 for 123. The cut falls right after character 30, a space, which stays:
    // the end is not trimmed.
    EXPECT_EQ(text, QStringLiteral("Договір поставки товарів Д-17 "));
    EXPECT_EQ(core::DocNumberText(QStringLiteral("9"), QStringLiteral("_номер_"), day, QString()), QStringLiteral("9"));
}

} // namespace
