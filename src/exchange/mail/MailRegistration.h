#pragma once
// The mail of the exchange subsystem as the framework reaches it: the message editor of
// the queued messages, the mail thread, the list of e-mail texts (templates and
// mailings) and the template form of field values for the texts.

namespace exchange {

void RegisterMail();
// Takes every registration back (a test that registered the mail leaves none behind).
void UnregisterMail();

} // namespace exchange
