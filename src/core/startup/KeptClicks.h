#pragma once
// A push button the user presses with the mouse takes the focus before it sees the press:
// whatever leaving the field the user was in asks or tells (a question, a notice) is shown
// while his button is down, the release goes to that message, and the button's click is lost
// — a save pressed once did nothing, and nothing said so. With this installed, the click is
// given back once the message is answered, while the focus is still on the button: an answer
// that sends the user back to a field moves the focus there, and that click stays undone. An
// error does not give a click back: what was refused is refused by the button's own work.
class QApplication;

namespace core {

// Installs it on the application once; later calls change nothing.
void InstallKeptClicks(QApplication& app);

} // namespace core
