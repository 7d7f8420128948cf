#pragma once
// Producing a document from a print template: a Word (.doc) template is filled in Writer,
// an Excel (.xls) one in Calc, and then, as the flags ask, saved under the document's file
// name and kept with the document, printed, or handed to the desktop's program.
#include <QString>
#include <QStringList>

namespace core { class SettingsList; }
namespace db { class Query; }

namespace reports {

enum TemplateFlag : unsigned {
    // Print on the printer, then close the document saving it.
    tfPrint = 1,
    // Leave the document with the user: the desktop's program opens the filled copy.
    tfShow = 2,
    // Save under the document's file name and store that file with the document.
    tfSaveAndStore = 4,
};

// Fills templateFile (".doc" or ".xls", the extension in lower case; a report template
// ".frf" runs in the session's report engine over RQ1 and RQ2 instead, printed with flag 1
// and shown otherwise; anything else produces nothing) from dataSet, the document's master dataset positioned on its row;
// fileName the base name of the result (empty: nothing is saved or stored); printer a
// CUPS queue; log receives the progress (may be absent); ownerTable and keyField name the
// document ("SCHET", "S_KEY_ID") for its variables and its stored copy. A Word or Excel
// template whose content is no whole document of its kind is refused by name before the
// office opens it. templateName: the template's name in the store, the name of a report
// that has no document of its own (no owner table). Failures are
// exceptions with the user's message; nothing that failed is reported as done.
void PrintDocumentByTemplate(unsigned flags, db::Query& dataSet, const QString& templateFile, const QString& fileName,
                             const QString& printer, QStringList* log, const QString& ownerTable,
                             const QString& keyField, const core::SettingsList* settings,
                             const QString& templateName = QString());

// The refusal of a template that is not a whole document of its kind, by its file name
// and why ("це звичайний текстовий файл, а не книга Excel").
QString TemplateRefusalText(const QString& templateName, const QString& problem);

// Stores a file with a record as a row of TBL_FILES, from a copy in the folder "ved_tmp"
// beside the file: storedName (or the file's own name) as its name, notes cut to 100
// characters, its size in kilobytes (none under 1 KB). With alwaysInsert a new row is
// added; otherwise the record's earlier copy of the same name is replaced (other files of
// the record stay as they are). With commit the write runs in a write transaction of its
// own. False with the reason in error when the file or its copy cannot be had; database
// errors are raised.
bool SaveFileToTblFiles(const QString& fileName, const QString& storedName, const QString& masterTable, int masterId,
                        const QString& notes, bool commit, bool alwaysInsert, QString* error = nullptr);

} // namespace reports
