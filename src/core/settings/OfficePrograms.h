#pragma once
// Which office programs this computer has for printing templates. Word and Excel cannot
// run here; LibreOffice Writer and Calc stand in for them under the names the settings
// keep ("Writer Open Office", "Calc - Open Office").
#include <QString>
#include <functional>

class MemIniFile;

namespace core {

class SettingsList;

// Reconciles the programs installed with the ones the computer's settings name (section
// "Програми комп’ютера" of localStore): when nothing is installed, or the named one is
// not, warn asks the user (true for Yes: warn again next time; No stores "0" under the
// key "... - зміна версії" and asks no more). Sets "Програми: Microsoft Word - версія"
// and "Програми: Microsoft Word" ("-1" when a program is available, else "0"), and the
// same for Excel, in settings. Nothing installed is no error.
void CheckOfficePrograms(SettingsList& settings, MemIniFile& localStore,
                         const std::function<bool(const QString& text)>& warn);

} // namespace core
