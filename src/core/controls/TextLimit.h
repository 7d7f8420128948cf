#pragma once
// The size of a text field, kept by a line edit without cutting: a change (typed or
// pasted) that would make the text longer than the field holds is refused whole, with a
// hint at the edit, so nothing the user typed is lost without a word.
class QLineEdit;
class QString;

namespace core {

// "Поле вміщує не більше N символів" ("символу" after 1, 21, 31 …).
QString TooLongTextHint(int limit);
// Holds the edit's text to limit characters (0: no limit) in place of the line edit's own
// maximum length, which cuts a paste. Takes the edit's validator slot.
void RefuseTextLongerThan(QLineEdit& edit, int limit);

} // namespace core
