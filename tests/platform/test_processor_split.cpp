// The background work of the start runs on a processor of its own; afterwards every thread,
// the ones made meanwhile among them, has the processors it had before.
#include "platform/ProcessorSplit.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

cpu_set_t splitProcessorsOf(pid_t tid)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    EXPECT_EQ(::sched_getaffinity(tid, sizeof mask, &mask), 0);
    return mask;
}

bool splitSame(const cpu_set_t& a, const cpu_set_t& b) { return CPU_EQUAL(&a, &b); }

pid_t splitOwnTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

TEST(ProcessorSplitTest, TheBackgroundThreadRunsApartAndEveryThreadGetsItsProcessorsBack)
{
    const cpu_set_t before = splitProcessorsOf(0);
    if (CPU_COUNT(&before) < 2) {
        platform::ProcessorSplit split;
        EXPECT_FALSE(split.split());
        GTEST_SKIP() << "one processor: nothing to split";
    }
    // A thread of the process before the split, as the display's reader is.
    std::atomic<pid_t> earlier{0};
    std::atomic<bool> done{false};
    std::thread earlierThread([&] {
        earlier = splitOwnTid();
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!earlier) std::this_thread::yield();

    pid_t background = 0, madeMeanwhile = 0;
    cpu_set_t backgroundMask, madeMeanwhileMask;
    {
        platform::ProcessorSplit split;
        ASSERT_TRUE(split.split());
        const cpu_set_t windows = splitProcessorsOf(0);
        EXPECT_EQ(CPU_COUNT(&windows), CPU_COUNT(&before) - 1);
        EXPECT_TRUE(splitSame(windows, splitProcessorsOf(earlier)));

        std::thread work([&] {
            split.enterBackground();
            background = splitOwnTid();
            backgroundMask = splitProcessorsOf(0);
        });
        work.join();
        EXPECT_EQ(CPU_COUNT(&backgroundMask), 1);
        cpu_set_t both;
        CPU_AND(&both, &backgroundMask, &windows);
        EXPECT_EQ(CPU_COUNT(&both), 0) << "the background processor is no window thread's";

        // A thread the window side makes meanwhile takes its maker's processors, and gets
        // the whole set back with the others.
        std::atomic<bool> release{false};
        std::thread meanwhile([&] {
            madeMeanwhile = splitOwnTid();
            madeMeanwhileMask = splitProcessorsOf(0);
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            madeMeanwhileMask = splitProcessorsOf(0);
        });
        while (!madeMeanwhile) std::this_thread::yield();
        split.end();
        split.end();
        release = true;
        meanwhile.join();
    }
    EXPECT_TRUE(splitSame(madeMeanwhileMask, before));
    EXPECT_TRUE(splitSame(splitProcessorsOf(0), before));
    EXPECT_TRUE(splitSame(splitProcessorsOf(earlier), before));
    done = true;
    earlierThread.join();
}

} // namespace
