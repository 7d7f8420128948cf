#pragma once
// The state tax inspections (D_DPI): the list, which is also the chooser of an own firm's
// inspection, and the editor of one inspection. A new database holds none: a user with
// the right adds the firm's own inspection, from the list or from the chooser.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

namespace Ui { class TDpiForm; }

class TListDpiForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListDpiForm(QWidget* parent = nullptr);

    QAction* SelectDpiAction = nullptr;
    QAction* NewDpiAction = nullptr;
    QAction* EditDpiAction = nullptr;
    QAction* DeleteDpiAction = nullptr;
    QAction* FindDpiAction = nullptr;

    // False, after the message, when an own firm names one of the inspections
    // (comma-separated keys): the tax XML of that firm would lose its codes.
    static bool DpisUnused(const QString& keys);

protected:
    void AfterOpen() override;
};

class TDpiForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TDpiForm(QWidget* parent = nullptr);
    ~TDpiForm() override;

    // key 0: a new inspection.
    void OpenDpi(db::Query* listDataSet, int key, const core::SettingsList& settings);
    bool SaveDpi() { return SaveRecord(); }

protected:
    void PrepareSave() override;
    bool CheckFields() override;
    void AfterSave(int key) override;

private:
    std::unique_ptr<Ui::TDpiForm> ui;
};

namespace directories {
// The inspection windows in the list and editor registries.
void RegisterDpi();
} // namespace directories
