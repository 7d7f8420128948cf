/*
 * Computes the figures of an order from its numbered goods lists and carries changes of a template
 * into the orders made from it. RecalcOrder is the main path: it levels the lists that share one
 * quantity or discount, has TD1 total each list, condenses each into a ListFigures, combines those
 * into an OrderFigures and writes the results back into the order record. List n, counted from 1,
 * sits at index n - 1 of the passed lists, and its columns in the order are named through
 * ListColumn. Most functions work on data sets in memory; UpdateOrdersOfTemplate and
 * AddListGoodsToOrders write to the database through D1.
 */
#include "directories/orders/OrderRules.h"

#include "core/session/DisplayFormat.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QSet>

namespace orders {

namespace {

using State = data::MemDataSet::State;

bool orderRulesEditing(const data::MemDataSet& ds) { return ds.state() == State::Edit || ds.state() == State::Insert; }

// Can be called repeatedly: a record already being edited or inserted is left as it is. An empty
// set gets a new row, since there is none to edit.
void orderRulesEdit(data::MemDataSet& ds)
{
    if (orderRulesEditing(ds)) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

double orderRulesNumber(const QVariant& value)
{
    if (value.isNull()) return 0;
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok ? n : ParseNumber(value.toString(), 0);
}

// The list's column over every row, without moving the cursor.
QList<QVariant> orderRulesColumn(const data::MemDataSet& ds, const QString& field)
{
    QList<QVariant> values;
    const int f = ds.fieldIndex(field);
    // A missing column gives an empty list. Callers that read a second column with value(r) then
    // get an invalid value, which orderRulesNumber turns into 0.
    if (f < 0 || !ds.isActive()) return values;
    for (int r = 0; r < ds.recordCount(); ++r) values << ds.value(r, f);
    return values;
}

// Columns the order set lacks are skipped, so the same calculation can run on a set that holds
// only some of them.
void orderRulesSet(data::MemDataSet& order, const QString& column, const QVariant& value)
{
    if (!order.hasField(column)) return;
    order.setValue(column, value);
}

} // namespace

QString ListTable(int n) { return QStringLiteral("ZAKAZ%1").arg(n); }

// The underscore before the suffix is part of the pattern: list 2 with TOTAL gives Z_TOVAR2_TOTAL.
QString ListColumn(int n, const char* suffix) { return QStringLiteral("Z_TOVAR%1_").arg(n) + QString::fromLatin1(suffix); }

// Unlike ListColumn, no underscore is added, so the suffix brings its own: 3 with _NAME gives
// Z_P3_NAME.
QString ParamColumn(int n, const char* suffix) { return QStringLiteral("Z_P%1").arg(n) + QString::fromLatin1(suffix); }

// Only -1 means on; 1, 0 and a missing column all read as off.
bool FlagOn(const data::MemDataSet& order, const QString& column)
{
    return order.isActive() && !order.isEmpty() && order.hasField(column) && order.asInteger(column) == -1;
}

// Spaces, also non-breaking ones, are dropped and a comma is read as the decimal point: "1 234,50"
// gives 1234.5. A comma is therefore not a thousands separator: "1,234" gives 1.234, and
// "1,234.50" ends up with two points and returns the fallback, as does empty text.
double ParseNumber(const QString& text, double fallback)
{
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double n = t.toDouble(&ok);
    return ok ? n : fallback;
}

// Condenses one list. A synchronised quantity or discount is taken from the current line, so the
// list's cursor matters in those cases; otherwise the lines are combined. The total is taken as
// given and not summed here.
ListFigures CalcListSummary(const data::MemDataSet& order, data::MemDataSet& list, int n, double listTotal)
{
    ListFigures f;
    f.total = listTotal;
    const bool hasLines = list.isActive() && !list.isEmpty();
    // With one shared quantity the list counts it once: three lines of 5 give 5, not 15.
    if (FlagOn(order, ListColumn(n, "SYNC_NUMBER")))
        f.number = hasLines ? list.asFloat(QStringLiteral("TT_NUMBER")) : 0;
    else
        for (const QVariant& v : orderRulesColumn(list, QStringLiteral("TT_NUMBER"))) f.number += orderRulesNumber(v);
    if (FlagOn(order, ListColumn(n, "SYNC_DISCOUNT"))) {
        f.discount = hasLines ? list.asFloat(QStringLiteral("TT_DISCOUNT")) : 0;
    } else {
        const QList<QVariant> price0 = orderRulesColumn(list, QStringLiteral("TT_PRICE0"));
        const QList<QVariant> number = orderRulesColumn(list, QStringLiteral("TT_NUMBER"));
        const QList<QVariant> total = orderRulesColumn(list, QStringLiteral("TT_TOTAL"));
        // The discount is weighted by value, not averaged over lines. Lines of 2 at 100 and 1 at
        // 50 have a base of 250; with totals of 200 the discount is (250 - 200) / 250 * 100 = 20.
        // A base of 0 gives 0 and avoids the division.
        double base = 0, sum = 0;
        for (int r = 0; r < price0.size(); ++r) {
            base += orderRulesNumber(price0[r]) * orderRulesNumber(number.value(r));
            sum += orderRulesNumber(total.value(r));
        }
        f.discount = base != 0 ? (base - sum) / base * 100 : 0;
    }
    f.price = f.number != 0 ? f.total / f.number : 0;
    // The quantity reaches the order's own number only when the list is flagged for it; its total
    // counts either way.
    f.contribution = FlagOn(order, ListColumn(n, "USE_NUMBER")) ? f.number : 0;
    return f;
}

// The reduction lowers the total but not the price. With totals 300 and 200, contributions 2 and 0
// and a reduction of 50, the number is 2, the total 450 and the price 250. When no list
// contributes a quantity the number becomes 1, so the price equals the sum of the lists.
OrderFigures CalcOrderFigures(const QList<ListFigures>& lists, double reduction)
{
    OrderFigures o;
    double number = 0, totals = 0;
    for (const ListFigures& f : lists) {
        number += f.contribution;
        totals += f.total;
    }
    o.number = number != 0 ? number : 1;
    o.total = totals - reduction;
    o.price = totals / o.number;
    return o;
}

// Works in three passes: level the lists, total them, write the results. Returns the order total
// after the reduction, or 0 when there is no order row. The lists may contain null or inactive
// entries, and the summary set is optional.
double RecalcOrder(data::MemDataSet& order, const QList<data::MemDataSet*>& lists, const core::SettingsList& settings,
                   data::MemDataSet* totals)
{
    if (!order.isActive() || order.isEmpty()) return 0;
    // One quantity or discount for a list: the current line's goes to every line.
    for (int n = 1; n <= lists.size(); ++n) {
        data::MemDataSet* list = lists[n - 1];
        if (!list || !list->isActive() || list->isEmpty()) continue;
        // A line still being edited is posted first, so that its new quantity or discount is the
        // one spread over the list.
        if (orderRulesEditing(*list)) list->post();
        if (FlagOn(order, ListColumn(n, "SYNC_NUMBER")))
            TD1::SetFieldsOnAllRows(*list, {QStringLiteral("TT_NUMBER")}, {list->value(QStringLiteral("TT_NUMBER"))});
        if (FlagOn(order, ListColumn(n, "SYNC_DISCOUNT")))
            TD1::SetFieldsOnAllRows(*list, {QStringLiteral("TT_DISCOUNT")}, {list->value(QStringLiteral("TT_DISCOUNT"))});
    }
    QList<ListFigures> figures;
    for (int n = 1; n <= lists.size(); ++n) {
        data::MemDataSet* list = lists[n - 1];
        double total = 0;
        // Repeated for each list and again before the results are written; it changes nothing
        // while the order is already being edited.
        orderRulesEdit(order);
        if (list && list->isActive()) {
            // Every line as a document line without document taxes: a line taxed apart
            // adds its own.
            total = TD1::CalcGoodsTotals(ListColumn(n, "TOTAL"), QString(), 0, 0, QString(), QString(), false, false,
                                         order, *list, settings);
        } else {
            orderRulesSet(order, ListColumn(n, "TOTAL"), 0.0);
        }
        // A null list still adds blank figures, because the later passes match figures to lists by
        // position.
        figures << (list ? CalcListSummary(order, *list, n, total) : ListFigures{});
    }
    const OrderFigures o = CalcOrderFigures(figures, orderRulesNumber(order.value(QStringLiteral("Z_REDUCTION"))));
    orderRulesEdit(order);
    for (int n = 1; n <= figures.size(); ++n) {
        const ListFigures& f = figures[n - 1];
        orderRulesSet(order, ListColumn(n, "NUMBER"), f.number);
        orderRulesSet(order, ListColumn(n, "DISCOUNT"), f.discount);
        orderRulesSet(order, ListColumn(n, "PRICE"), f.price);
        data::MemDataSet* list = lists[n - 1];
        // The prefix is written only together with a goods text; without one the column becomes
        // null rather than a lone prefix.
        const QString text = list && list->isActive()
                                 ? TD1::GoodsListText(QStringLiteral("TT_LNAME"), QStringLiteral("; "), *list)
                                 : QString();
        orderRulesSet(order, ListColumn(n, "LIST"),
                      text.isEmpty() ? QVariant() : QVariant(order.asString(ListColumn(n, "PREFIX")) + QLatin1Char(' ') + text));
    }
    orderRulesSet(order, QStringLiteral("Z_NUMBER"), o.number);
    orderRulesSet(order, QStringLiteral("Z_TOTAL"), o.total);
    orderRulesSet(order, QStringLiteral("Z_PRICE"), o.price);
    if (totals && totals->isActive()) {
        // The summary is rebuilt from nothing on each run, one row per list in list order. Absent
        // lists get a row of zeros, so row n stays list n.
        totals->emptyDataSet();
        for (int n = 1; n <= figures.size(); ++n) {
            const ListFigures& f = figures[n - 1];
            totals->append();
            totals->setValue(QStringLiteral("Name"), order.asString(ListColumn(n, "GRP_NAME")).left(50));
            totals->setValue(QStringLiteral("Number"), f.number);
            totals->setValue(QStringLiteral("Price"), f.price);
            totals->setValue(QStringLiteral("Discount"), f.discount);
            totals->setValue(QStringLiteral("Total"), f.total);
            totals->post();
        }
        totals->first();
    }
    return o.total;
}

// Spreads a share of the total over the quantity, a quantity of 0 counting as 1. When the
// catalogue holds prices with VAT, the taxes are taken out; both rates apply to the same net
// price, so they are added, not multiplied. Rate 2, total 600 and number 5 give 240, and with VAT
// 20 and tax 0 that becomes 240 / 1.2 = 200.
double DocumentLinePrice(double rate, double total, double number, bool catalogWithVat, double vat, double tax)
{
    double price = rate * total / (number != 0 ? number : 1);
    if (catalogWithVat) price /= 1 + vat / 100 + tax / 100;
    return price;
}

// The percentage that brings a price to the target: 200 to 150 gives 25. A target above the price
// gives a negative discount, a markup, and a price of 0 gives 0.
double DiscountForTarget(double priceWithoutDiscount, double target)
{
    if (priceWithoutDiscount == 0) return 0;
    return (priceWithoutDiscount - target) * 100 / priceWithoutDiscount;
}

// Clears the rows' own keys and their links to a parent row, so nothing in the sets still points
// at the stored order. Other columns are kept. Null and inactive sets are passed over.
void ResetOrderKeys(data::MemDataSet* order, const QList<data::MemDataSet*>& lists, data::MemDataSet* entries)
{
    if (order && order->isActive())
        TD1::SetFieldsOnAllRows(*order,
                                {QStringLiteral("Z_KEY_ID"), QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                {QVariant(), QVariant(), QVariant()});
    for (data::MemDataSet* list : lists)
        if (list && list->isActive())
            TD1::SetFieldsOnAllRows(*list,
                                    {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE")},
                                    {QVariant(), QVariant(), QVariant()});
    if (entries && entries->isActive())
        TD1::SetFieldsOnAllRows(*entries, {QStringLiteral("ZR_KEY_ID"), QStringLiteral("ZR_ZAKAZ_ID")},
                                {QVariant(), QVariant()});
}

// Makes the target hold the source's rows while keeping the stored keys of rows that match, so
// these can be updated instead of deleted and inserted again. Source lines A, A, B against target
// rows 5:A and 7:C leave 5:A, a new A and a new B, and row 7 is removed.
void MergeDataSetRows(data::MemDataSet& source, data::MemDataSet& target, const QString& matchColumn,
                      const QString& keyColumn)
{
    if (!source.isActive() || !target.isActive()) return;
    if (orderRulesEditing(target)) target.post();
    const int key = target.fieldIndex(keyColumn);
    const int match = target.fieldIndex(matchColumn);
    // Target rows without a key are dropped first, as the source supplies the new rows. Going
    // backwards keeps the indexes still to be visited valid after a removal.
    for (int r = target.recordCount() - 1; r >= 0; --r)
        if (orderRulesNumber(target.value(r, key)) == 0) {
            target.setRecNo(r);
            target.remove();
        }
    // Keys already paired. A key can be used once, so equal source rows take different target
    // rows, and a surplus one is appended.
    QSet<int> used;
    for (source.first(); !source.eof(); source.next()) {
        const QVariant wanted = source.value(matchColumn);
        int found = -1;
        for (int r = 0; r < target.recordCount() && found < 0; ++r) {
            const int k = int(orderRulesNumber(target.value(r, key)));
            if (k != 0 && !used.contains(k) && target.value(r, match).toString() == wanted.toString()) found = r;
        }
        if (found >= 0) {
            target.setRecNo(found);
            // The key is read before the copy, which would otherwise bring in the source's key; it
            // is handed back as the fixed value of the key column.
            const QVariant kept = target.value(keyColumn);
            target.edit();
            TD1::CopyRecordFields(source, target, {keyColumn}, {kept});
            target.post();
            used.insert(kept.toInt());
        } else {
            target.append();
            TD1::CopyRecordFields(source, target, {keyColumn}, {QVariant()});
            target.post();
        }
    }
    // Keyed rows that no source row claimed are removed. Rows appended above have no key yet, so
    // the test for 0 spares them.
    for (int r = target.recordCount() - 1; r >= 0; --r) {
        const int k = int(orderRulesNumber(target.value(r, key)));
        if (k != 0 && !used.contains(k)) {
            target.setRecNo(r);
            target.remove();
        }
    }
    if (!target.isEmpty()) target.first();
}

const QList<TemplateField>& TemplateFields()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // order is five general fields, a name and a value for each of ten parameters, then eight
    // fields for each list.
    static const QList<TemplateField> fields = [] {
        QList<TemplateField> f{{QStringLiteral("Коротка назва"), QStringLiteral("Z_SNAME")},
                               {QStringLiteral("Валюта"), QStringLiteral("Z_CURRENCY")},
                               {QStringLiteral("Товар-відображення"), QStringLiteral("Z_TOVAR_ID")},
                               {QStringLiteral("Шаблон"), QStringLiteral("Z_SHABLON_ID")},
                               {QStringLiteral("Примітки"), QStringLiteral("Z_NOTES")}};
        for (int p = 1; p <= 10; ++p) {
            f.append({QStringLiteral("П%1 - назва").arg(p), ParamColumn(p, "_NAME")});
            f.append({QStringLiteral("П%1 - значення").arg(p), ParamColumn(p)});
        }
        static const std::pair<const char*, const char*> listFields[] = {
            {"назва", "GRP_NAME"},
            {"група", "GRP_ID"},
            {"однакова кількість", "SYNC_NUMBER"},
            {"однакова знижка", "SYNC_DISCOUNT"},
            {"додавати кількість", "USE_NUMBER"},
            {"відображати", "VISIBLE"},
            {"друкувати", "IS_PRINT"},
            {"префікс", "PREFIX"},
        };
        for (int n = 1; n <= kListCount; ++n)
            for (const auto& [caption, suffix] : listFields)
                f.append({QStringLiteral("Список %1 - ").arg(n) + QString::fromUtf8(caption), ListColumn(n, suffix)});
        return f;
    }();
    return fields;
}

// Types are compared as text, so a blank type is not mistaken for 0. Entries of other types count
// in neither sum.
ReductionTotals CalcReductionTotals(data::MemDataSet& entries)
{
    ReductionTotals t;
    if (!entries.isActive()) return t;
    const QList<QVariant> types = orderRulesColumn(entries, QStringLiteral("ZR_TYPE_ID"));
    const QList<QVariant> rated = orderRulesColumn(entries, QStringLiteral("ZR_TOTAL_RATED"));
    for (int r = 0; r < types.size(); ++r) {
        const QString type = types[r].toString().trimmed();
        if (type == QString::number(kReductionActive)) t.total += orderRulesNumber(rated.value(r));
        else if (type == QString::number(kReductionDebt)) t.debt += orderRulesNumber(rated.value(r));
    }
    return t;
}

QString ReductionLabel(const QString& currency, const ReductionTotals& totals)
{
    const QString total = core::FormatFloat(QStringLiteral("0.00"), totals.total);
    // The debt part appears only for a positive debt; zero or a negative sum gives the short text.
    if (totals.debt > 0)
        return QStringLiteral("Всього %1: %2; Борг: %3.")
            .arg(currency, total, core::FormatFloat(QStringLiteral("0.00"), totals.debt));
    return QStringLiteral("Всього %1: %2.").arg(currency, total);
}

void ApplyReductionTotals(data::MemDataSet& order, const ReductionTotals& totals)
{
    orderRulesEdit(order);
    // The two columns are shown read-only to the user; the totals of the entries are
    // written all the same.
    const auto write = [&order](const QString& field, double value) {
        // A reference to the live definition, so lifting the flag takes effect for the write
        // below. It is put back on both the normal and the failing path, or the column would stay
        // open to the user.
        data::FieldDef& def = order.fieldDef(field);
        const bool readOnly = def.readOnly;
        def.readOnly = false;
        try {
            // Zero is stored as null, which RecalcOrder reads back as a reduction of 0.
            order.setValue(field, value != 0 ? QVariant(value) : QVariant());
        } catch (...) {
            def.readOnly = readOnly;
            throw;
        }
        def.readOnly = readOnly;
    };
    write(QStringLiteral("Z_REDUCTION"), totals.total);
    write(QStringLiteral("Z_REDUCTION_DEBT"), totals.debt);
}

// On false the output is left untouched, so the caller must not read it without having set it. A
// total of 4000 at rate 40 gives 100.
bool RatedTotal(double total, double rate, double& rated)
{
    if (rate == 0 || total == 0) return false;
    rated = total / rate;
    return true;
}

// Writes the same values into all orders of the template and returns how many rows that touched.
// Columns and values pair by position. The names become part of the statement itself
// (Z_NOTES=:Z_NOTES), so they must be real ZAKAZ columns, while the values are bound as
// parameters.
int UpdateOrdersOfTemplate(int templateKey, const QStringList& columns, const QVariantList& values)
{
    if (columns.isEmpty() || templateKey == 0) return 0;
    QStringList assignments;
    for (const QString& c : columns) assignments << c + QStringLiteral("=:") + c;
    auto q = D1->NewWriteQuery();
    q->setSql(QStringLiteral("UPDATE ZAKAZ SET ") + assignments.join(QStringLiteral(", ")) +
              QStringLiteral(" WHERE Z_ZAKAZ_DEF_ID=:TEMPLATE_KEY"));
    for (int i = 0; i < columns.size(); ++i) D1->SetParamValue(*q, columns[i], values.value(i));
    q->setParam(QStringLiteral("TEMPLATE_KEY"), templateKey);
    q->exec();
    return int(q->rowsAffected());
}

// Adds the template's lines of list n to each order of the template and returns the number of
// lines inserted. Goods an order already has in that list are skipped and their line is not
// changed, so a repeated run does not double them.
int AddListGoodsToOrders(int templateKey, int n, data::MemDataSet& templateList,
                         const std::function<void(int done, int count)>& step)
{
    if (templateKey == 0 || !templateList.isActive() || templateList.isEmpty()) return 0;
    // The orders are read in the write transaction, so lines added a moment ago count.
    auto orderRows = D1->NewWriteQuery();
    orderRows->setSql(QStringLiteral("SELECT Z_KEY_ID, Z_DISCOUNT, Z_NUMBER FROM ZAKAZ WHERE Z_ZAKAZ_DEF_ID=:T ORDER BY Z_KEY_ID"));
    orderRows->setParam(QStringLiteral("T"), templateKey);
    orderRows->open();
    orderRows->fetchAll();
    struct OrderRow {
        int key;
        double discount;
        double number;
    };
    // The orders are copied out and their query closed before the inserts begin, which also gives
    // the progress callback its total count.
    QList<OrderRow> targets;
    for (orderRows->first(); !orderRows->eof(); orderRows->next())
        targets.append({orderRows->field(0).asInteger(), orderRows->field(1).asFloat(), orderRows->field(2).asFloat()});
    orderRows->close();

    // The columns of a goods line the list holds, the key left to the generator.
    auto exists = D1->NewWriteQuery();
    exists->setSql(QStringLiteral("SELECT COUNT(*) FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE AND "
                                  "TT_DOC_ID=:TT_DOC_ID AND TT_TOVAR_ID=:TT_TOVAR_ID"));
    QStringList columns;
    {
        // This query is run for its column names, not for rows. Columns the list lacks are left
        // out, so the insert names only what it can fill.
        auto shape = D1->NewWriteQuery();
        shape->setSql(QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_KEY_ID=0"));
        shape->open();
        for (int i = 0; i < shape->fieldCount(); ++i) {
            const QString name = shape->fieldName(i);
            if (name.compare(QStringLiteral("TT_KEY_ID"), Qt::CaseInsensitive) != 0 && templateList.hasField(name))
                columns << name;
        }
        shape->close();
    }
    QStringList params;
    for (const QString& c : columns) params << QLatin1Char(':') + c;
    auto insert = D1->NewWriteQuery();
    insert->setSql(QStringLiteral("INSERT INTO DOC_TOVAR (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                   params.join(QStringLiteral(", ")) + QLatin1Char(')'));

    int added = 0;
    int done = 0;
    const QString table = ListTable(n);
    for (const OrderRow& order : std::as_const(targets)) {
        for (int r = 0; r < templateList.recordCount(); ++r) {
            // Lines are read by row index, so the template list's cursor stays where the user left
            // it.
            const QVariant goods = templateList.value(r, templateList.fieldIndex(QStringLiteral("TT_TOVAR_ID")));
            exists->close();
            exists->setParam(QStringLiteral("TT_DOC_TABLE"), table);
            exists->setParam(QStringLiteral("TT_DOC_ID"), order.key);
            exists->setParam(QStringLiteral("TT_TOVAR_ID"), goods);
            exists->open();
            const bool present = exists->field(0).asInteger() > 0;
            exists->close();
            if (present) continue;
            // The table and order key are replaced by the target's, other columns copied. In list
            // 1 the price, discount and quantity follow the order: a template price of 100 in an
            // order with discount 10 and number 3 is written as price 90, discount 10, quantity 3.
            // Other lists keep the template's values.
            for (const QString& c : std::as_const(columns)) {
                QVariant v = templateList.value(r, templateList.fieldIndex(c));
                if (c.compare(QStringLiteral("TT_DOC_TABLE"), Qt::CaseInsensitive) == 0) v = table;
                else if (c.compare(QStringLiteral("TT_DOC_ID"), Qt::CaseInsensitive) == 0) v = order.key;
                else if (n == 1 && c.compare(QStringLiteral("TT_PRICE"), Qt::CaseInsensitive) == 0)
                    v = orderRulesNumber(v) * (1 - order.discount / 100);
                else if (n == 1 && c.compare(QStringLiteral("TT_DISCOUNT"), Qt::CaseInsensitive) == 0)
                    v = order.discount;
                else if (n == 1 && c.compare(QStringLiteral("TT_NUMBER"), Qt::CaseInsensitive) == 0)
                    v = order.number;
                D1->SetParamValue(*insert, c, v);
            }
            insert->exec();
            ++added;
        }
        // Counts orders handled, including those that needed no new line, so the progress reaches
        // its full count.
        ++done;
        if (step) step(done, int(targets.size()));
    }
    return added;
}

} // namespace orders
