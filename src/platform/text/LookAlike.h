#pragma once
// Letters that look like letters of the other alphabet or like digits. Typed for them by
// mistake they make a name that reads as another one and is not ("купiвлi" with a Latin "i")
// or a code that is no number ("3ОО001" with a Cyrillic "О"). One table serves every check.
#include <QChar>
#include <QString>

namespace platform {

// Cyrillic letters of the alphabets the program is used in (U+0400 to U+04FF).
bool IsCyrillicLetter(QChar c);
// Latin letters, those of the Latin-1 and Latin Extended-A blocks included.
bool IsLatinLetter(QChar c);

// The text with every Latin letter that looks like a Cyrillic one written as that letter:
// two texts that read alike fold to one text.
QString FoldLookAlikes(const QString& text);
// The same folding as an SQL expression over expr (the engine's REPLACE), so that a column
// compares with a folded text.
QString FoldLookAlikesSql(const QString& expr);

// The letters in which text differs from other, which folds to the same text, each once and
// as text has them: "i" for "купiвлi" against "купівлі". Empty when they are equal.
QString LookAlikeLetters(const QString& text, const QString& other);

// A word of letters of both alphabets, and the first letter of the alphabet fewer of its
// letters belong to: the Latin "i" of "купiвлi", the Cyrillic "о" of "Intelо".
struct MixedWord {
    QString word;   // empty: no word of the text mixes the alphabets
    QChar letter;
    bool latin = false;   // the letter is Latin, in a Cyrillic word
};
MixedWord FirstMixedWord(const QString& text);
// "У слові «купiвлi» літера «i» латинська, а решта — кириличні": the word told for the user.
QString MixedWordText(const MixedWord& mixed);

// The digit a letter looks like (both "О" and "O" look like 0, "З" like 3); -1 for none.
int DigitLookAlike(QChar c);
// What a character is, for a message that refuses it where a digit stands: "кирилична
// літера, схожа на цифру 0", "латинська літера", "пропуск", "знак".
QString CharacterWords(QChar c);

} // namespace platform
