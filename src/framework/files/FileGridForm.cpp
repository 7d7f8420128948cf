/*
 * Shows the file rows of a host's dataset in a list panel and offers actions on them, as shortcuts
 * and as entries of a popup menu. Chosen, dropped and scanned files all pass through AddFiles,
 * which makes one posted row per accepted file; opening, saving, printing and deleting work on the
 * dataset's current row. The constructor builds the actions, and Setup must follow to give the
 * dataset and the field names. A VedError thrown inside an action ends in a message box, after
 * which the enabled states are worked out again.
 */
#include "framework/files/FileGridForm.h"
#include "ui_FileGridForm.h"

#include "core/data/ConstUnit.h"
#include "core/data/FileRoutines.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/files/FileGridEditForm.h"
#include "framework/files/FileStore.h"
#include "framework/files/Scanner.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The local files a drop carries, in the order of the drop.
QStringList droppedFiles(const QMimeData* mime)
{
    QStringList paths;
    // A drag without URLs, such as plain text, gives an empty list, which the drag handlers take
    // as "not ours" and pass to QWidget.
    if (!mime || !mime->hasUrls()) return paths;
    // Web links are skipped: a drop of one link and two local files gives two paths.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

void tellError(const QString& text) { core::messageDlg(text, core::MsgKind::Error, core::mbOK); }

} // namespace

// The raw pointers need no delete: panel, popup and actions are children of the form and go with
// it.
struct TFileGridForm::Private {
    // The dataset is not owned here. If it is destroyed first the QPointer turns null, which
    // OpenFile relies on after its dialog closes.
    QPointer<data::MemDataSet> dataSet;
    QString keyField;
    files::FileFields fields;
    core::SettingsList settings;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    // In the order of the table in the constructor; openAction is taken from it by position.
    QList<QAction*> actions;
    QAction* openAction = nullptr;
};

TFileGridForm::TFileGridForm(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TFileGridForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setAcceptDrops(true);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("FilePopupMenu"));

    struct ActionDef {
        const char* name;
        const char* caption;
        const char* hint;
        const char* shortcut;
        unsigned kinds;   // 0: always enabled
        std::function<void()> execute;
    };
    // The order counts twice: it is the order of the menu, and index 2 is read below as the open
    // action.
    const ActionDef defs[] = {
        {"NewFileAction", "+ Додати", "Додати файл до повідомлення", "Ctrl+N", 0, [this] { ChooseFiles(); }},
        {"ScanFileAction", "+ Сканувати", "Сканувати файл та додати його до переліку файлів", "Ctrl+I", 0,
         [this] { ScanFile(); }},
        {"OpenFileAction", "Відкрити", nullptr, "Ctrl+O", core::akEdit, [this] { OpenFile(); }},
        {"SaveFileAction", "На диск", "Записати файл на диск", "Ctrl+S", core::akEdit, [this] { ChooseSaveFile(); }},
        {"PrintFileAction", "Друк", "Надрукувати документ", "Ctrl+P", core::akPrint, [this] { PrintFile(); }},
        {"DeleteFileAction", "Стерти", "Стерти файл з додатку", "Ctrl+Del", core::akDelete, [this] { DeleteFile(); }},
    };
    for (const ActionDef& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        if (def.hint) {
            action->setToolTip(QString::fromUtf8(def.hint));
            action->setStatusTip(QString::fromUtf8(def.hint));
        }
        action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        // The shortcut works while the focus is in this form or its children, so the same keys
        // stay free for the rest of the window. It depends on addAction, which ties the action to
        // this widget.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        d->popup->addAction(action);
        // Copied because def refers to a local table that is gone once the constructor returns;
        // the lambdas must hold their own values.
        const unsigned kinds = def.kinds;
        core::SetActionUpdate(action, [this, kinds] { return kinds == 0 || RowRight(kinds); });
        // An AbortError ends the action silently and a VedError is shown; after either the states
        // are refreshed, as after success. Other exceptions pass through and skip the refresh.
        core::SetActionExecute(action, [this, execute = def.execute] {
            try {
                execute();
            } catch (const AbortError&) {
            } catch (const VedError& e) {
                tellError(e.text());
            }
            UpdateActions();
        });
        d->actions << action;
    }
    // Index 2 is OpenFileAction. Setup hands it to the list panel, and PrintFile falls back on it.
    d->openAction = d->actions.at(2);
    connect(d->popup, &QMenu::aboutToShow, this, &TFileGridForm::UpdateActions);
}

TFileGridForm::~TFileGridForm() = default;

TDocListGridForm* TFileGridForm::ListPanel() const { return d->panel; }
data::MemDataSet* TFileGridForm::FilesDataSet() const { return d->dataSet; }
QMenu* TFileGridForm::FilePopupMenu() const { return d->popup; }
void TFileGridForm::UpdateActions() { core::UpdateActions(d->actions); }

// False without D1 or a dataset, which disables the actions that need a row. Before Setup has made
// the panel, one selected row is assumed.
bool TFileGridForm::RowRight(unsigned kinds) const
{
    // The rights of the host's table decide elsewhere; here only the rows do.
    if (!D1 || !d->dataSet) return false;
    return D1->CheckActionRight(QString(), d->panel ? d->panel->SelectedCount() : 1, kinds, d->dataSet.data());
}

void TFileGridForm::Setup(data::MemDataSet* dataSet, QWidget* host, const QString& keyField,
                          const QString& contentField, const QString& fileNameField, const QString& sizeField,
                          const QString& notesField, const core::SettingsList& settings)
{
    d->dataSet = dataSet;
    d->keyField = keyField;
    d->fields = {contentField, fileNameField, sizeField, notesField};
    d->settings = settings;
    if (host) {
        setParent(host);
        // A host that has a layout keeps it and gets this form added; a bare host gets one without
        // margins, so the form fills it.
        QLayout* layout = host->layout();
        if (!layout) {
            layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
        host->setAcceptDrops(true);
    }
    // The panel is built once; a repeated Setup keeps it, and with it the signal connections made
    // in this block.
    if (!d->panel) {
        d->panel = new TDocListGridForm(this);
        // The panel gets the address of d->settings, the form's own copy, because the caller's
        // settings may not live as long as the panel.
        d->panel->SetupListGrid(ui->FilePanel,
                                {QStringLiteral("TF_FILENAME"), QStringLiteral("TF_FILESIZE"),
                                 QStringLiteral("TF_CHNG_DDATE"), QStringLiteral("TF_NOTES")},
                                {QStringLiteral("Файл"), QStringLiteral("Розмір"), QStringLiteral("Дата"),
                                 QStringLiteral("Примітки")},
                                {200, 60, 60, 150}, d->popup, dataSet, d->openAction, nullptr,
                                QStringLiteral("TBL_FILES"), keyField, QString(), false, QString(), true, &d->settings);
        // The size read from the content the row holds, with its unit ("81 байт", "1,3 КБ"); the
        // stored size stays in whole kilobytes.
        d->panel->Model()->setShownText(QStringLiteral("TF_FILESIZE"), [this](int row, const QString& text) {
            const lists::ListDataSet& rows = d->panel->Source();
            // An empty field name or a column the dataset lacks gives -1, and the stored size is
            // then shown unchanged.
            const int content = d->fields.content.isEmpty() ? -1 : rows.fieldIndex(d->fields.content);
            if (content < 0) return text;
            const QVariant file = rows.value(row, content);
            if (file.isNull()) return text;
            // A file of 81 bytes has a stored size of 0 KB (81 / 1024), so the content is measured
            // to show its true length.
            return core::FileSizeText(file.toByteArray().size());
        });
        // RowRight depends on the number of selected rows, so both a new current row and a new
        // selection call for a refresh.
        connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TFileGridForm::UpdateActions);
        connect(d->panel, &TDocListGridForm::selectionChanged, this, &TFileGridForm::UpdateActions);
    }
    if (dataSet) {
        // UniqueConnection keeps a second Setup with the same dataset from refreshing twice per
        // signal.
        connect(dataSet, &data::MemDataSet::rowsReset, this, &TFileGridForm::UpdateActions, Qt::UniqueConnection);
        connect(dataSet, &data::MemDataSet::afterPost, this, &TFileGridForm::UpdateActions, Qt::UniqueConnection);
        connect(dataSet, &data::MemDataSet::afterDelete, this, &TFileGridForm::UpdateActions, Qt::UniqueConnection);
    }
    UpdateActions();
}

int TFileGridForm::AddFiles(const QStringList& paths)
{
    if (!d->dataSet) return 0;
    int added = 0;
    for (const QString& path : paths) {
        try {
            files::AddFileRow(*d->dataSet, d->fields, path);
            // Reached only after the row is posted, so refused files are not counted: three paths,
            // one of them missing, give 2.
            ++added;
        } catch (const VedError& e) {
            // The others are still added; nothing of this one is.
            tellError(e.text());
        }
    }
    UpdateActions();
    return added;
}

void TFileGridForm::ChooseFiles()
{
    QFileDialog dialog(this, QStringLiteral("Додавання файлу"), core::UserFilesFolder(),
                       QStringLiteral("Всі типи файлів (*)"));
    // Several files can be picked at once, and they must exist.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (core::execModal(dialog) != QDialog::Accepted) return;
    AddFiles(dialog.selectedFiles());
}

void TFileGridForm::ScanFile()
{
    std::unique_ptr<files::TScanner> scanner = files::MakeScanner();
    // Load has to succeed before Devices and Scan are of use, so a missing driver is told apart
    // from a missing scanner.
    if (!scanner || !scanner->Load()) {
        tellError(QStringLiteral("Драйвер сканеру не знайдений."));
        return;
    }
    const QList<files::ScanDevice> devices = scanner->Devices();
    if (devices.isEmpty()) {
        tellError(QStringLiteral("Сканер не знайдений."));
        return;
    }
    // Parallel lists: the title is what the user reads, the name at the same index is what Scan
    // opens.
    QStringList titles, names;
    for (const files::ScanDevice& device : devices) {
        titles << device.title;
        names << device.name;
    }
    QString chosen = names.constFirst();
    // Leaving the choice ends the scan without a message.
    if (!D2 || !D2->SelectOne(titles, names, chosen, QStringLiteral("Виберіть сканер"), d->settings)) return;
    // A device failure comes as a VedError and is told by the action's handler, not here.
    const QImage image = scanner->Scan(chosen);
    const QString path = files::PrivateTempFolder() + QStringLiteral("scan.jpg");
    // Removed before the image is checked, so that a failed scan does not leave an earlier page
    // under this name.
    QFile::remove(path);
    if (image.isNull() || !image.save(path, "JPG", 50)) {
        tellError(QStringLiteral("Не вдалося записати відскановане зображення у файл ") + path);
        return;
    }
    // The row takes the file's content, so the next scan can reuse the same path.
    AddFiles({path});
}

int TFileGridForm::OpenFile()
{
    if (!d->dataSet || d->dataSet->isEmpty()) return QDialog::Rejected;
    TFileGridEditForm editor(window());
    editor.Setup(d->dataSet, d->fields.fileName, d->fields.size, d->fields.notes, d->fields.content);
    const int result = core::execModal(editor);
    // The dialog ran its own event loop, in which the dataset may have gone; the pointer is
    // therefore tested again.
    const auto state = d->dataSet ? d->dataSet->state() : data::MemDataSet::State::Inactive;
    const bool editing = state == data::MemDataSet::State::Edit || state == data::MemDataSet::State::Insert;
    // In other states there is no open change to post or take back. Closing the window counts as a
    // refusal, since only Accepted posts.
    if (editing) {
        if (result == QDialog::Accepted) d->dataSet->post();
        else d->dataSet->cancel();
    }
    return result;
}

void TFileGridForm::ChooseSaveFile()
{
    if (!d->dataSet || d->dataSet->isEmpty()) return;
    // The stored name may carry folders: "C:\docs\act.pdf" is offered as "act.pdf".
    const QString name = files::PlainFileName(d->dataSet->asString(d->fields.fileName));
    QFileDialog dialog(this, QStringLiteral("Запис файлу"), core::UserFilesFolder(),
                       QStringLiteral("Всі типи файлів (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the stored one: "copy" becomes "copy.pdf" for a
    // stored "act.pdf".
    dialog.setDefaultSuffix(QFileInfo(name).suffix());
    dialog.selectFile(name);
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    SaveFile(dialog.selectedFiles().constFirst());
}

// Writes the current row's content. The path is used as given, without PlainFileName, because it
// names a place the user chose and not a stored name.
void TFileGridForm::SaveFile(const QString& path)
{
    TD2::SaveBlobFieldToFile(d->dataSet, d->fields.content, path);
}

void TFileGridForm::PrintFile()
{
    if (!d->dataSet || d->dataSet->isEmpty()) return;
    const QString stored = d->dataSet->asString(d->fields.fileName);
    // The stored name is only a name: whatever folders it holds, the file stays in ours.
    const QString path = files::FileInFolder(files::PrivateTempFolder() + QStringLiteral("DIR_Uriv"), stored);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written before the route is asked for, because PrintRouteOf judges the type from the file on
    // disk.
    TD2::SaveBlobFieldToFile(d->dataSet, d->fields.content, path);
    const QString name = QFileInfo(path).fileName();
    if (files::PrintRouteOf(path) == files::PrintRoute::None) {
        core::messageDlg(QStringLiteral("Файл \"") + name +
                             QStringLiteral("\" неможливо надрукувати: для файлів цього типу немає програми друку."),
                         core::MsgKind::Information, core::mbOK);
        // The open action ends in OpenFile, so the user can still see the file in the editor.
        TD1::ExecuteAction(d->openAction);
        return;
    }
    QString error;
    // Blocks until the printing program has answered or run out of time; the reason it gives is
    // put after the file's name.
    if (!files::PrintFile(path, &error))
        tellError(QStringLiteral("Файл \"") + name + QStringLiteral("\" не надруковано.\r\n") + error);
}

void TFileGridForm::DeleteFile()
{
    if (!d->dataSet || d->dataSet->isEmpty()) return;
    // The deletion raises afterDelete, which Setup has connected to UpdateActions.
    d->dataSet->remove();
}

void TFileGridForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Without accepting here Qt would send neither the moves nor the drop.
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else QWidget::dragEnterEvent(event);
}

void TFileGridForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
    else QWidget::dragMoveEvent(event);
}

void TFileGridForm::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedFiles(event->mimeData());
    if (paths.isEmpty()) {
        QWidget::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Same way as files from the dialog, so a refused file is told and the rest of the drop is
    // still added.
    AddFiles(paths);
}
