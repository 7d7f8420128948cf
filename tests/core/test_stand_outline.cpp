// Stand outlines: point texts, the point-in-outline test, the scaled preview and the stand
// numbers found inside an outline on a real database.
#include "core/data/StandOutline.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "support/LocaleScope.h"
#include "support/TestDb.h"

#include <QLocale>
#include <gtest/gtest.h>

using core::TPointArr;

namespace {

QString pointsText(const TPointArr& points)
{
    QStringList parts;
    for (const QPoint& p : points) parts << QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
    return parts.join(u' ');
}

TEST(StandOutline, PointTextsParseToRoundedPoints)
{
    const testsupport::LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    const struct {
        const char* text;
        const char* points;
    } cases[] = {
        {"10;20;30;40;", "(10,20) (30,40)"},
        {"10;20;30", "(10,20)"},          // a final value without its ";" is ignored
        {"10;20;30;", "(10,20)"},         // so is an x without its y
        {"", ""},
        {"2,5;3,5;0,5;1,5;", "(2,4) (0,2)"},  // halves to the even neighbour
        {"2.6; -1,4 ;", "(3,-1)"},         // a point as separator too, blanks around
    };
    for (const auto& c : cases) {
        TPointArr points;
        core::ParsePoints(QString::fromUtf8(c.text), points);
        EXPECT_EQ(pointsText(points), QString::fromUtf8(c.points)) << c.text;
    }
    TPointArr points{QPoint(1, 1)};
    EXPECT_THROW(core::ParsePoints(QStringLiteral("10;x;"), points), VedError);
}

TEST(StandOutline, PointInPolygonCountsCrossingsOnBothSides)
{
    const TPointArr square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const TPointArr closed{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // An L of six corners: the notch (5..10, 5..10) is outside.
    const TPointArr ell{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    const struct {
        const TPointArr* outline;
        QPoint p;
        bool inside;
    } cases[] = {
        {&square, {5, 5}, true},   {&square, {15, 5}, false}, {&square, {-1, 5}, false},
        {&square, {5, 11}, false}, {&closed, {5, 5}, true},   {&closed, {15, 5}, false},
        {&ell, {2, 8}, true},      {&ell, {8, 2}, true},      {&ell, {8, 8}, false},
        {&square, {0, 5}, false},  // exactly on a crossing: counted on neither side
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::PointInPolygon(*c.outline, c.p), c.inside) << c.p.x() << "," << c.p.y();
    EXPECT_FALSE(core::PointInPolygon({}, {0, 0}));
}

TEST(StandOutline, PreviewFitsHalfTheBoxWithItsYAxisUp)
{
    TPointArr points;
    core::StrToPoints(QStringLiteral("0;0;100;0;100;50;"), 200, points, 120);
    // E = 100, S = 200: x' = x*200 div 200 + 5, y' = 120 - (y + 5).
    EXPECT_EQ(pointsText(points), QStringLiteral("(5,115) (105,115) (105,65)"));
    core::StrToPoints(QStringLiteral("0;0;10;40;"), 50, points, 80);
    // E = 40, S = 80: x*80 div 80.
    EXPECT_EQ(pointsText(points), QStringLiteral("(5,75) (15,35)"));
}

TEST(StandOutline, PreviewOfAnOutlineWithoutExtentIsEmpty)
{
    for (const char* text : {"0;0;0;0;0;0;", "", "-5;-5;-1;-2;"}) {
        TPointArr points{QPoint(1, 1)};
        core::StrToPoints(QString::fromLatin1(text), 200, points, 100);
        EXPECT_TRUE(points.isEmpty()) << text;
    }
}

TEST(StandOutline, NumberTextsKeepWhatWasThere)
{
    const testsupport::LocaleScope uk(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
    QString text = QStringLiteral("1;");
    core::DoublesToStr({2.5, -3, 1234567.25}, text);
    EXPECT_EQ(text, QStringLiteral("1;2,5;-3;1234567,25;"));
    core::TDoubleArr values{7};
    core::StrToDoubles(text, values);
    EXPECT_EQ(values, (core::TDoubleArr{7, 1, 2.5, -3, 1234567.25}));
    core::StrToDoubles(QStringLiteral("4;5"), values);  // "5" has no ";"
    EXPECT_EQ(values.size(), 6);
    EXPECT_EQ(values.last(), 4);
}

TEST(StandOutline, MaxCoordinateOfEachAxis)
{
    EXPECT_EQ(core::MaxCoordinate(QStringLiteral("10;20;30;5;-4;40;"), 0), 30);
    EXPECT_EQ(core::MaxCoordinate(QStringLiteral("10;20;30;5;-4;40;"), 1), 40);
    EXPECT_EQ(core::MaxCoordinate(QStringLiteral("-10;-20;"), 0), -10);
    EXPECT_EQ(core::MaxCoordinate(QString(), 0), -2147483647.0);
    EXPECT_EQ(core::MaxCoordinate(QStringLiteral("10;"), 1), -2147483647.0);
}

class StandNumbersTest : public testsupport::SessionTest {
protected:
    void label(int key, int layout, double x, double y, const char* prefix, const char* text, const char* suffix = "")
    {
        td1->InsertRecord(QStringLiteral("STAND_NUM"),
                          {QStringLiteral("SN_KEY_ID"), QStringLiteral("SN_LAYOUT_ID"), QStringLiteral("SN_X"),
                           QStringLiteral("SN_Y"), QStringLiteral("SN_PREFIX"), QStringLiteral("SN_TEXT"),
                           QStringLiteral("SN_SUFFIX")},
                          {key, layout, x, y, QString::fromUtf8(prefix), QString::fromUtf8(text), QString::fromUtf8(suffix)},
                          true);
    }
    QString find(const QString& outline, double offsetX, double offsetY, bool list, const QString& format = {},
                 const QString& separator = {}, int layout = 1)
    {
        core::SettingsList settings;
        settings.append(QStringLiteral("Стенд: список номерів"), list ? QStringLiteral("-1") : QStringLiteral("0"));
        QString result = QStringLiteral("stale");
        td1->FindStandNumbers(layout, outline, result, settings, separator, format, offsetY, offsetX);
        return result;
    }
};

TEST_F(StandNumbersTest, NumbersInsideTheOutlineOnePerPrefix)
{
    // A stand of 20 x 10 placed at (100, 200) on layout 1.
    label(1, 1, 105, 205, "A", "12");
    label(2, 1, 110, 206, "B", "7", "a");
    label(3, 1, 115, 204, "A", "13");   // a second "A" inside: not taken
    label(4, 1, 130, 205, "C", "99");   // right of the stand
    label(5, 2, 105, 205, "D", "1");    // another layout
    label(6, 1, 119, 209, "E", "3");    // inside, near the far corner
    const QString outline = QStringLiteral("0;0;20;0;20;10;0;10;");

    EXPECT_EQ(find(outline, 100, 200, true), QStringLiteral("A-12-, B-7-a, E-3-"));
    // Without the list setting: the first in prefix, text and suffix order.
    EXPECT_EQ(find(outline, 100, 200, false), QStringLiteral("A-12-"));
    EXPECT_EQ(find(outline, 100, 200, true, QStringLiteral("№_СтендНомерТекст_"), QStringLiteral("; ")),
              QStringLiteral("№12; №7; №3"));
    // The same stand elsewhere holds nothing.
    EXPECT_EQ(find(outline, 500, 500, true), QString());
    EXPECT_EQ(find(QString(), 100, 200, true), QString());
}

TEST_F(StandNumbersTest, OnlyTheOutlineCountsNotItsBox)
{
    // A triangle: its box holds label 2, the triangle itself does not.
    label(1, 1, 2, 1, "A", "in");
    label(2, 1, 9, 9, "B", "corner");
    EXPECT_EQ(find(QStringLiteral("0;0;10;0;0;10;"), 0, 0, true), QStringLiteral("A-in-"));
}

} // namespace
