// One copy per user: a second start of the real program hands its command to the first
// copy and ends at once; a socket left by a crashed copy does not stop the next start; the
// channel lies in a folder of the user's own, never in one others may write to; a socket of
// another user's (a runtime folder shared by two users) is neither removed nor connected to,
// and the start that meets it, or a stray file of the user's own, says why it ends and whose
// the file is.
#include "platform/instance/SingleInstance.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The program under test and a private runtime folder, so that no real copy is met.
struct SingleInstanceFixture : ::testing::Test {
    testsupport::TempDir runtime;
    QByteArray oldRuntime;
    QString program;

    void SetUp() override
    {
        program = qEnvironmentVariable("VEDARII_TEST_BIN");
        oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    void TearDown() override
    {
        if (oldRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Runs a second copy to its end: exit code, time taken and what it printed.
    struct Run {
        int exitCode = -1;
        qint64 ms = 0;
        QByteArray output;
    };
    Run runSecondCopy(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        Run run;
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.ms = timer.elapsed();
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.output = process.readAll();
        return run;
    }
};

namespace {

// A shared temporary folder of the test's own (TMPDIR) and a cache folder in it, restored
// with the runtime folder when the scope ends.
struct PrivateFolderScope {
    explicit PrivateFolderScope(const QTemporaryDir& root)
        : shared(root.filePath(QStringLiteral("shared"))),
          oldTmp(qgetenv("TMPDIR")),
          oldCache(qgetenv("XDG_CACHE_HOME")),
          oldRuntime(qgetenv("XDG_RUNTIME_DIR"))
    {
        QDir().mkpath(shared);
        qputenv("TMPDIR", QFile::encodeName(shared));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(shared + QStringLiteral("/.cache")));
    }
    ~PrivateFolderScope()
    {
        for (const auto& [name, value] : {std::pair{"TMPDIR", oldTmp}, std::pair{"XDG_CACHE_HOME", oldCache},
                                          std::pair{"XDG_RUNTIME_DIR", oldRuntime}}) {
            if (value.isNull()) qunsetenv(name);
            else qputenv(name, value);
        }
    }
    QString shared;
    QByteArray oldTmp, oldCache, oldRuntime;
};

// A socket file nobody listens on, as a crashed first copy leaves it.
bool makeStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = path.toLocal8Bit();
    if (size_t(native.size()) >= sizeof(addr.sun_path)) {
        ::close(fd);
        return false;
    }
    ::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

bool waitUntilListening(const QString& name, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return false;
}

} // namespace

TEST(SingleInstanceMessage, HandOverBytes)
{
    EXPECT_EQ(platform::SingleInstance::handOverMessage({}), QByteArray("s"));
    EXPECT_EQ(platform::SingleInstance::handOverMessage({"a", "b"}), QByteArray("ea"));
    EXPECT_EQ(platform::SingleInstance::handOverMessage({QStringLiteral("рахунок.xml")}),
              QByteArray("e") + QStringLiteral("рахунок.xml").toUtf8());
}

TEST_F(SingleInstanceFixture, NamePerUserInRuntimeFolder)
{
    EXPECT_EQ(platform::SingleInstance::serverName(),
              runtime.filePath(QStringLiteral("VaroVERUrer_Command-") + QString::number(::geteuid())));
    EXPECT_EQ(platform::SingleInstance::serverName(nullptr, QStringLiteral("_Service")),
              runtime.filePath(QStringLiteral("VaroVERUrer_Command-") + QString::number(::geteuid()) +
                               QStringLiteral("_Service")));
}

// Without a runtime folder of the user's own (none, or one everybody may write to) the channel
// lies in the user's private folder, not in the shared temporary folder, where anybody could
// put a file under its name first; a file planted there stops nothing.
TEST_F(SingleInstanceFixture, WithoutARuntimeFolderTheChannelLiesInTheUsersPrivateFolder)
{
    const PrivateFolderScope scope(runtime);
    const QString uid = QString::number(::geteuid());
    const QString channel = QStringLiteral("VaroVERUrer_Command-") + uid;
    const QString priv = scope.shared + QStringLiteral("/vedarii-") + uid;
    // A runtime folder anybody may write to is no better than the shared one.
    QDir().mkpath(scope.shared + QStringLiteral("/run"));
    ::chmod(QFile::encodeName(scope.shared + QStringLiteral("/run")).constData(), 01777);
    for (const QByteArray& runtimeFolder : {QByteArray(), QFile::encodeName(scope.shared + QStringLiteral("/run"))}) {
        SCOPED_TRACE(runtimeFolder.isEmpty() ? "XDG_RUNTIME_DIR unset" : "XDG_RUNTIME_DIR writable by all");
        if (runtimeFolder.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
        else qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        QString why;
        const QString name = platform::SingleInstance::serverName(&why);
        EXPECT_EQ(name, priv + QLatin1Char('/') + channel);
        EXPECT_TRUE(why.isEmpty());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(priv).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    qunsetenv("XDG_RUNTIME_DIR");

    // Somebody's file under the channel's name in the shared folder.
    QFile planted(scope.shared + QLatin1Char('/') + channel);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("planted");
    planted.close();
    if (::geteuid() == 0) ASSERT_EQ(::lchown(QFile::encodeName(planted.fileName()).constData(), 65534, 65534), 0);
    platform::SingleInstance first;
    EXPECT_EQ(first.name(), priv + QLatin1Char('/') + channel);
    ASSERT_EQ(first.start("s"), platform::SingleInstance::Start::First) << first.failureText().toStdString();
    platform::SingleInstance second;
    EXPECT_EQ(second.start("esecond"), platform::SingleInstance::Start::HandedOver);
    QElapsedTimer timer;
    timer.start();
    while (first.pendingCount() == 0 && timer.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(first.readMessage(), QByteArray("esecond"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), QByteArray("planted")) << "somebody's file is left as it was";
}

// No private folder to be had (its name taken by a file, the cache folder impossible): the
// start says why and what was tried.
TEST_F(SingleInstanceFixture, WithoutAPrivateFolderTheStartSaysWhy)
{
    const PrivateFolderScope scope(runtime);
    qunsetenv("XDG_RUNTIME_DIR");
    const QString priv = scope.shared + QStringLiteral("/vedarii-") + QString::number(::geteuid());
    QFile taken(priv);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    QFile blocker(scope.shared + QStringLiteral("/cache"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scope.shared + QStringLiteral("/cache/inside")));
    QString why;
    EXPECT_EQ(platform::SingleInstance::serverName(&why), QString());
    EXPECT_TRUE(why.startsWith(QStringLiteral("Програму не запущено: файл зв'язку між її копіями програма створює лише "
                                              "в папці, що належить тільки Вам")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(priv)) << why.toStdString();
    platform::SingleInstance instance;
    EXPECT_EQ(instance.start("s"), platform::SingleInstance::Start::Failed);
    EXPECT_EQ(instance.failureText(), why);
    EXPECT_FALSE(instance.isListening());
    EXPECT_TRUE(QFileInfo(priv).isFile()) << "the file in the way is left";
}

TEST_F(SingleInstanceFixture, SecondCopyHandsOverAndEnds)
{
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN is not set";
    platform::SingleInstance first;
    ASSERT_EQ(first.name(), platform::SingleInstance::serverName());
    ASSERT_EQ(first.start("s"), platform::SingleInstance::Start::First);
    int wakeUps = 0;
    QObject::connect(&first, &platform::SingleInstance::commandArrived, [&] { ++wakeUps; });

    struct Case {
        QStringList arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        {{}, "s"},
        {{"a", "b"}, "ea"},
        {{QStringLiteral("/tmp/Рахунок 1.xml")}, QByteArray("e") + QStringLiteral("/tmp/Рахунок 1.xml").toUtf8()},
    };
    int expectedWakeUps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const Run run = runSecondCopy(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_LT(run.ms, 5000) << "the second copy ends at once";
        EXPECT_TRUE(run.output.isEmpty()) << "no message: " << run.output.toStdString();
        ++expectedWakeUps;
        QElapsedTimer timer;
        timer.start();
        while (wakeUps < expectedWakeUps && timer.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(wakeUps, expectedWakeUps);
        EXPECT_EQ(first.readMessage(), c.expected);
    }
    EXPECT_EQ(first.readMessage(), QByteArray()) << "nothing waits any more";
}

TEST_F(SingleInstanceFixture, StaleSocketDoesNotStopTheNextStart)
{
    const QString name = platform::SingleInstance::serverName();
    ASSERT_TRUE(makeStaleSocket(name));
    EXPECT_FALSE(platform::SingleInstance::handOver(name, "s", 1000)) << "nobody listens";
    platform::SingleInstance instance;
    EXPECT_EQ(instance.start("s"), platform::SingleInstance::Start::First);
    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(platform::SingleInstance::handOver(name, "s"));
}

TEST_F(SingleInstanceFixture, ProgramStartsOverStaleSocketAndTakesHandOvers)
{
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN is not set";
    const QString name = platform::SingleInstance::serverName();
    ASSERT_TRUE(makeStaleSocket(name));

    QProcess first;
    first.setProcessEnvironment(environment());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const bool listening = waitUntilListening(name, 15000);
    EXPECT_TRUE(listening) << "the first copy took over the stale socket";
    EXPECT_EQ(first.state(), QProcess::Running);

    if (listening) {
        const Run run = runSecondCopy({QStringLiteral("x")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_LT(run.ms, 5000);
        EXPECT_EQ(first.state(), QProcess::Running) << "the first copy goes on";
    }
    first.kill();
    first.waitForFinished(5000);
}

TEST_F(SingleInstanceFixture, ConcurrentFirstCopyIsFoundOnListen)
{
    // Another copy started between our look and our listen: we hand over to it.
    platform::SingleInstance other;
    ASSERT_EQ(other.start("s"), platform::SingleInstance::Start::First);
    platform::SingleInstance late;
    EXPECT_EQ(late.start("elate"), platform::SingleInstance::Start::HandedOver);
    EXPECT_FALSE(late.isListening());
    QElapsedTimer timer;
    timer.start();
    while (other.pendingCount() == 0 && timer.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(other.readMessage(), QByteArray("elate"));
}

namespace {

// The socket file's owner given to another user, as the copy of another user of a shared
// runtime folder leaves it. Only root may do so: false otherwise.
bool giveToAnotherUser(const QString& path)
{
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    return ::geteuid() == 0 && ::lchown(QFile::encodeName(path).constData(), other, other) == 0;
}

uid_t ownerOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

} // namespace

TEST_F(SingleInstanceFixture, SocketOfAnotherUserIsNeitherRemovedNorConnectedTo)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a socket to another user";
    const QString name = platform::SingleInstance::serverName();
    struct Case {
        const char* what;
        bool listening;
    };
    for (const Case c : {Case{"left by a crashed copy", false}, Case{"of a running copy", true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(name);
        // The other user's copy: listening on the name, or only its file left behind.
        platform::SingleInstance other(nullptr, name);
        if (c.listening) ASSERT_EQ(other.start("s"), platform::SingleInstance::Start::First);
        else ASSERT_TRUE(makeStaleSocket(name));
        ASSERT_TRUE(giveToAnotherUser(name));
        const uid_t foreign = ownerOf(name);

        EXPECT_EQ(platform::SingleInstance::socketOwner(name), platform::SingleInstance::Owner::Other);
        EXPECT_FALSE(platform::SingleInstance::handOver(name, "emine", 1000)) << "no command to another user";
        platform::SingleInstance mine(nullptr, name);
        EXPECT_EQ(mine.start("emine"), platform::SingleInstance::Start::Failed);
        EXPECT_FALSE(mine.isListening());
        EXPECT_TRUE(mine.failureText().contains(QStringLiteral("належить іншому користувачу")))
            << mine.failureText().toStdString();
        EXPECT_TRUE(mine.failureText().contains(name)) << mine.failureText().toStdString();
        EXPECT_EQ(ownerOf(name), foreign) << "the other user's socket stays";
        QApplication::processEvents();
        EXPECT_EQ(other.pendingCount(), 0) << "the other user's copy got nothing";
    }
    QFile::remove(name);
}

TEST_F(SingleInstanceFixture, ProgramMeetingAnotherUsersSocketSaysWhyAndLeavesIt)
{
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN is not set";
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a socket to another user";
    const QString name = platform::SingleInstance::serverName();
    ASSERT_TRUE(makeStaleSocket(name));
    ASSERT_TRUE(giveToAnotherUser(name));
    const uid_t foreign = ownerOf(name);

    QProcess copy;
    copy.setProcessEnvironment(environment());
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(program, {});
    ASSERT_TRUE(copy.waitForStarted(5000));
    // The program tells why in a message box; the same text goes to its error output.
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("належить іншому користувачу") && timer.elapsed() < 15000 &&
           copy.state() == QProcess::Running) {
        copy.waitForReadyRead(200);
        output += copy.readAll();
    }
    const QString said = QString::fromUtf8(output);
    EXPECT_TRUE(said.contains(QStringLiteral("Програму не запущено"))) << said.toStdString();
    EXPECT_TRUE(said.contains(name)) << said.toStdString();
    EXPECT_EQ(ownerOf(name), foreign) << "the other user's socket stays";
    copy.kill();
    copy.waitForFinished(5000);
    EXPECT_EQ(ownerOf(name), foreign);
}

// Something that is no socket in the channel's place is refused either way, and the refusal
// tells whose it is: the user's own stray file is the user's to remove, only another user's
// goes to the administrator.
TEST_F(SingleInstanceFixture, AFileInTheChannelsPlaceIsRefusedAsTheUsersOwnOrAnotherUsers)
{
    const QString name = platform::SingleInstance::serverName();
    // A copy listening elsewhere, for a link to point at.
    testsupport::TempDir elsewhere;
    platform::SingleInstance listening(nullptr, elsewhere.filePath(QStringLiteral("socket")));
    ASSERT_EQ(listening.start("s"), platform::SingleInstance::Start::First);
    struct Case {
        const char* what;
        std::function<bool()> make;
        bool own;
    };
    const Case cases[] = {
        {"this user's file",
         [&] {
             QFile f(name);
             return f.open(QIODevice::WriteOnly) && f.write("mine") == 4;
         },
         true},
        {"this user's folder", [&] { return QDir().mkdir(name); }, true},
        {"this user's link to a listening socket", [&] { return QFile::link(listening.name(), name); }, true},
        {"another user's file",
         [&] {
             QFile f(name);
             return f.open(QIODevice::WriteOnly) && f.write("theirs") == 6 && (f.close(), giveToAnotherUser(name));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.own && ::geteuid() != 0) continue; // only root can give a file to another user
        ASSERT_TRUE(c.make());
        const QFileInfo before(name);
        EXPECT_EQ(platform::SingleInstance::socketOwner(name), c.own ? platform::SingleInstance::Owner::OwnNotSocket
                                                                     : platform::SingleInstance::Owner::Other);
        EXPECT_FALSE(platform::SingleInstance::handOver(name, "emine", 1000));
        platform::SingleInstance mine;
        EXPECT_EQ(mine.start("emine"), platform::SingleInstance::Start::Failed);
        EXPECT_FALSE(mine.isListening());
        const QString text = mine.failureText();
        EXPECT_EQ(text, c.own ? platform::SingleInstance::ownFileText(name)
                              : platform::SingleInstance::foreignSocketText(name));
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Ваш власний файл")), c.own) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("іншому користувачу")), !c.own) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("адміністратора")), !c.own) << text.toStdString();
        const QFileInfo after(name);
        EXPECT_TRUE(after.exists() || after.isSymLink()) << "what stands there stays";
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        QApplication::processEvents();
        EXPECT_EQ(listening.pendingCount(), 0) << "nothing went through the link";
        if (QFileInfo(name).isDir() && !QFileInfo(name).isSymLink()) QDir().rmdir(name);
        else QFile::remove(name);
    }
}

// The program itself says why it does not start: the user's own stray file in the channel's
// place, and no private folder for the channel at all.
TEST_F(SingleInstanceFixture, ProgramRefusingToStartSaysWhyInTheUsersWords)
{
    if (program.isEmpty()) GTEST_SKIP() << "VEDARII_TEST_BIN is not set";
    const QString uid = QString::number(::geteuid());
    const QString shared = runtime.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    struct Case {
        const char* what;
        bool withRuntime;   // XDG_RUNTIME_DIR given
        QString inTheWay;   // a file of this user's
        QString expected;   // what the program says
    };
    const QString own = platform::SingleInstance::serverName();
    const Case cases[] = {
        {"the user's own file", true, own, platform::SingleInstance::ownFileText(own)},
        {"no private folder", false, shared + QStringLiteral("/vedarii-") + uid,
         QStringLiteral("Програму не запущено: файл зв'язку між її копіями програма створює лише в папці, що належить "
                        "тільки Вам")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile way(c.inTheWay);
        ASSERT_TRUE(way.open(QIODevice::WriteOnly));
        way.close();
        QProcessEnvironment env = environment();
        if (!c.withRuntime) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("TMPDIR"), shared);
            // The cache folder cannot be made under a file.
            env.insert(QStringLiteral("XDG_CACHE_HOME"), c.inTheWay + QStringLiteral("/cache"));
        }
        QProcess copy;
        copy.setProcessEnvironment(env);
        copy.setProcessChannelMode(QProcess::MergedChannels);
        copy.start(program, {});
        ASSERT_TRUE(copy.waitForStarted(5000));
        // The program tells why in a message box; the same text goes to its error output.
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (!QString::fromUtf8(output).contains(c.expected) && timer.elapsed() < 15000 &&
               copy.state() == QProcess::Running) {
            copy.waitForReadyRead(200);
            output += copy.readAll();
        }
        const QString said = QString::fromUtf8(output);
        EXPECT_TRUE(said.contains(c.expected)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("іншому користувачу"))) << said.toStdString();
        copy.kill();
        copy.waitForFinished(5000);
        EXPECT_TRUE(QFileInfo(c.inTheWay).isFile()) << "the user's file stays";
        QFile::remove(c.inTheWay);
    }
}
