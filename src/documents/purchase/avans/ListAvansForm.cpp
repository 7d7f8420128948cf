/*
 * Lists the advance reports with their balances and the number of cash orders made from each, and
 * supplies the statements, columns, file name and menu that the base list form works with. Reports
 * are edited in TAvansForm and deleted through D2 after a check for dependent documents. The
 * balance fields that the editor stores in the header decide here which cash order can be made:
 * AV_OVER_TOTAL opens the way to a KASOUT, AV_REST_TOTAL to a KASIN. The new order is filled from
 * the selected reports and opened modally.
 */
#include "documents/purchase/avans/ListAvansForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

namespace purchase {

namespace {

// Each row is a field, a caption and a width. The fields must exist in the result of
// kAvansListSql: AV_KASIN_N and AV_KASOUT_N are aliases of its subqueries, MFC_CONTACT and U_SNAME
// come from joined tables, so renaming one there means renaming it here.
const PurchaseListColumn kAvansColumns[] = {
    {"AV_ACTIVE", "А", 10},
    {"AV_DDATE", "Дата", 60},
    {"AV_NUMBER", "Номер", 60},
    {"MFC_CONTACT", "Підзвітна особа", 140},
    {"AV_TOTAL", "Сума товарів", 80},
    {"AV_REST_TOTAL", "Залишок", 80},
    {"AV_OVER_TOTAL", "Перевитрата", 80},
    {"AV_KASIN_N", "Пов’язані - кількість (#)|Кас.+", 50},
    {"AV_KASOUT_N", "Пов’язані - кількість (#)|Кас.-", 50},
    {"U_SNAME", "Відповідальний", 100},
    {"AV_USERNAME", "Змінив", 70},
    {"AV_CHNG_DDATE", "Змінено", 130},
    {"AV_CRT_DDATE", "Створено", 130},
};

// The single report, or the reports of the own firm from the start date, of the
// counterparty, or holding the incoming invoice; never one in the recycle bin or a template.
const char* const kAvansListSql =
    "SELECT AV.*, U.*, F.*, MFC.*, MF.*, PD.*, (SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE "
    "(TS.TS_MASTER_TABLE='AVANS' AND TS.TS_MASTER_ID= AV.AV_KEY_ID AND TS.TS_SLAVE_TABLE='KASIN' AND EXISTS (SELECT "
    "KI2.KI_KEY_ID FROM KASIN KI2 WHERE KI2.KI_IS_DELETED=0 AND KI2.KI_KEY_ID=TS.TS_SLAVE_ID)))  AS AV_KASIN_N, "
    "(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='AVANS' AND TS.TS_MASTER_ID= "
    "AV.AV_KEY_ID AND TS.TS_SLAVE_TABLE='KASOUT' AND EXISTS (SELECT KO2.KO_KEY_ID FROM KASOUT KO2 WHERE "
    "KO2.KO_IS_DELETED=0 AND KO2.KO_KEY_ID=TS.TS_SLAVE_ID)))  AS AV_KASOUT_N  FROM AVANS AV  LEFT JOIN "
    "MY_FIRM_CONTACT MFC ON (MFC.MFC_KEY_ID=AV.AV_MF_CONTACT_ID)  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=AV.AV_F_ID)  "
    "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID= AV.AV_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT "
    "JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((AV.AV_KEY_ID=:AV_KEY_ID)  OR ( (((AV.AV_MF_ID=:M_KEY_ID) AND "
    "(AV.AV_DDATE>=:AV_DDATE))  OR (AV.AV_F_ID=:F_KEY_ID)  OR (AV.AV_KEY_ID IN (SELECT MASTER_ID FROM "
    "GET_MASTER('SCHETIN', :SIN_KEY_ID, 'AVANS'))))  AND (AV.AV_IS_DELETED=0)  AND (AV.AV_IS_TEMPLATE=0)) )  ORDER BY "
    "AV_DDATE DESC , AV_KEY_ID DESC ";

// One row per goods line of every attached invoice.
const char* const kAvansPrintSql =
    "SELECT AV.*, AVT.*, MF.*, MFB.*, MFC.*, SH.*, PD.*, SIN.*, F.*  FROM AVANS AV  LEFT JOIN MY_FIRM MF ON "
    "(M_KEY_ID=AV_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=AV_MF_ACC_ID)  LEFT JOIN MY_FIRM_CONTACT MFC ON "
    "(MFC_KEY_ID=AV_MF_CONTACT_ID)  LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN TBL_SLAVE TS ON "
    "(TS_MASTER_TABLE='AVANS' AND TS_MASTER_ID=AV_KEY_ID AND TS_SLAVE_TABLE='SCHETIN')  LEFT JOIN SCHETIN SIN ON "
    "(SIN_KEY_ID=TS_SLAVE_ID AND SIN_IS_DELETED=0)  LEFT JOIN FIRM_VIEW F ON (SIN_F_ID=F_KEY_ID)  LEFT JOIN DOC_TOVAR "
    "AVT ON ((TT_DOC_ID=SIN_KEY_ID) AND (TT_DOC_TABLE='SCHETIN'))  LEFT JOIN SHABLON SH ON (AV_SHABLON_ID=SH_KEY_ID)  "
    "WHERE AV_KEY_ID=:AV_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA";

} // namespace

TListAvansForm::TListAvansForm(QWidget* parent) : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("AVANS")), parent)
{
}

// A row matched by :AV_KEY_ID comes back whatever its deleted and template flags are, since those
// two filters stand only in the other branch. The cash order counts skip deleted orders: two KASIN
// links of which one order is deleted give 1. The inner joins drop a report whose own firm or
// period row does not exist.
QString TListAvansForm::ListSqlText() { return QString::fromUtf8(kAvansListSql); }
// A report with two invoices of three and two lines gives five rows, each repeating the header, so
// header sums must not be added up over the rows. The left joins keep a report without invoices as
// one row with empty invoice and goods columns.
QString TListAvansForm::PrintSqlText() { return QString::fromUtf8(kAvansPrintSql); }

// The list is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid.
const QList<PurchaseListColumn>& TListAvansForm::AvansColumns()
{
    static const QList<PurchaseListColumn> columns(std::begin(kAvansColumns), std::end(kAvansColumns));
    return columns;
}

TPurchaseDocForm* TListAvansForm::CreateEditor() { return new TAvansForm(this); }

// A refusal in the check returns false before anything is deleted.
bool TListAvansForm::DeleteKeys(const QString& keys)
{
    // Cash orders made from a report, or its attachments, are asked about first.
    if (!D1->CheckNoSlaveDocs(QStringLiteral("AVANS"), keys, Settings(), true)) return false;
    return D2->DeleteAvans(keys, ListQuery(), Settings());
}

QString TListAvansForm::PrintFile() const
{
    const QString prefixKey = QStringLiteral("Авансовий: префікс");
    // The default prefix applies only when the setting is absent; a prefix that is stored empty
    // stays empty.
    const QString prefix = Settings().contains(prefixKey) ? Settings().value(prefixKey) : QStringLiteral("Аванс_");
    QString name;
    // Only the text -1 switches the first argument on; a missing setting or other text counts as
    // off. Number and person are taken from the current row of the list query, and the result
    // comes back through name.
    TD2::MakeDocFileName(Settings().value(QStringLiteral("Авансовий: зберігати до файлу")) == QLatin1String("-1"),
                         prefix, ListQuery()->field(QStringLiteral("AV_NUMBER")).asString(),
                         ListQuery()->field(QStringLiteral("MFC_CONTACT")).asString(), name);
    return name;
}

void TListAvansForm::CreateKindActions()
{
    using namespace core;
    AddAction({"SlaveAvansAction", "Підлеглі документи", "Підлеглі документи для вибраних документів", "Ctrl+U", akEdit,
               true},
              [this] {
                  D2->ShowSlaveDocs(QStringLiteral("AVANS"), SelectedKeys(), Settings().value(QStringLiteral("M_KEY_ID")),
                                    QString(), QString(), QString(), QString(), true, true, false, Settings());
              });
    AddAction({"NewDocAvansAction", "Документ на основі", nullptr, nullptr, akEdit, true}, [] {});
    // Tests the current row only, and strictly: a balance of 0 gives false. The open and empty
    // checks come first so that no field is read without a row. The actions below copy this
    // lambda, because their conditions are evaluated after this method has returned.
    const auto currentAbove = [this](const char* field) {
        return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty() &&
               ListQuery()->field(QString::fromLatin1(field)).asFloat() > 0;
    };
    // An overspend means money is owed to the person, hence an outgoing order; an unspent rest
    // comes back through the incoming order below. With 1000 received and 1200 spent,
    // AV_OVER_TOTAL is 200 and AV_REST_TOTAL 0, so only this action can be available. A balanced
    // report allows neither. The user's right to create the order is needed as well.
    AddAction({"NewKasOutAvansAction", "Новий видатковий касовий ордер", nullptr, "Ctrl+Alt+K", akOpen, false},
              [this] { NewKasFromAvans(QStringLiteral("KASOUT")); },
              [currentAbove] {
                  return D1->CheckActionRight(QStringLiteral("KASOUT"), 1, core::akNew) && currentAbove("AV_OVER_TOTAL");
              });
    AddAction({"NewKasInAvansAction", "Новий прибутковий касовий ордер", nullptr, "Ctrl+Alt+J", akOpen, false},
              [this] { NewKasFromAvans(QStringLiteral("KASIN")); },
              [currentAbove] {
                  return D1->CheckActionRight(QStringLiteral("KASIN"), 1, core::akNew) && currentAbove("AV_REST_TOTAL");
              });
}

// The plain strings must equal the names given in CreateKindActions. The entry starting with >
// opens a submenu that runs to the < entry and holds both cash order actions.
QStringList TListAvansForm::MenuOrder() const
{
    return {ActionName("New"),
            ActionName("Copy"),
            ActionName("Edit"),
            ActionName("Delete"),
            QStringLiteral("-"),
            ActionName("Print"),
            QStringLiteral("-"),
            ActionName("Find"),
            ActionName("Firm"),
            ActionName("Refresh"),
            QStringLiteral("SlaveAvansAction"),
            ActionName("History"),
            QStringLiteral("-"),
            QStringLiteral(">Документ на основі"),
            QStringLiteral("NewKasOutAvansAction"),
            QStringLiteral("NewKasInAvansAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            ActionName("Export")};
}

void TListAvansForm::NewKasFromAvans(const QString& table)
{
    // The own firm is checked before an editor exists, and an empty selection ends the method
    // without a message from here.
    if (!TD2::CheckMyFirmReady(Settings())) return;
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    // The pointer owns the editor until the modal run is over, also when filling it throws.
    // Filling comes before the run, so the user sees an order already prepared from the reports.
    std::unique_ptr<TKasForm> editor = NewKasOrder(table, Settings());
    FillKasFromAvans(*editor, keys, Settings());
    core::execModal(*editor);
}

} // namespace purchase
