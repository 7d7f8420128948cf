#include "exchange/manager/ManagerDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStorageInfo>

namespace exchange {

namespace {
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
} // namespace

void SetFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }
void SetFileChooser(FileChooser chooser) { fileChooser() = std::move(chooser); }
void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpaceProbe() = std::move(probe); }

QString ChooseFolder(const QString& caption, const QString& startFolder)
{
    QString folder = folderChooser()
                         ? folderChooser()(caption, startFolder)
                         : QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, startFolder,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return QString();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString ChooseFile(const QString& title, const QString& filter, bool forSaving, const QString& startFolder)
{
    if (fileChooser()) return fileChooser()(title, filter, forSaving);
    // The filters come in the "caption|mask|caption|mask" form.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts.at(i);
    const QString qtFilter = filters.join(QStringLiteral(";;"));
    if (forSaving)
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, startFolder, qtFilter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startFolder, qtFilter);
}

qint64 FreeBytes(const QString& path)
{
    if (freeSpaceProbe()) return freeSpaceProbe()(path);
    QString existing = QFileInfo(path).absoluteFilePath();
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) break;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    return storage.isValid() ? storage.bytesAvailable() : 0;
}

} // namespace exchange
