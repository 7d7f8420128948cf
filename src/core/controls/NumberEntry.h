#pragma once
// Typed numbers: what counts as a number while it is being typed, and how a field that
// takes only a number refuses anything else: whole, told by a message that names the field,
// the field keeping the value it had, so that nothing is computed from what was refused.
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace core {

// A sign, digits (blanks may group them) and, with fraction, one decimal sign (comma or
// point). The empty text and a text still being typed ("-", ",") count.
bool IsNumberText(const QString& text, bool fraction);
// Whether the text reads as a whole number (blanks grouping the digits, comma or point).
bool ReadTypedNumber(const QString& text, double& value);

// The message for an entry refused by the field of that caption.
QString NumberOnlyMessage(const QString& caption);

// Tells through the message service that the control takes a number only, naming it by its
// label (else by fallbackCaption). The message comes once the refused key or paste is done
// with, never from inside the edit's own change, and once for refusals that come together;
// restore runs just before it, so the field shows what it keeps.
void TellNumberOnly(QWidget* control, const QString& fallbackCaption = QString(),
                    std::function<void()> restore = {});

// A plain line edit that takes a number only: anything else typed or pasted is refused
// whole with the message, and the edit keeps its text. Takes the edit's validator slot.
void SetNumberEntry(QLineEdit* edit, bool fraction = true);

} // namespace core
