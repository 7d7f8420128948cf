#pragma once
// The mail of the exchange subsystem as the framework reaches it: the message editor of
// the queued messages, the mail thread, the list of e-mail texts (templates and
// mailings) and the template form of field values for the texts.

namespace exchange {

void RegisterMail();
// The form of field values in e-mail texts and export file names, the print templates' own:
// every program that fills them (the main one, the database manager on its own) sets it at
// its start.
void RegisterTemplateFieldText();
// Takes every registration back (a test that registered the mail leaves none behind).
void UnregisterMail();

} // namespace exchange
