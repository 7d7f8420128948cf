#pragma once
// The session's lookups of users (the login's list, the users lookup of the pickers) read
// again after users were added, changed or deleted.

namespace users {

void RefreshUserLookups();

} // namespace users
