// The texts of word-wrapped labels that show data: a long word breaks, the rest stays as it
// was typed.
#include "core/controls/WrappedText.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

const QChar kBreak(0x200B);

QString withoutBreaks(QString text) { return text.remove(kBreak); }

} // namespace

TEST(WrappedText, OnlyStretchesLongerThanAWordGetBreakChances)
{
    const QString longWord = QStringLiteral("Безпробільнаадресаякунабралиоднимсловом");   // 39 letters
    const struct {
        QString text;
        int breaks;   // the break chances added
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("вул. Хрещатик, 1, Київ, 01001"), 0},
        {QStringLiteral("Дніпропетровськ-Південний"), 0},   // broken at its hyphen
        {QStringLiteral("/home/user/Documents/dir_uriv5/database/VED.gdb"), 0},
        {longWord, int(longWord.size()) - 1},
        // Never before the stop after it.
        {QStringLiteral("м. Київ, ") + longWord + QStringLiteral(", 01001"), int(longWord.size()) - 1},
        // A combining mark stays with its letter, a pair of surrogates stays together.
        {QStringLiteral("и\u0306").repeated(20), 19},
        {QStringLiteral("\U0001D400").repeated(30), 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString breakable = core::BreakableText(c.text);
        EXPECT_EQ(withoutBreaks(breakable), c.text);
        EXPECT_EQ(breakable.count(kBreak), c.breaks);
        for (qsizetype i = 1; i < breakable.size(); ++i)
            if (breakable[i] == kBreak) {
                EXPECT_FALSE(breakable[i - 1].isHighSurrogate());
                ASSERT_LT(i + 1, breakable.size());
                EXPECT_TRUE(breakable[i + 1].isLetterOrNumber() || breakable[i + 1].isHighSurrogate());
            }
    }
}

// A label that wraps a long word needs no more width than a short word, shows it on several
// lines, and keeps its text plain (an address may hold "<").
TEST(WrappedText, ALabelWrapsALongWordInsteadOfWideningItsWindow)
{
    QLabel label;
    label.setWordWrap(true);
    const QFontMetrics metrics(label.font());
    const QString word = QStringLiteral("<адреса>БезжоднихпробілівіздужедовгоюназвоюВулиці").repeated(10);
    core::SetWrappedText(&label, word);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(withoutBreaks(label.text()), word);
    // Read back, the text is the one given: a file name stays a file name.
    EXPECT_EQ(core::WrappedTextOf(&label), word);
    EXPECT_LE(label.minimumSizeHint().width(), metrics.averageCharWidth() * 6);
    EXPECT_LE(label.sizeHint().width(), metrics.averageCharWidth() * 80);
    EXPECT_GT(label.heightForWidth(300), metrics.lineSpacing() * 5);

    core::SetWrappedText(&label, QStringLiteral("вул. Хрещатик, 1"));
    EXPECT_EQ(label.text(), QStringLiteral("вул. Хрещатик, 1"));
}
