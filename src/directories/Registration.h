#pragma once
namespace directories {
// Puts every directory window into the framework's list and editor registries.
void RegisterDirectories();
} // namespace directories
