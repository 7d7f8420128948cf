#pragma once
// Files handed to the program the desktop names for their type (xdg-mime, xdg-open).
// The opener starts, and would answer success, whether or not any program takes the
// file; so the desktop is asked first whether one handles the type, and an opener that
// ends at once with a failure is told apart from one that runs the program.
#include <QString>
#include <QStringList>
#include <functional>

namespace desktop {

// The media types under which the desktop looks the file up: its own reading of the file
// (xdg-mime query filetype), then the type the file's name and content give.
QStringList FileTypes(const QString& path);
// The program (its desktop entry) the desktop names for the first of types that has one;
// empty when none does.
QString DefaultHandler(const QStringList& types);

// Opens the file with the desktop's program for its type. False when the file is missing,
// no program handles its type or the opener failed; reason then says why in the user's
// words.
bool OpenFile(const QString& path, QString* reason = nullptr);

// The reason OpenFile gives when no program handles the file's type.
QString NoHandlerText();

// Tests put their own opener in place of the desktop's; an empty function restores it.
using FileOpener = std::function<bool(const QString& path, QString* reason)>;
void SetFileOpener(FileOpener opener);

// Opens a web page (an http or https address) in the desktop's browser. False when the
// desktop names no browser or the opener does not start; reason then says why.
bool OpenWebPage(const QString& address, QString* reason = nullptr);
// Tests put their own page opener in place of the desktop's; an empty function restores it.
using WebPageOpener = std::function<bool(const QString& address, QString* reason)>;
void SetWebPageOpener(WebPageOpener opener);

} // namespace desktop
