/*
 * Finds and names letters typed in the wrong alphabet. One table of Latin and Cyrillic twins
 * drives the folding both in memory and in SQL, so a pair added there reaches both. The search for
 * a mixed word goes by Unicode ranges instead, and its result is what the message text is built
 * from. A second table gives the digit mentioned when a single character is described.
 */
#include "platform/text/LookAlike.h"

namespace platform {

namespace {

// Latin letters and the Cyrillic letters they look like.
struct LookAlikePair {
    char16_t latin;
    char16_t cyrillic;
};
// No Cyrillic letter on the right is also a Latin one on the left, so the replacements can be
// chained in any order and folding twice changes nothing. None is a quote, so the SQL literals
// need no escaping.
constexpr LookAlikePair kLookAlikePairs[] = {
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'i', u'і'}, {u'o', u'о'}, {u'p', u'р'}, {u'x', u'х'},
    {u'y', u'у'}, {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'I', u'І'},
    {u'K', u'К'}, {u'M', u'М'}, {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'},
};

// Letters that look like digits, of both alphabets.
struct DigitLikeLetter {
    char16_t letter;
    int digit;
};
constexpr DigitLikeLetter kDigitLookAlikes[] = {
    {u'О', 0}, {u'о', 0}, {u'O', 0}, {u'o', 0}, {u'І', 1}, {u'і', 1}, {u'I', 1}, {u'l', 1}, {u'i', 1},
    {u'Z', 2}, {u'z', 2}, {u'З', 3}, {u'з', 3}, {u'Ч', 4}, {u'S', 5}, {u's', 5}, {u'Б', 6}, {u'б', 6},
    {u'b', 6}, {u'G', 6}, {u'В', 8}, {u'B', 8}, {u'g', 9}, {u'q', 9},
};

// An apostrophe joins the letters around it into one word but counts for neither alphabet.
bool laWordLetter(QChar c) { return c.isLetter() || c == u'\'' || c == QChar(0x2019) || c == QChar(0x02BC); }

} // namespace

bool IsCyrillicLetter(QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF && c.isLetter(); }

bool IsLatinLetter(QChar c)
{
    // The range U+00C0 to U+017F also holds the signs × and ÷, which isLetter() keeps out.
    const char16_t u = c.unicode();
    return ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= 0x00C0 && u <= 0x017F)) && c.isLetter();
}

QString FoldLookAlikes(const QString& text)
{
    QString folded = text;
    for (QChar& c : folded)
        for (const LookAlikePair& p : kLookAlikePairs)
            if (c.unicode() == p.latin) {
                c = QChar(p.cyrillic);
                break;
            }
    return folded;
}

QString FoldLookAlikesSql(const QString& expr)
{
    QString sql = expr;
    // Each turn wraps the expression so far in one more REPLACE, with expr innermost.
    for (const LookAlikePair& p : kLookAlikePairs)
        sql = QStringLiteral("REPLACE(%1, '%2', '%3')").arg(sql, QChar(p.latin), QChar(p.cyrillic));
    return sql;
}

QString LookAlikeLetters(const QString& text, const QString& other)
{
    QString letters;
    // Folding keeps the length, so texts of unequal length cannot fold alike; they too get an
    // empty answer.
    if (text.size() != other.size()) return letters;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] != other[i] && !letters.contains(text[i])) letters += text[i];
    return letters;
}

MixedWord FirstMixedWord(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        if (!laWordLetter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        int cyrillic = 0, latin = 0;
        QChar firstCyrillic, firstLatin;
        for (; i < text.size() && laWordLetter(text[i]); ++i) {
            if (IsCyrillicLetter(text[i])) {
                if (cyrillic++ == 0) firstCyrillic = text[i];
            } else if (IsLatinLetter(text[i])) {
                if (latin++ == 0) firstLatin = text[i];
            }
        }
        if (cyrillic > 0 && latin > 0) {
            MixedWord mixed;
            mixed.word = text.mid(start, i - start);
            // A tie names the Latin letter. "купiвлi" has 2 Latin and 5 Cyrillic letters, so "i"
            // is named; "Intelо" has 5 and 1, so the Cyrillic letter is.
            mixed.latin = latin <= cyrillic;
            mixed.letter = mixed.latin ? firstLatin : firstCyrillic;
            return mixed;
        }
    }
    return {};
}

QString MixedWordText(const MixedWord& mixed)
{
    if (mixed.word.isEmpty()) return {};
    return mixed.latin ? QStringLiteral("у слові «%1» літера «%2» латинська, а решта — кириличні").arg(mixed.word, mixed.letter)
                       : QStringLiteral("у слові «%1» літера «%2» кирилична, а решта — латинські").arg(mixed.word, mixed.letter);
}

int DigitLookAlike(QChar c)
{
    for (const DigitLikeLetter& d : kDigitLookAlikes)
        if (c.unicode() == d.letter) return d.digit;
    return -1;
}

QString CharacterWords(QChar c)
{
    QString words;
    if (IsCyrillicLetter(c)) words = QStringLiteral("кирилична літера");
    else if (IsLatinLetter(c)) words = QStringLiteral("латинська літера");
    else if (c.isLetter()) words = QStringLiteral("літера");
    else if (c.isSpace()) return QStringLiteral("пропуск");
    else if (c.isDigit()) return QStringLiteral("цифра іншого письма");
    else return QStringLiteral("знак");
    // Only letters get this far, since the branches for other characters have returned.
    if (const int digit = DigitLookAlike(c); digit >= 0) words += QStringLiteral(", схожа на цифру %1").arg(digit);
    return words;
}

} // namespace platform
