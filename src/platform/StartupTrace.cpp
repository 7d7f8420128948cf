#include "platform/StartupTrace.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {
bool startupTraceOn()
{
    static const bool on = qEnvironmentVariableIsSet("VEDARII_TRACE_STARTUP");
    return on;
}

// The process's start: the instant its starter gave, on the monotonic clock; else from
// /proc on the boot clock in clock ticks (10 ms steps), the times between the steps
// being exact.
struct StartupTraceOrigin {
    clockid_t clock = CLOCK_BOOTTIME;
    double ms = 0;
};

StartupTraceOrigin startupTraceOrigin()
{
    const QByteArray given = qgetenv("VEDARII_TRACE_STARTUP_SPAWNED");
    bool number = false;
    const qlonglong ns = given.toLongLong(&number);
    if (number && ns > 0) return {CLOCK_MONOTONIC, static_cast<double>(ns) / 1e6};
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
    return {CLOCK_BOOTTIME, 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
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
    static const StartupTraceOrigin origin = startupTraceOrigin();
    // The first step is traced by the main thread: its processor time shows how much of
    // a step was work and how much waiting (for the disk, another thread, a busy machine).
    static const pthread_t mainThread = ::pthread_self();
    const auto msOf = [](const timespec& t) {
        return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e6;
    };
    timespec now{};
    ::clock_gettime(origin.clock, &now);
    if (::pthread_equal(mainThread, ::pthread_self())) {
        timespec cpu{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        std::fprintf(stderr, "[start-up] %8.1f ms %7.1f cpu  %s\n", msOf(now) - origin.ms, msOf(cpu), step);
    } else {
        std::fprintf(stderr, "[start-up] %8.1f ms %7s cpu  %s\n", msOf(now) - origin.ms, "-", step);
    }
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
