// The two row editors of the own-firm editor: a bank account and an employee. Each works on
// the current row of the editor's dataset; the editor posts or cancels the row afterwards.
#include "directories/ownfirms/MyFirmForm.h"
#include "ui_MyFirmAccountForm.h"
#include "ui_MyFirmContactForm.h"

#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "directories/common/DirectoryHelpers.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/input/KeyboardLayout.h"
#include "platform/mail/MailHandOver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using directories::EditRow;

namespace {

// The first entry is also the default: InitNewAccount gives it to a new account, so reordering the
// list changes what new rows start with.
const QStringList kMfrCurrencies{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};
// The order is a rule, not just a display matter: the entry at index i belongs to
// MFC_POSITION_TYPE i + 1. The radio group's values and the lookup in OpenContact both count on
// it.
const QStringList kMfrPositions{QStringLiteral("Директор"), QStringLiteral("Бухгалтер"), QStringLiteral("Касир"),
                             QStringLiteral("Співробітник")};

// The lone EXP_KEY_ID test stands outside the bracket with the document and period tests. A
// profile the account already refers to is therefore found even if it belongs to another period or
// document kind.
const char* const kMfrExportProfilesSql =
    "SELECT EC.*, PD.* FROM EXP_CONF EC  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=EC.EXP_PERIOD_ID)  WHERE "
    "EXP_KEY_ID=:EXP_KEY_ID OR (((EXP_MASTER_DOC=:EXP_MASTER_DOC) OR (:FILTER_FEXP_MASTER_DOC = -1)) and "
    "EXP_PERIOD_ID=:EXP_PERIOD_ID)  ORDER BY EXP_SNAME COLLATE WIN1251_UA";

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are tested.
// Further modifiers held beside Ctrl do not matter.
bool mfrIsCtrlEnter(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
}

} // namespace

// --- account -------------------------------------------------------------------------------

TMyFirmAccountForm::TMyFirmAccountForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TMyFirmAccountForm>())
{
    ui->setupUi(this);
    // Only the field names are fixed here; the controls get their dataset in OpenAccount.
    ui->SnameDBEdit->SetDataField(QStringLiteral("MFB_SNAME"));
    ui->MFODBEdit->SetDataField(QStringLiteral("MFB_MFO"));
    ui->BankDBEdit->SetDataField(QStringLiteral("MFB_BANK"));
    ui->AccountDBEdit->SetDataField(QStringLiteral("MFB_ACCOUNT"));
    ui->CurrencyDBComboBox->SetDataField(QStringLiteral("MFB_CURRENCY"));
    ui->CurrencyDBComboBox->addItems(kMfrCurrencies);
    ui->ExpConfCB->SetDataField(QStringLiteral("MFB_EXP_CONF_ID"));
    // The export profiles of payment orders are managed in the export dialog of the
    // exchange subsystem; without it the button stays disabled and says so.
    ui->ExpConfBtn->setEnabled(TD1::HasExportDialog());
    ui->ExpConfBtn->setToolTip(TD1::HasExportDialog()
                                   ? QStringLiteral("Профілі експорту платіжних доручень")
                                   : QStringLiteral("Профілі експорту платіжних доручень у цій версії програми ще не "
                                                    "відкриваються."));
    connect(ui->ExpConfBtn, &QToolButton::clicked, this, [this] {
        // Before OpenAccount has run there are no settings to hand over, and the click does
        // nothing.
        if (!D1 || !m_settings) return;
        D1->ExportListGrid(nullptr, QStringLiteral("PDRAFT"), *m_settings);
        // The profiles made there are offered at once.
        OpenAccount(m_accounts, *m_settings);
    });
    // The MFO and bank edits work as a pair: leaving the MFO fills the bank through MfoExit, and
    // the button beside them fills both through SelectBank.
    directories::ExplainBankLookup(ui->MFODBEdit, ui->BankDBEdit);
    connect(ui->MFODBEdit, &TDBEdit::Exited, this, &TMyFirmAccountForm::MfoExit);
    // Leaving for «Відмінити» drops the row: a wrong account is not questioned on the way out.
    connect(ui->AccountDBEdit, &TDBEdit::Exited, this, [this] {
        // The test looks at the widget that has the focus now, so it relies on the focus having
        // moved on by the time Exited arrives.
        if (QApplication::focusWidget() != ui->CancelBtn) CheckAccount();
    });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TMyFirmAccountForm::SelectBank);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TMyFirmAccountForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        // The help topic is asked for by the dialog's object name; renaming the dialog changes the
        // topic.
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
}

// Defaulted in this file because unique_ptr can delete the Ui class only where its full definition
// is known, here through the generated ui header.
TMyFirmAccountForm::~TMyFirmAccountForm() = default;

// Binds the controls to the accounts dataset and loads the export profiles for its current row.
// Only the address of the settings is kept, so they must outlive the use of this form. It can run
// again on the same row, as it does after the export dialog closes, and then reads the profiles
// afresh.
void TMyFirmAccountForm::OpenAccount(data::MemDataSet* accounts, const core::SettingsList& settings)
{
    m_accounts = accounts;
    m_settings = &settings;
    // Every TDBEdit in the dialog is found by type, so a new edit needs only its field name in the
    // constructor. The combo boxes are other types and are bound one by one.
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->SetDataSource(accounts);
    ui->CurrencyDBComboBox->SetDataSource(accounts);
    // Created once with the form as its parent, then reused each time the list is loaded again.
    if (!m_profiles) m_profiles = D1->CreateQuery(this, QStringLiteral("ExpConfDS"));
    // The profile key the row holds now is read before the query, so the query can include that
    // profile whatever its period. Without a row or a stored key, "0" is passed instead.
    const QString current = accounts && !accounts->isEmpty() ? accounts->asString(QStringLiteral("MFB_EXP_CONF_ID")) : QString();
    // The values and the parameter names are two parallel lists: the first value belongs to
    // EXP_KEY_ID, the second to EXP_MASTER_DOC, the third to EXP_PERIOD_ID.
    D1->OpenQuerySql(*m_profiles, QString::fromLatin1(kMfrExportProfilesSql), true, {}, {}, 0, QString(),
                     {current.isEmpty() ? QStringLiteral("0") : current, QStringLiteral("PDRAFT"),
                      settings.value(QStringLiteral("PD_KEY_ID"))},
                     {QStringLiteral("EXP_KEY_ID"), QStringLiteral("EXP_MASTER_DOC"), QStringLiteral("EXP_PERIOD_ID")});
    m_profiles->fetchAll();
    // The combo shows EXP_SNAME and works with EXP_KEY_ID, the key that MFB_EXP_CONF_ID holds. The
    // list is loaded before the combo is bound to the row.
    ui->ExpConfCB->LoadList(*m_profiles, QStringLiteral("EXP_KEY_ID"), QStringLiteral("EXP_SNAME"));
    ui->ExpConfCB->SetDataSource(accounts);
}

// Gives the current row its default currency. OpenAccount has to come first, since without a
// dataset nothing is set.
void TMyFirmAccountForm::InitNewAccount()
{
    if (!m_accounts) return;
    EditRow(*m_accounts);
    m_accounts->setValue(QStringLiteral("MFB_CURRENCY"), kMfrCurrencies.first());
}

// Replaces the bank name by the one that belongs to the typed MFO. When the lookup takes place but
// yields no name, both fields are cleared, so a code without a bank does not stay in the row.
void TMyFirmAccountForm::MfoExit()
{
    if (!m_accounts || m_accounts->isEmpty()) return;
    QString name;
    // A user who may not read the bank directory keeps the code as typed and names the bank.
    if (!TD2::CheckBankMfo(m_accounts->asString(QStringLiteral("MFB_MFO")), name)) return;
    EditRow(*m_accounts);
    m_accounts->setValue(QStringLiteral("MFB_BANK"), name);
    if (name.isEmpty()) m_accounts->setValue(QStringLiteral("MFB_MFO"), QVariant());
}

void TMyFirmAccountForm::SelectBank()
{
    if (!m_accounts || !m_settings || !D2) return;
    // Both fields of the row are handed over by name, so the picker writes code and bank together.
    directories::SelectBankInto(*m_accounts, *m_settings, QStringLiteral("MFB_MFO"), QStringLiteral("MFB_BANK"));
}

// True means the account was turned down, the reverse of what AccountAccepted returns. Without a
// dataset, settings or a row there is nothing to turn down, and the answer is false.
bool TMyFirmAccountForm::CheckAccount()
{
    if (!m_accounts || !m_settings || m_accounts->isEmpty()) return false;
    return !directories::AccountAccepted(m_accounts->asString(QStringLiteral("MFB_MFO")),
                                         m_accounts->asString(QStringLiteral("MFB_ACCOUNT")), *m_settings,
                                         ui->AccountDBEdit);
}

void TMyFirmAccountForm::SaveBtnClick()
{
    if (!m_accounts) return;
    // Ctrl+Enter saves without moving the focus, so text still being typed is written to the row
    // first; the checks below read the row, not the controls.
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    ui->CurrencyDBComboBox->UpdateRecord();
    // The account check is passed as a callback, so AccountRowComplete decides when it runs. The
    // dialog closes only if the whole test succeeds; otherwise it stays open with the row as it
    // is.
    if (directories::AccountRowComplete(*m_accounts, QStringLiteral("MFB_SNAME"), QStringLiteral("MFB_ACCOUNT"),
                                        {ui->MFODBEdit, ui->BankDBEdit, ui->AccountDBEdit}, [this] { return CheckAccount(); }))
        accept();
}

void TMyFirmAccountForm::keyPressEvent(QKeyEvent* event)
{
    // The key is used up here and the method returns, so QDialog does not also act on the same
    // Enter.
    if (mfrIsCtrlEnter(event)) {
        event->accept();
        SaveBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- employee ------------------------------------------------------------------------------

TMyFirmContactForm::TMyFirmContactForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TMyFirmContactForm>())
{
    ui->setupUi(this);
    // Pairs each edit with its column. The spelling has to match the dataset, MFC_PROFFESION
    // included.
    const QList<QPair<TDBEdit*, const char*>> edits{
        {ui->ContactDBEdit, "MFC_CONTACT"},         {ui->TabNumDBEdit, "MFC_TAB_NUM"},
        {ui->NalogCodeDBEdit, "MFC_NALOG_CODE"},    {ui->TelDBEdit, "MFC_TEL"},
        {ui->FaxDBEdit, "MFC_FAX"},                 {ui->MobileDBEdit, "MFC_MOBILE"},
        {ui->EMailDBEdit, "MFC_EMAIL"},             {ui->AddressDBEdit, "MFC_ADDRESS"},
        {ui->DepartmentDBEdit, "MFC_DEPARTMENT"},   {ui->SectionDBEdit, "MFC_SECTION"},
        {ui->ProfessionDBEdit, "MFC_PROFFESION"},   {ui->PassportSerDBEdit, "MFC_PASSPORT_SER"},
        {ui->PassportNumDBEdit, "MFC_PASSPORT_NUM"}, {ui->PassportDateDBEdit, "MFC_PASSPORT_DATE"},
        {ui->PassportGivenDBEdit, "MFC_PASSPORT_GIVEN"},
    };
    for (const auto& [edit, field] : edits) edit->SetDataField(QString::fromLatin1(field));
    ui->PositionDBComboBox->SetDataField(QStringLiteral("MFC_POSITION"));
    ui->PositionDBComboBox->addItems(kMfrPositions);
    ui->NotesDBMemo->SetDataField(QStringLiteral("MFC_NOTES"));
    ui->PositionDBRadioGroup->SetDataField(QStringLiteral("MFC_POSITION_TYPE"));
    // The captions and the stored values run in parallel: choosing "Касир", the third caption,
    // stores "3" in MFC_POSITION_TYPE.
    ui->PositionDBRadioGroup->SetItems(kMfrPositions, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                    QStringLiteral("4")});
    platform::UseLatinLayout(ui->EMailDBEdit);
    connect(ui->EMailDBEdit, &TDBEdit::Exited, this, &TMyFirmContactForm::EmailExit);
    // Lets eventFilter see the mouse events of the date edit without a subclass of its own.
    ui->PassportDateDBEdit->installEventFilter(this);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TMyFirmContactForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
    // Opens on the first tab, whichever one was left selected in the designer.
    ui->PageControl1->setCurrentIndex(0);
}

// Defaulted here for the same reason as the account editor's destructor: the Ui class is complete
// in this file.
TMyFirmContactForm::~TMyFirmContactForm() = default;

// Binds the controls to the employees dataset and makes sure the row has a position type. The
// settings are not used, which is why the parameter has no name. A null dataset merely unbinds the
// controls.
void TMyFirmContactForm::OpenContact(data::MemDataSet* employees, const core::SettingsList&)
{
    m_employees = employees;
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->SetDataSource(employees);
    ui->PositionDBComboBox->SetDataSource(employees);
    ui->NotesDBMemo->SetDataSource(employees);
    ui->PositionDBRadioGroup->SetDataSource(employees);
    if (!employees) return;
    // A type that reads as 0 becomes 1, so one radio button is chosen from the start. This happens
    // before the signal is connected below: the default type then does not overwrite a position
    // text the row already has.
    if (employees->isEmpty() || employees->asInteger(QStringLiteral("MFC_POSITION_TYPE")) == 0) {
        EditRow(*employees);
        employees->setValue(QStringLiteral("MFC_POSITION_TYPE"), 1);
    }
    // From now on a chosen type names the position.
    connect(employees, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        // The handler itself writes MFC_POSITION, and this test keeps such a change from being
        // taken for a new type.
        if (field.compare(QStringLiteral("MFC_POSITION_TYPE"), Qt::CaseInsensitive) != 0) return;
        const int type = m_employees->asInteger(QStringLiteral("MFC_POSITION_TYPE"));
        // Guards the list access: type 3 gives index 2, "Касир", while 0 or 5 would fall outside
        // the four positions and leaves the text alone.
        if (type < 1 || type > kMfrPositions.size()) return;
        EditRow(*m_employees);
        m_employees->setValue(QStringLiteral("MFC_POSITION"), kMfrPositions.at(type - 1));
    });
}

// Warns about a malformed address but does not forbid it: "No" leaves it in the row, and
// SaveBtnClick does not ask again.
void TMyFirmContactForm::EmailExit()
{
    if (!m_employees || m_employees->isEmpty()) return;
    const QString text = m_employees->asString(QStringLiteral("MFC_EMAIL"));
    // Up to three characters pass without a check, so an empty field or a dash raises no question.
    if (text.size() <= 3 || platform::IsValidEmail(text)) return;
    if (core::messageDlg(QStringLiteral("Некоректний e-mail! Повернутись для виправлення?"), core::MsgKind::Warning,
                         core::mbYesNo) == core::mrYes)
        TD1::FocusControl(ui->EMailDBEdit);
}

void TMyFirmContactForm::SaveBtnClick()
{
    if (!m_employees) return;
    // As in the account editor, pending text goes to the row before the row is checked. The combo
    // box and the memo are not TDBEdits and need their own calls.
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    ui->PositionDBComboBox->UpdateRecord();
    ui->NotesDBMemo->UpdateRecord();
    // Controls and fields are matched by position, so an addition to one list needs its partner at
    // the same place in the other.
    if (!TD1::CheckRequiredFields(*m_employees,
                                  {ui->ContactDBEdit, ui->PositionDBComboBox, ui->TabNumDBEdit, ui->PositionDBRadioGroup},
                                  {QStringLiteral("MFC_CONTACT"), QStringLiteral("MFC_POSITION"), QStringLiteral("MFC_TAB_NUM"),
                                   QStringLiteral("MFC_POSITION_TYPE")}))
        return;
    accept();
}

void TMyFirmContactForm::keyPressEvent(QKeyEvent* event)
{
    // Same shortcut as in the account editor, and likewise not passed on to QDialog.
    if (mfrIsCtrlEnter(event)) {
        event->accept();
        SaveBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A click in the passport date opens the date picker, which writes to the row directly. The event
// is then passed on as usual, so the edit still receives its mouse release.
bool TMyFirmContactForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->PassportDateDBEdit && event->type() == QEvent::MouseButtonRelease && m_employees && D1)
        D1->PickDateIntoField(*m_employees, QStringLiteral("MFC_PASSPORT_DATE"));
    return QDialog::eventFilter(watched, event);
}
