/*
 * Edits one PRIHODIN document on top of the purchase document frame, adding the fields and
 * defaults of this kind. The constructor hands the usual controls to the frame; OpenKind ties the
 * remaining ones to the header record, and InitKind fills in starting values. Both work on the
 * data set from Header(), so the frame must have opened it before they run.
 */
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "ui_PrihodInForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/UsualControls.h"
#include "platform/data/MemDataSet.h"

#include <QDateTime>

namespace purchase {

TPrihodInForm::TPrihodInForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("PRIHODIN")), parent), ui(std::make_unique<Ui::TPrihodInForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("PrihodInForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    // The help button is filled in separately, and has to be in place before the set is handed to
    // the frame.
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    sales::OnClick(ui->DateDBE, [this] { DateDBEClick(); });
    sales::OnClick(ui->DovDateDBEdit, [this] { DovDateDBEditClick(); });
}

// Closed here and not left to the base destructor, because ui and this class's overrides are still
// alive at this point.
TPrihodInForm::~TPrihodInForm() { CloseDocument(); }

// The form lives on the stack: the document is opened before the modal loop starts and closed by
// the destructor on return.
int TPrihodInForm::EditPrihodIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TPrihodInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TPrihodInForm::GoodsGroupRoot() const
{
    return TD1::GetSettingInt(&Settings(), QStringLiteral("Товари: групи для вхідних документів (ТМЦ)"), 0);
}

void TPrihodInForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    // The operation types offered are the setting's lines, in place of the form's own.
    ui->TermsOfSaleDBComboBox->clear();
    // The list is refilled before the combo box is bound, so clearing it cannot disturb a field it
    // is already tied to.
    ui->TermsOfSaleDBComboBox->addItems(sales::SettingLines(Settings().value(QStringLiteral("Видаткова: умови продажу"))));
    bind(ui->TermsOfSaleDBComboBox, "PIN_TERMS");
    bind(ui->OrderDBEdit, "PIN_ORDER_TEXT");
    bind(ui->DateDBE, "PIN_REPORT_DDATE");
    bind(ui->DovNameDBEdit, "PIN_DOV_NAME");
    bind(ui->DovNumDBEdit, "PIN_DOV_NUM");
    bind(ui->DovDateDBEdit, "PIN_DOV_DATE");
    bind(ui->NotesDBMemo, "PIN_NOTES");
    bind(ui->ActiveCB, "PIN_ACTIVE");
}

void TPrihodInForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // the frame took the own firm's next number
    data::MemDataSet& h = *Header();
    // The row is put into edit state before its values are set.
    EditCurrentRow(h);
    // Today at midnight, so the field holds a plain date with no time of day.
    h.setValue(QStringLiteral("PIN_REPORT_DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    h.setValue(QStringLiteral("PIN_VAT_VAL"), 20);
    h.setValue(QStringLiteral("PIN_NR_VAL"), 0);
    h.setValue(QStringLiteral("PIN_VAT_RATE"), QStringLiteral("+"));
}

void TPrihodInForm::DateDBEClick()
{
    // A click can arrive with no document open, when there is no header to write the date into.
    if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("PIN_REPORT_DDATE"));
}

void TPrihodInForm::DovDateDBEditClick()
{
    if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("PIN_DOV_DATE"));
}

} // namespace purchase
