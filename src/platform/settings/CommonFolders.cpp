/*
 * Picks and makes the folders the program writes to: a data folder of mode 2770 and temporary
 * folders of mode 0700. The temporary root is kept in one static, set by SetTempRoot and read
 * afresh by TempRoot, so a change affects later calls only. UserTempFolder puts the user's folder
 * name under that root, adds a cache folder as second choice, and leaves the decision to
 * FirstOwnPrivateFolder, which tries MakeOwnPrivateFolder on each. WritePrivateCopy works in
 * whatever folder its caller passes, and RemovePrivateCopy undoes it.
 */
#include "platform/settings/CommonFolders.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
// Creates the folder with its missing parents; the folders made here get mode 2770
// whatever the umask (the setgid bit makes files inside inherit the group).
bool commonMakeFolder(const QString& path)
{
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The climb stops at the first folder that exists, and the missing ones are made on the way
    // back: with only /a present, /a/b/c makes b, then c. The root is its own parent, which ends
    // the recursion there.
    if (QFileInfo(abs).isDir()) return true;
    const QString parent = QFileInfo(abs).path();
    if (parent != abs && !commonMakeFolder(parent)) return false;
    const QByteArray native = QFile::encodeName(abs);
    // EEXIST passes because another process may make the folder after the check above; the last
    // isDir tells a folder from a file of that name.
    if (::mkdir(native.constData(), 0770) != 0 && errno != EEXIST) return false;
    ::chmod(native.constData(), 02770);
    return QFileInfo(abs).isDir();
}

bool commonWritableFolder(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}
} // namespace

QString CommonDataFolder()
{
    return CommonDataFolder(QStringLiteral("/var/lib/vedarii"),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString CommonDataFolder(const QString& sharedFolder, const QString& userDataFolder)
{
    const QString fromEnv = qEnvironmentVariable("VEDARII_COMMON_DIR");
    if (!fromEnv.isEmpty()) {
        // A relative value is resolved against the current directory. The path is returned even if
        // making it failed, so no other folder silently takes its place.
        const QString path = QDir::cleanPath(QFileInfo(fromEnv).absoluteFilePath());
        commonMakeFolder(path);
        return path;
    }
    // Shared only when someone set it up to be: never made here, where a program run as
    // root would make one folder for every home.
    if (QFileInfo(sharedFolder).isDir() && commonWritableFolder(sharedFolder)) return QDir::cleanPath(sharedFolder);
    const QString own = QDir::cleanPath(userDataFolder + QStringLiteral("/vedarii"));
    commonMakeFolder(own);
    return own;
}

bool RestrictToOwnerAndGroup(const QString& fileName)
{
    return ::chmod(QFile::encodeName(fileName).constData(), 0660) == 0;
}

} // namespace platform

namespace {
QString& commonTempRoot()
{
    // Built on first use, so it is ready whenever the first caller comes.
    static QString root;
    return root;
}
} // namespace

QString platform::TempRoot()
{
    const QString chosen = commonTempRoot();
    // Checked on every call: a chosen folder deleted meanwhile is made again, and the system's one
    // serves when that fails.
    if (!chosen.isEmpty() && (QFileInfo(chosen).isDir() || QDir().mkpath(chosen))) return chosen;
    return QDir::tempPath();
}

void platform::SetTempRoot(const QString& folder)
{
    const QString path = folder.trimmed();
    // A relative or blank text clears an earlier choice instead of keeping it.
    commonTempRoot() = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

bool platform::MakeOwnPrivateFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString parent = QFileInfo(abs).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent)) return false;
    const QByteArray native = QFile::encodeName(abs);
    // EEXIST is no success yet: the checks below decide whether what stands there is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    // Whatever stands there now is looked at itself, not through a link.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask takes in the setgid bit, which a new folder can inherit from its parent: 02700
    // differs from 0700 and is reset.
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
    return true;
}

QString platform::FirstOwnPrivateFolder(const QStringList& candidates)
{
    for (const QString& folder : candidates)
        if (MakeOwnPrivateFolder(folder)) return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Whose is what stands in the first one's place: the user's own file is not blamed on
    // another user.
    const QString first = candidates.value(0);
    struct stat st {};
    QString why = QStringLiteral("його не вдалося створити");
    // An empty list gives an empty first, and the general reason stays.
    if (!first.isEmpty() && ::lstat(QFile::encodeName(first).constData(), &st) == 0) {
        if (st.st_uid != ::geteuid()) why = QStringLiteral("належить іншому користувачу");
        else if (!S_ISDIR(st.st_mode)) why = QStringLiteral("не створено: на його місці лежить Ваш файл, а не каталог");
    }
    throw VedError(QStringLiteral("Немає тимчасового каталогу, що належить лише Вам: каталог «%1» %2.")
                       .arg(QDir::toNativeSeparators(first), why));
}

QString platform::UserTempFolderName() { return QStringLiteral("vedarii-") + QString::number(::geteuid()); }

QString platform::UserTempFolderUnder(const QString& root)
{
    // As TempRoot: a folder that is not absolute stands for none.
    const QString named = root.trimmed();
    const QString base = QDir::isAbsolutePath(named) ? QDir::cleanPath(named) : QDir::tempPath();
    const QString own = base + QLatin1Char('/') + UserTempFolderName();
    struct stat st {};
    // Makes nothing, only foretells: a free name or this user's real folder will do, anything else
    // sends the answer to the cache folder.
    if (::lstat(QFile::encodeName(own).constData(), &st) != 0 || (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()))
        return own;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? own : cache + QStringLiteral("/vedarii/temp");
}

QString platform::UserTempFolder(const QString& subFolder)
{
    QStringList candidates{TempRoot() + QLatin1Char('/') + UserTempFolderName()};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) candidates << cache + QStringLiteral("/vedarii/temp");
    const QString folder = FirstOwnPrivateFolder(candidates);
    if (subFolder.isEmpty()) return folder;
    // A list of one has no second choice, so an error names the sub-folder itself.
    return FirstOwnPrivateFolder({folder + QLatin1Char('/') + subFolder});
}

QString platform::WritePrivateCopy(const QString& folder, const QString& fileName, const QByteArray& bytes)
{
    // A backslash is an ordinary character in names here, so it is turned into a slash first:
    // "C:\docs\a.txt" gives "a.txt".
    QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("file");
    const auto failed = [&] {
        throw VedError(QStringLiteral("Не вдалося записати тимчасовий файл «%1» у папку «%2»")
                           .arg(name, QDir::toNativeSeparators(folder)));
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) failed();
    // mkdtemp makes a folder of a new name, mode 0700, or fails.
    QByteArray pattern = QFile::encodeName(QDir(folder).filePath(QStringLiteral("copy-XXXXXX")));
    // The X's are replaced inside the buffer, so the folder's real name is read from pattern only
    // after this call.
    if (!::mkdtemp(pattern.data())) failed();
    const QString own = QFile::decodeName(pattern);
    const QString path = own + QLatin1Char('/') + name;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        QDir(own).removeRecursively();
        failed();
    }
    QFile file;
    // The handle now belongs to file, whose close releases it. The flush counts too, since write
    // may only have filled a buffer.
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                   file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QDir(own).removeRecursively();
        failed();
    }
    return path;
}

void platform::RemovePrivateCopy(const QString& path)
{
    if (path.isEmpty()) return;
    const QFileInfo file(path);
    QFile::remove(path);
    const QString folder = file.absolutePath();
    // rmdir takes only an empty folder, so other files in it survive, and the prefix test spares a
    // parent not named like a copy's folder.
    if (QFileInfo(folder).fileName().startsWith(QLatin1String("copy-"))) QDir().rmdir(folder);
}
