/*
 * Fits the shared purchase list to NALOGIN documents by giving it their query, columns, editor and
 * deletion. It adds two operations of its own: numbering the selected rows together and making an
 * adjustment from the current one. The base calls CreateKindActions before it builds the menus, so
 * MenuOrder can place these actions by name. Adjustments are told from ordinary invoices by fields
 * of the current row, which decide both the print table and whether a further adjustment is
 * offered.
 */
#include "documents/purchase/nalogin/ListNalogInForm.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/nalogin/NalogInRules.h"
#include "documents/sales/common/SalesText.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>

namespace purchase {

namespace {

// The order here is the order on screen. Each field name has to be one that the list query
// returns.
const PurchaseListColumn kNalogInColumns[] = {
    {"NIN_ACTIVE", "А", 10},
    {"NIN_IS_KOREG", "К", 10},
    {"NIN_DDATE", "Дата", 60},
    {"NIN_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"NIN_TOTAL", "Сума", 80},
    {"NIN_ORDER_TEXT", "Замовлення", 200},
    {"NIN_VAT_PAYER", "Платник ПДВ", 80},
    {"NIN_ROW_ID", "№ п/п", 50},
    {"U_SNAME", "Відповідальний К", 100},
    {"NIN_USERNAME", "Змінив", 70},
    {"NIN_CHNG_DDATE", "Змінено", 130},
    {"NIN_CRT_DDATE", "Створено", 130},
};

} // namespace

TListNalogInForm::TListNalogInForm(QWidget* parent)
    : TPurchaseListForm(PurchaseListKindOf(QStringLiteral("NALOGIN")), parent)
{
}

const QList<PurchaseListColumn>& TListNalogInForm::NalogInColumns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid without any form.
    static const QList<PurchaseListColumn> columns(std::begin(kNalogInColumns), std::end(kNalogInColumns));
    return columns;
}

QString TListNalogInForm::ListSql() const { return nalogin::ListSql(); }
QString TListNalogInForm::PrintSql() const { return nalogin::PrintSql(); }
// Owned by the caller: RunNewEditor wraps the pointer and deletes the editor after the dialog.
TPurchaseDocForm* TListNalogInForm::CreateEditor() { return new TNalogInForm(this); }
bool TListNalogInForm::DeleteKeys(const QString& keys) { return D2->DeleteNalogIn(keys, ListQuery(), Settings()); }

void TListNalogInForm::CreateKindActions()
{
    using namespace core;
    AddAction({"RowIdSetNalogInAction", "Пронумерувати рядки",
               "Встановити послідовно номери рядків для вибраних податкових накладних", nullptr, akOpen | akSave, false},
              [this] { RenumberRows(); },
              // The edit right, whatever number of rows is selected: they are numbered together.
              [this] {
                  return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty() &&
                         D1->CheckActionRight(QStringLiteral("NALOGIN"), 1, core::akEdit);
              });
    AddAction({"NewDocNalogInAction", "Документ на основі", nullptr, nullptr, akNew | akEdit, true}, [] {});
    AddAction({"NewKoregInNalogInAction", "Нова корегуюча на основі", "Створити корегування на основі вибраної накладної",
               "Ctrl+Alt+K", akNew | akEdit, true},
              [this] { NewAdjustment(); },
              // An adjustment is not adjusted again.
              [this] {
                  // The editor writes this text into each adjustment it makes, so a blank text
                  // marks an ordinary invoice. Spaces alone count as blank.
                  return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty() &&
                         ListQuery()->field(QStringLiteral("NIN_K_ORDER_TEXT")).asString().trimmed().isEmpty();
              });
}

// The names are spelled out and must match the created actions to the letter, as an unknown name
// simply leaves a gap in the menu.
QStringList TListNalogInForm::MenuOrder() const
{
    // The copy keeps its shortcut and sits in no menu.
    return {QStringLiteral("NewNalogInAction"),       QStringLiteral("EditNalogInAction"),
            QStringLiteral("DeleteNalogInAction"),    QStringLiteral("-"),
            QStringLiteral("PrintNalogInAction"),     QStringLiteral("-"),
            QStringLiteral("FirmNalogInAction"),      QStringLiteral("FindNalogInAction"),
            QStringLiteral("RefreshNalogInAction"),   QStringLiteral("HistoryNalogInAction"),
            QStringLiteral("RowIdSetNalogInAction"),  QStringLiteral("-"),
            QStringLiteral(">Документ на основі"),    QStringLiteral("NewKoregInNalogInAction"),
            QStringLiteral("<"),                      QStringLiteral("-"),
            QStringLiteral("ExportNalogInAction")};
}

void TListNalogInForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    // The flag is stored as -1 for yes. The table name that follows from it stands in place of the
    // list's own when printing, so the print goes by the adjustment's table or the ordinary one.
    const bool adjustment = ListQuery()->field(QStringLiteral("NIN_IS_KOREG")).asInteger() == -1;
    const QString table = nalogin::PrintTable(adjustment);
    D1->PrintDocument(table, PrintSql(), QString(), QStringLiteral("NIN_KEY_ID"), key, Settings(), table, false, true);
}

void TListNalogInForm::NewAdjustment()
{
    const int key = CurrentKey();
    if (!key) return;
    TNalogInForm form(this);
    // Set before opening, because OpenKind chooses the visible page by this flag.
    form.SetAdjustment(true);
    form.OpenDocument(ListQuery(), key, Settings());
    // False means the invoice gave no header row, for instance when it was deleted meanwhile. The
    // form then goes unseen.
    if (!form.InitAdjustment()) return;
    core::execModal(form);
    if (Panel()) Panel()->DataSetChanged();
}

void TListNalogInForm::RenumberRows()
{
    // Taken before the question, so the user is not asked for a number when nothing is selected.
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    int start = 0;
    // False leaves before anything is written; otherwise start holds the first number.
    if (!sales::AskRegisterStartNumber(start)) return;
    try {
        nalogin::RenumberRows(keys, start);
    } catch (const db::DbError&) {
        // Rolled back and told by the write: every row keeps its number.
        return;
    }
    // The numbers were written past the list's query, so the list has to be read again; telling
    // the panel alone would show the old ones.
    RefreshList();
}

} // namespace purchase
