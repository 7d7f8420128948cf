#pragma once
// Legal entities (JUR_FIRM): the legal persons that own firms of several periods belong
// to, so that their documents can be numbered and reported together.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

namespace Ui { class TJurFirmForm; }

class TListJurFirmForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListJurFirmForm(QWidget* parent = nullptr);

    QAction* NewJurFirmAction = nullptr;
    QAction* EditJurFirmAction = nullptr;
    QAction* CopyJurFirmAction = nullptr;
    QAction* DeleteJurFirmAction = nullptr;
    QAction* DocNumJurFirmAction = nullptr;
    QAction* ExportJurFirmAction = nullptr;

    // What deleting the legal entities of the keys does to the own firms that belong to
    // them, naming them; empty when none does.
    static QString OwnFirmsWarning(const QString& keys);
};

class TJurFirmForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TJurFirmForm(QWidget* parent = nullptr);
    ~TJurFirmForm() override;

    void OpenJurFirm(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The record is written as a new row: appended when empty, its key cleared (a copy
    // keeps every other value).
    void PrepareNew();
    bool SaveJurFirm() { return SaveRecord(); }

protected:
    bool CheckFields() override;
    void AfterSave(int key) override;

private:
    std::unique_ptr<Ui::TJurFirmForm> ui;
};

namespace directories {
void RegisterJurFirms();
// Runs the legal-entity editor: key 0 a new one; copy: a new one with the values of key.
int RunJurFirmEditor(db::Query* listDataSet, int key, bool copy, const core::SettingsList& settings);
} // namespace directories
