#pragma once
// The small windows of the counterparty card: a bank account and a contact person, each
// edited in a row of the card's own datasets; the contact editor can also work alone on
// one contact of its own.
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <memory>

class QAction;
namespace Ui { class TFirmAccountForm; class TFirmContactForm; }

class TFirmAccountForm : public QDialog {
    Q_OBJECT
public:
    explicit TFirmAccountForm(QWidget* parent = nullptr);
    ~TFirmAccountForm() override;

    // Binds the editor to the card's account dataset.
    void BindToFirmCard(data::MemDataSet* accounts, const core::SettingsList& settings);
    // Appends a row when the dataset is empty (else edits the current one); currency "UAH".
    void InitNewAccount();
    // The bank of the typed MFO; an unknown MFO is cleared after its message.
    void MfoExit();
    void SelectBank();
    // Asks to go back when the account fails its check (only when the setting forbids
    // wrong accounts); true when the user went back.
    bool CheckAccount();
    // Required fields and the account check; closes with OK when all are filled.
    void ValidateAccount();

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TFirmAccountForm> ui;
    data::MemDataSet* m_accounts = nullptr;
    const core::SettingsList* m_settings = nullptr;
    QString m_keptAccount;
};

class TFirmContactForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TFirmContactForm(QWidget* parent = nullptr);
    ~TFirmContactForm() override;

    // Inside the card: bound to its contact dataset, its mail action on the "@" button.
    void BindToFirmCard(data::MemDataSet* contacts, QAction* sendMail, const core::SettingsList& settings);
    // Alone: one contact in a session of its own; listDataSet is reopened after a save.
    void OpenContact(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // After OpenContact with key 0: a new contact of the firm.
    void InitNewContact(int firmKey);
    bool SaveContact();
    // Offers "Мова 2" for a name written in Latin letters.
    void SuggestLanguage2();
    // Leaving the e-mail field: commas become ";", double blanks single, and a malformed
    // first address is questioned.
    void EmailExit();

protected:
    bool CheckFields() override;

private:
    void SaveBtn();
    data::MemDataSet* Contacts() const;
    std::unique_ptr<Ui::TFirmContactForm> ui;
    data::MemDataSet* m_cardContacts = nullptr;
    const core::SettingsList* m_cardSettings = nullptr;
};
