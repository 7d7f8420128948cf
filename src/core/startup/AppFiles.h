#pragma once
// The program folder and the application's help file, shared by the main window and the
// help operations of the shared data module.
#include <QString>

class QAbstractButton;
class QAction;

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

// True when a help file is named and is there to be opened.
bool applicationHelpAvailable();
// Why help cannot be opened, in the words its disabled controls show.
QString applicationHelpMissingText();
// A help control is enabled exactly when help is available; while it is not, its tool
// tip and status tip say why (the control's own tip comes back once help is there).
void updateHelpControl(QAction* action);
void updateHelpControl(QAbstractButton* button);

} // namespace core
