/*
 * Edits one SHABLON row together with the template file in its SH_FILE blob. The row comes either
 * from the form's own session, which SaveShablon writes to the database, or from a caller's data
 * set, where the changes simply stay. Files named .frf are designed in the session's shared report
 * engine and others go to the direct file editor, so edits can live outside the record until
 * saving collects them. A non-empty FileName in the engine marks a design not yet stored back.
 * OpenTemplate or OpenOnDataSet has to bind a record before the file and save actions do anything.
 */
#include "reports/print/ShablonForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "framework/files/DirectFileEdit.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/print/SessionReport.h"
#include "ui_ShablonForm.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

namespace {

const char* const kShablonRowSql = "SELECT SH.* FROM SHABLON SH WHERE SH.SH_KEY_ID=:SH_KEY_ID";
// Only table names are listed here; the kind offered to the user is the caption that
// core::TableCaption gives for each, so a new entry adds a choice to the combo.
const char* const kShablonTables[] = {"SCHET",  "DOG",    "RASHOD", "NALOG",   "NALOG_KOREG", "ACT",     "PDRAFT",
                                      "PROEKT", "OPLATA", "ZAKAZ",  "OFFER",   "ACTIN",       "SCHETIN", "NALOGIN",
                                      "NALOGIN_KOREG", "PRIHODIN", "VOZVRATP", "VOZVRATC", "AVANS", "KASIN", "KASOUT",
                                      "VYPISKA", "DOV",   "ACTSPIS", "OSTATIN", "FORMA",       "FIRM",    "TOVAR"};

// The engine holds at most one template opened for design, known by its file name.
void shablonClearLoaded()
{
    // Clearing the name is enough to drop the design: EditFile then loads the blob anew and
    // StoreReportBack finds nothing to store.
    if (D1) D1->Report().FileName.clear();
}

// Keeps failures inside the action handlers: AbortError ends quietly, VedError and standard
// exceptions show their text, and all three give false. True means only that work did not throw; a
// refusal by SaveShablon travels separately, through the handler's saved flag.
template <class Work> bool shablonReported(Work work)
{
    try {
        work();
        return true;
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
    return false;
}

} // namespace

TShablonForm::TShablonForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TShablonForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ShablonForm"));
    ui->ShablonDefGB->setVisible(false);
    // The engine is shared by the session, so a name left by another report would make EditFile
    // open that report instead of this row's file.
    shablonClearLoaded();
    const QStringList kinds = TemplateKinds();
    // The same strings serve as shown text and as values, so SH_KIND holds the caption itself and
    // not the table name.
    ui->ShablonKindCombo->SetListItems(kinds, QVariantList(kinds.begin(), kinds.end()));
    const QStringList categories{QStringLiteral("00"), QStringLiteral("01"), QStringLiteral("10"), QStringLiteral("11"),
                                 QStringLiteral("REPORT")};
    ui->DefNameCB->SetListItems(categories, QVariantList(categories.begin(), categories.end()));
    ui->ShablonNameEdit->SetDataField(QStringLiteral("SH_NAME"));
    ui->ShablonKindCombo->SetDataField(QStringLiteral("SH_KIND"));
    ui->MasterDBRadioGroup->SetDataField(QStringLiteral("SH_PERIOD_ID"));
    ui->ShablonFileEdit->SetDataField(QStringLiteral("SH_FILENAME"));
    // The name is the template file's: "Додати" sets it with the file.
    ui->ShablonFileEdit->SetAlwaysReadOnly(true);
    ui->DefNameCB->SetDataField(QStringLiteral("SH_DEF_NAME"));
    ui->DefCodeDBEdit->SetDataField(QStringLiteral("SH_DEF_CODE"));
    m_fileEdit = new TDirectFileEdit(this);
    m_fileEdit->FileFN = QStringLiteral("SH_FILE");
    m_fileEdit->FileNameFN = QStringLiteral("SH_FILENAME");
    // This empty list stands in until OpenTemplate or OpenOnDataSet supplies the caller's
    // settings, so m_settings is not null if it is read earlier.
    m_noSettings = std::make_unique<core::SettingsList>();
    m_settings = m_noSettings.get();

    ui->AddFileBtn->setDefaultAction(ui->AddFileAction);
    ui->EditFileBtn->setDefaultAction(ui->EditFileAction);
    ui->SaveToDiskFileBtn->setDefaultAction(ui->SaveToDiskFileAction);
    addActions({ui->AddFileAction, ui->EditFileAction, ui->SaveToDiskFileAction, ui->SaveShablonAction});
    const auto hasFile = [this] { return m_record && !m_record->isEmpty() && !TD2::IsBlobEmpty(m_record, QStringLiteral("SH_FILE")); };
    core::SetActionUpdate(ui->AddFileAction, [this] { return m_record != nullptr; });
    core::SetActionUpdate(ui->EditFileAction, hasFile);
    core::SetActionUpdate(ui->SaveToDiskFileAction, hasFile);
    core::SetActionUpdate(ui->SaveShablonAction, [this] { return m_record != nullptr; });
    core::SetActionExecute(ui->AddFileAction, [this] { shablonReported([this] { AddFile(); }); UpdateActions(); });
    core::SetActionExecute(ui->EditFileAction, [this] { shablonReported([this] { EditFile(); }); UpdateActions(); });
    core::SetActionExecute(ui->SaveToDiskFileAction, [this] { shablonReported([this] { SaveToDisk(); }); });
    core::SetActionExecute(ui->SaveShablonAction, [this] {
        bool saved = false;
        shablonReported([this, &saved] { saved = SaveShablon(); });
        // The dialog closes only after a successful save; a failed check, a refused right or an
        // exception leaves it open with the edits still in place.
        if (saved) QDialog::done(QDialog::Accepted);
    });
    connect(ui->SaveBtn, &QPushButton::clicked, ui->SaveShablonAction, &QAction::trigger);
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("TShablonForm"));
    });
    core::updateHelpControl(ui->HelpBtn);
}

TShablonForm::~TShablonForm()
{
    shablonClearLoaded();
    // An exception leaving a destructor would end the program, so a failure to finish the file
    // edit is dropped here. The editor is a child object of the form and is still alive at this
    // point.
    try {
        if (m_fileEdit) m_fileEdit->Finish(false);
    } catch (...) {
    }
}

QStringList TShablonForm::TemplateKinds()
{
    QStringList kinds;
    for (const char* table : kShablonTables) kinds << core::TableCaption(QString::fromLatin1(table));
    kinds.sort();
    return kinds;
}

QAction* TShablonForm::AddFileAction() const { return ui->AddFileAction; }
QAction* TShablonForm::EditFileAction() const { return ui->EditFileAction; }
QAction* TShablonForm::SaveToDiskFileAction() const { return ui->SaveToDiskFileAction; }
QAction* TShablonForm::SaveShablonAction() const { return ui->SaveShablonAction; }
data::MemDataSet* TShablonForm::Record() const { return m_record; }

// Points all the controls and the file editor at one record. It reads the period from m_settings,
// so both opening methods set that pointer before calling it.
void TShablonForm::Bind(data::MemDataSet* record)
{
    m_record = record;
    const QString period = m_settings->value(QStringLiteral("PD_KEY_ID"));
    // The choice is stored in SH_PERIOD_ID: 0 for the own firm, otherwise the PD_KEY_ID setting.
    // With PD_KEY_ID = 12 the values are 0 and 12; without that setting they are 0 and -1.
    ui->MasterDBRadioGroup->SetItems({QStringLiteral("Нашій фірмі"), QStringLiteral("Періоду")},
                                     {QStringLiteral("0"), period.isEmpty() ? QStringLiteral("-1") : period});
    ui->ShablonNameEdit->SetDataSource(record);
    ui->ShablonKindCombo->SetDataSource(record);
    ui->MasterDBRadioGroup->SetDataSource(record);
    ui->ShablonFileEdit->SetDataSource(record);
    ui->DefNameCB->SetDataSource(record);
    ui->DefCodeDBEdit->SetDataSource(record);
    m_fileEdit->DataSet = record;
    if (record) {
        // Whether a file can be edited or saved to disk depends on the blob, so both a changed
        // value and a reset of the rows refresh the actions.
        connect(record, &data::MemDataSet::dataChanged, this, [this] { UpdateActions(); });
        connect(record, &data::MemDataSet::rowsReset, this, [this] { UpdateActions(); });
    }
    UpdateActions();
}

// Reads the row with the given key into a session of the form's own. The settings and the caller's
// data set are kept by pointer and used again in WriteRow, so both must outlive the editing. D1
// must already exist.
void TShablonForm::OpenTemplate(db::Query* dataSet, int key, const core::SettingsList& settings,
                                const QString& templateFolder)
{
    m_settings = &settings;
    m_folder = templateFolder;
    m_callerDataSet = dataSet;
    m_ownRow = true;
    m_session = std::make_unique<TClientDS>(this);
    m_session->OpenTables(D1->Database(), D1->ReadTransaction(), TClientDS::MakeSqlList(QString::fromLatin1(kShablonRowSql)),
                          TClientDS::MakeRows1({QStringLiteral("SH_KEY_ID")}), TClientDS::MakeRows1({QString::number(key)}));
    Bind(m_session->ClientDataSet(0));
}

void TShablonForm::OpenOnDataSet(data::MemDataSet* dataSet, const QString& templateFolder,
                                 const core::SettingsList& settings)
{
    m_settings = &settings;
    m_folder = templateFolder;
    // With this flag off, SaveShablon stops after updating the record, and writing the row to the
    // database is left to the owner of the data set.
    m_ownRow = false;
    Bind(dataSet);
}

void TShablonForm::HideMasterRadioGroup() { ui->MasterDBRadioGroup->setVisible(false); }

void TShablonForm::RestrictKinds(const QString& kind)
{
    ui->ShablonKindCombo->SetListItems({kind}, {kind});
    // An already bound combo is attached again after its list is replaced; when no record is bound
    // yet, Bind does this later.
    if (m_record) ui->ShablonKindCombo->SetDataSource(m_record);
}

void TShablonForm::ShowDefaultGroup() { ui->ShablonDefGB->setVisible(true); }

void TShablonForm::UpdateActions()
{
    core::UpdateActions(QList<QAction*>{ui->AddFileAction, ui->EditFileAction, ui->SaveToDiskFileAction,
                                        ui->SaveShablonAction});
}

bool TShablonForm::FileIsReport() const
{
    // Only the extension decides, in any letter case: "Act.FRF" counts as a report, "act.doc" does
    // not, and neither does an empty name.
    return m_record && m_record->asString(QStringLiteral("SH_FILENAME")).toLower().endsWith(QLatin1String(".frf"));
}

// A given path skips the file dialog; an empty one asks the user, and a cancelled choice leaves
// the record untouched.
void TShablonForm::AddFile(const QString& path)
{
    if (!m_record) return;
    QString file = path;
    if (file.isEmpty()) {
        QFileDialog dialog(this, QStringLiteral("Вибір файлу"), m_folder,
                           QStringLiteral("Word, Excel, Free-report Files (*.doc *.xls *.frf)"));
        dialog.setObjectName(QStringLiteral("AddFileDialog"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("frf"));
        if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        file = dialog.selectedFiles().constFirst();
    }
    // Values can be set only while the record is being edited, so a browsing record is switched
    // first; one already in edit or insert keeps its state.
    if (m_record->state() == data::MemDataSet::State::Browse) m_record->edit();
    // Both the file name and the template name take the bare name, so choosing "forms/act.frf"
    // gives "act.frf" in each and replaces the earlier template name.
    const QString name = QFileInfo(file).fileName();
    m_record->setValue(QStringLiteral("SH_FILENAME"), name);
    m_record->setValue(QStringLiteral("SH_NAME"), name);
    TD2::LoadBlobFieldFromFile(m_record, QStringLiteral("SH_FILE"), file);
    // Edits of the previous file are abandoned here, in the direct editor and in the engine alike.
    // Without this, a later save could put the old design over the file just loaded.
    m_fileEdit->Finish(false);
    shablonClearLoaded();
    UpdateActions();
}

void TShablonForm::EditFile()
{
    if (!m_record || TD2::IsBlobEmpty(m_record, QStringLiteral("SH_FILE"))) return;
    if (!FileIsReport()) {
        m_fileEdit->Edit();
        return;
    }
    report::Report& engine = D1->Report();
    // The blob is loaded only when no design is open. On a second call the engine still holds the
    // first call's design, and loading again would lose changes that StoreReportBack has not yet
    // taken.
    if (engine.FileName.isEmpty()) {
        reports::LoadSessionReportBytes(m_record->value(QStringLiteral("SH_FILE")).toByteArray(),
                                        m_record->asString(QStringLiteral("SH_FILENAME")),
                                        m_record->asString(QStringLiteral("SH_NAME")));
    }
    reports::DesignSessionReport();
}

// Moves an open design from the engine into the SH_FILE blob. It does nothing for other file types
// or when no design is open, so callers may run it unconditionally.
void TShablonForm::StoreReportBack()
{
    if (!D1 || !m_record || !FileIsReport()) return;
    report::Report& engine = D1->Report();
    if (engine.FileName.isEmpty()) return;
    QByteArray bytes = engine.SaveToBytes();
    // With the name cleared, a second call stores nothing, and the next EditFile starts from the
    // blob that is written just below.
    engine.FileName.clear();
    if (m_record->state() == data::MemDataSet::State::Browse) m_record->edit();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TD2::LoadBlobFieldFromStream(m_record, QStringLiteral("SH_FILE"), buffer);
}

void TShablonForm::SaveToDisk(const QString& path)
{
    if (!m_record || TD2::IsBlobEmpty(m_record, QStringLiteral("SH_FILE"))) return;
    QString file = path;
    // Any folder part of the stored name is dropped, so the dialog proposes the plain file name
    // inside the template folder.
    const QString stored = QFileInfo(m_record->asString(QStringLiteral("SH_FILENAME"))).fileName();
    if (file.isEmpty()) {
        const QString ext = QFileInfo(stored).suffix();
        QFileDialog dialog(this, QStringLiteral("Вкажіть файл для збереження"), QDir(m_folder).filePath(stored),
                           QStringLiteral("Файл (*.%1)").arg(ext));
        dialog.setObjectName(QStringLiteral("SaveToDiskDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(ext);
        if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        file = dialog.selectedFiles().constFirst();
    }
    // The open design goes into the blob first; otherwise the file on disk would get the template
    // as it was before the designer was used.
    StoreReportBack();
    TD2::SaveBlobFieldToFile(m_record, QStringLiteral("SH_FILE"), file);
}

bool TShablonForm::Validate()
{
    if (!m_record) return false;
    const struct {
        const char* field;
        QWidget* control;
    } required[] = {{"SH_NAME", ui->ShablonNameEdit}, {"SH_KIND", ui->ShablonKindCombo}, {"SH_FILENAME", ui->ShablonFileEdit}};
    for (const auto& r : required) {
        // A record without rows fails at the first field, SH_NAME. The loop stops at the first
        // gap, so the user gets one message and the focus lands on the control to fill.
        if (!m_record->isEmpty() && !TD1::IsFieldEmpty(*m_record, QString::fromLatin1(r.field))) continue;
        TD1::FocusControl(r.control);
        core::messageDlg(QStringLiteral("Не всі поля заповнені!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    return true;
}

// Order matters here: typed text reaches the record before the check, and the edited file is
// collected before the row is written. True means the dialog may close.
bool TShablonForm::SaveShablon()
{
    if (!m_record) return false;
    // Ctrl+Enter can start a save while the cursor is still in one of these edits, so their text
    // is pushed into the record explicitly.
    ui->ShablonNameEdit->UpdateRecord();
    ui->DefCodeDBEdit->UpdateRecord();
    if (!Validate()) return false;
    StoreReportBack();
    m_fileEdit->Finish(true);
    if (!m_ownRow) return true;
    return WriteRow();
}

// Checks the user's right and writes the row in one write transaction. False means nothing was
// committed here, and the form stays open.
bool TShablonForm::WriteRow()
{
    if (!D1->CheckActionRight(QStringLiteral("SHABLON"), 1, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(*m_settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    if (!Validate()) return false;
    int key = m_record->asInteger(QStringLiteral("SH_KEY_ID"));
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        // A false result rolls the transaction back without a message from here. A DbError goes to
        // ReportDbWriteError, while any other exception rolls back and travels on to
        // shablonReported.
        if (!m_session->WriteMaster(D1->GetCurrentUserName(*m_settings), 0, QStringLiteral("SHABLON_KEY_GEN"), QString(),
                                    QStringLiteral("SH_USERNAME"), QStringLiteral("SH_KEY_ID"),
                                    QStringLiteral("SH_CHNG_DDATE"), QStringLiteral("SHABLON"), {}, QString(),
                                    D1->WriteQuery(), *aux, *m_record, key)) {
            D1->RollbackWrite();
            return false;
        }
        D1->CommitWrite();
    } catch (const db::DbError& e) {
        D1->ReportDbWriteError(e);
        return false;
    } catch (...) {
        D1->RollbackWrite();
        throw;
    }
    // The caller's list is reopened only after the commit and positioned on the saved key, so it
    // can show the new values.
    if (m_callerDataSet) D1->ReopenAndLocate(QStringLiteral("SH_KEY_ID"), key, true, m_callerDataSet);
    return true;
}

void TShablonForm::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter are separate keys in Qt, so both are tested. Without Ctrl the
    // key keeps the usual dialog handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        ui->SaveBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
