#include "platform/StartupTrace.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {
bool startupTraceOn()
{
    static const bool on = qEnvironmentVariableIsSet("VEDARII_TRACE_STARTUP");
    return on;
}

// The process's start on the boot clock, from /proc in clock ticks (10 ms steps); the
// times between the steps are exact.
double startupTraceOrigin()
{
    unsigned long long ticks = 0;
    if (FILE* f = std::fopen("/proc/self/stat", "r")) {
        char buf[1024];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // Field 22, counted after the command name, which may hold spaces.
        const char* p = std::strrchr(buf, ')');
        for (int field = 2; p && *p && field < 22; ++p)
            if (*p == ' ') ++field;
        if (p) ticks = std::strtoull(p, nullptr, 10);
    }
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class StartupTraceFilter : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !m_exposed) {
            m_exposed = true;
            StartupTrace("main window exposed");
        }
        return false;
    }

private:
    bool m_exposed = false;
};
} // namespace

void StartupTrace(const char* step)
{
    if (!startupTraceOn()) return;
    static const double origin = startupTraceOrigin();
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const double ms = 1000.0 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "[start-up] %8.1f ms  %s\n", ms - origin, step);
}

void StartupTraceWindow(QObject* widget)
{
    if (!startupTraceOn()) return;
    auto* w = qobject_cast<QWidget*>(widget);
    if (!w || !w->windowHandle()) return;
    auto* filter = new StartupTraceFilter;
    filter->setParent(w);
    w->windowHandle()->installEventFilter(filter);
}

} // namespace platform
