#pragma once
// Plans and documents printed to PostScript files become one PDF: ghostscript converts
// each file, qpdf puts the first page of each into one document.
#include <QString>
#include <QStringList>

namespace reports {

// Converts sourceFiles[i] into pdfFiles[i] for every i (lists of one length). A file that
// cannot be converted, or a missing ghostscript, raises VedError; what was made stays.
void DistillToPdf(const QStringList& sourceFiles, const QStringList& pdfFiles);

// Converts every source to a PDF beside it (the same name with ".pdf"; a PDF is taken as
// it is) and puts the first page of each, in list order, into targetFile (replaced when
// it exists). True when it got to the end; failures raise VedError and the PDFs made stay.
bool MergePdfFiles(const QStringList& sourceFiles, const QString& targetFile);

} // namespace reports
