// The settings stores: the scrambler, the in-memory INI text, the INI text kept in
// a dataset field, and the INI_TBL store of the session on a real database.
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/IniText.h"
#include "core/settings/Scrambler.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Codec1251.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

using testsupport::SessionTest;

namespace {

// --- scrambler ------------------------------------------------------------------

const core::ScrambleKey storesKeySets[] = {
    core::UserPasswordKey,
    core::ServerCredentialsKey,
    {0u, 0u, 0u},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    {0x12345678u, 0x9E3779B9u, 0x7F4A7C15u},
};

// A round trip alone would pass for a scrambler that does nothing, so the fixed vectors of the
// next test are needed beside it. Here the point is that no byte value and no key set, zero and
// all-ones included, loses data.
TEST(Scrambler, EveryByteRoundTripsUnderEveryKeySet)
{
    // The array holds 0x00 to 0xFF in order, so the NUL byte comes first; code that treated the
    // input as a C string would stop at once and return an empty result.
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    for (const auto& k : storesKeySets) {
        const QString hex = core::ScrambleBytesToHex(all, k.startValue, k.multiplier, k.addend);
        // Two digits per byte: 256 bytes make 512 digits. The check is an ASSERT because the
        // comparisons below mean nothing once the length is wrong.
        ASSERT_EQ(hex.size(), 512);
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(core::UnscrambleHexToBytes(hex, k.startValue, k.multiplier, k.addend), all);
        // Either case of the digits reads the same.
        EXPECT_EQ(core::UnscrambleHexToBytes(hex.toLower(), k.startValue, k.multiplier, k.addend), all);
    }
}

TEST(Scrambler, MatchesTheKeyedStreamWithFeedbackFromScrambledBytes)
{
    // Worked by hand: K=0x12345678 gives 0x41 xor 0x56 = 0x17 first, and so on.
    const QByteArray plain("ABC\0\xFF", 5);
    // The explicit length 5 keeps the bytes after the NUL. The first byte is xored with bits 8 to
    // 15 of the key. The key then becomes (K + scrambled byte) * multiplier + addend in 32 bits:
    // (0x12345678 + 0x17) * 0x9E3779B9 + 0x7F4A7C15 has 0xA0 in those bits, and 0x42 xor 0xA0 =
    // 0xE2, the second pair. Feeding back the plain byte instead would change the digits from the
    // second pair on.
    EXPECT_EQ(core::ScrambleBytesToHex(plain, 0x12345678u, 0x9E3779B9u, 0x7F4A7C15u), QStringLiteral("17E2A8DE41"));
    // Text crosses as WIN1251 bytes.
    EXPECT_EQ(core::ScrambleToHex(QStringLiteral("Пароль"), 0x12345678u, 0x9E3779B9u, 0x7F4A7C15u),
              QStringLiteral("999066847B64"));
}

TEST(Scrambler, UkrainianTextRoundTripsAndKeySetsDiffer)
{
    // The empty string, a single letter and longer phrases with guillemets, quotes and digits, all
    // of which have a WIN1251 byte.
    const QString texts[] = {QString(), QStringLiteral("ї"), QStringLiteral("Ґаздиня їжака: «Є» 2024"),
                             QStringLiteral("пароль з пробілами та 'лапками'")};
    for (const QString& t : texts) {
        for (const auto& k : storesKeySets) EXPECT_EQ(core::UnscrambleHex(core::ScrambleToHex(t, k), k), t);
        // WIN1251 uses one byte per character, so the hex text is twice as long as the source: "ї"
        // gives 2 digits. UTF-8 would need 4 for the same letter.
        EXPECT_EQ(core::ScrambleToHex(t, core::UserPasswordKey).size(), 2 * t.size());
    }
    const QString t = QStringLiteral("Ґаздиня");
    // Text scrambled under one key set must not be mistaken for text of the other, so the two
    // built-in sets have to give different digits for the same word.
    EXPECT_NE(core::ScrambleToHex(t, core::UserPasswordKey), core::ScrambleToHex(t, core::ServerCredentialsKey));
    EXPECT_EQ(core::ScrambleToHex(QString(), core::UserPasswordKey), QString());
}

// Scrambling is strict while matching is tolerant: ScrambleToHex raises an error for text WIN1251
// cannot hold, but MatchesScrambled answers false for it without raising.
TEST(Scrambler, TextOutsideTheCodePageIsRefusedNeverScrambledAsAStandIn)
{
    const auto& key = core::UserPasswordKey;
    // Three ways to fall outside the code page: a surrogate pair after valid letters, a text with
    // no valid letter at all, and one foreign letter in the middle of a Latin word.
    for (const QString& text : {QStringLiteral("пароль😀"), QStringLiteral("日本"), QStringLiteral("Straße")}) {
        SCOPED_TRACE(text.toStdString());
        try {
            core::ScrambleToHex(text, key);
            // Reached when no error was raised. ADD_FAILURE records the failure and lets the loop
            // go on, so the remaining texts are still tried.
            ADD_FAILURE() << "scrambled";
        } catch (const db::DbError& e) {
            // The message has to name the first character that does not fit, so a user can find it
            // in the text typed.
            EXPECT_EQ(e.text(), db::unrepresentableText(QStringLiteral("Текст для шифрування"), db::firstUnrepresentable(text)));
        }
        // A stand-in "?" per UTF-16 unit would have matched this stored text.
        QString standIn = text;
        for (QChar& c : standIn)
            if (!db::isCp1251Representable(QStringView(&c, 1))) c = u'?';
        EXPECT_FALSE(core::MatchesScrambled(text, core::ScrambleToHex(standIn, key), key));
    }
    // Low and high quotes, the long dash, the numero sign and the euro sign are not ASCII but do
    // have WIN1251 bytes, so the refusal must not reach them.
    const QString typographic = QStringLiteral("„Пароль“ — №1 € ґ");
    EXPECT_EQ(core::UnscrambleHex(core::ScrambleToHex(typographic, key), key), typographic);
    EXPECT_TRUE(core::MatchesScrambled(typographic, core::ScrambleToHex(typographic, key), key));
    EXPECT_FALSE(core::MatchesScrambled(typographic, core::ScrambleToHex(QStringLiteral("інший"), key), key));
    // Empty text scrambles to empty text, so an empty entry matches an empty stored value.
    EXPECT_TRUE(core::MatchesScrambled(QString(), QString(), key));
}

// Digits are read in pairs and a leftover one is dropped before it is checked. "Київ" gives 8
// digits; with "F" added there are 9, and the first 8 still decode to the same word.
TEST(Scrambler, OddLastDigitIsIgnored)
{
    const QString hex = core::ScrambleToHex(QStringLiteral("Київ"), core::UserPasswordKey);
    EXPECT_EQ(core::UnscrambleHex(hex + u'F', core::UserPasswordKey), QStringLiteral("Київ"));
    // A single "Z" is an odd last character, so it is ignored and gives empty text, while "ZZ" in
    // the next test is a full pair and raises an error.
    EXPECT_EQ(core::UnscrambleHex(QStringLiteral("Z"), core::UserPasswordKey), QString());
}

TEST(Scrambler, TextThatIsNotHexRaisesAClearError)
{
    // The lengths are even, so the rule about the odd last digit cannot hide a bad character. "1 "
    // and "-1" are forms a lenient number parser would take for a value, and "0A0x" starts with a
    // good pair, so checking the first pair alone is not enough.
    const QString bad[] = {QStringLiteral("ZZ"), QStringLiteral("0G"), QStringLiteral("1 "), QStringLiteral("АБ"),
                           QStringLiteral("-1"), QStringLiteral("0A0x")};
    for (const QString& b : bad) {
        try {
            core::UnscrambleHex(b, core::ServerCredentialsKey);
            ADD_FAILURE() << "accepted " << b.toStdString();
        } catch (const VedError& e) {
            // Only the start of the message is compared, which leaves room for details after it.
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Зашифрований текст пошкоджено"))) << e.text().toStdString();
        }
    }
}

// The login and password constants are kept as scrambled hex. A change to the scrambler or to
// ServerCredentialsKey without new constants would break the default login, and this test shows
// it.
TEST(Scrambler, BuiltInServerCredentialsAreTheStockAccount)
{
    const QString login = core::UnscrambleHex(QString::fromLatin1(core::DefaultServerLoginHex), core::ServerCredentialsKey);
    const QString password =
        core::UnscrambleHex(QString::fromLatin1(core::DefaultServerPasswordHex), core::ServerCredentialsKey);
    EXPECT_EQ(login, QStringLiteral("SYSDBA"));
    EXPECT_EQ(password, QStringLiteral("masterkey"));
}

// --- in-memory INI text -----------------------------------------------------------

TEST(MemIniFile, TextRoundTripsWithUkrainianNamesAndIgnoresCase)
{
    // The source is filled through the typed writers and the copy is built from its text alone, so
    // what the copy returns has passed through formatting and parsing.
    MemIniFile ini;
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("D:\\Бази\\ved.fdb"));
    ini.WriteInteger(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: порт"), 3055);
    ini.WriteBool(QStringLiteral("Останні значення>USER_LOG"), QStringLiteral("Check1"), true);
    // Section and key differ from the first write only in case, so this replaces the path and does
    // not add a second entry.
    ini.WriteString(QStringLiteral("база ДАНИХ"), QStringLiteral("сервер interbase: ШЛЯХ"), QStringLiteral("E:\\ved.fdb"));

    MemIniFile copy;
    copy.SetText(ini.Text());
    // Sections come back in the order they were first written, not sorted.
    EXPECT_EQ(copy.ReadSections(), (QStringList{QStringLiteral("База даних"), QStringLiteral("Останні значення>USER_LOG")}));
    // A rewrite keeps the section's first spelling and takes the key's new one.
    EXPECT_EQ(copy.ReadSection(QStringLiteral("База даних")),
              (QStringList{QStringLiteral("сервер interbase: ШЛЯХ"), QStringLiteral("Сервер Interbase: порт")}));
    // The lookup uses a third spelling of the section and the key's original one, and still finds
    // the rewritten value.
    EXPECT_EQ(copy.ReadString(QStringLiteral("БАЗА ДАНИХ"), QStringLiteral("Сервер Interbase: шлях"), {}),
              QStringLiteral("E:\\ved.fdb"));
    EXPECT_EQ(copy.ReadInteger(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: порт"), 0), 3055);
    EXPECT_TRUE(copy.ReadBool(QStringLiteral("Останні значення>USER_LOG"), QStringLiteral("Check1"), false));
    // A true flag is kept as the text "1" here, unlike the INI_TBL stores below, whose true value
    // is -1.
    EXPECT_EQ(copy.ReadString(QStringLiteral("Останні значення>USER_LOG"), QStringLiteral("Check1"), {}),
              QStringLiteral("1"));
    // Writing the parsed text again gives the same characters, so loading and saving without a
    // change does not alter the stored text.
    EXPECT_EQ(copy.Text(), ini.Text());
}

// A line is dropped if it is blank, starts with a semicolon or stands before the first section. A
// line without "=" inside a section is kept.
TEST(MemIniFile, ParsingDropsCommentsBlanksAndStrayLines)
{
    MemIniFile ini;
    // Both line endings occur in one text. Spaces around the header, inside its brackets and
    // around names and values are trimmed, so "  [ A ]  " is section A and "  k1 =  v 1  " gives
    // k1 the value "v 1" with its inner space intact.
    ini.SetText(QStringLiteral("stray=1\r\n; comment\r\n\r\n  [ A ]  \r\n  k1 =  v 1  \r\nbare line\r\n[B]\nk=x=y\n"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k1"), {}), QStringLiteral("v 1"));
    // "bare line" has no "=", yet it stays in its section, so saving the text again does not lose
    // it.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("A")), (QStringList{QStringLiteral("k1=v 1"), QStringLiteral("bare line")}));
    // The line is split at its first "=", so further ones belong to the value.
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("k"), {}), QStringLiteral("x=y"));
    // A line before the first header must not slide into the section that follows it.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("stray")));
    // The output form is normalised: trimmed names and values, no comment, and an empty line after
    // each section.
    EXPECT_EQ(ini.GetStrings(), (QStringList{QStringLiteral("[A]"), QStringLiteral("k1=v 1"), QStringLiteral("bare line"),
                                             QString(), QStringLiteral("[B]"), QStringLiteral("k=x=y"), QString()}));
}

TEST(MemIniFile, TypedReadsFallBackToTheDefault)
{
    struct Case {
        const char16_t* stored;
        int integer;   // ReadInteger with default 7
        // The flag follows the integer: a readable number is true unless it is 0, and an
        // unreadable one gives the default.
        bool boolean;  // ReadBool with default true
    };
    // Hex is read with "0x" or "$" in front. "$FFFFFFFF" fills all 32 bits and comes back as -1,
    // while the decimal 99999999999 does not fit an int and gives the default 7. "1.5" is not cut
    // to 1 but counts as unreadable.
    const Case cases[] = {
        {u"12", 12, true},       {u"-3", -3, true},   {u"0", 0, false},        {u"0x1F", 31, true},
        {u"$FF", 255, true},     {u"abc", 7, true},   {u"", 7, true},          {u"99999999999", 7, true},
        {u"1.5", 7, true},       {u"-1", -1, true},   {u"$FFFFFFFF", -1, true},
    };
    for (const auto& c : cases) {
        // A fresh ini per case, so no value is left over from the case before.
        MemIniFile ini;
        ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString::fromUtf16(c.stored));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 7), c.integer) << QString::fromUtf16(c.stored).toStdString();
        EXPECT_EQ(ini.ReadBool(QStringLiteral("S"), QStringLiteral("K"), true), c.boolean) << QString::fromUtf16(c.stored).toStdString();
    }
    MemIniFile ini;
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("none"), 7), 7);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("none"), false));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("F1"), QStringLiteral("1,5"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("F2"), QStringLiteral("1.5"));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("F3"), QStringLiteral("півтора"));
    // Comma and point both serve as the decimal separator on reading, so a text written under
    // either convention gives 1.5.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("F1"), 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("F2"), 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("F3"), 9.25), 9.25);
    // The fraction .125 is an eighth and has an exact binary form, so a difference after the round
    // trip would come from the text and not from rounding of the literal.
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("F4"), -1234567.125);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("F4"), 0), -1234567.125);
}

TEST(MemIniFile, DatesAreWrittenInTheShortFormAndReadBack)
{
    MemIniFile ini;
    // The same day with and without a time: the written form depends on whether the time is
    // midnight.
    const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime afternoon(QDate(2024, 3, 5), QTime(14, 30, 15));
    ini.WriteDate(QStringLiteral("S"), QStringLiteral("D"), QDate(2024, 12, 31));
    ini.WriteDateTime(QStringLiteral("S"), QStringLiteral("M"), midnight);
    ini.WriteDateTime(QStringLiteral("S"), QStringLiteral("T"), afternoon);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("D"), {}), QStringLiteral("31.12.2024"));
    // At midnight only the date is written. Reading such a text as a date and time supplies 00:00
    // again, so the value still comes back equal.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("M"), {}), QStringLiteral("05.03.2024"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("T"), {}), QStringLiteral("05.03.2024 14:30:15"));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("S"), QStringLiteral("D"), {}), QDate(2024, 12, 31));
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("S"), QStringLiteral("M"), {}), midnight);
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("S"), QStringLiteral("T"), {}), afternoon);
    // The text has the right shape but names a day that does not exist; it must give the default
    // and not roll over into March.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("X"), QStringLiteral("31.02.2024"));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("S"), QStringLiteral("X"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

TEST(MemIniFile, KeysAndSectionsAreReplacedAndRemoved)
{
    MemIniFile ini;
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1"));
    // "K" replaces "k" where it stood, so the section keeps two keys with "K" still ahead of "m".
    ini.WriteString(QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("A"), QStringLiteral("m"), QStringLiteral("3"));
    ini.WriteString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("4"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("A")), (QStringList{QStringLiteral("K=2"), QStringLiteral("m=3")}));
    // Deletion ignores case as lookups do, for the section as well as for the key.
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("K"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("m")));
    ini.EraseSection(QStringLiteral("b"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("B")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("нема")), QStringLiteral("нема"));
    ini.Clear();
    EXPECT_TRUE(ini.Text().isEmpty());
}

// Names and values no plain "name=value" line can hold: they must read back equal,
// and their neighbours must stay where they were.
QList<QString> storesHostileTexts()
{
    // The NUL is joined in as a QChar, so the string keeps its full length with text on both sides
    // of it.
    const QChar nul(u'\0');
    return {QString(),
            QStringLiteral("x=y"),
            QStringLiteral("="),
            QStringLiteral("рядок 1\nрядок 2"),
            QStringLiteral("рядок 1\r\nрядок 2\r"),
            QStringLiteral("\n[Інший]\nk=v"),
            QStringLiteral("[Розділ]"),
            QStringLiteral("[початок"),
            QStringLiteral("кінець]"),
            QStringLiteral(";не коментар"),
            QStringLiteral("  пробіли з обох боків  "),
            QStringLiteral("\t"),
            QStringLiteral(" "),
            QStringLiteral("нерозривний\u00A0"),
            QStringLiteral("\"у лапках\""),
            QStringLiteral("\"\\u0041\""),
            QStringLiteral("\"\\\\сервер\""),
            QStringLiteral("D:\\new\\table\\ved.fdb"),
            QStringLiteral("\\"),
            QStringLiteral("\\u0041"),
            QStringLiteral("розрив\u2028абзацу\u2029"),
            QStringLiteral("нуль") + nul + QStringLiteral("посередині"),
            QStringLiteral("керівні \x01\x1F\x7F"),
            QStringLiteral("ТОВ «Ромашка» ґїєі 😀"),
            QString(QChar(0xD800)) + QStringLiteral("самотній старший"),
            QStringLiteral("самотній молодший") + QChar(0xDC00)};
}

// Makes a test text printable for a failure trace. Control characters and surrogate halves become
// their hex code in angle brackets, so a line feed shows as <a>; other characters are copied.
std::string storesShow(const QString& s)
{
    QString out;
    for (const QChar c : s) out += c.unicode() < 0x20 || c.isSurrogate() ? QStringLiteral("<%1>").arg(c.unicode(), 0, 16) : QString(c);
    return out.toStdString();
}

// Each text is used three times, as a value, as a key and as a section name, because each place
// has its own characters that could break a line.
TEST(MemIniFile, EveryNameAndValueReadsBackEqual)
{
    const QString section = QStringLiteral("Останні значення>USER_LOG");
    const QList<QString> texts = storesHostileTexts();
    for (const QString& text : texts) {
        SCOPED_TRACE(storesShow(text));
        MemIniFile ini;
        // "Перед" and "Після" enclose the difficult entries. If a text spilled over its line, one
        // of these neighbours would be lost or changed.
        ini.WriteString(section, QStringLiteral("Перед"), QStringLiteral("1"));
        ini.WriteString(section, QStringLiteral("значення"), text);
        ini.WriteString(section, text, QStringLiteral("як назва"));
        ini.WriteString(text, QStringLiteral("розділ"), QStringLiteral("як розділ"));
        ini.WriteString(section, QStringLiteral("Після"), QStringLiteral("2"));

        MemIniFile back;
        back.SetText(ini.Text());
        // The default is a visible marker, so a missing entry cannot pass for the empty string,
        // which is one of the texts.
        EXPECT_EQ(back.ReadString(section, QStringLiteral("значення"), QStringLiteral("<нема>")), text);
        EXPECT_EQ(back.ReadString(section, text, QStringLiteral("<нема>")), QStringLiteral("як назва"));
        EXPECT_EQ(back.ReadString(text, QStringLiteral("розділ"), QStringLiteral("<нема>")), QStringLiteral("як розділ"));
        EXPECT_EQ(back.ReadString(section, QStringLiteral("Перед"), {}), QStringLiteral("1"));
        EXPECT_EQ(back.ReadString(section, QStringLiteral("Після"), {}), QStringLiteral("2"));
        const QStringList names = back.ReadSection(section);
        // Four keys: the two neighbours, "значення" and the text itself. More would mean that a
        // line break inside a text had produced extra lines.
        EXPECT_EQ(names.size(), 4);
        EXPECT_TRUE(names.contains(text));
        EXPECT_EQ(back.ReadSections(), (QStringList{section, text}));
        // Written again the text is the same: reading loses nothing the next write needs.
        EXPECT_EQ(back.Text(), ini.Text());
        // In memory, before any text is made, the value is the one written.
        EXPECT_EQ(ini.ReadString(section, QStringLiteral("значення"), {}), text);
    }
}

TEST(MemIniFile, TextsWrittenWithoutEscapesReadAsBefore)
{
    // Backslashes, quotes and odd lines of texts written before values were escaped keep
    // their old meaning.
    MemIniFile ini;
    ini.SetText(QStringLiteral("[База даних]\r\n"
                               "Сервер Interbase: шлях=D:\\Бази\\new\\ved.fdb\r\n"
                               "Мережа=\\\\buh-pc\\share\\u0041\r\n"
                               "Лапки=\"C:\\temp\\x.exe\"\r\n"
                               "Зворотні=\"\\\\server\"\r\n"
                               "Неповний=\"\\u004\"\r\n"
                               "Без лапок=\\u0041\r\n"
                               "Одна лапка=\"\r\n"
                               "Рівності=a=b=c\r\n"
                               "  З пробілами  =  значення  \r\n"
                               "Відсотки=100%25 %1\r\n"));
    const QString s = QStringLiteral("База даних");
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        {u"Сервер Interbase: шлях", u"D:\\Бази\\new\\ved.fdb"},
        {u"Мережа", u"\\\\buh-pc\\share\\u0041"},
        {u"Лапки", u"\"C:\\temp\\x.exe\""},
        {u"Зворотні", u"\"\\\\server\""},
        {u"Неповний", u"\"\\u004\""},
        {u"Без лапок", u"\\u0041"},
        {u"Одна лапка", u"\""},
        {u"Рівності", u"a=b=c"},
        {u"З пробілами", u"значення"},
        {u"Відсотки", u"100%25 %1"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(ini.ReadString(s, QString::fromUtf16(name), QStringLiteral("<нема>")), QString::fromUtf16(value))
            << QString::fromUtf16(name).toStdString();
    // Rewritten, every old line stays as it was.
    MemIniFile again;
    // The second ini reads what the first one wrote, so a value that looks escaped but is not must
    // be written in a way that does not change its meaning.
    again.SetText(ini.Text());
    for (const auto& [name, value] : expected)
        EXPECT_EQ(again.ReadString(s, QString::fromUtf16(name), {}), QString::fromUtf16(value));
    EXPECT_EQ(again.Text(), ini.Text());
}

TEST(MemIniFile, OneMalformedLineKeepsTheRest)
{
    const QString s = QStringLiteral("A");
    // For these lines the test does not fix what they read as. It asks only that the entries
    // around them are intact and that no section appears or vanishes.
    const char16_t* const malformed[] = {
        u"\"зламане\\u12G4\"=1",   // an escape that is not one
        u"[незакритий",           // a section header cut short
        u"без рівності",
        u"=без назви",
        u"\"\"=порожні лапки",
        u"k\u0001=керівний символ",
    };
    for (const char16_t* bad : malformed) {
        SCOPED_TRACE(storesShow(QString::fromUtf16(bad)));
        MemIniFile ini;
        // The bad line stands between two good keys with a second section after them, so damage
        // that spread forwards or backwards would show.
        ini.SetText(QStringLiteral("[A]\nперший=1\n") + QString::fromUtf16(bad) + QStringLiteral("\nдругий=2\n[B]\nтретій=3\n"));
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("перший"), {}), QStringLiteral("1"));
        EXPECT_EQ(ini.ReadString(s, QStringLiteral("другий"), {}), QStringLiteral("2"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("третій"), {}), QStringLiteral("3"));
        // "[незакритий" must not open a section. If it did, "другий" would belong to it, and three
        // sections would be listed instead of two.
        EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    }
}

// --- INI text in a dataset field ----------------------------------------------------

data::FieldDef storesField(const QString& name, data::FieldKind kind, int size = 0)
{
    data::FieldDef f;
    f.name = name;
    f.kind = kind;
    f.size = size;
    return f;
}

// Builds an open, empty dataset of profiles with the fields Key, Name and Ini. The kind and size
// of the Ini field are parameters so that the binding test can try other kinds.
std::unique_ptr<data::MemDataSet> storesProfiles(data::FieldKind iniKind = data::FieldKind::Memo, int size = 0)
{
    auto ds = std::make_unique<data::MemDataSet>();
    ds->setFieldDefs({storesField(QStringLiteral("Key"), data::FieldKind::Integer),
                      storesField(QStringLiteral("Name"), data::FieldKind::String, 50),
                      storesField(QStringLiteral("Ini"), iniKind, size)});
    ds->createDataSet();
    return ds;
}

// Adds one posted row whose Ini field holds a complete ini text with the server path. The text is
// made by a plain MemIniFile, so the row does not depend on the class under test. Callers with
// several rows call first() afterwards to settle which one is current.
void storesAddProfile(data::MemDataSet& ds, int key, const QString& name, const QString& path)
{
    ds.append();
    ds.setValue(QStringLiteral("Key"), key);
    ds.setValue(QStringLiteral("Name"), name);
    MemIniFile ini;
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), path);
    ds.setValue(QStringLiteral("Ini"), ini.Text());
    ds.post();
}

QString storesPath(const MemIniFile& ini)
{
    // The marker default tells a missing path from an empty one.
    return ini.ReadString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("<нема>"));
}

// Reads the path straight from the row's field and parses it separately, so it shows what has
// really been stored, whatever the bound ini still holds in memory.
QString storesRowPath(const data::MemDataSet& ds, int row)
{
    const QVariant v = ds.value(row, ds.fieldIndex(QStringLiteral("Ini")));
    MemIniFile ini;
    // A blob field returns bytes, which are decoded as UTF-8; string and memo fields return text
    // that is used as it is.
    ini.SetText(v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString());
    return storesPath(ini);
}

TEST(DBMemIniFile, ClosedDatasetGivesAnEmptyIniThatIgnoresWrites)
{
    data::MemDataSet ds;
    // The fields are defined but createDataSet() is not called, so the dataset stays inactive and
    // there is nothing to bind to.
    ds.setFieldDefs({storesField(QStringLiteral("Ini"), data::FieldKind::Memo)});
    TDBMemIniFile ini(&ds, QStringLiteral("Ini"));
    EXPECT_FALSE(ini.IsBound());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.SetAutoUpdate(true);
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v"));
    // Neither the automatic update nor this explicit one may open the dataset or raise an error.
    // The value written is still readable from memory, as the last check shows.
    ini.UpdateFile();
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), QStringLiteral("v"));
}

TEST(DBMemIniFile, TextFieldsOfEveryKindAreAccepted)
{
    struct Case {
        data::FieldKind kind;
        int size;
        bool bound;
    };
    // A string, memo or blob field can carry the ini text. An integer field cannot, and is refused
    // by staying unbound and not by an exception.
    const Case cases[] = {{data::FieldKind::Memo, 0, true},
                          {data::FieldKind::String, 500, true},
                          {data::FieldKind::Blob, 0, true},
                          {data::FieldKind::Integer, 0, false}};
    for (const auto& c : cases) {
        auto ds = storesProfiles(c.kind, c.size);
        TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
        EXPECT_EQ(ini.IsBound(), c.bound) << int(c.kind);
        if (!c.bound) continue;
        ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("Ж.fdb"));
        ini.UpdateFile();
        // A dataset without rows gets a row on the first write back.
        ASSERT_EQ(ds->recordCount(), 1);
        // Browse state means that the update also posted the row it added, so no edit is left open
        // for the caller to finish.
        EXPECT_EQ(ds->state(), data::MemDataSet::State::Browse);
        EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("Ж.fdb"));
        TDBMemIniFile again(ds.get(), QStringLiteral("Ini"));
        EXPECT_EQ(storesPath(again), QStringLiteral("Ж.fdb"));
    }
    auto ds = storesProfiles();
    // A wrong field name is treated like an unsuitable kind: the ini can be used but is not bound.
    EXPECT_FALSE(TDBMemIniFile(ds.get(), QStringLiteral("NoSuchField")).IsBound());
}

TEST(DBMemIniFile, WithoutAutoUpdateWritesStayInMemoryUntilUpdateFile)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("Основна база"), QStringLiteral("A.fdb"));
    TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
    EXPECT_EQ(storesPath(ini), QStringLiteral("A.fdb"));
    ini.WriteInteger(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: порт"), 3050);
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("A2.fdb"));
    // The field still holds the old text although two values have changed in memory.
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("A.fdb"));
    ini.UpdateFile();
    // One UpdateFile sends all pending changes together, because the field holds the whole ini
    // text and not single values.
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("A2.fdb"));
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Browse);
}

TEST(DBMemIniFile, AutoUpdateSendsEveryTypedWriteIntoTheField)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("Основна база"), QStringLiteral("A.fdb"));
    TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
    ini.SetAutoUpdate(true);
    // No UpdateFile follows, so the flag can reach the field only through the automatic update. A
    // typed write has to trigger it just as WriteString does.
    ini.WriteBool(QStringLiteral("Останні значення>USER_LOG"), QStringLiteral("SpeedButton1"), true);
    MemIniFile stored;
    stored.SetText(ds->asString(QStringLiteral("Ini")));
    EXPECT_TRUE(stored.ReadBool(QStringLiteral("Останні значення>USER_LOG"), QStringLiteral("SpeedButton1"), false));
    // The whole text is replaced on each update, so the path that was already in the row must be
    // written back with the new flag.
    EXPECT_EQ(storesPath(stored), QStringLiteral("A.fdb"));
}

TEST(DBMemIniFile, ScrollingStoresChangesInTheirRowAndShowsTheNextRow)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    storesAddProfile(*ds, 2, QStringLiteral("B"), QStringLiteral("B.fdb"));
    storesAddProfile(*ds, 3, QStringLiteral("C"), QStringLiteral("C.fdb"));
    // Adding rows leaves them in the change log. Merging it first makes them count as unmodified,
    // without which hasChanges() and rowStatus() below would report the setup and not the ini.
    ds->mergeChangeLog();
    ds->first();
    TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
    int scrolls = 0;
    // Connected after the ini has been created, in the position of another listener such as a form
    // that follows the current row.
    QObject::connect(ds.get(), &data::MemDataSet::afterScroll, [&] { ++scrolls; });

    // Moving without a change writes nothing.
    ds->next();
    ds->first();
    EXPECT_FALSE(ds->hasChanges());

    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("A-змінено.fdb"));
    // The dataset leaves row A with an unsaved change. The change has to be stored in row A even
    // though the current row is then C, and the ini has to show C afterwards.
    ds->last();
    EXPECT_EQ(storesPath(ini), QStringLiteral("C.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("A-змінено.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 1), QStringLiteral("B.fdb"));
    // The rows that were passed over or arrived at must not be written, not even with an equal
    // text, or they would be saved as changed.
    EXPECT_EQ(ds->rowStatus(1), data::MemDataSet::RowStatus::Unmodified);
    EXPECT_EQ(ds->rowStatus(2), data::MemDataSet::RowStatus::Unmodified);
    // Row numbers start at 0, so 2 is row C: storing the change in row A has not moved the user
    // away from the chosen row.
    EXPECT_EQ(ds->recNo(), 2);
    // The other listeners saw the moves they asked for, not the way back to row A.
    EXPECT_EQ(scrolls, 3);

    ds->first();
    EXPECT_EQ(storesPath(ini), QStringLiteral("A-змінено.fdb"));
}

TEST(DBMemIniFile, ChangesDieWithTheirRowAndSurviveOtherRowsArriving)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    storesAddProfile(*ds, 2, QStringLiteral("B"), QStringLiteral("B.fdb"));
    ds->first();
    TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));

    // A deleted row takes its unsaved changes along; the row that moved up into its
    // place keeps its own text.
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("видалено.fdb"));
    // Here the row number stays 0 but the row behind it is another one. If the ini went by
    // position alone, it would write the deleted row's text over B.
    ds->remove();
    ASSERT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(storesPath(ini), QStringLiteral("B.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("B.fdb"));

    // A row added elsewhere leaves the changes of the current row with that row.
    storesAddProfile(*ds, 3, QStringLiteral("C"), QStringLiteral("C.fdb"));
    ds->first();
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("B2.fdb"));
    ini.UpdateFile();
    // An UpdateFile has just stored B2, so this write must mark the text as changed again;
    // otherwise the scroll below would leave B2 in the row.
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("B3.fdb"));
    ds->last();
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("B3.fdb"));
    EXPECT_EQ(storesPath(ini), QStringLiteral("C.fdb"));
}

TEST(DBMemIniFile, ANewRowStartsEmptyAndACancelledOneGivesTheOldRowBack)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    storesAddProfile(*ds, 2, QStringLiteral("B"), QStringLiteral("B.fdb"));
    ds->first();
    TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
    // Automatic update is on, so showing an empty text for the new row must not by itself store
    // anything: only a write does that.
    ini.SetAutoUpdate(true);
    ds->insert();
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    // The inserted row is gone without a change of the old one, and the ini must load row A's text
    // again and not stay empty.
    ds->cancel();
    EXPECT_EQ(storesPath(ini), QStringLiteral("A.fdb"));

    // Written while the new row is being inserted, the text goes into that row.
    ds->append();
    ds->setValue(QStringLiteral("Key"), 3);
    // The automatic update happens in the middle of an insert. It puts the text into the row being
    // inserted and posts it, so the Key set before is kept and the dataset is back in Browse with
    // three rows.
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("C.fdb"));
    ASSERT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(ds->asInteger(QStringLiteral("Key")), 3);
    EXPECT_EQ(storesRowPath(*ds, 2), QStringLiteral("C.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("A.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 1), QStringLiteral("B.fdb"));
}

TEST(DBMemIniFile, HostileSettingsSurviveTheProfileFile)
{
    // The profile list is kept as a data packet: every setting must come back from it.
    const QString section = QStringLiteral("Швидкий пошук");
    const QList<QString> texts = storesHostileTexts();
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    {
        // The ini lives only in this block. Its writes have gone into the field one by one, so
        // nothing is pending when it is destroyed and the packet is made.
        TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
        ini.SetAutoUpdate(true);
        for (int i = 0; i < texts.size(); ++i) {
            ini.WriteString(section, QStringLiteral("значення %1").arg(i), texts[i]);
            // The text is the key and its index the value. The texts must differ in more than
            // case, because an equal name would overwrite the earlier index and fail the check
            // below.
            ini.WriteString(section, texts[i], QString::number(i));
        }
    }
    data::MemDataSet loaded;
    // The data passes through XML here, which adds its own limits to those of the ini lines:
    // control characters and lone surrogate halves cannot stand in it as they are.
    loaded.loadFromXml(ds->toXml());
    TDBMemIniFile back(&loaded, QStringLiteral("Ini"));
    EXPECT_EQ(storesPath(back), QStringLiteral("A.fdb"));
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(storesShow(texts[i]));
        EXPECT_EQ(back.ReadString(section, QStringLiteral("значення %1").arg(i), QStringLiteral("<нема>")), texts[i]);
        EXPECT_EQ(back.ReadString(section, texts[i], QStringLiteral("<нема>")), QString::number(i));
    }
}

TEST(DBMemIniFile, OneDamagedByteInTheStoredTextSpoilsOnlyItsOwnValue)
{
    MemIniFile ini;
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("D:\\Бази\\ved.fdb"));
    ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Псевдонім"), QStringLiteral("Зламаний"));
    ini.WriteString(QStringLiteral("Останні значення"), QStringLiteral("Фірма"), QStringLiteral("ТОВ «Ґрунт»"));
    QByteArray bytes = ini.Text().toUtf8();
    const qsizetype at = bytes.indexOf(QStringLiteral("Зламаний").toUtf8());
    // Guards the index: if the word were not found, the assignment below would write to the wrong
    // byte.
    ASSERT_GE(at, 0);
    bytes[at + 1] = '\xFF';   // the second byte of "З": no longer UTF-8
    // The Ini field is written as hex digits, so the XML stays well formed and the damaged byte
    // reaches the decoding of the ini text.
    const QByteArray packet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                              "<FIELD attrname=\"Key\" fieldtype=\"i4\"/><FIELD attrname=\"Ini\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
                              "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW Key=\"1\" Ini=\""
                              + bytes.toHex().toUpper() + "\"/></ROWDATA></DATAPACKET>";
    data::MemDataSet ds;
    ds.loadFromXml(packet);
    TDBMemIniFile back(&ds, QStringLiteral("Ini"));
    EXPECT_EQ(storesPath(back), QStringLiteral("D:\\Бази\\ved.fdb"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Останні значення"), QStringLiteral("Фірма"), {}), QStringLiteral("ТОВ «Ґрунт»"));
    // How many replacement characters stand for the broken first letter is left open; the seven
    // letters after it must be intact.
    EXPECT_TRUE(back.ReadString(QStringLiteral("База даних"), QStringLiteral("Псевдонім"), {}).endsWith(QStringLiteral("ламаний")));
}

TEST(DBMemIniFile, ReloadedDatasetAndDestroyedIni)
{
    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    storesAddProfile(*ds, 2, QStringLiteral("B"), QStringLiteral("B.fdb"));
    // A snapshot of both rows before any change, used to reload the dataset under a living ini.
    const QByteArray packet = ds->toXml();
    ds->first();
    {
        TDBMemIniFile ini(ds.get(), QStringLiteral("Ini"));
        ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("X.fdb"));
        // The reload replaces the rows, so the pending "X.fdb" belongs to a row that no longer
        // exists and must not be stored in the new row 0.
        ds->loadFromXml(packet);
        ds->first();
        EXPECT_EQ(storesPath(ini), QStringLiteral("A.fdb"));
        // Left pending on purpose: the ini is destroyed straight after this, with automatic update
        // off.
        ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), QStringLiteral("Y.fdb"));
    }
    // Unsaved changes of a destroyed ini are gone, and it no longer follows.
    ds->next();
    ds->first();
    EXPECT_EQ(storesRowPath(*ds, 0), QStringLiteral("A.fdb"));
    EXPECT_EQ(storesRowPath(*ds, 1), QStringLiteral("B.fdb"));
}

// --- INI_TBL store ------------------------------------------------------------------

class IniTableTest : public SessionTest {
protected:
    // The base SetUp comes first because it provides td1, on which the stores are created. Each
    // test then starts with a period store and a server store.
    void SetUp() override
    {
        SessionTest::SetUp();
        td1->CreateSettingsStores();
        period = td1->PeriodIni();
        server = td1->ServerIni();
        ASSERT_TRUE(period && server);
    }
    // Counts INI_TBL rows with SQL of its own, so the tests see what the table holds and not what
    // a store has loaded. The condition is pasted into the statement, so quotes in it are up to
    // the caller.
    int count(const QString& where)
    {
        return td1
            ->SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM INI_TBL WHERE ") + where, {}, {}, QStringLiteral("N"),
                          QMetaType::Int)
            .toInt();
    }
    // Returns one column of the first matching row, so the condition should single out one row. A
    // missing row gives the text "<no row>" and not a null value, so an isNull() check cannot pass
    // merely because the row is absent.
    QVariant column(const QString& column, const QString& where)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM INI_TBL WHERE ") + where);
        q->open();
        return q->isEmpty() ? QVariant(QStringLiteral("<no row>")) : q->field(0).asVariant();
    }
    // Writes rows the stores would not produce themselves, such as a text without its wrapping or
    // a row with two filled columns.
    void exec(const QString& sql)
    {
        auto q = td1->NewWriteQuery();
        q->setSql(sql);
        td1->ExecWrite(*q);
    }
    // Both pointers are borrowed from td1. After FreeSettingsStores they must not be used; the
    // getters of td1 return null from then on.
    TIniIBQuery* period = nullptr;
    TIniIBQuery* server = nullptr;
};

TEST_F(IniTableTest, TheSessionOwnsTwoStoresOverIniTbl)
{
    EXPECT_EQ(server->ReadMethod(), TIniIBQuery::rmServer);
    EXPECT_EQ(server->TableName, QStringLiteral("INI_TBL"));
    // The server store keeps its rows under period 0, which is how they stay apart from those of a
    // real period in the same table.
    EXPECT_EQ(server->PeriodIdValue, 0);
    EXPECT_TRUE(server->UserValue.isEmpty());
    EXPECT_EQ(period->BoolTrue, -1);
    EXPECT_EQ(period->BoolFalse, 0);
    td1->FreeSettingsStores();
    EXPECT_EQ(td1->PeriodIni(), nullptr);
    EXPECT_EQ(td1->ServerIni(), nullptr);

    auto ds = storesProfiles();
    storesAddProfile(*ds, 1, QStringLiteral("A"), QStringLiteral("A.fdb"));
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(ds.get(), QStringLiteral("Ini")));
    ASSERT_NE(td1->ProfileIni(), nullptr);
    // The ini was handed over with its default settings, so it is SetProfileIni that turns
    // automatic update on.
    EXPECT_TRUE(td1->ProfileIni()->AutoUpdate());
    td1->FreeProfileIni();
    EXPECT_EQ(td1->ProfileIni(), nullptr);
}

TEST_F(IniTableTest, TextsAreStoredWrappedAndEachRowHoldsOneValue)
{
    period->PeriodIdValue = 3;
    period->WriteString(QStringLiteral("Рахунок"), QStringLiteral("Рахунок: префікс"), QStringLiteral("Рах_"));
    const QString row = QStringLiteral("INI_PERIOD_ID=3 AND INI_NAME='Рахунок: префікс'");
    // One underscore is added on each side, so "Рах_" is stored as "_Рах__". Reading removes
    // exactly one from each end, and the underscore that belongs to the value stays.
    EXPECT_EQ(column(QStringLiteral("INI_VAL_STRING"), row).toString(), QStringLiteral("_Рах__"));
    EXPECT_EQ(period->ReadString(QStringLiteral("Рахунок"), QStringLiteral("Рахунок: префікс"), {}), QStringLiteral("Рах_"));

    // Rewriting with another type leaves only the new column filled.
    period->WriteInteger(QStringLiteral("Рахунок"), QStringLiteral("Рахунок: префікс"), 42);
    EXPECT_EQ(count(row), 1);
    EXPECT_TRUE(column(QStringLiteral("INI_VAL_STRING"), row).isNull());
    EXPECT_EQ(column(QStringLiteral("INI_VAL_INTEGER"), row).toInt(), 42);
    for (const char* c : {"INI_VAL_NUMERIC", "INI_VAL_DDATE", "INI_VAL_BLOB"})
        EXPECT_TRUE(column(QString::fromLatin1(c), row).isNull()) << c;

    // A stored text too short to carry its wrapping reads as empty.
    exec(QStringLiteral("INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_STRING) "
                        "VALUES (3, 'S', 'Один', 'x')"));
    // "x" is one character and the wrapping alone takes two. Since the row exists, the result is
    // empty text and not the default; the default is for a missing row, as the next check shows.
    EXPECT_EQ(period->ReadString(QStringLiteral("S"), QStringLiteral("Один"), QStringLiteral("def")), QString());
    EXPECT_EQ(period->ReadString(QStringLiteral("S"), QStringLiteral("Нема"), QStringLiteral("def")), QStringLiteral("def"));
}

TEST_F(IniTableTest, TypedValuesRoundTripOnAFreshAttachment)
{
    server->UserValue = QStringLiteral("Оператор");
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 15));
    server->WriteBool(QStringLiteral("Користувач: інтерфейс"), QStringLiteral("12>Інтерфейс: показувати toolbar"), true);
    server->WriteBool(QStringLiteral("Користувач: інтерфейс"), QStringLiteral("12>Інтерфейс: мінімізація в трей"), false);
    // A large negative number shows that the sign and the full integer range survive the column.
    server->WriteInteger(QStringLiteral("Користувач: інтерфейс"), QStringLiteral("12>Інтерфейс: тип таблиць"), -16777211);
    server->WriteDateTime(QStringLiteral("Користувач: інтерфейс"), QStringLiteral("12>Інтерфейс: початкова дата відображення"), when);
    server->WriteFloat(QStringLiteral("Користувач: інтерфейс"), QStringLiteral("12>Ставка"), 20.5);
    // The blob goes through the general WriteValue, which takes an open device and the column to
    // fill. The bytes include NUL and 0xFF, so a conversion to text on the way would be noticed.
    QBuffer blob;
    blob.setData(QByteArray("\x00\x01\xFF", 3));
    blob.open(QIODevice::ReadOnly);
    server->WriteValue(QStringLiteral("S"), QStringLiteral("Blob"), &blob, server->BlobFieldName, QVariant());
    // Each write commits on its own, so no transaction is left open after the last one.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());

    // A second session with its own connection sees only committed rows and has no memory of the
    // first, so the values below can come only from the database.
    TD1 other;
    db::ConnectParams p;
    p.database = dbPath;
    other.OpenConnection(p);
    other.CreateSettingsStores();
    TIniIBQuery& s = *other.ServerIni();
    const QString sec = QStringLiteral("Користувач: інтерфейс");
    // The defaults are the opposite of the stored flags, so a lookup that missed its row would
    // fail here.
    EXPECT_TRUE(s.ReadBool(sec, QStringLiteral("12>Інтерфейс: показувати toolbar"), false));
    EXPECT_FALSE(s.ReadBool(sec, QStringLiteral("12>Інтерфейс: мінімізація в трей"), true));
    EXPECT_EQ(s.ReadInteger(sec, QStringLiteral("12>Інтерфейс: тип таблиць"), 1), -16777211);
    EXPECT_EQ(s.ReadDateTime(sec, QStringLiteral("12>Інтерфейс: початкова дата відображення"), {}), when);
    // The number before ">" is part of the name: settings written under "12>" are not found under
    // "13>", and the default comes back.
    EXPECT_EQ(s.ReadInteger(sec, QStringLiteral("13>Інтерфейс: тип таблиць"), 1), 1);
    EXPECT_TRUE(s.ReadBool(sec, QStringLiteral("13>Інтерфейс: показувати toolbar"), true));
    EXPECT_DOUBLE_EQ(column(QStringLiteral("INI_VAL_NUMERIC"), QStringLiteral("INI_NAME='12>Ставка'")).toDouble(), 20.5);
    EXPECT_EQ(column(QStringLiteral("INI_VAL_BLOB"), QStringLiteral("INI_NAME='Blob'")).toByteArray(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(column(QStringLiteral("INI_USERNAME"), QStringLiteral("INI_NAME='Blob'")).toString(), QStringLiteral("Оператор"));
}

TEST_F(IniTableTest, BooleansCompareWithTheStoredTrueValue)
{
    period->PeriodIdValue = 4;
    period->WriteBool(QStringLiteral("S"), QStringLiteral("Прапор"), true);
    // The period store writes its BoolTrue, -1, into the integer column.
    EXPECT_EQ(column(QStringLiteral("INI_VAL_INTEGER"), QStringLiteral("INI_NAME='Прапор'")).toInt(), -1);
    exec(QStringLiteral("INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER) "
                        "VALUES (4, 'S', 'Одиниця', 1)"));
    // Only the stored true value counts as true, so 1 reads as false even with the default true.
    // The in-memory ini differs: there any number but 0 is true.
    EXPECT_FALSE(period->ReadBool(QStringLiteral("S"), QStringLiteral("Одиниця"), true));
    EXPECT_TRUE(period->ReadBool(QStringLiteral("S"), QStringLiteral("Прапор"), false));
}

TEST_F(IniTableTest, AUserSettingWritesOnlyItsOwnRow)
{
    const QString sec = QStringLiteral("Настройки");
    const QString name = QStringLiteral("Настройки: код мови");
    period->PeriodIdValue = 5;
    // The two stores use the same section and name, so only the period number separates their
    // rows. An update without the period in its condition would change both.
    period->WriteInteger(sec, name, 10);
    server->WriteInteger(sec, name, 20);   // inserted for period 0
    server->WriteInteger(sec, name, 30);   // updated: only period 0's row
    EXPECT_EQ(column(QStringLiteral("INI_VAL_INTEGER"), QStringLiteral("INI_PERIOD_ID=5")).toInt(), 10);
    EXPECT_EQ(column(QStringLiteral("INI_VAL_INTEGER"), QStringLiteral("INI_PERIOD_ID=0")).toInt(), 30);
    period->WriteInteger(sec, name, 11);
    EXPECT_EQ(column(QStringLiteral("INI_VAL_INTEGER"), QStringLiteral("INI_PERIOD_ID=0")).toInt(), 30);
    EXPECT_EQ(period->ReadInteger(sec, name, 0), 11);
    EXPECT_EQ(server->ReadInteger(sec, name, 0), 30);
    // Five writes have left two rows, one per period: the later ones updated and did not insert.
    EXPECT_EQ(count(QStringLiteral("1=1")), 2);
}

TEST_F(IniTableTest, LoadedRowsAreReadUntilReloadedAndWritesNeverDuplicate)
{
    period->PeriodIdValue = 7;
    period->WriteString(QStringLiteral("S"), QStringLiteral("Старе"), QStringLiteral("1"));
    // Loads the rows once, and reads are then answered from that copy. Writes still go to the
    // table and do not refresh the copy.
    period->SetReadMethod(TIniIBQuery::rmClientCash);
    EXPECT_EQ(period->ReadString(QStringLiteral("S"), QStringLiteral("Старе"), {}), QStringLiteral("1"));

    period->WriteString(QStringLiteral("S"), QStringLiteral("Нове"), QStringLiteral("a"));
    // The loaded rows do not contain "Нове", so the store must look in the table itself to learn
    // that the row exists. Going by the copy would insert it a second time.
    period->WriteString(QStringLiteral("S"), QStringLiteral("Нове"), QStringLiteral("b"));
    EXPECT_EQ(period->ReadString(QStringLiteral("S"), QStringLiteral("Нове"), QStringLiteral("не видно")),
              QStringLiteral("не видно"));
    EXPECT_EQ(count(QStringLiteral("INI_NAME='Нове'")), 1);
    // Section and ident match exactly in the loaded rows.
    EXPECT_EQ(period->ReadString(QStringLiteral("s"), QStringLiteral("Старе"), QStringLiteral("інший регістр")),
              QStringLiteral("інший регістр"));

    // Setting the same method again is not a no-op: it reloads the rows, and the value "b" becomes
    // visible.
    period->SetReadMethod(TIniIBQuery::rmClientCash);
    EXPECT_EQ(period->ReadString(QStringLiteral("S"), QStringLiteral("Нове"), {}), QStringLiteral("b"));
}

TEST_F(IniTableTest, ReadEventsSurroundEachLookup)
{
    QStringList log;
    period->PeriodIdValue = 1;
    // Only one handler is set, so the read must also cope with the other one being empty.
    period->AfterRead = [&](TIniIBQuery&) { log << QStringLiteral("after"); };
    period->ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 0);
    EXPECT_EQ(log, QStringList{QStringLiteral("after")});

    log.clear();
    period->AfterRead = nullptr;
    period->BeforeRead = [&](TIniIBQuery&) { log << QStringLiteral("before"); };
    period->ReadString(QStringLiteral("S"), QStringLiteral("K"), {});
    EXPECT_EQ(log, QStringList{QStringLiteral("before")});

    log.clear();
    period->BeforeRead = nullptr;
    // The handlers count rows in the table, which ties them to the write itself: none before it,
    // one after it, so AfterWrite runs when the row can already be read.
    period->BeforeWrite = [&](TIniIBQuery&) {
        log << QStringLiteral("before write:") + QString::number(count(QStringLiteral("INI_NAME='K'")));
    };
    period->AfterWrite = [&](TIniIBQuery&) {
        log << QStringLiteral("after write:") + QString::number(count(QStringLiteral("INI_NAME='K'")));
    };
    period->WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("before write:0"), QStringLiteral("after write:1")}));
}

TEST_F(IniTableTest, PeriodValuesListEveryFilledColumnByIdent)
{
    period->PeriodIdValue = 9;
    period->WriteFloat(QStringLiteral("S1"), QStringLiteral("Дріб"), 1.5);
    period->WriteDateTime(QStringLiteral("S2"), QStringLiteral("Дата"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // A row with two filled columns, which the stores do not write themselves. It must give two
    // entries, "Подвійне=3" and "Подвійне=x", the text without its wrapping.
    exec(QStringLiteral("INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER, INI_VAL_STRING) "
                        "VALUES (9, 'S3', 'Подвійне', 3, '_x_')"));
    // A row of period 8 that must not appear in the list for period 9.
    exec(QStringLiteral("INSERT INTO INI_TBL (INI_PERIOD_ID, INI_SECTION, INI_NAME, INI_VAL_INTEGER) "
                        "VALUES (8, 'S1', 'Чуже', 1)"));
    QStringList list{QStringLiteral("Було=так")};
    // The values are appended, so what the caller already had in the list stays at its start.
    period->ReadPeriodValues(9, list);
    EXPECT_EQ(list.first(), QStringLiteral("Було=так"));
    list.removeFirst();
    // Both lists are sorted because the order between different rows is not part of what is
    // checked here.
    list.sort();
    QStringList expected{QStringLiteral("Дріб=") + IniFloatText(1.5), QStringLiteral("Дата=05.03.2024"),
                         QStringLiteral("Подвійне=3"), QStringLiteral("Подвійне=x")};
    expected.sort();
    EXPECT_EQ(list, expected);

    QStringList ordered;
    period->ReadPeriodValues(9, ordered, u':');
    // Within one row the integer column is listed before the text column. The separator is a
    // parameter and replaces "=" in the entries.
    EXPECT_LT(ordered.indexOf(QStringLiteral("Подвійне:3")), ordered.indexOf(QStringLiteral("Подвійне:x")));
}

TEST_F(IniTableTest, AFailedWriteIsRolledBackReportedAndRaised)
{
    // 300 letters are more than the section column accepts, so the failure comes from the database
    // while the write is under way.
    const QString tooLong(300, u'Я');
    try {
        server->WriteString(tooLong, QStringLiteral("K"), QStringLiteral("v"));
        FAIL() << "the write was accepted";
    } catch (const db::DbError& e) {
        // The error is both shown once to the user and raised to the caller, with the same text
        // after a fixed introduction. The caller therefore need not show it again.
        ASSERT_EQ(messages->messages().size(), 1);
        const auto& m = messages->messages().first();
        EXPECT_EQ(m.text, QStringLiteral("Помилка запису до бази даних. \r\n") + e.text());
        EXPECT_EQ(m.kind, core::MsgKind::Error);
        EXPECT_EQ(m.buttons, core::mbOK);
    }
    // The failed write must not leave its transaction open, or the next write would run inside it.
    EXPECT_FALSE(td1->WriteTransaction().inTransaction());
    EXPECT_EQ(count(QStringLiteral("1=1")), 0);
    // The store goes on working.
    server->WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_EQ(server->ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("v"));
}

TEST_F(IniTableTest, TextTheDatabaseCannotHoldIsRefusedAndLeavesTheStoredValue)
{
    const QString section = QStringLiteral("Рахунок");
    const QString ident = QStringLiteral("Рахунок: примітка");
    server->WriteString(section, ident, QStringLiteral("„Стара“ — №1 €"));
    struct Case {
        QString section, ident, value;
        const char* column;
        const char* character;
    };
    // One bad character each in the value, the name and the section. The message must name the
    // column concerned, since the user may not see which part was refused.
    const Case cases[] = {
        {section, ident, QStringLiteral("нова 😀"), "INI_VAL_STRING", "😀"},
        {section, QStringLiteral("Рахунок: 日"), QStringLiteral("v"), "INI_NAME", "日"},
        {QStringLiteral("Розділ ✓"), ident, QStringLiteral("v"), "INI_SECTION", "✓"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        messages->clear();
        EXPECT_THROW(server->WriteString(c.section, c.ident, c.value), db::DbError);
        ASSERT_EQ(messages->texts().size(), 1);
        EXPECT_EQ(messages->texts().first(),
                  QStringLiteral("Помилка запису до бази даних. \r\n")
                      + db::unrepresentableText(QStringLiteral("Поле «%1»").arg(QLatin1String(c.column)),
                                                QString::fromUtf8(c.character)));
    }
    // Only the row from the start is there: no refused write has added one or cleared the old
    // value.
    EXPECT_EQ(count(QStringLiteral("1=1")), 1);
    EXPECT_EQ(server->ReadString(section, ident, {}), QStringLiteral("„Стара“ — №1 €"));
    // Such a name is in no row: its read gives the default, on the server and from loaded rows.
    messages->clear();
    // Both read methods must agree, although one sends the name to the database as a parameter and
    // the other compares it with loaded rows. No message may appear, since a missing setting is a
    // normal case for a read.
    for (TIniIBQuery::TReadMethod method : {TIniIBQuery::rmServer, TIniIBQuery::rmClientCash}) {
        server->SetReadMethod(method);
        EXPECT_EQ(server->ReadString(section, QStringLiteral("Рахунок: 日"), QStringLiteral("def")), QStringLiteral("def"));
        EXPECT_EQ(server->ReadInteger(QStringLiteral("Розділ 😀"), ident, 7), 7);
        EXPECT_EQ(server->ReadString(section, ident, {}), QStringLiteral("„Стара“ — №1 €"));
    }
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(IniTableTest, ReadsBeforeTheMethodIsChosenAskTheServer)
{
    // Built by hand without SetReadMethod, so the read below relies on the initial method. The
    // database and both transactions have to be set before the first use.
    TIniIBQuery store;
    store.SetIbDatabase(&td1->Database());
    store.SetIBReadTransaction(&td1->ReadTransaction());
    store.SetIBWriteTransaction(&td1->WriteTransaction());
    store.WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 5);
    EXPECT_EQ(store.ReadInteger(QStringLiteral("S"), QStringLiteral("K"), 0), 5);
    TIniIBQuery unbound;
    // Without a database the write raises ProgramError and not DbError: the fault lies in the
    // calling code and not in the data.
    EXPECT_THROW(unbound.WriteInteger(QStringLiteral("S"), QStringLiteral("K"), 5), ProgramError);
}

} // namespace
