/*
 * Keeps the window creators in one hash keyed by kind, which registration fills and lookup reads.
 */
#include "framework/dm2/ListRegistry.h"

#include <QHash>

namespace {

QHash<QString, framework::ListWindowCreator>& listRegistryCreators()
{
    static QHash<QString, framework::ListWindowCreator> creators;
    return creators;
}

} // namespace

namespace framework {

void RegisterListWindow(const QString& kind, ListWindowCreator creator)
{
    listRegistryCreators().insert(kind, std::move(creator));
}

void UnregisterListWindow(const QString& kind) { listRegistryCreators().remove(kind); }

const ListWindowCreator* FindListWindow(const QString& kind)
{
    const auto& creators = listRegistryCreators();
    const auto it = creators.constFind(kind);
    // An entry lacking either function counts as unregistered, so a caller may call both
    // unchecked.
    if (it == creators.cend() || !it->create || !it->open) return nullptr;
    // Points into the hash itself: use it before the next registration or removal.
    return &it.value();
}

} // namespace framework
