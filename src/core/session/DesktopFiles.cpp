/*
 * Opens a file in the desktop's program for its type and, when that fails, shows an error message
 * with the reason the platform call returned. Both openers take the same path and differ in their
 * text: the one for freshly written files also names the folder and warns when it is the program's
 * temporary one.
 */
#include "core/session/DesktopFiles.h"

#include "core/data/ConstUnit.h"
#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "platform/desktop/DesktopOpen.h"

#include <QDir>
#include <QFileInfo>

namespace core {

QString FileOpenFailureText(const QString& path, const QString& reason)
{
    return QStringLiteral("Помилка при запуску програми для відкриття файлу \"") + QDir::toNativeSeparators(path) +
           QStringLiteral("\"\r\n") + reason;
}

bool OpenFileWithDesktop(const QString& path)
{
    QString reason;
    bool opened = false;
    {
        // The inner block ends the busy cursor before the error message can appear.
        const BusyCursor busy;
        opened = desktop::OpenFile(path, &reason);
    }
    if (!opened) messageDlg(FileOpenFailureText(path, reason), MsgKind::Error, mbOK);
    return opened;
}

QString WrittenFileNotOpenedText(const QString& path, const QString& reason)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    QString text = QStringLiteral("Файл «%1» записано у папку «%2», але відкрити його не вдалося:\r\n%3")
                       .arg(file.fileName(), QDir::toNativeSeparators(folder), reason);
    const QFileInfo temporary(GetSpecialFolder(sfProgramTemp));
    // Canonical paths are compared, so links or ".." in either path do not hide that the two
    // folders are the same.
    if (QFileInfo(folder).canonicalFilePath() == temporary.canonicalFilePath())
        text += QStringLiteral("\r\nЦя папка тимчасова і буде очищена, коли програма завершить роботу: "
                               "скопіюйте файл, щоб зберегти його.");
    return text;
}

bool OpenWrittenFile(const QString& path)
{
    QString reason;
    bool opened = false;
    {
        const BusyCursor busy;
        opened = desktop::OpenFile(path, &reason);
    }
    if (!opened) messageDlg(WrittenFileNotOpenedText(path, reason), MsgKind::Error, mbOK);
    return opened;
}

} // namespace core
