/*
 * Prepares two firms and a contact on top of the mail session, queues messages as rows of ACTION_F
 * and runs the mail thread over them. A test sets the SMTP port and adds its messages before
 * runSender, then reads each message's outcome back by the key addMessage returned.
 */
#include "MailQueueFixture.h"

#include "core/session/TD1.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace testsupport {

void MailQueueTest::SetUp()
{
    MailSessionTest::SetUp();
    addFirm(1, QStringLiteral("ТОВ \"Мрія\""));
    addFirm(2, QStringLiteral("Бета"));
    addContact(1, QStringLiteral("Петро"), QStringLiteral("petro@mriya.ua"), true);
}

void MailQueueTest::setSmtp(const QString& port)
{
    settings.setValue(QStringLiteral("E-mail: SMTP сервер"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("E-mail: порт"), port);
}

int MailQueueTest::addMessage(const Message& m)
{
    // Incremented before use, so the first message of a test gets key 101.
    const int key = ++nextMessageKey;
    // Without a date, each key adds a minute to 09:00: key 101 gives 10:41 and key 102 gives
    // 10:42, which keeps the order by date the same as by key.
    const QDateTime date = m.date.isValid() ? m.date : QDateTime(QDate(2025, 3, 1), QTime(9, 0)).addSecs(key * 60);
    insert(QStringLiteral("ACTION_F"),
           {QStringLiteral("ACT_KEY_ID"), QStringLiteral("ACT_PERIOD_ID"), QStringLiteral("ACT_MASTER_USER"),
            QStringLiteral("ACT_F_ID"), QStringLiteral("ACT_DDATE"), QStringLiteral("ACT_TYPE"),
            QStringLiteral("ACT_ACTIVE"), QStringLiteral("ACT_ACTION_SUBJECT"), QStringLiteral("ACT_ACTION_TEXT"),
            QStringLiteral("ACT_ACTION_TEXT_HTML"), QStringLiteral("ACT_ACTION_PRIORITY"),
            QStringLiteral("ACT_ACTION_USER_ADDR"), QStringLiteral("ACT_ACTION_F_ADDR")},
           {key, m.period, m.user, m.firm, date, m.type, m.active, m.subject, QStringLiteral("Добрий день!"),
            m.html.isEmpty() ? QVariant() : QVariant(m.html), m.priority,
            QStringLiteral("\"Оксана\" <oksana@alfa.ua>"), m.address});
    return key;
}

int MailQueueTest::typeOf(int key)
{
    return value(QStringLiteral("SELECT ACT_TYPE FROM ACTION_F WHERE ACT_KEY_ID=:P1"), {key}).toInt();
}

// Processes this thread's events while the sender is busy instead of blocking on it, so whatever
// is queued to this thread still gets delivered.
void MailQueueTest::runSender(int mode, int period, int user)
{
    td1->ReadTransaction().commitRetaining();
    ASSERT_TRUE(d2->StartMailThread(mode, period, user, settings));
    QThread* thread = d2->MailThread();
    ASSERT_TRUE(thread);
    QPointer<QThread> watch(thread);
    while (d2->MailBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    td1->ReadTransaction().commitRetaining();
}

} // namespace testsupport
