// dBASE tables read in their code page: the one the language-driver byte names, or, where
// DOS programs left that byte 0, the one the caller names.
#include "platform/Error.h"
#include "platform/dbf/Dbf.h"
#include "platform/text/CodePages.h"

#include <QFile>
#include <QTemporaryDir>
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
    QTemporaryDir dir;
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
         "Файл \"t.dbf\", запис 1, поле NAME: Текст не прочитано в кодуванні CP1251."},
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
