#pragma once
// Files kept whole in the rows of an edit session's TBL_FILES dataset: adding one from
// disk, the names they are written under, and handing them to the desktop's programs to
// print or show. No windows here; the files panel and editor call these.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace data { class MemDataSet; }

namespace files {

// The largest file a row keeps: the whole content lives in memory in the edit session and
// travels as one value, so a file of 2 GB or more is refused before any row is written.
inline constexpr qint64 kMaxStoredFileSize = Q_INT64_C(2147483647);

// The size column's value: whole kilobytes, the rest dropped (2047 bytes give 1).
int SizeInKb(qint64 bytes);
// The row's change time (TF_CHNG_DDATE, when the dataset has it) := now: a file just put in
// shows a date before the database stamps the row at the save.
void StampFileRow(data::MemDataSet& dataSet);

// A stored file name as a plain name to write under: only the part after the last "/" or
// "\", characters file systems refuse and control characters as "_", never "." or "..",
// at most 200 characters with its extension kept; "file" when nothing is left.
QString PlainFileName(const QString& storedName);
// folder (ending with "/") + PlainFileName: always a file directly inside folder.
QString FileInFolder(const QString& folder, const QString& storedName);

// The columns of the files dataset; an empty name is not filled.
struct FileFields {
    QString content;    // TF_FILE
    QString fileName;   // TF_FILENAME
    QString size;       // TF_FILESIZE
    QString notes;      // TF_NOTES
};

// Refuses, with the user's words, a path that is no readable file or a file too large to
// keep (VedError); nothing is touched.
void CheckFileToAdd(const QString& path);
// Appends one row for the file and posts it: content, name without folder, size in
// kilobytes. A file refused by CheckFileToAdd adds nothing; a failure after the append
// cancels the row and passes on.
void AddFileRow(data::MemDataSet& dataSet, const FileFields& fields, const QString& path);
// Replaces the content and name of the current row (put into edit, not posted) by the
// file's, and its size when a size column is named.
void ReplaceFileContent(data::MemDataSet& dataSet, const FileFields& fields, const QString& path);

// How a file is printed here: CUPS takes PDF, PostScript, pictures and text; office
// documents go through LibreOffice without a window; anything else cannot be printed.
enum class PrintRoute { Lp, Office, None };
PrintRoute PrintRouteOf(const QString& path);
// The programs that print ("lp" and "soffice" unless set; empty restores them).
void SetPrintPrograms(const QString& lp, const QString& office);
// Sends the file to the default printer and waits for the program's answer. False with
// the reason in error when it was not taken (no route: error stays empty).
bool PrintFile(const QString& path, QString* error);

// The user's own folder for the files handed to other programs (prints, views, scans):
// under the system temporary folder, readable by this user alone; created on demand.
QString PrivateTempFolder();

} // namespace files
