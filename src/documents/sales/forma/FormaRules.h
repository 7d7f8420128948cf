#pragma once
// The "Форма" document's rules without a window: its shipment term and first state, the
// list, type-tree and print statements, and the work on the attached files of chosen
// documents: exporting them into a folder (under their own names or their project's),
// the list of them, and printing them with the programs this system prints with.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace sales::forma {

// The shipment term is three days after the document is made.
inline constexpr int kTermDays = 3;
QDate TermDate(const QDate& made);
// The state of every new "Форма" ("Нова" of category FormaState).
inline constexpr int kNewState = -1201;

// The list for the context a list is opened with (:M_PERIOD_ID or :M_KEY_ID with
// :FR_DDATE, :F_KEY_ID, :PK_KEY_ID); a context whose parameter is not passed selects
// nothing. One row per document with its first contract, first invoice and their
// project; filters :FR_TYPE, :FR_STATE, :FR_MASTER_USER switched by :FILTER_FFR_TYPE,
// :FILTER_FFR_STATE, :FILTER_FFR_MASTER_USER (-1: off).
QString ListSql(const QStringList& paramNames);
// The types of the period (:TP_PERIOD_ID, :TP_CATEGORY) with the count of the context's
// documents in each (TP_FORMA_TYPE_N; every type for the row whose TP_VALUE_INTEGER is -1).
QString TypeTreeSql(const QStringList& paramNames);
// One row per goods line of the document :FR_KEY_ID with what a template prints.
QString PrintSql();
// The stored files of the documents, one row per file: TF.* with the document, its
// counterparty, own firm, account, period, first contract, first invoice and project
// (FR.*, F.*, MF.*, MFB.*, PD.*, D.*, S.*, PK.*), sorted by sortColumn then file name.
// keys is a list of integers, sortColumn a column name; anything else raises.
QString FileRowsSql(const QString& keys, const QString& sortColumn = QStringLiteral("TF_FILENAME"));
// The files' list of the documents for the export window (FR_KEY_ID, FR_NUMBER, F_SNAME,
// PK_NUMBER, TF_FILENAME, U_SNAME among the columns).
QString FileListSql(const QString& keys);
inline const char* const kFileListColumns[] = {"FR_KEY_ID", "FR_NUMBER", "F_SNAME", "PK_NUMBER", "TF_FILENAME",
                                               "U_SNAME"};

// How exported files are named.
enum class ExportNaming {
    OwnName,   // the stored file name made a plain file name (the key when it has none)
    Project    // project number + "_" + the counterparty transliterated, the file's extension
};
// What an export did: the paths written, and the stored files that had no content, by name.
struct ExportResult {
    QStringList written;
    QStringList empty;
};
// Writes every stored file of the documents keys into folder. A file without content is
// skipped and named in the result; a name already written by this export, or taken by a
// file that cannot be deleted, gets the time in milliseconds before its extension, so
// nothing is written over. A file that cannot be written raises after its message.
ExportResult ExportFiles(const QString& keys, const QString& folder, ExportNaming naming);
// The message for the files an export skipped; empty when none was.
QString EmptyFilesMessage(const QStringList& names);
// The lines of "Експорт таблиць" into the file, each ended by CR LF: in the ANSI code page
// when every character fits, otherwise in UTF-8 with its byte order mark, so that no text
// of a drawing is lost. Raises when the file cannot be written.
void WriteTableLines(const QString& path, const QStringList& lines);

// How each attachment is printed; the default prints through files::PrintFile.
using AttachmentPrinter = std::function<bool(const QString& path, QString* error)>;
struct PrintResult {
    int printed = 0;
    QStringList failures;   // "name: reason", one per file not printed
};
// How drawings are printed: in each drawing's model space findText is replaced by
// replaceText filled from the file's row ("_variable_" and line breaks), then the layout is
// printed on the printer (empty: the default one) through the CAD driver of engine. The
// stored drawing is never changed.
struct DrawingPrint {
    QString findText;
    QString replaceText;
    QString layout;
    QString engine;
    QString printerName;
};
// Prints every stored file of the documents keys in the order of sortColumn (empty:
// the project number): each written into folder under its plain name and handed to
// printer, drawings as drawings says (without it they are not printed). Files without
// content or of a type nothing prints are not printed; every file not printed is in the
// result with its reason.
PrintResult PrintAttachments(const QString& keys, const QString& sortColumn, const QString& folder,
                             const AttachmentPrinter& printer, const DrawingPrint* drawings = nullptr);
// The message for the attachments not printed; empty when every one was.
QString PrintFailuresMessage(const PrintResult& result);

} // namespace sales::forma
