#include "platform/cad/Cad.h"

#include <QHash>

namespace {

QHash<QString, TCad::Factory>& cadDrivers()
{
    static QHash<QString, TCad::Factory> drivers;
    return drivers;
}

} // namespace

std::unique_ptr<TACad> TCad::Create(const QString& engine)
{
    const auto it = cadDrivers().constFind(engine.trimmed());
    return it == cadDrivers().constEnd() || !*it ? nullptr : (*it)();
}

void TCad::RegisterDriver(const QString& engine, Factory factory) { cadDrivers().insert(engine.trimmed(), std::move(factory)); }

void TCad::UnregisterDriver(const QString& engine) { cadDrivers().remove(engine.trimmed()); }

void TCad::ListInstalledEngines(QStringList& list)
{
    list.clear();
    for (auto it = cadDrivers().cbegin(); it != cadDrivers().cend(); ++it)
        if (*it) list << it.key();
    list.sort();
}
