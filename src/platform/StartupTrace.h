#pragma once
// A developer's switch: with VEDARII_TRACE_STARTUP set, the steps of the start-up print
// the milliseconds since the process began to stderr, with the processor time the main
// thread has used ("-" for a step of another thread). Otherwise each costs one test.
// VEDARII_TRACE_STARTUP_SPAWNED, when set, is the instant the process was started on the
// monotonic clock in nanoseconds (as a benchmark that starts it knows it): the times count
// from it.
class QObject;

namespace platform {
void StartupTrace(const char* step);
// Traces the first expose of a shown top-level widget's window.
void StartupTraceWindow(QObject* widget);
} // namespace platform
