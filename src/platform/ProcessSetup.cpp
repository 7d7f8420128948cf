#include "platform/ProcessSetup.h"

#include <QtGlobal>
#include <csignal>
#include <ctime>

namespace platform {

void PrepareProcessEnvironment()
{
    // A helper process that went away (the office, a mail program) is an error to report
    // where the write fails, never a reason for the whole program to die.
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

} // namespace platform
