#pragma once
// "Документ для запиту історії": one counterparty-history rule of the period (FIRM_HIS_DOC)
// — which operation on which kind of document adds an entry to the counterparty's contact
// history. Opened by the period settings' rules list (new, copy) and by
// TD2::EditFirmHistoryDoc.
#include "directories/common/DirectoryEditForm.h"

class QCheckBox;
class QListWidget;

class TFirmHistoryDocForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TFirmHistoryDocForm(QWidget* parent = nullptr);
    ~TFirmHistoryDocForm() override;

    // The ten document tables a rule may name.
    static const QStringList& RuleTables();

    // Loads the rule of key (0: none) and shows its document, operation and flag; a table
    // that is none of the ten shows no document chosen.
    void OpenRecord(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new rule of the settings' period, active.
    void PrepareNewRule();
    // "Записати": true when the rule was written.
    bool SaveRule() { return SaveRecord(); }

    QListWidget* DocumentList() const { return m_documents; }
    QListWidget* OperationList() const { return m_operations; }
    QCheckBox* ActiveBox() const { return m_active; }

protected:
    bool CheckFields() override;
    // Closing without "Записати" drops the changes without a question.
    bool HasUnsavedChanges() override { return false; }

private:
    void ShowRow();

    QListWidget* m_documents = nullptr;
    QListWidget* m_operations = nullptr;
    QCheckBox* m_active = nullptr;
};

namespace users {
// Registers the rule editor (the set-up editor and the plain opener).
void RegisterFirmHistoryDocForm();
} // namespace users
