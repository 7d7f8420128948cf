#pragma once
// A written file shown to the user in the desktop's program for its type; when no
// program takes it, the user is told so, with the place of the file.
#include <QString>

namespace core {

// False (after the message) when the file did not open.
bool OpenFileWithDesktop(const QString& path);

// The message for a file that did not open: the file, a line break and the reason.
QString FileOpenFailureText(const QString& path, const QString& reason);

// A file the program has just written (an export, a report) shown in the desktop's program;
// when none takes it, the user is told where the file is: its name and its folder, and that
// a file in the program's temporary folder goes when the program ends. False after the message.
bool OpenWrittenFile(const QString& path);
// That message, for the reason the file did not open.
QString WrittenFileNotOpenedText(const QString& path, const QString& reason);

} // namespace core
