/*
 * Edits both stock entries with one form: the table name chooses the document kind, and whether
 * the page with the reason is shown. The purchase frame calls the overrides to bind the controls,
 * to fill in the own firm's rates and to bring the notes up to date after the totals change.
 * m_lastGoodsText links these calls: it holds the goods list as last made, and by it a
 * recalculation tells its own text from the user's. The static openers build a form, open the
 * document and then run it modally.
 */
#include "documents/purchase/stock/StockEntryForm.h"
#include "ui_StockEntryForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/stock/StockNotes.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"

namespace purchase {

TStockEntryForm::TStockEntryForm(const QString& table, QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(table), parent), ui(std::make_unique<Ui::TStockEntryForm>())
{
    ui->setupUi(this);
    // The controls exist only after setupUi, so they are collected here and not in the initializer
    // list. The help button is set by hand before the set goes to the frame.
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    // Only the write-off act has a reason to give.
    if (table != QLatin1String("ACTSPIS")) ui->PCParams->removeTab(ui->PCParams->indexOf(ui->TSAdditional));
}

// The document is closed in this body because ui and this class's overrides are still in place; by
// the time the frame's destructor runs, both are gone.
TStockEntryForm::~TStockEntryForm() { CloseDocument(); }

void TStockEntryForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const QString& field) {
        control->SetDataField(field);
        control->SetDataSource(h);
    };
    // removeTab takes the page out of the tabs without deleting it, so ReasonDBEdit exists for an
    // opening balance as well. It stays unbound there, since the field belongs to ACTSPIS.
    if (Table() == QLatin1String("ACTSPIS")) bind(ui->ReasonDBEdit, QStringLiteral("AS_REASON"));
    bind(ui->NotesDBMemo, Col("NOTES"));
    bind(ui->ActiveCB, Col("ACTIVE"));
    // The notes the document came with count as the goods list when they are it.
    if (Goods()) m_lastGoodsText = TD1::GoodsListText(QStringLiteral("TT_SNAME"), QStringLiteral("; "), *Goods());
}

void TStockEntryForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // the frame took the number
    data::MemDataSet& h = *Header();
    // The row is put into edit state before any field of it is set.
    EditCurrentRow(h);
    // A missing M_KEY_ID setting gives 0, and the rates are then asked for firm 0.
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    h.setValue(Col("VAT_VAL"), TD2::MyFirmVatVal(myFirm));
    h.setValue(Col("NR_VAL"), TD2::MyFirmNrVal(myFirm));
    QString vatRate;
    // This rate is text and comes back through the second argument, unlike the two values above.
    TD2::MyFirmVatRate(myFirm, vatRate);
    h.setValue(Col("VAT_RATE"), vatRate);
}

void TStockEntryForm::TotalsChanged()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    // Without a header row there are no notes to read, and without goods there is no list to make;
    // m_lastGoodsText then keeps its value.
    if (!h || !goods || h->isEmpty()) return;
    const QString goodsText = TD1::GoodsListText(QStringLiteral("TT_SNAME"), QStringLiteral("; "), *goods);
    const QString notes = h->asString(Col("NOTES"));
    QString next = StockNotesAfterRecalc(notes, m_lastGoodsText, goodsText);
    // Remembered even when the user's own notes stay, so that the next comparison is with the
    // newest list. It must follow the call above, which needs the previous one.
    m_lastGoodsText = goodsText;
    const int size = h->fieldDef(Col("NOTES")).size;
    if (size > 0 && next.size() > size) next.truncate(size);
    // Notes that come out the same do not put the row into edit state.
    if (next == notes) return;
    EditCurrentRow(*h);
    h->setValue(Col("NOTES"), next);
}

TActSpisForm::TActSpisForm(QWidget* parent) : TStockEntryForm(QStringLiteral("ACTSPIS"), parent)
{
    // Both editors share one form file, so the name is set here, after the base constructor has
    // run setupUi, to tell them apart.
    setObjectName(QStringLiteral("ActSpisForm"));
}

int TActSpisForm::EditActSpis(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TActSpisForm form(VEDMainForm);
    // The document is opened before the form is run. The form lives on the stack, so its
    // destructor closes the document on return, and the caller gets just the modal result.
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

TOstatInForm::TOstatInForm(QWidget* parent) : TStockEntryForm(QStringLiteral("OSTATIN"), parent)
{
    setObjectName(QStringLiteral("OstatInForm"));
}

int TOstatInForm::EditOstatIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TOstatInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

} // namespace purchase
