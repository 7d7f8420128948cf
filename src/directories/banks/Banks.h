#pragma once
// The bank directory (BANKS): the banks of the country by their MFO code.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

namespace Ui { class TBankForm; }

class TListBankForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListBankForm(QWidget* parent = nullptr);

    QAction* SelectBankAction = nullptr;
    QAction* NewBankAction = nullptr;
    QAction* EditBankAction = nullptr;
    QAction* DeleteBankAction = nullptr;
    QAction* ClearBanksAction = nullptr;
    QAction* FindBankAction = nullptr;
    QAction* ExportBankAction = nullptr;

    // "Очистити": after the question, every bank that no account names goes; how many
    // stay is told.
    void ClearBanks();
    // False, after the message, when an account of a counterparty or own firm names one of
    // the banks (comma-separated keys).
    static bool BanksUnused(const QString& keys);

protected:
    void AfterOpen() override;
};

class TBankForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TBankForm(QWidget* parent = nullptr);
    ~TBankForm() override;

    // key 0: a new bank.
    void OpenBank(db::Query* listDataSet, int key, const core::SettingsList& settings);
    bool SaveBank() { return SaveRecord(); }

protected:
    bool CheckFields() override;

private:
    std::unique_ptr<Ui::TBankForm> ui;
};

namespace directories {
// The bank windows in the list and editor registries.
void RegisterBanks();
} // namespace directories
