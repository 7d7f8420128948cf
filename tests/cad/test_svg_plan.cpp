// SVG plans shown as pictures, and damaged ones answered with a message.
#include "cad/editor/DrawingPicture.h"
#include "platform/Error.h"
#include "support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The view box equals the width and height, so one SVG unit is one pixel and the test below can
// name pixels by these coordinates. The frame's line is 4 wide and centred on x 10, so it covers x
// 8 to 12.
const char kSvg[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">
  <rect x="10" y="10" width="380" height="180" fill="none" stroke="black" stroke-width="4"/>
  <circle cx="200" cy="100" r="50" fill="red"/>
  <text x="20" y="40" font-size="20">Стенд 15</text>
</svg>)";

TEST(SvgPlanTest, APlanIsDrawnAsAPictureOfItsSize)
{
    const QPicture picture = cad::SvgPlanPicture(QByteArray(kSvg), QStringLiteral("plan.svg"));
    QImage image(400, 200, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and white differs from both colours looked for below.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image's pixels are read.
        QPainter p(&image);
        p.drawPicture(0, 0, picture);
    }
    EXPECT_EQ(image.pixel(200, 100), qRgb(255, 0, 0));
    // x 11 lies inside the frame's line. Its red channel is 0 only if the line was drawn: white
    // ground or red fill would give 255.
    EXPECT_EQ(qRed(image.pixel(11, 100)), 0);
    try {
        // The path has a folder, while the message expected below names just "bad.svg".
        cad::SvgPlanPicture(QByteArray("<svg"), QStringLiteral("dir/bad.svg"));
        ADD_FAILURE();
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Креслення bad.svg не прочитано: файл не є рисунком SVG"));
    }
}

// Damages the same good source in a thousand ways. Either outcome passes: a picture that can be
// played back, or a VedError with some text. Another exception or a crash fails the test.
TEST(SvgPlanTest, DamagedPlansAreAnsweredWithAMessageOrAPicture)
{
    const QByteArray source(kSvg);
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    QRandomGenerator random(16);
    for (int round = 0; round < 1000; ++round) {
        QByteArray bytes = source;
        // Odd rounds cut the file short: bounded(size) gives 0 to size - 1, so at least one byte
        // goes and the input may be empty. Even rounds overwrite bytes; the loop limit is drawn
        // again at each check, which gives at least one and at most eight writes, and a write may
        // happen to put back the same byte.
        if (round % 2) bytes = bytes.left(random.bounded(int(bytes.size())));
        else
            for (int k = 0; k < 1 + random.bounded(8); ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        try {
            const QPicture picture = cad::SvgPlanPicture(bytes, QStringLiteral("plan.svg"));
            QImage image(40, 20, QImage::Format_RGB32);
            QPainter p(&image);
            // A QPicture is a recording, so painting it also tests what was recorded from damaged
            // input. The pixels themselves are not looked at.
            p.drawPicture(0, 0, picture);
        } catch (const VedError& e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

} // namespace

// An SVG hall plan in the plan window: shown as the drawing it stands for, in the SVG's own
// units, with a stand drawn over it, picked, zoomed, panned, printed and exported; what a
// picture cannot have disabled with the reason; a damaged plan refused by its name.
#include "PicturePlanWindow.h"
#include "cad/editor/CadPlanOutput.h"

#include <QAction>
#include <QFile>

namespace {

// A hall 30 × 20 m drawn in millimetres: a blue wall round it, a green floor in its upper
// left part, a red column low on the right and the word "Вхід".
const char kHall[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="300mm" height="200mm" viewBox="0 0 30000 20000">
  <rect x="2000" y="2000" width="10000" height="8000" fill="#00c000"/>
  <circle cx="25000" cy="15000" r="1500" fill="#ff0000"/>
  <rect x="500" y="500" width="29000" height="19000" fill="none" stroke="#0000ff" stroke-width="200"/>
  <text x="3000" y="16000" font-size="1200" fill="#000000">Вхід</text>
</svg>)";

// googletest builds a new fixture for each test, so each one has its own folder holding nothing
// but hall.svg when it starts.
class SvgPlanWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        hall = dir.filePath(QStringLiteral("hall.svg"));
        QFile f(hall);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is flushed and closed when f goes out of scope, before the test body opens the
        // plan by its path.
        f.write(kHall);
    }
    testsupport::TempDir dir;
    QString hall;
};

TEST_F(SvgPlanWindowTest, ThePlanIsShownInItsOwnUnitsWithAStandDrawnOverItPickedPrintedAndExported)
{
    testsupport::MessageRecorder messages;
    // In drawing units, with y running up: x 15000 to 21000 and y 8000 to 12000, clear of the
    // floor, the column and the wall.
    const QRectF stand(15000, 8000, 6000, 4000);
    const testsupport::PicturePlanRun run = testsupport::RunPicturePlan(hall, stand, QStringLiteral("svg-hall"), dir.path());
    EXPECT_EQ(messages.texts(), QStringList());
    // The view box "0 0 30000 20000", its lower left corner at the origin.
    EXPECT_NEAR(run.extents.left(), 0, 1e-6);
    // QRectF calls the smaller y "top", so here top is the lower edge of the drawing and bottom
    // the upper one.
    EXPECT_NEAR(run.extents.top(), 0, 1e-6);
    EXPECT_NEAR(run.extents.right(), 30000, 1e-6);
    EXPECT_NEAR(run.extents.bottom(), 20000, 1e-6);
    EXPECT_EQ(run.picked, 7);
    EXPECT_TRUE(run.info.contains(QStringLiteral("Тип=Стенд"))) << run.info.join(u'|').toStdString();
    EXPECT_GT(run.zoomed, 1.2);
    EXPECT_TRUE(run.panned);

    // The first three are the fills and stroke of kHall (#00c000 is 0, 192, 0). Magenta is not in
    // the SVG, so finding it shows that the stand was drawn over the plan.
    const QRgb green = qRgb(0, 192, 0), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), magenta = qRgb(255, 0, 255);
    for (const auto& [what, image] : {std::pair{"shown", run.shown}, std::pair{"printed", run.printed},
                                      std::pair{"exported", run.exported}}) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(image.isNull());
        for (QRgb colour : {green, red, blue, magenta}) EXPECT_TRUE(testsupport::HoldsColour(image, colour)) << colour;
    }
    // Where the drawing has them: the column at (25000, 5000), the floor round (7000, 14000),
    // the stand's left side at x 15000, the wall at x 500.
    const QImage& png = run.exported;
    // SVG counts y downwards and the drawing upwards, so the circle's cy 15000 becomes 20000 -
    // 15000 = 5000.
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {25000, 5000}), red));
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {7000, 14000}), green));
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {15000, 10000}), magenta));
    // The wall's line is 200 wide round x 500, so it covers x 400 to 600.
    EXPECT_TRUE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {500, 10000}), blue));
    // This is where the column would be if y had not been turned over.
    EXPECT_FALSE(testsupport::ColourNear(png, testsupport::PixelOf(png, run.extents, {25000, 15000}), red))
        << "the column low on the right, not high";
    EXPECT_TRUE(run.status.startsWith(QStringLiteral("План записано у файл "))) << run.status.toStdString();
}

TEST_F(SvgPlanWindowTest, WhatAPictureCannotHaveIsDisabledAndSaysWhyAndItsColoursFollowTheColourMode)
{
    testsupport::MessageRecorder messages;
    cad::TCadDrawForm window;
    cad::TResultItem result;
    // One profile is handed in, so an empty list cannot be the reason the profile actions are
    // disabled.
    std::vector<cad::TLayerConfigProfile> profiles{{QStringLiteral("Без написів"), 5, {}}};
    window.PreparePlanWindow(1, 0, 0, nullptr, -1, hall, nullptr, nullptr, nullptr, &profiles, -2, nullptr, nullptr,
                             &result);
    window.show();
    const QString why = QStringLiteral("Цей план — лише рисунок SVG: шарів креслення в ньому немає, тож шари, їхні "
                                       "профілі та прив’язка до його ліній недоступні");
    for (QAction* a : {window.ConfigProfileAction, window.EditConfigProfileAction, window.DefaultConfigProfileAction}) {
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_EQ(a->toolTip(), why) << a->objectName().toStdString();
    }
    EXPECT_EQ(window.ConfigProfileAction->text(), QStringLiteral("Профіль"));
    auto* list = window.findChild<QWidget*>(QStringLiteral("ConfigListBtn"));
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->toolTip(), why);
    EXPECT_TRUE(window.PrintStandAction->isEnabled());
    EXPECT_TRUE(window.ExportStandAction->isEnabled());
    // Its pages: model space alone, no empty sheet of a new drawing.
    QStringList pages{QStringLiteral("was")};
    // The list starts with "was", so the exact comparison below also shows that old contents are
    // replaced, not added to.
    ASSERT_TRUE(cad::ListDrawingLayouts(QByteArray(kHall), hall, pages));
    EXPECT_EQ(pages, QStringList{QStringLiteral("Model")});
    EXPECT_EQ(cad::DrawingPageNames(*window.CurrentImage()), QStringList{QStringLiteral("Model")});

    // DXF would keep the stands and lose the hall: refused, nothing written.
    cad::TExportItem dxf;
    dxf.FormatId = 11;
    dxf.SizeId = 3;
    dxf.ColorMode = 1;
    dxf.ZoneId = -2;
    dxf.PageName = QStringLiteral("Model");
    dxf.FileName = dir.filePath(QStringLiteral("hall.dxf"));
    EXPECT_FALSE(window.RunExport(dxf));
    // Stops the test if there is no message, since first() needs one. A count of one also shows
    // that opening the window reported nothing.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(), QStringLiteral("Цей план — лише рисунок SVG: у DXF записуються тільки креслення. "
                                                       "Виберіть інший формат (PDF, SVG, PNG…)."));
    EXPECT_FALSE(QFile::exists(dxf.FileName));
    // Hidden files are listed too, so a leftover partial file would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hall.svg")});

    // Black and white and greys: the picture's colours are gone, its dark parts black.
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        // The size, zone and page are kept from the refused export; just the format, colour mode
        // and file name change.
        cad::TExportItem png = dxf;
        png.FormatId = 4;
        png.ColorMode = mode;
        png.FileName = dir.filePath(QStringLiteral("mode%1.png").arg(mode));
        ASSERT_TRUE(window.RunExport(png));
        const QImage image(png.FileName);
        bool coloured = false, grey = false;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3) {
                const QRgb c = image.pixel(x, y);
                // A pixel counts as coloured when its channels differ by more than 8, which allows
                // for small rounding; pure red differs by 255. Grey means a level from 41 to 214,
                // away from both black and white.
                coloured = coloured || std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 8;
                grey = grey || (qGray(c) > 40 && qGray(c) < 215);
            }
        EXPECT_FALSE(coloured);
        if (mode == 2) EXPECT_FALSE(grey) << "black and white only";
        const QRectF whole(0, 0, 30000, 20000);
        // The red column must turn black in mode 2. In mode 3 it takes its grey level: qGray(255,
        // 0, 0) is 255 * 11 / 32 = 87.
        EXPECT_TRUE(testsupport::ColourNear(image, testsupport::PixelOf(image, whole, {25000, 5000}),
                                            mode == 2 ? qRgb(0, 0, 0) : qRgb(qGray(255, 0, 0), qGray(255, 0, 0), qGray(255, 0, 0))));
    }
    window.close();
}

TEST_F(SvgPlanWindowTest, ADamagedPlanIsRefusedByItsName)
{
    const QString bad = dir.filePath(QStringLiteral("зал 2.svg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 200 bytes end inside the first rect, after a complete svg tag with size and view box. The
    // start looks right, but the XML is never closed.
    f.write(QByteArray(kHall).left(200));
    // Closed by hand because f is still in scope when the window reads the file.
    f.close();
    cad::TCadDrawForm window;
    cad::TResultItem result;
    try {
        window.PreparePlanWindow(1, 0, 0, bad, &result);
        ADD_FAILURE() << "a damaged plan was shown";
    } catch (const VedError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Креслення зал 2.svg не прочитано: файл не є рисунком SVG"));
    }
    // The refusal must leave the window without a plan, not with a half loaded one.
    EXPECT_EQ(window.CurrentImage(), nullptr);
    EXPECT_FALSE(window.PrintStandAction->isEnabled());
}

} // namespace
