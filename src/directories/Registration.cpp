#include "directories/Registration.h"
#include "directories/banks/Banks.h"

namespace directories {

void RegisterDirectories()
{
    RegisterBanks();
}

} // namespace directories
