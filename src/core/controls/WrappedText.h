#pragma once
// Texts of word-wrapped labels that show what the user or the database wrote. A label
// wraps only where a line may break, so one long word (an address typed without blanks,
// a file name) would make the label, and its window, as wide as the word. Such a word
// gets invisible break chances, so that it wraps like the rest; the text shows whole.
class QLabel;
class QString;

namespace core {

// text with a zero-width break chance before every letter and digit (the first excepted) of
// each stretch that holds no chance of its own and is longer than a long word; other text
// is left as it is.
QString BreakableText(const QString& text);
// Sets the label's text as plain text, made breakable.
void SetWrappedText(QLabel* label, const QString& text);
// The text last given to SetWrappedText, without its break chances (the label's own text
// when none was).
QString WrappedTextOf(const QLabel* label);

} // namespace core
