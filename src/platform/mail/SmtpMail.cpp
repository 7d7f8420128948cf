// GMime's headers come first: glib's and gio's names must not meet Qt's keywords.
#include "platform/mail/MimeApi.h"

#include "platform/mail/SmtpMail.h"

#include "platform/Error.h"
#include "platform/db/Codec1251.h"
#include "platform/net/CurlApi.h"

#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <memory>

namespace platform {

namespace {

const char* const kHeaderCharset = "windows-1251";

template <typename T> struct GObjectRef {
    T* p;
    explicit GObjectRef(T* object) : p(object) {}
    ~GObjectRef()
    {
        if (p) g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return p; }
};

// A leaf part whose content is bytes, in the given transfer encoding.
void setPartContent(GMimePart* part, const QByteArray& bytes, GMimeContentEncoding encoding)
{
    GObjectRef<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.constData()), size_t(bytes.size())));
    GObjectRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
    g_mime_part_set_content_encoding(part, encoding);
}

// A text part as the program's mail carries it: the UTF-8 text after the three signature
// bytes, quoted-printable, shown inline.
GMimeObject* textPart(const char* subtype, const QString& text, const char* description)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    g_mime_text_part_set_charset(part, "utf-8");
    setPartContent(GMIME_PART(part), QByteArray("\xEF\xBB\xBF") + text.toUtf8(), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_INLINE);
    g_mime_part_set_content_description(GMIME_PART(part), description);
    return GMIME_OBJECT(part);
}

GMimeObject* attachmentPart(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося прочитати файл «%1» для листа: %2").arg(path, file.errorString()));
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VedError(QStringLiteral("Не вдалося прочитати файл «%1» для листа: %2").arg(path, file.errorString()));
    const QString name = QFileInfo(path).fileName();
    const QString mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    const QByteArray type = mime.section(QLatin1Char('/'), 0, 0).toLatin1();
    const QByteArray subtype = mime.section(QLatin1Char('/'), 1).toLatin1();
    GMimePart* part = g_mime_part_new_with_type(type.isEmpty() ? "application" : type.constData(),
                                                subtype.isEmpty() ? "octet-stream" : subtype.constData());
    setPartContent(part, content, GMIME_CONTENT_ENCODING_BASE64);
    g_mime_object_set_disposition(GMIME_OBJECT(part), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(part, name.toUtf8().constData());
    g_mime_part_set_content_description(part, (QStringLiteral("Attached file: ") + name).toUtf8().constData());
    return GMIME_OBJECT(part);
}

void appendHeader(GMimeObject* object, const QString& name, const QString& value)
{
    g_mime_object_append_header(object, name.toUtf8().constData(), value.toUtf8().constData(), kHeaderCharset);
}

bool isPlainHeaderText(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return !text.contains(QStringLiteral("=?"));
}

// The charset of every encoded word of one message: windows-1251 when all its header texts
// fit it as they are, else UTF-8 (a header keeps even the apostrophe that windows-1251 holds
// only as «’»). One message never mixes charsets in its headers.
QByteArray headerCharsetOf(const QStringList& texts)
{
    for (const QString& text : texts) {
        QByteArray bytes;
        if (!db::tryToCp1251(text, bytes) || db::fromCp1251(bytes) != text) return QByteArrayLiteral("utf-8");
    }
    return QByteArray(kHeaderCharset);
}

// Text as RFC 2047 encoded words ("B" encoding) in charset, each word short enough to
// stand after a header's name on its first line, cut between characters, never inside
// one, and after a blank where there is one (a reader that keeps the space between two
// words then only doubles a blank, never splits a word).
QStringList encodedWords(const QString& text, const QByteArray& charset)
{
    const QByteArray head = "=?" + charset + "?B?";
    constexpr int kWordLength = 66;   // "Subject: " and the word within 76 characters
    const int room = (kWordLength - int(head.size()) - 2) / 4 * 3;   // bytes a word carries
    struct Piece {
        QByteArray bytes;
        bool blank;
    };
    QList<Piece> pending;
    qsizetype pendingBytes = 0;
    QStringList words;
    const auto flush = [&](qsizetype count) {
        QByteArray chunk;
        for (qsizetype i = 0; i < count; ++i) chunk += pending[i].bytes;
        pendingBytes -= chunk.size();
        pending.remove(0, count);
        if (!chunk.isEmpty()) words << QString::fromLatin1(head + chunk.toBase64() + "?=");
    };
    const QList<uint> points = text.toUcs4();
    for (uint point : points) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&point), 1);
        QByteArray bytes;
        if (charset == kHeaderCharset) db::tryToCp1251(ch, bytes);
        else bytes = ch.toUtf8();
        if (pendingBytes + bytes.size() > room) {
            qsizetype cut = pending.size();
            for (qsizetype i = pending.size() - 1; i > 0; --i)
                if (pending[i].blank) {
                    cut = i + 1;
                    break;
                }
            flush(cut);
        }
        pending.append({bytes, ch == QLatin1String(" ")});
        pendingBytes += bytes.size();
    }
    flush(pending.size());
    return words;
}

// A display name as a header carries it: encoded words when it holds more than plain ASCII,
// a quoted string when it holds a character with a meaning in an address, else as it is.
QStringList phraseWords(const QString& name, const QByteArray& charset)
{
    if (!isPlainHeaderText(name)) return encodedWords(name, charset);
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool quote = false;
    for (QChar c : name) quote = quote || specials.contains(c);
    if (!quote) return name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString quoted = name;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return {QLatin1Char('"') + quoted + QLatin1Char('"')};
}

// The display name of an address-list entry, its quotes and escapes undone; empty when the
// entry is a bare address.
QString entryName(const QString& entry)
{
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    if (open <= 0 || entry.indexOf(QLatin1Char('>'), open) < 0) return QString();
    QString name = entry.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        const QString inner = name.mid(1, name.size() - 2);
        name.clear();
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size()) ++i;
            name += inner.at(i);
        }
    }
    return name;
}

// Words folded into header lines of at most 76 characters: the raw value of the header.
QByteArray foldedValue(const char* name, const QStringList& words)
{
    QString raw;
    qsizetype line = qstrlen(name) + 1;
    for (const QString& word : words) {
        if (line + 1 + word.size() > 76 && line > qsizetype(qstrlen(name) + 1)) {
            raw += QStringLiteral("\n");
            line = 0;
        }
        raw += QLatin1Char(' ') + word;
        line += 1 + word.size();
    }
    raw += QLatin1Char('\n');
    // An address written beyond ASCII goes as UTF-8 (a message sent with SMTPUTF8); every
    // other word is ASCII already.
    return raw.toUtf8();
}

// A header of the words as they stand: GMime keeps what it parsed of the header for its
// own use, and writes this raw value.
void setRawHeader(GMimeObject* object, const char* name, const QString& plain, const QStringList& words)
{
    g_mime_object_set_header(object, name, plain.toUtf8().constData(), nullptr);
    GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(object), name);
    if (header) g_mime_header_set_raw_value(header, foldedValue(name, words).constData());
}

// An unstructured header: as it stands when plain ASCII, else encoded words.
void setTextHeader(GMimeObject* object, const char* name, const QString& value, const QByteArray& charset)
{
    if (isPlainHeaderText(value)) {
        g_mime_object_set_header(object, name, value.toUtf8().constData(), nullptr);
        return;
    }
    setRawHeader(object, name, value, encodedWords(value, charset));
}

// An address header of the entries ("Name <address>", "\"Name\" <address>" or the bare
// address), each name encoded whole.
void setAddressHeader(GMimeObject* object, const char* name, const QStringList& entries, const QByteArray& charset,
                      bool asWritten)
{
    if (entries.isEmpty()) return;
    QStringList words, plain;
    for (int i = 0; i < entries.size(); ++i) {
        // A message that goes with SMTPUTF8 shows its addresses as written (RFC 6532);
        // any other shows each domain in its ASCII form, the form the server was given.
        const QString written = BareAddress(entries.at(i));
        const QString ace = AceAddress(written);
        const QString address = asWritten || ace.isEmpty() ? written : ace;
        const QString display = SanitizeMailName(entryName(entries.at(i)));
        QStringList entryWords = display.isEmpty() ? QStringList() : phraseWords(display, charset);
        entryWords << QLatin1Char('<') + address + QLatin1Char('>');
        if (i + 1 < entries.size()) entryWords.last() += QLatin1Char(',');
        words << entryWords;
        plain << QLatin1Char('<') + address + QLatin1Char('>');
    }
    setRawHeader(object, name, plain.join(QStringLiteral(", ")), words);
}

QString fromText(const SmtpMail& mail)
{
    return mail.fromName.isEmpty() ? mail.fromAddress : FormatAddressList(mail.fromName, mail.fromAddress);
}

QString recipientText(const SmtpMail& mail)
{
    return mail.toName.isEmpty() ? mail.toAddresses : FormatAddressList(mail.toName, mail.toAddresses);
}

struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
};

size_t smtpRead(char* buffer, size_t size, size_t count, void* target)
{
    auto* upload = static_cast<Upload*>(target);
    const size_t room = size * count;
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = left < room ? left : room;
    memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

// The server's last refusal (4xx or 5xx), kept whole (a reply of several lines joined):
// the QUIT after it is answered too.
// The verb of a command line ("RCPT TO:<a>" → "RCPT").
QByteArray verbOf(const QByteArray& command)
{
    qsizetype end = 0;
    while (end < command.size() && command.at(end) != ' ' && command.at(end) != ':') ++end;
    return command.left(end).toUpper();
}

// The command that refused is kept with the refusal, so the user learns whether the login,
// the sender, a recipient or the message was refused.
struct Conversation {
    QByteArray lastAnswer;
    QByteArray current;
    QByteArray lastCommand;
    QByteArray refusedCommand;
    // Whether the server's last EHLO answer (after STARTTLS, the one in the secure
    // connection) offered SMTPUTF8.
    bool smtpUtf8 = false;
};

// Asked by libcurl once the greeting, EHLO, STARTTLS and the login are over, before the
// first address goes: an address that needs SMTPUTF8 stops the letter here when the server
// did not offer it, so no address reaches the server in a form it did not agree to.
struct AddressCheck {
    const Conversation* conversation = nullptr;
    bool needsUtf8 = false;
    bool refused = false;
};

int smtpPrerequest(void* target, char*, char*, int, int)
{
    auto* check = static_cast<AddressCheck*>(target);
    if (check->needsUtf8 && !check->conversation->smtpUtf8) {
        check->refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

int smtpDebug(CURL*, curl_infotype type, char* data, size_t size, void* target)
{
    auto* c = static_cast<Conversation*>(target);
    if (type == CURLINFO_HEADER_OUT) {
        // Commands only: the lines of an AUTH exchange after the server's 334 belong to it.
        static const QByteArrayList verbs = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET"};
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
        if (verbs.contains(verbOf(line))) c->lastCommand = line;
        if (verbOf(line) == "EHLO") c->smtpUtf8 = false;
        return 0;
    }
    if (type == CURLINFO_DATA_OUT) {
        // The message itself: a refusal now is the message's.
        c->lastCommand = "DATA";
        return 0;
    }
    if (type != CURLINFO_HEADER_IN) return 0;
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.isEmpty()) return 0;
    // "250-SMTPUTF8" among the lines of the EHLO answer.
    if (verbOf(c->lastCommand) == "EHLO" && line.startsWith("250") && line.size() > 4 &&
        line.mid(4).trimmed().toUpper() == "SMTPUTF8")
        c->smtpUtf8 = true;
    c->current += (c->current.isEmpty() ? QByteArray() : QByteArray(" ")) + line;
    // "250-…" goes on; "250 …" (or a line of three digits alone) ends the reply.
    if (line.size() < 4 || line.at(3) != '-') {
        if (c->current.startsWith('4') || c->current.startsWith('5')) {
            c->lastAnswer = c->current;
            c->refusedCommand = c->lastCommand;
        }
        c->current.clear();
    }
    return 0;
}


} // namespace

QString SmtpResult::FailureText() const
{
    if (sent) return QString();
    if (reason.isEmpty()) return answer;
    if (answer.isEmpty()) return reason;
    return reason + QStringLiteral(" (") + answer + QLatin1Char(')');
}

QString SmtpFailureReason(SmtpFailure failure, const QString& host, const QString& address)
{
    const QString server = host.isEmpty() ? QString() : QStringLiteral(" «") + host + QStringLiteral("»");
    const QString who = address.isEmpty() ? QString() : QStringLiteral(" «") + address + QStringLiteral("»");
    switch (failure) {
    case SmtpFailure::None:
        return QString();
    case SmtpFailure::NotSent:
        return QStringLiteral("Лист не відправлено");
    case SmtpFailure::MailUnavailable:
        return QStringLiteral("Лист не відправлено: пошта на цьому комп’ютері недоступна");
    case SmtpFailure::ServerNotFound:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не знайдено: перевірте його назву");
    case SmtpFailure::ServerNotReached:
        return QStringLiteral("Не вдалося з’єднатися з поштовим сервером") + server +
               QStringLiteral(": перевірте сервер і порт");
    case SmtpFailure::NoAnswer:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не відповідає");
    case SmtpFailure::SecureFailed:
        return QStringLiteral("Не вдалося встановити захищене з’єднання з поштовим сервером") + server;
    case SmtpFailure::LoginRefused:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не прийняв логін або пароль");
    case SmtpFailure::SenderRefused:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не прийняв адресу відправника") + who;
    case SmtpFailure::RecipientRefused:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не прийняв адресу одержувача") + who;
    case SmtpFailure::MessageRefused:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" не прийняв лист");
    case SmtpFailure::ServerRefused:
        return QStringLiteral("Поштовий сервер") + server + QStringLiteral(" відмовив у з’єднанні");
    case SmtpFailure::ConnectionBroken:
        return QStringLiteral("З’єднання з поштовим сервером") + server + QStringLiteral(" обірвалося");
    case SmtpFailure::Utf8NotOffered:
        return QStringLiteral("Поштовий сервер") + server +
               QStringLiteral(" не приймає адрес з літерами, відмінними від латинських (SMTPUTF8), тож лист на адресу") +
               who + QStringLiteral(" не відправлено: вкажіть латинську адресу одержувача або інший сервер");
    case SmtpFailure::AddressInvalid:
        return QStringLiteral("Адреса") + who + QStringLiteral(" некоректна: її домен не можна записати для пошти");
    case SmtpFailure::NotAnAddress:
        return QStringLiteral("Лист не відправлено: «") + address + QStringLiteral("» — не адреса e-mail (") +
               MailAddressFault(address) + QLatin1Char(')');
    }
    return QString();
}

SmtpFailure SmtpFailureOf(int curlCode, const QByteArray& refusedVerb)
{
    // The server's refusal says most: which command it refused.
    if (curlCode == CURLE_LOGIN_DENIED) return SmtpFailure::LoginRefused;
    if (!refusedVerb.isEmpty()) {
        if (refusedVerb == "AUTH") return SmtpFailure::LoginRefused;
        if (refusedVerb == "MAIL") return SmtpFailure::SenderRefused;
        if (refusedVerb == "RCPT") return SmtpFailure::RecipientRefused;
        if (refusedVerb == "DATA") return SmtpFailure::MessageRefused;
        if (refusedVerb == "STARTTLS") return SmtpFailure::SecureFailed;
        return SmtpFailure::ServerRefused;
    }
    switch (CURLcode(curlCode)) {
    case CURLE_OK:
        return SmtpFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
        return SmtpFailure::ServerNotFound;
    case CURLE_COULDNT_CONNECT:
        return SmtpFailure::ServerNotReached;
    case CURLE_OPERATION_TIMEDOUT:
        return SmtpFailure::NoAnswer;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return SmtpFailure::SecureFailed;
    case CURLE_LOGIN_DENIED:
    case CURLE_AUTH_ERROR:
        return SmtpFailure::LoginRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
        return SmtpFailure::ConnectionBroken;
    default:
        return SmtpFailure::NotSent;
    }
}

QString SanitizeMailName(const QString& name)
{
    // Line breaks, tabs and other control characters would end or bend the header line;
    // everything else is carried by the encoding.
    QString out;
    for (QChar c : name) out += (c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u' ') : c;
    return out.trimmed();
}

QString FormatAddressList(const QString& name, const QString& addresses)
{
    QStringList entries = SplitAddressList(addresses);
    const QString clean = SanitizeMailName(name);
    if (!clean.isEmpty()) {
        QString quoted = clean;
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        for (QString& entry : entries) entry = QLatin1Char('"') + quoted + QStringLiteral("\" <") + entry + QLatin1Char('>');
    }
    return entries.join(QLatin1Char(','));
}

QStringList SplitAddressList(const QString& list)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    bool escaped = false;
    for (QChar c : list) {
        if (quoted && escaped) {
            escaped = false;
        } else if (quoted && c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted) {
            if (!current.trimmed().isEmpty()) entries << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) entries << current.trimmed();
    return entries;
}

bool SmtpFailureStopsSending(SmtpFailure failure)
{
    switch (failure) {
    case SmtpFailure::MailUnavailable:
    case SmtpFailure::ServerNotFound:
    case SmtpFailure::ServerNotReached:
    case SmtpFailure::NoAnswer:
    case SmtpFailure::SecureFailed:
    case SmtpFailure::LoginRefused:
    case SmtpFailure::ServerRefused:
        return true;
    default:
        return false;
    }
}

namespace {
bool isAsciiText(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}
} // namespace

QString AceAddress(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return address;
    const QString domain = address.mid(at + 1);
    if (isAsciiText(domain)) return address;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty()) return QString();
    return address.left(at + 1) + QString::fromLatin1(ace);
}

QString MailAddressFault(const QString& address)
{
    if (address.trimmed().isEmpty()) return QStringLiteral("адреса порожня");
    for (QChar c : address) {
        if (c.isSpace()) return QStringLiteral("у ній пробіл, а адреса e-mail пробілів не має");
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format)
            return QStringLiteral("у ній недрукований символ");
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            return QStringLiteral("у ній символ «%1»").arg(c);
    }
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0) return QStringLiteral("у ній немає «@»");
    if (address.indexOf(QLatin1Char('@'), at + 1) >= 0) return QStringLiteral("у ній більше одного «@»");
    if (at == 0) return QStringLiteral("перед «@» немає імені скриньки");
    if (at == address.size() - 1) return QStringLiteral("після «@» немає домену");
    const QString domain = address.mid(at + 1);
    if (domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.')) ||
        domain.contains(QStringLiteral("..")))
        return QStringLiteral("її домен «%1» неправильний").arg(domain);
    return QString();
}

MailAddressProblem FirstBadMailAddress(const QString& list)
{
    for (const QString& entry : SplitAddressList(list)) {
        const QString address = BareAddress(entry);
        const QString fault = MailAddressFault(address);
        if (!fault.isEmpty()) return {address, fault};
    }
    return {};
}

QString BadMailAddressText(const MailAddressProblem& problem, const QString& whose)
{
    return QStringLiteral("Адреса e-mail «") + problem.address + QStringLiteral("»") +
           (whose.isEmpty() ? QString() : QLatin1Char(' ') + whose) + QStringLiteral(" — не адреса: ") + problem.fault;
}

QString MailOwnerText(const QString& contact, const QString& firm)
{
    QStringList parts;
    if (!contact.trimmed().isEmpty()) parts << QStringLiteral("контакту «") + contact.trimmed() + QStringLiteral("»");
    if (!firm.trimmed().isEmpty()) parts << QStringLiteral("фірми «") + firm.trimmed() + QStringLiteral("»");
    return parts.join(QLatin1Char(' '));
}

bool NeedsSmtpUtf8(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return !isAsciiText(at < 0 ? address : address.left(at));
}

QString BareAddress(const QString& entry)
{
    const qsizetype open = entry.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = entry.indexOf(QLatin1Char('>'), open + 1);
    if (open >= 0 && close > open) return entry.mid(open + 1, close - open - 1).trimmed();
    return entry.trimmed();
}

QByteArray BuildSmtpMessage(const SmtpMail& mail)
{
    RequireMime();
    GObjectRef<GMimeMessage> message(g_mime_message_new(FALSE));
    GMimeObject* top = GMIME_OBJECT(message.get());
    const QStringList from = SplitAddressList(fromText(mail));
    const QStringList to = SplitAddressList(recipientText(mail));
    QStringList headerTexts{mail.subject};
    for (const QString& entry : from + to) headerTexts << SanitizeMailName(entryName(entry));
    const QByteArray charset = headerCharsetOf(headerTexts);
    bool utf8 = false;
    for (const QString& entry : from + to) utf8 = utf8 || NeedsSmtpUtf8(BareAddress(entry));
    setAddressHeader(top, "From", from, charset, utf8);
    setAddressHeader(top, "To", to, charset, utf8);
    setTextHeader(top, "Subject", mail.subject, charset);
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    appendHeader(top, QStringLiteral("MIME-Version"), QStringLiteral("1.0"));
    appendHeader(top, QStringLiteral("X-mailer"), mail.xMailer);
    if (mail.priority == 1) {
        appendHeader(top, QStringLiteral("X-MSMAIL-Priority"), QStringLiteral("High"));
        appendHeader(top, QStringLiteral("X-Priority"), QStringLiteral("1"));
        appendHeader(top, QStringLiteral("Priority"), QStringLiteral("urgent"));
    } else if (mail.priority == -1) {
        appendHeader(top, QStringLiteral("X-MSMAIL-Priority"), QStringLiteral("low"));
        appendHeader(top, QStringLiteral("X-Priority"), QStringLiteral("5"));
        appendHeader(top, QStringLiteral("Priority"), QStringLiteral("non-urgent"));
    }
    for (const QString& line : mail.customHeaders) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        QString value = line.mid(colon + 1);
        if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
        appendHeader(top, line.left(colon).trimmed(), value);
    }

    // Every file is read before anything else is built or sent.
    QList<GMimeObject*> files;
    try {
        for (const QString& path : mail.attachments) files << attachmentPart(path);
    } catch (...) {
        for (GMimeObject* f : files) g_object_unref(f);
        throw;
    }

    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_object_set_header(GMIME_OBJECT(mixed), "Content-Description", "Multipart message", nullptr);
    GMimeObject* plain = textPart("plain", mail.text, "Message text");
    if (mail.htmlText.isEmpty()) {
        g_mime_multipart_add(mixed, plain);
    } else {
        // The files follow the alternative in the outer part: a mail program shows one
        // alternative only, and would hide either the files or the HTML text.
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        GMimeMultipart* inner = g_mime_multipart_new_with_subtype("alternative");
        GMimeObject* html = textPart("html", mail.htmlText, "HTML text");
        g_mime_multipart_add(inner, html);
        g_object_unref(html);
        g_mime_multipart_add(alternative, plain);
        g_mime_multipart_add(alternative, GMIME_OBJECT(inner));
        g_object_unref(inner);
        g_mime_multipart_add(mixed, GMIME_OBJECT(alternative));
        g_object_unref(alternative);
    }
    g_object_unref(plain);
    for (GMimeObject* f : files) {
        g_mime_multipart_add(mixed, f);
        g_object_unref(f);
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed));
    g_object_unref(mixed);

    GMimeFormatOptions* format = g_mime_format_options_clone(g_mime_format_options_get_default());
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    GObjectRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(top, format, out.get());
    g_mime_format_options_free(format);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

SmtpResult SendMailSmtp(const SmtpMail& mail)
{
    SmtpResult result;
    // Without GMime nothing is built or sent: the reason is the answer, as without libcurl.
    if (!mimeApi().failure.isEmpty()) {
        result.answer = mimeApi().failure;
        result.failure = SmtpFailure::MailUnavailable;
        result.reason = SmtpFailureReason(result.failure, QString());
        return result;
    }
    const QString writtenSender = BareAddress(fromText(mail));
    QStringList written;
    for (const QString& entry : SplitAddressList(recipientText(mail))) written << BareAddress(entry);
    // A text that is no address goes to nobody: never changed into an address nobody typed.
    // (An empty sender is the envelope's null sender, as before.)
    for (const QString& address : (writtenSender.isEmpty() ? QStringList() : QStringList{writtenSender}) + written)
        if (!MailAddressFault(address).isEmpty()) {
            result.failure = SmtpFailure::NotAnAddress;
            result.reason = SmtpFailureReason(result.failure, QString(), address);
            return result;
        }
    const QByteArray data = BuildSmtpMessage(mail);
    // Every address goes as written or not at all: its domain by IDNA, its local part as
    // it stands (with SMTPUTF8 where it holds more than ASCII).
    QString sender;
    QStringList recipients;
    QString utf8Address;
    for (int i = -1; i < written.size(); ++i) {
        const QString address = i < 0 ? writtenSender : written.at(i);
        const QString ace = AceAddress(address);
        if (ace.isEmpty()) {
            result.failure = SmtpFailure::AddressInvalid;
            result.reason = SmtpFailureReason(result.failure, QString(), address);
            return result;
        }
        if (utf8Address.isEmpty() && NeedsSmtpUtf8(address)) utf8Address = address;
        if (i < 0) sender = ace;
        else recipients << ace;
    }

    const net::CurlApi& api = net::curlApi();
    if (!api.easyInit) {
        result.answer = api.failure;
        result.failure = SmtpFailure::MailUnavailable;
        result.reason = SmtpFailureReason(result.failure, QString());
        return result;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        result.answer = QStringLiteral("libcurl не ініціалізовано");
        result.failure = SmtpFailure::MailUnavailable;
        result.reason = SmtpFailureReason(result.failure, QString());
        return result;
    }
    CURL* c = curl.get();
    const auto setopt = api.easySetopt;
    QString host = mail.host.trimmed();
    QString port = mail.port.trimmed();
    if (host.contains(QLatin1Char(':'))) {
        if (port.isEmpty()) port = host.section(QLatin1Char(':'), 1).trimmed();
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    // libcurl greets the server with the URL's path; without one it gives this computer's name.
    const QString helo = mail.heloName.trimmed();
    const QByteArray url = (QStringLiteral("smtp://") + host + (port.isEmpty() ? QString() : QLatin1Char(':') + port))
                               .toUtf8() +
                           (helo.isEmpty() ? QByteArray() : '/' + QUrl::toPercentEncoding(helo));
    const QByteArray from = (QLatin1Char('<') + sender + QLatin1Char('>')).toUtf8();
    const QByteArray login = mail.login.toUtf8();
    const QByteArray password = mail.password.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients) rcpt = api.slistAppend(rcpt, (QLatin1Char('<') + r + QLatin1Char('>')).toUtf8().constData());
    Upload upload{&data};
    Conversation conversation;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    setopt(c, CURLOPT_URL, url.constData());
    setopt(c, CURLOPT_MAIL_FROM, from.constData());
    setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    setopt(c, CURLOPT_UPLOAD, 1L);
    setopt(c, CURLOPT_READFUNCTION, smtpRead);
    setopt(c, CURLOPT_READDATA, &upload);
    setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    if (!login.isEmpty() || !password.isEmpty()) {
        setopt(c, CURLOPT_USERNAME, login.constData());
        setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // STARTTLS when the server offers it; its certificate is checked against the system's.
    setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    setopt(c, CURLOPT_NOSIGNAL, 1L);
    setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
    // A server that stops answering is left after two minutes without a byte.
    setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
    setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    setopt(c, CURLOPT_DEBUGFUNCTION, smtpDebug);
    setopt(c, CURLOPT_DEBUGDATA, &conversation);
    setopt(c, CURLOPT_VERBOSE, 1L);
    AddressCheck check{&conversation, !utf8Address.isEmpty(), false};
    setopt(c, CURLOPT_PREREQFUNCTION, smtpPrerequest);
    setopt(c, CURLOPT_PREREQDATA, &check);
    const CURLcode rc = api.easyPerform(c);
    api.slistFreeAll(rcpt);
    if (check.refused) {
        result.failure = SmtpFailure::Utf8NotOffered;
        result.reason = SmtpFailureReason(result.failure, port.isEmpty() ? host : host + QLatin1Char(':') + port, utf8Address);
        return result;
    }
    if (rc != CURLE_OK) {
        const QString reason = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : api.easyStrerror(rc));
        const QString answer = QString::fromUtf8(conversation.lastAnswer);
        // The server's own words when it refused; the connection's failure otherwise.
        result.answer = answer.isEmpty() ? reason : answer;
        // A refusal before any command (the greeting) counts as the server's refusal.
        const QByteArray verb = answer.isEmpty()                          ? QByteArray()
                                : conversation.refusedCommand.isEmpty() ? QByteArray("CONNECT")
                                                                        : verbOf(conversation.refusedCommand);
        result.failure = SmtpFailureOf(int(rc), verb);
        QString address;
        if (result.failure == SmtpFailure::RecipientRefused || result.failure == SmtpFailure::SenderRefused)
            address = BareAddress(QString::fromUtf8(conversation.refusedCommand.mid(conversation.refusedCommand.indexOf(':') + 1)));
        result.reason = SmtpFailureReason(result.failure, port.isEmpty() ? host : host + QLatin1Char(':') + port, address);
        return result;
    }
    result.sent = true;
    result.rawMessage = QString::fromUtf8(data).split(QStringLiteral("\r\n"));
    if (!result.rawMessage.isEmpty() && result.rawMessage.last().isEmpty()) result.rawMessage.removeLast();
    return result;
}

} // namespace platform
