// What the program shows at its start, shown as the program shows it: the database
// manager's first run with its wizard and its message, and a profile that does not
// connect; the splash covers none of them and comes back when they have gone. And
// "Менеджер баз" from the main window: the closed session is not shown as open while the
// manager's window is, and the login after it says why it is asked. "Змінити базу": the
// status bar names the period and own firm of the database changed to.
#include "ManagerFixture.h"
#include "core/session/DBaseForm.h"
#include "core/session/LoginForm.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/startup/FormGate.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/manager/ManagerDialogs.h"
#include "exchange/manager/ManagerRegistration.h"
#include "exchange/manager/VedServiceForm.h"
#include "exchange/manager/WizardDbDirForm.h"
#include "framework/dm2/BalloonDialog.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/settings/RegistryStore.h"
#include "support/UsersOfOneDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A window of the start as the user met it: what it was, and whether the splash was
// on the screen when it came.
struct MetWindow {
    QString what;
    bool splashShown = false;
};

// Meets the dialogs of the start as a user does. Each is noted as it comes to the screen,
// with the splash's state then (made before the splash, this watcher sees every window
// after the splash did). The wizard is worked through its pages (creating the databases),
// every message is answered by Enter; other windows (the manager's) close by themselves.
class StartWindowsUser : public QObject {
public:
    StartWindowsUser()
    {
        qApp->installEventFilter(this);
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] { answer(); });
        m_poll.start();
    }
    void setGate(TFormGate* gate) { m_gate = gate; }
    const QList<MetWindow>& met() const { return m_met; }
    QStringList metNames() const
    {
        QStringList names;
        for (const MetWindow& w : m_met) names << w.what;
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
            MetWindow met{QString::fromLatin1(dialog->metaObject()->className()), m_gate && m_gate->isVisible()};
            if (auto* balloon = qobject_cast<TBalloonDialog*>(dialog)) met.what += QStringLiteral(": ") + balloon->Text();
            m_met << met;
        }
        return false;
    }

private:
    void answer()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || m_answered.contains(window)) return;
        if (auto* balloon = qobject_cast<TBalloonDialog*>(window)) {
            m_answered.insert(window);
            balloon->PressEnter();
        } else if (auto* wizard = qobject_cast<TWizardDbDirForm*>(window)) {
            m_answered.insert(window);
            // Out of this timer's call: its message of success comes while the button's work
            // runs, and this timer answers it.
            QTimer::singleShot(0, wizard, [wizard] {
                const QPointer<TWizardDbDirForm> alive(wizard);
                wizard->next();
                wizard->CreateDBBtnClick();
                if (alive) wizard->next();
                if (alive) wizard->accept();
            });
        }
    }

    QPointer<TFormGate> m_gate;
    QTimer m_poll;
    QSet<QWidget*> m_answered;
    QList<MetWindow> m_met;
};

class StartupWindows : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        // Messages are the program's own balloons here.
        messages.reset();
        d2 = std::make_unique<TD2>();
        exchange::SetFreeSpaceProbe([](const QString&) { return qint64(5000000000); });
        platform::RegistryStore().WriteBool(QString::fromUtf16(platform::ProgramRegistryKey),
                                            QStringLiteral("База даних: вибір бази"), false);
        user = std::make_unique<StartWindowsUser>();
        gate = new TFormGate;   // frees itself when closed
        user->setGate(gate);
        gate->ShowNow();
    }
    void TearDown() override
    {
        if (gate) gate->close();
        user.reset();
        core::RegisterServiceManager({});
        d2.reset();
        ManagerFixture::TearDown();
    }

    // A database with periods, own firms and users, as a session opens one.
    QString makeSessionDatabase(const QString& name)
    {
        const QString database = makeDatabase(env->root() + QStringLiteral("/db/") + name);
        testsupport::PrepareDatabase(database, [](TD1& session) {
            testsupport::AddPeriodsAndOwnFirms(session);
            testsupport::AddUsers(session);
        });
        return database;
    }

    std::unique_ptr<TD2> d2;
    std::unique_ptr<StartWindowsUser> user;
    QPointer<TFormGate> gate;
};

// The program's session and main window, made as the program makes them; the session is
// the program's while they live.
struct ProgramSession {
    ProgramSession() { D1 = &session; }
    ~ProgramSession() { D1 = nullptr; }
    TD1 session;   // goes after the main window, as in the program
    TVEDMainForm mainForm;
};

// The first start with the embedded server: the manager's wizard makes the databases and
// tells of it, then the start connects to the main database. The splash keeps out of
// sight of every window and is back for the rest of the start.
TEST_F(StartupWindows, TheSplashCoversNoWindowOfTheFirstStart)
{
    ASSERT_TRUE(gate->isVisible());
    exchange::RegisterDatabaseManager();
    TDBaseForm form;
    EXPECT_TRUE(form.PrepareProfiles(false));
    for (const MetWindow& w : user->met()) EXPECT_FALSE(w.splashShown) << "the splash covers " << w.what.toStdString();
    const QStringList met = user->metNames();
    const QString success =
        QStringLiteral("TBalloonDialog: Бази створені успішно. Натисніть \"Наступна\" для продовження.");
    EXPECT_EQ(met, (QStringList{QStringLiteral("TVedServiceForm"), QStringLiteral("TWizardDbDirForm"), success}))
        << met.join(u'\n').toStdString();
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate->isVisible()) << "the start goes on under the splash";
}

// A profile that does not connect is told with its reason, above nothing.
TEST_F(StartupWindows, AFailedConnectionIsToldWithTheSplashOutOfSight)
{
    data::MemDataSet ds;
    core::LoadProfiles(ds);
    ds.append();
    ds.setValue(QStringLiteral("Name"), QStringLiteral("Зникла"));
    ds.setValue(QStringLiteral("Alias"), env->root() + QStringLiteral("/absent.fdb"));
    ds.post();
    ASSERT_TRUE(core::SaveProfiles(ds));
    QFile::remove(env->programFolder() + QStringLiteral("firebird-embedded"));   // and no manager: a client
    TDBaseForm form;
    EXPECT_FALSE(form.PrepareProfiles(false));
    ASSERT_EQ(user->met().size(), 1) << user->metNames().join(u'\n').toStdString();
    const MetWindow& told = user->met().first();
    // With its reason.
    EXPECT_TRUE(told.what.startsWith(QStringLiteral("TBalloonDialog: Помилка при спробі підключення до бази 'Зникла'")))
        << told.what.toStdString();
    EXPECT_TRUE(told.what.contains(QStringLiteral("Не вдалося відкрити файл бази даних «") + env->root() +
                                   QStringLiteral("/absent.fdb»: файлу немає")))
        << told.what.toStdString();
    EXPECT_FALSE(told.splashShown);
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate->isVisible());
}

// "Менеджер баз" from the main window: while the manager's window is open no period and
// own firm of the closed session are shown; the login that opens the session again says
// why it is asked; then the status bar names them again, and the session has the profiles
// as the manager left them.
TEST_F(StartupWindows, TheManagerClosesTheSessionVisiblyAndTheLoginAfterItSaysWhy)
{
    gate->close();
    const QString database = makeSessionDatabase(QStringLiteral("VED.gdb"));
    auto m = makeManager();
    addProfile(*m, QStringLiteral("Основна база"), QStringLiteral("DIR_URIV5"), database);
    exchange::RegisterDatabaseManager();

    ProgramSession program;
    TD1& session = program.session;
    TVEDMainForm& mainForm = program.mainForm;
    data::MemDataSet& profiles = session.DBCDS();
    profiles.append();
    profiles.setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
    profiles.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
    profiles.setValue(QStringLiteral("ServerPassword"), QStringLiteral("OldPass1"));
    profiles.post();
    {
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        ini.WriteString(QStringLiteral("База даних"), QStringLiteral("Сервер Interbase: шлях"), database);
        ini.UpdateFile();
    }
    session.SetCurrentProfileKey(profiles.asInteger(QStringLiteral("Key")));
    ASSERT_TRUE(core::SaveProfiles(profiles));
    SessionHooks& hooks = mainForm.Session();
    hooks.saveLastValues = [&session] { session.SaveLastValues(); };
    hooks.closeDatabase = [&session] { session.CloseDatabase(); };
    hooks.runDatabaseManager = [] { core::RunServiceTool(1); };
    hooks.reloadProfiles = [&session] { core::LoadProfiles(session.DBCDS()); };
    hooks.explainNextLogin = [&session](const QString& text) { session.SetNextLoginReason(text); };
    hooks.loadDatabase = [&session] { session.LoadDatabase(); };
    hooks.databaseManagerAvailable = [] { return core::DatabaseManagerAvailable(); };

    QStringList met;
    core::setModalRunner([&](QDialog& dialog) {
        const QString period = mainForm.StatusPanel(0)->text();
        if (auto* login = qobject_cast<TLoginForm*>(&dialog)) {
            met << QStringLiteral("login: ") + (login->ReasonLabel()->isVisibleTo(login) ? login->ReasonLabel()->text()
                                                                                         : QString());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(login->PasswordEdit(), &enter);
            return login->result();
        }
        if (qobject_cast<TVedServiceForm*>(&dialog)) {
            met << QStringLiteral("manager, status: ") + period;
            // What the manager changes in the profiles (a new password of this computer's
            // server) is what the session opens with after it.
            core::ReplaceServerPasswordInProfiles(QStringLiteral("SYSDBA"), QStringLiteral("OldPass1"),
                                                  QStringLiteral("NewPass1"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    session.LoadDatabase();
    ASSERT_TRUE(session.SessionOpen());
    const QString periodAndFirm = mainForm.StatusPanel(0)->text();
    EXPECT_TRUE(periodAndFirm.contains(QStringLiteral(" -> "))) << periodAndFirm.toStdString();

    mainForm.UpdateActions();
    ASSERT_TRUE(mainForm.Action("ManagerBaseAction")->isEnabled());
    mainForm.Action("ManagerBaseAction")->trigger();
    core::setModalRunner({});

    EXPECT_EQ(met, (QStringList{QStringLiteral("login: "), QStringLiteral("manager, status: "),
                                QStringLiteral("login: ") + TVEDMainForm::ManagerClosedLoginReason()}));
    EXPECT_EQ(TVEDMainForm::ManagerClosedLoginReason(),
              QStringLiteral("Менеджер баз закрито. На час його роботи база даних закривалась: увійдіть до програми знову."));
    EXPECT_TRUE(session.SessionOpen());
    EXPECT_EQ(mainForm.StatusPanel(0)->text(), periodAndFirm);
    ASSERT_TRUE(session.DBCDS().locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    EXPECT_EQ(session.DBCDS().asString(QStringLiteral("ServerPassword")), QStringLiteral("NewPass1"));
    session.CloseDatabase();
}

// The program runs while the database manager gives its server a new password and writes it
// into this computer's profiles. When the program ends it writes its own settings of the
// profile (the last period, own firm and user), and the manager's password stays in the
// profile and its settings text: the next start is not asked for the password.
TEST_F(StartupWindows, TheProgramEndingAfterTheManagerChangedTheServersPasswordKeepsTheNewOne)
{
    gate->close();
    const QString database = makeSessionDatabase(QStringLiteral("VED.gdb"));
    const QString section = QStringLiteral("База даних");
    const QString passwordKey = QStringLiteral("Сервер Interbase: пароль");
    {
        // The profile as the profile dialog leaves it.
        data::MemDataSet profiles;
        core::LoadProfiles(profiles);
        profiles.append();
        profiles.setValue(QStringLiteral("Name"), QStringLiteral("Основна база"));
        profiles.setValue(QStringLiteral("ServerLogin"), QStringLiteral("SYSDBA"));
        profiles.setValue(QStringLiteral("ServerPassword"), QStringLiteral("OldPass1"));
        profiles.post();
        TDBMemIniFile ini(&profiles, QStringLiteral("Ini"));
        ini.LoadFromField();
        ini.WriteString(section, QStringLiteral("Сервер Interbase: шлях"), database);
        ini.WriteString(section, passwordKey, core::ScrambleToHex(QStringLiteral("OldPass1"), core::ServerCredentialsKey));
        ini.UpdateFile();
        ASSERT_TRUE(core::SaveProfiles(profiles));
    }
    ProgramSession program;
    TD1& session = program.session;
    // As the start reads them.
    core::LoadProfiles(session.DBCDS());
    ASSERT_TRUE(session.DBCDS().locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    session.SetCurrentProfileKey(session.DBCDS().asInteger(QStringLiteral("Key")));
    core::setModalRunner([&](QDialog& dialog) {
        if (auto* login = qobject_cast<TLoginForm*>(&dialog)) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(login->PasswordEdit(), &enter);
            return login->result();
        }
        return int(QDialog::Rejected);
    });
    session.LoadDatabase();
    core::setModalRunner({});
    ASSERT_TRUE(session.SessionOpen());
    const int period = session.CurrentPeriodKey();
    ASSERT_GT(period, 0);

    // The manager, meanwhile.
    EXPECT_EQ(core::ReplaceServerPasswordInProfiles(QStringLiteral("SYSDBA"), QStringLiteral("OldPass1"),
                                                    QStringLiteral("NewPass1")),
              1);
    // The program ends.
    session.SaveLastValues();
    session.CloseDatabase();

    data::MemDataSet stored;
    core::LoadProfiles(stored);
    ASSERT_TRUE(stored.locate(QStringLiteral("Name"), QStringLiteral("Основна база")));
    EXPECT_EQ(stored.asString(QStringLiteral("ServerPassword")), QStringLiteral("NewPass1"));
    TDBMemIniFile ini(&stored, QStringLiteral("Ini"));
    ini.LoadFromField();
    EXPECT_EQ(core::UnscrambleHex(ini.ReadString(section, passwordKey, QString()), core::ServerCredentialsKey),
              QStringLiteral("NewPass1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Останні значення"), QStringLiteral("Останній: період"), 0), period);
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("Сервер Interbase: шлях"), QString()), database);
}

// "Змінити базу" to another database whose period and own firm have the same keys as the
// closed session's, but other names (as the main and the demonstration database have):
// while the profile is chosen no period and own firm are shown, the login of the other
// database is asked under its own, and after it the status bar names those of the other
// database, not the closed session's.
TEST_F(StartupWindows, AfterChangingTheDatabaseTheStatusBarNamesThePeriodAndFirmOfTheNewOne)
{
    gate->close();
    const QString first = makeSessionDatabase(QStringLiteral("VED.gdb"));
    const QString second = makeSessionDatabase(QStringLiteral("VED_OTHER.gdb"));
    execute(second, QStringLiteral("UPDATE PERIOD SET PD_SNAME = 'Інший ' || PD_SNAME"));
    execute(second, QStringLiteral("UPDATE MY_FIRM SET M_SNAME = 'Інша ' || M_SNAME"));
    {
        auto m = makeManager();
        addProfile(*m, QStringLiteral("Основна база"), QStringLiteral("DIR_URIV5"), first);
        addProfile(*m, QStringLiteral("Інша база"), QStringLiteral("DIR_URIV5_OTHER"), second);
    }
    exchange::RegisterDatabaseManager();

    ProgramSession program;
    TD1& session = program.session;
    TVEDMainForm& mainForm = program.mainForm;
    SessionHooks& hooks = mainForm.Session();
    hooks.saveLastValues = [&session] { session.SaveLastValues(); };
    hooks.closeDatabase = [&session] { session.CloseDatabase(); };
    hooks.selectDatabaseProfile = [&session] { session.SelectDatabaseProfile(true); };
    hooks.loadDatabase = [&session] { session.LoadDatabase(); };

    // The profile dialog takes the profile named; the login is entered with Enter.
    QString wanted = QStringLiteral("Основна база");
    QStringList met;
    core::setModalRunner([&](QDialog& dialog) {
        const QString status = mainForm.StatusPanel(0)->text();
        if (auto* profiles = qobject_cast<TDBaseForm*>(&dialog)) {
            met << QStringLiteral("profiles, status: ") + status;
            if (!profiles->DBCDS1().locate(QStringLiteral("Name"), wanted)) return int(QDialog::Rejected);
            profiles->Action("SelectDBAction")->trigger();
            return profiles->result();
        }
        if (auto* login = qobject_cast<TLoginForm*>(&dialog)) {
            met << QStringLiteral("login, status: ") + status;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(login->PasswordEdit(), &enter);
            return login->result();
        }
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(session.SelectDatabaseProfile(true));
    session.LoadDatabase();
    ASSERT_TRUE(session.SessionOpen());
    const QString firstStatus = mainForm.StatusPanel(0)->text();
    ASSERT_TRUE(firstStatus.contains(QStringLiteral(" -> "))) << firstStatus.toStdString();
    ASSERT_FALSE(firstStatus.contains(QStringLiteral("Інш"))) << firstStatus.toStdString();
    const int period = session.CurrentPeriodKey();
    const int firm = session.CurrentMyFirmKey();

    met.clear();
    wanted = QStringLiteral("Інша база");
    mainForm.Action("DBSelectAction")->trigger();
    core::setModalRunner({});

    ASSERT_TRUE(session.SessionOpen());
    EXPECT_EQ(session.CurrentProfileName(), QStringLiteral("Інша база"));
    EXPECT_EQ(session.CurrentPeriodKey(), period);
    EXPECT_EQ(session.CurrentMyFirmKey(), firm);
    const QString secondStatus = QStringLiteral("Інший ") + firstStatus.section(QStringLiteral(" -> "), 0, 0) +
                                 QStringLiteral(" -> Інша ") + firstStatus.section(QStringLiteral(" -> "), 1);
    EXPECT_EQ(met, (QStringList{QStringLiteral("profiles, status: "), QStringLiteral("login, status: ") + secondStatus}));
    EXPECT_EQ(mainForm.StatusPanel(0)->text(), secondStatus);
    session.CloseDatabase();
}

} // namespace
