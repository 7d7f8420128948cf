/*
 * Computes goods prices and builds the SQL for stock, reservation and parameter control, with no
 * window involved. The Reserve fragments work only inside a query where ALLDOCS has the alias AD.
 * For parameter control, ParamStockCount takes the statement of ParamStockSql, which joins one
 * branchSql per document table, binds its parameters, copies the rows and leaves the counting to
 * CountParamMatches. Only ParamStockCount and RecalcSelectedStock go to the database; the price
 * functions work on the values or the record they are given.
 */
#include "directories/goods/GoodsRules.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/Formula.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <cmath>

namespace goods {

// --- automatic prices ---------------------------------------------------------------------------

bool AutoPricesOn(const core::SettingsList& settings)
{
    return settings.value(QStringLiteral("Товари: включити автоціну")).trimmed() == QLatin1String("-1");
}

double AutoPricePercent(const core::SettingsList& settings, int n)
{
    double value = 100;
    if (!framework::ParseUserNumber(settings.value(QStringLiteral("Товари: автоціна%1").arg(n)), value)) return 100;
    return value;
}

void ApplyAutoPrices(data::MemDataSet& record, const core::SettingsList& settings)
{
    if (!AutoPricesOn(settings) || !record.isActive() || record.isEmpty()) return;
    using State = data::MemDataSet::State;
    // The record stays in edit afterwards; posting it is left to the caller.
    if (record.state() != State::Edit && record.state() != State::Insert) record.edit();
    const double price1 = record.asFloat(QStringLiteral("TV_PRICE1"));
    for (int n = 2; n <= 5; ++n) {
        const QString field = QStringLiteral("TV_PRICE%1").arg(n);
        const double price = AutoPricePercent(settings, n) * price1 / 100;
        // With TV_PRICE1 200 and a percentage of 90 the price is 180. A null field is written even
        // when the result is 0, while a difference within the tolerance leaves the field
        // untouched.
        if (record.isNull(field) || std::fabs(record.asFloat(field) - price) > 0.000001) record.setValue(field, price);
    }
}

// --- the prices of a picked line ----------------------------------------------------------------

LinePrices CalcLinePrices(const LineInput& in)
{
    LinePrices out;
    const double factor = in.factor == 0 ? 1 : in.factor;
    // The percentages are added, not compounded: 20 and 5 give 1.25. When the catalogue price
    // holds no VAT the divisor is 1.
    const double divisor = in.catalogWithVat ? 1 + in.vatRate / 100 + in.taxRate / 100 : 1;
    // Traced for a catalogue price of 120 that includes 20 percent VAT, with rate and factor 1,
    // discount 10 and number 2: docPrice0 is 100, docPrice 90, totalNet 180, vat 36 and total 216.
    out.docPrice0 = in.catalogPrice * in.rate / factor / divisor;
    out.docInPrice = in.inPrice * in.rate / factor / divisor;
    out.docPrice = (1 - in.discount / 100) * out.docPrice0;
    out.totalNet = in.number * out.docPrice;
    out.vat = in.vatRate / 100 * out.totalNet;
    // The tax of taxRate is part of total but not of vat, so total can exceed totalNet + vat.
    out.total = out.totalNet + in.vatRate / 100 * out.totalNet + out.totalNet * in.taxRate / 100;
    return out;
}

// --- stock -------------------------------------------------------------------------------------

bool IsTaxInvoiceUktzed(const QString& code)
{
    if (code.size() != 10) return false;
    // Compared by range because QChar::isDigit would also accept the digits of other scripts.
    for (QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool KeptOnStock(const QString& kind)
{
    const QString k = kind.trimmed().toLower();
    return k != QLatin1String("service") && k != QLatin1String("transport");
}

bool RecalcSelectedStock(const QString& keys, const std::function<void(int done)>& step)
{
    const QStringList list = core::RequireIntegerList(keys).split(QLatin1Char(','), Qt::SkipEmptyParts);
    try {
        D1->StartWrite();
        db::Query& q = D1->WriteQuery();
        q.close();
        q.setSql(QStringLiteral("execute procedure UPD_TOVAR_SKLAD(:TV_KEY_ID)"));
        q.prepare();
        int done = 0;
        for (const QString& key : list) {
            // The statement is prepared once and only its parameter changes. All keys share one
            // transaction, so a failure at one key undoes those done before it.
            q.setParam(QStringLiteral("TV_KEY_ID"), key.trimmed().toInt());
            q.exec();
            if (step) step(++done);
        }
        D1->CommitWrite();
        return true;
    } catch (const db::DbError& e) {
        // Nothing of the run stays, and the user learns why.
        D1->ReportDbWriteError(e);
        return false;
    }
}

QString ReserveFirstSql(int goodsKey)
{
    // SUM over no lines is NULL, which makes the comparison in ReserveCondition unknown, so a
    // document without the item is left out.
    return QStringLiteral("(select SUM(TT_NUMBER) from DOC_TOVAR TT  where  TT.TT_DOC_TABLE IN ('SCHET','DOG') and "
                          "TT.TT_DOC_TABLE=AD.FTABLENAME and TT.TT_DOC_ID=AD.QKEY_ID and AD.QACTIVE=-1 and "
                          "AD.QIS_TEMPLATE=0 and AD.QIS_DELETED=0 and TT.TT_TOVAR_ID=%1)")
        .arg(goodsKey);
}

QString ReserveSecondSql(int goodsKey)
{
    // Follows TBL_SLAVE from the document to the waybills and acts made under it. The coalesce to
    // 0 is needed: with NULL the comparison could not become true, and a document with nothing
    // issued yet would not count as reserving.
    return QStringLiteral("(select coalesce(SUM(DT.TT_NUMBER), 0) from TBL_SLAVE TS  left join DOC_TOVAR DT on "
                          "DT.TT_DOC_TABLE=TS.TS_SLAVE_TABLE and DT.TT_DOC_ID=TS.TS_SLAVE_ID  left join ALLDOCS VD on "
                          "VD.FTABLENAME=TS.TS_SLAVE_TABLE and VD.QKEY_ID=TS.TS_SLAVE_ID  where TS.TS_MASTER_TABLE="
                          "AD.FTABLENAME and TS.TS_MASTER_ID=AD.QKEY_ID and TS.TS_MASTER_TABLE in ('SCHET','DOG') and "
                          "VD.QACTIVE=-1 and VD.QIS_TEMPLATE=0 and VD.QIS_DELETED=0 and DT.TT_TOVAR_ID=%1 and "
                          "DT.TT_DOC_TABLE in ('RASHOD','ACT'))")
        .arg(goodsKey);
}

QString ReserveCondition(int goodsKey)
{
    // Ordered 10 and issued 4 gives 10 > 4.0001, still reserved; issued 10 gives 10 > 10.0001,
    // finished. A remainder of up to 0.0001 counts as nothing.
    return ReserveFirstSql(goodsKey) + QStringLiteral(" > 0.0001+") + ReserveSecondSql(goodsKey);
}

QString GoodsDocumentsCondition(const QString& keys)
{
    // FTABLENAME and QKEY_ID carry no alias and come from the surrounding document query. EXISTS
    // keeps a document with several matching lines to one row.
    return QStringLiteral("(exists (select TT_KEY_ID from DOC_TOVAR where TT_DOC_TABLE=FTABLENAME and "
                          "TT_DOC_ID=QKEY_ID and TT_TOVAR_ID in (") +
           core::RequireIntegerList(keys) + QStringLiteral(")))");
}

QString ReserveExportSql(int goodsKey)
{
    const QString first = ReserveFirstSql(goodsKey);
    const QString second = ReserveSecondSql(goodsKey);
    // The fragments are repeated because WHERE cannot use the aliases F1F and F2F. Both are
    // bracketed, so they can simply be joined by a minus: 10 and 4 give 6 in F3F.
    return QStringLiteral("SELECT AD.*, ") + first + QStringLiteral(" as F1F,") + second + QStringLiteral(" as F2F,") +
           first + QLatin1Char('-') + second + QStringLiteral(" as F3F FROM ALLDOCS AD  WHERE  (AD.QIS_DELETED=0) and ") +
           first + QStringLiteral(" > 0.0001+") + second + QStringLiteral(" ORDER BY FTABLENAME, QDATE, QNUMBER");
}

// --- stock control of goods parameters ----------------------------------------------------------

QString ParamControl::columnOne() const
{
    // With both parameters controlled this column holds the start of the range; with only the
    // second, the single value is looked up in TT_P_NUM2. Numbers outside 1 to 10 count as not
    // controlled.
    if (first >= 1 && first <= 10) return QStringLiteral("TT_P_NUM1");
    if (second >= 1 && second <= 10) return QStringLiteral("TT_P_NUM2");
    return QString();
}

QString ParamControl::columnTwo() const { return rangeMode() ? QStringLiteral("TT_P_NUM2") : columnOne(); }

namespace {

struct Branch {
    const char* sign;
    const char* table;
    const char* alias;
    const char* firmAlias;
    const char* prefix;   // of the document's columns
    const char* numberColumn;
    bool offer;           // has an offer flag
    bool throughOrders;   // the lines of composite orders hung on its goods lines
};

// The document tables whose lines bring a parameter in or take it out. The prefix must yield
// columns ending in KEY_ID, F_ID, ACTIVE, IS_DELETED and IS_TEMPLATE, and IS_OFFER where offer is
// set. The alias R can appear twice because each row becomes a SELECT of its own.
const Branch kBranches[] = {
    {"+", "OSTATIN", "OIN", "OINF", "OIN_", "OIN_NUMBER", false, false},
    {"+", "PRIHODIN", "PIN", "PINF", "PIN_", "PIN_NUMBER", false, false},
    {"+", "ACTIN", "AIN", "AINF", "AIN_", "AIN_NUMBER", false, false},
    {"-", "ACTSPIS", "AAS", "AASF", "AS_", "AS_NUMBER", false, false},
    {"-", "DOG", "D", "DF", "D_", "D_NUMBER", true, true},
    {"-", "SCHET", "S", "SF", "S_", "S_NUMBER", true, true},
    {"-", "RASHOD", "R", "RF", "R_", "R_NUMBER", false, false},
    {"-", "FORMA", "R", "RF", "FR_", "FR_NUMBER", false, false},
    {"-", "ACT", "AA", "AAF", "A_", "A_NUMBER", false, false},
};

// Gives one SELECT with the same columns for each table, so that UNION ALL can join them. In range
// mode two ranges match when each starts no later than the other ends: stored 5 to 10 meets asked
// 8 to 20, since 5 <= 20 and 10 >= 8.
QString branchSql(const Branch& b, const ParamControl& control)
{
    const QString table = QString::fromLatin1(b.table);
    const QString a = QString::fromLatin1(b.alias);
    const QString f = QString::fromLatin1(b.firmAlias);
    const QString p = QString::fromLatin1(b.prefix);
    const QString one = QStringLiteral("TT.") + control.columnOne();
    const QString two = QStringLiteral("TT.") + control.columnTwo();
    // The cast gives the caption the same type in every branch, whatever its length.
    QString sql = QStringLiteral("SELECT '") + QString::fromLatin1(b.sign) + QStringLiteral("' AS FTYPE, TT.*, CAST(") +
                  core::QuoteStr(core::TableCaption(table)) + QStringLiteral(" AS VARCHAR(50)) AS TNAME, ") + a +
                  QLatin1Char('.') + QString::fromLatin1(b.numberColumn) + QStringLiteral(" AS N, ") + f +
                  QStringLiteral(".F_SNAME AS F FROM DOC_TOVAR TT ");
    // The document the line belongs to: directly, or through the composite order its line
    // is part of.
    QString docTable = QStringLiteral("TT.TT_DOC_TABLE");
    QString docId = QStringLiteral("TT.TT_DOC_ID");
    if (b.throughOrders) {
        const QString m = table == QLatin1String("DOG") ? QStringLiteral("DT") : QStringLiteral("ST");
        sql += QStringLiteral("LEFT JOIN ZAKAZ Z ON Z.Z_KEY_ID=TT.TT_DOC_ID AND Z.Z_MASTER_TABLE='DOC_TOVAR' "
                              "LEFT JOIN DOC_TOVAR ") +
               m + QStringLiteral(" ON ") + m + QStringLiteral(".TT_KEY_ID=Z.Z_MASTER_ID ");
        docTable = m + QStringLiteral(".TT_DOC_TABLE");
        docId = m + QStringLiteral(".TT_DOC_ID");
    }
    sql += QStringLiteral("LEFT JOIN ") + table + QLatin1Char(' ') + a + QStringLiteral(" ON ") + docTable +
           QStringLiteral("='") + table + QStringLiteral("' AND ") + docId + QLatin1Char('=') + a + QLatin1Char('.') + p +
           QStringLiteral("KEY_ID LEFT JOIN FIRM ") + f + QStringLiteral(" ON ") + a + QLatin1Char('.') + p +
           QStringLiteral("F_ID=") + f + QStringLiteral(".F_KEY_ID WHERE TT.TT_TOVAR_ID=:TT_TOVAR_ID AND ");
    // One condition per mode, so a value that is no number never reaches a conversion.
    if (control.rangeMode())
        sql += QStringLiteral("CAST(") + one + QStringLiteral(" AS INTEGER)<=:PARAM_P2_DIAPASON AND CAST(") + two +
               QStringLiteral(" AS INTEGER)>=:PARAM_P1_DIAPASON");
    else
        sql += one + QStringLiteral("=:PARAM_P1_ONLY");
    if (b.throughOrders)
        sql += QStringLiteral(" AND TT.TT_DOC_TABLE IN ('ZAKAZ1','ZAKAZ2','ZAKAZ3','ZAKAZ4','ZAKAZ5') AND ") + docTable +
               QStringLiteral("='") + table + QLatin1Char('\'');
    else
        sql += QStringLiteral(" AND TT.TT_DOC_TABLE='") + table + QLatin1Char('\'');
    // As conditions on a left-joined table these also drop lines for which no document was found.
    sql += QStringLiteral(" AND ") + a + QLatin1Char('.') + p + QStringLiteral("ACTIVE=-1 AND ") + a + QLatin1Char('.') + p +
           QStringLiteral("IS_DELETED=0 AND ") + a + QLatin1Char('.') + p + QStringLiteral("IS_TEMPLATE=0");
    if (b.offer) sql += QStringLiteral(" AND ") + a + QLatin1Char('.') + p + QStringLiteral("IS_OFFER=0");
    return sql;
}

} // namespace

QString ParamStockSql(const ParamControl& control, bool incoming)
{
    QStringList parts;
    for (const Branch& b : kBranches)
        if ((QLatin1String(b.sign) == QLatin1String("+")) == incoming) parts << branchSql(b, control);
    return parts.join(QStringLiteral(" UNION ALL \r\n"));
}

bool ParseWholeNumber(const QString& text, qint64& value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok) return false;
    // Written only on success, so a caller's default survives a failed parse.
    value = v;
    return true;
}

double CountParamMatches(const QList<ParamRow>& rows, bool rangeMode, qint64 start, qint64 end)
{
    if (!rangeMode) return rows.size();
    double count = 0;
    for (const ParamRow& r : rows) {
        qint64 first = 0, second = 0;
        // Stored values that are no whole numbers count as 0.
        if (!ParseWholeNumber(r.first, first)) first = 0;
        if (!ParseWholeNumber(r.second, second)) second = 0;
        // Both ends count: 5 to 10 against 8 to 20 gives 10 - 8 + 1 = 3. The result is not held at
        // 0, so the rows must already meet the range, as the condition in branchSql ensures.
        const qint64 overlap = std::min(second, end) - std::max(first, start) + 1;
        count += static_cast<double>(overlap);
    }
    return count;
}

double ParamStockCount(const ParamControl& control, bool incoming, int goodsKey, const QString& value1,
                       const QString& value2)
{
    auto q = D1->NewQuery();
    // The control must be active, otherwise the statement has no column name after "TT.". In
    // single-value mode value1 is bound as text and value2 is not read.
    q->setSql(ParamStockSql(control, incoming));
    q->prepare();
    q->setParam(QStringLiteral("TT_TOVAR_ID"), goodsKey);
    qint64 start = 0, end = 0;
    if (control.rangeMode()) {
        if (!ParseWholeNumber(value1, start) || !ParseWholeNumber(value2, end))
            throw VedError(QStringLiteral("Помилка програми. Діапазон параметрів не є цілими числами"));
        q->setParam(QStringLiteral("PARAM_P1_DIAPASON"), start);
        q->setParam(QStringLiteral("PARAM_P2_DIAPASON"), end);
    } else {
        q->setParam(QStringLiteral("PARAM_P1_ONLY"), value1);
    }
    q->open();
    QList<ParamRow> rows;
    for (; !q->eof(); q->next())
        rows << ParamRow{q->field(QStringLiteral("TT_P_NUM1")).asString(), q->field(QStringLiteral("TT_P_NUM2")).asString()};
    q->close();
    return CountParamMatches(rows, control.rangeMode(), start, end);
}

} // namespace goods
