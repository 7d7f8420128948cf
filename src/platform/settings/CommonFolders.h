#pragma once
// The folder the computer's users share for the program's data (the profile file
// and its backup). Group permissions stand for access "for everyone": nothing made
// here is world-writable.
#include <QString>

namespace platform {

// $VEDARII_COMMON_DIR when set; else "/var/lib/vedarii" when it exists writable or
// can be created; else the user's data folder + "/vedarii". Created when missing,
// with mode 2770 (group-writable, files inherit the group). No trailing "/".
QString CommonDataFolder();

// The folder under which the program makes its temporary files (filled templates, extracted
// and printed copies): the one the computer's settings name, else the system's. A folder
// that is not absolute or cannot be made stands for none. No trailing "/".
QString TempRoot();
// The computer's setting "Каталоги: тимчасові файли"; empty: the system's folder.
void SetTempRoot(const QString& folder);

// Restricts a file (one holding passwords) to its owner and group: mode 0660.
// False when the mode could not be set.
bool RestrictToOwnerAndGroup(const QString& fileName);

} // namespace platform
