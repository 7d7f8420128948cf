#pragma once

namespace users {

// Registers the users subsystem with the lower ones: its windows with the list dispatcher.
void RegisterUsers();

} // namespace users
