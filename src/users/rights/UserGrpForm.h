#pragma once
// The access-group editor "Група доступу": one group of users (its name and description),
// the access groups subordinate to it, and its rights over every table and settings object
// as a grid of "Дозвіл", "Заборона" and "*", kept in the group's rights row of USERS. Saved
// in one write transaction under the write right on USERS; the rights, and a new group's
// (whose rights come with it), are set by an administrator only. A refused save keeps the
// editor open with the name and every cell as typed, and changes made only in the grid
// count as changes when the editor is closed.
//
// Hosts: create it, InitGroupForm, OpenGroup, PrepareNewGroup for a new group or a copy,
// show it modally.
#include "directories/common/DirectoryEditForm.h"

class QAction;
class QMenu;
class TDocListGridForm;
namespace Ui { class TUserGrpForm; }

class TUserGrpForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TUserGrpForm(QWidget* parent = nullptr);
    ~TUserGrpForm() override;

    // The group picker's query, the master table of access groups ("USERS") and the
    // caller's settings; builds the two list panels.
    void InitGroupForm(const QString& pickerSql, const QString& masterTable, const core::SettingsList& settings);
    // Opens the group of key (0: an empty one), its subordinate groups and its rights row,
    // and fills the grid from the rights. listDataSet, when given, is read again after a save.
    void OpenGroup(db::Query* listDataSet, int groupKey, const core::SettingsList& settings);
    // What OpenGroup loaded becomes a new group (a copy of the loaded one): every key
    // cleared, a blank name; with fillDefaults the grid gets a new group's rights.
    void PrepareNewGroup(bool fillDefaults);
    // Checks and writes the group; true when it was written.
    bool SaveGroup() { return SaveRecord(); }

    void LoadRights();
    void FillDefaultRights();
    // The kind's rights string from the grid ("Read", "Save" …).
    QString EncodeRights(const QString& kindField);

    // "Редагувати", "Змінити колонку", "Змінити весь рядок" of the grid.
    void EditAccess();
    void UpdateColumn();
    void UpdateRow();
    // "Додати групу", "Стерти групу" of the subordinate groups.
    void AddSubGroup();
    void DeleteSubGroup();

    data::MemDataSet* Group() const { return Record(); }
    data::MemDataSet* SubGroups() const;
    data::MemDataSet* RightsRows() const;
    data::MemDataSet* AccessTable() const;
    TDocListGridForm* SubGroupsPanel() const;
    TDocListGridForm* AccessPanel() const;
    // Whether a cell of the grid differs from what was loaded.
    bool RightsChanged();

    QAction* AddGrpAction = nullptr;
    QAction* DeleteGrpAction = nullptr;
    QAction* EditAccessAction = nullptr;
    QAction* UpdateColumnAction = nullptr;
    QAction* UpdateRowAction = nullptr;

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;
    void AfterSave(int key) override;
    bool HasUnsavedChanges() override;

private:
    // The grid's cells become what later changes are measured by.
    void TakeRightsSnapshot();
    // Whether the cells of the kind (its position in kind order) differ from the snapshot.
    bool KindChanged(int kind);
    void RefuseWrongCell(const QString& field);
    void UpdateActions();
    std::unique_ptr<Ui::TUserGrpForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
