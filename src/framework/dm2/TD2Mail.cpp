// Mail handed to the user's mail program.
#include "framework/dm2/TD2.h"

#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/settings/SettingsList.h"
#include "platform/mail/MailHandOver.h"

bool TD2::SendMail(const QString& subject, const QString& body, const QString& addresses,
                   const QString& recipientName, const QStringList& attachments, bool showDialog)
{
    QStringList message{QStringLiteral("Subject=") + subject, QStringLiteral("Body=") + body};
    const QString name = core::MakeSafeFileName(recipientName);
    const qsizetype first = addresses.indexOf(QLatin1Char(';'));
    if (first < 0) {
        message << QStringLiteral("TO_Address=") + addresses << QStringLiteral("TO_Name=") + name;
    } else {
        message << QStringLiteral("TO_Address=") + addresses.left(first) << QStringLiteral("TO_Name=") + name;
        const QString rest = addresses.mid(first + 1).trimmed();
        const qsizetype second = rest.indexOf(QLatin1Char(';'));
        if (second < 0) {
            message << QStringLiteral("CC_Address=") + rest << QStringLiteral("CC_Name=") + name;
        } else {
            message << QStringLiteral("CC_Address=") + rest.left(second) << QStringLiteral("CC_Name=") + name
                    << QStringLiteral("BCC_Address=") + rest.mid(second + 1).trimmed()
                    << QStringLiteral("BCC_Name=") + name;
        }
    }
    for (int i = 0; i < attachments.size(); ++i)
        if (!attachments.at(i).isEmpty()) message << QStringLiteral("Attachment%1=").arg(i) + attachments.at(i);
    if (platform::SendMailMapi(message, showDialog) == 0) return true;
    core::messageDlg(QStringLiteral("Помилка при формуванні листа!"), core::MsgKind::Error, core::mbOK);
    return false;
}

QString TD2::DefaultEmailSignature(const core::SettingsList& settings)
{
    QString text = settings.value(QStringLiteral("e-mail: підпис email за умовчанням"));
    return text.replace(QStringLiteral("///"), QStringLiteral("\r\n"));
}
