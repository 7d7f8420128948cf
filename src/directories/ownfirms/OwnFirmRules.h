#pragma once
// The rules of an own firm that need no window: its requisites text, the document tables
// it numbers, the default folders, its default template set and how its template rows are
// written beside the period-wide templates of other own firms.
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

namespace data { class MemDataSet; }
namespace db { class Query; }

namespace ownfirms {

// The document tables a new own firm gets numbering rows for, in order.
const QStringList& NumberedTables();

// The requisites for signatures: code, address, tax numbers and telephone of the firm and
// account, bank and MFO of the accounts' current row (none without accounts), one per
// line joined by "\r\n"; a value that is empty shows 28 underscores.
QString RequisitesText(const data::MemDataSet& firm, const data::MemDataSet* accounts);

// The folder printed documents are kept in: the user's documents folder and
// "Norvo/DIR Uriv/".
QString DefaultDocFolder();
// Where template files are imported from: the program's folder, "files/" and the set code.
QString DefaultTemplateFolder(const QString& setCode);

// Replaces the rows of the templates page by copies of the database's default set of the
// code (not switched off), made the firm's own: no key, no default flag, firm-only, the
// firm given when written; they keep the set name and code that mark them standard.
// Templates of other own firms shown on the page leave it, not the database. Returns the
// rows loaded.
int LoadDefaultTemplateRows(data::MemDataSet& templates, const QString& setCode);

// Period-wide templates of other own firms on the page: those stored (key, owner) and
// those the user deleted from it (keys). Taken before the page is written with the firm as
// owner of every row, and given back after it inside the same write.
struct OtherFirmsTemplates {
    QList<QPair<int, int>> kept;
    QList<int> deleted;
};
OtherFirmsTemplates FindOtherFirmsTemplates(const data::MemDataSet& templates, int firmKey);
// Each kept one gets its owner back, each deleted one is deleted.
void RestoreOtherFirmsTemplates(const OtherFirmsTemplates& others, db::Query& write);

// M_DIR, M_BUCH and M_KASIR from the employees of the position types 1, 2 and 3 (null when
// there is none); the firm's record is put into edit.
void CopyResponsibleNames(data::MemDataSet& firm, data::MemDataSet& employees);

} // namespace ownfirms
