#pragma once
// File and drive routines: files by a regular expression, file sizes, free space, the
// mounted drives of chosen kinds, and drawing a picture with one colour transparent.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QColor;
class QPainter;
class QPixmap;

namespace core {

// Adds the full name of every file of folder (and, when recursive, of its sub-folders)
// whose name the regular expression matches anywhere. A missing list does nothing; an
// invalid expression matches nothing. True when the list holds any name afterwards.
bool FindFilesByMask(const QString& folder, const QString& expression, bool recursive, QStringList* list);
// The size of a file in bytes, -1 when it does not exist.
qint64 FileSizeOf(const QString& fileName);
// A file size as every window shows it: "81 байт" below a kilobyte, else in the largest unit
// it reaches with one decimal and a decimal comma ("1,3 КБ", "2,0 МБ").
QString FileSizeText(qint64 bytes);
// The free bytes on the file system that holds path (available to this user); -1 when
// the path does not exist.
qint64 DiskFreeSpace(const QString& path);

// Kinds of drives for ListDrives.
inline constexpr int dkRemovable = 1;
inline constexpr int dkFixed = 2;
inline constexpr int dkRemote = 4;
inline constexpr int dkCdRom = 8;
inline constexpr int dkRamDisk = 16;
// The kind of the file system mounted at rootPath with the given type and device.
int DriveKind(const QString& rootPath, const QString& fileSystemType, const QString& device);
// One entry of the mount table.
struct MountedDrive {
    QString rootPath;
    QString fileSystemType;
    QString device;
};
// The file systems mounted, from the first of the tables that can be read (each in the
// layout of /proc/self/mountinfo or of /proc/mounts). The root folder is always among
// them: a chroot's table does not list it, and without a table it is all there is.
QList<MountedDrive> MountedDrives(const QStringList& tables = {QStringLiteral("/proc/self/mountinfo"),
                                                               QStringLiteral("/proc/mounts")});
// Adds the root path of every mounted, ready file system whose kind is in mask; the
// system's own pseudo file systems (/proc, /sys, /dev, empty ones) are left out.
void ListDrives(QStringList& list, int mask);

// Draws the picture at x, y with every pixel of the transparent colour left out.
void DrawTransparentBitmap(QPainter& painter, int x, int y, const QPixmap& picture, const QColor& transparent);

} // namespace core
