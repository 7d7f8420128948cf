#include "platform/ProcessorSplit.h"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>

namespace platform {

struct ProcessorSplit::Private {
    cpu_set_t before{};
    int background = -1;
    std::atomic<bool> ended{false};
};

namespace {
// Every thread of the process; a thread made while the list is read keeps the mask of the
// thread that made it.
void setEveryThread(const cpu_set_t& mask)
{
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const int tid = std::atoi(entry->d_name);
        if (tid > 0) ::sched_setaffinity(tid, sizeof mask, &mask);
    }
    ::closedir(dir);
}
} // namespace

ProcessorSplit::ProcessorSplit() : d(std::make_unique<Private>())
{
    if (::sched_getaffinity(0, sizeof d->before, &d->before) != 0 || CPU_COUNT(&d->before) < 2) return;
    // The last processor: the first ones take the interrupts of most machines.
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &d->before)) {
            d->background = cpu;
            break;
        }
    cpu_set_t rest = d->before;
    CPU_CLR(d->background, &rest);
    setEveryThread(rest);
}

ProcessorSplit::~ProcessorSplit() { end(); }

bool ProcessorSplit::split() const { return d->background >= 0; }

void ProcessorSplit::enterBackground() const
{
    if (!split()) return;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(d->background, &own);
    ::sched_setaffinity(0, sizeof own, &own);
}

void ProcessorSplit::end()
{
    if (!split() || d->ended.exchange(true)) return;
    setEveryThread(d->before);
}

} // namespace platform
