#pragma once
// What the judgement of a text's code page and that of its DOS page share: the reading of bytes in
// a page, where words end, the letters of Ukrainian, Russian and Belarusian, and how badly a word is
// shaped in a reading. Defined in CodePages.cpp; only the two judgements include this.
#include "platform/text/CodePages.h"

#include <QString>
#include <QStringView>

namespace platform::shape {

// Bytes as the page reads them, one character a byte; a byte the page lacks as U+FFFD.
QString ReadIn(QByteArrayView bytes, CodePage page);

// Blanks, digits, ASCII punctuation and the quotes, dashes and dots of typing end a word.
bool WordEnd(char16_t c);
// The letters of Ukrainian, Russian and Belarusian ("Ў ў" is Belarusian's alone).
bool EastSlavicLetter(char16_t c);
bool ShortU(char16_t c);
// The vowels of the three languages, a DOS "i" among them.
bool Vowel(char16_t c);
bool Apostrophe(char16_t c);

// What stands before a word past blanks alone: nothing of a word (the start of the text, a
// separator, a sign), a word that ends in a consonant, or one that ends in a vowel.
enum class Before { Nothing, Consonant, Vowel };
Before WordBefore(QStringView text, qsizetype at);

// How badly one word (a run of characters between word ends) is shaped, in half points: the pairs
// of its letters in the language it reads best in, capitals, signs and letters of other alphabets
// inside it. Plain words score hardly anything, a word read in the wrong page many.
int WordScore(QStringView word, Before preceding);
// The least score that tells one reading of a word from another: one pair no word has.
constexpr int kNeverPairScore = 2;
// One reading is clearly better than another when the other scores this many times more.
constexpr int kClearScoreRatio = 4;

} // namespace platform::shape
