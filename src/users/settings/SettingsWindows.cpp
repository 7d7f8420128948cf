#include "users/settings/SettingsWindows.h"
#include "users/settings/FirmHistoryDocForm.h"
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionsLocalForm.h"
#include "users/settings/OptionsUserForm.h"

#include "core/settings/SettingsList.h"
#include "framework/dm2/ListRegistry.h"

namespace users {

namespace {

// A settings window of the dispatcher: created without a parent, then opened with the
// ident, caption and settings it hands over (its parameter lists are not read).
template <class Window>
framework::ListWindowCreator settingsWindow()
{
    return {[]() -> QWidget* { return new Window(); },
            [](QWidget& window, const TListOpenArgs& a) {
                static_cast<Window&>(window).OpenOptions(a.ident, a.caption, *a.settings);
            }};
}

} // namespace

void RegisterSettingsWindows()
{
    framework::RegisterListWindow(QStringLiteral("TOptionsForm"), settingsWindow<TOptionsForm>());
    framework::RegisterListWindow(QStringLiteral("TOptionsUserForm"), settingsWindow<TOptionsUserForm>());
    framework::RegisterListWindow(QStringLiteral("TOptionsLocalForm"), settingsWindow<TOptionsLocalForm>());
    RegisterFirmHistoryDocForm();
}

} // namespace users
