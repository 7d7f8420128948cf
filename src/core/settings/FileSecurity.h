#pragma once
// Shared access to files that every user of the computer works with (the profile list,
// the database manager's lists, new databases): they are opened to the users' group.
// Nothing is ever opened to other users, since some of these files hold passwords.
#include <QString>

namespace core {

// Whether the process runs with the system administrator's rights (root).
bool IsAdministrator();
// Whether this process may change the access of the file: it owns it or is root.
bool MayChangeAccess(const QString& fileName);
// Gives the file's group the owner's read, write (and, for programs and folders,
// execute) rights and takes every right from others. False when that fails.
bool GrantEveryoneAccess(const QString& fileName);

} // namespace core
