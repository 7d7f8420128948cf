#include "core/data/FileRoutines.h"

#include <QBitmap>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>

namespace {

void fileRoutinesCollect(const QString& folder, const QRegularExpression& expression, bool recursive,
                         QStringList& list)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            // Linked folders are not followed: a link to a parent would never end.
            if (recursive && !entry.isSymLink()) fileRoutinesCollect(entry.filePath(), expression, recursive, list);
        } else if (expression.match(entry.fileName()).hasMatch()) {
            list << entry.absoluteFilePath();
        }
    }
}

} // namespace

namespace core {

bool FindFilesByMask(const QString& folder, const QString& expression, bool recursive, QStringList* list)
{
    if (!list) return false;
    const QRegularExpression re(expression);
    if (re.isValid()) fileRoutinesCollect(folder, re, recursive, *list);
    return !list->isEmpty();
}

qint64 FileSizeOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

qint64 DiskFreeSpace(const QString& path)
{
    const QStorageInfo storage(path);
    return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

int DriveKind(const QString& rootPath, const QString& fileSystemType, const QString& device)
{
    static const QStringList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p",
                                       "afs", "ceph", "glusterfs", "davfs", "fuse.davfs"};
    const QString type = fileSystemType.toLower();
    if (remote.contains(type) || device.startsWith(QLatin1String("//"))) return dkRemote;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf")) return dkCdRom;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs")) return dkRamDisk;
    if (rootPath.startsWith(QLatin1String("/media/")) || rootPath.startsWith(QLatin1String("/run/media/")))
        return dkRemovable;
    return dkFixed;
}

void ListDrives(QStringList& list, int mask)
{
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const int kind = DriveKind(volume.rootPath(), QString::fromLatin1(volume.fileSystemType()),
                                   QString::fromLocal8Bit(volume.device()));
        if (kind & mask) list << volume.rootPath();
    }
}

void DrawTransparentBitmap(QPainter& painter, int x, int y, const QPixmap& picture, const QColor& transparent)
{
    QPixmap masked = picture;
    masked.setMask(picture.createMaskFromColor(transparent, Qt::MaskInColor));
    painter.drawPixmap(x, y, masked);
}

} // namespace core
