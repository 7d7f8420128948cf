/*
 * Builds the roll field dictionary from a short table of document kinds and hands it out by
 * reference. Each kind adds the same six captions and names; only the SQL expressions differ, put
 * together from the kind's column prefix and its exceptions. TD2::AddGoodsVariableCaptions then
 * reduces the dictionary to its distinct captions.
 */
#include "framework/dm2/RollFields.h"
#include "framework/dm2/TD2.h"

#include <QStringList>

namespace framework {

namespace {

// The prefix stands without its underscore. A null payDate or basis is allowed: buildRollFields
// then falls back to an expression made from the prefix.
struct RollDocTable {
    const char* table;
    const char* prefix;
    const char* payDate;     // the payment date's column
    const char* basis;       // the basis (contract) column
    bool slaveList;          // its shipping documents come from a procedure
};

const RollDocTable kRollDocTables[] = {
    {"SCHETIN", "SIN", "OP_DDATE", "SIN_DOGOVOR", true},  {"PRIHODIN", "PIN", "OP_DDATE", nullptr, false},
    {"NALOGIN", "NIN", "OP_DDATE", nullptr, false},       {"DOG", "D", "V_DDATE", "D_DOGOVOR", true},
    {"SCHET", "S", "V_DDATE", "S_DOGOVOR", true},         {"NALOG", "N", nullptr, nullptr, false},
    {"RASHOD", "R", nullptr, nullptr, false},             {"VOZVRATP", "VP", nullptr, nullptr, false},
    {"VOZVRATC", "VC", nullptr, nullptr, false},          {"ACT", "A", nullptr, nullptr, false},
};

QList<RollField> buildRollFields()
{
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    QList<RollField> rows{
        {QString(), u("excelFormulaRowNumber"), u("excelFormulaRowNumber"), u("'excelFormulaRowNumber'")},
        {u("DOC_TOVAR"), u("Товар: Сума"), u("TOTAL"), u("TT_TOTAL")},
        {u("DOC_TOVAR"), u("Товар: Сума нетто"), u("TOTALNET"), u("TT_TOTAL_NET")},
        {u("DOC_TOVAR"), u("Товар: ПДВ"), u("VAT"), u("TT_VAT")},
        {u("DOC_TOVAR"), u("Товар: ПзР"), u("NR"), u("TT_NR")},
        {u("DOC_TOVAR"), u("Товар: Сума нетто + ПДВ"), u("TOTALNETVAT"), u("TT_TOTAL_NET+TT_VAT")},
        {u("DOC_TOVAR"), u("Товар: Сума нетто + ПзР"), u("TOTALNETNR"), u("TT_TOTAL_NET+TT_NR")},
        {u("FIRM"), u("Фірма: Назва"), u("FIRMNAME"), u("F_LNAME")},
        {u("FIRM"), u("Фірма: Код ЄДРПОУ"), u("FIRMEDRPOU"), u("F_B_CODE")},
        {u("FIRM"), u("Фірма: Індив. податк. номер"), u("FIRMNALOGCODE"), u("F_B_NALOG")},
        {u("FIRM"), u("Фірма: Номер свід. платника ПДВ"), u("FIRMSVIDNO"), u("F_B_SVID_NO")},
    };
    // Ten tables of six entries follow the eleven fixed ones, which gives 71; a new row in the
    // table raises that by six.
    for (const RollDocTable& t : kRollDocTables) {
        const QString table = u(t.table);
        const QString p = u(t.prefix) + QLatin1Char('_');
        const QString number = p + QStringLiteral("NUMBER");
        const QString date = p + QStringLiteral("DDATE");
        // For RASHOD, number 17 of 5 March 2024 reads "17, 5.3.2024": extract yields plain
        // numbers, so day and month get no leading zero.
        const QString numberDate = number + QStringLiteral("|| ', ' || extract(day from ") + date +
                                   QStringLiteral(")||'.'||extract(month from ") + date +
                                   QStringLiteral(")||'.'||extract(year from ") + date + QLatin1Char(')');
        // RASHOD has neither exception nor slave list, so its payment date is R_DDATE, its basis
        // R_ORDER_TEXT and its shipping documents are its own number and date.
        rows << RollField{table, u("Документ: Номер"), u("DOCNUMBER"), number}
             << RollField{table, u("Документ: Дата"), u("DOCDATE"), date}
             << RollField{table, u("Документ: Дата оплати"), u("DOCPAYDATE"), t.payDate ? u(t.payDate) : date}
             << RollField{table, u("Документ: Основа"), u("DOCDOGOVOR"),
                          t.basis ? u(t.basis) : p + QStringLiteral("ORDER_TEXT")}
             << RollField{table, u("Документ: Номер+дата"), u("DOCNUMBERDATE"), numberDate}
             << RollField{table, u("Документ: Документи відгрузки"), u("DOCSLAVEDOCS"),
                          t.slaveList ? QStringLiteral("SLAVE_LIST") : numberDate};
    }
    return rows;
}

} // namespace

const QList<RollField>& RollFieldDictionary()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<RollField> rows = buildRollFields();
    return rows;
}

} // namespace framework

void TD2::AddGoodsVariableCaptions(QStringList& list)
{
    // The document captions repeat for every table, so an empty list ends with 17 captions, not
    // 71; what the caller already put in stays first.
    for (const framework::RollField& field : framework::RollFieldDictionary())
        if (!list.contains(field.caption)) list << field.caption;
}
