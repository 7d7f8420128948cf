#include "core/startup/EndSignals.h"

#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/db/EndSignals.h"

#include <QApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace core {

namespace {
constexpr int kEndSignalNumbers[] = {SIGTERM, SIGHUP, SIGINT};
int g_endSignalPipe[2] = {-1, -1};
struct sigaction g_endSignalsBefore[std::size(kEndSignalNumbers)];

// Runs at any moment in any thread: nothing but write(2), which is async-signal-safe.
void endSignalHandler(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (g_endSignalPipe[1] >= 0) {
        const ssize_t written = ::write(g_endSignalPipe[1], &byte, 1);
        (void)written; // a full pipe holds enough requests already
    }
    errno = savedErrno;
}
} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent)
{
    if (g_endSignalPipe[0] >= 0) {
        qWarning("EndSignals: one instance at a time");
        return;
    }
    if (::pipe2(g_endSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("EndSignals: no pipe, the signals keep their default action");
        g_endSignalPipe[0] = g_endSignalPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_endSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = endSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kEndSignalNumbers); ++i)
        sigaction(kEndSignalNumbers[i], &action, &g_endSignalsBefore[i]);
    // The database client would otherwise close every attachment on the signal, before
    // the session could write its log-out.
    db::LeaveEndSignalsToTheProgram();
}

EndSignals::~EndSignals()
{
    if (!m_notifier) return;
    for (size_t i = 0; i < std::size(kEndSignalNumbers); ++i) {
        struct sigaction current {};
        sigaction(kEndSignalNumbers[i], nullptr, &current);
        // A handler installed later that calls ours in turn stays; ours goes.
        if (current.sa_handler == endSignalHandler) sigaction(kEndSignalNumbers[i], &g_endSignalsBefore[i], nullptr);
    }
    const int readEnd = g_endSignalPipe[0];
    const int writeEnd = g_endSignalPipe[1];
    g_endSignalPipe[0] = g_endSignalPipe[1] = -1;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(writeEnd);
    ::close(readEnd);
}

void EndSignals::readPipe()
{
    unsigned char byte = 0;
    QList<int> received;
    while (::read(g_endSignalPipe[0], &byte, 1) == 1) received << byte;
    for (int number : received) Q_EMIT endRequested(number);
}

void EndAsIfClosed()
{
    if (!VEDMainForm || !VEDMainForm->isVisible()) TVedApplication::Terminate();
    // Modal dialogs first, newest first, then the other windows: the main window's close
    // runs its own checks, and the last window closed ends the event loop.
    QApplication::closeAllWindows();
    // Closed from inside dialogs' own loops (an editor asking about its changes), the last
    // window does not always end the program's loop by itself: once the main window is
    // gone, the program ends rather than run on with no window.
    if (TVedApplication::Running() && VEDMainForm && !VEDMainForm->isVisible()) QCoreApplication::quit();
}

} // namespace core
