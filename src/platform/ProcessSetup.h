#pragma once
// Process-wide set-up done first in every executable of the project.
namespace platform {
// Without TZ, the C library reads the zone file again for every local time it
// converts; naming the local zone once makes every date shown cheap.
void PrepareProcessEnvironment();
} // namespace platform
