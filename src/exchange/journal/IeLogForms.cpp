/*
 * Lists the stored import and export runs and opens one of them in a modal dialog. The list keeps
 * the query text it chose in OpenList and hands it to the dialog with a key, so OpenEntry reads
 * the same joined row the list shows. The dialog works from two open queries, the entry and its
 * documents, and its methods read fields straight from them, so OpenEntry has to come before
 * anything else done with it. UpdateActions turns the state of those queries into enabled actions,
 * and the file and profile methods test those flags again before touching a field. Copies made for
 * viewing go into one process-wide list that is emptied when the application quits.
 */
#include "exchange/journal/IeLogForms.h"

#include "core/data/ConstUnit.h"
#include "core/data/FileRoutines.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/import/DocImportOptionsForm.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "exchange/journal/JournalNotes.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/dbf/Dbf.h"
#include "platform/desktop/DesktopOpen.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using directories::ListActionDef;

namespace exchange {

namespace {

// For column names, table names and codes, which are plain ASCII. Cyrillic text must not go
// through here: Latin-1 would turn each UTF-8 byte into a character of its own.
QString jrlA(const char* text) { return QString::fromLatin1(text); }

const ListActionDef kJrlOpen{"OpenAction", "Відкрити", "Документи для вибраного запису логу", "Ctrl+O", core::akEdit};
const ListActionDef kJrlDelete{"DeleteAction", "Стерти", "Стерти вибраний запис з бази", "Ctrl+Del", core::akDelete};
const ListActionDef kJrlRefresh{"RefreshAction", "Обновити", "Обновити базу з сервера", "Ctrl+R", core::akRefresh};
const ListActionDef kJrlSelectAll{"SelectAllAction", "Вибрати всі", nullptr, "Ctrl+A", core::akRefresh};
const ListActionDef kJrlExport{"ExportAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E",
                            core::akExport};

// One chooser for the whole process, made on first use and returned by reference so that
// SetSaveChooser can replace it. While it is empty, SaveFile shows its own dialog.
TSvcIeLogForm::SaveChooser& saveChooser()
{
    static TSvcIeLogForm::SaveChooser chooser;
    return chooser;
}

// The copies "Відкрити" made, removed when the program ends (a viewer may still hold one
// until then).
QStringList& temporaryCopies()
{
    static QStringList copies;
    // A static initialiser runs once, so the quit handler is connected on the first call and not
    // again for each copy. The application object must exist by then, as a later call does not
    // retry.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
                // Calling temporaryCopies() here is not a recursive initialisation: the handler
                // runs at quit, long after both statics are set. The result of remove is ignored,
                // so a copy that cannot be deleted stays on disk and does not hold up the exit.
                for (const QString& f : temporaryCopies()) QFile::remove(f);
                temporaryCopies().clear();
            });
        return true;
    }();
    Q_UNUSED(hooked);
    return copies;
}

// The extension of a stored name as a copy may carry it: letters and digits only, else none.
QString safeExtension(const QString& storedName)
{
    // suffix() takes what follows the last dot, so "a.tar.gz" gives "gz". An extension of 17
    // letters fails the pattern's limit of 16 and the copy then gets none.
    const QString suffix = QFileInfo(storedName).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

} // namespace

// ---------------------------------------------------------------- the list

TListSvcIeLogForm::TListSvcIeLogForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListSvcIeLogForm"), QStringLiteral("IE_LOG_FILE"), QStringLiteral("IELF_KEY_ID"),
                         parent)
{
    setWindowTitle(QStringLiteral("Журнал імпорту/експорту"));
    WindowMenu()->setTitle(QStringLiteral("Журнал"));
    // SNAME is the alias ListSql gives to IMP_SNAME or EXP_SNAME, which lets one set of columns
    // serve both kinds of journal. TF_FILENAME and TF_NOTES come from a left join and are null for
    // an entry without a file row.
    SetColumns({{"IELF_CRT_DDATE", "Дата", 130},
                {"SNAME", "Профіль", 200},
                {"TF_FILENAME", "Файл", 150},
                // What the entry's file row notes: an import that found no file says so.
                {"TF_NOTES", "Примітка", 120},
                {"IELF_USERNAME", "Змінив", 70},
                {"IELF_CHNG_DDATE", "Змінено", 130},
                {"IELF_CRT_DDATE", "Створено", 130}});
    SetMultiSelect(true);
    const auto notEmpty = [this] { return CurrentKey() != 0; };
    // Zero marked rows pass as well as one, because the current row is what gets opened. With two
    // or more marked it would be unclear which entry is meant.
    const auto oneRow = [this] { return CurrentKey() != 0 && (!Panel() || Panel()->SelectedCount() <= 1); };
    OpenAction = AddAction(kJrlOpen, [this] {
        const int key = CurrentKey();
        if (key == 0) return;
        // The view lives on the stack and is run modally, so it is gone before this handler
        // returns and needs no cleanup.
        TSvcIeLogForm view(this);
        view.OpenEntry(m_sql, key, Settings());
        core::execModal(view);
    }, oneRow);
    AddSeparator();
    DeleteAction = AddAction(kJrlDelete, [this] {
        if (!Panel() || CurrentKey() == 0) return;
        // Takes the keys of the marked rows, not just the current one, so one call deletes them
        // together. The refresh below names no key, since the current row may be among those
        // deleted.
        const QString keys = Panel()->GetSelectedKeys(QStringLiteral("IELF_KEY_ID"));
        if (keys.isEmpty()) return;
        D2->DeleteToBin(ListQuery(), QStringLiteral("IE_LOG_FILE"), true, false, Settings(), keys,
                        QStringLiteral("IELF_KEY_ID"));
        RefreshList();
    }, notEmpty);
    RefreshAction = AddAction(kJrlRefresh, [this] { RefreshList(CurrentKey()); });
    SelectAllAction = AddAction(kJrlSelectAll, [this] {
        if (Panel()) Panel()->SelectAllRows();
        // Marking every row changes the outcome of the oneRow test, so the actions are worked out
        // again: with several rows marked, opening is no longer offered.
        UpdateActions();
    });
    AddSeparator();
    ExportAction = AddAction(kJrlExport, [this] { ExportList(); }, notEmpty);
    SetEditAction(OpenAction);
}

QString TListSvcIeLogForm::ListSql(bool import)
{
    // The prefix fills every %1 in the text: for an import it yields IMP_CONF, IMP_SNAME,
    // IMP_KEY_ID and IMP_PERIOD_ID. The WHERE clause has two ways in. A key alone finds one entry
    // whatever its profile or period, which is how the view uses it; otherwise the kind, the
    // period and either one profile or a filter value of -1 (all profiles) must match. IS DISTINCT
    // FROM keeps file rows whose note is null, which a plain <> would drop from the join, leaving
    // the entry without its file.
    const QString conf = import ? jrlA("IMP") : jrlA("EXP");
    // An entry's file is its own row of TBL_FILES; a DBF table's memo file, kept with it under
    // its note, is not a second entry.
    return QStringLiteral("SELECT IELF.*, TF.*, IC.*,  IC.%1_SNAME as SNAME  FROM IE_LOG_FILE IELF  LEFT JOIN TBL_FILES TF "
                          "ON  (TF.TF_MASTER_TABLE='IE_LOG_FILE' and TF.TF_MASTER_ID=IELF.IELF_KEY_ID and TF.TF_NOTES IS "
                          "DISTINCT FROM '%2')  LEFT JOIN %1_CONF "
                          "IC ON  (IC.%1_KEY_ID=IELF.IELF_CONF_ID and IELF.IELF_CONF_TABLE= '%1_CONF') WHERE "
                          "(IELF_KEY_ID=:IELF_KEY_ID) or (IELF_CONF_TABLE=:IELF_CONF_TABLE AND ((IELF_CONF_ID=:IELF_CONF_ID) "
                          "OR (:FILTER_FIELF_CONF_ID = -1))  AND (IC.%1_PERIOD_ID=:PD_KEY_ID) ) ORDER BY IELF_CRT_DDATE "
                          "DESC ")
        .arg(conf, kJournalMemoNote);
}

void TListSvcIeLogForm::OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                                 const QStringList& paramValues, const QStringList& presetNames,
                                 const QStringList& presetValues, const core::SettingsList& settings)
{
    // Set before the base class opens the list, and kept because the open action passes the same
    // text to the view.
    m_sql = ListSql(paramValues.contains(QStringLiteral("IMP_CONF")));
    SetListSql(m_sql, QStringLiteral("IeLogDS"));
    // A key the dispatcher had no value for (no profile chosen) stays null: no entry matches it.
    QStringList names, values;
    for (int i = 0; i < paramNames.size(); ++i) {
        // Names and values are paired by position, so a blank value drops its name too and the
        // pairs stay aligned. value(i) gives an empty string past the end, so a values list
        // shorter than the names skips the rest: three names with two values pass on at most two
        // pairs.
        if (paramValues.value(i).trimmed().isEmpty()) continue;
        names << paramNames.at(i);
        values << paramValues.at(i);
    }
    TDirectoryListForm::OpenList(ident, caption, names, values, presetNames, presetValues, settings);
}

// ---------------------------------------------------------------- the entry view

struct TSvcIeLogForm::Private {
    // Both queries are null until OpenEntry. The document panel holds a plain pointer to docs, so
    // docs has to outlive it.
    std::unique_ptr<db::Query> entry;
    std::unique_ptr<db::Query> docs;
    TDocListGridForm* panel = nullptr;
    // Borrowed from the caller of OpenEntry, not copied: the settings must live as long as the
    // dialog is used.
    const core::SettingsList* settings = nullptr;
    QLineEdit* fileName = nullptr;
    QLineEdit* fileSize = nullptr;
    QPlainTextEdit* fileNote = nullptr;
    // Kept so that OpenEntry can hide the whole note row, label included, when there is no note.
    QFormLayout* fileForm = nullptr;
    QLineEdit* confName = nullptr;
    QLineEdit* confDate = nullptr;
    QGroupBox* docGroup = nullptr;
    QPushButton* saveBtn = nullptr;
};

TSvcIeLogForm::TSvcIeLogForm(QWidget* parent) : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("SvcIeLogForm"));
    setWindowTitle(QStringLiteral("Журнал - подія"));
    resize(560, 480);
    const auto field = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    const auto button = [this](QAction* action) {
        auto* b = new QToolButton(this);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    const auto action = [this](const char* name, const char* caption, const char* hint) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint) {
            a->setToolTip(QString::fromUtf8(hint));
            a->setStatusTip(QString::fromUtf8(hint));
        }
        // Adding the action to the dialog itself makes its shortcut work without a button.
        // ShowDocAction depends on this, as it has no button here, just a place in the panel's
        // popup menu.
        addAction(a);
        return a;
    };
    OpenFileAction = action("OpenFileAction", "Відкрити", "Відкрити файл журналу (для текстових)");
    SaveFileAction = action("SaveFileAction", "На диск", "Записати файл на диск");
    OpenConfAction = action("OpenConfAction", "Відкрити конфігурацію", nullptr);
    ShowDocAction = action("ShowDocAction", "Показати документ", "Показати детальну інформацію про вибраний документ");
    ShowDocAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    // Wraps the work of each action, so that an AbortError ends it quietly and a VedError is shown
    // as a message instead of escaping into Qt's event loop. Other exceptions are not caught. Code
    // that calls OpenFile and its siblings directly bypasses this and gets the exceptions itself.
    const auto guarded = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const AbortError&) {
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        }
    };
    // guarded is captured by value because the local variable is gone once the constructor
    // returns, while the connection lasts as long as the dialog.
    connect(OpenFileAction, &QAction::triggered, this, [this, guarded] { guarded([this] { OpenFile(); }); });
    connect(SaveFileAction, &QAction::triggered, this, [this, guarded] { guarded([this] { SaveFile(); }); });
    connect(OpenConfAction, &QAction::triggered, this, [this, guarded] { guarded([this] { OpenProfile(); }); });
    connect(ShowDocAction, &QAction::triggered, this, [this, guarded] { guarded([this] { ShowDocument(); }); });

    auto* layout = new QVBoxLayout(this);
    auto* fileGroup = new QGroupBox(QStringLiteral("Файл журналу"), this);
    fileGroup->setObjectName(QStringLiteral("FileGroup"));
    auto* fileForm = new QFormLayout(fileGroup);
    d->fileName = field("TF_FILENAME");
    d->fileSize = field("TF_FILESIZE");
    fileForm->addRow(QStringLiteral("Назва"), d->fileName);
    fileForm->addRow(QStringLiteral("Розмір"), d->fileSize);
    // What the entry's file row notes (an import that found no file says so here).
    // A refused run's note is its whole reason: file, line or record, field and why, wrapped
    // to be read without scrolling sideways.
    d->fileNote = new QPlainTextEdit(this);
    d->fileNote->setObjectName(QStringLiteral("TF_NOTES"));
    d->fileNote->setReadOnly(true);
    d->fileNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    d->fileNote->setFixedHeight(d->fileNote->fontMetrics().lineSpacing() * 5 + 12);
    fileForm->addRow(QStringLiteral("Примітка"), d->fileNote);
    d->fileForm = fileForm;
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(button(OpenFileAction));
    fileButtons->addWidget(button(SaveFileAction));
    fileButtons->addStretch();
    fileForm->addRow(fileButtons);
    layout->addWidget(fileGroup);

    auto* confGroup = new QGroupBox(QStringLiteral("Конфігурація"), this);
    confGroup->setObjectName(QStringLiteral("ConfGroup"));
    auto* confForm = new QFormLayout(confGroup);
    d->confName = field("SNAME");
    d->confDate = field("IELF_CRT_DDATE");
    confForm->addRow(QStringLiteral("Назва"), d->confName);
    confForm->addRow(QStringLiteral("Дата"), d->confDate);
    auto* confButtons = new QHBoxLayout;
    confButtons->addWidget(button(OpenConfAction));
    confButtons->addStretch();
    confForm->addRow(confButtons);
    layout->addWidget(confGroup);

    d->docGroup = new QGroupBox(QStringLiteral("Документи"), this);
    d->docGroup->setObjectName(QStringLiteral("DocGroup"));
    // Given the group as its parent, the layout installs itself there, so no pointer is kept.
    new QVBoxLayout(d->docGroup);
    layout->addWidget(d->docGroup, 1);

    auto* bottom = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Довідка"), this);
    help->setObjectName(QStringLiteral("HelpBtn"));
    help->setToolTip(QStringLiteral("Довідка"));
    // Push buttons in a dialog are auto-default, so without this the Enter key could open the
    // help.
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(help);
    d->saveBtn = new QPushButton(QStringLiteral("Записати"), this);
    d->saveBtn->setObjectName(QStringLiteral("SaveBtn"));
    d->saveBtn->setEnabled(false);   // the view writes nothing
    auto* cancel = new QPushButton(QStringLiteral("Відмінити"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(help);
    bottom->addStretch();
    bottom->addWidget(d->saveBtn);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
}

TSvcIeLogForm::~TSvcIeLogForm()
{
    // The panel is a child of docGroup, and Qt would delete it only in the base destructor, after
    // d and its queries are gone. Deleting it here, while docs still exists, keeps it from
    // outliving the query it shows. It also leaves its parent's child list, so it is not deleted
    // twice.
    delete d->panel;
    d->panel = nullptr;
}

// These three hand out pointers the dialog keeps owning. They are null before OpenEntry and must
// not be held after the dialog is destroyed.
db::Query* TSvcIeLogForm::Entry() const { return d->entry.get(); }
db::Query* TSvcIeLogForm::Documents() const { return d->docs.get(); }
TDocListGridForm* TSvcIeLogForm::DocumentPanel() const { return d->panel; }

// Applies to every view in the process until replaced. Passing an empty function brings the file
// dialog back.
void TSvcIeLogForm::SetSaveChooser(SaveChooser chooser) { saveChooser() = std::move(chooser); }

void TSvcIeLogForm::OpenEntry(const QString& listSql, int key, const core::SettingsList& settings)
{
    // Meant to be called once for a dialog, since each call builds a further menu and document
    // panel. The settings are kept by address.
    d->settings = &settings;
    d->entry = D1->NewQuery();
    // IELF_KEY_ID is the one parameter given a value, so the row is found through the first branch
    // of the query's WHERE clause.
    D1->OpenQuerySqlVar(*d->entry, listSql, true, {}, {}, 0, QString(), {key}, {QStringLiteral("IELF_KEY_ID")});
    d->docs = D1->NewQuery();
    d->docs->setObjectName(QStringLiteral("IeLogDocQuery"));
    D1->OpenQuerySqlVar(*d->docs,
                        QStringLiteral("SELECT IELD.* FROM IE_LOG_DOC IELD  WHERE IELD_LOG_FILE_ID=:IELD_LOG_FILE_ID  "
                                       "ORDER BY IELD_DOC_TABLE DESC "),
                        true, {}, {}, 0, QString(), {key}, {QStringLiteral("IELD_LOG_FILE_ID")});
    // An entry that is no longer in the database gives an empty query. Each field then shows blank
    // instead of being read from a row that is not there.
    const auto text = [this](const QString& column) {
        return d->entry->isEmpty() ? QString() : d->entry->field(column).asString();
    };
    d->fileName->setText(text(jrlA("TF_FILENAME")));
    // The size of the file the entry keeps, as the files panel shows it; none without a file.
    const bool kept = !d->entry->isEmpty() && !TD2::IsBlobEmpty(d->entry->field(jrlA("TF_FILE")));
    d->fileSize->setText(kept ? core::FileSizeText(d->entry->field(jrlA("TF_FILE")).asBytes().size()) : QString());
    d->fileNote->setPlainText(text(jrlA("TF_NOTES")));
    d->fileForm->setRowVisible(d->fileNote, !d->fileNote->toPlainText().isEmpty());
    d->confName->setText(text(jrlA("SNAME")));
    const QDateTime created = d->entry->isEmpty() ? QDateTime() : d->entry->field(jrlA("IELF_CRT_DDATE")).asDateTime();
    d->confDate->setText(created.isValid() ? created.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString());

    auto* popup = new QMenu(this);
    popup->addAction(ShowDocAction);
    // Built after docs has been opened, because the panel is handed that query to show.
    // ShowDocAction is passed both inside the popup menu and on its own.
    d->panel = new TDocListGridForm(d->docGroup);
    d->panel->SetupListGrid(d->docGroup, {jrlA("IELD_DOC_TABLE"), jrlA("IELD_DOC_NOTES")},
                            {QStringLiteral("Документ"), QStringLiteral("Опис")}, {60, 200}, popup, d->docs.get(),
                            ShowDocAction, nullptr, jrlA("IE_LOG_DOC"), jrlA("IELD_KEY_ID"), QString(), false,
                            QStringLiteral("Документи журналу"), false, &settings);
    // A document's kind as the menu names it; the journal keeps the table's code.
    d->panel->Model()->showTableCaptions(jrlA("IELD_DOC_TABLE"));
    connect(d->panel, &TDocListGridForm::currentRowChanged, this, &TSvcIeLogForm::UpdateActions);
    connect(d->panel, &TDocListGridForm::selectionChanged, this, &TSvcIeLogForm::UpdateActions);
    // Sets the first state by hand; after this the actions change only when the panel reports a
    // new current row or selection.
    UpdateActions();
}

void TSvcIeLogForm::UpdateActions()
{
    // The order of the tests matters: the field reads below are reached only when the query
    // exists, is open and has a row. A profile id of 0 counts as no profile.
    const bool entry = d->entry && d->entry->isOpen() && !d->entry->isEmpty();
    const bool file = entry && !TD2::IsBlobEmpty(d->entry->field(jrlA("TF_FILE")));
    OpenFileAction->setEnabled(file);
    SaveFileAction->setEnabled(file);
    OpenConfAction->setEnabled(entry && d->entry->field(jrlA("IELF_CONF_ID")).asInteger() != 0);
    // Unlike the list, which also accepts no marked row, this asks for exactly one selected
    // document.
    ShowDocAction->setEnabled(d->docs && d->docs->isOpen() && !d->docs->isEmpty() && d->panel &&
                              d->panel->SelectedCount() == 1);
}

QString TSvcIeLogForm::TemporaryCopyName(const QString& storedName)
{
    const QString ext = safeExtension(storedName);
    const QString folder = core::GetSpecialFolder(core::sfProgramTemp);
    // A tick already taken in this folder gets the next one: two copies never share a name.
    qint64 tick = QDateTime::currentMSecsSinceEpoch();
    QString name;
    do {
        // The folder is joined without a separator, so it must end with one. For "a.dbf" at tick
        // 1700000000000 the name is "vrk_1700000000000.dbf"; if that file exists, the next try
        // ends in 001. Nothing is created here, so the caller has to write the file before a
        // second call can see the name as taken.
        name = folder + QStringLiteral("vrk_") + QString::number(tick++) + (ext.isEmpty() ? QString() : u'.' + ext);
    } while (QFileInfo::exists(name));
    return name;
}

void TSvcIeLogForm::OpenFile()
{
    // The flag stands for an existing entry with a non-empty blob, so the field reads below need
    // no checks of their own.
    if (!OpenFileAction->isEnabled()) return;
    const QString name = TemporaryCopyName(d->entry->field(jrlA("TF_FILENAME")).asString());
    TD2::SaveBlobToFile(d->entry->field(jrlA("TF_FILE")), name);
    // Listed before the viewer is started, so the copy is removed at quit even when opening it
    // fails.
    temporaryCopies() << name;
    // The memo's path is derived from the copy's new name, not the stored one, so that table and
    // memo still match. It is listed only when one was written.
    if (SaveMemoBeside(name)) temporaryCopies() << platform::dbf::DbfWriter::memoPath(name);
    if (!desktop::OpenFile(name))
        core::messageDlg(QStringLiteral("Виникла помилка при спробі відкрити файл. Збережіть його на диск та "
                                        "відкривайте відповідною програмою"),
                         core::MsgKind::Error, core::mbOK);
}

void TSvcIeLogForm::SaveFile()
{
    if (!SaveFileAction->isEnabled()) return;
    const QString stored = d->entry->field(jrlA("TF_FILENAME")).asString();
    const QString ext = QFileInfo(stored).suffix();
    const QString title = QStringLiteral("Вкажіть файл для збереження");
    // A stored name ending in ".dbf" gives "Файл (*.dbf)"; a name without an extension gives "Файл
    // (*)", which matches everything.
    const QString filter = QStringLiteral("Файл (*%1)").arg(ext.isEmpty() ? QString() : u'.' + ext);
    // Only the stored name's last part is proposed: it came from outside.
    const QString proposed = QDir(core::UserFilesFolder()).filePath(QFileInfo(stored).fileName());
    QString chosen;
    if (saveChooser()) {
        chosen = saveChooser()(title, proposed, filter);
    } else {
        QFileDialog dialog(this, title, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt appends this when the user types a name without an extension.
        dialog.setDefaultSuffix(ext);
        dialog.selectFile(proposed);
        if (core::execModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // Both ways of asking end here: a cancelled dialog leaves chosen empty, and a chooser returns
    // an empty string for the same purpose.
    if (chosen.isEmpty()) return;
    TD2::SaveBlobToFile(d->entry->field(jrlA("TF_FILE")), chosen);
    // The result is not needed, since files saved by the user are not put on the list of copies to
    // remove.
    SaveMemoBeside(chosen);
}

bool TSvcIeLogForm::SaveMemoBeside(const QString& tablePath)
{
    // A DBF table is no use without its memo file: the copy gets it beside, by its own name.
    auto memo = D1->NewQuery();
    // Picks exactly the file row that the join in ListSql leaves out, using the same note. Both
    // sides must go on using kJournalMemoNote, or the memo would show up as a second entry and not
    // be found here.
    memo->setSql(QStringLiteral("SELECT TF_FILE FROM TBL_FILES WHERE TF_MASTER_TABLE='IE_LOG_FILE' AND "
                                "TF_MASTER_ID=:TF_MASTER_ID AND TF_NOTES=:TF_NOTES"));
    memo->setParam(jrlA("TF_MASTER_ID"), d->entry->field(jrlA("IELF_KEY_ID")).asInteger());
    memo->setParam(jrlA("TF_NOTES"), kJournalMemoNote);
    memo->open();
    const bool found = !memo->isEmpty();
    if (found) TD2::SaveBlobToFile(memo->field(jrlA("TF_FILE")), platform::dbf::DbfWriter::memoPath(tablePath));
    memo->close();
    return found;
}

void TSvcIeLogForm::OpenProfile()
{
    if (!OpenConfAction->isEnabled()) return;
    const int key = d->entry->field(jrlA("IELF_CONF_ID")).asInteger();
    // The import form gets the id stored in the entry itself. The export branch reads EXP_KEY_ID
    // and EXP_MASTER_DOC from the joined profile row, and those columns are there only when the
    // entry was read with the export text of ListSql, so listSql has to match the entry's kind.
    if (d->entry->field(jrlA("IELF_CONF_TABLE")).asString() == QLatin1String("IMP_CONF"))
        TDocImportOptionsForm::Run(nullptr, *d->settings, key, false);
    else
        TDocExportOptionsForm::Run(nullptr, {}, *d->settings, d->entry->field(jrlA("EXP_KEY_ID")).asInteger(), false,
                                   d->entry->field(jrlA("EXP_MASTER_DOC")).asString());
}

void TSvcIeLogForm::ShowDocument()
{
    // Tests the query itself and not the action's flag, so it can be called directly and then
    // works on the current document row.
    if (!d->docs || d->docs->isEmpty()) return;
    const QString table = d->docs->field(jrlA("IELD_DOC_TABLE")).asString().trimmed();
    const QString key = d->docs->field(jrlA("IELD_DOC_ID")).asString().trimmed();
    // A blank table, a blank id or the id "0" means the journal row points to no document, and the
    // user is told so instead of getting an empty window.
    if (table.isEmpty() || key.isEmpty() || key == QLatin1String("0")) {
        core::messageDlg(QStringLiteral("Посилання на документ відсутнє!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    // Two table codes have a card of their own; any other code is taken as a document table and
    // shown as a list narrowed to a single key.
    if (table == QLatin1String("FIRM")) {
        D2->OpenFirmCard(key, *d->settings);
    } else if (table == QLatin1String("TOVAR")) {
        D2->EditTovar(nullptr, key, *d->settings);
    } else {
        const QString myFirms =
            D1->JoinColumnValues(jrlA("MY_FIRM"), jrlA("M_KEY_ID"), jrlA("0"), false, jrlA(","), {}, {});
        // The key goes into the condition through toInt, so the text there is always a number:
        // "12" gives "(QKEY_ID=12)", and text that is not a number gives "(QKEY_ID=0)".
        D2->ShowSlaveDocs(QString(), QString(), myFirms, QString(), QString(), table,
                          QStringLiteral("(QKEY_ID=") + QString::number(key.toInt()) + u')', false, true, false,
                          *d->settings);
    }
}

void RegisterExchangeJournal()
{
    // The window is registered under this string, and UnregisterExchangeJournal must use the same
    // one to take it out again.
    framework::RegisterListWindow(QStringLiteral("TListSvcIeLogForm"), framework::ListWindowOf<TListSvcIeLogForm>());
}

void UnregisterExchangeJournal() { framework::UnregisterListWindow(QStringLiteral("TListSvcIeLogForm")); }

} // namespace exchange
