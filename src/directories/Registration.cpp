/*
 * Gathers the registration functions of the separate directory modules behind one call, so that a
 * caller needs to know none of them. The calls hand nothing to each other and report no result; a
 * further directory module joins the program by getting its own line here.
 */
#include "directories/Registration.h"
#include "directories/banks/Banks.h"
#include "directories/dpi/Dpi.h"
#include "directories/firms/ListFirmForm.h"
#include "directories/jurfirms/JurFirms.h"
#include "directories/ownfirms/ListMyFirm.h"
#include "directories/periods/Periods.h"
#include "directories/rates/Rates.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/goods/TovarCatForm.h"
#include "directories/goods/TovarSelectForm.h"
#include "directories/history/ListFirmHistoryForm.h"
#include "directories/types/DocKinds.h"
#include "directories/types/Types.h"

namespace directories {

void RegisterDirectories()
{
    RegisterBanks();
    RegisterFirms();
    RegisterFirmHistory();
    RegisterJurFirms();
    RegisterDpi();
    RegisterOwnFirms();
    RegisterPeriods();
    RegisterRates();
    RegisterTypes();
    RegisterDocKinds();
    RegisterGoods();
    RegisterCategories();
    RegisterGoodsPicker();
}

} // namespace directories
