/*
 * Lists incoming invoices and starts new documents from the selected ones. One SELECT feeds the
 * grid, and its subqueries count the linked documents of each kind through TBL_SLAVE. Editing and
 * deletion first look for a payment or advance report that holds the invoice, and if there is one,
 * control goes to that document instead. The actions for derived documents come from one array
 * that also gives their menu order; each passes its table name through CheckInvoiceChoice and
 * PrepareFromInvoices, then the prepared editor runs modally and the list is refreshed.
 */
#include "documents/purchase/schetin/ListSchetInForm.h"

#include "core/session/TD1.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/purchase/schetin/SchetInDocs.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"

#include <QAction>
#include "core/data/TableDict.h"
#include "framework/dm2/TD2.h"

namespace purchase {

namespace {

// The first member is a field of the list query. The count fields exist only as aliases built by
// schetInSlaveCount and schetInMasterCount, "SIN_" + table + "_N", so a new count column needs a
// matching call in ListSqlText, as SIN_KASIN_N has with "KASIN".
const PurchaseListColumn kSchetInColumns[] = {
    {"SIN_ACTIVE", "А", 10},
    {"SIN_DDATE", "Дата", 60},
    {"SIN_TYPE", "Тип", 60},
    {"SIN_NUMBER", "Номер", 100},
    {"F_SNAME", "Фірма", 140},
    {"SIN_TOTAL", "Сума", 80},
    {"U_SNAME", "Відповідальний К", 100},
    {"TC_SNAME", "Категорія", 100},
    {"SIN_NALOGIN_N", "Підлеглі - кількість (#)|Под.", 50},
    {"SIN_PRIHODIN_N", "Підлеглі - кількість (#)|Приб.", 50},
    {"SIN_ACTIN_N", "Підлеглі - кількість (#)|Акт.", 50},
    {"SIN_KASIN_N", "Підлеглі - кількість (#)|Кас.+", 50},
    {"SIN_KASOUT_N", "Підлеглі - кількість (#)|Кас.-", 50},
    {"SIN_PDRAFT_N", "Пов’язані - кількість (#)|Плат.", 50},
    {"SIN_OPLATA_N", "Пов’язані - кількість (#)|Оплат", 50},
    {"SIN_AVANS_N", "Пов’язані - кількість (#)|Аванс.", 50},
    {"SIN_DOV_N", "Пов’язані - кількість (#)|Довір.", 50},
    {"SIN_USERNAME", "Змінив", 70},
    {"SIN_CHNG_DDATE", "Змінено", 130},
    {"SIN_CRT_DDATE", "Створено", 130},
};

// A count of the live documents of one kind made from the invoice (it is their master).
QString schetInSlaveCount(const char* table, const char* prefix, const char* alias)
{
    // With "NALOGIN", "NIN_" and "NIN2" the inner test reads NIN2.NIN_IS_DELETED=0 AND
    // NIN2.NIN_KEY_ID=TS.TS_SLAVE_ID, and the column is named SIN_NALOGIN_N. EXISTS leaves out
    // links whose document is marked deleted or is gone. The text refers to the invoice as S, so
    // it works only inside a query that gives SCHETIN that alias.
    return QStringLiteral("(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_MASTER_TABLE='SCHETIN' AND "
                          "TS.TS_MASTER_ID= S.SIN_KEY_ID AND TS.TS_SLAVE_TABLE='%1' AND EXISTS (SELECT %2.%3KEY_ID FROM "
                          "%1 %2 WHERE %2.%3IS_DELETED=0 AND %2.%3KEY_ID=TS.TS_SLAVE_ID)))  AS SIN_%1_N")
        .arg(QLatin1String(table), QLatin1String(alias), QLatin1String(prefix));
}
// A count of the live documents of one kind the invoice is attached to (they are its masters).
QString schetInMasterCount(const char* table, const char* prefix, const char* alias)
{
    // The same count with the two sides of the link exchanged: the invoice is matched on the slave
    // columns and the other document on the master ones. Choosing the wrong helper for a table
    // would look for the link in the opposite direction.
    return QStringLiteral("(SELECT COUNT(TS.TS_KEY_ID) FROM TBL_SLAVE TS WHERE (TS.TS_SLAVE_TABLE='SCHETIN' AND "
                          "TS.TS_SLAVE_ID= S.SIN_KEY_ID AND TS.TS_MASTER_TABLE='%1' AND EXISTS (SELECT %2.%3KEY_ID FROM "
                          "%1 %2 WHERE %2.%3IS_DELETED=0 AND %2.%3KEY_ID=TS.TS_MASTER_ID)))  AS SIN_%1_N")
        .arg(QLatin1String(table), QLatin1String(alias), QLatin1String(prefix));
}

// Gives one row per goods line, repeated when a line has several ZAKAZ rows, with the header
// fields on each row. As the joins are LEFT, an invoice without lines still returns one row, with
// empty line fields.
const char* const kSchetInPrintSql =
    "SELECT S.*, ST.*, F.*, MF.*, MFB.*, PD.*, SH.*, Z.*  FROM SCHETIN S  LEFT JOIN FIRM_VIEW F ON (SIN_F_ID=F_KEY_ID)  "
    "LEFT JOIN MY_FIRM MF ON (M_KEY_ID=SIN_MF_ID)  LEFT JOIN MY_FIRM_BANK MFB ON (MFB_KEY_ID=SIN_MF_ACC_ID)  "
    "LEFT JOIN PERIOD PD ON (M_PERIOD_ID=PD_KEY_ID)  LEFT JOIN DOC_TOVAR ST ON ((TT_DOC_ID=SIN_KEY_ID) AND "
    "(TT_DOC_TABLE='SCHETIN'))  LEFT JOIN ZAKAZ Z ON ((Z_MASTER_ID=TT_KEY_ID) AND (Z_MASTER_TABLE='DOC_TOVAR'))  "
    "LEFT JOIN SHABLON SH ON (SIN_SHABLON_ID=SH_KEY_ID)  WHERE SIN_KEY_ID=:SIN_KEY_ID ORDER BY TT_SNAME COLLATE WIN1251_UA";

} // namespace

TListSchetInForm::TListSchetInForm(QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("SCHETIN")), parent)
{
}

QString TListSchetInForm::ListSqlText()
{
    // Built once, at the first call. The key branch finds an invoice even if it is deleted, a
    // template or outside the period; the other branch takes the own firm's invoices from a date
    // on, or a counterparty's of any date, without deleted ones and templates. The INNER JOINs
    // drop an invoice whose firm, own firm or period is missing. The responsible user is taken
    // from the firm's F_MASTER_USER, not from the invoice. Invoices of one date are ordered by
    // key, the highest first.
    static const QString sql =
        QStringLiteral("SELECT S.*, U.*, F.*, TC.*, MF.*, PD.*, ") +
        QStringList{schetInSlaveCount("NALOGIN", "NIN_", "NIN2"), schetInSlaveCount("PRIHODIN", "PIN_", "PIN2"),
                    schetInSlaveCount("DOV", "DV_", "PIN2"),      schetInSlaveCount("ACTIN", "AIN_", "AIN2"),
                    schetInSlaveCount("KASIN", "KI_", "KI2"),     schetInSlaveCount("KASOUT", "KO_", "KO2"),
                    schetInMasterCount("PDRAFT", "P_", "P2"),     schetInMasterCount("AVANS", "AV_", "AV2"),
                    schetInMasterCount("OPLATA", "OP_", "OP2")}
            .join(QStringLiteral(", ")) +
        QStringLiteral(
            " FROM SCHETIN S  INNER JOIN FIRM_VIEW F ON (F.F_KEY_ID=S.SIN_F_ID)  INNER JOIN MY_FIRM MF ON "
            "(S.SIN_MF_ID=MF.M_KEY_ID)  INNER JOIN PERIOD PD ON (MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN USERS U ON "
            "U.U_KEY_ID=F.F_MASTER_USER LEFT JOIN TOVAR_CAT TC ON (S.SIN_CAT_ID=TC.TC_KEY_ID)  WHERE ( "
            "(S.SIN_KEY_ID=:SIN_KEY_ID)  OR ( (((S.SIN_MF_ID=:M_KEY_ID) AND (S.SIN_DDATE>=:SIN_DDATE))  OR "
            "(S.SIN_F_ID=:F_KEY_ID))  AND (S.SIN_IS_DELETED=0)  AND (S.SIN_IS_TEMPLATE=0)) )  ORDER BY SIN_DDATE DESC "
            ", SIN_KEY_ID DESC ");
    return sql;
}

QString TListSchetInForm::PrintSqlText() { return QString::fromUtf8(kSchetInPrintSql); }

const QList<PurchaseListColumn>& TListSchetInForm::SchetInColumns()
{
    // A static list, so the reference returned stays valid for the life of the program.
    static const QList<PurchaseListColumn> columns(std::begin(kSchetInColumns), std::end(kSchetInColumns));
    return columns;
}

TPurchaseDocForm* TListSchetInForm::CreateEditor() { return new TSchetInForm(this); }

bool TListSchetInForm::DeleteKeys(const QString& keys) { return D2->DeleteSchetIn(keys, ListQuery(), Settings()); }

// Asks for each possible owner table in turn and stops at the first hit. An invoice linked to both
// payment 40 and advance report 15 gives {"OPLATA", 40}; if that payment is marked deleted, it
// gives {"AVANS", 15}.
QPair<QString, int> TListSchetInForm::OwnerOf(int invoiceKey)
{
    // The payment first, then the advance report; one in the recycle bin is no owner.
    for (const auto& [table, prefix] : {std::pair{"OPLATA", "OP_"}, std::pair{"AVANS", "AV_"}}) {
        auto q = D1->NewQuery();
        // Several links to one table are settled by the lowest TS_KEY_ID, so repeated calls give
        // the same owner. The table and prefix come from the constants of the loop; the invoice
        // key goes in as a parameter.
        q->setSql(QStringLiteral("SELECT FIRST 1 TS.TS_MASTER_ID FROM TBL_SLAVE TS WHERE TS.TS_SLAVE_TABLE='SCHETIN' AND "
                                 "TS.TS_SLAVE_ID=:K AND TS.TS_MASTER_TABLE='%1' AND EXISTS (SELECT 1 FROM %1 M WHERE "
                                 "M.%2KEY_ID=TS.TS_MASTER_ID AND M.%2IS_DELETED=0) ORDER BY TS.TS_KEY_ID")
                      .arg(QLatin1String(table), QLatin1String(prefix)));
        q->setParam(QStringLiteral("K"), invoiceKey);
        q->open();
        if (!q->isEmpty() && q->field(0).asInteger() > 0) return {QString::fromLatin1(table), q->field(0).asInteger()};
    }
    return {QString(), 0};
}

// True means the request has been dealt with and the caller must stop, not that an editor was
// opened: the warning about a missing editor returns true as well. False lets the caller work on
// the invoice itself.
bool TListSchetInForm::OpenOwner()
{
    const auto [table, key] = OwnerOf(CurrentKey());
    if (table.isEmpty()) return false;
    const QString editor = framework::EditorOfTable(table);
    if (editor.isEmpty()) {
        // The invoice is the payment's (advance report's) to change; without its editor nothing opens.
        core::messageDlg(QStringLiteral("Рахунок прикріплено до документу \"") + core::TableCaption(table) +
                             QStringLiteral("\", його змінюють через цей документ. Редактор цього документу ще не "
                                            "підключений."),
                         core::MsgKind::Warning, core::mbOK);
        return true;
    }
    // The owner is opened by its key alone; this list's dataset is not passed, because its rows
    // are invoices and not documents of the owner's table.
    framework::OpenEditor(editor, nullptr, key, Settings());
    return true;
}

void TListSchetInForm::EditDocument()
{
    // A key of 0 means there is no current invoice. It is tested first, so the owner is not looked
    // up for it.
    if (!CurrentKey() || OpenOwner()) return;
    TPurchaseListForm::EditDocument();
}

void TListSchetInForm::DeleteDocuments()
{
    if (!CurrentKey() || OpenOwner()) return;
    const QString keys = SelectedKeys();
    // The check for dependent documents covers the whole selection and comes before the deletion;
    // if it fails, no invoice of the selection is deleted.
    if (keys.isEmpty() || !D1->CheckNoSlaveDocs(QStringLiteral("SCHETIN"), keys, Settings(), true)) return;
    DeleteKeys(keys);
    // The panel is optional, so it is tested before it is told of the change.
    if (Panel()) Panel()->DataSetChanged();
}

namespace {
// One derived document: the action's name, by which MenuOrder places it, its caption and shortcut,
// and the table that is passed to NewFromInvoices.
struct SchetInTarget {
    const char* action;
    const char* caption;
    const char* shortcut;
    const char* table;
};
// The order here is the order in the menu. The table must be one PrepareFromInvoices handles,
// otherwise the action ends without opening anything.
const SchetInTarget kSchetInTargets[] = {
    {"NewNalogInSchetInAction", "Нову податкову на основі", "Ctrl+Alt+N", "NALOGIN"},
    {"NewPrihodInSchetInAction", "Нову прибуткову на основі", "Ctrl+Alt+P", "PRIHODIN"},
    {"NewActInSchetInAction", "Новий акт на основі", "Ctrl+Alt+A", "ACTIN"},
    {"NewPDraftSchetInAction", "Нове платіжне доручення на основі", "Ctrl+Alt+L", "PDRAFT"},
    {"NewKasInSchetInAction", "Новий приб.кас.ордер на основі", "Ctrl+Alt+J", "KASIN"},
    {"NewKasOutSchetInAction", "Новий вид.кас.ордер на основі", "Ctrl+Alt+K", "KASOUT"},
    {"NewAvansSchetInAction", "Новий авансовий звіт на основі", "Ctrl+Alt+T", "AVANS"},
    {"NewDovSchetInAction", "Нову довіреність на основі", "Ctrl+Alt+Y", "DOV"},
};
} // namespace

void TListSchetInForm::CreateKindActions()
{
    using namespace core;
    AddAction({"SlaveSchetInAction", "Всі підлеглі документи", nullptr, "Ctrl+U", akEdit, true}, [this] {
        if (D2)
            D2->ShowSlaveDocs(QStringLiteral("SCHETIN"), SelectedKeys(), QString(), QString(), QString(), QString(),
                              QString(), true, true, false, Settings());
    });
    AddAction({"OpenDocSchetInAction", "Пов’язані документи", nullptr, "Ctrl+W", akEdit, true},
              [this] { OpenRelatedDocuments(); });
    // Its handler is empty, as the entry only stands for the group; the work is done by the
    // actions added in the loop below.
    AddAction({"NewDocSchetInAction", "Документ на основі", nullptr, nullptr, akOpen, false}, [] {});
    for (const SchetInTarget& t : kSchetInTargets) {
        const QString table = QString::fromLatin1(t.table);
        // The handlers run long after the loop, so they hold their own copy of the table name. The
        // second one makes the action depend on a current invoice and on the right to create
        // documents of the target table, not on rights to invoices.
        AddAction({t.action, t.caption, nullptr, t.shortcut, akOpen, false}, [this, table] { NewFromInvoices(table); },
                  [this, table] { return CurrentKey() && D1->CheckActionRight(table, 0, core::akNew); });
    }
}

QStringList TListSchetInForm::MenuOrder() const
{
    QStringList order{QStringLiteral("NewSchetInAction"),    QStringLiteral("CopySchetInAction"),
                      QStringLiteral("EditSchetInAction"),   QStringLiteral("DeleteSchetInAction"),
                      QStringLiteral("-"),                   QStringLiteral("PrintSchetInAction"),
                      QStringLiteral("-"),                   QStringLiteral("FindSchetInAction"),
                      QStringLiteral("FirmSchetInAction"),   QStringLiteral("RefreshSchetInAction"),
                      QStringLiteral("HistorySchetInAction"), QStringLiteral("SlaveSchetInAction"),
                      QStringLiteral("-"),                   QStringLiteral("OpenDocSchetInAction"),
                      QStringLiteral(">Документ на основі")};
    // The derived actions stand between the ">" entry and the "<" that ends the group. They are
    // taken from the array used in CreateKindActions, so a new target appears in both places.
    for (const SchetInTarget& t : kSchetInTargets) order << QString::fromLatin1(t.action);
    order << QStringLiteral("<") << QStringLiteral("-") << QStringLiteral("ExportSchetInAction");
    return order;
}

void TListSchetInForm::OpenRelatedDocuments()
{
    const int key = CurrentKey();
    if (!key) return;
    // The dispatcher opens the lists of the menu for this invoice.
    core::SettingsList settings = Settings();
    // This changes a local copy of the settings, so the invoice key does not stay behind in the
    // list's own settings.
    TD1::SetSettingValue(QStringLiteral("SIN_KEY_ID"), QString::number(key), settings);
    sales::TSlaveMenuForm::Open(QStringLiteral("SCHETIN"),
                                ListQuery()->field(QStringLiteral("SIN_NUMBER")).asString().trimmed() +
                                    QStringLiteral(", ") + ListQuery()->field(QStringLiteral("F_SNAME")).asString(),
                                false, settings, this);
}

void TListSchetInForm::NewFromInvoices(const QString& table)
{
    InvoiceChoice choice{SelectedKeys(), CurrentKey()};
    // An advance report may hold invoices of several suppliers, so the question about different
    // firms is skipped for AVANS and asked for the other tables.
    if (!CheckInvoiceChoice(choice, Settings(), table != QLatin1String("AVANS"))) return;
    std::unique_ptr<QDialog> editor = PrepareFromInvoices(table, choice, Settings());
    // Null means no document is made for this table; nothing is shown and the list is left alone.
    if (!editor) return;
    core::execModal(*editor);
    // The list is read again whatever the dialog returned, so the counts of linked documents
    // include one that was just saved.
    RefreshList();
}

} // namespace purchase
