// The output of a plan: the code tables, unique names, the paper of a size, layer profiles,
// zones, colour modes, an export job that leaves the drawing as it found it, and a print
// that fits the picture on its page (printed into a PDF, read back by poppler).
#include "cad/editor/CadPlanOutput.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingExport.h"
#include "cad/editor/DrawingRenderer.h"
#include "platform/Error.h"
#include "platform/cad/DxfDrawing.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QTransform>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// A plan w × h: a red outline on layer "Стіни", a blue diagonal on layer "Написи".
std::unique_ptr<cad::DxfDrawing> layeredPlan(double w, double h)
{
    // Builds the drawing in memory with no file behind it. Both lines of thought in the tests rest
    // on two layers and two pure colours: switching one layer off, or changing one colour, shows
    // up in the exported picture as a colour that is missing or new.
    auto d = cad::DxfDrawing::CreateNew();
    d->AddStandardLineTypes();
    d->EnsureLayer(QStringLiteral("Стіни"));
    d->EnsureLayer(QStringLiteral("Написи"));
    cad::EntityFormat f;
    f.layer = QStringLiteral("Стіни");
    // The drawing's colours keep red in the low byte, so 0x0000FF is red here. An image pixel
    // keeps red in the high byte, so the same number read back by coloursOf means blue.
    f.color = 0x0000FF;
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, 0, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, 0, w, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, w, h, 0, h, 1, f), d->ModelSpace());
    d->AddEntity(cad::CreateLine(*d, 0, h, 0, 0, 1, f), d->ModelSpace());
    f.layer = QStringLiteral("Написи");
    f.color = 0xFF0000;
    // The diagonal runs from corner to corner, so it adds no extent: the drawing stays exactly w ×
    // h, which the checks on picture proportions count on.
    d->AddEntity(cad::CreateLine(*d, 0, 0, w, h, 1, f), d->ModelSpace());
    return d;
}

// Collects the colours of every third pixel in every third row, which is quick and still meets
// lines that cross the picture. The mask drops the alpha byte, so callers compare plain 0xRRGGBB
// values. An image that cannot be loaded has no rows and gives an empty set.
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
    // A job holds a format's id, the tables are addressed by index: id 10 is index 9, and an id
    // outside the table gives -1 instead of a neighbouring entry.
    EXPECT_EQ(cad::ExportFormatIndex(10), 9);
    EXPECT_EQ(cad::ExportFormatIndex(0), -1);
    EXPECT_EQ(cad::ExportFormatIndex(13), -1);
    EXPECT_EQ(cad::ExportFormatCaption(cad::ExportFormatIndex(10)), QStringLiteral("PDF"));

    testsupport::TempDir dir;
    const QString plan = dir.filePath(QStringLiteral("plan"));
    // Only an extension that belongs to a known format is replaced. ".txt" is taken as part of the
    // name and gets ".pdf" after it, while ".PNG" is recognised whatever its case and gives way to
    // ".pdf".
    EXPECT_EQ(cad::MakeUniqueFileName(plan + QStringLiteral(".txt"), 9), plan + QStringLiteral(".txt.pdf"));
    EXPECT_EQ(cad::MakeUniqueFileName(plan + QStringLiteral(".PNG"), 9), plan + QStringLiteral(".pdf"));
    // Opening for writing is enough to create the two files, which stay empty. With plan.pdf and
    // plan_1.pdf taken, the first free name for "plan" is plan_2.pdf.
    for (const char* existing : {"plan.pdf", "plan_1.pdf"}) {
        QFile f(dir.filePath(QString::fromLatin1(existing)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The counter goes on the name asked for: suffixes do not pile up.
    EXPECT_EQ(cad::MakeUniqueFileName(plan, 9), plan + QStringLiteral("_2.pdf"));
    // Here "plan_1" is the name asked for, so its "_1" is not read as a counter to raise:
    // plan_1.pdf is taken and the next try is plan_1_1.pdf.
    EXPECT_EQ(cad::MakeUniqueFileName(plan + QStringLiteral("_1.pdf"), 9), plan + QStringLiteral("_1_1.pdf"))
        << "a name the user chose keeps what it has";
    // Index 3 is PNG, whose id in a job is 4. This call only swaps the extension and does not look
    // for a free name, although plan.pdf exists at this point.
    EXPECT_EQ(cad::WithFormatExtension(plan + QStringLiteral(".pdf"), 3), plan + QStringLiteral(".png"));

    // One row for each size tried. The width and length are in tenths of a millimetre: A4, 210 ×
    // 297 mm, is 2100 × 2970. The size is a table index, one less than the SizeId a job carries:
    // index 2 is A4 here, and the jobs below get A4 with SizeId 3.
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
        // With the PDF format the page size does not depend on which printers the machine has or
        // what paper they report.
        printer.setOutputFormat(QPrinter::PdfFormat);
        cad::SetPrinterPaperForSize(printer, 99, p.size);
        EXPECT_EQ(printer.pageLayout().pageSize().id(), p.id) << "A1 prints on A1 paper";
    }

    // The text stands for a caption already on the screen. ProfileCaption writes into it only when
    // it finds a profile with the id, so asking for 8 leaves it as it was and asking for 7
    // replaces it.
    QString caption = QStringLiteral("як було");
    const std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("Двадцять два символи!!"), 7, {}}};
    cad::ProfileCaption(profiles, 8, caption);
    EXPECT_EQ(caption, QStringLiteral("як було"));
    cad::ProfileCaption(profiles, 7, caption);
    // The name has 22 characters. The short form keeps the first nine, "Двадцять" with its space,
    // and adds three dots, 12 characters in all.
    EXPECT_EQ(cad::ShortCaption(caption), QStringLiteral("Двадцять ..."));
}

// Holds what an export job needs besides the drawing: a temporary folder for its files and the
// lists of zones and profiles that the job's ids refer to. A test fills the lists, builds a job
// with item() and runs it with context().
class PlanExportTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::vector<cad::TZoneItem> zones;
    std::vector<cad::TLayerConfigProfile> profiles;
    // The context borrows the fixture's two vectors through pointers. Entries pushed after the
    // call are still seen by the job, and the context must not be used after the fixture is gone.
    cad::PlanOutputContext context()
    {
        cad::PlanOutputContext c;
        c.zones = &zones;
        c.profiles = &profiles;
        return c;
    }
    // Builds a job from table ids, so format 4 is PNG, 10 is PDF, 11 is DXF and 12 is SVG. The
    // file name goes in without an extension: RunPlanOutput adds the one of the format and writes
    // the name it really used back into the job.
    cad::TExportItem item(int format, int size, int colour, const QString& name)
    {
        cad::TExportItem i;
        i.Name = name;
        i.FormatId = format;
        i.SizeId = size;
        i.ColorMode = colour;
        // -2 stands for no particular choice: as a zone it is the whole drawing, as a profile it
        // leaves the layers unchanged. Tests that need a zone or a profile overwrite these two.
        i.ZoneId = -2;
        i.ConfigId = -2;
        i.PageName = QStringLiteral("Model");
        i.FileName = dir.filePath(name);
        return i;
    }
};

// Takes the states of the layers before and after an export that applies a profile, and compares
// them layer by layer. The picture is then checked as well, because a job that ignored the profile
// would also leave the layers as they were.
TEST_F(PlanExportTest, AJobLeavesTheDrawingAsItWasAndOnlyTheNameChanges)
{
    auto d = layeredPlan(2000, 1000);
    // A profile switching the texts off and the walls green, thick and dashed.
    cad::TLayerState walls{QStringLiteral("Стіни"), int(cad::AciRgb(3)), true, false, true, true, 0.5,
                           QStringLiteral("ISO dash")};
    // The profile keeps the texts' colour blue (colour index 5), so if blue is missing from the
    // picture the layer was hidden, not recoloured.
    cad::TLayerState texts{QStringLiteral("Написи"), int(cad::AciRgb(5)), false, false, false, true, -1, QString()};
    profiles.push_back({QStringLiteral("Без написів"), 4, {walls, texts}});
    const std::vector<cad::TLayerState> before = cad::TakeLayerStates(*d);
    cad::TExportItem job = item(4, 3, 1, QStringLiteral("plan"));
    // Matches the id of the profile pushed above, not its position in the list.
    job.ConfigId = 4;
    cad::RunPlanOutput(*d, job, context());
    EXPECT_EQ(job.FileName, dir.filePath(QStringLiteral("plan.png")));
    const std::vector<cad::TLayerState> after = cad::TakeLayerStates(*d);
    // The loop below indexes both lists with one counter, so a difference in length has to stop
    // the test here.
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
    // In image order 0x0000FF is blue, the colour of the diagonal on the layer the profile
    // switches off.
    EXPECT_FALSE(colours.contains(0x0000FF));
    // The render options are reached without the drawing, so the layer comparison above would not
    // notice a job that left its own draw mode behind. Anything drawn later would then come out in
    // that mode.
    EXPECT_EQ(cad::CurrentRenderOptions().drawMode, 0);

    // A second export of the same item does not overwrite the first.
    cad::RunPlanOutput(*d, job, context());
    EXPECT_EQ(job.FileName, dir.filePath(QStringLiteral("plan_1.png")));
}

// A zone of the plan exported to DXF: the file opens on a paper layout named as the export
// page is, and keeps no empty layout beside it (the new drawing's "Layout1" became the
// page), as another program reads it.
TEST_F(PlanExportTest, ADxfPageIsALayoutNamedAsItsExportPageWithNoEmptyOneBesideIt)
{
    auto d = layeredPlan(2000, 1000);
    // A zone's contour is text: one point to a line as "x; y; z", the lines ended by CR LF. The
    // fifth point repeats the first, which closes the square; ColourModesAndZones shows what four
    // points give.
    zones.push_back({12, QStringLiteral("Квадрат"),
                     QStringLiteral("0; 0; 0\r\n500; 0; 0\r\n500; 500; 0\r\n0; 500; 0\r\n0; 0; 0\r\n")});
    cad::TExportItem page = item(11, 3, 1, QStringLiteral("Зал А, стор. 1"));
    page.ZoneId = 12;
    cad::RunPlanOutput(*d, page, context());
    // The name in the job is now the one really written, with its extension, so it can be looked
    // up as it stands.
    ASSERT_TRUE(QFile::exists(page.FileName)) << page.FileName.toStdString();
    testsupport::KeepTestOutput(page.FileName, QStringLiteral("cad-export-layout.dxf"));
    // The script uses ezdxf and sys without importing them, so RunEzdxf has to provide both. It
    // prints a single JSON object, which keeps the reading on this side independent of ezdxf's own
    // output format.
    const char* const script = R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print(json.dumps({'errors': len(auditor.errors), 'layouts': doc.layouts.names_in_taborder(),
                  'active': doc.layouts.active_layout().name,
                  'viewports': len(list(doc.layouts.active_layout().viewports()))}))
)PY";
    const QJsonObject read =
        QJsonDocument::fromJson(testsupport::RunEzdxf(QString::fromUtf8(script), page.FileName).toUtf8()).object();
    // A script that failed prints no JSON, which parses to an empty object. Without this stop the
    // next check would pass, because a missing "errors" value converts to 0.
    ASSERT_FALSE(read.isEmpty());
    EXPECT_EQ(read.value(QStringLiteral("errors")).toInt(), 0);
    // A comma cannot stand in a layout's name.
    EXPECT_EQ(read.value(QStringLiteral("layouts")).toArray(),
              (QJsonArray{QStringLiteral("Model"), QStringLiteral("Зал А_ стор. 1")}));
    // The export page has to be the active layout, so that a program opening the file shows the
    // page and not the model space.
    EXPECT_EQ(read.value(QStringLiteral("active")).toString(), QStringLiteral("Зал А_ стор. 1"));
    // In DXF a paper layout's own view is stored as a viewport too, so the page counts two: that
    // one and the one through which the plan is seen.
    EXPECT_EQ(read.value(QStringLiteral("viewports")).toInt(), 2);
    // The plan itself keeps its own layouts.
    QStringList own;
    // The exported file got its page by renaming Layout1. This checks that the renaming happened
    // in the file's drawing and not in the source one.
    for (int i : d->Layouts()) own << d->LayoutName(i);
    EXPECT_EQ(own, (QStringList{QStringLiteral("Model"), QStringLiteral("Layout1")}));

    // Without a name of its own the page is "export".
    EXPECT_EQ(cad::ExportLayoutName(QString()), QStringLiteral("export"));
    // "Model" is the name of the model space and layout names ignore case, so a page called
    // "model" would clash with it and gets the default name.
    EXPECT_EQ(cad::ExportLayoutName(QStringLiteral("model")), QStringLiteral("export"));
    // Spaces at the ends go first, then each character a layout name cannot hold becomes an
    // underscore: "Друк <1>;" turns into "Друк _1__", with the last two standing for ">" and ";".
    EXPECT_EQ(cad::ExportLayoutName(QStringLiteral(" Друк <1>; ")), QStringLiteral("Друк _1__"));
}

// Runs one drawing through jobs that differ in colour mode, zone or format. Mode 1 keeps the
// colours, 2 gives black and white, 3 gives greys. None of these jobs uses a profile, so the same
// drawing serves them in turn.
TEST_F(PlanExportTest, ColourModesAndZones)
{
    auto d = layeredPlan(2000, 1000);
    cad::TExportItem bw = item(4, 1, 2, QStringLiteral("bw"));
    cad::RunPlanOutput(*d, bw, context());
    QSet<QRgb> black = coloursOf(bw.FileName);
    // subtract() changes the set it is called on, so the set is a copy that can be spent. What is
    // left over after black and white are taken out would be a stray colour, such as the shades of
    // a smoothed line.
    EXPECT_TRUE(black.subtract({0x000000, 0xFFFFFF}).isEmpty()) << "black and white only";
    cad::TExportItem grey = item(4, 1, 3, QStringLiteral("grey"));
    cad::RunPlanOutput(*d, grey, context());
    // A pixel is grey when its three channels are equal. coloursOf has cut off the alpha byte, so
    // only the channels themselves take part.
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
    // The width follows from the size chosen and the height from the area shown: the whole drawing
    // is 2000 × 1000, so 1016 pixels across give 508 down.
    EXPECT_EQ(QImage(four.FileName).size(), QSize(1016, 508));
    cad::TExportItem square = item(4, 1, 1, QStringLiteral("square"));
    square.ZoneId = 12;
    cad::RunPlanOutput(*d, square, context());
    // The zone is 500 × 500, so the width stays 1016 and the height becomes equal to it.
    EXPECT_EQ(QImage(square.FileName).size(), QSize(1016, 1016));

    // A format or size no table has is told, nothing written.
    cad::TExportItem unknown = item(13, 3, 1, QStringLiteral("unknown"));
    // Format id 13 is past the end of the table, where ExportFormatIndex gives -1. The job has to
    // end in an error the caller can show, not in a lookup with that index.
    EXPECT_THROW(cad::RunPlanOutput(*d, unknown, context()), VedError);
}

// What an SVG page holds: its size as its root states it, each clip path's bounds, and each
// line drawn (a polyline's points on the page) with the clip path of the group it lies in.
struct SvgPageContent {
    // Kept as the text of the attributes, unit included ("297mm"), because the unit is part of
    // what is checked: a bare number would be read as pixels.
    QString width, height;
    // Bounds by the clip path's id, in the coordinates written in the path itself. No transform is
    // applied to them, unlike the points in lines.
    QHash<QString, QRectF> clips;
    // The first of each pair is the clip path's id, empty for a line that no group clips. The
    // tests use that to tell the hatch from the outlines.
    QList<QPair<QString, QPolygonF>> lines;
};
// Walks the SVG once with a stack of levels. Each start tag copies its parent's level, adds its
// own transform and clip and is pushed; each end tag pops one. A polyline can therefore be mapped
// to the page on the spot. A file that cannot be opened gives empty content, which the callers'
// checks then report.
SvgPageContent readSvgPage(const QString& file)
{
    SvgPageContent page;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return page;
    QXmlStreamReader x(&f);
    struct Level {
        QTransform transform;
        QString clip;
    };
    // The list starts with a level of its own, an identity transform and no clip, so that the root
    // element has a parent to copy from and levels.last() is valid for it.
    QList<Level> levels{Level()};
    // Not empty only between the start and the end of a clipPath element. It tells a path that
    // defines a clip from a path that is drawn.
    QString clipId;
    const auto numbers = [](const QString& text) {
        QList<double> out;
        // Picks out the numbers and skips whatever is between them, so one function reads a
        // matrix, a path and a list of points: "M10,20 L30,40" gives 10, 20, 30, 40. A small value
        // such as 1e-05 stays one number.
        static const QRegularExpression number(QStringLiteral("-?[0-9.]+(?:e-?[0-9]+)?"));
        for (auto m = number.globalMatch(text); m.hasNext();) out << m.next().captured().toDouble();
        return out;
    };
    // The reader also reports its end when it meets an error, so a broken file ends the loop with
    // what was read up to there.
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement()) {
            if (x.name() == QLatin1String("clipPath")) clipId.clear();
            levels.removeLast();
            continue;
        }
        if (!x.isStartElement()) continue;
        const QXmlStreamAttributes a = x.attributes();
        Level level = levels.last();
        if (x.name() == QLatin1String("svg")) {
            page.width = a.value(QStringLiteral("width")).toString();
            page.height = a.value(QStringLiteral("height")).toString();
        }
        const QString matrix = a.value(QStringLiteral("transform")).toString();
        if (matrix.startsWith(QLatin1String("matrix("))) {
            const QList<double> m = numbers(matrix);
            // QTransform maps points from left to right, so the element's own matrix stands first
            // and the parent's after it. The other order would scale the element's shift wrongly.
            // The six SVG numbers come in the order the constructor takes them.
            if (m.size() == 6) level.transform = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * level.transform;
        }
        const QString clip = a.value(QStringLiteral("clip-path")).toString();
        // "url(#clip1)" gives "clip1": the first five characters and the closing bracket are cut.
        // An element without the attribute keeps the clip copied from its parent.
        if (clip.startsWith(QLatin1String("url(#"))) level.clip = clip.mid(5).chopped(1);
        if (x.name() == QLatin1String("clipPath")) clipId = a.value(QStringLiteral("id")).toString();
        if (x.name() == QLatin1String("path") && !clipId.isEmpty()) {
            const QList<double> n = numbers(a.value(QStringLiteral("d")).toString());
            QRectF box;
            // Uniting rectangles skips one whose width and height are both zero, so a bare point
            // would be lost. Each point gets a side of 1e-9, which is far too small to matter for
            // the tolerances used.
            for (qsizetype i = 0; i + 1 < n.size(); i += 2) box |= QRectF(n[i], n[i + 1], 0, 0).adjusted(0, 0, 1e-9, 1e-9);
            page.clips.insert(clipId, box);
        }
        if (x.name() == QLatin1String("polyline")) {
            const QList<double> n = numbers(a.value(QStringLiteral("points")).toString());
            QPolygonF points;
            for (qsizetype i = 0; i + 1 < n.size(); i += 2) points << level.transform.map(QPointF(n[i], n[i + 1]));
            page.lines << qMakePair(level.clip, points);
        }
        // Pushed last, after the element has been read, so that its children start from its
        // complete transform and clip.
        levels << level;
    }
    return page;
}

// A stand's hatch on an SVG page stays inside the stand: the page clips it to the stand's
// contour, as PDF and print do. The SVG and PDF pages are the paper of the size chosen,
// turned as the plan is.
TEST_F(PlanExportTest, AHatchOnAnSvgPageIsClippedToItsContourOnThePaperChosen)
{
    // 20 000 × 14 000 is close to the proportions of A4 on its side (1.43 against 1.41), so the
    // plan should fill nearly the whole landscape page.
    auto d = layeredPlan(20000, 14000);
    d->EnsureLayer(QStringLiteral("Стенди"));
    cad::EntityFormat f;
    f.layer = QStringLiteral("Стенди");
    f.color = 0x00AA00;
    // Stand 10: 5000…9000 × 8000…12000.
    const QList<std::array<double, 3>> stand{{5000, 8000, 0}, {9000, 8000, 0}, {9000, 12000, 0}, {5000, 12000, 0},
                                             {5000, 8000, 0}};
    // CreatePolyline returns several records: the polyline itself first, then the records that
    // belong to it. AddEntity takes the first one separately, hence the split below.
    std::vector<cad::DxfRecord> outline = cad::CreatePolyline(*d, stand, f);
    // The head is moved out before its place in the vector is erased. Erasing first would destroy
    // the record that is to be added.
    cad::DxfRecord head = std::move(outline.front());
    outline.erase(outline.begin());
    d->AddEntity(std::move(head), d->ModelSpace(), std::move(outline));
    // The hatch uses the same contour as the outline, so the clip expected on the page is the
    // stand's own square.
    d->AddEntity(cad::CreateHatch(*d, stand, QStringLiteral("ANSI31"), 100, 0, f), d->ModelSpace());

    // Both jobs may use the name "hatched", because their extensions differ and neither finds its
    // file taken.
    cad::TExportItem svg = item(12, 3, 1, QStringLiteral("hatched"));
    cad::RunPlanOutput(*d, svg, context());
    cad::TExportItem pdf = item(10, 3, 1, QStringLiteral("hatched"));
    cad::RunPlanOutput(*d, pdf, context());
    testsupport::KeepTestOutput(svg.FileName, QStringLiteral("plan-output/hatched.svg"));
    testsupport::KeepTestOutput(pdf.FileName, QStringLiteral("plan-output/hatched.pdf"));
    QProcess lint;
    // With --noout the tool prints nothing but errors, and its exit code says whether the file is
    // well-formed XML. Its error text goes into the failure message.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), svg.FileName});
    lint.waitForFinished(60000);
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    const SvgPageContent page = readSvgPage(svg.FileName);
    EXPECT_EQ(page.width, QStringLiteral("297mm"));
    EXPECT_EQ(page.height, QStringLiteral("210mm"));
    // Where the plan's corners (its outline from 0, 0 to 20 000, 14 000) lie on the page.
    QRectF plan;
    for (const auto& [clip, points] : page.lines)
        if (clip.isEmpty()) plan |= points.boundingRect();
    ASSERT_FALSE(plan.isEmpty());
    // Page units to one drawing unit, taken from the width. The next check turns the height back
    // with the same factor and has to get 14 000, which shows that the plan is not stretched in
    // one direction.
    const double scale = plan.width() / 20000;
    EXPECT_NEAR(plan.height() / scale, 14000, 20);
    // The drawing's y grows upwards and the page's downwards, so the upper edge of the stand, at
    // 12 000, is measured up from the plan's bottom. The side is 9000 - 5000 = 4000 units.
    const QRectF expected(plan.left() + 5000 * scale, plan.bottom() - 12000 * scale, 4000 * scale, 4000 * scale);
    // The hatch's lines: in one clipped group, drawn across more than the stand, clipped to it.
    QStringList clipsUsed;
    QRectF hatch;
    int hatchLines = 0;
    for (const auto& [clip, points] : page.lines)
        if (!clip.isEmpty()) {
            if (!clipsUsed.contains(clip)) clipsUsed << clip;
            hatch |= points.boundingRect();
            ++hatchLines;
        }
    // The hatch is to lie in a single clip. With none, first() below would have nothing to return.
    ASSERT_EQ(clipsUsed.size(), 1);
    // Ensures that the hatch was drawn as separate lines. A hatch left out or reduced to an
    // outline would make the checks on its reach meaningless.
    EXPECT_GT(hatchLines, 10);
    const QRectF clip = page.clips.value(clipsUsed.first());
    EXPECT_NEAR(clip.left(), expected.left(), 1.5);
    EXPECT_NEAR(clip.right(), expected.right(), 1.5);
    EXPECT_NEAR(clip.top(), expected.top(), 1.5);
    EXPECT_NEAR(clip.bottom(), expected.bottom(), 1.5);
    // Read together with the clip above: the lines have to cover the whole square, so it is the
    // clip path and not short lines that keeps them within the stand.
    EXPECT_TRUE(hatch.contains(expected)) << "the lines reach the stand's every corner";

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf.FileName});
    info.waitForFinished(60000);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                                             .match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(size.hasMatch());
    // A4 in points: 297 mm / 25.4 × 72 = 841.9 and 210 mm / 25.4 × 72 = 595.3. The long side comes
    // first because the page is turned.
    EXPECT_NEAR(size.captured(1).toDouble(), 841.9, 1) << "A4 across: the plan is wider than high";
    EXPECT_NEAR(size.captured(2).toDouble(), 595.3, 1);
}

// Prints a wide plan and a tall one to PDF, draws the page with poppler and measures the ink. It
// checks that the page is turned as the plan is, that opposite margins are equal and that the
// picture reaches the printable area in one direction.
TEST_F(PlanExportTest, APictureIsPrintedCentredFillingItsPageInOneDirection)
{
    struct Case {
        double w, h;
        bool landscape;
    };
    for (const Case& c : {Case{2000, 1000, true}, Case{1000, 1000, false}}) {
        SCOPED_TRACE(c.w);
        auto d = layeredPlan(c.w, c.h);
        // The width goes into the name, print-2000.pdf and print-1000.pdf, so the second case does
        // not write over the first one's file.
        const QString pdf = dir.filePath(QStringLiteral("print-%1.pdf").arg(c.w));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The last argument is the index of A4, the same table index as in
        // CodeTablesNamesAndPapers.
        cad::SetPrinterPaperForSize(printer, -1, 2);
        const QSize picture = cad::ExportPixelSize(210, c.w, c.h);
        cad::PrintPicture(printer, *d, QByteArray(), QRectF(), picture, QStringLiteral("План"));
        testsupport::KeepTestOutput(pdf, QStringLiteral("plan-output/") + QFileInfo(pdf).fileName());
        // The page at 72 points an inch: the frame's dark pixels.
        QProcess render;
        // At 72 dots an inch one pixel is one point, so the pixels can be compared with the
        // printer's layout in points without converting. With -singlefile the output is named
        // page.png with no page number.
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
        ASSERT_TRUE(render.waitForFinished(60000));
        const QImage page(dir.filePath(QStringLiteral("page.png")));
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.width() > page.height(), c.landscape);
        // The bounds start inverted, so the first dark pixel sets all four. If there is none,
        // right stays at -1 and the check after the loops stops the test.
        int left = page.width(), right = -1, top = page.height(), bottom = -1;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        // The last pixel is width - 1, so this compares the free pixels on the left with the free
        // pixels on the right.
        EXPECT_NEAR(left, page.width() - 1 - right, 2) << "centred across";
        EXPECT_NEAR(top, page.height() - 1 - bottom, 2) << "centred down";
        // The page less the printer's margins, in whole points. This and not the paper itself is
        // what the picture is fitted to.
        const QRect paint = printer.pageLayout().paintRectPoints();
        const bool fillsAcross = std::abs((right - left + 1) - paint.width()) <= 3;
        const bool fillsDown = std::abs((bottom - top + 1) - paint.height()) <= 3;
        // A plan of 2:1 has other proportions than A4, so when it is fitted without stretching
        // only one direction can be filled. Three pixels allow for rounding and the line's
        // thickness.
        EXPECT_TRUE(fillsAcross || fillsDown) << left << "," << top << " " << right << "," << bottom << " of " << paint.width()
                                              << "x" << paint.height();
    }
}

} // namespace

// The plan window's "Експорт", "Друк" and "Огляд" through the export dialog.
#include "cad/editor/CadDrawExportForm.h"
#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanWindow.h"
#include "core/data/ConstUnit.h"
#include "core/session/ModalRun.h"
#include "platform/print/Printers.h"
#include "support/DxfReadBack.h"
#include "support/HomeScope.h"
#include "support/PdfPage.h"
#include "support/TestDb.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace {

// Adds a drawing on disk for tests that go through the plan window. They replace the modal
// dialogs, the file chooser and sometimes the printers with functions of their own, so nothing
// waits for a user.
class PlanWindowOutputTest : public PlanExportTest {
protected:
    QString drawingFile;
    void SetUp() override
    {
        drawingFile = dir.filePath(QStringLiteral("hall.dxf"));
        // The window opens drawings from a file, so the plan is saved and its object in memory is
        // dropped at the end of this statement.
        layeredPlan(3000, 1500)->Save(drawingFile);
    }
    // The runners refer to local variables of the test. Clearing the runner here happens even when
    // an ASSERT ended the test early, so a later dialog cannot call into variables that no longer
    // exist.
    void TearDown() override { core::setModalRunner({}); }
};

TEST_F(PlanWindowOutputTest, TheDialogPresetsItsChoicesAndTheCurrentPrinter)
{
    const std::vector<cad::TZoneItem> zones{{-3, QStringLiteral("*Екран"), QString()}, {-1, QStringLiteral("Поточний"), QString()}};
    const std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("*Без змін"), -2, {}}};
    cad::TExportItem empty;
    cad::TCadDrawExportForm exportForm;
    // The first flag chooses between the export and the print form of the dialog, as the two
    // window titles show. The last one says whether the current item's zone is offered, which is
    // why the lists of one and two zones differ below.
    exportForm.OpenExportDialog(zones, profiles, {QStringLiteral("Model"), QStringLiteral("Layout1")}, false, &empty, false);
    EXPECT_EQ(exportForm.windowTitle(), QStringLiteral("Формат експорту"));
    EXPECT_EQ(exportForm.FormatCB->currentText(), QStringLiteral("PDF"));
    // Format ids go up to 12 but the dialog offers 10 formats, so a row of this box is not a
    // format id. The tests find their row by its text.
    EXPECT_EQ(exportForm.FormatCB->count(), 10);
    EXPECT_EQ(exportForm.SizeCB->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(exportForm.PageCB->currentText(), QStringLiteral("Model"));
    EXPECT_EQ(exportForm.ZoneCB->count(), 1) << "the current item's zone only when asked for";
    EXPECT_EQ(exportForm.TargetText(),
              QDir::toNativeSeparators(QDir(core::UserFilesFolder()).filePath(QStringLiteral("export.pdf"))));
    EXPECT_TRUE(exportForm.RunExportAction->isEnabled());

    cad::TExportItem far;
    // No list of printers is that long, which stands for a stored choice of a printer that has
    // been removed.
    far.PrinterIndex = 99;
    cad::TCadDrawExportForm printForm;
    printForm.OpenExportDialog(zones, profiles, {QStringLiteral("Model")}, true, &far, true);
    EXPECT_EQ(printForm.windowTitle(), QStringLiteral("Налаштування друку"));
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    // The expected printer: the system's default if it is in the list, otherwise the first, and -1
    // when there are none. This keeps the check valid on machines with and without printers.
    int current = printers.isEmpty() ? -1 : 0;
    for (qsizetype i = 0; i < printers.size(); ++i)
        if (printers.at(i).printerName() == QPrinterInfo::defaultPrinterName()) current = int(i);
    EXPECT_EQ(printForm.PrinterIndex(), current);
    EXPECT_EQ(printForm.ZoneCB->count(), 2);

    // An earlier choice of a sheet the drawing no longer has: nothing is chosen, and the
    // greyed buttons say what to choose.
    cad::TExportItem stored;
    stored.Name = QStringLiteral("Експорт");
    // The drawing offers only "Model", so this name matches no row. Format and size are valid,
    // which leaves the page as the one thing missing from the tooltips.
    stored.PageName = QStringLiteral("PRINT");
    stored.FormatId = 10;
    stored.SizeId = 3;
    stored.ColorMode = 1;
    cad::TCadDrawExportForm storedForm;
    storedForm.OpenExportDialog(zones, profiles, {QStringLiteral("Model")}, false, &stored, false);
    EXPECT_EQ(storedForm.PageCB->currentIndex(), -1);
    EXPECT_FALSE(storedForm.RunExportAction->isEnabled());
    auto* runButton = storedForm.findChild<QPushButton*>(QStringLiteral("RunExportActionBtn"));
    ASSERT_TRUE(runButton);
    EXPECT_EQ(runButton->toolTip(), QStringLiteral("Виконати операцію: не вибрано «Сторінка»"));
    EXPECT_EQ(storedForm.PreviewExportAction->toolTip(),
              QStringLiteral("Попередній огляд плану з вибраними параметрами: не вибрано «Сторінка»"));
    // Choosing a page has to update the button and its tooltip at once, without opening the dialog
    // again.
    storedForm.PageCB->setCurrentIndex(0);
    EXPECT_TRUE(runButton->isEnabled());
    EXPECT_EQ(runButton->toolTip(), QStringLiteral("Виконати операцію"));
}

// Goes through the dialog twice from one click on the export action: the first time it asks for a
// preview, which Esc ends, and then the dialog comes back and writes a PNG.
TEST_F(PlanWindowOutputTest, ThePlanWindowExportsAFileAndPreviewsAPage)
{
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    window.show();
    ASSERT_TRUE(window.ExportStandAction->isEnabled());
    ASSERT_TRUE(window.PrintStandAction->isEnabled());
    const QString target = dir.filePath(QStringLiteral("експорт"));
    // Takes the place of the file dialog. The name returned has no extension, so the final name
    // shows that the format's extension was added.
    cad::SetLayoutFileChooser([&](const QString&, const QString&, const QString&, bool) { return target; });
    int dialogs = 0;
    bool sawPreview = false;
    QColor barColor;
    // Called for each modal dialog in place of running it. It works the dialog's actions directly
    // and returns the result they left, which the window treats like a user's answer. A dialog of
    // another type is refused.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        switch (++dialogs) {
        case 1: // "Огляд": the preview bar until Esc.
            // Queued before the preview is started, because it can only run once events are
            // handled with the preview on the screen. The Esc it sends ends the preview; without
            // it the window would go on waiting.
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
            // A third dialog is refused, so that an unexpected repetition ends in a wrong count
            // instead of an endless loop.
            return int(QDialog::Rejected);
        }
    });
    // Returns only when both dialogs and the preview are over, so the results can be checked right
    // after it.
    window.ExportStandAction->trigger();
    EXPECT_TRUE(sawPreview);
    EXPECT_EQ(barColor, QColor(0x82, 0xFF, 0x92)) << barColor.name().toStdString();
    EXPECT_FALSE(window.InPreview());
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(window.isVisible()) << "Esc left the preview, not the window";
    // The window remembers the name actually written, not the one the chooser returned.
    EXPECT_EQ(window.OutputSettings().Export.FileName, target + QStringLiteral(".png"));
    // The first zone, "*Екран": the part of the plan the window shows, at the width of A4.
    EXPECT_EQ(QImage(target + QStringLiteral(".png")).width(), 2480);
    // The chooser refers to the local target, so it is removed before that goes out of scope.
    cad::SetLayoutFileChooser({});
}

// A job whose zone the user is to pick opens a window for the picking. Refusing it has to end the
// job with false, no message and no file, because cancelling is not an error.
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
    // -4 asks for a rectangle picked by hand. The other negative ids in these tests are settled
    // without asking.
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
    // Page contents in a PDF are normally compressed. The --qdf form writes them out plainly, so
    // the drawing operators can be searched as text.
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    qpdf.waitForFinished(60000);
    QFile f(plain);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList widths;
    // The number must stand as a word of its own before a lone "w", which keeps out other
    // operators and names that only contain that letter. The second group is the width itself.
    const QRegularExpression w(QStringLiteral("(^|\\s)([0-9.]+) w(\\s|$)"));
    for (const QByteArray& line : f.readAll().split('\n')) {
        auto it = w.globalMatch(QString::fromLatin1(line));
        while (it.hasNext()) widths << it.next().captured(2);
    }
    return widths;
}

// Exports one line of weight 0 twice, with the context's default setting and with useNullWidth,
// and compares the widths written to the two PDFs.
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
    // In PDF a width of 0 means the thinnest line the device can draw. That is what a line without
    // weight gets when no null width is asked for.
    EXPECT_TRUE(thin.contains(QStringLiteral("0"))) << thin.join(u' ').toStdString();
    EXPECT_FALSE(thin.contains(QStringLiteral("1")) && !one.contains(QStringLiteral("1")));
    // A page may set a width of 1 for other reasons as well, so its mere presence proves little.
    // The counts are compared: the setting has to add at least one.
    EXPECT_GT(one.count(QStringLiteral("1")), thin.count(QStringLiteral("1"))) << one.join(u' ').toStdString();
}

} // namespace

// A hall plan written by ezdxf printed and exported by the plan window, measured on the pages
// as poppler draws them; the export dialog's file on a computer without a desktop folder; the
// window's size after a preview.
#include <QApplication>
#include <QStatusBar>

namespace {

// The hall: an outline 30 × 20 m with three stands inside and, above it, the title, whose
// capitals carry accents (Й) and are the plan's topmost ink.
void writeEzdxfHall(const QString& path)
{
    // Written by ezdxf so that the window reads a file from another program, not its own. The
    // entities take their layer's colour, 5 for blue and 1 for red. inkOf depends on that to tell
    // the plan from the black frame. The title starts at 20 500, above the outline's top edge at
    // 20 000.
    testsupport::RunEzdxf(QStringLiteral(
                              "doc = ezdxf.new('R2000')\n"
                              "msp = doc.modelspace()\n"
                              "doc.layers.add('Стіни', color=5)\n"
                              "doc.layers.add('Написи', color=1)\n"
                              "msp.add_lwpolyline([(0, 0), (30000, 0), (30000, 20000), (0, 20000)], close=True,\n"
                              "                   dxfattribs={'layer': 'Стіни'})\n"
                              "for i in range(3):\n"
                              "    x = 3000 + i * 8000\n"
                              "    msp.add_lwpolyline([(x, 4000), (x + 6000, 4000), (x + 6000, 12000), (x, 12000)],\n"
                              "                       close=True, dxfattribs={'layer': 'Стіни'})\n"
                              "msp.add_text('ПАВІЛЬЙОН 1 — ГОЛОВНИЙ ВХІД',\n"
                              "             dxfattribs={'layer': 'Написи', 'height': 1500, 'insert': (2000, 20500)})\n"
                              "msp.add_text('Вихід', dxfattribs={'layer': 'Написи', 'height': 800, 'insert': (1000, 1000)})\n"
                              "doc.saveas(sys.argv[1])\n"),
                          path);
}

// The bounds of the page's pixels that are black (the printed frame) or coloured (the plan:
// blue walls, red texts).
struct PageInk {
    // Either rectangle is null when the page has no such pixel, so isEmpty() answers whether there
    // is a frame or a plan at all.
    QRect frame, plan;
};
// Sorts pixels by the spread between their strongest and weakest channel. Little spread and a low
// value is black, a large spread is colour. White, light grey and pale edges fall between the two
// and are ignored, so smoothed lines do not widen the bounds much.
PageInk inkOf(const QImage& page)
{
    int fl = page.width(), fr = -1, ft = page.height(), fb = -1;
    int pl = page.width(), pr = -1, pt = page.height(), pb = -1;
    for (int y = 0; y < page.height(); ++y) {
        // Reads the row as 32-bit pixels, so the image has to be in a 32-bit format; another depth
        // would be read wrongly.
        const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
            // For example (20, 20, 20) is frame, with spread 0, while pure blue (0, 0, 255) has a
            // spread of 255 and is plan.
            if (hi < 100 && hi - lo < 30) {
                fl = std::min(fl, x), fr = std::max(fr, x), ft = std::min(ft, y), fb = std::max(fb, y);
            } else if (hi - lo > 80) {
                pl = std::min(pl, x), pr = std::max(pr, x), pt = std::min(pt, y), pb = std::max(pb, y);
            }
        }
    }
    // The right edge starts at -1 and moves only when a pixel is found, so it serves as the sign
    // that nothing was.
    return {fr < 0 ? QRect() : QRect(QPoint(fl, ft), QPoint(fr, fb)), pr < 0 ? QRect() : QRect(QPoint(pl, pt), QPoint(pr, pb))};
}

// Prints and exports the same hall through the window and measures both pages in millimetres. The
// plan has to stay clear of the printed frame, keep the margin of the exported file and have the
// same proportions on both, so that no edge of it is cut off.
TEST_F(PlanWindowOutputTest, APrintedPageHoldsTheWholePlanInsideItsFrameWithTheExportsMargin)
{
    testsupport::MessageRecorder messages;
    const QString hall = dir.filePath(QStringLiteral("hall-ezdxf.dxf"));
    writeEzdxfHall(hall);
    ASSERT_TRUE(QFileInfo::exists(hall));
    // No printer of the machine: the program's PDF printer, writing where the test says.
    printing::SetPrinterSource([] { return printing::PrinterList{{printing::PdfPrinterName()}, printing::PdfPrinterName()}; });
    // The chooser reads this variable through a reference, so setting it in the loop is enough to
    // send each round's print to its own file.
    QString printed;
    printing::SetPdfTargetChooser([&](const QString&) { return printed; });
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, hall, &result);
    window.show();
    // Lets the window finish its layout first, since the zone "*Екран" depends on what the window
    // shows.
    QApplication::processEvents();
    constexpr int dpi = 150;
    const double mmPerPixel = 25.4 / dpi;
    // "*Екран" (the plan as the window shows it) and the whole drawing.
    for (int zone : {-3, -2}) {
        SCOPED_TRACE(zone);
        // Format id 2 sends the job to the printer, where 10 in the next job writes a PDF file.
        // Size and colour mode are equal, so the two pages can be compared.
        cad::TExportItem print = item(2, 3, 1, QStringLiteral("print"));
        print.ZoneId = zone;
        print.PrinterIndex = -1;
        printed = dir.filePath(QStringLiteral("printed%1.pdf").arg(zone));
        ASSERT_TRUE(window.RunExport(print)) << window.StatusText().toStdString();
        cad::TExportItem file = item(10, 3, 1, QStringLiteral("exported%1").arg(zone));
        file.ZoneId = zone;
        ASSERT_TRUE(window.RunExport(file)) << window.StatusText().toStdString();
        testsupport::KeepTestOutput(printed, QStringLiteral("plan-output/hall-printed%1.pdf").arg(zone));
        testsupport::KeepTestOutput(file.FileName, QStringLiteral("plan-output/hall-exported%1.pdf").arg(zone));

        const QImage printedPage = testsupport::PdfFirstPage(printed, dir.path(), dpi);
        const QImage exportedPage = testsupport::PdfFirstPage(file.FileName, dir.path(), dpi);
        ASSERT_FALSE(printedPage.isNull());
        ASSERT_FALSE(exportedPage.isNull());
        const PageInk onPaper = inkOf(printedPage);
        const PageInk onFile = inkOf(exportedPage);
        ASSERT_FALSE(onPaper.frame.isEmpty()) << "the printed page has its frame";
        ASSERT_FALSE(onPaper.plan.isEmpty());
        ASSERT_FALSE(onFile.plan.isEmpty());
        EXPECT_TRUE(onFile.frame.isEmpty()) << "an exported page has no frame";
        // Between the frame and the plan, and between the exported page's edge and the plan.
        const QRect f = onPaper.frame, p = onPaper.plan, e = onFile.plan;
        const double paperGaps[] = {(p.top() - f.top()) * mmPerPixel, (f.bottom() - p.bottom()) * mmPerPixel,
                                    (p.left() - f.left()) * mmPerPixel, (f.right() - p.right()) * mmPerPixel};
        // The exported page has no frame, so the gaps run to the edge of the page, whose last
        // pixels are height - 1 and width - 1.
        const double fileGaps[] = {e.top() * mmPerPixel, (exportedPage.height() - 1 - e.bottom()) * mmPerPixel,
                                   e.left() * mmPerPixel, (exportedPage.width() - 1 - e.right()) * mmPerPixel};
        for (int side = 0; side < 4; ++side)
            EXPECT_GT(paperGaps[side], 0.5) << "the plan inside its frame, clear of it, side " << side << ": frame " << f.left()
                                            << "," << f.top() << " " << f.right() << "," << f.bottom() << "; plan " << p.left()
                                            << "," << p.top() << " " << p.right() << "," << p.bottom();
        // The whole drawing: inside the frame the plan keeps the margin the exported page
        // keeps round it.
        const double paperMargin = *std::min_element(std::begin(paperGaps), std::end(paperGaps));
        const double fileMargin = *std::min_element(std::begin(fileGaps), std::end(fileGaps));
        // The screen zone has surroundings that depend on the window's shape, so its margins say
        // nothing fixed. They are compared for the whole drawing only.
        if (zone == -2) {
            EXPECT_GT(fileMargin, 4.0);
            // Half a millimetre is about three pixels at 150 dots an inch, enough for line
            // thickness and rounding.
            EXPECT_GE(paperMargin, fileMargin - 0.5) << paperMargin << " mm on paper, " << fileMargin << " mm in the file";
        }
        // The same plan on both: nothing of it (the accent over the title's Й) is cut off.
        EXPECT_NEAR(double(p.width()) / p.height(), double(e.width()) / e.height(), 0.01)
            << p.width() << "x" << p.height() << " printed, " << e.width() << "x" << e.height() << " exported";
    }
    // Both replacements are taken out again, the chooser in particular because it refers to the
    // local variable printed.
    printing::SetPdfTargetChooser({});
    printing::SetPrinterSource({});
}

// A drawing of DXF R12 has no layouts at all, its model space only: the dialogs offer that
// page, and the plan prints and exports as poppler draws it.
TEST_F(PlanWindowOutputTest, ADrawingWithoutLayoutsIsPrintedAndExportedFromItsModelSpace)
{
    testsupport::MessageRecorder messages;
    const QString hall = dir.filePath(QStringLiteral("hall-r12.dxf"));
    testsupport::RunEzdxf(QStringLiteral(
                              "doc = ezdxf.new('R12')\n"
                              "msp = doc.modelspace()\n"
                              "doc.layers.add('WALLS', color=5)\n"
                              "doc.layers.add('TEXT', color=1)\n"
                              "msp.add_polyline2d([(0, 0), (30000, 0), (30000, 20000), (0, 20000)], close=True,\n"
                              "                   dxfattribs={'layer': 'WALLS'})\n"
                              "msp.add_line((3000, 4000), (9000, 12000), dxfattribs={'layer': 'WALLS'})\n"
                              "msp.add_text('HALL 1', dxfattribs={'layer': 'TEXT', 'height': 1500, 'insert': (2000, 21000)})\n"
                              "doc.saveas(sys.argv[1])\n"),
                          hall);
    QFile written(hall);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // AC1009 is the version mark of R12. This and the next check confirm that the file really is
    // the case under test before the window is asked to open it.
    ASSERT_TRUE(bytes.contains("AC1009"));
    ASSERT_FALSE(bytes.contains("LAYOUT")) << "an R12 drawing keeps no layouts";

    printing::SetPrinterSource([] { return printing::PrinterList{{printing::PdfPrinterName()}, printing::PdfPrinterName()}; });
    const QString printed = dir.filePath(QStringLiteral("r12-printed.pdf"));
    printing::SetPdfTargetChooser([&](const QString&) { return printed; });
    const QString target = dir.filePath(QStringLiteral("r12-exported"));
    cad::SetLayoutFileChooser([&](const QString&, const QString&, const QString&, bool) { return target; });
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, hall, &result);
    window.show();
    ASSERT_TRUE(window.PrintStandAction->isEnabled());
    ASSERT_TRUE(window.ExportStandAction->isEnabled());
    // What a dialog offered, copied while it is open. The dialog is gone when its action returns,
    // so the values are kept here and checked after both have run.
    struct Seen {
        QString title;
        QStringList pages;
        QString page;
        bool runnable = false;
    };
    QList<Seen> seen;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        // Taken before any action is triggered, so it shows the dialog as the user would first see
        // it.
        Seen s{form->windowTitle(), {}, form->PageCB->currentText(), form->RunExportAction->isEnabled()};
        for (int i = 0; i < form->PageCB->count(); ++i) s.pages << form->PageCB->itemText(i);
        seen << s;
        // Only an export has a target file to choose. The print's file comes from the PDF target
        // chooser.
        if (form->windowTitle() == QStringLiteral("Формат експорту")) form->ChangeTargetAction->trigger();
        form->RunExportAction->trigger();
        return dialog.result();
    });
    window.PrintStandAction->trigger();
    EXPECT_EQ(window.StatusText(), QStringLiteral("План надруковано"));
    window.ExportStandAction->trigger();
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("План записано у файл ") + QDir::toNativeSeparators(target + QStringLiteral(".pdf")));
    // Everything replaced is put back before the ASSERTs that follow, so a failure there cannot
    // leave a function behind that refers to this test's variables.
    core::setModalRunner({});
    cad::SetLayoutFileChooser({});
    printing::SetPdfTargetChooser({});
    printing::SetPrinterSource({});
    EXPECT_EQ(messages.texts(), QStringList());
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.title.toStdString());
        EXPECT_EQ(s.pages, QStringList{QStringLiteral("Model")});
        EXPECT_EQ(s.page, QStringLiteral("Model"));
        EXPECT_TRUE(s.runnable);
    }
    testsupport::KeepTestOutput(hall, QStringLiteral("plan-output/r12-hall.dxf"));
    testsupport::KeepTestOutput(printed, QStringLiteral("plan-output/r12-printed.pdf"));
    testsupport::KeepTestOutput(target + QStringLiteral(".pdf"), QStringLiteral("plan-output/r12-exported.pdf"));
    // What poppler draws: the blue walls and the red title on both, the frame on paper.
    const QImage onPaper = testsupport::PdfFirstPage(printed, dir.path(), 100);
    const QImage onFile = testsupport::PdfFirstPage(target + QStringLiteral(".pdf"), dir.path(), 100);
    ASSERT_FALSE(onPaper.isNull());
    ASSERT_FALSE(onFile.isNull());
    EXPECT_FALSE(inkOf(onPaper).frame.isEmpty());
    for (const QString& pdf : {printed, target + QStringLiteral(".pdf")}) {
        QProcess text;
        // "-" sends the text to standard output. Finding the title also shows that it was written
        // as text, since shapes of letters would not be extracted.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        EXPECT_TRUE(text.readAllStandardOutput().contains("HALL 1")) << pdf.toStdString();
    }
    for (const QImage& page : {onPaper, onFile}) {
        const QRect plan = inkOf(page).plan;
        ASSERT_FALSE(plan.isEmpty());
        // The outline 30 × 20 m and the title above it, landscape.
        EXPECT_GT(plan.width(), plan.height());
        // The plan has to use more than half of the page's width, which a picture drawn in a
        // corner or at a wrong scale would not.
        EXPECT_GT(plan.width(), page.width() / 2);
        bool blue = false, red = false;
        for (int y = plan.top(); y <= plan.bottom(); ++y)
            for (int x = plan.left(); x <= plan.right(); ++x) {
                const QRgb c = page.pixel(x, y);
                // One pixel of each colour is enough. The thresholds leave room for smoothing,
                // which makes thin lines paler than pure blue or red at this resolution.
                blue = blue || (qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100);
                red = red || (qRed(c) > 150 && qBlue(c) < 100 && qGreen(c) < 100);
            }
        EXPECT_TRUE(blue);
        EXPECT_TRUE(red);
    }
}

// Makes the folder in the home and names it as the desktop in the user's folders file.
void nameDesktop(const testsupport::HomeScope& home, const QString& name)
{
    QDir().mkpath(home.filePath(name));
    QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DESKTOP_DIR=\"$HOME/%1\"\n").arg(name).toUtf8());
}

TEST_F(PlanWindowOutputTest, TheExportDialogProposesAFileInAFolderThatExists)
{
    struct Case {
        const char* made;       // folder made in the home
        bool desktopNamed;      // named as the desktop in the user's folders file
        const char* proposed;   // the file proposed, in the home
    };
    // From the last resort up: the bare home, then its Documents folder, then a desktop that the
    // user's folders file names. In all three the home has no folder called "Desktop".
    const Case cases[] = {{nullptr, false, "export.pdf"},
                          {"Documents", false, "Documents/export.pdf"},
                          {"Стільниця", true, "Стільниця/export.pdf"}};
    const std::vector<cad::TZoneItem> zones{{-3, QStringLiteral("*Екран"), QString()}};
    const std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("*Без змін"), -2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed);
        // A new home for each case, so that folders made for one do not influence the next.
        testsupport::HomeScope home;
        if (c.made && c.desktopNamed) nameDesktop(home, QString::fromUtf8(c.made));
        else if (c.made) QDir().mkpath(home.filePath(QString::fromUtf8(c.made)));
        ASSERT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Desktop"))));
        cad::TExportItem empty;
        cad::TCadDrawExportForm form;
        form.OpenExportDialog(zones, profiles, {QStringLiteral("Model")}, false, &empty, false);
        const QString proposed = home.filePath(QString::fromUtf8(c.proposed));
        EXPECT_EQ(form.TargetText(), QDir::toNativeSeparators(proposed));
        // The name follows the format.
        form.FormatCB->setCurrentIndex(form.FormatCB->findText(QStringLiteral("PNG")));
        // chopped(4) takes off ".pdf". The rest of the path has to stay as it was while the
        // extension follows the format.
        EXPECT_EQ(form.TargetText(), QDir::toNativeSeparators(proposed.chopped(4) + QStringLiteral(".png")));
        form.FormatCB->setCurrentIndex(form.FormatCB->findText(QStringLiteral("DXF")));
        EXPECT_EQ(form.TargetText(), QDir::toNativeSeparators(proposed.chopped(4) + QStringLiteral(".dxf")));
    }
    // A stored choice in a folder that is gone keeps its name in a folder that is there.
    testsupport::HomeScope home;
    // So does every file dialog of the plans.
    QStringList started;
    // Records the path the chooser would start with. The empty answer is that of a dialog closed
    // without a choice.
    cad::SetLayoutFileChooser([&](const QString&, const QString&, const QString& proposed, bool) {
        started << proposed;
        return QString();
    });
    // A path ending in a slash is a folder only. As it does not exist, the general folder for the
    // user's files is proposed; in the next call the file name survives and only its folder is
    // replaced.
    cad::ChooseLayoutFile(QStringLiteral("Вибір файлу"), QString(), home.filePath(QStringLiteral("Desktop/")), false);
    cad::ChooseLayoutFile(QStringLiteral("Вибір файлу"), QString(), home.filePath(QStringLiteral("Desktop/зал.dxf")), true);
    cad::SetLayoutFileChooser({});
    EXPECT_EQ(started, (QStringList{core::UserFilesFolder(), home.filePath(QStringLiteral("зал.dxf"))}));
    cad::TExportItem stored;
    stored.FileName = home.filePath(QStringLiteral("Desktop/hall.png"));
    cad::TCadDrawExportForm form;
    form.OpenExportDialog(zones, profiles, {QStringLiteral("Model")}, false, &stored, false);
    // The stored item sets no format, so the dialog starts with PDF and the name's extension
    // changes along with its folder.
    EXPECT_EQ(form.TargetText(), QDir::toNativeSeparators(home.filePath(QStringLiteral("hall.pdf"))));
}

// Runs the export three times with nothing changed in the dialog. The names written have to count
// up from the name chosen, and the dialog has to go on proposing that name.
TEST_F(PlanWindowOutputTest, ExportsWithTheDefaultsGoToTheHomeWithoutADesktopAndNamesDoNotPileUp)
{
    testsupport::MessageRecorder messages;
    testsupport::HomeScope home;
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    window.show();
    QStringList proposed;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        proposed << form->TargetText();
        form->RunExportAction->trigger();
        return dialog.result();
    });
    for (int i = 0; i < 3; ++i) window.ExportStandAction->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
    const QString first = QDir::toNativeSeparators(home.filePath(QStringLiteral("export.pdf")));
    // After the second export the window remembers export_1.pdf. Proposing that one would make the
    // next name export_1_1.pdf, which is what the checks here and below rule out.
    EXPECT_EQ(proposed, (QStringList{first, first, first})) << "the name chosen, not the one made unique";
    for (const char* name : {"export.pdf", "export_1.pdf", "export_2.pdf"})
        EXPECT_TRUE(QFileInfo::exists(home.filePath(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("export_1_1.pdf"))));
    // Readable as any file the user saves there, not by its owner only.
    QFile saved(home.filePath(QStringLiteral("saved.txt")));
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.close();
    // Compared with a file created the ordinary way and not with fixed rights, because those
    // depend on the settings of the account that runs the test. A temporary file moved into place
    // would be readable by its owner only.
    EXPECT_EQ(QFileInfo(home.filePath(QStringLiteral("export.pdf"))).permissions(), saved.permissions());
    EXPECT_EQ(window.OutputSettings().Export.FileName, home.filePath(QStringLiteral("export_2.pdf")));
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("План записано у файл ") + QDir::toNativeSeparators(home.filePath(QStringLiteral("export_2.pdf"))));
    testsupport::KeepTestOutput(home.filePath(QStringLiteral("export.pdf")), QStringLiteral("plan-output/default-export.pdf"));
}

// Measures the window and its status bar before, during and after a preview. The bar shown for the
// preview must not make the window grow or push the status bar out of it.
TEST_F(PlanWindowOutputTest, APreviewFromThePrintDialogLeavesTheWindowItsSize)
{
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    window.show();
    window.resize(900, 600);
    // A new size reaches the child widgets with the events that follow, so the starting values are
    // taken only after these are handled.
    QApplication::processEvents();
    const QSize before = window.size();
    auto* status = window.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    ASSERT_TRUE(status);
    const QRect statusBefore = status->geometry();
    QSize during;
    int dialogs = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        // Only the export form is counted. Its second appearance, after the preview, is refused,
        // which ends the action.
        if (!form || ++dialogs > 1) return int(QDialog::Rejected);
        QTimer::singleShot(0, &window, [&] {
            // Gives the preview's layout time to settle, so that a change of size it causes would
            // show in the measurement.
            QApplication::processEvents();
            during = window.size();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &esc);
        });
        form->PreviewExportAction->trigger();
        return dialog.result();
    });
    window.PrintStandAction->trigger();
    QApplication::processEvents();
    EXPECT_EQ(dialogs, 2) << "the dialog again after the preview";
    EXPECT_EQ(during, before);
    EXPECT_EQ(window.size(), before);
    EXPECT_EQ(status->geometry(), statusBefore) << "the status bar where it was";
    // The status bar's geometry is relative to the window, so its last row may be at most height -
    // 1. Further down it would be cut off.
    EXPECT_LE(status->geometry().bottom(), window.height() - 1);
}

// The status line tells what the last action did: "План надруковано" goes when the layers are
// edited or another export starts, whatever that one ends in.
TEST_F(PlanWindowOutputTest, TheStatusLineBelongsToTheActionThatWroteIt)
{
    testsupport::MessageRecorder messages;
    printing::SetPrinterSource([] { return printing::PrinterList{{printing::PdfPrinterName()}, printing::PdfPrinterName()}; });
    // Counts the prints and also numbers their files, so each print gets a file of its own.
    int printed = 0;
    printing::SetPdfTargetChooser([&](const QString&) { return dir.filePath(QStringLiteral("printed%1.pdf").arg(++printed)); });
    cad::TCadDrawForm window;
    cad::TResultItem result;
    window.PreparePlanWindow(1, 0, 0, drawingFile, &result);
    window.show();
    const QString target = dir.filePath(QStringLiteral("план"));
    cad::SetLayoutFileChooser([&](const QString&, const QString&, const QString&, bool) { return target; });
    int layerDialogs = 0;
    // The print dialog prints; the layer dialog and an export dialog are closed unused, or the
    // export dialog writes a PNG when asked.
    bool writeExport = false;
    // The window title tells the export form from the print form, since both have one type. A
    // dialog that is not such a form is counted as a layer dialog and closed without a change.
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = qobject_cast<cad::TCadDrawExportForm*>(&dialog);
        if (!form) {
            ++layerDialogs;
            return int(QDialog::Rejected);
        }
        if (form->windowTitle() == QStringLiteral("Формат експорту")) {
            if (!writeExport) return int(QDialog::Rejected);
            form->FormatCB->setCurrentIndex(form->FormatCB->findText(QStringLiteral("PNG")));
            form->ChangeTargetAction->trigger();
        }
        form->RunExportAction->trigger();
        return dialog.result();
    });
    // Puts the print message into the status line, so that each step has something to replace. A
    // failed ASSERT in here leaves only this function; the loop goes on.
    const auto print = [&] {
        window.PrintStandAction->trigger();
        ASSERT_EQ(window.StatusText(), QStringLiteral("План надруковано"));
    };
    struct Step {
        const char* what;
        QAction* action;
        bool writes;
        QString status;
    };
    // The action, whether the export dialog writes a file, and the status expected after it. An
    // empty text means that the print message is gone and nothing took its place.
    const Step steps[] = {
        {"the layers edited (the dialog closed)", window.EditConfigProfileAction, false, QString()},
        {"the profiles switched off", window.DefaultConfigProfileAction, false, QString()},
        {"an export cancelled", window.ExportStandAction, false, QString()},
        {"an export written", window.ExportStandAction, true,
         QStringLiteral("План записано у файл ") + QDir::toNativeSeparators(target + QStringLiteral(".png"))},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        print();
        // Set after the print and before the action, because the runner reads it while the export
        // dialog is open.
        writeExport = step.writes;
        step.action->trigger();
        EXPECT_EQ(window.StatusText(), step.status);
    }
    // Only editing the layers opens a dialog of that kind; switching the profiles off works
    // without one.
    EXPECT_EQ(layerDialogs, 1);
    EXPECT_EQ(messages.texts(), QStringList());
    // One print before each of the four steps, and none caused by the steps themselves.
    EXPECT_EQ(printed, 4);
    cad::SetLayoutFileChooser({});
    printing::SetPdfTargetChooser({});
    printing::SetPrinterSource({});
    window.close();
}

} // namespace
