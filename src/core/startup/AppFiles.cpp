#include "core/startup/AppFiles.h"

#include <QAbstractButton>
#include <QAction>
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
    if (!applicationHelpAvailable()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(g_appFilesHelpFile));
}

bool applicationHelpAvailable()
{
    return !g_appFilesHelpFile.isEmpty() && QFileInfo(g_appFilesHelpFile).isFile();
}

QString applicationHelpMissingText()
{
    if (g_appFilesHelpFile.isEmpty()) return QStringLiteral("Довідка недоступна: файл довідки не вказано.");
    return QStringLiteral("Довідка недоступна: файл довідки «%1» не встановлено.")
        .arg(QFileInfo(g_appFilesHelpFile).fileName());
}

namespace {
// The control's own tips, kept while the missing help's reason stands in their place.
const char* const kOwnToolTip = "vedariiHelpOwnToolTip";
const char* const kOwnStatusTip = "vedariiHelpOwnStatusTip";

template <typename Control>
void showHelpState(Control* control)
{
    if (!control) return;
    const bool available = applicationHelpAvailable();
    const bool marked = control->property(kOwnToolTip).isValid();
    if (!available) {
        // A tip set since the last call is the control's own again.
        if (!marked || control->toolTip() != applicationHelpMissingText()) {
            control->setProperty(kOwnToolTip, control->toolTip());
            control->setProperty(kOwnStatusTip, control->statusTip());
        }
        control->setToolTip(applicationHelpMissingText());
        control->setStatusTip(applicationHelpMissingText());
    } else if (marked) {
        control->setToolTip(control->property(kOwnToolTip).toString());
        control->setStatusTip(control->property(kOwnStatusTip).toString());
        control->setProperty(kOwnToolTip, QVariant());
        control->setProperty(kOwnStatusTip, QVariant());
    }
    control->setEnabled(available);
}
} // namespace

void updateHelpControl(QAction* action) { showHelpState(action); }
void updateHelpControl(QAbstractButton* button) { showHelpState(button); }

} // namespace core
