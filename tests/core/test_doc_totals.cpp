/*
 * Checks how net, gross, VAT and advertising tax are worked out and rounded, from one amount up to
 * a whole document. The settings list gives a TaxRounding for lines and another for documents; the
 * pure functions are tested with such roundings directly, and then TD1 is run over in-memory
 * datasets. There each goods line is calculated and posted first, and the document record then
 * takes its totals and stays in edit state. The pure functions take rates as fractions, such as
 * 0.2, while the dataset calls and the line fields take percent, such as 20. The last tests hold
 * the main rule of the kopeck settings: net, VAT and tax make the gross exactly.
 */
#include "core/data/DocTotals.h"
#include "core/session/TD1.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace core;

namespace {

// These texts are the keys of the settings list, so they must match the stored names letter by
// letter. The goods keys govern the lines and the document keys the totals; GoodsLineRounding and
// DocumentRounding each read their own group.
const QString kTotalsGoodsFirst = QStringLiteral("Настройки: товар - першим округлювати");
const QString kTotalsGoodsNet = QStringLiteral("Настройки: товар - точність \"Всього -\"");
const QString kTotalsGoodsGross = QStringLiteral("Настройки: товар - точність \"Всього +\"");
const QString kTotalsGoodsVat = QStringLiteral("Настройки: товар - точність \"ПДВ\"");
const QString kTotalsDocFirst = QStringLiteral("Настройки: док - першим округлювати");
const QString kTotalsDocNet = QStringLiteral("Настройки: док - точність \"Всього -\"");
const QString kTotalsDocGross = QStringLiteral("Настройки: док - точність \"Всього +\"");
const QString kTotalsDocVat = QStringLiteral("Настройки: док - точність \"ПДВ\"");
const QString kTotalsDocTax = QStringLiteral("Настройки: док - точність \"ПзР\"");

// The settings list a period without stored settings gets.
SettingsList totalsDefaultList()
{
    // The user and the host come from callbacks with fixed answers, so the list does not depend on
    // the machine that runs the tests.
    SettingsList list;
    LoadFirmUserSettings(list, [] { return QStringLiteral("user"); }, [] { return QStringLiteral("host"); });
    return list;
}

// The digits come in the order net, gross, VAT, tax, whereas the expected amounts below start with
// the gross. In totalsRounding(true, 4, 2, 2, 2) the 4 is the net's.
TaxRounding totalsRounding(bool grossFirst, int net, int gross, int vat, int tax)
{
    TaxRounding r;
    r.grossFirst = grossFirst;
    r.netDigits = net;
    r.grossDigits = gross;
    r.vatDigits = vat;
    r.taxDigits = tax;
    return r;
}

// Amounts come as gross, net, VAT, tax. The comparison allows only a few units in the last binary
// place, so 0.0333 does not pass for an unrounded 0.033333.
void totalsExpectAmounts(const TaxAmounts& got, double gross, double net, double vat, double tax)
{
    // The results are the doubles nearest to the decimal amounts.
    EXPECT_DOUBLE_EQ(got.gross, gross);
    EXPECT_DOUBLE_EQ(got.net, net);
    EXPECT_DOUBLE_EQ(got.vat, vat);
    EXPECT_DOUBLE_EQ(got.tax, tax);
}

// The size is given only for the string field; the numeric fields keep 0.
data::FieldDef totalsField(const QString& name, data::FieldKind kind, int size = 0)
{
    data::FieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    return def;
}

// Appends a line with its inputs only; price, sums and taxes stay null until a calculation writes
// them. The line's own rates, in percent, count only when localTaxes is -1. The posted line stays
// current, so a test can edit it straight away.
void totalsAddLine(data::MemDataSet& ds, double price0, double discount, double number, int localTaxes = 0,
                   double vatVal = 0, double nrVal = 0, const QString& kind = QString())
{
    ds.append();
    ds.setValue(QStringLiteral("TT_PRICE0"), price0);
    ds.setValue(QStringLiteral("TT_DISCOUNT"), discount);
    ds.setValue(QStringLiteral("TT_NUMBER"), number);
    ds.setValue(QStringLiteral("TT_LOCAL_TAXES"), localTaxes);
    ds.setValue(QStringLiteral("TT_VAT_VAL"), vatVal);
    ds.setValue(QStringLiteral("TT_NR_VAL"), nrVal);
    ds.setValue(QStringLiteral("TT_KIND"), kind);
    ds.post();
}

// An empty goods table with the input, correction and result fields that a line calculation uses.
std::unique_ptr<data::MemDataSet> totalsGoodsDataSet()
{
    auto ds = std::make_unique<data::MemDataSet>();
    using data::FieldKind;
    QList<data::FieldDef> defs;
    for (const char* name : {"TT_PRICE0", "TT_DISCOUNT", "TT_PRICE", "TT_NUMBER", "TT_KOREG_PRICE", "TT_KOREG_NUMBER",
                             "TT_VAT_VAL", "TT_NR_VAL", "TT_TOTAL_NET", "TT_VAT", "TT_NR", "TT_TOTAL"})
        defs.append(totalsField(QLatin1String(name), FieldKind::Float));
    defs.append(totalsField(QStringLiteral("TT_LOCAL_TAXES"), FieldKind::Integer));
    defs.append(totalsField(QStringLiteral("TT_KIND"), FieldKind::String, 20));
    ds->setFieldDefs(defs);
    ds->createDataSet();
    return ds;
}

// A document table with one posted record whose fields are all null. Extra fields are added as
// floats, for the tests of sums that only some documents keep.
std::unique_ptr<data::MemDataSet> totalsDocDataSet(const QStringList& extraFields = {})
{
    auto ds = std::make_unique<data::MemDataSet>();
    QList<data::FieldDef> defs;
    for (const char* name : {"N_TOTAL", "N_TOTAL_NET", "N_VAT", "N_NR"})
        defs.append(totalsField(QLatin1String(name), data::FieldKind::Float));
    for (const QString& name : extraFields)
        defs.append(totalsField(name, data::FieldKind::Float));
    ds->setFieldDefs(defs);
    ds->createDataSet();
    ds->append();
    ds->post();
    return ds;
}

// Runs the calculation with the usual field names and returns the document's rounded gross. The
// rates are percent here, 20 and not 0.2.
double totalsCalc(data::MemDataSet& doc, data::MemDataSet& goods, const SettingsList& list, double vat, double nr,
                  bool correction = false, bool sumOnly = false)
{
    return TD1::CalcGoodsTotals(QStringLiteral("N_TOTAL"), QStringLiteral("N_TOTAL_NET"), vat, nr,
                                QStringLiteral("N_VAT"), QStringLiteral("N_NR"), correction, sumOnly, doc, goods,
                                list);
}

} // namespace

// --- settings ---------------------------------------------------------------------------

// A new database keeps money in kopecks: every amount of a line and of a document to two
// digits, so that what is stored is what is printed and adds up.
TEST(DocTotalsSettings, DefaultListKeepsMoneyInKopecks)
{
    // The list without any stored value must give the same roundings as the loaded defaults, so a
    // missing key falls back to two digits and the gross first.
    for (const SettingsList& list : {totalsDefaultList(), SettingsList()}) {
        for (const TaxRounding& r : {GoodsLineRounding(list), DocumentRounding(list)}) {
            EXPECT_TRUE(r.grossFirst);
            EXPECT_EQ(r.netDigits, 2);
            EXPECT_EQ(r.grossDigits, 2);
            EXPECT_EQ(r.vatDigits, 2);
            EXPECT_EQ(r.taxDigits, 2);
            EXPECT_TRUE(AddsUp(r));
        }
    }
    // More digits chosen by the firm are kept.
    SettingsList chosen = totalsDefaultList();
    chosen.setValue(kTotalsGoodsNet, QStringLiteral("4"));
    chosen.setValue(kTotalsDocNet, QStringLiteral("4"));
    EXPECT_EQ(GoodsLineRounding(chosen).netDigits, 4);
    EXPECT_EQ(DocumentRounding(chosen).netDigits, 4);
    // Four digits for the net and two for the rest cannot add up: a gross of 100 at 20 % splits
    // into 83.3333 and 16.67, which make 100.0033.
    EXPECT_FALSE(AddsUp(DocumentRounding(chosen)));
}

// The setting works as a flag where 0 alone selects the net first; 2 and -1 count as set, just
// like 1.
TEST(DocTotalsSettings, OnlyZeroRoundsTheNetFirst)
{
    const struct {
        const char* value;
        bool grossFirst;
    } cases[] = {{"0", false}, {"1", true}, {"2", true}, {"-1", true}};
    for (const auto& c : cases) {
        SettingsList list;
        list.setValue(kTotalsDocFirst, QLatin1String(c.value));
        list.setValue(kTotalsGoodsFirst, QLatin1String(c.value));
        EXPECT_EQ(DocumentRounding(list).grossFirst, c.grossFirst) << c.value;
        EXPECT_EQ(GoodsLineRounding(list).grossFirst, c.grossFirst) << c.value;
    }
}

// A stored value that is not a whole number is an error and is not replaced by the default. The
// list holds a bad document key only, so the line rounding, whose keys are absent, must still
// work.
TEST(DocTotalsSettings, PrecisionThatIsNoIntegerRaises)
{
    for (const char* bad : {"abc", "2.5", "", " "}) {
        SettingsList list;
        list.setValue(kTotalsDocVat, QLatin1String(bad));
        EXPECT_THROW(DocumentRounding(list), VedError) << bad;
        EXPECT_NO_THROW(GoodsLineRounding(list));
    }
}

// --- rounding order and precision --------------------------------------------------------

TEST(DocTotalsRounding, GrossFirstAtEachPrecision)
{
    // In the first case 123.456789 becomes 123.46 before anything else, and both parts are taken
    // from that: 123.46 / 1.2 gives the net 102.8833, and a fifth of the net, 20.5767, gives the
    // VAT 20.58. Negative digits round to the left of the point, so -1 means tens.
    const struct {
        TaxRounding r;
        double gross, net, vat, tax;
    } cases[] = {
        {totalsRounding(true, 4, 2, 2, 2), 123.46, 102.8833, 20.58, 0},
        {totalsRounding(true, 6, 4, 3, 2), 123.4568, 102.880667, 20.576, 0},
        // 102.5 and 20.5 are halves: the VAT goes to the even neighbour, and the net, at the
        // gross's precision, is what is left of the gross.
        {totalsRounding(true, 0, 0, 0, 0), 123, 103, 20, 0},
        {totalsRounding(true, -1, -1, -1, -1), 120, 100, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r.grossDigits);
        totalsExpectAmounts(RoundFromGross(123.456789, 0.2, 0, c.r), c.gross, c.net, c.vat, c.tax);
    }
}

TEST(DocTotalsRounding, GrossFirstAndNetFirstDiffer)
{
    // 0.0375 net at 20 %: the gross 0.045 is a half and goes to 0.04.
    totalsExpectAmounts(RoundFromGross(0.045, 0.2, 0, totalsRounding(true, 4, 2, 2, 2)), 0.04, 0.0333, 0.01, 0);
    // Here the net keeps its four digits, and the VAT 0.0075 becomes 0.01. The gross is the same
    // 0.04 as above; only the net shows which amount was rounded first.
    totalsExpectAmounts(RoundFromNet(0.0375, 0.2, 0, totalsRounding(false, 4, 2, 2, 2)), 0.04, 0.0375, 0.01, 0);
    // A net of 0.04: the rounded gross 0.05 gives a net of 0.0417 when rounded first.
    const GoodsLineValues line{0.04, 1, 0, 0};
    // The exact gross is 0.04 x 1.2 = 0.048. The second call keeps the net of 0.04 because it
    // rounds that first, and both reach 0.05 and a VAT of 0.01.
    totalsExpectAmounts(CalcGoodsLine(line, 0.2, 0, false, totalsRounding(true, 4, 2, 2, 2)), 0.05, 0.0417, 0.01, 0);
    totalsExpectAmounts(CalcGoodsLine(line, 0.2, 0, false, totalsRounding(false, 4, 2, 2, 2)), 0.05, 0.04, 0.01, 0);
}

TEST(DocTotalsRounding, BinaryHalvesRoundAsDecimalHalves)
{
    // 2.675 is stored below the half; it still goes to the even neighbour 2.68.
    totalsExpectAmounts(RoundFromNet(2.675, 0, 0, totalsRounding(false, 2, 2, 2, 2)), 2.68, 2.68, 0, 0);
    // Together with the line above this shows rounding to the even neighbour and not upwards: half
    // up would give 2.67 here.
    totalsExpectAmounts(RoundFromNet(2.665, 0, 0, totalsRounding(false, 2, 2, 2, 2)), 2.66, 2.66, 0, 0);
}

// --- goods lines --------------------------------------------------------------------------

TEST(DocTotalsLine, Cases)
{
    // Named as the default of these cases only: it keeps sums to four digits, while the settings
    // list without stored values gives two.
    const TaxRounding goodsDefault = totalsRounding(true, 4, 4, 2, 2);
    const struct {
        const char* name;
        // The values are price, quantity, price correction and quantity correction, in that order.
        GoodsLineValues line;
        double vat, tax;
        bool correction;
        TaxRounding r;
        // Both taxes are taken from the net, so a net of 100 with rates 0.2 and 0.05 gives 100 +
        // 20 + 5 = 125. At 7 % the net 29.97 gives a gross of 32.0679, which four digits keep, and
        // the VAT 2.0979 becomes 2.1.
        double gross, net, lineVat, lineTax;
    } cases[] = {
        {"plain", {10, 3, 0, 0}, 0.2, 0, false, goodsDefault, 36, 30, 6, 0},
        {"advertising tax", {100, 1, 0, 0}, 0.2, 0.05, false, goodsDefault, 125, 100, 20, 5},
        {"advertising tax net first", {100, 1, 0, 0}, 0.2, 0.05, false, totalsRounding(false, 4, 4, 2, 2), 125, 100,
         20, 5},
        {"no VAT", {7.5, 2, 0, 0}, 0, 0, false, goodsDefault, 15, 15, 0, 0},
        {"VAT 7 %", {9.99, 3, 0, 0}, 0.07, 0, false, goodsDefault, 32.0679, 29.97, 2.1, 0},
        {"zero quantity", {10, 0, 0, 0}, 0.2, 0.05, false, goodsDefault, 0, 0, 0, 0},
        {"negative price", {-10, 3, 0, 0}, 0.2, 0, false, goodsDefault, -36, -30, -6, 0},
        {"returned quantity", {10, -3, 0, 0}, 0.2, 0, false, goodsDefault, -36, -30, -6, 0},
        // A negative half goes to the even neighbour as well.
        {"negative half", {-0.125, 1, 0, 0}, 0, 0, false, totalsRounding(false, 2, 2, 2, 2), -0.12, -0.12, 0, 0},
        // number x koregPrice + koregNumber x price = 10 x -1 + -2 x 5.
        {"correction", {5, 10, -1, -2}, 0.2, 0, true, goodsDefault, -24, -20, -4, 0},
        {"correction ignored", {5, 10, -1, -2}, 0.2, 0, false, goodsDefault, 60, 50, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        totalsExpectAmounts(CalcGoodsLine(c.line, c.vat, c.tax, c.correction, c.r), c.gross, c.net, c.lineVat, c.lineTax);
    }
    // The discount is in percent, unlike the tax rates of the pure functions; 100 brings the price
    // to zero.
    EXPECT_DOUBLE_EQ(DiscountedPrice(100, 15), 85);
    EXPECT_DOUBLE_EQ(DiscountedPrice(100, 0), 100);
    EXPECT_DOUBLE_EQ(DiscountedPrice(3, 100), 0);
}

// --- splitting a gross amount --------------------------------------------------------------

TEST(DocTotalsSplit, Cases)
{
    // The net has four digits and the rest two, so the parts need not add up to the gross in these
    // cases.
    const TaxRounding docDefault = totalsRounding(true, 4, 2, 2, 2);
    const struct {
        const char* name;
        double gross, vat, tax;
        TaxRounding r;
        // The pair with 10.005 shows the order. Gross first makes it 10.00 and then takes the net
        // 8.3333; net first takes 10.005 / 1.2 = 8.3375 and rounds the gross only afterwards. The
        // VAT is 1.67 both ways.
        double outGross, net, outVat, outTax;
    } cases[] = {
        {"20 %", 120, 0.2, 0, docDefault, 120, 100, 20, 0},
        {"20 % net first", 120, 0.2, 0, totalsRounding(false, 4, 2, 2, 2), 120, 100, 20, 0},
        {"advertising tax", 125, 0.2, 0.05, docDefault, 125, 100, 20, 5},
        {"uneven", 100, 0.2, 0, docDefault, 100, 83.3333, 16.67, 0},
        {"gross rounded first", 10.005, 0.2, 0, docDefault, 10, 8.3333, 1.67, 0},
        {"net rounded first", 10.005, 0.2, 0, totalsRounding(false, 4, 2, 2, 2), 10, 8.3375, 1.67, 0},
        {"negative", -120, 0.2, 0, docDefault, -120, -100, -20, 0},
        {"zero", 0, 0.2, 0.05, docDefault, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        totalsExpectAmounts(SplitGross(c.gross, c.vat, c.tax, c.r), c.outGross, c.net, c.outVat, c.outTax);
    }
}

// --- document totals over datasets -----------------------------------------------------------

TEST(DocTotalsDataSets, NoLinesGiveZeroTotals)
{
    auto goods = totalsGoodsDataSet();
    auto doc = totalsDocDataSet();
    doc->edit();
    // The old total must be overwritten: a document that has lost its last line may not keep the
    // sum it had before.
    doc->setValue(QStringLiteral("N_TOTAL"), 99.0);
    doc->post();
    EXPECT_EQ(totalsCalc(*doc, *goods, totalsDefaultList(), 20, 0), 0);
    for (const char* f : {"N_TOTAL", "N_TOTAL_NET", "N_VAT", "N_NR"})
        EXPECT_EQ(doc->asFloat(QLatin1String(f)), 0) << f;
}

TEST(DocTotalsDataSets, OneLineWritesLineAndDocument)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 10, 0, 3);
    auto doc = totalsDocDataSet();
    // The net is 10 x 3 = 30 and the VAT 6, so the line and the document both come to 36.
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, totalsDefaultList(), 20, 0), 36);
    // The line has been posted by the calculation, in contrast to the document record checked
    // below.
    EXPECT_EQ(goods->state(), data::MemDataSet::State::Browse);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_PRICE")), 10);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), 30);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), 6);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), 36);
    EXPECT_EQ(goods->asFloat(QStringLiteral("TT_NR")), 0);
    // The document record is left in edit state for its editor to post.
    EXPECT_EQ(doc->state(), data::MemDataSet::State::Edit);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL")), 36);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), 30);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), 6);
}

TEST(DocTotalsDataSets, DocumentVatComesFromTheTotalUnlessLinesHaveOwnRates)
{
    // Three lines of net 0.04 at 20 %: each line's VAT is 0.01, their sum 0.03.
    const struct {
        // The lines' gross sums of 0.048 make 0.144, rounded to 0.14. Gross first takes the net
        // from that, 0.14 / 1.2 = 0.1167, and a VAT of 0.0233, or 0.02. Net first starts from the
        // summed net 0.12, whose VAT is 0.024, again 0.02. With own rates the lines' rounded VAT
        // is added up instead, 3 x 0.01.
        const char* name;
        const char* docFirst;
        bool ownRates;
        double gross, net, vat;
    } cases[] = {
        {"gross first", "1", false, 0.14, 0.1167, 0.02},
        {"net first", "0", false, 0.14, 0.12, 0.02},
        {"own rates", "1", true, 0.14, 0.12, 0.03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A firm that keeps line sums and the net total to four digits.
        SettingsList list = totalsDefaultList();
        list.setValue(kTotalsGoodsNet, QStringLiteral("4"));
        list.setValue(kTotalsGoodsGross, QStringLiteral("4"));
        list.setValue(kTotalsDocNet, QStringLiteral("4"));
        list.setValue(kTotalsDocFirst, QLatin1String(c.docFirst));
        auto goods = totalsGoodsDataSet();
        // Only the middle line is marked, and its rate equals the document's. A single mark is
        // thus enough to make the document add up the lines' VAT, and the different result cannot
        // come from a different rate.
        for (int i = 0; i < 3; ++i)
            totalsAddLine(*goods, 0.04, 0, 1, c.ownRates && i == 1 ? -1 : 0, 20, 0);
        auto doc = totalsDocDataSet();
        EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, list, 20, 0), c.gross);
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL")), c.gross);
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), c.net);
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), c.vat);
        goods->first();
        // The line's amounts are the same in all three cases; only the way the document is
        // totalled differs.
        EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), 0.01);
        EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), 0.048);
    }
}

TEST(DocTotalsDataSets, OwnRatesOfALineOverrideTheDocumentRates)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 100, 0, 1, -1, 7, 5);
    totalsAddLine(*goods, 100, 0, 1, 0, 7, 5);   // rates ignored without -1
    auto doc = totalsDocDataSet();
    // The first line is 100 + 7 + 5 = 112 by its own rates and the second 100 + 20 = 120 by the
    // document's, together 232.
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, totalsDefaultList(), 20, 0), 232);
    goods->first();
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), 7);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_NR")), 5);
    goods->next();
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), 20);
    EXPECT_EQ(goods->asFloat(QStringLiteral("TT_NR")), 0);
    // The document's VAT is the sum 7 + 20, which a single rate on its total could not give.
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), 27);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_NR")), 5);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), 200);
}

TEST(DocTotalsDataSets, SumOnlyAddsStoredSumsButRewritesThePrice)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 100, 10, 2);
    // The stored sums deliberately disagree with the price and quantity, which would give a net of
    // 180. A recalculated line would therefore show at once.
    goods->edit();
    goods->setValue(QStringLiteral("TT_TOTAL"), 50.005);
    goods->setValue(QStringLiteral("TT_TOTAL_NET"), 41.0);
    goods->setValue(QStringLiteral("TT_VAT"), 9.0);
    goods->setValue(QStringLiteral("TT_NR"), 0.004);
    goods->post();
    auto doc = totalsDocDataSet();
    // Each stored sum is rounded by itself; 50.005 is a half and goes to the even 50.00.
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, totalsDefaultList(), 20, 0, false, true), 50);
    // The price is the one line field still worked out in this mode: 100 less 10 % is 90. The sums
    // beside it keep their stored values, 50.005 included.
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_PRICE")), 90);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), 50.005);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), 41);
    EXPECT_EQ(goods->state(), data::MemDataSet::State::Browse);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), 41);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), 9);
    // The stored tax of 0.004 vanishes at two digits, so the document gets a plain zero.
    EXPECT_EQ(doc->asFloat(QStringLiteral("N_NR")), 0);
}

TEST(DocTotalsDataSets, CorrectionModeUsesTheCorrections)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 5, 0, 10);
    // The helper does not set the corrections, so they are added to the line it has just posted.
    goods->edit();
    goods->setValue(QStringLiteral("TT_KOREG_PRICE"), -1.0);
    goods->setValue(QStringLiteral("TT_KOREG_NUMBER"), -2.0);
    goods->post();
    auto doc = totalsDocDataSet();
    // With the last argument set, the line's net is the change the corrections make, 10 x -1 + -2
    // x 5 = -20, and not the full 50. The VAT of -4 brings the gross to -24.
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, totalsDefaultList(), 20, 0, true), -24);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), -4);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), -20);
}

TEST(DocTotalsDataSets, PackagingAndTransportSums)
{
    const SettingsList list = totalsDefaultList();
    auto goods = totalsGoodsDataSet();
    // The two tara lines come to 10 + 2.5 x 2 = 15 and the transport line to 7. The last line has
    // no kind and counts only in the totals.
    totalsAddLine(*goods, 10, 0, 1, 0, 0, 0, QStringLiteral("tara"));
    totalsAddLine(*goods, 2.5, 0, 2, 0, 0, 0, QStringLiteral("tara"));
    totalsAddLine(*goods, 7, 0, 1, 0, 0, 0, QStringLiteral("transport"));
    totalsAddLine(*goods, 100, 0, 1);

    auto doc = totalsDocDataSet({QStringLiteral("N_TARA_TOTAL"), QStringLiteral("NIN_TRANSPORT_TOTAL")});
    // The net of all four lines is 122, and with 20 % VAT 146.4. The two sums below are net
    // amounts: tara is 15 and not 18.
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, list, 20, 0), 146.4);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TARA_TOTAL")), 15);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("NIN_TRANSPORT_TOTAL")), 7);

    // A document without the two extra fields is calculated as usual, so these fields are
    // optional, unlike a field whose name is passed in.
    auto plainDoc = totalsDocDataSet();
    EXPECT_NO_THROW(totalsCalc(*plainDoc, *goods, list, 20, 0));
    EXPECT_DOUBLE_EQ(plainDoc->asFloat(QStringLiteral("N_TOTAL_NET")), 122);
}

TEST(DocTotalsDataSets, EmptyFieldNamesAreSkipped)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 100, 0, 1);
    auto doc = std::make_unique<data::MemDataSet>();
    // The table has the gross field alone, so trying to write a net, VAT or tax field here would
    // raise.
    doc->setFieldDefs({totalsField(QStringLiteral("S_SUM"), data::FieldKind::Float)});
    doc->createDataSet();
    EXPECT_DOUBLE_EQ(TD1::CalcGoodsTotals(QStringLiteral("S_SUM"), QString(), 20, 0, QString(), QString(), false,
                                          false, *doc, *goods, totalsDefaultList()),
                     120);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("S_SUM")), 120);
}

TEST(DocTotalsDataSets, PositionIsKeptAndRestoredOnFailure)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 1, 0, 1);
    totalsAddLine(*goods, 2, 0, 1);
    totalsAddLine(*goods, 3, 0, 1);
    // The cursor is put on a line other than the one the helper left current, so the check after
    // the calculation tells restoring from merely staying at the end.
    goods->setRecNo(1);
    auto doc = totalsDocDataSet();
    totalsCalc(*doc, *goods, totalsDefaultList(), 0, 0);
    EXPECT_EQ(goods->recNo(), 1);

    // A document without the named VAT field: the lines are done, the write fails.
    auto noVat = std::make_unique<data::MemDataSet>();
    noVat->setFieldDefs({totalsField(QStringLiteral("N_TOTAL"), data::FieldKind::Float)});
    noVat->createDataSet();
    // Another position than before, so that the check after the failure cannot pass on the earlier
    // value.
    goods->setRecNo(2);
    EXPECT_THROW(TD1::CalcGoodsTotals(QStringLiteral("N_TOTAL"), QString(), 0, 0, QStringLiteral("N_VAT"), QString(),
                                      false, false, *noVat, *goods, totalsDefaultList()),
                 VedError);
    EXPECT_EQ(goods->recNo(), 2);

    // A goods dataset missing a field a line needs: the failing line is not half-written.
    auto partial = std::make_unique<data::MemDataSet>();
    // The price can be worked out from these fields, but those for the line's sums do not exist.
    // The failure therefore comes while a line is being calculated.
    partial->setFieldDefs({totalsField(QStringLiteral("TT_PRICE0"), data::FieldKind::Float),
                           totalsField(QStringLiteral("TT_DISCOUNT"), data::FieldKind::Float),
                           totalsField(QStringLiteral("TT_PRICE"), data::FieldKind::Float),
                           totalsField(QStringLiteral("TT_NUMBER"), data::FieldKind::Float)});
    partial->createDataSet();
    for (double price : {4.0, 5.0}) {
        partial->append();
        partial->setValue(QStringLiteral("TT_PRICE0"), price);
        partial->post();
    }
    partial->setRecNo(1);
    EXPECT_THROW(totalsCalc(*doc, *partial, totalsDefaultList(), 0, 0), VedError);
    EXPECT_EQ(partial->recNo(), 1);
    // The edit begun on the failing line has been cancelled; left open, it could be posted later
    // by whoever moves the cursor.
    EXPECT_EQ(partial->state(), data::MemDataSet::State::Browse);
    partial->first();
    // The price could already have been worked out when the failure came, yet it is still null, so
    // a line gets all of its results or none.
    EXPECT_TRUE(partial->isNull(QStringLiteral("TT_PRICE")));
}

TEST(DocTotalsDataSets, BadPrecisionRaisesBeforeAnythingIsWritten)
{
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 10, 0, 3);
    auto doc = totalsDocDataSet();
    SettingsList list = totalsDefaultList();
    // The bad value is among the line settings, and even so neither the line nor the document is
    // touched: the precisions are read before the first write.
    list.setValue(kTotalsGoodsVat, QStringLiteral("два"));
    EXPECT_THROW(totalsCalc(*doc, *goods, list, 20, 0), VedError);
    EXPECT_TRUE(goods->isNull(QStringLiteral("TT_TOTAL")));
    EXPECT_TRUE(doc->isNull(QStringLiteral("N_TOTAL")));
}

// Lines and document have separate precisions. The document's VAT keeps the default two digits
// while its gross, net and tax go to whole units.
TEST(DocTotalsDataSets, LinePrecisionSettingsApply)
{
    SettingsList list = totalsDefaultList();
    list.setValue(kTotalsGoodsGross, QStringLiteral("2"));
    list.setValue(kTotalsGoodsNet, QStringLiteral("2"));
    list.setValue(kTotalsDocGross, QStringLiteral("0"));
    list.setValue(kTotalsDocNet, QStringLiteral("0"));
    list.setValue(kTotalsDocTax, QStringLiteral("0"));
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 0.99, 0, 7);   // net 6.93, gross 8.316
    auto doc = totalsDocDataSet();
    EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, list, 20, 0), 8);
    // The gross 8.316 becomes 8.32 first. The VAT in it is 1.3867, so 1.39, and the net is what
    // remains, 8.32 - 1.39 = 6.93.
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), 8.32);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), 6.93);
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), 1.39);
    // The document starts from 8.32 rounded to 8. The net in it, 6.6667, becomes 7, and the VAT,
    // 1.3333, becomes 1.33.
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), 7);
    EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), 1.33);
}

TEST(DocTotalsDataSets, SplitGrossTotal)
{
    auto ds = totalsDocDataSet();
    ds->edit();
    ds->setValue(QStringLiteral("N_TOTAL"), 120.0);
    ds->post();
    // The same record is split twice with different contents; the lambda works on whatever the
    // gross field holds at the time of the call.
    const auto split = [&](const SettingsList& list) {
        return TD1::SplitGrossTotal(QStringLiteral("N_TOTAL"), QStringLiteral("N_TOTAL_NET"), 20, 0,
                                    QStringLiteral("N_VAT"), QStringLiteral("N_NR"), *ds, list);
    };
    EXPECT_DOUBLE_EQ(split(totalsDefaultList()), 120);
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("N_TOTAL_NET")), 100);
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("N_VAT")), 20);
    EXPECT_EQ(ds->asFloat(QStringLiteral("N_NR")), 0);
    // A tax of zero is written as a value and not left null, so the field does not look as if it
    // had never been calculated.
    EXPECT_FALSE(ds->isNull(QStringLiteral("N_NR")));
    // The split has put the record into edit state and leaves posting to the caller, as the
    // calculation of totals does.
    ds->post();

    // The gross field itself is never written, even when it comes back rounded; in kopecks
    // the net is the gross less the VAT.
    ds->edit();
    ds->setValue(QStringLiteral("N_TOTAL"), 10.005);
    // The gross goes to the even 10.00, its VAT is 1.6667, or 1.67, and 10.00 - 1.67 leaves 8.33.
    // The returned value is the rounded gross.
    EXPECT_DOUBLE_EQ(split(totalsDefaultList()), 10);
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("N_TOTAL")), 10.005);
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("N_TOTAL_NET")), 8.33);
    EXPECT_DOUBLE_EQ(ds->asFloat(QStringLiteral("N_VAT")), 1.67);
    ds->post();

    // Zero writes nothing.
    auto zero = totalsDocDataSet();
    // The gross field was never set, so a null counts as zero. The record is not even put into
    // edit state.
    EXPECT_EQ(TD1::SplitGrossTotal(QStringLiteral("N_TOTAL"), QStringLiteral("N_TOTAL_NET"), 20, 0,
                                   QStringLiteral("N_VAT"), QStringLiteral("N_NR"), *zero, totalsDefaultList()),
              0);
    EXPECT_EQ(zero->state(), data::MemDataSet::State::Browse);
    EXPECT_TRUE(zero->isNull(QStringLiteral("N_TOTAL_NET")));
}

// --- kopecks that add up ---------------------------------------------------------------------

namespace {

// Whole kopecks can be added and compared exactly. Rounding is needed since 0.29 * 100 is slightly
// below 29 in binary and would be cut to 28. It also hides fractions of a kopeck, so this cannot
// show that an amount has only two digits.
long long totalsKopecks(double amount) { return std::llround(amount * 100); }

} // namespace

// The invoice of a month's trade: 10 x 123,45 less 5 % and 4 x 123,45 at the document's 20 %,
// 3 x 45,67 at 7 % and 2 x 89,90 free of VAT by their own rates, a service of 250,00. In
// kopecks each line's net and VAT make its gross, and the document's totals are the sums of
// its lines, in either rounding order.
TEST(DocTotalsDataSets, AMixedInvoiceWithADiscountAddsUpToTheKopeck)
{
    // The first line shows the difference. Its exact net is 1172.775 and its gross 1407.33. Gross
    // first keeps 1407.33, takes the VAT 234.555 as 234.56 and leaves 1172.77. Net first rounds
    // the net to the even 1172.78 and adds 234.56, which gives 1407.34. The kopeck goes on into
    // the document's gross and net; the VAT is equal.
    const struct {
        const char* name;
        const char* first;
        double lines[5][3];   // gross, net, VAT of each line
        double gross, net, vat;
    } cases[] = {
        {"gross first",
         "1",
         {{1407.33, 1172.77, 234.56}, {146.60, 137.01, 9.59}, {179.80, 179.80, 0}, {300, 250, 50},
          {592.56, 493.80, 98.76}},
         2626.29, 2233.38, 392.91},
        {"net first",
         "0",
         {{1407.34, 1172.78, 234.56}, {146.60, 137.01, 9.59}, {179.80, 179.80, 0}, {300, 250, 50},
          {592.56, 493.80, 98.76}},
         2626.30, 2233.39, 392.91},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsList list = totalsDefaultList();
        // Lines and document get the same order; each has its own key, so both must be set.
        list.setValue(kTotalsGoodsFirst, QLatin1String(c.first));
        list.setValue(kTotalsDocFirst, QLatin1String(c.first));
        auto goods = totalsGoodsDataSet();
        totalsAddLine(*goods, 123.45, 5, 10);
        totalsAddLine(*goods, 45.67, 0, 3, -1, 7);
        // A rate of 0 with the mark -1 means that the line bears no VAT. Without the mark it would
        // take the document's 20 %.
        totalsAddLine(*goods, 89.90, 0, 2, -1, 0);
        totalsAddLine(*goods, 250, 0, 1);
        totalsAddLine(*goods, 123.45, 0, 4);
        auto doc = totalsDocDataSet();
        EXPECT_DOUBLE_EQ(totalsCalc(*doc, *goods, list, 20, 0), c.gross);
        goods->first();
        // The expected rows stand in the order in which the lines were added, and the cursor moves
        // along with them.
        for (const auto& line : c.lines) {
            SCOPED_TRACE(goods->recNo());
            EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), line[0]);
            EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), line[1]);
            EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_VAT")), line[2]);
            goods->next();
        }
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL")), c.gross);
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_TOTAL_NET")), c.net);
        EXPECT_DOUBLE_EQ(doc->asFloat(QStringLiteral("N_VAT")), c.vat);
    }

    // A firm that chose four digits for line sums keeps them.
    SettingsList four = totalsDefaultList();
    // The VAT stays at two digits, so only the sums of the lines and the document's net become
    // finer.
    four.setValue(kTotalsGoodsNet, QStringLiteral("4"));
    four.setValue(kTotalsGoodsGross, QStringLiteral("4"));
    four.setValue(kTotalsDocNet, QStringLiteral("4"));
    auto goods = totalsGoodsDataSet();
    totalsAddLine(*goods, 123.45, 5, 10);
    totalsAddLine(*goods, 45.67, 0, 3, -1, 7);
    auto doc = totalsDocDataSet();
    totalsCalc(*doc, *goods, four, 20, 0);
    goods->first();
    // The same two lines as above: at two digits they were 1172.77 net and 146.60 gross, and here
    // the further digits stay.
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL_NET")), 1172.775);
    goods->next();
    EXPECT_DOUBLE_EQ(goods->asFloat(QStringLiteral("TT_TOTAL")), 146.6007);
}

// Whatever the prices, quantities, discounts and rates, with the kopeck settings net + VAT +
// advertising tax is the gross on every line and on the document, and the document's net
// is the sum of its lines' nets: in both rounding orders, with and without lines of their
// own rates.
TEST(DocTotalsDataSets, InKopecksEveryLineAndEveryDocumentAddsUp)
{
    // Every combination makes one line, 10 x 5 x 6 = 300 in a document. The small prices, the
    // price of 0.125 and the fractional quantities give many amounts that lie on or near half a
    // kopeck.
    const double prices[] = {0.01, 0.03, 0.05, 0.125, 1.99, 17.33, 45.67, 89.9, 123.45, 999.99};
    const double discounts[] = {0, 3, 5, 12.5, 33};
    const double quantities[] = {1, 2, 3, 7, 0.5, 1.25};
    for (const char* first : {"0", "1"})
        for (const double docVat : {20.0, 7.0})
            for (const double docTax : {0.0, 5.0}) {
                // Names the settings of the failing document, which the numbers of a failed
                // comparison alone would not tell.
                SCOPED_TRACE(std::string("first ") + first + ", VAT " + std::to_string(docVat) + ", tax " +
                             std::to_string(docTax));
                SettingsList list = totalsDefaultList();
                list.setValue(kTotalsGoodsFirst, QLatin1String(first));
                list.setValue(kTotalsDocFirst, QLatin1String(first));
                for (bool ownRates : {false, true}) {
                    auto goods = totalsGoodsDataSet();
                    int n = 0;
                    for (double price : prices)
                        for (double discount : discounts)
                            for (double quantity : quantities) {
                                // Every third line is marked in the second round. The rate
                                // alternates between 0 and 7 by the parity of n, so marked lines
                                // get both: n = 0 has 0 and n = 3 has 7. Unmarked odd lines carry
                                // a 7 that must be ignored.
                                const bool own = ownRates && n % 3 == 0;
                                totalsAddLine(*goods, price, discount, quantity, own ? -1 : 0, n % 2 ? 7 : 0, 0);
                                ++n;
                            }
                    auto doc = totalsDocDataSet();
                    totalsCalc(*doc, *goods, list, docVat, docTax);
                    // Counted in whole kopecks, because a sum of 300 doubles would gather binary
                    // errors and could not be compared exactly.
                    long long net = 0;
                    for (goods->first(); !goods->eof(); goods->next()) {
                        const long long lineNet = totalsKopecks(goods->asFloat(QStringLiteral("TT_TOTAL_NET")));
                        // An assertion and not an expectation: the first line that does not add up
                        // ends the test, instead of hundreds of similar messages.
                        ASSERT_EQ(lineNet + totalsKopecks(goods->asFloat(QStringLiteral("TT_VAT"))) +
                                      totalsKopecks(goods->asFloat(QStringLiteral("TT_NR"))),
                                  totalsKopecks(goods->asFloat(QStringLiteral("TT_TOTAL"))))
                            << "line " << goods->recNo();
                        net += lineNet;
                    }
                    // The net is compared with the sum of the lines, and the next check ties VAT,
                    // tax and gross to that net. The second alone could pass for a document that
                    // adds up but disagrees with its lines.
                    EXPECT_EQ(totalsKopecks(doc->asFloat(QStringLiteral("N_TOTAL_NET"))), net);
                    EXPECT_EQ(totalsKopecks(doc->asFloat(QStringLiteral("N_TOTAL_NET"))) +
                                  totalsKopecks(doc->asFloat(QStringLiteral("N_VAT"))) +
                                  totalsKopecks(doc->asFloat(QStringLiteral("N_NR"))),
                              totalsKopecks(doc->asFloat(QStringLiteral("N_TOTAL"))));
                }
            }
}
