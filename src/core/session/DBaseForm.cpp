#include "core/session/DBaseForm.h"
#include "ui_DBaseForm.h"

#include "core/controls/CutTextTips.h"
#include "core/session/FirebirdOptionsForm.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/Profiles.h"
#include "core/session/ServiceTool.h"
#include "platform/StartupTrace.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/Scrambler.h"
#include "core/settings/ShortDate.h"
#include "core/startup/AppFiles.h"
#include "core/startup/FormGate.h"
#include "core/startup/SharedImages.h"
#include "core/startup/VedApplication.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/MemDataSetModel.h"
#include "platform/settings/RegistryStore.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <QHostInfo>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

namespace {
const QString kDbFormRegistryKey = QString::fromUtf16(platform::ProgramRegistryKey);

struct DbFormActionDef {
    const char* name;
    const char* caption;
    const char* hint;
    int image;
    const char* shortcut;
};
const DbFormActionDef kDbFormActions[] = {
    {"AutoScanAction", "АВТОНАСТРОЙКА", "Автоматична сканування та настройка", -1, ""},
    {"NewDBAction", "Новий", "Створити новий профіль бази даних", 6, "Ctrl+N"},
    {"EditDBAction", "Редагувати", "Відкрити профіль бази даних для зміни", 7, "Ctrl+O"},
    {"DeleteDBAction", "Стерти", "Стерти вибраний профіль бази даних", 1, "Ctrl+Del"},
    {"ManagerDBAction", "Менеджер баз", "Запустити менеджер баз", -1, ""},
    {"SelectDBAction", "ВХІД", "Відкрити вибрану базу даних", 17, ""},
};
} // namespace

TDBaseForm::TDBaseForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDBaseForm>()), m_profiles(std::make_unique<data::MemDataSet>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DBaseForm"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    m_profiles->setObjectName(QStringLiteral("DBCDS1"));
    for (const DbFormActionDef& row : kDbFormActions) {
        auto* a = new QAction(QString::fromUtf8(row.caption), this);
        a->setObjectName(QLatin1String(row.name));
        a->setToolTip(QString::fromUtf8(row.hint));
        a->setStatusTip(QString::fromUtf8(row.hint));
        if (row.image >= 0) a->setIcon(core::sharedImage(row.image));
        if (*row.shortcut) a->setShortcut(QKeySequence(QLatin1String(row.shortcut)));
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    ui->ToolBar1->addAction(Action("AutoScanAction"));
    ui->ToolBar1->addAction(Action("NewDBAction"));
    ui->ToolBar1->addAction(Action("EditDBAction"));
    ui->ToolBar1->addAction(Action("DeleteDBAction"));
    QAction* separator = ui->ToolBar1->addSeparator();
    separator->setObjectName(QStringLiteral("ToolSeparator"));
    ui->ToolBar1->addAction(Action("ManagerDBAction"));
    ui->SelectBtn->setText(Action("SelectDBAction")->text());
    ui->SelectBtn->setIcon(Action("SelectDBAction")->icon());
    ui->SelectBtn->setToolTip(Action("SelectDBAction")->toolTip());

    connect(Action("AutoScanAction"), &QAction::triggered, this, [this] { AutoScanActionExecute(); });
    connect(Action("NewDBAction"), &QAction::triggered, this, [this] { NewDBActionExecute(); });
    connect(Action("EditDBAction"), &QAction::triggered, this, [this] { EditDBActionExecute(); });
    connect(Action("DeleteDBAction"), &QAction::triggered, this, [this] { DeleteDBActionExecute(); });
    connect(Action("ManagerDBAction"), &QAction::triggered, this, [this] { ManagerDBActionExecute(); });
    connect(Action("SelectDBAction"), &QAction::triggered, this, [this] { SelectDBActionExecute(); });
    connect(ui->SelectBtn, &QPushButton::clicked, Action("SelectDBAction"), &QAction::trigger);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(ui->HelpBtn);

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("PopupMenu1"));
    popup->addAction(Action("SelectDBAction"));
    popup->addSeparator();
    popup->addAction(Action("AutoScanAction"));
    popup->addAction(Action("NewDBAction"));
    popup->addAction(Action("EditDBAction"));
    popup->addAction(Action("DeleteDBAction"));
    popup->addSeparator();
    popup->addAction(Action("ManagerDBAction"));
    connect(ui->DBGrid, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& pos) { popup->exec(ui->DBGrid->viewport()->mapToGlobal(pos)); });
    connect(ui->DBGrid, &QAbstractItemView::doubleClicked, Action("SelectDBAction"), &QAction::trigger);

}

TDBaseForm::~TDBaseForm()
{
    // The grid shows the profiles until the dialog is hidden, after this class's members:
    // it lets go of them first.
    ui->DBGrid->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

data::MemDataSet& TDBaseForm::DBCDS1() const { return *m_profiles; }
QAction* TDBaseForm::Action(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
QTableView* TDBaseForm::Grid() const { return ui->DBGrid; }
QCheckBox* TDBaseForm::ShowNextTimeCB() const { return ui->ShowNextTimeCB; }
QProgressBar* TDBaseForm::ProgressBar() const { return ui->ProgressBar1; }

int TDBaseForm::SelectedRowCount() const
{
    if (!ui->DBGrid->selectionModel()) return 0;
    const int n = static_cast<int>(ui->DBGrid->selectionModel()->selectedRows().size());
    // A current row counts as the selection when nothing is marked.
    return n > 0 ? n : (m_profiles->isEmpty() ? 0 : 1);
}

void TDBaseForm::UpdateActions()
{
    const bool idle = !ui->ProgressBar1->isVisible() && !ui->ProgressBar1->property("busy").toBool();
    const bool any = !m_profiles->isEmpty();
    const int selected = SelectedRowCount();
    const bool manager = m_managerPresent || m_embedded;
    Action("AutoScanAction")->setEnabled(idle);
    for (const char* n : {"NewDBAction", "EditDBAction", "DeleteDBAction"}) Action(n)->setVisible(!m_embedded);
    Action("NewDBAction")->setEnabled(!m_embedded && idle);
    Action("EditDBAction")->setEnabled(selected == 1 && any && !m_embedded && idle);
    Action("DeleteDBAction")->setEnabled(selected >= 1 && any && !m_embedded && idle);
    Action("ManagerDBAction")->setVisible(manager);
    // Without the manager's window the action would show nothing: it stays off and says why.
    const QString missing = core::ServiceManagerHasWindow() ? QString() : core::ServiceManagerWindowMissingText();
    Action("ManagerDBAction")->setEnabled(manager && idle && missing.isEmpty());
    Action("ManagerDBAction")->setToolTip(missing.isEmpty() ? Action("ManagerDBAction")->statusTip() : missing);
    if (QAction* sep = findChild<QAction*>(QStringLiteral("ToolSeparator"))) sep->setVisible(manager);
    Action("SelectDBAction")->setEnabled(selected == 1 && any && idle);
    ui->SelectBtn->setEnabled(Action("SelectDBAction")->isEnabled());
}

bool TDBaseForm::PrepareProfiles(bool alwaysShow)
{
    m_embedded = core::IsEmbeddedServer();
    m_managerPresent = core::ServiceProgramExists();
    core::LoadProfiles(*m_profiles);
    platform::RegistryStore reg;
    const int last = reg.ReadInteger(kDbFormRegistryKey, QStringLiteral("Останній: база"), 0);
    const bool showDialog = reg.ReadBool(kDbFormRegistryKey, QStringLiteral("База даних: вибір бази"), true);
    // One networked installation serves the computer that keeps the databases and those
    // that use them: a computer with neither databases nor profiles is asked which it is,
    // and one that only has profiles uses another computer's databases.
    const bool databasesHere = QFileInfo::exists(core::ProfileFolder() + QStringLiteral("db.xml"));
    const bool keepsDatabases =
        m_embedded || (m_managerPresent && (databasesHere || (m_profiles->isEmpty() && AskToKeepDatabasesHere())));
    if (keepsDatabases) {
        if (!databasesHere) core::RunServiceTool(2);
        if (!QFileInfo::exists(core::ProfileFolder() + QStringLiteral("db.xml"))) {
            core::messageDlg(QStringLiteral("Бази даних не створені. Вихід"), core::MsgKind::Error, core::mbOK);
            TVedApplication::Terminate();
            throw AbortError();
        }
        // Without the dialog the session attaches its last database straight away: the
        // check looks at that one first and at the others once the main window is drawn.
        const bool straight = !showDialog && !alwaysShow && m_profiles->locate(QStringLiteral("Key"), last);
        core::SetStartCheckFirst(straight ? m_profiles->asString(QStringLiteral("Alias")) : QString());
        struct FirstReset {
            ~FirstReset() { core::SetStartCheckFirst(QString()); }
        } firstReset;
        platform::StartupTrace("profiles read");
        core::RunServiceTool(3);
        platform::StartupTrace("manager check");
        if (m_embedded) SyncWithManagerDb();
        // The manager's check may have written into the profiles (its server's new port).
        else core::LoadProfiles(*m_profiles);
        platform::StartupTrace("profiles synchronised");
    }
    if (!m_profiles->locate(QStringLiteral("Key"), last)) m_profiles->first();
    ui->ShowNextTimeCB->setChecked(showDialog);

    m_model = new data::MemDataSetModel(m_profiles.get(), this);
    m_model->setVisibleFields({QStringLiteral("Name"), QStringLiteral("Alias")});
    ui->DBGrid->setModel(m_model);
    ui->DBGrid->setColumnWidth(0, 150);
    ui->DBGrid->verticalHeader()->hide();
    ui->DBGrid->setWordWrap(false);
    ui->DBGrid->horizontalHeader()->setStretchLastSection(true);
    // A path too long for the screen shows where it ends: the folder and the file.
    ui->DBGrid->setTextElideMode(Qt::ElideLeft);
    core::ShowCutTextsOnHover(ui->DBGrid);
    FitAliasColumn();
    connect(m_profiles.get(), &data::MemDataSet::rowsReset, this, [this] { FitAliasColumn(); });
    // A profile made or edited here, or by the automatic set-up, may bring a longer path.
    connect(m_profiles.get(), &data::MemDataSet::afterPost, this, [this] { FitAliasColumn(); });
    m_model->bindSelection(ui->DBGrid->selectionModel());
    connect(ui->DBGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    connect(m_profiles.get(), &data::MemDataSet::rowsReset, this, [this] { UpdateActions(); });
    UpdateActions();

    OfferFirstRunSetup();
    if (!showDialog && !alwaysShow) return TryConnectSelected();
    return false;
}

bool TDBaseForm::AskToKeepDatabasesHere()
{
    return core::messageDlg(QStringLiteral("На цьому комп’ютері ще немає баз даних.\r\nЗберігати бази даних на цьому "
                                           "комп’ютері? Менеджер баз створить їх і запустить сервер Firebird, через який "
                                           "з ними працюватимуть і інші комп’ютери мережі.\r\n«Ні» — цей комп’ютер "
                                           "працюватиме з базами іншого комп’ютера (сервера)."),
                            core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes;
}

void TDBaseForm::OfferFirstRunSetup()
{
    if (!m_profiles->isEmpty() || m_embedded) return;
    if (core::messageDlg(QStringLiteral("Перший запуск клієнта. Запустити автонастройку?\r\nУВАГА: для успішного запуску "
                                        "клієнта повинна вже бути встановлена і запущена менеджер баз на комп’ютері, що "
                                        "буде сервером у Вашій мережі."),
                         core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes)
        Action("AutoScanAction")->trigger();
}

namespace {

// The password of a server that refused the one given: the user gives it (the password of a
// server is made for it when its manager installs it, and changed in its settings). False
// when none is given.
bool AskServerPassword(const QString& server, const QString& port, const QString& login, QString& password)
{
    password.clear();
    return core::queryPasswordDlg(
               QStringLiteral("Сервер бази даних ") + server,
               TD1::AttachFailureMessage(TD1::AttachFailure::Login, QString(), {server, port, QString(), login}) +
                   QStringLiteral("\r\nВведіть пароль сервера (його задають у менеджері баз комп’ютера-сервера: "
                                  "«Сервер Firebird SQL», «Настройки»)."),
               password) &&
           !password.isEmpty();
}

} // namespace

bool TDBaseForm::TestProfileConnection(QString* errorText, bool* passwordRefused)
{
    if (passwordRefused) *passwordRefused = false;
    if (m_profiles->isEmpty()) return false;
    std::unique_ptr<TD1> probe;
    TD1* session = D1;
    if (!session) {
        probe = std::make_unique<TD1>();  // only its connection string and attach probe
        probe->SetEmbeddedServer(m_embedded);
        session = probe.get();
    }
    QString serverText;
    const QString server = m_profiles->asString(QStringLiteral("ServerName"));
    const QString path = m_profiles->asString(QStringLiteral("Alias"));
    const int port = m_profiles->asInteger(QStringLiteral("ServerPort"));
    const QString password = m_profiles->asString(QStringLiteral("ServerPassword"));
    const QString login = m_profiles->asString(QStringLiteral("ServerLogin"));
    // A database the start-up check left for later is checked before it is attached.
    core::EnsureStartChecked(path);
    // The session keeps the attachment it tested; a probe of its own detaches at once.
    const TD1::AttachFailure failure = probe ? session->CheckDatabaseAttach(server, path, port, password, login, &serverText)
                                             : session->AttachTestedDatabase(server, path, port, password, login, &serverText);
    if (failure == TD1::AttachFailure::None) return true;
    if (passwordRefused) *passwordRefused = failure == TD1::AttachFailure::Login;
    // A wrong password or a missing file must not read like an absent server. A file of
    // this computer has no server to name.
    const bool remote = !m_embedded && !server.isEmpty() && port > 0;
    if (errorText)
        *errorText = TD1::AttachFailureMessage(
            failure, serverText, {remote ? server : QString(), remote ? QString::number(port) : QString(), path, login});
    return false;
}

bool TDBaseForm::TryConnectSelected()
{
    QString error;
    bool refused = false;
    bool connected = TestProfileConnection(&error, &refused);
    if (!connected && refused) {
        // The server's password changed since the profile was made: asked for, as the
        // automatic set-up asks, until the server takes it or none is given.
        const QString server = m_profiles->asString(QStringLiteral("ServerName"));
        const QString port = m_profiles->asString(QStringLiteral("ServerPort"));
        const QString login = m_profiles->asString(QStringLiteral("ServerLogin"));
        const QString old = m_profiles->asString(QStringLiteral("ServerPassword"));
        QString password;
        while (!connected && refused && AskServerPassword(server, port, login, password)) {
            SetServerPassword(password, old, false);
            connected = TestProfileConnection(&error, &refused);
        }
        // Taken, it serves every profile of that server that had the old one; refused or
        // not given, the profile keeps what it had.
        SetServerPassword(connected ? password : old, old, connected);
    }
    if (connected) {
        platform::StartupTrace("profile attached");
        CommitProfile();
        if (TFormGate* gate = TFormGate::current()) gate->show();
        done(QDialog::Accepted);
        return true;
    }
    QString text = QStringLiteral("Помилка при спробі підключення до бази ") +
                   QStringLiteral("'") + m_profiles->asString(QStringLiteral("Name")) + QStringLiteral("'");
    if (!error.isEmpty()) text += QStringLiteral("\r\n") + error;
    core::messageDlg(text, core::MsgKind::Error, core::mbOK);
    return false;
}

void TDBaseForm::SetServerPassword(const QString& password, const QString& from, bool others)
{
    const QString field = QStringLiteral("ServerPassword");
    const auto set = [&] {
        if (m_profiles->asString(field) == password) return;
        m_profiles->edit();
        m_profiles->setValue(field, password);
        m_profiles->post();
    };
    set();
    if (!others) return;
    const QVariant key = m_profiles->value(QStringLiteral("Key"));
    QStringList same;
    for (const char* name : {"ServerName", "ServerPort", "ServerLogin"})
        same << m_profiles->asString(QLatin1String(name));
    for (int row = 0; row < m_profiles->recordCount(); ++row) {
        m_profiles->setRecNo(row);
        if (m_profiles->asString(field) != from) continue;
        QStringList have;
        for (const char* name : {"ServerName", "ServerPort", "ServerLogin"})
            have << m_profiles->asString(QLatin1String(name));
        if (have.at(0).compare(same.at(0), Qt::CaseInsensitive) == 0 && have.mid(1) == same.mid(1)) set();
    }
    m_profiles->locate(QStringLiteral("Key"), key);
}

void TDBaseForm::CommitProfile()
{
    const int key = m_profiles->asInteger(QStringLiteral("Key"));
    if (D1) D1->SetCurrentProfileKey(key);
    {
        TDBMemIniFile ini(m_profiles.get(), QStringLiteral("Ini"));
        ini.LoadFromField();
        const QString section = QStringLiteral("База даних");
        ini.WriteString(section, QStringLiteral("Сервер Interbase: назва"), m_profiles->asString(QStringLiteral("ServerName")));
        ini.WriteInteger(section, QStringLiteral("Сервер Interbase: порт"), m_profiles->asInteger(QStringLiteral("ServerPort")));
        ini.WriteString(section, QStringLiteral("Сервер Interbase: шлях"), m_profiles->asString(QStringLiteral("Alias")));
        ini.WriteString(section, QStringLiteral("Сервер Interbase: логін"),
                        core::ScrambleToHex(m_profiles->asString(QStringLiteral("ServerLogin")), core::ServerCredentialsKey));
        ini.WriteString(section, QStringLiteral("Сервер Interbase: пароль"),
                        core::ScrambleToHex(m_profiles->asString(QStringLiteral("ServerPassword")),
                                            core::ServerCredentialsKey));
        ini.UpdateFile();
    }
    m_profiles->locate(QStringLiteral("Key"), key);
    core::SaveProfiles(*m_profiles);
}

void TDBaseForm::AddProfile(const QString& name, const QString& alias)
{
    m_profiles->append();
    m_profiles->setValue(QStringLiteral("Name"), name);
    m_profiles->setValue(QStringLiteral("Alias"), alias);
    m_profiles->setValue(QStringLiteral("ServerName"), QHostInfo::localHostName());
    m_profiles->setValue(QStringLiteral("ServerLogin"), core::DefaultServerLogin());
    m_profiles->setValue(QStringLiteral("ServerPassword"), core::DefaultServerPassword());
    m_profiles->setValue(QStringLiteral("ServerPort"), core::kDefaultServerPort);
    // The server this computer's manager runs is reached with its own login and password,
    // made for it alone, on its port; another computer's server with what the user gives.
    QString login, password;
    int port = core::kDefaultServerPort;
    if (!m_embedded && core::LocalServerAccess(login, password, port)) {
        m_profiles->setValue(QStringLiteral("ServerLogin"), login);
        m_profiles->setValue(QStringLiteral("ServerPassword"), password);
        m_profiles->setValue(QStringLiteral("ServerPort"), port);
    }
}

void TDBaseForm::SyncWithManagerDb()
{
    data::MemDataSet list;
    try {
        list.loadFromFile(core::ProfileFolder() + QStringLiteral("db.xml"));
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return;
    }
    QStringList paths;
    for (list.first(); !list.eof(); list.next()) paths << list.asString(QStringLiteral("Path"));
    for (int row = m_profiles->recordCount() - 1; row >= 0; --row) {
        m_profiles->setRecNo(row);
        if (!paths.contains(m_profiles->asString(QStringLiteral("Alias")))) m_profiles->remove();
    }
    for (list.first(); !list.eof(); list.next()) {
        const QString path = list.asString(QStringLiteral("Path"));
        if (m_profiles->locate(QStringLiteral("Alias"), path)) continue;
        AddProfile(list.asString(QStringLiteral("Name")), path);
        m_profiles->post();
    }
    core::SaveProfiles(*m_profiles);
    m_profiles->first();
}

bool TDBaseForm::EditInOptionsForm()
{
    TFirebirdOptionsForm options(m_profiles.get(), nullptr, {}, this);
    if (core::execModal(options) == QDialog::Accepted) {
        if (m_profiles->state() != data::MemDataSet::State::Browse) m_profiles->post();
        return true;
    }
    if (m_profiles->state() != data::MemDataSet::State::Browse) m_profiles->cancel();
    return false;
}

void TDBaseForm::NewDBActionExecute()
{
    AddProfile(QStringLiteral("Основна база ") + core::ShortDateText(QDate::currentDate()), QStringLiteral("DIR_URIV5"));
    EditInOptionsForm();
    UpdateActions();
}

void TDBaseForm::EditDBActionExecute()
{
    if (m_profiles->isEmpty()) return;
    m_profiles->edit();
    EditInOptionsForm();
    UpdateActions();
}

void TDBaseForm::DeleteDBActionExecute()
{
    if (m_profiles->isEmpty()) return;
    const QString text = QStringLiteral("Стерти настройки бази ") + QStringLiteral("'") +
                         m_profiles->asString(QStringLiteral("Name")) + QStringLiteral("'") + QStringLiteral("?") +
                         QStringLiteral("\r\n") +
                         QStringLiteral("Файл бази даних при цьому залишиться. Якщо його теж слід стерти - зробіть це вручну!");
    if (core::messageDlg(text, core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes) return;
    m_profiles->remove();
    UpdateActions();
}

void TDBaseForm::ManagerDBActionExecute()
{
    // The manager writes into the profile file (a new password of this computer's server
    // reaches the profiles that used the old one): what this dialog holds goes there first,
    // and the list is read from the file anew once the manager is closed.
    if (!m_embedded) {
        m_profiles->checkBrowseMode();
        if (!m_profiles->isEmpty()) core::SaveProfiles(*m_profiles);
    }
    core::RunServiceTool(1);
    if (m_embedded) SyncWithManagerDb();
    else ReloadProfiles();
    UpdateActions();
}

void TDBaseForm::ReloadProfiles()
{
    const QVariant key = m_profiles->isEmpty() ? QVariant() : m_profiles->value(QStringLiteral("Key"));
    core::LoadProfiles(*m_profiles);
    if (!key.isValid() || !m_profiles->locate(QStringLiteral("Key"), key)) m_profiles->first();
}

void TDBaseForm::SelectDBActionExecute() { TryConnectSelected(); }

void TDBaseForm::AutoScanActionExecute()
{
    if (m_embedded) {
        SyncWithManagerDb();
        UpdateActions();
        return;
    }
    const bool wasVisible = isVisible();
    const auto restore = [&] {
        for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(true);
        core::updateHelpControl(ui->HelpBtn);
        if (!wasVisible) hide();
        UpdateActions();
    };
    for (QWidget* w : findChildren<QWidget*>())
        if (w != ui->ProgressBar1) w->setEnabled(false);
    if (!wasVisible) show();
    repaint();
    QCoreApplication::processEvents();
    m_autoScanPassword.clear();
    m_autoScanMade = 0;
    m_autoScanPort.clear();
    m_autoScanRefusedBy.clear();
    try {
        AutoConfigureProfile(QStringLiteral("Основна база"), QStringLiteral("DIR_URIV5"), false);
        AutoConfigureProfile(QStringLiteral("Демонстраційна база"), QStringLiteral("DIR_URIV5_DEMO"), true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TDBaseForm::AutoConfigureProfile(const QString& name, const QString& alias, bool last)
{
    const QString passwordField = QStringLiteral("ServerPassword");
    AddProfile(name, alias);
    if (!m_autoScanPassword.isEmpty()) m_profiles->setValue(passwordField, m_autoScanPassword);
    {
        // The end of the set-up is told once the last profile is settled, after any question
        // for a password.
        TFirebirdOptionsForm options(m_profiles.get(), ui->ProgressBar1, {}, this);
        if (m_prepareScan) m_prepareScan(options);
        options.RunScanAndWait();
        bool saved = options.Save();
        // A server that answered but did not take the password (the password of a server
        // is made for it when its manager installs it): the user gives it, the scan repeats.
        for (QString refused, password; !saved && !(refused = options.LoginRefusedBy()).isEmpty();) {
            if (!AskServerPassword(refused, m_profiles->asString(QStringLiteral("ServerPort")),
                                   m_profiles->asString(QStringLiteral("ServerLogin")), password))
                break;
            m_profiles->setValue(passwordField, password);
            options.RunScanAndWait();
            saved = options.Save();
        }
        m_autoScanPort = m_profiles->asString(QStringLiteral("ServerPort"));
        if (saved) {
            m_profiles->post();
            m_autoScanPassword = m_profiles->asString(passwordField);
            ++m_autoScanMade;
        } else {
            if (const QString refused = options.LoginRefusedBy(); !refused.isEmpty()) m_autoScanRefusedBy = refused;
            m_profiles->cancel();
        }
        options.close();
    }
    if (last) ShowAutoScanDone();
}

void TDBaseForm::ShowAutoScanDone()
{
    if (m_autoScanMade > 0) {
        core::messageDlg(QStringLiteral("Автосканування закінчене. Виберіть базу та натисніть «ВХІД» і продовжіть запуск "
                                        "програми."),
                         core::MsgKind::Information, core::mbOK);
        return;
    }
    // Nothing to choose: the list stays empty, and the user learns why and what to do.
    const QString port = m_autoScanPort.isEmpty() ? QString::number(core::kDefaultServerPort) : m_autoScanPort;
    const QString text =
        !m_autoScanRefusedBy.isEmpty()
            ? QStringLiteral("Автосканування закінчене, але жодної бази не налаштовано: сервер бази даних «") +
                  m_autoScanRefusedBy + QStringLiteral("», порт ") + port +
                  QStringLiteral(", не прийняв пароль. Запустіть «АВТОНАСТРОЙКА» знову і введіть пароль сервера.")
            : QStringLiteral("Автосканування закінчене: сервер бази даних не знайдено. Програма шукала сервер "
                             "Firebird на порту ") +
                  port +
                  QStringLiteral(" комп’ютерів мережі. Якщо сервер працює на іншому порту (його показує менеджер баз "
                                 "комп’ютера-сервера: «Сервер Firebird SQL», «Порт»), додайте базу кнопкою «Новий» і "
                                 "вкажіть цей порт.");
    core::messageDlg(text, core::MsgKind::Warning, core::mbOK);
}

void TDBaseForm::showEvent(QShowEvent* event)
{
    // The splash is hidden while the dialog runs (not when the last profile is taken
    // without it); it is shown again when a profile was chosen.
    if (TFormGate* gate = TFormGate::current()) gate->hide();
    QDialog::showEvent(event);
    FitAliasColumn();
    ui->DBGrid->setFocus();
}

// A database path is read whole: the dialog widens (within the screen) until the path column
// holds the longest path; a path longer still shows its end, the file, and whole on hover.
void TDBaseForm::FitAliasColumn()
{
    QTableView* grid = ui->DBGrid;
    int needed = 0;
    // The cell's own margins and a little air, as the hover tips count them; the grid line.
    const int margins = 8 + 2;
    // Shown before the profiles are read (laid out for a look), the grid has no model yet.
    const QAbstractItemModel* rows = grid->model();
    for (int row = 0; rows && rows->columnCount() > 1 && row < rows->rowCount(); ++row)
        needed = std::max(needed, grid->fontMetrics().horizontalAdvance(rows->index(row, 1).data().toString()) +
                                      margins);
    const int rest = grid->viewport()->width() - grid->columnWidth(0);
    if (isVisible() && needed > rest) {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        const int most = shown ? shown->availableGeometry().width() * 9 / 10 : width();
        const int wider = std::min(width() + needed - rest, std::max(width(), most - (frameGeometry().width() - width())));
        if (wider > width()) {
            // Grown about its middle (it stands in the middle of the screen) and kept on the
            // screen, its frame too.
            QRect outer = frameGeometry();
            const int middle = outer.center().x();
            outer.setWidth(outer.width() + wider - width());
            outer.moveLeft(middle - outer.width() / 2);
            if (shown) {
                const QRect area = shown->availableGeometry();
                if (outer.right() > area.right()) outer.moveRight(area.right());
                if (outer.left() < area.left()) outer.moveLeft(area.left());
            }
            resize(wider, height());
            move(outer.topLeft());
            if (QLayout* top = layout()) top->activate();
        }
    }
    grid->setColumnWidth(1, std::max(grid->viewport()->width() - grid->columnWidth(0), 100));
}

void TDBaseForm::closeEvent(QCloseEvent* event)
{
    // A running scan owns the dialog until it ends.
    if (ui->ProgressBar1->isVisible()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TDBaseForm::done(int result)
{
    if (ui->ProgressBar1->isVisible()) return;
    try {
        platform::RegistryStore reg;
        // Written only when changed: every start passes here, and each write locks and
        // rewrites the whole settings file.
        const auto store = [&reg](const QString& name, const QString& value) {
            if (!reg.ValueExists(kDbFormRegistryKey, name) || reg.ReadString(kDbFormRegistryKey, name) != value)
                reg.WriteString(kDbFormRegistryKey, name, value);
        };
        if (!m_profiles->isEmpty())
            store(QStringLiteral("Останній: база"), QString::number(m_profiles->asInteger(QStringLiteral("Key"))));
        store(QStringLiteral("База даних: вибір бази"),
              ui->ShowNextTimeCB->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    }
    QDialog::done(result);
}
