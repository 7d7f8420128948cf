#pragma once
// The rules of the goods directory that need no window: automatic prices, the prices and
// sums of a goods line being picked, the stock recalculation, the reservation rule and the
// document conditions of the goods list, and the stock control of goods parameters
// (single values such as serial numbers, or ranges of whole numbers).
#include <QList>
#include <functional>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace goods {

// --- automatic prices --------------------------------------------------------------------
// "Товари: включити автоціну" is "-1".
bool AutoPricesOn(const core::SettingsList& settings);
// "Товари: автоціна<n>" (n 2 to 5) as a number; 100 when missing or no number.
double AutoPricePercent(const core::SettingsList& settings, int n);
// Prices 2 to 5 of the record as their percentages of price 1, unrounded; a price is
// written only when it differs by more than 0.000001. The record is put into edit when it
// is not. Nothing while automatic prices are off.
void ApplyAutoPrices(data::MemDataSet& record, const core::SettingsList& settings);

// --- the prices and sums of a picked goods line --------------------------------------------
struct LinePrices {
    double docPrice0 = 0;   // "Ціна 0": the catalogue price in the document
    double docInPrice = 0;  // the incoming price in the document
    double docPrice = 0;    // after the discount
    double totalNet = 0;
    double vat = 0;
    double total = 0;
};
struct LineInput {
    double catalogPrice = 0;   // of the chosen price type, in the goods currency
    double inPrice = 0;        // TV_INPRICE
    double factor = 1;         // TV_FACTOR
    double rate = 1;           // goods currency to the document's
    double vatRate = 0;        // percent: the goods' own when they are taxed apart, else the document's
    double taxRate = 0;
    bool catalogWithVat = false;   // "Товари: Ціна в довіднику з ПДВ" is "-1"
    double discount = 0;       // percent
    double number = 1;
};
// Steps B to D of the picker, no rounding. A factor of 0 counts as 1.
LinePrices CalcLinePrices(const LineInput& in);

// Whether a goods code of the Ukrainian classification (УКТ ЗЕД) is one a tax invoice's XML
// carries: exactly ten digits.
bool IsTaxInvoiceUktzed(const QString& code);

// --- stock -----------------------------------------------------------------------------------
// Whether goods of this kind (TV_KIND) are kept on stock: every kind but services and
// transport costs, an empty one too (the database counts the stock by the same rule).
bool KeptOnStock(const QString& kind);
// Recomputes the stock columns of the goods keys (a comma list) in one write; a failure is
// rolled back and told (the write-error message) and false comes back. step runs after
// each key.
bool RecalcSelectedStock(const QString& keys, const std::function<void(int done)>& step = {});

// The reservation rule: the quantity of goods item goodsKey in a document of ALLDOCS (alias
// AD) and the quantity issued under it by its waybills and acts.
QString ReserveFirstSql(int goodsKey);
QString ReserveSecondSql(int goodsKey);
// first + " > 0.0001+" + second: the document still reserves the item.
QString ReserveCondition(int goodsKey);
// The documents whose goods lines use any of the keys (a comma list).
QString GoodsDocumentsCondition(const QString& keys);
// The export of the reserving documents of one item (F1F, F2F, F3F).
QString ReserveExportSql(int goodsKey);

// --- stock control of goods parameters --------------------------------------------------------
// Which parameters a goods item controls (TV_CONTROL_P1, TV_CONTROL_P2: 0 none, 1 to 10).
struct ParamControl {
    int first = 0;
    int second = 0;
    bool active() const { return columnOne() != QString(); }
    bool rangeMode() const { return first >= 1 && first <= 10 && second >= 1 && second <= 10; }
    // The goods-line columns holding the controlled values.
    QString columnOne() const;
    QString columnTwo() const;
};
// The incoming (sign "+") or outgoing ("-") goods lines of the goods item that match: in
// single-value mode the lines whose value equals :PARAM_P1_ONLY, in range mode those whose
// range meets :PARAM_P1_DIAPASON .. :PARAM_P2_DIAPASON. Parameter TT_TOVAR_ID.
QString ParamStockSql(const ParamControl& control, bool incoming);
// How many matching lines, or, in range mode, how many numbers of start .. end the rows'
// ranges share with it (columns TT_P_NUM1 and TT_P_NUM2 of the rows).
struct ParamRow {
    QString first;
    QString second;
};
double CountParamMatches(const QList<ParamRow>& rows, bool rangeMode, qint64 start, qint64 end);
// Runs the statement for the goods item and counts.
double ParamStockCount(const ParamControl& control, bool incoming, int goodsKey, const QString& value1,
                       const QString& value2);
// A whole number (blanks around allowed); false for anything else.
bool ParseWholeNumber(const QString& text, qint64& value);

} // namespace goods
