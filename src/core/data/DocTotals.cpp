/*
 * Turns line values, sums and payments into gross, net, VAT and tax, each rounded to the digits a
 * TaxRounding gives it. The settings readers build that structure; the calculations then go
 * through RoundFromGross or RoundFromNet, as its grossFirst selects, except where document sums
 * and payment shares are rounded directly. AddsUp decides in the shared routines whether one
 * amount is taken from the others, so that net, VAT and tax make up the gross. No state is kept
 * between calls.
 */
#include "core/data/DocTotals.h"
#include "core/data/Rounding.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"

namespace core {

namespace {

// An entry that is present but blank does not count as missing: it fails the conversion and raises
// VedError.
int docTotalsSettingInt(const SettingsList& list, const QString& name, int defaultValue)
{
    if (!list.contains(name)) return defaultValue;
    const QString text = list.value(name);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) throw VedError(QStringLiteral("'%1' не є правильним цілим числом").arg(text));
    return v;
}

TaxRounding docTotalsReadRounding(const SettingsList& list, const QString& prefix)
{
    TaxRounding r;
    const QString precision = prefix + QStringLiteral(" - точність \"%1\"");
    r.grossFirst = docTotalsSettingInt(list, prefix + QStringLiteral(" - першим округлювати"), 1) != 0;
    r.netDigits = docTotalsSettingInt(list, precision.arg(QStringLiteral("Всього -")), 2);
    r.grossDigits = docTotalsSettingInt(list, precision.arg(QStringLiteral("Всього +")), 2);
    r.vatDigits = docTotalsSettingInt(list, precision.arg(QStringLiteral("ПДВ")), 2);
    r.taxDigits = docTotalsSettingInt(list, precision.arg(QStringLiteral("ПзР")), 2);
    return r;
}

// Callers pass both unrounded amounts, but just the one rounded first is used; the other is
// derived again from it.
TaxAmounts docTotalsRoundBy(double gross, double net, double vatRate, double taxRate, const TaxRounding& r)
{
    return r.grossFirst ? RoundFromGross(gross, vatRate, taxRate, r) : RoundFromNet(net, vatRate, taxRate, r);
}

} // namespace

// grossFirst plays no part: digits 2, 2, 2, 2 add up in either order, while VAT at 6 digits beside
// 2 does not.
bool AddsUp(const TaxRounding& r)
{
    return r.netDigits == r.grossDigits && r.vatDigits == r.netDigits && r.taxDigits == r.netDigits;
}

TaxRounding GoodsLineRounding(const SettingsList& list)
{
    return docTotalsReadRounding(list, QStringLiteral("Настройки: товар"));
}

TaxRounding DocumentRounding(const SettingsList& list)
{
    return docTotalsReadRounding(list, QStringLiteral("Настройки: док"));
}

double RoundToDigits(double value, int digits)
{
    // RoundAmount takes the digit count negated: 2 fraction digits are passed as -2.
    return RoundAmount(value, -digits, drHalfEven, 2.0);
}

// The taxes come from the gross already rounded, not from the argument. A gross of 0.03 at 20 %
// holds VAT 0.005 and net 0.025; rounded to even separately they give 0.00 and 0.02, one unit
// short, while the remainder gives a net of 0.03.
TaxAmounts RoundFromGross(double gross, double vatRate, double taxRate, const TaxRounding& r)
{
    TaxAmounts a;
    const double k = 1 + taxRate + vatRate;
    a.gross = RoundToDigits(gross, r.grossDigits);
    a.vat = RoundToDigits(vatRate * a.gross / k, r.vatDigits);
    a.tax = RoundToDigits(taxRate * a.gross / k, r.taxDigits);
    // Net and taxes rounded each by itself may miss the gross by a unit where both fall on
    // a half; at one precision the net is what is left of the gross.
    a.net = AddsUp(r) ? RoundToDigits(a.gross - a.vat - a.tax, r.netDigits) : RoundToDigits(a.gross / k, r.netDigits);
    return a;
}

// The taxes are taken on the rounded net: 100.03 at 20 % gives VAT 20.006, rounded to 20.01, and a
// gross of 120.04.
TaxAmounts RoundFromNet(double net, double vatRate, double taxRate, const TaxRounding& r)
{
    TaxAmounts a;
    a.net = RoundToDigits(net, r.netDigits);
    a.vat = RoundToDigits(a.net * vatRate, r.vatDigits);
    a.tax = RoundToDigits(a.net * taxRate, r.taxDigits);
    a.gross = AddsUp(r) ? RoundToDigits(a.net + a.vat + a.tax, r.grossDigits)
                        : RoundToDigits((1 + taxRate + vatRate) * a.net, r.grossDigits);
    return a;
}

double DiscountedPrice(double price0, double discountPercent)
{
    return price0 * (1 - discountPercent / 100);
}

// A price above price0 gives a negative discount: 200 to 150 is 25, 200 to 250 is -25. On false
// discountPercent is left untouched.
bool DiscountFromPrices(double price0, double price, double& discountPercent)
{
    if (price0 == 0) return false;
    discountPercent = (price0 - price) / price0 * 100;
    return true;
}

double LinePrice(double price0, double discountPercent, double price)
{
    double derived = 0;
    // Exact comparison works because the same formula is repeated on the same values. For price0 3
    // and price 2, the derived 33.33... keeps the 2, but a typed 33.33 does not equal it and gives
    // 2.0001.
    if (DiscountFromPrices(price0, price, derived) && derived == discountPercent) return price;
    return DiscountedPrice(price0, discountPercent);
}

TaxAmounts CalcGoodsLine(const GoodsLineValues& line, double vatRate, double taxRate, bool correction,
                         const TaxRounding& r)
{
    // With number 10, price 50, koregPrice -5 and koregNumber 2, the correction is 10 * -5 + 2 *
    // 50 = 50.
    const double net = correction ? line.number * line.koregPrice + line.koregNumber * line.price
                                  : line.price * line.number;
    const double gross = (1 + taxRate + vatRate) * net;
    return docTotalsRoundBy(gross, net, vatRate, taxRate, r);
}

TaxAmounts CalcDocumentTotals(const TaxAmounts& lineSums, double vatRate, double taxRate, bool roundEach,
                              const TaxRounding& r)
{
    // This test comes first, so at one precision neither roundEach nor the rates have any effect.
    if (AddsUp(r)) {
        // At one precision the document is the sum of its lines as they stand on paper,
        // and its gross their net and taxes together.
        TaxAmounts a;
        a.net = RoundToDigits(lineSums.net, r.netDigits);
        a.vat = RoundToDigits(lineSums.vat, r.vatDigits);
        a.tax = RoundToDigits(lineSums.tax, r.taxDigits);
        a.gross = RoundToDigits(a.net + a.vat + a.tax, r.grossDigits);
        return a;
    }
    if (roundEach) {
        TaxAmounts a;
        a.gross = RoundToDigits(lineSums.gross, r.grossDigits);
        a.net = RoundToDigits(lineSums.net, r.netDigits);
        a.vat = RoundToDigits(lineSums.vat, r.vatDigits);
        a.tax = RoundToDigits(lineSums.tax, r.taxDigits);
        return a;
    }
    return docTotalsRoundBy(lineSums.gross, lineSums.net, vatRate, taxRate, r);
}

// When the net is rounded first, the gross may differ from the one typed: 0.08 at 7 % gives net
// 0.07, VAT 0.00 and gross 0.07.
TaxAmounts SplitGross(double gross, double vatRate, double taxRate, const TaxRounding& r)
{
    if (gross == 0) return {};
    const double net = gross / (1 + vatRate + taxRate);
    return docTotalsRoundBy(gross, net, vatRate, taxRate, r);
}

TaxAmounts SplitPaymentByDocuments(double payment, const TaxAmounts& documents, const TaxRounding& r)
{
    if (payment == 0 || documents.gross == 0) return {};
    TaxAmounts a;
    a.gross = RoundToDigits(payment, r.grossDigits);
    // Both sides are compared rounded, so a difference below the last kept digit still counts as
    // full payment.
    if (a.gross == RoundToDigits(documents.gross, r.grossDigits)) {
        a.vat = RoundToDigits(documents.vat, r.vatDigits);
        a.tax = RoundToDigits(documents.tax, r.taxDigits);
    } else {
        a.vat = RoundToDigits(documents.vat * a.gross / documents.gross, r.vatDigits);
        a.tax = RoundToDigits(documents.tax * a.gross / documents.gross, r.taxDigits);
    }
    // Here the net is the remainder even when the precisions differ.
    a.net = RoundToDigits(a.gross - a.vat - a.tax, r.netDigits);
    return a;
}

TaxAmounts SplitPaymentByDocuments(double payment, const TaxAmounts& documents, const TaxAmounts& paidBefore,
                                   const TaxRounding& r, bool* remainder)
{
    if (remainder) *remainder = false;
    TaxAmounts a = SplitPaymentByDocuments(payment, documents, r);
    if (a.gross <= 0 || paidBefore.gross == 0) return a;
    const double gross = RoundToDigits(documents.gross, r.grossDigits);
    const double before = RoundToDigits(paidBefore.gross, r.grossDigits);
    const double paid = RoundToDigits(before + a.gross, r.grossDigits);
    // Only the payment that completes the documents takes what the others left; one made
    // when they were paid already (an overpayment) takes its plain share.
    if (gross <= 0 || before >= gross || paid < gross) return a;
    // For documents of 100 with VAT 20, 60 paid with VAT 12 and a payment of 50, over is 10 and
    // the VAT is 20 - 12 + 2 = 10.
    const double over = paid - gross;
    const auto rest = [&](double whole, double taken, int digits) {
        return RoundToDigits(RoundToDigits(whole, digits) - RoundToDigits(taken, digits) +
                                 RoundToDigits(whole * over / gross, digits),
                             digits);
    };
    const double vat = rest(documents.vat, paidBefore.vat, r.vatDigits);
    const double tax = rest(documents.tax, paidBefore.tax, r.taxDigits);
    // Others stored otherwise (by hand, or at a flat rate) may have taken more than the
    // documents hold: then the payment states its own share.
    const auto fits = [&a](double part) { return part >= 0 && part <= a.gross; };
    // The sum is tested too, since two parts that fit singly could together exceed the gross and
    // make the net negative. Until this passes, the plain share in a stays unchanged.
    if (!fits(vat) || !fits(tax) || !fits(vat + tax)) return a;
    a.vat = vat;
    a.tax = tax;
    a.net = RoundToDigits(a.gross - a.vat - a.tax, r.netDigits);
    if (remainder) *remainder = true;
    return a;
}

} // namespace core
