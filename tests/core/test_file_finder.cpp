// File searches (the mask finder, regular expressions, extensions) and file routines.
#include "core/data/FileFinder.h"
#include "core/data/FileRoutines.h"
#include "core/session/TD1.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Builds small file trees in temporary folders, runs the searches and file routines on them and
// compares the results with expected lists. The helper below creates a file with its folders. The
// next one turns the found paths into sorted paths relative to the root, so expected lists depend
// neither on where the temporary folder lies nor on the order in which folders are walked. The
// mask matcher, the drive kinds and the mount tables are driven by tables of cases, the mount
// tables being written to disk first. The last test paints a picture onto an image and reads the
// pixels back.
void fileFinderTestTouch(const QString& path, const QByteArray& bytes = "x")
{
    // Opening a file for writing does not create its folders, so "sub/deep/b.Shx" would fail
    // without this. mkpath also succeeds when the folders are there already.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT returns from this helper alone: the calling test is marked as failed but
    // goes on. ASSERT macros also need a function that returns void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The list is taken by value, so the caller's list keeps its full paths. The sort is
// case-sensitive and puts capitals first: "ROMAN.SHX" stands before "folder.shx", and expected
// lists must be written in that order.
QStringList fileFinderTestRelative(const QString& root, QStringList paths)
{
    for (QString& p : paths) p = QDir(root).relativeFilePath(p);
    paths.sort();
    return paths;
}

// One call of MatchMask with its expected answer. The mask comes first here, while MatchMask takes
// the name first.
struct MaskCase {
    const char* mask;
    const char* name;
    bool ignoreCase;
    bool matches;
};

} // namespace

TEST(FileFinderMask, Cases)
{
    // Stars may stand for nothing, but the fixed parts must use separate characters in order.
    // "A*B*B" takes "ABB" with both stars empty and refuses "AB", where the single B cannot serve
    // twice. "?" needs exactly one character: in "AAxzBB" it would take the z, and the next
    // character is B instead of z.
    const MaskCase cases[] = {
        {"*.shx", "ROMAN.SHX", true, true},
        {"*.shx", "txt.shx", true, true},
        {"*.shx", "a.shx.bak", true, false},
        {"*.shx", "ROMAN.SHX", false, false},
        {"AB*", "AB", false, true},
        {"AB*", "ABC", false, true},
        {"AB*", "A", false, false},
        {"A*B*B", "AB", false, false},
        {"A*B*B", "AxBxB", false, true},
        {"A*B*B", "ABB", false, true},
        {"*BB", "B", false, false},
        {"*BB", "ABB", false, true},
        // The rest after the last star must fit into what is left of the name.
        {"AB*BA", "ABA", false, false},
        {"AB*BA", "ABBA", false, true},
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"a**c", "abbbc", false, true},
        {"*", "anything", false, true},
        {"**", "", false, true},
        {"abc", "abcd", false, false},
        {"abcd", "abc", false, false},
        {"a*", "", false, false},
        {"*x?z*", "AAxyzBB", false, true},
        {"*x?z*", "AAxzBB", false, false},
        {"файл*.TXT", "файл1.txt", true, true},
        {"ФАЙЛ*.txt", "файл1.txt", false, false},
    };
    // The literals hold UTF-8 text, so the Cyrillic rows need fromUtf8 to become proper letters.
    // EXPECT lets the remaining rows run after a failure, and the message names the failing row.
    for (const MaskCase& c : cases)
        EXPECT_EQ(TFileFinder::MatchMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask), c.ignoreCase),
                  c.matches)
            << c.mask << " / " << c.name << " ignoreCase=" << c.ignoreCase;
}

TEST(FileFinder, FuzzySearchCollectsFilesOfTheTree)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    fileFinderTestTouch(root + "ROMAN.SHX");
    fileFinderTestTouch(root + "txt.shx");
    fileFinderTestTouch(root + "a.shx.bak");
    fileFinderTestTouch(root + "sub/deep/b.Shx");
    fileFinderTestTouch(root + ".hidden/c.shx");   // folders beginning with "." are not searched
    QDir().mkpath(root + "folder.shx");             // a folder matches but is no file

    TFileFinder finder;
    // The defaults are checked before anything is set, because the first search relies on two of
    // them: IgnoreCase lets "*.shx" find "ROMAN.SHX", and SubFolders leads to "sub/deep/b.Shx".
    EXPECT_EQ(finder.Root, QDir::rootPath());
    EXPECT_TRUE(finder.IgnoreCase);
    EXPECT_TRUE(finder.SubFolders);
    EXPECT_EQ(finder.FileAttr, 63);
    finder.Root = root;
    finder.Filename = "*.shx";
    finder.FuzzySearch = true;
    finder.AddToFileList = true;
    finder.ProcessMessages = false;
    QLabel status;
    finder.StatusLabel = &status;
    QStringList found;
    int stops = 0;
    // The folder arrives with its delimiter at the end, so adding the file name gives a full path.
    // The bool is the stop flag; leaving it alone lets the search go on.
    finder.OnFileFound = [&](TFileFinder*, const QString& folder, bool&, const QFileInfo& entry) {
        found << folder + entry.fileName();
    };
    finder.OnStop = [&](TFileFinder*) { ++stops; };
    finder.Search();

    // "a.shx.bak" is missing because the mask must cover the whole name. "folder.shx" reaches the
    // event below but not this list, which takes files alone.
    EXPECT_EQ(fileFinderTestRelative(root, finder.FileList),
              QStringList({"ROMAN.SHX", "sub/deep/b.Shx", "txt.shx"}));
    EXPECT_EQ(fileFinderTestRelative(root, found),
              QStringList({"ROMAN.SHX", "folder.shx", "sub/deep/b.Shx", "txt.shx"}));
    // OnStop fires once at the end of a search, even when nobody stopped it.
    EXPECT_EQ(stops, 1);
    // Which path the label shows last depends on the order of the walk, so the test looks at its
    // beginning alone.
    EXPECT_TRUE(status.text().startsWith(root));

    // Without sub-folders only the root is searched; without a name nothing is found.
    finder.FileList.clear();
    // The other settings stay in force between searches, so this one differs from the first by
    // this switch: "sub/deep/b.Shx" drops out and the two files in the root remain.
    finder.SubFolders = false;
    finder.Search();
    EXPECT_EQ(fileFinderTestRelative(root, finder.FileList), QStringList({"ROMAN.SHX", "txt.shx"}));
    finder.FileList.clear();
    finder.Filename.clear();
    finder.Search();
    EXPECT_TRUE(finder.FileList.isEmpty());
}

TEST(FileFinder, WholeNamesHiddenEntriesAndStopping)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    fileFinderTestTouch(root + "a/Target.txt");
    fileFinderTestTouch(root + "b/target.TXT");
    fileFinderTestTouch(root + "c/target.txt");
    fileFinderTestTouch(root + ".target.txt");

    TFileFinder finder;
    finder.Root = dir.path();   // the delimiter is added
    // FuzzySearch is left at its default here, and the name is compared as a whole: ".target.txt"
    // contains "target.txt" but is not found.
    finder.Filename = "target.txt";
    finder.AddToFileList = true;
    finder.Search();
    EXPECT_EQ(fileFinderTestRelative(root, finder.FileList),
              QStringList({"a/Target.txt", "b/target.TXT", "c/target.txt"}));

    finder.FileList.clear();
    // Of the three spellings only "c/target.txt" agrees letter for letter.
    finder.IgnoreCase = false;
    finder.Search();
    EXPECT_EQ(fileFinderTestRelative(root, finder.FileList), QStringList({"c/target.txt"}));

    // Hidden entries are listed only with their attribute bit.
    finder.FileList.clear();
    finder.Filename = ".target.txt";
    finder.Search();
    EXPECT_EQ(finder.FileList.size(), 1);
    finder.FileList.clear();
    // Clears the hidden bit and leaves the other attributes, so the file found a moment ago by the
    // same name now drops out.
    finder.FileAttr = faAnyFile & ~faHidden;
    finder.Search();
    EXPECT_TRUE(finder.FileList.isEmpty());

    // The event's stop flag ends the whole search after the first find.
    finder.FileAttr = faAnyFile;
    finder.FileList.clear();
    finder.IgnoreCase = true;
    finder.Filename = "target.txt";
    int events = 0;
    int stops = 0;
    // Any of the three files may be met first, so the handler counts calls instead of looking at
    // names. The file that raises the flag is still added to the list, which is why the size below
    // is 1 and not 0.
    finder.OnFileFound = [&](TFileFinder*, const QString&, bool& stop, const QFileInfo&) {
        ++events;
        stop = true;
    };
    finder.OnStop = [&](TFileFinder*) { ++stops; };
    finder.Search();
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(finder.Stopped);
    EXPECT_EQ(finder.FileList.size(), 1);
    EXPECT_EQ(stops, 1);
    // A new search starts again.
    finder.OnFileFound = nullptr;
    // OnStop stays connected, but with OnFileFound removed nothing raises the flag. Stopped must
    // be reset by Search() itself, or this run would end with too few files.
    finder.FileList.clear();
    finder.Search();
    EXPECT_FALSE(finder.Stopped);
    EXPECT_EQ(finder.FileList.size(), 3);
}

TEST(FileRoutines, FindFilesByMaskAndSizes)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    fileFinderTestTouch(root + "report1.frf", "12345");
    fileFinderTestTouch(root + "notes.txt");
    fileFinderTestTouch(root + "sub/report2.FRF");
    fileFinderTestTouch(root + "sub/xfrf");

    QStringList list;
    // In the regular expression "\.frf$" the backslash makes the dot literal and "$" ties it to
    // the end of the name. The third argument keeps the search in the root folder, and the root is
    // passed here without its closing delimiter.
    EXPECT_TRUE(core::FindFilesByMask(dir.path(), "\\.frf$", false, &list));
    EXPECT_EQ(fileFinderTestRelative(root, list), QStringList({"report1.frf"}));
    list.clear();
    // "(?i)" switches case off inside the expression, which adds "sub/report2.FRF". "sub/xfrf"
    // stays out because it has no dot.
    EXPECT_TRUE(core::FindFilesByMask(root, "(?i)\\.frf$", true, &list));
    EXPECT_EQ(fileFinderTestRelative(root, list), QStringList({"report1.frf", "sub/report2.FRF"}));
    // Matched anywhere in the name, with regard to case.
    list.clear();
    EXPECT_TRUE(core::FindFilesByMask(root, "frf", true, &list));
    EXPECT_EQ(fileFinderTestRelative(root, list), QStringList({"report1.frf", "sub/xfrf"}));
    list.clear();
    EXPECT_FALSE(core::FindFilesByMask(root, "nomatch", true, &list));
    // An unclosed bracket is not a valid expression and gives false, as does a missing list on the
    // next line, although ".*" would match the files there.
    EXPECT_FALSE(core::FindFilesByMask(root, "(", true, &list));
    EXPECT_FALSE(core::FindFilesByMask(root, ".*", true, nullptr));
    // Names already present count.
    list = QStringList{"kept"};
    // The result tells whether the list holds something at the end, not whether this call found
    // something: "kept" alone makes it true.
    EXPECT_TRUE(core::FindFilesByMask(root, "nomatch", true, &list));

    // "12345" is five bytes. A missing file and a folder both give -1, which cannot be mistaken
    // for a real size.
    EXPECT_EQ(core::FileSizeOf(root + "report1.frf"), 5);
    EXPECT_EQ(core::FileSizeOf(root + "missing"), -1);
    EXPECT_EQ(core::FileSizeOf(root + "sub"), -1);
    // Known for any existing folder or file, wherever it is mounted.
    EXPECT_GE(core::DiskFreeSpace(root), 0);
    EXPECT_GE(core::DiskFreeSpace(root + "report1.frf"), 0);
    EXPECT_GE(core::DiskFreeSpace(QStringLiteral("/")), 0);
    // A path that does not exist gives -1 even though its parent's parent does; the free space of
    // a nearer existing folder is not used instead.
    EXPECT_EQ(core::DiskFreeSpace(root + "missing/folder"), -1);
    EXPECT_EQ(core::DiskFreeSpace(QString()), -1);
}

TEST(FileRoutines, FindFilesRecursiveByExtensionList)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    fileFinderTestTouch(root + "sub/a.FRF");
    fileFinderTestTouch(root + "frf");
    fileFinderTestTouch(root + "b.doc");
    fileFinderTestTouch(root + "c.xls");
    fileFinderTestTouch(root + "d.txt");
    fileFinderTestTouch(root + "e.");

    QStringList list;
    // Extensions are compared without regard to case, so ".frf" takes "a.FRF". The file named just
    // "frf" has no extension and is left out.
    TD1::FindFilesRecursive(root, ".frf", list, false);
    EXPECT_EQ(fileFinderTestRelative(root, list), QStringList({"sub/a.FRF"}));
    list.clear();
    TD1::FindFilesRecursive(dir.path(), ".DOC;.xls", list, true);
    EXPECT_EQ(fileFinderTestRelative(root, list), QStringList({"b.doc", "c.xls"}));
    // Appends to what the list holds.
    TD1::AddStrings({"x", "y"}, list);
    // The first two entries are the files found above; skipping them shows that the new strings
    // were put after them in order.
    EXPECT_EQ(list.mid(2), QStringList({"x", "y"}));
}

TEST(FileRoutines, FindFilesRecursiveTakesWholeExtensionsOnly)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    // Files whose extension is a piece of a listed one, or holds one, must not be taken.
    for (const char* name : {"a.doc", "b.DOC", "c.d", "d.do", "e.oc", "f.docx", "g.xls", "h.xlsx", "i.ls",
                             "j.;", "k.c;.x", "l", "m.", "sub/n.Doc", "sub/o.bmp", "sub/p.ico", "q.doc.bak"})
        fileFinderTestTouch(root + QString::fromLatin1(name));

    struct Case {
        const char* extensions;
        QStringList expected;
    };
    // An extension is what follows the last dot: "q.doc.bak" counts as "bak", and "k.c;.x" as "x".
    // Looking for it inside the raw list text would wrongly take "c.d", "e.oc" or "j.;" for
    // ".doc;.xls". The rows with "", ";" and "." name no extension, and must not take "l" or "m."
    // for that reason.
    const Case cases[] = {
        {".doc;.xls", {"a.doc", "b.DOC", "g.xls", "sub/n.Doc"}},
        {".DOC", {"a.doc", "b.DOC", "sub/n.Doc"}},
        {".docx", {"f.docx"}},
        {".bmp;.ico", {"sub/o.bmp", "sub/p.ico"}},
        // Other separators and forms of the same list.
        {".doc, .xls", {"a.doc", "b.DOC", "g.xls", "sub/n.Doc"}},
        {"*.bak;xlsx", {"h.xlsx", "q.doc.bak"}},
        {".d", {"c.d"}},
        {".c;.x", {"k.c;.x"}},
        {"", {}},
        {";", {}},
        {".", {}},
    };
    for (const Case& c : cases) {
        // The search appends to the list, so a row needs a fresh one.
        QStringList list;
        TD1::FindFilesRecursive(root, QString::fromLatin1(c.extensions), list, false);
        EXPECT_EQ(fileFinderTestRelative(root, list), c.expected) << c.extensions;
    }
}

TEST(FileRoutines, DriveKindsAndMountedDrives)
{
    struct Case {
        const char* root;
        const char* type;
        const char* device;
        int kind;
    } const cases[] = {
        {"/", "ext4", "/dev/sda1", core::dkFixed},
        {"/mnt/share", "nfs4", "srv:/x", core::dkRemote},
        {"/mnt/win", "cifs", "//srv/x", core::dkRemote},
        {"/media/user/CD", "iso9660", "/dev/sr0", core::dkCdRom},
        {"/run/user/0", "tmpfs", "tmpfs", core::dkRamDisk},
        {"/media/user/STICK", "vfat", "/dev/sdb1", core::dkRemovable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::DriveKind(c.root, c.type, c.device), c.kind) << c.root;
    // Whatever this machine mounts, the root folder is a drive, and every drive listed exists.
    QStringList all;
    // What is mounted differs between machines, so the checks stay with what holds on them all:
    // the root folder is listed, and the listed paths are folders.
    core::ListDrives(all, 31);
    EXPECT_TRUE(all.contains(QStringLiteral("/"))) << all.join(u' ').toStdString();
    for (const QString& root : all) EXPECT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
    QStringList none;
    // With 0 no kind is chosen, so the list stays empty although the same machine has just listed
    // its root folder.
    core::ListDrives(none, 0);
    EXPECT_TRUE(none.isEmpty());
}

TEST(FileRoutines, MountTables)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + u'/';
    // Joins a drive into one text, "root|type|device", so whole tables can be compared and read in
    // a failure message. "/||" is the root folder with type and device unknown.
    const auto drives = [&](const QStringList& tables) {
        QStringList out;
        for (const core::MountedDrive& d : core::MountedDrives(tables))
            out << d.rootPath + u'|' + d.fileSystemType + u'|' + d.device;
        return out;
    };
    // The tables come in two layouts. In the mountinfo one, the fields before " - " vary in number
    // (one in the first line, two in the second, none in the third), so type and device must be
    // found from the dash. In both, a space or tab in a folder name is written as an octal code:
    // "\040" gives "/mnt/win share".
    struct Case {
        const char* name;
        const char* table;
        QStringList drives;
    } const cases[] = {
        {"mountinfo",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
         "23 22 0:5 / /proc rw,nosuid shared:12 master:3 - proc proc rw\n"
         "40 22 0:44 / /mnt/win\\040share rw - cifs //srv/x rw\n",
         {"/|ext4|/dev/sda1", "/proc|proc|proc", "/mnt/win share|cifs|//srv/x"}},
        {"mounts",
         "/dev/sda1 / ext4 rw,relatime 0 0\n"
         "srv:/x /mnt/share nfs4 rw 0 0\n"
         "/dev/sdb1 /media/user/MY\\011STICK vfat rw 0 0\n",
         {"/|ext4|/dev/sda1", "/mnt/share|nfs4|srv:/x", "/media/user/MY\tSTICK|vfat|/dev/sdb1"}},
        // A chroot's table holds only what was bound into it.
        {"chroot", "51 50 0:5 / /proc rw - proc proc rw\n52 50 0:6 / /dev rw - devtmpfs udev rw\n",
         {"/||", "/proc|proc|proc", "/dev|devtmpfs|udev"}},
        // A later mount on the same folder hides the one below; torn lines are skipped.
        {"over-mounted",
         "rootfs / rootfs rw 0 0\n/dev/sda1 / ext4 rw 0 0\n\ngarbage\nnone relative tmpfs rw 0 0\n",
         {"/|ext4|/dev/sda1"}},
        {"empty", "", {"/||"}},
    };
    for (const Case& c : cases) {
        // The files stay in the folder after the loop, because the checks that follow read
        // "mounts" and "mountinfo" again by name.
        const QString table = root + QString::fromLatin1(c.name);
        fileFinderTestTouch(table, c.table);
        EXPECT_EQ(drives({table}), c.drives) << c.name;
    }
    // The first table that can be read is the one used; without any, the root folder is all.
    EXPECT_EQ(drives({root + "missing", root + "mounts", root + "mountinfo"}), cases[1].drives);
    EXPECT_EQ(drives({root + "missing"}), QStringList({"/||"}));
    EXPECT_EQ(drives({}), QStringList({"/||"}));
}

TEST(FileRoutines, TransparentColourIsLeftOut)
{
    QPixmap picture(4, 1);
    {
        QImage image(4, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 0, 255));
        image.setPixel(1, 0, qRgb(0, 0, 255));
        image.setPixel(2, 0, qRgb(255, 0, 255));
        image.setPixel(3, 0, qRgb(0, 255, 0));
        picture = QPixmap::fromImage(image);
    }
    // The target is wider than the picture. Drawn at x = 1, the four pixels land on 1 to 4, so
    // picture pixels 0 and 2, which have the transparent colour, fall on target pixels 1 and 3,
    // and these must keep the background.
    QImage target(6, 1, QImage::Format_RGB32);
    target.fill(qRgb(10, 20, 30));
    {
        // The block ends the painter before the pixels are read back.
        QPainter painter(&target);
        core::DrawTransparentBitmap(painter, 1, 0, picture, QColor(255, 0, 255));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(1, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 0), qRgb(10, 20, 30));
    EXPECT_EQ(target.pixel(4, 0), qRgb(0, 255, 0));
}
