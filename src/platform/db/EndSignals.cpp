#include "platform/db/EndSignals.h"
#include "platform/db/Database.h"

#include <ibase.h>

namespace db {

namespace {
int endSignalsConfirmShutdown(const int reason, const int, void*)
{
    return reason == fb_shutrsn_signal ? 1 : 0; // not zero: the shutdown does not take place
}
} // namespace

void LeaveEndSignalsToTheProgram()
{
    initEngine();
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, endSignalsConfirmShutdown, fb_shut_confirmation, nullptr);
}

} // namespace db
