// The default print templates over a real database: installed from the delivered folder
// (the files the build makes from their sources) with the rows and codes of the lists, set
// by set; installed again in place of the old master copies, or not at all when a
// statement fails; reloaded from files; every delivered report template readable by the
// report engine.
#include "core/data/TableDict.h"
#include "core/session/DefaultTemplates.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/report/ReportTemplate.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Cyrillic names in the literals need decoding as UTF-8; reading them as Latin-1 would turn each
// letter into two wrong characters.
QString dt(const char* text) { return QString::fromUtf8(text); }
// The value must end in a slash, because folder names such as report/ and set codes are appended
// to it directly.
const QString kDelivered = QStringLiteral(VEDARII_TEMPLATES_DIR);

// One SHABLON row, read into plain values so that it outlives the query. masters() fills it by
// position, so the order of the members matters. hasFile tells a NULL file column from a file of
// zero length, which both leave file empty.
struct Row {
    QString kind, name, fileName, category, code;
    QByteArray file;
    bool hasFile = false;
};

// Each test starts from the session's own test database and talks to it through td1; the helpers
// read back what an installation stored.
class DefaultTemplates : public testsupport::SessionTest {
protected:
    // The master copies in installation order.
    QList<Row> masters()
    {
        QList<Row> rows;
        auto q = td1->NewQuery();
        // The tests compare rows with the lists by index, so they rely on keys that grow in the
        // order of insertion.
        q->setSql(QStringLiteral("SELECT * FROM SHABLON WHERE SH_IS_DEF=-1 ORDER BY SH_KEY_ID"));
        q->open();
        for (; !q->eof(); q->next()) {
            Row r{q->field(QStringLiteral("SH_KIND")).asString(), q->field(QStringLiteral("SH_NAME")).asString(),
                  q->field(QStringLiteral("SH_FILENAME")).asString(), q->field(QStringLiteral("SH_DEF_NAME")).asString(),
                  q->field(QStringLiteral("SH_DEF_CODE")).asString(), {}, !q->field(QStringLiteral("SH_FILE")).isNull()};
            // The bytes are read only for a row that has them; otherwise file stays empty and
            // hasFile is false.
            if (r.hasFile) r.file = q->field(QStringLiteral("SH_FILE")).asBytes();
            // A master copy belongs to no firm and no period and is not deleted. Checking it here
            // covers every test that reads the rows.
            EXPECT_EQ(q->field(QStringLiteral("SH_MF_ID")).asInteger(), 0);
            EXPECT_EQ(q->field(QStringLiteral("SH_PERIOD_ID")).asInteger(), 0);
            EXPECT_EQ(q->field(QStringLiteral("SH_IS_DELETED")).asInteger(), 0);
            rows << r;
        }
        return rows;
    }
    // Installs into the test database from a folder given with its trailing slash. The result
    // tells success, and error, when passed, receives the text of the failure.
    bool install(const QString& folder, QString* error = nullptr)
    {
        return td1->InstallDefaultTemplates(QString(), QString(), nullptr, folder, QString(), QString(), dbPath, error);
    }
    // The condition is pasted into the statement as it stands, so it must be complete SQL with its
    // own quotes.
    int count(const QString& where)
    {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT COUNT(*) FROM SHABLON WHERE ") + where);
        q->open();
        return q->field(0).asInteger();
    }
};

// A file that cannot be opened gives empty bytes. Two unreadable sides would therefore compare
// equal, which is why the callers also check that the stored file is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Pins sizes, ends and a few rows of the lists. Adding or removing a template moves the indexes
// here and the totals 114 and 270 in the other tests.
TEST(DefaultTemplateLists, HoldTheRowsOfTheLists)
{
    const auto& reports = core::DefaultReportTemplates();
    ASSERT_EQ(reports.size(), 114);
    EXPECT_EQ(reports[0].code, 1);
    EXPECT_EQ(reports[0].file, dt("_Книга_продаж.xls"));
    // "Баланс дог заказ кат" followed by N: codes 36 to 40.
    EXPECT_EQ(reports[35].name, dt("Баланс дог заказ кат1"));
    EXPECT_EQ(reports[35].file, dt("_Баланс_дог_заказ_кат1.frf"));
    EXPECT_EQ(reports[39].code, 40);
    EXPECT_EQ(reports[39].file, dt("_Баланс_дог_заказ_кат5.frf"));
    // Codes do not follow positions to the end: index 39 holds code 40, but index 99 holds 1000,
    // so a code cannot be worked out from an index.
    EXPECT_EQ(reports[99].code, 1000);
    EXPECT_EQ(reports[113].kind, QStringLiteral("TSFirm2"));
    EXPECT_EQ(reports[113].code, 1220);
    ASSERT_EQ(core::DefaultDocumentTemplates().size(), 33);
    EXPECT_EQ(core::DefaultDocumentTemplates().last().code, 137);
    ASSERT_EQ(core::DefaultOrderTemplates().size(), 6);
    EXPECT_EQ(core::DefaultOrderTemplates().last().kind, QStringLiteral("PROEKT"));
}

TEST_F(DefaultTemplates, InstalledFromTheDeliveredFolderSetBySet)
{
    QString error;
    ASSERT_TRUE(install(kDelivered, &error)) << error.toStdString();
    const QList<Row> rows = masters();
    // Each of the four sets holds 33 document and 6 order templates, 39 in all, so the total is
    // 114 + 156 = 270. The assertion must stop the test, since the loops below index the rows.
    ASSERT_EQ(rows.size(), 114 + 4 * 39);
    for (int i = 0; i < 114; ++i) {
        const core::DefaultTemplate& d = core::DefaultReportTemplates()[i];
        SCOPED_TRACE(d.file.toStdString());
        // Report rows store the kind as the list has it, while the rows of the sets below store
        // the caption of the table.
        EXPECT_EQ(rows[i].kind, d.kind);
        EXPECT_EQ(rows[i].name, d.name);
        EXPECT_EQ(rows[i].fileName, d.file);
        EXPECT_EQ(rows[i].category, QStringLiteral("REPORT"));
        EXPECT_EQ(rows[i].code, QString::number(d.code));
        EXPECT_EQ(rows[i].file, fileBytes(kDelivered + QStringLiteral("report/") + d.file));
        EXPECT_FALSE(rows[i].file.isEmpty());
    }
    // Within a set the documents come first and the orders after them, so the expected list is
    // joined in that order.
    QList<core::DefaultTemplate> documents = core::DefaultDocumentTemplates();
    documents << core::DefaultOrderTemplates();
    // The running index goes on after the reports and passes through all the sets, from 114 to
    // 269, so the order of the set codes is checked as well.
    int at = 114;
    for (const QString& set : core::TemplateSetCodes()) {
        for (const core::DefaultTemplate& d : documents) {
            const Row& r = rows[at++];
            SCOPED_TRACE((set + QLatin1Char('/') + d.file).toStdString());
            EXPECT_EQ(r.category, set);
            EXPECT_EQ(r.kind, core::TableCaption(d.kind));
            EXPECT_EQ(r.name, d.name);
            EXPECT_EQ(r.code, QString::number(d.code));
            EXPECT_EQ(r.fileName, d.file);
            EXPECT_EQ(r.file, fileBytes(kDelivered + set + QLatin1Char('/') + d.file));
            EXPECT_FALSE(r.file.isEmpty());
        }
    }
    // The first row after the reports has the caption of SCHET, a fixed point that does not depend
    // on the loop above.
    EXPECT_EQ(rows[114].kind, core::TableCaption(QStringLiteral("SCHET")));
    // The sets differ where the firm's taxes do: a VAT payer's invoice names VAT.
    EXPECT_NE(fileBytes(kDelivered + dt("00/Счет.xls")), fileBytes(kDelivered + dt("10/Счет.xls")));
    EXPECT_NE(fileBytes(kDelivered + dt("10/Счет.xls")), fileBytes(kDelivered + dt("11/Счет.xls")));
}

TEST_F(DefaultTemplates, WithoutTheFilesEveryRowSaysSoAndAnEmptyFolderInstallsNothing)
{
    // With no folder named, the call succeeds and leaves no master copies, unlike a named folder
    // that has no files in it.
    ASSERT_TRUE(install(QString()));
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1")), 0);
    testsupport::TempDir empty;
    ASSERT_TRUE(install(empty.path() + QLatin1Char('/')));
    const QList<Row> rows = masters();
    ASSERT_EQ(rows.size(), 270);
    for (const Row& r : rows) {
        // A row is still made for every template; the mark before its file name shows that the
        // file was not found, and the file column stays NULL.
        EXPECT_TRUE(r.fileName.startsWith(QStringLiteral("???: "))) << r.fileName.toStdString();
        EXPECT_FALSE(r.hasFile);
    }
}

// The second run uses an empty folder, so its rows carry the mark and can be told from those of
// the first run.
TEST_F(DefaultTemplates, InstallingAgainReplacesOnlyTheMasterCopies)
{
    ASSERT_TRUE(install(kDelivered));
    td1->RunWrite([&] {
        // The working copy has SH_IS_DEF 0 but the set code 10, like some master copies. Deleting
        // by set code alone would take it too.
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_NAME, SH_KIND, SH_FILENAME, SH_MF_ID, SH_IS_DEF, "
                                          "SH_DEF_NAME) VALUES ('Мій', 'Рахунки', 'my.xls', 101, 0, '10')"),
                           {}, {}, false);
    });
    testsupport::TempDir empty;
    ASSERT_TRUE(install(empty.path() + QLatin1Char('/')));
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1")), 270) << "the old master copies are gone, not doubled";
    // The question marks are escaped because two of them before an apostrophe form a trigraph,
    // which some compilers replace with another character.
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1 AND SH_FILENAME STARTING WITH '\?\?\?'")), 270);
    EXPECT_EQ(count(QStringLiteral("SH_NAME='Мій'")), 1) << "a working copy stays";
}

TEST_F(DefaultTemplates, AFailingStatementLeavesTheOldMasterCopies)
{
    ASSERT_TRUE(install(kDelivered));
    // A row the database refuses, late in the installation.
    td1->RunWrite([&] {
        auto q = td1->NewWriteQuery();
        // The exception is created in a write of its own, since the trigger in the next one refers
        // to it by name.
        q->setSql(QStringLiteral("CREATE EXCEPTION REFUSED_TEMPLATE 'refused'"));
        q->exec();
    });
    td1->RunWrite([&] {
        auto q = td1->NewWriteQuery();
        // Only one template of set 11 is refused, so rows inserted earlier in the same run have to
        // be undone. Position 99 makes the trigger run after those with lower positions.
        q->setSql(QStringLiteral("CREATE TRIGGER SHABLON_REFUSE FOR SHABLON ACTIVE BEFORE INSERT POSITION 99 AS BEGIN "
                                 "IF (NEW.SH_DEF_CODE = '206' AND NEW.SH_DEF_NAME = '11') THEN EXCEPTION REFUSED_TEMPLATE; END"));
        q->exec();
    });
    testsupport::TempDir empty;
    QString error;
    EXPECT_FALSE(install(empty.path() + QLatin1Char('/'), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("refused"))) << error.toStdString();
    // The count alone would not tell old rows from new, as both runs make 270. The first run had
    // its files, so a marked name could only come from the failed one.
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1")), 270);
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1 AND SH_FILENAME STARTING WITH '\?\?\?'")), 0) << "nothing of the failed run";
}

// The letters must be the extension: REPORT.FRF counts, frf.xls does not, and a key without a row
// gives false instead of an error.
TEST_F(DefaultTemplates, ReportTemplatesAreKnownByTheirExtensionInAnyCase)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_NAME, SH_KIND, SH_FILENAME) VALUES "
                                          "(9001, 'a', 'k', 'REPORT.FRF')"),
                           {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_NAME, SH_KIND, SH_FILENAME) VALUES "
                                          "(9002, 'b', 'k', 'frf.xls')"),
                           {}, {}, false);
    });
    EXPECT_TRUE(td1->IsFastReportTemplate(9001));
    EXPECT_FALSE(td1->IsFastReportTemplate(9002));
    EXPECT_FALSE(td1->IsFastReportTemplate(9999));
}

TEST_F(DefaultTemplates, ReloadingFromAFolderKeepsWhatIsMissing)
{
    testsupport::TempDir folder;
    QFile present(folder.filePath(QStringLiteral("present.xls")));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.write("new bytes");
    // Closing flushes the bytes to disk before the reload reads the file.
    present.close();
    td1->RunWrite([&] {
        // Both rows begin with the same old bytes, so whatever differs afterwards comes from the
        // reload.
        for (auto [key, name] : {std::pair{9101, "present.xls"}, std::pair{9102, "gone.xls"}})
            td1->ExecSqlParams(QStringLiteral("INSERT INTO SHABLON (SH_KEY_ID, SH_NAME, SH_KIND, SH_FILENAME, SH_FILE) "
                                              "VALUES (:K, 'n', 'k', :F, :B)"),
                               {QStringLiteral("K"), QStringLiteral("F"), QStringLiteral("B")},
                               {key, QString::fromLatin1(name), QByteArray("old bytes")}, false);
    });
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM SHABLON WHERE SH_KEY_ID IN (9101, 9102) ORDER BY SH_KEY_ID"));
    q->open();
    td1->LoadTemplateFiles(*q, folder.path() + QLatin1Char('/'));
    // The query is opened again so that the checks see what was stored and not the values fetched
    // before the reload.
    q->close();
    q->open();
    EXPECT_EQ(q->field(QStringLiteral("SH_FILE")).asBytes(), QByteArray("new bytes"));
    EXPECT_EQ(q->field(QStringLiteral("SH_FILENAME")).asString(), QStringLiteral("present.xls"));
    q->next();
    EXPECT_EQ(q->field(QStringLiteral("SH_FILE")).asBytes(), QByteArray("old bytes"));
    // The missing file's name gives way to a message with the full path in the platform's own
    // separators, while the old bytes above survive.
    EXPECT_EQ(q->field(QStringLiteral("SH_FILENAME")).asString(),
              dt("Файл не знайдено: ") + QDir::toNativeSeparators(folder.filePath(QStringLiteral("gone.xls"))));
}

TEST_F(DefaultTemplates, TouchingRewritesEveryMasterCopyWithItsOwnValues)
{
    testsupport::TempDir empty;
    ASSERT_TRUE(install(empty.path() + QLatin1Char('/')));
    td1->TouchDefaultTemplates();
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1")), 270);
    // The REPORT category still has its 114 rows, so the rewrite has not mixed the categories or
    // lost rows.
    EXPECT_EQ(count(QStringLiteral("SH_IS_DEF=-1 AND SH_DEF_NAME='REPORT'")), 114);
}

TEST(DeliveredTemplates, EveryReportTemplateIsReadByTheEngine)
{
    QStringList files;
    for (const QString& folder : {QStringLiteral("report"), QStringLiteral("00"), QStringLiteral("11")})
        for (const QString& name : QDir(kDelivered + folder).entryList({QStringLiteral("*.frf")}, QDir::Files))
            files << kDelivered + folder + QLatin1Char('/') + name;
    // A wrong path gives an empty list, and the loop below would then pass without reading
    // anything; the lower bound prevents that.
    EXPECT_GE(files.size(), 80 + 4);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // The error is caught for each file, so one unreadable template is reported and the rest
        // are still tried.
        try {
            const report::Template tpl = report::ParseTemplate(fileBytes(file), QFileInfo(file).fileName());
            EXPECT_FALSE(tpl.pages.isEmpty());
            EXPECT_FALSE(tpl.title.isEmpty());
        } catch (const VedError& e) {
            ADD_FAILURE() << e.text().toStdString();
        }
    }
}
