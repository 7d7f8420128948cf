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
