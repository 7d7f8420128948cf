/*
 * Lets the user replace, edit, view, export and annotate a file kept in the fields of a data set.
 * Setup ties the data set and its field names to the edits and to a TDirectFileEdit, and has to
 * run before the actions have anything to work on. Each button is driven by an action built from
 * one table in the constructor; its wrapper turns errors into messages and then refreshes which
 * actions are enabled. Saving first has the direct editor store a changed work file back into the
 * field and then accepts the dialog.
 */
#include "framework/files/FileGridEditForm.h"
#include "ui_FileGridEditForm.h"

#include "core/data/ConstUnit.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DesktopFiles.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/TD2.h"
#include "framework/files/DirectFileEdit.h"
#include "framework/files/FileStore.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

struct TFileGridEditForm::Private {
    // Turns null by itself when the data set is destroyed, which is why the methods test it before
    // use.
    QPointer<data::MemDataSet> dataSet;
    files::FileFields fields;
    // A child of the dialog, deleted with it; its destructor closes a program still running
    // without storing the file.
    TDirectFileEdit* fileEdit = nullptr;
    QList<QAction*> actions;
};

TFileGridEditForm::TFileGridEditForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFileGridEditForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    // The name is the chosen file's: "Додати" sets it with the content.
    ui->FileNameDBEdit->SetAlwaysReadOnly(true);
    d->fileEdit = new TDirectFileEdit(this);

    // A null hint or shortcut means none is set. needsContent ties the action to HasContent, so
    // that it is enabled only while the field holds a file.
    struct ActionDef {
        const char* name;
        const char* caption;
        const char* hint;
        const char* shortcut;
        QToolButton* button;
        bool needsContent;
        std::function<void()> execute;
    };
    const ActionDef defs[] = {
        {"AddFileAction", "Додати", "Відкрити файл з диску", "Ctrl+N", ui->AddFileBtn, false, [this] { ChooseFile(); }},
        {"EditFileAction", "Редагувати", "Редагувати файл", "Ctrl+O", ui->EditFileBtn, true,
         [this] { d->fileEdit->Edit(); }},
        {"SaveToDiskFileAction", "На диск", "Записати файл на диск", "Ctrl+E", ui->SaveToDiskBtn, true,
         [this] { ChooseSaveFile(); }},
        {"ViewFileAction", "Огляд", "Відкрити файл без збереження", nullptr, ui->ViewFileBtn, true,
         [this] { ViewFile(); }},
        {"SaveFileGridAction", "Записати", nullptr, "Ctrl+S", ui->SaveBtn, false, [this] { SaveAndClose(); }},
    };
    for (const ActionDef& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        if (def.hint) action->setToolTip(QString::fromUtf8(def.hint));
        if (def.shortcut) action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        // Added to the dialog itself as well, so that the shortcut works wherever the focus is in
        // the window.
        addAction(action);
        def.button->setDefaultAction(action);
        def.button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (def.needsContent) core::SetActionUpdate(action, [this] { return HasContent(); });
        // The function is copied into the handler, because the table it comes from is gone once
        // the constructor ends.
        core::SetActionExecute(action, [this, execute = def.execute] {
            // An AbortError ends the action silently: TDirectFileEdit::Edit, for one, has already
            // shown its message before raising it. A VedError is shown here.
            try {
                execute();
            } catch (const AbortError&) {
            } catch (const VedError& e) {
                core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
            }
            // Runs after a failure too, since the action may have changed the content before it
            // failed.
            UpdateActions();
        });
        d->actions << action;
    }
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TFileGridEditForm::~TFileGridEditForm() = default;

TDirectFileEdit* TFileGridEditForm::FileEdit() const { return d->fileEdit; }

void TFileGridEditForm::Setup(data::MemDataSet* dataSet, const QString& fileNameField, const QString& sizeField,
                              const QString& notesField, const QString& contentField)
{
    d->dataSet = dataSet;
    // Filled by position, in the order content, name, size, notes, which differs from the order of
    // the parameters.
    d->fields = {contentField, fileNameField, sizeField, notesField};
    // Limits the typing to the field's length; a size of 0 or less sets no limit.
    if (dataSet && !notesField.isEmpty() && dataSet->hasField(notesField)) {
        const int size = dataSet->fieldDef(notesField).size;
        if (size > 0) ui->FileNotesDBMemo->SetMaxTextLength(size);
    }
    ui->FileNotesDBMemo->SetDataSource(dataSet);
    ui->FileNotesDBMemo->SetDataField(notesField);
    ui->FileNameDBEdit->SetDataSource(dataSet);
    ui->FileNameDBEdit->SetDataField(fileNameField);
    // The direct editor needs all three values: with one missing, its Edit shows an error and
    // aborts.
    d->fileEdit->DataSet = dataSet;
    d->fileEdit->FileFN = contentField;
    d->fileEdit->FileNameFN = fileNameField;
    UpdateActions();
}

void TFileGridEditForm::UpdateActions() { core::UpdateActions(d->actions); }

bool TFileGridEditForm::HasContent() const
{
    // The data set and the field name are tested first, so the blob is asked for only when both
    // are there.
    return d->dataSet && !d->fields.content.isEmpty() && !TD2::IsBlobEmpty(d->dataSet, d->fields.content);
}

void TFileGridEditForm::ChooseFile()
{
    QFileDialog dialog(this, QStringLiteral("Вибір файлу"), core::UserFilesFolder(),
                       QStringLiteral("Файли (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ReplaceFile(dialog.selectedFiles().constFirst());
}

void TFileGridEditForm::ReplaceFile(const QString& path)
{
    if (!d->dataSet) return;
    try {
        // Comes before Finish, so a replacement that fails leaves the running program and its work
        // file alone.
        files::ReplaceFileContent(*d->dataSet, d->fields, path);
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return;
    }
    // What the program had open belongs to the file just replaced.
    d->fileEdit->Finish(false);
    UpdateActions();
}

void TFileGridEditForm::ChooseSaveFile()
{
    if (!d->dataSet) return;
    const QString name = files::PlainFileName(d->dataSet->asString(d->fields.fileName));
    // The suffix drives both the filter and the default ending: for "report.pdf" the dialog lists
    // *.pdf and adds .pdf to a name typed without an ending.
    const QString suffix = QFileInfo(name).suffix();
    QFileDialog dialog(this, QStringLiteral("Вкажіть файл для збереження"), core::UserFilesFolder(),
                       suffix.isEmpty() ? QStringLiteral("Файл (*)")
                                        : QStringLiteral("Файл (*.") + suffix + QLatin1Char(')'));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name);
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveToDisk(dialog.selectedFiles().constFirst());
}

void TFileGridEditForm::SaveToDisk(const QString& path)
{
    // Does not test the data set, so the caller has to, as ChooseSaveFile does. An error raised
    // here reaches the action's wrapper when the button started it.
    TD2::SaveBlobFieldToFile(d->dataSet, d->fields.content, path);
}

QString TFileGridEditForm::ViewFile()
{
    if (!HasContent()) return QString();
    const QString suffix = QFileInfo(files::PlainFileName(d->dataSet->asString(d->fields.fileName))).suffix();
    // The time in milliseconds gives each view its own name, so a file opened earlier is not
    // overwritten. The suffix is kept because the desktop chooses the program by the file's type.
    const QString path = files::PrivateTempFolder() + QStringLiteral("ved_") +
                         QString::number(QDateTime::currentMSecsSinceEpoch()) +
                         (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    TD2::SaveBlobFieldToFile(d->dataSet, d->fields.content, path);
    core::OpenFileWithDesktop(path);
    return path;
}

void TFileGridEditForm::SaveAndClose()
{
    // Stores before accepting: if this raises an error, accept is not reached and the dialog stays
    // open with the message shown.
    d->fileEdit->Finish(true);
    accept();
}

void TFileGridEditForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter goes through the action and not straight to SaveAndClose, so that errors are
        // handled as they are for the button. Enter without Shift is left to QDialog.
        for (QAction* a : d->actions)
            if (a->objectName() == QLatin1String("SaveFileGridAction")) a->trigger();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
