/*
 * Connects the list window of these documents to the rules in the forma namespace and to the
 * session objects D1 and D2. The base list form calls the overrides for its statements, columns,
 * menu order and editor, while CreateKindActions binds the extra commands to the public methods
 * below. The export and print commands share one path: take the selected keys, leave if there are
 * none, ask the user what is needed, pass the work on and, where files are written or printed,
 * report the outcome. The replaceable folder chooser is the one piece of state shared by all
 * windows of this class.
 */
#include "documents/sales/forma/ListFormaForm.h"

#include "documents/sales/forma/CadFilePrintTitleForm.h"
#include "platform/print/Printers.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/forma/FormaRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include "core/data/SafeFileName.h"
#include "core/session/ModalRun.h"

#include <QAction>
#include <QDate>
#include <QFileDialog>

namespace sales {

namespace {

// Within a row, the first text names the field and the second is its heading. FormaColumns copies
// the whole array, so a row added here reaches the list without any count to update.
const SalesListColumn kFormaColumns[] = {
    {"FR_ACTIVE", "А", 10},
    {"FR_DDATE", "Дата", 60},
    {"FR_NUMBER", "Номер", 60},
    {"FR_TYPETP_SNAME", "Тип", 100},
    {"FR_STATETP_SNAME", "Статус", 100},
    {"F_SNAME", "Фірма", 140},
    {"FR_MAIN_TOVAR_DDATE", "Термін", 60},
    {"FR_MAIN_TOVAR_NUMBER", "Кількість|з форми", 60},
    {"FR_MAIN_TOVAR_NUMBER1", "Кількість товарів|З док.", 60},
    {"FORMA_MAIN_TOVAR_REST", "Кількість товарів|Залишок", 60},
    {"FORMA_TOVAR_N", "Кількість товарів|Товарів", 60},
    {"FORMA_FILE_N", "Кількість|Файлів", 60},
    {"PK_NUMBER", "Проект", 60},
    {"D_NUMBER", "Договір|Номер", 60},
    {"D_TOTAL_PAID", "Договір|Оплата", 60},
    {"D_TOTAL_DEBT", "Договір|Борг", 60},
    {"S_NUMBER", "Рахунок|Номер", 60},
    {"S_TOTAL_PAID", "Рахунок|Оплата", 60},
    {"S_TOTAL_DEBT", "Рахунок|Борг", 60},
    {"FR_NOTES", "Примітки", 100},
    {"U_SNAME", "Відповідальний К", 100},
    {"FR_USERNAME", "Змінив", 70},
    {"FR_CHNG_DDATE", "Змінено", 130},
    {"FR_CRT_DDATE", "Створено", 130},
};

// Returned by reference so that SetFolderChooser can assign into it and ExportFiles can read the
// same object. Being a local static, it is built on first use, whatever the order in which other
// statics are initialized.
TListFormaForm::FolderChooser& formaFolderChooser()
{
    static TListFormaForm::FolderChooser chooser;
    return chooser;
}

} // namespace

TListFormaForm::TListFormaForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("FORMA")), parent)
{
    setWindowTitle(QStringLiteral("Форми"));
}

TListFormaForm::~TListFormaForm() = default;

// The list is built from the array on the first call and lives until the program ends, so callers
// may keep the reference. Columns returns it by value.
const QList<SalesListColumn>& TListFormaForm::FormaColumns()
{
    static const QList<SalesListColumn> columns(std::begin(kFormaColumns), std::end(kFormaColumns));
    return columns;
}

// The replacement holds for lists already open as well as later ones, and stays until the next
// call.
void TListFormaForm::SetFolderChooser(FolderChooser chooser) { formaFolderChooser() = std::move(chooser); }

QString TListFormaForm::ListSql(const QStringList& paramNames) const { return forma::ListSql(paramNames); }
QString TListFormaForm::TypeTreeSql(const QStringList& paramNames) const { return forma::TypeTreeSql(paramNames); }
QString TListFormaForm::StateCategory() const { return QStringLiteral("FormaState"); }
QString TListFormaForm::MasterUserColumn() const { return QStringLiteral("FR_MASTER_USER"); }
QString TListFormaForm::PrintSql() const { return forma::PrintSql(); }
QList<SalesListColumn> TListFormaForm::Columns() const { return FormaColumns(); }
TSalesDocForm* TListFormaForm::CreateEditor() { return new TFormaForm(this); }

void TListFormaForm::OpenEditor(int key)
{
    // The editor is looked up by its class name as text, while CreateEditor constructs the class
    // directly, so renaming the class means changing both places.
    framework::OpenEditor(QStringLiteral("TFormaForm"), ListQuery(), key, Settings());
}

bool TListFormaForm::DeleteKeys(const QString& keys) { return D2->DeleteForma(keys, ListQuery(), Settings()); }

// The action names given here are repeated as text in MenuOrder, so a renamed action must be
// changed in both. Where a second function is passed, it returns whether the command can be used
// at the moment.
void TListFormaForm::CreateKindActions()
{
    using namespace core;
    AddAction({"SlaveFormaAction", "Підлеглі документи", nullptr, "Ctrl+U", akFind, false}, [this] {
        const QString keys = SelectedKeys();
        if (!keys.isEmpty())
            D2->ShowSlaveDocs(QStringLiteral("FORMA"), keys, QString(), QString(), QString(), QString(), QString(), true,
                              true, false, Settings());
    });
    // "Обновити" keeps Ctrl+R; opening the master document has a key of its own.
    AddAction({"MainDocFormaAction", "Відкрити дог./рах.", "Відкрити договір або рахунок форми", "Ctrl+Shift+O",
               akEdit, true},
              [this] { OpenMainDocument(); },
              [this] {
                  db::Query* q = ListQuery();
                  if (!q || !q->isOpen() || q->isEmpty()) return false;
                  if (!D1->CheckActionRight(QStringLiteral("DOG"), 1, core::akEdit)) return false;
                  // The contract is tested first, as in OpenMainDocument, and the two orders must
                  // stay the same. With a contract present the answer depends only on whether DOG
                  // has an editor; the invoice is then not considered, even if it is filled.
                  if (!q->field(QStringLiteral("D_KEY_ID")).isNull())
                      return !framework::EditorOfTable(QStringLiteral("DOG")).isEmpty();
                  return !q->field(QStringLiteral("S_KEY_ID")).isNull() &&
                         !framework::EditorOfTable(QStringLiteral("SCHET")).isEmpty();
              });
    // "Експорт списку" keeps Ctrl+E; the files' export takes Ctrl+Alt+E.
    AddAction({"GExportFileFormaAction", "Експорт файлів", "Файли вибраних форм у каталог під їх назвами",
               "Ctrl+Alt+E", akGroupChange, false},
              [this] { ExportFiles(false); });
    AddAction({"GExportFileFormaProektAction", "Експорт файлів (номер проекту)",
               "Файли вибраних форм у каталог під номером проекту", nullptr, akGroupChange, false},
              [this] { ExportFiles(true); });
    AddAction({"GExportFileNamesFormaAction", "Експорт списку файлів", nullptr, nullptr, akGroupChange, false},
              [this] { ExportFileNames(); }, [] { return TD1::HasExportDialog(); });
    AddAction({"GExportTableFormaAction", "Експорт таблиць", "Експорт таблиць з автокаду", nullptr, akGroupChange,
               false},
              [this] { ExportTables(); });
    AddAction({"GPrintFilesFormaAction", "Друк додатків", "Друк додатків з вибраних форм", nullptr, akPrint, false},
              [this] { PrintAttachments(); }, [this] { return SelectedCount() >= 1 && CurrentKey() != 0; });
}

QStringList TListFormaForm::MenuOrder() const
{
    // Entries are action names mixed with layout marks: "-" separates groups, and the entries
    // between ">Виконати" and "<" belong to that submenu, so the two marks must stay paired.
    return {QStringLiteral("NewFormaAction"),
            QStringLiteral("CopyFormaAction"),
            QStringLiteral("TemplateFormaAction"),
            QStringLiteral("EditFormaAction"),
            QStringLiteral("DeleteFormaAction"),
            QStringLiteral("-"),
            QStringLiteral("PrintFormaAction"),
            QStringLiteral("MessageFormaAction"),
            QStringLiteral("-"),
            QStringLiteral("FindFormaAction"),
            QStringLiteral("FirmFormaAction"),
            QStringLiteral("RefreshFormaAction"),
            QStringLiteral("HistoryFormaAction"),
            QStringLiteral("-"),
            QStringLiteral("SlaveFormaAction"),
            QStringLiteral("MainDocFormaAction"),
            QStringLiteral("-"),
            QStringLiteral(">Виконати"),
            QStringLiteral("GSelectAllFormaAction"),
            QStringLiteral("GTypeFormaAction"),
            QStringLiteral("GStateFormaAction"),
            QStringLiteral("GActiveFormaAction"),
            QStringLiteral("GMasterUserAction"),
            QStringLiteral("GMessageFormaAction"),
            QStringLiteral("-"),
            QStringLiteral("GExportFileFormaAction"),
            QStringLiteral("GExportFileFormaProektAction"),
            QStringLiteral("GExportFileNamesFormaAction"),
            QStringLiteral("GExportTableFormaAction"),
            QStringLiteral("-"),
            QStringLiteral("GPrintFilesFormaAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("ExportFormaAction")};
}

// Both export commands come here and differ only in how the files are named. A file that cannot be
// written raises out of the rules function, so the closing message is not reached.
void TListFormaForm::ExportFiles(bool byProject)
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    const QString caption = QStringLiteral("Вкажіть каталог для експорту файлів вибраних форм");
    QString folder;
    if (const FolderChooser& chooser = formaFolderChooser()) {
        folder = chooser(caption);
    } else {
        D1->SelectFolder(caption, core::GetSpecialFolder(core::CSIDL_DESKTOP), folder);
    }
    // An empty folder means the choice was cancelled, so the method ends before any file is
    // written.
    if (folder.isEmpty()) return;
    const forma::ExportResult result =
        forma::ExportFiles(keys, folder, byProject ? forma::ExportNaming::Project : forma::ExportNaming::OwnName);
    // The count fills %1 and the folder %2: three files into C:\Out give "Записано файлів: 3 у
    // каталог C:\Out". The folder goes in last, so a percent sign in its name is not taken for a
    // placeholder.
    QString message = QStringLiteral("Записано файлів: %1 у каталог %2").arg(result.written.size()).arg(folder);
    // The count covers written files only. With five stored files of which two have no content,
    // the message says 3 and a warning naming the other two follows in the same window.
    if (!result.empty.isEmpty()) {
        core::messageDlg(message + QStringLiteral(".\r\n") + forma::EmptyFilesMessage(result.empty),
                         core::MsgKind::Warning, core::mbOK);
        return;
    }
    core::messageDlg(message, core::MsgKind::Information, core::mbOK);
}

void TListFormaForm::ExportTables()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    QStringList lines;
    // The tables are collected before the file name is asked for, so cancelling the dialog
    // discards the lines and leaves no file behind.
    D2->PrintFormaDrawings(keys, lines, Settings());
    QFileDialog dialog(this, QStringLiteral("Запис файлу експорту"), core::GetSpecialFolder(core::CSIDL_DESKTOP),
                       QStringLiteral("Всі типи файлів (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("table_") + core::MakeSafeFileName(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    // The check for an empty selection is needed because constFirst must not be called on an empty
    // list.
    if (core::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    forma::WriteTableLines(dialog.selectedFiles().constFirst(), lines);
}

void TListFormaForm::ExportFileNames()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    auto q = D1->NewQuery();
    q->setSql(forma::FileListSql(keys));
    q->open();
    QStringList fields;
    // The column names come from the rules header, next to the statement that has to return them,
    // so a change to one is made with the other in view.
    for (const char* c : forma::kFileListColumns) fields << QString::fromLatin1(c);
    const QString caption = core::TableCaption(QStringLiteral("FORMA"));
    D1->ExportDataSet(*q, caption, Settings(), caption, fields, fields);
}

void TListFormaForm::PrintAttachments()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    // What each drawing shows in place of its sign, and the order of the files.
    QStringList answer;
    // The answer list is declared before the form that receives its address, so it outlives the
    // form.
    TCadFilePrintTitleForm title(this);
    title.Setup(Settings(), &answer);
    // The three answers are, in order, the text to find, its replacement and the sort column. A
    // shorter list is treated like a cancel, which keeps the at() calls below within range.
    if (core::execModal(title) != QDialog::Accepted || answer.size() < 3) return;
    // A setting that is missing, empty or only spaces gives the fallback: a page name of two
    // spaces is trimmed to nothing and becomes "PRINT".
    const auto setting = [this](const QString& name, const QString& fallback) {
        const QString value = Settings().contains(name) ? Settings().value(name).trimmed() : QString();
        return value.isEmpty() ? fallback : value;
    };
    forma::DrawingPrint drawings;
    drawings.findText = answer.at(0);
    drawings.replaceText = answer.at(1);
    drawings.layout = setting(QStringLiteral("Форма: Autocad сторінка"), QStringLiteral("PRINT"));
    drawings.engine = setting(QStringLiteral("Програми: Cad - версія"), QStringLiteral("Ведарій CAD"));
    drawings.printerName = printing::AvailablePrinters().defaultName;
    // An empty sort answer becomes the project number. The empty printer function selects the
    // default way of printing, and passing the drawings' settings is what makes drawings print at
    // all. They are a local object, so the pointer is valid only during this call.
    const forma::PrintResult result = forma::PrintAttachments(
        keys, answer.at(2).isEmpty() ? QStringLiteral("PK_NUMBER") : answer.at(2), QString(), {}, &drawings);
    // One failure is enough to replace the count with the list of reasons: if four of five files
    // print, only the fifth is reported.
    if (!result.failures.isEmpty()) {
        core::messageDlg(forma::PrintFailuresMessage(result), core::MsgKind::Warning, core::mbOK);
        return;
    }
    core::messageDlg(QStringLiteral("Надруковано додатків: %1").arg(result.printed), core::MsgKind::Information,
                     core::mbOK);
}

void TListFormaForm::OpenMainDocument()
{
    db::Query* q = ListQuery();
    if (!q || !q->isOpen() || q->isEmpty()) return;
    // The key is read before an editor opens, so the refresh at the end gets the document the user
    // started from even if the current row changes meanwhile.
    const int key = CurrentKey();
    // The contract wins when both links are filled. The editors get no list query, because this
    // list's rows are not contracts or invoices.
    if (!q->field(QStringLiteral("D_KEY_ID")).isNull())
        framework::OpenEditorOfTable(QStringLiteral("DOG"), nullptr, q->field(QStringLiteral("D_KEY_ID")).asInteger(),
                                     Settings());
    else if (!q->field(QStringLiteral("S_KEY_ID")).isNull())
        framework::OpenEditorOfTable(QStringLiteral("SCHET"), nullptr, q->field(QStringLiteral("S_KEY_ID")).asInteger(),
                                     Settings());
    // This runs after either editor call, and also when the document has neither link, in which
    // case the command only refreshes the list.
    RefreshList(key);
}

} // namespace sales
