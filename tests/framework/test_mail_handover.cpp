// Mail handed to the user's mail program: what reaches xdg-email (a recording stand-in
// first on PATH), and the address check of the contact editors.
#include "core/session/Messages.h"
#include "framework/dm2/TD2.h"
#include "platform/mail/MailHandOver.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingMailProgram {
public:
    explicit RecordingMailProgram(int exitCode = 0) : m_oldPath(qgetenv("PATH"))
    {
        const QString script = m_dir.path() + QStringLiteral("/xdg-email");
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/args'; done\nexit %2\n")
                    .arg(m_dir.path())
                    .arg(exitCode)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    ~RecordingMailProgram() { qputenv("PATH", m_oldPath); }
    QStringList args() const
    {
        QFile f(m_dir.path() + QStringLiteral("/args"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

TEST(MailHandOver, AddressesSplitIntoToCcAndBccWithTheAttachmentsInOrder)
{
    testsupport::MessageRecorder messages;
    RecordingMailProgram program;
    TD2 d2;
    ASSERT_TRUE(d2.SendMail(QStringLiteral("Рахунок №5"), QStringLiteral("Добрий день"),
                            QStringLiteral("a@b.cd; c@d.ef; e@f.gh; i@j.kl"), QStringLiteral("ТОВ \"Рух\""),
                            {QStringLiteral("/tmp/one.pdf"), QString(), QStringLiteral("/tmp/three.pdf")}, true));
    EXPECT_TRUE(messages.texts().isEmpty());
    // The empty second entry leaves its number out, so the third is never reached.
    EXPECT_EQ(program.args(), (QStringList{"--cc", "c@d.ef", "--bcc", "e@f.gh; i@j.kl", "--subject", "Рахунок №5",
                                           "--body", "Добрий день", "--attach", "/tmp/one.pdf", "a@b.cd"}));
}

TEST(MailHandOver, AMailProgramThatRefusesIsReported)
{
    testsupport::MessageRecorder messages;
    RecordingMailProgram program(3);
    TD2 d2;
    EXPECT_FALSE(d2.SendMail(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("a@b.cd"), QStringLiteral("X"), {}, true));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Помилка при формуванні листа!")});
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
