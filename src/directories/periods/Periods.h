#pragma once
// Accounting periods (PERIOD): every own firm, and with it every document, belongs to one.
// The list creates periods, copies one with its whole set-up, edits and deletes them
// (with their own firms and documents); the editor holds the name, the description, five
// free parameters and the period's variables.
#include "directories/common/DirectoryEditForm.h"
#include "directories/common/DirectoryListForm.h"

class TDocVarValForm;
namespace Ui { class TPeriodForm; }

class TListPeriodForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListPeriodForm(QWidget* parent = nullptr);

    QAction* SelectPeriodAction = nullptr;
    QAction* NewPeriodAction = nullptr;
    QAction* CopyPeriodAction = nullptr;
    QAction* EditPeriodAction = nullptr;
    QAction* DeletePeriodAction = nullptr;
    QAction* DocNumPeriodAction = nullptr;
    QAction* ExportPeriodAction = nullptr;

    // The selected periods go with their own firms and documents, after the question. The
    // last periods and the session's own period are refused before it; a delete that fails
    // is rolled back whole and told why.
    void DeletePeriods();

protected:
    int InitialKey() const override;
};

class TPeriodForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TPeriodForm(QWidget* parent = nullptr);
    ~TPeriodForm() override;

    void OpenPeriod(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // The record is written as a new period: appended when empty, else put in edit with
    // its key cleared; an empty name becomes today's date.
    void PrepareRecord();
    // A copy: the record and its variables are written anew, and the set-up of the period
    // source goes into the new period in the same write.
    void PrepareCopy(int sourceKey);
    bool SavePeriod() { return SaveRecord(); }

    data::MemDataSet* Variables() const;
    TDocVarValForm* VarValPanel() const { return m_varVal; }

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;

private:
    std::unique_ptr<Ui::TPeriodForm> ui;
    TDocVarValForm* m_varVal = nullptr;
    int m_copySource = 0;
};

namespace directories {
enum class PeriodOpen { Edit, New, Copy };
// The period editor: a new period, a copy of key, or key itself; presets go into a new
// or copied record. Returns the modal result.
int RunPeriodEditor(db::Query* listDataSet, int key, PeriodOpen mode, const QStringList& presetNames,
                    const QStringList& presetValues, const core::SettingsList& settings);
// The period windows in the list and editor registries.
void RegisterPeriods();
} // namespace directories
