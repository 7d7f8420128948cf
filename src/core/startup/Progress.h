#pragma once
// The main window's progress bar and the start-up status text. Without a main window
// (and, for the status, without a splash) they do nothing.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class TFormGate;

namespace core {

// Progress of a long piece of work, told to whoever shows it. This one tells nobody.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A new stage of the work: its text and its number of steps (0: not known).
    virtual void begin(const QString& text, int total) { (void)text, (void)total; }
    // done steps of the stage's total.
    virtual void step(int done) { (void)done; }
    // The work is over, done or failed.
    virtual void end() {}
    // The user asked to stop; the work checks between its steps and leaves off cleanly.
    virtual bool canceled() const { return false; }
};

// Progress of a start-up step: while the splash exists it is shown (also when a dialog
// had hidden it) with the stage's text and a bar, and hidden again at the end when it
// was hidden; without a splash the text and the position go to the main window.
class StartupProgress : public ProgressSink {
public:
    StartupProgress() = default;
    ~StartupProgress() override;
    StartupProgress(const StartupProgress&) = delete;
    StartupProgress& operator=(const StartupProgress&) = delete;

    void begin(const QString& text, int total) override;
    void step(int done) override;
    void end() override;

private:
    void show(bool now);

    QPointer<TFormGate> m_gate;
    bool m_started = false;
    bool m_gateWasHidden = false;
    QElapsedTimer m_shown;
};

void ProgressStart(int maximum, int minimum = 0, int step = 1);
void ProgressStop();
void ProgressStep(int amount = 1);
// Sets the position to value, or to the maximum minus value when fromEnd is set.
void ProgressSet(int value, bool fromEnd = false);
// Work that runs long in the main thread calls this a few times a second: the windows are
// painted (the bar at its position) and the window system's events served, the user's input
// (keys, clicks, closing a window) held until the work ends. Nothing off the main thread.
void ProgressPaint();
// Into the splash while it exists, else into panel 1 of the main window's status bar, where
// it stays kStatusShownMs unless something else is written there first.
void ShowStartupStatus(const QString& text);
inline constexpr int kStatusShownMs = 4000;
// Clears the main window's status line when it still shows a step's status written by
// ShowStartupStatus: the step it told of has ended.
void EndStartupStatus();
// The steps run while one lives: their status goes when it does, however they end.
class StartupStatusScope {
public:
    StartupStatusScope() = default;
    ~StartupStatusScope() { EndStartupStatus(); }
    StartupStatusScope(const StartupStatusScope&) = delete;
    StartupStatusScope& operator=(const StartupStatusScope&) = delete;
};

} // namespace core
