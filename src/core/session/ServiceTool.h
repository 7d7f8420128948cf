#pragma once
// The database manager as the session sees it: the stand-alone manager program in the
// program folder, and the manager's window in modes 1 (manual), 2 (first run: create
// the databases) and 3 (start-up check), which the exchange subsystem registers.
#include <QString>
#include <QStringList>
#include <functional>

namespace core {

using ServiceManagerRunner = std::function<bool(int mode)>;
// withWindow: the runner opens the manager's own window (mode 1); without it mode 1 does
// nothing, and "Менеджер баз" is not offered.
void RegisterServiceManager(ServiceManagerRunner runner, bool withWindow = false);
// Whether the registered manager has its own window.
bool ServiceManagerHasWindow();
// What an action that would open that window tells while there is none.
QString ServiceManagerWindowMissingText();

// The manager program beside this one ("vedarii-service").
QString ServiceProgramPath();
bool ServiceProgramExists();

// Modes 1..3 through the registered manager; false when none is registered.
bool OpenServiceManager(int mode);
// 0 starts the manager program; 1..3 open the manager's window; any other mode: false.
bool RunServiceTool(int mode);

// The start-up check (mode 3) with the profile dialog off: the database the session
// attaches is looked at first, and the manager leaves the others, with what runs them,
// until the main window has been drawn or another database is about to be attached.
void SetStartCheckFirst(const QString& path);   // empty: every database at once
QString StartCheckFirst();
void SetDeferredStartCheck(const QStringList& paths, std::function<void()> run);
// Runs the check left for later, once; nothing when none is left.
void RunDeferredStartCheck();
// Runs it first when the database at path is one of those it left.
void EnsureStartChecked(const QString& path);

// The login, password and port of the Firebird server this computer's database manager
// runs (its server row), for the profiles that reach that server; false when this computer
// has no such row (it uses another computer's server). port stays as it is when the row
// names none.
bool LocalServerAccess(QString& login, QString& password, int& port);

// "Менеджер баз" can run: the manager has its window, and the embedded server is used or
// the manager program is beside this one.
bool DatabaseManagerAvailable();
// Why "Менеджер баз" cannot run; empty when it can.
QString DatabaseManagerMissingText();

} // namespace core
