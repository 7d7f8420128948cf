// Program entry: one copy per user, the splash while the session starts, the main window,
// the shared data module, the session data module, then the event loop.
#include "Registrations.h"
#include "core/session/AttachAhead.h"
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/EndSignals.h"
#include "core/startup/FormAbout.h"
#include "core/startup/FormGate.h"
#include "platform/settings/RegistryStore.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "exchange/import/PredecessorImport.h"
#include "framework/dm2/TD2.h"
#include "platform/instance/SingleInstance.h"
#include "platform/office/OfficeProcess.h"

#include "platform/Error.h"
#include "platform/db/Database.h"
#include "platform/db/EngineEnd.h"
#include "platform/ProcessSetup.h"
#include "platform/StartupTrace.h"

#include <QAbstractButton>
#include <QDebug>
#include <QMessageBox>
#include <QStringList>
#include <memory>

namespace {
// A session step ends in a silent abort or reaches the application's error dialog; the
// program goes on either way unless the step asked it to end.
template <typename Step> void runSessionStep(TVEDMainForm* form, Step step)
{
    try {
        step();
    } catch (const AbortError&) {
    } catch (...) {
        HandleApplicationException(form, std::current_exception());
    }
}

void wireSessionHooks(TVEDMainForm& form, TD1& d1)
{
    SessionHooks& hooks = form.Session();
    const QString key = QString::fromUtf16(platform::ProgramRegistryKey);
    const QString choice = QStringLiteral("База даних: вибір бази");
    hooks.forceProfileChoice = [key, choice] {
        platform::RegistryStore reg;
        const bool old = reg.ReadBool(key, choice, true);
        reg.WriteBool(key, choice, true);
        return old;
    };
    hooks.restoreProfileChoice = [key, choice](bool value) { platform::RegistryStore().WriteBool(key, choice, value); };
    hooks.saveLastValues = [&d1] { d1.SaveLastValues(); };
    hooks.closeDatabase = [&d1] { d1.CloseDatabase(); };
    hooks.selectDatabaseProfile = [&d1] { d1.SelectDatabaseProfile(true); };
    hooks.loadDatabase = [&d1, &form] { runSessionStep(&form, [&d1] { d1.LoadDatabase(); }); };
    hooks.runDatabaseManager = [] { core::RunServiceTool(1); };
    hooks.reloadProfiles = [&d1] { core::LoadProfiles(d1.DBCDS()); };
    hooks.explainNextLogin = [&d1](const QString& text) { d1.SetNextLoginReason(text); };
    hooks.databaseManagerAvailable = [] { return core::DatabaseManagerAvailable(); };
    hooks.databaseManagerMissing = [] { return core::DatabaseManagerMissingText(); };
    hooks.checkConnection = [&d1] { d1.CheckConnection(); };
    hooks.describeError = [&d1](const std::exception& e) { return d1.ErrorText(e); };
    hooks.minimizeToTray = [&d1] {
        if (!d1.IsConnected() || !d1.CurrentUserKey()) return false;
        core::SettingsList settings;
        d1.LoadUserInterfaceSettings(d1.CurrentUserKey(), settings);
        return settings.isTrue(QStringLiteral("Інтерфейс: мінімізація в трей"));
    };
}
} // namespace

// The program from its start to the end of its session; main() then ends the engine.
static int runProgram(int argc, char** argv)
{
    platform::StartupTrace("main");
    platform::PrepareProcessEnvironment();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray handOver = platform::SingleInstance::handOverMessage(arguments);
    QString noChannel; // why there is no channel, when there is none
    const QString channelName = platform::SingleInstance::serverName(&noChannel);

    // Another copy runs: hand it the command and end, without a window or a message.
    if (platform::SingleInstance::handOver(channelName, handOver)) return 0;
    platform::StartupTrace("no other copy");

    TVedApplication app(argc, argv);
    platform::StartupTrace("application");
    // The maker's addresses of this installation, from the file beside the program.
    core::reloadMakerAddresses();
    // --- office programs ---
    // An office program the settings name that cannot start offers the one that can.
    office::SetStartQuestion([](const QString& text) {
        return core::messageDlg(text, core::MsgKind::Error, core::mbYesNo) == core::mrYes;
    });
    // --- end office programs ---
    platform::SingleInstance channel(nullptr, channelName, noChannel);
    switch (channel.start(handOver)) {
    case platform::SingleInstance::Start::First: break;
    case platform::SingleInstance::Start::HandedOver: return 0;
    case platform::SingleInstance::Start::Failed: {
        // No window of the program exists yet: a plain message box says why it ends.
        const QString text = channel.failureText();
        qWarning().noquote() << text;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ведарій"), text, QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box.exec();
        return 1;
    }
    }
    platform::StartupTrace("single instance");
    // The desktop's log-out (SIGTERM) ends the program as closing its main window does.
    core::EndSignals endSignals;
    QObject::connect(&endSignals, &core::EndSignals::endRequested, &app, [] { core::EndAsIfClosed(); });

    // The database manager's check of every database at the start attaches the files the
    // session attaches next: they stay ready for it until its main window is drawn.
    db::holdAttachments(true);
    // The database of a start without the profile dialog is attached while the splash, the
    // main window and the session are made: the attachment is the longest step of the start
    // and, begun here, is ready by the time the session asks for it (after the end signals
    // are ours: the first attachment sets the client's own).
    const core::AttachAhead attachAhead;
    platform::StartupTrace(attachAhead.started() ? "attaching ahead" : "nothing to attach ahead");

    auto* splash = new TFormGate; // frees itself when closed
    platform::StartupTrace("splash made");
    splash->ShowNow();
    platform::StartupTrace("splash shown");

    auto mainForm = std::make_unique<TVEDMainForm>();
    mainForm->SetCommandChannel(&channel);
    mainForm->SetAboutBox([form = mainForm.get()] { TFormAbout::ShowAbout(form); });
    std::unique_ptr<TD2> d2;
    try {
        d2 = std::make_unique<TD2>();
    } catch (...) {
        // Without its icons and dialogs the program cannot work: report and end.
        HandleApplicationException(nullptr, std::current_exception());
        return 1;
    }
    // A damaged settings file is put aside when a store opens it; the user learns where,
    // once the shared module can show a message (the application and the splash read the
    // settings before: their notices wait until now).
    platform::RegistryStore::SetDamageNotice(
        [](const QString& text) { core::messageDlg(text, core::MsgKind::Warning, core::mbOK); });

    platform::StartupTrace("main window and shared module made");
    // Subsystems register what the lower ones call upwards.
    RegisterSubsystems();

    // The session data module: the whole database start-up (profile, connection, login)
    // runs inside its creation. A step may call TVedApplication::Terminate().
    auto d1 = std::make_unique<TD1>();
    D1 = d1.get();
    wireSessionHooks(*mainForm, *d1);
    runSessionStep(mainForm.get(), [&] { d1->DataModuleCreate(); });
    // What runs of this program killed or crashed before left in the user's temporary folder
    // (its folder is known once the computer's settings are read).
    exchange::PredecessorImport::TellOfEndedRuns();

    if (TFormGate* gate = TFormGate::current()) {
        gate->repaint();
        gate->close();
    }
    platform::StartupTrace("splash closed");
    Q_UNUSED(splash)

    int rc = 0;
    if (!TVedApplication::Terminated()) {
        mainForm->ShowAtStart();
        platform::StartupTrace("main window shown");
        platform::StartupTraceWindow(mainForm.get());
        rc = TVedApplication::Run();
    }
    db::holdAttachments(false);
    // Newest first: TD1, then TD2, then the main window.
    runSessionStep(mainForm.get(), [&] { d1->DataModuleDestroy(); });
    // The session's office program ends with the session.
    office::StopOffice();
    D1 = nullptr;
    d1.reset();
    d2.reset();
    mainForm.reset();
    return rc;
}

int main(int argc, char** argv)
{
    const int rc = runProgram(argc, argv);
    // Every window, the session and the application are gone: the engine's end, which may
    // wait on another process of this computer, is the last and a bounded wait.
    db::EndEngine(QStringLiteral("Ведарій"), rc);
    return rc;
}
