#include "core/startup/AppFiles.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace core {

namespace {
QString g_appFilesProgramFolder;
QString g_appFilesHelpFile;
} // namespace

QString programFolder()
{
    QString folder = g_appFilesProgramFolder;
    if (folder.isEmpty())
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void setProgramFolder(const QString& folder) { g_appFilesProgramFolder = folder; }

QString applicationHelpFile() { return g_appFilesHelpFile; }
void setApplicationHelpFile(const QString& fileName) { g_appFilesHelpFile = fileName; }

bool applicationHelpJump(const QString& topic)
{
    Q_UNUSED(topic)
    if (g_appFilesHelpFile.isEmpty() || !QFileInfo(g_appFilesHelpFile).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(g_appFilesHelpFile));
}

} // namespace core
