#pragma once
// The task editor "Завдання на створення форми": one TASK row, a rule of a goods item or of
// a goods line of a document that makes, changes or deletes a "Форма" record (the database
// procedure TASK_UPDATE carries the rules out). It writes the row itself.
#include "directories/common/DirectoryEditForm.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class TDBCheckBox;
class TDBEdit;
class TDBLookupComboBox;

namespace directories {

class TTaskForm : public TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TTaskForm(QWidget* parent = nullptr);
    ~TTaskForm() override;

    // Opens the row of key (0: an empty session) for listDataSet (re-read after a save).
    void OpenTask(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // Embedded in a goods card: edits the current row of the card's task rows; "Записати"
    // checks the row and closes with OK, and the card posts the row and writes it with the
    // goods item. Closing otherwise asks nothing (the card takes the row's changes back).
    void BindToGoodsCard(data::MemDataSet* tasks, const core::SettingsList& settings);
    bool Embedded() const { return m_cardSettings != nullptr; }
    // Appends a row when the set is empty (else edits the current one) with a new task's
    // defaults: deadline today + 3 days, kind "DOG", state -1201 and every flag -1.
    void InitNewTask(const QDate& today = QDate::currentDate());
    // The edited row.
    data::MemDataSet* Task() const;

    // The texts of the checks that fail; empty when the task may be written.
    static QString CheckTask(const data::MemDataSet& task);
    // The new-form values go on to the delete and restore values that are still empty.
    static void CopyNewFormValue(data::MemDataSet& task, const QString& field);

    // Closed up: the document kind, the six type and state boxes with their clear buttons.
    // The document kinds by their captions; the field keeps the table's name.
    TDBLookupComboBox* DocTableCB = nullptr;
    TDBEdit* SnameDBE = nullptr;
    TDBEdit* DateDBE = nullptr;
    QList<QLineEdit*> TypeEdits;        // new type, state; delete type, state; restore type, state
    QList<QToolButton*> ClearButtons;   // "X" of each

protected:
    bool CheckFields() override;
    QString CloseQuestion() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BindAll(data::MemDataSet* ds);
    void UpdateStates();
    void SaveBtn();
    const core::SettingsList& TaskSettings() const;
    data::MemDataSet* m_task = nullptr;
    const core::SettingsList* m_cardSettings = nullptr;
    bool m_copying = false;
};

} // namespace directories
