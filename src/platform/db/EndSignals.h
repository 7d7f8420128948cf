#pragma once
// On SIGINT and SIGTERM the client library ends every attachment of the process at
// once. A program that ends itself in order on those signals, and still writes to its
// database on the way out, asks the library to leave them alone.
namespace db {

// Refuses the library's shutdown on a signal; its other shutdowns go on as before.
void LeaveEndSignalsToTheProgram();

} // namespace db
