// POP3 receiving at a scripted POP3 server on 127.0.0.1: which messages are read, what a
// refused login or a failed RETR returns and leaves on the server, how the parts of a
// message become a message row and attachment rows; and damaged messages through the
// decoding and storing step.
#include "platform/data/MemDataSet.h"
#include "platform/mail/Pop3Receive.h"
#include "platform/mail/SmtpMail.h"
#include "support/Pop3Server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using testsupport::Pop3Server;

namespace {

QString p3(const char* text) { return QString::fromUtf8(text); }

// Every value that a test looks up is made from n, so a row shows which message it came from. The
// second body line begins with a dot, which POP3 doubles on the wire and the receiver must undo.
QByteArray simpleMessage(int n)
{
    return QByteArray("From: \"Sender ") + QByteArray::number(n) + "\" <s" + QByteArray::number(n) +
           "@firm.ua>\r\nTo: Office <office@alfa.ua>\r\nSubject: Letter " + QByteArray::number(n) +
           "\r\nDate: Mon, 3 Mar 2025 09:00:00 +0200\r\nMessage-ID: <m" + QByteArray::number(n) +
           "@firm.ua>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody " +
           QByteArray::number(n) + "\r\n.starts with a dot\r\n";
}

class Pop3ReceiveTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture, so each starts with empty data sets. The column
    // names are written twice, in the definitions and in the field map below, and the two must
    // agree.
    void SetUp() override
    {
        messages.setFieldDefs({{QStringLiteral("PRIORITY"), data::FieldKind::String, 4},
                               {QStringLiteral("DDATE"), data::FieldKind::DateTime},
                               {QStringLiteral("ORG"), data::FieldKind::Memo},
                               {QStringLiteral("FROM_NAME"), data::FieldKind::Memo},
                               {QStringLiteral("FROM_ADDR"), data::FieldKind::Memo},
                               {QStringLiteral("TO_NAME"), data::FieldKind::Memo},
                               {QStringLiteral("TO_ADDR"), data::FieldKind::Memo},
                               {QStringLiteral("SUBJECT"), data::FieldKind::Memo},
                               {QStringLiteral("TEXT"), data::FieldKind::Memo},
                               {QStringLiteral("HTML"), data::FieldKind::Memo},
                               {QStringLiteral("SIZE"), data::FieldKind::String, 20},
                               {QStringLiteral("MSGID"), data::FieldKind::Memo},
                               {QStringLiteral("UID"), data::FieldKind::String, 70}});
        messages.createDataSet();
        files.setFieldDefs({{QStringLiteral("NAME"), data::FieldKind::String, 255},
                            {QStringLiteral("DATA"), data::FieldKind::Blob}});
        files.createDataSet();
        // The receiver finds its columns through this map and not by fixed names; the last two
        // entries belong to the attachment set, the others to the message set.
        fields.priority = QStringLiteral("PRIORITY");
        fields.date = QStringLiteral("DDATE");
        fields.organization = QStringLiteral("ORG");
        fields.fromName = QStringLiteral("FROM_NAME");
        fields.fromAddress = QStringLiteral("FROM_ADDR");
        fields.toName = QStringLiteral("TO_NAME");
        fields.toAddress = QStringLiteral("TO_ADDR");
        fields.subject = QStringLiteral("SUBJECT");
        fields.text = QStringLiteral("TEXT");
        fields.html = QStringLiteral("HTML");
        fields.size = QStringLiteral("SIZE");
        fields.messageId = QStringLiteral("MSGID");
        fields.uid = QStringLiteral("UID");
        fields.attachmentName = QStringLiteral("NAME");
        fields.attachmentData = QStringLiteral("DATA");
    }
    // Returns an empty string on success and the failure text otherwise. A maxCount of 0 reads all
    // messages. The defaults keep messages on the server and log in with the right password.
    QString receive(const Pop3Server& server, int maxCount, bool remove = false,
                    const QString& password = QStringLiteral("secret"), const platform::Pop3Hooks& hooks = {})
    {
        return platform::RunPop3Receive(maxCount, remove, &messages, &files, QStringLiteral("127.0.0.1"), server.port(),
                                        QStringLiteral("user"), password, fields, &headerLines, hooks);
    }
    // Walks the set from first to last and leaves it at the end, so a test must call first() again
    // before it reads a single row.
    QStringList column(data::MemDataSet& ds, const QString& field)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) out << ds.asString(field);
        return out;
    }
    // Keeps the RETR and DELE commands in the order the server got them, so a test can check that
    // a message is deleted only after it was read.
    static QStringList retrieved(const Pop3Server& server)
    {
        QStringList out;
        for (const QString& c : server.commands())
            if (c.startsWith(QStringLiteral("RETR ")) || c.startsWith(QStringLiteral("DELE "))) out << c;
        return out;
    }

    // Rows are added to these sets on each run and are not cleared by it; a test that receives
    // twice empties them in between.
    data::MemDataSet messages, files;
    platform::Pop3Fields fields;
    QStringList headerLines;
};

} // namespace

TEST_F(Pop3ReceiveTest, MaxCountReadsTheLastMessagesOrAll)
{
    QList<QByteArray> ten;
    for (int n = 1; n <= 10; ++n) ten << simpleMessage(n);
    Pop3Server server(ten);
    // With ten messages and a limit of 3 the run starts at 10 - 3 + 1 = 8, and the newest three
    // are stored in the server's order.
    EXPECT_EQ(receive(server, 3), QString());
    EXPECT_EQ(column(messages, QStringLiteral("SUBJECT")),
              QStringList({p3("Letter 8"), p3("Letter 9"), p3("Letter 10")}));
    EXPECT_EQ(retrieved(server), QStringList({p3("RETR 8"), p3("RETR 9"), p3("RETR 10")}));
    messages.first();
    EXPECT_EQ(messages.asString(QStringLiteral("UID")), p3("uid-8"));
    // The size is that of the raw message, headers and line ends included, not of the decoded
    // text.
    EXPECT_EQ(messages.asString(QStringLiteral("SIZE")), QString::number(simpleMessage(8).size()));
    EXPECT_EQ(messages.asString(QStringLiteral("FROM_NAME")), p3("Sender 8"));
    EXPECT_EQ(messages.asString(QStringLiteral("FROM_ADDR")), p3("s8@firm.ua"));
    EXPECT_EQ(messages.asString(QStringLiteral("TO_NAME")), p3("Office"));
    EXPECT_EQ(messages.asString(QStringLiteral("TO_ADDR")), p3("office@alfa.ua"));
    // The dot comes back single, so the doubling done for the transfer has been taken off.
    EXPECT_EQ(messages.asString(QStringLiteral("TEXT")), p3("Body 8\r\n.starts with a dot\r\n"));
    // 09:00 at +0200 is 07:00 UTC. Comparing in UTC keeps the result independent of the time zone
    // of the machine.
    EXPECT_EQ(messages.value(QStringLiteral("DDATE")).toDateTime().toUTC(),
              QDateTime(QDate(2025, 3, 3), QTime(7, 0), Qt::UTC));
    EXPECT_TRUE(messages.asString(QStringLiteral("MSGID")).contains(p3("m8@firm.ua")));

    // Without this the second run would add to the three rows already there and the count would be
    // 13.
    messages.emptyDataSet();
    // A limit above the number of messages is no error and reads all ten.
    EXPECT_EQ(receive(server, 20), QString());
    EXPECT_EQ(messages.recordCount(), 10);
    EXPECT_TRUE(server.deleted().isEmpty());
}

TEST_F(Pop3ReceiveTest, ARefusedLoginStoresNothingAndReturnsTheServersAnswer)
{
    Pop3Server server({simpleMessage(1), simpleMessage(2)});
    // Deletion is asked for on purpose: a refused login must send neither RETR nor DELE even then.
    const QString failure = receive(server, 0, true, QStringLiteral("wrong"));
    EXPECT_TRUE(failure.contains(p3("-ERR [AUTH] Invalid login or password"))) << failure.toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(retrieved(server).isEmpty());

    Pop3Server nobody({});
    // Nothing is expected to listen on port 1, so the connection itself fails. Only the presence
    // of a message is checked, since its wording may come from the system.
    const QString unreachable = platform::RunPop3Receive(0, false, &messages, &files, QStringLiteral("127.0.0.1"),
                                                         QStringLiteral("1"), p3("user"), p3("secret"), fields);
    EXPECT_FALSE(unreachable.isEmpty());
}

TEST_F(Pop3ReceiveTest, APopLoginWhenTheGreetingCarriesATimeStamp)
{
    Pop3Server::Options options;
    options.apop = true;
    Pop3Server server({simpleMessage(1)}, options);
    EXPECT_EQ(receive(server, 0), QString());
    EXPECT_EQ(messages.recordCount(), 1);
    // APOP sends a digest made from the greeting's time stamp and the password, so no PASS command
    // may follow it.
    EXPECT_TRUE(server.commands().contains(p3("APOP"))) << server.commands().join(p3(",")).toStdString();
    EXPECT_FALSE(server.commands().contains(p3("PASS")));
}

TEST_F(Pop3ReceiveTest, AFailedRetrievalStopsTheRunAndLeavesTheMessageOnTheServer)
{
    Pop3Server::Options options;
    // The server answers RETR 2 with an error, while messages 1 and 3 could be read.
    options.failRetr = {2};
    Pop3Server server({simpleMessage(1), simpleMessage(2), simpleMessage(3)}, options);
    const QString failure = receive(server, 0, true);
    EXPECT_TRUE(failure.contains(p3("-ERR message 2 is damaged"))) << failure.toStdString();
    EXPECT_EQ(column(messages, QStringLiteral("SUBJECT")), QStringList{p3("Letter 1")});
    // Each message is deleted right after it is stored, not at the end of the run. The failure at
    // 2 therefore leaves 1 already marked, and 3 is never asked for.
    EXPECT_EQ(retrieved(server), QStringList({p3("RETR 1"), p3("DELE 1"), p3("RETR 2")}));
    // The session still ended with QUIT: the stored message is gone from the server.
    EXPECT_EQ(server.deleted(), QStringList{p3("1")});
}

TEST_F(Pop3ReceiveTest, ASkippedMessageIsNeitherReadNorDeleted)
{
    Pop3Server server({simpleMessage(1), simpleMessage(2)});
    platform::Pop3Hooks hooks;
    QStringList asked;
    // Called before the message is read, with the uid and size the server listed. Returning false
    // skips it. The total comes before the number in the arguments, but the text puts the number
    // first, as in "1/2 uid-1".
    hooks.onAcceptMessage = [&](int total, int number, const QString& uid, int size) {
        asked << QStringLiteral("%1/%2 %3 %4").arg(number).arg(total).arg(uid).arg(size);
        return number != 1;
    };
    int posted = 0;
    // Runs only for a stored message. MessageNumber() is the number on the server, so it is 2 here
    // although this is the first row stored.
    hooks.onAfterMessagePost = [&](platform::TEmailPop3* receiver) {
        ++posted;
        EXPECT_EQ(receiver->MessageNumber(), 2);
    };
    EXPECT_EQ(receive(server, 0, true, QStringLiteral("secret"), hooks), QString());
    EXPECT_EQ(asked, QStringList({QStringLiteral("1/2 uid-1 %1").arg(simpleMessage(1).size()),
                                  QStringLiteral("2/2 uid-2 %1").arg(simpleMessage(2).size())}));
    EXPECT_EQ(posted, 1);
    // The skipped message gets no DELE although the run was asked to remove messages.
    EXPECT_EQ(retrieved(server), QStringList({p3("RETR 2"), p3("DELE 2")}));
    EXPECT_EQ(server.deleted(), QStringList{p3("2")});
}

TEST_F(Pop3ReceiveTest, PartsBecomeTextsAndFiles)
{
    // The lengths are given because the PNG bytes hold zeros, at which a plain literal would end.
    // The PDF bytes include some that are not text, so a conversion to text on the way would show.
    const QByteArray pdf("%PDF-1.4\n\x01\x02\xFF\n%%EOF\n", 19);
    const QByteArray png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    // A mixed message with an alternative pair inside it, followed by a file. The sender, subject,
    // text and HTML use different character sets and encodings, so each must be decoded by its own
    // declaration. The subject also joins an encoded word with plain text.
    const QByteArray alternative =
        "From: =?windows-1251?B?wrPk5LPrIO/w7uTg5vM=?= <sales@firm.ua>\r\n"
        "To: office@alfa.ua\r\n"
        "Subject: =?koi8-r?B?8sHI1c7Pyw==?= 45\r\n"
        "Organization: Firm\r\n"
        "X-Priority: 1\r\n"
        "X-Custom-Tag: blue\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
        "--alt\r\nContent-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=C4=EE=E1=F0=E8=E9 =E4=E5=ED=FC!\r\n"
        "--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        QByteArray("<p>Добрий день!</p>").toBase64() +
        "\r\n--alt--\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"rahunok.pdf\"\r\n"
        "Content-Disposition: attachment; filename=\"rahunok.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        pdf.toBase64() + "\r\n--outer--\r\n";
    // The image has a content id but no file name, and the last part has neither, which decides
    // below what is kept and under which name.
    const QByteArray inline_ =
        "From: a@b.ua\r\nSubject: Logo\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<img src=\"cid:logo1\">\r\n"
        "--rel\r\nContent-Type: image/png\r\nContent-ID: <logo1>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        png.toBase64() +
        "\r\n--rel\r\nContent-Type: application/octet-stream\r\nContent-Disposition: inline\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--rel--\r\n";
    Pop3Server server({alternative, inline_});
    EXPECT_EQ(receive(server, 0), QString());
    ASSERT_EQ(messages.recordCount(), 2);
    messages.first();
    // There is no line end after the text: the one before a boundary belongs to the boundary.
    EXPECT_EQ(messages.asString(QStringLiteral("TEXT")), p3("Добрий день!"));
    EXPECT_EQ(messages.asString(QStringLiteral("HTML")), p3("<p>Добрий день!</p>"));
    EXPECT_EQ(messages.asString(QStringLiteral("SUBJECT")), p3("Рахунок 45"));
    EXPECT_EQ(messages.asString(QStringLiteral("FROM_NAME")), p3("Відділ продажу"));
    EXPECT_EQ(messages.asString(QStringLiteral("ORG")), p3("Firm"));
    EXPECT_EQ(messages.asString(QStringLiteral("PRIORITY")), p3("1"));
    // The To header holds a bare address, so there is no name to store.
    EXPECT_TRUE(messages.asString(QStringLiteral("TO_NAME")).isEmpty());
    // Headers that went into columns, such as X-Priority and Organization, are not repeated here.
    // The second message has no such line of its own and does not clear the one from the first.
    EXPECT_EQ(headerLines, QStringList{p3("X-Custom-Tag: blue")});
    // Both messages share one attachment set, so the first message's file comes first and the
    // second's image after it.
    ASSERT_EQ(files.recordCount(), 2);
    files.first();
    EXPECT_EQ(files.asString(QStringLiteral("NAME")), p3("rahunok.pdf"));
    EXPECT_EQ(files.value(QStringLiteral("DATA")).toByteArray(), pdf);
    // The inline image is kept under its content id; the inline binary part is not kept.
    files.next();
    // The angle brackets around the content id are taken off.
    EXPECT_EQ(files.asString(QStringLiteral("NAME")), p3("logo1"));
    EXPECT_EQ(files.value(QStringLiteral("DATA")).toByteArray(), png);
}

TEST_F(Pop3ReceiveTest, DamagedMessagesAreStoredWithWhatCouldBeReadOrNamed)
{
    const QByteArray good =
        "From: \"Sender\" <s@firm.ua>\r\nTo: o@alfa.ua\r\nSubject: =?windows-1251?Q?=D0=E0=F5=F3=ED=EE=EA?=\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\n"
        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=D0=94=D0=BE=D0=B1=D1=80=D0=B8=D0=B9 =\r\n=D0=B4=D0=B5=D0=BD=D1=8C\r\n--b1\r\n"
        "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJSVFT0YK\r\n--b1--\r\n";
    // A fixed seed makes every run produce the same damage, so a failing index can be reproduced.
    std::mt19937 random(20250303);
    // No server is involved: the host and login are empty, and messages are handed straight to
    // StoreMessage().
    platform::TEmailPop3 receiver(0, false, &messages, &files, {}, {}, {}, {}, fields, nullptr, {});
    int stored = 0, named = 0;
    int storedOfKind[8] = {};
    // The remainder of i by 8 picks the kind of damage, so each kind gets 10000 / 8 = 1250
    // messages, the number the last checks rely on.
    for (int i = 0; i < 10000; ++i) {
        QByteArray raw = good;
        switch (i % 8) {
        // The remainder is at most size - 1, so the message always loses at least one byte and may
        // lose all of them.
        case 0: raw.truncate(qsizetype(random() % quint32(raw.size()))); break;              // cut anywhere
        // Neither the closing line nor the declared boundary matches the parts any more, so they
        // cannot be told apart.
        case 1: raw.replace("--b1--", "--b2--"); raw.replace("boundary=\"b1\"", "boundary=\"b"); break;
        case 2: raw.replace("JVBERi0xLjQKJSVFT0YK", "JV!!Ri0*xLj=QKJ=SV"); break;         // bad base64
        case 3: raw.replace("=D0=94", "=Z9=\r\n=4"); break;                              // bad QP
        // Adds one header line of 20000 to 69999 characters in front of an otherwise whole
        // message.
        case 4: raw.insert(0, "X-Long: " + QByteArray(int(20000 + random() % 50000), 'x') + "\r\n"); break;
        // Every blank line goes, so the headers run straight into the body, in the parts as well.
        case 5: raw.replace("\r\n\r\n", "\r\n"); break;                                  // no header end
        // Twenty bytes at random places are overwritten; a place may be hit twice, and the new
        // byte may equal the old one.
        case 6: for (int k = 0; k < 20; ++k) raw[qsizetype(random() % quint32(raw.size()))] = char(random()); break;
        default: raw = QByteArray(int(random() % 400), char(random())); break;             // noise
        }
        const platform::DecodedMessage m = platform::DecodeMailMessage(raw);
        QString failure;
        // StoreMessage() is called only for a readable message, so a refusal gives its reason
        // either in m.failure or in failure.
        const bool ok = m.readable && receiver.StoreMessage(m, &failure);
        if (ok) ++stored;
        if (ok) ++storedOfKind[i % 8];
        // A message can be stored and still carry a note of what was wrong with it. Such a message
        // counts in both totals, which is why their sum is checked below as at least 10000 and not
        // exactly that.
        if (!ok || !m.failure.isEmpty()) {
            ++named;
            // A message that was not stored must say why in one of the two places; i tells which
            // one did not.
            EXPECT_FALSE(m.failure.isEmpty() && failure.isEmpty()) << i;
        }
    }
    // A refused message must leave no half-written row behind.
    EXPECT_EQ(messages.recordCount(), stored);
    EXPECT_EQ(stored + named >= 10000, true);
    // A message whose parts are whole is stored whatever its slips (a wrong quoted-printable
    // sign, a header of 70 000 characters); one whose parts are cut or spoilt (its boundary
    // lost, a file's base64 broken) is named and stores nothing, never a file that is not
    // the one sent.
    EXPECT_EQ(storedOfKind[3], 1250);
    EXPECT_EQ(storedOfKind[4], 1250);
    EXPECT_EQ(storedOfKind[1], 0);
    EXPECT_EQ(storedOfKind[2], 0);
}

// Letters written by other mailers (Python's own mail package) and by ours are read whole,
// their files byte for byte; a letter cut in the middle of its file is named as unreadable
// with what its head says, stores nothing, stays on the server, and the others are read.
TEST_F(Pop3ReceiveTest, ACutLetterIsNamedUnreadableAndTheWholeOnesAreRead)
{
    QByteArray pdf("%PDF-1.4\n");
    // 37 is odd, so any 256 steps in a row give each byte value once, starting 11, 48, 85. Zeros,
    // line ends and high bytes are all there, and any of them changed on the way would show. The
    // whole file is 9 + 6000 + 7 = 6016 bytes.
    for (int i = 0; i < 6000; ++i) pdf += char((i * 37 + 11) % 256);
    pdf += "\n%%EOF\n";
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("rahunok.pdf"));
    {
        // The block closes the file, so its bytes are on disk before Python and BuildSmtpMessage()
        // read it.
        QFile f(pdfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
    }
    // Python's email package writes the first.
    QProcess python;
    // The SMTP policy writes CRLF line ends, and the bytes go out through the buffer so that
    // nothing translates them.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email.message, email.policy\n"
                                 "m = email.message.EmailMessage()\n"
                                 "m['From'] = 'Бухгалтерія <buh@firm.ua>'\n"
                                 "m['To'] = 'office@alfa.ua'\n"
                                 "m['Subject'] = 'Рахунок № 5'\n"
                                 "m.set_content('Добрий день!')\n"
                                 "m.add_attachment(open(sys.argv[1], 'rb').read(), maintype='application', "
                                 "subtype='pdf', filename='rahunok.pdf')\n"
                                 "sys.stdout.buffer.write(m.as_bytes(policy=email.policy.SMTP))\n"),
                  pdfPath});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QByteArray byPython = python.readAllStandardOutput();
    // If the script failed, its output would lack the attachment; stopping here shows Python's own
    // error and not a puzzling one later.
    ASSERT_TRUE(byPython.contains("rahunok.pdf")) << python.readAllStandardError().toStdString();
    platform::SmtpMail ours;
    ours.fromAddress = p3("\"Відділ продажу\" <sales@firm.ua>");
    ours.toAddresses = QStringLiteral("office@alfa.ua");
    ours.subject = p3("Акт № 6");
    ours.text = p3("Акт додається.");
    ours.attachments = {pdfPath};
    const QByteArray byUs = platform::BuildSmtpMessage(ours);
    // Cut in the middle of the file, as a mailbox may keep a letter whose sending broke.
    const QByteArray cut = byPython.left(byPython.indexOf("filename=") + 400);

    // The cut letter stands third with a whole one after it, so the run has to go on past it. It
    // ends 400 bytes after the file name begins, while the file takes about 8000 base64
    // characters, so the cut falls well inside the data.
    Pop3Server server({byPython, byUs, cut, simpleMessage(4)});
    QList<platform::Pop3Unreadable> unreadable;
    // Called directly because receive() does not pass the list of unreadable letters. With the
    // list given, a damaged letter goes into it and the run itself returns no failure.
    const QString failure = platform::RunPop3Receive(0, true, &messages, &files, QStringLiteral("127.0.0.1"), server.port(),
                                                     QStringLiteral("user"), QStringLiteral("secret"), fields, nullptr, {},
                                                     &unreadable);
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(column(messages, QStringLiteral("SUBJECT")), QStringList({p3("Рахунок № 5"), p3("Акт № 6"), p3("Letter 4")}));
    ASSERT_EQ(files.recordCount(), 2);
    // Both mailers attached the same file, so every row must have the same name and bytes.
    for (files.first(); !files.eof(); files.next()) {
        EXPECT_EQ(files.asString(QStringLiteral("NAME")), p3("rahunok.pdf"));
        EXPECT_EQ(files.value(QStringLiteral("DATA")).toByteArray(), pdf);
    }
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_EQ(unreadable[0].number, 3);
    EXPECT_EQ(unreadable[0].uid, p3("uid-3"));
    // The reason follows the colon and is not fixed here; only the part built from the number,
    // uid, subject and sender is compared.
    const QString text = unreadable[0].Text();
    EXPECT_TRUE(text.startsWith(p3("Лист 3 (uid-3) «Рахунок № 5» від buh@firm.ua: лист пошкоджений і не може бути "
                                   "прочитаний: ")))
        << text.toStdString();
    // The whole ones went, the cut one stays for the user to see.
    EXPECT_EQ(server.deleted(), QStringList({p3("1"), p3("2"), p3("4")}));

    // Without the list the cut letter is the run's failure, as before.
    messages.emptyDataSet();
    // Both sets are emptied so that the zero counts below speak of this second run alone.
    files.emptyDataSet();
    // A new server numbers from the start, so the same letter is now 1 with uid-1.
    Pop3Server again({cut});
    const QString told = receive(again, 0);
    EXPECT_TRUE(told.contains(p3("Лист 1 (uid-1) «Рахунок № 5»"))) << told.toStdString();
    EXPECT_EQ(messages.recordCount(), 0);
    EXPECT_EQ(files.recordCount(), 0);
}

// A .txt or .csv file is attached as mail programs attach it, as a text part marked an attachment
// or named by a file name: it is a file, whatever its type, kept byte for byte in its own code page
// (not as body text, which stays the letter's own); Python's email package writes the first.
TEST_F(Pop3ReceiveTest, TextFilesAttachedAsMailProgramsAttachThemAreFilesNotBodyText)
{
    // These bytes are not valid UTF-8, so decoding them as UTF-8 text and writing them back would
    // change them. They also hold tabs and CRLF line ends, which must survive too.
    const QByteArray firms = QByteArray("\xD2\xCE\xC2 \xCC\xF0\xB3\xFF\t12345678\r\n\xCF\xCF \xB2\xE2\xE0\xED\xE5\xED\xEA\xEE\t2\r\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firms.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firms);
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email.message, email.policy\n"
                                 "m = email.message.EmailMessage()\n"
                                 "m['From'] = 'bank@firm.ua'\n"
                                 "m['To'] = 'office@alfa.ua'\n"
                                 "m['Subject'] = 'Фірми'\n"
                                 "m.set_content('Фірми у вкладенні.')\n"
                                 "m.add_attachment(open(sys.argv[1], 'rb').read(), maintype='text', subtype='plain', "
                                 "filename='firms.txt')\n"
                                 "sys.stdout.buffer.write(m.as_bytes(policy=email.policy.SMTP))\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QByteArray byPython = python.readAllStandardOutput();
    ASSERT_TRUE(byPython.contains("Content-Type: text/plain")) << python.readAllStandardError().toStdString();
    // The body is text/plain as well, so the check above could pass without the attachment; this
    // one proves that the file is a marked text part.
    ASSERT_TRUE(byPython.contains("Content-Disposition: attachment; filename=\"firms.txt\"")) << byPython.toStdString();
    // Encodes high bytes, the equals sign and tabs as = with two upper-case hex digits, so a tab
    // becomes =09. A CR is dropped and each LF written as CRLF, which keeps the CRLF pairs of this
    // input as they were. It adds no soft line breaks, so it suits short lines only.
    const auto qp = [](const QByteArray& bytes) {
        QByteArray out;
        for (const char c : bytes) {
            if (c == '\r') continue;
            if (c == '\n') out += "\r\n";
            else if (uchar(c) >= 0x80 || c == '=' || c == '\t') out += '=' + QByteArray(1, c).toHex().toUpper();
            else out += c;
        }
        return out;
    };
    // Ends just after a boundary line, so what is added to it must begin with the headers of the
    // next part.
    const QByteArray head = "From: bank@firm.ua\r\nTo: office@alfa.ua\r\nSubject: Firms\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n\r\nFirms attached.\r\n--b\r\n";
    // As a desktop mail program writes it: the file's own page named, quoted-printable, its name
    // in both headers.
    const QByteArray marked = head +
                              "Content-Type: text/plain; charset=windows-1251; name=\"firms.txt\"\r\n"
                              "Content-Disposition: attachment; filename=\"firms.txt\"\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                              qp(firms) + "\r\n--b--\r\n";   // the line end before a boundary is the boundary's
    // Inline, but with a file name, as another shows a file beside the text.
    const QByteArray named = head +
                             "Content-Type: text/csv; name=\"firms.csv\"\r\nContent-Disposition: inline; "
                             "filename=\"firms.csv\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             firms.toBase64() + "\r\n--b--\r\n";
    // The same file comes in three ways: by Python as an attachment, in quoted-printable with a
    // declared code page, and in base64 as an inline part with a file name.
    Pop3Server server({byPython, marked, named});
    EXPECT_EQ(receive(server, 0), QString());
    // Python ends its text with a line break of its own, while the handwritten body has only the
    // one that belongs to the boundary. No file content may appear in this column.
    EXPECT_EQ(column(messages, QStringLiteral("TEXT")),
              (QStringList{p3("Фірми у вкладенні.\r\n"), p3("Firms attached."), p3("Firms attached.")}));
    EXPECT_EQ(column(files, QStringLiteral("NAME")),
              (QStringList{QStringLiteral("firms.txt"), QStringLiteral("firms.txt"), QStringLiteral("firms.csv")}));
    // One expected value serves all three rows: the declared windows-1251 must not cause a
    // conversion. The record number tells which form failed.
    for (files.first(); !files.eof(); files.next())
        EXPECT_EQ(files.value(QStringLiteral("DATA")).toByteArray(), firms) << files.recNo();
}
