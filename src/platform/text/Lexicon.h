#pragma once
// The words of Ukrainian, Russian and Belarusian, as Debian's hunspell dictionaries (hunspell-uk,
// hunspell-ru, hunspell-be) know them: what tells which of the two DOS pages a text is in, where
// the two readings of a word differ and only one of them is a word.
#include <QStringList>
#include <QStringView>

namespace platform {

// The languages a word is a word of, as bits.
enum LanguageBit : unsigned { kUkrainian = 1, kRussian = 2, kBelarusian = 4, kAnyLanguage = 7 };

// The languages whose dictionary knows the word (0: none does, or the three are not all installed,
// and then the judgement goes by the letters alone).
// A Latin "i" among Cyrillic letters is asked as the Cyrillic "і" of Ukrainian and Belarusian, as DOS
// programs without that letter wrote it. The dictionaries are read once, at the first question; a
// word's answer is kept for its repeats. Safe to ask from any thread.
unsigned LanguagesOfWord(QStringView word);

// Whether the dictionaries of all three languages are installed: without one of them the words
// cannot tell a text's language, and none is asked.
bool DictionariesInstalled();

// What to do where the dictionaries are missing: the packages that hold them and the command that
// installs them, as a sentence of a message.
QString InstallDictionariesAdvice();

// For the tests of the judgement without the dictionaries: the folders the dictionaries are looked
// for in from now on (the system's own when empty), their answers so far forgotten. The program
// never calls it.
void LookForDictionariesIn(const QStringList& folders);

} // namespace platform
