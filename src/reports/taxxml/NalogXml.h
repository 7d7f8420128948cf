#pragma once
// Issued tax invoices and their adjustments as the tax authority's XML files: DECLAR, one
// file per document (form J1201004 for a tax invoice, J1201204 for an adjustment), or one
// transport file (ZVIT 3.0) of all chosen documents.
#include <QString>

namespace reports {

// Keys are NALOG keys separated by commas (the list panel's selected keys). Mode 0 writes
// DECLAR files, mode 1 the transport file; any other mode does nothing. When the files were
// written, every one of those tax invoices is flagged as exported (N_IS_EXPORTED -1) and
// the answer is true; otherwise nothing is flagged and the answer is false.
bool ExportNalogXml(const QString& keys, int mode);

// The folder the user picks; then one DECLAR file per document. A document that cannot
// make a valid file (no tax office of its own firm, values the form cannot carry, a
// character windows-1251 lacks) stops the export with a message naming it: nothing of it
// is written, files written before it stay. The files written are named at the end. True
// when every document has its file.
bool ExportNalogDeclarXml(const QString& keys);
// The folder the user picks; one transport file of all documents, named after the first,
// named at the end.
bool WriteNalogZvit(const QString& keys);

// Where the folder choice of the tax XML files starts: the folder chosen last time while it
// exists, else the documents folder, else (none there, or a path longer than 208
// characters) the home folder.
QString NalogXmlStartFolder();
// The folder chosen, the start of the next choice.
void RememberNalogXmlFolder(const QString& folder);
// "Файл XML записано:" with the path of each file written; nothing when none was.
void TellNalogXmlWritten(const QStringList& files);
// The caption of the folder choice.
QString NalogXmlFolderCaption();

} // namespace reports
