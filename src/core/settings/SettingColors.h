#pragma once
// Colours of the settings in the stored Windows encoding: 0xFF0000nn names the system
// colour nn (stored as a negative number), any other value is 0x00BBGGRR. The one
// conversion of the program: every window that colours itself from a setting goes
// through it.
#include <QColor>

namespace core {

// A system colour maps to the application palette (5 window and 8 window text to the
// base and text colours, 15 button face to the button colour, 29 menu highlight to the
// highlight colour, and the few others Windows has); one the palette has no role for
// gives systemDefault, or the window colour when that is invalid.
QColor ColorFromSetting(int value, const QColor& systemDefault = QColor());
// The stored form of a colour chosen on screen: 0x00BBGGRR.
int ColorToSetting(const QColor& color);

} // namespace core
