// dBASE tables read in their code page: the one the language-driver byte names, or, where
// DOS programs left that byte 0, the one the caller names.
#include "platform/Error.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using platform::CodePage;
namespace dbf = platform::dbf;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A table of one C and one M column holding the name twice, written in the page, its
// language-driver byte then set to the given one.
QString table(const QTemporaryDir& dir, const QString& name, CodePage page, unsigned char driver)
{
    const QString path = dir.filePath(name);
    {
        dbf::DbfWriter w(path, dbf::Level::IV, {dbf::StandardField(S("NAME"), 'C', 20), dbf::StandardField(S("NOTE"), 'M')},
                         page);
        w.appendRecord({S("Шевченко"), S("Шевченко")});
    }
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(29);
    f.write(QByteArray(1, char(driver)));
    return path;
}

} // namespace

TEST(DbfCodePage, ATableIsReadInItsMarkedPageOrElseInTheCallers)
{
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        CodePage written;
        unsigned char driver;
        CodePage unmarked;   // the caller's page
        bool marked;
        const char* refusal;   // empty: both cells read "Шевченко"
    };
    const Case cases[] = {
        {"CP866 marked, caller CP1251", CodePage::Oem, 0x65, CodePage::Ansi, true, ""},
        {"CP866 marked 0x26, caller CP1251", CodePage::Oem, 0x26, CodePage::Ansi, true, ""},
        {"CP1251 marked, caller CP866", CodePage::Ansi, 0xC9, CodePage::Oem, true, ""},
        {"CP866 unmarked, caller CP866", CodePage::Oem, 0x00, CodePage::Oem, false, ""},
        {"CP1251 unmarked, caller CP1251", CodePage::Ansi, 0x00, CodePage::Ansi, false, ""},
        // CP866 "Ш" is 0x98, the byte CP1251 lacks: the place and the page are named.
        {"CP866 unmarked, caller CP1251", CodePage::Oem, 0x00, CodePage::Ansi, false,
         "Файл \"t.dbf\", запис 1, поле NAME: Байт 0x98 не означає жодного символу в кодуванні CP1251."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = table(dir, S("t.dbf"), c.written, c.driver);
        if (*c.refusal) {
            try {
                dbf::ReadDbf(path, c.unmarked);
                ADD_FAILURE() << "read";
            } catch (const VedError& e) {
                EXPECT_EQ(e.text(), S(c.refusal));
            }
            continue;
        }
        const dbf::DbfTable t = dbf::ReadDbf(path, c.unmarked);
        EXPECT_EQ(t.pageMarked, c.marked);
        EXPECT_EQ(t.page, c.marked ? c.written : c.unmarked);
        ASSERT_EQ(t.records.size(), 1);
        EXPECT_EQ(t.records[0], (QVariantList{S("Шевченко"), S("Шевченко")}));
    }
}

// A table whose texts are UTF-8, as programs write tables today, is known as such whatever
// its header names: read as UTF-8 when the caller asks, else in its page byte for byte (the
// import window decodes them itself). One text in another page makes it no UTF-8 table.
TEST(DbfCodePage, ATableOfUtf8TextsIsKnownAsSuch)
{
    testsupport::TempDir dir;
    const QString name = S("Шевченко");
    const QByteArray utf8 = name.toUtf8();
    const QByteArray placeholder(utf8.size(), 'x');
    struct Case {
        const char* what;
        unsigned char driver;
        bool memoInUtf8;   // else the memo keeps CP1251 text
        bool utf8;
    };
    const Case cases[] = {
        {"unmarked", 0x00, true, true},
        {"marked CP1251", 0xC9, true, true},
        {"marked CP866", 0x65, true, true},
        {"a memo in CP1251 beside", 0x00, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(S("u.dbf"));
        {
            dbf::DbfWriter w(path, dbf::Level::IV,
                             {dbf::StandardField(S("NAME"), 'C', 20), dbf::StandardField(S("NOTE"), 'M')}, CodePage::Ansi);
            w.appendRecord({QString::fromLatin1(placeholder), c.memoInUtf8 ? QString::fromLatin1(placeholder) : S("Опис")});
        }
        // The placeholders become the UTF-8 bytes of the name, in the table and in its memo file.
        for (const QString& file : {path, dbf::DbfWriter::memoPath(path)}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            QByteArray bytes = f.readAll();
            bytes.replace(placeholder, utf8);
            if (file == path) bytes[29] = char(c.driver);
            f.seek(0);
            f.write(bytes);
        }
        const dbf::DbfTable asUtf8 = dbf::ReadDbf(path, CodePage::Ansi, QString(), dbf::Utf8Texts::AsUtf8);
        EXPECT_EQ(asUtf8.utf8, c.utf8);
        ASSERT_EQ(asUtf8.records.size(), 1);
        if (c.utf8) {
            EXPECT_EQ(asUtf8.records[0], (QVariantList{name, name}));
        } else {
            EXPECT_EQ(asUtf8.records[0].value(1), S("Опис"));
            EXPECT_NE(asUtf8.records[0].value(0), name);
        }
        const dbf::DbfTable inPage = dbf::ReadDbf(path, CodePage::Ansi);
        EXPECT_EQ(inPage.utf8, c.utf8);
        EXPECT_EQ(platform::EncodeText(inPage.records[0].value(0).toString(), inPage.page), utf8);
    }
}

// The Ukrainian apostrophe «ʼ» (U+02BC) that a keyboard types is kept as the «’» that
// CP1251 holds (0x92), as the database keeps it; a table of the DOS page, which has neither,
// gets the plain «'» that «’» gets. Another tool reads the tables so.
TEST(DbfCodePage, TheTypedApostropheIsKeptAsTheDatabaseKeepsIt)
{
    testsupport::TempDir dir;
    const struct {
        CodePage page;
        const char* file;
        QByteArray bytes;    // "ʼ" in the file
        const char* read;    // by this program and by dbfread
    } cases[] = {{CodePage::Ansi, "apostrophe-cp1251.dbf", QByteArray("\x92"), "М’ясо об’єкта"},
                 {CodePage::Oem, "apostrophe-cp866.dbf", QByteArray("'"), "М'ясо об'єкта"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(S(c.file));
        {
            dbf::DbfWriter w(path, dbf::Level::III, {dbf::StandardField(S("NAME"), 'C', 20)}, c.page);
            w.appendRecord({S("Мʼясо обʼєкта")});
        }
        testsupport::KeepTestOutput(path, S(c.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_TRUE(all.contains(platform::EncodeText(S("М"), c.page) + c.bytes + platform::EncodeText(S("ясо"), c.page)));
        const dbf::DbfTable t = dbf::ReadDbf(path);
        ASSERT_EQ(t.records.size(), 1);
        EXPECT_EQ(t.records[0][0].toString(), S(c.read));
        QProcess py;
        py.start(S("/usr/bin/python3"), {S("-c"), S("import sys, dbfread\n"
                                                     "for r in dbfread.DBF(sys.argv[1]): print(r['NAME'])\n"),
                                          path});
        ASSERT_TRUE(py.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), S(c.read))
            << py.readAllStandardError().toStdString();
    }
}
