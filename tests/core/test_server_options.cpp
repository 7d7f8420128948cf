// The server options dialog, the server search and the attach test: the profile's
// fields and their check, the scan of the local host (against a real Firebird server
// when VEDARII_TEST_SERVER names one), why an attach failed, and closing during a scan.
#include "core/session/FirebirdOptionsForm.h"
#include "core/session/Profiles.h"
#include "core/session/ServerSearch.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "support/FileDialogListing.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/TextPastSize.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the options dialog, the search and the attach check, for the most part without a Firebird
// server. A form test appends a row to a profile held in memory, builds the dialog over it and
// then reads both sides. Candidate addresses are set by hand before a scan, so it knocks at chosen
// hosts, and waiting means processing events so that signals can arrive. The server tests reuse
// that fixture with a database created once for the suite and dropped at its end, and are skipped
// when the environment names no server.
const QString kSoName = QStringLiteral("Name");
const QString kSoAlias = QStringLiteral("Alias");
const QString kSoServer = QStringLiteral("ServerName");
const QString kSoPort = QStringLiteral("ServerPort");
const QString kSoLogin = QStringLiteral("ServerLogin");
const QString kSoPassword = QStringLiteral("ServerPassword");

// The test server "host/port" and the folder it writes databases into.
struct SoTestServer {
    QString host;
    int port = 0;
    QString dir;
    // All three parts are needed. Port 0 stands for an absent or unreadable address.
    bool valid() const { return port > 0 && !host.isEmpty() && !dir.isEmpty(); }
};

SoTestServer soTestServer()
{
    SoTestServer s;
    const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
    const int slash = address.indexOf(QLatin1Char('/'));
    // Both a missing slash (-1) and an empty host (0) are refused. "localhost/3055" gives the host
    // "localhost" and the port 3055; plain "localhost" leaves the port at 0, so valid() is false.
    if (slash > 0) {
        s.host = address.left(slash);
        s.port = address.mid(slash + 1).toInt();
    }
    s.dir = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR");
    return s;
}

// A port on 127.0.0.1 where nothing listens.
int soClosedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that no longer listens reports port 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

// Returns true as soon as done() holds, without processing any event if it holds at the start, and
// false once timeoutMs has passed.
bool soWaitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        // The sockets and timers being waited for report through this thread's event loop; a plain
        // sleep would hold back the very signals done() depends on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Points the program folder at a temporary one, with or without the embedded server.
class SoProgramFolder {
public:
    // The embedded case differs by one empty file named "firebird-embedded"; its presence is what
    // counts, not its content.
    explicit SoProgramFolder(bool embedded)
    {
        if (embedded) {
            QFile f(m_dir.filePath(QStringLiteral("firebird-embedded")));
            f.open(QIODevice::WriteOnly);
        }
        core::setProgramFolder(m_dir.path() + QLatin1Char('/'));
    }
    // The setting is shared by the whole process. It is reset before m_dir is destroyed, so it
    // does not go on naming a removed folder. Destroying an older object after a newer one was
    // made would also wipe the newer one's setting, so the old one has to go first.
    ~SoProgramFolder() { core::setProgramFolder(QString()); }

private:
    testsupport::TempDir m_dir;
};

} // namespace

// --- the dialog's fields -----------------------------------------------------------

class ServerOptionsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        messages = std::make_unique<testsupport::MessageRecorder>();
        folder = std::make_unique<SoProgramFolder>(false);
        // The field definitions come before createDataSet(), which builds the row layout from
        // them.
        profile.setFieldDefs(core::ProfileFieldDefs());
        profile.createDataSet();
    }
    void TearDown() override
    {
        // The form goes first because it works on the profile and may still use the program folder
        // and the message recorder.
        form.reset();
        folder.reset();
        messages.reset();
    }

    // A new profile row as the profile dialog appends it.
    void appendProfile(const QString& server, int port, const QString& alias, const QString& login,
                       const QString& password, const QString& name = QStringLiteral("Основна база"))
    {
        // The row is appended but not posted, so a test starts with a record still being inserted.
        // An empty text or a port of 0 leaves its field unset instead of writing a value, which
        // lets a test see what the dialog or a scan fills in.
        profile.append();
        if (!name.isEmpty()) profile.setValue(kSoName, name);
        if (!alias.isEmpty()) profile.setValue(kSoAlias, alias);
        if (!server.isEmpty()) profile.setValue(kSoServer, server);
        if (port > 0) profile.setValue(kSoPort, port);
        if (!login.isEmpty()) profile.setValue(kSoLogin, login);
        if (!password.isEmpty()) profile.setValue(kSoPassword, password);
    }

    // Finds a widget of the form by its object name. The tests depend on these names, so a widget
    // renamed in the dialog fails here with the missing name printed.
    template <class T>
    T* child(const char* name)
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Types a new text into an edit as a user would.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        // The selection makes insert() replace the old text instead of adding to it. An empty text
        // needs del(), which removes the selection.
        edit->selectAll();
        if (text.isEmpty()) edit->del();
        else edit->insert(text);
    }

    std::unique_ptr<testsupport::MessageRecorder> messages;
    std::unique_ptr<SoProgramFolder> folder;
    data::MemDataSet profile;
    // Declared after profile, whose address it is given, so it is also destroyed before it.
    std::unique_ptr<TFirebirdOptionsForm> form;
};

TEST_F(ServerOptionsFormTest, ShowsTheProfileAndWritesWhatIsTyped)
{
    appendProfile(QStringLiteral("srv1"), 3055, QStringLiteral("DIR_URIV5"), QStringLiteral("LOGIN1"),
                  QStringLiteral("secret123"));
    form = std::make_unique<TFirebirdOptionsForm>(&profile);

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Настройки доступу до бази даних"));
    EXPECT_EQ(child<QLineEdit>("NameDBEdit")->text(), QStringLiteral("Основна база"));
    EXPECT_EQ(child<QLineEdit>("ServerNameDBEdit")->text(), QStringLiteral("srv1"));
    EXPECT_EQ(child<QLineEdit>("ServerPortDBEdit")->text(), QStringLiteral("3055"));
    EXPECT_EQ(child<QLineEdit>("ServerLoginDBEdit")->text(), QStringLiteral("LOGIN1"));
    auto* password = child<QLineEdit>("ServerPasswordDBEdit");
    EXPECT_EQ(password->text(), QStringLiteral("secret123"));
    // Password mode masks what is drawn, while text() still returns the real value, so both can be
    // checked.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    auto* alias = child<QComboBox>("AliasCB");
    EXPECT_EQ(alias->currentText(), QStringLiteral("DIR_URIV5"));
    EXPECT_EQ(alias->toolTip(), QStringLiteral("Псевдонім або каталог бази даних на сервері"));
    QStringList choices;
    for (int i = 0; i < alias->count(); ++i) choices << alias->itemText(i);
    // Compares the order of the aliases as well as their names.
    EXPECT_EQ(choices, core::ListDatabaseAliases());
    // Fixes the length of the alias list: adding or removing an alias needs a new number here.
    EXPECT_EQ(choices.size(), 13);

    // Typing goes into the profile row; a change made to the row shows in the edits.
    typeInto(child<QLineEdit>("ServerNameDBEdit"), QStringLiteral("srv2"));
    typeInto(child<QLineEdit>("ServerPortDBEdit"), QStringLiteral("3051"));
    alias->setCurrentText(QStringLiteral("DB7"));
    EXPECT_EQ(profile.asString(kSoServer), QStringLiteral("srv2"));
    EXPECT_EQ(profile.asInteger(kSoPort), 3051);
    EXPECT_EQ(profile.asString(kSoAlias), QStringLiteral("DB7"));
    profile.setValue(kSoLogin, QStringLiteral("OTHER"));
    EXPECT_EQ(child<QLineEdit>("ServerLoginDBEdit")->text(), QStringLiteral("OTHER"));

    // An existing row is put into edit mode by typing.
    profile.post();
    // Makes sure the row has left the insert state; otherwise the Edit state below would not prove
    // that typing caused it.
    ASSERT_EQ(profile.state(), data::MemDataSet::State::Browse);
    typeInto(child<QLineEdit>("NameDBEdit"), QStringLiteral("Друга"));
    EXPECT_EQ(profile.state(), data::MemDataSet::State::Edit);
    EXPECT_EQ(profile.asString(kSoName), QStringLiteral("Друга"));
}

// The profile's texts hold 255 characters: one typed or pasted past them is refused with a
// message naming the field, and the profile keeps what the field shows.
TEST_F(ServerOptionsFormTest, TheProfilesTextsAreRefusedPastTheirSize)
{
    appendProfile(QStringLiteral("srv1"), 3055, QStringLiteral("DIR_URIV5"), QStringLiteral("LOGIN1"),
                  QStringLiteral("secret123"));
    form = std::make_unique<TFirebirdOptionsForm>(&profile);
    form->show();
    const struct {
        const char* edit;
        const char* caption;
        // A reference is enough, since the field names are constants that outlive this array.
        const QString& field;
    } cases[] = {
        {"NameDBEdit", "Назва профілю", kSoName},
        {"ServerNameDBEdit", "Сервер", kSoServer},
        {"ServerLoginDBEdit", "Логін", kSoLogin},
        {"ServerPasswordDBEdit", "Пароль", kSoPassword},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        testsupport::expectRefusedPastSize(child<QLineEdit>(c.edit), 255, QString::fromUtf8(c.caption), *messages);
        // The row has to hold exactly the 255 characters that fit, so the refused one reached
        // neither the edit nor the profile.
        EXPECT_EQ(profile.asString(c.field), testsupport::filledToSize(255));
    }
}

TEST_F(ServerOptionsFormTest, SaveNeedsAllSixFields)
{
    struct Case {
        const char* edit;
        const char* field;
    };
    // The five plain edits go through the loop. The alias is a combo box and is tested on its own
    // after it.
    const Case cases[] = {{"NameDBEdit", "Name"},          {"ServerNameDBEdit", "ServerName"},
                          {"ServerPortDBEdit", "ServerPort"}, {"ServerLoginDBEdit", "ServerLogin"},
                          {"ServerPasswordDBEdit", "ServerPassword"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Every round starts from a full row, so when saving becomes disabled the one emptied
        // field must be the cause.
        appendProfile(QStringLiteral("srv"), 3055, QStringLiteral("DIR_URIV5"), QStringLiteral("LOGIN1"),
                      QStringLiteral("secret123"));
        form = std::make_unique<TFirebirdOptionsForm>(&profile);
        EXPECT_TRUE(form->SaveAction()->isEnabled());
        typeInto(child<QLineEdit>(c.edit), QString());
        // This holds for the integer port too: an emptied edit leaves the field without a value,
        // not with 0.
        EXPECT_TRUE(profile.asString(QLatin1String(c.field)).isEmpty());
        EXPECT_FALSE(form->SaveAction()->isEnabled());

        // Hidden (the automatic set-up): nothing shown, nothing closed.
        messages->clear();
        // Save() is called directly, past the disabled action, because it has to make the same
        // check itself.
        EXPECT_FALSE(form->Save());
        EXPECT_TRUE(messages->texts().isEmpty());
        // Shown: the user is told.
        form->show();
        // The same call with the same data; only the visibility of the form has changed, and that
        // decides whether a message appears.
        EXPECT_FALSE(form->Save());
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не всі поля заповнені.")});
        EXPECT_TRUE(form->isVisible());
        // The form is removed while its row still exists. cancel() then drops the row, which was
        // never posted, so the next round appends to a clean data set.
        form.reset();
        profile.cancel();
    }

    // The alias too, and with all six the dialog closes with OK.
    appendProfile(QStringLiteral("srv"), 3055, QString(), QStringLiteral("LOGIN1"), QStringLiteral("secret123"));
    form = std::make_unique<TFirebirdOptionsForm>(&profile);
    EXPECT_FALSE(form->SaveAction()->isEnabled());
    // The sixth value arrives through the combo box, and that alone has to enable saving on a form
    // that is already built.
    child<QComboBox>("AliasCB")->setCurrentText(QStringLiteral("DIR_URIV5_DEMO"));
    EXPECT_TRUE(form->SaveAction()->isEnabled());
    form->show();
    messages->clear();
    EXPECT_TRUE(form->Save());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(ServerOptionsFormTest, EmbeddedServerScanTakesThisComputerWithoutTheNetwork)
{
    folder.reset();   // before the next one points the program folder elsewhere
    folder = std::make_unique<SoProgramFolder>(true);
    // The server and the profile name are left unset, so the values checked after the scan must
    // have come from the scan.
    appendProfile(QString(), 3055, QStringLiteral("/data/base.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("pw"),
                  QString());
    int done = 0;
    // A progress bar and a callback belonging to the caller are handed over, to see in what state
    // the scan leaves them.
    QProgressBar callerBar;
    form = std::make_unique<TFirebirdOptionsForm>(&profile, &callerBar, [&done] { ++done; });
    // Nothing may be knocked at: a walk would find no candidate anyway.
    form->Search().setCandidates({core::ServerHost{QStringLiteral("203.0.113.1"), QStringLiteral("203.0.113.1"), {}}});
    EXPECT_TRUE(form->OpenDirAction()->isEnabled());

    // Starts the scan and returns when it has ended, so the results can be read at once.
    form->RunScanAndWait();
    const data::MemDataSet& list = form->ListCDS();
    ASSERT_EQ(list.recordCount(), 1);
    // The list pairs the computer's own name with the loopback address. The name, not the address,
    // is what goes into the profile below.
    EXPECT_EQ(list.value(0, list.fieldIndex(QStringLiteral("Name"))).toString(), QHostInfo::localHostName());
    EXPECT_EQ(list.value(0, list.fieldIndex(QStringLiteral("Ip"))).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(list.value(0, list.fieldIndex(QStringLiteral("Firebird"))).toBool());
    EXPECT_EQ(profile.asString(kSoServer), QHostInfo::localHostName());
    EXPECT_EQ(profile.asString(kSoName), QStringLiteral("Основна база"));
    // The callback has to run exactly once per scan.
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(callerBar.isVisible());
    EXPECT_FALSE(form->Scanning());
    EXPECT_TRUE(messages->texts().isEmpty());   // hidden dialog: no success message
    EXPECT_TRUE(form->Save());
}

// "..." lists the databases of both kinds, the old ".gdb" and Firebird's ".fdb", whatever
// the case of their names; other files stay out of the list.
TEST_F(ServerOptionsFormTest, TheFileButtonListsDatabasesOfBothKinds)
{
    folder.reset();   // before the next one points the program folder elsewhere
    folder = std::make_unique<SoProgramFolder>(true);
    appendProfile(QString(), 3055, QStringLiteral("DIR_URIV5"), QStringLiteral("SYSDBA"), QStringLiteral("pw"));
    // Neither a progress bar nor a callback is given; the dialog has to work without them.
    form = std::make_unique<TFirebirdOptionsForm>(&profile, nullptr, std::function<void()>());
    testsupport::TempDir databases;
    // "OLD.GDB" tests upper case, "Основна.fdb" a name outside Latin letters, and "VED.gbk" an
    // ending one letter away from a wanted one. Three of the five names should be listed.
    for (const char* name : {"VED.gdb", "Основна.fdb", "OLD.GDB", "notes.txt", "VED.gbk"}) {
        QFile f(databases.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(form->OpenDirAction()->isEnabled());
    // The action is passed as a callable, so the helper can open the file dialog itself, read its
    // list and cancel it.
    const testsupport::FileDialogListing listing =
        testsupport::ListFileDialog([&] { form->OpenDirAction()->trigger(); }, databases.path());
    ASSERT_TRUE(listing.shown);
    EXPECT_EQ(listing.title, QStringLiteral("Вибір Файлу бази даних"));
    // The order counts too: "OLD.GDB" precedes "VED.gdb", and the Cyrillic name comes last.
    EXPECT_EQ(listing.files, (QStringList{QStringLiteral("OLD.GDB"), QStringLiteral("VED.gdb"),
                                          QStringLiteral("Основна.fdb")}))
        << listing.nameFilter.toStdString();
    EXPECT_EQ(profile.asString(kSoAlias), QStringLiteral("DIR_URIV5")) << "cancelled: the profile stays";
}

TEST_F(ServerOptionsFormTest, ScanFindingNothingEndsAtOnceAndClearsTheServer)
{
    // With nothing listening on the port, this machine refuses the connection straight away, so
    // the scan does not have to sit out a time-out.
    appendProfile(QStringLiteral("old-server"), soClosedPort(), QStringLiteral("DIR_URIV5"), QStringLiteral("SYSDBA"),
                  QStringLiteral("masterkey"));
    int done = 0;
    form = std::make_unique<TFirebirdOptionsForm>(&profile, nullptr, [&done] { ++done; });
    form->Search().setCandidates({core::ServerHost{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), {}}});
    form->show();

    form->ScanAction()->trigger();
    // No events have been processed since the trigger, so the scan cannot have ended yet and the
    // locked state of the dialog can be checked reliably.
    EXPECT_TRUE(form->Scanning());
    EXPECT_FALSE(form->ScanAction()->isEnabled());
    EXPECT_FALSE(form->SaveAction()->isEnabled());
    EXPECT_FALSE(child<QWidget>("AccessGroupBox")->isEnabled());
    EXPECT_TRUE(form->ProgressBar()->isVisible());
    form->WaitForScan();

    EXPECT_TRUE(form->ListCDS().isEmpty());
    // A finished scan without a result empties the server field even though it held a name. A
    // cancelled scan keeps it, as the next test shows.
    EXPECT_TRUE(profile.asString(kSoServer).isEmpty());
    EXPECT_FALSE(form->ProgressBar()->isVisible());
    EXPECT_TRUE(child<QWidget>("AccessGroupBox")->isEnabled());
    EXPECT_TRUE(form->ScanAction()->isEnabled());
    EXPECT_TRUE(child<QLabel>("ScanMessageLabel")->text().isEmpty());
    EXPECT_EQ(done, 1);
    // The form is visible, yet finding no computer brings no message. A refused login does bring
    // one, as WrongPasswordIsNotAMissingServer checks.
    EXPECT_TRUE(messages->texts().isEmpty());
}

// A port that accepts connections and never speaks: the attach test waits for its time-out.
TEST_F(ServerOptionsFormTest, DialogStaysOpenWhileScanningAndCancelStopsTheScan)
{
    // The system completes the connection for a listening socket even though the test never takes
    // it up. The port therefore counts as answering, while the attach gets no reply and stays
    // pending.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    appendProfile(QStringLiteral("old-server"), silent.serverPort(), QStringLiteral("DIR_URIV5"),
                  QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
    form = std::make_unique<TFirebirdOptionsForm>(&profile);
    form->Search().setCandidates({core::ServerHost{QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), {}}});
    form->show();

    form->ScanAction()->trigger();
    // The second condition ends the wait early if the scan stops without reaching an attach; the
    // assertion after it then reports that case.
    ASSERT_TRUE(soWaitUntil([&] { return form->PendingSearches() > 0 || !form->Scanning(); }));
    ASSERT_EQ(form->PendingSearches(), 1);
    // The computer is listed as soon as its port answers, before the attach test has a result.
    EXPECT_EQ(form->ListCDS().recordCount(), 1);

    messages->clear();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // The other way to end a dialog. It must be refused just like close(), or the dialog could be
    // accepted in the middle of a scan.
    form->done(QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    // Two equal messages, one for close() and one for done().
    EXPECT_EQ(messages->texts(),
              QStringList(2, QStringLiteral("Відбувається пошук служби серверу. Зачекайте...")));

    // Cancel (and Esc) stops the scan and leaves the profile alone; the next one closes.
    form->CancelAction()->trigger();
    // No events are processed after the cancel, so the scan must end inside the call, without
    // waiting for the silent port's time-out.
    EXPECT_FALSE(form->Scanning());
    EXPECT_EQ(form->PendingSearches(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(profile.asString(kSoServer), QStringLiteral("old-server"));
    EXPECT_FALSE(form->ProgressBar()->isVisible());
    // The same action now closes the dialog, because no scan is left to stop.
    form->CancelAction()->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

// --- the search without a dialog ---------------------------------------------------

TEST(ServerSearchTest, HostsFileGivesOneNamePerIpv4Address)
{
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("hosts"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# comment line\n"
            "127.0.0.1\tlocalhost\n"
            "::1 localhost ip6-localhost\n"
            "192.168.7.10   buh-server buh   # the accountant's computer\n"
            "192.168.7.10   again\n"
            "bad-address    nobody\n"
            "10.0.0.5\n"
            "  10.0.0.6 sklad\n");
    // Closing flushes the buffered text, so the reader finds the whole file.
    f.close();
    const QList<core::ServerHost> hosts = core::ServerSearch::HostsFileEntries(path);
    QStringList seen;
    // Joining address and name lets one comparison check the pairs and their order together.
    for (const core::ServerHost& h : hosts) seen << h.ip + QLatin1Char('=') + h.name;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("127.0.0.1=localhost"), QStringLiteral("192.168.7.10=buh-server"),
                                 QStringLiteral("10.0.0.6=sklad")}));
    // A hosts file that does not exist gives an empty list, not an error.
    EXPECT_TRUE(core::ServerSearch::HostsFileEntries(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(ServerSearchTest, ResolveHostIp)
{
    struct Case {
        const char* name;
        const char* ip;
    };
    // Two leading backslashes, as in Windows network names, are dropped, and the case of
    // "localhost" does not matter. Names ending in ".localhost" count as this machine. The
    // ".invalid" domain is reserved and does not resolve; such a name, like an empty one, yields
    // the word "Невідомий" instead of an empty text.
    const Case cases[] = {{"127.0.0.1", "127.0.0.1"},
                          {"\\\\127.0.0.1", "127.0.0.1"},
                          {"localhost", "127.0.0.1"},
                          {"\\\\LocalHost", "127.0.0.1"},
                          {"buh.localhost", "127.0.0.1"},
                          {"no-such-computer.invalid", "Невідомий"},
                          {"", "Невідомий"}};
    for (const Case& c : cases)
        EXPECT_EQ(core::ServerSearch::ResolveHostIp(QString::fromUtf8(c.name)), QString::fromUtf8(c.ip)) << c.name;
}

TEST(ServerSearchTest, KnownAddressesStartWithTheLocalHostAndCoverOurSubnets)
{
    const QList<core::ServerHost> hosts = core::ServerSearch::KnownAddresses();
    ASSERT_FALSE(hosts.isEmpty());
    EXPECT_EQ(hosts.first().ip, QStringLiteral("127.0.0.1"));
    QSet<QString> ips;
    for (const core::ServerHost& h : hosts) {
        // An address may be reached both through the hosts file and through a subnet, but has to
        // appear once, or it would be tried twice.
        EXPECT_FALSE(ips.contains(h.ip)) << qPrintable(h.ip);
        ips.insert(h.ip);
    }
    int ourAddresses = 0;
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        // Only interfaces that are up, running and not loopback are expected to contribute
        // addresses.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nif.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            ++ourAddresses;
            // Prefixes 31 and 32 have no ordinary range of hosts around them, so their addresses
            // are counted but not required in the list.
            if (e.prefixLength() <= 30) {
                EXPECT_TRUE(ips.contains(e.ip().toString())) << qPrintable(e.ip().toString());
            }
        }
    }
    // A wide subnet is walked only in the /24 around us.
    EXPECT_LE(hosts.size(), 1 + core::ServerSearch::HostsFileEntries(QStringLiteral("/etc/hosts")).size() +
                                254 * ourAddresses);
}

TEST(ServerSearchTest, WalkReportsOnlyAddressesWhosePortAnswers)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    core::ServerSearch search;
    // The first candidate has an address but no name, so the search must supply one. The second
    // has a name that cannot be resolved, and must be dropped without holding up the end of the
    // walk.
    search.setCandidates({core::ServerHost{QString(), QStringLiteral("127.0.0.1"), {}},
                          core::ServerHost{QStringLiteral("no-such-computer.invalid"), {}, {}}});
    QList<core::ServerHost> found;
    bool finished = false;
    QObject::connect(&search, &core::ServerSearch::HostFound, [&](const core::ServerHost& h) { found << h; });
    QObject::connect(&search, &core::ServerSearch::WalkFinished, [&] { finished = true; });

    search.StartWalk(listening.serverPort());
    // StartWalk() returns before the walk is over; results come later as signals while events are
    // processed.
    EXPECT_TRUE(search.Busy());
    ASSERT_TRUE(soWaitUntil([&] { return finished; }));
    EXPECT_FALSE(search.Busy());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ip, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(found[0].name.isEmpty());   // the reverse name, or the address itself

    // The same search object is used again, which also checks that nothing of the first walk is
    // carried over.
    found.clear();
    finished = false;
    search.StartWalk(soClosedPort());
    ASSERT_TRUE(soWaitUntil([&] { return finished; }));
    // A walk that meets only closed ports still signals its end, just without any host.
    EXPECT_TRUE(found.isEmpty());

    // A cancelled walk reports nothing.
    finished = false;
    // The port is one that answers, so a walk that went on after Cancel() would have something to
    // report.
    search.StartWalk(listening.serverPort());
    search.Cancel();
    EXPECT_FALSE(search.Busy());
    // Events are processed for 700 ms so that a late signal from the cancelled walk has time to
    // arrive and fail the checks below.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(found.isEmpty());
}

// --- why an attach failed -----------------------------------------------------------

TEST(AttachFailureTest, ClassifiesWithoutAServer)
{
    // The folder is new and empty, so the file asked for below cannot exist.
    testsupport::TempDir dir;
    QString text;
    // Embedded: a file that is not there.
    EXPECT_EQ(TD1::ProbeDatabaseAttach(dir.filePath(QStringLiteral("missing.fdb")), QStringLiteral("SYSDBA"),
                                       QStringLiteral("x"), &text),
              TD1::AttachFailure::DatabaseFile);
    EXPECT_FALSE(text.isEmpty());
    // A port where nothing listens.
    const QString nowhere = QStringLiteral("127.0.0.1/") + QString::number(soClosedPort()) + QStringLiteral(":x.fdb");
    // The "host/port:file" form sends the attach over the network. The connection fails before the
    // file name matters, so the reason is Network and not DatabaseFile.
    EXPECT_EQ(TD1::ProbeDatabaseAttach(nowhere, QStringLiteral("SYSDBA"), QStringLiteral("x"), &text),
              TD1::AttachFailure::Network);
    EXPECT_FALSE(text.isEmpty());

    // The user reads the reason in the program's words, the server named by its name and
    // port; the server's own text only where the program cannot name the failure.
    const QString server = QStringLiteral("the server's text");
    // Server, port, database and user, all as texts, in the order in which the messages below use
    // them.
    const TD1::AttachTarget target{QStringLiteral("buh"), QStringLiteral("3055"), QStringLiteral("DIR_URIV5"),
                                   QStringLiteral("SYSDBA")};
    const struct {
        TD1::AttachFailure failure;
        QString told;
    } cases[] = {
        {TD1::AttachFailure::Network,
         QStringLiteral("Сервер бази даних «buh», порт 3055, не знайдено або він не відповідає.")},
        {TD1::AttachFailure::Login,
         QStringLiteral("Сервер бази даних «buh», порт 3055, не прийняв пароль користувача SYSDBA.")},
        {TD1::AttachFailure::DatabaseFile,
         QStringLiteral("Сервер бази даних «buh», порт 3055, не зміг відкрити файл бази даних «DIR_URIV5»: файлу немає, "
                        "він пошкоджений або до нього немає доступу.")},
        {TD1::AttachFailure::Other,
         QStringLiteral("Сервер бази даних «buh», порт 3055, не відкрив базу даних «DIR_URIV5».\r\nthe server's text")},
    };
    // The same server text goes into every call, but only the Other message may carry it, on a
    // line of its own.
    for (const auto& c : cases) EXPECT_EQ(TD1::AttachFailureMessage(c.failure, server, target), c.told);
    // Without a failure there is nothing to tell, even though a server text was passed.
    EXPECT_TRUE(TD1::AttachFailureMessage(TD1::AttachFailure::None, server, target).isEmpty());
    // A file of this computer has no server to name.
    EXPECT_EQ(TD1::AttachFailureMessage(TD1::AttachFailure::DatabaseFile, server,
                                        {QString(), QString(), QStringLiteral("/db/ved.fdb"), QString()}),
              QStringLiteral("Не вдалося відкрити файл бази даних «/db/ved.fdb»: файлу немає, він пошкоджений або до "
                             "нього немає доступу."));
}

// --- against a real server ------------------------------------------------------------

class ServerOptionsServerTest : public ServerOptionsFormTest {
protected:
    // Runs once, before the first test of the suite. Without the environment variables it does
    // nothing and leaves s_error empty, and SetUp() then skips each test.
    static void SetUpTestSuite()
    {
        const SoTestServer s = soTestServer();
        if (!s.valid()) return;
        // The process id keeps test runs going on at the same time from using the same file. The
        // path is one the server opens, so the folder must exist on its side.
        s_path = QDir(s.dir).filePath(QStringLiteral("server_options_%1.fdb").arg(QCoreApplication::applicationPid()));
        db::ConnectParams p;
        // Builds a string such as "localhost/3055:/tmp/server_options_42.fdb" for host
        // "localhost", port 3055, folder "/tmp" and process 42.
        p.database = s.host + QLatin1Char('/') + QString::number(s.port) + QLatin1Char(':') + s_path;
        p.user = QStringLiteral("SYSDBA");
        p.password = QStringLiteral("masterkey");
        db::Database d;
        try {
            d.create(p);
            d.close();
        } catch (const db::DbError& e) {
            // The text is kept so that SetUp() can fail each test with the real reason.
            s_error = e.text();
        }
    }
    static void TearDownTestSuite()
    {
        const SoTestServer s = soTestServer();
        // When the creation failed there is no database to drop.
        if (!s.valid() || !s_error.isEmpty()) return;
        db::ConnectParams p;
        p.database = s.host + QLatin1Char('/') + QString::number(s.port) + QLatin1Char(':') + s_path;
        p.user = QStringLiteral("SYSDBA");
        p.password = QStringLiteral("masterkey");
        try {
            db::Database d;
            d.setParams(p);
            // Dropping works on an open attachment, so the database is opened first. An error on
            // the way is swallowed and does not fail the tests.
            d.open();
            d.dropDatabase();
        } catch (const db::DbError&) {
        }
    }
    // The skip and the assertion both return from here before the base SetUp() has built anything.
    // TearDown() still runs then, and resetting empty pointers does nothing.
    void SetUp() override
    {
        server = soTestServer();
        if (!server.valid()) GTEST_SKIP() << "VEDARII_TEST_SERVER and VEDARII_TEST_SERVER_DIR are not set";
        ASSERT_TRUE(s_error.isEmpty()) << qPrintable(s_error);
        ServerOptionsFormTest::SetUp();
    }

    // Runs a complete scan of the test server on a visible form. The row starts with "old-server"
    // and without a profile name, so the tests can see whether the scan replaced the one and
    // filled in the other.
    void scanLocalHost(const QString& password, const QString& alias)
    {
        appendProfile(QStringLiteral("old-server"), server.port, alias, QStringLiteral("SYSDBA"), password, QString());
        form = std::make_unique<TFirebirdOptionsForm>(&profile, nullptr, [this] { ++done; });
        form->Search().setCandidates({core::ServerHost{server.host, server.host, {}}});
        form->show();
        form->ScanAction()->trigger();
        // Read while the scan is still running, because its end clears the label.
        scanLabel = child<QLabel>("ScanMessageLabel")->text();
        form->WaitForScan();
    }

    SoTestServer server;
    QString scanLabel;
    int done = 0;
    // Static, because the suite functions are static and every test gets a fixture object of its
    // own.
    static QString s_path;
    static QString s_error;
};

QString ServerOptionsServerTest::s_path;
QString ServerOptionsServerTest::s_error;

TEST_F(ServerOptionsServerTest, AttachReasonsAreTold)
{
    TD1 session;
    session.SetEmbeddedServer(false);
    struct Case {
        QString path;
        QString password;
        TD1::AttachFailure expected;
    };
    // Each failing case differs from the first, working one by a single value, so the reason
    // reported can be tied to the wrong password or to the missing file.
    const Case cases[] = {
        {s_path, QStringLiteral("masterkey"), TD1::AttachFailure::None},
        {s_path, QStringLiteral("wrong-password"), TD1::AttachFailure::Login},
        {QDir(server.dir).filePath(QStringLiteral("no-such-base.fdb")), QStringLiteral("masterkey"),
         TD1::AttachFailure::DatabaseFile},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_EQ(session.CheckDatabaseAttach(server.host, c.path, server.port, c.password, QStringLiteral("SYSDBA"),
                                              &text),
                  c.expected)
            << qPrintable(text);
        // The text has to be empty exactly when the attach succeeds, so a failure cannot go
        // without an explanation.
        EXPECT_EQ(text.isEmpty(), c.expected == TD1::AttachFailure::None) << qPrintable(text);
        // The yes-or-no check must agree with the one that gives a reason.
        EXPECT_EQ(session.TestDatabaseAttach(server.host, c.path, server.port, c.password, QStringLiteral("SYSDBA")),
                  c.expected == TD1::AttachFailure::None);
    }
}

TEST_F(ServerOptionsServerTest, ScanFindsTheServerAndTakesIt)
{
    scanLocalHost(QStringLiteral("masterkey"), s_path);

    EXPECT_TRUE(scanLabel.startsWith(QStringLiteral("Зачекайте. Відбувається сканування...")));
    EXPECT_TRUE(scanLabel.contains(QStringLiteral("Логін: SYSDBA")));
    // The label shows the login used for the scan, but the password must not appear on the screen.
    EXPECT_FALSE(scanLabel.contains(QStringLiteral("masterkey")));
    const data::MemDataSet& list = form->ListCDS();
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.value(0, list.fieldIndex(QStringLiteral("Name"))).toString(), server.host);
    EXPECT_TRUE(list.value(0, list.fieldIndex(QStringLiteral("Firebird"))).toBool());
    // The found server replaces "old-server" from the starting row.
    EXPECT_EQ(profile.asString(kSoServer), server.host);
    EXPECT_EQ(profile.asString(kSoName), QStringLiteral("Основна база"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Програма успішно знайшла сервер. Натисніть \"Записати\" і "
                                                            "продовжіть запуск програми.")});
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(form->SelectAction()->isEnabled());
    EXPECT_TRUE(form->Save());
}

TEST_F(ServerOptionsServerTest, WrongPasswordIsNotAMissingServer)
{
    scanLocalHost(QStringLiteral("wrong-password"), s_path);

    const data::MemDataSet& list = form->ListCDS();
    // The computer stays in the list because its port answered; its Firebird flag is false because
    // the attach was refused.
    ASSERT_EQ(list.recordCount(), 1);
    EXPECT_FALSE(list.value(0, list.fieldIndex(QStringLiteral("Firebird"))).toBool());
    // A refused login does not count as a find, so the old server name is cleared here as well.
    EXPECT_TRUE(profile.asString(kSoServer).isEmpty());
    EXPECT_FALSE(form->SelectAction()->isEnabled());
    ASSERT_EQ(messages->texts().size(), 1);
    const QString told = messages->texts().first();
    // The server text can be left out, since the Login message does not use it.
    EXPECT_EQ(told, TD1::AttachFailureMessage(TD1::AttachFailure::Login, QString(),
                                              {server.host, QString::number(server.port), s_path,
                                               QStringLiteral("SYSDBA")}));
    // The reason is also kept under the server's name after the scan, with the same wording the
    // user was shown.
    EXPECT_EQ(form->ServerFailureText(server.host), told);
    EXPECT_EQ(form->LoginRefusedBy(), server.host);
    EXPECT_EQ(done, 1);
}

TEST_F(ServerOptionsServerTest, OfTwoComputersTheOneWithTheDatabaseIsTaken)
{
    // A second computer answering on the same port without Firebird: 127.0.0.2.
    QTcpServer other;
    if (!other.listen(QHostAddress(QStringLiteral("127.0.0.2")), static_cast<quint16>(server.port)))
        GTEST_SKIP() << "127.0.0.2 cannot listen here";
    appendProfile(QString(), server.port, s_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), QString());
    form = std::make_unique<TFirebirdOptionsForm>(&profile);
    // The computer without Firebird stands first, so simply taking the first one that answers
    // would give the wrong server.
    form->Search().setCandidates({core::ServerHost{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2"), {}},
                                  core::ServerHost{server.host, server.host, {}}});
    form->show();
    form->RunScanAndWait();

    const data::MemDataSet& list = form->ListCDS();
    // Both ports answered, so both computers are listed, in the order of the candidates.
    ASSERT_EQ(list.recordCount(), 2);
    EXPECT_EQ(list.value(0, list.fieldIndex(QStringLiteral("Name"))).toString(), QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(list.value(0, list.fieldIndex(QStringLiteral("Firebird"))).toBool());
    EXPECT_TRUE(list.value(1, list.fieldIndex(QStringLiteral("Firebird"))).toBool());
    EXPECT_EQ(profile.asString(kSoServer), server.host);
    // One message for the whole scan: the computer that failed gets none of its own when another
    // one was found.
    EXPECT_EQ(messages->texts().size(), 1);
}
