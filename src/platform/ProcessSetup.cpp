#include "platform/ProcessSetup.h"

#include <QtGlobal>
#include <ctime>

namespace platform {

void PrepareProcessEnvironment()
{
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

} // namespace platform
