#include "core/session/DesktopFiles.h"

#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "platform/desktop/DesktopOpen.h"

#include <QDir>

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
        const BusyCursor busy;
        opened = desktop::OpenFile(path, &reason);
    }
    if (!opened) messageDlg(FileOpenFailureText(path, reason), MsgKind::Error, mbOK);
    return opened;
}

} // namespace core
