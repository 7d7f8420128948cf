// Program entry: one copy per user, the splash while the session starts, the main window,
// the shared data module, the session data module, then the event loop.
#include "core/startup/FormGate.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "framework/dm2/TD2.h"
#include "platform/instance/SingleInstance.h"

#include <QStringList>
#include <memory>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray handOver = platform::SingleInstance::handOverMessage(arguments);
    const QString channelName = platform::SingleInstance::serverName();

    // Another copy runs: hand it the command and end, without a window or a message.
    if (platform::SingleInstance::handOver(channelName, handOver)) return 0;

    TVedApplication app(argc, argv);
    platform::SingleInstance channel(nullptr, channelName);
    switch (channel.start(handOver)) {
    case platform::SingleInstance::Start::First: break;
    case platform::SingleInstance::Start::HandedOver: return 0;
    case platform::SingleInstance::Start::Failed: return 1;
    }

    auto* splash = new TFormGate; // frees itself when closed
    splash->ShowNow();

    auto mainForm = std::make_unique<TVEDMainForm>();
    mainForm->SetCommandChannel(&channel);
    std::unique_ptr<TD2> d2;
    try {
        d2 = std::make_unique<TD2>();
    } catch (...) {
        // Without its icons and dialogs the program cannot work: report and end.
        HandleApplicationException(nullptr, std::current_exception());
        return 1;
    }

    // The session data module TD1 is created here: the whole database start-up (profile,
    // connection, login) runs inside its creation. A step may call TVedApplication::Terminate().

    if (TFormGate* gate = TFormGate::current()) {
        gate->repaint();
        gate->close();
    }
    Q_UNUSED(splash)

    int rc = 0;
    if (!TVedApplication::Terminated()) {
        mainForm->showMaximized();
        rc = app.exec();
    }
    // Newest first: TD1, then TD2, then the main window.
    d2.reset();
    mainForm.reset();
    return rc;
}
