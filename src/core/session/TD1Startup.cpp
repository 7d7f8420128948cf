// Session start-up and shut-down of the session data module.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/data/ConstUnit.h"
#include "core/session/DBaseForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "core/startup/MdiButtonGroup.h"
#include "core/startup/Progress.h"
#include "core/startup/FormGate.h"
#include "core/startup/LostWork.h"
#include "platform/db/Database.h"
#include "core/startup/SharedImages.h"
#include "core/startup/VEDMainForm.h"
#include "core/startup/VedApplication.h"
#include "platform/db/DbError.h"
#include "platform/db/ServerWatch.h"
#include "platform/settings/RegistryStore.h"
#include "platform/StartupTrace.h"
#include "core/session/ServiceTool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {
TD1::OwnFirmWizard& td1OwnFirmWizard()
{
    static TD1::OwnFirmWizard wizard;
    return wizard;
}
std::function<void(const core::SettingsList&)>& td1PredecessorImport()
{
    static std::function<void(const core::SettingsList&)> import;
    return import;
}

[[noreturn]] void td1TerminateSilently()
{
    TVedApplication::Terminate();
    throw AbortError();
}

// Sets a flag of the session for the length of a scope.
class Td1ScopedFlag {
public:
    explicit Td1ScopedFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Td1ScopedFlag() { m_flag = false; }
    Td1ScopedFlag(const Td1ScopedFlag&) = delete;
    Td1ScopedFlag& operator=(const Td1ScopedFlag&) = delete;

private:
    bool& m_flag;
};

// Runs work the user does not wait for once the main window has been drawn: after its
// first expose has been served, which puts the picture on the screen. Without a shown
// main window it runs on the next pass of the event loop; a window that is never
// exposed gets it after a second.
class Td1DrawnWaiter : public QObject {
public:
    Td1DrawnWaiter(QWindow* window, QObject* context, std::function<void()> work)
        : QObject(context), m_window(window), m_work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed())
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

private:
    void run()
    {
        if (!m_work) return;
        if (m_window) m_window->removeEventFilter(this);
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    QPointer<QWindow> m_window;
    std::function<void()> m_work;
};

void td1WhenMainWindowDrawn(QObject* context, std::function<void()> work)
{
    QTimer::singleShot(0, context, [context, work = std::move(work)]() mutable {
        QWindow* window = VEDMainForm && VEDMainForm->isVisible() ? VEDMainForm->windowHandle() : nullptr;
        if (!window || window->isExposed()) {
            work();
            return;
        }
        new Td1DrawnWaiter(window, context, std::move(work));
    });
}
} // namespace

QString TD1::ProgramTitle() { return QStringLiteral("Ведарій Dizi 5.17"); }
void TD1::SetOwnFirmWizard(OwnFirmWizard wizard) { td1OwnFirmWizard() = std::move(wizard); }
bool TD1::HasOwnFirmWizard() { return bool(td1OwnFirmWizard()); }

bool TD1::RunOwnFirmWizard(db::Query* listDataSet, const core::SettingsList& settings)
{
    const OwnFirmWizard wizard = td1OwnFirmWizard();
    if (!wizard) return false;
    TFormGate* gate = TFormGate::current();
    if (gate) gate->hide();
    bool done = false;
    try {
        done = wizard(listDataSet, settings);
    } catch (...) {
        if (gate) gate->show();
        throw;
    }
    if (gate) {
        gate->show();
        gate->repaint();
    }
    return done;
}
void TD1::SetPredecessorImport(std::function<void(const core::SettingsList&)> import)
{
    td1PredecessorImport() = std::move(import);
}

data::MemDataSet& TD1::DBCDS() const
{
    if (!d->profiles) {
        d->profiles = std::make_unique<data::MemDataSet>();
        d->profiles->setObjectName(QStringLiteral("DBCDS"));
        d->profiles->setFieldDefs(core::ProfileFieldDefs());
        d->profiles->createDataSet();
    }
    return *d->profiles;
}

int TD1::CurrentProfileKey() const { return d->currentProfileKey; }
void TD1::SetCurrentProfileKey(int key) { d->currentProfileKey = key; }
bool TD1::SessionOpen() const { return d->sessionOpen; }

QString TD1::CurrentProfileName() const
{
    return DBCDS().lookup({QStringLiteral("Key")}, {d->currentProfileKey}, QStringLiteral("Name")).toString();
}

void TD1::SetMdiTabImages()
{
    if (VEDMainForm && VEDMainForm->MdiTabBar()) VEDMainForm->MdiTabBar()->SetImages(core::sharedImages());
}

void TD1::DataModuleCreate()
{
    d->startTimer = new QTimer(this);
    d->startTimer->setInterval(5000);
    connect(d->startTimer, &QTimer::timeout, this, &TD1::StartTimerTimer);
    d->startTimer->start();

    SetMdiTabImages();
    core::ShowStartupStatus(QStringLiteral("Вибір бази"));
    if (!SelectDatabaseProfile(false)) td1TerminateSilently();
    core::ShowStartupStatus(QStringLiteral("Підготовка до завантаження бази"));
    platform::StartupTrace("profile chosen");
    LoadDatabase();
}

void TD1::DataModuleDestroy()
{
    if (d->startTimer) d->startTimer->stop();
    try {
        SaveLastValues();
    } catch (const std::exception&) {
        // The shut-down goes on: the session must still close.
    }
    CloseDatabase();
    FreeProfileIni();
}

bool TD1::SelectDatabaseProfile(bool forceDialog)
{
    TDBaseForm form(VEDMainForm);
    bool chosen = form.PrepareProfiles(forceDialog);
    if (!chosen && !TVedApplication::Terminated()) chosen = core::execModal(form) == QDialog::Accepted;
    if (chosen) core::LoadProfiles(DBCDS());
    return chosen;
}

void TD1::LoadDatabase()
{
    DBCDS().locate(QStringLiteral("Key"), d->currentProfileKey);
    if (!ProfileIni()) SetProfileIni(std::make_unique<TDBMemIniFile>(&DBCDS(), QStringLiteral("Ini")));
    else ProfileIni()->LoadFromField();
    core::SettingsList settings;
    ReadLocalSettings(settings);
    platform::StartupTrace("local settings read");
    if (SelfUpdateFromFolder(settings.value(QStringLiteral("Каталоги: нові версії програми")))) td1TerminateSilently();
    platform::StartupTrace("self-update looked for");
    // What the user does not wait for is left until the main window has been drawn: the
    // lookups the start-up does not read (and the city list), the checks of the
    // directories and the login's journal row with its commit.
    bool opened = false;
    {
        const Td1ScopedFlag deferLookups(d->deferLookups);
        opened = OpenDatabase(settings);
    }
    if (!opened) {
        core::messageDlg(QStringLiteral("Програма не змогла відкрити всі таблиці.\n\rПодальші настройки не відкривались!"),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    core::ShowStartupStatus(QStringLiteral("Ініціалізація параметрів..."));
    platform::StartupTrace("database opened");
    const Td1ScopedFlag deferChecks(d->deferStartChecks);
    LoadLastValues(settings);
    // The period and own firm of the session closed before are no change to them: the
    // status bar, emptied by the close, is told.
    ShowPeriodInStatusBar();
    const QString title = ProgramTitle();
    QCoreApplication::setApplicationName(title);
    if (VEDMainForm)
        VEDMainForm->setWindowTitle(title + (IsEmbeddedServer() ? QStringLiteral(" - локальна.") : QStringLiteral(" - мережева.")) +
                                    QStringLiteral(" База [") + CurrentProfileName() + QStringLiteral("]"));
    bool loggedIn = false;
    {
        const Td1ScopedFlag deferLoginLog(d->deferLoginLog);
        loggedIn = LoginUser(settings);
    }
    platform::StartupTrace("logged in");
    if (!loggedIn) td1TerminateSilently();
    EnsureOwnFirm(CurrentPeriodKey(), settings);
    td1WhenMainWindowDrawn(this, [this] {
        // The attachments the start-up kept for the session's own go, now that it has it.
        db::holdAttachments(false);
        if (!d->sessionOpen) return;   // closed before the window was drawn
        platform::StartupTrace("drawn");
        try {
            WritePendingLoginLog();
            d->runPendingStartChecks();
        } catch (...) {
            d->pendingStartChecks.clear();
            HandleApplicationException(VEDMainForm, std::current_exception());
        }
        try {
            while (!d->pendingLookups.isEmpty()) LookupDataSet(d->pendingLookups.cbegin().key());
            LoadCityList();
            platform::StartupTrace("deferred work done");
        } catch (const db::DbError& e) {
            core::messageDlg(QStringLiteral("Виникла наступна помилка бази даних: ") + e.text(), core::MsgKind::Error,
                             core::mbOK);
        } catch (...) {
            HandleApplicationException(VEDMainForm, std::current_exception());
        }
        // The other databases of the start-up check, which the user does not wait for.
        try {
            core::RunDeferredStartCheck();
        } catch (...) {
            HandleApplicationException(VEDMainForm, std::current_exception());
        }
    });
    d->sessionOpen = true;
}

bool TD1::ConnectDatabase(const core::SettingsList& settings)
{
    core::ShowStartupStatus(QStringLiteral("Спроба підключення до бази"));
    try {
        // The attachment the profile's test left open is taken over when it is this one.
        db::ConnectParams p;
        p.database = DatabaseConnectionString(settings.value(QStringLiteral("Сервер Interbase: назва")),
                                              settings.value(QStringLiteral("Сервер Interbase: порт")),
                                              settings.value(QStringLiteral("Сервер Interbase: шлях")));
        p.user = settings.value(QStringLiteral("Сервер Interbase: логін"));
        if (p.user.isEmpty()) p.user = QStringLiteral("SYSDBA");
        p.password = settings.value(QStringLiteral("Сервер Interbase: пароль"));
        core::ShowStartupStatus(QStringLiteral("Підключення до серверу бази ..."));
        OpenConnection(p);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TD1::CheckDbVersion()
{
    const int found = SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM DB_VER WHERE DB_VERSION = '015'"), {}, {},
                                  QStringLiteral("N"), QMetaType::Int).toInt();
    if (found > 0) return true;
    auto q = NewQuery();
    OpenQuerySql(*q, QStringLiteral("SELECT DB_VERSION FROM DB_VER"), true, {}, {}, 0, QString(), {}, {});
    QStringList versions;
    for (; !q->eof(); q->next()) versions << q->field(0).asString().trimmed();
    core::messageDlg(QStringLiteral("Версія клієнту не відповідає версії бази даних: ") +
                         core::QuoteStr(versions.join(QStringLiteral(", "))) + QStringLiteral(". ") +
                         QStringLiteral("Встановіть оновлення серверної частини програми."),
                     core::MsgKind::Error, core::mbOK);
    return false;
}

bool TD1::OpenDatabase(const core::SettingsList& settings)
{
    core::ShowStartupStatus(QStringLiteral("Підготовка до відкриття бази"));
    ResetQuery(LookupQuery());
    ResetQuery(RQ1());
    ResetQuery(RQ2());
    d->pendingLookups.clear();
    for (db::Query* q : d->lookups) ResetQuery(*q);
    try {
        if (!ConnectDatabase(settings)) td1TerminateSilently();
        platform::StartupTrace("connected");
        if (!CheckDbVersion()) {
            core::messageDlg(QStringLiteral("Невірна версія клієнту: 015"), core::MsgKind::Error, core::mbOK);
            throw AbortError();
        }
        UpgradeUserPasswords();
        CreateSettingsStores();
        platform::StartupTrace("settings stores");
        OpenLookupQueries();
        platform::StartupTrace("lookups");
        CreateMenuForm();
        platform::StartupTrace("menu form");
        if (VEDMainForm) VEDMainForm->ArrangeMdiChildren();
        return true;
    } catch (const db::DbError& e) {
        core::messageDlg(QStringLiteral("Виникла наступна помилка бази даних: ") + e.text(), core::MsgKind::Error,
                         core::mbOK);
        return false;
    }
}

void TD1::CloseDatabase()
{
    d->sessionOpen = false;
    d->loggedIn = false;   // the next database starts with a first login
    d->nextLoginReason.clear();
    d->pendingStartChecks.clear();
    if (IsConnected() && ConnectionAlive()) {
        try {
            // A start-up login not journalled yet gets its row, then its logout.
            WriteUserLogout();
        } catch (const std::exception&) {
        }
    }
    CloseAllWindows();
    FreeSettingsStores();
    ResetQuery(LookupQuery());
    ResetQuery(RQ1());
    ResetQuery(RQ2());
    d->pendingLookups.clear();
    for (db::Query* q : d->lookups) ResetQuery(*q);
    ClearPickTreeCache();
    CloseConnection();
    try {
        core::DeleteFolder(core::GetSpecialFolder(-1));
    } catch (const VedError&) {
        // No folder of this user's own could be had: nothing of this session is there.
    }
    // No session: no period and own firm of one.
    if (VEDMainForm)
        if (QLabel* panel = VEDMainForm->StatusPanel(0)) panel->clear();
}

QString TD1::ErrorText(const std::exception& e) const
{
    const QString own = dynamic_cast<const VedError*>(&e) ? static_cast<const VedError&>(e).text()
                                                          : QString::fromUtf8(e.what());
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    if (!dbError || !dbError->isConnectionLost()) return own;
    const QString database = d->database.params().database;
    if (!db::Database::isRemote(database)) {
        // The engine of this computer ends an attachment itself only at an administrator's word.
        if (dbError->isShutdown())
            return QStringLiteral("Адміністратор відключив користувачів від бази даних.");
        return own;
    }
    // "host/port:path" or "host:path": the user is told the server as the profile names it.
    const QString server = database.left(database.indexOf(QLatin1Char(':')));
    const QString host = server.section(QLatin1Char('/'), 0, 0);
    const QString port = server.section(QLatin1Char('/'), 1);
    const QString named = ServerPhrase(host, port);
    if (dbError->isUnanswered()) return named + QStringLiteral(" не відповідає.");
    // The server ends an attachment itself when the administrator shuts its database down,
    // alone («Відключити») or on the way to stopping the server («Зупинити»).
    if (dbError->isShutdown())
        return named + QStringLiteral(" відключив Вас від бази даних: адміністратор зупинив сервер або відключив "
                                      "користувачів бази.");
    // A connection broken to a server that answers again: it was ended and started meanwhile.
    if (db::serverAnswers(db::Database::clientServer(server), std::chrono::seconds(2)))
        return named + QStringLiteral(" було перезапущено: з’єднання з ним перервано, хоча сервер знову працює.");
    return named + QStringLiteral(" недоступний: зв’язок з ним перервано.");
}

void TD1::ConnectionEnded(const db::DbError& reason)
{
    // Told once: a failure of the user's own call may have told it first.
    if (!IsConnected() || core::DatabaseLost()) return;
    CheckConnection(ErrorText(reason));
}

void TD1::CheckConnection() { CheckConnection(QString()); }

void TD1::CheckConnection(const QString& cause)
{
    if (!IsConnected()) return;
    // Said once: what fails after it fails for the same reason, and the program is ending.
    if (core::DatabaseLost()) return;
    if (ConnectionAlive()) return;
    core::SetDatabaseLost(true);
    // No window offers a save that cannot succeed; the user learns here what is lost.
    QString text = (cause.isEmpty() ? QString() : cause + QStringLiteral("\r\n")) +
                   QStringLiteral("Втрачене з’єднання з базою даних. Програма буде закрита!");
    QStringList lost = core::UnsavedWorkNames();
    // What the server was writing as the connection went may be written after all; the
    // work of the other windows never reached it. Where no window says it was writing,
    // all of it is of unknown outcome.
    QStringList unknown;
    if (core::LostWorkUncertain()) {
        unknown = core::UnsavedWorkNames(true);
        if (unknown.isEmpty()) unknown = lost;
        for (const QString& name : unknown) lost.removeAll(name);
    }
    if (!unknown.isEmpty())
        // The user would type again what the server may have written: he is told to look first.
        text += QStringLiteral("\r\nЗв’язок перервався, поки сервер записував зміни: чи записано «") +
                unknown.join(QStringLiteral("», «")) +
                QStringLiteral("», невідомо. Після нового входу перевірте це, перш ніж вводити їх знову.");
    if (!lost.isEmpty())
        text += QStringLiteral("\r\nНезаписані зміни втрачено: «") + lost.join(QStringLiteral("», «")) +
                QStringLiteral("».");
    core::messageDlg(text, core::MsgKind::Error, core::mbOK);
    TVedApplication::Terminate();
}

void TD1::CloseAllWindows()
{
    if (!VEDMainForm) return;
    VEDMainForm->CloseMdiChildren();
    if (QMdiSubWindow* menu = VEDMainForm->MenuFormWindow()) delete menu;
}

void TD1::EnsureOwnFirm(int periodKey, core::SettingsList& settings)
{
    const int firms = SelectValue(QStringLiteral("SELECT COUNT(*) AS N FROM MY_FIRM WHERE M_PERIOD_ID = :PD_KEY_ID"),
                                  {QStringLiteral("PD_KEY_ID")}, {periodKey}, QStringLiteral("N"), QMetaType::Int)
                          .toInt();
    if (firms > 0) return;
    if (!HasOwnFirmWizard()) return;  // the directories register the wizard; without it the start goes on
    // The wizard keeps the user a while before the main window: the login's journal row is
    // written now, and the checks of the directories it reads come first.
    WritePendingLoginLog();
    d->runPendingStartChecks();
    LoadUserInterfaceSettings(CurrentUserKey(), settings);
    settings.setValue(QStringLiteral("U_KEY_ID"), QString::number(CurrentUserKey()));
    settings.setValue(QStringLiteral("PD_KEY_ID"), QString::number(periodKey));
    // The wizard checks the code and the account by the period's settings, which the
    // start-up list does not hold yet; what the start-up list holds stays as it is.
    core::SettingsList wizardSettings = settings;
    {
        core::SettingsList period;
        LoadSettings(periodKey, 0, period, CurrentUserKey());
        for (int i = 0; i < period.count(); ++i) wizardSettings.setDefault(period.nameAt(i), period.valueAt(i));
    }
    if (!RunOwnFirmWizard(nullptr, wizardSettings)) td1TerminateSilently();
    LoadLastValues();
    // The new firm may take the key the empty choice held: no change is seen, so the
    // status bar is told.
    ShowPeriodInStatusBar();
}

namespace {
// The update folder and its program copy must be trusted: owned by root or by us
// and not writable by anybody else, or anyone could plant a program we would run.
bool td1TrustedPath(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (st.st_uid != 0 && st.st_uid != ::getuid()) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
} // namespace

bool ReplaceProgramFromFolder(const QString& folder, const QString& programFile)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    const QString e = programFile;
    const QString b = e + QStringLiteral(".bak");
    const QString b1 = b + QStringLiteral("1");
    QFile::remove(b);
    QFile::remove(b1);
    const QString n = QDir(folder).filePath(QFileInfo(e).fileName());
    if (!QFileInfo::exists(n)) return false;
    if (QFileInfo(n).lastModified() <= QFileInfo(e).lastModified()) return false;
    if (!td1TrustedPath(folder) || !td1TrustedPath(n)) return false;
    if (!QFile::copy(n, b)) return false;
    QThread::msleep(1000);
    if (!QFile::rename(e, b1)) return false;
    QThread::msleep(100);
    if (!QFile::rename(b, e)) {
        QFile::rename(b1, e);  // put the running program back rather than leave none
        return false;
    }
    QFile(e).setPermissions(QFile(b1).permissions());
    QThread::msleep(100);
    QFile::rename(b1, b);
    return true;
}

bool TD1::SelfUpdateFromFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    QThread::msleep(100);
    const QString program = QCoreApplication::applicationFilePath();
    if (!ReplaceProgramFromFolder(folder, program)) return false;
    if (core::messageDlg(QStringLiteral("Доступна нова версія програми. Програма буде перезапущена."),
                         core::MsgKind::Confirmation, core::mbOK) == core::mrOk) {
        TVedApplication::Terminate();
        // Started once this copy has ended, so that the new copy becomes the first one.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [program] { QProcess::startDetached(program, {}); });
        return true;
    }
    return false;
}

void TD1::StartTimerTimer()
{
    if (!VEDMainForm || !VEDMainForm->isVisible()) return;
    d->startTimer->stop();
    OfferOldDatabaseImport(CurrentPeriodKey(), CurrentMyFirmKey(), CurrentUserKey());
}

void TD1::OfferOldDatabaseImport(int periodKey, int myFirmKey, int userKey)
{
    if (!td1PredecessorImport()) return;  // the import arrives with the exchange subsystem
    const QString userKeyPath = QStringLiteral("Software\\Norvo\\DIR_Uriv");
    const QString offer = QStringLiteral("Останній: пропонувати імпорт ved4");
    platform::RegistryStore user;
    if (!user.ReadBool(userKeyPath, offer, true)) return;
    const QString setup = platform::RegistryStore(platform::RegistryRoot::LocalMachine)
                              .ReadString(QStringLiteral("SOFTWARE\\Norvo\\DEV_Avo"), QStringLiteral("Setup Directory"));
    if (setup.isEmpty() || !QFileInfo(setup).isDir() ||
        !QFileInfo::exists(QDir(setup).filePath(QStringLiteral("database/ved.gdb"))))
        return;
    core::SettingsList settings;
    LoadSettings(periodKey, myFirmKey, settings, userKey);
    if (core::messageDlg(QStringLiteral("Знайдено базу попередньої програми \"Ведарій Zuv\".  Імпортувати її до нової бази?"),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes)
        td1PredecessorImport()(settings);  // an import that ends in an exception is offered again next time
    else
        core::messageDlg(QStringLiteral("Пізніше Ви зможете імпортувати базу через меню 'НАСТРОЙКИ\\Імпорт'"),
                         core::MsgKind::Confirmation, core::mbOK);
    user.WriteBool(userKeyPath, offer, false);
}
