#pragma once
// Fields that take only Latin text (e-mail addresses) switch the keyboard to the layout
// that holds "us" while they have the focus. On X11 that is the XKB group whose symbols
// are "us"; elsewhere nothing switches and the field only asks for Latin input.

class QWidget;

namespace platform {

// Latin input hints on the field, and the layout switched on focus in and given back on
// focus out, for as long as the field lives.
void UseLatinLayout(QWidget* field);

// The XKB group (0-3) that holds "us" in a symbols description such as
// "pc+ua+us:2+inet(evdev)"; -1 when none does.
int LatinGroupOf(const char* symbols);

} // namespace platform
