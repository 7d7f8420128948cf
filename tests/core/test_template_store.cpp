// The print-template store of the session over a real database: which templates serve a
// firm and period, one template by key, its file written out (never outside the temporary
// folder), files reloaded from a folder, the set code of a tax system and the check that
// no document uses a template.
#include "core/data/ConstUnit.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Stores print templates in SHABLON and checks how the session picks, writes out and reloads them.
// Periods and own firms are set up before each case, and add() then puts in one template and
// returns its key. Selection goes through a query that the caller owns: it is opened for a firm
// and period or for one key, and the same open query is then handed to ExtractTemplateFile.
// Reloading works on an in-memory data set instead, so that part involves no stored template.
class TemplateStoreTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base class comes first, because td1 is used on the next line.
        SessionTest::SetUp();
        td1->RunWrite([&] { testsupport::AddPeriodsAndOwnFirms(*td1); });
    }
    int add(const char* name, const char* kind, int firm, int period, int deleted = 0, int isDef = 0,
            const QVariant& file = QByteArray("bytes"), const QString& fileName = QStringLiteral("t.doc"))
    {
        // The key is taken from the generator before the insert, so the statement and the caller
        // share the same number. The defaults describe a live, non-standard template with a stored
        // file.
        const int key = td1->GetGeneratorValue(QStringLiteral("SHABLON_KEY_GEN"), true);
        td1->RunWrite([&] {
            // Parameter names and values are matched by position, nine of each, so a new column
            // needs an entry in both lists at the same place.
            td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_NAME, SH_KIND, SH_MF_ID, SH_PERIOD_ID, "
                                              "SH_IS_DELETED, SH_IS_DEF, SH_FILE, SH_FILENAME) VALUES (:K, :N, :D, :M, :P, "
                                              ":X, :F, :B, :FN)"),
                               {QStringLiteral("K"), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("M"),
                                QStringLiteral("P"), QStringLiteral("X"), QStringLiteral("F"), QStringLiteral("B"),
                                QStringLiteral("FN")},
                               {key, QString::fromUtf8(name), QString::fromUtf8(kind), firm, period, deleted, isDef, file,
                                fileName},
                               false);
        });
        return key;
    }
    QStringList names(db::Query& q)
    {
        QStringList list;
        // Starts from the first row wherever the query stands and leaves it at the end, so a
        // caller that reads fields afterwards has to move it back.
        for (q.first(); !q.eof(); q.next()) list << q.field(QStringLiteral("SH_NAME")).asString();
        return list;
    }
};

TEST(TemplateSetCode, FollowsTheTwoRates)
{
    struct Row {
        double vat, second;
        const char* code;
    };
    // Each rate gives one digit, 1 if it is above zero and 0 if it is zero; its size does not
    // matter, so 7 and 20 both give "10". A negative rate on either side gives an empty code.
    for (const Row& r : {Row{0, 0, "00"}, Row{20, 0, "10"}, Row{20, 5, "11"}, Row{0, 5, "01"}, Row{7, 0, "10"},
                         Row{-1, 0, ""}, Row{20, -0.5, ""}})
        EXPECT_EQ(TD1::TemplateSetCode(r.vat, r.second), QString::fromLatin1(r.code)) << r.vat << " " << r.second;
}

TEST_F(TemplateStoreTest, TemplatesOfAKindServeTheFirmAndItsPeriodOnly)
{
    add("Б рахунок", "Рахунки", 101, 0);
    add("А акт", "Акти", 101, 0);
    add("В рахунок періоду", "Рахунки", 102, 1);   // another firm's, for the whole period
    // The -1 here marks the template as deleted, and in the next line as a standard one; neither
    // may appear in the lists below.
    add("Стертий", "Рахунки", 101, 0, -1);
    add("Стандартний", "Рахунки", 101, 0, 0, -1);
    add("Чужий", "Рахунки", 201, 2);
    auto q = td1->NewQuery();
    td1->OpenTemplatesOfKind(*q, 1, 101, QString());
    // Without a kind, both kinds are returned, and sorted: the act was added second but comes
    // first. The third belongs to firm 102 and is listed because its period is 1.
    EXPECT_EQ(names(*q), (QStringList{QStringLiteral("А акт"), QStringLiteral("Б рахунок"), QStringLiteral("В рахунок періоду")}));
    EXPECT_TRUE(q->allFetched());
    td1->OpenTemplatesOfKind(*q, 1, 101, QStringLiteral("Рахунки"));
    EXPECT_EQ(names(*q), (QStringList{QStringLiteral("Б рахунок"), QStringLiteral("В рахунок періоду")}));
    // Another firm of another period sees neither.
    td1->OpenTemplatesOfKind(*q, 2, 202, QStringLiteral("Рахунки"));
    EXPECT_EQ(names(*q), QStringList{QStringLiteral("Чужий")});

    // Firm 999 and period 9 match nothing used above, which shows that OpenTemplates goes by the
    // key alone.
    const int key = add("Один", "Акти", 999, 9);
    td1->OpenTemplates(*q, key);
    EXPECT_EQ(names(*q), QStringList{QStringLiteral("Один")});
}

TEST_F(TemplateStoreTest, ExtractedFileStaysInTheTemporaryFolderWhateverItsName)
{
    // Canonical on both sides, so a symbolic link in the path of the temporary folder does not
    // make equal folders look different.
    const QString temp = QDir(core::GetSpecialFolder(core::sfProgramTemp)).canonicalPath();
    struct Row {
        const char* stored;
        const char* written;   // the file name in the temporary folder
    };
    // Folders in the stored name are dropped for both kinds of slash, leaving the last part. For
    // ".." no usable name remains, and "template" takes its place.
    for (const Row& r : {Row{"Рахунок.doc", "Рахунок.doc"}, Row{"../../втеча.doc", "втеча.doc"},
                         Row{"C:\\Шаблони\\акт.xls", "акт.xls"}, Row{"/etc/passwd", "passwd"}, Row{"..", "template"}}) {
        const int key = add("Файл", "Акти", 101, 0, 0, 0, QByteArray("вміст шаблону"), QString::fromUtf8(r.stored));
        auto q = td1->NewQuery();
        td1->OpenTemplates(*q, key);
        const QString path = TD1::ExtractTemplateFile(*q);
        ASSERT_FALSE(path.isEmpty()) << r.stored;
        EXPECT_EQ(QFileInfo(path).canonicalPath(), temp) << r.stored;
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(r.written));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("вміст шаблону"));
        // Closed before removal, since Windows does not delete an open file.
        file.close();
        QFile::remove(path);
    }
    // Nothing stored: no path, and a file of that name left from before is gone too.
    const int empty = add("Порожній", "Акти", 101, 0, 0, 0, QVariant(), QStringLiteral("порожній.doc"));
    // A leftover under the name of a template that has no stored file. It must be deleted, or a
    // caller could open old contents as if they were the template's.
    const QString stale = temp + QStringLiteral("/порожній.doc");
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    auto q = td1->NewQuery();
    td1->OpenTemplates(*q, empty);
    EXPECT_TRUE(TD1::ExtractTemplateFile(*q).isEmpty());
    EXPECT_FALSE(QFile::exists(stale));
}

TEST_F(TemplateStoreTest, ReloadingFilesKeepsAMissingOnesNameAndContents)
{
    testsupport::TempDir dir;
    QFile present(dir.filePath(QStringLiteral("є.doc")));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("новий вміст");
    present.close();

    data::MemDataSet ds;
    // The order matters: the checks below read by position, where column 1 is SH_FILENAME and
    // column 2 is SH_FILE.
    ds.setFieldDefs({{QStringLiteral("SH_NAME"), data::FieldKind::String, 50},
                     {QStringLiteral("SH_FILENAME"), data::FieldKind::String, 500},
                     {QStringLiteral("SH_FILE"), data::FieldKind::Blob}});
    ds.createDataSet();
    for (const char* f : {"є.doc", "нема.doc"}) {
        ds.append();
        ds.setValue(QStringLiteral("SH_NAME"), QString::fromUtf8(f));
        ds.setValue(QStringLiteral("SH_FILENAME"), QString::fromUtf8(f));
        ds.setValue(QStringLiteral("SH_FILE"), QByteArray("старий"));
        ds.post();
    }
    // Appending leaves the data set on the last record. Moving it to the first lets the check
    // below show that loading puts the position back after walking through the records.
    ds.setRecNo(1);
    QStringList missing;
    // One missing file makes the result false but does not stop the others from loading; its full
    // path goes into the list with the platform's separators.
    EXPECT_FALSE(TD1::LoadTemplateFiles(ds, dir.path() + QLatin1Char('/'), &missing));
    EXPECT_EQ(missing, QStringList{QDir::toNativeSeparators(dir.filePath(QStringLiteral("нема.doc")))});
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.value(0, 2).toByteArray(), QByteArray("новий вміст"));
    // The missing one: its name is its name, its file as it was.
    EXPECT_EQ(ds.value(1, 1).toString(), QStringLiteral("нема.doc"));
    EXPECT_EQ(ds.value(1, 2).toByteArray(), QByteArray("старий"));

    // The file appears later, and a second load finds it because the first one left its name in
    // the record.
    QFile again(dir.filePath(QStringLiteral("нема.doc")));
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write("знайдено");
    again.close();
    // Emptied first, so that the check below concerns the second load alone.
    missing.clear();
    EXPECT_TRUE(TD1::LoadTemplateFiles(ds, dir.path() + QLatin1Char('/'), &missing));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(ds.value(1, 2).toByteArray(), QByteArray("знайдено"));
}

} // namespace
