// The output of a plan: the code tables, unique names, the paper of a size, layer profiles,
// zones, colour modes, an export job that leaves the drawing as it found it, and a print
// that fits the picture on its page (printed into a PDF, read back by poppler).
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingRenderer.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "support/TestOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A plan w × h: a red outline on layer "Стіни", a blue diagonal on layer "Написи".
std::unique_ptr<cad::DxfDrawing> layeredPlan(double w, double h)
{
    auto d = cad::DxfDrawing::CreateNew();
    d->AddStandardLineTypes();
    d->EnsureLayer(QStringLiteral("Стіни"));
    d->EnsureLayer(QStringLiteral("Написи"));
    cad::EntityFormat f;
    f.layer = QStringLiteral("Стіни");
    f.color = 0x0000FF;
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, 0, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, 0, w, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, h, 0, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, 0, h, 0, 0, 1, f), d->ModelSpace());
    f.layer = QStringLiteral("Написи");
    f.color = 0xFF0000;
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, h, 1, f), d->ModelSpace());
    return d;
}

QSet<QRgb> coloursOf(const QString& file)
{
    QImage image(file);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y) & 0xFFFFFF);
    return colours;
}

TEST(PlanOutputTest, CodeTablesNamesAndPapers)
{
    EXPECT_EQ(cad::ExportFormatIndex(10), 9);
    EXPECT_EQ(cad::ExportFormatIndex(0), -1);
    EXPECT_EQ(cad::ExportFormatIndex(13), -1);
    EXPECT_EQ(cad::ExportFormatCaption(cad::ExportFormatIndex(10)), QStringLiteral("PDF"));

    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("plan"));
    EXPECT_EQ(cad::MakeUniqueFileName(plan + QStringLiteral(".txt"), 9), plan + QStringLiteral(".txt.pdf"));
    EXPECT_EQ(cad::MakeUniqueFileName(plan + QStringLiteral(".PNG"), 9), plan + QStringLiteral(".pdf"));
    for (const char* existing : {"plan.pdf", "plan_1.pdf"}) {
        QFile f(dir.filePath(QString::fromLatin1(existing)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(cad::MakeUniqueFileName(plan, 9), plan + QStringLiteral("_1_2.pdf"));

    struct Paper {
        int size;
        int code, width, length;
        QPageSize::PageSizeId id;
    };
    for (const Paper& p : {Paper{2, 9, 2100, 2970, QPageSize::A4}, Paper{3, 8, 2970, 4200, QPageSize::A3},
                           Paper{5, 256, 5940, 8401, QPageSize::A1}}) {
        SCOPED_TRACE(p.size);
        const cad::PrinterPaper paper = cad::PaperForSize(p.size);
        EXPECT_EQ(paper.code, p.code);
        EXPECT_EQ(paper.width, p.width);
        EXPECT_EQ(paper.length, p.length);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        cad::SetPrinterPaperForSize(printer, 99, p.size);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), p.id) << "A1 prints on A1 paper";
    }

    QString caption = QStringLiteral("як було");
    const std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("Двадцять два символи!!"), 7, {}}};
    cad::ProfileCaption(profiles, 8, caption);
    EXPECT_EQ(caption, QStringLiteral("як було"));
    cad::ProfileCaption(profiles, 7, caption);
    EXPECT_EQ(cad::ShortCaption(caption), QStringLiteral("Двадцять ..."));
}

class PlanExportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::vector<cad::TZoneItem> zones;
    std::vector<cad::TLayerConfigProfile> profiles;
    cad::PlanOutputContext context()
    {
        cad::PlanOutputContext c;
        c.zones = &zones;
        c.profiles = &profiles;
        return c;
    }
    cad::TExportItem item(int format, int size, int colour, const QString& name)
    {
        cad::TExportItem i;
        i.Name = name;
        i.FormatId = format;
        i.SizeId = size;
        i.ColorMode = colour;
        i.ZoneId = -2;
        i.ConfigId = -2;
        i.PageName = QStringLiteral("Model");
        i.FileName = dir.filePath(name);
        return i;
    }
};

TEST_F(PlanExportTest, AJobLeavesTheDrawingAsItWasAndOnlyTheNameChanges)
{
    auto d = layeredPlan(2000, 1000);
    // A profile switching the texts off and the walls green, thick and dashed.
    cad::TLayerState walls{QStringLiteral("Стіни"), int(cad::AciRgb(3)), true, false, true, true, 0.5,
                           QStringLiteral("ISO dash")};
    cad::TLayerState texts{QStringLiteral("Написи"), int(cad::AciRgb(5)), false, false, false, true, -1, QString()};
    profiles.push_back({QStringLiteral("Без написів"), 4, {walls, texts}});
    const std::vector<cad::TLayerState> before = cad::TakeLayerStates(*d);
    cad::TExportItem job = item(4, 3, 1, QStringLiteral("plan"));
    job.ConfigId = 4;
    cad::RunPlanOutput(*d, job, context());
    EXPECT_EQ(job.FileName, dir.filePath(QStringLiteral("plan.png")));
    const std::vector<cad::TLayerState> after = cad::TakeLayerStates(*d);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].Name.toStdString());
        EXPECT_EQ(after[i].Color, before[i].Color);
        EXPECT_EQ(after[i].Visible, before[i].Visible);
        EXPECT_EQ(after[i].Locked, before[i].Locked);
        EXPECT_EQ(after[i].LineWeight, before[i].LineWeight);
        EXPECT_EQ(after[i].LineType, before[i].LineType);
    }
    // The profile was in force: no blue diagonal, green walls.
    const QSet<QRgb> colours = coloursOf(job.FileName);
    EXPECT_FALSE(colours.contains(0x0000FF));
    EXPECT_EQ(cad::CurrentRenderOptions().drawMode, 0);

    // A second export of the same item does not overwrite the first.
    cad::RunPlanOutput(*d, job, context());
    EXPECT_EQ(job.FileName, dir.filePath(QStringLiteral("plan_1.png")));
}

TEST_F(PlanExportTest, ColourModesAndZones)
{
    auto d = layeredPlan(2000, 1000);
    cad::TExportItem bw = item(4, 1, 2, QStringLiteral("bw"));
    cad::RunPlanOutput(*d, bw, context());
    QSet<QRgb> black = coloursOf(bw.FileName);
    EXPECT_TRUE(black.subtract({0x000000, 0xFFFFFF}).isEmpty()) << "black and white only";
    cad::TExportItem grey = item(4, 1, 3, QStringLiteral("grey"));
    cad::RunPlanOutput(*d, grey, context());
    for (QRgb c : coloursOf(grey.FileName)) EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << std::hex << c;
    testsupport::KeepTestOutput(grey.FileName, QStringLiteral("plan-output/grey.png"));

    // A zone of four points (not a closed rectangle) exports the whole drawing; a zone of a
    // square part of the plan gives a square picture.
    zones.push_back({11, QStringLiteral("Чотири"), QStringLiteral("0; 0; 0\r\n500; 0; 0\r\n500; 500; 0\r\n0; 500; 0\r\n")});
    zones.push_back({12, QStringLiteral("Квадрат"),
                     QStringLiteral("0; 0; 0\r\n500; 0; 0\r\n500; 500; 0\r\n0; 500; 0\r\n0; 0; 0\r\n")});
    cad::TExportItem four = item(4, 1, 1, QStringLiteral("four"));
    four.ZoneId = 11;
    cad::RunPlanOutput(*d, four, context());
    EXPECT_EQ(QImage(four.FileName).size(), QSize(1016, 508));
    cad::TExportItem square = item(4, 1, 1, QStringLiteral("square"));
    square.ZoneId = 12;
    cad::RunPlanOutput(*d, square, context());
    EXPECT_EQ(QImage(square.FileName).size(), QSize(1016, 1016));

    // A format or size no table has is told, nothing written.
    cad::TExportItem unknown = item(13, 3, 1, QStringLiteral("unknown"));
    EXPECT_THROW(cad::RunPlanOutput(*d, unknown, context()), VedError);
}

TEST_F(PlanExportTest, APictureIsPrintedCentredFillingItsPageInOneDirection)
{
    struct Case {
        double w, h;
        bool landscape;
    };
    for (const Case& c : {Case{2000, 1000, true}, Case{1000, 1000, false}}) {
        SCOPED_TRACE(c.w);
        auto d = layeredPlan(c.w, c.h);
        const QString pdf = dir.filePath(QStringLiteral("print-%1.pdf").arg(c.w));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        cad::SetPrinterPaperForSize(printer, -1, 2);
        const QSize picture = cad::ExportPixelSize(210, c.w, c.h);
        cad::PrintPicture(printer, *d, QByteArray(), QRectF(), picture, QStringLiteral("План"));
        testsupport::KeepTestOutput(pdf, QStringLiteral("plan-output/") + QFileInfo(pdf).fileName());
        // The page at 72 points an inch: the frame's dark pixels.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
        ASSERT_TRUE(render.waitForFinished(60000));
        const QImage page(dir.filePath(QStringLiteral("page.png")));
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.width() > page.height(), c.landscape);
        int left = page.width(), right = -1, top = page.height(), bottom = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        EXPECT_NEAR(left, page.width() - 1 - right, 2) << "centred across";
        EXPECT_NEAR(top, page.height() - 1 - bottom, 2) << "centred down";
        const QRect paint = printer.pageLayout().paintRectPoints();
        const bool fillsAcross = std::abs((right - left + 1) - paint.width()) <= 3;
        const bool fillsDown = std::abs((bottom - top + 1) - paint.height()) <= 3;
        EXPECT_TRUE(fillsAcross || fillsDown) << left << "," << top << " " << right << "," << bottom << " of " << paint.width()
                                              << "x" << paint.height();
    }
}

} // namespace

// The plan window's "Експорт", "Друк" and "Огляд" through the export dialog.
#include "cad/editor/CadDrawExportForm.h"
#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanWindow.h"
#include "core/session/ModalRun.h"
#include "support/TestDb.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

class PlanWindowOutputTest : public PlanExportTest {
protected:
    QString drawingFile;
    void SetUp() override
    {
        drawingFile = dir.filePath(QStringLiteral("hall.dxf"));
        layeredPlan(3000, 1500)->Save(drawingFile);
    }
    void TearDown() override { core::setModalRunner({}); }
};

TEST_F(PlanWindowOutputTest, TheDialogPresetsItsChoicesAndTheCurrentPrinter)
{
    const std::vector<cad::TZoneItem> zones{{-3, QStringLiteral("*Екран"), QString()}, {-1, QStringLiteral("Поточний"), QString()}};
    const std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("*Без змін"), -2, {}}};
    cad::TExportItem empty;
    cad::TCadDrawExportForm exportForm;
    exportForm.OpenExportDialog(zones, profiles, {QStringLiteral("Model"), QStringLiteral("Layout1")}, false, &empty, false);
    EXPECT_EQ(exportForm.windowTitle(), QStringLiteral("Формат експорту"));
    EXPECT_EQ(exportForm.FormatCB->currentText(), QStringLiteral("PDF"));
    EXPECT_EQ(exportForm.FormatCB->count(), 10);
    EXPECT_EQ(exportForm.SizeCB->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(exportForm.PageCB->currentText(), QStringLiteral("Model"));
    EXPECT_EQ(exportForm.ZoneCB->count(), 1) << "the current item's zone only when asked for";
    EXPECT_EQ(exportForm.TargetText(),
              QDir::toNativeSeparators(QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                                           .filePath(QStringLiteral("export"))));
    EXPECT_TRUE(exportForm.RunExportAction->isEnabled());

    cad::TExportItem far;
    far.PrinterIndex = 99;
    cad::TCadDrawExportForm printForm;
    printForm.OpenExportDialog(zones, profiles, {QStringLiteral("Model")}, true, &far, true);
    EXPECT_EQ(printForm.windowTitle(), QStringLiteral("Налаштування друку"));
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    int current = printers.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < printers.size(); ++i)
        if (printers.at(i).printerName() == QPrinterInfo::defaultPrinterName()) current = int(i);
    EXPECT_EQ(printForm.PrinterIndex(), current);
    EXPECT_EQ(printForm.ZoneCB->count(), 2);
}

TEST_F(PlanWindowOutputTest, ThePlanWindowExportsAFileAndPreviewsAPage)
{
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    window.show();
    ASSERT_TRUE(window.ExportStandAction->isEnabled());
    ASSERT_TRUE(window.PrintStandAction->isEnabled());
    const QString target = dir.filePath(QStringLiteral("експорт"));
    cad::SetLayoutFileChooser([&](const QString&, const QString&, const QString&, bool) { return target; });
    int dialogs = 0;
    bool sawPreview = false;
    QColor barColor;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        switch (++dialogs) {
        case 1: // "Огляд": the preview bar until Esc.
            QTimer::singleShot(0, &window, [&] {
                auto* bar = window.findChild<QWidget*>(QStringLiteral("PreviewPanel"));
                sawPreview = window.InPreview() && bar->isVisible();
                // The bar in its light green, left of its caption.
                barColor = bar->grab().toImage().pixelColor(4, bar->height() / 2);
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &esc);
            });
            form->PreviewExportAction->trigger();
            return dialog.result();
        case 2: // Then PNG into the chosen file.
            form->FormatCB->setCurrentIndex(form->FormatCB->findText(QStringLiteral("PNG")));
            form->ChangeTargetAction->trigger();
            form->RunExportAction->trigger();
            return dialog.result();
        default:
            return int(QDialog::Rejected);
        }
    });
    window.ExportStandAction->trigger();
    EXPECT_TRUE(sawPreview);
    EXPECT_EQ(barColor, QColor(0x82, 0xFF, 0x92)) << barColor.name().toStdString();
    EXPECT_FALSE(window.InPreview());
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(window.isVisible()) << "Esc left the preview, not the window";
    EXPECT_EQ(window.OutputSettings().Export.FileName, target + QStringLiteral(".png"));
    // The first zone, "*Екран": the part of the plan the window shows, at the width of A4.
    EXPECT_EQ(QImage(target + QStringLiteral(".png")).width(), 2480);
    cad::SetLayoutFileChooser({});
}

TEST_F(PlanWindowOutputTest, CancellingThePickedZoneStopsTheJobSilently)
{
    testsupport::MessageRecorder messages;
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    QStringList asked;
    core::setModalRunner([&](QDialog& dialog) {
        asked << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    cad::TExportItem job = item(4, 3, 1, QStringLiteral("picked"));
    job.ZoneId = -4;
    EXPECT_FALSE(window.RunExport(job));
    EXPECT_EQ(asked, QStringList{cad::TCadDrawForm::ModeCaption(9)}) << "the rectangle is picked in a window of its own";
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("picked.png"))));
}

} // namespace

namespace {

// The line widths a PDF's pages set ("w" operators), read back through qpdf.
QStringList pdfLineWidths(const QString& pdf, const QString& work)
{
    const QString plain = work + QStringLiteral("/") + QFileInfo(pdf).completeBaseName() + QStringLiteral("-qdf.pdf");
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    qpdf.waitForFinished(60000);
    QFile f(plain);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList widths;
    const QRegularExpression w(QStringLiteral("(^|\\s)([0-9.]+) w(\\s|$)"));
    for (const QByteArray& line : f.readAll().split('\n')) {
        auto it = w.globalMatch(QString::fromLatin1(line));
        while (it.hasNext()) widths << it.next().captured(2);
    }
    return widths;
}

TEST_F(PlanExportTest, LinesOfNoWeightTakeTheFormatsNullWidthWhenAsked)
{
    auto d = cad::DxfDrawing::CreateNew();
    cad::EntityFormat f;
    f.lineWeight = 0;
    d->AddEntity(cad::CreateLine(*d, 0, 0, 2000, 1000, 1, f), d->ModelSpace());
    cad::PlanOutputContext off = context();
    cad::TExportItem plain = item(10, 3, 1, QStringLiteral("plain"));
    cad::RunPlanOutput(*d, plain, off);
    cad::PlanOutputContext on = context();
    on.useNullWidth = true;
    cad::TExportItem wide = item(10, 3, 1, QStringLiteral("wide"));
    cad::RunPlanOutput(*d, wide, on);
    const QStringList thin = pdfLineWidths(plain.FileName, dir.path());
    const QStringList one = pdfLineWidths(wide.FileName, dir.path());
    EXPECT_TRUE(thin.contains(QStringLiteral("0"))) << thin.join(u' ').toStdString();
    EXPECT_FALSE(thin.contains(QStringLiteral("1")) && !one.contains(QStringLiteral("1")));
    EXPECT_GT(one.count(QStringLiteral("1")), thin.count(QStringLiteral("1"))) << one.join(u' ').toStdString();
}

} // namespace
