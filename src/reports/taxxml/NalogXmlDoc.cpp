/*
 * Reads the current tax invoice from a header query and an optional goods query and turns its
 * fields into checked text, dates, amounts and VAT column sums. Lookups go through Field, so the
 * object holds no row of its own and its answers change when either query moves. A value the form
 * cannot carry ends in Refuse, which throws a Refusal built from Label, WordOf and WhereOf. The
 * goods line number is shared state: the code walking the goods sets it so that messages can name
 * the line. CheckPrintedFormRates applies the same rate rule to a single joined print dataset.
 */
#include "reports/taxxml/NalogXmlDoc.h"

#include "core/data/Rounding.h"
#include "core/session/DisplayFormat.h"
#include "core/settings/ShortDate.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "platform/db/Query.h"
#include "platform/text/CodePages.h"
#include "reports/taxxml/TaxXmlText.h"

#include <QStringList>

namespace reports::taxxml {

namespace nalog_doc_detail {

// Ties a column name to the Ukrainian word WordOf shows for it. The words are read back with
// fromUtf8, so they must stay UTF-8. A column missing here appears in messages under its raw name.
struct FieldWord {
    const char* name;
    const char* word;
};

// What each field the files carry is, in the user's words.
const FieldWord kFieldWords[] = {
    {"N_NUMBER", "номер"},
    {"N_DDATE", "дата"},
    {"N_TERMS", "форма проведених розрахунків"},
    {"N_DOG_KIND", "вид договору"},
    {"N_DOG_NUMBER", "номер договору"},
    {"N_VAT0_ARTICLE_LNAME", "стаття звільнення від ПДВ"},
    {"N_ORIG_CODE", "код причини невидачі покупцю"},
    {"N_K_NUMBER", "номер накладної, що коригується"},
    {"N_K_DATE", "дата накладної, що коригується"},
    {"N_VAT", "сума ПДВ"},
    {"M_CODE", "код ЄДРПОУ"},
    {"M_LNAME", "повна назва"},
    {"M_NALOG", "індивідуальний податковий номер"},
    {"M_ADDRESS", "адреса"},
    {"M_TEL", "телефон"},
    {"M_SVID_NO", "номер свідоцтва платника ПДВ"},
    {"M_BUCH", "бухгалтер"},
    {"F_LNAME", "повна назва"},
    {"F_B_CODE", "код ЄДРПОУ"},
    {"F_B_NALOG", "індивідуальний податковий номер"},
    {"F_B_ADDR", "адреса"},
    {"F_B_TEL", "телефон"},
    {"F_B_SVID_NO", "номер свідоцтва платника ПДВ"},
    {"TT_LNAME", "назва"},
    {"TT_P10", "додатковий опис"},
    {"TT_UKTZED", "код УКТ ЗЕД"},
    {"TT_UNIT", "одиниця виміру"},
    {"TT_KOREG_REASON", "причина коригування"},
    {"DD_C_REG", "код області"},
    {"DD_C_RAJ", "код району"},
    {"DD_C_STI", "код інспекції"},
};

} // namespace nalog_doc_detail

double FormAmount(double value) { return core::RoundAmount(value, -2, core::drHalfAwayFromZero); }

// Rounds once more after adding, because kopeck amounts are not exact in binary: 0.1 + 0.2 gives
// 0.30000000000000004 and must come out as 0.30.
double VatColumnSums::Total(const std::array<double, VatColumnCount>& amounts)
{
    double total = 0;
    for (double a : amounts) total += a;
    return FormAmount(total);
}

QString GoodsSql()
{
    // The key after the name fixes the order of lines with equal names. Line numbers in messages
    // and in the files count rows in this order. Lines are matched by document id together with
    // the table name, not by id alone.
    return QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:N_KEY_ID) AND (TT_DOC_TABLE='NALOG')  "
                          "ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID");
}

NalogXmlDoc::NalogXmlDoc(db::Query& head, db::Query* goods) : m_head(head), m_goods(goods) {}

bool NalogXmlDoc::IsAdjustment() const { return Field(QStringLiteral("N_IS_KOREG")).asInteger() == -1; }

db::Field NalogXmlDoc::Field(const QString& name) const
{
    // The header wins when both queries have a column of this name. The goods query is consulted
    // only when it was given and is open.
    int index = m_head.fieldIndex(name);
    if (index >= 0) return m_head.field(index);
    if (m_goods && m_goods->isOpen() && (index = m_goods->fieldIndex(name)) >= 0) return m_goods->field(index);
    throw VedError(QStringLiteral("Поле не знайдене: ") + name);
}

QString NalogXmlDoc::Raw(const QString& name) const
{
    const QString value = Field(name).asString();
    const QString bad = platform::FirstUnencodable(value, platform::CodePage::Ansi);
    if (!bad.isEmpty()) {
        // Two units are a surrogate pair, joined here into one code point so that the message
        // shows the real character number.
        const char32_t code = bad.size() == 2 ? QChar::surrogateToUcs4(bad[0], bad[1]) : bad[0].unicode();
        // The code is padded to four hex digits, so «é» is reported as U+00E9.
        Refuse(WordOf(name) + QStringLiteral(" містить символ «%1» (U+%2), якого немає в кодуванні windows-1251")
                                  .arg(bad, QStringLiteral("%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper()),
               WhereOf(name));
    }
    return value;
}

QString NalogXmlDoc::Text(const QString& name) const { return XmlEscape(Raw(name)); }

bool NalogXmlDoc::IsBlank(const QString& name) const
{
    const db::Field f = Field(name);
    return f.isNull() || f.asString().trimmed().isEmpty();
}

QDate NalogXmlDoc::Date(const QString& name) const
{
    const db::Field f = Field(name);
    return f.isNull() ? QDate() : f.asDate();
}

double NalogXmlDoc::Number(const QString& name) const { return Field(name).asFloat(); }

VatColumn NalogXmlDoc::LineVatColumn() const
{
    using namespace nalog_doc_detail;
    // -1 means the line carries its own taxes. Code and percent are then both taken from the line,
    // otherwise both from the document, and never one from each.
    const bool own = Field(QStringLiteral("TT_LOCAL_TAXES")).asInteger() == -1;
    const QString code = Field(own ? QStringLiteral("TT_VAT_RATE") : QStringLiteral("N_VAT_RATE")).asString().trimmed();
    const db::Field percent = Field(own ? QStringLiteral("TT_VAT_VAL") : QStringLiteral("N_VAT_VAL"));
    // The editor tells the same before the document is saved.
    const QString rate =
        sales::taxinvoice::RateWithoutFormColumn(code, percent.isNull() ? QVariant() : QVariant(percent.asFloat()));
    // An empty answer means the forms have a column for this rate, so whatever is not one of the
    // three codes below is the basic rate.
    if (rate.isEmpty()) {
        if (code == QLatin1String("01")) return ZeroUkraineColumn;
        if (code == QLatin1String("02")) return ZeroExportColumn;
        if (code == QLatin1String("-")) return ExemptColumn;
        return BasicRateColumn;
    }
    // All three values go into one arg call, so a «%3» inside a goods name is not taken for a
    // placeholder.
    Refuse(QStringLiteral("товар у рядку %1 («%2») має %3, ")
                   .arg(QString::number(m_goodsLine), Field(QStringLiteral("TT_LNAME")).asString().trimmed(), rate) +
               sales::taxinvoice::FormColumnsText(),
           WhereOf(QStringLiteral("TT_VAT_RATE")));
}

VatColumnSums NalogXmlDoc::VatColumnTotals(db::Query& goods)
{
    VatColumnSums sums;
    int line = 0;
    for (goods.first(); !goods.eof(); goods.next()) {
        SetGoodsLine(++line);
        const VatColumn c = LineVatColumn();
        sums.used[c] = true;
        // Each row is rounded before it is added, so the column equals the sum of the rows as
        // written: three lines of 33.333 give 99.99, not 100.00.
        sums.net[c] += Amount(QStringLiteral("TT_TOTAL_NET"));
        sums.vat[c] += Amount(QStringLiteral("TT_VAT"));
    }
    // Ends the walk: messages stop naming a line, and goods is back on its first row.
    SetGoodsLine(0);
    goods.first();
    int inUse = 0, column = -1;
    for (int c = 0; c < VatColumnCount; ++c)
        if (sums.used[c]) {
            ++inUse;
            column = c;
        }
    // No line used a column, so the document's own rate picks one. The list must keep the order of
    // VatColumn, since the index found becomes the column. An unknown code returns sums with no
    // column in use.
    if (column < 0) {
        const QString code = Field(QStringLiteral("N_VAT_RATE")).asString().trimmed();
        const QStringList codes{QStringLiteral("+"), QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("-")};
        column = int(codes.indexOf(code));
        if (column < 0) return sums;
        sums.used[column] = true;
        sums.net[column] = Amount(QStringLiteral("N_TOTAL_NET"));
    }
    // One column: the document's VAT as it computed it (from its total, when its lines
    // were kept finer than kopecks).
    if (inUse <= 1) sums.vat[column] = Amount(QStringLiteral("N_VAT"));
    // Gross is made from the rounded net and VAT, so the three amounts of a column agree to the
    // kopeck. The rounding of the sums removes what binary addition leaves behind.
    for (int c = 0; c < VatColumnCount; ++c) {
        sums.net[c] = FormAmount(sums.net[c]);
        sums.vat[c] = FormAmount(sums.vat[c]);
        sums.gross[c] = FormAmount(sums.net[c] + sums.vat[c]);
    }
    return sums;
}

double NalogXmlDoc::Amount(const QString& name) const { return FormAmount(Number(name)); }

bool NalogXmlDoc::IsService() const
{
    return Field(QStringLiteral("TT_KIND")).asString().trimmed().toLower() == QLatin1String("service");
}

QString NalogXmlDoc::Label() const
{
    const QDate date = Date(QStringLiteral("N_DDATE"));
    return (IsAdjustment() ? QStringLiteral("Розрахунок коригування № ") : QStringLiteral("Податкову накладну № ")) +
           m_head.field(QStringLiteral("N_NUMBER")).asString() +
           (IsNoDate(date) ? QString() : QStringLiteral(" від ") + core::ShortDateText(date));
}

void NalogXmlDoc::RefuseValue(const QString& name, const QString& requirement) const
{
    // Refuse does not return, so the second message is reached only for a value that is filled in
    // but unsuitable.
    if (IsBlank(name))
        Refuse(QStringLiteral("не вказано: ") + WordOf(name) + QStringLiteral("; потрібно: ") + requirement,
               WhereOf(name));
    Refuse(WordOf(name) + QStringLiteral(" «") + Field(name).asString() + QStringLiteral("» не підходить; потрібно: ") +
               requirement,
           WhereOf(name));
}

void NalogXmlDoc::Refuse(const QString& what, const QString& where) const
{
    // Label reads N_IS_KOREG, N_DDATE and N_NUMBER, so the header query must have these columns
    // for a refusal to be worded.
    throw Refusal(Label() + QStringLiteral(" не можна ") + m_action + QStringLiteral(": ") + what +
                  QStringLiteral(".\r\nВиправте ") + where + QStringLiteral("."));
}

QString NalogXmlDoc::WhereOf(const QString& name) const
{
    // The firm's name is read only when the query has the column; without it the refusal still
    // goes out, with nothing between the quotes.
    const QString ownFirm = m_head.fieldIndex(QStringLiteral("M_SNAME")) >= 0
        ? m_head.field(QStringLiteral("M_SNAME")).asString() : QString();
    if (name.startsWith(QLatin1String("M_")))
        return QStringLiteral("в довіднику «Наші фірми», фірма «%1»").arg(ownFirm);
    if (name.startsWith(QLatin1String("F_")))
        return QStringLiteral("в довіднику «Фірми», фірма «%1»")
            .arg(m_head.fieldIndex(QStringLiteral("F_SNAME")) >= 0 ? m_head.field(QStringLiteral("F_SNAME")).asString()
                                                                   : QString());
    if (name.startsWith(QLatin1String("DD_")))
        return QStringLiteral("в довіднику «Податкові інспекції України» або виберіть іншу інспекцію для нашої "
                              "фірми «%1»").arg(ownFirm);
    return IsAdjustment() ? QStringLiteral("в розрахунку коригування") : QStringLiteral("в податковій накладній");
}

QString NalogXmlDoc::WordOf(const QString& name) const
{
    using namespace nalog_doc_detail;
    QString word = name;
    for (const FieldWord& w : kFieldWords)
        if (name == QLatin1String(w.name)) word = QString::fromUtf8(w.word);
    if (name.startsWith(QLatin1String("M_"))) return word + QStringLiteral(" нашої фірми");
    if (name.startsWith(QLatin1String("F_"))) return word + QStringLiteral(" покупця");
    if (name.startsWith(QLatin1String("DD_"))) return word + QStringLiteral(" податкової інспекції");
    if (name.startsWith(QLatin1String("TT_")) && m_goodsLine > 0)
        return word + QStringLiteral(" товару в рядку %1").arg(m_goodsLine);
    return word;
}

void CheckPrintedFormRates(db::Query& dataSet)
{
    // The print dataset holds header and goods columns in the same row, so it serves as the header
    // query and no goods query is needed.
    NalogXmlDoc d(dataSet, nullptr);
    d.SetRefusedAction(QStringLiteral("надрукувати"));
    const int position = dataSet.recNo();
    // Run on both ways out, after the walk and before a refusal is passed on, so the caller finds
    // its row again. A negative record number is not restored.
    const auto back = [&] {
        if (position >= 0) dataSet.setRecNo(position);
    };
    int line = 0;
    try {
        for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
            // A document without lines has one row with its lines' columns empty.
            if (dataSet.field(QStringLiteral("TT_KEY_ID")).isNull()) continue;
            // Rows without a goods key were skipped above, so the number counts real goods lines.
            d.SetGoodsLine(++line);
            // Called for its refusal alone; the column it returns is not needed here.
            d.LineVatColumn();
        }
    } catch (...) {
        back();
        throw;
    }
    back();
}

} // namespace reports::taxxml
