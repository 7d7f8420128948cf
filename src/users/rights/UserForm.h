#pragma once
// The user editor "Користувач": one user of the program (name, login, password, contact
// data, the administrator flag), the access groups he belongs to and the periods and own
// firms he may work in. The password is edited as plain text and stored scrambled with
// the key of user passwords: only the statement that writes the row sees the scrambled
// text, so a save that failed and is tried again scrambles it once, and the editor keeps
// showing what was typed. The administrator's flag, the groups and an administrator's login
// and password are changed by an administrator only. A refused save keeps the editor open
// with everything typed.
//
// Hosts: create it, OpenUser, PrepareNewUser for a new user or a copy, show it modally.
#include "directories/common/DirectoryEditForm.h"

class QAction;
class QMenu;
class TDocListGridForm;
namespace Ui { class TUserForm; }

class TUserForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TUserForm(QWidget* parent = nullptr);
    ~TUserForm() override;

    // Opens the user of key (0: an empty one) with his groups, periods and own firms;
    // listDataSet, when given, is read again after a save.
    void OpenUser(db::Query* listDataSet, int userKey, const core::SettingsList& settings);
    // What OpenUser loaded becomes a new user (a copy of the loaded one).
    void PrepareNewUser();
    bool SaveUser() { return SaveRecord(); }
    // Name and login are required; the first empty one is focused, nothing is told.
    bool CheckRequired();

    void AddGroup();
    void DeleteGroup();
    void AddPeriod();
    void DeletePeriod();
    void AddMyFirm();
    void DeleteMyFirm();

    data::MemDataSet* User() const { return Record(); }
    data::MemDataSet* Groups() const;
    data::MemDataSet* Periods() const;
    data::MemDataSet* MyFirms() const;
    TDocListGridForm* GroupsPanel() const;
    TDocListGridForm* PeriodsPanel() const;
    TDocListGridForm* MyFirmsPanel() const;

    QAction* NewGrpAction = nullptr;
    QAction* DeleteGrpAction = nullptr;
    QAction* PeriodAddAction = nullptr;
    QAction* PeriodDeleteAction = nullptr;
    QAction* MyFirmAddAction = nullptr;
    QAction* MyFirmDeleteAction = nullptr;

protected:
    // The required fields, then what only an administrator may change.
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;

private:
    void HashPassword(data::MemDataSet& user);
    void RestorePassword();
    void UpdateActions();
    std::unique_ptr<Ui::TUserForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
