#include "core/session/ServiceTool.h"
#include "core/startup/AppFiles.h"

#include <QFileInfo>
#include <QProcess>

namespace core {
namespace {
ServiceManagerRunner& serviceManagerRunner()
{
    static ServiceManagerRunner runner;
    return runner;
}
} // namespace

void RegisterServiceManager(ServiceManagerRunner runner) { serviceManagerRunner() = std::move(runner); }

QString ServiceProgramPath() { return programFolder() + QStringLiteral("vedarii-service"); }

bool ServiceProgramExists() { return QFileInfo(ServiceProgramPath()).isExecutable(); }

bool OpenServiceManager(int mode)
{
    const auto& runner = serviceManagerRunner();
    return runner ? runner(mode) : false;
}

bool RunServiceTool(int mode)
{
    switch (mode) {
    case 0:
        return ServiceProgramExists() && QProcess::startDetached(ServiceProgramPath(), {});
    case 1: case 2: case 3:
        return OpenServiceManager(mode);
    default:
        return false;
    }
}

} // namespace core
