// Mail handed to the user's mail program: what reaches xdg-email (a recording stand-in
// first on PATH), and the address check of the contact editors.
#include "core/session/Messages.h"
#include "framework/dm2/TD2.h"
#include "platform/mail/MailHandOver.h"
#include "support/RecordingMailProgram.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::RecordingMailProgram;

TEST(MailHandOver, AddressesSplitIntoToCcAndBccWithTheAttachmentsInOrder)
{
    testsupport::MessageRecorder messages;
    RecordingMailProgram program;
    TD2 d2;
    ASSERT_TRUE(d2.SendMail(QStringLiteral("Рахунок №5"), QStringLiteral("Добрий день"),
                            QStringLiteral("a@b.cd; c@d.ef; e@f.gh; i@j.kl"), QStringLiteral("ТОВ \"Рух\""),
                            {QStringLiteral("/tmp/one.pdf"), QString(), QStringLiteral("/tmp/three.pdf")}, true));
    EXPECT_TRUE(messages.texts().isEmpty());
    // Each recipient with the name made safe; the blind copies one by one. The empty
    // second entry leaves its number out, so the third is never reached.
    EXPECT_EQ(program.args(),
              (QStringList{"--cc", "ТОВ__Рух_ <c@d.ef>", "--bcc", "ТОВ__Рух_ <e@f.gh>", "--bcc", "ТОВ__Рух_ <i@j.kl>",
                           "--subject", "Рахунок №5", "--body", "Добрий день", "--attach", "/tmp/one.pdf",
                           "ТОВ__Рух_ <a@b.cd>"}));
}

TEST(MailHandOver, AMailProgramThatRefusesIsReported)
{
    testsupport::MessageRecorder messages;
    RecordingMailProgram program(3);
    TD2 d2;
    EXPECT_FALSE(d2.SendMail(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("a@b.cd"), QStringLiteral("X"), {}, true));
    // The message says why, in the desktop's words where it gave some.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Помилка при формуванні листа!\r\nРобочий стіл не знайшов "
                                                           "поштової програми, якій передати лист.")});
    RecordingMailProgram saying(4, "xdg-email: the mail client refused");
    messages.clear();
    EXPECT_FALSE(d2.SendMail(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("a@b.cd"), QStringLiteral("X"), {}, true));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Помилка при формуванні листа!\r\nПоштова програма робочого "
                                                           "столу не прийняла лист.\r\nВідповідь робочого столу: "
                                                           "xdg-email: the mail client refused")});
    // The desktop that repeats the whole letter as a mailto: address is quoted short.
    QByteArray mailto = "xdg-open: no method available for opening 'mailto:a@b.cd?subject=";
    for (int i = 0; i < 80; ++i) mailto += "%D0%A0%D0%B0%D1%85%D1%83%D0%BD%D0%BE%D0%BA";
    mailto += "&body=x'";
    RecordingMailProgram long_(3, mailto);
    messages.clear();
    EXPECT_FALSE(d2.SendMail(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("a@b.cd"), QStringLiteral("X"), {}, true));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(),
              QStringLiteral("Помилка при формуванні листа!\r\nРобочий стіл не знайшов поштової програми, якій передати "
                             "лист.\r\nВідповідь робочого столу: xdg-open: no method available for opening 'mailto:…'"));
    // Without xdg-email at all.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    messages.clear();
    EXPECT_FALSE(d2.SendMail(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("a@b.cd"), QStringLiteral("X"), {}, true));
    qputenv("PATH", path);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Помилка при формуванні листа!\r\nНа комп’ютері немає програми "
                                                           "xdg-email (пакет xdg-utils), через яку лист передається "
                                                           "поштовій програмі.")});
}

TEST(MailHandOver, AddressCheck)
{
    const std::pair<const char*, bool> cases[] = {
        {"a@b.cd", true},      {"a@b.c", false},       {"a@bcd.", false},    {"a@.bcd", true},
        {"@b.cd", false},      {"a b@c.de", false},    {"a@b@c.de", false},  {"a@b.cd;anything", true},
        {"a@b.cd ", false},    {"", false},            {"ivan.petrenko@firma.com.ua", true},
        {"іван@firma.ua", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(platform::IsValidEmail(QString::fromUtf8(text)), valid) << text;
}

} // namespace
