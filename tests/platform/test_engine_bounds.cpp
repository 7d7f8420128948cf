// Every wait for the engine has a bound: an attach to a server that takes the connection and
// never completes the login, an attach to a file that another process of this computer
// holds and does not answer (its engine's lock never given up), a request to the services
// of such a server, and the engine's end as the program exits. Each is told within the bound
// (VEDARII_SERVER_ANSWER_SECONDS, short here) in the program's words, and what comes after
// the cause is gone works again.
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineEnd.h"
#include "platform/db/Query.h"
#include "platform/db/ServerWatch.h"
#include "platform/db/Services.h"
#include "platform/db/Transaction.h"
#include "support/EnvScope.h"
#include "support/PrivateServer.h"
#include "support/TestDb.h"
#include "support/UnansweringEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>

using namespace db;
using testsupport::DeafServer;
using testsupport::EnvScope;
using testsupport::FrozenHolder;

namespace {

constexpr int kEngineBoundSeconds = 2;
// What may pass beyond the bound before the caller is told (the machine may be busy).
constexpr qint64 kEngineMarginMs = 10000;

// A fresh database file of this computer, not attached.
QString engineBoundsFile(const QString& name)
{
    const QString path = testsupport::tempDir() + QLatin1Char('/') + name;
    QFile::remove(path);
    Database made;
    ConnectParams p;
    p.database = path;
    made.create(p, 8192, false);
    made.close();
    return path;
}

struct DeafLogin {
    const char* name;
    DeafServer::Answer answer;
};

class AttachToADeafServer : public ::testing::TestWithParam<DeafLogin> {};

TEST_P(AttachToADeafServer, EndsWithinTheBoundToldInUkrainian)
{
    const EnvScope bound("VEDARII_SERVER_ANSWER_SECONDS", QString::number(kEngineBoundSeconds));
    DeafServer server(GetParam().answer);
    ASSERT_TRUE(server.listening());
    Database d;
    ConnectParams p;
    p.database = server.server() + QStringLiteral(":/srv/db/ved.fdb");
    p.password = QStringLiteral("masterkey");
    d.setParams(p);
    QElapsedTimer timer;
    timer.start();
    try {
        d.open();
        ADD_FAILURE() << "an attach to a server that never answers succeeded";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
        EXPECT_TRUE(e.isConnectionLost());
        EXPECT_EQ(e.text(), QStringLiteral("Сервер бази даних %1 не завершив вхід до бази даних за 2 с: він не відповідає.")
                                .arg(server.server()));
    }
    EXPECT_GE(timer.elapsed(), kEngineBoundSeconds * 1000 - 100);
    EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
    EXPECT_FALSE(d.isOpen());
    EXPECT_GE(server.accepted(), 1);
    // The probe of the profile dialog too.
    timer.restart();
    QString why;
    EXPECT_FALSE(Database::testAttach(p, &why));
    EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
    EXPECT_TRUE(why.contains(QStringLiteral("не відповідає"))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Logins, AttachToADeafServer,
                         ::testing::Values(DeafLogin{"SilentFromTheStart", DeafServer::Answer::Nothing},
                                           DeafLogin{"SilentAfterTheProtocol", DeafServer::Answer::Protocol}),
                         [](const ::testing::TestParamInfo<DeafLogin>& info) { return std::string(info.param.name); });

TEST(EngineBounds, AnAttachToAFileThatAFrozenProcessHoldsEndsWithinTheBoundAndWorksOnceItIsLetGo)
{
    const EnvScope bound("VEDARII_SERVER_ANSWER_SECONDS", QString::number(kEngineBoundSeconds));
    const QString file = engineBoundsFile(QStringLiteral("held.fdb"));
    FrozenHolder holder;
    QString why;
    ASSERT_TRUE(holder.hold(file, &why)) << why.toStdString();
    Database d;
    ConnectParams p;
    p.database = file;
    d.setParams(p);
    QElapsedTimer timer;
    timer.start();
    try {
        d.open();
        ADD_FAILURE() << "the attach did not wait on the frozen process: the test shows nothing";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
        EXPECT_EQ(e.text(), QStringLiteral("Рушій бази даних не відкрив файл %1 за 2 с: базу тримає інший процес цього "
                                           "комп’ютера, що не відповідає.")
                                .arg(file));
    }
    EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
    EXPECT_FALSE(d.isOpen());

    // Let go, the holder answers its engine's lock: the file opens as before.
    ASSERT_TRUE(holder.resume());
    EXPECT_NO_THROW(d.open());
    Transaction tr(d, Transaction::readParams());
    Query q(d, tr);
    q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$DATABASE"));
    EXPECT_NO_THROW(q.open());
    EXPECT_EQ(q.field(0).asInteger(), 1);
    tr.commit();
    d.close();
}

// The services of a server that takes the connection and never completes the login, and of
// a server that stops answering (frozen) once its services are attached.
TEST(EngineBounds, ServiceRequestsToAServerThatDoesNotAnswerEndWithinTheBound)
{
    const EnvScope bound("VEDARII_SERVER_ANSWER_SECONDS", QString::number(kEngineBoundSeconds));
    {
        SCOPED_TRACE("a login never completed");
        DeafServer deaf(DeafServer::Answer::Protocol);
        ASSERT_TRUE(deaf.listening());
        ServiceParams params;
        params.server = deaf.server();
        params.password = QStringLiteral("masterkey");
        ServiceManager service(params);
        QElapsedTimer timer;
        timer.start();
        try {
            service.attachmentCount();
            ADD_FAILURE() << "the services of a server that never answers answered";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isUnanswered()) << e.text().toStdString();
            EXPECT_EQ(e.text(), QStringLiteral("Сервер бази даних %1 не відповідає: запит до його служб не завершився за 2 с.")
                                    .arg(deaf.server()));
        }
        EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
        EXPECT_FALSE(service.isAttached());
    }
    if (qEnvironmentVariable("VEDARII_TEST_SERVER").isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    SCOPED_TRACE("a server frozen while its services are attached");
    testsupport::PrivateServer server;
    ASSERT_TRUE(server.start());
    ServiceParams params;
    params.server = server.host + QLatin1Char('/') + server.port;
    params.password = QStringLiteral("masterkey");
    ServiceManager service(params);
    EXPECT_EQ(service.attachmentCount(), 0);
    ASSERT_TRUE(server.freeze(std::chrono::milliseconds(kEngineBoundSeconds * 1000 + kEngineMarginMs)));
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(service.attachmentCount(), DbError);
    EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
    // The service went with the request that waits on it; the next one attaches anew.
    EXPECT_FALSE(service.isAttached());
    timer.restart();
    service.detach();
    EXPECT_LT(timer.elapsed(), kEngineBoundSeconds * 1000 + kEngineMarginMs);
    ASSERT_TRUE(server.resume());
    EXPECT_EQ(service.attachmentCount(), 0);
}

// Run as a process of its own by the test below: an attach that a frozen holder of the file
// leaves waiting in the engine (or none, with no holder), then the end as the program ends.
TEST(EngineEndChild, AttachesThenEndsAsTheProgramDoes)
{
    const QString file = qEnvironmentVariable("VEDARII_CHILD_DB");
    if (file.isEmpty()) GTEST_SKIP() << "only run as a child process";
    Database d;
    ConnectParams p;
    p.database = file;
    d.setParams(p);
    try {
        d.open();
        d.close();
    } catch (const DbError&) {
    }
    EndEngine(QStringLiteral("Ведарій"), 7);
}

TEST(EngineBounds, TheProgramsEndIsBoundedWhenTheEngineIsHeldAndSaysWhy)
{
    const struct {
        const char* name;
        bool held;
    } cases[] = {{"the engine held by a frozen process", true}, {"nothing held", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = engineBoundsFile(QStringLiteral("end-%1.fdb").arg(c.held));
        FrozenHolder holder;
        QString why;
        if (c.held) ASSERT_TRUE(holder.hold(file, &why)) << why.toStdString();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEDARII_CHILD_DB"), file);
        env.insert(QStringLiteral("VEDARII_SERVER_ANSWER_SECONDS"), QString::number(kEngineBoundSeconds));
        child.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=EngineEndChild.*")});
        const bool ended = child.waitForFinished(int(2 * kEngineBoundSeconds * 1000 + 3 * kEngineMarginMs));
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        holder.resume();
        const QString said = QString::fromUtf8(child.readAllStandardError());
        ASSERT_TRUE(ended) << "the child did not end";
        // The attach's bound, then the end's.
        EXPECT_LT(timer.elapsed(), 2 * kEngineBoundSeconds * 1000 + 2 * kEngineMarginMs);
        const QString told = QStringLiteral("Ведарій: рушій бази даних не завершив роботу за 2 с: його тримає інший "
                                            "процес цього комп’ютера, що не відповідає (завис або зупинений). Програму "
                                            "завершено, не чекаючи на нього.");
        if (c.held) {
            EXPECT_EQ(child.exitCode(), 7) << said.toStdString();
            EXPECT_TRUE(said.contains(told)) << said.toStdString();
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0) << said.toStdString() << child.readAllStandardOutput().toStdString();
            EXPECT_FALSE(said.contains(told));
        }
    }
}

} // namespace
