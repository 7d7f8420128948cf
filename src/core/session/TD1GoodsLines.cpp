// Goods lines of documents: a new line copies a directory goods item, and a document's
// lines read as one text ("name - 2 шт (colour: red), …") for mails and captions.
#include "core/session/TD1.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1DataSetRows_p.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

namespace td1goods {

// Goods line ← goods item, copied as they are.
struct CopiedColumn {
    // Column written in the document line; the goods column it is filled from stands beside it, so
    // the order inside each pair matters.
    const char* line;
    const char* item;
};

// Built on first use and read by addLine for both kinds of goods source. Only the names and hidden
// marks of the ten parameters are here, not their values TT_P1 to TT_P10, and listText leaves out
// a parameter whose value is empty. The category, the goods key and TT_INPRICE are missing too,
// because addLine reads them through typed getters.
const QList<CopiedColumn>& valueColumns()
{
    static const QList<CopiedColumn> columns = [] {
        QList<CopiedColumn> c = {
            {"TT_SNAME", "TV_SNAME"},
            {"TT_LNAME", "TV_LNAME"},
            {"TT_RNAME", "TV_RNAME"},
            {"TT_UNIT", "TV_UNIT"},
            {"TT_KIND", "TV_KIND"},
            {"TT_CODE", "TV_CODE"},
            {"TT_UKTZED", "TV_UKTZED"},
            {"TT_LOCAL_TAXES", "TV_LOCAL_TAXES"},
            {"TT_VAT_VAL", "TV_VAT_VAL"},
            {"TT_NR_VAL", "TV_NR_VAL"},
            {"TT_P1_NAME", "TV_P1_NAME"},   {"TT_P2_NAME", "TV_P2_NAME"},   {"TT_P3_NAME", "TV_P3_NAME"},
            {"TT_P4_NAME", "TV_P4_NAME"},   {"TT_P5_NAME", "TV_P5_NAME"},   {"TT_P6_NAME", "TV_P6_NAME"},
            {"TT_P7_NAME", "TV_P7_NAME"},   {"TT_P8_NAME", "TV_P8_NAME"},   {"TT_P9_NAME", "TV_P9_NAME"},
            {"TT_P10_NAME", "TV_P10_NAME"}, {"TT_P1_HIDDEN", "TV_P1_HIDDEN"}, {"TT_P2_HIDDEN", "TV_P2_HIDDEN"},
            {"TT_P3_HIDDEN", "TV_P3_HIDDEN"}, {"TT_P4_HIDDEN", "TV_P4_HIDDEN"}, {"TT_P5_HIDDEN", "TV_P5_HIDDEN"},
            {"TT_P6_HIDDEN", "TV_P6_HIDDEN"}, {"TT_P7_HIDDEN", "TV_P7_HIDDEN"}, {"TT_P8_HIDDEN", "TV_P8_HIDDEN"},
            {"TT_P9_HIDDEN", "TV_P9_HIDDEN"}, {"TT_P10_HIDDEN", "TV_P10_HIDDEN"},
            {"TT_FORMULA_INPRICE", "TV_FORMULA_INPRICE"},
            {"TT_FORMULA_PRICE", "TV_FORMULA_PRICE"},
            {"TT_FORMULA_NUMBER", "TV_FORMULA_NUMBER"},
        };
        return c;
    }();
    return columns;
}

// The goods item's current row, whichever dataset holds it.
struct ItemReader {
    // These functions let one addLine serve a db::Query and a MemDataSet, whose accessors differ.
    // The lambdas put here hold the goods dataset by reference, so a reader must not outlive the
    // AddGoodsLine call that made it.
    std::function<QVariant(const QString&)> value;
    std::function<int(const QString&)> asInteger;
    std::function<double(const QString&)> asFloat;
};

// Appends one line and posts it, or throws and leaves no new line in insert state. The goods item
// is read at its current row, so the caller has to place it there first.
void addLine(const ItemReader& item, data::MemDataSet& lines, double quantity, double price, double startPrice,
             double discount, const QString& currency, const QStringList& extraNames, const QVariantList& extraValues)
{
    // Checked before anything is posted or appended, so a mismatched call leaves the lines as they
    // were.
    if (extraNames.size() != extraValues.size())
        throw ProgramError(QStringLiteral("Помилка програми. Значень полів не стільки, скільки полів"));
    using State = data::MemDataSet::State;
    // A line still being edited is posted first, which keeps its values apart from the new one.
    // This stands outside the try block on purpose of order: if the post throws, nothing has been
    // appended and the open line is not cancelled.
    if (lines.state() == State::Edit || lines.state() == State::Insert) lines.post();
    lines.append();
    try {
        lines.setValue(QStringLiteral("TT_IS_ZAKAZ"), 0);
        lines.setValue(QStringLiteral("TT_PRICE0"), startPrice);
        lines.setValue(QStringLiteral("TT_DISCOUNT"), discount);
        lines.setValue(QStringLiteral("TT_PRICE"), price);
        lines.setValue(QStringLiteral("TT_CURRENCY"), currency);
        lines.setValue(QStringLiteral("TT_NUMBER"), quantity);
        lines.setValue(QStringLiteral("TT_CAT_ID"), item.asInteger(QStringLiteral("TV_CAT_ID")));
        lines.setValue(QStringLiteral("TT_TOVAR_ID"), item.asInteger(QStringLiteral("TV_KEY_ID")));
        for (const CopiedColumn& c : valueColumns())
            lines.setValue(QString::fromLatin1(c.line), item.value(QString::fromLatin1(c.item)));
        lines.setValue(QStringLiteral("TT_INPRICE"), item.asFloat(QStringLiteral("TV_INPRICE")));
        // Extra fields come last, so they win over the values set above: TT_UNIT among extraNames
        // replaces the unit just copied from TV_UNIT.
        for (int i = 0; i < extraNames.size(); ++i) lines.setValue(extraNames[i], extraValues[i]);
        lines.post();
    } catch (...) {
        // No half-copied line stays behind.
        if (lines.state() == State::Insert) lines.cancel();
        throw;
    }
}

// Makes one piece of text for each row that has a name and joins the pieces with the separator. A
// row named "Paint" with quantity 2, unit "шт" and parameter "colour" set to "red" gives "Paint -
// 2 шт (colour: red)". No rows, or rows without names, give an empty string.
QString listText(td1rows::Rows& rows, const QString& nameField, const QString& separator)
{
    QString result;
    while (rows.next()) {
        const QString name = rows.text(nameField);
        if (name.isEmpty()) continue;
        result += name;
        // Any positive quantity is listed, fractions (0.5 kg) included.
        const QVariant number = rows.value(QStringLiteral("TT_NUMBER"));
        // A null, zero or negative quantity drops the unit as well, leaving the name and its
        // parameters. The number is only tested as a double; what is printed is the row's own text
        // for it.
        if (!number.isNull() && number.toDouble() > 0)
            result += QStringLiteral(" - ") + rows.text(QStringLiteral("TT_NUMBER")) + QLatin1Char(' ') +
                      rows.text(QStringLiteral("TT_UNIT"));
        QString params;
        for (int p = 1; p <= 10; ++p) {
            const QString n = QString::number(p);
            const QVariant hidden = rows.value(QStringLiteral("TT_P") + n + QStringLiteral("_HIDDEN"));
            // Only -1 hides a parameter; null and 0 both leave it visible.
            if (!hidden.isNull() && hidden.toInt() == -1) continue;
            const QString paramName = rows.text(QStringLiteral("TT_P") + n + QStringLiteral("_NAME"));
            const QString paramValue = rows.text(QStringLiteral("TT_P") + n);
            // A parameter needs both its name and its value, so a half-filled one never prints a
            // bare "colour: ".
            if (paramName.isEmpty() || paramValue.isEmpty()) continue;
            params += paramName + QStringLiteral(": ") + paramValue + QStringLiteral(", ");
        }
        // Each parameter adds ", " at its end. For "colour: red, size: L, " the trim takes the
        // last space and the chop the last comma, which gives "colour: red, size: L".
        params = params.trimmed();
        if (params.endsWith(QLatin1Char(','))) params.chop(1);
        if (!params.isEmpty()) result += QStringLiteral(" (") + params + QLatin1Char(')');
        result += separator;
    }
    // The loop puts a separator after each listed row, so one too many is left: with "; " two rows
    // give "A; B; ", cut here to "A; B".
    if (!result.isEmpty()) result.chop(separator.size());
    return result;
}

} // namespace td1goods

void TD1::AddGoodsLine(const db::Query& goodsItem, data::MemDataSet& lines, double quantity, double price,
                       double startPrice, double discount, const QString& currency, const QStringList& extraNames,
                       const QVariantList& extraValues)
{
    td1goods::ItemReader item{
        [&goodsItem](const QString& f) { return goodsItem.field(f).asVariant(); },
        [&goodsItem](const QString& f) { return goodsItem.field(f).asInteger(); },
        [&goodsItem](const QString& f) { return goodsItem.field(f).asFloat(); },
    };
    // The lambdas above have not run yet, so a closed or empty query is refused before any field
    // is read and before the lines are touched.
    if (!goodsItem.isOpen() || goodsItem.isEmpty())
        throw ProgramError(QStringLiteral("Помилка програми. Товар для рядка документа не вибрано"));
    td1goods::addLine(item, lines, quantity, price, startPrice, discount, currency, extraNames, extraValues);
}

// Takes the same path for a goods item held in memory; the difference lies in the accessors and in
// isActive() standing for isOpen().
void TD1::AddGoodsLine(const data::MemDataSet& goodsItem, data::MemDataSet& lines, double quantity, double price,
                       double startPrice, double discount, const QString& currency, const QStringList& extraNames,
                       const QVariantList& extraValues)
{
    td1goods::ItemReader item{
        [&goodsItem](const QString& f) { return goodsItem.value(f); },
        [&goodsItem](const QString& f) { return goodsItem.asInteger(f); },
        [&goodsItem](const QString& f) { return goodsItem.asFloat(f); },
    };
    if (!goodsItem.isActive() || goodsItem.isEmpty())
        throw ProgramError(QStringLiteral("Помилка програми. Товар для рядка документа не вибрано"));
    td1goods::addLine(item, lines, quantity, price, startPrice, discount, currency, extraNames, extraValues);
}

// MemRows gives listText the same way of walking rows as QueryRows does in the overload below, so
// both sources produce text by the same rules.
QString TD1::GoodsListText(const QString& nameField, const QString& separator, data::MemDataSet& lines)
{
    td1rows::MemRows rows(lines);
    return td1goods::listText(rows, nameField, separator);
}

QString TD1::GoodsListText(const QString& nameField, const QString& separator, db::Query& lines)
{
    td1rows::QueryRows rows(lines);
    return td1goods::listText(rows, nameField, separator);
}

// --- special taxation of many goods and the goods picker -----------------------------------

namespace td1goods {

// Returned by reference so that SetLocalTaxesDialog can assign to it. It is empty until then, and
// SetGoodsLocalTaxes throws.
TD1::LocalTaxesDialog& localTaxesDialog()
{
    static TD1::LocalTaxesDialog dialog;
    return dialog;
}

// Empty until SetTovarSelectPicker fills it. Unlike the taxation dialog, a lacking picker is no
// error: ShowTovarSelect just returns, and HasTovarSelectPicker tells callers beforehand.
TD1::TovarSelectPicker& tovarSelectPicker()
{
    static TD1::TovarSelectPicker picker;
    return picker;
}

} // namespace td1goods

void TD1::SetLocalTaxesDialog(LocalTaxesDialog dialog) { td1goods::localTaxesDialog() = std::move(dialog); }

// Has the user fill in one record of taxation values, then writes it to the TOVAR rows whose keys
// are given. Declining the dialog or the confirmation returns false before anything is written;
// otherwise the result is that of UpdateRecord.
bool TD1::SetGoodsLocalTaxes(const QString& keys, const core::SettingsList& settings)
{
    // Keys travel into the statement as they stand, so only a list of integers is taken.
    const QString list = core::RequireIntegerList(keys);
    // A copy is called, so setting another dialog while this one runs does not destroy the
    // function in use.
    const LocalTaxesDialog dialog = td1goods::localTaxesDialog();
    if (!dialog) throw ProgramError(QStringLiteral("Помилка програми. Вікно особливого оподаткування не підключено"));
    data::MemDataSet record;
    record.setFieldDefs({{QStringLiteral("TV_LOCAL_TAXES"), data::FieldKind::SmallInt},
                         {QStringLiteral("TV_VAT_RATE"), data::FieldKind::String, 20},
                         {QStringLiteral("TV_VAT_VAL"), data::FieldKind::Float},
                         {QStringLiteral("TV_VAT0_ARTICLE_ID"), data::FieldKind::Integer}});
    QList<FieldFormat> formats;
    SetFieldFormats(record, formats);
    record.createDataSet();
    record.append();
    // Starting values for the dialog. TV_VAT0_ARTICLE_ID gets none here, so it is left to the
    // dialog to fill.
    record.setValue(QStringLiteral("TV_LOCAL_TAXES"), -1);
    record.setValue(QStringLiteral("TV_VAT_RATE"), QStringLiteral("-"));
    record.setValue(QStringLiteral("TV_VAT_VAL"), 0);
    if (!dialog(record, settings)) return false;
    if (core::messageDlg(QStringLiteral("Оновити значення особливого оподаткування для всіх вибраних товарів?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return false;
    using State = data::MemDataSet::State;
    // The dialog may return with the record still open, as append() left it; posting completes it
    // before the values are read.
    if (record.state() == State::Edit || record.state() == State::Insert) record.post();
    const QStringList fields{QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_RATE"), QStringLiteral("TV_VAT_VAL"),
                             QStringLiteral("TV_VAT0_ARTICLE_ID")};
    QVariantList values;
    // Values are collected in the order of the field names, so each one stands at the index of its
    // field.
    for (const QString& f : fields) values << record.value(f);
    // The checked keys go in as a single key value, such as "5,8,12", and not as three values.
    return UpdateRecord(QStringLiteral("TOVAR"), {QStringLiteral("TV_KEY_ID")}, {list}, fields, values, true, false);
}

void TD1::SetTovarSelectPicker(TovarSelectPicker picker) { td1goods::tovarSelectPicker() = std::move(picker); }
bool TD1::HasTovarSelectPicker() { return static_cast<bool>(td1goods::tovarSelectPicker()); }

void TD1::ShowTovarSelect(data::MemDataSet& lines, const QString& currency, const QDate& date, int goodsGroup,
                          int priceType, int firmKey, bool incoming, int myFirmKey, double vatRate, double taxRate,
                          const core::SettingsList& settings, const QString& docTable)
{
    const TovarSelectPicker picker = td1goods::tovarSelectPicker();
    if (!picker) return;
    TovarSelectArgs args;
    // The picker receives addresses of the caller's lines and settings, not copies. They hold for
    // the length of this call, so a picker must not keep args.settings for later unless the
    // caller's object lives on.
    args.lines = &lines;
    args.currency = currency;
    args.date = date;
    args.goodsGroup = goodsGroup;
    args.priceType = priceType;
    args.firmKey = firmKey;
    args.incoming = incoming;
    args.myFirmKey = myFirmKey;
    args.vatRate = vatRate;
    args.taxRate = taxRate;
    args.settings = &settings;
    args.docTable = docTable;
    picker(args);
}
