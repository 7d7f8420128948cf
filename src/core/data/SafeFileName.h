#pragma once
// A text made fit for a file name on any system the program's files travel to.
#include <QString>

namespace core {

// Path separators become "-", characters that file systems refuse and blanks "_",
// angle brackets round ones; every "." is removed. Letters stay as they are, the Ukrainian
// "і", "ї", "є", "ґ" among them: file names here, and in everything that carries them on (mail
// attachments, spreadsheets, archives, shared folders), are Unicode, so the name the user
// reads is the name of the file.
QString MakeSafeFileName(const QString& text);

} // namespace core
