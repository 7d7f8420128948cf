/*
 * Edits one document of the family in a modal dialog. The constructors build the controls and hand
 * the shared ones to the base form; OpenKind then ties the remaining ones to the header dataset
 * and InitKind fills in the terms. Column names go through Col, so the same code works over tables
 * with different prefixes. UpdateTexts redraws the money labels whenever the header changes or
 * moves to another row.
 */
#include "documents/sales/act/ActForm.h"
#include "ui_ActForm.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"

#include <QComboBox>

namespace sales {

namespace {
// The act and the returns offer the waybill's terms of sale.
const char kActTermsSetting[] = "Видаткова: умови продажу";
} // namespace

TActForm::TActForm(QWidget* parent) : TActForm(SalesDocKindOf(QStringLiteral("ACT")), "ActForm", parent) {}

TActForm::TActForm(const SalesDocKind& kind, const char* objectName, QWidget* parent)
    : TSalesDocForm(kind, parent), ui(std::make_unique<Ui::TActForm>())
{
    ui->setupUi(this);
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QString::fromUtf8(kind.caption));
    CommonControls c = UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    ui->PCParams->setCurrentIndex(0);
    // The size hint follows the 16 characters set below instead of the longest item, so a long
    // term cannot widen the form.
    ui->TermsOfSaleDBComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui->TermsOfSaleDBComboBox->setMinimumContentsLength(16);
}

TActForm::~TActForm()
{
    // The handler reads the header and the labels, so it is cut before closing the document can
    // set it off.
    QObject::disconnect(m_headerConnection);
    CloseDocument();
}

QStringList TActForm::TermsList() const
{
    QStringList items;
    for (int i = 0; i < ui->TermsOfSaleDBComboBox->count(); ++i) items << ui->TermsOfSaleDBComboBox->itemText(i);
    return items;
}

// The form lives on the stack: its document is closed by the destructor before the caller gets the
// dialog's result.
int TActForm::EditAct(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TActForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TActForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const QString& field) {
        control->SetDataField(field);
        control->SetDataSource(h);
    };
    bind(ui->OrderDBEdit, Col("ORDER_TEXT"));
    bind(ui->NotesDBMemo, Col("NOTES"));
    bind(ui->ActiveCB, Col("ACTIVE"));
    // Only the lines of the setting are offered; an empty setting offers none.
    ui->TermsOfSaleDBComboBox->clear();
    ui->TermsOfSaleDBComboBox->addItems(SettingLines(Settings().value(QString::fromUtf8(kActTermsSetting))));
    bind(ui->TermsOfSaleDBComboBox, Col("TERMS"));
    // Kept so that the destructor can disconnect it.
    m_headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString&) { UpdateTexts(); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateTexts(); });
    UpdateTexts();
}

void TActForm::UpdateTexts()
{
    const auto money = [this](const char* name) { return HeaderMoney(Col(name)); };
    ui->NetDBText->setText(money("TOTAL_NET"));
    ui->VatDBText->setText(money("VAT"));
    ui->NrDBText->setText(money("NR"));
}

bool TActForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    // A value needs a row in edit or insert state; EditRow appends one when the header is empty.
    EditRow(h);
    // Several terms are a list to choose from; a single one is the document's.
    const QStringList terms = SettingLines(Settings().value(QString::fromUtf8(kActTermsSetting)));
    // With one line in the setting TERMS becomes that line; with none or with two it stays as it
    // was.
    if (terms.size() == 1) h.setValue(Col("TERMS"), terms.first());
    return true;
}

QList<TSalesDocForm::Required> TActForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    // Finds a control of the header panel by its object name; without the panel or the name the
    // column is paired with null.
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{Col("F_ID"), inHeader("FirmsLookupCB")},
            {Col("NUMBER"), inHeader("NumberDBE")},
            {Col("TOTAL"), ui->TotalDBE},
            {Col("DDATE"), inHeader("DateDBE")},
            {Col("SHABLON_ID"), ui->ShablonDBLookupComboBox}};
}

void TActForm::ShownKind() { UpdateTexts(); }

} // namespace sales
