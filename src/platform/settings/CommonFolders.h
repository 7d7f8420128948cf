#pragma once
// The folder the computer's users share for the program's data (the profile file
// and its backup). Group permissions stand for access "for everyone": nothing made
// here is world-writable.
#include <QString>
#include <QStringList>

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

// Makes path a folder of this user's alone: made with mode 0700 when missing (its parents
// as usual); an existing one is taken only when it is a real folder, not a link, that this
// user owns, and its mode is then set to 0700. False otherwise: a folder of another user,
// or a link or file planted in its place, is never written into.
bool MakeOwnPrivateFolder(const QString& path);
// The first of the folders that MakeOwnPrivateFolder accepts; a VedError naming the first
// when none is.
QString FirstOwnPrivateFolder(const QStringList& candidates);
// The user's own folder for the program's temporary files (mode 0700): TempRoot() +
// "/vedarii-<uid>", or, when another user holds that name, the user's cache folder +
// "/vedarii/temp". With a sub-folder name, that folder inside it, made the same way.
// A VedError when no such folder can be had. No trailing "/".
QString UserTempFolder(const QString& subFolder = QString());
// The folder UserTempFolder takes under root (a folder of the computer's setting; the
// system's temporary folder when empty), as it would take it, made or not: "root/vedarii-<uid>",
// or the cache folder's when another user, or anything not the user's own folder, holds that
// name. No trailing "/".
QString UserTempFolderUnder(const QString& root);
// The user's own folder's name inside a temporary root: "vedarii-<uid>".
QString UserTempFolderName();

// Writes bytes as a file named fileName (its folder part dropped) into a new folder of its
// own inside folder: the new folder gets a name nobody knows beforehand and mode 0700, the
// file mode 0600, and neither is ever opened through a name that existed before (a link
// planted there is not followed). The file's path; a VedError when it cannot be written.
QString WritePrivateCopy(const QString& folder, const QString& fileName, const QByteArray& bytes);
// Removes a copy WritePrivateCopy made, with its own folder.
void RemovePrivateCopy(const QString& path);

// Restricts a file (one holding passwords) to its owner and group: mode 0660.
// False when the mode could not be set.
bool RestrictToOwnerAndGroup(const QString& fileName);

} // namespace platform
