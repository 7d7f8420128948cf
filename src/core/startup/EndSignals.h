#pragma once
// The signals by which the system asks the program to end (SIGTERM at the desktop's
// log-out, SIGHUP, SIGINT) arrive as a Qt signal in the main thread, so the program
// can end as if its main window were closed. The signal handler itself only writes the
// signal's number into a pipe.
#include <QObject>

class QSocketNotifier;

namespace core {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance at a time.
    explicit EndSignals(QObject* parent = nullptr);
    // Gives the signals back to the handlers found before.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void endRequested(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* m_notifier = nullptr;
};

// What the program does on such a request: every modal dialog is closed as if
// cancelled, then the main window, which saves and ends the session on its way out.
// While the start-up runs (no main window shown yet) the start-up ends as well.
void EndAsIfClosed();

} // namespace core
