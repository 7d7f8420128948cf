#pragma once
// Where finished office documents go: a print queue of CUPS, or the desktop's program
// for the user to look at and edit.
#include <QString>
#include <functional>

namespace office {

// Prints a PDF or PostScript file on the named CUPS queue (the default queue when the
// name is empty) through "lp". False with the reason in error when lp refuses it.
bool PrintFileOnQueue(const QString& fileName, const QString& queue, const QString& title, QString* error);

// Opens a document with the desktop's program for its kind; false when none took it.
// Tests put their own in place of the desktop's (an empty function restores it).
using DocumentOpener = std::function<bool(const QString& fileName)>;
void SetDocumentOpener(DocumentOpener opener);
bool OpenWithDesktop(const QString& fileName);

} // namespace office
