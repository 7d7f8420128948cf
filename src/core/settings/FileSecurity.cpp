/*
 * Works on POSIX permissions by effective user id, so a process started with set-user-id is judged
 * by the rights it actually runs with.
 */
#include "core/settings/FileSecurity.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace core {

bool IsAdministrator() { return ::geteuid() == 0; }

bool MayChangeAccess(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && (IsAdministrator() || info.ownerId() == ::geteuid());
}

bool GrantEveryoneAccess(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists()) return false;
    using P = QFileDevice::Permission;
    const QFileDevice::Permissions current = file.permissions();
    // Starts from the owner's bits alone, which drops everyone else's: 0644 ends as 0660, and 0755
    // as 0770.
    QFileDevice::Permissions wanted = current & (P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadUser |
                                                 P::WriteUser | P::ExeUser);
    wanted |= P::ReadGroup | P::WriteGroup;
    if (current & P::ExeOwner) wanted |= P::ExeGroup;
    return file.setPermissions(wanted);
}

} // namespace core
