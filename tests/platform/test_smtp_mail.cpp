// One message delivered by SendMailSmtp to an SMTP sink on 127.0.0.1 (aiosmtpd), read back
// with Python's own mail parser: the From and To headers with their names, the envelope,
// the priority and custom header lines, the part tree with its encodings, the text parts
// with their signature bytes, a refused recipient and a missing file, and what a failure
// says.
#include "platform/Error.h"
#include "platform/mail/SmtpMail.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>

using testsupport::SmtpSink;

namespace {

// The expected texts are UTF-8 literals, many of them held as const char* in tables; this turns
// them into QString for comparing.
QString sm(const char* text) { return QString::fromUtf8(text); }

// A complete letter the sink accepts, with the sender's name inside the address text. Recipient
// name, login, greeting name, HTML text and files are left as SmtpMail starts them; each test
// changes just what it examines.
platform::SmtpMail baseMail(const SmtpSink& sink)
{
    platform::SmtpMail m;
    m.fromAddress = sm("\"Відділ продажу\" <sales@firm.ua>");
    m.toAddresses = QStringLiteral("client@klient.ua");
    m.host = QStringLiteral("127.0.0.1");
    m.port = sink.port();
    m.subject = sm("Рахунок № 45");
    m.text = sm("Добрий день!\r\nРахунок додається.");
    m.xMailer = QStringLiteral("DIR_Uriv 5.17");
    m.customHeaders = {QStringLiteral("X-Message-Ref: 4711")};
    return m;
}

// Returns the values of every header line with that name, in order. An absent header gives an
// empty list, so comparing with a list of one also proves that the line is not repeated.
QStringList header(const QJsonObject& parsed, const QString& name)
{
    QStringList out;
    for (const auto v : parsed.value(QStringLiteral("headers")).toObject().value(name).toArray()) out << v.toString();
    return out;
}

// The part tree as a flat list, the outermost part first; nesting is told by each part's "depth".
QJsonArray parts(const QJsonObject& parsed) { return parsed.value(QStringLiteral("parts")).toArray(); }

// The sink passes content as hex, since JSON text cannot carry arbitrary bytes such as 0xFF.
QByteArray content(const QJsonObject& part)
{
    return QByteArray::fromHex(part.value(QStringLiteral("content")).toString().toLatin1());
}

// A text part's content in the canonical form of MIME text: every line break CRLF.
QByteArray canonical(const QJsonObject& part)
{
    QByteArray text = content(part);
    // Down to bare LF first, then up to CRLF. Replacing LF directly would turn an existing CRLF
    // into CR CR LF.
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    return text;
}

// One line a part, indented two blanks for each level: a text/plain at depth 1 becomes "
// text/plain". A whole structure can then be compared as one list.
QStringList treeOf(const QJsonObject& parsed)
{
    QStringList out;
    for (const auto p : parts(parsed)) {
        const QJsonObject o = p.toObject();
        out << QString(o.value(QStringLiteral("depth")).toInt() * 2, QLatin1Char(' ')) + o.value(QStringLiteral("type")).toString();
    }
    return out;
}

// Gives each test a directory of its own for attachments. It is a member, so the files are still
// there when SendMailSmtp reads them.
class SmtpMailTest : public ::testing::Test {
protected:
    // Writes an attachment and returns its full path. The file is closed on return, so the bytes
    // are on disk before the letter is sent.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    testsupport::TempDir dir;
};

} // namespace

TEST(SmtpAddresses, NamesAndListsAsTheServerGetsThem)
{
    // A name stands whole, in a quoted string; only what cannot stand in a header goes.
    struct Case {
        // The name is repeated before each address of the list. Quotes inside it are escaped, and
        // a CR or LF becomes a blank, since a line break would end the header line:
        // "Рядок\r\nдругий\t" comes out with two blanks in the middle and none at the end.
        const char* name;
        const char* addresses;
        const char* formatted;
    } cases[] = {
        {"ТОВ \"Мрія\"", "a@x.ua; b@y.ua", "\"ТОВ \\\"Мрія\\\"\" <a@x.ua>,\"ТОВ \\\"Мрія\\\"\" <b@y.ua>"},
        {"", "a@x.ua;;;b@y.ua", "a@x.ua,b@y.ua"},
        {"Ґанок і Їжак", "a@x.ua", "\"Ґанок і Їжак\" <a@x.ua>"},
        {"Firm.Ltd 2", " a@x.ua ,, ", "\"Firm.Ltd 2\" <a@x.ua>"},
        {"Рядок\r\nдругий\t", "a@x.ua", "\"Рядок  другий\" <a@x.ua>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::FormatAddressList(sm(c.name), sm(c.addresses)), sm(c.formatted)) << c.addresses;
    // A comma inside the quoted name is part of the name, so this is two entries and not three.
    EXPECT_EQ(platform::SplitAddressList(sm("\"Іванов, Петро\" <a@x.ua>,b@y.ua")),
              QStringList({sm("\"Іванов, Петро\" <a@x.ua>"), sm("b@y.ua")}));
    // An escaped quote inside a quoted name does not end it.
    EXPECT_EQ(platform::SplitAddressList(sm("\"ТОВ \\\"Мрія, плюс\\\"\" <a@x.ua>,b@y.ua")).size(), 2);
    // With angle brackets the address is what stands between them; without them it is the text
    // with its outer blanks removed.
    EXPECT_EQ(platform::BareAddress(sm("\"Відділ продажу\" <sales@firm.ua>")), sm("sales@firm.ua"));
    EXPECT_EQ(platform::BareAddress(sm("  sales@firm.ua ")), sm("sales@firm.ua"));
    // Without a name the list stands as typed, its addresses still apart.
    EXPECT_EQ(platform::SplitAddressList(sm("a@x.ua;;;b@y.ua")), QStringList({sm("a@x.ua"), sm("b@y.ua")}));
}

// A text that is no mail address is told so, with why, and no list makes it into an address by
// taking its blank out (that would be another person's mailbox); the program's letters refuse it
// before the server is asked.
TEST_F(SmtpMailTest, ATextThatIsNoAddressIsNamedAndNeverMadeIntoAnother)
{
    struct Case {
        const char* text;
        const char* fault;   // empty: an address
    } cases[] = {
        {"a@b.cd", ""},
        {"buh.office@mriya.com.ua", ""},
        {"оксана@приклад.укр", ""},
        {"petro ivanenko@example.com", "у ній пробіл, а адреса e-mail пробілів не має"},
        {"petro\tivanenko@example.com", "у ній пробіл, а адреса e-mail пробілів не має"},
        {"info.example.com", "у ній немає «@»"},
        {"a@b@c.ua", "у ній більше одного «@»"},
        {"@example.com", "перед «@» немає імені скриньки"},
        {"petro@", "після «@» немає домену"},
        {"a@.ua", "її домен «.ua» неправильний"},
        {"a@x..ua", "її домен «x..ua» неправильний"},
        {"", "адреса порожня"},
    };
    // An empty fault means the text is accepted, so the good and the bad texts go through the same
    // comparison.
    for (const Case& c : cases) EXPECT_EQ(platform::MailAddressFault(sm(c.text)), sm(c.fault)) << c.text;
    EXPECT_EQ(platform::FormatAddressList(QString(), sm(" petro ivanenko@example.com ; a@x.ua")),
              sm("petro ivanenko@example.com,a@x.ua"));
    EXPECT_EQ(platform::FormatAddressList(sm("ТОВ Мрія"), sm("petro ivanenko@example.com")),
              sm("\"ТОВ Мрія\" <petro ivanenko@example.com>"));
    // The search passes over the good first entry and reports the second without its name and
    // brackets, as the user should see it.
    const platform::MailAddressProblem bad = platform::FirstBadMailAddress(sm("a@x.ua; \"Петро\" <info.example.com>"));
    EXPECT_EQ(bad.address, sm("info.example.com"));
    EXPECT_EQ(platform::BadMailAddressText(bad, platform::MailOwnerText(sm("Петро"), sm("ТОВ Мрія"))),
              sm("Адреса e-mail «info.example.com» контакту «Петро» фірми «ТОВ Мрія» — не адреса: у ній немає «@»"));
    // The gap between two semicolons is no entry, though MailAddressFault calls an empty text a
    // fault.
    EXPECT_FALSE(platform::FirstBadMailAddress(sm("a@x.ua;; b@y.ua")).found());

    SmtpSink sink;
    // The second list has a good address beside the bad one: one bad entry holds back the whole
    // letter, not just its own copy.
    for (const char* to : {"petro ivanenko@example.com", "a@x.ua; info.example.com"}) {
        platform::SmtpMail m = baseMail(sink);
        m.toAddresses = sm(to);
        m.toName = sm("ТОВ Мрія");
        const platform::SmtpResult r = platform::SendMailSmtp(m);
        EXPECT_FALSE(r.sent) << to;
        EXPECT_EQ(r.failure, platform::SmtpFailure::NotAnAddress) << to;
        EXPECT_TRUE(r.FailureText().contains(sm("— не адреса e-mail (у ній"))) << r.FailureText().toStdString();
    }
    // A count of 0 alone would also fit a letter the server refused; the empty command list shows
    // that no delivery was begun.
    EXPECT_EQ(sink.count(), 0);
    EXPECT_TRUE(sink.commands().isEmpty()) << sink.commands().join(u'|').toStdString();
}

// The names reach the recipient whole, every encoded word of a message in one charset:
// windows-1251 where all its header texts fit, else UTF-8.
TEST_F(SmtpMailTest, NamesArriveWholeInOneCharset)
{
    SmtpSink sink;
    // The charset is expected for the whole header block, not for one text: the star in "Клієнт ★"
    // puts the subject and the sender's name into UTF-8 too, though both would fit windows-1251.
    struct Case {
        const char* toName;
        const char* subject;
        const char* charset;
    } cases[] = {
        {"ТОВ Клієнт", "Рахунок № 45", "windows-1251"},
        {"ФОП Ґудзь «Їжачок» і Євген", "Рахунок для ТОВ «Мрія»", "windows-1251"},
        {"Клієнт ★", "Рахунок", "utf-8"},
        // windows-1251 would give the apostrophe as «’»: a header keeps it as typed.
        {"ТОВ «Мʼясна лавка»", "Рахунок", "utf-8"},
        {"ТОВ \"Дуже довга назва фірми, що не вміщається в один рядок заголовка листа\"", "Тема", "windows-1251"},
    };
    // One sink takes all the letters and numbers them from 1, so n is both the expected count and
    // the number of the current letter. The check is an ASSERT because a letter lost here would
    // shift all later numbers.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toName);
        platform::SmtpMail m = baseMail(sink);
        m.toName = sm(c.toName);
        m.toAddresses = QStringLiteral("client@klient.ua");
        m.subject = sm(c.subject);
        ASSERT_TRUE(platform::SendMailSmtp(m).sent);
        ASSERT_EQ(sink.count(), ++n);
        const QJsonObject p = sink.parsed(n);
        // The sink's parser has already decoded the encoded words, so what is compared is the name
        // a recipient would read.
        const QJsonObject to = p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("To")).toArray().at(0).toObject();
        // A name longer than one encoded word is cut after a blank; Python's reader keeps
        // the blank between two words as well (a mail program does not), hence simplified.
        EXPECT_EQ(to.value(QStringLiteral("name")).toString().simplified(), sm(c.toName));
        EXPECT_EQ(to.value(QStringLiteral("address")).toString(), sm("client@klient.ua"));
        const QJsonObject from = p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("From")).toArray().at(0).toObject();
        EXPECT_EQ(from.value(QStringLiteral("name")).toString(), sm("Відділ продажу"));
        EXPECT_EQ(header(p, QStringLiteral("Subject")), QStringList{sm(c.subject)});
        // Every encoded word of the header block names the one charset.
        const QByteArray data = sink.data(n);
        // The first empty line ends the headers. Cutting there keeps the body from adding matches
        // or long lines to the checks below.
        const QByteArray headers = data.left(data.indexOf("\r\n\r\n"));
        QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?[BbQq]\\?"));
        QSet<QString> charsets;
        // Charset names are compared in lower case because their case carries no meaning in an
        // encoded word.
        for (auto it = word.globalMatch(QString::fromLatin1(headers)); it.hasNext();) charsets << it.next().captured(1).toLower();
        // The sender's name is Cyrillic in each case, so the set cannot be empty. Equality with a
        // set of one fails on a second charset as well as on a wrong one.
        EXPECT_EQ(charsets, QSet<QString>{QString::fromLatin1(c.charset)}) << headers.toStdString();
        // No header line longer than the standard's 78 characters.
        for (const QByteArray& line : headers.split('\n')) EXPECT_LE(line.trimmed().size(), 78) << line.toStdString();
        if (n == 1) sink.keep(n, QStringLiteral("mail-names"));
    }
}

// Each case takes the base letter, alters it, sends it and checks what the sink understood: the
// headers, the envelope and the part tree.
TEST_F(SmtpMailTest, MessagesReachTheServerInTheirFixedForm)
{
    SmtpSink sink;
    // The bytes 0x01, 0x02 and 0xFF are not text, so they come back intact only if the file
    // travels encoded as binary.
    const QString pdf = file(QStringLiteral("act.pdf"), QByteArrayLiteral("%PDF-1.4\n\x01\x02\xFF binary\n%%EOF\n"));

    // change alters the letter before it is sent; check gets the parsed message with the
    // recipients and the sender of the envelope. The lambdas capture pdf by reference, which holds
    // as they are called within this test.
    struct Case {
        const char* title;
        std::function<void(platform::SmtpMail&)> change;
        std::function<void(const QJsonObject&, const QStringList& rcpt, const QString& sender)> check;
    };
    const Case cases[] = {
        {"plain: the From text as passed, one file",
         [&](platform::SmtpMail& m) { m.attachments = {pdf}; },
         [&](const QJsonObject& p, const QStringList& rcpt, const QString& sender) {
             const QJsonObject from = p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("From")).toArray().at(0).toObject();
             EXPECT_EQ(from.value(QStringLiteral("name")).toString(), sm("Відділ продажу"));
             EXPECT_EQ(from.value(QStringLiteral("address")).toString(), sm("sales@firm.ua"));
             // The envelope takes the bare address, while the From header checked above keeps the
             // name with it.
             EXPECT_EQ(sender, sm("sales@firm.ua"));
             EXPECT_EQ(rcpt, QStringList{sm("client@klient.ua")});
             EXPECT_EQ(header(p, QStringLiteral("Subject")), QStringList{sm("Рахунок № 45")});
             EXPECT_EQ(header(p, QStringLiteral("X-mailer")), QStringList{sm("DIR_Uriv 5.17")});
             EXPECT_EQ(header(p, QStringLiteral("X-Message-Ref")), QStringList{sm("4711")});
             EXPECT_EQ(header(p, QStringLiteral("MIME-Version")), QStringList{sm("1.0")});
             EXPECT_EQ(header(p, QStringLiteral("Date")).size(), 1);
             // With no priority set, none of the three lines is written, not even one that says
             // normal.
             for (const char* none : {"X-MSMAIL-Priority", "X-Priority", "Priority"})
                 EXPECT_TRUE(header(p, sm(none)).isEmpty()) << none;
             // Even with a single file the text is a part of its own, beside the file and under
             // the mixed part.
             EXPECT_EQ(treeOf(p), QStringList({sm("multipart/mixed"), sm("  text/plain"), sm("  application/pdf")}));
             const QJsonObject mixed = parts(p).at(0).toObject();
             EXPECT_EQ(mixed.value(QStringLiteral("description")).toString(), sm("Multipart message"));
             const QJsonObject text = parts(p).at(1).toObject();
             EXPECT_EQ(text.value(QStringLiteral("charset")).toString(), sm("utf-8"));
             EXPECT_EQ(text.value(QStringLiteral("encoding")).toString(), sm("quoted-printable"));
             EXPECT_EQ(text.value(QStringLiteral("disposition")).toString(), sm("inline"));
             EXPECT_EQ(text.value(QStringLiteral("description")).toString(), sm("Message text"));
             // The text part starts with the UTF-8 byte order mark EF BB BF. The mark belongs to
             // the expected bytes, so leaving it out changes the form of the letter and fails
             // here.
             EXPECT_EQ(canonical(text), QByteArray("\xEF\xBB\xBF") + sm("Добрий день!\r\nРахунок додається.").toUtf8());
             const QJsonObject file = parts(p).at(2).toObject();
             EXPECT_EQ(file.value(QStringLiteral("encoding")).toString(), sm("base64"));
             EXPECT_EQ(file.value(QStringLiteral("disposition")).toString(), sm("attachment"));
             EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), sm("act.pdf"));
             EXPECT_EQ(file.value(QStringLiteral("description")).toString(), sm("Attached file: act.pdf"));
             // Compared as raw bytes, not by canonical(): a file must keep its own line ends.
             EXPECT_EQ(content(file), QByteArrayLiteral("%PDF-1.4\n\x01\x02\xFF binary\n%%EOF\n"));
         }},
        {"a named list of two: two To entries, two envelope recipients, priority 1",
         [&](platform::SmtpMail& m) {
             // The quotes in the name are escaped on the way out and must be plain quotes again
             // after parsing.
             m.toName = sm("ТОВ \"Мрія\"");
             m.toAddresses = sm("a@x.ua; b@y.ua");
             m.priority = 1;
         },
         [&](const QJsonObject& p, const QStringList& rcpt, const QString&) {
             const QJsonArray to = p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("To")).toArray();
             // An ASSERT inside the lambda leaves the lambda alone; it guards the at(0) and at(1)
             // below, and the loop goes on to the next case.
             ASSERT_EQ(to.size(), 2);
             EXPECT_EQ(to.at(0).toObject().value(QStringLiteral("name")).toString(), sm("ТОВ \"Мрія\""));
             EXPECT_EQ(to.at(0).toObject().value(QStringLiteral("address")).toString(), sm("a@x.ua"));
             EXPECT_EQ(to.at(1).toObject().value(QStringLiteral("name")).toString(), sm("ТОВ \"Мрія\""));
             EXPECT_EQ(to.at(1).toObject().value(QStringLiteral("address")).toString(), sm("b@y.ua"));
             EXPECT_EQ(rcpt, QStringList({sm("a@x.ua"), sm("b@y.ua")}));
             // One priority number sets three headers, as mail programs differ in which they read:
             // 1 gives High, 1 and urgent, while -1 in the next case gives low, 5 and non-urgent.
             EXPECT_EQ(header(p, QStringLiteral("X-MSMAIL-Priority")), QStringList{sm("High")});
             EXPECT_EQ(header(p, QStringLiteral("X-Priority")), QStringList{sm("1")});
             EXPECT_EQ(header(p, QStringLiteral("Priority")), QStringList{sm("urgent")});
         }},
        {"three semicolons between two addresses, priority -1",
         [&](platform::SmtpMail& m) {
             m.toAddresses = sm("a@x.ua;;;b@y.ua");
             m.priority = -1;
             m.subject = sm("Рахунок № 45 від 03.03.2025 за послуги зв’язку й обслуговування мережі «Мрія», ТОВ");
         },
         [&](const QJsonObject& p, const QStringList& rcpt, const QString&) {
             // A subject longer than a header line: folded, read back whole.
             EXPECT_EQ(header(p, QStringLiteral("Subject")),
                       QStringList{sm("Рахунок № 45 від 03.03.2025 за послуги зв’язку й обслуговування мережі «Мрія», ТОВ")});
             // The empty entries between the semicolons become neither an envelope recipient nor,
             // by the next check, an entry in To.
             EXPECT_EQ(rcpt, QStringList({sm("a@x.ua"), sm("b@y.ua")}));
             EXPECT_EQ(p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("To")).toArray().size(), 2);
             EXPECT_EQ(header(p, QStringLiteral("X-MSMAIL-Priority")), QStringList{sm("low")});
             EXPECT_EQ(header(p, QStringLiteral("X-Priority")), QStringList{sm("5")});
             EXPECT_EQ(header(p, QStringLiteral("Priority")), QStringList{sm("non-urgent")});
         }},
        {"an HTML text: the files after the alternative, in the outer part",
         [&](platform::SmtpMail& m) {
             m.htmlText = sm("<p>Добрий день!</p>");
             m.attachments = {pdf};
             // Here the name and the address come in separate fields, where the base letter has
             // both in fromAddress; the envelope sender must be the same either way.
             m.fromName = sm("Відділ продажу");
             m.fromAddress = sm("sales@firm.ua");
         },
         [&](const QJsonObject& p, const QStringList&, const QString& sender) {
             EXPECT_EQ(sender, sm("sales@firm.ua"));
             // The HTML sits in an alternative of its own inside the first alternative. The file
             // stays at depth 1, outside both, so a reader that picks one form of the text still
             // shows the attachment.
             EXPECT_EQ(treeOf(p), QStringList({sm("multipart/mixed"), sm("  multipart/alternative"), sm("    text/plain"),
                                               sm("    multipart/alternative"), sm("      text/html"),
                                               sm("  application/pdf")}));
             // In the flat list the parts run 0 mixed, 1 alternative, 2 plain text, 3 inner
             // alternative, 4 HTML, 5 the file.
             const QJsonObject html = parts(p).at(4).toObject();
             EXPECT_EQ(html.value(QStringLiteral("description")).toString(), sm("HTML text"));
             EXPECT_EQ(html.value(QStringLiteral("encoding")).toString(), sm("quoted-printable"));
             EXPECT_EQ(canonical(html), QByteArray("\xEF\xBB\xBF") + sm("<p>Добрий день!</p>").toUtf8());
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A fresh letter for each case, so a priority or an attachment set by one does not carry
        // over to the next.
        platform::SmtpMail m = baseMail(sink);
        c.change(m);
        const platform::SmtpResult r = platform::SendMailSmtp(m);
        // The server's answer is printed on failure. The test stops here because the message
        // numbers of later cases count on this letter having arrived.
        ASSERT_TRUE(r.sent) << r.answer.toStdString();
        ASSERT_EQ(sink.count(), ++n);
        EXPECT_FALSE(r.rawMessage.isEmpty());
        c.check(sink.parsed(n), sink.recipients(n), sink.sender(n));
        if (n == 1) sink.keep(n, QStringLiteral("mail-plain"));
    }
}

TEST_F(SmtpMailTest, ARefusedRecipientOrAMissingFileSendsNothing)
{
    // The list given to the sink holds the recipients it refuses. The refused one stands second of
    // three, so an accepted address comes before it.
    SmtpSink sink({QStringLiteral("b@y.ua")});
    platform::SmtpMail m = baseMail(sink);
    m.toAddresses = QStringLiteral("a@x.ua;b@y.ua;c@z.ua");
    const platform::SmtpResult refused = platform::SendMailSmtp(m);
    EXPECT_FALSE(refused.sent);
    // The answer opens with the server's own reply code and also names the address, since the code
    // alone would not tell which of the three was refused.
    EXPECT_TRUE(refused.answer.startsWith(QStringLiteral("550 5.1.1"))) << refused.answer.toStdString();
    EXPECT_TRUE(refused.answer.contains(QStringLiteral("b@y.ua"))) << refused.answer.toStdString();
    EXPECT_EQ(sink.count(), 0);

    // Back to one accepted recipient, so that the missing file is the one reason left to fail.
    m.toAddresses = QStringLiteral("a@x.ua");
    // The first file exists and the second does not: a letter with just the files that were found
    // must not go out.
    m.attachments = {file(QStringLiteral("here.txt"), "here"), dir.filePath(QStringLiteral("gone.pdf"))};
    try {
        platform::SendMailSmtp(m);
        // A missing file is raised as a VedError, while a server's refusal comes back in the
        // result with sent false. Callers have to handle both.
        FAIL() << "a missing file must raise";
    } catch (const VedError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("gone.pdf"))) << e.text().toStdString();
    }
    EXPECT_EQ(sink.count(), 0);

    // A login goes to the server that offers AUTH; nobody listening is a failure with its reason.
    m.attachments.clear();
    // The attachments were cleared first; otherwise the missing file would raise again before the
    // login was tried.
    m.login = QStringLiteral("sales");
    m.password = QStringLiteral("secret");
    ASSERT_TRUE(platform::SendMailSmtp(m).sent);
    EXPECT_TRUE(sink.authLog().contains(QStringLiteral("sales"))) << sink.authLog().toStdString();
    m.port = QStringLiteral("1");
    // An unreachable server is reported through the result and does not raise, with the reason in
    // answer.
    const platform::SmtpResult unreachable = platform::SendMailSmtp(m);
    EXPECT_FALSE(unreachable.sent);
    EXPECT_FALSE(unreachable.answer.isEmpty());
}

// A delivery that fails says in the user's words what failed, the technical text after it:
// against the real sink where it can be made to fail so, and by libcurl's codes otherwise.
TEST_F(SmtpMailTest, AFailureSaysWhatFailedInUkrainianWithTheTechnicalTextAfterIt)
{
    // The inner block starts a sink, notes its port and lets the sink go, which leaves a port
    // number with no listener behind it.
    int gonePort = 0;
    {
        SmtpSink gone;
        gonePort = gone.port().toInt();
    }
    // Each sink fails at one stage of the delivery: this one refuses the login "sales", the next
    // refuses one recipient, and the last breaks the connection.
    SmtpSink refusingLogin({}, 0, {QStringLiteral("sales")});
    SmtpSink refusingRecipient({QStringLiteral("b@y.ua")});
    SmtpSink dropping({}, 0, {}, true);
    struct Case {
        const char* what;
        QString port;
        QString login;
        QString to;
        platform::SmtpFailure failure;
        QString reason;
        // A fragment that the technical text must contain. "onnect" is cut short to fit both
        // "Connect" and "connect", as libcurl's wording varies.
        const char* technical;
    };
    // The reasons name the server as host and port together, so the expected texts are put
    // together from the port each sink got.
    const QString host = QStringLiteral("127.0.0.1:");
    const Case cases[] = {
        {"nothing listens on the port", QString::number(gonePort), QString(), QStringLiteral("a@x.ua"),
         platform::SmtpFailure::ServerNotReached,
         sm("Не вдалося з’єднатися з поштовим сервером «") + host + QString::number(gonePort) +
             sm("»: перевірте сервер і порт"),
         "onnect"},
        {"the login is refused", refusingLogin.port(), QStringLiteral("sales"), QStringLiteral("a@x.ua"),
         platform::SmtpFailure::LoginRefused,
         sm("Поштовий сервер «") + host + refusingLogin.port() + sm("» не прийняв логін або пароль"), "535"},
        {"the second recipient is refused", refusingRecipient.port(), QString(), QStringLiteral("a@x.ua;b@y.ua"),
         platform::SmtpFailure::RecipientRefused,
         sm("Поштовий сервер «") + host + refusingRecipient.port() + sm("» не прийняв адресу одержувача «b@y.ua»"),
         "550 5.1.1"},
        {"the connection breaks while the message goes", dropping.port(), QString(), QStringLiteral("a@x.ua"),
         platform::SmtpFailure::ConnectionBroken,
         sm("З’єднання з поштовим сервером «") + host + dropping.port() + sm("» обірвалося"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sink given here matters just for its port, which the next line replaces with the
        // case's own.
        platform::SmtpMail m = baseMail(refusingRecipient);
        m.port = c.port;
        m.login = c.login;
        // A password goes with a login and not otherwise; without a login the letter is sent with
        // no authentication.
        m.password = c.login.isEmpty() ? QString() : QStringLiteral("secret");
        m.toAddresses = c.to;
        const platform::SmtpResult r = platform::SendMailSmtp(m);
        ASSERT_FALSE(r.sent);
        EXPECT_EQ(r.failure, c.failure) << r.answer.toStdString();
        // The reason is compared whole, since the user reads it; the technical answer is checked
        // by a fragment, since its wording belongs to libcurl or the server.
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_FALSE(r.answer.isEmpty());
        EXPECT_TRUE(r.answer.contains(QLatin1String(c.technical))) << r.answer.toStdString();
        // What the user is shown is the reason followed by the answer in brackets.
        EXPECT_EQ(r.FailureText(), r.reason + QStringLiteral(" (") + r.answer + QLatin1Char(')'));
    }
    EXPECT_EQ(refusingRecipient.count(), 0);
    EXPECT_EQ(dropping.count(), 0);

    // What the sink cannot stage: libcurl's code, or the command the server refused.
    struct Code {
        // A CURLcode, kept as int as SmtpFailureOf takes it.
        int code;
        // The SMTP command the server refused, or empty when the failure was not a refusal of a
        // command.
        QByteArray verb;
        platform::SmtpFailure failure;
    };
    // A refused command decides before the code does: CURLE_SEND_ERROR alone means a broken
    // connection, but with "RCPT" it means the recipient was refused and with "DATA" the message.
    // A code with no kind of its own, such as CURLE_OUT_OF_MEMORY, falls to NotSent.
    const Code codes[] = {
        {CURLE_COULDNT_RESOLVE_HOST, {}, platform::SmtpFailure::ServerNotFound},
        {CURLE_COULDNT_CONNECT, {}, platform::SmtpFailure::ServerNotReached},
        {CURLE_OPERATION_TIMEDOUT, {}, platform::SmtpFailure::NoAnswer},
        {CURLE_SSL_CONNECT_ERROR, {}, platform::SmtpFailure::SecureFailed},
        {CURLE_PEER_FAILED_VERIFICATION, {}, platform::SmtpFailure::SecureFailed},
        {CURLE_LOGIN_DENIED, {}, platform::SmtpFailure::LoginRefused},
        {CURLE_SEND_ERROR, {}, platform::SmtpFailure::ConnectionBroken},
        {CURLE_RECV_ERROR, {}, platform::SmtpFailure::ConnectionBroken},
        {CURLE_GOT_NOTHING, {}, platform::SmtpFailure::ConnectionBroken},
        {CURLE_SEND_ERROR, "MAIL", platform::SmtpFailure::SenderRefused},
        {CURLE_SEND_ERROR, "RCPT", platform::SmtpFailure::RecipientRefused},
        {CURLE_SEND_ERROR, "DATA", platform::SmtpFailure::MessageRefused},
        {CURLE_LOGIN_DENIED, "AUTH", platform::SmtpFailure::LoginRefused},
        {CURLE_WEIRD_SERVER_REPLY, "CONNECT", platform::SmtpFailure::ServerRefused},
        {CURLE_OUT_OF_MEMORY, {}, platform::SmtpFailure::NotSent},
    };
    for (const Code& c : codes) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.verb.constData());
        EXPECT_EQ(platform::SmtpFailureOf(c.code, c.verb), c.failure);
        // Each failure kind in the table must have words for the user, so a new kind added here
        // without a text is caught.
        EXPECT_FALSE(platform::SmtpFailureReason(c.failure, QStringLiteral("smtp.firm.ua:25")).isEmpty());
    }
    EXPECT_EQ(platform::SmtpFailureReason(platform::SmtpFailure::ServerNotFound, QStringLiteral("smtp.firm.ua:25")),
              sm("Поштовий сервер «smtp.firm.ua:25» не знайдено: перевірте його назву"));
    // The third argument is the address the reason names; the call above leaves it out, as a
    // server that is not found concerns no address.
    EXPECT_EQ(platform::SmtpFailureReason(platform::SmtpFailure::SenderRefused, QStringLiteral("smtp.firm.ua:25"),
                                          QStringLiteral("office@firm.ua")),
              sm("Поштовий сервер «smtp.firm.ua:25» не прийняв адресу відправника «office@firm.ua»"));
}

// The greeting names the host the settings give ("Хост-ім’я"); without one, this computer.
TEST_F(SmtpMailTest, TheGreetingNamesTheHostTheSettingsGive)
{
    // Both letters go to the same sink, so helo(1) and helo(2) are the greetings of the first and
    // the second delivery.
    SmtpSink sink;
    platform::SmtpMail m = baseMail(sink);
    m.heloName = QStringLiteral("office-pc");
    ASSERT_TRUE(platform::SendMailSmtp(m).sent);
    EXPECT_EQ(sink.helo(1), QStringLiteral("office-pc"));
    m.heloName.clear();
    ASSERT_TRUE(platform::SendMailSmtp(m).sent);
    // The name of this computer differs from machine to machine, so the test asks just that there
    // is one and that the earlier setting does not linger.
    EXPECT_FALSE(sink.helo(2).isEmpty());
    EXPECT_NE(sink.helo(2), QStringLiteral("office-pc"));
}

// An address with letters beyond Latin goes as written or not at all: its domain by IDNA,
// a local part beyond ASCII only to a server that offers SMTPUTF8 (the headers then in
// UTF-8 as RFC 6532 has them); to any other server the letter is not sent and the address
// is named, and the server is given no address at all.
TEST_F(SmtpMailTest, AnAddressBeyondLatinGoesAsWrittenOrTheLetterStaysNamed)
{
    struct Form {
        const char* written;
        const char* ace;
        bool utf8;
    } forms[] = {
        {"оксана@приклад.укр", "оксана@xn--80aikifvh.xn--j1amh", true},
        {"ivan@приклад.укр", "ivan@xn--80aikifvh.xn--j1amh", false},
        {"Ivan.Petrenko@Firm.ua", "Ivan.Petrenko@Firm.ua", false},
        {"ґанок@firm.ua", "ґанок@firm.ua", true},
    };
    for (const Form& f : forms) {
        EXPECT_EQ(platform::AceAddress(sm(f.written)), sm(f.ace)) << f.written;
        EXPECT_EQ(platform::NeedsSmtpUtf8(sm(f.written)), f.utf8) << f.written;
    }
    // A domain that IDNA cannot write is refused before any server is asked.
    EXPECT_TRUE(platform::AceAddress(sm("a@при\u00adклад..укр")).isEmpty());

    // Three servers: one announces SMTPUTF8, one takes 8-bit addresses without announcing it, and
    // one does neither. The middle one shows that the announcement decides, not what the server
    // would put up with.
    SmtpSink offering({}, 0, {}, false, QStringLiteral("offer"));
    SmtpSink quiet({}, 0, {}, false, QStringLiteral("lenient"));
    SmtpSink strict;
    struct Case {
        const char* what;
        // A pointer, because several cases share one sink; the sinks are declared before the table
        // and outlive it.
        const SmtpSink* sink;
        const char* to;
        bool sent;
        const char* envelope;     // the recipient as the server got it
        const char* header;       // the To address as Python's reader gives it
    } cases[] = {
        {"Cyrillic mailbox, server offers SMTPUTF8", &offering, "оксана@приклад.укр", true,
         "оксана@xn--80aikifvh.xn--j1amh", "оксана@приклад.укр"},
        {"Cyrillic mailbox, server takes 8 bits unannounced", &quiet, "оксана@приклад.укр", false, "", ""},
        {"Cyrillic mailbox, strict server", &strict, "оксана@приклад.укр", false, "", ""},
        {"Cyrillic domain only, strict server", &strict, "ivan@приклад.укр", true, "ivan@xn--80aikifvh.xn--j1amh",
         "ivan@xn--80aikifvh.xn--j1amh"},
        {"Cyrillic domain only, server offers SMTPUTF8", &offering, "ivan@приклад.укр", true,
         "ivan@xn--80aikifvh.xn--j1amh", "ivan@xn--80aikifvh.xn--j1amh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sinks keep their letters and commands from case to case, so each check counts from
        // here. The last case finds one letter already in the offering sink, and its own is number
        // 2.
        const int before = c.sink->count();
        // Also the index of the first command this letter adds, which is expected to be its MAIL
        // command and is looked up there below.
        const int commandsBefore = int(c.sink->commands().size());
        platform::SmtpMail m = baseMail(*c.sink);
        m.toAddresses = sm(c.to);
        m.toName = sm("ТОВ «Приклад»");
        const platform::SmtpResult r = platform::SendMailSmtp(m);
        EXPECT_EQ(r.sent, c.sent) << r.FailureText().toStdString();
        if (!c.sent) {
            EXPECT_EQ(r.failure, platform::SmtpFailure::Utf8NotOffered);
            // The reason must quote the address as the user typed it, not its converted form, and
            // name the server that cannot take it.
            EXPECT_TRUE(r.reason.contains(sm("«") + sm(c.to) + sm("»"))) << r.reason.toStdString();
            EXPECT_TRUE(r.reason.contains(QStringLiteral("127.0.0.1:") + c.sink->port())) << r.reason.toStdString();
            EXPECT_EQ(c.sink->count(), before);
            // Not even the sender was given: no address in a form the server did not agree to.
            EXPECT_EQ(c.sink->commands().size(), commandsBefore) << c.sink->commands().join(u'|').toStdString();
            // No message was stored, so the checks below would have nothing to read.
            continue;
        }
        ASSERT_EQ(c.sink->count(), before + 1);
        const int n = before + 1;
        EXPECT_EQ(c.sink->recipients(n), QStringList{sm(c.envelope)});
        // SMTPUTF8 is asked for exactly when a mailbox needs it.
        const QString mail = c.sink->commands().value(commandsBefore);
        EXPECT_EQ(mail.contains(QStringLiteral("SMTPUTF8")), platform::NeedsSmtpUtf8(sm(c.to))) << mail.toStdString();
        const QJsonObject p = c.sink->parsed(n);
        const QJsonObject to = p.value(QStringLiteral("addresses")).toObject().value(QStringLiteral("To")).toArray().at(0).toObject();
        // Header and envelope can differ. With SMTPUTF8 in use the header keeps "приклад.укр"
        // while the envelope carries the xn-- form; for an ASCII mailbox both carry the xn-- form,
        // even at a server that offers the extension.
        EXPECT_EQ(to.value(QStringLiteral("address")).toString(), sm(c.header));
        EXPECT_EQ(to.value(QStringLiteral("name")).toString(), sm("ТОВ «Приклад»"));
        // No address written with replaced letters anywhere in the message.
        EXPECT_FALSE(c.sink->data(n).contains("??")) << c.sink->data(n).left(600).toStdString();
        if (platform::NeedsSmtpUtf8(sm(c.to))) c.sink->keep(n, QStringLiteral("mail-smtputf8"));
    }
}
