#include "directories/Registration.h"
#include "directories/banks/Banks.h"
#include "directories/dpi/Dpi.h"
#include "directories/firms/ListFirmForm.h"
#include "directories/jurfirms/JurFirms.h"
#include "directories/ownfirms/ListMyFirm.h"

namespace directories {

void RegisterDirectories()
{
    RegisterBanks();
    RegisterFirms();
    RegisterJurFirms();
    RegisterDpi();
    RegisterOwnFirms();
}

} // namespace directories
