#pragma once
// The own firm (MY_FIRM): the firm on whose behalf documents are issued, with its
// requisites, tax system, stock-control flags, document folders, employees, bank
// accounts, variables, print templates and tax inspection. The editor writes the firm,
// its four detail tables and, for a new firm, its numbering rows in one transaction.
#include "directories/common/DirectoryEditForm.h"

#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class TDocListGridForm;
class TDocVarValForm;
namespace Ui { class TMyFirmForm; class TMyFirmAccountForm; class TMyFirmContactForm; }

class TMyFirmForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TMyFirmForm(QWidget* parent = nullptr);
    ~TMyFirmForm() override;

    // key 0: an empty session for a new firm (InitMyFirm prepares it).
    void OpenMyFirm(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // With newFirm: every table emptied, a new record with no keys and, after the defaults,
    // the default template set of its tax system. Always: the defaults of null columns.
    void InitMyFirm(bool newFirm, int periodKey);
    // Checks and writes; true when the firm was written.
    bool SaveMyFirm();
    void DoSave() { SaveMyFirm(); }
    // Run by a caller that does not show the editor (the wizard): no close question, no
    // focusing of fields, and the reason of a refused save in LastError.
    void SetUnattended(bool unattended) { m_unattended = unattended; }
    QString LastError() const { return m_lastError; }

    // The code of the record's tax system, stored in M_SHABLON_DEF_NAME.
    QString TemplateSetCode();
    // The templates page becomes a copy of the default set of the code.
    void LoadDefaultTemplates(const QString& code);

    data::MemDataSet* Employees() const;
    data::MemDataSet* Accounts() const;
    data::MemDataSet* Templates() const;
    data::MemDataSet* Variables() const;
    TDocListGridForm* EmployeesPanel() const { return m_employeesPanel; }
    TDocListGridForm* AccountsPanel() const { return m_accountsPanel; }
    TDocListGridForm* TemplatesPanel() const { return m_templatesPanel; }
    TDocVarValForm* VarValPanel() const { return m_varVal; }

    QAction* SaveMyFirmAction = nullptr;
    QAction* OpenJurFirmMyFirmAction = nullptr;
    QAction* NewContactAction = nullptr;
    QAction* EditContactAction = nullptr;
    QAction* DeleteContactAction = nullptr;
    QAction* NewAccountAction = nullptr;
    QAction* EditAccountAction = nullptr;
    QAction* DeleteAccountAction = nullptr;
    QAction* MakeMainBankAction = nullptr;
    QAction* GetDocDirAction = nullptr;
    QAction* GetTemplateDirAction = nullptr;
    QAction* SelectDpiAction = nullptr;
    QAction* NewShablonAction = nullptr;
    QAction* CopyShablonAction = nullptr;
    QAction* EditShablonAction = nullptr;
    QAction* DeleteShablonAction = nullptr;
    QAction* ClearAllShablonAction = nullptr;
    QAction* CreateDefShablonAction = nullptr;
    QAction* ImportShablonAction = nullptr;
    QAction* LoadAllFilesAction = nullptr;
    QAction* AllToPeriodShablonAction = nullptr;
    QAction* AllToMyFirmShablonAction = nullptr;

    // Leaving the code field: the EDRPOU check digit (unless the settings switch it off).
    void CodeExit();
    // Leaving the rate combo: its rate's percentage into M_VAT_VAL.
    void VatRateExit();
    // Entering and leaving the tax group: a changed tax system offers its default templates.
    void TaxGroupEnter();
    void TaxGroupExit();
    void UpdateActions();

    void NewContact();
    void EditContact();
    void DeleteContact();
    void NewAccount();
    void EditAccount();
    void DeleteAccount();
    void MakeMainBank();
    void NewShablon();
    void CopyShablon();
    void EditShablon();
    void DeleteShablon();
    void ClearAllShablon();
    void CreateDefShablon();
    void ImportShablon();
    void LoadAllFiles();
    void AllToPeriodShablon();
    void AllToMyFirmShablon();
    void GetDocDir();
    void GetTemplateDir();
    void SelectDpi();
    void OpenJurFirms();

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;
    QString CloseQuestion() const override;
    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void SetupPanels();
    void LoadLookups();
    // The legal entities and the tax inspections into their boxes: what the lookups hold, or
    // none (the box then says why).
    void LoadJurFirms();
    void LoadDpis();
    // One employee or account in its dialog; OK posts the row, anything else cancels it.
    void RunContactDialog();
    void RunAccountDialog(bool isNew);
    void RunTemplateEditor();
    void Refuse(const QString& reason);
    void ShowPage(QWidget* page);
    int FirmKey() const;

    std::unique_ptr<Ui::TMyFirmForm> ui;
    db::Query* m_tax = nullptr;
    TDocListGridForm* m_employeesPanel = nullptr;
    TDocListGridForm* m_accountsPanel = nullptr;
    TDocListGridForm* m_templatesPanel = nullptr;
    TDocVarValForm* m_varVal = nullptr;
    QMenu* m_employeesMenu = nullptr;
    QMenu* m_accountsMenu = nullptr;
    QMenu* m_templatesMenu = nullptr;
    QList<QAction*> m_actions;
    bool m_unattended = false;
    QString m_lastError;
    bool m_taxVat = false;
    bool m_taxNr = false;
    bool m_inTaxGroup = false;
};

// One bank account of the own firm, edited in the current row of the editor's accounts.
class TMyFirmAccountForm : public QDialog {
    Q_OBJECT
public:
    explicit TMyFirmAccountForm(QWidget* parent = nullptr);
    ~TMyFirmAccountForm() override;

    void OpenAccount(data::MemDataSet* accounts, const core::SettingsList& settings);
    // A row appended when the dataset is empty (else the current one in edit), currency UAH.
    void InitNewAccount();
    // The bank of the typed MFO; an unknown MFO is cleared after its message.
    void MfoExit();
    void SelectBank();
    // With the setting that forbids wrong accounts: asks to go back when the check digit
    // fails; true when the user went back.
    bool CheckAccount();
    // The note defaults to the account; MFO, bank and account are required.
    void SaveBtnClick();

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TMyFirmAccountForm> ui;
    data::MemDataSet* m_accounts = nullptr;
    const core::SettingsList* m_settings = nullptr;
    db::Query* m_profiles = nullptr;
};

// One employee of the own firm, edited in the current row of the editor's employees.
class TMyFirmContactForm : public QDialog {
    Q_OBJECT
public:
    explicit TMyFirmContactForm(QWidget* parent = nullptr);
    ~TMyFirmContactForm() override;

    // A row without a position type gets 1 ("Директор").
    void OpenContact(data::MemDataSet* employees, const core::SettingsList& settings);
    // A text of more than 3 characters that is no valid address is questioned.
    void EmailExit();
    // Name, position, personnel number and position type are required.
    void SaveBtnClick();

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TMyFirmContactForm> ui;
    data::MemDataSet* m_employees = nullptr;
};

namespace directories {
// Opens the own-firm editor: key 0 a new firm (prepared for the period of the settings),
// copy a new firm with everything of key; presets go into the new record. Returns the
// modal result.
enum class MyFirmOpen { Edit, New, Copy };
int RunMyFirmEditor(db::Query* listDataSet, int key, MyFirmOpen mode, const QStringList& presetNames,
                    const QStringList& presetValues, const core::SettingsList& settings);
} // namespace directories
