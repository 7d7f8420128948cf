/*
 * Turns an engine name into a driver object and answers questions about the fixed engine names.
 * Create first asks a process-wide table of registered factories, then falls back to the built-in
 * driver for a name EngineIndex knows. Names are compared exactly, and an unknown one gives null,
 * index 255 or an empty string, depending on the question.
 */
#include "platform/cad/Cad.h"

#include "platform/cad/CadDriver.h"

#include <QHash>

namespace {

QHash<QString, TCad::Factory>& cadDrivers()
{
    static QHash<QString, TCad::Factory> drivers;
    return drivers;
}

} // namespace

std::unique_ptr<TACad> TCad::Create(const QString& EngineName)
{
    const auto it = cadDrivers().constFind(EngineName);
    if (it != cadDrivers().constEnd() && *it) return (*it)();
    // An unknown name has index 255, which is above 2, and gives null. Indices 0, 1 and 2 pass, so
    // a stored "ProgeCAD 2010" still gets the built-in driver.
    if (EngineIndex(EngineName) > kOwnEngine) return nullptr;
    return std::make_unique<cad::TACad_Vedarii>();
}

void TCad::ListInstalledEngines(QStringList& Names)
{
    Names.clear();
    // Of the fixed names only index 2 passes; 0 or 1 is listed when a driver is registered under
    // it.
    for (unsigned char i = 0; i <= kOwnEngine; ++i)
        if (IsEngineInstalled(i)) Names << EngineName(i);
    // Drivers registered beside the built-in one are installed too.
    for (auto it = cadDrivers().cbegin(); it != cadDrivers().cend(); ++it)
        if (*it && !Names.contains(it.key())) Names << it.key();
}

bool TCad::IsEngineInstalled(unsigned char Index) { return Index == kOwnEngine; }

unsigned char TCad::EngineIndex(const QString& Name)
{
    for (unsigned char i = 0; i <= kOwnEngine; ++i)
        if (Name == EngineName(i)) return i;
    return 255;
}

QString TCad::EngineName(unsigned char Index)
{
    switch (Index) {
    case 0:
        return QStringLiteral("Autodesk Autocad 2006");
    case 1:
        return QStringLiteral("ProgeCAD 2010");
    case kOwnEngine:
        return QStringLiteral("Ведарій CAD");
    default:
        return QString();
    }
}

QString TCad::EngineProgId(unsigned char Index)
{
    switch (Index) {
    case 0:
        return QStringLiteral("AutoCAD.Application.16");
    case 1:
        return QStringLiteral("Icad.Application");
    case kOwnEngine:
        return QStringLiteral("Vedarii.Cad");
    default:
        return QString();
    }
}

void TCad::RegisterDriver(const QString& engine, Factory factory) { cadDrivers().insert(engine, std::move(factory)); }

void TCad::UnregisterDriver(const QString& engine) { cadDrivers().remove(engine); }
