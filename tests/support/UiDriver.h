#pragma once
// Working real widgets from a test: keys and typed text go through the event system, so
// the controls react as they do to a person.
#include <QString>
#include <Qt>
#include <chrono>
#include <functional>

class QAction;
class QLineEdit;
class QWidget;

namespace testsupport {

void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString& text = QString());
// Focuses the control and types the text character by character.
void typeText(QWidget* target, const QString& text);
// Focuses the line edit, selects its whole text and types over it.
void retypeText(QLineEdit* target, const QString& text);
// Turns the mouse wheel over the middle of the widget by the given notches (negative: towards
// the user), delivered as the window system delivers it: a turn the widget leaves goes on
// to the widgets around it.
void rollWheel(QWidget* target, int notches);
// The action named name among window's actions (its descendants too); fails the test when
// there is none.
QAction* findAction(QWidget* window, const QString& name);
// Shows the window, makes it active and puts the focus into the first visible, enabled line
// edit within it; the field that holds the focus, or nullptr when none could take it.
QLineEdit* focusFirstField(QWidget* window, QWidget* within = nullptr);
// Runs the program's event loop, waiting for its events as the program does, until done()
// holds or atMost has passed (a bound for a test that would otherwise wait for good); whether
// it held.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds atMost = std::chrono::minutes(2));

} // namespace testsupport
