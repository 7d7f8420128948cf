// Drawings among a record's files converted for mailing, the table texts of "Форма"
// drawings and the export pages of a CAD stand stored as its files. The conversions use the
// program's CAD driver with a plot of the test standing in; the tables are read by the
// program's own driver.
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/cad/Cad.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/office/OfficeProcess.h"
#include "core/data/ConstUnit.h"
#include "support/OfficeReadBack.h"
#include "support/PrivateFiles.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Kept apart from the driver because the factory makes a new driver on each request. The calls of
// all of them gather here and can be read after the drivers are gone.
struct TestCadLog {
    QStringList calls;
};

// The program's own CAD driver, with plotting (which it does not do yet) standing in.
class TestCad : public cad::TACad_Vedarii {
public:
    // The log is held by reference and must outlive the driver; the fixture owns it.
    explicit TestCad(TestCadLog& log) : m_log(log) {}
    bool OpenDrawing(const QString& fileName) override
    {
        // Just the file name is noted: the folder is a temporary one and differs from run to run.
        m_log.calls << QStringLiteral("open ") + QFileInfo(fileName).fileName();
        return true;
    }
    bool CloseDrawing(bool, const QString&) override
    {
        m_log.calls << QStringLiteral("close");
        return true;
    }
    // Notes the call and leaves a small file where a real plot would. An empty drawingFile shows
    // in the log as two spaces after "plot", which is how the PDF test recognises a plot of the
    // drawing already opened.
    bool PlotLayoutsToFile(const QString& drawingFile, const QString& layout, const QString& outFile,
                           const QString& plotConfig, bool, bool& portrait) override
    {
        m_log.calls << QStringLiteral("plot %1 %2 %3").arg(QFileInfo(drawingFile).fileName(), layout, plotConfig);
        if (outFile.endsWith(QStringLiteral(".ps"))) {
            QFile f(outFile);
            f.open(QIODevice::WriteOnly);
            f.write("%!PS-Adobe-3.0\n");
        } else {
            // The format is named in save(), so a BMP is written whatever extension the caller
            // chose.
            QImage image(40, 20, QImage::Format_RGB32);
            image.fill(Qt::white);
            image.save(outFile, "BMP");
        }
        // An output for the caller: the page is not portrait, in keeping with the picture 40 wide
        // and 20 high.
        portrait = false;
        return true;
    }

private:
    TestCadLog& m_log;
};

// Fixture with a session, a TD2 and a CAD driver that records its calls. The driver, the hooks and
// the D1 pointer are shared by the whole process, so whatever is set here or in a test is undone
// in TearDown.
class DrawingTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // D1 points at this fixture's session before TD2 is made, and is cleared again only after
        // TD2 is gone.
        D1 = td1.get();
        d2 = std::make_unique<TD2>();
        // The factory captures the fixture, so the driver has to be unregistered before the
        // fixture dies.
        TCad::RegisterDriver(QStringLiteral("TestCad"), [this] { return std::make_unique<TestCad>(log); });
        // The driver is chosen by this setting: its value must equal the registered name. The page
        // and the two plot configurations set next come back in the logged calls.
        settings.append(QStringLiteral("Програми: Cad - версія"), QStringLiteral("TestCad"));
        settings.append(QStringLiteral("Форма: Autocad сторінка"), QStringLiteral("Аркуш1"));
        settings.append(QStringLiteral("Cad: BMP Plot Config"), QStringLiteral("bmp.pc3"));
        settings.append(QStringLiteral("Cad: Adobe PDF Plot Config"), QStringLiteral("pdf.pc3"));
        // On Unix Qt takes its temporary folder from TMPDIR, so temporary files land in a folder
        // of this test. The variable is removed in TearDown, since the folder goes with the
        // fixture.
        qputenv("TMPDIR", tmp.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        TCad::UnregisterDriver(QStringLiteral("TestCad"));
        // The tests install callbacks that refer to their own locals; emptying both hooks keeps a
        // later test from calling into them.
        TD2::SetPdfMerger({});
        TD2::SetCadExportPagePrinter({});
        d2.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // A message's files: a drawing and a text.
    void fillFiles()
    {
        // The order of the fields matters: the tests read cells by position, 0 for the name and 1
        // for the contents.
        files.setFieldDefs({{QStringLiteral("NAME"), data::FieldKind::String, 200},
                            {QStringLiteral("DATA"), data::FieldKind::Blob, 0}});
        files.createDataSet();
        // The upper-case extension is deliberate: the drawing must be recognised by it just the
        // same. The bytes are no real drawing, which is enough because the plot of the test does
        // not read them.
        for (auto [name, bytes] : {std::pair{"план.DWG", QByteArray("AC1024 drawing")}, std::pair{"умови.txt", QByteArray("text")}}) {
            files.append();
            files.setValue(QStringLiteral("NAME"), QString::fromUtf8(name));
            files.setValue(QStringLiteral("DATA"), bytes);
            files.post();
        }
    }
    testsupport::TempDir tmp;
    TestCadLog log;
    std::unique_ptr<TD2> d2;
    core::SettingsList settings;
    data::MemDataSet files;
};

TEST_F(DrawingTest, DrawingBecomesAWordDocumentWithItsPicture)
{
    fillFiles();
    // The method picks the target: 1 gives a Word document, 2 a PDF, and 0 leaves drawings alone.
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("1"));
    settings.append(QStringLiteral("Програми: Microsoft Word - версія"), QStringLiteral("Writer Open Office"));
    // Works in place: the drawing's row gets a new name and new contents, while the text file's
    // row must come out untouched.
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    // The program's office process is ended before the document is handed to the second office for
    // reading back.
    office::OfficeProcess::instance().stop();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("план.doc"));
    const QByteArray document = files.value(0, 1).toByteArray();
    // Checks the contents as well as the name: a drawing that had merely been renamed to .doc
    // would fail here.
    EXPECT_TRUE(document.startsWith("\xD0\xCF\x11\xE0")) << "a Word 97 document";
    // Read by another office: the picture is in it.
    const QString doc = tmp.filePath(QStringLiteral("back.doc"));
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document);
    }
    // If the conversion yields no file, value(0) is an empty name and the open below fails the
    // test.
    const QString odt = testsupport::ConvertWithOffice({doc}, QStringLiteral("odt:writer8"), tmp.path()).value(0);
    QFile back(odt);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // An ODT is a zip archive, and entry names stand uncompressed in it, so the picture's folder
    // can be found in the raw bytes.
    EXPECT_TRUE(back.readAll().contains("Pictures/"));
    EXPECT_EQ(files.value(1, 0).toString(), QStringLiteral("умови.txt"));
    EXPECT_EQ(files.value(1, 1).toByteArray(), QByteArray("text"));
    // For a picture the plot gets the file itself, with no separate open and close, and uses the
    // BMP configuration from the settings.
    EXPECT_EQ(log.calls, QStringList{QStringLiteral("plot план.DWG Аркуш1 bmp.pc3")});
}

TEST_F(DrawingTest, DrawingBecomesAPdfThroughTheMerge)
{
    fillFiles();
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("2"));
    QStringList merged;
    // Stands in for the merge: keeps the list of its inputs and writes recognisable contents,
    // which must then turn up in the attachment's row.
    TD2::SetPdfMerger([&](const QStringList& in, const QString& out) {
        merged = in;
        QFile f(out);
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4 merged");
        return true;
    });
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("план.pdf"));
    EXPECT_EQ(files.value(0, 1).toByteArray(), QByteArray("%PDF-1.4 merged"));
    // Fatal, because first() below needs an element. One page was plotted, so one PostScript file
    // reaches the merge.
    ASSERT_EQ(merged.size(), 1);
    EXPECT_TRUE(merged.first().endsWith(QStringLiteral("план_plot.ps")));
    // This way the drawing is opened, plotted and closed. The plot names no file because it works
    // on the open drawing, hence the two spaces in the middle entry.
    EXPECT_EQ(log.calls, (QStringList{QStringLiteral("open план.DWG"), QStringLiteral("plot  Аркуш1 pdf.pc3"),
                                      QStringLiteral("close")}));
}

TEST_F(DrawingTest, DrawingThatCannotBeConvertedGoesAsItIsAndTheUserIsTold)
{
    fillFiles();
    // No conversion asked for: nothing happens and nothing is said.
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("0"));
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("план.DWG"));
    EXPECT_TRUE(messages->texts().isEmpty());

    // A PDF without the merge, and no CAD application at all.
    settings.setValue(QStringLiteral("Cad: Export Method"), QStringLiteral("2"));
    // No merger is set in this test, so the PDF method has nothing to hand its pages to.
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    settings.setValue(QStringLiteral("Cad: Export Method"), QStringLiteral("1"));
    // No driver is registered under this name here, so this call fails for another reason than the
    // one before and must say so in its own message.
    settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("AutoCAD"));
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    // Checked after both failures: the row still has its first name and bytes, so the message can
    // go out with the drawing as it was.
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("план.DWG"));
    EXPECT_EQ(files.value(0, 1).toByteArray(), QByteArray("AC1024 drawing"));
    // One message for each failed call. The text file is not mentioned in either, since it was not
    // to be converted.
    ASSERT_EQ(messages->texts().size(), 2);
    EXPECT_EQ(messages->texts().at(0), QStringLiteral("Креслення не перетворено і буде передано як є:\r\nплан.DWG: "
                                                      "Перетворення креслень у PDF ще не підключено."));
    EXPECT_EQ(messages->texts().at(1), QStringLiteral("Креслення не перетворено і буде передано як є:\r\nплан.DWG: "
                                                      "Програму CAD \"AutoCAD\" не підключено: креслення не можна перетворити."));
}

TEST_F(DrawingTest, FormaDrawingTablesAreRead)
{
    // The form's first drawing holds two tables; its second attachment is passed over.
    auto drawing = cad::DxfDrawing::CreateNew();
    // The cells are given row by row: "Стенд", "Площа", then "A1", "12". The reader goes down the
    // columns, so the expected line has "A1" before "Площа".
    cad::AddTable(*drawing, drawing->ModelSpace(), 2, 2, {QStringLiteral("Стенд"), QStringLiteral("Площа"), QStringLiteral("A1"), QStringLiteral("12")});
    cad::AddTable(*drawing, drawing->ModelSpace(), 1, 1, {QStringLiteral("Разом")});
    const QByteArray bytes = drawing->Serialize();
    td1->InsertRecord(QStringLiteral("TBL_FILES"),
                      {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                       QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
                      {31, QStringLiteral("FORMA"), 3, QStringLiteral("план.dxf"), bytes}, true);
    td1->InsertRecord(QStringLiteral("TBL_FILES"),
                      {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                       QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILE")},
                      {32, QStringLiteral("FORMA"), 3, QStringLiteral("умови.txt"), QByteArray("текст")}, true);
    // Switches from the recording driver to the program's own one, since here the tables of a real
    // DXF have to be read.
    settings.setValue(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
    // A link planted under the drawing's name in the shared temporary folder: not written through.
    testsupport::TempDir elsewhere;
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("kept");
    }
    const QString planted = core::GetSpecialFolder(core::sfSystemTemp) + QStringLiteral("план.dxf");
    // QFile::link() does not replace an existing file, so anything left under that name by a
    // stopped run is cleared first.
    QFile::remove(planted);
    ASSERT_TRUE(QFile::link(victim, planted));
    QStringList lines;
    d2->PrintFormaDrawings(QStringLiteral("3,4"), lines, settings);
    // Form 3 gives one line for its drawing. Its text file gives none, and form 4, which has no
    // files, adds nothing either.
    ASSERT_EQ(lines.size(), 1);
    // Column by column, and the second table's cell after a separator of its own.
    // The line names the drawing as the form keeps it, not by the copy it was read from.
    EXPECT_EQ(lines.at(0), QStringLiteral("план.dxf\tСтенд\tA1\tПлоща\t12\tРазом"));
    // The drawing was read from a copy in the user's private folder, gone once read.
    const QString own = core::GetSpecialFolder(core::sfProgramTemp);
    // The slash in the compared ending makes it match the whole file name and not just the tail of
    // a longer one.
    for (const QString& file : testsupport::filesUnder(own))
        EXPECT_FALSE(file.endsWith(QStringLiteral("/план.dxf"))) << file.toStdString();
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("kept"));
    // Removes the link itself; the file it points to stays with its own temporary folder.
    QFile::remove(planted);
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(DrawingTest, ExportPagesReplaceOnlyTheStandsEarlierPagesAndAFailureIsRolledBackAndRaised)
{
    // A contract the user attached, and a page of an earlier run.
    for (const auto& [key, name] : {std::pair{41, "договір.pdf"}, std::pair{42, "сторінка1.png"}})
        td1->InsertRecord(QStringLiteral("TBL_FILES"),
                          {QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID"),
                           QStringLiteral("TF_FILENAME")},
                          {key, QStringLiteral("CAD_STAND"), 9, QString::fromUtf8(name)}, true);
    // Reads back the stand's stored file names as one comma-separated text. The inner query sorts
    // them, because LIST by itself promises no order. With no rows LIST gives null, which becomes
    // an empty string here.
    const auto stored = [&] {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT LIST(TF_FILENAME) FROM (SELECT TF_FILENAME FROM TBL_FILES WHERE "
                                 "TF_MASTER_TABLE='CAD_STAND' AND TF_MASTER_ID=9 ORDER BY 1)"));
        q->open();
        const QString s = q->field(0).isNull() ? QString() : q->field(0).asString();
        q->close();
        return s;
    };
    const QString before = QStringLiteral("договір.pdf,сторінка1.png");
    // Without the plan editor: told, nothing changed.
    EXPECT_FALSE(d2->ExportCadStandPages(1, 9));
    EXPECT_EQ(messages->texts().size(), 1);
    EXPECT_EQ(stored(), before);

    // Keeps the paths the printer handed out, so that the test can check afterwards that those
    // files were removed.
    QStringList made;
    bool missingPage = false;
    // Stands in for the plan editor: writes two pages, the first under the name already stored for
    // the stand, and returns their paths through the list.
    TD2::SetCadExportPagePrinter([&](int exportKey, int standKey, QStringList& out) {
        EXPECT_EQ(exportKey, 1);
        EXPECT_EQ(standKey, 9);
        for (const char* name : {"сторінка1.png", "сторінка2.png"}) {
            const QString path = tmp.path() + QLatin1Char('/') + QString::fromUtf8(name);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(2048, 'p'));
            out << path;
        }
        // The page that does not exist comes last, after two readable ones, so stopping at it has
        // to undo whatever was already done for them.
        if (missingPage) out << tmp.path() + QStringLiteral("/нема.png");
        made = out;
        return true;
    });
    // Two runs must leave the same list. The first replaces page 1 and adds page 2, the second
    // replaces both, and a page left over from the run before would show up twice. The contract is
    // no page and stays.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(d2->ExportCadStandPages(1, 9));
        EXPECT_EQ(stored(), QStringLiteral("договір.pdf,сторінка1.png,сторінка2.png"));
        for (const QString& path : made) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }

    // A page that cannot be read stops the run: raised, and nothing of it stored.
    td1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_FILES WHERE TF_FILENAME='сторінка2.png'"), {}, {}, true);
    missingPage = true;
    EXPECT_THROW(d2->ExportCadStandPages(1, 9), std::exception);
    EXPECT_EQ(stored(), before);
    // The printed files are cleaned up on the failing path too, not just after a success.
    for (const QString& path : made) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();

    // A plot that produced nothing keeps what is stored.
    TD2::SetCadExportPagePrinter([](int, int, QStringList&) { return false; });
    EXPECT_FALSE(d2->ExportCadStandPages(1, 9));
    EXPECT_EQ(stored(), before);
}

} // namespace
