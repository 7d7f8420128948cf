/*
 * Drives a modal editor over one record: a subclass opens the edit session through OpenSession,
 * binds its controls and wires its buttons, and SaveRecord then takes the typed values through the
 * checks into one write transaction. The session, the caller's list, the settings and the key sit
 * in Private, shared by these steps. Subclasses join in through virtual hooks that run in a fixed
 * order: PrepareSave, CheckFields, WriteDetails, AfterSave, AfterRefresh, with SaveRefused when
 * the save stops early. Cancelling or closing the window goes through done(), which offers to save
 * what the user changed.
 */
#include "directories/common/DirectoryEditForm.h"

#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ShownCaptions.h"
#include "framework/dm2/TD2.h"
#include "core/session/SqlText.h"
#include "platform/text/LookAlike.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QShowEvent>

namespace directories {

// The session is freed by CloseSession; listDataSet is only borrowed from the caller, so it has to
// outlive the editor's saves.
struct TDirectoryEditForm::Private {
    RecordDef def;
    TClientDS* session = nullptr;
    db::Query* listDataSet = nullptr;
    core::SettingsList settings;
    int key = 0;
    // Set just before QDialog::done, so a further done() closes without asking again.
    bool closing = false;
    QAbstractButton* saveButton = nullptr;
    bool shownOnce = false;
    bool writing = false;   // the save runs
};

TDirectoryEditForm::TDirectoryEditForm(const QString& formName, RecordDef def, QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(formName);
    d->def = std::move(def);
    d->session = new TClientDS(this);
}

// The session is also a Qt child of the dialog, but Qt would free it only after d is gone; freeing
// it here keeps the accessors usable meanwhile.
TDirectoryEditForm::~TDirectoryEditForm() { CloseSession(); }

void TDirectoryEditForm::CloseSession()
{
    // The member is cleared before the delete, so Session() and Record() give null while the
    // session goes. A second call, from this destructor after a subclass's own, deletes null and
    // does nothing.
    TClientDS* session = d->session;
    d->session = nullptr;
    delete session;
}

TClientDS* TDirectoryEditForm::Session() const { return d->session; }
// Dataset 0 is the master row; null once the session is closed, which callers have to allow for.
data::MemDataSet* TDirectoryEditForm::Record() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
db::Query* TDirectoryEditForm::ListDataSet() const { return d->listDataSet; }
const core::SettingsList& TDirectoryEditForm::Settings() const { return d->settings; }
const RecordDef& TDirectoryEditForm::Definition() const { return d->def; }
int TDirectoryEditForm::Key() const { return d->key; }

void TDirectoryEditForm::OpenSession(db::Query* listDataSet, int key, const core::SettingsList& settings,
                                     const TStr1Array& sql, const TStr2Array& names, const TStr2Array& values,
                                     const QString& readOnlyColumn)
{
    d->settings = settings;
    d->listDataSet = listDataSet;
    d->key = key;
    d->session->OpenTables(D1->Database(), D1->ReadTransaction(), sql, names, values, readOnlyColumn);
}

// Controls that have a source keep it, so a panel of detail fields can be bound to its own dataset
// first and the whole window to the record afterwards.
void TDirectoryEditForm::BindControls(QWidget* within, data::MemDataSet* ds)
{
    for (auto* e : within->findChildren<TDBEdit*>())
        if (!e->DataSource()) e->SetDataSource(ds);
    for (auto* e : within->findChildren<TDBMemo*>())
        if (!e->DataSource()) e->SetDataSource(ds);
    for (auto* e : within->findChildren<TDBRichEdit*>())
        if (!e->DataSource()) e->SetDataSource(ds);
    for (auto* e : within->findChildren<TDBComboBox*>())
        if (!e->DataSource()) e->SetDataSource(ds);
}

void TDirectoryEditForm::WireButtons(QAbstractButton* save, QAbstractButton* cancel, QAbstractButton* help)
{
    if (save) connect(save, &QAbstractButton::clicked, this, &TDirectoryEditForm::SaveBtnClick);
    d->saveButton = save;
    // Enter in a field that leaves it to the window saves, as the window's default button;
    // an editor that moves on with Enter keeps the key for itself.
    if (auto* push = qobject_cast<QPushButton*>(save)) push->setDefault(true);
    if (cancel) connect(cancel, &QAbstractButton::clicked, this, &TDirectoryEditForm::CancelBtnClick);
    if (help) connect(help, &QAbstractButton::clicked, this, &TDirectoryEditForm::HelpBtnClick);
    core::updateHelpControl(help);
}

// Creates the buttons as children of the dialog under fixed object names, then leaves the
// connecting to WireButtons.
void TDirectoryEditForm::AddButtonRow(QBoxLayout* layout, const QString& helpTip)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QStringLiteral("Записати"), this);
    save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    auto* help = new QPushButton(QStringLiteral("Довідка"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    if (!helpTip.isEmpty()) help->setToolTip(helpTip);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    WireButtons(save, cancel, help);
}

// With no session there is nothing to commit, which counts as success.
bool TDirectoryEditForm::CommitTyped() { return !d->session || d->session->CommitTyped(); }

bool TDirectoryEditForm::HasUnsavedChanges() { return d->session && d->session->HasUserChanges(); }

void TDirectoryEditForm::MarkProgramFilled()
{
    if (d->session) d->session->MarkProgramState();
}

// The cheap refusals come first and the write transaction starts only after the last question, so
// it is not held open while the user thinks about duplicates.
bool TDirectoryEditForm::SaveRecord()
{
    // Put back on every way out, exceptions included; UnsavedWorkBeingWritten reports it while the
    // questions below are on the screen.
    const QScopedValueRollback<bool> writing(d->writing, true);
    // What the controls hold goes into the record before anything is decided.
    if (d->session && !d->session->CommitTypedForSave()) return false;
    bool written = false;
    // Armed only now, because a refusal by CommitTypedForSave comes before PrepareSave and leaves
    // nothing to take back. It fires on leaving the function, so after the rollback of a refused
    // write. QScopeGuard's destructor is noexcept: a SaveRefused that throws would end the
    // program.
    const auto refused = qScopeGuard([&] {
        if (!written) SaveRefused();
    });
    PrepareSave();
    // With an empty rightsCode the right is asked for the table itself, for example BANKS.
    const QString code = d->def.rightsCode.isEmpty() ? d->def.table : d->def.rightsCode;
    if (!D1->CheckActionRight(code, 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(d->settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    data::MemDataSet* record = Record();
    if (!record) return false;
    if (!CheckFields()) return false;
    if (!d->session->ConfirmOneAlphabetWords() || !ConfirmDuplicates()) return false;
    // 0 stands for a record without a row. The details, Key() and the list refresh below use what
    // key holds after WriteMaster.
    int key = record->isEmpty() ? 0 : record->asInteger(d->def.keyColumn);
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), 0, d->def.generator, QString(),
                                     d->def.userColumn, d->def.keyColumn, d->def.changeDateColumn, d->def.table,
                                     d->def.uniqueColumns, d->def.uniqueCaption, D1->WriteQuery(), *aux, *record,
                                     key)) {
            // Refused after its own message: nothing written, nothing typed lost.
            D1->RollbackWrite();
            return false;
        }
        // Runs before the commit, so the master row and its details are stored together or not at
        // all.
        WriteDetails(key, *aux);
        D1->CommitWrite();
        // Taken over only after the commit, so a new record whose write was refused still has key
        // 0.
        d->key = key;
        AfterSave(key);
        // Set before the list is refreshed: an error while refreshing must not make SaveRefused
        // take back values that are already committed.
        written = true;
        if (d->listDataSet) D1->ReopenAndLocate(d->def.keyColumn, key, true, d->listDataSet);
        AfterRefresh(key);
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        // Anything but a database error is passed on to the caller, but the write transaction must
        // not stay open behind it.
        D1->RollbackWrite();
        throw;
    }
    return true;
}

// Runs one query per question and stops at the first one not answered with Yes. For columns
// {"TC_SNAME"}, scope {"TC_PERIOD_ID"} and key 7 the conditions are the folded, trimmed TC_SNAME
// equal to :C0, TC_PERIOD_ID matching :S1, and the key column other than :K, bound to 7.
bool TDirectoryEditForm::ConfirmDuplicates()
{
    data::MemDataSet* record = Record();
    if (!record || record->isEmpty()) return true;
    // Names of tables and columns cannot be bound as parameters, so each passes
    // RequireSqlIdentifier before it is joined into the SQL text.
    const QString& T = core::RequireSqlIdentifier(d->def.table);
    const QString& K = core::RequireSqlIdentifier(d->def.keyColumn);
    const int key = record->asInteger(d->def.keyColumn);
    for (const DuplicateQuestion& question : d->def.duplicates) {
        QStringList where;
        QStringList names;
        QVariantList values;
        QStringList texts;   // the compared texts as typed
        bool empty = false;
        for (const QString& column : question.columns) {
            const QString text = record->asString(column).trimmed();
            empty = empty || text.isEmpty();
            // The number is the count of parameters so far, so names stay unique across both
            // loops. The column is folded in SQL and the typed text in C++; both sides need it to
            // meet.
            const QString param = QStringLiteral("C%1").arg(names.size());
            where << platform::FoldLookAlikesSql(QStringLiteral("TRIM(") + core::RequireSqlIdentifier(column) +
                                                 QLatin1Char(')')) +
                         QStringLiteral("=:") + param;
            names << param;
            values << platform::FoldLookAlikes(text);
            texts << text;
        }
        // One empty column is enough to skip the question, even when the others are filled.
        if (empty) continue;
        for (const QString& column : question.scope) {
            // The scope is compared with IS NOT DISTINCT FROM, since a plain = would never match
            // two rows that both hold NULL there.
            const QString param = QStringLiteral("S%1").arg(names.size());
            where << core::RequireSqlIdentifier(column) + QStringLiteral(" IS NOT DISTINCT FROM :") + param;
            names << param;
            values << record->value(column);
        }
        // A stored record would otherwise find itself as its own duplicate; a new one has no key
        // to leave out.
        if (key > 0) {
            where << K + QStringLiteral("<>:K");
            names << QStringLiteral("K");
            values << key;
        }
        QStringList shown{core::RequireSqlIdentifier(question.nameColumn)};
        // The compared columns are read as well, so the stored text can be set against the typed
        // one below.
        for (const QString& column : question.columns) shown << core::RequireSqlIdentifier(column);
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT FIRST 1 ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + T +
                  QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
        for (int i = 0; i < names.size(); ++i) q->setParam(names[i], values[i]);
        q->open();
        if (q->isEmpty()) {
            q->close();
            continue;
        }
        QString alike;
        // texts has one entry per column in the same order, so the index i fits both lists.
        for (int i = 0; i < question.columns.size(); ++i) {
            const QString stored = q->field(question.columns[i]).asString().trimmed();
            if (const QString letters = platform::LookAlikeLetters(texts[i], stored); !letters.isEmpty())
                alike += QStringLiteral("\r\nВведене «%1» відрізняється від записаного «%2» лише літерами «%3», схожими "
                                        "на літери іншого письма.")
                             .arg(texts[i], stored, letters);
        }
        const QString name = q->field(question.nameColumn).asString().trimmed();
        // The name and the letters are already copied out, so the query need not stay open while
        // the message waits for an answer.
        q->close();
        QWidget* control = framework::BoundControl(this, question.columns.first());
        if (core::messageDlg(QStringLiteral("В базі є ") + question.rowWords + QStringLiteral(" з таким значенням \"") +
                                 question.caption + QStringLiteral("\":\r\n«") + name + QStringLiteral("»") + alike +
                                 QStringLiteral("\r\n\r\nЗаписати все одно?"),
                             core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbNo) != core::mrYes) {
            if (control) TD1::FocusControl(control);
            return false;
        }
    }
    return true;
}

// Only remembers the button and connects nothing. WireButtons stores its own save button in the
// same place, so the later call wins.
void TDirectoryEditForm::SetSaveButton(QAbstractButton* save) { d->saveButton = save; }

void TDirectoryEditForm::SaveBtnClick()
{
    // Calls QDialog::done directly, past the question of the override, since the record has just
    // been written.
    if (SaveRecord()) {
        d->closing = true;
        QDialog::done(Accepted);
    }
}

// Takes the same path as Esc and the window's close button, which QDialog also leads to done(), so
// unsaved changes are asked about.
void TDirectoryEditForm::CancelBtnClick() { done(Rejected); }

void TDirectoryEditForm::HelpBtnClick()
{
    if (D2) D2->ShowHelpTopic(objectName());
}

QString TDirectoryEditForm::CloseQuestion() const { return QStringLiteral("Були внесені зміни !\n\rЗаписати?"); }

// HasUnsavedChanges is virtual, so changes a subclass keeps outside the session are named too.
QString TDirectoryEditForm::UnsavedWorkName() { return HasUnsavedChanges() ? windowTitle() : QString(); }

bool TDirectoryEditForm::UnsavedWorkBeingWritten() { return d->writing; }

void TDirectoryEditForm::done(int result)
{
    // Asking whether anything changed must not try to store what was typed: a text that
    // does not go into its field would then keep the editor from closing at all. With the
    // database lost no save can succeed: nothing is offered (the user was told what is lost).
    if (d->closing || result == Accepted || core::DatabaseLost() || !HasUnsavedChanges()) {
        QDialog::done(result);
        return;
    }
    switch (core::messageDlg(CloseQuestion(), core::MsgKind::Confirmation, core::mbYesNoCancel)) {
    case core::mrYes:
        // Closes only once the record is written; a refused save keeps the editor open.
        if (SaveRecord()) {
            d->closing = true;
            QDialog::done(Accepted);
        }
        return;
    case core::mrNo:
        // The changes are dropped and the dialog ends with the result first asked for; Cancel, in
        // the default branch, leaves it open.
        d->closing = true;
        QDialog::done(result);
        return;
    default:
        return;
    }
}

void TDirectoryEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // What the program filled in up to the first showing is not the user's to be asked about.
    if (!event->spontaneous() && d->session && !d->shownOnce) {
        // Only the first showing counts: marking again when a hidden editor reappears would pass
        // the user's own changes off as the program's.
        d->shownOnce = true;
        d->session->MarkProgramState();
    }
}

void TDirectoryEditForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        // Clicking the button rather than calling the slot respects a disabled button and reaches
        // whatever a form connected to it itself.
        if (d->saveButton) d->saveButton->click();
        else SaveBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace directories
