#pragma once
// A written file shown to the user in the desktop's program for its type; when no
// program takes it, the user is told so, with the place of the file.
#include <QString>

namespace core {

// False (after the message) when the file did not open.
bool OpenFileWithDesktop(const QString& path);

// The message for a file that did not open: the file, a line break and the reason.
QString FileOpenFailureText(const QString& path, const QString& reason);

} // namespace core
