/*
 * Supplies the purchase list frame with what differs between write-off acts and opening balances:
 * the queries, the columns, the print file name, the delete call and the editor. The table name
 * given to the constructor picks one row of a constant table, and the overrides read that row
 * through m_texts for as long as the form lives. The two small classes at the end fix the table
 * name and create the matching editor. A change to one kind's query has to be matched in its
 * column list, because the columns name fields of the query's result.
 */
#include "documents/purchase/stock/ListStockForms.h"

#include "core/session/TD1.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "framework/dm2/TD2.h"

namespace purchase {

namespace {

// The strings follow the member order of StockListTexts; all are plain char pointers, so two
// swapped ones would still compile. In each list query the entry whose key is bound comes whatever
// its date or its deleted and template marks. Other entries must be neither deleted nor templates,
// and belong either to the bound own firm from the bound date on, or to the bound F_KEY_ID at any
// date. The print queries use left joins: a document without goods lines still gives one row, and
// one with three lines, each with at most one ZAKAZ row, gives three.
const StockListTexts kStockTexts[] = {
    {"ACTSPIS",
     "SELECT AAS.*, U.*, MF.*, PD.*, F.*,  (SELECT SUM(TT_NUMBER) FROM DOC_TOVAR TT WHERE (TT.TT_DOC_ID=AAS.AS_KEY_ID "
     "AND TT.TT_DOC_TABLE='ACTSPIS')) AS ACTSPISTT_NUMBER FROM ACTSPIS AAS  INNER JOIN FIRM_VIEW F ON "
     "(F.F_KEY_ID=AAS.AS_F_ID)  INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=AAS.AS_MF_ID)  INNER JOIN PERIOD PD ON "
     "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((AAS.AS_KEY_ID=:AS_KEY_ID)  "
     "OR ( (((AAS.AS_MF_ID=:M_KEY_ID) AND (AAS.AS_DDATE>=:AS_DDATE))  OR (AAS.AS_F_ID=:F_KEY_ID))  AND "
     "(AAS.AS_IS_DELETED=0)  AND (AAS.AS_IS_TEMPLATE=0)) )  ORDER BY AS_DDATE DESC , AS_KEY_ID DESC ",
     "SELECT AAS.*, F.*, MF.*, MFB.*, PD.*, RT.*, SH.*, Z.*  FROM ACTSPIS AAS  LEFT JOIN FIRM_VIEW F ON "
     "(AS_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=AS_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
     "(MFB_KEY_ID=AS_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR RT ON "
     "((TT_DOC_ID=AS_KEY_ID) AND (TT_DOC_TABLE='ACTSPIS'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND "
     "(Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON (AS_SHABLON_ID=SH_KEY_ID)  WHERE AS_KEY_ID=:AS_KEY_ID "
     "ORDER BY TT_SNAME COLLATE WIN1251_UA",
     "Акт списання: префікс", "АктСпис_", "Акт списання: зберігати до файлу"},
    {"OSTATIN",
     "SELECT OIN.*, U.*, F.*, MF.*, PD.*,  (SELECT SUM(TT_NUMBER) FROM DOC_TOVAR TT WHERE (TT.TT_DOC_ID=OIN.OIN_KEY_ID "
     "AND TT.TT_DOC_TABLE='OSTATIN')) AS OSTATINTT_NUMBER FROM OSTATIN OIN  INNER JOIN FIRM_VIEW F ON "
     "(F.F_KEY_ID=OIN.OIN_F_ID)  INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=OIN.OIN_MF_ID)  INNER JOIN PERIOD PD ON "
     "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE "
     "((OIN.OIN_KEY_ID=:OIN_KEY_ID)  OR ( (((OIN.OIN_MF_ID=:M_KEY_ID) AND (OIN.OIN_DDATE>=:OIN_DDATE))  OR "
     "(OIN.OIN_F_ID=:F_KEY_ID))  AND (OIN.OIN_IS_DELETED=0)  AND (OIN.OIN_IS_TEMPLATE=0)) )  ORDER BY OIN_DDATE DESC , "
     "OIN_KEY_ID DESC ",
     "SELECT PIN.*, F.*, MF.*, MFB.*, PD.*, RT.*, SH.*, Z.*  FROM OSTATIN PIN  LEFT JOIN FIRM_VIEW F ON "
     "(OIN_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=OIN_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
     "(MFB_KEY_ID=OIN_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR RT ON "
     "((TT_DOC_ID=OIN_KEY_ID) AND (TT_DOC_TABLE='OSTATIN'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND "
     "(Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON (OIN_SHABLON_ID=SH_KEY_ID)  WHERE OIN_KEY_ID=:OIN_KEY_ID "
     "ORDER BY TT_SNAME COLLATE WIN1251_UA",
     "Ввід залишків: префікс", "Залиш_", "Ввід залишків: зберігати до файлу"},
};

} // namespace

// Hands out a reference into the constant table, which lasts as long as the program, so a form may
// keep it as a member without a copy. The comparison is case-sensitive.
const StockListTexts& TStockListForm::TextsOf(const QString& table)
{
    for (const StockListTexts& t : kStockTexts)
        if (table == QLatin1String(t.table)) return t;
    // An unknown name gets the write-off row, so the reference is valid for any argument.
    return kStockTexts[0];
}

QList<PurchaseListColumn> TStockListForm::ColumnsOf(const QString& table)
{
    // Both lists are built at the first call and shared by later ones. The quantity column is the
    // alias of the sub-select in the list query, ACTSPISTT_NUMBER here and OSTATINTT_NUMBER below;
    // renaming the alias means renaming it here too. The sum is null for an entry without goods
    // lines.
    static const QList<PurchaseListColumn> writeOff{
        {"AS_ACTIVE", "А", 10},         {"AS_DDATE", "Дата", 60},           {"AS_NUMBER", "Номер", 60},
        {"F_SNAME", "Фірма", 140},      {"AS_TOTAL", "Сума", 80},           {"ACTSPISTT_NUMBER", "Кількість", 80},
        {"AS_REASON", "Причина", 200},  {"AS_NOTES", "Примітки", 200},      {"U_SNAME", "Відповідальний К", 100},
        {"AS_USERNAME", "Змінив", 70}, {"AS_CHNG_DDATE", "Змінено", 130}, {"AS_CRT_DDATE", "Створено", 130}};
    static const QList<PurchaseListColumn> balance{
        {"OIN_ACTIVE", "А", 10},          {"OIN_DDATE", "Дата", 60},           {"OIN_NUMBER", "Номер", 60},
        {"F_SNAME", "Фірма", 140},        {"OIN_TOTAL", "Сума", 80},           {"OSTATINTT_NUMBER", "Кількість", 80},
        {"OIN_NOTES", "Примітки", 200},   {"U_SNAME", "Відповідальний К", 100}, {"OIN_USERNAME", "Змінив", 70},
        {"OIN_CHNG_DDATE", "Змінено", 130}, {"OIN_CRT_DDATE", "Створено", 130}};
    // Any name other than ACTSPIS gets the opening-balance columns.
    return table == QLatin1String("ACTSPIS") ? writeOff : balance;
}

// The frame's kind and the texts come from the same table name, so they must both know it. m_texts
// is a reference and cannot be turned to the other kind later.
TStockListForm::TStockListForm(const QString& table, QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(table), parent), m_texts(TextsOf(table))
{
}

QString TStockListForm::ListSql() const { return QString::fromUtf8(m_texts.listSql); }
// Asks with the name held in the chosen row, not with the constructor's argument, so the columns
// belong to the query that ListSql returns.
QList<PurchaseListColumn> TStockListForm::Columns() const { return ColumnsOf(QString::fromLatin1(m_texts.table)); }
QString TStockListForm::PrintSql() const { return QString::fromUtf8(m_texts.printSql); }

QString TStockListForm::PrintFile() const
{
    // The first and third arguments are names of settings, not their values; the second is the
    // prefix itself. They hold Cyrillic text in UTF-8, which fromLatin1 would garble.
    return PrintFileName(QString::fromUtf8(m_texts.prefixSetting), QString::fromUtf8(m_texts.defaultPrefix),
                         QString::fromUtf8(m_texts.saveSetting));
}

bool TStockListForm::DeleteKeys(const QString& keys)
{
    // No check for subordinate documents: stock entries have none.
    if (QLatin1String(m_texts.table) == QLatin1String("ACTSPIS")) return D2->DeleteActSpis(keys, ListQuery(), Settings());
    // The table of texts has two rows, so what is not ACTSPIS is OSTATIN here. A third kind would
    // need a branch of its own, or its keys would go to the opening-balance delete.
    return D2->DeleteOstatIn(keys, ListQuery(), Settings());
}

TListActSpisForm::TListActSpisForm(QWidget* parent) : TStockListForm(QStringLiteral("ACTSPIS"), parent) {}
// The editor gets the list as its Qt parent, so it is destroyed with the list at the latest.
TPurchaseDocForm* TListActSpisForm::CreateEditor() { return new TActSpisForm(this); }

TListOstatInForm::TListOstatInForm(QWidget* parent) : TStockListForm(QStringLiteral("OSTATIN"), parent) {}
TPurchaseDocForm* TListOstatInForm::CreateEditor() { return new TOstatInForm(this); }

} // namespace purchase
