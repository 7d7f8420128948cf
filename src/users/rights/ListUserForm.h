#pragma once
// "Користувачі програми": the users of the program and, on the left, the access groups as
// a tree whose chosen group (with the groups below it) filters the users. Users and groups
// are created, copied, edited and deleted from here; a user's journal and the moving of
// his documents are opened from here. The user actions stand in the main menu under
// "Користувачі", the group actions under "Групи користувачів".
#include "directories/common/DirectoryListForm.h"

class QToolButton;
class TGrpListTreeForm;
namespace data { class MemDataSet; }

class TListUserForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListUserForm(QWidget* parent = nullptr);
    ~TListUserForm() override;

    // With the filter button down only the members of the chosen group and of the groups
    // below it are listed; up, every user.
    void ApplyGroupFilter();
    // The tree stood on a group; a double click on it asks for the filter.
    void TreeGroupChosen(int group);
    void TreeFilterRequested();

    void NewUser(bool copy);
    void EditUser();
    // Refused while it would leave no administrator, or while anything refers to a selected
    // user; otherwise asked and deleted for good.
    void DeleteUsers();
    void ShowUserLog();
    void MoveDocuments();
    void NewGroup(bool copy);
    void EditGroup();
    void DeleteGroup();

    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* GroupTree() const;
    QToolButton* GroupFilterButton() const;
    QMenu* GroupMenu() const;
    // The group chosen in the tree; 0 when none.
    int ChosenGroup() const;

    QAction* NewUserAction = nullptr;
    QAction* CopyUserAction = nullptr;
    QAction* EditUserAction = nullptr;
    QAction* DeleteUserAction = nullptr;
    QAction* RefreshUserAction = nullptr;
    QAction* LogUserAction = nullptr;
    QAction* MoveDocAction = nullptr;
    QAction* ExportUserAction = nullptr;
    QAction* NewGrpAction = nullptr;
    QAction* CopyGrpAction = nullptr;
    QAction* EditGrpAction = nullptr;
    QAction* DeleteGrpAction = nullptr;
    QAction* ExportGrpAction = nullptr;
    QAction* FGrpUserAction = nullptr;

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void BuildGroupTree();
    void UpdateGroupActions();
    int FilterGroup() const;
    struct Private;
    std::unique_ptr<Private> d;
};

namespace users {
// The users list in the list registry (dispatcher key "USERS").
void RegisterUserWindows();
} // namespace users
