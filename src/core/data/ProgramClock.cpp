/*
 * Gives the time from one shared held moment, or the system's while that is invalid.
 */
#include "core/data/ProgramClock.h"

namespace core {

namespace {
QDateTime& heldMoment()
{
    // Default-constructed, hence invalid: the clock starts out running.
    static QDateTime moment;
    return moment;
}
} // namespace

QDateTime ProgramNow()
{
    const QDateTime& held = heldMoment();
    return held.isValid() ? held : QDateTime::currentDateTime();
}

QDate ProgramToday() { return ProgramNow().date(); }

void SetProgramClock(const QDateTime& moment) { heldMoment() = moment; }

} // namespace core
