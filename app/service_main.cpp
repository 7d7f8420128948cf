// "vedarii-service": the database manager as a program of its own. Its window is the main
// window; "/silent" starts it without the first-run wizard, "/uninstall" brings the
// databases up to date and ends, "/tasks" runs one pass of the scheduled tasks without a
// window (the systemd user timer starts it every minute). One copy per user: a second start
// wakes the first.
#include "core/session/Messages.h"
#include "core/startup/EndSignals.h"
#include "core/startup/VedApplication.h"
#include "exchange/mail/MailRegistration.h"
#include "exchange/manager/DatabaseManager.h"
#include "exchange/manager/VedServiceForm.h"
#include "framework/dm2/BalloonDialog.h"
#include "platform/Error.h"
#include "platform/ProcessSetup.h"
#include "platform/db/EngineEnd.h"
#include "platform/instance/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The manager's window shows its messages and questions in the program's own dialog: without
// it a question would take its default answer unseen.
class ServiceMessages : public core::MessagePresenter {
public:
    ServiceMessages() { core::setMessagePresenter(this); }
    ~ServiceMessages() override
    {
        if (core::messagePresenter() == this) core::setMessagePresenter(nullptr);
    }
    int showMessage(const core::MessageRequest& request) override
    {
        TBalloonDialog balloon(request, QApplication::activeWindow());
        return balloon.exec();
    }
    bool showQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        TBalloonDialog balloon(caption, prompt, value, QApplication::activeWindow());
        const int result = balloon.exec();
        return balloon.FinishQuery(result, value);
    }
    bool showSecretQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        TBalloonDialog balloon(caption, prompt, value, QApplication::activeWindow());
        balloon.Input()->setEchoMode(QLineEdit::Password);
        const int result = balloon.exec();
        return balloon.FinishQuery(result, value);
    }
};

// One pass of the due tasks, unattended: every message goes to log.xml, never to a window.
// Exit code 0 when every due task succeeded, 1 when one failed.
int RunTasksPass(int argc, char** argv)
{
    TVedApplication app(argc, argv);
    if (!QFileInfo::exists(exchange::DatabaseListFile())) return 0;
    exchange::DatabaseManager manager;
    manager.SetMode(exchange::DatabaseManager::TrayMode);
    manager.SetFirstArgument(QStringLiteral("/tasks"));
    // Asked to end (systemctl stop, log-out) in the middle of a task: what a backup was
    // writing goes, so no half file stays behind to be taken for a whole one; a database a
    // compression holds shut down is online again; the journal tells why the pass ended.
    core::EndSignals endSignals;
    QObject::connect(&endSignals, &core::EndSignals::endRequested, &app, [&manager](int signalNumber) {
        exchange::DatabaseManager::DiscardUnfinishedFiles();
        exchange::DatabaseManager::ReleaseHeldDatabases();
        try {
            manager.AddLog(QStringLiteral("Служба"), QStringLiteral("Виконання служб перервано: програму зупинено"));
            manager.SaveFiles();
        } catch (...) {
        }
        std::fflush(nullptr);
        std::_Exit(128 + signalNumber);
    });
    // Nobody is there to answer: outside the pass a message goes to the journal.
    core::setMessageAnswerer([](const core::MessageRequest& request) {
        std::fprintf(stderr, "%s\n", request.text.toLocal8Bit().constData());
        return core::escapeResult(request.buttons);
    });
    try {
        manager.LoadFiles();
    } catch (const VedError& e) {
        // A damaged file is set aside and the manager's window says so; nothing runs blind.
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    bool ok = false;
    try {
        if (!manager.InitDefaults()) return 1;
        ok = manager.RunDueTasksUnattended();
    } catch (const VedError& e) {
        manager.AddLog(QStringLiteral("Помилка"), e.text());
        try {
            manager.SaveFiles();
        } catch (const VedError&) {
        }
        ok = false;
    }
    return ok ? 0 : 1;
}

// The system's request to end (SIGTERM at log-out or from systemctl, SIGINT, SIGHUP): open
// dialogs are cancelled, then the window ends as its "Вихід" does, saving the manager's
// files. While an operation runs the window refuses to close; the request waits for it.
void EndOnRequest(TVedServiceForm& form, const std::shared_ptr<bool>& finished)
{
    if (*finished) return;
    for (int guard = 0; guard < 20; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == &form) break;
        modal->close();
    }
    form.ExitTrayActionExecute();
    if (!*finished) QTimer::singleShot(250, &form, [&form, finished] { EndOnRequest(form, finished); });
}

} // namespace

// The program from its start to its end; main() then ends the engine.
static int runProgram(int argc, char** argv)
{
    platform::PrepareProcessEnvironment();
    // The manager's tasks fill e-mail texts and export file names with the values of their
    // records, in the form the main program gives them.
    exchange::RegisterTemplateFieldText();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString firstArgument = arguments.value(0);
    if (firstArgument == QLatin1String("/tasks")) return RunTasksPass(argc, argv);
    QString noChannel; // why there is no channel, when there is none
    const QString channelName = platform::SingleInstance::serverName(&noChannel, QStringLiteral("_Service"));
    const QByteArray handOver = platform::SingleInstance::handOverMessage(arguments);
    if (firstArgument != QLatin1String("/uninstall") && platform::SingleInstance::handOver(channelName, handOver))
        return 0;

    TVedApplication app(argc, argv);
    ServiceMessages messages;
    TVedServiceForm form(exchange::DatabaseManager::TrayMode);
    form.Manager().SetFirstArgument(firstArgument);
    if (firstArgument == QLatin1String("/uninstall")) {
        // No window: the upgrade, the files, and the end.
        form.StartManager();
        return 0;
    }
    platform::SingleInstance channel(nullptr, channelName, noChannel);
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
    // The database client takes SIGTERM and SIGINT over once it is used, and would only cut
    // the attachments; the program ends in order instead.
    const auto finished = std::make_shared<bool>(false);
    QObject::connect(&form, &QDialog::finished, &app, [finished] { *finished = true; });
    core::EndSignals endSignals;
    QObject::connect(&endSignals, &core::EndSignals::endRequested, &form,
                     [&form, finished] { EndOnRequest(form, finished); });
    // The start runs once the window is up; an unfinished first run ends the program there.
    form.show();
    return app.exec();
}

int main(int argc, char** argv)
{
    const int rc = runProgram(argc, argv);
    // The engine's end, which may wait on another process of this computer, is the last
    // and a bounded wait.
    db::EndEngine(QStringLiteral("Менеджер баз Ведарій"), rc);
    return rc;
}
