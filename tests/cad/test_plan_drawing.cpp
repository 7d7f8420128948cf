// The plan window's drawing of the plan's records (grid, zones, islands, stands, free
// elements), its picking by pointer (hover, islands, stands, a point, object snapping), the
// information panel, and the data routines that read a plan's islands and stands and open
// the window on them, over a real database and real widgets.
#include "CadEditorFixture.h"

#include "cad/editor/CadExportForms.h"
#include "cad/editor/CadLayoutData.h"
#include "cad/editor/CadPlanData.h"
#include "cad/editor/CadPlanWindow.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/DrawingPicture.h"
#include "cad/editor/DrawingRenderer.h"
#include "cad/editor/ListCadStandForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/db/Query.h"
#include "cad/editor/PlanDrawing.h"
#include "platform/cad/DxfEntities.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "platform/data/MemDataSet.h"
#include "core/settings/DBMemIniFile.h"
#include "core/session/TD1.h"
#include "platform/cad/DxfDrawing.h"
#include "reports/templates/TemplateFill.h"
#include "core/data/ConstUnit.h"
#include "core/session/DisplayFormat.h"
#include "platform/Error.h"
#include "support/NoOffice.h"
#include "support/PrivateFiles.h"
#include "support/TestOutput.h"
#include "support/DxfReadBack.h"
#include "support/PdfPage.h"
#include "cad/editor/DrawingText.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <optional>

namespace {

using P = std::array<double, 3>;

// Each text of an SVG page with the point on the page where it is drawn.
QList<QPair<QString, QPointF>> svgTexts(const QString& file)
{
    QList<QPair<QString, QPointF>> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    QXmlStreamReader x(&f);
    // One entry for the document plus one for each open element, each already combined with its
    // parents. A start tag pushes and an end tag pops, so the last entry is the transform that the
    // next element inherits; an unbalanced push or pop would shift the texts that follow.
    QList<QTransform> transforms{QTransform()};
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement()) {
            transforms.removeLast();
            continue;
        }
        if (!x.isStartElement()) continue;
        // Starts from the parent's transform, so an element without a matrix of its own inherits
        // it. Other transform forms, such as translate(...), are passed over in the same way.
        QTransform t = transforms.last();
        const QString matrix = x.attributes().value(QStringLiteral("transform")).toString();
        if (matrix.startsWith(QLatin1String("matrix("))) {
            // mid(7) drops "matrix(" and chopped(1) the closing bracket, which leaves six numbers
            // in the order QTransform takes them. Qt multiplies row vectors, so the element's own
            // matrix stands left of the parent's and acts first.
            const QStringList n = matrix.mid(7).chopped(1).split(QLatin1Char(','));
            if (n.size() == 6)
                t = QTransform(n[0].toDouble(), n[1].toDouble(), n[2].toDouble(), n[3].toDouble(), n[4].toDouble(),
                               n[5].toDouble()) *
                    t;
        }
        if (x.name() == QLatin1String("text")) {
            const QPointF at(x.attributes().value(QStringLiteral("x")).toDouble(),
                             x.attributes().value(QStringLiteral("y")).toDouble());
            // The position is read before this line because readElementText moves the reader on to
            // the end tag. That consumed end tag is also why a text jumps over the push below: the
            // loop will not see it, so no pop would follow.
            out << qMakePair(x.readElementText(), t.map(at));
            continue;
        }
        transforms << t;
    }
    return out;
}

// The words poppler finds on a PDF's first page, each with the top of its box (points).
QList<QPair<QString, double>> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    // If pdftotext cannot be started there is no output and the list is empty; the caller tests
    // for a word's presence before comparing positions.
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Group 1 is yMin, measured down from the top of the page, so a larger value is a lower line;
    // group 2 is the word. The pairs are built with the two swapped.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[^\"]*\" yMin=\"([^\"]*)\"[^>]*>([^<]*)</word>"));
    QList<QPair<QString, double>> out;
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const QRegularExpressionMatch w = m.next();
        out << qMakePair(w.captured(2), w.captured(1).toDouble());
    }
    return out;
}

// Gives each test a saved hall, four WALLS lines round 20000 by 12000 units, and a window opened
// on that file. The coordinates in the tests are plan units with y up, while the view's scene has
// y down, so rectangles and points used with the view carry a negated y.
class PlanDrawingTest : public testsupport::CadEditorTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CadEditorTest::SetUp());
        planFile = dir.filePath(QStringLiteral("hall.dxf"));
        auto d = cad::DxfDrawing::CreateNew();
        cad::EntityFormat f;
        f.layer = QStringLiteral("WALLS");
        d->EnsureLayer(QStringLiteral("WALLS"));
        d->AddEntity(cad::CreateLine(*d, 0, 0, 20000, 0, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 20000, 0, 20000, 12000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 20000, 12000, 0, 12000, 1, f), d->ModelSpace());
        d->AddEntity(cad::CreateLine(*d, 0, 12000, 0, 0, 1, f), d->ModelSpace());
        d->Save(planFile);
    }
    // A closed outline: the first corner is repeated as the fifth vertex. square(1000, 1000, 2000)
    // runs through 1000,1000, 3000,1000, 3000,3000 and 1000,3000 and back. The corners are
    // relative to the item's position, so with the position 2000;3000;0 the stand covers 3000 to
    // 5000 by 4000 to 6000.
    static QString square(double x, double y, double side)
    {
        QString text;
        cad::FormatVertexText({{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}, {x, y, 0}}, text);
        return text;
    }
    // Kind decides how the item is drawn and picked: the loaders tested further down give 2 for
    // islands, 3 for stands and 1 for zones, and 5 is used for an island outline under edit.
    // Fields not set here keep the defaults of TStandItem.
    static cad::TStandItem item(unsigned char kind, int id, const QString& position, const QString& vertices)
    {
        cad::TStandItem i;
        i.Kind = kind;
        i.Id = id;
        i.Position = position;
        i.Vertices = vertices;
        return i;
    }
    // The window works on the caller's vectors and writes back into them: the handle of the drawn
    // instance, the format that was taken, the state of an element. Items, elements and result
    // must therefore outlive the returned window. The argument current is an index into items, not
    // an id, and -1 means no current stand.
    std::unique_ptr<cad::TCadDrawForm> window(int mode, std::vector<cad::TStandItem>* items, cad::TResultItem& result,
                                              std::vector<cad::TElementItem>* elements = nullptr, int minor = 1,
                                              double step = 1000, int current = -1)
    {
        auto w = std::make_unique<cad::TCadDrawForm>();
        w->PreparePlanWindow(mode, minor, step, items, current, planFile, nullptr, nullptr, nullptr, nullptr, -2,
                             elements, nullptr, &result);
        w->show();
        return w;
    }
    // The entities of a block record (model space when empty) of a type.
    static QList<const cad::DxfRecord*> entities(const cad::DxfDrawing& d, const char* type,
                                                 const QByteArray& block = QByteArray())
    {
        QList<const cad::DxfRecord*> out;
        for (int i : d.EntitiesOf(block.isEmpty() ? d.ModelSpace() : block))
            if (d.records[size_t(i)].isType(type)) out << &d.records[size_t(i)];
        return out;
    }
    static bool layerFrozen(const cad::DxfDrawing& d, const QString& name)
    {
        const int i = d.TableEntry("LAYER", name);
        // Bit 1 of group 70 is the frozen flag of a DXF layer. An unknown layer counts as not
        // frozen, so a false answer says nothing about the layer's existence.
        return i >= 0 && (d.records[size_t(i)].integer(70) & 1);
    }

    // Path of the hall written in SetUp; PlanDataTest also stores this file's bytes as plan 31.
    QString planFile;
};

TEST_F(PlanDrawingTest, TheGridOfAContourWithoutIslandsIsTheOriginAndItsNumbers)
{
    cad::TResultItem result;
    std::vector<cad::TStandItem> none;
    // Passes 0 for both the minor count and the step; the next checks show the window putting 1
    // and 1000 in their place.
    auto w = window(7, &none, result, nullptr, 0, 0);
    EXPECT_EQ(w->GridStep(), 1000.0);
    EXPECT_EQ(w->GridMinor(), 1);
    const cad::DxfDrawing& d = *w->CurrentImage();
    QList<QList<double>> lines, dotted;
    for (const cad::DxfRecord* l : entities(d, "LINE")) {
        if (d.Text(*l, 8) != QLatin1String("za_grid")) continue;
        const QList<double> ends{l->number(10), l->number(20), l->number(11), l->number(21)};
        (d.Text(*l, 6) == QLatin1String("ISO dot") ? dotted : lines) << ends;
    }
    // With nothing to span, the grid shrinks to two lines of zero length at the origin. Their
    // numbers stand half a step away, one 500 below it and one 500 to the left.
    EXPECT_EQ(lines, (QList<QList<double>>{{0, 0, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_TRUE(dotted.isEmpty());
    QList<QPair<QString, QPointF>> numbers;
    for (const cad::DxfRecord* t : entities(d, "TEXT"))
        if (d.Text(*t, 8) == QLatin1String("za_grid"))
            numbers << qMakePair(d.Text(*t, 1), QPointF(t->number(10), t->number(20)));
    EXPECT_EQ(numbers, (QList<QPair<QString, QPointF>>{{QStringLiteral("0"), QPointF(0, -500)},
                                                       {QStringLiteral("0"), QPointF(-500, 0)}}));

    // Over an island of 3 × 2 steps with one minor line: four and three main lines.
    std::vector<cad::TStandItem> island{item(2, 5, QStringLiteral("0;0;0"), square(0, 0, 3000))};
    // square() gives equal sides only, so its text is cleared and written again as a rectangle of
    // 3000 by 2000.
    island[0].Vertices.clear();
    cad::FormatVertexText({{0, 0, 0}, {3000, 0, 0}, {3000, 2000, 0}, {0, 2000, 0}, {0, 0, 0}}, island[0].Vertices);
    auto g = window(7, &island, result);
    int main = 0, minor = 0;
    for (const cad::DxfRecord* l : entities(*g->CurrentImage(), "LINE"))
        if (g->CurrentImage()->Text(*l, 8) == QLatin1String("za_grid"))
            ++(g->CurrentImage()->Text(*l, 6) == QLatin1String("ISO dot") ? minor : main);
    // Main lines stand at 0, 1000, 2000 and 3000 in x and at 0, 1000 and 2000 in y, 4 + 3. One
    // minor line between neighbours makes one fewer in each direction, 3 + 2.
    EXPECT_EQ(main, 4 + 3);
    EXPECT_EQ(minor, 3 + 2);
}

TEST_F(PlanDrawingTest, IslandsAndStandsBecomeBlocksWithTheirTemplateLayersTextsAndAttributes)
{
    // Three cases in one window: an island with a format and attributes, a stand with text and
    // hatch but no format, and a stand without an outline. The last one must produce nothing,
    // which the counts of instances and contour copies below rely on.
    std::vector<cad::TStandItem> items{item(2, 7, QStringLiteral("2000;3000;0"), square(0, 0, 6000)),
                                       item(3, 8, QStringLiteral("2000;3000;0"), square(1000, 1000, 2000)),
                                       item(3, 9, QStringLiteral("2000;3000;0"), QString())};
    items[0].Format = cad::DefaultFormat(2);
    items[0].Format.Layer = QStringLiteral("ost");
    // Each NAME=value line makes an attribute and a layer of its own, ost_NUM and ost_NAME, which
    // starts frozen; the layer of the text does not.
    items[0].Attributes = QStringLiteral("NUM=12\r\nNAME=A");
    items[1].MText = QStringLiteral("A\r\nB");
    items[1].HatchPattern = QStringLiteral("ANSI31");
    items[1].HatchScale = 100;
    cad::TResultItem result;
    auto w = window(1, &items, result);
    const cad::DxfDrawing& d = *w->CurrentImage();
    for (const char* layer : {"ost_stand", "ost_type", "ost_text", "ost_NUM", "ost_NAME"})
        EXPECT_GE(d.TableEntry("LAYER", QLatin1String(layer)), 0) << layer;
    EXPECT_TRUE(layerFrozen(d, QStringLiteral("ost_NUM")));
    EXPECT_TRUE(layerFrozen(d, QStringLiteral("ost_NAME")));
    EXPECT_FALSE(layerFrozen(d, QStringLiteral("ost_text")));
    // The stand without a template took the format "cs".
    EXPECT_EQ(items[1].Format.Layer, QStringLiteral("cs"));
    EXPECT_GE(d.TableEntry("LAYER", QStringLiteral("cs_stand")), 0);

    const QList<const cad::DxfRecord*> inserts = entities(d, "INSERT");
    ASSERT_EQ(inserts.size(), 2);
    QSet<QString> names;
    for (const cad::DxfRecord* i : inserts) {
        const QString name = d.Text(*i, 2);
        // Each instance has a block with a generated name, a dollar sign and eight upper-case hex
        // digits. The set then checks that the two items do not share a name, which would make
        // them show the same contents.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\$[0-9A-F]{8}$")).match(name).hasMatch()) << name.toStdString();
        names << name;
    }
    EXPECT_EQ(names.size(), 2);
    // The handle of the instance is written back into the caller's item and so links an entity on
    // the plan to its island or stand. The item that was not drawn keeps an empty handle.
    EXPECT_EQ(items[0].Insert, inserts[0]->handle());
    EXPECT_EQ(items[1].Insert, inserts[1]->handle());
    EXPECT_TRUE(items[2].Insert.isEmpty());
    EXPECT_EQ(inserts[0]->number(10), 2000.0);
    EXPECT_EQ(d.Text(*inserts[0], 8), QStringLiteral("ost"));

    // The island's attributes follow its instance; the stand's block holds its text and hatch.
    QStringList tags;
    // The attributes are the records directly behind their INSERT, so they are walked by position
    // from its handle, and the first record of another type ends the run.
    for (size_t k = size_t(d.FindHandle(inserts[0]->handle())) + 1; d.records[k].isType("ATTRIB"); ++k)
        tags << d.Text(d.records[k], 2) + QLatin1Char('=') + d.Text(d.records[k], 1);
    EXPECT_EQ(tags, (QStringList{"NUM=12", "NAME=A"}));
    const QByteArray standBlock = d.BlockRecordHandle(d.Text(*inserts[1], 2));
    const QList<const cad::DxfRecord*> texts = entities(d, "MTEXT", standBlock);
    ASSERT_EQ(texts.size(), 1);
    // The CR LF of the item's text has become \P, the paragraph break of DXF multiline text.
    EXPECT_EQ(cad::MTextString(d, *texts[0]), QStringLiteral("A\\PB"));
    EXPECT_EQ(d.Text(*texts[0], 8), QStringLiteral("cs_text"));
    EXPECT_EQ(entities(d, "HATCH", standBlock).size(), 1);
    EXPECT_EQ(entities(d, "POLYLINE", standBlock).size(), 1);
    // Each drawn item also lies on the invisible contour layer, moved to its place.
    int invisible = 0;
    for (const cad::DxfRecord* p : entities(d, "POLYLINE"))
        if (d.Text(*p, 8) == QLatin1String("zInvisibleLines0x0")) ++invisible;
    // Two of the three items have an outline, so there are two copies. The polyline inside a block
    // is not counted, since entities() without a block looks at model space.
    EXPECT_EQ(invisible, 2);
}

// A line break typed into a stand's text or a free text (LF from a text box, or CR LF) is one
// break: the plan draws two lines, its PDF and SVG pages show them one under the other, and
// its DXF, which ezdxf reads, holds one multiline text with "\\P" between them.
TEST_F(PlanDrawingTest, TextsBrokenByLfOrCrLfAreTwoLinesOnThePlanItsPagesAndInItsDxf)
{
    // The words next to the break serve the PDF and SVG checks: a break that was lost would show
    // as ҐрунтКаса in one piece, or as two words at the same height.
    const QString standLines[] = {QStringLiteral("Агрофірма Ґрунт"), QStringLiteral("Каса / Гардероб")};
    const QString freeLines[] = {QStringLiteral("Вхід для відвідувачів"), QStringLiteral("Вихід до залу Б")};
    for (const char* lineEnd : {"\n", "\r\n"}) {
        const QString br = QString::fromLatin1(lineEnd);
        SCOPED_TRACE(br == QLatin1String("\n") ? "LF" : "CR LF");
        QString standVertices;
        cad::FormatVertexText({{0, 0, 0}, {14000, 0, 0}, {14000, 5000, 0}, {0, 5000, 0}, {0, 0, 0}}, standVertices);
        std::vector<cad::TStandItem> items{item(3, 8, QStringLiteral("1000;1000;0"), standVertices)};
        items[0].MText = standLines[0] + br + standLines[1];
        cad::TElementItem free;
        // Code 17 becomes an MTEXT entity, found again below through the handle the window writes
        // into Entity.
        free.ElementCode = 17;
        free.Vertices = QStringLiteral("500; 11500; 0\r\n19000; 9000; 0");
        free.Text = freeLines[0] + br + freeLines[1];
        free.Layer = QStringLiteral("notes");
        free.ColorCode = cad::RGBColor(0, 0, 255);
        free.LineType = QStringLiteral("CONTINUOUS");
        free.TextStyle = QStringLiteral("ved_mtext");
        free.TextHeight = 700;
        std::vector<cad::TElementItem> elements{free};
        cad::TResultItem result;
        auto w = window(1, &items, result, &elements);
        const cad::DxfDrawing& d = *w->CurrentImage();

        // On the plan: each text one multiline text of two lines.
        const QByteArray standBlock = d.BlockRecordHandle(d.Text(*entities(d, "INSERT").first(), 2));
        ASSERT_EQ(entities(d, "MTEXT", standBlock).size(), 1);
        const cad::DxfRecord& stand = *entities(d, "MTEXT", standBlock).first();
        const cad::DxfRecord& note = d.records[size_t(d.FindHandle(elements[0].Entity))];
        // The stored string and the laid-out text are compared separately: the entity must hold
        // \P, while LayoutText must give a real line break. Checking only one would miss a break
        // that is stored but not drawn, or a stray carriage return.
        EXPECT_EQ(cad::MTextString(d, stand), standLines[0] + QStringLiteral("\\P") + standLines[1]);
        EXPECT_EQ(cad::MTextString(d, note), freeLines[0] + QStringLiteral("\\P") + freeLines[1]);
        EXPECT_EQ(cad::LayoutText(d, stand).plainText(), standLines[0] + QLatin1Char('\n') + standLines[1]);
        EXPECT_EQ(cad::LayoutText(d, note).plainText(), freeLines[0] + QLatin1Char('\n') + freeLines[1]);

        // The pages and the drawing file the window writes.
        const auto job = [&](int format, const QString& name) {
            // One export through the window: 10 is PDF, 11 DXF and 12 SVG, as the readers applied
            // to the results show. The argument has no extension, and the path returned is read
            // from the item after RunExport instead of being rebuilt from that argument.
            cad::TExportItem i;
            i.Name = name;
            i.FormatId = format;
            i.SizeId = 3;
            i.ColorMode = 1;
            i.ZoneId = -2;
            i.ConfigId = -2;
            i.PageName = QStringLiteral("Model");
            i.FileName = dir.filePath(name);
            EXPECT_TRUE(w->RunExport(i)) << messages->texts().join(u'\n').toStdString();
            testsupport::KeepTestOutput(i.FileName, QStringLiteral("two-line-texts/") + QFileInfo(i.FileName).fileName());
            return i.FileName;
        };
        // The length of the break, one character or two, names the files, so the outputs of both
        // rounds are kept side by side.
        const QString tag = br.size() == 1 ? QStringLiteral("lf") : QStringLiteral("crlf");
        const QString dxf = job(11, QStringLiteral("plan-") + tag);
        const QJsonObject read = testsupport::ReadDrawingWithEzdxf(dxf);
        EXPECT_TRUE(read.value(QStringLiteral("errors")).toArray().isEmpty());
        const QJsonArray mtexts = read.value(QStringLiteral("mtexts")).toArray();
        EXPECT_TRUE(mtexts.contains(standLines[0] + QStringLiteral("\\P") + standLines[1]))
            << QJsonDocument(mtexts).toJson().toStdString();
        EXPECT_TRUE(mtexts.contains(freeLines[0] + QStringLiteral("\\P") + freeLines[1]));

        // PDF: the second line's words below the first line's.
        const auto top = [](const QList<QPair<QString, double>>& words, const QString& text) {
            for (const auto& [w, y] : words)
                if (w == text) return y;
            return -1.0;
        };
        const QList<QPair<QString, double>> words = pdfWords(job(10, QStringLiteral("plan-") + tag));
        for (const auto& [first, second] : {std::pair{QStringLiteral("Ґрунт"), QStringLiteral("Каса")},
                                           std::pair{QStringLiteral("відвідувачів"), QStringLiteral("Вихід")}}) {
            SCOPED_TRACE(first.toStdString());
            // Without these two checks an absent first word would count as -1, and a second word
            // found anywhere lower than that would pass.
            ASSERT_GE(top(words, first), 0);
            ASSERT_GE(top(words, second), 0);
            // Words on one line have nearly the same top, so a distance of 5 points leaves room
            // for small differences between their boxes.
            EXPECT_GT(top(words, second), top(words, first) + 5) << "one line under the other";
        }
        // SVG: the texts drawn on two lines, nothing run together.
        const QList<QPair<QString, QPointF>> texts = svgTexts(job(12, QStringLiteral("plan-") + tag));
        // Takes the first piece that contains the part, since an SVG page may split a line into
        // several texts; -1,-1 if none does.
        const auto at = [&](const QString& part) {
            for (const auto& [t, p] : texts)
                if (t.contains(part)) return p;
            return QPointF(-1, -1);
        };
        for (const auto& [t, p] : texts)
            EXPECT_FALSE(t.contains(QStringLiteral("ҐрунтКаса")) || t.contains(QStringLiteral("відвідувачівВихід")))
                << t.toStdString();
        EXPECT_GT(at(QStringLiteral("Гардероб")).y(), at(QStringLiteral("Ґрунт")).y() + 5);
        EXPECT_GT(at(QStringLiteral("залу")).y(), at(QStringLiteral("відвідувачів")).y() + 5);
    }
}

TEST_F(PlanDrawingTest, FrozenLayersAreNotPainted)
{
    auto d = cad::DxfDrawing::CreateNew();
    cad::EntityFormat f;
    f.layer = QStringLiteral("HIDDEN");
    f.color = cad::RGBColor(255, 0, 0);
    d->AddEntity(cad::CreateLine(*d, 0, 0, 100, 100, 1, f), d->ModelSpace());
    cad::DxfRecord& layer = d->records[size_t(d->EnsureLayer(QStringLiteral("HIDDEN")))];
    // Flag 1 of group 70 freezes the layer after the line was put on it, so the line is in the
    // drawing and has to be left out by the painter.
    layer.setInteger(70, 1);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Plan y points up and image y down, so y becomes 100 - y, and the red line would run from the
    // bottom left corner to the top right one. A pixel that is not white shows that it was
    // painted.
    cad::PaintDrawing(p, *d, QTransform(1, 0, 0, -1, 0, 100), 4);
    p.end();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST_F(PlanDrawingTest, ThePlansOwnColourIsTheInverseOfTheBlackBackground)
{
    // The walls of the hall (layer colour 7) on the plan window's black.
    cad::TResultItem result;
    auto w = window(1, nullptr, result);
    QGraphicsView* v = w->Navigator();
    QImage image(v->viewport()->size(), QImage::Format_RGB32);
    QPainter p(&image);
    v->render(&p);
    p.end();
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The comparison adds 1 or 0. The threshold of 128 on all three channels accepts
            // smoothed edges of the walls and rejects black and the darker colours.
            white += qRed(c) > 128 && qGreen(c) > 128 && qBlue(c) > 128;
        }
    image.save(dir.filePath(QStringLiteral("walls.png")));
    testsupport::KeepTestOutput(dir.filePath(QStringLiteral("walls.png")), QStringLiteral("plan-walls.png"));
    EXPECT_GT(white, 100);
    // The middle of the view lies inside the hall, away from its four walls, so it shows the bare
    // background.
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), qRgb(0, 0, 0));
}

TEST_F(PlanDrawingTest, FreeElementsAreDrawnAndTheirEntitiesKept)
{
    // Builds an element with State 2, which the window has to turn into 0 once the element is
    // drawn. Radius and text height are set whatever the code, so one helper serves lines, circles
    // and texts.
    const auto element = [](int code, const QString& vertices, const QString& text = QString()) {
        cad::TElementItem e;
        e.Id = code;
        e.State = 2;
        e.ElementCode = code;
        e.Vertices = vertices;
        e.Text = text;
        e.Layer = QStringLiteral("notes");
        e.ColorCode = cad::RGBColor(0, 0, 255);
        e.LineType = QStringLiteral("CONTINUOUS");
        e.Radius = 250;
        e.TextHeight = 200;
        return e;
    };
    // The codes pair with the types listed further down: 3 line, 6 circle, 9 polyline, 17
    // multiline text, 19 text, 10 light polyline. The code 42 has no entity; it comes last so that
    // the loop over the first six leaves it out.
    std::vector<cad::TElementItem> elements{
        element(3, QStringLiteral("0; 0; 0\r\n1000; 500; 0")), element(6, QStringLiteral("3000; 3000; 0")),
        element(9, QStringLiteral("0; 0; 0\r\n100; 0; 0\r\n100; 100; 0")),
        element(17, QStringLiteral("500; 5000; 0\r\n3000; 4000; 0"), QStringLiteral("Вхід")),
        element(19, QStringLiteral("700; 700; 0"), QStringLiteral("Каса")),
        element(10, QStringLiteral("0; 0; 0\r\n200; 0; 0\r\n200; 300; 0")), element(42, QStringLiteral("1; 1; 0"))};
    cad::TResultItem result;
    auto w = window(1, nullptr, result, &elements);
    const cad::DxfDrawing& d = *w->CurrentImage();
    const char* types[] = {"LINE", "CIRCLE", "POLYLINE", "MTEXT", "TEXT", "LWPOLYLINE"};
    for (int i = 0; i < 6; ++i) {
        ASSERT_FALSE(elements[size_t(i)].Entity.isEmpty()) << types[i];
        const int at = d.FindHandle(elements[size_t(i)].Entity);
        ASSERT_GE(at, 0);
        EXPECT_TRUE(d.records[size_t(at)].isType(types[i])) << types[i];
        EXPECT_EQ(d.Text(d.records[size_t(at)], 8), QStringLiteral("notes"));
        EXPECT_EQ(elements[size_t(i)].State, 0);
    }
    // The radius of 250 arrives in group 40, and group 90 of the light polyline below counts its 3
    // vertices.
    EXPECT_EQ(d.records[size_t(d.FindHandle(elements[1].Entity))].number(40), 250.0);
    EXPECT_EQ(d.Text(d.records[size_t(d.FindHandle(elements[4].Entity))], 1), QStringLiteral("Каса"));
    // A code that is no drawing element is left as it was.
    const cad::DxfRecord& light = d.records[size_t(d.FindHandle(elements[5].Entity))];
    EXPECT_EQ(light.integer(90), 3);
    EXPECT_EQ(d.Text(light, 8), QStringLiteral("notes"));
    EXPECT_TRUE(elements[6].Entity.isEmpty());
    EXPECT_EQ(elements[6].State, 2);
}

TEST_F(PlanDrawingTest, IslandsStandsAndPointsArePickedByThePointer)
{
    std::vector<cad::TStandItem> items{item(2, 7, QStringLiteral("2000;3000;0"), square(0, 0, 6000)),
                                       item(3, 8, QStringLiteral("2000;3000;0"), square(1000, 1000, 2000)),
                                       item(1, 4, QStringLiteral("0;0;0"), square(15000, 0, 3000))};
    items[1].MText = QStringLiteral("Стенд 1");
    items[1].Attributes = QStringLiteral("NUM=1");
    items[1].Description = QStringLiteral("Стенд #=1\r\nПлоща=4,00\r\n");
    // Mode 5 picks islands and mode 4 stands or zones. The island covers 2000 to 8000 by 3000 to
    // 9000, the stand 3000 to 5000 by 4000 to 6000, and the kind 1 item 15000 to 18000 by 0 to
    // 3000. So 7000,8000 is the island in mode 5 but nothing in mode 4, and 3000,4000, a corner of
    // the stand, still counts as on it.
    const struct {
        int mode;
        QPointF at;
        int id;
    } cases[] = {{5, {4000, 5000}, 7}, {5, {7000, 8000}, 7}, {5, {1000, 1000}, -1}, {4, {4000, 5000}, 8},
                 {4, {7000, 8000}, -1}, {4, {16000, 1000}, 4}, {4, {3000, 4000}, 8}, {1, {4000, 5000}, 8}};
    for (const auto& c : cases) {
        cad::TResultItem result;
        auto w = window(c.mode, &items, result);
        w->PointerAt(c.at);
        EXPECT_EQ(w->SelectedId(), c.id) << c.mode << " " << c.at.x() << "," << c.at.y();
        // In mode 1 the stand is only looked at: a click does not close the window, so the closing
        // checks are for modes 4 and 5.
        if (c.mode == 1) continue;
        EXPECT_EQ(w->SaveAction->isEnabled(), c.id > 0);
        w->ClickAt(c.at);
        // A click that hits something closes the window with the id in result; a click on nothing
        // leaves it open.
        EXPECT_EQ(w->isVisible(), c.id < 0);
        if (c.id > 0) EXPECT_EQ(result.Id, c.id);
    }

    // Mode 1: a click on a stand shows what it is.
    cad::TResultItem view;
    auto w = window(1, &items, view);
    EXPECT_TRUE(w->InfoLines().isEmpty());
    w->ClickAt(QPointF(4000, 5000));
    // The item's fields as rows: headings with a star, then the attributes and the description
    // split at CR LF. The last break of the description adds no empty row.
    EXPECT_EQ(w->InfoLines(), (QStringList{"Тип=Стенд", "Текст=Стенд 1", "*Атрибути= ", "NUM=1", "*Опис= ",
                                           "Стенд #=1", "Площа=4,00"}));
    EXPECT_TRUE(w->isVisible());

    // Mode 6: the point pointed at comes back.
    cad::TResultItem point;
    auto p = window(6, &items, point);
    EXPECT_FALSE(p->SaveAction->isEnabled());
    // Mode 6 takes a click on empty floor and returns the plan point as it is: 12345, 6789 is not
    // rounded to the grid step of 1000.
    p->ClickAt(QPointF(12345, 6789));
    EXPECT_EQ(point.Point, (P{12345, 6789, 0}));
    EXPECT_EQ(p->result(), QDialog::Accepted);
}

TEST_F(PlanDrawingTest, IslandContoursSnapToTheEndsOfThePlansLines)
{
    cad::TResultItem result;
    auto w = window(8, nullptr, result);
    w->FitToWindow();
    // m11 is the scale from plan units to screen pixels, so its inverse is the size of a pixel in
    // plan units. The pointer is put 2 and 3 of these beside the corner, which keeps it equally
    // near on the screen whatever the window's size; a fixed distance in plan units would not.
    const double pixel = 1 / w->Navigator()->transform().m11();
    w->PointerAt(QPointF(20000 - 2 * pixel, 12000 + 3 * pixel));
    EXPECT_EQ(w->PointerPoint(), QPointF(20000, 12000));
    w->PointerAt(QPointF(10000, 6000));
    EXPECT_EQ(w->PointerPoint(), QPointF(10000, 6000));
    // Mode 7 takes the grid, not the plan's ends, and measures what the next point would make.
    auto s = window(7, nullptr, result);
    s->FitToWindow();
    // Goes to the nearest multiple of the step 1000 in each direction: 19990 to 20000 and 12010 to
    // 12000.
    s->PointerAt(QPointF(19990, 12010));
    EXPECT_EQ(s->PointerPoint(), QPointF(20000, 12000));
    auto* measure = s->Navigator()->viewport()->findChild<QLabel*>(QStringLiteral("MeasureBox"));
    ASSERT_TRUE(measure);
    EXPECT_FALSE(measure->isVisible());
    s->ClickAt(QPointF(0, 0));
    s->ClickAt(QPointF(1000, 0));
    // The pointer snaps to 1000,1000, which with the two clicked points makes a triangle. S is
    // 1000 * 1000 / 2, or 0,50 in square metres. P is the two legs, 2,00 metres, without the
    // closing side, which would make it 3,41.
    s->PointerAt(QPointF(1010, 990));
    EXPECT_TRUE(measure->isVisible());
    const QString text = measure->text();
    for (const char* value : {">S =<", ">0,50<", ">P =<", ">2,00<", ">xy =<", ">1,00<"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value << " in " << text.toStdString();
}

TEST_F(PlanDrawingTest, TheContourOfAnIslandUnderEditStartsFromItsItem)
{
    // Kind 5 with the id 0 is an outline handed in for editing. Its vertices are moved by the
    // position, so 0,0 becomes 5000,3000, and the repeated last corner makes the contour closed.
    // It is not drawn as a block, hence the empty Insert.
    std::vector<cad::TStandItem> items{item(5, 0, QStringLiteral("5000;3000;0"), square(0, 0, 1000))};
    cad::TResultItem result;
    auto w = window(8, &items, result);
    EXPECT_TRUE(w->ContourClosed());
    EXPECT_EQ(w->Contour().first(), (P{5000, 3000, 0}));
    EXPECT_TRUE(items[0].Insert.isEmpty());
    // The closed contour may show a hatch; taking a point back takes the hatch away.
    ASSERT_TRUE(w->HatchStandAction->isEnabled());
    w->HatchStandAction->trigger();
    EXPECT_TRUE(w->ContourHatched());
    // Undo takes back the closing point. A hatch needs a closed contour, so it goes too and its
    // action is disabled again.
    w->UndoStandAction->trigger();
    EXPECT_FALSE(w->ContourHatched());
    EXPECT_FALSE(w->ContourClosed());
    EXPECT_FALSE(w->HatchStandAction->isEnabled());
    // Esc asks before the contour is thrown away.
    messages->answer(core::mrNo);
    w->CancelAction->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Закрити вікно та відмінити зміни?")});
    EXPECT_TRUE(w->isVisible());
}

// The window's own close button is "Відмінити" too: an island's drawn contour is not thrown
// away unasked; with nothing drawn it closes at once.
TEST_F(PlanDrawingTest, TheWindowsCloseButtonAsksBeforeADrawnContourIsLost)
{
    for (const int mode : {8, 7}) {
        SCOPED_TRACE(mode);
        std::vector<cad::TStandItem> items;
        cad::TResultItem result;
        auto w = window(mode, &items, result);
        w->ClickAt(QPointF(0, 0));
        w->ClickAt(QPointF(1000, 0));
        w->ClickAt(QPointF(1000, 1000));
        // The clicks are at multiples of the step, so the grid snapping of mode 7 and the free
        // placing of mode 8 give the same three points. The contour is still open; points alone
        // are enough for the question to be asked.
        ASSERT_EQ(w->Contour().size(), 3);
        messages->clear();
        messages->answer(core::mrNo);
        // close() reports whether the window did close. After No it returns false and the contour
        // keeps its 3 points; after Yes the result is Rejected and no text is handed out.
        EXPECT_FALSE(w->close());
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Закрити вікно та відмінити зміни?")});
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->Contour().size(), 3);
        messages->clear();
        messages->answer(core::mrYes);
        EXPECT_TRUE(w->close());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Rejected);
        EXPECT_TRUE(result.Text.isEmpty());
    }
    std::vector<cad::TStandItem> none;
    cad::TResultItem result;
    auto empty = window(8, &none, result);
    messages->clear();
    EXPECT_TRUE(empty->close());
    EXPECT_TRUE(messages->texts().isEmpty());
}

// --- the data routines over the database ---

class PlanDataTest : public PlanDrawingTest {
protected:
    void SetUp() override
    {
        // The base writes the hall; the rows the loaders read are added to it: plan 31 with the
        // file's bytes and a grid of 1000, firm 901, and template 41 with three attributes. The
        // helpers below refer to these keys, so a change here has to be followed there.
        PlanDrawingTest::SetUp();
        // The program fills template texts as its print templates do.
        TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                     const QString& lineBreak, const QString& tabText, int digits, QString& text) {
            reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
        });
        QFile f(planFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
                QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE"), QStringLiteral("CL_GRID_STEP"),
                QStringLiteral("CL_GRID_MINOR")},
               {31, QStringLiteral("Зал 1"), 1, QStringLiteral("hall.dxf"), f.readAll(), 1000.0, 1});
        insert(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("M_SNAME")},
               {901, 1, QStringLiteral("Своя")});
        // The outline colour 255 is pure red, since colours are held with red in the low byte;
        // tests further down look for red pixels to find stands, so another colour would break
        // them. The hatch is off and the text on, which is what the loaded items are checked for.
        insert(QStringLiteral("CAD_TEMPLATE"),
               {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_LAYER"),
                QStringLiteral("CT_MTEXT_ADD"), QStringLiteral("CT_MTEXT_VALUE"), QStringLiteral("CT_HATCH_ADD"),
                QStringLiteral("CT_RECT_COLOR"), QStringLiteral("CT_RECT_WEIGHT")},
               {41, QStringLiteral("Стенд"), QStringLiteral("st"), -1, QStringLiteral("Стенд"), 0, 255, 0.5});
        // Three rows for one template: a plain join would give three rows for a stand, which the
        // loader has to fold into one item.
        for (int k = 0; k < 3; ++k)
            insert(QStringLiteral("CAD_ATT"),
                   {QStringLiteral("CA_KEY_ID"), QStringLiteral("CA_TEMPLATE_ID"), QStringLiteral("CA_TAG"),
                    QStringLiteral("CA_VALUE")},
                   {51 + k, 41, QStringLiteral("T%1").arg(k), QStringLiteral("v%1").arg(k)});
    }
    void TearDown() override
    {
        // The hook is set for the whole program, so it is removed before the base takes the rest
        // down.
        TD2::SetTemplateFieldText({});
        PlanDrawingTest::TearDown();
    }
    // A zone (mode 10) or configuration (mode 3) preview confirmed, a zone's rectangle drawn.
    static int confirmPreview(cad::TCadDrawForm& w)
    {
        // The view needs its shown size before scene points can be mapped to pixels.
        w.show();
        if (w.Mode() == 10) {
            QGraphicsView* v = w.Navigator();
            // The selection is in view pixels. Scene y is minus plan y, so the two corners frame
            // 1000 to 4000 by 2000 to 5000 of the plan, with the smaller scene y at the top left
            // as QRect expects.
            w.SetSelectedRect(QRect(v->mapFromScene(QPointF(1000, -5000)), v->mapFromScene(QPointF(4000, -2000))));
        }
        w.SaveAction->trigger();
        return w.result();
    }
    // The island is 6000 by 6000 with its corner at x, y; the outlines of its stands are relative
    // to that corner.
    void addIsland(int key, int layout, double x, double y)
    {
        insert(QStringLiteral("CAD_ISLAND"),
               {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"),
                QStringLiteral("CI_LAYOUT_X"), QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
               {key, layout, QStringLiteral("Острів %1").arg(key), x, y, square(0, 0, 6000)});
    }
    // A page of an export set: standard layers, normal colours, model space.
    void addExportPage(int key, int set, const QString& name, int layout, int zone, int format, int size)
    {
        insert(QStringLiteral("CAD_EXPORT_PAGE"),
               {QStringLiteral("CEP_KEY_ID"), QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
                QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"), QStringLiteral("CEP_CONFIG_ID"),
                QStringLiteral("CEP_COLOR_MODE"), QStringLiteral("CEP_PAGE_NAME"), QStringLiteral("CEP_FORMAT_ID"),
                QStringLiteral("CEP_SIZE_ID")},
               {key, set, name, layout, zone, -1, 1, QStringLiteral("Model"), format, size});
    }
    // The stand is 2000 by 2000 at x, 1000 within its island. On island 61 at 2000, 3000 the stand
    // with x 0 covers 2000 to 4000 by 4000 to 6000, and the one with x 3000 begins at 5000. The
    // plan is fixed at 31, so a stand on another plan has to be inserted by hand.
    void addStand(int key, int island, const QString& number, double x)
    {
        insert(QStringLiteral("CAD_STAND"),
               {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"),
                QStringLiteral("CS_MF_ID"), QStringLiteral("CS_TEMPLATE_ID"), QStringLiteral("CS_NUMBER"),
                QStringLiteral("CS_AREA"), QStringLiteral("CS_VERTEX")},
               {key, 31, island, 901, 41, number, 4.0, square(x, 1000, 2000)});
    }
};

TEST_F(PlanDataTest, StandsComeOneItemEachWithTheirTemplatesAttributeLines)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    addStand(72, 61, QStringLiteral("2"), 3000);
    std::vector<cad::TStandItem> items;
    cad::LoadCadIslandItems(31, 0, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Kind, 2);
    EXPECT_EQ(items[0].Id, 61);
    EXPECT_EQ(cad::ParsePointText(items[0].Position), (P{2000, 3000, 0}));
    // Adds to the vector instead of replacing it, so the island stays at index 0 and the stands
    // follow. A whole picture is built by calling the loaders one after another on the same
    // vector.
    cad::LoadCadStandItems(31, 0, 0, items);
    ASSERT_EQ(items.size(), 3u);
    // Both stands carry the three attribute rows joined into one text. Their position is that of
    // the island, because the vertices of a stand are relative to it.
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(items[i].Kind, 3);
        EXPECT_EQ(items[i].Attributes, QStringLiteral("T0=v0\r\nT1=v1\r\nT2=v2"));
        EXPECT_EQ(items[i].Format.Layer, QStringLiteral("st"));
        EXPECT_EQ(items[i].MText, QStringLiteral("Стенд"));
        EXPECT_TRUE(items[i].HatchPattern.isEmpty());
        EXPECT_EQ(cad::ParsePointText(items[i].Position), (P{2000, 3000, 0}));
    }
    EXPECT_EQ(items[1].Id, 71);
    EXPECT_EQ(items[2].Id, 72);
    // The area as the forms show it (two decimals at least).
    EXPECT_TRUE(items[1].Description.startsWith(
        QStringLiteral("Стенд #=1\r\nПлоща=") +
        TD1::FieldDisplayText(TD1::FieldFormatOf(QStringLiteral("CS_AREA"), true), 4.0) + QStringLiteral("\r\n")))
        << items[1].Description.toStdString();
    // The search goes by id within the kinds given and returns an index. 61 is in the vector but
    // as an island, kind 2, so looking among 3 and 4 finds nothing.
    EXPECT_EQ(cad::FindCadItemIndex(items, 72, {3, 4}), 2);
    EXPECT_EQ(cad::FindCadItemIndex(items, 61, {3, 4}), -1);

    // Zones: the two pseudo zones first, then the plan's and those of no plan.
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"), QStringLiteral("CZ_VERTEX")},
           {81, 31, QStringLiteral("Б зал"), square(0, 0, 5000)});
    // Plan -1 means a zone that belongs to no plan and is offered here too; zone 83 belongs to
    // plan 99 and must stay away.
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"), QStringLiteral("CZ_VERTEX")},
           {82, -1, QStringLiteral("А усі"), square(0, 0, 5000)});
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"), QStringLiteral("CZ_VERTEX")},
           {83, 99, QStringLiteral("Чужа"), square(0, 0, 5000)});
    std::vector<cad::TZoneItem> zones;
    cad::LoadCadZones(31, zones);
    QStringList names;
    for (const auto& z : zones) names << z.Name;
    EXPECT_EQ(names.mid(0, 2), (QStringList{"*Екран", "*Вибрати"}));
    EXPECT_TRUE(names.contains(QStringLiteral("А усі")) && names.contains(QStringLiteral("Б зал")));
    EXPECT_FALSE(names.contains(QStringLiteral("Чужа")));
    EXPECT_EQ(zones[0].Id, -3);
    EXPECT_EQ(zones[1].Id, -4);
    std::vector<cad::TStandItem> zoneItems;
    cad::LoadCadZoneItems(31, 0, zoneItems);
    // Only zone 81 comes back: unlike the list of zones, the items to draw leave out the one of no
    // plan.
    ASSERT_EQ(zoneItems.size(), 1u);
    EXPECT_EQ(zoneItems[0].Kind, 1);
    EXPECT_EQ(zoneItems[0].HatchScale, 50000.0);
}

TEST_F(PlanDataTest, APlanWithoutIslandsIsToldAndAnIslandIsChosenOnThePlan)
{
    bool opened = false;
    core::setModalRunner([&](QDialog&) {
        opened = true;
        return int(QDialog::Rejected);
    });
    int island = 0;
    // With no islands the call says so and returns false before a window is run; opened would turn
    // true if one were.
    EXPECT_FALSE(cad::ShowCadIslandPlan(31, 1, island));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Для даного плану островів немає!")});
    EXPECT_FALSE(opened);

    addIsland(61, 31, 2000, 3000);
    addIsland(62, 31, 10000, 3000);
    int mode = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        mode = w->Mode();
        // The point 12000, 5000 lies in island 62, which covers 10000 to 16000, and outside 61,
        // which ends at 8000. The click closes the window, and island gets the id.
        w->ClickAt(QPointF(12000, 5000));
        return w->result();
    });
    EXPECT_TRUE(cad::ShowCadIslandPlan(31, 1, island));
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(island, 62);
}

TEST_F(PlanDataTest, APlanIsLookedAtWithItsStandsAndZoomedToTheOneAsked)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    addStand(72, 61, QStringLiteral("2"), 3000);
    QString title;
    int inserts = 0;
    QRectF shown;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        w->show();
        title = w->windowTitle();
        // One instance for the island and one for each of the two stands.
        for (int i : w->CurrentImage()->EntitiesOf(w->CurrentImage()->ModelSpace()))
            if (w->CurrentImage()->records[size_t(i)].isType("INSERT")) ++inserts;
        QGraphicsView* v = w->Navigator();
        shown = v->mapToScene(v->viewport()->rect()).boundingRect();
        // The picture is made only when test output is asked for; the checks do not use it.
        if (!qEnvironmentVariableIsEmpty("VEDARII_TEST_OUTPUT")) {
            QImage image(v->viewport()->size(), QImage::Format_RGB32);
            QPainter p(&image);
            v->render(&p);
            p.end();
            const QString png = dir.filePath(QStringLiteral("view.png"));
            image.save(png);
            testsupport::KeepTestOutput(png, QStringLiteral("plan-view-with-stands.png"));
        }
        return int(QDialog::Accepted);
    });
    // Stand 72 begins 3000 along the island: 5000 to 7000 by 4000 to 6000 on the plan. The
    // rectangle below has its top at -6000 because scene y is negated.
    EXPECT_TRUE(cad::ShowCadStandPlan(31, 1, 72));
    EXPECT_EQ(title, QStringLiteral("Огляд плану"));
    EXPECT_EQ(inserts, 3);
    // Zoomed to the stand (its box grown twice its side on every side), not the whole hall.
    const QRectF stand(2000 + 3000, -(3000 + 3000), 2000, 2000);
    EXPECT_TRUE(shown.contains(stand));
    EXPECT_LT(shown.width(), 20000);
}

TEST_F(PlanDataTest, TheStandListShowsTheCurrentStandOnThePlanOfThePlanGrid)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    cad::TListCadStandForm list;
    // The values are matched to the field names by position and narrow the list to period 1 and
    // plan 31, which leaves the single stand 71 as the current row.
    list.OpenList(QStringLiteral("CAD стенди: 1"), QStringLiteral("CAD Стенди"),
                  {QStringLiteral("M_PERIOD_ID"), QStringLiteral("CL_KEY_ID")}, {QStringLiteral("1"), QStringLiteral("31")},
                  {}, {}, settings);
    list.show();
    ASSERT_EQ(list.CurrentStandKey(), 71);
    ASSERT_EQ(list.CurrentPlanKey(), 31);
    QAction* show = list.FindAction("ShowLayoutStandAction");
    ASSERT_TRUE(show);
    EXPECT_TRUE(show->isEnabled());
    int mode = 0;
    QRectF shown;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        w->show();
        mode = w->Mode();
        shown = w->Navigator()->mapToScene(w->Navigator()->viewport()->rect()).boundingRect();
        return int(QDialog::Rejected);
    });
    show->trigger();
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(shown.contains(QRectF(2000, -(3000 + 3000), 2000, 2000)));
    EXPECT_LT(shown.width(), 20000);
}

TEST_F(PlanDataTest, TheStandListFiltersByTheTypeTreeAndByStateAndUserWhileTheirButtonsAreDown)
{
    const auto type = [this](int key, const QString& category, const QString& name, int value) {
        insert(QStringLiteral("TYPES"),
               {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_PARENT_ID"), QStringLiteral("TP_PERIOD_ID"),
                QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"), QStringLiteral("TP_VALUE_INTEGER")},
               {key, 0, 1, category, name, value});
    };
    // The three CadStandType rows feed the tree and the CadStandState row the state filter. 200
    // has the value -1 and acts as the node for all types; 201 and 202 are types a stand can have.
    type(200, QStringLiteral("CadStandType"), QStringLiteral("Усі"), -1);
    type(201, QStringLiteral("CadStandType"), QStringLiteral("Кутовий"), 0);
    type(202, QStringLiteral("CadStandType"), QStringLiteral("Лінійний"), 0);
    type(301, QStringLiteral("CadStandState"), QStringLiteral("Зайнятий"), 0);
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    addStand(72, 61, QStringLiteral("2"), 3000);
    addStand(73, 61, QStringLiteral("3"), 6000);
    // Stand 71 alone gets type 201 and state 301; 72 and 73 share type 202. The date puts all
    // three after the 01.01.2025 the list is opened with.
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_STAND SET CS_TYPE=201, CS_STATE=301 WHERE CS_KEY_ID=71"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_STAND SET CS_TYPE=202 WHERE CS_KEY_ID IN (72, 73)"), {}, {}, true);
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_STAND SET CS_DDATE='2025-03-01'"), {}, {}, true);
    cad::TListCadStandForm list;
    list.OpenList(QString(), QStringLiteral("CAD Стенди"), {QStringLiteral("M_PERIOD_ID"), QStringLiteral("CS_DDATE")},
                  {QStringLiteral("1"), QStringLiteral("01.01.2025")}, {}, {}, settings);
    list.show();
    const auto shown = [&list] {
        QList<int> keys;
        db::Query* q = list.ListQuery();
        // Walks the list's own query, which leaves it at the end, and sorts the keys so that the
        // order of the list does not matter.
        for (q->first(); !q->eof(); q->next()) keys << q->field(QStringLiteral("CS_KEY_ID")).asInteger();
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    ASSERT_TRUE(list.TypeTree());
    EXPECT_EQ(shown(), (QList<int>{71, 72, 73}));
    list.TypeTree()->LocateNode(202, true);
    EXPECT_EQ(shown(), (QList<int>{72, 73}));
    // The tree goes back to all types before the state is tried. Stand 71 is not of type 202, so
    // with that node still chosen the state filter would find nothing.
    list.TypeTree()->LocateNode(200, true);
    EXPECT_EQ(shown(), (QList<int>{71, 72, 73}));
    // The state waits for its button.
    list.SetFilterValue(QStringLiteral("StateId"), 301);
    EXPECT_EQ(shown(), (QList<int>{71, 72, 73}));
    QAction* byState = list.FindAction("FStateStandAction");
    ASSERT_TRUE(byState->isEnabled());
    byState->trigger();
    EXPECT_TRUE(byState->isChecked());
    EXPECT_EQ(shown(), (QList<int>{71}));
}

TEST_F(PlanDataTest, AnIslandSeesItsPlanUnderItMovedAndFaded)
{
    addIsland(61, 31, 2000, 3000);
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_ISLAND SET CI_ROTATION=90 WHERE CI_KEY_ID=61"), {}, {}, true);
    std::vector<cad::TXRefItem> xrefs;
    cad::AddIslandLayoutXRef(31, 61, true, xrefs);
    ASSERT_EQ(xrefs.size(), 1u);
    // Seen from the island its own corner is the origin, so the plan is shifted by the negative of
    // 2000, 3000. The island's rotation is passed on as 90, and the scale stays 1.
    EXPECT_EQ(cad::ParsePointText(xrefs[0].Position), (P{-2000, -3000, 0}));
    EXPECT_EQ(cad::ParsePointText(xrefs[0].Scale), (P{1, 1, 1}));
    EXPECT_EQ(xrefs[0].Rotation, 90.0);
    EXPECT_TRUE(xrefs[0].Faded);
    ASSERT_TRUE(QFile::exists(xrefs[0].FileName));

    // Drawn under the window's own drawing: the plan's walls as a block of its own.
    auto w = std::make_unique<cad::TCadDrawForm>();
    cad::TResultItem result;
    // The window gets no plan file of its own, so the walls found below can only have come through
    // the reference.
    w->PreparePlanWindow(8, 1, 1000, nullptr, -1, QString(), &xrefs, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                         &result);
    const cad::DxfDrawing& d = *w->CurrentImage();
    const QList<int> model = d.EntitiesOf(d.ModelSpace());
    ASSERT_FALSE(model.isEmpty());
    // The reference is the first entity of model space, so entities drawn in order after it lie on
    // top.
    const cad::DxfRecord& insert = d.records[size_t(model.first())];
    ASSERT_TRUE(insert.isType("INSERT"));
    EXPECT_EQ(insert.number(10), -2000.0);
    EXPECT_EQ(insert.number(20), -3000.0);
    EXPECT_EQ(insert.number(50), 90.0);
    const QByteArray block = d.BlockRecordHandle(d.Text(insert, 2));
    ASSERT_FALSE(block.isEmpty());
    EXPECT_EQ(entities(d, "LINE", block).size(), 4);
    // Faded: the walls' layer (the drawing's own colour) is darkened.
    const int walls = d.TableEntry("LAYER", QStringLiteral("WALLS"));
    ASSERT_GE(walls, 0);
    // Group 62 is the layer's colour number, negative for a layer that is off, hence abs. The
    // walls had the colour 7, and a layer without the group also reads as 7 here, so a difference
    // proves the change.
    EXPECT_NE(std::abs(d.records[size_t(walls)].integer(62, 7)), 7);
}

// "Огляд плану" on a CGM plan on a computer without the office: refused by the plan's own
// name with OK, as adding it is, not as a failure of the program; no copy is left behind.
TEST_F(PlanDataTest, ACgmPlanWithoutTheOfficeIsRefusedByItsOwnNameAndLeavesNoCopy)
{
    // A CGM plan needs LibreOffice to be read. The bytes are only a stub, which is enough because
    // the office is not found.
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME=:F, CL_FILE=:B WHERE CL_KEY_ID=31"),
                       {QStringLiteral("F"), QStringLiteral("B")},
                       {QStringLiteral("зал.cgm"), QByteArray("BEGMF plan;")}, true);
    // Hides the office for as long as the object lives, so the test behaves alike on computers
    // with and without it.
    const testsupport::NoOfficeScope noOffice;
    int windows = 0;
    core::setModalRunner([&](QDialog&) {
        ++windows;
        return int(QDialog::Rejected);
    });
    messages->clear();
    // AbortError ends the action after the user has been told; the message with its single OK
    // button is the only one, and no window was run.
    EXPECT_THROW(cad::ShowCadStandPlan(31, 1, 0), AbortError);
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Креслення «зал.cgm» не відкрито.\r\nКреслення зал.cgm не прочитано: Програму "
                                         "LibreOffice (soffice) не знайдено на цьому комп'ютері.")});
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(messages->messages().first().buttons, core::mbOK);
    // The whole temporary folder of the program is looked at, so a copy under another name would
    // be noticed too.
    EXPECT_EQ(testsupport::filesUnder(core::GetSpecialFolder(core::sfProgramTemp)), QStringList());
}

// The information of a stand shows areas as the forms do: rounded under their fields' format,
// not with every digit the database keeps.
TEST_F(PlanDataTest, TheStandInformationShowsAreasRoundedAsTheForms)
{
    auto q = td1->NewQuery();
    // The row is made from constants, so the test needs no stored stand. RDB$DATABASE is
    // Firebird's table with exactly one row. There is no stand number among the columns, and the
    // text begins with the area.
    q->setSql(QStringLiteral("SELECT CAST('Своя' AS VARCHAR(20)) AS F_SNAME, CAST(12.3456 AS DOUBLE PRECISION) AS "
                             "CS_AREA, CAST('Острів 1' AS VARCHAR(20)) AS CI_SNAME, CAST(318.91634664012 AS DOUBLE "
                             "PRECISION) AS CI_AREA FROM RDB$DATABASE"));
    q->open();
    const QString text = cad::BuildStandDescription(*q);
    const TD1::FieldFormat format = TD1::FieldFormatOf(QStringLiteral("CI_AREA"), true);
    EXPECT_EQ(text, QStringLiteral("Площа=") + TD1::FieldDisplayText(format, 12.3456) +
                        QStringLiteral("\r\nКомпанія=Своя\r\nОстрів=Острів 1\r\nОстрів - площа=") +
                        TD1::FieldDisplayText(format, 318.91634664012) + QStringLiteral("\r\n"));
    // Rounded to the format's five decimals at most, in the program's own separators.
    const QString decimal = core::FormatFloat(QStringLiteral("0.0"), 0.5).mid(1, 1);
    // 318.91634664012 rounds up at the fifth decimal to 318.91635, while 12.3456 has only four
    // decimals and stays as it is, with no zero added.
    EXPECT_TRUE(text.contains(QStringLiteral("Острів - площа=318") + decimal + QStringLiteral("91635\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Площа=12") + decimal + QStringLiteral("3456\r\n"))) << text.toStdString();
}

// A plan kept as an SVG picture under the contour of a stand of an island: the picture moved
// and turned as the island is, faded, on the paper a picture plan is shown on.
TEST_F(PlanDataTest, AStandsContourIsDrawnOverThePictureOfAnSvgPlanMovedTurnedAndFaded)
{
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_LAYOUT SET CL_FILENAME=:F, CL_FILE=:B WHERE CL_KEY_ID=31"),
                       {QStringLiteral("F"), QStringLiteral("B")},
                       {QStringLiteral("hall.svg"),
                        QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30000 20000\">"
                                   "<rect x=\"0\" y=\"0\" width=\"30000\" height=\"20000\" fill=\"#0000ff\"/></svg>")},
                       true);
    addIsland(61, 31, 2000, 3000);
    td1->ExecSqlParams(QStringLiteral("UPDATE CAD_ISLAND SET CI_ROTATION=90 WHERE CI_KEY_ID=61"), {}, {}, true);
    std::optional<QRectF> box;
    double opacity = 0;
    QColor ground;
    QRgb underStand = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        EXPECT_EQ(w->Mode(), 7);
        if (const cad::DxfDrawing* d = w->CurrentImage(); d && d->underlay) {
            box = d->underlay->Box();
            opacity = d->underlay->opacity;
        }
        w->show();
        // Fitting first brings -8000,0 into view, so that the pixel read below exists. That point
        // lies in the turned picture, 6000 from its right edge.
        w->FitToWindow();
        QGraphicsView* v = w->Navigator();
        ground = v->backgroundBrush().color();
        // The picture left of the island's contour, which lies at the origin: a pale blue.
        underStand = v->viewport()->grab().toImage().pixel(v->mapFromScene(QPointF(-8000, 0)));
        return int(QDialog::Rejected);
    });
    cad::TResultItem result;
    EXPECT_FALSE(cad::EditCadStandContour(31, 1, 61, QString(), result));
    ASSERT_TRUE(box.has_value()) << "the plan's picture under the contour";
    // Turned a quarter anticlockwise about its corner, then moved by (-2000, -3000).
    EXPECT_NEAR(box->left(), -22000, 1e-6);
    // The picture is 30000 by 20000. A quarter turn takes x, y to -y, x, so it covers -20000 to 0
    // by 0 to 30000; the shift by -2000, -3000 then gives -22000 to -2000 by -3000 to 27000.
    EXPECT_NEAR(box->right(), -2000, 1e-6);
    EXPECT_NEAR(box->top(), -3000, 1e-6);
    EXPECT_NEAR(box->bottom(), 27000, 1e-6);
    EXPECT_EQ(opacity, 0.25);
    EXPECT_EQ(ground, QColor(Qt::white));
    EXPECT_GT(qBlue(underStand), 200);
    // Blue at the opacity 0.25 over white leaves red at 255 * 0.75, about 191, between the two
    // limits; the blue channel stays at 255.
    EXPECT_GT(qRed(underStand), 150) << "faded";
    EXPECT_LT(qRed(underStand), 230);
}

TEST_F(PlanDataTest, ZonesAndConfigurationsOfAStoredPlanArePickedWithItsIslandsStandsAndZonesDrawn)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"), QStringLiteral("CZ_VERTEX")},
           {81, 31, QStringLiteral("Схід"), square(12000, 0, 5000)});
    QStringList blocksOnLayers;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        const cad::DxfDrawing& d = *w->CurrentImage();
        // The same runner serves both previews, so the list is emptied to hold the last window's
        // layers alone.
        blocksOnLayers.clear();
        for (const cad::DxfRecord* i : entities(d, "INSERT")) blocksOnLayers << d.Text(*i, 8);
        return confirmPreview(*w);
    });
    QString zone;
    ASSERT_TRUE(cad::ShowCadZonePreview(31, planFile, zone));
    // The zone preview draws the island and the zone, not the stand; the configuration preview
    // below draws the island and the stand, not the zone. Each instance lies on the layer its
    // format names: ci, cz or the template's st.
    EXPECT_EQ(blocksOnLayers, (QStringList{"ci", "cz"}));
    EXPECT_FALSE(zone.isEmpty());

    std::vector<cad::TLayerState> layers;
    ASSERT_TRUE(cad::ShowCadConfigPreview(31, planFile, layers));
    EXPECT_EQ(blocksOnLayers, (QStringList{"ci", "st"}));
    QStringList names;
    for (const cad::TLayerState& l : layers) names << l.Name;
    EXPECT_FALSE(names.contains(QString()));
    // The layer states come from the drawing with the blocks added, so besides the file's WALLS
    // they hold the layers made for the island, the stand and its attributes. An attribute's layer
    // is stored as frozen.
    for (const char* layer : {"WALLS", "ci_stand", "st_stand", "st_T0"})
        EXPECT_TRUE(names.contains(QLatin1String(layer))) << layer << " in " << names.join(u',').toStdString();
    for (const cad::TLayerState& l : layers)
        if (l.Name == QLatin1String("st_T0")) EXPECT_TRUE(l.Frozen);
}

TEST_F(PlanDataTest, PreviewsOfAStoredPlanTakeItsTextStylesFreeElementsProfilesAndOutputSettings)
{
    addIsland(61, 31, 2000, 3000);
    insert(QStringLiteral("CAD_FONT"),
           {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME"), QStringLiteral("CF_FONTNAME"),
            QStringLiteral("CF_FILENAME"), QStringLiteral("CF_HEIGHT"), QStringLiteral("CF_WIDTH")},
           {91, 1, QStringLiteral("Номери"), QStringLiteral("Arial"), QStringLiteral("arial.ttf"), 300.0, 0.8});
    // A free line, code 3, in the colour 65280, which is 255 * 256 and so pure green. The pixel
    // count at the end depends on nothing else in this plan being green.
    insert(QStringLiteral("CAD_ELEMENT"),
           {QStringLiteral("CEL_KEY_ID"), QStringLiteral("CEL_LAYOUT_ID"), QStringLiteral("CEL_ELEMENTCODE"),
            QStringLiteral("CEL_VERTEXLIST"), QStringLiteral("CEL_LAYER"), QStringLiteral("CEL_COLORCODE")},
           {95, 31, 3, QStringLiteral("100; 100; 0\r\n9000; 100; 0\r\n"), QStringLiteral("Елементи"), 65280});
    insert(QStringLiteral("CAD_CONFIG"), {QStringLiteral("CC_KEY_ID"), QStringLiteral("CC_LAYOUT_ID"), QStringLiteral("CC_SNAME")},
           {85, 31, QStringLiteral("Друк залу")});
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"), QStringLiteral("CZ_VERTEX")},
           {81, 31, QStringLiteral("Схід"), square(12000, 0, 5000)});
    // A profile kept in memory: one row whose memo field holds the settings text. The row is
    // posted before the ini object is made over it, so there is a record to write to.
    data::MemDataSet profile;
    profile.setFieldDefs({{QStringLiteral("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                          {QStringLiteral("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
    profile.createDataSet();
    profile.append();
    profile.post();
    td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, QStringLiteral("Ini")));
    // Takes the profile from td1 when the test ends, also when an ASSERT leaves it early. It is
    // declared after profile and so destroyed before it; otherwise td1 would hold an ini object
    // over a data set that is gone.
    struct Restore {
        TD1* td1;
        ~Restore() { td1->SetProfileIni(nullptr); }
    } restore{td1.get()};
    cad::TCadDrawSettings stored;
    cad::LoadCadOutputSettings(31, stored);
    stored.Export.FormatId = 12;
    cad::SaveCadOutputSettings(31, stored);

    struct Seen {
        bool style = false;
        bool element = false;
        int exportFormat = 0;
        QStringList profiles;
        QStringList zones;
    } seen;
    core::setModalRunner([&](QDialog& dialog) {
        auto* w = qobject_cast<cad::TCadDrawForm*>(&dialog);
        if (!w) return int(QDialog::Rejected);
        const cad::DxfDrawing& d = *w->CurrentImage();
        seen.style = d.TableEntry("STYLE", QStringLiteral("Номери")) >= 0;
        // Both previews run through this lambda, so what the first one saw is cleared; otherwise
        // the checks on the second could pass on old values.
        seen.element = false;
        for (const cad::DxfRecord* line : entities(d, "LINE"))
            seen.element = seen.element || d.Text(*line, 8) == QStringLiteral("Елементи");
        seen.exportFormat = w->OutputSettings().Export.FormatId;
        auto* profiles = w->findChild<QMenu*>(QStringLiteral("ConfigPopupMenu"));
        auto* zones = w->findChild<QMenu*>(QStringLiteral("ZonePopupMenu"));
        // The menus are filled when they are about to show, so the signal is raised by hand.
        // Entries are told by the prefix of their object name, MIC for profiles and MIZ for zones,
        // which leaves out whatever else the menus hold.
        profiles->aboutToShow();
        zones->aboutToShow();
        seen.profiles.clear();
        seen.zones.clear();
        for (QAction* a : profiles->actions())
            if (a->objectName().startsWith(QLatin1String("MIC"))) seen.profiles << a->text();
        for (QAction* a : zones->actions())
            if (a->objectName().startsWith(QLatin1String("MIZ"))) seen.zones << a->text();
        return confirmPreview(*w);
    });
    QString zone;
    ASSERT_TRUE(cad::ShowCadZonePreview(31, planFile, zone));
    EXPECT_TRUE(seen.style);
    EXPECT_TRUE(seen.element);
    EXPECT_EQ(seen.exportFormat, 12);
    EXPECT_TRUE(seen.profiles.contains(QStringLiteral("Друк залу"))) << seen.profiles.join(u',').toStdString();
    EXPECT_TRUE(seen.zones.contains(QStringLiteral("Схід"))) << seen.zones.join(u',').toStdString();

    std::vector<cad::TLayerState> layers;
    ASSERT_TRUE(cad::ShowCadConfigPreview(31, planFile, layers));
    EXPECT_TRUE(seen.style);
    EXPECT_TRUE(seen.element);
    EXPECT_EQ(seen.exportFormat, 12);
    EXPECT_EQ(seen.profiles, (QStringList{QStringLiteral("Друк залу"), QStringLiteral("*Поточний")}));

    // The configuration's picture shows the free element too (green).
    std::vector<cad::TStandItem> items;
    std::vector<cad::TStyleFont> fonts;
    std::vector<cad::TElementItem> elements;
    cad::LoadCadIslandItems(31, 0, items);
    cad::LoadCadPlanStylesAndElements(31, fonts, elements);
    ASSERT_EQ(fonts.size(), 1u);
    ASSERT_EQ(elements.size(), 1u);
    // Draws the configuration's picture on a black image of 200 by 200 and counts clearly green
    // pixels; the limit on red keeps white walls from counting. A null pointer leaves the elements
    // out, so the two calls show that the green comes from them alone.
    const auto greenPixels = [&](const std::vector<cad::TElementItem>* with) {
        const QPicture picture = cad::RenderCadConfigImage(planFile, {}, 200, &items, &fonts, with);
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.drawPicture(0, 0, picture);
        p.end();
        int green = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) green += qGreen(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 100;
        return green;
    };
    EXPECT_EQ(greenPixels(nullptr), 0);
    EXPECT_GT(greenPixels(&elements), 20);
}

TEST_F(PlanDataTest, TheConfigurationPictureShowsThePlansStands)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    std::vector<cad::TStandItem> items;
    cad::LoadCadIslandItems(31, 0, items);
    cad::LoadCadStandItems(31, 0, 0, items);
    // Counts pixels of exactly the template's colour 255, pure red. With no items there is none,
    // since the hall has no red; with the stand its outline gives more than 20. The image is
    // filled with black first, because a QImage made with a size has undefined contents.
    const auto redPixels = [&](const std::vector<cad::TStandItem>* with) {
        const QPicture picture = cad::RenderCadConfigImage(planFile, {}, 200, with);
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.drawPicture(0, 0, picture);
        p.end();
        int red = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
        return red;
    };
    EXPECT_EQ(redPixels(nullptr), 0);
    EXPECT_GT(redPixels(&items), 20);
}

TEST_F(PlanDataTest, AnExportSetOnTwoPlansDrawsEachPageWithItsOwnPlansIslandsAndStands)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0);
    addStand(72, 61, QStringLiteral("2"), 3000);
    QFile f(planFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The second plan holds the same hall, so the two pages can differ only through their islands
    // and stands.
    insert(QStringLiteral("CAD_LAYOUT"),
           {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_SNAME"), QStringLiteral("CL_PERIOD_ID"),
            QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE")},
           {32, QStringLiteral("Зал 2"), 1, QStringLiteral("hall2.dxf"), f.readAll()});
    addIsland(62, 32, 9000, 3000);
    insert(QStringLiteral("CAD_STAND"),
           {QStringLiteral("CS_KEY_ID"), QStringLiteral("CS_LAYOUT_ID"), QStringLiteral("CS_ISLAND_ID"),
            QStringLiteral("CS_MF_ID"), QStringLiteral("CS_TEMPLATE_ID"), QStringLiteral("CS_NUMBER"),
            QStringLiteral("CS_AREA"), QStringLiteral("CS_VERTEX")},
           {73, 32, 62, 901, 41, QStringLiteral("3"), 4.0, square(0, 1000, 2000)});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {91, 1, QStringLiteral("Два зали")});
    // DXF pages (format 11), A4, the whole plan.
    addExportPage(95, 91, QStringLiteral("a"), 31, -2, 11, 3);
    addExportPage(96, 91, QStringLiteral("b"), 32, -2, 11, 3);

    QStringList files;
    ASSERT_TRUE(cad::PrintCadExportPage(91, 72, files)) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(files.size(), 2);
    struct Page {
        int inserts = 0;
        int circles = 0;
    };
    // Loads a written page again and counts its instances, and the circles on the layer za_stand,
    // so that another circle in a plan would not count.
    const auto read = [](const QString& file) {
        Page page;
        const auto d = cad::DxfDrawing::Load(file);
        for (int i : d->EntitiesOf(d->ModelSpace())) {
            const cad::DxfRecord& e = d->records[size_t(i)];
            if (e.isType("INSERT")) ++page.inserts;
            if (e.isType("CIRCLE") && d->Text(e, 8) == QLatin1String("za_stand")) ++page.circles;
        }
        return page;
    };
    // The first plan: its island and two stands, the stand asked for circled.
    const Page first = read(files.at(0));
    EXPECT_EQ(first.inserts, 3);
    EXPECT_EQ(first.circles, 1);
    // The second: only its own island and stand; the stand asked for is not on it.
    const Page second = read(files.at(1));
    EXPECT_EQ(second.inserts, 2);
    EXPECT_EQ(second.circles, 0);
    testsupport::KeepTestOutput(files.at(0), QStringLiteral("export-set-first-plan.dxf"));
    testsupport::KeepTestOutput(files.at(1), QStringLiteral("export-set-second-plan.dxf"));
    for (const QString& file : files) QFile::remove(file);
}

// A stand's pages with the zone "*Стенд/острів" show the stand with its margin (twice its
// larger side all round), and "*Авто" the plan's zone that holds it; not the whole plan with
// a circle round the stand. A page of a document is the paper of its size.
TEST_F(PlanDataTest, AStandsPagesShowTheStandWithItsMarginOrItsZone)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0); // the drawing's 2000…4000 × 4000…6000
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"),
            QStringLiteral("CZ_VERTEX")},
           {81, 31, QStringLiteral("Північ"), square(1000, 2000, 8000)});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {91, 1, QStringLiteral("Стенд")});
    // Pictures 86 mm wide (PNG), and an A4 PDF and SVG of the stand with its margin.
    struct Page {
        const char* name;
        int zone, format, size;
    };
    // The zone ids are -1 for the stand with its margin, -5 for the zone that holds it and -2 for
    // the whole plan. Format 4 is a picture, 10 PDF and 12 SVG; size 1 is the 86 mm width and 3 is
    // A4. At 300 pixels to the inch 86 mm are 1016 pixels.
    const Page pages[] = {{"1-stand", -1, 4, 1}, {"2-auto", -5, 4, 1}, {"3-whole", -2, 4, 1},
                          {"4-stand", -1, 10, 3}, {"5-stand", -1, 12, 3}};
    int key = 95;
    // The pages get rising keys and names with rising numbers, and the checks below rely on the
    // files coming back in that order.
    for (const Page& p : pages) addExportPage(key++, 91, QString::fromLatin1(p.name), 31, p.zone, p.format, p.size);
    QStringList files;
    ASSERT_TRUE(cad::PrintCadExportPage(91, 71, files)) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(files.size(), 5);
    for (const QString& f : files) testsupport::KeepTestOutput(f, QStringLiteral("stand-pages/") + QFileInfo(f).fileName());

    // The red of the page: the stand's outline and the circle round it (radius 2000).
    const auto red = [](const QImage& page) {
        // Grows a box over the pixels that are clearly red; an empty QRect joined with a one-pixel
        // box gives that box, so no start value is needed. The limits let smoothed edges count.
        // Since the circle is larger than the stand, the box is the circle's.
        QRect box;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                if (qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90) box |= QRect(x, y, 1, 1);
            }
        return box;
    };
    // The stand with its margin: a square 10 000 wide, the circle 4000 wide in its middle.
    const QImage stand(files.at(0));
    EXPECT_EQ(stand.size(), QSize(1016, 1016));
    const QRect circle = red(stand);
    // The stand of 2000 has 4000 on either side, 10000 in all. The circle of 4000 is 0.4 of that,
    // about 406 pixels, and sits in the middle, at 508.
    EXPECT_NEAR(circle.width(), 0.4 * 1016, 12);
    EXPECT_NEAR(circle.center().x(), 508, 6);
    EXPECT_NEAR(circle.center().y(), 508, 6);
    // "*Авто": the zone of 8000 × 8000 that holds the stand.
    EXPECT_EQ(QImage(files.at(1)).size(), QSize(1016, 1016));
    // Here the circle is 4000 of 8000, half the page or 508 pixels; in the whole plan it is 4000
    // of 20000, about 203.
    EXPECT_NEAR(red(QImage(files.at(1))).width(), 0.5 * 1016, 12);
    // The whole plan, 20 000 × 12 000, for comparison.
    EXPECT_EQ(QImage(files.at(2)).width(), 1016);
    EXPECT_NEAR(QImage(files.at(2)).height(), 1016 * 12000 / 20000, 2);
    EXPECT_NEAR(red(QImage(files.at(2))).width(), 0.2 * 1016, 12);

    // The PDF page: A4 upright (the zone is square), the circle 80 of its 200 mm in the middle.
    QProcess info;
    // pdfinfo gives the page in points: 210 by 297 mm at 72 / 25.4 points a millimetre is 595.3 by
    // 841.9.
    info.start(QStringLiteral("pdfinfo"), {files.at(3)});
    info.waitForFinished(60000);
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                                             .match(QString::fromUtf8(info.readAllStandardOutput()));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble(), 595.3, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 841.9, 1);
    const QImage pdf = testsupport::PdfFirstPage(files.at(3), dir.path(), 72);
    ASSERT_FALSE(pdf.isNull());
    const QRect onPaper = red(pdf);
    // At 72 pixels to the inch a pixel is a point, so the 80 mm of the circle are about 227
    // pixels.
    EXPECT_NEAR(onPaper.width(), 80 * 72 / 25.4, 8);
    EXPECT_NEAR(onPaper.center().x(), pdf.width() / 2.0, 4);
    EXPECT_NEAR(onPaper.center().y(), pdf.height() / 2.0, 4);
    // The SVG page: A4 upright.
    QFile svg(files.at(4));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // The size is an attribute of the root element, so the first 600 bytes are enough.
    const QByteArray head = svg.read(600);
    EXPECT_TRUE(head.contains("width=\"210mm\"")) << head.toStdString();
    EXPECT_TRUE(head.contains("height=\"297mm\""));
    svg.close();
    for (const QString& file : files) QFile::remove(file);
}

// A stand's page written as DXF opens on the page, as its PDF and SVG show it: a paper layout
// of the size's paper, turned as the zone is, whose viewport looks at the zone (its centre, its
// height, the zone's proportions), over the whole plan in model space with the stand's circle.
// Read by ezdxf, whose auditor finds no error. The plan itself gets no page layout.
TEST_F(PlanDataTest, AStandsDxfPageOpensOnAPaperLayoutWhoseViewportLooksAtItsZone)
{
    addIsland(61, 31, 2000, 3000);
    addStand(71, 61, QStringLiteral("1"), 0); // the drawing's 2000…4000 × 4000…6000
    QString strip;
    // 12000 wide and 6000 high with its centre at 8000, 6000: the view centre and height expected
    // of the second page.
    cad::FormatVertexText({{2000, 3000, 0}, {14000, 3000, 0}, {14000, 9000, 0}, {2000, 9000, 0}, {2000, 3000, 0}}, strip);
    insert(QStringLiteral("CAD_ZONE"),
           {QStringLiteral("CZ_KEY_ID"), QStringLiteral("CZ_LAYOUT_ID"), QStringLiteral("CZ_SNAME"),
            QStringLiteral("CZ_VERTEX")},
           {82, 31, QStringLiteral("Смуга"), strip});
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {91, 1, QStringLiteral("DXF")});
    struct Page {
        const char* name;
        int zone, size;
        double paperWidth, paperHeight;          // the page, turned as the zone is
        double width, height;                    // the viewport on it, of the zone's proportions
        double viewX, viewY, viewHeight;         // what it looks at
    };
    // The long side of a page is the short one × 99/70.
    const double a3 = 297 * 99.0 / 70;
    // The zone is fitted to the paper with its proportions kept. The square of 10000 takes the
    // full 210 width of the upright A4, and 297 - 210 of the height stays free. The strip is 2 to
    // 1, so on A3 across, about 420.04 by 297, it becomes 420.04 by 210.02.
    const Page pages[] = {
        // The stand with its margin, a square 10 000 wide: A4 upright.
        {"stand", -1, 3, 210, 297, 210, 210, 3000, 5000, 10000},
        // A zone twice as wide as high: A3 across.
        {"strip", 82, 4, a3, 297, a3, a3 / 2, 8000, 6000, 6000},
    };
    int key = 95;
    for (const Page& p : pages) addExportPage(key++, 91, QString::fromLatin1(p.name), 31, p.zone, 11, p.size);
    // Kept to compare at the end: the export must not write its page layout into the stored plan.
    const QByteArray plan = value(QStringLiteral("SELECT CL_FILE FROM CAD_LAYOUT WHERE CL_KEY_ID=31")).toByteArray();
    QStringList files;
    ASSERT_TRUE(cad::PrintCadExportPage(91, 71, files)) << messages->texts().join(u'\n').toStdString();
    ASSERT_EQ(files.size(), 2);
    // Imports json only; ezdxf and sys have to be supplied by RunEzdxf. It prints one JSON object,
    // which the loop reads. Each viewport becomes eight numbers in a fixed order, id, centre,
    // width, height, view centre and view height, and the checks below address them by index.
    const char* const script = R"PY(
import json
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
page = doc.layouts.active_layout()
out = {'errors': len(auditor.errors), 'page': page.name, 'tilemode': doc.header.get('$TILEMODE', 1),
       'paper': [page.dxf_layout.dxf.paper_width, page.dxf_layout.dxf.paper_height],
       'viewports': [[v.dxf.id, v.dxf.center[0], v.dxf.center[1], v.dxf.width, v.dxf.height,
                      v.dxf.view_center_point[0], v.dxf.view_center_point[1], v.dxf.view_height]
                     for v in page.viewports()],
       'circles': [[c.dxf.center[0], c.dxf.center[1], c.dxf.radius]
                   for c in doc.modelspace().query('CIRCLE[layer=="za_stand"]')],
       'lines': len(doc.modelspace().query('LINE'))}
print(json.dumps(out))
)PY";
    for (int i = 0; i < 2; ++i) {
        const Page& p = pages[i];
        SCOPED_TRACE(p.name);
        testsupport::KeepTestOutput(files.at(i), QStringLiteral("stand-pages/") + QFileInfo(files.at(i)).fileName());
        const QJsonObject read =
            QJsonDocument::fromJson(testsupport::RunEzdxf(QString::fromUtf8(script), files.at(i)).toUtf8()).object();
        // A script that printed nothing usable gives an empty object, and reading a value that is
        // not there gives 0, which would satisfy the checks for no errors and for tilemode.
        ASSERT_FALSE(read.isEmpty());
        EXPECT_EQ(read.value(QStringLiteral("errors")).toInt(), 0);
        // The page's layout is named as the export page is.
        EXPECT_EQ(read.value(QStringLiteral("page")).toString(), QString::fromLatin1(p.name));
        // $TILEMODE 0 makes the file open on a paper layout; 1, the default used by the script,
        // would be model space.
        EXPECT_EQ(read.value(QStringLiteral("tilemode")).toInt(), 0);
        const QJsonArray paper = read.value(QStringLiteral("paper")).toArray();
        EXPECT_NEAR(paper.at(0).toDouble(), p.paperWidth, 0.01);
        EXPECT_NEAR(paper.at(1).toDouble(), p.paperHeight, 0.01);
        // The paper's own viewport, then the one on the zone.
        const QJsonArray viewports = read.value(QStringLiteral("viewports")).toArray();
        ASSERT_EQ(viewports.size(), 2);
        const QJsonArray zone = viewports.at(1).toArray();
        // Viewport 1 is the paper's own in DXF, so the one on the zone is the second. It is
        // centred on the paper: for the upright A4 at 105, 148.5.
        EXPECT_EQ(viewports.at(0).toArray().at(0).toInt(), 1);
        EXPECT_NEAR(zone.at(1).toDouble(), p.paperWidth / 2, 0.01);
        EXPECT_NEAR(zone.at(2).toDouble(), p.paperHeight / 2, 0.01);
        EXPECT_NEAR(zone.at(3).toDouble(), p.width, 0.01);
        EXPECT_NEAR(zone.at(4).toDouble(), p.height, 0.01);
        EXPECT_NEAR(zone.at(5).toDouble(), p.viewX, 0.01);
        EXPECT_NEAR(zone.at(6).toDouble(), p.viewY, 0.01);
        EXPECT_NEAR(zone.at(7).toDouble(), p.viewHeight, 0.01);
        // Model space is the plan's: its walls and the stand's circle.
        EXPECT_GE(read.value(QStringLiteral("lines")).toInt(), 4);
        EXPECT_EQ(read.value(QStringLiteral("circles")).toArray().size(), 1);
    }
    // The plan as stored has no page of its own.
    EXPECT_EQ(value(QStringLiteral("SELECT CL_FILE FROM CAD_LAYOUT WHERE CL_KEY_ID=31")).toByteArray(), plan);
    for (const QString& file : files) QFile::remove(file);
}

TEST_F(PlanDrawingTest, AColourIsPickedInTheColourDialogPresetWithTheColourGiven)
{
    QColor preset;
    core::setModalRunner([&](QDialog& dialog) {
        auto* colours = qobject_cast<QColorDialog*>(&dialog);
        if (!colours) return int(QDialog::Rejected);
        preset = colours->currentColor();
        colours->setCurrentColor(QColor(10, 20, 30));
        // Returning Accepted is enough: PickColor goes by the runner's answer and takes the
        // dialog's current colour, so the dialog is not closed here.
        return int(QDialog::Accepted);
    });
    int color = cad::RGBColor(255, 128, 0);
    EXPECT_TRUE(cad::PickColor(color));
    EXPECT_EQ(preset, QColor(255, 128, 0));
    EXPECT_EQ(color, cad::RGBColor(10, 20, 30));
    core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    // After a refusal the colour given stays as it was; the value still there is the one picked
    // before.
    EXPECT_FALSE(cad::PickColor(color));
    EXPECT_EQ(color, cad::RGBColor(10, 20, 30));
}

TEST_F(PlanDrawingTest, AnExportPageCirclesItsStand)
{
    std::vector<cad::TStandItem> items{item(2, 7, QStringLiteral("2000;3000;0"), square(0, 0, 6000)),
                                       item(3, 8, QStringLiteral("2000;3000;0"), square(1000, 1000, 2000))};
    cad::TResultItem result;
    cad::TCadDrawForm w;
    // The current index 1 is the stand with the id 8. The circle's centre is the stand's, 2000 +
    // 1000 + 1000 by 3000 + 1000 + 1000, and its radius of 2000 equals the stand's side.
    w.PreparePlanWindow(0, 1, 1000, &items, 1, planFile, nullptr, nullptr, nullptr, nullptr, -2, nullptr, nullptr,
                        &result);
    const cad::DxfDrawing& d = *w.CurrentImage();
    QList<QList<double>> circles;
    for (const cad::DxfRecord* c : entities(d, "CIRCLE"))
        circles << QList<double>{c->number(10), c->number(20), c->number(40)};
    EXPECT_EQ(circles, (QList<QList<double>>{{4000, 5000, 2000}}));
    EXPECT_EQ(d.Text(*entities(d, "CIRCLE").first(), 8), QStringLiteral("za_stand"));

    // Prepared on a stand, the window offers the stand's zones and shows the stand's one as
    // the stand with its margin; prepared on none, it does not offer them.
    std::vector<cad::TZoneItem> zones{{-2, QStringLiteral("*Весь план"), QString()},
                                      {-1, QStringLiteral("*Стенд/острів"), QString()},
                                      {-5, QStringLiteral("*Авто"), QString()}};
    const auto offered = [&](int current) {
        cad::TCadDrawForm shown;
        shown.PreparePlanWindow(1, 1, 1000, &items, current, planFile, nullptr, nullptr, &zones, nullptr, -2, nullptr,
                                nullptr, &result);
        QStringList names;
        QMenu* menu = shown.findChild<QMenu*>(QStringLiteral("ZonePopupMenu"));
        Q_EMIT menu->aboutToShow(); // filled as it pops up
        for (QAction* a : menu->actions()) names << a->text();
        if (current >= 0) {
            // The stand 3000…5000 × 4000…6000 and twice its side all round (y up on the plan).
            shown.ShowZone(-1);
            EXPECT_EQ(shown.StatusText(), QStringLiteral("Зона: *Стенд/острів"));
            bool marked = false;
            // The chosen zone is marked by a rectangle in the scene. The stand of 2000 with 4000
            // on each side covers -1000 to 9000 by 0 to 10000; with y negated its top is -10000.
            for (QGraphicsItem* i : shown.Navigator()->scene()->items())
                if (auto* r = dynamic_cast<QGraphicsRectItem*>(i); r && r->rect() == QRectF(-1000, -10000, 10000, 10000))
                    marked = true;
            EXPECT_TRUE(marked);
        }
        return names;
    };
    EXPECT_EQ(offered(1), (QStringList{QStringLiteral("*Весь план"), QStringLiteral("*Стенд/острів"), QStringLiteral("*Авто")}));
    EXPECT_EQ(offered(-1), QStringList{QStringLiteral("*Весь план")});
}

} // namespace
