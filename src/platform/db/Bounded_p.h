#pragma once
// Private to src/platform/db: a call into the client library that may wait on the engine
// or a server without end (an attach, a detach, a service request) is made on a thread of
// its own, so that the caller waits for it at most a bound.
#include <chrono>
#include <functional>

namespace db {

// Runs work on a thread of its own and waits for it at most bound. True when it ended in
// time; an exception it threw is thrown here. False when it still runs: it is left to end
// by itself, and once it has, leftOver runs on its thread to release what it made. Both
// share with the caller only what they hold themselves (captured by value).
bool runWithin(std::chrono::milliseconds bound, std::function<void()> work, std::function<void()> leftOver);

} // namespace db
