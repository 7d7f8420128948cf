// Goods-line and document totals with VAT and advertising tax over in-memory datasets.
#include "core/session/TD1.h"
#include "core/session/TD1DataSetRows_p.h"
#include "core/data/DocTotals.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"

namespace {

// Walks the goods lines, works out each line's price, net, gross, VAT and second tax, adds them up
// and writes the rounded totals into the document dataset. CalcGoodsTotals does the walk; in
// sum-only mode it adds up the amounts already stored in the lines instead of writing new ones.
// SplitGrossTotal goes the other way, from one stored gross to its net and taxes. Rates arrive as
// percentages, rounding comes from the settings list, and both methods leave the dataset they fill
// in edit without posting it.
bool td1TotalsEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

void td1TotalsSet(data::MemDataSet& ds, const QString& field, double value)
{
    // An empty name means the caller does not want this total, or the dataset lacks the field, so
    // nothing is written.
    if (!field.isEmpty()) ds.setValue(field, value);
}

// The first of the optional fields the dataset has; empty when none.
QString td1TotalsOptionalField(const data::MemDataSet& ds, const char* first, const char* second)
{
    if (ds.hasField(QLatin1String(first))) return QLatin1String(first);
    if (ds.hasField(QLatin1String(second))) return QLatin1String(second);
    return QString();
}

} // namespace

double TD1::CalcGoodsTotals(const QString& grossField, const QString& netField, double vatRate, double taxRate,
                            const QString& vatField, const QString& taxField, bool correction, bool sumOnly,
                            data::MemDataSet& document, data::MemDataSet& goods, const core::SettingsList& list)
{
    const core::TaxRounding lineRounding = core::GoodsLineRounding(list);
    const core::TaxRounding docRounding = core::DocumentRounding(list);
    // Percent to fraction: a rate of 20 becomes 0.2, the form both the line and the document
    // calculation receive.
    const double docV = vatRate / 100;
    const double docN = taxRate / 100;

    core::TaxAmounts sums;
    double taraSum = 0;
    double transportSum = 0;
    bool ownRatesSeen = false;

    // The walk runs in natural order with the controls held: a line posted under an index
    // would move and be skipped or visited twice.
    td1rows::NaturalOrderGuard natural(goods);
    {
        // Declared after the order guard and in an inner scope, so it is undone first, and the
        // goods cursor is settled before the document is touched.
        td1rows::MemWalkGuard walk(goods);   // the current line comes back, also on a failure
        bool lineEditStarted = false;
        try {
            goods.first();
            while (!goods.eof()) {
                // Noted before edit(), because afterwards every line is in edit. Only an edit
                // opened here may be cancelled on failure; one that was already open is left to
                // its owner.
                lineEditStarted = !td1TotalsEditing(goods);
                goods.edit();
                core::GoodsLineValues line;
                line.price = core::LinePrice(goods.asFloat(QStringLiteral("TT_PRICE0")),
                                             goods.asFloat(QStringLiteral("TT_DISCOUNT")),
                                             goods.asFloat(QStringLiteral("TT_PRICE")));
                goods.setValue(QStringLiteral("TT_PRICE"), line.price);
                double v = docV;
                double n = docN;
                // A line flagged -1 carries its own percentages, which replace the document's for
                // this line only: a TT_VAT_VAL of 7 gives v = 0.07 whatever vatRate is.
                if (goods.asInteger(QStringLiteral("TT_LOCAL_TAXES")) == -1) {
                    v = goods.asFloat(QStringLiteral("TT_VAT_VAL")) / 100;
                    n = goods.asFloat(QStringLiteral("TT_NR_VAL")) / 100;
                    ownRatesSeen = true;
                }
                line.number = goods.asFloat(QStringLiteral("TT_NUMBER"));
                // Outside a correction these two values keep their defaults and the line's
                // correction fields are not read.
                if (correction) {
                    line.koregPrice = goods.asFloat(QStringLiteral("TT_KOREG_PRICE"));
                    line.koregNumber = goods.asFloat(QStringLiteral("TT_KOREG_NUMBER"));
                }
                const core::TaxAmounts amounts = core::CalcGoodsLine(line, v, n, correction, lineRounding);
                // Here the amounts calculated above are not used: stored totals, perhaps entered
                // by hand, count as they are.
                if (sumOnly) {
                    sums.gross += goods.asFloat(QStringLiteral("TT_TOTAL"));
                    sums.net += goods.asFloat(QStringLiteral("TT_TOTAL_NET"));
                    sums.vat += goods.asFloat(QStringLiteral("TT_VAT"));
                    sums.tax += goods.asFloat(QStringLiteral("TT_NR"));
                } else {
                    goods.setValue(QStringLiteral("TT_TOTAL_NET"), amounts.net);
                    goods.setValue(QStringLiteral("TT_TOTAL"), amounts.gross);
                    goods.setValue(QStringLiteral("TT_VAT"), amounts.vat);
                    goods.setValue(QStringLiteral("TT_NR"), amounts.tax);
                    sums.gross += amounts.gross;
                    sums.net += amounts.net;
                    sums.vat += amounts.vat;
                    sums.tax += amounts.tax;
                }
                // The rewritten price is kept in sum-only mode too.
                goods.post();
                // Cleared once the post succeeds, so a failure in the reads or the move below does
                // not cancel anything.
                lineEditStarted = false;
                // Read after the post but before next(), while the cursor is still on this line;
                // the net added below is therefore the one just written, or the stored one in
                // sum-only mode.
                const QString kind = goods.asString(QStringLiteral("TT_KIND"));
                if (kind == QLatin1String("tara"))
                    taraSum += goods.asFloat(QStringLiteral("TT_TOTAL_NET"));
                else if (kind == QLatin1String("transport"))
                    transportSum += goods.asFloat(QStringLiteral("TT_TOTAL_NET"));
                goods.next();
            }
        } catch (...) {
            // A half-computed line must not be posted by the repositioning below.
            if (lineEditStarted && td1TotalsEditing(goods)) goods.cancel();
            throw;
        }
    }

    // One pair of rates cannot reproduce mixed lines: nets of 100 at 20 percent and 100 at 7
    // percent carry 27 of VAT, while 20 percent of 200 is 40. The flag reports that case, and
    // sum-only mode, to the calculation.
    const core::TaxAmounts totals =
        core::CalcDocumentTotals(sums, docV, docN, sumOnly || ownRatesSeen, docRounding);

    // Documents name these fields in one of two ways; with neither present the name is empty and
    // the sum is dropped.
    const QString taraField = td1TotalsOptionalField(document, "N_TARA_TOTAL", "NIN_TARA_TOTAL");
    const QString transportField = td1TotalsOptionalField(document, "N_TRANSPORT_TOTAL", "NIN_TRANSPORT_TOTAL");
    document.edit();
    td1TotalsSet(document, grossField, totals.gross);
    td1TotalsSet(document, netField, totals.net);
    td1TotalsSet(document, vatField, totals.vat);
    td1TotalsSet(document, taxField, totals.tax);
    td1TotalsSet(document, taraField, taraSum);
    td1TotalsSet(document, transportField, transportSum);
    return totals.gross;
}

double TD1::SplitGrossTotal(const QString& grossField, const QString& netField, double vatRate, double taxRate,
                            const QString& vatField, const QString& taxField, data::MemDataSet& dataSet,
                            const core::SettingsList& list)
{
    const double gross = dataSet.asFloat(grossField);
    // Leaves before edit(), so a zero gross changes neither the dataset's state nor its net and
    // tax fields.
    if (gross == 0) return 0;
    const core::TaxAmounts a = core::SplitGross(gross, vatRate / 100, taxRate / 100, core::DocumentRounding(list));
    dataSet.edit();
    td1TotalsSet(dataSet, netField, a.net);
    td1TotalsSet(dataSet, vatField, a.vat);
    td1TotalsSet(dataSet, taxField, a.tax);
    // The gross field itself is not rewritten; the caller gets the gross that came out of the
    // split.
    return a.gross;
}
