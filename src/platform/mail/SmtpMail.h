#pragma once
// One MIME message built and delivered to an SMTP server: the program's e-mail of queued
// messages, export files and payment reminders. The message is built with GMime (names and
// subject as encoded words of one charset, UTF-8 text parts with the signature bytes,
// base64 files) and delivered through libcurl: envelope sender, one recipient command per
// address, the data; STARTTLS when the server offers it, AUTH when a login or password is
// given and the server offers it. The send stops at the first refused command.
#include <QString>
#include <QStringList>

namespace platform {

// Everything SendMailSmtp is given; the texts as the program holds them.
struct SmtpMail {
    QString fromAddress;   // "Name" <address>, or the bare address
    QString toAddresses;   // a ";" or "," list
    QString fromName;      // empty: fromAddress is the From text as it stands
    QString toName;        // empty: toAddresses are the recipients as they stand
    QString host;          // "host" or "host:port"
    QString port;
    QString heloName;      // the name given in the greeting; empty: this computer's name
    QString login;
    QString password;
    QString subject;
    QString text;
    QString htmlText;      // empty: no HTML alternative
    QString xMailer;
    int priority = 0;      // 1 high, -1 low, anything else none
    QStringList attachments;    // full paths
    QStringList customHeaders;  // "Name: value" lines, added as they are
};

// What stopped a delivery, as the user is told it.
enum class SmtpFailure {
    None,
    NotSent,           // anything else that stopped it
    MailUnavailable,   // no mail library on this computer
    ServerNotFound,    // the server's name does not resolve
    ServerNotReached,  // nothing answers at the server's address and port
    NoAnswer,          // the server went silent
    SecureFailed,      // STARTTLS or the server's certificate failed
    LoginRefused,
    SenderRefused,
    RecipientRefused,
    MessageRefused,    // DATA or the message itself refused
    ServerRefused,     // the greeting or another command refused
    ConnectionBroken,  // the connection ended or failed in the middle
    // An address with letters beyond Latin before its "@" and a server that does not offer
    // SMTPUTF8: the letter is not sent rather than sent to a changed address.
    Utf8NotOffered,
    AddressInvalid,    // an address whose domain cannot be written for mail (IDNA)
    NotAnAddress,      // a text that is no address at all (a blank inside, no "@")
};

// The outcome of a delivery.
struct SmtpResult {
    bool sent = false;
    // Why it was not sent: the server's last answer ("550 5.1.1 … refused"), or the
    // connection's failure when the server said nothing.
    QString answer;
    SmtpFailure failure = SmtpFailure::None;
    // What failed, in the user's words ("Поштовий сервер не прийняв адресу одержувача …").
    QString reason;
    // The reason followed by the technical answer: what a log or a message says.
    QString FailureText() const;
    // The encoded message (lines without their CRLF), when it was sent.
    QStringList rawMessage;
};

// Builds the message (reading every attachment: a missing or unreadable file raises a
// VedError naming it, before anything is sent) and delivers it. Never shows anything.
SmtpResult SendMailSmtp(const SmtpMail& mail);

// The sentence of a failure; host "host:port", address the refused one where it matters.
QString SmtpFailureReason(SmtpFailure failure, const QString& host, const QString& address = QString());
// Whether the failure is the connection's or the account's (nothing else can go through
// that server now), not one letter's.
bool SmtpFailureStopsSending(SmtpFailure failure);
// The failure a libcurl code stands for, given the SMTP command the server refused (its
// verb: "AUTH", "MAIL", "RCPT", "DATA"; empty when no command was refused).
SmtpFailure SmtpFailureOf(int curlCode, const QByteArray& refusedVerb);

// The message as it goes to the server (CRLF line ends); raises as SendMailSmtp does.
QByteArray BuildSmtpMessage(const SmtpMail& mail);

// Name and a ";"/"," list of addresses as "\"Name\" <a>,\"Name\" <b>": ";" read as ",",
// each address trimmed, empty entries dropped; a blank inside an address stays (it is then no
// address, and refused as one: taken out it would make another person's address). The name
// whole, through SanitizeMailName, in a quoted string. Without a name the cleaned list alone.
// In the message every name goes whole as RFC 2047 encoded words, all of one message in one
// charset (windows-1251 where it fits).
QString FormatAddressList(const QString& name, const QString& addresses);
// The name with only what cannot stand in a header line taken out: line breaks, tabs and
// other control characters become blanks; the blanks at the ends go.
QString SanitizeMailName(const QString& name);
// The entries of a recipient list, split at commas (and semicolons, which users type
// between addresses) outside double quotes (a quoted "\"" or "\\" stays inside); empty
// entries dropped.
QStringList SplitAddressList(const QString& list);
// The address of one entry: what stands inside "<" and ">", else the trimmed entry.
QString BareAddress(const QString& entry);
// An address as it goes to the server: its domain by IDNA ("приклад.укр" →
// "xn--80aikifvh.xn--j1amh"), its local part as written. Empty when the domain cannot be
// written so.
QString AceAddress(const QString& address);
// Why a text is no mail address, in the user's words ("у ній пробіл", "у ній немає «@»" …);
// empty when it is one: a local part and a domain around one "@", nothing blank or unprintable
// in either, no "<", ">", "," or ";". No more is asked of it (letters beyond Latin may stand).
QString MailAddressFault(const QString& address);
// The first entry of a ";"/"," list whose address is none, and why; both empty when every
// entry is an address (an empty list holds none that is wrong).
struct MailAddressProblem {
    QString address;
    QString fault;
    bool found() const { return !fault.isEmpty(); }
};
MailAddressProblem FirstBadMailAddress(const QString& list);
// "Адреса e-mail «a» <whose> — не адреса: fault": whose names its owner as the caller knows
// it ("контакту «Петро» фірми «ТОВ Мрія»").
QString BadMailAddressText(const MailAddressProblem& problem, const QString& whose);
// "контакту «contact» фірми «firm»", either part left out when empty.
QString MailOwnerText(const QString& contact, const QString& firm);
// Whether the address needs SMTPUTF8: letters beyond ASCII before its "@".
bool NeedsSmtpUtf8(const QString& address);

} // namespace platform
