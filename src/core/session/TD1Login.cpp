// Login and the user's session rights.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/settings/SettingsList.h"

bool TD1::LoginUser(core::SettingsList&) { return true; }
void TD1::WriteUserLogout() {}
