#pragma once
// The rules of the composite order that need no window: the figures of its five goods
// lists and of the order, the price of the document line that stands for it, the discount
// a target price gives, the merge of a template's lists into an order, the discount by
// amount, and the writes that carry a template's settings and goods into the orders made
// from it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace orders {

inline constexpr int kListCount = 5;

// "ZAKAZ1" .. "ZAKAZ5": the TT_DOC_TABLE of list n (1 to 5).
QString ListTable(int n);
// A column of list n: "Z_TOVAR" + n + "_" + suffix ("TOTAL" → "Z_TOVAR2_TOTAL").
QString ListColumn(int n, const char* suffix);
// A column of parameter n (1 to 10): "Z_P" + n + suffix ("" or "_NAME").
QString ParamColumn(int n, const char* suffix = "");

// A flag column holds -1 for yes.
bool FlagOn(const data::MemDataSet& order, const QString& column);

// --- the figures of a list and of the order ---------------------------------------------------
struct ListFigures {
    double total = 0;
    double number = 0;
    double discount = 0;
    double price = 0;
    double contribution = 0;   // what the list adds to the order's quantity
};
// The figures of list n from its lines (whose TT_TOTAL the goods totals have written) and
// the order's flags: one quantity or discount for the list when its "Однакова" flag is set
// (the current line's), else the sum of the quantities and the average discount.
ListFigures CalcListSummary(const data::MemDataSet& order, data::MemDataSet& list, int n, double listTotal);

struct OrderFigures {
    double number = 1;
    double total = 0;
    double price = 0;
};
// The order's quantity (the lists' contributions, at least 1), total (the lists' totals
// less the discount by amount) and price (the lists' totals over the quantity; the
// discount by amount lowers the total, not the price).
OrderFigures CalcOrderFigures(const QList<ListFigures>& lists, double reduction);

// The whole recomputation of the order row over its five lists: common quantities and
// discounts copied to every line of a list that keeps them alike, every line computed
// with the goods-line rules of the settings, the list figures, texts and the order's
// figures written into the order row (left in edit), the totals record refilled (when
// given: fields Name, Number, Price, Discount, Total). Returns Z_TOTAL.
double RecalcOrder(data::MemDataSet& order, const QList<data::MemDataSet*>& lists, const core::SettingsList& settings,
                   data::MemDataSet* totals = nullptr);

// The price of the document line of an order: rate × total ÷ quantity, without the taxes
// when the catalogue prices include them (vat and tax in percent).
double DocumentLinePrice(double rate, double total, double number, bool catalogWithVat, double vat, double tax);
// The discount in percent that brings a price without discount to the target; 0 for a
// price of 0.
double DiscountForTarget(double priceWithoutDiscount, double target);
// A typed number in either decimal notation; fallback when it is none.
double ParseNumber(const QString& text, double fallback);

// --- keys and templates -------------------------------------------------------------------------
// The order's lines and discount entries lose their keys and owners (and, withOrder, the
// order row its key and owner), so the next save writes them as new rows.
void ResetOrderKeys(data::MemDataSet* order, const QList<data::MemDataSet*>& lists, data::MemDataSet* entries);
// Makes target hold source's rows, keeping the keys of rows that match: target rows without
// a key go; each source row takes over an unused target row of the same match value (its
// key kept) or comes in as a new row without a key; target rows left over go.
void MergeDataSetRows(data::MemDataSet& source, data::MemDataSet& target, const QString& matchColumn,
                      const QString& keyColumn);

// The 65 fields "Обновити документи" offers, in their order: caption and column.
struct TemplateField {
    QString caption;
    QString column;
};
const QList<TemplateField>& TemplateFields();

// --- discount by amount -------------------------------------------------------------------------
inline constexpr int kReductionActive = -2501;
inline constexpr int kReductionDebt = -2502;
struct ReductionTotals {
    double total = 0;
    double debt = 0;
};
// Over every entry: "Активний" entries make the total, "Борг" entries the debt, others
// nothing (their ZR_TOTAL_RATED); unrounded. The current entry is kept.
ReductionTotals CalcReductionTotals(data::MemDataSet& entries);
// "Всього UAH: 2100.00; Борг: 30.00." or, without debt, "Всього UAH: 2100.00."
QString ReductionLabel(const QString& currency, const ReductionTotals& totals);
// Z_REDUCTION and Z_REDUCTION_DEBT of the order row (put into edit) from the totals; a 0
// clears the column.
void ApplyReductionTotals(data::MemDataSet& order, const ReductionTotals& totals);
// An entry's amount in the order currency: total ÷ rate; unchanged when either is 0.
bool RatedTotal(double total, double rate, double& rated);

// --- writes over the orders made from a template -----------------------------------------------
// Sets the columns to the values in every order made from the template, in the running
// write transaction; the number of orders changed.
int UpdateOrdersOfTemplate(int templateKey, const QStringList& columns, const QVariantList& values);
// Adds the lines of a template's list n (as the window holds them) to every order made
// from the template that lacks a line of the same goods item in that list, in the running
// write transaction; in list 1 a line takes the order's discount and quantity. step runs
// after each order. The number of lines added.
int AddListGoodsToOrders(int templateKey, int n, data::MemDataSet& templateList,
                         const std::function<void(int done, int count)>& step = {});

} // namespace orders
