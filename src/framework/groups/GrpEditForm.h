#pragma once
// The group editor "Група": one user group of a table (its name, description and active
// flag) and the groups nested in it, edited in an edit session and written in one write
// transaction. A refused save (no write right on groups, an empty name, the
// concurrent-change question answered No, a database error) keeps the editor open with
// everything typed; it closes as saved only when the group was written.
//
// Hosts: create it, SetContext, OpenGroup, NewGroup for a new group, show it modally and
// read their group tree again when it closed with OK.
#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class TClientDS;
namespace Ui { class TGrpEditForm; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

class TGrpEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TGrpEditForm(QWidget* parent = nullptr);
    ~TGrpEditForm() override;

    // groupSql: the host's tree query over GRP (the group picker's); parentGroup: the
    // group a new group goes under (0: the top level).
    void SetContext(const QString& groupSql, const QString& masterTable, int periodId,
                    const core::SettingsList& settings, int parentGroup);
    // Opens the group of key (0: none yet) and its nested groups; listDataSet, when
    // given, is read again and put on the group after a save.
    void OpenGroup(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A blank group of the context's table, period and own firm, active.
    void NewGroup();
    // Checks and writes the group; true when it was written.
    bool SaveGroup();
    void SaveBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();

    TClientDS* Session() const;
    data::MemDataSet* Group() const;
    data::MemDataSet* SubGroups() const;
    QAction* AddSubGroupAction() const;     // "Додати групу"
    QAction* DeleteSubGroupAction() const;  // "Стерти групу"
    QMenu* SubGroupMenu() const;
    // The group's key: 0 until a new group is written.
    int Key() const;

protected:
    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    void AddSubGroup();
    void DeleteSubGroup();
    void ShowActive();
    void UpdateActions();

    std::unique_ptr<Ui::TGrpEditForm> ui;
    struct Private;
    std::unique_ptr<Private> d;
};
