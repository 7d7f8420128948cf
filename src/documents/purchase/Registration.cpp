/*
 * Makes the purchase, cash and bank windows reachable by name: lists are registered with a window
 * factory, editors with their table and a static opening function. Callers can then open a window
 * through the framework without including its class. The order template gets an opener of its own,
 * and two further calls register the builders for cash documents and bank statement entries. The
 * function has to run before the first lookup of one of these names.
 */
#include "documents/purchase/Registration.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/actin/ListActInForm.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/avans/ListAvansForm.h"
#include "documents/purchase/cash/KasBuilders.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/cash/ListKasForms.h"
#include "documents/purchase/nalogin/ListNalogInForm.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/pdraft/ListPDraftForm.h"
#include "documents/purchase/pdraft/PDraftForm.h"
#include "documents/purchase/oplata/ListOplataForm.h"
#include "documents/purchase/oplata/OplataForm.h"
#include "documents/purchase/prihodin/ListPrihodInForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/purchase/schetin/ListSchetInForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/purchase/stock/ListStockForms.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "documents/purchase/vypiska/ListVypiskaForm.h"
#include "documents/purchase/vypiska/StatementBuilders.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/data/MemDataSet.h"

// The qualified name places the body in the purchase namespace, so its classes can be written here
// without a prefix.
void purchase::RegisterPurchaseDocuments()
{
    // The text and the template argument are written separately and the compiler does not compare
    // them, so a renamed class needs both changed. Lookups go by the text.
    framework::RegisterListWindow(QStringLiteral("TListActInForm"), framework::ListWindowOf<TListActInForm>());
    framework::RegisterListWindow(QStringLiteral("TListActSpisForm"), framework::ListWindowOf<TListActSpisForm>());
    framework::RegisterListWindow(QStringLiteral("TListOstatInForm"), framework::ListWindowOf<TListOstatInForm>());
    // The opener is a static method that takes the calling list's query, the key and the settings,
    // runs the editor modally and returns its result, as EditActIn does.
    framework::RegisterEditor(QStringLiteral("TActInForm"), QStringLiteral("ACTIN"), &TActInForm::EditActIn);
    framework::RegisterEditor(QStringLiteral("TActSpisForm"), QStringLiteral("ACTSPIS"), &TActSpisForm::EditActSpis);
    framework::RegisterEditor(QStringLiteral("TOstatInForm"), QStringLiteral("OSTATIN"), &TOstatInForm::EditOstatIn);
    framework::RegisterListWindow(QStringLiteral("TListSchetInForm"), framework::ListWindowOf<TListSchetInForm>());
    framework::RegisterListWindow(QStringLiteral("TListPrihodInForm"), framework::ListWindowOf<TListPrihodInForm>());
    framework::RegisterListWindow(QStringLiteral("TListNalogInForm"), framework::ListWindowOf<TListNalogInForm>());
    framework::RegisterEditor(QStringLiteral("TSchetInForm"), QStringLiteral("SCHETIN"), &TSchetInForm::EditSchetIn);
    framework::RegisterEditor(QStringLiteral("TPrihodInForm"), QStringLiteral("PRIHODIN"), &TPrihodInForm::EditPrihodIn);
    framework::RegisterListWindow(QStringLiteral("TListPDraftForm"), framework::ListWindowOf<TListPDraftForm>());
    // PDRAFT is the one table here that also gets an opener for new templates, just below.
    framework::RegisterEditor(QStringLiteral("TPDraftForm"), QStringLiteral("PDRAFT"), &TPDraftForm::EditPDraft);
    // A new order template from the templates window: no number, the header flagged.
    framework::RegisterNewTemplateOpener(QStringLiteral("PDRAFT"), [](const core::SettingsList& settings) {
        // The form lives on the stack: it exists until execModal returns and is then destroyed
        // with its document.
        TPDraftForm form(VEDMainForm);
        // No list and key 0 open the editor without a stored record; InitNewDocument then fills in
        // the starting values.
        form.OpenDocument(nullptr, 0, settings);
        form.InitNewDocument(false);
        // The flag goes onto rows the header already holds, so this must come after the document
        // is opened and initialised, and before the user sees the form and can save it.
        TD1::SetFieldsOnAllRows(*form.Header(), {QStringLiteral("P_IS_TEMPLATE")}, {-1});
        // The result is not used, because nothing here depends on whether the user saved.
        core::execModal(form);
    });
    framework::RegisterEditor(QStringLiteral("TNalogInForm"), QStringLiteral("NALOGIN"), &TNalogInForm::EditNalogIn);
    // --- [cash orders, advance reports, payments] ---
    framework::RegisterListWindow(QStringLiteral("TListKasInForm"), framework::ListWindowOf<TListKasInForm>());
    framework::RegisterListWindow(QStringLiteral("TListKasOutForm"), framework::ListWindowOf<TListKasOutForm>());
    framework::RegisterListWindow(QStringLiteral("TListAvansForm"), framework::ListWindowOf<TListAvansForm>());
    framework::RegisterListWindow(QStringLiteral("TListOplataForm"), framework::ListWindowOf<TListOplataForm>());
    // Incoming and outgoing cash orders have separate tables, so each direction has its own list
    // and editor entry.
    framework::RegisterEditor(QStringLiteral("TKasInForm"), QStringLiteral("KASIN"), &TKasInForm::EditKasIn);
    framework::RegisterEditor(QStringLiteral("TKasOutForm"), QStringLiteral("KASOUT"), &TKasOutForm::EditKasOut);
    framework::RegisterEditor(QStringLiteral("TAvansForm"), QStringLiteral("AVANS"), &TAvansForm::EditAvans);
    framework::RegisterEditor(QStringLiteral("TOplataForm"), QStringLiteral("OPLATA"), &TOplataForm::EditOplata);
    // Adds the cash builders to the windows registered above; they are kept in their own function
    // beside the cash forms.
    RegisterKasBuilders();
    // --- [end cash orders, advance reports, payments] ---
    // Bank statement entries: their list with the import, their editor, and the entries
    // the sales lists and the contract editor make from contracts, invoices and waybills.
    framework::RegisterListWindow(QStringLiteral("TListVypiskaForm"), framework::ListWindowOf<TListVypiskaForm>());
    framework::RegisterEditor(QStringLiteral("TVypiskaForm"), QStringLiteral("VYPISKA"), &TVypiskaForm::EditVypiska);
    RegisterStatementBuilders();
}
