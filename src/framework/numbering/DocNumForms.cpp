/*
 * Shows the numbering counters of DOC_NUM in a list dialog and edits one of them in a second
 * dialog. OpenList copies the settings, opens the query and hands it to the grid; the edit action
 * then runs EditRow, which builds an editor for the current row. The editor does not touch the
 * list's query while editing: OpenRow reads the row again into a client data set of its own, and
 * Save checks the rights, validates and writes that copy within one write transaction. After the
 * commit the list query is reopened on the saved key. OpenList must run before EditRow, and
 * OpenRow before Save, because the settings and the session are set up there.
 */
#include "framework/numbering/DocNumForms.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace docnumforms {

// Used by both windows. The list binds whatever parameters its caller names, while the editor
// binds DN_KEY_ID alone to reach one counter. A change of the columns or conditions therefore has
// to suit both.
const QString kCountersSql = QStringLiteral(
    "SELECT * FROM DOC_NUM WHERE (DN_KEY_ID=:DN_KEY_ID) or (DN_MASTER_TABLE=:DN_MASTER_TABLE and "
    "DN_MASTER_ID=:DN_MASTER_ID)  ORDER BY DN_DOC_TABLE,DN_KEY_ID");

const QString kDocNum = QStringLiteral("DOC_NUM");
const QString kKeyField = QStringLiteral("DN_KEY_ID");

} // namespace docnumforms

// --- the counter list ---------------------------------------------------------------------

TDocNumListForm::TDocNumListForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DocNumListForm"));
    // Closing only hides the window; the object stays until its owner destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(640, 360);
    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* menu = menuBar->addMenu(QStringLiteral("Нумерація"));
    layout->setMenuBar(menuBar);
    auto* box = new QGroupBox(QStringLiteral("Список останніх номерів"), this);
    box->setObjectName(QStringLiteral("DocNumGB"));
    // The constructor installs the layout on the box. The grid is added later through
    // box->layout(), which would be null without this line.
    new QVBoxLayout(box);
    layout->addWidget(box);

    m_edit = new QAction(QStringLiteral("Редагувати"), this);
    m_edit->setObjectName(QStringLiteral("EditAction"));
    m_edit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_refresh = new QAction(QStringLiteral("Обновити"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshAction"));
    m_refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    menu->addAction(m_edit);
    menu->addAction(m_refresh);
    m_popup = new QMenu(this);
    m_popup->addAction(m_edit);
    m_popup->addAction(m_refresh);

    // Without a session D1 there is no query. The edit check, EditRow and Refresh test for that,
    // while OpenList needs both D1 and the query.
    m_query = D1 ? D1->CreateQuery(this, QStringLiteral("DocNumDS")) : nullptr;
    // Editing needs a current row and two rights: one on DOC_NUM itself and one on the table named
    // in the row's DN_DOC_TABLE. The answer can thus differ from row to row: a user who may edit
    // counters but not a certain document finds the action disabled on that document's counter.
    core::SetActionUpdate(m_edit, [this] {
        if (!D1 || !m_query || !m_query->isOpen() || m_query->isEmpty()) return false;
        return D1->CheckActionRight(docnumforms::kDocNum, 1, core::akEdit, m_query)
            && D1->CheckActionRight(m_query->field(QStringLiteral("DN_DOC_TABLE")).asString().trimmed(), 1,
                                    core::akEdit, m_query);
    });
    core::SetActionRight(m_refresh, docnumforms::kDocNum, core::akRefresh);
    core::SetActionExecute(m_edit, [this] { EditRow(); });
    core::SetActionExecute(m_refresh, [this] { Refresh(); });

    m_grid = new TDocListGridForm(box);
    box->layout()->addWidget(m_grid);
    // The edit right depends on the current row, so the actions are evaluated anew just before
    // either menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { core::UpdateActions(this); });
    connect(m_popup, &QMenu::aboutToShow, this, [this] { core::UpdateActions(this); });
}

// Defined here, where core::SettingsList is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TDocNumListForm::~TDocNumListForm() = default;

void TDocNumListForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                               const QStringList& paramValues, const QStringList& presetNames,
                               const QStringList& presetValues, const core::SettingsList& settings)
{
    // A copy, so the caller's settings need not outlive the window. EditRow dereferences it
    // without a test.
    m_settings = std::make_unique<core::SettingsList>(settings);
    m_ident = ident;
    setWindowTitle(caption);
    m_presetNames = presetNames;
    m_presetValues = presetValues;
    // The query is opened before the grid is set up on it. paramValues and paramNames belong
    // together by position.
    D1->OpenQuerySql(*m_query, docnumforms::kCountersSql, true, {}, {}, 0, QString(), paramValues, paramNames);
    // Uses the same identifier under which done() saves the state, so the two must stay in step.
    D1->RestoreFormState(m_ident, {this});
    // Fields, captions and widths are three parallel lists of six, matched by position:
    // DN_LAST_NUM, the second, gets "Останній №" and width 60. A column added to one list must be
    // added to all three at the same place.
    m_grid->SetupListGrid(m_grid->parentWidget(),
                          {QStringLiteral("DN_DOC_TABLE"), QStringLiteral("DN_LAST_NUM"), QStringLiteral("DN_FORMAT"),
                           QStringLiteral("DN_USERNAME"), QStringLiteral("DN_CHNG_DDATE"), QStringLiteral("DN_CRT_DDATE")},
                          {QStringLiteral("Документ"), QStringLiteral("Останній №"), QStringLiteral("Формат"),
                           QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")},
                          {100, 60, 100, 70, 130, 130}, m_popup, m_query, m_edit, nullptr, docnumforms::kDocNum,
                          docnumforms::kKeyField, QString(), false, QString(), false, m_settings.get());
    m_grid->setFocus();
    core::UpdateActions(this);
}

void TDocNumListForm::EditRow()
{
    // Repeats the test of the action because EditRow is public and can be called without going
    // through it.
    if (!m_query || !m_query->isOpen() || m_query->isEmpty()) return;
    TDocNumEditForm editor(this);
    // The editor receives the list's own query, so that a successful Save can reopen it and return
    // to the row.
    editor.OpenRow(m_query, m_query->field(docnumforms::kKeyField).asInteger(), *m_settings);
    core::execModal(editor);
    core::UpdateActions(this);
}

void TDocNumListForm::Refresh()
{
    if (!m_query || !m_query->isOpen()) return;
    // The key has to be read before the reopening, which replaces the rows. An empty list passes
    // 0.
    const int key = m_query->isEmpty() ? 0 : m_query->field(docnumforms::kKeyField).asInteger();
    D1->ReopenAndLocate(docnumforms::kKeyField, key, true, m_query);
    core::UpdateActions(this);
}

void TDocNumListForm::done(int result)
{
    // The flag is set before the call and not reset, so the state is saved once per object however
    // often the window is closed. An empty identifier, as before OpenList, saves nothing.
    if (!m_stateSaved && D1 && !m_ident.isEmpty()) {
        m_stateSaved = true;
        D1->SaveFormState(m_ident, {this});
    }
    m_presetNames.clear();
    m_presetValues.clear();
    QDialog::done(result);
}

// --- the counter editor -------------------------------------------------------------------

const QStringList& TDocNumEditForm::FormatPresets()
{
    // Each preset holds the literal _номер_ that ValidateRow looks for. The token _номер1_ does
    // not count as one, since the digit breaks the match; the presets with it carry _номер_ as
    // well.
    static const QStringList presets{
        QStringLiteral("_номер_"),         QStringLiteral("_год_-_номер_"),   QStringLiteral("_месяц_-_номер_"),
        QStringLiteral("_год_/_месяц_/_день_-_номер_"), QStringLiteral("_квартал_-_номер_"),
        QStringLiteral("_номер1_-_номер_"), QStringLiteral("_номер1_/_номер_"), QStringLiteral("_номер_-_номер1_"),
        QStringLiteral("_номер_/_номер1_")};
    return presets;
}

TDocNumEditForm::TDocNumEditForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DocNumEditForm"));
    setWindowTitle(QStringLiteral("Нумерація документів"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_masterTable = new TDBEdit(this);
    m_masterTable->setObjectName(QStringLiteral("MasterTableEdit"));
    m_docTable = new TDBEdit(this);
    m_docTable->setObjectName(QStringLiteral("DocTableEdit"));
    m_lastNum = new TDBEdit(this);
    m_lastNum->setObjectName(QStringLiteral("LastNumEdit"));
    m_format = new TDBComboBox(this);
    m_format->setObjectName(QStringLiteral("FormatCB"));
    m_format->setMinimumWidth(240);
    form->addRow(QStringLiteral("Список для елементу"), m_masterTable);
    form->addRow(QStringLiteral("Документ"), m_docTable);
    form->addRow(QStringLiteral("Останній номер"), m_lastNum);
    form->addRow(QStringLiteral("Формат"), m_format);
    // The two fields that identify the counter take the window's background, so they look as fixed
    // as they are.
    for (TDBEdit* grey : {m_masterTable, m_docTable}) {
        QPalette p = grey->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        grey->setPalette(p);
        grey->SetAlwaysReadOnly(true);
    }

    auto* buttons = new QDialogButtonBox(this);
    auto* save = buttons->addButton(QStringLiteral("Записати"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = buttons->addButton(QStringLiteral("Відмінити"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = buttons->addButton(QStringLiteral("Довідка"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("HelpBtn"));
    layout->addWidget(buttons);
    // The dialog closes with OK only after a completed save; after a failure it stays open with
    // what was typed.
    connect(save, &QPushButton::clicked, this, [this] {
        if (Save()) accept();
    });
    // Nothing has to be undone on cancelling, because the edits live in the editor's own client
    // data set.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(help);
}

TDocNumEditForm::~TDocNumEditForm() = default;

void TDocNumEditForm::OpenRow(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // Borrowed, not owned: the query must outlive the editor. Null is allowed and merely leaves
    // out the refresh after saving.
    m_listDataSet = listDataSet;
    m_settings = std::make_unique<core::SettingsList>(settings);
    // The presets are appended to the box, so a second OpenRow on the same editor would list them
    // twice.
    m_format->addItems(FormatPresets());
    m_masterTable->SetDataField(QStringLiteral("DN_MASTER_TABLE"));
    m_docTable->SetDataField(QStringLiteral("DN_DOC_TABLE"));
    m_lastNum->SetDataField(QStringLiteral("DN_LAST_NUM"));
    m_format->SetDataField(QStringLiteral("DN_FORMAT"));
    // The session is given the dialog as its parent and is not deleted by hand anywhere here.
    m_session = new TClientDS(this);
    m_session->OpenTables(D1->Database(), D1->ReadTransaction(), TClientDS::MakeSqlList(docnumforms::kCountersSql),
                          TClientDS::MakeRows1({docnumforms::kKeyField}), TClientDS::MakeRows1({QString::number(key)}));
    data::MemDataSet* master = m_session->ClientDataSet(0);
    // The lock is set on the data set as well as on the edits, so it does not depend on the
    // widgets alone.
    master->setFieldReadOnly(QStringLiteral("DN_MASTER_TABLE"), true);
    master->setFieldReadOnly(QStringLiteral("DN_DOC_TABLE"), true);
    for (TDBEdit* e : {m_masterTable, m_docTable, m_lastNum}) e->SetDataSource(master);
    m_format->SetDataSource(master);
}

bool TDocNumEditForm::ValidateRow()
{
    data::MemDataSet& row = *m_session->ClientDataSet(0);
    const QString format = row.asString(QStringLiteral("DN_FORMAT"));
    // A missing number is a question and not a refusal. "Yes" appends the token, turning "АБ-"
    // into "АБ-_номер_", puts the focus on the format and returns false so the user can check it.
    // "No" goes on with the text as it stands.
    if (!format.contains(QStringLiteral("_номер_"))) {
        const int answer = core::messageDlg(
            QStringLiteral("Формат поля не містить послідовного номеру документу: _номер_\r\nБез нього номери не будуть "
                           "змінюватись, а завжди буде вказаний текст: ")
                + format + QStringLiteral("\r\n") + QStringLiteral("Повернутись для виправлення?"),
            core::MsgKind::Warning, core::mbYesNo);
        if (answer == core::mrYes) {
            row.edit();
            row.setValue(QStringLiteral("DN_FORMAT"), format + QStringLiteral("_номер_"));
            TD1::FocusControl(m_format);
            return false;
        }
    }
    // An empty last number is stored as 0, so the counter does not go out as null.
    if (row.isNull(QStringLiteral("DN_LAST_NUM"))) {
        row.edit();
        row.setValue(QStringLiteral("DN_LAST_NUM"), 0);
    }
    return true;
}

bool TDocNumEditForm::Save()
{
    if (!m_session || !m_session->ClientDataSet(0)) return false;
    // The right is checked again at the moment of writing, apart from the check that enabled the
    // list's edit action.
    if (!D1->CheckActionRight(docnumforms::kDocNum, 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(*m_settings)
                             + QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    data::MemDataSet& row = *m_session->ClientDataSet(0);
    try {
        row.post();   // what is typed but not yet written counts
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return false;
    }
    // Runs after post(), so it judges the values just typed, and before StartWrite(), so no
    // transaction is open while the user answers its question.
    if (!ValidateRow()) return false;
    int key = row.asInteger(docnumforms::kKeyField);
    bool written = false;
    D1->StartWrite();
    try {
        auto aux = D1->NewWriteQuery();
        written = m_session->WriteMaster(D1->GetCurrentUserName(*m_settings), 0, QStringLiteral("DOC_NUM_KEY_GEN"),
                                         QString(), QStringLiteral("DN_USERNAME"), docnumforms::kKeyField,
                                         QStringLiteral("DN_CHNG_DDATE"), docnumforms::kDocNum, {}, QString(),
                                         D1->WriteQuery(), *aux, row, key);
        // A write that reports false without an exception is rolled back, and the dialog stays
        // open.
        if (!written) {
            D1->RollbackWrite();
            return false;
        }
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        // Other exceptions undo the transaction and travel on to the caller. This handler has to
        // stand after the one for DbError, which is reported to the user instead.
        D1->RollbackWrite();
        throw;
    }
    // Done after the commit, so the reopened list can show the new values; the key brings it back
    // to the edited counter.
    if (m_listDataSet) D1->ReopenAndLocate(docnumforms::kKeyField, key, true, m_listDataSet);
    return true;
}
