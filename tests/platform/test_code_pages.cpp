// The Windows code pages of exchanged files: CP1251 and CP866 through iconv.
#include "platform/text/CodePages.h"

#include <gtest/gtest.h>

using platform::CodePage;

TEST(CodePages, AnsiAndOemTextsRoundTripAndRefuseWhatTheyCannotHold)
{
    const QString text = QString::fromUtf8("Рахунок №12 — ґрунт, Їжак, є, і");
    EXPECT_STREQ(platform::CodePageName(CodePage::Ansi), "CP1251");
    EXPECT_STREQ(platform::CodePageName(CodePage::Oem), "CP866");
    const QByteArray ansi = platform::EncodeText(text, CodePage::Ansi);
    EXPECT_EQ(ansi.left(3), QByteArray("\xD0\xE0\xF5"));   // "Рах" in CP1251
    EXPECT_EQ(platform::DecodeText(ansi, CodePage::Ansi), text);

    const QString dos = QString::fromUtf8("Рахунок №12, є, ї");
    const QByteArray oem = platform::EncodeText(dos, CodePage::Oem);
    EXPECT_EQ(oem.left(3), QByteArray("\x90\xA0\xE5"));   // "Рах" in CP866
    EXPECT_EQ(platform::DecodeText(oem, CodePage::Oem), dos);

    // Nothing becomes "?": the character is named.
    EXPECT_EQ(platform::FirstUnencodable(QString::fromUtf8("а—б"), CodePage::Oem), QString::fromUtf8("—"));
    EXPECT_EQ(platform::FirstUnencodable(QString::fromUtf8("ok 😀"), CodePage::Ansi), QString::fromUtf8("😀"));
    EXPECT_TRUE(platform::FirstUnencodable(text, CodePage::Ansi).isEmpty());
    try {
        platform::EncodeText(QString::fromUtf8("ґрунт — так"), CodePage::Ansi);
        platform::EncodeText(QString::fromUtf8("грунт — так"), CodePage::Oem);
        FAIL() << "CP866 has no dash";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("«—»"))) << e.text().toStdString();
    }
}
