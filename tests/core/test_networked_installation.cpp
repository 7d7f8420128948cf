// A networked installation, one without the embedded server's marker beside the program:
// which kind of computer it is at its first start, the profiles of the server this
// computer's manager runs, the automatic set-up that asks for a server's password, and a
// session through a profile with a server and a port (on the tests' own Firebird server),
// named as such in the main window's caption.
#include "core/session/DBaseForm.h"
#include "core/session/FirebirdOptionsForm.h"
#include "core/session/LoginForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "core/session/ServerSearch.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/settings/RegistryStore.h"
#include "support/TestDb.h"
#include "support/UiDriver.h"
#include "support/UsersOfOneDatabase.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

const QString kKeepQuestion = QStringLiteral("На цьому комп’ютері ще немає баз даних.");
const QString kClientQuestion = QStringLiteral("Перший запуск клієнта. Запустити автонастройку?");
const QString kNoDatabases = QStringLiteral("Бази даних не створені. Вихід");
const QString kScanDone =
    QStringLiteral("Автосканування закінчене. Виберіть базу та натисніть «ВХІД» і продовжіть запуск програми.");

class NetworkedInstallation : public ::testing::Test {
protected:
    void TearDown() override
    {
        core::RegisterServiceManager({});
        core::setModalRunner({});
        core::setQueryAnswerer({});
        TVedApplication::ResetTerminated();
    }

    // The database manager program beside this one, as the installation has it.
    static void putManagerProgram(const testsupport::ProgramEnvironment& env)
    {
        QFile program(env.programFolder() + QStringLiteral("vedarii-service"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(core::ServiceProgramExists());
    }

    // The first words of every message shown, one line each.
    static QStringList firstLines(const testsupport::MessageRecorder& messages)
    {
        QStringList lines;
        for (const QString& text : messages.texts()) lines << text.section(QStringLiteral("\r\n"), 0, 0);
        return lines;
    }
};

// The test server as "host", port and the folder of its databases; empty without one.
struct TestServer {
    QString host;
    int port = 0;
    QString dir;
};

TestServer testServer()
{
    const QString address = qEnvironmentVariable("VEDARII_TEST_SERVER");
    TestServer s;
    s.host = address.section(QLatin1Char('/'), 0, 0);
    s.port = address.section(QLatin1Char('/'), 1, 1).toInt();
    s.dir = qEnvironmentVariable("VEDARII_TEST_SERVER_DIR");
    return s;
}

// One installation serves the computer that keeps the databases and those that use them.
// A computer with neither the manager's databases nor profiles is asked which it is: "Так"
// runs the manager's first run (which makes the databases), "Ні" makes it a client, offered
// the automatic set-up. A computer with profiles only is a client; one with the manager's
// list of databases has them checked.
TEST_F(NetworkedInstallation, TheFirstStartAsksWhetherThisComputerKeepsTheDatabases)
{
    struct Case {
        const char* what;
        bool profiles;
        bool managerList;
        int answer;
        QList<int> managerModes;
        QStringList told;
        bool ends;
    };
    const Case cases[] = {
        {"nothing yet, kept here", false, false, core::mrYes, {2}, {kKeepQuestion, kNoDatabases}, true},
        {"nothing yet, another computer's", false, false, core::mrNo, {}, {kKeepQuestion, kClientQuestion}, false},
        {"profiles of another computer's databases", true, false, core::mrNo, {}, {}, false},
        {"the manager's databases", false, true, core::mrNo, {3}, {kClientQuestion}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramEnvironment env;
        putManagerProgram(env);
        ASSERT_FALSE(core::IsEmbeddedServer());
        testsupport::MessageRecorder messages;
        messages.answer(c.answer);
        QList<int> modes;
        core::RegisterServiceManager([&modes](int mode) {
            modes << mode;
            return mode == 3;
        });
        if (c.profiles) {
            data::MemDataSet ds;
            core::LoadProfiles(ds);
            ds.append();
            ds.setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
            ds.setValue(QStringLiteral("Alias"), QStringLiteral("DIR_URIV5"));
            ds.setValue(QStringLiteral("ServerName"), QStringLiteral("server"));
            ds.post();
            ASSERT_TRUE(core::SaveProfiles(ds));
        }
        if (c.managerList) {
            QFile list(core::ProfileFolder() + QStringLiteral("db.xml"));
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        }
        TDBaseForm form;
        bool ended = false;
        try {
            EXPECT_FALSE(form.PrepareProfiles(false));
        } catch (const AbortError&) {
            ended = true;
        }
        EXPECT_EQ(ended, c.ends);
        EXPECT_EQ(TVedApplication::Terminated(), c.ends);
        TVedApplication::ResetTerminated();
        EXPECT_EQ(modes, c.managerModes);
        EXPECT_EQ(firstLines(messages), c.told);
        if (!c.ends) {
            // A client's profiles are made and changed here.
            for (const char* action : {"NewDBAction", "EditDBAction", "DeleteDBAction"})
                EXPECT_TRUE(form.Action(action)->isVisible()) << action;
            EXPECT_TRUE(form.Action("NewDBAction")->isEnabled());
        }
        core::RegisterServiceManager({});
    }
}

// A new profile, on the computer whose manager runs the server, takes the login, the
// password and the port the manager keeps for that server; elsewhere the program's default
// login and port stand.
TEST_F(NetworkedInstallation, ANewProfileTakesTheLoginPasswordAndPortOfThisComputersServer)
{
    struct Case {
        const char* what;
        bool serverHere;
        QString login;
        QString password;
        QString port;
    };
    const Case cases[] = {
        {"the manager's server on this computer", true, QStringLiteral("SYSDBA"), QStringLiteral("Zk3ywq8nPa"),
         QStringLiteral("3057")},
        {"no server here", false, core::DefaultServerLogin(), core::DefaultServerPassword(), QStringLiteral("3055")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramEnvironment env;
        testsupport::MessageRecorder messages;
        messages.answer(core::mrNo);   // no automatic set-up
        if (c.serverHere) {
            data::MemDataSet server;
            server.setFieldDefs({{QStringLiteral("Port"), data::FieldKind::Integer},
                                 {QStringLiteral("Login"), data::FieldKind::String, 10},
                                 {QStringLiteral("Password"), data::FieldKind::String, 10}});
            server.createDataSet();
            server.append();
            server.setValue(QStringLiteral("Port"), c.port.toInt());
            server.setValue(QStringLiteral("Login"), c.login);
            server.setValue(QStringLiteral("Password"), c.password);
            server.post();
            server.saveToFile(core::ProfileFolder() + QStringLiteral("server.xml"));
        }
        TDBaseForm form;
        EXPECT_FALSE(form.PrepareProfiles(false));
        QString login, password, port;
        int shown = 0;
        core::setModalRunner([&](QDialog& dialog) {
            auto* options = qobject_cast<TFirebirdOptionsForm*>(&dialog);
            if (!options) return int(QDialog::Rejected);
            ++shown;
            login = options->findChild<QLineEdit*>(QStringLiteral("ServerLoginDBEdit"))->text();
            password = options->findChild<QLineEdit*>(QStringLiteral("ServerPasswordDBEdit"))->text();
            port = options->findChild<QLineEdit*>(QStringLiteral("ServerPortDBEdit"))->text();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(form.Action("NewDBAction")->isEnabled());
        form.Action("NewDBAction")->trigger();
        core::setModalRunner({});
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(login, c.login);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(port, c.port);
        EXPECT_TRUE(form.DBCDS1().isEmpty()) << "cancelled: no profile";
    }
}

// Runs a statement on the test server as SYSDBA (its users are the server's own).
void onTestServer(const QString& database, const QString& sql)
{
    db::Database d;
    db::ConnectParams p;
    p.database = database;
    p.password = QStringLiteral("masterkey");
    d.setParams(p);
    d.open();
    db::Transaction t(d, db::Transaction::writeParams());
    db::Query q(d, t);
    q.setSql(sql);
    q.exec();
    t.commit();
}

// The automatic set-up on a client: the server found does not take the password the
// profile came with (a server's password is made for it when its manager installs it), so
// the user is asked for it; given once, it serves both profiles. Without an answer no
// profile takes the server, each asks, and the end says so; with the server on another port
// than the profile's, the end says that none was found and on which port it looked.
TEST_F(NetworkedInstallation, TheAutomaticSetUpAsksForTheServersPasswordOnce)
{
    const TestServer server = testServer();
    const QString database = testsupport::ServerDatabase(
        QStringLiteral("networked_autoscan_%1.fdb").arg(QCoreApplication::applicationPid()));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const QString path = database.section(QLatin1Char(':'), 1);
    // A login of the server whose password is not the program's default one.
    const QString login = QStringLiteral("VEDNET%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("Pa55word");
    onTestServer(database, QStringLiteral("CREATE USER ") + login + QStringLiteral(" PASSWORD '") + password +
                               QStringLiteral("'"));
    // Another port than the server's: nothing answers there.
    int otherPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        otherPort = probe.serverPort();
    }
    struct Case {
        const char* what;
        QString answer;   // empty: the question is cancelled
        int port;
        int questions;
        int profiles;
        QString told;     // the set-up's last word
    };
    const Case cases[] = {
        {"the password given", password, server.port, 1, 2, kScanDone},
        {"no password given", QString(), server.port, 2, 0,
         QStringLiteral("Автосканування закінчене, але жодної бази не налаштовано: сервер бази даних «%1», порт %2, не "
                        "прийняв пароль. Запустіть «АВТОНАСТРОЙКА» знову і введіть пароль сервера.")
             .arg(server.host)
             .arg(server.port)},
        {"the server on another port", password, otherPort, 0, 0,
         QStringLiteral("Автосканування закінчене: сервер бази даних не знайдено. Програма шукала сервер Firebird на "
                        "порту %1 комп’ютерів мережі. Якщо сервер працює на іншому порту (його показує менеджер баз "
                        "комп’ютера-сервера: «Сервер Firebird SQL», «Порт»), додайте базу кнопкою «Новий» і вкажіть "
                        "цей порт.")
             .arg(otherPort)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramEnvironment env;
        testsupport::MessageRecorder messages;   // "Так" to the automatic set-up
        QStringList asked;
        core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
            asked << caption + QLatin1Char('|') + prompt;
            if (c.answer.isEmpty()) return false;
            value = c.answer;
            return true;
        });
        TDBaseForm form;
        form.SetScanPreparation([&](TFirebirdOptionsForm& options) {
            options.Search().setCandidates({core::ServerHost{server.host, server.host, {}}});
            data::MemDataSet& profile = form.DBCDS1();
            profile.setValue(QStringLiteral("ServerPort"), c.port);
            profile.setValue(QStringLiteral("ServerLogin"), login);
            profile.setValue(QStringLiteral("Alias"), path);
        });
        EXPECT_FALSE(form.PrepareProfiles(false));
        core::setQueryAnswerer({});

        ASSERT_EQ(asked.size(), c.questions) << asked.join(u'\n').toStdString();
        for (const QString& question : asked)
            EXPECT_EQ(question, QStringLiteral("Сервер бази даних ") + server.host +
                                    QStringLiteral("|Сервер бази даних «%1», порт %2, не прийняв пароль користувача ")
                                        .arg(server.host)
                                        .arg(server.port) +
                                    login +
                                    QStringLiteral(".\r\nВведіть пароль сервера (його задають у менеджері баз "
                                                   "комп’ютера-сервера: «Сервер Firebird SQL», «Настройки»)."));
        // The set-up's end is told once, after the last profile.
        EXPECT_EQ(messages.texts().size(), 2) << messages.texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages.texts().first().startsWith(kClientQuestion));
        EXPECT_EQ(messages.texts().last(), c.told);
        data::MemDataSet& profiles = form.DBCDS1();
        ASSERT_EQ(profiles.recordCount(), c.profiles);
        for (int row = 0; row < profiles.recordCount(); ++row) {
            profiles.setRecNo(row);
            EXPECT_EQ(profiles.asString(QStringLiteral("ServerName")), server.host);
            EXPECT_EQ(profiles.asString(QStringLiteral("ServerPassword")), password);
        }
    }
    onTestServer(database, QStringLiteral("DROP USER ") + login);
    testsupport::DropServerDatabase(database);
}

// "ВХІД" of a client whose server no longer takes the profile's password (changed on the
// server since): the user is asked for it as the automatic set-up asks, and the password the
// server takes serves every profile of that server and login; a server that cannot be
// reached, or that does not answer, is named by its name and port. Every word is the
// program's, none the engine's.
TEST_F(NetworkedInstallation, TheLoginSaysWhyTheServerRefusedAndAsksForItsChangedPassword)
{
    const TestServer server = testServer();
    const QString database = testsupport::ServerDatabase(
        QStringLiteral("networked_login_%1.fdb").arg(QCoreApplication::applicationPid()));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    const QString path = database.section(QLatin1Char(':'), 1);
    const QString login = QStringLiteral("VEDLOG%1").arg(QCoreApplication::applicationPid());
    const QString oldPassword = QStringLiteral("Old1pass");
    const QString newPassword = QStringLiteral("New2pass");
    onTestServer(database, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(login, oldPassword));
    onTestServer(database, QStringLiteral("ALTER USER %1 PASSWORD '%2'").arg(login, newPassword));
    // A port that takes the connection and never answers, as a frozen server's.
    QTcpServer deaf;
    ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost));
    const int closedPort = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return int(probe.serverPort());
    }();
    const QString asked = QStringLiteral("Сервер бази даних ") + server.host +
                          QStringLiteral("|Сервер бази даних «%1», порт %2, не прийняв пароль користувача %3.\r\n"
                                         "Введіть пароль сервера (його задають у менеджері баз комп’ютера-сервера: "
                                         "«Сервер Firebird SQL», «Настройки»).")
                              .arg(server.host)
                              .arg(server.port)
                              .arg(login);
    const QString failed = QStringLiteral("Помилка при спробі підключення до бази 'Основна база'\r\n");
    struct Case {
        const char* what;
        int port;
        QStringList answers;   // the passwords given, in turn; after them the question is cancelled
        bool connects;
        int questions;
        QStringList told;
        QString kept;          // the password the profiles of the server keep
    };
    const Case cases[] = {
        {"the new password given", server.port, {newPassword}, true, 1, {}, newPassword},
        {"a wrong one, then none", server.port, {QStringLiteral("Wrong3pass")}, false, 2,
         {failed + QStringLiteral("Сервер бази даних «%1», порт %2, не прийняв пароль користувача %3.")
                       .arg(server.host)
                       .arg(server.port)
                       .arg(login)},
         oldPassword},
        {"no server on the port", closedPort, {}, false, 0,
         {failed + QStringLiteral("Сервер бази даних «%1», порт %2, не знайдено або він не відповідає.")
                       .arg(server.host)
                       .arg(closedPort)},
         oldPassword},
        {"a server that does not answer", int(deaf.serverPort()), {}, false, 0,
         {failed + QStringLiteral("Сервер бази даних «%1», порт %2, не знайдено або він не відповідає.")
                       .arg(server.host)
                       .arg(deaf.serverPort())},
         oldPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ProgramEnvironment env;
        testsupport::MessageRecorder messages;
        {
            // The client's profiles: two databases of the server, one of another server.
            data::MemDataSet ds;
            core::LoadProfiles(ds);
            const auto add = [&ds, &login, &oldPassword](const QString& name, const QString& host, int port,
                                                         const QString& alias) {
                ds.append();
                ds.setValue(QStringLiteral("Name"), name);
                ds.setValue(QStringLiteral("Alias"), alias);
                ds.setValue(QStringLiteral("ServerName"), host);
                ds.setValue(QStringLiteral("ServerPort"), port);
                ds.setValue(QStringLiteral("ServerLogin"), login);
                ds.setValue(QStringLiteral("ServerPassword"), oldPassword);
                ds.post();
            };
            add(QStringLiteral("Основна база"), server.host, c.port, path);
            add(QStringLiteral("Демонстраційна база"), server.host, c.port, QStringLiteral("DIR_URIV5_DEMO"));
            add(QStringLiteral("Інший сервер"), QStringLiteral("other-host"), c.port, QStringLiteral("DIR_URIV5"));
            ASSERT_TRUE(core::SaveProfiles(ds));
        }
        QStringList questions;
        QStringList answers = c.answers;
        core::setQueryAnswerer([&](const QString& caption, const QString& prompt, QString& value) {
            questions << caption + QLatin1Char('|') + prompt;
            if (answers.isEmpty()) return false;
            value = answers.takeFirst();
            return true;
        });
        TDBaseForm form;
        EXPECT_FALSE(form.PrepareProfiles(true));
        ASSERT_TRUE(form.DBCDS1().locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
        form.Action("SelectDBAction")->trigger();
        core::setQueryAnswerer({});

        EXPECT_EQ(form.result() == QDialog::Accepted, c.connects);
        EXPECT_EQ(questions.size(), c.questions) << questions.join(u'\n').toStdString();
        for (const QString& question : questions) EXPECT_EQ(question, asked);
        EXPECT_EQ(messages.texts(), c.told);
        for (const QString& text : messages.texts()) {
            EXPECT_FALSE(text.contains(QStringLiteral("Your user name"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("network request"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("rejected"))) << text.toStdString();
        }
        // What the profile file keeps: the password the server takes, for its profiles alone.
        data::MemDataSet stored;
        core::LoadProfiles(stored);
        for (stored.first(); !stored.eof(); stored.next()) {
            const bool same = stored.asString(QStringLiteral("ServerName")) == server.host;
            EXPECT_EQ(stored.asString(QStringLiteral("ServerPassword")), same ? c.kept : oldPassword)
                << stored.asString(QStringLiteral("Name")).toStdString();
        }
    }
    onTestServer(database, QStringLiteral("DROP USER ") + login);
    testsupport::DropServerDatabase(database);
}

// The whole way of a client as the start-up goes it: the profile dialog offers "Новий",
// whose server options take the server, the port, the password and the database; "ВХІД"
// connects through them; the session opens through the server and the caption says
// " - мережева." with the profile's name.
TEST_F(NetworkedInstallation, AProfileWithServerAndPortOpensTheSessionThroughTheServer)
{
    const TestServer server = testServer();
    const QString database = testsupport::ServerDatabase(
        QStringLiteral("networked_session_%1.fdb").arg(QCoreApplication::applicationPid()));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    testsupport::PrepareDatabase(database, [](TD1& session) {
        testsupport::AddPeriodsAndOwnFirms(session);
        testsupport::AddUsers(session);
    });
    const QString path = database.section(QLatin1Char(':'), 1);

    testsupport::ProgramEnvironment env;
    testsupport::MessageRecorder messages;
    messages.answer(core::mrNo);   // no automatic set-up
    TD1 session;   // goes after the main window, as in the program
    TVEDMainForm mainForm;
    struct SessionGlobal {
        explicit SessionGlobal(TD1* s) { D1 = s; }
        ~SessionGlobal() { D1 = nullptr; }
    } global(&session);

    QStringList seen;
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* profiles = qobject_cast<TDBaseForm*>(&dialog)) {
            seen << QStringLiteral("profiles");
            for (const char* action : {"NewDBAction", "EditDBAction", "DeleteDBAction"})
                if (!profiles->Action(action)->isVisible()) seen << QStringLiteral("hidden ") + QLatin1String(action);
            if (!profiles->Action("NewDBAction")->isEnabled()) return int(QDialog::Rejected);
            profiles->Action("NewDBAction")->trigger();
            profiles->Action("SelectDBAction")->trigger();
            return profiles->result();
        }
        if (auto* options = qobject_cast<TFirebirdOptionsForm*>(&dialog)) {
            seen << QStringLiteral("options");
            testsupport::retypeText(options->findChild<QLineEdit*>(QStringLiteral("ServerNameDBEdit")), server.host);
            testsupport::retypeText(options->findChild<QLineEdit*>(QStringLiteral("ServerPortDBEdit")),
                                    QString::number(server.port));
            testsupport::retypeText(options->findChild<QLineEdit*>(QStringLiteral("ServerLoginDBEdit")),
                                    QStringLiteral("SYSDBA"));
            testsupport::retypeText(options->findChild<QLineEdit*>(QStringLiteral("ServerPasswordDBEdit")),
                                    QStringLiteral("masterkey"));
            auto* alias = options->findChild<QComboBox*>(QStringLiteral("AliasCB"));
            testsupport::retypeText(alias->lineEdit(), path);
            options->SaveAction()->trigger();
            return options->result();
        }
        if (auto* login = qobject_cast<TLoginForm*>(&dialog)) {
            seen << QStringLiteral("login");
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(login->PasswordEdit(), &enter);
            return login->result();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(session.SelectDatabaseProfile(true)) << messages.texts().join(u'\n').toStdString();
    session.LoadDatabase();
    core::setModalRunner({});

    EXPECT_EQ(seen, (QStringList{"profiles", "options", "login"}));
    ASSERT_TRUE(session.SessionOpen()) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(session.Database().params().database,
              server.host + QLatin1Char('/') + QString::number(server.port) + QLatin1Char(':') + path);
    EXPECT_TRUE(db::Database::isRemote(session.Database().params().database));
    const QString name = QStringLiteral("Основна база ") + core::ShortDateText(QDate::currentDate());
    EXPECT_EQ(session.CurrentProfileName(), name);
    EXPECT_EQ(mainForm.windowTitle(),
              TD1::ProgramTitle() + QStringLiteral(" - мережева. База [") + name + QStringLiteral("]"));
    session.CloseDatabase();
    testsupport::DropServerDatabase(database);
}

} // namespace
