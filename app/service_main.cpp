// "vedarii-service": the database manager as a program of its own. Its window is the main
// window; "/silent" starts it without the first-run wizard, "/uninstall" brings the
// databases up to date and ends. One copy per user: a second start wakes the first.
#include "core/session/Messages.h"
#include "core/startup/VedApplication.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/VedServiceForm.h"
#include "platform/ProcessSetup.h"
#include "platform/instance/SingleInstance.h"

#include <QStringList>

int main(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString firstArgument = arguments.value(0);
    const QString channelName = platform::SingleInstance::serverName() + QStringLiteral("_Service");
    const QByteArray handOver = platform::SingleInstance::handOverMessage(arguments);
    if (firstArgument != QLatin1String("/uninstall") && platform::SingleInstance::handOver(channelName, handOver))
        return 0;

    TVedApplication app(argc, argv);
    TVedServiceForm form(exchange::DatabaseManager::TrayMode);
    form.Manager().SetFirstArgument(firstArgument);
    if (firstArgument == QLatin1String("/uninstall")) {
        // No window: the upgrade, the files, and the end.
        form.StartManager();
        return 0;
    }
    platform::SingleInstance channel(nullptr, channelName);
    switch (channel.start(handOver)) {
    case platform::SingleInstance::Start::First: break;
    case platform::SingleInstance::Start::HandedOver: return 0;
    case platform::SingleInstance::Start::Failed: return 1;
    }
    // A second start shows this window.
    QObject::connect(&channel, &platform::SingleInstance::commandArrived, &form, [&] {
        while (!channel.readMessage().isEmpty()) {
        }
        form.showNormal();
        form.raise();
        form.activateWindow();
    });
    QObject::connect(&form, &QDialog::finished, &app, [] { QCoreApplication::quit(); });
    // The start runs once the window is up; an unfinished first run ends the program there.
    form.show();
    return app.exec();
}
