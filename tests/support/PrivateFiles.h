#pragma once
// What a test asks of the temporary copies the program makes: the files under a folder and
// the permission bits of a file or folder, looked at themselves (a link is not followed).
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace testsupport {

// The files (and links) anywhere under folder, sorted; none for a missing folder.
inline QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// The permission bits of path itself; -1 when it does not exist.
inline int fileMode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

} // namespace testsupport
