/*
 * Gives a test a private desktop, so that opening a file starts a viewer of the test and none of
 * the machine's programs. The constructor points the environment at folders in a temporary
 * directory and the destructor puts the old values back. In between, addViewer registers a script
 * that logs what it is given, and viewed reads that log. The environment belongs to the whole
 * process, so child programs inherit the changes while the scope lives.
 */
#include "support/DesktopScope.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace testsupport {

namespace {

const char* const kViewerEntry = "vedarii-test-viewer.desktop";

// A failed ASSERT leaves just this function; the caller goes on, with the test marked as failed.
void writeFile(const QString& path, const QString& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

struct DesktopScope::Private {
    testsupport::TempDir dir;
    std::vector<std::pair<QByteArray, std::pair<bool, QByteArray>>> saved;
    QStringList viewerTypes;

    // Notes the old value, and whether there was one, before changing it. A null value removes the
    // variable, while an empty one would leave it set.
    void set(const char* name, const QByteArray& value)
    {
        saved.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }
};

DesktopScope::DesktopScope() : d(std::make_unique<Private>())
{
    const auto folder = [this](const char* name) {
        const QString p = d->path(QString::fromLatin1(name));
        QDir().mkpath(p);
        return QFile::encodeName(p);
    };
    d->set("XDG_DATA_HOME", folder("data"));
    d->set("XDG_DATA_DIRS", folder("system-data"));
    d->set("XDG_CONFIG_HOME", folder("config"));
    d->set("XDG_CONFIG_DIRS", folder("system-config"));
    // The plain desktop, with nothing to ask on a bus or a screen.
    d->set("XDG_CURRENT_DESKTOP", "X-Generic");
    // Removed, not emptied, so that a mere test for their presence finds nothing.
    for (const char* name : {"XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
        d->set(name, QByteArray());
    d->set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(d->path(QStringLiteral("no-bus"))));
    // xdg-open consults the desktop's tables only with a screen; none is opened.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) d->set("DISPLAY", ":0");
    // Should the tables ever fail, no browser of the machine takes the file.
    d->set("BROWSER", "false");
}

DesktopScope::~DesktopScope()
{
    // Undone from the last change to the first, so a name changed twice ends with the value it had
    // before the scope.
    for (auto it = d->saved.rbegin(); it != d->saved.rend(); ++it) {
        if (it->second.first) qputenv(it->first.constData(), it->second.second);
        else qunsetenv(it->first.constData());
    }
}

// Adds to the types of earlier calls and rewrites both files from the full list, so a second call
// keeps the first one's types.
void DesktopScope::addViewer(const QStringList& mimeTypes)
{
    d->viewerTypes << mimeTypes;
    const QString log = d->path(QStringLiteral("viewed.txt"));
    const QString viewer = d->path(QStringLiteral("viewer.sh"));
    writeFile(viewer, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(log), true);
    // The %f is not a place marker of arg and stays for the launcher, which puts the file's path
    // there.
    writeFile(d->path(QStringLiteral("data/applications/")) + QString::fromLatin1(kViewerEntry),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Test viewer\nExec=%1 %f\nMimeType=%2;\n")
                  .arg(viewer, d->viewerTypes.join(u';')));
    QString defaults = QStringLiteral("[Default Applications]\n");
    for (const QString& type : std::as_const(d->viewerTypes))
        defaults += type + QLatin1Char('=') + QString::fromLatin1(kViewerEntry) + QLatin1Char('\n');
    writeFile(d->path(QStringLiteral("config/mimeapps.list")), defaults);
}

// The viewer runs in another process, so the log is read anew every 50 ms until it has count
// lines. After 60 seconds whatever was found is returned, perhaps fewer.
QStringList DesktopScope::viewed(int count) const
{
    QFile log(d->path(QStringLiteral("viewed.txt")));
    QStringList files;
    const QDeadlineTimer deadline(60000);
    do {
        if (log.open(QIODevice::ReadOnly)) {
            files = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
            log.close();
        }
        if (files.size() >= count) break;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return files;
}

void DesktopScope::putProgramFirst(const QString& name, const QString& script)
{
    const QString bin = d->path(QStringLiteral("bin"));
    writeFile(bin + QLatin1Char('/') + name, QStringLiteral("#!/bin/sh\n") + script + QLatin1Char('\n'), true);
    const QByteArray path = qgetenv("PATH");
    // PATH is extended once; further programs just join the same folder.
    if (!path.startsWith(QFile::encodeName(bin) + ':')) d->set("PATH", QFile::encodeName(bin) + ':' + path);
}

} // namespace testsupport
