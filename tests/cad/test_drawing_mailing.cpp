// Drawings among a message's files converted for mailing by the program's own CAD driver:
// plotted through the plan renderer into a PDF joined by the reports' merge, or into a
// text document with the plotted picture.
#include "cad/editor/DrawingExport.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/office/OfficeProcess.h"
#include "reports/pdf/PdfConversion.h"
#include "support/DxfReadBack.h"
#include "support/OfficeReadBack.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// An in-memory table stands in for a message's attachments, with a row per file holding its name
// and its bytes. A test adds rows, appends the export method to the settings prepared by SetUp,
// and runs ConvertDrawingAttachments, which changes the table in place. The same rows are then
// read back, and their bytes are written to disk where an outside program has to judge them.
class DrawingMailingTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        d2 = std::make_unique<TD2>();
        cad::InstallDrawingPlotters();
        // The merger is set on the class, not on d2, so it would outlive this fixture; TearDown
        // puts an empty function back.
        TD2::SetPdfMerger([](const QStringList& in, const QString& out) { return reports::MergePdfFiles(in, out); });
        settings.append(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
        settings.append(QStringLiteral("Форма: Autocad сторінка"), QStringLiteral("PRINT"));
        settings.append(QStringLiteral("Програми: Microsoft Word - версія"), QStringLiteral("Writer Open Office"));
        // Qt takes its temporary folder on Unix from TMPDIR, so temporary files made through it
        // during a test land in tmp and go away with it.
        qputenv("TMPDIR", tmp.path().toUtf8());
        const QString hall = tmp.filePath(QStringLiteral("hall.dxf"));
        testsupport::WriteHallDrawing(hall);
        // The drawing is kept as bytes because the attachments travel as blobs, not as paths.
        QFile f(hall);
        f.open(QIODevice::ReadOnly);
        drawing = f.readAll();
        files.setFieldDefs({{QStringLiteral("NAME"), data::FieldKind::String, 200},
                            {QStringLiteral("DATA"), data::FieldKind::Blob, 0}});
        files.createDataSet();
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        TD2::SetPdfMerger({});
        // Taken down in the reverse of SetUp's order: d2 goes while D1 and the session behind it
        // still stand.
        d2.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    void addFile(const QString& name, const QByteArray& bytes)
    {
        files.append();
        files.setValue(QStringLiteral("NAME"), name);
        files.setValue(QStringLiteral("DATA"), bytes);
        files.post();
    }
    // Column 1 is DATA, by the order of the field definitions. The local QFile closes on return,
    // so the bytes are on disk before another program is given the path.
    QString saved(int row, const QString& name)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(files.value(row, 1).toByteArray());
        return path;
    }
    // A program that can't be started, or prints nothing within the minute, gives an empty string,
    // so the contains() checks of the callers fail instead of hanging.
    static QString output(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    testsupport::TempDir tmp;
    std::unique_ptr<TD2> d2;
    core::SettingsList settings;
    data::MemDataSet files;
    QByteArray drawing;
};

TEST_F(DrawingMailingTest, ADxfDrawingGoesAsAOnePagePdf)
{
    addFile(QStringLiteral("план.dxf"), drawing);
    addFile(QStringLiteral("умови.txt"), QByteArray("text"));
    // The method's value picks the result: "2" leads to a PDF here, "1" to a text document in the
    // next test.
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("2"));
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("план.pdf"));
    const QString pdf = saved(0, QStringLiteral("back.pdf"));
    testsupport::KeepTestOutput(pdf, QStringLiteral("drawing-mailing/план.pdf"));
    // The line break after the 1 matters: without it a count of 10 or 12 pages would match as
    // well.
    EXPECT_TRUE(output(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    // The dash sends the text to standard output. pdftotext reads no pictures, so a word found
    // here was plotted as text.
    EXPECT_TRUE(output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(QStringLiteral("Вывеска")));
    EXPECT_EQ(files.value(1, 0).toString(), QStringLiteral("умови.txt"));
    EXPECT_EQ(files.value(1, 1).toByteArray(), QByteArray("text"));
}

TEST_F(DrawingMailingTest, ADxfDrawingGoesAsATextDocumentWithThePlottedPicture)
{
    addFile(QStringLiteral("план.dxf"), drawing);
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("1"));
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // Fatal, because without a converted document there is nothing for the office to open below.
    ASSERT_EQ(files.value(0, 0).toString(), QStringLiteral("план.doc"));
    const QString doc = saved(0, QStringLiteral("back.doc"));
    testsupport::KeepTestOutput(doc, QStringLiteral("drawing-mailing/план.doc"));
    // value(0) turns an empty result list into an empty path, which then fails at the open below
    // rather than reading past the list's end.
    const QString odt = testsupport::ConvertWithOffice({doc}, QStringLiteral("odt:writer8"), tmp.path()).value(0);
    office::OfficeProcess::instance().stop();
    QFile back(odt);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // An ODT is a zip archive, and zip keeps entry names uncompressed, so the picture's folder can
    // be found in the raw bytes without unpacking.
    EXPECT_TRUE(back.readAll().contains("Pictures/"));
}

TEST_F(DrawingMailingTest, ADwgDrawingGoesAsItIsAndIsNamed)
{
    // The length is given because the bytes hold zeros: 6 characters and 6 zeros make 12, while a
    // plain C string would end after AC1018.
    addFile(QStringLiteral("схема.dwg"), QByteArray("AC1018\0\0\0\0\0\0", 12));
    settings.append(QStringLiteral("Cad: Export Method"), QStringLiteral("2"));
    d2->ConvertDrawingAttachments(QStringLiteral("NAME"), QStringLiteral("DATA"), &files, settings);
    EXPECT_EQ(files.value(0, 0).toString(), QStringLiteral("схема.dwg"));
    EXPECT_EQ(files.value(0, 1).toByteArray(), QByteArray("AC1018\0\0\0\0\0\0", 12));
    // Fatal, since first() on an empty list is not allowed. The one message has to name the file
    // that was left as it is.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("схема.dwg: "))) << messages->texts().first().toStdString();
}

} // namespace
