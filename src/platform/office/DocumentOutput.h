#pragma once
// Where finished office documents go: a print queue of CUPS, or the desktop's program
// for the user to look at and edit.
#include <QString>
#include <functional>

namespace office {

// Prints a PDF or PostScript file on the named CUPS queue (the default queue when the
// name is empty) through "lp". False with the reason in error when lp refuses it. The
// program's PDF printer (platform/print) instead keeps a PDF file where the user chose,
// proposing documentPath (the saved document) with ".pdf", else the title in the
// temporary folder.
bool PrintFileOnQueue(const QString& fileName, const QString& queue, const QString& title, QString* error,
                      const QString& documentPath = QString());

// Prints an office document: store writes it as a PDF to the path given (false with the
// reason in error when it cannot), in a file of the user's own documents folder that goes
// when the print is handed over; the file is then printed as PrintFileOnQueue does, titled
// by the document's file name.
bool PrintAsPdf(const std::function<bool(const QString& pdfPath)>& store, const QString& queue,
                const QString& documentPath, QString* error);

// The reason PrintFileOnQueue gives when the user cancelled the PDF printer's file choice.
QString PdfPrintCancelledText();

// The user's own folder for documents on their way to be looked at or printed: the
// user's temporary folder + "/documents", mode 0700 (what is printed is nobody else's to
// read). A VedError when the user has no such folder.
QString UserDocumentsFolder();
// A new file name in it for a document handed to the desktop's program to be looked at:
// the name of the ShownNameHint alive (characters no file name takes become "_"; " (2)",
// " (3)" … when a file of that name is there) and suffix; without one prefix, a unique part
// and suffix.
QString ShownDocumentName(const QString& prefix, const QString& suffix);

// While one lives, a document shown without a file name of its own is named baseName (an
// empty name: as it would be without the hint).
class ShownNameHint {
public:
    explicit ShownNameHint(const QString& baseName);
    ~ShownNameHint();
    ShownNameHint(const ShownNameHint&) = delete;
    ShownNameHint& operator=(const ShownNameHint&) = delete;

private:
    QString m_previous;
};

// Opens a document with the desktop's program for its kind; false when none took it.
// Tests put their own in place of the desktop's (an empty function restores it).
using DocumentOpener = std::function<bool(const QString& fileName)>;
void SetDocumentOpener(DocumentOpener opener);
bool OpenWithDesktop(const QString& fileName);

} // namespace office
