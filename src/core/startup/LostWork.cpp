/*
 * Holds the two flags about a lost database connection and gathers, from the widgets on screen,
 * the names of work not yet written.
 */
#include "core/startup/LostWork.h"

#include <QApplication>
#include <QWidget>

namespace core {

namespace {
bool g_databaseLost = false;
bool g_lostWorkUncertain = false;
} // namespace

void SetDatabaseLost(bool lost)
{
    g_databaseLost = lost;
    // Uncertainty has a meaning only for a loss, so taking the loss back clears it too; declaring
    // a loss leaves it as set before.
    if (!lost) g_lostWorkUncertain = false;
}
bool DatabaseLost() { return g_databaseLost; }

void SetLostWorkUncertain(bool uncertain) { g_lostWorkUncertain = uncertain; }
bool LostWorkUncertain() { return g_lostWorkUncertain; }

QStringList UnsavedWorkNames(bool beingWritten)
{
    QStringList names;
    const auto take = [&names, beingWritten](QWidget* w) {
        if (!w->isVisible()) return;
        if (auto* work = dynamic_cast<UnsavedWork*>(w)) {
            if (beingWritten && !work->UnsavedWorkBeingWritten()) return;
            const QString name = work->UnsavedWorkName();
            if (!name.isEmpty() && !names.contains(name)) names << name;
        }
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        take(top);
        for (QWidget* w : top->findChildren<QWidget*>()) take(w);
    }
    return names;
}

} // namespace core
