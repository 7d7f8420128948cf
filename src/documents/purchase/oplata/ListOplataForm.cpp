/*
 * Supplies the purchase list frame with what is particular to payments: the columns, the list and
 * print statements, the editor and the deletion check. The frame reaches these through virtual
 * methods, while the static versions give the same texts and columns without a window. Copying is
 * withdrawn here, which takes both the action and its place in the menu order.
 */
#include "documents/purchase/oplata/ListOplataForm.h"

#include "core/session/TD1.h"
#include "documents/purchase/cash/ListKasForms.h"
#include "documents/purchase/oplata/OplataForm.h"
#include "framework/dm2/TD2.h"

namespace purchase {

namespace {

// Field, caption and width. OP_OPLATA_PAID_REST and OP_PDRAFT_N are no table columns but aliases
// computed in the list statement, so a rename has to be made in both places.
const PurchaseListColumn kOplataColumns[] = {
    {"OP_ACTIVE", "А", 10},
    {"MFB_SNAME", "Р/р", 120},
    {"OP_DDATE", "Дата", 60},
    {"OP_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"OP_TOTAL", "Сума товарів", 80},
    {"OP_PAID_TOTAL", "Сплачено", 80},
    {"OP_OPLATA_PAID_REST", "Залишок", 80},
    {"U_SNAME", "Відповідальний", 100},
    {"TC_SNAME", "Категорія", 100},
    {"OP_PDRAFT_N", "# плат.", 50},
    {"OP_USERNAME", "Змінив", 70},
    {"OP_CHNG_DDATE", "Змінено", 130},
    {"OP_CRT_DDATE", "Створено", 130},
};

// The rest is total less paid: 1200 with 500 paid shows 700. The payment order count passes over
// links whose order is deleted. A payment asked for by :OP_KEY_ID is returned even if deleted or a
// template, and the start date binds only the own-firm branch.
const char* const kOplataListSql =
    "SELECT OP.*, U.*, F.*, MF.*, MFB.*, PD.*, TC.*, OP_TOTAL-OP_PAID_TOTAL AS OP_OPLATA_PAID_REST, (SELECT "
    "COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_SLAVE_TABLE='OPLATA' AND TS.TS_SLAVE_ID= OP.OP_KEY_ID AND "
    "TS.TS_MASTER_TABLE='PDRAFT' AND EXISTS (SELECT P2.P_KEY_ID FROM PDRAFT P2 WHERE P2.P_IS_DELETED=0 AND "
    "P2.P_KEY_ID=TS.TS_MASTER_ID)))  AS OP_PDRAFT_N FROM OPLATA OP  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=OP.OP_F_ID)  "
    "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID= OP.OP_MF_ID)  INNER JOIN MY_FIRM_BANK MFB ON (OP.OP_MF_ACC_ID=MFB.MFB_KEY_ID)  "
    "INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN "
    "TOVAR_CAT TC ON (OP.OP_CAT_ID=TC.TC_KEY_ID)  WHERE ((OP.OP_KEY_ID=:OP_KEY_ID)  OR ( (((OP.OP_MF_ID=:M_KEY_ID) AND "
    "(OP.OP_DDATE>=:OP_DDATE))  OR (OP.OP_F_ID=:F_KEY_ID)  OR (OP.OP_KEY_ID IN (SELECT MASTER_ID FROM "
    "GET_MASTER('SCHETIN', :SIN_KEY_ID, 'OPLATA'))))  AND (OP.OP_IS_DELETED=0)  AND (OP.OP_IS_TEMPLATE=0)) )  ORDER BY "
    "OP_DDATE DESC , OP_KEY_ID DESC ";

// No goods table is joined: the invoices and goods are printed from the texts the editor stores in
// OP_SNAME and OP_LNAME.
const char* const kOplataPrintSql =
    "SELECT D.*, F.*, MF.*, MFB.*, PD.*, SH.*  FROM OPLATA D  LEFT JOIN FIRM_VIEW F ON (OP_F_ID=F_KEY_ID)  LEFT JOIN "
    "MY_FIRM MF ON (M_KEY_ID=OP_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=OP_MF_ACC_ID)  LEFT JOIN PERIOD PD "
    "ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN SHABLON SH ON (OP_SHABLON_ID=SH_KEY_ID)  WHERE OP_KEY_ID=:OP_KEY_ID ORDER BY "
    "OP_KEY_ID";

} // namespace

TListOplataForm::TListOplataForm(QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("OPLATA")), parent)
{
}

QString TListOplataForm::ListSqlText() { return QString::fromUtf8(kOplataListSql); }
QString TListOplataForm::PrintSqlText() { return QString::fromUtf8(kOplataPrintSql); }

const QList<PurchaseListColumn>& TListOplataForm::OplataColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<PurchaseListColumn> columns(std::begin(kOplataColumns), std::end(kOplataColumns));
    return columns;
}

TPurchaseDocForm* TListOplataForm::CreateEditor() { return new TOplataForm(this); }

bool TListOplataForm::DeleteKeys(const QString& keys)
{
    // A refusal here ends the deletion before D2 is called, so no payment of the selection is
    // removed.
    if (!D1->CheckNoSlaveDocs(QStringLiteral("OPLATA"), keys, Settings(), true)) return false;
    return D2->DeleteOplata(keys, ListQuery(), Settings());
}

// Goes together with MenuOrder, which leaves out the same action name; restoring the copy action
// means changing both.
void TListOplataForm::CreateKindActions() { DropListAction(*this, FindAction(ActionName("Copy"))); }

QStringList TListOplataForm::MenuOrder() const
{
    // The frame's order is taken and reduced, so entries added to the frame later appear here too.
    QStringList order = TPurchaseListForm::MenuOrder();
    order.removeAll(ActionName("Copy"));
    return order;
}

} // namespace purchase
