// The mail thread over a real database and an SMTP sink on 127.0.0.1: which waiting
// messages go out in SMTP mode, what each carries, what the user is told about the
// messages the server refused, a sending stopped between two messages, a sent message
// whose mark could not be written, and MAPI mode through a recording xdg-email.
#include "MailQueueFixture.h"

#include "core/session/Messages.h"
#include "platform/db/Transaction.h"
#include "support/SmtpSink.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

class MailSenderTest : public testsupport::MailQueueTest {};

TEST_F(MailSenderTest, SmtpModeSendsActiveAddressedMessagesAndNamesTheRefusedOnes)
{
    testsupport::SmtpSink sink({QStringLiteral("refused@beta.ua")});
    setSmtp(sink.port());
    // Newest first: the refused one comes before the one that goes.
    const int delivered = addMessage({u("Рахунок № 46"), QStringLiteral("petro@mriya.ua"), -1, -502,
                                      u("<p>Добрий <b>день</b>!</p>"), 1});
    addFile(QStringLiteral("ACTION_F"), delivered, QStringLiteral("act.pdf"), QByteArray("%PDF-1.4\n%%EOF\n"));
    const int refused = addMessage({u("Рахунок № 47"), QStringLiteral("refused@beta.ua")});
    const int inactive = addMessage({u("Неактивне"), QStringLiteral("petro@mriya.ua"), 0});
    const int blank = addMessage({u("Без адреси"), QStringLiteral("   ")});
    const int sent = addMessage({u("Вже відправлене"), QStringLiteral("petro@mriya.ua"), -1, -503});

    runSender(2);

    EXPECT_EQ(typeOf(delivered), -503);
    for (int key : {refused, inactive, blank}) EXPECT_EQ(typeOf(key), -502) << key;
    EXPECT_EQ(typeOf(sent), -503);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.recipients(1), QStringList{QStringLiteral("petro@mriya.ua")});
    EXPECT_EQ(sink.sender(1), QStringLiteral("oksana@alfa.ua"));
    const QJsonObject parsed = sink.parsed(1);
    const QJsonObject headers = parsed.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("X-Message-Ref")).toArray().at(0).toString(), QString::number(delivered));
    EXPECT_EQ(headers.value(QStringLiteral("X-Priority")).toArray().at(0).toString(), QStringLiteral("1"));
    EXPECT_EQ(headers.value(QStringLiteral("Subject")).toArray().at(0).toString(), u("Рахунок № 46"));
    QStringList types;
    for (const auto p : parsed.value(QStringLiteral("parts")).toArray())
        types << p.toObject().value(QStringLiteral("type")).toString();
    EXPECT_EQ(types, QStringList({u("multipart/mixed"), u("multipart/alternative"), u("text/plain"),
                                  u("multipart/alternative"), u("text/html"), u("application/pdf")}));
    sink.keep(1, QStringLiteral("mail-html"));

    // The end message names the refused message with the server's answer.
    const QString all = messages->texts().join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(u("Рахунок № 47"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("550 5.1.1"))) << all.toStdString();
    EXPECT_FALSE(all.contains(u("Рахунок № 46"))) << all.toStdString();
    EXPECT_FALSE(d2->MailBusy());
}

TEST_F(MailSenderTest, FiltersTakeOnePeriodAndUserOrEvery)
{
    testsupport::SmtpSink sink;
    setSmtp(sink.port());
    const int own = addMessage({u("Свій"), QStringLiteral("a@mriya.ua")});
    Message other{u("Інший період"), QStringLiteral("b@mriya.ua")};
    other.period = 2;
    const int otherPeriod = addMessage(other);
    runSender(2, 1, 7);
    EXPECT_EQ(typeOf(own), -503);
    EXPECT_EQ(typeOf(otherPeriod), -502);
    runSender(2, 0, 0);
    EXPECT_EQ(typeOf(otherPeriod), -503);
    EXPECT_EQ(sink.count(), 2);
}

TEST_F(MailSenderTest, AStopRequestEndsTheSendingAfterTheMessageInHand)
{
    testsupport::SmtpSink sink({}, 2.0);
    setSmtp(sink.port());
    const int first = addMessage({u("Перше"), QStringLiteral("a@mriya.ua")});
    const int second = addMessage({u("Друге"), QStringLiteral("b@mriya.ua")});
    const int third = addMessage({u("Третє"), QStringLiteral("c@mriya.ua")});
    td1->ReadTransaction().commitRetaining();
    ASSERT_TRUE(d2->StartMailThread(2, 0, 0, settings));
    // The newest is in hand once the sink has its data (it answers two seconds later).
    while (sink.count() < 1 && d2->MailBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(sink.count(), 1);
    ASSERT_TRUE(d2->MailThread());
    d2->MailThread()->requestInterruption();
    while (d2->MailBusy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    td1->ReadTransaction().commitRetaining();
    EXPECT_EQ(typeOf(third), -503);
    EXPECT_EQ(typeOf(second), -502);
    EXPECT_EQ(typeOf(first), -502);
    EXPECT_EQ(sink.count(), 1);
}

TEST_F(MailSenderTest, ASentMessageThatCannotBeMarkedStopsTheSendingByName)
{
    testsupport::SmtpSink sink;
    setSmtp(sink.port());
    const int later = addMessage({u("Після нього"), QStringLiteral("b@mriya.ua")});
    const int stuck = addMessage({u("Непозначене"), QStringLiteral("a@mriya.ua")});
    // The mark of this message is refused by the database.
    exec(QStringLiteral("CREATE EXCEPTION E_NO_MARK 'позначка заборонена'"));
    exec(QStringLiteral("CREATE TRIGGER ACTION_F_NO_MARK FOR ACTION_F BEFORE UPDATE AS BEGIN IF (NEW.ACT_TYPE = -503 "
                        "AND OLD.ACT_KEY_ID = ") +
         QString::number(stuck) + QStringLiteral(") THEN EXCEPTION E_NO_MARK; END"));
    runSender(2);
    EXPECT_EQ(sink.count(), 1);
    EXPECT_EQ(typeOf(stuck), -502);
    // Nothing after it went: it would have gone twice next time otherwise.
    EXPECT_EQ(typeOf(later), -502);
    const QString all = messages->texts().join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(u("Непозначене"))) << all.toStdString();
    EXPECT_TRUE(all.contains(u("не позначено відправленим"))) << all.toStdString();
}

TEST_F(MailSenderTest, AFileWithoutContentStopsTheSendingByName)
{
    testsupport::SmtpSink sink;
    setSmtp(sink.port());
    const int later = addMessage({u("Після нього"), QStringLiteral("b@mriya.ua")});
    const int broken = addMessage({u("Без вмісту файлу"), QStringLiteral("a@mriya.ua")});
    addFile(QStringLiteral("ACTION_F"), broken, QStringLiteral("empty.pdf"), QByteArray());
    runSender(2);
    EXPECT_EQ(sink.count(), 0);
    EXPECT_EQ(typeOf(broken), -502);
    EXPECT_EQ(typeOf(later), -502);
    const QString all = messages->texts().join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(u("Без вмісту файлу"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("empty.pdf"))) << all.toStdString();
}

TEST_F(MailSenderTest, MapiModeHandsEveryWaitingMessageToTheMailProgram)
{
    const int active = addMessage({u("Активне"), QStringLiteral("petro@mriya.ua")});
    const int inactive = addMessage({u("Неактивне"), QStringLiteral("   "), 0});
    runSender(1);
    EXPECT_EQ(typeOf(active), -503);
    EXPECT_EQ(typeOf(inactive), -503);
    const QList<QStringList> calls = mailProgram->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls.at(0).contains(u("Неактивне")));
    EXPECT_TRUE(calls.at(1).contains(u("Активне")));
}

} // namespace
