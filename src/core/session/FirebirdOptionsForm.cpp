/*
 * Edits one server connection profile and searches for computers whose Firebird server accepts it.
 * Typed text goes straight into the caller's profile data set, and changes of that data set are
 * loaded back into the fields, with m_loading keeping the two directions from chasing each other.
 * A scan first walks the hosts into m_list, then tests each listed host with the profile's alias
 * and login, and EndScan() puts the first server that accepted into the profile. Busy() spans the
 * whole scan and blocks saving and closing; ScanFinished is emitted at the very end, also after a
 * cancel.
 */
#include "core/session/FirebirdOptionsForm.h"
#include "ui_FirebirdOptionsForm.h"

#include "core/controls/TextLimit.h"
#include "core/controls/WrappedText.h"
#include "core/session/Messages.h"
#include "core/session/Profiles.h"
#include "core/session/ServerSearch.h"
#include "core/session/ServiceTool.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "core/startup/SharedImages.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QHostInfo>
#include <QIntValidator>
#include <QPointer>
#include <QProgressBar>

namespace {

// Field names of the caller's profile data set. "Name" here is the profile's own name, while the
// same word in the list below is a computer's name.
const QString kFbProfileName = QStringLiteral("Name");
const QString kFbProfileAlias = QStringLiteral("Alias");
const QString kFbProfileServer = QStringLiteral("ServerName");
const QString kFbProfilePort = QStringLiteral("ServerPort");
const QString kFbProfileLogin = QStringLiteral("ServerLogin");
const QString kFbProfilePassword = QStringLiteral("ServerPassword");

// Field names of the scan's result list; FbOptionsServerListModel::columns() fixes their order in
// the grid.
const QString kFbListName = QStringLiteral("Name");
const QString kFbListIp = QStringLiteral("Ip");
const QString kFbListDomain = QStringLiteral("Domen");
const QString kFbListFirebird = QStringLiteral("Firebird");

// The server list as the grid shows it: the Firebird flag reads "OK" or "не знайдено",
// and a refusing server's reason is the flag's tool tip.
class FbOptionsServerListModel : public QAbstractTableModel {
public:
    // Keeps plain pointers and no copy of the rows, so the list must outlive the model. Any change
    // of the list resets the whole model, which also clears the grid's current row; the form sets
    // it again after a post.
    FbOptionsServerListModel(data::MemDataSet* list, std::function<QString(const QString&)> failureText,
                             QObject* parent)
        : QAbstractTableModel(parent), m_list(list), m_failureText(std::move(failureText))
    {
        const auto reset = [this] {
            beginResetModel();
            endResetModel();
        };
        connect(list, &data::MemDataSet::rowsReset, this, reset);
        connect(list, &data::MemDataSet::rowInserted, this, reset);
        connect(list, &data::MemDataSet::rowRemoved, this, reset);
        connect(list, &data::MemDataSet::rowChanged, this, reset);
        connect(list, &data::MemDataSet::afterPost, this, reset);
    }

    static const QStringList& columns()
    {
        // This order maps a grid column to its field for the cells, the headers and the column
        // count alike, so a column is added or moved here alone.
        static const QStringList c{kFbListName, kFbListIp, kFbListDomain, kFbListFirebird};
        return c;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_list->isActive() ? 0 : m_list->recordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(columns().size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is checked against the live count, because the list can be emptied while a view
        // still holds an old index.
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const QString& field = columns()[index.column()];
        const QVariant v = m_list->value(index.row(), m_list->fieldIndex(field));
        if (role == Qt::DisplayRole) {
            if (field == kFbListFirebird) return v.toBool() ? QStringLiteral("OK") : QStringLiteral("не знайдено");
            return v.toString();
        }
        // Only a row whose flag is false has a tip, and an empty text gives no tip at all, as for
        // a host that is not tested yet.
        if (role == Qt::ToolTipRole && field == kFbListFirebird && !v.toBool()) {
            const QString name = m_list->value(index.row(), m_list->fieldIndex(kFbListName)).toString();
            const QString text = m_failureText(name);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
            return {};
        // A field without a label shows its name, which is how the flag column gets the heading
        // "Firebird".
        const data::FieldDef& def = m_list->fieldDefs()[m_list->fieldIndex(columns()[section])];
        return def.label.isEmpty() ? def.name : def.label;
    }

private:
    data::MemDataSet* m_list;
    std::function<QString(const QString&)> m_failureText;
};

QList<data::FieldDef> fbServerListFields()
{
    QList<data::FieldDef> defs;
    defs << data::FieldDef{kFbListName, data::FieldKind::String, 255, QStringLiteral("Комп’ютер")};
    defs << data::FieldDef{kFbListIp, data::FieldKind::String, 255, QStringLiteral("Ip-адреса")};
    defs << data::FieldDef{kFbListDomain, data::FieldKind::String, 255, QStringLiteral("Домен/група")};
    defs << data::FieldDef{kFbListFirebird, data::FieldKind::Boolean, 0, QString()};
    return defs;
}

} // namespace

// What the last scan learned about hosts that refused, keyed by the host name as it stands in the
// list. OnHostTested() fills all three members together and the next scan clears them together, so
// the message and the kind of a refusal stay in step.
struct TFirebirdOptionsForm::FailureTexts {
    QHash<QString, QString> byName;
    QHash<QString, TD1::AttachFailure> kinds;
    QStringList order;   // names in the order their refusals arrived
};

// Builds the widgets' connections, then the list with its model, then the search, and calls
// Setup() last: loading the profile ends in UpdateActions(), which already reads m_list and the
// actions.
TFirebirdOptionsForm::TFirebirdOptionsForm(data::MemDataSet* profile, QProgressBar* progress,
                                           std::function<void()> onScanDone, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TFirebirdOptionsForm>()),
      m_list(std::make_unique<data::MemDataSet>()),
      m_search(std::make_unique<core::ServerSearch>()),
      m_failures(std::make_unique<FailureTexts>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_progressOwn = ui->ProgressBar1;

    // The actions belong to the dialog itself, so their shortcuts work wherever the focus is in
    // this window.
    addActions({ui->ScanAction, ui->SelectAction, ui->SaveAction, ui->CancelAction, ui->OpenDirAction});
    for (QAction* a : actions()) a->setShortcutContext(Qt::WindowShortcut);
    ui->SelectAction->setIcon(core::sharedImage(17));
    // The tool buttons take text, icon and enabled state from their actions, so UpdateActions()
    // has only the actions to switch.
    ui->ScanButton->setDefaultAction(ui->ScanAction);
    ui->SelectButton->setDefaultAction(ui->SelectAction);
    ui->SaveButton->setDefaultAction(ui->SaveAction);
    ui->CancelButton->setDefaultAction(ui->CancelAction);
    ui->OpenDirButton->setDefaultAction(ui->OpenDirAction);
    connect(ui->ScanAction, &QAction::triggered, this, [this] { ScanActionExecute(); });
    connect(ui->SelectAction, &QAction::triggered, this, [this] { SelectActionExecute(); });
    connect(ui->SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(ui->CancelAction, &QAction::triggered, this, [this] { CancelActionExecute(); });
    connect(ui->OpenDirAction, &QAction::triggered, this, [this] { OpenDirActionExecute(); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (!core::applicationHelpJump(objectName()))
            core::messageDlg(QStringLiteral("Довідка по темі не знайдена !"), core::MsgKind::Error, core::mbOK);
    });
    core::updateHelpControl(ui->HelpBtn);

    // Filled before currentTextChanged is connected below, so the entry the box selects by itself
    // while filling does not reach the profile as the user's choice.
    ui->AliasCB->addItems(core::ListDatabaseAliases());
    ui->ServerPortDBEdit->setValidator(new QIntValidator(0, 65535, ui->ServerPortDBEdit));
    // textEdited is emitted for the user's typing but not for setText(), so showing a profile
    // value does not write it back.
    const auto bindEdit = [this](QLineEdit* edit, const QString& field) {
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { WriteToProfile(field, text); });
    };
    // The profile's texts hold 255 characters: more is refused with a message, never cut.
    for (QLineEdit* edit : {ui->NameDBEdit, ui->ServerNameDBEdit, ui->ServerLoginDBEdit, ui->ServerPasswordDBEdit})
        core::RefuseTextLongerThan(*edit, 255);
    bindEdit(ui->NameDBEdit, kFbProfileName);
    bindEdit(ui->ServerNameDBEdit, kFbProfileServer);
    bindEdit(ui->ServerLoginDBEdit, kFbProfileLogin);
    bindEdit(ui->ServerPasswordDBEdit, kFbProfilePassword);
    // A cleared port is stored as an empty value and not as 0, which keeps "not filled in" apart
    // from a typed zero.
    connect(ui->ServerPortDBEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        WriteToProfile(kFbProfilePort, text.isEmpty() ? QVariant() : QVariant(text.toInt()));
    });
    // Unlike textEdited, this signal also fires when LoadFromProfile() sets the text; the
    // m_loading check in WriteToProfile() stops that echo.
    connect(ui->AliasCB, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { WriteToProfile(kFbProfileAlias, text); });

    m_list->setObjectName(QStringLiteral("ListCDS"));
    m_list->setFieldDefs(fbServerListFields());
    m_list->createDataSet();
    // The tool tip text is looked up when the grid asks for it, so a refusal recorded later needs
    // no change in the model.
    auto* model = new FbOptionsServerListModel(
        m_list.get(), [this](const QString& name) { return ServerFailureText(name); }, this);
    ui->ServerListGrid->setModel(model);
    ui->ServerListGrid->verticalHeader()->hide();
    for (int c = 0; c < model->columnCount(); ++c) ui->ServerListGrid->setColumnWidth(c, 100);
    // The grid's current row is the list's current row, both ways.
    connect(ui->ServerListGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The row comparison stops the two handlers from answering each other, and outside
                // Browse the list is left on the row being written.
                if (current.isValid() && current.row() != m_list->recNo() &&
                    m_list->state() == data::MemDataSet::State::Browse)
                    m_list->setRecNo(current.row());
                UpdateActions();
            });
    // The other direction: brings the grid to the list's current row. The bounds check covers an
    // empty list and a model that has fewer rows than the list's position suggests.
    const auto followList = [this, model] {
        const int row = m_list->recNo();
        if (row >= 0 && row < model->rowCount() && ui->ServerListGrid->currentIndex().row() != row)
            ui->ServerListGrid->setCurrentIndex(model->index(row, 0));
        UpdateActions();
    };
    connect(m_list.get(), &data::MemDataSet::afterScroll, this, followList);
    // Connected after the model's own afterPost handler, and handlers run in the order they were
    // connected: the reset clears the grid's current row first, then this restores it. Creating
    // the model after this line would reverse that.
    connect(m_list.get(), &data::MemDataSet::afterPost, this, followList);
    // Going through the action keeps its rules: trigger() does nothing while the action is
    // disabled, as for a host without the Firebird flag.
    connect(ui->ServerListGrid, &QAbstractItemView::doubleClicked, this, [this] { ui->SelectAction->trigger(); });
    connect(ui->ServerListGrid, &QAbstractItemView::activated, this, [this] { ui->SelectAction->trigger(); });

    connect(m_search.get(), &core::ServerSearch::HostFound, this, [this](const core::ServerHost& h) { OnHostFound(h); });
    connect(m_search.get(), &core::ServerSearch::WalkFinished, this, [this] { OnWalkFinished(); });
    connect(m_search.get(), &core::ServerSearch::HostTested, this,
            [this](const core::ServerTestResult& r) { OnHostTested(r); });

    Setup(profile, progress, std::move(onScanDone));
}

TFirebirdOptionsForm::~TFirebirdOptionsForm()
{
    // The caller's bar must not stay up for a scan that dies with the form.
    if (Busy() && m_progress) m_progress->setVisible(false);
    // The grid asks its model while the dialog hides, after our members are gone.
    if (QAbstractItemModel* model = ui->ServerListGrid->model()) {
        // The model is a child of the dialog and would otherwise be deleted by the base class
        // destructor, when m_list, which it points to, no longer exists. The view is detached
        // first so that it does not keep a deleted model.
        ui->ServerListGrid->setModel(nullptr);
        delete model;
    }
}

// Can be called again to point the form at another profile: the old one is disconnected completely
// first, or its changes would still reload the fields. The profile is not owned here and must stay
// alive while it is set. Without a caller's progress bar the form uses its own.
void TFirebirdOptionsForm::Setup(data::MemDataSet* profile, QProgressBar* progress, std::function<void()> onScanDone)
{
    if (m_profile) disconnect(m_profile, nullptr, this, nullptr);
    m_profile = profile;
    m_progress = progress ? progress : m_progressOwn.data();
    m_onScanDone = std::move(onScanDone);
    m_pending = 0;
    // Both facts are read once per Setup() and kept; a server mode changed later is not noticed
    // until the next call.
    m_embedded = core::IsEmbeddedServer();
    m_managerPresent = core::ServiceProgramExists();
    if (m_profile) {
        // Editing, moving to another record, a state change and a reload of the rows can each
        // alter the shown values or what may be saved, so all four lead to the same full reload.
        const auto reload = [this] { LoadFromProfile(); };
        connect(m_profile, &data::MemDataSet::dataChanged, this, reload);
        connect(m_profile, &data::MemDataSet::afterScroll, this, reload);
        connect(m_profile, &data::MemDataSet::stateChanged, this, reload);
        connect(m_profile, &data::MemDataSet::rowsReset, this, reload);
    }
    LoadFromProfile();
}

QAction* TFirebirdOptionsForm::ScanAction() const { return ui->ScanAction; }
QAction* TFirebirdOptionsForm::SelectAction() const { return ui->SelectAction; }
QAction* TFirebirdOptionsForm::SaveAction() const { return ui->SaveAction; }
QAction* TFirebirdOptionsForm::CancelAction() const { return ui->CancelAction; }
QAction* TFirebirdOptionsForm::OpenDirAction() const { return ui->OpenDirAction; }
data::MemDataSet& TFirebirdOptionsForm::ListCDS() const { return *m_list; }
core::ServerSearch& TFirebirdOptionsForm::Search() const { return *m_search; }
QProgressBar* TFirebirdOptionsForm::ProgressBar() const { return m_progress; }
// m_scanning is true from the start of the walk until EndScan(); m_pending counts the tests
// started and not yet reported.
bool TFirebirdOptionsForm::Busy() const { return m_scanning || m_pending > 0; }

QString TFirebirdOptionsForm::ServerFailureText(const QString& name) const
{
    return m_failures->byName.value(name);
}

// Goes through the rows in list order, so with several login refusals the answer does not depend
// on which test came back first. Empty when no listed host refused the login.
QString TFirebirdOptionsForm::LoginRefusedBy() const
{
    for (int row = 0; row < m_list->recordCount(); ++row) {
        const QString name = m_list->value(row, m_list->fieldIndex(kFbListName)).toString();
        if (m_failures->kinds.value(name, TD1::AttachFailure::None) == TD1::AttachFailure::Login) return name;
    }
    return QString();
}

// --- the profile's fields ---------------------------------------------------------

void TFirebirdOptionsForm::LoadFromProfile()
{
    // Stops re-entry, since setting the alias box calls back into WriteToProfile(), and skips the
    // reload that a write from this form would cause.
    if (m_loading) return;
    m_loading = true;
    const bool have = m_profile && m_profile->isActive() && !m_profile->isEmpty();
    const auto show = [this, have](QLineEdit* edit, const QString& field) {
        const QString text = have ? m_profile->asString(field) : QString();
        // Equal text is not set again, because setText() would move the cursor to the end while
        // the user is typing.
        if (edit->text() != text) edit->setText(text);
    };
    show(ui->NameDBEdit, kFbProfileName);
    show(ui->ServerNameDBEdit, kFbProfileServer);
    show(ui->ServerPortDBEdit, kFbProfilePort);
    show(ui->ServerLoginDBEdit, kFbProfileLogin);
    show(ui->ServerPasswordDBEdit, kFbProfilePassword);
    const QString alias = have ? m_profile->asString(kFbProfileAlias) : QString();
    if (ui->AliasCB->currentText() != alias) ui->AliasCB->setCurrentText(alias);
    m_loading = false;
    UpdateActions();
}

// Called before each write to the profile. A data set that is already being edited or appended to
// is left in that state.
void TFirebirdOptionsForm::EnsureProfileEditing()
{
    if (m_profile && m_profile->isActive() && m_profile->state() == data::MemDataSet::State::Browse) m_profile->edit();
}

void TFirebirdOptionsForm::WriteToProfile(const QString& field, const QVariant& value)
{
    if (m_loading || !m_profile || !m_profile->isActive()) return;
    m_loading = true;   // our own change need not be shown back
    try {
        EnsureProfileEditing();
        m_profile->setValue(field, value);
    } catch (const VedError& e) {
        // The flag must be cleared before LoadFromProfile(), which would otherwise return at once
        // and leave the refused text in the field.
        m_loading = false;
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        LoadFromProfile();
        return;
    }
    m_loading = false;
    UpdateActions();
}

// Checks only that all six fields are filled, not that a server accepts them, so a profile can be
// saved without a scan.
bool TFirebirdOptionsForm::ProfileComplete() const
{
    if (!m_profile || !m_profile->isActive() || m_profile->isEmpty()) return false;
    for (const QString& f : {kFbProfileLogin, kFbProfilePassword, kFbProfileAlias, kFbProfileServer, kFbProfilePort,
                             kFbProfileName})
        if (m_profile->asString(f).isEmpty()) return false;
    return true;
}

void TFirebirdOptionsForm::UpdateActions()
{
    const bool idle = !Busy();
    ui->ScanAction->setEnabled(idle);
    // Reads the flag of the list's current row, so this has to run again whenever the current row
    // or its flag changes.
    ui->SelectAction->setEnabled(idle && !m_list->isEmpty() && m_list->value(kFbListFirebird).toBool());
    ui->SaveAction->setEnabled(idle && ProfileComplete());
    // During a scan it stops the scan.
    ui->CancelAction->setEnabled(true);
    // A database file is picked for a server on this computer, so the action needs the service
    // program or the embedded server.
    ui->OpenDirAction->setEnabled(idle && (m_managerPresent || m_embedded));
}

void TFirebirdOptionsForm::SetControlsEnabled(bool enabled)
{
    // The buttons follow their actions, which a scan disables; Cancel stays to stop it.
    ui->AccessGroupBox->setEnabled(enabled);
    ui->ServerListGrid->setEnabled(enabled);
}

void TFirebirdOptionsForm::ProgressStep()
{
    // Held at the maximum, so a surplus step does no harm.
    if (m_progress) m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
}

// --- the scan ---------------------------------------------------------------------------

void TFirebirdOptionsForm::ScanActionExecute()
{
    if (Busy()) return;
    SetControlsEnabled(false);
    if (m_progress) {
        m_progress->setRange(0, 3);
        m_progress->setValue(0);
        m_progress->setVisible(true);
    }
    ProgressStep();
    // Each scan lists afresh: rows are found by name, so an earlier scan's would shadow this one's.
    m_list->emptyDataSet();
    m_failures->byName.clear();
    m_failures->kinds.clear();
    m_failures->order.clear();
    const bool have = m_profile && m_profile->isActive() && !m_profile->isEmpty();
    // The settings are copied once, so every test and every failure message of this scan speaks of
    // the same port, alias and login even if the profile changes meanwhile.
    m_scanPort = have ? m_profile->asInteger(kFbProfilePort) : 0;
    m_scanAlias = have ? m_profile->asString(kFbProfileAlias) : QString();
    m_scanLogin = have ? m_profile->asString(kFbProfileLogin) : QString();
    m_scanPassword = have ? m_profile->asString(kFbProfilePassword) : QString();

    // The embedded server needs no search: this computer is listed as found without a test.
    // EndScan() runs before this method returns and Busy() never becomes true, so WaitForScan()
    // has nothing to wait for.
    if (m_embedded) {
        m_list->append();
        m_list->setValue(kFbListName, QHostInfo::localHostName());
        m_list->setValue(kFbListIp, QStringLiteral("127.0.0.1"));
        m_list->setValue(kFbListFirebird, true);
        m_list->post();
        EndScan(false);
        return;
    }
    // Must be set before StartWalk(), since OnHostFound() and OnWalkFinished() drop their signals
    // while it is false.
    m_scanning = true;
    UpdateActions();
    // The password is never shown.
    core::SetWrappedText(ui->ScanMessageLabel,
                         QStringLiteral("Зачекайте. Відбувається сканування...\r\nПсевдонім: ") + m_scanAlias +
                             QStringLiteral(", ") + QStringLiteral("\r\n") + QStringLiteral("Порт: ") +
                             (have ? m_profile->asString(kFbProfilePort) : QString()) + QStringLiteral(", ") +
                             QStringLiteral("\r\n") + QStringLiteral("Логін: ") + m_scanLogin + QStringLiteral("."));
    m_search->StartWalk(m_scanPort);
}

void TFirebirdOptionsForm::OnHostFound(const core::ServerHost& host)
{
    // A host reported after a cancel is ignored, so the list does not grow once the scan has
    // ended.
    if (!m_scanning) return;
    m_list->append();
    m_list->setValue(kFbListName, host.name);
    m_list->setValue(kFbListIp, host.ip);
    m_list->setValue(kFbListDomain, host.domain);
    // Stays false until OnHostTested() reports success; a host whose test is cancelled keeps it.
    m_list->setValue(kFbListFirebird, false);
    m_list->post();
}

void TFirebirdOptionsForm::OnWalkFinished()
{
    if (!m_scanning) return;
    // With no hosts there are no tests whose last result could end the scan, so it ends here.
    if (m_list->isEmpty()) {
        EndScan(false);
        return;
    }
    ProgressStep();
    // One step is taken at the start, one here and one per test. With 5 hosts the maximum is 8 and
    // the bar reaches 7 before EndScan() hides it.
    if (m_progress) m_progress->setMaximum(m_list->recordCount() + 3);
    TD1 connection;   // only its connection-string rule
    connection.SetEmbeddedServer(m_embedded);
    const QString port = QString::number(m_scanPort);
    // The names are gathered before the first test starts, because the results are posted into
    // this same list.
    QStringList names;
    for (int row = 0; row < m_list->recordCount(); ++row)
        names << m_list->value(row, m_list->fieldIndex(kFbListName)).toString();
    for (const QString& name : names) {
        // Counted before the test starts, as OnHostTested() discards a result when nothing is
        // pending.
        ++m_pending;
        m_search->StartTest(name, connection.DatabaseConnectionString(name, port, m_scanAlias), m_scanLogin,
                            m_scanPassword);
    }
}

void TFirebirdOptionsForm::OnHostTested(const core::ServerTestResult& result)
{
    // EndScan() sets the count to zero, so results that arrive after a cancel are dropped here.
    if (m_pending <= 0) return;
    // locate() moves the list's current row to the tested host; the old position is put back
    // afterwards so that the grid does not jump with each result.
    const int saved = m_list->recNo();
    if (m_list->locate(kFbListName, result.name)) {
        m_list->edit();
        m_list->setValue(kFbListFirebird, result.ok());
        m_list->post();
    }
    if (saved >= 0 && saved < m_list->recordCount()) m_list->setRecNo(saved);
    if (!result.ok()) {
        m_failures->byName.insert(result.name,
                                  TD1::AttachFailureMessage(result.failure, result.serverText,
                                                            {result.name, QString::number(m_scanPort), m_scanAlias,
                                                             m_scanLogin}));
        m_failures->kinds.insert(result.name, result.failure);
        m_failures->order << result.name;
    }
    --m_pending;
    ProgressStep();
    // The last result ends the scan, whichever host it belongs to and whether or not it succeeded.
    if (m_pending == 0) EndScan(false);
}

// The search is told to stop first, then the form is released at once; results still under way are
// turned away by the checks in the handlers.
void TFirebirdOptionsForm::CancelScan()
{
    if (!Busy()) return;
    m_search->Cancel();
    EndScan(true);
}

// Every scan ends here: after the last test, with no hosts found, with the embedded server or by a
// cancel. The busy state is cleared first because UpdateActions() keeps the actions disabled while
// Busy() is true.
void TFirebirdOptionsForm::EndScan(bool cancelled)
{
    m_scanning = false;
    m_pending = 0;
    if (m_progress) m_progress->setVisible(false);
    SetControlsEnabled(true);
    UpdateActions();
    // After a cancel the rows found so far stay listed, but no server is chosen and the profile is
    // left as it was.
    if (!cancelled) {
        if (m_list->locate(kFbListFirebird, true)) {
            // locate() has moved to the first host that accepted, so the select action is judged
            // again for that row before it is relied on.
            UpdateActions();
            if (ui->SelectAction->isEnabled()) {
                SelectActionExecute();
                // A form that is not shown runs the same scan without message boxes.
                if (isVisible())
                    core::messageDlg(QStringLiteral("Програма успішно знайшла сервер. Натисніть \"Записати\" і "
                                                    "продовжіть запуск програми."),
                                     core::MsgKind::Information, core::mbOK);
            }
        } else {
            if (m_profile && m_profile->isActive() && !m_profile->isEmpty()) {
                // With no server accepted, the old server name is cleared; ProfileComplete() then
                // fails and the save action stays disabled until a server is entered.
                EnsureProfileEditing();
                m_profile->setValue(kFbProfileServer, QString());
            }
            // A server that answered but refused says why: a wrong password is not a
            // missing server.
            if (isVisible() && !m_failures->order.isEmpty()) {
                // The first refusing host in list order is reported, not the one that answered
                // first, and only one message is shown however many refused.
                QString first;
                for (int row = 0; row < m_list->recordCount() && first.isEmpty(); ++row) {
                    const QString name = m_list->value(row, m_list->fieldIndex(kFbListName)).toString();
                    if (m_failures->byName.contains(name)) first = name;
                }
                core::messageDlg(m_failures->byName.value(first), core::MsgKind::Error, core::mbOK);
            }
        }
    }
    // The caller's callback runs before ScanFinished, so its work is done by the time
    // WaitForScan() returns. It is called after a cancelled scan too.
    if (m_onScanDone) m_onScanDone();
    ui->ScanMessageLabel->clear();
    UpdateActions();
    Q_EMIT ScanFinished();
}

// Runs a nested event loop, so signals, painting and the cancel action keep working while the
// caller waits. Returns at once when no scan is running.
void TFirebirdOptionsForm::WaitForScan()
{
    if (!Busy()) return;
    QEventLoop loop;
    connect(this, &TFirebirdOptionsForm::ScanFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

void TFirebirdOptionsForm::RunScanAndWait()
{
    // Starting through the action respects its enabled state; a scan that has already ended inside
    // trigger() makes the wait return immediately.
    ui->ScanAction->trigger();
    WaitForScan();
}

// --- the other actions ---------------------------------------------------------------

void TFirebirdOptionsForm::SelectActionExecute()
{
    // Does not test the Firebird flag itself: the action's enabled state, set from the current
    // row, is what keeps hosts without a server out.
    if (!m_profile || !m_profile->isActive() || m_list->isEmpty()) return;
    const QString server = m_list->asString(kFbListName);
    EnsureProfileEditing();
    // The profile gets a default name only when it has none; a name the user gave is kept.
    if (m_profile->asString(kFbProfileName).isEmpty()) m_profile->setValue(kFbProfileName, QStringLiteral("Основна база"));
    m_profile->setValue(kFbProfileServer, server);
}

// Closes the dialog as accepted and tells whether it really closed. The profile is not posted
// here, so its record may still be in editing when the dialog ends.
bool TFirebirdOptionsForm::Save()
{
    if (Busy()) return false;
    if (!ProfileComplete()) {
        if (isVisible()) core::messageDlg(QStringLiteral("Не всі поля заповнені."), core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Cleared first, because done() may return without closing and would then leave the value of
    // an earlier call.
    m_closedOk = false;
    done(QDialog::Accepted);
    return m_closedOk;
}

void TFirebirdOptionsForm::CancelActionExecute()
{
    // The first cancel during a scan stops only the scan and leaves the dialog open with its
    // fields.
    if (Busy()) {
        CancelScan();
        return;
    }
    done(QDialog::Rejected);
}

void TFirebirdOptionsForm::OpenDirActionExecute()
{
    // The patterns are given in both letter cases for file systems that tell them apart.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Вибір Файлу бази даних"), QString(),
                                                      QStringLiteral("Файли баз даних (*.gdb *.fdb *.GDB *.FDB);;Всі файли (*)"));
    if (file.isEmpty() || !m_profile || !m_profile->isActive()) return;
    EnsureProfileEditing();
    // The alias takes the file's full path, and the server becomes this computer, where that path
    // was picked.
    m_profile->setValue(kFbProfileAlias, QFileInfo(file).absoluteFilePath());
    m_profile->setValue(kFbProfileServer, QHostInfo::localHostName());
}

// --- closing -----------------------------------------------------------------------------

void TFirebirdOptionsForm::reject()
{
    // Esc: a running scan is stopped first; the next Esc closes.
    CancelActionExecute();
}

// Save, Cancel and Esc all come through here, so this one check keeps the dialog open during a
// scan.
void TFirebirdOptionsForm::done(int result)
{
    // A scan reports into this form's list until it ends.
    if (Busy()) {
        if (isVisible())
            core::messageDlg(QStringLiteral("Відбувається пошук служби серверу. Зачекайте..."),
                             core::MsgKind::Information, core::mbOK);
        return;
    }
    // Tells Save() that the dialog really closed, and closed as accepted.
    m_closedOk = result == QDialog::Accepted;
    QDialog::done(result);
}

void TFirebirdOptionsForm::closeEvent(QCloseEvent* event)
{
    // Unlike Esc, the window's close button does not stop a scan: the event is refused with a
    // message. When idle, QDialog turns the close into reject(), which ends in done().
    if (Busy()) {
        if (isVisible())
            core::messageDlg(QStringLiteral("Відбувається пошук служби серверу. Зачекайте..."),
                             core::MsgKind::Information, core::mbOK);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
