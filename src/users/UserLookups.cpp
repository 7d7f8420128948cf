#include "users/UserLookups.h"

#include "core/session/TD1.h"
#include "platform/db/Query.h"

namespace users {

void RefreshUserLookups()
{
    if (!D1) return;
    // Lookups not opened yet read the users when they first open.
    for (const char* name : {"UsersDS", "UsersLookupDS"}) {
        db::Query* users = D1->LookupDataSet(QString::fromLatin1(name));
        if (users && users->isOpen()) D1->ReopenAndLocate(QStringLiteral("U_KEY_ID"), 0, false, users);
    }
}

} // namespace users
