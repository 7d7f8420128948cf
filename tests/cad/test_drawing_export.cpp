// Plans exported into every format and drawings plotted and printed by the CAD driver, each
// file read back by a program of its own (Pillow, pdfinfo, qpdf, xmllint, ezdxf, file).
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingExport.h"
#include "platform/Error.h"
#include "platform/cad/CadDriver.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/print/Printers.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// What a finished helper program left behind: its exit code, where -1 stands for an abnormal end,
// and everything it printed.
struct RunResult {
    int code = -1;
    QString out;
};

// Waits up to two minutes for the program. The text is all of standard output followed by all of
// standard error, not interleaved, so a Python traceback also lands in `out` and shows up in the
// comparisons.
RunResult run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Pillow's view of a raster file: "FORMAT WIDTH HEIGHT COLOURS" (COLOURS 0 when more than 256).
QString pillow(const QString& file)
{
    // Opening an image in Pillow reads little more than its header; `load()` makes it decode the
    // pixels, so a truncated file ends in a traceback instead of the expected line. Converting to
    // RGB first counts the colours really used, whatever the palette holds.
    const char* script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                         "c = im.convert('RGB').getcolors(256)\n"
                         "print(im.format, im.size[0], im.size[1], len(c) if c else 0)\n";
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), file}).out.trimmed();
}

// pdfinfo's page size in points.
QSizeF pdfPageSize(const QString& file)
{
    const RunResult r = run(QStringLiteral("pdfinfo"), {file});
    // Output without a matching line gives an invalid size of -1 × -1, which fails the comparisons
    // with an expected width or height.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(r.out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// A point is 1/72 inch and an inch 25.4 mm, so 297 mm becomes about 841.9 points.
double pts(double mm) { return mm * 72 / 25.4; }

// A plan w × h of a red outline, a blue diagonal and a text.
std::unique_ptr<cad::DxfDrawing> plan(double w, double h)
{
    auto d = cad::DxfDrawing::CreateNew();
    d->EnsureLayer(QStringLiteral("Стіни"));
    cad::EntityFormat f;
    f.layer = QStringLiteral("Стіни");
    f.color = 0x0000FF; // red (a TColor)
    // The four sides run round the rectangle from corner to corner. With the diagonal they make
    // five LINE entities, the number the DXF export is checked against.
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, 0, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, 0, w, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, h, 0, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, 0, h, 0, 0, 1, f), d->ModelSpace());
    // A TColor keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
    // notation.
    f.color = 0xFF0000; // blue
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, h, 1, f), d->ModelSpace());
    return d;
}

// GoogleTest builds a new fixture for each test. The checks on the folder's content rely on it
// holding nothing but what the test itself wrote.
class DrawingExportTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Nothing but the files named is left in the folder (no staging files).
    QStringList folderFiles() const
    {
        // Hidden files are listed too, so a leftover whose name starts with a dot is noticed.
        // Sorting by name gives a fixed order for comparing whole lists.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_F(DrawingExportTest, EveryFormatIsReadByAProgramOfItsOwnAtTheSizeOfA4)
{
    const auto d = plan(2000, 1000);
    struct Case {
        int position;
        const char* file;
    };
    const Case cases[] = {{cad::epPng, "plan.png"}, {cad::epBmp, "plan.bmp"}, {cad::epTif, "plan.tif"},
                          {cad::epJpg, "plan.jpg"}, {cad::epGif, "plan.gif"}, {cad::epPdf, "plan.pdf"},
                          {cad::epSvg, "plan.svg"}, {cad::epDxf, "plan.dxf"}, {cad::epEmf, "plan.emf"},
                          {cad::epWmf, "plan.wmf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = path(QString::fromLatin1(c.file));
        // A failed export ends the whole test here, since the checks after the loop need all the
        // files.
        ASSERT_NO_THROW(cad::ExportDrawingImage(*d, c.position, file, 210, 80, 0));
        testsupport::KeepTestOutput(file, QStringLiteral("drawing-export/") + QString::fromLatin1(c.file));
        ASSERT_GT(QFileInfo(file).size(), 0);
    }
    // The plan is 2 : 1, and so is the picture: 210 mm at 300 dots per inch is 210 / 25.4 × 300 ≈
    // 2480 pixels, and half of that is 1240.
    EXPECT_TRUE(pillow(path("plan.png")).startsWith(QStringLiteral("PNG 2480 1240")));
    EXPECT_TRUE(pillow(path("plan.bmp")).startsWith(QStringLiteral("BMP 2480 1240")));
    EXPECT_TRUE(pillow(path("plan.tif")).startsWith(QStringLiteral("TIFF 2480 1240")));
    EXPECT_TRUE(pillow(path("plan.jpg")).startsWith(QStringLiteral("JPEG 2480 1240")));
    const QStringList gif = pillow(path("plan.gif")).split(QLatin1Char(' '));
    // Must stop the test on failure, because `gif.at(3)` below needs the fourth part.
    ASSERT_EQ(gif.size(), 4);
    EXPECT_EQ(gif.mid(0, 3), QStringList({QStringLiteral("GIF"), QStringLiteral("2480"), QStringLiteral("1240")}));
    // Background, red and blue make at least three colours. A count above 256 is printed as 0 and
    // fails here as well.
    EXPECT_GT(gif.at(3).toInt(), 2) << "the red and blue lines keep their colours within at most 256";

    const QSizeF page = pdfPageSize(path("plan.pdf"));
    EXPECT_NEAR(page.width(), pts(297), 0.5);
    EXPECT_NEAR(page.height(), pts(210), 0.5);
    // qpdf ends with a code other than 0 for warnings as well as for errors, so the PDF has to
    // pass without either.
    EXPECT_EQ(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path("plan.pdf")}).code, 0);
    EXPECT_EQ(run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path("plan.svg")}).code, 0);
    // The script imports neither ezdxf nor sys itself and relies on RunEzdxf for both, as well as
    // for passing the path as its first argument. It prints the number of audit errors, then the
    // number of lines in model space.
    const QString audit = testsupport::RunEzdxf(
        QStringLiteral("doc = ezdxf.readfile(sys.argv[1])\na = doc.audit()\n"
                       "print(len(a.errors), len(doc.modelspace().query('LINE')))\n"),
        path("plan.dxf"));
    EXPECT_EQ(audit.trimmed(), QStringLiteral("0 5"));

    EXPECT_TRUE(run(QStringLiteral("file"), {path("plan.emf")}).out.contains(QStringLiteral("Enhanced Metafile")));
    EXPECT_TRUE(run(QStringLiteral("file"), {path("plan.wmf")}).out.contains(QStringLiteral("metafile"), Qt::CaseInsensitive));
    // The metafiles' own frames keep the page's proportions (EMF: rclFrame; WMF: the
    // placeable header's box).
    const char* proportions =
        "import struct, sys\nb = open(sys.argv[1], 'rb').read()\n"
        "if sys.argv[2] == 'emf':\n  l, t, r, bo = struct.unpack('<4i', b[24:40])\n"
        "else:\n  l, t, r, bo = struct.unpack('<4h', b[6:14])\n"
        "print('%.2f' % ((r - l) / (bo - t)))\n";
    for (const char* kind : {"emf", "wmf"}) {
        SCOPED_TRACE(kind);
        const RunResult ratio = run(QStringLiteral("/usr/bin/python3"),
                                    {QStringLiteral("-c"), QString::fromLatin1(proportions),
                                     path(QStringLiteral("plan.") + QString::fromLatin1(kind)), QString::fromLatin1(kind)});
        // 2000 / 1000 gives 2.0; the tolerance leaves room for frames rounded to whole units. A
        // script that fails prints no number, which reads as 0 and is caught too.
        EXPECT_NEAR(ratio.out.trimmed().toDouble(), 2.0, 0.05) << ratio.out.toStdString();
    }
    // One file for each of the ten cases; an eleventh would be something an export left behind.
    EXPECT_EQ(folderFiles().size(), 10) << folderFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(DrawingExportTest, ATallPlanAtA3GivesANarrowPdfPage)
{
    const auto d = plan(1000, 3000);
    cad::ExportDrawingImage(*d, cad::epPdf, path("tall.pdf"), 297, 80, 0);
    const QSizeF page = pdfPageSize(path("tall.pdf"));
    // The page follows the plan's 1 : 3. Its height is the long side of A3, about 420 mm, and its
    // width a third of that, 420.04 / 3 ≈ 140.01.
    EXPECT_NEAR(page.width(), pts(140.01), 0.5);
    EXPECT_NEAR(page.height(), pts(420.04), 0.5);
}

TEST_F(DrawingExportTest, AFailedExportLeavesTheTargetAsItWasAndNoFileBehind)
{
    // A drawing of DXF R12 may not be written again: its export fails with the reason.
    const QByteArray r12 = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
                           "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n0\nENDSEC\n0\nEOF\n";
    // Reading the old drawing has to succeed: it happens outside the `try`, so that only the
    // export's own refusal counts as the expected failure.
    const auto old = cad::DxfDrawing::Parse(r12);
    QFile target(path("plan.dxf"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("the export before");
    target.close();
    // Caught by hand instead of with EXPECT_THROW, because the message has to name the target
    // file. ADD_FAILURE does not end the test, so the target is examined even if the export
    // wrongly succeeds.
    try {
        cad::ExportDrawingImage(*old, cad::epDxf, path("plan.dxf"), 210, 80, 0);
        ADD_FAILURE() << "the export reported success";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("plan.dxf"))) << e.what();
    }
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("the export before"));
    EXPECT_EQ(folderFiles(), QStringList{QStringLiteral("plan.dxf")});
    // Preview and print are no file formats.
    EXPECT_THROW(cad::ExportDrawingImage(*plan(10, 10), cad::epPrint, path("x.pdf"), 210, 80, 0), VedError);
    EXPECT_FALSE(QFileInfo::exists(path("x.pdf")));
}

class DrawingPlotTest : public DrawingExportTest {
protected:
    QString hall;
    void SetUp() override
    {
        cad::InstallDrawingPlotters();
        hall = path("hall.dxf");
        testsupport::WriteHallDrawing(hall);
    }
    // The chooser is set through a free function and outlives the test that set it, while the
    // lambda holds a reference to that test's local path. Without this reset a later print could
    // call it with the path gone.
    void TearDown() override { printing::SetPdfTargetChooser({}); }
    // The names of the drawing's plot settings (PLOTSETTINGS objects).
    static QStringList plotSettings(const cad::DxfDrawing& d)
    {
        QStringList names;
        for (const cad::DxfRecord& r : d.records)
            if (r.isType("PLOTSETTINGS")) names << d.Text(r, 1);
        return names;
    }
};

TEST_F(DrawingPlotTest, ModelAndSheetsArePlottedIntoFilesAndTheDrawingStaysAsItWas)
{
    cad::TACad_Vedarii cad;
    QStringList errors;
    cad.OnError = [&](const QString& text) { errors << text.trimmed(); };
    ASSERT_TRUE(cad.OpenDrawing(hall));
    // Taken before the first plot and compared after the second, so a change left by either of
    // them shows.
    const QByteArray before = cad.Drawing()->Serialize();

    bool upright = false;
    // The empty first argument plots the drawing that is already open. `upright` starts as false,
    // so the true checked next can only come from this call.
    ASSERT_TRUE(cad.PlotLayoutsToFile(QString(), QStringLiteral("Model"), path("model.png"), QStringLiteral("ved"), false, upright));
    EXPECT_TRUE(upright);
    // An upright A4 sheet at 150 dots per inch: 210 / 25.4 × 150 ≈ 1240 and 297 / 25.4 × 150 ≈
    // 1754.
    EXPECT_TRUE(pillow(path("model.png")).startsWith(QStringLiteral("PNG 1240 1754")));
    EXPECT_FALSE(plotSettings(*cad.Drawing()).contains(QStringLiteral("ved_plot_conf")));
    EXPECT_EQ(cad.FileNameLoaded(), hall) << "CloseAfter false keeps the drawing open";

    // A PostScript plot becomes a PDF of the same name.
    ASSERT_TRUE(cad.PlotLayoutsToFile(QString(), QStringLiteral("PRINT"), path("sheet.ps"), QString(), false, upright));
    EXPECT_TRUE(upright);
    EXPECT_FALSE(QFileInfo::exists(path("sheet.ps")));
    const QSizeF page = pdfPageSize(path("sheet.pdf"));
    EXPECT_NEAR(page.width(), pts(297), 0.5);
    EXPECT_NEAR(page.height(), pts(210), 0.5);
    testsupport::KeepTestOutput(path("sheet.pdf"), QStringLiteral("drawing-plot/sheet-PRINT.pdf"));
    EXPECT_EQ(cad.Drawing()->Serialize(), before) << "plotting leaves nothing in the drawing";

    // A sheet the drawing lacks plots nothing and says which.
    upright = true;
    // The sheet is called PRINT, and plotting to a file tells upper from lower case, unlike
    // PrintLayouts, which finds it as "print".
    EXPECT_FALSE(cad.PlotLayoutsToFile(QString(), QStringLiteral("print"), path("none.pdf"), QString(), true, upright));
    EXPECT_FALSE(QFileInfo::exists(path("none.pdf")));
    // Exactly one message also proves that the two successful plots before reported nothing.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("'print'"))) << errors.first().toStdString();
    EXPECT_TRUE(cad.FileNameLoaded().isEmpty()) << "CloseAfter true closes the drawing";
}

TEST_F(DrawingPlotTest, ASheetRotatedAQuarterTurnIsNotUpright)
{
    auto d = cad::DxfDrawing::Load(hall);
    const int layout = d->FindLayout(QStringLiteral("PRINT"));
    ASSERT_GE(layout, 0);
    // Group code 73 holds the plot rotation in quarter turns. Odd values lay the sheet on its
    // side, while 0 and 2 keep it upright, a half turn included.
    for (const auto& [rotation, upright] : {std::pair{1, false}, {0, true}, {3, false}, {2, true}}) {
        SCOPED_TRACE(rotation);
        d->records[size_t(layout)].setInteger(73, rotation);
        d->Save(path("rotated.dxf"));
        cad::TACad_Vedarii cad;
        // Starts as the opposite of what is expected, so a call that never sets it fails the
        // check.
        bool isUpright = !upright;
        ASSERT_TRUE(cad.PlotLayoutsToFile(path("rotated.dxf"), QStringLiteral("PRINT"), path("rotated.pdf"), QString(),
                                          true, isUpright));
        EXPECT_EQ(isUpright, upright);
        const QSizeF page = pdfPageSize(path("rotated.pdf"));
        // Both sides are truth values: the page is wider than high exactly when the sheet is
        // upright.
        EXPECT_EQ(page.width() > page.height(), upright) << "the paper 297 × 210 turned with the sheet";
    }
}

TEST_F(DrawingPlotTest, SheetsArePrintedByNameInAnyLetterCase)
{
    const QString pdf = path("printed.pdf");
    // Supplies the target path for the PDF printer. It captures `pdf` by reference, so that
    // variable must live as long as the chooser is in use.
    printing::SetPdfTargetChooser([&](const QString&) { return pdf; });
    cad::TACad_Vedarii cad;
    ASSERT_TRUE(cad.PrintLayouts(hall, {QStringLiteral("print")}, printing::PdfPrinterName(), true));
    EXPECT_TRUE(cad.FileNameLoaded().isEmpty());
    testsupport::KeepTestOutput(pdf, QStringLiteral("drawing-plot/printed-PRINT.pdf"));
    // The dash sends the extracted text to standard output instead of into a file beside the PDF.
    const RunResult text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Вывеска"))) << "the viewport shows model space: " << text.out.toStdString();
    const QSizeF page = pdfPageSize(pdf);
    EXPECT_GT(page.width(), page.height());

    QStringList errors;
    // Set only after the successful print, so the single message counted below belongs to the
    // sheet that does not exist.
    cad.OnError = [&](const QString& t) { errors << t; };
    EXPECT_FALSE(cad.PrintLayouts(hall, {QStringLiteral("Аркуш 9")}, printing::PdfPrinterName(), true));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Аркуш 9")));
}

} // namespace
