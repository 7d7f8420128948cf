// 7z archives of backups, checked with 7-Zip's own program (7zz of the 7zip package).
#include "platform/Error.h"
#include "platform/archive/SevenZip.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

namespace {

// Record i carries i * 7919 % 1000, so the text runs "record 0", "record 919", "record 838" and
// repeats itself after 1000 records. The same size gives the same bytes on each run.
QByteArray sampleBytes(int size)
{
    // Compressible like a backup: repeated records with numbers that change.
    QByteArray bytes;
    // The product is taken in 64 bits: the 3 MiB sample needs some 289000 records, and a 32-bit
    // int would overflow past i = 271181.
    for (int i = 0; bytes.size() < size; ++i) bytes += QByteArray("record ") + QByteArray::number(qint64(i) * 7919 % 1000) + '\n';
    // The loop stops at or past the size, so the last record is cut to make the length exact.
    bytes.truncate(size);
    return bytes;
}

// Hands the path back so a call can stand inside another. An existing file is overwritten, its
// folder must exist already, and the QFile destructor closes the file before the caller goes on to
// use it.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, so a comparison with expected bytes fails instead
// of stopping the test.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs 7zz without a shell and returns both its output streams as one text. A failed start also
// comes back as text, which then shows in the message of a failed check. The exit code is not
// reported, so callers judge by the listing or by the files on disk.
QString run7zz(const QStringList& arguments, const QString& folder = QString())
{
    QProcess p;
    // The stored names follow the arguments as given, so a test that wants bare names passes bare
    // names and the folder they lie in.
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("7zz"), arguments);
    if (!p.waitForStarted()) return QStringLiteral("7zz did not start (package 7zip)");
    p.waitForFinished(120000);
    return QString::fromLocal8Bit(p.readAll());
}

// An archive written by libarchive itself with any stored names (7zz keeps no "../").
void writeArchiveWithNames(const QString& file, const QList<std::pair<QByteArray, QByteArray>>& items)
{
    // The format must be set before the file is opened, and each entry needs its size before its
    // header is written.
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
    for (const auto& [name, bytes] : items) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.constData());
        // A null array stands for a folder; an empty array that is not null would make an empty
        // file.
        archive_entry_set_filetype(e, bytes.isNull() ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, bytes.size());
        archive_write_header(a, e);
        if (!bytes.isEmpty()) archive_write_data(a, bytes.constData(), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes the 7z index of entries, which stands at the end of the file; without it no
    // reader could list the archive.
    archive_write_close(a);
    archive_write_free(a);
}

// Packs a file from a nested folder and reads it back twice, by 7zz and by SevenZipExtractFirst,
// so that a mistake shared by our packer and reader cannot pass unnoticed.
TEST(SevenZip, OneFileUnderItsNameWithLzmaThat7zzReadsBack)
{
    testsupport::TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("deep/folder")));
    const QByteArray bytes = sampleBytes(3 * 1024 * 1024 + 17);
    const QString file = writeFile(dir.filePath(QStringLiteral("deep/folder/DIR_URIV5_2026-03-01_14-05.gbk")), bytes);
    const QString archive = dir.filePath(QStringLiteral("out.7z"));
    QList<qint64> told;
    platform::SevenZipPack(file, archive, [&](qint64 done) { told << done; });
    testsupport::KeepTestOutput(archive, QStringLiteral("seven-zip/one-file.7z"));
    ASSERT_FALSE(told.isEmpty());
    // Progress is a running total of source bytes: it may repeat a value but not fall, and it ends
    // at 3145745, the full size.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.last(), bytes.size());
    EXPECT_LT(QFileInfo(archive).size(), bytes.size() / 10) << "packed hard";
    EXPECT_FALSE(QFile::exists(archive + QStringLiteral(".part")));

    const QString listing = run7zz({QStringLiteral("l"), QStringLiteral("-slt"), archive});
    EXPECT_EQ(listing.count(QStringLiteral("\nPath = ")), 2) << "the archive and one item\n" << listing.toStdString();
    // The match spans the whole line, so a stored "deep/folder/" before the name would fail it.
    EXPECT_TRUE(listing.contains(QStringLiteral("\nPath = DIR_URIV5_2026-03-01_14-05.gbk\n"))) << listing.toStdString();
    static const QRegularExpression method(QStringLiteral("\\nMethod = (\\S+)"));
    const auto m = method.match(listing);
    ASSERT_TRUE(m.hasMatch()) << listing.toStdString();
    // The colon matters: "LZMA2:" would pass a check for "LZMA" alone.
    EXPECT_TRUE(m.captured(1).startsWith(QStringLiteral("LZMA:"))) << m.captured(1).toStdString();

    const QString out = dir.filePath(QStringLiteral("by7zz"));
    run7zz({QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-o") + out, archive});
    EXPECT_EQ(readFile(out + QStringLiteral("/DIR_URIV5_2026-03-01_14-05.gbk")), bytes);

    EXPECT_EQ(platform::SevenZipList(archive), QStringList{QStringLiteral("DIR_URIV5_2026-03-01_14-05.gbk")});
    const QString back = platform::SevenZipExtractFirst(archive, dir.filePath(QStringLiteral("ours")));
    EXPECT_EQ(back, dir.filePath(QStringLiteral("ours/DIR_URIV5_2026-03-01_14-05.gbk")));
    EXPECT_EQ(readFile(back), bytes);
}

// The other direction: an archive not made by SevenZipPack, with two files, of which the first
// one's content must come out.
TEST(SevenZip, ReadsAnArchiveOf7zzAndTakesItsFirstFile)
{
    testsupport::TempDir dir;
    writeFile(dir.filePath(QStringLiteral("a.gbk")), "first");
    writeFile(dir.filePath(QStringLiteral("b.gbk")), "second");
    const QString archive = dir.filePath(QStringLiteral("two.7z"));
    run7zz({QStringLiteral("a"), archive, QStringLiteral("a.gbk"), QStringLiteral("b.gbk")}, dir.path());
    const QString got = platform::SevenZipExtractFirst(archive, dir.filePath(QStringLiteral("out")));
    EXPECT_EQ(readFile(got), QByteArray("first"));
}

TEST(SevenZip, AStoredNameNeverLeadsOutOfTheFolder)
{
    testsupport::TempDir dir;
    // The name as the archive stores it, and the file name expected in the target folder.
    struct Case {
        QByteArray stored;
        QString written;
    };
    // The last part of the path is kept, with a backslash counting as a separator too. "sub/.."
    // ends in a part that is no file name, so a fixed name takes its place.
    const QList<Case> cases = {{"../../evil.gbk", QStringLiteral("evil.gbk")},
                               {"a/b/c/inner.gbk", QStringLiteral("inner.gbk")},
                               {"..\\..\\win.gbk", QStringLiteral("win.gbk")},
                               {"/etc/absolute.gbk", QStringLiteral("absolute.gbk")},
                               {"sub/..", QStringLiteral("archive-item")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QString archive = dir.filePath(QStringLiteral("names.7z"));
        QFile::remove(archive);
        // The folder entry comes first, so each case also checks that extraction passes over
        // folders to the first file.
        writeArchiveWithNames(archive, {{"folder", QByteArray()}, {c.stored, "payload"}});
        // Two levels deep, so that a followed "../../evil.gbk" would land in the test's own
        // directory, where the check below looks, and a single step up would land in "box".
        const QString target = dir.filePath(QStringLiteral("box/inside"));
        const QString got = platform::SevenZipExtractFirst(archive, target);
        EXPECT_EQ(got, target + QLatin1Char('/') + c.written);
        EXPECT_EQ(readFile(got), QByteArray("payload"));
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("box"))).entryList(QDir::Files), QStringList());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("evil.gbk"))));
        // Cleared so that a file left by one case cannot satisfy the next.
        QDir(target).removeRecursively();
    }
}

TEST(SevenZip, DamagedArchivesAreRefusedWithAText)
{
    testsupport::TempDir dir;
    const QString source = writeFile(dir.filePath(QStringLiteral("DIR_URIV5.gbk")), sampleBytes(20000));
    const QString good = dir.filePath(QStringLiteral("good.7z"));
    platform::SevenZipPack(source, good);
    const QByteArray bytes = readFile(good);
    ASSERT_GT(bytes.size(), 40);
    // A fixed seed, so the damage number in a failure message leads to the same bytes on the next
    // run.
    QRandomGenerator random(4105);
    const QString out = dir.filePath(QStringLiteral("out"));
    for (int i = 0; i < 10000; ++i) {
        QByteArray damaged = bytes;
        switch (i % 3) {
        // bounded() excludes its upper limit, so at least one byte is lost, and a cut to 0 gives
        // an empty file.
        case 0: damaged.truncate(random.bounded(damaged.size())); break;  // cut short
        case 1: {  // flipped bits past the format's version bytes
            const int flips = 1 + random.bounded(3);
            for (int f = 0; f < flips; ++f) {
                // Gives positions 8 to size - 1; the size check above keeps the range from being
                // empty.
                const int at = 8 + random.bounded(damaged.size() - 8);
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << random.bounded(8)));
            }
            break;
        }
        default:  // not an archive at all
            for (int b = 0; b < damaged.size(); ++b) damaged[b] = static_cast<char>(random.bounded(256));
        }
        const QString file = writeFile(dir.filePath(QStringLiteral("damaged.7z")), damaged);
        try {
            platform::SevenZipExtractFirst(file, out);
            ADD_FAILURE() << "damage " << i << " was not noticed";
        } catch (const VedError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
        // The folder is shared by all rounds, so a file left behind by one would show here at
        // once.
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList()) << "no partial file, damage " << i;
    }
}

} // namespace
