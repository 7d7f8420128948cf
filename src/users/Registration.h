#pragma once

namespace users {

// Puts the windows of users, rights and settings into the framework's registries.
void RegisterUsers();

} // namespace users
