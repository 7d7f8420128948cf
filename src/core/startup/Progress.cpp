#include "core/startup/Progress.h"

#include "core/startup/FormGate.h"
#include "core/startup/VEDMainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace core {

namespace {
QProgressBar* progressMainBar() { return VEDMainForm ? VEDMainForm->ProgressBarMain() : nullptr; }

// Positions outside the range are held at its ends, as the bar did.
void progressSetClamped(QProgressBar* bar, int value)
{
    bar->setValue(qBound(bar->minimum(), value, qMax(bar->minimum(), bar->maximum())));
}

void progressCursor(bool busy)
{
    // One cursor for the whole program, not a stack of them.
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
} // namespace

void ProgressStart(int maximum, int minimum, int step)
{
    QProgressBar* bar = progressMainBar();
    if (!bar) return;
    bar->setRange(minimum, qMax(minimum, maximum));
    bar->setProperty("Step", step);
    bar->setValue(minimum);
    bar->show();
    bar->raise();
    progressCursor(true);
}

void ProgressStop()
{
    QProgressBar* bar = progressMainBar();
    if (!bar) return;
    bar->setRange(0, 0);
    bar->setProperty("Step", 1);
    bar->hide();
    progressCursor(false);
}

void ProgressStep(int amount)
{
    if (QProgressBar* bar = progressMainBar()) progressSetClamped(bar, bar->value() + amount);
}

void ProgressSet(int value, bool fromEnd)
{
    if (QProgressBar* bar = progressMainBar()) progressSetClamped(bar, fromEnd ? bar->maximum() - value : value);
}

void ProgressPaint()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace {
// The step status last written to the main window's status line.
QString& lastStartupStatus()
{
    static QString text;
    return text;
}
} // namespace

void EndStartupStatus()
{
    if (!VEDMainForm || lastStartupStatus().isEmpty()) return;
    QLabel* panel = VEDMainForm->StatusPanel(1);
    if (panel->text() == lastStartupStatus()) panel->clear();
    lastStartupStatus().clear();
}

void ShowStartupStatus(const QString& text)
{
    // Painted at once at most a few times a second: a start-up step of a few
    // milliseconds does not wait for the window system; its text shows with the next one
    // or when the event loop runs.
    static QElapsedTimer painted;
    const bool paint = !painted.isValid() || painted.elapsed() >= 100;
    if (paint) painted.start();
    if (TFormGate* gate = TFormGate::current()) {
        gate->LabelStatus()->setText(text);
        if (paint) gate->repaint();
    } else if (VEDMainForm) {
        QLabel* panel = VEDMainForm->StatusPanel(1);
        panel->setText(text);
        lastStartupStatus() = text;
        if (paint) VEDMainForm->StatusBar1()->repaint();
        // A step's status tells of the step, not of the session: it goes a while after it,
        // unless something else was written there meanwhile.
        QTimer::singleShot(kStatusShownMs, panel, [panel, text] {
            if (panel->text() == text) panel->clear();
        });
    }
}

// --- progress of a start-up step -----------------------------------------------------

StartupProgress::~StartupProgress() { end(); }

void StartupProgress::begin(const QString& text, int total)
{
    if (!m_started) {
        m_started = true;
        m_gate = TFormGate::current();
        m_gateWasHidden = m_gate && !m_gate->IsWanted();
    }
    if (m_gate) {
        m_gate->LabelStatus()->setText(text);
        QProgressBar* bar = m_gate->ProgressBar1();
        bar->setRange(0, qMax(0, total));
        bar->setValue(0);
        bar->show();
        // Seen unless a window of the start-up is up: the splash never covers one.
        if (!m_gate->IsWanted()) m_gate->show();
        if (m_gate->isVisible()) m_gate->raise();
    } else {
        ShowStartupStatus(text);
        ProgressStart(total);
    }
    show(true);
}

void StartupProgress::step(int done)
{
    if (!m_started) return;
    if (m_gate) {
        QProgressBar* bar = m_gate->ProgressBar1();
        progressSetClamped(bar, done);
        show(done >= bar->maximum());
    } else {
        ProgressSet(done);
        show(false);
    }
}

void StartupProgress::end()
{
    if (!m_started) return;
    m_started = false;
    if (m_gate) {
        m_gate->ProgressBar1()->hide();
        if (m_gateWasHidden) m_gate->hide();
        else m_gate->repaint();
    } else {
        ProgressStop();
    }
    m_gate.clear();
}

void StartupProgress::show(bool now)
{
    // The work runs in the main thread: the window is painted here, a few times a second,
    // and the window system's own events are served so that it appears at all.
    if (!now && m_shown.isValid() && m_shown.elapsed() < 100) return;
    m_shown.start();
    if (m_gate) m_gate->repaint();
    else if (VEDMainForm) VEDMainForm->StatusBar1()->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace core
