#include "documents/sales/Registration.h"

#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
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
}
