#pragma once
// A server that stops answering (its process hung or stopped, a cable pulled, a network
// gone) leaves a call to it waiting in the client library with no end: the program would
// wait until TCP gives up. While a call waits, the server is asked on a connection of its
// own whether it answers; once it has left the program without an answer for the bound,
// the call's connection is ended and the call fails as on a lost connection. A server that
// answers is never cut, however long its query runs.
#include <QString>
#include <chrono>

namespace db {

// How long a server may leave the program without an answer: 30 s, or the seconds
// VEDARII_SERVER_ANSWER_SECONDS names (tests make it short).
std::chrono::milliseconds serverAnswerBound();
// A bound as the user reads it: "30 с", "2,5 с".
QString boundText(std::chrono::milliseconds bound);

// Whether the Firebird server at "host/port" (or "host": the configured port) answers the
// first request of a connection within wait. No attachment is made.
bool serverAnswers(const QString& server, std::chrono::milliseconds wait);

} // namespace db
