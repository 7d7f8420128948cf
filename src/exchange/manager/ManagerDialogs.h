#pragma once
// The manager's questions for a folder or a file, and the free space of a drive: the
// desktop's dialogs and the file system, or what a test answers in their place.
#include <QString>
#include <QStringList>
#include <functional>

namespace exchange {

// The dialogs start in the folder last chosen for the same kind of file (backups,
// databases, logs), else in startFolder, else in the user's documents; never in a folder
// another dialog of the program happened to leave behind.
// A folder, ending with "/"; empty when none was chosen.
QString ChooseFolder(const QString& caption, const QString& startFolder = QString(), const QString& kind = QString());
// A file to open (or, with forSaving, a new or existing name); empty when none.
QString ChooseFile(const QString& title, const QString& filter, bool forSaving = false,
                   const QString& startFolder = QString(), const QString& kind = QString());
// The folder a dialog for kind starts in, given the caller's own start folder.
QString DialogStartFolder(const QString& kind, const QString& startFolder);
// Free bytes on the file system that holds path, measured at its nearest existing folder;
// -1 when they cannot be measured.
qint64 FreeBytes(const QString& path);
// The root folders of the fixed drives, in order.
QStringList FixedDriveRoots();

using FolderChooser = std::function<QString(const QString& caption, const QString& startFolder)>;
using FileChooser =
    std::function<QString(const QString& title, const QString& filter, bool forSaving, const QString& startFolder)>;
using FreeSpaceProbe = std::function<qint64(const QString& path)>;
using DriveLister = std::function<QStringList()>;
// Tests answer here; an empty function restores the real one.
void SetFolderChooser(FolderChooser chooser);
void SetFileChooser(FileChooser chooser);
void SetFreeSpaceProbe(FreeSpaceProbe probe);
void SetDriveLister(DriveLister lister);
// Forgets the folders chosen so far (a test starts as the program does).
void ForgetChosenFolders();

} // namespace exchange
