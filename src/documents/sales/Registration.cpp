/*
 * Fills the framework's registries so that sales windows can be opened by name without the
 * framework knowing their types. List windows are registered under a form class name, editors
 * under a class name and a table name, and new-template openers under the table name. A template
 * opener runs only when called: it opens an empty document, initialises it, sets the template flag
 * and shows the editor. The same call also registers the counterparty side menu and the builders
 * of subordinate documents.
 */
#include "documents/sales/Registration.h"

#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/SlaveDocBuilders.h"
#include "core/session/TD1.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "documents/sales/act/ListActForm.h"
#include "documents/sales/returns/ListVozvratForms.h"
#include "documents/sales/returns/VozvratForms.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/contract/ListDogForm.h"
#include "documents/sales/dov/DovForm.h"
#include "documents/sales/dov/ListDovForm.h"
#include "documents/sales/events/ListEventForm.h"
#include "documents/sales/offer/ListOfferForm.h"
#include "documents/sales/offer/OfferForm.h"
#include "documents/sales/project/ListProektForm.h"
#include "documents/sales/project/ProektForm.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/forma/ListFormaForm.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/taxinvoice/ListNalogForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/ListRashodForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/ListSideColumn.h"
#include "framework/templates/TemplatesForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"


void sales::RegisterSalesDocuments()
{
    // The string is the key under which the window is looked up, so it has to stay the same as the
    // name used by whoever asks for the list. ListWindowOf supplies the opener for the form type.
    framework::RegisterListWindow(QStringLiteral("TListSchetForm"), framework::ListWindowOf<TListSchetForm>());
    framework::RegisterEditor(QStringLiteral("TSchetForm"), QStringLiteral("SCHET"), &TSchetForm::EditSchet);
    // A new template: no number is taken, the header is flagged as a template.
    framework::RegisterNewTemplateOpener(QStringLiteral("SCHET"), [](const core::SettingsList& settings) {
        // The form is local to the opener: it is created on each call and destroyed when the modal
        // run ends or when initialisation is refused.
        TSchetForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        // A refused initialisation leaves before the flag is set and before anything is shown to
        // the user.
        if (!form.InitNewDocument(false)) return;
        EditRow(*form.Header());
        // The flag is written after InitNewDocument, which sets up the new row, and before the
        // window runs, so the user edits a row already marked as a template.
        form.Header()->setValue(QStringLiteral("S_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
    // --- [tax invoices, waybills, contracts] ---
    framework::RegisterListWindow(QStringLiteral("TListNalogForm"), framework::ListWindowOf<TListNalogForm>());
    framework::RegisterEditor(QStringLiteral("TNalogForm"), QStringLiteral("NALOG"), &TNalogForm::EditNalog);
    framework::RegisterListWindow(QStringLiteral("TListRashodForm"), framework::ListWindowOf<TListRashodForm>());
    framework::RegisterEditor(QStringLiteral("TRashodForm"), QStringLiteral("RASHOD"), &TRashodForm::EditRashod);
    framework::RegisterListWindow(QStringLiteral("TListDogForm"), framework::ListWindowOf<TListDogForm>());
    framework::RegisterEditor(QStringLiteral("TDogForm"), QStringLiteral("DOG"), &TDogForm::EditDog);
    // Builds a template opener for any form type. It takes a factory rather than a form, so no
    // window exists until the opener is called, and each call makes its own. The factory is
    // captured by value because the registered opener outlives this function.
    const auto newTemplate = [](auto makeForm) {
        return [makeForm](const core::SettingsList& settings) {
            auto form = makeForm();
            form->OpenDocument(nullptr, 0, settings);
            // On refusal the unique_ptr destroys the form as the opener returns, so nothing is
            // left behind.
            if (!form->InitNewDocument(false)) return;
            EditRow(*form->Header());
            // The form is asked for its own column name, which lets one opener serve tables whose
            // columns carry different prefixes, such as N_ for NALOG and R_ for RASHOD.
            form->Header()->setValue(form->Col("IS_TEMPLATE"), -1);
            core::execModal(*form);
        };
    };
    framework::RegisterNewTemplateOpener(QStringLiteral("NALOG"),
                                         newTemplate([] { return std::make_unique<TNalogForm>(VEDMainForm); }));
    framework::RegisterNewTemplateOpener(QStringLiteral("RASHOD"),
                                         newTemplate([] { return std::make_unique<TRashodForm>(VEDMainForm); }));
    framework::RegisterNewTemplateOpener(QStringLiteral("DOG"),
                                         newTemplate([] { return std::make_unique<TDogForm>(VEDMainForm); }));
    // --- [end tax invoices, waybills, contracts] ---
    // --- [acts and returns] ---
    framework::RegisterListWindow(QStringLiteral("TListActForm"), framework::ListWindowOf<TListActForm>());
    framework::RegisterEditor(QStringLiteral("TActForm"), QStringLiteral("ACT"), &TActForm::EditAct);
    // The factory returns a unique_ptr of the concrete type, so Header, Col and InitNewDocument
    // are called on that type and a form lacking one of them fails to compile here.
    framework::RegisterNewTemplateOpener(QStringLiteral("ACT"),
                                         newTemplate([] { return std::make_unique<TActForm>(VEDMainForm); }));
    framework::RegisterListWindow(QStringLiteral("TListVozvratCForm"), framework::ListWindowOf<TListVozvratCForm>());
    framework::RegisterEditor(QStringLiteral("TVozvratCForm"), QStringLiteral("VOZVRATC"),
                              &TVozvratCForm::EditVozvratC);
    framework::RegisterNewTemplateOpener(QStringLiteral("VOZVRATC"),
                                         newTemplate([] { return std::make_unique<TVozvratCForm>(VEDMainForm); }));
    framework::RegisterListWindow(QStringLiteral("TListVozvratPForm"), framework::ListWindowOf<TListVozvratPForm>());
    framework::RegisterEditor(QStringLiteral("TVozvratPForm"), QStringLiteral("VOZVRATP"),
                              &TVozvratPForm::EditVozvratP);
    // --- [end acts and returns] ---
    // The counterparty list (a directory) opens the side menu of its counterparty through
    // the framework.
    framework::RegisterSideMenu(QStringLiteral("FIRM"),
                                [](QWidget* list, const QString& title, const core::SettingsList& settings) {
                                    // The registered callback receives the list widget first,
                                    // while Open takes it last; the table name is fixed to FIRM
                                    // because this callback is registered for that table alone.
                                    TSlaveMenuForm::Open(QStringLiteral("FIRM"), title, false, settings, list);
                                });
    // Registers the master and subordinate pairs in their own registry, so a single call to this
    // function sets up the windows and the builders together.
    RegisterSlaveDocBuilders();
    framework::RegisterListWindow(QStringLiteral("TListDovForm"), framework::ListWindowOf<TListDovForm>());
    framework::RegisterEditor(QStringLiteral("TDovForm"), QStringLiteral("DOV"), &TDovForm::EditDov);
    // Goes through the same steps as newTemplate, with the flag column spelled out. A change to
    // the order of steps there has to be repeated here by hand.
    framework::RegisterNewTemplateOpener(QStringLiteral("DOV"), [](const core::SettingsList& settings) {
        TDovForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        if (!form.InitNewDocument(false)) return;
        EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("DV_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
    // --- [projects, offers, events] ---
    framework::RegisterListWindow(QStringLiteral("TListProektForm"), framework::ListWindowOf<TListProektForm>());
    framework::RegisterEditor(QStringLiteral("TProektForm"), QStringLiteral("PROEKT"), &TProektForm::EditProekt);
    framework::RegisterNewTemplateOpener(QStringLiteral("PROEKT"),
                                         newTemplate([] { return std::make_unique<TProektForm>(VEDMainForm); }));
    framework::RegisterListWindow(QStringLiteral("TListOfferForm"), framework::ListWindowOf<TListOfferForm>());
    framework::RegisterEditor(QStringLiteral("TOfferForm"), QStringLiteral("OFFER"), &TOfferForm::EditOffer);
    framework::RegisterNewTemplateOpener(QStringLiteral("OFFER"),
                                         newTemplate([] { return std::make_unique<TOfferForm>(VEDMainForm); }));
    // Events get a list window only: this function registers no editor and no template opener for
    // them.
    framework::RegisterListWindow(QStringLiteral("TListEventForm"), framework::ListWindowOf<TListEventForm>());
    // --- [end projects, offers, events] ---
    framework::RegisterListWindow(QStringLiteral("TListFormaForm"), framework::ListWindowOf<TListFormaForm>());
    framework::RegisterEditor(QStringLiteral("TFormaForm"), QStringLiteral("FORMA"), &TFormaForm::EditForma);
    framework::RegisterNewTemplateOpener(QStringLiteral("FORMA"), [](const core::SettingsList& settings) {
        TFormaForm form(VEDMainForm);
        form.OpenDocument(nullptr, 0, settings);
        // This opener passes true where the others pass false, so it cannot be replaced by
        // newTemplate, which has false built in.
        if (!form.InitNewDocument(true)) return;
        EditRow(*form.Header());
        form.Header()->setValue(QStringLiteral("FR_IS_TEMPLATE"), -1);
        core::execModal(form);
    });
}
