#pragma once
// The program folder and the application's help file, shared by the main window and the
// help operations of the shared data module.
#include <QString>

namespace core {

// The folder of the running program, ending with "/".
QString programFolder();
// Tests point the program folder elsewhere; an empty text restores the real one.
void setProgramFolder(const QString& folder);

// The application's help file name (empty: none set).
QString applicationHelpFile();
void setApplicationHelpFile(const QString& fileName);

// Opens the help file at a topic (an empty topic: its contents). False when there is
// no help file or it cannot be opened; the desktop's viewer cannot be asked for a
// single topic, so a topic opens the whole file.
bool applicationHelpJump(const QString& topic);

} // namespace core
