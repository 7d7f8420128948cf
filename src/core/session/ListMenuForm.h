#pragma once
// The menu form: the permanent MDI child on the left of the main window, with the
// session filter (current period, own firm, user and start date of the lists) at the
// top and the program's menu as a tree of groups of menu keys below. Activating a menu
// row opens the list window of its key through the list dispatcher.
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class TD1;
class TPropertiesForm;
namespace Ui { class TListMenuForm; }
namespace core { class SettingsList; }
namespace db { class Query; }

class TListMenuForm : public QWidget {
    Q_OBJECT
public:
    explicit TListMenuForm(TD1& session, QWidget* parent = nullptr);
    ~TListMenuForm() override;

    void CreateMenuTree();
    // The text the menu shows for a menu key (its table's caption, or the row's own
    // words); empty for a key the menu does not hold.
    static QString MenuKeyCaption(const QString& key);
    // Activation of a menu row: a fresh settings list for the current period, own firm
    // and user, and the key's list window through the dispatcher.
    void LoadMenuSettings(const QString& key);
    // The colours and the opening of groups, from the settings last loaded.
    void ApplyMenuLooks();
    // Selects the key in the tree, then opens it.
    void OpenMenuKey(const QString& key);
    // The key of the selected menu row (empty when none), and selecting a key without
    // opening it: what the session keeps between starts.
    QString SelectedKey() const;
    void SelectKey(const QString& key);

    TPropertiesForm* MenuTree() const { return m_tree; }
    const core::SettingsList& Settings() const;
    QAction* Action(const char* name) const;
    // Enabled states of the two filter actions.
    void UpdateActions();
    // Re-reads the filter boxes from the session's filter row and lookup lists.
    void RefreshFilter();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChangeUserMenuActionExecute();
    void ChangeDateFilterActionExecute();
    void QueueRefreshFilter();
    void FilterBoxActivated(QComboBox* box, const QString& field, int index);
    void FillLookupBox(QComboBox* box, db::Query* list, const char* keyField, const char* nameField,
                       const QString& filterField, const char* periodField = nullptr);

    std::unique_ptr<Ui::TListMenuForm> ui;
    TD1& m_session;
    std::unique_ptr<core::SettingsList> m_settings;
    TPropertiesForm* m_tree = nullptr;
    bool m_refreshQueued = false;
    bool m_filling = false;
};
