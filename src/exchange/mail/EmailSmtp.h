#pragma once
// The mail thread: sends the queued messages (ACTION_F of type -502) of a period and user
// through the user's mail program (mode 1), or over SMTP (mode 2). Reading a message,
// extracting its files and marking it sent run in the main thread, message by message in
// the queue's order; the SMTP conversation of each message runs in this thread, so the
// window stays responsive. Between two messages it stops when asked to; at the end it
// names the messages the server refused or could not take, with the server's answer.
#include "core/settings/SettingsList.h"

#include <QList>
#include <QStringList>
#include <QThread>

namespace exchange {

class TEmailSMTP : public QThread {
    Q_OBJECT
public:
    enum Mode { MapiMode = 1, SmtpMode = 2 };

    // periodId and userId 0: every period, every user. messageKey above 0: only that
    // waiting message, and its sending is told at the end.
    TEmailSMTP(int mode, int periodId, int userId, const core::SettingsList& settings, int messageKey = 0,
               QObject* parent = nullptr);
    ~TEmailSMTP() override;

    // The keys of the waiting messages of the filters, newest first.
    QList<int> OpenQueue() const;
    // Type -503 for the message, in a write of its own; raises when it could not be written.
    static void SetSent(int key);
    int SentCount() const { return m_sent; }
    // What the last sending reported at its end (empty when every message went).
    QString Report() const { return m_report; }

protected:
    void run() override;

private:
    struct Prepared;
    // In the main thread: the message's fields and files; skip when SMTP mode leaves it.
    void Prepare(int key, Prepared& p) const;
    void SendSmtp(const QList<int>& keys);
    void SendMapi(const QList<int>& keys);
    // Runs step in the main thread and waits for it; its exception text, or empty.
    QString InMainThread(const std::function<void()>& step);

    int m_mode;
    int m_period;
    int m_user;
    int m_messageKey;
    core::SettingsList m_settings;
    int m_sent = 0;
    QString m_report;
    QString m_sentTitle;   // the one message's, once sent
};

} // namespace exchange
