#pragma once
// The user's own mail program: a message described by the mail message (a name=value
// list: "Subject", "Body", "TO_Address"/"TO_Name", "CC_…", "BCC_…", "Attachment0" …)
// is handed to it through xdg-email, which opens its compose window. Every recipient goes
// as "Name <address>" with the name of its kind; a ";" list of blind copies becomes one
// recipient per address.
#include <QStringList>

namespace platform {

// 0 when the mail program took the message; any other value is an error (-1: no
// xdg-email to hand it to, or no answer in two minutes). Attachments are read from number
// 0 upward, up to the first missing or empty one, at most 101. reason, when given,
// receives why the message was not taken, in the user's words followed by what the
// desktop itself said.
int SendMailMapi(const QStringList& message, bool showDialog, QString* reason = nullptr);

// The first address of a ";" list: a local part and a domain of at least 4 characters
// around one at sign, a dot in the domain that is not its last character, and only
// "-", ".", digits, Latin letters and "_". Never fails; empty text is false.
bool IsValidEmail(const QString& text);

} // namespace platform
