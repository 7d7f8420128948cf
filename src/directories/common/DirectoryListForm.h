#pragma once
// The list window of a directory: an MDI child opened by the list dispatcher, or the same
// window run modally by a picker. It shows the directory's rows in the shared list panel
// and carries the directory's actions, each enabled by the user's rights on the table and
// the rows selected. A directory describes its window with tables (columns, actions) and
// writes code only for the effects that differ.
#include "framework/dm2/ChoosableList.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QMenu;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace db { class Query; }

namespace directories {

struct ListColumn {
    const char* field;
    const char* caption;
    int width;
};

// One action of a list, in the order of its menu.
struct ListActionDef {
    const char* name;       // object name, "NewBankAction"
    const char* caption;
    const char* hint;       // may be null
    const char* shortcut;   // may be null
    unsigned kinds;         // core::ActionKind bits checked on the list's table
};

class TDirectoryListForm : public QDialog, public virtual framework::ChoosableListWindow {
    Q_OBJECT
public:
    ~TDirectoryListForm() override;

    // Fills and shows the list: the settings copied, the presets kept, the query opened
    // with the parameters (a name standing as " IN (:name)" takes its value as a key
    // list; a name given no value stays null), the saved state restored, the panel set up.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);

    // framework::ChoosableListWindow
    void ShowSelectAction() override;
    bool LocateRecord(const QString& keyField, int key) override;

    TDocListGridForm* Panel() const;
    db::Query* ListQuery() const;
    const core::SettingsList& Settings() const;
    const QString& Ident() const;
    const QStringList& PresetNames() const;
    const QStringList& PresetValues() const;
    QMenu* PopupMenu() const;
    // The window's menu, shown in the main window's menu bar while the window is active,
    // and in a picker in the menu bar of the window itself.
    QMenu* WindowMenu() const;
    QString Table() const;
    QString KeyColumn() const;
    // The key of the current row; 0 when the list is empty.
    int CurrentKey() const;
    // Runs every action's rights rule again.
    void UpdateActions();

protected:
    // formName: the component name (help topic, saved state of the layout); table and
    // keyColumn: what the rights, the panel and the deletes work on.
    TDirectoryListForm(const QString& formName, const QString& table, const QString& keyColumn,
                       QWidget* parent = nullptr);

    // The list query is named after the form and the data source ("BankDS").
    void SetListSql(const QString& sql, const QString& dataSourceName = QString());
    // The columns of the panel; commonPrefix adds the user, change-time and creation-time
    // columns of that column prefix ("B_").
    void SetColumns(const QList<ListColumn>& columns, const QString& commonPrefix = QString());
    // Creates the action in the window's menu and popup menu, enabled by the rights rule
    // (and extra, when given), running execute when triggered.
    QAction* AddAction(const ListActionDef& def, std::function<void()> execute, std::function<bool()> extra = {});
    // The same for an item of a submenu: the action is the window's, no menu holds it yet.
    QAction* AddSubAction(const ListActionDef& def, std::function<void()> execute, std::function<bool()> extra = {});
    void AddSeparator();
    // Double click and Enter: the select action in choose mode, else the edit action.
    void SetSelectAction(QAction* action);
    void SetEditAction(QAction* action);
    // Several rows may be marked (the default); off: one row at a time.
    void SetMultiSelect(bool multiSelect);

    // Shared effects of the actions.
    void SelectCurrent();   // TD1::SelectedKey := the current key, closes with OK
    // Asks question + the selected rows' names + "?", then deletes the selected keys
    // through the recycle bin's delete (directory rows are deleted for good).
    // warning, when given, follows the question, whose default answer is then No.
    void DeleteSelected(const QString& question, const QString& nameColumn, const QString& warning = QString());
    void ExportList();
    // Re-reads the list and stands on the row of key (0: the row current before).
    void RefreshList(int key = 0);

    // A panel on the left of the list (a group tree and its filters), beside the grid.
    QWidget* CreateSidePanel(const QString& title);
    QWidget* SidePanel() const;

    // What the window's saved state holds besides the window itself (filter datasets,
    // filter buttons); restored before the list query opens, saved when it closes.
    virtual QList<QObject*> StateComponents() const { return {}; }
    // Just before the list query opens, each time (filter parameters).
    virtual void BeforeOpenQuery(db::Query& query) {}
    // The row the list stands on when it opens; 0: the first.
    virtual int InitialKey() const { return 0; }
    // After the panel is set up (extra hooks of a directory).
    virtual void AfterOpen() {}

    // The list query's position (and extra's, when it is open) saved under the window's ident
    // for the next opening: only while the list is open, and never with an error.
    void SaveQueryState(db::Query* extra = nullptr);

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SaveState();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace directories
