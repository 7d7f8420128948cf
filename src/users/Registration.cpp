#include "users/Registration.h"
#include "users/settings/SettingsWindows.h"

namespace users {

void RegisterUsers()
{
    RegisterSettingsWindows();
}

} // namespace users
