/*
 * Shows and edits the TBL_FILES rows of one firm in a dialog with its own session, apart from the
 * firm card. OpenFiles loads the firm row and its files and embeds the shared file grid; SaveFiles
 * writes the rows in one transaction. Closing in whatever way goes through done, which asks about
 * unsaved changes unless the decision has already been taken, and d->closing carries that
 * decision.
 */
#include "directories/firms/FirmFilesForm.h"
#include "core/startup/LostWork.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

struct TFirmFilesForm::Private {
    TClientDS* session = nullptr;
    // Belongs to the caller and may be null; used after a save to put the list back on the firm.
    db::Query* list = nullptr;
    core::SettingsList settings;
    QGroupBox* host = nullptr;
    QWidget* panel = nullptr;
    QPushButton* save = nullptr;
    int firm = 0;
    // Set once the user has saved or given up the changes, so done lets the dialog close without
    // asking again.
    bool closing = false;
};

TFirmFilesForm::TFirmFilesForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("FirmFilesForm"));
    setWindowTitle(QStringLiteral("Файли"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    d->host = new QGroupBox(QStringLiteral("Список файлів фірми"), this);
    d->host->setObjectName(QStringLiteral("FilesGroupBox"));
    new QVBoxLayout(d->host);
    layout->addWidget(d->host);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Довідка"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    d->save = new QPushButton(QStringLiteral("З&берегти"), this);
    d->save->setObjectName(QStringLiteral("SaveBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінит&и"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Without autoDefault a plain Enter in the dialog does not press one of these buttons; saving
    // by keyboard is left to Ctrl+Enter in keyPressEvent.
    for (QPushButton* b : {help, d->save, cancel}) b->setAutoDefault(false);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(d->save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(help, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(help);
    connect(d->save, &QPushButton::clicked, this, [this] {
        if (SaveFiles()) {
            d->closing = true;
            accept();
        }
    });
    // Cancelling takes the reject path into done, so unsaved changes are still asked about.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    d->session = new TClientDS(this);
}

TFirmFilesForm::~TFirmFilesForm()
{
    // The panel shows a data set of the session, so it goes first. The session pointer is cleared
    // before the delete, so Files() called meanwhile returns null and not a dying session.
    delete d->panel;
    TClientDS* session = d->session;
    d->session = nullptr;
    delete session;
}

// Data set 1 is the second SELECT of OpenFiles; set 0 is the firm row itself.
data::MemDataSet* TFirmFilesForm::Files() const { return d->session ? d->session->ClientDataSet(1) : nullptr; }
QWidget* TFirmFilesForm::FilePanel() const { return d->panel; }

void TFirmFilesForm::OpenFiles(db::Query* listDataSet, int firmKey, const core::SettingsList& settings)
{
    d->list = listDataSet;
    d->settings = settings;
    d->firm = firmKey;
    const QString key = QString::number(firmKey);
    // The parameter names and their values run in parallel, one list for each SELECT. For firm 25
    // the second SELECT gets TF_MASTER_TABLE 'FIRM' and TF_MASTER_ID 25, since TBL_FILES tells its
    // owners apart by table name as well as by key.
    d->session->OpenTables(
        D1->Database(), D1->ReadTransaction(),
        TClientDS::MakeSqlList(D1->RecordSelectSql(QStringLiteral("FIRM"), false),
                               QStringLiteral("SELECT TF.* FROM TBL_FILES TF  WHERE ((TF_KEY_ID=:TF_KEY_ID) OR  "
                                              "((TF_MASTER_TABLE=:TF_MASTER_TABLE) AND  (TF_MASTER_ID=:TF_MASTER_ID)))  "
                                              "ORDER BY TF_FILENAME COLLATE WIN1251_UA, TF_KEY_ID")),
        TClientDS::MakeRows2({QStringLiteral("F_KEY_ID")}, {QStringLiteral("TF_MASTER_TABLE"), QStringLiteral("TF_MASTER_ID")}),
        TClientDS::MakeRows2({key}, {QStringLiteral("FIRM"), key}));
    d->panel = D1->EmbedFileGrid(d->host, Files(), QStringLiteral("TF_KEY_ID"), QStringLiteral("TF_FILE"),
                                 QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"), QStringLiteral("TF_NOTES"),
                                 d->settings);
}

// Checks the right, posts what is still being typed, writes the rows and commits. A false result
// means the dialog has to stay open with its changes.
bool TFirmFilesForm::SaveFiles()
{
    if (!D1->CheckActionRight(QStringLiteral("FIRM"), 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(d->settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // A description being typed is posted first.
    d->save->setFocus();
    data::MemDataSet* files = Files();
    if (!files) return false;
    // Done before the transaction starts, so a value that cannot be committed leaves no write
    // open.
    if (!d->session->CommitTypedForSave()) return false;
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        d->session->WriteDetail(d->firm, QStringLiteral("FIRM"), QStringLiteral("TF_MASTER_TABLE"), *files,
                                QStringLiteral("TF_MASTER_ID"), QStringLiteral("TF_KEY_ID"), QStringLiteral("TBL_FILES"), *aux,
                                D1->WriteQuery(), {}, {}, QStringLiteral("TF_KEY_GEN"));
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        // A database error is reported and turned into false, which keeps the dialog and the
        // user's rows. Anything else rolls the write back and is passed on to the caller.
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        D1->RollbackWrite();
        throw;
    }
    // Comes after the commit, when the list can be reopened without the write still pending.
    if (d->list) D1->ReopenAndLocate(QStringLiteral("F_KEY_ID"), d->firm, true, d->list);
    return true;
}

// Closes at once when there is nothing to lose or the choice is made; otherwise the answer
// decides. Yes closes only after a successful save, No closes without one, and Cancel leaves the
// dialog as it is.
void TFirmFilesForm::done(int result)
{
    // With the database lost no save can succeed: nothing is offered.
    if (d->closing || result == Accepted || core::DatabaseLost() || !d->session || !d->session->HasUnsavedChanges()) {
        QDialog::done(result);
        return;
    }
    switch (core::messageDlg(QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"), core::MsgKind::Confirmation,
                             core::mbYesNoCancel)) {
    case core::mrYes:
        // Closes only once the files are written.
        if (SaveFiles()) {
            d->closing = true;
            QDialog::done(Accepted);
        }
        return;
    case core::mrNo:
        d->closing = true;
        QDialog::done(result);
        return;
    default:
        return;
    }
}

void TFirmFilesForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        // Goes through the button's own click, so the keyboard takes the same path as the mouse,
        // including d->closing.
        d->save->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
