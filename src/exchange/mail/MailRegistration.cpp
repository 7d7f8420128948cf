/*
 * Connects the mail classes to the framework through window names and callbacks, so the framework
 * creates them without including their headers. RegisterMail() sets up the list windows and the
 * TD2 callbacks, and UnregisterMail() undoes the same set; an addition to one belongs in the other
 * too.
 */
#include "exchange/mail/MailRegistration.h"

#include "exchange/mail/ActionForm.h"
#include "exchange/mail/EmailSmtp.h"
#include "exchange/mail/ListActionForm.h"
#include "exchange/mail/ListCListForm.h"
#include "exchange/mail/ListSendEmailForm.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "reports/templates/TemplateFill.h"

namespace exchange {

void RegisterMail()
{
    framework::RegisterListWindow(QStringLiteral("TListSendEmailForm"), framework::ListWindowOf<TListSendEmailForm>());
    framework::RegisterListWindow(QStringLiteral("TListActionForm"), framework::ListWindowOf<TListActionForm>());
    framework::RegisterListWindow(QStringLiteral("TListCListForm"), framework::ListWindowOf<TListCListForm>());
    // Each call makes a fresh editor, owned by the caller through the unique_ptr.
    TD2::SetEmailMessageEditor([]() -> std::unique_ptr<TD2::EmailMessageEditor> {
        return std::make_unique<TActionForm>();
    });
    TD2::SetMailThreadFactory([](int mode, int periodKey, int masterUserKey, const core::SettingsList& settings,
                                 int messageKey) -> QThread* {
        // The thread object is returned as a bare pointer and not kept here, so its lifetime is up
        // to the receiver.
        return new TEmailSMTP(mode, periodKey, masterUserKey, settings, messageKey);
    });
    RegisterTemplateFieldText();
}

void RegisterTemplateFieldText()
{
    // E-mail texts are filled as the print templates are: the same form of every value.
    TD2::SetTemplateFieldText([](const db::Query& dataSet, const QString& column, int maxLength,
                                 const QString& lineBreak, const QString& tabText, int digits, QString& text) {
        // The result goes back through the text reference; the callback itself returns nothing.
        reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
    });
}

void UnregisterMail()
{
    // The names must match those given in RegisterMail() letter for letter, since they are the
    // keys of the registrations.
    framework::UnregisterListWindow(QStringLiteral("TListSendEmailForm"));
    framework::UnregisterListWindow(QStringLiteral("TListActionForm"));
    framework::UnregisterListWindow(QStringLiteral("TListCListForm"));
    // An empty function replaces each callback, so TD2 no longer holds a lambda from here.
    TD2::SetEmailMessageEditor({});
    TD2::SetMailThreadFactory({});
    TD2::SetTemplateFieldText({});
}

} // namespace exchange
