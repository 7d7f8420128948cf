#pragma once
// The size of a text field, kept by a line edit without cutting: a change (typed or
// pasted) that would make the text longer than the field holds is refused whole, with a
// message naming the field, so nothing the user typed is lost without a word. (A hint at the
// edit would not do: a tool tip goes at the release of the very key that brought it.)
class QLineEdit;
class QString;

namespace core {

// Holds the edit's text to limit characters (0: no limit) in place of the line edit's own
// maximum length, which cuts a paste. Takes the edit's validator slot.
void RefuseTextLongerThan(QLineEdit& edit, int limit);

} // namespace core
