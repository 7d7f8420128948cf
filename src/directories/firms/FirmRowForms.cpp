/*
 * Drives two small windows that edit one bank account or one contact person of a firm. Each works
 * straight on a dataset row: the controls are bound to it, and their text is pushed into the row
 * before a check, because the checks read the dataset and not the widgets. The account window
 * needs its dataset and settings bound before use and leaves its result in the row. The contact
 * window has two modes: bound to the card's contacts it just closes with OK, while opened alone it
 * saves through the session of its base class.
 */
#include "directories/common/DataSetEdit.h"
#include "directories/firms/FirmRowForms.h"
#include "ui_FirmAccountForm.h"
#include "ui_FirmContactForm.h"

#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/input/KeyboardLayout.h"
#include "platform/mail/MailHandOver.h"
#include "directories/common/DirectoryHelpers.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

namespace {

// The first entry doubles as the currency of a new account, so the order matters beyond the look
// of the list.
const QStringList kCurrencies{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};

// Takes both the main Return key and the keypad Enter. Ctrl is tested as one bit of the modifiers,
// so Ctrl+Shift+Enter counts too.
bool isCtrlEnter(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
}


} // namespace

// --- account ------------------------------------------------------------------------------

TFirmAccountForm::TFirmAccountForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFirmAccountForm>())
{
    ui->setupUi(this);
    ui->MFODBEdit->SetDataField(QStringLiteral("FB_MFO"));
    ui->BankDBEdit->SetDataField(QStringLiteral("FB_BANK"));
    ui->AccountDBEdit->SetDataField(QStringLiteral("FB_ACCOUNT"));
    ui->SnameDBEdit->SetDataField(QStringLiteral("FB_SNAME"));
    ui->CurrencyDBComboBox->SetDataField(QStringLiteral("FB_CURRENCY"));
    ui->CurrencyDBComboBox->addItems(kCurrencies);
    directories::ExplainBankLookup(ui->MFODBEdit, ui->BankDBEdit);
    connect(ui->MFODBEdit, &TDBEdit::Exited, this, &TFirmAccountForm::MfoExit);
    // Leaving for «Відмінити» drops the row: a wrong account is not questioned on the way out.
    connect(ui->AccountDBEdit, &TDBEdit::Exited, this, [this] {
        if (QApplication::focusWidget() != ui->CancelBtn) CheckAccount();
    });
    connect(ui->SelectBankBtn, &QToolButton::clicked, this, &TFirmAccountForm::SelectBank);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TFirmAccountForm::ValidateAccount);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
}

TFirmAccountForm::~TFirmAccountForm() = default;

// Both arguments are kept as pointers and not owned, so the dataset and the settings object must
// outlive this window; a temporary settings list must not be passed. Until this call the handlers
// find no dataset and return early.
void TFirmAccountForm::BindToFirmCard(data::MemDataSet* accounts, const core::SettingsList& settings)
{
    m_accounts = accounts;
    m_settings = &settings;
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->SetDataSource(accounts);
    ui->CurrencyDBComboBox->SetDataSource(accounts);
}

void TFirmAccountForm::InitNewAccount()
{
    if (!m_accounts) return;
    directories::EditRow(*m_accounts);
    m_accounts->setValue(QStringLiteral("FB_CURRENCY"), kCurrencies.first());
}

// Once the lookup has run, code and bank stay in step. A known code puts the bank's name into
// FB_BANK; for an unknown one the name comes back empty, so FB_BANK is emptied and the code is
// cleared with it.
void TFirmAccountForm::MfoExit()
{
    // The row must hold the typed text first, since the code is read from the dataset below.
    ui->MFODBEdit->UpdateRecord();
    if (!m_accounts || m_accounts->isEmpty()) return;
    const QString mfo = m_accounts->asString(QStringLiteral("FB_MFO"));
    QString name;
    // A user who may not read the bank directory keeps the code as typed and names the bank.
    if (!TD2::CheckBankMfo(mfo, name)) return;
    directories::EditRow(*m_accounts);
    m_accounts->setValue(QStringLiteral("FB_BANK"), name);
    if (name.isEmpty()) m_accounts->setValue(QStringLiteral("FB_MFO"), QString());
}

void TFirmAccountForm::SelectBank()
{
    if (!m_accounts || !m_settings || !D2) return;
    directories::SelectBankInto(*m_accounts, *m_settings, QStringLiteral("FB_MFO"), QStringLiteral("FB_BANK"));
}

// The sense is reversed against AccountAccepted: true means the account was not accepted. Without
// a dataset, settings or a row there is nothing to question, so the answer is false and the caller
// is not held up.
bool TFirmAccountForm::CheckAccount()
{
    if (!m_accounts || !m_settings || m_accounts->isEmpty()) return false;
    // m_keptAccount goes by address and lives as long as the window, so the check on leaving the
    // field and the one on saving share what it holds.
    return !directories::AccountAccepted(m_accounts->asString(QStringLiteral("FB_MFO")),
                                         m_accounts->asString(QStringLiteral("FB_ACCOUNT")), *m_settings,
                                         ui->AccountDBEdit, &m_keptAccount);
}

void TFirmAccountForm::ValidateAccount()
{
    if (!m_accounts) return;
    // What the focused control holds goes into the row first.
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    ui->CurrencyDBComboBox->UpdateRecord();
    if (directories::AccountRowComplete(*m_accounts, QStringLiteral("FB_SNAME"), QStringLiteral("FB_ACCOUNT"),
                                        {ui->MFODBEdit, ui->BankDBEdit, ui->AccountDBEdit}, [this] { return CheckAccount(); }))
        accept();
}

void TFirmAccountForm::keyPressEvent(QKeyEvent* event)
{
    // The event is accepted before the validation, which may close the window, and is not handed
    // on to QDialog, so one press cannot also act as an ordinary Enter.
    if (isCtrlEnter(event)) {
        event->accept();
        ValidateAccount();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- contact ------------------------------------------------------------------------------

TFirmContactForm::TFirmContactForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("FirmContactForm"),
                         {QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_KEY_ID"), QStringLiteral("FCONTACT_KEY_GEN"),
                          QString(), QString(), QString(), {}, QStringLiteral("FIRM")},
                         parent),
      ui(std::make_unique<Ui::TFirmContactForm>())
{
    ui->setupUi(this);
    ui->Contact1DBEdit->SetDataField(QStringLiteral("FC_CONTACT"));
    ui->Position1DBComboBox->SetDataField(QStringLiteral("FC_POSITION"));
    ui->TelDBEdit->SetDataField(QStringLiteral("FC_TEL"));
    ui->FaxDBEdit->SetDataField(QStringLiteral("FC_FAX"));
    ui->MobileDBEdit->SetDataField(QStringLiteral("FC_MOBILE"));
    ui->DBEdit5->SetDataField(QStringLiteral("FC_EMAIL"));
    ui->NotesDBMemo->SetDataField(QStringLiteral("FC_NOTES"));
    ui->Lang2DBCheckBox->SetDataField(QStringLiteral("FC_LANG2"));
    // Stays disabled when the contact is opened alone; in the card BindToFirmCard gives the button
    // the mail action, and from then on it takes its enabled state from there.
    ui->SendEmailBtn->setEnabled(false);
    platform::UseLatinLayout(ui->DBEdit5);
    connect(ui->DBEdit5, &TDBEdit::Exited, this, &TFirmContactForm::EmailExit);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TFirmContactForm::SaveBtn);
    WireButtons(nullptr, ui->CancelBtn, ui->HelpBtn);
    SetSaveButton(ui->SaveBtn);
    // Every position already given to someone.
    if (D1) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT DISTINCT FC_POSITION FROM FIRM_CONTACT WHERE FC_POSITION IS NOT NULL"));
        q->open();
        for (; !q->eof(); q->next()) ui->Position1DBComboBox->addItem(q->field(0).asString());
    }
}

TFirmContactForm::~TFirmContactForm() = default;

// The one place that decides which dataset the handlers work on: the card's when bound, otherwise
// the record of the window's own session. Callers test the result for null.
data::MemDataSet* TFirmContactForm::Contacts() const { return m_cardContacts ? m_cardContacts : Record(); }

// Setting m_cardContacts is what switches the window to card mode. Neither the dataset nor the
// settings are owned, so both must live longer than the window.
void TFirmContactForm::BindToFirmCard(data::MemDataSet* contacts, QAction* sendMail, const core::SettingsList& settings)
{
    m_cardContacts = contacts;
    m_cardSettings = &settings;
    BindControls(this, contacts);
    if (sendMail) {
        // The button beside the address is "@"; the menus keep the action's whole caption.
        // (A button takes the action's icon text anew whenever the action changes.)
        sendMail->setIconText(QStringLiteral("@"));
        ui->SendEmailBtn->setDefaultAction(sendMail);
    }
}

void TFirmContactForm::OpenContact(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or "
                                                      "(FC_F_ID=:F_KEY_ID)  ORDER BY FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID")),
                TClientDS::MakeRows1({QStringLiteral("FC_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    BindControls(this, Record());
}

// Works on the session that OpenContact has opened; without its record nothing happens. The key is
// emptied first, then the row is put into editing again for the owner firm and for "Мова 2"
// switched off (0).
void TFirmContactForm::InitNewContact(int firmKey)
{
    data::MemDataSet* ds = Record();
    if (!ds) return;
    directories::EditRow(*ds);
    TD1::SetFieldsOnAllRows(*ds, {QStringLiteral("FC_KEY_ID")}, {QVariant()});
    directories::EditRow(*ds);
    ds->setValue(QStringLiteral("FC_F_ID"), firmKey);
    ds->setValue(QStringLiteral("FC_LANG2"), 0);
}

// A name counts as Latin when transliteration leaves it unchanged: "Office" comes back as typed,
// so the question is asked, while a Cyrillic name comes back different and is passed over. One or
// two characters are too few to judge, and a flag already at -1 needs no question.
void TFirmContactForm::SuggestLanguage2()
{
    ui->Contact1DBEdit->UpdateRecord();
    data::MemDataSet* ds = Contacts();
    if (!ds || ds->isEmpty()) return;
    if (ds->asString(QStringLiteral("FC_LANG2")) == QLatin1String("-1")) return;
    const QString name = ds->asString(QStringLiteral("FC_CONTACT")).trimmed();
    if (name.size() <= 2 || TD1::Transliterate(name) != name) return;
    if (core::messageDlg(QStringLiteral("Якщо введений контакт є іноземцем, рекомендується включити \"Мова 2\", щоб "
                                        "автоматичні повідомлення для \"") +
                             name +
                             QStringLiteral("\" приходили на відповідній мові 2, що задана в шаблонах повідомлень!\r\n"
                                            "Включити пункт \"Мова 2\"?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    directories::EditRow(*ds);
    ds->setValue(QStringLiteral("FC_LANG2"), -1);
}

// Texts of up to three characters stay exactly as typed. For longer ones the tidied text is
// written back even when the user chooses to return to the field, and a malformed address stays in
// the row if he declines.
void TFirmContactForm::EmailExit()
{
    ui->DBEdit5->UpdateRecord();
    data::MemDataSet* ds = Contacts();
    if (!ds || ds->isEmpty()) return;
    QString text = ds->asString(QStringLiteral("FC_EMAIL"));
    if (text.size() <= 3) return;
    // One pass of the blank replacement may still leave a pair, hence the loop: three blanks
    // become two, then one.
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    while (text.contains(QStringLiteral("  "))) text.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (!platform::IsValidEmail(text) &&
        core::messageDlg(QStringLiteral("Некоректний e-mail! Повернутись для виправлення?"), core::MsgKind::Warning,
                         core::mbYesNo) == core::mrYes)
        TD1::FocusControl(ui->DBEdit5);
    // Written only when the text changed, so merely passing through the field does not put the row
    // into editing.
    if (text != ds->asString(QStringLiteral("FC_EMAIL"))) {
        directories::EditRow(*ds);
        ds->setValue(QStringLiteral("FC_EMAIL"), text);
    }
}

// Looks at the window's own record, not at the card's dataset. Name and telephone are both
// required here, while in card mode SaveBtn asks for the name alone.
bool TFirmContactForm::CheckFields()
{
    data::MemDataSet* ds = Record();
    return ds && TD1::CheckRequiredFields(*ds, {ui->Contact1DBEdit, ui->TelDBEdit},
                                          {QStringLiteral("FC_CONTACT"), QStringLiteral("FC_TEL")});
}

// The language question comes first, so an accepted -1 is part of the record being saved.
bool TFirmContactForm::SaveContact()
{
    SuggestLanguage2();
    return SaveRecord();
}

// With a dataset from the card nothing is saved here: the row stays as edited and accept() reports
// OK to the caller. Alone, the window closes only after a successful save.
void TFirmContactForm::SaveBtn()
{
    for (TDBEdit* e : findChildren<TDBEdit*>()) e->UpdateRecord();
    if (!m_cardContacts) {
        if (SaveContact()) accept();
        return;
    }
    SuggestLanguage2();
    if (m_cardContacts->isEmpty() || TD1::IsFieldEmpty(*m_cardContacts, QStringLiteral("FC_CONTACT"))) {
        TD1::FocusControl(ui->Contact1DBEdit);
        return;
    }
    accept();
}
