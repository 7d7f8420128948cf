/*
 * Binds the waybill's header fields to the editor's controls and gives new waybills their starting
 * values. The constructor only prepares controls and actions, since the header data set is there
 * only once a document is open; OpenKind then binds the fields, attaches the type and state trees
 * and connects the change signals. From then on a change in the header redraws the money texts and
 * re-evaluates the actions. InitKind writes its defaults into that same header, and EditRashod
 * runs the whole cycle as a modal dialog.
 */
#include "documents/sales/waybill/RashodForm.h"
#include "ui_RashodForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QComboBox>

namespace sales {

namespace {
// The key is Cyrillic UTF-8 text, so it must be read with fromUtf8; fromLatin1 would give a
// different key. OpenKind and InitKind both use it.
const char kRashodTermsSetting[] = "Видаткова: умови продажу";
} // namespace

struct TRashodForm::Private {
    TypeStateActions actions;
    TRyDBComboTreeView* typeTree = nullptr;
    TRyDBComboTreeView* stateTree = nullptr;
    // Kept so that the destructor can cut the link before the document closes.
    QMetaObject::Connection headerConnection;
};

TRashodForm::TRashodForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("RASHOD")), parent), ui(std::make_unique<Ui::TRashodForm>()),
      d(std::make_unique<Private>())
{
    // Creates the widgets, so it has to run before anything below touches ui.
    ui->setupUi(this);
    setObjectName(QStringLiteral("RashodForm"));
    SetCommonControls(UsualControls<CommonControls>(*ui));
    ui->PCParams->setCurrentIndex(0);
    ui->ImportanceCB->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("70"),
                                QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("100")});
    // Terms and user names can be long. This policy sizes the boxes by a minimum of 16 characters
    // instead of the longest item, so the content does not stretch the form.
    for (QComboBox* box : {static_cast<QComboBox*>(ui->TermsOfSaleDBComboBox), static_cast<QComboBox*>(ui->MasterUserCB)}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    OnClick(ui->DovDateDBEdit, [this] {
        // Header() is tested because the field can be clicked while no document is open.
        if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("R_DOV_DATE"));
    });
    // The flat buttons beside type, state and responsible user run the three actions, as
    // the other sales editors' buttons do.
    d->actions = CreateTypeStateActions(
        *this,
        {"OpenTypeRashodAction", "OpenStateRashodAction", "ClearMasterUserRashodAction", "Довідник типів ",
         "Довідник станів видаткової", "RashodType", "RashodState", "Типи видаткової", "Стани видаткової"},
        ui->SpeedButton2, ui->SpeedButton3, ui->SpeedButton1);
}

TRashodForm::~TRashodForm()
{
    // Comes first so that header changes during closing no longer call UpdateTexts and
    // UpdateActions on a form being destroyed. If OpenKind never ran, the connection is empty and
    // disconnecting it does nothing.
    QObject::disconnect(d->headerConnection);
    CloseDocument();
}

TypeStateActions TRashodForm::Actions() const { return d->actions; }
void TRashodForm::UpdateActions()
{
    core::UpdateActions({d->actions.openType, d->actions.openState, d->actions.clearMasterUser});
}

QStringList TRashodForm::TermsList() const
{
    // Reads the combo box, not the setting, so the result is empty until OpenKind has filled it.
    QStringList items;
    for (int i = 0; i < ui->TermsOfSaleDBComboBox->count(); ++i) items << ui->TermsOfSaleDBComboBox->itemText(i);
    return items;
}

int TRashodForm::EditRashod(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form lives on the stack: it is destroyed, and its document closed, as soon as the modal
    // run returns.
    TRashodForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TRashodForm::OpenKind()
{
    data::MemDataSet* h = Header();
    // A generic lambda, because the controls have different types while the data set is the same
    // for all of them.
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(ui->DovNameDBEdit, "R_DOV_NAME");
    bind(ui->DovNumDBEdit, "R_DOV_NUM");
    bind(ui->DovDateDBEdit, "R_DOV_DATE");
    // The date of the power of attorney is picked with a click, never typed.
    ui->DovDateDBEdit->SetAlwaysReadOnly(true);
    bind(ui->OrderDBEdit, "R_ORDER_TEXT");
    bind(ui->NotesDBMemo, "R_NOTES");
    bind(ui->ActiveCB, "R_ACTIVE");
    bind(ui->ImportanceCB, "R_IMPORTANCE");
    bind(ui->TypeDBEdit, "R_TYPE");
    bind(ui->StateDBEdit, "R_STATE");
    LoadResponsibleUsers(*ui->MasterUserCB);
    bind(ui->MasterUserCB, "R_MASTER_USER");
    // Cleared first so that opening another document does not list the terms twice.
    ui->TermsOfSaleDBComboBox->clear();
    ui->TermsOfSaleDBComboBox->addItems(SettingLines(Settings().value(QString::fromUtf8(kRashodTermsSetting))));
    bind(ui->TermsOfSaleDBComboBox, "R_TERMS");
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    d->typeTree = D1->AttachTypeComboTree(ui->TypeDBEdit, h, QStringLiteral("R_TYPE"), QStringLiteral("RashodType"), period);
    d->stateTree =
        D1->AttachTypeComboTree(ui->StateDBEdit, h, QStringLiteral("R_STATE"), QStringLiteral("RashodState"), period);
    d->headerConnection = connect(h, &data::MemDataSet::dataChanged, this, [this](const QString&) {
        UpdateTexts();
        UpdateActions();
    });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateTexts(); });
    // The signals report only later changes, so the first state is drawn by hand.
    UpdateTexts();
    UpdateActions();
}

void TRashodForm::UpdateTexts()
{
    // The three sums are plain texts rather than bound controls, which is why they are set again
    // after each header change.
    const auto money = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(money("R_TOTAL_NET"));
    ui->VatDBText->setText(money("R_VAT"));
    ui->NrDBText->setText(money("R_NR"));
}

bool TRashodForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    const core::SettingsList& s = Settings();
    EditRow(h);
    // Today's date with the time set to midnight.
    h.setValue(QStringLiteral("R_DOV_DATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    // Several terms are a list to choose from; a single one is the waybill's.
    const QStringList terms = SettingLines(s.value(QString::fromUtf8(kRashodTermsSetting)));
    // With one line in the setting, that line becomes R_TERMS. With two or more, or none, the
    // field is left alone and the user chooses.
    if (terms.size() == 1) h.setValue(QStringLiteral("R_TERMS"), terms.first());
    h.setValue(QStringLiteral("R_IMPORTANCE"), 100);
    const auto initial = [&](const char* setting, const char* field) {
        const QString v = s.value(QString::fromUtf8(setting)).trimmed();
        // Blank or "0" is stored as NULL, meaning no type or state is chosen, while " 12 " is
        // trimmed and stored as 12. A stored 0 would be taken for a key.
        h.setValue(QString::fromLatin1(field), v.isEmpty() || v == QLatin1String("0") ? QVariant() : QVariant(v.toInt()));
    };
    initial("Видаткова: початковий тип", "R_TYPE");
    initial("Видаткова: початковий стан", "R_STATE");
    h.setValue(QStringLiteral("R_MASTER_USER"), s.value(QStringLiteral("U_KEY_ID")).toInt());
    return true;
}

QList<TSalesDocForm::Required> TRashodForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    const auto inHeader = [header](const char* name) -> QWidget* {
        // The firm, number and date controls belong to the header panel, not to this form's ui, so
        // they are found by object name. The result is null when there is no panel or no such
        // child.
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("R_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("R_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("R_TOTAL"), ui->TotalDBE},
            {QStringLiteral("R_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("R_SHABLON_ID"), ui->ShablonDBLookupComboBox}};
}

void TRashodForm::ShownKind()
{
    UpdateTexts();
    UpdateActions();
}

} // namespace sales
