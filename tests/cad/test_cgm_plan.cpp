// CGM plans shown as the office program draws them, and damaged ones answered with a message.
#include "cad/editor/DrawingPicture.h"
#include "platform/Error.h"
#include "platform/office/OfficeProcess.h"
#include "support/CgmPlan.h"
#include "support/NoOffice.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// A 400 × 200 plan: red all over, a blue rectangle in its lower left quarter.
QByteArray plan(float mmPerUnit = 0) { return testsupport::CgmPlan(mmPerUnit); }

// The bytes written to a file of the name in the folder; its path.
QString writePlan(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    // The file is flushed and closed when this object is destroyed on return, so the caller can
    // open the path straight away.
    QFile file(folder.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
}

using testsupport::NoOfficeScope;

QImage draw(const QPicture& picture)
{
    // The picture's bounds need not start at the origin, so the drawing is shifted by their top
    // left corner. An empty picture still gets an image of 1 × 1, because a painter cannot work on
    // an image without pixels.
    const QRect box = picture.boundingRect();
    QImage image(box.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // A new QImage has undefined contents; white keeps leftover pixels from being mistaken for a
    // colour of the plan.
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawPicture(-box.topLeft(), picture);
    return image;
}

// Looks at every second pixel in both directions for an exact match. That finds areas at least two
// pixels wide and high, but may miss a line one pixel thin.
bool holds(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) == colour) return true;
    return false;
}

TEST(CgmPlanTest, APlanIsShownAsTheOfficeDrawsItsFirstPage)
{
    // The last argument limits the longer side of the picture, here to 600.
    const QImage image = draw(cad::CgmPlanPicture(plan(), QStringLiteral("dir/plan.cgm"), 600));
    // Rules out the 1 × 1 image that draw() makes from an empty picture before the colours are
    // searched.
    ASSERT_GT(image.width(), 100);
    EXPECT_LE(std::max(image.width(), image.height()), 600);
    EXPECT_TRUE(holds(image, qRgb(255, 0, 0)));
    EXPECT_TRUE(holds(image, qRgb(0, 0, 255)));

    testsupport::TempDir folder;
    const QString cgm = writePlan(folder, QStringLiteral("plan.cgm"), plan());
    image.save(folder.filePath(QStringLiteral("plan.png")));
    testsupport::KeepTestOutput(cgm, QStringLiteral("cad/cgm-plan.cgm"));
    testsupport::KeepTestOutput(folder.filePath(QStringLiteral("plan.png")), QStringLiteral("cad/cgm-plan-shown.png"));
}

TEST(CgmPlanTest, WithoutTheOfficeOrWithADamagedFileThePlanIsUnreadable)
{
    // No bytes, bytes of another kind, and a plan cut off after 9 bytes. The message names the
    // file without its folder: dir/bad.cgm appears as bad.cgm.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a metafile at all"), plan().left(9)}) {
        try {
            draw(cad::CgmPlanPicture(bytes, QStringLiteral("dir/bad.cgm")));
            ADD_FAILURE() << bytes.toHex().constData();
        } catch (const VedError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Креслення bad.cgm не прочитано: "))) << e.text().toStdString();
        }
    }

    {
        // The block ends the scope, so the office is available again for the last check. That
        // check shows that an earlier failure is not remembered for the same plan.
        const NoOfficeScope noOffice;
        try {
            cad::CgmPlanPicture(plan(), QStringLiteral("plan.cgm"));
            ADD_FAILURE() << "no office to read the plan";
        } catch (const VedError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Креслення plan.cgm не прочитано: Програму LibreOffice (soffice) не знайдено на цьому комп'ютері."));
        }
    }
    EXPECT_TRUE(holds(draw(cad::CgmPlanPicture(plan(), QStringLiteral("plan.cgm"), 300)), qRgb(255, 0, 0)));
}

TEST(CgmPlanTest, DamagedPlansAreAnsweredWithAMessageOrAPicture)
{
    // The office process is shared by the whole test program, so the timeout is saved here and put
    // back at the end for the tests that follow.
    office::OfficeProcess& office = office::OfficeProcess::instance();
    const int timeout = office.callTimeout();
    // Bounds each call, so a damaged plan that keeps the office busy cannot hold up the hundred
    // rounds.
    office.setCallTimeout(20);
    const QByteArray source = plan();
    // The fixed seed produces the same damage on every run, so a failing round can be repeated.
    QRandomGenerator random(17);
    for (int round = 0; round < 100; ++round) {
        QByteArray bytes = source;
        // bounded(n) gives 0 to n - 1, so the plan loses at least its last byte and may become
        // empty.
        if (round % 3 == 0) bytes = bytes.left(random.bounded(int(bytes.size())));
        else if (round % 3 == 1)
            for (int k = 0; k < 1 + random.bounded(6); ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        else // a huge element length, or one that runs past the end
            qToBigEndian<quint16>(quint16(random.bounded(65536)), bytes.data() + 2 * random.bounded(int(bytes.size()) / 2));
        // Both a picture and a VedError with a text are acceptable answers. Another exception or a
        // crash fails the test.
        try {
            draw(cad::CgmPlanPicture(bytes, QStringLiteral("plan.cgm"), 200));
        } catch (const VedError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
    office.setCallTimeout(timeout);
    // The office still reads a sound plan after all of them.
    EXPECT_TRUE(holds(draw(cad::CgmPlanPicture(source, QStringLiteral("plan.cgm"), 200)), qRgb(255, 0, 0)));
}

} // namespace

// A CGM hall plan in the plan window: the office's page in millimetres, the picture under a
// stand drawn over it, picked, zoomed, panned, printed and exported; without the office the
// plan is refused with the reason.
#include "PicturePlanWindow.h"

namespace {

TEST(CgmPlanWindowTest, ThePlanIsShownInItsOwnUnitsWithAStandDrawnOverItPickedPrintedAndExported)
{
    testsupport::MessageRecorder messages;
    testsupport::TempDir dir;
    // Abstract units are drawing units; a metric plan's are millimetres.
    for (const auto& [mmPerUnit, right, top] : {std::tuple{0.0f, 400.0, 200.0}, std::tuple{100.0f, 40000.0, 20000.0}}) {
        SCOPED_TRACE(mmPerUnit);
        const cad::TDrawingBox box = cad::DrawingExtents(*cad::LoadDrawing(QStringLiteral("plan.cgm"), plan(mmPerUnit)));
        EXPECT_NEAR(box.Left, 0, right / 1000);
        EXPECT_NEAR(box.Bottom, 0, top / 1000);
        EXPECT_NEAR(box.Right, right, right / 1000);
        EXPECT_NEAR(box.Top, top, top / 1000);
    }

    // A hall of 40 × 20 m: red all over, blue in the lower left quarter (0..20 × 0..10 m).
    const QString file = writePlan(dir, QStringLiteral("hall.cgm"), plan(100));
    testsupport::KeepTestOutput(file, QStringLiteral("picture-plans/cgm-hall.cgm"));
    // The stand covers 24000 to 30000 by 3000 to 7000, beside the blue quarter and wholly over
    // red, so it hides neither colour completely.
    const QRectF stand(24000, 3000, 6000, 4000);
    const testsupport::PicturePlanRun run = testsupport::RunPicturePlan(file, stand, QStringLiteral("cgm-hall"), dir.path());
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_NEAR(run.extents.left(), 0, 40);
    // Plan coordinates grow upwards, while QRectF calls the smaller y its top. The plan's lower
    // edge is therefore top() and its upper edge bottom().
    EXPECT_NEAR(run.extents.top(), 0, 20);
    EXPECT_NEAR(run.extents.right(), 40000, 40);
    EXPECT_NEAR(run.extents.bottom(), 20000, 20);
    EXPECT_EQ(run.picked, 7);
    EXPECT_TRUE(run.info.contains(QStringLiteral("Тип=Стенд"))) << run.info.join(u'|').toStdString();
    EXPECT_GT(run.zoomed, 1.2);
    EXPECT_TRUE(run.panned);
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);
    // The same three colours are sought in each output: red and blue prove that the plan's picture
    // is there, magenta that the stand was drawn over it.
    for (const auto& [what, image] : {std::pair{"shown", run.shown}, std::pair{"printed", run.printed},
                                      std::pair{"exported", run.exported}}) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(image.isNull());
        for (QRgb colour : {red, blue, magenta}) EXPECT_TRUE(testsupport::HoldsColour(image, colour)) << colour;
    }
    const QImage& png = run.exported;
    // These points check position as well as colour. (5000, 3000) is in the blue quarter and
    // (5000, 15000) straight above it in red, so a picture turned upside down would fail. (24000,
    // 5000) lies on the stand's left edge.
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {5000, 3000}), blue));
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {30000, 15000}), red));
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {5000, 15000}), red));
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {24000, 5000}), magenta));
    EXPECT_TRUE(run.status.startsWith(QStringLiteral("План записано у файл "))) << run.status.toStdString();
}

TEST(CgmPlanWindowTest, WithoutTheOfficeThePlanWindowRefusesThePlanWithTheReason)
{
    testsupport::TempDir dir;
    const QString file = writePlan(dir, QStringLiteral("зал.cgm"), plan());
    // Declared before the window, so the office stays unavailable through the attempt and the
    // checks after it.
    const NoOfficeScope noOffice;
    cad::TCadDrawForm window;
    cad::TResultItem result;
    try {
        window.PreparePlanWindow(1, 0, 0, file, &result);
        ADD_FAILURE() << "shown without the office";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Креслення зал.cgm не прочитано: Програму LibreOffice (soffice) не знайдено на "
                                           "цьому комп'ютері."));
    }
    // A refused plan leaves the window without an image and with the export disabled, so there is
    // nothing half loaded to work on.
    EXPECT_EQ(window.CurrentImage(), nullptr);
    EXPECT_FALSE(window.ExportStandAction->isEnabled());
}

} // namespace
