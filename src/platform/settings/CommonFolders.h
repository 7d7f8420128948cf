#pragma once
// The folder the computer's users share for the program's data (the profile file
// and its backup). Group permissions stand for access "for everyone": nothing made
// here is world-writable.
#include <QString>

namespace platform {

// $VEDARII_COMMON_DIR when set; else "/var/lib/vedarii" when an administrator made it
// and this user may write there (the folder the computer's users share); else the user's
// data folder + "/vedarii" ($XDG_DATA_HOME, ~/.local/share), so that a user, root
// included, never starts a folder that every home shares. Created when missing, with mode
// 2770 (group-writable, files inherit the group). No trailing "/".
QString CommonDataFolder();
// The same choice over a shared folder and a user's data folder of the caller's.
QString CommonDataFolder(const QString& sharedFolder, const QString& userDataFolder);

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
