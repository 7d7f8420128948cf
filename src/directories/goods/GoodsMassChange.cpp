/*
 * Builds and runs the SQL that changes many goods at once and copies goods columns into document
 * lines. RunBulkWrite owns the transaction and turns exceptions into a result of -1; the functions
 * that write go through massExec and so belong inside the callable given to it. CountIssuedLines
 * only reads and can be asked before the write starts. Key lists are spliced into the SQL text, so
 * each function that takes keys passes them through RequireIntegerList. TemplateLinesCondition
 * serves both the count and the update, which keeps the number shown to the user in step with the
 * lines an update leaves out.
 */
#include "directories/goods/GoodsMassChange.h"

#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace goods {

namespace {

// One statement in the write transaction; the rows it changed.
int massExec(const QString& sql, const QStringList& names = {}, const QVariantList& values = {})
{
    // The write query works in the transaction opened by StartWrite, so this needs RunBulkWrite
    // around it. A name without a value at the same position gets the null QVariant that value()
    // returns past the end of the list.
    auto q = D1->NewWriteQuery();
    q->setSql(sql);
    for (int i = 0; i < names.size(); ++i) D1->SetParamValue(*q, names[i], values.value(i));
    q->exec();
    return int(q->rowsAffected());
}

// An IN list cannot be bound as one parameter, so the keys go into the text and are checked here
// first.
QString massKeys(const QString& keys) { return core::RequireIntegerList(keys); }

// Pairs of a goods column and the line column it fills, updated in this order whatever the order
// of the user's choice. The first name must equal the entry's value in DocumentUpdateEntries, or
// the choice has no effect. TV_INPRICE is absent because it is divided by the factor, not copied
// as it stands.
const char* const kMassPlainColumns[][2] = {
    {"TV_CAT_ID", "TT_CAT_ID"}, {"TV_AC_ID", "TT_AC_ID"},     {"TV_SNAME", "TT_SNAME"},
    {"TV_LNAME", "TT_LNAME"},   {"TV_RNAME", "TT_RNAME"},     {"TV_UNIT", "TT_UNIT"},
    {"TV_KIND", "TT_KIND"},     {"TV_CODE", "TT_CODE"},       {"TV_UKTZED", "TT_UKTZED"},
    {"TV_ADD_PRICEID", "TT_ADD_PRICEID"},
};

// What the lines of order templates take from their goods, besides the first price.
QStringList massTemplateColumns()
{
    // Names without their prefix, because each exists as TV_ in TOVAR and as TT_ in DOC_TOVAR. The
    // first price is handled apart, as TV_PRICE1 goes into a column of another name, TT_PRICE0.
    QStringList c{QStringLiteral("CAT_ID"),    QStringLiteral("SNAME"),   QStringLiteral("LNAME"),
                  QStringLiteral("RNAME"),     QStringLiteral("UNIT"),    QStringLiteral("KIND"),
                  QStringLiteral("CODE"),      QStringLiteral("UKTZED"),  QStringLiteral("CURRENCY"),
                  QStringLiteral("INPRICE"),   QStringLiteral("LOCAL_TAXES"), QStringLiteral("VAT_VAL"),
                  QStringLiteral("NR_VAL"),    QStringLiteral("VAT_RATE")};
    for (int p = 1; p <= 10; ++p) c << QStringLiteral("P%1").arg(p);
    for (int p = 1; p <= 10; ++p) c << QStringLiteral("P%1_NAME").arg(p);
    for (int p = 1; p <= 10; ++p) c << QStringLiteral("P%1_HIDDEN").arg(p);
    c << QStringLiteral("FORMULA_INPRICE") << QStringLiteral("FORMULA_PRICE") << QStringLiteral("FORMULA_NUMBER")
      << QStringLiteral("AC_ID") << QStringLiteral("VAT0_ARTICLE_ID") << QStringLiteral("ADD_PRICEID");
    return c;
}

QString massOrderTemplateLines(const QString& alias)
{
    // The outer brackets let callers put AND, OR or NOT beside the condition.
    return QStringLiteral("(") + alias + QStringLiteral(".TT_DOC_TABLE IN ('ZAKAZ1','ZAKAZ2','ZAKAZ3','ZAKAZ4','ZAKAZ5') AND "
                                                        "EXISTS (SELECT 1 FROM ZAKAZ Z WHERE Z.Z_KEY_ID=") +
           alias + QStringLiteral(".TT_DOC_ID AND Z.Z_IS_TEMPLATE=-1))");
}

} // namespace

int RunBulkWrite(const std::function<int()>& statements, const QString& failureText)
{
    int rows = 0;
    try {
        D1->StartWrite();
        rows = statements();
        D1->CommitWrite();
    } catch (const AbortError&) {
        // An abort is rolled back without a message; the caller sees only the -1.
        D1->RollbackWrite();
        return -1;
    } catch (const std::exception& e) {
        if (failureText.isEmpty()) {
            D1->ReportDbWriteError(e);
        } else {
            // With a text of its own the failure is rolled back and shown here; without one
            // ReportDbWriteError does both.
            D1->RollbackWrite();
            const auto* error = dynamic_cast<const VedError*>(&e);
            const QString text = error ? error->text() : QString::fromUtf8(e.what());
            core::messageDlg(failureText + (text.isEmpty() ? QString() : QStringLiteral("\r\n") + text),
                             core::MsgKind::Error, core::mbOK);
        }
        return -1;
    }
    return rows;
}

int SetGoodsColumn(const QString& keys, const QString& column, const QVariant& value)
{
    // A column name cannot be a bound parameter, so it is checked as an identifier and spliced in;
    // the value stays bound.
    const QString& c = core::RequireSqlIdentifier(column);
    return massExec(QStringLiteral("UPDATE TOVAR SET ") + c + QStringLiteral("=:VALUE WHERE TV_KEY_ID IN (") + massKeys(keys) +
                        QLatin1Char(')'),
                    {QStringLiteral("VALUE")}, {value});
}

int SetAutoPrices(const QString& keys, const core::SettingsList& settings)
{
    return massExec(TD2::TovarPricesSql(QStringLiteral("TV_KEY_ID"), massKeys(keys), settings));
}

int SetGoodsOwner(const QString& keys, bool toPeriod, int periodKey, int myFirmKey)
{
    if (toPeriod)
        return massExec(QStringLiteral("UPDATE TOVAR SET TV_PERIOD_ID=:PD WHERE TV_KEY_ID IN (") + massKeys(keys) +
                            QLatin1Char(')'),
                        {QStringLiteral("PD")}, {periodKey});
    // The zero matters: ChangeOwner of the goods list reads any other TV_PERIOD_ID as goods of the
    // period, whatever TV_MF_ID holds.
    return massExec(QStringLiteral("UPDATE TOVAR SET TV_PERIOD_ID=0, TV_MF_ID=:MF WHERE TV_KEY_ID IN (") + massKeys(keys) +
                        QLatin1Char(')'),
                    {QStringLiteral("MF")}, {myFirmKey});
}

int RemoveGoodsFromAllGroups(const QString& keys)
{
    return massExec(QStringLiteral("DELETE FROM TBL_GRP WHERE (TG_MASTER_TABLE IN ('TOVAR')) AND (TG_MASTER_ID IN (") +
                    massKeys(keys) + QStringLiteral("))"));
}

int UpdateGoodsTasks(const QString& keys, const std::function<void(int done)>& step)
{
    int done = 0;
    for (const QString& key : massKeys(keys).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // One call per key in the same transaction, so a failure at the third key also undoes the
        // first two. The result counts keys, not the rows the procedure touched.
        massExec(QStringLiteral("EXECUTE PROCEDURE TASK_UPDATE(:K)"), {QStringLiteral("K")}, {key.trimmed().toInt()});
        ++done;
        if (step) step(done);
    }
    return done;
}

const QList<DocumentUpdateEntry>& DocumentUpdateEntries()
{
    static const QList<DocumentUpdateEntry> entries{
        {"Коротка назва", "TV_SNAME"},
        {"Повна назва", "TV_LNAME"},
        {"Назва для звітів", "TV_RNAME"},
        {"Категорія", "TV_CAT_ID"},
        {"Рахунок обліку", "TV_AC_ID"},
        {"Од. вим.", "TV_UNIT"},
        {"Тип товару", "TV_KIND"},
        {"Штрих код", "TV_CODE"},
        {"Код УКТ ЗЕД", "TV_UKTZED"},
        {"Собівартість", "TV_INPRICE"},
        {"Накопичувати у фірмах", "TV_ADD_PRICEID"},
        {"ВСІ поля у шаблонах замовлень", "ZAKAZDOC_TOVAR"},
    };
    return entries;
}

QString TemplateLinesCondition(const QString& alias)
{
    return QStringLiteral("(") + massOrderTemplateLines(alias) +
           QStringLiteral(" OR EXISTS (SELECT 1 FROM ALLDOCS AD WHERE AD.FTABLENAME=") + alias +
           QStringLiteral(".TT_DOC_TABLE AND AD.QKEY_ID=") + alias + QStringLiteral(".TT_DOC_ID AND AD.QIS_TEMPLATE=-1))");
}

int CountIssuedLines(const QString& keys)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT COUNT(*) FROM DOC_TOVAR TT WHERE TT.TT_TOVAR_ID IN (") + massKeys(keys) +
              QStringLiteral(") AND NOT ") + TemplateLinesCondition(QStringLiteral("TT")));
    q->open();
    return q->field(0).asInteger();
}

int UpdateDocumentLines(const QString& keys, const QStringList& chosen, bool issuedToo, const std::function<void()>& step)
{
    const QString k = massKeys(keys);
    // With issuedToo the scope is empty and every line of the goods matches; otherwise lines
    // outside templates stay as they are.
    const QString scope = issuedToo ? QString() : QStringLiteral(" and ") + TemplateLinesCondition(QStringLiteral("tt"));
    // A line counts once, however many of its columns were copied.
    int lines = 0;
    const auto run = [&](const QString& sql) {
        // The largest count is taken, not the sum: 40 lines given a new name, 15 of them also
        // refilled as order templates, make 40. This holds because order-template lines lie within
        // either scope.
        lines = qMax(lines, massExec(sql));
        if (step) step();
    };
    for (const auto& pair : kMassPlainColumns) {
        const QString goods = QString::fromLatin1(pair[0]);
        if (!chosen.contains(goods)) continue;
        run(QStringLiteral("update DOC_TOVAR tt set ") + QString::fromLatin1(pair[1]) + QStringLiteral("=(select ") + goods +
            QStringLiteral(" from TOVAR tv where tv.TV_KEY_ID=tt.TT_TOVAR_ID) where tt.TT_TOVAR_ID in (") + k +
            QLatin1Char(')') + scope);
    }
    if (chosen.contains(QStringLiteral("ZAKAZDOC_TOVAR"))) {
        QStringList assignments{QStringLiteral("TT_PRICE0=(select TV_PRICE1 from TOVAR tv where tv.TV_KEY_ID=tt.TT_TOVAR_ID)")};
        for (const QString& c : massTemplateColumns())
            assignments << QStringLiteral("TT_") + c + QStringLiteral("=(select TV_") + c +
                               QStringLiteral(" from TOVAR tv where tv.TV_KEY_ID=tt.TT_TOVAR_ID)");
        assignments << QStringLiteral("TT_TOTAL=0");
        const QString where = QStringLiteral(" where tt.TT_TOVAR_ID in (") + k + QStringLiteral(") and ") +
                              massOrderTemplateLines(QStringLiteral("tt"));
        run(QStringLiteral("update DOC_TOVAR tt set ") + assignments.join(QStringLiteral(", ")) + where);
        // The price after the line's own discount, which the copy leaves alone: 200 with a
        // discount of 15 gives 200 * 85 / 100 = 170. A missing discount counts as 0.
        run(QStringLiteral("update DOC_TOVAR tt set TT_PRICE=(select TV_PRICE1 from TOVAR tv where "
                           "tv.TV_KEY_ID=tt.TT_TOVAR_ID) * (100 - COALESCE(tt.TT_DISCOUNT, 0)) / 100") +
            where);
    }
    if (chosen.contains(QStringLiteral("TV_INPRICE"))) {
        // Only the chosen goods have their factor repaired.
        massExec(QStringLiteral("update TOVAR set TV_FACTOR=1 where (TV_FACTOR is null or TV_FACTOR=0) and TV_KEY_ID in (") +
                 k + QLatin1Char(')'));
        // Needs the repair above, since TV_FACTOR is the divisor: 120 for a factor of 10 gives 12.
        // It runs after the template entry, so when both are chosen the quotient replaces the
        // undivided TV_INPRICE copied there.
        run(QStringLiteral("update DOC_TOVAR tt set TT_INPRICE=(select TV_INPRICE / TV_FACTOR from TOVAR tv where "
                           "tv.TV_KEY_ID=tt.TT_TOVAR_ID) where tt.TT_TOVAR_ID in (") +
            k + QLatin1Char(')') + scope);
    }
    return lines;
}

} // namespace goods
