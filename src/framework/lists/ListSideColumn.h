#pragma once
// The left column of a list window. What the list keeps there (its filter) stands below;
// the side menu of related documents ("Пов’язані документи") docks at its top, one menu at
// a time: a new one replaces the menu docked before. The column shows only while
// something in it is shown, so a list without a filter gains its column with a menu and
// loses it with the menu.
//
// Side menus are made by the sales documents; a list of a lower subsystem (the
// counterparties) opens them through the registry below.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;
namespace core { class SettingsList; }

namespace framework {

class ListSideColumn : public QWidget {
    Q_OBJECT
public:
    explicit ListSideColumn(QWidget* parent = nullptr);
    ~ListSideColumn() override;

    // A panel of the list below the menu (stretch as in a box layout); the column follows
    // whether it is shown.
    void AddPanel(QWidget* panel, int stretch = 1);
    // Docks menu at the top in its height, at least as wide as it asks; the menu docked
    // before is closed and freed.
    void DockMenu(QWidget* menu);
    // The menu docked now; null when none is.
    QWidget* Menu() const;

    // The column of a list window (searched among its children); null when it has none.
    static ListSideColumn* Of(const QWidget* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowContent();
    void MenuGone(QObject* menu);
    QVBoxLayout* m_layout = nullptr;
    QList<QPointer<QWidget>> m_panels;
    QWidget* m_menu = nullptr;   // cleared when it is destroyed
};

// Opens the side menu of a master table's document (the settings carry its key) for the
// list window list, titled title.
using SideMenuOpener = std::function<void(QWidget* list, const QString& title, const core::SettingsList& settings)>;
void RegisterSideMenu(const QString& masterTable, SideMenuOpener opener);
void UnregisterSideMenu(const QString& masterTable);
bool HasSideMenu(const QString& masterTable);
// Nothing when no menu of that table is registered.
void OpenSideMenu(const QString& masterTable, QWidget* list, const QString& title, const core::SettingsList& settings);

} // namespace framework
