#pragma once

namespace users {

// The three settings windows with the list dispatcher: "Настройки (період)",
// "Настройки (користувач)" and "Настройки (локальні)".
void RegisterSettingsWindows();

} // namespace users
