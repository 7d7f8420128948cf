#pragma once
// Which office programs this computer has for printing templates. Here the office
// suite is LibreOffice; it stands in for both Word and Excel.
#include <QString>

namespace core {

class SettingsList;

// The version text of the office suite in the settings.
inline constexpr char16_t OfficeSuiteVersion[] = u"LibreOffice";

// The office suite's program ("soffice" or "libreoffice" on the search path); empty
// when it is not installed.
QString OfficeSuiteProgram();

// Sets "Програми: Microsoft Word" and "Програми: Microsoft Excel" ("-1" when the suite is
// installed, else "0") and their "- версія" entries (the suite's version text, or empty).
// Raises nothing when no office program is installed.
void CheckOfficePrograms(SettingsList& settings);

} // namespace core
