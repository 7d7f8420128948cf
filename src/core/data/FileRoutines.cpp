/*
 * Finds files by name, words their sizes, and turns the kernel's mount table into drives classed
 * by kind. Drive listing runs in stages: MountedDrives reads a table, fileRoutinesMountLine splits
 * a line into fields and fileRoutinesUnescape restores the names in them, then ListDrives drops
 * system and unready mounts and keeps those whose DriveKind bit is in the mask. No mount data is
 * kept between calls, so each listing reads the table afresh. Failures show as -1, false or a
 * shorter list.
 */
#include "core/data/FileRoutines.h"

#include "platform/text/DecimalText.h"

#include <QBitmap>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <sys/statvfs.h>

namespace {

// Recurses depth first, appending to the one list. QFileInfo::isDir follows links, so a linked
// folder counts as a folder and its own name is not tested against the expression.
void fileRoutinesCollect(const QString& folder, const QRegularExpression& expression, bool recursive,
                         QStringList& list)
{
    const QDir dir(folder);
    // System adds sockets, device files and broken links on Unix, so their names can match too.
    // Without NoDotAndDotDot the recursion would enter "." and never end.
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

// Mount tables write a space, tab, newline or backslash in a name as \ooo.
QString fileRoutinesUnescape(const QByteArray& field)
{
    // Gathered as bytes and decoded once at the end, because one character of a name may span
    // several escaped bytes.
    QByteArray out;
    out.reserve(field.size());
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // Three octal digits make one byte: \040 gives 0 << 6 | 4 << 3 | 0 = 32, a space.
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

// One line of /proc/self/mountinfo ("id parent major:minor root mount-point options
// [optional...] - type source super-options") or of /proc/mounts ("source mount-point
// type options dump pass"); false for a line of neither.
bool fileRoutinesMountLine(const QByteArray& line, core::MountedDrive& drive)
{
    const QList<QByteArray> f = line.simplified().split(' ');
    // The optional fields start at index 6 and vary in number, so the lone "-" is searched for
    // from there; the colon in f[2] tells this layout from the other. In "36 35 98:0 / /mnt rw -
    // ext4 /dev/sda1 rw" it is found at 6, so the type is f[7] and the source f[8].
    const qsizetype separator = f.size() >= 7 && f[2].contains(':') ? f.indexOf("-", 6) : -1;
    QByteArray mountPoint, type, source;
    if (separator > 0 && separator + 2 < f.size()) {
        mountPoint = f[4];
        type = f[separator + 1];
        source = f[separator + 2];
    } else if (f.size() >= 3) {
        source = f[0];
        mountPoint = f[1];
        type = f[2];
    } else {
        return false;
    }
    // Also turns away a mountinfo line without a usable separator, which falls to the second
    // layout with its parent number as f[1].
    if (!mountPoint.startsWith('/')) return false;
    drive = {fileRoutinesUnescape(mountPoint), fileRoutinesUnescape(type), fileRoutinesUnescape(source)};
    return true;
}

bool fileRoutinesUnder(const QString& path, QLatin1String folder)
{
    // The slash after the prefix keeps "/devices" from counting as under "/dev". at() stays in
    // range, since a path that starts with folder and is not equal to it must be longer.
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

} // namespace

namespace core {

bool FindFilesByMask(const QString& folder, const QString& expression, bool recursive, QStringList* list)
{
    if (!list) return false;
    const QRegularExpression re(expression);
    if (re.isValid()) fileRoutinesCollect(folder, re, recursive, *list);
    // The list is not cleared first, so names it held before the call also make this true.
    return !list->isEmpty();
}

// A folder gives -1 as well, while an empty file gives 0.
qint64 FileSizeOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QString FileSizeText(qint64 bytes)
{
    if (bytes < 1024) return QStringLiteral("%1 байт").arg(bytes);
    static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double value = double(bytes);
    int unit = -1;
    // From 1024 up the loop runs at least once, so unit is a valid index afterwards: 1536 becomes
    // 1.5 with unit 0. It stops at the last unit, beyond which the number just grows.
    while (value >= 1024.0 && unit + 1 < int(std::size(kUnits))) {
        value /= 1024.0;
        ++unit;
    }
    // The Ukrainian decimal comma whatever the machine's locale.
    return platform::DecimalText(value, 1, 1, u',') + QLatin1Char(' ') + QString::fromUtf8(kUnits[unit]);
}

qint64 DiskFreeSpace(const QString& path)
{
    struct statvfs fs;
    if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &fs) != 0) return -1;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4096000.
    return static_cast<qint64>(fs.f_bavail * fs.f_frsize);
}

int DriveKind(const QString& rootPath, const QString& fileSystemType, const QString& device)
{
    static const QStringList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "9p",
                                       "afs", "ceph", "glusterfs", "davfs", "fuse.davfs"};
    const QString type = fileSystemType.toLower();
    // The order of the tests decides: a network share mounted under /media is remote, not
    // removable, because the type and device are looked at before the path.
    if (remote.contains(type) || device.startsWith(QLatin1String("//"))) return dkRemote;
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf")) return dkCdRom;
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs")) return dkRamDisk;
    if (rootPath.startsWith(QLatin1String("/media/")) || rootPath.startsWith(QLatin1String("/run/media/")))
        return dkRemovable;
    return dkFixed;
}

QList<MountedDrive> MountedDrives(const QStringList& tables)
{
    QList<MountedDrive> drives;
    for (const QString& table : tables) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            MountedDrive drive;
            if (!fileRoutinesMountLine(line, drive)) continue;
            // A later mount on the same folder hides the earlier one.
            drives.removeIf([&](const MountedDrive& d) { return d.rootPath == drive.rootPath; });
            drives << drive;
        }
        // The first table that opens is the only one used, even when no line of it could be read
        // as a mount.
        break;
    }
    // The entry added here has no type or device, so DriveKind classes it as dkFixed.
    if (std::none_of(drives.cbegin(), drives.cend(), [](const MountedDrive& d) { return d.rootPath == u'/'; }))
        drives.prepend({QStringLiteral("/"), QString(), QString()});
    return drives;
}

void ListDrives(QStringList& list, int mask)
{
    for (const MountedDrive& drive : MountedDrives()) {
        const QString& root = drive.rootPath;
        // The system's own mounts; an automount point is mounted by looking at it.
        if (fileRoutinesUnder(root, QLatin1String("/proc")) || fileRoutinesUnder(root, QLatin1String("/sys")) ||
            fileRoutinesUnder(root, QLatin1String("/dev")) || fileRoutinesUnder(root, QLatin1String("/var/run")) ||
            fileRoutinesUnder(root, QLatin1String("/var/lock")) || drive.fileSystemType == QLatin1String("autofs"))
            continue;
        struct statvfs fs;
        if (statvfs(QFile::encodeName(root).constData(), &fs) != 0) continue; // not ready
        if (fs.f_blocks == 0 && root != u'/') continue;                        // a pseudo file system
        // Each kind is a single bit, so a mask of 3 picks removable (1) and fixed (2) drives.
        if (DriveKind(root, drive.fileSystemType, drive.device) & mask) list << root;
    }
}

void DrawTransparentBitmap(QPainter& painter, int x, int y, const QPixmap& picture, const QColor& transparent)
{
    // The mask is set on a copy, which leaves the caller's picture as it was.
    QPixmap masked = picture;
    masked.setMask(picture.createMaskFromColor(transparent, Qt::MaskInColor));
    painter.drawPixmap(x, y, masked);
}

} // namespace core
