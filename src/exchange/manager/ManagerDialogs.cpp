/*
 * Asks the user for folders and files and measures free space and drives, each through a
 * replaceable function that, when empty, gives way to the Qt dialog or the core routine. Both
 * choosers get their start folder from DialogStartFolder and, after a successful choice, record
 * the folder under its kind, so the next dialog of that kind opens there. The hooks and the
 * recorded folders are process-wide and are not written to disk.
 */
#include "exchange/manager/ManagerDialogs.h"
#include "core/data/FileRoutines.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <algorithm>

namespace exchange {

namespace {
// Returned by reference: the setter assigns through it, and callers test it at each call, so a new
// hook works from the next question on.
FolderChooser& folderChooser()
{
    static FolderChooser chooser;
    return chooser;
}
FileChooser& fileChooser()
{
    static FileChooser chooser;
    return chooser;
}
FreeSpaceProbe& freeSpaceProbe()
{
    static FreeSpaceProbe probe;
    return probe;
}
DriveLister& driveLister()
{
    static DriveLister lister;
    return lister;
}
// The folder last chosen for each kind of file, while the program runs.
QHash<QString, QString>& chosenFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}
// A dialog without a kind leaves no trace, so it cannot move the start of another one.
void rememberFolder(const QString& kind, const QString& folder)
{
    if (!kind.isEmpty() && !folder.isEmpty()) chosenFolders().insert(kind, folder);
}
} // namespace

QString DialogStartFolder(const QString& kind, const QString& startFolder)
{
    const QString chosen = kind.isEmpty() ? QString() : chosenFolders().value(kind);
    // A recorded folder may have been deleted or unmounted since; it is passed over but stays
    // recorded, and counts again once it is back.
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) return chosen;
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir()) return startFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void SetFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }
void SetFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }
void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpaceProbe() = std::move(probe); }
void SetDriveLister(DriveLister lister) { driveLister() = std::move(lister); }
void ForgetChosenFolders() { chosenFolders().clear(); }

QString ChooseFolder(const QString& caption, const QString& startFolder, const QString& kind)
{
    const QString start = DialogStartFolder(kind, startFolder);
    QString folder = folderChooser() ? folderChooser()(caption, start)
                                     : QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start,
                                                                         QFileDialog::ShowDirsOnly);
    // This must come before the slash is added: a cancelled dialog would otherwise return "/", the
    // root folder.
    if (folder.isEmpty()) return QString();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    rememberFolder(kind, folder);
    return folder;
}

namespace {
QString askForFile(const QString& title, const QString& filter, bool forSaving, const QString& start)
{
    // The hook gets the filter in its original form, bars included.
    if (fileChooser()) return fileChooser()(title, filter, forSaving, start);
    // The filters come in the "caption|mask|caption|mask" form.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Only the captions go to Qt, which reads the patterns from their parentheses: "Backups
    // (*.fbk)|*.fbk|All (*)|*" becomes "Backups (*.fbk);;All (*)". A last part without a partner
    // is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts.at(i);
    const QString qtFilter = filters.join(QStringLiteral(";;"));
    // The save dialog returns an existing name without asking, so the question about overwriting
    // is left to the caller.
    if (forSaving)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start, qtFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start, qtFilter);
}
} // namespace

QString ChooseFile(const QString& title, const QString& filter, bool forSaving, const QString& startFolder,
                   const QString& kind)
{
    const QString file = askForFile(title, filter, forSaving, DialogStartFolder(kind, startFolder));
    if (!file.isEmpty()) rememberFolder(kind, QFileInfo(file).absolutePath());
    return file;
}

qint64 FreeBytes(const QString& path)
{
    if (freeSpaceProbe()) return freeSpaceProbe()(path);
    if (path.isEmpty()) return -1;
    QString existing = QFileInfo(path).absoluteFilePath();
    // Climbs to the nearest path that exists, so a file not yet made can be measured: with only
    // /mnt present, /mnt/a/b.fbk goes to /mnt/a, then /mnt.
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // The root is its own parent; without this check the climb would never end there.
        if (parent == existing) return -1;
        existing = parent;
    }
    // The file system is asked about the folder itself: the mount table may not list the
    // volume at all (a chroot, a container), and that says nothing of its room.
    return core::DiskFreeSpace(existing);
}

QStringList FixedDriveRoots()
{
    QStringList roots;
    if (driveLister()) roots = driveLister()();
    else core::ListDrives(roots, core::dkFixed);
    // Sorted here, so the order holds for a hook's answer too.
    std::sort(roots.begin(), roots.end());
    return roots;
}

} // namespace exchange
