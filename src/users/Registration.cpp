/*
 * Chains the two window registrations, user windows first, then settings windows.
 */
#include "users/Registration.h"

#include "users/rights/ListUserForm.h"
#include "users/settings/SettingsWindows.h"

namespace users {

void RegisterUsers()
{
    RegisterUserWindows();
    RegisterSettingsWindows();
}

} // namespace users
