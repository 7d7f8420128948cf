#include "users/Registration.h"

#include "users/rights/ListUserForm.h"

namespace users {

void RegisterUsers()
{
    RegisterUserWindows();
}

} // namespace users
