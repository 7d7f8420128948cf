#pragma once
// The program's clock: the date and time files and documents are stamped with. Tests
// set it, so that what the program writes compares byte for byte from day to day.
#include <QDate>
#include <QDateTime>

namespace core {

// The local date and time now, or the set moment.
QDateTime ProgramNow();
QDate ProgramToday();
// Holds the clock at moment; an invalid moment lets it run with the system's again.
void SetProgramClock(const QDateTime& moment);

} // namespace core
