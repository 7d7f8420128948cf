/*
 * Runs the registration function of each subsystem in turn, with no arguments, results or state of
 * its own. The program's start calls it after the main window and the shared module are made and
 * before the session data module, whose creation runs the whole database start-up and may already
 * need what is registered here. The database manager's own program does not pass through here and
 * registers what it needs itself.
 */
#include "Registrations.h"

#include "cad/automation/Registration.h"
#include "cad/editor/Registration.h"
#include "directories/Registration.h"
#include "documents/purchase/Registration.h"
#include "documents/sales/Registration.h"
#include "exchange/alarm/AlarmRegistration.h"
#include "exchange/export/ExportRegistration.h"
#include "exchange/export/ListSvcExportDSForm.h"
#include "exchange/import/ListSvcImportDSForm.h"
#include "exchange/import/ImportForm.h"
#include "exchange/journal/IeLogForms.h"
#include "exchange/mail/MailRegistration.h"
#include "exchange/manager/ManagerRegistration.h"
#include "framework/Registration.h"
#include "framework/pickers/Pickers.h"
#include "reports/Registration.h"
#include "users/Registration.h"

void RegisterSubsystems()
{
    exchange::RegisterDatabaseManager();
    exchange::RegisterExportDialog();
    exchange::RegisterImport();
    exchange::RegisterMail();
    exchange::RegisterPaymentReminders();
    exchange::RegisterImportWizard();
    exchange::RegisterExchangeJournal();
    exchange::RegisterExportList();
    framework::RegisterPickers();
    framework::RegisterFrameworkWindows();
    directories::RegisterDirectories();
    sales::RegisterSalesDocuments();
    reports::RegisterReports();
    purchase::RegisterPurchaseDocuments();
    users::RegisterUsers();
    cad::RegisterCadEditor();
    cad::RegisterCadAutomation();
}
