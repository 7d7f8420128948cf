/*
 * Exercises the helpers of core/data/ConstUnit.h that check account and firm codes, quote and cut
 * text, read numbers, match wildcards, and find or delete folders. Most tests walk a local table
 * whose rows pair an input with its expected result, and a failure prints the row it came from.
 * Where a helper reads process-wide state (default locale, environment, working folder), the test
 * changes that state under a scope object or puts it back by hand, so later tests see the old
 * value. Folder tests declare their temporary folder before the environment guard: locals are
 * destroyed in reverse, so the variable is restored before the folder goes.
 */
#include <unistd.h>
#include "core/data/ConstUnit.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/LocaleScope.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <optional>

using namespace core;

namespace {

// Sets an environment variable for the scope of a test and restores it afterwards.
class CuEnvGuard {
public:
    // Records the old value before overwriting it. Guards on one variable may nest, since they
    // unwind in reverse order and each puts back what it found.
    CuEnvGuard(const char* name, const QByteArray& value) : m_name(name)
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the two
        // are told apart here; otherwise the destructor would leave an unset variable set to
        // empty.
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        qputenv(name, value);
    }
    // Runs on an early return from a failed ASSERT too, so a failing test doesn't pass its
    // environment on to the next one.
    ~CuEnvGuard()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* m_name;
    // Empty when the variable was not set at all, which the destructor answers by unsetting it.
    std::optional<QByteArray> m_old;
};

// Has a comma as decimal separator, which the number tests depend on.
const QLocale cuUkrainian(QLocale::Ukrainian, QLocale::Ukraine);

// Creates the file or empties an existing one. False when it can't be opened or takes fewer bytes
// than given; the QFile closes it on return.
bool cuWriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// The check digit is the account's fifth character, worked out from the MFO and the rest of the
// account.
TEST(ConstUnit, CheckBankAccountAppliesTheNationalBankRule)
{
    struct Case { const char* mfo; const char* account; bool valid; };
    // S is the first five MFO digits followed by the account with 0 in place of its fifth digit. A
    // 16-digit account makes S 5 + 16 = 21 digits long, so the 19 weighted ones end at the
    // account's 14th: endings 12 and 99 both pass, while the length added is still the full 16.
    // The IBAN in the last row names bank 322313, not 300335; the next test accepts the same text
    // with its own MFO.
    const Case cases[] = {
        // Worked by hand: S = "30033" + "2600" + "0" + "234567", weighted last digits sum
        // to 64, plus the length 11 gives 75; 5 * 7 = 35: check digit 5.
        {"300335", "26005234567", true},
        {"300335", "26001234567", false},
        {"300335", "26005234568", false},
        {"300336", "26005234567", true},        // the MFO's last digit takes no part
        // S has 21 digits: only the first 19 are weighted (sum 79, + 16 = 95: digit 5).
        {"380805", "2600523456789012", true},
        {"380805", "2600523456789099", true},
        {"380805", "2600123456789012", false},
        // Five characters or fewer pass unchecked, whatever they are.
        {"300335", "12345", true},
        {"x", "abc", true},
        {"", "", true},
        // Anything that is not a digit fails.
        {"300335", "26005a34567", false},
        {"30033x", "26005234567", false},
        {"300335", "2600523456 ", false},
        {"300335", "UA213223130000026007233566001", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBankAccount(QString::fromUtf8(c.mfo), QString::fromUtf8(c.account)), c.valid)
            << c.mfo << " " << c.account;
}

// An IBAN passes only if its check digits fit and the six digits after them equal the account's
// MFO.
TEST(ConstUnit, CheckBankAccountTakesAUkrainianIbanOfItsBank)
{
    struct Case { const char* label; const char* mfo; const char* account; bool valid; };
    // In the padded row, UA and 58 are followed by the MFO 300335 and then the 11-digit account
    // filled with eight zeros on the left to 19 places, 29 characters in all. The two 14-digit
    // rows differ only in the fifth digit, the check digit of the older rule.
    const Case cases[] = {
        // The national bank's published example, and the example account above as an IBAN.
        {"valid", "322313", "UA213223130000026007233566001", true},
        {"valid, short account padded", "300335", "UA583003350000000026005234567", true},
        {"valid, printed in groups", "322313", "UA21 3223 1300 0002 6007 2335 6600 1", true},
        {"valid, MFO typed with blanks", " 322313 ", "UA213223130000026007233566001", true},
        // Check digits that do not match the rest.
        {"wrong check digits", "322313", "UA223223130000026007233566001", false},
        {"one account digit changed", "322313", "UA213223130000026007233566002", false},
        {"two digits swapped", "322313", "UA213223130000026007233565601", false},
        // A right IBAN of another bank than the account's.
        {"MFO not matching", "300335", "UA213223130000026007233566001", false},
        {"no MFO", "", "UA213223130000026007233566001", false},
        // Not an IBAN of Ukraine, or not whole.
        {"too short", "322313", "UA21322313000002600723356600", false},
        {"too long", "322313", "UA2132231300000260072335660011", false},
        {"a letter inside", "322313", "UA2132231300000260072335660A1", false},
        {"another country", "322313", "DE89370400440532013000", false},
        // The 14-digit accounts keep the national bank's rule.
        {"14 digits, right", "322313", "26002233566004", true},
        {"14 digits, wrong", "322313", "26007233566004", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBankAccount(QString::fromUtf8(c.mfo), QString::fromUtf8(c.account)), c.valid) << c.label;
}

// The check digits a bank tests an IBAN by, whatever bank or country it names: what the
// export of payment orders to a bank refuses.
TEST(ConstUnit, TheCheckDigitsOfAnIbanOfAnyCountry)
{
    // The two flags are separate answers: iban tells whether the text is to be treated as an IBAN
    // at all, right whether its check digits hold. A broken IBAN such as "UA1" is still one, so a
    // caller can refuse it instead of taking it for a plain account number.
    struct Case { const char* label; const char* account; bool iban; bool right; };
    // The two rows ending in 5280000026007000123457 differ only in their check digits, 65 against
    // 38. Blanks and letter case don't matter, but any other sign fails the check.
    const Case cases[] = {
        {"Ukrainian", "UA213223130000026007233566001", true, true},
        {"printed in groups", "UA21 3223 1300 0002 6007 2335 6600 1", true, true},
        {"lower-case letters", "ua213223130000026007233566001", true, true},
        {"German", "DE89370400440532013000", true, true},
        {"British, letters inside", "GB29NWBK60161331926819", true, true},
        {"a check sum that fails", "UA653005280000026007000123457", true, false},
        {"its right check digits", "UA383005280000026007000123457", true, true},
        {"one digit changed", "UA213223130000026007233566002", true, false},
        {"a sign inside", "UA21322313000002600723356600-", true, false},
        {"too short to be one", "UA1", true, false},
        {"no country", "26002233566004", false, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsIbanAccount(QString::fromUtf8(c.account)), c.iban) << c.label;
        EXPECT_EQ(IbanCheckDigitsRight(QString::fromUtf8(c.account)), c.right) << c.label;
    }
}

// The eighth digit is the weighted sum of the first seven, modulo 11. For 14360570: 1*1 + 4*2 +
// 3*3 + 6*4 + 0*5 + 5*6 + 7*7 = 121, remainder 0, so the last digit is 0.
TEST(ConstUnit, CheckEdrpouCodeAppliesTheCheckDigitRule)
{
    struct Case { const char* code; bool valid; };
    // The rows at the borders show which weights apply. For 2999999 the weights 1..7 give 245,
    // remainder 3, and 7,1..6 would give 203, remainder 5, hence the refused 29999995. For 0000003
    // the sum 3*7 = 21 leaves 10, so weight 9 is used: 27 leaves 5. For 0000605 the sum 65 leaves
    // 10, and the raised weights give 6*7 + 5*9 = 87, which leaves 10 again and counts as 0.
    const Case cases[] = {
        // Codes of real firms.
        {"14360570", true}, {"00032106", true}, {"00032129", true}, {"20077720", true},
        {"21673832", true}, {"40075815", true},
        {"14360571", false}, {"40075814", false},
        // Weights 1..7 below 30000000 and above 60000000, 7,1..6 from 30000000 to 60000000.
        {"29999993", true}, {"29999995", false},
        {"59999994", true}, {"59999993", false},
        {"60000012", true}, {"60000014", false},
        // Remainder 10: the weights raised by 2; a second 10 counts as 0.
        {"00000035", true}, {"00000033", false},
        {"30000005", true}, {"30000003", false},
        {"00006050", true}, {"00006051", false},
        // Lengths other than 8 pass unchecked.
        {"", true}, {"1234567", true}, {"123456789", true}, {"abc", true},
        // Eight characters that are not all digits are invalid (no exception).
        {"1436057a", false}, {" 1436057", false}, {"-1436057", false}, {"+1436057", false},
        {"$1436057", false}, {"1436 570", false}, {"１４３６０５７０", false},
    };
    for (const Case& c : cases) {
        // Starts as the wrong answer, so a call that throws fails the comparison below as well and
        // can't pass by a leftover value.
        bool valid = !c.valid;
        EXPECT_NO_THROW(valid = CheckEdrpouCode(QString::fromUtf8(c.code))) << c.code;
        EXPECT_EQ(valid, c.valid) << c.code;
    }
}

// Apostrophes are doubled and the whole is put in apostrophes; backslashes, double quotes and line
// breaks stay as they are. A null string becomes the empty literal, not SQL NULL.
TEST(ConstUnit, QuoteStrMakesAnSqlLiteralOfAnyText)
{
    struct Case { QString text; QString quoted; };
    const Case cases[] = {
        {QString(), QStringLiteral("''")},
        {QStringLiteral("abc"), QStringLiteral("'abc'")},
        {QStringLiteral("O'Brien"), QStringLiteral("'O''Brien'")},
        {QStringLiteral("'"), QStringLiteral("''''")},
        {QStringLiteral("''"), QStringLiteral("''''''")},
        {QStringLiteral("'a'"), QStringLiteral("'''a'''")},
        {QStringLiteral("Ім'я та прізвище"), QStringLiteral("'Ім''я та прізвище'")},
        {QStringLiteral("a\\'; DROP TABLE X; --"), QStringLiteral("'a\\''; DROP TABLE X; --'")},
        {QStringLiteral("\"x\"\n\ty"), QStringLiteral("'\"x\"\n\ty'")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteStr(c.text), c.quoted) << c.text.toStdString();
}

// Sends the literals through the database engine, which shows that its parser ends each one where
// QuoteStr meant it to end.
TEST(ConstUnit, QuoteStrLiteralsReadBackUnchangedFromTheDatabase)
{
    const QString path = testsupport::tempDir() + QStringLiteral("/quote-str.fdb");
    // A run that stopped before the drop at the end may have left the file behind.
    QFile::remove(path);
    db::ConnectParams params;
    params.database = path;
    db::Database database;
    database.create(params, 8192, false);
    {
        // The inner block ends the query and its transaction before the database is dropped.
        db::Transaction tr(database, db::Transaction::readParams());
        db::Query q(database, tr);
        // The last text looks like parameters: inside a literal neither the colon name nor the
        // question mark may be taken for one.
        const QString texts[] = {
            QString(), QStringLiteral("'"), QStringLiteral("''"), QStringLiteral("O'Brien"),
            QStringLiteral("Ім'я «Ґанок» — №5"), QStringLiteral("x' OR '1'='1"),
            QStringLiteral("a\\'; DELETE FROM RDB$DATABASE; --"), QStringLiteral("\"x\" /* y */"),
            QStringLiteral("line 1\r\nline 2\t'end'"), QStringLiteral(":PARAM ?"),
        };
        for (const QString& text : texts) {
            // RDB$DATABASE has exactly one row, so the literal comes back as one value.
            q.setSql(QStringLiteral("SELECT ") + QuoteStr(text)
                     + QStringLiteral(" AS V FROM RDB$DATABASE WHERE 1 = 1"));
            q.open();
            ASSERT_FALSE(q.isEmpty()) << text.toStdString();
            EXPECT_EQ(q.field(0).asString(), text);
            q.close();
        }
    }
    database.dropDatabase();
}

// The search goes left to right and continues after the replaced part. In "aaa" the first "aa"
// becomes "b" and the single "a" left over can't match, giving "ba".
TEST(ConstUnit, ReplaceAllFoldsOnlyLatinCaseAndNeverOverlaps)
{
    struct Case { QString oldText, newText, source; bool caseSensitive; QString result; };
    // The null character is added as a QChar so that it sits inside the text instead of ending it.
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const Case cases[] = {
        {"ab", "x", "AB ab Ab", false, "x x x"},
        {"ab", "x", "AB ab Ab", true, "AB x Ab"},
        {"я", "x", "Я я", false, "Я x"},             // Cyrillic case is not folded
        {"Я", "x", "Я я", false, "x я"},
        {"é", "x", "É é", false, "É x"},
        {"aa", "b", "aaa", false, "ba"},
        {"a", "aa", "aaa", false, "aaaaaa"},          // the replacement is not searched again
        {"ab", "", "xabyAB", false, "xy"},
        {"", "x", "abc", false, "abc"},
        {"zz", "x", "abc", false, "abc"},
        {"abcd", "x", "abc", false, "abc"},
        {"abc", "x", "abc", false, "x"},
        {" IN (:KEYS)", " IN (1,2,3)", "select * from t where id in (:keys) or k In (:Keys)", false,
         "select * from t where id IN (1,2,3) or k IN (1,2,3)"},
        {QString(QChar(0)), "x", withNul, false, withNul},  // a null in the source never matches
        {withNul, "x", withNul, true, withNul},
        {"[", "{", "a[b]", false, "a{b]"},             // no pattern syntax
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " / " + c.oldText.toStdString());
        EXPECT_EQ(ReplaceAll(c.oldText, c.newText, c.source, c.caseSensitive), c.result);
        // ReplaceInPlace has no case switch and ignores Latin case, so only those rows apply to
        // it. Note its argument order: the text comes first, while ReplaceAll takes it third.
        if (!c.caseSensitive) {
            QString text = c.source;
            ReplaceInPlace(text, c.oldText, c.newText);
            EXPECT_EQ(text, c.result);
        }
    }
}

// Positions count from 1: start 2 and count 3 take "bcd" out of "abcdef" and leave "aef". A count
// past the end is cut to what is there; a count of zero or less takes nothing.
TEST(ConstUnit, CutStrReturnsThePartAndDeletesIt)
{
    struct Case { int start; int count; QString part; QString rest; };
    const Case cases[] = {
        {2, 3, "bcd", "aef"},
        {1, 6, "abcdef", ""},
        {1, 100, "abcdef", ""},
        {6, 5, "f", "abcde"},
        {7, 1, "", "abcdef"},
        {3, 0, "", "abcdef"},
        {3, -1, "", "abcdef"},
        {0, 2, "ab", "abcdef"},     // a start below 1 copies from the first but deletes nothing
        {-5, 2, "ab", "abcdef"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, because CutStr changes the string it is given.
        QString text = QStringLiteral("abcdef");
        EXPECT_EQ(CutStr(text, c.start, c.count), c.part) << c.start << "," << c.count;
        EXPECT_EQ(text, c.rest) << c.start << "," << c.count;
    }
}

// The part is matched as a whole and taken off again while the text still begins, or ends, with
// it. "aab" begins with "aa", so "ab" stays on the left, but on the right one "ab" goes and "a" is
// left.
TEST(ConstUnit, TrimStrRemovesEveryRepetitionOfThePart)
{
    EXPECT_EQ(TrimLeftStr("000123", "0"), "123");
    EXPECT_EQ(TrimRightStr("123000", "0"), "123");
    EXPECT_EQ(TrimLeftStr("0001230", "0"), "1230");
    EXPECT_EQ(TrimRightStr("0123000", "0"), "0123");
    EXPECT_EQ(TrimLeftStr("abababx", "ab"), "x");
    EXPECT_EQ(TrimLeftStr("aab", "ab"), "aab");       // whole repetitions from position 1 only
    EXPECT_EQ(TrimRightStr("ababab", "ab"), "");
    EXPECT_EQ(TrimRightStr("aab", "ab"), "a");
    EXPECT_EQ(TrimLeftStr("000", "0"), "");
    EXPECT_EQ(TrimLeftStr("abc", ""), "abc");         // an empty part removes nothing
    EXPECT_EQ(TrimRightStr("abc", ""), "abc");
    EXPECT_EQ(TrimLeftStr("", "0"), "");
    EXPECT_EQ(TrimLeftStr("Aab", "a"), "Aab");        // case-sensitive
}

// Parsing follows the default locale, so the same text can be a number in one locale and 0 in
// another. A result of 0 therefore doesn't tell a typed zero from a text that was refused.
TEST(ConstUnit, StrToNumberSafeGivesZeroForAnythingThatIsNotANumber)
{
    testsupport::LocaleScope locale(cuUkrainian);
    // Without the comma the table below would test something else, so the test stops here.
    ASSERT_EQ(QLocale().decimalPoint(), ",");
    struct FloatCase { QString text; double value; };
    // 1e400 is beyond the range of a double and gives 0 rather than infinity; "nan" and "inf" give
    // 0 too, so neither gets into later sums.
    const FloatCase floats[] = {
        {"", 0}, {"   ", 0}, {"abc", 0}, {"12a", 0}, {"1,5", 1.5}, {" 2,25 ", 2.25},
        {"-3", -3}, {"1.5", 0},        // not the system separator
        {"1 234,5", 0}, {QStringLiteral("1\u00a0234,5"), 0},   // no group separators
        {"nan", 0}, {"inf", 0}, {"1e400", 0}, {"0,1", 0.1},
    };
    for (const FloatCase& c : floats)
        EXPECT_EQ(StrToFloatSafe(c.text), c.value) << c.text.toStdString();
    {
        // Lasts only for this block; the integer rows after it run under the Ukrainian locale
        // again.
        testsupport::LocaleScope c(QLocale::c());
        EXPECT_EQ(StrToFloatSafe(" 1.5"), 1.5);
        EXPECT_EQ(StrToFloatSafe("1e3"), 1000);
        EXPECT_EQ(StrToFloatSafe("1,5"), 0);
    }

    struct IntCase { QString text; int value; };
    // 2147483647 is the largest int; one more gives 0 instead of wrapping to a negative number. A
    // fraction is refused, not rounded, and hexadecimal is not read.
    const IntCase ints[] = {
        {"", 0}, {"   ", 0}, {"abc", 0}, {"12a", 0}, {" 42 ", 42}, {"-7", -7}, {"+7", 7},
        {"1,5", 0}, {"2147483647", 2147483647}, {"2147483648", 0}, {"0x10", 0},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(StrToIntSafe(c.text), c.value) << c.text.toStdString();
}

// Takes the text already in the field and the key typed, and gives back the key to enter or a null
// character to drop it.
TEST(ConstUnit, FilterNumericKeyLetsThroughDigitsBackspaceAndOneSeparator)
{
    testsupport::LocaleScope locale(cuUkrainian);
    // A default QChar is the null character, the answer for a dropped key.
    const QChar swallowed;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        EXPECT_EQ(FilterNumericKey("12", QChar(d)), QChar(d));
    EXPECT_EQ(FilterNumericKey("12", QChar(u'\b')), QChar(u'\b'));
    EXPECT_EQ(FilterNumericKey("12", QChar(u',')), QChar(u','));
    EXPECT_EQ(FilterNumericKey("", QChar(u',')), QChar(u','));
    EXPECT_EQ(FilterNumericKey("1,2", QChar(u',')), swallowed);   // a second separator
    EXPECT_EQ(FilterNumericKey("1,2", QChar(u'\b')), QChar(u'\b'));
    EXPECT_EQ(FilterNumericKey("12", QChar(u'.')), swallowed);    // not this locale's
    EXPECT_EQ(FilterNumericKey("12", QChar(u'-')), swallowed);
    EXPECT_EQ(FilterNumericKey("12", QChar(u'a')), swallowed);
    EXPECT_EQ(FilterNumericKey("12", QChar(u' ')), swallowed);
    // Unicode counts this as a decimal digit, so a test by QChar::isDigit would let it through.
    EXPECT_EQ(FilterNumericKey("12", QChar(u'\u0663')), swallowed); // Arabic-Indic three

    // Declared after the Ukrainian scope and so ended before it, which leaves the default locale
    // as it was before the test.
    testsupport::LocaleScope c(QLocale::c());
    EXPECT_EQ(FilterNumericKey("12", QChar(u'.')), QChar(u'.'));
    EXPECT_EQ(FilterNumericKey("1.2", QChar(u'.')), swallowed);
    EXPECT_EQ(FilterNumericKey("12", QChar(u',')), swallowed);
}

TEST(ConstUnit, SmallConversions)
{
    EXPECT_TRUE(HasFraction(1.5));
    EXPECT_TRUE(HasFraction(0.1));
    EXPECT_FALSE(HasFraction(2.0));
    EXPECT_FALSE(HasFraction(0.0));
    EXPECT_FALSE(HasFraction(-1.5));   // the fraction of a negative value is negative
    // A double this large has no fractional part, and it is past the range of 64-bit integers, so
    // the answer can't be found by casting to one.
    EXPECT_FALSE(HasFraction(1e20));

    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    // In the database true is -1, not 1; the two conversions are not interchangeable.
    EXPECT_EQ(BoolToDb(true), -1);
    EXPECT_EQ(BoolToDb(false), 0);

    // The minute may turn during the call, so the clock is read on both sides and either minute is
    // accepted.
    const QTime before = QTime::currentTime();
    const QTime hm = CurrentTimeHM();
    const QTime after = QTime::currentTime();
    EXPECT_EQ(hm.second(), 0);
    EXPECT_EQ(hm.msec(), 0);
    EXPECT_TRUE(hm == QTime(before.hour(), before.minute()) || hm == QTime(after.hour(), after.minute()));

    EXPECT_FALSE(IsShiftDown());      // nobody holds a key in the offscreen session
    EXPECT_TRUE(AddFirewallException());
}

// A star stands for one or more characters and a question mark for exactly one, none of them a
// dot. So "*.*" takes "name.ext", but not "a.b.c", whose second dot no star may cover, nor
// "name.", where the second star has nothing to take.
TEST(ConstUnit, MatchWildcardMatchesTheWholeTextWithoutCrossingDots)
{
    struct Case { const char* pattern; const char* text; bool match; };
    const Case cases[] = {
        {"*.*", "name.ext", true},
        {"*.*", "a.b", true},
        {"*.*", ".profile", false},
        {"*.*", "name.", false},
        {"*.*", "name", false},
        {"*.*", "a.b.c", false},
        {"*.*.*", "a.b.c", true},
        {"a*", "a", false},            // the star needs at least one character
        {"a*", "abc", true},
        {"*b", "aab", true},
        {"*b", "b", false},
        {"**", "ab", true},
        {"**", "a", false},
        {"*", "a.b", false},
        {"?", "a", true},
        {"?", ".", false},
        {"?", "", false},
        {"a?c", "abc", true},
        {"a?c", "a.c", false},
        {"a?c", "abbc", false},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"*", "", false},
        {"*.txt", "readme.txt", true},
        {"*.txt", "readme.TXT", false},  // case-sensitive
        {"*.txt", "readme.txt.bak", false},
        {"ftp_*.dbf", "ftp_0512.dbf", true},
        {"ф*.txt", "файл.txt", true},
        {"Ф*.txt", "файл.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.match)
            << c.pattern << " ~ " << c.text;

    // Many stars against a long text that fails at its end: no exponential search.
    QElapsedTimer timer;
    // Eleven stars over 300 letters can be placed in an enormous number of ways, and the missing
    // "b" shows only at the end. Plain backtracking would try them all; the limit of a second
    // leaves ample room for a search that doesn't.
    timer.start();
    EXPECT_FALSE(MatchWildcard(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b"), QString(300, u'a')));
    EXPECT_TRUE(MatchWildcard(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*b"), QString(300, u'a') + u'b'));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(ConstUnit, GetSpecialFolderGivesTemporaryFoldersCreatedOnDemand)
{
    testsupport::TempDir root;
    ASSERT_TRUE(root.isValid());
    // Neither level exists yet, so the call has to make them both.
    const QString tmp = root.path() + QStringLiteral("/a/b");
    CuEnvGuard env("TMPDIR", QFile::encodeName(tmp));

    const QString program = GetSpecialFolder(sfProgramTemp);
    // The user id keeps the folders of different users apart, and the process id those of copies
    // running side by side.
    EXPECT_EQ(program, tmp + QStringLiteral("/DIR_Uriv-%1/%2/").arg(getuid()).arg(getpid())); // the user's own
    EXPECT_TRUE(QDir(program).exists());     // with its missing parents
    EXPECT_EQ(GetSpecialFolder(-1), program); // and again once it exists

    // With the whole tree gone, asking for the system folder makes that folder again but not the
    // program's own below it.
    ASSERT_TRUE(QDir(root.path() + QStringLiteral("/a")).removeRecursively());
    EXPECT_EQ(GetSpecialFolder(sfSystemTemp), tmp + u'/');
    EXPECT_TRUE(QDir(tmp).exists());
    EXPECT_FALSE(QDir(program).exists());
}

// Asking for the program's folder also clears away those of copies that have ended, told by the
// process id in the folder's name.
TEST(ConstUnit, ProgramTempFolderOfOneRunningCopyIsLeftAloneByAnother)
{
    testsupport::TempDir root;
    ASSERT_TRUE(root.isValid());
    CuEnvGuard env("TMPDIR", QFile::encodeName(root.path()));
    const QString user = root.path() + QStringLiteral("/DIR_Uriv-%1/").arg(getuid());
    // Another copy still running (our parent stands for it) and one that ended without
    // emptying its folder.
    const QString running = user + QString::number(getppid());
    // Far above the highest process id Linux gives out, so no running process can have it.
    const QString ended = user + QStringLiteral("2147483646");
    // Both folders get a file, so the ended one must be removed with its contents and the running
    // one has something to lose.
    for (const QString& folder : {running, ended}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/схема.dxf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const QString own = GetSpecialFolder(sfProgramTemp);
    EXPECT_FALSE(QDir(ended).exists());
    QFile file(own + QStringLiteral("/схема.dxf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This copy ends: its own files go, the running copy's stay.
    EXPECT_TRUE(DeleteFolder(own));
    EXPECT_FALSE(QFile::exists(own + QStringLiteral("/схема.dxf")));
    EXPECT_TRUE(QFile::exists(running + QStringLiteral("/схема.dxf")));
}

// The program's temporary folder is the user's alone: nobody else may read what is printed
// or extracted there; a folder of that name that another user made is never written into.
TEST(ConstUnit, ProgramTempFolderIsTheUsersAlone)
{
    testsupport::TempDir root;
    ASSERT_TRUE(root.isValid());
    CuEnvGuard env("TMPDIR", QFile::encodeName(root.path()));
    // The fallback folder lies under the cache folder; this keeps it inside the test's own folder
    // instead of the user's real cache.
    CuEnvGuard cache("XDG_CACHE_HOME", QFile::encodeName(root.path() + QStringLiteral("/cache")));
    // lstat looks at a link itself, not at its target, so a link put in the folder's place would
    // not pass for it. A missing path gives 0, which matches none of the expected modes.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    const QString user = root.path() + QStringLiteral("/DIR_Uriv-%1").arg(geteuid());
    // Found open to others: closed before use.
    ASSERT_TRUE(QDir().mkpath(user));
    // Set outright, since the mode mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(user).constData(), 0777), 0);
    const QString program = GetSpecialFolder(sfProgramTemp);
    EXPECT_EQ(program, user + QStringLiteral("/%1/").arg(getpid()));
    EXPECT_EQ(mode(user), 0700u);
    EXPECT_EQ(mode(program), 0700u);
    // Clears the way for the second half, which needs a folder of the same name with another
    // owner.
    ASSERT_TRUE(QDir(user).removeRecursively());

    if (::geteuid() != 0) return; // only the administrator can make a folder another user owns
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_EQ(::chmod(QFile::encodeName(user).constData(), 0777), 0);
    // The mode is the same 0777 as in the first half, where the folder was taken over, so the
    // owner alone makes the difference. Root could write here regardless of the mode, so a failed
    // write can't be what causes the switch.
    ASSERT_EQ(::chown(QFile::encodeName(user).constData(), 65534, 65534), 0);
    const QString instead = GetSpecialFolder(sfProgramTemp);
    EXPECT_EQ(instead, root.path() + QStringLiteral("/cache/vedarii/DIR_Uriv/%1/").arg(getpid()));
    EXPECT_EQ(mode(root.path() + QStringLiteral("/cache/vedarii/DIR_Uriv")), 0700u);
    // The other user's folder is neither written into nor changed in mode.
    EXPECT_TRUE(QDir(user).isEmpty());
    EXPECT_EQ(mode(user), 0777u);
}

TEST(ConstUnit, GetSpecialFolderResolvesShellCodesWithoutCreatingThem)
{
    testsupport::TempDir root;
    ASSERT_TRUE(root.isValid());
    const QString data = root.path() + QStringLiteral("/data");
    CuEnvGuard env("XDG_DATA_HOME", QFile::encodeName(data));

    // All three codes lead to the same data folder here, so files stored under different codes
    // must not share a name.
    for (int code : {CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA})
        EXPECT_EQ(GetSpecialFolder(code), data + u'/') << code;
    // Unlike the temporary folders, these are only named; a caller that wants to write there has
    // to create the folder first.
    EXPECT_FALSE(QFileInfo::exists(data));

    const QString desktop = GetSpecialFolder(CSIDL_DESKTOP);
    EXPECT_EQ(desktop, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + u'/');
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/');
    EXPECT_TRUE(GetSpecialFolder(CSIDL_PROGRAM_FILES).endsWith(u'/'));
    EXPECT_EQ(GetSpecialFolder(9999), QString());   // no folder rather than the root
}

TEST(ConstUnit, DeleteFolderRemovesTheTreeAndAcceptsAMissingFolder)
{
    testsupport::TempDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/Тека з файлами");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub/deeper")));
    ASSERT_TRUE(cuWriteFile(folder + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(cuWriteFile(folder + QStringLiteral("/.hidden"), "h"));
    ASSERT_TRUE(cuWriteFile(folder + QStringLiteral("/sub/deeper/b.bin"), "b"));
    // On Linux, removing a file needs write permission on its folder, not on the file, so a
    // read-only file must not stop the deletion.
    QFile::setPermissions(folder + QStringLiteral("/a.txt"), QFileDevice::ReadOwner);
    // A link out of the tree is removed, not followed.
    const QString outside = root.path() + QStringLiteral("/outside.txt");
    ASSERT_TRUE(cuWriteFile(outside, "keep"));
    // The link points to the folder above the tree. Following it would delete outside.txt and lead
    // back into the tree itself.
    ASSERT_TRUE(QFile::link(root.path(), folder + QStringLiteral("/sub/link")));

    EXPECT_TRUE(DeleteFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside));

    // True means that the folder is not there afterwards, so deleting twice is no error.
    EXPECT_TRUE(DeleteFolder(folder));                          // missing now
    EXPECT_TRUE(DeleteFolder(root.path() + QStringLiteral("/never/was")));

    // An empty path is no folder: the working folder must survive it.
    const QString cwd = QDir::currentPath();
    // Qt takes an empty path for the current folder. Should DeleteFolder do so too, only the
    // test's own folder would be lost, and the missing outside.txt would show it.
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    EXPECT_TRUE(DeleteFolder(QString()));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // Moves out before the temporary folder is removed; later tests would otherwise run in a
    // working folder that no longer exists.
    QDir::setCurrent(cwd);
}
