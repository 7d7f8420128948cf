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

// A server that is not there, or an account it refuses, fails every letter alike: the
// pass ends at the first, with one message that says what to mend, the password given once,
// and the whole queue waiting for the next pass.
TEST_F(MailSenderTest, AServerDownOrAWrongPasswordEndsThePassAtTheFirstLetterWithOneMessage)
{
    int gonePort = 0;
    {
        testsupport::SmtpSink gone;
        gonePort = gone.port().toInt();
    }
    testsupport::SmtpSink refusing({}, 0, {QStringLiteral("sales")});
    struct Case {
        const char* what;
        QString port;
        QString login;
        const char* reason;
    } cases[] = {
        {"the server is down", QString::number(gonePort), QString(), "Не вдалося з’єднатися з поштовим сервером"},
        {"the password is wrong", refusing.port(), QStringLiteral("sales"), "не прийняв логін або пароль"},
    };
    QList<int> keys;
    for (int i = 0; i < 20; ++i)
        keys << addMessage({u("Розсилка ") + QString::number(i + 1), QStringLiteral("client%1@mriya.ua").arg(i + 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setSmtp(c.port);
        settings.setValue(u("E-mail: логін"), c.login);
        settings.setValue(u("E-mail: пароль"), c.login.isEmpty() ? QString() : QStringLiteral("wrong"));
        messages->clear();
        runSender(2);
        ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'\n').toStdString();
        const QString told = messages->texts().at(0);
        EXPECT_EQ(told.count(u(c.reason)), 1) << told.toStdString();
        EXPECT_TRUE(told.startsWith(u("Відправку e-mail зупинено: "))) << told.toStdString();
        EXPECT_TRUE(told.contains(u("Перевірте SMTP-сервер, порт, логін і пароль"))) << told.toStdString();
        EXPECT_TRUE(told.contains(u("Повідомлення в черзі (20)"))) << told.toStdString();
        for (int key : keys) EXPECT_EQ(typeOf(key), -502) << key;
    }
    // The refused password was given once, not once a letter.
    EXPECT_EQ(refusing.authLog().count(QStringLiteral("sales")), 1) << refusing.authLog().toStdString();
    EXPECT_EQ(refusing.count(), 0);
    // The server back and the account right: the queue goes.
    settings.setValue(u("E-mail: логін"), QStringLiteral("office"));
    settings.setValue(u("E-mail: пароль"), QStringLiteral("right"));
    messages->clear();
    runSender(2);
    EXPECT_EQ(refusing.count(), 20);
    for (int key : keys) EXPECT_EQ(typeOf(key), -503) << key;
}

// A letter that cannot go as written stays waiting and is named with what to mend, while
// the others go: an address whose mailbox is written beyond Latin to a server that does
// not offer SMTPUTF8, and a letter still holding a template variable. A server that offers
// SMTPUTF8 gets the address as written.
TEST_F(MailSenderTest, ALetterThatCannotGoAsWrittenStaysNamedAndTheRestGo)
{
    testsupport::SmtpSink quiet({}, 0, {}, false, QStringLiteral("lenient"));
    setSmtp(quiet.port());
    const int cyrillic = addMessage({u("Рахунок № 12"), u("оксана@приклад.укр")});
    const int unfilled = addMessage({u("Рахунок № _СчетНомер_"), QStringLiteral("ivan@alfa.ua")});
    const int good = addMessage({u("Рахунок № 14"), QStringLiteral("petro@mriya.ua")});
    runSender(2);
    EXPECT_EQ(typeOf(good), -503);
    EXPECT_EQ(typeOf(cyrillic), -502);
    EXPECT_EQ(typeOf(unfilled), -502);
    ASSERT_EQ(quiet.count(), 1);
    EXPECT_EQ(quiet.recipients(1), QStringList{QStringLiteral("petro@mriya.ua")});
    // No command of the server carried an address it did not agree to.
    for (const QString& command : quiet.commands()) EXPECT_FALSE(command.contains(u("оксана"))) << command.toStdString();
    const QString all = messages->texts().join(QStringLiteral("\n"));
    EXPECT_TRUE(all.contains(u("«оксана@приклад.укр»"))) << all.toStdString();
    EXPECT_TRUE(all.contains(u("SMTPUTF8"))) << all.toStdString();
    EXPECT_TRUE(all.contains(u("не заповнена змінна шаблону _СчетНомер_"))) << all.toStdString();
    EXPECT_FALSE(all.contains(u("Рахунок № 14"))) << all.toStdString();

    testsupport::SmtpSink offering({}, 0, {}, false, QStringLiteral("offer"));
    setSmtp(offering.port());
    messages->clear();
    runSender(2);
    EXPECT_EQ(typeOf(cyrillic), -503);
    EXPECT_EQ(typeOf(unfilled), -502);
    ASSERT_EQ(offering.count(), 1);
    EXPECT_EQ(offering.recipients(1), QStringList{u("оксана@xn--80aikifvh.xn--j1amh")});
    const QJsonObject to = offering.parsed(1)
                               .value(QStringLiteral("addresses"))
                               .toObject()
                               .value(QStringLiteral("To"))
                               .toArray()
                               .at(0)
                               .toObject();
    EXPECT_EQ(to.value(QStringLiteral("address")).toString(), u("оксана@приклад.укр"));
    EXPECT_EQ(to.value(QStringLiteral("name")).toString(), u("ТОВ \"Мрія\""));
    offering.keep(1, QStringLiteral("mail-cyrillic-address"));
}

// A text that is no address (a blank inside it, no "@") goes to nobody: never made into
// another address by taking the blank out. The letter is refused before the server is asked,
// named with its contact and the address, and stays waiting; the others go. Through the mail
// program alike.
TEST_F(MailSenderTest, AnAddressThatIsNoneIsRefusedNamingItsContactAndTheLetterStaysWaiting)
{
    testsupport::SmtpSink sink;
    setSmtp(sink.port());
    struct Case {
        const char* address;
        const char* fault;
    } cases[] = {
        {"petro ivanenko@example.com", "у ній пробіл"},
        {"info.example.com", "у ній немає «@»"},
        {"petro@@example.com", "у ній більше одного «@»"},
    };
    QList<int> refused;
    for (const Case& c : cases) {
        refused << addMessage({u("Рахунок для ") + u(c.address), u(c.address)});
        exec(QStringLiteral("UPDATE ACTION_F SET ACT_F_CONTACT_ID=(SELECT FIRST 1 FC_KEY_ID FROM FIRM_CONTACT WHERE FC_F_ID=1) WHERE ACT_KEY_ID=%1").arg(refused.last()));
    }
    const int good = addMessage({u("Рахунок № 15"), QStringLiteral("petro@mriya.ua")});
    runSender(2);
    EXPECT_EQ(typeOf(good), -503);
    ASSERT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.recipients(1), QStringList{QStringLiteral("petro@mriya.ua")});
    const QString all = messages->texts().join(QStringLiteral("\n"));
    for (qsizetype i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(typeOf(refused.at(i)), -502) << cases[i].address;
        EXPECT_TRUE(all.contains(u("Адреса e-mail «") + u(cases[i].address) +
                                 u("» контакту «Петро» фірми «ТОВ \"Мрія\"» — не адреса: ") + u(cases[i].fault)))
            << all.toStdString();
    }
    // Nothing with the blank taken out reached the server.
    for (const QString& command : sink.commands()) EXPECT_FALSE(command.contains(u("petroivanenko"))) << command.toStdString();

    // The mail program gets no letter to the contact's address that is none.
    exec(QStringLiteral("UPDATE FIRM_CONTACT SET FC_EMAIL='petro ivanenko@example.com' WHERE FC_F_ID=1"));
    exec(QStringLiteral("UPDATE ACTION_F SET ACT_TYPE=-503 WHERE ACT_TYPE=-502"));
    const int byProgram = addMessage({u("Через поштову програму"), QStringLiteral("petro@mriya.ua")});
    exec(QStringLiteral("UPDATE ACTION_F SET ACT_F_CONTACT_ID=(SELECT FIRST 1 FC_KEY_ID FROM FIRM_CONTACT WHERE FC_F_ID=1) WHERE ACT_KEY_ID=%1").arg(byProgram));
    messages->clear();
    runSender(1);
    EXPECT_EQ(typeOf(byProgram), -502);
    EXPECT_TRUE(mailProgram->calls().isEmpty());
    EXPECT_TRUE(messages->texts().join(u'\n').contains(
        u("Адреса e-mail «petro ivanenko@example.com» контакту «Петро» фірми «ТОВ \"Мрія\"» — не адреса: у ній пробіл")))
        << messages->texts().join(u'\n').toStdString();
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
