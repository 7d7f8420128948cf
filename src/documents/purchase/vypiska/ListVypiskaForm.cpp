/*
 * Shows bank statement entries in the purchase list frame and adds two commands to it: the
 * statement import and a rate update for the selected rows. The frame takes the SQL text, the
 * columns, the editor and the deletion from the overrides here, while CreateKindActions registers
 * the two extra commands and MenuOrder gives them their place. Both commands change data outside
 * the list's own query, so both end by refreshing it. The rate update walks the selected keys one
 * by one and collects those for which no rate was found.
 */
#include "documents/purchase/vypiska/ListVypiskaForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/startup/Progress.h"
#include "documents/purchase/vypiska/ImportVypiskaForm.h"
#include "documents/purchase/vypiska/StatementRate.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include <QAction>

namespace purchase {

namespace {

const PurchaseListColumn kVypiskaColumns[] = {
    {"V_DDATE", "Дата", 60},
    {"V_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"V_TOTAL", "Сума", 80},
    {"V_ORDER_TEXT", "Замовлення", 200},
    {"V_KURS", "Курс", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"V_USERNAME", "Змінив", 70},
    {"V_CHNG_DDATE", "Змінено", 130},
    {"V_CRT_DDATE", "Створено", 130},
};

// The single entry, or the entries of the own firm from the start date, of the
// counterparty, or under the contract or the invoice; never one in the recycle bin.
const char* const kVypiskaListSql =
    "SELECT V.*, U.*, MF.*, PD.*, F.*  FROM VYPISKA V  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=V.V_F_ID)  "
    "INNER JOIN MY_FIRM MF ON (MF.M_KEY_ID=V.V_MF_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  "
    "LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((V.V_KEY_ID=:V_KEY_ID)  OR ( (((V.V_MF_ID=:M_KEY_ID) AND "
    "(V.V_DDATE>=:V_DDATE))  OR (V.V_F_ID=:F_KEY_ID)  OR (V.V_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('DOG', "
    ":D_KEY_ID, 'VYPISKA'))) OR (V.V_KEY_ID IN (SELECT SLAVE_ID FROM GET_SLAVE('SCHET', :S_KEY_ID, 'VYPISKA'))))  AND "
    "(V.V_IS_DELETED=0)) )  ORDER BY V_DDATE DESC , V_KEY_ID DESC ";

// The joins are LEFT joins so that an entry without a bank account, a period or a template still
// yields a row to print; the fields of those tables are then NULL.
const char* const kVypiskaPrintSql =
    "SELECT D.*, F.*, MF.*, MFB.*, PD.*, SH.*  FROM VYPISKA D  LEFT JOIN FIRM_VIEW F ON (V_F_ID=F_KEY_ID)  "
    "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=V_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=V_MF_ACC_ID)  "
    "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN SHABLON SH ON (V_SHABLON_ID=SH_KEY_ID)  "
    "WHERE V_KEY_ID=:V_KEY_ID ORDER BY V_KEY_ID";

} // namespace

TListVypiskaForm::TListVypiskaForm(QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("VYPISKA")), parent)
{
}

QString TListVypiskaForm::ListSqlText() { return QString::fromUtf8(kVypiskaListSql); }
QString TListVypiskaForm::PrintSqlText() { return QString::fromUtf8(kVypiskaPrintSql); }

const QList<PurchaseListColumn>& TListVypiskaForm::VypiskaColumns()
{
    // Built on the first call and kept for the program's run, so the returned reference stays
    // valid.
    static const QList<PurchaseListColumn> columns(std::begin(kVypiskaColumns), std::end(kVypiskaColumns));
    return columns;
}

TPurchaseDocForm* TListVypiskaForm::CreateEditor() { return new TVypiskaForm(this); }

bool TListVypiskaForm::DeleteKeys(const QString& keys) { return D2->DeleteVypiska(keys, ListQuery(), Settings()); }

void TListVypiskaForm::CreateKindActions()
{
    // The action is looked up by name and may be absent, so the pointer is tested before its
    // tooltip is changed.
    if (QAction* edit = FindAction(QStringLiteral("EditVypiskaAction")))
        edit->setToolTip(QStringLiteral("Змінити вибрану виписку"));
    if (QAction* print = FindAction(QStringLiteral("PrintVypiskaAction")))
        print->setToolTip(QStringLiteral("Надрукувати виписки"));
    AddAction({"ImportVypiskaAction", "Імпорт виписок", "Імпорт виписок з файлу і рознесення", "Ctrl+L", core::akOpen,
               false},
              [this] { ImportStatements(); });
    QAction* rates = AddAction({"UpdateKursAction", "Обновити курс", "Обновити курс у вибраних виписках", nullptr,
                                core::akSave, false},
                               [this] { UpdateRates(); });
    // The right is that of one entry, however many are selected.
    core::SetActionRight(
        rates, QStringLiteral("VYPISKA"), core::akSave, [] { return 1; },
        [this]() -> const db::Query* { return ListQuery(); },
        [this] { return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty(); });
}

QStringList TListVypiskaForm::MenuOrder() const
{
    // A "-" is a separator. The rate action is named in full because its name has no "Vypiska" in
    // it, unlike EditVypiskaAction or ImportVypiskaAction.
    return {ActionName("Edit"),    ActionName("Delete"),  QStringLiteral("-"),   ActionName("Print"),
            QStringLiteral("-"),   ActionName("Find"),    ActionName("Firm"),    ActionName("Refresh"),
            ActionName("History"), QStringLiteral("-"),   ActionName("Import"),  QStringLiteral("UpdateKursAction"),
            QStringLiteral("-"),   ActionName("Export")};
}

void TListVypiskaForm::ImportStatements()
{
    TImportVypiskaForm form(this);
    // The dialog gets the list's settings before it is shown. execModal returns once it is closed,
    // and the list is refreshed whatever the user did there.
    form.OpenImport(Settings());
    core::execModal(form);
    // The entries the import wrote show at once, as after an edit; the current row stays.
    RefreshList(CurrentKey());
}

void TListVypiskaForm::UpdateRates()
{
    if (core::messageDlg(QStringLiteral("Обновити курс у всіх вибраних виписках?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    // The keys come as one comma-separated text: "12,15," gives two entries, as empty parts are
    // dropped. With nothing selected the loop makes no round and no closing message appears.
    const QStringList keys = SelectedKeys().split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList kept;
    core::ProgressStart(int(keys.size()));
    try {
        for (const QString& text : keys) {
            bool ok = false;
            const int key = text.trimmed().toInt(&ok);
            // RecalcEntryRate returns false when the entry keeps its rate, and the key is then
            // gathered for the closing message. Text that is no positive number is passed over
            // without being named; its progress step is still made, so the count reaches the
            // number of keys.
            if (ok && key > 0 && !RecalcEntryRate(key, Settings())) kept << text.trimmed();
            core::ProgressStep();
        }
    } catch (...) {
        // The progress display is closed and the list reread before the exception goes on, so the
        // rows handled before the failure show what is now stored.
        core::ProgressStop();
        RefreshList();
        throw;
    }
    core::ProgressStop();
    // Refreshing comes before the message, so the list behind it already shows the new rates.
    RefreshList();
    if (!kept.isEmpty())
        core::messageDlg(QStringLiteral("Для виписок з кодами %1 не знайдено курсу в договорі чи дійсному рахунку; "
                                        "їх курс залишено без змін.")
                             .arg(kept.join(QStringLiteral(", "))),
                         core::MsgKind::Information, core::mbOK);
}

} // namespace purchase
