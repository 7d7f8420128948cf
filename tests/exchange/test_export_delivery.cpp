// Delivery of an export file: the folder, an FTP server on the loopback (passive, active,
// through SOCKS5, SOCKS4, an HTTP tunnel and a firewall relay) and a mailbox at an SMTP sink;
// a failed target stops the export naming it, and nothing is journaled.
#include "ExportFixture.h"

#include "core/session/TD1.h"
#include "exchange/export/ExportDocService.h"
#include "framework/dm2/TD2.h"
#include "platform/dbf/Dbf.h"
#include "reports/templates/TemplateFill.h"
#include "platform/Error.h"
#include "platform/text/CodePages.h"
#include "support/SmtpSink.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testsupport::ExportFixture;

namespace {

// Runs real exports against servers started for the test and compares the bytes that arrive with
// the text expected for the contract. Helper owns one server process, from its start until it is
// ready and finally killed; SetUp starts the FTP server with it and points the text profile there.
// Tests change single profile columns through setProfile and call Export. A failed delivery
// appears as AbortError with one message, and the row count of IE_LOG_FILE shows whether the run
// was journaled. Changes to the profile last through a test, so later cases build on earlier ones.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Port 0 lets the system choose. The listener closes when the function returns, which leaves the
// number free for the helper that is given it.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A helper server process; its port is the first line it prints, or the one given.
class Helper {
public:
    // Returns only when the server can be used, and throws otherwise. Without a port argument the
    // helper must print its number as the first line; with one, the constructor tries to connect
    // until it is accepted.
    Helper(const QString& program, const QStringList& args, int port = 0)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        // Errors of the helper go to the test's own error stream, while its standard output stays
        // readable here, since the port is read from it.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(30000)) throw std::runtime_error("a helper server did not start");
        if (port) {
            m_port = port;
            // Ready once it accepts.
            for (int k = 0; k < 200; ++k) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, quint16(port));
                if (probe.waitForConnected(100)) return;
                QThread::msleep(50);
            }
            throw std::runtime_error("a helper server does not accept");
        }
        if (!m_process.waitForReadyRead(30000)) throw std::runtime_error("a helper server gave no port");
        m_port = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
    }
    // Waits after the kill, so the process is gone and its port released before the test goes on.
    ~Helper()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString port() const { return QString::number(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

// One script plays several servers; the argument after its path picks which: ftp, socks4 or
// firewall.
QString kit() { return QStringLiteral(VEDARII_SOURCE_DIR "/tests/support/ftp_kit.py"); }

class ExportDeliveryTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        ftpHome = m_dir.path() + QStringLiteral("/ftp");
        // Only "in" is made beforehand, for the case that names a folder from the server's root.
        // The folder out/2024 set below is not, yet the file is expected there.
        QDir().mkpath(ftpHome + QStringLiteral("/in"));
        ftp = std::make_unique<Helper>(QStringLiteral("/usr/bin/python3"), QStringList{kit(), QStringLiteral("ftp"), ftpHome});
        // The part "_ДоговорНомер_" is replaced by the contract's number, so contract 45 gives
        // dog_45.txt. The underscore before it belongs to the name.
        profile = addTextProfile(QStringLiteral("dog__ДоговорНомер_.txt"));
        // The value goes into the SQL as written, which is why texts bring their own apostrophes
        // and numbers come without.
        setProfile(profile, QStringLiteral("EXP_R_SAVE_FTP"), QStringLiteral("-1"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_ADDRESS"), QStringLiteral("'127.0.0.1'"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_PORT"), QLatin1Char('\'') + ftp->port() + QLatin1Char('\''));
        setProfile(profile, QStringLiteral("EXP_R_FTP_LOGIN"), QStringLiteral("'user'"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_PASS"), QStringLiteral("'pass'"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_PASSIVE"), QStringLiteral("-1"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_DIR"), QStringLiteral("'out/2024'"));
    }
    void TearDown() override
    {
        // The server is stopped while its home folder still exists, before the base class tears
        // down.
        ftp.reset();
        ExportFixture::TearDown();
    }
    // The complete file in CP1251 bytes: header, contract line, two goods lines and footer. Only
    // the number varies, so other contracts used with it need the same date, sum, counterparty and
    // goods.
    QByteArray expectedText(const QString& number = QStringLiteral("45"))
    {
        return platform::EncodeText(QStringLiteral("ПОЧАТОК\r\nД;%1;05.03.2024;1234,50;ТОВ 'Мрія'\r\nТ;Болт;2,00;10,50\r\n"
                                                   "Т;Гайка;3,00;1,25\r\nКІНЕЦЬ\r\n")
                                        .arg(number),
                                    platform::CodePage::Ansi);
    }

    QString ftpHome;
    std::unique_ptr<Helper> ftp;
    int profile = 0;
};

} // namespace

TEST_F(ExportDeliveryTest, FolderFtpAndMailGetTheFile)
{
    testsupport::SmtpSink sink;
    // Mail is added to the folder and the FTP server already set, so a single export has three
    // targets.
    setProfile(profile, QStringLiteral("EXP_R_SAVE_EMAIL"), QStringLiteral("-1"));
    setProfile(profile, QStringLiteral("EXP_R_EMAIL_ADDRESS"), QStringLiteral("'buh@example.com'"));
    setProfile(profile, QStringLiteral("EXP_R_EMAIL_FROM"), QStringLiteral("'export@example.com'"));
    setProfile(profile, QStringLiteral("EXP_R_EMAIL_SMTP_SERVER"), QStringLiteral("'127.0.0.1'"));
    setProfile(profile, QStringLiteral("EXP_R_EMAIL_SMTP_PORT"), QLatin1Char('\'') + sink.port() + QLatin1Char('\''));
    auto s = service();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("45"))) << s->ErrorMessage.toStdString();
    EXPECT_EQ(readBytes(QDir(folder()).filePath(QStringLiteral("dog_45.txt"))), expectedText());
    EXPECT_EQ(readBytes(ftpHome + QStringLiteral("/out/2024/dog_45.txt")), expectedText());
    ASSERT_EQ(sink.count(), 1);
    sink.keep(1, QStringLiteral("export-mail"));
    const QJsonObject mail = sink.parsed(1);
    EXPECT_EQ(mail[QStringLiteral("headers")].toObject()[QStringLiteral("Subject")].toArray().at(0).toString(),
              QStringLiteral("dog_45.txt"));
    const QJsonArray parts = mail[QStringLiteral("parts")].toArray();
    QStringList files;
    QString body;
    // A part with a file name is an attachment; a plain text part without one is the message body.
    // The sink gives contents in hex, decoded here as UTF-8.
    for (const QJsonValue& p : parts) {
        const QJsonObject part = p.toObject();
        if (!part[QStringLiteral("filename")].toString().isEmpty()) files << part[QStringLiteral("filename")].toString();
        else if (part[QStringLiteral("type")].toString() == QLatin1String("text/plain"))
            body = QString::fromUtf8(QByteArray::fromHex(part[QStringLiteral("content")].toString().toLatin1()));
    }
    EXPECT_EQ(files, QStringList{QStringLiteral("dog_45.txt")});
    // A byte order mark and carriage returns may differ on the way through mail, so both are left
    // out of the comparison. The attachment is checked by its name only.
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    EXPECT_EQ(body.remove(u'\r'), platform::DecodeText(expectedText(), platform::CodePage::Ansi).remove(u'\r'));
    // Three deliveries of one file make one journal entry.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 1);
}

TEST_F(ExportDeliveryTest, ATableByMailHasNoBody)
{
    testsupport::SmtpSink sink;
    // This is a new profile, so the FTP settings made in SetUp do not apply to it.
    const int dbf = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("tab.dbf"));
    setProfile(dbf, QStringLiteral("EXP_R_SAVE_EMAIL"), QStringLiteral("-1"));
    setProfile(dbf, QStringLiteral("EXP_R_EMAIL_ADDRESS"), QStringLiteral("'buh@example.com'"));
    setProfile(dbf, QStringLiteral("EXP_R_EMAIL_FROM"), QStringLiteral("'export@example.com'"));
    setProfile(dbf, QStringLiteral("EXP_R_EMAIL_SMTP_SERVER"), QStringLiteral("'127.0.0.1'"));
    setProfile(dbf, QStringLiteral("EXP_R_EMAIL_SMTP_PORT"), QLatin1Char('\'') + sink.port() + QLatin1Char('\''));
    auto s = service();
    EXPECT_TRUE(s->Export(dbf, QStringLiteral("45"))) << s->ErrorMessage.toStdString();
    ASSERT_EQ(sink.count(), 1);
    QStringList files;
    for (const QJsonValue& p : sink.parsed(1)[QStringLiteral("parts")].toArray()) {
        const QJsonObject part = p.toObject();
        if (!part[QStringLiteral("filename")].toString().isEmpty()) {
            files << part[QStringLiteral("filename")].toString();
        } else if (part[QStringLiteral("type")].toString() == QLatin1String("text/plain")) {
            // Looked at as bytes, so the mark is removed as its three UTF-8 bytes. Blank space is
            // allowed, and a message with no text part passes as well.
            QByteArray body = QByteArray::fromHex(part[QStringLiteral("content")].toString().toLatin1());
            if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
            EXPECT_TRUE(body.trimmed().isEmpty()) << body.toStdString();
        }
    }
    // The memo file is attached along with its table, after it.
    EXPECT_EQ(files, (QStringList{QStringLiteral("tab.dbf"), QStringLiteral("tab.dbt")}));
}

TEST_F(ExportDeliveryTest, FtpModesAndProxies)
{
    // This proxy and the HTTP one are told their port and do not report it, so a free one is found
    // first and Helper waits until it accepts. The servers of the kit print theirs.
    const int socks5Port = freePort();
    Helper socks5(QStringLiteral("/usr/bin/microsocks"), {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                          QString::number(socks5Port)},
                  socks5Port);
    Helper socks4(QStringLiteral("/usr/bin/python3"), {kit(), QStringLiteral("socks4")});
    Helper firewall(QStringLiteral("/usr/bin/python3"), {kit(), QStringLiteral("firewall")});
    const int httpPort = freePort();
    testsupport::TempDir conf;
    {
        QFile f(conf.filePath(QStringLiteral("tinyproxy.conf")));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n").arg(httpPort).toLatin1());
    }
    // With -d the proxy stays in the foreground. It would otherwise detach, and Helper could no
    // longer stop it.
    Helper http(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.filePath(QStringLiteral("tinyproxy.conf"))},
                httpPort);
    struct Case {
        const char* what;
        QString passive;
        QString proxyType;
        QString proxyPort;
        QString firewallPort;
        QString folder;
    };
    // Each case writes into a folder of its own, so a file delivered by an earlier case cannot
    // pass for the present one. The folder values include their SQL apostrophes.
    const Case cases[] = {
        {"active, old PORT", QStringLiteral("0"), QString(), QString(), QString(), QStringLiteral("'act'")},
        {"SOCKS5", QStringLiteral("-1"), QStringLiteral("Socks5"), socks5.port(), QString(), QStringLiteral("'s5'")},
        {"SOCKS4", QStringLiteral("-1"), QStringLiteral("Socks4"), socks4.port(), QString(), QStringLiteral("'s4'")},
        {"HTTP tunnel", QStringLiteral("-1"), QStringLiteral("HTTP Tunnel"), QString::number(httpPort), QString(), QStringLiteral("'ht'")},
        {"firewall relay", QStringLiteral("-1"), QString(), QString(), firewall.port(), QStringLiteral("'fw'")},
        {"the server's root", QStringLiteral("-1"), QString(), QString(), QString(), QStringLiteral("'/in'")},
    };
    // All the mode, proxy and firewall columns are written in every round, with empty texts where
    // unused, so nothing remains from the case before.
    for (const Case& c : cases) {
        setProfile(profile, QStringLiteral("EXP_R_FTP_PASSIVE"), c.passive);
        setProfile(profile, QStringLiteral("EXP_R_FTP_PROXY_TYPE"), QLatin1Char('\'') + c.proxyType + QLatin1Char('\''));
        setProfile(profile, QStringLiteral("EXP_R_FTP_PROXY_ADDRESS"), c.proxyType.isEmpty() ? QStringLiteral("''") : QStringLiteral("'127.0.0.1'"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_PROXY_PORT"), QLatin1Char('\'') + c.proxyPort + QLatin1Char('\''));
        setProfile(profile, QStringLiteral("EXP_R_FTP_FW_ADDRESS"), c.firewallPort.isEmpty() ? QStringLiteral("''") : QStringLiteral("'127.0.0.1'"));
        setProfile(profile, QStringLiteral("EXP_R_FTP_FW_PORT"), QLatin1Char('\'') + c.firewallPort + QLatin1Char('\''));
        setProfile(profile, QStringLiteral("EXP_R_FTP_DIR"), c.folder);
        messages->clear();
        auto s = service();
        try {
            // A failed delivery throws. Catching it here records the failure with its message and
            // lets the other cases run.
            EXPECT_TRUE(s->Export(profile, QStringLiteral("45"))) << c.what;
        } catch (const AbortError&) {
            ADD_FAILURE() << c.what << ": " << s->ErrorMessage.toStdString();
            continue;
        }
        // Takes off the apostrophes, "'/in'" to "/in". The leading slash means the server's root,
        // which is ftpHome on disk, so it is dropped when the local path is put together.
        const QString dir = c.folder.mid(1, c.folder.size() - 2);
        EXPECT_EQ(readBytes(ftpHome + QLatin1Char('/') + QString(dir).remove(QRegularExpression(QStringLiteral("^/"))) +
                          QStringLiteral("/dog_45.txt")),
                  expectedText())
            << c.what;
    }
}

TEST_F(ExportDeliveryTest, FailedTargetsStopTheExport)
{
    // A number that names a path stays inside the folder.
    addContract(46, QStringLiteral("../x"));
    auto s = service();
    EXPECT_TRUE(s->Export(profile, QStringLiteral("46"))) << s->ErrorMessage.toStdString();
    EXPECT_EQ(readBytes(QDir(folder()).filePath(QStringLiteral("dog_..-x.txt"))), expectedText(QStringLiteral("../x")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 1);

    // The sink is given the address it has to refuse.
    testsupport::SmtpSink sink({QStringLiteral("nobody@example.com")});
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString target;
    };
    // The order counts: the second case first restores the password the first one spoiled, so that
    // the export gets past FTP and fails at the mailbox.
    const Case cases[] = {
        {"refused FTP login", [&] { setProfile(profile, QStringLiteral("EXP_R_FTP_PASS"), QStringLiteral("'wrong'")); },
         QStringLiteral("FTP-сервер '127.0.0.1'")},
        {"refused recipient",
         [&] {
             setProfile(profile, QStringLiteral("EXP_R_FTP_PASS"), QStringLiteral("'pass'"));
             setProfile(profile, QStringLiteral("EXP_R_SAVE_EMAIL"), QStringLiteral("-1"));
             setProfile(profile, QStringLiteral("EXP_R_EMAIL_ADDRESS"), QStringLiteral("'nobody@example.com'"));
             setProfile(profile, QStringLiteral("EXP_R_EMAIL_FROM"), QStringLiteral("'export@example.com'"));
             setProfile(profile, QStringLiteral("EXP_R_EMAIL_SMTP_SERVER"), QStringLiteral("'127.0.0.1'"));
             setProfile(profile, QStringLiteral("EXP_R_EMAIL_SMTP_PORT"), QLatin1Char('\'') + sink.port() + QLatin1Char('\''));
         },
         QStringLiteral("e-mail 'nobody@example.com'")},
    };
    for (const Case& c : cases) {
        c.prepare();
        messages->clear();
        auto svc = service();
        EXPECT_THROW(svc->Export(profile, QStringLiteral("45")), AbortError) << c.what;
        ASSERT_EQ(messages->texts().size(), 1) << c.what;
        EXPECT_TRUE(messages->texts()[0].startsWith(QStringLiteral("Файл експорту не доставлено: ") + c.target))
            << c.what << messages->texts()[0].toStdString();
        // The folder is served before FTP and mail, so by the time either fails the file is there,
        // and the message has to say so.
        EXPECT_TRUE(messages->texts()[0].contains(QStringLiteral("Вже доставлено: каталог"))) << c.what;
        // Still the one row of the first export: a delivery that broke off adds none.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), 1) << c.what;
    }
}

// A delivery whose new file cannot be written into the folder (the disk takes no more: the
// process's file size limit stands in for a full disk; a folder without the right to write)
// leaves the file an earlier run delivered there whole, and no part of the new one beside it.
// The limit is set while the file name is built, right before the copy, and taken off after.
TEST_F(ExportDeliveryTest, AFailedCopyToTheFolderLeavesTheFileDeliveredBeforeWhole)
{
    // Leaves the folder as the only target, so the failure can come from nowhere else.
    setProfile(profile, QStringLiteral("EXP_R_SAVE_FTP"), QStringLiteral("0"));
    const int table = addDbfProfile(QStringLiteral("DBaseIV"), QStringLiteral("dog__ДоговорНомер_.dbf"));
    enum class Block { FullDisk, ReadOnlyFolder };
    struct Case {
        const char* what;
        int profile;
        QStringList files;
        Block block;
        QString reason;
    };
    const Case cases[] = {
        {"text, full disk", profile, {QStringLiteral("dog_45.txt")}, Block::FullDisk,
         QStringLiteral("файл завеликий для цього диска")},
        {"table with its memo file, full disk", table, {QStringLiteral("dog_45.dbf"), QStringLiteral("dog_45.dbt")},
         Block::FullDisk, QStringLiteral("файл завеликий для цього диска")},
        {"text, folder without the right to write", profile, {QStringLiteral("dog_45.txt")}, Block::ReadOnlyFolder,
         QStringLiteral("немає права на запис у цей каталог")},
    };
    // The hook below serves both exports of a round. The flag keeps the limit out of the first,
    // which must succeed.
    bool armed = false;
    rlimit normal{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &normal), 0);
    TD2::SetTemplateFieldText([&](const db::Query& dataSet, const QString& column, int maxLength, const QString& lineBreak,
                                  const QString& tabText, int digits, QString& text) {
        // The real conversion runs first, so the file name comes out as usual and only the writing
        // that follows is hindered.
        reports::FieldToTemplateText(dataSet, column, maxLength, lineBreak, tabText, digits, text);
        if (!armed) return;
        rlimit none = normal;
        // Only the soft limit is lowered. The hard one stays, which is what allows the process to
        // raise it again afterwards.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    });
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the export can report as a file too large.
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        if (c.block == Block::ReadOnlyFolder && ::geteuid() == 0) continue;  // the superuser writes anywhere
        // Cases share file names, so leftovers go first and the files compared later come from
        // this round's first export.
        for (const QString& name : c.files) QFile::remove(QDir(folder()).filePath(name));
        exec(QStringLiteral("UPDATE DOG SET D_TOTAL=1234.5 WHERE D_KEY_ID=45"));
        auto first = service();
        ASSERT_TRUE(first->Export(c.profile, QStringLiteral("45"))) << c.what << first->ErrorMessage.toStdString();
        QList<QByteArray> before;
        for (const QString& name : c.files) before << readBytes(QDir(folder()).filePath(name));
        // readBytes gives an empty array for a missing file, so without this check two missing
        // files would count as equal.
        ASSERT_FALSE(before.first().isEmpty()) << c.what;
        // Hidden files are listed too, so a partial copy under a name with a leading dot would be
        // noticed.
        const QStringList folderBefore = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        const int journaled = count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE"));

        // The next run has other content.
        exec(QStringLiteral("UPDATE DOG SET D_TOTAL=99999.99, D_NOTES='Змінений договір' WHERE D_KEY_ID=45"));
        messages->clear();
        auto second = service();
        if (c.block == Block::FullDisk) armed = true;
        else QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_THROW(second->Export(c.profile, QStringLiteral("45")), AbortError) << c.what;
        // Limit and rights are restored before the checks, as an ASSERT that fails leaves the test
        // at once and would keep them in force. Restoring both is harmless when only one was
        // changed.
        armed = false;
        setrlimit(RLIMIT_FSIZE, &normal);
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        ASSERT_EQ(messages->texts().size(), 1) << c.what;
        const QString said = messages->texts().first();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Файл експорту не доставлено: каталог '") + folder() + u'\''))
            << c.what << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << c.what << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Файл, що вже був там, залишився як був."))) << c.what << said.toStdString();
        // For a table both files must be unchanged: a new .dbf beside an old .dbt would not match.
        for (int i = 0; i < c.files.size(); ++i)
            EXPECT_EQ(readBytes(QDir(folder()).filePath(c.files.at(i))), before.at(i)) << c.what << " " << c.files.at(i).toStdString();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), folderBefore) << c.what;
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IE_LOG_FILE")), journaled) << c.what;
    }
    std::signal(SIGXFSZ, previousSignal);
}
