/*
 * Turns a template file into a saved, printed or shown document, choosing the engine by the file's
 * extension. A report template goes to the session's report engine and ends there. Word and Excel
 * templates are checked, filled from the dataset and passed through one shared sequence of save,
 * print and show. A saved result is then stored in TBL_FILES under the document's key. Failures
 * leave as exceptions, except an office that dies after printing, which becomes a warning shown at
 * the end.
 */
#include "reports/templates/PrintByTemplate.h"

#include "core/data/TableDict.h"
#include "core/session/BusyCursor.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/archive/OfficeFileCheck.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/office/OfficeProcess.h"
#include "platform/office/TKExcel.h"
#include "platform/office/TKWord.h"
#include "reports/print/SessionReport.h"
#include "reports/taxxml/NalogXmlDoc.h"
#include "reports/templates/DocFileName.h"
#include "reports/templates/TemplateFill.h"
#include "reports/templates/TemplateText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace reports {

namespace {

// Reads the current row, so it has to be called before the fill moves the dataset. A missing
// column or an empty dataset gives 0, while a column that exists is read as an integer.
int keyColumnOf(const db::Query& dataSet, const char* column)
{
    const int index = dataSet.fieldIndex(QString::fromLatin1(column));
    return index >= 0 && !dataSet.isEmpty() ? dataSet.field(index).asInteger() : 0;
}

QString settingOf(const core::SettingsList* settings, const char* name)
{
    return settings ? settings->value(QString::fromUtf8(name)) : QString();
}

// The steps both kinds of template share; Office is TKWord or TKExcel. When the office
// dies after the document was printed, the print stands: afterPrint gets what happened
// instead of an exception.
template <typename Office, typename Fill>
QString runOfficeTemplate(Office& office, unsigned flags, const QString& templateFile, const QString& fileName,
                          const QString& printer, QStringList* log, const core::SettingsList* settings,
                          const QString& ext, const QString& name, Fill fill, QString* afterPrint)
{
    AddLogLine(log, name + QStringLiteral(": Підключення ") + name);
    if (!office.OpenDocument(templateFile))
        throw VedError(QStringLiteral("Не вдалося відкрити шаблон \"%1\": %2")
                           .arg(QFileInfo(templateFile).fileName(), office.LastError()));
    // The document stays hidden, with the office's own error display off, while it is filled; the
    // tfShow step below turns both back on.
    office.SetVisible(false);
    office.SetShowErrors(false);
    AddLogLine(log, name + QStringLiteral(": Обробка шаблону"));
    // The fill comes before saving and printing, so both outputs carry the values. It is passed in
    // as a callable because Word and Excel are filled by different functions.
    fill();
    QString result;
    // Saving precedes printing because the print branch closes the document and quits the office.
    // With flags 5 (1 + 4) the file is written here, then printed, and its path is returned for
    // storing. Without a file name the result stays empty, which later skips the storing as well.
    if ((flags & tfSaveAndStore) && !fileName.isEmpty()) {
        AddLogLine(log, name + QStringLiteral(": Запис файлу"));
        result = MakeDocFileName(fileName, ext, settings);
        if (!office.SaveAs(result))
            throw VedError(QStringLiteral("Не вдалося записати документ у файл \"%1\": %2")
                               .arg(QDir::toNativeSeparators(result), office.LastError()));
    }
    if (flags & tfPrint) {
        AddLogLine(log, name + QStringLiteral(": Друк файлу"));
        // A cancelled print is told from a failed one only by comparing the error text with
        // PdfPrintCancelledText. The cancel leaves as AbortError, the failure as a VedError with
        // the office's reason.
        if (!office.PrintOut(printer)) {
            // The user cancelled the PDF printer's file: nothing failed.
            if (office.LastError() == office::PdfPrintCancelledText()) throw AbortError();
            throw VedError(QStringLiteral("Документ не надруковано. ") + office.LastError());
        }
        AddLogLine(log, name + QStringLiteral(": Запис і закриття файлу"));
        // Only closing and quitting are inside the try: an OfficeError from the fill, the save or
        // the print itself still reaches the caller, since nothing has been printed by then.
        try {
            if (!office.CloseDocument(true))
                throw VedError(QStringLiteral("Не вдалося записати документ: ") + office.LastError());
            office.Quit();
        } catch (const office::OfficeError&) {
            *afterPrint = QStringLiteral("Документ надруковано, але LibreOffice несподівано завершив роботу під час "
                                         "закриття файлу; наступного разу програму буде запущено знову.");
            AddLogLine(log, name + QStringLiteral(": LibreOffice завершив роботу після друку"));
            // The path is still returned, so a copy saved before the print is stored with the
            // document although the office is gone. Returning here also keeps the tfShow step from
            // calling that office.
            return result;
        }
    }
    if (flags & tfShow) {
        office.SetShowErrors(true);
        office.SetVisible(true);
    }
    return result;
}

} // namespace

void PrintDocumentByTemplate(unsigned flags, db::Query& dataSet, const QString& templateFile, const QString& fileName,
                             const QString& printer, QStringList* log, const QString& ownerTable,
                             const QString& keyField, const core::SettingsList* settings,
                             const QString& templateName)
{
    // The suffix runs from the last dot and is compared exactly: "act.v2.doc" gives ".doc", while
    // ".DOC" matches no kind and produces nothing. A name without a dot is dismissed two lines
    // below.
    const QString suffix = templateFile.mid(templateFile.lastIndexOf(QLatin1Char('.')));
    const bool word = suffix == QLatin1String(".doc"), excel = suffix == QLatin1String(".xls");
    if (templateFile.isEmpty() || templateFile.lastIndexOf(QLatin1Char('.')) < 0) return;
    // The tax invoice's form has columns for the rates its file has, and no other.
    if (ownerTable == QLatin1String("NALOG") || ownerTable == QLatin1String("NALOG_KOREG"))
        taxxml::CheckPrintedFormRates(dataSet);
    if (suffix == QLatin1String(".frf")) {
        // A report template runs in the session's report engine over the report queries, named
        // by its document's kind or, a report's, by its template.
        LoadSessionReport(templateFile, ownerTable.isEmpty() ? templateName : core::TableCaption(ownerTable));
        // Only tfPrint matters for a report template: flags 4 shows it like flags 2, and fileName
        // is not used, so nothing is saved or stored on this path.
        if (flags & tfPrint) {
            AddLogLine(log, QStringLiteral("Звіт: Друк"));
            // A false return ends in AbortError, the same exception a cancelled PDF print raises,
            // so the caller gets no error text from here.
            if (!PrintSessionReport(printer)) throw AbortError();
            AddLogLine(log, QStringLiteral("Звіт: Надруковано"));
        } else {
            ShowSessionReport();
        }
        return;
    }
    if (!word && !excel) return;
    if (!D1) throw ProgramError(QStringLiteral("Немає з'єднання з базою даних."));
    // The office opens anything it is given, a text file as text: a template that is not
    // a whole document of its kind is refused before the office sees it.
    const QString problem = platform::OfficeFileProblem(
        templateFile, word ? platform::OfficeDocumentKind::Text : platform::OfficeDocumentKind::Spreadsheet);
    // The reason goes to the log as well as into the exception, because the log may be read apart
    // from the message.
    if (!problem.isEmpty()) {
        AddLogLine(log, QStringLiteral("Шаблон відхилено: ") + problem);
        throw VedError(TemplateRefusalText(QFileInfo(templateFile).fileName(), problem));
    }

    const core::BusyCursor busy;
    // Both keys select variables in TVarValReplace: those of the period and those of the firm,
    // beside the document's own. A key of 0 stands for a column the dataset lacks.
    const int periodKey = keyColumnOf(dataSet, "PD_KEY_ID");
    const int firmKey = keyColumnOf(dataSet, "M_KEY_ID");
    QString result, afterPrint;
    // Declared outside the block because storing needs it after the fill, which walks the dataset
    // to its end and so may leave it off the document's row.
    int documentKey = 0;
    {
        // The block ends the lives of the variables' query and the office object before the result
        // is read for storing. The fill lambdas hold references to both, which holds good because
        // runOfficeTemplate calls them before it returns.
        TVarValReplace varVal(D1->Database(), D1->ReadTransaction());
        documentKey = dataSet.field(keyField).asInteger();
        varVal.Open(periodKey, firmKey, documentKey, ownerTable);
        if (word) {
            office::TKWord office;
            office.Connect(office::TKWord::VersionFromText(settingOf(settings, "Програми: Microsoft Word - версія")));
            result = runOfficeTemplate(office, flags, templateFile, fileName, printer, log, settings,
                                       QStringLiteral(".doc"), QStringLiteral("Word"),
                                       [&] { FillWordTemplate(office, dataSet, log, settings, &varVal); },
                                       &afterPrint);
        } else {
            office::TKExcel office;
            office.Connect(office::TKExcel::VersionFromText(settingOf(settings, "Програми: Microsoft Excel - версія")));
            result = runOfficeTemplate(office, flags, templateFile, fileName, printer, log, settings,
                                       QStringLiteral(".xls"), QStringLiteral("Excel"),
                                       [&] { FillExcelTemplate(office, dataSet, log, settings, &varVal); },
                                       &afterPrint);
        }
    }
    // Storing needs a file that is really on disk and a document to attach it to; when one of
    // these is absent, the step is skipped without an error.
    if ((flags & tfSaveAndStore) && !result.isEmpty() && QFileInfo::exists(result) && !ownerTable.isEmpty() &&
        !keyField.isEmpty()) {
        QString why;
        // The table's caption goes in as the notes, with commit on and alwaysInsert off. Printing
        // the same document again under the same file name therefore updates one row, but a name
        // that MakeDocFileName had to extend with a tick count matches no earlier row and adds a
        // new one.
        if (!SaveFileToTblFiles(result, QString(), ownerTable, documentKey, core::TableCaption(ownerTable), true, false,
                                &why))
            throw VedError(QStringLiteral("Документ записано у файл \"%1\", але до бази даних його не збережено: %2")
                               .arg(QDir::toNativeSeparators(result), why));
        AddLogLine(log, QStringLiteral("Запис до бази - УСПІШНО!"));
        if (!afterPrint.isEmpty())
            afterPrint += QStringLiteral(" Копію документа записано у файл \"%1\" і збережено з документом.")
                              .arg(QDir::toNativeSeparators(result));
    }
    // The print stands; the user learns what went wrong after it.
    if (!afterPrint.isEmpty()) core::messageDlg(afterPrint, core::MsgKind::Warning, core::mbOK);
}

QString TemplateRefusalText(const QString& templateName, const QString& problem)
{
    return QStringLiteral("Шаблон \"%1\" не можна використати: %2. Документ не надруковано.").arg(templateName, problem);
}

// Works in three stages: copy the file, look for a row to replace, then write. File problems
// return false before the database is touched. It uses D1 without a test, so a session must exist.
bool SaveFileToTblFiles(const QString& fileName, const QString& storedName, const QString& masterTable, int masterId,
                        const QString& notes, bool commit, bool alwaysInsert, QString* error)
{
    const QFileInfo source(fileName);
    if (fileName.isEmpty() || !source.isFile()) {
        if (error) *error = QStringLiteral("файл \"%1\" не знайдено").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // For "/docs/act.doc" the copy is "/docs/ved_tmp/act.doc". The bytes are read from this copy,
    // not from the source.
    const QDir folder(source.absoluteDir().filePath(QStringLiteral("ved_tmp")));
    const QString copy = folder.filePath(source.fileName());
    // The order matters: the folder must exist first, and an older copy must be removed because
    // QFile::copy does not overwrite. The first step that fails stops the rest.
    if (!folder.mkpath(QStringLiteral(".")) || (QFileInfo::exists(copy) && !QFile::remove(copy)) ||
        !QFile::copy(source.absoluteFilePath(), copy)) {
        if (error) *error = QStringLiteral("не вдалося зробити копію у \"%1\"").arg(QDir::toNativeSeparators(copy));
        return false;
    }
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QString name = storedName.isEmpty() ? source.fileName() : storedName;

    // 0 stands for "no row to replace" and selects the INSERT below; a search that finds nothing
    // also converts to 0.
    int existing = 0;
    if (!alwaysInsert) {
        // The record's earlier printed copy of this name; the user's other files stay.
        existing = D1->SelectValue(QStringLiteral("SELECT FIRST 1 TF_KEY_ID FROM TBL_FILES WHERE TF_MASTER_TABLE=:T AND "
                                                  "TF_MASTER_ID=:I AND TF_FILENAME=:N ORDER BY TF_KEY_ID"),
                                   {QStringLiteral("T"), QStringLiteral("I"), QStringLiteral("N")},
                                   {masterTable, masterId, name}, QStringLiteral("TF_KEY_ID"), QMetaType::Int)
                       .toInt();
    }
    db::Query& q = D1->WriteQuery();
    // The write query is the session's own and is reused, so it is closed before it gets new SQL.
    q.close();
    q.setSql(existing ? QStringLiteral("UPDATE TBL_FILES SET TF_FILENAME=:TF_FILENAME, TF_FILE=:TF_FILE, "
                                       "TF_FILESIZE=:TF_FILESIZE, TF_NOTES=:TF_NOTES WHERE TF_KEY_ID=:TF_KEY_ID")
                      : QStringLiteral("INSERT INTO TBL_FILES (TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE, "
                                       "TF_FILESIZE, TF_NOTES)  VALUES (:TF_MASTER_TABLE, :TF_MASTER_ID, :TF_FILENAME, "
                                       ":TF_FILE, :TF_FILESIZE, :TF_NOTES) "));
    // The parameters follow the chosen statement: the UPDATE finds its row by key and leaves the
    // owner columns alone, while the INSERT has to name the owner.
    if (existing) {
        q.setParam(QStringLiteral("TF_KEY_ID"), existing);
    } else {
        q.setParam(QStringLiteral("TF_MASTER_TABLE"), masterTable);
        q.setParam(QStringLiteral("TF_MASTER_ID"), masterId);
    }
    q.setParam(QStringLiteral("TF_FILENAME"), name);
    q.setParamBlob(QStringLiteral("TF_FILE"), bytes);
    // Whole kilobytes, rounded down: 1023 bytes give NULL, 1024 give 1 and 2047 still give 1.
    if (bytes.size() >= 1024)
        q.setParam(QStringLiteral("TF_FILESIZE"), int(bytes.size() / 1024));
    else
        q.setParamNull(QStringLiteral("TF_FILESIZE"));
    q.setParam(QStringLiteral("TF_NOTES"), notes.left(100));
    if (commit)
        D1->ExecWrite(q);
    else
        q.exec();
    return true;
}

} // namespace reports
