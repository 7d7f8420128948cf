// The user's own temporary folders: made for the user alone (mode 0700); a folder of
// another user, or a link or file planted where one should be, is never written into.
#include "platform/Error.h"
#include "platform/office/DocumentOutput.h"
#include "platform/settings/CommonFolders.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t privateFolderMode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A temporary root (as the computer's setting names one) and a cache folder of the test's own.
struct PrivateFolderScope {
    testsupport::TempDir dir;
    std::optional<QByteArray> oldCache;
    PrivateFolderScope()
    {
        QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
        platform::SetTempRoot(dir.path() + QStringLiteral("/tmp"));
        if (qEnvironmentVariableIsSet("XDG_CACHE_HOME")) oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
    }
    ~PrivateFolderScope()
    {
        platform::SetTempRoot(QString());
        if (oldCache) qputenv("XDG_CACHE_HOME", *oldCache);
        else qunsetenv("XDG_CACHE_HOME");
    }
    QString shared() const { return dir.path() + QStringLiteral("/tmp/vedarii-") + QString::number(::geteuid()); }
    QString cached() const { return dir.path() + QStringLiteral("/cache/vedarii/temp"); }
    // A folder anybody may write, standing for another user's.
    QString elsewhere() const
    {
        const QString path = dir.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0777);
        return path;
    }
};

} // namespace

TEST(UserTempFolder, IsTheUsersAloneAndIsClosedAgainWhenFoundOpen)
{
    PrivateFolderScope scope;
    EXPECT_EQ(platform::UserTempFolder(), scope.shared());
    EXPECT_EQ(privateFolderMode(scope.shared()), 0700u);
    // Found open to others (made by an older version, or under another umask): closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(scope.shared()).constData(), 0777), 0);
    EXPECT_EQ(platform::UserTempFolder(), scope.shared());
    EXPECT_EQ(privateFolderMode(scope.shared()), 0700u);

    // The documents handed to the desktop's program to be looked at (the printouts) lie in a
    // folder of it, closed the same way; each gets a name of its own.
    const QString documents = platform::UserTempFolder(QStringLiteral("documents"));
    EXPECT_EQ(documents, scope.shared() + QStringLiteral("/documents"));
    EXPECT_EQ(privateFolderMode(documents), 0700u);
    const QString one = office::ShownDocumentName(QStringLiteral("document-"), QStringLiteral(".doc"));
    const QString two = office::ShownDocumentName(QStringLiteral("document-"), QStringLiteral(".doc"));
    EXPECT_EQ(QFileInfo(one).absolutePath(), documents);
    EXPECT_TRUE(QFileInfo(one).fileName().startsWith(QStringLiteral("document-")));
    EXPECT_TRUE(one.endsWith(QStringLiteral(".doc")));
    EXPECT_NE(one, two);
}

// A link or a file planted where the user's folder should be: the user's cache folder serves
// instead, and nothing is written where the link points.
TEST(UserTempFolder, ALinkOrFilePlantedInItsPlaceIsNeverUsed)
{
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "file");
        PrivateFolderScope scope;
        const QString elsewhere = scope.elsewhere();
        if (link) {
            ASSERT_TRUE(QFile::link(elsewhere, scope.shared()));
        } else {
            QFile file(scope.shared());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(platform::UserTempFolder(), scope.cached());
        EXPECT_EQ(privateFolderMode(scope.cached()), 0700u);
        const QString document = office::ShownDocumentName(QStringLiteral("workbook-"), QStringLiteral(".xls"));
        EXPECT_EQ(QFileInfo(document).absolutePath(), scope.cached() + QStringLiteral("/documents"));
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        EXPECT_EQ(privateFolderMode(elsewhere), 0777u) << "the link's target is left as it was";
        EXPECT_EQ(QFileInfo(scope.shared()).isSymLink(), link);
    }
}

// A folder of that name that another user made (a user of the machine who came first): it
// is not taken, not changed and not written into.
TEST(UserTempFolder, AFolderOfAnotherUserIsNeverUsed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only the system's administrator can make a folder another user owns";
    PrivateFolderScope scope;
    ASSERT_TRUE(QDir().mkpath(scope.shared()));
    const QByteArray native = QFile::encodeName(scope.shared());
    ASSERT_EQ(::chmod(native.constData(), 0777), 0);
    ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
    EXPECT_EQ(platform::UserTempFolder(), scope.cached());
    EXPECT_EQ(platform::UserTempFolder(QStringLiteral("documents")), scope.cached() + QStringLiteral("/documents"));
    EXPECT_TRUE(QDir(scope.shared()).isEmpty());
    EXPECT_EQ(privateFolderMode(scope.shared()), 0777u);
    EXPECT_EQ(QFileInfo(scope.shared()).ownerId(), 65534u);
    // A documents folder of another user inside the user's own is refused too.
    const QString documents = scope.cached() + QStringLiteral("/documents");
    ASSERT_EQ(::chown(QFile::encodeName(documents).constData(), 65534, 65534), 0);
    try {
        platform::UserTempFolder(QStringLiteral("documents"));
        ADD_FAILURE() << "another user's folder taken";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Немає тимчасового каталогу, що належить лише Вам: каталог «%1» належить "
                                           "іншому користувачу.")
                                .arg(documents));
    }
}

// With no folder of the user's own to be had, the user is told; no shared one stands in.
TEST(UserTempFolder, NoFolderOfTheUsersOwnIsAnError)
{
    PrivateFolderScope scope;
    for (const QString& path : {scope.shared(), scope.cached()}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    try {
        platform::UserTempFolder();
        ADD_FAILURE() << "no error";
    } catch (const VedError& e) {
        // The user's own file in the way is not blamed on another user.
        EXPECT_EQ(e.text(), QStringLiteral("Немає тимчасового каталогу, що належить лише Вам: каталог «%1» не створено: "
                                           "на його місці лежить Ваш файл, а не каталог.")
                                .arg(scope.shared()));
    }
    EXPECT_THROW(office::ShownDocumentName(QStringLiteral("document-"), QStringLiteral(".doc")), VedError);
}
