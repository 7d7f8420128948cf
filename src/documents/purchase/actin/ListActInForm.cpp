/*
 * Supplies the incoming act's part of the common purchase list: the queries, the columns, the
 * editor and the deletion. The base class asks for them through virtual methods. The queries and
 * columns are also public static functions, so other code can use them without creating a window.
 */
#include "documents/purchase/actin/ListActInForm.h"

#include "core/session/TD1.h"
#include "documents/purchase/actin/ActInForm.h"
#include "framework/dm2/TD2.h"

namespace purchase {

namespace {

// Each entry is a field, its caption and its width. The fields come from the joined tables as
// well: F_SNAME from FIRM_VIEW, U_SNAME from USERS.
const PurchaseListColumn kActInColumns[] = {
    {"AIN_ACTIVE", "А", 10},
    {"AIN_DDATE", "Дата", 60},
    {"AIN_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"AIN_TOTAL", "Сума", 80},
    {"AIN_ORDER_TEXT", "Замовлення", 200},
    {"AIN_STATUS", "Статус", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"AIN_USERNAME", "Змінив", 70},
    {"AIN_CHNG_DDATE", "Змінено", 130},
    {"AIN_CRT_DDATE", "Створено", 130},
};

// The single act, or the acts of the own firm from the start date, of the counterparty,
// or under the incoming invoice; never one in the recycle bin or a template.
const char* const kActInListSql =
    "SELECT A.*, U.*, MF.*, PD.*, F.* FROM ACTIN A  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=A.AIN_F_ID)  "
    "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=A.AIN_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  "
    "LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((A.AIN_KEY_ID=:AIN_KEY_ID)  OR ( "
    "(((A.AIN_MF_ID=:M_KEY_ID) AND (A.AIN_DDATE>=:AIN_DDATE))  OR (A.AIN_F_ID=:F_KEY_ID)  OR "
    "(A.AIN_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('SCHETIN', :SIN_KEY_ID, 'ACTIN'))))  "
    "AND (A.AIN_IS_DELETED=0)  AND (A.AIN_IS_TEMPLATE=0)) )  ORDER BY AIN_DDATE DESC , AIN_KEY_ID DESC ";

// The goods are joined to the act, so its header repeats on every line: an act with three goods
// lines gives at least three rows, and more if a line has several ZAKAZ rows. The left joins still
// give one row for an act without goods.
const char* const kActInPrintSql =
    "SELECT A.*, AAT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM ACTIN A  LEFT JOIN FIRM_VIEW F ON (AIN_F_ID=F_KEY_ID)  "
    "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=AIN_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=AIN_MF_ACC_ID)  "
    "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR AAT ON ((TT_DOC_ID=AIN_KEY_ID) AND "
    "(TT_DOC_TABLE='ACTIN'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  "
    "LEFT JOIN SHABLON SH ON (AIN_SHABLON_ID=SH_KEY_ID)  WHERE AIN_KEY_ID=:AIN_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA";

} // namespace

TListActInForm::TListActInForm(QWidget* parent) : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("ACTIN")), parent)
{
}

// The SQL is held as UTF-8 bytes and decoded at each call.
QString TListActInForm::ListSqlText() { return QString::fromUtf8(kActInListSql); }
QString TListActInForm::PrintSqlText() { return QString::fromUtf8(kActInPrintSql); }

const QList<PurchaseListColumn>& TListActInForm::ActInColumns()
{
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QList<PurchaseListColumn> columns(std::begin(kActInColumns), std::end(kActInColumns));
    return columns;
}

// The list window is the editor's Qt parent and deletes it at the latest when it is itself
// destroyed.
TPurchaseDocForm* TListActInForm::CreateEditor() { return new TActInForm(this); }

// The result is passed back unchanged, with the list's query and settings handed to the shared
// deletion.
bool TListActInForm::DeleteKeys(const QString& keys) { return D2->DeleteActIn(keys, ListQuery(), Settings()); }

} // namespace purchase
