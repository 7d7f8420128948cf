// The importer's FTP and mail sources over real loopback servers: what the mask takes from a
// server folder, what the clean-up removes there and in a mailbox, and what a failure keeps.
#include "core/data/ConstUnit.h"
#include "core/session/TD1.h"
#include "exchange/import/ImportDocService.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePages.h"
#include "support/Pop3Server.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TestOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

using exchange::TImportDocService;

namespace {

QString sU(const char* text) { return QString::fromUtf8(text); }

// Binding to port 0 lets the system pick an unused port. The listener closes on return, so nothing
// listens there any more: a helper can take the number, or a test can use it as a port where a
// connection is refused.
int srcFreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A helper server process; its port is the first line it prints, or the one given.
class SrcHelper {
public:
    // With a port given, readiness means that the port accepts a connection; with 0, it means that
    // the helper has printed its port on standard output. A failure throws, so a test does not go
    // on against a server that is not there.
    SrcHelper(const QString& program, const QStringList& args, int port = 0)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        // Errors go straight to the test's own error stream, which leaves standard output to the
        // port line read below.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(30000)) throw std::runtime_error("a helper server did not start");
        if (port) {
            m_port = port;
            // Each try waits up to 100 ms for the connection and then sleeps 50 ms, so 200 tries
            // last at most about 30 seconds, the same limit as the other waits here.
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
    // The wait after the kill lets the process end before QProcess is destroyed. Helpers are
    // locals of a test while m_dir belongs to the fixture, so the server is stopped before the
    // folder it serves is removed.
    ~SrcHelper()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString port() const { return QString::number(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

QString ftpKit() { return QStringLiteral(VEDARII_SOURCE_DIR "/tests/support/ftp_kit.py"); }

// A file of one firm name a line, in the profile's code page.
QByteArray firmFile(const QString& name) { return platform::EncodeText(name + QStringLiteral("\r\n"), platform::CodePage::Ansi); }

// Missing parent folders are made and an existing file is replaced. The function has to return
// void because ASSERT_TRUE leaves by a plain return; that ends this helper, not the calling test.
// The file is closed on return, so a server can read the bytes at once.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden and system files are listed too, so a leftover with a leading dot would break an exact
// comparison. Sorting by name gives the lists a fixed order; subfolders are left out, and a
// missing folder gives an empty list.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A message with a subject (encoded) and, when given, one attachment.
QByteArray mailWith(int n, const QString& subject, const QByteArray& attachment)
{
    QByteArray m = "From: bank@example.com\r\nTo: user@example.com\r\nMessage-ID: <m" + QByteArray::number(n) +
                   "@example.com>\r\nSubject: =?UTF-8?B?" + subject.toUtf8().toBase64() + "?=\r\nMIME-Version: 1.0\r\n";
    // An empty attachment stands for no attachment at all, so this helper cannot build a letter
    // carrying an empty file.
    if (attachment.isEmpty())
        return m + "Content-Type: text/plain; charset=utf-8\r\n\r\nNo file today.\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
         "See the file.\r\n--b1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
         "filename=\"f" +
         QByteArray::number(n) + ".txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + attachment.toBase64() +
         "\r\n--b1--\r\n";
    return m;
}

// Each test puts files or letters on a server, describes the source with addProfile, imports with
// run, and then compares three things: the journal, the FIRM rows and what is left at the source.
// The database session td1 comes from the base class; the server root, the local folder and the
// working folder all lie under m_dir.
class ImportSourcesTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        // The base goes first because exec needs its td1. The keys 1 and 11 inserted below are the
        // period and the firm that addProfile writes into every profile, so they must change
        // together.
        SessionTest::SetUp();
        exec("INSERT INTO PERIOD (PD_KEY_ID) VALUES (1)");
        exec("INSERT INTO MY_FIRM (M_KEY_ID, M_PERIOD_ID, M_SNAME) VALUES (11, 1, 'Наша фірма')");
        QDir().mkpath(local());
        QDir().mkpath(home());
    }
    void exec(const QString& sql)
    {
        td1->RunWrite([&] { td1->Database().executeImmediate(td1->WriteTransaction(), sql); });
    }
    void exec(const char* sql) { exec(sU(sql)); }
    // The query must return a number in the first field of its first row; nothing else is read.
    int count(const QString& sql)
    {
        // The read transaction is shared with the importer and stays open. commitRetaining commits
        // it and leaves it usable for the query that follows; journal does the same.
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        const int n = q->field(0).asInteger();
        q->close();
        return n;
    }
    QString local() const { return m_dir.path() + QStringLiteral("/local"); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    // A firm profile of one name a line, with the mask "*", its sources switched on by the
    // assignment.
    int addProfile(const QString& assignment)
    {
        // Profiles get keys from 700 upwards within a test. A fresh key means an empty journal,
        // which lets a test compare the whole list of names after a run.
        const int key = m_next++;
        // All three read flags start at 0, so a profile imports from nowhere until the assignment
        // sets at least one to -1. The path and the quoted mask are filled in already, which is
        // why IMP_R_READ_FILE=-1 alone is enough for the local folder.
        exec(QStringLiteral("INSERT INTO IMP_CONF (IMP_KEY_ID, IMP_SNAME, IMP_PERIOD_ID, IMP_MF_ID, IMP_TYPE, "
                            "IMP_MASTER_DOC, IMP_M_NEW, IMP_M_UPDATE_FULL, IMP_M_UPDATE_MAIN, IMP_F_SUM_SEP, "
                            "IMP_F_SUM_MULT, IMP_F_CODEPAGE, IMP_F_DATE_FORMAT, IMP_F_DATE_SEP, IMP_R_READ_FILE, "
                            "IMP_R_READ_FTP, IMP_R_READ_EMAIL, IMP_R_PATH, IMP_R_FILENAME) VALUES (%1, 'Фірми %1', 1, 11, 0, "
                            "'FIRM', -1, -1, 0, ',', 1, 'Win', 'dd/mm/yyyy', '.', 0, 0, 0, '%2/', '\"*\"')")
                 .arg(key)
                 .arg(local()));
        // The record ends with CR LF and consists of the firm's name alone, which is the layout
        // firmFile writes. Changing one without the other would make the files unreadable to the
        // profile.
        exec(QStringLiteral("INSERT INTO IMP_TEXT (IMPT_KEY_ID, IMPT_MASTER_ID, IMPT_INDEX, IMPT_TYPE, IMPT_END_CHAR, "
                            "IMPT_SOURCE_ID, IMPT_TEXT) VALUES (%1, %1, 0, 0, ASCII_CHAR(13) || ASCII_CHAR(10), 0, "
                            "'_F_SNAME_')")
                 .arg(key));
        // The assignment is pasted in as SQL, a comma-separated list of column settings. A column
        // may appear in it once, so a test that needs another value for a column already listed
        // has to replace the text or run a second UPDATE.
        exec(QStringLiteral("UPDATE IMP_CONF SET %1 WHERE IMP_KEY_ID=%2").arg(assignment).arg(key));
        return key;
    }
    // The defaults describe a working passive login; a test passes another password to make the
    // login fail. The folder goes in as given, so "in/2024" and "/in" reach the importer as
    // different forms.
    QString ftpAssignment(const QString& port, const QString& folder, const QString& password = sU("pass")) const
    {
        return QStringLiteral("IMP_R_READ_FTP=-1, IMP_R_FTP_ADDRESS='127.0.0.1', IMP_R_FTP_PORT='%1', IMP_R_FTP_LOGIN='user', "
                              "IMP_R_FTP_PASS='%2', IMP_R_FTP_PASSIVE='-1', IMP_R_FTP_DIR='%3'")
            .arg(port, password, folder);
    }
    // The subject filter is a lower-case word, while the letters say "Виписка за 05.03": the tests
    // expect a match on part of the subject, whatever the case. "Рахунок" does not match.
    QString mailAssignment(const QString& port, const QString& password = sU("secret")) const
    {
        return QStringLiteral("IMP_R_READ_EMAIL=-1, IMP_R_EMAIL_POP3_SERVER='127.0.0.1', IMP_R_EMAIL_POP3_PORT='%1', "
                              "IMP_R_EMAIL_POP3_LOGIN='user', IMP_R_EMAIL_POP3_PASS='%2', IMP_R_EMAIL_SUBJECT='виписка'")
            .arg(port, password);
    }
    bool run(int profile, QString* errors = nullptr)
    {
        // A new service for each call means no message or state carries over from an earlier run.
        // Tests that need the warning or the not-found text, or two runs of one object, build the
        // service themselves.
        TImportDocService s;
        s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
        s.WorkFolder = m_dir.path() + QStringLiteral("/work");
        const bool ok = s.Import(profile);
        // The text is copied after success as well, so a variable reused between runs does not
        // keep an old error.
        if (errors) *errors = s.ErrorMessage;
        return ok;
    }
    // The names of the journal's files of a profile, oldest first.
    QStringList journal(int profile)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        // File names are kept in TBL_FILES, tied to the journal row by table name and key.
        // Ordering by the journal's key gives the order in which the entries were made, so the
        // tests check the order of import too.
        q->setSql(QStringLiteral("SELECT TF_FILENAME FROM IE_LOG_FILE JOIN TBL_FILES ON TF_MASTER_TABLE='IE_LOG_FILE' AND "
                                 "TF_MASTER_ID=IELF_KEY_ID WHERE IELF_CONF_ID=%1 ORDER BY IELF_KEY_ID")
                      .arg(profile));
        q->open();
        QStringList out;
        for (; !q->eof(); q->next()) out << q->field(0).asString();
        return out;
    }
    testsupport::TempDir m_dir;
    int m_next = 700;
};

TEST_F(ImportSourcesTest, TheFtpMaskTakesNoDottedNameAndTheCleanUpRemovesWhatWasImported)
{
    SrcHelper ftp(sU("/usr/bin/python3"), {ftpKit(), sU("ftp"), home()});
    // Both proxies must be told their port when they start, unlike the FTP helper, which reports
    // its own. So the number is chosen first and given twice: to the program and to SrcHelper for
    // probing.
    const int socks5Port = srcFreePort();
    SrcHelper socks5(sU("/usr/bin/microsocks"), {sU("-i"), sU("127.0.0.1"), sU("-p"), QString::number(socks5Port)},
                     socks5Port);
    const int httpPort = srcFreePort();
    testsupport::TempDir conf;
    {
        // The inner scope closes the file, so the whole configuration is on disk before tinyproxy
        // starts. The folder is declared before the process and therefore outlives it.
        QFile f(conf.filePath(sU("tinyproxy.conf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n").arg(httpPort).toLatin1());
    }
    SrcHelper http(sU("/usr/bin/tinyproxy"), {sU("-d"), sU("-c"), conf.filePath(sU("tinyproxy.conf"))}, httpPort);
    struct Case {
        const char* what;
        QString extra;
    };
    // The same import is repeated over four ways of connecting, and the result must not depend on
    // the way. An empty extra leaves the profile as ftpAssignment made it.
    const Case cases[] = {
        {"passive", QString()},
        {"active", sU(", IMP_R_FTP_PASSIVE='0'")},
        {"SOCKS5", QStringLiteral(", IMP_R_FTP_PROXY_TYPE='Socks5', IMP_R_FTP_PROXY_ADDRESS='127.0.0.1', "
                                  "IMP_R_FTP_PROXY_PORT='%1'")
                       .arg(socks5Port)},
        {"HTTP tunnel", QStringLiteral(", IMP_R_FTP_PROXY_TYPE='HTTP Tunnel', IMP_R_FTP_PROXY_ADDRESS='127.0.0.1', "
                                       "IMP_R_FTP_PROXY_PORT='%1'")
                            .arg(httpPort)},
    };
    const QString server = home() + sU("/in/2024");
    for (const Case& c : cases) {
        // The file has to be written again for each case, because the clean-up of the case before
        // removed it.
        writeFile(server + sU("/day"), firmFile(sU("ТОВ День")));
        writeFile(server + sU("/a.txt"), firmFile(sU("ТОВ Крапка")));
        const int p = addProfile(ftpAssignment(ftp.port(), sU("in/2024")));
        // This is a second UPDATE because the active case sets IMP_R_FTP_PASSIVE, which
        // ftpAssignment has set already. mid(2) drops the leading ", ": ", IMP_R_FTP_PASSIVE='0'"
        // becomes "IMP_R_FTP_PASSIVE='0'".
        if (!c.extra.isEmpty()) exec(QStringLiteral("UPDATE IMP_CONF SET %1 WHERE IMP_KEY_ID=%2").arg(c.extra.mid(2)).arg(p));
        QString errors;
        EXPECT_TRUE(run(p, &errors)) << c.what << ": " << errors.toStdString();
        EXPECT_EQ(journal(p), QStringList{sU("day")}) << c.what;
        EXPECT_EQ(namesIn(server), QStringList{sU("a.txt")}) << c.what;
        // Nothing is left to import: the journal keeps the run that found no file.
        EXPECT_TRUE(run(p, &errors)) << c.what << ": " << errors.toStdString();
        // The entry of the empty run carries the mask in place of a file name.
        EXPECT_EQ(journal(p), (QStringList{sU("day"), sU("*")})) << c.what;
    }
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Крапка'")), 0);

    // A folder that cannot be made (a file holds its name) fails the run, naming it.
    writeFile(home() + sU("/blocked"), firmFile(sU("ТОВ Файл")));
    const int blocked = addProfile(ftpAssignment(ftp.port(), sU("blocked/2025")));
    QString why;
    EXPECT_FALSE(run(blocked, &why));
    // The message quotes the whole folder from the profile, although it is the first part,
    // "blocked", that cannot be entered.
    EXPECT_TRUE(why.contains(sU("каталог 'blocked/2025'"))) << why.toStdString();

    // A folder missing on the server is made; "/in" is entered from the server's root.
    const int made = addProfile(ftpAssignment(ftp.port(), sU("new/2025")));
    // The new folder is empty, so this is a successful run without files; the folder on disk is
    // what proves the step.
    EXPECT_TRUE(run(made));
    EXPECT_TRUE(QFileInfo(home() + sU("/new/2025")).isDir());
    writeFile(home() + sU("/in/day"), firmFile(sU("ТОВ Корінь")));
    const int rooted = addProfile(ftpAssignment(ftp.port(), sU("/in")));
    EXPECT_TRUE(run(rooted));
    // The folder "in" still holds the subfolder "2024" from the cases above. Its name has no dot
    // either, so a journal with just "day" shows that the mask takes files and does not go into
    // folders.
    EXPECT_EQ(journal(rooted), QStringList{sU("day")});
    EXPECT_FALSE(QFile::exists(home() + sU("/in/day")));
}

TEST_F(ImportSourcesTest, FolderAndFtpTogetherRemoveOnlyWhatEachFetchedAndAWrongPasswordRemovesNothing)
{
    SrcHelper ftp(sU("/usr/bin/python3"), {ftpKit(), sU("ftp"), home()});
    const QString server = home() + sU("/in/2024");
    writeFile(server + sU("/day"), firmFile(sU("ТОВ День")));
    writeFile(server + sU("/a.txt"), firmFile(sU("ТОВ Крапка")));
    writeFile(local() + sU("/b.txt"), firmFile(sU("ТОВ Бе")));
    // The name "day" exists in both places with different contents, so two files of one name meet
    // in one run and each source has to lose its own.
    writeFile(local() + sU("/day"), firmFile(sU("ТОВ Місцевий")));

    // A wrong password: the run fails naming the server, and nothing goes anywhere.
    const int wrong = addProfile(sU("IMP_R_READ_FILE=-1, ") + ftpAssignment(ftp.port(), sU("in/2024"), sU("bad")));
    QString errors;
    EXPECT_FALSE(run(wrong, &errors));
    EXPECT_TRUE(errors.contains(sU("127.0.0.1:") + ftp.port())) << errors.toStdString();
    // The local folder was readable, yet its files are neither journaled nor removed: one source
    // that cannot be read stops the run before anything is imported from the other.
    EXPECT_TRUE(journal(wrong).isEmpty());
    EXPECT_EQ(namesIn(server), (QStringList{sU("a.txt"), sU("day")}));
    EXPECT_EQ(namesIn(local()), (QStringList{sU("b.txt"), sU("day")}));

    // The folder's mask takes every file, the server's no dotted name.
    const int both = addProfile(sU("IMP_R_READ_FILE=-1, ") + ftpAssignment(ftp.port(), sU("in/2024")));
    EXPECT_TRUE(run(both, &errors)) << errors.toStdString();
    // "b.txt" comes from the folder, where "*" takes dotted names; "a.txt" on the server is passed
    // over by the same mask. The two "day" entries are the local file and the server's.
    EXPECT_EQ(journal(both), (QStringList{sU("b.txt"), sU("day"), sU("day")}));
    EXPECT_TRUE(namesIn(local()).isEmpty());
    EXPECT_EQ(namesIn(server), QStringList{sU("a.txt")});
    const QString left = m_dir.filePath(sU("ftp-after-cleanup.txt"));
    {
        // The file must be closed before KeepTestOutput is given its path, hence the scope.
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& name : namesIn(server)) f.write(name.toUtf8() + '\n');
    }
    testsupport::KeepTestOutput(left, sU("ftp-after-cleanup.txt"));
}

TEST_F(ImportSourcesTest, AServerFileThatCannotBeDeletedLeavesTheImportSuccessfulWithAWarning)
{
    SrcHelper ftp(sU("/usr/bin/python3"), {ftpKit(), sU("ftp"), home()});
    const QString server = home() + sU("/in/2024");
    writeFile(server + sU("/day"), firmFile(sU("ТОВ Залишений")));
    // The server lets this user read but not delete.
    const int p = addProfile(ftpAssignment(ftp.port(), sU("in/2024")).replace(sU("LOGIN='user'"), sU("LOGIN='reader'")));
    // The service is built here, not through run, because the test reads WarningMessage and then
    // imports again with the same object to see that the warning is reset.
    TImportDocService s;
    s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    s.WorkFolder = m_dir.path() + QStringLiteral("/work");
    EXPECT_TRUE(s.Import(p)) << s.ErrorMessage.toStdString();
    // A failed deletion comes after the import is done, so it goes to WarningMessage alone: the
    // result stays true and ErrorMessage stays empty.
    EXPECT_TRUE(s.ErrorMessage.isEmpty()) << s.ErrorMessage.toStdString();
    EXPECT_TRUE(s.WarningMessage.contains(sU("файл «day» імпортовано, але не стерто"))) << s.WarningMessage.toStdString();
    // The records are there, the file stays on the server.
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Залишений'")), 1);
    EXPECT_EQ(journal(p), QStringList{sU("day")});
    EXPECT_EQ(namesIn(server), QStringList{sU("day")});
    // A later run with nothing wrong starts without the old warning.
    const int clean = addProfile(sU("IMP_R_READ_FILE=-1"));
    // The local folder is empty, so this run finds no file and still counts as a success.
    EXPECT_TRUE(s.Import(clean)) << s.ErrorMessage.toStdString();
    EXPECT_TRUE(s.WarningMessage.isEmpty()) << s.WarningMessage.toStdString();
}

TEST_F(ImportSourcesTest, MailCleanUpDeletesOnlyTheMessagesThatPassedTheFiltersAndWereImported)
{
    // The letters differ in one condition each: the first has the subject and a file, the second a
    // file under another subject, the third the subject but no file. So just the first may be
    // imported and deleted.
    const QList<QByteArray> box{mailWith(1, sU("Виписка за 05.03"), firmFile(sU("ТОВ Виписка"))),
                                mailWith(2, sU("Рахунок"), firmFile(sU("ТОВ Рахунок"))),
                                mailWith(3, sU("Виписка"), QByteArray())};
    {
        // A wrong password: the run fails and nothing is deleted.
        testsupport::Pop3Server pop(box);
        const int p = addProfile(mailAssignment(pop.port(), sU("wrong")));
        QString errors;
        EXPECT_FALSE(run(p, &errors));
        EXPECT_FALSE(errors.isEmpty());
        EXPECT_TRUE(pop.deleted().isEmpty());
        EXPECT_TRUE(journal(p).isEmpty());
    }
    {
        // A file that fails to import (the profile reads DBF) deletes nothing.
        testsupport::Pop3Server pop(box);
        const int p = addProfile(mailAssignment(pop.port()) + sU(", IMP_TYPE=1"));
        EXPECT_FALSE(run(p));
        EXPECT_TRUE(pop.deleted().isEmpty());
    }
    testsupport::Pop3Server pop(box);
    const int p = addProfile(mailAssignment(pop.port()));
    QString errors;
    EXPECT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(journal(p), QStringList{sU("f1.txt")});
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Виписка'")), 1);
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Рахунок'")), 0);
    // The server reports positions in the mailbox, counted from 1.
    EXPECT_EQ(pop.deleted(), QStringList{sU("1")});
    // The clean-up is the second session: from its login on.
    const QStringList commands = pop.commands();
    // The first login reads the mailbox and the second deletes. The counter goes up just on a USER
    // command, and second stays -1 when there was one login, which the ASSERT below catches before
    // mid uses it.
    int second = -1, logins = 0;
    for (int i = 0; i < commands.size(); ++i)
        if (commands.at(i).startsWith(sU("USER")) && ++logins == 2) second = i;
    ASSERT_GE(second, 0) << commands.join(u'|').toStdString();
    const QStringList cleanUp = commands.mid(second);
    QStringList deletes;
    for (const QString& c : cleanUp)
        if (c.startsWith(sU("DELE"))) deletes << c;
    // This checks the commands sent, not their effect, so a DELE for another letter would show
    // even if the server had not carried it out.
    EXPECT_EQ(deletes, QStringList{sU("DELE 1")}) << cleanUp.join(u'|').toStdString();
    const QString log = m_dir.filePath(sU("pop3-cleanup.log"));
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& c : cleanUp) f.write(c.toUtf8() + '\n');
    }
    testsupport::KeepTestOutput(log, sU("pop3-cleanup.log"));
}

// A text file mailed as mail programs attach one, a text/plain part marked as an attachment (Python's
// email package writes the letter), is found in the mailbox and imported, every letter of its own
// code page as written; the letter is then deleted as any imported one is.
TEST_F(ImportSourcesTest, ATextFileAttachedAsTextIsFoundInTheMailboxAndImported)
{
    // Two lines make two records. Letters such as "і" and "Ґ" would come out changed if the bytes
    // were read in the wrong code page, so the exact names found later prove that the text
    // survived.
    const QByteArray firms = platform::EncodeText(sU("ТОВ Мрія\r\nПП Іваненко Ґ.\r\n"), platform::CodePage::Ansi);
    const QString path = m_dir.filePath(sU("firms.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(firms);
    }
    QProcess python;
    // The attachment is handed over as bytes, so its text/plain part names no charset and the
    // importer gets no hint of the code page from the letter. The SMTP policy writes CR LF line
    // ends, as a mail server would deliver them.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, email.message, email.policy\n"
                                 "m = email.message.EmailMessage()\n"
                                 "m['From'] = 'bank@example.com'\n"
                                 "m['To'] = 'user@example.com'\n"
                                 "m['Subject'] = 'Виписка за 05.03'\n"
                                 "m.set_content('Фірми у вкладенні.')\n"
                                 "m.add_attachment(open(sys.argv[1], 'rb').read(), maintype='text', subtype='plain', "
                                 "filename='firms.txt')\n"
                                 "sys.stdout.buffer.write(m.as_bytes(policy=email.policy.SMTP))\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QByteArray letter = python.readAllStandardOutput();
    // These two checks make sure that the letter has the form under test. If Python failed, the
    // letter is empty and its error text is shown here, not as a puzzling import failure later.
    ASSERT_TRUE(letter.contains("Content-Type: text/plain")) << python.readAllStandardError().toStdString();
    ASSERT_TRUE(letter.contains("Content-Disposition: attachment; filename=\"firms.txt\"")) << letter.toStdString();
    testsupport::Pop3Server pop({letter});
    // The mask is the exact file name here, inside its own double quotes as in the "*" of the
    // other profiles.
    const int p = addProfile(mailAssignment(pop.port()) + sU(", IMP_R_FILENAME='\"firms.txt\"'"));
    QString errors;
    EXPECT_TRUE(run(p, &errors)) << errors.toStdString();
    EXPECT_EQ(journal(p), QStringList{sU("firms.txt")});
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Мрія'")), 1);
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ПП Іваненко Ґ.'")), 1);
    EXPECT_EQ(pop.deleted(), QStringList{sU("1")});
}

// A letter cut in the middle of its file is named as unreadable (not taken for a mailbox
// without the file), stays on the server, and the whole letters are imported; a cut letter
// whose subject is not the profile's is left alone.
TEST_F(ImportSourcesTest, ACutLetterIsToldAsUnreadableAndTheOthersAreImported)
{
    const QByteArray whole = mailWith(3, sU("Виписка за 06.03"), firmFile(sU("ТОВ Ціла")));
    // Repeating makes the file long enough for the cut: 14 characters by 40 is 560 bytes, or 748
    // in base64. Taking 300 bytes off the end removes the closing boundary and part of the data,
    // while the headers and the attachment's name stay whole.
    const QByteArray cut = mailWith(2, sU("Виписка за 05.03"), firmFile(sU("ТОВ Обрізана")).repeated(40));
    const QByteArray cutElse = mailWith(4, sU("Реклама"), firmFile(sU("ТОВ Інша")).repeated(40));
    {
        // Only the cut one: the run says what is wrong with it, not that no letter was there.
        testsupport::Pop3Server pop({cut.left(cut.size() - 300)});
        const int p = addProfile(mailAssignment(pop.port()));
        // The service is used directly because NotFoundMessage must be checked: a damaged letter
        // has to be told as an error, not as an empty mailbox.
        TImportDocService s;
        s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
        s.WorkFolder = m_dir.path() + QStringLiteral("/work");
        EXPECT_FALSE(s.Import(p));
        EXPECT_TRUE(s.NotFoundMessage.isEmpty()) << s.NotFoundMessage.toStdString();
        EXPECT_FALSE(s.ErrorMessage.contains(sU("немає листа з вкладенням"))) << s.ErrorMessage.toStdString();
        // The position, subject and sender can still be named because the cut is at the end of the
        // letter, far behind its headers.
        EXPECT_TRUE(s.ErrorMessage.contains(sU("Поштова скринька user на сервері 127.0.0.1: Лист 1 (uid-1) «Виписка за "
                                               "05.03» від bank@example.com: лист пошкоджений і не може бути прочитаний")))
            << s.ErrorMessage.toStdString();
        EXPECT_TRUE(s.ErrorMessage.contains(sU("Лист не імпортовано, він залишається у скриньці."))) << s.ErrorMessage.toStdString();
    }
    // The whole letter stands between two damaged ones, at position 2, so its import shows that a
    // damaged letter does not stop the reading. Its own number 3 does not matter to the server.
    testsupport::Pop3Server pop({cut.left(cut.size() - 300), whole, cutElse.left(cutElse.size() - 300)});
    const int p = addProfile(mailAssignment(pop.port()));
    QString errors;
    // The result is false although one letter was imported: a single unreadable letter that
    // matches the profile is enough.
    EXPECT_FALSE(run(p, &errors));
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Ціла'")), 1);
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Обрізана'")), 0);
    EXPECT_EQ(errors.count(sU("лист пошкоджений")), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains(sU("Реклама"))) << errors.toStdString();
    EXPECT_EQ(pop.deleted(), QStringList{sU("2")});
}

TEST_F(ImportSourcesTest, AFailedLaterFileLeavesItselfOnTheServerButNotTheFilesCommittedBeforeIt)
{
    SrcHelper ftp(sU("/usr/bin/python3"), {ftpKit(), sU("ftp"), home()});
    const QString server = home() + sU("/in");
    writeFile(server + sU("/day"), firmFile(sU("ТОВ День")));
    // A name longer than a firm's name can be: the file fails.
    writeFile(server + sU("/zz"), firmFile(QString(400, u'Ж')));
    const int p = addProfile(ftpAssignment(ftp.port(), sU("in")));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    // The failed file is journaled as refused, with its reason.
    EXPECT_EQ(journal(p), (QStringList{sU("day"), sU("zz")})) << errors.toStdString();
    // The note is matched by its beginning and its end, which leaves the field's name between them
    // open. The numbers follow from the data: 400 letters against a limit of 250, in the first
    // record on the first line.
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM TBL_FILES WHERE TF_FILENAME='zz' AND TF_NOTES STARTING WITH 'Не імпортовано: "
                       "Файл «zz», запис 1, рядок 1, ' AND TF_NOTES CONTAINING 'має 400 символів, а поле вміщує не більше "
                       "250. Файл не імпортовано і не видалено.'")),
              1)
        << errors.toStdString();
    // The file imported before the failure is gone, so the clean-up covers what was committed even
    // when the run as a whole fails.
    EXPECT_EQ(namesIn(server), QStringList{sU("zz")});
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ День'")), 1);
}

TEST_F(ImportSourcesTest, HostileRemoteNamesNeverLeaveTheWorkingFolderAndAreNamed)
{
    const QString work = QDir(m_dir.path() + sU("/work")).absolutePath();
    // The global generator is seeded anew for each run, so the names differ every time; a failing
    // name is printed with the assertion.
    auto* random = QRandomGenerator::global();
    // Separators, dots and control characters are mixed with ordinary text. The zero character is
    // built from QChar because a literal would end at it.
    const QString pieces[] = {sU("/"), sU("\\"), sU(".."), sU("."), sU("\t"), sU("\n"), sU("\r"), QString(QChar(0)),
                              QString(QChar(0x7f)), QString(QChar(0x85)), sU("день"), sU("a"), sU(" "), sU("*")};
    int refused = 0;
    for (int i = 0; i < 10000; ++i) {
        QString name;
        const int parts = 1 + int(random->bounded(8));
        for (int k = 0; k < parts; ++k) name += pieces[random->bounded(int(std::size(pieces)))];
        // One name in a hundred gets 10000 more characters, which forces the length rule into
        // play.
        if (i % 100 == 0) name += QString(10000, u'x');
        // An empty result means that the name is refused; otherwise the result is the full path of
        // the working copy.
        const QString copy = exchange::FtpWorkingCopy(work, name);
        if (copy.isEmpty()) {
            ++refused;
            const QString text = exchange::FtpRefusedNameText(sU("127.0.0.1:21"), name);
            EXPECT_TRUE(text.contains(sU("127.0.0.1:21")) && text.contains(sU("не отримано"))) << text.toStdString();
            continue;
        }
        const QFileInfo info(copy);
        // The copy must lie directly in the working folder under the whole name with "ftp_" before
        // it. The prefix turns "..", for one, into the plain file name "ftp_..", while a separator
        // left in the name would change the parent folder and fail here.
        ASSERT_EQ(info.absolutePath(), work) << name.toStdString();
        ASSERT_EQ(info.fileName(), sU("ftp_") + name) << name.toStdString();
        // The limit is in bytes, not letters: "день" takes 8 bytes in UTF-8.
        ASSERT_LE(info.fileName().toUtf8().size(), 255);
    }
    // Without this the loop could pass with the refusing branch not run at all.
    EXPECT_GT(refused, 0);
}

TEST_F(ImportSourcesTest, ARefusedServerNameStaysThereAndIsNamedInTheRunsMessages)
{
    SrcHelper ftp(sU("/usr/bin/python3"), {ftpKit(), sU("ftp"), home()});
    const QString server = home() + sU("/in");
    writeFile(server + sU("/day"), firmFile(sU("ТОВ День")));
    // A hexadecimal escape takes in all hex digits that follow it. It ends after 01 here because
    // "n" is not one; a name going on with a letter from a to f would need the literal split.
    writeFile(server + sU("/bad\x01name"), firmFile(sU("ТОВ Злий")));
    const int p = addProfile(ftpAssignment(ftp.port(), sU("in")));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    // The control character is spelled out by its code, so the message stays readable and still
    // identifies the file.
    EXPECT_TRUE(errors.contains(sU("bad(символ з кодом 1)name"))) << errors.toStdString();
    EXPECT_EQ(journal(p), QStringList{sU("day")});
    EXPECT_EQ(namesIn(server), QStringList{sU("bad\x01name")});
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Злий'")), 0);
}

} // namespace

// A letter forwarded with its file (message/rfc822 inside the letter) brings that file: it is
// imported, and the letter deleted as any imported one is.
TEST_F(ImportSourcesTest, AFileInsideAForwardedLetterIsImported)
{
    // The forwarded letter is complete, with the attachment "f9.txt" and the boundary "b1". The
    // outer letter uses "outer", so the two sets of parts do not run into each other.
    const QByteArray inner = mailWith(9, sU("Виписка банку"), firmFile(sU("ТОВ Переслана")));
    const QByteArray letter =
        "From: boss@example.com\r\nTo: user@example.com\r\nMessage-ID: <fwd@example.com>\r\nSubject: =?UTF-8?B?" +
        sU("Fwd: Виписка банку").toUtf8().toBase64() +
        "?=\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n--outer\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n\r\nForwarded, see below.\r\n--outer\r\n"
        "Content-Type: message/rfc822\r\nContent-Disposition: inline\r\n\r\n" +
        inner + "\r\n--outer--\r\n";
    testsupport::Pop3Server pop({letter});
    const int p = addProfile(mailAssignment(pop.port()));
    TImportDocService s;
    s.SetConnection(td1->Database(), td1->ReadTransaction(), td1->WriteTransaction());
    s.WorkFolder = m_dir.path() + QStringLiteral("/work");
    EXPECT_TRUE(s.Import(p)) << s.ErrorMessage.toStdString();
    EXPECT_TRUE(s.NotFoundMessage.isEmpty()) << s.NotFoundMessage.toStdString();
    EXPECT_EQ(journal(p), QStringList{sU("f9.txt")});
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Переслана'")), 1);
    // The forwarded letter is a part of letter 1, so that one deletion covers both.
    EXPECT_EQ(pop.deleted(), QStringList{sU("1")});
}

// A letter whose file the profile refuses (a zip sent to a text profile) is refused alone,
// named by its subject and sender, and stays in the mailbox; the letters after it are imported
// and deleted.
TEST_F(ImportSourcesTest, ARefusedAttachmentRefusesItsLetterAloneAndTheOtherLettersAreImported)
{
    // The length is given because the data contains zero bytes; without it the array would end
    // after five bytes. "PK" with 3 and 4 is the signature that opens a zip file.
    QByteArray zip("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    for (int i = 0; i < 4096; ++i) zip += char(QRandomGenerator::global()->bounded(256));
    QByteArray refused = mailWith(1, sU("Виписка архівом"), zip);
    // mailWith names its files by number, so the name is changed in the finished letter. If the
    // text in mailWith changes, this replace finds nothing and the names expected below no longer
    // match.
    refused.replace("filename=\"f1.txt\"", "filename=\"a-archive.zip\"");
    QByteArray good = mailWith(2, sU("Виписка за 07.03"), firmFile(sU("ТОВ Добра")));
    good.replace("filename=\"f2.txt\"", "filename=\"b-firms.txt\"");
    testsupport::Pop3Server pop({refused, good});
    const int p = addProfile(mailAssignment(pop.port()));
    QString errors;
    EXPECT_FALSE(run(p, &errors));
    EXPECT_EQ(count(sU("SELECT COUNT(*) FROM FIRM WHERE F_SNAME='ТОВ Добра'")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(sU("лист «Виписка архівом» від bank@example.com (uid-1): Файл «a-archive.zip»")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(sU("Лист не імпортовано, він залишається у скриньці."))) << errors.toStdString();
    // The refused file has its journal entry too, ahead of the imported one.
    EXPECT_EQ(journal(p), (QStringList{sU("a-archive.zip"), sU("b-firms.txt")}));
    EXPECT_EQ(pop.deleted(), QStringList{sU("2")});
}

// What failed in reading the mailbox is told in the user's words, as a letter's sending tells
// it, with the server's own answer after it.
TEST_F(ImportSourcesTest, MailboxFailuresAreToldInUkrainian)
{
    // The letter would match the profile and could be imported, so an empty deleted list at the
    // end shows that the failures left it alone.
    testsupport::Pop3Server pop({mailWith(1, sU("Виписка"), firmFile(sU("ТОВ Ніяка")))});
    const QString closed = QString::number(srcFreePort());
    struct Case {
        // The field what labels a failed check, and said is the beginning of the expected message.
        // It stops at the opening bracket because the answer after it is not fixed, which is why
        // startsWith is used below.
        const char* what;
        QString assignment;
        QString said;
    } cases[] = {
        {"a wrong password", mailAssignment(pop.port(), sU("wrong")),
         sU("Поштова скринька 127.0.0.1 не прочитана: Поштовий сервер «127.0.0.1:%1» не прийняв логін або пароль (")
             .arg(pop.port())},
        {"nobody at the port", mailAssignment(closed),
         sU("Поштова скринька 127.0.0.1 не прочитана: Не вдалося з’єднатися з поштовим сервером «127.0.0.1:%1»: "
            "перевірте сервер і порт (")
             .arg(closed)},
    };
    for (const Case& c : cases) {
        const int p = addProfile(c.assignment);
        QString errors;
        EXPECT_FALSE(run(p, &errors)) << c.what;
        EXPECT_TRUE(errors.startsWith(c.said)) << c.what << ": " << errors.toStdString();
    }
    EXPECT_TRUE(pop.deleted().isEmpty());
}
