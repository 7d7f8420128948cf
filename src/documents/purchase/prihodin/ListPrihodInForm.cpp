/*
 * Supplies the purchase list frame with what is particular to PRIHODIN: the list and print
 * queries, the columns, the editor, the deletion and the menu. The base class drives it through
 * the virtual methods, which pass on the static texts and columns defined here. The one operation
 * of its own, NewVozvratP, builds a VOZVRATP document from the current row and then has the panel
 * notice the change. That operation depends on a builder registered with the sales documents, so
 * its action checks for one.
 */
#include "documents/purchase/prihodin/ListPrihodInForm.h"

#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "platform/Error.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"

#include <QAction>

namespace purchase {

namespace {

// The first member names a field of the list query. U_SNAME comes from the counterparty's
// F_MASTER_USER, not from the waybill, and is empty where that user is not found.
const PurchaseListColumn kPrihodInColumns[] = {
    {"PIN_ACTIVE", "А", 10},
    {"PIN_DDATE", "Дата", 60},
    {"PIN_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"PIN_TOTAL", "Сума", 80},
    {"PIN_ORDER_TEXT", "Замовлення", 200},
    {"PIN_STATUS", "Статус", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"PIN_USERNAME", "Змінив", 70},
    {"PIN_CHNG_DDATE", "Змінено", 130},
    {"PIN_CRT_DDATE", "Створено", 130},
};

// A row qualifies in two ways. The waybill named by PIN_KEY_ID comes through even when deleted or
// a template; the others need the own firm and a start date, or the counterparty, or a link from
// the invoice, and must be neither. The date limits the own-firm branch alone. PIN_VOZVRATP_N
// skips deleted returns: three linked with one deleted gives 2. The key in the ORDER BY settles
// the order of waybills with equal dates.
const char* const kPrihodInListSql =
    "SELECT PIN.*, U.*, MF.*, PD.*, F.*, (SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE "
    "(TS.TS_MASTER_TABLE='PRIHODIN' AND TS.TS_MASTER_ID=PIN.PIN_KEY_ID AND TS.TS_SLAVE_TABLE='VOZVRATP' AND EXISTS "
    "(SELECT VP2.VP_KEY_ID FROM VOZVRATP VP2 WHERE VP2.VP_IS_DELETED=0 AND VP2.VP_KEY_ID=TS.TS_SLAVE_ID)))  AS "
    "PIN_VOZVRATP_N FROM PRIHODIN PIN  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=PIN.PIN_F_ID)  INNER JOIN MY_FIRM MF ON "
    "(MF.M_KEY_ID=PIN.PIN_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON "
    "U.U_KEY_ID=F.F_MASTER_USER WHERE ((PIN.PIN_KEY_ID=:PIN_KEY_ID)  OR ( (((PIN.PIN_MF_ID=:M_KEY_ID) AND "
    "(PIN.PIN_DDATE>=:PIN_DDATE))  OR (PIN.PIN_F_ID=:F_KEY_ID)  OR (PIN.PIN_KEY_ID IN (SELECT SLAVE_ID FROM "
    "GET_SLAVE('SCHETIN', :SIN_KEY_ID, 'PRIHODIN'))))  AND (PIN.PIN_IS_DELETED=0)  AND (PIN.PIN_IS_TEMPLATE=0)) )  "
    "ORDER BY PIN_DDATE DESC , PIN_KEY_ID DESC ";

// Gives a row for each goods line and ZAKAZ pair, with the header repeated: two lines, one with
// three ZAKAZ rows and one with none, give four rows. The left joins keep a waybill without goods
// as one row.
const char* const kPrihodInPrintSql =
    "SELECT PIN.*, RT.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM PRIHODIN PIN  LEFT JOIN FIRM_VIEW F ON "
    "(PIN_F_ID=F_KEY_ID)  LEFT JOIN MY_FIRM MF ON (M_KEY_ID=PIN_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON "
    "(MFB_KEY_ID=PIN_MF_ACC_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR RT ON "
    "((TT_DOC_ID=PIN_KEY_ID) AND (TT_DOC_TABLE='PRIHODIN'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND "
    "(Z_MASTER_TABLE='DOC_TOVAR'))  LEFT JOIN SHABLON SH ON (PIN_SHABLON_ID=SH_KEY_ID)  WHERE PIN_KEY_ID=:PIN_KEY_ID "
    "ORDER BY TT_SNAME COLLATE WIN1251_UA";

} // namespace

TListPrihodInForm::TListPrihodInForm(QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("PRIHODIN")), parent)
{
}

QString TListPrihodInForm::ListSqlText() { return QString::fromUtf8(kPrihodInListSql); }
QString TListPrihodInForm::PrintSqlText() { return QString::fromUtf8(kPrihodInPrintSql); }

const QList<PurchaseListColumn>& TListPrihodInForm::PrihodInColumns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<PurchaseListColumn> columns(std::begin(kPrihodInColumns), std::end(kPrihodInColumns));
    return columns;
}

// The list is the editor's parent, so Qt deletes the editor with the list at the latest.
TPurchaseDocForm* TListPrihodInForm::CreateEditor() { return new TPrihodInForm(this); }

bool TListPrihodInForm::DeleteKeys(const QString& keys) { return D2->DeletePrihodIn(keys, ListQuery(), Settings()); }

void TListPrihodInForm::CreateKindActions()
{
    using namespace core;
    // The handler is empty: triggering this action runs nothing.
    AddAction({"NewDocPrihodInAction", "Документ на основі", nullptr, nullptr, akEdit, true}, [] {});
    QAction* ret = AddAction(
        {"NewVozvratPPrihodInAction", "Накладна на поверення",
         "Створити накладну на повернення постачальнику на основі вибраної прибуткової накладної", "Ctrl+Alt+R", akEdit,
         true},
        [this] { NewVozvratP(); },
        // The return's editor belongs to the sales documents; without it the action cannot work.
        [] {
            // The builder is tested first, so the right to create a VOZVRATP is not asked for when
            // nothing could build one.
            return sales::HasSubordinateBuilder(QStringLiteral("PRIHODIN"), QStringLiteral("VOZVRATP")) &&
                   D1->CheckActionRight(QStringLiteral("VOZVRATP"), 0, core::akNew);
        });
    if (!sales::HasSubordinateBuilder(QStringLiteral("PRIHODIN"), QStringLiteral("VOZVRATP")))
        ret->setToolTip(QStringLiteral("Редактор накладної на повернення постачальнику ще не підключений"));
}

QStringList TListPrihodInForm::MenuOrder() const
{
    // Entries refer to actions by name, so renaming NewVozvratPPrihodInAction in CreateKindActions
    // means changing it here too.
    return {QStringLiteral("NewPrihodInAction"),      QStringLiteral("CopyPrihodInAction"),
            QStringLiteral("EditPrihodInAction"),     QStringLiteral("DeletePrihodInAction"),
            QStringLiteral("-"),                      QStringLiteral("PrintPrihodInAction"),
            QStringLiteral("-"),                      QStringLiteral(">Документ на основі"),
            QStringLiteral("NewVozvratPPrihodInAction"), QStringLiteral("<"),
            QStringLiteral("FindPrihodInAction"),     QStringLiteral("FirmPrihodInAction"),
            QStringLiteral("RefreshPrihodInAction"),  QStringLiteral("HistoryPrihodInAction"),
            QStringLiteral("-"),                      QStringLiteral("ExportPrihodInAction")};
}

void TListPrihodInForm::NewVozvratP()
{
    const int key = CurrentKey();
    // Key 0 means there is no current waybill, and nothing is built.
    if (!key) return;
    try {
        // Must come before the build: the check refuses by throwing AbortError, which ends the
        // method before any document exists.
        TD1::CheckCreateMethod(QStringLiteral("Настройки: документи на основі видаткових"), Settings());
    } catch (const AbortError&) {
        // Not allowed in this period: told, nothing made.
        return;
    }
    sales::BuildSubordinate(QStringLiteral("PRIHODIN"), QStringLiteral("VOZVRATP"), ListQuery(), key, Settings());
    // The panel may be absent, so it is tested before being told.
    if (Panel()) Panel()->DataSetChanged();
}

} // namespace purchase
