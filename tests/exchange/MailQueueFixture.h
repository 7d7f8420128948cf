#pragma once
// Queued messages over the mail session: counterparties with contacts, messages of
// ACTION_F in the queue, the mail thread run to its end, and the state a message has.
#include "MailFixture.h"

#include <QDateTime>
#include <QStringList>

namespace testsupport {

class MailQueueTest : public MailSessionTest {
protected:
    void SetUp() override;

    struct Message {
        QString subject;
        QString address;          // ACT_ACTION_F_ADDR
        int active = -1;
        int type = -502;
        QString html;
        int priority = 0;
        int firm = 1;
        int period = 1;
        int user = 7;
        QDateTime date;           // null: ordered by key, the later key newer
    };
    // A message of counterparty firm (contact 11 of firm 1); its key.
    int addMessage(const Message& m);
    int typeOf(int key);
    // Starts the mail thread as the message list does and waits until it has ended.
    void runSender(int mode, int period = 0, int user = 0);
    void setSmtp(const QString& port);

    int nextMessageKey = 100;
};

} // namespace testsupport
