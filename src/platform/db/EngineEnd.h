#pragma once
// The end of a program that used the database client: the client library ends its
// attachments and the embedded engine as the process exits, and the engine may wait
// there on a lock that another process of this computer holds and never gives up (its
// process hung or stopped): the program, its windows closed, would stay without end.
#include <QString>

namespace db {

// Ends the client library and the embedded engine now, and bounds what is left of the
// process's end by the bound of a server that does not answer (ServerWatch.h): when the
// process has not ended by then, the program's name and why go to the standard error
// output, in the program's words, and the process ends at once with exitCode. Nothing is
// done for a process that never used the engine. Called last, when nothing uses the
// database any more.
void EndEngine(const QString& program, int exitCode);

// Whether this process has begun to use the client library (initEngine ran).
bool engineStarted();

} // namespace db
