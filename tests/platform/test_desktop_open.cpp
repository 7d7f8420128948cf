// Files handed to the desktop's program for their type: a type no program handles, a
// program that takes the file, and an opener that fails, all on desktop tables of the
// test's own.
#include "platform/desktop/DesktopOpen.h"
#include "support/DesktopScope.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The file is closed, and so flushed, when `f` goes out of scope, before a caller hands the path
// to an opener. The check is EXPECT because ASSERT cannot be used in a function that returns a
// value.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
}

// No viewer is added to the desktop here, so the refusal has to come from the handler lookup,
// before any opener runs.
TEST(DesktopOpen, AFileOfATypeNoProgramHandlesIsToldAndNothingStarts)
{
    testsupport::DesktopScope desktop;
    testsupport::TempDir dir;
    // Were any opener started, this one would say so.
    const QString started = dir.filePath(QStringLiteral("started"));
    desktop.putProgramFirst(QStringLiteral("xdg-open"), QStringLiteral("echo \"$1\" >> '%1'").arg(started));
    const QString book = writeFile(dir, QStringLiteral("Банки.xlsx"), QByteArray("PK\x03\x04", 4));
    EXPECT_TRUE(desktop::DefaultHandler(desktop::FileTypes(book)).isEmpty());
    QString reason;
    EXPECT_FALSE(desktop::OpenFile(book, &reason));
    EXPECT_EQ(reason, desktop::NoHandlerText());
    EXPECT_FALSE(QFile::exists(started));

    // A missing file gets its own reason, though this desktop has no handler for text either;
    // `reason` still holds the earlier text and must be overwritten.
    EXPECT_FALSE(desktop::OpenFile(dir.filePath(QStringLiteral("немає.txt")), &reason));
    EXPECT_EQ(reason, QStringLiteral("Файл не знайдено."));
}

TEST(DesktopOpen, TheProgramTheDesktopNamesForTheTypeGetsTheFile)
{
    testsupport::DesktopScope desktop;
    desktop.addViewer({QStringLiteral("text/plain")});
    testsupport::TempDir dir;
    // The space and the Cyrillic letters in the name check that the path reaches the viewer whole,
    // as one argument.
    const QString text = writeFile(dir, QStringLiteral("опис файлу.txt"), "рядок\n");
    EXPECT_EQ(desktop::DefaultHandler(desktop::FileTypes(text)), QStringLiteral("vedarii-test-viewer.desktop"));
    QString reason;
    EXPECT_TRUE(desktop::OpenFile(text, &reason)) << reason.toStdString();
    // Comparing whole lists also checks that the viewer was given the file once and nothing else.
    EXPECT_EQ(desktop.viewed(), QStringList{text});
}

// Three ways to fail: an exit code with a message on stderr, an exit code alone, and death by a
// signal, which leaves no exit code and is told as -1. When there is a message, it is shown in
// place of the code.
TEST(DesktopOpen, AnOpenerThatFailsIsToldWithWhatItSaid)
{
    const struct {
        const char* script;
        const char* reason;
    } cases[] = {
        {"echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
         "Невідома програма, що відкриває даний тип файлів\r\nxdg-open: no method available for opening '%1'"},
        {"exit 4", "Програма відкриття файлів завершилась з кодом 4."},
        {"kill -9 $$", "Програма відкриття файлів завершилась з кодом -1."},
    };
    testsupport::TempDir dir;
    const QString text = writeFile(dir, QStringLiteral("a.txt"), "a\n");
    for (const auto& c : cases) {
        // A fresh desktop for each case, so that one script does not stay in place for the next.
        testsupport::DesktopScope desktop;
        // Without a handler for the type `OpenFile` would refuse before starting the opener, and
        // the script's failure would never be seen.
        desktop.addViewer({QStringLiteral("text/plain")});
        desktop.putProgramFirst(QStringLiteral("xdg-open"), QString::fromUtf8(c.script));
        QString reason;
        EXPECT_FALSE(desktop::OpenFile(text, &reason)) << c.script;
        // Only the first reason has a %1 for the path; `arg` returns the others unchanged, with a
        // Qt warning in the output.
        EXPECT_EQ(reason, QString::fromUtf8(c.reason).arg(text)) << c.script;
    }
}

} // namespace
