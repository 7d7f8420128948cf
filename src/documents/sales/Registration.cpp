#include "documents/sales/Registration.h"

#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/dov/DovForm.h"
#include "documents/sales/dov/ListDovForm.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/forma/ListFormaForm.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/data/MemDataSet.h"

void sales::RegisterSalesDocuments()
{
    framework::RegisterListWindow(QStringLiteral("TListSchetForm"), framework::ListWindowOf<TListSchetForm>());
    framework::RegisterEditor(QStringLiteral("TSchetForm"), QStringLiteral("SCHET"), &TSchetForm::EditSchet);
    // A new template: no number is taken, the header is flagged as a template.
    framework::RegisterNewTemplateOpener(QStringLiteral("SCHET"), [](const core::SettingsList& settings) {
        TSchetForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        if (!form.InitNewDocument(false)) return;
        EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("S_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
    framework::RegisterListWindow(QStringLiteral("TListDovForm"), framework::ListWindowOf<TListDovForm>());
    framework::RegisterEditor(QStringLiteral("TDovForm"), QStringLiteral("DOV"), &TDovForm::EditDov);
    framework::RegisterNewTemplateOpener(QStringLiteral("DOV"), [](const core::SettingsList& settings) {
        TDovForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        if (!form.InitNewDocument(false)) return;
        EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("DV_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
    framework::RegisterListWindow(QStringLiteral("TListFormaForm"), framework::ListWindowOf<TListFormaForm>());
    framework::RegisterEditor(QStringLiteral("TFormaForm"), QStringLiteral("FORMA"), &TFormaForm::EditForma);
    framework::RegisterNewTemplateOpener(QStringLiteral("FORMA"), [](const core::SettingsList& settings) {
        TFormaForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        if (!form.InitNewDocument(true)) return;
        EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("FR_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
}
