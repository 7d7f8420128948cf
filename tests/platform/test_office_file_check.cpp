// Office documents told from other files by their content: the delivered templates pass
// for their own kind and no other, and a text file, a cut workbook or document, and a zip
// package of another kind are refused with why. Packages are made by other tools
// (openpyxl, Python's zipfile).
#include "platform/archive/OfficeFileCheck.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using platform::OfficeDocumentKind;
using platform::OfficeDocumentProblem;

// One refusal wording serves compound files, RTF and zip packages alike. It is compared as a whole
// string, so a change of the checker's message has to be made here too.
const QString kCut = QStringLiteral("файл обрізаний або пошкоджений: частини даних, оголошених у ньому самому, у файлі немає");

// The delivered templates of one extension.
QStringList deliveredTemplates(const QString& suffix)
{
    QStringList files;
    // A name filter matches the whole file name, so "*.doc" and "*.xls" do not take in .docx or
    // .xlsx files. Subdirectories are searched as well.
    QDirIterator it(QStringLiteral(VEDARII_TEMPLATES_DIR), {QStringLiteral("*.") + suffix}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // QDirIterator promises no order. Sorting makes the cut test, which takes the first few files
    // with mid(), work on the same ones each run.
    files.sort();
    return files;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // and the function goes on to return empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Runs a Python script that writes the file named by its first argument.
QByteArray madeByPython(const QString& script)
{
    // The script's file lives in a directory of its own. The bytes are read before the function
    // returns, so callers hold the content and do not depend on the path.
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("made"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // This is false both when Python could not be started and when it ran past 60 seconds. The
    // exit code below covers a script that started and failed, for example on a missing openpyxl,
    // and prints its error output.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return readAll(path);
}

TEST(OfficeFileCheck, TheDeliveredTemplatesAreWholeDocumentsOfTheirOwnKindOnly)
{
    const QStringList docs = deliveredTemplates(QStringLiteral("doc"));
    const QStringList books = deliveredTemplates(QStringLiteral("xls"));
    // Without these lower bounds a wrong or empty template directory would give empty lists, and
    // the loops below would pass having checked nothing.
    ASSERT_GE(docs.size(), 3);
    ASSERT_GE(books.size(), 10);
    for (const QString& file : docs) {
        const QByteArray bytes = readAll(file);
        EXPECT_EQ(OfficeDocumentProblem(bytes, OfficeDocumentKind::Text), QString()) << file.toStdString();
        // The same bytes are asked about as the other kind, so a checker that accepted every whole
        // compound file would fail here.
        EXPECT_EQ(OfficeDocumentProblem(bytes, OfficeDocumentKind::Spreadsheet),
                  QStringLiteral("це документ Word, а не книга Excel"))
            << file.toStdString();
    }
    for (const QString& file : books) {
        const QByteArray bytes = readAll(file);
        EXPECT_EQ(OfficeDocumentProblem(bytes, OfficeDocumentKind::Spreadsheet), QString()) << file.toStdString();
        EXPECT_EQ(OfficeDocumentProblem(bytes, OfficeDocumentKind::Text), QStringLiteral("це книга Excel, а не документ Word"))
            << file.toStdString();
    }
}

// A compound file cut anywhere (in its header, its tables, its streams or a sector short)
// lacks what it declares.
TEST(OfficeFileCheck, ACutWorkbookOrDocumentIsRefusedWhereverItWasCut)
{
    // The first four workbooks and first two documents in name order are enough, since each is cut
    // at seven places.
    QStringList files = deliveredTemplates(QStringLiteral("xls")).mid(0, 4);
    files << deliveredTemplates(QStringLiteral("doc")).mid(0, 2);
    for (const QString& file : files) {
        const QByteArray whole = readAll(file);
        // The kind follows the extension, so the expected refusal can come only from the cut and
        // not from a wrong kind.
        const OfficeDocumentKind kind =
            file.endsWith(QLatin1String(".doc")) ? OfficeDocumentKind::Text : OfficeDocumentKind::Spreadsheet;
        // 300 bytes ends inside the 512-byte header and 512 just after it; the rest fall further
        // in, down to one byte short. A file of 30000 bytes is also cut to 10000, 15000, 29488 and
        // 29999. The templates must be longer than 1024 bytes, because left() with a larger size
        // returns the whole file.
        for (const qsizetype size : {qsizetype(300), qsizetype(512), qsizetype(1024), whole.size() / 3, whole.size() / 2,
                                     whole.size() - 512, whole.size() - 1}) {
            // The trace names the file and the cut in a failure message, as the expectation itself
            // shows only the two texts.
            SCOPED_TRACE(QStringLiteral("%1 cut to %2 of %3").arg(file).arg(size).arg(whole.size()).toStdString());
            EXPECT_EQ(OfficeDocumentProblem(whole.left(size), kind), kCut);
        }
    }
}

TEST(OfficeFileCheck, TextAndOtherFilesAreToldForWhatTheyAre)
{
    // An empty problem means the file is accepted. Byte arrays holding zeros are given their
    // length, or they would end at the first zero. HTML counts as plain text, and so does RTF when
    // a spreadsheet is wanted, while RTF for a text passes. The cut RTF leaves two groups open; a
    // line end after the last brace does no harm.
    const struct {
        const char* title;
        QByteArray bytes;
        OfficeDocumentKind kind;
        QString problem;
    } cases[] = {
        {"text", "This is not a spreadsheet\r\n", OfficeDocumentKind::Spreadsheet,
         QStringLiteral("це звичайний текстовий файл, а не книга Excel")},
        {"Ukrainian text", "Рахунок № 1\nСума 100,00\n", OfficeDocumentKind::Text,
         QStringLiteral("це звичайний текстовий файл, а не документ Word")},
        {"HTML", "<html><body><table><tr><td>1</td></tr></table></body></html>", OfficeDocumentKind::Spreadsheet,
         QStringLiteral("це звичайний текстовий файл, а не книга Excel")},
        {"empty", QByteArray(), OfficeDocumentKind::Spreadsheet, QStringLiteral("файл порожній")},
        {"binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), OfficeDocumentKind::Text,
         QStringLiteral("вміст файлу не є ні документом Word, ні книгою Excel")},
        {"a compound file's signature and nothing else", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
         OfficeDocumentKind::Spreadsheet, kCut},
        {"RTF", "{\\rtf1\\ansi Рахунок}\r\n", OfficeDocumentKind::Text, QString()},
        {"RTF cut", "{\\rtf1\\ansi {\\b Рахунок", OfficeDocumentKind::Text, kCut},
        {"RTF for a spreadsheet", "{\\rtf1\\ansi Рахунок}", OfficeDocumentKind::Spreadsheet,
         QStringLiteral("це звичайний текстовий файл, а не книга Excel")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OfficeDocumentProblem(c.bytes, c.kind), c.problem) << c.title;
}

// Zip packages: OpenDocument by its mimetype, Office Open XML by its content types, each
// for its own kind; a cut one or a zip of anything else is refused.
TEST(OfficeFileCheck, PackagesAreTakenForTheirKindAndACutOneIsRefused)
{
    const QByteArray xlsx = madeByPython(QStringLiteral("import sys, openpyxl\n"
                                                        "book = openpyxl.Workbook()\n"
                                                        "book.active['A1'] = 'Рахунок'\n"
                                                        "book.save(sys.argv[1])\n"));
    // An empty argument leaves its entry out, because Python takes '' as false. So ("", "") makes
    // a zip with only content.xml in it.
    const auto package = [](const char* mimetype, const char* contentTypes) {
        // The two-argument arg() fills both places of %1 and %2 in one pass. The values go into
        // single-quoted Python strings, so they may hold double quotes, as the content types do,
        // but no single quote. The mimetype is written first and uncompressed, as OpenDocument
        // asks.
        return madeByPython(QStringLiteral("import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                           "if '%1': z.writestr('mimetype', '%1', compress_type=zipfile.ZIP_STORED)\n"
                                           "if '%2': z.writestr('[Content_Types].xml', '%2', "
                                           "compress_type=zipfile.ZIP_DEFLATED)\n"
                                           "z.writestr('content.xml', '<x>' + 'Рахунок ' * 2000 + '</x>', "
                                           "compress_type=zipfile.ZIP_DEFLATED)\n"
                                           "z.close()\n")
                                .arg(QString::fromLatin1(mimetype), QString::fromLatin1(contentTypes)));
    };
    const QByteArray odt = package("application/vnd.oasis.opendocument.text", "");
    const QByteArray ods = package("application/vnd.oasis.opendocument.spreadsheet", "");
    const QByteArray docx =
        package("", "<Types><Override PartName=\"/word/document.xml\" ContentType=\"application/"
                    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    const QByteArray zip = package("", "");
    // The refusals name the family found, and for OpenDocument its mimetype too. A zip keeps its
    // directory at the end, so even the loss of the last byte damages it. The two-thirds cut is
    // whole-number arithmetic: 5000 bytes would give 3333.
    const struct {
        const char* title;
        QByteArray bytes;
        OfficeDocumentKind kind;
        QString problem;
    } cases[] = {
        {"xlsx", xlsx, OfficeDocumentKind::Spreadsheet, QString()},
        {"xlsx for a text", xlsx, OfficeDocumentKind::Text,
         QStringLiteral("це документ Office Open XML іншого виду, а не документ Word")},
        {"ods", ods, OfficeDocumentKind::Spreadsheet, QString()},
        {"odt", odt, OfficeDocumentKind::Text, QString()},
        {"odt for a spreadsheet", odt, OfficeDocumentKind::Spreadsheet,
         QStringLiteral("це документ OpenDocument іншого виду (application/vnd.oasis.opendocument.text), а не книга Excel")},
        {"docx", docx, OfficeDocumentKind::Text, QString()},
        {"plain zip", zip, OfficeDocumentKind::Spreadsheet, QStringLiteral("це zip-архів, а не книга Excel")},
        {"xlsx cut", xlsx.left(xlsx.size() * 2 / 3), OfficeDocumentKind::Spreadsheet, kCut},
        {"xlsx without its last byte", xlsx.left(xlsx.size() - 1), OfficeDocumentKind::Spreadsheet, kCut},
        {"odt cut", odt.left(odt.size() / 2), OfficeDocumentKind::Text, kCut},
    };
    for (const auto& c : cases) EXPECT_EQ(OfficeDocumentProblem(c.bytes, c.kind), c.problem) << c.title;
}

} // namespace
