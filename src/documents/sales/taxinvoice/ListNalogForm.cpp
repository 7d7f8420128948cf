/*
 * Shows the tax invoices as a sales list and starts the work done from it: editing, printing,
 * deleting, adjusting and renumbering. The overrides supply the base list with its SQL, columns,
 * editor, actions and menu order. The handlers take their keys from CurrentKey() or SelectedKeys()
 * and leave at once when there are none. An ordinary edit goes through the editor registry, while
 * an adjustment is prepared in a TNalogForm built here, in a fixed order: mode, document,
 * InitAdjustment(), modal run.
 */
#include "documents/sales/taxinvoice/ListNalogForm.h"

#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesText.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QMenu>

namespace sales {

namespace {

const SalesListColumn kTaxInvoiceColumns[] = {
    {"N_ACTIVE", "А", 10},
    {"N_IS_KOREG", "К", 10},
    {"N_IS_EXPORTED", "Е", 10},
    {"N_DDATE", "Дата", 60},
    {"N_NUMBER", "Номер", 60},
    {"N_ROW_ID", "№ п/п", 50},
    {"F_SNAME", "Фірма", 140},
    {"N_TOTAL", "Сума", 80},
    {"N_ORDER_TEXT", "Замовлення", 200},
    {"N_VAT_PAYER", "Платник ПДВ", 80},
    {"U_SNAME", "Відповідальний К", 100},
    {"N_USERNAME", "Змінив", 70},
    {"N_CHNG_DDATE", "Змінено", 130},
    {"N_CRT_DDATE", "Створено", 130},
};

} // namespace

TListNalogForm::TListNalogForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("NALOG")), parent)
{
    setWindowTitle(QStringLiteral("Податкові"));
    // The main menu names the documents in full; the window keeps the short caption.
    WindowMenu()->setTitle(QStringLiteral("Податкові накладні"));
}

TListNalogForm::~TListNalogForm() = default;

const QList<SalesListColumn>& TListNalogForm::TaxInvoiceColumns()
{
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid; Columns() returns a copy of it.
    static const QList<SalesListColumn> columns(std::begin(kTaxInvoiceColumns), std::end(kTaxInvoiceColumns));
    return columns;
}

QString TListNalogForm::ListSql(const QStringList& paramNames) const { return taxinvoice::ListSql(paramNames); }
QList<SalesListColumn> TListNalogForm::Columns() const { return TaxInvoiceColumns(); }
TSalesDocForm* TListNalogForm::CreateEditor() { return new TNalogForm(this); }

void TListNalogForm::OpenEditor(int key)
{
    // The registry opens the editor by its name. NewAdjustment() constructs the form directly
    // instead, because it has to change the document before the user sees it.
    framework::OpenEditor(QStringLiteral("TNalogForm"), ListQuery(), key, Settings());
}

bool TListNalogForm::DeleteKeys(const QString& keys) { return D2->DeleteNalog(keys, ListQuery(), Settings()); }

void TListNalogForm::CreateKindActions()
{
    using namespace core;
    // This action is looked up, not added, and just gets texts that fit tax invoices; when
    // FindAction() returns null nothing is changed.
    if (QAction* e = FindAction(QStringLiteral("ExportNalogAction"))) {
        e->setText(QStringLiteral("Експорт податкових"));
        e->setToolTip(QStringLiteral("Експорт списку до Excel/txt, або вибраних до XML"));
    }
    AddAction({"NewDocNalogAction", "Документ на основі", "Створити новий документ на основі податкової", nullptr,
               akNew | akEdit, true},
              [] {});
    AddAction({"NewKoregNalogAction", "Нова корегуюча на основі", "Створити корегування на основі вибраної накладної",
               "Ctrl+Alt+K", akNew | akEdit, true},
              [this] { NewAdjustment(); },
              // An adjustment cannot be adjusted.
              [this] {
                  // InitAdjustment() writes N_K_ORDER_TEXT into each adjustment it makes, so a
                  // blank text marks an ordinary tax invoice. Open and non-empty are tested before
                  // the field is read.
                  return ListQuery() && ListQuery()->isOpen() && !ListQuery()->isEmpty() &&
                         ListQuery()->field(QStringLiteral("N_K_ORDER_TEXT")).asString().trimmed().isEmpty();
              });
    AddAction({"RowNumberSetNalogAction", "Копія номеру", "Скопіювати номер податкової до рядку нумерації", nullptr,
               akOpen | akSave, false},
              [this] { RenumberRows(); });
}

QStringList TListNalogForm::MenuOrder() const
{
    // The names must match those the actions were added under, such as NewKoregNalogAction in
    // CreateKindActions().
    return {QStringLiteral("NewNalogAction"),       QStringLiteral("CopyNalogAction"),
            QStringLiteral("TemplateNalogAction"),  QStringLiteral("EditNalogAction"),
            QStringLiteral("DeleteNalogAction"),    QStringLiteral("-"),
            QStringLiteral("PrintNalogAction"),     QStringLiteral("MessageNalogAction"),
            QStringLiteral("-"),                    QStringLiteral("FindNalogAction"),
            QStringLiteral("FirmNalogAction"),      QStringLiteral("RefreshNalogAction"),
            QStringLiteral("HistoryNalogAction"),   QStringLiteral("RowNumberSetNalogAction"),
            QStringLiteral("-"),                    QStringLiteral(">Документ на основі"),
            QStringLiteral("NewKoregNalogAction"),  QStringLiteral("<"),
            QStringLiteral("-"),                    QStringLiteral("ExportNalogAction")};
}

void TListNalogForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    db::Query& q = *ListQuery();
    // Flags are stored as -1 for true, so the comparison is with -1 and not with 1.
    const bool adjustment = q.field(QStringLiteral("N_IS_KOREG")).asInteger() == -1;
    const QString table = taxinvoice::PrintTable(adjustment);
    const QString fileName = PrintFileName(QStringLiteral("Податкова: префікс"), QStringLiteral("Подат_"),
                                           QStringLiteral("Податкова: зберігати до файлу"));
    D1->PrintDocument(table, taxinvoice::PrintSql(q.field(QStringLiteral("N_DDATE")).asDate()), fileName,
                      QStringLiteral("N_KEY_ID"), key, Settings(), table, false, true);
}

void TListNalogForm::NewAdjustment()
{
    const int key = CurrentKey();
    if (!key) return;
    TNalogForm form(this);
    // The mode goes in before the document is opened: OpenKind() and PanelTable() read it, and the
    // source row, having no N_K_ORDER_TEXT yet, could not tell them.
    form.SetAdjustment(true);
    form.OpenDocument(ListQuery(), key, Settings());
    // False means the header holds no row; the form then goes away without being shown.
    if (!form.InitAdjustment()) return;
    core::execModal(form);
    // The panel is told after the run whatever the dialog returned.
    if (Panel()) Panel()->DataSetChanged();
}

void TListNalogForm::RenumberRows()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    int start = 0;
    // A declined question leaves before anything is written, just as an empty selection does.
    if (!AskRegisterStartNumber(start)) return;
    try {
        taxinvoice::RenumberRows(keys, start);
    } catch (const db::DbError&) {
        // Rolled back and told by the write: every row keeps its number.
        return;
    }
    RefreshList();
}

} // namespace sales
