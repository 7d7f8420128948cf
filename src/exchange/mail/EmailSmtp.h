#pragma once
// The mail thread: sends the queued messages (ACTION_F of type -502) of a period and user
// through the user's mail program (mode 1), or over SMTP (mode 2). The thread only runs
// the sending as one step in the main thread, where every database and window access
// happens; between two messages it stops when asked to.
#include "core/settings/SettingsList.h"

#include <QList>
#include <QThread>

namespace exchange {

class TEmailSMTP : public QThread {
    Q_OBJECT
public:
    enum Mode { MapiMode = 1, SmtpMode = 2 };

    // periodId and userId 0: every period, every user.
    TEmailSMTP(int mode, int periodId, int userId, const core::SettingsList& settings, QObject* parent = nullptr);
    ~TEmailSMTP() override;

    // The keys of the waiting messages of the filters, newest first.
    QList<int> OpenQueue() const;
    // The whole sending, in the calling (main) thread.
    void SendQueued();
    // Type -503 for the message, in a write of its own; a failure leaves it waiting.
    static void SetSent(int key);
    int SentCount() const { return m_sent; }

protected:
    void run() override;

private:
    void SendMapi(const QList<int>& keys);
    void SendSmtp(const QList<int>& keys);

    int m_mode;
    int m_period;
    int m_user;
    core::SettingsList m_settings;
    int m_sent = 0;
};

} // namespace exchange
