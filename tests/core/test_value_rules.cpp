// What codes and numbers are held to wherever they are written: a code of digits takes no letter
// that looks like a digit, an individual tax number a passport's series besides, a rate or a
// scale is above zero, a count not below it; and how names are told apart from look-alikes.
#include "core/data/ValueRules.h"
#include "platform/text/LookAlike.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

using core::ValueRule;

namespace {

// The rows pin pairs that sit close together and still differ: CF_WIDTH must be above zero while
// CF_HEIGHT may be zero, and CH_PATTERN_SCALE is held to a rule while CH_PATTERN_ANGLE is not.
// FB_ACCOUNT and TV_UKTZED are listed as None, so giving either a rule fails here.
TEST(ValueRules, EveryColumnOfACodeOrARateHasItsRule)
{
    const struct {
        const char* column;
        ValueRule rule;
    } rows[] = {
        {"B_MFO", ValueRule::Digits},         {"FB_MFO", ValueRule::Digits},       {"MFB_MFO", ValueRule::Digits},
        {"F_B_CODE", ValueRule::Digits},      {"M_CODE", ValueRule::Digits},       {"JF_CODE", ValueRule::Digits},
        {"F_B_SVID_NO", ValueRule::Digits},   {"DD_C_REG", ValueRule::Digits},     {"DD_C_RAJ", ValueRule::Digits},
        {"DD_C_STI", ValueRule::Digits},      {"DD_T_STI", ValueRule::Digits},     {"F_B_NALOG", ValueRule::TaxNumber},
        {"M_NALOG", ValueRule::TaxNumber},    {"JF_NALOG", ValueRule::TaxNumber},  {"MFC_NALOG_CODE", ValueRule::TaxNumber},
        {"K_KURS", ValueRule::AboveZero},     {"S_KURS", ValueRule::AboveZero},    {"D_KURS", ValueRule::AboveZero},
        {"V_KURS", ValueRule::AboveZero},     {"F_SNAME", ValueRule::None},        {"FB_ACCOUNT", ValueRule::None},
        {"TV_UKTZED", ValueRule::None},
        // the CAD set-up's sizes, scales and counts
        {"CL_GRID_STEP", ValueRule::AboveZero}, {"CL_GRID_MINOR", ValueRule::NotNegative},
        {"CF_WIDTH", ValueRule::AboveZero},     {"CF_HEIGHT", ValueRule::NotNegative},
        {"CH_PATTERN_SCALE", ValueRule::AboveZero}, {"HCH_PATTERN_SCALE", ValueRule::AboveZero},
        {"SL_SCALE_VALUE", ValueRule::AboveZero}, {"SL_DISPLAY_VALUE", ValueRule::AboveZero},
        {"ST_MTEXT_ROW_HEIGHT", ValueRule::NotNegative}, {"CH_PATTERN_ANGLE", ValueRule::None},
    };
    // The column is streamed into the message because a failed EXPECT does not stop the loop, and
    // the rule values alone would not tell which row failed.
    for (const auto& r : rows) EXPECT_EQ(core::ValueRuleOf(QString::fromLatin1(r.column)), r.rule) << r.column;
}

// Breach texts are compared whole, so a change of wording in the rules has to be repeated here.
// Where several characters are out of place, the first is the one named: "AB123456" is told by its
// «A».
TEST(ValueRules, ALetterThatLooksLikeADigitIsNamedAndRefused)
{
    // "АБ12345" has two letters and five digits: each character is in its place but the length is
    // not, so its breach names no character and gives just the general sentence.
    const struct {
        ValueRule rule;
        // The look-alike letters are the point of these values. "3ОО001" with Cyrillic letters and
        // "3OO001" with Latin ones look the same on screen but expect different messages, so
        // retyping a value in the wrong keyboard layout changes the case.
        const char* value;
        const char* breach;   // empty: kept
    } rows[] = {
        {ValueRule::Digits, "300001", ""},
        {ValueRule::Digits, "  300001 ", ""},   // blanks about a stored code are none of it
        {ValueRule::Digits, "3ОО001", "«О» — кирилична літера, схожа на цифру 0, а не цифра: такий код записують лише цифрами"},
        {ValueRule::Digits, "3OO001", "«O» — латинська літера, схожа на цифру 0, а не цифра: такий код записують лише цифрами"},
        {ValueRule::Digits, "З2855961", "«З» — кирилична літера, схожа на цифру 3, а не цифра: такий код записують лише цифрами"},
        {ValueRule::Digits, "І26", "«І» — кирилична літера, схожа на цифру 1, а не цифра: такий код записують лише цифрами"},
        {ValueRule::Digits, "30 0001", "« » — пропуск, а не цифра: такий код записують лише цифрами"},
        {ValueRule::Digits, "30-0001", "«-» — знак, а не цифра: такий код записують лише цифрами"},
        {ValueRule::TaxNumber, "1234567890", ""},
        {ValueRule::TaxNumber, "АБ123456", ""},
        {ValueRule::TaxNumber, "12З4567890",
         "«З» — кирилична літера, схожа на цифру 3, а не цифра: номер записують лише цифрами, а номер паспорта — двома "
         "великими літерами серії й шістьма цифрами"},
        {ValueRule::TaxNumber, "AB123456",
         "«A» — латинська літера, а не цифра: номер записують лише цифрами, а номер паспорта — двома великими літерами "
         "серії й шістьма цифрами"},
        {ValueRule::TaxNumber, "АБ12345",
         "номер записують лише цифрами, а номер паспорта — двома великими літерами серії й шістьма цифрами"},
        {ValueRule::AboveZero, "41,5", ""},
        {ValueRule::AboveZero, "-5", "тут потрібне число, більше за нуль"},
        {ValueRule::AboveZero, "0", "тут потрібне число, більше за нуль"},
        {ValueRule::AboveZero, "", ""},   // empty: whether one is required is another check
        {ValueRule::AboveZero, "abc", ""},   // no number: its field refuses it by its type
        {ValueRule::NotNegative, "0", ""},
        {ValueRule::NotNegative, "2,5", ""},
        {ValueRule::NotNegative, "-1", "тут потрібне число, не менше за нуль"},
        {ValueRule::NotNegative, "", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(core::ValueRuleBreach(r.rule, QString::fromUtf8(r.value)), QString::fromUtf8(r.breach)) << r.value;
    // From here the value arrives as a number instead of text, and the same rule must give the
    // same breach.
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::AboveZero, -5.0), QStringLiteral("тут потрібне число, більше за нуль"));
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::AboveZero, 0.0), QStringLiteral("тут потрібне число, більше за нуль"));
    // The limit is zero itself, with no rounding: 0.001 is already above it.
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::AboveZero, 0.001), QString());
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::NotNegative, -0.5), QStringLiteral("тут потрібне число, не менше за нуль"));
    // Zero is the boundary that separates the two number rules: kept here, refused by AboveZero
    // above.
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::NotNegative, 0), QString());
    // A null value breaches nothing, just as an empty text does not.
    EXPECT_EQ(core::ValueRuleBreach(ValueRule::Digits, QVariant()), QString());
}

// Typing is judged more loosely than a finished value in one way and more strictly in another. "0"
// passes under AboveZero because "0,5" may follow, though a stored "0" is refused; a leading blank
// is stopped at once, though blanks around a stored code are ignored.
TEST(ValueRules, WhatIsBeingTypedIsJudgedByItsFirstCharacterOutOfPlace)
{
    const struct {
        ValueRule rule;
        const char* typed;
        // The position can lie past the text. "АБ1234567" carries seven digits after the series,
        // one too many, and the expected 9 is the text's length, not the index of a character. In
        // "А1" the break is at the lone letter, 0, not at the digit after it.
        int breakAt;   // -1: may still become a value
    } rows[] = {
        {ValueRule::Digits, "3", -1},      {ValueRule::Digits, "3О", 1},       {ValueRule::Digits, " 3", 0},
        {ValueRule::TaxNumber, "А", -1},   {ValueRule::TaxNumber, "АБ12", -1}, {ValueRule::TaxNumber, "АБ1234567", 9},
        {ValueRule::TaxNumber, "12О", 2},  {ValueRule::TaxNumber, "А1", 0},    {ValueRule::AboveZero, "0", -1},
        {ValueRule::AboveZero, "0,", -1},  {ValueRule::AboveZero, "-", 0},     {ValueRule::None, "-О", -1},
        {ValueRule::NotNegative, "0", -1}, {ValueRule::NotNegative, "-", 0},
    };
    for (const auto& r : rows) {
        // -2 is neither a position nor the -1 of a kept text, so a call that leaves the variable
        // unwritten fails the second check, for kept texts too.
        qsizetype at = -2;
        EXPECT_EQ(core::TypedTextKeeps(r.rule, QString::fromUtf8(r.typed), &at), r.breakAt < 0) << r.typed;
        EXPECT_EQ(at, r.breakAt) << r.typed;
    }
    // The last argument is the position TypedTextKeeps reports: 1 in "3О" picks out the letter «О»
    // for the message.
    EXPECT_EQ(core::TypedValueRefusal(ValueRule::Digits, QStringLiteral("МФО"), QStringLiteral("3О"), 1),
              QStringLiteral("У поле «МФО» можна ввести лише цифри: «О» — кирилична літера, схожа на цифру 0, а не "
                             "цифра. Введене не прийнято, у полі залишилось попереднє значення."));
    // For a number rule the message states the limit and does not name the character at the given
    // position.
    EXPECT_EQ(core::TypedValueRefusal(ValueRule::NotNegative, QStringLiteral("Проміжних"), QStringLiteral("-"), 0),
              QStringLiteral("У поле «Проміжних» можна ввести лише число, не менше за нуль. Введене не прийнято, у полі "
                             "залишилось попереднє значення."));
}

// A value a save meets is named with its field, and with its row where the field is a row's.
TEST(ValueRules, AStoredValueIsNamedWithItsFieldAndRow)
{
    // Caption, breach and row may each be empty, and the sentence closes up around the gap: no
    // caption turns "У полі «…»" into "Тут", no breach ends the sentence after the value, and a
    // row in front puts "у полі" in lower case.
    const struct {
        const char* caption;
        const char* value;
        const char* breach;
        const char* row;
        const char* told;
    } rows[] = {
        {"Курс", "0", "тут потрібне число, більше за нуль", "", "У полі «Курс» стоїть «0»: тут потрібне число, більше за нуль."},
        {"", "-3", "тут потрібне число, не менше за нуль", "", "Тут стоїть «-3»: тут потрібне число, не менше за нуль."},
        {"Кількість", "-2", "", "Рядок 2 «Стіл»", "Рядок 2 «Стіл»: у полі «Кількість» стоїть «-2»."},
        {"Ціна 0", "-10", "у документі, що рухає склад, ціна не може бути від'ємною", "Рядок 1 «Папір»",
         "Рядок 1 «Папір»: у полі «Ціна 0» стоїть «-10»: у документі, що рухає склад, ціна не може бути від'ємною."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(core::StoredValueRefusal(QString::fromUtf8(r.caption), QString::fromUtf8(r.value), QString::fromUtf8(r.breach),
                                           QString::fromUtf8(r.row)),
                  QString::fromUtf8(r.told))
            << r.told;
}

TEST(LookAlikes, NamesThatReadAlikeFoldToOneAndTheirLettersAreNamed)
{
    // Folding goes towards Cyrillic in this word: both Latin "i" become "і", and the hyphen stays.
    EXPECT_EQ(platform::FoldLookAlikes(QStringLiteral("купiвлi-продажу")), QStringLiteral("купівлі-продажу"));
    // Both sides are folded before comparing, so the test relies on the two forms agreeing and not
    // on what the folded form looks like.
    EXPECT_EQ(platform::FoldLookAlikes(QStringLiteral("Kлiєнт")), platform::FoldLookAlikes(QStringLiteral("Клієнт")));
    // Folding merges letters that look alike but keeps real differences, here the final "и".
    EXPECT_NE(platform::FoldLookAlikes(QStringLiteral("Клієнти")), platform::FoldLookAlikes(QStringLiteral("Клієнт")));
    // The Latin "i" stands twice in the first name but is reported once.
    EXPECT_EQ(platform::LookAlikeLetters(QStringLiteral("купiвлi"), QStringLiteral("купівлі")), QStringLiteral("i"));

    // A word ends at a hyphen, dot or blank, so "Wi-Fi роутер" has words of different alphabets
    // but none that mixes them. Digits beside letters, as in "3ОО001", and an apostrophe do not
    // make a mix either.
    const struct {
        const char* text;
        const char* word;   // empty: no word mixes the alphabets
        // The letter named belongs to the alphabet with fewer letters in the word: the Cyrillic
        // "о" among the five Latin letters of "Intelо", the Latin "C" before the three Cyrillic
        // ones of "Cвід".
        const char* letter;
        bool latin;
    } rows[] = {
        {"купiвлi-продажу", "купiвлi", "i", true},
        {"ТОВ Intelо", "Intelо", "о", false},
        {"Wi-Fi роутер", "", "", false},
        {"Cвід.плат. ПДВ", "Cвід", "C", true},
        {"п'ятниця", "", "", false},
        {"3ОО001", "", "", false},
    };
    for (const auto& r : rows) {
        const platform::MixedWord mixed = platform::FirstMixedWord(QString::fromUtf8(r.text));
        EXPECT_EQ(mixed.word, QString::fromUtf8(r.word)) << r.text;
        // Without a mixed word the letter and its alphabet are not checked; those cells of the
        // table are fillers.
        if (mixed.word.isEmpty()) continue;
        EXPECT_EQ(QString(mixed.letter), QString::fromUtf8(r.letter)) << r.text;
        EXPECT_EQ(mixed.latin, r.latin) << r.text;
    }
    EXPECT_EQ(platform::MixedWordText(platform::FirstMixedWord(QStringLiteral("купiвлi"))),
              QStringLiteral("у слові «купiвлi» літера «i» латинська, а решта — кириличні"));
}

} // namespace
