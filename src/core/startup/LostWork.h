#pragma once
// The connection to the database lost: the program ends, and what its windows hold unwritten
// cannot be written any more. No window then offers to write it (the write would only fail),
// and the user is told which work is lost.
#include <QString>
#include <QStringList>

namespace core {

// A window that may hold what the user typed and did not write.
class UnsavedWork {
public:
    virtual ~UnsavedWork() = default;
    // That work as the user knows it ("Рахунок № 12"); empty when nothing is unwritten.
    virtual QString UnsavedWorkName() = 0;
    // Whether the window is writing that work now (its save runs): when the connection goes
    // during the commit, the server may have written it after all.
    virtual bool UnsavedWorkBeingWritten() { return false; }
};

// Set once the session declared its database lost; from then on windows close without
// offering to write, and what fails for want of the database is not reported again.
void SetDatabaseLost(bool lost);
bool DatabaseLost();

// Set when the connection was lost while a commit was on its way: what the windows hold may
// have been written after all, and the user is told to look before typing it again.
void SetLostWorkUncertain(bool uncertain);
bool LostWorkUncertain();

// The unwritten work of every window shown now, each named once, in the windows' order;
// with beingWritten, only the work whose save runs now.
QStringList UnsavedWorkNames(bool beingWritten = false);

} // namespace core
