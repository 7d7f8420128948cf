#pragma once
// The database manager as the session sees it: the stand-alone manager program in the
// program folder, and the manager's window in modes 1 (manual), 2 (first run: create
// the databases) and 3 (start-up check), which the exchange subsystem registers.
#include <QString>
#include <functional>

namespace core {

using ServiceManagerRunner = std::function<bool(int mode)>;
void RegisterServiceManager(ServiceManagerRunner runner);

// The manager program beside this one ("vedarii-service").
QString ServiceProgramPath();
bool ServiceProgramExists();

// Modes 1..3 through the registered manager; false when none is registered.
bool OpenServiceManager(int mode);
// 0 starts the manager program; 1..3 open the manager's window; any other mode: false.
bool RunServiceTool(int mode);

} // namespace core
