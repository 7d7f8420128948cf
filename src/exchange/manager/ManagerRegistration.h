#pragma once
// The database manager as the session opens it: its window in modes 1 to 3.
#include <QString>

namespace exchange {

// Registers the manager's window with the core's service tool.
void RegisterDatabaseManager();

// The first-run databases made in folder without a window, as the wizard makes them,
// and the manager's files saved. False when a database could not be made.
bool CreateInitialDatabases(const QString& folder);

} // namespace exchange
