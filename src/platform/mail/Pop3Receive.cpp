// GMime's headers come first: glib's and gio's names must not meet Qt's keywords.
#include "platform/mail/MimeApi.h"

#include "platform/mail/Pop3Receive.h"

#include "platform/mail/SmtpMail.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/net/CurlApi.h"
#include "platform/text/Charset.h"

#include <QEventLoop>
#include <QSet>
#include <QStringDecoder>

#include <memory>

namespace platform {

namespace {

// --- decoding -------------------------------------------------------------------------------

QString fromUtf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

// Text of bytes in the named character set; UTF-8, windows-1251 and koi8-r in turn when
// the set is unknown, missing or the bytes are not its text.
QString decodeText(const QByteArray& bytes, const QByteArray& charset)
{
    // The order matters: a single-byte set accepts nearly any bytes, so strict UTF-8 has to be
    // tried before it or real UTF-8 would come out as wrong letters. Latin-1 at the end has a
    // character for each byte, so some text comes back even when the rest refuse.
    QString text;
    if (!charset.isEmpty() && text::Decode(bytes, charset.constData(), text)) return text;
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    for (const char* fallback : {"CP1251", "KOI8-R"})
        if (text::Decode(bytes, fallback, text)) return text;
    return QString::fromLatin1(bytes);
}

QString crlfLines(QString text)
{
    // Both other line ends become "\n" first, and only then does "\n" become "\r\n"; otherwise the
    // "\r\n" already there would be changed twice. "a\r\nb\rc" gives "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// The part's content with its transfer encoding undone; a part without content gives an empty
// array.
QByteArray partBytes(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper) return QByteArray();
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // Copied while the stream lives: the byte array belongs to the stream and goes with it.
    QByteArray result(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    g_object_unref(out);
    return result;
}

// Writes the message out again as source, with its headers and with bodies still encoded, which is
// how walkParts keeps a forwarded letter.
QByteArray messageBytes(GMimeMessage* message)
{
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    QByteArray result(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
    g_object_unref(out);
    return result;
}

// What the parser found wrong with a message that makes it unreadable: a part cut off,
// a multipart without its parts or its boundary. Lesser slips (a repeated header, an odd
// parameter) leave the message readable.
struct ParseDamage {
    QStringList found;
};

// GMime calls this while it parses, with the ParseDamage as target. Codes not listed return before
// anything is noted, and a kind that repeats is noted once, so ten warnings of one kind give one
// reason.
void noteParseWarning(gint64, GMimeParserWarning code, const gchar*, gpointer target)
{
    QString what;
    switch (code) {
    case GMIME_WARN_TRUNCATED_MESSAGE: what = QStringLiteral("лист обрізаний (немає кінця його частин)"); break;
    case GMIME_WARN_MALFORMED_MESSAGE: what = QStringLiteral("лист складений з помилками"); break;
    case GMIME_WARN_MALFORMED_MULTIPART: what = QStringLiteral("у складеному листі немає частин"); break;
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY: what = QStringLiteral("у складеному листі не вказано межу частин"); break;
    case GMIME_CRIT_NESTING_OVERFLOW: what = QStringLiteral("частини листа вкладені занадто глибоко"); break;
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT: what = QStringLiteral("частина листа без заголовків і вмісту"); break;
    default: return;
    }
    auto* damage = static_cast<ParseDamage*>(target);
    if (!damage->found.contains(what)) damage->found << what;
}

// The encoded content of a base64 part: whole when it holds only the alphabet, padded to
// whole groups of four; a cut or spoilt file decodes to bytes that are not the file.
bool base64Whole(GMimePart* part)
{
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    // Other encodings are not judged and count as whole, as does a part without content.
    if (!wrapper || g_mime_data_wrapper_get_encoding(wrapper) != GMIME_CONTENT_ENCODING_BASE64) return true;
    GMimeStream* source = g_mime_data_wrapper_get_stream(wrapper);
    if (!source) return true;
    GMimeStream* out = g_mime_stream_mem_new();
    // The encoded characters are wanted, so the stream is copied directly, past the wrapper that
    // would decode them. It is rewound before, to start at the first byte, and after, so that
    // partBytes can read it again.
    g_mime_stream_reset(source);
    g_mime_stream_write_to_stream(source, out);
    g_mime_stream_reset(source);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    qsizetype length = 0;
    int padding = 0;
    bool whole = true;
    // Blanks and line breaks do not count. "QUI=" has length 4 and padding 1 and is whole; "QUJDR"
    // has length 5 and is cut; "QQ==QUJD" has letters after the padding and is spoilt. Empty
    // content has length 0 and passes.
    for (guint i = 0; i < bytes->len && whole; ++i) {
        const char c = char(bytes->data[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/';
        if (c == '=') ++padding;
        else if (!alphabet || padding > 0) whole = false;
        ++length;
    }
    g_object_unref(out);
    return whole && padding <= 2 && length % 4 == 0;
}

// filesOnly: the parts of a message forwarded inside another (message/rfc822), whose files
// are the letter's files too, while its texts are not the letter's own text.
void walkParts(GMimeObject* object, QList<DecodedPart>& parts, int depth, QStringList* damaged = nullptr,
               bool filesOnly = false)
{
    // Bounds the recursion: the letter's body is depth 0, and each multipart or forwarded message
    // adds one.
    if (!object || depth > 64) return;
    // A multipart is only a container: it gets no entry of its own, and its parts are added in
    // their order in the letter.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < n; ++i)
            walkParts(g_mime_multipart_get_part(multipart, i), parts, depth + 1, damaged, filesOnly);
        return;
    }
    DecodedPart p;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    p.type = fromUtf8(type ? g_mime_content_type_get_media_type(type) : nullptr).toLower();
    p.subtype = fromUtf8(type ? g_mime_content_type_get_media_subtype(type) : nullptr).toLower();
    p.disposition = fromUtf8(g_mime_object_get_disposition(object)).toLower();
    p.contentId = fromUtf8(g_mime_object_get_content_id(object));
    p.contentId.remove(QLatin1Char('<'));
    p.contentId.remove(QLatin1Char('>'));
    if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message is text of its own: kept as its source. The files it carries
        // (a letter forwarded with its attachment) follow it, as files of this letter.
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!filesOnly) {
            p.isText = true;
            p.text = inner ? crlfLines(QString::fromUtf8(messageBytes(inner))) : QString();
            parts << p;
        }
        // Below this point filesOnly stays true at each level, but damage is still recorded: a
        // spoilt file inside a forwarded letter makes the whole letter unreadable.
        if (inner) walkParts(g_mime_message_get_mime_part(inner), parts, depth + 1, damaged, true);
        return;
    } else if (GMIME_IS_PART(object)) {
        GMimePart* part = GMIME_PART(object);
        p.fileName = fromUtf8(g_mime_part_get_filename(part));
        if (damaged && !base64Whole(part))
            *damaged << (p.fileName.isEmpty() ? QStringLiteral("частина листа пошкоджена (її base64 обрізаний або зіпсований)")
                                              : QStringLiteral("вкладення «%1» пошкоджене (його base64 обрізаний або зіпсований)")
                                                    .arg(p.fileName));
        const QByteArray bytes = partBytes(part);
        // A name alone makes a file, so an inline text with a file name is kept as bytes and not
        // taken for the letter's text. An inline image without a name is neither file nor text: it
        // keeps its bytes, and StorePart still passes it on to StoreAttachment.
        p.isFile = p.disposition == QLatin1String("attachment") || !p.fileName.isEmpty();
        if (p.isFile) {
            p.bytes = bytes;
        } else if (p.type == QLatin1String("text")) {
            p.isText = true;
            const char* charset = type ? g_mime_content_type_get_parameter(type, "charset") : nullptr;
            p.text = crlfLines(decodeText(bytes, QByteArray(charset ? charset : "")));
        } else {
            p.bytes = bytes;
        }
    } else {
        return;
    }
    // Leaves out the texts and the nameless inline images of a forwarded message.
    if (filesOnly && !p.isFile) return;
    parts << p;
}

// Gives 1 for high, -1 for low and 0 otherwise. "1 (Highest)" counts as 1, since only the start of
// X-Priority is looked at. A value such as "3" decides nothing and lets the next headers speak, so
// "3" together with "Priority: urgent" gives 1.
int priorityOf(GMimeObject* object)
{
    const QString x = fromUtf8(g_mime_object_get_header(object, "X-Priority")).trimmed();
    if (x.startsWith(QLatin1Char('1')) || x.startsWith(QLatin1Char('2'))) return 1;
    if (x.startsWith(QLatin1Char('4')) || x.startsWith(QLatin1Char('5'))) return -1;
    const QString ms = fromUtf8(g_mime_object_get_header(object, "X-MSMAIL-Priority")).trimmed().toLower();
    if (ms == QLatin1String("high")) return 1;
    if (ms == QLatin1String("low")) return -1;
    const QString p = fromUtf8(g_mime_object_get_header(object, "Priority")).trimmed().toLower();
    if (p == QLatin1String("urgent")) return 1;
    if (p == QLatin1String("non-urgent")) return -1;
    return 0;
}

// Leaves name and address untouched when the list is null or holds no mailbox. A group stands for
// its first member, found by the recursion; an empty group is passed over, so a mailbox after it
// is taken.
void firstAddress(InternetAddressList* list, QString& name, QString& address)
{
    if (!list) return;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            if (members && internet_address_list_length(members) > 0) {
                firstAddress(members, name, address);
                return;
            }
            continue;
        }
        name = fromUtf8(internet_address_get_name(a)).trimmed();
        address = fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))).trimmed();
        return;
    }
}

// Expects the name in lower case, as DecodeMailMessage passes it. What it accepts stays out of
// extraHeaders.
bool isStandardHeader(const QString& name)
{
    static const QSet<QString> standard{
        "from",     "to",       "cc",          "bcc",        "subject",           "date",      "organization",
        "reply-to", "sender",   "message-id",  "x-mailer",   "mime-version",      "x-priority", "x-msmail-priority",
        "priority", "received", "return-path", "references", "in-reply-to"};
    return standard.contains(name) || name.startsWith(QLatin1String("content-"));
}

} // namespace

// Parses the source of one letter into plain Qt values and touches no data set, so it can run in
// the worker thread. A missing GMime does not throw here: the reason goes into failure, which the
// caller looks at.
DecodedMessage DecodeMailMessage(const QByteArray& raw)
{
    DecodedMessage m;
    if (!mimeApi().failure.isEmpty()) {
        m.failure = mimeApi().failure;
        return m;
    }
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The parser holds a reference of its own, so this one can be dropped at once.
    g_object_unref(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
    ParseDamage damage;
    // A copy, because the callback and the address of the local damage belong to this call alone;
    // set on the shared default options, they would outlast it.
    GMimeParserOptions* options = g_mime_parser_options_clone(g_mime_parser_options_get_default());
    g_mime_parser_options_set_warning_callback(options, noteParseWarning, &damage);
    GMimeMessage* message = g_mime_parser_construct_message(parser, options);
    g_object_unref(parser);
    g_mime_parser_options_free(options);
    if (!message) {
        m.failure = QStringLiteral("лист не вдалося розібрати");
        return m;
    }
    // The parts of a damaged message are not what was sent: none is stored, the message
    // is named as unreadable with what was found (its head still read, to name it by).
    walkParts(g_mime_message_get_mime_part(message), m.parts, 0, &damage.found);
    // Decided only now, when both sources have reported: the parser through its callback and
    // walkParts through the base64 check.
    m.readable = damage.found.isEmpty();
    if (!m.readable) {
        m.parts.clear();
        m.failure = QStringLiteral("лист пошкоджений і не може бути прочитаний: ") + damage.found.join(QStringLiteral("; "));
    }
    GMimeObject* object = GMIME_OBJECT(message);
    m.priority = priorityOf(object);
    if (GDateTime* date = g_mime_message_get_date(message))
        m.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date)).toLocalTime();
    m.organization = fromUtf8(g_mime_object_get_header(object, "Organization")).trimmed();
    firstAddress(g_mime_message_get_from(message), m.fromName, m.fromAddress);
    firstAddress(g_mime_message_get_to(message), m.toName, m.toAddress);
    m.subject = fromUtf8(g_mime_message_get_subject(message));
    m.messageId = fromUtf8(g_mime_message_get_message_id(message));
    GMimeHeaderList* headers = g_mime_object_get_header_list(object);
    const int n = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(headers, i);
        const QString name = fromUtf8(g_mime_header_get_name(h));
        if (isStandardHeader(name.toLower())) continue;
        m.extraHeaders << name + QStringLiteral(": ") + fromUtf8(g_mime_header_get_value(h));
    }
    // The message goes last: the dates, addresses and headers read above belong to it, while m
    // holds its own copies.
    g_object_unref(message);
    return m;
}

// --- the receiver ---------------------------------------------------------------------------

namespace {

// What the commands of one visit to the mailbox share. libcurl and its callbacks write into body,
// lastAnswer and error while a command runs, and pop3Command clears them before the next, so an
// answer must be taken out of body before another command. ProcessMailbox fills the first fields
// by position, so their order counts.
struct Pop3Session {
    const net::CurlApi& api;
    CURL* curl;
    QByteArray base;        // "pop3://host:port/"
    QByteArray body;
    QByteArray lastAnswer;  // the server's last refusal ("-ERR …"): the QUIT after it is answered too
    char error[CURL_ERROR_SIZE] = {};
    QString server;         // "host:port", as the messages name it
};

// Why a command of the mailbox failed, in the words the sending of a letter uses for the same
// failure: the server not found or not reached, the login refused, a command refused.
QString pop3Reason(int curlCode, bool refusedByServer, const QString& server, const char* command)
{
    // A refused login may come with an "-ERR" too, so it is told apart before a refused command.
    // Any other "-ERR" names the command, whatever the curl code says; without one, the kind of
    // failure picks the text.
    const SmtpFailure failure = SmtpFailureOf(curlCode, QByteArray());
    if (failure == SmtpFailure::LoginRefused || !refusedByServer) {
        switch (failure) {
        case SmtpFailure::ServerNotFound:
        case SmtpFailure::ServerNotReached:
        case SmtpFailure::NoAnswer:
        case SmtpFailure::SecureFailed:
        case SmtpFailure::LoginRefused:
        case SmtpFailure::ConnectionBroken:
            return SmtpFailureReason(failure, server);
        default:
            return QStringLiteral("Не вдалося прочитати поштову скриньку на сервері «") + server + QStringLiteral("»");
        }
    }
    return QStringLiteral("Поштовий сервер «") + server + QStringLiteral("» не виконав команду ") +
           QString::fromLatin1(command);
}

size_t pop3Append(char* data, size_t size, size_t count, void* target)
{
    // A letter may arrive in many pieces, hence the append. libcurl takes a return value other
    // than the full size as a failed write and ends the transfer.
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

int pop3Debug(CURL*, curl_infotype type, char* data, size_t size, void* target)
{
    // Only what the server sent is looked at. A line replaces the kept one only when it is itself
    // a refusal, so a later "+OK" does not wipe out the reason.
    if (type != CURLINFO_HEADER_IN) return 0;
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (line.startsWith("-ERR")) static_cast<Pop3Session*>(target)->lastAnswer = line;
    return 0;
}

// One command: "" LIST, "UIDL", "" with a number RETR, "DELE" with a number. False, with
// the reason in failure, when it did not succeed.
bool pop3Command(Pop3Session& s, const char* custom, int number, bool withBody, QString& failure)
{
    const auto setopt = s.api.easySetopt;
    s.body.clear();
    s.lastAnswer.clear();
    s.error[0] = 0;
    const QByteArray url = s.base + (number > 0 ? QByteArray::number(number) : QByteArray());
    // The handle keeps its options from one command to the next, so these are set each time. A
    // null custom request restores libcurl's default; without that, the retrieval after UIDL would
    // send "UIDL 5" in place of "RETR 5".
    setopt(s.curl, CURLOPT_URL, url.constData());
    setopt(s.curl, CURLOPT_CUSTOMREQUEST, custom);
    // DELE is answered by a single line; NOBODY keeps libcurl from waiting for a body after it.
    setopt(s.curl, CURLOPT_NOBODY, withBody ? 0L : 1L);
    const CURLcode rc = s.api.easyPerform(s.curl);
    if (rc == CURLE_OK) return true;
    const QString said = QString::fromLocal8Bit(s.error[0] ? s.error : s.api.easyStrerror(rc));
    const bool refused = s.lastAnswer.startsWith("-ERR");
    // What failed in the user's words, as a letter's sending tells it, then the technical answer.
    const QString technical = refused ? QString::fromUtf8(s.lastAnswer) + QStringLiteral("; ") + said : said;
    failure = pop3Reason(int(rc), refused, s.server, custom ? custom : number > 0 ? "RETR" : "LIST") +
              QStringLiteral(" (") + technical + QLatin1Char(')');
    return false;
}

// "n value" lines of a LIST or UIDL answer.
QList<QByteArray> answerLines(const QByteArray& body)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : body.split('\n')) {
        // Trimming takes off the "\r", so that the closing "." and empty lines can be recognised
        // and dropped.
        const QByteArray l = line.trimmed();
        if (!l.isEmpty() && l != ".") lines << l;
    }
    return lines;
}

// "3 1200" gives "1200". A line without a blank gives an empty array, which ends as size 0 or an
// empty id.
QByteArray afterBlank(const QByteArray& line)
{
    const qsizetype blank = line.indexOf(' ');
    return blank < 0 ? QByteArray() : line.mid(blank + 1).trimmed();
}

} // namespace

QString Pop3Unreadable::Text() const
{
    // Named by what its head says, so the user finds it in the mailbox.
    QString named;
    if (!subject.isEmpty()) named += QStringLiteral(" «") + subject + u'»';
    if (!fromAddress.isEmpty()) named += QStringLiteral(" від ") + fromAddress;
    // The number goes in first and the other three in a single step, so a "%1" or "%4" inside a
    // subject is not taken for a place to fill.
    return QStringLiteral("Лист %1 (%2)%3: %4").arg(number).arg(uid, named, reason);
}

// The object belongs to the thread that creates it, while run() works in a new one. Storing and
// the hooks are sent back to the creating thread, which must therefore run an event loop: without
// one the worker waits for good at the first such call.
TEmailPop3::TEmailPop3(int maxCount, bool deleteAfterReading, data::MemDataSet* messages,
                       data::MemDataSet* attachments, const QString& userName, const QString& password,
                       const QString& host, const QString& port, const Pop3Fields& fields, QStringList* headerLines,
                       const Pop3Hooks& hooks, QObject* parent)
    : QThread(parent), m_maxCount(maxCount), m_delete(deleteAfterReading), m_messages(messages),
      m_attachments(attachments), m_user(userName), m_password(password), m_host(host), m_port(port),
      m_fields(fields), m_headerLines(headerLines), m_hooks(hooks)
{
    setObjectName(QStringLiteral("EmailPop3"));
}

TEmailPop3::~TEmailPop3() = default;

void TEmailPop3::AddFailure(const QString& text)
{
    m_failure += (m_failure.isEmpty() ? QString() : QStringLiteral("\r\n")) + text;
}

void TEmailPop3::run()
{
    const net::CurlApi& api = net::curlApi();
    // A missing easyInit means that libcurl is not there, with the reason in failure.
    if (!api.easyInit) {
        AddFailure(api.failure);
        return;
    }
    std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easyInit(), api.easyCleanup);
    if (!curl) {
        AddFailure(QStringLiteral("libcurl не ініціалізовано"));
        return;
    }
    // Closing the handle ends the session with QUIT: the deletions take effect then.
    ProcessMailbox(curl.get());
}

// One visit to the mailbox: LIST for the sizes, UIDL for the ids, then for each letter the accept
// hook, RETR, decoding, storing and, if wanted, DELE. All commands use one handle, so libcurl can
// keep the session and with it the letters' numbers. A failed command ends the visit, while a
// letter that cannot be read or stored is noted and the next one follows.
void TEmailPop3::ProcessMailbox(void* handle)
{
    CURL* c = static_cast<CURL*>(handle);
    Pop3Session s{net::curlApi(), c, {}, {}, {}};
    const auto setopt = s.api.easySetopt;
    QString host = m_host.trimmed();
    QString port = m_port.trimmed();
    s.server = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    s.base = (QStringLiteral("pop3://") + host + (port.isEmpty() ? QString() : QLatin1Char(':') + port) + QLatin1Char('/'))
                 .toUtf8();
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    setopt(c, CURLOPT_USERNAME, user.constData());
    setopt(c, CURLOPT_PASSWORD, password.constData());
    setopt(c, CURLOPT_WRITEFUNCTION, pop3Append);
    setopt(c, CURLOPT_WRITEDATA, &s.body);
    setopt(c, CURLOPT_ERRORBUFFER, s.error);
    setopt(c, CURLOPT_DEBUGFUNCTION, pop3Debug);
    setopt(c, CURLOPT_DEBUGDATA, &s);
    // libcurl calls the debug function only in verbose mode; without this lastAnswer would stay
    // empty.
    setopt(c, CURLOPT_VERBOSE, 1L);
    // Signals must not be used for timeouts when libcurl runs in one thread of several.
    setopt(c, CURLOPT_NOSIGNAL, 1L);
    setopt(c, CURLOPT_CONNECTTIMEOUT, 120L);
    // Gives up when less than one byte a second arrives for 120 seconds, so a long letter that
    // keeps flowing is not cut off.
    setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);

    QString failure;
    if (!pop3Command(s, nullptr, 0, true, failure)) {
        AddFailure(QStringLiteral("Поштова скринька %1 не прочитана: %2").arg(host, failure));
        return;
    }
    const QList<QByteArray> list = answerLines(s.body);
    // UIDL is optional in POP3. A server that refuses it ends the visit here, since the count and
    // the ids of the letters come from this answer.
    if (!pop3Command(s, "UIDL", 0, true, failure)) {
        AddFailure(QStringLiteral("Поштова скринька %1 не прочитана (UIDL): %2").arg(host, failure));
        return;
    }
    const QList<QByteArray> uidl = answerLines(s.body);
    m_total = int(uidl.size());
    int first = 0;
    // The limit keeps the last letters: 10 letters with a limit of 3 start at index 7 and give
    // numbers 8, 9 and 10. For 2 letters qMax turns -1 into 0. A limit below 1 means the whole
    // mailbox.
    if (m_maxCount >= 1) first = qMax(0, m_total - m_maxCount);
    for (int i = first; i < m_total; ++i) {
        // POP3 counts from 1. A letter marked by DELE keeps its number until the session ends, so
        // deleting number 3 does not move number 4.
        m_number = i + 1;
        m_uid = QString::fromUtf8(afterBlank(uidl.at(i)));
        bool ok = false;
        // A size that is missing or not a number becomes 0 and does not stop the letter.
        m_size = i < list.size() ? afterBlank(list.at(i)).toInt(&ok) : 0;
        if (!ok) m_size = 0;
        bool accept = true;
        if (m_hooks.onAcceptMessage) {
            // The hook runs in the thread that owns this object while the worker waits, so the
            // locals captured by reference stay alive throughout.
            QMetaObject::invokeMethod(
                this, [&] { accept = m_hooks.onAcceptMessage(m_total, m_number, m_uid, m_size); },
                Qt::BlockingQueuedConnection);
        }
        if (!accept) continue;
        if (!pop3Command(s, nullptr, m_number, true, failure)) {
            // Nothing after a failed retrieval is read or deleted.
            AddFailure(QStringLiteral("Лист %1 (%2) не отримано: %3").arg(m_number).arg(m_uid, failure));
            return;
        }
        const DecodedMessage message = DecodeMailMessage(s.body);
        // Becomes true only when StoreMessage ran to its end. The DELE below depends on it, so a
        // damaged or unstored letter is not deleted.
        bool stored = false;
        QString storeFailure;
        if (message.readable)
            QMetaObject::invokeMethod(this, [&] { stored = StoreMessage(message, &storeFailure); },
                                      Qt::BlockingQueuedConnection);
        if (!message.failure.isEmpty() || !storeFailure.isEmpty()) {
            const Pop3Unreadable u{m_number, m_uid, message.subject.trimmed(), message.fromAddress,
                                   message.failure.isEmpty() ? storeFailure : message.failure};
            m_unreadable << u;
            // When the caller takes the unreadable letters as a list, they are not repeated in the
            // failure text.
            if (!m_unreadableApart) AddFailure(u.Text());
        }
        if (m_delete && stored && !pop3Command(s, "DELE", m_number, false, failure)) {
            AddFailure(QStringLiteral("Лист %1 (%2) не стерто на сервері: %3").arg(m_number).arg(m_uid, failure));
            return;
        }
    }
}

void TEmailPop3::SetField(data::MemDataSet* dataSet, const QString& field, const QVariant& value)
{
    // An empty field name means that the caller does not want this value.
    if (field.isEmpty() || !dataSet) return;
    using State = data::MemDataSet::State;
    if (dataSet->state() != State::Insert && dataSet->state() != State::Edit) dataSet->edit();
    const data::FieldKind kind = dataSet->fieldDef(field).kind;
    // A date bound for a field of another kind is written as text in this one form. An empty value
    // is no QDateTime and goes in as it is.
    if (value.metaType().id() == QMetaType::QDateTime && kind != data::FieldKind::Date &&
        kind != data::FieldKind::DateTime)
        dataSet->setValue(field, value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    else
        dataSet->setValue(field, value);
}

void TEmailPop3::StoreHeaders(const DecodedMessage& m)
{
    SetField(m_messages, m_fields.priority, QString::number(m.priority));
    SetField(m_messages, m_fields.date, m.date.isValid() ? QVariant(m.date) : QVariant());
    SetField(m_messages, m_fields.organization, m.organization);
    SetField(m_messages, m_fields.fromName, m.fromName);
    SetField(m_messages, m_fields.fromAddress, m.fromAddress);
    SetField(m_messages, m_fields.toName, m.toName);
    SetField(m_messages, m_fields.toAddress, m.toAddress);
    SetField(m_messages, m_fields.subject, m.subject);
    SetField(m_messages, m_fields.messageId, m.messageId);
    if (m_headerLines) *m_headerLines << m.extraHeaders;
}

void TEmailPop3::StorePart(const DecodedPart& part)
{
    // Texts go into the message's row: an empty one does not overwrite what is there, and kinds
    // other than plain and html, such as a forwarded message, are not stored. The rest goes to the
    // attachments, and only when the caller named a field for their names.
    if (part.isText && !part.isFile) {
        if (part.subtype == QLatin1String("plain") && !m_fields.text.isEmpty() && !part.text.isEmpty())
            SetField(m_messages, m_fields.text, part.text);
        else if (part.subtype == QLatin1String("html") && !m_fields.html.isEmpty() && !part.text.isEmpty())
            SetField(m_messages, m_fields.html, part.text);
    } else if (!m_fields.attachmentName.isEmpty()) {
        StoreAttachment(part);
    }
    SetField(m_messages, m_fields.size, QString::number(m_size));
    SetField(m_messages, m_fields.uid, m_uid);
}

void TEmailPop3::StoreAttachment(const DecodedPart& part)
{
    // An inline image is named by its content id ahead of its file name, because an html body
    // refers to it by that id: "logo.png" with the id "img1" is stored as "img1", but as
    // "logo.png" when sent as an attachment. A nameless inline part that is no image is not
    // stored.
    QString name;
    if (part.disposition == QLatin1String("attachment")) name = part.fileName;
    else if (part.type == QLatin1String("image") && !part.contentId.isEmpty()) name = part.contentId;
    else if (!part.fileName.isEmpty()) name = part.fileName;
    else if (part.type == QLatin1String("image")) name = part.contentId;
    else return;
    if (!m_attachments) return;
    using State = data::MemDataSet::State;
    if (m_hooks.onBeforeAttachment) m_hooks.onBeforeAttachment(this);
    // The hook before may have opened a row itself; then nothing is appended and the append hook
    // is not called.
    if (m_attachments->state() != State::Insert && m_attachments->state() != State::Edit) {
        m_attachments->append();
        if (m_hooks.onAfterAttachmentAppend) m_hooks.onAfterAttachmentAppend(this);
    }
    SetField(m_attachments, m_fields.attachmentName, name);
    SetField(m_attachments, m_fields.attachmentData, part.bytes);
    if (m_hooks.onBeforeAttachmentPost) m_hooks.onBeforeAttachmentPost(this);
    m_attachments->post();
    if (m_hooks.onAfterAttachmentPost) m_hooks.onAfterAttachmentPost(this);
}

// Runs in the thread that owns the receiver. Standard exceptions from hooks and data sets end
// here, since Qt does not carry them through an event loop to the waiting worker; false and the
// text in failure take their place.
bool TEmailPop3::StoreMessage(const DecodedMessage& message, QString* failure)
{
    using State = data::MemDataSet::State;
    try {
        if (m_hooks.onBeforeMessage) m_hooks.onBeforeMessage(this);
        if (m_messages && m_messages->state() != State::Insert && m_messages->state() != State::Edit) {
            m_messages->append();
            if (m_hooks.onAfterMessageAppend) m_hooks.onAfterMessageAppend(this);
        }
        StoreHeaders(message);
        for (const DecodedPart& part : message.parts) StorePart(part);
        if (m_hooks.onBeforeMessagePost) m_hooks.onBeforeMessagePost(this);
        // Posted after the parts, because their texts, the size and the id are still written into
        // this row.
        if (m_messages) m_messages->post();
        if (m_hooks.onAfterMessagePost) m_hooks.onAfterMessagePost(this);
        return true;
    } catch (const std::exception& e) {
        // The message's rows go: a half-written message is not left for the caller.
        for (data::MemDataSet* ds : {m_messages, m_attachments})
            if (ds && (ds->state() == State::Insert || ds->state() == State::Edit)) ds->cancel();
        if (failure) {
            const auto* v = dynamic_cast<const VedError*>(&e);
            *failure = v ? v->text() : QString::fromUtf8(e.what());
        }
        return false;
    }
}

// Blocks its caller but runs an event loop meanwhile, so the calling thread's timers and user
// events are served before it returns.
QString RunPop3Receive(int maxCount, bool deleteAfterReading, data::MemDataSet* messages,
                       data::MemDataSet* attachments, const QString& host, const QString& port,
                       const QString& userName, const QString& password, const Pop3Fields& fields,
                       QStringList* headerLines, const Pop3Hooks& hooks, QList<Pop3Unreadable>* unreadable)
{
    TEmailPop3 receiver(maxCount, deleteAfterReading, messages, attachments, userName, password, host, port, fields,
                        headerLines, hooks);
    receiver.SetUnreadableApart(unreadable != nullptr);
    QEventLoop loop;
    // finished is emitted in the worker, so the quit is queued for this thread: if the worker ends
    // between the test and exec, the loop still receives it and returns.
    QObject::connect(&receiver, &QThread::finished, &loop, &QEventLoop::quit);
    receiver.start();
    // The receiver's storing runs here, in the main thread, while it waits.
    if (!receiver.isFinished()) loop.exec();
    // After this the worker writes nothing more, so its results can be read without a lock.
    receiver.wait();
    if (unreadable) *unreadable = receiver.UnreadableMessages();
    return receiver.Failure();
}

} // namespace platform
