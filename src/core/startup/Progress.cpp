#include "core/startup/Progress.h"

#include "core/startup/FormGate.h"
#include "core/startup/VEDMainForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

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

void ShowStartupStatus(const QString& text)
{
    if (TFormGate* gate = TFormGate::current()) {
        gate->LabelStatus()->setText(text);
        gate->repaint();
    } else if (VEDMainForm) {
        VEDMainForm->StatusPanel(1)->setText(text);
        VEDMainForm->StatusBar1()->repaint();
    }
}

} // namespace core
