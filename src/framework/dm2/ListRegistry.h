#pragma once
// The list windows of the subsystems above the framework, by kind (the window's class
// name, "TListSchetForm"). The dispatcher (TD2::OpenTableList) knows which kind a
// dispatch key opens and with what; each subsystem registers the creators of its own
// windows at start-up, so the framework never names a class it cannot see.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
namespace core { class SettingsList; }

// What the dispatcher hands a list window (the list-window open contract). The window
// copies the settings, sets its caption, keeps the presets for the records created from
// it, restores its saved state under the ident (TD1::RestoreFormState) and opens its list
// query with the named parameters: names its query lacks are skipped, parameters not
// named stay null.
struct TListOpenArgs {
    QString ident;     // path caption + ": " + the period key
    QString caption;
    QStringList paramNames;
    QStringList paramValues;
    QStringList presetNames;
    QStringList presetValues;
    const core::SettingsList* settings = nullptr;   // never null from the dispatcher
    // Who may keep the window open: the read right on rightToken, the period and the own
    // firm, as the dispatcher checked them; a change of user closes a window its new user
    // may not open. An empty token: the window is left to its own actions' rights.
    QString rightToken;
    QString periodKey;
    QString myFirmKey;
    // The caption under another user (empty: the caption names no user).
    std::function<QString(const QString& userName)> captionFor;
};

namespace framework {

// create makes a window of the kind without a parent; open runs its open operation
// (OpenList, OpenOptions, Setup) with the arguments. The dispatcher hosts the window
// between the two (an MDI child, or a modal window), so its restored state finds its
// place. A window that may be opened modally is best a QDialog: its modal run is then
// its own; any other widget runs inside a plain dialog that ends when the widget hides.
struct ListWindowCreator {
    std::function<QWidget*()> create;
    std::function<void(QWidget& window, const TListOpenArgs& args)> open;
};

// A later registration of a kind replaces the earlier one.
void RegisterListWindow(const QString& kind, ListWindowCreator creator);
void UnregisterListWindow(const QString& kind);
// Null when the kind has no creator.
const ListWindowCreator* FindListWindow(const QString& kind);

// The creator of a window class with the open operation
// OpenList(ident, caption, paramNames, paramValues, presetNames, presetValues, settings).
template <class Window>
ListWindowCreator ListWindowOf()
{
    return {[]() -> QWidget* { return new Window(); },
            [](QWidget& window, const TListOpenArgs& a) {
                static_cast<Window&>(window).OpenList(a.ident, a.caption, a.paramNames, a.paramValues,
                                                      a.presetNames, a.presetValues, *a.settings);
            }};
}

} // namespace framework
