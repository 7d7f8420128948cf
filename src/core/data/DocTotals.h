#pragma once
// Line and document totals with VAT and advertising tax. Every editor rounds the
// same way through these routines; amounts go through RoundAmount only.

namespace core {
class SettingsList;

// Which amount a calculation rounds first and the fraction digits of each amount.
struct TaxRounding {
    bool grossFirst = true;
    int netDigits = 2;
    int grossDigits = 2;
    int vatDigits = 2;
    int taxDigits = 2;   // advertising tax
};

// The period's rounding settings for goods lines and for document totals. A missing
// entry takes its default; a value that is no decimal integer raises VedError.
TaxRounding GoodsLineRounding(const SettingsList& list);
TaxRounding DocumentRounding(const SettingsList& list);
// Every amount kept at one precision (kopecks, as a new database keeps them): then net +
// VAT + tax = gross on each line and on the document. A firm that chose more digits for
// some amount keeps them, and its amounts are rounded each by itself.
bool AddsUp(const TaxRounding& r);

struct TaxAmounts {
    double gross = 0;
    double net = 0;
    double vat = 0;
    double tax = 0;   // advertising tax
};

// RoundAmount at the given number of fraction digits, halves to even.
double RoundToDigits(double value, int digits);

// Rates are fractions (0.2 for 20 %). From an unrounded gross amount: the gross is
// rounded and the rest derived from it (when r adds up, the net is the gross less taxes).
TaxAmounts RoundFromGross(double gross, double vatRate, double taxRate, const TaxRounding& r);
// From an unrounded net amount: the net is rounded and the rest derived from it (when r
// adds up, the gross is the net with its taxes).
TaxAmounts RoundFromNet(double net, double vatRate, double taxRate, const TaxRounding& r);

// The price after discount (percent), not rounded.
double DiscountedPrice(double price0, double discountPercent);
// The discount (percent) that takes price0 down to price; false for a price0 of 0, from
// which no discount leads anywhere but 0.
bool DiscountFromPrices(double price0, double price, double& discountPercent);
// A goods line's price: price0 less its discount, except that a price whose discount was
// derived from it (DiscountFromPrices gives back exactly that discount) stays as it is, so a
// typed price is kept as typed and does not come back off by the rounding of the division.
double LinePrice(double price0, double discountPercent, double price);

struct GoodsLineValues {
    double price = 0;          // after discount
    double number = 0;
    double koregPrice = 0;     // corrections of a tax-invoice adjustment
    double koregNumber = 0;
};

// Net = price x quantity, or in correction mode number x koregPrice + koregNumber x price;
// gross = (1 + rates) x net; then rounded by r's order.
TaxAmounts CalcGoodsLine(const GoodsLineValues& line, double vatRate, double taxRate, bool correction,
                         const TaxRounding& r);

// Document totals from the running sums of its lines. When r adds up, the totals are the
// sums of the lines and the gross their net and taxes together. Otherwise, with roundEach
// (sum-only, or some line has its own rates) every sum is rounded by itself, and without it
// the document's rates derive VAT and tax from the rounded gross (or net) total.
TaxAmounts CalcDocumentTotals(const TaxAmounts& lineSums, double vatRate, double taxRate, bool roundEach,
                              const TaxRounding& r);

// Splits a typed gross amount into net, VAT and tax with the document rounding; a zero
// gross gives all zeros. The gross comes back rounded when r rounds the gross first.
TaxAmounts SplitGross(double gross, double vatRate, double taxRate, const TaxRounding& r);

// A payment towards documents of the given gross, VAT and tax: the VAT and tax are the
// documents' own in the payment's share (document VAT x payment / document gross), so a
// payment for goods at several rates states what those goods carry; a full payment takes
// them exactly. The net is the rest. The gross comes back rounded to its digits. A zero
// payment, or documents of zero gross (nothing to share), give all zeros.
TaxAmounts SplitPaymentByDocuments(double payment, const TaxAmounts& documents, const TaxRounding& r);
// The same beside the other payments already made for those documents (their gross, VAT
// and tax as stored): the payment that brings what is paid up to the documents' gross takes
// what the others left of their VAT (and the plain share of any part beyond the gross), so
// the payments' VAT adds up to the documents' to the kopeck. A payment made while less is
// paid, or after the documents were paid, takes its plain share; so does one whose rest
// would fall outside 0 and its gross (others stored otherwise). A negative payment (money
// given back) takes its plain share. remainder tells whether the rest was taken.
TaxAmounts SplitPaymentByDocuments(double payment, const TaxAmounts& documents, const TaxAmounts& paidBefore,
                                   const TaxRounding& r, bool* remainder = nullptr);

} // namespace core
