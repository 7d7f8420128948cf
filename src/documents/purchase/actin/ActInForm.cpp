/*
 * Fills in what the incoming act adds to the common purchase editor: its bound fields, its
 * starting values and a calendar on the reporting date. The constructor hands the form's controls
 * to the base class, which works through the overridden OpenKind and InitKind. EditActIn shows the
 * usual order: construct, open the document, run modally.
 */
#include "documents/purchase/actin/ActInForm.h"
#include "ui_ActInForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "platform/data/MemDataSet.h"

#include <QDateTime>
#include <QEvent>

namespace purchase {

namespace {
// A click on the reporting date opens the calendar for it.
class ActInDateClick : public QObject {
public:
    // The form is the Qt parent, so it deletes the filter along with itself and m_form cannot
    // outlast it.
    explicit ActInDateClick(TActInForm* form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The release of any mouse button counts. Returning true stops the event, so the date
        // control never receives it.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_form->DateDBEClick();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TActInForm* m_form;
};
} // namespace

TActInForm::TActInForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("ACTIN")), parent), ui(std::make_unique<Ui::TActInForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ActInForm"));
    // The help button has a generated name in this form, so it is assigned by hand before the set
    // goes to the base class.
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    ui->DateDBE->installEventFilter(new ActInDateClick(this));
}

// Closed here, not in the base destructor, because by then ui and this class's overrides would
// already be gone.
TActInForm::~TActInForm() { CloseDocument(); }

int TActInForm::EditActIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TActInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TActInForm::GoodsGroupRoot() const
{
    return TD1::GetSettingInt(&Settings(), QStringLiteral("Товари: групи для вхідних документів (ТМЦ)"), 0);
}

void TActInForm::OpenKind()
{
    data::MemDataSet* h = Header();
    // A generic lambda, since the controls bound below are of different classes.
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    // The proposals are the setting's lines, in place of the form's own.
    ui->TermsOfSaleDBComboBox->clear();
    // One proposal per line of the setting; blank lines are skipped, so "A", an empty line and "B"
    // give two entries.
    ui->TermsOfSaleDBComboBox->addItems(
        Settings().value(QStringLiteral("Видаткова: умови продажу")).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    bind(ui->TermsOfSaleDBComboBox, "AIN_TERMS");
    bind(ui->OrderDBEdit, "AIN_ORDER_TEXT");
    bind(ui->DateDBE, "AIN_REPORT_DDATE");
    bind(ui->NotesDBMemo, "AIN_NOTES");
    bind(ui->ActiveCB, "AIN_ACTIVE");
}

void TActInForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // an incoming act carries the supplier's number
    data::MemDataSet& h = *Header();
    // The row is put into edit before the values are set, and it is not posted here.
    EditCurrentRow(h);
    h.setValue(QStringLiteral("AIN_REPORT_DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    h.setValue(QStringLiteral("AIN_VAT_VAL"), 20);
    h.setValue(QStringLiteral("AIN_NR_VAL"), 0);
    h.setValue(QStringLiteral("AIN_VAT_RATE"), QStringLiteral("+"));
}

void TActInForm::DateDBEClick()
{
    // Without an open document there is no header, and the click does nothing.
    if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("AIN_REPORT_DDATE"));
}

} // namespace purchase
