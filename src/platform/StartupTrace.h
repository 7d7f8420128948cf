#pragma once
// A developer's switch: with VEDARII_TRACE_STARTUP set, the steps of the start-up print
// the milliseconds since the process began to stderr. Otherwise each costs one test.
class QObject;

namespace platform {
void StartupTrace(const char* step);
// Traces the first expose of a shown top-level widget's window.
void StartupTraceWindow(QObject* widget);
} // namespace platform
