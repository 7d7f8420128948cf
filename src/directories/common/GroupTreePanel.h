#pragma once
// The group tree beside a directory list: the groups of one table (a group holds every
// group below it), with its menu of group actions (add, add below, open, delete, refresh,
// export), the drop of a group onto another, and the filter value it reports to its list.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TGrpListTreeForm;
namespace core { class SettingsList; }

namespace directories {

struct GroupTreeDef {
    QString table;          // the records' table: "FIRM", "TOVAR"
    QString actionSuffix;   // names the actions: "NewGrp" + suffix + "Action"
    QString treeSql;        // the tree's rows, with its count column
    QString countColumn;    // "TG_FIRM_GRP_N"
    QStringList paramNames, paramValues;
    // "На вибрані групи є посилання серед фірм. Стерти неможливо"
    QString referencedMessage;
    int periodId = 0;
    const char* editCaption = "Відкрити";
    unsigned slaveKinds = 4;           // core::akNew; some lists ask core::akNewChild
    // Records that name a group by a column of their own (not by membership rows) keep it
    // too: true when the group is still named so.
    std::function<bool(int group)> inUse;
    // When given (four each): only the actions new, edit, delete and export, with these
    // object names and captions (the period settings' trees); otherwise the set above.
    QStringList actionNames, actionCaptions;
    // The copy option follows "Настройки: дозволяти копії у групуваннях" whatever the
    // table (otherwise only for firms, goods and goods categories).
    bool copyAnyTable = false;
};

class GroupTreePanel : public QObject {
    Q_OBJECT
public:
    // Builds the tree into host (a list window's side panel) and its actions into owner.
    GroupTreePanel(QWidget* owner, QWidget* host, const GroupTreeDef& def, const core::SettingsList& settings,
                   int initialGroup);
    ~GroupTreePanel() override;

    TGrpListTreeForm* Tree() const;
    QMenu* Menu() const;
    QList<QAction*> Actions() const;
    void UpdateActions();

    // A group below the selected one (slave) or at the first level; opens the group editor.
    void NewGroup(bool slave);
    void EditGroup();
    // Refused while records of the table are in the group; otherwise asked and deleted.
    void DeleteGroup();
    void Refresh();

    // The selected group changed (its key), and a double click asks to filter by it.
    std::function<void(int group)> onGroupChanged;
    std::function<void()> onGroupActivated;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace directories
