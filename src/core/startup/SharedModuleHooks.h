#pragma once
// What the main window asks of the shared data module TD2, which lives above the core.
// TD2 fills these when it is created; an empty hook does nothing.
#include <QStringList>
#include <functional>

class QAction;

struct SharedModuleHooks {
    // TD2's mailing busy flag.
    std::function<bool()> mailBusy;
    // Asks the running mailing thread to stop and waits until it has ended.
    std::function<void()> stopMailThread;
    std::function<void()> showStartupTip;            // TD2.ShowStartupTip
    std::function<void(QAction*)> updateHelpAction;  // TD2.UpdateHelpAction
    // TD2.SendMail: subject, body, addresses, recipient name, attachments, show dialog;
    // true when the mail program accepted the message.
    std::function<bool(const QString&, const QString&, const QString&, const QString&,
                       const QStringList&, bool)> sendMail;
};
