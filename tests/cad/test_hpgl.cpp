// Plotter files read into the drawing model, and damaged ones answered with a message.
#include "cad/editor/CadUtils.h"
#include "cad/editor/HpglReader.h"
#include "platform/Error.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Turns HPGL bytes into a drawing and checks the entities, their layers and their millimetre
// sizes, then has ezdxf read the saved file. The same sample seeds a loop of damaged inputs, where
// a drawing or a VedError with text is the accepted outcome. At 40 plotter units to the
// millimetre, CI400 is a radius of 10 and PU2000 an x of 50; the character \x03 ends the label.
const char kPlan[] = "IN;SP1;PU0,0;PD4000,0,4000,2000,0,2000,0,0;PU2000,1000;CI400;"
                     "SP2;LT2;PU100,100;PD;PR1000,0,0,500;PU;PA;SI0.5,0.8;DI1,0;PU200,1200;LBStand 15\x03SP0;";

TEST(HpglTest, PensBecomeLayersAndStrokesLinesInMillimetres)
{
    auto d = cad::LoadDrawing(QStringLiteral("plan.HPGL2"), QByteArray(kPlan));
    QStringList layers;
    for (int i : d->TableEntries("LAYER")) layers << d->Text(d->records[size_t(i)], 2);
    EXPECT_TRUE(layers.contains(QStringLiteral("PEN1")));
    EXPECT_TRUE(layers.contains(QStringLiteral("PEN2")));
    int lines = 0, circles = 0, texts = 0;
    for (int i : d->EntitiesOf(d->ModelSpace())) {
        const cad::DxfRecord& r = d->records[size_t(i)];
        if (r.isType("LINE")) ++lines;
        if (r.isType("CIRCLE")) {
            ++circles;
            EXPECT_EQ(r.number(40), 10.0);
            EXPECT_EQ(r.number(10), 50.0);
        }
        if (r.isType("TEXT")) {
            ++texts;
            EXPECT_EQ(d->Text(r, 1), QStringLiteral("Stand 15"));
            // SI takes centimetres, so the height 0.8 becomes 8 mm.
            EXPECT_EQ(r.number(40), 8.0);
            EXPECT_EQ(r.raw(8), QByteArray("PEN2"));
        }
    }
    // Four strokes close the 4000 by 2000 rectangle, and PR1000,0,0,500 adds two relative ones: 4
    // + 2 = 6.
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(texts, 1);
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.dxf"));
    d->Save(path);
    testsupport::KeepTestOutput(path, QStringLiteral("cad/plan_from_hpgl.dxf"));
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(path);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    EXPECT_THROW(cad::ReadHpgl(QByteArray("12345 ,,;;")), VedError);
}

TEST(HpglTest, DamagedPlotterFilesAreAnsweredWithAMessageOrADrawing)
{
    const QByteArray source(kPlan);
    // The fixed seed gives the same 10000 inputs in each run, so a failing round can be repeated.
    QRandomGenerator random(131);
    for (int round = 0; round < 10000; ++round) {
        QByteArray bytes = source;
        switch (round % 4) {
        case 0:
            bytes = source.left(random.bounded(int(source.size())));
            break;
        case 1:
            // The bound is drawn again before each pass, but it is at least 1, so one byte or more
            // is overwritten.
            for (int k = 0; k < 1 + random.bounded(10); ++k) bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            break;
        case 2:
            bytes.insert(random.bounded(int(bytes.size())), random.bounded(2) ? QByteArray("PD99999999,-99999999,1e308") : QByteArray("CI-0;LB"));
            break;
        case 3: {
            QByteArray noise(random.bounded(400), '\0');
            for (char& c : noise) c = char(random.bounded(256));
            bytes = noise;
            break;
        }
        }
        try {
            auto d = cad::ReadHpgl(bytes);
            ASSERT_TRUE(d);
        } catch (const VedError& e) {
            // Another exception type is not caught here and would fail the test.
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

} // namespace
