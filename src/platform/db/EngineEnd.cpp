#include "platform/db/EngineEnd.h"
#include "platform/db/Database.h"
#include "platform/db/ServerWatch.h"

#include <ibase.h>
#include <chrono>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace db {

void EndEngine(const QString& program, int exitCode)
{
    if (!engineStarted()) return;
    const std::chrono::milliseconds bound = serverAnswerBound();
    // Made now: once the bound has passed, the process's own end may hold any lock.
    const QByteArray text =
        (program + QStringLiteral(": рушій бази даних не завершив роботу за ") + boundText(bound) +
         QStringLiteral(": його тримає інший процес цього комп’ютера, що не відповідає (завис або зупинений). "
                        "Програму завершено, не чекаючи на нього.\n"))
            .toUtf8();
    try {
        std::thread([text, bound, exitCode] {
            std::this_thread::sleep_for(bound);
            // Only what a process that is ending may still call.
            const ssize_t written = ::write(STDERR_FILENO, text.constData(), static_cast<size_t>(text.size()));
            (void)written;
            ::_exit(exitCode);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the end is what it was before, unbounded.
    }
    // What the library's exit handler would do, here, where the bound holds; the handler
    // finds it done.
    fb_shutdown(0, fb_shutrsn_exit_called);
}

} // namespace db
