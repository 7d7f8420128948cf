#pragma once
// The counterparty card: one FIRM row with its contacts, bank accounts, partner firms and
// groups, written together; opened for a row of a counterparty list (and then able to
// step through it) or for a bare key.
#include "directories/common/DirectoryEditForm.h"

#include <functional>
#include <memory>

class QAction;
class TDocListGridForm;
namespace Ui { class TFirmForm; }

// The counterparty list's columns, also the partners panel's.
struct FirmListColumn {
    const char* field;
    const char* caption;
    int width;
};
extern const FirmListColumn kFirmListColumns[14];

class TFirmForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TFirmForm(QWidget* parent = nullptr);
    ~TFirmForm() override;

    void OpenFirm(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The loaded session becomes a new firm: every key cleared, responsible the current
    // user, price type 1.
    void InitNewFirm();
    bool SaveFirm() { return SaveRecord(); }
    // The signature block from the codes and the current account.
    void FillBankDetails();
    // F_SNAME of another firm holding value in column; empty when none.
    QString FindDuplicate(const QString& column, const QString& value) const;
    void ShowFirmTotal();
    void FillExtraFieldNames();
    // Reloads every dataset of the firm from the database, dropping the changes.
    void ReloadFirm();
    // Code check on leaving the code field: a text that is not 8 or 10 digits is refused,
    // then the check digit; true when the focus went back to the field.
    bool CheckCode();
    // Moves the list: -2 first, -1 prior, 1 next, 2 last; asks about changes first.
    void MoveList(int step);
    // A click on the full address: the address goes to the clipboard, and a hint says so.
    void CopyFullAddress();

    data::MemDataSet* Contacts() const;
    data::MemDataSet* Accounts() const;
    data::MemDataSet* Partners() const;
    data::MemDataSet* Groups() const;
    TDocListGridForm* ContactsPanel() const;
    TDocListGridForm* AccountsPanel() const;
    TDocListGridForm* PartnersPanel() const;
    TDocListGridForm* GroupsPanel() const;

    // Makes the current row the only one holding -1 in flag.
    static void MakeMainRow(data::MemDataSet& ds, const QString& flag);
    // At least one -1 in flag: the first row when none holds it; after the first -1 every
    // other row 0. An empty dataset is left alone.
    static void EnsureMainRow(data::MemDataSet& ds, const QString& flag);

protected:
    void PrepareSave() override;
    void SaveRefused() override;
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;
    void AfterRefresh(int key) override;
    QString CloseQuestion() const override;
    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreatePanels();
    void BindRecord();
    // false when the user chose to type a derived name himself (the focus is on its field).
    bool DerivedNames();
    // The report name the settings make of the record's names (empty when its source is).
    QString ReportNameOf() const;
    // Whether a field the card fills from another (the other name, the report name, the
    // postal addressee) still follows its source: empty, or holding what the card put in.
    bool Follows(const QString& field) const;
    // A record was read: its report name follows its source when it is what the settings
    // would make of it; nothing else of a stored record follows.
    void RecordLoaded();
    bool AskPostalName();
    bool CopyName(bool shortName);
    // Puts a name the card derives into field: whole when it fits, else its beginning only
    // when the user agrees; false (the field left as it was, its control focused) when not.
    bool PutDerivedName(const QString& field, QWidget* control, const QString& source, const QString& text);
    void NameExit(bool shortName);
    void NewContact(bool copy);
    void EditContact();
    void NewAccount();
    void EditAccount();
    void NewPartner();
    void NewGroup();
    void SendMailToContact();
    void OpenFiles();
    void CountryChanged();
    void RestoreChain();
    void UpdateActionStates();
    QAction* MakeAction(const char* name, const char* caption, const char* shortcut, std::function<bool()> enabled,
                        std::function<void()> execute);

    std::unique_ptr<Ui::TFirmForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};

namespace directories {
// TD2.EditFirm / OpenFirmCard: the card for a key, with the caller's list (may be null).
int RunFirmCard(db::Query* listDataSet, int key, const core::SettingsList& settings);
} // namespace directories
