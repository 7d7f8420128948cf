/*
 * Caller and worker share one BoundedCall, and its mutex settles which came first: the worker
 * finishing and handing over its exception, or the caller giving up and leaving the clean-up to
 * the worker.
 */
#include "platform/db/Bounded_p.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace db {

namespace {
struct BoundedCall {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr failure;
};
} // namespace

bool runWithin(std::chrono::milliseconds bound, std::function<void()> work, std::function<void()> leftOver)
{
    const auto call = std::make_shared<BoundedCall>();
    const auto body = [call, work = std::move(work), leftOver = std::move(leftOver)] {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(call->mutex);
        if (call->abandoned) {
            lock.unlock();
            // Nobody waits for it any more: what it made goes.
            try {
                // Runs even when the work threw, so it must cope with nothing having been made. An
                // exception leaving this thread would end the program, hence the empty catch.
                if (leftOver) leftOver();
            } catch (...) {
            }
            return;
        }
        call->failure = failure;
        call->done = true;
        call->ended.notify_all();
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the call is made here, unbounded, as it was before.
        body();
    }
    std::unique_lock<std::mutex> lock(call->mutex);
    // The condition is tested before waiting, so work already finished, also when run inline,
    // returns at once.
    if (!call->ended.wait_for(lock, bound, [&call] { return call->done; })) {
        call->abandoned = true;
        return false;
    }
    if (call->failure) std::rethrow_exception(call->failure);
    return true;
}

} // namespace db
