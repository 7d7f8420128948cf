#include "directories/Registration.h"
#include "directories/banks/Banks.h"
#include "directories/firms/ListFirmForm.h"

namespace directories {

void RegisterDirectories()
{
    RegisterBanks();
    RegisterFirms();
}

} // namespace directories
