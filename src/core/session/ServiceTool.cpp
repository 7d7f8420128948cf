/*
 * Keeps process-wide state for the database manager and decides whether, and how, it can be
 * opened. A registered runner serves modes 1 to 3, while mode 0 starts a separate program from the
 * program folder. A start-up check can be parked here with the paths it left out; it then runs
 * once, either on request or before one of those paths is attached. The runner must be registered
 * first, or opening reports false and the manager counts as unavailable.
 */
#include "core/session/ServiceTool.h"
#include "core/session/Profiles.h"
#include "core/startup/AppFiles.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"

#include <QFileInfo>
#include <QProcess>
#include <utility>

namespace core {
namespace {
ServiceManagerRunner& serviceManagerRunner()
{
    // Made on the first call, so registering does not depend on the order in which static objects
    // are initialised.
    static ServiceManagerRunner runner;
    return runner;
}
struct DeferredStartCheck {
    QString first;
    QStringList paths;
    std::function<void()> run;
};
DeferredStartCheck& deferredStartCheck()
{
    static DeferredStartCheck check;
    return check;
}
bool& serviceManagerWindow()
{
    static bool window = false;
    return window;
}
} // namespace

void RegisterServiceManager(ServiceManagerRunner runner, bool withWindow)
{
    // Read the runner before the move below empties it; an empty runner never counts as having a
    // window.
    serviceManagerWindow() = runner && withWindow;
    serviceManagerRunner() = std::move(runner);
}

bool ServiceManagerHasWindow() { return serviceManagerWindow(); }

QString ServiceManagerWindowMissingText()
{
    return QStringLiteral("Вікно менеджера баз у цій версії програми ще не відкривається.");
}

QString ServiceProgramPath() { return programFolder() + QStringLiteral("vedarii-service"); }

bool ServiceProgramExists() { return QFileInfo(ServiceProgramPath()).isExecutable(); }

bool OpenServiceManager(int mode)
{
    // An empty std::function would throw when called, so an unregistered manager gives false
    // instead.
    const auto& runner = serviceManagerRunner();
    return runner ? runner(mode) : false;
}

bool RunServiceTool(int mode)
{
    // The manager the user opens may restore or remove a database: the start-up's
    // kept attachments go first.
    if (mode == 0 || mode == 1) db::holdAttachments(false);
    switch (mode) {
    case 0:
        return ServiceProgramExists() && QProcess::startDetached(ServiceProgramPath(), {});
    case 1: case 2: case 3:
        return OpenServiceManager(mode);
    default:
        return false;
    }
}

void SetStartCheckFirst(const QString& path) { deferredStartCheck().first = path; }
QString StartCheckFirst() { return deferredStartCheck().first; }

void SetDeferredStartCheck(const QStringList& paths, std::function<void()> run)
{
    deferredStartCheck().paths = paths;
    deferredStartCheck().run = std::move(run);
}

void RunDeferredStartCheck()
{
    // Taken before it runs: a check that fails is not run again.
    const std::function<void()> run = std::exchange(deferredStartCheck().run, {});
    // Cleared before the run, so an EnsureStartChecked call made during the check finds no path
    // and does not start it again.
    deferredStartCheck().paths.clear();
    if (run) run();
}

void EnsureStartChecked(const QString& path)
{
    // Paths are compared as exact text, and a match runs the whole parked check, not just the part
    // for this path.
    if (deferredStartCheck().paths.contains(path)) RunDeferredStartCheck();
}

bool LocalServerAccess(QString& login, QString& password, int& port)
{
    const QString file = ProfileFolder() + QStringLiteral("server.xml");
    if (!QFileInfo::exists(file)) return false;
    try {
        data::MemDataSet server;
        server.loadFromFile(file);
        if (server.isEmpty() || !server.hasField(QStringLiteral("Login")) || !server.hasField(QStringLiteral("Password")))
            return false;
        server.first();
        const QString storedLogin = server.asString(QStringLiteral("Login"));
        const QString storedPassword = server.asString(QStringLiteral("Password"));
        // Tested on local copies, so an incomplete row leaves the caller's login and password as
        // they were.
        if (storedLogin.isEmpty() || storedPassword.isEmpty()) return false;
        login = storedLogin;
        password = storedPassword;
        if (server.hasField(QStringLiteral("Port")) && server.asInteger(QStringLiteral("Port")) > 0)
            port = server.asInteger(QStringLiteral("Port"));
        return true;
    } catch (const VedError&) {
        return false;  // the manager tells of its damaged file itself
    }
}

// Derived from the text, so availability and the reason shown cannot disagree.
bool DatabaseManagerAvailable() { return DatabaseManagerMissingText().isEmpty(); }

QString DatabaseManagerMissingText()
{
    // Without its window the manager would only close the database and ask for the login
    // again, showing nothing in between.
    if (!ServiceManagerHasWindow())
        return ServiceManagerWindowMissingText() + QStringLiteral(" Іншу базу даних вибирають через «Змінити базу».");
    // The embedded server does without the separate program; any other needs it beside this one.
    if (!IsEmbeddedServer() && !ServiceProgramExists())
        return QStringLiteral("Менеджер баз не встановлено поруч з програмою.");
    return QString();
}

} // namespace core
