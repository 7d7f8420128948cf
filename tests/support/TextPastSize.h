#pragma once
// A text field worked past its size as a user works it: filled to its size by a paste, a
// letter typed after that, then more pasted over the whole. Each entry past the size must
// be refused whole as it is made, with one message naming the field, and the field keep
// what it held.
#include <QString>

class QWidget;

namespace testsupport {

class MessageRecorder;

// field: a line edit, an editable drop-down or a memo (plain or formatted) of a shown window;
// the tab pages holding it come to the front first. caption: the field as its window names
// it. Leaves the field holding size characters.
void expectRefusedPastSize(QWidget* field, int size, const QString& caption, MessageRecorder& messages);

// The text the field holds, as expectRefusedPastSize leaves it.
QString filledToSize(int size);

} // namespace testsupport
