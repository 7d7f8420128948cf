#include "documents/purchase/Registration.h"

#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/actin/ListActInForm.h"
#include "documents/purchase/stock/ListStockForms.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"

void purchase::RegisterPurchaseDocuments()
{
    framework::RegisterListWindow(QStringLiteral("TListActInForm"), framework::ListWindowOf<TListActInForm>());
    framework::RegisterListWindow(QStringLiteral("TListActSpisForm"), framework::ListWindowOf<TListActSpisForm>());
    framework::RegisterListWindow(QStringLiteral("TListOstatInForm"), framework::ListWindowOf<TListOstatInForm>());
    framework::RegisterEditor(QStringLiteral("TActInForm"), QStringLiteral("ACTIN"), &TActInForm::EditActIn);
    framework::RegisterEditor(QStringLiteral("TActSpisForm"), QStringLiteral("ACTSPIS"), &TActSpisForm::EditActSpis);
    framework::RegisterEditor(QStringLiteral("TOstatInForm"), QStringLiteral("OSTATIN"), &TOstatInForm::EditOstatIn);
}
